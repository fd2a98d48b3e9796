/* The message queue and timers of the headless window system. Posted
 * messages are taken first in, first out with window and range filters;
 * then injected input (mouse and keys, which move the keyboard state as
 * they are taken); then a pending quit; then WM_PAINT for each shown window
 * with an update region; due timers come last, as WM_TIMER, and are
 * rescheduled when their message is removed. Timers fall due by the tick
 * count, so under the virtual clock they run as the test moves time. Also
 * the keyboard state, the cursor and the message-filter hooks. */
#include <stdio.h>

#include <algorithm>
#include <chrono>

#include "backend.h"
#include "winstate.h"

using namespace platwin;

namespace {

// Hook handles: tagged numbers, apart from every other kind of handle.
constexpr uintptr_t kHookTag = uintptr_t{0xB} << 44;
// Bound on the timer runs of one clock advance (10 ms timers over many hours).
constexpr long kMaxTimerRuns = 10'000'000;
// How long a message loop under the virtual clock waits for another thread
// to post when nothing else can ever arrive.
constexpr auto kVirtualIdleWait = std::chrono::seconds(10);
// Posted messages a queue holds; then posting fails, as on Windows.
constexpr size_t kMaxPosted = 10000;

bool windowMatches(State& s, HWND filter, HWND h) {
  if (filter == nullptr) return true;
  if (filter == reinterpret_cast<HWND>(static_cast<intptr_t>(-1))) return h == nullptr;
  return h != nullptr && isDescendant(s, h, filter);
}

bool rangeMatches(UINT first, UINT last, UINT message) {
  if (first == 0 && last == 0) return true;
  return message >= first && message <= last;
}

/* The earliest timer due at `now` that matches the filter, or null. */
Timer* dueTimer(State& s, DWORD now, HWND filter) {
  Timer* best = nullptr;
  for (Timer& t : s.timers) {
    if (ticksAfter(now, t.due) < 0) continue;
    if (!windowMatches(s, filter, t.window)) continue;
    if (best == nullptr || ticksAfter(best->due, t.due) > 0) best = &t;
  }
  return best;
}

/* The keyboard and mouse as the thread sees them change when an input
 * message is taken from the queue. */
void takeInput(State& s, const MSG& m) {
  auto press = [&](WPARAM vk, bool down) {
    unsigned char& k = s.keys[vk & 0xFFu];
    if (down && !(k & 0x80u)) k ^= 0x01u;  // toggled on each press
    k = static_cast<unsigned char>(down ? (k | 0x80u) : (k & ~0x80u));
  };
  switch (m.message) {
    case WM_KEYDOWN: case WM_SYSKEYDOWN: press(m.wParam, true); break;
    case WM_KEYUP: case WM_SYSKEYUP: press(m.wParam, false); break;
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: press(VK_LBUTTON, true); break;
    case WM_LBUTTONUP: press(VK_LBUTTON, false); break;
    case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK: press(VK_RBUTTON, true); break;
    case WM_RBUTTONUP: press(VK_RBUTTON, false); break;
    case WM_MBUTTONDOWN: press(VK_MBUTTON, true); break;
    case WM_MBUTTONUP: press(VK_MBUTTON, false); break;
    default: break;
  }
  if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) s.cursor = m.pt;
}

/* The first shown window with an update region that the filter takes. */
HWND paintDue(State& s, HWND filter) {
  for (auto& [id, w] : s.windows) {
    if (!w->invalid || !w->visible || w->destroying) continue;
    HWND h = handleOf(id);
    if (windowMatches(s, filter, h) && showing(s, h)) return h;
  }
  return nullptr;
}

bool peekLocked(State& s, MSG* msg, HWND window, UINT first, UINT last, UINT remove) {
  for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
    if (!windowMatches(s, window, it->hwnd) || !rangeMatches(first, last, it->message)) continue;
    *msg = *it;
    if (remove & PM_REMOVE) s.queue.erase(it);
    return true;
  }
  for (auto it = s.input.begin(); it != s.input.end(); ++it) {
    if (!windowMatches(s, window, it->hwnd) || !rangeMatches(first, last, it->message)) continue;
    *msg = *it;
    if (remove & PM_REMOVE) {
      takeInput(s, *it);
      s.input.erase(it);
    }
    return true;
  }
  // A quit is taken whatever the filter, once the posted messages are out.
  if (s.quitPending) {
    *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0, GetTickCount(), POINT{0, 0}};
    if (remove & PM_REMOVE) s.quitPending = false;
    return true;
  }
  // WM_PAINT stays until the window is validated (BeginPaint, DefWindowProc).
  if (rangeMatches(first, last, WM_PAINT)) {
    if (HWND h = paintDue(s, window)) {
      *msg = MSG{h, WM_PAINT, 0, 0, GetTickCount(), s.cursor};
      return true;
    }
  }
  if (rangeMatches(first, last, WM_TIMER)) {
    DWORD now = GetTickCount();
    if (Timer* t = dueTimer(s, now, window)) {
      *msg = MSG{t->window, WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc), now, POINT{0, 0}};
      if (remove & PM_REMOVE) t->due = now + t->elapse;
      return true;
    }
  }
  return false;
}

/* The tick at which the next timer that the filter would take falls due. */
bool nextDueLocked(State& s, DWORD* due, HWND filter = nullptr, UINT first = 0, UINT last = 0) {
  if (!rangeMatches(first, last, WM_TIMER)) return false;
  bool any = false;
  DWORD now = GetTickCount();
  int32_t best = 0;
  for (const Timer& t : s.timers) {
    if (!windowMatches(s, filter, t.window)) continue;
    int32_t d = ticksAfter(t.due, now);
    if (!any || d < best) best = d;
    any = true;
  }
  if (any) *due = now + static_cast<DWORD>(best > 0 ? best : 0);
  return any;
}

/* Waits for a posted message or the next due timer that the filter takes.
 * Under the virtual clock the clock jumps to that timer instead. Returns
 * false when nothing can arrive (virtual clock, no timer, no post from
 * another thread). */
bool waitForWork(State& s, HWND filter, UINT first, UINT last) {
  std::unique_lock<std::recursive_mutex> g(s.lock);
  {
    // Something is there; wait only if the filter leaves all of it.
    MSG m;
    if (peekLocked(s, &m, filter, first, last, PM_NOREMOVE)) return true;
  }
  const size_t queued = s.queue.size() + s.input.size();
  auto arrived = [&] { return s.queue.size() + s.input.size() != queued || s.quitPending; };
  DWORD due = 0;
  bool haveTimer = nextDueLocked(s, &due, filter, first, last);
  const bool display = backend().fd() >= 0;
  if (platint::ipcActive() || display) {
    // Taking part in the exchange between processes or showing windows on
    // a display: the loop waits in poll() on the sockets and the display's
    // connection (a post from another thread wakes it).
    int timeout = -1;
    if (platint::clockIsVirtual()) {
      if (haveTimer) {
        int32_t d = ticksAfter(due, GetTickCount());
        if (d > 0) platint::clockMove(static_cast<DWORD>(d));
        return true;
      }
      timeout = static_cast<int>(std::chrono::milliseconds(kVirtualIdleWait).count());
    } else if (haveTimer) {
      timeout = std::max<int32_t>(ticksAfter(due, GetTickCount()), 0);
    }
    g.unlock();
    platint::ipcLoopIdle();
    const bool got = platint::ipcActive() ? platint::ipcWait(timeout) : backend().wait(timeout);
    g.lock();
    return !platint::clockIsVirtual() || haveTimer || got || arrived();
  }
  if (platint::clockIsVirtual()) {
    if (haveTimer) {
      int32_t d = ticksAfter(due, GetTickCount());
      if (d > 0) platint::clockMove(static_cast<DWORD>(d));
      return true;
    }
    return s.posted.wait_for(g, kVirtualIdleWait, arrived);
  }
  if (haveTimer) {
    int32_t d = ticksAfter(due, GetTickCount());
    if (d > 0) s.posted.wait_for(g, std::chrono::milliseconds(d), arrived);
  } else {
    s.posted.wait(g, arrived);
  }
  return true;
}

bool timerProcIsLive(State& s, TIMERPROC proc) {
  for (const Timer& t : s.timers)
    if (t.proc == proc) return true;
  return false;
}

}  // namespace

namespace platwin {

void forgetWindow(State& s, HWND h) {
  std::erase_if(s.timers, [h](const Timer& t) { return t.window == h; });
  std::erase_if(s.queue, [h](const MSG& m) { return m.hwnd == h; });
  // The keyboard and the buttons still go up and down while a window's
  // input is dropped: a key released as the window closes (the Ctrl of
  // Ctrl+F4) would otherwise stay down for every later key.
  std::erase_if(s.input, [&s, h](const MSG& m) {
    if (m.hwnd != h) return false;
    takeInput(s, m);
    return true;
  });
}

bool runMsgFilter(MSG* msg, int code) { return CallMsgFilter(msg, code) != FALSE; }

}  // namespace platwin

namespace platint {

bool nextTimerDue(DWORD* due) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return nextDueLocked(s, due);
}

void runTimersUntil(DWORD target) {
  State& s = state();
  for (long runs = 0; runs < kMaxTimerRuns; ++runs) {
    Timer run;
    DWORD now;
    {
      std::lock_guard<std::recursive_mutex> g(s.lock);
      now = GetTickCount();
      Timer* next = dueTimer(s, target, nullptr);
      if (next == nullptr) break;
      int32_t wait = ticksAfter(next->due, now);
      if (wait > 0) {
        platint::clockMove(static_cast<DWORD>(wait));
        now = next->due;
      }
      next->due = now + next->elapse;
      run = *next;
      if (run.proc == nullptr && run.window == nullptr) {
        s.queue.push_back(MSG{nullptr, WM_TIMER, run.id, 0, now, POINT{0, 0}});
        s.posted.notify_all();
        continue;
      }
    }
    if (run.proc != nullptr) run.proc(run.window, WM_TIMER, run.id, now);
    else SendMessage(run.window, WM_TIMER, run.id, 0);
  }
  int32_t rest = ticksAfter(target, GetTickCount());
  if (rest > 0) platint::clockMove(static_cast<DWORD>(rest));
}

}  // namespace platint

extern "C" {

PLAT_API BOOL PostMessage(HWND window, UINT message, WPARAM w, LPARAM l) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (window != nullptr && find(s, window) == nullptr) {
    if (platint::ipcIsRemote(window)) return platint::ipcPostMessage(window, message, w, l);
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (s.queue.size() >= kMaxPosted) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return FALSE;
  }
  s.queue.push_back(MSG{window, message, w, l, GetTickCount(), POINT{0, 0}});
  s.posted.notify_all();
  platint::ipcWake();
  backend().wake();
  return TRUE;
}

PLAT_API void PostQuitMessage(int code) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  s.quitPending = true;
  s.quitCode = code;
  s.posted.notify_all();
  platint::ipcWake();
  backend().wake();
}

PLAT_API BOOL PeekMessage(MSG* msg, HWND window, UINT first, UINT last, UINT remove) {
  if (msg == nullptr) return FALSE;
  platint::ipcPump();  // messages from other processes join the queue
  backend().pump();    // and what the user did on screen
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return peekLocked(s, msg, window, first, last, remove) ? TRUE : FALSE;
}

PLAT_API BOOL GetMessage(MSG* msg, HWND window, UINT first, UINT last) {
  if (msg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  State& s = state();
  for (bool waited = false;; waited = true) {
    // What other processes sent is read first when a message is already
    // waiting here (so that it is not held back behind ours); with nothing
    // waiting, or right after the wait that read it, the wait's own poll
    // reads it, which saves a system call on each message.
    bool have;
    {
      std::lock_guard<std::recursive_mutex> g(s.lock);
      MSG m;
      have = peekLocked(s, &m, window, first, last, PM_NOREMOVE);
    }
    if ((have && !waited) || platint::clockIsVirtual()) platint::ipcPump();
    backend().pump();
    {
      std::lock_guard<std::recursive_mutex> g(s.lock);
      if (peekLocked(s, msg, window, first, last, PM_REMOVE)) return msg->message == WM_QUIT ? FALSE : TRUE;
    }
    if (!waitForWork(s, window, first, last)) {
      fprintf(stderr, "GetMessage: virtual clock, no timer and nothing posted: the loop would wait forever\n");
      SetLastError(ERROR_TIMEOUT);
      return -1;
    }
  }
}

PLAT_API BOOL WaitMessage(void) {
  State& s = state();
  {
    MSG m;
    std::lock_guard<std::recursive_mutex> g(s.lock);
    if (peekLocked(s, &m, nullptr, 0, 0, PM_NOREMOVE)) return TRUE;
  }
  return waitForWork(s, nullptr, 0, 0) ? TRUE : FALSE;
}

PLAT_API BOOL TranslateMessage(const MSG* msg) {
  if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  WPARAM vk = msg->wParam;
  WPARAM ch = 0;
  const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
  const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  if (vk >= '0' && vk <= '9') ch = vk;
  else if (vk >= 'A' && vk <= 'Z' && control) ch = vk - 'A' + 1;  // Ctrl+A is 1
  else if (vk >= 'A' && vk <= 'Z') ch = shift ? vk : vk - 'A' + 'a';
  else if (vk == VK_RETURN) ch = '\r';
  else if (vk == VK_ESCAPE) ch = 0x1B;
  else if (vk == 0x08 || vk == 0x09 || vk == 0x20) ch = vk;  // back, tab, space
  if (ch == 0) return FALSE;
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  // The character comes next, before messages posted later.
  const UINT kind = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
  s.queue.push_front(MSG{msg->hwnd, kind, ch, msg->lParam, msg->time, msg->pt});
  return TRUE;
}

PLAT_API LRESULT DispatchMessage(const MSG* msg) {
  if (msg == nullptr) return 0;
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    TIMERPROC proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    {
      // Only the procedure of a live timer is called: an lParam posted by
      // anyone else is not taken as a code address.
      State& s = state();
      std::lock_guard<std::recursive_mutex> g(s.lock);
      if (!timerProcIsLive(s, proc)) return 0;
    }
    proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (msg->hwnd == nullptr) return 0;
  if (msg->message == kBarsResized) {
    sendBarsResized(msg->hwnd);
    return 0;
  }
  if (windowCaptionMouse(*msg)) return 0;
  if (windowScrollBarMouse(*msg)) return 0;
  return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

PLAT_API uintptr_t SetTimer(HWND window, uintptr_t id, UINT elapseMs, TIMERPROC proc) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (window != nullptr && find(s, window) == nullptr) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Windows keeps every timer between 10 ms and 0x7FFFFFFF ms.
  DWORD elapse = elapseMs < 10u ? 10u : (elapseMs > 0x7FFFFFFFu ? 0x7FFFFFFFu : elapseMs);
  DWORD now = GetTickCount();
  if (window == nullptr) {
    if (id != 0) {
      for (Timer& t : s.timers)
        if (t.window == nullptr && t.id == id) {
          t.elapse = elapse;
          t.proc = proc;
          t.due = now + elapse;
          return id;
        }
    }
    uintptr_t nid;
    bool taken;
    do {
      nid = ++s.nextTimerId;
      if (nid == 0) continue;
      taken = false;
      for (const Timer& t : s.timers)
        if (t.window == nullptr && t.id == nid) taken = true;
    } while (nid == 0 || taken);
    s.timers.push_back(Timer{nullptr, nid, elapse, proc, now + elapse});
    return nid;
  }
  for (Timer& t : s.timers)
    if (t.window == window && t.id == id) {
      t.elapse = elapse;
      t.proc = proc;
      t.due = now + elapse;
      return id != 0 ? id : 1;
    }
  s.timers.push_back(Timer{window, id, elapse, proc, now + elapse});
  return id != 0 ? id : 1;
}

PLAT_API BOOL KillTimer(HWND window, uintptr_t id) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  size_t n = std::erase_if(s.timers, [&](const Timer& t) { return t.window == window && t.id == id; });
  std::erase_if(s.queue, [&](const MSG& m) { return m.hwnd == window && m.message == WM_TIMER && m.wParam == id; });
  return n != 0 ? TRUE : FALSE;
}

PLAT_API short GetKeyState(int key) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  const unsigned char k = s.keys[static_cast<unsigned>(key) & 0xFFu];
  return static_cast<short>(((k & 0x80u) ? 0x8000u : 0u) | (k & 0x01u));
}

PLAT_API short GetAsyncKeyState(int key) {
  return static_cast<short>(static_cast<unsigned short>(GetKeyState(key)) & 0x8000u);
}

PLAT_API BOOL GetCursorPos(POINT* point) {
  if (point == nullptr) return FALSE;
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  *point = s.cursor;
  return TRUE;
}

PLAT_API BOOL SetCursorPos(int x, int y) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (s.cursorClipped) {
    x = std::clamp<int>(x, s.cursorClip.left, std::max(s.cursorClip.left, s.cursorClip.right - 1));
    y = std::clamp<int>(y, s.cursorClip.top, std::max(s.cursorClip.top, s.cursorClip.bottom - 1));
  }
  s.cursor = POINT{x, y};
  return TRUE;
}

PLAT_API HCURSOR SetCursor(HCURSOR cursor) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  HCURSOR old = s.currentCursor;
  s.currentCursor = cursor;
  if (old != cursor) backend().cursor(cursor);
  return old;
}

PLAT_API HCURSOR GetCursor(void) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  return s.currentCursor;
}

PLAT_API BOOL ClipCursor(const RECT* rect) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  if (rect == nullptr) {
    s.cursorClipped = false;
    return TRUE;
  }
  // Kept inside the desktop, as Windows keeps it.
  s.cursorClip = RECT{std::max(rect->left, s.desktop.left), std::max(rect->top, s.desktop.top),
                      std::min(rect->right, s.desktop.right), std::min(rect->bottom, s.desktop.bottom)};
  s.cursorClipped = true;
  s.cursor.x = std::clamp<LONG>(s.cursor.x, s.cursorClip.left, std::max(s.cursorClip.left, s.cursorClip.right - 1));
  s.cursor.y = std::clamp<LONG>(s.cursor.y, s.cursorClip.top, std::max(s.cursorClip.top, s.cursorClip.bottom - 1));
  return TRUE;
}

PLAT_API BOOL GetClipCursor(RECT* rect) {
  if (rect == nullptr) return FALSE;
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  *rect = s.cursorClipped ? s.cursorClip : s.desktop;
  return TRUE;
}

PLAT_API HHOOK SetWindowsHookEx(int kind, HOOKPROC proc, HINSTANCE module, DWORD thread) {
  if (kind != WH_MSGFILTER || proc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  const uintptr_t id = s.nextHookId++;
  s.hooks.insert(s.hooks.begin(), Hook{id, kind, proc});
  return reinterpret_cast<HHOOK>(kHookTag | (id << 4));
}

PLAT_API BOOL UnhookWindowsHookEx(HHOOK hook) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  const uintptr_t v = reinterpret_cast<uintptr_t>(hook);
  const size_t n = std::erase_if(s.hooks, [v](const Hook& h) { return (kHookTag | (h.id << 4)) == v; });
  if (n == 0) SetLastError(ERROR_INVALID_HOOK_HANDLE);
  return n != 0 ? TRUE : FALSE;
}

PLAT_API LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM w, LPARAM l) {
  HOOKPROC next = nullptr;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    const uintptr_t v = reinterpret_cast<uintptr_t>(hook);
    bool after = false;
    for (const Hook& h : s.hooks) {
      if (after && h.kind == WH_MSGFILTER) {
        next = h.proc;
        break;
      }
      if ((kHookTag | (h.id << 4)) == v) after = true;
    }
  }
  return next != nullptr ? next(code, w, l) : 0;
}

PLAT_API BOOL CallMsgFilter(MSG* msg, int code) {
  if (msg == nullptr) return FALSE;
  HOOKPROC first = nullptr;
  {
    State& s = state();
    std::lock_guard<std::recursive_mutex> g(s.lock);
    for (const Hook& h : s.hooks)
      if (h.kind == WH_MSGFILTER) {
        first = h.proc;
        break;
      }
  }
  // The newest hook is called; it passes the message on with CallNextHookEx.
  return first != nullptr && first(code, 0, reinterpret_cast<LPARAM>(msg)) != 0 ? TRUE : FALSE;
}

}  // extern "C"
