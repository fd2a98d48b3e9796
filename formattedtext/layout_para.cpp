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
  f.borders = p->borders;
  f.shading = p->shading;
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

// One side: a rule of its thickness, or for a double side two rules of a
// third of it with the middle third empty (the second `in` further inside).
void borderRule(Group* g, const BorderRecord& b, int32_t thick, int32_t x, int32_t y, int32_t dx, int32_t dy,
                int32_t inX, int32_t inY, uint32_t tag, int32_t reachUp) {
  if (g == nullptr || thick <= 0) return;
  if (!(b.flags & 2u)) {
    g->addShape(Shape{Shape::kRule, x, y, dx, dy, thick, b.colour, b.style, tag});
    return;
  }
  const int32_t third = std::max(1, thick / 3), step = sat32(int64_t{thick} * 2 / 3);
  g->addShape(Shape{Shape::kRule, x, y, dx, dy, third, b.colour, b.style, tag});
  g->addShape(Shape{Shape::kRule, addSat(x, inX * step), addSat(addSat(y, inY * step), -reachUp), dx,
                    addSat(dy, reachUp), third, b.colour, b.style, tag});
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

// Draws the borders and shading of a box of height hb and width wb (the
// column) into g (when given) and keeps the box for the next paragraph.
void drawBorders(Group* g, const ParagraphFormat& f, int32_t hb, int32_t wb, bool continues, FlowState& fs) {
  const BorderRecord& top = continues ? f.borders[4] : f.borders[0];
  const BorderRecord &left = f.borders[1], &bottom = f.borders[2], &right = f.borders[3];
  int32_t l = borderThickness(top), o = borderThickness(left), m = borderThickness(bottom), t = borderThickness(right);
  if (hb == 0) l = o = t = 0;
  const int32_t u = borderDrawn(top) ? top.spacing : 0, w = borderDrawn(left) ? left.spacing : 0;
  const int32_t v = borderDrawn(bottom) ? bottom.spacing : 0, b = borderDrawn(right) ? right.spacing : 0;
  const int32_t c = continues ? 1 : 0;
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
    const int32_t length = sat32(int64_t{m} + hb + v + u - c - 2);
    const int32_t reach = continues ? 50 : 0;
    const int32_t across = sat32(int64_t{wb} + o + t + b + w);
    borderRule(g, left, o, sat32(int64_t{-roundHalf(o)} - 1 - w), sat32(int64_t{e} - u + 1), 0, length, 1, 0, 0, reach);
    borderRule(g, right, t, sat32(int64_t{wb} + roundHalf(t) + b), sat32(int64_t{e} - u + 1), 0, length, -1, 0, 0, reach);
    borderRule(g, top, l, sat32(int64_t{-w} - o), sat32(int64_t{e} + roundHalf(l) - u), across, 0, 0, 1, 0, 0);
    borderRule(g, bottom, m, sat32(int64_t{-w} - o), sat32(int64_t{hb} + roundHalf(m) + v), across, 0, 0, -1, tag, 0);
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
    LineContext lc;
    lc.tabs = c.paragraph != nullptr && c.paragraph->indents ? &c.paragraph->indents->record : nullptr;
    lc.format = f;
    lc.columnLeft = fs.columnX;
    for (int n = 0; n < kMaxLinesPerCall && !(fs.flags & kColumnBreak); ++n) {
      const FlowState savedFlow = fs;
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
      Group lineGroup;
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
        fs = savedFlow;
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
