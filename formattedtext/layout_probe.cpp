// Inspection of the layout for tests and tools: the lines of a document's
// paragraphs laid out in a given width, the pages of a whole document
// (their size, areas, lines and the texts of headers and footers), the
// placed texts of a page and the number texts of the numbering formats.
#include <algorithm>
#include <cstdio>
#include <set>

#include "layout_page.h"

namespace tarvex::etx {
namespace {

// Gives the text that stands for one placed object in the probe's output. A paragraph mark gives
// nothing, so it adds no character to a line or page. Types not named here go through queryText,
// whose length is used because it reports a count and not a terminator.
std::string pieceText(Object* o) {
  if (o->type == kTab) return "\t";
  if (o->type == kParagraph) return {};
  if (o->type == kPicture) return "[pict]";
  // A run's text as it stands (asking for it as a C string would give a
  // piece split off a longer text room of its own).
  if (o->type == kTextRun) return std::string(static_cast<TextRun*>(o)->text);
  int16_t n = 0;
  const char* t = queryText(o, &n);
  return t != nullptr && n > 0 ? std::string(t, static_cast<size_t>(n)) : std::string();
}

// Cuts to capacity - 1 bytes and ends the text with a zero: "abcdef" into 4 bytes gives "abc". The
// cut counts bytes, not characters. With capacity 0 nothing is written, not even the zero.
void copyText(char* out, size_t capacity, const std::string& text) {
  if (capacity == 0) return;
  const size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// Only the root's last child is looked at. The result is null when the root is empty or that child
// has another type.
Document* documentOf(Container* root) {
  return root != nullptr && root->last != nullptr && root->last->type == kDocument ? static_cast<Document*>(root->last)
                                                                                 : nullptr;
}

}  // namespace
}  // namespace tarvex::etx

using namespace tarvex::etx;

extern "C" {

// Returns the number of all lines, also those past capacity, so a call with null lines just counts
// them. The result is -1 without a source or root and 0 when there is no paragraph to start with.
// One FlowState serves all paragraphs, so what it carries from one to the next, such as numbering
// counters, goes on.
TARVEX_API int32_t etx_LayoutLines(TokenSource* source, int32_t width, EtxLineInfo* lines, int32_t capacity) {
  if (source == nullptr || source->root == nullptr) return -1;
  Container* root = source->root;
  ParagraphCursor c;
  FlowState fs;
  fs.flags = kPageTop;
  int32_t count = 0, top = 0;
  if (!nextCursor(c, root->first, nullptr)) return 0;
  for (int guard = 0; guard < 1000000; ++guard) {
    // An empty stretch that starts and ends at the document object holds no line.
    if (c.end->type == kDocument && c.first == c.end) break;
    ParagraphFormat f = paragraphFormat(c.paragraph);
    LineContext lc;
    lc.tabs = c.paragraph != nullptr && c.paragraph->indents ? &c.paragraph->indents->record : nullptr;
    lc.format = f;
    c.pos = TextPosition{};
    c.pos.current = c.first;
    c.pos.started = true;
    // Indents kept in the flow state belong to the paragraph just finished; left in place they
    // would replace this one's own indents below.
    fs.indents.clear();
    const ParagraphRecord* r = lc.tabs;
    const int32_t li = r != nullptr && r->leftIndent != kUnset ? r->leftIndent : 0;
    const int32_t ri = r != nullptr && r->rightIndent != kUnset ? r->rightIndent : 0;
    const int32_t fi = r != nullptr && r->firstIndent != kUnset ? r->firstIndent : 0;
    while (c.pos.current != c.end && c.pos.current != nullptr) {
      // Read before layoutLine moves the position, since the first-line indent depends on it.
      const bool first = c.pos.start;
      // An entry in fs.indents overrides the paragraph's indents. Its second value is a right edge
      // measured from the left, so it is turned into an indent: width 9000 and edge 8000 give a
      // right indent of 1000.
      lc.leftIndent = fs.indents.empty() ? li : fs.indents.back().first;
      lc.rightIndent = fs.indents.empty() ? ri : width - fs.indents.back().second;
      // The first-line indent counts only on the first line and without an override: left 720 and
      // first -360 start the line at 360. With width 9360 and no right indent, 9000 is then
      // available.
      lc.leftX = lc.leftIndent + (first && fs.indents.empty() ? fi : 0);
      lc.available = std::max(0, width - lc.rightIndent - lc.leftX);
      Metrics box;
      Group g;
      const Object* before = c.pos.current;
      layoutLine(lc, c.pos, c.end, false, box, fs, &g);
      // A line that took nothing would be laid out again without end, so the position is pushed on
      // by one object.
      if (c.pos.current == before) advance(c.pos);
      fs.flags &= ~(kColumnBreak | kPageBreak);
      if (lines != nullptr && count < capacity) {
        EtxLineInfo& out = lines[count];
        out = EtxLineInfo{};
        out.left = box.left;
        out.width = box.width;
        out.fullWidth = box.fullWidth;
        out.ascent = box.ascent;
        out.descent = box.descent;
        out.top = top;
        std::string text;
        for (const Piece& p : g.pieces) {
          // Positions are kept for the first 32 pieces, while the text goes on gathering from
          // later ones.
          if (out.pieceCount < 32) {
            out.pieceX[out.pieceCount] = p.x;
            out.pieceY[out.pieceCount] = p.y;
            ++out.pieceCount;
          }
          text += pieceText(p.object);
        }
        copyText(out.text, sizeof out.text, text);
      }
      // Done for lines past capacity too. Heights of 250 and 300 put the third line's top at 550.
      top += box.ascent + box.descent;
      ++count;
    }
    // A paragraph that ends at the document is the last one, so no further cursor is asked for.
    if (c.end->type == kDocument || !nextCursor(c, nullptr, nullptr)) break;
  }
  return count;
}

// Lays out pages in order with one DocumentLayout until layoutPage reports a nonzero result. The
// count returned includes pages that did not fit in the array.
TARVEX_API int32_t etx_LayoutPages(TokenSource* source, EtxPageInfo* pages, int32_t capacity) {
  if (source == nullptr || source->root == nullptr) return -1;
  Container* root = source->root;
  DocumentLayout d(root->first, documentOf(root));
  int32_t count = 0;
  for (int32_t k = 0; k < 100000; ++k) {
    PageResult r;
    if (layoutPage(d, k, r, true) != 0) break;
    if (pages != nullptr && count < capacity) {
      EtxPageInfo& out = pages[count];
      out = EtxPageInfo{};
      out.width = r.width;
      out.height = r.height;
      out.topArea = r.frame.topArea;
      out.bottomArea = r.frame.bottomArea;
      out.pageNumber = r.pageNumber;
      std::set<std::pair<int, int32_t>> lineTops;
      std::string header, footer, body;
      for (const Piece& p : r.group.pieces) {
        const std::string t = pieceText(p.object);
        // Pieces are sorted by their y alone. With a page height of 15840 and both areas 1440, y
        // below 1440 is header, from 14400 on footer, and the rest body.
        if (p.y < r.frame.topArea) {
          header += t;
        } else if (p.y >= r.frame.pageHeight - r.frame.bottomArea) {
          footer += t;
        } else {
          // End marks are left out so that they neither count as a line nor push the column's
          // bottom down.
          if (p.object->type == kParagraph || p.object->type == kRowEnd) continue;
          const int column = p.x >= r.width / 2 ? 1 : 0;
          // Pieces of one line share a y, and the set keeps each pair of page half and y once, so
          // its size is the line count.
          lineTops.emplace(column, p.y);
          body += t;
          const Metrics* m = metrics(p.object);
          // Measured from the end of the top area: y 2000, ascent 200, descent 60 and a top area
          // of 1440 give 820.
          out.columnBottom[column] = std::max(out.columnBottom[column], p.y + m->ascent + m->descent - r.frame.topArea);
        }
      }
      out.lines = static_cast<int32_t>(lineTops.size());
      copyText(out.header, sizeof out.header, header);
      copyText(out.footer, sizeof out.footer, footer);
      copyText(out.body, sizeof out.body, body);
    }
    ++count;
  }
  return count;
}

TARVEX_API int32_t etx_PageShapes(TokenSource* source, int32_t page, EtxShapeInfo* out, int32_t capacity) {
  if (source == nullptr || source->root == nullptr || page < 0) return -1;
  Container* root = source->root;
  DocumentLayout d(root->first, documentOf(root));
  PageResult r;
  // Earlier pages must be laid out first, because each page goes on from the state the previous
  // one left in d. A page past the end gives -1.
  for (int32_t k = 0; k <= page; ++k)
    if (layoutPage(d, k, r, k == page) != 0) return -1;
  int32_t count = 0;
  // Counts each entry but stores only those that fit, so the result tells how much room is needed.
  auto put = [&](const EtxShapeInfo& s) {
    if (out != nullptr && count < capacity) out[count] = s;
    ++count;
  };
  // Clip boxes come first, as kind 3 with clip -1, so box i of the group is entry i of the output.
  for (const ClipBox& c : r.group.clips) put(EtxShapeInfo{3, c.x, c.y, c.w, c.h, -1});
  for (const Shape& s : r.group.shapes) put(EtxShapeInfo{static_cast<int32_t>(s.kind), s.x, s.y, s.w, s.h, s.clip});
  return count;
}

TARVEX_API int32_t etx_PagePieces(TokenSource* source, int32_t page, EtxPieceInfo* out, int32_t capacity) {
  if (source == nullptr || source->root == nullptr || page < 0) return -1;
  Container* root = source->root;
  DocumentLayout d(root->first, documentOf(root));
  PageResult r;
  for (int32_t k = 0; k <= page; ++k)
    if (layoutPage(d, k, r, k == page) != 0) return -1;
  int32_t count = 0;
  for (const Piece& p : r.group.pieces) {
    const std::string t = pieceText(p.object);
    // Skipped before counting, so neither the count nor the array has entries for pieces without
    // text.
    if (t.empty()) continue;
    if (out != nullptr && count < capacity) {
      EtxPieceInfo& o = out[count];
      o = EtxPieceInfo{};
      o.x = p.x;
      o.y = p.y;
      o.width = metrics(p.object)->width;
      copyText(o.text, sizeof o.text, t);
    }
    ++count;
  }
  return count;
}

TARVEX_API int32_t etx_RowCells(TokenSource* source, int32_t* lefts, int32_t* rights, int32_t capacity) {
  if (source == nullptr || source->root == nullptr) return -1;
  RowEnd* row = nullptr;
  std::vector<CellEnd*> ends;
  // Stops at the first row end in reading order, with the cell ends met before it. The walk may
  // read more of the document on its way.
  for (Object* o = source->root->first; o != nullptr && row == nullptr; o = nextInOrder(o)) {
    if (o->type == kCellEnd) ends.push_back(static_cast<CellEnd*>(o));
    if (o->type == kRowEnd) row = static_cast<RowEnd*>(o);
  }
  if (row == nullptr) return -1;
  const std::vector<RowCell> cells = rowCells(row, ends, 12240);
  for (size_t i = 0; i < cells.size() && static_cast<int32_t>(i) < capacity; ++i) {
    lefts[i] = cells[i].left;
    // An empty cell's right edge is stored as -right - 1, which stays negative even for 0: 2880
    // becomes -2881 and 0 becomes -1. The same formula turns it back.
    rights[i] = cells[i].empty ? -cells[i].right - 1 : cells[i].right;
  }
  return static_cast<int32_t>(cells.size());
}

// Returns the full length without the ending zero, so a caller can tell that the text was cut:
// 1888 in upper-case roman with capacity 8 writes "MDCCCLX" and returns 13.
TARVEX_API int32_t etx_NumberText(uint32_t formatWord, int32_t n, char* out, int32_t capacity) {
  const std::string t = numberText(formatWord, n);
  if (out != nullptr && capacity > 0) copyText(out, static_cast<size_t>(capacity), t);
  return static_cast<int32_t>(t.size());
}

TARVEX_API int32_t etx_ColumnLabel(int32_t i, char* out, int32_t capacity) {
  const std::string t = columnLabel(i);
  if (out != nullptr && capacity > 0) copyText(out, static_cast<size_t>(capacity), t);
  return static_cast<int32_t>(t.size());
}

TARVEX_API int32_t etx_NextTabStop(int32_t defaultTab, const int32_t* stops, int32_t count, int32_t hanging,
                                   int32_t position) {
  ParagraphRecord r;
  r.defaultTab = defaultTab;
  // A negative count means no stops, and a count above kMaxTabs is cut, so the loop stays inside
  // tabPos.
  r.tabCount = static_cast<int16_t>(std::clamp(count, 0, kMaxTabs));
  for (int i = 0; i < r.tabCount; ++i) r.tabPos[static_cast<size_t>(i)] = stops[i];
  int16_t kind = 0, leader = 0;
  int32_t p = position;
  // The stop found comes back through p; kind and leader are dropped.
  nextTabStop(r, 0, hanging, p, kind, leader);
  return p;
}

}  // extern "C"
