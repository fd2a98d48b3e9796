// Keeping a person's work: a file opened and left untouched is no change
// (its page's empty edit layer does not count), so a client is told it is
// unchanged, it is listed nowhere as changed, the end asks nothing, and a
// freshly opened three-page file is saved as multi-page TIFF and DCX. The
// real program runs headless in an instance folder of its own, driven by
// the sample client cmdbench.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "app_fixture.h"

namespace {

namespace fs = std::filesystem;
using tarvex::test::readFile;
using tarvex::test::runTool;
using tarvex::test::writeFile;

// A bound for a broken program only; nothing waits for it to pass.
constexpr int kProgramLimitSeconds = 240;

/* The program `tarvex --headless` in an instance folder of its own (its
 * preferences and the per-user message directory, private to the user),
 * its output and errors kept in files there, and the sample client run
 * against it. */
class HeadlessProgram {
 public:
  explicit HeadlessProgram(const std::vector<std::string>& options = {}) {
    const std::string home = instance_.path() + "/tarvex";
    fs::create_directories(home);
    fs::permissions(home, fs::perms::owner_all, fs::perm_options::replace);
    fs::permissions(instance_.path(), fs::perms::owner_all, fs::perm_options::replace);
    writeFile(home + "/TARVEX.INI", "");
    std::vector<std::string> args = environment();
    args.insert(args.end(), {TARVEX_PROGRAM, "--headless"});
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, (instance_ / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, (instance_ / "stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (posix_spawn(&pid_, "/usr/bin/env", &fa, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&fa);
  }
  ~HeadlessProgram() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  HeadlessProgram(const HeadlessProgram&) = delete;
  HeadlessProgram& operator=(const HeadlessProgram&) = delete;

  bool started() const { return pid_ > 0; }
  const tarvex::test::TempDir& instance() const { return instance_; }
  std::string errors() const { return readFile(instance_ / "stderr"); }
  std::string output() const { return readFile(instance_ / "stdout"); }

  /* cmdbench runs the script (its lines as given) on one conversation:
   * what it printed, and its exit status. */
  tarvex::test::ToolResult bench(const std::string& script) const {
    const std::string file = instance_ / "script.cmdbench";
    writeFile(file, script);
    std::vector<std::string> args = environment();
    args.insert(args.end(), {TARVEX_CMDBENCH, "--headless", "--wait", "60", "--script", file});
    tarvex::test::ToolRun how;
    how.limitSeconds = kProgramLimitSeconds;
    return runTool(args, how);
  }

  /* Waits for the program to end by itself: its exit status, or -1 when it
   * did not end within the bound. */
  int ended() {
    const time_t deadline = time(nullptr) + kProgramLimitSeconds;
    int status = 0;
    for (;;) {
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) break;
      if (done < 0 || time(nullptr) > deadline) return -1;
      const timespec pause{0, 20000000L};
      nanosleep(&pause, nullptr);
    }
    pid_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  std::vector<std::string> environment() const {
    return {"/usr/bin/env", "XDG_CONFIG_HOME=" + instance_.path(), "XDG_RUNTIME_DIR=" + instance_.path()};
  }

  tarvex::test::TempDir instance_{"keep-work"};
  pid_t pid_ = 0;
};

/* The replies cmdbench printed for a request ("? request -> reply"), in
 * order. */
std::vector<std::string> repliesTo(const std::string& said, const std::string& request) {
  const std::string head = "? " + request + " -> ";
  std::vector<std::string> replies;
  std::istringstream in(said);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(head, 0) == 0) replies.push_back(line.substr(head.size()));
  return replies;
}

std::string replyTo(const std::string& said, const std::string& request) {
  const std::vector<std::string> replies = repliesTo(said, request);
  return replies.empty() ? "" : replies.front();
}

/* What cmdbench printed for an execute ("request -> flags ..."), "" when
 * none. */
std::string flagsOf(const std::string& said, const std::string& request) {
  const std::string head = request + " -> ";
  std::istringstream in(said);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(head, 0) == 0) return line.substr(head.size());
  return "";
}

// A drawing of the frame and a figure, as G4 TIFF by ImageMagick; with
// several figures, one page each.
bool makeDrawing(const std::string& path, const std::vector<std::string>& figures) {
  std::vector<std::string> args{"/usr/bin/convert"};
  for (const std::string& f : figures)
    args.insert(args.end(), {"(", "-size", "340x220", "xc:white", "-fill", "none", "-stroke", "black", "-strokewidth",
                             "3", "-draw", "rectangle 6,6 334,214", "-draw", f, ")"});
  args.insert(args.end(), {"-monochrome", "-units", "PixelsPerInch", "-density", "300", "-compress", "Group4", path});
  return runTool(args).status == 0;
}

// The number of pages (images) ImageMagick finds in a file.
int pagesOf(const std::string& path) {
  const tarvex::test::ToolResult r = runTool({"identify", path});
  return r.status != 0 ? -1 : static_cast<int>(std::count(r.out.begin(), r.out.end(), '\n'));
}

std::string openRequest(const std::string& path) {
  return "[OPENDOCWIN(0,0,\"" + path + "\",\"" + fs::path(path).filename().string() + "\",65535,0,0)]";
}

}  // namespace

using KeepWorkProcess = AppTest;

// Files opened and left alone: a client reads each as unchanged, no
// window is listed as changed, the freshly opened three-page file is saved
// as multi-page TIFF and as DCX (three pages each, as ImageMagick reads
// them), and the end asks nothing.
TEST_F(KeepWorkProcess, AnUntouchedFileIsNoChange) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("identify");
  const std::string one = dir_ / "one.tif", three = dir_ / "three.tif";
  ASSERT_TRUE(makeDrawing(one, {"line 6,6 334,214"}));
  ASSERT_TRUE(makeDrawing(three, {"line 6,6 334,214", "circle 170,110 170,200", "line 6,214 334,6"}));
  ASSERT_EQ(pagesOf(three), 3);
  HeadlessProgram program;
  ASSERT_TRUE(program.started());
  const std::string tiff = dir_ / "pages.tif", dcx = dir_ / "pages.dcx";
  const std::string saveTiff = "[SAVEDOCUMENT(0,1,\"" + tiff + "\",\"\",2,1)]";
  const std::string saveDcx = "[SAVEDOCUMENT(0,1,\"" + dcx + "\",\"\",3,1)]";
  const tarvex::test::ToolResult run =
      program.bench("? " + openRequest(one) + "\n? [GETDOCUMENTDIRTYSTATUS(0)]\n? [GETDIRTYDOCWINS]\n? " +
                    openRequest(three) + "\n? [GETDOCUMENTDIRTYSTATUS(0)]\n" + saveTiff + "\n" + saveDcx +
                    "\n? [GETDIRTYDOCWINS]\n[ENDFRAME]\n");
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(program.ended(), 0) << program.errors();
  const std::string said = run.out;
  EXPECT_EQ(replyTo(said, openRequest(one)).rfind("1,", 0), 0u) << said;
  // Unchanged (1), not changed (2) or new and changed (10); no window
  // listed as changed.
  EXPECT_EQ(repliesTo(said, "[GETDOCUMENTDIRTYSTATUS(0)]"), (std::vector<std::string>{"1", "1"})) << said;
  EXPECT_EQ(repliesTo(said, "[GETDIRTYDOCWINS]"), (std::vector<std::string>{"0", "0"})) << said;
  EXPECT_EQ(flagsOf(said, saveTiff), "flags 0x8000") << said;
  EXPECT_EQ(flagsOf(said, saveDcx), "flags 0x8000") << said;
  EXPECT_EQ(pagesOf(tiff), 3);
  EXPECT_EQ(pagesOf(dcx), 3);
  EXPECT_EQ(program.errors().find("eingecheckt"), std::string::npos) << program.errors();
}
