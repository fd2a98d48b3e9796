/* Start-up and shutdown of the main program: one instance per user (a
 * second start hands its command line to the running frame), the system's
 * libraries and windows started in a fixed order, the message loop, and
 * everything stopped again in the reverse order. */
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app_internal.h"
#include "toolwindows.h"
#include "tarvex01.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex15.h"
#include "tarvex04.h"
#include "tarvex12.h"
#include "tarvex14.h"
#include "tarvex16.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvex_messages.h"

namespace tarvex::img {

// WinMain carries a start through to its end: it looks for a running frame, calls
// img_InitApplication, img_RegisterClasses and img_CreateFrame in that order, runs the message
// loop and then shuts down. The preferences fetched with CFG_GetDefaults steer the later steps, so
// they are read after TSL_InitializeSystem has run. What the steps share, such as the instance,
// the frame, the help hook and the trace hook, lives in one State object, made on first use and
// never deleted, so it can still be used while static objects are being destroyed.
// img_ShutdownSystem is common to the normal end, the compile-only run and the floating-point
// signal.
State& state() {
  static auto& s = *new State;
  return s;
}

// Reports a step to the hook set by img_SetTraceHook and does nothing while none is set. The step
// names and their order are visible to that hook, so moving or renaming a call changes what it
// sees.
void trace(const char* step) {
  if (state().trace != nullptr) state().trace(step);
}

namespace {

constexpr int32_t kProductNameSize = 514;
constexpr size_t kErrorBoxChars = 128;
constexpr size_t kPathField = 256;  // "CAD" and temporary directory fields
constexpr size_t kOptionNameSize = 514;
constexpr UINT kExitCommand = 1040;

// The file menu the frame starts with; the configured menus replace it.
const PLAT_MENUITEM kDummyMenu[] = {
    {MF_POPUP | MF_END, 0, "&File"},
    {MF_STRING | MF_END, kExitCommand, "E&xit"},
};

// Fills a preference field from the environment only while the field is empty, so a configured
// value wins. The field must hold kPathField bytes; a longer value is cut to 255 bytes, and the
// terminator is written by hand because strncpy adds none when it cuts.
void copyEnvironment(char* field, const char* variable) {
  if (field[0] != '\0') return;
  const char* value = getenv(variable);
  if (value == nullptr) return;
  strncpy(field, value, kPathField - 1);
  field[kPathField - 1] = '\0';
}

// Maps the logErrors preference to the mode given to MSG_Login. The modes are cumulative bit sets:
// 2, then 6 (2+4), 14 (adding 8) and 30 (adding 16). Settings 2 and 3 share mode 14, and 0 or an
// unknown value gets the smallest mode, 2.
int32_t loginMode(int32_t logErrors) {
  switch (logErrors) {
    case 1:
      return 6;
    case 2:
    case 3:
      return 14;
    case 4:
      return 30;
    default:
      return 2;
  }
}

// A window class of the program: arrow cursor, no menu.
bool registerClass(HINSTANCE instance, const char* name, WNDPROC proc, UINT style, int background,
                   const char* icon, int extraBytes) {
  WNDCLASS c{};
  c.style = style;
  c.lpfnWndProc = proc;
  c.cbWndExtra = extraBytes;
  c.hInstance = instance;
  c.hIcon = icon != nullptr ? LoadIcon(OEM_Instance(), icon) : nullptr;
  c.hCursor = LoadCursor(nullptr, IDC_ARROW);
  // A class background may be a system colour index plus one instead of a brush handle; the one
  // keeps colour index 0 apart from a null brush.
  c.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<intptr_t>(background + 1));
  c.lpszClassName = name;
  return RegisterClass(&c) != 0;
}

// A place and size kept from another screen are brought into this one's
// work area, so that the frame opens inside the screen it opens on.
void fitIntoWorkArea(int* x, int* y, int* w, int* h) {
  RECT area{};
  if (!SystemParametersInfo(SPI_GETWORKAREA, 0, &area, 0)) return;
  const int areaW = area.right - area.left, areaH = area.bottom - area.top;
  if (areaW <= 0 || areaH <= 0) return;
  // The size is limited before the position, because the position's upper bound is the area's edge
  // minus the size. With the size at most the area's, that bound cannot fall below the lower one,
  // which std::clamp requires. In an area from 0 to 1920, a frame 800 wide kept at x 2500 moves to
  // 1920 - 800 = 1120. CW_USEDEFAULT values are left for the system to choose.
  if (*w != CW_USEDEFAULT) *w = std::clamp(*w, 1, areaW);
  if (*h != CW_USEDEFAULT) *h = std::clamp(*h, 1, areaH);
  if (*x == CW_USEDEFAULT) return;
  const int width = *w != CW_USEDEFAULT ? *w : 0, height = *h != CW_USEDEFAULT ? *h : 0;
  *x = std::clamp(*x, static_cast<int>(area.left), static_cast<int>(area.right) - width);
  if (*y != CW_USEDEFAULT) *y = std::clamp(*y, static_cast<int>(area.top), static_cast<int>(area.bottom) - height);
}

// How the running frame is shown when a second start hands its file over:
// the plain show commands bring it up as it stands (a maximised or sized
// frame keeps its size; a minimised one comes back), other show commands
// (maximise, minimise, hide) are this start's wish and are followed.
int handOverShow(HWND running, int show) {
  if (show != SW_SHOWNORMAL && show != SW_SHOW && show != SW_SHOWDEFAULT) return show;
  // A plain SW_SHOW would leave a minimised frame minimised, while SW_RESTORE on a maximised frame
  // would shrink it, so the choice depends on the frame's present state.
  return IsIconic(running) ? SW_RESTORE : SW_SHOW;
}

// Hands the command line to the running frame (code 112); the text travels
// in a shareable block, which the receiver frees. A block sent to another
// process travels by value over the per-user socket, so this process frees
// its own.
void handOver(HWND running, const char* commandLine, int show) {
  // With nothing to open, the running frame is only raised, and after it the popup last active in
  // it, so that an open dialog is not left behind its frame.
  if (commandLine == nullptr || commandLine[0] == '\0') {
    BringWindowToTop(running);
    HWND popup = GetLastActivePopup(running);
    if (popup != nullptr && popup != running) BringWindowToTop(popup);
    return;
  }
  const size_t n = strlen(commandLine) + 1;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, n);
  void* text = block != nullptr ? GlobalLock(block) : nullptr;
  if (text == nullptr) {
    if (block != nullptr) GlobalFree(block);
    return;
  }
  memcpy(text, commandLine, n);
  GlobalUnlock(block);
  ShowWindow(running, handOverShow(running, show));
  DWORD process = 0;
  GetWindowThreadProcessId(running, &process);
  // Who frees the block depends on the process that owns the window: inside this process the
  // receiver has the very same block, and freeing it here too would be a double free.
  const bool ours = process == GetCurrentProcessId();
  // SendMessage returns only after the receiver has handled the message, so the block is still
  // valid for the whole of the hand-over and may be freed afterwards.
  SendMessage(running, kFrameMsg, 112, reinterpret_cast<LPARAM>(block));
  if (!ours) GlobalFree(block);
}

}  // namespace
}  // namespace tarvex::img

using namespace tarvex::img;

extern "C" {

TARVEX_API void img_SetTraceHook(ImgTraceHook hook) { state().trace = hook; }

// Puts the module back to its starting state while keeping the trace hook. The queued jobs are
// freed and the help hook is removed first, because the assignment of a new State drops the only
// pointers to them kept here.
TARVEX_API void img_ResetState(void) {
  State& s = state();
  BackgroundJob* j = s.queue;
  while (j != nullptr) {
    // The link is read before the job is freed, since the job holds it.
    BackgroundJob* next = j->next;
    RMM_Free(j);
    j = next;
  }
  if (s.helpHook != nullptr) UnhookWindowsHookEx(s.helpHook);
  const ImgTraceHook hook = s.trace;
  s = State{};
  resetStatusBar();
  resetButtonBoxes();
  resetMeasureState();
  resetSymbolState();
  img_SetVersionDirectory(nullptr);
  img_FreeMail();
  s.trace = hook;
}

TARVEX_API HINSTANCE img_GetInstance(void) { return state().instance; }

// The floating-point signal: logged, then the program ends in order with a
// nonzero status (returning would run the faulting instruction again).
TARVEX_API void img_FloatSignal(int) {
  static volatile sig_atomic_t inside = 0;
  // Entering the handler again while the shutdown below is running ends the process at once
  // instead of starting the same shutdown a second time.
  if (inside != 0) _exit(IMG_FLOAT_EXIT_STATUS);
  inside = 1;
  MSG_LogMsg_Named(-1, MSG_FLOATING_POINT, 0, 0, kSource, 987);
  img_ShutdownSystem();
  API_Uninitialize();
  signal(SIGFPE, SIG_DFL);
  QEL_CloseLib(state().logErrorsAtStart);
  // _exit leaves without running exit handlers or static destructors, so whatever must be closed
  // has to be closed in the lines above.
  _exit(IMG_FLOAT_EXIT_STATUS);
}

// The check of an old Windows subsystem has nothing to look for here.
TARVEX_API void img_CheckWin32s(void) {}

TARVEX_API void img_ErrorBox(uint32_t messageId) {
  // The buffer holds 128 characters of up to four UTF-8 bytes each plus the terminator. The loop
  // below counts a lead byte together with its continuation bytes as one character, so the cut
  // falls between characters.
  char text[kErrorBoxChars * 4 + 1] = {};
  MSG_LoadString(messageId, text, sizeof text);
  // At most 128 characters (UTF-8: never inside a character).
  size_t chars = 0, i = 0;
  while (text[i] != '\0' && chars < kErrorBoxChars) {
    ++i;
    while ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    ++chars;
  }
  text[i] = '\0';
  MessageBox(nullptr, text, nullptr, MB_OK | MB_ICONSTOP);
}

// Removes the first occurrence of an option and its value from the command line in place and
// returns 1, or returns 0 and leaves everything untouched. The value runs to the next space or the
// end. With option "-g ", the line "-g my.cfg plan.tif" gives the name "my.cfg" and becomes
// "plan.tif". A value too long for the name buffer is cut there but still removed whole from the
// line.
TARVEX_API int32_t img_CutOption(char* commandLine, const char* option, char* name, size_t size) {
  if (commandLine == nullptr || option == nullptr) return 0;
  char* at = strstr(commandLine, option);
  if (at == nullptr) return 0;
  char* start = at + strlen(option);
  char* end = start;
  while (*end != '\0' && *end != ' ') ++end;
  if (name != nullptr && size > 0) {
    const size_t n = std::min(static_cast<size_t>(end - start), size - 1);
    memcpy(name, start, n);
    name[n] = '\0';
  }
  char* rest = *end == ' ' ? end + 1 : end;
  // The two ranges overlap, hence memmove; the extra byte carries the terminator along.
  memmove(at, rest, strlen(rest) + 1);
  return 1;
}

// Keeps the entry points in State as untyped pointers and hands them to the COM library. Each slot
// must be cast back to the type of the function stored in it, so the slot order and the casts
// below have to be changed together.
TARVEX_API void img_RegisterCallbacks(void) {
  State& s = state();
  s.callbacks[0] = reinterpret_cast<void*>(&IMG_GetContentsData);
  s.callbacks[1] = reinterpret_cast<void*>(&IMG_GetContentsStatus);
  s.callbacks[2] = reinterpret_cast<void*>(&IMG_ContentsCommand);
  s.callbacks[3] = reinterpret_cast<void*>(&IMG_PointAtDocument);
  s.callbacks[4] = reinterpret_cast<void*>(&IMG_DropFiles);
  COM_InitImgInterface(reinterpret_cast<ComContentsDataProc>(s.callbacks[0]),
                       reinterpret_cast<ComContentsStatusProc>(s.callbacks[1]),
                       reinterpret_cast<ComContentsCommandProc>(s.callbacks[2]),
                       reinterpret_cast<ComPointAtDocumentProc>(s.callbacks[3]), &IMG_DropFiles);
  trace("COM_InitImgInterface");
}

// Brings up the libraries before any window exists and returns 1, or 0 when TSL_InitializeSystem
// reports an error. The command line is modified: the -g and -i options are taken out, so that
// what follows in WinMain sees only the rest.
TARVEX_API int32_t img_InitApplication(char* commandLine) {
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  img_RegisterCallbacks();
  char product[kProductNameSize] = {};
  MSG_LoadString(MSG_PRODUCT_NAME, product, sizeof product);
  MSG_SetProductName(product);
  char name[kOptionNameSize];
  // Both file names are set before TSL_InitializeSystem, so that the system starts with the files
  // named on the command line. The name buffer is filled only when the option was found, and is
  // read only then.
  if (img_CutOption(commandLine, "-g ", name, sizeof name) != 0) {
    QEL_SetCFGFilename(name);
    trace("QEL_SetCFGFilename");
  }
  if (img_CutOption(commandLine, "-i ", name, sizeof name) != 0) {
    QEL_SetINIFilename(name);
    trace("QEL_SetINIFilename");
  }
  // The printers exist before the print preferences list them.
  img_AddFilePrinters();
  trace("TSL_InitializeSystem");
  if (TSL_InitializeSystem(1) != 0) {
    SetCursor(previous);
    return 0;
  }
  if (auto* file = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0))) {
    copyEnvironment(file->cadReferencePath, "ACAD");
    // TEMP is tried before TMP; once the first has filled the field, the second call finds it
    // non-empty and leaves it.
    copyEnvironment(file->tempDir, "TEMP");
    copyEnvironment(file->tempDir, "TMP");
  }
  const auto* system = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  MSG_Login(QEL_GetLOGFilename(), loginMode(system != nullptr ? system->logErrors : 0));
  trace("MSG_Login");
  img_CheckWin32s();
  SetCursor(previous);
  return 1;
}

TARVEX_API int32_t img_RegisterReferenceClass(HINSTANCE instance) {
  if (!registerClass(instance, "Tarvex:RefView", VIW_RefWndProc, CS_BYTEALIGNCLIENT | CS_GLOBALCLASS,
                     COLOR_WINDOW, "ImageIcon", 0))
    return 0;
  VIW_SetRefClass("Tarvex:RefView");
  return 1;
}

// Registers the window classes and returns 0 at the first failure, which WinMain treats as the end
// of the start. It must run before img_CreateFrame, which creates a window of kFrameClass; WinMain
// also finds a running instance by that same class name.
TARVEX_API int32_t img_RegisterClasses(HINSTANCE instance) {
  if (!registerClass(instance, kFrameClass, IMG_FrameWndProc, CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS,
                     COLOR_APPWORKSPACE, "ImageIcon", 0))
    return 0;
  if (!registerClass(instance, kViewClass, VIW_ViewWndProc, CS_DBLCLKS | CS_OWNDC | CS_BYTEALIGNCLIENT,
                     COLOR_WINDOW, "ViewIcon", 0))
    return 0;
  VIW_SetViewClass(kViewClass);
  if (img_RegisterReferenceClass(instance) == 0) return 0;
  if (!registerClass(instance, "Tarvex:ExternalWindow", API_ExternalWindowProc,
                     CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS | CS_OWNDC | CS_BYTEALIGNCLIENT, COLOR_WINDOW, "ViewIcon",
                     2))
    return 0;
  if (!registerClass(instance, "Tarvex:ReferenceClass", VIW_ReferenceWndProc, 0, COLOR_WINDOW, "ImageIcon", 0))
    return 0;
  // The tool windows' classes.
  if (img_RegisterDetailClass(instance) == 0 || img_RegisterSymbolClass(instance) == 0 || img_RegisterMeasurementClass(instance) == 0 ||
      img_RegisterLineWidthClass(instance) == 0 || img_RegisterButtonBoxClasses(instance) == 0 ||
      img_RegisterButtonTipClass(instance) == 0 || !registerStatusBarClasses(instance))
    return 0;
  COM_SetCMCMailSupport(img_LoadMail());
  return 1;
}

// Creates the frame and the tool windows around it, returning 0 when the menu or the frame cannot
// be made. The command line is stored and marked pending before the window exists, so it is
// already in place for messages sent during creation.
TARVEX_API int32_t img_CreateFrame(HINSTANCE instance, HWND* frame, void** accelerators, const char* commandLine) {
  State& s = state();
  s.commandLine = commandLine != nullptr ? commandLine : "";
  s.commandLinePending = true;
  if (LoadMenu(instance, "DummyMenu") == nullptr)
    plat_AddMenuResource(instance, "DummyMenu", kDummyMenu, static_cast<int>(std::size(kDummyMenu)));
  HMENU menu = LoadMenu(instance, "DummyMenu");
  if (menu == nullptr) return 0;
  if (accelerators != nullptr) *accelerators = nullptr;
  const auto* window = static_cast<const WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
  int x = window != nullptr ? window->x : CW_USEDEFAULT;
  int y = window != nullptr ? window->y : CW_USEDEFAULT;
  int w = window != nullptr ? window->width : CW_USEDEFAULT;
  int h = window != nullptr ? window->height : CW_USEDEFAULT;
  // The values are local copies, so fitting the frame to this screen does not alter the kept
  // preferences.
  fitIntoWorkArea(&x, &y, &w, &h);
  HWND made = CreateWindowEx(0, kFrameClass, MSG_GetProductName(), WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, x, y, w,
                             h, nullptr, menu, instance, nullptr);
  if (made == nullptr) {
    // A window takes ownership of its menu only when it is created, so after a failure the menu
    // has to be destroyed here.
    DestroyMenu(menu);
    return 0;
  }
  if (frame != nullptr) *frame = made;
  s.frame = made;
  COM_SetFrameWnd(made);
  COM_BuildMenus();
  COM_UI_BuildAccelerators();
  // The matching call with 1 follows once the tool windows are up, so the COM_UI_Refresh calls
  // made by the toggles, such as the one in img_ToggleStatusBar, fall between the two, and one
  // refresh comes at the end.
  COM_UI_RefreshEnable(0);
  trace("COM_BuildMenus");
  // The tool windows shown when the program last ended.
  if (window != nullptr) {
    if (window->status != 0) img_ToggleStatusBar(made, s.mdiClient);
    if (window->ribbon != 0) COM_UI_ButtonBoxOn(1);
    if (window->buttonBox3 != 0) COM_UI_ButtonBoxOn(3);
    if (window->toolBar != 0) COM_UI_ButtonBoxOn(2);
    if (window->detailWindow != 0) img_ToggleDetailWindow(made, s.mdiClient);
    if (window->symbolWindow != 0) img_ToggleSymbolWindow(made, s.mdiClient);
    if (window->measurementWindow != 0) img_ToggleMeasurementWindow(made, s.mdiClient);
  }
  if (window != nullptr && window->referenceWindow != 0) VIW_ReferenceWin(made, s.mdiClient);
  if (window != nullptr && window->lineWidthWindow != 0) img_ToggleLineWidthWindow(made, s.mdiClient);
  // Posted rather than sent, so the command is handled only when messages are being fetched, after
  // the rest of this function.
  if (window != nullptr && window->contentsWindow != 0) PostMessage(made, WM_COMMAND, 1400, 0);
  COM_UI_RefreshEnable(1);
  COM_UI_Refresh(nullptr);
  // The filter covers this thread only and sees messages of dialogs, message boxes and menus,
  // whose own loops bypass the main one. WinMain removes it after the message loop.
  s.helpHook = SetWindowsHookEx(WH_MSGFILTER, IMG_HelpFilter, nullptr, GetCurrentThreadId());
  trace("help filter");
  return 1;
}

TARVEX_API void img_ShutdownSystem(void) {
  // An open TWAIN connection is closed first (silently when none is open).
  img_TwainCloseSource();
  trace("TSL_ShutdownSystem");
  TSL_ShutdownSystem();
  img_FreeMail();
  // The hint to look at the log is given only if something was logged and the start was not a DBI
  // one, and it has to come before MSG_Logout.
  if (COM_IsDBIStartup() == 0 && MSG_LogUsed() != 0) MSG_DispInfo(MSG_CHECK_LOG, 20, 0, 0);
  MSG_Logout();
  trace("MSG_Logout");
}

TARVEX_API int WinMain(HINSTANCE instance, HINSTANCE previous, char* commandLine, int show) {
  State& s = state();
  std::string empty;
  // img_CutOption edits the line in place, so a missing one is replaced by a writable empty string
  // that lives as long as WinMain, not by a literal.
  if (commandLine == nullptr) commandLine = empty.data();
  signal(SIGFPE, img_FloatSignal);
  trace("float handler");
  if (HWND running = FindWindow(kFrameClass, nullptr)) {
    trace("hand over");
    handOver(running, commandLine, show);
    return 0;
  }
  if (previous != nullptr) {
    img_ErrorBox(MSG_ALREADY_RUNNING);
    return 0;
  }
  s.instance = instance;
  trace("API_Initialize");
  API_Initialize();
  trace("img_InitApplication");
  if (img_InitApplication(commandLine) == 0) return 0;
  const auto* system = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  // The setting is copied now because QEL_CloseLib needs it at the very end, after
  // TSL_ShutdownSystem has run.
  s.logErrorsAtStart = system != nullptr ? system->logErrors : 0;
  // This run does the library start-up, removes the rasters and shuts down again without
  // registering classes or creating a frame. OLE, ODMA and the scan services have not been started
  // here, so they are not closed either.
  if (strstr(commandLine, "-COMPILE_ONLY") != nullptr) {
    trace("compile only");
    CFG_RemoveRasters(nullptr);
    img_ShutdownSystem();
    API_Uninitialize();
    signal(SIGFPE, SIG_DFL);
    QEL_CloseLib(0);
    trace("QEL_CloseLib");
    return 0;
  }
  trace("OLE_Initialize");
  OLE_Initialize(instance, commandLine, 0);
  const bool embedding = OLE_IsEmbeddedInvocation() != 0;
  const bool automation = OLE_IsAutomationInvocation() != 0;
  const auto* window = static_cast<const WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
  if (!embedding && !automation && window != nullptr && window->logo != 0 && show != SW_MINIMIZE) {
    trace("DLG_ShowSplashScreen");
    DLG_ShowSplashScreen();
  }
  trace("img_RegisterClasses");
  if (img_RegisterClasses(instance) == 0) {
    img_ErrorBox(MSG_CLASS_REGISTER_FAILED);
    return 0;
  }
  trace("img_CreateFrame");
  HWND frame = nullptr;
  void* accelerators = nullptr;
  if (img_CreateFrame(instance, &frame, &accelerators, commandLine) == 0) return 0;
  OLE_SetFrameWindow(frame);
  // An embedded start keeps the frame hidden and an automation start makes no ShowWindow call
  // here. Otherwise a maximized preference of 1 overrides the show command given by the caller.
  if (embedding) {
    ShowWindow(frame, SW_HIDE);
  } else if (!automation) {
    ShowWindow(frame, window != nullptr && window->maximized == 1 ? SW_SHOWMAXIMIZED : show);
    trace("ShowWindow");
  }
  DLG_StartSplashTimer();
  ODMA_RegisterApp(frame);
  // If the client has not been recorded yet, the frame's first child is taken for it. This relies
  // on the status bar being placed below the client in the order of children.
  if (s.mdiClient == nullptr) s.mdiClient = GetWindow(frame, GW_CHILD);
  trace("TSI_OpenScanServices");
  // A failure is only reported; the program goes on without scan services.
  if (TSI_OpenScanServices() != 0) MSG_DispError_Named(-1, MSG_SCANNER_INIT_FAILED, MSG_SCANNER_INIT_FAILED, 0, 0, kSource, __LINE__);
  trace("message loop");
  const WPARAM quit = img_MessageLoop();
  trace("loop ended");
  if (s.helpHook != nullptr) UnhookWindowsHookEx(s.helpHook);
  // Cleared so that a later img_ResetState does not remove the same hook twice.
  s.helpHook = nullptr;
  img_ShutdownSystem();
  trace("TSI_CloseScanServices");
  TSI_CloseScanServices();
  ODMA_UnRegisterApp();
  OLE_Uninitialize();
  trace("API_DDEUninitDDEML");
  API_DDEUninitDDEML();
  API_Uninitialize();
  signal(SIGFPE, SIG_DFL);
  trace("QEL_CloseLib");
  QEL_CloseLib(s.logErrorsAtStart);
  return static_cast<int>(quit);
}

}  // extern "C"
