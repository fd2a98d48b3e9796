// Glyphs of font files through the library's front: FNT_EnumGlyphs finds a
// file missing from the given folder in the font search path, and
// FNT_GetGlyphOutline copies the first glyph of one character.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tarvex02.h"
#include "tarvex22.h"
#include "tarvex_test.h"

namespace {

const char kStd[] =
    "DEFINE_FONT 'Std' 3 10 8\n"
    "CHAR_LAYOUT 1 2 3\n"
    "'A' 0,0 4,10 8,0 BREAK 2,5 6,5 9\n"
    "'B' 0,0 0,10 5,10 5,0 7\n";

struct Codes {
  std::vector<uint16_t> codes;
  std::vector<int32_t> counts;
};

int32_t record(void* context, int32_t, uint16_t code, const int32_t*, int32_t n, const int32_t*,
               int32_t) {
  auto* c = static_cast<Codes*>(context);
  c->codes.push_back(code);
  c->counts.push_back(n);
  return 0;
}

TEST(FontGlyphs, EnumerationLooksInTheSearchPath) {
  tarvex::test::TempDir fonts("fontglyphs"), elsewhere("fontglyphs");
  ASSERT_TRUE(tarvex::test::writeFile(fonts / "std.mac", kStd));
  auto* prefs = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  ASSERT_NE(prefs, nullptr);
  const SystemPrefs saved = *prefs;
  std::snprintf(prefs->fontSearchPath, sizeof prefs->fontSearchPath, "%s", fonts.path().c_str());
  FileSpec spec{};
  ASSERT_EQ(flr_PathToFileSpec((elsewhere / "std.mac").c_str(), &spec), 0);
  Codes got;
  EXPECT_EQ(FNT_EnumGlyphs(&spec, 'A', 'Z', record, &got), 0);
  EXPECT_EQ(got.codes, (std::vector<uint16_t>{'A', 'B'}));
  EXPECT_EQ(got.counts, (std::vector<int32_t>{5, 4}));
  FileSpec missing{};
  ASSERT_EQ(flr_PathToFileSpec((elsewhere / "none.mac").c_str(), &missing), 0);
  EXPECT_EQ(FNT_EnumGlyphs(&missing, 0, 255, record, &got), -1);
  ASSERT_TRUE(tarvex::test::writeFile(elsewhere / "junk.bin", "no font at all"));
  FileSpec junk{};
  ASSERT_EQ(flr_PathToFileSpec((elsewhere / "junk.bin").c_str(), &junk), 0);
  EXPECT_EQ(FNT_EnumGlyphs(&junk, 0, 255, record, &got), -1);
  *prefs = saved;
}

TEST(FontGlyphs, OutlineOfOneCharacter) {
  tarvex::test::TempDir dir("fontglyphs");
  ASSERT_TRUE(tarvex::test::writeFile(dir / "std.mac", kStd));
  std::vector<int32_t> points(2 * FNT_GLYPH_MAX_POINTS);
  std::vector<uint16_t> lengths(FNT_GLYPH_MAX_LINES);
  uint16_t n = 0, lines = 0;
  ASSERT_EQ(FNT_GetGlyphOutline((dir / "std.mac").c_str(), 'A', points.data(), &n, lengths.data(),
                                &lines),
            0);
  EXPECT_EQ(n, 5);
  ASSERT_EQ(lines, 2);
  EXPECT_EQ(lengths[0], 3);
  EXPECT_EQ(lengths[1], 2);
  // 1/4096 font units: the apex (4, 10) stands 10 units above (0, 0).
  EXPECT_EQ(points[2] - points[0], 4 * 4096);
  EXPECT_EQ(points[3] - points[1], -10 * 4096);
  EXPECT_EQ(FNT_GetGlyphOutline((dir / "std.mac").c_str(), 'Q', points.data(), &n, lengths.data(),
                                &lines),
            -1);
  EXPECT_EQ(n, 0);
}

}  // namespace
