// Fuzz target: arbitrary bytes as stored TBL lines through the scaling
// stages: to grey levels, to bilevel lines, and (as 8-bit lines) to 8-bit
// lines, over a map and target rectangle chosen by the first bytes (see
// stage_choices.h).
#include "stage_choices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace stage_fuzz;
  if (size < kChoiceBytes || size > kMaxInput) return 0;
  const Choices c = choose(data);
  PipeLine* pipe = ICL_OpenPipeLine();
  if (pipe == nullptr) return 0;
  Trans* lines = openLines(pipe, data, size);
  TRL_OpenScaleToGray(pipe, &c.component, &c.display, &c.map, c.levels, c.merge, c.negate, 0);
  ICL_AddTransToPipe(pipe, Sink, nullptr, 0, ICL_KIND_SINK);
  ICL_SetCurTrans(pipe, lines);
  TRL_OpenScaleTT(pipe, &c.component, &c.display, &c.map, c.merge, c.negate);
  ICL_AddTransToPipe(pipe, Sink, nullptr, 0, ICL_KIND_SINK);
  ICL_SetCurTrans(pipe, lines);
  TRL_OpenTBLto8BIT(pipe, static_cast<uint16_t>(c.width));
  TRL_OpenScale8Bit(pipe, &c.component, &c.display, &c.map, 255);
  ICL_AddTransToPipe(pipe, Sink, nullptr, 0, ICL_KIND_SINK);
  ICL_PoolCopy(pipe);
  ICL_ClosePipeLine(pipe);
  return 0;
}
