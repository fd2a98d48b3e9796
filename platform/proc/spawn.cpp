/* Starting outside programs: always from an argv array through posix_spawn
 * (searching PATH for a bare name), never through a shell. The child gets a
 * private TMPDIR made with mkdtemp, standard input from /dev/null and its own
 * process group, so that at the time limit the whole group is killed. The
 * private folder is removed once the child has been waited for; a child's
 * standard output can go to a file. Tests can record argv arrays instead of
 * running them. */
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../internal/platinternal.h"

extern char** environ;

namespace {

struct SpawnState {
  std::mutex lock;
  bool recording = false;
  std::deque<std::string> recorded;
};
SpawnState& spawnState() {
  static SpawnState s;
  return s;
}

int64_t monotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
  remove(path);
  return 0;
}

void removeTree(const std::string& dir) {
  if (!dir.empty()) nftw(dir.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

/* Waits for the child; with a limit, kills its process group when the time
 * is up. Answers the exit code, -1 when killed at the limit, 128 + signal
 * when ended by a signal. */
int waitChild(pid_t pid, DWORD timeoutMs) {
  const int64_t deadline = timeoutMs ? monotonicMs() + timeoutMs : 0;
  int status = 0;
  long pause = 1;
  for (;;) {
    pid_t r = waitpid(pid, &status, timeoutMs ? WNOHANG : 0);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return -1;
    if (r == 0) {
      if (monotonicMs() >= deadline) {
        kill(-pid, SIGKILL);
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return -1;
      }
      timespec ts{0, pause * 1000000L};
      nanosleep(&ts, nullptr);
      if (pause < 20) pause *= 2;
    }
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

std::vector<std::string> childEnvironment(const std::string& tmpdir) {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e)
    if (strncmp(*e, "TMPDIR=", 7) != 0) env.emplace_back(*e);
  env.push_back("TMPDIR=" + tmpdir);
  return env;
}

}  // namespace

namespace platint {

void resetSpawnRecorder() {
  SpawnState& s = spawnState();
  std::lock_guard<std::mutex> g(s.lock);
  s.recording = false;
  s.recorded.clear();
}

}  // namespace platint

namespace {

int spawnProgram(const char* const* argv, int wait, DWORD timeoutMs, int* exitCode, const char* outputPath) {
  if (exitCode) *exitCode = -1;
  if (argv == nullptr || argv[0] == nullptr || argv[0][0] == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  {
    SpawnState& s = spawnState();
    std::lock_guard<std::mutex> g(s.lock);
    if (s.recording) {
      std::string line;
      for (const char* const* a = argv; *a != nullptr; ++a) {
        if (a != argv) line += '\n';
        line += *a;
      }
      if (outputPath != nullptr) line += std::string("\n>") + outputPath;
      s.recorded.push_back(line);
      if (exitCode) *exitCode = 0;
      return 0;
    }
  }
  char tmpBase[4096];
  GetTempPath(sizeof tmpBase, tmpBase);
  std::string tmpl = std::string(tmpBase) + "tarvex-run-XXXXXX";
  if (mkdtemp(tmpl.data()) == nullptr) {
    platint::setErrorFromErrno(errno);
    return -1;
  }
  std::string tmpdir = tmpl;
  std::vector<std::string> env = childEnvironment(tmpdir);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Standard output to a file of the caller's: created private, never
  // through a link; a failure to open it fails the start.
  std::string output = outputPath != nullptr ? platint::toPath(outputPath) : std::string();
  if (outputPath != nullptr)
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0600);
  posix_spawnattr_init(&attr);
  posix_spawnattr_setpgroup(&attr, 0);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  std::string program = platint::toPath(argv[0]);
  std::vector<char*> args;
  args.push_back(program.data());
  for (const char* const* a = argv + 1; *a != nullptr; ++a) args.push_back(const_cast<char*>(*a));
  args.push_back(nullptr);
  int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    removeTree(tmpdir);
    if (rc == ENOENT) SetLastError(ERROR_FILE_NOT_FOUND);
    else platint::setErrorFromErrno(rc);
    return -1;
  }
  if (!wait) {
    // Someone must reap the child and remove its folder: a thread does, and
    // still applies the time limit.
    std::thread([pid, tmpdir, timeoutMs] {
      waitChild(pid, timeoutMs);
      removeTree(tmpdir);
    }).detach();
    if (exitCode) *exitCode = 0;
    return 0;
  }
  int code = waitChild(pid, timeoutMs);
  removeTree(tmpdir);
  if (exitCode) *exitCode = code;
  if (code == -1) SetLastError(ERROR_TIMEOUT);
  return 0;
}

}  // namespace

extern "C" {

PLAT_API int plat_Spawn(const char* const* argv, int wait, DWORD timeoutMs, int* exitCode) {
  return spawnProgram(argv, wait, timeoutMs, exitCode, nullptr);
}

PLAT_API int plat_SpawnWaitOutput(const char* const* argv, DWORD timeoutMs, int* exitCode, const char* outputPath) {
  if (outputPath == nullptr || outputPath[0] == '\0') {
    if (exitCode) *exitCode = -1;
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  return spawnProgram(argv, 1, timeoutMs, exitCode, outputPath);
}

PLAT_API void plat_SetSpawnRecorder(int on) {
  SpawnState& s = spawnState();
  std::lock_guard<std::mutex> g(s.lock);
  if (on && !s.recording) s.recorded.clear();
  s.recording = on != 0;
}

PLAT_API const char* plat_RecordedSpawn(int index) {
  SpawnState& s = spawnState();
  std::lock_guard<std::mutex> g(s.lock);
  if (index < 0 || static_cast<size_t>(index) >= s.recorded.size()) return nullptr;
  return s.recorded[static_cast<size_t>(index)].c_str();
}

}  // extern "C"
