// Colour stages that work with palettes: a palette of a colour image's most
// frequent colours, colour planes to the nearest colours of a table, colour
// pixels to a fixed 3-3-2 palette (optionally diffusing the error along the
// line), and indices of one palette to the nearest colours of another.
#include <algorithm>
#include <cstring>
#include <vector>

#include "colour_common.h"
#include "tarvex22.h"

namespace {

using namespace trl;
using namespace trl::colour;

constexpr uint32_t kPaletteColours = 236;
// Four bits for each of three components: 16 * 16 * 16 cells.
constexpr uint32_t kHistogramCells = 4096;
// Counts stop here instead of wrapping round to small values in their 16 bits.
constexpr uint16_t kCellLimit = 32767;
// Five bits of red, six of green and four of blue make a 15-bit index.
constexpr uint32_t kLookupEntries = 32768;

// A colour array of 256 entries for a table that has none.
bool ensureColours(ColourTable* table) {
  // An array already present is used as it is and must hold 256 entries, because the openers write
  // that many.
  if (table->colours != nullptr) return true;
  table->colours = static_cast<PaletteColour*>(RMM_CallocName(256, sizeof(PaletteColour), "24bitpal", __LINE__));
  return table->colours != nullptr;
}

// ---- the most frequent colours ----

struct FindPalette {
  // The caller's table, written when the end message arrives, so it must live at least that long.
  ColourTable* table = nullptr;
  uint32_t line = 0;
  uint16_t cells[kHistogramCells] = {};
};

void countLine(FindPalette* c, const std::array<TransBuffer*, 3>& ins) {
  ++c->line;
  const uint32_t pixels = std::min({ins[0]->length, ins[1]->length, ins[2]->length});
  // One pixel in three is counted, and the first column moves with the line: 1, then 2, then 0.
  // Three lines together therefore sample each column once.
  for (uint32_t x = c->line % 3; x < pixels; x += 3) {
    // The top four bits of the three planes side by side: bytes 0xAB, 0xCD and 0xEF fall into cell
    // 0xACE.
    const uint32_t cell = ((ins[0]->data[x] >> 4) << 8) + (ins[1]->data[x] & 0xF0) + (ins[2]->data[x] >> 4);
    if (c->cells[cell] < kCellLimit) ++c->cells[cell];
  }
}

// The cells counted most often, largest count first, into the table.
void choosePalette(FindPalette* c) {
  std::vector<uint32_t> kept;
  kept.reserve(kPaletteColours);
  // The scan starts at cell 1, so pixels whose three components are all below 16 add no entry.
  for (uint32_t cell = 1; cell < kHistogramCells; ++cell) {
    const uint16_t count = c->cells[cell];
    // While the list has room the bar is 0, which drops empty cells. Once it is full, a cell must
    // beat the smallest kept count, so on a tie the earlier cell stays.
    const uint16_t last = kept.size() == kPaletteColours ? c->cells[kept.back()] : 0;
    if (count <= last) continue;
    // Finds the first kept cell with a smaller count. With counts 9, 5, 5, 2 a new 5 goes in just
    // before the 2, which keeps the list in descending order and equal counts in cell order.
    const auto at = std::upper_bound(kept.begin(), kept.end(), count,
                                     [&](uint16_t n, uint32_t k) { return n > c->cells[k]; });
    if (kept.size() == kPaletteColours) kept.pop_back();
    kept.insert(at, cell);
  }
  for (uint32_t i = 0; i < kept.size(); ++i) {
    const uint32_t cell = kept[i];
    // The low four bits of each component come back as zero: cell 0xACE becomes red 0xA0, green
    // 0xC0, blue 0xE0.
    c->table->colours[i] = makeColour((cell >> 8) << 4, cell & 0xF0, (cell & 0x0F) << 4);
  }
  // Replaces the provisional count set at opening; an image with few colours ends up with fewer
  // than 236.
  c->table->colourCount = static_cast<int32_t>(kept.size());
}

int findPaletteStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<FindPalette*>(context);
  if (message == ICL_MSG_CLOSE) return closeStage(pipe, c);
  if (message == ICL_MSG_END) {
    // The palette is completed before the end message goes on, so the children find it filled when
    // they receive that message. While lines are still passing, the table does not yet hold it.
    choosePalette(c);
    return ICL_SendMsg(pipe, message);
  }
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  std::array<TransBuffer*, 3> ins{};
  if (!inputs(pipe, ins)) return ICL_ERROR;
  countLine(c, ins);
  if (icl_PassInput(pipe) != 0) return ICL_ERROR;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

// ---- planes to the nearest colours ----

struct NearestColour {
  const uint8_t* lookup = nullptr;  // kept with the table
};

int nearestStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<NearestColour*>(context);
  if (message == ICL_MSG_CLOSE) return closeStage(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  std::array<TransBuffer*, 3> ins{};
  TransBuffer* out = firstOutput(pipe);
  if (!inputs(pipe, ins) || out == nullptr) return ICL_ERROR;
  // Planes of unequal length are read as far as the shortest one.
  const uint32_t pixels = std::min({ins[0]->length, ins[1]->length, ins[2]->length});
  if (!reserveOwnOutput(out, pixels, 64000, "24bitpal")) return ICL_ERROR;
  const uint8_t* r = ins[0]->data;
  const uint8_t* g = ins[1]->data;
  const uint8_t* b = ins[2]->data;
  // The index holds red in bits 10 to 14, green in 4 to 9 and blue in 0 to 3, and must match the
  // layout used when the lookup is filled. Red 255, green 0, blue 16 gives 0x7C01.
  for (uint32_t x = 0; x < pixels; ++x)
    out->data[x] = c->lookup[((r[x] & 0xF8u) << 7) | ((g[x] & 0xFCu) << 2) | (b[x] >> 4)];
  out->length = pixels;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

// ---- the fixed 3-3-2 palette ----

struct FixedPalette {
  bool redFirst = true;
  bool diffuse = false;
};

int fixedPaletteStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<FixedPalette*>(context);
  return lineStage<OtherMessage::kForward>(pipe, c, message, [&](TransBuffer* in, TransBuffer* out) -> int {
    const uint32_t pixels = in->length / 3;
    if (!reserveOwnOutput(out, pixels, 64000, "8bitpal")) return ICL_ERROR;
    const uint8_t* p = in->data;
    // Green is the middle byte in both orders, so only red and blue swap places.
    const uint32_t ri = c->redFirst ? 0 : 2, bi = c->redFirst ? 2 : 0;
    // The errors start at zero on each line, which makes the lines independent of one another.
    int32_t er = 0, eg = 0, eb = 0;
    for (uint32_t x = 0; x < pixels; ++x, p += 3) {
      int32_t r = p[ri], g = p[1], b = p[bi];
      if (c->diffuse) {
        // Each component's error goes to the next pixel of the line.
        r = std::clamp(r + er, 0, 255);
        g = std::clamp(g + eg, 0, 255);
        b = std::clamp(b + eb, 0, 255);
        // The error is the value minus the palette level. For 200 the level is 192 + 31 = 223 and
        // the error 8 - 31 = -23, which darkens the next pixel; for 100 the level is 96 and the
        // error 4. Blue has steps of 64, hence 63.
        er = (r & 31) - (r >= 128 ? 31 : 0);
        eg = (g & 31) - (g >= 128 ? 31 : 0);
        eb = (b & 63) - (b >= 128 ? 63 : 0);
      }
      // Red fills bits 5 to 7, green 2 to 4 and blue 0 and 1: 200, 100, 50 gives 192 + 12 + 0 =
      // 204.
      out->data[x] = static_cast<uint8_t>((r & 0xE0) + ((g >> 3) & 0x1C) + (b >> 6));
    }
    out->length = pixels;
    return 0;
  });
}

// ---- palette to palette ----

struct PaletteMap {
  uint32_t width = 0;
  // Index in the target palette for each source index; those beyond the source's colour count stay
  // 0.
  uint8_t map[256] = {};
};

int paletteMapStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<PaletteMap*>(context);
  return lineStage<OtherMessage::kForward>(pipe, c, message, [&](TransBuffer* in, TransBuffer* out) -> int {
    const uint32_t n = std::min(c->width, in->length);
    if (!reserveOwnOutput(out, n, c->width + 10, "8bitpal")) return ICL_ERROR;
    for (uint32_t x = 0; x < n; ++x) out->data[x] = c->map[in->data[x]];
    out->length = n;
    return 0;
  });
}

// Sum of the squared differences of the three components, equally weighted, so their order in the
// colour does not matter. The largest result, 3 * 255 * 255 = 195075, fits easily.
uint32_t distance(PaletteColour a, PaletteColour b) {
  uint32_t sum = 0;
  for (int s = 0; s < 24; s += 8) {
    const int32_t d = static_cast<int32_t>((a >> s) & 0xFF) - static_cast<int32_t>((b >> s) & 0xFF);
    sum += static_cast<uint32_t>(d * d);
  }
  return sum;
}

// At most 256 colours, so that an index fits the byte written to the map and the map covers the
// whole source palette.
bool usablePalette(const ColourTable* t) {
  return t != nullptr && t->colours != nullptr && t->colourCount >= 1 && t->colourCount <= 256;
}

}  // namespace

extern "C" {

TARVEX_API int TRL_Open24BitToPal(PipeLine* pipe, ColourTable* table) {
  if (table == nullptr || !ensureColours(table)) return -1;
  auto* c = newContext<FindPalette>();
  if (c == nullptr) return -1;
  // Entries beyond the colours finally chosen remain black.
  std::memset(table->colours, 0, 256 * sizeof(PaletteColour));
  table->greyKind = 0;
  table->colourCount = kPaletteColours;
  c->table = table;
  return addStage(pipe, findPaletteStage, c, 0, ICL_KIND_FILTER);
}

TARVEX_API int TRL_Open24BitTo8Bit(PipeLine* pipe, ColourTable* table) {
  if (table == nullptr) return -1;
  // The lookup is built from the table's colours at the first opening and stays with the table, so
  // later openings skip the 32768 nearest-colour searches.
  if (table->extraBlock == nullptr) {
    auto* lookup = static_cast<uint8_t*>(RMM_CallocName(1, kLookupEntries, "24bitpal", __LINE__));
    if (lookup == nullptr) return -1;
    for (uint32_t i = 0; i < kLookupEntries; ++i) {
      // Undoes the packing of the index in the stage, with the dropped low bits as zero: 0x7C01
      // gives red 248, green 0, blue 16.
      const PaletteColour k = makeColour((i >> 7) & 0xF8, ((i >> 4) & 0x3F) << 2, (i & 0x0F) << 4);
      // A negative answer from the search becomes index 0.
      lookup[i] = static_cast<uint8_t>(std::max(0, QEL_CLOR_GetNearestIndex(table, k)));
    }
    table->extraBlock = lookup;
  }
  auto* c = newContext<NearestColour>();
  if (c == nullptr) return -1;
  c->lookup = static_cast<const uint8_t*>(table->extraBlock);
  return addStage(pipe, nearestStage, c, 0, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenRGBTo8Bit(PipeLine* pipe, ColourTable* table, int32_t redFirst, int32_t diffuse) {
  if (table == nullptr || !ensureColours(table)) return -1;
  table->bitsPerPixel = 8;
  table->colourCount = 256;
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t r = i & 0xE0, g = (i & 0x1C) << 3, b = (i & 3) << 6;
    // The upper levels are raised to the top of their step, so index 255 is full white. Index 204
    // becomes red 223, green 96, blue 0.
    if (r > 128) r += 31;
    if (g > 128) g += 31;
    if (b > 128) b += 63;
    table->colours[i] = makeColour(r, g, b);
  }
  auto* c = newContext<FixedPalette>();
  if (c == nullptr) return -1;
  c->redFirst = redFirst == 1;
  c->diffuse = diffuse != 0;
  return addStage(pipe, fixedPaletteStage, c, 0, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenPalToPal(PipeLine* pipe, uint16_t width, const ColourTable* from, const ColourTable* to) {
  if (width == 0 || !usablePalette(from) || !usablePalette(to)) return -1;
  auto* c = newContext<PaletteMap>();
  if (c == nullptr) return -1;
  c->width = width;
  for (int32_t i = 0; i < from->colourCount; ++i) {
    uint32_t best = 0, bestDistance = UINT32_MAX;
    for (int32_t j = 0; j < to->colourCount; ++j) {
      const uint32_t d = distance(from->colours[i], to->colours[j]);
      // The strict comparison keeps the lowest index among equally near colours.
      if (d < bestDistance) {
        bestDistance = d;
        best = static_cast<uint32_t>(j);
      }
    }
    c->map[i] = static_cast<uint8_t>(best);
  }
  return addStage(pipe, paletteMapStage, c, 0, ICL_KIND_FILTER);
}

}  // extern "C"
