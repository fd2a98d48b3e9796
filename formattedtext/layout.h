// The layout half of the formatted text engine: what lines, paragraphs,
// columns, sections and pages share. Layout places the document's objects
// into a flat list of pieces (an object at a position in twips) and shapes
// (frames and rules); only a finished page becomes an element group, so
// moving a line, a paragraph or a column is a shift of numbers.
#ifndef TARVEX_FORMATTEDTEXT_LAYOUT_H
#define TARVEX_FORMATTEDTEXT_LAYOUT_H

#include <array>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "etx.h"

namespace tarvex::etx {

inline constexpr int32_t kUnlimited = std::numeric_limits<int32_t>::max();

// Saturating conversions of layout arithmetic (NaN gives 0).
inline int32_t sat32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}
inline int32_t sat32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}
inline int32_t addSat(int32_t a, int32_t b) { return sat32(static_cast<int64_t>(a) + b); }

// An object placed at (x, y) twips from the group's origin, one reference.
struct Piece {
  Object* object = nullptr;
  int32_t x = 0, y = 0;
  float scaleX = 1.0f;
  int32_t clip = -1;  // the group's clip box it is cut to, or -1
};
// A frame, a filled box or a rule drawn by layout itself.
struct Shape {
  enum Kind : int32_t { kFrame, kFill, kRule } kind = kFrame;
  int32_t x = 0, y = 0, w = 0, h = 0;  // a rule runs from (x, y) by (w, h)
  int32_t lineWidth = 0;
  uint32_t colour = 0;
  int32_t style = 0;  // a rule's dash kind: 0 solid, 1 dashed, 2 dotted
  uint32_t tag = 0;   // names a paragraph's bottom border lines (0 none)
  int32_t clip = -1;  // the group's clip box it is cut to, or -1
};
// A box that cuts what is drawn of the pieces and shapes that name it.
struct ClipBox {
  int32_t x = 0, y = 0, w = 0, h = 0;
};
// What a line, a paragraph or a page places.
class Group {
 public:
  Group() = default;
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;
  Group(Group&& o) noexcept
      : pieces(std::move(o.pieces)),
        shapes(std::move(o.shapes)),
        clips(std::move(o.clips)),
        hidden(std::move(o.hidden)) {}
  Group& operator=(Group&& o) noexcept;
  ~Group() { clear(); }
  void add(Object* o, int32_t x, int32_t y, float scaleX = 1.0f);  // adds a reference
  void addShape(const Shape& s) { shapes.push_back(s); }
  void move(int32_t dx, int32_t dy);
  void append(Group&& g, int32_t dx = 0, int32_t dy = 0);
  void clear();
  bool empty() const { return pieces.empty() && shapes.empty(); }
  // Cuts everything not yet cut to the box (twips from the group's origin).
  void clipTo(int32_t x, int32_t y, int32_t w, int32_t h);
  std::vector<Piece> pieces;
  std::vector<Shape> shapes;
  std::vector<ClipBox> clips;
  std::vector<uint32_t> hidden;  // tags of shapes not drawn (a box that goes on)
  bool hides(uint32_t tag) const;
};

// Flag bits of the flow state.
enum FlowFlag : uint32_t {
  kLineEnded = 1u << 0, kPageBreak = 1u << 1, kColumnBreak = 1u << 2, kBrokenInside = 1u << 3,
  kNumberingGoesOn = 1u << 4, kPageTop = 1u << 5, kEndedAtSection = 1u << 6, kRightToLeftRow = 1u << 7
};
inline constexpr size_t kMaxIndentLevels = 40;
inline constexpr int kNumberingLevels = 12;  // levels 1-11 (0 unused)

// Where the flow stands; copied and restored as a whole.
struct FlowState {
  uint32_t flags = 0;
  int16_t page = 1;
  // Numbering: the last numbering text seen on each level and its counter.
  std::array<Object*, kNumberingLevels> lastText{};
  std::array<int16_t, kNumberingLevels> counter{};
  // Indent tabs: (left x, right limit) pairs of the paragraph's lines.
  std::vector<std::pair<int32_t, int32_t>> indents;
  int32_t tableRow = 0;
  // The border block of the last paragraph that drew borders or shading,
  // and the tag of its bottom lines (a next paragraph with the same borders
  // continues its box).
  bool bordered = false;
  std::array<BorderRecord, 5> lastBorders{};
  uint32_t lastBottomTag = 0, nextTag = 1;
  int32_t marginX = 0, marginTop = 0, columnX = 0, sectionTop = 0, blockTop = 0, lineTop = 0, keepHeight = 0;
};

// A position in a paragraph's objects.
struct TextPosition {
  bool started = false;
  bool start = true;  // nothing of the paragraph consumed yet
  Object* current = nullptr;
  Object* resume = nullptr;
};
void advance(TextPosition& p);

// The formatting of a paragraph as layout reads it.
struct ParagraphFormat {
  int32_t minHeight = 0, maxHeight = kUnlimited, extra = 0, before = 0, after = 0;
  int32_t alignment = 0;  // 0 left, 1 right, 2 centred, 3 justify all lines, 4 justified
  float lineFactor = 1.0f, lastFactor = 1.0f;
  int16_t level = 0;
  uint32_t flags = 0;  // bit 0 keep, 1 keepn, 2 pagebb, 3 intbl, 4 noline, 5 sbys, 6 slmult, 7 rtlpar
  std::array<BorderRecord, 5> borders = paragraphWithoutBorders();  // top, left, bottom, right, between
  uint32_t shading = 0;  // 0 none
};
ParagraphFormat paragraphFormat(const Paragraph* p);
// Whether a paragraph is in a table (bit 3 of its format's flags).
inline bool inTable(const Paragraph* p) { return p != nullptr && p->props[8] == 1; }

// The lists one line's layout works in. A paragraph's layout lends the
// same lists to each of its lines in turn, so that laying out line after
// line allocates nothing.
struct LineLists;
// A thread's spare line lists, held while a paragraph is laid out (a
// paragraph laid out while another is takes lists of its own); null when
// there is no memory for them (each line then makes its own).
class LineListsLease {
 public:
  LineListsLease();
  ~LineListsLease();
  LineListsLease(const LineListsLease&) = delete;
  LineListsLease& operator=(const LineListsLease&) = delete;
  LineLists* get() const { return lists_; }

 private:
  LineLists* lists_;
};

// What the paragraph layout tells line layout.
struct LineContext {
  const ParagraphRecord* tabs = nullptr;
  ParagraphFormat format;
  int32_t leftIndent = 0, rightIndent = 0;
  int32_t leftX = 0, lineRightIndent = 0, available = 0;
  int32_t columnLeft = 0;  // the column's left x on the page (absolute tab stops)
  LineLists* lists = nullptr;  // lent to each line (null: a line makes its own)
};

// Lays out one line from pos up to end: 0, or -1. Of the flow it changes
// only the flags and adds indent levels (a paragraph puts back these alone
// when the line does not fit).
int32_t layoutLine(LineContext& c, TextPosition& pos, Object* end, bool noWrap, Metrics& box, FlowState& fs,
                   Group* group);
// The tab stop after (or before) p; answers 1 when a default stop or the
// hanging indent gave it.
int32_t nextTabStop(const ParagraphRecord& r, int32_t columnLeft, int32_t hanging, int32_t& p, int16_t& kind,
                    int16_t& leader);
int32_t previousTabStop(const ParagraphRecord& r, int32_t columnLeft, int32_t hanging, int32_t& p, int16_t& kind,
                        int16_t& leader);

// A paragraph being laid out (possibly across columns and pages).
struct ParagraphCursor {
  bool breakBefore = false;
  TextPosition pos;
  Ref<Container> numbering;
  Object* first = nullptr;
  Object* end = nullptr;  // the object (types 38-42) the paragraph stops at
  Paragraph* paragraph = nullptr;
  bool finished() const { return pos.started && pos.current == end; }
};
// A cursor from start (a page break there moves the start on) to end
// (found when null); false when there is nothing.
bool makeCursor(ParagraphCursor& c, Object* start, Object* end);
// The paragraph after c's (or from start), up to the limit; false at the end.
bool nextCursor(ParagraphCursor& c, Object* start, Object* limit);
// Lays out (the rest of) a paragraph in width w and height h: 0 done, -1
// stopped (break or column full). box.ascent is the height used.
int32_t layoutParagraph(ParagraphCursor& c, int32_t w, int32_t h, uint32_t flags, Metrics& box, FlowState& fs,
                        Group* group);

// Border lines, shared by paragraph boxes and table cells: whether a side
// is drawn, its thickness (three times its width when double) and half of
// a length rounded.
bool borderDrawn(const BorderRecord& b);
int32_t borderThickness(const BorderRecord& b);
int32_t roundHalf(int32_t v);

// One side's band across its edge. A single side is one line of the band's
// thickness; a double side two lines of a third of it with the middle third
// empty: the near line on the side of what the border encloses, the far
// line away from it.
struct Band {
  const BorderRecord* record = nullptr;
  int64_t start = 0;  // where the band begins (left or top edge)
  int32_t thick = 0, line = 0;
  bool twin = false;
  bool drawn() const { return thick > 0; }
  // Where the near and far lines begin (the band's own start for a single
  // side); inAfter: what the border encloses lies below or right of the
  // band, so its near line is the band's second one.
  int64_t nearStart(bool inAfter) const { return twin && inAfter ? start + thick - line : start; }
  int64_t farStart(bool inAfter) const { return twin && !inAfter ? start + thick - line : start; }
};
Band bandOf(const BorderRecord& b, int64_t start);
// A line of a band covering `from` to `to` along it (horizontal when
// across, else vertical); `at` is where its width begins. It ends flush
// with `from` and `to`: its round caps stay inside them.
void bandLine(Group& g, const Band& b, bool across, int64_t at, int64_t from, int64_t to, uint32_t tag = 0);

// Table rows: the cells of a row (twips from the column's left edge).
struct RowCell {
  int32_t left = 0, right = 0, gap = 0;
  bool empty = false;
  const CellDefinition* definition = nullptr;  // the definition the cell keeps, if any
};
std::vector<RowCell> rowCells(RowEnd* row, const std::vector<CellEnd*>& ends, int32_t w);

// A row being laid out, possibly across columns and pages: each cell's
// content and its paragraph cursor. Copying it saves every cell's position.
struct CellState {
  Object* start = nullptr;  // the first object of the cell's content
  CellEnd* end = nullptr;
  ParagraphCursor cursor;
  bool begun = false, finished = false;
};
struct RowState {
  bool active = false;
  bool placed = false;  // some of the row was placed already
  bool lastRow = false;  // no table paragraph follows the row: the table ends
  RowEnd* row = nullptr;
  // The row end of the table's row before this one (null for the table's
  // first row); kept between rows while the table goes on.
  RowEnd* previous = nullptr;
  std::vector<CellState> cells;
};
// Starts the row that begins at first (keeping r.previous): false when no
// row end follows.
bool startRow(RowState& r, Object* first);
// Lays out (the rest of) a row in width w and height h: 0 when the row
// finished, -1 when it stopped (the column is full; a row that placed
// something goes on from there in the next column).
int32_t layoutRow(RowState& r, int32_t w, int32_t h, Metrics& box, FlowState& fs, Group* group);

// Numbering: the text of counter n in a number format word, and the
// container put in front of a paragraph's first line (or null).
std::string numberText(uint32_t formatWord, int32_t n);
Container* numberingContainer(Object* numberingText, FlowState& fs);

}  // namespace tarvex::etx

#endif
