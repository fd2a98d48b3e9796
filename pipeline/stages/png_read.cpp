// The stages that read PNG image data: the chunk reader, which passes the
// data of the IDAT chunks on and stops at the first other chunk; the
// inflating stage, which hands decompressed bytes on in units of 4096
// straight from its window; and the scanline stage, which cuts them into
// lines (by Adam7 pass for interlaced images) and reverses the filters; data
// that end before the image's last line mark the run as damaged.
#include <algorithm>
#include <cstring>

#include "../codecs/inflate.h"
#include "../engine/trl_stage.h"
#include "png_filters.h"
#include "runlength_common.h"

namespace {

// ---- chunks ----

struct ChunkRead {
  uint8_t header[12] = {};
  uint32_t want = 8;      // header bytes: 8 for the first chunk, then 12
  uint32_t gathered = 0;
  uint32_t remaining = 0; // data bytes of the current IDAT chunk
  bool done = false;
};

int chunkStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<ChunkRead*>(context);
  if (message == ICL_MSG_CLOSE) return trl::closeStage(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  if (c->done) return ICL_FINISHED;
  TransBuffer* in = trl::firstInput(pipe);
  if (in == nullptr || in->data == nullptr) return 0;
  uint8_t* p = in->data;
  uint8_t* const end = p + in->length;
  while (p < end) {
    if (c->remaining > 0) {
      const uint32_t n = std::min(c->remaining, static_cast<uint32_t>(end - p));
      c->remaining -= n;
      const int r = tarvex::rl::sendBytes(pipe, p, n);
      p += n;
      if (r != 0) return r;
      continue;
    }
    const uint32_t n = std::min(c->want - c->gathered, static_cast<uint32_t>(end - p));
    std::memcpy(c->header + c->gathered, p, n);
    c->gathered += n;
    p += n;
    if (c->gathered < c->want) break;
    // The previous chunk's CRC (when there was one) is skipped unchecked.
    const uint8_t* h = c->header + (c->want - 8);
    c->gathered = 0;
    c->want = 12;
    if (std::memcmp(h + 4, "IDAT", 4) != 0) {
      c->done = true;
      return ICL_FINISHED;
    }
    c->remaining = (static_cast<uint32_t>(h[0]) << 24) | (static_cast<uint32_t>(h[1]) << 16) |
                   (static_cast<uint32_t>(h[2]) << 8) | h[3];
  }
  return 0;
}

// ---- inflating ----

struct InflateStage {
  tarvex::inflate::Inflater inflater;
  bool done = false;
};

int inflateStage(PipeLine* pipe, void* context, int message) {
  using tarvex::inflate::Result;
  auto* c = static_cast<InflateStage*>(context);
  if (message == ICL_MSG_CLOSE) return trl::closeStage(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  if (c->done) return ICL_FINISHED;
  TransBuffer* in = trl::firstInput(pipe);
  if (in == nullptr || in->data == nullptr) return 0;
  const uint8_t* p = in->data;
  const uint8_t* const end = p + in->length;
  for (;;) {
    const Result r = c->inflater.run(&p, end);
    if (r == Result::kNeedInput) return 0;
    if (r == Result::kUnitReady) {
      const uint8_t* unit = c->inflater.takeUnit();
      const int s = tarvex::rl::sendBytes(pipe, const_cast<uint8_t*>(unit), tarvex::inflate::Inflater::kUnit);
      if (s != 0) return s;
      continue;
    }
    c->done = true;
    if (c->inflater.damaged()) pipe->dataError = 1;
    if (r == Result::kBadData) return ICL_FINISHED;
    uint32_t n = 0;
    const uint8_t* rest = c->inflater.takeRest(&n);
    if (n > 0) {
      const int s = tarvex::rl::sendBytes(pipe, const_cast<uint8_t*>(rest), n);
      if (s != 0 && s != ICL_FINISHED) return s;
    }
    return ICL_FINISHED;
  }
}

// ---- scanlines and filters ----

constexpr uint32_t kMaxLine = 64000;

struct Pass {
  uint32_t column, columnStep, row, rowStep;
};
constexpr Pass kAdam7[7] = {{0, 8, 0, 8}, {4, 8, 0, 8}, {0, 4, 4, 8}, {2, 4, 0, 4},
                            {0, 2, 2, 4}, {1, 2, 0, 2}, {0, 1, 1, 2}};

struct FilterLine {
  uint32_t height = 0;
  uint32_t width = 0;
  uint32_t bits = 0;
  uint32_t offset = 1;     // bytes of a whole pixel, at least 1
  bool interlaced = false;
  int pass = 0;            // 0..6 interlaced, else 0
  uint32_t line = 0;       // bytes of a line of the current pass
  uint32_t linesLeft = 0;  // lines of the current pass still to come
  uint32_t gathered = 0;   // bytes of a line spanning messages
  bool done = false;
  uint8_t* buffers = nullptr;  // previous line, current line, gathering
  uint8_t* previous = nullptr;
  uint8_t* current = nullptr;
  uint8_t* gather = nullptr;

  ~FilterLine() { RMM_Free(buffers); }
};

uint32_t lineBytes(const FilterLine* c, uint32_t pixels) {
  return static_cast<uint32_t>((static_cast<uint64_t>(pixels) * c->bits + 7) / 8);
}

// Sets up the next pass that has pixels (or the whole image); false when
// no lines remain.
bool startPass(FilterLine* c, int pass) {
  if (!c->interlaced) {
    if (pass > 0) return false;
    c->line = lineBytes(c, c->width);
    c->linesLeft = c->height;
  } else {
    for (; pass < 7; ++pass) {
      const Pass& a = kAdam7[pass];
      if (c->width <= a.column || c->height <= a.row) continue;
      c->line = lineBytes(c, (c->width - a.column + a.columnStep - 1) / a.columnStep);
      c->linesLeft = (c->height - a.row + a.rowStep - 1) / a.rowStep;
      break;
    }
    if (pass >= 7) return false;
  }
  c->pass = pass;
  std::memset(c->previous, 0, c->line);
  return c->linesLeft > 0;
}

using tarvex::png::unfilter;

// Reconstructs and sends one scanline; answers the next stage's status.
int emitLine(PipeLine* pipe, FilterLine* c, const uint8_t* scanline) {
  unfilter(scanline[0], scanline + 1, c->previous, c->current, c->line, c->offset);
  const int r = tarvex::rl::sendBytes(pipe, c->current, c->line);
  std::swap(c->previous, c->current);
  if (--c->linesLeft == 0 && !startPass(c, c->pass + 1)) c->done = true;
  return r;
}

int filterStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<FilterLine*>(context);
  if (message == ICL_MSG_CLOSE) return trl::closeStage(pipe, c);
  // The data ended before the image's last line: the file is cut short.
  if (message == ICL_MSG_END && !c->done) pipe->dataError = 1;
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  TransBuffer* in = trl::firstInput(pipe);
  if (in == nullptr || in->data == nullptr) return 0;
  const uint8_t* p = in->data;
  const uint8_t* const end = p + in->length;
  while (p < end && !c->done) {
    const uint32_t whole = c->line + 1;
    int r = 0;
    if (c->gathered == 0 && static_cast<uint32_t>(end - p) >= whole) {
      r = emitLine(pipe, c, p);
      p += whole;
    } else {
      const uint32_t n = std::min(whole - c->gathered, static_cast<uint32_t>(end - p));
      std::memcpy(c->gather + c->gathered, p, n);
      c->gathered += n;
      p += n;
      if (c->gathered < whole) break;
      c->gathered = 0;
      r = emitLine(pipe, c, c->gather);
    }
    // The next stage's answer stops the cutting of this input only.
    if (r != 0) break;
  }
  return 0;
}

}  // namespace

TARVEX_API int TRL_OpenChunktoLZ77(PipeLine* pipe) {
  if (pipe == nullptr) return -1;
  auto* c = trl::newContext<ChunkRead>();
  if (c == nullptr) return -1;
  return trl::addStage(pipe, chunkStage, c, 0, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenLZ77toRAW(PipeLine* pipe) {
  if (pipe == nullptr) return -1;
  auto* c = trl::newContext<InflateStage>();
  if (c == nullptr) return -1;
  if (!c->inflater.ok()) {
    trl::freeContext(c);
    return -1;
  }
  return trl::addStage(pipe, inflateStage, c, 0, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenFilterLine(PipeLine* pipe, uint32_t height, uint16_t width, int32_t bitsPerPixel,
                                  uint32_t interlaced) {
  if (pipe == nullptr || width == 0 || height == 0) return -1;
  switch (bitsPerPixel) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32: case 48: case 64:
      break;
    default:
      return -1;
  }
  const uint64_t line = (static_cast<uint64_t>(width) * static_cast<uint32_t>(bitsPerPixel) + 7) / 8;
  if (line > kMaxLine) return -1;
  auto* c = trl::newContext<FilterLine>();
  if (c == nullptr) return -1;
  c->height = height;
  c->width = width;
  c->bits = static_cast<uint32_t>(bitsPerPixel);
  c->offset = (c->bits + 7) / 8;
  c->interlaced = interlaced == 1;
  const uint32_t size = static_cast<uint32_t>(line) + 1;
  c->buffers = static_cast<uint8_t*>(RMM_CallocName(3, size, "trl", 0));
  if (c->buffers == nullptr) {
    trl::freeContext(c);
    return -1;
  }
  c->previous = c->buffers;
  c->current = c->buffers + size;
  c->gather = c->buffers + 2 * size;
  if (!startPass(c, 0)) c->done = true;
  return trl::addStage(pipe, filterStage, c, 0, ICL_KIND_FILTER);
}
