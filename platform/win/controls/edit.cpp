/* The built-in "EDIT" class: a line of text, or several (ES_MULTILINE,
 * lines ended by "\r\n"), edited by the user's keys and mouse: a caret and
 * a selection (byte offsets of the UTF-8 text, always on character
 * boundaries), a limit, upper or lower case, read only. Changes the user
 * makes (and WM_SETTEXT of a one-line edit) are told with EN_UPDATE and
 * EN_CHANGE; a refused key past the limit with EN_MAXTEXT. Drawn in the
 * parent's colours (WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC when read only or
 * disabled) with the selection lit and the caret while it has the focus. */
#include <string.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "../dlgstate.h"

using namespace platwin;

namespace {

constexpr size_t kUnlimited = 0x7FFFFFFE;
constexpr int kMargin = 2;

DWORD styleOf(HWND h) { return static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)); }

// In UTF-8 the bytes after the first of a character have the form 10xxxxxx.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Steps back over a whole character: in "aé" (bytes 61 C3 A9) it goes from 3 to 1. nextChar goes
// from 1 to 3, and both stop at the ends of the text.
size_t prevChar(const std::string& t, size_t pos) {
  if (pos == 0) return 0;
  --pos;
  while (pos > 0 && continuation(t[pos])) --pos;
  return pos;
}

size_t nextChar(const std::string& t, size_t pos) {
  if (pos >= t.size()) return t.size();
  ++pos;
  while (pos < t.size() && continuation(t[pos])) ++pos;
  return pos;
}

// A position on a character boundary, inside the text.
size_t boundary(const std::string& t, size_t pos) {
  // Rounds down: position 2 in "aé" lies inside the second character and becomes 1. The end of the
  // text counts as a boundary.
  pos = std::min(pos, t.size());
  while (pos > 0 && pos < t.size() && continuation(t[pos])) --pos;
  return pos;
}

// The lines of a text: [start, end) of each, without the line break.
std::vector<std::pair<size_t, size_t>> linesOf(const std::string& t, bool multi) {
  std::vector<std::pair<size_t, size_t>> out;
  if (!multi) {
    out.emplace_back(0, t.size());
    return out;
  }
  // There is always at least one line. "ab\r\nc" gives [0, 2) and [4, 5), and a text ending in a
  // line break has an empty last line, where the caret can stand.
  size_t start = 0;
  for (size_t i = 0; i <= t.size(); ++i) {
    if (i == t.size() || t[i] == '\n') {
      size_t end = i;
      if (end > start && t[end - 1] == '\r') --end;
      out.emplace_back(start, end);
      start = i + 1;
    }
  }
  return out;
}

size_t lineOf(const std::vector<std::pair<size_t, size_t>>& lines, size_t pos) {
  for (size_t i = 0; i + 1 < lines.size(); ++i)
    if (pos < lines[i + 1].first) return i;
  return lines.size() - 1;
}

std::string utf8Of(unsigned code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    // Code 0xE9 (é) becomes C3 A9: the upper bits go into the first byte, the low six into the
    // second. Three bytes are the longest form made, which is enough for codes up to 0xFFFF.
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

// A context measuring with the edit's font (deleted by the caller).
HDC measuringDc(HWND h) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc != nullptr) selectControlFont(h, dc);
  return dc;
}

int widthOf(HDC dc, const std::string& utf8, bool password) {
  // The stars are counted on the converted text, so "é" shows one star although it takes two bytes
  // in the edit's text.
  const std::string shown = password ? std::string(gdiText(utf8).size(), '*') : gdiText(utf8);
  SIZE sz{};
  GetTextExtentPoint32(dc, shown.c_str(), static_cast<int>(shown.size()), &sz);
  return sz.cx;
}

struct Area {
  RECT inner{};  // inside the border
  RECT text{};   // where the text goes
};

Area areaOf(HWND h) {
  Area a;
  RECT r;
  GetClientRect(h, &r);
  a.inner = r;
  const DWORD ex = static_cast<DWORD>(GetWindowLong(h, GWL_EXSTYLE));
  // A client edge takes 2 pixels, a plain border 1. With a client edge, a window of 100 by 20 has
  // inner from (2, 2) to (98, 18) and text from (4, 3) to (96, 18).
  if (ex & WS_EX_CLIENTEDGE) a.inner = RECT{r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
  else if (styleOf(h) & WS_BORDER) a.inner = RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  a.text = RECT{a.inner.left + kMargin, a.inner.top + 1, a.inner.right - kMargin, a.inner.bottom};
  return a;
}

// Scrolls so that the caret is shown (a one-line edit sideways, several
// lines by whole lines).
void keepCaretInView(HWND h, ControlData& c, const std::string& text) {
  // The caller holds the state lock and has put the caret on a boundary inside the text, as the
  // substring below relies on it.
  const bool multi = (styleOf(h) & ES_MULTILINE) != 0;
  const Area a = areaOf(h);
  HDC dc = measuringDc(h);
  if (dc == nullptr) return;
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  const auto lines = linesOf(text, multi);
  const size_t line = lineOf(lines, c.caret);
  const int x = widthOf(dc, text.substr(lines[line].first, c.caret - lines[line].first),
                        (styleOf(h) & ES_PASSWORD) != 0);
  DeleteDC(dc);
  const int width = std::max<int>(1, a.text.right - a.text.left);
  // The view jumps by a third of its width, so it doesn't scroll at every key. With a width of 90
  // and scrollX 0, a caret at 120 gives 120 - 90 + 30 = 60; going back to 40 then gives 40 - 30 =
  // 10.
  if (x < c.scrollX) c.scrollX = std::max(0, x - width / 3);
  else if (x > c.scrollX + width - 1) c.scrollX = x - width + width / 3;
  if (multi) {
    const int shown = std::max<int>(1, (a.text.bottom - a.text.top) / std::max<LONG>(1, tm.tmHeight));
    const int at = static_cast<int>(line);
    if (at < c.topLine) c.topLine = at;
    else if (at >= c.topLine + shown) c.topLine = at - shown + 1;
  }
}

// The text, with the selection kept inside it (a title set around the
// edit's messages may have made it shorter).
std::string textOf(State& s, HWND h) {
  // The caller holds the state lock. Besides answering a copy of the text, this corrects the
  // stored anchor and caret, so it must run before they are used as offsets.
  Window* w = find(s, h);
  if (w == nullptr) return std::string();
  if (ControlData* c = controlOf(s, h)) {
    c->anchor = boundary(w->title, c->anchor);
    c->caret = boundary(w->title, c->caret);
  }
  return w->title;
}

// Replaces the selection by a text: the user's (refused when read only)
// or a program's. Answers false when nothing changed.
bool replaceSelection(HWND h, std::string insert, bool byUser) {
  bool maxed = false, changed = false;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    ControlData* c = controlOf(s, h);
    Window* w = find(s, h);
    if (c == nullptr || w == nullptr) return false;
    if (byUser && (styleOf(h) & ES_READONLY)) return false;
    textOf(s, h);  // keeps the selection inside the text
    std::string& t = w->title;
    // The anchor is where the selection began and may lie on either side of the caret, so the two
    // are put in order first.
    const size_t a = std::min(c->anchor, c->caret), b = std::max(c->anchor, c->caret);
    // The limit counts bytes, and the replaced part frees its own. With limit 10, 9 bytes of text
    // and 3 selected, 6 remain and the room is 4. The comparison comes first because the unsigned
    // subtraction would wrap when the text is already longer than the limit.
    const size_t room = c->limit > t.size() - (b - a) ? c->limit - (t.size() - (b - a)) : 0;
    if (insert.size() > room) {
      // The cut falls between characters: with a room of 2, "aé" (3 bytes) is cut to "a". What
      // fits still goes in, so EN_CHANGE and EN_MAXTEXT can both follow from one call.
      insert.resize(boundary(insert, room));
      maxed = true;
    }
    // An empty text replacing an empty selection, such as Backspace at the start, is no change and
    // sends no notice.
    if (!insert.empty() || a != b) {
      t.replace(a, b - a, insert);
      c->anchor = c->caret = a + insert.size();
      c->modified = true;
      changed = true;
      keepCaretInView(h, *c, t);
    }
  }
  // The lock is released before the parent is told, as its handler may send messages back to the
  // edit.
  if (changed) {
    InvalidateRect(h, nullptr, TRUE);
    notifyParent(h, EN_UPDATE);
    notifyParent(h, EN_CHANGE);
  }
  if (maxed) notifyParent(h, EN_MAXTEXT);
  return changed;
}

// A typed character as the edit takes it (empty: refused).
std::string typed(HWND h, unsigned char ch) {
  const DWORD style = styleOf(h);
  // The typed byte is Windows-1252 and is turned into its Unicode code, on which the digit and
  // case rules below work.
  unsigned code = ch < 0x80 ? ch : plat_Cp1252ToUnicode(ch);
  if ((style & ES_NUMBER) && !(code >= '0' && code <= '9')) return {};
  if (style & ES_UPPERCASE) {
    // The accented letters also lie 0x20 apart: 0xE9 (é) becomes 0xC9 (É). The division sign 0xF7
    // sits among them but is no letter and stays.
    if ((code >= 'a' && code <= 'z') || (code >= 0xE0 && code <= 0xFE && code != 0xF7)) code -= 0x20;
  } else if (style & ES_LOWERCASE) {
    // The mirror of the rule above; here the multiplication sign 0xD7 is the one left out.
    if ((code >= 'A' && code <= 'Z') || (code >= 0xC0 && code <= 0xDE && code != 0xD7)) code += 0x20;
  }
  return utf8Of(code);
}

void onChar(HWND h, WPARAM w) {
  const bool multi = (styleOf(h) & ES_MULTILINE) != 0;
  const unsigned char ch = static_cast<unsigned char>(w & 0xFF);
  if (ch == 0x08) {
    {
      State& s = state();
      std::lock_guard<std::recursive_mutex> g(s.lock);
      ControlData* c = controlOf(s, h);
      if (c == nullptr || (styleOf(h) & ES_READONLY)) return;
      // With nothing selected, Backspace first selects the character before the caret, then
      // deletes it like any selection. At the start of the text the selection stays empty and
      // nothing happens.
      if (c->anchor == c->caret) c->anchor = prevChar(textOf(s, h), c->caret);
    }
    replaceSelection(h, "", true);
    return;
  }
  // Return, or a line feed (Ctrl+Return, or posted by a filter in front
  // of the edit), starts a line of a multi-line edit.
  if (ch == '\r' || ch == '\n') {
    if (multi) replaceSelection(h, "\r\n", true);
    return;
  }
  if (ch == '\t') {
    if (multi) replaceSelection(h, "\t", true);
    return;
  }
  // Control characters not taken above are dropped; Ctrl with a letter arrives as one of these.
  if (ch < 0x20 || ch == 0x7F) return;
  const std::string insert = typed(h, ch);
  if (!insert.empty()) replaceSelection(h, insert, true);
}

// WM_PASTE: the clipboard's text replaces the selection, as typed (a
// one-line edit takes its first line); read-only edits refuse it.
void paste(HWND h) {
  if (styleOf(h) & ES_READONLY) return;
  if (!OpenClipboard(h)) return;
  std::string text;
  if (HANDLE data = GetClipboardData(CF_TEXT)) {
    const auto* bytes = static_cast<const char*>(GlobalLock(data));
    // The length is bounded by the size of the memory block, so a text without a closing zero is
    // not read past its end.
    if (bytes != nullptr) text.assign(bytes, strnlen(bytes, GlobalSize(data)));
    GlobalUnlock(data);
  }
  // Closed before the text goes in, because the notices of the replacement run the parent's code.
  CloseClipboard();
  if (!(styleOf(h) & ES_MULTILINE)) {
    const size_t end = text.find_first_of("\r\n");
    if (end != std::string::npos) text.resize(end);
  }
  if (!text.empty()) replaceSelection(h, text, true);
}

void onKey(HWND h, WPARAM key) {
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  const bool multi = (styleOf(h) & ES_MULTILINE) != 0;
  if (key == VK_DELETE) {
    {
      State& s = state();
      std::lock_guard<std::recursive_mutex> g(s.lock);
      ControlData* c = controlOf(s, h);
      if (c == nullptr || (styleOf(h) & ES_READONLY)) return;
      // The counterpart of Backspace: with nothing selected the caret moves over the next
      // character, and the range between it and the anchor is deleted.
      if (c->anchor == c->caret) c->caret = nextChar(textOf(s, h), c->caret);
    }
    replaceSelection(h, "", true);
    return;
  }
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    ControlData* c = controlOf(s, h);
    if (c == nullptr) return;
    const std::string t = textOf(s, h);
    const auto lines = linesOf(t, multi);
    const size_t line = lineOf(lines, c->caret);
    size_t to = c->caret;
    const bool selection = c->anchor != c->caret;
    switch (key) {
      case VK_LEFT:
        // Without Shift, an arrow key on a selection only collapses it to the end on that side;
        // otherwise the caret moves by one character.
        to = selection && !shift ? std::min(c->anchor, c->caret) : prevChar(t, c->caret);
        // In "ab\r\ncd" Left from 4 first gives 3, between the two bytes of the line break, and is
        // moved on to 2, the end of the line before.
        if (to + 1 == lines[line].first && line > 0) to = lines[line - 1].second;  // over "\r\n"
        break;
      case VK_RIGHT:
        to = selection && !shift ? std::max(c->anchor, c->caret) : nextChar(t, c->caret);
        // The way back over the line break: Right at position 2 goes to 4, the start of the next
        // line. A selection that is only being collapsed is left out.
        if (c->caret == lines[line].second && line + 1 < lines.size() && !(selection && !shift))
          to = lines[line + 1].first;
        break;
      case VK_HOME: to = lines[line].first; break;
      case VK_END: to = lines[line].second; break;
      case VK_UP:
      case VK_DOWN: {
        if (!multi) return;
        const size_t next = key == VK_UP ? (line == 0 ? 0 : line - 1) : std::min(line + 1, lines.size() - 1);
        if (next == line) return;
        // The column is counted in bytes from the start of the line. A shorter target line limits
        // it to its end, and boundary moves it back if it falls inside a character.
        const size_t column = c->caret - lines[line].first;
        to = boundary(t, std::min(lines[next].first + column, lines[next].second));
        break;
      }
      default: return;
    }
    c->caret = to;
    // With Shift the anchor stays where it was, and the selection runs from there to the caret.
    if (!shift) c->anchor = to;
    keepCaretInView(h, *c, t);
  }
  InvalidateRect(h, nullptr, FALSE);
}

// The text position nearest a point of the client area.
size_t positionAt(HWND h, POINT at) {
  const bool multi = (styleOf(h) & ES_MULTILINE) != 0;
  const bool password = (styleOf(h) & ES_PASSWORD) != 0;
  std::string t;
  int scrollX = 0, topLine = 0;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    ControlData* c = controlOf(s, h);
    if (c == nullptr) return 0;
    t = textOf(s, h);
    scrollX = c->scrollX;
    topLine = c->topLine;
  }
  const Area a = areaOf(h);
  HDC dc = measuringDc(h);
  if (dc == nullptr) return 0;
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  const auto lines = linesOf(t, multi);
  size_t line = 0;
  if (multi) {
    const int row = topLine + static_cast<int>((at.y - a.text.top) / std::max<LONG>(1, tm.tmHeight));
    line = static_cast<size_t>(std::clamp(row, 0, static_cast<int>(lines.size()) - 1));
  }
  const int x = at.x - a.text.left + scrollX;
  size_t best = lines[line].first;
  int bestDistance = INT32_MAX;
  // Each character boundary of the line is measured from the line's start. With boundaries at 0, 8
  // and 16 and x at 10, the distances are 10, 2 and 6, so 8 wins; a tie keeps the earlier one.
  for (size_t p = lines[line].first;; p = nextChar(t, p)) {
    const int px = widthOf(dc, t.substr(lines[line].first, p - lines[line].first), password);
    if (std::abs(px - x) < bestDistance) {
      bestDistance = std::abs(px - x);
      best = p;
    }
    // Tested at the end of the round, so an empty line still yields its start. Once a boundary
    // lies right of the point, later ones are only further away.
    if (p >= lines[line].second || px > x) break;
  }
  DeleteDC(dc);
  return best;
}

void onMouse(HWND h, UINT m, LPARAM l) {
  const POINT at{static_cast<int16_t>(LOWORD(l)), static_cast<int16_t>(HIWORD(l))};
  if (m == WM_LBUTTONDOWN) {
    SetFocus(h);
    // The capture keeps the moves and the release coming when the mouse is dragged out of the
    // edit.
    SetCapture(h);
  }
  const size_t pos = positionAt(h, at);
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    ControlData* c = controlOf(s, h);
    if (c == nullptr) return;
    if (m == WM_LBUTTONDOWN) {
      c->tracking = true;
      c->caret = pos;
      // With Shift held the anchor stays, so the click extends the selection. Later moves shift
      // only the caret, which is how dragging selects.
      if (!(GetKeyState(VK_SHIFT) & 0x8000)) c->anchor = pos;
    } else if (c->tracking) {
      c->caret = pos;
      if (m == WM_LBUTTONUP) c->tracking = false;
    } else {
      // Moves with no button press before them end here and cause no redraw.
      return;
    }
    keepCaretInView(h, *c, textOf(s, h));
  }
  if (m == WM_LBUTTONUP) ReleaseCapture();
  InvalidateRect(h, nullptr, FALSE);
}

void paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (dc == nullptr) return;
  const DWORD style = styleOf(h);
  const bool multi = (style & ES_MULTILINE) != 0, password = (style & ES_PASSWORD) != 0;
  std::string t;
  size_t a = 0, b = 0, caret = 0;
  int scrollX = 0, topLine = 0;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    // All that is drawn is copied under the lock, because asking the parent for colours below
    // sends it a message.
    if (ControlData* c = controlOf(s, h)) {
      t = textOf(s, h);
      a = std::min(c->anchor, c->caret);
      b = std::max(c->anchor, c->caret);
      caret = c->caret;
      scrollX = c->scrollX;
      topLine = c->topLine;
    }
  }
  const bool enabled = IsWindowEnabled(h) != 0;
  const bool focused = GetFocus() == h;
  RECT r;
  GetClientRect(h, &r);
  const Area area = areaOf(h);
  selectControlFont(h, dc);
  HBRUSH back = controlColours(h, dc, (style & ES_READONLY) || !enabled ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
  // Read after controlColours, so a colour chosen by the parent counts, except that a disabled
  // edit is drawn grey.
  const COLORREF textColour = enabled ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
  FillRect(dc, &area.inner, back);
  const DWORD ex = static_cast<DWORD>(GetWindowLong(h, GWL_EXSTYLE));
  if (ex & WS_EX_CLIENTEDGE) {
    drawEdge(dc, r, COLOR_BTNSHADOW, COLOR_BTNHIGHLIGHT);
    drawEdge(dc, RECT{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1}, COLOR_3DDKSHADOW, COLOR_3DLIGHT);
  } else if (style & WS_BORDER) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
  }
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  SetBkMode(dc, TRANSPARENT);
  SaveDC(dc);
  IntersectClipRect(dc, area.inner.left, area.inner.top, area.inner.right, area.inner.bottom);
  const auto lines = linesOf(t, multi);
  for (size_t i = static_cast<size_t>(std::max(0, topLine)); i < lines.size(); ++i) {
    const int y = area.text.top + static_cast<int>(i - static_cast<size_t>(topLine)) * tm.tmHeight;
    if (y >= area.inner.bottom) break;
    const auto [start, end] = lines[i];
    const std::string line = t.substr(start, end - start);
    std::string shown = gdiText(line);
    if (password) shown.assign(shown.size(), '*');
    const int x0 = area.text.left - scrollX;
    SetTextColor(dc, textColour);
    TextOut(dc, x0, y, shown.c_str(), static_cast<int>(shown.size()));
    // The selected part of the line, lit while the edit has the focus.
    const size_t sa = std::clamp(a, start, end), sb = std::clamp(b, start, end);
    // The selection was clamped to the line: 1 to 6 on a line [4, 8) lights 4 to 6, and a line
    // outside the selection gets an empty range. The lit part is drawn over the plain text.
    if (focused && sa < sb) {
      const int xa = x0 + widthOf(dc, t.substr(start, sa - start), password);
      const int xb = x0 + widthOf(dc, t.substr(start, sb - start), password);
      fillSys(dc, RECT{xa, y, xb, y + tm.tmHeight}, COLOR_HIGHLIGHT);
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      std::string part = gdiText(t.substr(sa, sb - sa));
      if (password) part.assign(part.size(), '*');
      TextOut(dc, xa, y, part.c_str(), static_cast<int>(part.size()));
    }
    // A caret at the end of a line is drawn there too, as a bar one pixel wide.
    if (focused && caret >= start && caret <= end && lineOf(lines, caret) == i) {
      const int xc = x0 + widthOf(dc, t.substr(start, caret - start), password);
      fillSys(dc, RECT{xc, y, xc + 1, y + tm.tmHeight}, COLOR_WINDOWTEXT);
    }
  }
  RestoreDC(dc, -1);
  EndPaint(h, &ps);
}

LRESULT setSelection(HWND h, WPARAM w, LPARAM l) {
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    ControlData* c = controlOf(s, h);
    if (c == nullptr) return 0;
    const std::string t = textOf(s, h);
    // Going through int keeps the sign when -1 arrives as the 32-bit value 0xFFFFFFFF.
    const auto start = static_cast<intptr_t>(static_cast<int>(w)), end = static_cast<intptr_t>(static_cast<int>(l));
    if (start == -1) {
      c->anchor = c->caret;  // no selection; the caret stays
    } else {
      c->anchor = boundary(t, static_cast<size_t>(std::max<intptr_t>(0, start)));
      // A negative end means the end of the text, so (0, -1) selects everything and leaves the
      // caret at the end.
      c->caret = end < 0 ? t.size() : boundary(t, static_cast<size_t>(end));
    }
    keepCaretInView(h, *c, t);
  }
  InvalidateRect(h, nullptr, FALSE);
  return 0;
}

// Runs f under the state lock, with the selection already brought inside the text, so f must not
// send messages. An unknown window answers 0.
LRESULT withData(HWND h, const std::function<LRESULT(ControlData&, const std::string&)>& f) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  ControlData* c = controlOf(s, h);
  return c != nullptr ? f(*c, textOf(s, h)) : 0;
}

}  // namespace

namespace platwin {

LRESULT editProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      const MSG* msg = reinterpret_cast<const MSG*>(l);
      const DWORD style = styleOf(h);
      // Return starts a line of a multi-line edit that asks for it; else
      // it presses the dialog's default button.
      if ((style & ES_MULTILINE) && (style & ES_WANTRETURN) && msg != nullptr && msg->message == WM_KEYDOWN &&
          msg->wParam == VK_RETURN)
        code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETFONT:
    case WM_GETFONT: return controlFontMessage(h, m, w, l);
    case WM_SETTEXT: {
      // The text is stored first, then the selection, scrolling and modified mark start afresh.
      // The limit is not applied to a text set this way.
      const LRESULT r = DefWindowProc(h, m, w, l);
      withData(h, [](ControlData& c, const std::string&) {
        c.anchor = c.caret = 0;
        c.scrollX = c.topLine = 0;
        c.modified = false;
        return LRESULT{0};
      });
      InvalidateRect(h, nullptr, TRUE);
      if (!(styleOf(h) & ES_MULTILINE)) {
        notifyParent(h, EN_UPDATE);
        notifyParent(h, EN_CHANGE);
      }
      return r;
    }
    case WM_CHAR: onChar(h, w); return 0;
    case WM_PASTE: paste(h); return 0;
    case WM_KEYDOWN: onKey(h, w); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: onMouse(h, WM_LBUTTONDOWN, l); return 0;
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: onMouse(h, m, l); return 0;
    case WM_SETFOCUS:
      InvalidateRect(h, nullptr, FALSE);
      notifyParent(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      InvalidateRect(h, nullptr, FALSE);
      notifyParent(h, EN_KILLFOCUS);
      return 0;
    case WM_ENABLE: InvalidateRect(h, nullptr, TRUE); return 0;
    case EM_GETSEL:
      return withData(h, [&](ControlData& c, const std::string&) {
        const size_t a = std::min(c.anchor, c.caret), b = std::max(c.anchor, c.caret);
        if (w != 0) *reinterpret_cast<DWORD*>(w) = static_cast<DWORD>(a);
        if (l != 0) *reinterpret_cast<DWORD*>(l) = static_cast<DWORD>(b);
        // The packed answer has 16 bits for each end, so an offset of 70000 is answered as 65535.
        // The two pointers get the full values.
        return static_cast<LRESULT>(MAKELPARAM(std::min<size_t>(a, 0xFFFF), std::min<size_t>(b, 0xFFFF)));
      });
    case EM_SETSEL: return setSelection(h, w, l);
    case EM_REPLACESEL: {
      std::string insert = l != 0 ? reinterpret_cast<const char*>(l) : "";
      // Passed as a program's change, so it works in a read-only edit too, but the limit still
      // applies.
      replaceSelection(h, insert, false);
      return 0;
    }
    case EM_LIMITTEXT:
      return withData(h, [&](ControlData& c, const std::string&) {
        // A limit of 0 means practically none. Text already longer than a new limit is not cut; it
        // only leaves no room for more.
        c.limit = w == 0 ? kUnlimited : std::min<size_t>(w, kUnlimited);
        return LRESULT{0};
      });
    case EM_GETLIMITTEXT:
      return withData(h, [](ControlData& c, const std::string&) { return static_cast<LRESULT>(c.limit); });
    case EM_GETMODIFY:
      return withData(h, [](ControlData& c, const std::string&) { return LRESULT{c.modified ? 1 : 0}; });
    case EM_SETMODIFY:
      return withData(h, [&](ControlData& c, const std::string&) {
        c.modified = w != 0;
        return LRESULT{0};
      });
    case EM_GETLINECOUNT:
      return withData(h, [&](ControlData&, const std::string& t) {
        return static_cast<LRESULT>(linesOf(t, (styleOf(h) & ES_MULTILINE) != 0).size());
      });
    case EM_SETREADONLY: {
      {
        State& s = state();
        std::lock_guard<std::recursive_mutex> g(s.lock);
        if (Window* win = find(s, h)) {
          // The style bit is the only place where this is kept; the keys, the clipboard and paint
          // read it again each time.
          if (w) win->style |= ES_READONLY;
          else win->style &= ~ES_READONLY;
        }
      }
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    // paint fills the inner area and draws any edge around it, so there is nothing to erase first.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint(h); return 0;
    default: return DefWindowProc(h, m, w, l);
  }
}

}  // namespace platwin
