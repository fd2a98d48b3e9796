// Helpers of the colour stages: the level expansion tables, reading and
// writing the bytes of a colour table entry, and a node's output buffers made
// the stage's own at the size a unit needs.
#ifndef TARVEX_COLOUR_COMMON_H
#define TARVEX_COLOUR_COMMON_H

#include <array>
#include <cstdint>

#include "../engine/trl_stage.h"
#include "../lines/line_stage.h"

namespace trl::colour {

// A table colour holds blue, red, green in its bytes 0, 1, 2.
inline uint8_t blueOf(PaletteColour c) { return static_cast<uint8_t>(c); }
inline uint8_t redOf(PaletteColour c) { return static_cast<uint8_t>(c >> 8); }
inline uint8_t greenOf(PaletteColour c) { return static_cast<uint8_t>(c >> 16); }
inline PaletteColour makeColour(uint32_t red, uint32_t green, uint32_t blue) {
  return (blue & 0xFF) | ((red & 0xFF) << 8) | ((green & 0xFF) << 16);
}

// 5-bit and 6-bit samples widened to 8 bits.
constexpr uint8_t expand5(uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
constexpr uint8_t expand6(uint32_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

// The first `count` output buffers of the running node, each holding at
// least need bytes of the stage's own; false when one cannot be made.
template <size_t N>
inline bool ownOutputs(PipeLine* pipe, std::array<TransBuffer*, N>& outs, uint32_t need, const char* name) {
  ICL_ResetOutput(pipe);
  for (TransBuffer*& out : outs) {
    out = ICL_GetNextOutBuf(pipe);
    if (out == nullptr || !reserveOwnOutput(out, need, need, name)) return false;
  }
  return true;
}

// The first `count` input buffers of a unit; false when fewer arrive.
template <size_t N>
inline bool inputs(PipeLine* pipe, std::array<TransBuffer*, N>& ins) {
  ICL_ResetInput(pipe);
  for (TransBuffer*& in : ins) {
    in = ICL_GetNextInBuf(pipe);
    if (in == nullptr) return false;
  }
  return true;
}

}  // namespace trl::colour

#endif
