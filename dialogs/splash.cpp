/* The splash screen and the about box. The splash is a captionless picture
 * window shown while the program starts, kept on top without taking the
 * focus, and ended by its own one-second timer; the about box is a modal
 * dialog with the product name, the release and the notices. */
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kit/kit_state.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex15.h"
#include "tarvex22.h"
#include "tarvexplat/resource.h"
#include "tarvex_messages.h"

namespace tarvex::dlg {
namespace {

// Both the splash's version line and the about box's release line are built from these, so the two
// read 4.2 together.
constexpr int kMajor = 4, kMinor = 2;
constexpr UINT_PTR kSplashTimer = 20;
constexpr UINT kSplashMs = 1000;
// In client pixels of the splash, where the bitmap starts at 0,0. DrawText clips to it, so the
// version has a strip 415 wide and 20 high.
constexpr RECT kVersionRect{50, 29, 465, 49};

// One record serves the dialog procedure and the exported calls. The bitmap and bits pointers
// point into the module's resource; only the palette is a GDI object that has to be deleted.
struct SplashState {
  HWND window = nullptr;
  const BITMAPINFOHEADER* bitmap = nullptr;  // the locked resource
  HPALETTE palette = nullptr;
  const BYTE* bits = nullptr;
  char version[64] = {};
};

SplashState& splash() {
  static SplashState s;
  return s;
}

// Runs on WM_DESTROY and again from resetSplash; the cleared palette handle keeps the second call
// from deleting it twice.
void freeSplashBitmap() {
  SplashState& s = splash();
  if (s.palette != nullptr) DeleteObject(s.palette);
  s.palette = nullptr;
  s.bitmap = nullptr;
  s.bits = nullptr;
}

// The colour count of a bitmap header: its own, else that of its depth.
int colourCount(const BITMAPINFOHEADER& h) {
  // Both -1 (more than 256 colours) and the 0 of an unlisted depth without its own count make
  // loadSplashBitmap refuse the picture.
  if (h.biClrUsed != 0) return h.biClrUsed <= 256 ? static_cast<int>(h.biClrUsed) : -1;
  switch (h.biBitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

// Fills the shared record only after every size check has passed, so a refused resource leaves the
// bitmap null and paintSplash draws nothing.
bool loadSplashBitmap() {
  SplashState& s = splash();
  HINSTANCE module = DLG_GetInstance();
  HRSRC found = FindResource(module, "SPLASH_BMP", RT_BITMAP);
  if (found == nullptr) return false;
  const DWORD size = SizeofResource(module, found);
  const auto* header = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(module, found)));
  if (header == nullptr || size < sizeof(BITMAPINFOHEADER) || header->biSize != 40) return false;
  const int colours = colourCount(*header);
  if (colours <= 0) return false;
  const size_t tableEnd = 40 + static_cast<size_t>(colours) * 4;
  const int64_t width = header->biWidth, height = std::llabs(header->biHeight);
  // Rows of a DIB are padded to 32 bits: 10 pixels at 4 bits are 40 bits, (40 + 31) / 32 = 2
  // words, so 8 bytes.
  const int64_t row = ((width * header->biBitCount + 31) / 32) * 4;
  // The height was taken absolute because a top-down bitmap stores it negative. Header, colour
  // table and all rows must lie inside the resource, since painting reads straight from it.
  if (width <= 0 || height <= 0 || tableEnd + static_cast<uint64_t>(row * height) > size) return false;
  const auto* table = reinterpret_cast<const BYTE*>(header) + 40;
  std::vector<BYTE> record(sizeof(LOGPALETTE) + static_cast<size_t>(colours) * sizeof(PALETTEENTRY));
  auto* logical = reinterpret_cast<LOGPALETTE*>(record.data());
  logical->palVersion = 0x300;
  logical->palNumEntries = static_cast<WORD>(colours);
  for (int i = 0; i < colours; ++i) {
    // The bitmap's table stores blue, green, red; a palette entry takes red first.
    logical->palPalEntry[i] = PALETTEENTRY{table[i * 4 + 2], table[i * 4 + 1], table[i * 4], 0};
  }
  s.palette = CreatePalette(logical);
  s.bitmap = header;
  s.bits = reinterpret_cast<const BYTE*>(header) + tableEnd;
  return true;
}

void initSplash(HWND window) {
  SplashState& s = splash();
  SetWindowLong(window, GWL_EXSTYLE, GetWindowLong(window, GWL_EXSTYLE) | WS_EX_TOOLWINDOW);
  dlg_ApplyDialogFont(window, nullptr);
  // Without a picture the window keeps its template's size and place.
  if (!loadSplashBitmap()) return;
  std::snprintf(s.version, sizeof s.version, "Version: %d.%d", kMajor, kMinor);
  // The client area becomes the bitmap: the window's frame is added.
  RECT outer{}, inner{};
  GetWindowRect(window, &outer);
  GetClientRect(window, &inner);
  // Outer size less client size is the frame. With a 400 pixel bitmap, an outer width of 306 and a
  // client width of 300, the window becomes 406 wide.
  const int width = s.bitmap->biWidth + (outer.right - outer.left) - inner.right;
  const int height = static_cast<int>(std::llabs(s.bitmap->biHeight)) + (outer.bottom - outer.top) - inner.bottom;
  const RECT desk{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const int left = desk.left + (desk.right - desk.left - width - 1) / 2;
  const int top = desk.top + (desk.bottom - desk.top - height - 1) / 2;
  SetWindowPos(window, HWND_TOPMOST, left, top, width, height, SWP_NOACTIVATE);
}

// The early return skips BeginPaint; the dialog procedure answers FALSE to WM_PAINT, so default
// handling still validates the window.
void paintSplash(HWND window) {
  SplashState& s = splash();
  if (s.bitmap == nullptr) return;
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(window, &ps);
  HPALETTE old = s.palette != nullptr ? SelectPalette(dc, s.palette, TRUE) : nullptr;
  RealizePalette(dc);
  const auto height = static_cast<DWORD>(std::llabs(s.bitmap->biHeight));
  // The resource can be passed as a BITMAPINFO because its colour table directly follows the
  // header.
  SetDIBitsToDevice(dc, 0, 0, static_cast<DWORD>(s.bitmap->biWidth), height, 0, 0, 0, height, s.bits,
                    reinterpret_cast<const BITMAPINFO*>(s.bitmap), DIB_RGB_COLORS);
  LOGFONT lf{};
  lf.lfHeight = -11;
  lf.lfWeight = FW_BOLD;
  std::strcpy(lf.lfFaceName, "MS Sans Serif");
  HFONT font = CreateFontIndirect(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  RECT r = kVersionRect;
  DrawText(dc, s.version, -1, &r, DT_LEFT | DT_TOP);
  // The font must be out of the device context before it is deleted.
  SelectObject(dc, oldFont);
  DeleteObject(font);
  if (old != nullptr) SelectPalette(dc, old, TRUE);
  EndPaint(window, &ps);
}

// The about box's texts, top to bottom.
void initAbout(HWND dialog) {
  COM_SetDialogId(1100);
  dlg_ApplyDialogFont(dialog, nullptr);
  COM_CenterWindow(dialog);
  char word[256] = {};
  char text[512] = {};
  const char* product = MSG_GetProductName();
  MSG_LoadString(MSG_ABOUT, word, sizeof word);
  std::snprintf(text, sizeof text, "%s %s", word, product != nullptr ? product : "");
  SetWindowText(dialog, text);
  SetDlgItemText(dialog, 5703, product != nullptr ? product : "");
  MSG_LoadString(MSG_RELEASE, word, sizeof word);
  std::snprintf(text, sizeof text, "%s %d.%d", word, kMajor, kMinor);
  SetDlgItemText(dialog, 5702, text);
  for (int kind = 1; kind <= 3; ++kind) {
    char about[OEM_ABOUT_SIZE] = {};
    OEM_GetAboutBoxString(kind, about);
    // Ends the text even if the call filled the whole buffer.
    about[sizeof about - 1] = '\0';
    SetDlgItemText(dialog, 5707 + kind, about);
  }
  dlg_SetControlText(dialog, 5711, 2638);
  std::string notice;
  // The notice is stored as five messages, joined in id order with nothing between them.
  for (uint32_t id = 2639; id <= 2643; ++id) {
    char part[401] = {};
    MSG_LoadString(id, part, sizeof part);
    notice += part;
  }
  // The limit covers the joined text: with parts of 150 bytes, the third is cut after 100 and the
  // last two are dropped.
  if (notice.size() > 400) notice.resize(400);
  SetDlgItemText(dialog, 5712, notice.c_str());
  dlg_SetControlText(dialog, IDOK, 483);
}

// Draws on the picture control's own surface, not the dialog's. The control is validated last, so
// that its pending paint does not cover the icon.
void paintAbout(HWND dialog) {
  HWND area = GetDlgItem(dialog, 5705);
  if (area == nullptr) return;
  RECT r{};
  GetClientRect(area, &r);
  HDC dc = GetDC(area);
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  if (HICON icon = LoadIcon(OEM_Instance(), "ImageIcon"); icon != nullptr) DrawIcon(dc, 0, 0, icon);
  ReleaseDC(area, dc);
  ValidateRect(area, nullptr);
}

}  // namespace

// Destroying the window already frees the bitmap through WM_DESTROY; the explicit call covers a
// palette left with no window.
void resetSplash() {
  SplashState& s = splash();
  if (s.window != nullptr && IsWindow(s.window)) DestroyWindow(s.window);
  freeSplashBitmap();
  s = SplashState{};
}

}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

TARVEX_API INT_PTR __SplashScreenProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      // Runs inside CreateDialogParam, before the shared window handle is assigned, so initSplash
      // works from its parameter.
      initSplash(window);
      return TRUE;
    case WM_PAINT:
      paintSplash(window);
      return FALSE;
    case WM_TIMER:
      if (wParam == kSplashTimer) {
        KillTimer(window, kSplashTimer);
        DLG_HideSplashScreen();
      }
      return TRUE;
    case WM_DESTROY:
      freeSplashBitmap();
      // DLG_HideSplashScreen has cleared the handle by now; this catches a window destroyed any
      // other way.
      if (splash().window == window) splash().window = nullptr;
      return FALSE;
    default:
      return FALSE;
  }
}

// Answers 0 whether the splash was opened, was already open or failed; dlg_SplashWindow tells
// which windows exist.
TARVEX_API int32_t DLG_ShowSplashScreen(void) {
  SplashState& s = splash();
  if (s.window != nullptr) return 0;
  s.window = CreateDialogParam(DLG_GetInstance(), "SplashScreen", nullptr, __SplashScreenProc, 0);
  if (s.window == nullptr) return 0;
  ShowWindow(s.window, SW_SHOWNOACTIVATE);
  // Paints at once, without waiting for a message loop to run.
  UpdateWindow(s.window);
  return 0;
}

// Answers the timer's id, or 0 with no splash or no timer. A repeated call replaces the running
// timer, so the second starts over.
TARVEX_API int32_t DLG_StartSplashTimer(void) {
  SplashState& s = splash();
  if (s.window == nullptr) return 0;
  const UINT_PTR timer = SetTimer(s.window, kSplashTimer, kSplashMs, nullptr);
  if (timer == 0) {
    // With no timer nothing here would close the splash later, so it goes now.
    DLG_HideSplashScreen();
    return 0;
  }
  return static_cast<int32_t>(timer);
}

TARVEX_API int32_t DLG_HideSplashScreen(void) {
  SplashState& s = splash();
  if (s.window == nullptr) return 0;
  HWND window = s.window;
  // Cleared first because DestroyWindow runs the dialog procedure before it returns.
  s.window = nullptr;
  DestroyWindow(window);
  return 0;
}

TARVEX_API HWND dlg_SplashWindow(void) { return splash().window; }

TARVEX_API INT_PTR DLG_AboutBoxProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      initAbout(dialog);
      return TRUE;
    case WM_PAINT:
      paintAbout(dialog);
      return FALSE;
    case WM_SETCURSOR:
      return dlg_HelpCursor();
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, 1);
      return TRUE;
    case WM_CLOSE:
      EndDialog(dialog, 1);
      return TRUE;
    default:
      return FALSE;
  }
}

TARVEX_API int32_t DLG_AboutBox(const GuiRef* owner) {
  HWND window = owner != nullptr ? owner->window : nullptr;
  const INT_PTR result = DialogBoxParam(DLG_GetInstance(), "ABOUTBOX", window, DLG_AboutBoxProc, 0);
  // Both buttons and WM_CLOSE end the box with 1, so -1 can only mean that it failed to open.
  if (result == -1) {
    char word[256] = {};
    MSG_LoadString(MSG_ABOUT, word, sizeof word);
    MSG_DispError_Named(0, 0, MSG_DIALOG_FAILED, reinterpret_cast<intptr_t>(word), 0, "about", 74);
    return -1;
  }
  return 0;
}

}  // extern "C"
