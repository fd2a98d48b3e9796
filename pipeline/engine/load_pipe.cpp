// The load pipeline builder: from a raster file's header it chains the
// source that reads the coded data, the decoders of the header's data type,
// the conversions into one of the pipeline's line forms and the raster
// writer that fills a new raster object. One row per data type; the builder
// runs nothing.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "tarvex02.h"
#include "tarvex10.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "tarvexplat.h"
#include "tarvex_messages.h"

namespace {

constexpr int kRoutineBuilder = 2703;
constexpr int32_t kOptKeepCompressed = 4;
constexpr int32_t kOptReduceColour = 0x20;
constexpr uint16_t kFlagsOrdinary = 4;
constexpr int32_t kProgressGrey = 1048576;
constexpr int32_t kProgressColour = 262144;
// Coded units of fewer lines are not worth keeping: their lines are stored.
constexpr int32_t kKeepCodedLines = 16;
// FileNet tiles are cut into bands of this many lines.
constexpr int32_t kFileNetBandLines = 64;
constexpr uint32_t kWhite = 0xFFFFFF;
// TIFF's Predictor tag and its values: none, horizontal differencing.
constexpr uint16_t kTagPredictor = 317;
constexpr uint32_t kPredictorNone = 1;
constexpr uint32_t kPredictorHorizontal = 2;

using T = RasterDataType;

// Everything one build works with.
struct Build {
  Stream* file = nullptr;
  int64_t fileStart = 0;  // the stream position where the file starts
  RastHeaderObject* header = nullptr;
  RastHeaderInfo* info = nullptr;
  PipeLine* pipe = nullptr;
  int32_t* area = nullptr;
  int32_t* lines = nullptr;
  uint16_t* width = nullptr;
  uint16_t flags = 0;
  NRastDataObject** raster = nullptr;
  bool context = false;
  int32_t* cancel = nullptr;
  bool keepCompressed = false;
  bool screen8 = false;
  bool reduceColour = false;
  std::string baseName;
  int failed = 0;  // or-ed results of the openers
  T type = T::None;

  ColourTable* palette() const { return info->palette; }
  int32_t bitsPerPixel() const { return info->palette != nullptr ? info->palette->bitsPerPixel : 1; }
  int32_t formatId() const { return info->formatId; }
  void add(int r) { failed |= r != 0 ? 1 : 0; }
};

uint16_t width16(int64_t w) { return static_cast<uint16_t>(std::clamp<int64_t>(w, 0, 0xFFFF)); }

int32_t screenDepth() {
  HDC dc = GetDC(nullptr);
  if (dc == nullptr) return 0;
  const int32_t depth = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
  ReleaseDC(nullptr, dc);
  return depth;
}

uint8_t nearestWhite(const ColourTable* table) {
  if (table == nullptr || table->colours == nullptr) return 0xFF;
  return static_cast<uint8_t>(QEL_CLOR_GetNearestIndex(table, kWhite));
}

// The first strip's byte count (formats without a strip table still give
// it); 0 when unknown.
uint32_t firstStripBytes(const RastHeaderInfo* info) {
  if (info->stripByteCounts == nullptr) return 0;
  return info->stripByteCounts[0];
}

void unsupported();

// ---- Patterns shared by the rows ----

// The coded bytes from the stream's position: at most the first strip's
// byte count when the header gives one.
void sourceDisk(Build& b) {
  const uint32_t n = firstStripBytes(b.info);
  b.add(TRL_OpenReadDisk(b.pipe, b.file, n == 0 || n > INT32_MAX ? -1 : static_cast<int32_t>(n)));
}

// The image as one tile.
void sourceWholeDisk(Build& b, bool limited = true) {
  b.info->tileWidth = b.info->paddedWidth;
  b.info->tileLength = *b.lines;
  if (limited) {
    sourceDisk(b);
  } else {
    b.add(TRL_OpenReadDisk(b.pipe, b.file, -1));
  }
}

void sourceTiles(Build& b) { b.add(trl_OpenCals2ReadFrom(b.pipe, b.file, b.header, b.fileStart)); }
void sourceStrips(Build& b) { b.add(trl_OpenTIFFsReadFrom(b.pipe, b.file, b.header, b.fileStart)); }

// The builder is called with the stream at the first strip's data; the
// header's offsets count from the file's start, which need not be the
// stream's (a file inside another). Before the first strip: taken as 0.
int64_t fileStartOf(Stream* file, const RastHeaderInfo* info) {
  if (file == nullptr || info->stripOffsets == nullptr || info->stripCount < 1) return 0;
  const int64_t at = FLR_Seek(file, 0, FLR_SEEK_CUR);
  const int64_t start = at - int64_t{info->stripOffsets[0]};
  return start > 0 ? start : 0;
}

bool manyTiles(const Build& b) { return b.info->stripCount > 1; }
bool isTiffFormat(const Build& b) {
  const auto id = static_cast<HeaderFormatId>(b.formatId());
  return id == HeaderFormatId::TiffLsb || id == HeaderFormatId::TiffMsb;
}

// The raster writer as a branch beside the caller's later stages.
void writer(Build& b, int32_t form, int32_t tileLength = -1, int32_t tileWidth = -1, int32_t width = -1) {
  if (b.raster == nullptr) return;
  Trans* here = ICL_GetCurTrans(b.pipe);
  b.add(TRL_OpenRSLWrite(b.pipe, *b.lines, width < 0 ? *b.width : width, tileLength < 0 ? *b.lines : tileLength,
                         tileWidth < 0 ? *b.width : tileWidth, form, b.raster));
  ICL_SetCurTrans(b.pipe, here);
}

void progress(Build& b, int32_t limit) {
  if (static_cast<int64_t>(*b.width) * *b.lines <= limit) return;
  b.add(TRL_OpenUpdateBox2(b.pipe, MSG_PROGRESS_LOADING, *b.lines, 1, b.cancel, b.baseName.c_str(), 0));
}

// Red first except for the formats that store blue first.
int32_t colourOrder(const Build& b) {
  const auto id = static_cast<HeaderFormatId>(b.formatId());
  return id == HeaderFormatId::Bmp || id == HeaderFormatId::Targa ? 0 : 1;
}

// Interleaved 24-bit lines for the caller; the raster gets three planes.
int colourTail(Build& b, int answer) {
  if (b.raster == nullptr) return answer;
  Trans* here = ICL_GetCurTrans(b.pipe);
  if (answer == TRL_FORM_RGB) {
    b.add(TRL_OpenRGBtoBitPlanes(b.pipe, 24, *b.width, 0));
    if (b.screen8) b.add(TRL_Open24BitToPal(b.pipe, b.palette()));
  }
  b.add(TRL_OpenRSLWrite(b.pipe, *b.lines, *b.width, *b.lines, *b.width, answer, b.raster));
  ICL_SetCurTrans(b.pipe, here);
  return answer;
}

// Pixels of 24 bits or more: reduced to 8 bits, or kept.
int trueColourChoice(Build& b) {
  if (b.reduceColour) {
    b.add(TRL_OpenRGBTo8Bit(b.pipe, b.palette(), colourOrder(b), 0));
    progress(b, kProgressGrey);
    return TRL_FORM_BYTE;
  }
  progress(b, kProgressColour);
  return TRL_FORM_RGB;
}

// Bilevel lines end at the image's width: padding bits are dropped by the
// conversion to TBL lines.
void toImageWidth(Build& b) {
  if (b.info->width > 0 && b.info->width < *b.width) {
    *b.width = width16(b.info->width);
    if (b.area != nullptr) b.area[1] = b.info->width - 1;
  }
}

// The image's own number of lines where the padding adds some: a short last
// strip or tile row delivers exactly the image's lines.
void toImageLines(Build& b) {
  if (b.info->height > 0 && b.info->height < *b.lines) {
    *b.lines = b.info->height;
    if (b.area != nullptr) b.area[3] = std::min(b.area[3], *b.lines - 1);
  }
}

// The decoder of CCITT data of coding c and the tile combiner.
void ccittDecoder(Build& b, int32_t c, int32_t n, bool fileNet) {
  const int32_t tileWidth = b.info->tileWidth > 0 ? b.info->tileWidth : *b.width;
  if (fileNet) {
    int32_t rotation = 0;
    std::memcpy(&rotation, b.info->formatArea, sizeof rotation);
    b.add(trl_OpenFileNetG4toTBL(b.pipe, *b.width, *b.lines, width16(tileWidth), b.info->tileLength,
                                 kFileNetBandLines, rotation));
  } else {
    b.add(TRL_OpenG4G3toTBL(b.pipe, *b.width, *b.lines - 1, width16(tileWidth), n, c, nullptr));
  }
  b.add(TRL_OpenCombTileTBLS(b.pipe, c));
}

// Group 3 and Group 4 data: kept coded in the raster when the coded units
// are long enough, decoded into TBL lines for the caller.
int ccittRule(Build& b, int32_t c, bool fileNet = false) {
  toImageLines(b);
  const int32_t n = fileNet ? kFileNetBandLines : b.info->tileLength;
  const int32_t tileWidth = b.info->tileWidth > 0 ? b.info->tileWidth : *b.width;
  // FileNet tiles are not kept coded: the narrow last column is coded at its
  // own width and tiles turned by the file's rotation are not in the raster's
  // order, while a coded raster is read back as tiles of one full width.
  // Their lines are stored instead.
  const bool keepable = n >= kKeepCodedLines && !fileNet;
  // Coded data whose black runs are white pixels (a set polarity) are kept
  // as they are, marked negative; decoded lines are negated.
  const bool negative = b.info->polarity != 0;
  // Coded tiles run past the image's right edge; the raster keeps the
  // image's width, and its readers end the joined lines there.
  const int32_t imageWidth = b.info->width > 0 && b.info->width < *b.width ? b.info->width : *b.width;
  if (keepable && b.keepCompressed) {
    if (b.raster == nullptr) return 0;
    b.add(TRL_OpenRSLWrite(b.pipe, *b.lines, imageWidth, n, tileWidth, c, b.raster));
    if (*b.raster == nullptr) return -1;
    if (negative) RSL_SetNegative(*b.raster, 1);
    return 0;
  }
  if (keepable) {
    if (b.raster != nullptr || b.context) writer(b, c, n, tileWidth, imageWidth);
    if (b.raster != nullptr && *b.raster != nullptr && negative) RSL_SetNegative(*b.raster, 1);
    ccittDecoder(b, c, n, fileNet);
    if (negative) b.add(TRL_OpenNegate(b.pipe));
    return TRL_FORM_TBL;
  }
  ccittDecoder(b, c, n, fileNet);
  if (negative) b.add(TRL_OpenNegate(b.pipe));
  writer(b, TRL_FORM_TBL, b.info->tileLength, b.info->tileWidth);
  return TRL_FORM_TBL;
}

void flipBits(Build& b) { b.add(TRL_OpenFlipBits(b.pipe, 0)); }

// ---- Uncompressed family ----

// The source and the pixels per row of the uncompressed family.
int32_t rawSource(Build& b) {
  const bool strips = manyTiles(b) && (isTiffFormat(b) || b.formatId() == 20 || b.formatId() == 21);
  if (strips) {
    if (b.type == T::RawStrips) {
      sourceStrips(b);
    } else {
      sourceTiles(b);
    }
    const int32_t bpp = std::max(1, b.bitsPerPixel());
    const uint32_t first = firstStripBytes(b.info);
    if (b.info->tileLength > 0 && first > 0)
      return static_cast<int32_t>(std::min<int64_t>(int64_t{first} / b.info->tileLength * 8 / bpp, 0xFFFF));
    return *b.width;
  }
  sourceWholeDisk(b);
  return *b.width;
}

// The depth rules that bring raw lines to a line form and add the writer.
// Strips deliver exactly the image's lines; tiles deliver whole tile rows,
// which are cut to the image's lines.
bool fromTiles(const Build& b) { return b.info->tileWidth > 0 && b.info->tileWidth < b.info->paddedWidth; }

void cutToImageLines(Build& b) {
  if (b.info->height < 1 || b.info->height >= *b.lines) return;
  if (!fromTiles(b)) {
    toImageLines(b);
    return;
  }
  const Mer rect{0, *b.width - 1, 0, b.info->height - 1};
  uint32_t outLines = 0;
  uint16_t outWidth = 0;
  b.add(TRL_OpenClip(b.pipe, &rect, static_cast<uint32_t>(*b.lines), *b.width, &outLines, &outWidth));
  *b.lines = static_cast<int32_t>(outLines);
  if (b.area != nullptr) b.area[3] = *b.lines - 1;
}

// 8-bit lines cut to the image's lines and columns where the padding adds
// some, filled with the palette's entry nearest to white.
void clipBytesToImage(Build& b) {
  if (b.info->paddedLength == b.info->height && b.info->paddedWidth == b.info->width) return;
  const Mer rect{0, b.info->width - 1, 0, b.info->height - 1};
  uint32_t outLines = 0;
  uint16_t outWidth = 0;
  b.add(TRL_OpenClip8Bit(b.pipe, &rect, static_cast<uint32_t>(*b.lines), *b.width, &outLines, &outWidth,
                         nearestWhite(b.palette())));
  *b.lines = static_cast<int32_t>(outLines);
  *b.width = outWidth;
}

int depthRules(Build& b) {
  int32_t depth = b.bitsPerPixel();
  int answer = -1;
  Trans* here = nullptr;
  if (depth == 4) {
    b.add(TRL_OpenNBitTo8Bit(b.pipe, 4, 0, b.palette() != nullptr ? b.palette()->greyKind : 0, b.info->polarity,
                             *b.width));
    depth = 8;
    if (b.palette() != nullptr) b.palette()->bitsPerPixel = 8;
  }
  if (depth == 15 || depth == 16 || depth == 24 || depth == 32) {
    if (b.reduceColour) {
      // Planes first where the pixels are not three bytes already.
      if (depth != 24) {
        b.add(TRL_OpenRGBtoBitPlanes(b.pipe, depth, *b.width, b.formatId()));
        b.add(TRL_OpenBitPlanestoRGB(b.pipe, *b.width, 1, 0));
        b.add(TRL_OpenRGBTo8Bit(b.pipe, b.palette(), 1, 0));
      } else {
        b.add(TRL_OpenRGBTo8Bit(b.pipe, b.palette(), colourOrder(b), 0));
      }
      depth = 8;
    } else {
      progress(b, kProgressColour);
      toImageLines(b);
      here = ICL_GetCurTrans(b.pipe);
      b.add(TRL_OpenRGBtoBitPlanes(b.pipe, depth, *b.width, b.formatId()));
      if (b.palette() != nullptr) b.palette()->bitsPerPixel = 24;
      if (b.screen8) b.add(TRL_Open24BitToPal(b.pipe, b.palette()));
      if (b.raster != nullptr) b.add(TRL_OpenRSLWrite(b.pipe, *b.lines, *b.width, *b.lines, *b.width, 8, b.raster));
      ICL_SetCurTrans(b.pipe, here);
      return TRL_FORM_RGB;
    }
  }
  if (depth == 8) {
    progress(b, kProgressGrey);
    here = ICL_GetCurTrans(b.pipe);
    clipBytesToImage(b);
    if (b.raster != nullptr) b.add(TRL_OpenRSLWrite(b.pipe, *b.lines, *b.width, *b.lines, *b.width, 5, b.raster));
    answer = TRL_FORM_BYTE;
  } else if (depth == 1) {
    toImageWidth(b);
    b.add(TRL_OpenMSBtoTBL(b.pipe, *b.width));
    if (b.info->polarity != 0) b.add(TRL_OpenNegate(b.pipe));
    cutToImageLines(b);
    here = ICL_GetCurTrans(b.pipe);
    if (b.raster != nullptr) b.add(TRL_OpenRSLWrite(b.pipe, *b.lines, *b.width, *b.lines, *b.width, 4, b.raster));
    answer = TRL_FORM_TBL;
  } else {
    return -1;
  }
  ICL_SetCurTrans(b.pipe, here);
  return answer;
}

int rawLines(Build& b) {
  const int32_t perRow = rawSource(b);
  const int32_t bpp = b.bitsPerPixel();
  switch (b.type) {
    case T::RawTiles:
      b.add(TRL_OpenTiletoMSB(b.pipe, b.header));
      break;
    case T::BmpRle8:
      b.add(TRL_OpenRLE8to8BIT(b.pipe, width16(b.info->paddedWidth)));
      break;
    case T::BmpRle4:
      b.add(TRL_OpenRLE4to8BIT(b.pipe, width16(b.info->paddedWidth)));
      if (b.palette() != nullptr) b.palette()->bitsPerPixel = 8;
      break;
    case T::TargaRle:
      b.add(TRL_OpenTARGARLEtoRAW(b.pipe, bpp, *b.width));
      break;
    case T::WordPerfect:
      b.add(TRL_OpenWPGtoRAW(b.pipe, width16(bpp), width16(b.info->paddedWidth), width16(b.info->paddedLength)));
      break;
    default: {
      b.add(TRL_OpenRAWtoMSB(b.pipe, width16(perRow), bpp, b.formatId()));
      // A 15-bit pixel takes a 16-bit word.
      const int64_t cut = int64_t{b.info->bytesPerLine} - (int64_t{perRow} * (bpp == 15 ? 16 : bpp) + 7) / 8;
      if ((b.type == T::RawMsb || b.type == T::RawStrips) && cut > 0 && cut < 0xFFFF)
        b.add(TRL_OpenClipRight(b.pipe, static_cast<int32_t>(cut)));
      if (b.type == T::RawLsb) flipBits(b);
      if (b.type == T::IntergraphRaw) b.add(TRL_OpenFlipBytes(b.pipe));
      break;
    }
  }
  return depthRules(b);
}

// ---- Rows of the other data types ----

int g4Whole(Build& b) {
  sourceDisk(b);
  if (b.type == T::G4MonoLsb) flipBits(b);
  return ccittRule(b, RSL_DT_G4);
}

int g4Access(Build& b) {
  sourceDisk(b);
  toImageLines(b);
  b.add(TRL_OpenG4G3toTBL(b.pipe, *b.width, *b.lines - 1, width16(b.info->tileWidth), b.info->tileLength, RSL_DT_G4,
                          nullptr));
  b.add(TRL_OpenNegate(b.pipe));
  writer(b, TRL_FORM_TBL);
  return TRL_FORM_TBL;
}

int cim(Build& b) {
  sourceDisk(b);
  b.add(TRL_OpenCIMtoTBL(b.pipe));
  writer(b, TRL_FORM_TBL);
  return TRL_FORM_TBL;
}

int cmp(Build& b) {
  sourceDisk(b);
  b.add(TRL_OpenCMPtoTBL(b.pipe, *b.width));
  writer(b, TRL_FORM_TBL);
  return TRL_FORM_TBL;
}

int fileNetTiled(Build& b) {
  b.add(TRL_OpenFileNetRead(b.pipe, b.header, b.file));
  flipBits(b);
  return ccittRule(b, RSL_DT_G4_TILED, true);
}

int fileNetBanded(Build& b) {
  b.add(TRL_OpenBandedRead(b.pipe, b.header, b.file));
  flipBits(b);
  if (b.info->tileLength <= 0) b.info->tileLength = kFileNetBandLines;
  if (b.info->tileWidth <= 0) b.info->tileWidth = *b.width;
  return ccittRule(b, RSL_DT_G4_TILED);
}

// The plane split of 24-bit PCX lines.
void pcxPlaneSplit(Build& b) {
  const ColourTable* p = b.palette();
  if (p != nullptr && p->reserved1 == 3) {
    b.add(TRL_OpenLineRGBtoPlanes(b.pipe, width16(b.info->bytesPerLine), *b.width));
  } else {
    b.add(TRL_OpenRGBtoBitPlanes(b.pipe, p != nullptr ? p->allocBits : 24, width16(b.info->bytesPerLine),
                                 b.formatId()));
  }
}

int pcx(Build& b) {
  sourceWholeDisk(b);
  ColourTable* p = b.palette();
  b.add(TRL_OpenPCXtoMSB(b.pipe, *b.lines, width16(b.info->bytesPerLine), p));
  int answer = -1;
  switch (b.bitsPerPixel()) {
    case 1:
      b.add(TRL_OpenMSBtoTBL(b.pipe, *b.width));
      b.add(TRL_OpenNegate(b.pipe));
      answer = TRL_FORM_TBL;
      break;
    case 8:
      if (p != nullptr && p->allocBits == 2)
        b.add(TRL_OpenNBitTo8Bit(b.pipe, 2, 0, p->greyKind, b.info->polarity, *b.width));
      else if (p != nullptr && (p->allocBits == 3 || p->allocBits == 4))
        b.add(TRL_OpenDePlane(b.pipe, static_cast<uint16_t>(p->allocBits), width16(b.info->bytesPerLine),
                              static_cast<uint32_t>(*b.lines), *b.width));
      progress(b, kProgressGrey);
      answer = TRL_FORM_BYTE;
      break;
    case 24:
      if (b.reduceColour) {
        pcxPlaneSplit(b);
        b.add(TRL_OpenBitPlanestoRGB(b.pipe, *b.width, colourOrder(b), b.formatId()));
        b.add(TRL_OpenRGBTo8Bit(b.pipe, p, colourOrder(b), 0));
        progress(b, kProgressGrey);
        answer = TRL_FORM_BYTE;
      } else {
        progress(b, kProgressColour);
        answer = TRL_FORM_RGB;
      }
      break;
    default:
      return -1;
  }
  if (b.raster == nullptr) return answer;
  Trans* here = ICL_GetCurTrans(b.pipe);
  if (answer == TRL_FORM_RGB) {
    pcxPlaneSplit(b);
    if (b.screen8) b.add(TRL_Open24BitToPal(b.pipe, p));
  }
  b.add(TRL_OpenRSLWrite(b.pipe, *b.lines, *b.width, *b.lines, *b.width, answer, b.raster));
  ICL_SetCurTrans(b.pipe, here);
  return answer;
}

// PackBits. Lines stored least significant bit first have their coded
// bytes reversed before decoding, as the fill order applies to the coded
// data.
int packBits(Build& b) {
  if (manyTiles(b) && isTiffFormat(b)) {
    sourceTiles(b);
  } else {
    sourceWholeDisk(b);
  }
  const bool lsb = b.type == T::PackBitsLsb;
  toImageLines(b);
  switch (b.bitsPerPixel()) {
    case 1:
      if (lsb) flipBits(b);
      b.add(TRL_OpenPBITtoMSB(b.pipe, *b.width, 1));
      b.add(TRL_OpenMSBtoTBL(b.pipe, *b.width));
      if (b.info->polarity != 0) b.add(TRL_OpenNegate(b.pipe));
      writer(b, TRL_FORM_TBL);
      return TRL_FORM_TBL;
    case 8:
      if (b.keepCompressed && !lsb) {
        if (b.raster != nullptr) b.add(TRL_OpenRSLWrite(b.pipe, *b.lines, *b.width, *b.lines, *b.width, 6, b.raster));
        return 0;
      }
      if (lsb) flipBits(b);
      b.add(TRL_OpenPBITtoMSB(b.pipe, *b.width, 8));
      progress(b, kProgressGrey);
      return colourTail(b, TRL_FORM_BYTE);
    case 24:
      if (lsb) flipBits(b);
      b.add(TRL_OpenPBITtoMSB(b.pipe, *b.width, 24));
      progress(b, kProgressColour);
      return colourTail(b, TRL_FORM_RGB);
    default:
      return -1;
  }
}

int rlc(Build& b) {
  sourceDisk(b);
  b.add(TRL_OpenRLCtoTBL(b.pipe, width16(b.info->paddedWidth), b.info->paddedLength));
  if (b.type == T::Rlc) b.add(TRL_OpenMirror(b.pipe, width16(b.info->paddedWidth)));
  writer(b, TRL_FORM_TBL);
  return TRL_FORM_TBL;
}

void tilesOrDisk(Build& b) {
  if (manyTiles(b)) {
    sourceTiles(b);
  } else {
    sourceDisk(b);
  }
}

int g3OneD(Build& b) {
  tilesOrDisk(b);
  if (b.type == T::G3Lsb) flipBits(b);
  const bool oneTile = b.info->tileLength >= b.info->paddedLength && b.info->tileWidth >= b.info->paddedWidth;
  return ccittRule(b, oneTile ? RSL_DT_G3_STRIP : RSL_DT_G3_TILED);
}

int g3Tiff(Build& b) {
  tilesOrDisk(b);
  return ccittRule(b, RSL_DT_G3_TIFF);
}

int g3TwoD(Build& b) {
  tilesOrDisk(b);
  if (b.type == T::G3TwoDLsb) flipBits(b);
  return ccittRule(b, RSL_DT_G3_2D);
}

int gem(Build& b) {
  sourceDisk(b);
  uint32_t pattern = 0;
  std::memcpy(&pattern, b.info->formatArea, sizeof pattern);
  // The coded lines are whole bytes.
  b.add(TRL_OpenGEMtoMSB(b.pipe, width16((int64_t{*b.width} + 7) & ~int64_t{7}), width16(pattern)));
  b.add(TRL_OpenMSBtoTBL(b.pipe, *b.width));
  writer(b, TRL_FORM_TBL);
  return TRL_FORM_TBL;
}

int morlu(Build& b) {
  if (b.info->stripCount > 1) {
    sourceStrips(b);
  } else {
    sourceDisk(b);
  }
  b.add(TRL_OpenRLEtoMSB(b.pipe, *b.width, width16(b.info->paddedLength)));
  b.add(TRL_OpenMSBtoTBL(b.pipe, *b.width));
  writer(b, TRL_FORM_TBL);
  return TRL_FORM_TBL;
}

int g4Tiles(Build& b) {
  sourceTiles(b);
  if (b.type == T::G4StripsLsb || b.type == T::G4TilesLsb) flipBits(b);
  return ccittRule(b, RSL_DT_G4_TILED);
}

int ccrf(Build& b) {
  sourceDisk(b);
  b.add(TRL_OpenCCRFtoMSB(b.pipe, *b.width));
  b.add(TRL_OpenMSBtoTBL(b.pipe, *b.width));
  writer(b, TRL_FORM_TBL);
  return TRL_FORM_TBL;
}

int rle9(Build& b) {
  sourceDisk(b);
  int32_t recordHeaders = 0;
  std::memcpy(&recordHeaders, b.info->formatArea, sizeof recordHeaders);
  b.add(TRL_OpenRLE9toTBL(b.pipe, width16(b.info->paddedWidth), width16(b.info->paddedLength), recordHeaders));
  writer(b, TRL_FORM_TBL);
  return TRL_FORM_TBL;
}

int s6(Build& b) {
  b.add(TRL_OpenReadS6(b.pipe, b.file));
  if (b.keepCompressed) {
    if (b.raster != nullptr)
      b.add(TRL_OpenRSLWrite(b.pipe, *b.lines, *b.width, b.info->tileLength, b.info->tileWidth, RSL_DT_G4, b.raster));
    return 0;
  }
  writer(b, RSL_DT_G4, b.info->tileLength, b.info->tileWidth);
  b.add(TRL_OpenG4G3toTBL(b.pipe, *b.width, *b.lines - 1, width16(b.info->tileWidth), b.info->tileLength, RSL_DT_G4,
                          nullptr));
  return TRL_FORM_TBL;
}

int rleTiled(Build& b) {
  sourceTiles(b);
  b.add(TRL_OpenRLEtoTILE(b.pipe, b.header));
  b.add(TRL_OpenTiletoMSB(b.pipe, b.header));
  b.add(TRL_OpenMSBtoTBL(b.pipe, *b.width));
  writer(b, TRL_FORM_TBL);
  return TRL_FORM_TBL;
}

// TIFF's predictor: 1 (none) unless the file's directory names another.
uint32_t tiffPredictor(const Build& b) {
  uint32_t predictor = 1;
  if (isTiffFormat(b) && hel_QueryTiffNumber(b.header, kTagPredictor, &predictor) != 0) predictor = 1;
  return predictor;
}

// The samples of a pixel whose horizontal differencing can be undone (8-bit
// grey or palette, 24-bit RGB); 0 for any other depth.
int32_t differencedSamples(int32_t bitsPerPixel) {
  return bitsPerPixel == 8 ? 1 : bitsPerPixel == 24 ? 3 : 0;
}

int lzw(Build& b) {
  const int32_t bpp = b.bitsPerPixel();
  // Lines whose predictor is not undone would be wrong pixels: such files
  // are refused as an unsupported coding before anything is added.
  const uint32_t predictor = tiffPredictor(b);
  const bool differenced = predictor == kPredictorHorizontal;
  if ((predictor != kPredictorNone && !differenced) || (differenced && differencedSamples(bpp) == 0)) {
    unsupported();
    return -1;
  }
  sourceWholeDisk(b, false);
  toImageLines(b);
  b.add(TRL_OpenLZWtoRAW(b.pipe, *b.width, bpp));
  if (differenced) b.add(trl_OpenUndoDifferencing(b.pipe, *b.width, differencedSamples(bpp), 8));
  int answer;
  switch (bpp) {
    case 1:
      toImageWidth(b);
      b.add(TRL_OpenMSBtoTBL(b.pipe, *b.width));
      if (b.info->polarity != 0) b.add(TRL_OpenNegate(b.pipe));
      answer = TRL_FORM_TBL;
      break;
    case 8:
      progress(b, kProgressGrey);
      answer = TRL_FORM_BYTE;
      break;
    case 24:
      answer = trueColourChoice(b);
      break;
    default:
      return -1;
  }
  return colourTail(b, answer);
}

JpegFrameInfo frameOf(const uint8_t* parms) {
  const uint8_t* f = parms + TRL_JPEG_FRAME_OFFSET;
  auto u16 = [](const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); };
  JpegFrameInfo frame{};
  frame.components = f[0];
  frame.width = u16(f + 1);
  frame.height = u16(f + 3);
  frame.h1 = u16(f + 5);
  frame.v1 = u16(f + 7);
  frame.h2 = u16(f + 9);
  frame.v2 = u16(f + 11);
  frame.h3 = u16(f + 13);
  frame.v3 = u16(f + 15);
  return frame;
}

int jpeg(Build& b) {
  const auto* parms = static_cast<const uint8_t*>(b.info->bandData);
  if (parms == nullptr || b.info->bandDataLength < static_cast<int32_t>(TRL_JPEG_FRAME_OFFSET + 17)) return -1;
  sourceDisk(b);
  if (b.keepCompressed) {
    if (b.raster == nullptr) return 0;
    b.add(TRL_OpenRSLWrite(b.pipe, *b.lines, *b.width, *b.lines, *b.width, RSL_DT_JPEG, b.raster));
    if (*b.raster == nullptr) return -1;
    RSL_SetJPEG_PARMS(*b.raster, parms);
    return 0;
  }
  const JpegFrameInfo frame = frameOf(parms);
  b.add(TRL_OpenHuffmantoDCT(b.pipe, parms));
  b.add(TRL_OpenDCTtoSample(b.pipe, frame));
  int answer;
  if (frame.components == 3) {
    if (b.reduceColour) {
      b.add(TRL_OpenYUVBlocksToRGB(b.pipe, frame));
      b.add(TRL_OpenRGBTo8Bit(b.pipe, b.palette(), 1, 0));
      answer = TRL_FORM_BYTE;
    } else {
      b.add(TRL_OpenYUVBlocksToBitPlanes(b.pipe, frame));
      if (b.screen8) b.add(TRL_Open24BitToPal(b.pipe, b.palette()));
      answer = TRL_FORM_RGB;
    }
  } else {
    b.add(TRL_OpenYUVBlocksToBitPlanes(b.pipe, frame));
    answer = TRL_FORM_BYTE;
    // The lines of whole blocks beyond the image's size are cut off.
    const int64_t blockLines = 8 * std::max<int64_t>(1, frame.v1);
    const int64_t decoded = (int64_t{*b.lines} + blockLines - 1) / blockLines * blockLines;
    if (decoded > *b.lines && decoded <= INT32_MAX) {
      const Mer rect{0, *b.width - 1, 0, *b.lines - 1};
      uint32_t outLines = 0;
      uint16_t outWidth = 0;
      b.add(TRL_OpenClip8Bit(b.pipe, &rect, static_cast<uint32_t>(decoded), *b.width, &outLines, &outWidth, 0xFF));
      *b.lines = static_cast<int32_t>(outLines);
      *b.width = outWidth;
    }
  }
  progress(b, kProgressColour);
  writer(b, answer);
  return answer;
}

int autoTrol(Build& b) {
  sourceDisk(b);
  const auto* counts = static_cast<const uint16_t*>(b.info->bandData);
  if (counts == nullptr || b.info->bandDataLength < 2 * b.info->paddedLength) return -1;
  b.add(TRL_OpenDXtoTBL(b.pipe, width16(b.info->paddedWidth), b.info->paddedLength, counts));
  writer(b, TRL_FORM_TBL);
  return TRL_FORM_TBL;
}

int sunRle(Build& b) {
  const int32_t bpp = b.bitsPerPixel();
  if (bpp != 8 && bpp != 1) return -1;
  sourceDisk(b);
  const int64_t lineBytes = (int64_t{b.info->paddedWidth} * bpp + 7) / 8;
  b.add(TRL_OpenRLEStoMSB(b.pipe, width16(lineBytes), width16(b.info->paddedLength)));
  if (bpp == 8) {
    // Rows of an odd width carry a padding byte: the raster gets the
    // image's columns, as the uncompressed rows do.
    progress(b, kProgressGrey);
    Trans* here = ICL_GetCurTrans(b.pipe);
    clipBytesToImage(b);
    if (b.raster != nullptr) b.add(TRL_OpenRSLWrite(b.pipe, *b.lines, *b.width, *b.lines, *b.width, 5, b.raster));
    ICL_SetCurTrans(b.pipe, here);
    return TRL_FORM_BYTE;
  }
  b.add(TRL_OpenRAWtoMSB(b.pipe, width16(b.info->paddedWidth), 1, b.formatId()));
  toImageWidth(b);
  b.add(TRL_OpenMSBtoTBL(b.pipe, *b.width));
  writer(b, TRL_FORM_TBL);
  return TRL_FORM_TBL;
}

int png(Build& b) {
  ColourTable* p = b.palette();
  const int32_t sample = p != nullptr ? p->allocBits : 8;
  const int32_t alpha = p != nullptr ? p->reserved0 : 0;
  const int32_t grey = p != nullptr ? p->greyKind : 0;
  const int32_t bpp = b.bitsPerPixel();
  int answer;
  if (b.type == T::DeflateInterlaced) {
    b.add(TRL_OpenLZ77InterlacedRead(b.pipe, b.file, firstStripBytes(b.info), static_cast<uint32_t>(*b.lines),
                                     *b.width, width16(sample + alpha), static_cast<uint32_t>(grey),
                                     static_cast<uint32_t>(b.info->polarity)));
    if (bpp >= 24) {
      b.add(TRL_OpenNBitTo24Bit(b.pipe, sample, alpha, *b.width));
      answer = trueColourChoice(b);
    } else {
      b.add(TRL_OpenNBitTo8Bit(b.pipe, static_cast<uint32_t>(std::max(sample, 8)), alpha, grey,
                               static_cast<uint32_t>(b.info->polarity), *b.width));
      progress(b, kProgressGrey);
      clipBytesToImage(b);
      answer = TRL_FORM_BYTE;
    }
    return colourTail(b, answer);
  }
  sourceDisk(b);
  b.add(TRL_OpenChunktoLZ77(b.pipe));
  b.add(TRL_OpenLZ77toRAW(b.pipe));
  b.add(TRL_OpenFilterLine(b.pipe, static_cast<uint32_t>(*b.lines), *b.width, sample + alpha, 0));
  if (bpp == 1) {
    toImageWidth(b);
    b.add(TRL_OpenMSBtoTBL(b.pipe, *b.width));
    if (b.info->polarity != 0) b.add(TRL_OpenNegate(b.pipe));
    answer = TRL_FORM_TBL;
  } else if (bpp >= 24) {
    b.add(TRL_OpenNBitTo24Bit(b.pipe, sample, alpha, *b.width));
    answer = trueColourChoice(b);
  } else {
    b.add(TRL_OpenNBitTo8Bit(b.pipe, static_cast<uint32_t>(sample), alpha, grey,
                             static_cast<uint32_t>(b.info->polarity), *b.width));
    progress(b, kProgressGrey);
    // Rows of 2 and 4 bits are padded to whole bytes: the raster gets the
    // image's columns.
    clipBytesToImage(b);
    answer = TRL_FORM_BYTE;
  }
  return colourTail(b, answer);
}

// ---- The table ----

using RowFn = int (*)(Build&);
struct Row {
  T type;
  RowFn build;
};

constexpr Row kRows[] = {
    {T::G4MonoLsb, g4Whole},       {T::G4MonoMsb, g4Whole},      {T::Cim, cim},
    {T::Cmp, cmp},                 {T::FileNetTiled, fileNetTiled}, {T::Pcx, pcx},
    {T::FileNetBanded, fileNetBanded}, {T::RawMsb, rawLines},    {T::RawStrips, rawLines},
    {T::RawLsb, rawLines},         {T::RawTiles, rawLines},      {T::IntergraphRaw, rawLines},
    {T::BmpRle8, rawLines},        {T::BmpRle4, rawLines},       {T::TargaRle, rawLines},
    {T::WordPerfect, rawLines},    {T::PackBits, packBits},      {T::PackBitsLsb, packBits},
    {T::Rlc, rlc},                 {T::Rlcx, rlc},               {T::G3Msb, g3OneD},
    {T::G3Lsb, g3OneD},            {T::TiffMh, g3Tiff},          {T::G3TwoDMsb, g3TwoD},
    {T::G3TwoDLsb, g3TwoD},        {T::G4Access, g4Access},      {T::Gem, gem},
    {T::Morlu, morlu},             {T::G4StripsLsb, g4Tiles},    {T::G4TilesLsb, g4Tiles},
    {T::G4StripsMsb, g4Tiles},     {T::G4TilesMsb, g4Tiles},     {T::Ccrf, ccrf},
    {T::IntergraphRle, rle9},      {T::S6, s6},                  {T::HitachiRleTiled, rleTiled},
    {T::Lzw, lzw},                 {T::Jpeg, jpeg},              {T::AutoTrol, autoTrol},
    {T::SunRle, sunRle},           {T::Deflate, png},            {T::DeflateInterlaced, png},
};

const Row* rowOf(T type) {
  for (const Row& r : kRows)
    if (r.type == type) return &r;
  return nullptr;
}

void unsupported() {
  MSG_DispError_Named(kRoutineBuilder, static_cast<int32_t>(MSG_UNSUPPORTED_DATA_TYPE), MSG_UNSUPPORTED_DATA_TYPE, 0, 0, "pilhtran",
                      __LINE__);
  MSG_ChangeMode(MSG_GetCurMode() & ~2);
}

}  // namespace

extern "C" TARVEX_API int PIL_BuildLoadPipe(Stream* file, RastHeaderObject* header, PipeLine* pipe, int32_t area[4],
                                            int32_t* lineCount, uint16_t* width, uint16_t flags,
                                            NRastDataObject** raster, RastCon** rasterContext, int32_t* cancel) {
  if (header == nullptr || pipe == nullptr || lineCount == nullptr || width == nullptr) return -1;
  Build b;
  b.file = file;
  b.header = header;
  b.info = HEL_QueryUsefulInfo(header);
  if (b.info == nullptr) return -1;
  b.pipe = pipe;
  b.area = area;
  b.lines = lineCount;
  b.width = width;
  b.flags = flags;
  b.raster = raster;
  b.context = rasterContext != nullptr;
  b.cancel = cancel;
  b.type = static_cast<T>(b.info->dataType);
  b.fileStart = fileStartOf(file, b.info);
  if (raster != nullptr) *raster = nullptr;
  const auto* prefs = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  const int32_t opt = prefs != nullptr ? prefs->optMode : 0;
  b.keepCompressed = flags == kFlagsOrdinary && (opt & kOptKeepCompressed) != 0;
  const ColourTable* p = b.palette();
  b.screen8 = p != nullptr && p->bitsPerPixel > 8 && p->colours == nullptr && screenDepth() == 8;
  b.reduceColour = b.screen8 && (opt & kOptReduceColour) != 0;
  char name[257] = {};
  if (file != nullptr && FLR_GetBaseFilename(file, name) != nullptr) b.baseName = name;
  const Row* row = rowOf(b.type);
  if (row == nullptr) {
    unsupported();
    return -1;
  }
  const int answer = row->build(b);
  if (b.failed != 0) return -1;
  return answer;
}
