/* Auto-trol raster files (big-endian): "ARF0", a leading block, a linking
 * block that points at the image descriptor, the descriptor's items, a tile
 * block and one record offset per tile; each tile record holds the offsets
 * of its lines. The raw header is all of this made contiguous; it is written
 * back as it was read. Files of more than one tile are refused. */
#include <algorithm>
#include <vector>

#include "docsystems.h"
#include "base/tarvex_byteorder.h"
#include "tarvex_messages.h"

namespace hel {
namespace {

namespace bo = tarvex::bo;

constexpr uint32_t kStart = 12;
constexpr uint32_t kLink = 18;
constexpr uint32_t kDescriptor = 30;
constexpr uint32_t kTileBlock = 12;
constexpr int32_t kMaxLines = 16767;
// The line table of a tile longer than this is refused.
constexpr int64_t kLargestLineTable = 2 * 65536;

// The raw header as it is read, bounded by the file's size.
class RawHeader {
 public:
  RawHeader(Stream* s, int64_t fileSize) : s_(s), size_(fileSize) {}
  // Appends count bytes read from the stream's position; false when they
  // are not there.
  bool append(uint32_t count) {
    if (bytes_.size() + count > kMaxRawLength || tell(s_) < 0 || tell(s_) + int64_t{count} > size_) return false;
    const size_t at = bytes_.size();
    bytes_.resize(at + count);
    return readExact(s_, bytes_.data() + at, count);
  }
  uint8_t* at(size_t offset) { return bytes_.data() + offset; }
  size_t size() const { return bytes_.size(); }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  Stream* s_;
  int64_t size_;
  std::vector<uint8_t> bytes_;
};

}  // namespace

int32_t autotrolRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  const int64_t fileSize = streamSize(s);
  if (fileSize < 0) return -1;
  RawHeader r(s, fileSize);
  if (!r.append(kStart) || !r.append(bo::getU32BE(r.at(8)))) return -1;
  const size_t link = r.size();
  if (!r.append(kLink)) return -1;
  const uint32_t descriptorAt = bo::getU32BE(r.at(link + 10));
  // The copy points right after the linking block: the raw header is contiguous.
  bo::putU32BE(r.at(link + 10), static_cast<uint32_t>(r.size()));
  const size_t d = r.size();
  if (!seekTo(s, descriptorAt) || !r.append(kDescriptor)) return -1;
  if (bo::getU32BE(r.at(d)) != 1) return doc::refuse(-1, MSG_HEADER_UNSUPPORTED_TYPE);
  const int32_t width = bo::getI32BE(r.at(d + 6)), lines = bo::getI32BE(r.at(d + 10));
  if (lines > kMaxLines) return doc::refuse(-1, MSG_HEADER_BAD_LENGTH);
  const int32_t x0 = bo::getI32BE(r.at(d + 14)), y0 = bo::getI32BE(r.at(d + 18));
  const int32_t xRes = bo::getU16BE(r.at(d + 22)), yRes = bo::getU16BE(r.at(d + 24));
  const uint32_t items = bo::getU32BE(r.at(d + 26));
  if (width < 0 || lines < 0 || xRes == 0 || yRes == 0) return HEL_ERR_VALUE;
  RastHeaderInfo& i = h->info;
  setDataType(i, RasterDataType::AutoTrol);
  i.width = i.paddedWidth = width;
  i.height = i.paddedLength = lines;
  i.xResolution = xRes;
  i.yResolution = yRes;
  i.world[0] = -double(x0) / xRes;
  i.world[1] = -double(y0) / yRes;
  i.world[2] = (double(width) - x0) / xRes;
  i.world[3] = (double(lines) - y0) / yRes;
  if (items > kMaxRawLength / 8 || !r.append(8 * items) || !r.append(2)) return -1;
  if (!r.append(bo::getU16BE(r.at(r.size() - 2)))) return -1;
  const size_t tb = r.size();
  if (!r.append(kTileBlock)) return -1;
  const int32_t tileWidth = bo::getI32BE(r.at(tb + 4)), tileLength = bo::getI32BE(r.at(tb + 8));
  if (tileWidth <= 0 || tileLength <= 0) return HEL_ERR_VALUE;
  const int64_t count = ceilDiv(width, tileWidth) * ceilDiv(lines, tileLength);
  if (count > 1) return doc::refuse(-1, MSG_HEADER_RUN_LENGTH_CODED);
  const size_t offsets = r.size();
  if (!r.append(4 * static_cast<uint32_t>(count))) return -1;
  const uint32_t length = static_cast<uint32_t>(r.size());
  uint8_t* whole = length <= capacity ? raw : growRaw(h, raw, 0, length);
  if (!whole) return HEL_ERR_NOMEM;
  std::memcpy(whole, r.bytes().data(), length);
  *rawLength = static_cast<uint16_t>(length);
  i.tileWidth = tileWidth;
  i.tileLength = tileLength;
  if (count == 0) return doc::singleStrip(i, 0, 0) ? 0 : HEL_ERR_NOMEM;
  // The tile record: 4 bytes, then the offsets of its rows and of their end.
  const int32_t rows = std::min(tileLength, lines);
  const uint32_t record = bo::getU32BE(whole + offsets);
  std::vector<uint8_t> lineAt(4 * (static_cast<size_t>(rows) + 1));
  if (int64_t{record} + 4 + int64_t(lineAt.size()) > fileSize || !seekTo(s, int64_t{record} + 4) ||
      !readExact(s, lineAt.data(), static_cast<uint32_t>(lineAt.size())))
    return -1;
  const uint32_t first = bo::getU32BE(lineAt.data());
  const uint32_t last = bo::getU32BE(lineAt.data() + 4 * rows);
  if (last < first || last > fileSize) return HEL_ERR_VALUE;
  if (!doc::singleStrip(i, first, last - first)) return HEL_ERR_NOMEM;
  i.tileWidth = tileWidth;
  i.tileLength = tileLength;
  // The line lengths, 16 bits each, as the band data.
  const int64_t bandBytes = count * tileLength * 2;
  if (bandBytes > kLargestLineTable) return HEL_ERR_VALUE;
  auto* lengths = static_cast<uint16_t*>(rmmCalloc(1, static_cast<uint32_t>(bandBytes)));
  if (!lengths) return HEL_ERR_NOMEM;
  freeBandData(i);
  i.bandData = lengths;
  i.bandDataLength = static_cast<int32_t>(bandBytes);
  for (int32_t k = 0; k < rows; ++k) {
    const uint32_t a = bo::getU32BE(lineAt.data() + 4 * k), b = bo::getU32BE(lineAt.data() + 4 * (k + 1));
    lengths[k] = static_cast<uint16_t>(b - a);
  }
  return seekTo(s, first) ? 0 : -1;
}

int32_t autotrolWrite(RastHeaderObject* h, Stream* s) { return doc::writeRawUnchanged(h, s); }

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchAutotrolHeader(Stream*, const uint8_t* p, int32_t n) {
  if (!p || n < 128 || std::memcmp(p, "ARF0", 4) != 0) return 0;
  const uint32_t v = tarvex::bo::getU32BE(p + 4);
  return v == 116 || v == 104 ? hel::code(HeaderFormatId::AutoTrol) : 0;
}

}  // extern "C"
