// Shared by the fuzz targets of the scaling and cleaning stages: eight
// choice bytes in front of stored TBL lines (a 16-bit byte count and the
// entries each) give the width (2 bytes), the x numerator and denominator
// (the same in y), a despeckle size, flags (bit 0 merge, bit 1 negate, bits
// 2-4 levels), the component length and a shift of the target rectangles.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarvex17.h"

namespace stage_fuzz {

// Inputs above this are not run: a few hundred lines of every kind.
constexpr size_t kMaxInput = 1024;
constexpr size_t kChoiceBytes = 8;

inline int Sink(PipeLine*, void*, int) { return 0; }

struct Choices {
  int width, n, d, length, shift, levels, merge, negate;
  uint16_t speck;
  uint8_t raw[kChoiceBytes];
  MapRecord map;
  Mer component, display, clip;
  int targetWidth, targetLength;
};

inline Choices choose(const uint8_t* data) {
  Choices c{};
  for (size_t i = 0; i < kChoiceBytes; ++i) c.raw[i] = data[i];
  c.width = 1 + ((data[0] | (data[1] << 8)) % 300);
  c.n = 1 + data[2] % 3;
  c.d = 1 + data[3] % 16;
  c.speck = static_cast<uint16_t>(data[4] % 33);
  c.merge = data[5] & 1;
  c.negate = (data[5] >> 1) & 1;
  c.levels = 4 << ((data[5] >> 2) % 7);
  c.length = 1 + data[6] % 32;
  c.shift = static_cast<int8_t>(data[7]);
  c.targetWidth = static_cast<int>(int64_t{c.width} * c.n / c.d) + 1;
  c.targetLength = static_cast<int>(int64_t{c.length} * c.n / c.d) + 1;
  c.map.workScaleX = MplRatio{c.n, c.d};
  c.map.workScaleY = MplRatio{c.n, c.d};
  c.map.compRect = MplRect{0, c.width - 1, 0, c.length - 1};
  c.map.compLocation = MplLocation{0, 0, c.width, c.length};
  c.component = Mer{0, c.width - 1, 0, c.length - 1};
  c.display = Mer{c.shift, c.shift + c.targetWidth - 1, c.shift / 2, c.shift / 2 + c.targetLength - 1};
  c.clip = Mer{c.shift, c.width / 2, -c.shift / 4, c.length / 2};
  return c;
}

// A tolerant pipeline whose lines come from the input after the choices;
// answers the node of the lines (branches start there).
inline Trans* openLines(PipeLine* pipe, const uint8_t* data, size_t size) {
  ICL_SetMode(pipe, ICL_MODE_TOLERANT);
  TRL_OpenDATAtoPL(pipe, data + kChoiceBytes, static_cast<uint32_t>(size - kChoiceBytes));
  TRL_OpenDATAtoLINE(pipe, TRL_FORM_TBL, 100000);
  return ICL_GetCurTrans(pipe);
}

}  // namespace stage_fuzz
