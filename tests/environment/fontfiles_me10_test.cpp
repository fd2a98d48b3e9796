// The ME10 driver on macro font files made from the format's description:
// the header's metrics, definitions of 8-bit, 16-bit and numbered codes,
// continuation lines, widths and glyph enumeration.
#include <filesystem>

#include "fontfiles_fixture.h"
#include "reset_all.h"

using fontfiles::DriverInstance;
using fontfiles::GlyphLog;
using fontfiles::TagLog;
using Points = std::vector<std::pair<double, double>>;

namespace {

// Feeds ME10 macro fonts, written as text into a temporary folder, to the driver and checks what
// comes back. load writes one file, adds it and leaves its path in path_, which the enumeration
// and file removal steps use afterwards; it has to run before a font is looked up by the name in
// its header. From there a test derives metrics into a TagLog or decodes outlines with contoursOf.
// A definition lists x,y points, and its last number is the width. dir_ is declared before d_, so
// the driver instance is destroyed first.
class Me10Files : public tarvex::test::ProcessTest {
 protected:
  void load(const std::string& name, const std::string& text) {
    path_ = dir_ / name;
    EXPECT_TRUE(tarvex::test::writeFile(path_, text));
    EXPECT_EQ(d_.add(path_), 0);
  }
  tarvex::test::TempDir dir_{"me10"};
  DriverInstance d_{FNT_TYPE_ME10};
  std::string path_;
};

// After the name, 3 comes back as tag 69, 10 as tag 68, and 8 as tag 75 and as the width of codes
// without a definition. BREAK starts a new contour, and a line that begins with blanks continues
// the definition before it.
const std::string kStd =
    "DEFINE_FONT 'Std' 3 10 8\n"
    "CHAR_LAYOUT 1 2 3\n"
    "'A' 0,0 4,10 8,0 BREAK 2,5 6,5 9\n"
    "' ' 6\n"
    "'B' 0,0 0,10\n"
    "   5,10 5,0 7\n";

TEST_F(Me10Files, HeaderGivesFaceAndMetrics) {
  load("std.mac", kStd);
  ResourceFont* f = d_.find("Std");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(d_.find("STD"), f);
  EXPECT_EQ(d_.find("std.mac"), nullptr);  // found by the name written in it
  EXPECT_STREQ(d_->fontFace(f)->name, "Std");
  EXPECT_EQ(d_->fontFace(f)->weight, 400);
  TagLog log;
  ASSERT_EQ(d_.derive(f, log), 0);
  EXPECT_EQ(log.sequence(),
            (std::vector<int>{10, 59, 65, 76, 78, 79, 80, 75, 67, 68, 69, 70, 71, 66, 53, 52, 11}));
  EXPECT_EQ(log.value(59), 3);
  EXPECT_EQ(log.value(67), 13);
  EXPECT_EQ(log.value(68), 10);
  EXPECT_EQ(log.value(69), 3);
  EXPECT_EQ(log.value(70), 2);
  EXPECT_EQ(log.value(71), 0);
  EXPECT_EQ(log.value(75), 8);
  EXPECT_EQ(log.value(53), 0);
  EXPECT_EQ(log.value(78), 0);
  EXPECT_EQ(log.value(79), 255);
  const fontfiles::TagRecord* widths = log.find(80);
  ASSERT_NE(widths, nullptr);
  // The page covers codes 0 to 255 although three are defined, so the array is indexed by the code
  // itself.
  ASSERT_EQ(widths->widths.size(), 256u);
  EXPECT_EQ(widths->widths['A'], 9);
  EXPECT_EQ(widths->widths[' '], 6);
  EXPECT_EQ(widths->widths['B'], 7);  // the last line's number
  EXPECT_EQ(widths->widths['C'], 8);  // the default width
  EXPECT_EQ(log.find(52)->cls, (std::vector<uint8_t>{0, 0, 0, 100, 0, 100, 0, 0, 0}));
}

TEST_F(Me10Files, DefinitionGivesOpenContoursBelowTheDescentLine) {
  load("std.mac", kStd);
  ResourceFont* f = d_.find("Std");
  const uint8_t* outline = nullptr;
  const int32_t size = fnt_GlyphOutlineOf(f, 'A', &outline);
  const auto contours = fontfiles::contoursOf(outline, size);
  ASSERT_EQ(contours.size(), 2u);
  EXPECT_EQ(contours[0].kind, 25u);
  // y is turned over and moved by the header's 3: 3 - 0 = 3, 3 - 10 = -7, and 3 - 5 = -2 in the
  // second contour.
  EXPECT_EQ(contours[0].points, (Points{{0, 3}, {4, -7}, {8, 3}}));
  EXPECT_EQ(contours[1].points, (Points{{2, -2}, {6, -2}}));
  // A definition continued on a line that begins with a blank.
  const int32_t sizeB = fnt_GlyphOutlineOf(f, 'B', &outline);
  const auto b = fontfiles::contoursOf(outline, sizeB);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].points, (Points{{0, 3}, {0, -7}, {5, -7}, {5, 3}}));
  // The blank has a width and no points; a code without definition has nothing.
  EXPECT_EQ(fnt_GlyphOutlineOf(f, ' ', &outline), 0);
  EXPECT_EQ(fnt_GlyphOutlineOf(f, 'Z', &outline), -1);
}

TEST_F(Me10Files, EnumerationOfOneCode) {
  load("std.mac", kStd);
  GlyphLog log;
  ASSERT_EQ(d_.enumerate(path_, 65, 65, log), 0);
  ASSERT_EQ(log.glyphs.size(), 1u);
  EXPECT_EQ(log.glyphs[0].code, 'A');
  EXPECT_EQ(log.glyphs[0].lengths, (std::vector<int32_t>{3, 2}));
  const int u = 4096;
  EXPECT_EQ(log.glyphs[0].points,
            (std::vector<int32_t>{0, 3 * u, 4 * u, -7 * u, 8 * u, 3 * u, 2 * u, -2 * u, 6 * u, -2 * u}));
  GlyphLog all;
  ASSERT_EQ(d_.enumerate(path_, 0, 0xFFFF, all), 0);
  EXPECT_EQ(all.glyphs.size(), 2u);  // "A" and "B"; the blank has no points
  EXPECT_EQ(d_.enumerate(dir_ / "missing.mac", 0, 0xFFFF, all), -1);
}

TEST_F(Me10Files, SixteenBitAndNumberedCodes) {
  load("kanji.mac",
       "DEFINE_FONT 'Kanji.Font' 2 8 10\nCHAR_LAYOUT\n"
       "'\x81\x40' 0,0 3,3 12\n"
       "'\x81\x50' 0,0 1,1 11\n"
       "(CHR 66) 0,0 2,2 5\n");
  ResourceFont* f = d_.find("kanji");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(d_.find("Kanji.Font"), f);
  TagLog log;
  ASSERT_EQ(d_.derive(f, log), 0);
  EXPECT_EQ(log.value(53), 128);
  // Pages newest first: 0x8100 to 0x81FF, then 0 to 255.
  std::vector<int> ranges;
  std::vector<std::vector<uint16_t>> widths;
  // TagLog's value and find return one record per tag, too little for two pages, so the whole
  // stream is walked. Widths are then indexed by the code less the first of its page: 0x8140 -
  // 0x8100 = 0x40.
  for (const auto& t : log.tags) {
    if (t.tag == 78 || t.tag == 79) ranges.push_back(t.value);
    if (t.tag == 80) widths.push_back(t.widths);
  }
  EXPECT_EQ(ranges, (std::vector<int>{0x8100, 0x81FF, 0, 255}));
  ASSERT_EQ(widths.size(), 2u);
  EXPECT_EQ(widths[0][0x40], 12);
  EXPECT_EQ(widths[0][0x50], 11);
  EXPECT_EQ(widths[0][0x41], 10);
  EXPECT_EQ(widths[1]['B'], 5);
  const uint8_t* outline = nullptr;
  EXPECT_GT(fnt_GlyphOutlineOf(f, 0x8140, &outline), 0);
  EXPECT_GT(fnt_GlyphOutlineOf(f, 'B', &outline), 0);
}

TEST_F(Me10Files, OutlinesAreKeptWhenTheFileGoes) {
  load("std.mac", kStd);
  ResourceFont* f = d_.find("Std");
  const uint8_t* first = nullptr;
  const int32_t size = fnt_GlyphOutlineOf(f, 'A', &first);
  // The outline has to be requested once before this, as that request is what makes the driver
  // keep it.
  std::filesystem::remove(path_);
  const uint8_t* again = nullptr;
  EXPECT_EQ(fnt_GlyphOutlineOf(f, 'A', &again), size);
  EXPECT_EQ(again, first);
}

TEST_F(Me10Files, BadHeadersAndHugeDefinitions) {
  // No quoted name: not registered.
  const std::string bad = dir_ / "bad.mac";
  ASSERT_TRUE(tarvex::test::writeFile(bad, "DEFINE_FONT Std 3 10 8\nCHAR_LAYOUT\n"));
  EXPECT_EQ(d_.add(bad), -1);
  // A long name is cut to the 31 bytes of a face name; missing numbers are 0.
  std::string text = "DEFINE_FONT '" + std::string(40, 'n') + "'\nCHAR_LAYOUT\n'A'";
  // 20000 points of 8 bytes make about 160000 bytes, well past the 60000 an outline may take here,
  // so the cut is reached.
  for (int i = 0; i < 20000; ++i) text += " 1,1";
  text += " 5\n";
  load("long.mac", text);
  ResourceFont* f = d_.find(std::string(31, 'n').c_str());
  ASSERT_NE(f, nullptr);
  TagLog log;
  ASSERT_EQ(d_.derive(f, log), 0);
  EXPECT_EQ(log.value(67), 0);
  // The outline stops at the shared buffer's size.
  const uint8_t* outline = nullptr;
  const int32_t size = fnt_GlyphOutlineOf(f, 'A', &outline);
  EXPECT_GT(size, 0);
  EXPECT_LE(size, 60000);
  // contoursOf reports a contour size that runs past the end, so the cut outline must still carry
  // a size that fits.
  EXPECT_EQ(fontfiles::contoursOf(outline, size).size(), 1u);
}

// Both keywords are needed, DEFINE_FONT first; blanks before CHAR_LAYOUT and CR LF line ends are
// accepted.
TEST(Me10Driver, Probe) {
  DriverInstance d(FNT_TYPE_ME10);
  EXPECT_EQ(d.probe("DEFINE_FONT 'x' 1 2 3\nCHAR_LAYOUT\n"), 1);
  EXPECT_EQ(d.probe("DEFINE_FONT 'x' 1 2 3\r\n  CHAR_LAYOUT 1\r\n"), 1);
  EXPECT_EQ(d.probe("CHAR_LAYOUT\nDEFINE_FONT 'x' 1 2 3\n"), 0);
  EXPECT_EQ(d.probe("DEFINE_FONT 'x' 1 2 3\n"), 0);
  EXPECT_EQ(d.probe(""), 0);
}

}  // namespace
