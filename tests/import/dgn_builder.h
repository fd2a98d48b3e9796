// Builders of DGN design files for the reader's tests: elements written
// field by field in the design-file layout (18-word header, 32-bit values in
// the file's word order, VAX doubles), a design-file header with its nine
// views, a colour table, reference attachments; and a generator of a small
// DGN font library (index block at 512, a 1-byte and a 2-byte font).
#ifndef TARVEX_TESTS_IMPORT_DGN_BUILDER_H
#define TARVEX_TESTS_IMPORT_DGN_BUILDER_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <string>
#include <vector>

#include "../../import/dgn/dgn_encoding.h"

namespace tarvex::test::dgnb {

// A growing body of words.
struct Body {
  std::string b;
  Body& w(uint16_t v) {
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>(v >> 8));
    return *this;
  }
  Body& i32(int32_t v) {
    uint8_t t[4];
    dgn::putInt32(t, v);
    b.append(reinterpret_cast<char*>(t), 4);
    return *this;
  }
  Body& dbl(double v) {
    uint8_t t[8];
    dgn::putDouble(t, v);
    b.append(reinterpret_cast<char*>(t), 8);
    return *this;
  }
  Body& bytes(const std::string& s) {
    b += s;
    return *this;
  }
  Body& pad(size_t n) {
    b.append(n, '\0');
    return *this;
  }
};

struct Symbology {
  int colour = 0;
  int weight = 0;
  int style = 0;
  int cls = 0;
  uint16_t props = 0;  // other bits of word 16
  uint16_t attrIndex = 0;
};

// One element: header word with the level, the type and the flag bits
// (0x80 complex, 0x40 3-D bit, 0x8000 deleted), WTF from the body length.
inline std::string element(int type, int level, const Body& body, Symbology sym = {}, uint16_t flags = 0,
                           int wtfOverride = -1) {
  Body h;
  h.w(static_cast<uint16_t>((level & 0x3F) | (type << 8) | flags));
  std::string data = body.b;
  if (data.size() % 2 != 0) data.push_back('\0');
  const int wtf = wtfOverride >= 0 ? wtfOverride : static_cast<int>((32 + data.size()) / 2);
  h.w(static_cast<uint16_t>(wtf));
  for (int k = 0; k < 6; ++k) {
    uint8_t t[4];
    dgn::putRange(t, k < 3 ? -1000000 : 1000000);
    h.b.append(reinterpret_cast<char*>(t), 4);
  }
  h.w(0);  // graphic group
  h.w(sym.attrIndex);
  h.w(static_cast<uint16_t>((sym.cls & 0xF) | sym.props));
  h.w(static_cast<uint16_t>((sym.style & 7) | ((sym.weight & 0x1F) << 3) | ((sym.colour & 0xFF) << 8)));
  return h.b + data;
}

struct View {
  uint16_t flags = 0;
  uint16_t levels[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  int32_t origin[3] = {0, 0, 0};
  uint32_t delta[3] = {100000, 100000, 100000};
  double rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

// The design-file header: type 9, level 8, WTF 766, nine views at byte 46.
inline std::string header(bool threeD, const View& v0 = {}, int wtf = 766) {
  Body b;
  b.pad(46 - 36);
  for (int k = 0; k < 9; ++k) {
    const View v = k == 0 ? v0 : View{};
    b.w(v.flags);
    for (uint16_t l : v.levels) b.w(l);
    for (int32_t o : v.origin) b.i32(o);
    for (uint32_t d : v.delta) b.i32(static_cast<int32_t>(d));
    // 2-D files keep their 2 x 2 rotation in the first four doubles.
    static constexpr double kFlat[9] = {1, 0, 0, 1, 0, 0, 0, 0, 0};
    const View def{};
    const bool identity = std::equal(std::begin(v.rotation), std::end(v.rotation), std::begin(def.rotation));
    for (int k = 0; k < 9; ++k) b.dbl(!threeD && identity ? kFlat[k] : v.rotation[k]);
    b.dbl(0).i32(0);
  }
  b.pad(1536 - 36 - b.b.size());
  return element(9, 8, b, {}, threeD ? 0xC0 : 0, wtf);
}

// The two elements every design file has after its header (types 8, 10).
inline std::string setupElements() {
  Body b8;
  b8.pad(20);
  Body b10;
  b10.pad(20);
  return element(8, 0, b8) + element(10, 0, b10);
}

inline std::string end() { return std::string("\xFF\xFF", 2); }

inline std::string design(bool threeD, const std::string& elements, const View& v0 = {}) {
  return header(threeD, v0) + setupElements() + elements + end();
}

// The colour table: 256 triples, the first the background.
inline std::string colourTable(const std::vector<std::array<uint8_t, 3>>& triples) {
  Body b;
  b.pad(2);  // 36, 37
  for (int k = 0; k < 256; ++k) {
    const auto t = k < static_cast<int>(triples.size()) ? triples[static_cast<size_t>(k)]
                                                        : std::array<uint8_t, 3>{128, 128, 128};
    b.b.push_back(static_cast<char>(t[0]));
    b.b.push_back(static_cast<char>(t[1]));
    b.b.push_back(static_cast<char>(t[2]));
  }
  Symbology s;
  s.attrIndex = 434;
  return element(5, 1, b, s);
}

using Pt = std::array<int32_t, 3>;

inline std::string line(const Pt& a, const Pt& b, bool threeD = false, Symbology s = {}, int level = 1) {
  Body body;
  for (const Pt& p : {a, b}) {
    body.i32(p[0]).i32(p[1]);
    if (threeD) body.i32(p[2]);
  }
  return element(3, level, body, s);
}

// Types 4, 6, 11, 21: vertex count then the vertices.
inline std::string points(int type, const std::vector<Pt>& pts, bool threeD = false, Symbology s = {},
                          int level = 1, int countOverride = -1) {
  Body body;
  body.w(static_cast<uint16_t>(countOverride >= 0 ? countOverride : static_cast<int>(pts.size())));
  for (const Pt& p : pts) {
    body.i32(p[0]).i32(p[1]);
    if (threeD) body.i32(p[2]);
  }
  return element(type, level, body, s);
}

constexpr int32_t kDeg = 360000;

inline std::string ellipse2D(double a, double b, int32_t rotation, double ox, double oy, Symbology s = {},
                             int level = 1) {
  Body body;
  body.dbl(a).dbl(b).i32(rotation).dbl(ox).dbl(oy);
  return element(15, level, body, s);
}

inline std::string ellipse3D(double a, double b, const std::array<int32_t, 4>& q, double ox, double oy, double oz,
                             int level = 1) {
  Body body;
  body.dbl(a).dbl(b);
  for (int32_t v : q) body.i32(v);
  body.dbl(ox).dbl(oy).dbl(oz);
  return element(15, level, body, {}, 0x40);
}

// Sweep in sign-and-magnitude: negative sweeps set bit 31.
inline int32_t sweepValue(double degrees) {
  const auto mag = static_cast<uint32_t>(std::llround(std::fabs(degrees) * kDeg));
  return static_cast<int32_t>(degrees < 0 ? (mag | 0x80000000u) : mag);
}

inline std::string arc2D(double startDeg, double sweepDeg, double a, double b, double ox, double oy,
                         int32_t rotation = 0, int level = 1) {
  Body body;
  body.i32(static_cast<int32_t>(std::llround(startDeg * kDeg))).i32(sweepValue(sweepDeg));
  body.dbl(a).dbl(b).i32(rotation).dbl(ox).dbl(oy);
  return element(16, level, body);
}

inline std::string text2D(const std::string& chars, int font, int32_t lengthMult, int32_t heightMult, int32_t x,
                          int32_t y, int level = 1, int justification = 0, int32_t rotation = 0) {
  Body body;
  body.b.push_back(static_cast<char>(font));
  body.b.push_back(static_cast<char>(justification));
  body.i32(lengthMult).i32(heightMult).i32(rotation).i32(x).i32(y);
  body.b.push_back(static_cast<char>(chars.size()));
  body.b.push_back('\0');
  body.bytes(chars);
  return element(17, level, body);
}

// A reference-file attachment (type 66, level 5) of the slot 1-16.
struct Attachment {
  std::string file;
  int slot = 1;
  bool displayed = true;
  Pt origin{0, 0, 0};        // A
  Pt masterOrigin{0, 0, 0};  // B
  double scale = 1.0;
  std::vector<std::array<int32_t, 2>> clip{{2147483647, 0}};
  uint64_t levels = ~0ull;  // the reference's level mask, bit level - 1
};

inline std::string attachment(const Attachment& a) {
  std::string e(494 - 36, '\0');
  auto at = [&e](size_t byte) { return reinterpret_cast<uint8_t*>(e.data() + byte - 36); };
  dgn::putWord(at(36), static_cast<uint16_t>(a.file.size()));
  std::memcpy(at(38), a.file.data(), std::min<size_t>(a.file.size(), 64));
  *at(103) = static_cast<uint8_t>(a.slot);
  dgn::putWord(at(106), a.displayed ? 2 : 0);
  for (int k = 0; k < 8; ++k) *at(124 + static_cast<size_t>(k)) = static_cast<uint8_t>(a.levels >> (8 * k));
  for (int k = 0; k < 3; ++k) {
    dgn::putInt32(at(188 + 4 * static_cast<size_t>(k)), a.origin[static_cast<size_t>(k)]);
    dgn::putInt32(at(280 + 4 * static_cast<size_t>(k)), a.masterOrigin[static_cast<size_t>(k)]);
  }
  const double rot[9] = {1, 0, 0, 1, 0, 0, 0, 0, 0};
  for (int k = 0; k < 9; ++k) dgn::putDouble(at(200 + 8 * static_cast<size_t>(k)), rot[k]);
  dgn::putDouble(at(272), a.scale);
  dgn::putWord(at(492), static_cast<uint16_t>(a.clip.size()));
  Body body;
  body.bytes(e);
  for (const auto& c : a.clip) body.i32(c[0]).i32(c[1]);
  return element(66, 5, body);
}

// A raster reference (type 87): format 1 bilevel or 2 byte per pixel,
// width x height pixels of the given size at the origin, no clip.
inline std::string rasterReference(int format, int width, int height, double pixel, int32_t ox, int32_t oy,
                                   int level = 1) {
  Body body;
  body.i32(0).w(static_cast<uint16_t>(format << 3));
  body.b.push_back(3);  // foreground colour index
  body.b.push_back(0);
  body.w(static_cast<uint16_t>(width)).w(static_cast<uint16_t>(height)).w(0).w(0);
  body.dbl(0).dbl(pixel).i32(ox).i32(oy).i32(0).w(0);
  return element(87, level, body, {}, 0x80);
}

// A raster line piece (type 88): line number, pixel count, bytes.
inline std::string rasterLine(int line, int pixels, const std::string& bytes, int level = 1) {
  Body body;
  body.w(0).w(0).w(0).w(static_cast<uint16_t>(line)).w(static_cast<uint16_t>(pixels)).bytes(bytes);
  return element(88, level, body, {}, 0x80);
}

// ---- The font library ----

inline void le16(std::string& s, size_t at, int32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void le32(std::string& s, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) s[at + static_cast<size_t>(k)] = static_cast<char>((v >> (8 * k)) & 0xFF);
}

// A glyph: strokes of points (the pen-up value inside a stroke lifts the pen).
using Stroke = std::vector<std::array<int32_t, 2>>;
struct Glyph {
  int code;
  int advance;
  std::vector<Stroke> strokes;
};

// One font: 206-byte header, a glyph-range block and a width-range block
// for the codes of the glyphs (consecutive from the first).
inline std::string font(const std::vector<Glyph>& glyphs, int coordSize, int32_t cellHeight) {
  const int first = glyphs.front().code, last = glyphs.back().code;
  const int n = last - first + 1;
  std::string data;
  // Glyph block at 206: three words then one offset word per code.
  const size_t glyphBlock = 206;
  const size_t widthBlock = glyphBlock + 6 + 2 * static_cast<size_t>(n);
  const size_t glyphArea = widthBlock + 6 + static_cast<size_t>(coordSize) * static_cast<size_t>(n);
  std::string f(glyphArea, '\0');
  le16(f, 100, coordSize);
  le32(f, 102, 0);
  le32(f, 106, 0);
  le32(f, 126, static_cast<uint32_t>(cellHeight));
  le32(f, 180, static_cast<uint32_t>(glyphBlock));
  le32(f, 184, static_cast<uint32_t>(widthBlock));
  le16(f, 188, 1);  // one width value per character
  le16(f, glyphBlock, first);
  le16(f, glyphBlock + 2, last);
  le16(f, widthBlock, first);
  le16(f, widthBlock + 2, last);
  for (const Glyph& g : glyphs) {
    const size_t i = static_cast<size_t>(g.code - first);
    const size_t rec = widthBlock + 6 + static_cast<size_t>(coordSize) * i;
    if (coordSize == 2) le16(f, rec, g.advance);
    else f[rec] = static_cast<char>(g.advance);
    if (g.strokes.empty()) continue;
    le16(f, glyphBlock + 6 + 2 * i, static_cast<int32_t>(f.size() - glyphBlock));
    std::string gl(2, '\0');
    le16(gl, 0, static_cast<int32_t>(g.strokes.size()));
    for (const Stroke& st : g.strokes) {
      std::string h(4, '\0');
      le16(h, 2, static_cast<int32_t>(st.size()));
      gl += h;
      for (const auto& p : st) {
        for (int32_t c : {p[0], p[1]}) {
          if (coordSize == 2) {
            std::string two(2, '\0');
            le16(two, 0, c);
            gl += two;
          } else {
            gl.push_back(static_cast<char>(c));
          }
        }
      }
    }
    f += gl;
  }
  le32(f, 202, static_cast<uint32_t>(f.size()));
  return f;
}

// The library: 512 bytes whose bytes 4-7 step to the index block at 512,
// one index block for the fonts numbered first.., then the fonts.
inline std::string fontLibrary(const std::vector<std::pair<int, std::string>>& fonts, uint32_t nextStep = 0) {
  std::string lib(512, '\0');
  le32(lib, 4, 512);
  std::string block(1032, '\0');
  int lo = 255, hi = 0;
  for (const auto& f : fonts) {
    lo = std::min(lo, f.first);
    hi = std::max(hi, f.first);
  }
  le16(block, 0, lo);
  le16(block, 2, hi);
  le32(block, 4, nextStep);
  std::string after;
  for (const auto& f : fonts) {
    le32(block, 8 + 4 * static_cast<size_t>(f.first - lo), static_cast<uint32_t>(1032 + after.size()));
    after += f.second;
  }
  return lib + block + after;
}

}  // namespace tarvex::test::dgnb

#endif
