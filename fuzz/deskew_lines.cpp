// Fuzz target: arbitrary bytes as stored TBL lines through the deskew
// stages: the skew measurement, the deskew (both directions, with the
// horizontal shift or vertical only, an aspect ratio) and, as 8-bit lines,
// the shear, with the announced size and angle chosen by the first bytes
// (see stage_choices.h). The lines may disagree with the announced size.
#include "stage_choices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace stage_fuzz;
  if (size < kChoiceBytes || size > kMaxInput) return 0;
  const Choices c = choose(data);
  PipeLine* pipe = ICL_OpenPipeLine();
  if (pipe == nullptr) return 0;
  Trans* lines = openLines(pipe, data, size);
  // Lengths past the lines sent, widths up to four times the lines' own.
  const int32_t length = 15 + c.raw[6] * 4;
  const uint16_t width = static_cast<uint16_t>(c.width * (1 + c.raw[3] % 4));
  const double angle = static_cast<int8_t>(c.raw[2]) / 16.0;
  double measured = 0;
  TRL_OpenDeskewAngle(pipe, length, width, &measured);
  ICL_SetCurTrans(pipe, lines);
  uint32_t outLength = static_cast<uint32_t>(length);
  uint16_t outWidth = width;
  if (TRL_OpenDeskew2(pipe, &outLength, &outWidth, angle, c.raw[5] & 1, 0.5 + (c.raw[4] % 8) * 0.25) == 0)
    TRL_OpenDeskewAngle(pipe, static_cast<int32_t>(outLength), outWidth, &measured);
  ICL_SetCurTrans(pipe, lines);
  TRL_OpenTBLto8BIT(pipe, static_cast<uint16_t>(c.width));
  uint32_t shearLength = static_cast<uint32_t>(length);
  TRL_OpenShear(pipe, static_cast<uint16_t>(c.width), &shearLength, static_cast<float>(angle));
  ICL_AddTransToPipe(pipe, Sink, nullptr, 0, ICL_KIND_SINK);
  ICL_PoolCopy(pipe);
  ICL_ClosePipeLine(pipe);
  return 0;
}
