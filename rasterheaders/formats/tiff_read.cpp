/* TIFF reading: the matchers of little- and big-endian files, the reader
 * that turns every image file directory into a raster header (pages chained,
 * reduced-resolution images kept as previews when asked for) and the page
 * count. Every offset, count and length is checked against the file. */
#include <algorithm>
#include <set>

#include "../helinternal.h"
#include "tiff.h"

namespace hel {
namespace {

using namespace tiff;

// A file with more directories than this is read up to it (loops end too).
constexpr int kMaxDirectories = 4096;
// More strips or tiles than the 16-bit count of a header are refused.
constexpr uint32_t kMaxEntries = 65535;

// One directory as read: its copy, the arrays kept apart and the next offset.
struct Directory {
  std::vector<uint8_t> copy;
  std::vector<uint32_t> apartOffsets;  // tags 273 or 324 with more than 1000 values
  std::vector<uint32_t> apartCounts;   // tags 279 or 325
  uint32_t next = 0;
};

struct Reader {
  Stream* s;
  int64_t base;
  int64_t fileSize;
  Order order;
  // Bytes of entries and values that all directories together may copy.
  // Directories can share their entries and values, so without it a small
  // file could make every page hold the same large arrays again.
  int64_t budget = 0;

  bool spend(uint64_t bytes) {
    if (static_cast<int64_t>(bytes) > budget) return false;
    budget -= static_cast<int64_t>(bytes);
    return true;
  }

  bool readAt(int64_t pos, void* buf, uint32_t n) {
    if (pos < 0 || pos + n > fileSize) return false;
    return seekTo(s, pos) && readExact(s, buf, n);
  }

  // Reads the directory at file offset ifd (counted from base).
  bool readDirectory(uint32_t ifd, Directory& d) {
    uint8_t cnt[2];
    if (!readAt(base + ifd, cnt, 2)) return false;
    uint32_t n = order.u16(cnt);
    uint32_t bytes = n * 12 + 4;
    if (4 + bytes > kCopySize || !spend(bytes)) return false;
    std::vector<uint8_t> raw(bytes);
    if (!readAt(base + ifd + 2, raw.data(), bytes)) return false;
    d.copy.assign(kCopySize, 0);
    s16(d.copy.data() + 2, static_cast<uint16_t>(n));
    uint32_t used = 4 + n * 12 + 4;
    d.next = order.u32(raw.data() + n * 12);
    s32(d.copy.data() + 4 + n * 12, d.next);
    uint32_t kept = 0;
    for (uint32_t k = 0; k < n; ++k) {
      const uint8_t* in = raw.data() + k * 12;
      uint16_t tag = order.u16(in), type = order.u16(in + 2);
      uint32_t count = order.u32(in + 4);
      const uint8_t* field = in + 8;
      uint8_t* out = d.copy.data() + 4 + kept * 12;
      uint32_t value = order.u32(field);
      bool keep = true;
      uint32_t size = typeSize(type);
      uint64_t total = static_cast<uint64_t>(size) * count;
      bool arrayTag = tag == kStripOffsets || tag == kStripByteCounts || tag == kTileOffsets ||
                      tag == kTileByteCounts;
      if (type == 11 || type == 12 || size == 0) {
        // FLOAT and DOUBLE keep the file's offset, their values are not copied.
      } else if (total <= 4) {
        if (type == 3 || type == 8) {
          if (count <= 1) value = order.u16(field);
          else {
            uint8_t two[4];
            s16(two, order.u16(field));
            s16(two + 2, order.u16(field + 2));
            value = h32(two);
          }
        } else if (size == 1) {
          value = h32(field);  // bytes as they stand
        }
      } else if (total > static_cast<uint64_t>(fileSize)) {
        keep = false;  // more values than the file holds
      } else if (arrayTag && count > kApartAbove && (size == 2 || size == 4)) {
        if (!spend(total)) return false;
        std::vector<uint8_t> vals(total);
        if (!readAt(base + value, vals.data(), static_cast<uint32_t>(total))) return false;
        std::vector<uint32_t> wide(count);
        for (uint32_t i = 0; i < count; ++i)
          wide[i] = size == 2 ? order.u16(vals.data() + 2 * i) : order.u32(vals.data() + 4 * i);
        ((tag == kStripOffsets || tag == kTileOffsets) ? d.apartOffsets : d.apartCounts) =
            std::move(wide);
        value = 0;
      } else {
        uint32_t at = size == 1 ? used : (used + 3) & ~3u;
        if (at + total > kCopySize) {
          keep = false;  // values that do not fit the copy: the entry is dropped
        } else if (!spend(total)) {
          return false;
        } else if (!readAt(base + value, d.copy.data() + at, static_cast<uint32_t>(total))) {
          keep = false;  // values beyond the file
        } else {
          uint8_t* v = d.copy.data() + at;
          if (size == 2)
            for (uint32_t i = 0; i < count; ++i) s16(v + 2 * i, order.u16(v + 2 * i));
          else if (size >= 4)
            for (uint32_t i = 0; i < count * (size / 4); ++i) s32(v + 4 * i, order.u32(v + 4 * i));
          value = at;
          used = at + static_cast<uint32_t>(total);
        }
      }
      if (!keep) continue;
      s16(out, tag);
      s16(out + 2, type);
      s32(out + 4, count);
      s32(out + 8, value);
      ++kept;
    }
    if (kept != n) {
      // Dropped entries leave their slots: close the gap before the values.
      s16(d.copy.data() + 2, static_cast<uint16_t>(kept));
      s32(d.copy.data() + 4 + kept * 12, d.next);
      std::memset(d.copy.data() + 4 + kept * 12 + 4, 0, (n - kept) * 12);
    }
    d.copy.resize(std::max<uint32_t>(used, 8));
    return true;
  }
};

bool numberOf(const CopyView& v, uint16_t tag, uint32_t& out) {
  Entry e;
  return v.find(tag, e) && v.number(e, 0, out);
}

// Resolution of a rational tag in dots per inch, 0 when absent or unusable.
int32_t resolutionOf(const CopyView& v, uint16_t tag, bool centimetres) {
  Entry e;
  uint32_t num, den;
  if (!v.find(tag, e) || !v.rational(e, 0, num, den) || den == 0) return 0;
  double dpi = static_cast<double>(num) / den;
  if (centimetres) dpi *= 2.54;
  if (!(dpi >= 0) || dpi > 65535.0) return 0;
  return static_cast<int32_t>(static_cast<uint16_t>(dpi + (centimetres ? 0.5 : 0.0)));
}

int failUnsupported(uint32_t msg) {
  showError(-1, 0, msg);
  boxesOff();
  return -1;
}

// Fills a palette's entries from a ColorMap.
void takeColorMap(const CopyView& v, ColourTable* pal) {
  Entry e;
  if (!v.find(kColorMap, e) || (e.type != 3 && e.type != 8)) return;
  uint32_t n = std::min<uint32_t>(e.count / 3, 256);
  if (!pal->colours || n == 0) return;
  pal->colourCount = static_cast<int32_t>(n);
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t r = 0, g = 0, b = 0;
    v.number(e, k, r);
    v.number(e, n + k, g);
    v.number(e, 2 * n + k, b);
    pal->colours[k] = ((r >> 8) & 0xFF) << 8 | ((g >> 8) & 0xFF) << 16 | ((b >> 8) & 0xFF);
  }
  pal->changed = 1;
}

// Reads count values of an offset or byte count tag (apart or from the copy).
bool arrayOf(const CopyView& v, const Entry& e, const std::vector<uint32_t>& apart, uint32_t count,
             uint32_t* out) {
  if (!apart.empty()) {
    if (apart.size() < count) return false;
    std::copy_n(apart.begin(), count, out);
    return true;
  }
  if (e.count < count) return false;
  for (uint32_t i = 0; i < count; ++i)
    if (!v.number(e, i, out[i])) return false;
  return true;
}

// Interprets the tags of one page (parent: the page before, or null).
int32_t interpret(RastHeaderObject* h, const Directory& d, RastHeaderObject* parent,
                  int64_t fileSize, int64_t base) {
  CopyView v(h->formatBuffer, h->formatLength);
  RastHeaderInfo& i = h->info;
  const RastHeaderInfo* p = parent ? &parent->info : nullptr;
  uint32_t planar = 1, spp = 1;
  bool hasPlanar = numberOf(v, kPlanarConfig, planar), hasSpp = numberOf(v, kSamplesPerPixel, spp);
  if (hasPlanar && planar != 1 && hasSpp && spp != 1) return failUnsupported(kMsgUnsupportedType);
  uint32_t fill = 1;
  numberOf(v, kFillOrder, fill);
  const bool lsb = fill == 2;

  // Colours and bits per pixel.
  Entry e;
  int64_t bits = 1;
  if (v.find(kBitsPerSample, e) && e.count >= 1) {
    int64_t sum = 0;
    for (uint32_t k = 0; k < std::min<uint32_t>(e.count, 64); ++k) {
      uint32_t b = 0;
      if (!v.number(e, k, b)) return failUnsupported(kMsgUnsupportedType);
      sum += b;
    }
    bits = sum;
  }
  if (bits < 1 || bits > 64) return failUnsupported(kMsgUnsupportedType);
  ColourTable* pal = i.palette;
  if (!pal) return -1;
  int64_t colours = bits >= 24 ? (int64_t{1} << 24) : (int64_t{1} << bits);
  if (bits > 1) pal->bitsPerPixel = static_cast<int32_t>(bits);

  // Data type from the compression.
  uint32_t compression = 0;
  bool hasCompression = numberOf(v, kCompression, compression);
  Entry stripE, tileE;
  bool hasStrips = v.find(kStripOffsets, stripE), hasTiles = v.find(kTileOffsets, tileE);
  uint32_t nStrips = hasStrips ? stripE.count : 0, nTiles = hasTiles ? tileE.count : 0;
  if (!d.apartOffsets.empty()) (hasStrips ? nStrips : nTiles) = static_cast<uint32_t>(d.apartOffsets.size());
  if (!hasCompression && p) {
    i.dataType = p->dataType;
  } else {
    if (!hasCompression) compression = 1;
    uint32_t t4 = 0;
    switch (compression) {
      case 1:
        i.dataType = lsb ? 11 : 9;
        if (nStrips >= 2) i.dataType = 26;
        else if (nTiles >= 2) i.dataType = 25;
        break;
      case 2: i.dataType = 14; break;
      case 3:
        numberOf(v, kT4Options, t4);
        i.dataType = (t4 & 1) ? (lsb ? 36 : 35) : (lsb ? 18 : 13);
        break;
      case 4:
        if (nStrips >= 2) i.dataType = lsb ? 19 : 20;
        else if (nTiles >= 2) i.dataType = lsb ? 21 : 22;
        else i.dataType = lsb ? 1 : 2;
        break;
      case 5: i.dataType = 31; break;
      case 32773: i.dataType = lsb ? 37 : 10; break;
      default: return failUnsupported(kMsgUnsupportedType);
    }
  }

  uint32_t length = 0, width = 0;
  if (!v.find(kImageLength, e)) return -1;
  if (!v.number(e, 0, length) || length < 1 || length > INT32_MAX) return failUnsupported(kMsgBadLength);
  if (!v.find(kImageWidth, e)) return -1;
  if (!v.number(e, 0, width) || width < 1 || width > INT32_MAX) return failUnsupported(kMsgBadWidth);
  i.height = i.paddedLength = static_cast<int32_t>(length);
  i.width = i.paddedWidth = static_cast<int32_t>(width);

  // Resolutions (centimetres converted to inches).
  uint32_t unit = 2;
  numberOf(v, kResolutionUnit, unit);
  int32_t x = resolutionOf(v, kXResolution, unit == 3), y = resolutionOf(v, kYResolution, unit == 3);
  Entry tmp;
  if (!v.find(kXResolution, tmp) && p) x = p->xResolution;
  if (!v.find(kYResolution, tmp) && p) y = p->yResolution;
  if (x < 10) x = y < 10 ? (y = 200) : y;
  if (y < 10) y = x;
  if (x > 32768) x = y > 32768 ? (y = 200) : y;
  if (y > 32768) y = x;
  i.xResolution = x;
  i.yResolution = y;

  // Polarity.
  uint32_t photometric = 0;
  bool hasPhotometric = numberOf(v, kPhotometric, photometric);
  if (hasPhotometric)
    i.polarity = (photometric == 1 || (photometric == 2 && colours == 2)) ? 1 : 0;
  else
    i.polarity = p ? p->polarity : 0;

  // Palette.
  if (colours > 2) {
    if (hasPhotometric && photometric == 3) {
      takeColorMap(v, pal);
    } else if (bits == 8) {
      pal->colourCount = 256;
      pal->greyKind = photometric == 0 ? 2 : 1;
      QEL_CLOR_SetDefault(pal, 2);
    } else if (bits < 8) {
      pal->colourCount = static_cast<int32_t>(colours);
      if (photometric == 0) QEL_CLOR_SetContinuosColours(pal, 0x00FFFFFFu, 0, 1);
      else QEL_CLOR_SetContinuosColours(pal, 0, 0x00FFFFFFu, 1);
      pal->greyKind = 0;
    } else {
      pal->colourCount = static_cast<int32_t>(colours);
      RMM_Free(pal->colours);
      pal->colours = nullptr;
      pal->capacity = 1 << 24;
    }
  }

  // Orientation.
  uint32_t orientation = 1;
  numberOf(v, kOrientation, orientation);
  static constexpr int32_t kRot[9] = {0, 0, 0, 180, 180, 270, 270, 90, 90};
  static constexpr int32_t kMir[9] = {0, 0, 1, 0, 1, 1, 0, 1, 0};
  if (orientation > 8) orientation = 1;
  i.rotation = kRot[orientation];
  i.mirror = kMir[orientation];

  // Strips or tiles.
  Entry tileLengthE;
  bool hasTileLength = v.find(kTileLength, tileLengthE);
  uint32_t count = 0;
  std::vector<uint32_t> offsets, counts;
  if (!hasTileLength && (!hasTiles || !p)) {
    uint32_t rows = 0;
    if (!numberOf(v, kRowsPerStrip, rows) || rows == 0 || rows >= length) rows = length;
    i.tileLength = static_cast<int32_t>(rows);
    i.paddedLength = static_cast<int32_t>(ceilDiv(length, rows) * rows);
    i.tileWidth = i.paddedWidth;
    if (!hasStrips || nStrips == 0) return -1;
    count = nStrips;
    if (count == 1) {
      offsets.assign(1, 0);
      counts.assign(1, 0);
      if (!arrayOf(v, stripE, d.apartOffsets, 1, offsets.data())) return -1;
      Entry bc;
      if (v.find(kStripByteCounts, bc)) arrayOf(v, bc, d.apartCounts, 1, counts.data());
    } else {
      count = static_cast<uint32_t>(std::min<int64_t>(count, ceilDiv(i.paddedLength, rows)));
      // The count of an entry whose values were not copied (an unknown or
      // floating-point type) is not bounded by the file: check it first.
      if (count > kMaxEntries) return -1;
      Entry bc;
      if (!v.find(kStripByteCounts, bc) && d.apartCounts.empty()) return -1;
      offsets.resize(count);
      counts.resize(count);
      if (!arrayOf(v, stripE, d.apartOffsets, count, offsets.data()) ||
          !arrayOf(v, bc, d.apartCounts, count, counts.data()))
        return -1;
    }
  } else {
    uint32_t tl = 0, tw = 0;
    if (hasTileLength) {
      if (!v.number(tileLengthE, 0, tl)) return -1;
      if (!numberOf(v, kTileWidth, tw)) tw = width;
    } else {
      tl = static_cast<uint32_t>(p->tileLength);
      tw = static_cast<uint32_t>(p->tileWidth);
    }
    if (tl == 0 || tw == 0 || tl > INT32_MAX || tw > INT32_MAX) return -1;
    i.tileLength = static_cast<int32_t>(tl);
    i.tileWidth = static_cast<int32_t>(tw);
    int64_t pl = ceilDiv(length, tl) * tl, pw = ceilDiv(width, tw) * tw;
    if (pl > INT32_MAX || pw > INT32_MAX) return -1;
    i.paddedLength = static_cast<int32_t>(pl);
    i.paddedWidth = static_cast<int32_t>(pw);
    if (!hasTiles || nTiles == 0) return -1;
    int64_t layout = ceilDiv(pw, tw) * ceilDiv(pl, tl);
    if (nTiles < layout) return -1;
    count = static_cast<uint32_t>(std::min<int64_t>(nTiles, layout));
    if (count > kMaxEntries) return -1;
    offsets.resize(count);
    counts.resize(count, 0);
    Entry bc;
    bool hasCounts = v.find(kTileByteCounts, bc) || !d.apartCounts.empty();
    if (count > 1 && !hasCounts) return -1;
    if (!arrayOf(v, tileE, d.apartOffsets, count, offsets.data())) return -1;
    if (hasCounts && !arrayOf(v, bc, d.apartCounts, count, counts.data())) return -1;
  }
  if (count > kMaxEntries) return -1;
  // Offsets and byte counts stay within the file.
  for (uint32_t k = 0; k < count; ++k) {
    int64_t at = base + offsets[k];
    if (at > fileSize) return -1;
    counts[k] = static_cast<uint32_t>(std::min<int64_t>(counts[k], fileSize - at));
  }
  if (!newArrays(i, count)) return HEL_ERR_NOMEM;
  std::copy(offsets.begin(), offsets.end(), i.stripOffsets);
  std::copy(counts.begin(), counts.end(), i.stripByteCounts);
  i.stripCount = static_cast<int32_t>(count);

  // Description and page number.
  if (v.find(kImageDescription, e) && e.count > 0) {
    const uint8_t* text = e.count <= 4 ? e.field : v.values(e);
    if (text) {
      size_t n = e.count;
      const void* nul = std::memchr(text, 0, n);
      if (nul) n = static_cast<size_t>(static_cast<const uint8_t*>(nul) - text);
      if (!setDescription(i, text, n)) return HEL_ERR_NOMEM;
    }
  }
  uint32_t page = 0;
  if (v.find(kPageNumber, e) && v.number(e, 0, page)) i.pageNumber = static_cast<int32_t>(page);

  uint32_t subfile = 0;
  if (numberOf(v, kNewSubfileType, subfile) && (subfile & 4)) return -1;

  // Uncompressed data must hold its strips or tiles.
  if (i.dataType == 9 || i.dataType == 11 || i.dataType == 25 || i.dataType == 26) {
    // Sizes near 2^31 both ways overflow 64 bits: such a strip needs more
    // bytes than any 32-bit byte count holds.
    int64_t need = 0;
    if (__builtin_mul_overflow(bits * i.tileWidth, static_cast<int64_t>(i.tileLength), &need))
      need = INT64_MAX;
    else
      need /= 8;
    if (count == 1) {
      if (counts[0] != 0 && counts[0] < need) return -1;
    } else {
      int64_t across = ceilDiv(i.paddedWidth, i.tileWidth);
      for (uint32_t k = 0; k + 1 < count; ++k)
        if (counts[k] < need && static_cast<int64_t>(k) < count - across) return -1;
    }
  }
  return 0;
}

// Gives a header its copy of a directory and its format id.
bool adopt(RastHeaderObject* h, const Directory& d, int32_t id) {
  RMM_Free(h->formatBuffer);
  h->formatLength = 0;
  h->formatBuffer = static_cast<uint8_t*>(rmmCalloc(1, static_cast<uint32_t>(d.copy.size())));
  if (!h->formatBuffer) return false;
  h->formatLength = static_cast<uint32_t>(d.copy.size());
  std::memcpy(h->formatBuffer, d.copy.data(), d.copy.size());
  h->info.formatId = id;
  return true;
}

int32_t readTiff(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity,
                 uint16_t* rawLength, bool big) {
  if (capacity < 8) return -1;
  Reader r{s, tell(s), streamSize(s), Order{big}};
  if (r.base < 0 || r.fileSize < 8) return -1;
  r.budget = 2 * r.fileSize + 2 * int64_t{kCopySize};
  if (!readExact(s, raw, 8)) return -1;
  *rawLength = 8;
  const uint8_t sig[2] = {static_cast<uint8_t>(big ? 'M' : 'I'), static_cast<uint8_t>(big ? 'M' : 'I')};
  if (raw[0] != sig[0] || raw[1] != sig[1] || r.order.u16(raw + 2) != 42) return -1;
  uint32_t first = r.order.u32(raw + 4);
  const int32_t id = big ? 17 : 1;
  Directory d;
  if (first < 8 || !r.readDirectory(first, d)) return -1;
  if (!adopt(h, d, id)) return -1;
  // Pages of an earlier read of this header are not kept.
  if (h->next) {
    HEL_FreeHeader(h->next);
    h->next = nullptr;
  }
  int32_t st = interpret(h, d, nullptr, r.fileSize, r.base);
  if (st != 0) return -1;
  areaSet(h->info, 0, static_cast<int32_t>(first + 12 * CopyView(h->formatBuffer, 4).count() + 2));

  std::set<uint32_t> seen{first};
  RastHeaderObject* last = h;
  RastHeaderObject* lastMade = h;
  bool previousFailed = false;
  SystemPrefs* sp = systemPrefs();
  const bool previewsWanted = sp && (sp->optMode & 16);
  uint32_t at = d.next;
  for (int n = 0; at != 0 && n < kMaxDirectories; ++n) {
    if (!seen.insert(at).second) break;  // a directory met before: the chain loops
    Directory nd;
    if (!r.readDirectory(at, nd)) break;
    RastHeaderObject* page = HEL_AllocateHeader();
    if (!page) break;
    if (!adopt(page, nd, id)) {
      HEL_FreeHeader(page);
      break;
    }
    if (interpret(page, nd, last, r.fileSize, r.base) != 0) {
      HEL_FreeHeader(page);
      previousFailed = true;
      at = nd.next;
      continue;
    }
    areaSet(page->info, 0, static_cast<int32_t>(at + 12 * CopyView(page->formatBuffer, 4).count() + 2));
    uint32_t subfile = 0;
    bool reduced = numberOf(CopyView(page->formatBuffer, page->formatLength),
                            kNewSubfileType, subfile) && (subfile & 1);
    bool fullSize = page->info.paddedWidth * 3LL > last->info.paddedWidth * 2LL &&
                    page->info.xResolution == last->info.xResolution;
    if (reduced && !fullSize) {
      bool hasPreview = lastMade->preview && lastMade->previewType == 2;
      if (previewsWanted && !hasPreview && !previousFailed) {
        HEL_FreePreview(lastMade);
        lastMade->preview = page;
        page->previewType = 2;
        lastMade->previewType = 2;
      } else {
        HEL_FreeHeader(page);
      }
    } else {
      last->next = page;
      last = page;
      lastMade = page;
      previousFailed = false;
    }
    at = nd.next;
  }
  return 0;
}

int32_t countPages(Stream* s, bool big) {
  const Order order{big};
  int32_t here = tell(s);
  if (here < 0) return 0;
  int64_t size = streamSize(s);
  uint8_t b[12];
  int32_t pages = 0;
  auto readAt = [&](int64_t pos, uint8_t* buf, uint32_t n) {
    return pos >= 0 && pos + n <= size && seekTo(s, pos) && readExact(s, buf, n);
  };
  if (readAt(4, b, 4)) {
    uint32_t at = order.u32(b);
    int64_t refWidth = -1;
    std::set<uint32_t> seen;
    // Entries examined in all directories together: directories that
    // overlap in the file would otherwise be walked entry by entry again.
    int64_t entryBudget = size / 6 + 4 * kMaxDirectories;
    for (int n = 0; at != 0 && n < kMaxDirectories && seen.insert(at).second; ++n) {
      if (!readAt(at, b, 2)) break;
      uint32_t entries = order.u16(b);
      uint32_t subfile = 0;
      int64_t width = -1;
      bool ok = true;
      for (uint32_t k = 0; k < entries; ++k) {
        if (--entryBudget < 0 || !readAt(at + 2 + 12LL * k, b, 12)) { ok = false; break; }
        uint16_t tag = order.u16(b), type = order.u16(b + 2);
        uint32_t value = (type == 3 || type == 8) ? order.u16(b + 8) : order.u32(b + 8);
        if (tag == kNewSubfileType) subfile = value;
        if (tag == kImageWidth) width = value;
        if (tag > kImageWidth) break;
      }
      if (!ok) break;
      bool counts = true;
      if (n > 0 && (subfile & 5)) counts = refWidth >= 0 && width * 3 > refWidth * 2;
      if (counts) ++pages;
      if (pages < 2) refWidth = width;
      if (!readAt(at + 2 + 12LL * entries, b, 4)) break;
      at = order.u32(b);
    }
  }
  // A stream that cannot go back to where it stood answers as one that
  // cannot tell its position.
  if (!seekTo(s, here)) return 0;
  return pages;
}

int32_t matchTiff(const uint8_t* p, int32_t n, bool big) {
  if (!p || n < 8) return 0;
  static constexpr uint8_t kL[4] = {0x49, 0x49, 0x2A, 0x00};
  static constexpr uint8_t kM[4] = {0x4D, 0x4D, 0x00, 0x2A};
  if (std::memcmp(p, big ? kM : kL, 4) != 0) return 0;
  uint32_t first = big ? tarvex::bo::getU32BE(p + 4) : tarvex::bo::getU32(p + 4);
  if (first < 8) return 0;
  return big ? 17 : 1;
}

}  // namespace

int32_t tiffRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t cap, uint16_t* len) {
  return readTiff(h, s, raw, cap, len, false);
}
int32_t tiffReadM(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t cap, uint16_t* len) {
  return readTiff(h, s, raw, cap, len, true);
}
int32_t tiffPages(Stream* s, char* kinds, int32_t count) {
  if (!kinds && count == -1) return countPages(s, false);
  if (kinds && count > 0) kinds[0] = 'R';
  return 1;
}
int32_t tiffPagesM(Stream* s, char* kinds, int32_t count) {
  if (!kinds && count == -1) return countPages(s, true);
  if (kinds && count > 0) kinds[0] = 'R';
  return 1;
}

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchTIFFLHeader(Stream*, const uint8_t* probe, int32_t bytes) {
  return hel::matchTiff(probe, bytes, false);
}
TARVEX_API int32_t hel_MatchTIFFMHeader(Stream*, const uint8_t* probe, int32_t bytes) {
  return hel::matchTiff(probe, bytes, true);
}

}  // extern "C"
