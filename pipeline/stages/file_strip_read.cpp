// Sources that read a raster file's coded data by the header's tables: the
// strips of a TIFF file (with an all-white Group 4 strip for strips of no
// bytes, and an end-of-line code in front of one-dimensional Group 3 strips
// that lack one) and the tile rows of a CALS type 2 file (one output buffer
// per tile across, a blank tile for tiles too small to hold data).
#include <algorithm>
#include <vector>

#include "../engine/trl_stage.h"
#include "tarvex10.h"

namespace {

constexpr uint32_t kStripUnit = 64000;
// Tiles larger than this are taken as damaged table entries.
constexpr uint64_t kMaxTile = 16u << 20;
constexpr uint64_t kMaxRowBuffers = 256u << 20;
// The header's data type, taken from the stored field once.
RasterDataType dataTypeOf(const RastHeaderInfo* info) { return static_cast<RasterDataType>(info->dataType); }

// Data types whose empty strips or tiles become an all-white Group 4 unit,
// by bit order; CALS tiles add the one-dimensional Group 3 type of each
// order.
bool isLsbFirstG4(RasterDataType type, bool cals) {
  return type == RasterDataType::G4MonoLsb || type == RasterDataType::G4StripsLsb ||
         type == RasterDataType::G4TilesLsb || (cals && type == RasterDataType::G3Lsb);
}
bool isMsbFirstG4(RasterDataType type, bool cals) {
  return type == RasterDataType::G4MonoMsb || type == RasterDataType::G4StripsMsb ||
         type == RasterDataType::G4TilesMsb || (cals && type == RasterDataType::G3Msb);
}

// An all-white Group 4 unit of n lines: n vertical-0 codes and the end of
// facsimile block (two end-of-line codes, 000000000001 each, with no fill
// bit in front), bit-reversed for data stored least significant bit first.
std::vector<uint8_t> blankG4(uint32_t lines, bool lsbFirst) {
  std::vector<uint8_t> blank(lines / 8 + 20, 0);
  auto set = [&](uint64_t bit) { blank[bit / 8] |= static_cast<uint8_t>(0x80u >> (bit % 8)); };
  for (uint32_t i = 0; i < lines; ++i) set(i);
  set(uint64_t{lines} + 11);
  set(uint64_t{lines} + 23);
  if (lsbFirst) trl_ReverseBits(blank.data(), static_cast<uint32_t>(blank.size()));
  return blank;
}

// ---- TIFFsRead ----

// Seeks to a table's offset counted from the file's start in the stream.
bool seekToOffset(Stream* stream, int64_t base, uint32_t offset) {
  const int64_t at = base + offset;
  return at >= 0 && at <= INT32_MAX && FLR_Seek(stream, static_cast<int32_t>(at), FLR_SEEK_SET) == at;
}

struct TiffReadCtx {
  Stream* stream = nullptr;
  int64_t base = 0;  // the stream position where the file starts
  int32_t strip = 0;
  int32_t stripCount = 0;
  bool eolCheck = false;
  std::vector<uint8_t> blank;
  uint32_t readOfStrip = 0;
  bool inStrip = false;
  std::vector<uint32_t> offsets;
  std::vector<uint32_t> sizes;
};

int tiffReadStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<TiffReadCtx*>(context);
  if (message == ICL_MSG_CLOSE) return trl::closeStage(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  if (c->strip >= c->stripCount) return ICL_FINISHED;
  TransBuffer* out = trl::firstOutput(pipe);
  if (out == nullptr) return ICL_ERROR;
  const uint32_t total = c->sizes[c->strip];
  if (total == 0) {
    if (c->blank.empty()) return ICL_ERROR;
    std::memcpy(out->data, c->blank.data(), c->blank.size());
    out->length = static_cast<uint32_t>(c->blank.size());
    ++c->strip;
    return ICL_SendMsg(pipe, ICL_MSG_DATA);
  }
  uint32_t prefix = 0;
  if (!c->inStrip) {
    if (!seekToOffset(c->stream, c->base, c->offsets[c->strip])) return ICL_ERROR;
    c->inStrip = true;
    c->readOfStrip = 0;
    if (c->eolCheck) {
      const uint16_t first = FLR_GetByte(c->stream);
      if (first == FLR_GETBYTE_END) return ICL_ERROR;
      FLR_UngetByte(c->stream);
      if (first != 0) {
        out->data[0] = 0x00;
        out->data[1] = 0x01;
        prefix = 2;
      }
    }
  }
  const uint32_t rest = total - c->readOfStrip;
  const uint32_t room = out->capacity - prefix;
  uint32_t take;
  if (rest <= room) {
    take = rest;
  } else {
    // The last two pieces of a long strip are of similar size.
    take = rest >= 2 * room ? room : rest / 2;
  }
  if (FLR_HugeRead(c->stream, out->data + prefix, take) != static_cast<int32_t>(take)) return ICL_ERROR;
  c->readOfStrip += take;
  if (c->readOfStrip >= total) {
    ++c->strip;
    c->inStrip = false;
  }
  out->length = prefix + take;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

// ---- Cals2Read ----

struct CalsReadCtx {
  Stream* stream = nullptr;
  int64_t base = 0;  // the stream position where the file starts
  int32_t tileCount = 0;
  int32_t across = 0;
  int32_t row = 0;
  uint32_t threshold = 0;
  uint32_t bufferSize = 0;
  std::vector<uint8_t> blank;
  std::vector<uint32_t> offsets;
  std::vector<uint32_t> sizes;
  std::vector<TransBuffer*> buffers;
};

int calsReadStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<CalsReadCtx*>(context);
  if (message == ICL_MSG_CLOSE) return trl::closeStage(pipe, c);
  if (message == ICL_MSG_START) {
    ICL_ResetOutput(pipe);
    for (int32_t i = 0; i < c->across; ++i) {
      TransBuffer* out = ICL_GetNextOutBuf(pipe);
      if (out == nullptr) return ICL_ERROR;
      out->length = 0;
      c->buffers[i] = out;
    }
    return ICL_SendMsg(pipe, message);
  }
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  if (c->buffers.empty() || c->buffers[0] == nullptr) return ICL_ERROR;  // never started
  const int64_t first = static_cast<int64_t>(c->across) * c->row;
  if (c->tileCount <= first) return ICL_FINISHED;
  for (int32_t i = 0; i < c->across; ++i) {
    TransBuffer* out = c->buffers[i];
    const int64_t tile = first + i;
    if (tile >= c->tileCount) {
      out->length = 0;  // a short last row
      continue;
    }
    const uint32_t size = c->sizes[tile];
    if (size <= c->threshold || size >= c->bufferSize) {
      if (c->blank.empty()) return ICL_ERROR;
      std::memcpy(out->data, c->blank.data(), c->blank.size());
      out->length = static_cast<uint32_t>(c->blank.size());
      continue;
    }
    if (!seekToOffset(c->stream, c->base, c->offsets[tile])) return ICL_ERROR;
    const int32_t got = FLR_HugeRead(c->stream, out->data, size);
    out->length = got < 0 ? 0 : static_cast<uint32_t>(got);
  }
  ++c->row;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

// The header's strip tables, checked: a count within 16 bits and both
// tables present.
bool copyTables(const RastHeaderInfo* info, std::vector<uint32_t>& offsets, std::vector<uint32_t>& sizes) {
  if (info->stripCount < 0 || info->stripCount > 0xFFFF) return false;
  if (info->stripCount > 0 && (info->stripOffsets == nullptr || info->stripByteCounts == nullptr)) return false;
  offsets.assign(info->stripOffsets, info->stripOffsets + info->stripCount);
  sizes.assign(info->stripByteCounts, info->stripByteCounts + info->stripCount);
  return true;
}

}  // namespace

TARVEX_API int TRL_OpenTIFFsRead(PipeLine* pipe, Stream* stream, RastHeaderObject* header) {
  return trl_OpenTIFFsReadFrom(pipe, stream, header, 0);
}

TARVEX_API int trl_OpenTIFFsReadFrom(PipeLine* pipe, Stream* stream, RastHeaderObject* header, int64_t base) {
  RastHeaderInfo* info = HEL_QueryUsefulInfo(header);
  if (info == nullptr || stream == nullptr || base < 0) return -1;
  auto* c = trl::newContext<TiffReadCtx>();
  if (c == nullptr) return -1;
  c->stream = stream;
  c->base = base;
  if (!copyTables(info, c->offsets, c->sizes)) {
    trl::freeContext(c);
    return -1;
  }
  c->stripCount = info->stripCount;
  const RasterDataType type = dataTypeOf(info);
  c->eolCheck = type == RasterDataType::G3Msb;
  const bool lsb = isLsbFirstG4(type, false);
  if ((lsb || isMsbFirstG4(type, false)) && info->tileLength >= 0 &&
      static_cast<uint32_t>(info->tileLength) / 8 + 20 <= kStripUnit)
    c->blank = blankG4(static_cast<uint32_t>(info->tileLength), lsb);
  return trl::addStage(pipe, tiffReadStage, c, kStripUnit, ICL_KIND_SOURCE);
}

TARVEX_API int TRL_OpenCals2Read(PipeLine* pipe, Stream* stream, RastHeaderObject* header) {
  return trl_OpenCals2ReadFrom(pipe, stream, header, 0);
}

TARVEX_API int trl_OpenCals2ReadFrom(PipeLine* pipe, Stream* stream, RastHeaderObject* header, int64_t base) {
  RastHeaderInfo* info = HEL_QueryUsefulInfo(header);
  if (info == nullptr || stream == nullptr || base < 0 || info->tileWidth <= 0 || info->tileLength <= 0 ||
      info->paddedWidth < 0)
    return -1;
  auto* c = trl::newContext<CalsReadCtx>();
  if (c == nullptr) return -1;
  c->stream = stream;
  c->base = base;
  if (!copyTables(info, c->offsets, c->sizes)) {
    trl::freeContext(c);
    return -1;
  }
  c->tileCount = info->stripCount;
  const int32_t width = info->paddedWidth > 0 ? info->paddedWidth : info->width;
  const int64_t across = std::max<int64_t>(1, (static_cast<int64_t>(width) + info->tileWidth - 1) / info->tileWidth);
  // A tile table shorter than one row of tiles is damaged; refusing it keeps
  // the row's buffers within what the table describes.
  if (across > std::max<int32_t>(1, c->tileCount)) {
    trl::freeContext(c);
    return -1;
  }
  c->across = static_cast<int32_t>(across);
  const uint32_t tl = static_cast<uint32_t>(info->tileLength);
  const RasterDataType type = dataTypeOf(info);
  if (isLsbFirstG4(type, true) || isMsbFirstG4(type, true)) {
    c->blank = blankG4(tl, isLsbFirstG4(type, true));
    c->threshold = tl / 8 + 3;
  } else if (type == RasterDataType::PackBits) {
    const uint64_t bytes = static_cast<uint64_t>(info->tileWidth) * tl / 64 / 2 * 2;
    if (bytes <= kMaxTile) {
      c->blank.resize(bytes);
      for (size_t i = 0; i + 1 < c->blank.size(); i += 2) c->blank[i] = 129;
    }
  }
  uint64_t largest = c->blank.size();
  for (uint32_t size : c->sizes)
    if (size <= kMaxTile) largest = std::max<uint64_t>(largest, size);
  c->bufferSize = static_cast<uint32_t>(largest + 32);
  if (c->bufferSize * static_cast<uint64_t>(c->across) > kMaxRowBuffers) {
    trl::freeContext(c);
    return -1;
  }
  c->buffers.assign(c->across, nullptr);
  return trl::addStage(pipe, calsReadStage, c, c->bufferSize, ICL_KIND_SOURCE);
}
