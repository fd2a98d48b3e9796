/* The report list ("SysListView32" in report view): a header of column
 * titles over rows, each row a text per column, an image of the small
 * image list, a data word and the states selected and focused. Rows are
 * kept in the order of their first texts with LVS_SORTASCENDING. The
 * user's clicks select rows (Ctrl toggles one), a double click is told
 * with NM_DBLCLK, arrows move the focus; every change of a row's state is
 * told with LVN_ITEMCHANGED. The LVM_ messages are answered as Windows
 * does for the report view. */
#include <string.h>
#include <strings.h>

#include <algorithm>

#include "../dlgstate.h"
#include "tarvexplat/commctrl.h"

using namespace platwin;

namespace {

// Bound on the rows and columns one list holds.
constexpr size_t kMaxRows = 100000;
// This bounds both the inserted columns and the texts setText lets a row grow to, so a stray
// column number cannot make a row allocate without limit.
constexpr size_t kMaxColumns = 64;
constexpr int kImageSide = 16;
constexpr int kMargin = 2;

// The states kept here are only LVIS_FOCUSED and LVIS_SELECTED; insertRow and setStates both mask
// other bits away. The vector of texts may be shorter than the list's columns, so read it through
// textOf and not by index.
struct Row {
  std::vector<std::string> texts;  // by column; missing ones are empty
  int image = -1;
  LPARAM data = 0;
  UINT state = 0;
};

struct Column {
  std::string title;
  int width = 60;
};

struct ListView {
  std::vector<Column> columns;
  std::vector<Row> rows;
  // A borrowed handle: replacing it hands the old one back to the caller, and nothing here
  // destroys either.
  HIMAGELIST small = nullptr;
  int top = 0;  // the first row shown
};

// The list's record, made on first use (null for a handle that is no
// window). Called with the state locked.
ListView* listOf(State& s, HWND h) {
  ControlData* c = controlOf(s, h);
  if (c == nullptr) return nullptr;
  if (!c->own) c->own = std::make_shared<ListView>();
  // The cast is unchecked. It holds only for windows whose own record was made here, so listOf
  // must not be called with the handle of another control class.
  return static_cast<ListView*>(c->own.get());
}

DWORD styleOf(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)); }

int fontHeight(HWND h) {
  HDC dc = CreateCompatibleDC(nullptr);
  // Without a device context a plausible height stands in, so that layouts can still be computed.
  if (dc == nullptr) return 16;
  selectControlFont(h, dc);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  DeleteDC(dc);
  return std::max<LONG>(1, tm.tmHeight);
}

// Worked out afresh by layoutOf at each use and not stored, so it follows a change of font, style
// or window size without any update step.
struct Layout {
  RECT inner{};
  int header = 0;  // height of the header
  int row = 0;     // height of a row
  int shown = 1;   // whole rows that fit
};

// With a font 13 high and no border the header takes 13 + 2 * 2 = 17 and a row max(13, 16) + 2 =
// 18. A client area 200 high then shows (200 - 17) / 18 = 10 whole rows. The row height is at
// least 18, so callers may divide by it.
Layout layoutOf(HWND h) {
  Layout L;
  GetClientRect(h, &L.inner);
  if ((styleOf(h) & WS_BORDER) || (GetWindowLong(h, GWL_EXSTYLE) & WS_EX_CLIENTEDGE))
    L.inner = RECT{L.inner.left + 1, L.inner.top + 1, L.inner.right - 1, L.inner.bottom - 1};
  const int text = fontHeight(h);
  L.header = text + 2 * kMargin;
  L.row = std::max(text, kImageSide) + kMargin;
  // At least one row counts as shown even in a window lower than its header; keepInView relies on
  // a window of one row or more.
  L.shown = std::max(1, static_cast<int>((L.inner.bottom - L.inner.top - L.header) / L.row));
  return L;
}

// The sign is tested before the cast, as a negative index would otherwise become a huge unsigned
// one.
bool validRow(const ListView& v, intptr_t i) { return i >= 0 && static_cast<size_t>(i) < v.rows.size(); }

// Moves top by the least that brings the row into the window: with top 0 and 10 rows shown, row 12
// gives top 3, so that rows 3 to 12 show. The last clamp keeps the window from running past the
// end, and gives 0 when the rows all fit.
void keepInView(ListView& v, int row, int shown) {
  if (row < 0) return;
  if (row < v.top) v.top = row;
  if (row >= v.top + shown) v.top = row - shown + 1;
  v.top = std::clamp(v.top, 0, std::max(0, static_cast<int>(v.rows.size()) - shown));
}

// One row's change, copied out while the lock is held. It carries the data word too, so that
// telling the parent later needs no look at the rows, which a handler may have altered by then.
struct Change {
  int row;
  UINT before, after;
  LPARAM data;
};

// A null change is for the click codes: the state fields then stay zero and only the row is told,
// -1 when the click met none.
void notify(HWND h, UINT code, int row, const Change* change) {
  HWND parent = GetParent(h);
  if (parent == nullptr) return;
  NMLISTVIEW nm{};
  nm.hdr.hwndFrom = h;
  nm.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(h));
  nm.hdr.code = code;
  nm.iItem = row;
  if (change != nullptr) {
    nm.uOldState = change->before;
    nm.uNewState = change->after;
    nm.uChanged = LVIF_STATE;
    nm.lParam = change->data;
  }
  SendMessage(parent, WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
}

// Call this after the lock guard's scope has ended, since the parent's handler runs inside
// SendMessage and may send messages back to the list. An empty vector sends nothing and repaints
// nothing.
void tell(HWND h, const std::vector<Change>& changes) {
  for (const Change& c : changes) notify(h, LVN_ITEMCHANGED, c.row, &c);
  if (!changes.empty()) InvalidateRect(h, nullptr, TRUE);
}

// Sets the state bits of mask on one row (or every row for -1) to state;
// a focus or a selection of a single-selection list taken from the other
// rows. Called with the state locked; the changes are told afterwards.
void setStates(ListView& v, DWORD style, intptr_t index, UINT state, UINT mask, std::vector<Change>& out) {
  mask &= LVIS_FOCUSED | LVIS_SELECTED;
  // Only the bits in m are replaced, and a Change is recorded only if the result differs. A
  // focused row given LVIS_SELECTED under a mask of both bits ends selected and no longer focused;
  // giving it the same again records nothing.
  auto apply = [&](size_t i, UINT bits, UINT m) {
    Row& r = v.rows[i];
    const UINT after = (r.state & ~m) | (bits & m);
    if (after != r.state) out.push_back(Change{static_cast<int>(i), r.state, after, r.data});
    r.state = after;
  };
  if (index == -1) {
    // The focus belongs to one row at most, so it is dropped from the mask when a call addresses
    // every row.
    for (size_t i = 0; i < v.rows.size(); ++i) apply(i, state, mask & ~LVIS_FOCUSED);
    return;
  }
  if (!validRow(v, index)) return;
  // The bits that must leave the other rows. They are cleared before the target row is set, so the
  // parent hears of the loss before the gain.
  UINT taken = 0;
  if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) taken |= LVIS_FOCUSED;
  if ((style & LVS_SINGLESEL) && (mask & LVIS_SELECTED) && (state & LVIS_SELECTED)) taken |= LVIS_SELECTED;
  if (taken != 0)
    for (size_t i = 0; i < v.rows.size(); ++i)
      if (static_cast<intptr_t>(i) != index) apply(i, 0, taken);
  apply(static_cast<size_t>(index), state, mask);
}

std::string textOf(const Row& r, int column) {
  return column >= 0 && static_cast<size_t>(column) < r.texts.size() ? r.texts[static_cast<size_t>(column)] : "";
}

void setText(Row& r, int column, const char* text) {
  if (column < 0 || static_cast<size_t>(column) >= kMaxColumns) return;
  // Columns skipped over get empty texts: a row with one text that is given column 3 grows to
  // four, with columns 1 and 2 empty.
  if (r.texts.size() <= static_cast<size_t>(column)) r.texts.resize(static_cast<size_t>(column) + 1);
  r.texts[static_cast<size_t>(column)] = text != nullptr ? text : "";
}

// The size counts the closing null, so "Report" into a buffer of 5 stores "Repo" and returns 4. A
// null buffer or a size of zero or less is left untouched and gives 0.
LRESULT copyText(const std::string& text, char* out, int size) {
  if (out == nullptr || size <= 0) return 0;
  const size_t n = std::min(text.size(), static_cast<size_t>(size) - 1);
  memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<LRESULT>(n);
}

// Returns the row's actual index, which in a sorted list may differ from the one asked for, or -1
// on failure. Only a whole row can be inserted, hence the refusal of a nonzero iSubItem; the other
// columns are filled afterwards through setRow.
LRESULT insertRow(HWND h, const LVITEM* item) {
  if (item == nullptr) return -1;
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  ListView* v = listOf(s, h);
  if (v == nullptr || v->rows.size() >= kMaxRows || item->iSubItem != 0) return -1;
  Row r;
  if (item->mask & LVIF_TEXT) setText(r, 0, item->pszText);
  if (item->mask & LVIF_IMAGE) r.image = item->iImage;
  if (item->mask & LVIF_PARAM) r.data = item->lParam;
  if (item->mask & LVIF_STATE) r.state = item->state & item->stateMask & (LVIS_FOCUSED | LVIS_SELECTED);
  // An index past the end appends and a negative one inserts at the front. In a sorted list this
  // value is replaced below.
  size_t at = std::clamp<intptr_t>(item->iItem, 0, static_cast<intptr_t>(v->rows.size()));
  const DWORD style = styleOf(h);
  if (style & (LVS_SORTASCENDING | LVS_SORTDESCENDING)) {
    const bool down = (style & LVS_SORTDESCENDING) != 0;
    const std::string key = textOf(r, 0);
    at = 0;
    while (at < v->rows.size()) {
      const int cmp = strcasecmp(textOf(v->rows[at], 0).c_str(), key.c_str());
      // The comparison is strict, so a new row goes behind those with an equal key: "apple"
      // inserted into "Apple", "pear" passes the first, stops at the second and lands at 1. If
      // both sort styles are set, descending wins.
      if (down ? cmp < 0 : cmp > 0) break;
      ++at;
    }
  }
  v->rows.insert(v->rows.begin() + static_cast<std::ptrdiff_t>(at), std::move(r));
  InvalidateRect(h, nullptr, TRUE);
  return static_cast<LRESULT>(at);
}

// Serves LVM_SETITEM and, with a mask of the text alone, LVM_SETITEMTEXT. The inner block ends the
// lock before tell runs the parent's handler.
LRESULT setRow(HWND h, const LVITEM* item) {
  if (item == nullptr) return FALSE;
  std::vector<Change> changes;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    ListView* v = listOf(s, h);
    if (v == nullptr || !validRow(*v, item->iItem)) return FALSE;
    Row& r = v->rows[static_cast<size_t>(item->iItem)];
    if (item->mask & LVIF_TEXT) setText(r, item->iSubItem, item->pszText);
    // Image, data word and states belong to the whole row, so they are taken only from an item
    // that addresses column 0.
    if (item->iSubItem == 0) {
      if (item->mask & LVIF_IMAGE) r.image = item->iImage;
      if (item->mask & LVIF_PARAM) r.data = item->lParam;
      if (item->mask & LVIF_STATE) setStates(*v, styleOf(h), item->iItem, item->state, item->stateMask, changes);
    }
  }
  InvalidateRect(h, nullptr, TRUE);
  tell(h, changes);
  return TRUE;
}

LRESULT getRow(HWND h, LVITEM* item) {
  if (item == nullptr) return FALSE;
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  ListView* v = listOf(s, h);
  if (v == nullptr || !validRow(*v, item->iItem)) return FALSE;
  const Row& r = v->rows[static_cast<size_t>(item->iItem)];
  // The text is copied into the caller's own buffer while the lock is held, so no pointer into the
  // row's string leaves this function.
  if (item->mask & LVIF_TEXT) copyText(textOf(r, item->iSubItem), item->pszText, item->cchTextMax);
  if (item->mask & LVIF_IMAGE) item->iImage = r.image;
  if (item->mask & LVIF_PARAM) item->lParam = r.data;
  if (item->mask & LVIF_STATE) item->state = r.state & item->stateMask;
  return TRUE;
}

// An index of -1 addresses every row and so passes the range check; setStates gives it that
// meaning.
LRESULT changeStates(HWND h, intptr_t index, const LVITEM* item) {
  if (item == nullptr) return FALSE;
  std::vector<Change> changes;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    ListView* v = listOf(s, h);
    if (v == nullptr || (index != -1 && !validRow(*v, index))) return FALSE;
    setStates(*v, styleOf(h), index, item->state, item->stateMask, changes);
  }
  tell(h, changes);
  return TRUE;
}

// The search starts after start, so -1 begins at row 0 and each answer can be passed back in. With
// rows 2 and 5 selected, LVNI_SELECTED gives 2, then 5, then -1. With neither flag set, want is 0
// and the next row matches whatever its state.
LRESULT nextRow(HWND h, intptr_t start, UINT flags) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  ListView* v = listOf(s, h);
  if (v == nullptr) return -1;
  const UINT want = (flags & LVNI_FOCUSED ? LVIS_FOCUSED : 0u) | (flags & LVNI_SELECTED ? LVIS_SELECTED : 0u);
  for (size_t i = start < 0 ? 0 : static_cast<size_t>(start) + 1; i < v->rows.size(); ++i)
    if ((v->rows[i].state & want) == want) return static_cast<LRESULT>(i);
  return -1;
}

// The row under a point of the client area, -1 for none.
int rowAt(HWND h, POINT at) {
  const Layout L = layoutOf(h);
  if (at.y < L.inner.top + L.header || at.y >= L.inner.bottom || at.x < L.inner.left || at.x >= L.inner.right)
    return -1;
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  ListView* v = listOf(s, h);
  if (v == nullptr) return -1;
  // With top 3, a header of 17 and rows of 18, a click at y 60 gives 3 + (60 - 17) / 18 = 5.
  // Points in the header were turned away above, so the division never sees a negative number.
  const int row = v->top + (at.y - L.inner.top - L.header) / L.row;
  return validRow(*v, row) ? row : -1;
}

void mouseDown(HWND h, LPARAM l, bool twice) {
  SetFocus(h);
  // The halves are read as signed, since client coordinates can be negative.
  const POINT at{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
  const int row = rowAt(h, at);
  // Ctrl has no toggling effect in a single-selection list; the click is then handled as a plain
  // one.
  const bool toggle = (GetKeyState(VK_CONTROL) & 0x8000) != 0 && !(styleOf(h) & LVS_SINGLESEL);
  std::vector<Change> changes;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    ListView* v = listOf(s, h);
    if (v == nullptr) return;
    if (row < 0) {
      // A plain click beside the rows clears the selection but leaves the focus where it was, as
      // only LVIS_SELECTED is in the mask.
      if (!toggle) setStates(*v, styleOf(h), -1, 0, LVIS_SELECTED, changes);
    } else if (toggle) {
      const UINT now = v->rows[static_cast<size_t>(row)].state;
      // The XOR flips the selected bit while the focus is set in any case, so a Ctrl click that
      // deselects a row still moves the focus to it.
      setStates(*v, styleOf(h), row, (now ^ LVIS_SELECTED) | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED, changes);
    } else {
      // The other rows lose only their selection here; the call after the loop takes the focus
      // from its old row.
      for (size_t i = 0; i < v->rows.size(); ++i)
        if (static_cast<int>(i) != row) setStates(*v, styleOf(h), static_cast<intptr_t>(i), 0, LVIS_SELECTED, changes);
      setStates(*v, styleOf(h), row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED, changes);
    }
  }
  tell(h, changes);
  // Sent after the state changes, so a parent that asks for the selection on NM_CLICK or NM_DBLCLK
  // finds it already updated.
  notify(h, twice ? NM_DBLCLK : NM_CLICK, row, nullptr);
}

void keyDown(HWND h, WPARAM key) {
  if (key != VK_UP && key != VK_DOWN && key != VK_HOME && key != VK_END) return;
  std::vector<Change> changes;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    ListView* v = listOf(s, h);
    if (v == nullptr || v->rows.empty()) return;
    // With no focused row, row 0 stands for it, so Down then goes to row 1 and Up to row 0.
    int focus = 0;
    for (size_t i = 0; i < v->rows.size(); ++i)
      if (v->rows[i].state & LVIS_FOCUSED) focus = static_cast<int>(i);
    const int last = static_cast<int>(v->rows.size()) - 1;
    int to = key == VK_UP ? focus - 1 : key == VK_DOWN ? focus + 1 : key == VK_HOME ? 0 : last;
    // The ends do not wrap: Down on the last of five rows gives 5, clamped back to 4.
    to = std::clamp(to, 0, last);
    for (size_t i = 0; i < v->rows.size(); ++i)
      if (static_cast<int>(i) != to) setStates(*v, styleOf(h), static_cast<intptr_t>(i), 0, LVIS_SELECTED, changes);
    setStates(*v, styleOf(h), to, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED, changes);
    keepInView(*v, to, layoutOf(h).shown);
  }
  tell(h, changes);
}

// A text cut to fit a width (Windows-1252 bytes for the GDI).
std::string fitted(HDC dc, const std::string& utf8, int width) {
  std::string t = gdiText(utf8);
  SIZE sz{};
  // Takes one byte at a time off the end and measures again, so the font must already be selected
  // into dc. A negative width, as in a very narrow column, ends with an empty text.
  while (!t.empty()) {
    GetTextExtentPoint32(dc, t.c_str(), static_cast<int>(t.size()), &sz);
    if (sz.cx <= width) break;
    t.pop_back();
  }
  return t;
}

void paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (dc == nullptr) return;
  const Layout L = layoutOf(h);
  RECT client;
  GetClientRect(h, &client);
  fillSys(dc, client, COLOR_WINDOW);
  if ((styleOf(h) & WS_BORDER) || (GetWindowLong(h, GWL_EXSTYLE) & WS_EX_CLIENTEDGE))
    drawEdge(dc, client, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
  // This has to come before the calls to fitted below, which measure with whatever font the
  // context holds.
  selectControlFont(h, dc);
  SetBkMode(dc, TRANSPARENT);
  // Painting works on a copy, so the lock is not held through the drawing calls and the rows
  // cannot change halfway through a paint.
  ListView copy;
  bool focused = GetFocus() == h;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (ListView* v = listOf(s, h)) copy = *v;
  }
  // The header: each column's title on a raised face.
  int x = L.inner.left;
  for (const Column& c : copy.columns) {
    const RECT cell{x, L.inner.top, std::min<LONG>(x + c.width, L.inner.right), L.inner.top + L.header};
    // The cell's right edge was cut at the inner area, so the first column that starts at or
    // beyond that edge ends the header.
    if (cell.left >= cell.right) break;
    fillSys(dc, cell, COLOR_BTNFACE);
    drawEdge(dc, cell, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    const std::string t = fitted(dc, c.title, c.width - 2 * kMargin);
    TextOut(dc, x + kMargin, L.inner.top + kMargin, t.c_str(), static_cast<int>(t.size()));
    x += c.width;
  }
  // Without the focus the selection stays in the rows but is not drawn, unless the style asks for
  // it.
  const bool showSelection = focused || (styleOf(h) & LVS_SHOWSELALWAYS);
  for (int i = copy.top; i < static_cast<int>(copy.rows.size()) && i < copy.top + L.shown; ++i) {
    const Row& r = copy.rows[static_cast<size_t>(i)];
    const int y = L.inner.top + L.header + (i - copy.top) * L.row;
    const bool selected = showSelection && (r.state & LVIS_SELECTED);
    int left = L.inner.left;
    const int textY = y + (L.row - fontHeight(h)) / 2;
    for (size_t c = 0; c < copy.columns.size(); ++c) {
      const int width = copy.columns[c].width;
      int tx = left + kMargin;
      if (c == 0 && copy.small != nullptr) {
        if (r.image >= 0) ImageList_Draw(copy.small, r.image, dc, tx, y + (L.row - kImageSide) / 2, ILD_TRANSPARENT);
        // The room for an image is kept even for a row without one, so that the first texts line
        // up. In a column 60 wide the text then starts at 20 and has 60 - 20 - 2 = 38 left.
        tx += kImageSide + kMargin;
      }
      const std::string t = fitted(dc, textOf(r, static_cast<int>(c)), left + width - tx - kMargin);
      if (selected && c == 0) {
        SIZE sz{};
        GetTextExtentPoint32(dc, t.c_str(), static_cast<int>(t.size()), &sz);
        // The highlight covers just the first column's text with a pixel either side, cut at the
        // column's edge, and not the whole row.
        fillSys(dc, RECT{tx - 1, y, std::min<LONG>(tx + sz.cx + 1, left + width), y + L.row}, COLOR_HIGHLIGHT);
      }
      SetTextColor(dc, GetSysColor(selected && c == 0 ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      TextOut(dc, tx, textY, t.c_str(), static_cast<int>(t.size()));
      left += width;
    }
  }
  EndPaint(h, &ps);
}

}  // namespace

namespace platwin {

LRESULT listViewProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    // Inside a dialog the arrow keys would otherwise be used to move between controls and not
    // reach keyDown.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_SETFONT:
    case WM_GETFONT: return controlFontMessage(h, m, w, l);
    case WM_LBUTTONDOWN: mouseDown(h, l, false); return 0;
    case WM_LBUTTONDBLCLK: mouseDown(h, l, true); return 0;
    case WM_KEYDOWN: keyDown(h, w); return 0;
    case WM_MOUSEWHEEL: {
      const int notches = static_cast<short>(HIWORD(w)) / 120;
      State& s = state();
      std::lock_guard<std::recursive_mutex> g(s.lock);
      if (ListView* v = listOf(s, h)) {
        v->top -= 3 * notches;
        // The row passed is top itself brought into range, so the call serves to clamp top after
        // the wheel has moved it. A delta of -240 is -2 notches and moves top down by 6 rows, or
        // fewer near the end.
        keepInView(*v, std::clamp(v->top, 0, std::max(0, static_cast<int>(v->rows.size()) - 1)), layoutOf(h).shown);
      }
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    // Whether the selection is drawn depends on the focus, so a gain or loss of it needs a
    // repaint.
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    // paint fills the whole client area itself, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint(h); return 0;
    case LVM_INSERTITEM: return insertRow(h, reinterpret_cast<const LVITEM*>(l));
    case LVM_SETITEM: return setRow(h, reinterpret_cast<const LVITEM*>(l));
    case LVM_GETITEM: return getRow(h, reinterpret_cast<LVITEM*>(l));
    case LVM_SETITEMSTATE: return changeStates(h, static_cast<intptr_t>(w), reinterpret_cast<const LVITEM*>(l));
    case LVM_SETITEMTEXT: {
      auto* item = reinterpret_cast<const LVITEM*>(l);
      if (item == nullptr) return FALSE;
      // A copy is changed, so the caller's item keeps its own index and mask. The row comes from
      // wParam, the column from iSubItem.
      LVITEM copy = *item;
      copy.iItem = static_cast<int>(w);
      copy.mask = LVIF_TEXT;
      return setRow(h, &copy);
    }
    case LVM_GETNEXTITEM: return nextRow(h, static_cast<intptr_t>(w), static_cast<UINT>(l));
    // These messages share one lock and lookup. The pure queries return from inside the switch;
    // those that change the list set answer and break, which leads to the repaint below once the
    // lock is released.
    case LVM_SETIMAGELIST:
    case LVM_INSERTCOLUMN:
    case LVM_GETCOLUMNWIDTH:
    case LVM_GETITEMCOUNT:
    case LVM_GETITEMSTATE:
    case LVM_GETITEMTEXT:
    case LVM_GETSELECTEDCOUNT:
    case LVM_DELETEITEM:
    case LVM_DELETEALLITEMS:
    case LVM_ENSUREVISIBLE:
    case LVM_GETTOPINDEX:
    case LVM_GETITEMRECT: {
      LRESULT answer = 0;
      {
        State& s = state();
        std::lock_guard<std::recursive_mutex> g(s.lock);
        ListView* v = listOf(s, h);
        if (v == nullptr) return 0;
        const intptr_t i = static_cast<intptr_t>(w);
        switch (m) {
          case LVM_SETIMAGELIST: {
            if (w != LVSIL_SMALL) return 0;
            answer = reinterpret_cast<LRESULT>(v->small);
            v->small = reinterpret_cast<HIMAGELIST>(l);
            break;
          }
          case LVM_INSERTCOLUMN: {
            auto* col = reinterpret_cast<const LVCOLUMN*>(l);
            if (col == nullptr || v->columns.size() >= kMaxColumns) return -1;
            Column c;
            if ((col->mask & LVCF_TEXT) && col->pszText != nullptr) c.title = col->pszText;
            if (col->mask & LVCF_WIDTH) c.width = std::clamp(col->cx, 0, 32767);
            // The index is brought into 0 to the column count: 9 in a list of two columns appends
            // at 2, and 2 is the answer.
            const size_t at = std::min(static_cast<size_t>(std::max<intptr_t>(i, 0)), v->columns.size());
            v->columns.insert(v->columns.begin() + static_cast<std::ptrdiff_t>(at), std::move(c));
            answer = static_cast<LRESULT>(at);
            break;
          }
          case LVM_GETCOLUMNWIDTH:
            return i >= 0 && static_cast<size_t>(i) < v->columns.size() ? v->columns[static_cast<size_t>(i)].width : 0;
          case LVM_GETITEMCOUNT: return static_cast<LRESULT>(v->rows.size());
          case LVM_GETITEMSTATE:
            return validRow(*v, i) ? static_cast<LRESULT>(v->rows[static_cast<size_t>(i)].state & static_cast<UINT>(l))
                                   : 0;
          case LVM_GETITEMTEXT: {
            auto* item = reinterpret_cast<LVITEM*>(l);
            if (item == nullptr || !validRow(*v, i)) return 0;
            return copyText(textOf(v->rows[static_cast<size_t>(i)], item->iSubItem), item->pszText, item->cchTextMax);
          }
          case LVM_GETSELECTEDCOUNT:
            return std::count_if(v->rows.begin(), v->rows.end(), [](const Row& r) { return r.state & LVIS_SELECTED; });
          case LVM_DELETEITEM:
            if (!validRow(*v, i)) return FALSE;
            v->rows.erase(v->rows.begin() + i);
            answer = TRUE;
            break;
          case LVM_DELETEALLITEMS:
            v->rows.clear();
            v->top = 0;
            answer = TRUE;
            break;
          case LVM_ENSUREVISIBLE:
            if (!validRow(*v, i)) return FALSE;
            keepInView(*v, static_cast<int>(i), layoutOf(h).shown);
            answer = TRUE;
            break;
          case LVM_GETTOPINDEX: return v->top;
          case LVM_GETITEMRECT: {
            auto* r = reinterpret_cast<RECT*>(l);
            if (r == nullptr || !validRow(*v, i)) return FALSE;
            const Layout L = layoutOf(h);
            // A row scrolled out of view still gets a rectangle, outside the row area: with top 3,
            // row 1 lies at 17 - 2 * 18 = -19.
            const int y = L.inner.top + L.header + (static_cast<int>(i) - v->top) * L.row;
            *r = RECT{L.inner.left, y, L.inner.right, y + L.row};
            return TRUE;
          }
          default: break;
        }
      }
      InvalidateRect(h, nullptr, TRUE);
      return answer;
    }
    default: break;
  }
  return DefWindowProc(h, m, w, l);
}

}  // namespace platwin
