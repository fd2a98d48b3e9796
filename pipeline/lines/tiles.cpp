// Tiles back to lines: a band of tiles (one buffer per tile across, each
// holding the band's rows of its tile) becomes tile-length lines, each
// joined from one row of every tile, left to right.
#include <algorithm>

#include "../engine/trl_stage.h"
#include "tarvex10.h"

namespace {

constexpr uint32_t kLineBuffer = 8192;
constexpr uint32_t kMaxTilesAcross = 65536;

struct TileToLineCtx {
  uint32_t rowBytes = 0;    // one row of one tile
  uint32_t lineBytes = 0;
  uint32_t across = 0;
  uint32_t tileLength = 0;
};

int tileToLineStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<TileToLineCtx*>(context);
  if (message == ICL_MSG_CLOSE) return trl::closeStage(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  TransBuffer* out = trl::firstOutput(pipe);
  if (out == nullptr) return ICL_ERROR;
  for (uint32_t row = 0; row < c->tileLength; ++row) {
    std::memset(out->data, 0, c->lineBytes);
    ICL_ResetInput(pipe);
    uint32_t at = 0;
    for (uint32_t t = 0; t < c->across; ++t) {
      TransBuffer* tile = ICL_GetNextInBuf(pipe);
      if (tile == nullptr) break;  // missing tiles stay white
      const uint64_t from = static_cast<uint64_t>(row) * c->rowBytes;
      if (from < tile->length) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(c->rowBytes, tile->length - from));
        std::memcpy(out->data + at, tile->data + from, std::min(n, c->lineBytes - at));
      }
      at += c->rowBytes;
    }
    out->length = c->lineBytes;
    const int r = ICL_SendMsg(pipe, ICL_MSG_DATA);
    if (r != 0) return r;
  }
  return 0;
}

}  // namespace

TARVEX_API int TRL_OpenTiletoMSB(PipeLine* pipe, RastHeaderObject* header) {
  RastHeaderInfo* info = HEL_QueryUsefulInfo(header);
  if (info == nullptr || info->palette == nullptr || info->tileWidth <= 0 || info->tileLength <= 0 ||
      info->paddedWidth <= 0)
    return -1;
  const uint64_t bpp = static_cast<uint64_t>(info->palette->bitsPerPixel);
  const uint64_t rowBytes = static_cast<uint64_t>(info->tileWidth) * bpp / 8;
  const uint64_t lineBytes = static_cast<uint64_t>(info->paddedWidth) * bpp / 8;
  const uint64_t across = static_cast<uint64_t>(info->paddedWidth) / static_cast<uint64_t>(info->tileWidth);
  if (rowBytes == 0 || across == 0 || across > kMaxTilesAcross || across * rowBytes > lineBytes ||
      lineBytes > 0xFFFFFFu)
    return -1;
  auto* c = trl::newContext<TileToLineCtx>();
  if (c == nullptr) return -1;
  c->rowBytes = static_cast<uint32_t>(rowBytes);
  c->lineBytes = static_cast<uint32_t>(lineBytes);
  c->across = static_cast<uint32_t>(across);
  c->tileLength = static_cast<uint32_t>(info->tileLength);
  // The line buffer holds the widest line rather than a fixed 8192 bytes.
  return trl::addStage(pipe, tileToLineStage, c, std::max<uint32_t>(kLineBuffer, c->lineBytes), ICL_KIND_FILTER);
}
