/* What the built-in controls share: their own record, the colours their
 * parent gives them (WM_CTLCOLOR*, else the system colours), their font,
 * texts turned into the GDI's Windows-1252 bytes, labels with "&"
 * underlines wrapped at words, 3-D edges, and the WM_COMMAND notices to
 * the parent. */
#include <string.h>

#include "../dlgstate.h"
#include "base/tarvex_cp1252.h"

namespace platwin {

// The record is made on first use, so null means only that the window is unknown. The window owns
// it, and callers hold s.lock while they use the pointer.
ControlData* controlOf(State& s, HWND control) {
  Window* w = find(s, control);
  if (w == nullptr) return nullptr;
  if (!w->control) w->control = std::make_unique<ControlData>();
  return w->control.get();
}

// Only the handle is kept; nothing here deletes the font, so it has to outlive its use by the
// control.
void storeControlFont(HWND control, WPARAM font) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (ControlData* c = controlOf(s, control)) c->font = reinterpret_cast<HFONT>(font);
}

// Any message other than WM_SETFONT is answered as WM_GETFONT; 0 means that no font has been set.
LRESULT controlFontMessage(HWND control, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_SETFONT) {
    storeControlFont(control, w);
    if (LOWORD(l)) InvalidateRect(control, nullptr, TRUE);
    return 0;
  }
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  ControlData* c = controlOf(s, control);
  return c != nullptr ? reinterpret_cast<LRESULT>(c->font) : 0;
}

// The result has its own length and offsets: "é" is two bytes in UTF-8 and one here. Positions in
// one text must not be used in the other.
std::string gdiText(const std::string& utf8) {
  return tarvex::utf8ToCp1252(utf8, tarvex::Cp1252Missing::Question, tarvex::Utf8Broken::Question);
}

HBRUSH controlColours(HWND control, HDC dc, UINT message) {
  HWND parent = GetParent(control);
  if (parent != nullptr) {
    // The parent may set colours in dc and answers the brush for the background. Neither that
    // brush nor the system one below is the caller's to delete.
    const LRESULT brush = SendMessage(parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control));
    if (brush != 0) return reinterpret_cast<HBRUSH>(brush);
  }
  const bool window = message == WM_CTLCOLOREDIT || message == WM_CTLCOLORLISTBOX;
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_BTNFACE));
  return GetSysColorBrush(window ? COLOR_WINDOW : COLOR_BTNFACE);
}

void selectControlFont(HWND control, HDC dc) {
  HFONT font = nullptr;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (ControlData* c = controlOf(s, control)) font = c->font;
  }
  // The lock covers only the reading of the handle. A control that was given no font is drawn in
  // the system font.
  SelectObject(dc, font != nullptr ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
}

namespace {

struct LabelLine {
  std::string text;  // Windows-1252, prefixes taken out
  // A byte position in text, or -1 for no underline.
  int underline = -1;
};

// Splits a label into lines at line breaks and, when wrapping, at blanks
// before the width is passed (a word longer than the width stays whole).
std::vector<LabelLine> layoutLabel(HDC dc, const std::string& cp, int width, bool wrap, bool prefix) {
  std::vector<LabelLine> lines(1);
  auto widthOf = [&](const std::string& t) {
    SIZE sz{};
    GetTextExtentPoint32(dc, t.c_str(), static_cast<int>(t.size()), &sz);
    return static_cast<int>(sz.cx);
  };
  size_t lastBlank = std::string::npos;  // in the current line's text
  for (size_t i = 0; i < cp.size(); ++i) {
    char c = cp[i];
    // Dropped, so that "\r\n" makes one line break and not two.
    if (c == '\r') continue;
    if (c == '\n') {
      lines.emplace_back();
      lastBlank = std::string::npos;
      continue;
    }
    LabelLine& line = lines.back();
    // "&File" becomes "File" with the underline at 0, and "&&" becomes one plain "&". An "&" at
    // the very end is kept as it is. When a line has several marks, the last one counts.
    if (prefix && c == '&' && i + 1 < cp.size()) {
      c = cp[++i];
      if (c != '&') line.underline = static_cast<int>(line.text.size());
    }
    line.text += c;
    if (c == ' ') lastBlank = line.text.size() - 1;
    // Tested only at characters that are not blanks, so trailing blanks never start a new line.
    // When "one two" grows too wide within "two", lastBlank is 3, and the line splits into "one"
    // and the rest.
    if (wrap && lastBlank != std::string::npos && c != ' ' && widthOf(line.text) > width) {
      // The words after the last blank go on to a new line.
      LabelLine next;
      next.text = line.text.substr(lastBlank + 1);
      // An underline behind the break moves along with its word: position 4 in "one two" becomes 4
      // - 3 - 1 = 0 in "two".
      if (line.underline > static_cast<int>(lastBlank)) {
        next.underline = line.underline - static_cast<int>(lastBlank) - 1;
        line.underline = -1;
      }
      line.text.resize(lastBlank);
      // line refers into the vector, and growing the vector may move its elements, so line must
      // not be used after this.
      lines.push_back(std::move(next));
      lastBlank = std::string::npos;
    }
  }
  return lines;
}

}  // namespace

int drawLabel(HDC dc, const std::string& utf8, RECT r, UINT align, bool wrap, bool prefix, bool vcenter) {
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  const std::vector<LabelLine> lines = layoutLabel(dc, gdiText(utf8), r.right - r.left, wrap, prefix);
  const int height = static_cast<int>(lines.size()) * tm.tmHeight;
  int y = r.top;
  // Two lines of 16 in a rectangle from 10 to 50 start at 10 + (40 - 32) / 2 = 14. A label higher
  // than its rectangle starts above it and is clipped at both ends.
  if (vcenter) y = r.top + (r.bottom - r.top - height) / 2;
  SetBkMode(dc, TRANSPARENT);
  // Saved after the background mode is set, so the restore takes back the clipping but leaves the
  // mode transparent for the caller.
  SaveDC(dc);
  IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
  for (const LabelLine& line : lines) {
    SIZE sz{};
    GetTextExtentPoint32(dc, line.text.c_str(), static_cast<int>(line.text.size()), &sz);
    int x = r.left;
    if (align & DT_CENTER) x = r.left + (r.right - r.left - sz.cx) / 2;
    else if (align & DT_RIGHT) x = r.right - sz.cx;
    TextOut(dc, x, y, line.text.c_str(), static_cast<int>(line.text.size()));
    if (line.underline >= 0) {
      SIZE before{}, one{};
      GetTextExtentPoint32(dc, line.text.c_str(), line.underline, &before);
      GetTextExtentPoint32(dc, line.text.c_str() + line.underline, 1, &one);
      // The underline is a filled rectangle one pixel high in the current text colour, just below
      // the baseline. The brush is made for each one and has to be deleted again.
      HBRUSH pen = CreateSolidBrush(GetTextColor(dc));
      const RECT u{x + before.cx, y + tm.tmAscent + 1, x + before.cx + one.cx, y + tm.tmAscent + 2};
      FillRect(dc, &u, pen);
      DeleteObject(pen);
    }
    y += tm.tmHeight;
  }
  RestoreDC(dc, -1);
  return height;
}

void fillSys(HDC dc, const RECT& r, int colour) {
  if (r.left < r.right && r.top < r.bottom) FillRect(dc, &r, GetSysColorBrush(colour));
}

void drawEdge(HDC dc, const RECT& r, int topLeft, int bottomRight) {
  if (r.right - r.left < 1 || r.bottom - r.top < 1) return;
  // The four strips don't overlap: the top leaves out the right corner and the bottom takes both
  // of its corners. The top right and bottom left pixels therefore get the bottomRight colour.
  fillSys(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
  fillSys(dc, RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1}, topLeft);
  fillSys(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
  fillSys(dc, RECT{r.right - 1, r.top, r.right, r.bottom - 1}, bottomRight);
}

void notifyParent(HWND control, WORD code) {
  // The notice is sent, not posted, so the parent's handler has run by the time this returns and
  // may have changed the control. Callers release the state lock first.
  HWND parent = GetParent(control);
  if (parent == nullptr) return;
  SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
}

}  // namespace platwin
