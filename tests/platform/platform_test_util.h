// Helpers of the platform tests: a private temporary folder per test and
// small file helpers.
#ifndef TARVEX_PLATFORM_TEST_UTIL_H
#define TARVEX_PLATFORM_TEST_UTIL_H

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

// Gives tests scratch folders, whole-file text access and child processes. A TempDir owns its
// folder for one scope, and its / operator builds full paths that writeText, readText or a tool's
// arguments can take. haveProgram searches PATH for a tool; runTool starts one with the test's own
// environment and collects its output through a pipe.
extern char** environ;

struct TempDir {
  std::string path;
  TempDir() {
    const char* base = getenv("TMPDIR");
    // An unset, empty or relative TMPDIR falls back to /tmp.
    std::string tmpl = std::string(base && base[0] == '/' ? base : "/tmp") + "/tarvexplat-XXXXXX";
    char* made = mkdtemp(tmpl.data());
    EXPECT_NE(made, nullptr);
    // mkdtemp rewrites the X characters inside tmpl, so the copy must come after it.
    path = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    // Restore write permission so that read-only fixtures can be removed.
    for (auto& e : std::filesystem::recursive_directory_iterator(path, ec))
      chmod(e.path().c_str(), e.is_directory() ? 0700 : 0600);
    std::filesystem::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return path + "/" + name; }
};

inline void writeText(const std::string& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

inline std::string readText(const std::string& file) {
  // A file that cannot be opened reads as an empty string, just like an empty file.
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline bool haveProgram(const char* name) {
  std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
  std::stringstream ss(path);
  std::string dir;
  while (std::getline(ss, dir, ':'))
    if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  return false;
}

// Runs an independent tool from an argv array and returns its standard
// output; status receives the exit code (-1 when it could not run).
inline std::string runTool(const std::vector<std::string>& args, int* status = nullptr) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) return {};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  pid_t pid;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent's write end must be closed before the loop, or read would never see end of file.
  close(fds[1]);
  std::string out;
  if (rc == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  int ws = 0;
  // Waits only once the pipe is drained: a child blocked on a full pipe would never exit.
  if (rc == 0) waitpid(pid, &ws, 0);
  // An exit with 3 gives 3; death by a signal gives -1.
  if (status) *status = rc == 0 && WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
  return out;
}

#endif
