/* TIFF writing: the full writers of little- and big-endian files (the tags
 * of the page as read, less those that describe data the system rewrites,
 * plus the system's own tags), the minimal writer and the fixed 512-byte
 * header of one Group 4 strip. Also the header templates of the formats. */
#include <algorithm>
#include <map>

#include "../formatrow.h"
#include "../helinternal.h"
#include "tiff.h"
#include "tarvex_messages.h"

namespace hel {

namespace {
constexpr uint8_t kTiffL[8] = {0x49, 0x49, 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00};
constexpr uint8_t kTiffM[8] = {0x4D, 0x4D, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08};

// The 512-byte big-endian header of one Group 4 strip at offset 512.
struct Tiff55Template {
  uint8_t b[512] = {};
  constexpr Tiff55Template() {
    b[0] = 0x4D; b[1] = 0x4D; b[2] = 0x00; b[3] = 0x2A; b[7] = 8;
    b[9] = 15;
    using F = TiffFieldType;
    struct E { uint16_t tag; F type; uint32_t count, value; };
    const E entries[15] = {
        {254, F::Long, 1, 0},     {256, F::Short, 1, 0},    {257, F::Short, 1, 0},
        {258, F::Short, 1, 1},    {259, F::Short, 1, 4},    {262, F::Short, 1, 0},
        {270, F::Ascii, 33, 200}, {273, F::Long, 1, 512},   {274, F::Short, 1, 1},
        {277, F::Short, 1, 1},    {278, F::Long, 1, 0},     {279, F::Long, 1, 0},
        {282, F::Rational, 1, 234}, {283, F::Rational, 1, 242}, {296, F::Short, 1, 2}};
    for (int i = 0; i < 15; ++i) {
      int at = 10 + 12 * i;
      const E& e = entries[i];
      b[at] = static_cast<uint8_t>(e.tag >> 8); b[at + 1] = static_cast<uint8_t>(e.tag);
      b[at + 3] = static_cast<uint8_t>(e.type);
      b[at + 7] = static_cast<uint8_t>(e.count);
      if (e.type == F::Short) {
        b[at + 8] = static_cast<uint8_t>(e.value >> 8); b[at + 9] = static_cast<uint8_t>(e.value);
      } else {
        b[at + 8] = static_cast<uint8_t>(e.value >> 24); b[at + 9] = static_cast<uint8_t>(e.value >> 16);
        b[at + 10] = static_cast<uint8_t>(e.value >> 8); b[at + 11] = static_cast<uint8_t>(e.value);
      }
    }
    // Next directory 0 at 190; the description's 32 blanks and NUL at 200.
    for (int i = 200; i < 232; ++i) b[i] = ' ';
    // 300 / 1 at 234 and 242.
    for (int at : {234, 242}) { b[at + 2] = 0x01; b[at + 3] = 0x2C; b[at + 7] = 1; }
  }
};
constexpr Tiff55Template kTiff55{};

using namespace tiff;

// One tag of the list to write: values in host order.
struct Tag {
  TiffFieldType type{};
  uint32_t count = 0;
  std::vector<uint8_t> data;  // count x size bytes, host order
};
using TagList = std::map<uint16_t, Tag>;

void setShort(TagList& l, uint16_t tag, uint16_t v) {
  Tag t{TiffFieldType::Short, 1, std::vector<uint8_t>(2)};
  tarvex::bo::putU16(t.data.data(), v);
  l[tag] = std::move(t);
}
void setLong(TagList& l, uint16_t tag, uint32_t v) {
  Tag t{TiffFieldType::Long, 1, std::vector<uint8_t>(4)};
  tarvex::bo::putU32(t.data.data(), v);
  l[tag] = std::move(t);
}
void setLongs(TagList& l, uint16_t tag, const uint32_t* v, uint32_t n) {
  Tag t{TiffFieldType::Long, n, std::vector<uint8_t>(4 * static_cast<size_t>(n))};
  for (uint32_t i = 0; i < n; ++i) tarvex::bo::putU32(t.data.data() + 4 * i, v ? v[i] : 0);
  l[tag] = std::move(t);
}
void setShorts(TagList& l, uint16_t tag, const std::vector<uint16_t>& v) {
  Tag t{TiffFieldType::Short, static_cast<uint32_t>(v.size()), std::vector<uint8_t>(2 * v.size())};
  for (size_t i = 0; i < v.size(); ++i) tarvex::bo::putU16(t.data.data() + 2 * i, v[i]);
  l[tag] = std::move(t);
}
void setRational(TagList& l, uint16_t tag, uint32_t num, uint32_t den) {
  Tag t{TiffFieldType::Rational, 1, std::vector<uint8_t>(8)};
  tarvex::bo::putU32(t.data.data(), num);
  tarvex::bo::putU32(t.data.data() + 4, den);
  l[tag] = std::move(t);
}
void setAscii(TagList& l, uint16_t tag, const char* text) {
  size_t n = std::strlen(text) + 1;
  Tag t{TiffFieldType::Ascii, static_cast<uint32_t>(n), std::vector<uint8_t>(text, text + n)};
  l[tag] = std::move(t);
}

// Tags of the page as read that describe data the system rewrites, and
// tags whose values are positions in the file read (meaningless in another).
constexpr uint16_t kDropped[] = {263, 264, 265, 288, 289, 290, 291, 301, 317, 318, 319, 320,
                                 321, 330, 332, 333, 334, 336, 338, 339, 340, 341, 342, 512,
                                 513, 514, 515, 517, 518, 519, 520, 521, 529, 530, 531, 532,
                                 34011, 34012, 34013, 34014, 34015, 34665, 34853, 40965};

// The tags of the IFD copy that are carried into the file written.
void takeReadTags(const RastHeaderObject* h, TagList& l) {
  if (!h->formatBuffer) return;
  CopyView v(h->formatBuffer, h->formatLength);
  for (uint32_t k = 0; k < v.count(); ++k) {
    Entry e;
    if (!v.entry(k, e)) break;
    if (std::find(std::begin(kDropped), std::end(kDropped), e.tag) != std::end(kDropped)) continue;
    // FLOAT, DOUBLE, multi-value rationals and kinds without a known size
    // cannot be carried: they are left out rather than failing the write.
    if (typeSize(e.type) == 0 || isFloating(e.type)) continue;
    if (isRational(e.type) && e.count != 1) continue;
    uint32_t size = typeSize(e.type);
    uint64_t bytes = static_cast<uint64_t>(size) * e.count;
    Tag t{e.type, e.count, {}};
    if (isShort(e.type) && e.count == 1) {
      t.data.resize(2);
      tarvex::bo::putU16(t.data.data(), static_cast<uint16_t>(e.value));
    } else {
      const uint8_t* vals = v.values(e);
      if (!vals || bytes > kCopySize) continue;  // e.g. arrays kept apart
      t.data.assign(vals, vals + bytes);
    }
    l[e.tag] = std::move(t);
  }
}

// Serialises one value array in the file's order.
void putValues(const Order& o, uint8_t* out, const Tag& t) {
  uint32_t size = typeSize(t.type);
  if (t.data.empty()) return;
  if (size == 1) {
    std::memcpy(out, t.data.data(), t.data.size());
  } else if (size == 2) {
    for (uint32_t i = 0; i < t.count; ++i) o.put16(out + 2 * i, tarvex::bo::getU16(t.data.data() + 2 * i));
  } else {
    for (size_t i = 0; i < t.data.size() / 4; ++i) o.put32(out + 4 * i, tarvex::bo::getU32(t.data.data() + 4 * i));
  }
}

// Lays the tag list out as the raw header and writes it at the stream's
// position (steps 1, 2 and 4 of every TIFF writer).
int32_t layOutAndWrite(RastHeaderObject* h, Stream* s, const TagList& l, bool big) {
  const Order o{big};
  RastHeaderInfo& i = h->info;
  int32_t ifd = std::max(areaGet(i, 1), 8);
  areaSet(i, 1, ifd);
  int64_t base = areaGet(i, 2);
  int32_t pos = tell(s);
  if (pos < 0) return -1;
  if ((pos - base) % 2 != 0) {
    uint8_t zero = 0;
    if (!writeExact(s, &zero, 1)) {
      logMsg(-1, MSG_HEADER_CANNOT_WRITE_FILE);
      return HEL_ERR_SHORTWRITE;
    }
    ++pos;
  }
  const uint32_t ifdEven = static_cast<uint32_t>((ifd + 1) & ~1);
  int32_t link = areaGet(i, 0);
  if (link > 3 && pos > base + link) {
    uint8_t b[4];
    o.put32(b, ifdEven);
    if (!seekTo(s, base + link)) return -1;
    if (!writeExact(s, b, 4)) {
      logMsg(-1, MSG_HEADER_CANNOT_WRITE_FILE);
      return HEL_ERR_SHORTWRITE;
    }
    if (!seekTo(s, pos)) return -1;
  }
  const uint32_t n = static_cast<uint32_t>(l.size());
  uint64_t d = 0;
  for (const auto& [tag, t] : l)
    if (t.data.size() > 4) d += t.data.size();
  uint64_t total = 10 + 12ull * n + 6 + d;
  if (total > 65535 || n > 65535) return -1;  // the raw header length is 16-bit
  auto* raw = static_cast<uint8_t*>(rmmCalloc(1, static_cast<uint32_t>(total)));
  if (!raw) return HEL_ERR_NOMEM;
  std::memcpy(raw, big ? kTiffM : kTiffL, 8);
  o.put16(raw + 10, static_cast<uint16_t>(n));
  uint32_t entry = 12, values = 12 + 12 * n + 4;
  for (const auto& [tag, t] : l) {
    o.put16(raw + entry, tag);
    o.put16(raw + entry + 2, rawType(t.type));
    o.put32(raw + entry + 4, t.count);
    if (t.data.size() <= 4) {
      putValues(o, raw + entry + 8, t);
    } else {
      o.put32(raw + entry + 8, ifdEven + (values - 10));
      putValues(o, raw + values, t);
      values += static_cast<uint32_t>(t.data.size());
    }
    entry += 12;
  }
  RMM_Free(h->rawHeader);
  h->rawHeader = raw;
  h->rawLength = static_cast<uint16_t>(total);
  // The directory starts at the even position: the link field and the
  // data follow from there.
  areaSet(i, 1, static_cast<int32_t>(ifdEven));
  areaSet(i, 0, static_cast<int32_t>(ifdEven + 12 * n + 2));
  areaSet(i, 3, static_cast<int32_t>(ifdEven + 12 * n + 6 + d));
  bool ok = true;
  if (ifd == 8) ok = writeExact(s, raw, 8);
  ok = ok && writeExact(s, raw + 10, static_cast<uint32_t>(total - 10));
  if (!ok) {
    logMsg(-1, MSG_HEADER_CANNOT_WRITE_FILE);
    return HEL_ERR_SHORTWRITE;
  }
  return 0;
}

bool anyOf(RasterDataType v, std::initializer_list<RasterDataType> set) {
  return std::find(set.begin(), set.end(), v) != set.end();
}

// How the full writers name a data type: Compression, the T4Options or
// T6Options value (-1: none), fill order and strips or tiles.
struct TiffCoding {
  RasterDataType type;
  uint16_t compression;
  int32_t t4Options;
  int32_t t6Options;
  bool lsb;
  bool tiled;
};
constexpr TiffCoding kCodings[] = {
    {RasterDataType::G4MonoLsb, 4, -1, 0, true, false},
    {RasterDataType::G4MonoMsb, 4, -1, 0, false, false},
    {RasterDataType::G4Access, 4, -1, 0, false, false},
    {RasterDataType::G4StripsLsb, 4, -1, 0, true, false},
    {RasterDataType::G4StripsMsb, 4, -1, 0, false, false},
    {RasterDataType::G4TilesLsb, 4, -1, 0, true, true},
    {RasterDataType::G4TilesMsb, 4, -1, 0, false, true},
    {RasterDataType::RawMsb, 1, -1, -1, false, false},
    {RasterDataType::RawLsb, 1, -1, -1, true, false},
    {RasterDataType::RawTiles, 1, -1, -1, false, true},
    {RasterDataType::RawStrips, 1, -1, -1, false, false},
    {RasterDataType::PackBits, 32773, -1, -1, false, false},
    {RasterDataType::PackBitsStrips, 32773, -1, -1, false, false},
    {RasterDataType::PackBitsLsb, 32773, -1, -1, true, false},
    {RasterDataType::G3Msb, 3, 4, -1, false, false},
    {RasterDataType::G3Lsb, 3, 4, -1, true, false},
    {RasterDataType::G3TwoDMsb, 3, 5, -1, false, false},
    {RasterDataType::G3TwoDLsb, 3, 5, -1, true, false},
    {RasterDataType::TiffMh, 2, -1, -1, false, false},
    {RasterDataType::Lzw, 5, -1, -1, false, false},
};
const TiffCoding* codingOf(RasterDataType t) {
  for (const TiffCoding& c : kCodings)
    if (c.type == t) return &c;
  return nullptr;
}

uint16_t orientationOf(const RastHeaderInfo& i) {
  int32_t r = ((i.rotation % 360) + 360) % 360;
  if (i.mirror == 1) return r == 0 ? 2 : r == 90 ? 7 : r == 180 ? 4 : r == 270 ? 5 : 1;
  return r == 0 ? 1 : r == 90 ? 8 : r == 180 ? 3 : r == 270 ? 6 : 1;
}

// Strip or tile tags; false when the tile count does not match the layout.
// An image whose lines ended before the strips or tiles made for it were
// all written lists only those its lines fill: the arrays were made for
// the lines announced, the height is that of the lines written.
bool setLayout(TagList& l, const RastHeaderInfo& i, bool tiled, bool tileSizes, bool defaultRows) {
  uint32_t n = static_cast<uint32_t>(std::max(i.stripCount, 1));
  // The arrays hold an entry for every strip or tile of the count.
  if (!i.stripOffsets || !i.stripByteCounts) return false;
  if (tiled) {
    l.erase(kRowsPerStrip);
    l.erase(kStripOffsets);
    l.erase(kStripByteCounts);
    if (i.tileWidth <= 0 || i.tileLength <= 0) return false;
    int64_t layout = ceilDiv(i.paddedWidth, i.tileWidth) * ceilDiv(i.paddedLength, i.tileLength);
    if (layout < 1 || layout > i.stripCount) return false;
    n = static_cast<uint32_t>(layout);
    if (tileSizes) {
      setLong(l, kTileLength, static_cast<uint32_t>(i.tileLength));
      setLong(l, kTileWidth, static_cast<uint32_t>(i.tileWidth));
    }
    setLongs(l, kTileOffsets, i.stripOffsets, n);
    setLongs(l, kTileByteCounts, i.stripByteCounts, n);
  } else {
    for (uint16_t t = kTileWidth; t <= kTileByteCounts; ++t) l.erase(t);
    uint32_t rows = static_cast<uint32_t>(i.tileLength);
    if (i.tileLength > 0 && i.height >= 0)
      n = static_cast<uint32_t>(std::clamp<int64_t>(ceilDiv(std::max(i.height, 1), i.tileLength), 1, n));
    if (defaultRows && i.paddedLength <= i.tileLength) rows = 0xFFFFFFFFu;
    setLong(l, kRowsPerStrip, rows);
    setLongs(l, kStripOffsets, i.stripOffsets, n);
    setLongs(l, kStripByteCounts, i.stripByteCounts, n);
  }
  return true;
}

// Whether the palette is an even grey ramp rising (1) or falling (0), else -1.
int greyRamp(const ColourTable* p) {
  int32_t n = p->colourCount;
  if (!p->colours || n < 2 || n > 256) return -1;
  bool up = true, down = true;
  for (int32_t k = 0; k < n; ++k) {
    uint32_t c = p->colours[k];
    uint32_t b0 = c & 0xFF, b1 = (c >> 8) & 0xFF, b2 = (c >> 16) & 0xFF;
    uint32_t rise = static_cast<uint32_t>(255 * k / (n - 1));
    if (!(b0 == rise && b1 == rise && b2 == rise)) up = false;
    if (!(b0 == 255 - rise && b1 == 255 - rise && b2 == 255 - rise)) down = false;
  }
  return up ? 1 : down ? 0 : -1;
}

int32_t writeFull(RastHeaderObject* h, Stream* s, bool big) {
  RastHeaderInfo& i = h->info;
  TagList l;
  takeReadTags(h, l);
  const bool preview = h->previewType == 2;
  setLong(l, kNewSubfileType, (preview ? 1u : 0u) | (i.pageNumber >= 0 ? 2u : 0u));
  if (preview || i.pageNumber >= 1) l.erase(kSubfileType);
  l.erase(kT4Options);
  l.erase(kT6Options);
  const TiffCoding* coding = codingOf(dataTypeOf(i));
  if (!coding) return -1;  // a coding that TIFF cannot name
  if (coding->t4Options >= 0) setLong(l, kT4Options, static_cast<uint32_t>(coding->t4Options));
  if (coding->t6Options >= 0) setLong(l, kT6Options, static_cast<uint32_t>(coding->t6Options));
  setShort(l, kCompression, coding->compression);
  setLong(l, kImageWidth, static_cast<uint32_t>(i.width));
  setLong(l, kImageLength, static_cast<uint32_t>(i.height));
  FilePrefs* fp = filePrefs();
  if (!setLayout(l, i, coding->tiled, true, fp && fp->tiffDefaultRowsPerStrip)) return -1;

  ColourTable* p = i.palette;
  int32_t bpp = p ? p->bitsPerPixel : 1;
  int32_t entries = p ? p->colourCount : 0;
  uint16_t photometric;
  if (bpp == 24) {
    photometric = 2;  // interleaved red, green, blue
  } else if (entries > 2) {
    photometric = p->greyKind == 2 ? 0 : 1;
    if (p->greyKind == 0 && p->colours) {
      int ramp = greyRamp(p);
      if (ramp >= 0) {
        photometric = static_cast<uint16_t>(ramp);
      } else {
        photometric = 3;
        int32_t n = std::min(entries, 256);
        std::vector<uint16_t> map(3 * static_cast<size_t>(n));
        for (int32_t k = 0; k < n; ++k) {
          uint32_t c = p->colours[k];
          map[k] = static_cast<uint16_t>(((c >> 8) & 0xFF) * 257);
          map[n + k] = static_cast<uint16_t>(((c >> 16) & 0xFF) * 257);
          map[2 * n + k] = static_cast<uint16_t>((c & 0xFF) * 257);
        }
        setShorts(l, kColorMap, map);
        p->bitsPerPixel = bpp = 8;
      }
    }
  } else {
    photometric = i.polarity == 1 ? 1 : 0;
  }
  setShort(l, kPhotometric, photometric);
  if (bpp == 24) {
    setShorts(l, kBitsPerSample, {8, 8, 8});
    setShort(l, kSamplesPerPixel, 3);
  } else {
    setShort(l, kBitsPerSample, static_cast<uint16_t>(bpp == 8 ? 8 : 1));
    setShort(l, kSamplesPerPixel, 1);
  }
  setShort(l, kOrientation, orientationOf(i));
  setRational(l, kXResolution, static_cast<uint32_t>(std::max(i.xResolution, 0)), 1);
  setRational(l, kYResolution, static_cast<uint32_t>(std::max(i.yResolution, 0)), 1);
  setShort(l, kFillOrder, coding->lsb ? 2 : 1);
  setShort(l, kResolutionUnit, 2);
  if (preview || i.pageNumber >= 1) {
    l.erase(kSoftware);
  } else {
    const char* product = MSG_GetProductName();
    setAscii(l, kSoftware, product && *product ? product : "Tarvex");
  }
  if (i.description) setAscii(l, kImageDescription, i.description);
  if (i.pageNumber >= 0) setShorts(l, kPageNumber, {static_cast<uint16_t>(i.pageNumber), 0});
  return layOutAndWrite(h, s, l, big);
}

}  // namespace

// The strips or tiles of a header for writing: one strip, strips of a
// configured or default number of rows, or tiles; a type TIFF cannot lay
// out gets new arrays of its present count all the same.
Layout tiffLayout(RastHeaderObject& h, RasterDataType type, bool same) {
  using T = RasterDataType;
  static constexpr DataTypeSet kStrips{T::G4StripsLsb, T::G4StripsMsb, T::PackBitsStrips,
                                       T::RawStrips};
  static constexpr DataTypeSet kTiles{T::G4TilesLsb, T::G4TilesMsb, T::RawTiles};
  static constexpr DataTypeSet kOneStrip{T::G4MonoLsb, T::G4MonoMsb, T::RawMsb,   T::PackBits,
                                         T::RawLsb,    T::G3Msb,     T::TiffMh,   T::G4Access,
                                         T::G3Lsb,     T::Lzw};
  RastHeaderInfo& i = h.info;
  if (kOneStrip.contains(type)) {
    i.tileLength = i.paddedLength;
    i.tileWidth = i.paddedWidth;
    return {1};
  }
  if (kStrips.contains(type)) {
    FilePrefs* fp = filePrefs();
    int32_t configured = fp ? fp->tiffRowsPerStrip : 0;
    int32_t deflt = type == T::RawStrips ? 8 : type == T::PackBitsStrips ? 16 : 64;
    bool keepOld = same && i.tileLength >= 1 && i.tileLength <= 128;
    int32_t rows = keepOld ? i.tileLength : configured >= 1 ? configured : deflt;
    i.tileLength = rows;
    i.tileWidth = i.paddedWidth;
    return {ceilDiv(std::max(i.height, 0), rows)};
  }
  if (kTiles.contains(type)) {
    bool keep = same && i.tileWidth > 0 && i.tileLength > 0 && i.tileWidth % 2 == 0 &&
                i.tileLength % 2 == 0 && i.tileWidth <= 2048 && i.tileLength <= 2048;
    if (!keep) {
      int32_t side = (type == T::RawTiles && i.palette && i.palette->bitsPerPixel > 1) ? 128 : 512;
      i.tileWidth = i.tileLength = side;
    }
    return {ceilDiv(std::max(i.paddedWidth, 0), i.tileWidth) *
            ceilDiv(std::max(i.paddedLength, 0), i.tileLength)};
  }
  return {i.stripCount};
}

const HeaderTemplate kTiffLTemplate = {8, kTiffL};
const HeaderTemplate kTiffMTemplate = {8, kTiffM};
const HeaderTemplate kTiff55Template = {512, kTiff55.b};

int32_t tiffWriteL(RastHeaderObject* h, Stream* s) { return h && s ? writeFull(h, s, false) : -1; }
int32_t tiffWriteM(RastHeaderObject* h, Stream* s) { return h && s ? writeFull(h, s, true) : -1; }

int32_t tiffWrite48(RastHeaderObject* h, Stream* s) {
  if (!h || !s) return -1;
  RastHeaderInfo& i = h->info;
  TagList l;
  const bool preview = h->previewType == 2;
  using T = RasterDataType;
  const T t = dataTypeOf(i);
  // Every directory, a preview's too, names its coding, photometric
  // interpretation, layout and fill order: libtiff reads no image without.
  setLong(l, kNewSubfileType, preview ? 1 : 0);
  if (anyOf(t, {T::G4MonoMsb, T::G4StripsMsb, T::G4TilesMsb})) setShort(l, kCompression, 4);
  else if (anyOf(t, {T::RawMsb, T::RawTiles, T::RawStrips})) setShort(l, kCompression, 1);
  else return -1;  // no Compression value for this coding
  setLong(l, kImageWidth, static_cast<uint32_t>(i.width));
  setLong(l, kImageLength, static_cast<uint32_t>(i.height));
  if (!setLayout(l, i, anyOf(t, {T::G4TilesMsb, T::RawTiles}), true, false)) return -1;
  setShort(l, kPhotometric, i.polarity == 1 ? 1 : 0);
  // Both resolutions from the x resolution, in dots per inch.
  uint32_t x = static_cast<uint32_t>(std::max(i.xResolution, 0));
  setRational(l, kXResolution, x, 1);
  setRational(l, kYResolution, x, 1);
  setShort(l, kFillOrder, anyOf(t, {T::G4MonoLsb, T::RawLsb, T::G3Lsb, T::G4StripsLsb, T::G4TilesLsb}) ? 2 : 1);
  return layOutAndWrite(h, s, l, false);
}

int32_t tiffWrite55(RastHeaderObject* h, Stream* s) {
  if (!h || !s) return -1;
  if (!h->rawHeader || h->rawLength < 512) return -1;
  const RastHeaderInfo& i = h->info;
  uint8_t* r = h->rawHeader;
  auto shortValue = [&](int entry, uint16_t v) { tarvex::bo::putU16BE(r + 10 + 12 * entry + 8, v); };
  auto longValue = [&](int entry, uint32_t v) { tarvex::bo::putU32BE(r + 10 + 12 * entry + 8, v); };
  shortValue(1, static_cast<uint16_t>(i.width));
  shortValue(2, static_cast<uint16_t>(i.paddedLength));
  longValue(10, static_cast<uint16_t>(i.paddedLength));
  longValue(11, i.stripByteCounts ? i.stripByteCounts[0] : 0);
  if (i.description) {
    size_t n = std::min<size_t>(std::strlen(i.description), 11);
    std::memcpy(r + 200, i.description, n);
  }
  if (!writeExact(s, r, 512)) {
    logMsg(0, MSG_HEADER_CANNOT_WRITE_FILE);
    return HEL_ERR_SHORTWRITE;
  }
  return 0;
}

}  // namespace hel
