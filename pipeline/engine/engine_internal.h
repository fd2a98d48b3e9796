// Internal helpers of the pipeline engine shared by its sources: buffer
// chains, the log call of the engine, and the stage-context helpers that the
// utility stages use. Not part of the library's exported interface.
#ifndef TARVEX_ENGINE_INTERNAL_H
#define TARVEX_ENGINE_INTERNAL_H

#include <cstdint>

#include "tarvex17.h"
#include "tarvex22.h"
#include "tarvex_messages.h"

namespace icl {

// Routines and messages of the engine's log records.
inline constexpr int kRoutineOpen = 2501;
inline constexpr int kRoutineRun = 2502;
inline constexpr int kRoutineAdd = 2503;
inline constexpr int kRoutineBuffer = 2504;

// A buffer of capacity n (n zero-filled owned bytes; none for 0), or null.
TransBuffer* newBuffer(uint32_t capacity);
// Frees a chain: the later buffers first, then owned data, then the record.
void freeChain(TransBuffer* head);
// Writes an engine log record (second argument 0).
void writeLog(int routine, int message, intptr_t arg1, const char* source, int line);
// Sends a message from the running node through its child as if the child
// had been called with it and had sent it on at once: the child's own
// output goes to the child's children, and its answer is taken as
// ICL_SendMsg takes a child's answer. For a stage that does a child's work
// itself. The message must not be the close.
int sendOnBehalf(PipeLine* pipe, Trans* child, int message);

}  // namespace icl

#endif
