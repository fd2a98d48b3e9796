/* The built-in "STATIC" class: labels (left, centred or right, wrapped at
 * words, "&x" underlined unless SS_NOPREFIX), an icon named by the
 * control's text, and plain rectangles and frames, drawn in the colours
 * the parent gives (WM_CTLCOLORSTATIC). */
#include <stdlib.h>

#include "../dlgstate.h"

using namespace platwin;

namespace {

// Window procedure and painting for static controls. staticProc receives the messages; creation,
// new text and STM_SETICON pass an icon to setIcon, which stores it in the control's ControlData,
// and paint later reads it from there. That record is shared state, so it is read and written
// under the state lock. The kind comes from the style bits at each use, not from a stored copy.
UINT kindOf(HWND h) { return static_cast<UINT>(GetWindowLong(h, GWL_STYLE)) & SS_TYPEMASK; }

// The icon a control's text names: "#n" is the number n.
HICON iconNamed(HWND h, const std::string& name) {
  HINSTANCE module = reinterpret_cast<HINSTANCE>(GetWindowLongPtr(h, GWLP_HINSTANCE));
  if (name.size() > 1 && name[0] == '#') {
    // strtol stops at the first non-digit: "#12ab" gives 12, while "#ab" gives 0 and so no icon.
    // The upper bound keeps n within the 16 bits of a resource number. A lone "#" is looked up as
    // a name.
    const long n = strtol(name.c_str() + 1, nullptr, 10);
    if (n > 0 && n < 0x10000) return LoadIcon(module, MAKEINTRESOURCE(n));
    return nullptr;
  }
  return name.empty() ? nullptr : LoadIcon(module, name.c_str());
}

void setIcon(HWND h, HICON icon) {
  {
    // The lock ends with this block, before SetWindowPos, which sends messages to the window.
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (ControlData* c = controlOf(s, h)) c->icon = icon;
  }
  // An icon control takes the size of the icon.
  if (icon != nullptr)
    SetWindowPos(h, nullptr, 0, 0, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  // A null icon leaves the size as it was, but still needs the repaint to clear the old picture.
  InvalidateRect(h, nullptr, TRUE);
}

void paint(HWND h) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(h, &ps);
  if (dc == nullptr) return;
  RECT r;
  GetClientRect(h, &r);
  const UINT kind = kindOf(h);
  const DWORD style = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
  switch (kind) {
    case SS_BLACKRECT: fillSys(dc, r, COLOR_WINDOWFRAME); break;
    case SS_GRAYRECT: fillSys(dc, r, COLOR_BTNSHADOW); break;
    case SS_WHITERECT: fillSys(dc, r, COLOR_BTNHIGHLIGHT); break;
    case SS_BLACKFRAME: FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME)); break;
    case SS_GRAYFRAME: FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNSHADOW)); break;
    case SS_WHITEFRAME: FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNHIGHLIGHT)); break;
    case SS_ICON: {
      HBRUSH back = controlColours(h, dc, WM_CTLCOLORSTATIC);
      FillRect(dc, &r, back);
      HICON icon = nullptr;
      {
        // The handle is copied out so that drawing runs without the lock.
        State& s = state();
        std::lock_guard<std::recursive_mutex> g(s.lock);
        if (ControlData* c = controlOf(s, h)) icon = c->icon;
      }
      if (icon != nullptr) DrawIcon(dc, 0, 0, icon);
      break;
    }
    default: {
      selectControlFont(h, dc);
      HBRUSH back = controlColours(h, dc, WM_CTLCOLORSTATIC);
      FillRect(dc, &r, back);
      // Must follow controlColours, so that grey wins over the parent's text colour.
      if (!IsWindowEnabled(h)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
      char buf[4096];
      // Text beyond 4095 characters is cut, as the buffer also holds the terminator.
      const std::string text(buf, static_cast<size_t>(GetWindowText(h, buf, sizeof buf)));
      const UINT align = kind == SS_CENTER ? DT_CENTER : kind == SS_RIGHT ? DT_RIGHT : DT_LEFT;
      // Other kinds that land here are drawn left-aligned and unwrapped.
      const bool wrap = kind == SS_LEFT || kind == SS_CENTER || kind == SS_RIGHT;
      drawLabel(dc, text, r, align, wrap, (style & SS_NOPREFIX) == 0, false);
      break;
    }
  }
  EndPaint(h, &ps);
}

}  // namespace

namespace platwin {

LRESULT staticProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  switch (m) {
    case WM_CREATE: {
      const LRESULT r = DefWindowProc(h, m, w, l);
      if (kindOf(h) == SS_ICON) {
        char buf[256];
        const std::string name(buf, static_cast<size_t>(GetWindowText(h, buf, sizeof buf)));
        setIcon(h, iconNamed(h, name));
      }
      return r;
    }
    // takeMnemonic relies on this code to pass a label's letter on to the next usable non-static
    // control.
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_SETFONT:
    case WM_GETFONT: return controlFontMessage(h, m, w, l);
    case WM_SETTEXT: {
      const LRESULT r = DefWindowProc(h, m, w, l);
      // Null text keeps the present icon; an empty string or unknown name removes it.
      if (kindOf(h) == SS_ICON && l != 0) setIcon(h, iconNamed(h, reinterpret_cast<const char*>(l)));
      InvalidateRect(h, nullptr, TRUE);
      return r;
    }
    case STM_SETICON: {
      HICON old = nullptr;
      {
        State& s = state();
        std::lock_guard<std::recursive_mutex> g(s.lock);
        // Read before setIcon overwrites it; the old handle is returned to the caller, not
        // destroyed here.
        if (ControlData* c = controlOf(s, h)) old = c->icon;
      }
      setIcon(h, reinterpret_cast<HICON>(w));
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON: {
      State& s = state();
      std::lock_guard<std::recursive_mutex> g(s.lock);
      ControlData* c = controlOf(s, h);
      return c != nullptr ? reinterpret_cast<LRESULT>(c->icon) : 0;
    }
    case WM_ENABLE:
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    // Reports the background as erased, because paint does its own filling.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint(h); return 0;
    default: return DefWindowProc(h, m, w, l);
  }
}

}  // namespace platwin
