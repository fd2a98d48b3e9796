// The other program in the tests between processes: it links the platform
// layer only, as a client of the system does, and does what its arguments
// say, in order, telling the test what happened as lines on the descriptor
// given by --out=<fd>:
//   --dir=PATH      the per-user directory to use     start   take part
//   register=NAME   registers a message name          frame   makes a "Tarvex:Frame" window
//   loop            runs the message loop until WM_QUIT
//   find=CLASS      FindWindow; prints the handle and its process
//   settext=TEXT    sends WM_SETTEXT to the window found
//   secondstart=CMD does what a second start of the program does: hands the
//                   command line to a running frame, else makes the frame
//   mutex=NAME      CreateMutex, prints the last error
//   block=MODE      posts a 100-byte request block to the found window with
//                   "TA_API:Cmd" and waits for the result (MODE "plain" or
//                   "late": the first wait times out, a second block follows)
//   idle=MS         waits MS ms in the message loop; prints the CPU it used
//   slow            the frame answers a request block only with the next one
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tarvexplat.h"

namespace {

int g_out = 2;
bool g_slow = false;
HWND g_found = nullptr;
UINT g_cmd = 0, g_result = 0;
// A request block held back by a slow frame: client thread and address.
struct Held {
  DWORD thread = 0;
  LPARAM address = 0;
  DWORD pid = 0;
  bool held = false;
} g_held;
int g_answers = 0;

void say(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void say(const char* fmt, ...) {
  char b[1024];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(b, sizeof b - 1, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  if (n > static_cast<int>(sizeof b) - 2) n = sizeof b - 2;
  b[n++] = '\n';
  if (write(g_out, b, static_cast<size_t>(n)) < 0) _exit(3);
}

/* Answers a request block: reads it (the 100 bytes, and not the 101st),
 * writes bytes 45-99 back and posts the result to the client's thread. */
void answerBlock(DWORD thread, LPARAM address, DWORD pid, WPARAM tag) {
  HANDLE process = OpenProcess(PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  unsigned char copy[101];
  size_t got = 0;
  const BOOL all = ReadProcessMemory(process, reinterpret_cast<void*>(address), copy, 100, &got);
  const BOOL beyond = ReadProcessMemory(process, reinterpret_cast<void*>(address + 100), copy + 100, 1, nullptr);
  const BOOL over = ReadProcessMemory(process, reinterpret_cast<void*>(address), copy, 101, nullptr);
  unsigned char back[55];
  for (int i = 0; i < 55; ++i) back[i] = static_cast<unsigned char>((45 + i) ^ 0x5A);
  const BOOL wrote = WriteProcessMemory(process, reinterpret_cast<char*>(address) + 45, back, sizeof back, nullptr);
  CloseHandle(process);
  say("block read=%d got=%zu beyond=%d over=%d wrote=%d first=%u", all, got, beyond, over, wrote, copy[4]);
  PostThreadMessage(thread, g_result, tag, 0);
}

LRESULT frameProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_SETTEXT) say("settext %s", reinterpret_cast<const char*>(l));
  if (msg == 2224 && w == 112) {
    HGLOBAL block = reinterpret_cast<HGLOBAL>(l);
    const char* text = static_cast<const char*>(GlobalLock(block));
    say("handover %s", text ? text : "(none)");
    GlobalUnlock(block);
    GlobalFree(block);
    return 0;
  }
  if (msg >= 0xC000 && msg <= 0xFFFF) {
    char name[256] = "";
    GetClipboardFormatName(msg, name, sizeof name);
    say("got %u %s %lu %ld", msg, name, static_cast<unsigned long>(w), static_cast<long>(l));
    if (msg == g_cmd) {
      // The client tells its process id (high half) and thread (low half).
      const DWORD pid = static_cast<DWORD>(static_cast<uint64_t>(w) >> 32);
      const DWORD thread = static_cast<DWORD>(w & 0xFFFFFFFFu);
      if (g_slow && !g_held.held) {
        g_held = Held{thread, l, pid, true};
        return 0;
      }
      if (g_held.held) {
        answerBlock(g_held.thread, g_held.address, g_held.pid, 1);
        g_held.held = false;
      }
      answerBlock(thread, l, pid, ++g_answers + (g_slow ? 1 : 0));
    }
    return 0;
  }
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProc(h, msg, w, l);
}

HWND makeFrame() {
  WNDCLASS wc{};
  wc.lpfnWndProc = frameProc;
  wc.lpszClassName = "Tarvex:Frame";
  RegisterClass(&wc);
  HWND h = CreateWindow("Tarvex:Frame", "Tarvex", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                        nullptr);
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  say("frame %lx pid %lu", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(h)), static_cast<unsigned long>(pid));
  return h;
}

void runLoop() {
  MSG m;
  while (GetMessage(&m, nullptr, 0, 0) > 0) DispatchMessage(&m);
  say("loop ended");
}

/* Waits for the result message on this thread, up to ms: its wParam, or -1. */
long waitResult(DWORD ms) {
  const uintptr_t timer = SetTimer(nullptr, 0, ms, nullptr);
  MSG m;
  long result = -1;
  while (GetMessage(&m, nullptr, 0, 0) > 0) {
    if (m.hwnd == nullptr && m.message == g_result) {
      result = static_cast<long>(m.wParam);
      break;
    }
    if (m.message == WM_TIMER && m.wParam == timer) break;
    DispatchMessage(&m);
  }
  KillTimer(nullptr, timer);
  return result;
}

bool blockHolds(const unsigned char* b, bool written) {
  for (int i = 45; i < 100; ++i)
    if (b[i] != (written ? static_cast<unsigned char>(i ^ 0x5A) : static_cast<unsigned char>(i))) return false;
  return true;
}

void clientBlock(const std::string& mode) {
  unsigned char first[100], second[100];
  for (int i = 0; i < 100; ++i) first[i] = second[i] = static_cast<unsigned char>(i);
  const WPARAM who = (WPARAM{static_cast<DWORD>(getpid())} << 32) | GetCurrentThreadId();
  const DWORD seq1 = plat_IpcPostBlock(g_found, g_cmd, who, first, sizeof first);
  if (mode == "plain") {
    const long r = waitResult(5000);
    say("result %ld written=%d", r, blockHolds(first, true));
    plat_IpcEndBlock(seq1);
    return;
  }
  const long r1 = waitResult(300);
  plat_IpcEndBlock(seq1);
  const DWORD seq2 = plat_IpcPostBlock(g_found, g_cmd, who, second, sizeof second);
  const long r2 = waitResult(5000);
  plat_IpcEndBlock(seq2);
  say("late first=%ld next=%ld firstUntouched=%d secondWritten=%d", r1, r2, blockHolds(first, false),
      blockHolds(second, true));
}

void secondStart(const std::string& commandLine) {
  HWND frame = FindWindow("Tarvex:Frame", nullptr);
  if (frame != nullptr) {
    if (commandLine.empty()) {
      SetForegroundWindow(frame);
      HWND popup = GetLastActivePopup(frame);
      if (popup != nullptr && popup != frame) SetForegroundWindow(popup);
      say("raised");
    } else {
      HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, commandLine.size() + 1);
      memcpy(GlobalLock(block), commandLine.c_str(), commandLine.size() + 1);
      GlobalUnlock(block);
      ShowWindow(frame, SW_SHOWNORMAL);
      SendMessage(frame, 2224, 112, reinterpret_cast<LPARAM>(block));
      GlobalFree(block);
      say("handedover");
    }
    plat_IpcStop();
    exit(0);
  }
  makeFrame();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<HANDLE> mutexes;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const size_t eq = a.find('=');
    const std::string key = a.substr(0, eq);
    const std::string value = eq == std::string::npos ? "" : a.substr(eq + 1);
    if (key == "--out") {
      g_out = atoi(value.c_str());
      say("pid %d", static_cast<int>(getpid()));
    } else if (key == "--dir") {
      plat_IpcSetDirectory(value.c_str());
    } else if (key == "start") {
      say("start %d slot %u", plat_IpcStart(), plat_IpcSlot());
      g_cmd = RegisterWindowMessage("TA_API:Cmd");
      g_result = RegisterWindowMessage("TA_API:CmdResult");
    } else if (key == "register") {
      say("reg %s %u", value.c_str(), RegisterWindowMessage(value.c_str()));
    } else if (key == "frame") {
      makeFrame();
    } else if (key == "slow") {
      g_slow = true;
    } else if (key == "loop") {
      runLoop();
    } else if (key == "find") {
      g_found = FindWindow(value.c_str(), nullptr);
      DWORD pid = 0;
      GetWindowThreadProcessId(g_found, &pid);
      say("found %lx pid %lu", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(g_found)),
          static_cast<unsigned long>(pid));
    } else if (key == "settext") {
      say("sent %ld", static_cast<long>(SendMessage(g_found, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.c_str()))));
    } else if (key == "secondstart") {
      secondStart(value);
    } else if (key == "mutex") {
      HANDLE m = CreateMutex(nullptr, FALSE, value.c_str());
      say("mutex %lu", static_cast<unsigned long>(GetLastError()));
      mutexes.push_back(m);
    } else if (key == "block") {
      clientBlock(value);
    } else if (key == "idle") {
      rusage before{}, after{};
      getrusage(RUSAGE_SELF, &before);
      waitResult(static_cast<DWORD>(atoi(value.c_str())));
      getrusage(RUSAGE_SELF, &after);
      auto us = [](const rusage& r) {
        return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000000L + r.ru_utime.tv_usec + r.ru_stime.tv_usec;
      };
      say("cpu_us %ld", us(after) - us(before));
    } else {
      say("unknown %s", a.c_str());
      return 2;
    }
  }
  for (HANDLE m : mutexes) CloseHandle(m);
  plat_IpcStop();
  say("done");
  return 0;
}
