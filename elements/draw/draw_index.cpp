/* The layer draw's spatial index: the top-level elements of a layer placed
 * in a uniform grid by their stored MERs (XWORK, so that one index serves
 * every zoom and scroll position). It lives with the layer's descriptor and
 * is rebuilt when the layer's change count has moved since it was built.
 * A draw asks it for the elements near the painted area and visits them in
 * list order, as the walk would; each is still tested against the area in
 * full, so the grid only has to find a superset of the elements the walk
 * would draw. */
#include "draw_index.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "../core/records.h"
#include "../core/walk.h"
#include "draw.h"

namespace tarvex::egf {
namespace {

// Below this many top-level elements the plain walk is used (mode 1).
constexpr size_t kMinElements = 256;
// A grid of at most this many cells a side, about two elements a cell.
constexpr int64_t kMaxSide = 4096;
constexpr double kMaxCells = 1 << 20;
// An element over more cells than this is visited at every draw instead.
constexpr int64_t kMaxCellsPerElement = 64;

// 0: never, 1: large layers and small areas, 2: whenever the walk allows
// (tests).
int32_t gMode = 1;
uint64_t gBuilds = 0;
uint32_t gLastCandidates = 0;

// A placed element: its MER edges in order and its number.
struct Box {
  int32_t x0, x1, y0, y1;
  uint32_t child;
};
// The grid's proportions are taken from this many elements at most.
constexpr size_t kSamples = 4096;

struct GridIndex {
  uint64_t changeCount = 0;
  const GroupElement* root = nullptr;
  const ElementRecord* first = nullptr;
  const ElementRecord* last = nullptr;
  std::vector<ElementRecord*> children;  // the root's children in list order
  std::vector<uint32_t> always;          // children visited at every draw
  int64_t originX = 0, originY = 0, cellW = 1, cellH = 1, cols = 1, rows = 1;
  std::vector<uint32_t> cellStart;  // cols * rows + 1 offsets into cellItems
  std::vector<uint32_t> cellItems;  // child numbers
  std::vector<uint64_t> marks;      // one bit a child, clear between draws

  int64_t colOf(int64_t x) const { return std::clamp<int64_t>(floorDiv(x - originX, cellW), 0, cols - 1); }
  int64_t rowOf(int64_t y) const { return std::clamp<int64_t>(floorDiv(y - originY, cellH), 0, rows - 1); }
  static int64_t floorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
};

// The classes whose stored MER the draw's culling reads as it is; other
// top-level records are visited at every draw.
bool placedByMer(ElementRecord* e) {
  if (e->type == ELT_NONE || eel::entersGroup(e)) return false;
  return eel::merHoldsAsStored(eel::classOf(e)) && eel::merInPlace(e) != nullptr;
}

// The value below which the given share of values lies.
int64_t quantile(std::vector<int64_t>& v, double share) {
  if (v.empty()) return 0;
  const auto k = static_cast<size_t>(share * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

// Cell sides: about two elements a cell over the middle of the layer (the
// outermost elements land in the border cells), and no smaller than a
// typical element, which then meets one to four cells.
void chooseGrid(GridIndex& g, const std::vector<Box>& boxes) {
  const size_t n = boxes.size();
  const size_t step = std::max<size_t>(1, n / kSamples);
  std::vector<int64_t> xs, ys, sizes;
  for (size_t i = 0; i < n; i += step) {
    const Box& b = boxes[i];
    xs.push_back((int64_t{b.x0} + b.x1) / 2);
    ys.push_back((int64_t{b.y0} + b.y1) / 2);
    sizes.push_back(std::max(int64_t{b.x1} - b.x0, int64_t{b.y1} - b.y0));
  }
  const int64_t x0 = quantile(xs, 0.01), x1 = quantile(xs, 0.99);
  const int64_t y0 = quantile(ys, 0.01), y1 = quantile(ys, 0.99);
  const double w = static_cast<double>(x1 - x0) + 1, h = static_cast<double>(y1 - y0) + 1;
  const double cells = std::clamp(static_cast<double>(n) / 2, 1.0, kMaxCells);
  const double side = std::max(std::sqrt(w * h / cells), static_cast<double>(quantile(sizes, 0.5)) + 1);
  g.cols = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(w / side)), 1, kMaxSide);
  g.rows = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(h / side)), 1, kMaxSide);
  g.cellW = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(w / static_cast<double>(g.cols))));
  g.cellH = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(h / static_cast<double>(g.rows))));
  g.originX = x0;
  g.originY = y0;
}

// Rebuilds the index in the memory of the one before.
void build(GridIndex& g, EdtDesc* desc) {
  ++gBuilds;
  GroupElement* root = desc->root;
  g.changeCount = eel_LayerChangeCount(desc);
  g.root = root;
  g.first = root->firstChild;
  g.last = root->lastChild;
  g.children.clear();
  g.always.clear();
  g.cellItems.clear();
  std::vector<Box> boxes;
  boxes.reserve(g.children.capacity());
  for (ElementRecord* c = root->firstChild; c != nullptr; c = c->next) {
    const auto i = static_cast<uint32_t>(g.children.size());
    g.children.push_back(c);
    if (!placedByMer(c)) {
      g.always.push_back(i);
      continue;
    }
    const Mer* m = eel::merInPlace(c);
    // An inverted MER is placed over the span between its edges, which
    // holds every box it can meet.
    boxes.push_back(Box{std::min(m->xmin, m->xmax), std::max(m->xmin, m->xmax), std::min(m->ymin, m->ymax),
                        std::max(m->ymin, m->ymax), i});
  }
  g.marks.assign((g.children.size() + 63) / 64, 0);
  if (boxes.empty()) {
    g.cols = g.rows = 1;
    g.cellStart.assign(2, 0);
    return;
  }
  chooseGrid(g, boxes);
  const auto cellCount = static_cast<size_t>(g.cols * g.rows);
  g.cellStart.assign(cellCount + 1, 0);
  // Two passes over the elements' cell ranges: count, then fill; an
  // element over too many cells leaves the boxes (its child number marks
  // it) for the list of those visited at every draw.
  for (Box& b : boxes) {
    const int64_t c0 = g.colOf(b.x0), c1 = g.colOf(b.x1), r0 = g.rowOf(b.y0), r1 = g.rowOf(b.y1);
    if ((c1 - c0 + 1) * (r1 - r0 + 1) > kMaxCellsPerElement) {
      g.always.push_back(b.child);
      b.child = UINT32_MAX;
      continue;
    }
    for (int64_t r = r0; r <= r1; ++r)
      for (int64_t c = c0; c <= c1; ++c) ++g.cellStart[static_cast<size_t>(r * g.cols + c) + 1];
  }
  for (size_t i = 0; i < cellCount; ++i) g.cellStart[i + 1] += g.cellStart[i];
  g.cellItems.resize(g.cellStart[cellCount]);
  std::vector<uint32_t> fill(g.cellStart.begin(), g.cellStart.end() - 1);
  for (const Box& b : boxes) {
    if (b.child == UINT32_MAX) continue;
    const int64_t c0 = g.colOf(b.x0), c1 = g.colOf(b.x1), r0 = g.rowOf(b.y0), r1 = g.rowOf(b.y1);
    for (int64_t r = r0; r <= r1; ++r)
      for (int64_t c = c0; c <= c1; ++c) g.cellItems[fill[static_cast<size_t>(r * g.cols + c)]++] = b.child;
  }
}

bool current(const GridIndex& g, EdtDesc* desc) {
  const GroupElement* root = desc->root;
  return g.root == root && g.first == root->firstChild && g.last == root->lastChild &&
         g.changeCount == eel_LayerChangeCount(desc);
}

}  // namespace

bool drawCandidates(EdtDesc* desc, const XworkBox& box, std::vector<ElementRecord*>& out) {
  out.clear();
  if (gMode == 0 || desc == nullptr || desc->root == nullptr) return false;
  if (box.x0 > box.x1 || box.y0 > box.y1) return false;
  // An area that holds the root's MER is drawn by the walk: no index is
  // built for it (a guess only; a stale MER costs speed, never pixels).
  const Mer& all = desc->root->mer;
  if (gMode == 1 && box.x0 <= all.xmin && box.x1 >= all.xmax && box.y0 <= all.ymin && box.y1 >= all.ymax)
    return false;
  // So is an area over three quarters of it or more (a layer at fit with a
  // text reaching past the window): the index would name most elements.
  if (gMode == 1 && all.xmin <= all.xmax && all.ymin <= all.ymax) {
    const double w = double(std::min<int64_t>(box.x1, all.xmax)) - double(std::max<int64_t>(box.x0, all.xmin)) + 1;
    const double h = double(std::min<int64_t>(box.y1, all.ymax)) - double(std::max<int64_t>(box.y0, all.ymin)) + 1;
    const double whole = (double(all.xmax) - all.xmin + 1) * (double(all.ymax) - all.ymin + 1);
    if (w > 0 && h > 0 && w * h >= 0.75 * whole) return false;
  }
  auto* g = static_cast<GridIndex*>(desc->drawIndex);
  if (g == nullptr) {
    g = new (std::nothrow) GridIndex;
    if (g == nullptr) return false;
    desc->drawIndex = g;
    build(*g, desc);
  } else if (!current(*g, desc)) {
    build(*g, desc);
  }
  const size_t n = g->children.size();
  if (gMode == 1 && n < kMinElements) return false;
  const int64_t c0 = g->colOf(box.x0), c1 = g->colOf(box.x1), r0 = g->rowOf(box.y0), r1 = g->rowOf(box.y1);
  if (g->cellItems.empty()) {
    // Nothing placed: every child is visited.
  } else {
    // Entries in the cells of the box, counted row by row; when they come
    // near the layer's size the walk is the cheaper way.
    size_t entries = 0;
    for (int64_t r = r0; r <= r1; ++r)
      entries += g->cellStart[static_cast<size_t>(r * g->cols + c1) + 1] - g->cellStart[static_cast<size_t>(r * g->cols + c0)];
    if (gMode == 1 && entries + g->always.size() > n / 2) return false;
    for (int64_t r = r0; r <= r1; ++r) {
      const size_t from = g->cellStart[static_cast<size_t>(r * g->cols + c0)];
      const size_t to = g->cellStart[static_cast<size_t>(r * g->cols + c1) + 1];
      for (size_t k = from; k < to; ++k) g->marks[g->cellItems[k] >> 6] |= uint64_t{1} << (g->cellItems[k] & 63);
    }
  }
  for (uint32_t i : g->always) g->marks[i >> 6] |= uint64_t{1} << (i & 63);
  // The marked children in list order; the marks are cleared on the way.
  for (size_t w = 0; w < g->marks.size(); ++w) {
    uint64_t bits = g->marks[w];
    if (bits == 0) continue;
    g->marks[w] = 0;
    while (bits != 0) {
      const auto bit = static_cast<size_t>(__builtin_ctzll(bits));
      bits &= bits - 1;
      out.push_back(g->children[w * 64 + bit]);
    }
  }
  gLastCandidates = static_cast<uint32_t>(out.size());
  return true;
}

void dropDrawIndex(EdtDesc* desc) {
  if (desc == nullptr) return;
  delete static_cast<GridIndex*>(desc->drawIndex);
  desc->drawIndex = nullptr;
}

}  // namespace tarvex::egf

extern "C" {

TARVEX_API void egf_SetDrawIndex(int32_t mode) { tarvex::egf::gMode = mode < 0 ? 0 : mode > 2 ? 2 : mode; }

TARVEX_API void egf_DrawIndexStats(uint64_t* builds, uint32_t* lastCandidates) {
  if (builds != nullptr) *builds = tarvex::egf::gBuilds;
  if (lastCandidates != nullptr) *lastCandidates = tarvex::egf::gLastCandidates;
}

TARVEX_API void egf_ResetCaches(void) {
  tarvex::egf::gMode = 1;
  tarvex::egf::gBuilds = 0;
  tarvex::egf::gLastCandidates = 0;
  tarvex::egf::resetEngineState();
  egf_SetCulling(1);
}

}  // extern "C"
