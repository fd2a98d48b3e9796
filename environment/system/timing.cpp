/* Timing statistics: sixteen named timers, enabled by a bit mask at system
 * start, that count starts and milliseconds between start and stop and write
 * their times and totals to the log, each line through text 2448. */
#include <cstdio>
#include <cstring>
#include <string>

#include "syshelp.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace {

// Starts and stops collect intervals in one shared static set of records, a write moves them into
// the totals, and the close logs those totals. QEL_TIME_Init has to come first with a nonzero
// mask, because without an enabled timer the start, stop, write and close calls return -1. A timer
// passes from started (active and pending) to stopped (pending) to written (neither), and the
// close prints a total just for timers in that last state. Bit i of a mask stands for timer i, so
// one call can drive several timers.
constexpr int kTimerCount = 16;
constexpr uint32_t kSystemTimer = 0x8000u;  // timer 15
constexpr size_t kNameLimit = 50;
constexpr uint32_t kTimeLogLine = 2448;  // "\r\nTIME LOG: %s"

constexpr const char* kFixedNames[kTimerCount] = {
    "LoadTime", "Load",     "Paint",    "Draw",   "Render", "Utility", "Reserved2", "Reserved3",
    "User_V1",  "User_V1",  "User_R1",  "User_R2", "TXTPARSE", "TXTFMT", "User",   "System"};

struct TimerRecord {
  uint32_t active = 0;
  // Set by a start and cleared by the write, not by the stop: it marks time that has not yet
  // reached total.
  uint32_t pending = 0;
  uint32_t starts = 0;
  uint32_t sinceWrite = 0;  // ms
  uint32_t total = 0;       // ms
  uint32_t startTick = 0;
  std::string name;         // given at the start, up to 50 characters
};

struct TimingState {
  TimerRecord timers[kTimerCount];
  uint32_t enabled = 0;
};

TimingState& state() {
  static TimingState s;
  return s;
}

// A timer takes part when both the caller's mask and the enabled mask hold its bit: with 0x8001
// enabled, a request of 0x0003 selects timer 0 alone.
bool selected(uint32_t mask, int index) {
  return ((mask & state().enabled) >> index) & 1u;
}

void logLine(const std::string& text) {
  MSG_LogMsgLine(kTimeLogLine, reinterpret_cast<intptr_t>(text.c_str()), 0);
}

std::string format(const char* pattern, const char* a, const char* b) {
  char line[256];
  std::snprintf(line, sizeof line, pattern, a, b);
  return line;
}

}  // namespace

namespace tarvex::syshelp {
void resetTiming() { state() = TimingState{}; }
}  // namespace tarvex::syshelp

extern "C" {

TARVEX_API int QEL_TIME_Init(uint32_t mask) {
  auto& s = state();
  s = TimingState{};
  s.enabled = mask;
  // Timer 15 runs when the mask holds 0x8000; otherwise this call selects nothing.
  if (mask != 0) QEL_TIME_Start(kSystemTimer, "System");
  return 0;
}

TARVEX_API int QEL_TIME_Start(uint32_t mask, const char* name) {
  auto& s = state();
  if (s.enabled == 0) return -1;
  for (int i = 0; i < kTimerCount; ++i) {
    if (!selected(mask, i)) continue;
    TimerRecord& t = s.timers[i];
    ++t.starts;
    // A start on a running timer is counted but keeps the first name and start tick, so a single
    // stop ends it however many starts came before.
    if (!t.active) {
      t.name = name ? std::string(name, strnlen(name, kNameLimit)) : std::string();
      t.active = 1;
      t.pending = 1;
      t.startTick = GetTickCount();
    }
  }
  return 0;
}

TARVEX_API int32_t QEL_TIME_Stop(uint32_t mask) {
  auto& s = state();
  if (s.enabled == 0) return -1;
  const uint32_t now = GetTickCount();
  for (int i = 0; i < kTimerCount; ++i) {
    TimerRecord& t = s.timers[i];
    if (!selected(mask, i) || !t.active) continue;
    // Unsigned subtraction survives a wrap of the tick counter: a start at 0xFFFFFFF0 and a stop
    // at 0x10 give 32 ms. Intervals add up here until the next write.
    t.sinceWrite += now - t.startTick;
    t.active = 0;
  }
  return static_cast<int32_t>(s.enabled);
}

TARVEX_API int QEL_TIME_Write(uint32_t mask) {
  auto& s = state();
  if (s.enabled == 0) return -1;
  const uint32_t before = GetTickCount();
  for (int i = 0; i < kTimerCount; ++i) {
    if (!selected(mask, i)) continue;
    TimerRecord& t = s.timers[i];
    if (t.active) {
      logLine(format("***ERROR*** %s %s is still active on Write.", t.name.c_str(), kFixedNames[i]));
    } else if (t.pending) {
      t.total += t.sinceWrite;
      char line[256];
      std::snprintf(line, sizeof line, "TIMING ,%20s,%10s,%6ld", t.name.c_str(), kFixedNames[i],
                    static_cast<long>(t.sinceWrite));
      logLine(line);
      t.sinceWrite = 0;
      t.pending = 0;
    }
  }
  // Time spent writing does not count for the timers still running.
  const uint32_t spent = GetTickCount() - before;
  for (int i = 0; i < kTimerCount; ++i) {
    // Moving the start forward hides the pause: a start at 1000 with 30 ms spent becomes 1030, and
    // a stop at 1500 adds 470.
    if (selected(mask, i) && s.timers[i].active) s.timers[i].startTick += spent;
  }
  return 0;
}

TARVEX_API int QEL_TIME_Close(void) {
  auto& s = state();
  if (s.enabled == 0) return -1;
  // Stopped and written first, so that the loop below finds the system timer neither active nor
  // pending and prints its total.
  QEL_TIME_Stop(kSystemTimer);
  QEL_TIME_Write(kSystemTimer);
  logLine("");
  logLine("TIMING Totals:\r\n");
  for (int i = 0; i < kTimerCount; ++i) {
    if (!selected(0xFFFFu, i)) continue;
    const TimerRecord& t = s.timers[i];
    if (t.active) {
      logLine(format("***ERROR*** %s %s is still active on Close.", t.name.c_str(), kFixedNames[i]));
    } else if (t.pending) {
      logLine(format("***ERROR*** %s %s is still pending a write on Close.", t.name.c_str(),
                     kFixedNames[i]));
    } else {
      char line[256];
      std::snprintf(line, sizeof line, "TOTAL Timer, %10s, time %6ld, Num Starts %ld",
                    kFixedNames[i], static_cast<long>(t.total), static_cast<long>(t.starts));
      logLine(line);
    }
  }
  return 0;
}

TARVEX_API int qel_GetTimer(int index, uint32_t* active, uint32_t* pending, uint32_t* starts,
                            uint32_t* sinceWrite, uint32_t* total, const char** name) {
  if (index < 0 || index >= kTimerCount) return -1;
  const TimerRecord& t = state().timers[index];
  if (active) *active = t.active;
  if (pending) *pending = t.pending;
  if (starts) *starts = t.starts;
  if (sinceWrite) *sinceWrite = t.sinceWrite;
  if (total) *total = t.total;
  // The pointer leads into the record's own string, so a later start that renames the timer, or a
  // reset, can invalidate it.
  if (name) *name = t.name.c_str();
  return 0;
}

}  // extern "C"
