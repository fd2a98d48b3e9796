// The shape driver on shape files made from the format's description:
// file kinds, source-text bytes, compiled and source fonts, the pen's
// commands, metrics from shape 0 and the limits of hostile shapes.
#include <cmath>
#include <filesystem>

#include "fontfiles_fixture.h"
#include "reset_all.h"

using fontfiles::DriverInstance;
using fontfiles::GlyphLog;
using fontfiles::TagLog;
using Points = std::vector<std::pair<double, double>>;

namespace {

int kindOf(const std::string& bytes) {
  return fnt_ShapeFileKind(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
}

std::vector<int> bytesOf(const char* line) {
  uint8_t out[1024];
  const int32_t n = fnt_ShapeSourceBytes(line, out, int32_t(sizeof out));
  return std::vector<int>(out, out + std::max(n, 0));
}

TEST(ShapeFiles, KindsByHeader) {
  const std::string z(8, '\0');
  EXPECT_EQ(kindOf("AutoCAD-86 shapes 1.0\r\n\x1a" + z), 3);
  EXPECT_EQ(kindOf("AutoCAD-86 shapes 1.1\r\n\x1a" + z), 3);
  EXPECT_EQ(kindOf("AutoCAD-86 bigfont 1.0\r\n\x1a" + z), 4);
  EXPECT_EQ(kindOf("AutoCAD-86 unifont 1.0\r\n\x1a" + z), 5);
  EXPECT_EQ(kindOf("*0,4,Simple font\n21,7,2,0\n"), 0);
  EXPECT_EQ(kindOf("*BIGFONT 10,1,081,09F\n"), 1);
  EXPECT_EQ(kindOf("*UNIFONT,6,Uni\n"), 2);
  // The compiled header without CR LF after the version digit is refused.
  EXPECT_EQ(kindOf("AutoCAD-86 shapes 1.0\n\x1a" + z), -1);
  EXPECT_EQ(kindOf("AutoCAD-86 bigfont 1.0\n\n" + z), -1);
  EXPECT_EQ(kindOf("AutoCAD-86 shapes 1.0\r"), -1);
  EXPECT_EQ(kindOf("*0,4"), -1);
  EXPECT_EQ(kindOf(""), -1);
  DriverInstance d(FNT_TYPE_SHAPE);
  EXPECT_EQ(d.probe("AutoCAD-86 shapes 1.0\r\n\x1a" + z), 1);
  EXPECT_EQ(d.probe("AutoCAD-86 shapes 1.0\n\x1a" + z), 0);
}

TEST(ShapeFiles, SourceLineBytes) {
  EXPECT_EQ(bytesOf("2,14,8,(-7,-16),0"), (std::vector<int>{2, 14, 8, 0xF9, 0xF0, 0}));
  EXPECT_EQ(bytesOf("10,(1,-043),0"), (std::vector<int>{10, 1, 0xBD, 0}));
  EXPECT_EQ(bytesOf("024,0FF, 012"), (std::vector<int>{0x24, 0xFF, 0x12}));
  // After the bytes 7 and 0 a number of more than 8 bits gives two bytes.
  EXPECT_EQ(bytesOf("7,0,08140,0"), (std::vector<int>{7, 0, 0x81, 0x40, 0}));
  EXPECT_EQ(bytesOf("7,1,0"), (std::vector<int>{7, 1, 0}));
  // A character that is no number: the rest of the line is bytes 0 up to the limit.
  const std::vector<int> rest = bytesOf("1,2,x");
  ASSERT_EQ(rest.size(), 1024u);
  EXPECT_EQ(rest[0], 1);
  EXPECT_EQ(rest[1], 2);
  EXPECT_EQ(rest[2], 0);
  EXPECT_EQ(rest[1023], 0);
}

// A compiled normal font: header, count and entries, then each shape's name and bytes.
std::string compiledFont(const std::vector<std::pair<int, std::string>>& shapes) {
  std::string out = "AutoCAD-86 shapes 1.0\r\n\x1a";
  auto u16 = [&](int v) { out += char(v & 0xFF); out += char((v >> 8) & 0xFF); };
  u16(0);
  u16(255);
  u16(int(shapes.size()));
  for (auto& [number, data] : shapes) {
    u16(number);
    u16(int(data.size()));
  }
  for (auto& s : shapes) out += s.second;
  return out;
}

std::string shape(const std::string& name, const std::vector<int>& bytes) {
  std::string s = name + '\0';
  for (int b : bytes) s += char(b);
  return s;
}

class ShapeFonts : public tarvex::test::ProcessTest {
 protected:
  ResourceFont* load(const std::string& name, const std::string& bytes) {
    path_ = dir_ / name;
    EXPECT_TRUE(tarvex::test::writeFile(path_, bytes));
    EXPECT_EQ(d_.add(path_), 0);
    return d_.find(name.c_str());
  }
  Points points(ResourceFont* f, uint16_t code, size_t* contours = nullptr) {
    const uint8_t* outline = nullptr;
    const int32_t size = fnt_GlyphOutlineOf(f, code, &outline);
    Points all;
    const auto cs = fontfiles::contoursOf(outline, size);
    for (const auto& c : cs) all.insert(all.end(), c.points.begin(), c.points.end());
    if (contours) *contours = cs.size();
    return all;
  }
  tarvex::test::TempDir dir_{"shapes"};
  DriverInstance d_{FNT_TYPE_SHAPE};
  std::string path_;
};

TEST_F(ShapeFonts, CompiledFontMetricsAndVectors) {
  ResourceFont* f = load("simple.shx",
                         compiledFont({{0, shape("SIMPLE", {21, 7, 2, 0})},
                                       {65, shape("A", {0x14, 0x11, 0x23, 0})},
                                       {66, shape("B", {2, 8, 10, 0, 0})}}));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(d_.find("SIMPLE"), f);
  EXPECT_EQ(d_.find("Simple.SHX"), f);
  TagLog log;
  ASSERT_EQ(d_.derive(f, log), 0);
  EXPECT_EQ(log.sequence(),
            (std::vector<int>{10, 59, 53, 65, 76, 78, 79, 80, 75, 67, 68, 69, 70, 71, 66, 52, 11}));
  EXPECT_EQ(log.value(59), 4);
  EXPECT_EQ(log.value(53), 256);
  EXPECT_EQ(log.value(75), 21);
  EXPECT_EQ(log.value(67), 28);
  EXPECT_EQ(log.value(68), 21);
  EXPECT_EQ(log.value(69), 7);
  EXPECT_EQ(log.value(70), 5);
  EXPECT_EQ(log.value(71), 0);
  const auto& widths = log.find(80)->widths;
  EXPECT_EQ(widths[65], 2);   // 0 + 1 + 1
  EXPECT_EQ(widths[66], 10);  // pen up, offset 10 right
  EXPECT_EQ(widths[0], 0);
  // 0x14 one up (y decreases), 0x11 one right and no half unit up, 0x23 one
  // right and two up.
  EXPECT_EQ(points(f, 65), (Points{{0, 0}, {0, -1}, {1, -1}, {2, -3}}));
  // The pen-up shape has a width and nothing to draw.
  const uint8_t* outline = nullptr;
  EXPECT_EQ(fnt_GlyphOutlineOf(f, 66, &outline), 0);
  EXPECT_EQ(fnt_GlyphOutlineOf(f, 67, &outline), -1);
}

TEST_F(ShapeFonts, ExtendedBigFontShapeZero) {
  std::string font = "AutoCAD-86 bigfont 1.0\r\n\x1a";
  auto u16 = [&](std::string& s, int v) { s += char(v & 0xFF); s += char((v >> 8) & 0xFF); };
  auto u32 = [&](std::string& s, uint32_t v) { u16(s, int(v & 0xFFFF)); u16(s, int(v >> 16)); };
  u16(font, 0);  // bytes 25, 26
  u16(font, 2);  // count at 27
  u16(font, 1);  // one range
  u32(font, 0x9F81);
  const std::string s0 = shape("BIG", {24, 0, 2, 30, 0});
  const std::string s1 = shape("", {0x14, 0});
  const size_t data = font.size() + 16;
  u16(font, 0);
  u16(font, int(s0.size()));
  u32(font, uint32_t(data));
  u16(font, 0x8140);
  u16(font, int(s1.size()));
  u32(font, uint32_t(data + s0.size()));
  font += s0 + s1;
  ResourceFont* f = load("big.shx", font);
  TagLog log;
  ASSERT_EQ(d_.derive(f, log), 0);
  EXPECT_EQ(log.value(53), 257);
  EXPECT_EQ(log.value(75), 30);
  EXPECT_EQ(log.value(67), 24);
  EXPECT_EQ(log.value(68), 24);
  EXPECT_EQ(log.value(69), 0);
  EXPECT_EQ(points(f, 0x8140), (Points{{0, 0}, {0, -1}}));
}

TEST_F(ShapeFonts, SourceFontIndexAndEnumeration) {
  ResourceFont* f = load("src.shp",
                         "*0,4,Source\n21,7,2,0\n"
                         "*041,8,A\n1,024,0\n"
                         "*Degree_Sign,4,deg\n2,8,(1,1),0\n"
                         "*300,4,X\n1,014,0\n"
                         "*66,6,B\n"
                         "1,8,(3,-2),0\n");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(points(f, 65), (Points{{0, 0}, {0, -2}}));
  EXPECT_EQ(points(f, 66), (Points{{0, 0}, {3, 2}}));
  const uint8_t* outline = nullptr;
  EXPECT_EQ(fnt_GlyphOutlineOf(f, 300, &outline), -1);  // a normal font stops at 258
  EXPECT_EQ(fnt_GlyphOutlineOf(f, 256, &outline), 0);
  GlyphLog log;
  ASSERT_EQ(d_.enumerate(path_, 0, 511, log), 0);
  ASSERT_EQ(log.glyphs.size(), 2u);  // not 0, nor 256, the first code of its page
  EXPECT_EQ(log.glyphs[0].code, 65);
  // One shape unit is ten font units of 1/4096.
  EXPECT_EQ(log.glyphs[0].points, (std::vector<int32_t>{0, 0, 0, -2 * 40960}));
  EXPECT_EQ(log.glyphs[1].code, 66);
}

TEST_F(ShapeFonts, Arcs) {
  ResourceFont* f = load("arcs.shp",
                         "*0,4,Arcs\n10,3,0,0\n"
                         "*65,4,ccw\n10,1,043,0\n"
                         "*66,4,cw\n10,1,-043,0\n"
                         "*67,4,circle\n10,2,0,0\n");
  const double c = std::sqrt(0.5);
  for (auto [code, endY] : {std::pair<int, double>{65, c}, {66, -c}}) {
    const Points p = points(f, uint16_t(code));
    ASSERT_EQ(p.size(), 7u) << code;  // the start and six steps of 22.5 degrees
    EXPECT_EQ(p.front(), (std::pair<double, double>{0, 0}));
    EXPECT_NEAR(p.back().first, 1 + c, 1e-4) << code;
    EXPECT_NEAR(p.back().second, endY, 1e-4) << code;
  }
  const Points circle = points(f, 67);
  ASSERT_EQ(circle.size(), 17u);
  EXPECT_NEAR(circle.back().first, 0, 1e-4);
  EXPECT_NEAR(circle.back().second, 0, 1e-4);
}

TEST_F(ShapeFonts, CommandsAndTheirLimits) {
  ResourceFont* f = load("cmds.shp",
                         "*0,4,Cmds\n10,3,0,0\n"
                         // Command 14 passes over the offsets of command 9.
                         "*65,4,skip\n14,9,1,1,2,2,0,0,8,(4,0),0\n"
                         // Push and pop keep the position; more than four pushes are ignored.
                         "*66,4,stack\n5,5,5,5,5,5,8,(9,9),6,6,6,6,6,6,6,8,(1,0),0\n"
                         // A shape that calls itself ends.
                         "*67,4,self\n1,8,(1,0),7,67,0\n"
                         // A scale factor 0 is ignored; 4,2 doubles.
                         "*68,4,scale\n3,0,4,0,4,2,8,(5,0),0\n"
                         // Pop at depth 0 does nothing.
                         "*69,4,pop\n6,8,(3,0),0\n");
  size_t contours = 0;
  EXPECT_EQ(points(f, 65, &contours), (Points{{0, 0}, {4, 0}}));
  // The fifth push is ignored, so one pop too many returns to the start.
  const Points stack = points(f, 66);
  ASSERT_FALSE(stack.empty());
  EXPECT_EQ(stack.back(), (std::pair<double, double>{1, 0}));
  const Points self = points(f, 67);
  EXPECT_GE(self.size(), 2u);
  EXPECT_LE(self.size(), 20u);
  EXPECT_EQ(points(f, 68), (Points{{0, 0}, {10, 0}}));
  EXPECT_EQ(points(f, 69), (Points{{0, 0}, {3, 0}}));
  TagLog log;
  ASSERT_EQ(d_.derive(f, log), 0);
  EXPECT_EQ(log.find(80)->widths[68], 10);
}

// Scale factors multiplied past the largest double make the scale infinite;
// a move of 0 under it makes the pen position NaN. Its width and its points
// come out as 0, not as a conversion of NaN to an integer.
TEST_F(ShapeFonts, NaNPositionsGiveZero) {
  std::vector<int> bytes;
  for (int i = 0; i < 160; ++i) bytes.insert(bytes.end(), {4, 127});
  bytes.insert(bytes.end(), {1, 8, 0, 1, 0});
  ResourceFont* f = load("nan.shx", compiledFont({{0, shape("NAN", {21, 7, 2, 0})}, {65, shape("A", bytes)}}));
  ASSERT_NE(f, nullptr);
  TagLog log;
  ASSERT_EQ(d_.derive(f, log), 0);
  EXPECT_EQ(log.find(80)->widths[65], 0);
  for (const auto& [x, y] : points(f, 65)) {
    EXPECT_TRUE(std::isfinite(x));
    EXPECT_TRUE(std::isfinite(y));
  }
}

TEST_F(ShapeFonts, ShapeZeroTooShortCannotBeDerived) {
  ResourceFont* f = load("short.shp", "*0,4,Short\n21,7\n*65,4,A\n1,014,0\n");
  TagLog log;
  EXPECT_EQ(d_.derive(f, log), -1);
}

TEST_F(ShapeFonts, HostileCompiledEntriesStayInsideTheFile) {
  std::string font = compiledFont({{0, shape("X", {21, 7, 2, 0})}, {65, shape("A", {0x14, 0})}});
  font[28] = char(0xFF);  // a count far beyond the entries held
  font[29] = char(0x7F);
  ResourceFont* f = load("hostile.shx", font);
  TagLog log;
  d_.derive(f, log);
  const uint8_t* outline = nullptr;
  EXPECT_LE(fnt_GlyphOutlineOf(f, 65, &outline), 60000);
  // Not a shape file at all: not registered.
  const std::string other = dir_ / "other.shx";
  ASSERT_TRUE(tarvex::test::writeFile(other, "AutoCAD-86 shapes 1.0\n"));
  EXPECT_EQ(d_.add(other), -1);
}

}  // namespace
