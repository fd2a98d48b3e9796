// Rendering text objects into an in-memory bitmap through a vector layer's
// view (200 dots per inch, 4096 work units a pixel): runs in the outline
// fonts that stand for Arial and Times New Roman, raised and lowered runs,
// a special character, the clip of the device context, and
// objects that draw nothing. The expected ink is computed from the glyph
// boxes and advances python3-fonttools reads from the font files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "etx_tokens.h"
#include "page_bitmap.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex_test.h"
#include "tarvexplat.h"

namespace tarvex::test {
namespace {

constexpr int kW = 600, kH = 200;
constexpr int32_t kUnit = 4096;        // work units per display pixel
constexpr double kPixelsPerTwip = 200.0 / 1440.0;

struct Glyph {
  double advance = 0;
  bool inked = false;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};
struct FontData {
  double unitsPerEm = 0;
  std::vector<Glyph> glyphs;
};

// Advances and glyph boxes of the characters of a UTF-8 text in a font file.
FontData fontData(const std::string& font, const std::string& text) {
  TempDir dir;
  const std::string script = dir / "glyphs.py";
  writeFile(script,
            "import sys\n"
            "from fontTools.ttLib import TTFont\n"
            "f = TTFont(sys.argv[1])\n"
            "cmap = f.getBestCmap(); hmtx = f['hmtx']; glyf = f['glyf']\n"
            "print(f['head'].unitsPerEm)\n"
            "for ch in sys.argv[2]:\n"
            "    name = cmap[ord(ch)]; g = glyf[name]\n"
            "    if g.numberOfContours == 0: print(hmtx[name][0], 0, 0, 0, 0, 0)\n"
            "    else: print(hmtx[name][0], 1, g.xMin, g.yMin, g.xMax, g.yMax)\n");
  ToolResult r = runTool({kPython, script, font, text});
  FontData out;
  if (r.status != 0) return out;
  std::istringstream in(r.out);
  in >> out.unitsPerEm;
  Glyph g;
  int inked = 0;
  while (in >> g.advance >> inked >> g.xMin >> g.yMin >> g.xMax >> g.yMax) {
    g.inked = inked != 0;
    out.glyphs.push_back(g);
  }
  return out;
}

std::string fontFile(const char* family, const char* expected) {
  ToolResult r = runTool({"fc-match", "-f", "%{file}", family});
  return r.status == 0 && r.out.find(expected) != std::string::npos ? r.out : std::string();
}

size_t countUtf8(const std::string& s) {
  return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

bool haveFontTools() { return runTool({kPython, "-c", "import fontTools"}).status == 0; }

// A box in display pixels; empty when left > right.
struct Box {
  double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
  bool empty() const { return left > right; }
};

// The ink a text leaves with its baseline at (x, baseline) and em pixels
// per em.
Box expectedInk(const FontData& f, double x, double baseline, double em) {
  Box b;
  const double s = em / f.unitsPerEm;
  double pen = x;
  for (const Glyph& g : f.glyphs) {
    if (g.inked) {
      b.left = std::min(b.left, pen + g.xMin * s);
      b.right = std::max(b.right, pen + g.xMax * s);
      b.top = std::min(b.top, baseline - g.yMax * s);
      b.bottom = std::max(b.bottom, baseline - g.yMin * s);
    }
    pen += g.advance * s;
  }
  return b;
}

// The bitmap fixture at this file's size; fonts are reset after each test.
class EtxRender : public PageBitmap {
 protected:
  int width() const override { return kW; }
  int height() const override { return kH; }
  void TearDown() override {
    PageBitmap::TearDown();
    plat_ResetGdi();
  }
  // The box of the pixels that are not white.
  Box ink() const {
    int w = 0, h = 0;
    const uint32_t* p = plat_DcPixels(dc_, &w, &h);
    Box b;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if ((p[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF) != 0xFFFFFF) {
          b.left = std::min<double>(b.left, x);
          b.right = std::max<double>(b.right, x + 1);
          b.top = std::min<double>(b.top, y);
          b.bottom = std::max<double>(b.bottom, y + 1);
        }
    return b;
  }
  int32_t render(void* object, int x, int y) {
    const FtxtPlacement p{x * kUnit, y * kUnit, 1.0f, 1.0f, 0};
    return ETX_ObjRender(object, nullptr, layer_, dc_, &display_, &p);
  }
};

struct RenderDoc {
  TokenSource* s;
  explicit RenderDoc(const std::string& rtf) : s(build(rtfTokens(rtf))) {}
  ~RenderDoc() { ETX_SrcDestroy(s); }
  std::vector<void*> of(int32_t type) const { return objectsOf(etx_SrcRoot(s), type); }
};

// Runs and special characters land where their glyphs put ink: the
// baseline at the placement's top plus the ascent (raised by the ascent for
// superscript, lowered by it for subscript, both drawn smaller by their
// format's size factor), each character one advance after the last.
TEST_F(EtxRender, TextLandsWhereItsGlyphsPutInk) {
  if (!haveFontTools()) TARVEX_SKIP_MISSING("python3-fonttools");
  struct Case {
    const char* name;
    const char* family;
    const char* file;       // the font file fc-match must pick
    const char* rtf;        // the body after the font table
    double points;          // the size
    int32_t type;           // the object drawn
    std::string text;       // its characters
    int baselineShift;      // in ascents: -1 raised, 1 lowered
    int x, y;               // the placement in pixels
  };
  const std::vector<Case> cases = {
      {"sans", "Arial", "LiberationSans-Regular", "\\f0\\fs24 Hamburg}", 12, 43, "Hamburg", 0, 20, 40},
      {"sans moved", "Arial", "LiberationSans-Regular", "\\f0\\fs24 Hamburg}", 12, 43, "Hamburg", 0, 250, 90},
      {"serif", "Times New Roman", "LiberationSerif-Regular", "\\f1\\fs24 Quixotic}", 12, 43, "Quixotic", 0, 30, 50},
      {"large", "Arial", "LiberationSans-Regular", "\\f0\\fs48 Wave}", 24, 43, "Wave", 0, 40, 30},
      {"raised", "Arial", "LiberationSans-Regular", "\\f0\\fs24\\super up}", 12, 43, "up", -1, 60, 60},
      {"lowered", "Arial", "LiberationSans-Regular", "\\f0\\fs24\\sub down}", 12, 43, "down", 1, 60, 20},
      {"em dash", "Arial", "LiberationSans-Regular", "\\f0\\fs24\\emdash}", 12, 44, "\u2014", 0, 100, 50},
      // The non-breaking hyphen (a spreadsheet's minus sign) draws the hyphen.
      {"non-breaking hyphen", "Arial", "LiberationSans-Regular", "\\f0\\fs24\\_}", 12, 44, "-", 0, 100, 50},
      // A font's character set decides the code page of its bytes.
      {"cyrillic", "Arial", "LiberationSans-Regular", "\\f2\\fs24 \\'ca\\'ee\\'ec}", 12, 43, "\u041A\u043E\u043C", 0,
       40, 50},
      {"central european", "Times New Roman", "LiberationSerif-Regular", "\\f3\\fs24 p\\'f8ed}", 12, 43,
       "p\u0159ed", 0, 40, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = fontFile(c.family, c.file);
    if (file.empty()) TARVEX_SKIP_MISSING("fonts-liberation2 for the standard faces");
    const FontData font = fontData(file, c.text);
    ASSERT_EQ(font.glyphs.size(), countUtf8(c.text));
    RenderDoc d(std::string("{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}"
                      "{\\f2\\fswiss\\fcharset204 Arial;}{\\f3\\froman\\fcharset238 Times New Roman;}}") +
          c.rtf);
    const std::vector<void*> objects = d.of(c.type);
    ASSERT_EQ(objects.size(), 1u);
    EtxMetrics m{};
    ASSERT_EQ(etx_ObjMetrics(objects[0], &m), 0);
    ASSERT_GT(m.ascent, 0);
    clear();
    ASSERT_EQ(render(objects[0], c.x, c.y), 0);
    const Box got = ink();
    ASSERT_FALSE(got.empty());
    // Raised and lowered text is drawn smaller by its format's size factor.
    EtxCharInfo info{};
    ASSERT_EQ(etx_CharFormatInfo(etx_ObjAttributeObject(objects[0]), &info), 0);
    const double em = c.points * 20.0 * info.sizeFactor / 1000.0 * kPixelsPerTwip;
    const double ascent = m.ascent * kPixelsPerTwip;
    const double baseline = c.y + ascent + c.baselineShift * ascent;
    const Box want = expectedInk(font, c.x, baseline, em);
    // Whole-pixel advances and edge shading: a pixel and a half, and half a
    // pixel more per character along the line.
    const double across = 1.5 + 0.5 * static_cast<double>(font.glyphs.size());
    EXPECT_NEAR(got.left, want.left, 1.5);
    EXPECT_NEAR(got.right, want.right, across);
    EXPECT_NEAR(got.top, want.top, 1.5);
    EXPECT_NEAR(got.bottom, want.bottom, 1.5);
  }
}

// Drawing stays inside the clip of the device context, and what lies inside
// it is drawn as without a clip.
TEST_F(EtxRender, InkStaysInsideTheClip) {
  RenderDoc d("{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs48 Hamburgefonstiv}");
  void* run = d.of(43).at(0);
  ASSERT_EQ(render(run, 20, 40), 0);
  const Box whole = ink();
  ASSERT_FALSE(whole.empty());
  const int cut = static_cast<int>((whole.left + whole.right) / 2);
  struct Case {
    RECT clip;
  };
  for (const Case& c : {Case{{0, 0, cut, kH}}, Case{{cut, 0, kW, kH}}, Case{{0, 0, kW, static_cast<int>(whole.top) + 5}}}) {
    clear();
    HRGN region = CreateRectRgn(c.clip.left, c.clip.top, c.clip.right, c.clip.bottom);
    SelectClipRgn(dc_, region);
    ASSERT_EQ(render(run, 20, 40), 0);
    SelectClipRgn(dc_, nullptr);
    DeleteObject(region);
    const Box got = ink();
    ASSERT_FALSE(got.empty()) << c.clip.left;
    EXPECT_GE(got.left, c.clip.left);
    EXPECT_LE(got.right, c.clip.right);
    EXPECT_GE(got.top, c.clip.top);
    EXPECT_LE(got.bottom, c.clip.bottom);
  }
}

// Objects without a drawing of their own leave the bitmap white; null is
// refused.
TEST_F(EtxRender, StructureObjectsDrawNothing) {
  RenderDoc d("{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs24 a\\par\\sect b}");
  for (int32_t type : {42, 39, 38}) {
    const std::vector<void*> objects = d.of(type);
    ASSERT_FALSE(objects.empty()) << type;
    clear();
    EXPECT_EQ(render(objects[0], 20, 40), 0) << type;
    EXPECT_TRUE(ink().empty()) << type;
  }
  // The root container neither.
  clear();
  EXPECT_EQ(render(etx_SrcRoot(d.s), 20, 40), 0);
  EXPECT_TRUE(ink().empty());
  EXPECT_EQ(render(nullptr, 0, 0), -1);
}

}  // namespace
}  // namespace tarvex::test
