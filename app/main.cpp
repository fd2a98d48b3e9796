/* The program tarvex: joins its arguments into the command line of the
 * main program (quoting those with blanks), takes part in the per-user
 * message directory so that a second start finds the first, and runs it.
 * A small driver for unattended runs takes its own options off first:
 * "--headless" (no screen), "--draw-line <x0,y0,x1,y1>" (a line drawn with
 * the line tool by a drag between two points of the first document window,
 * on its page's edit layer, made when the page has none; the select tool
 * follows), "--capture <png>" (the first document window
 * as painted) and "--save-copy <file>" (a converted copy of its page's
 * first layer, by the file's extension; a page without a raster layer is
 * written as the window shows it), both of the page that "--page <n>"
 * steps the window to (the first without it); with any of these the
 * frame is closed once they are done, unless "--stay" keeps it open: then
 * the document window's place on the screen is printed once the screen
 * shows what was captured, and each command the frame receives is
 * printed as "frame command <id>". "--print <folder>" prints the page at
 * actual size (best fit of the orientation) on a file printer of A4 at 300
 * dpi writing into the folder, and prints the job's PDF file's name.
 * "--capture-frame <png>" captures the whole frame with its tool windows
 * (the status bar, the button boxes) and prints the status bar's page and
 * layer fields. "--command <id>" gives the frame that menu command first
 * (with the document window active; 1201, say, inserts a page scanned from
 * the scanner after the shown one) and prints the document's page count and
 * the size of the page the window then shows.
 * Without "--headless" the windows are
 * shown on the display when there is one (X11's DISPLAY), else the
 * program runs headless. Headless without any of these tasks (and without
 * "--stay") the frame serves automation clients alone until one ends it,
 * and the program says so on its standard error. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex06.h"
#include "tarvex14.h"
#include "tarvex19.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvexmain.h"
#include "tarvexplat/print.h"
#include "tarvex_properties.h"

namespace {

// Exit status when the driver found no document window or could not write.
constexpr int kDriverFailed = 2;
// The line tool.
constexpr int32_t kLineTool = 1235;
// The printer of "--print": the first printer added, so the default one.
constexpr char kDriverPrinter[] = "Druckauftrag";
// Configured raster output formats by extension.
struct CopyFormat {
  const char* extension;
  int32_t format;
};
constexpr CopyFormat kCopyFormats[] = {{".cal", 1}, {".tif", 32}, {".tiff", 32}};

struct Driver {
  std::string capture;
  std::string captureFrame;
  std::string saveCopy;
  std::string print;  // the folder of the print job's printer
  long page = 1;  // the page of the document window to capture or copy
  long command = 0;  // a menu command given to the frame first (0: none)
  bool drawLine = false;
  POINT lineFrom{}, lineTo{};  // window points of the line to draw
  bool stay = false;
  int status = 0;
};
Driver g_driver;

bool endsWith(const std::string& s, const char* tail) {
  const size_t n = strlen(tail);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i]) return false;
  return true;
}

HWND firstDocumentWindow() {
  HWND found = nullptr;
  EnumChildWindows(
      img_GetMdiClient(),
      [](HWND h, LPARAM out) -> BOOL {
        char cls[64] = {};
        GetClassName(h, cls, sizeof cls);
        if (strcmp(cls, "Tarvex:ViewChild") != 0) return TRUE;
        *reinterpret_cast<HWND*>(out) = h;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// A page without a raster layer (a drawing, a text) is written as the page
// save writes it: merged as the window shows it into the raster format
// asked for, at the resolution of its layer's map. The page and its layers
// stay as they are: the merged layer is not kept.
int savePageAsViewed(DocwinData* window, void* layer, const std::string& path, int32_t format) {
  SaveInfo* info = TSL_SaveInfoAlloc();
  if (info == nullptr) return -1;
  info->page = window->currentPage;
  info->window = window;
  int32_t flag = 0;
  int rc = -1;
  const auto* map = tarvex::tslViewGet<VPROP_MAP>(window, layer);
  if (map != nullptr && FLR_SplitPath(path.c_str(), info->directory, info->fileName) == 0 &&
      CFG_CfgToHelHeader(format, &info->format, &info->variant, &flag) == 0) {
    info->xResolution = MPL_GetXres(map);
    info->yResolution = MPL_GetYres(map);
    rc = TSL_PageMergeSave(info) == 0 ? 0 : -1;
  }
  TSL_SaveInfoFree(info);
  return rc;
}

int saveCopy(HWND child, const std::string& path) {
  auto* window = static_cast<DocwinData*>(COM_GetDocWinObject(child));
  void* layer = window != nullptr && window->currentPage != nullptr ? OBJ_GetFirstChild(window->currentPage) : nullptr;
  int32_t format = -1;
  for (const CopyFormat& f : kCopyFormats)
    if (endsWith(path, f.extension)) format = f.format;
  if (layer == nullptr || format < 0) return -1;
  // Only a raster layer is copied as it is; anything else would be written
  // in its own format under the raster name.
  const uint32_t kind = OBJ_GetClass(layer) == OBJCLASS_LAYER ? static_cast<ElsData*>(layer)->kind : 0;
  if (kind != DOC_LAYER_RASTER && kind != DOC_LAYER_RASTER2) return savePageAsViewed(window, layer, path, format);
  FileSpec spec{};
  FLR_SplitPath(path.c_str(), spec.directory, spec.name);
  if (TSL_PrepareObjectForSave(layer, &spec, format, nullptr, 0xFFFF, nullptr) != 0) return -1;
  return VIW_SaveDocument(window, layer, 3) == 0 ? 0 : -1;
}

// Steps the document window to page n of its document (1 the first) and
// shows it; 0, or -1 when the document has no such page.
int showPage(HWND child, long n) {
  auto* window = static_cast<DocwinData*>(COM_GetDocWinObject(child));
  if (window == nullptr || window->currentPage == nullptr) return -1;
  void* page = window->currentPage;
  for (long k = 1; k < n && page != nullptr; ++k) page = DOC_GetNextPage(page, 1);
  if (page == nullptr) return -1;
  if (page == window->currentPage) return 0;
  window->currentPage = page;
  return VIW_DisplayComponent(window) == 0 ? 0 : -1;
}

// Draws a line with the line tool between two window points, as a drag of
// the user: the page gets an edit layer when it has none. 0, or -1.
int drawLine(HWND child, POINT from, POINT to) {
  auto* window = static_cast<DocwinData*>(COM_GetDocWinObject(child));
  if (window == nullptr || window->currentPage == nullptr) return -1;
  void* page = window->currentPage;
  if (TSL_GetViewProperty(window, page, VPROP_EDIT_LAYER) == 0) {
    if (VIW_NewLayer(window, page, 3) != 0) return -1;
    DOC_SetViewProperty(window, page, VPROP_EDIT_LAYER, reinterpret_cast<intptr_t>(DOC_GetLastUndeletedChild(page)));
  }
  HWND frame = img_GetFrame();
  SendMessage(frame, WM_COMMAND, kLineTool, 0);
  auto* t = window->toolTemplate;
  if (t == nullptr || t->toolCommand != kLineTool) return -1;
  SendMessage(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(from.x, from.y));
  SendMessage(child, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(to.x, to.y));
  SendMessage(child, WM_LBUTTONUP, 0, MAKELPARAM(to.x, to.y));
  // The line tool picked again gives way to the select tool.
  SendMessage(frame, WM_COMMAND, kLineTool, 0);
  return 0;
}

// The frame as shown, with its tool windows, and the status bar's page and
// layer fields.
void captureFrame(const std::string& path) {
  HWND frame = img_GetFrame();
  UpdateWindow(frame);
  if (plat_DriverCapturePng(frame, path.c_str()) != 0) {
    fprintf(stderr, "tarvex: cannot write %s\n", path.c_str());
    g_driver.status = kDriverFailed;
    return;
  }
  char page[256] = {}, layer[256] = {};
  if (img_StatusFieldText(0, page, sizeof page) < 0 || img_StatusFieldText(1, layer, sizeof layer) < 0) {
    printf("status bar: none\n");
  } else {
    printf("status bar: page \"%s\", layer \"%s\"\n", page, layer);
  }
  fflush(stdout);
}

bool parsePoints(const char* text, POINT* a, POINT* b) {
  long v[4] = {};
  const char* p = text;
  for (int i = 0; i < 4; ++i) {
    char* end = nullptr;
    v[i] = strtol(p, &end, 10);
    if (end == p || v[i] < 0 || v[i] > 32767 || (i < 3 ? *end != ',' : *end != '\0')) return false;
    p = end + 1;
  }
  *a = POINT{static_cast<LONG>(v[0]), static_cast<LONG>(v[1])};
  *b = POINT{static_cast<LONG>(v[2]), static_cast<LONG>(v[3])};
  return true;
}

// Gives the frame the menu command, then prints the document's page count
// and the size (pixels of its first raster layer) of the page the window
// shows. 0, or -1 when the window shows no page.
int runCommand(HWND child, long command) {
  SendMessage(img_GetFrame(), WM_COMMAND, static_cast<WPARAM>(command), 0);
  auto* window = static_cast<DocwinData*>(COM_GetDocWinObject(child));
  if (window == nullptr || window->currentPage == nullptr) {
    fprintf(stderr, "tarvex: the window shows no page after command %ld\n", command);
    return -1;
  }
  void* page = window->currentPage;
  void* first = DOC_GetFirstPage(OBJ_GetRoot(page), 1);
  long count = 0, shown = 0;
  for (void* p = first; p != nullptr && count < 100000; p = DOC_GetNextPage(p, 1)) {
    ++count;
    if (p == page) shown = count;
  }
  long width = 0, height = 0;
  for (void* layer = OBJ_GetFirstChild(page); layer != nullptr; layer = OBJ_GetNextSibling(layer)) {
    // A raster layer's own header (kinds 1 and 10), not the window's edit
    // layer or another vector layer.
    if (OBJ_GetClass(layer) != OBJCLASS_LAYER) continue;
    const uint32_t kind = static_cast<ElsData*>(layer)->kind;
    if (kind != 1 && kind != 10) continue;
    auto* header = tarvex::tslGet<PROP_RASTER_HEADER>(layer);
    if (header != nullptr) {
      width = header->info.width;
      height = header->info.height;
      break;
    }
  }
  printf("after command %ld: %ld pages, page %ld shown, %ld x %ld pixels\n", command, count, shown, width, height);
  fflush(stdout);
  return 0;
}

// Runs once the frame's first paint has opened what the command line named.
void driverTick(HWND, UINT, uintptr_t id, DWORD) {
  KillTimer(nullptr, id);
  HWND child = firstDocumentWindow();
  if (child == nullptr) {
    fprintf(stderr, "tarvex: no document window opened\n");
    g_driver.status = kDriverFailed;
  } else if (g_driver.page > 1 && showPage(child, g_driver.page) != 0) {
    fprintf(stderr, "tarvex: the document has no page %ld\n", g_driver.page);
    g_driver.status = kDriverFailed;
  } else if (g_driver.command != 0 && runCommand(child, g_driver.command) != 0) {
    g_driver.status = kDriverFailed;
  } else if (g_driver.drawLine && drawLine(child, g_driver.lineFrom, g_driver.lineTo) != 0) {
    fprintf(stderr, "tarvex: cannot draw the line\n");
    g_driver.status = kDriverFailed;
  } else {
    UpdateWindow(child);
    if (!g_driver.capture.empty() && plat_DriverCapturePng(child, g_driver.capture.c_str()) != 0) {
      fprintf(stderr, "tarvex: cannot write %s\n", g_driver.capture.c_str());
      g_driver.status = kDriverFailed;
    }
    if (!g_driver.captureFrame.empty()) captureFrame(g_driver.captureFrame);
    if (!g_driver.saveCopy.empty() && saveCopy(child, g_driver.saveCopy) != 0) {
      fprintf(stderr, "tarvex: cannot save %s\n", g_driver.saveCopy.c_str());
      g_driver.status = kDriverFailed;
    }
    if (!g_driver.print.empty()) {
      void* window = COM_GetDocWinObject(child);
      // The current page, at actual size, turned as it fits best.
      if (PRN_APIPrint(child, window, 0, 1, 0, 0, 1, 1, 0, 2, 1, 0) != 0 ||
          plat_PrinterLastPdf(kDriverPrinter)[0] == '\0') {
        fprintf(stderr, "tarvex: cannot print into %s\n", g_driver.print.c_str());
        g_driver.status = kDriverFailed;
      } else {
        printf("printed: %s\n", plat_PrinterLastPdf(kDriverPrinter));
        fflush(stdout);
      }
    }
  }
  if (!g_driver.stay || child == nullptr) {
    // The driver's line is not kept: the question whether to check the
    // changed document in is answered No.
    if (g_driver.drawLine) plat_ScriptMessageBox(IDNO);
    PostMessage(img_GetFrame(), WM_CLOSE, 0, 0);
    return;
  }
  // The loop puts what was painted on screen before the next tick.
  SetTimer(nullptr, 0, 10, [](HWND, UINT, uintptr_t tick, DWORD) {
    KillTimer(nullptr, tick);
    HWND shown = firstDocumentWindow();
    RECT r{};
    POINT origin{0, 0};
    if (shown == nullptr || !GetClientRect(shown, &r) || !ClientToScreen(shown, &origin)) {
      fprintf(stderr, "tarvex: the document window went before it was shown\n");
      g_driver.status = kDriverFailed;
      PostMessage(img_GetFrame(), WM_CLOSE, 0, 0);
      return;
    }
    printf("document window at %ld,%ld %ldx%ld\n", static_cast<long>(origin.x), static_cast<long>(origin.y),
           static_cast<long>(r.right), static_cast<long>(r.bottom));
    fflush(stdout);
  });
}

void driverStep(const char* step) {
  if (strcmp(step, "message loop") == 0) SetTimer(nullptr, 0, 10, driverTick);
  // While the frame stays open, each command it receives is printed, so
  // that what keys and menus did can be followed from outside.
  if (g_driver.stay && strncmp(step, "WM_COMMAND ", 11) == 0) {
    printf("frame command %s\n", step + 11);
    fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string line;
  bool headless = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--headless") {
      headless = true;
      continue;
    }
    if (a == "--stay") {
      g_driver.stay = true;
      continue;
    }
    if (a == "--page" && i + 1 < argc) {
      char* end = nullptr;
      g_driver.page = strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || g_driver.page < 1) {
        fprintf(stderr, "tarvex: --page wants a page number from 1 on, not \"%s\"\n", argv[i]);
        return kDriverFailed;
      }
      continue;
    }
    if (a == "--draw-line" && i + 1 < argc) {
      if (!parsePoints(argv[++i], &g_driver.lineFrom, &g_driver.lineTo)) {
        fprintf(stderr, "tarvex: --draw-line wants x0,y0,x1,y1 (window points), not \"%s\"\n", argv[i]);
        return kDriverFailed;
      }
      g_driver.drawLine = true;
      continue;
    }
    if (a == "--command" && i + 1 < argc) {
      char* end = nullptr;
      g_driver.command = strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end != '\0' || g_driver.command < 1 || g_driver.command > 0xFFFF) {
        fprintf(stderr, "tarvex: --command wants a command id, not \"%s\"\n", argv[i]);
        return kDriverFailed;
      }
      continue;
    }
    if (a == "--print" && i + 1 < argc) {
      g_driver.print = argv[++i];
      continue;
    }
    if (a == "--capture-frame" && i + 1 < argc) {
      g_driver.captureFrame = argv[++i];
      continue;
    }
    if ((a == "--capture" || a == "--save-copy") && i + 1 < argc) {
      (a == "--capture" ? g_driver.capture : g_driver.saveCopy) = argv[++i];
      continue;
    }
    if (!line.empty()) line += ' ';
    line += a.find(' ') != std::string::npos ? "\"" + a + "\"" : a;
  }
  const bool onScreen = plat_WinUseDisplay(headless ? PLAT_DISPLAY_HEADLESS : PLAT_DISPLAY_AUTO) == 1;
  if (!g_driver.print.empty()) {
    PlatFilePrinter p{};
    p.width = 2481;  // A4 at 300 dpi
    p.height = 3507;
    p.bitsPerPixel = 1;
    p.dpiX = p.dpiY = 300;
    p.rasterCaps = RC_BITBLT | RC_BITMAP64;
    p.folder = g_driver.print.c_str();
    plat_AddFilePrinter(kDriverPrinter, &p);
  }
  const bool driven = !g_driver.capture.empty() || !g_driver.captureFrame.empty() || !g_driver.saveCopy.empty() ||
                      !g_driver.print.empty() || g_driver.drawLine || g_driver.command != 0;
  if (driven) {
    img_SetTraceHook(driverStep);
  } else if (!onScreen && !g_driver.stay) {
    // Without a screen and without a driver's task the frame serves the
    // automation clients alone, until one of them ends it: said once its
    // loop runs (a start that hands its file to a running program ends
    // before), so that a person who started it so knows why it waits.
    img_SetTraceHook([](const char* step) {
      if (strcmp(step, "message loop") != 0) return;
      fprintf(stderr,
              "tarvex: headless with nothing to do: the frame waits for automation clients (DDE, the client "
              "library) until one ends it ([ENDFRAME]) or the process is stopped\n");
      fflush(stderr);
    });
  }
  plat_IpcStart();
  const int status = WinMain(GetModuleHandle(nullptr), nullptr, line.data(), SW_SHOWNORMAL);
  plat_IpcStop();
  return g_driver.status != 0 ? g_driver.status : status;
}
