// Error diffusion: grey, palette or colour lines reduced to bilevel
// transition lines, or to indices of another palette. Each pixel's error is
// split between the pixel to its right and the one below; the bilevel modes
// split it by a random share so that no regular pattern appears. The random
// numbers come from a generator of the stage's own, seeded at opening, so a
// given image always gives the same result.
#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "../engine/trl_stage.h"
#include "../lines/line_stage.h"
#include "tarvex22.h"

namespace {

using namespace trl;

// The generator's seed: fixed, so that every run gives the same lines.
constexpr uint32_t kSeed = 0x5EED;
constexpr int32_t kGreyWhite = 508;       // grey of white: 29 + 76 + 150 = 255 times 2 (almost)
constexpr int32_t kGreyThreshold = 253;
constexpr int32_t kFreshDrawAfter = 13;   // a new random number every 14 diffused pixels

enum class Mode { RampToBilevel = 0, PaletteToBilevel = 1, PaletteToPalette = 2, ColourToPalette = 3,
                  ColourToBilevel = 4 };

struct Diffuse {
  uint32_t width = 0;
  Mode mode = Mode::PaletteToBilevel;
  int32_t whiteOffset = 0;
  int32_t blackOffset = 0;
  int32_t threshold = kGreyThreshold;
  int32_t pureWhite = kGreyWhite;
  std::vector<int32_t> greyErrors;    // w + 1 cells
  std::vector<int32_t> colourErrors;  // w + 1 cells of three
  int32_t grey[256] = {};             // mode 1
  uint8_t sourceRgb[256][3] = {};     // modes 1 and 2: red, green, blue
  std::vector<std::array<int32_t, 3>> target;  // modes 2 and 3
  std::minstd_rand random{kSeed};
};

inline int32_t greyOf(int32_t red, int32_t green, int32_t blue) { return (29 * blue + 76 * red + 150 * green) >> 7; }

void addEntry(uint8_t* tbl, uint32_t& count, uint32_t column) { setEntry(tbl, count++, static_cast<uint16_t>(column)); }

// One bilevel line from the values of its pixels.
template <class Value>
uint32_t bilevelLine(Diffuse& c, uint32_t pixels, Value&& valueOf, uint8_t* tbl) {
  uint32_t count = 0;
  bool black = false;  // the line starts white
  uint32_t r = static_cast<uint32_t>(c.random());
  int32_t n = 0;
  uint32_t cell = 0;  // cells follow the diffused pixels, not the columns
  int32_t* e = c.greyErrors.data();
  for (uint32_t x = 0; x < pixels; ++x) {
    const int32_t v = valueOf(x);
    bool pixelBlack;
    if (v <= 0 || v >= c.pureWhite) {
      pixelBlack = !(v > c.threshold);
    } else {
      int32_t s = e[cell] + v;
      pixelBlack = !(s > c.threshold);
      s += pixelBlack ? c.blackOffset : c.whiteOffset;
      if (++n > kFreshDrawAfter) {
        r = static_cast<uint32_t>(c.random());
        n = 0;
      }
      const int32_t k = static_cast<int32_t>((r >> n) & 3) + 3;
      const int32_t below = static_cast<int32_t>(static_cast<int64_t>(k) * s / 8);
      e[cell] = below;
      e[cell + 1] += s - below;
      ++cell;
    }
    if (pixelBlack != black) {
      addEntry(tbl, count, x + 1);
      black = pixelBlack;
    }
  }
  return terminateLine(tbl, count, static_cast<uint16_t>(c.width + 1), 3);
}

// The index of the target colour nearest to the three values.
uint8_t nearest(const Diffuse& c, const int32_t v[3]) {
  uint32_t best = 0;
  int64_t bestSum = INT64_MAX;
  for (uint32_t i = 0; i < c.target.size(); ++i) {
    int64_t sum = 0;
    for (int k = 0; k < 3; ++k) {
      const int64_t d = v[k] - c.target[i][k];
      sum += d * d / 4;
    }
    if (sum < bestSum) {
      bestSum = sum;
      best = i;
    }
  }
  return static_cast<uint8_t>(best);
}

template <class Colour>
void paletteLine(Diffuse& c, uint32_t pixels, Colour&& colourOf, uint8_t* out) {
  int32_t* e = c.colourErrors.data();
  for (uint32_t x = 0; x < pixels; ++x) {
    int32_t v[3];
    colourOf(x, v);
    for (int k = 0; k < 3; ++k) v[k] += e[3 * x + k];
    const uint8_t index = nearest(c, v);
    out[x] = index;
    for (int k = 0; k < 3; ++k) {
      const int32_t d = v[k] - c.target[index][k];
      e[3 * x + k] = d / 2;
      e[3 * (x + 1) + k] += d - d / 2;
    }
  }
}

int diffuseStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<Diffuse*>(context);
  if (message == ICL_MSG_CLOSE) return closeStage(pipe, c);
  TransBuffer* out = firstOutput(pipe);
  if (out == nullptr) return ICL_ERROR;
  const bool bilevel = c->mode != Mode::PaletteToPalette && c->mode != Mode::ColourToPalette;
  const uint32_t outBytes = bilevel ? std::max<uint32_t>(TRL_TBL_BUFFER, 2 * (c->width + 4)) : c->width + 10;
  if (!reserveOwnOutput(out, outBytes, outBytes, "diffuse")) return ICL_ERROR;
  if (message == ICL_MSG_START) {
    out->length = c->width;
    return ICL_SendMsg(pipe, message);
  }
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  ICL_ResetInput(pipe);
  const bool planes = c->mode == Mode::ColourToBilevel || c->mode == Mode::ColourToPalette;
  TransBuffer* ins[3] = {};
  uint32_t pixels = c->width;
  for (uint32_t k = 0; k < (planes ? 3u : 1u); ++k) {
    if ((ins[k] = ICL_GetNextInBuf(pipe)) == nullptr) return ICL_ERROR;
    pixels = std::min(pixels, ins[k]->length);
  }
  const uint8_t* p = ins[0]->data;
  switch (c->mode) {
    case Mode::RampToBilevel:
      out->length = 2 * bilevelLine(*c, pixels, [&](uint32_t x) { return static_cast<int32_t>(p[x]); }, out->data);
      break;
    case Mode::PaletteToBilevel:
      out->length = 2 * bilevelLine(*c, pixels, [&](uint32_t x) { return c->grey[p[x]]; }, out->data);
      break;
    case Mode::ColourToBilevel:
      out->length = 2 * bilevelLine(
                            *c, pixels,
                            [&](uint32_t x) { return greyOf(p[x], ins[1]->data[x], ins[2]->data[x]); }, out->data);
      break;
    case Mode::PaletteToPalette:
      paletteLine(*c, pixels, [&](uint32_t x, int32_t v[3]) {
        for (int k = 0; k < 3; ++k) v[k] = c->sourceRgb[p[x]][k];
      }, out->data);
      out->length = pixels;
      break;
    case Mode::ColourToPalette:
      paletteLine(*c, pixels, [&](uint32_t x, int32_t v[3]) {
        for (int k = 0; k < 3; ++k) v[k] = ins[k]->data[x];
      }, out->data);
      out->length = pixels;
      break;
  }
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

// The offsets of a brightness percentage around a white step of `white`.
void brightness(Diffuse& c, int32_t white, int32_t percent) {
  c.whiteOffset = -white;
  c.blackOffset = 0;
  if (percent > 0)
    c.blackOffset += white * percent / 100;
  else
    c.whiteOffset = white * percent / 100 - white;
}

}  // namespace

extern "C" {

TARVEX_API int TRL_OpenDiffuse(PipeLine* pipe, uint16_t width, ColourTable* source, ColourTable* target,
                               int32_t brightnessPercent) {
  if (pipe == nullptr || source == nullptr || width == 0) return -1;
  auto* c = newContext<Diffuse>();
  if (c == nullptr) return -1;
  c->width = width;
  const bool twoColourTarget = target == nullptr || target->colourCount == 2;
  if (target != nullptr && target->colours != nullptr)
    for (int32_t i = 0; i < std::clamp(target->colourCount, 0, 256); ++i) {
      const PaletteColour k = target->colours[i];
      c->target.push_back({static_cast<int32_t>((k >> 8) & 0xFF), static_cast<int32_t>((k >> 16) & 0xFF),
                           static_cast<int32_t>(k & 0xFF)});
    }
  if (source->colours != nullptr)
    for (int32_t i = 0; i < std::clamp(source->colourCount, 0, 256); ++i) {
      const PaletteColour k = source->colours[i];
      c->sourceRgb[i][0] = static_cast<uint8_t>(k >> 8);
      c->sourceRgb[i][1] = static_cast<uint8_t>(k >> 16);
      c->sourceRgb[i][2] = static_cast<uint8_t>(k);
      c->grey[i] = greyOf(c->sourceRgb[i][0], c->sourceRgb[i][1], c->sourceRgb[i][2]);
    }
  if (source->bitsPerPixel == 24) {
    c->mode = target != nullptr ? Mode::ColourToPalette : Mode::ColourToBilevel;
    brightness(*c, kGreyWhite, brightnessPercent);
  } else if (!twoColourTarget) {
    c->mode = Mode::PaletteToPalette;
  } else if (source->greyKind != 0) {
    const int32_t m = std::max(1, source->colourCount - 1);
    c->mode = Mode::RampToBilevel;
    brightness(*c, m, brightnessPercent);
    c->threshold = (m + 1) / 2;
    c->pureWhite = m;
  } else {
    c->mode = Mode::PaletteToBilevel;
    brightness(*c, kGreyWhite, brightnessPercent);
  }
  const bool colourModes = c->mode == Mode::PaletteToPalette || c->mode == Mode::ColourToPalette;
  if (colourModes && c->target.empty()) {
    freeContext(c);
    return -1;
  }
  if (colourModes)
    c->colourErrors.assign(3 * (static_cast<size_t>(width) + 1), 0);
  else
    c->greyErrors.assign(static_cast<size_t>(width) + 1, 0);
  return addStage(pipe, diffuseStage, c, 0, ICL_KIND_FILTER);
}

}  // extern "C"
