// The FileNet sources: the tiled reader takes the tiles of a tiled FileNet
// file by its tile directory and sends, per message, the next strip of every
// tile column as G4 data; the banded reader sends one band per message. A
// tile or band that cannot be read whole becomes white and the run ends with
// a warning.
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

// Provides two pipeline sources that share one shape: an open function checks the header, fills a
// context and adds a stage function that acts on messages. START puts the stream in place and
// resets the counters, and each DATA message turns stored strips into G4 output until
// ICL_FINISHED. In the tiled source, a DATA message loads a new row of tiles once the strips of
// the last row are used up. Both contexts keep the caller's stream pointer, so the stream must
// stay valid while the stage runs. Unreadable data sets the context's warning flag, which is
// reported at END.
constexpr const char* kSource = "fntread";
constexpr uint32_t kImageHeader = 40;
constexpr uint32_t kDirEntry = 8;
constexpr uint32_t kStripEntry = 4;
// A tile holds at most 1024 x 1024 pixels: raw it is 128 KiB. A directory
// length past this is damage, and the tile is taken as unreadable.
constexpr uint32_t kLargestTile = 1u << 20;
constexpr uint32_t kTiledSlack = 100;
constexpr uint32_t kBandedSlack = 300;

// One strip of a loaded tile. The row count is a single byte, so a strip holds at most 255 rows;
// offset and length are cut to lie within the tile's bytes.
struct Strip {
  uint8_t type = 0;
  uint8_t rows = 0;
  uint32_t offset = 0;  // in the tile's bytes
  uint32_t length = 0;
};

// The tile now loaded for one tile column. Empty bytes together with listed strips mark a tile
// that could not be read and is sent as white.
struct Column {
  std::vector<uint8_t> bytes;
  std::vector<Strip> strips;
  int32_t width = 0;
  int32_t height = 0;
};

// Logs a failure code by its kind and answers ICL_ERROR for every code, so callers can return the
// result directly.
int logFailure(int32_t code) {
  if (code == fn::kUnknownType) {
    MSG_DispError_Named(fn::kRoutineRead, code, MSG_UNKNOWN_DATA_TYPE, 0, 0, kSource, __LINE__);
    MSG_ChangeMode(MSG_GetCurMode() & ~2);
    MSG_LogMsg_Named(fn::kRoutineRead, MSG_FILENET_NOT_G4, 0, 0, kSource, __LINE__);
  } else {
    MSG_LogMsg_Named(fn::kRoutineRead, MSG_FILENET_DAMAGED, code, 0, kSource, __LINE__);
  }
  return ICL_ERROR;
}

int32_t tellOf(Stream* s) { return FLR_Seek(s, 0, FLR_SEEK_CUR); }

bool seekTo(Stream* s, int64_t at) {
  // The range is tested before the cast, as a larger position would not fit the 32-bit argument.
  // Comparing the answer with the wanted position turns a failed seek into false.
  return at >= 0 && at <= INT32_MAX && FLR_Seek(s, static_cast<int32_t>(at), FLR_SEEK_SET) == at;
}

// Strips of all-white rows covering a tile of `height` rows.
std::vector<Strip> whiteStrips(int32_t height) {
  std::vector<Strip> strips;
  // The last strip takes only the rows that are left, so the row counts add up to the tile's
  // height; a height of 0 gives no strips.
  for (int32_t at = 0; at < height; at += fn::kStripRows)
    strips.push_back({0, static_cast<uint8_t>(std::min<int32_t>(fn::kStripRows, height - at)), 0, 0});
  return strips;
}

// ---- Tiled ----

struct TiledCtx {
  Stream* stream = nullptr;
  int32_t width = 0, height = 0, tileWidth = 0, tileLength = 0, rotation = 0;
  int32_t across = 0, down = 0;
  // Tile offsets in the directory are counted from here.
  int64_t dataStart = 0;
  // Eight bytes per tile, row by row: big-endian offset, then big-endian length.
  std::vector<uint8_t> directory;
  std::vector<Column> columns;
  int32_t row = -1;        // tile row loaded
  size_t band = 0;         // next strip of the loaded tiles
  // The largest strip count among the loaded tiles.
  size_t bandsInRow = 0;
  bool warning = false;
};

// Reads one tile whole and lists its strips; an unreadable tile becomes
// white. Answers 0 or a strip failure code.
int32_t loadTile(TiledCtx* c, int32_t column, int32_t row) {
  Column& col = c->columns[static_cast<size_t>(column)];
  // The answer can be ignored: the open function has checked the sizes, and column and row stay
  // below across and down.
  trl_FileNetTileSize(c->width, c->height, c->tileWidth, c->tileLength, c->rotation, column, row, &col.width,
                      &col.height);
  // With 3 tiles across, column 1 of row 2 is tile 7, whose entry starts at byte 56 of the
  // directory.
  const size_t tile = static_cast<size_t>(row) * static_cast<size_t>(c->across) + static_cast<size_t>(column);
  const uint8_t* e = c->directory.data() + tile * kDirEntry;
  const uint32_t offset = bo::getU32BE(e), length = bo::getU32BE(e + 4);
  col.strips.clear();
  col.bytes.clear();
  // The magic and strip count read below need 8 bytes, and the upper bound keeps a damaged length
  // from causing a huge allocation.
  bool readable = length >= 8 && length <= kLargestTile && seekTo(c->stream, c->dataStart + offset);
  if (readable) {
    col.bytes.resize(length);
    readable = FLR_HugeRead(c->stream, col.bytes.data(), length) == static_cast<int32_t>(length);
  }
  if (!readable) {
    col.bytes.clear();
    col.strips = whiteStrips(col.height);
    c->warning = true;
    return 0;
  }
  // Unlike an unreadable tile, one that is read whole but has a wrong magic or strip count ends
  // the run with an error.
  if (bo::getU32BE(col.bytes.data()) != fn::kTileMagic) return -4;
  const uint32_t count = bo::getU32BE(col.bytes.data() + 4);
  // Dividing the length, not multiplying the count, avoids overflow: a tile of 108 bytes allows at
  // most 25 strips.
  if (count > (length - 8) / kStripEntry) return -4;
  // Strip data follows the table without stored offsets, so each offset is the sum of the lengths
  // before it. With 3 strips the data starts at byte 20.
  uint64_t at = 8 + uint64_t{count} * kStripEntry;
  for (uint32_t k = 0; k < count; ++k) {
    const uint8_t* s = col.bytes.data() + 8 + k * kStripEntry;
    // The offset is cut to the tile's length first, so the subtraction below cannot go under zero.
    // In a tile of 150 bytes, a strip of 50 at 120 keeps 30 bytes, and the next one gets offset
    // 150 and length 0.
    Strip strip{s[0], s[1], static_cast<uint32_t>(std::min<uint64_t>(at, length)), bo::getU16BE(s + 2)};
    // Data running past the tile are cut at its end.
    strip.length = static_cast<uint32_t>(std::min<uint64_t>(strip.length, length - strip.offset));
    // Advances by the stored length, not the cut one; the sum is 64-bit because the largest strip
    // table could overflow 32 bits.
    at += bo::getU16BE(s + 2);
    col.strips.push_back(strip);
  }
  return 0;
}

int32_t loadRow(TiledCtx* c, int32_t row) {
  c->bandsInRow = 0;
  for (int32_t i = 0; i < c->across; ++i) {
    const int32_t st = loadTile(c, i, row);
    if (st != 0) return st;
    c->bandsInRow = std::max(c->bandsInRow, c->columns[static_cast<size_t>(i)].strips.size());
  }
  // Set only after every tile has loaded, so a failure leaves the row number unchanged.
  c->row = row;
  c->band = 0;
  return 0;
}

int tiledStart(PipeLine* pipe, TiledCtx* c) {
  // The stream must stand at the tile directory when START arrives; the data origin lies 40 bytes
  // before it.
  c->dataStart = int64_t{tellOf(c->stream)} - kImageHeader;
  c->row = -1;
  c->band = c->bandsInRow = 0;
  c->warning = false;
  const uint32_t bytes = static_cast<uint32_t>(c->directory.size());
  if (c->dataStart < 0 || FLR_HugeRead(c->stream, c->directory.data(), bytes) != static_cast<int32_t>(bytes)) {
    MSG_LogMsg_Named(fn::kRoutineRead, MSG_FILENET_DAMAGED, -1, 0, kSource, __LINE__);
    return ICL_ERROR;
  }
  return ICL_SendMsg(pipe, ICL_MSG_START);
}

int tiledData(PipeLine* pipe, TiledCtx* c) {
  if (c->row < 0 || c->band >= c->bandsInRow) {
    // The next row of tiles; a row of tiles without strips is passed over.
    do {
      if (c->row + 1 >= c->down) return ICL_FINISHED;
      const int32_t st = loadRow(c, c->row + 1);
      if (st != 0) return logFailure(st);
    } while (c->bandsInRow == 0);
  }
  ICL_ResetOutput(pipe);
  // Every column takes a buffer, even an empty one, so buffer order matches column order.
  for (Column& col : c->columns) {
    TransBuffer* out = ICL_GetNextOutBuf(pipe);
    if (out == nullptr) return ICL_ERROR;
    out->length = 0;
    if (c->band >= col.strips.size()) continue;  // a tile with fewer strips
    const Strip& s = col.strips[c->band];
    uint32_t n = 0;
    // A white tile has no bytes, so it passes a null pointer and length 0.
    const int32_t st = trl_FileNetStripToG4(s.type, s.rows, col.bytes.empty() ? nullptr : col.bytes.data() + s.offset,
                                            col.bytes.empty() ? 0 : s.length, static_cast<uint32_t>(col.width),
                                            out->data, out->capacity, kTiledSlack, &n);
    if (st != 0) return logFailure(st);
    out->length = n;
  }
  ++c->band;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

int endWithWarning(PipeLine* pipe, bool warning) {
  if (warning) MSG_DispInfo(MSG_FILENET_DAMAGED, 18, 0, 0);
  return ICL_SendMsg(pipe, ICL_MSG_END);
}

int tiledStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<TiledCtx*>(context);
  switch (message) {
    case ICL_MSG_START:
      return tiledStart(pipe, c);
    case ICL_MSG_DATA:
      return tiledData(pipe, c);
    case ICL_MSG_END:
      return endWithWarning(pipe, c->warning);
    case ICL_MSG_CLOSE:
      return trl::closeStage(pipe, c);
    default:
      return ICL_SendMsg(pipe, message);
  }
}

// ---- Banded ----

struct BandedCtx {
  Stream* stream = nullptr;
  int32_t width = 0;
  int64_t dataStart = 0;
  std::vector<FileNetBand> bands;
  size_t next = 0;
  std::vector<uint8_t> data;
  bool warning = false;
};

int bandedData(PipeLine* pipe, BandedCtx* c) {
  if (c->next >= c->bands.size()) return ICL_FINISHED;
  // Works on a copy, so changing the type to white below leaves the stored list intact for another
  // START.
  FileNetBand band = c->bands[c->next++];
  c->data.resize(band.length);
  // Bands are read one after another from the current position, which is why START seeks to the
  // first one.
  if (band.length != 0 &&
      FLR_HugeRead(c->stream, c->data.data(), band.length) != static_cast<int32_t>(band.length)) {
    band.type = static_cast<uint8_t>(fn::StripType::White);
    c->warning = true;
  }
  TransBuffer* out = trl::firstOutput(pipe);
  if (out == nullptr) return ICL_ERROR;
  uint32_t n = 0;
  const int32_t st = trl_FileNetStripToG4(band.type, band.rows, c->data.data(), band.length,
                                          static_cast<uint32_t>(c->width), out->data, out->capacity, kBandedSlack, &n);
  if (st != 0) return logFailure(st);
  out->length = n;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

int bandedStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<BandedCtx*>(context);
  switch (message) {
    case ICL_MSG_START:
      c->next = 0;
      c->warning = false;
      if (!seekTo(c->stream, c->dataStart)) {
        MSG_LogMsg_Named(fn::kRoutineRead, MSG_FILENET_NOT_G4, 0, 0, kSource, __LINE__);
        return ICL_ERROR;
      }
      return ICL_SendMsg(pipe, ICL_MSG_START);
    case ICL_MSG_DATA:
      return bandedData(pipe, c);
    case ICL_MSG_END:
      return endWithWarning(pipe, c->warning);
    case ICL_MSG_CLOSE:
      return trl::closeStage(pipe, c);
    default:
      return ICL_SendMsg(pipe, message);
  }
}

// Rounds up for positive values: 1000 by 300 gives 4. The 64-bit sum cannot overflow for 32-bit
// inputs.
int64_t ceilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

}  // namespace

TARVEX_API int trl_FileNetTileSize(int32_t width, int32_t height, int32_t tileWidth, int32_t tileLength,
                                   int32_t rotation, int32_t column, int32_t row, int32_t* tileW, int32_t* tileH) {
  if (tileW == nullptr || tileH == nullptr || width <= 0 || height <= 0 || tileWidth <= 0 || tileLength <= 0)
    return -1;
  const int64_t across = ceilDiv(width, tileWidth), down = ceilDiv(height, tileLength);
  if (column < 0 || row < 0 || column >= across || row >= down) return -1;
  // A remainder of 0 means the edge tile is full size. A width of 1000 with tiles of 300 leaves
  // 100 for the narrow column, which is column 3 at rotation 0 and column 0 at rotation 90.
  const int32_t narrow = width % tileWidth == 0 ? tileWidth : width % tileWidth;
  const int32_t shortRow = height % tileLength == 0 ? tileLength : height % tileLength;
  const bool narrowFirst = rotation == 90 || rotation == 180;
  const bool shortFirst = rotation == 180 || rotation == 270;
  const int64_t narrowColumn = narrowFirst ? 0 : across - 1;
  const int64_t shortRowAt = shortFirst ? 0 : down - 1;
  *tileW = column == narrowColumn ? narrow : tileWidth;
  *tileH = row == shortRowAt ? shortRow : tileLength;
  return 0;
}

TARVEX_API int TRL_OpenFileNetRead(PipeLine* pipe, RastHeaderObject* header, Stream* stream) {
  RastHeaderInfo* info = HEL_QueryUsefulInfo(header);
  if (info == nullptr || stream == nullptr) return -1;
  const int32_t width = info->paddedWidth, height = info->paddedLength;
  const int32_t tw = info->tileWidth, tl = info->tileLength;
  // Tiles are at most 16-bit wide and long (a white tile is cut into strips).
  if (width <= 0 || height <= 0 || tw <= 0 || tl <= 0 || tw > 0xFFF0 || tl > 0xFFFF) return -1;
  const int64_t across = ceilDiv(width, tw), down = ceilDiv(height, tl);
  // The tile count of the format is a 16-bit field.
  if (across * down > 0xFFFF) return -1;
  auto* c = trl::newContext<TiledCtx>();
  if (c == nullptr) return -1;
  c->stream = stream;
  c->width = width;
  c->height = height;
  c->tileWidth = tw;
  c->tileLength = tl;
  // Copies the raw bytes in the machine's own order; values other than 90, 180 and 270 act as no
  // rotation in the tile sizes.
  std::memcpy(&c->rotation, info->formatArea, sizeof c->rotation);
  c->across = static_cast<int32_t>(across);
  c->down = static_cast<int32_t>(down);
  // Only sized here; START reads exactly this many bytes into it.
  c->directory.assign(static_cast<size_t>(across * down) * kDirEntry, 0);
  c->columns.resize(static_cast<size_t>(across));
  return trl::addStage(pipe, tiledStage, c, fn::kStripUnit, ICL_KIND_SOURCE);
}

TARVEX_API int TRL_OpenBandedRead(PipeLine* pipe, RastHeaderObject* header, Stream* stream) {
  RastHeaderInfo* info = HEL_QueryUsefulInfo(header);
  if (info == nullptr || stream == nullptr) return -1;
  const int32_t count = info->stripCount;
  if (info->paddedWidth <= 0 || info->paddedWidth > 0xFFF0 || count <= 0 || count > 0xFFFF) return -1;
  auto* c = trl::newContext<BandedCtx>();
  if (c == nullptr) return -1;
  c->stream = stream;
  c->width = info->paddedWidth;
  // Stops at the end of the list or at the header's count, whichever comes first, so even a
  // circular list ends.
  for (auto* b = static_cast<const FileNetBand*>(info->bandData); b != nullptr && c->bands.size() < static_cast<size_t>(count);
       b = b->next)
    c->bands.push_back(*b);
  // Without an offset table the first band is taken to follow 8 bytes and 4 more per band: 10
  // bands give 48.
  c->dataStart = info->stripOffsets != nullptr ? info->stripOffsets[0] : 8 + 4 * int64_t{count};
  return trl::addStage(pipe, bandedStage, c, fn::kStripUnit, ICL_KIND_SOURCE);
}
