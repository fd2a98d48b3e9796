// Table rows: the cells of a row (cut by cell ends, placed by the row's
// cell definitions, a cell spanning several definitions), each cell's
// paragraphs laid out in the cell's width, the row's height (at least its
// minimum, exactly its height when it is exact) and the cell frames. A
// row is laid out whole: one that does not fit moves to the next column.
#include <algorithm>

#include "layout.h"

namespace tarvex::etx {

namespace {

// Bounds the walk of one row (objects in reading order).
constexpr int64_t kMaxRowObjects = int64_t{1} << 32;

RowEnd* findRowEnd(Object* first) {
  Object* o = first;
  for (int64_t n = 0; o != nullptr && n < kMaxRowObjects; ++n) {
    if (o->type == kRowEnd) return static_cast<RowEnd*>(o);
    if (o->type == kSectionFormat || o->type == kDocument) return nullptr;
    o = nextInOrder(o);
  }
  return nullptr;
}

struct CellContent {
  Object* start;
  CellEnd* end;
};

// Lays out the paragraphs of one cell in width w: its height.
int32_t layoutCell(const CellContent& cell, int32_t w, FlowState fs, Group* group) {
  ParagraphCursor c;
  int32_t used = 0;
  bool more = cell.start == cell.end ? makeCursor(c, cell.end, cell.end) : nextCursor(c, cell.start, cell.end);
  for (int n = 0; more && n < 100000; ++n) {
    Metrics box;
    Group g;
    fs.flags |= kPageTop;  // a cell is laid out whole
    fs.flags &= ~(kColumnBreak | kPageBreak | kBrokenInside);
    layoutParagraph(c, std::max(1, w), kUnlimited / 4, 0, box, fs, group != nullptr ? &g : nullptr);
    if (group != nullptr) group->append(std::move(g), 0, used);
    used = addSat(used, box.ascent);
    if (!c.finished()) advance(c.pos);
    if (c.end == cell.end) break;
    more = nextCursor(c, nullptr, cell.end);
  }
  return used;
}

bool framed(const CellDefinition& d) {
  for (const BorderRecord* b : {&d.top, &d.left, &d.bottom, &d.rightBorder})
    if (b->width > 0 && !(b->flags & 1u)) return true;
  return false;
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
  for (size_t i = 0; i < ends.size(); ++i) {
    RowCell c;
    c.left = x;
    c.gap = gap;
    if (d < defs.size()) {
      // A span takes the next definitions' right edge.
      const size_t span = std::max<int16_t>(1, ends[i]->span);
      d = std::min(defs.size(), d + span);
      c.right = std::max(x, defs[d - 1].right);
      c.framed = framed(defs[d - 1]);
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
      c.framed = framed(defs[d]);
      ++d;
    }
    out.push_back(c);
    x = c.right;
  }
  return out;
}

int32_t layoutRow(Object* first, int32_t w, int32_t h, Metrics& box, FlowState& fs, Group* group, Object** rowEnd) {
  box = Metrics{};
  *rowEnd = nullptr;
  RowEnd* row = findRowEnd(first);
  if (row == nullptr) return -2;
  *rowEnd = row;
  // The cells: content up to each cell end.
  std::vector<CellContent> cells;
  std::vector<CellEnd*> ends;
  Object* start = first;
  for (Object* o = first; o != nullptr && o != row; o = nextInOrder(o)) {
    if (o->type == kCellEnd) {
      cells.push_back(CellContent{start, static_cast<CellEnd*>(o)});
      ends.push_back(static_cast<CellEnd*>(o));
      start = nextInOrder(o);
    }
  }
  const std::vector<RowCell> layout = rowCells(row, ends, w);
  int32_t height = 0;
  Group rowGroup;
  for (size_t i = 0; i < cells.size(); ++i) {
    const RowCell& c = layout[i];
    Group g;
    const int32_t text = std::max(1, c.right - c.left - 2 * c.gap);
    const int32_t ch = layoutCell(cells[i], text, fs, group != nullptr ? &g : nullptr);
    height = std::max(height, ch);
    if (group != nullptr) rowGroup.append(std::move(g), c.left + c.gap, 0);
  }
  const int32_t rh = row->height == kUnset ? 0 : row->height;
  if (rh < 0) height = -rh;
  else height = std::max(height, rh);
  if (height > h && !(fs.flags & kPageTop)) {
    fs.flags |= kColumnBreak | kBrokenInside;
    box.ascent = 0;
    return -1;
  }
  if (group != nullptr) {
    for (const RowCell& c : layout) {
      if (c.framed && c.right > c.left) rowGroup.addShape(Shape{Shape::kFrame, c.left, 0, c.right - c.left, height, 15, 0});
    }
    group->append(std::move(rowGroup));
  }
  fs.flags &= ~kPageTop;
  ++fs.tableRow;
  box.left = layout.empty() ? 0 : layout.front().left;
  box.width = box.fullWidth = layout.empty() ? 0 : layout.back().right;
  box.ascent = height;
  return 0;
}

}  // namespace tarvex::etx
