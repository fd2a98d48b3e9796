// Shared helpers of every test folder: running an independent tool from an
// argv array with a time limit, a private temporary folder, whole-file read
// and write, the rule for a missing tool or library (skip, or fail when the
// test run demands every tool: TARVEX_REQUIRE_TOOLS=1) and the rule for a
// service not built yet (skip while it is pending, fail once it is built).
#ifndef TARVEX_TESTS_COMMON_TARVEX_TEST_H
#define TARVEX_TESTS_COMMON_TARVEX_TEST_H

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tarvexplat.h"
#include "tool_cache.h"

extern char** environ;

namespace tarvex::test {

// Debian's own interpreter, the one with the modules the tests use.
inline constexpr const char* kPython = "/usr/bin/python3";

// The folder of other projects' test files: TARVEX_CORPUS from the
// environment when set, else the folder found at configure time. Tests
// that read it skip when it is absent.
inline std::string corpusRoot() {
  const char* env = std::getenv("TARVEX_CORPUS");
  return env != nullptr && env[0] != '\0' ? std::string(env) : std::string(TARVEX_CORPUS);
}

// True when the run demands every tool and library: a test that would skip
// for a missing one fails instead.
inline bool toolsRequired() {
  const char* v = std::getenv("TARVEX_REQUIRE_TOOLS");
  return v != nullptr && v[0] == '1';
}

// The program's full path (an absolute name is taken as it is, else looked up
// on PATH), or empty when it is not installed.
inline std::string findTool(const std::string& name) {
  if (name.empty()) return {};
  if (name[0] == '/') return access(name.c_str(), X_OK) == 0 ? name : std::string();
  const char* path = std::getenv("PATH");
  const std::string p = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= p.size()) {
    const size_t end = p.find(':', start);
    const std::string dir = p.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::string full = (dir.empty() ? "." : dir) + "/" + name;
    if (access(full.c_str(), X_OK) == 0) return full;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

inline bool haveTool(const std::string& name) { return !findTool(name).empty(); }

// The services not built yet, read from the list the build makes of the
// sources' pending.cpp files; empty when the list cannot be read.
inline const std::vector<std::string>& pendingServices() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
#ifdef TARVEX_PENDING_LIST
    std::ifstream in(TARVEX_PENDING_LIST);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) list.push_back(line);
#endif
    return list;
  }();
  return names;
}

// True while the service's entry stands in a pending.cpp.
inline bool isPending(const std::string& service) {
  for (const std::string& name : pendingServices())
    if (name == service) return true;
  return false;
}

struct ToolRun {
  std::string stdinPath{};    // standard input from this file, else /dev/null
  std::string stdoutPath{};   // standard output to this file, else captured in out
  bool keepStderr = false;   // else standard error is silenced
  int limitSeconds = 120;    // the tool is stopped (SIGKILL) after this
};

struct ToolResult {
  int status = -1;           // exit status; 127 not installed; -1 not run, killed or stopped
  std::string out;           // standard output, unless it went to a file
};

// Runs a tool from an argv array (never through a shell).
inline ToolResult runTool(const std::vector<std::string>& argv, const ToolRun& how = {}) {
  ToolResult result;
  if (argv.empty()) return result;
  const std::string prog = findTool(argv[0]);
  if (prog.empty()) {
    result.status = 127;
    return result;
  }
  // A command run before on the same inputs gets its result again.
  const auto memo = toolcache::entryFor(prog, argv, how.stdinPath, how.stdoutPath, how.keepStderr);
  if (memo) {
    if (std::optional<std::string> again = toolcache::recall(*memo)) {
      if (how.stdoutPath.empty())
        result.out = std::move(*again);
      else if (!toolcache::writeAll(how.stdoutPath, *again))
        return result;
      result.status = 0;
      return result;
    }
  }
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int fds[2] = {-1, -1};
  const bool capture = how.stdoutPath.empty();
  if (capture && pipe2(fds, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, how.stdinPath.empty() ? "/dev/null" : how.stdinPath.c_str(),
                                   O_RDONLY, 0);
  if (capture)
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  else
    posix_spawn_file_actions_addopen(&fa, 1, how.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!how.keepStderr) posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, prog.c_str(), &fa, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (capture) close(fds[1]);
  if (rc != 0) {
    if (capture) close(fds[0]);
    return result;
  }
  const time_t deadline = time(nullptr) + how.limitSeconds;
  bool killed = false;
  if (capture) {
    // Reads until the tool closes its output; a tool past its limit is killed.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    char buf[65536];
    for (;;) {
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n > 0) {
        result.out.append(buf, static_cast<size_t>(n));
        continue;
      }
      if (n == 0) break;
      if (time(nullptr) > deadline) {
        kill(pid, SIGKILL);
        killed = true;
        break;
      }
      const timespec pause{0, 2000000L};
      nanosleep(&pause, nullptr);
    }
    close(fds[0]);
  }
  int status = 0;
  struct rusage usage {};
  for (;;) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    if (done == pid) break;
    if (done < 0) return result;
    if (!killed && time(nullptr) > deadline) {
      kill(pid, SIGKILL);
      killed = true;
    }
    const timespec pause{0, 2000000L};
    nanosleep(&pause, nullptr);
  }
  result.status = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (memo && result.status == 0 && toolcache::worthKeeping(usage)) {
    std::string printed = result.out;
    if (how.stdoutPath.empty() || toolcache::readAll(how.stdoutPath, printed)) toolcache::remember(*memo, printed);
  }
  return result;
}

// A private temporary folder, removed with everything in it.
class TempDir {
 public:
  explicit TempDir(const std::string& tag = "tarvex") {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/" + tag + "-XXXXXX";
    if (mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
    EXPECT_FALSE(path_.empty()) << "cannot make a temporary folder";
  }
  ~TempDir() {
    if (path_.empty()) return;
    std::error_code ec;
    // Write permission back, so that read-only fixtures can be removed.
    // Links are not followed (a link that loops would throw from a
    // destructor), and the entries' own errors are ignored.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      std::error_code kind;
      if (!it->is_symlink(kind)) chmod(it->path().c_str(), it->is_directory(kind) ? 0700 : 0600);
    }
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Makes a folder the current one for its lifetime.
class CurrentDir {
 public:
  explicit CurrentDir(const std::string& dir) {
    char buf[4096];
    if (getcwd(buf, sizeof buf) != nullptr) old_ = buf;
    EXPECT_EQ(chdir(dir.c_str()), 0) << dir;
  }
  ~CurrentDir() {
    if (!old_.empty() && chdir(old_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << old_;
  }
  CurrentDir(const CurrentDir&) = delete;
  CurrentDir& operator=(const CurrentDir&) = delete;

 private:
  std::string old_;
};

// Makes a folder the user's configuration folder (the Windows directory)
// for its lifetime: the log and the files written for the user land there.
// The default folder comes back at the end.
class UserFolder {
 public:
  explicit UserFolder(const std::string& dir) { plat_SetWindowsDirectory(dir.c_str()); }
  ~UserFolder() { plat_SetWindowsDirectory(nullptr); }
  UserFolder(const UserFolder&) = delete;
  UserFolder& operator=(const UserFolder&) = delete;
};

// Takes from the calling thread, for its lifetime, the capabilities that let
// root write where a file's or folder's mode forbids it (CAP_DAC_OVERRIDE,
// CAP_DAC_READ_SEARCH, CAP_FOWNER): a read-only folder then refuses the test
// as it refuses any user. A user without them is not changed.
class WithoutFileOverride {
 public:
  WithoutFileOverride() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    if (syscall(SYS_capget, &header, saved_) != 0) return;
    __user_cap_data_struct fewer[2] = {saved_[0], saved_[1]};
    fewer[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    changed_ = fewer[0].effective != saved_[0].effective && syscall(SYS_capset, &header, fewer) == 0;
  }
  ~WithoutFileOverride() {
    if (!changed_) return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    syscall(SYS_capset, &header, saved_);
  }
  WithoutFileOverride(const WithoutFileOverride&) = delete;
  WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

 private:
  __user_cap_data_struct saved_[2]{};
  bool changed_ = false;
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline bool writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

}  // namespace tarvex::test

// Skips the test for a missing tool or library, or fails it when the run
// demands every tool (TARVEX_REQUIRE_TOOLS=1, set by the CI test command).
#define TARVEX_SKIP_MISSING(what)                                                  \
  do {                                                                             \
    if (::tarvex::test::toolsRequired()) FAIL() << "missing: " << (what);          \
    GTEST_SKIP() << "missing: " << (what);                                         \
  } while (0)

// Skips a test that needs a service not built yet (a function a pending.cpp
// defines). Once the service has left every pending.cpp the test fails
// instead, so that the skip is replaced by the test it stands for.
#define TARVEX_SKIP_PENDING(service)                                                   \
  do {                                                                                 \
    if (::tarvex::test::pendingServices().empty())                                     \
      FAIL() << "cannot read the list of services not built yet";                      \
    if (!::tarvex::test::isPending(service))                                           \
      FAIL() << (service) << " is built now: the test must run instead of skipping";   \
    GTEST_SKIP() << "needs " << (service) << ", not built yet";                       \
  } while (0)

// Skips or fails (as above) when the tool is not installed.
#define TARVEX_REQUIRE_TOOL(name)                                                  \
  do {                                                                             \
    if (!::tarvex::test::haveTool(name)) TARVEX_SKIP_MISSING(name);                \
  } while (0)

#endif
