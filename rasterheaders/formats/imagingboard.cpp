/* Files of imaging boards and document scanners with tiled or paged data:
 * TG4 (a 128-byte header, a table of 512 x 512 Group 4 tiles and an
 * optional reduced image), MARS ("PBIT", 512 big-endian header bytes and a
 * table of tile sizes) and File Magic ("WTI", a page directory and a
 * 140-byte header per page, each page a header of its own). */
#include <algorithm>
#include <vector>

#include "../formatrow.h"
#include "faxscan.h"
#include "base/tarvex_byteorder.h"
#include "base/tarvex_alloc.h"
#include "tarvex_messages.h"

namespace hel {
namespace {

namespace bo = tarvex::bo;
using namespace faxscan;

// ---- TG4 ----
constexpr uint32_t kTg4 = 128;
constexpr int32_t kTile = 512;
// A byte count of 32768 in a tile table entry is not a size: readTg4Image stops on it with a
// message box.
constexpr uint16_t kTwoTypes = 32768;
// The box of message 1137: a question with an exclamation mark.
constexpr uint32_t kTwoTypesBox = 24;

// The constructor fills the template at compile time. Its first byte, read as a little-endian
// 32-bit word, gives 128, the value tg4Write stores for an image without an offset of its own, and
// byte 36 holds the 4 that the matcher and the reader require.
struct Tg4Bytes {
  uint8_t b[kTg4] = {};
  constexpr Tg4Bytes() {
    b[0] = 128;
    b[36] = 4;
  }
};
constexpr Tg4Bytes kTg4Bytes;

// ---- MARS ----
constexpr uint32_t kMars = 512;
struct MarsBytes {
  uint8_t b[kMars] = {};
  constexpr MarsBytes() {
    b[2] = 'P';
    b[3] = 'B';
    b[4] = 'I';
    b[5] = 'T';
  }
};
constexpr MarsBytes kMarsBytes;

// ---- File Magic ----
constexpr uint32_t kFileMagic = 128;
constexpr uint32_t kPageHeader = 140;
// The mark contains zero bytes, so it has to be compared over all six bytes with memcmp; a string
// comparison would stop after "WTI".
constexpr uint8_t kFileMagicMark[6] = {'W', 'T', 'I', 0, '-', 0};
struct FileMagicBytes {
  uint8_t b[kFileMagic] = {};
  constexpr FileMagicBytes() {
    for (uint32_t k = 0; k < 6; ++k) b[k] = kFileMagicMark[k];
  }
};
constexpr FileMagicBytes kFileMagicBytes;

// Reads one TG4 image whose header starts at file offset at into h.
int32_t readTg4Image(RastHeaderObject* h, Stream* s, int64_t at, uint8_t* raw, int64_t size) {
  // The header is read from an absolute offset, so the same code serves the main image and the
  // reduced one that tg4Read finds through the main header.
  if (!seekTo(s, at) || !readExact(s, raw, kTg4)) {
    logMsg(1, MSG_HEADER_CANNOT_READ);
    return HEL_ERR_READ;
  }
  RastHeaderInfo& i = h->info;
  // The width is stored in bytes per line: a field of 216 gives 1728 pixels.
  const int32_t lines = bo::getU16(raw + 4), width = bo::getU16(raw + 6) * 8;
  i.height = lines;
  i.width = width;
  // Both padded sizes go up to whole tiles: 1100 lines need 3 tiles and become 1536.
  i.paddedLength = static_cast<int32_t>(ceilDiv(lines, kTile) * kTile);
  i.paddedWidth = static_cast<int32_t>(ceilDiv(width, kTile) * kTile);
  i.tileLength = i.tileWidth = kTile;
  if (raw[36] != 4) return refuse(HEL_ERR_READ, MSG_HEADER_UNKNOWN_DATA_TYPE, raw[36]);
  setDataType(i, RasterDataType::G4TilesMsb);
  const int32_t dpi = bo::getI16(raw + 38);
  // Values below 10, negative ones included, become 100, and larger ones are cut at 1200: 5 gives
  // 100, 2400 gives 1200.
  i.xResolution = i.yResolution = std::clamp(dpi < 10 ? 100 : dpi, 1, 1200);
  const int64_t count = ceilDiv(lines, kTile) * ceilDiv(width, kTile);
  const int64_t tableAt = at + kTg4;
  // The count is bounded and the table must lie inside the file before memory is taken for it. An
  // image of zero lines or zero width has a count of 0 and fails here.
  if (count < 1 || count > kMaxStrips || tableAt + 4 * count > size) return HEL_ERR_VALUE;
  std::vector<uint8_t> table(static_cast<size_t>(4 * count));
  if (!readExact(s, table.data(), static_cast<uint32_t>(table.size())) || !newArrays(i, count))
    return HEL_ERR_VALUE;
  i.stripCount = static_cast<int32_t>(count);
  // Tiles follow the table in table order, whatever their indexes.
  int64_t next = tableAt + 4 * count;
  // Offsets are not stored but summed from the sizes. With the header at 0 and two tiles, the data
  // starts at 128 + 8 = 136; the entries (1, 100) and (0, 300) then put tile 1 at 136 and tile 0
  // at 236.
  for (int64_t k = 0; k < count; ++k) {
    const uint16_t index = bo::getU16(&table[4 * k]), bytes = bo::getU16(&table[4 * k + 2]);
    if (bytes == kTwoTypes) {
      MSG_DispInfo(MSG_TWO_DATA_TYPES, kTwoTypesBox, 0, 0);
      return -1;
    }
    if (bytes == 0) return refuse(HEL_ERR_READ, MSG_HEADER_UNKNOWN_DATA_TYPE, 0);
    // The index comes from the file and selects the array element written below, so it must be
    // under count. The running offset must still fit the 32-bit array. A repeated index is
    // accepted, and its later entry wins.
    if (index >= count || next > UINT32_MAX) return HEL_ERR_VALUE;
    i.stripOffsets[index] = static_cast<uint32_t>(next);
    i.stripByteCounts[index] = bytes;
    next += bytes;
  }
  return 0;
}

}  // namespace

const HeaderTemplate kTg4Template = {kTg4, kTg4Bytes.b};
const HeaderTemplate kMarsTemplate = {kMars, kMarsBytes.b};
const HeaderTemplate kFileMagicTemplate = {kFileMagic, kFileMagicBytes.b};

int32_t tg4Read(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  const int32_t start = tell(s);
  const int64_t size = streamSize(s);
  // The caller's buffer must hold the full 128 bytes, since readTg4Image writes that many without
  // knowing the capacity.
  if (start < 0 || size < 0 || capacity < kTg4) return HEL_ERR_VALUE;
  if (int32_t st = readTg4Image(h, s, start, raw, size); st != 0) return st;
  *rawLength = kTg4;
  // Bytes 20 to 23 hold the file offset of the reduced image, 0 for none. It is loaded only if the
  // caller has set previewType to 1.
  const uint32_t reduced = bo::getU32(raw + 20);
  if (h->previewType != 1 || reduced == 0) return 0;
  RastHeaderObject* preview = HEL_AllocateHeader();
  if (!preview) return HEL_ERR_VALUE;
  auto* previewRaw = static_cast<uint8_t*>(rmmCalloc(1, kTg4));
  if (!previewRaw) {
    HEL_FreeHeader(preview);
    return HEL_ERR_VALUE;
  }
  // The buffer is attached before the read, so the failure path below releases just the header
  // object and never frees previewRaw by itself.
  preview->rawHeader = previewRaw;
  preview->rawLength = kTg4;
  setFormat(preview->info, HeaderFormatId::Tg4);
  const int32_t st = readTg4Image(preview, s, reduced, previewRaw, size);
  // A damaged reduced image fails the whole read, although the main image has already been read
  // into h.
  if (st != 0) {
    HEL_FreeHeader(preview);
    return st;
  }
  // An earlier preview is released before its pointer is replaced. Type 2 then marks both headers,
  // and tg4Write tells them apart by whether a preview hangs on them.
  HEL_FreePreview(h);
  h->preview = preview;
  h->previewType = preview->previewType = 2;
  return 0;
}

int32_t tg4Write(RastHeaderObject* h, Stream* s) {
  if (!h || !s) return -1;
  RastHeaderInfo& i = h->info;
  const int64_t count = i.stripCount;
  // The padded width is what goes out: 1728 pixels padded to 2048 are written as 256 bytes per
  // line.
  const int64_t bytesPerLine = (int64_t{i.paddedWidth} + 7) / 8;
  // These values go into 16-bit fields, so they are tested before a byte is written instead of
  // being cut short.
  if (!fits16(i.height) || !fits16(bytesPerLine) || i.paddedWidth < 0 || !fits16(i.xResolution))
    return -1;
  uint8_t b[kTg4];
  startFrom(h, kTg4Template, b, kTg4);
  uint32_t first = kTg4;
  // A reduced image's header carries its own first value in its format area.
  if (h->previewType == 2 && !h->preview) {
    // With 4096 in the area the first word becomes 128 + 4096 = 4224. The area is then cleared
    // because the same word is written at byte 20 below, where a main image keeps the offset of
    // its reduced one.
    first += static_cast<uint32_t>(areaGet(i, 0));
    areaSet(i, 0, 0);
  }
  bo::putU32(b, first);
  bo::putU16(b + 4, static_cast<uint16_t>(i.height));
  bo::putU16(b + 6, static_cast<uint16_t>(bytesPerLine));
  bo::putU32(b + 20, static_cast<uint32_t>(areaGet(i, 0)));
  bo::putU16(b + 36, 4);
  bo::putU16(b + 38, static_cast<uint16_t>(i.xResolution));
  i.tileLength = i.tileWidth = kTile;
  std::vector<uint8_t> table;
  // Without tiles or byte counts the table stays empty and the header goes out alone.
  if (count > 0 && i.stripByteCounts) {
    if (!tarvex::allocates([&] { table.resize(static_cast<size_t>(4 * std::min<int64_t>(count, kMaxStrips))); })) {
      return -1;
    }
    for (size_t k = 0; k < table.size() / 4; ++k) {
      // Entry k describes tile k, and the reader derives offsets by adding up sizes in table
      // order, so the tile data must follow in index order too.
      bo::putU16(&table[4 * k], static_cast<uint16_t>(k));
      bo::putU16(&table[4 * k + 2], static_cast<uint16_t>(i.stripByteCounts[k]));
    }
  }
  keepWritten(h, b, kTg4);
  if (int32_t st = writeAll(s, b, kTg4, false); st != 0) return st;
  return writeAll(s, table.data(), static_cast<uint32_t>(table.size()), false);
}

int32_t marsRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  const int32_t start = tell(s);
  const int64_t size = streamSize(s);
  if (start < 0 || size < 0 || capacity < kMars || !readExact(s, raw, kMars)) return HEL_ERR_VALUE;
  *rawLength = kMars;
  RastHeaderInfo& i = h->info;
  setDataType(i, RasterDataType::G4TilesMsb);
  const int32_t dpi = bo::getU16BE(raw + 8);
  const uint32_t lines = bo::getU32BE(raw + 12), width = bo::getU32BE(raw + 16);
  const uint32_t tableAt = bo::getU32BE(raw + 40);
  const int64_t tileLength = bo::getU16BE(raw + 48);
  // Tile and image widths are rounded up to 16 pixels: a tile of 500 becomes 512, an image of 1700
  // becomes 1712.
  const int64_t tileWidth = ceilDiv(bo::getU16BE(raw + 50), 16) * 16;
  const int64_t padded = ceilDiv(width, 16) * 16;
  // Zero tile sizes must be refused before the divisions below. The upper limits keep the values
  // within the signed 32-bit fields of the header; width needs no test of its own because it is
  // never above padded.
  if (dpi == 0 || lines > INT32_MAX || padded > INT32_MAX || tileLength == 0 || tileWidth == 0)
    return HEL_ERR_VALUE;
  i.xResolution = i.yResolution = dpi;
  i.height = i.paddedLength = static_cast<int32_t>(lines);
  i.width = static_cast<int32_t>(width);
  i.paddedWidth = static_cast<int32_t>(padded);
  i.tileLength = static_cast<int32_t>(tileLength);
  i.tileWidth = static_cast<int32_t>(tileWidth);
  // For 1712 x 2200 pixels and tiles of 512 x 512 this gives 4 * 5 = 20 tiles, hence a table of 80
  // bytes.
  const int64_t count = ceilDiv(padded, tileWidth) * ceilDiv(lines, tileLength);
  // A tile as wide as the padded image makes each tile a full-width strip, so the type set above
  // is replaced.
  if (padded == tileWidth) setDataType(i, RasterDataType::G4StripsMsb);
  if (count < 1 || count > kMaxStrips || int64_t{start} + tableAt + 4 * count > size) return HEL_ERR_VALUE;
  std::vector<uint8_t> table(static_cast<size_t>(4 * count));
  if (!seekTo(s, int64_t{start} + tableAt) || !readExact(s, table.data(), static_cast<uint32_t>(table.size())) ||
      !newArrays(i, count))
    return HEL_ERR_VALUE;
  i.stripCount = static_cast<int32_t>(count);
  // Tile data starts right after the 512 header bytes, wherever the table lies. Sizes of 1000 and
  // 600 give the offsets 512 and 1512.
  int64_t next = kMars;
  for (int64_t k = 0; k < count; ++k) {
    const uint32_t bytes = bo::getU32BE(&table[4 * k]);
    if (next > UINT32_MAX) return HEL_ERR_VALUE;
    i.stripOffsets[k] = static_cast<uint32_t>(next);
    i.stripByteCounts[k] = bytes;
    next += bytes;
  }
  // Reading the table moved the stream, so it is put back to the first byte after the header.
  if (!seekTo(s, int64_t{start} + kMars)) return HEL_ERR_VALUE;
  return 0;
}

// The raw header goes back unchanged.
int32_t marsWrite(RastHeaderObject* h, Stream* s) {
  if (!h || !s) return -1;
  // A header without raw bytes writes nothing and still counts as success.
  if (!h->rawHeader || h->rawLength == 0) return 0;
  return writeAll(s, h->rawHeader, h->rawLength, false);
}

int32_t fileMagicRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity,
                      uint16_t* rawLength) {
  const int64_t size = streamSize(s);
  if (size < 0 || capacity < kFileMagic || !readExact(s, raw, kFileMagic)) return HEL_ERR_VALUE;
  *rawLength = kFileMagic;
  const uint32_t pages = bo::getU16(raw + 6);
  const uint32_t directoryAt = bo::getU32(raw + 8);
  // Eight bytes lead the directory and eight follow for each page, of which the first four are the
  // page's offset. Three pages take 32 bytes, and the last entry starts at 24.
  const int64_t directoryBytes = 8 + int64_t{8} * pages;
  if (pages == 0 || directoryAt + directoryBytes > size) return HEL_ERR_VALUE;
  std::vector<uint8_t> directory(static_cast<size_t>(directoryBytes));
  if (!seekTo(s, directoryAt) || !readExact(s, directory.data(), static_cast<uint32_t>(directoryBytes)))
    return HEL_ERR_VALUE;
  // Null until one page has been read; that page fills the caller's header, and later ones get new
  // headers linked behind it.
  RastHeaderObject* last = nullptr;
  for (uint32_t k = 0; k < pages; ++k) {
    const uint32_t at = bo::getU32(&directory[8 + 8 * k]);
    uint8_t page[kPageHeader];
    // A page that cannot be reached ends the file's pages.
    if (int64_t{at} + kPageHeader > size || !seekTo(s, at) || !readExact(s, page, kPageHeader)) break;
    const int32_t x = bo::getU16(page + 2), y = bo::getU16(page + 4);
    // This test comes before the allocation, so a refused page leaves no unlinked header behind.
    if (x == 0 || y == 0) return HEL_ERR_VALUE;
    RastHeaderObject* target = last ? HEL_AllocateHeader() : h;
    if (!target) return HEL_ERR_VALUE;
    RastHeaderInfo& i = target->info;
    setFormat(i, HeaderFormatId::FileMagic);
    setDataType(i, RasterDataType::G4MonoLsb);
    i.xResolution = x;
    i.yResolution = y;
    singleStrip(i, bo::getU16(page + 6), bo::getU16(page + 8), bo::getU32(page + 100), bo::getU32(page + 104));
    if (last) HEL_SetNext(last, target);
    last = target;
  }
  // One readable page is enough for success; if the very first cannot be reached, the read fails.
  return last ? 0 : HEL_ERR_VALUE;
}

int32_t fileMagicWrite(RastHeaderObject*, Stream*) { return 0; }

int32_t fileMagicPages(Stream* s, char* kinds, int32_t count) {
  // Only a call with no kinds array and a count of -1 asks for the number of pages.
  if (kinds || count != -1) return oneRasterLayer(kinds, count);
  const int32_t here = tell(s);
  uint8_t b[8];
  const bool read = here >= 0 && seekTo(s, 0) && readExact(s, b, 8);
  // The position is restored even if the read failed. The answer is the declared number;
  // fileMagicRead may link fewer pages when it meets one it cannot reach.
  if (here >= 0) seekTo(s, here);
  return read ? bo::getU16(b + 6) : 0;
}

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchTG4Header(Stream*, const uint8_t* probe, int32_t bytes) {
  namespace bo = tarvex::bo;
  // The last field tested, the resolution, occupies bytes 38 and 39.
  if (!probe || bytes < 40) return 0;
  return probe[0] == 128 && probe[30] <= 7 && probe[36] == 4 && bo::getU16(probe + 4) != 0 &&
                 bo::getU16(probe + 6) != 0 && bo::getI16(probe + 38) > 0
             ? hel::code(HeaderFormatId::Tg4)
             : 0;
}

TARVEX_API int32_t hel_MatchPBITHeader(Stream*, const uint8_t* probe, int32_t bytes) {
  if (!probe || bytes < 6) return 0;
  // The two bytes before the mark are not examined.
  return std::memcmp(probe + 2, "PBIT", 4) == 0 ? hel::code(HeaderFormatId::Mars) : 0;
}

TARVEX_API int32_t hel_MatchFILEMAGICHeader(Stream*, const uint8_t* probe, int32_t bytes) {
  if (!probe || bytes < 6) return 0;
  return std::memcmp(probe, hel::kFileMagicMark, 6) == 0 ? hel::code(HeaderFormatId::FileMagic) : 0;
}

}  // extern "C"
