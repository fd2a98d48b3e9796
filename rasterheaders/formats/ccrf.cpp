/* CCRF files, the plotter's run-length files: a fixed 51-byte text header,
 * then codes (runs, literals, long runs and commands). The width and the
 * number of lines are found by walking every code of the file. */
#include <algorithm>
#include <vector>

#include "../formatrow.h"
#include "../helinternal.h"
#include "printable.h"
#include "tarvex_messages.h"

namespace hel {
namespace {

constexpr uint32_t kRawLength = 51;
constexpr uint32_t kBlock = 2048;
constexpr char kText[] =
    "&&&&CALCOMP DEVICE CONTROL\nCCRF()\n^^^^END OF FILE\n\x02";
static_assert(sizeof kText - 1 == kRawLength);

// The header and the set-up commands that the writer puts before the
// codes: bytes per line at 62 and 63.
constexpr uint32_t kBytesPerLinePos = 62;
struct Template {
  uint8_t b[75] = {};
  constexpr Template() {
    for (uint32_t k = 0; k < kRawLength; ++k) b[k] = static_cast<uint8_t>(kText[k]);
    constexpr uint8_t commands[24] = {0, 6, 8, 0, 10, 0, 0, 8, 8, 0, 4, 0,
                                      0, 0, 9, 0, 0, 12, 0, 0, 1, 0, 0, 0};
    for (uint32_t k = 0; k < 24; ++k) b[kRawLength + k] = commands[k];
  }
};
constexpr Template kTemplate;

// The codes after the header as one stream, read in blocks.
class Codes {
 public:
  explicit Codes(Stream* s) : s_(s), block_(kBlock) {}
  // The next byte, or -1 at the end of the file.
  int next() {
    if (at_ == filled_) {
      if (ended_) return -1;
      const int32_t n = FLR_HugeRead(s_, block_.data(), kBlock);
      filled_ = n > 0 ? static_cast<uint32_t>(n) : 0;
      at_ = 0;
      if (filled_ < kBlock) ended_ = true;
      if (filled_ == 0) return -1;
    }
    return block_[at_++];
  }
  // Passes over count bytes; false when the file ends first.
  bool skip(int64_t count) {
    for (int64_t k = 0; k < count; ++k)
      if (next() < 0) return false;
    return true;
  }

 private:
  Stream* s_;
  std::vector<uint8_t> block_;
  uint32_t at_ = 0, filled_ = 0;
  bool ended_ = false;
};

// Total length of each command 0 to 12; numbers above have no defined
// length, so a scan cannot go past them.
constexpr int kCommandLength[13] = {2, 5, 2, 2, 4, 4, 3, 3, 3, 3, 3, 7, 3};

struct Size {
  int64_t lines = 0;
  int64_t bytesPerLine = 0;
};

// Walks every code to the end of the file; false at an undefined command.
bool scanCodes(Codes& codes, Size& size) {
  int64_t position = 0;
  for (int code = codes.next(); code >= 0; code = codes.next()) {
    if (code >= 128) {  // a literal of code - 128 bytes
      position += code - 128;
      if (!codes.skip(code - 128)) return true;
    } else if (code > 0) {  // a run; its value byte follows
      position += code;
      if (!codes.skip(1)) return true;
    } else {
      const int e = codes.next();
      if (e < 0) return true;
      if (e >= 128) {  // a long run: a second count byte and the value
        const int low = codes.next();
        if (low < 0) return true;
        position += int64_t{e - 128} * 256 + low;
        if (!codes.skip(1)) return true;
      } else if (e > 12) {
        return false;
      } else if (e == 1 || e == 4) {
        const int hi = codes.next(), lo = codes.next();
        if (hi < 0 || lo < 0) return true;
        const int64_t value = hi << 8 | lo;
        if (e == 1) {
          size.lines = 200 * value;
          if (!codes.skip(1)) return true;
        } else {
          size.bytesPerLine = value;
        }
      } else if (!codes.skip(kCommandLength[e] - 2)) {
        return true;
      }
    }
    if (position >= size.bytesPerLine) {
      ++size.lines;
      position = 0;
    }
  }
  return true;
}

}  // namespace

const HeaderTemplate kCcrfTemplate = {sizeof kTemplate.b, kTemplate.b};

int32_t ccrfRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  const int32_t start = tell(s);
  if (start < 0 || capacity < kRawLength || !readExact(s, raw, kRawLength)) return HEL_ERR_VALUE;
  *rawLength = kRawLength;
  Codes codes(s);
  Size size;
  if (!scanCodes(codes, size)) return HEL_ERR_VALUE;
  if (!seekTo(s, int64_t{start} + kRawLength)) return HEL_ERR_READ;
  RastHeaderInfo& i = h->info;
  setFormat(i, HeaderFormatId::Ccrf);
  setDataType(i, RasterDataType::Ccrf);
  i.stripCount = 1;
  i.xResolution = i.yResolution = 200;
  i.width = i.paddedWidth = i.tileWidth = static_cast<int32_t>(size.bytesPerLine * 8);
  i.height = i.paddedLength = i.tileLength =
      static_cast<int32_t>(std::min<int64_t>(size.lines, INT32_MAX));
  return 0;
}

int32_t ccrfWrite(RastHeaderObject* h, Stream* s) {
  if (!h || !s) return -1;
  const int64_t bytesPerLine = ceilDiv(std::max(h->info.paddedWidth, 0), 8);
  if (bytesPerLine > 0xFFFF) return -1;
  uint8_t b[sizeof kTemplate.b];
  std::memcpy(b, kTemplate.b, sizeof b);
  b[kBytesPerLinePos] = static_cast<uint8_t>(bytesPerLine >> 8);
  b[kBytesPerLinePos + 1] = static_cast<uint8_t>(bytesPerLine);
  if (!writeExact(s, b, sizeof b)) {
    logMsg(-1, MSG_HEADER_CANNOT_WRITE_FILE);
    return HEL_ERR_SHORTWRITE;
  }
  return 0;
}

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchCCRFHeader(Stream*, const uint8_t* probe, int32_t bytes) {
  if (!probe || bytes < static_cast<int32_t>(hel::kRawLength)) return 0;
  return std::memcmp(probe, hel::kText, hel::kRawLength) == 0 ? hel::code(HeaderFormatId::Ccrf) : 0;
}

}  // extern "C"
