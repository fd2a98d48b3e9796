// Fuzz target: arbitrary bytes as stored TBL lines through the cleaning
// stages: a rectangle clip, then the auto-crop range and despeckling; and
// (as 8-bit lines) a box convolution, the 8-bit clip and the right clip,
// with sizes chosen by the first bytes (see stage_choices.h).
#include "stage_choices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace stage_fuzz;
  if (size < kChoiceBytes || size > kMaxInput) return 0;
  const Choices c = choose(data);
  PipeLine* pipe = ICL_OpenPipeLine();
  if (pipe == nullptr) return 0;
  Trans* lines = openLines(pipe, data, size);
  uint32_t clippedLength = 0;
  uint16_t clippedWidth = 0;
  uint32_t range[4];
  if (TRL_OpenClip(pipe, &c.clip, static_cast<uint32_t>(c.length), static_cast<uint16_t>(c.width), &clippedLength,
                   &clippedWidth) == 0) {
    Trans* clipped = ICL_GetCurTrans(pipe);
    TRL_OpenAutoCropRange(pipe, clippedLength, clippedWidth, range);
    ICL_SetCurTrans(pipe, clipped);
    TRL_OpenTBLtoBYT(pipe, c.speck, clippedWidth, 0);
    TRL_OpenDesp2(pipe, c.speck, static_cast<uint16_t>(c.raw[6] % 33), clippedLength, clippedWidth);
    ICL_AddTransToPipe(pipe, Sink, nullptr, 0, ICL_KIND_SINK);
  }
  ICL_SetCurTrans(pipe, lines);
  TRL_OpenTBLto8BIT(pipe, static_cast<uint16_t>(c.width));
  TRL_OpenConvolve(pipe, static_cast<uint16_t>(c.width), nullptr, 2, static_cast<uint8_t>(1 + c.raw[4] % 5),
                   static_cast<uint8_t>(1 + c.raw[5] % 5), c.raw[7], nullptr);
  TRL_OpenClip8Bit(pipe, &c.clip, static_cast<uint32_t>(c.length), static_cast<uint16_t>(c.width), nullptr, nullptr,
                   255);
  TRL_OpenClipRight(pipe, c.raw[7] % 5);
  ICL_AddTransToPipe(pipe, Sink, nullptr, 0, ICL_KIND_SINK);
  ICL_PoolCopy(pipe);
  ICL_ClosePipeLine(pipe);
  return 0;
}
