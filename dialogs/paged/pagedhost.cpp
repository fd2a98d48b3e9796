/* The paged dialog host: a list of pages (an icon and a name each, drawn
 * by the host) beside the controls of the chosen page, which are made
 * directly in the host from the page's template and destroyed again when
 * another page is chosen. Also the owner-drawn 3-D buttons of the pages
 * ("WMP3DBUTTON") and the hook of the 3-D control library. */
#include <strings.h>

#include <cstring>

#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex22.h"

namespace tarvex::dlg {
namespace {

// dlg_PagedDialogProc drives the host: WM_INITDIALOG fills the list and shows the current page, a
// new list choice goes through dlg_SwitchPage, and WM_DESTROY removes the page still shown. The
// caller supplies the PageEntry array, ended by an entry with a null templateName, and the index
// of the shown page, where -1 means none. An entry's SubDialog is loaded by dlg_ShowPage and
// released by dlg_RemovePage, so the two must stay paired. Drawing requests go to dlg_DrawPageItem
// for list rows and to dlg_Draw3DButtonItem for the buttons.
constexpr int kPageList = 2001;
constexpr int kPlaceholder = 2002;
constexpr UINT kPageShown = 2227;
constexpr size_t kNameChars = 40;

// Null until DLG_SetCtl3dSubclassDlgFn sets it; dlg_ShowPage tests it before each call.
void (*g_ctl3dHook)(HWND, int32_t) = nullptr;

void pageName(const PageEntry& entry, char* out, size_t size) {
  out[0] = '\0';
  // Emptied again after a failed load, so callers get a terminated string in either case.
  if (MSG_LoadString(entry.nameId, out, static_cast<int>(size)) == nullptr) out[0] = '\0';
}

HFONT hostFont(HWND host) {
  auto font = reinterpret_cast<HFONT>(SendMessage(host, WM_GETFONT, 0, 0));
  // WM_GETFONT answers null when a window uses the system font, hence the stock font.
  return font != nullptr ? font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

// The shadow colour: mid grey where the device shows more than two colours.
COLORREF shadowColour(HDC dc) {
  int colours = GetDeviceCaps(dc, NUMCOLORS);
  // NUMCOLORS is -1 on devices with more than 8 bits per pixel; taking that as 256 picks the grey.
  if (colours < 1) colours = 256;
  return colours > 2 ? RGB(0x7F, 0x7F, 0x7F) : RGB(0xFF, 0xFF, 0xFF);
}

// Both ends are drawn, so x0 = 3 and x1 = 5 set three pixels; column counts the same way.
void row(HDC dc, int x0, int x1, int y, COLORREF c) {
  for (int x = x0; x <= x1; ++x) SetPixel(dc, x, y, c);
}
void column(HDC dc, int x, int y0, int y1, COLORREF c) {
  for (int y = y0; y <= y1; ++y) SetPixel(dc, x, y, c);
}

}  // namespace
}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

TARVEX_API void DLG_SetCtl3dSubclassDlgFn(void (*function)(HWND, int32_t)) { g_ctl3dHook = function; }

TARVEX_API void dlg_FillPageList(HWND host, PageEntry* pages, int32_t current) {
  if (pages == nullptr) return;
  // Names are added in array order because dlg_SwitchPage and dlg_DrawPageItem use the row number
  // as an index into pages. The list box must therefore not sort.
  for (PageEntry* p = pages; p->templateName != nullptr; ++p) {
    char name[kNameChars + 1];
    pageName(*p, name, sizeof name);
    SendDlgItemMessage(host, kPageList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  }
  SendDlgItemMessage(host, kPageList, LB_SETCURSEL, static_cast<WPARAM>(current), 0);
}

TARVEX_API void dlg_ShowPage(HWND host, PageEntry* pages, int32_t current) {
  // The placeholder is never seen, but its rectangle marks the page area that dlg_SwitchPage
  // repaints.
  ShowWindow(GetDlgItem(host, kPlaceholder), SW_HIDE);
  if (pages != nullptr && current >= 0) {
    PageEntry& entry = pages[current];
    char name[kNameChars + 1];
    pageName(entry, name, sizeof name);
    if (subdlg_LoadTemplate(&entry.page, entry.templateName, name) != 0) {
      subdlg_CreateControls(host, &entry.page);
      // Called once the new controls exist and before they are shown, and again for each page,
      // since every page brings new controls.
      if (COM_UseCTL3D_DLL() != 0 && g_ctl3dHook != nullptr) g_ctl3dHook(host, 0xFFFF);
      subdlg_ShowControls(host, &entry.page, 1);
    }
  }
  // Sent for a page without controls too: the host fills in the values.
  SendMessage(host, kPageShown, 0, 0);
}

// Undoes dlg_ShowPage: the controls are hidden and destroyed before the template data they were
// made from is released. An index of -1 means there is nothing to undo.
TARVEX_API void dlg_RemovePage(HWND host, PageEntry* pages, int32_t current) {
  if (pages == nullptr || current < 0) return;
  SubDialog& page = pages[current].page;
  subdlg_ShowControls(host, &page, 0);
  subdlg_DestroyControls(host, &page);
  subdlg_Release(&page);
}

TARVEX_API void dlg_SwitchPage(HWND host, PageEntry* pages, int32_t* current) {
  if (current == nullptr) return;
  const auto chosen = static_cast<int32_t>(SendDlgItemMessage(host, kPageList, LB_GETCURSEL, 0, 0));
  // No selection, or a click on the page already shown, changes nothing.
  if (chosen < 0 || chosen == *current) return;
  // The index goes to -1 right after the removal, so a message reaching the host before the new
  // page is set finds no page to remove twice.
  dlg_RemovePage(host, pages, *current);
  *current = -1;
  RECT r{};
  HWND placeholder = GetDlgItem(host, kPlaceholder);
  if (placeholder != nullptr && GetWindowRect(placeholder, &r)) {
    // GetWindowRect answers in screen coordinates, while InvalidateRect wants those of the host,
    // so both corners are converted.
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(host, &a);
    ScreenToClient(host, &b);
    const RECT client{a.x, a.y, b.x, b.y};
    InvalidateRect(host, &client, TRUE);
  }
  *current = chosen;
  dlg_ShowPage(host, pages, *current);
}

TARVEX_API int32_t dlg_DrawPageItem(HWND host, const DRAWITEMSTRUCT* item, PageEntry* pages) {
  if (item == nullptr || pages == nullptr) return 0;
  // DrawFocusRect inverts pixels, so the same call draws the focus frame and, when repeated, takes
  // it away.
  if (item->itemAction == ODA_FOCUS) {
    DrawFocusRect(item->hDC, &item->rcItem);
    return 1;
  }
  if (item->itemAction != ODA_DRAWENTIRE && item->itemAction != ODA_SELECT) return 0;
  int count = 0;
  while (pages[count].templateName != nullptr) ++count;
  if (static_cast<int>(item->itemID) >= count) return 0;
  const PageEntry& entry = pages[item->itemID];
  const bool selected = (item->itemState & ODS_SELECTED) != 0;
  HDC dc = item->hDC;
  FillRect(dc, &item->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  if (entry.iconName != nullptr) {
    HICON icon = LoadIcon(DLG_GetInstance(), entry.iconName);
    if (icon != nullptr) {
      // Centres the icon: in a row from 0 to 100 a 32-pixel icon starts at (100 - 32) / 2 = 34.
      const int x = item->rcItem.left + (item->rcItem.right - GetSystemMetrics(SM_CXICON) - item->rcItem.left) / 2;
      DrawIcon(dc, x, item->rcItem.top + 5, icon);
    }
  }
  char name[kNameChars + 1];
  pageName(entry, name, sizeof name);
  HGDIOBJ old = SelectObject(dc, hostFont(host));
  const int mode = SetBkMode(dc, TRANSPARENT);
  const COLORREF colour = SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  RECT text = item->rcItem;
  DrawText(dc, name, -1, &text, DT_CENTER | DT_BOTTOM | DT_SINGLELINE);
  // The device context came with the message, so its colour, mode and font are put back before
  // returning.
  SetTextColor(dc, colour);
  SetBkMode(dc, mode);
  SelectObject(dc, old);
  return 0;
}

// w and h measure the face, not the frame, which adds 3 pixels on each side: with w = 24 the
// outline runs from x to x + 29, 30 pixels in all.
TARVEX_API void dlg_Draw3DFrame(HDC dc, int32_t x, int32_t y, int32_t w, int32_t h, int32_t pressed) {
  const COLORREF black = RGB(0, 0, 0), white = RGB(0xFF, 0xFF, 0xFF), shadow = shadowColour(dc);
  // The outline, its corners left out.
  row(dc, x + 1, x + w + 4, y, black);
  row(dc, x + 1, x + w + 4, y + h + 5, black);
  column(dc, x, y + 1, y + h + 4, black);
  column(dc, x + w + 5, y + 1, y + h + 4, black);
  if (pressed == 0) {
    for (int k = 1; k <= 2; ++k) {
      row(dc, x + 1, x + w + 4, y + k, white);
      column(dc, x + k, y + 1, y + h + 4, white);
    }
    // Drawn after the white lines, so the shadow wins where the two cross at the lower left and
    // upper right corners.
    for (int k = 3; k <= 4; ++k) {
      row(dc, x + 1, x + w + 4, y + h + k, shadow);
      column(dc, x + w + k, y + 1, y + h + 4, shadow);
    }
    return;
  }
  // Pressed, the outline is doubled inwards and only the top and left edges get a shadow, which
  // makes the face look sunken.
  row(dc, x + 1, x + w + 4, y + 1, black);
  row(dc, x + 1, x + w + 4, y + h + 4, black);
  column(dc, x + 1, y + 1, y + h + 4, black);
  column(dc, x + w + 4, y + 1, y + h + 4, black);
  for (int k = 2; k <= 3; ++k) {
    row(dc, x + 2, x + w + 3, y + k, shadow);
    column(dc, x + k, y + 2, y + h + 3, shadow);
  }
}

TARVEX_API int32_t dlg_Draw3DButtonItem(const DRAWITEMSTRUCT* item) {
  if (item == nullptr || item->CtlType != ODT_BUTTON) return 0;
  if (item->itemAction != ODA_DRAWENTIRE && item->itemAction != ODA_SELECT) return 0;
  HDC dc = item->hDC;
  const RECT& r = item->rcItem;
  const bool pressed = (item->itemState & ODS_SELECTED) != 0;
  // Leaves room for the frame: a button 30 pixels wide has a face of 24.
  const int w = r.right - r.left - 6, h = r.bottom - r.top - 6;
  // Fits the face to the frame's inner edge. Raised, the lines at the left end at offset 2, so the
  // face starts at 3; pressed, they end at 3, so it starts at 4.
  const int inset = pressed ? 4 : 3;
  const RECT face{r.left + inset, r.top + inset, r.left + inset + w, r.top + inset + h};
  FillRect(dc, &face, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
  // Disabled: every other pixel of the face in the shadow colour. (In the
  // face's own light grey, 0xC0C0C0, the checker would not show.)
  if (item->itemState & ODS_DISABLED) {
    const COLORREF checker = shadowColour(dc);
    // The starting column shifts by one on every other row: 0, 2, 4 on the first, 1, 3, 5 on the
    // second.
    for (int y = face.top; y < face.bottom; ++y)
      for (int x = face.left + ((y - face.top) & 1); x < face.right; x += 2) SetPixel(dc, x, y, checker);
  }
  dlg_Draw3DFrame(dc, r.left, r.top, w, h, pressed ? 1 : 0);
  return 1;
}

TARVEX_API INT_PTR dlg_PagedDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam, PageEntry* pages,
                                       int32_t* current) {
  switch (message) {
    case WM_INITDIALOG:
      dlg_FillPageList(dialog, pages, current != nullptr ? *current : 0);
      // Without an index from the caller no page is shown, though the first row is selected in the
      // list.
      dlg_ShowPage(dialog, pages, current != nullptr ? *current : -1);
      dlg_ApplyDialogFont(dialog, nullptr);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == kPageList && HIWORD(wParam) == LBN_SELCHANGE) {
        dlg_SwitchPage(dialog, pages, current);
        // Applied again after the switch, because the page's controls have just been created.
        dlg_ApplyDialogFont(dialog, nullptr);
      }
      return 1;
    case WM_MEASUREITEM: {
      auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      // For a menu the control id has no meaning, so the type is tested as well. Windows may send
      // this message before WM_INITDIALOG, so the answer must not depend on anything set up there.
      if (m == nullptr || m->CtlType == ODT_MENU || m->CtlID != kPageList) return 0;
      // With 32-pixel icons this gives 32 * 3 / 2 + 5 = 53: 5 above the icon, 32 for it and 16 for
      // the name below.
      m->itemHeight = static_cast<UINT>(GetSystemMetrics(SM_CYICON) * 3 / 2 + 5);
      return 1;
    }
    case WM_DRAWITEM: {
      const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (d == nullptr) return 0;
      if (d->CtlID == kPageList && d->CtlType == ODT_LISTBOX) {
        dlg_DrawPageItem(dialog, d, pages);
        return 1;
      }
      if (d->CtlType == ODT_BUTTON) {
        char title[20] = {};
        GetWindowText(d->hwndItem, title, sizeof title);
        // The title is shorter than the limit of 19, so its end is compared too: case is ignored,
        // but a longer title does not match.
        if (strncasecmp(title, "WMP3DBUTTON", 19) == 0) {
          dlg_Draw3DButtonItem(d);
          return 1;
        }
      }
      return 0;
    }
    case WM_DESTROY:
      if (current != nullptr) dlg_RemovePage(dialog, pages, *current);
      return 0;
    default: return 0;
  }
}

}  // extern "C"
