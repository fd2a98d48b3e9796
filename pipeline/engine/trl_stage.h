// Helpers shared by the stages of the raster pipeline: adding a stage with
// its context (freed again when the node cannot be added), reaching the
// running node's first input and output buffers, forwarding a message,
// reading and writing 16-bit transition entries at any alignment, ending a
// transition line and walking its black runs.
#ifndef TARVEX_TRL_STAGE_H
#define TARVEX_TRL_STAGE_H

#include <cstdint>
#include <cstring>
#include <new>

#include "tarvex17.h"
#include "tarvex22.h"

namespace trl {

// A context object in the environment's heap: constructed in place, freed
// with freeContext.
template <class T>
T* newContext() {
  void* block = RMM_CallocName(1, sizeof(T), "trl", 0);
  return block == nullptr ? nullptr : new (block) T();
}

template <class T>
void freeContext(T* context) {
  if (context == nullptr) return;
  context->~T();
  RMM_Free(context);
}

// Adds the node; on failure frees the context and answers -1.
template <class T>
int addStage(PipeLine* pipe, TransFunc fn, T* context, uint32_t outputSize, int kind) {
  if (ICL_AddTransToPipe(pipe, fn, context, outputSize, kind) != 0) {
    freeContext(context);
    return -1;
  }
  return 0;
}

// Adds a node whose context holds a work buffer from the environment's
// heap. A missing buffer frees the context; a node that cannot be added
// frees both. Answers 0 or -1.
template <class T>
int addStageWithBuffer(PipeLine* pipe, TransFunc fn, T* context, void* buffer, uint32_t outputSize, int kind) {
  if (buffer == nullptr) {
    freeContext(context);
    return -1;
  }
  if (addStage(pipe, fn, context, outputSize, kind) != 0) {
    RMM_Free(buffer);
    return -1;
  }
  return 0;
}

// PaintTT that paints only the black of each line over the bitmap's
// pixels, leaving them as they are elsewhere: layers painted one after the
// other into one bilevel bitmap add their black. 0 or -1 as TRL_OpenPaintTT.
int openPaintTTOver(PipeLine* pipe, const MplRect* rect, int32_t code, BitmapDesc* bitmap);

// PaintTT that writes every pixel of the rectangle: rows whose lines are
// empty or never come are made white, so that the bitmap need not be
// cleared first. 0 or -1 as TRL_OpenPaintTT.
int openPaintTTWhole(PipeLine* pipe, const MplRect* rect, int32_t code, BitmapDesc* bitmap);

// ScaleTT that sends a line unchanged by the scaling as it came, without
// copying it; only for a next stage that neither writes nor keeps the
// lines it reads (the painters). 0 or -1 as TRL_OpenScaleTT.
int openScaleTTSendingUnchanged(PipeLine* pipe, const Mer* component, const Mer* display, const MapRecord* map,
                                int32_t merge, int32_t negate);

inline TransBuffer* firstInput(PipeLine* pipe) {
  ICL_ResetInput(pipe);
  return ICL_GetNextInBuf(pipe);
}

inline TransBuffer* firstOutput(PipeLine* pipe) {
  ICL_ResetOutput(pipe);
  return ICL_GetNextOutBuf(pipe);
}

// The close of a stage: free the context, forward the close, answer 0.
template <class T>
int closeStage(PipeLine* pipe, T* context) {
  freeContext(context);
  ICL_SendMsg(pipe, ICL_MSG_CLOSE);
  return 0;
}

inline uint16_t getEntry(const uint8_t* tbl, uint32_t i) {
  uint16_t v;
  std::memcpy(&v, tbl + 2 * static_cast<size_t>(i), 2);
  return v;
}

inline void setEntry(uint8_t* tbl, uint32_t i, uint16_t v) { std::memcpy(tbl + 2 * static_cast<size_t>(i), &v, 2); }

// Ends a transition line: `times` entries of the value past the line's last
// column after the `count` entries written. Answers the new entry count.
inline uint32_t terminateLine(uint8_t* tbl, uint32_t count, uint16_t end, int times) {
  for (int t = 0; t < times; ++t) setEntry(tbl, count++, end);
  return count;
}

// Walks the black runs [a, b) of a transition line up to the terminators
// (the first entry past width) and hands each to paint(a, b). Answers false
// when a run does not end after it starts.
template <class Paint>
inline bool forEachBlackRun(const TransBuffer* in, uint32_t width, Paint&& paint) {
  const uint32_t pairs = in->length / 4;
  for (uint32_t p = 0; p < pairs; ++p) {
    const uint32_t a = getEntry(in->data, 2 * p);
    if (a > width) break;
    const uint32_t b = getEntry(in->data, 2 * p + 1);
    if (b <= a) return false;
    paint(a, b);
  }
  return true;
}

// When node is a TBL-to-MSB stage: paints the transition line (count
// entries with their terminators) into the node's output buffer as the
// stage itself would, so that a decoding stage can send the packed line on
// the node's behalf and spare the hand-over of the transition line.
// Answers false, with nothing done, for any other node.
bool paintPackedFor(Trans* node, const uint16_t* entries, uint32_t count);

// Former names of the helpers above, still called by the CCITT stages; they
// go once those stages call the names above.
template <class T>
T* NewContext() {
  return newContext<T>();
}
template <class T>
void FreeContext(T* context) {
  freeContext(context);
}
template <class T>
int AddStage(PipeLine* pipe, TransFunc fn, T* context, uint32_t outputSize, int kind) {
  return addStage(pipe, fn, context, outputSize, kind);
}
template <class T>
int Close(PipeLine* pipe, T* context) {
  return closeStage(pipe, context);
}
inline TransBuffer* FirstInput(PipeLine* pipe) { return firstInput(pipe); }
inline TransBuffer* FirstOutput(PipeLine* pipe) { return firstOutput(pipe); }
inline uint16_t Entry(const uint8_t* tbl, uint32_t i) { return getEntry(tbl, i); }

}  // namespace trl

#endif
