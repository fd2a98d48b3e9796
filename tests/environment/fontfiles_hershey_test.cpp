// The Hershey driver and the built-in stroke font: finding fonts, the
// metrics stream, glyph parsing, the files of Debian's hershey-fonts-data,
// and files that test the index's limits.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "fontfiles_fixture.h"
#include "reset_all.h"

using fontfiles::DriverInstance;
using fontfiles::GlyphLog;
using fontfiles::TagLog;

namespace {

// Runs the Hershey driver through the driver table and checks both its built-in stroke font and
// .jhf files read from disk. A test adds a file, finds its font, then derives the metrics into a
// TagLog or fetches outlines and decodes them with contoursOf; a file font has to be added before
// it can be found. Glyph texts are pairs of letters: the first pair holds the left and right
// bearings, a blank with R lifts the pen, and other pairs are points. Expected widths and
// coordinates come from subtracting letter codes. Glyph n of a file, counted from 0, has code 32 +
// n.
constexpr const char* kDebianHershey = "/usr/share/hershey-fonts";

// The head takes eight columns, five for the number and three for the count of pairs, and the
// count includes the bearing pair. For "JZ" the count is 1, for "JZRFRT" it is 3.
std::string glyphLine(int number, const std::string& text) {
  char head[16];
  std::snprintf(head, sizeof head, "%5d%3d", number, int(text.size() / 2));
  return std::string(head) + text + "\n";
}

// The built-in name needs its exact spelling, so a prefix or another letter case finds nothing;
// file fonts are found in any case.
TEST(HersheyDriver, BuiltinFoundOnlyInItsLetterCase) {
  DriverInstance d(FNT_TYPE_HERSHEY);
  ASSERT_TRUE(d.ok());
  ResourceFont* f = d.find("TVLineDraw");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->type, FNT_TYPE_HERSHEY);
  EXPECT_STREQ(d->fontFace(f)->name, "TVLineDraw");
  EXPECT_EQ(d->fontFace(f)->weight, 400);
  for (const char* other : {"tvlinedraw", "TVLINEDRAW", "TvLineDraw", "TVLineDra", ""}) {
    EXPECT_EQ(d.find(other), nullptr) << other;
  }
}

TEST(HersheyDriver, BuiltinDeriveFontTagsAndValues) {
  DriverInstance d(FNT_TYPE_HERSHEY);
  TagLog log;
  ASSERT_EQ(d.derive(d.find("TVLineDraw"), log), 0);
  EXPECT_EQ(log.sequence(),
            (std::vector<int>{10, 59, 53, 65, 77, 78, 79, 80, 75, 67, 68, 69, 70, 71, 66, 52, 11}));
  // TagLog records tag 80 as the first width of its range: "Ca" gives 97 - 67 = 30. Tag 67 is the
  // sum of 68 and 69, 34 + 10 = 44, and 79 is the code of the last of 95 glyphs, 31 + 95 = 126.
  const std::map<int, int> values = {{59, 2},  {53, 0},  {78, 32}, {79, 126}, {80, 30},
                                     {75, 30}, {67, 44}, {68, 34}, {69, 10},  {70, 6},
                                     {71, 8}};
  for (auto [tag, value] : values) EXPECT_EQ(log.value(tag), value) << "tag " << tag;
  const fontfiles::TagRecord* cls = log.find(52);
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(cls->cls, (std::vector<uint8_t>{0, 0, 0, 100, 0, 100, 0, 0, 0}));
}

TEST(HersheyDriver, BuiltinGivenGlyphsExact) {
  const std::map<int, std::string> given = {
      {32, "Ca"},
      {48, "CaU>O8I8C>CVI\\O\\UVU> RC\\U8"},
      {49, "CaG>M8M\\ RG\\S\\"},
      {72, "CaC8C\\ RCJUJ RU\\U8"},
      {88, "CaC8U\\ RC\\U8"},
      {103, "CaCbIhOhUbUPOJIJCPCVI\\O\\UW"},
      {77, "CaC\\C8LJU8U\\"},
  };
  for (auto& [code, text] : given) EXPECT_EQ(fnt_StrokeFontGlyph(uint16_t(code)), text) << code;
  EXPECT_EQ(fnt_StrokeFontGlyph(31), nullptr);
  EXPECT_EQ(fnt_StrokeFontGlyph(127), nullptr);
}

// Every glyph of the built-in font: bearings "Ca", pairs inside the cell
// (x 0 to 18, cap top to descender; only "!" one unit above the cap top),
// and every character but the blank draws something.
TEST(HersheyDriver, BuiltinGlyphsStayInTheCell) {
  for (int code = 32; code <= 126; ++code) {
    const std::string text = fnt_StrokeFontGlyph(uint16_t(code));
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(0, 2), "Ca") << code;
    EXPECT_EQ(text.size() % 2, 0u) << code;
    int points = 0;
    for (size_t i = 2; i + 1 < text.size(); i += 2) {
      // The pen-up pair has to be skipped before the range checks, as a blank, code 32, lies below
      // C and would fail them.
      if (text[i] == ' ' && text[i + 1] == 'R') continue;
      ++points;
      EXPECT_GE(text[i], 'C') << code;
      EXPECT_LE(text[i], 'U') << code;
      EXPECT_GE(text[i + 1], code == '!' ? '7' : '8') << code;
      EXPECT_LE(text[i + 1], 'h') << code;
    }
    uint8_t outline[4096];
    const int32_t size = fnt_HersheyParseGlyph(text.data(), int32_t(text.size()), outline,
                                               int32_t(sizeof outline));
    if (code == ' ') {
      EXPECT_EQ(size, 0);
      continue;
    }
    EXPECT_GT(points, 1) << code;
    ASSERT_GT(size, 0) << code;
    int parsed = 0;
    for (const auto& c : fontfiles::contoursOf(outline, size)) {
      EXPECT_EQ(c.kind, 25u);
      for (auto [x, y] : c.points) {
        EXPECT_TRUE(x >= 0 && x <= 18 && y >= -39 && y <= 10) << code << ": " << x << "," << y;
        ++parsed;
      }
    }
    EXPECT_EQ(parsed, points) << code;
  }
}

TEST(HersheyDriver, GlyphParsing) {
  uint8_t outline[1024];
  // The blank has no points: nothing to draw.
  EXPECT_EQ(fnt_HersheyParseGlyph("JZ", 2, outline, sizeof outline), 0);
  // "H" of the built-in font: three open strokes of two points each.
  const char* h = "CaC8C\\ RCJUJ RU\\U8";
  const int32_t size = fnt_HersheyParseGlyph(h, int32_t(std::strlen(h)), outline, sizeof outline);
  const auto contours = fontfiles::contoursOf(outline, size);
  ASSERT_EQ(contours.size(), 3u);
  // A contour of two points takes 28 bytes: 16 for its size, kind and start point, 4 for the head
  // of the point record and 8 for the second point.
  EXPECT_EQ(size, 3 * 28);
  EXPECT_EQ(contours[0].points, (std::vector<std::pair<double, double>>{{0, -38}, {0, -2}}));
  EXPECT_EQ(contours[1].points, (std::vector<std::pair<double, double>>{{0, -20}, {18, -20}}));
  // Points relative to the left bearing; y is the letter's code less that of "^".
  const int32_t s2 = fnt_HersheyParseGlyph("MWRFRT", 6, outline, sizeof outline);
  const auto c2 = fontfiles::contoursOf(outline, s2);
  ASSERT_EQ(c2.size(), 1u);
  EXPECT_EQ(c2[0].points, (std::vector<std::pair<double, double>>{{5, -24}, {5, -10}}));
  // Too small a buffer is refused, never written past.
  EXPECT_EQ(fnt_HersheyParseGlyph(h, int32_t(std::strlen(h)), outline, 10), -1);
}

TEST(HersheyDriver, BlankOfTheBuiltinFontHasNothingToDraw) {
  DriverInstance d(FNT_TYPE_HERSHEY);
  ResourceFont* f = d.find("TVLineDraw");
  const uint8_t* outline = nullptr;
  // Size 0 means a glyph that exists without strokes, while -1 means a code outside 32 to 126.
  EXPECT_EQ(fnt_GlyphOutlineOf(f, ' ', &outline), 0);
  EXPECT_GT(fnt_GlyphOutlineOf(f, 'A', &outline), 0);
  EXPECT_EQ(fnt_GlyphOutlineOf(f, 127, &outline), -1);
  EXPECT_EQ(fnt_GlyphOutlineOf(f, 31, &outline), -1);
}

std::vector<std::string> debianFiles() {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error_code form a missing folder gives an empty list instead of an exception, and the
  // caller tests for that.
  for (auto& e : std::filesystem::directory_iterator(kDebianHershey, ec)) {
    if (e.path().extension() == ".jhf") names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Points of a glyph line counted independently: the count field less the
// bearing pair and the pen-up pairs.
int expectedPoints(const std::string& line) {
  // Columns 5 to 7 hold the count, the bearings follow at 8 and 9, and the points start at 10.
  // "JZRFRT RQFSF" is six pairs: less the bearings and one pen-up, 6 - 1 - 1 = 4 points. The
  // caller passes lines of at least eight characters.
  const int count = std::atoi(line.substr(5, 3).c_str());
  int penUps = 0;
  for (size_t i = 10; i + 1 < line.size(); i += 2) {
    if (line[i] == ' ' && line[i + 1] == 'R') ++penUps;
  }
  return count - 1 - penUps;
}

TEST(HersheyDriver, DebianFontsProbeAndParse) {
  const std::vector<std::string> names = debianFiles();
  if (names.empty()) TARVEX_SKIP_MISSING("hershey-fonts-data");
  EXPECT_EQ(names.size(), 32u);
  DriverInstance d(FNT_TYPE_HERSHEY);
  int accepted = 0;
  for (const std::string& name : names) {
    const std::string path = std::string(kDebianHershey) + "/" + name;
    const int probe = d.probeFile(path);
    if (name == "japanese.jhf") {
      EXPECT_EQ(probe, 0);
      continue;
    }
    EXPECT_EQ(probe, 1) << name;
    accepted += probe == 1;
    ASSERT_EQ(d.add(path), 0);
    ResourceFont* f = d.find(name.c_str());
    ASSERT_NE(f, nullptr) << name;
    TagLog log;
    ASSERT_EQ(d.derive(f, log), 0) << name;
    // Glyph lines of the file, in order.
    std::vector<std::string> lines;
    std::istringstream in(tarvex::test::readFile(path));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() >= 8) lines.push_back(line);
    }
    // The driver indexes at most 256 glyphs of a file, so later lines are not compared. With 96
    // lines the last code would be 31 + 96 = 127.
    const size_t glyphs = std::min<size_t>(lines.size(), 256);
    EXPECT_EQ(log.value(78), 32) << name;
    EXPECT_EQ(log.value(79), int(31 + glyphs)) << name;
    for (size_t i = 0; i < glyphs; ++i) {
      const uint8_t* outline = nullptr;
      const int32_t size = fnt_GlyphOutlineOf(f, uint16_t(32 + i), &outline);
      ASSERT_GE(size, 0) << name << " glyph " << i;
      size_t points = 0;
      for (const auto& c : fontfiles::contoursOf(outline, size)) points += c.points.size();
      EXPECT_EQ(int(points), expectedPoints(lines[i])) << name << " glyph " << i;
    }
  }
  EXPECT_EQ(accepted, 31);
}

// Members are destroyed in reverse order, so the driver instance goes before the folder object.
// Keep dir_ declared first.
class HersheyFiles : public tarvex::test::ProcessTest {
 protected:
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = dir_ / name;
    EXPECT_TRUE(tarvex::test::writeFile(path, text));
    return path;
  }
  tarvex::test::TempDir dir_{"hershey"};
  DriverInstance d_{FNT_TYPE_HERSHEY};
};

TEST_F(HersheyFiles, FileFontFoundByNameInAnyCaseAndWithoutExtension) {
  ASSERT_EQ(d_.add(write("Simple.jhf", glyphLine(1, "JZ"))), 0);
  ResourceFont* f = d_.find("simple.JHF");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(d_.find("SIMPLE"), f);
  EXPECT_EQ(d_.find("Simple.jh"), nullptr);
  EXPECT_STREQ(d_->fontFace(f)->name, "Simple.jhf");
  std::vector<std::string> families;
  // The lambda captures nothing, so the list travels through the context pointer. The file font is
  // listed before the built-in one, which is there without being added.
  d_->enumFamilies(
      d_.instance(),
      [](const void* record, int32_t type, void* context) -> int32_t {
        EXPECT_EQ(type, 2);
        static_cast<std::vector<std::string>*>(context)->push_back(static_cast<const char*>(record));
        return 0;
      },
      &families);
  EXPECT_EQ(families, (std::vector<std::string>{"Simple.jhf", "TVLineDraw"}));
}

// The heads number the glyphs from 1, yet the first has code 32 and the last 32 + 94 = 126. Each
// is Z less J wide, 90 - 74 = 16, and equal widths bring tag 77 instead of 76.
TEST_F(HersheyFiles, GlyphNumbersAreNotUsedAndBlanksGiveFixedWidth16) {
  std::string text;
  for (int i = 1; i <= 95; ++i) text += glyphLine(i, "JZ");
  ResourceFont* f = nullptr;
  ASSERT_EQ(d_.add(write("blank.jhf", text)), 0);
  f = d_.find("blank");
  TagLog log;
  ASSERT_EQ(d_.derive(f, log), 0);
  EXPECT_NE(log.find(77), nullptr);
  EXPECT_EQ(log.find(76), nullptr);
  EXPECT_EQ(log.value(78), 32);
  EXPECT_EQ(log.value(79), 126);
  EXPECT_EQ(log.value(80), 16);
  const uint8_t* outline = nullptr;
  EXPECT_EQ(fnt_GlyphOutlineOf(f, 32, &outline), 0);
}

TEST_F(HersheyFiles, IndexHoldsTheFirst256Glyphs) {
  std::string text;
  // The heads all carry the same number, so position alone decides the code. The last glyph
  // indexed, at 255, is the one with a stroke: code 287 must give an outline, and 288, past the
  // index, gives -1.
  for (int i = 0; i < 300; ++i) text += glyphLine(12345, i == 255 ? "JZRFRT" : "JZ");
  ASSERT_EQ(d_.add(write("many.jhf", text)), 0);
  ResourceFont* f = d_.find("many.jhf");
  TagLog log;
  ASSERT_EQ(d_.derive(f, log), 0);
  EXPECT_EQ(log.value(79), 31 + 256);
  const uint8_t* outline = nullptr;
  EXPECT_GT(fnt_GlyphOutlineOf(f, 32 + 255, &outline), 0);
  EXPECT_EQ(fnt_GlyphOutlineOf(f, 32 + 256, &outline), -1);
}

TEST_F(HersheyFiles, ContinuationLinesJoinAndLongTextsAreCut) {
  // A glyph wrapped onto a second line (leading blanks skipped), then a glyph
  // of 2000 pairs: its text is cut at 389 characters, 193 points after the
  // bearings at most.
  std::string longGlyph = "JZ";
  for (int i = 0; i < 2000; ++i) longGlyph += "RR";
  const std::string text = glyphLine(1, "JZRFRT") + "   RRYQZ\n" + glyphLine(2, longGlyph);
  ASSERT_EQ(d_.add(write("wrap.jhf", text)), 0);
  ResourceFont* f = d_.find("wrap.jhf");
  const uint8_t* outline = nullptr;
  int32_t size = fnt_GlyphOutlineOf(f, 32, &outline);
  auto contours = fontfiles::contoursOf(outline, size);
  ASSERT_EQ(contours.size(), 1u);
  // The joined text is read as JZ, RF, RT, RR, YQ and a single Z. After the bearings that leaves
  // four points, and the Z without a partner adds none. The count of 3 in the head does not end
  // the text.
  EXPECT_EQ(contours[0].points.size(), 4u);
  size = fnt_GlyphOutlineOf(f, 33, &outline);
  contours = fontfiles::contoursOf(outline, size);
  ASSERT_EQ(contours.size(), 1u);
  EXPECT_EQ(contours[0].points.size(), (389u - 2) / 2);
}

TEST_F(HersheyFiles, ReferenceGlyphsMissingTakeTheLargestMetrics) {
  // Three glyphs: no "X" and no "j" among them.
  const std::string text =
      glyphLine(1, "JZ") + glyphLine(2, "HZRFRT") + glyphLine(3, "LZR@Rb");
  ASSERT_EQ(d_.add(write("few.jhf", text)), 0);
  TagLog log;
  ASSERT_EQ(d_.derive(d_.find("few.jhf"), log), 0);
  EXPECT_NE(log.find(76), nullptr);
  const fontfiles::TagRecord* widths = log.find(80);
  ASSERT_NE(widths, nullptr);
  // Right less left bearing: Z - J is 16, Z - H is 18, Z - L is 14. TagLog reads as many widths as
  // tags 78 and 79 span, here codes 32 to 34.
  EXPECT_EQ(widths->widths, (std::vector<uint16_t>{16, 18, 14}));
  EXPECT_EQ(log.value(75), 18);  // largest width
  EXPECT_EQ(log.value(68), 30);  // "@" is 18 above "R" + 12
  EXPECT_EQ(log.value(69), 4);   // "b" is 16 below, 4 under the baseline
  EXPECT_EQ(log.value(67), 34);
  EXPECT_EQ(log.value(70), 7);
  EXPECT_EQ(log.value(71), 0);
}

TEST_F(HersheyFiles, OutlinesAreKeptOnceReadAndEnumerationReadsTheFile) {
  const std::string path = write("keep.jhf", glyphLine(1, "JZ") + glyphLine(2, "JZRFRT RQFSF"));
  ASSERT_EQ(d_.add(path), 0);
  ResourceFont* f = d_.find("keep.jhf");
  const uint8_t* first = nullptr;
  const int32_t size = fnt_GlyphOutlineOf(f, 33, &first);
  ASSERT_GT(size, 0);
  // The bytes are copied because the pointer belongs to the driver; comparing both pointer and
  // bytes later shows that the kept outline was neither moved nor overwritten.
  const std::vector<uint8_t> copy(first, first + size);
  GlyphLog glyphs;
  ASSERT_EQ(d_.enumerate(path, 0, 200, glyphs), 0);
  ASSERT_EQ(glyphs.glyphs.size(), 1u);
  EXPECT_EQ(glyphs.glyphs[0].code, 33);
  EXPECT_EQ(glyphs.glyphs[0].lengths, (std::vector<int32_t>{2, 2}));
  // One letter step is 4096 here: R less J is 8, F less 94 is -24 and T less 94 is -10. The pen-up
  // splits the four points into two lengths of 2, and the blank at code 32 is not reported.
  EXPECT_EQ(glyphs.glyphs[0].points,
            (std::vector<int32_t>{8 * 4096, -24 * 4096, 8 * 4096, -10 * 4096, 7 * 4096,
                                  -24 * 4096, 9 * 4096, -24 * 4096}));
  // The file gone, the font still answers with the same outline.
  std::filesystem::remove(path);
  const uint8_t* again = nullptr;
  ASSERT_EQ(fnt_GlyphOutlineOf(f, 33, &again), size);
  EXPECT_EQ(again, first);
  EXPECT_EQ(std::vector<uint8_t>(again, again + size), copy);
  // Enumeration is given the path and not the instance, so the outline kept for the font does not
  // help it.
  EXPECT_EQ(d_.enumerate(path, 0, 200, glyphs), -1);
}

TEST_F(HersheyFiles, UnreadableFileHasNoMetrics) {
  const std::string path = write("gone.jhf", glyphLine(1, "JZ"));
  ASSERT_EQ(d_.add(path), 0);
  // Adding succeeds while the file exists, but metrics and outlines are read on request. Removing
  // the file before the first request makes both fail.
  std::filesystem::remove(path);
  TagLog log;
  EXPECT_EQ(d_.derive(d_.find("gone.jhf"), log), -1);
  const uint8_t* outline = nullptr;
  EXPECT_EQ(fnt_GlyphOutlineOf(d_.find("gone.jhf"), 32, &outline), -1);
}

TEST(HersheyDriver, ProbeLooksForTheBlankGlyphOnTheFirstLine) {
  DriverInstance d(FNT_TYPE_HERSHEY);
  EXPECT_EQ(d.probe("12345  1JZ\n"), 1);
  EXPECT_EQ(d.probe("  501  1JZ\r\n"), 1);
  // The second line alone would pass, but the first is not the blank glyph and the probe looks no
  // further.
  EXPECT_EQ(d.probe("12345  6D_HY\n12345  1JZ\n"), 0);
  EXPECT_EQ(d.probe(""), 0);
}

}  // namespace
