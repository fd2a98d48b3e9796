// The CCITT coding stages: TBL lines to Group 4 (one stream, or a band of
// independent tiles; with the bits of every byte reversed, or first bit in
// the most significant bit for the raster objects), TBL lines to Group 3
// Modified Huffman with optional end-of-line codes, alignment and end of
// page, and the stage that joins per-tile line records into whole lines.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "../codecs/ccitt_encoder.h"
#include "../engine/engine_internal.h"
#include "../engine/trl_stage.h"
#include "ccitt_tiles.h"
#include "runlength_common.h"
#include "base/tarvex_alloc.h"
#include "tarvex_messages.h"

namespace {

using tarvex::ccitt::BitSink;
using tarvex::ccitt::G4Coder;
using tarvex::rl::SendBytes;

constexpr const char* kSource = "trlgr4";
constexpr int kRoutineG4 = 2610;
constexpr size_t kBlock = 4096;
constexpr int kOutStream = 16;
constexpr int kOutTiles = 32;
// A band is completed with white lines at the end only when fewer than this
// many lines are missing.
constexpr int32_t kMaxPadLines = 10000;
constexpr int kMaxEntries = 10000;

// The input line as aligned 16-bit entries.
int takeInput(PipeLine* pipe, std::vector<uint16_t>& line) {
  TransBuffer* in = trl::FirstInput(pipe);
  int n = 0;
  if (in != nullptr && in->data != nullptr) n = static_cast<int>(std::min<uint32_t>(in->length / 2, kMaxEntries));
  if (n > 0) std::memcpy(line.data(), in->data, static_cast<size_t>(n) * 2);
  return n;
}

struct G4Tile {
  G4Coder coder;
  BitSink sink;
  int x0 = 0;  // columns before the tile
};

struct G4Context {
  int32_t totalLines = 0;
  int width = 0;
  int32_t linesPerBand = 0;
  int tileWidth = 0;
  int kind = kOutStream;
  bool reverse = true;
  int32_t lines = 0;  // lines coded
  int32_t bandLines = 0;  // lines of the current band (tiles)
  std::vector<G4Tile> tiles;
  std::vector<uint16_t> line;
  std::vector<uint16_t> segment;
  bool failed = false;
};

int logBad(int message) {
  MSG_LogMsg_Named(kRoutineG4, static_cast<uint32_t>(message), 0, 0, kSource, __LINE__);
  return ICL_ERROR;
}

// Forwards the whole bytes of a stream in blocks of 4096.
int flushStream(PipeLine* pipe, G4Context* c, bool all) {
  BitSink& s = c->tiles[0].sink;
  while (s.size() >= kBlock || (all && s.size() > 0)) {
    const size_t n = std::min(s.size(), kBlock);
    if (c->reverse) trl_ReverseBits(s.data(), static_cast<uint32_t>(n));
    const int r = SendBytes(pipe, s.data(), n);
    s.consume(n);
    if (r != 0) return r;
  }
  return 0;
}

// Cuts a line into the tiles' segments: a black run that crosses a border
// ends there in the left tile and starts at column 1 of the right one.
int cutSegment(const uint16_t* line, int n, int x0, int tw, uint16_t* out) {
  int k = 0;
  int i = 0;
  while (i < n && line[i] <= x0) ++i;
  if (i & 1) {
    // Black at the tile's first column, unless the run ends right there.
    if (i < n && line[i] == x0 + 1)
      ++i;
    else
      out[k++] = 1;
  }
  for (; i < n && line[i] <= x0 + tw; ++i) out[k++] = static_cast<uint16_t>(line[i] - x0);
  for (int t = 0; t < 3; ++t) out[k++] = static_cast<uint16_t>(tw + 1);
  return k;
}

int codeLine(G4Context* c, const uint16_t* line, int n) {
  if (c->tiles.size() == 1) {
    G4Tile& t = c->tiles[0];
    if (!t.coder.codeLine(t.sink, line, n)) return logBad(MSG_G4_BAD_DATA);
    return 0;
  }
  // Transitions up to the first terminator.
  int k = 0;
  while (k < n && line[k] <= c->width) ++k;
  for (G4Tile& t : c->tiles) {
    const int m = cutSegment(line, k, t.x0, t.coder.width(), c->segment.data());
    if (m > kMaxEntries) return logBad(MSG_OUTPUT_OVERFLOW);
    if (!t.coder.codeLine(t.sink, c->segment.data(), m)) return logBad(MSG_G4_BAD_DATA);
  }
  return 0;
}

int finishBand(PipeLine* pipe, G4Context* c) {
  ICL_ResetOutput(pipe);
  for (G4Tile& t : c->tiles) {
    t.coder.finish(t.sink);
    t.sink.dropTrailingZeros();
    if (c->reverse) trl_ReverseBits(t.sink.data(), static_cast<uint32_t>(t.sink.size()));
    TransBuffer* out = ICL_GetNextOutBuf(pipe);
    if (out == nullptr) return ICL_ERROR;
    out->data = t.sink.data();
    out->length = static_cast<uint32_t>(t.sink.size());
  }
  const int r = ICL_SendMsg(pipe, ICL_MSG_DATA);
  for (G4Tile& t : c->tiles) {
    t.sink.clear();
    t.coder.restart();
  }
  c->bandLines = 0;
  return r;
}

int padWhite(G4Context* c) {
  const int32_t missing = c->linesPerBand - c->bandLines;
  if (missing <= 0 || missing >= kMaxPadLines) return 0;
  const uint16_t white[3] = {static_cast<uint16_t>(c->width + 1), static_cast<uint16_t>(c->width + 1),
                             static_cast<uint16_t>(c->width + 1)};
  for (int32_t i = 0; i < missing; ++i) {
    const int r = codeLine(c, white, 3);
    if (r != 0) return r;
    ++c->bandLines;
  }
  return 0;
}

int g4Stage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<G4Context*>(context);
  switch (message) {
    case ICL_MSG_START:
      for (G4Tile& t : c->tiles) {
        t.sink.clear();
        t.coder.restart();
      }
      c->lines = 0;
      c->bandLines = 0;
      return ICL_SendMsg(pipe, ICL_MSG_START);
    case ICL_MSG_DATA: {
      if (c->failed) return ICL_ERROR;
      if (c->lines >= c->totalLines) return ICL_FINISHED;
      if (c->kind == kOutTiles && c->bandLines >= c->linesPerBand) {
        const int r = finishBand(pipe, c);
        if (r != 0) return r;
      }
      const int n = takeInput(pipe, c->line);
      const uint16_t white[3] = {static_cast<uint16_t>(c->width + 1), static_cast<uint16_t>(c->width + 1),
                                 static_cast<uint16_t>(c->width + 1)};
      const int r = n > 0 ? codeLine(c, c->line.data(), n) : codeLine(c, white, 3);
      if (r != 0) {
        c->failed = true;
        return r;
      }
      ++c->lines;
      ++c->bandLines;
      if (c->kind == kOutStream) return flushStream(pipe, c, false);
      return 0;
    }
    case ICL_MSG_END: {
      int r = 0;
      if (!c->failed) {
        r = padWhite(c);
        if (r != 0) return r;
        if (c->kind == kOutStream) {
          G4Tile& t = c->tiles[0];
          t.coder.finish(t.sink);
          t.sink.dropTrailingZeros();
          r = flushStream(pipe, c, true);
        } else {
          r = finishBand(pipe, c);
        }
      }
      return tarvex::rl::ForwardEnd(pipe, r);
    }
    case ICL_MSG_CLOSE:
      return trl::Close(pipe, c);
    default:
      return ICL_SendMsg(pipe, message);
  }
}

int openG4(PipeLine* pipe, int32_t lines, uint16_t width, int32_t linesPerBand, uint16_t tileWidth, int kind,
           bool reverse) {
  if (pipe == nullptr || (kind != kOutStream && kind != kOutTiles) || width < 1) return -1;
  auto* c = trl::NewContext<G4Context>();
  if (c == nullptr) return -1;
  c->totalLines = lines;
  c->width = width;
  c->linesPerBand = linesPerBand;
  c->kind = kind;
  c->reverse = reverse;
  c->tileWidth = kind == kOutTiles && tileWidth > 0 ? std::min<int>(tileWidth, width) : width;
  const int across = (width + c->tileWidth - 1) / c->tileWidth;
  if (!tarvex::allocates([&] {
        c->tiles.resize(static_cast<size_t>(across));
        c->line.assign(kMaxEntries + 8, 0);
        c->segment.assign(kMaxEntries + 8, 0);
      })) {
    trl::FreeContext(c);
    return -1;
  }
  for (int i = 0; i < across; ++i) {
    const int tw = i + 1 < across ? c->tileWidth : width - i * c->tileWidth;
    c->tiles[static_cast<size_t>(i)].x0 = i * c->tileWidth;
    if (!c->tiles[static_cast<size_t>(i)].coder.init(tw)) {
      trl::FreeContext(c);
      return -1;
    }
  }
  return trl::AddStage(pipe, g4Stage, c, 0, ICL_KIND_FILTER);
}

// ---- Group 3 ----

constexpr size_t kG3Flush = 4046;

struct G3Context {
  int32_t lineLimit = 0;
  int width = 0;
  bool eol = false;
  bool align = false;
  bool endOfPage = false;
  int32_t lines = 0;
  BitSink sink;
  std::vector<uint16_t> line;
};

void putEol(BitSink& s) { s.put(0x001, 12); }

// With end-of-line codes and alignment the fill makes each end-of-line
// code end on a byte boundary.
void putAlignedEol(BitSink& s) {
  const int fill = (32 - ((12 + s.bitInByte()) & 31)) & 31;
  if (fill > 0) s.put(0, fill);
  putEol(s);
}

int flushG3(PipeLine* pipe, G3Context* c) {
  c->sink.flushBytes();
  if (c->sink.size() <= kG3Flush) return 0;
  const size_t n = c->sink.size();
  const int r = SendBytes(pipe, c->sink.data(), n);
  c->sink.consume(n);
  return r;
}

int g3Stage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<G3Context*>(context);
  BitSink& s = c->sink;
  switch (message) {
    case ICL_MSG_START: {
      s.clear();
      s.reserve(64);
      c->lines = 0;
      if (c->eol && c->align)
        putAlignedEol(s);
      else if (c->eol)
        putEol(s);
      return ICL_SendMsg(pipe, ICL_MSG_START);
    }
    case ICL_MSG_DATA: {
      if (c->lines > c->lineLimit) return ICL_FINISHED;
      const int n = takeInput(pipe, c->line);
      if (!tarvex::ccitt::codeG3Line(s, c->line.data(), n, c->width)) {
        MSG_LogMsg_Named(kRoutineG4, MSG_G4_BAD_DATA, 0, 0, kSource, __LINE__);
        return ICL_ERROR;
      }
      s.reserve(64);
      if (c->eol && c->align)
        putAlignedEol(s);
      else if (c->align)
        s.alignByte();
      else if (c->eol)
        putEol(s);
      const int32_t number = c->lines++;
      const int r = flushG3(pipe, c);
      if (r != 0) return r;
      return number >= c->lineLimit ? ICL_FINISHED : 0;
    }
    case ICL_MSG_END: {
      s.reserve(64);
      if (c->endOfPage) {
        for (int i = 0; i < (c->eol ? 5 : 6); ++i) putEol(s);
      }
      // The byte at the output position goes out, used or not.
      if (s.bitInByte() == 0) s.put(0, 8);
      s.alignByte();
      int r = 0;
      if (s.size() > 0) {
        r = SendBytes(pipe, s.data(), s.size());
        s.consume(s.size());
      }
      return tarvex::rl::ForwardEnd(pipe, r);
    }
    case ICL_MSG_CLOSE:
      return trl::Close(pipe, c);
    default:
      return ICL_SendMsg(pipe, message);
  }
}

// ---- Tile combining ----

struct CombContext {
  // The combined line: only the entries written for a line are read, so the
  // buffer is not cleared when the stage opens.
  std::unique_ptr<uint16_t[]> out;
  std::vector<tarvex::ccitt::TileRecordReader> readers;
};

using tarvex::ccitt::Joiner;

// Joins the lines of a band of tiles side by side, line after line, and
// hands each full line to send(entries, count); answers 0 when the tiles'
// lines are used up, else what send answered. next(tile, raw, n) gives the
// next line of a tile, false when it has none.
template <class Next, class Send>
int combineLines(uint16_t* const e, size_t tiles, Next&& next, Send&& send) {
  for (;;) {
    Joiner j{e};
    bool first = true;
    for (size_t t = 0; t < tiles; ++t) {
      const uint8_t* raw = nullptr;
      int n = 0;
      if (!next(t, raw, n) || n < 1) {
        if (first) return 0;
        continue;
      }
      first = false;
      j.line(raw, n);
    }
    if (first) return 0;
    const int r = send(e, j.finish());
    if (r != 0) return r;
  }
}

// Sends a combined line from the running stage's output.
int sendCombined(PipeLine* pipe, const uint16_t* e, int count) {
  TransBuffer* out = trl::FirstOutput(pipe);
  if (out == nullptr) return ICL_ERROR;
  std::memcpy(out->data, e, static_cast<size_t>(count) * 2);
  out->length = static_cast<uint32_t>(count) * 2;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

int combStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<CombContext*>(context);
  if (message == ICL_MSG_CLOSE) return trl::Close(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  c->readers.clear();
  ICL_ResetInput(pipe);
  for (TransBuffer* in = ICL_GetNextInBuf(pipe); in != nullptr; in = ICL_GetNextInBuf(pipe))
    c->readers.emplace_back(in->length > 0 ? in->data : nullptr);
  if (c->readers.empty()) return 0;
  return combineLines(
      c->out.get(), c->readers.size(),
      [c](size_t t, const uint8_t*& raw, int& n) { return c->readers[t].next(raw, n); },
      [pipe](const uint16_t* e, int count) { return sendCombined(pipe, e, count); });
}

}  // namespace

bool tarvex::ccitt::isTileCombiner(const Trans* node) { return node != nullptr && node->function == combStage; }

int tarvex::ccitt::sendCombinedFor(PipeLine* pipe, Trans* comb, const uint16_t* entries, int count) {
  Trans* self = pipe->current;
  pipe->current = comb;
  TransBuffer* out = trl::FirstOutput(pipe);
  pipe->current = self;
  if (out == nullptr) return ICL_ERROR;
  std::memcpy(out->data, entries, static_cast<size_t>(count) * 2);
  out->length = static_cast<uint32_t>(count) * 2;
  // As the combining stage's own send: its children get the line, and an
  // end or failure among them ends the stage as it would have.
  return icl::sendOnBehalf(pipe, comb, ICL_MSG_DATA);
}

TARVEX_API int TRL_OpenTBLtoGR4(PipeLine* pipe, int32_t lines, uint16_t width, int32_t linesPerBand,
                                uint16_t tileWidth, int16_t outputKind) {
  return openG4(pipe, lines, width, linesPerBand, tileWidth, outputKind, true);
}

TARVEX_API int TRL_OpenTBLtoGR4M(PipeLine* pipe, int32_t lines, uint16_t width) {
  return openG4(pipe, lines, width, lines, width, kOutStream, false);
}

TARVEX_API int TRL_OpenTBLtoGR3(PipeLine* pipe, int32_t lineLimit, uint16_t width, int32_t eol, int32_t align,
                                int32_t endOfPage) {
  if (pipe == nullptr || width < 1 || width > 65534) return -1;
  auto* c = trl::NewContext<G3Context>();
  if (c == nullptr) return -1;
  c->lineLimit = lineLimit;
  c->width = width;
  c->eol = eol != 0;
  c->align = align != 0;
  c->endOfPage = endOfPage != 0;
  if (!tarvex::allocates([&] { c->line.assign(kMaxEntries + 8, 0); })) {
    trl::FreeContext(c);
    return -1;
  }
  return trl::AddStage(pipe, g3Stage, c, 0, ICL_KIND_FILTER3);
}

TARVEX_API int TRL_OpenCombTileTBLS(PipeLine* pipe, int32_t dataType) {
  if (dataType != RSL_DT_G3_TILED && dataType != RSL_DT_G4_TILED) return 0;
  if (pipe == nullptr) return -1;
  auto* c = trl::NewContext<CombContext>();
  if (c == nullptr) return -1;
  c->out.reset(new (std::nothrow) uint16_t[kMaxEntries + 8]);
  if (!c->out) {
    trl::FreeContext(c);
    return -1;
  }
  return trl::AddStage(pipe, combStage, c, TRL_TBL_BUFFER, ICL_KIND_FILTER3);
}
