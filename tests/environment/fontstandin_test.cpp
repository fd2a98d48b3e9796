// The AutoCAD shape font ROMANS when no ROMANS file is installed: the
// platform's stand-in (Debian's Hershey Roman Simplex) is found under its
// name and measured as the shape font (baseline, "above" and "below"); a
// font whose size is the height of its capitals (an AutoCAD text) draws its
// capitals that high.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "font_canvas.h"
#include "tarvex02.h"
#include "tarvex22.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "reset_all.h"

namespace {

using fontcanvas::Canvas;
using fontcanvas::MapPtr;
using fontcanvas::viewMap;
using fontcanvas::workOf;

constexpr const char* kRowmans = "/usr/share/hershey-fonts/rowmans.jhf";

TEST(FontStandIn, PlatformNamesTheHersheyFileForRomansOnly) {
  if (access(kRowmans, R_OK) != 0) TARVEX_SKIP_MISSING("hershey-fonts-data");
  struct Case {
    const char* name;
    bool standsIn;
  };
  const Case cases[] = {{"ROMANS", true}, {"romans.shx", true}, {"RomanS.SHX", true},
                        {"ROMANC", false}, {"TXT", false}, {"", false}};
  for (const Case& c : cases) {
    char path[256] = "x";
    EXPECT_EQ(plat_FontStandIn(c.name, path, sizeof path) != 0, c.standsIn) << c.name;
    EXPECT_STREQ(path, c.standsIn ? kRowmans : "") << c.name;
  }
  char tiny[8];
  EXPECT_FALSE(plat_FontStandIn("ROMANS", tiny, sizeof tiny)) << "a path that does not fit";
}

class StandInFonts : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    if (access(kRowmans, R_OK) != 0) TARVEX_SKIP_MISSING("hershey-fonts-data");
    FileSpec db{};
    ASSERT_EQ(flr_PathToFileSpec((dir_ / "FONTS.FDB").c_str(), &db), 0);
    pool_ = FNT_PoolCreate(&db);
    ASSERT_NE(pool_, nullptr);
    prefs_ = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
    ASSERT_NE(prefs_, nullptr);
    saved_ = *prefs_;
    prefs_->optMode = 0;
    prefs_->textGreekingThreshold = 0;
  }
  void TearDown() override {
    if (prefs_) *prefs_ = saved_;
    if (pool_) FNT_PoolDestroy(pool_);
  }
  FontObject* make(const char* face, float size, uint32_t flags) {
    FontDesc d{};
    std::strcpy(d.primary.name, face);
    d.primary.weight = 400;
    d.size = size;
    d.widthFactor = 1.0f;
    d.vAlign = 24;
    d.flags = flags;
    return fnt_FontCreateIn(pool_, nullptr, &d);
  }

  tarvex::test::TempDir dir_{"standin"};
  FontPool* pool_ = nullptr;
  SystemPrefs* prefs_ = nullptr;
  SystemPrefs saved_{};
};

// Metrics of size 2800 twips: height, ascent, descent, external and
// internal leading, missing width. Roman Simplex: "X" 21 units above its
// baseline, "j" 7 below it, so height 28 (the Times New Roman substitute
// would have an internal leading and other proportions).
TEST_F(StandInFonts, RomansAndTxtResolveToTheStandInMeasuredAsAShapeFont) {
  for (const char* face : {"ROMANS", "romans.shx", "TXT"}) {
    FontObject* font = make(face, 2800, 0);
    ASSERT_NE(font, nullptr) << face;
    int16_t m[8] = {};
    ASSERT_EQ(FNT_FontGetFontSize(font, m), 0) << face;
    EXPECT_EQ(m[0], 2800) << face;
    EXPECT_EQ(m[1], 2100) << face;
    EXPECT_EQ(m[2], 700) << face;
    EXPECT_EQ(m[4], 0) << face;
    EXPECT_EQ(m[5], 2100) << face;
    FNT_FontDestroy(font);
  }
}

TEST_F(StandInFonts, CapitalHeightFlagMakesTheAscentTheSize) {
  struct Case {
    uint32_t flags;
    int ascent;
  };
  for (const Case c : {Case{0, 1575}, Case{FNT_FLAG_CAPHEIGHT, 2100}}) {
    FontObject* font = make("TXT", 2100, c.flags);
    ASSERT_NE(font, nullptr);
    int16_t m[8] = {};
    ASSERT_EQ(FNT_FontGetFontSize(font, m), 0);
    EXPECT_EQ(m[1], c.ascent) << "flags " << c.flags;
    FNT_FontDestroy(font);
  }
}

// The ink of "H" drawn on its baseline: from the baseline up, as high as
// the size in device pixels with the flag (three quarters of it without);
// its width is what the font measures for it less the bearings.
TEST_F(StandInFonts, CapitalsAreDrawnAsHighAsTheSizeOfAnAutoCadText) {
  MapPtr map = viewMap();
  double r = 0;
  MPL_GetResXFactor(1, 1, map.get(), &r);
  const float size = 1440.0f * 100.0f / float(r);  // 100 device pixels
  for (const bool cap : {true, false}) {
    FontObject* font = make("ROMANS", size, cap ? FNT_FLAG_CAPHEIGHT : 0);
    ASSERT_NE(font, nullptr);
    Canvas canvas(400, 300);
    ASSERT_EQ(FNT_FontSetDC(font, canvas.record(), 0, map.get()), 0);
    const MplPoint at = workOf(50, 200, map.get());
    EXPECT_EQ(FNT_FontDrawString(font, at.x, at.y, "H", 1), 0);
    FNT_FontResetDC(font);
    FNT_FontDestroy(font);
    const auto px = canvas.pixels();
    int top = 300, bottom = -1;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 400; ++x)
        if ((px[size_t(y) * 400 + size_t(x)] & 0xFFFFFF) != 0xFFFFFF) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    ASSERT_GE(bottom, 0) << "the H is drawn";
    EXPECT_NEAR(bottom, 200, 1) << "on its baseline";
    EXPECT_NEAR(bottom - top, cap ? 100 : 75, 2) << (cap ? "with" : "without") << " the flag";
  }
}

}  // namespace
