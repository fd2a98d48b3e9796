/* The message queue and timers of the headless window system. Posted
 * messages are taken first in, first out with window and range filters; a
 * pending quit comes after them; due timers come last, as WM_TIMER, and are
 * rescheduled when their message is removed. Timers fall due by the tick
 * count, so under the virtual clock they run as the test moves time. */
#include <stdio.h>

#include <chrono>

#include "winstate.h"

using namespace platwin;

namespace {

// Bound on the timer runs of one clock advance (10 ms timers over many hours).
constexpr long kMaxTimerRuns = 10'000'000;
// How long a message loop under the virtual clock waits for another thread
// to post when nothing else can ever arrive.
constexpr auto kVirtualIdleWait = std::chrono::seconds(10);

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

bool peekLocked(State& s, MSG* msg, HWND window, UINT first, UINT last, UINT remove) {
  for (auto it = s.queue.begin(); it != s.queue.end(); ++it) {
    if (!windowMatches(s, window, it->hwnd) || !rangeMatches(first, last, it->message)) continue;
    *msg = *it;
    if (remove & PM_REMOVE) s.queue.erase(it);
    return true;
  }
  // A quit is taken whatever the filter, once the posted messages are out.
  if (s.quitPending) {
    *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(s.quitCode), 0, GetTickCount(), POINT{0, 0}};
    if (remove & PM_REMOVE) s.quitPending = false;
    return true;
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
  if (!s.queue.empty() || s.quitPending) {
    // Something is queued; wait only if the filter leaves all of it.
    MSG m;
    if (peekLocked(s, &m, filter, first, last, PM_NOREMOVE)) return true;
  }
  const size_t queued = s.queue.size();
  auto arrived = [&] { return s.queue.size() != queued || s.quitPending; };
  DWORD due = 0;
  bool haveTimer = nextDueLocked(s, &due, filter, first, last);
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
}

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
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  s.queue.push_back(MSG{window, message, w, l, GetTickCount(), POINT{0, 0}});
  s.posted.notify_all();
  return TRUE;
}

PLAT_API void PostQuitMessage(int code) {
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  s.quitPending = true;
  s.quitCode = code;
  s.posted.notify_all();
}

PLAT_API BOOL PeekMessage(MSG* msg, HWND window, UINT first, UINT last, UINT remove) {
  if (msg == nullptr) return FALSE;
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
  for (;;) {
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
  if (msg == nullptr || msg->message != WM_KEYDOWN) return FALSE;
  WPARAM vk = msg->wParam;
  WPARAM ch = 0;
  if (vk >= '0' && vk <= '9') ch = vk;
  else if (vk >= 'A' && vk <= 'Z') ch = vk - 'A' + 'a';
  else if (vk == VK_RETURN) ch = '\r';
  else if (vk == VK_ESCAPE) ch = 0x1B;
  else if (vk == 0x08 || vk == 0x09 || vk == 0x20) ch = vk;  // back, tab, space
  if (ch == 0) return FALSE;
  State& s = state();
  std::lock_guard<std::recursive_mutex> g(s.lock);
  // The character comes next, before messages posted later.
  s.queue.push_front(MSG{msg->hwnd, WM_CHAR, ch, msg->lParam, msg->time, msg->pt});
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

}  // extern "C"
