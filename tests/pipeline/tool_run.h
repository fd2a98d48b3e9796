/* Running an outside tool from the stage and codec tests: found on PATH,
 * started from an argv array (no shell), stdout to a file when given, stderr
 * silenced, stopped after a time limit. Answers the exit status, 127 when
 * the tool is not installed, -1 when it cannot be run or is stopped. */
#ifndef TARVEX_TESTS_PIPELINE_TOOL_RUN_H
#define TARVEX_TESTS_PIPELINE_TOOL_RUN_H

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace testtool {

/* The program's full path on PATH, or empty. */
inline std::string FindTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  const std::string p = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= p.size()) {
    const size_t end = p.find(':', start);
    const std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string full = dir + "/" + name;
    if (access(full.c_str(), X_OK) == 0) return full;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

inline int RunTool(const std::vector<std::string>& argv, const std::string& stdoutPath = "", int limitSeconds = 120) {
  if (argv.empty()) return -1;
  const std::string prog = FindTool(argv[0]);
  if (prog.empty()) return 127;
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (!stdoutPath.empty())
    posix_spawn_file_actions_addopen(&fa, 1, stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  const int rc = posix_spawn(&pid, prog.c_str(), &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  /* Polls for the end, the pause growing from 1 to 20 ms. */
  int status = 0;
  long waitedMs = 0;
  long stepMs = 1;
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return -1;
    if (waitedMs >= 1000L * limitSeconds) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    const timespec pause{0, stepMs * 1000000L};
    nanosleep(&pause, nullptr);
    waitedMs += stepMs;
    if (stepMs < 20) stepMs *= 2;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testtool

#endif
