// Paragraph layout: the cursor that walks from one paragraph to the next,
// and the layout of one paragraph into a column of given width and
// remaining height: indents, line heights and spacing, the keep rules,
// page breaks before it and the numbering in front of its first line.
#include <algorithm>
#include <cmath>

#include "layout.h"
#include "slots.h"

namespace tarvex::etx {

static_assert(P(CW_qc) == P(CW_qj) && P(CW_qc) == P(CW_qr) && P(CW_qc) == P(CW_tarvexqa),
              "the alignments share one slot");

namespace {
bool given(int16_t v) { return v != kUnset && v != 0; }
int32_t orZero(int16_t v) { return v == kUnset ? 0 : v; }
}  // namespace

ParagraphFormat paragraphFormat(const Paragraph* p) {
  ParagraphFormat f;
  if (p == nullptr) return f;
  const auto& v = p->props;
  // sa, sb, sl, slmult, alignment, keep, keepn, pagebb, intbl, level, ...
  const int16_t sl = v[2];
  if (sl != kUnset && sl < 0) {
    f.minHeight = f.maxHeight = -static_cast<int32_t>(sl);
  } else if (sl != kUnset) {
    f.minHeight = sl;
  }
  f.before = std::max(0, orZero(v[1]));
  f.after = std::max(0, orZero(v[0]));
  switch (v[4]) {
    case CW_qr: f.alignment = 1; break;
    case CW_qc: f.alignment = 2; break;
    case CW_tarvexqa: f.alignment = 3; break;
    case CW_qj: f.alignment = 4; break;
    default: f.alignment = 0; break;
  }
  if (given(v[5])) f.flags |= 1u;
  if (given(v[6])) f.flags |= 2u;
  if (given(v[7])) f.flags |= 4u;
  if (v[8] == 1) f.flags |= 8u;
  if (v[10] != kUnset) f.flags |= 16u;
  if (v[11] != kUnset) f.flags |= 32u;
  if (v[3] == 1) f.flags |= 64u;
  if (p->flags & 0x80u) f.flags |= 128u;
  f.level = static_cast<int16_t>(orZero(v[9]));
  // Line factors in thousandths (unset or 0: 1) and extra space per line.
  if (given(p->spacing[0])) f.lineFactor = static_cast<float>(p->spacing[0] * 0.001);
  if (given(p->spacing[1])) f.lastFactor = static_cast<float>(p->spacing[1] * 0.001);
  f.extra = orZero(p->spacing[2]);
  if (p->box != nullptr) {
    f.borders = p->box->borders;
    f.shading = p->box->shading;
  }
  return f;
}

// ---- cursors ----

namespace {
bool endsParagraph(const Object* o) { return o->type >= kDocument && o->type <= kParagraph; }

// Bounds the walk for the end of one paragraph (objects in reading order).
constexpr int64_t kMaxParagraphObjects = int64_t{1} << 32;

Paragraph* paragraphOf(Object* end) {
  if (end == nullptr) return nullptr;
  switch (end->type) {
    case kParagraph: return static_cast<Paragraph*>(end);
    case kCellEnd: return static_cast<CellEnd*>(end)->paragraph.get();
    default: return nullptr;
  }
}
}  // namespace

bool makeCursor(ParagraphCursor& c, Object* start, Object* end) {
  c = ParagraphCursor{};
  if (start == nullptr) return false;
  if (start->type == kSpecialChar && static_cast<SpecialChar*>(start)->word == CW_page && start != end) {
    c.breakBefore = true;
    start = nextInOrder(start);
    if (start == nullptr) return false;
  }
  if (end == nullptr) {
    Object* o = start;
    for (int64_t n = 0; o != nullptr && !endsParagraph(o) && n < kMaxParagraphObjects; ++n) o = nextInOrder(o);
    if (o == nullptr) return false;
    end = o;
  }
  c.first = start;
  c.end = end;
  c.paragraph = paragraphOf(end);
  return true;
}

bool nextCursor(ParagraphCursor& c, Object* start, Object* limit) {
  if (c.end != nullptr && c.end == limit) return false;
  Object* from = c.end != nullptr ? nextInOrder(c.end) : start;
  if (from == nullptr) return false;
  Object* o = from;
  for (int64_t n = 0; o != nullptr && n < kMaxParagraphObjects; ++n) {
    if (o->type == kDocument || o->type == kSectionFormat || o->type == kCellEnd || o->type == kParagraph) break;
    if (o == limit) break;
    o = nextInOrder(o);
  }
  if (o == nullptr) return false;
  if (o->type == kDocument && o == from && c.end == nullptr) return false;
  return makeCursor(c, from, o);
}

// ---- one paragraph ----

// ---- border lines (paragraph boxes and table cells) ----

bool borderDrawn(const BorderRecord& b) { return (b.flags & 1u) == 0; }

// A side's thickness: three times its width when double.
int32_t borderThickness(const BorderRecord& b) {
  if (!borderDrawn(b)) return 0;
  return (b.flags & 2u) ? sat32(int64_t{b.width} * 3) : b.width;
}

int32_t roundHalf(int32_t v) { return sat32(std::floor(v / 2.0 + 0.5)); }

Band bandOf(const BorderRecord& b, int64_t start) {
  Band s;
  s.record = &b;
  s.start = start;
  s.thick = borderThickness(b);
  s.twin = (b.flags & 2u) != 0 && s.thick > 0;
  s.line = s.twin ? std::max(1, s.thick / 3) : s.thick;
  return s;
}

// A line element ends in round caps of half its width, so the rule runs
// half its width short at each end: its caps then end where the line does
// and stay out of the gap of a double border it meets.
void bandLine(Group& g, const Band& b, bool across, int64_t at, int64_t from, int64_t to, uint32_t tag) {
  if (!b.drawn() || to <= from) return;
  const int64_t cap = std::min<int64_t>(b.line / 2, (to - from) / 2);
  const int32_t mid = sat32(at + b.line / 2), a = sat32(from + cap), length = sat32(to - from - 2 * cap);
  const BorderRecord& r = *b.record;
  if (across) g.addShape(Shape{Shape::kRule, a, mid, length, 0, b.line, r.colour, r.style, tag});
  else g.addShape(Shape{Shape::kRule, mid, a, 0, length, b.line, r.colour, r.style, tag});
}

namespace {

int32_t emptyLineHeight(const Paragraph* p, const ParagraphFormat& f) {
  int32_t a = 0, d = 0;
  if (p != nullptr && p->format != nullptr) p->format->fontHeights(&a, &d);
  const int64_t g = std::clamp<int64_t>(static_cast<int64_t>(a) + d, f.minHeight, f.maxHeight);
  return sat32(static_cast<double>(g) * f.lineFactor * f.lastFactor);
}

struct Indents {
  int32_t left = 0, right = 0, first = 0;
};

Indents indentsFor(const ParagraphCursor& c, const FlowState& fs, int32_t w) {
  Indents in;
  if (!fs.indents.empty()) {
    in.left = fs.indents.back().first;
    in.right = addSat(w, -fs.indents.back().second);
    return in;
  }
  if (c.paragraph != nullptr && c.paragraph->indents) {
    const ParagraphRecord& r = c.paragraph->indents->record;
    in.left = r.leftIndent == kUnset ? 0 : r.leftIndent;
    in.right = r.rightIndent == kUnset ? 0 : r.rightIndent;
    in.first = r.firstIndent == kUnset ? 0 : r.firstIndent;
  }
  return in;
}

// ---- borders and shading ----

bool sameBorders(const std::array<BorderRecord, 5>& a, const std::array<BorderRecord, 5>& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].flags != b[i].flags || a[i].width != b[i].width || a[i].spacing != b[i].spacing ||
        a[i].style != b[i].style || a[i].colour != b[i].colour)
      return false;
  return true;
}

// The room above the first line that the top border takes (or the between
// border when the box goes on), with the previous box's bottom when the box
// does not go on.
int32_t topBorderSpace(const ParagraphFormat& f, const FlowState& fs, bool continues) {
  const BorderRecord& between = f.borders[4];
  if (continues && !(borderDrawn(between) && between.width > 0)) return 0;
  int32_t space = borderThickness(continues ? between : f.borders[0]);
  if (fs.bordered && !continues) space = addSat(space, borderThickness(fs.lastBorders[2]));
  return space;
}

// The lines of a paragraph box: bands of thickness l top, o left, m
// bottom, t right (spacings u, w, v, b), y growing downward from the box
// top, x from the column's left edge; e is the previous box's bottom that
// this one stands below. The sides join as the cells of a table do: the
// lines nearest the text meet at the inner corners, the far lines at the
// outer corners, a between border (the top of a box that goes on) stops at
// the nearest lines of the sides, and no line pushes past a corner. What
// lies below the point where a box that goes on would continue (the bottom
// lines and the ends of the sides reaching down to them) carries the tag,
// so that a next paragraph continuing the box hides it; that one's sides
// then reach up a line's width into this one's, so that the two join
// without a notch.
struct BoxSides {
  const BorderRecord *top, *left, *bottom, *right;
  bool continues = false;  // the box goes on from the paragraph above; its top is the between border
  int32_t e = 0, hb = 0, wb = 0;
  int64_t split = 0;  // where the box would go on in a next paragraph
};
void drawBoxLines(Group& g, const BoxSides& s, uint32_t tag) {
  const int32_t o = borderThickness(*s.left), t = borderThickness(*s.right);
  const int32_t u = borderDrawn(*s.top) ? s.top->spacing : 0, w = borderDrawn(*s.left) ? s.left->spacing : 0;
  const int32_t v = borderDrawn(*s.bottom) ? s.bottom->spacing : 0, b = borderDrawn(*s.right) ? s.right->spacing : 0;
  const Band top = bandOf(*s.top, int64_t{s.e} - u), bottom = bandOf(*s.bottom, int64_t{s.hb} + v);
  const Band left = bandOf(*s.left, -int64_t{roundHalf(o)} - o / 2 - 1 - w);
  const Band right = bandOf(*s.right, int64_t{s.wb} + roundHalf(t) - t / 2 + b);
  // The outer corners and the outer edges of the lines nearest the text.
  const int64_t x0 = left.drawn() ? left.start : 0, x1 = right.drawn() ? right.start + right.thick : s.wb;
  const int64_t y0 = top.drawn() ? top.start : s.e, y1 = bottom.drawn() ? bottom.start + bottom.thick : s.hb;
  const int64_t xl = left.drawn() ? left.nearStart(true) : x0;
  const int64_t xr = right.drawn() ? right.nearStart(false) + right.line : x1;
  const int64_t yt = top.drawn() ? top.nearStart(true) : y0;
  const int64_t yb = bottom.drawn() ? bottom.nearStart(false) + bottom.line : y1;

  // Horizontal sides: the near line between the near corners, the far line
  // between the outer corners (a between border: both between the near
  // corners).
  auto horizontal = [&](const Band& band, bool inAfter, bool inner, uint32_t lineTag) {
    if (!band.drawn()) return;
    const int64_t from = inner ? xl : x0, to = inner ? xr : x1;
    if (!band.twin) {
      bandLine(g, band, true, band.start, std::min(from, xl), std::max(to, xr), lineTag);
      return;
    }
    bandLine(g, band, true, band.nearStart(inAfter), xl, xr, lineTag);
    bandLine(g, band, true, band.farStart(inAfter), from, to, lineTag);
  };
  horizontal(top, true, s.continues, 0);
  horizontal(bottom, false, false, tag);

  // Vertical sides: the near line between the near corners, the far line
  // between the outer corners; a box that goes on reaches up into the one
  // above where no top line stops them.
  auto vertical = [&](const Band& band, bool inAfter) {
    if (!band.drawn()) return;
    auto piece = [&](int64_t at, int64_t from, int64_t to) {
      // Above the split drawn for good, below it tagged (overlapping the
      // part above by a line's width, so that the caps do not notch it).
      const int64_t cut = std::max(from, s.split);
      bandLine(g, band, false, at, from, std::min(to, cut));
      if (to > cut) bandLine(g, band, false, at, std::max(from, cut - band.line), to, tag);
    };
    const bool goesOn = s.continues;
    const int64_t farFrom = goesOn ? y0 - band.line : y0;
    const int64_t nearFrom = goesOn && !top.drawn() ? y0 - band.line : yt;
    if (!band.twin) {
      piece(band.start, farFrom, y1);
      return;
    }
    piece(band.nearStart(inAfter), nearFrom, yb);
    piece(band.farStart(inAfter), farFrom, y1);
  };
  vertical(left, true);
  vertical(right, false);
}

// Draws the borders and shading of a box of height hb and width wb (the
// column) into g (when given) and keeps the box for the next paragraph.
void drawBorders(Group* g, const ParagraphFormat& f, int32_t hb, int32_t wb, bool continues, FlowState& fs) {
  static constexpr BorderRecord kNone{1u, 0, 0, 0, 0};
  // With no height only the bottom remains.
  const BorderRecord& top = hb == 0 ? kNone : continues ? f.borders[4] : f.borders[0];
  const BorderRecord& left = hb == 0 ? kNone : f.borders[1];
  const BorderRecord& right = hb == 0 ? kNone : f.borders[3];
  const BorderRecord& bottom = f.borders[2];
  const int32_t l = borderThickness(top), o = borderThickness(left);
  const int32_t m = borderThickness(bottom), t = borderThickness(right);
  const int32_t e = !continues && fs.bordered ? borderThickness(fs.lastBorders[2]) : 0;
  if (continues && g != nullptr) g->hidden.push_back(fs.lastBottomTag);
  const bool shaded = f.shading != 0 && f.shading != static_cast<uint32_t>(kUnset);
  if (l == 0 && o == 0 && m == 0 && t == 0 && !shaded) {
    fs.bordered = false;
    fs.lastBottomTag = 0;
    return;
  }
  const uint32_t tag = fs.nextTag++;
  if (g != nullptr) {
    if (shaded) {
      const int32_t side = addSat(o, t);
      g->addShape(Shape{Shape::kFill, -side, -roundHalf(l), addSat(wb, addSat(side, side)), addSat(hb, addSat(l, m)), 0,
                        f.shading});
    }
    // A next paragraph with these borders goes on at this box's foot, or at
    // the top of its between border.
    const BorderRecord& between = f.borders[4];
    const int64_t split = int64_t{hb} - (borderThickness(between) > 0 ? between.spacing : 0);
    drawBoxLines(*g, BoxSides{&top, &left, &bottom, &right, continues, e, hb, wb, split}, tag);
  }
  fs.bordered = true;
  fs.lastBorders = f.borders;
  fs.lastBottomTag = tag;
}

// Bounds the lines of one paragraph in one call (each line consumes at
// least one object or ends the paragraph).
constexpr int kMaxLinesPerCall = 1 << 22;

}  // namespace

int32_t layoutParagraph(ParagraphCursor& c, int32_t w, int32_t h, uint32_t flags, Metrics& box, FlowState& fs,
                        Group* group) {
  box = Metrics{};
  if (c.end == nullptr) return -1;
  const ParagraphFormat f = paragraphFormat(c.paragraph);
  if ((f.flags & 4u) && !c.pos.started && !(fs.flags & kPageTop)) {
    fs.flags |= kLineEnded | kPageBreak | kColumnBreak;
    return -1;
  }
  if (c.breakBefore) {
    fs.flags |= kLineEnded | kPageBreak | kColumnBreak;
    fs.flags &= ~kPageTop;
    c.breakBefore = false;
    return -1;
  }
  const bool atPageTop = (fs.flags & kPageTop) != 0;
  bool fresh = false;
  if (!c.pos.started) {
    Container* numbering = nullptr;
    if (c.paragraph != nullptr && c.paragraph->numbering) {
      if (!c.numbering) c.numbering.reset(numberingContainer(c.paragraph->numbering.get(), fs));
      numbering = c.numbering.get();
    } else {
      fs.flags &= ~kNumberingGoesOn;
    }
    c.pos = TextPosition{};
    if (numbering != nullptr && numbering->first != nullptr) {
      c.pos.current = numbering->first;
      c.pos.resume = c.first;
    } else {
      c.pos.current = c.first;
    }
    c.pos.start = true;
    c.pos.started = true;
    fs.indents.clear();
    fresh = true;
  }
  Indents in = indentsFor(c, fs, w);
  const int32_t before = fresh ? f.before : 0;
  const bool continues = fs.bordered && sameBorders(fs.lastBorders, f.borders);
  const int32_t borderSpace = fresh ? topBorderSpace(f, fs, continues) : 0;
  int32_t remaining = addSat(addSat(h, -before), -borderSpace);
  Group para;
  Group* pg = group != nullptr ? &para : nullptr;
  int32_t smallestLeft = kUnlimited, lastWidth = 0;
  bool finished = false;
  if (fresh && c.first == c.end) {
    // The empty rest after a document's or section's last paragraph mark
    // takes no room (it would otherwise start a blank page of its own).
    const bool trailing = (c.end->type == kSectionFormat || c.end->type == kDocument) && !(fs.flags & kEndedAtSection);
    if (!trailing) remaining -= emptyLineHeight(c.paragraph, f);
    c.pos.current = c.end;
    finished = true;
  } else {
    const LineListsLease lists;
    LineContext lc;
    lc.lists = lists.get();
    lc.tabs = c.paragraph != nullptr && c.paragraph->indents ? &c.paragraph->indents->record : nullptr;
    lc.format = f;
    lc.columnLeft = fs.columnX;
    // Each line's group, emptied for the next line: its lists keep their
    // room from line to line.
    Group lineGroup;
    for (int n = 0; n < kMaxLinesPerCall && !(fs.flags & kColumnBreak); ++n) {
      lineGroup.clear();
      // What a line changes of the flow (see layoutLine), to be put back
      // when the line does not fit.
      const uint32_t savedFlags = fs.flags;
      const int32_t savedLineTop = fs.lineTop;
      const TextPosition savedPos = c.pos;
      const size_t levels = fs.indents.size();
      const bool first = c.pos.start;
      lc.leftIndent = in.left;
      lc.rightIndent = in.right;
      if (first && in.first != 0) {
        lc.leftX = addSat(in.left, in.first);
        lc.available = addSat(addSat(w, -in.right), -lc.leftX);
      } else {
        lc.leftX = in.left;
        lc.available = addSat(addSat(w, -in.right), -in.left);
      }
      lc.available = std::max(lc.available, 0);
      fs.lineTop = addSat(fs.blockTop, h - remaining);
      Metrics line;
      if (layoutLine(lc, c.pos, c.end, (flags & 2u) != 0, line, fs, pg != nullptr ? &lineGroup : nullptr) != 0) {
        return -1;
      }
      if (c.pos.current == savedPos.current && c.pos.current != c.end && !(fs.flags & kColumnBreak)) {
        advance(c.pos);  // nothing could be placed: never stand still
      }
      if (fs.indents.size() != levels) in = indentsFor(c, fs, w);
      int64_t natural = static_cast<int64_t>(line.ascent) + line.descent;
      if (natural == 0) {
        const int32_t e = emptyLineHeight(c.paragraph, ParagraphFormat{});
        natural = e;
      }
      const int64_t g = std::clamp<int64_t>(natural, f.minHeight, f.maxHeight);
      if (g != natural) lineGroup.move(0, sat32(g - natural));
      const bool last = c.pos.current == c.end;
      const int32_t step = sat32(static_cast<double>(g) * f.lineFactor * (last ? f.lastFactor : 1.0f));
      if (step > remaining && !(fs.flags & kPageTop)) {
        fs.flags = savedFlags;
        fs.lineTop = savedLineTop;
        fs.indents.resize(levels);
        c.pos = savedPos;
        fs.flags |= kColumnBreak | kBrokenInside;
        if ((f.flags & 1u) && !atPageTop) {
          para.clear();
          c.pos = TextPosition{};
          c.numbering.reset();
          smallestLeft = kUnlimited;
          remaining = h;
        }
        break;
      }
      if (pg != nullptr) para.append(std::move(lineGroup), 0, addSat(h, -remaining));
      remaining = addSat(remaining, -addSat(step, f.extra));
      fs.flags &= ~kPageTop;
      smallestLeft = std::min(smallestLeft, line.left);
      lastWidth = line.fullWidth;
      if (c.pos.current == c.end) {
        finished = true;
        break;
      }
    }
  }
  if (c.end->type == kSectionFormat) fs.flags |= kEndedAtSection;
  else fs.flags &= ~kEndedAtSection;
  box.left = smallestLeft == kUnlimited ? 0 : smallestLeft;
  box.width = box.fullWidth = std::max(w, lastWidth);
  const int32_t used = addSat(h, -std::max(0, addSat(addSat(f.extra, remaining), -(finished ? f.after : 0))));
  box.ascent = std::max(0, used);
  box.descent = 0;
  box.flags = (f.flags & 2u) ? 2u : 0u;
  if (used > 0) drawBorders(pg, f, used, w, continues, fs);
  if (group != nullptr) group->append(std::move(para));
  return finished ? 0 : -1;
}

}  // namespace tarvex::etx
