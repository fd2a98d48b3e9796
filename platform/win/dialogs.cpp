/* Modal dialogs, headless: DialogBoxParam makes the dialog window, sends
 * WM_INITDIALOG, runs the dialog's loop over what is queued (message-filter
 * hooks see it with MSGF_DIALOGBOX), and then presses a button: the one the
 * script gives for the dialog's template, else the default button (IDOK),
 * logged. A dialog that does not end on that press is ended with -1 and
 * reported by plat_CheckScripts, so a test never hangs on it. */
#include <stdio.h>
#include <strings.h>

#include "winstate.h"

using namespace platwin;

namespace {

// Bound on the queued messages one dialog's loop handles.
constexpr int kMaxDialogSteps = 100000;

struct Dialog {
  DLGPROC proc = nullptr;
  bool ended = false;
  INT_PTR result = 0;
};

struct DialogScript {
  std::string name;
  UINT command = 0;
};

struct Dialogs {
  std::map<HWND, Dialog> open;
  std::deque<DialogScript> scripts;
  int stuck = 0;
};

Dialogs& dialogs() {
  static Dialogs& d = *new Dialogs;  // lives as long as the process
  return d;
}

std::string templateName(const char* name) {
  if (name == nullptr) return "";
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
  return name;
}

LRESULT dialogWndProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  DLGPROC proc = nullptr;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    auto it = dialogs().open.find(h);
    if (it != dialogs().open.end()) proc = it->second.proc;
  }
  const INT_PTR handled = proc != nullptr ? proc(h, m, w, l) : 0;
  if (handled) return handled;
  // What the dialog manager does with what the procedure leaves.
  if (m == WM_CLOSE) {
    EndDialog(h, IDCANCEL);
    return 0;
  }
  if (m == WM_INITDIALOG) return TRUE;
  return 0;
}

bool ended(HWND h, INT_PTR* result) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  auto it = dialogs().open.find(h);
  if (it == dialogs().open.end()) return true;
  if (result) *result = it->second.result;
  return it->second.ended;
}

}  // namespace

namespace platint {

int takeStuckDialogs() {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  const int n = dialogs().stuck + static_cast<int>(dialogs().scripts.size());
  dialogs().stuck = 0;
  dialogs().scripts.clear();
  return n;
}

void resetDialogs() {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  dialogs().open.clear();
  dialogs().scripts.clear();
  dialogs().stuck = 0;
}

}  // namespace platint

extern "C" {

PLAT_API void plat_ScriptDialog(const char* templ, UINT command) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  dialogs().scripts.push_back(DialogScript{templateName(templ), command});
}

PLAT_API BOOL EndDialog(HWND dialog, INT_PTR result) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  auto it = dialogs().open.find(dialog);
  if (it == dialogs().open.end()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  it->second.ended = true;
  it->second.result = result;
  return TRUE;
}

PLAT_API INT_PTR DialogBoxParam(HINSTANCE instance, const char* templ, HWND owner, DLGPROC proc, LPARAM param) {
  const std::string name = templateName(templ);
  HWND dlg = plat_CreateWindow("#32770", name.c_str(), dialogWndProc, nullptr, 0, 0, 0, 0);
  if (dlg == nullptr) return -1;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    dialogs().open[dlg].proc = proc;
    if (Window* w = find(s, dlg)) {
      w->owner = owner;
      w->style = WS_POPUP;
    }
  }
  // The owner is disabled while its modal dialog is up.
  const bool ownerWasEnabled = owner != nullptr && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  HWND prevActive = GetActiveWindow();
  callProc(dlg, WM_INITDIALOG, 0, param);
  SetActiveWindow(dlg);  // shown and activated once initialised
  INT_PTR result = 0;
  for (int step = 0; step < kMaxDialogSteps && !ended(dlg, nullptr); ++step) {
    MSG m;
    if (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) break;
    if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<int>(m.wParam));  // the outer loop must see it
      break;
    }
    if (CallMsgFilter(&m, MSGF_DIALOGBOX)) continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  const char* how = "ended by its procedure";
  if (!ended(dlg, nullptr)) {
    UINT command = IDOK;
    how = "default";
    {
      State& s = state();
      std::lock_guard<std::recursive_mutex> g(s.lock);
      auto& scripts = dialogs().scripts;
      if (!scripts.empty() && strcasecmp(scripts.front().name.c_str(), name.c_str()) == 0) {
        command = scripts.front().command;
        scripts.pop_front();
        how = "scripted";
      }
    }
    callProc(dlg, WM_COMMAND, MAKELPARAM(command, 0), 0);
    if (!ended(dlg, nullptr)) {
      fprintf(stderr, "dialog: \"%s\" did not end on button %u; ended with -1\n", name.c_str(), command);
      State& s = state();
      std::lock_guard<std::recursive_mutex> g(s.lock);
      ++dialogs().stuck;
      EndDialog(dlg, -1);
    }
  }
  ended(dlg, &result);
  fprintf(stderr, "dialog: \"%s\" answered %ld (%s)\n", name.c_str(), static_cast<long>(result), how);
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    dialogs().open.erase(dlg);
  }
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  DestroyWindow(dlg);
  if (prevActive != nullptr && IsWindow(prevActive)) SetActiveWindow(prevActive);
  return result;
}

PLAT_API BOOL IsDialogMessage(HWND dialog, MSG* msg) {
  if (msg == nullptr) return FALSE;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (dialogs().open.count(dialog) == 0) return FALSE;
    if (msg->hwnd != dialog && !isDescendant(s, msg->hwnd, dialog)) return FALSE;
  }
  // Enter presses the default button, Escape cancels, as a dialog's keys do.
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE)) {
    SendMessage(dialog, WM_COMMAND, msg->wParam == VK_RETURN ? IDOK : IDCANCEL, 0);
    return TRUE;
  }
  TranslateMessage(msg);
  DispatchMessage(msg);
  return TRUE;
}

}  // extern "C"
