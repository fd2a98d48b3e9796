// The pipeline object of the engine: opening a pipeline, the run that drives
// the source at its root until it is exhausted, and the close that delivers
// the close message to every node and frees nodes and buffers.
#include "engine_internal.h"
#include "tarvex_messages.h"

namespace {

constexpr int32_t kClosedFlag = 1;

void restoreAndClear(Trans* node) {
  if (node == nullptr) return;
  node->function = node->savedFunction;
  node->reserved &= ~kClosedFlag;
  node->inputCursor = nullptr;
  node->outputCursor = nullptr;
  for (int i = 0; i < node->childCount; ++i) restoreAndClear(node->children[i]);
}

// Nodes that the close did not reach (a parent that does not forward it, or
// a root that is not a source) get it here, parents before children, so that
// every stage frees its context exactly once.
void closeRest(PipeLine* pipe, Trans* node, TransBuffer* input) {
  if (node == nullptr) return;
  if ((node->reserved & kClosedFlag) == 0 && node->function != nullptr) {
    node->reserved |= kClosedFlag;
    node->input = input;
    pipe->current = node;
    node->function(pipe, node->context, ICL_MSG_CLOSE);
  }
  for (int i = 0; i < node->childCount; ++i) closeRest(pipe, node->children[i], node->output);
}

void freeTree(Trans* node) {
  if (node == nullptr) return;
  for (int i = 0; i < node->childCount; ++i) freeTree(node->children[i]);
  icl::freeChain(node->output);
  RMM_Free(node);
}

}  // namespace

namespace icl {

// Module state of the engine: what it logged last, for callers and tests
// that check a failure's report.
struct EngineState {
  int logCount = 0;
  IclLogRecord last{};
};

EngineState& engineState() {
  static EngineState state;
  return state;
}

void writeLog(int routine, int message, intptr_t arg1, const char* source, int line) {
  EngineState& state = engineState();
  ++state.logCount;
  state.last.routine = routine;
  state.last.message = message;
  state.last.arg1 = arg1;
  MSG_LogMsg_Named(routine, static_cast<uint32_t>(message), arg1, 0, source, line);
}

}  // namespace icl

TARVEX_API int icl_GetLog(IclLogRecord* last) {
  const icl::EngineState& state = icl::engineState();
  if (last != nullptr) *last = state.last;
  return state.logCount;
}

TARVEX_API void icl_ResetState(void) { icl::engineState() = icl::EngineState{}; }

TARVEX_API PipeLine* ICL_OpenPipeLine(void) {
  auto* pipe = static_cast<PipeLine*>(RMM_CallocName(1, sizeof(PipeLine), "pipeline_run", __LINE__));
  if (pipe == nullptr) icl::writeLog(icl::kRoutineOpen, MSG_PIPE_NO_MEMORY, 0, "pipeline_run", __LINE__);
  return pipe;
}

TARVEX_API int ICL_PoolCopy(PipeLine* pipe) {
  if (pipe == nullptr || pipe->root == nullptr) return -1;
  Trans* root = pipe->root;
  const bool tolerant = (pipe->mode & ICL_MODE_TOLERANT) != 0;
  int result = -1;
  if (root->function != nullptr && root->kind == ICL_KIND_SOURCE) {
    pipe->current = root;
    root->input = nullptr;
    result = root->function(pipe, root->context, ICL_MSG_START);
    if (result == 0) {
      int answer = 0;
      while (answer == 0) {
        pipe->current = root;
        answer = root->function(pipe, root->context, ICL_MSG_DATA);
      }
      if (answer == ICL_FINISHED || (root->mode & ICL_MODE_TOLERANT) != 0) {
        pipe->current = root;
        result = root->function(pipe, root->context, ICL_MSG_END);
        if (result == ICL_FINISHED) result = 0;
      } else {
        result = answer;
      }
    }
  }
  if (result != 0 && !tolerant) icl::writeLog(icl::kRoutineRun, MSG_PIPE_RUN_ERROR, result, "pipeline_run", __LINE__);
  return result;
}

TARVEX_API void ICL_ClosePipeLine(PipeLine* pipe) {
  if (pipe == nullptr) return;
  Trans* root = pipe->root;
  if (root != nullptr) {
    restoreAndClear(root);
    // Every node is closed whatever the root's kind: a pipeline whose root is
    // not a source must still free its stage contexts.
    closeRest(pipe, root, nullptr);
    freeTree(root);
  }
  RMM_Free(pipe);
}

TARVEX_API void ICL_OpenLib(void) {}

TARVEX_API void ICL_CloseLib(void) {}
