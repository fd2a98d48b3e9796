// Tests of the line reversal: lines come out last first, in memory or
// spilled to private temporary files by the memory share, with surplus and
// missing lines, and no file left behind after a run or a failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../common/tarvex_test.h"
#include "pipe_helpers.h"
#include "tarvex17.h"
#include "tarvexplat/proc.h"

namespace {

using testpipe::Bytes;
using testpipe::Unit;
namespace fs = std::filesystem;
namespace tt = tarvex::test;

// Counts the files under a folder when the first line comes out.
struct Watch {
  std::string folder;
  std::vector<uintmax_t> sizes;
  bool looked = false;
};

std::vector<uintmax_t> filesUnder(const std::string& folder) {
  std::vector<uintmax_t> sizes;
  std::error_code ec;
  for (auto& e : fs::recursive_directory_iterator(folder, ec))
    if (e.is_regular_file()) sizes.push_back(e.file_size());
  return sizes;
}

struct WatchSink {
  testpipe::Sink sink;
  Watch* watch = nullptr;
};

int watchFn(PipeLine* pipe, void* context, int message) {
  auto* w = static_cast<WatchSink*>(context);
  if (message == ICL_MSG_DATA && !w->watch->looked) {
    w->watch->looked = true;
    w->watch->sizes = filesUnder(w->watch->folder);
  }
  return testpipe::SinkFn(pipe, &w->sink, message);
}

// Sets TMPDIR for the life of the object.
class TempEnv {
 public:
  explicit TempEnv(const std::string& dir) {
    const char* old = std::getenv("TMPDIR");
    if (old != nullptr) old_ = old, had_ = true;
    setenv("TMPDIR", dir.c_str(), 1);
  }
  ~TempEnv() {
    if (had_) setenv("TMPDIR", old_.c_str(), 1);
    else unsetenv("TMPDIR");
  }

 private:
  std::string old_;
  bool had_ = false;
};

struct Result {
  int open = -1;
  int run = -1;
  std::vector<Bytes> out;
  std::vector<uintmax_t> filesWhileSending;
  std::vector<uintmax_t> filesAfterClose;
};

Bytes line(int i, int width) {
  Bytes b(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) b[static_cast<size_t>(x)] = static_cast<uint8_t>(i * 3 + x);
  return b;
}

Result reverse(int announced, int sent, int width, int64_t available, int share) {
  tt::TempDir dir("revlines");
  TempEnv env(dir.path());
  plat_SetAvailableMemory(available);
  Result r;
  testpipe::Feed feed;
  for (int i = 0; i < sent; ++i) feed.units.push_back(Unit{line(i, width)});
  Watch watch{dir.path(), {}, false};
  WatchSink sink;
  sink.watch = &watch;
  PipeLine* pipe = ICL_OpenPipeLine();
  testpipe::AddFeed(pipe, &feed);
  r.open = TRL_OpenReverseLines(pipe, announced, width, 1, share);
  if (r.open == 0) {
    ICL_AddTransToPipe(pipe, watchFn, &sink, 0, ICL_KIND_SINK);
    r.run = ICL_PoolCopy(pipe);
  }
  ICL_ClosePipeLine(pipe);
  plat_SetAvailableMemory(-1);
  for (const Unit& u : sink.sink.units) r.out.push_back(u.at(0));
  r.filesWhileSending = watch.sizes;
  r.filesAfterClose = filesUnder(dir.path());
  return r;
}

TEST(ReverseLines, WithinTheBudgetNoFileAndLastLineFirst) {
  const Result r = reverse(30, 30, 98, int64_t{1} << 30, 20);
  ASSERT_EQ(r.open, 0);
  EXPECT_EQ(r.run, 0);
  ASSERT_EQ(r.out.size(), 30u);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(r.out[static_cast<size_t>(i)], line(29 - i, 98)) << i;
  EXPECT_TRUE(r.filesWhileSending.empty());
  EXPECT_TRUE(r.filesAfterClose.empty());
}

TEST(ReverseLines, TwoAndAHalfTimesTheBudgetSpillsTwoFiles) {
  // 30 lines of 100-byte slots need 3000 bytes; 20 % of 6000 is 1200.
  const Result r = reverse(30, 30, 98, 6000, 20);
  ASSERT_EQ(r.open, 0);
  EXPECT_EQ(r.run, 0);
  ASSERT_EQ(r.out.size(), 30u);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(r.out[static_cast<size_t>(i)], line(29 - i, 98)) << i;
  // Two chunks of 30 / 3 + 1 = 11 lines of 100 bytes went to files.
  EXPECT_EQ(r.filesWhileSending, (std::vector<uintmax_t>{1100, 1100}));
  EXPECT_TRUE(r.filesAfterClose.empty());
}

TEST(ReverseLines, SurplusAndMissingLines) {
  struct Case {
    int announced, sent;
    int run;
    size_t emptyFirst;
  };
  const std::vector<Case> cases = {{10, 11, 0, 0}, {10, 12, ICL_ERROR, 0}, {10, 7, 0, 3}};
  for (const Case& c : cases) {
    for (int64_t available : {int64_t{1} << 30, int64_t{500}}) {
      // 10 lines of 22-byte slots against a budget of 100 bytes spill.
      const Result r = reverse(c.announced, c.sent, 20, available, 20);
      ASSERT_EQ(r.open, 0);
      EXPECT_EQ(r.run, c.run) << c.sent;
      EXPECT_TRUE(r.filesAfterClose.empty()) << c.sent;  // also after the failure
      if (c.run != 0) continue;
      ASSERT_EQ(r.out.size(), size_t(c.announced));
      for (size_t i = 0; i < c.emptyFirst; ++i) EXPECT_TRUE(r.out[i].empty()) << i;
      EXPECT_EQ(r.out[c.emptyFirst], line(std::min(c.sent, c.announced) - 1, 20));
    }
  }
}

TEST(ReverseLines, RefusedOpenings) {
  PipeLine* pipe = ICL_OpenPipeLine();
  struct Case {
    int32_t length, width;
    uint32_t planes;
  };
  for (const Case& c : std::vector<Case>{{0, 10, 1}, {10, 0, 1}, {10, 65519, 1}, {10, 10, 2}, {-5, 10, 3}})
    EXPECT_EQ(TRL_OpenReverseLines(pipe, c.length, c.width, c.planes, 50), -1) << c.length << " " << c.width;
  // A hostile line count opens with a bounded chunk.
  EXPECT_EQ(TRL_OpenReverseLines(pipe, 0x7FFFFFFF, 65518, 3, 75), 0);
  ICL_ClosePipeLine(pipe);
}

}  // namespace
