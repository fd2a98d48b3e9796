/* The MDI client of the frame, subclassed: it paints its empty background
 * with one engraved line of text in its bottom-right corner, takes part in
 * help mode, swallows double-byte characters, and closes every document
 * window (asking once about unsaved changes, letting clients veto). */
#include <string.h>

#include <algorithm>

#include "app_internal.h"
#include "tarvex01.h"
#include "tarvex03.h"
#include "tarvex22.h"
#include "tarvex23.h"

namespace tarvex::img {
namespace {

// Window property that holds the cached background font, so the font lives with the client window
// and not in the shared state.
constexpr const char* kFontProperty = "ClientFont";
constexpr UINT kIconTitleFont = 0x001F;  // SPI_GETICONTITLELOGFONT
constexpr int kMargin = 10;
constexpr uint32_t kClientHelp = 1060;
constexpr LONG kDefaultFontHeight = -12;
constexpr BYTE kTrueTypePrecision = 4;
constexpr int kClassNameSize = 50;
// The question of the close-all when documents have unsaved changes.
constexpr const char* kSaveQuestion = "Einige Dokumente wurden geändert.\nÄnderungen vor dem Schließen speichern?";

// Messages the subclass does not consume end here; DefWindowProc stands in while no earlier
// procedure is stored.
LRESULT previous(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const WNDPROC proc = state().previousClientProc;
  return proc != nullptr ? CallWindowProc(proc, window, message, wParam, lParam)
                         : DefWindowProc(window, message, wParam, lParam);
}

// RemoveProp hands back the handle and clears the property, so a second call finds nothing and the
// next paint builds a new font.
void dropFont(HWND window) {
  if (HANDLE font = RemoveProp(window, kFontProperty)) DeleteObject(static_cast<HGDIOBJ>(font));
}

// The background font: the icon-title font at three times its height.
HFONT backgroundFont(HWND window) {
  if (HANDLE font = GetProp(window, kFontProperty)) return static_cast<HFONT>(font);
  LOGFONT lf{};
  if (!SystemParametersInfo(kIconTitleFont, sizeof lf, &lf, 0)) {
    lf = LOGFONT{};
    lf.lfHeight = kDefaultFontHeight;
  }
  // The sign of the height is kept: the fallback of -12 becomes -36, which GDI still reads as
  // character height. Width 0 lets the font mapper choose a matching width.
  lf.lfHeight *= 3;
  lf.lfWidth = 0;
  lf.lfWeight = 400;
  lf.lfItalic = 0;
  lf.lfOutPrecision = kTrueTypePrecision;
  HFONT font = CreateFontIndirect(&lf);
  if (font != nullptr) SetProp(window, kFontProperty, font);
  return font;
}

LRESULT paintBackground(HWND window) {
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(window, &ps);
  if (dc == nullptr) return 0;
  // A system colour passed as a brush must be its index plus one.
  FillRect(dc, &ps.rcPaint, reinterpret_cast<HBRUSH>(static_cast<intptr_t>(COLOR_APPWORKSPACE + 1)));
  HFONT font = backgroundFont(window);
  HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
  const char* text = IMG_CLIENT_TEXT;
  const int length = static_cast<int>(strlen(text));
  SIZE extent{};
  GetTextExtentPoint32(dc, text, length, &extent);
  SetBkMode(dc, TRANSPARENT);
  RECT r{};
  GetClientRect(window, &r);
  r.left += kMargin;
  r.top += kMargin;
  r.right -= kMargin;
  r.bottom -= kMargin;
  // With a 400 by 300 client and text of 250 by 40, the margins leave right 390 and bottom 290, so
  // x is 140 and y is 250. Text 500 wide would give -110, so x stays at 12 and the pass drawn at x
  // - 2 still starts on the margin.
  const int x = std::max<int>(r.left + 2, r.right - extent.cx);
  const int y = r.bottom - extent.cy;
  SetTextColor(dc, GetSysColor(COLOR_BTNFACE));
  TextOut(dc, x, y, text, length);
  SetTextColor(dc, GetSysColor(COLOR_3DDKSHADOW));
  TextOut(dc, x - 2, y - 2, text, length);
  // Drawn last in the background colour, this pass covers the middle of the other two and leaves
  // only their edges, which gives the engraved look.
  SetTextColor(dc, GetSysColor(COLOR_APPWORKSPACE));
  TextOut(dc, x - 1, y - 1, text, length);
  // The cached font must leave the DC before dropFont may delete it.
  if (old != nullptr) SelectObject(dc, old);
  EndPaint(window, &ps);
  return 0;
}

}  // namespace
}  // namespace tarvex::img

using namespace tarvex::img;

extern "C" {

// Call this once per client: a second call would store IMG_ClientProc as its own predecessor, and
// previous() would recurse without end.
TARVEX_API void img_SubclassClient(HWND mdiClient) {
  state().previousClientProc =
      reinterpret_cast<WNDPROC>(SetWindowLongPtr(mdiClient, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(IMG_ClientProc)));
}

TARVEX_API LRESULT IMG_ClientProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      dropFont(window);
      break;
    case WM_ERASEBKGND: {
      RECT update{};
      if (GetUpdateRect(window, &update, FALSE)) return paintBackground(window);
      break;
    }
    case WM_SETTINGCHANGE:
      // The icon-title font may have changed, so the cached copy goes.
      dropFont(window);
      return 0;
    case WM_SETCURSOR:
      if (COM_GetHelpMode() == 1) {
        COM_SetQueryCursor();
        return 0;
      }
      break;
    case WM_NCCALCSIZE:
      if (wParam == 1) return DefWindowProc(window, message, wParam, lParam) | 0x300;
      break;
    case WM_KEYDOWN:
      if (wParam == VK_F1) {
        // The high bit of GetKeyState means the key is down; the low bit is only the toggle state.
        if ((GetKeyState(VK_SHIFT) & 0x8000) != 0)
          COM_SetHelpMode(1, 1);
        else
          COM_CallHelp(GetParent(window), HELP_CONTENTS, 0);
        return 0;
      }
      break;
    case WM_CHAR:
      // Texts are UTF-8 here: no character arrives split into a lead and a
      // trail byte, so there is no double-byte pair to swallow.
      if (wParam == VK_ESCAPE && COM_GetHelpMode() == 1) {
        COM_SetHelpMode(0, 1);
        return 0;
      }
      break;
    case WM_LBUTTONDOWN:
      if (COM_CallHelpQuery(window, kClientHelp) != 0) return 0;
      break;
    default:
      break;
  }
  return previous(window, message, wParam, lParam);
}

// Returns TRUE even after a refusal, so one window that stays open does not keep the others from
// being closed; the refusal is remembered in completion.
TARVEX_API BOOL IMG_CloseEnumProc(HWND window, LPARAM) {
  State& s = state();
  char name[kClassNameSize] = {};
  GetClassName(window, name, sizeof name);
  // EnumChildWindows also reaches nested and owned windows, so only unowned windows of the view
  // class go further.
  if (GetWindow(window, GW_OWNER) != nullptr || strcmp(name, kViewClass) != 0) return TRUE;
  if (void* object = docwinOf(window)) {
    int32_t allowed = 1;
    API_QueryCloseDocwin(object, &allowed);
    if (allowed == 0) {
      s.completion = 0;
      return TRUE;
    }
  }
  HWND client = GetParent(window);
  // Without the save switch the window is destroyed with no question about its changes.
  if (s.saveSwitch == 0) {
    SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(window), 0);
    return TRUE;
  }
  SendMessage(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(window), 0);
  const LRESULT answer = SendMessage(window, WM_QUERYENDSESSION, 0, 0);
  // An answer of 1 counts as consent except under a DBI startup, where it too keeps the window
  // open.
  if (answer == 0 || (answer == 1 && COM_IsDBIStartup() != 0)) {
    s.completion = 0;
    return TRUE;
  }
  SendMessage(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(window), 0);
  return TRUE;
}

TARVEX_API int32_t img_CloseDocumentWindows(HWND window, int32_t save) {
  State& s = state();
  s.saveSwitch = save;
  // Starts as success and is only ever cleared by the enumeration, so one refusal makes the result
  // -1 and suppresses the close-all notice. A null window encloses nothing and counts as success.
  s.completion = 1;
  COM_UI_RefreshEnable(0);
  VIW_SetRefLock(1);
  if (window != nullptr) EnumChildWindows(window, IMG_CloseEnumProc, 0);
  VIW_SetRefLock(0);
  COM_UI_RefreshEnable(1);
  COM_UI_Refresh(nullptr);
  if (s.completion == 1) API_NotifyCloseAll();
  return s.completion == 1 ? 0 : -1;
}

// Returns 1 only when the user cancels; 0 does not promise that every window closed, since the
// result of img_CloseDocumentWindows is not passed on. Answering No, or passing an ask other than
// 1, leaves save at 0.
TARVEX_API int32_t img_CloseAllDocuments(HWND window, int32_t ask) {
  int32_t save = 0;
  if (ask == 1 && img_AllSaved(window) != 0) {
    switch (MessageBox(state().frame, kSaveQuestion, MSG_GetProductName(), MB_YESNOCANCEL | MB_ICONQUESTION)) {
      case IDCANCEL:
        return 1;
      case IDYES:
        save = 1;
        break;
      default:
        break;
    }
  }
  img_CloseDocumentWindows(window, save);
  return 0;
}

}  // extern "C"
