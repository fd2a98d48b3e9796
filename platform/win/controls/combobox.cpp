/* The built-in "COMBOBOX" class: a list of lines (a text and a data word
 * each) and one selected line, answering the CB_ messages as Windows does;
 * drawn as a box with the selected line (or an edit part, CBS_DROPDOWN)
 * and a button that drops the list down below it as a pop-up list box
 * ("ComboLBox") holding the capture until a line is picked or the list is
 * left. */
#include <string.h>
#include <strings.h>

#include <algorithm>

#include "tarvexplat/controls.h"
#include "../dlgstate.h"
#include "../winstate.h"

using namespace platwin;

namespace {

// Lines a box holds at most; past that CB_ADDSTRING answers CB_ERRSPACE.
constexpr size_t kMaxLines = 32767;

// Callers hold s.lock while they use the pointer, since it leads into the window's own record. A
// handle that is unknown, a window being destroyed and a window with no combo record all give
// null, so each caller tests for it.
ComboBox* comboOf(State& s, HWND box) {
  Window* w = find(s, box);
  return (w != nullptr && !w->destroying) ? w->combo.get() : nullptr;
}

// The sign test lets callers pass a selection of -1 straight in: as a WPARAM it is a huge number,
// and the cast turns it back into -1, which is refused. With 3 lines, 0 to 2 pass.
bool validIndex(const ComboBox& c, WPARAM index) {
  return static_cast<intptr_t>(index) >= 0 && index < c.lines.size();
}

// Where CB_ADDSTRING puts a text: the end, or its place among sorted lines
// (after equal ones).
size_t addPosition(const ComboBox& c, DWORD style, const char* text) {
  if ((style & CBS_SORT) == 0) return c.lines.size();
  // The scan stops at the first greater line, so it counts on the lines being in order already.
  // With "apple" and "Pear" held, "pear" passes both (the second compares equal) and gets position
  // 2.
  size_t at = 0;
  while (at < c.lines.size() && strcasecmp(c.lines[at].first.c_str(), text) <= 0) ++at;
  return at;
}

// The caller makes sure that at is no greater than the number of lines; the number itself means
// the end. A null text is stored as an empty line, and the data word starts at 0.
LRESULT insertLine(ComboBox& c, size_t at, const char* text) {
  if (c.lines.size() >= kMaxLines) return CB_ERRSPACE;
  c.lines.insert(c.lines.begin() + static_cast<std::ptrdiff_t>(at), {text != nullptr ? text : "", 0});
  if (c.selected >= 0 && static_cast<size_t>(c.selected) >= at) ++c.selected;
  return static_cast<LRESULT>(at);
}

// The first line after start (-1: from the top), wrapping once round, whose
// text begins with (prefix) or equals (exact) the text, compared without
// case; CB_ERR when none does.
LRESULT findLine(const ComboBox& c, WPARAM start, const char* text, bool exact) {
  if (text == nullptr || c.lines.empty()) return CB_ERR;
  const size_t n = c.lines.size();
  const size_t first = validIndex(c, start) ? static_cast<size_t>(start) + 1 : 0;
  const size_t length = strlen(text);
  for (size_t k = 0; k < n; ++k) {
    const size_t i = (first + k) % n;
    const std::string& line = c.lines[i].first;
    // The prefix test needs a line at least as long as the text. An empty prefix has length 0 and
    // so hits the first line looked at, while an empty exact text hits only an empty line.
    const bool hit = exact ? strcasecmp(line.c_str(), text) == 0
                           : line.size() >= length && strncasecmp(line.c_str(), text, length) == 0;
    if (hit) return static_cast<LRESULT>(i);
  }
  return CB_ERR;
}

}  // namespace

namespace {

// The CB_ messages on the lines; handled false for any other message.
LRESULT lineMessage(HWND box, UINT message, WPARAM w, LPARAM l, bool* handled) {
  // The lock is held for the whole message, which works because nothing below sends messages to
  // other windows. Redrawing, the edit part and the notices are left to the callers, after the
  // lock is released.
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  ComboBox* c = comboOf(s, box);
  *handled = true;
  if (c == nullptr) return CB_ERR;
  const char* text = reinterpret_cast<const char*>(l);
  switch (message) {
    case CB_ADDSTRING: return insertLine(*c, addPosition(*c, find(s, box)->style, text ? text : ""), text);
    case CB_INSERTSTRING: {
      // The signed cast makes -1 recognisable as "at the end". The position is taken as given,
      // even in a CBS_SORT box, and a position equal to the count is allowed and also appends.
      const auto at = static_cast<intptr_t>(w);
      if (at == -1) return insertLine(*c, c->lines.size(), text);
      if (at < 0 || static_cast<size_t>(at) > c->lines.size()) return CB_ERR;
      return insertLine(*c, static_cast<size_t>(at), text);
    }
    case CB_DELETESTRING: {
      if (!validIndex(*c, w)) return CB_ERR;
      const int at = static_cast<int>(w);
      c->lines.erase(c->lines.begin() + at);
      if (c->selected == at) c->selected = -1;
      else if (c->selected > at) --c->selected;
      return static_cast<LRESULT>(c->lines.size());
    }
    case CB_RESETCONTENT:
      c->lines.clear();
      c->selected = -1;
      return CB_OKAY;
    case CB_GETCOUNT: return static_cast<LRESULT>(c->lines.size());
    case CB_GETCURSEL: return c->selected;
    case CB_SETCURSEL:
      // An index of -1 is the normal way to clear the selection, and it answers CB_ERR just as an
      // index out of range does.
      if (!validIndex(*c, w)) {
        c->selected = -1;
        return CB_ERR;
      }
      c->selected = static_cast<int>(w);
      return c->selected;
    case CB_GETLBTEXTLEN:
      return validIndex(*c, w) ? static_cast<LRESULT>(c->lines[w].first.size()) : CB_ERR;
    case CB_GETLBTEXT: {
      // The caller's buffer holds CB_GETLBTEXTLEN + 1 bytes, as on Windows.
      if (!validIndex(*c, w) || l == 0) return CB_ERR;
      const std::string& line = c->lines[w].first;
      // The extra byte is the closing zero that c_str() guarantees; the length answered leaves it
      // out.
      memcpy(reinterpret_cast<char*>(l), line.c_str(), line.size() + 1);
      return static_cast<LRESULT>(line.size());
    }
    // A stored data word of -1 reads the same as CB_ERR, so the answer alone can't tell the two
    // apart.
    case CB_GETITEMDATA: return validIndex(*c, w) ? c->lines[w].second : CB_ERR;
    case CB_SETITEMDATA:
      if (!validIndex(*c, w)) return CB_ERR;
      c->lines[w].second = l;
      return CB_OKAY;
    case CB_FINDSTRING: return findLine(*c, w, text, false);
    case CB_FINDSTRINGEXACT: return findLine(*c, w, text, true);
    case CB_SELECTSTRING: {
      const LRESULT at = findLine(*c, w, text, false);
      // A search without a hit leaves the earlier selection standing.
      if (at != CB_ERR) c->selected = static_cast<int>(at);
      return at;
    }
    default: *handled = false; return 0;
  }
}

}  // namespace

namespace {

constexpr int kEditId = 1001;  // the edit part's id, as on Windows

DWORD styleOf(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)); }
// The low two bits of the style hold the kind as a number from 1 to 3 (CBS_SIMPLE, CBS_DROPDOWN,
// CBS_DROPDOWNLIST), so they are compared as a whole and not tested as single flags.
UINT kindOf(HWND h) { return styleOf(h) & 3u; }
bool editable(HWND h) { return kindOf(h) == CBS_DROPDOWN || kindOf(h) == CBS_SIMPLE; }

// The box without its list: the font's height and the edges.
int closedHeight(HWND h) {
  // A memory context is enough to measure the font, so this also works before the box is first
  // painted. A font 16 high gives a box of 24; without a context the answer is a plain 20.
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return 20;
  selectControlFont(h, dc);
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  DeleteDC(dc);
  return tm.tmHeight + 8;
}

int buttonWidth() { return GetSystemMetrics(SM_CXVSCROLL); }

// A copy of the box's state taken under the lock, so that callers can send messages and draw
// without holding it. It goes stale as soon as a message is sent that may change the box. The
// defaults describe a box with no record or nothing selected.
struct Snapshot {
  int selected = -1;
  std::string text;  // the selected line's
  bool dropped = false;
  HWND list = nullptr, edit = nullptr;
  int droppedHeight = 0;
  size_t count = 0;
};

Snapshot snapshot(HWND h) {
  Snapshot out;
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  ComboBox* c = comboOf(s, h);
  if (c == nullptr) return out;
  out.selected = c->selected;
  // With nothing selected the -1 fails validIndex, and the text stays empty.
  if (validIndex(*c, static_cast<WPARAM>(c->selected))) out.text = c->lines[static_cast<size_t>(c->selected)].first;
  out.dropped = c->dropped;
  out.list = c->list;
  out.edit = c->edit;
  out.droppedHeight = c->droppedHeight;
  out.count = c->lines.size();
  return out;
}

void notify(HWND h, WORD code) { notifyParent(h, code); }

// The selected line is shown: drawn again, and put in the edit part.
void setSyncing(HWND h, bool on) {
  // WM_COMMAND reads this flag and passes on no notice of the edit part while it is set.
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (ComboBox* c = comboOf(s, h)) c->syncing = on;
}

// Text put in the edit part by the box itself: not the user's change.
void setEditText(HWND h, HWND edit, const char* text) {
  // A one-line edit sends EN_UPDATE and EN_CHANGE from inside WM_SETTEXT, so the flag has to be up
  // before the send and may come down right after it. Otherwise the parent would get
  // CBN_EDITCHANGE for the box's own change.
  setSyncing(h, true);
  SendMessage(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
  setSyncing(h, false);
}

void showSelection(HWND h) {
  const Snapshot now = snapshot(h);
  if (now.edit != nullptr && now.selected >= 0) {
    setEditText(h, now.edit, now.text.c_str());
    // The whole text is selected, so the next character typed replaces it.
    SendMessage(now.edit, EM_SETSEL, 0, -1);
  }
  InvalidateRect(h, nullptr, FALSE);
}

// The user moves the selection (closed box, or the list's caret while it
// is down): told with CBN_SELCHANGE.
void userSelect(HWND h, int line) {
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    ComboBox* c = comboOf(s, h);
    // An empty box leaves here, before the clamp, whose upper bound would be -1 and lie below its
    // lower one.
    if (c == nullptr || c->lines.empty()) return;
    line = std::clamp(line, 0, static_cast<int>(c->lines.size()) - 1);
    // No change means no notice. This is what keeps closeUp from reporting a line a second time
    // when the arrow keys have already moved to it.
    if (c->selected == line) return;
    c->selected = line;
  }
  // The lock is released by now, as the sends below run other window procedures, the parent's
  // among them. The parent is told last, so its handler already finds the new selection and the
  // new text of the edit part.
  const Snapshot now = snapshot(h);
  if (now.list != nullptr) SendMessage(now.list, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
  showSelection(h);
  notify(h, CBN_SELCHANGE);
}

void dropDown(HWND h) {
  const Snapshot was = snapshot(h);
  if (was.dropped || !IsWindowEnabled(h)) return;
  // Sent before the lines are copied into the list, so lines the parent adds while handling it
  // still show up there.
  notify(h, CBN_DROPDOWN);
  RECT r;
  GetWindowRect(h, &r);
  // droppedHeight is the full height the box was created with. Created 200 high and now 24 high,
  // the list gets 176; a creation height of 0 would give -24, so the list falls back to the height
  // of a closed box.
  const int height = std::max(was.droppedHeight - (r.bottom - r.top), closedHeight(h));
  HWND top = h;
  // A child can't own a pop-up, so this climbs to the first ancestor that is not a child window.
  // The cap of 256 steps ends the walk whatever the parents look like.
  for (int depth = 0; depth < 256 && (styleOf(top) & WS_CHILD) && GetParent(top) != nullptr; ++depth)
    top = GetParent(top);
  HINSTANCE module = reinterpret_cast<HINSTANCE>(GetWindowLongPtr(h, GWLP_HINSTANCE));
  HWND list = CreateWindowEx(0, "ComboLBox", "", WS_POPUP | WS_BORDER | WS_VSCROLL, r.left, r.bottom, r.right - r.left,
                             height, top, nullptr, module, nullptr);
  if (list == nullptr) return;
  // comboListProc finds its box through this. It is set only after the window exists, so messages
  // sent during creation still see 0 there.
  SetWindowLongPtr(list, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(h));
  SendMessage(list, WM_SETFONT, SendMessage(h, WM_GETFONT, 0, 0), FALSE);
  // The texts are copied under the lock and sent after it is released, since each LB_ADDSTRING
  // runs the list's procedure.
  std::vector<std::string> lines;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (ComboBox* c = comboOf(s, h))
      for (const auto& line : c->lines) lines.push_back(line.first);
  }
  for (const std::string& line : lines) SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(was.selected), 0);
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (ComboBox* c = comboOf(s, h)) {
      c->dropped = true;
      c->list = list;
      // Kept for closeUp: the arrow keys move the real selection while the list is down, and
      // Escape needs the one from before.
      c->selectedAtDrop = c->selected;
    }
  }
  // The list is shown without being activated, so the focus stays with the box or its edit part;
  // losing the focus would close the list at once. The capture then brings clicks outside the list
  // to comboListProc.
  ShowWindow(list, SW_SHOWNA);
  SetCapture(list);
  InvalidateRect(h, nullptr, FALSE);
}

// The list goes: with ok the line the list has is taken (CBN_SELENDOK),
// else the box keeps what it had when it dropped (CBN_SELENDCANCEL).
void closeUp(HWND h, bool ok) {
  HWND list = nullptr;
  int atDrop = -1;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    ComboBox* c = comboOf(s, h);
    // A box that is not dropped leaves here without any notice, so callers such as the loss of
    // focus need not check first.
    if (c == nullptr || !c->dropped) return;
    list = c->list;
    atDrop = c->selectedAtDrop;
    // The state is cleared before anything is sent. Destroying the list or telling the parent can
    // lead back into this function, and the second call then stops at the test above.
    c->dropped = false;
    c->list = nullptr;
  }
  // The list's line has to be read while the list still exists. It is -1 when the list has no line
  // selected, and the box's selection is then left alone.
  const int picked = list != nullptr ? static_cast<int>(SendMessage(list, LB_GETCURSEL, 0, 0)) : -1;
  if (GetCapture() == list) ReleaseCapture();
  if (list != nullptr) DestroyWindow(list);
  if (ok) {
    // The parent hears CBN_SELCHANGE first, if the line differs from the current one, then
    // CBN_SELENDOK and finally CBN_CLOSEUP.
    if (picked >= 0) userSelect(h, picked);
    notify(h, CBN_SELENDOK);
  } else {
    bool back = false;
    {
      State& s = state();
      std::lock_guard<std::recursive_mutex> g(s.lock);
      ComboBox* c = comboOf(s, h);
      if (c != nullptr && c->selected != atDrop) {
        c->selected = atDrop;
        back = true;
      }
    }
    if (back) showSelection(h);
    notify(h, CBN_SELENDCANCEL);
  }
  notify(h, CBN_CLOSEUP);
  InvalidateRect(h, nullptr, FALSE);
}

// Keys of the box (or of its edit part): the list drops and closes, arrows
// move the selection.
bool comboKey(HWND h, UINT message, WPARAM key) {
  // True means the key is used up; false sends it on to the default handling or to the edit part.
  const Snapshot now = snapshot(h);
  const bool alt = message == WM_SYSKEYDOWN;
  // The same keys open and close the list, and closing this way takes the current line, as Return
  // does.
  if (key == VK_F4 || (alt && (key == VK_DOWN || key == VK_UP))) {
    if (now.dropped) closeUp(h, true);
    else dropDown(h);
    return true;
  }
  // Other Alt combinations are left to the default handling.
  if (alt) return false;
  if (now.dropped && key == VK_RETURN) {
    closeUp(h, true);
    return true;
  }
  if (now.dropped && key == VK_ESCAPE) {
    closeUp(h, false);
    return true;
  }
  const int last = static_cast<int>(now.count) - 1;
  // The target may lie outside the lines, and the clamp below brings it back. With 10 lines and 2
  // selected, VK_NEXT gives 10 and ends at 9, VK_PRIOR gives -6 and ends at 0. With nothing
  // selected (-1), VK_DOWN gives 0.
  int to = now.selected;
  switch (key) {
    case VK_UP: to = now.selected - 1; break;
    case VK_DOWN: to = now.selected + 1; break;
    case VK_HOME: to = 0; break;
    case VK_END: to = last; break;
    case VK_PRIOR: to = now.selected - 8; break;
    case VK_NEXT: to = now.selected + 8; break;
    default: return false;
  }
  // An empty box has last at -1 and skips the move, but the key still counts as used.
  if (last >= 0) userSelect(h, std::clamp(to, 0, last));
  return true;
}

void paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (dc == nullptr) return;
  const Snapshot now = snapshot(h);
  RECT r;
  GetClientRect(h, &r);
  const bool enabled = IsWindowEnabled(h) != 0;
  selectControlFont(h, dc);
  drawEdge(dc, r, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
  drawEdge(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
  // The two edge rings take 2 pixels on each side. In a box 100 wide with a button of 17, inner
  // runs from 2 to 98, the button from 81 and the field from 2 to 81. In a very narrow box the
  // button shrinks and the field is empty.
  const RECT inner{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
  const RECT button{std::max(inner.left, inner.right - buttonWidth()), inner.top, inner.right, inner.bottom};
  const RECT field{inner.left, inner.top, button.left, inner.bottom};
  // This sets the text colour in dc, which GetTextColor reads further down, so it has to come
  // before the label is drawn.
  HBRUSH back = controlColours(h, dc, enabled ? WM_CTLCOLORLISTBOX : WM_CTLCOLORSTATIC);
  FillRect(dc, &field, back);
  // With an edit part the child window draws the text, and only the field's background is painted
  // here.
  if (!editable(h)) {
    const bool lit = GetFocus() == h && !now.dropped;
    const RECT mark{field.left + 1, field.top + 1, field.right - 1, field.bottom - 1};
    if (lit) fillSys(dc, mark, COLOR_HIGHLIGHT);
    SetTextColor(dc, !enabled ? GetSysColor(COLOR_GRAYTEXT) : lit ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetTextColor(dc));
    // Prefixes are off, so an "&" in a line is drawn as it stands; the line is not wrapped and is
    // centred vertically.
    drawLabel(dc, now.text, RECT{field.left + 2, field.top, field.right - 1, field.bottom}, DT_LEFT, false, false, true);
    if (lit) DrawFocusRect(dc, &mark);
  }
  drawArrowButton(dc, button, 1, enabled);
  EndPaint(h, &ps);
}

// The edit part: a plain edit whose arrows, F4 and Alt+arrows are the
// box's, and whose Return and Escape are the list's while it is down.
LRESULT comboEditProc(HWND edit, UINT m, WPARAM w, LPARAM l) {
  HWND box = GetParent(edit);
  if (m == WM_GETDLGCODE) {
    LRESULT code = editProc(edit, m, w, l);
    // While the list is down, Return and Escape must reach the box. Without this flag a dialog
    // would use them for its default and cancel buttons.
    if (snapshot(box).dropped) code |= DLGC_WANTALLKEYS;
    return code;
  }
  // Left, Right, Home and End stay with the edit's caret, though comboKey would take the last two
  // for the selection. What comboKey refuses goes on to editProc.
  if ((m == WM_KEYDOWN || m == WM_SYSKEYDOWN) && w != VK_LEFT && w != VK_RIGHT && w != VK_HOME && w != VK_END &&
      comboKey(box, m, w))
    return 0;
  // Focus moving to the box itself is no loss, as the box hands it straight back. For other moves
  // CBN_KILLFOCUS is sent here, because the box's WM_COMMAND does not pass on EN_KILLFOCUS.
  if (m == WM_KILLFOCUS && reinterpret_cast<HWND>(w) != box) {
    closeUp(box, false);
    notify(box, CBN_KILLFOCUS);
  }
  return editProc(edit, m, w, l);
}

}  // namespace

namespace platwin {

LRESULT comboBoxProc(HWND box, UINT message, WPARAM w, LPARAM l) {
  bool handled = false;
  const LRESULT r = lineMessage(box, message, w, l, &handled);
  if (handled) {
    // What changes the lines or the selection is shown again.
    if (message == CB_SETCURSEL || message == CB_SELECTSTRING || message == CB_DELETESTRING ||
        message == CB_RESETCONTENT || message == CB_ADDSTRING || message == CB_INSERTSTRING) {
      if (message == CB_RESETCONTENT || message == CB_DELETESTRING) {
        const Snapshot now = snapshot(box);
        // Goes through setEditText so that emptying the edit part is not told to the parent as an
        // edit.
        if (now.selected < 0 && now.edit != nullptr) setEditText(box, now.edit, "");
      }
      if (message == CB_SETCURSEL || message == CB_SELECTSTRING) showSelection(box);
      else InvalidateRect(box, nullptr, FALSE);
    }
    return r;
  }
  switch (message) {
    case WM_CREATE: {
      const CREATESTRUCT* cs = reinterpret_cast<const CREATESTRUCT*>(l);
      {
        State& s = state();
        std::lock_guard<std::recursive_mutex> g(s.lock);
        // The creation height is kept for dropDown, because the box itself is shrunk to its closed
        // height below.
        if (ComboBox* c = comboOf(s, box)) c->droppedHeight = cs != nullptr ? cs->cy : 0;
      }
      if (editable(box)) {
        // The size of 10 by 10 is only provisional; WM_SIZE lays the edit part out once its handle
        // is in the record.
        HWND edit = CreateWindowEx(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 10, 10, box,
                                   reinterpret_cast<HMENU>(static_cast<uintptr_t>(kEditId)),
                                   cs != nullptr ? cs->hInstance : nullptr, nullptr);
        // An answer of -1 to WM_CREATE makes the creation of the box fail.
        if (edit == nullptr) return -1;
        // From here on the edit's messages go to comboEditProc, which calls editProc itself for
        // what it does not take.
        SetWindowLongPtr(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(comboEditProc));
        State& s = state();
        std::lock_guard<std::recursive_mutex> g(s.lock);
        if (ComboBox* c = comboOf(s, box)) c->edit = edit;
      }
      RECT r;
      GetWindowRect(box, &r);
      SetWindowPos(box, nullptr, 0, 0, r.right - r.left, closedHeight(box), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SETFONT: {
      storeControlFont(box, w);
      const Snapshot now = snapshot(box);
      if (now.edit != nullptr) SendMessage(now.edit, WM_SETFONT, w, l);
      RECT r;
      GetWindowRect(box, &r);
      // The closed height follows the font: going from a font 16 high to one of 20 takes the box
      // from 24 to 28. The width stays.
      SetWindowPos(box, nullptr, 0, 0, r.right - r.left, closedHeight(box), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
      if (LOWORD(l)) InvalidateRect(box, nullptr, TRUE);
      return 0;
    }
    case WM_GETFONT: return controlFontMessage(box, message, w, l);
    case WM_SIZE: {
      const Snapshot now = snapshot(box);
      if (now.edit != nullptr) {
        const int width = LOWORD(l), height = HIWORD(l);
        // The edit part ends where the button begins. At a width of 100 with a button of 17 it is
        // 78 wide and runs from 3 to 81; at a height of 24 it is 18 high.
        MoveWindow(now.edit, 3, 3, std::max(0, width - 5 - buttonWidth()), std::max(0, height - 6), TRUE);
      }
      return 0;
    }
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETTEXTLENGTH: {
      const Snapshot now = snapshot(box);
      if (now.edit != nullptr) return SendMessage(now.edit, message, w, l);
      // A box without an edit part answers its selected line (its own
      // title while none is selected).
      if (message == WM_SETTEXT || now.selected < 0) return DefWindowProc(box, message, w, l);
      if (message == WM_GETTEXTLENGTH) return static_cast<LRESULT>(now.text.size());
      // w counts the closing zero too. With w at 4, "Hello" is answered as "Hel" and 3. A w of 0
      // has to leave here, since w - 1 would wrap round to a huge size.
      if (l == 0 || w == 0) return 0;
      const size_t n = std::min(now.text.size(), static_cast<size_t>(w) - 1);
      memcpy(reinterpret_cast<char*>(l), now.text.data(), n);
      reinterpret_cast<char*>(l)[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_COMMAND: {
      // What the edit part tells becomes the box's.
      const Snapshot now = snapshot(box);
      bool syncing = false;
      {
        State& s = state();
        std::lock_guard<std::recursive_mutex> g(s.lock);
        if (ComboBox* c = comboOf(s, box)) syncing = c->syncing;
      }
      // The null test matters, as a box without an edit part would otherwise match a WM_COMMAND
      // whose l is 0.
      if (reinterpret_cast<HWND>(l) == now.edit && now.edit != nullptr && !syncing) {
        switch (HIWORD(w)) {
          case EN_CHANGE: notify(box, CBN_EDITCHANGE); break;
          case EN_UPDATE: notify(box, CBN_EDITUPDATE); break;
          case EN_SETFOCUS: notify(box, CBN_SETFOCUS); break;
          default: break;
        }
      }
      return 0;
    }
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
      if (snapshot(box).dropped) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case CB_SHOWDROPDOWN:
      if (w) dropDown(box);
      else closeUp(box, false);
      return TRUE;
    case CB_GETDROPPEDSTATE: return snapshot(box).dropped ? TRUE : FALSE;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      const Snapshot now = snapshot(box);
      if (now.edit != nullptr) SetFocus(now.edit);
      else SetFocus(box);
      RECT r;
      GetClientRect(box, &r);
      const int x = static_cast<int16_t>(LOWORD(l));
      if (now.dropped) closeUp(box, false);
      else if (!editable(box) || x >= r.right - 2 - buttonWidth()) dropDown(box);
      return 0;
    }
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      if (comboKey(box, message, w)) return 0;
      return DefWindowProc(box, message, w, l);
    case WM_CHAR: {
      // A letter takes the next line that starts with it.
      if (editable(box) || w <= ' ') return 0;
      const char letter[2] = {static_cast<char>(w), '\0'};
      const Snapshot now = snapshot(box);
      bool found = false;
      const LRESULT at = lineMessage(box, CB_FINDSTRING, static_cast<WPARAM>(now.selected),
                                     reinterpret_cast<LPARAM>(letter), &found);
      if (at != CB_ERR) userSelect(box, static_cast<int>(at));
      return 0;
    }
    case WM_SETFOCUS: {
      const Snapshot now = snapshot(box);
      // No CBN_SETFOCUS is sent on this path: the edit part tells EN_SETFOCUS, and WM_COMMAND
      // turns that into the box's notice.
      if (now.edit != nullptr) {
        SetFocus(now.edit);
        SendMessage(now.edit, EM_SETSEL, 0, -1);
        return 0;
      }
      InvalidateRect(box, nullptr, FALSE);
      notify(box, CBN_SETFOCUS);
      return 0;
    }
    case WM_KILLFOCUS: {
      const Snapshot now = snapshot(box);
      // Passing the focus to its own edit part is not a loss, so the list stays and the parent
      // hears nothing.
      if (reinterpret_cast<HWND>(w) == now.edit && now.edit != nullptr) return 0;
      closeUp(box, false);
      InvalidateRect(box, nullptr, FALSE);
      notify(box, CBN_KILLFOCUS);
      return 0;
    }
    case WM_ENABLE: InvalidateRect(box, nullptr, TRUE); return 0;
    case WM_DESTROY: {
      const Snapshot now = snapshot(box);
      if (now.list != nullptr) {
        {
          State& s = state();
          std::lock_guard<std::recursive_mutex> g(s.lock);
          if (ComboBox* c = comboOf(s, box)) {
            c->dropped = false;
            c->list = nullptr;
          }
        }
        if (GetCapture() == now.list) ReleaseCapture();
        DestroyWindow(now.list);
      }
      return 0;
    }
    // Nothing is erased, because paint covers the whole client area; erasing first would only
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint(box); return 0;
    default: return DefWindowProc(box, message, w, l);
  }
}

LRESULT comboListProc(HWND list, UINT m, WPARAM w, LPARAM l) {
  HWND box = reinterpret_cast<HWND>(GetWindowLongPtr(list, GWLP_USERDATA));
  switch (m) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      RECT r;
      GetClientRect(list, &r);
      // With the capture held, positions left of or above the list are negative, so both halves
      // are read as signed 16-bit numbers.
      const POINT at{static_cast<int16_t>(LOWORD(l)), static_cast<int16_t>(HIWORD(l))};
      // A click outside the list (it holds the capture) closes it as it was.
      if (at.x < r.left || at.x >= r.right || at.y < r.top || at.y >= r.bottom) {
        closeUp(box, false);
        return 0;
      }
      return listBoxProc(list, WM_LBUTTONDOWN, w, l);
    }
    case WM_LBUTTONUP: {
      int line = -1;
      const POINT at{static_cast<int16_t>(LOWORD(l)), static_cast<int16_t>(HIWORD(l))};
      if (listBoxLineAt(list, at, &line)) {
        // closeUp asks the list for its line, so the line under the mouse has to be set first.
        // closeUp also destroys the list, so nothing may use it afterwards. A release over no line
        // leaves the list open.
        SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
        closeUp(box, true);
      }
      return 0;
    }
    default: return listBoxProc(list, m, w, l);
  }
}

}  // namespace platwin
