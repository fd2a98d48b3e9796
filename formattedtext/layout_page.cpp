// Page layout: a document is laid out page by page. Each page takes its
// size, margins, headers and footers from the section format in force; its
// body is filled section by section, each section column by column (a
// continuous section's columns balanced), each column paragraph by
// paragraph with the keep-with-next rule. A page start records where a
// page begins so that it can be laid out again.
#include "layout_page.h"

#include <algorithm>
#include <cmath>

#include "slots.h"

namespace tarvex::etx {

namespace {

int32_t pick(int16_t a, int16_t b, int32_t fallback) {
  if (a != kUnset && a > 0) return a;
  if (b != kUnset && b > 0) return b;
  return fallback;
}
int32_t pickSigned(int16_t a, int16_t b, int32_t fallback) {
  if (a != kUnset) return a;
  if (b != kUnset) return b;
  return fallback;
}

// The widths and gaps of the section's columns from the text width
// between the margins and the gap A. Explicit widths and gaps ("colw",
// "colsr") are taken first; the columns and gaps still open take their
// fraction in thousandths ("tarvexcolwf", "tarvexcolsrf") of what the
// explicit ones leave, else the equal width B that n columns with gaps A
// give, and A. Without the columns' own settings every column is B wide.
void columnWidths(SectionSetup& s, const std::array<int16_t, 96>* own, int32_t gap) {
  const int n = s.columns;
  const int64_t text = static_cast<int64_t>(s.pageWidth) - s.left - s.right;
  const int64_t equal = (text + static_cast<int64_t>(1 - n) * gap) / n;
  std::array<int64_t, kMaxColumns> w{}, g{};
  if (own != nullptr) {
    auto at = [&](int column, int attribute) { return (*own)[static_cast<size_t>(column * 4 + attribute)]; };
    // Negative explicit values count as not given.
    auto given = [](int16_t x) { return x != kUnset && x > 0 ? int64_t{x} : int64_t{0}; };
    int64_t rest = text;
    for (int i = 0; i < n; ++i) rest -= (w[static_cast<size_t>(i)] = given(at(i, 0)));
    for (int i = 0; i + 1 < n; ++i) rest -= (g[static_cast<size_t>(i)] = given(at(i, 1)));
    for (int i = 0; i < n; ++i) {
      const int16_t f = at(i, 2);
      if (w[static_cast<size_t>(i)] == 0) w[static_cast<size_t>(i)] = f != kUnset ? rest * f / 1000 : equal;
    }
    for (int i = 0; i + 1 < n; ++i) {
      const int16_t f = at(i, 3);
      if (g[static_cast<size_t>(i)] == 0) g[static_cast<size_t>(i)] = f != kUnset ? rest * f / 1000 : gap;
    }
  } else {
    w.fill(equal);
    g.fill(gap);
  }
  for (size_t i = 0; i < w.size(); ++i) {
    s.widths[i] = std::max(1, sat32(w[i]));
    s.gaps[i] = std::max(0, sat32(g[i]));
  }
}

}  // namespace

// Section format fields: pgwsxn, pghsxn, marglsxn, margrsxn, margtsxn,
// margbsxn, guttersxn, headery, footery, cols, colsx, linebetcol,
// lndscpsxn, endnhere, ltrsect, titlepg. Document fields: paperw, paperh,
// margl, margr, margt, margb, gutter, facingp, landscape, deftab,
// widowctrl, titlepg, nocolbal, tarvexpgborder, tarvexpgpresent, pgnstart.
SectionSetup sectionSetup(const SectionFormat* sf, const Document* doc) {
  SectionSetup s;
  static const std::array<int16_t, 16> kNone = [] {
    std::array<int16_t, 16> a{};
    a.fill(kUnset);
    return a;
  }();
  static const std::array<int16_t, 16> kNoDoc = [] {
    std::array<int16_t, 16> a{};
    a.fill(kUnset);
    return a;
  }();
  const auto& v = sf != nullptr ? sf->props : kNone;
  const auto& d = doc != nullptr ? doc->props : kNoDoc;
  s.pageWidth = pick(v[0], d[0], 12240);
  s.pageHeight = pick(v[1], d[1], 15840);
  s.left = pickSigned(v[2], d[2], 1800);
  s.right = pickSigned(v[3], d[3], 1800);
  s.top = pickSigned(v[4], d[4], 1440);
  s.bottom = pickSigned(v[5], d[5], 1440);
  s.headerY = pickSigned(v[7], kUnset, 720);
  s.footerY = pickSigned(v[8], kUnset, 720);
  s.columns = static_cast<int16_t>(std::clamp<int32_t>(v[9] == kUnset ? 1 : v[9], 1, kMaxColumns));
  s.lineBetween = v[11] != kUnset && v[11] != 0;
  s.rightToLeft = v[14] == CW_rtlsect;
  s.titlePage = (v[15] != kUnset && v[15] != 0) || (d[11] != kUnset && d[11] != 0);
  s.breakKind = sf != nullptr ? sf->breakKind : static_cast<uint32_t>(CW_sbkpage);
  s.expandX = sf != nullptr && (sf->flags & kExpandX);
  s.expandY = sf != nullptr && (sf->flags & kExpandY);
  const int32_t gap = v[10] == kUnset ? 720 : std::max<int32_t>(0, v[10]);
  columnWidths(s, sf != nullptr && v[9] != kUnset ? &sf->columnProps : nullptr, gap);
  if (sf != nullptr)
    for (size_t k = 0; k < s.headers.size(); ++k) s.headers[k] = sf->headers[k].get();
  return s;
}

// ---- headers and footers ----

namespace {

// The object of a group (0 headers, 1 footers, 2 and 3 the alternates) for
// a page kind (0 first, 1 left, 2 right).
Object* headerFor(const SectionSetup& s, int group, int kind) {
  const size_t base = static_cast<size_t>(group) * 4;
  Object* both = s.headers[base];
  Object* first = s.headers[base + 1];
  Object* left = s.headers[base + 2];
  Object* right = s.headers[base + 3];
  if (left == nullptr && right == nullptr) left = right = both;
  if (!s.titlePage) first = right;
  return kind == 0 ? first : kind == 1 ? left : right;
}

}  // namespace

// ---- the document layout ----

void SectionCursor::setEnd(Object* o) {
  end = o;
  format = o == nullptr                   ? nullptr
           : o->type == kSectionFormat    ? static_cast<SectionFormat*>(o)
           : o->type == kDocument         ? static_cast<Document*>(o)->lastSection.get()
                                          : nullptr;
  endRef.reset(addRef(o));
  formatRef.reset(addRefT(format));
}

DocumentLayout::DocumentLayout(Object* first, Document* doc) : firstObject(first), document(doc) {
  if (doc != nullptr) {
    noColumnBalance = doc->props[12] != kUnset && doc->props[12] != 0;
    if (doc->props[15] != kUnset) firstPage = doc->props[15];
  }
}

namespace {

// Moves to the next section: false when the document has ended.
bool nextSection(DocumentLayout& d) {
  SectionCursor& s = d.section;
  Object* from = nullptr;
  if (!s.started) {
    from = d.firstObject;
  } else {
    if (s.end == nullptr || s.end->type == kDocument) return false;
    from = nextInOrder(s.end);
    if (from == nullptr || from->type == kDocument) return false;
  }
  // Delayed parts are not read here: the walk meets the stand-in section
  // format that follows a delayed part.
  Object* o = from;
  for (int64_t n = 0; o != nullptr && o->type != kSectionFormat && o->type != kDocument && n < (int64_t{1} << 40); ++n)
    o = nextInOrderRaw(o);
  if (o == nullptr) return false;
  s = SectionCursor{};
  s.started = true;
  s.fresh = true;
  s.first = from;
  s.setEnd(o);
  return true;
}

// A block that ends at a section format or the document object ends the
// section there (the real end, once a delayed part was read).
void syncEnd(SectionCursor& s) {
  Object* e = s.para.end;
  if (e != nullptr && e != s.end && (e->type == kSectionFormat || e->type == kDocument)) s.setEnd(e);
}

// The next block of the section: false when the section has ended.
bool nextBlock(DocumentLayout& d) {
  SectionCursor& s = d.section;
  if (s.fresh) {
    s.fresh = false;
    s.para = ParagraphCursor{};
    if (s.first == s.end) {
      // An empty section still ends at its section format.
      return makeCursor(s.para, s.end, s.end);
    }
    const bool found = nextCursor(s.para, s.first, s.end);
    if (found) syncEnd(s);
    return found;
  }
  if (!nextCursor(s.para, nullptr, s.end)) return false;
  syncEnd(s);
  // The empty rest after the last paragraph mark of a section ends it: it
  // shows nothing and must not start a page of its own.
  return !(s.para.first == s.para.end && (s.para.end->type == kDocument || s.para.end->type == kSectionFormat));
}

struct ColumnResult {
  int32_t used = 0;
  int32_t widest = 0;  // the widest block's right edge
  bool placed = false;
};

// The bound of blocks laid out in one column (each block consumes input).
constexpr int kMaxBlocksPerColumn = 1 << 22;

// Lays out one column of width w and height h.
ColumnResult layoutColumn(DocumentLayout& d, int32_t w, int32_t h, bool last, Group* group) {
  ColumnResult out;
  SectionCursor& s = d.section;
  FlowState& fs = d.flow;
  int32_t remaining = h;
  fs.keepHeight = 0;
  if (s.fresh && !nextBlock(d)) s.finished = true;
  Group pending;
  int32_t pendingHeight = 0;
  bool committed = false;
  // The last commit, for dropping keep-with-next blocks at the column end.
  SectionCursor commitSection = s;
  FlowState commitFlow = fs;
  int32_t commitRemaining = remaining;
  bool brokeInside = false;
  // At the top of a page a block is laid out even without room: a page
  // always takes something, so the flow advances.
  for (int n = 0; n < kMaxBlocksPerColumn && (remaining > 0 || (fs.flags & kPageTop)) && !s.finished &&
                  !(fs.flags & kColumnBreak);
       ++n) {
    const int32_t used = h - remaining;
    fs.blockTop = used;
    Metrics box;
    Group g;
    int32_t r = -2;
    if (s.row.active || (!s.para.pos.started && inTable(s.para.paragraph))) {
      // A table row (it may go on from an earlier column), then the block
      // after its row end.
      bool started = s.row.active;
      if (!started && startRow(s.row, s.para.first)) {
        // The table's rows are numbered from 1.
        started = true;
        fs.tableRow = s.row.previous != nullptr ? std::min(fs.tableRow + 1, 32767) : 1;
      }
      if (started) {
        r = layoutRow(s.row, w, remaining, box, fs, group != nullptr ? &g : nullptr);
        if (r == 0) {
          RowEnd* rowEnd = s.row.row;
          // The next row of the same table carries this one's end.
          s.row = RowState{};
          s.row.previous = rowEnd;
          s.para.end = rowEnd;
          s.para.pos = TextPosition{};
          s.para.pos.started = true;
          s.para.pos.current = rowEnd;
        }
      }
    }
    if (r == -2) {
      s.row.previous = nullptr;  // a paragraph outside a table ends the table
      r = layoutParagraph(s.para, w, remaining, 0, box, fs, group != nullptr ? &g : nullptr);
    }
    if (fs.flags & kBrokenInside) brokeInside = true;
    if (box.ascent > 0 || r == 0) {
      remaining = addSat(remaining, -box.ascent);
      out.placed = true;
      out.widest = std::max(out.widest, box.width);
      if ((box.flags & 2u) && r == 0) {
        pending.append(std::move(g), 0, used);
        pendingHeight = addSat(pendingHeight, box.ascent);
      } else {
        if (group != nullptr) {
          group->append(std::move(pending));
          group->append(std::move(g), 0, used);
        }
        pendingHeight = 0;
        committed = true;
      }
    }
    if (r != 0) break;
    if (!nextBlock(d)) {
      s.finished = true;
      break;
    }
    if (pendingHeight == 0) {
      commitSection = s;
      commitFlow = fs;
      commitRemaining = remaining;
    }
  }
  if (pendingHeight > 0 && committed && !s.finished) {
    // Keep-with-next blocks at the column end go on with the block after.
    pending.clear();
    s = commitSection;
    fs = commitFlow;
    remaining = commitRemaining;
    pendingHeight = 0;
  } else if (group != nullptr) {
    group->append(std::move(pending));
  }
  out.used = addSat(h, -remaining);
  if (last && (fs.flags & kColumnBreak) && !brokeInside && !(fs.flags & kBrokenInside)) fs.flags |= kPageBreak;
  fs.flags &= ~(kColumnBreak | kBrokenInside);
  if (brokeInside) out.used = h;  // the column counts as full
  return out;
}

struct PartResult {
  int32_t height = 0;
  int32_t width = 0;  // from the page's left edge to the section's right margin
  bool placed = false;
};

// Lays out the columns of the section from the present position.
PartResult layoutColumns(DocumentLayout& d, const SectionSetup& setup, int32_t h, Group* group) {
  PartResult out;
  // Columns run from the left margin, or from the right one in a
  // right-to-left section.
  const int32_t start = setup.rightToLeft ? setup.right : setup.left;
  int32_t x = start;
  int32_t tallest = 0;
  for (int i = 0; i < setup.columns; ++i) {
    const int32_t width = setup.widths[static_cast<size_t>(i)];
    d.flow.columnX = x;
    Group g;
    const ColumnResult c = layoutColumn(d, width, h, i == setup.columns - 1, group != nullptr ? &g : nullptr);
    if (!c.placed) break;
    out.placed = true;
    const int32_t at = setup.rightToLeft ? sat32(int64_t{setup.pageWidth} - width - x) : x;
    if (group != nullptr) group->append(std::move(g), at, 0);
    tallest = std::max(tallest, c.used);
    // A page that grows sideways takes a single column's widest block.
    const int32_t blocks = setup.expandX && setup.columns == 1 ? std::max(width, c.widest) : width;
    out.width = std::max(out.width, addSat(addSat(at, blocks), setup.right));
    if (d.section.finished || (d.flow.flags & kPageBreak)) break;
    x = addSat(x, addSat(setup.gaps[static_cast<size_t>(i)], width));
  }
  if (setup.lineBetween && setup.columns > 1 && group != nullptr && out.placed) {
    // Each rule stands in the middle of the gap after its column.
    int64_t from = start;
    for (int i = 0; i + 1 < setup.columns; ++i) {
      const int64_t gap = setup.gaps[static_cast<size_t>(i)];
      from += setup.widths[static_cast<size_t>(i)];
      const int32_t gx = sat32(setup.rightToLeft ? setup.pageWidth - (from + gap / 2) : from + gap / 2);
      group->addShape(Shape{Shape::kRule, gx, 0, 0, tallest, 0, 0});
      from += gap;
    }
  }
  out.height = tallest;
  if (setup.columns > 1) out.width = setup.pageWidth;
  return out;
}

// The number of halving steps of column balancing for a used height:
// trunc(log2(used / 20)) - 1, and never negative.
int32_t balanceSteps(int32_t used) {
  const double v = std::log10(used * 0.05) / std::log10(2.0);
  if (!(v >= 1.0)) return 0;
  return std::min(40, static_cast<int32_t>(v) - 1);
}

// Lays out the part of the present section that goes on this page.
PartResult layoutSectionPart(DocumentLayout& d, int32_t h, Group* group) {
  SectionCursor& s = d.section;
  if (s.finished) return PartResult{};
  const SectionSetup setup = sectionSetup(s.format, d.document);
  d.flow.marginX = setup.left;
  d.flow.marginTop = setup.top;
  if (setup.columns == 1) return layoutColumns(d, setup, h, group);
  const bool balance = !d.noColumnBalance && setup.breakKind == CW_sbknone && s.end != nullptr &&
                       s.end->type == kSectionFormat;
  const SectionCursor startSection = s;
  const FlowState startFlow = d.flow;
  Group full;
  PartResult r = layoutColumns(d, setup, h, group != nullptr ? &full : nullptr);
  if (balance && s.finished && r.placed) {
    const SectionCursor endSection = s;
    const FlowState endFlow = d.flow;
    int32_t hi = h, lo = 0;
    const int32_t steps = balanceSteps(r.height);
    for (int32_t i = 0; i <= steps; ++i) {
      s = startSection;
      d.flow = startFlow;
      const int32_t mid = lo + (hi - lo) / 2;
      layoutColumns(d, setup, mid, nullptr);
      if (s.finished) hi = mid;
      else lo = mid;
    }
    if (hi < h) {
      s = startSection;
      d.flow = startFlow;
      full.clear();
      r = layoutColumns(d, setup, hi, group != nullptr ? &full : nullptr);
    } else {
      s = endSection;
      d.flow = endFlow;
    }
  }
  if (group != nullptr) group->append(std::move(full));
  return r;
}

}  // namespace

// ---- headers and footers: frames ----

namespace {

// The frame of a header or footer: its content laid out as a section of
// unlimited height, kept until the width changes or the layout is made
// invalid (a new font translation).
struct FrameObject : Object {
  FrameObject() : Object(kFrame) {}
  bool laidOut = false;
  int32_t width = 0;  // the width it was laid out for
  Ref<Container> content;
  Metrics m;
  Group group;
};

// Bounds the columns a frame's content takes (each consumes input).
constexpr int kMaxFrameColumns = 1 << 20;

void layOutFrame(FrameObject& f, int32_t w) {
  f.group.clear();
  f.m = Metrics{};
  f.m.width = f.m.fullWidth = w;
  f.width = w;
  f.laidOut = true;
  Container* content = f.content.get();
  if (content == nullptr || content->first == nullptr) return;
  DocumentLayout d(content->first, nullptr);
  SectionCursor& s = d.section;
  s.started = true;
  s.fresh = true;
  s.first = content->first;
  s.setEnd(content->last);
  int32_t used = 0;
  int idle = 0;
  for (int n = 0; n < kMaxFrameColumns && !s.finished; ++n) {
    // A frame is never broken: a page or column break in it only starts
    // the next part below (a break at its very start places nothing once).
    d.flow.flags = kPageTop;
    Group g;
    const ColumnResult c = layoutColumn(d, w, kUnlimited / 4, false, &g);
    if (!c.placed) {
      if (++idle > 2) break;
      continue;
    }
    idle = 0;
    f.group.append(std::move(g), 0, used);
    used = addSat(used, c.used);
  }
  f.m.ascent = used;
}

FrameObject* frameOf(Object* object) {
  if (object == nullptr || object->type != kHeaderFooter) return nullptr;
  auto* h = static_cast<HeaderFooter*>(object);
  if (!h->frame) {
    auto* f = new (std::nothrow) FrameObject();
    if (f == nullptr) return nullptr;
    f->content = h->content;
    h->frame.reset(f);
  }
  return static_cast<FrameObject*>(h->frame.get());
}

const Metrics* frameMetrics(Object* o) { return &static_cast<FrameObject*>(o)->m; }
void frameInvalidate(Object* o) {
  auto* f = static_cast<FrameObject*>(o);
  f->laidOut = false;
  invalidate(f->content.get());
}
Object* frameCopy(Object* o) {
  auto* c = new (std::nothrow) FrameObject();
  if (c != nullptr) c->content = static_cast<FrameObject*>(o)->content;
  return c;
}

}  // namespace

const Ops kFrameOps{.copy = frameCopy, .metrics = frameMetrics, .invalidate = frameInvalidate};

int32_t layoutFrame(Object* object, int32_t w, Group* group) {
  FrameObject* f = frameOf(object);
  if (f == nullptr) return 0;
  if (!f->laidOut || f->width != w) layOutFrame(*f, w);
  if (group != nullptr) {
    Group copy;
    copy.pieces = f->group.pieces;
    for (const Piece& p : copy.pieces) addRef(p.object);
    copy.shapes = f->group.shapes;
    copy.clips = f->group.clips;
    group->append(std::move(copy));
  }
  return f->m.ascent;
}

// ---- pages ----

PageFrame pageFrame(const SectionSetup* s, int kind, int32_t* headerWidth) {
  PageFrame f;
  if (s == nullptr) {
    f.pageHeight = f.grownHeight = 15840;
    f.pageWidth = f.grownWidth = 12240;
    f.topArea = f.bottomArea = 1440;
    f.headerY = f.footerY = 720;
    f.left = 1800;
    f.inset = 30;
    f.clip = true;
    f.bodyHeight = f.pageHeight - f.topArea - f.bottomArea;
    if (headerWidth != nullptr) *headerWidth = 12240 - 3600;
    return f;
  }
  f.pageHeight = f.grownHeight = s->pageHeight;
  f.pageWidth = f.grownWidth = s->pageWidth;
  f.headerY = s->headerY;
  f.footerY = s->footerY;
  f.left = s->left;
  f.clip = !(s->expandX || s->expandY);
  f.inset = std::min({30, s->top + s->headerY, s->left, s->bottom + s->footerY, s->right});
  for (int i = 0; i < 2; ++i) {
    f.header[i] = headerFor(*s, i == 0 ? 0 : 2, kind);
    f.footer[i] = headerFor(*s, i == 0 ? 1 : 3, kind);
  }
  const int32_t w = std::max(1, s->pageWidth - s->left - s->right);
  if (headerWidth != nullptr) *headerWidth = w;
  f.topArea = s->top;
  f.bottomArea = 0;
  for (int i = 0; i < 2; ++i) {
    f.headerHeight[i] = layoutFrame(f.header[i], w, nullptr);
    f.footerHeight[i] = layoutFrame(f.footer[i], w, nullptr);
    if (f.header[i] != nullptr) f.topArea = std::max(f.topArea, addSat(f.headerHeight[i], s->headerY));
    if (f.footer[i] != nullptr) f.bottomArea = std::max(f.bottomArea, addSat(f.footerHeight[i], s->footerY));
  }
  if (s->top < 0) {
    f.topArea = s->headerY;
    f.bottomArea = s->footerY;
  }
  f.bottomArea = std::max(f.bottomArea, s->bottom);
  f.bodyHeight = std::max(0, f.pageHeight - f.topArea - f.bottomArea);
  return f;
}

int32_t layoutPage(DocumentLayout& d, int32_t slot, PageResult& out, bool wantGroup) {
  out = PageResult{};
  if (d.ended && slot > 0) return -1;  // an empty document still shows one page
  FlowState& fs = d.flow;
  fs.page = static_cast<int16_t>(std::clamp<int64_t>(int64_t{d.firstPage} + slot, INT16_MIN, INT16_MAX));
  gCurrentPage = fs.page;
  fs.flags |= kPageTop;
  const int kind = fs.page == 1 ? 0 : fs.page % 2 == 0 ? 1 : 2;
  bool justStarted = false;
  if (!d.section.started || d.section.finished) {
    if (!nextSection(d)) {
      d.ended = true;
    } else {
      justStarted = true;
    }
  }
  SectionSetup setup;
  const bool haveSection = !d.ended;
  if (haveSection) setup = sectionSetup(d.section.format, d.document);
  int32_t headerWidth = 0;
  PageFrame frame = pageFrame(haveSection ? &setup : nullptr, kind, &headerWidth);
  Group body;
  int32_t used = 0;
  bool placed = false;
  const SectionCursor before = d.section;
  int32_t widest = frame.pageWidth;
  bool grows = false;
  for (int n = 0; n < 100000 && !d.ended && !(fs.flags & kPageBreak); ++n) {
    if (d.section.finished && !justStarted) {
      if (!nextSection(d)) {
        d.ended = true;
        break;
      }
    }
    justStarted = false;
    // A section of a page that grows downwards takes all the height it needs.
    const SectionSetup current = sectionSetup(d.section.format, d.document);
    if (used >= frame.bodyHeight && placed && !current.expandY) break;
    grows = grows || current.expandY;
    fs.sectionTop = addSat(frame.topArea, used);
    const int32_t height = current.expandY ? kUnlimited / 4 : frame.bodyHeight - used;
    Group part;
    const PartResult r = layoutSectionPart(d, height, wantGroup ? &part : nullptr);
    if (!r.placed) break;
    placed = true;
    body.append(std::move(part), 0, used);
    used = addSat(used, r.height);
    if (current.expandX) widest = std::max(widest, r.width);
    if (d.section.finished && d.section.end != nullptr && d.section.end->type == kSectionFormat) {
      const SectionSetup ended = sectionSetup(d.section.format, d.document);
      if (ended.breakKind != CW_sbkcol && ended.breakKind != CW_sbknone) fs.flags |= kPageBreak;
    }
  }
  if (grows && used > frame.bodyHeight) {
    // Only a growing page holds more than its body: it grows by the excess.
    const int32_t excess = used - frame.bodyHeight;
    frame.grownHeight = addSat(frame.grownHeight, excess);
    frame.pageHeight = frame.grownHeight;
    frame.bodyHeight = used;
  }
  if (widest > frame.pageWidth) frame.grownWidth = frame.pageWidth = widest;
  fs.flags &= ~kPageBreak;
  if (!placed && !d.ended && d.section.para.pos.current == before.para.pos.current &&
      d.section.para.end == before.para.end) {
    // Nothing could be placed and nothing moved: skip the block so that the
    // flow always advances.
    if (!nextBlock(d)) d.section.finished = true;
  }
  if (!placed && d.ended && slot > 0) return -1;
  out.width = frame.grownWidth;
  out.height = frame.grownHeight;
  out.frame = frame;
  out.pageNumber = fs.page;
  if (wantGroup) {
    Group page;
    for (int i = 0; i < 2; ++i) {
      Group h;
      layoutFrame(frame.header[i], headerWidth, &h);
      page.append(std::move(h), frame.left, frame.headerY);
      Group f;
      const int32_t fh = layoutFrame(frame.footer[i], headerWidth, &f);
      page.append(std::move(f), frame.left, frame.pageHeight - (fh + frame.footerY));
    }
    page.append(std::move(body), 0, frame.topArea);
    out.group = std::move(page);
    SectionFormat* format = d.section.format;
    if (format == nullptr && d.document != nullptr) format = d.document->lastSection.get();
    if (format != nullptr && format->defaultRow && format->defaultRow->cellCount() > 0)
      out.headingRow.reset(addRefT(format->defaultRow.get()));
  }
  ++d.pagesLaidOut;
  return 0;
}

PageStart savePosition(const DocumentLayout& d) {
  PageStart p;
  p.valid = true;
  p.section = d.section;
  p.flow = d.flow;
  p.ended = d.ended;
  return p;
}

void restorePosition(DocumentLayout& d, const PageStart& p) {
  if (!p.valid) return;
  d.section = p.section;
  d.flow = p.flow;
  d.ended = p.ended;
}

}  // namespace tarvex::etx
