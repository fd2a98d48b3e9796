// The shape driver: fonts of AutoCAD shape files, the SHP source texts of
// normal, big and Unicode fonts and their three compiled SHX forms. A file
// is read once, on first use, and its shapes indexed by code in pages of
// 256; a shape's command bytes run a pen that writes open contours (arcs
// become chords of 22.5 degree steps, bulges straight moves).
#include "shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>

#include "filefont.h"
#include "fontint.h"
#include "outline.h"
#include "base/tarvex_byteorder.h"

namespace tarvex::fnt {

namespace {

// Subshapes that call subshapes stop at this nesting, so that a shape that
// refers to itself ends.
constexpr int kMaxSubshapeDepth = 8;
// Commands run for one glyph, subshapes included: shapes that call many
// subshapes that call many more would otherwise take exponential time.
constexpr int kMaxShapeCommands = 20000;
// States: the current one and four saved; a further push is ignored.
constexpr int kMaxSavedStates = 4;

// Holds the shapes whose codes share a high byte: code 0x1234 is slot 0x34 of the page with key
// 0x1200. An offset of -1 marks a missing shape; an offset with length 0 is a shape kept as source
// text.
struct ShapePage {
  uint16_t key = 0;
  int32_t offsets[256];
  uint16_t lengths[256] = {};
  ShapePage() { std::fill(std::begin(offsets), std::end(offsets), -1); }
};

struct ShapeFont : ResourceFont {
  ShapeFont() { type = FNT_TYPE_SHAPE; }
  int kind = -1;
  FileSpec file{};
  FaceNames names;
  bool indexed = false;
  bool unreadable = false;
  std::vector<uint8_t> data;
  std::vector<ShapePage> pages;  // in the order made; reported newest first
  std::vector<uint8_t> shape0;   // the bytes of shape 0 once read (at most 16)
  bool shape0Cached = false;
  // Filled by shapeGlyphOutline, which hands out pointers into the values; the map does not move
  // them when it grows.
  std::unordered_map<uint16_t, std::vector<uint8_t>> outlines;
};

struct ShapeDriver {
  FontPool* pool = nullptr;
  std::vector<std::unique_ptr<ShapeFont>> fonts;  // newest first
};

// ok is only ever cleared, never set, so a caller can do several reads and test once.
uint16_t le16(const std::vector<uint8_t>& d, size_t at, bool& ok) {
  if (at + 2 > d.size()) {
    ok = false;
    return 0;
  }
  return tarvex::bo::getU16(&d[at]);
}
uint32_t le32(const std::vector<uint8_t>& d, size_t at, bool& ok) {
  if (at + 4 > d.size()) {
    ok = false;
    return 0;
  }
  return tarvex::bo::getU32(&d[at]);
}

// A code above 0xFFFF is reduced to its low 16 bits. Making a page can move the others, so a
// returned pointer holds only until the next page is made.
ShapePage* pageOf(ShapeFont& f, uint32_t code, bool make) {
  const uint16_t key = uint16_t(code & 0xFF00);
  for (ShapePage& p : f.pages) {
    if (p.key == key) return &p;
  }
  if (!make) return nullptr;
  f.pages.emplace_back();
  f.pages.back().key = key;
  return &f.pages.back();
}

void store(ShapeFont& f, uint32_t code, size_t offset, uint32_t length) {
  if (code > 0xFFFF || offset > 0x7FFFFFFF) return;
  ShapePage* p = pageOf(f, code, true);
  p->offsets[code & 0xFF] = int32_t(offset);
  p->lengths[code & 0xFF] = uint16_t(std::min<uint32_t>(length, 0xFFFF));
}

bool isSeparator(char c) { return c == ',' || c == ' ' || c == '(' || c == ')'; }
bool isHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hexValue(char c) {
  return c <= '9' ? c - '0' : (c >= 'a' ? c - 'a' + 10 : c - 'A' + 10);
}

// A number of a source line: separators skipped, an optional "-", hex when it
// begins with "0", else decimal; separators after it skipped.
int64_t readShapeNumber(std::string_view s, size_t& at) {
  while (at < s.size() && isSeparator(s[at])) ++at;
  int64_t sign = 1;
  if (at < s.size() && s[at] == '-') {
    sign = -1;
    ++at;
  }
  int64_t value = 0;
  if (at < s.size() && s[at] == '0') {
    // The leading zero is itself a hex digit: "012" is 18, while "12" is 12. The mask keeps the
    // value within 32 bits, however many digits follow.
    while (at < s.size() && isHex(s[at])) {
      value = (value * 16 + hexValue(s[at])) & 0xFFFFFFFF;
      ++at;
    }
  } else {
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
      value = (value * 10 + (s[at] - '0')) & 0xFFFFFFFF;
      ++at;
    }
  }
  while (at < s.size() && isSeparator(s[at])) ++at;
  return sign * value;
}

// The number of a source text's "*" line; -1 for a shape not indexed.
int64_t shapeLineNumber(std::string_view line) {
  static constexpr std::pair<const char*, int> kNamed[] = {
      {"*Degree_Sign", 256}, {"*Plus_Or_Minus_Sign", 257}, {"*Diameter_Symbol", 258}};
  for (auto [name, code] : kNamed) {
    if (line.substr(0, std::strlen(name)) == name) return code;
  }
  int64_t value = 0;
  // As in readShapeNumber, a leading zero means hex: "*00041" is 65, as is "*65". The limit of 12
  // keeps the value far from overflowing.
  if (line.size() > 1 && line[1] == '0') {
    for (size_t i = 2; i < line.size() && isHex(line[i]) && i < 12; ++i) {
      value = value * 16 + hexValue(line[i]);
    }
    return value;
  }
  // A line without digits, such as one beginning "*UNIFONT", gives 0 and so stands for shape 0.
  for (size_t i = 1; i < line.size() && line[i] >= '0' && line[i] <= '9' && i < 12; ++i) {
    value = value * 10 + (line[i] - '0');
  }
  return value;
}

std::string_view lineText(const std::vector<uint8_t>& data, const TextLine& line) {
  return std::string_view(reinterpret_cast<const char*>(data.data()) + line.begin,
                          line.end - line.begin);
}

void indexData(ShapeFont& f);

void indexShapes(ShapeFont& f) {
  if (f.indexed) return;
  // Set before the file is read, so a file that fails is not tried again on each call.
  f.indexed = true;
  if (!readWholeFile(f.file, f.data)) {
    f.unreadable = true;
    return;
  }
  indexData(f);
}

// Works on data already in memory, so that shapeMemoryRun can index bytes that have no file. An
// unknown kind leaves the font without shapes.
void indexData(ShapeFont& f) {
  f.indexed = true;
  f.kind = shapeFileKind(f.data.data(), f.data.size());
  const std::vector<uint8_t>& d = f.data;
  bool ok = true;
  switch (f.kind) {
    case 3: {
      // After the count comes a table of number and length pairs, then the shapes in the same
      // order. With 2 shapes the first one starts at 30 + 8 = 38.
      const uint16_t count = le16(d, 28, ok);
      size_t offset = 30 + 4 * size_t(count);
      for (size_t i = 0; i < count && ok; ++i) {
        const uint16_t number = le16(d, 30 + 4 * i, ok);
        const uint16_t length = le16(d, 32 + 4 * i, ok);
        if (!ok) break;
        if (length > 0 && offset + length <= d.size()) store(f, number, offset, length);
        // Also added for a shape that was not stored, as its bytes still take up room before the
        // next.
        offset += length;
      }
      break;
    }
    case 4: {
      const uint16_t count = le16(d, 27, ok);
      const uint16_t ranges = le16(d, 29, ok);
      // One 4-byte entry per range is passed over, so 1 range puts the shape entries at 35. These
      // take 8 bytes and give number, length and file offset, so no running sum is needed.
      size_t at = 31 + 4 * size_t(ranges);
      for (size_t i = 0; i < count && ok; ++i, at += 8) {
        const uint16_t number = le16(d, at, ok);
        const uint16_t length = le16(d, at + 2, ok);
        const uint32_t offset = le32(d, at + 4, ok);
        if (ok && length > 0 && size_t(offset) + length <= d.size()) {
          store(f, number, offset, length);
        }
      }
      break;
    }
    case 5: {
      // There is no table here: number, length and bytes follow each other, and the walk ends when
      // a read runs past the data.
      size_t at = 27;
      uint16_t number = le16(d, at, ok);
      at += 2;
      while (ok) {
        const uint16_t length = le16(d, at, ok);
        if (!ok) break;
        at += 2;
        if (length > 0 && at + length <= d.size()) store(f, number, at, length);
        at += length;
        number = le16(d, at, ok);
        at += 2;
      }
      break;
    }
    case 0:
    case 1:
    case 2: {
      // Page 0 is made first, so it exists even in a file without shapes and is reported last.
      f.pages.emplace_back();
      TextLine line;
      for (size_t at = 0; nextLine(d, at, line); at = line.next) {
        const std::string_view text = lineText(d, line);
        if (text.empty() || text[0] != '*') continue;
        const int64_t number = shapeLineNumber(text);
        if (number < 0 || number > 0xFFFF || (f.kind == 0 && number >= 259)) continue;
        // Points at the "*" line itself; length 0 tells readShapeBytes to parse the lines after
        // it.
        store(f, uint32_t(number), line.begin, 0);
      }
      break;
    }
    default:
      break;
  }
}

// Gives the command bytes alone, without name or header line. A missing shape gives an empty
// vector, which the interpreter runs as nothing. Shape 0 is kept because subshape asks for it
// again and again.
std::vector<uint8_t> readShapeBytes(ShapeFont& f, uint32_t code) {
  std::vector<uint8_t> out;
  if (code == 0 && f.shape0Cached) return f.shape0;
  const ShapePage* p = pageOf(f, code, false);
  if (!p || p->offsets[code & 0xFF] < 0) return out;
  const size_t offset = size_t(p->offsets[code & 0xFF]);
  const size_t length = p->lengths[code & 0xFF];
  const std::vector<uint8_t>& d = f.data;
  if (length > 0) {
    const size_t end = std::min(offset + length, d.size());
    size_t at = offset;
    while (at < end && d[at] != 0) ++at;  // the shape's name
    if (at < end) {
      ++at;
      const size_t n = std::min(end - at, kMaxShapeBytes);
      out.assign(d.begin() + ptrdiff_t(at), d.begin() + ptrdiff_t(at + n));
    }
  } else {
    TextLine line;
    if (!nextLine(d, offset, line)) return out;
    for (size_t at = line.next; out.size() < kMaxShapeBytes && nextLine(d, at, line);
         at = line.next) {
      const std::string_view text = lineText(d, line);
      if (!text.empty() && text[0] == '*') break;
      shapeLineBytes(text, out);
    }
  }
  if (code == 0 && out.size() <= 16) {
    f.shape0 = out;
    f.shape0Cached = true;
  }
  return out;
}

// ---- The shape interpreter ----

struct PenState {
  bool pen = true;
  double xscale = 1.0;
  double yscale = 1.0;
  double x = 0;
  double y = 0;
};

// Position, scales and pen are saved together, so dropping a level brings back the place as well.
// A reference from current() stays on its level when depth changes.
struct StateStack {
  int depth = 0;
  PenState states[kMaxSavedStates + 1];
  PenState& current() { return states[depth]; }
};

// Receives every pen move: the outline writer, or nothing (widths).
struct PenSink {
  OutlineWriter* writer = nullptr;
  void report(const PenState& s) {
    if (!writer) return;
    // Output is 16.16 fixed point: 1.5 becomes 98304. The lower bound leaves out INT32_MIN, the
    // one value that cannot be negated.
    const int32_t X = std::max(-INT32_MAX, mpl_DoubleToInt32Sat(s.x * 65536.0));
    const int32_t Y = std::max(-INT32_MAX, mpl_DoubleToInt32Sat(s.y * 65536.0));
    if (s.pen) {
      writer->lineTo(X, Y);
    } else {
      writer->endContour(2);
      writer->moveTo(X, Y);
    }
  }
};

// Steps of the sixteen directions in half units, counter-clockwise from the positive x axis:
// direction 4 is (0, 2), one unit up.
constexpr int kXT[16] = {2, 2, 2, 1, 0, -1, -2, -2, -2, -2, -2, -1, 0, 1, 2, 2};
constexpr int kYT[16] = {0, 1, 2, 2, 2, 2, 2, 1, 0, -1, -2, -2, -2, -2, -2, -1};

// The angles start at 180 degrees, so the entries are negated: subtracting r * cosine[k] adds r
// times the cosine of 22.5 * k degrees.
struct ArcTables {
  float cosine[16];
  float sine[16];
  ArcTables() {
    for (int k = 0; k < 16; ++k) {
      const double a = (180.0 + 22.5 * k) * M_PI / 180.0;
      cosine[k] = float(std::cos(a));
      sine[k] = float(std::sin(a));
    }
  }
};
const ArcTables& arcTables() {
  static const ArcTables t;
  return t;
}

// One object serves a glyph and its subshapes. They share the stack, so a plain subshape starts
// where its caller is and leaves the pen where it ends, and they share commands_, so the limit
// covers the whole glyph.
class Interpreter {
 public:
  Interpreter(ShapeFont& f, StateStack& stack, PenSink& sink) : f_(f), stack_(stack), sink_(sink) {}

  void run(uint32_t code, int nesting) {
    if (nesting > kMaxSubshapeDepth) return;
    const std::vector<uint8_t> bytes = readShapeBytes(f_, code);
    size_t at = 0;
    bool skip = false;
    auto next = [&]() -> uint8_t { return at < bytes.size() ? bytes[at++] : 0; };
    auto sNext = [&]() -> int { return int(int8_t(next())); };
    while (at < bytes.size()) {
      if (++commands_ > kMaxShapeCommands) return;
      const uint8_t command = next();
      // Command 14 suppresses just the one command after it. A suppressed command must still read
      // its operands, or they would be run as commands.
      const bool skipping = skip;
      skip = false;
      PenState& s = stack_.current();
      switch (command) {
        case 0:
          if (!skipping) return;
          break;
        case 1:
          if (!skipping) s.pen = true;
          break;
        case 2:
          if (!skipping) s.pen = false;
          break;
        case 3: {
          const int factor = sNext();
          if (!skipping && factor != 0) {  // a factor 0 is ignored
            s.xscale /= factor;
            s.yscale /= factor;
          }
          break;
        }
        case 4: {
          const int factor = sNext();
          if (!skipping && factor != 0) {
            s.xscale *= factor;
            s.yscale *= factor;
          }
          break;
        }
        case 5:
          if (!skipping && stack_.depth < kMaxSavedStates) {
            stack_.states[stack_.depth + 1] = s;
            ++stack_.depth;
          }
          break;
        case 6:
          if (!skipping && stack_.depth > 0) --stack_.depth;
          break;
        case 7:
          subshape(next, sNext, skipping, nesting);
          break;
        case 8: {
          const int dx = sNext();
          const int dy = sNext();
          if (!skipping) move(dx, dy);
          break;
        }
        case 9:
        case 13:
          for (;;) {
            const int dx = sNext();
            const int dy = sNext();
            // The pair 0, 0 ends the list and carries no bulge, so it is tested before the bulge
            // is read.
            if (dx == 0 && dy == 0) break;
            if (command == 13) sNext();  // the bulge, not drawn
            if (!skipping) move(dx, dy);
            if (at >= bytes.size()) break;
          }
          break;
        case 10: {
          const int r = next();
          const int sc = next();
          if (!skipping) octantArc(r, sc);
          break;
        }
        case 11: {
          const int b1 = next(), b2 = next(), b3 = next(), b4 = next(), sc = next();
          if (!skipping) fractionalArc(b1, b2, b3 * 256 + b4, sc);
          break;
        }
        case 12: {
          const int dx = sNext();
          const int dy = sNext();
          sNext();
          if (!skipping) move(dx, dy);
          break;
        }
        case 14:
          skip = true;
          break;
        case 15:
          break;
        default: {
          // The high half is the length, the low half the direction: 0x23 has length 2 and
          // direction 3 and moves by (1, 2).
          const int length = command >> 4, d = command & 15;
          if (!skipping) move((kXT[d] * length) / 2, (kYT[d] * length) / 2);
          break;
        }
      }
    }
  }

 private:
  // A non-zero byte is the code itself. After a 0, the size of shape 0 decides: unless it has
  // exactly 5 bytes, one more byte gives the code; with 5 bytes a two-byte code, a base point, a
  // width and a height follow.
  template <class Next, class SNext>
  void subshape(Next& next, SNext& sNext, bool skipping, int nesting) {
    const uint8_t b1 = next();
    if (b1 != 0) {
      if (!skipping) run(b1, nesting + 1);
      return;
    }
    const std::vector<uint8_t> zero = readShapeBytes(f_, 0);
    if (zero.size() != 5) {
      const uint8_t b2 = next();
      if (!skipping) run(b2, nesting + 1);
      return;
    }
    const uint8_t hi = next(), lo = next();
    const int bx = sNext(), by = sNext(), w = sNext(), h = sNext();
    if (skipping) return;
    // The scales are changed on a pushed state, so the caller's come back afterwards, together
    // with its pen position.
    push();
    move(bx, by);
    PenState& s = stack_.current();
    const int width0 = int8_t(zero[3]), above0 = int8_t(zero[0]);
    // The wanted size is divided by the one in shape 0: a width of 8 against 16 halves xscale. A
    // zero in shape 0 leaves the scale alone instead of dividing by it.
    if (width0 != 0) s.xscale *= double(w) / width0;
    if (above0 != 0) s.yscale *= double(h) / above0;
    run(uint32_t(hi) << 8 | lo, nesting + 1);
    if (stack_.depth > 0) --stack_.depth;
  }

  void push() {
    if (stack_.depth < kMaxSavedStates) {
      stack_.states[stack_.depth + 1] = stack_.current();
      ++stack_.depth;
    }
  }

  void move(double dx, double dy) {
    PenState& s = stack_.current();
    s.x += dx * s.xscale;
    // Shape y points up and output y down, hence the subtraction.
    s.y -= dy * s.yscale;
    sink_.report(s);
  }

  // Arcs: points in the operand units of command 8, y upward, each step a
  // move by the difference to the point before.
  void moveToArcPoint(double& px, double& py, double nx, double ny) {
    move(nx - px, ny - py);
    px = nx;
    py = ny;
  }

  static void decodeSC(int sc, bool& ccw, int& start, int& count) {
    // Bit 7 gives the direction, bits 4 to 6 the starting octant and bits 0 to 2 the octant count:
    // 0x12 runs counter-clockwise from octant 1 over 2 octants.
    ccw = (sc & 0x80) == 0;
    int m = sc & 0x7F;
    // A negative operand arrives in two's complement: -0x12 is 0xEE, whose low 7 bits are 0x6E,
    // and 128 - 0x6E gives 0x12 back. Bit 3 shows this, since a plain operand has it clear.
    if (m & 8) m = 128 - m;
    start = (m & 0x70) / 16;
    count = m & 7;
  }

  // The pen already stands on the circle at the starting angle, so the centre is found by going
  // back r from there. Each octant takes two steps of 22.5 degrees; a count of 0 means the full
  // circle, 16 steps.
  void octantArc(int r, int sc) {
    bool ccw;
    int start, count;
    decodeSC(sc, ccw, start, count);
    const int steps = count == 0 ? 16 : 2 * count;
    const double a = 45.0 * start * M_PI / 180.0;
    double px = 0, py = 0;
    const double cx = -r * std::cos(a), cy = -r * std::sin(a);
    const ArcTables& t = arcTables();
    int k = (2 * start) & 15;
    for (int i = 0; i < steps; ++i) {
      k = (k + (ccw ? 1 : 15)) & 15;
      moveToArcPoint(px, py, cx - r * double(t.cosine[k]), cy - r * double(t.sine[k]));
    }
  }

  // b1 and b2 are fractions of an octant in 255ths: where the arc starts in its first octant and
  // ends in its last. b1 = 85 starts 15 degrees after the boundary. Whole steps go through the
  // table, partial ends are placed with at.
  void fractionalArc(int b1, int b2, int r, int sc) {
    bool ccw;
    int start, count;
    decodeSC(sc, ccw, start, count);
    const double so = b1 * 45.0 / 255.0;
    // eo is the part of the last octant left undrawn: b2 = 170 gives 15 degrees. The two steps of
    // that octant are then taken off n and one chord to the end replaces them.
    const double eo = b2 != 0 ? (255 - b2) * 45.0 / 255.0 : 0.0;
    int n = count == 0 ? 16 : 2 * count;
    if (b2 != 0) n -= 2;
    const double a = 45.0 * start + so;
    const double rad = M_PI / 180.0;
    double px = 0, py = 0;
    const double cx = -r * std::cos(a * rad), cy = -r * std::sin(a * rad);
    auto at = [&](double deg) {
      moveToArcPoint(px, py, cx + r * std::cos(deg * rad), cy + r * std::sin(deg * rad));
    };
    const ArcTables& t = arcTables();
    int k = (2 * start) & 15;
    double angle = 45.0 * start;
    if (so > 0) {
      if (ccw) {
        angle = 45.0 * (start + 1);
        k = (2 * start + 2) & 15;
      }
      at(angle);  // clockwise: back to the boundary the arc starts after
      n -= 2;
    }
    for (int i = 0; i < n; ++i) {
      k = (k + (ccw ? 1 : 15)) & 15;
      angle += ccw ? 22.5 : -22.5;
      moveToArcPoint(px, py, cx - r * double(t.cosine[k]), cy - r * double(t.sine[k]));
    }
    // Counter-clockwise from octant 1 over 2 octants with b1 = 0 and b2 = 170, the table steps
    // stop at 90 degrees and this adds 45 - 15, ending at 120.
    if (eo > 0) at(ccw ? angle - eo + 45.0 : angle + eo - 45.0);
  }

  ShapeFont& f_;
  StateStack& stack_;
  PenSink& sink_;
  int commands_ = 0;
};

std::vector<uint8_t> shapeToOutline(ShapeFont& f, uint32_t code) {
  OutlineWriter writer;
  PenSink sink{&writer};
  StateStack stack;
  // The interpreter's pen starts down, so a pen-up move to the origin is reported first; it gives
  // the first line a starting point.
  PenState up;
  up.pen = false;
  sink.report(up);
  Interpreter(f, stack, sink).run(code, 0);
  return writer.finish(2);
}

// The shape is run without a writer, and the x where the pen ends is the advance width. Shape 0
// holds font data, not a character, and gets 0.
uint16_t shapeWidth(ShapeFont& f, uint32_t code) {
  if (code == 0) return 0;
  PenSink sink;
  StateStack stack;
  Interpreter(f, stack, sink).run(code, 0);
  const double x = stack.current().x;
  return uint16_t(mpl_DoubleToInt32Sat(x));
}

ShapeFont* fontOf(ResourceFont* font) {
  return font && font->type == FNT_TYPE_SHAPE ? static_cast<ShapeFont*>(font) : nullptr;
}

void* driverCreate(FontPool* pool) {
  auto* d = new (std::nothrow) ShapeDriver;
  if (d) d->pool = pool;
  return d;
}

void driverDestroy(void* instance) { delete static_cast<ShapeDriver*>(instance); }

int streamKind(Stream* stream) {
  uint8_t head[130];
  const int32_t got = stream ? FLR_Read(stream, head, sizeof head) : -1;
  if (stream) FLR_Seek(stream, 0, FLR_SEEK_SET);
  return got < 0 ? -1 : shapeFileKind(head, size_t(got));
}

int32_t probeFile(Stream* stream) { return streamKind(stream) >= 0 ? 1 : 0; }

int32_t addFile(void* instance, const FileSpec* spec) {
  auto* d = static_cast<ShapeDriver*>(instance);
  if (!d || !spec) return -1;
  Stream* stream = nullptr;
  if (FLR_OpenFile(spec, FLR_MODE_READ, &stream) != 0 || !stream) return -1;
  const int kind = streamKind(stream);
  FLR_Close(stream);
  if (kind < 0) return -1;
  auto f = std::make_unique<ShapeFont>();
  f->kind = kind;
  f->file = *spec;
  f->names.set(spec->name);  // names over 31 bytes are cut
  d->fonts.insert(d->fonts.begin(), std::move(f));
  return 0;
}

ResourceFont* findFont(void* instance, const char* name) {
  auto* d = static_cast<ShapeDriver*>(instance);
  if (!d) return nullptr;
  return firstNamed(d->fonts, name);
}

const FontFaceRef* fontFace(const ResourceFont* font) {
  if (!font || font->type != FNT_TYPE_SHAPE) return nullptr;
  return &static_cast<const ShapeFont*>(font)->names.face;
}

// Reports the metrics as a stream of tags, numbered like those writeBlock saves, with one width
// group per page. Shape 0 is read after the groups, so a font without it fails when tags have
// already gone out.
int32_t deriveFont(void* instance, ResourceFont* font, FontDeriveProc callback, void* context) {
  ShapeFont* f = fontOf(font);
  if (!f || !callback) return -1;
  indexShapes(*f);
  if (f->unreadable) return -1;
  const TagStream tags{callback, context};
  tags.none(10);
  tags.u16(59, FNT_TYPE_SHAPE);
  tags.u16(53, f->kind == 1 || f->kind == 4 ? 257 : 256);
  tags.none(65);
  for (auto p = f->pages.rbegin(); p != f->pages.rend(); ++p) {
    std::vector<uint16_t> widths(256, 0);
    for (int i = 0; i < 256; ++i) {
      if (p->offsets[i] >= 0) widths[i] = shapeWidth(*f, uint32_t(p->key) + uint32_t(i));
    }
    tags.group(p->key, widths, false);
  }
  const std::vector<uint8_t> zero = readShapeBytes(*f, 0);
  if (zero.size() < 4) return -1;
  const int above = zero[0], below = zero[1];
  // Without a width in shape 0, three quarters of the height is taken: 21 above and 7 below give
  // 21.
  const int width = zero[3] > 0 ? zero[3] : (above + below) * 3 / 4;
  tags.u16(75, width);
  tags.u16(67, above + below);
  tags.u16(68, above);
  tags.u16(69, below);
  tags.u16(70, above / 4);
  tags.u16(71, 0);
  tags.none(66);
  tags.strokeClassification();
  tags.none(11);
  return 0;
}

int32_t enumFamilies(void* instance, FontFamilyProc callback, void* context) {
  auto* d = static_cast<ShapeDriver*>(instance);
  if (!d) return 0;
  for (auto& f : d->fonts) reportFamily(callback, f->names.face.name, context);
  return 0;
}

int32_t enumGlyphs(const FileSpec* spec, uint16_t first, uint16_t last, FontGlyphProc callback,
                   void* context) {
  if (!spec || !callback) return -1;
  ShapeFont f;
  f.file = *spec;
  indexShapes(f);
  if (f.unreadable || f.kind < 0) return -1;
  GlyphMatrix m;
  matrixSetDiagonal(m, 10 * 65536);
  PolylineSet lines;
  for (auto p = f.pages.rbegin(); p != f.pages.rend(); ++p) {
    // Starts at key + 1, so a code with low byte 0 is not listed. The 32-bit counter can pass
    // 65535, where a 16-bit one would wrap and never end.
    const uint32_t from = std::max<uint32_t>(p->key + 1u, first);
    const uint32_t to = std::min<uint32_t>(p->key + 255u, last);
    for (uint32_t code = from; code <= to; ++code) {
      std::vector<uint8_t> outline = shapeToOutline(f, code);
      outlineTransform(outline.data(), outline.size(), m, 0, 0);
      outlineToPointList(outline.data(), outline.size(), kEnumMaxLines, kEnumMaxPoints, lines);
      if (lines.total() > 0) {
        callback(context, 0, uint16_t(code), lines.points.data(), lines.total(),
                 lines.counts.data(), int32_t(lines.counts.size()));
      }
    }
  }
  return 0;
}

const FontDriver kShapeDriver = {
    FNT_TYPE_SHAPE, driverCreate, driverDestroy, probeFile, addFile,  findFont, fontFace,
    deriveFont,     enumFamilies, strokeSetDC, strokeResetDC, strokeDrawChar, enumGlyphs, nullptr,
};

bool startsWith(const uint8_t* b, size_t size, size_t at, const char* text) {
  const size_t n = std::strlen(text);
  return at + n <= size && std::memcmp(b + at, text, n) == 0;
}

}  // namespace

int shapeFileKind(const uint8_t* b, size_t size) {
  if (!b) return -1;
  // At most 130 bytes are looked at, so streamKind, which reads only that many, and indexData,
  // which passes the whole file, agree.
  size = std::min<size_t>(size, 130);
  if (startsWith(b, size, 0, "*0,4,")) return 0;
  if (startsWith(b, size, 0, "*BIGFONT")) return 1;
  if (startsWith(b, size, 0, "*UNIFONT")) return 2;
  if (!startsWith(b, size, 0, "AutoCAD-86 ")) return -1;
  if (startsWith(b, size, 11, "shapes 1.") && startsWith(b, size, 21, "\r\n")) return 3;
  if (startsWith(b, size, 11, "bigfont 1.") && startsWith(b, size, 22, "\r\n")) return 4;
  if (startsWith(b, size, 11, "unifont 1.") && startsWith(b, size, 22, "\r\n")) return 5;
  return -1;
}

void shapeLineBytes(std::string_view line, std::vector<uint8_t>& out) {
  size_t at = 0;
  while (at < line.size() && out.size() < kMaxShapeBytes) {
    const size_t before = at;
    const int64_t n = readShapeNumber(line, at);
    const size_t count = out.size();
    // A two-byte subshape code: "7,0,03042" gives 7, 0, 0x30, 0x42. out carries over from line to
    // line, so this also works when the code begins a new line. Other numbers keep only their low
    // byte, so -4 becomes 0xFC.
    if (count >= 2 && out[count - 2] == 7 && out[count - 1] == 0 && (n & 0xFF00) != 0) {
      out.push_back(uint8_t((n >> 8) & 0xFF));
      if (out.size() < kMaxShapeBytes) out.push_back(uint8_t(n & 0xFF));
    } else {
      out.push_back(uint8_t(n & 0xFF));
    }
    // A character that is no number stops the reading: the rest of the line
    // gives bytes 0 up to the limit.
    if (at == before) {
      out.resize(kMaxShapeBytes, 0);
      break;
    }
  }
}

int32_t shapeMemoryRun(const uint8_t* bytes, size_t size, uint16_t first, uint16_t last,
                       const MemoryDraw* draw) {
  ShapeFont f;
  f.data.assign(bytes, bytes + size);
  indexData(f);
  return memoryRun(kShapeDriver, &f, first, last, [&](uint16_t c) { return shapeToOutline(f, c); },
                   draw);
}

void shapeFontState(void* instance, ResourceFont* font, FileFontState& out) {
  out = FileFontState{};
  if (instance) out.pool = static_cast<ShapeDriver*>(instance)->pool;
  ShapeFont* f = fontOf(font);
  if (!f) return;
  indexShapes(*f);
  out.readable = !f->unreadable;
}

// Returns the size in bytes, or -1 for a missing shape. The outline is built once and stays owned
// by the font, so the pointer holds as long as the font does.
int32_t shapeGlyphOutline(ResourceFont* font, uint16_t code, const uint8_t** outline) {
  ShapeFont* f = fontOf(font);
  if (!f || !outline) return -1;
  indexShapes(*f);
  if (f->unreadable) return -1;
  const ShapePage* p = pageOf(*f, code, false);
  if (!p || p->offsets[code & 0xFF] < 0) return -1;
  auto it = f->outlines.find(code);
  if (it == f->outlines.end()) it = f->outlines.emplace(code, shapeToOutline(*f, code)).first;
  *outline = it->second.data();
  return int32_t(it->second.size());
}

}  // namespace tarvex::fnt

extern "C" {

TARVEX_API const FontDriver* fnt_ShapeDriverTable(void) { return &tarvex::fnt::kShapeDriver; }

}  // extern "C"
