/* Scanner files with a fixed header: Xionics (70 bytes behind a 14-byte
 * signature), LaserView (512 bytes starting DC DC) and Photomatrix (14 bytes
 * per tile plus three records of size, orientation and tiling). Numbers are
 * little-endian, some at odd offsets. */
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
using T = RasterDataType;

// ---- Xionics ----
constexpr uint32_t kXionics = 70;
// Shared by the template and the matcher, so that a header laid out from the template is
// recognised again.
constexpr uint8_t kXionicsMark[14] = {0, 0, 'X', 'i', 'o', 'n', 'i', 'c', 's', ' ', 'F', 0x1B, 0x7F, 0};

struct XionicsBytes {
  uint8_t b[kXionics] = {};
  constexpr XionicsBytes() {
    for (uint32_t k = 0; k < sizeof kXionicsMark; ++k) b[k] = kXionicsMark[k];
  }
};
constexpr XionicsBytes kXionicsBytes;

struct XionicsCoding {
  uint16_t coding;
  RasterDataType type;
  int32_t polarity;
};
// The last row is also the reader's fallback for an unknown coding, so a new coding must be added
// before it.
constexpr XionicsCoding kXionicsCodings[] = {
    {1, T::G3Lsb, 1}, {2, T::G3TwoDLsb, 1}, {3, T::G4MonoLsb, 1}, {5, T::PackBitsLsb, 0}, {0, T::RawMsb, 0},
};

// ---- LaserView ----
constexpr uint32_t kLaserView = 512;

struct LaserViewBytes {
  uint8_t b[kLaserView] = {};
  constexpr LaserViewBytes() { b[0] = b[1] = 0xDC; }
};
constexpr LaserViewBytes kLaserViewBytes;

// (coding, bit 0 of byte 13) of each data type.
struct LaserViewCoding {
  uint8_t coding;
  bool msbFirst;
  RasterDataType type;
};
// A pair of coding and bit order stands here once, and so does a data type, so the searches of the
// reader and the writer have one match at most.
constexpr LaserViewCoding kLaserViewCodings[] = {
    {1, true, T::RawMsb}, {1, false, T::RawLsb},    {2, true, T::G3Msb},
    {2, false, T::G3Lsb}, {5, true, T::G4MonoMsb}, {5, false, T::G4MonoLsb},
};

// ---- Photomatrix ----
constexpr uint32_t kRecord = 14;
constexpr uint32_t kFixed = 3 * kRecord;  // 42: the records before the tiles
// The template for this format is all zeros. photomatrixWrite does not use it but allocates a
// header of the length that its tiles need.
constexpr uint32_t kPhotomatrixLaid = 5000;
constexpr uint8_t kPhotomatrixBytes[kPhotomatrixLaid] = {};

// The file uses the same coding for one tile and for several; the tile count chooses between the
// two data types. -1 marks an unknown coding.
int32_t photomatrixType(uint16_t coding, bool oneTile) {
  switch (coding) {
    case 2: return code(oneTile ? T::G4MonoLsb : T::G4TilesLsb);
    case 3: return code(T::G3Lsb);
    case 4: return code(T::G3TwoDLsb);
    case 5: return code(oneTile ? T::RawLsb : T::RawTiles);
    default: return -1;
  }
}
// Both G4 types become 2, since the reader tells them apart by the tile count.
uint16_t photomatrixCoding(RasterDataType t) {
  switch (t) {
    case T::G4MonoLsb: case T::G4TilesLsb: return 2;
    case T::RawLsb: return 5;
    case T::G3Lsb: return 3;
    case T::G3TwoDLsb: return 4;
    default: return 0;
  }
}

// Asks about an orientation value that the reader cannot take; false when
// the user cancels.
bool acceptOdd() { return showWarning(-1, 1, MSG_HEADER_CANNOT_READ_ENTRY) != MSG_ANSWER_CANCEL; }

}  // namespace

const HeaderTemplate kXionicsTemplate = {kXionics, kXionicsBytes.b};
const HeaderTemplate kLaserViewTemplate = {kLaserView, kLaserViewBytes.b};
const HeaderTemplate kPhotomatrixTemplate = {kPhotomatrixLaid, kPhotomatrixBytes};

int32_t xionicsRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  if (capacity < kXionics || !readExact(s, raw, kXionics)) return HEL_ERR_VALUE;
  *rawLength = kXionics;
  RastHeaderInfo& i = h->info;
  const uint16_t coding = bo::getU16(raw + 28);
  // Starting at the last row makes an unknown coding, such as 4, read as RawMsb with polarity 0.
  const XionicsCoding* c = &kXionicsCodings[std::size(kXionicsCodings) - 1];
  for (const XionicsCoding& k : kXionicsCodings)
    if (k.coding == coding) c = &k;
  setDataType(i, c->type);
  i.polarity = c->polarity;
  i.xResolution = bo::getU16(raw + 48);
  i.yResolution = bo::getU16(raw + 53);
  if (i.xResolution == 0 || i.yResolution == 0) return HEL_ERR_VALUE;
  // The file stores bytes per line, not pixels: 216 bytes give a width of 1728. The product is at
  // most 524280, so it cannot overflow.
  singleStrip(i, bo::getU16(raw + 31) * 8, bo::getU16(raw + 33), kXionics, 0);
  return 0;
}

// Maps the data type and checks the sizes before the raw header or the stream is touched, so a
// type or size that does not fit changes nothing.
int32_t xionicsWrite(RastHeaderObject* h, Stream* s) {
  if (!h || !s) return -1;
  const RastHeaderInfo& i = h->info;
  uint16_t coding;
  switch (dataTypeOf(i)) {
    case T::G4MonoLsb: coding = 3; break;
    case T::RawMsb: coding = 0; break;
    case T::PackBits: coding = 5; break;
    case T::G3Lsb: coding = 1; break;
    case T::G3TwoDLsb: coding = 2; break;
    default: return HEL_ERR_SHORTWRITE;
  }
  // Rounds up to whole bytes in 64 bits, as adding 7 could overflow near the 32-bit limit. A width
  // of 1729 is stored as 217 bytes and reads back as 1736.
  const int64_t bytesPerLine = (int64_t{i.paddedWidth} + 7) / 8;
  // The negative test is needed besides fits16: a width of -5 gives 2 / 8 = 0 bytes, which would
  // pass.
  if (i.paddedWidth < 0 || !fits16(bytesPerLine) || !fits16(i.paddedLength) || !fits16(i.xResolution) ||
      !fits16(i.yResolution))
    return -1;
  uint8_t b[kXionics];
  // b has no initial values, so this must come before the puts, which then lay the known fields
  // over it.
  startFrom(h, kXionicsTemplate, b, kXionics);
  bo::putU16(b + 28, coding);
  bo::putU16(b + 31, static_cast<uint16_t>(bytesPerLine));
  bo::putU16(b + 33, static_cast<uint16_t>(i.paddedLength));
  bo::putU16(b + 39, static_cast<uint16_t>(bytesPerLine * i.paddedLength));
  bo::putU16(b + 48, static_cast<uint16_t>(i.xResolution));
  bo::putU16(b + 53, static_cast<uint16_t>(i.yResolution));
  keepWritten(h, b, kXionics);
  return writeAll(s, b, kXionics, true);
}

// Takes the data type from byte 12 together with bit 0 of byte 13: coding 5 with the bit set is
// G4MonoMsb. Unlike the Xionics reader it has no fallback and refuses an unknown coding.
int32_t laserViewRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity,
                      uint16_t* rawLength) {
  if (capacity < kLaserView || !readExact(s, raw, kLaserView)) return HEL_ERR_VALUE;
  *rawLength = kLaserView;
  RastHeaderInfo& i = h->info;
  const bool msbFirst = (raw[13] & 1) != 0;
  const LaserViewCoding* c = nullptr;
  for (const LaserViewCoding& k : kLaserViewCodings)
    if (k.coding == raw[12] && k.msbFirst == msbFirst) c = &k;
  if (!c) return HEL_ERR_VALUE;
  setDataType(i, c->type);
  // The vertical resolution comes first in this header, as the line count at 6 comes before the
  // width at 8. The writer keeps the same order.
  i.yResolution = bo::getU16(raw + 16);
  i.xResolution = bo::getU16(raw + 18);
  if (i.xResolution == 0 || i.yResolution == 0) return HEL_ERR_VALUE;
  singleStrip(i, bo::getU16(raw + 8), bo::getU16(raw + 6), kLaserView, 0);
  return 0;
}

int32_t laserViewWrite(RastHeaderObject* h, Stream* s) {
  if (!h || !s) return -1;
  const RastHeaderInfo& i = h->info;
  const LaserViewCoding* c = nullptr;
  for (const LaserViewCoding& k : kLaserViewCodings)
    if (k.type == dataTypeOf(i)) c = &k;
  if (!c) return HEL_ERR_SHORTWRITE;
  if (!fits16(i.paddedLength) || !fits16(i.paddedWidth) || !fits16(i.xResolution) || !fits16(i.yResolution))
    return -1;
  uint8_t b[kLaserView];
  startFrom(h, kLaserViewTemplate, b, kLaserView);
  b[12] = c->coding;
  // Only bit 0 gives the bit order; the other seven bits keep what startFrom put there.
  b[13] = static_cast<uint8_t>((b[13] & ~1) | (c->msbFirst ? 1 : 0));
  bo::putU16(b + 6, static_cast<uint16_t>(i.paddedLength));
  bo::putU16(b + 8, static_cast<uint16_t>(i.paddedWidth));
  bo::putU16(b + 16, static_cast<uint16_t>(i.yResolution));
  bo::putU16(b + 18, static_cast<uint16_t>(i.xResolution));
  const uint32_t first = i.stripByteCounts ? i.stripByteCounts[0] : 0;
  // The header and the first strip together: a strip of 1000 bytes gives 1512. A missing count is
  // taken as 0.
  bo::putU32(b + 28, first + kLaserView);
  keepWritten(h, b, kLaserView);
  return writeAll(s, b, kLaserView, true);
}

// The header's length depends on its tiles, so its first two bytes, which hold that length, are
// read first and the rest afterwards. Then come the tile records, the orientation, the sizes and
// the strip arrays.
int32_t photomatrixRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity,
                        uint16_t* rawLength) {
  const int32_t start = tell(s);
  const int64_t size = streamSize(s);
  if (start < 0 || size < 0 || capacity < kFixed || !readExact(s, raw, 2)) return HEL_ERR_VALUE;
  const uint32_t length = bo::getU16(raw);
  // At least the three fixed records must be there, and the header must lie inside the file. This
  // also keeps length - 2 below from wrapping.
  if (length < kFixed || length > size - start) return HEL_ERR_VALUE;
  if (length > capacity) {
    // raw must be taken from the answer, since the longer header does not fit the caller's buffer.
    // The 2 is the number of bytes already read.
    raw = growRaw(h, raw, 2, length);
    if (!raw) return HEL_ERR_VALUE;
  }
  if (!readExact(s, raw + 2, length - 2)) return HEL_ERR_VALUE;
  *rawLength = static_cast<uint16_t>(length);
  RastHeaderInfo& i = h->info;
  const int32_t tiles = bo::getU16(raw + 28);
  // Each tile needs a 14-byte record behind the 42 fixed bytes, so 3 tiles need a header of at
  // least 84. Without this the loops below would read past it.
  if (tiles < 1 || tiles > kMaxStrips || kFixed + kRecord * static_cast<uint32_t>(tiles) > length)
    return HEL_ERR_VALUE;
  const uint8_t* tile = raw + kFixed;
  const uint16_t coding = bo::getU16(tile);
  // The header info holds one data type for the whole image, so tiles of different codings cannot
  // be represented.
  for (int32_t k = 1; k < tiles; ++k)
    if (bo::getU16(tile + kRecord * k) != coding) return HEL_ERR_VALUE;
  const int32_t type = photomatrixType(coding, tiles == 1);
  if (type < 0) return HEL_ERR_VALUE;
  i.dataType = type;

  const int32_t turn = bo::getU16(raw + 16);
  // An odd angle is put to the user and, if accepted, used as it is: 45 gives a rotation of -45.
  if (turn != 0 && turn != 90 && turn != 180 && turn != 270 && !acceptOdd()) return HEL_ERR_ENTRY;
  // The file counts from 90: 90 becomes 0 and 0 becomes -90. The writer adds the 90 back.
  i.rotation = turn - 90;
  const uint16_t mirror = bo::getU16(raw + 18);
  if (mirror != 90 && mirror != 270 && !acceptOdd()) return HEL_ERR_ENTRY;
  i.mirror = mirror == 90 ? 1 : 0;

  i.xResolution = i.yResolution = bo::getU16(raw + 14);
  if (i.xResolution == 0) return HEL_ERR_VALUE;
  i.width = i.paddedWidth = bo::getU16(raw + 6);
  i.height = i.paddedLength = bo::getU16(raw + 8);
  i.tileWidth = bo::getU16(raw + 30);
  i.tileLength = bo::getU16(raw + 32);
  // The arrays must have room for the tiles before the loop below fills them.
  if (!newArrays(i, tiles)) return HEL_ERR_VALUE;
  i.stripCount = tiles;
  // Several tiles count their offsets from the end of the header.
  const uint32_t shift = tiles == 1 ? 0 : length;
  for (int32_t k = 0; k < tiles; ++k) {
    const uint8_t* t = tile + kRecord * k;
    i.stripByteCounts[k] = bo::getU32(t + 2);
    // With 2 tiles the header is 70 bytes long, so a stored offset of 0 becomes 70.
    i.stripOffsets[k] = bo::getU32(t + 6) + shift;
  }
  return 0;
}

// Writes the header of the header's tiles. Offsets of several tiles are
// stored less the header's length, as the reader adds it back; a single
// tile's offset is stored as it is.
int32_t photomatrixWrite(RastHeaderObject* h, Stream* s) {
  if (!h || !s) return -1;
  const RastHeaderInfo& i = h->info;
  const int64_t tiles = i.stripCount;
  // Worked out in 64 bits and checked before the allocation and before the 16-bit length is
  // stored; 2 tiles give 5 * 14 = 70.
  const int64_t length = (tiles + 3) * kRecord;
  if (tiles < 1 || length > kMaxRawLength || !i.stripOffsets || !i.stripByteCounts) return -1;
  if (!fits16(i.paddedWidth) || !fits16(i.paddedLength) || !fits16(i.tileWidth) ||
      !fits16(i.tileLength) || !fits16(i.xResolution))
    return -1;
  auto* b = static_cast<uint8_t*>(rmmCalloc(1, static_cast<uint32_t>(length)));
  if (!b) return HEL_ERR_VALUE;
  // Keeps at most the fixed 42 bytes of the old header, so fields not set below survive. The tile
  // records are built anew on zeroed memory.
  if (h->rawHeader) std::memcpy(b, h->rawHeader, std::min<uint32_t>(h->rawLength, kFixed));
  bo::putU16(b, static_cast<uint16_t>(length));
  // This byte, the flag at 26 and the zero at 40 are values that the matcher tests.
  b[5] = 0;
  bo::putU16(b + 6, static_cast<uint16_t>(i.paddedWidth));
  // Stored in 32 bits but read back as 16; fits16 above has made sure that the upper half is 0.
  bo::putU32(b + 8, static_cast<uint32_t>(i.paddedLength));
  bo::putU16(b + 14, static_cast<uint16_t>(i.xResolution));
  bo::putU16(b + 16, static_cast<uint16_t>(i.rotation + 90));
  bo::putU16(b + 18, i.mirror == 1 ? 90 : 270);
  bo::putU16(b + 26, tiles > 1 ? 1 : 0);
  bo::putU16(b + 28, static_cast<uint16_t>(tiles));
  bo::putU16(b + 30, static_cast<uint16_t>(i.tileWidth));
  bo::putU32(b + 32, static_cast<uint32_t>(i.tileLength));
  int64_t across = ceilDiv(i.paddedWidth, i.tileWidth), down = ceilDiv(i.paddedLength, i.tileLength);
  // The matcher wants rows times columns to equal the tile count. 5000 by 7000 pixels in tiles of
  // 2048 by 2048 give 3 * 4 = 12; with any other count the tiles are laid out as one column.
  if (across * down != tiles) across = 1, down = tiles;
  bo::putU16(b + 36, static_cast<uint16_t>(down));
  bo::putU16(b + 38, static_cast<uint16_t>(across));
  bo::putU16(b + 40, 0);
  const uint16_t coding = photomatrixCoding(dataTypeOf(i));
  const uint32_t shift = tiles == 1 ? 0 : static_cast<uint32_t>(length);
  for (int64_t k = 0; k < tiles; ++k) {
    uint8_t* t = b + kFixed + kRecord * k;
    bo::putU16(t, coding);
    bo::putU32(t + 2, i.stripByteCounts[k]);
    // The subtraction may wrap for an offset smaller than the header, and the reader's 32-bit
    // addition brings the same value back.
    bo::putU32(t + 6, i.stripOffsets[k] - shift);
  }
  // The old header may be freed only now, after its fixed bytes were copied. h then owns b, even
  // when the write below fails.
  RMM_Free(h->rawHeader);
  h->rawHeader = b;
  h->rawLength = static_cast<uint16_t>(length);
  return writeAll(s, b, static_cast<uint32_t>(length), false);
}

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchXIONICSHeader(Stream*, const uint8_t* probe, int32_t bytes) {
  if (!probe || bytes < 14) return 0;
  return std::memcmp(probe, hel::kXionicsMark, 14) == 0 ? hel::code(HeaderFormatId::Xionics) : 0;
}

TARVEX_API int32_t hel_MatchLASERDATAHeader(Stream*, const uint8_t* probe, int32_t bytes) {
  // Asks for as many bytes as the whole header has, though the tests look only at the first
  // eleven.
  if (!probe || bytes < 512) return 0;
  return probe[0] == 0xDC && probe[1] == 0xDC && probe[10] < 25 ? hel::code(HeaderFormatId::LaserView) : 0;
}

TARVEX_API int32_t hel_MatchPhotomatrixHeader(Stream*, const uint8_t* probe, int32_t bytes) {
  namespace bo = tarvex::bo;
  if (!probe || bytes < 42) return 0;
  const uint32_t tiles = bo::getU16(probe + 28);
  // There is no signature, so the fields are checked against each other: with 2 tiles the length
  // word must be 70.
  if (bo::getU16(probe) != (tiles + 3) * 14) return 0;
  // Widened first, because 65535 * 65535 fits in 32 unsigned bits but not in a signed int.
  if (uint32_t{bo::getU16(probe + 36)} * bo::getU16(probe + 38) != tiles) return 0;
  const uint16_t flag = bo::getU16(probe + 26);
  if (probe[5] != 0 || flag > 1 || bo::getU16(probe + 40) != 0) return 0;
  return hel::code(HeaderFormatId::Photomatrix);
}

}  // extern "C"
