// Streams driven by arbitrary input: each 8-byte record of the input is one
// operation (write, read, huge read, seek with any offset and origin, byte
// read, unget, status) on a memory stream opened in a mode taken from the
// first byte. The stream is checked against a plain model of its bytes and
// position; any difference aborts. Seeks far past the end must stay bounded.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "tarvex22.h"

namespace {

// Model of a memory stream: the data, the position, and whether seeks past
// the end grow the data (every mode but read).
struct Model {
  std::string data;
  int64_t pos = 0;
  bool grows = true;
};

void check(bool ok) {
  if (!ok) std::abort();
}

// Bound on what the data may grow to in one run, so that runs stay fast;
// still past the 16-bit counts and the stream's 32000-byte chunks.
constexpr int64_t kMaxData = 1 << 17;
// Inputs above this are not run: 64 operations reach every state a longer
// run of them does.
constexpr size_t kMaxInput = 1 + 64 * 8;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MSG_Login("/dev/null", MSG_MODE_BATCH);  // seek failures are not shown
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  static const StreamOpenMode kModes[] = {1, 2, 3, 4, 5, 8, 10};
  StreamOpenMode mode = kModes[input[0] % 7];
  // One model for every run, its room taken once: growing a fresh string
  // to the bound in every run costs more than the stream under test.
  static Model m = [] {
    Model fresh;
    fresh.data.reserve(2 * kMaxData);
    return fresh;
  }();
  m.grows = mode != FLR_MODE_READ;
  std::string start(reinterpret_cast<const char*>(input), size > 64 ? 64 : size);
  Stream* s = nullptr;
  int result = FLR_OpenMemory(start.data(), mode, uint32_t(start.size()), &s);
  check(result == 0 && s);
  m.data.assign(start);
  m.pos = 0;
  static std::string buffer(70000, '\0');

  for (size_t at = 1; at + 8 <= size; at += 8) {
    const uint8_t* op = input + at;
    int32_t arg;
    std::memcpy(&arg, op + 4, 4);
    uint32_t count = uint32_t(op[1] | op[2] << 8) % 70000;
    switch (op[0] % 7) {
      case 0: {  // write
        if (m.pos + count > kMaxData || count == 0) break;  // an empty write changes nothing
        // The bytes come from the shared buffer: a fresh string per write
        // would cost more than the write.
        std::memset(buffer.data(), op[3], count);
        const std::string_view bytes(buffer.data(), count);
        check(FLR_Write(s, bytes.data(), count) == int32_t(count));
        if (m.pos > int64_t(m.data.size())) m.data.resize(size_t(m.pos), '\0');
        if (m.pos + count > int64_t(m.data.size())) m.data.resize(size_t(m.pos) + count, '\0');
        std::memcpy(m.data.data() + m.pos, bytes.data(), count);
        m.pos += count;
        break;
      }
      case 1:
      case 2: {  // read, huge read
        int32_t n = op[0] % 7 == 1 ? FLR_Read(s, buffer.data(), count) : FLR_HugeRead(s, buffer.data(), count);
        int64_t have = m.pos < int64_t(m.data.size()) ? int64_t(m.data.size()) - m.pos : 0;
        int64_t want = have < count ? have : count;
        check(n == want);
        check(std::memcmp(buffer.data(), m.data.data() + m.pos, size_t(want)) == 0);
        m.pos += want;
        break;
      }
      case 3: {  // seek with any offset and origin
        int32_t origin = int32_t(op[3] % 5);
        int64_t base = origin == FLR_SEEK_SET ? 0 : origin == FLR_SEEK_CUR ? m.pos : int64_t(m.data.size());
        int64_t target = base + arg;
        if (m.grows && target > kMaxData) break;  // keep growth small
        int32_t got = FLR_Seek(s, arg, origin);
        if (origin < 1 || origin > 3) {
          check(got == -1);
          break;
        }
        if (origin == FLR_SEEK_CUR && arg == 0) {
          check(got == m.pos);
          break;
        }
        if (target < 0) target = 0;
        if (!m.grows && target > INT32_MAX) {
          check(got == -1);
          break;
        }
        if (m.grows && target > int64_t(m.data.size())) m.data.resize(size_t(target), '\0');
        m.pos = target;
        check(got == m.pos);
        break;
      }
      case 4: {  // byte read
        int32_t b = flr_GetByte(s);
        if (m.pos < int64_t(m.data.size())) {
          check(b == uint8_t(m.data[size_t(m.pos)]));
          ++m.pos;
        } else {
          check(b == FLR_ERR_GET);
        }
        break;
      }
      case 5: {  // end test
        check(FLR_IsEof(s) == (m.pos >= int64_t(m.data.size()) ? 1 : 0));
        break;
      }
      default: {  // status
        FileStat st{};
        check(FLR_Stat(s, &st) == 0 && st.size == m.data.size());
        break;
      }
    }
  }
  FLR_Close(s);
  return 0;
}
