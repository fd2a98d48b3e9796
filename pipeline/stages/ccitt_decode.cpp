/* The CCITT Group 3 and Group 4 decoding stage: compressed bytes in, TBL
 * lines out, for whole-image streams (G4, G3 one- and two-dimensional, the
 * TIFF form of Modified Huffman) and for tiled images, whose tiles become
 * per-tile line records for the tile-combining stage. Also the Group 4
 * test with which the header library recognises headerless G4 data. */
#include <algorithm>
#include <cstring>
#include <vector>

#include "../codecs/ccitt_decoder.h"
#include "../engine/trl_stage.h"
#include "ccitt_tiles.h"

namespace {

using tarvex::ccitt::Coding;
using tarvex::ccitt::Decoder;
using tarvex::ccitt::Step;

constexpr const char* kSource = "trlg4g3";
constexpr int kMsgBadData = 1045;
constexpr int kMsgTileLines = 1047;
/* Restart points are noted every this many lines. */
constexpr int32_t kRestartInterval = 64;
/* Feeding that takes no byte this often in a row means the window cannot
 * hold a line: the data is given up. */
constexpr int kMaxStalls = 2;

struct Tile {
  std::vector<uint8_t*> blocks;  /* chain of line blocks, reused band after band */
};

struct G4G3Context {
  Decoder decoder;
  int32_t dataType = 0;
  bool tiled = false;
  int width = 0;
  int tileWidth = 0;
  int32_t lastLine = 0;     /* 0-based number of the last line to deliver */
  int32_t linesPerTile = 0;
  int32_t lines = 0;        /* lines completed */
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
  std::vector<uint16_t> whiteLine;

  ~G4G3Context() {
    for (Tile& t : tiles)
      for (uint8_t* b : t.blocks) RMM_Free(b);
  }
};

Coding CodingOf(int32_t dataType) {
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

bool KnownType(int32_t dataType) {
  switch (dataType) {
    case RSL_DT_G4:
    case RSL_DT_G3_STRIP:
    case RSL_DT_G3_TIFF:
    case RSL_DT_G3_2D:
    case RSL_DT_G4_TILED:
    case RSL_DT_G3_TILED:
      return true;
    default:
      return false;
  }
}

/* Invalid data: reported once per stage, and the pipe carries the mark. */
void ReportBadData(PipeLine* pipe, G4G3Context* c, int32_t line) {
  pipe->dataError = 1;
  if (c->reported) return;
  c->reported = true;
  MSG_LogMsg_Named(0, kMsgBadData, line, 0, kSource, __LINE__);
}

int SendLine(PipeLine* pipe, const uint16_t* line, int entries) {
  TransBuffer* out = trl::FirstOutput(pipe);
  if (out == nullptr) return ICL_ERROR;
  out->data = reinterpret_cast<uint8_t*>(const_cast<uint16_t*>(line));
  out->length = static_cast<uint32_t>(entries) * 2;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

int FlushHeld(PipeLine* pipe, G4G3Context* c) {
  if (!c->holding) return 0;
  c->holding = false;
  return SendLine(pipe, c->held, c->heldEntries);
}

/* A completed line is held until the next one completes; then both go. At
 * the line limit what is held goes and the stage ends. */
int LineDone(PipeLine* pipe, G4G3Context* c) {
  const Decoder& d = c->decoder;
  const int32_t number = c->lines++;
  if (number >= c->lastLine) {
    c->finished = true;
    int r = FlushHeld(pipe, c);
    if (r != 0) return r;
    r = SendLine(pipe, d.Line(), d.LineEntries());
    return r != 0 ? r : ICL_FINISHED;
  }
  if (!c->holding) {
    c->holding = true;
    c->held = d.Line();
    c->heldEntries = d.LineEntries();
    return 0;
  }
  int r = FlushHeld(pipe, c);
  if (r != 0) return r;
  return SendLine(pipe, d.Line(), d.LineEntries());
}

void NoteRestart(G4G3Context* c) {
  if (!c->restarts || c->lines % kRestartInterval != 0 || c->lines == c->lastRestart) return;
  if (!c->decoder.AtLineStart()) return;
  c->lastRestart = c->lines;
  const uint64_t bit = c->decoder.StreamBit();
  const bool oneD = c->dataType == RSL_DT_G3_STRIP || c->dataType == RSL_DT_G3_TIFF;
  const Decoder& d = c->decoder;
  RSL_NAddSS(c->con, 0, static_cast<uint32_t>(bit >> 3), c->lines, static_cast<uint32_t>(bit & 7),
             oneD ? 0 : static_cast<uint32_t>(d.ReferenceEntries()) * 2, oneD ? nullptr : d.Reference());
}

/* Decodes every line the window holds. Answers 0 when more data is wanted. */
int RunDecoder(PipeLine* pipe, G4G3Context* c) {
  Decoder& d = c->decoder;
  for (;;) {
    NoteRestart(c);
    const Step s = d.Next();
    switch (s) {
      case Step::NeedData:
        return 0;
      case Step::Line: {
        const int r = LineDone(pipe, c);
        if (r != 0) return r;
        break;
      }
      case Step::EndOfData: {
        c->finished = true;
        int r = FlushHeld(pipe, c);
        if (r != 0) return r;
        if (d.PartialLine()) {
          r = SendLine(pipe, d.Line(), d.LineEntries());
          if (r != 0) return r;
        }
        return ICL_FINISHED;
      }
      case Step::Invalid:
      case Step::MissingEol: {
        ReportBadData(pipe, c, c->lines + 1);
        if (d.GetCoding() == Coding::G4) {
          /* G4 cannot find its way back into the stream: stop here, also
           * without the held line, which may already be wrong. */
          c->finished = true;
          c->holding = false;
          return ICL_FINISHED;
        }
        d.Resynchronise();
        const int r = FlushHeld(pipe, c);
        if (r != 0) return r;
        const int r2 = LineDone(pipe, c);
        if (r2 != 0) return r2;
        /* The cut line went out with the held one. */
        const int r3 = FlushHeld(pipe, c);
        if (r3 != 0) return r3;
        break;
      }
    }
  }
}

int Feed(PipeLine* pipe, G4G3Context* c, const uint8_t* data, size_t n) {
  size_t off = 0;
  int stalls = 0;
  while (off < n && !c->finished) {
    const size_t taken = c->decoder.Feed(data + off, n - off);
    off += taken;
    const int r = RunDecoder(pipe, c);
    if (r != 0) return r;
    if (taken == 0 && ++stalls > kMaxStalls) {
      ReportBadData(pipe, c, c->lines + 1);
      c->finished = true;
      return ICL_FINISHED;
    }
  }
  return c->finished ? ICL_FINISHED : 0;
}

/* ---- Tiles ---- */

/* Decodes one tile into line records; answers false when a block cannot be
 * allocated. */
bool DecodeTile(PipeLine* pipe, G4G3Context* c, Tile& tile, const uint8_t* data, size_t n) {
  Decoder& d = c->decoder;
  d.Restart();
  tarvex::ccitt::TileRecordWriter writer(tile.blocks, c->tileWidth);
  if (!writer.Begin()) return false;
  int32_t done = 0;
  size_t off = 0;
  bool stop = false;
  int stalls = 0;
  while (!stop && done < c->linesPerTile) {
    if (off < n) {
      const size_t taken = d.Feed(data + off, n - off);
      off += taken;
      stalls = taken == 0 ? stalls + 1 : 0;
      if (stalls > kMaxStalls) break;
    } else if (!d.Final()) {
      d.SetFinal();
    }
    while (done < c->linesPerTile) {
      const Step s = d.Next();
      if (s == Step::NeedData) {
        if (d.Final()) stop = true;
        break;
      }
      if (s == Step::EndOfData) {
        if (d.PartialLine()) {
          if (!writer.Add(d.Line(), d.LineEntries())) return false;
          ++done;
        }
        stop = true;
        break;
      }
      if (s == Step::Invalid || s == Step::MissingEol) {
        ReportBadData(pipe, c, done + 1);
        if (d.GetCoding() == Coding::G4) {
          stop = true;
          break;
        }
        d.Resynchronise();
      }
      if (!writer.Add(d.Line(), d.LineEntries())) return false;
      ++done;
    }
  }
  if (done < c->linesPerTile) {
    MSG_LogMsg_Named(0, kMsgTileLines, c->linesPerTile, done, kSource, __LINE__);
    for (; done < c->linesPerTile; ++done)
      if (!writer.Add(c->whiteLine.data(), static_cast<int>(c->whiteLine.size()))) return false;
  }
  return writer.End();
}

int TileBand(PipeLine* pipe, G4G3Context* c) {
  ICL_ResetInput(pipe);
  ICL_ResetOutput(pipe);
  size_t index = 0;
  for (TransBuffer* in = ICL_GetNextInBuf(pipe); in != nullptr; in = ICL_GetNextInBuf(pipe), ++index) {
    if (index >= c->tiles.size()) c->tiles.emplace_back();
    Tile& tile = c->tiles[index];
    TransBuffer* out = ICL_GetNextOutBuf(pipe);
    if (out == nullptr || !DecodeTile(pipe, c, tile, in->data, in->length)) {
      c->finished = true;
      return ICL_FINISHED;
    }
    out->data = tile.blocks.front();
    out->length = tarvex::ccitt::TileRecordWriter::FirstBlockUsed(tile.blocks.front());
  }
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

int G4G3Stage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<G4G3Context*>(context);
  switch (message) {
    case ICL_MSG_DATA: {
      if (c->finished) return ICL_FINISHED;
      if (c->tiled) return TileBand(pipe, c);
      TransBuffer* in = trl::FirstInput(pipe);
      if (in == nullptr || in->length == 0 || in->data == nullptr) return 0;
      if (c->keep) RSL_NAddBlock(c->con, 0, in->length, in->data);
      return Feed(pipe, c, in->data, in->length);
    }
    case ICL_MSG_END: {
      if (!c->tiled && !c->finished) {
        c->decoder.SetFinal();
        const int r = RunDecoder(pipe, c);
        if (r != 0 && r != ICL_FINISHED) return r;
        const int r2 = FlushHeld(pipe, c);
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

/* Starts decoding at the raster's restart point: line, bit and reference. */
void TakeRestart(G4G3Context* c) {
  RastSS* ss = RSL_GetUsingSSCon(c->con, 0);
  if (ss == nullptr) return;
  const int32_t line = RSL_GetSSLineCon(c->con, 0);
  if (line <= 0) return;
  const uint32_t n = RSL_GetSSNumDataCon(c->con, 0);
  const uint8_t* data = RSL_GetSSDataCon(c->con, 0);
  if (n >= 6 && data != nullptr) {
    std::vector<uint16_t> entries(n / 2);
    std::memcpy(entries.data(), data, entries.size() * 2);
    if (!c->decoder.LoadReference(entries.data(), static_cast<int>(entries.size()))) return;
  }
  c->decoder.SkipBits(RSL_GetSSBitCon(c->con, 0) & 7);
  c->lines = line;
  c->lastLine += line;
}

}  // namespace

TARVEX_API int TRL_OpenG4G3toTBL(PipeLine* pipe, uint16_t width, int32_t lastLine, uint16_t tileWidth,
                                 int32_t linesPerTile, int32_t dataType, RastCon* con) {
  if (pipe == nullptr || !KnownType(dataType)) return -1;
  auto* c = trl::NewContext<G4G3Context>();
  if (c == nullptr) return -1;
  c->dataType = dataType;
  c->tiled = dataType == RSL_DT_G4_TILED || dataType == RSL_DT_G3_TILED;
  c->width = width;
  c->tileWidth = c->tiled ? tileWidth : width;
  c->lastLine = lastLine;
  c->linesPerTile = linesPerTile;
  c->con = con;
  const int codingWidth = c->tiled ? tileWidth : width;
  /* A tile longer than any page is a damaged header: missing lines of it
   * would be filled with white records without end. */
  constexpr int32_t kMaxTileLines = 1 << 20;
  if (!c->decoder.Init(CodingOf(dataType), codingWidth) ||
      (c->tiled && (linesPerTile < 1 || linesPerTile > kMaxTileLines))) {
    trl::FreeContext(c);
    return -1;
  }
  if (c->tiled) c->whiteLine.assign(4, static_cast<uint16_t>(codingWidth + 1));
  if (con != nullptr && !c->tiled) {
    const uint32_t mode = RSL_GetModeCon(con);
    c->keep = (mode & RSL_MODE_WRITE) != 0;
    c->restarts = (mode & RSL_MODE_WRITE) != 0 && (mode & RSL_MODE_RESTARTS) != 0;
    /* A read that the raster object started at a restart point. */
    if ((mode & RSL_MODE_READ) != 0) TakeRestart(c);
  }
  return trl::AddStage(pipe, G4G3Stage, c, 0, ICL_KIND_FILTER3);
}

TARVEX_API int TRL_TestG4(const void* buffer, uint32_t size, int32_t dataType, uint16_t width, int32_t lines) {
  if (buffer == nullptr || lines < 1) return -1;
  Coding coding;
  switch (dataType) {
    case 1:
    case 2:
    case 20:
    case 22:
      coding = Coding::G4;
      break;
    case 13:
      coding = Coding::G3OneD;
      break;
    default:
      return -1;
  }
  std::vector<uint8_t> data(static_cast<const uint8_t*>(buffer),
                            static_cast<const uint8_t*>(buffer) + std::min<uint32_t>(size, 4096));
  if (dataType == 1) trl_ReverseBits(data.data(), static_cast<uint32_t>(data.size()));
  Decoder d;
  if (!d.Init(coding, width)) return -1;
  d.Feed(data.data(), data.size());
  for (int32_t n = 0; n < lines; ++n) {
    const Step s = d.Next();
    if (s == Step::NeedData) return 0;
    if (s != Step::Line) return -1;
  }
  return 0;
}
