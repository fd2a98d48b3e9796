/* The outside view library, headless: document and reference windows are
 * records of the system's object services that this library only cleans up,
 * redraws and closes. Nothing is drawn here; each call is recorded per
 * window so that tests see which redraws a change asked for, and tests
 * script the answers of the destroy steps and of closing a window. */
#include <unordered_map>

#include "tarvexplat/viewlib.h"
#include "tarvexplat/win.h"

namespace {

struct ViewLibState {
  std::unordered_map<const void*, ViewLibCalls> calls;
  std::unordered_map<const void*, int32_t> cleanupAnswers;
  std::unordered_map<const void*, int32_t> refuseClose;
};

ViewLibState& state() {
  static ViewLibState s;
  return s;
}

ViewLibCalls& callsOf(const void* window) { return state().calls[window]; }

// A destroy step: the scripted answer, else 0 (the block goes). A window
// whose block goes is forgotten.
int32_t cleanup(void* windowObject) {
  ViewLibState& s = state();
  auto scripted = s.cleanupAnswers.find(windowObject);
  int32_t answer = scripted == s.cleanupAnswers.end() ? 0 : scripted->second;
  if (answer == 0) {
    s.calls.erase(windowObject);
    s.cleanupAnswers.erase(windowObject);
  } else {
    callsOf(windowObject).cleanups++;
  }
  return answer;
}

}  // namespace

extern "C" {

PLAT_API int32_t VIW_Cleanup(void* windowObject) { return cleanup(windowObject); }

PLAT_API int32_t VIW_RefCleanup(void* windowObject) { return cleanup(windowObject); }

PLAT_API int32_t VIW_CloseWindow(HWND window, void* windowRecord) {
  ViewLibState& s = state();
  auto refused = s.refuseClose.find(window);
  if (refused != s.refuseClose.end() && refused->second) return -1;
  callsOf(windowRecord ? static_cast<const void*>(windowRecord) : window).closes++;
  return 0;
}

PLAT_API LRESULT VIW_ViewWndProc(HWND viewWindow, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_COMMAND) {
    ViewLibCalls& c = callsOf(viewWindow);
    c.commands++;
    c.lastCommand = wParam;
  }
  return 0;
}

PLAT_API int32_t VIW_UpdateWindow(void* window, int32_t code) {
  if (!window) return -1;
  ViewLibCalls& c = callsOf(window);
  c.updates++;
  c.lastUpdateCode = code;
  return 0;
}

PLAT_API int32_t VIW_DisplayComponent(void* window) {
  if (!window) return -1;
  callsOf(window).displays++;
  return 0;
}

PLAT_API int32_t VIW_UpdateLayersWin(void* window, void* page) {
  if (!window) return -1;
  ViewLibCalls& c = callsOf(window);
  c.layerUpdates++;
  c.lastPage = page;
  return 0;
}

PLAT_API intptr_t VIW_RefGetProperty(void*, int32_t) { return 0; }

PLAT_API void plat_ViewLibReset(void) {
  ViewLibState& s = state();
  s.calls.clear();
  s.cleanupAnswers.clear();
  s.refuseClose.clear();
}

PLAT_API void plat_ViewLibGetCalls(const void* window, ViewLibCalls* out) {
  if (!out) return;
  const ViewLibState& s = state();
  auto it = s.calls.find(window);
  *out = it == s.calls.end() ? ViewLibCalls{} : it->second;
}

PLAT_API void plat_ViewLibScriptCleanup(const void* windowObject, int32_t answer) {
  state().cleanupAnswers[windowObject] = answer;
}

PLAT_API void plat_ViewLibScriptRefuseClose(HWND window, int32_t refuse) {
  state().refuseClose[window] = refuse;
}

}  // extern "C"
