/* CMP files, the system's printable difference coding: any bytes, the
 * six-byte signature "|>$$'!", then the coded text. Everything up to the
 * signature is the raw header; the image's size is found by measuring every
 * line of the text. Also the signature search that CIM and CMP share. */
#include <algorithm>
#include <vector>

#include "../formatrow.h"
#include "../helinternal.h"
#include "printable.h"
#include "base/tarvex_alloc.h"
#include "tarvex_messages.h"

namespace hel {
namespace {

constexpr uint8_t kLetter = '!';
constexpr uint8_t kTemplate[6] = {0x7C, 0x3E, 0x24, 0x24, 0x27, kLetter};
constexpr uint32_t kBlock = 2048;
constexpr int32_t kResolution = 200;

// The size of a CMP text: its line count and its widest line in pixels.
// Every character is 6 pixels wide; the state carries from block to block.
class SizeScan {
 public:
  // Takes one character; false once the text has ended ('>').
  bool take(uint8_t byte) {
    const uint8_t c = byte & 0x7F;
    if (c == '?') {
      skipping_ = !skipping_;
      return true;
    }
    if (skipping_ || c < 18) return true;
    if (pending_ != 0) {
      const int p = pending_;
      pending_ = 0;
      if (p == 0x40) {
        grow(c - 17);
        return true;
      }
      // A pair of one kind is one code; otherwise the pending character
      // counts alone and c is taken on its own.
      if (isShort(p) && isShort(c)) {
        grow(11 * p + c - 384);
        return true;
      }
      if (isLong(p) && isLong(c)) {
        grow(15 * p + c - 626);
        return true;
      }
      grow(isShort(p) ? p - 32 : p - 45);
    }
    return single(c);
  }
  int64_t lines() const { return lines_; }
  int64_t widest() const { return widest_; }

 private:
  static bool isShort(int c) { return c >= '!' && c <= '+'; }
  static bool isLong(int c) { return c >= '.' && c <= '<'; }
  void grow(int64_t units) { width_ += 6 * units; }
  void endLine() {
    widest_ = std::max(widest_, width_);
    ++lines_;
    width_ = 0;
    pending_ = 0;
    skipping_ = false;
  }
  bool single(uint8_t c) {
    if (isShort(c) || isLong(c) || c == 0x40) {
      pending_ = c;
    } else if (c == '=' || (c >= 'A' && c <= '~')) {
      grow(1);
    } else if (c == ',') {
      endLine();
    } else if (c == '>') {
      widest_ = std::max(widest_, width_);
      return false;
    }
    return true;
  }

  int64_t width_ = 0;
  int64_t widest_ = 1;
  int64_t lines_ = 1;
  uint8_t pending_ = 0;
  bool skipping_ = false;
};

// Scans the text from the stream's position to its end or its '>'.
bool scanSize(Stream* s, SizeScan& scan) {
  std::vector<uint8_t> block;
  if (!tarvex::allocates([&] { block.resize(kBlock); })) {
    return false;
  }
  for (;;) {
    const int32_t n = FLR_HugeRead(s, block.data(), kBlock);
    if (n <= 0) return true;
    for (int32_t k = 0; k < n; ++k)
      if (!scan.take(block[static_cast<size_t>(k)])) return true;
    if (static_cast<uint32_t>(n) < kBlock) return true;
  }
}

int32_t clampInt(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 1, INT32_MAX)); }

}  // namespace

int64_t findPrintableSignature(const uint8_t* p, int64_t n, uint8_t letter) {
  if (!p) return -1;
  for (int64_t k = 0; k + 6 <= n; ++k)
    if (std::memcmp(p + k, kPrintableMark, 5) == 0 && p[k + 5] == letter) return k;
  return -1;
}

int32_t readToSignature(Stream* s, uint8_t* raw, uint32_t capacity, uint8_t letter, int32_t routine) {
  const int32_t start = tell(s);
  int32_t n = capacity > 0 && start >= 0 ? FLR_HugeRead(s, raw, capacity) : -1;
  const int64_t at = n > 0 ? findPrintableSignature(raw, n, letter) : -1;
  if (at < 0 || !seekTo(s, int64_t{start} + at + 6)) {
    logMsg(routine, MSG_HEADER_CANNOT_READ);
    return -1;
  }
  const auto length = static_cast<int32_t>(at + 6);
  std::memset(raw + length, 0, capacity - static_cast<uint32_t>(length));
  return length;
}

const HeaderTemplate kCmpTemplate = {sizeof kTemplate, kTemplate};

int32_t cmpRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  const int32_t start = tell(s);
  const int32_t length = readToSignature(s, raw, std::min<uint32_t>(capacity, 65535), kLetter, -1);
  if (length < 0) return HEL_ERR_READ;
  *rawLength = static_cast<uint16_t>(length);
  RastHeaderInfo& i = h->info;
  setFormat(i, HeaderFormatId::Cmp);
  setDataType(i, RasterDataType::Cmp);
  i.xResolution = i.yResolution = kResolution;
  SizeScan scan;
  if (!scanSize(s, scan)) return -1;
  i.height = i.paddedLength = i.tileLength = clampInt(scan.lines());
  i.width = i.paddedWidth = i.tileWidth = clampInt(scan.widest());
  if (!seekTo(s, int64_t{start} + length)) logMsg(-1, MSG_HEADER_CANNOT_READ);
  return 0;
}

int32_t cmpWrite(RastHeaderObject* h, Stream* s) {
  if (!h || !s) return -1;
  const bool own = h->rawHeader && h->rawLength > 0;
  const uint8_t* bytes = own ? h->rawHeader : kTemplate;
  const uint32_t count = own ? h->rawLength : sizeof kTemplate;
  if (!writeExact(s, bytes, count)) {
    logMsg(-1, MSG_HEADER_CANNOT_WRITE_FILE);
    return HEL_ERR_SHORTWRITE;
  }
  return 0;
}

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchCMPHeader(Stream*, const uint8_t* probe, int32_t bytes) {
  return hel::findPrintableSignature(probe, bytes, hel::kLetter) >= 0 ? hel::code(HeaderFormatId::Cmp)
                                                                     : 0;
}

}  // extern "C"
