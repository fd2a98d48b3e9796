// Messages between two processes against the floor (the peer): a raw
// SOCK_SEQPACKET ping-pong between the same two kinds of process. Ours
// posts a message to the other process's window, whose procedure posts
// the answer back to the sender's thread; the sender waits for it in
// GetMessage; a DDE request of 100 bytes answered by a server's callback;
// and "GetLastDDEError" asked of the running program (`tarvex --headless`)
// through its service "Tarvex", against that bare request. Each reports the
// time of one round trip, and its median and 99th percentile, and the first
// round trip in a fresh process ("first_ms": the program runs the case
// alone again, peers and set-up untimed).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "first_run.h"
#include "tarvexplat.h"

namespace {

int64_t nowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
}

void report(benchmark::State& state, std::vector<int64_t>& ns) {
  if (ns.empty()) return;
  // The first round trip of this run; in a first-run process, which runs one
  // case alone, the first of the process (the case may be run more than
  // once while its iteration count is found).
  static int64_t firstOfProcess = -1;
  if (firstOfProcess < 0) firstOfProcess = ns.front();
  state.counters["first_us"] = static_cast<double>(first_run::inFirstRun() ? firstOfProcess : ns.front()) / 1000.0;
  std::sort(ns.begin(), ns.end());
  state.counters["p50_us"] = static_cast<double>(ns[ns.size() / 2]) / 1000.0;
  state.counters["p99_us"] = static_cast<double>(ns[ns.size() * 99 / 100]) / 1000.0;
}

void BM_RawSeqpacketPingPong(benchmark::State& state) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
    state.SkipWithError("socketpair");
    return;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(sv[0]);
    char b[256];
    for (;;) {
      const ssize_t n = recv(sv[1], b, sizeof b, 0);
      if (n <= 0) _exit(0);
      if (send(sv[1], b, static_cast<size_t>(n), MSG_NOSIGNAL) < 0) _exit(0);
    }
  }
  close(sv[1]);
  // About the size of a posted message's envelope.
  char msg[64] = {1};
  std::vector<int64_t> ns;
  for (auto _ : state) {
    const int64_t t = nowNs();
    send(sv[0], msg, sizeof msg, MSG_NOSIGNAL);
    recv(sv[0], msg, sizeof msg, 0);
    ns.push_back(nowNs() - t);
  }
  close(sv[0]);
  waitpid(child, nullptr, 0);
  report(state, ns);
  state.counters["first_ms"] = first_run::measure("raw") * 1e3;
}
BENCHMARK(BM_RawSeqpacketPingPong);

UINT g_ping = 0, g_pong = 0;

LRESULT echoProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == g_ping) {
    PostThreadMessage(static_cast<DWORD>(w), g_pong, 0, l);
    return 0;
  }
  if (msg == WM_DESTROY) PostQuitMessage(0);
  return DefWindowProc(h, msg, w, l);
}

void BM_PostedMessageAndReply(benchmark::State& state) {
  char dir[] = "/tmp/tarvex-bench-ipc-XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    state.SkipWithError("mkdtemp");
    return;
  }
  int ready[2];
  if (pipe(ready) != 0) return;
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    plat_IpcSetDirectory(dir);
    plat_IpcStart();
    g_ping = RegisterWindowMessage("Bench:Ping");
    g_pong = RegisterWindowMessage("Bench:Pong");
    WNDCLASS wc{};
    wc.lpfnWndProc = echoProc;
    wc.lpszClassName = "Bench:Echo";
    RegisterClass(&wc);
    CreateWindow("Bench:Echo", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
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
  plat_IpcSetDirectory(dir);
  plat_IpcStart();
  // Registered in the other order: the numbers differ between the two.
  g_pong = RegisterWindowMessage("Bench:Pong");
  g_ping = RegisterWindowMessage("Bench:Ping");
  HWND echo = FindWindow("Bench:Echo", nullptr);
  const DWORD me = GetCurrentThreadId();
  std::vector<int64_t> ns;
  for (auto _ : state) {
    const int64_t t = nowNs();
    PostMessage(echo, g_ping, me, 7);
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0) > 0 && m.message != g_pong) DispatchMessage(&m);
    ns.push_back(nowNs() - t);
  }
  SendMessage(echo, WM_CLOSE, 0, 0);
  waitpid(child, nullptr, 0);
  plat_IpcStop();
  plat_IpcSetDirectory(nullptr);
  const std::string lock = std::string(dir) + "/lock";
  unlink(lock.c_str());
  rmdir(dir);
  report(state, ns);
  state.counters["first_ms"] = first_run::measure("posted") * 1e3;
}
BENCHMARK(BM_PostedMessageAndReply);

DWORD g_ddeServer = 0;
HSZ g_benchTopic = nullptr;

HDDEDATA benchServer(UINT type, UINT format, HCONV, HSZ hsz1, HSZ hsz2, HDDEDATA, uintptr_t, uintptr_t) {
  if (type == XTYP_CONNECT) return reinterpret_cast<HDDEDATA>(hsz1 == g_benchTopic ? 1 : 0);
  if (type == XTYP_REQUEST) {
    static const char answer[100] = "a 100-byte answer";
    return DdeCreateDataHandle(g_ddeServer, answer, sizeof answer, 0, hsz2, format, 0);
  }
  return nullptr;
}

HDDEDATA benchClient(UINT, UINT, HCONV, HSZ, HSZ, HDDEDATA, uintptr_t, uintptr_t) { return nullptr; }

// A DDE request of 100 bytes of data, answered by a server's callback in
// the other process (against the same floor).
void BM_DdeRequest100(benchmark::State& state) {
  char dir[] = "/tmp/tarvex-bench-dde-XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    state.SkipWithError("mkdtemp");
    return;
  }
  int ready[2];
  if (pipe(ready) != 0) return;
  const pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    plat_IpcSetDirectory(dir);
    DdeInitialize(&g_ddeServer, benchServer, APPCMD_FILTERINITS, 0);
    HSZ service = DdeCreateStringHandle(g_ddeServer, "BENCH", CP_WINANSI);
    g_benchTopic = DdeCreateStringHandle(g_ddeServer, "T", CP_WINANSI);
    DdeNameService(g_ddeServer, service, nullptr, DNS_REGISTER);
    g_ping = RegisterWindowMessage("Bench:Ping");
    WNDCLASS wc{};
    wc.lpfnWndProc = echoProc;
    wc.lpszClassName = "Bench:DdeServer";
    RegisterClass(&wc);
    CreateWindow("Bench:DdeServer", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (write(ready[1], "r", 1) != 1) _exit(1);
    close(ready[1]);
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0) > 0) DispatchMessage(&m);
    DdeUninitialize(g_ddeServer);
    plat_IpcStop();
    _exit(0);
  }
  close(ready[1]);
  char r;
  if (read(ready[0], &r, 1) != 1) state.SkipWithError("peer did not start");
  close(ready[0]);
  plat_IpcSetDirectory(dir);
  DWORD inst = 0;
  DdeInitialize(&inst, benchClient, APPCMD_CLIENTONLY, 0);
  HSZ service = DdeCreateStringHandle(inst, "BENCH", CP_WINANSI);
  HSZ topic = DdeCreateStringHandle(inst, "T", CP_WINANSI);
  HSZ item = DdeCreateStringHandle(inst, "Item", CP_WINANSI);
  HCONV conv = DdeConnect(inst, service, topic, nullptr);
  if (conv == nullptr) state.SkipWithError("no conversation");
  std::vector<int64_t> ns;
  for (auto _ : state) {
    const int64_t t = nowNs();
    HDDEDATA data = DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_REQUEST, 5000, nullptr);
    ns.push_back(nowNs() - t);
    if (data == nullptr || DdeGetData(data, nullptr, 0, 0) != 100) {
      state.SkipWithError("no data");
      break;
    }
    DdeFreeDataHandle(data);
  }
  DdeDisconnect(conv);
  DdeUninitialize(inst);
  SendMessage(FindWindow("Bench:DdeServer", nullptr), WM_CLOSE, 0, 0);
  waitpid(child, nullptr, 0);
  plat_IpcStop();
  plat_IpcSetDirectory(nullptr);
  const std::string lock = std::string(dir) + "/lock";
  unlink(lock.c_str());
  rmdir(dir);
  report(state, ns);
  state.counters["first_ms"] = first_run::measure("dde") * 1e3;
}
BENCHMARK(BM_DdeRequest100);

#ifdef TARVEX_BENCH_PROGRAM
// "GetLastDDEError" requested of the real program in another process: the
// command language's interpreter, result table and DDE service on top of
// the bare request above. The program runs in its own instance folder
// (configuration and message directory) and is closed at the end.
void BM_ProgramGetLastDDEError(benchmark::State& state) {
  char dir[] = "/tmp/tarvex-bench-program-XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    state.SkipWithError("mkdtemp");
    return;
  }
  const std::string home = std::string(dir) + "/tarvex";
  std::filesystem::create_directories(home);
  // The message directory must be private to the user.
  std::filesystem::permissions(home, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  std::ofstream(home + "/TARVEX.INI").close();
  setenv("XDG_CONFIG_HOME", dir, 1);
  setenv("XDG_RUNTIME_DIR", dir, 1);
  const pid_t child = fork();
  if (child == 0) {
    execl(TARVEX_BENCH_PROGRAM, TARVEX_BENCH_PROGRAM, "--headless", "--stay", static_cast<char*>(nullptr));
    _exit(127);
  }
  DWORD inst = 0;
  DdeInitialize(&inst, benchClient, APPCMD_CLIENTONLY, 0);
  HSZ service = DdeCreateStringHandle(inst, "Tarvex", CP_WINANSI);
  HSZ topic = DdeCreateStringHandle(inst, "Imaging", CP_WINANSI);
  HSZ item = DdeCreateStringHandle(inst, "GetLastDDEError", CP_WINANSI);
  // The program registers its service once its frame is up.
  HCONV conv = nullptr;
  for (int tries = 0; conv == nullptr && tries < 600; ++tries) {
    conv = DdeConnect(inst, service, topic, nullptr);
    if (conv == nullptr) usleep(50000);
  }
  std::vector<int64_t> ns;
  if (conv == nullptr) {
    state.SkipWithError("the program's service did not answer");
  } else {
    for (auto _ : state) {
      const int64_t t = nowNs();
      HDDEDATA data = DdeClientTransaction(nullptr, 0, conv, item, CF_TEXT, XTYP_REQUEST, 5000, nullptr);
      ns.push_back(nowNs() - t);
      char text[16] = {};
      if (data == nullptr || DdeGetData(data, reinterpret_cast<BYTE*>(text), sizeof text - 1, 0) == 0 ||
          text[0] != '0') {
        state.SkipWithError("no answer 0");
        break;
      }
      DdeFreeDataHandle(data);
    }
    DdeDisconnect(conv);
  }
  DdeUninitialize(inst);
  HWND frame = FindWindow("Tarvex:Frame", nullptr);
  if (frame != nullptr) PostMessage(frame, WM_CLOSE, 0, 0);
  int status = 0;
  for (int tries = 0; tries < 200 && waitpid(child, &status, WNOHANG) == 0; ++tries) usleep(50000);
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  plat_IpcStop();
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  report(state, ns);
  state.counters["first_ms"] = first_run::measure("program") * 1e3;
}
BENCHMARK(BM_ProgramGetLastDDEError)->Iterations(10000);
#endif

// The first round trip of each case in a fresh process: the case runs alone
// in it and its first iteration is read back.
[[maybe_unused]] const bool registered = [] {
  for (const auto& [name, filter] : {std::pair{"raw", "^BM_RawSeqpacketPingPong$"},
                                     {"posted", "^BM_PostedMessageAndReply$"}, {"dde", "^BM_DdeRequest100$"},
                                     {"program", "^BM_ProgramGetLastDDEError/"}}) {
    const std::string pattern = filter;
    first_run::add(name, [pattern](const std::vector<std::string>&) {
      return first_run::firstIterationOf(pattern, "first_us", 1e-6);
    });
  }
  return true;
}();

}  // namespace

TARVEX_BENCH_MAIN()
