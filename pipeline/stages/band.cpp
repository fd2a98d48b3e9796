// Memory bands and counters: counting the units that pass, storing lines
// into a band of memory, sending the lines of a band as packed lines, and
// gathering coded bytes into a band of at most 64000 bytes.
#include <algorithm>

#include "../engine/trl_stage.h"

namespace {

// Moves lines or coded bytes between a pipeline and memory owned by the caller. Each open function
// fills a context and adds a stage; the stage function then does its work on data messages and
// frees the context on the close message. The line counter passes units through, two sinks store
// into a band, and one source reads from it. Counts are delivered only at close, so the caller's
// result variable must live until the pipeline is closed and is not valid before.
constexpr uint32_t kGr4Capacity = 64000;

// ---- LineCount ----

struct LineCountCtx {
  int32_t count = 0;
  int32_t* result = nullptr;
};

int lineCountStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<LineCountCtx*>(context);
  if (message == ICL_MSG_CLOSE) {
    // The count is handed over even when the run failed or ended early. The result pointer may be
    // null.
    if (c->result != nullptr) *c->result = c->count;
    trl::freeContext(c);
    return ICL_SendMsg(pipe, message);
  }
  if (icl_PassInput(pipe) != 0) return ICL_ERROR;
  if (message == ICL_MSG_DATA) ++c->count;
  return ICL_SendMsg(pipe, message);
}

// ---- Band ----

struct BandCtx {
  uint8_t* band = nullptr;
  uint32_t stored = 0;
  uint32_t bytesPerLine = 0;
  uint32_t lineCount = 0;
};

int bandStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<BandCtx*>(context);
  if (message == ICL_MSG_CLOSE) {
    trl::freeContext(c);
    return 0;
  }
  if (message != ICL_MSG_DATA) return 0;
  // A full band ends the run without an error: with room for 100 lines, the 101st is not stored.
  if (c->stored >= c->lineCount) return ICL_FINISHED;
  TransBuffer* in = trl::firstInput(pipe);
  if (in == nullptr) return ICL_ERROR;
  const uint32_t n = std::min(in->length, c->bytesPerLine);  // a longer line is cut
  // Lines lie at fixed distances: with 20 bytes per line, the fourth starts at byte 60. A shorter
  // line keeps the zeros set by the open function behind its data.
  if (n != 0) std::memcpy(c->band + static_cast<size_t>(c->stored) * c->bytesPerLine, in->data, n);
  ++c->stored;
  return 0;
}

// ---- BNDtoMSB ----

struct BndToMsbCtx {
  uint32_t lineCount = 0;
  uint32_t bytesPerLine = 0;
  uint32_t sent = 0;
  const uint8_t* band = nullptr;
};

int bndToMsbStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<BndToMsbCtx*>(context);
  if (message == ICL_MSG_CLOSE) return trl::closeStage(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  // One line goes out per data message; after the last one the source reports that it is
  // exhausted.
  if (c->sent >= c->lineCount) return ICL_FINISHED;
  TransBuffer* out = trl::firstOutput(pipe);
  if (out == nullptr) return ICL_ERROR;
  if (c->band != nullptr)
    std::memcpy(out->data, c->band + static_cast<size_t>(c->sent) * c->bytesPerLine, c->bytesPerLine);
  else
    std::memset(out->data, 0, c->bytesPerLine);  // a white line
  out->length = c->bytesPerLine;
  ++c->sent;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

// ---- GR4toBND ----

struct Gr4ToBndCtx {
  uint32_t stored = 0;
  uint32_t capacity = kGr4Capacity;
  uint8_t* band = nullptr;
  int32_t* result = nullptr;
};

int gr4ToBndStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<Gr4ToBndCtx*>(context);
  if (message == ICL_MSG_CLOSE) {
    if (c->result != nullptr) *c->result = static_cast<int32_t>(c->stored);
    trl::freeContext(c);
    return 0;
  }
  if (message != ICL_MSG_DATA) return 0;
  TransBuffer* in = trl::firstInput(pipe);
  if (in == nullptr) return ICL_ERROR;
  // The sum is formed in 64 bits so it cannot wrap. With 63990 bytes stored, 10 more fit exactly,
  // while 20 more fail the run and none of them are copied.
  if (static_cast<uint64_t>(c->stored) + in->length > c->capacity) return -1;
  if (in->length != 0) std::memcpy(c->band + c->stored, in->data, in->length);
  c->stored += in->length;
  return 0;
}

}  // namespace

TARVEX_API int TRL_OpenLineCount(PipeLine* pipe, int32_t* result) {
  auto* c = trl::newContext<LineCountCtx>();
  if (c == nullptr) return -1;
  c->result = result;
  return trl::addStage(pipe, lineCountStage, c, 0, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenBand(PipeLine* pipe, void* band, uint16_t lineCount, uint16_t bytesPerLine) {
  if (band == nullptr) return -1;
  auto* c = trl::newContext<BandCtx>();
  if (c == nullptr) return -1;
  c->band = static_cast<uint8_t*>(band);
  c->lineCount = lineCount;
  c->bytesPerLine = bytesPerLine;
  // Clears the whole band, so lines that never arrive read as zeros. The cast comes first because
  // the product of two 16-bit values can overflow int.
  std::memset(band, 0, static_cast<size_t>(lineCount) * bytesPerLine);
  return trl::addStage(pipe, bandStage, c, 0, ICL_KIND_SINK);
}

// Unlike the two storing stages, this one accepts a null band and then sends lineCount white
// lines.
TARVEX_API int TRL_OpenBNDtoMSB(PipeLine* pipe, const void* band, uint16_t lineCount, uint16_t width) {
  auto* c = trl::newContext<BndToMsbCtx>();
  if (c == nullptr) return -1;
  c->band = static_cast<const uint8_t*>(band);
  c->lineCount = lineCount;
  c->bytesPerLine = width / 8u;
  // The stage copies into its output buffer, so it asks for space for a line and 10 bytes more: a
  // width of 1704 gives 213 bytes per line and asks for 223.
  return trl::addStage(pipe, bndToMsbStage, c, width / 8u + 10u, ICL_KIND_SOURCE);
}

// No size is passed in, so the band must have room for kGr4Capacity bytes.
TARVEX_API int TRL_OpenGR4toBND(PipeLine* pipe, void* band, int32_t* result) {
  if (band == nullptr) return -1;
  auto* c = trl::newContext<Gr4ToBndCtx>();
  if (c == nullptr) return -1;
  c->band = static_cast<uint8_t*>(band);
  c->result = result;
  return trl::addStage(pipe, gr4ToBndStage, c, 0, ICL_KIND_SINK);
}
