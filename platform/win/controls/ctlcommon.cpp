/* What the built-in controls share: their own record, the colours their
 * parent gives them (WM_CTLCOLOR*, else the system colours), their font,
 * texts turned into the GDI's Windows-1252 bytes, labels with "&"
 * underlines wrapped at words, 3-D edges, and the WM_COMMAND notices to
 * the parent. */
#include <string.h>

#include "../dlgstate.h"

namespace platwin {

namespace {

// Unicode of the Windows-1252 codes 0x80..0x9F (0: none).
constexpr uint32_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

char cp1252Of(uint32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == c && c != 0) return static_cast<char>(0x80 + i);
  return '?';
}

}  // namespace

ControlData* controlOf(State& s, HWND control) {
  Window* w = find(s, control);
  if (w == nullptr) return nullptr;
  if (!w->control) w->control = std::make_unique<ControlData>();
  return w->control.get();
}

std::string gdiText(const std::string& utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char b = static_cast<unsigned char>(utf8[i]);
    int more = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (more < 0 || i + static_cast<size_t>(more) >= utf8.size() + (more == 0 ? 1 : 0)) {
      out += '?';
      ++i;
      continue;
    }
    uint32_t c = more == 0 ? b : b & (0x3F >> more);
    bool ok = true;
    for (int k = 1; k <= more; ++k) {
      const unsigned char n = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
      if ((n & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (n & 0x3F);
    }
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    out += cp1252Of(c);
    i += static_cast<size_t>(more) + 1;
  }
  return out;
}

HBRUSH controlColours(HWND control, HDC dc, UINT message) {
  HWND parent = GetParent(control);
  if (parent != nullptr) {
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
  SelectObject(dc, font != nullptr ? static_cast<HGDIOBJ>(font) : GetStockObject(SYSTEM_FONT));
}

namespace {

struct LabelLine {
  std::string text;  // Windows-1252, prefixes taken out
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
    if (c == '\r') continue;
    if (c == '\n') {
      lines.emplace_back();
      lastBlank = std::string::npos;
      continue;
    }
    LabelLine& line = lines.back();
    if (prefix && c == '&' && i + 1 < cp.size()) {
      c = cp[++i];
      if (c != '&') line.underline = static_cast<int>(line.text.size());
    }
    line.text += c;
    if (c == ' ') lastBlank = line.text.size() - 1;
    if (wrap && lastBlank != std::string::npos && c != ' ' && widthOf(line.text) > width) {
      // The words after the last blank go on to a new line.
      LabelLine next;
      next.text = line.text.substr(lastBlank + 1);
      if (line.underline > static_cast<int>(lastBlank)) {
        next.underline = line.underline - static_cast<int>(lastBlank) - 1;
        line.underline = -1;
      }
      line.text.resize(lastBlank);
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
  if (vcenter) y = r.top + (r.bottom - r.top - height) / 2;
  SetBkMode(dc, TRANSPARENT);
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
  fillSys(dc, RECT{r.left, r.top, r.right - 1, r.top + 1}, topLeft);
  fillSys(dc, RECT{r.left, r.top + 1, r.left + 1, r.bottom - 1}, topLeft);
  fillSys(dc, RECT{r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
  fillSys(dc, RECT{r.right - 1, r.top, r.right, r.bottom - 1}, bottomRight);
}

void notifyParent(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (parent == nullptr) return;
  SendMessage(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(control), code), reinterpret_cast<LPARAM>(control));
}

}  // namespace platwin
