/* Skantek scanner files, in a big-endian (format 4) and a little-endian
 * (format 27) form: a 132-byte first block with a directory of block ids and
 * offsets, a 476-byte block 0xFFFE and the 132-byte image block 0xFFFD that
 * holds the image's size, coding and orientation. The raw header runs from
 * the file's first byte to the end of the image block, which may lie past
 * the 740 bytes of a header laid out without gaps. */
#include <algorithm>
#include <vector>

#include "../formatrow.h"
#include "faxscan.h"
#include "base/tarvex_byteorder.h"
#include "tarvex_messages.h"

namespace hel {
namespace {

namespace bo = tarvex::bo;
using namespace faxscan;

constexpr uint32_t kFirstBlock = 132;
constexpr uint32_t kSecondBlock = 476;
constexpr uint32_t kImageBlock = 132;
constexpr uint32_t kLaidOut = kFirstBlock + kSecondBlock + kImageBlock;  // 740
constexpr uint32_t kIds = 4, kOffsets = 52, kDirectoryEntries = 20;
constexpr uint16_t kSecondId = 0xFFFE, kImageId = 0xFFFD;
constexpr uint32_t kSecondMark = 468;

// Image block fields.
constexpr uint32_t kResolution = 6, kCompression = 10, kRotation = 12, kMirror = 13;
constexpr uint32_t kByteCount = 112, kLines = 124, kWidth = 128;

// Numbers of one form of the format.
struct Order {
  bool big;
  uint16_t u16(const uint8_t* p) const { return big ? bo::getU16BE(p) : bo::getU16(p); }
  uint32_t u32(const uint8_t* p) const { return big ? bo::getU32BE(p) : bo::getU32(p); }
  void put16(uint8_t* p, uint16_t v) const { big ? bo::putU16BE(p, v) : bo::putU16(p, v); }
  void put32(uint8_t* p, uint32_t v) const { big ? bo::putU32BE(p, v) : bo::putU32(p, v); }
};

struct Laid {
  uint8_t b[kLaidOut] = {};
  constexpr explicit Laid(bool big) {
    auto put16 = [&](uint32_t at, uint16_t v) {
      b[at + (big ? 0 : 1)] = static_cast<uint8_t>(v >> 8);
      b[at + (big ? 1 : 0)] = static_cast<uint8_t>(v);
    };
    auto put32 = [&](uint32_t at, uint32_t v) {
      for (uint32_t k = 0; k < 4; ++k) b[at + (big ? 3 - k : k)] = static_cast<uint8_t>(v >> (8 * k));
    };
    put16(0, 0xFFFF);
    put16(kIds, kSecondId);
    put16(kIds + 2, kImageId);
    put32(48, kFirstBlock);
    put32(kOffsets, kFirstBlock);
    put32(kOffsets + 4, kFirstBlock + kSecondBlock);
    put16(kFirstBlock, kSecondId);
    put32(kFirstBlock + kSecondMark, kSecondBlock);
    put16(kFirstBlock + kSecondBlock, kImageId);
  }
};
constexpr Laid kMsbBytes(true);
constexpr Laid kLsbBytes(false);

Order orderOf(HeaderFormatId f) { return Order{f == HeaderFormatId::SkantekMsb}; }

// The offset the directory gives a block; -1 when it lists none.
int64_t blockOffset(const uint8_t* first, const Order& o, uint16_t id) {
  for (uint32_t k = 0; k < kDirectoryEntries; ++k)
    if (o.u16(first + kIds + 2 * k) == id) return o.u32(first + kOffsets + 4 * k);
  return -1;
}

// The end of the image block named by a first block; -1 when the first
// block does not name one.
int64_t imageBlockEnd(const uint8_t* first, const Order& o) {
  const int64_t at = blockOffset(first, o, kImageId);
  return at < 0 ? -1 : at + kImageBlock;
}

// Bytes at `at` of the file: from the probe when it holds them, else read
// from the stream, which is left where it stood.
bool bytesAt(Stream* s, const uint8_t* probe, int32_t n, int64_t at, uint8_t* out, uint32_t count) {
  if (at + count <= n) {
    std::memcpy(out, probe + at, count);
    return true;
  }
  if (!s) return false;
  const int32_t here = tell(s);
  if (here < 0) return false;
  const bool ok = seekTo(s, here + at) && readExact(s, out, count);
  return seekTo(s, here) && ok;
}

int32_t match(Stream* s, const uint8_t* p, int32_t n, HeaderFormatId format) {
  if (!p || n < static_cast<int32_t>(kLaidOut)) return 0;
  const Order o = orderOf(format);
  if (o.u16(p) != 0xFFFF || o.u32(p + 48) != kFirstBlock) return 0;
  const int64_t second = blockOffset(p, o, kSecondId), image = blockOffset(p, o, kImageId);
  if (second < 0 || image < 0) return 0;
  if (o.big && (second + kSecondBlock > n || image + kImageBlock > n)) return 0;
  uint8_t id[2], mark[4];
  if (!bytesAt(s, p, n, second, id, 2) || o.u16(id) != kSecondId) return 0;
  if (!bytesAt(s, p, n, second + kSecondMark, mark, 4) || o.u32(mark) != kSecondBlock) return 0;
  if (!bytesAt(s, p, n, image, id, 2) || o.u16(id) != kImageId) return 0;
  return code(format);
}

// What a compression code makes of the header; 0 or a status.
int32_t takeCompression(RastHeaderInfo& i, uint32_t compression) {
  switch (compression) {
    case 0:
    case 1:
      setDataType(i, RasterDataType::Rlc);
      return 0;
    case 2:
      if (MSG_DispInfo(MSG_INCOMPATIBLE_GROUP4, MSG_BOX_YESNO, 0, 0) == MSG_ANSWER_NO) {
        boxesOff();
        return HEL_ERR_VALUE;
      }
      setDataType(i, RasterDataType::G4MonoLsb);
      return 0;
    case 6:
    case 7:
      setDataType(i, RasterDataType::G4MonoLsb);
      return 0;
    default:
      return refuse(HEL_ERR_VALUE, 1138, static_cast<intptr_t>(compression));
  }
}

constexpr int32_t rotationOf(uint8_t code) {
  return code == 1 ? 270 : code == 2 ? 180 : code == 3 ? 90 : 0;
}
constexpr uint8_t rotationCode(int32_t degrees) {
  return degrees == 90 ? 3 : degrees == 180 ? 2 : degrees == 270 ? 1 : 0;
}

}  // namespace

const HeaderTemplate kSkantekMsbTemplate = {kLaidOut, kMsbBytes.b};
const HeaderTemplate kSkantekLsbTemplate = {kLaidOut, kLsbBytes.b};

int32_t skantekRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity,
                    uint16_t* rawLength) {
  RastHeaderInfo& i = h->info;
  const Order o = orderOf(formatOf(i));
  const int32_t start = tell(s);
  const int64_t size = streamSize(s);
  if (start < 0 || size < 0 || capacity < kFirstBlock || !readExact(s, raw, kFirstBlock))
    return HEL_ERR_VALUE;
  const int64_t end = imageBlockEnd(raw, o);
  if (end < kFirstBlock + kImageBlock || end > size - start || end > kMaxRawLength)
    return HEL_ERR_VALUE;
  const auto length = static_cast<uint32_t>(end);
  if (length > capacity) {
    raw = growRaw(h, raw, kFirstBlock, length);
    if (!raw) return HEL_ERR_VALUE;
  }
  if (!readExact(s, raw + kFirstBlock, length - kFirstBlock)) return HEL_ERR_VALUE;
  *rawLength = static_cast<uint16_t>(length);
  const uint8_t* image = raw + length - kImageBlock;
  if (o.u16(image) != kImageId) return HEL_ERR_VALUE;

  const uint32_t compression = o.u16(image + kCompression);
  areaSet(i, 0, static_cast<int32_t>(compression));
  if (int32_t st = takeCompression(i, compression); st != 0) return st;
  int32_t dpi = o.u16(image + kResolution);
  if (dpi == 0) dpi = 200;
  i.xResolution = i.yResolution = dpi;
  i.rotation = rotationOf(image[kRotation]);
  i.mirror = image[kMirror] == 1 ? 1 : 0;
  const uint32_t lines = o.u32(image + kLines), width = o.u32(image + kWidth);
  if (lines > INT32_MAX || width > INT32_MAX) return HEL_ERR_VALUE;
  singleStrip(i, static_cast<int32_t>(width), static_cast<int32_t>(lines), length,
              o.u32(image + kByteCount));
  return 0;
}

int32_t skantekWrite(RastHeaderObject* h, Stream* s) {
  if (!h || !s) return -1;
  const RastHeaderInfo& i = h->info;
  const Order o = orderOf(formatOf(i));
  const HeaderTemplate& t = o.big ? kSkantekMsbTemplate : kSkantekLsbTemplate;
  if (!fits16(i.xResolution) || i.paddedLength < 0 || i.paddedWidth < 0) return -1;
  // The header's own raw header when it names its image block, else the
  // laid-out template.
  const uint8_t* from = t.bytes;
  uint32_t length = t.length;
  if (h->rawHeader && h->rawLength >= kFirstBlock && imageBlockEnd(h->rawHeader, o) == h->rawLength) {
    from = h->rawHeader;
    length = h->rawLength;
  }
  std::vector<uint8_t> b(from, from + length);
  uint8_t* image = b.data() + length - kImageBlock;
  o.put16(image + kCompression, 6);
  o.put32(image + kLines, static_cast<uint32_t>(i.paddedLength));
  o.put32(image + kWidth, static_cast<uint32_t>(i.paddedWidth));
  o.put16(image + kResolution, static_cast<uint16_t>(i.xResolution));
  image[kRotation] = rotationCode(i.rotation);
  image[kMirror] = i.mirror == 1 ? 1 : 2;
  keepWritten(h, b.data(), length);
  return writeAll(s, b.data(), length, true);
}

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchSKNmHeader(Stream* s, const uint8_t* probe, int32_t bytes) {
  return hel::match(s, probe, bytes, HeaderFormatId::SkantekMsb);
}

TARVEX_API int32_t hel_MatchSKNlHeader(Stream* s, const uint8_t* probe, int32_t bytes) {
  return hel::match(s, probe, bytes, HeaderFormatId::SkantekLsb);
}

}  // extern "C"
