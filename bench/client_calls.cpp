// The client library's round trip against the running program, beside its
// floor (the peer): a request block posted by value to another process's
// window, whose procedure reads and writes it and posts the result back,
// which is what every ta_CallServer does underneath. Ours is 10,000 calls
// of "GetAPIDataSize" through ta_CallServer to `tarvex --headless --stay`
// (TARVEX_BENCH_PROGRAM names another program). A third case measures the
// processor time of a call that waits 1 second for a frame that never
// answers: the wait sleeps in poll(). Each round trip case reports its
// median and 99th percentile; so does the comparison of a command wrapper
// (TA_GetActiveDocumentWindow) with the bare call of its handler, and the
// first round trip in a fresh process ("first_ms": the program runs the
// case alone again, the server and peers started untimed). The wrapper's
// cost over the bare call is reported as two ratios side by side
// (BM_WrapperOverBareRatios): first calls, each the median of fresh
// processes taken in turns, and warm calls, the medians of calls taken in
// turns in one process.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "first_run.h"
#include "tarvexpi.h"

namespace {

int64_t nowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

void report(benchmark::State& state, std::vector<int64_t>& ns) {
  if (ns.empty()) return;
  // The first round trip of this run; in a first-run process, which runs one
  // case alone, the first of the process.
  static int64_t firstOfProcess = -1;
  if (firstOfProcess < 0) firstOfProcess = ns.front();
  state.counters["first_us"] = static_cast<double>(first_run::inFirstRun() ? firstOfProcess : ns.front()) / 1000.0;
  std::sort(ns.begin(), ns.end());
  state.counters["p50_us"] = static_cast<double>(ns[ns.size() / 2]) / 1000.0;
  state.counters["p99_us"] = static_cast<double>(ns[ns.size() * 99 / 100]) / 1000.0;
}

// A private folder for the per-user sockets and the program's settings.
struct Instance {
  std::string dir;
  Instance() {
    char name[] = "/tmp/tarvex-bench-client-XXXXXX";
    if (mkdtemp(name) != nullptr) dir = name;
    if (!dir.empty()) {
      std::filesystem::create_directories(dir + "/tarvex");
      // The per-user message folder must be private to the user.
      std::filesystem::permissions(dir + "/tarvex", std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::replace);
      FILE* f = fopen((dir + "/tarvex/TARVEX.INI").c_str(), "w");
      if (f != nullptr) fclose(f);
      setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
      setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    }
  }
  ~Instance() {
    plat_IpcStop();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
};

// Waits in the message loop (not asleep: a search that found nothing keeps
// the class's lock until the loop waits, and the program could not make
// its frame meanwhile) until the frame exists, at most bound ms.
HWND waitForFrame(DWORD bound) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (HWND frame = FindWindow("Tarvex:Frame", nullptr)) return frame;
    if (GetTickCount() - start >= bound) return nullptr;
    const uintptr_t timer = SetTimer(nullptr, 0, 50, nullptr);
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0) > 0) {
      if (m.hwnd == nullptr && m.message == WM_TIMER && m.wParam == timer) break;
      DispatchMessage(&m);
    }
    KillTimer(nullptr, timer);
  }
}

void BM_CallServerGetAPIDataSize(benchmark::State& state) {
  Instance instance;
  const char* program = getenv("TARVEX_BENCH_PROGRAM") != nullptr ? getenv("TARVEX_BENCH_PROGRAM") : TARVEX_PROGRAM;
  const pid_t child = fork();
  if (child == 0) {
    execl(program, program, "--headless", "--stay", static_cast<char*>(nullptr));
    _exit(127);
  }
  plat_IpcStart();
  HWND frame = waitForFrame(30000);
  if (frame == nullptr) {
    state.SkipWithError("the program's frame did not come");
  } else {
    std::vector<int64_t> ns;
    unsigned char block[54] = {};
    for (auto _ : state) {
      const int64_t t = nowNs();
      const int32_t r = ta_CallServer("GetAPIDataSize", nullptr, block, sizeof block, 0);
      ns.push_back(nowNs() - t);
      if (r != -8) {
        state.SkipWithError("unexpected answer");
        break;
      }
    }
    report(state, ns);
    PostMessage(frame, WM_CLOSE, 0, 0);
  }
  waitpid(child, nullptr, 0);
  state.counters["first_ms"] = first_run::measure("call_server") * 1e3;
}
BENCHMARK(BM_CallServerGetAPIDataSize)->Iterations(10000);

// One call of the wrapper (TA_GetActiveDocumentWindow) or the bare
// ta_CallServer of its handler and block size: its answer.
int32_t activeWindowCall(bool wrapper) {
  if (wrapper) {
    int32_t docwin = 0;
    return TA_GetActiveDocumentWindow(&docwin);
  }
  HGLOBAL memory = nullptr;
  void* block = ta_AllocRequestBlock(49, &memory);
  const int32_t r = ta_CallServer("GetActiveDocumentWindow", &memory, block, 49, 0);
  ta_FreeRequestBlock(&memory);
  return r;
}

// What a wrapper adds to its call: 10,000 TA_GetActiveDocumentWindow
// beside 10,000 bare ta_CallServer of the same handler and block size
// (arg 0: the wrapper, 1: bare), against the same program.
void BM_ActiveWindowWrapperOrBare(benchmark::State& state) {
  Instance instance;
  const char* program = getenv("TARVEX_BENCH_PROGRAM") != nullptr ? getenv("TARVEX_BENCH_PROGRAM") : TARVEX_PROGRAM;
  const pid_t child = fork();
  if (child == 0) {
    execl(program, program, "--headless", "--stay", static_cast<char*>(nullptr));
    _exit(127);
  }
  plat_IpcStart();
  HWND frame = waitForFrame(30000);
  if (frame == nullptr) {
    state.SkipWithError("the program's frame did not come");
  } else {
    const bool wrapper = state.range(0) == 0;
    std::vector<int64_t> ns;
    for (auto _ : state) {
      const int64_t t = nowNs();
      const int32_t r = activeWindowCall(wrapper);
      ns.push_back(nowNs() - t);
      if (r == -6 || r == -14) {
        state.SkipWithError("the program does not answer the call");
        break;
      }
    }
    report(state, ns);
    PostMessage(frame, WM_CLOSE, 0, 0);
  }
  waitpid(child, nullptr, 0);
  state.counters["first_ms"] = first_run::measure(state.range(0) == 0 ? "wrapper" : "bare") * 1e3;
}
BENCHMARK(BM_ActiveWindowWrapperOrBare)->Arg(0)->Arg(1)->Iterations(10000);

// One round trip from a process of its own (this program run again with
// "--first=server_ready"): once it has been answered, the program has done
// the work its start left queued.
void awaitReadyProgram() {
  const pid_t helper = fork();
  if (helper == 0) {
    execl("/proc/self/exe", "/proc/self/exe", "--first=server_ready", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (helper > 0) waitpid(helper, nullptr, 0);
}

// The first call of a fresh process against a program started for it and
// done starting (its start, the readiness round trip of another process
// and the frame's look-up untimed): its seconds, negative when the program
// did not answer.
double firstActiveWindowCall(bool wrapper) {
  Instance instance;
  const char* program = getenv("TARVEX_BENCH_PROGRAM") != nullptr ? getenv("TARVEX_BENCH_PROGRAM") : TARVEX_PROGRAM;
  const pid_t child = fork();
  if (child == 0) {
    execl(program, program, "--headless", "--stay", static_cast<char*>(nullptr));
    _exit(127);
  }
  awaitReadyProgram();
  plat_IpcStart();
  HWND frame = waitForFrame(30000);
  double seconds = -1;
  if (frame != nullptr) {
    const int64_t t = nowNs();
    const int32_t r = activeWindowCall(wrapper);
    if (r != -6 && r != -14) seconds = static_cast<double>(nowNs() - t) / 1e9;
    PostMessage(frame, WM_CLOSE, 0, 0);
  }
  waitpid(child, nullptr, 0);
  return seconds;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The wrapper's cost over the bare call, first and warm side by side:
// "first_ratio" of the medians of 11 fresh processes each (wrapper and bare
// taken in turns, so that the machine's load meets both alike; each calls
// a program that is done starting, so that its start's work is no part of
// the first call), and
// "warm_ratio" of the medians of 2,000 calls each taken in turns against
// one program.
void BM_WrapperOverBareRatios(benchmark::State& state) {
  constexpr int kFirstRuns = 11;
  constexpr int kWarmCalls = 2000;
  std::vector<double> firstWrapper, firstBare;
  std::vector<double> warm[2];
  for (auto _ : state) {
    for (int i = 0; i < kFirstRuns; ++i) {
      firstWrapper.push_back(first_run::measure("wrapper_first"));
      firstBare.push_back(first_run::measure("bare_first"));
    }
    Instance instance;
    const char* program = getenv("TARVEX_BENCH_PROGRAM") != nullptr ? getenv("TARVEX_BENCH_PROGRAM") : TARVEX_PROGRAM;
    const pid_t child = fork();
    if (child == 0) {
      execl(program, program, "--headless", "--stay", static_cast<char*>(nullptr));
      _exit(127);
    }
    plat_IpcStart();
    HWND frame = waitForFrame(30000);
    if (frame == nullptr) {
      state.SkipWithError("the program's frame did not come");
    } else {
      for (int i = 0; i < 2 * kWarmCalls; ++i) {
        const bool wrapper = i % 2 == 0;
        const int64_t t = nowNs();
        activeWindowCall(wrapper);
        warm[wrapper ? 0 : 1].push_back(static_cast<double>(nowNs() - t) / 1e9);
      }
      PostMessage(frame, WM_CLOSE, 0, 0);
    }
    waitpid(child, nullptr, 0);
  }
  const double fw = median(firstWrapper), fb = median(firstBare);
  const double ww = median(warm[0]), wb = median(warm[1]);
  state.counters["first_ratio"] = fb > 0 ? fw / fb : 0;
  state.counters["warm_ratio"] = wb > 0 ? ww / wb : 0;
  state.counters["first_wrapper_us"] = fw * 1e6;
  state.counters["first_bare_us"] = fb * 1e6;
  state.counters["warm_wrapper_us"] = ww * 1e6;
  state.counters["warm_bare_us"] = wb * 1e6;
}
BENCHMARK(BM_WrapperOverBareRatios)->Iterations(1)->UseRealTime();

UINT g_cmd = 0, g_result = 0;

LRESULT blockProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == g_cmd) {
    HANDLE process = OpenProcess(PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, static_cast<DWORD>(w));
    unsigned char copy[54] = {};
    if (process != nullptr && ReadProcessMemory(process, reinterpret_cast<void*>(l), copy, sizeof copy, nullptr)) {
      copy[45] = 1;
      WriteProcessMemory(process, reinterpret_cast<void*>(l), copy, sizeof copy, nullptr);
      const DWORD thread = uint32_t(copy[41]) | uint32_t(copy[42]) << 8 | uint32_t(copy[43]) << 16 |
                           uint32_t(copy[44]) << 24;
      PostThreadMessage(thread, g_result, 0, 0);
    }
    if (process != nullptr) CloseHandle(process);
    return 0;
  }
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProc(h, msg, w, l);
}

// The floor: the posted block and its reply, without the program.
void BM_PostedBlockAndReply(benchmark::State& state) {
  Instance instance;
  int ready[2];
  if (pipe(ready) != 0) return;
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    plat_IpcStart();
    g_cmd = RegisterWindowMessage("TA_API:Cmd");
    g_result = RegisterWindowMessage("TA_API:CmdResult");
    WNDCLASS wc{};
    wc.lpfnWndProc = blockProc;
    wc.lpszClassName = "Bench:BlockPeer";
    RegisterClass(&wc);
    CreateWindow("Bench:BlockPeer", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (write(ready[1], "r", 1) != 1) _exit(1);
    close(ready[1]);
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0) > 0) DispatchMessage(&m);
    plat_IpcStop();
    _exit(0);
  }
  close(ready[1]);
  char r;
  if (read(ready[0], &r, 1) != 1) state.SkipWithError("peer did not start");
  close(ready[0]);
  plat_IpcStart();
  g_result = RegisterWindowMessage("TA_API:CmdResult");
  g_cmd = RegisterWindowMessage("TA_API:Cmd");
  HWND peer = FindWindow("Bench:BlockPeer", nullptr);
  const auto threadOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
  unsigned char block[54] = {};
  const DWORD me = GetCurrentThreadId();
  for (int i = 0; i < 4; ++i) block[41 + i] = static_cast<unsigned char>(me >> (8 * i));
  block[0] = sizeof block;
  std::vector<int64_t> ns;
  for (auto _ : state) {
    const int64_t t = nowNs();
    const DWORD seq = plat_IpcPostBlock(peer, g_cmd, static_cast<WPARAM>(getpid()), block, sizeof block);
    MSG m;
    while (GetMessage(&m, threadOnly, 0, 0) > 0 && m.message != g_result) DispatchMessage(&m);
    plat_IpcEndBlock(seq);
    ns.push_back(nowNs() - t);
  }
  SendMessage(peer, WM_CLOSE, 0, 0);
  waitpid(child, nullptr, 0);
  report(state, ns);
  state.counters["first_ms"] = first_run::measure("posted_block") * 1e3;
}
BENCHMARK(BM_PostedBlockAndReply)->Iterations(10000);

LRESULT silentProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProc(h, msg, w, l);
}

double cpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// A call that waits for a frame that never answers, with a time-out of 1
// second (it ends after 1 to 2 whole seconds): the processor time it used.
void BM_WaitingCallProcessorTime(benchmark::State& state) {
  Instance instance;
  int ready[2];
  if (pipe(ready) != 0) return;
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    plat_IpcStart();
    WNDCLASS wc{};
    wc.lpfnWndProc = silentProc;
    wc.lpszClassName = "Tarvex:Frame";
    RegisterClass(&wc);
    CreateWindow("Tarvex:Frame", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (write(ready[1], "r", 1) != 1) _exit(1);
    close(ready[1]);
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0) > 0) DispatchMessage(&m);
    plat_IpcStop();
    _exit(0);
  }
  close(ready[1]);
  char r;
  if (read(ready[0], &r, 1) != 1) state.SkipWithError("peer did not start");
  close(ready[0]);
  plat_IpcStart();
  double cpu = 0;
  unsigned char block[45] = {};
  for (auto _ : state) {
    const double before = cpuMs();
    ta_CallServer("Startup", nullptr, block, sizeof block, 1);
    cpu = cpuMs() - before;
  }
  state.counters["cpu_ms"] = cpu;
  SendMessage(FindWindow("Tarvex:Frame", nullptr), WM_CLOSE, 0, 0);
  waitpid(child, nullptr, 0);
}
BENCHMARK(BM_WaitingCallProcessorTime)->Iterations(1)->UseRealTime();

void put16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

constexpr int kPageChanges = 1000;
constexpr int kSubscribers = 4;
int g_pages = 0;

int32_t onPage(int32_t, uint16_t, uint32_t) {
  ++g_pages;
  return 0;
}

LRESULT subscriberProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  int32_t result = 0;
  if (TA_MessageHook(h, msg, w, l, &result) != 0) return result;
  return DefWindowProc(h, msg, w, l);
}

// A subscriber process: once told to go, listens for page changes (kind
// 10) until it heard them all (bounded), then writes how many it heard. It
// is forked before this process takes part in the messages between
// processes, so that it takes its own place there.
[[noreturn]] void subscriber(int go, int ready, int done) {
  char c = 0;
  if (read(go, &c, 1) != 1 || c != 'g') _exit(0);
  plat_IpcStart();
  WNDCLASS wc{};
  wc.lpfnWndProc = subscriberProc;
  wc.lpszClassName = "Bench:Subscriber";
  RegisterClass(&wc);
  HWND window = CreateWindow("Bench:Subscriber", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  auto handle = reinterpret_cast<uintptr_t>(window);
  if (handle != 0 && (handle >> 20) == 0) handle |= uintptr_t{plat_IpcSlot()} << 20;
  HGLOBAL memory = nullptr;
  auto* b = static_cast<unsigned char*>(ta_AllocRequestBlock(75, &memory));
  put16(b + 45, 10);
  put32(b + 51, static_cast<uint32_t>(handle));
  put32(b + 55, ta_RegisterCallback(10, reinterpret_cast<TaCallback>(onPage)));
  const int32_t r = ta_CallServer("RegisterAdvise", &memory, b, 75, 0);
  ta_FreeRequestBlock(&memory);
  const char said = r == 0 ? 'r' : 'x';
  if (write(ready, &said, 1) != 1) _exit(1);
  const uintptr_t timer = SetTimer(nullptr, 0, 120000, nullptr);
  MSG m;
  while (g_pages < kPageChanges && GetMessage(&m, nullptr, 0, 0) > 0) {
    if (m.hwnd == nullptr && m.message == WM_TIMER && m.wParam == timer) break;
    DispatchMessage(&m);
  }
  if (write(done, &g_pages, sizeof g_pages) != sizeof g_pages) _exit(1);
  plat_IpcStop();
  _exit(0);
}

void BM_PageChangesToFourSubscribers(benchmark::State& state) {
  Instance instance;
  const std::string drawing = instance.dir + "/two.tif";
  const std::string make = "/usr/bin/convert -size 400x300 xc:white xc:black -monochrome -compress Group4 " + drawing;
  if (system(make.c_str()) != 0) {
    state.SkipWithError("convert could not make the drawing");
    return;
  }
  int go[2] = {-1, -1}, ready[2] = {-1, -1}, done[2] = {-1, -1};
  if (pipe(go) != 0 || pipe(ready) != 0 || pipe(done) != 0) {
    state.SkipWithError("no pipes");
    return;
  }
  std::vector<pid_t> subscribers;
  for (int i = 0; i < kSubscribers; ++i) {
    const pid_t p = fork();
    if (p == 0) subscriber(go[0], ready[1], done[1]);
    subscribers.push_back(p);
  }
  const char* program = getenv("TARVEX_BENCH_PROGRAM") != nullptr ? getenv("TARVEX_BENCH_PROGRAM") : TARVEX_PROGRAM;
  const pid_t child = fork();
  if (child == 0) {
    execl(program, program, "--headless", "--stay", static_cast<char*>(nullptr));
    _exit(127);
  }
  plat_IpcStart();
  HWND frame = waitForFrame(30000);
  double seconds = 0;
  int heard = 0;
  if (frame == nullptr) {
    state.SkipWithError("the program's frame did not come");
  } else {
    constexpr uint16_t kSize = 563;
    HGLOBAL memory = nullptr;
    auto* b = static_cast<unsigned char*>(ta_AllocRequestBlock(kSize, &memory));
    snprintf(reinterpret_cast<char*>(b + 47), 514, "%s", drawing.c_str());
    put16(b + 561, 0xFFFF);
    const int32_t opened = ta_CallServer("OpenDocumentWindow", &memory, b, kSize, 0);
    ta_FreeRequestBlock(&memory);
    int started = 0;
    if (opened == 0) {
      for (size_t i = 0; i < subscribers.size(); ++i)
        if (write(go[1], "g", 1) != 1) break;
      for (size_t i = 0; i < subscribers.size(); ++i) {
        char c = 0;
        if (read(ready[0], &c, 1) == 1 && c == 'r') ++started;
      }
    }
    if (opened != 0 || started != kSubscribers) {
      state.SkipWithError("the drawing did not open or a subscriber did not start");
    } else {
      for (auto _ : state) {
        const int64_t t = nowNs();
        // 1190 shows the next page, 1189 the previous one.
        // A post that finds the program's queue full is made again a
        // moment later, as a client that must not lose it would.
        for (int i = 0; i < kPageChanges; ++i)
          while (!PostMessage(frame, WM_COMMAND, i % 2 == 0 ? 1190 : 1189, 0)) {
            if (GetLastError() != ERROR_NOT_ENOUGH_QUOTA) break;
            usleep(200);
          }
        for (int i = 0; i < kSubscribers; ++i) {
          int n = 0;
          if (read(done[0], &n, sizeof n) == sizeof n) heard += n;
        }
        seconds = static_cast<double>(nowNs() - t) / 1e9;
      }
      if (heard != kPageChanges * kSubscribers) {
        fprintf(stderr, "heard %d of %d\n", heard, kPageChanges * kSubscribers);
        state.SkipWithError("not every page change was heard");
      }
    }
    PostMessage(frame, WM_CLOSE, 0, 0);
  }
  close(go[1]);  // a subscriber never told to go ends
  for (pid_t p : subscribers) waitpid(p, nullptr, 0);
  for (int fd : {go[0], ready[0], ready[1], done[0], done[1]}) close(fd);
  if (seconds > 0) {
    state.counters["events_per_s"] = heard / seconds;
    state.counters["page_changes_per_s"] = kPageChanges / seconds;
  }
  waitpid(child, nullptr, 0);
}
BENCHMARK(BM_PageChangesToFourSubscribers)->Iterations(1)->UseRealTime();

// The first round trip of each round-trip case in a fresh process: the case
// runs alone in it and its first iteration is read back.
[[maybe_unused]] const bool registered = [] {
  for (const auto& [name, filter] :
       {std::pair{"call_server", "^BM_CallServerGetAPIDataSize/"}, {"wrapper", "^BM_ActiveWindowWrapperOrBare/0/"},
        {"bare", "^BM_ActiveWindowWrapperOrBare/1/"}, {"posted_block", "^BM_PostedBlockAndReply/"}}) {
    const std::string pattern = filter;
    first_run::add(name, [pattern](const std::vector<std::string>&) {
      return first_run::firstIterationOf(pattern, "first_us", 1e-6);
    });
  }
  first_run::add("server_ready", [](const std::vector<std::string>&) {
    plat_IpcStart();
    unsigned char block[54] = {};
    const bool answered = waitForFrame(30000) != nullptr &&
                          ta_CallServer("GetAPIDataSize", nullptr, block, sizeof block, 0) == -8;
    plat_IpcStop();
    return answered ? 0.0 : -1.0;
  });
  first_run::add("wrapper_first", [](const std::vector<std::string>&) { return firstActiveWindowCall(true); });
  first_run::add("bare_first", [](const std::vector<std::string>&) { return firstActiveWindowCall(false); });
  return true;
}();

}  // namespace

TARVEX_BENCH_MAIN()
