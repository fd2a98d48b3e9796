// Raster pieces of vector drawings: the line builder that turns the raster
// lines of a DGN file (uncompressed, PackBits or run-length) into a raster
// object, and the paste blocks of the native vector file (the older one as
// bare Group 4 data, the newer one as a whole raster file, written as TIFF).
#include <algorithm>
#include <cstring>
#include <vector>

#include "tarvex10.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "tarvex_elements.h"
#include "tarvex_messages.h"
#include "base/tarvex_byteorder.h"

namespace {

constexpr const char* kPasteSource = "pilfpast";
constexpr int32_t kRoutinePasteRead = 2705;

constexpr int32_t kKindPlain = 9;
constexpr int32_t kKindPackBits = 10;
constexpr int32_t kKindRuns = 12;
// The three entries that end every stored TBL line.
constexpr int kEndEntries = 3;
constexpr int32_t kMaxWidth = 0xFFFF;
constexpr uint32_t kMaxUnit = 0xFFFF;  // a block unit's 16-bit byte count
// Marks a live builder, so that a stale or foreign pointer is refused.
constexpr uint32_t kBuilderTag = 0x50535442u;

// One open builder: the raster's write context and its own line buffers, so
// that builders never share state.
struct Builder {
  uint32_t tag = kBuilderTag;
  RastCon* con = nullptr;
  NRastDataObject* raster = nullptr;
  int32_t width = 0;
  int32_t coding = 0;
  std::vector<uint8_t> unit;      // a block unit under construction: count, then the line
  std::vector<uint8_t> unpacked;  // an unpacked MSB line (TBL rasters)
};

Builder* builderOf(void* p) {
  auto* b = static_cast<Builder*>(p);
  return b != nullptr && b->tag == kBuilderTag && b->con != nullptr ? b : nullptr;
}

void putCount(uint8_t* at, uint32_t count) { tarvex::bo::putU16(at, static_cast<uint16_t>(count)); }

int addUnit(Builder* b, uint32_t lineBytes) {
  if (lineBytes > kMaxUnit) return -1;
  putCount(b->unit.data(), lineBytes);
  return RSL_NAddBlock(b->con, 0, lineBytes + 2, b->unit.data()) == 0 ? 0 : -1;
}

uint16_t* tblOf(Builder* b) { return reinterpret_cast<uint16_t*>(b->unit.data() + 2); }

// Ends a TBL line of `entries` transitions and stores it. A line with more
// transitions than any TBL line of the pipeline may hold is refused.
int addTbl(Builder* b, int32_t entries) {
  if (entries > TRL_TBL_MAX_TRANSITIONS) return -1;
  uint16_t* tbl = tblOf(b);
  const auto end = static_cast<uint16_t>(b->width + 1);
  for (int k = 0; k < kEndEntries; ++k) tbl[entries + k] = end;
  return addUnit(b, static_cast<uint32_t>(entries + kEndEntries) * 2u);
}

// An MSB line (1 black) to TBL entries; a line shorter than the width is
// white beyond its bytes.
int addMsbAsTbl(Builder* b, const uint8_t* bytes, size_t size) {
  const size_t lineBytes = (static_cast<size_t>(b->width) + 7) / 8;
  const uint8_t* line = bytes;
  if (size < lineBytes) {
    std::fill(b->unpacked.begin(), b->unpacked.end(), 0);
    std::memcpy(b->unpacked.data(), bytes, size);
    line = b->unpacked.data();
  }
  const int n = TRL_MSB_to_TBL(line, tblOf(b), b->width + 1);
  return addTbl(b, n);
}

int addPlain(Builder* b, const uint8_t* bytes, size_t size) {
  if (b->coding == RSL_DT_TBL) return addMsbAsTbl(b, bytes, size);
  if (b->coding != RSL_DT_BYTE || size > kMaxUnit) return -1;
  if (size != 0) std::memcpy(b->unit.data() + 2, bytes, size);
  return addUnit(b, static_cast<uint32_t>(size));
}

int addPackBits(Builder* b, const uint8_t* bytes, size_t size) {
  if (size > kMaxUnit) return -1;
  const auto sourceLength = static_cast<uint16_t>(size);
  switch (b->coding) {
    case RSL_DT_TBL: {
      const auto lineBytes = static_cast<uint16_t>((b->width + 7) / 8);
      std::fill(b->unpacked.begin(), b->unpacked.end(), 0);
      TRL_PBIT_to_MSB(bytes, b->unpacked.data(), sourceLength, lineBytes);
      return addMsbAsTbl(b, b->unpacked.data(), lineBytes);
    }
    case RSL_DT_PACKBITS:
    case RSL_DT_PACKBITS2:
      // PackBits rasters hold their coded lines back to back: each line
      // ends itself once the width is unpacked.
      return size == 0 || RSL_NAddBlock(b->con, 0, static_cast<uint32_t>(size), bytes) == 0 ? 0 : -1;
    case RSL_DT_BYTE: {
      uint8_t* line = b->unit.data() + 2;
      std::fill(line, line + b->width, 0);
      TRL_PBIT_to_MSB(bytes, line, sourceLength, static_cast<uint16_t>(b->width));
      return addUnit(b, static_cast<uint32_t>(b->width));
    }
    default:
      return -1;
  }
}

// Run lengths (16-bit, little-endian, white first) to TBL entries. The count
// bounds the columns: the entry that first passes it is the last one; the
// line also ends with its bytes, and an entry never lies past the line's end.
int addRuns(Builder* b, int32_t count, const uint8_t* bytes, size_t size) {
  if (b->coding != RSL_DT_TBL) return -1;
  uint16_t* tbl = tblOf(b);
  const int64_t end = int64_t{b->width} + 1;
  int32_t entries = 0;
  int64_t column = 1;
  for (size_t at = 0; count >= 1 && at + 2 <= size; at += 2) {
    if (entries >= TRL_TBL_MAX_TRANSITIONS) return -1;
    column += bytes[at] | (bytes[at + 1] << 8);
    tbl[entries++] = static_cast<uint16_t>(std::min(column, end));
    if (column > count || column >= end) break;
  }
  return addTbl(b, entries);
}

void logStage(const char* stage) {
  MSG_LogMsg_Named(kRoutinePasteRead, MSG_STAGE_START_FAILED, reinterpret_cast<intptr_t>(stage), 0, kPasteSource,
                   __LINE__);
}

uint8_t rotationCodeOf(int32_t degrees, uint8_t current) {
  switch (degrees) {
    case 0:
      return 0;
    case 90:
      return 1;
    case 180:
      return 2;
    case 270:
      return 3;
    default:
      return current;
  }
}

}  // namespace

extern "C" {

TARVEX_API void* PIL_BuildPaste_Open(int32_t width, int32_t height, int32_t coding) {
  if (width < 1 || width > kMaxWidth || height < 0) return nullptr;
  NRastDataObject* raster = RSL_NAllocRast(width, height, width, coding == RSL_DT_RGB ? 3 : 1);
  if (raster == nullptr) return nullptr;
  auto* b = new (std::nothrow) Builder;
  if (b == nullptr) {
    RSL_FreeRast(raster);
    return nullptr;
  }
  b->raster = raster;
  b->width = width;
  b->coding = coding;
  // A unit holds its count and the longer of a TBL line (every column a
  // change, and the end entries) and a byte line.
  const size_t tblBytes = (static_cast<size_t>(width) + 1 + kEndEntries) * 2;
  b->unit.assign(2 + std::max(tblBytes, static_cast<size_t>(kMaxUnit)), 0);
  b->unpacked.assign((static_cast<size_t>(width) + 7) / 8 + 8, 0);
  int32_t area[4] = {0, width - 1, 0, height - 1};
  b->con = RSL_OpenRast(raster, area, RSL_MODE_WRITE);
  if (b->con == nullptr) {
    delete b;
    RSL_FreeRast(raster);
    return nullptr;
  }
  RSL_SetDataTypeCon(b->con, coding);
  return b;
}

TARVEX_API int32_t pil_BuildPaste_AddLine(void* builder, int32_t kind, int32_t count, const void* data,
                                          uint32_t size) {
  Builder* b = builderOf(builder);
  if (b == nullptr || (data == nullptr && size != 0)) return -1;
  const auto* bytes = static_cast<const uint8_t*>(data);
  switch (kind) {
    case kKindPlain:
      return addPlain(b, bytes, size);
    case kKindPackBits:
      return addPackBits(b, bytes, size);
    case kKindRuns:
      return addRuns(b, count, bytes, size);
    default:
      return -1;
  }
}

TARVEX_API int32_t PIL_BuildPaste_AddDGN88Line(void* builder, int32_t kind, int32_t count, const void* data) {
  if (count < 0) return -1;
  // Uncompressed and PackBits lines are count bytes long; a run-length line
  // holds at most one run per column and the first white run.
  const uint64_t size = kind == kKindRuns ? (uint64_t{static_cast<uint32_t>(count)} + 1) * 2
                                          : static_cast<uint32_t>(count);
  if (size > UINT32_MAX) return -1;
  return pil_BuildPaste_AddLine(builder, kind, count, data, static_cast<uint32_t>(size));
}

TARVEX_API void* PIL_BuildPaste_Close(void* builder) {
  Builder* b = builderOf(builder);
  if (b == nullptr) return nullptr;
  RSL_CloseRast(b->con);
  NRastDataObject* raster = b->raster;
  b->tag = 0;
  delete b;
  return raster;
}

TARVEX_API void* PIL_PasteV2Read(Stream* stream, int32_t lines, int32_t width) {
  PipeLine* pipe = ICL_OpenPipeLine();
  if (pipe == nullptr) {
    MSG_LogMsg_Named(kRoutinePasteRead, MSG_PIPE_BUILD_FAILED, 0, 0, kPasteSource, __LINE__);
    return nullptr;
  }
  ICL_SetMode(pipe, ICL_MODE_TOLERANT);
  const int32_t w = static_cast<uint16_t>(width);
  if (TRL_OpenReadDisk(pipe, stream, 0) != 0) {
    logStage("ReadDisk");
    ICL_ClosePipeLine(pipe);
    return nullptr;
  }
  NRastDataObject* raster = nullptr;
  if (TRL_OpenRSLWrite(pipe, lines, w, lines, w, RSL_DT_G4, &raster) != 0) {
    logStage("RSLWrite");
    ICL_ClosePipeLine(pipe);
    if (raster != nullptr) RSL_FreeRast(raster);
    return nullptr;
  }
  // The raster is kept whatever the run answers: a damaged end still leaves
  // the lines before it.
  ICL_PoolCopy(pipe);
  ICL_ClosePipeLine(pipe);
  return raster;
}

TARVEX_API int32_t PIL_PasteV3Read(Stream* stream, void* pasteElement) {
  auto* paste = static_cast<PasteElement*>(pasteElement);
  if (stream == nullptr || paste == nullptr) return -1;
  const int32_t start = FLR_Seek(stream, 0, FLR_SEEK_CUR);
  RastHeaderObject* header = HEL_AllocateHeader();
  if (header == nullptr) return -1;
  void* raster = nullptr;
  if (start >= 0 && HEL_ReadHeader(header, stream) == 0) {
    HEL_SetPreviewType(header, 0);
    const RastHeaderInfo* info = HEL_QueryUsefulInfo(header);
    const bool offsetData = info->stripOffsets != nullptr && info->stripCount > 0 && info->stripOffsets[0] != 0;
    if (!offsetData || FLR_Seek(stream, start, FLR_SEEK_SET) == start) raster = PIL_RasterLoad(stream, header);
    paste->resolutionX = static_cast<uint32_t>(info->xResolution);
    paste->resolutionY = static_cast<uint32_t>(info->yResolution);
    // Without a raster the caller gets no table to release either.
    if (raster != nullptr) paste->colourTable = info->palette != nullptr ? QEL_CLOR_Copy(info->palette) : nullptr;
    paste->rotation = rotationCodeOf(info->rotation, paste->rotation);
    if (info->mirror != 0) paste->rotation = static_cast<uint8_t>(paste->rotation + 4);
  }
  HEL_FreeHeader(header);
  paste->raster = raster;
  return raster != nullptr ? 0 : -1;
}

TARVEX_API int32_t PIL_PasteWrite(Stream* stream, void* pasteElement) {
  auto* paste = static_cast<PasteElement*>(pasteElement);
  if (paste == nullptr || paste->raster == nullptr) return -1;
  const ColourTable* colours = paste->colourTable;
  const int32_t depth = colours != nullptr ? colours->bitsPerPixel : 0;
  int32_t dataType = 0;
  if (depth == 1 || depth == 24) {
    dataType = static_cast<int32_t>(RasterDataType::RawMsb);
  } else if (depth == 8) {
    dataType = static_cast<int32_t>(RasterDataType::PackBits);
  } else {
    return -1;
  }
  RastHeaderObject* header = HEL_AllocateHeader();
  if (header == nullptr) return -1;
  RastHeaderInfo* info = HEL_QueryUsefulInfo(header);
  const int32_t length = RSL_GetLength(paste->raster);
  const int32_t width = RSL_GetWidth(paste->raster);
  info->paddedLength = info->height = info->tileLength = length;
  info->paddedWidth = info->width = info->tileWidth = width;
  int32_t degrees = 0, mirror = 0;
  MPL_MPLRotToDeg(paste->rotation, &degrees, &mirror);
  info->rotation = degrees;
  info->mirror = mirror;
  info->stripCount = 1;
  if (info->palette != nullptr) QEL_CLOR_Free(info->palette);
  info->palette = QEL_CLOR_Copy(colours);
  const auto format = static_cast<int32_t>(HeaderFormatId::TiffLsb);
  // Saved as PIL_SaveRast saves a raster alone, keeping the rotation code.
  const int32_t result = pil_SaveRastTurned(paste->raster, stream, header, format, dataType);
  FLR_Seek(stream, 0, FLR_SEEK_END);
  HEL_FreeHeader(header);
  return result;
}

}  // extern "C"
