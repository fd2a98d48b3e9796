// The main program run headless, as a user would start it, in an instance
// folder of its own (its preferences, log and message directory): the
// preferences text given, the program's arguments, and what came of it:
// the exit status, the message boxes it showed (the headless box hook's
// lines on standard error) and its log.
#ifndef TARVEX_TESTS_COMMON_PROGRAM_RUN_H
#define TARVEX_TESTS_COMMON_PROGRAM_RUN_H

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tarvex_test.h"

namespace tarvex::test {

// Runs argv (never through a shell) with its standard output silenced and
// its standard error into errPath; the exit status, or -1 when it could not
// run or was stopped after limitSeconds.
inline int spawnWithStderr(const std::vector<std::string>& argv, const std::string& errPath, int limitSeconds) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  const time_t deadline = time(nullptr) + limitSeconds;
  int status = 0;
  bool killed = false;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return -1;
    if (!killed && time(nullptr) > deadline) {
      kill(pid, SIGKILL);
      killed = true;
    }
    const timespec pause{0, 2000000L};
    nanosleep(&pause, nullptr);
  }
  return !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct ProgramRun {
  int status = -1;
  std::string boxes;  // "msgbox: caption=... text=..." lines
  std::string log;    // TARVEX.LOG
};

// Runs program (with "--headless" first) on the arguments. The log is
// kept when the preferences ask for it ("Log Errors" of [System]).
inline ProgramRun runProgram(const std::string& program, const std::string& preferences,
                             const std::vector<std::string>& arguments, int limitSeconds = 120) {
  ProgramRun out;
  TempDir instance{"program-run"};
  const std::string folder = instance.path() + "/tarvex";
  std::filesystem::create_directories(folder);
  // The message directory is the user's own.
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  writeFile(folder + "/TARVEX.INI", preferences);
  const char* keep[] = {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"};
  std::string saved[2];
  bool had[2];
  for (int i = 0; i < 2; ++i) {
    const char* v = getenv(keep[i]);
    had[i] = v != nullptr;
    saved[i] = v != nullptr ? v : "";
    setenv(keep[i], instance.path().c_str(), 1);
  }
  std::vector<std::string> argv{program, "--headless"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const std::string errPath = instance.path() + "/stderr.txt";
  out.status = spawnWithStderr(argv, errPath, limitSeconds);
  for (int i = 0; i < 2; ++i) {
    if (had[i])
      setenv(keep[i], saved[i].c_str(), 1);
    else
      unsetenv(keep[i]);
  }
  const std::string err = readFile(errPath);
  size_t at = 0;
  while (at < err.size()) {
    size_t end = err.find('\n', at);
    if (end == std::string::npos) end = err.size();
    if (err.compare(at, 8, "msgbox: ") == 0) out.boxes += err.substr(at, end - at + 1);
    at = end + 1;
  }
  out.log = readFile(folder + "/TARVEX.LOG");
  return out;
}

}  // namespace tarvex::test

#endif
