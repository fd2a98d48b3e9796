// The main program in a child process for the tests on an X server: its
// own display and instance folder, the driver's --capture and --stay, its
// output read by line; the frame found among the server's windows; and a
// command configuration compiled for it.
#ifndef TARVEX_TESTS_X11_MAIN_PROGRAM_H
#define TARVEX_TESTS_X11_MAIN_PROGRAM_H

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// The system's headers before Xlib's, whose macros (None) would change them.
#include "configparser_ini.h"
#include "tarvex02.h"
#include "tarvex22.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "xserver.h"

#if TARVEX_TEST_XLIB
#include <X11/Xlib.h>
#endif

namespace x11test {

using tarvex::test::readFile;
using tarvex::test::runTool;
using tarvex::test::TempDir;

/* How the program is started: with the driver's --capture and --stay and
 * a drawing, or as a person starts it, with the given options alone. */
enum class Start { kDriver, kPlain };

/* The main program in a child process, on a display and in an instance
 * folder of its own (its preferences and message directory), opening the
 * README's sample drawing with the driver's --capture and --stay (and the
 * program's own options given before the drawing), or started plain: its
 * standard output is read by line, its errors kept in a file. */
class MainProgram {
 public:
  MainProgram(const std::string& display, const TempDir& instance, const std::vector<std::string>& options = {},
              const std::string& drawing = "", const std::string& preferences = "", Start start = Start::kDriver)
      : display_(display) {
    const bool plain = start == Start::kPlain;
    const std::string folder = instance.path();
    drawing_ = drawing.empty() ? folder + "/drawing.tif" : drawing;
    view_ = folder + "/view.png";
    errors_ = folder + "/stderr";
    tarvex::test::ToolRun how;
    how.limitSeconds = 120;
    // As scripts/run-main.sh draws it, unless the test brings its own.
    if (drawing.empty() && !plain &&
        runTool({"/usr/bin/convert", "-size", "3400x2200", "xc:white", "-fill", "none", "-stroke", "black",
                 "-strokewidth", "5", "-draw", "rectangle 60,60 3340,2140", "-draw", "line 60,60 3340,2140", "-draw",
                 "line 60,2140 3340,60", "-draw", "circle 1700,1100 1700,1700", "-monochrome", "-compress", "Group4",
                 drawing_},
                how).status != 0)
      return;
    // The instance's preferences file (empty unless the test brings its
    // text) is the one the program uses.
    if (mkdir((folder + "/tarvex").c_str(), 0700) != 0 ||
        !tarvex::test::writeFile(folder + "/tarvex/TARVEX.INI", preferences))
      return;
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string v = *e;
      if (v.rfind("DISPLAY=", 0) != 0 && v.rfind("XDG_CONFIG_HOME=", 0) != 0 && v.rfind("XDG_RUNTIME_DIR=", 0) != 0 &&
          v.rfind("TARVEX_HEADLESS=", 0) != 0)
        env.push_back(v);
    }
    env.push_back("DISPLAY=" + display);
    env.push_back("XDG_CONFIG_HOME=" + folder);
    env.push_back("XDG_RUNTIME_DIR=" + folder);
    std::vector<char*> envp;
    for (std::string& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> args{TARVEX_PROGRAM};
    if (!plain) args.insert(args.end(), {"--capture", view_, "--stay"});
    args.insert(args.end(), options.begin(), options.end());
    if (!plain) args.push_back(drawing_);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return;
    fcntl(out[0], F_SETFD, FD_CLOEXEC);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[1]);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, errors_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, TARVEX_PROGRAM, &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    out_ = out[0];
  }
  ~MainProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  MainProgram(const MainProgram&) = delete;
  MainProgram& operator=(const MainProgram&) = delete;

  bool started() const { return pid_ > 0; }
  const std::string& display() const { return display_; }
  const std::string& view() const { return view_; }
  std::string errors() const { return readFile(errors_); }
  /* The windows on the program's display, for a failure's message. */
  std::string windows() const {
    tarvex::test::ToolRun how;
    how.limitSeconds = 20;
    return runTool({"xwininfo", "-root", "-tree", "-display", display_}, how).out;
  }

  /* The document window's place the driver printed (false: none came). */
  bool documentWindow(RECT& at) {
    // Loading and painting a large drawing under the sanitizers: a bound
    // for a broken program only. The frame's commands may come first.
    const int64_t end = monoMs() + 180000;
    std::string line;
    do {
      line = readLine(out_, static_cast<int>(std::max<int64_t>(end - monoMs(), 1)));
    } while (line.rfind("frame command ", 0) == 0);
    int x = 0, y = 0, w = 0, h = 0;
    if (sscanf(line.c_str(), "document window at %d,%d %dx%d", &x, &y, &w, &h) != 4) return false;
    at = RECT{x, y, x + w, y + h};
    return true;
  }

  /* xdotool on the program's display: its exit status. */
  int xdotool(std::vector<std::string> args) const {
    OnDisplay on(display_);
    args.insert(args.begin(), "xdotool");
    tarvex::test::ToolRun how;
    how.limitSeconds = 20;
    return runTool(args, how).status;
  }

  /* The id of the next command the frame received, as the driver prints
   * it; -1 when none came before the bound (for a broken program only). */
  int nextCommand() {
    const std::string line = readLine(out_, kStartMs * 3);
    int id = -1;
    if (sscanf(line.c_str(), "frame command %d", &id) != 1) return -1;
    return id;
  }

  /* Waits for the program to end by itself (its output closes): its exit
   * status, or -1 when it did not end before the bound. */
  int ended() {
    // Its output closes when it ends: before the bound, or it hangs.
    const int64_t end = monoMs() + kStartMs * 3;
    while (monoMs() < end && !readLine(out_, static_cast<int>(std::max<int64_t>(end - monoMs(), 1))).empty()) {
    }
    if (monoMs() >= end) return -1;
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return -1;
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  /* The tools run on the program's display while it is in scope. */
  class OnDisplay {
   public:
    explicit OnDisplay(const std::string& display) {
      const char* now = getenv("DISPLAY");
      saved_ = now != nullptr ? now : "";
      setenv("DISPLAY", display.c_str(), 1);
    }
    ~OnDisplay() { setenv("DISPLAY", saved_.c_str(), 1); }
    OnDisplay(const OnDisplay&) = delete;
    OnDisplay& operator=(const OnDisplay&) = delete;

   private:
    std::string saved_;
  };

  std::string display_;
  pid_t pid_ = 0;
  int out_ = -1;
  std::string drawing_, view_, errors_;
};

/* A command configuration compiled from a master that Python's configparser
 * writes ("section|key|value" entries); false when Python is missing. The
 * test's own configuration is left empty again. */
inline bool compileConfiguration(const std::string& master, const std::string& compiled,
                                 const std::vector<std::string>& entries) {
  if (!tarvex::test::writeWithConfigparser(master, entries)) return false;
  plat_ProfileFlush();
  FileSpec from{}, to{};
  EXPECT_EQ(0, flr_PathToFileSpec(master.c_str(), &from));
  EXPECT_EQ(0, flr_PathToFileSpec(compiled.c_str(), &to));
  EXPECT_EQ(0, CFG_CompileCFGFile(&from, &to));
  cfg_ResetUiConfig();
  plat_ProfileFlush();
  return true;
}

#if TARVEX_TEST_XLIB
/* The largest shown top-level X window of a display: the frame, on a
 * server where the program is the only client. */
inline ::Window largestWindow(Display* d) {
  ::Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  ::Window best = 0;
  long bestArea = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n) == 0) return 0;
  for (unsigned i = 0; i < n; ++i) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, kids[i], &a) == 0 || a.map_state != IsViewable) continue;
    if (long{a.width} * a.height > bestArea) {
      bestArea = long{a.width} * a.height;
      best = kids[i];
    }
  }
  if (kids != nullptr) XFree(kids);
  return best;
}
#endif

}  // namespace x11test

#endif
