// Whole-raster processing: copy, deskew with and without the size kept,
// despeckle, clip of byte rasters, the skew and ink measurements, the
// automatic deskew and crop of rasters, and of files (made by ImageMagick).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "load_support.h"
#include "rslstages_support.h"
#include "tarvex02.h"
#include "tarvex10.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "tarvex_test.h"
#include "reset_all.h"

// The file's helpers and tests live in the helpers' namespace: its names come
// before those of other test files compiled in the same translation unit.
namespace testpipe {
using loadtest::Image;

namespace {

namespace tt = tarvex::test;

// The save configuration of TIFF with Group 4 data.
constexpr int32_t kTiffG4 = 3;

// A bilevel raster drawn by paint(x, y) (1 black), stored as TBL lines.
template <class Paint>
void* Bilevel(int w, int l, Paint paint) {
  std::vector<Bytes> lines;
  for (int y = 0; y < l; ++y) {
    std::vector<uint16_t> e;
    int colour = 0;
    for (int x = 0; x < w; ++x) {
      const int px = paint(x, y) ? 1 : 0;
      if (px != colour) {
        e.push_back(static_cast<uint16_t>(x + 1));
        colour = px;
      }
    }
    for (int i = 0; i < 4; ++i) e.push_back(static_cast<uint16_t>(w + 1));
    lines.push_back(TblOf(e));
  }
  return rsltest::Write(rsltest::Units(lines), rsltest::WriteLines(l, w, RSL_DT_TBL)).raster;
}

// A bilevel raster from runs per line, for sizes too large to paint.
void* FromRuns(int w, int l, const std::function<std::vector<uint16_t>(int)>& runs) {
  std::vector<Bytes> lines;
  for (int y = 0; y < l; ++y) {
    std::vector<uint16_t> e = runs(y);
    for (int i = 0; i < 4; ++i) e.push_back(static_cast<uint16_t>(w + 1));
    lines.push_back(TblOf(e));
  }
  return rsltest::Write(rsltest::Units(lines), rsltest::WriteLines(l, w, RSL_DT_TBL)).raster;
}

struct Ink {
  int64_t count = 0;
  double cx = 0, cy = 0;
  int x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1;
};

Ink InkOf(const Image& im) {
  Ink k;
  for (int y = 0; y < im.height; ++y)
    for (int x = 0; x < im.width; ++x)
      if (im.at(x, y) != 0) {
        ++k.count;
        k.cx += x;
        k.cy += y;
        k.x0 = std::min(k.x0, x);
        k.x1 = std::max(k.x1, x);
        k.y0 = std::min(k.y0, y);
        k.y1 = std::max(k.y1, y);
      }
  if (k.count > 0) {
    k.cx /= static_cast<double>(k.count);
    k.cy /= static_cast<double>(k.count);
  }
  return k;
}

class Process : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    // The header library's formats: registered again when a test before
    // closed the library (as the JPEG and scanning tests do).
    if (hel_GetFirstForm() == nullptr) ASSERT_EQ(HEL_OpenHeaderLib(), 0);
    mode = MSG_GetCurMode();
  }
  void TearDown() override {
    MSG_ChangeMode(mode);
    for (void* r : rasters) RSL_FreeRast(r);
  }
  void* Keep(void* r) {
    if (r != nullptr) rasters.push_back(r);
    return r;
  }
  void* Run(void* raster, float angle, int32_t keepSize, uint16_t despeckle, const Mer* clip, uint32_t* length,
            uint16_t* width, ColourTable** colours = nullptr) {
    int32_t cancel = 0;
    return Keep(PIL_RastProcess(0, raster, nullptr, angle, keepSize, despeckle, clip, length, width, colours,
                                &cancel));
  }
  std::vector<void*> rasters;
  int32_t mode = 0;
};

TEST_F(Process, NothingAskedCopiesTheRaster) {
  void* source = Keep(Bilevel(300, 200, [](int x, int y) { return ((x / 7) ^ (y / 5)) % 3 == 0; }));
  ASSERT_NE(source, nullptr);
  uint32_t length = 0;
  uint16_t width = 0;
  void* copy = Run(source, 0.0f, 0, 0, nullptr, &length, &width);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, source);
  EXPECT_EQ(length, 200u);
  EXPECT_EQ(width, 300);
  const Image a = loadtest::ReadRaster(source), b = loadtest::ReadRaster(copy);
  EXPECT_EQ(loadtest::Differences(b, a), 0u) << loadtest::FirstDifference(b, a);
  // With a progress box (shown nowhere without a screen) the same.
  int32_t cancel = 0;
  void* shown = Keep(PIL_RastProcess(1, source, nullptr, 0.0f, 0, 0, nullptr, &length, &width, nullptr, &cancel));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(cancel, 0);
  EXPECT_EQ(loadtest::Differences(loadtest::ReadRaster(shown), a), 0u);
  double angle = 5;
  EXPECT_EQ(PIL_GetDeskewAngle(1, source, &angle, &cancel), 0);
}

TEST_F(Process, KeepSizeDeskewStaysCentred) {
  void* source =
      Keep(Bilevel(1000, 800, [](int x, int y) { return x >= 400 && x < 600 && y >= 300 && y < 500; }));
  for (float angle : {2.0f, -2.0f}) {
    uint32_t length = 0;
    uint16_t width = 0;
    void* turned = Run(source, angle, 1, 0, nullptr, &length, &width);
    ASSERT_NE(turned, nullptr) << angle;
    EXPECT_EQ(width, 1000) << angle;
    EXPECT_EQ(length, 800u) << angle;
    EXPECT_EQ(RSL_GetWidth(turned), 1000);
    EXPECT_EQ(RSL_GetLength(turned), 800);
    const Image im = loadtest::ReadRaster(turned);
    const Ink ink = InkOf(im);
    EXPECT_NEAR(ink.cx, 499.5, 2.0) << angle;
    EXPECT_NEAR(ink.cy, 399.5, 2.0) << angle;
    EXPECT_NEAR(static_cast<double>(ink.count), 200.0 * 200.0, 200.0 * 200.0 * 0.02) << angle;
    // The square is turned: its corners stick out beyond the old bounds.
    EXPECT_LT(ink.x0, 399) << angle;
    EXPECT_GT(ink.x1, 600) << angle;
  }
}

TEST_F(Process, WideDeskewIsCutTo64000Columns) {
  const int w = 64000, l = 2000;
  void* source = Keep(FromRuns(w, l, [](int y) {
    return std::vector<uint16_t>{static_cast<uint16_t>(1000 + y), static_cast<uint16_t>(1100 + y), 63000, 63010};
  }));
  ASSERT_NE(source, nullptr);
  uint32_t length = 0;
  uint16_t width = 0;
  void* turned = Run(source, 2.0f, 0, 0, nullptr, &length, &width);
  ASSERT_NE(turned, nullptr);
  EXPECT_EQ(width, 64000);
  EXPECT_EQ(RSL_GetWidth(turned), 64000);
  EXPECT_EQ(static_cast<uint32_t>(RSL_GetLength(turned)), length);
  EXPECT_GT(length, static_cast<uint32_t>(l));
}

TEST_F(Process, DespeckleRemovesSpecksOnly) {
  // Size 3 removes groups of up to 3 pixels: single dots and an L of three
  // go; a 2 x 2 block (4 pixels) and a bar stay.
  auto paint = [](int x, int y) {
    if (y >= 50 && y < 54 && x >= 10 && x < 190) return true;             // bar
    if ((x == 20 && y == 10) || (x == 100 && y == 90)) return true;       // single dots
    if ((x == 60 && y == 30) || (x == 61 && y == 30) || (x == 60 && y == 31)) return true;  // L of three
    if (x >= 150 && x < 152 && y >= 20 && y < 22) return true;            // 2 x 2
    return false;
  };
  void* source = Keep(Bilevel(200, 120, paint));
  uint32_t length = 0;
  uint16_t width = 0;
  void* clean = Run(source, 0.0f, 0, 3, nullptr, &length, &width);
  ASSERT_NE(clean, nullptr);
  EXPECT_EQ(length, 120u);
  EXPECT_EQ(width, 200);
  const Image im = loadtest::ReadRaster(clean);
  const Ink ink = InkOf(im);
  EXPECT_EQ(ink.count, 180 * 4 + 4);
  EXPECT_EQ(ink.y0, 20);
  EXPECT_EQ(ink.y1, 53);
  EXPECT_EQ(ink.x0, 10);
  EXPECT_EQ(ink.x1, 189);
}

TEST_F(Process, ByteRastersAreOnlyClipped) {
  std::vector<Bytes> lines;
  for (int y = 0; y < 40; ++y) {
    Bytes l(50);
    for (int x = 0; x < 50; ++x) l[static_cast<size_t>(x)] = static_cast<uint8_t>(x + y);
    lines.push_back(l);
  }
  void* source = Keep(rsltest::Write(rsltest::Units(lines), rsltest::WriteLines(40, 50, RSL_DT_BYTE)).raster);
  ASSERT_NE(source, nullptr);
  uint32_t length = 0;
  uint16_t width = 0;
  // A despeckle and a turn are ignored: the lines come back as they were.
  void* same = Run(source, 3.0f, 1, 3, nullptr, &length, &width);
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(loadtest::Differences(loadtest::ReadRaster(same), loadtest::ReadRaster(source)), 0u);
  // A clip reaching past the right border fills with the background.
  const Mer clip{40, 59, 5, 14};
  void* cut = Run(source, 0.0f, 0, 0, &clip, &length, &width);
  ASSERT_NE(cut, nullptr);
  EXPECT_EQ(width, 20);
  EXPECT_EQ(length, 10u);
  const Image im = loadtest::ReadRaster(cut);
  ASSERT_EQ(im.width, 20);
  ASSERT_EQ(im.height, 10);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 20; ++x)
      EXPECT_EQ(im.at(x, y), x < 10 ? 40 + x + 5 + y : 0) << x << "," << y;
}

TEST_F(Process, MeasurementsRefuseShortAndByteRasters) {
  void* shortOne = Keep(Bilevel(100, 14, [](int x, int) { return x > 50; }));
  void* fifteen = Keep(Bilevel(100, 15, [](int x, int) { return x > 50; }));
  double angle = 7;
  int32_t cancel = 0;
  EXPECT_EQ(PIL_GetDeskewAngle(0, shortOne, &angle, &cancel), -1);
  EXPECT_EQ(PIL_GetDeskewAngle(0, fifteen, &angle, &cancel), 0);
  EXPECT_EQ(angle, 0.0);
  void* bytes = Keep(rsltest::Write(rsltest::Units({Bytes(10, 1), Bytes(10, 2)}), rsltest::WriteLines(2, 10, RSL_DT_BYTE))
                         .raster);
  uint32_t range[4] = {};
  EXPECT_EQ(PIL_GetDeskewAngle(0, bytes, &angle, &cancel), -1);
  EXPECT_EQ(PIL_GetAutoCropRange(0, bytes, range, &cancel), -1);
  EXPECT_EQ(PIL_GetDeskewAngle(0, nullptr, &angle, &cancel), -1);
  // The layer forms do nothing without a raster layer.
  EXPECT_EQ(PIL_GetLayerDeskewAngle(0, nullptr, &angle, &cancel), 0);
  EXPECT_EQ(PIL_GetAutoCropLayerRange(0, nullptr, range, &cancel), 0);
  EXPECT_EQ(PIL_LayerProcess(0, nullptr, nullptr, 1.0f, 1, 0, nullptr, nullptr, nullptr, nullptr, &cancel), nullptr);
}

TEST_F(Process, AutoCropKeepsAMarginOfTwo) {
  // Ink at columns 100..200 (1-based), lines 10..20.
  void* source = Keep(Bilevel(1000, 1000, [](int x, int y) { return x >= 99 && x <= 199 && y >= 10 && y <= 20; }));
  uint32_t range[4] = {};
  int32_t cancel = 0;
  ASSERT_EQ(PIL_GetAutoCropRange(0, source, range, &cancel), 0);
  EXPECT_EQ(range[0], 100u);
  EXPECT_EQ(range[1], 201u);
  EXPECT_EQ(range[2], 10u);
  EXPECT_EQ(range[3], 979u);
  void* cropped = nullptr;
  ASSERT_EQ(PIL_AutoCropRast(source, &cropped), 0);
  Keep(cropped);
  // The rectangle {98, 203, 8, 23}.
  EXPECT_EQ(RSL_GetWidth(cropped), 203 - 98 + 1);
  EXPECT_EQ(RSL_GetLength(cropped), 23 - 8 + 1);
  const Ink ink = InkOf(loadtest::ReadRaster(cropped));
  EXPECT_EQ(ink.x0, 99 - 98);
  EXPECT_EQ(ink.x1, 199 - 98);
  EXPECT_EQ(ink.y0, 10 - 8);
  EXPECT_EQ(ink.y1, 20 - 8);
}

TEST_F(Process, AutoDeskewOfANearlyStraightPageDoesNothing) {
  // A frame whose left edge leans by 0.05 degrees and a ragged right edge.
  const double lean = std::tan(0.05 * 3.14159265358979 / 180);
  void* source = Keep(FromRuns(2000, 3000, [lean](int y) {
    const int a = 200 + static_cast<int>(std::lround(y * lean));
    const int b = 1500 + (y * 7919) % 97;
    return std::vector<uint16_t>{static_cast<uint16_t>(a), static_cast<uint16_t>(a + 8), static_cast<uint16_t>(b),
                                 static_cast<uint16_t>(b + 8)};
  }));
  double angle = 0;
  int32_t cancel = 0;
  ASSERT_EQ(PIL_GetDeskewAngle(0, source, &angle, &cancel), 0);
  EXPECT_NEAR(angle, 0.05, 0.02);
  void* result = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(PIL_AutoDeskewRast(source, &result), -1);
  EXPECT_EQ(result, reinterpret_cast<void*>(0x1));
}

// A framed page made by ImageMagick, turned clockwise and loaded.
struct Frame {
  tt::TempDir dir{"deskewframe"};
  std::string path;
  void* raster = nullptr;
};

bool MakeFrame(Frame& f, const std::string& turn, const std::vector<std::string>& format) {
  f.path = f.dir / "frame.tif";
  std::vector<std::string> argv = {"/usr/bin/convert", "-size", "3000x2000", "xc:white", "-fill", "none", "-stroke", "black",
                                   "-strokewidth", "12", "-draw", "rectangle 300,250 2700,1750", "-draw",
                                   "line 600,600 2400,600", "-rotate", turn, "-threshold", "50%"};
  argv.insert(argv.end(), format.begin(), format.end());
  argv.push_back(f.path);
  if (tt::runTool(argv).status != 0) return false;
  loadtest::Opened o;
  if (!loadtest::Open(f.path, o)) return false;
  f.raster = PIL_RasterLoad(o.stream, o.header);
  return f.raster != nullptr;
}

TEST_F(Process, TurnedFrameMeasuresAndStraightens) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  struct Case {
    const char* turn;
    double expected;  // ImageMagick turns clockwise: the edges run left going down
  };
  for (const Case& c : {Case{"2.5", -2.5}, Case{"-1.2", 1.2}}) {
    Frame f;
    ASSERT_TRUE(MakeFrame(f, c.turn, {"-type", "bilevel", "-compress", "Group4"})) << c.turn;
    Keep(f.raster);
    double angle = 0;
    int32_t cancel = 0;
    ASSERT_EQ(PIL_GetDeskewAngle(0, f.raster, &angle, &cancel), 0);
    EXPECT_NEAR(angle, c.expected, 0.05) << c.turn;
    void* straight = nullptr;
    ASSERT_EQ(PIL_AutoDeskewRast(f.raster, &straight), 0) << c.turn;
    Keep(straight);
    EXPECT_EQ(RSL_GetWidth(straight), RSL_GetWidth(f.raster));
    EXPECT_EQ(RSL_GetLength(straight), RSL_GetLength(f.raster));
    double after = 9;
    ASSERT_EQ(PIL_GetDeskewAngle(0, straight, &after, &cancel), 0);
    EXPECT_LT(std::fabs(after), 0.1) << c.turn;
  }
}

TEST_F(Process, AutoFileFormsRefuseGreyAndKeepTheTarget) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  tt::TempDir dir("autofile");
  const std::string grey = dir / "grey.tif", bilevel = dir / "page.tif", out = dir / "out.tif";
  ASSERT_EQ(tt::runTool({"/usr/bin/convert", "-size", "300x200", "gradient:", "-type", "grayscale", grey}).status, 0);
  ASSERT_EQ(tt::runTool({"/usr/bin/convert", "-size", "300x200", "xc:white", "-fill", "black", "-draw",
                         "rectangle 20,20 200,150", "-rotate", "3", "-threshold", "50%", "-type", "bilevel",
                         "-compress", "Group4", bilevel})
                .status,
            0);
  tt::writeFile(out, "keep me");
  FileSpec in{}, target{};
  ASSERT_EQ(flr_PathToFileSpec(grey.c_str(), &in), 0);
  ASSERT_EQ(flr_PathToFileSpec(out.c_str(), &target), 0);
  EXPECT_EQ(PIL_AutoDeskewFile(&in, &target, kTiffG4), -1);
  EXPECT_EQ(PIL_AutoCropFile(&in, &target, kTiffG4), -1);
  EXPECT_EQ(tt::readFile(out), "keep me");
  ASSERT_EQ(flr_PathToFileSpec(bilevel.c_str(), &in), 0);
  const int32_t deskewed = PIL_AutoDeskewFile(&in, &target, kTiffG4);
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++files;
  }
  // Nothing is left behind beside the target, whatever the save answered.
  EXPECT_EQ(files, 3u);
  // The deskewed page replaces the target: a G4 TIFF of the page's size.
  ASSERT_EQ(deskewed, 0);
  EXPECT_NE(tt::readFile(out), "keep me");
  const tt::ToolResult id = tt::runTool({"identify", "-format", "%wx%h %C", out});
  EXPECT_EQ(id.out, tt::runTool({"identify", "-format", "%wx%h", bilevel}).out + " Group4");
}

}  // namespace

}  // namespace testpipe
