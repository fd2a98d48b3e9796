/* Running an outside tool from the stage tests: an argv array (no shell),
 * stdout to a file when given, stderr silenced. Answers the exit status,
 * 127 when the tool is not installed. */
#ifndef TARVEX_TESTS_PIPELINE_TOOL_RUN_H
#define TARVEX_TESTS_PIPELINE_TOOL_RUN_H

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace testtool {

inline int RunTool(const std::vector<std::string>& argv, const std::string& stdoutPath = "") {
  pid_t pid = fork();
  if (pid == 0) {
    if (!stdoutPath.empty()) {
      FILE* out = std::fopen(stdoutPath.c_str(), "wb");
      if (out == nullptr) _exit(126);
      dup2(fileno(out), 1);
    }
    FILE* quiet = std::fopen("/dev/null", "wb");
    if (quiet != nullptr) dup2(fileno(quiet), 2);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace testtool

#endif
