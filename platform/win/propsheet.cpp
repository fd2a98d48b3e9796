/* Modal property sheets: the platform's dialog "PROPSHEET" holding the
 * pages of a program, one shown at a time below a strip of their titles,
 * with OK, Cancel, Apply and Help. A page is a child dialog made from its
 * template when first shown; the sheet tells it with WM_NOTIFY when it is
 * shown, left, applied, reset or asked for help, as Windows does. The
 * sheet's record lives on the caller's stack for the length of the call;
 * the dialog keeps its address. */
#include <stdio.h>

#include <algorithm>
#include <set>

#include "dlgstate.h"
#include "tarvexplat/commctrl.h"

using namespace platwin;

namespace {

constexpr const char* kTemplate = "PROPSHEET";
constexpr int kMargin = 7;
constexpr int kTabPad = 6;  // beside a title in its tab
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;
// Bound on the pages of one sheet.
constexpr UINT kMaxPages = 64;

struct Sheet {
  PROPSHEETHEADER header{};
  std::vector<PROPSHEETPAGE> pages;
  std::vector<HWND> windows;  // null until made
  std::vector<std::string> titles;
  std::vector<RECT> tabs;  // the titles' tabs, in the sheet's client area
  std::set<size_t> changed;
  HWND dialog = nullptr;
  int current = -1;
  bool applied = false;
  SIZE area{0, 0};  // the largest page made so far
};

HMODULE platformModule() { return plat_ModuleOf(kTemplate); }

Sheet* sheetOf(HWND dialog) { return reinterpret_cast<Sheet*>(GetWindowLongPtr(dialog, DWLP_USER)); }

// A page's title: its own with PSP_USETITLE, else its template's caption.
std::string titleOf(const PROPSHEETPAGE& p) {
  if ((p.dwFlags & PSP_USETITLE) && p.pszTitle != nullptr) return p.pszTitle;
  HRSRC found = FindResource(p.hInstance, p.pszTemplate, RT_DIALOG);
  const void* bytes = found != nullptr ? LockResource(LoadResource(p.hInstance, found)) : nullptr;
  DlgTemplate t;
  if (bytes == nullptr || !readDialogTemplate(static_cast<const BYTE*>(bytes), SizeofResource(p.hInstance, found), &t))
    return "";
  return t.title;
}

int textHeight(HWND dialog) {
  HDC dc = GetDC(dialog);
  if (dc == nullptr) return 13;
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(dialog, WM_GETFONT, 0, 0)));
  TEXTMETRIC tm{};
  GetTextMetrics(dc, &tm);
  ReleaseDC(dialog, dc);
  return std::max<LONG>(1, tm.tmHeight);
}

// Places the tabs, the pages and the buttons, and sizes the sheet round
// them.
void layout(Sheet& s) {
  HWND d = s.dialog;
  const int tabHeight = textHeight(d) + kTabPad;
  HDC dc = GetDC(d);
  if (dc != nullptr) SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(d, WM_GETFONT, 0, 0)));
  s.tabs.clear();
  int x = kMargin;
  for (const std::string& title : s.titles) {
    const std::string shown = gdiText(title);
    SIZE sz{40, 0};
    if (dc != nullptr) GetTextExtentPoint32(dc, shown.c_str(), static_cast<int>(shown.size()), &sz);
    s.tabs.push_back(RECT{x, kMargin, x + sz.cx + 2 * kTabPad, kMargin + tabHeight});
    x += sz.cx + 2 * kTabPad;
  }
  if (dc != nullptr) ReleaseDC(d, dc);
  const int pageTop = kMargin + tabHeight;
  for (HWND page : s.windows)
    if (page != nullptr) SetWindowPos(page, nullptr, kMargin, pageTop, s.area.cx, s.area.cy, SWP_NOZORDER | SWP_NOACTIVATE);
  const int buttonsTop = pageTop + s.area.cy + kMargin;
  const bool help = (s.header.dwFlags & PSH_HASHELP) != 0;
  std::vector<int> ids{IDOK, IDCANCEL};
  if (!(s.header.dwFlags & PSH_NOAPPLYNOW)) ids.push_back(ID_APPLY_NOW);
  if (help) ids.push_back(IDHELP);
  const int buttonsWidth = static_cast<int>(ids.size()) * (kButtonWidth + kButtonGap) - kButtonGap;
  const int width = std::max({static_cast<int>(s.area.cx), x - kMargin, buttonsWidth}) + 2 * kMargin;
  int bx = width - kMargin - buttonsWidth;
  for (int id : {IDOK, IDCANCEL, ID_APPLY_NOW, IDHELP}) {
    HWND b = GetDlgItem(d, id);
    if (b == nullptr) continue;
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
      ShowWindow(b, SW_HIDE);
      continue;
    }
    SetWindowPos(b, nullptr, bx, buttonsTop, kButtonWidth, kButtonHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    bx += kButtonWidth + kButtonGap;
  }
  RECT frame{0, 0, width, buttonsTop + kButtonHeight + kMargin};
  RECT now;
  GetWindowRect(d, &now);
  RECT client;
  GetClientRect(d, &client);
  // The frame round the client area stays as it is.
  const int extraX = (now.right - now.left) - (client.right - client.left);
  const int extraY = (now.bottom - now.top) - (client.bottom - client.top);
  SetWindowPos(d, nullptr, 0, 0, frame.right + extraX, frame.bottom + extraY, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(d, nullptr, TRUE);
}

// Tells a page and answers what it left in DWLP_MSGRESULT.
LRESULT tellPage(HWND page, UINT code) {
  if (page == nullptr || !IsWindow(page)) return 0;
  SetWindowLongPtr(page, DWLP_MSGRESULT, 0);
  NMHDR nm{};
  nm.hwndFrom = GetParent(page);
  nm.idFrom = 0;
  nm.code = code;
  return SendMessage(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
}

bool makePage(Sheet& s, size_t i) {
  if (s.windows[i] != nullptr) return true;
  const PROPSHEETPAGE& p = s.pages[i];
  HWND page = CreateDialogParam(p.hInstance, p.pszTemplate, s.dialog, p.pfnDlgProc, reinterpret_cast<LPARAM>(&p));
  if (page == nullptr) return false;
  ShowWindow(page, SW_HIDE);
  s.windows[i] = page;
  RECT r;
  GetWindowRect(page, &r);
  s.area.cx = std::max<LONG>(s.area.cx, r.right - r.left);
  s.area.cy = std::max<LONG>(s.area.cy, r.bottom - r.top);
  layout(s);
  return true;
}

// Leaves the shown page (which may refuse) and shows another.
bool showPage(Sheet& s, int index) {
  if (index < 0 || static_cast<size_t>(index) >= s.pages.size()) return false;
  if (index == s.current) return true;
  if (s.current >= 0) {
    if (tellPage(s.windows[static_cast<size_t>(s.current)], PSN_KILLACTIVE) != 0) return false;
  }
  if (!makePage(s, static_cast<size_t>(index))) {
    fprintf(stderr, "propsheet: page %d could not be made\n", index);
    return false;
  }
  if (s.current >= 0) ShowWindow(s.windows[static_cast<size_t>(s.current)], SW_HIDE);
  s.current = index;
  HWND page = s.windows[static_cast<size_t>(index)];
  tellPage(page, PSN_SETACTIVE);
  ShowWindow(page, SW_SHOWNA);
  if (HWND first = GetNextDlgTabItem(s.dialog, nullptr, FALSE); first != nullptr && IsChild(page, first)) SetFocus(first);
  InvalidateRect(s.dialog, nullptr, TRUE);
  return true;
}

void setApply(Sheet& s) {
  if (HWND b = GetDlgItem(s.dialog, ID_APPLY_NOW)) EnableWindow(b, !s.changed.empty());
}

// OK and Apply: the shown page may refuse to be left; every page made is
// applied, and one that answers invalid is shown and keeps the sheet.
bool applyAll(Sheet& s) {
  if (s.current >= 0 && tellPage(s.windows[static_cast<size_t>(s.current)], PSN_KILLACTIVE) != 0) return false;
  for (size_t i = 0; i < s.windows.size(); ++i) {
    if (s.windows[i] == nullptr) continue;
    if (tellPage(s.windows[i], PSN_APPLY) != PSNRET_NOERROR) {
      showPage(s, static_cast<int>(i));
      return false;
    }
  }
  s.applied = true;
  s.changed.clear();
  setApply(s);
  return true;
}

void cancel(Sheet& s) {
  if (s.current >= 0 && tellPage(s.windows[static_cast<size_t>(s.current)], PSN_QUERYCANCEL) != 0) return;
  for (HWND page : s.windows)
    if (page != nullptr) tellPage(page, PSN_RESET);
  EndDialog(s.dialog, s.applied ? 1 : 0);
}

void paintTabs(Sheet& s) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(s.dialog, &ps);
  if (dc == nullptr) return;
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(s.dialog, WM_GETFONT, 0, 0)));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  for (size_t i = 0; i < s.tabs.size(); ++i) {
    RECT r = s.tabs[i];
    if (static_cast<int>(i) != s.current) r.top += 2;
    drawEdge(dc, RECT{r.left, r.top, r.right, r.bottom + 1}, COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW);
    drawLabel(dc, s.titles[i], RECT{r.left + kTabPad, r.top, r.right - kTabPad, r.bottom}, DT_LEFT, false, true, true);
  }
  if (s.current >= 0 && !s.tabs.empty()) {
    // The line under the tabs, open under the shown one.
    const int y = s.tabs.front().bottom;
    RECT client;
    GetClientRect(s.dialog, &client);
    const RECT& open = s.tabs[static_cast<size_t>(s.current)];
    fillSys(dc, RECT{kMargin, y, open.left, y + 1}, COLOR_BTNHIGHLIGHT);
    fillSys(dc, RECT{open.right, y, client.right - kMargin, y + 1}, COLOR_BTNHIGHLIGHT);
  }
  EndPaint(s.dialog, &ps);
}

INT_PTR answer(HWND d, LRESULT value) {
  SetWindowLongPtr(d, DWLP_MSGRESULT, value);
  return TRUE;
}

INT_PTR sheetProc(HWND d, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_INITDIALOG) {
    auto* s = reinterpret_cast<Sheet*>(l);
    SetWindowLongPtr(d, DWLP_USER, l);
    s->dialog = d;
    SetWindowText(d, s->header.pszCaption != nullptr ? s->header.pszCaption : "");
    layout(*s);
    const UINT start = s->header.nStartPage < s->pages.size() ? s->header.nStartPage : 0;
    if (!showPage(*s, static_cast<int>(start))) EndDialog(d, -1);
    return FALSE;
  }
  Sheet* s = sheetOf(d);
  if (s == nullptr) return FALSE;
  switch (m) {
    case WM_COMMAND:
      switch (LOWORD(w)) {
        case IDOK:
          if (applyAll(*s)) EndDialog(d, 1);
          return TRUE;
        case IDCANCEL: cancel(*s); return TRUE;
        case ID_APPLY_NOW: applyAll(*s); return TRUE;
        case IDHELP:
          if (s->current >= 0) tellPage(s->windows[static_cast<size_t>(s->current)], PSN_HELP);
          return TRUE;
        default: return FALSE;
      }
    case WM_PAINT: paintTabs(*s); return TRUE;
    case WM_LBUTTONDOWN: {
      const POINT at{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
      for (size_t i = 0; i < s->tabs.size(); ++i)
        if (at.x >= s->tabs[i].left && at.x < s->tabs[i].right && at.y >= s->tabs[i].top && at.y < s->tabs[i].bottom)
          showPage(*s, static_cast<int>(i));
      return TRUE;
    }
    case PSM_SETCURSEL: {
      int index = static_cast<int>(w);
      if (l != 0)
        for (size_t i = 0; i < s->windows.size(); ++i)
          if (reinterpret_cast<LPARAM>(s->windows[i]) == l) index = static_cast<int>(i);
      return answer(d, showPage(*s, index) ? TRUE : FALSE);
    }
    case PSM_CHANGED:
    case PSM_UNCHANGED: {
      for (size_t i = 0; i < s->windows.size(); ++i)
        if (s->windows[i] != nullptr && reinterpret_cast<WPARAM>(s->windows[i]) == w) {
          if (m == PSM_CHANGED) s->changed.insert(i);
          else s->changed.erase(i);
        }
      setApply(*s);
      return answer(d, 0);
    }
    case PSM_APPLY: return answer(d, applyAll(*s) ? TRUE : FALSE);
    case PSM_GETCURRENTPAGEHWND:
      return answer(d, s->current >= 0 ? reinterpret_cast<LRESULT>(s->windows[static_cast<size_t>(s->current)]) : 0);
    default: return FALSE;
  }
}

}  // namespace

extern "C" {

PLAT_API INT_PTR PropertySheet(const PROPSHEETHEADER* header) {
  if (header == nullptr || !(header->dwFlags & PSH_PROPSHEETPAGE) || header->ppsp == nullptr || header->nPages == 0 ||
      header->nPages > kMaxPages)
    return -1;
  Sheet s;
  s.header = *header;
  s.pages.assign(header->ppsp, header->ppsp + header->nPages);
  s.windows.assign(s.pages.size(), nullptr);
  for (const PROPSHEETPAGE& p : s.pages) s.titles.push_back(titleOf(p));
  return DialogBoxParam(platformModule(), kTemplate, header->hwndParent, sheetProc, reinterpret_cast<LPARAM>(&s));
}

}  // extern "C"
