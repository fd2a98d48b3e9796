/* The contents window: a resizable top-level window owned by the frame that
 * lists the workspace as a tree of lines (the program, its documents, their
 * pages and layers), learnt line by line from the main program's contents
 * callbacks. This file holds the table of lines, the display pass over it,
 * the cursor and scrolling, the layout of the three panes, the painting and
 * the tips, and the window's life. */
#include <algorithm>
#include <cstring>
#include <new>

#include "../kit/kit_state.h"
#include "contents_state.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex22.h"
#include "tarvexplat/resource.h"
#include "tarvex_colours.h"
#include "tarvex_messages.h"

namespace tarvex::dlg::contents {

// The finest non-zero number decides, so layer is tested first: (2, 0, 3) is a layer that hangs
// directly off document 2, with no page between, and only (0, 0, 0) is the root.
Kind Entry::kind() const {
  if (layer != 0) return Kind::Layer;
  if (page != 0) return Kind::Page;
  if (document != 0) return Kind::Document;
  return Kind::Root;
}

// Built on the first call and kept until the program ends. destroy() therefore has to reset by
// hand whatever the next window must not inherit.
State& state() {
  static State s;
  return s;
}

// An entry's colour number indexes this table. Two special rows come first, so kNames[i] lands at
// index i + 2 but takes standard colour i + 1: "Blue" is index 2 with kStandardColours[1]. The
// values of the two special rows are not below 0xFFFFFF, which is how drawColourBox() knows to
// draw a letter instead of a plain fill.
void resetColours(State& s) {
  // Default and monochrome, then the standard colours 1 to 14 (blue to grey).
  static const char* const kNames[] = {"Blue",     "Cyan",      "Red",         "Yellow",     "Green",
                                       "Magenta",  "Gray",      "Dark Blue",   "Dark Cyan",  "Dark Red",
                                       "Dark Yellow", "Dark Green", "Dark Magenta", "Dark Gray"};
  s.colours.assign({{"Default", 0x8000000}, {"Monochrome", 0xFFFFFF}});
  for (size_t i = 0; i < std::size(kNames); ++i) s.colours.push_back({kNames[i], kStandardColours[i + 1]});
}

namespace {

constexpr int kTextX = 108;
constexpr COLORREF kBlack = RGB(0, 0, 0);

// Writes the next line of the table, allocating a block only when no earlier rebuild left one at
// that position. Returns false, with the count unchanged, when the table is full or the allocation
// fails; rebuildTable() then marks the table incomplete.
bool storeEntry(State& s, int32_t d, int32_t p, int32_t l, const uint32_t* words, const char* text,
                const char* note) {
  if (s.count >= kMaxEntries) return false;
  if (static_cast<size_t>(s.count) >= s.blocks.size()) {
    auto* block = new (std::nothrow) Entry;
    if (block == nullptr) return false;
    s.blocks.emplace_back(block);
  }
  Entry& e = *s.blocks[static_cast<size_t>(s.count)];
  // Wipes a reused block, its collapsed flag included. The zeros also end the two texts, since
  // strncpy adds no terminator when it fills the room - 1 characters it is given.
  e = Entry{};
  e.document = d;
  e.page = p;
  e.layer = l;
  e.status = words[0];
  e.colour = static_cast<int32_t>(words[1]);
  std::strncpy(e.text, text, kTextRoom - 1);
  std::strncpy(e.note, note, kNoteRoom - 1);
  ++s.count;
  return true;
}

HFONT makeFont(int height, int weight, bool italic) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfItalic = italic ? 1 : 0;
  lf.lfCharSet = ANSI_CHARSET;
  lf.lfPitchAndFamily = 0x02 | 0x20;  // variable pitch, sans serif
  return CreateFontIndirect(&lf);
}

HWND frameWindow() { return COM_GetFrameWnd(); }

int largestTop(const State& s) {
  const int count = listedCount();
  int top = count - s.pageSize + (s.pageSize > 1 ? 1 : 0);
  return std::clamp(top, 0, std::max(count - 1, 0));
}

// Touches listed lines only. Lines inside a collapsed parent lose their mark in displayPass(),
// which clears every flag except kCollapsed.
void markOnlyCurrent(State& s) {
  for (int i = 0; i < listedCount(); ++i) {
    Entry* e = listedEntry(i);
    if (i == s.current)
      e->flags |= kMarked;
    else
      e->flags &= ~kMarked;
  }
}

WindowPrefs* windowPrefs() { return static_cast<WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0)); }

RECT desktop() { return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

// The stored rectangle of the preferences, when it lies on the desktop.
bool storedPlacement(RECT* out) {
  const WindowPrefs* prefs = windowPrefs();
  if (prefs == nullptr) return false;
  const MplRect& m = prefs->contentsWindowRect;
  RECT r{m.x0, m.y0, m.x1, m.y1};
  const RECT d = desktop();
  if (r.right <= r.left || r.bottom <= r.top) return false;
  // More than 20 pixels must remain reachable sideways, and the top edge may not lie above the
  // desktop. On a desktop 1024 wide, a left edge of 1003 passes and 1004 fails. The sums are done
  // in 64 bits so that extreme stored values cannot overflow.
  if (!(int64_t{r.right} > int64_t{d.left} + 20 && r.top >= d.top && int64_t{r.left} < int64_t{d.right} - 20 &&
        int64_t{r.top} < int64_t{d.bottom} - 20))
    return false;
  // The size is taken before the corner moves, so a rectangle partly off the left side is shifted
  // and not cut: -50 to 250 becomes 0 to 300. Sizes under 80 by 64 are raised to that.
  const int64_t width = std::max<int64_t>(int64_t{r.right} - r.left, 80);
  const int64_t height = std::max<int64_t>(int64_t{r.bottom} - r.top, 64);
  r.left = std::max<LONG>(r.left, 0);
  r.top = std::max<LONG>(r.top, 0);
  r.right = static_cast<LONG>(r.left + width);
  r.bottom = static_cast<LONG>(r.top + height);
  *out = r;
  return true;
}

void loadTexts(State& s) {
  for (uint32_t id = 934; id <= 964; ++id) {
    char t[512] = {};
    MSG_LoadString(id, t, sizeof t);
    try {
      s.texts[id] = t;
    } catch (const std::bad_alloc&) {
      s.texts[id] = "...";
      if (!s.textFailureShown) {
        s.textFailureShown = true;
        MSG_DispInfo(MSG_CONTENTS_TEXT_MEMORY, 0, 0, 0);
      }
    }
  }
}

// A bitmap that fails to load is stored as null; drawBitmap() and destroy() both test for that.
void loadBitmaps(State& s) {
  for (int id : {6141, 6142, 6144, 6145, 6146, 6147, 6148, 6149, 6151, 6152, 6153, 6154, 6155, 6157})
    s.bitmaps[id] = LoadBitmap(DLG_GetInstance(), MAKEINTRESOURCE(id));
}

void drawBitmap(HDC dc, int id, int x, int y) {
  auto it = state().bitmaps.find(id);
  if (it == state().bitmaps.end() || it->second == nullptr) return;
  HDC memory = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(memory, it->second);
  BitBlt(dc, x, y, 16, 16, memory, 0, 0, SRCCOPY);
  // The bitmap must leave the memory context before the context is deleted. The bitmap itself
  // stays owned by the state until destroy().
  SelectObject(memory, old);
  DeleteDC(memory);
}

void line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

void fill(HDC dc, int left, int top, int right, int bottom, HBRUSH brush) {
  RECT r{left, top, right, bottom};
  FillRect(dc, &r, brush);
}

void frame(HDC dc, int left, int top, int right, int bottom, HBRUSH brush) {
  RECT r{left, top, right, bottom};
  FrameRect(dc, &r, brush);
}

// Vertical lines stand 12 pixels apart: x = 9 for documents, 21 for pages, 33 for layers. A line's
// own vertical runs to the bottom of the row if a sibling follows and stops at the middle if it is
// the last; the outer verticals are drawn only while their level continues below. The flags come
// from step 3 of displayPass(), so they must be current.
void drawConnectorsAndIcon(HDC dc, const Entry& e, int top, int bottom, int mid) {
  const uint32_t f = e.flags;
  switch (e.kind()) {
    case Kind::Root:
      drawBitmap(dc, 6141, 2, top);
      break;
    case Kind::Document:
      // Starts two pixels above the row to close the gap to the line before it.
      line(dc, 9, top - 2, 9, (f & kDocumentFollows) ? bottom : mid);
      line(dc, 9, mid, 21, mid);
      drawBitmap(dc, !(f & kHasChildren) ? 6148 : (f & kCollapsed) ? 6142 : 6144, 14, top);
      break;
    case Kind::Page:
      if (f & kDocumentFollows) line(dc, 9, top, 9, bottom);
      line(dc, 21, top, 21, (f & kPageFollows) ? bottom : mid);
      line(dc, 21, mid, 33, mid);
      drawBitmap(dc, !(f & kHasChildren) ? 6149 : (f & kCollapsed) ? 6146 : 6145, 26, top);
      break;
    case Kind::Layer:
      if (f & kDocumentFollows) line(dc, 9, top, 9, bottom);
      if (e.page != 0) {
        if (f & kPageFollows) line(dc, 21, top, 21, bottom);
        line(dc, 33, top, 33, (f & kLayerFollows) ? bottom : mid);
        line(dc, 33, mid, 45, mid);
      } else {
        // A layer without a page takes the page column for its vertical, and its horizontal runs
        // on to the same icon position as other layers.
        line(dc, 21, top, 21, (f & kLayerFollows) ? bottom : mid);
        line(dc, 21, mid, 45, mid);
      }
      drawBitmap(dc, 6147, 38, top);
      break;
  }
}

void drawColourBox(HDC dc, const Entry& e, int top, int bottom) {
  State& s = state();
  if (e.colour < 0 || e.colour >= static_cast<int32_t>(s.colours.size())) return;
  const uint32_t value = s.colours[static_cast<size_t>(e.colour)].value;
  RECT box{91, top + 1, 106, bottom};
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  if (value < 0xFFFFFF) {
    // The table keeps red in the high byte while a COLORREF keeps it in the low one, hence the
    // unpacking: 0xFF8000 becomes red 255, green 128, blue 0.
    HBRUSH brush = CreateSolidBrush(RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF));
    FillRect(dc, &box, brush);
    DeleteObject(brush);
    FrameRect(dc, &box, black);
  } else if (e.colour == 0 || e.colour == 1) {
    FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    FrameRect(dc, &box, black);
    HGDIOBJ old = SelectObject(dc, s.regular);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kBlack);
    DrawText(dc, e.colour == 0 ? "D" : "M", 1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, old);
  }
}

}  // namespace

// ---- The table ----

void rebuildTable() {
  // Walks the triples like an odometer. A hit asks for the next layer; the first miss moves to the
  // next page, a second miss in a row to the next document, and a third ends the walk. For a root
  // and document 1 with page 1 and one layer, the calls are 000 hit, 001, 010, 100 hit, 101, 110
  // hit, 111 hit, 112, 120, 200: four lines. Numbering has to be unbroken, since nothing past a
  // gap in a document's pages is reached.
  State& s = state();
  // Only the count is reset, so the blocks can be filled again; those left over are freed at the
  // end. The listed indexes still describe the old table until the caller drops the layout.
  s.count = 0;
  s.incomplete = false;
  int32_t d = 0, p = 0, l = 0;
  int tries = 3;
  for (int asked = 0; asked < kWalkLimit; ++asked) {
    char text[kTextRoom] = {};
    char note[kNoteRoom] = {};
    if (COM_GetContentsData(d, p, l, text, kTextRoom, note, kNoteRoom) == 1) {
      text[kTextRoom - 1] = '\0';
      note[kNoteRoom - 1] = '\0';
      uint32_t words[8] = {};
      COM_GetContentsStatus(d, p, l, words);
      // After the first failure nothing more is stored, even if memory returns, so the table is
      // always a prefix of the walk with no holes.
      if (!s.incomplete && !storeEntry(s, d, p, l, words, text, note)) s.incomplete = true;
      ++l;
      tries = 3;
      continue;
    }
    --tries;
    if (tries == 2) {
      ++p;
      l = 0;
    } else if (tries == 1) {
      ++d;
      p = 0;
      l = 0;
    } else {
      break;
    }
  }
  s.blocks.resize(static_cast<size_t>(s.count));
  s.valid = true;
}

// Frees the blocks, so every Entry pointer handed out before is dead afterwards. The layout flag
// is left alone; destroy() clears it separately.
void dropTable() {
  State& s = state();
  s.blocks.clear();
  s.count = 0;
  s.valid = false;
  s.incomplete = false;
  s.listed.clear();
}

// Checks against count and not the number of blocks, because during a rebuild blocks beyond count
// still hold old lines. The pointer is good only until the table is rebuilt or dropped.
Entry* entryAt(int index) {
  State& s = state();
  return index >= 0 && index < s.count ? s.blocks[static_cast<size_t>(index)].get() : nullptr;
}

Entry* listedEntry(int line) {
  State& s = state();
  if (!s.layoutValid && !s.inPass) displayPass();
  return line >= 0 && line < static_cast<int>(s.listed.size()) ? entryAt(s.listed[static_cast<size_t>(line)])
                                                                : nullptr;
}

int listedCount() {
  State& s = state();
  if (!s.layoutValid && !s.inPass) displayPass();
  return static_cast<int>(s.listed.size());
}

// Needs an exact match and searches the whole table, so it also finds lines hidden under a
// collapsed parent.
Entry* findEntry(int32_t document, int32_t page, int32_t layer) {
  State& s = state();
  for (int i = 0; i < s.count; ++i) {
    Entry* e = s.blocks[static_cast<size_t>(i)].get();
    if (e->document == document && e->page == page && e->layer == layer) return e;
  }
  return nullptr;
}

void dropLayout() { state().layoutValid = false; }

void displayPass() {
  // Derives everything the view needs from the table in a fixed order: flags and the listed lines,
  // then what follows each line, then a pending target, then the cursor. It relies on parents
  // coming before their children, as rebuildTable() stores them.
  State& s = state();
  s.inPass = true;
  // 1. Children and the shown flag.
  s.listed.clear();
  bool documentCollapsed = false, pageCollapsed = false;
  for (int i = 0; i < s.count; ++i) {
    Entry& e = *s.blocks[static_cast<size_t>(i)];
    // The collapsed flag is the only one that outlives a pass; the rest are worked out afresh, and
    // any marks on several lines shrink to the current line.
    e.flags &= kCollapsed;
    const Entry* next = entryAt(i + 1);
    switch (e.kind()) {
      case Kind::Root:
      case Kind::Document:
        if (next != nullptr && next->document == e.document) e.flags |= kHasChildren;
        // A root never hides lines, even with its collapsed flag set.
        documentCollapsed = (e.flags & kCollapsed) && e.kind() == Kind::Document;
        pageCollapsed = false;
        e.flags |= kShown;
        break;
      case Kind::Page:
        if (next != nullptr && next->document == e.document && next->page == e.page) e.flags |= kHasChildren;
        pageCollapsed = (e.flags & kCollapsed) != 0;
        if (!documentCollapsed) e.flags |= kShown;
        break;
      case Kind::Layer:
        // A layer without a page ignores pageCollapsed and depends on its document alone.
        if (!documentCollapsed && !(e.page != 0 && pageCollapsed)) e.flags |= kShown;
        break;
    }
    // 2. The listed lines.
    if (e.flags & kShown) s.listed.push_back(i);
  }
  // 3. What follows each listed line.
  if (!s.listed.empty()) {
    const int32_t lastDocument = listedEntry(listedCount() - 1)->document;
    // Read from the bottom up, the first line met in a document carries its highest page, and the
    // first met in a page its highest layer. With pages 1 and 2 listed, page 2 sets lastPage to 2,
    // and page 1 then gets kPageFollows because 1 < 2.
    int32_t doc = -1, lastPage = 0, page = -1, lastLayer = 0;
    for (int i = listedCount() - 1; i >= 0; --i) {
      Entry& e = *listedEntry(i);
      if (e.document != doc) {
        doc = e.document;
        lastPage = e.page;
        // Forces lastLayer to be taken again. Without it, going up from (2, 0, 0) to (1, 0, 3)
        // would look like the same page 0, lastLayer would stay 0, and layers 1 and 2 of document
        // 1 would lose their kLayerFollows.
        page = -1;
      }
      if (e.page != page) {
        page = e.page;
        lastLayer = e.layer;
      }
      if (e.document < lastDocument) e.flags |= kDocumentFollows;
      if (e.page < lastPage) e.flags |= kPageFollows;
      if (e.layer < lastLayer) e.flags |= kLayerFollows;
    }
  }
  // 4. A pending target.
  if (s.target.set) {
    const PendingTarget t = s.target;
    // Stays one past the end if no line fits; clampCursor() then turns it into the last line.
    int found = listedCount();
    for (int i = 0; i < listedCount(); ++i) {
      const Entry& L = *listedEntry(i);
      const Entry* n = listedEntry(i + 1);
      // Past the last line, 999 acts as a number greater than the target's, so the last line can
      // match.
      const int32_t nd = n != nullptr ? n->document : 999, np = n != nullptr ? n->page : 999;
      // Picks the target's line, or its nearest listed parent when it is hidden. For target (1, 2,
      // 3) with page 2 collapsed, (1, 1, 0) fails on its page, while (1, 2, 0) matches because the
      // next line is already page 3.
      if (L.document >= t.document &&
          (nd > t.document || (L.page >= t.page && np > t.page) || (L.page >= t.page && L.layer >= t.layer))) {
        found = i;
        break;
      }
    }
    s.current = found;
    if (t.hasTop) {
      // Keeps the requested top unless the cursor would fall outside the page. With a page of 10,
      // top 5 and current 20, top becomes 11.
      s.top = t.top;
      if (s.current < s.top) s.top = s.current;
      if (s.current > s.top + s.pageSize - 1) s.top = s.current - s.pageSize + 1;
    } else {
      // Puts the cursor on the same row as before: current 20 at distance 3 gives top 17. A
      // negative result is corrected by clampCursor().
      s.top = s.current - t.distance;
    }
    // A target is used once; later passes must leave the cursor where the user moved it.
    s.target = PendingTarget{};
  }
  // 5. and 6.
  clampCursor();
  if (Entry* e = listedEntry(s.current)) e->flags |= kMarked;
  // Set before updateMenus(), so that a listedEntry() call made from there does not start another
  // pass.
  s.layoutValid = true;
  s.inPass = false;
  updateMenus();
}

// Top is fixed first and the cursor is then pulled into the page, so a caller that wants to scroll
// has to change top itself. The last clamp handles a list shorter than the page: 5 lines, page 10,
// current 8 gives 4. An empty list gives 0 for both. Before the first layout pageSize is 0, and
// the middle clamp would have its limits reversed.
void clampCursor() {
  State& s = state();
  const int count = listedCount();
  s.top = std::clamp(s.top, 0, std::max(count - 1, 0));
  if (s.pageSize > 0) s.current = std::clamp(s.current, s.top, s.top + s.pageSize - 1);
  s.current = std::clamp(s.current, 0, std::max(count - 1, 0));
}

// ---- Cursor moves ----

namespace {
// A pending target or a changed table is resolved before the cursor moves.
void ensureLayout() {
  State& s = state();
  if (!s.layoutValid && !s.inPass) displayPass();
}
}  // namespace

// Shared end of the cursor moves. Clamping comes first so that the mark, tip, menus and scroll bar
// all use the final cursor; movers may therefore leave top or current out of range.
void afterMove() {
  State& s = state();
  clampCursor();
  markOnlyCurrent(s);
  repaintTree();
  repaintAnnotation();
  keyboardTip();
  updateMenus();
  updateScrollBar();
}

// The bar scrolls view and cursor together. By key, scrolling starts when the cursor reaches the
// last row: with a page of 10 and top 0, moving from 8 to 9 sets top to 1. On the last line it
// still runs afterMove(), which reduces the marks to the current line.
void lineDown(bool fromBar) {
  State& s = state();
  ensureLayout();
  if (s.current >= listedCount() - 1) return afterMove();
  ++s.current;
  if (fromBar)
    s.top = std::min(s.top + 1, largestTop(s));
  else if (s.current >= s.top + s.pageSize - 1 && s.pageSize > 1)
    ++s.top;
  else if (s.pageSize <= 1 && s.current > s.top)
    s.top = s.current;
  afterMove();
}

void lineUp(bool fromBar) {
  State& s = state();
  ensureLayout();
  if (s.current > 0) {
    --s.current;
    if (fromBar)
      s.top = std::max(s.top - 1, 0);
    else if (s.current < s.top)
      s.top = s.current;
  }
  afterMove();
}

// Moves view and cursor by a page, and afterMove() trims the cursor. With 50 lines, page 10, top
// 38 and current 40, top goes to 48 and back to 41, and current goes to 50 and back to 49.
void pageDown() {
  State& s = state();
  ensureLayout();
  if (s.current < listedCount() - 1) {
    s.top += s.pageSize;
    s.current += s.pageSize;
    s.top = std::min(s.top, largestTop(s));
  }
  afterMove();
}

void pageUp() {
  State& s = state();
  ensureLayout();
  if (s.current > 0) {
    s.top = std::max(s.top - s.pageSize, 0);
    s.current -= s.pageSize;
    s.current = std::max(s.current, 0);
  }
  afterMove();
}

void home() {
  State& s = state();
  ensureLayout();
  // Already there: nothing is repainted, and marks on other lines stay, unlike in lineUp() at the
  // first line.
  if (s.current == 0 && s.top == 0) return;
  s.current = 0;
  s.top = 0;
  afterMove();
}

void end() {
  State& s = state();
  ensureLayout();
  const int count = listedCount();
  // Same spare row as in largestTop(). On an empty list current becomes -1 here, and afterMove()
  // brings it back to 0.
  const int top = std::max(count - s.pageSize + (s.pageSize > 1 ? 1 : 0), 0);
  if (s.current == count - 1 && s.top == top) return;
  s.current = count - 1;
  s.top = top;
  afterMove();
}

void moveTo(int line, bool keepDistance) {
  State& s = state();
  ensureLayout();
  const int distance = s.current - s.top;
  s.current = line;
  if (keepDistance) s.top = line - distance;
  afterMove();
}

void updateScrollBar() {
  State& s = state();
  if (s.tree == nullptr) return;
  // The thumb follows the cursor, not the top line, so the range ends at the last line's index. It
  // is held at pageSize or more because Windows hides a scroll bar whose two ends are equal.
  const int range = std::max(std::max(listedCount() - 1, 0), s.pageSize);
  SetScrollRange(s.tree, SB_VERT, 0, range, FALSE);
  SetScrollPos(s.tree, SB_VERT, s.current, TRUE);
  // Not needed while every line fits: shown, but disabled.
  EnableScrollBar(s.tree, SB_VERT, listedCount() <= s.pageSize ? ESB_DISABLE_BOTH : ESB_ENABLE_BOTH);
}

// ---- Tips ----

const std::string& text(uint32_t msgid) {
  // Texts not loaded in advance are fetched and cached on first use. The reference stays valid
  // while others are added, since map nodes do not move, but destroy() clears the map and ends it.
  State& s = state();
  auto it = s.texts.find(msgid);
  if (it != s.texts.end()) return it->second;
  char t[512] = {};
  MSG_LoadString(msgid, t, sizeof t);
  return s.texts[msgid] = t;
}

void setTip(const std::string& tip) {
  State& s = state();
  // Cut before the comparison, so a long tip set again is recognised as unchanged and the status
  // pane is not repainted.
  std::string shown = tip.substr(0, 255);
  if (shown == s.tip) return;
  s.tip = shown;
  if (s.status != nullptr) InvalidateRect(s.status, nullptr, TRUE);
}

namespace {
// Expects three messages in a row: collapsed, expanded, without children. From 936 that is 936,
// 937 and 938.
uint32_t stateTip(const Entry& e, uint32_t collapsed) {
  if (!(e.flags & kHasChildren)) return collapsed + 2;
  return (e.flags & kCollapsed) ? collapsed : collapsed + 1;
}
}  // namespace

// A held Shift or Control takes precedence over the line's own tip, Shift before Control.
// GetKeyState() is negative while a key is down.
void keyboardTip() {
  State& s = state();
  if (GetKeyState(VK_SHIFT) < 0) return setTip(text(959));
  if (GetKeyState(VK_CONTROL) < 0) return setTip(text(958));
  const Entry* e = listedEntry(s.current);
  if (e == nullptr) return;
  switch (e->kind()) {
    case Kind::Root: return setTip(text(935));
    case Kind::Document: return setTip(text(stateTip(*e, 936)));
    case Kind::Page: return setTip(text(stateTip(*e, 939)));
    case Kind::Layer: return setTip(text(942));
  }
}

void mouseTip(int x, int y) {
  State& s = state();
  // A point below the last full row counts as that row: with a page of 10, y = 170 gives row 10,
  // cut to 9.
  const int row = std::min(y / kLineHeight, std::max(s.pageSize - 1, 0));
  const Entry* e = listedEntry(s.top + row);
  if (e == nullptr) return;  // below the last line: the tip stays
  // The columns are tested from right to left, so each test relies on the ones before it. The
  // limits follow the positions used by paintTree(): text from 108, colour box at 91, status
  // bitmaps at 74 and 58. Moving a column there means changing it here too.
  if (x >= kTextX) return setTip(text(943));
  if (x >= 90) return setTip(text(964));
  if (x >= 74) {
    if (e->status & kProtected) return setTip(text(956));
    if (e->status & (kActiveEdit | kActive2)) return setTip(text(952));
    if (e->status & kModified) return setTip(text(951));
    return setTip(text(953));
  }
  if (x >= 58) return setTip(text(957));
  if (e->kind() == Kind::Document && x >= 14 && x <= 25) return setTip(text(stateTip(*e, 944)));
  if (e->kind() == Kind::Page && x >= 26 && x <= 37) return setTip(text(stateTip(*e, 947)));
  if (e->kind() == Kind::Layer && x >= 38) return setTip(text(950));
  setTip(e->kind() == Kind::Root ? text(935) : std::string());
}

// ---- Painting ----

void repaintTree() {
  // No background erase: paintTree() fills its rows itself, and erasing first would flicker.
  if (state().tree != nullptr) InvalidateRect(state().tree, nullptr, FALSE);
}

void repaintAnnotation() {
  if (state().annotation != nullptr) InvalidateRect(state().annotation, nullptr, TRUE);
}

void paintTree(HWND pane) {
  State& s = state();
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(pane, &ps);
  if (s.main == nullptr || !IsWindowVisible(s.main) || IsIconic(s.main)) {
    // BeginPaint() and EndPaint() run even when nothing is drawn; otherwise the area would stay
    // invalid and WM_PAINT would keep coming.
    EndPaint(pane, &ps);
    return;
  }
  // Must come before s.top is read, because the pass may move both top and cursor.
  if (!s.layoutValid) displayPass();
  RECT client{};
  GetClientRect(pane, &client);
  HBRUSH white = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
  HGDIOBJ oldFont = SelectObject(dc, s.regular);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kBlack);
  bool incompleteShown = false;
  // Goes one row beyond the page to cover whatever shows of it at the bottom.
  for (int i = 0; i <= s.pageSize; ++i) {
    // Neighbouring rows share a pixel line: row 1 covers 15 to 31 and row 2 covers 31 to 47.
    const int top = kLineHeight * i - 1, bottom = kLineHeight * i + 16, mid = kLineHeight * i + 7;
    const Entry* e = listedEntry(s.top + i);
    fill(dc, 0, top, 107, bottom, white);
    fill(dc, kTextX, top, client.right, bottom, e != nullptr && (e->flags & kMarked) ? s.mark : white);
    if (e == nullptr) {
      // The note goes once, in the first empty row after the last line, so it is seen only when
      // the end of the list is in view.
      if (s.incomplete && !incompleteShown) {
        incompleteShown = true;
        SelectObject(dc, s.bold);
        RECT r{kTextX + 2, top, client.right, bottom};
        DrawText(dc, text(962).c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER);
      }
      continue;
    }
    drawConnectorsAndIcon(dc, *e, top, bottom, mid);
    int textX = 110;
    HFONT font = s.bold;
    if (e->kind() == Kind::Page) {
      font = s.regular;
      textX = 122;
    } else if (e->kind() == Kind::Layer) {
      font = s.italic;
      textX = 134;
    }
    if (e->kind() != Kind::Root) {
      // Only one bitmap fits in each column, so the order of the tests is the priority: hidden
      // before kActive2 here, and protected before active before modified in the next column.
      drawBitmap(dc, (e->status & kHidden) ? 6154 : (e->status & kActive2) ? 6157 : 6151, 58, top);
      if (e->status & kProtected)
        drawBitmap(dc, 6152, 74, top);
      else if (e->status & kActiveEdit)
        drawBitmap(dc, 6153, 74, top);
      else if (e->status & kModified)
        drawBitmap(dc, 6155, 74, top);
    }
    // Looks at the table index, not the row, so the first line of the table has no colour box
    // wherever the view stands.
    if (s.listed[static_cast<size_t>(s.top + i)] != 0) drawColourBox(dc, *e, top, bottom);
    SelectObject(dc, font);
    SetTextColor(dc, kBlack);
    RECT r{textX, top, client.right, bottom};
    DrawText(dc, e->text, -1, &r, DT_SINGLELINE | DT_VCENTER);
  }
  // Frames of the text areas: marked lines, then the current line.
  HBRUSH grey = CreateSolidBrush(RGB(64, 64, 64));
  for (int i = 0; i <= s.pageSize; ++i) {
    const Entry* e = listedEntry(s.top + i);
    if (e == nullptr) continue;
    const int top = kLineHeight * i - 1, bottom = kLineHeight * i + 16;
    frame(dc, kTextX, top, client.right, bottom, (e->flags & kMarked) ? s.mark : white);
    if (s.top + i == s.current) frame(dc, kTextX, top, client.right, bottom, grey);
  }
  DeleteObject(grey);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldPen);
  EndPaint(pane, &ps);
}

void paintAnnotation(HWND pane) {
  State& s = state();
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(pane, &ps);
  RECT client{};
  GetClientRect(pane, &client);
  FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  if (const Entry* e = listedEntry(s.current)) {
    HGDIOBJ old = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
    SetBkMode(dc, TRANSPARENT);
    RECT r{2, 0, client.right, client.bottom};
    DrawText(dc, e->note, -1, &r, DT_LEFT | DT_TOP);
    SelectObject(dc, old);
  }
  EndPaint(pane, &ps);
}

void paintStatus(HWND pane) {
  State& s = state();
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(pane, &ps);
  RECT client{};
  GetClientRect(pane, &client);
  HBRUSH yellow = CreateSolidBrush(RGB(255, 255, 0));
  FillRect(dc, &client, yellow);
  DeleteObject(yellow);
  HGDIOBJ old = SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
  SetBkMode(dc, TRANSPARENT);
  RECT r{2, 0, client.right, client.bottom};
  DrawText(dc, s.tip.c_str(), -1, &r, DT_SINGLELINE | DT_VCENTER);
  SelectObject(dc, old);
  EndPaint(pane, &ps);
}

// ---- Layout ----

void layout() {
  State& s = state();
  if (s.main == nullptr || s.tree == nullptr || IsIconic(s.main)) return;
  RECT client{};
  GetClientRect(s.main, &client);
  // The smallest usable client area; 90 high leaves (90 - 72) / 16 = 1 line for the tree. The
  // missing pixels are added to the outer size, so a client of 50 by 80 grows by 14 and 10. The
  // static flag ends the recursion if the window is still too small after resizing.
  if (client.right < 64 || client.bottom < 90) {
    static bool enlarging = false;
    if (enlarging) return;
    enlarging = true;
    RECT outer{};
    GetWindowRect(s.main, &outer);
    const int grow = std::max<int>(64 - client.right, 0), growY = std::max<int>(90 - client.bottom, 0);
    SetWindowPos(s.main, nullptr, 0, 0, outer.right - outer.left + grow, outer.bottom - outer.top + growY,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    enlarging = false;
    return;  // the resize comes back here
  }
  const int width = client.right, height = client.bottom;
  // Rounded down to whole lines, the annotation pane taking the rest. A height of 400 gives 328 /
  // 16 = 20 lines, so 320. Neighbouring panes overlap by one pixel so that their borders coincide.
  const int tree = (height - 72) / kLineHeight * kLineHeight;
  MoveWindow(s.tree, 4, 4, width - 8, tree + 2, TRUE);
  MoveWindow(s.annotation, 4, tree + 5, width - 8, height - tree - 24, TRUE);
  MoveWindow(s.status, 4, height - 20, width - 8, 16, TRUE);
  RECT inner{};
  GetClientRect(s.tree, &inner);
  // Measured from the client area, after the borders are taken off. The cursor is clamped only
  // after this, because a smaller page can leave it outside.
  s.pageSize = inner.bottom / kLineHeight;
  s.lastTop = s.lastCurrent = -999;
  clampCursor();
  updateScrollBar();
}

// ---- Life of the window ----

bool create() {
  // Returns false with no window, menu or class of its own left behind. On success the window is
  // still hidden; show() puts it in its place.
  State& s = state();
  RECT placed{};
  const bool stored = storedPlacement(&placed);
  WNDCLASS c{};
  c.style = CS_DBLCLKS;
  c.lpfnWndProc = ContentsWndProc;
  c.hInstance = DLG_GetInstance();
  c.hIcon = LoadIcon(DLG_GetInstance(), MAKEINTRESOURCE(6131));
  c.hCursor = LoadCursor(nullptr, IDC_ARROW);
  c.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  c.lpszClassName = "ContentsWndClass";
  // A class left registered by a window that went with its owner serves.
  WNDCLASS left{};
  if (!RegisterClass(&c) && !GetClassInfo(DLG_GetInstance(), "ContentsWndClass", &left)) return false;
  s.classRegistered = true;
  // The texts come before the window because its title is one of them.
  loadTexts(s);
  registerMenuTemplate();
  s.menu = LoadMenu(DLG_GetInstance(), MAKEINTRESOURCE(6130));
  s.main = CreateWindowEx(0, "ContentsWndClass", text(934).c_str(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, frameWindow(), s.menu,
                          DLG_GetInstance(), nullptr);
  if (s.main == nullptr) {
    // A menu belongs to its window only once that window exists, so after a failure it has to be
    // destroyed here.
    if (s.menu != nullptr) DestroyMenu(s.menu);
    s.menu = nullptr;
    UnregisterClass("ContentsWndClass", DLG_GetInstance());
    s.classRegistered = false;
    return false;
  }
  if (stored) {
    s.rectStored = true;
    s.rect = placed;
  }
  const DWORD pane = WS_CHILD | WS_VISIBLE | WS_BORDER;
  // Main window and panes share one class and window procedure. Until this handle is set, layout()
  // returns at once, so size messages during creation do no harm.
  s.tree = CreateWindowEx(0, "ContentsWndClass", "", pane | WS_VSCROLL, 0, 0, 10, 10, s.main, nullptr,
                          DLG_GetInstance(), nullptr);
  s.annotation = CreateWindowEx(0, "ContentsWndClass", "", pane | WS_VSCROLL, 0, 0, 10, 10, s.main, nullptr,
                                DLG_GetInstance(), nullptr);
  s.status = CreateWindowEx(0, "ContentsWndClass", "", pane, 0, 0, 10, 10, s.main, nullptr, DLG_GetInstance(),
                            nullptr);
  loadBitmaps(s);
  setMenuTexts();
  s.mark = CreateSolidBrush(RGB(128, 128, 255));
  s.regular = makeFont(15, 400, false);
  s.bold = makeFont(16, 700, false);
  s.italic = makeFont(15, 400, true);
  rebuildTable();
  // The new table makes the old list of lines stale. layout() then sets the page size and, through
  // clampCursor(), runs the first display pass.
  dropLayout();
  layout();
  return true;
}

void show() {
  State& s = state();
  if (!IsWindowVisible(s.main)) {
    if (s.rectStored) {
      SendMessage(s.main, WM_SETREDRAW, FALSE, 0);
      MoveWindow(s.main, s.rect.left, s.rect.top, s.rect.right - s.rect.left, s.rect.bottom - s.rect.top, FALSE);
      SendMessage(s.main, WM_SETREDRAW, TRUE, 0);
    }
    ShowWindow(s.main, SW_SHOWNORMAL);
  }
  if (IsIconic(s.main)) ShowWindow(s.main, SW_RESTORE);
  SetActiveWindow(s.main);
  InvalidateRect(s.main, nullptr, TRUE);
  repaintTree();
  UpdateWindow(s.main);
}

void hide() {
  State& s = state();
  ShowWindow(s.main, SW_HIDE);
  // Hands activation back to the frame, if there is one.
  if (HWND frame = frameWindow()) SetActiveWindow(frame);
}

void storeRect() {
  State& s = state();
  // A hidden or minimised window has no rectangle worth keeping, so the last good one stays.
  if (s.main == nullptr || !IsWindowVisible(s.main) || IsIconic(s.main)) return;
  RECT r{};
  GetWindowRect(s.main, &r);
  if (s.rectStored && std::memcmp(&r, &s.rect, sizeof r) == 0) return;
  const bool before = s.rectStored;
  s.rect = r;
  s.rectStored = true;
  // The first rectangle of a window without a stored placement is only remembered. The preferences
  // are written once a later call finds a different one.
  if (!before) return;
  if (WindowPrefs* prefs = windowPrefs()) {
    prefs->contentsWindowRect = MplRect{r.left, r.right, r.top, r.bottom};
    prefs->contentsWindow = 1;
  }
}

void destroy() {
  // Windows go first, then the drawing objects they used, then the class, which cannot be
  // unregistered while a window of it exists. The remembered rectangle is kept, so a window
  // created later can open in the same place.
  State& s = state();
  s.destroying = true;
  // The window may already have gone with its owner, hence the IsWindow() test. DestroyWindow()
  // sends its messages before it returns, and the destroying flag covers exactly that time.
  if (s.main != nullptr && IsWindow(s.main)) DestroyWindow(s.main);
  s.destroying = false;
  s.main = s.tree = s.annotation = s.status = nullptr;
  s.menu = nullptr;  // destroyed with its window
  for (auto& [id, bitmap] : s.bitmaps)
    if (bitmap != nullptr) DeleteObject(bitmap);
  s.bitmaps.clear();
  for (HGDIOBJ o : {static_cast<HGDIOBJ>(s.mark), static_cast<HGDIOBJ>(s.regular), static_cast<HGDIOBJ>(s.bold),
                    static_cast<HGDIOBJ>(s.italic)})
    if (o != nullptr) DeleteObject(o);
  s.mark = nullptr;
  s.regular = s.bold = s.italic = nullptr;
  s.texts.clear();
  dropTable();
  // A new window starts at its first line.
  s.pageSize = s.top = s.current = 0;
  s.lastTop = s.lastCurrent = -999;
  s.layoutValid = false;
  s.target = PendingTarget{};
  s.pendingCommand = s.popupOpen = false;
  s.tip = "Tip text...";
  if (s.classRegistered) UnregisterClass("ContentsWndClass", DLG_GetInstance());
  s.classRegistered = false;
}

}  // namespace tarvex::dlg::contents
