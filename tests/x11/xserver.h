// A private X server for the tests: Xvfb started with an argv array on a
// display it picks itself (-displayfd), stopped by its pid. The tests skip
// when Xvfb is not installed (or fail when the run demands every tool).
#ifndef TARVEX_TESTS_X11_XSERVER_H
#define TARVEX_TESTS_X11_XSERVER_H

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tarvex_test.h"

namespace x11test {

// A bound for the server's start, so that a broken server fails the test
// instead of hanging it; nothing waits for it to pass.
inline constexpr int kStartMs = 20000;

inline int64_t monoMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

/* Reads one line from a descriptor, waiting up to ms in all ("" when none). */
inline std::string readLine(int fd, int ms) {
  std::string line;
  const int64_t end = monoMs() + ms;
  for (;;) {
    const int64_t left = end - monoMs();
    if (left <= 0) return "";
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return "";
    char c;
    if (read(fd, &c, 1) != 1) return "";
    if (c == '\n') return line;
    line += c;
  }
}

class XServer {
 public:
  /* screen: Xvfb's "WxHxDepth" of screen 0. */
  explicit XServer(const std::string& screen = "1280x1024x24") {
    const std::string xvfb = tarvex::test::findTool("Xvfb");
    if (xvfb.empty()) return;
    int p[2];
    if (pipe(p) != 0) return;
    fcntl(p[0], F_SETFD, FD_CLOEXEC);
    const std::string fd = std::to_string(p[1]);
    std::vector<std::string> args{xvfb, "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    const int rc = posix_spawn(&pid_, xvfb.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(p[1]);
    if (rc != 0) {
      pid_ = 0;
      close(p[0]);
      return;
    }
    const std::string number = readLine(p[0], kStartMs);
    close(p[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XServer() { stop(); }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  /* ":N", or empty when the server did not start. */
  const std::string& display() const { return display_; }

  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  std::string display_;
};

/* The screen's pixels in a rectangle, as ImageMagick reads xwd's
 * screenshot: 3 bytes a pixel (empty when a tool failed). */
inline std::string screenRgbOn(const std::string& display, int x, int y, int w, int h) {
  tarvex::test::TempDir dir("tarvex-x11");
  const std::string xwd = dir.path() + "/root.xwd", rgb = dir.path() + "/part.rgb";
  tarvex::test::ToolRun how;
  how.limitSeconds = 60;
  if (tarvex::test::runTool({"xwd", "-root", "-silent", "-display", display, "-out", xwd}, how).status != 0) return "";
  const std::string crop = std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" + std::to_string(y);
  if (tarvex::test::runTool({"/usr/bin/convert", xwd, "-crop", crop, "+repage", "-depth", "8", "rgb:" + rgb}, how)
          .status != 0)
    return "";
  return tarvex::test::readFile(rgb);
}

/* The pixels that differ between a screenshot and a capture of as many. */
inline size_t differing(const std::string& shot, const std::vector<uint32_t>& capture) {
  size_t differ = 0;
  for (size_t i = 0; i < capture.size() && i * 3 + 2 < shot.size(); ++i) {
    const uint32_t p = capture[i];
    const auto* s = reinterpret_cast<const unsigned char*>(shot.data()) + i * 3;
    if (s[0] != ((p >> 16) & 0xFF) || s[1] != ((p >> 8) & 0xFF) || s[2] != (p & 0xFF)) ++differ;
  }
  return differ;
}

}  // namespace x11test

#endif
