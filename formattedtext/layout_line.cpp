// Line layout: fills one line of a paragraph from a text position. It
// measures words, breaks at a blank, a hyphen, an optional hyphen or a hard
// break, splits a word longer than the line between characters, places tab
// segments at their stops, stretches justified lines, aligns the line and
// gives every piece one baseline. Also the tab stop look-ups.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "layout.h"
#include "base/tarvex_alloc.h"

namespace tarvex::etx {

thread_local int16_t gCurrentPage = 1;

// ---- groups ----

Group& Group::operator=(Group&& o) noexcept {
  if (this != &o) {
    clear();
    pieces = std::move(o.pieces);
    shapes = std::move(o.shapes);
    clips = std::move(o.clips);
    hidden = std::move(o.hidden);
  }
  return *this;
}
bool Group::hides(uint32_t tag) const {
  return tag != 0 && std::find(hidden.begin(), hidden.end(), tag) != hidden.end();
}
void Group::add(Object* o, int32_t x, int32_t y, float scaleX) {
  pieces.push_back(Piece{addRef(o), x, y, scaleX});
}
void Group::move(int32_t dx, int32_t dy) {
  if (dx == 0 && dy == 0) return;
  for (Piece& p : pieces) {
    p.x = addSat(p.x, dx);
    p.y = addSat(p.y, dy);
  }
  for (Shape& s : shapes) {
    s.x = addSat(s.x, dx);
    s.y = addSat(s.y, dy);
  }
  for (ClipBox& c : clips) {
    c.x = addSat(c.x, dx);
    c.y = addSat(c.y, dy);
  }
}
void Group::append(Group&& g, int32_t dx, int32_t dy) {
  g.move(dx, dy);
  if (!g.clips.empty()) {
    // The appended group's clip boxes follow this group's.
    const auto base = static_cast<int32_t>(clips.size());
    for (Piece& p : g.pieces)
      if (p.clip >= 0) p.clip += base;
    for (Shape& s : g.shapes)
      if (s.clip >= 0) s.clip += base;
    clips.insert(clips.end(), g.clips.begin(), g.clips.end());
    g.clips.clear();
  }
  if (pieces.empty()) {
    pieces = std::move(g.pieces);
  } else {
    pieces.insert(pieces.end(), g.pieces.begin(), g.pieces.end());
  }
  shapes.insert(shapes.end(), g.shapes.begin(), g.shapes.end());
  hidden.insert(hidden.end(), g.hidden.begin(), g.hidden.end());
  g.pieces.clear();
  g.shapes.clear();
  g.hidden.clear();
}
void Group::clear() {
  for (Piece& p : pieces) release(p.object);
  pieces.clear();
  shapes.clear();
  hidden.clear();
  clips.clear();
}
void Group::clipTo(int32_t x, int32_t y, int32_t w, int32_t h) {
  const auto index = static_cast<int32_t>(clips.size());
  clips.push_back(ClipBox{x, y, w, h});
  for (Piece& p : pieces)
    if (p.clip < 0) p.clip = index;
  for (Shape& s : shapes)
    if (s.clip < 0) s.clip = index;
}

// ---- positions ----

void advance(TextPosition& p) {
  if (p.current == nullptr) return;
  Object* n = nextInOrder(p.current);
  p.start = false;
  if (n == nullptr && p.resume != nullptr) {
    n = p.resume;
    p.resume = nullptr;
  }
  p.current = n;
}

namespace {

bool isSpecial(const Object* o, uint32_t word) {
  return o != nullptr && o->type == kSpecialChar && static_cast<const SpecialChar*>(o)->word == word;
}
bool isBreakChar(const Object* o) {
  return isSpecial(o, CW_column) || isSpecial(o, CW_line) || isSpecial(o, CW_page);
}
bool isOptionalHyphen(const Object* o) { return isSpecial(o, CW_SYM_HYPHEN); }

// Objects that take a place in a line; everything else (containers, fields,
// dates, delayed objects, formats) is walked through.
bool isLeaf(Object* o) {
  switch (o->type) {
    case kTextRun:
      return runShown(static_cast<TextRun*>(o));
    case kSpecialChar:
      return (visibility(o) & 1u) != 0;
    case kTab: case kPicture: case kEmbeddedElement: case kBookmark: case kDrawing:
      return true;
    default:
      return false;
  }
}

// The metrics of a piece as line layout counts them on the given page.
Metrics pieceMetrics(Object* o, int16_t page) {
  if (o->type == kSpecialChar) {
    auto* c = static_cast<SpecialChar*>(o);
    if (c->word == CW_chpgn) {
      char number[16];
      std::snprintf(number, sizeof number, "%3d", page);
      if (c->text != number) setText(o, number);
    }
    Metrics m = *metrics(o);
    switch (c->word) {
      case CW_zwj: m.width = m.fullWidth = 0; m.flags |= 1u; break;
      case CW_zwnj: m.width = m.fullWidth = 0; m.flags &= ~1u; break;
      case CW_SYM_TILDE:
      case CW_SYM_UNDERSCORE: m.flags |= 1u; break;  // no break after a non-breaking space or hyphen
      default: break;
    }
    return m;
  }
  if (o->type == kTextRun) return *runMetricsOf(static_cast<TextRun*>(o));
  if (o->type == kDrawing) return Metrics{};  // placed at its anchor, no width
  return *metrics(o);
}

// The width an optional hyphen would take when shown.
int32_t hyphenWidth(Object* o) {
  auto* c = static_cast<SpecialChar*>(o);
  return measureText(c->format, "-", 1).width;
}

// A skipped object that is not a leaf moves the position on.
void skipNonLeaves(TextPosition& pos, Object* end) {
  while (pos.current != nullptr && pos.current != end && !isLeaf(pos.current) && pos.current->type != kTab)
    advance(pos);
}

struct Item {
  Object* object;
  int32_t offset;  // from the segment's start, widths with blanks before it
};

struct Segment {
  Metrics m;
  std::vector<Item> items;
  bool endsAtTab = false;
};

}  // namespace

// The lists of LineContext::lists.
struct LineLists {
  std::vector<Item> items;
  std::vector<int32_t> ascents;  // per piece of the line group
  std::vector<Piece> pieces;
};

namespace {

// A thread's spare line lists; their room is kept from the start, so that
// giving lists back never allocates (a destructor must not throw).
constexpr size_t kKeptItems = 4096, kKeptLists = 8;
std::vector<std::unique_ptr<LineLists>>& spareLineLists() {
  TARVEX_FAST_TLS thread_local std::vector<std::unique_ptr<LineLists>> lists = [] {
    std::vector<std::unique_ptr<LineLists>> made;
    if (!tarvex::allocates([&] { made.reserve(kKeptLists); })) {
    }
    return made;
  }();
  return lists;
}

// Lends a line's list the room of the paragraph's list, when the paragraph
// has lists, and gives it back when the line is done. A list of pieces
// holds references: it is given back only when it was emptied.
template <class T>
class Borrowed {
 public:
  Borrowed(std::vector<T>& list, std::vector<T>* room) : list_(list), room_(room) {
    if (room_ != nullptr) {
      list_.swap(*room_);
      list_.clear();
    }
  }
  ~Borrowed() {
    if (room_ == nullptr) return;
    if (!list_.empty()) {
      if constexpr (std::is_same_v<T, Piece>) return;
      list_.clear();
    }
    list_.swap(*room_);
  }
  Borrowed(const Borrowed&) = delete;
  Borrowed& operator=(const Borrowed&) = delete;

 private:
  std::vector<T>& list_;
  std::vector<T>* room_;
};

void addMetrics(Metrics& total, const Metrics& m) {
  total.width = addSat(total.fullWidth, m.width);
  total.fullWidth = addSat(total.fullWidth, m.fullWidth);
  total.ascent = std::max(total.ascent, m.ascent);
  total.descent = std::max(total.descent, m.descent);
}

// Bounds the splitting of one word: each split makes the run shorter, so
// this is never reached by real text.
constexpr int kMaxSplitsPerWord = 100000;

// Measures the word at pos into seg (space w from the segment's end):
// false when it does not fit and was rolled back.
bool measureWord(TextPosition& pos, Object* end, int32_t space, Segment& seg, Metrics& word, int16_t page) {
  const TextPosition saved = pos;
  const size_t items = seg.items.size();
  word = Metrics{};
  int splits = 0;
  while (pos.current != nullptr && pos.current != end) {
    Object* o = pos.current;
    if (o->type == kTab || isBreakChar(o) || isOptionalHyphen(o)) break;
    if (!isLeaf(o)) {
      advance(pos);
      continue;
    }
    // A long run is measured only as far as the room it may take.
    Metrics m;
    bool measured = false;
    if (o->type == kTextRun && ++splits < kMaxSplitsPerWord) {
      auto* r = static_cast<TextRun*>(o);
      const int64_t room = static_cast<int64_t>(space) - word.fullWidth;
      bool wider = false;
      int32_t split = -1;
      if (!runWiderThenSplit(r, room, &wider, &split)) {
        wider = runWiderThan(r, room);
        if (wider && room > 0) split = runSplitAtWidth(r, sat32(room));
        if (!wider) split = runSplitAtWidth(r, kUnlimited);
      }
      if (wider) {
        if (room > 0 && split == 0) {
          m = pieceMetrics(o, page);
          measured = true;
        } else if (seg.items.size() > items) {
          pos = saved;
          seg.items.resize(items);
          return false;
        } else if (room < kUnlimited && endsWord(r)) {
          // The word is this run alone and wider than the room left: the
          // line ends before it, whatever its width (its metrics only
          // decide that), so the rest of a long run is not measured.
          m.width = m.fullWidth = kUnlimited;
          measured = true;
        }
      } else if (split == 0) {
        m = pieceMetrics(o, page);  // the word ends after the run's last break
        measured = true;
      }
    }
    if (!measured) m = pieceMetrics(o, page);
    seg.items.push_back(Item{o, addSat(seg.m.fullWidth, word.fullWidth)});
    addMetrics(word, m);
    advance(pos);
    if (!(m.flags & 1u)) break;
  }
  return true;
}

// The width (without blanks) of the word after pos, measured without
// splitting anything.
int32_t lookAheadWord(TextPosition pos, Object* end, Object** after, int16_t page) {
  Metrics word{};
  *after = nullptr;
  for (int guard = 0; pos.current != nullptr && pos.current != end && guard < 10000; ++guard) {
    Object* o = pos.current;
    if (o->type == kTab || isBreakChar(o) || isOptionalHyphen(o)) break;
    if (!isLeaf(o)) {
      advance(pos);
      continue;
    }
    const Metrics m = pieceMetrics(o, page);
    addMetrics(word, m);
    advance(pos);
    if (!(m.flags & 1u)) break;
  }
  if (pos.current != nullptr && isOptionalHyphen(pos.current)) *after = pos.current;
  return word.width;
}

// Takes characters of the word at pos while they fit, at least one.
void forceWord(TextPosition& pos, Object* end, int32_t space, Segment& seg, int16_t page) {
  int taken = 0;
  for (int guard = 0; pos.current != nullptr && pos.current != end && guard < kMaxSplitsPerWord; ++guard) {
    Object* o = pos.current;
    if (o->type == kTab || isBreakChar(o) || isOptionalHyphen(o)) break;
    if (!isLeaf(o)) {
      advance(pos);
      continue;
    }
    if (o->type == kTextRun && countChars(static_cast<TextRun*>(o)->text) > 1) split(o);
    const Metrics m = pieceMetrics(o, page);
    if (taken > 0 && static_cast<int64_t>(seg.m.fullWidth) + m.width > space) break;
    seg.items.push_back(Item{o, seg.m.fullWidth});
    addMetrics(seg.m, m);
    advance(pos);
    ++taken;
    if (!(m.flags & 1u)) break;
  }
}

// Measures a segment: the objects up to a tab, a hard break, the end of
// the line or the end object.
void measureSegment(TextPosition& pos, Object* end, int32_t space, bool lineEmpty, Segment& seg, FlowState& fs) {
  // The items keep their room from the line's last segment.
  seg.m = Metrics{};
  seg.items.clear();
  seg.endsAtTab = false;
  while (pos.current != nullptr && pos.current != end) {
    Object* o = pos.current;
    if (o->type == kTab) {
      seg.endsAtTab = true;
      return;
    }
    if (!isLeaf(o)) {
      advance(pos);
      continue;
    }
    if (isBreakChar(o)) {
      const uint32_t word = static_cast<SpecialChar*>(o)->word;
      fs.flags |= kLineEnded;
      if (word == CW_column) fs.flags |= kColumnBreak;
      if (word == CW_page) fs.flags |= kPageBreak | kColumnBreak;
      advance(pos);
      return;
    }
    if (isOptionalHyphen(o)) {
      TextPosition after = pos;
      advance(after);
      Object* next = nullptr;
      const int32_t w = lookAheadWord(after, end, &next, fs.page);
      const int64_t need = static_cast<int64_t>(seg.m.fullWidth) + w + (next != nullptr ? hyphenWidth(next) : 0);
      auto* c = static_cast<SpecialChar*>(o);
      if (need > space) {
        if (c->text != "-") setText(o, "-");
        const Metrics m = pieceMetrics(o, fs.page);
        seg.items.push_back(Item{o, seg.m.fullWidth});
        addMetrics(seg.m, m);
        advance(pos);
        fs.flags |= kLineEnded;
        return;
      }
      if (!c->text.empty()) setText(o, "");
      advance(pos);
      continue;
    }
    const TextPosition before = pos;
    const size_t itemsBefore = seg.items.size();
    Metrics word{};
    const bool fits = measureWord(pos, end, addSat(space, -seg.m.fullWidth), seg, word, fs.page);
    int32_t extra = 0;
    if (fits && pos.current != nullptr && isOptionalHyphen(pos.current)) extra = hyphenWidth(pos.current);
    if (!fits || static_cast<int64_t>(seg.m.fullWidth) + word.width + extra > space) {
      fs.flags |= kLineEnded;
      // The word goes to the next line; the first word of a line is split
      // between characters instead.
      seg.items.resize(itemsBefore);
      pos = before;
      if (lineEmpty && seg.items.empty()) forceWord(pos, end, space, seg, fs.page);
      return;
    }
    addMetrics(seg.m, word);
  }
  if (pos.current == end) fs.flags |= kLineEnded;
}

}  // namespace

LineListsLease::LineListsLease() : lists_(nullptr) {
  std::vector<std::unique_ptr<LineLists>>& spare = spareLineLists();
  if (!spare.empty()) {
    lists_ = spare.back().release();
    spare.pop_back();
  } else {
    lists_ = new (std::nothrow) LineLists();
  }
}

LineListsLease::~LineListsLease() {
  if (lists_ == nullptr) return;
  // A list of pieces is given back empty (see Borrowed).
  lists_->items.clear();
  lists_->ascents.clear();
  std::vector<std::unique_ptr<LineLists>>& spare = spareLineLists();
  const bool small = lists_->items.capacity() <= kKeptItems && lists_->ascents.capacity() <= kKeptItems &&
                     lists_->pieces.capacity() <= kKeptItems && lists_->pieces.empty();
  if (small && spare.size() < spare.capacity()) {
    spare.emplace_back(lists_);
  } else {
    for (Piece& p : lists_->pieces) release(p.object);
    delete lists_;
  }
}

// ---- tab stops ----

int32_t nextTabStop(const ParagraphRecord& r, int32_t columnLeft, int32_t hanging, int32_t& p, int16_t& kind,
                    int16_t& leader) {
  const bool absolute = (r.flags & 1u) != 0;
  const bool noHanging = (r.flags & 2u) != 0;
  int64_t q = p;
  if (absolute) q += columnLeft;
  kind = kUnset;
  leader = kUnset;
  int best = -1;
  for (int i = 0; i < std::min<int>(r.tabCount, kMaxTabs); ++i) {
    const int32_t t = r.tabPos[static_cast<size_t>(i)];
    if (t > q && (best < 0 || t < r.tabPos[static_cast<size_t>(best)])) best = i;
  }
  int32_t usedDefault = 0;
  int64_t result = 0;
  if (best >= 0) {
    const int32_t t = r.tabPos[static_cast<size_t>(best)];
    if (hanging >= t || q >= hanging || noHanging) {
      result = t;
      kind = r.tabAlign[static_cast<size_t>(best)];
      leader = r.tabLeader[static_cast<size_t>(best)];
    } else {
      result = hanging;
      usedDefault = 1;
    }
  } else {
    const int64_t d = r.defaultTab > 0 ? r.defaultTab : 720;
    const int64_t stop = d * ((d + q) / d);
    result = (q >= hanging || noHanging) ? stop : hanging;
    usedDefault = 1;
  }
  if (absolute) result -= columnLeft;
  p = sat32(result);
  return usedDefault;
}

int32_t previousTabStop(const ParagraphRecord& r, int32_t columnLeft, int32_t hanging, int32_t& p, int16_t& kind,
                        int16_t& leader) {
  const bool absolute = (r.flags & 1u) != 0;
  const bool noHanging = (r.flags & 2u) != 0;
  int64_t q = p;
  if (absolute) q += columnLeft;
  kind = kUnset;
  leader = kUnset;
  const int64_t d = r.defaultTab > 0 ? r.defaultTab : 720;
  const int64_t candidate = q > 0 ? (q - 1) / d * d : 0;
  int best = -1;
  bool atOrAfter = false;
  for (int i = 0; i < std::min<int>(r.tabCount, kMaxTabs); ++i) {
    const int32_t t = r.tabPos[static_cast<size_t>(i)];
    if (t < q && (best < 0 || t > r.tabPos[static_cast<size_t>(best)])) best = i;
    if (t >= q) atOrAfter = true;
  }
  int64_t result = candidate;
  int32_t usedDefault = 1;
  if (best >= 0 && (atOrAfter || r.tabPos[static_cast<size_t>(best)] >= candidate)) {
    result = r.tabPos[static_cast<size_t>(best)];
    kind = r.tabAlign[static_cast<size_t>(best)];
    leader = r.tabLeader[static_cast<size_t>(best)];
    usedDefault = 0;
    if (q > hanging && hanging > result && !noHanging) result = hanging;
  } else if (candidate < hanging && hanging < q && !noHanging) {
    result = hanging;
  }
  if (absolute) result -= columnLeft;
  p = sat32(result);
  return usedDefault;
}

// ---- one line ----

namespace {

// The pieces of one line, one reference each: of a group's lists a line
// needs its pieces alone.
struct LinePieces {
  LinePieces() = default;
  LinePieces(const LinePieces&) = delete;
  LinePieces& operator=(const LinePieces&) = delete;
  ~LinePieces() {
    for (Piece& p : pieces) release(p.object);
  }
  void add(Object* o, int32_t x, int32_t y, float scaleX) { pieces.push_back(Piece{addRef(o), x, y, scaleX}); }
  std::vector<Piece> pieces;
};

bool justifies(const LineContext& c, bool atEnd) {
  return (c.format.alignment == 4 && !atEnd) || c.format.alignment == 3;
}

}  // namespace

int32_t layoutLine(LineContext& c, TextPosition& pos, Object* end, bool noWrap, Metrics& box, FlowState& fs,
                   Group* group) {
  box = Metrics{};
  box.left = c.leftX;
  box.width = box.fullWidth = c.leftX;
  fs.flags &= ~kLineEnded;
  skipNonLeaves(pos, end);
  const TextPosition lineStart = pos;
  int32_t x = c.leftX;
  int16_t stopKind = kUnset;
  int16_t stopLeader = kUnset;
  Tab* pendingTab = nullptr;
  LineLists* lists = c.lists;
  LinePieces line;
  Borrowed<Piece> pieceRoom(line.pieces, lists != nullptr ? &lists->pieces : nullptr);
  int32_t lineAscent = 0, lineDescent = 0;
  std::vector<int32_t> ascents;  // per piece of the line group
  Borrowed<int32_t> ascentRoom(ascents, lists != nullptr ? &lists->ascents : nullptr);
  auto place = [&](Object* o, int32_t px, float q, const Metrics& m) {
    if (group != nullptr) {
      line.add(o, px, 0, q);
      ascents.push_back(m.ascent);
    }
    lineAscent = std::max(lineAscent, m.ascent);
    lineDescent = std::max(lineDescent, m.descent);
  };
  Segment seg;
  Borrowed<Item> itemRoom(seg.items, lists != nullptr ? &lists->items : nullptr);
  for (int guard = 0; pos.current != nullptr && pos.current != end && guard < 100000; ++guard) {
    const int32_t rightLimit = addSat(c.leftX, c.available);
    const int32_t from = stopKind == kUnset ? std::max(x, box.fullWidth) : box.fullWidth;
    const int32_t space = (x > rightLimit || noWrap) ? kUnlimited : addSat(rightLimit, -from);
    const bool lineEmpty = pos.current == lineStart.current && pendingTab == nullptr;
    measureSegment(pos, end, space, lineEmpty, seg, fs);
    int32_t startX = x;
    if (stopKind == CW_tqc) startX = addSat(x, -seg.m.width / 2);
    else if (stopKind == CW_tqr || stopKind == CW_tqdec) startX = addSat(x, -seg.m.width);
    startX = std::max(startX, box.fullWidth);
    float q = 1.0f;
    const bool atEnd = pos.current == end;
    if (justifies(c, atEnd) && !seg.endsAtTab && seg.m.width > 0 && !noWrap) {
      q = static_cast<float>(static_cast<double>(addSat(rightLimit, -startX)) / seg.m.width);
      if (!(q > 0.0f)) q = 1.0f;
      seg.m.width = sat32(seg.m.width * static_cast<double>(q));
      seg.m.fullWidth = sat32(seg.m.fullWidth * static_cast<double>(q));
    }
    if (pendingTab != nullptr) {
      tabSetWidth(pendingTab, std::max(0, startX - box.width), static_cast<uint32_t>(stopLeader));
      place(pendingTab, box.width, 1.0f, pendingTab->m);
      pendingTab = nullptr;
    }
    for (const Item& it : seg.items) {
      const Metrics m = pieceMetrics(it.object, fs.page);
      place(it.object, addSat(startX, sat32(q * static_cast<double>(it.offset))), q, m);
    }
    if (!seg.items.empty() || seg.endsAtTab) {
      box.width = addSat(startX, seg.m.width);
      box.fullWidth = addSat(startX, seg.m.fullWidth);
    }
    if (fs.flags & kLineEnded) break;
    if (!seg.endsAtTab) continue;
    // The tab that ended the segment: where the next segment starts.
    auto* tab = static_cast<Tab*>(pos.current);
    const bool tabFirst = pos.current == lineStart.current;
    const TextPosition beforeTab = pos;
    advance(pos);
    int32_t p = box.fullWidth;
    int16_t kind = kUnset, leader = kUnset;
    int32_t fromDefault = 0;
    if (tab->kind == 1) {
      p = c.leftIndent + (rightLimit - c.leftIndent) / 2;
      kind = CW_tqc;
    } else if (tab->kind == 2) {
      p = rightLimit;
      kind = CW_tqr;
    } else if (tab->position != kUnset) {
      p = addSat(c.leftX, tab->position);
    } else if (c.tabs != nullptr) {
      fromDefault = nextTabStop(*c.tabs, c.columnLeft, c.leftIndent, p, kind, leader);
    } else {
      ParagraphRecord none;
      fromDefault = nextTabStop(none, c.columnLeft, c.leftIndent, p, kind, leader);
    }
    if (tab->flags & 1) {
      // An indent tab: the rest of the paragraph starts at the stop.
      if (fs.indents.size() < kMaxIndentLevels) fs.indents.emplace_back(p, rightLimit);
      c.leftX = p;
      c.available = std::max(0, rightLimit - p);
      kind = kUnset;
    }
    if (fromDefault != 0 && p >= rightLimit && !noWrap) {
      Object* nextObject = pos.current;
      if (nextObject != nullptr && nextObject->type == kTab) {
        p = rightLimit;
      } else {
        fs.flags |= kLineEnded;
        if (!tabFirst) {
          pos = beforeTab;
        } else {
          pendingTab = tab;
          x = p;
        }
        break;
      }
    }
    x = p;
    stopKind = kind;
    stopLeader = leader;
    pendingTab = tab;
  }
  if (pendingTab != nullptr) {
    tabSetWidth(pendingTab, std::max(0, x - box.width), static_cast<uint32_t>(stopLeader));
    place(pendingTab, box.width, 1.0f, pendingTab->m);
    box.width = box.fullWidth = std::max(box.fullWidth, x);
  }
  if (pos.current == end && end != nullptr && end->type == kParagraph) place(end, box.width, 1.0f, Metrics{});
  if (pos.current == end) fs.flags |= kLineEnded;
  // Alignment. A line that does not wrap (a spreadsheet's cell) is aligned
  // in its width all the same when it is narrower; a wider one stays put.
  int32_t shift = 0;
  const int32_t slack = addSat(addSat(c.leftX, c.available), -box.width);
  if (c.format.alignment == 1) shift = slack;
  else if (c.format.alignment == 2) shift = slack / 2;
  if (shift > 0) {
    box.left = addSat(box.left, shift);
    box.width = addSat(box.width, shift);
    box.fullWidth = addSat(box.fullWidth, shift);
  } else {
    shift = 0;
  }
  box.ascent = lineAscent;
  box.descent = lineDescent;
  if (group != nullptr) {
    for (size_t i = 0; i < line.pieces.size(); ++i) {
      line.pieces[i].x = addSat(line.pieces[i].x, shift);
      line.pieces[i].y = lineAscent - ascents[i];
    }
    // The line holds pieces only: they join the group, and the line's list
    // keeps its room for the next line.
    group->pieces.insert(group->pieces.end(), line.pieces.begin(), line.pieces.end());
    line.pieces.clear();
  }
  return 0;
}

}  // namespace tarvex::etx
