// Fuzz target: arbitrary bytes as a block of stored lines, cut into lines
// and sent through the line form stages (TBL painting, MSB to TBL, mirror,
// negation, BYT and back, 8-bit). The first two bytes give the width.
#include <cstddef>
#include <cstdint>

#include "tarvex17.h"

namespace {

int Sink(PipeLine*, void*, int) { return 0; }

// Inputs above this are not run: lines of every kind fit many times over.
constexpr size_t kMaxInput = 16 << 10;
// Pixels of the widest line form (one byte a pixel, twice the width after
// doubling) that one input may ask for: each stored line takes at least six
// bytes (its terminators), so the lines are bounded by the input's size.
constexpr uint64_t kMaxPixels = 4u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > kMaxInput) return 0;
  const uint16_t width = static_cast<uint16_t>(1 + ((data[0] | (data[1] << 8)) % 20000));
  if (static_cast<uint64_t>(width) * ((size - 2) / 6 + 1) > kMaxPixels) return 0;
  PipeLine* pipe = ICL_OpenPipeLine();
  if (pipe == nullptr) return 0;
  ICL_SetMode(pipe, ICL_MODE_TOLERANT);
  TRL_OpenDATAtoPL(pipe, data + 2, static_cast<uint32_t>(size - 2));
  TRL_OpenDATAtoLINE(pipe, TRL_FORM_TBL, 100000);
  Trans* lines = ICL_GetCurTrans(pipe);
  TRL_OpenTBLtoMSB(pipe, width);
  TRL_OpenMSBtoTBL(pipe, width);
  TRL_OpenMirror(pipe, width);
  TRL_OpenNegate(pipe);
  TRL_OpenTBLtoBYT(pipe, 3, width, 0);
  TRL_OpenBYTtoTBL(pipe, width, 0);
  TRL_OpenTBLx2(pipe, width);
  ICL_AddTransToPipe(pipe, Sink, nullptr, 0, ICL_KIND_SINK);
  ICL_SetCurTrans(pipe, lines);
  TRL_OpenMirror(pipe, width);
  TRL_OpenTBLto8BIT(pipe, width);
  ICL_AddTransToPipe(pipe, Sink, nullptr, 0, ICL_KIND_SINK);
  ICL_SetCurTrans(pipe, lines);
  TRL_OpenNegate(pipe);
  TRL_OpenTBLtoBYT(pipe, 0, width, 0);
  ICL_AddTransToPipe(pipe, Sink, nullptr, 0, ICL_KIND_SINK);
  ICL_PoolCopy(pipe);
  ICL_ClosePipeLine(pipe);
  return 0;
}
