// The peer processes of the tests between processes and the fixture they
// share: a peer is the program that links the platform layer only, started
// with the platform's argv spawn and scripted by its arguments; it tells
// what happened line by line. The fixture gives each test its own directory
// and checks that no descriptor of ours and no entry of it is left.
#ifndef TARVEX_TESTS_IPC_PEER_PROCESS_H
#define TARVEX_TESTS_IPC_PEER_PROCESS_H

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tarvex_test.h"
#include "tarvexplat.h"
#include "reset_all.h"

namespace ipctest {


using tarvex::test::TempDir;
using tarvex::test::writeFile;

// A bound for a peer's line, so that a broken peer fails the test instead
// of hanging it; nothing waits for it to pass.
inline constexpr int kLineMs = 15000;

inline int64_t monoMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

inline int openDescriptors() {
  int n = 0;
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) return -1;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') ++n;
  closedir(d);
  return n - 1;  // the listing's own
}

inline std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> out;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return out;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') out.insert(e->d_name);
  closedir(d);
  return out;
}

/* A peer process, started with the platform's argv spawn. */
class Peer {
 public:
  Peer(const std::string& dir, std::vector<std::string> args) {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return;
    read_ = p[0];
    fcntl(p[1], F_SETFD, 0);  // the child inherits the writing end
    std::vector<std::string> argv{TARVEX_IPC_PEER, "--out=" + std::to_string(p[1]), "--dir=" + dir};
    argv.insert(argv.end(), args.begin(), args.end());
    thread_ = std::thread([this, argv] {
      std::vector<const char*> a;
      for (const std::string& s : argv) a.push_back(s.c_str());
      a.push_back(nullptr);
      plat_Spawn(a.data(), 1, 30000, &exit_);
    });
    const std::string first = line();
    close(p[1]);
    if (first.rfind("pid ", 0) == 0) pid_ = atoi(first.c_str() + 4);
  }
  ~Peer() {
    if (pid_ > 0 && !waited_) kill(pid_, SIGKILL);
    if (thread_.joinable()) thread_.join();
    if (read_ >= 0) close(read_);
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  pid_t pid() const { return pid_; }

  /* The next line the peer tells ("" when none came in time). */
  std::string line() {
    const int64_t end = monoMs() + kLineMs;
    for (;;) {
      const size_t nl = buffer_.find('\n');
      if (nl != std::string::npos) {
        std::string l = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        return l;
      }
      const int64_t left = end - monoMs();
      if (left <= 0 || read_ < 0) return "";
      pollfd pf{read_, POLLIN, 0};
      if (poll(&pf, 1, static_cast<int>(left)) <= 0) return "";
      char b[512];
      const ssize_t n = read(read_, b, sizeof b);
      if (n <= 0) return "";
      buffer_.append(b, static_cast<size_t>(n));
    }
  }

  /* The next line that starts with the prefix (earlier ones are skipped). */
  std::string expect(const std::string& prefix) {
    for (;;) {
      std::string l = line();
      if (l.empty() || l.rfind(prefix, 0) == 0) return l;
    }
  }

  int wait() {
    if (thread_.joinable()) thread_.join();
    waited_ = true;
    return exit_;
  }

 private:
  int read_ = -1;
  pid_t pid_ = 0;
  int exit_ = -999;
  bool waited_ = false;
  std::string buffer_;
  std::thread thread_;
};

inline HWND handleIn(const std::string& l, const char* word) {
  const size_t at = l.find(word);
  if (at == std::string::npos) return nullptr;
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(strtoul(l.c_str() + at + strlen(word), nullptr, 16)));
}

class IpcTest : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    fds_ = openDescriptors();
    dir_ = temp_.path() + "/run";
    ASSERT_EQ(0, mkdir(dir_.c_str(), 0700));
    plat_IpcSetDirectory(dir_.c_str());
  }
  void TearDown() override {
    plat_IpcStop();
    plat_IpcSetDirectory(nullptr);
    plat_IpcSetPeerUid(-1);
    plat_IpcSetSendTimeout(5000);
    // Dead peers' entries go when someone looks; the directory's own lock stays.
    std::set<std::string> left = entries(dir_);
    left.erase("lock");
    std::string names;
    for (const std::string& n : left) names += n + " ";
    EXPECT_TRUE(left.empty()) << names;
    EXPECT_EQ(fds_, openDescriptors());
  }

  /* Takes part and finds the peer's frame. */
  HWND startAndFind() {
    EXPECT_TRUE(plat_IpcStart());
    return FindWindow("Tarvex:Frame", nullptr);
  }

  TempDir temp_{"tarvex-ipc"};
  std::string dir_;
  int fds_ = 0;
};

}  // namespace ipctest

#endif
