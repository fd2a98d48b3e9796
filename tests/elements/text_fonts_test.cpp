// Texts reaching the fonts: an element's UTF-8 text is drawn and measured
// as the same characters in Windows-1252 (the font library's bytes), a
// character the code page lacks as "?"; an AutoCAD text (font kind 5) in
// the default AutoCAD font draws its capitals as high as its height.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "draw_canvas.h"
#include "element_fixture.h"
#include "tarvex_test.h"

using namespace drawcanvas;
using tarvex::test::alloc;
using tarvex::test::TreeOwner;

namespace {

constexpr uint32_t kTextFontsBlack = 0xFFFFFF;

TextAttributes textFontsArial(double points) {
  TextAttributes a{};
  a.colour = kTextFontsBlack;
  std::strcpy(a.faceName, "Arial");
  a.height.unit = MPL_UNIT_POINT;
  a.height.value = points;
  a.width.unit = MPL_UNIT_POINT;
  a.fontKind = 1;
  return a;
}

TextElement* textElement(TreeOwner& own, const TextAttributes& attr, const std::string& text) {
  auto* t = own.own(alloc<TextElement>(ELT_TEXT));
  t->attr = attr;
  t->position = {X(20), X(100)};
  t->text = static_cast<char*>(RMM_Alloc(static_cast<uint32_t>(text.size() + 1), 1));
  std::memcpy(t->text, text.c_str(), text.size() + 1);
  return t;
}

std::vector<uint32_t> drawn(TextElement* t) {
  auto map = viewMap();
  DisplayBlock d = display();
  Canvas c;
  EXPECT_EQ(EGF_DrwText(c.target(), &t->hdr, nullptr, nullptr, map.get(), &d, 2), 0);
  return c.pixels();
}

struct TextFontsInk {
  int x0 = kW, y0 = kH, x1 = -1, y1 = -1;
};
TextFontsInk inkOf(const std::vector<uint32_t>& px) {
  TextFontsInk b;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      if (px[size_t(y) * kW + size_t(x)] != 0xFFFFFF) {
        b.x0 = std::min(b.x0, x);
        b.y0 = std::min(b.y0, y);
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
      }
  return b;
}

const std::string kUtf8 = "Gr\xC3\xB6\xC3\x9F" "e 5 \xE2\x82\xAC";  // Größe 5 €
const std::string kCp1252 = "Gr\xF6\xDF" "e 5 \x80";

TEST(TextFonts, Utf8TextIsDrawnAsTheSameCharactersInWindows1252) {
  TreeOwner own;
  const auto utf8 = drawn(textElement(own, textFontsArial(12), kUtf8));
  const auto cp1252 = drawn(textElement(own, textFontsArial(12), kCp1252));
  EXPECT_GT(std::count_if(utf8.begin(), utf8.end(), [](uint32_t p) { return p != 0xFFFFFF; }), 50);
  EXPECT_TRUE(utf8 == cp1252) << "UTF-8 and Windows-1252 bytes of one text draw the same pixels";
  // A character outside the code page is drawn as a question mark.
  EXPECT_TRUE(drawn(textElement(own, textFontsArial(12),
                                "a\xCE\xA9"
                                "b")) == drawn(textElement(own, textFontsArial(12), "a?b")));
}

// Lines of plain ASCII and lines with other characters in one text, with
// every kind of line break and empty lines between: each line is drawn as
// its Windows-1252 bytes, one line height below the one before it.
TEST(TextFonts, MixedLinesAreDrawnAsTheirWindows1252Bytes) {
  TreeOwner own;
  const std::string utf8 = "Plain\r\n" + kUtf8 + "\n\rAB\r\r" + "a\xCE\xA9" "b\nEnd";
  const std::string cp1252 = "Plain\r\n" + kCp1252 + "\n\rAB\r\r" + "a?b\nEnd";
  const auto a = drawn(textElement(own, textFontsArial(8), utf8));
  const auto b = drawn(textElement(own, textFontsArial(8), cp1252));
  EXPECT_GT(std::count_if(a.begin(), a.end(), [](uint32_t p) { return p != 0xFFFFFF; }), 100);
  EXPECT_TRUE(a == b);
  // Every line is drawn: the text has more ink than its first line alone.
  const auto first = drawn(textElement(own, textFontsArial(8), "Plain"));
  const auto inked = [](const std::vector<uint32_t>& px) {
    return std::count_if(px.begin(), px.end(), [](uint32_t p) { return p != 0xFFFFFF; });
  };
  EXPECT_GT(inked(a), 3 * inked(first));
}

TEST(TextFonts, WidthsStandAtEachCharactersFirstByte) {
  const TextAttributes a = textFontsArial(12);
  std::vector<float> utf8(kUtf8.size(), -1.0f), cp1252(kCp1252.size(), -1.0f);
  EGF_CalcTextWids(kUtf8.c_str(), &a, nullptr, utf8.data());
  EGF_CalcTextWids(kCp1252.c_str(), &a, nullptr, cp1252.data());
  // G r ö(2) ß(2) e ' ' 5 ' ' €(3)
  const std::vector<size_t> firsts = {0, 1, 2, 4, 6, 7, 8, 9, 10};
  ASSERT_EQ(firsts.size(), kCp1252.size());
  for (size_t k = 0; k < firsts.size(); ++k) {
    EXPECT_FLOAT_EQ(utf8[firsts[k]], cp1252[k]) << "character " << k;
    EXPECT_GT(cp1252[k], 0.0f) << "character " << k;
  }
  for (size_t i : {3u, 5u, 11u, 12u}) EXPECT_EQ(utf8[i], 0.0f) << "byte " << i << " continues a character";
}

TEST(TextFonts, MeasuredRectangleHoldsTheDrawnTextAndMatchesItsWidth) {
  TreeOwner own;
  auto map = viewMap();
  for (const std::string& text : {kUtf8, kCp1252}) {
    TextElement* t = textElement(own, textFontsArial(12), text);
    ASSERT_EQ(EGF_CalcTextMer(&t->hdr, map.get()), 0);
    const TextFontsInk ink = inkOf(drawn(t));
    ASSERT_GE(ink.x1, 0);
    const double left = t->mer.xmin / 4096.0, right = t->mer.xmax / 4096.0;
    EXPECT_LE(left, ink.x0 + 1);
    EXPECT_GE(right, ink.x1 - 1);
    // The measured width is the drawn one, up to the bearings of the first
    // and last glyphs.
    EXPECT_NEAR(right - left, ink.x1 - ink.x0 + 1, 6) << "the text measures as wide as it is drawn";
  }
  TextElement* a = textElement(own, textFontsArial(12), kUtf8);
  TextElement* b = textElement(own, textFontsArial(12), kCp1252);
  ASSERT_EQ(EGF_CalcTextMer(&a->hdr, map.get()), 0);
  ASSERT_EQ(EGF_CalcTextMer(&b->hdr, map.get()), 0);
  EXPECT_EQ(a->mer.xmax - a->mer.xmin, b->mer.xmax - b->mer.xmin);
}

// "TXT", the font of texts without a style, with a height of 80 work units
// (80 display pixels): the capitals of an AutoCAD text are 80 pixels high.
TEST(TextFonts, AutoCadTextCapitalsAreAsHighAsTheText) {
  if (access("/usr/share/hershey-fonts/rowmans.jhf", R_OK) != 0) TARVEX_SKIP_MISSING("hershey-fonts-data");
  TreeOwner own;
  TextAttributes a{};
  a.colour = kTextFontsBlack;
  std::strcpy(a.faceName, "TXT");
  a.height = dots(80);
  a.width = dots(80);
  a.justification = 24;
  a.fontKind = 5;
  const TextFontsInk ink = inkOf(drawn(textElement(own, a, "HEH")));
  ASSERT_GE(ink.x1, 0);
  EXPECT_NEAR(ink.y1, 100, 1) << "on the baseline";
  EXPECT_NEAR(ink.y1 - ink.y0, 80, 2) << "capitals as high as the text";
}

}  // namespace
