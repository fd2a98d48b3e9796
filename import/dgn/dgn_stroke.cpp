/* Stroking for the DGN reader: DGN curves interpolated into point lists,
 * ellipses and arcs as 33-point outlines, and texts drawn with the vector
 * glyphs of the DGN font library (FONTLIB), which is read here. Every point
 * list leaves through the drawing transform to the reader's outline hook. */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dgn_session.h"
#include "tarvex22.h"
#include "base/tarvex_byteorder.h"

namespace tarvex::dgn {
namespace {

constexpr int kArcPoints = 33;
constexpr int kCurveBatch = 101;
constexpr int kGlyphBatch = 256;
// Halvings of one curve span: a span is cut into at most 2^10 pieces, far
// more than a span of a page's size needs for a deviation of one output unit.
constexpr int kMaxHalving = 10;
// Points of one curve: past this budget (a curve of huge coordinates under a
// fine tolerance, from fuzzed input) a span keeps only its end point.
constexpr int64_t kCurvePointBudget = 20000;
// Eight bytes of block head, then 256 offsets of four bytes: 8 + 4 * 256 = 1032.
constexpr uint32_t kIndexBlock = 1032;
constexpr uint32_t kFontHeader = 206;
// Index blocks visited in one font search: a chain of steps that loops or
// wanders ends after this many.
constexpr int kMaxIndexBlocks = 4096;
// Blocks of one glyph or width chain followed for one character.
constexpr int kMaxChainBlocks = 1024;

using P3 = std::array<double, 3>;

// Takes a point in the local plane with z = 0, so the third column of the row-major matrix is not
// read.
void rotate(const double rot[9], double lx, double ly, double* out) {
  out[0] = rot[0] * lx + rot[1] * ly;
  out[1] = rot[3] * lx + rot[4] * ly;
  out[2] = rot[6] * lx + rot[7] * ly;
}

// ---- Curves ----

// Collects design points and sends full batches through the transform.
struct Collector {
  Session& s;
  std::vector<OutPoint> batch;
  int64_t budget = kCurvePointBudget;
  // A full batch is sent and its last point opens the next one, so the pieces join without a gap.
  // With 250 points the outlines cover points 1-101, 101-201 and, from finish(), 201-250.
  void add(const P3& p) {
    --budget;
    batch.push_back(mapPoint(s, p[0], p[1], p[2]));
    if (static_cast<int>(batch.size()) == kCurveBatch) {
      putOutline(s, batch.data(), kCurveBatch);
      const OutPoint last = batch.back();
      batch.clear();
      batch.push_back(last);
    }
  }
  // A single remaining point is either the carried end of a batch already sent or a curve that
  // never got a second point, so it is dropped.
  void finish() {
    if (batch.size() >= 2) putOutline(s, batch.data(), static_cast<int>(batch.size()));
    batch.clear();
  }
};

// A cubic in t, which runs from 0 to the chord length of the span rather than to 1; t0 is
// therefore a slope per unit of chord.
struct Span {
  P3 p0, t0, c2, c3;
  P3 at(double t) const {
    P3 r;
    for (int k = 0; k < 3; ++k) r[k] = p0[k] + t0[k] * t + c2[k] * t * t + c3[k] * t * t * t;
    return r;
  }
};

double dist2(const P3& a, const P3& b) {
  double d = 0;
  for (int k = 0; k < 3; ++k) d += (a[k] - b[k]) * (a[k] - b[k]);
  return d;
}

// Adds only the end point b; the caller must have added a before. The left half is done before the
// right one, which keeps the points in curve order.
void subdivide(const Span& sp, double t0, double t1, const P3& a, const P3& b, double tol2, double limit,
               int depth, Collector& out) {
  const double tm = (t0 + t1) / 2;
  const P3 m = sp.at(tm);
  P3 mid;
  for (int k = 0; k < 3; ++k) mid[k] = (a[k] + b[k]) / 2;
  // The midpoint test alone would accept an S-shaped span whose middle lies on the chord, so the
  // chord length is limited too. The negated comparisons count a NaN as fine and so stop the
  // halving.
  const bool fine = !(dist2(mid, m) > tol2) && !(dist2(a, b) > limit);
  // Once the budget is spent, each span still waiting adds just its end point, so the curve gets
  // coarser but still reaches its end.
  if (fine || depth >= kMaxHalving || out.budget <= 0) {
    out.add(b);
    return;
  }
  subdivide(sp, t0, tm, a, m, tol2, limit, depth + 1, out);
  subdivide(sp, tm, t1, m, b, tol2, limit, depth + 1, out);
}

// ---- Fonts ----

int32_t le16(const std::vector<uint8_t>& v, size_t at) { return at + 2 <= v.size() ? tarvex::bo::getI16(&v[at]) : 0; }
// A field that does not lie wholly inside the buffer reads as 0, which the chain walk takes as the
// end and the glyph table as no glyph.
uint32_t leU16(const std::vector<uint8_t>& v, size_t at) { return at + 2 <= v.size() ? tarvex::bo::getU16(&v[at]) : 0; }
uint32_t leU32(const std::vector<uint8_t>& v, size_t at) { return at + 4 <= v.size() ? tarvex::bo::getU32(&v[at]) : 0; }

// Returns an open stream that the caller must close, or nullptr. A path that cannot be resolved is
// tried as given.
Stream* openPath(const std::string& path) {
  char resolved[FLR_FULLNAME_SIZE] = "";
  if (flr_ResolvePath(path.c_str(), resolved, 0) != 0) std::snprintf(resolved, sizeof resolved, "%s", path.c_str());
  FileSpec spec{};
  if (flr_PathToFileSpec(resolved, &spec) != 0) return nullptr;
  Stream* stream = nullptr;
  if (FLR_OpenFile(&spec, FLR_MODE_READ, &stream) != 0) return nullptr;
  return stream;
}

// The font library: the name of the DGN font preferences, then "FONTLIB",
// in the system directory's fonts folder (a name with a directory is taken
// as it stands).
Stream* openLibrary() {
  const char* sys = QEL_GetSystemPath();
  const std::string fonts = std::string(sys != nullptr ? sys : ".") + "/fonts/";
  const auto* prefs = static_cast<const DgnFontPrefs*>(CFG_GetDefaults(CFG_GROUP_DGNFONTS, 0));
  if (prefs != nullptr && prefs->library[0] != '\0') {
    // The length is bounded because the name may fill the whole array without a terminating zero.
    const std::string name(prefs->library, strnlen(prefs->library, sizeof prefs->library));
    const bool hasDir = name.find_first_of("/\\") != std::string::npos;
    // A configured library that does not open is not final: the search goes on to FONTLIB.
    if (Stream* s = openPath(hasDir ? name : fonts + name)) return s;
  }
  return openPath(fonts + "FONTLIB");
}

// Returns 0 only when all n bytes arrived; a short read is a failure. Offsets above 0x7FFFFFFF are
// refused because the seek takes a signed 32-bit position.
int32_t readAt(Stream* s, uint32_t at, void* buf, uint32_t n) {
  if (at > 0x7FFFFFFFu || FLR_Seek(s, static_cast<int32_t>(at), FLR_SEEK_SET) < 0) return -1;
  return FLR_Read(s, buf, n) == static_cast<int32_t>(n) ? 0 : -1;
}

// Returns 0 with the font stored and made current, or 32768 with currentFont left as it was.
int32_t loadFont(Session& s, int number) {
  if (s.libraryAbsent || s.notInLibrary[static_cast<size_t>(number) & 0xFF]) return 32768;
  if (s.library == nullptr) {
    s.library.reset(openLibrary());
    if (s.library == nullptr) {
      s.libraryAbsent = true;
      return 32768;
    }
  }
  Stream* lib = s.library.get();
  const int32_t size = FLR_Seek(lib, 0, FLR_SEEK_END);
  int32_t result = 32768;
  uint32_t pos = 0;
  uint8_t block[kIndexBlock];
  for (int visited = 0; visited < kMaxIndexBlocks; ++visited) {
    uint8_t stepBytes[4];
    // Each step is relative to the block holding it, and the first is read at file byte 4. A step
    // of 1000 there puts the first index block at 1000; a step of 5000 in that block leads to
    // 6000.
    if (readAt(lib, pos + 4, stepBytes, 4) != 0) break;
    const uint32_t step = tarvex::bo::getU32(stepBytes);
    // A step of 0, or one pointing back or past the file, ends the search.
    if (step == 0 || step > static_cast<uint32_t>(std::max(size, 0)) || pos + step <= pos) break;
    pos += step;
    if (readAt(lib, pos, block, kIndexBlock) != 0) break;
    const int first = block[0] | (block[1] << 8), last = block[2] | (block[3] << 8);
    if (number < first || number > last) continue;
    const int slot = number - first;
    if (slot >= 256) break;
    // The offset counts from the start of this index block, not of the file; 0 marks a number
    // without a font.
    const uint32_t offset = tarvex::bo::getU32(block + 8 + 4 * slot);
    if (offset == 0) break;
    FontRecord f;
    f.number = number;
    f.header.resize(kFontHeader);
    if (readAt(lib, pos + offset, f.header.data(), kFontHeader) != 0) break;
    const uint32_t total = leU32(f.header, 202);
    // The stored length includes the header, so a smaller value would wrap in the subtraction. The
    // file size bounds it before memory is allocated.
    if (total < kFontHeader || total - kFontHeader > static_cast<uint32_t>(std::max(size, 0))) break;
    f.data.resize(total - kFontHeader);
    if (!f.data.empty() && readAt(lib, pos + offset + kFontHeader, f.data.data(),
                                  static_cast<uint32_t>(f.data.size())) != 0)
      break;
    // Chains and glyphs are addressed from the header's start: keep one buffer.
    f.header.insert(f.header.end(), f.data.begin(), f.data.end());
    f.data.clear();
    if (le16(f.header, 126) == 0 && leU32(f.header, 126) == 0) break;  // no cell height
    // Inserting at the front moves the records already stored, so pointers obtained earlier from
    // findFont no longer hold and currentFont must be set again.
    s.fonts.insert(s.fonts.begin(), std::move(f));
    s.currentFont = &s.fonts.front();
    result = 0;
    break;
  }
  // Read errors and damaged records are remembered like absent fonts, so the number is not
  // searched for again in this session.
  if (result != 0) s.notInLibrary[static_cast<size_t>(number) & 0xFF] = true;
  return result;
}

// The pointer refers into s.fonts and is good only until loadFont adds another font.
FontRecord* findFont(Session& s, int number) {
  for (FontRecord& f : s.fonts)
    if (f.number == number) return &f;
  return nullptr;
}

// Strokes one glyph at the pen offset; the points through rot and origin.
struct GlyphOut {
  Session& s;
  double scaleX, scaleY;
  const double* rot;
  double ox, oy, oz;
  std::vector<OutPoint> line;
  // Scales in glyph units before rotating, then adds the text origin. A full batch hands its last
  // point on, so a long line stays connected.
  void point(double lx, double ly) {
    double r[3];
    rotate(rot, lx * scaleX, ly * scaleY, r);
    line.push_back(mapPoint(s, ox + r[0], oy + r[1], oz + r[2]));
    if (static_cast<int>(line.size()) == kGlyphBatch) {
      putOutline(s, line.data(), kGlyphBatch);
      const OutPoint last = line.back();
      line.clear();
      line.push_back(last);
    }
  }
  // Ends the current line; the next point starts a new one. A lone point draws nothing.
  void lift() {
    if (line.size() >= 2) putOutline(s, line.data(), static_cast<int>(line.size()));
    line.clear();
  }
};

// The glyph offset and advance of a character, walking the glyph-range and
// width-range chains in step; false when the character is not present.
bool lookup(const FontRecord& f, int c, uint32_t* glyph, int32_t* advance) {
  const std::vector<uint8_t>& v = f.header;
  const uint32_t coordSize = leU16(v, 100) == 2 ? 2 : 1;
  const uint32_t mask = leU16(v, 188);
  uint32_t values = 0;
  // Each set bit among the low six stands for one value stored per character. A mask of 5 gives
  // two values; with two-byte coordinates, the fourth character's record then starts at w + 6 + 3
  // * 2 * 2 = w + 18.
  for (int b = 0; b < 6; ++b) values += (mask >> b) & 1;
  if (values == 0) values = 1;
  size_t g = leU32(v, 180), w = leU32(v, 184);
  for (int k = 0; k < kMaxChainBlocks; ++k) {
    if (g + 6 > v.size() || w + 6 > v.size()) return false;
    // The width block alone decides whether the character is in range; the glyph block at the same
    // place in its chain is taken to match.
    const uint32_t wFirst = leU16(v, w), wLast = leU16(v, w + 2);
    if (static_cast<uint32_t>(c) >= wFirst && static_cast<uint32_t>(c) <= wLast) {
      const uint32_t i = static_cast<uint32_t>(c) - wFirst;
      const size_t rec = w + 6 + static_cast<size_t>(i) * coordSize * values;
      *advance = coordSize == 2 ? le16(v, rec) : (rec < v.size() ? static_cast<int8_t>(v[rec]) : 0);
      const uint32_t gFirst = leU16(v, g);
      const uint32_t off = c >= static_cast<int>(gFirst) ? leU16(v, g + 6 + 2 * (static_cast<size_t>(c) - gFirst)) : 0;
      *glyph = off != 0 ? static_cast<uint32_t>(g) + off : 0;
      return true;
    }
    const uint32_t gNext = leU16(v, g + 4), wNext = leU16(v, w + 4);
    if (gNext == 0 || wNext == 0) return false;
    g += gNext;
    w += wNext;
  }
  return false;
}

void strokeGlyph(const FontRecord& f, uint32_t at, double penX, double penY, GlyphOut& out) {
  const std::vector<uint8_t>& v = f.header;
  const uint32_t coordSize = leU16(v, 100) == 2 ? 2 : 1;
  // The smallest value of the coordinate size is reserved as the pen-up mark.
  const int32_t penUp = coordSize == 2 ? -32768 : -128;
  auto coord = [&](size_t p) -> int32_t {
    return coordSize == 2 ? le16(v, p) : (p < v.size() ? static_cast<int8_t>(v[p]) : 0);
  };
  size_t p = at;
  const uint32_t strokes = leU16(v, p);
  p += 2;
  for (uint32_t k = 0; k < strokes && p + 4 <= v.size(); ++k) {
    const uint32_t count = leU16(v, p + 2);
    p += 4;
    for (uint32_t i = 0; i < count; ++i) {
      // Glyph data that ends early keeps the points read so far and gives up the rest of the
      // glyph.
      if (p + 2 * coordSize > v.size()) {
        out.lift();
        return;
      }
      const int32_t x = coord(p), y = coord(p + coordSize);
      p += 2 * coordSize;
      // The mark in either coordinate breaks the line within a stroke, and the pair is not drawn.
      if (x == penUp || y == penUp) {
        out.lift();
        continue;
      }
      // The pen is subtracted, so a falling penX moves later glyphs to the right: at penX = -40 a
      // glyph x of 10 lands at 50.
      out.point(x - penX, y - penY);
    }
    out.lift();
  }
}

}  // namespace

// a and b are the half axes along the local x and y, turned by rot and moved to the centre. For a
// full sweep from 0, point 8 lies at 90 degrees.
int strokeArc(Session& s, double start, double sweep, double a, double b, double ox, double oy, double oz,
              const double rot[9]) {
  OutPoint pts[kArcPoints];
  for (int i = 0; i < kArcPoints; ++i) {
    const double t = start + sweep * i / (kArcPoints - 1);
    double r[3];
    rotate(rot, a * std::cos(t), b * std::sin(t), r);
    pts[i] = mapPoint(s, ox + r[0], oy + r[1], oz + r[2]);
  }
  // Rounding could leave the last point of a full turn one unit off the first; copying it closes
  // the outline exactly.
  if (std::fabs(std::fabs(sweep) - 2 * M_PI) < 1e-9) pts[kArcPoints - 1] = pts[0];
  return putOutline(s, pts, kArcPoints);
}

void interpolateCurve(Session& s, const std::vector<P3>& in) {
  std::vector<P3> p;
  // Repeated neighbouring points go first, since a zero chord has no direction for the tangents.
  for (const P3& v : in)
    if (p.empty() || v != p.back()) p.push_back(v);
  const size_t n = p.size();
  // The first two and last two points only shape the tangents and are not joined. Six points thus
  // give one span, from p[2] to p[3].
  if (n < 6) return;
  // Unit chords and their lengths.
  std::vector<P3> m(n - 1);
  std::vector<double> len(n - 1);
  for (size_t i = 0; i + 1 < n; ++i) {
    double l2 = 0;
    for (int k = 0; k < 3; ++k) l2 += (p[i + 1][k] - p[i][k]) * (p[i + 1][k] - p[i][k]);
    len[i] = std::sqrt(l2);
    for (int k = 0; k < 3; ++k) m[i][k] = len[i] > 0 ? (p[i + 1][k] - p[i][k]) / len[i] : 0;
  }
  // Weights the chords before and after point i by the change of direction on the opposite side,
  // so a straight run stays straight up to its corner. It reads m[i - 2] to m[i + 1], which sets
  // the loop limits below. Nearly equal chords are averaged to avoid dividing by almost zero.
  auto tangent = [&](size_t i) {
    P3 t;
    for (int k = 0; k < 3; ++k) {
      const double w1 = std::fabs(m[i + 1][k] - m[i][k]), w2 = std::fabs(m[i - 1][k] - m[i - 2][k]);
      const double den = w1 + w2;
      t[k] = den < 1e-5 ? (m[i - 1][k] + m[i][k]) / 2 : (w1 * m[i - 1][k] + w2 * m[i][k]) / den;
    }
    return t;
  };
  const double sx = std::fabs(s.transform.m[0][0]);
  // One output unit expressed in design units: a scale of 0.25 gives a tolerance of 4.
  const double tol = sx != 0 ? 1.0 / sx : 1000000.0;
  const double tol2 = tol * tol;
  Collector out{s, {}};
  out.add(p[2]);
  for (size_t i = 2; i + 3 < n; ++i) {
    const double L = len[i];
    if (!(L > 0)) continue;
    const P3 t0 = tangent(i), t1 = tangent(i + 1);
    Span sp;
    sp.p0 = p[i];
    sp.t0 = t0;
    for (int k = 0; k < 3; ++k) {
      // These coefficients make the cubic reach p[i + 1] at t = L with slope t1, so neighbouring
      // spans meet smoothly.
      sp.c2[k] = (3 * m[i][k] - 2 * t0[k] - t1[k]) / L;
      sp.c3[k] = (t0[k] + t1[k] - 2 * m[i][k]) / (L * L);
    }
    // A span longer than ten tolerances is halved at least once. With tol 1 and L 20 the limit is
    // 200: the whole chord (400) is split, while halves of about 10 (100) pass.
    const double limit = 100 * tol2 < L * L ? L * L / 2 : 100 * tol2;
    subdivide(sp, 0, L, p[i], sp.at(L), tol2, limit, 0, out);
  }
  out.finish();
}

// Tries the stored fonts, then the library, then font 0. It may return 0 with font 0 current
// instead of the number asked for.
int useFont(Session& s, int number) {
  if (number < 0 || number > 255) number = 0;
  if (FontRecord* f = findFont(s, number)) {
    s.currentFont = f;
    return 0;
  }
  if (number < 128 && s.fontMissing[number]) {
    if (FontRecord* f0 = findFont(s, 0)) {
      s.currentFont = f0;
      return 0;
    }
  }
  // Numbers from 128 up have no fontMissing flag; for them loadFont's own notInLibrary check stops
  // a repeated search.
  if ((number >= 128 || !s.fontMissing[number]) && loadFont(s, number) == 0) return 0;
  if (number < 128) s.fontMissing[number] = true;
  if (FontRecord* f0 = findFont(s, 0)) {
    s.currentFont = f0;
    return 0;
  }
  if (s.font0Failed) return 32768;
  if (loadFont(s, 0) == 0) return 0;
  s.font0Failed = true;
  return 32768;
}

// Draws with the font useFont last made current, and draws nothing if there is none.
void strokeText(Session& s, const uint8_t* chars, int count, double lengthMult, double heightMult, double ox,
                double oy, double oz, const double rot[9]) {
  const FontRecord* f = s.currentFont;
  if (f == nullptr) return;
  const std::vector<uint8_t>& v = f->header;
  const double cell = static_cast<int32_t>(leU32(v, 126));
  if (cell == 0) return;
  // Converts glyph units to design units: a multiplier of 1000 and a cell of 120 give 0.05, so one
  // cell measures 6.
  GlyphOut out{s, lengthMult * 0.006 / cell, heightMult * 0.006 / cell, rot, ox, oy, oz, {}};
  double penX = static_cast<int32_t>(leU32(v, 102)), penY = static_cast<int32_t>(leU32(v, 106));
  const bool doubling = (leU16(v, 194) & 1) != 0 && leU16(v, 96) == 0;
  for (int i = 0; i < count; ++i) {
    uint32_t glyph = 0;
    int32_t advance = 0;
    if (lookup(*f, chars[i], &glyph, &advance) && glyph != 0) {
      strokeGlyph(*f, glyph, penX, penY, out);
      penX -= doubling ? 2.0 * advance : advance;
    } else {
      // A character without a glyph still takes up one cell, which keeps the following text in
      // place.
      penX -= cell;
    }
  }
  out.lift();
}

void StreamCloser::operator()(Stream* stream) const {
  if (stream != nullptr) FLR_Close(stream);
}

// currentFont points into the list, so it is cleared with it. The notes on missing fonts stay set.
void freeFonts(Session& s) {
  s.fonts.clear();
  s.currentFont = nullptr;
  s.library.reset();
}

}  // namespace tarvex::dgn
