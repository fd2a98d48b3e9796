/* TIFF reading: the matchers of little- and big-endian files, the reader
 * that turns every image file directory into a raster header (pages chained,
 * reduced-resolution images kept as previews when asked for) and the page
 * count. Every offset, count and length is checked against the file. */
#include <algorithm>
#include <memory>
#include <vector>

#include "../helinternal.h"
#include "tiff.h"
#include "tarvex_messages.h"

namespace hel {
namespace {

using namespace tiff;

// A file with more directories than this is read up to it (loops end too).
constexpr int kMaxDirectories = 4096;
// More strips or tiles than the 16-bit count of a header are refused.
constexpr uint32_t kMaxEntries = 65535;

// The directory offsets met along one chain, to stop at a loop: an
// open-addressing table kept at most half full, one flat block instead of a
// tree node per directory.
class OffsetSet {
 public:
  // True when at was not met before (it is now).
  bool insert(uint32_t at) {
    if (at == 0) {
      const bool fresh = !hasZero_;
      hasZero_ = true;
      return fresh;
    }
    if ((count_ + 1) * 2 > slots_.size()) grow();
    for (size_t i = home(at);; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i] == at) return false;
      if (slots_[i] == 0) {
        slots_[i] = at;
        ++count_;
        return true;
      }
    }
  }

 private:
  size_t home(uint32_t at) const { return (at * 0x9E3779B1u >> 7) & (slots_.size() - 1); }

  void grow() {
    std::vector<uint32_t> old(slots_.empty() ? 64 : slots_.size() * 2, 0);
    old.swap(slots_);  // slots_ is the new, empty table; old the one before
    for (uint32_t at : old) {
      if (at == 0) continue;
      size_t i = home(at);
      while (slots_[i] != 0) i = (i + 1) & (slots_.size() - 1);
      slots_[i] = at;
    }
  }

  std::vector<uint32_t> slots_;
  size_t count_ = 0;
  bool hasZero_ = false;
};

// Reads at file positions through a window read ahead: directories, their
// values and the directories after them come with one read instead of a seek
// and a read each. The window starts on a 4 KB boundary at or before the
// position asked for, so values written just before their directory are in
// it too. Reads the window cannot serve go to the stream directly.
class WindowedFile {
 public:
  WindowedFile(Stream* s, int64_t fileSize) : s_(s), fileSize_(fileSize) {}

  bool readAt(int64_t pos, void* buf, uint32_t n) {
    if (pos < 0 || pos + n > fileSize_) return false;
    if (length_ > 0 && pos >= at_ && pos + n <= at_ + length_) {
      std::memcpy(buf, window_.get() + (pos - at_), n);
      return true;
    }
    if (n <= kWindow - kAlign) {
      const int64_t start = pos & ~static_cast<int64_t>(kAlign - 1);
      const auto len = static_cast<uint32_t>(std::min<int64_t>(kWindow, fileSize_ - start));
      if (!window_) window_ = std::make_unique_for_overwrite<uint8_t[]>(kWindow);
      if (seekTo(s_, start) && readExact(s_, window_.get(), len)) {
        at_ = start;
        length_ = len;
        std::memcpy(buf, window_.get() + (pos - start), n);
        return true;
      }
      length_ = 0;
    }
    return seekTo(s_, pos) && readExact(s_, buf, n);
  }

 private:
  static constexpr uint32_t kWindow = 65536;
  static constexpr uint32_t kAlign = 4096;
  Stream* s_;
  int64_t fileSize_;
  std::unique_ptr<uint8_t[]> window_;
  int64_t at_ = 0;
  uint32_t length_ = 0;
};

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
  WindowedFile file{s, fileSize};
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
    return file.readAt(pos, buf, n);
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
    // The copy grows as values are placed; what it skips stays zero.
    d.copy.assign(4 + bytes, 0);
    tarvex::bo::putU16(d.copy.data() + 2, static_cast<uint16_t>(n));
    uint32_t used = 4 + n * 12 + 4;
    d.next = order.u32(raw.data() + n * 12);
    tarvex::bo::putU32(d.copy.data() + 4 + n * 12, d.next);
    uint32_t kept = 0;
    for (uint32_t k = 0; k < n; ++k) {
      const uint8_t* in = raw.data() + k * 12;
      const uint16_t tag = order.u16(in);
      const TiffFieldType type = fieldType(order.u16(in + 2));
      uint32_t count = order.u32(in + 4);
      const uint8_t* field = in + 8;
      uint32_t value = order.u32(field);
      bool keep = true;
      uint32_t size = typeSize(type);
      uint64_t total = static_cast<uint64_t>(size) * count;
      bool arrayTag = tag == kStripOffsets || tag == kStripByteCounts || tag == kTileOffsets ||
                      tag == kTileByteCounts;
      if (isFloating(type) || size == 0) {
        // FLOAT and DOUBLE keep the file's offset, their values are not copied.
      } else if (total <= 4) {
        if (isShort(type)) {
          if (count <= 1) value = order.u16(field);
          else {
            uint8_t two[4];
            tarvex::bo::putU16(two, order.u16(field));
            tarvex::bo::putU16(two + 2, order.u16(field + 2));
            value = tarvex::bo::getU32(two);
          }
        } else if (size == 1) {
          value = tarvex::bo::getU32(field);  // bytes as they stand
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
        } else if (d.copy.resize(std::max<size_t>(d.copy.size(), at + total)),
                   !readAt(base + value, d.copy.data() + at, static_cast<uint32_t>(total))) {
          keep = false;  // values beyond the file
        } else {
          uint8_t* v = d.copy.data() + at;
          if (size == 2)
            for (uint32_t i = 0; i < count; ++i) tarvex::bo::putU16(v + 2 * i, order.u16(v + 2 * i));
          else if (size >= 4)
            for (uint32_t i = 0; i < count * (size / 4); ++i) tarvex::bo::putU32(v + 4 * i, order.u32(v + 4 * i));
          value = at;
          used = at + static_cast<uint32_t>(total);
        }
      }
      if (!keep) continue;
      uint8_t* out = d.copy.data() + 4 + kept * 12;
      tarvex::bo::putU16(out, tag);
      tarvex::bo::putU16(out + 2, rawType(type));
      tarvex::bo::putU32(out + 4, count);
      tarvex::bo::putU32(out + 8, value);
      ++kept;
    }
    if (kept != n) {
      // Dropped entries leave their slots: close the gap before the values.
      tarvex::bo::putU16(d.copy.data() + 2, static_cast<uint16_t>(kept));
      tarvex::bo::putU32(d.copy.data() + 4 + kept * 12, d.next);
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
  if (!v.find(kColorMap, e) || !isShort(e.type)) return;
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

// Interprets the tags of one page into its header (parent: the page before,
// or null), one step of the reading algorithm per function; run() calls them
// in order and stops at the first that fails.
class PageInterpreter {
 public:
  PageInterpreter(RastHeaderObject* h, const Directory& d, const RastHeaderObject* parent,
                  int64_t fileSize, int64_t base)
      : v_(h->formatBuffer, h->formatLength), i_(h->info), p_(parent ? &parent->info : nullptr),
        d_(d), fileSize_(fileSize), base_(base) {}

  int32_t run() {
    using Step = int32_t (PageInterpreter::*)();
    static constexpr Step kSteps[] = {
        &PageInterpreter::refusePlanarSamples, &PageInterpreter::fillOrder,
        &PageInterpreter::colourDepth,         &PageInterpreter::dataTypeFromCompression,
        &PageInterpreter::imageSize,           &PageInterpreter::resolutions,
        &PageInterpreter::polarity,            &PageInterpreter::palette,
        &PageInterpreter::orientation,         &PageInterpreter::stripsOrTiles,
        &PageInterpreter::descriptionAndPage,  &PageInterpreter::refuseTransparencyMask,
        &PageInterpreter::uncompressedSizes,
    };
    for (Step step : kSteps) {
      int32_t st = (this->*step)();
      if (st != 0) return st;
    }
    return 0;
  }

 private:
  // Separate planes of several samples are not read.
  int32_t refusePlanarSamples() {
    uint32_t planar = 1, spp = 1;
    bool hasPlanar = numberOf(v_, kPlanarConfig, planar), hasSpp = numberOf(v_, kSamplesPerPixel, spp);
    if (hasPlanar && planar != 1 && hasSpp && spp != 1) return failUnsupported(MSG_HEADER_UNSUPPORTED_TYPE);
    return 0;
  }

  int32_t fillOrder() {
    uint32_t fill = 1;
    numberOf(v_, kFillOrder, fill);
    lsb_ = fill == 2;
    return 0;
  }

  // Bits per pixel (the sum of the samples' bits) and the number of colours.
  int32_t colourDepth() {
    Entry e;
    if (v_.find(kBitsPerSample, e) && e.count >= 1) {
      int64_t sum = 0;
      for (uint32_t k = 0; k < std::min<uint32_t>(e.count, 64); ++k) {
        uint32_t b = 0;
        if (!v_.number(e, k, b)) return failUnsupported(MSG_HEADER_UNSUPPORTED_TYPE);
        sum += b;
      }
      bits_ = sum;
    }
    if (bits_ < 1 || bits_ > 64) return failUnsupported(MSG_HEADER_UNSUPPORTED_TYPE);
    if (!i_.palette) return -1;
    colours_ = bits_ >= 24 ? (int64_t{1} << 24) : (int64_t{1} << bits_);
    if (bits_ > 1) i_.palette->bitsPerPixel = static_cast<int32_t>(bits_);
    return 0;
  }

  // The data type from the compression and the number of strips or tiles.
  int32_t dataTypeFromCompression() {
    hasStrips_ = v_.find(kStripOffsets, stripE_);
    hasTiles_ = v_.find(kTileOffsets, tileE_);
    nStrips_ = hasStrips_ ? stripE_.count : 0;
    nTiles_ = hasTiles_ ? tileE_.count : 0;
    if (!d_.apartOffsets.empty())
      (hasStrips_ ? nStrips_ : nTiles_) = static_cast<uint32_t>(d_.apartOffsets.size());
    uint32_t compression = 0;
    bool hasCompression = numberOf(v_, kCompression, compression);
    if (!hasCompression && p_) {
      i_.dataType = p_->dataType;
      return 0;
    }
    if (!hasCompression) compression = 1;
    using T = RasterDataType;
    T type;
    uint32_t t4 = 0;
    switch (compression) {
      case 1:
        type = nStrips_ >= 2 ? T::RawStrips : nTiles_ >= 2 ? T::RawTiles : lsb_ ? T::RawLsb : T::RawMsb;
        break;
      case 2: type = T::TiffMh; break;
      case 3:
        numberOf(v_, kT4Options, t4);
        type = (t4 & 1) ? (lsb_ ? T::G3TwoDLsb : T::G3TwoDMsb) : (lsb_ ? T::G3Lsb : T::G3Msb);
        break;
      case 4:
        if (nStrips_ >= 2) type = lsb_ ? T::G4StripsLsb : T::G4StripsMsb;
        else if (nTiles_ >= 2) type = lsb_ ? T::G4TilesLsb : T::G4TilesMsb;
        else type = lsb_ ? T::G4MonoLsb : T::G4MonoMsb;
        break;
      case 5: type = T::Lzw; break;
      case 32773: type = lsb_ ? T::PackBitsLsb : T::PackBits; break;
      default: return failUnsupported(MSG_HEADER_UNSUPPORTED_TYPE);
    }
    setDataType(i_, type);
    return 0;
  }

  int32_t imageSize() {
    Entry e;
    if (!v_.find(kImageLength, e)) return -1;
    if (!v_.number(e, 0, length_) || length_ < 1 || length_ > INT32_MAX)
      return failUnsupported(MSG_HEADER_BAD_LENGTH);
    if (!v_.find(kImageWidth, e)) return -1;
    if (!v_.number(e, 0, width_) || width_ < 1 || width_ > INT32_MAX)
      return failUnsupported(MSG_HEADER_BAD_WIDTH);
    i_.height = i_.paddedLength = static_cast<int32_t>(length_);
    i_.width = i_.paddedWidth = static_cast<int32_t>(width_);
    return 0;
  }

  // Resolutions in dots per inch (centimetres converted), the parent's where
  // absent, and usable values where one is out of range.
  int32_t resolutions() {
    uint32_t unit = 2;
    numberOf(v_, kResolutionUnit, unit);
    int32_t x = resolutionOf(v_, kXResolution, unit == 3), y = resolutionOf(v_, kYResolution, unit == 3);
    Entry tmp;
    if (!v_.find(kXResolution, tmp) && p_) x = p_->xResolution;
    if (!v_.find(kYResolution, tmp) && p_) y = p_->yResolution;
    if (x < 10) x = y < 10 ? (y = 200) : y;
    if (y < 10) y = x;
    if (x > 32768) x = y > 32768 ? (y = 200) : y;
    if (y > 32768) y = x;
    i_.xResolution = x;
    i_.yResolution = y;
    return 0;
  }

  int32_t polarity() {
    hasPhotometric_ = numberOf(v_, kPhotometric, photometric_);
    if (hasPhotometric_)
      i_.polarity = (photometric_ == 1 || (photometric_ == 2 && colours_ == 2)) ? 1 : 0;
    else
      i_.polarity = p_ ? p_->polarity : 0;
    return 0;
  }

  // The palette of an image of more than two colours.
  int32_t palette() {
    ColourTable* pal = i_.palette;
    if (colours_ <= 2) return 0;
    if (hasPhotometric_ && photometric_ == 3) {
      takeColorMap(v_, pal);
    } else if (bits_ == 8) {
      pal->colourCount = 256;
      pal->greyKind = photometric_ == 0 ? 2 : 1;
      QEL_CLOR_SetDefault(pal, 2);
    } else if (bits_ < 8) {
      pal->colourCount = static_cast<int32_t>(colours_);
      if (photometric_ == 0) QEL_CLOR_SetContinuosColours(pal, 0x00FFFFFFu, 0, 1);
      else QEL_CLOR_SetContinuosColours(pal, 0, 0x00FFFFFFu, 1);
      pal->greyKind = 0;
    } else {
      pal->colourCount = static_cast<int32_t>(colours_);
      RMM_Free(pal->colours);
      pal->colours = nullptr;
      pal->capacity = 1 << 24;
    }
    return 0;
  }

  int32_t orientation() {
    uint32_t orientation = 1;
    numberOf(v_, kOrientation, orientation);
    static constexpr int32_t kRot[9] = {0, 0, 0, 180, 180, 270, 270, 90, 90};
    static constexpr int32_t kMir[9] = {0, 0, 1, 0, 1, 1, 0, 1, 0};
    if (orientation > 8) orientation = 1;
    i_.rotation = kRot[orientation];
    i_.mirror = kMir[orientation];
    return 0;
  }

  // Strips, or tiles (with a parent, TileOffsets alone take the parent's
  // tile size); then the arrays are checked against the file and kept.
  int32_t stripsOrTiles() {
    hasTileLength_ = v_.find(kTileLength, tileLengthE_);
    int32_t st = !hasTileLength_ && (!hasTiles_ || !p_) ? stripLayout() : tileLayout();
    if (st != 0) return st;
    return keepArrays();
  }

  int32_t stripLayout() {
    uint32_t rows = 0;
    if (!numberOf(v_, kRowsPerStrip, rows) || rows == 0 || rows >= length_) rows = length_;
    i_.tileLength = static_cast<int32_t>(rows);
    i_.paddedLength = static_cast<int32_t>(ceilDiv(length_, rows) * rows);
    i_.tileWidth = i_.paddedWidth;
    if (!hasStrips_ || nStrips_ == 0) return -1;
    count_ = nStrips_;
    Entry bc;
    if (count_ == 1) {
      offsets_.assign(1, 0);
      counts_.assign(1, 0);
      if (!arrayOf(v_, stripE_, d_.apartOffsets, 1, offsets_.data())) return -1;
      if (v_.find(kStripByteCounts, bc)) arrayOf(v_, bc, d_.apartCounts, 1, counts_.data());
      return 0;
    }
    count_ = static_cast<uint32_t>(std::min<int64_t>(count_, ceilDiv(i_.paddedLength, rows)));
    // The count of an entry whose values were not copied (an unknown or
    // floating-point type) is not bounded by the file: check it first.
    if (count_ > kMaxEntries) return -1;
    if (!v_.find(kStripByteCounts, bc) && d_.apartCounts.empty()) return -1;
    offsets_.resize(count_);
    counts_.resize(count_);
    if (!arrayOf(v_, stripE_, d_.apartOffsets, count_, offsets_.data()) ||
        !arrayOf(v_, bc, d_.apartCounts, count_, counts_.data()))
      return -1;
    return 0;
  }

  int32_t tileLayout() {
    uint32_t tl = 0, tw = 0;
    if (hasTileLength_) {
      if (!v_.number(tileLengthE_, 0, tl)) return -1;
      if (!numberOf(v_, kTileWidth, tw)) tw = width_;
    } else {
      tl = static_cast<uint32_t>(p_->tileLength);
      tw = static_cast<uint32_t>(p_->tileWidth);
    }
    if (tl == 0 || tw == 0 || tl > INT32_MAX || tw > INT32_MAX) return -1;
    i_.tileLength = static_cast<int32_t>(tl);
    i_.tileWidth = static_cast<int32_t>(tw);
    int64_t pl = ceilDiv(length_, tl) * tl, pw = ceilDiv(width_, tw) * tw;
    if (pl > INT32_MAX || pw > INT32_MAX) return -1;
    i_.paddedLength = static_cast<int32_t>(pl);
    i_.paddedWidth = static_cast<int32_t>(pw);
    if (!hasTiles_ || nTiles_ == 0) return -1;
    int64_t layout = ceilDiv(pw, tw) * ceilDiv(pl, tl);
    if (nTiles_ < layout) return -1;
    count_ = static_cast<uint32_t>(std::min<int64_t>(nTiles_, layout));
    if (count_ > kMaxEntries) return -1;
    offsets_.resize(count_);
    counts_.resize(count_, 0);
    Entry bc;
    bool hasCounts = v_.find(kTileByteCounts, bc) || !d_.apartCounts.empty();
    if (count_ > 1 && !hasCounts) return -1;
    if (!arrayOf(v_, tileE_, d_.apartOffsets, count_, offsets_.data())) return -1;
    if (hasCounts && !arrayOf(v_, bc, d_.apartCounts, count_, counts_.data())) return -1;
    return 0;
  }

  // Offsets and byte counts stay within the file; the header keeps them.
  int32_t keepArrays() {
    if (count_ > kMaxEntries) return -1;
    for (uint32_t k = 0; k < count_; ++k) {
      int64_t at = base_ + offsets_[k];
      if (at > fileSize_) return -1;
      counts_[k] = static_cast<uint32_t>(std::min<int64_t>(counts_[k], fileSize_ - at));
    }
    if (!newArrays(i_, count_)) return HEL_ERR_NOMEM;
    std::copy(offsets_.begin(), offsets_.end(), i_.stripOffsets);
    std::copy(counts_.begin(), counts_.end(), i_.stripByteCounts);
    i_.stripCount = static_cast<int32_t>(count_);
    return 0;
  }

  int32_t descriptionAndPage() {
    Entry e;
    if (v_.find(kImageDescription, e) && e.count > 0) {
      const uint8_t* text = e.count <= 4 ? e.field : v_.values(e);
      if (text) {
        size_t n = e.count;
        const void* nul = std::memchr(text, 0, n);
        if (nul) n = static_cast<size_t>(static_cast<const uint8_t*>(nul) - text);
        if (!setDescription(i_, text, n)) return HEL_ERR_NOMEM;
      }
    }
    uint32_t page = 0;
    if (v_.find(kPageNumber, e) && v_.number(e, 0, page)) i_.pageNumber = static_cast<int32_t>(page);
    return 0;
  }

  int32_t refuseTransparencyMask() {
    uint32_t subfile = 0;
    if (numberOf(v_, kNewSubfileType, subfile) && (subfile & 4)) return -1;
    return 0;
  }

  // Uncompressed data must hold its strips or tiles.
  int32_t uncompressedSizes() {
    using T = RasterDataType;
    const T type = dataTypeOf(i_);
    if (type != T::RawMsb && type != T::RawLsb && type != T::RawTiles && type != T::RawStrips)
      return 0;
    // Sizes near 2^31 both ways overflow 64 bits: such a strip needs more
    // bytes than any 32-bit byte count holds.
    int64_t need = 0;
    if (__builtin_mul_overflow(bits_ * i_.tileWidth, static_cast<int64_t>(i_.tileLength), &need))
      need = INT64_MAX;
    else
      need /= 8;
    if (count_ == 1) {
      if (counts_[0] != 0 && counts_[0] < need) return -1;
    } else {
      int64_t across = ceilDiv(i_.paddedWidth, i_.tileWidth);
      for (uint32_t k = 0; k + 1 < count_; ++k)
        if (counts_[k] < need && static_cast<int64_t>(k) < count_ - across) return -1;
    }
    return 0;
  }

  const CopyView v_;
  RastHeaderInfo& i_;
  const RastHeaderInfo* p_;
  const Directory& d_;
  const int64_t fileSize_;
  const int64_t base_;

  bool lsb_ = false;
  int64_t bits_ = 1;
  int64_t colours_ = 2;
  Entry stripE_, tileE_, tileLengthE_;
  bool hasStrips_ = false, hasTiles_ = false, hasTileLength_ = false;
  uint32_t nStrips_ = 0, nTiles_ = 0;
  uint32_t length_ = 0, width_ = 0;
  bool hasPhotometric_ = false;
  uint32_t photometric_ = 0;
  uint32_t count_ = 0;
  std::vector<uint32_t> offsets_, counts_;
};

int32_t interpret(RastHeaderObject* h, const Directory& d, const RastHeaderObject* parent,
                  int64_t fileSize, int64_t base) {
  return PageInterpreter(h, d, parent, fileSize, base).run();
}

// Gives a header its copy of a directory and its format id.
bool adopt(RastHeaderObject* h, const Directory& d, HeaderFormatId id) {
  RMM_Free(h->formatBuffer);
  h->formatLength = 0;
  h->formatBuffer = static_cast<uint8_t*>(rmmCalloc(1, static_cast<uint32_t>(d.copy.size())));
  if (!h->formatBuffer) return false;
  h->formatLength = static_cast<uint32_t>(d.copy.size());
  std::memcpy(h->formatBuffer, d.copy.data(), d.copy.size());
  setFormat(h->info, id);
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
  const HeaderFormatId id = big ? HeaderFormatId::TiffMsb : HeaderFormatId::TiffLsb;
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

  OffsetSet seen;
  seen.insert(first);
  RastHeaderObject* last = h;
  RastHeaderObject* lastMade = h;
  bool previousFailed = false;
  SystemPrefs* sp = systemPrefs();
  const bool previewsWanted = sp && (sp->optMode & 16);
  uint32_t at = d.next;
  for (int n = 0; at != 0 && n < kMaxDirectories; ++n) {
    if (!seen.insert(at)) break;  // a directory met before: the chain loops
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

// The pages of the file: directories that are not reduced-resolution images
// of the page before; counting stops after limit pages when limit > 0.
int32_t countPages(Stream* s, bool big, int32_t limit = 0) {
  const Order order{big};
  int32_t here = tell(s);
  if (here < 0) return 0;
  int64_t size = streamSize(s);
  uint8_t b[12];
  int32_t pages = 0;
  WindowedFile file(s, size);
  auto readAt = [&](int64_t pos, uint8_t* buf, uint32_t n) { return file.readAt(pos, buf, n); };
  if (readAt(4, b, 4)) {
    uint32_t at = order.u32(b);
    int64_t refWidth = -1;
    OffsetSet seen;
    // Entries examined in all directories together: directories that
    // overlap in the file would otherwise be walked entry by entry again.
    int64_t entryBudget = size / 6 + 4 * kMaxDirectories;
    for (int n = 0; at != 0 && n < kMaxDirectories && seen.insert(at); ++n) {
      if (!readAt(at, b, 2)) break;
      uint32_t entries = order.u16(b);
      uint32_t subfile = 0;
      int64_t width = -1;
      bool ok = true;
      for (uint32_t k = 0; k < entries; ++k) {
        if (--entryBudget < 0 || !readAt(at + 2 + 12LL * k, b, 12)) { ok = false; break; }
        const uint16_t tag = order.u16(b);
        const TiffFieldType type = fieldType(order.u16(b + 2));
        uint32_t value = isShort(type) ? order.u16(b + 8) : order.u32(b + 8);
        if (tag == kNewSubfileType) subfile = value;
        if (tag == kImageWidth) width = value;
        if (tag > kImageWidth) break;
      }
      if (!ok) break;
      bool counts = true;
      if (n > 0 && (subfile & 5)) counts = refWidth >= 0 && width * 3 > refWidth * 2;
      if (counts) ++pages;
      if (pages < 2) refWidth = width;
      if (limit > 0 && pages >= limit) break;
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
  return code(big ? HeaderFormatId::TiffMsb : HeaderFormatId::TiffLsb);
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
int32_t tiffPagesUpTo(Stream* s, bool big, int32_t limit) { return countPages(s, big, limit); }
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

TARVEX_API int32_t hel_QueryTiffNumber(RastHeaderObject* header, uint16_t tag, uint32_t* value) {
  if (header == nullptr || value == nullptr || header->formatBuffer == nullptr) return -1;
  switch (static_cast<HeaderFormatId>(header->info.formatId)) {
    case HeaderFormatId::TiffLsb:
    case HeaderFormatId::TiffMsb:
    case HeaderFormatId::TiffLsbWrite:
    case HeaderFormatId::TiffMsbWrite:
      break;
    default:
      return -1;
  }
  const hel::tiff::CopyView view(header->formatBuffer, header->formatLength);
  return hel::numberOf(view, tag, *value) ? 0 : -1;
}

}  // extern "C"
