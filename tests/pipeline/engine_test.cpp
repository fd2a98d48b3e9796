// The pipeline engine: runs, forks, tolerant and normal error handling, the
// close of every node, buffer cursors and modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvex17.h"
#include "reset_all.h"

namespace {

// One log is shared by all stages of a test, so it also shows the order of messages between
// different stages, which the per-stage counts cannot.
struct Events {
  std::vector<std::string> log;
};

// A scripted stage: counts its messages, logs "name:msg", forwards what it is
// told to forward and answers from its script.
struct Stage {
  std::string name;
  Events* events = nullptr;
  // Indexed directly by the message value, so every message must be below 5. The count goes up
  // before the message is handled.
  int counts[5] = {0, 0, 0, 0, 0};
  bool source = false;
  int units = 0;                   // source: data units to produce
  int produced = 0;
  int dataAnswer = 0;              // filter: answer to data after forwarding
  // Counted from 1, because the message is counted before the comparison. The default of -1 never
  // matches, so such a stage forwards every data message.
  int answerAtData = -1;           // filter: the n-th data message answers dataAnswer
  int startAnswer = 0;
  bool forwardClose = true;
  bool freed = false;
};

int StageFn(PipeLine* pipe, void* context, int message) {
  auto* s = static_cast<Stage*>(context);
  s->counts[message]++;
  s->events->log.push_back(s->name + ":" + std::to_string(message));
  switch (message) {
    case ICL_MSG_START:
      // A scripted start answer returns before the send, so the stages below get no start from
      // this stage.
      if (s->startAnswer != 0) return s->startAnswer;
      return ICL_SendMsg(pipe, message) == ICL_ERROR ? ICL_ERROR : 0;
    case ICL_MSG_DATA: {
      if (s->source) {
        // The data message that finds the source exhausted is counted too. With units at 5 the
        // sixth message ends the run, and with units at 0 the first one does, with nothing sent.
        if (s->produced >= s->units) return ICL_FINISHED;
        ++s->produced;
        // Each unit goes into the first buffer again. Without the reset the output cursor would
        // move on and lengthen the chain with every unit.
        ICL_ResetOutput(pipe);
        TransBuffer* out = ICL_GetNextOutBuf(pipe);
        out->length = 1;
        // Writes a byte, so a source using this function needs a non-zero buffer size. The
        // fixture's sources pass 4.
        out->data[0] = static_cast<uint8_t>(s->produced);
        return ICL_SendMsg(pipe, message);
      }
      // The scripted answer replaces the send: the message that triggers it is not passed on to
      // the children.
      if (s->answerAtData > 0 && s->counts[2] == s->answerAtData) return s->dataAnswer;
      int r = ICL_SendMsg(pipe, message);
      return r == ICL_FINISHED ? 0 : r;  // a filter that still wants data
    }
    case ICL_MSG_END: {
      int r = ICL_SendMsg(pipe, message);
      return r == ICL_FINISHED ? 0 : r;
    }
    case ICL_MSG_CLOSE:
      // Nothing is released here; the flag only records that the close arrived. The fixture owns
      // the stage, so it can still be read after the pipe is gone.
      s->freed = true;
      if (s->forwardClose) ICL_SendMsg(pipe, message);
      return 0;
  }
  return 0;
}

// Has no unit limit of its own: the run ends only through what the send answers, so an answer of 0
// each time would keep it going.
int SourceForwardingFn(PipeLine* pipe, void* context, int message) {
  // A source that answers what its children answer.
  auto* s = static_cast<Stage*>(context);
  s->counts[message]++;
  if (message == ICL_MSG_DATA) {
    ++s->produced;
    return ICL_SendMsg(pipe, message);
  }
  if (message == ICL_MSG_CLOSE) s->freed = true;
  ICL_SendMsg(pipe, message);
  return 0;
}

// Owns the stages while the pipe holds raw pointers to them. TearDown closes the pipe before the
// members are destroyed, so a close message never meets a dead stage. A test that closes the pipe
// itself must set it to nullptr, or TearDown would close it a second time.
class Engine : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    // The tests compare exact log counts, so state left by an earlier test must not carry over.
    icl_ResetState();
    pipe = ICL_OpenPipeLine();
    ASSERT_NE(pipe, nullptr);
  }
  void TearDown() override {
    if (pipe != nullptr) ICL_ClosePipeLine(pipe);
  }
  // Creates a stage without adding it to the pipe, for tests that use another stage function or
  // expect the add to be refused. Stages are held by pointer, so their addresses stay valid when
  // the vector grows.
  Stage* Make(const std::string& name) {
    stages.push_back(std::make_unique<Stage>());
    Stage* s = stages.back().get();
    s->name = name;
    s->events = &events;
    return s;
  }
  // The new node hangs below the current one and becomes current itself, so successive calls build
  // a chain. AddBranch therefore goes back to the fork first.
  Stage* Add(const std::string& name, int kind, uint32_t size = 0) {
    Stage* s = Make(name);
    s->source = kind == ICL_KIND_SOURCE;
    EXPECT_EQ(ICL_AddTransToPipe(pipe, StageFn, s, size, kind), 0);
    return s;
  }
  // The source of a run of `units` data units.
  Stage* AddSource(int units) {
    Stage* s = Add("src", ICL_KIND_SOURCE, 4);
    s->units = units;
    return s;
  }
  // A sink that answers `answer` to its data message number `at`.
  Stage* AddAnsweringSink(const std::string& name, int at, int answer) {
    Stage* s = Add(name, ICL_KIND_SINK);
    s->answerAtData = at;
    s->dataAnswer = answer;
    return s;
  }
  // A sink on a further branch from fork.
  Stage* AddBranch(Trans* fork, const std::string& name) {
    ICL_SetCurTrans(pipe, fork);
    return Add(name, ICL_KIND_SINK);
  }
  // A null record asks for the number of log entries only.
  int LogCount() { return icl_GetLog(nullptr); }
  IclLogRecord Last() {
    IclLogRecord r{};
    icl_GetLog(&r);
    return r;
  }
  PipeLine* pipe = nullptr;
  Events events;
  std::vector<std::unique_ptr<Stage>> stages;
};

// The source has no children, and the answer to its send ends the run after one unit, as a normal
// result with an end and no log entry.
TEST_F(Engine, LoneSourceEndsAfterItsFirstUnit) {
  Stage* s = Make("src");
  ASSERT_EQ(ICL_AddTransToPipe(pipe, SourceForwardingFn, s, 16, ICL_KIND_SOURCE), 0);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  EXPECT_EQ(s->produced, 1);
  EXPECT_EQ(s->counts[ICL_MSG_END], 1);
  EXPECT_EQ(LogCount(), 0);
}

TEST_F(Engine, SourceExhaustedAtOnceGetsEnd) {
  Stage* src = Add("src", ICL_KIND_SOURCE, 4);
  Stage* sink = Add("sink", ICL_KIND_SINK);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  EXPECT_EQ(src->counts[ICL_MSG_DATA], 1);
  EXPECT_EQ(src->counts[ICL_MSG_END], 1);
  EXPECT_EQ(sink->counts[ICL_MSG_DATA], 0);
  EXPECT_EQ(sink->counts[ICL_MSG_END], 1);
}

TEST_F(Engine, FinishedChildGetsEndAtOnceSiblingsGoOn) {
  Stage* src = AddSource(5);
  Trans* fork = ICL_GetCurTrans(pipe);
  Stage* a = AddAnsweringSink("a", 2, ICL_FINISHED);
  Stage* b = AddBranch(fork, "b");
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  EXPECT_EQ(a->counts[ICL_MSG_DATA], 2);
  EXPECT_EQ(a->counts[ICL_MSG_END], 1);
  EXPECT_EQ(b->counts[ICL_MSG_DATA], 5);
  EXPECT_EQ(b->counts[ICL_MSG_END], 1);
  // a's end came right after its finishing data message, before b's data.
  auto at = [&](const std::string& e, int nth) {
    int seen = 0;
    for (size_t i = 0; i < events.log.size(); ++i)
      if (events.log[i] == e && ++seen == nth) return static_cast<int>(i);
    return -1;
  };
  EXPECT_EQ(at("a:3", 1), at("a:2", 2) + 1);
  ICL_ClosePipeLine(pipe);
  pipe = nullptr;
  for (Stage* s : {src, a, b}) EXPECT_EQ(s->counts[ICL_MSG_CLOSE], 1) << s->name;
}

// The run answer and log count expected of one mode. SourceFailing works out its own run answer
// and uses only the mode and the log count.
struct ErrorCase {
  uint32_t mode;
  int expectRun;
  int expectLogs;
};

class EngineErrors : public Engine, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(EngineErrors, ChildAnsweringError) {
  const ErrorCase c = GetParam();
  ICL_SetMode(pipe, c.mode);
  Stage* src = AddSource(3);
  Trans* fork = ICL_GetCurTrans(pipe);
  // Added first, so a gets each unit before b and c. Its error on the first unit thus shows
  // whether the siblings are still served: 3 units each in tolerant mode, none in normal mode.
  Stage* a = AddAnsweringSink("a", 1, ICL_ERROR);
  Stage* b = AddBranch(fork, "b");
  Stage* c3 = AddBranch(fork, "c");
  EXPECT_EQ(ICL_PoolCopy(pipe), c.expectRun);
  EXPECT_EQ(LogCount(), c.expectLogs);
  if (c.mode & ICL_MODE_TOLERANT) {
    EXPECT_EQ(a->counts[ICL_MSG_DATA], 1);
    EXPECT_EQ(a->counts[ICL_MSG_END], 1);
    EXPECT_EQ(b->counts[ICL_MSG_DATA], 3);
    EXPECT_EQ(c3->counts[ICL_MSG_DATA], 3);
    EXPECT_EQ(b->counts[ICL_MSG_END], 1);
  } else {
    EXPECT_EQ(Last().routine, 2502);
    EXPECT_EQ(Last().message, 1039);
    EXPECT_EQ(Last().arg1, ICL_ERROR);
    EXPECT_EQ(b->counts[ICL_MSG_DATA], 0);
    EXPECT_EQ(c3->counts[ICL_MSG_DATA], 0);
    // A normal-mode failure sends no end to anyone, so cleanup must rest on the close alone.
    for (Stage* s : {src, a, b, c3}) EXPECT_EQ(s->counts[ICL_MSG_END], 0) << s->name;
  }
  ICL_ClosePipeLine(pipe);
  pipe = nullptr;
  for (Stage* s : {src, a, b, c3}) {
    // Holds in both modes, also for the child that failed and was dropped from the run.
    EXPECT_EQ(s->counts[ICL_MSG_CLOSE], 1) << s->name;
    EXPECT_LE(s->counts[ICL_MSG_END], 1) << s->name;
  }
}

// A source that fails on its second data message after sending one unit.
int FailingSourceFn(PipeLine* pipe, void* context, int message) {
  auto* s = static_cast<Stage*>(context);
  s->counts[message]++;
  if (message != ICL_MSG_DATA) {
    const int r = ICL_SendMsg(pipe, message);
    return message == ICL_MSG_END && r == ICL_FINISHED ? ICL_FINISHED : 0;
  }
  // The post-increment lets the first message through with 0 and fails the second with 1, so the
  // sink sees exactly one unit.
  if (s->produced++ == 1) return ICL_ERROR;
  ICL_ResetOutput(pipe);
  ICL_GetNextOutBuf(pipe)->length = 1;
  return ICL_SendMsg(pipe, message);
}

// A failing source: in tolerant mode its branches still get their end and
// the run answers the end's answer (3 counted as 0); in normal mode the run
// stops there, unended, and the failure is logged.
TEST_P(EngineErrors, SourceFailing) {
  const ErrorCase c = GetParam();
  ICL_SetMode(pipe, c.mode);
  Stage* src = Make("src");
  ASSERT_EQ(ICL_AddTransToPipe(pipe, FailingSourceFn, src, 4, ICL_KIND_SOURCE), 0);
  Stage* sink = Add("sink", ICL_KIND_SINK);
  const bool tolerant = (c.mode & ICL_MODE_TOLERANT) != 0;
  EXPECT_EQ(ICL_PoolCopy(pipe), tolerant ? 0 : ICL_ERROR);
  EXPECT_EQ(LogCount(), c.expectLogs);
  EXPECT_EQ(sink->counts[ICL_MSG_DATA], 1);
  EXPECT_EQ(src->counts[ICL_MSG_END], tolerant ? 1 : 0);
  EXPECT_EQ(sink->counts[ICL_MSG_END], tolerant ? 1 : 0);
  ICL_ClosePipeLine(pipe);
  pipe = nullptr;
  EXPECT_EQ(src->counts[ICL_MSG_CLOSE], 1);
  EXPECT_EQ(sink->counts[ICL_MSG_CLOSE], 1);
}

// A sink whose end fails: in a tolerant run it is detached after that one
// end, its sibling still gets the end, and the run succeeds.
int FailingEndSink(PipeLine*, void* context, int message) {
  auto* s = static_cast<Stage*>(context);
  s->counts[message]++;
  return message == ICL_MSG_END ? ICL_ERROR : 0;
}

TEST_F(Engine, ToleratedFailingEndIsDeliveredOnce) {
  ICL_SetMode(pipe, ICL_MODE_TOLERANT);
  AddSource(2);
  Trans* fork = ICL_GetCurTrans(pipe);
  // Added before good, so its failing end comes first and must not keep the end from its sibling.
  Stage* bad = Make("bad");
  ASSERT_EQ(ICL_AddTransToPipe(pipe, FailingEndSink, bad, 0, ICL_KIND_SINK), 0);
  Stage* good = AddBranch(fork, "good");
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  EXPECT_EQ(bad->counts[ICL_MSG_DATA], 2);
  EXPECT_EQ(bad->counts[ICL_MSG_END], 1);
  EXPECT_EQ(good->counts[ICL_MSG_END], 1);
  EXPECT_EQ(LogCount(), 0);
  ICL_ClosePipeLine(pipe);
  pipe = nullptr;
  EXPECT_EQ(bad->counts[ICL_MSG_CLOSE], 1);
}

// Each EngineErrors test runs twice: normal mode expects an error and one log entry, tolerant mode
// expects 0 and none.
INSTANTIATE_TEST_SUITE_P(Modes, EngineErrors,
                         ::testing::Values(ErrorCase{0, ICL_ERROR, 1}, ErrorCase{ICL_MODE_TOLERANT, 0, 0}));

TEST_F(Engine, StartAnswerIsTheResult) {
  Stage* src = Add("src", ICL_KIND_SOURCE, 4);
  // Any non-zero start answer stops the run, not just an error: finished comes back as the result,
  // no data is asked for although two units are ready, and one entry is logged.
  src->startAnswer = ICL_FINISHED;
  src->units = 2;
  EXPECT_EQ(ICL_PoolCopy(pipe), ICL_FINISHED);
  EXPECT_EQ(src->counts[ICL_MSG_DATA], 0);
  EXPECT_EQ(LogCount(), 1);
}

TEST_F(Engine, RootNotASourceIsNotRun) {
  Stage* f = Add("f", ICL_KIND_FILTER);
  Stage* sink = Add("sink", ICL_KIND_SINK);
  EXPECT_EQ(ICL_PoolCopy(pipe), -1);
  EXPECT_EQ(f->counts[1] + f->counts[2] + f->counts[3], 0);
  EXPECT_EQ(LogCount(), 1);
  EXPECT_EQ(Last().message, 1039);
  ICL_SetMode(pipe, ICL_MODE_TOLERANT);
  EXPECT_EQ(ICL_PoolCopy(pipe), -1);
  // Still 1 from the first run: the tolerant run is refused as well but adds no entry.
  EXPECT_EQ(LogCount(), 1);
  // The close still reaches both nodes, so their contexts are freed.
  ICL_ClosePipeLine(pipe);
  pipe = nullptr;
  EXPECT_TRUE(f->freed);
  EXPECT_TRUE(sink->freed);
  EXPECT_EQ(sink->counts[ICL_MSG_CLOSE], 1);
}

TEST_F(Engine, MissingOrEmptyPipelineIsNotLogged) {
  EXPECT_EQ(ICL_PoolCopy(nullptr), -1);
  EXPECT_EQ(ICL_PoolCopy(pipe), -1);
  EXPECT_EQ(LogCount(), 0);
  EXPECT_EQ(ICL_SendMsg(pipe, ICL_MSG_DATA), ICL_ERROR);
}

// A node takes at most three children. A refused add leaves the child count and the current node
// as they were.
TEST_F(Engine, FourthChildIsRefused) {
  Add("src", ICL_KIND_SOURCE, 4);
  Trans* fork = ICL_GetCurTrans(pipe);
  for (int i = 0; i < 3; ++i) AddBranch(fork, "k" + std::to_string(i));
  ICL_SetCurTrans(pipe, fork);
  Stage* extra = Make("extra");
  EXPECT_EQ(ICL_AddTransToPipe(pipe, StageFn, extra, 10, ICL_KIND_SINK), -1);
  EXPECT_EQ(Last().routine, 2503);
  EXPECT_EQ(Last().message, 1040);
  EXPECT_EQ(fork->childCount, 3);
  EXPECT_EQ(ICL_GetCurTrans(pipe), fork);
  ICL_ClosePipeLine(pipe);
  pipe = nullptr;
  // The refused context never joined the pipe, so it gets no close and stays with the caller.
  EXPECT_EQ(extra->counts[ICL_MSG_CLOSE], 0);
}

TEST_F(Engine, CloseReachesNodesWhoseParentDoesNotForwardIt) {
  Stage* src = Add("src", ICL_KIND_SOURCE, 4);
  src->forwardClose = false;
  Stage* mid = Add("mid", ICL_KIND_FILTER);
  Stage* sink = Add("sink", ICL_KIND_SINK);
  src->units = 2;
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  ICL_ClosePipeLine(pipe);
  pipe = nullptr;
  for (Stage* s : {src, mid, sink}) {
    // Exactly one: src keeps the close to itself while mid forwards it, so the engine must reach
    // the nodes left out without closing any node twice.
    EXPECT_EQ(s->counts[ICL_MSG_CLOSE], 1) << s->name;
    EXPECT_EQ(s->counts[ICL_MSG_END], 1) << s->name;
    EXPECT_EQ(s->counts[ICL_MSG_START], 1) << s->name;
  }
  EXPECT_EQ(sink->counts[ICL_MSG_DATA], 2);
}

TEST_F(Engine, ModeIsCopiedToNodes) {
  Add("src", ICL_KIND_SOURCE, 4);
  Trans* root = pipe->root;
  EXPECT_EQ(root->mode, 0u);
  ICL_SetMode(pipe, ICL_MODE_TOLERANT);
  // Setting the mode updates nodes already in the pipe; the sink below shows that later nodes take
  // it when added.
  EXPECT_EQ(root->mode, ICL_MODE_TOLERANT);
  Add("sink", ICL_KIND_SINK);
  EXPECT_EQ(root->children[0]->mode, ICL_MODE_TOLERANT);
}

// Cursor test: a stage that asks for three output buffers and a reader that
// sees all three through its input cursor.
struct PlaneCtx {
  int seen = 0;
  // One slot more than the three planes, so a single extra buffer would fail the check on seen
  // instead of writing past the array.
  uint32_t lengths[4] = {};
};

int ThreePlaneSource(PipeLine* pipe, void* context, int message) {
  if (message != ICL_MSG_DATA) {
    ICL_SendMsg(pipe, message);
    return 0;
  }
  ICL_ResetOutput(pipe);
  for (uint32_t p = 0; p < 3; ++p) {
    TransBuffer* out = ICL_GetNextOutBuf(pipe);
    if (out == nullptr || out->capacity != 8) return -1;
    // Lengths 1, 2 and 3 mark the buffers, so the reader can tell their order.
    out->length = p + 1;
  }
  ICL_SendMsg(pipe, message);
  // Finishes after one unit whatever the send answered, so the reader's count stays at 3.
  return ICL_FINISHED;
}

int PlaneReader(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<PlaneCtx*>(context);
  if (message == ICL_MSG_DATA) {
    // Puts the input cursor back at the first buffer; the walk then ends on null after the last
    // one.
    ICL_ResetInput(pipe);
    for (TransBuffer* in = ICL_GetNextInBuf(pipe); in != nullptr; in = ICL_GetNextInBuf(pipe))
      c->lengths[c->seen++] = in->length;
  }
  return 0;
}

TEST_F(Engine, OutputCursorGrowsTheChainInputCursorWalksIt) {
  PlaneCtx ctx;
  ASSERT_EQ(ICL_AddTransToPipe(pipe, ThreePlaneSource, nullptr, 8, ICL_KIND_SOURCE), 0);
  ASSERT_EQ(ICL_AddTransToPipe(pipe, PlaneReader, &ctx, 0, ICL_KIND_SINK), 0);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  ASSERT_EQ(ctx.seen, 3);
  EXPECT_EQ(ctx.lengths[0], 1u);
  EXPECT_EQ(ctx.lengths[2], 3u);
  EXPECT_EQ(pipe->root->output->owns, 1u);
  // The sink was added with size 0, so its output buffer has no data behind it.
  EXPECT_EQ(pipe->root->children[0]->output->data, nullptr);
}

}  // namespace
