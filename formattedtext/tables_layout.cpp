// Table rows: the cells of a row (cut by cell ends, placed by the row's
// cell definitions, a cell spanning several definitions), each cell's
// paragraphs laid out in the cell's width, the row's height (at least its
// minimum, exactly its height when it is exact), text that spills over
// empty neighbours, vertical alignment in the cell and the cell frames. A
// row that does not fit continues cell by cell in the next column; a
// "trkeep" row moves there whole.
#include <algorithm>
#include <cmath>

#include "layout.h"

namespace tarvex::etx {

namespace {

// Bounds the walk of one row (objects in reading order).
constexpr int64_t kMaxRowObjects = int64_t{1} << 32;
// Bounds the paragraphs laid out in one cell in one call (each consumes
// input or ends the cell).
constexpr int kMaxCellSteps = 1 << 22;

RowEnd* findRowEnd(Object* first) {
  Object* o = first;
  for (int64_t n = 0; o != nullptr && n < kMaxRowObjects; ++n) {
    if (o->type == kRowEnd) return static_cast<RowEnd*>(o);
    if (o->type == kSectionFormat || o->type == kDocument) return nullptr;
    o = nextInOrder(o);
  }
  return nullptr;
}

// Lays out the rest of one cell's paragraphs in text width w and height h;
// the height used and the widest line's right edge.
struct CellResult {
  int32_t used = 0, right = 0;
  bool brokeInside = false;
};
CellResult layoutCell(CellState& c, int32_t w, int32_t h, bool noWrap, FlowState fs, Group* group) {
  CellResult out;
  fs.flags &= ~(kColumnBreak | kPageBreak | kBrokenInside);
  for (int n = 0; n < kMaxCellSteps && !c.finished; ++n) {
    if (!c.begun) {
      c.begun = true;
      const bool found =
          c.start == c.end ? makeCursor(c.cursor, c.end, c.end) : nextCursor(c.cursor, c.start, c.end);
      if (!found) {
        c.finished = true;
        break;
      }
    }
    Metrics box;
    Group g;
    const int32_t r = layoutParagraph(c.cursor, std::max(1, w), std::max(0, h - out.used), noWrap ? 2u : 0u, box,
                                      fs, group != nullptr ? &g : nullptr);
    if (box.ascent > 0 || r == 0) {
      if (group != nullptr) group->append(std::move(g), 0, out.used);
      out.used = addSat(out.used, box.ascent);
      out.right = std::max(out.right, box.width);
    }
    if (r != 0 && !c.cursor.finished()) {
      if (fs.flags & kBrokenInside) {
        out.brokeInside = true;
        break;
      }
      // A page break inside a cell does not break the table: go on.
      fs.flags &= ~(kColumnBreak | kPageBreak);
      fs.flags |= kPageTop;
      continue;
    }
    if (c.cursor.end == c.end || !nextCursor(c.cursor, nullptr, c.end)) c.finished = true;
  }
  return out;
}

// A cell with nothing in it: none at all, or its content is its cell end.
bool emptyCell(const RowState& r, const std::vector<RowCell>& layout, size_t k) {
  if (k >= r.cells.size() || layout[k].empty) return true;
  return r.cells[k].start == r.cells[k].end;
}
bool forcedSpread(const RowCell& c) { return c.definition != nullptr && (c.definition->flags & 16u); }

// Where a cell stands in its table and row, for the sides it draws.
struct CellPlace {
  bool firstRow = false, firstCell = false, lastCell = false, bottom = false, rightToLeft = false;
  // False: a spilling neighbour took the side (the sides as the cells
  // stand, after a right-to-left row swapped its records).
  bool keepLeft = true, keepRight = true;
  // The cell stands at the table's left or right edge (as the cells
  // stand, whatever the row's direction).
  bool tableLeft = false, tableRight = false;
  // False: a thicker bottom border of the row above stands on this cell's
  // top edge and is drawn instead of its top side.
  bool keepTop = true;
};

// The sides a cell draws: its own borders, or the table's (outer sides at
// the table's edges, the inner ones between cells and rows).
struct CellSides {
  BorderRecord top, left, bottom, right;
};
CellSides cellSides(const CellDefinition& d, int32_t H, const CellPlace& at) {
  const BorderRecord kNone{1u, 0, 0, 0, 0};
  const bool own = d.ownBorders != 0;
  CellSides s;
  s.top = own || at.firstRow ? d.top : d.innerH;
  s.bottom = own || at.bottom ? d.bottom : d.innerH;
  s.left = own || at.firstCell ? d.left : d.innerV;
  s.right = own || at.lastCell ? d.rightBorder : d.innerV;
  if (at.rightToLeft) std::swap(s.left, s.right);
  if (!at.keepLeft) s.left = kNone;
  if (!at.keepRight) s.right = kNone;
  if (!at.keepTop) s.top = kNone;
  if (H <= 0) s.top = s.left = s.right = kNone;
  return s;
}

// A band's line from `from` to `to` with the gaps of the double borders
// above left open: a row's top border meeting the double borders of the
// row above it is broken where their gaps come down to it.
void bandLineAround(Group& g, const Band& b, int64_t at, int64_t from, int64_t to,
                    const std::vector<RowUpright>* above) {
  std::vector<std::pair<int64_t, int64_t>> gaps;
  if (above != nullptr)
    for (const RowUpright& u : *above)
      if (u.gapEnd > u.gapStart && u.gapEnd > from && u.gapStart < to) gaps.emplace_back(u.gapStart, u.gapEnd);
  std::sort(gaps.begin(), gaps.end());
  int64_t x = from;
  for (const auto& [a, e] : gaps) {
    bandLine(g, b, true, at, x, a);
    x = std::max(x, e);
  }
  bandLine(g, b, true, at, x, to);
}

// Whether a single vertical border of the row above comes down where band
// b stands: b then goes on from it through this row's top border.
bool singleAbove(const Band& b, const std::vector<RowUpright>* above) {
  if (above == nullptr) return false;
  for (const RowUpright& u : *above)
    if (u.gapEnd <= u.gapStart && u.start < b.start + b.thick && u.end > b.start) return true;
  return false;
}

// The background and border lines of a cell from L to R of height H (into
// g when given), and the vertical borders it draws down to its foot (into
// uprights). A horizontal side lies below its edge (the top one inside the
// row), a vertical one centred on its edge. The sides join as a word
// processor joins them: the lines nearest the cell meet at the cell's inner
// corners; at the table's outer corners the far lines meet at the outer
// corner; an inner border that meets another stops at that border's
// nearest line, so that no line crosses a double border's gap and none
// leaves a gap; where cells meet, each draws the line of a double border on
// its own side (and the other one as far as its own), so that the two join
// their neighbours'. `above` holds the vertical borders of the row drawn
// just above (none for a table's first row and at the top of a page or
// column). The far line of a cell's own double bottom between rows is
// tagged (a fresh tag from nextTag) and kept in feet: the row below hides
// it when it draws that band itself as its top border.
void drawCellBorders(Group* g, const RowCell& c, int32_t H, const CellPlace& at,
                     const std::vector<RowUpright>* above, std::vector<RowUpright>& uprights, uint32_t& nextTag,
                     std::vector<RowFoot>& feet) {
  const CellDefinition* d = c.definition;
  if (d == nullptr || c.right < c.left) return;
  const CellSides s = cellSides(*d, H, at);
  const int64_t L = c.left, R = c.right, h = H;
  const int32_t lt = borderThickness(s.left), rt = borderThickness(s.right);
  const Band top = bandOf(s.top, 0), bottom = bandOf(s.bottom, h);
  const Band left = bandOf(s.left, L - lt / 2), right = bandOf(s.right, R - rt / 2);
  for (const Band* b : {&left, &right}) {
    if (!b->drawn()) continue;
    RowUpright u{sat32(b->start), sat32(b->start + b->thick), 0, 0};
    if (b->twin) u = RowUpright{u.start, u.end, sat32(b->start + b->line), sat32(b->start + b->thick - b->line)};
    uprights.push_back(u);
  }
  // A bottom between rows is kept in feet (when only measuring too: the row
  // below takes room for it), its lines tagged: the row below hides them
  // where its own top border is thicker.
  RowFoot* foot = nullptr;
  if (bottom.drawn() && !at.bottom) {
    feet.push_back(RowFoot{sat32(L), sat32(R), bottom.thick, 0, nextTag++});
    foot = &feet.back();
  }
  if (g == nullptr) return;
  if (d->background != 0 && H > 0) g->addShape(Shape{Shape::kFill, c.left, 0, c.right - c.left, H, 0, d->background});
  // The outer edges of the lines nearest the cell: where the sides meet.
  const int64_t xl = left.drawn() ? left.nearStart(true) : L;
  const int64_t xr = right.drawn() ? right.nearStart(false) + right.line : R;
  const int64_t yt = top.drawn() ? top.nearStart(true) : 0;
  const int64_t yb = bottom.drawn() ? bottom.nearStart(false) + bottom.line : h;
  // The outer edges of the bands at the table's edges.
  const int64_t leftEdge = left.drawn() ? left.start : L, rightEdge = right.drawn() ? right.start + right.thick : R;
  const int64_t bottomEdge = bottom.drawn() ? h + bottom.thick : h;

  // Horizontal sides: the near line from one near corner to the other; the
  // far line to the outer corner at the table's edge when the side is the
  // table's outer one, to the near line of the side it meets when it is an
  // inner one (a T-join), and to the cell's edge between cells. The far
  // line of a top border is the near line of the cells above: it leaves
  // the gaps of their double borders open.
  auto horizontal = [&](const Band& b, bool cellAfter, bool outer, bool far) {
    if (!b.drawn()) return;
    // Between cells the line goes on into the neighbour's by half its width,
    // so that the two round caps do not notch it.
    const int64_t from = at.tableLeft ? (outer ? leftEdge : xl) : L - b.line / 2;
    const int64_t to = at.tableRight ? (outer ? rightEdge : xr) : R + b.line / 2;
    RowFoot* const between = cellAfter ? nullptr : foot;
    const uint32_t nearTag = between != nullptr ? between->nearTag : 0;
    if (!b.twin) {
      bandLine(*g, b, true, b.start, std::min(from, xl), std::max(to, xr), nearTag);
      return;
    }
    bandLine(*g, b, true, b.nearStart(cellAfter), xl, xr, nearTag);
    if (!far) return;
    if (between != nullptr) {
      // A cell's own double bottom between rows.
      between->tag = nextTag++;
      bandLine(*g, b, true, b.farStart(cellAfter), from, to, between->tag);
      return;
    }
    bandLineAround(*g, b, b.farStart(cellAfter), from, to, cellAfter ? above : nullptr);
  };
  horizontal(top, true, at.firstRow, true);
  // The table's inner border below the row is the next row's top border
  // too: the next row draws its lower line, broken where its own double
  // borders meet it.
  horizontal(bottom, false, at.bottom, at.bottom || d->ownBorders != 0);

  // Vertical sides: the near line between the near corners; at the
  // table's edge the far line runs the row's full height (and through the
  // bottom band when the table's bottom is drawn here); between cells it
  // is the neighbour's near line and runs as far as this cell's. A single
  // line that goes on from one of the row above crosses a double top
  // border whole. Where the line goes on into the row above or below, it
  // reaches half its width into it, so that the round caps of the two
  // rows' lines do not notch it (not above a row at the top of a page or
  // column).
  auto vertical = [&](const Band& b, bool cellAfter, bool edge) {
    if (!b.drawn()) return;
    const int64_t over = b.line / 2;
    const bool rowAbove = !at.firstRow && above != nullptr;
    const bool goesOn = rowAbove && (!top.drawn() || (!b.twin && singleAbove(b, above)));
    const int64_t nearFrom = goesOn ? -over : yt, nearTo = bottom.drawn() ? yb : h + over;
    const int64_t from = edge ? (rowAbove ? -over : 0) : nearFrom;
    const int64_t to = edge ? (at.bottom ? bottomEdge : h + over) : nearTo;
    if (!b.twin) {
      bandLine(*g, b, false, b.start, std::min(from, nearFrom), std::max(to, nearTo));
      return;
    }
    bandLine(*g, b, false, b.nearStart(cellAfter), nearFrom, nearTo);
    bandLine(*g, b, false, b.farStart(cellAfter), from, to);
  };
  vertical(left, true, at.tableLeft);
  vertical(right, false, at.tableRight);
}

// Whether the row below draws the band of a foot of the row above as its
// own top border over the whole of the foot's cell: the cells whose top
// is double and as thick (those at the table's edges reaching beyond it)
// cover it without a break. (from, to, thickness) of those cells, sorted
// by where they begin.
struct TopCover {
  int64_t from = 0, to = 0;
  int32_t thick = 0;
};
bool footCovered(const RowFoot& f, const std::vector<TopCover>& cover) {
  int64_t x = f.from;
  for (const TopCover& c : cover)
    if (c.thick == f.thick && c.from <= x) x = std::max(x, c.to);
  return x >= f.to;
}

// The room a row's top border takes above its cells' content: the
// thickest top side among its cells, so that their text starts at one
// height below it.
// The bottom borders of the row just above (its feet) lie on this row's
// top edge too: the thicker of the two on an edge is drawn, and takes the
// room.
int32_t rowTopBorder(const std::vector<RowCell>& layout, bool firstRow, const std::vector<RowFoot>* feetAbove) {
  int32_t top = 0;
  for (const RowCell& c : layout) {
    if (c.definition == nullptr) continue;
    const CellDefinition& d = *c.definition;
    top = std::max(top, borderThickness(d.ownBorders != 0 || firstRow ? d.top : d.innerH));
  }
  if (feetAbove != nullptr)
    for (const RowFoot& f : *feetAbove) top = std::max(top, f.thick);
  return top;
}

// Whether a bottom border of the row above thicker than `thick` stands on
// the edge from `from` to `to`.
bool thickerFootOn(const std::vector<RowFoot>* feetAbove, int64_t from, int64_t to, int32_t thick) {
  if (feetAbove == nullptr) return false;
  for (const RowFoot& f : *feetAbove)
    if (f.thick > thick && f.from < to && f.to > from) return true;
  return false;
}

// Whether this row's top borders over the whole of a foot are all thicker
// than it: the foot's lines are then hidden. (from, to, thickness) of the
// tops drawn, sorted by where they begin.
bool footBeaten(const RowFoot& f, const std::vector<TopCover>& tops) {
  int64_t x = f.from;
  for (const TopCover& c : tops)
    if (c.thick > f.thick && c.from <= x) x = std::max(x, c.to);
  return x >= f.to;
}

// The room a table's last row takes below its cells for the table's
// bottom border: the thickest bottom side among its cells, so that the
// block after the table starts below it.
int32_t rowBottomBorder(const std::vector<RowCell>& layout) {
  int32_t bottom = 0;
  for (const RowCell& c : layout)
    if (c.definition != nullptr) bottom = std::max(bottom, borderThickness(c.definition->bottom));
  return bottom;
}

}  // namespace

std::vector<RowCell> rowCells(RowEnd* row, const std::vector<CellEnd*>& ends, int32_t w) {
  std::vector<RowCell> out;
  const std::vector<CellDefinition> none;
  const std::vector<CellDefinition>& defs = row != nullptr && row->cells ? *row->cells : none;
  const int32_t left = row != nullptr && row->left != kUnset ? row->left : 0;
  const int32_t gap = row != nullptr && row->gap != kUnset ? std::max<int16_t>(0, row->gap) : 0;
  size_t d = 0;
  int32_t x = left;
  size_t mergedUntil = 0;  // the definitions merged into a cell before them end here
  for (size_t i = 0; i < ends.size(); ++i) {
    RowCell c;
    c.left = x;
    c.gap = gap;
    if (d < mergedUntil) {
      // A cell merged into the one before it stands at that one's right
      // edge, without width.
      c.right = x;
      c.definition = &defs[d++];
    } else if (d < defs.size()) {
      // A span takes the next definitions' right edge.
      const size_t span = std::max<int16_t>(1, ends[i]->span);
      d = std::min(defs.size(), d + span);
      c.right = std::max(x, defs[d - 1].right);
      c.definition = &defs[d - 1];
      // The first of merged cells ("clmgf") also takes the right edge of
      // every following definition merged into it ("clmrg").
      if (defs[d - 1].flags & kCellFirstMerged) {
        mergedUntil = d;
        while (mergedUntil < defs.size() && (defs[mergedUntil].flags & kCellMerged)) {
          c.right = std::max(c.right, defs[mergedUntil].right);
          ++mergedUntil;
        }
      }
    } else {
      // Cells without a definition share what is left of the width.
      const int32_t rest = std::max<int32_t>(1, static_cast<int32_t>(ends.size() - i));
      c.right = x + std::max(1, (w - x) / rest);
    }
    out.push_back(c);
    x = c.right;
  }
  // The row keeps one cell per definition: the rest are empty, at the
  // definitions no cell took (a span moved the later ones down, so the last
  // cells have none and no width).
  while (out.size() < defs.size()) {
    RowCell c;
    c.left = x;
    c.right = x;
    c.gap = gap;
    c.empty = true;
    if (d < defs.size()) {
      c.right = std::max(x, defs[d].right);
      c.definition = &defs[d];
      ++d;
    }
    out.push_back(c);
    x = c.right;
  }
  // A right-to-left row runs from the right: each cell's edges are
  // mirrored about the last definition's right edge, so that the first
  // cell stands rightmost.
  if (row != nullptr && (row->flags & kRowRightToLeft)) {
    const int32_t mirror = defs.empty() ? w : defs.back().right;
    for (RowCell& c : out) {
      const int32_t l = c.left;
      c.left = sat32(int64_t{mirror} - c.right);
      c.right = sat32(int64_t{mirror} - l);
    }
  }
  return out;
}

// Whether the table goes on after the row end: the paragraph that follows
// (a paragraph mark or a cell end) is in a table.
bool tableGoesOn(RowEnd* row) {
  Object* o = nextInOrder(row);
  for (int64_t n = 0; o != nullptr && n < kMaxRowObjects; ++n) {
    if (o->type == kParagraph) return inTable(static_cast<Paragraph*>(o));
    if (o->type == kCellEnd) return inTable(static_cast<CellEnd*>(o)->paragraph.get());
    if (o->type == kRowEnd || o->type == kSectionFormat || o->type == kDocument) return false;
    o = nextInOrder(o);
  }
  return false;
}

bool startRow(RowState& r, Object* first) {
  RowEnd* const previous = r.previous;
  r = RowState{};
  r.previous = previous;
  RowEnd* row = findRowEnd(first);
  if (row == nullptr) return false;
  r.active = true;
  r.row = row;
  r.lastRow = !tableGoesOn(row);
  Object* start = first;
  for (Object* o = first; o != nullptr && o != row; o = nextInOrder(o)) {
    if (o->type == kCellEnd) {
      CellState c;
      c.start = start;
      c.end = static_cast<CellEnd*>(o);
      r.cells.push_back(std::move(c));
      start = nextInOrder(o);
    }
  }
  return true;
}

namespace {

// What the cells of a row gave when laid out: each one's elements and
// result, the row's height and whether a cell broke inside.
struct RowCells {
  std::vector<Group> groups;
  std::vector<CellResult> results;
  int32_t height = 0;
  bool brokeInside = false;
};

// Lays out the row's unfinished cells below its top border, each within
// its text width and the height left (cellLimit). A cell that placed
// nothing starts afresh later.
RowCells layoutRowCells(RowState& r, const std::vector<RowCell>& layout, const std::vector<CellState>& savedCells,
                        const FlowState& savedFlow, int32_t cellLimit, int32_t top, bool grouped) {
  const size_t n = r.cells.size();
  RowCells out;
  out.groups.resize(n);
  out.results.resize(n);
  for (size_t i = 0; i < n; ++i) {
    CellState& c = r.cells[i];
    if (c.finished) continue;
    const RowCell& rc = layout[i];
    const int32_t text = std::max(1, rc.right - rc.left - 2 * rc.gap);
    const CellDefinition* def = rc.definition;
    const bool wraps = def == nullptr || (def->flags & 4u) || def->orientation == 1;
    CellResult& result = out.results[i];
    result = layoutCell(c, text, std::max(0, cellLimit - top), !wraps, savedFlow, grouped ? &out.groups[i] : nullptr);
    if (result.used == 0 && !c.finished) c = savedCells[i];  // nothing placed: start it afresh later
    else if (result.used > 0) result.used = addSat(result.used, top);
    out.brokeInside = out.brokeInside || result.brokeInside;
    out.height = std::max(out.height, result.used);
  }
  return out;
}

// A cell's content cut to the run of cells it spills over.
struct Cut {
  size_t cell;
  int32_t left, right;
};

// Where the cells' content spills: the cells from left to right, the
// sides a spilling neighbour took from each, and the cuts.
struct Spill {
  std::vector<size_t> order;
  std::vector<uint8_t> keepLeft, keepRight;
  std::vector<Cut> cuts;
};

// Text wider or taller than its cell spills over empty neighbours and is
// cut to them; a filled neighbour cuts it at the cell's edge. Neighbours
// are taken from left to right as the cells stand (a right-to-left row
// has its first cell rightmost).
Spill spillOver(const RowState& r, const std::vector<RowCell>& layout, const RowCells& cells, int32_t maxHeight) {
  Spill s;
  std::vector<size_t>& order = s.order;
  order.resize(layout.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return layout[a].left < layout[b].left; });
  std::vector<size_t> place(layout.size());
  for (size_t k = 0; k < order.size(); ++k) place[order[k]] = k;
  s.keepLeft.assign(layout.size(), 1);
  s.keepRight.assign(layout.size(), 1);
  for (size_t i = 0; i < r.cells.size(); ++i) {
    const CellResult& result = cells.results[i];
    if (cells.groups[i].empty() && result.used == 0) continue;
    const RowCell& rc = layout[i];
    const int32_t text = std::max(1, rc.right - rc.left - 2 * rc.gap);
    const int32_t contentLeft = rc.left + rc.gap;
    const int32_t contentRight = addSat(contentLeft, result.right);
    const bool fillStyle = rc.definition != nullptr && rc.definition->fillStyle == 1;
    if (!(result.right > text || result.used > maxHeight || fillStyle)) continue;
    // The run reaches as far as the content does, over empty neighbours
    // (over any with "tarvexclforcedspread" on the cell).
    const bool forced = forcedSpread(rc);
    size_t lo = place[i], hi = place[i];
    while (hi + 1 < order.size() && contentRight > layout[order[hi]].right &&
           (forced || emptyCell(r, layout, order[hi + 1])))
      ++hi;
    while (lo > 0 && contentLeft < layout[order[lo]].left && (forced || emptyCell(r, layout, order[lo - 1]))) --lo;
    for (size_t k = lo; k <= hi; ++k) {
      if (k > lo) s.keepLeft[order[k]] = 0;
      if (k < hi) s.keepRight[order[k]] = 0;
    }
    const int32_t runLeft = layout[order[lo]].left;
    s.cuts.push_back(Cut{i, runLeft, std::max(runLeft, layout[order[hi]].right)});
  }
  return s;
}

// What a row's borders leave for the rows around it.
struct RowBorders {
  // The vertical borders this row draws down to its foot, for the next
  // row's joins (kept also when only measuring, so that a page laid out
  // again from its start joins the same way).
  std::vector<RowUpright> uprights;
  // The far lines of own double bottoms this row draws between rows, and
  // where its own double top border lies, for the rows above and below.
  std::vector<RowFoot> feet;
  std::vector<TopCover> cover, tops;
};

// Draws the borders of a row's cells (into rowGroup, when there is one).
void drawRowBorders(const RowState& r, const std::vector<RowCell>& layout, const Spill& spill, int32_t height,
                    bool finished, const std::vector<RowFoot>* feetAbove, const std::vector<RowUpright>* above,
                    Group* rowGroup, FlowState& fs, RowBorders& out) {
  const bool rightToLeft = (r.row->flags & kRowRightToLeft) != 0;
  int32_t tableLeft = kUnlimited, tableRight = -kUnlimited;
  for (const RowCell& c : layout) {
    if (c.definition == nullptr) continue;
    tableLeft = std::min(tableLeft, c.left);
    tableRight = std::max(tableRight, c.right);
  }
  for (size_t i = 0; i < layout.size(); ++i) {
    CellPlace at;
    at.firstRow = r.previous == nullptr;
    at.firstCell = i == 0;
    at.lastCell = i + 1 == layout.size();
    at.bottom = !finished || r.lastRow;
    at.rightToLeft = rightToLeft;
    // The sides a spilling neighbour took, as the cells stand.
    at.keepLeft = spill.keepLeft[i] != 0;
    at.keepRight = spill.keepRight[i] != 0;
    at.tableLeft = layout[i].left <= tableLeft;
    at.tableRight = layout[i].right >= tableRight;
    if (layout[i].definition != nullptr && feetAbove != nullptr) {
      const int32_t ownTop = borderThickness(cellSides(*layout[i].definition, height, at).top);
      at.keepTop = !thickerFootOn(feetAbove, layout[i].left, layout[i].right, ownTop);
    }
    drawCellBorders(rowGroup, layout[i], height, at, above, out.uprights, fs.nextTag, out.feet);
    if (above != nullptr && layout[i].definition != nullptr && layout[i].right >= layout[i].left) {
      const BorderRecord top = cellSides(*layout[i].definition, height, at).top;
      const TopCover span{at.tableLeft ? int64_t{INT32_MIN} : layout[i].left,
                          at.tableRight ? int64_t{INT32_MAX} : layout[i].right, borderThickness(top)};
      if ((top.flags & 2u) && span.thick > 0) out.cover.push_back(span);
      if (span.thick > 0) out.tops.push_back(span);
    }
  }
}

// Where this row draws the band below the row above as its own double
// top border, the row above leaves its far line to it: this row's line
// leaves the gaps of its own double borders open.
void hideCoveredFeet(const std::vector<RowFoot>& feetAbove, RowBorders& b, Group& rowGroup) {
  for (const RowFoot& f : feetAbove) {
    if (f.tag != 0 && footCovered(f, b.cover)) rowGroup.hidden.push_back(f.tag);
    // A thinner bottom of the row above gives way to this row's top.
    if (footBeaten(f, b.tops)) {
      if (f.tag != 0) rowGroup.hidden.push_back(f.tag);
      if (f.nearTag != 0) rowGroup.hidden.push_back(f.nearTag);
    }
  }
}

// Moves each cell's content into the row, aligned vertically in the row's
// height and cut to its spill, and adds it to the row's group.
void placeCellContents(const std::vector<RowCell>& layout, RowCells& cells, const std::vector<Cut>& cuts,
                       int32_t height, int32_t top, Group& rowGroup) {
  for (size_t i = 0; i < cells.groups.size(); ++i) {
    if (cells.groups[i].empty()) continue;
    const RowCell& rc = layout[i];
    int32_t down = 0;
    const int16_t v = rc.definition != nullptr ? rc.definition->verticalAlign : 0;
    const int32_t slack = std::max(0, height - cells.results[i].used);
    if (v == CW_tarvexclvertalb) down = slack;
    else if (v == CW_tarvexclvertalc || v == CW_tarvexclvertalj) down = slack / 2;
    cells.groups[i].move(rc.left + rc.gap, addSat(top, down));
    for (const Cut& c : cuts)
      if (c.cell == i) cells.groups[i].clipTo(c.left, 0, c.right - c.left, height);
    rowGroup.append(std::move(cells.groups[i]));
  }
}

// Row alignment in the column; a right-to-left row moves left by its
// "trleft".
int32_t rowShift(const RowEnd* row, int32_t w, int32_t width) {
  int32_t shift = 0;
  if (row->alignment == CW_trqc) shift = (w - width) / 2;
  else if (row->alignment == CW_trqr) shift = w - width;
  shift = std::max(0, shift);
  if ((row->flags & kRowRightToLeft) != 0 && row->left != kUnset) shift = addSat(shift, -row->left);
  return shift;
}

}  // namespace

int32_t layoutRow(RowState& r, int32_t w, int32_t h, Metrics& box, FlowState& fs, Group* group) {
  box = Metrics{};
  if (!r.active || r.row == nullptr) return -1;
  RowEnd* row = r.row;
  fs.flags &= ~kEndedAtSection;
  if (row->flags & kRowRightToLeft) fs.flags |= kRightToLeftRow;
  else fs.flags &= ~kRightToLeftRow;
  const bool atTop = (fs.flags & kPageTop) != 0;
  const int32_t rh = row->height == kUnset ? 0 : row->height;
  const int32_t minHeight = rh < 0 ? -rh : rh;
  const int32_t maxHeight = rh < 0 ? -rh : kUnlimited;
  const bool exact = rh < 0;
  // A row whose minimum does not fit below something else waits for the
  // next column.
  if (minHeight > 0 && minHeight >= h && !atTop) {
    fs.flags |= kColumnBreak | kBrokenInside;
    return -1;
  }
  std::vector<CellEnd*> ends;
  ends.reserve(r.cells.size());
  for (const CellState& c : r.cells) ends.push_back(c.end);
  const std::vector<RowCell> layout = rowCells(row, ends, w);
  // Every row (a spreadsheet row too) saves its cells and the flow, to
  // give them back when it cannot stay here.
  const std::vector<CellState> savedCells = r.cells;
  const FlowState savedFlow = fs;
  // An exact row lays its cells out whole and cuts them to its height.
  const int32_t cellLimit = exact ? kUnlimited / 4 : h;
  // (The row above stands elsewhere when this one starts a page or column.)
  const bool rowAbove = r.previous != nullptr && !atTop && fs.blockTop > 0;
  const std::vector<RowFoot>* feetAbove = rowAbove ? &r.previous->feet : nullptr;
  // The cells' content starts below the row's top border.
  const int32_t top = rowTopBorder(layout, r.previous == nullptr, feetAbove);
  RowCells cells = layoutRowCells(r, layout, savedCells, savedFlow, cellLimit, top, group != nullptr);
  int32_t height = cells.height;
  auto giveBack = [&]() {
    r.cells = savedCells;
    fs = savedFlow;
    fs.flags |= kColumnBreak | kBrokenInside;
    box = Metrics{};
    return -1;
  };
  // A "trkeep" row that breaks moves whole to the next column (at the top
  // of a page it stays: it would not fit anywhere else either).
  if (cells.brokeInside && (row->flags & kRowKeep) && !atTop) return giveBack();
  height = std::max(height, minHeight);
  bool finished = true;
  for (const CellState& c : r.cells) finished = finished && c.finished;
  // Nothing of an unfinished row fitted: it goes on in the next column.
  if (!finished && height == 0 && !atTop) return giveBack();
  if (height > maxHeight) height = maxHeight;
  // The table's last row also holds the table's bottom border.
  const int32_t bottomRoom = finished && r.lastRow && height > 0 ? rowBottomBorder(layout) : 0;
  if (addSat(height, bottomRoom) > h && !atTop && !r.placed) return giveBack();

  const Spill spill = spillOver(r, layout, cells, maxHeight);
  Group rowGroup;
  RowBorders borders;
  const std::vector<RowUpright>* above = rowAbove ? &r.previous->uprights : nullptr;
  if (height > 0)
    drawRowBorders(r, layout, spill, height, finished, feetAbove, above, group != nullptr ? &rowGroup : nullptr, fs,
                   borders);
  std::sort(borders.cover.begin(), borders.cover.end(),
            [](const TopCover& a, const TopCover& b) { return a.from < b.from; });
  std::sort(borders.tops.begin(), borders.tops.end(),
            [](const TopCover& a, const TopCover& b) { return a.from < b.from; });
  if (group != nullptr && above != nullptr) hideCoveredFeet(r.previous->feet, borders, rowGroup);
  if (group != nullptr && height > 0) placeCellContents(layout, cells, spill.cuts, height, top, rowGroup);
  box.left = layout.empty() ? 0 : layout[spill.order.front()].left;
  box.width = box.fullWidth = 0;
  for (const RowCell& c : layout) box.width = box.fullWidth = std::max(box.width, c.right);
  box.ascent = addSat(height, bottomRoom);
  const int32_t shift = rowShift(row, w, box.width);
  // The row end stands at the row's top left: it draws a spreadsheet row's
  // number beside the row.
  if (group != nullptr && finished && height > 0) {
    row->m = box;
    row->number = static_cast<int16_t>(std::clamp(fs.tableRow, 0, 32767));
    rowGroup.add(row, 0, 0);
  }
  if (group != nullptr) group->append(std::move(rowGroup), shift, 0);
  if (height > 0) fs.flags &= ~kPageTop;
  r.placed = r.placed || height > 0;
  if (!finished) {
    // The rest of the row goes on in the next column.
    fs.flags |= kColumnBreak | kBrokenInside;
    return -1;
  }
  fs.flags &= ~(kColumnBreak | kBrokenInside);
  row->uprights = std::move(borders.uprights);
  row->feet = std::move(borders.feet);
  row->m = box;
  row->number = static_cast<int16_t>(std::clamp(fs.tableRow, 0, 32767));
  return 0;
}

}  // namespace tarvex::etx
