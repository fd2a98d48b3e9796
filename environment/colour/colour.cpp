/* Colour tables: reference-counted palettes of up to 256 colours (or a
 * marker for 24-bit colour) carried by raster layers, headers, text objects
 * and views. Creating, duplicating, ramps, nearest-colour search, adding,
 * combining two tables within a colour limit, inverting and the standard
 * colours. */
#include <cstdlib>
#include <vector>

#include "luminance.h"
#include "tarvex22.h"
#include "tarvex_colours.h"

using namespace tarvex::colour;

namespace {

constexpr int32_t kArrayColours = 256;
constexpr int32_t kTrueColour = 16777216;
constexpr int32_t kKeepForever = 65535;
constexpr int32_t kNoNeighbour = 65534;

PaletteColour* newColourArray() {
  return static_cast<PaletteColour*>(RMM_CallocName(kArrayColours, sizeof(PaletteColour), "clor", __LINE__));
}

bool hasArray(const ColourTable* t) { return t && t->colours && t->capacity <= kArrayColours; }

// Colours usable from the table's array: none without an array, none when
// the count is out of range.
int32_t usableCount(const ColourTable* t) {
  if (!hasArray(t) || t->colourCount < 0 || t->colourCount > kArrayColours) return 0;
  return t->colourCount < t->capacity ? t->colourCount : t->capacity;
}

int32_t rampDivisor(int32_t n) { return n > 1 ? n - 1 : 1; }

uint32_t greyOf(int v) { return makeColour(v, v, v); }

void fillGreyRamp(ColourTable* t, int32_t n, bool descending) {
  for (int32_t i = 0; i < n; ++i) {
    int v = static_cast<int>(static_cast<int64_t>(i) * 255 / rampDivisor(n));
    t->colours[i] = greyOf(descending ? 255 - v : v);
  }
}

int component(int from, int to, int64_t num, int64_t den) {
  return static_cast<int>((from + (static_cast<int64_t>(to) - from) * num / den) & 0xFF);
}

uint32_t between(uint32_t a, uint32_t b, int64_t num, int64_t den) {
  return makeColour(component(blueOf(a), blueOf(b), num, den), component(redOf(a), redOf(b), num, den),
                    component(greenOf(a), greenOf(b), num, den));
}

int64_t combineDistance(uint32_t n, uint32_t o) {
  int64_t dr = (redOf(n) - redOf(o)) >> 2, db = (blueOf(n) - blueOf(o)) >> 2,
          dg = (greenOf(n) - greenOf(o)) >> 2;
  return 3 * dr * dr + 2 * db * db + 4 * dg * dg;
}

struct Candidate {
  uint32_t colour;
  bool alive;
  int64_t smallest;
  int32_t nearest;                              // index of the nearest earlier candidate, -1 none
  std::vector<std::pair<int32_t, int64_t>> to;  // distances to earlier kept candidates
};

bool keptForever(uint32_t colour) { return (colour & CLOR_FLAG_KEEP) != 0; }

// Builds the candidate list from the interleaved colours; a colour that
// equals a kept candidate is dropped (its keep-forever mark moves to it).
std::vector<Candidate> buildCandidates(const std::vector<uint32_t>& colours) {
  std::vector<Candidate> kept;
  kept.reserve(colours.size());
  for (uint32_t c : colours) {
    Candidate cand{c, true, keptForever(c) ? kKeepForever : kNoNeighbour, -1, {}};
    int32_t duplicateOf = -1;
    cand.to.reserve(kept.size());
    for (int32_t j = 0; j < static_cast<int32_t>(kept.size()); ++j) {
      int64_t d = combineDistance(c, kept[j].colour);
      if (d == 0) { duplicateOf = j; break; }
      cand.to.emplace_back(j, d);
      if (!keptForever(c) && (cand.nearest < 0 || d < cand.smallest)) {
        cand.smallest = d;
        cand.nearest = j;
      }
    }
    if (duplicateOf >= 0) {
      // A flagged colour must survive: its twin takes over the flag.
      if (keptForever(c)) {
        kept[duplicateOf].colour |= CLOR_FLAG_KEEP;
        kept[duplicateOf].smallest = kKeepForever;
        kept[duplicateOf].nearest = -1;
      }
      continue;
    }
    kept.push_back(std::move(cand));
  }
  return kept;
}

void recomputeNearest(std::vector<Candidate>& cands, Candidate& c) {
  c.smallest = kNoNeighbour;
  c.nearest = -1;
  for (const auto& [j, d] : c.to) {
    if (!cands[j].alive) continue;
    if (c.nearest < 0 || d < c.smallest) { c.smallest = d; c.nearest = j; }
  }
}

// Removes the closest candidate once; false when none can be removed.
bool removeClosest(std::vector<Candidate>& cands) {
  int32_t pick = -1;
  for (int32_t i = 0; i < static_cast<int32_t>(cands.size()); ++i) {
    Candidate& c = cands[i];
    if (!c.alive || c.smallest >= kNoNeighbour) continue;
    if (c.nearest >= 0 && !cands[c.nearest].alive) {
      recomputeNearest(cands, c);
      if (c.smallest >= kNoNeighbour) continue;
    }
    if (pick < 0 || c.smallest < cands[pick].smallest) pick = i;
  }
  if (pick < 0) return false;
  cands[pick].alive = false;
  return true;
}

}  // namespace

extern "C" {

TARVEX_API ColourTable* QEL_CLOR_Alloc(int32_t count) {
  int32_t bits;
  if (count < 3) bits = 1;
  else if (count <= kArrayColours) bits = 8;
  else if (count == 32768 || count == 65536 || count == kTrueColour) bits = 24;
  else return nullptr;
  auto* t = static_cast<ColourTable*>(RMM_CallocName(1, sizeof(ColourTable), "clor", __LINE__));
  if (!t) return nullptr;
  t->bitsPerPixel = t->allocBits = bits;
  t->capacity = bits == 24 ? kTrueColour : kArrayColours;
  if (bits != 24) {
    t->colours = newColourArray();
    if (!t->colours) {
      RMM_Free(t);
      return nullptr;
    }
  }
  t->changed = 1;
  t->refCount = 1;
  return t;
}

TARVEX_API int QEL_CLOR_Free(ColourTable* table) {
  if (!table) return 0;
  int32_t old = table->refCount--;
  if (old < 2) {
    RMM_Free(table->colours);
    RMM_Free(table->extraBlock);
    RMM_Free(table);
  }
  return 0;
}

TARVEX_API ColourTable* QEL_CLOR_Duplicate(const ColourTable* source) {
  if (!source) return nullptr;
  // A 24-bit table without colours stays a 24-bit table: a copy with a
  // colour array would turn true-colour images into palette images.
  bool trueColour = !source->colours && source->bitsPerPixel == 24;
  ColourTable* t = QEL_CLOR_Alloc(trueColour ? kTrueColour : source->colourCount);
  if (!t) return nullptr;
  t->bitsPerPixel = source->bitsPerPixel;
  t->greyKind = source->greyKind;
  t->copiedValue1 = source->copiedValue1;
  t->copiedValue2 = source->copiedValue2;
  t->changed = source->changed;
  t->inverted = source->inverted;
  t->colourCount = source->colourCount;
  if (t->colours) {
    int32_t n = t->colourCount < 0 ? 0 : t->colourCount > kArrayColours ? kArrayColours : t->colourCount;
    t->colourCount = n;
    if (hasArray(source)) {
      int32_t have = usableCount(source);
      for (int32_t i = 0; i < n; ++i) t->colours[i] = i < have ? source->colours[i] : 0;
    } else {
      // A single colour has no ramp: it becomes black.
      fillGreyRamp(t, n, false);
    }
  }
  return t;
}

TARVEX_API ColourTable* QEL_CLOR_Copy(const ColourTable* source) { return QEL_CLOR_Duplicate(source); }

TARVEX_API int32_t QEL_CLOR_GetNearestIndex(const ColourTable* table, PaletteColour colour) {
  if (!table || table->colourCount > kArrayColours) return 0;
  int b = blueOf(colour), r = redOf(colour), g = greenOf(colour);
  if (table->greyKind != 0) return (b * 35 + r * 74 + g * 145) / 254;
  int32_t n = usableCount(table);
  int32_t best = 0;
  int32_t bestD = 0;
  const PaletteColour* c = table->colours;
  for (int32_t i = 0; i < n; ++i) {
    int32_t db = (b - blueOf(c[i])) / 2, dr = (r - redOf(c[i])) / 2, dg = (g - greenOf(c[i])) / 2;
    int32_t d = db * db + dr * dr + dg * dg;
    if (i == 0 || d < bestD) { bestD = d; best = i; }
  }
  return best;
}

TARVEX_API int QEL_CLOR_SetContinuosColours(ColourTable* table, PaletteColour first, PaletteColour last,
                                           int32_t linear) {
  if (!hasArray(table) || table->colourCount > kArrayColours || table->colourCount < 0) return -1;
  int32_t n = table->colourCount;
  table->changed = 1;
  if (linear) {
    for (int32_t i = 0; i < n; ++i) table->colours[i] = between(first, last, i, rampDivisor(n));
    table->greyKind = 1;
  } else {
    // Steps of n - 1, n - 2, ..., 1: large at the first colour, small near the last.
    int64_t total = static_cast<int64_t>(n) * (n - 1) / 2;
    int64_t s = 0;
    for (int32_t i = 0; i < n; ++i) {
      table->colours[i] = between(first, last, s, total > 0 ? total : 1);
      s += n - 1 - i;
    }
    table->greyKind = 0;
  }
  return 0;
}

TARVEX_API int QEL_CLOR_AddUniqueColour(ColourTable* table, PaletteColour colour) {
  if (!hasArray(table) || table->colourCount < 0 || table->colourCount >= table->capacity) return -1;
  table->colours[table->colourCount++] = colour;
  table->changed = 1;
  return 0;
}

TARVEX_API int QEL_CLOR_AddColour(ColourTable* table, PaletteColour colour) {
  if (!table) return -1;
  int32_t n = usableCount(table);
  for (int32_t i = 0; i < n; ++i)
    if (((table->colours[i] ^ colour) & 0xFCFCFCu) == 0) return 0;
  return QEL_CLOR_AddUniqueColour(table, colour);
}

TARVEX_API PaletteColour QEL_CLOR_GetShadeOf(PaletteColour colour, int16_t percent) {
  auto shade = [percent](int v) { return clampByte(static_cast<int64_t>(v) * percent / 100); };
  return makeColour(shade(blueOf(colour)), shade(redOf(colour)), shade(greenOf(colour)));
}

TARVEX_API PaletteColour QEL_CLOR_EGFtoQEL(uint32_t colour) {
  return (colour & 0xFFu) | ((colour >> 8) & 0xFF00u) | ((colour & 0xFF00u) << 8);
}

TARVEX_API uint32_t QEL_CLOR_QELtoEGF(PaletteColour colour) {
  return (colour & 0xFFu) | ((colour >> 8) & 0xFF00u) | ((colour & 0xFF00u) << 8);
}

// The same two conversions under the names the readers and the element
// engine call them by ("SEL", the colour table's order): one function each.
TARVEX_API PaletteColour QEL_CLOR_EGFtoSEL(uint32_t colour) __attribute__((alias("QEL_CLOR_EGFtoQEL")));
TARVEX_API uint32_t QEL_CLOR_SELtoEGF(PaletteColour colour) __attribute__((alias("QEL_CLOR_QELtoEGF")));

TARVEX_API ColourTable* QEL_CLOR_Combine(const ColourTable* a, const ColourTable* b, int32_t largest) {
  int32_t na = usableCount(a), nb = usableCount(b);
  if (na + nb == 0) return nullptr;
  std::vector<uint32_t> colours;
  colours.reserve(na + nb);
  for (int32_t i = 0; i < na || i < nb; ++i) {
    if (i < na) colours.push_back(a->colours[i]);
    if (i < nb) colours.push_back(b->colours[i]);
  }
  // The result holds at most 256 colours whatever limit is asked for.
  int32_t limit = largest < 0 ? 0 : largest > kArrayColours ? kArrayColours : largest;
  std::vector<Candidate> cands = buildCandidates(colours);
  int32_t alive = static_cast<int32_t>(cands.size());
  while (alive > limit && removeClosest(cands)) --alive;
  ColourTable* t = QEL_CLOR_Alloc(limit);
  if (!t) return nullptr;
  // Colours that may never be removed can alone outnumber the limit: the
  // first ones in order are kept.
  int32_t n = 0;
  for (const Candidate& c : cands)
    if (c.alive && n < limit) t->colours[n++] = c.colour;
  t->colourCount = n;
  t->changed = 1;
  return t;
}

TARVEX_API int QEL_CLOR_Invert(ColourTable* table) {
  if (!table) return 0;
  if (table->greyKind == 1) table->greyKind = 2;
  else if (table->greyKind != 0) table->greyKind = 1;
  table->inverted = !table->inverted;
  int32_t n = usableCount(table);
  for (int32_t i = 0; i < n; ++i) table->colours[i] = shiftLuminance(table->colours[i], -1, 255, 1);
  table->changed = 1;
  return 0;
}

TARVEX_API int QEL_CLOR_SetDefault(ColourTable* table, int32_t kind) {
  if (!table) return 0;
  if (kind == 1) {
    if (!table->colours || table->capacity < 16 || table->capacity > kArrayColours) {
      PaletteColour* fresh = newColourArray();
      if (!fresh) return 0;
      RMM_Free(table->colours);
      table->colours = fresh;
      table->capacity = kArrayColours;
    }
    table->colourCount = 16;
    for (int i = 0; i < 16; ++i) table->colours[i] = QEL_CLOR_EGFtoQEL(kStandardColours[i]);
    table->changed = 1;
  } else if (kind == 2) {
    int32_t n = usableCount(table);
    // A descending ramp stays marked as descending.
    bool descending = table->greyKind == 2;
    fillGreyRamp(table, n, descending);
    table->greyKind = descending ? 2 : 1;
    table->changed = 1;
  }
  return 0;
}

TARVEX_API int QEL_CLOR_Test_Greyscale(ColourTable* table) {
  if (!table || table->colourCount > kArrayColours) return 0;
  int32_t n = usableCount(table);
  if (n == 0) {
    table->greyKind = 1;
    return 0;
  }
  bool up = true, down = true;
  for (int32_t i = 0; i < n && (up || down); ++i) {
    uint32_t c = table->colours[i];
    int b = blueOf(c), r = redOf(c), g = greenOf(c);
    bool equal = b == r && r == g;
    if (!equal || b != i) up = false;
    if (!equal || b != n - 1 - i) down = false;
  }
  if (up) table->greyKind = 1;
  else if (down) table->greyKind = 2;
  return 0;
}

}  // extern "C"
