// The FileNet sinks. The tiled writer lays out a whole tiled FileNet file:
// the file directory with one image, the image header, the tile directory
// and the tiles (a header whose preview type is 1 makes the reduced image
// of a file already written: appended after the full image's data, with
// the full image's directory entry first and its own second), each a list of 64-row strips, G4 where G4 is smaller than
// the raw rows and raw rows otherwise (rebuilt from the G4 data at the end
// of the run). The banded writer writes the 8-byte header, the band
// directory and one G4 band per message.
#include <algorithm>
#include <vector>

#include "../engine/trl_stage.h"
#include "filenet_strip.h"
#include "tarvex10.h"
#include "base/tarvex_byteorder.h"
#include "tarvex_messages.h"

namespace {

namespace fn = tarvex::filenet;
namespace bo = tarvex::bo;

constexpr const char* kSource = "fntwrite";
constexpr uint32_t kMagic = 0x12345678;
constexpr uint32_t kImageHeader = 40;
constexpr int64_t kHeaderAt = 968;  // the image header's place after the file's start
constexpr int kRoutineFailed = 2613;
constexpr int kRoutineTiles = 2619;
constexpr int kRoutineEnd = 2620;
constexpr int kRoutineStart = 2621;
constexpr int kRoutineRebuild = 2622;
// Codes of the writers' failures.
constexpr int32_t kSeekFailed = -2;
constexpr int32_t kShortWrite = -3;
constexpr int32_t kHeaderFailed = -4;
constexpr int32_t kRebuildFailed = -5;

int64_t ceilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

int64_t tellOf(Stream* s) { return FLR_Seek(s, 0, FLR_SEEK_CUR); }

bool seekTo(Stream* s, int64_t at) {
  return at >= 0 && at <= INT32_MAX && FLR_Seek(s, static_cast<int32_t>(at), FLR_SEEK_SET) == at;
}

bool writeAll(Stream* s, const void* data, size_t n) {
  return n == 0 || FLR_HugeWrite(s, data, static_cast<uint32_t>(n)) == static_cast<int32_t>(n);
}

// A short write: the disk is full. Shown once, later messages only logged.
int32_t noSpace(int routine) {
  MSG_DispError_Named(routine, kShortWrite, MSG_NO_DISK_SPACE, 0, 0, kSource, __LINE__);
  MSG_ChangeMode(MSG_GetCurMode() & ~2);
  return kShortWrite;
}

int failed(int32_t code) {
  MSG_LogMsg_Named(kRoutineFailed, MSG_FILENET_DAMAGED, code, 0, kSource, __LINE__);
  return ICL_ERROR;
}

// ---- Tiled ----

struct Strip {
  fn::StripType type = fn::StripType::G4;
  uint8_t rows = 0;
  uint32_t width = 0;      // the tile's width rounded up to whole bytes
  uint32_t codedWidth = 0; // the width the G4 data were coded at
  std::vector<uint8_t> data;  // G4: as stored; raw: the G4 coder's data, kept for the rebuild
};

// A raw strip waiting to be rebuilt from its G4 data into its place.
struct Placeholder {
  int64_t position = 0;
  Strip strip;
};

struct TiledCtx {
  Stream* stream = nullptr;
  int32_t width = 0, height = 0, tileWidth = 0, tileLength = 0;
  int32_t across = 0, down = 0;
  uint32_t stripRows = 64;
  int32_t stripsPerTile = 0;
  int64_t start = 0, dataStart = 0;
  std::vector<uint8_t> directory;  // tiles x 8 bytes
  std::vector<std::vector<Strip>> columns;  // the strips of each column's current tile
  std::vector<Placeholder> placeholders;
  int64_t band = 0;  // strips received per column
  bool preview = false;  // appending the reduced image of the file at start
};

int32_t tileWidthOf(const TiledCtx* c, int32_t column) {
  int32_t w = 0, h = 0;
  trl_FileNetTileSize(c->width, c->height, c->tileWidth, c->tileLength, 0, column, 0, &w, &h);
  return w;
}

int32_t tileHeightOf(const TiledCtx* c, int32_t row) {
  int32_t w = 0, h = 0;
  trl_FileNetTileSize(c->width, c->height, c->tileWidth, c->tileLength, 0, 0, row, &w, &h);
  return h;
}

// Writes the collected strips of a column as one tile at the stream's end
// and fills its directory entry.
int32_t writeTile(TiledCtx* c, int32_t column, int32_t row) {
  std::vector<Strip>& strips = c->columns[static_cast<size_t>(column)];
  if (strips.empty()) return 0;
  const int32_t at32 = FLR_Seek(c->stream, 0, FLR_SEEK_END);
  if (at32 < 0) return kSeekFailed;
  const int64_t at = at32;
  std::vector<uint8_t> head(8 + 4 * strips.size());
  bo::putU32BE(head.data(), fn::kTileMagic);
  bo::putU32BE(head.data() + 4, static_cast<uint32_t>(strips.size()));
  int64_t length = static_cast<int64_t>(head.size());
  std::vector<int64_t> dataAt;
  for (size_t k = 0; k < strips.size(); ++k) {
    const Strip& s = strips[k];
    const uint32_t raw = s.width / 8 * s.rows;
    const uint32_t n = s.type == fn::StripType::G4 ? static_cast<uint32_t>(s.data.size()) : raw;
    head[8 + 4 * k] = static_cast<uint8_t>(s.type);
    head[9 + 4 * k] = s.rows;
    bo::putU16BE(head.data() + 10 + 4 * k, static_cast<uint16_t>(n));
    dataAt.push_back(at + length);
    length += s.type == fn::StripType::G4 ? n : (raw + 3) & ~3u;
  }
  if (!writeAll(c->stream, head.data(), head.size())) return noSpace(kRoutineTiles);
  for (size_t k = 0; k < strips.size(); ++k) {
    Strip& s = strips[k];
    if (s.type == fn::StripType::G4) {
      if (!writeAll(c->stream, s.data.data(), s.data.size())) return noSpace(kRoutineTiles);
      continue;
    }
    const std::vector<uint8_t> zeros(((s.width / 8 * s.rows) + 3) & ~3u, 0);
    if (!writeAll(c->stream, zeros.data(), zeros.size())) return noSpace(kRoutineTiles);
    c->placeholders.push_back({dataAt[k], std::move(s)});
  }
  const size_t tile = static_cast<size_t>(row) * static_cast<size_t>(c->across) + static_cast<size_t>(column);
  bo::putU32BE(c->directory.data() + 8 * tile, static_cast<uint32_t>(at - c->dataStart));
  bo::putU32BE(c->directory.data() + 8 * tile + 4, static_cast<uint32_t>(length));
  strips.clear();
  return 0;
}

// The reduced image goes behind the full image's data, which the file's
// one directory entry {1, offset, length} describes.
int32_t previewStart(TiledCtx* c, RastHeaderObject* header) {
  uint8_t head[20];
  if (!seekTo(c->stream, c->start) || FLR_Read(c->stream, head, sizeof head) != static_cast<int32_t>(sizeof head))
    return kSeekFailed;
  if (bo::getU32BE(head) != kMagic || bo::getU32BE(head + 4) < 1 || bo::getU32BE(head + 8) != 1) return kHeaderFailed;
  const int64_t mainEnd = c->start + int64_t{bo::getU32BE(head + 12)} + bo::getU32BE(head + 16);
  const int32_t end32 = FLR_Seek(c->stream, 0, FLR_SEEK_END);
  if (end32 < 0 || end32 < mainEnd) return kSeekFailed;
  c->dataStart = end32;
  if (HEL_WriteHeader(header, c->stream) != 0) return kHeaderFailed;
  if (tellOf(c->stream) != c->dataStart + kImageHeader) return kSeekFailed;
  if (!writeAll(c->stream, c->directory.data(), c->directory.size())) return noSpace(kRoutineStart);
  return 0;
}

int32_t tiledStart(TiledCtx* c, RastHeaderObject* header) {
  c->start = tellOf(c->stream);
  if (c->start < 0) return kSeekFailed;
  c->dataStart = c->start + kHeaderAt;
  c->band = 0;
  c->placeholders.clear();
  for (auto& col : c->columns) col.clear();
  std::fill(c->directory.begin(), c->directory.end(), 0);
  c->preview = header->previewType == 1;
  if (c->preview) return previewStart(c, header);
  // The file directory (one image, completed at the end) and zeros up to
  // the image header. The file starts with the FileNet mark 12 34 56 78,
  // which the header library's recogniser and reader look for.
  std::vector<uint8_t> lead(static_cast<size_t>(kHeaderAt), 0);
  bo::putU32BE(lead.data(), kMagic);
  bo::putU32BE(lead.data() + 4, 1);
  if (!writeAll(c->stream, lead.data(), lead.size())) return noSpace(kRoutineStart);
  if (HEL_WriteHeader(header, c->stream) != 0) return kHeaderFailed;
  if (tellOf(c->stream) != c->dataStart + kImageHeader) return kSeekFailed;
  if (!writeAll(c->stream, c->directory.data(), c->directory.size())) return noSpace(kRoutineStart);
  return 0;
}

int32_t tiledData(PipeLine* pipe, TiledCtx* c) {
  const int64_t row64 = c->band / c->stripsPerTile;
  if (row64 >= c->down) return 0;  // lines past the image
  const int32_t row = static_cast<int32_t>(row64);
  const int32_t stripInTile = static_cast<int32_t>(c->band % c->stripsPerTile);
  const int32_t tileHeight = tileHeightOf(c, row);
  const int32_t firstRow = stripInTile * static_cast<int32_t>(c->stripRows);
  if (firstRow >= tileHeight) {
    ++c->band;
    return 0;
  }
  const uint32_t rows = std::min<uint32_t>(c->stripRows, static_cast<uint32_t>(tileHeight - firstRow));
  const bool tileDone = firstRow + static_cast<int32_t>(rows) >= tileHeight;
  ICL_ResetInput(pipe);
  for (int32_t i = 0; i < c->across; ++i) {
    TransBuffer* in = ICL_GetNextInBuf(pipe);
    if (in == nullptr) return kRebuildFailed;
    Strip s;
    s.rows = static_cast<uint8_t>(rows);
    s.codedWidth = static_cast<uint32_t>(tileWidthOf(c, i));
    s.width = (s.codedWidth + 7) & ~7u;
    const uint32_t raw = s.width / 8 * rows;
    s.data.assign(in->data, in->data + in->length);
    if (in->length <= raw) {
      trl_ReverseBits(s.data.data(), static_cast<uint32_t>(s.data.size()));
    } else {
      s.type = fn::StripType::Raw;
    }
    c->columns[static_cast<size_t>(i)].push_back(std::move(s));
    if (tileDone) {
      const int32_t st = writeTile(c, i, row);
      if (st != 0) return st;
    }
  }
  ++c->band;
  return 0;
}

// Decodes a raw strip's G4 data into its rows and writes them into their
// placeholder.
int32_t rebuild(Stream* stream, const Placeholder& p) {
  const Strip& s = p.strip;
  const uint32_t lineBytes = s.width / 8;
  std::vector<uint8_t> rows(static_cast<size_t>(lineBytes) * s.rows, 0);
  PipeLine* inner = ICL_OpenPipeLine();
  if (inner == nullptr) return kRebuildFailed;
  int r = TRL_OpenDATAtoPL(inner, s.data.data(), static_cast<uint32_t>(s.data.size()));
  r |= TRL_OpenFlipBits(inner, 0);
  r |= TRL_OpenG4G3toTBL(inner, static_cast<uint16_t>(s.codedWidth), s.rows - 1, 0, 0, 12, nullptr);
  r |= TRL_OpenTBLtoMSB(inner, static_cast<uint16_t>(s.codedWidth));
  r |= TRL_OpenBand(inner, rows.data(), s.rows, static_cast<uint16_t>(lineBytes));
  if (r == 0) r = ICL_PoolCopy(inner);
  ICL_ClosePipeLine(inner);
  if (r != 0) return kRebuildFailed;
  if (!seekTo(stream, p.position)) return kSeekFailed;
  if (!writeAll(stream, rows.data(), rows.size())) return noSpace(kRoutineRebuild);
  return 0;
}

int32_t tiledEnd(TiledCtx* c) {
  // Tiles of an image that ended early.
  const int32_t row = static_cast<int32_t>(std::min<int64_t>(c->band / c->stripsPerTile, c->down - 1));
  for (int32_t i = 0; i < c->across; ++i) {
    const int32_t st = writeTile(c, i, row);
    if (st != 0) return st;
  }
  const int32_t end32 = FLR_Seek(c->stream, 0, FLR_SEEK_END);
  if (end32 < 0) return kSeekFailed;
  for (const Placeholder& p : c->placeholders) {
    const int32_t st = rebuild(c->stream, p);
    if (st != 0) return st;
  }
  c->placeholders.clear();
  // The image entry of the file directory, then the tile directory. A
  // reduced image is the second entry (kind 0) behind the full image's.
  uint8_t block[12];
  bo::putU32BE(block, c->preview ? 0 : 1);
  bo::putU32BE(block + 4, static_cast<uint32_t>(c->dataStart - c->start));
  bo::putU32BE(block + 8, static_cast<uint32_t>(end32 - c->dataStart));
  uint8_t count[4];
  bo::putU32BE(count, c->preview ? 2 : 1);
  if (!seekTo(c->stream, c->start + 4)) return kSeekFailed;
  if (!writeAll(c->stream, count, sizeof count)) return noSpace(kRoutineEnd);
  if (!seekTo(c->stream, c->start + (c->preview ? 20 : 8))) return kSeekFailed;
  if (!writeAll(c->stream, block, sizeof block)) return noSpace(kRoutineEnd);
  if (!seekTo(c->stream, c->dataStart + kImageHeader)) return kSeekFailed;
  if (!writeAll(c->stream, c->directory.data(), c->directory.size())) return noSpace(kRoutineEnd);
  if (!seekTo(c->stream, end32)) return kSeekFailed;
  return 0;
}

struct TiledStage {
  TiledCtx ctx;
  RastHeaderObject* header = nullptr;
};

int tiledStage(PipeLine* pipe, void* context, int message) {
  auto* t = static_cast<TiledStage*>(context);
  TiledCtx* c = &t->ctx;
  int32_t st = 0;
  switch (message) {
    case ICL_MSG_START:
      st = tiledStart(c, t->header);
      break;
    case ICL_MSG_DATA:
      st = tiledData(pipe, c);
      break;
    case ICL_MSG_END:
      st = tiledEnd(c);
      break;
    case ICL_MSG_CLOSE:
      trl::freeContext(t);
      return 0;
    default:
      return 0;
  }
  return st == 0 ? 0 : failed(st);
}

// ---- Banded ----

struct BandedCtx {
  Stream* stream = nullptr;
  RastHeaderObject* header = nullptr;
  std::vector<uint8_t> directory;
  int64_t directoryAt = 0;
  size_t next = 0;
  std::vector<uint8_t> band;
};

int bandedFailed(int32_t argument) {
  MSG_LogMsg_Named(kRoutineFailed, MSG_FILENET_DAMAGED, argument, 0, kSource, __LINE__);
  return ICL_ERROR;
}

int bandedStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<BandedCtx*>(context);
  switch (message) {
    case ICL_MSG_START: {
      const int64_t base = tellOf(c->stream);
      c->next = 0;
      if (base < 0 || HEL_WriteHeader(c->header, c->stream) != 0) return bandedFailed(2);
      c->directoryAt = tellOf(c->stream);
      if (!writeAll(c->stream, c->directory.data(), c->directory.size())) return bandedFailed(3);
      return 0;
    }
    case ICL_MSG_DATA: {
      TransBuffer* in = trl::firstInput(pipe);
      if (in == nullptr) return ICL_ERROR;
      const size_t bands = c->directory.size() / 4;
      if (c->next >= bands) return 0;  // lines past the image
      const uint32_t length = (in->length + 3) & ~3u;
      if (length > 0xFFFF) return bandedFailed(1);
      c->band.assign(length, 0);
      if (in->length != 0) std::memcpy(c->band.data(), in->data, in->length);
      trl_ReverseBits(c->band.data(), in->length);
      if (!writeAll(c->stream, c->band.data(), c->band.size())) return bandedFailed(1);
      bo::putU16BE(c->directory.data() + 4 * c->next + 2, static_cast<uint16_t>(length));
      ++c->next;
      return 0;
    }
    case ICL_MSG_END: {
      const int64_t end = tellOf(c->stream);
      if (end < 0 || !seekTo(c->stream, c->directoryAt) ||
          !writeAll(c->stream, c->directory.data(), c->directory.size()) || !seekTo(c->stream, end))
        return bandedFailed(3);
      return 0;
    }
    case ICL_MSG_CLOSE:
      trl::freeContext(c);
      return 0;
    default:
      return 0;
  }
}

}  // namespace

TARVEX_API int TRL_OpenFileNetWrite(PipeLine* pipe, Stream* stream, RastHeaderObject* header, uint16_t stripRows) {
  RastHeaderInfo* info = HEL_QueryUsefulInfo(header);
  if (info == nullptr || stream == nullptr || stripRows == 0 || stripRows > 255) return -1;
  const int32_t width = info->paddedWidth, height = info->paddedLength;
  const int32_t tw = info->tileWidth, tl = info->tileLength;
  if (width <= 0 || height <= 0 || tw <= 0 || tl <= 0 || tw > 0xFFF0) return -1;
  const int64_t across = ceilDiv(width, tw), down = ceilDiv(height, tl);
  if (across * down > 0xFFFF) return -1;
  auto* t = trl::newContext<TiledStage>();
  if (t == nullptr) return -1;
  TiledCtx* c = &t->ctx;
  t->header = header;
  c->stream = stream;
  c->width = width;
  c->height = height;
  c->tileWidth = tw;
  c->tileLength = tl;
  c->across = static_cast<int32_t>(across);
  c->down = static_cast<int32_t>(down);
  c->stripRows = stripRows;
  c->stripsPerTile = static_cast<int32_t>(ceilDiv(tl, stripRows));
  c->directory.assign(static_cast<size_t>(across * down) * 8, 0);
  c->columns.resize(static_cast<size_t>(across));
  // The tiles are written unrotated.
  const int32_t rotation = 0;
  std::memcpy(info->formatArea, &rotation, sizeof rotation);
  return trl::addStage(pipe, tiledStage, t, 0, ICL_KIND_SINK);
}

TARVEX_API int TRL_OpenFNTBandWrite(PipeLine* pipe, Stream* stream, RastHeaderObject* header, uint16_t bandRows) {
  RastHeaderInfo* info = HEL_QueryUsefulInfo(header);
  if (info == nullptr || stream == nullptr || bandRows == 0 || bandRows > 255) return -1;
  const int32_t height = info->paddedLength;
  if (height <= 0 || info->paddedWidth <= 0) return -1;
  const int64_t bands = ceilDiv(height, bandRows);
  if (bands > 0xFFFF) return -1;
  auto* c = trl::newContext<BandedCtx>();
  if (c == nullptr) return -1;
  c->stream = stream;
  c->header = header;
  info->formatId = static_cast<int32_t>(HeaderFormatId::FileNetBanded);
  info->stripCount = static_cast<int32_t>(bands);
  c->directory.assign(static_cast<size_t>(bands) * 4, 0);
  for (int64_t k = 0; k < bands; ++k) {
    const int32_t rest = height % bandRows;
    c->directory[static_cast<size_t>(4 * k)] = static_cast<uint8_t>(fn::StripType::G4);
    c->directory[static_cast<size_t>(4 * k + 1)] =
        static_cast<uint8_t>(k + 1 == bands && rest != 0 ? rest : bandRows);
  }
  return trl::addStage(pipe, bandedStage, c, 0, ICL_KIND_SINK);
}
