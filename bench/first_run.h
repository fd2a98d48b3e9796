// The first run as a user meets it: a benchmark program runs itself again,
// in a fresh process, for one named case and reads back the seconds that
// case's first timed piece took. A case is registered with first_run::add;
// the program's main calls first_run::handle before Google Benchmark sees
// its arguments (TARVEX_BENCH_MAIN does both), and a benchmark reports
// first_run::measure("name", {args...}) beside its warm median.
//
// A case function does its own set-up untimed, times only the work a user
// waits for, and answers the seconds (negative when it failed: the parent
// then reports 0).
#pragma once

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace first_run {

using Case = std::function<double(const std::vector<std::string>& args)>;

inline std::map<std::string, Case>& cases() {
  static std::map<std::string, Case> table;
  return table;
}

inline void add(const std::string& name, Case fn) { cases()[name] = std::move(fn); }

// True in a process that runs one first-run case: it measures no first runs
// of its own.
inline bool& inFirstRun() {
  static bool running = false;
  return running;
}

// Set by a case whose two sides turned out not to do like work (say, coded
// files of different sizes): the program still writes its report, then
// ends with status 1 so that a caller sees the comparison is void.
inline bool& unlikeWork() {
  static bool found = false;
  return found;
}

// When argv[1] is "--first=NAME", runs that case alone, prints its seconds
// on standard output and answers true with the exit code in *exitCode.
inline bool handle(int argc, char** argv, int* exitCode) {
  if (argc < 2 || std::strncmp(argv[1], "--first=", 8) != 0) return false;
  const auto found = cases().find(argv[1] + 8);
  if (found == cases().end()) {
    std::fprintf(stderr, "no first-run case %s\n", argv[1] + 8);
    *exitCode = 2;
    return true;
  }
  const std::vector<std::string> args(argv + 2, argv + argc);
  inFirstRun() = true;
  const double seconds = found->second(args);
  if (seconds < 0) {
    *exitCode = 1;
    return true;
  }
  std::printf("%.9f\n", seconds);
  std::fflush(stdout);
  *exitCode = 0;
  return true;
}

// Seconds of the case's first timed piece in a fresh process of this
// program, or 0 when it could not run.
inline double measure(const std::string& name, const std::vector<std::string>& args = {}) {
  if (inFirstRun()) return 0;
  int fds[2];
  if (pipe(fds) != 0) return 0;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return 0;
  }
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    std::vector<std::string> argv{"/proc/self/exe", "--first=" + name};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    execv("/proc/self/exe", raw.data());
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buffer[256];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 0;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
  // The seconds are the last line: a peer library may have printed before.
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  const size_t lineStart = out.find_last_of('\n');
  return std::atof(out.c_str() + (lineStart == std::string::npos ? 0 : lineStart + 1));
}

// For a benchmark whose set-up is itself other processes (a server, an
// echoing peer) and which records its first iteration in a counter: runs the
// benchmarks the filter matches in this process and answers that counter of
// the first one, times scale (negative when none reported it). A first-run
// case calls it, so the first iteration is a fresh process's.
inline double firstIterationOf(const std::string& filter, const char* counter, double scale) {
  class Capture : public benchmark::BenchmarkReporter {
   public:
    Capture(const char* key, double factor) : key_(key), factor_(factor) {}
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
      for (const Run& run : runs) {
        const auto found = run.counters.find(key_);
        if (value < 0 && !run.error_occurred && found != run.counters.end()) value = found->second.value * factor_;
      }
    }
    double value = -1;

   private:
    std::string key_;
    double factor_;
  };
  std::string program = "first-run", option = "--benchmark_filter=" + filter;
  char* argv[] = {program.data(), option.data(), nullptr};
  int argc = 2;
  benchmark::Initialize(&argc, argv);
  Capture capture(counter, scale);
  benchmark::RunSpecifiedBenchmarks(&capture);
  return capture.value;
}

}  // namespace first_run

// A benchmark program's main that answers first-run requests before it runs
// its benchmarks.
#define TARVEX_BENCH_MAIN()                                        \
  int main(int argc, char** argv) {                                \
    int exitCode = 0;                                              \
    if (first_run::handle(argc, argv, &exitCode)) return exitCode; \
    benchmark::Initialize(&argc, argv);                            \
    benchmark::RunSpecifiedBenchmarks();                           \
    benchmark::Shutdown();                                         \
    return first_run::unlikeWork() ? 1 : 0;                        \
  }
