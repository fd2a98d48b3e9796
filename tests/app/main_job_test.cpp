// The main job in its own instance folder: the program itself, headless,
// opens a G4 drawing named on its command line, captures the document
// window into a PNG, saves a converted CALS copy and ends with 0;
// ImageMagick and GDAL read both files. It also prints the drawing on a
// file printer, read back by ghostscript and ImageMagick. A copy saved onto
// a full file system (a small tmpfs in a private mount namespace) or into a
// folder that may not be written fails with a box and a log record naming
// the file and the cause, and leaves the old file byte for byte.
#include <stdlib.h>

#include <cstdio>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../common/program_run.h"
#include "app_fixture.h"

using MainJob = AppTest;

TEST_F(MainJob, HeadlessRunCapturesAndSavesACopy) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("identify");
  TARVEX_REQUIRE_TOOL("gdalinfo");
  std::string probe;
  ASSERT_GE(OEM_ParseCmdLine(probe.data()), 0) << "an empty command line parses";
  const std::string drawing = dir_ / "drawing.tif";
  ASSERT_EQ(tarvex::test::runTool({"/usr/bin/convert", "-size", "340x220", "xc:white", "-fill", "none", "-stroke", "black",
                                   "-draw", "rectangle 6,6 334,214", "-draw", "line 6,6 334,214", "-monochrome",
                                   "-compress", "Group4", drawing})
                .status,
            0);
  // The instance folder: its own preferences and its own message directory.
  tarvex::test::TempDir instance{"main-job"};
  const std::string view = instance.path() + "/view.png", copy = instance.path() + "/copy.cal";
  const char* keep[] = {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"};
  std::string saved[2];
  bool had[2];
  for (int i = 0; i < 2; ++i) {
    const char* v = getenv(keep[i]);
    had[i] = v != nullptr;
    saved[i] = v != nullptr ? v : "";
    setenv(keep[i], instance.path().c_str(), 1);
  }
  // An empty preferences file in the instance's Windows folder is the one the
  // program reads and writes (the user's folder of this run).
  ASSERT_TRUE(std::filesystem::create_directories(instance.path() + "/tarvex") ||
              std::filesystem::is_directory(instance.path() + "/tarvex"));
  // The folder is also the per-user message directory: private to the user.
  std::filesystem::permissions(instance.path() + "/tarvex", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  ASSERT_TRUE(tarvex::test::writeFile(instance.path() + "/tarvex/TARVEX.INI", ""));
  const char* argv[] = {TARVEX_PROGRAM, "--headless", "--capture", view.c_str(), "--save-copy", copy.c_str(),
                        drawing.c_str(), nullptr};
  int status = -1;
  plat_Spawn(argv, 1, 120000, &status);
  for (int i = 0; i < 2; ++i) {
    if (had[i])
      setenv(keep[i], saved[i].c_str(), 1);
    else
      unsetenv(keep[i]);
  }
  EXPECT_EQ(status, 0);
  const auto png = tarvex::test::runTool({"identify", view});
  EXPECT_EQ(png.status, 0);
  EXPECT_NE(png.out.find("PNG"), std::string::npos) << png.out;
  const auto cals = tarvex::test::runTool({"gdalinfo", copy});
  EXPECT_EQ(cals.status, 0);
  EXPECT_NE(cals.out.find("Size is 340, 220"), std::string::npos) << cals.out;
}

// Every format "--save-copy" names by its extension, from a raster page, a
// drawing (a DXF of ezdxf) and a formatted text (RTF): the copy is a file
// of that format, which GDAL's gdalinfo, libtiff's tiffinfo and
// ImageMagick's identify read (a drawing or a text is written as its page
// shows it, as the page's Save As writes it), never the page's own file
// under the raster name.
TEST_F(MainJob, SaveCopyWritesTheFormatItsNameAsks) {
  for (const char* tool : {"/usr/bin/convert", "identify", "gdalinfo", "tiffinfo"}) TARVEX_REQUIRE_TOOL(tool);
  std::string probe;
  ASSERT_GE(OEM_ParseCmdLine(probe.data()), 0);
  const bool haveEzdxf = tarvex::test::runTool({tarvex::test::kPython, "-c", "import ezdxf"}).status == 0;
  if (!haveEzdxf && tarvex::test::toolsRequired()) FAIL() << "python3-ezdxf is required";
  std::vector<std::pair<std::string, std::string>> pages;
  const std::string raster = dir_ / "raster.tif";
  ASSERT_EQ(tarvex::test::runTool({"/usr/bin/convert", "-size", "340x220", "xc:white", "-fill", "none", "-stroke",
                                   "black", "-draw", "rectangle 6,6 334,214", "-monochrome", "-compress", "Group4",
                                   raster})
                .status,
            0);
  pages.emplace_back("raster", raster);
  if (haveEzdxf) {
    const std::string dxf = dir_ / "drawing.dxf";
    const std::string script = "import ezdxf\ndoc = ezdxf.new('R12')\nmsp = doc.modelspace()\n"
                               "msp.add_polyline2d([(0,0),(100,0),(100,50),(0,50)], close=True)\n"
                               "msp.add_line((0,0),(100,50))\ndoc.saveas(r'" + dxf + "')\n";
    ASSERT_EQ(tarvex::test::runTool({tarvex::test::kPython, "-c", script}).status, 0);
    pages.emplace_back("DXF", dxf);
  }
  const std::string rtf = dir_ / "text.rtf";
  ASSERT_TRUE(
      tarvex::test::writeFile(rtf, "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs48 A copy of a text\\par}"));
  pages.emplace_back("RTF", rtf);
  for (const auto& [kind, file] : pages)
    for (const char* extension : {".cal", ".tif", ".tiff"}) {
      SCOPED_TRACE(kind + " to " + extension);
      const std::string copy = dir_ / (kind + "-copy" + extension);
      const tarvex::test::ProgramRun run = tarvex::test::runProgram(TARVEX_PROGRAM, "", {"--save-copy", copy, file});
      EXPECT_EQ(run.status, 0) << run.boxes;
      ASSERT_TRUE(std::filesystem::exists(copy));
      const std::string head = tarvex::test::readFile(copy).substr(0, 4);
      const auto gdal = tarvex::test::runTool({"gdalinfo", copy});
      EXPECT_EQ(gdal.status, 0);
      if (std::string(extension) == ".cal") {
        EXPECT_NE(gdal.out.find("CALS"), std::string::npos) << gdal.out;
      } else {
        EXPECT_TRUE(head == std::string("II*\0", 4) || head == std::string("MM\0*", 4)) << "a TIFF file";
        EXPECT_EQ(tarvex::test::runTool({"tiffinfo", copy}).status, 0);
        EXPECT_NE(gdal.out.find("GTiff"), std::string::npos) << gdal.out;
      }
      // ImageMagick reads the raster page's copies whole (a drawing's or a
      // text's page, merged at its layer's 1200 dpi, is beyond its default
      // resource limits).
      if (kind == "raster") EXPECT_EQ(tarvex::test::runTool({"identify", copy}).status, 0);
    }
}

// The driver's line: the line tool dragged between two window points before
// the capture. The capture differs from the one without the line only
// within the segment's box (widened by the pen's few pixels), by the line's
// black pixels.
TEST_F(MainJob, HeadlessRunDrawsALineBeforeItsCapture) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  const std::string drawing = dir_ / "blank.tif";
  ASSERT_EQ(tarvex::test::runTool({"/usr/bin/convert", "-size", "340x220", "xc:white", "-monochrome", "-compress",
                                   "Group4", drawing})
                .status,
            0);
  tarvex::test::TempDir instance{"main-job-line"};
  ASSERT_TRUE(std::filesystem::create_directories(instance.path() + "/tarvex"));
  std::filesystem::permissions(instance.path() + "/tarvex", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  ASSERT_TRUE(tarvex::test::writeFile(instance.path() + "/tarvex/TARVEX.INI", ""));
  const char* keep[] = {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"};
  std::string saved[2];
  bool had[2];
  for (int i = 0; i < 2; ++i) {
    const char* v = getenv(keep[i]);
    had[i] = v != nullptr;
    saved[i] = v != nullptr ? v : "";
    setenv(keep[i], instance.path().c_str(), 1);
  }
  const std::string plain = instance.path() + "/plain.png", lined = instance.path() + "/lined.png";
  const char* first[] = {TARVEX_PROGRAM, "--headless", "--capture", plain.c_str(), drawing.c_str(), nullptr};
  const char* second[] = {TARVEX_PROGRAM, "--headless", "--draw-line", "40,30,200,90", "--capture", lined.c_str(),
                          drawing.c_str(), nullptr};
  const char* wrong[] = {TARVEX_PROGRAM, "--headless", "--draw-line", "40,30,200", drawing.c_str(), nullptr};
  int status[3] = {-1, -1, -1};
  plat_Spawn(first, 1, 120000, &status[0]);
  plat_Spawn(second, 1, 120000, &status[1]);
  plat_Spawn(wrong, 1, 120000, &status[2]);
  for (int i = 0; i < 2; ++i) {
    if (had[i])
      setenv(keep[i], saved[i].c_str(), 1);
    else
      unsetenv(keep[i]);
  }
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(status[1], 0);
  EXPECT_EQ(status[2], 2);
  // Both captures as grey bytes, read by ImageMagick.
  auto grey = [](const std::string& png, int* w, int* h) {
    const auto size = tarvex::test::runTool({"identify", "-format", "%w %h", png});
    std::istringstream(size.out) >> *w >> *h;
    const auto bytes = tarvex::test::runTool({"/usr/bin/convert", png, "-depth", "8", "gray:-"});
    return bytes.out;
  };
  int w0 = 0, h0 = 0, w1 = 0, h1 = 0;
  const std::string a = grey(plain, &w0, &h0), b = grey(lined, &w1, &h1);
  ASSERT_EQ(w0, w1);
  ASSERT_EQ(h0, h1);
  ASSERT_EQ(a.size(), static_cast<size_t>(w0) * h0);
  ASSERT_EQ(b.size(), a.size());
  long changed = 0;
  for (int y = 0; y < h0; ++y)
    for (int x = 0; x < w0; ++x) {
      const size_t i = static_cast<size_t>(y) * w0 + x;
      if (a[i] == b[i]) continue;
      ++changed;
      EXPECT_TRUE(x >= 36 && x <= 204 && y >= 26 && y <= 94) << x << "," << y;
    }
  EXPECT_GT(changed, 100);
}

// The print job: the program prints the drawing at actual size on a file
// printer writing into a folder, says which PDF it wrote; ghostscript reads
// one A4 page, and the frame on the PNG sheet is the drawing's, 8 x 4
// inches at 300 dpi (turned, as it fits best on the portrait sheet).
TEST_F(MainJob, HeadlessRunPrintsAtActualSize) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("gs");
  const std::string drawing = dir_ / "frame.tif";
  ASSERT_EQ(tarvex::test::runTool({"/usr/bin/convert", "-size", "2400x1200", "xc:white", "-fill", "none", "-stroke",
                                   "black", "-strokewidth", "6", "-draw", "rectangle 3,3 2396,1196", "-monochrome",
                                   "-units", "PixelsPerInch", "-density", "300", "-compress", "Group4", drawing})
                .status,
            0);
  tarvex::test::TempDir instance{"main-print"};
  const std::string printed = instance.path() + "/printed", said = instance.path() + "/stdout.txt";
  const char* keep[] = {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"};
  std::string saved[2];
  bool had[2];
  for (int i = 0; i < 2; ++i) {
    const char* v = getenv(keep[i]);
    had[i] = v != nullptr;
    saved[i] = v != nullptr ? v : "";
    setenv(keep[i], instance.path().c_str(), 1);
  }
  ASSERT_TRUE(std::filesystem::create_directories(instance.path() + "/tarvex"));
  std::filesystem::permissions(instance.path() + "/tarvex", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  const char* argv[] = {TARVEX_PROGRAM, "--headless", "--print", printed.c_str(), drawing.c_str(), nullptr};
  int status = -1;
  plat_SpawnWaitOutput(argv, 120000, &status, said.c_str());
  for (int i = 0; i < 2; ++i) {
    if (had[i])
      setenv(keep[i], saved[i].c_str(), 1);
    else
      unsetenv(keep[i]);
  }
  EXPECT_EQ(status, 0);
  EXPECT_NE(tarvex::test::readFile(said).find("printed: " + printed + "/job-1.pdf"), std::string::npos)
      << tarvex::test::readFile(said);
  const auto rendered = tarvex::test::runTool(
      {"gs", "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=pngmono", "-r300", "-o", printed + "/gs-%d.png",
       printed + "/job-1.pdf"});
  EXPECT_EQ(rendered.status, 0);
  EXPECT_TRUE(std::filesystem::exists(printed + "/gs-1.png"));
  EXPECT_FALSE(std::filesystem::exists(printed + "/gs-2.png"));
  const auto frame = tarvex::test::runTool({"/usr/bin/convert", printed + "/page-1.png", "-format", "%@", "info:"});
  int w = 0, h = 0;
  ASSERT_EQ(std::sscanf(frame.out.c_str(), "%dx%d", &w, &h), 2) << frame.out;
  EXPECT_NEAR(w, 1200, 1) << frame.out;
  EXPECT_NEAR(h, 2400, 1) << frame.out;
}

namespace {

// The frame job: the instance's preferences turn the status bar and box 1
// on; the frame is captured with its tool windows and the status bar's
// page and layer fields are printed: the page's number and the layer the
// window's view made active for markup.
TEST_F(MainJob, HeadlessRunCapturesTheFrameWithItsToolWindows) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  const std::string drawing = dir_ / "plan.tif";
  ASSERT_EQ(tarvex::test::runTool({"/usr/bin/convert", "-size", "800x600", "xc:white", "-fill", "none", "-stroke",
                                   "black", "-strokewidth", "3", "-draw", "rectangle 20,20 780,580", "-monochrome",
                                   "-compress", "Group4", drawing})
                .status,
            0);
  tarvex::test::TempDir instance{"main-frame"};
  const std::string png = instance.path() + "/frame.png", said = instance.path() + "/stdout.txt";
  ASSERT_TRUE(std::filesystem::create_directories(instance.path() + "/tarvex"));
  std::filesystem::permissions(instance.path() + "/tarvex", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  ASSERT_TRUE(tarvex::test::writeFile(instance.path() + "/tarvex/TARVEX.INI",
                                      "[Initial Window]\nStatus=1\nRibbon=1\n"));
  const char* keep[] = {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"};
  std::string saved[2];
  bool had[2];
  for (int i = 0; i < 2; ++i) {
    const char* v = getenv(keep[i]);
    had[i] = v != nullptr;
    saved[i] = v != nullptr ? v : "";
    setenv(keep[i], instance.path().c_str(), 1);
  }
  const char* argv[] = {TARVEX_PROGRAM, "--headless", "--capture-frame", png.c_str(), drawing.c_str(), nullptr};
  int status = -1;
  plat_SpawnWaitOutput(argv, 120000, &status, said.c_str());
  for (int i = 0; i < 2; ++i) {
    if (had[i])
      setenv(keep[i], saved[i].c_str(), 1);
    else
      unsetenv(keep[i]);
  }
  EXPECT_EQ(status, 0);
  EXPECT_NE(tarvex::test::readFile(said).find("status bar: page \"1\", layer \"Neue Ebene 1\""), std::string::npos)
      << tarvex::test::readFile(said);
  // The box along the top holds dark picture pixels; so does the status bar
  // along the bottom (its page buttons and outlines).
  const auto size = tarvex::test::runTool({"/usr/bin/convert", png, "-format", "%w %h", "info:"});
  int w = 0, h = 0;
  ASSERT_EQ(std::sscanf(size.out.c_str(), "%d %d", &w, &h), 2) << size.out;
  for (const std::string& crop : {std::string("300x20+0+4"), "300x16+100+" + std::to_string(h - 20)}) {
    const auto dark = tarvex::test::runTool(
        {"/usr/bin/convert", png, "-crop", crop, "+repage", "-colorspace", "Gray", "-format", "%[fx:minima]", "info:"});
    EXPECT_LT(std::atof(dark.out.c_str()), 0.2) << crop << " " << dark.out;
  }
}

}  // namespace

namespace {

// The scanning job: with SANE told only of its "test" back end and that
// back end's page settings, the program inserts a scanned page after the
// drawing's first page (command 1201) and prints the page count and the
// new page's size: the size of scanimage's page at the same settings.
TEST_F(MainJob, HeadlessRunInsertsAScannedPage) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("/usr/bin/scanimage");
  TARVEX_REQUIRE_TOOL("identify");
  const std::string drawing = dir_ / "drawing.tif";
  ASSERT_EQ(tarvex::test::runTool({"/usr/bin/convert", "-size", "340x220", "xc:white", "-fill", "none", "-stroke", "black",
                                   "-draw", "line 6,6 334,214", "-monochrome", "-compress", "Group4", drawing})
                .status,
            0);
  tarvex::test::TempDir instance{"main-job-scan"};
  ASSERT_TRUE(std::filesystem::create_directories(instance.path() + "/tarvex"));
  std::filesystem::permissions(instance.path() + "/tarvex", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  ASSERT_TRUE(tarvex::test::writeFile(instance.path() + "/tarvex/TARVEX.INI", ""));
  // SANE's private configuration: the test back end and its page (without
  // its own settings file the back end scans 1 x 1 pixels).
  const std::string sane = instance.path() + "/sane";
  ASSERT_TRUE(std::filesystem::create_directories(sane));
  ASSERT_TRUE(tarvex::test::writeFile(sane + "/dll.conf", "test\n"));
  ASSERT_TRUE(tarvex::test::writeFile(sane + "/test.conf",
                                      "number_of_devices 1\nmode Gray\ndepth 8\nresolution 50.0\n"
                                      "test-picture \"Grid\"\ntl_x 0.0\ntl_y 0.0\nbr_x 80.0\nbr_y 100.0\n"));
  const char* keep[] = {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "SANE_CONFIG_DIR"};
  const std::string values[] = {instance.path(), instance.path(), sane};
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; ++i) {
    const char* v = getenv(keep[i]);
    had[i] = v != nullptr;
    saved[i] = v != nullptr ? v : "";
    setenv(keep[i], values[i].c_str(), 1);
  }
  const std::string said = instance.path() + "/said.txt", reference = instance.path() + "/reference.pnm";
  const char* argv[] = {TARVEX_PROGRAM, "--headless", "--command", "1201", drawing.c_str(), nullptr};
  int status = -1;
  plat_SpawnWaitOutput(argv, 120000, &status, said.c_str());
  const int scanned = tarvex::test::runTool({"/usr/bin/scanimage", "-d", "test:0", "--format=pnm"},
                                            {.stdoutPath = reference})
                          .status;
  for (int i = 0; i < 3; ++i) {
    if (had[i])
      setenv(keep[i], saved[i].c_str(), 1);
    else
      unsetenv(keep[i]);
  }
  EXPECT_EQ(status, 0);
  ASSERT_EQ(scanned, 0);
  const auto size = tarvex::test::runTool({"identify", "-format", "%w x %h", reference});
  ASSERT_EQ(size.status, 0);
  EXPECT_EQ(size.out, "157 x 196");
  const std::string expected = "after command 1201: 2 pages, page 2 shown, " + size.out + " pixels";
  EXPECT_NE(tarvex::test::readFile(said).find(expected), std::string::npos) << tarvex::test::readFile(said);
}

}  // namespace

namespace {

// Runs the program's copy save in a folder whose file system refuses it and
// prints what came of it: the program's exit status and standard error, and
// whether the old copy and nothing else is left. "full": a tmpfs of 1 MiB
// mounted over the folder (the caller gives a private mount namespace) and
// filled to its last byte before the program starts; "read-only": the
// folder's mode forbids writing (the caller gives no override).
constexpr const char* kRefusedSaveScript = R"PY(
import ctypes, os, subprocess, sys
mode, folder, program, drawing, old_path = sys.argv[1:6]
old = open(old_path, "rb").read()
if mode == "full":
    libc = ctypes.CDLL(None, use_errno=True)
    MS_REC, MS_PRIVATE = 1 << 14, 1 << 18
    libc.mount(b"none", b"/", None, MS_REC | MS_PRIVATE, None)
    if libc.mount(b"tarvex", folder.encode(), b"tmpfs", 0, b"size=1m") != 0:
        print("mount failed:", os.strerror(ctypes.get_errno()))
        sys.exit(3)
copy = os.path.join(folder, "copy.tif")
with open(copy, "wb") as f:
    f.write(old)
if mode == "full":
    fd = os.open(os.path.join(folder, "filler"), os.O_WRONLY | os.O_CREAT, 0o600)
    block = b"\0" * 4096
    try:
        while True:
            os.write(fd, block)
    except OSError:
        pass
    try:
        while True:
            os.write(fd, b"\0")
    except OSError:
        pass
    os.close(fd)
else:
    os.chmod(folder, 0o555)
run = subprocess.run([program, "--headless", "--save-copy", copy, drawing], stdout=subprocess.DEVNULL,
                     stderr=subprocess.PIPE, timeout=600)
print("status", run.returncode)
print("same", open(copy, "rb").read() == old)
print("names", " ".join(sorted(n for n in os.listdir(folder) if n != "filler")))
sys.stdout.write(run.stderr.decode("utf-8", "replace"))
if mode != "full":
    os.chmod(folder, 0o755)
)PY";

}  // namespace

TEST_F(MainJob, ACopyTheFileSystemRefusesNamesTheFileAndTheCause) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("/usr/bin/unshare");
  TARVEX_REQUIRE_TOOL("/usr/bin/setpriv");
  const std::string drawing = dir_ / "drawing.tif";
  ASSERT_EQ(tarvex::test::runTool({"/usr/bin/convert", "-size", "340x220", "xc:white", "-fill", "black", "-draw",
                                   "rectangle 6,6 334,214", "-monochrome", "-compress", "Group4", drawing})
                .status,
            0);
  const std::string script = dir_ / "refused_save.py";
  ASSERT_TRUE(tarvex::test::writeFile(script, kRefusedSaveScript));
  // The old copy: any bytes; they must stay as they are.
  const std::string old = dir_ / "old.bin";
  ASSERT_TRUE(tarvex::test::writeFile(old, std::string("an older copy\0\xff kept", 20)));
  struct Case {
    const char* mode;
    std::vector<std::string> wrapper;  // what gives the refusing folder
    const char* cause;
  };
  // Root writes where a folder's mode forbids it: its copy runs without
  // that override.
  const std::vector<std::string> asAnyUser =
      geteuid() == 0 ? std::vector<std::string>{"/usr/bin/setpriv", "--bounding-set=-dac_override,-dac_read_search,-fowner"}
                     : std::vector<std::string>{};
  const Case cases[] = {
      {"full", {"/usr/bin/unshare", "--user", "--map-root-user", "--mount"}, "kein Speicherplatz mehr auf dem Datenträger"},
      {"read-only", asAnyUser, "keine Berechtigung"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    tarvex::test::TempDir instance{"main-job-refused"};
    const std::string folder = instance.path() + "/copies";
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    ASSERT_TRUE(std::filesystem::create_directories(instance.path() + "/tarvex"));
    std::filesystem::permissions(instance.path() + "/tarvex", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    // Errors go to the log too.
    ASSERT_TRUE(tarvex::test::writeFile(instance.path() + "/tarvex/TARVEX.INI", "[System]\nLog Errors=1\n"));
    const char* keep[] = {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"};
    std::string saved[2];
    bool had[2];
    for (int i = 0; i < 2; ++i) {
      const char* v = getenv(keep[i]);
      had[i] = v != nullptr;
      saved[i] = v != nullptr ? v : "";
      setenv(keep[i], instance.path().c_str(), 1);
    }
    std::vector<std::string> argv = c.wrapper;
    for (const std::string& a : {std::string(tarvex::test::kPython), script, std::string(c.mode), folder,
                                 std::string(TARVEX_PROGRAM), drawing, old})
      argv.push_back(a);
    const tarvex::test::ToolResult run = tarvex::test::runTool(argv, {.limitSeconds = 600});
    for (int i = 0; i < 2; ++i) {
      if (had[i]) setenv(keep[i], saved[i].c_str(), 1);
      else unsetenv(keep[i]);
    }
    if (std::string(c.mode) == "full" && run.status != 0 && run.out.find("status") == std::string::npos)
      TARVEX_SKIP_MISSING("a tmpfs in a private user and mount namespace (unshare)");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("status 2\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("same True\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("names copy.tif\n"), std::string::npos) << run.out;
    const std::string message =
        std::string("Fehler beim Speichern der Datei ") + folder + "/copy.tif (" + c.cause + ").";
    EXPECT_NE(run.out.find("text=\"" + message + "\""), std::string::npos) << run.out;
    const std::string log = tarvex::test::readFile(instance.path() + "/tarvex/TARVEX.LOG");
    EXPECT_NE(log.find(message), std::string::npos) << log;
  }
}
