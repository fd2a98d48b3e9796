// The main program's message loop against a bare GetMessage /
// DispatchMessage loop in the same binary (the peer): 10^5 posted messages
// (keys and application messages, in batches the queue holds) to the
// frame, each offered by ours to the contents window, the configured
// accelerators, the MDI accelerators and the TWAIN hook before dispatch.
// The accelerator table is full: every configurable command has three keys,
// all with a modifier, so that the plain keys posted here match keys of the
// table but run no command. The ratio of the two times is the loop's
// overhead. Each reports its first run in a fresh process ("first_ms": the
// frame is made untimed, then one run of all messages is timed).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "first_run.h"
#include "scratch.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvexmain.h"
#include "tarvexplat.h"
#include "time_once.h"

namespace {

constexpr int kMessages = 100000;
constexpr int kBatch = 5000;  // below the queue's limit of 10000

// Every command the configuration can name.
constexpr const char* kCommandNames =
    "CLR_FILL CLR_FRAME CLR_LAYER CLR_PALETTE0 CLR_PALETTE1 CLR_PALETTE2 CLR_PALETTE3 CLR_PALETTE4 CLR_PALETTE5 "
    "CLR_PALETTE6 CLR_PALETTE7 CLR_PALETTE8 CLR_PALETTE9 CLR_PALETTE10 CLR_PALETTE11 CLR_PALETTE12 CLR_PALETTE13 "
    "CLR_PALETTE14 CLR_PALETTE15 COLOUR_PALETTE DETAILWINDOWMENU_1TO1 DETAILWINDOWMENU_CHNGFREEZE "
    "DETAILWINDOWMENU_MAGNIFY DETAILWINDOWMENU_REDUCE EDIT EDIT_CLIPBOARD EDIT_COPY EDIT_COPY_DOCUMENT EDIT_CUT "
    "EDIT_ENUMERATEACTIVEEDIT EDIT_FIND EDIT_PASTE EDIT_PREFS EDIT_REDO EDIT_UNDO FILE FILE_ACQUIRE "
    "FILE_ADD_DOCUMENT FILE_CHECKIN FILE_CHECKOUT FILE_CLOSE FILE_CLOSEALL FILE_EXIT FILE_FAX_SEND FILE_MANSETS "
    "FILE_MRULIST FILE_NEW FILE_OCR FILE_OCR_PAGE FILE_OCR_REGION FILE_OPEN FILE_PRINT FILE_PRINTASDISPLAYED "
    "FILE_PRINTSETUP FILE_SAVE FILE_SAVEAS FILE_SCAN FILE_SCAN_SETUP FILE_SELECT_SOURCE FILE_SENDMAIL FILE_USER "
    "FILE_WORKLIST GROUP GROUP_ATTACHHOTSPOT GROUP_BIND GROUP_CHANGEATTRIB GROUP_CHANGETEXT GROUP_DELETE "
    "GROUP_DESELALL GROUP_DUP GROUP_HIDE GROUP_MOVE GROUP_ROTATE GROUP_SELALL GROUP_SELECT GROUP_SVSYM "
    "GROUP_TOBACK GROUP_TOFRONT GROUP_UNBIND GROUP_UNHIDE HELP HELP_ABOUT HELP_API HELP_COMMANDS HELP_CONTENTS "
    "HELP_INDEX HELP_KEYBOARD HELP_PROCEDURES HELP_PRODUCT HELP_SEARCH HELP_VERSIONS HIDDEN LAYER LAYER_ACTIVE "
    "LAYER_ALIGN LAYER_ATTRIBUTES LAYER_COLOUR LAYER_COMPARE LAYER_DISPLAY LAYER_EXPORT LAYER_HIDE LAYER_IMPORT "
    "LAYER_INACTIVE LAYER_INFO LAYER_MOVE LAYER_NEW LAYER_REMOVE LAYER_REORDER LINE_INCHES LINE_MM MEM_HEAPWALK "
    "MENU_POPUP MIRROR NEW_ANNOTATION NEW_EDIT NEW_FULLEDIT NEW_HOTSPOT NEW_REDLINE OPTIONS OPTIONS_ASSOCIATE "
    "OPTIONS_COLORPALETTE OPTIONS_CROPOPTS OPTIONS_DETAILWIN OPTIONS_DIMOPTS OPTIONS_EDITOPTS OPTIONS_FILEOPTS "
    "OPTIONS_HOTSPOTOPTS OPTIONS_LAYERSWIN OPTIONS_LINEPICK OPTIONS_LOCALEOPTS OPTIONS_MEASUREMENTWIN "
    "OPTIONS_STATUSBAR OPTIONS_SYMBOLPALETTE OPTIONS_SYSTEMOPTS OPTIONS_TEXTOPTS OPTIONS_TOOLBAR "
    "OPTIONS_TOOLOPTS OPTIONS_VIEWEDITBAR OPTIONS_VIEWOPTS OPTIONS_VIEWRIBBON PAGE PAGE_ATTRIBUTES PAGE_CONTENTS "
    "PAGE_EXPORT PAGE_FIRST PAGE_FONTREMAP PAGE_GOTO PAGE_IMPORT PAGE_IMPORT_AFTER PAGE_IMPORT_BEFORE "
    "PAGE_IMPORT_END PAGE_IMPORT_START PAGE_INFO PAGE_LAST PAGE_NEXT PAGE_PREV PAGE_REMOVE PAGE_REORDER "
    "PAGE_REPLACE PAGE_SCAN_AFTER PAGE_SCAN_BEFORE PAGE_SCAN_REPLACE PGNEW PGNEW_AFTER PGNEW_BEFORE PGNEW_END "
    "PGNEW_START TOOL TOOL_ANNO TOOL_ARC TOOL_ARROW TOOL_BOX TOOL_CIRC TOOL_DIM TOOL_ELIPS TOOL_ERASEAREA "
    "TOOL_FILL_ERASE TOOL_FILL_HATCH TOOL_FILL_OPAQUE TOOL_FILL_TRANSLUCENT TOOL_FILL_TRANSPARENT TOOL_HIGHLIGHT "
    "TOOL_HIGHLIGHTAREA TOOL_HOTSPOT TOOL_ICON TOOL_LDSYM TOOL_LINE TOOL_PGON TOOL_PLINE TOOL_RUBOUT TOOL_SKETCH "
    "TOOL_SYMBOL TOOL_TEXT TOOL_TOOLPREFS UTIL UTIL_CROP UTIL_CROP_AUTO UTIL_CROP_SET UTIL_CROP_SHIFT "
    "UTIL_CROP_USER UTIL_DESKEW UTIL_DESPECKLE UTIL_MERGE UTIL_RASTER UTIL_RESIZE UTIL_UNDO VIEW VIEW_1TO1 "
    "VIEW_ACTUAL VIEW_ANNOTNS VIEW_DISPROWCOL VIEW_FIT VIEW_HAIRLINE VIEW_HTFIT VIEW_IMAGEINFO VIEW_INVERT "
    "VIEW_MAGNIFY VIEW_MAX_ANNOTNS VIEW_MEASURE VIEW_MIN_ANNOTNS VIEW_MIRROR VIEW_MONOCHROME VIEW_NEGATIVE "
    "VIEW_NEW VIEW_NEW_DEFAULT VIEW_NEW_DUPLICATE VIEW_ORIGCOLOR VIEW_PREFS VIEW_REDUCE VIEW_REFRESH VIEW_REFWND "
    "VIEW_ROT_180 VIEW_ROT_CCW VIEW_ROT_CW VIEW_SAMPLE VIEW_SCALETOGRAY VIEW_VIEW_GRID VIEW_SNAP_GRID "
    "VIEW_SNAP_ORTHO VIEW_VTFIT VIEW_WIREFRAME VIEW_ZOOM VIEW_ZOOMCUSTOM WINDOW WINDOW_ARRANGE WINDOW_CASCADE "
    "WINDOW_CLOSE WINDOW_HIDE WINDOW_HIDEOTHERS WINDOW_SHOWALL WINDOW_TILE WINDOW_TILESTRIPS WINDOW_TILEVERTICAL ";

// A master configuration that puts every command in one menu and gives
// each three keys with Ctrl, Shift or Alt.
std::string fullMaster() {
  static const char* const kKeys[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L",
                                      "M", "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X",
                                      "Y", "Z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
                                      "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F11", "F12"};
  static const char* const kModifiers[] = {"CTRL", "SHIFT", "ALT"};
  constexpr size_t kKeyCount = sizeof kKeys / sizeof kKeys[0];
  std::string menu = "[menu 1 all]\r\n", commands;
  std::string line;
  int lines = 0;
  size_t n = 0;
  const std::string all = kCommandNames;
  for (size_t at = 0; at < all.size();) {
    const size_t end = all.find(' ', at);
    const std::string name = all.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? all.size() : end + 1;
    if (name.empty()) continue;
    if (line.size() + name.size() + 2 > 180) {
      menu += "item list " + std::to_string(++lines) + "=" + line + "\r\n";
      line.clear();
    }
    line += (line.empty() ? "" : ", ") + name;
    commands += "[command " + name + "]\r\nacc key=";
    for (int k = 0; k < 3; ++k, ++n)
      commands += std::string(k > 0 ? ";" : "") + kKeys[n % kKeyCount] + "," + kModifiers[(n / kKeyCount) % 3];
    commands += "\r\n";
  }
  if (!line.empty()) menu += "item list " + std::to_string(++lines) + "=" + line + "\r\n";
  return "[File header]\r\ncfg version=1\r\n[menu bar 1]\r\nmenu list 1=all\r\n" + menu + commands;
}

// Reads the full configuration and builds the accelerator table from it;
// false when the last command of the table has no key.
bool configureFullTable(const std::string& dir) {
  const std::string master = dir + "/TARVEX.SRC", compiled = dir + "/TARVEX.CFG";
  FILE* f = fopen(master.c_str(), "wb");
  if (f == nullptr) return false;
  const std::string text = fullMaster();
  const bool written = fwrite(text.data(), 1, text.size(), f) == text.size();
  if (fclose(f) != 0 || !written) return false;
  cfg_SetUiConfigFiles(master.c_str(), compiled.c_str());
  if (CFG_ReadCFGFile() != 0 || COM_UI_BuildAccelerators() != 0) return false;
  char keyText[COM_MENU_TEXT_SIZE] = "";
  COM_AddAccKey(keyText, 1447);  // WINDOW_TILEVERTICAL, the last name
  return keyText[0] != '\0';
}

HWND frame() {
  static HWND f = [] {
    // The program's per-user folder (its sockets and message directory)
    // goes into the run's folder too, not into /tmp/tarvex-<uid>.
    const std::string runtime = bench_scratch::subfolder("runtime");
    if (!runtime.empty()) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    static const std::string dir = bench_scratch::subfolder("windows");
    if (dir.empty()) return static_cast<HWND>(nullptr);
    plat_SetWindowsDirectory(dir.c_str());
    if (!configureFullTable(dir)) return static_cast<HWND>(nullptr);
    HINSTANCE instance = GetModuleHandle(nullptr);
    HWND made = nullptr;
    void* accelerators = nullptr;
    if (img_RegisterClasses(instance) == 0 || img_CreateFrame(instance, &made, &accelerators, "") == 0)
      return static_cast<HWND>(nullptr);
    ShowWindow(made, SW_SHOWNORMAL);
    MSG m{};
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    return made;
  }();
  return f;
}

void postBatch(HWND window) {
  for (int i = 0; i < kBatch; ++i) {
    if ((i & 1) != 0)
      PostMessage(window, WM_KEYDOWN, 'A' + (i % 26), 0);
    else
      PostMessage(window, WM_USER + 100, static_cast<WPARAM>(i), 0);
  }
  PostQuitMessage(0);
}

// Every message through a bare GetMessage / DispatchMessage loop.
bool bareRun(HWND window) {
  for (int b = 0; b < kMessages / kBatch; ++b) {
    postBatch(window);
    MSG m{};
    while (GetMessage(&m, nullptr, 0, 0) > 0) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  return true;
}

// Every message through the program's loop.
bool programRun(HWND window) {
  for (int b = 0; b < kMessages / kBatch; ++b) {
    postBatch(window);
    img_MessageLoop();
  }
  return true;
}

void BM_BareLoop(benchmark::State& state) {
  HWND window = frame();
  if (window == nullptr) {
    state.SkipWithError("no frame");
    return;
  }
  for (auto _ : state) bareRun(window);
  state.SetItemsProcessed(state.iterations() * kMessages);
  state.counters["first_ms"] = first_run::measure("bare") * 1e3;
}
BENCHMARK(BM_BareLoop)->Unit(benchmark::kMillisecond);

void BM_ProgramLoop(benchmark::State& state) {
  HWND window = frame();
  if (window == nullptr) {
    state.SkipWithError("no frame");
    return;
  }
  for (auto _ : state) programRun(window);
  state.SetItemsProcessed(state.iterations() * kMessages);
  state.counters["first_ms"] = first_run::measure("program") * 1e3;
}
BENCHMARK(BM_ProgramLoop)->Unit(benchmark::kMillisecond);

// The first run of each loop in a fresh process.
[[maybe_unused]] const bool registered = [] {
  first_run::add("bare", [](const std::vector<std::string>&) {
    HWND window = frame();
    if (window == nullptr) return -1.0;
    return bench_time::once([window] { return bareRun(window); });
  });
  first_run::add("program", [](const std::vector<std::string>&) {
    HWND window = frame();
    if (window == nullptr) return -1.0;
    return bench_time::once([window] { return programRun(window); });
  });
  return true;
}();

}  // namespace

TARVEX_BENCH_MAIN()
