/* WordPerfect graphics files: a 16-byte prefix and the start record, then
 * records of a type byte and a length; the first bitmap record gives the
 * image, colour map records its colours. Read only: the writer writes
 * nothing. */
#include <algorithm>

#include "../formatrow.h"
#include "../helinternal.h"
#include "pcformats.h"
#include "tarvex_messages.h"

namespace hel {
namespace {

using namespace pc;

// All twelve bytes must match in hel_MatchWPGHeader; wpgRead itself tests only the start record's
// type at byte 16.
constexpr uint8_t kPrefix[12] = {0xFF, 0x57, 0x50, 0x43, 16, 0, 0, 0, 1, 0x16, 1, 0};
// The 16-byte prefix plus the start record's type byte and one length byte, which wpgRead finds at
// raw[16] and raw[17].
constexpr uint32_t kWpgRaw = 18;

enum : uint8_t { kStart = 15, kColourMap = 14, kBitmap1 = 11, kBitmap2 = 20, kEnd = 16 };

// The length of a record after its type byte; the stream is left at its data.
bool recordLength(Stream* s, int64_t& pos, uint32_t& length) {
  // pos advances by exactly the bytes read, because the caller works out the next record's place
  // from it.
  uint8_t b[4];
  if (!readExact(s, b, 1)) return false;
  ++pos;
  // A byte below 0xFF is the length itself; 0xFF says that a 16-bit word follows.
  if (b[0] != 0xFF) {
    length = b[0];
    return true;
  }
  if (!readExact(s, b, 2)) return false;
  pos += 2;
  length = getU16(b);
  // The top bit marks a long length whose low half is in a second word: 0x8001 then 0x0002 gives 1
  // << 16 | 2 = 65538.
  if (length & 0x8000) {
    if (!readExact(s, b + 2, 2)) return false;
    pos += 2;
    length = (length & 0x7FFF) << 16 | getU16(b + 2);
  }
  return true;
}

}  // namespace

int32_t wpgRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  const int32_t base = tell(s);
  const int64_t end = streamSize(s);
  if (base < 0 || end < base || capacity < kWpgRaw || !readExact(s, raw, kWpgRaw)) return HEL_ERR_VALUE;
  *rawLength = kWpgRaw;
  if (raw[16] != kStart) return HEL_ERR_VALUE;
  RastHeaderInfo& i = h->info;
  setFormat(i, HeaderFormatId::Wpg);
  setDataType(i, RasterDataType::WordPerfect);
  // Steps over the start record's data: with raw[17] = 16 the first record is at base + 34.
  int64_t pos = base + kWpgRaw + raw[17];
  ColourTable* map = nullptr;  // colours of a colour map record
  int32_t mapped = 0;
  bool bitmap = false;
  int32_t status = 0;
  while (status == 0 && !bitmap && pos < end) {
    uint8_t type;
    uint32_t length;
    // Seeking on each turn skips whatever the previous record left unread.
    if (!seekTo(s, pos) || !readExact(s, &type, 1)) { status = HEL_ERR_VALUE; break; }
    ++pos;
    if (!recordLength(s, pos, length) || pos + length > end) { status = HEL_ERR_VALUE; break; }
    const int64_t next = pos + length;
    if (type == kEnd) break;
    if (type == kColourMap && length >= 4) {
      uint8_t b[4];
      if (!readExact(s, b, 4)) { status = HEL_ERR_VALUE; break; }
      const uint32_t first = getU16(b), count = getU16(b + 2);
      // One table serves the whole file, so a later colour map record overwrites only the entries
      // it names.
      if (!map) map = QEL_CLOR_Alloc(256);
      if (!map) { status = HEL_ERR_NOMEM; break; }
      // Colours beyond the 256 entries of a table, or the record, are not read.
      for (uint32_t k = 0; k < count && first + k < 256 && 4 + 3 * (k + 1) <= length; ++k) {
        uint8_t c[3];
        // This break leaves only the inner loop; the status then ends the outer one.
        if (!readExact(s, c, 3)) { status = HEL_ERR_VALUE; break; }
        map->colours[first + k] = colour(c[0], c[1], c[2]);
        mapped = std::max<int32_t>(mapped, static_cast<int32_t>(first + k + 1));
      }
    } else if (type == kBitmap1 || type == kBitmap2) {
      // The second bitmap type has ten more bytes ahead of the same five words.
      const uint32_t head = type == kBitmap1 ? 10 : 20;
      const uint32_t at = type == kBitmap1 ? 0 : 10;
      uint8_t b[20];
      if (length < head || !readExact(s, b, head)) { status = HEL_ERR_VALUE; break; }
      const int32_t width = getU16(b + at), height = getU16(b + at + 2), depth = getU16(b + at + 4);
      const int32_t x = getU16(b + at + 6), y = getU16(b + at + 8);
      if (width < 1 || height < 1 || depth < 1 || depth > 24 || x < 1 || y < 1) { status = HEL_ERR_VALUE; break; }
      i.width = i.paddedWidth = width;
      i.height = i.paddedLength = height;
      i.xResolution = x;
      i.yResolution = y;
      i.stripCount = 1;
      // Offsets count from base, where the header began, and the pixels follow the head.
      i.stripOffsets[0] = static_cast<uint32_t>(pos + head - base);
      i.stripByteCounts[0] = length - head;
      // Depth 4 gives 16 entries and depths above 8 give 1 << 24; depth 1 gives at least 2, or
      // more if the colour map reached further.
      const int32_t entries = depth > 8 ? 1 << 24 : depth > 1 ? 1 << depth : std::max(mapped, 2);
      if (!newPalette(i, entries, depth)) { status = HEL_ERR_NOMEM; break; }
      if (map && i.palette->colours)
        std::copy(map->colours, map->colours + std::min(entries, 256), i.palette->colours);
      bitmap = true;
    }
    pos = next;
  }
  // Failures inside the loop break rather than return, so that the map is released here.
  QEL_CLOR_Free(map);
  if (status != 0) return status;
  // Reached when an end record or the end of the file comes before a bitmap.
  if (!bitmap) return refuse(-1, MSG_HEADER_WPG_VECTORS);
  return 0;
}

int32_t wpgWrite(RastHeaderObject*, Stream*) { return 0; }

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchWPGHeader(Stream*, const uint8_t* p, int32_t bytes) {
  // The size test comes first so that a short probe is not read past its end.
  return bytes >= 12 && std::memcmp(p, hel::kPrefix, 12) == 0 ? hel::code(HeaderFormatId::Wpg) : 0;
}

}  // extern "C"
