// The target header of a raster written through a pipeline, in four steps:
// a private copy converted to the target format, lines fitted to the
// format's size rules, the first header write in front of the pixel data,
// and the completion after the data (strip positions and sizes, trailers,
// index records, the decision on previews and the header's rewrite).
#include <iterator>
#include <vector>

#include "save_internal.h"

namespace {

using tarvex::save::formatOf;
using tarvex::save::seekTo;
using tarvex::save::setWord;
using tarvex::save::tell;
using tarvex::save::typeOf;
using tarvex::save::word;
using tarvex::save::writeAll;
using F = HeaderFormatId;
using T = RasterDataType;

// Put in by pil_SaveCopyHeader for each axis whose resolution is zero.
constexpr int32_t kDefaultResolution = 200;
// A height with this value means that the length is open; the fitting keeps it as a marker and
// does not round it.
constexpr int32_t kOpenLength = 2147483647;
constexpr int32_t kMostScannerStrips = 16000;
// Size of the scanner header, and also the boundary to which the end of the data is filled before
// the strip table.
constexpr uint32_t kScannerBlock = 128;
// One marker byte and 256 colours of three bytes: 1 + 768.
constexpr uint32_t kPcxTrailer = 769;
constexpr uint32_t kHitachiDataBase = 2520;
constexpr uint32_t kHitachiIndexField = 2488;
constexpr uint32_t kHitachiEndField = 284;

bool anyOf(F f, std::initializer_list<F> set) { return std::find(set.begin(), set.end(), f) != set.end(); }
bool anyOf(T t, std::initializer_list<T> set) { return std::find(set.begin(), set.end(), t) != set.end(); }

// Expects a value that is not negative and a positive multiple; 1001 rounded to 32 gives 1024.
int64_t roundUp(int64_t v, int64_t m) { return (v + m - 1) / m * m; }

// An image without a palette counts as one bit, which decides both the rounding rule and the kind
// of clip in pil_SaveFitToFormat.
int32_t bitsPerPixel(const RastHeaderInfo& i) { return i.palette != nullptr ? i.palette->bitsPerPixel : 1; }

// Leaves the stream wherever the header write ends, not behind the data; pil_SaveFinishHeader
// moves it to the end afterwards.
bool rewriteAt(RastHeaderObject* h, Stream* s, int32_t start) {
  return seekTo(s, start) && HEL_WriteHeader(h, s) == 0;
}

// The preview decision shared by the TIFF and TG4 completions.
void decidePreviews(RastHeaderObject* h) {
  // Only the value 1 asks for previews. The request is cleared first and set again when every test
  // below passes, so each early return means no previews.
  if (h->previewType != 1) return;
  h->previewType = 0;
  const SystemPrefs* prefs = tarvex::save::systemPrefs();
  if (prefs == nullptr || (prefs->optMode & tarvex::save::kOptPreviews) == 0) return;
  const int32_t larger = std::max(h->info.paddedLength, h->info.paddedWidth);
  if (larger <= 0) return;
  // The scale that would bring the larger padded side down to the preview size: 512 against 4096
  // gives 0.125, and previews are kept if previewBuild is above that.
  const double reduction = static_cast<double>(tarvex::save::previewSize(prefs)) / larger;
  if (reduction < prefs->previewBuild) h->previewType = 1;
}

// Strip offsets from the data position; one strip takes all bytes up to P.
void placeStrips(RastHeaderInfo& i, int64_t dataEnd, int32_t dataPosition) {
  if (i.stripOffsets == nullptr || i.stripByteCounts == nullptr) return;
  // A single strip is computed from the data position: with data from 8 to 1008 it gets offset 8
  // and 1000 bytes. The maximum keeps a data end before the position from wrapping to a huge
  // unsigned size.
  if (i.stripCount <= 1) {
    i.stripOffsets[0] = static_cast<uint32_t>(dataPosition);
    i.stripByteCounts[0] = static_cast<uint32_t>(std::max<int64_t>(dataEnd - dataPosition, 0));
    return;
  }
  // With several strips the offsets are taken as relative to the start of the data and only
  // shifted; their sizes stay as they are.
  for (int32_t k = 0; k < i.stripCount; ++k) i.stripOffsets[k] += static_cast<uint32_t>(dataPosition);
}

int32_t finishTiff(RastHeaderObject* h, Stream* s, int32_t start, int32_t p) {
  RastHeaderInfo& i = h->info;
  // Word 3 is taken off the stream position, as pil_SaveWriteHeader does for word 2, so that the
  // end is counted from the same base.
  placeStrips(i, static_cast<int64_t>(p) - word(i, 3), word(i, 4));
  if (!seekTo(s, start)) return -1;
  // This format ignores the preferences: a requested preview stays only for G4TilesMsb and when
  // half the larger side exceeds 512. The division is in integers, so 1025 fails and 1026 passes.
  if (formatOf(i) == F::TiffLsbWrite) {
    if (h->previewType == 1)
      h->previewType = typeOf(i) == T::G4TilesMsb && std::max(i.paddedLength, i.paddedWidth) / 2 > 512 ? 1 : 0;
  } else {
    decidePreviews(h);
  }
  // The rewrite comes last because it hands over the strip positions and the preview decision made
  // above.
  return rewriteAt(h, s, start) ? 0 : -1;
}

// Only settles the preview request; no header is rewritten, since pil_SaveWriteHeader wrote none
// for the FileNet formats.
int32_t finishFileNet(RastHeaderObject* h, Stream* s, int32_t start) {
  if (h->previewType != 1) return 0;
  h->previewType = 0;
  const SystemPrefs* prefs = tarvex::save::systemPrefs();
  const RastHeaderInfo& i = h->info;
  if (prefs != nullptr && (prefs->optMode & tarvex::save::kOptPreviews) != 0 &&
      tarvex::save::isLarge(i.paddedWidth, i.paddedLength, i.xResolution, i.yResolution)) {
    h->previewType = 1;
    if (!seekTo(s, start)) return -1;
  }
  return 0;
}

// The palette behind the PCX data of an 8-bit image: the byte 12 and 256
// colour triples, unused entries zero.
bool writePcxTrailer(const ColourTable* p, Stream* s) {
  // An image that needs no palette is a success with nothing written, not an error.
  if (p == nullptr || p->bitsPerPixel != 8 || p->colourCount <= 2 || p->colours == nullptr) return true;
  // The initialiser zeroes the bytes behind the 12, so a palette with fewer than 256 colours needs
  // no further filling.
  uint8_t trailer[kPcxTrailer] = {12};
  const int32_t n = std::min(p->colourCount, 256);
  for (int32_t k = 0; k < n; ++k) {
    const PaletteColour c = p->colours[k];
    // A palette entry holds blue, red and green from its low byte up.
    trailer[1 + 3 * k] = static_cast<uint8_t>((c >> 8) & 0xFF);
    // An entry of 0x332211 is thus stored as the bytes 0x22, 0x33, 0x11: red, green, blue.
    trailer[2 + 3 * k] = static_cast<uint8_t>((c >> 16) & 0xFF);
    trailer[3 + 3 * k] = static_cast<uint8_t>(c & 0xFF);
  }
  return writeAll(s, trailer, kPcxTrailer);
}

// Works in a fixed order: fill the data up to a whole block, go back to write the header with the
// table's block number, then go forward again to write the table of strip offsets.
int32_t finishScanner(RastHeaderObject* h, Stream* s, int32_t start, int32_t p) {
  RastHeaderInfo& i = h->info;
  const int32_t n = std::max(i.stripCount, 0);
  if (formatOf(i) == F::MorluOriginal && n > kMostScannerStrips) return -1;
  if (i.tileLength > i.paddedLength) i.tileLength = i.paddedLength;
  h->previewType = 0;
  // Data ending at 1000 gives 1024, so 24 bytes are filled. The position is rounded as the stream
  // counts it, not relative to the start of the page.
  const int64_t q = roundUp(p, kScannerBlock);
  if (q > p) {
    // The filler is at most 127 bytes long; it repeats the beginning of the raw header and stays
    // zero past the raw length.
    std::vector<uint8_t> filler(static_cast<size_t>(q - p), 0);
    if (h->rawHeader != nullptr)
      std::memcpy(filler.data(), h->rawHeader, std::min<size_t>(filler.size(), h->rawLength));
    if (!writeAll(s, filler.data(), static_cast<uint32_t>(filler.size()))) return -1;
  }
  if (!seekTo(s, start)) return -1;
  if (h->rawHeader == nullptr || h->rawLength < kScannerBlock) return -1;
  // Cut to the size of the block that pil_SaveWriteHeader places before the data for the Morlu
  // formats.
  h->rawLength = kScannerBlock;
  const bool raw = typeOf(i) == T::RawMsb;
  // The first four bytes hold the table's position in blocks, so 1024 is stored as 8. Raw data has
  // no table and stores 0, which is why it returns before the table is written.
  tarvex::bo::putU32(h->rawHeader, raw ? 0u : static_cast<uint32_t>(q / kScannerBlock));
  if (HEL_WriteHeader(h, s) != 0) return -1;
  if (raw) return 0;
  if (!seekTo(s, q)) return -1;
  // MorluOriginal writes one entry more than it has strips, so its offset array must hold
  // stripCount + 1 values.
  const int32_t entries = n + (formatOf(i) == F::MorluOriginal ? 1 : 0);
  if (i.stripOffsets == nullptr) return -1;
  std::vector<uint8_t> table(static_cast<size_t>(entries) * 4);
  for (int32_t k = 0; k < entries; ++k) tarvex::bo::putU32(table.data() + 4 * k, i.stripOffsets[k]);
  return writeAll(s, table.data(), static_cast<uint32_t>(table.size())) ? 0 : -1;
}

// Appends the strip index directly at the end of the data, where the stream still stands, and then
// records the index's position and end in the raw header.
int32_t finishHitachi(RastHeaderObject* h, Stream* s, int32_t start, int32_t p) {
  RastHeaderInfo& i = h->info;
  h->previewType = 0;
  const int32_t n = std::max(i.stripCount, 0);
  if (i.stripOffsets == nullptr && n > 0) return -1;
  // Four bytes of lead, six for each strip and four for the closing record: 3 strips give 26
  // bytes.
  std::vector<uint8_t> index(static_cast<size_t>(6 * n + 4 + 4), 0);
  // The length in the lead covers itself and the entries but not the closing record, so it is 22
  // for 3 strips.
  tarvex::bo::putU16(index.data(), static_cast<uint16_t>(6 * n + 4));
  index[2] = 4;
  // An offset fills four of an entry's six bytes; the other two stay zero from the allocation.
  for (int32_t k = 0; k < n; ++k) tarvex::bo::putU32(index.data() + 4 + 6 * k, i.stripOffsets[k] + kHitachiDataBase);
  uint8_t* end = index.data() + 4 + 6 * n;
  tarvex::bo::putU16(end, 4);
  end[2] = 2;
  if (!writeAll(s, index.data(), static_cast<uint32_t>(index.size()))) return -1;
  // The index field lies behind the end field, so this one length test covers both writes.
  if (h->rawHeader == nullptr || h->rawLength < kHitachiIndexField + 4) return -1;
  tarvex::bo::putU32(h->rawHeader + kHitachiIndexField, static_cast<uint32_t>(p));
  // The first position after the index: data ending at 10000 with 3 strips gives 10026.
  tarvex::bo::putU32(h->rawHeader + kHitachiEndField, static_cast<uint32_t>(p + index.size()));
  return rewriteAt(h, s, start) ? 0 : -1;
}

}  // namespace

extern "C" {

// The caller owns the copy and the source stays as it is. A failed conversion frees the copy and
// answers null.
TARVEX_API RastHeaderObject* pil_SaveCopyHeader(RastHeaderObject* header, int32_t formatId) {
  if (header == nullptr) return nullptr;
  RastHeaderObject* copy = HEL_AllocateHeader();
  if (copy == nullptr) return nullptr;
  if (HEL_CopyHeader(header, copy, formatId) != 0) {
    HEL_FreeHeader(copy);
    return nullptr;
  }
  RastHeaderInfo& i = copy->info;
  if (i.xResolution == 0) i.xResolution = kDefaultResolution;
  if (i.yResolution == 0) i.yResolution = kDefaultResolution;
  return copy;
}

// Works out the last column and line that the format wants, and adds a clip stage only if the
// given rectangle differs. On success lines and width hold the size that leaves the pipe. The
// rectangle holds first and last column, then first and last line, both ends included.
TARVEX_API int pil_SaveFitToFormat(PipeLine* pipe, const int32_t rect[4], RastHeaderObject* header, int32_t* lines,
                                   uint16_t* width) {
  if (pipe == nullptr || rect == nullptr || header == nullptr || lines == nullptr || width == nullptr) return -1;
  RastHeaderInfo& i = header->info;
  if (i.width < 1 || i.height < 1) return -1;
  int64_t lastColumn = i.width - 1;
  // The open length is kept whole, without the minus one, so that the later comparisons recognise
  // it.
  int64_t lastLine = i.height == kOpenLength ? kOpenLength : int64_t{i.height} - 1;
  const F f = formatOf(i);
  const int32_t bits = bitsPerPixel(i);
  bool tiledRule = false;
  if (anyOf(f, {F::TiffLsb, F::CalsType2, F::TiffMsb, F::AiimCalsType2, F::Hitachi, F::Tg4, F::TiffLsbWrite}) &&
      anyOf(typeOf(i), {T::G4TilesLsb, T::G4TilesMsb, T::RawTiles, T::HitachiRleTiled})) {
    if (i.tileWidth < 1 || i.tileLength < 1) return -1;
    tiledRule = true;
    // If the pipe already delivers whole tiles, the rectangle's own bounds are taken over and the
    // comparison below finds nothing to extend.
    if (*width % i.tileWidth == 0 && *lines % i.tileLength == 0) {
      lastColumn = rect[1];
      lastLine = rect[3];
    } else {
      // Moves the last column to the end of its tile: with 1000 columns and tiles of 256, 999
      // becomes 1023.
      lastColumn = lastColumn + i.tileWidth - lastColumn % i.tileWidth - 1;
      if (lastLine != kOpenLength) lastLine = lastLine + i.tileLength - lastLine % i.tileLength - 1;
    }
  }
  if (!tiledRule) {
    int64_t columns = lastColumn + 1;
    if (f == F::FileNet || f == F::FileNetBanded) {
      columns = roundUp(columns, 32);
      if (lastLine != kOpenLength) lastLine = roundUp(lastLine + 1, 2) - 1;
    } else if (f == F::Access) {
      columns = roundUp(columns, 16);
    } else if (f == F::Intergraph && typeOf(i) == T::IntergraphRaw) {
      columns = roundUp(columns, 16);
      // Unlike the other rules, this one changes the image's own width in the header, even when no
      // clip follows.
      i.width = static_cast<int32_t>(columns);
    } else if (f == F::Bmp) {
      // Both roundings bring a line to a multiple of four bytes: 1001 pixels become 1024 at one
      // bit and 1004 at eight.
      if (bits == 1) columns = roundUp(columns, 32);
      else if (bits == 8) columns = roundUp(columns, 4);
    } else if (f == F::Xionics) {
      columns = roundUp(columns, 8);
    } else if (f == F::SunRaster) {
      // Both cases give lines of an even number of bytes.
      if (bits == 8) columns = roundUp(columns, 2);
      else if (bits == 1) columns = roundUp(columns, 16);
    }
    lastColumn = columns - 1;
  }
  if (lastColumn == rect[1] && lastLine == rect[3] && rect[0] == 0 && rect[2] == 0) return 0;
  // A line of the pipeline is at most 65535 pixels wide.
  if (lastColumn > 65534) return -1;
  const Mer wanted{0, static_cast<int32_t>(lastColumn), 0, static_cast<int32_t>(std::min<int64_t>(lastLine, kOpenLength))};
  uint32_t outLines = 0;
  uint16_t outWidth = 0;
  const uint32_t inLines = static_cast<uint32_t>(std::max(*lines, 0));
  // The clip for deeper images is also given the palette's nearest white; the one-bit clip takes
  // no colour.
  const int r = bits > 1 ? TRL_OpenClip8Bit(pipe, &wanted, inLines, *width, &outLines, &outWidth,
                                            tarvex::save::nearestWhite(i.palette))
                         : TRL_OpenClip(pipe, &wanted, inLines, *width, &outLines, &outWidth);
  if (r != 0) return r;
  *lines = static_cast<int32_t>(std::min<uint32_t>(outLines, kOpenLength));
  *width = outWidth;
  // The padded sizes must be in place before HEL_SetHeaderData is called, so that it sees the size
  // the pipe now delivers.
  i.paddedLength = *lines;
  i.paddedWidth = *width;
  HEL_SetHeaderData(header, i.dataType);
  // FileNet files record the padded size, which the header library would
  // set back to the image's own.
  if (f == F::FileNet || f == F::FileNetBanded) {
    i.paddedLength = *lines;
    i.paddedWidth = *width;
  }
  return 0;
}

// Takes a hard line on ownership: on failure a non-null header is freed here and the caller must
// not touch it again; on success it stays with the caller for pil_SaveFinishHeader.
TARVEX_API int32_t pil_SaveWriteHeader(RastHeaderObject* header, Stream* file) {
  if (header == nullptr) return -1;
  const int32_t start = file != nullptr ? tell(file) : -1;
  if (start < 0) {
    HEL_FreeHeader(header);
    return -1;
  }
  RastHeaderInfo& i = header->info;
  ColourTable* p = i.palette;
  if (p != nullptr && (p->greyKind == 1 || p->greyKind == 2)) {
    // The kind is kept aside and put back because the palette is rebuilt in between. Kind 1 runs
    // from black to white, kind 2 from white to black.
    const int32_t kind = p->greyKind;
    if (kind == 1) QEL_CLOR_SetContinuosColours(p, 0x000000, 0xFFFFFF, 1);
    else QEL_CLOR_SetContinuosColours(p, 0xFFFFFF, 0x000000, 1);
    p->greyKind = kind;
  }
  const F f = formatOf(i);
  bool ok = true;
  if (f == F::FileNet || f == F::FileNetBanded) {
    // The FileNet writers write their own header.
  } else if (anyOf(f, {F::MorluOriginal, F::MorluExtended, F::MorluV1})) {
    // Holds the place in front of the data, zero past the raw length; finishScanner later writes
    // the header again with the table's position.
    uint8_t block[kScannerBlock] = {};
    if (header->rawHeader != nullptr) std::memcpy(block, header->rawHeader, std::min<size_t>(header->rawLength, kScannerBlock));
    ok = writeAll(file, block, kScannerBlock);
  } else {
    if (f == F::TiffLsbWrite) {
      // The scaling stays in the header and so also reaches the later rewrite. A second call with
      // the same header would scale again: 200, 3200, 51200.
      i.xResolution *= 16;
      i.yResolution *= 16;
    }
    if (f == F::TiffLsbWrite || tarvex::save::isTiff(f)) setWord(i, 2, start - word(i, 3));
    ok = HEL_WriteHeader(header, file) == 0;
  }
  // Comparing with the start also catches a negative answer from tell.
  const int32_t after = ok ? tell(file) : -1;
  if (!ok || after < start) {
    HEL_FreeHeader(header);
    return -1;
  }
  // The length of the header just written is the first strip's offset within the page. It is 0 for
  // the FileNet formats, where nothing was written.
  if (i.stripOffsets != nullptr) i.stripOffsets[0] = static_cast<uint32_t>(after - start);
  return 0;
}

namespace {

// The completions after the data, one per HelSaveCompletion; p is the end
// of the data. Each answers 0 or -1; rewriteAsked falls through to the
// caller's rewrite.
using Completion = int32_t (*)(RastHeaderObject* h, Stream* s, int32_t start, int32_t p, bool& rewriteAsked);

int32_t completeTiff(RastHeaderObject* h, Stream* s, int32_t start, int32_t p, bool&) {
  return finishTiff(h, s, start, p);
}

int32_t completeFileNet(RastHeaderObject* h, Stream* s, int32_t start, int32_t, bool&) {
  return finishFileNet(h, s, start);
}

int32_t completeFirstStrip(RastHeaderObject* h, Stream* s, int32_t start, int32_t p, bool&) {
  RastHeaderInfo& i = h->info;
  h->previewType = 0;
  if (i.stripByteCounts != nullptr) {
    // Uses the offset that pil_SaveWriteHeader stored: start 0, end 5000 and offset 128 give 4872
    // bytes.
    const int64_t first = i.stripOffsets != nullptr ? i.stripOffsets[0] : 0;
    i.stripByteCounts[0] = static_cast<uint32_t>(std::max<int64_t>(int64_t{p} - start - first, 0));
  }
  return rewriteAt(h, s, start) ? 0 : -1;
}

// Rewrites whatever the caller's rewrite argument says, in contrast to completeRewriteAsked.
int32_t completeRewrite(RastHeaderObject* h, Stream* s, int32_t start, int32_t, bool&) {
  h->previewType = 0;
  return rewriteAt(h, s, start) ? 0 : -1;
}

int32_t completeScanner(RastHeaderObject* h, Stream* s, int32_t start, int32_t p, bool&) {
  return finishScanner(h, s, start, p);
}

int32_t completeHitachi(RastHeaderObject* h, Stream* s, int32_t start, int32_t p, bool&) {
  return finishHitachi(h, s, start, p);
}

int32_t completePhotomatrix(RastHeaderObject* h, Stream* s, int32_t start, int32_t p, bool&) {
  RastHeaderInfo& i = h->info;
  h->previewType = 0;
  if (i.stripOffsets != nullptr && i.stripByteCounts != nullptr) {
    if (i.stripCount <= 1) {
      // A single strip begins right behind the raw header; several strips are shifted by word 4
      // instead.
      i.stripOffsets[0] = h->rawLength;
      i.stripByteCounts[0] = static_cast<uint32_t>(std::max<int64_t>(int64_t{p} - start - h->rawLength, 0));
    } else {
      for (int32_t k = 0; k < i.stripCount; ++k) i.stripOffsets[k] += static_cast<uint32_t>(word(i, 4));
    }
  }
  return rewriteAt(h, s, start) ? 0 : -1;
}

int32_t completeTg4(RastHeaderObject* h, Stream* s, int32_t start, int32_t, bool&) {
  RastHeaderInfo& i = h->info;
  if (!seekTo(s, start)) return -1;
  decidePreviews(h);
  // Bytes counted into word 1 when previews are kept, otherwise 0: strips of 1000, 2000 and 500
  // bytes give 3500 + 12 + 128 = 3640.
  int64_t follow = 0;
  if (h->previewType == 1) {
    for (int32_t k = 0; k < i.stripCount && i.stripByteCounts != nullptr; ++k) follow += i.stripByteCounts[k];
    follow += 4 * int64_t{std::max(i.stripCount, 0)} + 128;
  }
  setWord(i, 1, static_cast<int32_t>(std::min<int64_t>(follow, INT32_MAX)));
  return rewriteAt(h, s, start) ? 0 : -1;
}

// The trailer must be written before any rewrite, while the stream still stands at the end of the
// data.
int32_t completePcxPalette(RastHeaderObject* h, Stream* s, int32_t, int32_t, bool& rewriteAsked) {
  h->previewType = 0;
  if (!writePcxTrailer(h->info.palette, s)) return -1;
  rewriteAsked = true;
  return 0;
}

int32_t completeRewriteAsked(RastHeaderObject* h, Stream*, int32_t, int32_t, bool& rewriteAsked) {
  h->previewType = 0;
  rewriteAsked = true;
  return 0;
}

// Indexed by HelSaveCompletion.
constexpr Completion kCompletions[] = {
    completeRewriteAsked, completeTiff,    completeFileNet,     completeFirstStrip, completeRewrite,
    completeScanner,      completeHitachi, completePhotomatrix, completeTg4,        completePcxPalette,
};
// Stops the build when a completion is added behind the last one without a row here; it cannot
// notice rows in the wrong order.
static_assert(std::size(kCompletions) == HSC_PCX_PALETTE + 1);

int32_t finishByFormat(RastHeaderObject* header, Stream* file, int32_t start, int32_t rewrite) {
  // Has to be read before a completion moves the stream, since it marks the end of the pixel data.
  const int32_t p = tell(file);
  if (p < start) return -1;
  int32_t completion = hel_SaveCompletion(header->info.formatId);
  // An unknown completion number falls back to the plain one, which keeps the table access in
  // range.
  if (completion < 0 || completion >= static_cast<int32_t>(std::size(kCompletions))) completion = HSC_REWRITE_ASKED;
  bool rewriteAsked = false;
  const int32_t r = kCompletions[completion](header, file, start, p, rewriteAsked);
  // The rewrite argument counts only for completions that set rewriteAsked; the others have
  // already done what their format needs.
  if (r != 0 || !rewriteAsked || rewrite == 0) return r;
  return rewriteAt(header, file, start) ? 0 : -1;
}

}  // namespace

// A completed file leaves the stream at its end, where the next page of a
// multi-page stream follows.
TARVEX_API int32_t pil_SaveFinishHeader(RastHeaderObject* header, Stream* file, int32_t start, int32_t rewrite) {
  if (header == nullptr || file == nullptr || start < 0) return -1;
  const int32_t r = finishByFormat(header, file, start, rewrite);
  // After a failure the stream stays where the completion left it.
  if (r != 0) return r;
  return FLR_Seek(file, 0, FLR_SEEK_END) >= 0 ? 0 : -1;
}

}  // extern "C"
