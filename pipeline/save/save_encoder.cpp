// The coding end of a save pipeline: progress, the optional raster copy of
// the written lines, and one row per line form and target data type with
// the stages that code the lines and the writer that puts them in the file.
#include "save_internal.h"

namespace {

using tarvex::save::word;
using T = RasterDataType;

// What the coding stages of one row need.
struct Coding {
  PipeLine* pipe;
  RastHeaderObject* header;
  Stream* file;
  int32_t lines;     // L
  uint16_t width;    // W
  uint16_t tileWidth;
  int32_t tileLength;
  uint16_t strips;   // N
  uint32_t* offsets;
  uint32_t* sizes;
  int32_t bytesPerLine;
  int32_t formatId;

  // The length is clamped before the cast, so a tile length of 70000 becomes 65535 instead of
  // wrapping to 4464; a negative one becomes 0.
  uint16_t tl16() const { return static_cast<uint16_t>(std::clamp(tileLength, 0, 65535)); }
  // Rows whose coder or tiler already receives the tile length pass 1 here; rows whose coder is
  // not given it pass the tile length itself as the units per entry.
  int index(uint16_t unitsPerEntry) const { return TRL_OpenRecordIndex(pipe, strips, offsets, sizes, unitsPerEntry); }
  int disk() const { return TRL_OpenWriteDisk(pipe, file); }
};

using Stages = int (*)(const Coding& c);

// A row matches when its form and either of its two types match. Its stages are joined with a
// bitwise or, so a stage that fails does not keep the others from being opened, and the result is
// zero only when each of them answered zero.
struct Row {
  int32_t form;
  T types[2];  // one type is given twice
  Stages stages;
};

int msb(const Coding& c) { return TRL_OpenTBLtoMSB(c.pipe, c.width); }
int lz77(const Coding& c) { return TRL_OpenRAWtoLZ77(c.pipe) | TRL_OpenLZ77toCHK(c.pipe, nullptr); }
// The line length in bytes comes from word 1 of the header when that is positive, otherwise from
// the width rounded up to whole bytes: 1001 pixels give 126.
uint16_t gemLine(const Coding& c) {
  const int32_t w = word(c.header->info, 1);
  return static_cast<uint16_t>(std::clamp(w > 0 ? w : (c.width + 7) / 8, 0, 65535));
}
// Large by the image's own size: padding to whole words does not make an
// image of 400 square inches large.
bool largeImage(const Coding& c) {
  const RastHeaderInfo& i = c.header->info;
  return tarvex::save::isLarge(i.width, i.height, i.xResolution, i.yResolution);
}
// Shared by both JPEG rows and ends in the disk writer, so those rows must not add one of their
// own. The chroma value is 1 for a grey palette and 2 otherwise.
int jpegBlocks(const Coding& c, uint32_t grey, int32_t chroma) {
  return TRL_OpenYUVtoSample(c.pipe, c.width, grey, chroma, 1) | TRL_OpenSampletoDCT(c.pipe) |
         TRL_OpenDCTtoHuffman(c.pipe) | c.disk();
}
// Bmp is the one format that gets 0 for the order flag; the others get 1.
int rgbOrder(const Coding& c) {
  return TRL_OpenBitPlanestoRGB(c.pipe, c.width, c.formatId != static_cast<int32_t>(HeaderFormatId::Bmp) ? 1 : 0,
                                c.formatId);
}

// The coding of each target data type for TBL lines (4), 8-bit lines (5)
// and colour planes (8).
const Row kRows[] = {
    {4, {T::G4MonoLsb, T::G4MonoLsb}, [](const Coding& c) { return TRL_OpenTBLtoGR4(c.pipe, c.lines, c.width, c.lines, c.width, 16) | c.disk(); }},
    {4, {T::G4MonoMsb, T::G4MonoMsb}, [](const Coding& c) { return TRL_OpenTBLtoGR4M(c.pipe, c.lines, c.width) | c.disk(); }},
    {4, {T::Cmp, T::Cmp}, [](const Coding& c) { return TRL_OpenTBLtoCMP(c.pipe, c.width) | c.disk(); }},
    {4, {T::FileNetTiled, T::FileNetTiled}, [](const Coding& c) {
       // A large image is coded in blocks of 64 lines by 1024 pixels, any other in bands of 64
       // lines over the full width. Coder and writer are both given the 64 and have to be changed
       // together.
       if (largeImage(c))
         return TRL_OpenTBLtoGR4(c.pipe, c.lines, c.width, 64, 1024, 32) | TRL_OpenFileNetWrite(c.pipe, c.file, c.header, 64);
       return TRL_OpenTBLtoGR4(c.pipe, c.lines, c.width, 64, c.width, 32) | TRL_OpenFNTBandWrite(c.pipe, c.file, c.header, 64);
     }},
    {4, {T::Pcx, T::Pcx}, [](const Coding& c) {
       // The coder gets the header's bytes per line in bits, not the pixel width, so that line
       // padding is counted. 8191 bytes give 65528 bits; from 8192 bytes on the value is held at
       // 65535.
       const int32_t bits = std::clamp(c.bytesPerLine * 8, 0, 65535);
       return TRL_OpenNegate(c.pipe) | msb(c) | TRL_OpenMSBtoPCX(c.pipe, static_cast<uint16_t>(bits), 1) | c.disk();
     }},
    {4, {T::WindowsBitmap, T::WindowsBitmap}, [](const Coding& c) { return TRL_OpenNegate(c.pipe) | msb(c) | c.disk(); }},
    {4, {T::RawMsb, T::RawMsb}, [](const Coding& c) { return msb(c) | c.disk(); }},
    {4, {T::PackBits, T::PackBits}, [](const Coding& c) { return msb(c) | TRL_OpenMSBtoPBIT(c.pipe, c.width, 1) | c.disk(); }},
    {4, {T::Rlc, T::Rlc}, [](const Coding& c) { return TRL_OpenMirror(c.pipe, c.width) | TRL_OpenTBLtoRLC(c.pipe, c.width, c.lines) | c.disk(); }},
    {4, {T::G3Msb, T::G3Msb}, [](const Coding& c) { return TRL_OpenTBLtoGR3(c.pipe, c.lines, c.width, 1, 1, 1) | c.disk(); }},
    {4, {T::TiffMh, T::TiffMh}, [](const Coding& c) { return TRL_OpenTBLtoGR3(c.pipe, c.lines, c.width, 0, 1, 0) | c.disk(); }},
    {4, {T::G4Access, T::G4Access}, [](const Coding& c) { return TRL_OpenNegate(c.pipe) | TRL_OpenTBLtoGR4M(c.pipe, c.lines, c.width) | c.disk(); }},
    {4, {T::Gem, T::Gem}, [](const Coding& c) { return msb(c) | TRL_OpenMSBtoGEM(c.pipe, gemLine(c)) | c.disk(); }},
    {4, {T::Morlu, T::Morlu}, [](const Coding& c) {
       // The run length coder is not told the strip height, so the index stage is given the tile
       // length as its unit.
       return msb(c) | TRL_OpenMSBtoRLE(c.pipe, c.width, static_cast<uint16_t>(std::clamp(c.lines, 0, 65535)), 1, 0) |
              c.index(c.tl16()) | c.disk();
     }},
    {4, {T::G4StripsLsb, T::G4TilesLsb}, [](const Coding& c) {
       // Strips and tiles share one row because the block size is taken from the header. The coder
       // already works in those blocks, hence one unit per index entry.
       return TRL_OpenTBLtoGR4(c.pipe, c.lines, c.width, c.tileLength, c.tileWidth, 32) | c.index(1) | c.disk();
     }},
    {4, {T::G4StripsMsb, T::G4TilesMsb}, [](const Coding& c) {
       int r = TRL_OpenTBLtoGR4(c.pipe, c.lines, c.width, c.tileLength, c.tileWidth, 32) | TRL_OpenFlipBits(c.pipe, 0);
       const auto f = static_cast<HeaderFormatId>(c.formatId);
       // These two formats get a stage that is handed the whole header in place of the record
       // index.
       if (f == HeaderFormatId::CalsType2 || f == HeaderFormatId::AiimCalsType2) r |= TRL_OpenWriteCals2(c.pipe, c.header);
       else r |= c.index(1);
       return r | c.disk();
     }},
    {4, {T::Ccrf, T::Ccrf}, [](const Coding& c) { return msb(c) | TRL_OpenMSBtoCCRF(c.pipe, c.width) | c.disk(); }},
    {4, {T::PackBitsStrips, T::PackBitsStrips}, [](const Coding& c) {
       return msb(c) | TRL_OpenMSBtoPBIT(c.pipe, c.width, 1) | c.index(c.tl16()) | c.disk();
     }},
    {4, {T::RawTiles, T::RawStrips}, [](const Coding& c) {
       // With one bit per pixel the tiler is given widths in bytes, each rounded up: a width of
       // 1000 and tiles of 256 pixels become 125 and 32.
       return msb(c) | TRL_OpenRAWtoTILE(c.pipe, (c.width + 7) / 8, (c.tileWidth + 7) / 8, static_cast<uint32_t>(c.tileLength)) |
              c.index(1) | c.disk();
     }},
    {4, {T::IntergraphRle, T::IntergraphRle}, [](const Coding& c) { return TRL_OpenTBLtoRLE9(c.pipe, c.width, c.lines, 0) | c.disk(); }},
    {4, {T::S6, T::S6}, [](const Coding& c) { return TRL_OpenTBLtoGR4M(c.pipe, c.lines, c.width) | TRL_OpenWriteS6(c.pipe, c.file); }},
    {4, {T::HitachiRleTiled, T::HitachiRleTiled}, [](const Coding& c) {
       // Only the tiler takes its widths in bytes here; the tile stages opened with it are given
       // pixels.
       return msb(c) | TRL_OpenRAWtoTILE(c.pipe, (c.width + 7) / 8, (c.tileWidth + 7) / 8, static_cast<uint32_t>(c.tileLength)) |
              TRL_OpenGetaTile(c.pipe, c.width, c.lines, c.tileWidth, c.tl16()) |
              TRL_OpenTMSBtoRLE(c.pipe, c.tileWidth, c.tl16(), c.tl16()) | c.index(1) | c.disk();
     }},
    {4, {T::Rlcx, T::Rlcx}, [](const Coding& c) { return TRL_OpenTBLtoRLC(c.pipe, c.width, c.lines) | c.disk(); }},
    {4, {T::IntergraphRaw, T::IntergraphRaw}, [](const Coding& c) { return msb(c) | TRL_OpenFlipBytes(c.pipe) | c.disk(); }},
    {4, {T::IntergraphRle9, T::IntergraphRle9}, [](const Coding& c) { return TRL_OpenTBLtoRLE9(c.pipe, c.width, c.lines, 1) | c.disk(); }},
    {4, {T::Deflate, T::Deflate}, [](const Coding& c) { return msb(c) | lz77(c) | c.disk(); }},

    {5, {T::Pcx, T::Pcx}, [](const Coding& c) {
       // Here a pixel is a byte, so the bytes per line go in without the factor 8 that the TBL row
       // for the same type needs.
       return TRL_OpenMSBtoPCX(c.pipe, static_cast<uint16_t>(std::clamp(c.bytesPerLine, 0, 65535)), 8) | c.disk();
     }},
    {5, {T::WindowsBitmap, T::RawMsb}, [](const Coding& c) { return c.disk(); }},
    {5, {T::PackBits, T::PackBits}, [](const Coding& c) { return TRL_OpenMSBtoPBIT(c.pipe, c.width, 8) | c.disk(); }},
    {5, {T::PackBitsStrips, T::PackBitsStrips}, [](const Coding& c) { return TRL_OpenMSBtoPBIT(c.pipe, c.width, 8) | c.index(c.tl16()) | c.disk(); }},
    {5, {T::RawTiles, T::RawStrips}, [](const Coding& c) {
       // One byte per pixel, so the pixel widths serve as byte widths without rounding.
       return TRL_OpenRAWtoTILE(c.pipe, c.width, c.tileWidth, static_cast<uint32_t>(c.tileLength)) | c.index(1) | c.disk();
     }},
    {5, {T::Jpeg, T::Jpeg}, [](const Coding& c) {
       // A missing palette or a negative grey kind counts as 0, which selects the colour path with
       // chroma 2; the coder then gets a null colour table if there is no palette.
       const ColourTable* p = c.header->info.palette;
       const uint32_t grey = p != nullptr ? static_cast<uint32_t>(std::max(p->greyKind, 0)) : 0;
       return TRL_Open8Bit2YUV(c.pipe, c.width, p != nullptr ? p->colours : nullptr, grey) |
              jpegBlocks(c, grey, grey != 0 ? 1 : 2);
     }},
    {5, {T::Deflate, T::Deflate}, [](const Coding& c) { return lz77(c) | c.disk(); }},

    {8, {T::Pcx, T::Pcx}, [](const Coding& c) {
       return TRL_OpenPlanesToLineRGB(c.pipe, c.width) | TRL_OpenMSBtoPCX(c.pipe, c.width, 24) | c.disk();
     }},
    {8, {T::WindowsBitmap, T::RawMsb}, [](const Coding& c) { return rgbOrder(c) | c.disk(); }},
    {8, {T::PackBits, T::PackBits}, [](const Coding& c) { return rgbOrder(c) | TRL_OpenMSBtoPBIT(c.pipe, c.width, 24) | c.disk(); }},
    {8, {T::Jpeg, T::Jpeg}, [](const Coding& c) { return TRL_Open24BitPlaneToYUV(c.pipe, c.width) | jpegBlocks(c, 0, 2); }},
    {8, {T::Deflate, T::Deflate}, [](const Coding& c) { return rgbOrder(c) | lz77(c) | c.disk(); }},
};

// Scans the table from the top and answers the first match, or null when the pair of form and type
// has no coding.
const Row* findRow(int32_t form, int32_t dataType) {
  for (const Row& r : kRows)
    if (r.form == form && (r.types[0] == static_cast<T>(dataType) || r.types[1] == static_cast<T>(dataType))) return &r;
  return nullptr;
}

}  // namespace

namespace tarvex::save {
// Uses the same lookup as pil_SaveAddEncoder, so a true answer means that a row will be found
// there; it says nothing about whether its stages will open.
bool canEncode(int32_t lineForm, int32_t dataType) { return findRow(lineForm, dataType) != nullptr; }
}  // namespace tarvex::save

// Adds up to three things to the pipe: a progress stage, a raster writer and the coding for the
// header's data type. The result is 0 when each opened stage answered 0.
extern "C" TARVEX_API int pil_SaveAddEncoder(PipeLine* pipe, RastHeaderObject* header, int32_t lines, uint16_t width,
                                             int32_t* abortFlag, int32_t lineForm, Stream* file, void** rasterSlot,
                                             intptr_t progress, const char* name) {
  if (pipe == nullptr) return -1;
  if (lineForm != TRL_FORM_TBL && lineForm != TRL_FORM_BYTE && lineForm != TRL_FORM_RGB) return -1;
  int r = 0;
  // The abort flag is handed on only here, so without a progress target this function does not use
  // it.
  if (progress != 0) r |= TRL_OpenUpdateBox2(pipe, 1343, lines, 0, abortFlag, name, progress);
  if (rasterSlot != nullptr) {
    // The current stage is noted and put back around the raster writer, so that the coding stages
    // connect to the same point as the raster writer and not behind it.
    Trans* here = ICL_GetCurTrans(pipe);
    r |= TRL_OpenRSLWrite(pipe, lines, width, lines, width, lineForm, reinterpret_cast<NRastDataObject**>(rasterSlot));
    ICL_SetCurTrans(pipe, here);
  }
  // Without a header there is nothing to code, and the pipe carries at most the progress and
  // raster stages.
  if (header == nullptr) return r;
  const RastHeaderInfo& i = header->info;
  // The progress and raster stages may already be in the pipe at this point, so a -1 from a
  // missing row does not mean that the pipe is unchanged. Calling canEncode beforehand avoids that
  // case.
  const Row* row = findRow(lineForm, i.dataType);
  // A coding without a row writes nothing.
  if (row == nullptr) return -1;
  // The offset and size pointers are the header's own arrays, not copies, so the index stage is
  // opened on the arrays that the header's completion later reads.
  const Coding c{pipe,
                 header,
                 file,
                 lines,
                 width,
                 static_cast<uint16_t>(std::clamp(i.tileWidth, 0, 65535)),
                 i.tileLength,
                 static_cast<uint16_t>(std::clamp(i.stripCount, 0, 65535)),
                 i.stripOffsets,
                 i.stripByteCounts,
                 i.bytesPerLine,
                 i.formatId};
  return r | row->stages(c);
}
