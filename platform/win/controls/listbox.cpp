/* The built-in "LISTBOX" class: lines of text with a data word each,
 * kept in order without case with LBS_SORT; one selected line, or several
 * with LBS_MULTIPLESEL (a click or Space toggles the line); the caret line
 * kept in view, with a scroll bar (WS_VSCROLL) when the lines do not fit.
 * Selections made by the user are told with LBN_SELCHANGE and double
 * clicks with LBN_DBLCLK (LBS_NOTIFY); the LB_ messages are answered as
 * Windows does. With LBS_USETABSTOPS the tabs of a line move its text on
 * to the box's tab stops. */
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <cmath>

#include "../dlgstate.h"

using namespace platwin;

namespace {

// Lines a box holds at most; past that LB_ADDSTRING answers LB_ERRSPACE.
constexpr size_t kMaxLines = 32767;
// Pixels between a line's left edge and its text. Tab stops are measured from the edge itself, so
// this margin counts as distance already covered.
constexpr int kTextMargin = 2;
// Tab stops of a box whose program set none, in dialog units.
constexpr int kDefaultTabStop = 32;
// Stops LB_SETTABSTOPS keeps at most.
constexpr WPARAM kMaxTabStops = 1024;

DWORD styleOf(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)); }
// Both styles keep the selection in each line's own flag; without either, the one selected line is
// the control's index, -1 for none. Code that reads or changes a selection has to ask this first.
bool multiple(HWND h) { return (styleOf(h) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }

bool ownerDrawn(HWND h) { return (styleOf(h) & LBS_OWNERDRAWFIXED) != 0; }

// Measured on a memory context with the control's font selected, so it works outside painting too.
// The answer is at least 1 because layoutOf() and the mouse code divide by it.
int fontHeight(HWND h) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return 16;
  selectControlFont(h, dc);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  DeleteDC(dc);
  return std::max<LONG>(1, tm.tmHeight);
}

// An owner-drawn box asks its parent for the lines' height once.
int itemHeight(HWND h) {
  // Font height is measured afresh on each call, so a new font takes effect without anything to
  // reset; only the owner-drawn height is kept.
  if (!ownerDrawn(h)) return fontHeight(h);
  {
    // An ownerHeight of 0 stands for "not asked yet". What is stored below is at least 1, so after
    // one answer the parent is not asked again.
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    ControlData* c = controlOf(s, h);
    if (c == nullptr) return fontHeight(h);
    if (c->ownerHeight > 0) return c->ownerHeight;
  }
  MEASUREITEMSTRUCT m{};
  m.CtlType = ODT_LISTBOX;
  m.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
  // Filled in before the parent is asked: a parent that leaves the field alone, or a box with no
  // parent, ends up with the font's height.
  m.itemHeight = static_cast<UINT>(fontHeight(h));
  if (HWND parent = GetParent(h)) SendMessage(parent, WM_MEASUREITEM, m.CtlID, reinterpret_cast<LPARAM>(&m));
  // Parent's answer is held to 1..255: 0 becomes 1, which keeps later divisions valid, and 400
  // becomes 255.
  const int height = std::clamp(static_cast<int>(m.itemHeight), 1, 255);
  // Looked up again because the parent's handler ran in between and the control may be gone. Then
  // the height is still returned, just not remembered.
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (ControlData* c = controlOf(s, h)) c->ownerHeight = height;
  return height;
}

// The parent draws a line of an owner-drawn box.
void drawOwnerLine(HWND h, HDC dc, int index, const RECT& line, UINT action, UINT stateBits, LPARAM data) {
  // The structure can live on the stack because SendMessage returns only after the parent has
  // handled it. The parent draws straight into the context paint() is using, and its clip still
  // applies. Without a parent the line stays as the background left it.
  DRAWITEMSTRUCT d{};
  d.CtlType = ODT_LISTBOX;
  d.CtlID = static_cast<UINT>(GetDlgCtrlID(h));
  d.itemID = static_cast<UINT>(index);
  d.itemAction = action;
  d.itemState = stateBits;
  d.hwndItem = h;
  d.hDC = dc;
  d.rcItem = line;
  d.itemData = static_cast<uintptr_t>(data);
  if (HWND parent = GetParent(h)) SendMessage(parent, WM_DRAWITEM, d.CtlID, reinterpret_cast<LPARAM>(&d));
}

// Dialog units (quarters of the font's average letter width) as pixels,
// rounded to the nearest as MulDiv does.
int tabPixels(int units, int average) {
  // With an average width of 7, 32 units give 56 pixels; with a width of 6, 5 units give 7.5,
  // rounded to 8. Working in double keeps the product from overflowing an int.
  return static_cast<int>(std::lround(static_cast<double>(units) * average / 4.0));
}

HFONT fontOf(HWND h) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  ControlData* c = controlOf(s, h);
  return c != nullptr ? c->font : nullptr;
}

// LB_SETTABSTOPS: the stops turned into pixels with the font the box has
// now; a count of 0 goes back to the default stops.
LRESULT setTabStops(HWND h, ControlData& c, WPARAM count, const int* units) {
  if ((GetWindowLong(h, GWL_STYLE) & LBS_USETABSTOPS) == 0) return FALSE;
  // Refused before anything is cleared, so a bad call leaves the earlier stops in force.
  if (count > 0 && units == nullptr) return FALSE;
  const int average = averageCharWidth(c.font);
  c.tabs.clear();
  // With the flag off, paint() works out the default stop itself at each drawing, from the font of
  // that moment. Stops set here stay the pixel values computed now, even if the font changes
  // later. Stops beyond kMaxTabStops are dropped and the answer is still TRUE.
  c.tabsSet = count > 0;
  for (WPARAM i = 0; i < std::min(count, kMaxTabStops); ++i) c.tabs.push_back(tabPixels(units[i], average));
  return TRUE;
}

// The next tab stop right of x (pixels from the lines' left edge): the
// first stop beyond x; one stop repeats; past the last of several, every
// eight average character widths.
int nextTabStop(const std::vector<int>& stops, int x, int aveCharWidth) {
  // The + 1 makes the result lie strictly beyond x: with one stop of 56, x = 9 gives 56 and x = 56
  // gives 112, so a tab always moves the text on.
  if (stops.size() == 1 && stops[0] > 0) return (x / stops[0] + 1) * stops[0];
  // Stops are tried in the order given, so they are expected to ascend. With 40 and 100, x = 40
  // gives 100, and x = 120 falls through to the step below.
  if (stops.size() > 1)
    for (int stop : stops)
      if (stop > x) return stop;
  // Reached past the last of several stops, with no stops, or with a single stop of 0 or less. At
  // an average width of 7 the step is 56, so x = 120 gives 168. The minimum of 1 prevents a
  // division by zero.
  const int step = std::max(1, 8 * aveCharWidth);
  return (x / step + 1) * step;
}

// A line's text at x, its tabs moving on to the stops measured from origin.
void drawTabbedText(HDC dc, int origin, int x, int y, const std::string& text, const std::vector<int>& stops) {
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  size_t from = 0;
  for (;;) {
    // Splitting is done on the stored text and each part goes through gdiText() alone; the width
    // is then measured on the same converted part that was drawn. An empty part, from two tabs in
    // a row or a leading tab, draws nothing and has width 0.
    const size_t tab = text.find('\t', from);
    const std::string part = gdiText(text.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
    if (!part.empty()) TextOut(dc, x, y, part.c_str(), static_cast<int>(part.size()));
    if (tab == std::string::npos) return;
    SIZE size{};
    if (!part.empty()) GetTextExtentPoint32(dc, part.c_str(), static_cast<int>(part.size()), &size);
    // Stops count from origin, not from the text's start. With origin 0, text at 2 and a part 7
    // wide, the pen is at 9 and a stop of 56 puts the next part at 56.
    x = origin + nextTabStop(stops, x + size.cx - origin, tm.tmAveCharWidth);
    // After a trailing tab this equals the text's length, which substr accepts; the next round
    // finds an empty last part and returns.
    from = tab + 1;
  }
}

// Where the lines are drawn: inside the border, left of the scroll bar.
struct Layout {
  RECT inner{};   // inside the border
  RECT lines{};   // the lines
  RECT bar{};     // the scroll bar (empty: none)
  // Pixels from the top of one line to the top of the next; layoutOf() sets it to 1 or more.
  int height = 16;
  int shown = 1;  // whole lines that fit
};

// Painting, mouse, keyboard and messages all take their geometry from here, so what is drawn and
// what is hit agree. The count is passed in by the caller, which lets paint() and the mouse code
// work from a copy taken under the lock.
Layout layoutOf(HWND h, size_t count) {
  Layout L;
  RECT r;
  GetClientRect(h, &r);
  L.inner = r;
  // The border is a one-pixel frame that paint() draws within the client area, so the lines must
  // keep clear of it.
  if (styleOf(h) & WS_BORDER) L.inner = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  L.height = itemHeight(h);
  // Only whole lines count: 100 pixels at a height of 16 give 6. A box lower than one line still
  // counts 1, so paging and scrolling have something to work with.
  L.shown = std::max(1, static_cast<int>((L.inner.bottom - L.inner.top) / L.height));
  L.lines = L.inner;
  // The bar takes its width from the lines. When it is not needed, bar stays an empty rectangle,
  // which no point can hit and paint() skips.
  if ((styleOf(h) & WS_VSCROLL) && count > static_cast<size_t>(L.shown)) {
    const int width = GetSystemMetrics(SM_CXVSCROLL);
    L.bar = RECT{L.inner.right - width, L.inner.top, L.inner.right, L.inner.bottom};
    L.lines.right = L.bar.left;
  }
  return L;
}

// Message parameters are unsigned, so a caller's -1 arrives as a huge number; the signed test
// turns it away. In an empty box no index is valid.
bool validIndex(const ControlData& c, WPARAM index) {
  return static_cast<intptr_t>(index) >= 0 && index < c.lines.size();
}

// The new line goes after those equal to it, so duplicates keep the order they were added: "b"
// into a, B, c lands at 2. The scan stops at the first greater line and so relies on the lines
// being in order already, which LB_INSERTSTRING does not ensure. The text must not be null.
size_t addPosition(const ControlData& c, DWORD style, const char* text) {
  if ((style & LBS_SORT) == 0) return c.lines.size();
  size_t at = 0;
  while (at < c.lines.size() && strcasecmp(c.lines[at].text.c_str(), text) <= 0) ++at;
  return at;
}

// The position must lie in 0..size, which the callers see to. Null text makes an empty line.
LRESULT insertLine(ControlData& c, size_t at, const char* text) {
  if (c.lines.size() >= kMaxLines) return LB_ERRSPACE;
  ListLine line;
  line.text = text != nullptr ? text : "";
  c.lines.insert(c.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
  if (c.selected >= 0 && static_cast<size_t>(c.selected) >= at) ++c.selected;
  // The size is read after the insertion, so the first line put into an empty box leaves the caret
  // at 0 instead of pushing it past the end.
  if (c.lines.size() > 1 && static_cast<size_t>(c.caretLine) >= at) ++c.caretLine;
  return static_cast<LRESULT>(at);
}

LRESULT findLine(const ControlData& c, WPARAM start, const char* text, bool exact) {
  if (text == nullptr || c.lines.empty()) return LB_ERR;
  const size_t n = c.lines.size();
  const size_t first = validIndex(c, start) ? static_cast<size_t>(start) + 1 : 0;
  const size_t length = strlen(text);
  for (size_t k = 0; k < n; ++k) {
    const size_t i = (first + k) % n;
    const std::string& line = c.lines[i].text;
    const bool hit = exact ? strcasecmp(line.c_str(), text) == 0
                           : line.size() >= length && strncasecmp(line.c_str(), text, length) == 0;
    if (hit) return static_cast<LRESULT>(i);
  }
  return LB_ERR;
}

// Scrolls so that a line is shown.
void keepInView(ControlData& c, int line, int shown) {
  if (line < 0) return;
  if (line < c.top) c.top = line;
  else if (line >= c.top + shown) c.top = line - shown + 1;
  // Leaves no blank space under the last line when there are enough lines: 10 lines with 4 shown
  // allow a top of 6 at most.
  const int most = std::max(0, static_cast<int>(c.lines.size()) - shown);
  c.top = std::clamp(c.top, 0, most);
}

void notify(HWND h, WORD code) {
  if (styleOf(h) & LBS_NOTIFY) notifyParent(h, code);
}

void paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (dc == nullptr) return;
  // Everything drawn comes from this copy. The parent is called during painting for colours and
  // owner-drawn lines and may change the box meanwhile; with the copy, indexes and lines still
  // match, and the lock taken here is not held during those calls.
  std::vector<ListLine> lines;
  int selected = -1, caret = 0, top = 0;
  std::vector<int> stops;
  bool stopsSet = false;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (ControlData* c = controlOf(s, h)) {
      lines = c->lines;
      selected = c->selected;
      caret = c->caretLine;
      top = c->top;
      stops = c->tabs;
      stopsSet = c->tabsSet;
    }
  }
  const bool tabbed = (styleOf(h) & LBS_USETABSTOPS) != 0;
  if (tabbed && !stopsSet) stops.assign(1, tabPixels(kDefaultTabStop, averageCharWidth(fontOf(h))));
  const bool many = multiple(h);
  const Layout L = layoutOf(h, lines.size());
  selectControlFont(h, dc);
  HBRUSH back = controlColours(h, dc, WM_CTLCOLORLISTBOX);
  // Read after controlColours(), since a parent answering WM_CTLCOLORLISTBOX may set the text
  // colour on the context.
  const COLORREF textColour = IsWindowEnabled(h) ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
  // WM_ERASEBKGND erases nothing, so this fill is what removes the previous text.
  FillRect(dc, &L.lines, back);
  SetBkMode(dc, TRANSPARENT);
  const bool focused = GetFocus() == h;
  SaveDC(dc);
  IntersectClipRect(dc, L.lines.left, L.lines.top, L.lines.right, L.lines.bottom);
  // Runs one line past the whole ones to show the part of a line at the bottom; the clip set above
  // cuts it off at the edge.
  for (int i = top; i < static_cast<int>(lines.size()) && i <= top + L.shown; ++i) {
    const RECT line{L.lines.left, L.lines.top + (i - top) * L.height, L.lines.right,
                    L.lines.top + (i - top + 1) * L.height};
    const bool lit = many ? lines[static_cast<size_t>(i)].selected : i == selected;
    if (ownerDrawn(h)) {
      UINT bits = lit ? ODS_SELECTED : 0u;
      if (!IsWindowEnabled(h)) bits |= ODS_DISABLED;
      if (focused && i == caret) bits |= ODS_FOCUS;
      // Fonts, colours or clipping the parent leaves changed are undone, so they do not carry over
      // to the next line.
      SaveDC(dc);
      drawOwnerLine(h, dc, i, line, ODA_DRAWENTIRE, bits, lines[static_cast<size_t>(i)].data);
      RestoreDC(dc, -1);
      // The caret line goes to the parent a second time with the focus action, after its contents
      // have been drawn.
      if (focused && i == caret) {
        SaveDC(dc);
        drawOwnerLine(h, dc, i, line, ODA_FOCUS, bits, lines[static_cast<size_t>(i)].data);
        RestoreDC(dc, -1);
      }
      continue;
    }
    if (lit) fillSys(dc, line, COLOR_HIGHLIGHT);
    SetTextColor(dc, lit ? GetSysColor(COLOR_HIGHLIGHTTEXT) : textColour);
    if (tabbed) {
      drawTabbedText(dc, line.left, line.left + kTextMargin, line.top, lines[static_cast<size_t>(i)].text, stops);
    } else {
      const std::string shown = gdiText(lines[static_cast<size_t>(i)].text);
      TextOut(dc, line.left + kTextMargin, line.top, shown.c_str(), static_cast<int>(shown.size()));
    }
    if (focused && i == caret) DrawFocusRect(dc, &line);
  }
  RestoreDC(dc, -1);
  if (styleOf(h) & WS_BORDER) {
    RECT r;
    GetClientRect(h, &r);
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
  }
  // Drawn after the clip is lifted, as the bar lies outside the lines. Its range ends at the last
  // index, not the count; mouseDown() fills in the same values so that hits match the picture.
  if (L.bar.right > L.bar.left) {
    ScrollBarLook b;
    b.rect = L.bar;
    b.max = static_cast<int>(lines.size()) - 1;
    b.pos = top;
    b.page = L.shown;
    drawScrollBar(dc, b);
  }
  EndPaint(h, &ps);
}

// The user picks a line with the mouse: selected (toggled in a box of
// several), made the caret line, told.
void pickLine(HWND h, int line) {
  const bool many = multiple(h);
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    ControlData* c = controlOf(s, h);
    // Checked again under the lock, because mouseDown() let go of it after counting and lines may
    // have gone since.
    if (c == nullptr || line < 0 || static_cast<size_t>(line) >= c->lines.size()) return;
    if (many) c->lines[static_cast<size_t>(line)].selected = !c->lines[static_cast<size_t>(line)].selected;
    else c->selected = line;
    c->caretLine = line;
  }
  InvalidateRect(h, nullptr, TRUE);
  // Told after the lock taken above is released, as the parent may well query the box in reply. A
  // click on the line already selected is told too, whereas keyDown() tells only of a change.
  notify(h, LBN_SELCHANGE);
}

void mouseDown(HWND h, LPARAM l, bool twice) {
  // The list of a combo box (a pop-up) leaves the focus on its box.
  if (!(styleOf(h) & WS_POPUP)) SetFocus(h);
  // Coordinates are signed 16-bit values: 0xFFFF is -1, not 65535.
  const POINT at{static_cast<int16_t>(LOWORD(l)), static_cast<int16_t>(HIWORD(l))};
  size_t count = 0;
  int top = 0;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    ControlData* c = controlOf(s, h);
    if (c == nullptr) return;
    count = c->lines.size();
    top = c->top;
  }
  const Layout L = layoutOf(h, count);
  // Tested before the double click is considered, so quick presses on the bar each scroll.
  if (at.x >= L.bar.left && at.x < L.bar.right && at.y >= L.bar.top && at.y < L.bar.bottom) {
    ScrollBarLook b;
    b.rect = L.bar;
    b.max = static_cast<int>(count) - 1;
    b.pos = top;
    b.page = L.shown;
    const int part = scrollBarHit(b, at);
    int step = part == SB_LINEUP ? -1 : part == SB_LINEDOWN ? 1 : part == SB_PAGEUP ? -L.shown
             : part == SB_PAGEDOWN ? L.shown : 0;
    // A negative top would be refused as an index, so it is raised to 0 here; LB_SETTOPINDEX
    // limits the other end. With 10 lines and 6 shown, paging down from 2 asks for 8 and gets 4.
    // From 4 it asks for 10 and is refused, but 4 is already the furthest top.
    SendMessage(h, LB_SETTOPINDEX, static_cast<WPARAM>(std::max(0, top + step)), 0);
    return;
  }
  if (at.y < L.lines.top || at.x < L.lines.left || at.x >= L.lines.right) return;
  const int line = top + static_cast<int>((at.y - L.lines.top) / L.height);
  if (line < 0 || static_cast<size_t>(line) >= count) return;
  // The first press of the pair has already picked the line, so the second is only told and does
  // not toggle it back.
  if (twice) notify(h, LBN_DBLCLK);
  else pickLine(h, line);
}

void keyDown(HWND h, WPARAM key) {
  const bool many = multiple(h);
  bool changed = false;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    ControlData* c = controlOf(s, h);
    if (c == nullptr || c->lines.empty()) return;
    const int last = static_cast<int>(c->lines.size()) - 1;
    const int shown = layoutOf(h, c->lines.size()).shown;
    const int from = many ? c->caretLine : std::max(c->selected, 0);
    int to = from;
    switch (key) {
      case VK_UP: to = from - 1; break;
      case VK_DOWN: to = c->selected < 0 && !many ? 0 : from + 1; break;
      // A page is one line less than fits, so one line stays visible as a guide, but it moves by
      // at least 1.
      case VK_PRIOR: to = from - std::max(1, shown - 1); break;
      case VK_NEXT: to = from + std::max(1, shown - 1); break;
      case VK_HOME: to = 0; break;
      case VK_END: to = last; break;
      case VK_SPACE:
        if (many) {
          ListLine& line = c->lines[static_cast<size_t>(c->caretLine)];
          line.selected = !line.selected;
          changed = true;
        }
        break;
      default: return;
    }
    // Up on the first line or Down on the last stays put, and then nothing is reported as changed.
    to = std::clamp(to, 0, last);
    c->caretLine = to;
    if (!many && c->selected != to) {
      c->selected = to;
      changed = true;
    }
    keepInView(*c, to, shown);
  }
  InvalidateRect(h, nullptr, TRUE);
  if (changed) notify(h, LBN_SELCHANGE);
}

// Runs wholly under the lock, which is recursive because layoutOf() may take it again through
// itemHeight(). Selections made here are not notified; only those of the user are.
LRESULT message(HWND h, UINT m, WPARAM w, LPARAM l, bool* handled) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  ControlData* c = controlOf(s, h);
  *handled = true;
  if (c == nullptr) return LB_ERR;
  const char* text = reinterpret_cast<const char*>(l);
  const bool many = multiple(h);
  switch (m) {
    case LB_ADDSTRING: return insertLine(*c, addPosition(*c, styleOf(h), text ? text : ""), text);
    case LB_INSERTSTRING: {
      const auto at = static_cast<intptr_t>(w);
      // An index of -1 appends, even in a sorted box; an index equal to the count is accepted as
      // well.
      if (at == -1) return insertLine(*c, c->lines.size(), text);
      if (at < 0 || static_cast<size_t>(at) > c->lines.size()) return LB_ERR;
      return insertLine(*c, static_cast<size_t>(at), text);
    }
    case LB_DELETESTRING: {
      if (!validIndex(*c, w)) return LB_ERR;
      const int at = static_cast<int>(w);
      c->lines.erase(c->lines.begin() + at);
      if (c->selected == at) c->selected = -1;
      else if (c->selected > at) --c->selected;
      if (c->caretLine > at) --c->caretLine;
      // A caret on the deleted line keeps its index and so lands on the following line, or on the
      // new last one. In an emptied box both caret and top come to 0.
      c->caretLine = std::clamp(c->caretLine, 0, std::max(0, static_cast<int>(c->lines.size()) - 1));
      c->top = std::clamp(c->top, 0, std::max(0, static_cast<int>(c->lines.size()) - 1));
      return static_cast<LRESULT>(c->lines.size());
    }
    case LB_RESETCONTENT:
      c->lines.clear();
      c->selected = -1;
      c->caretLine = c->top = 0;
      return LB_OKAY;
    case LB_GETCOUNT: return static_cast<LRESULT>(c->lines.size());
    case LB_GETCURSEL: return many ? (c->lines.empty() ? LB_ERR : c->caretLine) : c->selected;
    case LB_SETCURSEL: {
      if (many) return LB_ERR;
      // An index that is no line clears the selection in either case; only the answer tells -1
      // from the rest.
      if (!validIndex(*c, w)) {
        c->selected = -1;
        return static_cast<intptr_t>(w) == -1 ? LB_OKAY : LB_ERR;
      }
      c->selected = c->caretLine = static_cast<int>(w);
      keepInView(*c, c->selected, layoutOf(h, c->lines.size()).shown);
      return c->selected;
    }
    case LB_GETSEL:
      if (!validIndex(*c, w)) return LB_ERR;
      return many ? (c->lines[w].selected ? 1 : 0) : (static_cast<int>(w) == c->selected ? 1 : 0);
    // The parameters are the other way round from most messages here: w is the new state and l the
    // line, with -1 for all lines.
    case LB_SETSEL: {
      if (!many) return LB_ERR;
      const auto at = static_cast<intptr_t>(l);
      if (at == -1) {
        for (ListLine& line : c->lines) line.selected = w != 0;
        return LB_OKAY;
      }
      if (!validIndex(*c, static_cast<WPARAM>(at))) return LB_ERR;
      c->lines[static_cast<size_t>(at)].selected = w != 0;
      return LB_OKAY;
    }
    case LB_GETSELCOUNT: {
      if (!many) return LB_ERR;
      return std::count_if(c->lines.begin(), c->lines.end(), [](const ListLine& line) { return line.selected; });
    }
    case LB_GETSELITEMS: {
      if (!many || l == 0) return LB_ERR;
      int* out = reinterpret_cast<int*>(l);
      LRESULT n = 0;
      // Indexes come out ascending and at most w of them, so the caller's array needs room for w
      // ints.
      for (size_t i = 0; i < c->lines.size() && n < static_cast<LRESULT>(w); ++i)
        if (c->lines[i].selected) out[n++] = static_cast<int>(i);
      return n;
    }
    case LB_GETTEXTLEN: return validIndex(*c, w) ? static_cast<LRESULT>(c->lines[w].text.size()) : LB_ERR;
    case LB_GETTEXT: {
      // The caller's buffer holds LB_GETTEXTLEN + 1 bytes, as on Windows.
      if (!validIndex(*c, w) || l == 0) return LB_ERR;
      const std::string& line = c->lines[w].text;
      memcpy(reinterpret_cast<char*>(l), line.c_str(), line.size() + 1);
      return static_cast<LRESULT>(line.size());
    }
    case LB_GETITEMDATA: return validIndex(*c, w) ? c->lines[w].data : LB_ERR;
    case LB_SETITEMDATA:
      if (!validIndex(*c, w)) return LB_ERR;
      c->lines[w].data = l;
      return LB_OKAY;
    case LB_FINDSTRING: return findLine(*c, w, text, false);
    case LB_FINDSTRINGEXACT: return findLine(*c, w, text, true);
    case LB_SELECTSTRING: {
      if (many) return LB_ERR;
      const LRESULT at = findLine(*c, w, text, false);
      // A failed search leaves selection, caret and scrolling as they were.
      if (at != LB_ERR) {
        c->selected = c->caretLine = static_cast<int>(at);
        keepInView(*c, c->selected, layoutOf(h, c->lines.size()).shown);
      }
      return at;
    }
    case LB_GETTOPINDEX: return c->top;
    case LB_SETTOPINDEX: {
      // Index 0 is accepted in an empty box too, though it names no line.
      if (!validIndex(*c, w) && !(w == 0 && c->lines.empty())) return LB_ERR;
      const int shown = layoutOf(h, c->lines.size()).shown;
      c->top = std::clamp(static_cast<int>(w), 0, std::max(0, static_cast<int>(c->lines.size()) - shown));
      return LB_OKAY;
    }
    case LB_GETCARETINDEX: return c->lines.empty() ? LB_ERR : c->caretLine;
    case LB_SETCARETINDEX:
      if (!validIndex(*c, w)) return LB_ERR;
      c->caretLine = static_cast<int>(w);
      keepInView(*c, c->caretLine, layoutOf(h, c->lines.size()).shown);
      return LB_OKAY;
    case LB_GETITEMHEIGHT: return itemHeight(h);
    case LB_SETTABSTOPS: return setTabStops(h, *c, w, reinterpret_cast<const int*>(l));
    case LB_GETITEMRECT: {
      if (!validIndex(*c, w) || l == 0) return LB_ERR;
      const Layout L = layoutOf(h, c->lines.size());
      const int row = static_cast<int>(w) - c->top;
      *reinterpret_cast<RECT*>(l) =
          RECT{L.lines.left, L.lines.top + row * L.height, L.lines.right, L.lines.top + (row + 1) * L.height};
      return LB_OKAY;
    }
    default: *handled = false; return 0;
  }
}

}  // namespace

namespace platwin {

// The point is in client coordinates. Points on the bar, the border or below the last line give
// false, and *line is then left untouched.
bool listBoxLineAt(HWND h, POINT at, int* line) {
  size_t count = 0;
  int top = 0;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    ControlData* c = controlOf(s, h);
    if (c == nullptr) return false;
    count = c->lines.size();
    top = c->top;
  }
  const Layout L = layoutOf(h, count);
  if (at.x < L.lines.left || at.x >= L.lines.right || at.y < L.lines.top || at.y >= L.lines.bottom) return false;
  const int n = top + static_cast<int>((at.y - L.lines.top) / L.height);
  if (n < 0 || static_cast<size_t>(n) >= count) return false;
  *line = n;
  return true;
}

LRESULT listBoxProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    // Makes a dialog pass arrows and characters to the box instead of using them to move between
    // controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFONT:
    case WM_GETFONT: return controlFontMessage(h, m, w, l);
    case WM_LBUTTONDOWN: mouseDown(h, l, false); return 0;
    case WM_LBUTTONDBLCLK: mouseDown(h, l, true); return 0;
    case WM_KEYDOWN: keyDown(h, w); return 0;
    case WM_SETFOCUS:
      InvalidateRect(h, nullptr, FALSE);
      notify(h, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      InvalidateRect(h, nullptr, FALSE);
      notify(h, LBN_KILLFOCUS);
      return 0;
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint(h); return 0;
    default: break;
  }
  // A message in this range that message() does not know comes back unhandled and goes on to
  // DefWindowProc.
  if (m >= LB_ADDSTRING && m <= LB_FINDSTRINGEXACT) {
    bool handled = false;
    const LRESULT r = message(h, m, w, l, &handled);
    if (handled) {
      // What changes the lines or the selection is drawn again.
      if (m != LB_GETCOUNT && m != LB_GETCURSEL && m != LB_GETSEL && m != LB_GETTEXT && m != LB_GETTEXTLEN &&
          m != LB_GETITEMDATA && m != LB_GETTOPINDEX && m != LB_GETSELCOUNT && m != LB_GETSELITEMS &&
          m != LB_FINDSTRING && m != LB_FINDSTRINGEXACT && m != LB_GETCARETINDEX && m != LB_GETITEMHEIGHT &&
          m != LB_GETITEMRECT && !(styleOf(h) & LBS_NOREDRAW))
        InvalidateRect(h, nullptr, TRUE);
      return r;
    }
  }
  return DefWindowProc(h, m, w, l);
}

}  // namespace platwin
