// Streams against a plain model: long deterministic runs of random reads,
// writes and seeks on a memory stream, a file stream and a buffered file
// stream, each compared step by step with a byte string and a position.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "files_fixture.h"
#include "owners.h"

namespace {

using tarvex::test::StreamOwner;

using StreamsModelTest = FilesTest;

// The expected data and position of a stream.
struct Model {
  std::string data;
  int64_t pos = 0;
  bool memory = false;  // memory streams grow on seeks past the end

  void write(const std::string& bytes) {
    if (pos > int64_t(data.size())) data.resize(size_t(pos), '\0');
    if (pos + int64_t(bytes.size()) > int64_t(data.size())) data.resize(size_t(pos) + bytes.size(), '\0');
    std::copy(bytes.begin(), bytes.end(), data.begin() + pos);
    pos += int64_t(bytes.size());
  }
  std::string read(size_t n) {
    if (pos >= int64_t(data.size())) return {};
    size_t k = std::min(n, data.size() - size_t(pos));
    std::string out = data.substr(size_t(pos), k);
    pos += int64_t(k);
    return out;
  }
  int64_t seek(int32_t offset, int32_t origin) {
    if (origin == FLR_SEEK_CUR && offset == 0) return pos;
    int64_t target = origin == FLR_SEEK_SET   ? offset
                     : origin == FLR_SEEK_CUR ? pos + offset
                                              : int64_t(data.size()) + offset;
    if (target < 0) {
      if (!memory) return -1;  // files refuse, the position stays
      pos = 0;
      return 0;
    }
    if (memory && target > int64_t(data.size())) data.resize(size_t(target), '\0');
    pos = target;
    return pos;
  }
};

std::string randomBytes(std::mt19937& rng, size_t n) {
  std::string s(n, '\0');
  for (auto& c : s) c = char(rng());
  return s;
}

size_t randomSize(std::mt19937& rng) {
  switch (rng() % 4) {
    case 0: return rng() % 4;
    case 1: return rng() % 200;
    case 2: return rng() % 20000;  // crosses the 16384-byte buffer
    default: return 16384 + rng() % 3;
  }
}

void run(Stream* s, Model& m, bool buffered, uint32_t seed, int steps) {
  std::mt19937 rng(seed);
  for (int step = 0; step < steps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    switch (rng() % 5) {
      case 0: {
        if (buffered && rng() % 3 == 0) break;  // keep buffered runs read-heavy
        std::string bytes = randomBytes(rng, randomSize(rng));
        bool huge = rng() & 1;
        int32_t n = huge ? FLR_HugeWrite(s, bytes.data(), uint32_t(bytes.size()))
                         : FLR_Write(s, bytes.data(), uint32_t(bytes.size()));
        ASSERT_EQ(n, int32_t(bytes.size()));
        m.write(bytes);
        break;
      }
      case 1:
      case 2: {
        size_t n = randomSize(rng);
        std::string got(n, '\0');
        bool huge = rng() & 1;
        int32_t k = huge ? FLR_HugeRead(s, got.data(), uint32_t(n)) : FLR_Read(s, got.data(), uint32_t(n));
        std::string want = m.read(n);
        ASSERT_EQ(k, int32_t(want.size()));
        ASSERT_EQ(got.substr(0, want.size()), want);
        break;
      }
      case 3: {
        // A target from a little before the start to a little past the end,
        // expressed from the chosen origin.
        int32_t origin = int32_t(1 + rng() % 3);
        int64_t size = int64_t(m.data.size());
        int64_t target = int64_t(rng() % uint32_t(size + 20000)) - 10;
        int64_t base = origin == FLR_SEEK_SET ? 0 : origin == FLR_SEEK_CUR ? m.pos : size;
        int32_t offset = int32_t(target - base);
        if (rng() % 8 == 0) offset = int32_t(rng() % 40) - 20;  // small moves inside the buffer
        int64_t want = m.seek(offset, origin);
        ASSERT_EQ(FLR_Seek(s, offset, origin), want) << offset << " from " << origin;
        break;
      }
      default: {
        ASSERT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), m.pos);
        ASSERT_EQ(FLR_IsEof(s), m.pos >= int64_t(m.data.size()) ? 1 : 0);
        ASSERT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), m.pos);
        break;
      }
    }
  }
  // The whole content matches at the end.
  ASSERT_EQ(FLR_Seek(s, 0, FLR_SEEK_SET), 0);
  m.pos = 0;
  std::string all(m.data.size() + 10, '\0');
  ASSERT_EQ(FLR_HugeRead(s, all.data(), uint32_t(all.size())), int32_t(m.data.size()));
  ASSERT_EQ(all.substr(0, m.data.size()), m.data);
}

TEST_F(StreamsModelTest, MemoryStreamFollowsModel) {
  startLog();  // failed seeks are logged, not shown
  for (uint32_t seed : {1u, 2u, 3u}) {
    StreamOwner s;
    ASSERT_EQ(FLR_OpenMemory(nullptr, FLR_MODE_READWRITE, 0, s.out()), 0);
    Model m;
    m.memory = true;
    run(s, m, false, seed, 1500);
    s.reset();
  }
}

TEST_F(StreamsModelTest, FileStreamFollowsModel) {
  startLog();
  for (bool buffered : {false, true}) {
    for (uint32_t seed : {7u, 8u}) {
      FileSpec f = spec("model.bin");
      StreamOwner s;
      ASSERT_EQ(FLR_OpenFile(&f, FLR_MODE_CREATE, s.out()), 0);
      Model m;
      // Start from content so that buffered reads have something to hold.
      std::mt19937 rng(seed * 100);
      std::string start = randomBytes(rng, 50000);
      ASSERT_EQ(FLR_HugeWrite(s, start.data(), uint32_t(start.size())), 50000);
      m.write(start);
      if (buffered) {
        FLR_Buffer(s);
        ASSERT_EQ(flr_IsBuffered(s), 1);
      }
      run(s, m, buffered, seed, 1500);
      s.reset();
      EXPECT_EQ(readFile(path("model.bin")), m.data);
    }
  }
}

}  // namespace
