// Fuzz target for the raster pieces of vector files. The first byte picks the
// reader:
//   0: the DGN line builder. Then the width (16-bit, little-endian), the line
//      count and the coding (index into 4, 5, 6, 8, 9); then lines, each a
//      kind byte (index into 9, 10, 12, 11), a 16-bit count, a 16-bit byte
//      length and the bytes. The built raster is read back as lines.
//   1: an older paste block: width and line count (16-bit each), then Group 4
//      data from a memory stream; the raster is read back as lines.
//   2: a newer paste block: a whole raster file in a memory stream (its
//      header must not claim far more pixels than the bytes can code).
#include <cstddef>
#include <cstdint>

#include "tarvex10.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "tarvex_elements.h"
#include "base/tarvex_byteorder.h"

namespace {

constexpr size_t kMaxInput = 8 << 10;
constexpr int64_t kBasePixels = 1 << 16;
constexpr int64_t kPixelsPerByte = 32;
constexpr int32_t kCodings[] = {RSL_DT_TBL, RSL_DT_BYTE, RSL_DT_PACKBITS, RSL_DT_RGB, RSL_DT_PACKBITS2};
constexpr int32_t kKinds[] = {9, 10, 12, 11};

void setUp() {
  static const bool done = [] {
    MSG_Login("", 0);  // no boxes, no log records for this process
    HEL_OpenHeaderLib();
    return true;
  }();
  (void)done;
}

// Runs a read of the whole raster into nothing: the stored data must decode
// without reading past what it holds.
void readBack(void* raster) {
  if (raster == nullptr) return;
  const int64_t pixels = int64_t{RSL_GetWidth(raster)} * RSL_GetLength(raster);
  if (pixels > 0 && pixels <= kBasePixels * 4) {
    if (PipeLine* pipe = ICL_OpenPipeLine()) {
      int32_t form = 0, lines = 0;
      uint16_t width = 0;
      int32_t area[4] = {0, RSL_GetWidth(raster) - 1, 0, RSL_GetLength(raster) - 1};
      if (TRL_OpenRSLRead(pipe, &form, area, &lines, &width, 0, raster) == 0) ICL_PoolCopy(pipe);
      ICL_ClosePipeLine(pipe);
    }
  }
  RSL_FreeRast(raster);
}


void build(const uint8_t* data, size_t size) {
  if (size < 4) return;
  const int32_t width = static_cast<int32_t>(tarvex::bo::getU16(data));
  const int32_t lines = data[2];
  void* builder = PIL_BuildPaste_Open(width, lines, kCodings[data[3] % 5]);
  if (builder == nullptr) return;
  size_t at = 4;
  while (at + 5 <= size) {
    const int32_t kind = kKinds[data[at] % 4];
    const int32_t count = static_cast<int32_t>(tarvex::bo::getU16(data + at + 1));
    const uint32_t length = tarvex::bo::getU16(data + at + 3);
    at += 5;
    const uint32_t held = static_cast<uint32_t>(size - at < length ? size - at : length);
    // A kind byte with bit 7 set goes through the unsized call when the
    // bytes hold what it reads.
    const uint64_t wants = kind == 12 ? (uint64_t{static_cast<uint32_t>(count)} + 1) * 2 : uint64_t(count);
    if ((data[at - 5] & 0x80) != 0 && wants <= held) {
      PIL_BuildPaste_AddDGN88Line(builder, kind, count, data + at);
    } else {
      pil_BuildPaste_AddLine(builder, kind, count, data + at, held);
    }
    at += held;
  }
  readBack(PIL_BuildPaste_Close(builder));
}

void readV2(const uint8_t* data, size_t size) {
  if (size < 4) return;
  const int32_t width = static_cast<int32_t>(tarvex::bo::getU16(data));
  const int32_t lines = static_cast<int32_t>(tarvex::bo::getU16(data + 2));
  if (int64_t{width} * lines > kBasePixels + kPixelsPerByte * static_cast<int64_t>(size)) return;
  Stream* stream = nullptr;
  if (FLR_OpenMemory(data + 4, FLR_MODE_READ, static_cast<uint32_t>(size - 4), &stream) != 0 || !stream) return;
  readBack(PIL_PasteV2Read(stream, lines, width));
  FLR_Close(stream);
}

void readV3(const uint8_t* data, size_t size) {
  Stream* stream = nullptr;
  if (FLR_OpenMemory(data, FLR_MODE_READ, static_cast<uint32_t>(size), &stream) != 0 || !stream) return;
  RastHeaderObject* header = HEL_AllocateHeader();
  bool small = false;
  if (header != nullptr && HEL_ReadHeader(header, stream) == 0) {
    const RastHeaderInfo* info = HEL_QueryUsefulInfo(header);
    small = int64_t{info->paddedWidth} * info->paddedLength <= kBasePixels + kPixelsPerByte * static_cast<int64_t>(size);
  }
  HEL_FreeHeader(header);
  if (small && FLR_Seek(stream, 0, FLR_SEEK_SET) == 0) {
    PasteElement e{};
    PIL_PasteV3Read(stream, &e);
    if (e.raster != nullptr) RSL_FreeRast(e.raster);
    if (e.colourTable != nullptr) QEL_CLOR_Free(e.colourTable);
  }
  FLR_Close(stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kMaxInput) return 0;
  setUp();
  switch (data[0] % 3) {
    case 0:
      build(data + 1, size - 1);
      break;
    case 1:
      readV2(data + 1, size - 1);
      break;
    default:
      readV3(data + 1, size - 1);
      break;
  }
  return 0;
}
