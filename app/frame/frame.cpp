/* The frame window ("Tarvex:Frame"): the MDI frame that holds the document
 * windows. It takes client requests, the private frame message, dropped
 * files and raw DDE, decides how the program ends, and serves help mode and
 * the system menu. */
#include <stdio.h>
#include <string.h>

#include <string>

#include "app_internal.h"
#include "tarvex01.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex06.h"
#include "tarvex15.h"
#include "tarvex16.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvex_messages.h"

namespace tarvex::img {
namespace {

constexpr uint32_t kFrameHelp = 1060;
constexpr int32_t kNotifyTermination = MSG_NOTIFY_TERMINATION_REQUEST;
constexpr int kAppNameSize = 513;
constexpr int kTopicSize = 20;
constexpr UINT_PTR kMdiClientId = 1;
constexpr UINT kFirstChildId = 2024;

// System-command bits of the frame's mask.
struct SysCommandBit {
  UINT command;
  uint32_t bit;
};
constexpr SysCommandBit kSysCommandBits[] = {
    {SC_RESTORE, 1}, {SC_MOVE, 2}, {SC_SIZE, 4}, {SC_MINIMIZE, 8}, {SC_MAXIMIZE, 16}, {SC_CLOSE, 32},
};

LRESULT onCreate(HWND frame, const CREATESTRUCT* create) {
  State& s = state();
  if (API_DDEInitDDEML() == 0) {
    MSG_DispError_Named(6015, -1, MSG_DDE_INIT_FAILED, 0, 0, "framproc", 152);
    return -1;
  }
  s.frame = frame;
  CLIENTCREATESTRUCT ccs{nullptr, kFirstChildId};
  s.mdiClient = CreateWindowEx(0, "MDICLIENT", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, 0, 0, frame,
                               reinterpret_cast<HMENU>(kMdiClientId),
                               create != nullptr ? create->hInstance : nullptr, &ccs);
  if (s.mdiClient == nullptr) return -1;
  img_SubclassClient(s.mdiClient);
  s.atomTarvex = GlobalAddAtom("Tarvex");
  s.atomQen = GlobalAddAtom("QEN");
  DragAcceptFiles(frame, TRUE);
  QEL_StartExtensions();
  s.apiCommandMessage = RegisterWindowMessage("TA_API:Cmd");
  return 0;
}

void onDestroy(HWND frame) {
  State& s = state();
  EDT_DestroyInternalClipboard();
  QEL_StopExtensions();
  DragAcceptFiles(frame, FALSE);
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  COM_CallHelp(frame, HELP_QUIT, 0);
  COM_CallHelpAPI(frame, HELP_QUIT, 0);
  if (s.atomTarvex != 0) GlobalDeleteAtom(s.atomTarvex);
  if (s.atomQen != 0) GlobalDeleteAtom(s.atomQen);
  s.atomTarvex = s.atomQen = 0;
  CFG_CloseLib();
  SetCursor(previous);
  if (OLE_IsEmbeddedInvocation() != 0) OLE_LockServer(1);
  PostQuitMessage(0);
}

// A client request ("TA_API:Cmd"): its block must have come over the
// per-user socket from the process that wParam names, which is then held
// for reading; a request posted from inside this process or naming a block
// that never arrived is dropped.
void onClientRequest(WPARAM processId, LPARAM address) {
  HANDLE process = processId != GetCurrentProcessId()
                       ? OpenProcess(PROCESS_VM_READ, FALSE, static_cast<DWORD>(processId))
                       : nullptr;
  unsigned char probe = 0;
  if (process == nullptr ||
      !ReadProcessMemory(process, reinterpret_cast<const void*>(address), &probe, sizeof probe, nullptr)) {
    fprintf(stderr, "%s\n", "client request without a received block dropped");
    return;
  }
  API_Dispatch(processId, address);
}

// Checks in the document of every document window of the MDI client,
// beginning with the active window.
void checkInAll(HWND mdiClient, HWND active) {
  if (void* w = docwinOf(active)) VIW_CheckIn(mdiClient, w, 1);
  for (HWND c = GetWindow(mdiClient, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
    if (void* w = c != active ? docwinOf(c) : nullptr) VIW_CheckIn(mdiClient, w, 1);
}

// The close that ends the frame once the program's end has been decided
// (see below).
constexpr WPARAM kCloseDecided = 2;

LRESULT onClose(HWND frame, WPARAM wParam, LPARAM lParam) {
  State& s = state();
  if (wParam == kCloseDecided) return img_FrameDefault(frame, WM_CLOSE, 1, lParam);
  HWND active = activeChild();
  if (wParam == 0) {
    if (API_NotifyRequired(kNotifyTermination) != 0) {
      API_DdePostAdvise(kNotifyTermination, "", 1);
      return 1;
    }
    int32_t answer = 1;
    if (API_QueryTerminate(&answer) == 0 && answer == 0) return 1;
  }
  API_ShuttingDown(1);
  if (OLE_IsEmbeddedInvocation() != 0) OLE_LockServer(1);
  // 0 when every document window closed; a window a client kept open keeps
  // the frame open too.
  int32_t closed = 0;
  if (img_AllSaved(s.mdiClient) == 0) {
    closed = img_CloseDocumentWindows(s.mdiClient, 0);
  } else {
    switch (MSG_DispInfo(MSG_CHECK_IN_BEFORE_END, 264, 0, 0)) {
      case MSG_ANSWER_CANCEL:
        API_ShuttingDown(0);
        return 1;
      case MSG_ANSWER_NO:
        closed = img_CloseDocumentWindows(s.mdiClient, 0);
        break;
      case MSG_ANSWER_YES:
        // The question names every document: each window's is checked in,
        // the active one's first, and the end goes on. When a document
        // could not be checked in, the user is asked whether to end all the
        // same (the default Yes when nobody can answer, so that a program's
        // end is not left waiting); No keeps the frame open, as a Cancel.
        checkInAll(s.mdiClient, active);
        if (img_AllSaved(s.mdiClient) != 0 && MSG_DispInfo(MSG_END_NOT_CHECKED_IN, 136, 0, 0) != MSG_ANSWER_YES) {
          API_ShuttingDown(0);
          return 1;
        }
        closed = img_CloseDocumentWindows(s.mdiClient, 0);
        break;
      default:
        // Message boxes switched off: the end goes on, the windows stay.
        fprintf(stderr, "%s\n", "ending with unsaved documents (no question asked)");
        break;
    }
  }
  if (closed != 0) {
    API_ShuttingDown(0);
    return 1;
  }
  API_NotifyTerminate();
  COM_UI_ShowTarvex(0);
  if (wParam == 1) {
    // Ended by a client: the frame is also the window of the client's
    // conversation, which still owes the client its answer. The frame goes
    // once that answer is out; the shutting-down mark tells the client's
    // command that the end is decided.
    PostMessage(frame, WM_CLOSE, kCloseDecided, lParam);
    return 0;
  }
  return img_FrameDefault(frame, WM_CLOSE, wParam, lParam);
}

LRESULT onSysCommand(HWND frame, WPARAM wParam, LPARAM lParam) {
  if (HWND active = activeChild()) {
    GuiRef ref{nullptr, active, 0, 0};
    if (const auto* d = static_cast<const DocwinData*>(COM_GetDocWinDesc(&ref)))
      if (d->sysCommandBusy != 0 || d->sysCommandModal != 0) return 0;
  }
  const UINT command = static_cast<UINT>(wParam) & 0xFFF0u;
  for (const SysCommandBit& b : kSysCommandBits)
    if (b.command == command && (state().systemCommandMask & b.bit) == 0) return 0;
  return img_FrameDefault(frame, WM_SYSCOMMAND, wParam, lParam);
}

void enableSystemMenu(HWND frame, HMENU menu) {
  const uint32_t mask = state().systemCommandMask;
  const bool zoomed = IsZoomed(frame), iconic = IsIconic(frame);
  for (const SysCommandBit& b : kSysCommandBits) {
    bool on = (mask & b.bit) != 0;
    switch (b.command) {
      case SC_RESTORE:
        on = on && (zoomed || iconic);
        break;
      case SC_MOVE:
      case SC_MAXIMIZE:
        on = on && !zoomed;
        break;
      case SC_SIZE:
        on = on && !zoomed && !iconic;
        break;
      case SC_MINIMIZE:
        on = on && !iconic;
        break;
      default:
        break;
    }
    EnableMenuItem(menu, b.command, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
  }
}

LRESULT onInitMenuPopup(HWND frame, WPARAM wParam, LPARAM lParam) {
  HMENU popup = reinterpret_cast<HMENU>(wParam);
  if (HIWORD(lParam) != 0) {
    enableSystemMenu(frame, popup);
    return 0;
  }
  if (HWND active = activeChild()) {
    if (GetSystemMenu(active, FALSE) == popup)
      return SendMessage(active, WM_INITMENUPOPUP, wParam, MAKELPARAM(LOWORD(lParam), 1));
  }
  COM_BuildFileMenuMRU(popup);
  return img_FrameDefault(frame, WM_INITMENUPOPUP, wParam, lParam);
}

LRESULT onPaletteChanged(HWND frame, WPARAM wParam, LPARAM lParam) {
  State& s = state();
  if (!s.paletteGuard && !IsIconic(frame) && s.mdiClient != nullptr) {
    s.paletteGuard = true;
    for (HWND c = GetWindow(s.mdiClient, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
      SendMessage(c, WM_PALETTECHANGED, wParam, 0);
    s.paletteGuard = false;
  }
  return img_FrameDefault(frame, WM_PALETTECHANGED, wParam, lParam);
}

}  // namespace

void refreshContents() { DLG_ContentsNotify(0, 0, 0, kContentsRefresh, 0); }

void* docwinOf(HWND window) { return window != nullptr ? COM_GetDocWinObject(window) : nullptr; }

HWND activeChild() {
  HWND client = state().mdiClient;
  return client != nullptr ? reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0)) : nullptr;
}

}  // namespace tarvex::img

using namespace tarvex::img;

extern "C" {

TARVEX_API HWND img_GetFrame(void) { return state().frame; }

TARVEX_API HWND img_GetMdiClient(void) { return state().mdiClient; }

TARVEX_API uint32_t img_SystemCommandMask(void) { return state().systemCommandMask; }

TARVEX_API LRESULT img_FrameDefault(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefFrameProc(window, state().mdiClient, message, wParam, lParam);
}

TARVEX_API void img_AdjustClient(const int32_t deltas[4]) {
  State& s = state();
  if (s.mdiClient == nullptr || s.frame == nullptr || deltas == nullptr) return;
  RECT r{};
  GetWindowRect(s.mdiClient, &r);
  POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  MapWindowPoints(nullptr, s.frame, corners, 2);
  const LONG left = corners[0].x + deltas[0], top = corners[0].y + deltas[1];
  const LONG right = corners[1].x + deltas[2], bottom = corners[1].y + deltas[3];
  MoveWindow(s.mdiClient, left, top, std::max<LONG>(0, right - left), std::max<LONG>(0, bottom - top), TRUE);
}

TARVEX_API void img_DdeInitiate(HWND frame, HWND client, LPARAM lParam) {
  char application[kAppNameSize] = {};
  char topic[kTopicSize] = {};
  const ATOM appAtom = LOWORD(lParam), topicAtom = HIWORD(lParam);
  if (appAtom == 0 || GlobalGetAtomName(appAtom, application, sizeof application) == 0)
    strcpy(application, "TARVEX.EXE");
  if (topicAtom != 0 && GlobalGetAtomName(topicAtom, topic, sizeof topic) != 0) return;  // the DDE server's
  if (topicAtom != 0) return;
  // A topic-less initiate is answered whatever application it names.
  const ATOM replyApp = GlobalAddAtom(application);
  const ATOM replyTopic = GlobalAddAtom("Imaging");
  SendMessage(client, WM_DDE_ACK, reinterpret_cast<WPARAM>(frame), MAKELPARAM(replyApp, replyTopic));
}

TARVEX_API LRESULT IMG_HelpFilter(int code, WPARAM, LPARAM lParam) {
  const MSG* m = reinterpret_cast<const MSG*>(lParam);
  if (code != MSGF_DIALOGBOX || m == nullptr || m->message != WM_KEYDOWN) return 0;
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  if (m->wParam == VK_ESCAPE && COM_GetHelpMode() == 1) {
    COM_SetHelpMode(0, 1);
    return 1;
  }
  if (m->wParam == VK_F1 && shift) {
    COM_SetHelpMode(1, 1);
    return 1;
  }
  if (m->wParam == VK_F1) {
    PostMessage(state().frame, kFrameMsg, 60, 0);
    return 1;
  }
  return 0;
}

TARVEX_API LRESULT IMG_FrameWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  State& s = state();
  if (s.apiCommandMessage != 0 && message == s.apiCommandMessage) {
    onClientRequest(wParam, lParam);
    return 0;
  }
  switch (message) {
    case WM_CREATE:
      return onCreate(window, reinterpret_cast<const CREATESTRUCT*>(lParam));
    case WM_DESTROY:
      onDestroy(window);
      return 0;
    case WM_SIZE:
      img_LayoutToolWindows(window, s.mdiClient);
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE) {
        COM_SetDialogId(0);
        return 0;
      }
      break;
    case WM_PAINT:
      if (s.commandLinePending) {
        s.commandLinePending = false;
        std::string line = s.commandLine;
        OEM_ParseCmdLine(line.data());
      }
      break;
    case WM_CLOSE:
      return onClose(window, wParam, lParam);
    case WM_QUERYENDSESSION:
      if (img_AllSaved(s.mdiClient) != 0 && MSG_DispInfo(MSG_END_NOT_CHECKED_IN, 136, 0, 0) == MSG_ANSWER_NO) return 0;
      return 1;
    case WM_WININICHANGE:
      if (wParam == 34 || wParam == 42) {
        for (HWND h : {s.mdiClient, COM_GetStatusWnd(), COM_GetSymbolWnd()})
          if (h != nullptr) SendMessage(h, message, wParam, lParam);
        return 0;
      }
      break;
    case WM_SETCURSOR:
      if (COM_GetHelpMode() == 1) {
        COM_SetQueryCursor();
        return 0;
      }
      break;
    case WM_HELP:
      if ((GetKeyState(VK_SHIFT) & 0x8000) != 0)
        COM_SetHelpMode(1, 1);
      else
        COM_CallHelpF1(window, kFrameHelp);
      return 1;
    case WM_NCLBUTTONDOWN:
      if (COM_GetHelpMode() == 1 && COM_CallHelpQuery(window, COM_MapNCtoHelp(static_cast<int32_t>(wParam))) != 0)
        return 0;
      break;
    case WM_COMMAND:
      // The trace names each command the frame receives (the driver's
      // unattended runs report them).
      if (s.trace != nullptr) trace(("WM_COMMAND " + std::to_string(LOWORD(wParam))).c_str());
      if (COM_GetHelpMode() == 1 && COM_CallHelpQuery(window, img_CommandToHelpId(wParam)) != 0) return 0;
      img_FrameCommand(window, LOWORD(wParam), reinterpret_cast<HWND>(lParam), HIWORD(wParam));
      return 0;
    case WM_SYSCOMMAND:
      return onSysCommand(window, wParam, lParam);
    case WM_TIMER:
      if (wParam == kQueueTimer) {
        if (s.running != 0)
          img_BackgroundTick();
        else
          KillTimer(window, kQueueTimer);
      }
      return 0;
    case WM_INITMENU:
      if (COM_GetHelpMode() == 1) COM_SetQueryCursor();
      return 1;
    case WM_INITMENUPOPUP:
      return onInitMenuPopup(window, wParam, lParam);
    case WM_ENTERIDLE:
      if (wParam == MSGF_MENU && (GetKeyState(VK_F1) & 0x8000) != 0) {
        COM_SetHelpMode(1, 0);
        PostMessage(window, WM_KEYDOWN, VK_RETURN, 0);
        return 0;
      }
      break;
    case WM_LBUTTONDOWN:
      if (COM_CallHelpQuery(window, kFrameHelp) != 0) return 0;
      break;
    case WM_DROPFILES:
      if (s.callbacks[4] != nullptr) {
        IMG_DropFiles(reinterpret_cast<HDROP>(wParam));
        refreshContents();
        return 0;  // the drop is finished: nothing is left for default processing
      }
      break;
    case WM_QUERYNEWPALETTE: {
      if (IsIconic(window)) break;
      HWND active = activeChild();
      return active != nullptr ? SendMessage(active, WM_PALETTECHANGED, reinterpret_cast<WPARAM>(active), 0) : 0;
    }
    case WM_PALETTECHANGED:
      return onPaletteChanged(window, wParam, lParam);
    case WM_DDE_INITIATE:
      img_DdeInitiate(window, reinterpret_cast<HWND>(wParam), lParam);
      return 0;
    case WM_DDE_EXECUTE:
      API_DDE_Execute(window, reinterpret_cast<HWND>(wParam), lParam);
      return 0;
    case WM_USER + 11: {
      HWND made = img_NewEmbeddedWindow();
      if (made != nullptr) refreshContents();
      return reinterpret_cast<LRESULT>(made);
    }
    case WM_USER + 13: {
      HWND made = img_OpenEmbeddedFile(reinterpret_cast<const char*>(lParam));
      if (made != nullptr) refreshContents();
      return reinterpret_cast<LRESULT>(made);
    }
    case kFrameMsg:
      if (wParam == 88) {
        s.systemCommandMask = static_cast<uint32_t>(lParam);
        return 0;
      }
      if (wParam == 116) return 0;  // the contents colours are renewed by the contents window's code
      {
        const LRESULT r = img_FrameMessage(s.mdiClient, wParam, lParam);
        if (wParam == 110) return r;
        return r == -1 ? -1 : 0;
      }
    default:
      break;
  }
  return img_FrameDefault(window, message, wParam, lParam);
}

}  // extern "C"
