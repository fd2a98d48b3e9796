// A TIFF held in memory read through the system's own readers, as a file
// is opened: a memory stream over its bytes, the header reader (the strip
// or tile table) and the raster reader's load pipeline of a full decode.
// The caller adds the stages that take the decoded lines.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarvex10.h"
#include "tarvex17.h"
#include "tarvex22.h"

namespace bench_tiffpipe {

// The load pipeline's flags of a reload that decodes every line.
constexpr uint16_t kDecodeAll = 0xC002;

// Builds the load pipeline of the file's first image and runs it with the
// stages that stages(pipe, form, width, lines) adds (answering 0 when they
// opened); form is the line form of the decoded lines (4 TBL). True when the
// file was read to its end.
template <class Stages>
bool readThrough(const uint8_t* data, size_t size, Stages&& stages) {
  static const bool opened = [] {
    MSG_Login("", 0);
    return HEL_OpenHeaderLib() == 0;
  }();
  Stream* stream = nullptr;
  if (!opened || FLR_OpenMemory(data, FLR_MODE_READ, static_cast<uint32_t>(size), &stream) != 0) return false;
  RastHeaderObject* header = HEL_AllocateHeader();
  bool ok = false;
  const RastHeaderInfo* info = HEL_ReadHeader(header, stream) == 0 ? HEL_QueryUsefulInfo(header) : nullptr;
  if (info != nullptr && info->stripOffsets != nullptr && info->paddedWidth > 0 && info->paddedWidth <= 0xFFFF &&
      info->stripOffsets[0] <= INT32_MAX &&
      FLR_Seek(stream, static_cast<int32_t>(info->stripOffsets[0]), FLR_SEEK_SET) >= 0) {
    int32_t area[4] = {0, info->paddedWidth - 1, 0, info->paddedLength - 1};
    int32_t lines = info->paddedLength;
    auto width = static_cast<uint16_t>(info->paddedWidth);
    int32_t cancel = 0;
    PipeLine* pipe = ICL_OpenPipeLine();
    const int form = PIL_BuildLoadPipe(stream, header, pipe, area, &lines, &width, kDecodeAll, nullptr, nullptr, &cancel);
    ok = form > 0 && stages(pipe, form, width, lines) == 0 && ICL_PoolCopy(pipe) == 0 && pipe->dataError == 0;
    ICL_ClosePipeLine(pipe);
  }
  HEL_FreeHeader(header);
  FLR_Close(stream);
  return ok;
}

}  // namespace bench_tiffpipe
