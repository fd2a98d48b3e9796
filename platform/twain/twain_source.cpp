/* The TWAIN wrapper over SANE: the source manager is SANE itself, the
 * default source the chosen SANE device (else the first one listed). The
 * source has no window of its own: enabling it starts a page at once, as
 * a press of its Scan button would, and the source tells its window by a
 * posted message that an image is ready or that it asks to be closed. A
 * feeder delivers page after page until it is empty; a flatbed one page.
 * The states are TWAIN's: 1 nothing loaded, 2 manager loaded, 3 manager
 * open, 4 source open, 5 enabled, 6 an image ready. */
#include <stdint.h>

#include <mutex>
#include <string>

#include "sane_device.h"
#include "tarvexplat/controls.h"
#include "tarvexplat/gdi.h"
#include "tarvexplat/proc.h"
#include "tarvexplat/twain.h"
#include "tarvexplat/win.h"
#include "tarvexplat/winui.h"

namespace {

namespace sane = platint::sane;

constexpr WPARAM kImageReady = 2;
constexpr WPARAM kCloseRequest = 3;

struct Twain {
  int state = 1;
  sane::Device* device = nullptr;
  HWND window = nullptr;
  // The last image fetched: its handle and its rows as scanned.
  HBITMAP last = nullptr;
  sane::Page page;
};

Twain& twain() {
  static auto& t = *new Twain;
  return t;
}

UINT sourceMessage() {
  static const UINT id = RegisterWindowMessage("Tarvex TWAIN source");
  return id;
}

void tell(Twain& t, WPARAM what) {
  if (t.window != nullptr) PostMessage(t.window, sourceMessage(), what, 0);
}

// Starts the next page: an image is ready (state 6), or the source asks to
// be closed (state 5).
bool nextPage(Twain& t) {
  if (sane::startPage(t.device) == 0) {
    t.state = 6;
    tell(t, kImageReady);
    return true;
  }
  t.state = 5;
  return false;
}

// A 24-bit bitmap of the page: the handle the caller gets and releases.
HBITMAP bitmapOf(const sane::Page& page) {
  const size_t w = static_cast<size_t>(page.width);
  const size_t stride = ((w * 24 + 15) / 16) * 2;
  std::vector<uint8_t> bits(stride * static_cast<size_t>(page.height), 0);
  for (size_t y = 0; y < static_cast<size_t>(page.height); ++y) {
    const uint8_t* src = page.rows.data() + y * page.rowBytes;
    uint8_t* dst = bits.data() + y * stride;
    for (size_t x = 0; x < w; ++x) {
      uint8_t r, g, b;
      if (page.kind == 24) {
        r = src[x * 3], g = src[x * 3 + 1], b = src[x * 3 + 2];
      } else if (page.kind == 8) {
        r = g = b = src[x];
      } else {
        r = g = b = (src[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
      }
      dst[x * 3] = b;
      dst[x * 3 + 1] = g;
      dst[x * 3 + 2] = r;
    }
  }
  return CreateBitmap(page.width, page.height, 1, 24, bits.data());
}

constexpr const char* kChooserTemplate = "TWAINSOURCE";
constexpr int kSourceList = 0x0460;

struct Chooser {
  std::vector<std::string> names;
  std::string current;
};

INT_PTR chooserProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtr(dialog, GWLP_USERDATA, lParam);
    const Chooser& c = *reinterpret_cast<const Chooser*>(lParam);
    for (size_t i = 0; i < c.names.size(); ++i) {
      SendDlgItemMessage(dialog, kSourceList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.names[i].c_str()));
      if (c.names[i] == c.current) SendDlgItemMessage(dialog, kSourceList, LB_SETCURSEL, i, 0);
    }
    return TRUE;
  }
  if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    const auto* c = reinterpret_cast<const Chooser*>(GetWindowLongPtr(dialog, GWLP_USERDATA));
    if (LOWORD(wParam) == IDOK && c != nullptr) {
      const LRESULT line = SendDlgItemMessage(dialog, kSourceList, LB_GETCURSEL, 0, 0);
      if (line >= 0 && static_cast<size_t>(line) < c->names.size()) sane::chooseDevice(c->names[static_cast<size_t>(line)]);
    }
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

}  // namespace

extern "C" {

PLAT_API void TWN_SelectImageSource(HWND window) {
  if (!sane::start()) return;
  Chooser c;
  c.names = sane::devices();
  c.current = sane::defaultDevice();
  DialogBoxParam(plat_ModuleOf(kChooserTemplate), kChooserTemplate, window, chooserProc, reinterpret_cast<LPARAM>(&c));
}

PLAT_API int TWN_State(void) { return twain().state; }

PLAT_API void TWN_LoadSourceManager(void) {
  Twain& t = twain();
  if (t.state == 1 && sane::start()) t.state = 2;
}

PLAT_API void TWN_OpenSourceManager(HWND window) {
  Twain& t = twain();
  if (t.state != 2) return;
  t.window = window;
  t.state = 3;
}

PLAT_API void TWN_OpenDefaultSource(void) {
  Twain& t = twain();
  if (t.state != 3) return;
  t.device = sane::openDevice(sane::defaultDevice());
  if (t.device != nullptr) t.state = 4;
}

PLAT_API int TWN_EnableSource(HWND window) {
  Twain& t = twain();
  if (t.state != 4) return 0;
  if (window != nullptr) t.window = window;
  t.state = 5;
  if (!nextPage(t)) {
    t.state = 4;
    return 0;
  }
  return 1;
}

PLAT_API int TWN_MessageHook(const MSG* message) {
  Twain& t = twain();
  if (message == nullptr || t.state < 5 || message->message != sourceMessage() || message->hwnd != t.window) return 0;
  if (message->wParam == kImageReady) return t.state == 6 ? 2 : 1;
  if (message->wParam == kCloseRequest) return -1;
  return 1;
}

PLAT_API HBITMAP TWN_GetLastScan(void) {
  Twain& t = twain();
  if (t.state != 6) return nullptr;
  t.last = nullptr;
  const bool read = sane::readPage(t.device, t.page);
  t.state = 5;
  // A feeder goes on while it has pages; a flatbed has delivered its page.
  if (!read || !sane::isFeeder(t.device) || !nextPage(t)) tell(t, kCloseRequest);
  if (!read) return nullptr;
  t.last = bitmapOf(t.page);
  if (t.last == nullptr) t.page = sane::Page{};
  return t.last;
}

PLAT_API int TWN_WriteNativeToFilename(HBITMAP image, const char* fileName) {
  Twain& t = twain();
  if (image == nullptr || image != t.last || fileName == nullptr) return -1;
  return sane::writeBmp(t.page, fileName) == 0 ? 0 : -1;
}

PLAT_API void TWN_AbortAllPendingXfers(void) {
  Twain& t = twain();
  if (t.state < 6) return;
  sane::cancelPage(t.device);
  t.state = 5;
}

PLAT_API void TWN_DisableSource(void) {
  Twain& t = twain();
  if (t.state < 5) return;
  sane::cancelPage(t.device);
  t.state = 4;
}

PLAT_API void TWN_CloseSource(void) {
  Twain& t = twain();
  if (t.state != 4) return;
  sane::closeDevice(t.device);
  t.device = nullptr;
  t.state = 3;
}

PLAT_API void TWN_CloseSourceManager(HWND) {
  Twain& t = twain();
  if (t.state != 3) return;
  t.window = nullptr;
  t.state = 2;
}

PLAT_API int TWN_UnloadSourceManager(void) {
  Twain& t = twain();
  if (t.state > 2) return 0;
  t.state = 1;  // SANE itself stays started
  t.last = nullptr;
  t.page = sane::Page{};
  return 1;
}

PLAT_API void plat_SetScannerOption(const char* name, const char* value) {
  if (name == nullptr) {
    sane::clearOptions();
    return;
  }
  sane::setOption(name, value != nullptr ? value : "");
}

PLAT_API void plat_ResetTwain(void) {
  TWN_AbortAllPendingXfers();
  TWN_DisableSource();
  TWN_CloseSource();
  TWN_CloseSourceManager(nullptr);
  TWN_UnloadSourceManager();
  sane::clearOptions();
}

}  // extern "C"
