/* The state of the headless window system, shared by the window, queue,
 * timer and message-box sources: one struct for the process, reset between
 * tests by plat_ResetWindows. User code (window and timer procedures) is
 * never called with the lock held. */
#ifndef TARVEXPLAT_WINSTATE_H
#define TARVEXPLAT_WINSTATE_H

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../internal/platinternal.h"

namespace platwin {

struct Window {
  uintptr_t id = 0;
  std::string className;
  std::string title;
  WNDPROC proc = nullptr;
  HWND parent = nullptr;
  RECT rect{};  // relative to the parent's client area (screen for top level)
  bool enabled = true;
  bool visible = false;
  bool destroying = false;
  LONG_PTR userData = 0;
  LONG_PTR controlId = 0;
};

struct Timer {
  HWND window = nullptr;
  uintptr_t id = 0;
  DWORD elapse = 0;
  TIMERPROC proc = nullptr;
  DWORD due = 0;
};

struct Box {
  std::string caption;
  std::string text;
  UINT type = 0;
  int answer = 0;
};

struct State {
  std::recursive_mutex lock;
  std::condition_variable_any posted;
  uintptr_t nextWindowId = 1;
  std::map<uintptr_t, std::unique_ptr<Window>> windows;
  std::deque<MSG> queue;
  bool quitPending = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  uintptr_t nextTimerId = 0x7FF0;  // ids of timers without a window
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  RECT desktop{0, 0, 1280, 1024};
  std::deque<int> scriptedAnswers;
  std::deque<DWORD> scriptedDelays;
  std::deque<Box> boxes;  // newest last, at most 16
  int boxCount = 0;
};

State& state();

/* Handle <-> window record (null for a handle that is not a live window). */
Window* find(State& s, HWND h);
HWND handleOf(uintptr_t id);

/* True when a is b or a descendant of b. */
bool isDescendant(State& s, HWND a, HWND b);

/* Signed distance of tick a after tick b, wrap-safe. */
inline int32_t ticksAfter(DWORD a, DWORD b) { return static_cast<int32_t>(a - b); }

/* Removes timers and queued messages of a window being destroyed. */
void forgetWindow(State& s, HWND h);

}  // namespace platwin

#endif
