// The CCITT Group 3 and Group 4 decoding stage: compressed bytes in, TBL
// lines out, for whole-image streams (G4, G3 one- and two-dimensional, the
// TIFF form of Modified Huffman) and for tiled images, whose tiles become
// per-tile line records for the tile-combining stage, or are joined into
// full lines here on its behalf when it is the only child (for FileNet
// files a narrower edge column and shorter bands decoded at their own
// size). Also the Group 4 test with which the header library recognises
// headerless G4 data.
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "../codecs/ccitt_decoder.h"
#include "../engine/engine_internal.h"
#include "../engine/trl_stage.h"
#include "ccitt_tiles.h"
#include "tarvex_messages.h"

namespace {

using tarvex::ccitt::Coding;
using tarvex::ccitt::Decoder;
using tarvex::ccitt::Step;

constexpr const char* kSource = "trlg4g3";
// Restart points are noted every this many lines.
constexpr int32_t kRestartInterval = 64;
// Feeding that takes no byte this often in a row means the window cannot
// hold a line: the data is given up.
constexpr int kMaxStalls = 2;
// A line the data did not deliver: four entries tile width + 1.
constexpr int kWhiteEntries = 4;

struct Tile {
  std::vector<uint8_t*> blocks;  // chain of line blocks, reused band after band
};

// How a tiled image's edge tiles are coded. Tiles of TIFF and the raster
// objects are all of the tile width, bands of lines per tile from the top.
// FileNet files code the narrow column (width mod tile width) at its own
// width, first or last, and cut tile rows of tileLength lines, whose short
// row (height mod tileLength) comes first or last, into bands.
struct TileLayout {
  bool narrowColumn = false;  // the edge column is coded at its own width
  bool narrowFirst = false;
  bool tileRows = false;   // bands follow the tile rows below
  int32_t height = 0;
  int32_t tileLength = 0;
  bool shortFirst = false;
  int32_t tileRow = 0;     // tile row of the next band
  int32_t rowDone = 0;     // lines of that tile row already in bands
};

struct G4G3Context {
  Decoder decoder;
  RslDataType dataType = RSL_DT_NONE;
  bool tiled = false;
  int width = 0;
  int tileWidth = 0;
  TileLayout layout;
  int32_t bandLines = 0;  // lines of the band being decoded
  int32_t tileLines = 0;  // lines sent in earlier bands
  int32_t lastLine = 0;  // 0-based number of the last line to deliver
  int32_t linesPerTile = 0;
  size_t blockBytes = 0;  // size of the tiles' record blocks
  int32_t lines = 0;  // lines completed
  bool holding = false;
  const uint16_t* held = nullptr;
  int heldEntries = 0;
  bool finished = false;
  bool reported = false;
  RastCon* con = nullptr;
  bool keep = false;
  bool restarts = false;
  int32_t lastRestart = -1;
  std::vector<Tile> tiles;
  tarvex::ccitt::BandRows band;  // the band, when it is combined here
  std::vector<uint16_t> whiteLine;  // four entries tile width + 1, and room behind them

  ~G4G3Context() {
    for (Tile& t : tiles)
      for (uint8_t* b : t.blocks) RMM_Free(b);
  }
};

// The pipeline data types this stage decodes; any other is refused.
std::optional<RslDataType> decodedType(int32_t dataType) {
  switch (dataType) {
    case RSL_DT_G4:
    case RSL_DT_G3_STRIP:
    case RSL_DT_G3_TIFF:
    case RSL_DT_G3_2D:
    case RSL_DT_G4_TILED:
    case RSL_DT_G3_TILED:
      return static_cast<RslDataType>(dataType);
    default:
      return std::nullopt;
  }
}

Coding codingOf(RslDataType dataType) {
  switch (dataType) {
    case RSL_DT_G3_STRIP:
    case RSL_DT_G3_TILED:
      return Coding::G3OneD;
    case RSL_DT_G3_TIFF:
      return Coding::G3OneDAligned;
    case RSL_DT_G3_2D:
      return Coding::G3TwoD;
    default:
      return Coding::G4;
  }
}

bool isTiled(RslDataType dataType) { return dataType == RSL_DT_G4_TILED || dataType == RSL_DT_G3_TILED; }

// The header data types that the G4 test accepts, with the coding each
// selects.
std::optional<Coding> testedCoding(RasterDataType dataType) {
  switch (dataType) {
    case RasterDataType::G4MonoLsb:
    case RasterDataType::G4MonoMsb:
    case RasterDataType::G4StripsMsb:
    case RasterDataType::G4TilesMsb:
      return Coding::G4;
    case RasterDataType::G3Msb:
      return Coding::G3OneD;
    default:
      return std::nullopt;
  }
}

// Invalid data: reported once per stage, and the pipe carries the mark.
void reportBadData(PipeLine* pipe, G4G3Context* c, int32_t line) {
  pipe->dataError = 1;
  if (c->reported) return;
  c->reported = true;
  MSG_LogMsg_Named(0, MSG_CCITT_BAD_DATA, line, 0, kSource, __LINE__);
}

int sendLine(PipeLine* pipe, const uint16_t* line, int entries) {
  TransBuffer* out = trl::FirstOutput(pipe);
  if (out == nullptr) return ICL_ERROR;
  out->data = reinterpret_cast<uint8_t*>(const_cast<uint16_t*>(line));
  out->length = static_cast<uint32_t>(entries) * 2;
  // Packed lines wanted, the usual case of loading a page: a TBL-to-MSB
  // stage as the only child gets its packed line painted here, while the
  // line is still in the cache, and sent on on its behalf.
  Trans* self = pipe->current;
  if (self->childCount == 1) {
    Trans* child = self->children[0];
    if (trl::paintPackedFor(child, line, static_cast<uint32_t>(entries)))
      return icl::sendOnBehalf(pipe, child, ICL_MSG_DATA);
  }
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

int flushHeld(PipeLine* pipe, G4G3Context* c) {
  if (!c->holding) return 0;
  c->holding = false;
  return sendLine(pipe, c->held, c->heldEntries);
}

// A completed line is held until the next one completes; then both go. At
// the line limit what is held goes and the stage ends.
int lineDone(PipeLine* pipe, G4G3Context* c) {
  const Decoder& d = c->decoder;
  const int32_t number = c->lines++;
  if (number >= c->lastLine) {
    c->finished = true;
    int r = flushHeld(pipe, c);
    if (r != 0) return r;
    r = sendLine(pipe, d.line(), d.lineEntries());
    return r != 0 ? r : ICL_FINISHED;
  }
  if (!c->holding) {
    c->holding = true;
    c->held = d.line();
    c->heldEntries = d.lineEntries();
    return 0;
  }
  int r = flushHeld(pipe, c);
  if (r != 0) return r;
  return sendLine(pipe, d.line(), d.lineEntries());
}

void noteRestart(G4G3Context* c) {
  if (!c->restarts || c->lines % kRestartInterval != 0 || c->lines == c->lastRestart) return;
  if (!c->decoder.atLineStart()) return;
  c->lastRestart = c->lines;
  const uint64_t bit = c->decoder.streamBit();
  const bool oneD = c->dataType == RSL_DT_G3_STRIP || c->dataType == RSL_DT_G3_TIFF;
  const Decoder& d = c->decoder;
  RSL_NAddSS(c->con, 0, static_cast<uint32_t>(bit >> 3), c->lines, static_cast<uint32_t>(bit & 7),
             oneD ? 0 : static_cast<uint32_t>(d.referenceEntries()) * 2, oneD ? nullptr : d.reference());
}

// Decodes every line the window holds. Answers 0 when more data is wanted.
int runDecoder(PipeLine* pipe, G4G3Context* c) {
  Decoder& d = c->decoder;
  for (;;) {
    noteRestart(c);
    const Step s = d.next();
    switch (s) {
      case Step::NeedData:
        return 0;
      case Step::Line: {
        const int r = lineDone(pipe, c);
        if (r != 0) return r;
        break;
      }
      case Step::EndOfData: {
        c->finished = true;
        int r = flushHeld(pipe, c);
        if (r != 0) return r;
        if (d.partialLine()) {
          r = sendLine(pipe, d.line(), d.lineEntries());
          if (r != 0) return r;
        }
        return ICL_FINISHED;
      }
      case Step::Invalid:
      case Step::MissingEol: {
        reportBadData(pipe, c, c->lines + 1);
        if (d.coding() == Coding::G4) {
          // G4 cannot find its way back into the stream: stop here, also
          // without the held line, which may already be wrong.
          c->finished = true;
          c->holding = false;
          return ICL_FINISHED;
        }
        d.resynchronise();
        const int r = flushHeld(pipe, c);
        if (r != 0) return r;
        const int r2 = lineDone(pipe, c);
        if (r2 != 0) return r2;
        // The cut line went out with the held one.
        const int r3 = flushHeld(pipe, c);
        if (r3 != 0) return r3;
        break;
      }
    }
  }
}

int feedData(PipeLine* pipe, G4G3Context* c, const uint8_t* data, size_t n) {
  size_t off = 0;
  int stalls = 0;
  while (off < n && !c->finished) {
    const size_t taken = c->decoder.feed(data + off, n - off);
    off += taken;
    const int r = runDecoder(pipe, c);
    if (r != 0) return r;
    if (taken == 0 && ++stalls > kMaxStalls) {
      reportBadData(pipe, c, c->lines + 1);
      c->finished = true;
      return ICL_FINISHED;
    }
  }
  return c->finished ? ICL_FINISHED : 0;
}

// ---- Tiles ----

// The width of tile column `column`: the tile width, but a narrow edge
// column (first or last) holds what is left of the image width.
int columnWidth(const G4G3Context* c, size_t column) {
  if (!c->layout.narrowColumn || c->width <= c->tileWidth || c->width % c->tileWidth == 0) return c->tileWidth;
  const size_t across = static_cast<size_t>((c->width + c->tileWidth - 1) / c->tileWidth);
  const size_t narrow = c->layout.narrowFirst ? 0 : across - 1;
  return column == narrow ? c->width % c->tileWidth : c->tileWidth;
}

// The lines of the next band: lines per tile, fewer at the image's end or
// at the end of a short tile row. 0 when the image is complete.
int32_t nextBandLines(G4G3Context* c) {
  TileLayout& l = c->layout;
  if (!l.tileRows) {
    const int64_t left = int64_t{c->lastLine} + 1 - c->tileLines;
    return static_cast<int32_t>(std::clamp<int64_t>(left, 0, c->linesPerTile));
  }
  const int64_t rows = (int64_t{l.height} + l.tileLength - 1) / l.tileLength;
  if (l.tileRow >= rows) return 0;
  const int32_t shortRow = l.height % l.tileLength == 0 ? l.tileLength : l.height % l.tileLength;
  const int32_t rowLines = l.tileRow == (l.shortFirst ? 0 : rows - 1) ? shortRow : l.tileLength;
  const int32_t n = std::min(c->linesPerTile, rowLines - l.rowDone);
  l.rowDone += n;
  if (l.rowDone >= rowLines) {
    ++l.tileRow;
    l.rowDone = 0;
  }
  return n;
}

// Whether a G4 tile's first lines are all white: against the white line
// before a tile, a white line codes as one V0 code (a one bit), so its
// first `lines` bits are ones. The decoder would deliver those lines and
// read no further.
inline bool whiteTile(Coding coding, const uint8_t* data, size_t n, int32_t lines) {
  if (coding != Coding::G4 || lines < 1 || lines > 64 || n * 8 < static_cast<size_t>(lines)) return false;
  // Byte by byte: most tiles that are not white show it in their first.
  const size_t full = static_cast<size_t>(lines) / 8;
  for (size_t i = 0; i < full; ++i)
    if (data[i] != 0xFF) return false;
  const int rest = lines & 7;
  return rest == 0 || (unsigned{data[full]} >> (8 - rest)) == (1u << rest) - 1;
}

// Reciprocals of the V0 codes per repeated line (1 to 28), rounded up:
// the repeats in at most 56 one bits are counted with a multiplication,
// not a division, which would cost as much as the rest of the count.
constexpr int kMostRepeatCodes = 28;
constexpr std::array<uint32_t, kMostRepeatCodes + 1> kCodeReciprocals = [] {
  std::array<uint32_t, kMostRepeatCodes + 1> r{};
  for (uint32_t codes = 1; codes <= kMostRepeatCodes; ++codes) r[codes] = (65536 + codes - 1) / codes;
  return r;
}();
constexpr int32_t dividedByCodes(int ones, int codes) {
  return static_cast<int32_t>((static_cast<uint32_t>(ones) * kCodeReciprocals[static_cast<size_t>(codes)]) >> 16);
}
static_assert([] {
  for (int codes = 1; codes <= kMostRepeatCodes; ++codes)
    for (int ones = 0; ones <= 56; ++ones)
      if (dividedByCodes(ones, codes) != ones / codes) return false;
  return true;
}());

// Adds `count` white lines of a tile, as the decoder delivers them: the
// width + 1 and three terminators.
template <class Writer>
bool addWhiteLines(Writer& writer, int tileWidth, int32_t count) {
  if constexpr (requires { writer.addWhiteLines(count); }) return writer.addWhiteLines(count);
  const uint16_t w1 = static_cast<uint16_t>(tileWidth + 1);
  const uint16_t entries[8] = {w1, w1, w1, w1, w1, w1, w1, w1};
  for (int32_t k = 0; k < count; ++k)
    if (!writer.add(entries, kWhiteEntries)) return false;
  return true;
}

// Adds `count` lines that repeat a line of n entries.
template <class Writer>
bool addRepeats(Writer& writer, const uint16_t* entries, int n, int32_t count) {
  if constexpr (requires { writer.addRepeats(entries, n, count); }) return writer.addRepeats(entries, n, count);
  for (int32_t k = 0; k < count; ++k)
    if (!writer.add(entries, n)) return false;
  return true;
}

// Decodes one tile into line records (TileRecordWriter) or onto the full
// lines of a band (BandRowWriter); answers false when a block cannot be
// allocated.
template <class Writer>
bool decodeTile(PipeLine* pipe, G4G3Context* c, Writer& writer, int tileWidth, const uint8_t* data, size_t n) {
  Decoder& d = c->decoder;
  const int32_t lines = c->bandLines;
  // A white tile is not decoded, so the decoder does not start again for
  // it; the decoder starts again with the data of each tile it decodes.
  if (d.width() != tileWidth && !d.init(codingOf(c->dataType), tileWidth)) return false;
  const bool white = whiteTile(d.coding(), data, n, lines);
  if (!writer.beginTile()) return false;
  if (white) {
    if constexpr (requires { writer.addWhite(lines); }) {
      if (!writer.addWhite(lines)) return false;
      return writer.endTile();
    } else {
      // Every line a white line, as the decoder delivers it: the width + 1
      // and three terminators.
      const uint16_t w1 = static_cast<uint16_t>(tileWidth + 1);
      const uint16_t white[8] = {w1, w1, w1, w1, w1, w1, w1, w1};
      for (int32_t k = 0; k < lines; ++k)
        if (!writer.add(white, kWhiteEntries)) return false;
      return writer.endTile();
    }
  }
  int32_t done = 0;
  size_t off = 0;
  bool stop = false;
  int stalls = 0;
  bool begun = false;
  while (!stop && done < lines) {
    if (!begun || off < n) {
      const size_t taken = begun ? d.feed(data + off, n - off) : d.startWith(data, n);
      if (!begun && d.coding() == Coding::G4) {
        // White lines at the start of the tile (the last line aside) are
        // passed over, as the decoder would deliver them.
        const int32_t blank = d.leadingOnes(lines - 1);
        if (blank > 0) {
          d.skipBits(static_cast<unsigned>(blank));
          if (!addWhiteLines(writer, tileWidth, blank)) return false;
          done = blank;
        }
      }
      begun = true;
      off += taken;
      stalls = taken == 0 ? stalls + 1 : 0;
      if (stalls > kMaxStalls) break;
    } else if (!d.isFinal()) {
      d.setFinal();
    }
    while (done < lines) {
      const Step s = d.next();
      if (s == Step::NeedData) {
        if (d.isFinal()) stop = true;
        break;
      }
      if (s == Step::EndOfData) {
        if (d.partialLine()) {
          if (!writer.add(d.line(), d.lineEntries())) return false;
          ++done;
        }
        stop = true;
        break;
      }
      if (s == Step::Invalid || s == Step::MissingEol) {
        reportBadData(pipe, c, done + 1);
        if (d.coding() == Coding::G4) {
          stop = true;
          break;
        }
        d.resynchronise();
      }
      if (!writer.add(d.line(), d.lineEntries())) return false;
      ++done;
      if (s != Step::Line || d.coding() != Coding::G4) continue;
      // Lines whose codes are found by a look at the next bits are passed
      // over without decoding them, one kind after another while any is
      // found.
      while (done < lines) {
        // Against a white reference line, white lines code as one bit each
        // (as at the start of the tile).
        if (d.reference()[0] > tileWidth) {
          const int32_t blank = d.leadingOnes(lines - done);
          if (blank > 0) {
            d.skipBits(static_cast<unsigned>(blank));
            if (!addWhiteLines(writer, tileWidth, blank)) return false;
            done += blank;
          }
          break;
        }
        // Lines that repeat the one before (strokes across the tile) code
        // as one V0 code per entry of it: a run of them is counted at once.
        if (const int codes = d.repeatCodes(); codes > 0 && codes <= kMostRepeatCodes) {
          const int32_t repeats = std::min(dividedByCodes(d.leadingOnes(56), codes), lines - done);
          if (repeats > 0) {
            d.skipBits(static_cast<unsigned>(repeats * codes));
            if (!addRepeats(writer, d.line(), d.lineEntries(), repeats)) return false;
            done += repeats;
            continue;
          }
        }
        // The white line below the strokes.
        if (const unsigned bits = d.whiteLineBits(); bits > 0) {
          d.skipWhiteLine(bits);
          if (!addWhiteLines(writer, tileWidth, 1)) return false;
          ++done;
          continue;
        }
        break;
      }
    }
  }
  if (done < lines) {
    MSG_LogMsg_Named(0, MSG_CCITT_LINE_COUNT, lines, done, kSource, __LINE__);
    c->whiteLine.assign(2 * kWhiteEntries, static_cast<uint16_t>(tileWidth + 1));
    for (; done < lines; ++done)
      if (!writer.add(c->whiteLine.data(), kWhiteEntries)) return false;
  }
  return writer.endTile();
}

// Full lines of a band combined here are held for every line of the band
// at once: a band of more lines goes to the tile-combining stage as
// records.
constexpr int32_t kMaxJoinedLines = 1024;

// The band when the only child is the tile-combining stage and the band
// is not too long: each tile's lines are joined onto the band's full lines
// as the tile is decoded, and the full lines are sent on that stage's
// behalf, as it would send them.
int combinedBand(PipeLine* pipe, G4G3Context* c, Trans* comb) {
  tarvex::ccitt::BandRows& band = c->band;
  if (!band.begin(c->bandLines)) {
    c->finished = true;
    return ICL_FINISHED;
  }
  size_t index = 0;
  size_t tiles = 0;
  const unsigned most = tarvex::ccitt::BandRowWriter::mostEntries(c->blockBytes);
  // The tiles are walked along the input chain as ICL_GetNextInBuf walks
  // it (the stage's input cursor follows), without a call per tile. Their
  // bytes are loaded some tiles ahead of their decoding: most tiles are
  // decided by their first byte, and each lies elsewhere.
  Trans* self = pipe->current;
  constexpr int kAhead = 6;
  TransBuffer* ahead = ICL_GetNextInBuf(pipe);
  for (int k = 0; k < kAhead && ahead != nullptr; ++k, ahead = ahead->next) __builtin_prefetch(ahead->data);
  for (TransBuffer* in = self->inputCursor; in != nullptr; in = self->inputCursor = in->next, ++index) {
    if (ahead != nullptr) {
      __builtin_prefetch(ahead->data);
      ahead = ahead->next;
    }
    const int width = columnWidth(c, index);
    tarvex::ccitt::BandRowWriter writer(band, width, most);
    if (!decodeTile(pipe, c, writer, width, in->data, in->length)) {
      c->finished = true;
      return ICL_FINISHED;
    }
    ++tiles;
  }
  if (tiles == 0) return 0;
  band.joinWhite();
  for (int row = 0; row < band.lines; ++row) {
    const int count = band.finish(row);
    const int r = tarvex::ccitt::sendCombinedFor(pipe, comb, band.rows[static_cast<size_t>(row)].e, count);
    if (r != 0) return r;
    // The stage was ended and detached: the band goes no further.
    if (comb->function == nullptr) return 0;
  }
  return 0;
}

int tileBand(PipeLine* pipe, G4G3Context* c) {
  c->bandLines = nextBandLines(c);
  if (c->bandLines <= 0) {
    // Every line of the image has gone: data past it are not decoded.
    c->finished = true;
    return ICL_FINISHED;
  }
  c->tileLines += c->bandLines;
  ICL_ResetInput(pipe);
  ICL_ResetOutput(pipe);
  Trans* self = pipe->current;
  if (self->childCount == 1 && tarvex::ccitt::isTileCombiner(self->children[0]) && c->bandLines <= kMaxJoinedLines)
    return combinedBand(pipe, c, self->children[0]);
  size_t index = 0;
  for (TransBuffer* in = ICL_GetNextInBuf(pipe); in != nullptr; in = ICL_GetNextInBuf(pipe), ++index) {
    if (index >= c->tiles.size()) c->tiles.emplace_back();
    Tile& tile = c->tiles[index];
    TransBuffer* out = ICL_GetNextOutBuf(pipe);
    tarvex::ccitt::TileRecordWriter writer(tile.blocks, columnWidth(c, index), c->blockBytes);
    if (out == nullptr || !decodeTile(pipe, c, writer, columnWidth(c, index), in->data, in->length)) {
      c->finished = true;
      return ICL_FINISHED;
    }
    out->data = tile.blocks.front();
    out->length = tarvex::ccitt::TileRecordWriter::firstBlockUsed(tile.blocks.front());
  }
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

int g4g3Stage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<G4G3Context*>(context);
  switch (message) {
    case ICL_MSG_DATA: {
      if (c->finished) return ICL_FINISHED;
      if (c->tiled) return tileBand(pipe, c);
      TransBuffer* in = trl::FirstInput(pipe);
      if (in == nullptr || in->length == 0 || in->data == nullptr) return 0;
      if (c->keep) RSL_NAddBlock(c->con, 0, in->length, in->data);
      return feedData(pipe, c, in->data, in->length);
    }
    case ICL_MSG_END: {
      if (!c->tiled && !c->finished) {
        c->decoder.setFinal();
        const int r = runDecoder(pipe, c);
        if (r != 0 && r != ICL_FINISHED) return r;
        const int r2 = flushHeld(pipe, c);
        if (r2 != 0 && r2 != ICL_FINISHED) return r2;
        c->finished = true;
      }
      return ICL_SendMsg(pipe, ICL_MSG_END);
    }
    case ICL_MSG_CLOSE:
      return trl::Close(pipe, c);
    default:
      return ICL_SendMsg(pipe, message);
  }
}

// Starts decoding at the raster's restart point: line, bit and reference.
void takeRestart(G4G3Context* c) {
  RastSS* ss = RSL_GetUsingSSCon(c->con, 0);
  if (ss == nullptr) return;
  const int32_t line = RSL_GetSSLineCon(c->con, 0);
  if (line <= 0) return;
  const uint32_t n = RSL_GetSSNumDataCon(c->con, 0);
  const uint8_t* data = RSL_GetSSDataCon(c->con, 0);
  if (n >= 6 && data != nullptr) {
    std::vector<uint16_t> entries(n / 2);
    std::memcpy(entries.data(), data, entries.size() * 2);
    if (!c->decoder.loadReference(entries.data(), static_cast<int>(entries.size()))) return;
  }
  c->decoder.skipBits(RSL_GetSSBitCon(c->con, 0) & 7);
  c->lines = line;
  c->lastLine += line;
}

}  // namespace

namespace {

int openG4G3(PipeLine* pipe, uint16_t width, int32_t lastLine, uint16_t tileWidth, int32_t linesPerTile,
             int32_t dataType, RastCon* con, const TileLayout& layout) {
  const std::optional<RslDataType> type = decodedType(dataType);
  if (pipe == nullptr || !type) return -1;
  auto* c = trl::NewContext<G4G3Context>();
  if (c == nullptr) return -1;
  c->dataType = *type;
  c->tiled = isTiled(*type);
  c->width = width;
  c->tileWidth = c->tiled ? tileWidth : width;
  c->lastLine = lastLine;
  c->linesPerTile = linesPerTile;
  c->layout = layout;
  c->con = con;
  const int codingWidth = c->tiled ? tileWidth : width;
  // A tile longer than any page is a damaged header: missing lines of it
  // would be filled with white records without end.
  constexpr int32_t kMaxTileLines = 1 << 20;
  if (!c->decoder.init(codingOf(c->dataType), codingWidth) ||
      (c->tiled && (linesPerTile < 1 || linesPerTile > kMaxTileLines))) {
    trl::FreeContext(c);
    return -1;
  }
  if (c->tiled) c->blockBytes = tarvex::ccitt::tileBlockBytes(codingWidth, linesPerTile);
  if (con != nullptr && !c->tiled) {
    const uint32_t mode = RSL_GetModeCon(con);
    c->keep = (mode & RSL_MODE_WRITE) != 0;
    c->restarts = (mode & RSL_MODE_WRITE) != 0 && (mode & RSL_MODE_RESTARTS) != 0;
    // A read that the raster object started at a restart point.
    if ((mode & RSL_MODE_READ) != 0) takeRestart(c);
  }
  return trl::AddStage(pipe, g4g3Stage, c, 0, ICL_KIND_FILTER3);
}

}  // namespace

TARVEX_API int TRL_OpenG4G3toTBL(PipeLine* pipe, uint16_t width, int32_t lastLine, uint16_t tileWidth,
                                 int32_t linesPerTile, int32_t dataType, RastCon* con) {
  return openG4G3(pipe, width, lastLine, tileWidth, linesPerTile, dataType, con, TileLayout{});
}

TARVEX_API int trl_OpenFileNetG4toTBL(PipeLine* pipe, uint16_t width, int32_t height, uint16_t tileWidth,
                                      int32_t tileLength, int32_t stripRows, int32_t rotation) {
  if (height < 1 || tileWidth < 1 || tileLength < 1 || stripRows < 1) return -1;
  TileLayout layout;
  layout.narrowColumn = true;
  layout.narrowFirst = rotation == 90 || rotation == 180;
  layout.shortFirst = rotation == 180 || rotation == 270;
  layout.tileRows = true;
  layout.height = height;
  layout.tileLength = tileLength;
  return openG4G3(pipe, width, height - 1, std::min(tileWidth, width), stripRows, RSL_DT_G4_TILED, nullptr,
                  layout);
}

namespace {

// The lines that the data decode as (changes within the width only), or
// nothing when they hold an invalid code.
struct Tested {
  bool decodes = false;
  std::vector<std::vector<uint16_t>> lines;
};

Tested testLines(const std::vector<uint8_t>& data, Coding coding, uint16_t width, int32_t lines) {
  Tested t;
  Decoder d;
  if (!d.init(coding, width)) return t;
  d.feed(data.data(), data.size());
  for (int32_t n = 0; n < lines; ++n) {
    const Step s = d.next();
    if (s == Step::NeedData) break;
    if (s != Step::Line) return t;
    std::vector<uint16_t>& line = t.lines.emplace_back();
    for (int k = 0; k < d.lineEntries() && d.line()[k] <= width; ++k) line.push_back(d.line()[k]);
  }
  t.decodes = true;
  return t;
}

// Whether the lines decoded one column narrower are the same lines with
// some changes one column further left: the data place them from the end
// of the line, so they follow any width and do not decide it.
bool followsTheWidth(const Tested& wide, const Tested& narrow) {
  if (!narrow.decodes || narrow.lines.size() != wide.lines.size()) return false;
  bool moved = false;
  for (size_t n = 0; n < wide.lines.size(); ++n) {
    const std::vector<uint16_t>& a = wide.lines[n];
    const std::vector<uint16_t>& b = narrow.lines[n];
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k) {
      if (a[k] == b[k]) continue;
      if (a[k] != b[k] + 1) return false;
      moved = true;
    }
  }
  return moved;
}

}  // namespace

TARVEX_API int TRL_TestG4(const void* buffer, uint32_t size, int32_t dataType, uint16_t width, int32_t lines) {
  if (buffer == nullptr || lines < 1) return -1;
  const RasterDataType type = static_cast<RasterDataType>(dataType);
  const std::optional<Coding> coding = testedCoding(type);
  if (!coding) return -1;
  std::vector<uint8_t> data(static_cast<const uint8_t*>(buffer),
                            static_cast<const uint8_t*>(buffer) + std::min<uint32_t>(size, 4096));
  if (type == RasterDataType::G4MonoLsb) trl_ReverseBits(data.data(), static_cast<uint32_t>(data.size()));
  const Tested atWidth = testLines(data, *coding, width, lines);
  if (!atWidth.decodes) return -1;
  // Data of a narrower image (a repeating pattern, say) can decode at a
  // larger width too when its lines end in codes placed from the end of the
  // line; one column less then moves those changes with it.
  if (width > 1 && followsTheWidth(atWidth, testLines(data, *coding, static_cast<uint16_t>(width - 1), lines)))
    return -1;
  return 0;
}
