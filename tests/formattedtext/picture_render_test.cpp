// Pictures drawn into a page: a metafile made by a generator script of
// its own (tests/formattedtext/data/make_wmf.py) is embedded in RTF, laid
// out and drawn at 200 dots per inch, and compared pixel by pixel with
// libwmf's reading of the same metafile (wmf2svg, rasterised by
// ImageMagick): at the goal size, scaled, cropped on each side (shifted and
// clipped to the visible part); damaged data and pictures of formats that
// are not decoded show the light grey frame instead.
#include <array>

#include "page_bitmap.h"

namespace tarvex::test {
namespace {

const std::string kPictureRenderData = TARVEX_TEST_DATA;

// Colours the picture uses, and the grey of the frame.
enum Ink { kWhite, kBlue, kRed, kBlack, kGrey, kInks };
constexpr std::array<uint32_t, kInks> kInkColour = {0xFFFFFF, 0x0000FF, 0xFF0000, 0x000000, 0xC0C0C0};

Ink inkOf(uint32_t rgb) {
  Ink best = kWhite;
  int64_t bestDistance = INT64_MAX;
  for (int i = 0; i < kInks; ++i) {
    int64_t d = 0;
    for (int shift : {0, 8, 16}) {
      const int64_t a = (rgb >> shift) & 0xFF, b = (kInkColour[static_cast<size_t>(i)] >> shift) & 0xFF;
      d += (a - b) * (a - b);
    }
    if (d < bestDistance) {
      bestDistance = d;
      best = static_cast<Ink>(i);
    }
  }
  return best;
}

std::string pictureRenderHex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A page of 3 x 2.5 inches with half-inch margins holding one picture: its
// top left corner lands on pixel (100, 100).
std::string pageWith(const std::string& pictureWords, const std::string& data) {
  return "{\\rtf1\\paperw4320\\paperh3600\\margl720\\margr720\\margt720\\margb720 {\\pict" + pictureWords + " " +
         pictureRenderHex(data) + "}\\par}";
}

class EtxPictureRender : public PageBitmap {
 protected:
  void SetUp() override {
    PageBitmap::SetUp();
    if (!haveTool(kPython) || !haveTool("wmf2svg")) TARVEX_SKIP_MISSING("python3 and wmf2svg (libwmf-bin)");
    ASSERT_FALSE(kPictureRenderData.empty()) << "TARVEX_TEST_DATA";
    ASSERT_EQ(runTool({kPython, kPictureRenderData + "/make_wmf.py", dir_ / "bare.wmf"}).status, 0);
    ASSERT_EQ(runTool({kPython, kPictureRenderData + "/make_wmf.py", dir_ / "placeable.wmf", "placeable"}).status, 0);
    ASSERT_EQ(runTool({"wmf2svg", "-o", dir_ / "picture.svg", dir_ / "placeable.wmf"}).status, 0);
    metafile_ = readFile(dir_ / "bare.wmf");
    ASSERT_GT(metafile_.size(), 18u);
  }
  // libwmf's picture rasterised at w x h pixels, then the part (x, y, cw, ch).
  std::vector<Ink> reference(int w, int h, int x, int y, int cw, int ch) {
    const std::string raw = dir_ / "reference.rgb";
    const std::string size = std::to_string(w) + "x" + std::to_string(h) + "!";
    const std::string crop = std::to_string(cw) + "x" + std::to_string(ch) + "+" + std::to_string(x) + "+" +
                             std::to_string(y);
    // ImageMagick hands the SVG to its renderer through a link to it in its
    // temporary folder, which it leaves behind: the test's own folder.
    const ToolResult r = runTool({"/usr/bin/convert", "-define", "registry:temporary-path=" + dir_.path(), "-background",
                                  "white", dir_ / "picture.svg", "-resize", size, "-crop", crop, "+repage", "-depth",
                                  "8", "rgb:" + raw});
    std::vector<Ink> out;
    if (r.status != 0) return out;
    const std::string bytes = readFile(raw);
    for (size_t i = 0; i + 2 < bytes.size(); i += 3) {
      const auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + k])); };
      out.push_back(inkOf(b(0) << 16 | b(1) << 8 | b(2)));
    }
    return out;
  }

  TempDir dir_;
  std::string metafile_;
};

TEST_F(EtxPictureRender, MetafileMatchesLibwmfAtGoalSizeScaleAndCrop) {
  struct Case {
    const char* name;
    const char* words;
    int drawnW, drawnH;      // the metafile's size on the page (pixels)
    int shownX, shownW;      // the visible part of it
  };
  const Case cases[] = {
      {"goal size", "\\wmetafile8\\picwgoal2880\\pichgoal1440", 400, 200, 0, 400},
      {"half width", "\\wmetafile8\\picwgoal2880\\pichgoal1440\\picscalex50", 200, 200, 0, 200},
      {"double height", "\\wmetafile8\\picwgoal2880\\pichgoal720\\picscaley200", 400, 200, 0, 400},
      {"cropped left", "\\wmetafile8\\picwgoal2880\\pichgoal1440\\piccropl720", 400, 200, 100, 300},
      {"cropped right", "\\wmetafile8\\picwgoal2880\\pichgoal1440\\piccropr720", 400, 200, 0, 300},
      {"cropped and scaled", "\\wmetafile8\\picwgoal2880\\pichgoal1440\\piccropl720\\picscalex50", 200, 200, 50,
       150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    ASSERT_EQ(drawSheet(pageWith(c.words, metafile_)), 0);
    const std::vector<Ink> want = reference(c.drawnW, c.drawnH, c.shownX, 0, c.shownW, c.drawnH);
    ASSERT_EQ(want.size(), static_cast<size_t>(c.shownW) * static_cast<size_t>(c.drawnH));
    // Inside the visible box: libwmf's pixels, up to the edges' rounding
    // and the one-pixel outlines our reader gives shapes drawn without a pen.
    int differ = 0;
    for (int y = 0; y < c.drawnH; ++y)
      for (int x = 0; x < c.shownW; ++x)
        if (inkOf(pixel(100 + x, 100 + y)) != want[static_cast<size_t>(y * c.shownW + x)]) ++differ;
    EXPECT_LT(differ, c.shownW * c.drawnH * 5 / 100) << differ << " pixels differ";
    // Outside it (inside the page's frame): nothing of the picture.
    int outside = 0;
    for (int y = 5; y < height() - 5; ++y)
      for (int x = 5; x < width() - 5; ++x) {
        const bool inBox = x >= 99 && x <= 100 + c.shownW && y >= 99 && y <= 100 + c.drawnH;
        const Ink k = inkOf(pixel(x, y));
        if (!inBox && (k == kBlue || k == kRed || k == kBlack)) ++outside;
      }
    EXPECT_EQ(outside, 0);
  }
}

// Damaged metafile data, and a picture kind that is not decoded, draw the
// light grey 15-twip frame of the picture's size and nothing else.
TEST_F(EtxPictureRender, UndrawablePicturesShowTheGreyFrame) {
  struct Case {
    const char* name;
    const char* words;
    std::string data;
  };
  const Case cases[] = {
      {"damaged", "\\wmetafile8\\picwgoal2880\\pichgoal1440", "0102"},
      {"truncated header", "\\wmetafile8\\picwgoal2880\\pichgoal1440", metafile_.substr(0, 10)},
      // The header and the window records, then a record cut short: nothing drawn.
      {"records cut short", "\\wmetafile8\\picwgoal2880\\pichgoal1440", metafile_.substr(0, 60)},
      // A record that claims more words than the data holds.
      {"record longer than the data", "\\wmetafile8\\picwgoal2880\\pichgoal1440",
       metafile_.substr(0, 18) + std::string("\xff\xff\x00\x00\x1b\x04", 6) + metafile_.substr(24)},
      {"device-independent bitmap", "\\dibitmap0\\picwgoal2880\\pichgoal1440", metafile_},
      {"no data", "\\wmetafile8\\picwgoal2880\\pichgoal1440", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    ASSERT_EQ(drawSheet(pageWith(c.words, c.data)), 0);
    int left = width(), top = height(), right = -1, bottom = -1, coloured = 0;
    for (int y = 5; y < height() - 5; ++y)
      for (int x = 5; x < width() - 5; ++x) {
        const Ink k = inkOf(pixel(x, y));
        if (k == kBlue || k == kRed) ++coloured;
        if (k != kGrey) continue;
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    EXPECT_EQ(coloured, 0);
    EXPECT_NEAR(left, 100, 2);
    EXPECT_NEAR(top, 100, 2);
    EXPECT_NEAR(right, 500, 3);
    EXPECT_NEAR(bottom, 300, 3);
    // A frame: the middle stays white.
    EXPECT_EQ(inkOf(pixel(300, 200)), kWhite);
  }
}

}  // namespace
}  // namespace tarvex::test
