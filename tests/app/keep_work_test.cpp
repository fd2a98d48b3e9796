// Keeping a person's work: markup drawn on a page's edit layer is checked
// in when the close question is answered Yes (the page into a list of its
// layers beside the drawing, which stays as it was) and Save writes it into
// the drawing; both read back with the markup. A file opened and left
// untouched is no change (its page's empty edit layer does not count), so a
// client is told it is unchanged, it is listed nowhere as changed, the end
// asks nothing, and a freshly opened three-page file is saved as
// multi-page TIFF and DCX. "[ENDFRAME]" from a client does what the close
// question's answer says, lets other clients keep windows open, and tells
// the client whether the program is ending; a client waiting for that
// answer is asked nothing meanwhile. The frame runs in the test, or the
// real program runs headless in an instance folder of its own, driven by
// the sample client cmdbench and the client of the tests.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "app_fixture.h"
#include "tarvex01.h"
#include "tarvex02.h"
#include "tarvex07.h"
#include "tarvexplat/commdlg.h"
#include "tarvexplat/controls.h"

namespace {

namespace fs = std::filesystem;
using tarvex::test::readFile;
using tarvex::test::runTool;
using tarvex::test::writeFile;

// A bound for a broken program only; nothing waits for it to pass.
constexpr int kProgramLimitSeconds = 240;
constexpr int32_t kLineTool = 1235;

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

  /* Waits until the program's output holds the text (false after the
   * bound, or when it ended first). */
  bool said(const std::string& text) const {
    const time_t deadline = time(nullptr) + kProgramLimitSeconds;
    while (output().find(text) == std::string::npos) {
      if (time(nullptr) > deadline || waitpid(pid_, nullptr, WNOHANG) != 0) return false;
      const timespec pause{0, 20000000L};
      nanosleep(&pause, nullptr);
    }
    return true;
  }

  /* The program run once more in the same instance folder, with its
   * arguments, to its end: its exit status. */
  int runOnce(const std::vector<std::string>& options) const {
    std::vector<std::string> args = environment();
    args.insert(args.end(), {TARVEX_PROGRAM, "--headless"});
    args.insert(args.end(), options.begin(), options.end());
    tarvex::test::ToolRun how;
    how.limitSeconds = kProgramLimitSeconds;
    return runTool(args, how).status;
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

/* The client of the tests (it links the client library only) against a
 * program: it does its steps (see the client) while the test goes on, its
 * output read line by line. */
class TestClient {
 public:
  TestClient(const HeadlessProgram& program, const std::vector<std::string>& steps) {
    std::vector<std::string> args{"/usr/bin/env", "XDG_RUNTIME_DIR=" + program.instance().path(), TARVEX_TA_CLIENT};
    args.insert(args.end(), steps.begin(), steps.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    if (posix_spawn(&pid_, "/usr/bin/env", &fa, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    out_ = out[0];
  }
  ~TestClient() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
  }
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  /* The next line it printed ("" when its output ended, or after the
   * bound, for a broken program only). */
  std::string line() {
    std::string l;
    const time_t deadline = time(nullptr) + kProgramLimitSeconds;
    for (;;) {
      pollfd p{out_, POLLIN, 0};
      if (time(nullptr) > deadline || poll(&p, 1, 1000) < 0) return l;
      if ((p.revents & (POLLIN | POLLHUP)) == 0) continue;
      char c = 0;
      if (read(out_, &c, 1) != 1 || c == '\n') return l;
      l += c;
    }
  }
  /* The lines it prints until it ends, and its exit status. */
  std::vector<std::string> rest(int* status) {
    std::vector<std::string> lines;
    for (std::string l = line(); !l.empty(); l = line()) lines.push_back(l);
    int s = 0;
    *status = pid_ > 0 && waitpid(pid_, &s, 0) == pid_ && WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    pid_ = 0;
    return lines;
  }

 private:
  pid_t pid_ = 0;
  int out_ = -1;
};

/* The pixels of a picture in red (the markup's colour), as ImageMagick
 * counts them; -1 when it failed. */
long redPixels(const std::string& picture) {
  const tarvex::test::ToolResult r =
      runTool({"/usr/bin/convert", picture, "-alpha", "off", "-fuzz", "30%", "-fill", "white", "+opaque", "#ff0000",
               "-fill", "black", "-opaque", "#ff0000", "-negate", "-format", "%[fx:round(mean*w*h)]", "info:"});
  return r.status == 0 && !r.out.empty() ? atol(r.out.c_str()) : -1;
}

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
bool keepWorkMakeDrawing(const std::string& path, const std::vector<std::string>& figures) {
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

class KeepWork : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    frame_ = startFrame();
    ASSERT_NE(frame_, nullptr);
    pump();
  }

  // The document window the frame opened for a file named to it (as from
  // the command line), or null.
  HWND openNamed(const std::string& path) {
    SendMessage(frame_, IMG_FRAME_MSG, 110, reinterpret_cast<LPARAM>(block(path)));
    pump();
    const std::vector<HWND> views = apptest::viewWindows(img_GetMdiClient());
    return views.empty() ? nullptr : views.back();
  }

  // A line drawn with the line tool, a drag between two points of the
  // document window, on the edit layer the window gave the page it shows
  // (made the active one first); that layer, or null.
  ElsData* drawLine(HWND view) {
    auto* record = static_cast<DocwinData*>(COM_GetDocWinObject(view));
    if (record == nullptr || record->currentPage == nullptr) return nullptr;
    auto* layer = static_cast<ElsData*>(DOC_GetLastUndeletedChild(record->currentPage));
    if (layer == nullptr || layer->kind != DOC_LAYER_EDIT) return nullptr;
    DOC_SetViewProperty(record, record->currentPage, 18, reinterpret_cast<intptr_t>(layer));
    SendMessage(frame_, WM_COMMAND, kLineTool, 0);
    SendMessage(view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(100, 200));
    SendMessage(view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(600, 500));
    SendMessage(view, WM_LBUTTONUP, 0, MAKELPARAM(600, 500));
    SendMessage(frame_, WM_COMMAND, kLineTool, 0);
    pump();
    return EEL_CountAllObjects(layer) == 1 ? layer : nullptr;
  }

  // The extension of a page's list files.
  static std::string listExtension() {
    const auto* files = static_cast<const FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
    return files != nullptr ? std::string(files->docOutputExt, strnlen(files->docOutputExt, 3)) : "";
  }

  // The number of elements on each vector layer of a file's first page,
  // read back as a document.
  std::vector<int32_t> elementsReadBack(const std::string& path) {
    std::vector<int32_t> counts;
    void* root = open(path);
    if (root == nullptr) return counts;
    void* page = OBJ_GetFirstChild(root) != nullptr && OBJ_GetClass(OBJ_GetFirstChild(root)) != OBJCLASS_LAYER
                     ? OBJ_GetFirstChild(root)
                     : root;
    for (void* c = OBJ_GetFirstChild(page); c != nullptr; c = OBJ_GetNextSibling(c)) {
      auto* l = static_cast<ElsData*>(c);
      if (l->kind < 2 || l->kind > 8) continue;
      if (DOC_LoadAllData(l) != 0) continue;
      counts.push_back(EEL_CountAllObjects(l));
    }
    return counts;
  }

  HWND frame_ = nullptr;
};

// Yes to the close question: the markup is checked in, nothing else is
// asked, and the program ends. The drawing stays as it was; beside it a
// list of the page's layers names the drawing and the markup's own file,
// and read back it is the page with its line.
TEST_F(KeepWork, YesToTheCloseQuestionChecksTheMarkupIn) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  const std::string drawing = makeG4Page("plan", 240, 160);
  ASSERT_FALSE(drawing.empty());
  const std::string before = readFile(drawing);
  HWND view = openNamed(drawing);
  ASSERT_NE(view, nullptr);
  ElsData* markup = drawLine(view);
  ASSERT_NE(markup, nullptr);
  ASSERT_EQ(img_AllSaved(img_GetMdiClient()), -1);
  const int boxes = plat_MessageBoxCount();
  plat_ScriptMessageBox(IDYES);
  SendMessage(frame_, WM_CLOSE, 0, 0);
  EXPECT_EQ(plat_MessageBoxCount(), boxes + 1) << plat_LastMessageBoxText(0);
  EXPECT_EQ(plat_CheckScripts(), 0);
  EXPECT_FALSE(IsWindow(frame_));
  EXPECT_EQ(readFile(drawing), before);
  const std::string list = dir_ / ("plan." + listExtension());
  ASSERT_TRUE(fs::exists(list));
  EXPECT_EQ(elementsReadBack(list), std::vector<int32_t>{1});
}

// Yes, but the check-in fails (its first write): the user is asked whether
// to end all the same; No keeps the frame, the window and the markup.
TEST_F(KeepWork, AFailedCheckInAsksWhetherToEndAllTheSame) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  const std::string drawing = makeG4Page("plan", 240, 160);
  ASSERT_FALSE(drawing.empty());
  HWND view = openNamed(drawing);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(drawLine(view), nullptr);
  // Yes, then No to every box that follows: the reports of the failed
  // write (which take any answer) and the question whether to end.
  plat_ScriptMessageBox(IDYES);
  for (int i = 0; i < 4; ++i) plat_ScriptMessageBox(IDNO);
  plat_FailNthWrite(1);
  EXPECT_EQ(SendMessage(frame_, WM_CLOSE, 0, 0), 1);
  plat_FailNthWrite(0);
  plat_CheckScripts();
  EXPECT_NE(std::string(plat_LastMessageBoxText(0)).find("wirklich beenden"), std::string::npos)
      << plat_LastMessageBoxText(0);
  EXPECT_TRUE(IsWindow(frame_));
  EXPECT_TRUE(IsWindow(view));
  EXPECT_EQ(img_AllSaved(img_GetMdiClient()), -1);
}

// Save (its menu command, as Ctrl+S sends it) writes the page with its
// markup into the drawing's own file in its own format; Save As into the
// file named in the chooser, the drawing left as it was. Read back by
// ImageMagick, the file written differs from the drawing where the line
// lies, and the window shows the page from it.
TEST_F(KeepWork, SaveAndSaveAsWriteTheMarkupIntoTheFile) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("compare");
  TARVEX_REQUIRE_TOOL("tiffinfo");
  struct Case {
    int32_t command;
    const char* written;  // the file written; the drawing for Save
  };
  const Case cases[] = {{1028, nullptr}, {1029, "copy.tif"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string drawing = makeG4Page(c.written == nullptr ? "plan" : "sheet", 240, 160);
    ASSERT_FALSE(drawing.empty());
    ASSERT_TRUE(writeFile(dir_ / "before.tif", readFile(drawing)));
    const std::string written = c.written == nullptr ? drawing : dir_ / c.written;
    HWND view = openNamed(drawing);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(drawLine(view), nullptr);
    std::string chosen = written;
    if (c.command == 1029) {
      plat_ScriptDialogSteps("FILECHOOSER",
                             std::vector<PLAT_DIALOGSTEP>{[](HWND dialog, void* data) {
                               SetDlgItemText(dialog, edt1, static_cast<const std::string*>(data)->c_str());
                               plat_DriverClickControl(dialog, IDOK);
                             }}.data(),
                             1, &chosen);
    }
    SendMessage(frame_, WM_COMMAND, static_cast<WPARAM>(c.command), 0);
    pump();
    EXPECT_EQ(plat_CheckScripts(), 0);
    ASSERT_TRUE(fs::exists(written));
    EXPECT_EQ(runTool({"compare", "-metric", "AE", dir_ / "before.tif", written, "null:"}).status, 1)
        << "the line is in the file";
    EXPECT_NE(runTool({"tiffinfo", written}).out.find("CCITT Group 4"), std::string::npos);
    if (c.written != nullptr) {
      EXPECT_EQ(readFile(drawing), readFile(dir_ / "before.tif")) << "the drawing stays as it was";
    }
    // The window shows the page of the file written: its first layer is
    // that file's raster.
    const auto* record = static_cast<const DocwinData*>(COM_GetDocWinObject(view));
    ASSERT_NE(record, nullptr);
    const auto* first = static_cast<const ElsData*>(OBJ_GetFirstChild(record->currentPage));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->kind, DOC_LAYER_RASTER);
    EXPECT_EQ(fs::path(written).filename().string(), first->file.fileName);
    // Closed without checking the page in.
    plat_ScriptMessageBox(IDNO);
    SendMessage(view, WM_CLOSE, 0, 0);
    EXPECT_EQ(plat_CheckScripts(), 0);
    pump();
  }
}

// "[ENDFRAME]" with markup not checked in does what the close question's
// answer says, and its answer tells whether the program is ending: Yes
// checks the markup in and ends, No ends without it, Cancel keeps the frame
// and the window open with the markup (and fails).
struct EndFrameCase {
  int answer;
  int32_t result;
  bool ends;
  bool checkedIn;
};

class KeepWorkEndFrame : public KeepWork, public testing::WithParamInterface<EndFrameCase> {};

TEST_P(KeepWorkEndFrame, TheCloseQuestionsAnswerDecides) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  const EndFrameCase& c = GetParam();
  const std::string drawing = makeG4Page("plan", 240, 160);
  ASSERT_FALSE(drawing.empty());
  const std::string before = readFile(drawing);
  HWND view = openNamed(drawing);
  ASSERT_NE(view, nullptr);
  ASSERT_NE(drawLine(view), nullptr);
  const int boxes = plat_MessageBoxCount();
  plat_ScriptMessageBox(c.answer);
  char command[] = "[ENDFRAME]";
  EXPECT_EQ(api_ExecuteCommandString(API_MODE_EXECUTE, command, nullptr), c.result);
  EXPECT_EQ(plat_CheckScripts(), 0);
  EXPECT_EQ(plat_MessageBoxCount(), boxes + 1) << plat_LastMessageBoxText(0);
  EXPECT_NE(std::string(plat_LastMessageBoxText(0)).find("einchecken"), std::string::npos);
  // The frame goes once the command has answered: with the messages it
  // posted handled.
  pump();
  EXPECT_EQ(IsWindow(frame_), c.ends ? FALSE : TRUE);
  EXPECT_EQ(fs::exists(dir_ / ("plan." + listExtension())), c.checkedIn);
  EXPECT_EQ(readFile(drawing), before);
  if (!c.ends) {
    EXPECT_TRUE(IsWindow(view));
    EXPECT_EQ(img_AllSaved(img_GetMdiClient()), -1);
  }
}

INSTANTIATE_TEST_SUITE_P(Answers, KeepWorkEndFrame,
                         testing::Values(EndFrameCase{IDYES, 0, true, true}, EndFrameCase{IDNO, 0, true, false},
                                         EndFrameCase{IDCANCEL, -1, false, false}));

using KeepWorkProcess = AppTest;

// Files opened and left alone: a client reads each as unchanged, no
// window is listed as changed, the freshly opened three-page file is saved
// as multi-page TIFF and as DCX (three pages each, as ImageMagick reads
// them), and the end asks nothing.
TEST_F(KeepWorkProcess, AnUntouchedFileIsNoChange) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("identify");
  const std::string one = dir_ / "one.tif", three = dir_ / "three.tif";
  ASSERT_TRUE(keepWorkMakeDrawing(one, {"line 6,6 334,214"}));
  ASSERT_TRUE(keepWorkMakeDrawing(three, {"line 6,6 334,214", "circle 170,110 170,200", "line 6,214 334,6"}));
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

// "[ENDFRAME]" from a client while another client has its say on closing
// windows: the frame asks whether to check the markup in (headless, its
// default Yes), checks it in, and a window the other client keeps open
// keeps the frame open: the ending client is told it failed, and the
// program runs on. With that client gone, a second "[ENDFRAME]" ends the
// program and is told so.
TEST_F(KeepWorkProcess, EndFrameTellsTheClientWhetherTheProgramEnds) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  const std::string drawing = dir_ / "plan.tif";
  ASSERT_TRUE(keepWorkMakeDrawing(drawing, {"line 6,6 334,214"}));
  const std::string before = readFile(drawing);
  HeadlessProgram program;
  ASSERT_TRUE(program.started());
  TestClient keeper(program, {"waitframe", "subscribe=100", "veto", "events=1"});
  ASSERT_EQ(keeper.line(), "frame 1");
  ASSERT_EQ(keeper.line(), "subscribe 100 0");
  const tarvex::test::ToolResult first =
      program.bench("? " + openRequest(drawing) +
                    "\n[SETACTIVELAYER(0,2,1)]\n[PLACETEXT(0,0,20000,50000,\"Hallo\")]\n[ENDFRAME]\n");
  EXPECT_NE(first.status, 0) << first.out;
  EXPECT_EQ(flagsOf(first.out, "[PLACETEXT(0,0,20000,50000,\"Hallo\")]"), "flags 0x8000") << first.out;
  EXPECT_EQ(flagsOf(first.out, "[ENDFRAME]"), "flags 0, not done") << first.out;
  int keeperStatus = -1;
  const std::vector<std::string> kept = keeper.rest(&keeperStatus);
  EXPECT_EQ(keeperStatus, 0);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].rfind("query close ", 0), 0u) << kept[0];
  EXPECT_EQ(kept[1], "events heard");
  // The markup was checked in beside the drawing, which stays as it was.
  const auto* files = static_cast<const FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  ASSERT_NE(files, nullptr);
  EXPECT_TRUE(fs::exists(dir_ / ("plan." + std::string(files->docOutputExt, strnlen(files->docOutputExt, 3)))));
  EXPECT_EQ(readFile(drawing), before);
  const tarvex::test::ToolResult second = program.bench("? [GETNUMBERDOCWINS]\n[ENDFRAME]\n");
  EXPECT_EQ(second.status, 0) << second.out;
  EXPECT_EQ(replyTo(second.out, "[GETNUMBERDOCWINS]"), "1") << second.out;
  EXPECT_EQ(flagsOf(second.out, "[ENDFRAME]"), "flags 0x8000") << second.out;
  EXPECT_EQ(program.ended(), 0) << program.errors();
}

// A client that takes the end's event ends the program itself: it is told
// the program ended. Nothing waits for it to take the event meanwhile (it
// waits for its request's answer and takes nothing before that), so
// neither program hangs.
TEST_F(KeepWorkProcess, AClientTakingTheEndsEventEndsTheProgram) {
  HeadlessProgram program;
  ASSERT_TRUE(program.started());
  TestClient client(program, {"waitframe", "subscribe=2", "subscribe=12", "endframe"});
  int status = -1;
  const std::vector<std::string> said = client.rest(&status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(said, (std::vector<std::string>{"frame 1", "subscribe 2 0", "subscribe 12 0", "endframe 0"}));
  EXPECT_EQ(program.ended(), 0) << program.errors();
}

// The README's markup job: the program draws a line with the line tool and
// stays open; the committed script places a text on the same layer, checks
// the document in, asks where the page went and finds the document
// unchanged; both programs end 0. The drawing stays as it was, and the page
// opened again from its list shows the line and the text (red pixels in
// the capture, none in the drawing's own).
TEST_F(KeepWorkProcess, TheMarkupJobScriptKeepsTheWork) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  const std::string drawing = dir_ / "markup.tif";
  ASSERT_TRUE(keepWorkMakeDrawing(drawing, {"line 6,6 334,214"}));
  const std::string before = readFile(drawing);
  HeadlessProgram program({"--stay", "--draw-line", "40,30,300,160", drawing});
  ASSERT_TRUE(program.started());
  ASSERT_TRUE(program.said("document window at")) << program.errors();
  const tarvex::test::ToolResult run =
      program.bench(readFile(std::string(TARVEX_SCRIPTS_DIR) + "/markup_job.cmdbench"));
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(program.ended(), 0) << program.errors();
  EXPECT_EQ(repliesTo(run.out, "[GETDOCUMENTDIRTYSTATUS(0)]"), (std::vector<std::string>{"10", "1"})) << run.out;
  const std::string list = replyTo(run.out, "[GETPAGEFILENAME(0)]");
  EXPECT_EQ(fs::path(list).parent_path(), fs::path(drawing).parent_path()) << run.out;
  ASSERT_TRUE(fs::exists(list)) << run.out;
  EXPECT_EQ(readFile(drawing), before);
  const std::string alone = program.instance() / "alone.png", again = program.instance() / "again.png";
  ASSERT_EQ(program.runOnce({"--capture", alone, drawing}), 0);
  ASSERT_EQ(program.runOnce({"--capture", again, list}), 0);
  EXPECT_EQ(redPixels(alone), 0);
  EXPECT_GT(redPixels(again), 500);
}
