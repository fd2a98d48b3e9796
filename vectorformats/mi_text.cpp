/* The MI reader's texts and dimensions (group 72): text records of one or
 * more lines placed by their justification, and dimensions with their
 * value, tolerance and extra texts, arrowheads, extension lines, arcs and
 * text blocks, sized by their text definitions and the part's scale. */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "mi_reader.h"

namespace tarvex::vec::mi {

// Texts and dimensions (4-byte compare): the lines a dimension skips after
// its layers; a text has no count.
struct DimensionRow {
  uint32_t key;
  // A negative value marks the text record: group72 sends it to textRecord() and passes every
  // other value to dimension() as its K.
  int skip;
};
const DimensionRow kDimensionRows[] = {
    {key("TEX"), -1}, {key("DDIA"), 2}, {key("DRAD"), 2}, {key("DARC"), 4}, {key("DANG"), 5}, {key("DCHM"), 7},
    {key("DSGL"), 7}, {key("DDAL"), 8}, {key("DCHN"), 8}, {key("DCOR"), 8}, {key("DDAS"), 8},
};

// Turns a text size in part units into drawing dots for text at d degrees. The part scale applies
// first. At 0 or 180 degrees the width follows the x scale and the height the y scale, and at 90
// or 270 they change places. With a part scale of 1, x scale 2 and y scale 3, a 10 by 20 text at
// 90 degrees becomes 30 by 40.
void MiReadState::sizeScale(double d, double& w, double& h) {
  const double s = partScale();
  w *= s;
  h *= s;
  const double sx = cx().xScale, sy = cx().yScale;
  // Only whole degrees choose the branch, while the sine and cosine use the full angle.
  const auto q = static_cast<int16_t>(trunc32(d));
  const double sn = std::sin(d * kDegToRad), cs = std::cos(d * kDegToRad);
  if (q % 180 == 0) {
    w = sx * w;
    h = sy * h;
  } else if (q % 90 == 0) {
    w = sy * w;
    h = sx * h;
  } else {
    // At a slanted angle each side is stretched as a vector: its x and y parts are scaled
    // separately and the length of the result is the new size.
    const double w2 = std::sqrt((sy * w * sn) * (sy * w * sn) + (sx * w * cs) * (sx * w * cs));
    const double h2 = std::sqrt((sy * h * cs) * (sy * h * cs) + (sx * h * sn) * (sx * h * sn));
    w = w2;
    h = h2;
  }
}

// A definition with relative 1 gives its height as a multiple of base: base 5, height 0.5 and
// width factor 0.7 give h 2.5 and w 1.75. The results come back as h, then w, while sizeScale()
// takes w, then h.
void MiReadState::definitionSize(const Definition& d, double base, double& h, double& w) {
  h = d.relative == 1 ? base * d.height : d.height;
  w = d.widthFactor * h;
}

// The element does not own its text: it points into the session's work buffer, which the next text
// overwrites. An empty text or a zero height puts no element. The text and its terminator together
// must fit in kWorkBufferBytes.
void MiReadState::putText(TextElement& t, const char* text) {
  if (text[0] == '\0' || t.attr.height.value == 0) return;
  const size_t n = std::strlen(text);
  if (n + 1 > kWorkBufferBytes) fail();
  char* buffer = reinterpret_cast<char*>(s_.points);
  // The text may already lie in the work buffer, so the move has to allow for overlap.
  if (buffer != text) std::memmove(buffer, text, n + 1);
  t.text = buffer;
  put(&t.hdr);
}

namespace {

// Starting values for both kinds of record. textRecord() keeps the font name when its font line is
// empty, while dimension() replaces it with the definition's font. Both set the sizes before the
// element is put.
TextElement textTemplate() {
  TextElement t{};
  t.hdr.type = ELT_TEXT;
  std::snprintf(t.attr.faceName, sizeof t.attr.faceName, "%s", "Arial");
  t.attr.height = Measurement{MPL_UNIT_DOTS, 20.0};
  t.attr.width = Measurement{MPL_UNIT_DOTS, 10.0};
  t.attr.justification &= ~0x7Fu;
  return t;
}

}  // namespace

// Reads the whole record first and does the geometry afterwards. The reads take values strictly in
// file order, so none of them may be moved, even where its value is used much later.
void MiReadState::textRecord() {
  recordNumber();
  const int64_t c = integer();
  skip(2);
  layerMode();
  layers(integer());
  const int64_t just = integer();
  const double dc = real();
  const double ds = std::clamp(real(), -1.0, 1.0);
  float ax = realf();
  skip(2);
  float ay = realf();
  skip(5);
  TextElement t = textTemplate();
  next();
  if (line_[0] != '\0') std::snprintf(t.attr.faceName, sizeof t.attr.faceName, "%s", line_);
  skip(2);
  const double w0 = real();
  const double h = real();
  if (real() > 0) t.attr.typeface |= 128;
  const double f = real();
  skip(1);
  const int64_t k = count(integer());
  std::vector<std::string> lines;
  std::vector<int64_t> flags;
  size_t longest = 0;
  for (int64_t i = 0; i < k; ++i) {
    next();
    char text[256];
    // The line is copied before integer() reads on; at most 255 bytes of it are kept. The longest
    // length is taken after the conversion, because that is the text that gets drawn.
    std::snprintf(text, sizeof text, "%s", line_);
    miConvertText(text, false);
    lines.emplace_back(text);
    longest = std::max(longest, lines.back().size());
    flags.push_back(integer());
  }
  skipToEnd();
  Matrix m;
  m.m11 = dc;
  m.m12 = ds;
  // The cosine and sine become an angle in radians, which rotate() then changes in place.
  // Everything below, the justification included, uses this turned angle.
  double a = rotationOf(m);
  rotate(a);
  const double d = a * kRadToDeg;
  // The factor is the float 0.77 widened to double, which is not quite the double 0.77; writing it
  // as a double would slightly change the widths.
  const double w = w0 * static_cast<double>(0.77f);
  // Only these copies are scaled, for the element's size. w and h stay in part units, because the
  // anchor below is moved before transform().
  double sw = w, sh = h;
  sizeScale(d, sw, sh);
  t.attr.width = Measurement{MPL_UNIT_DOTS, sw};
  t.attr.height = Measurement{MPL_UNIT_DOTS, sh};
  // Tenths of a degree, cut off and not rounded: 45.67 degrees gives 456.
  t.attr.rotation = trunc32(d * 10);
  t.attr.colour = colour(c);
  double H, W;
  // H and W are the size of the whole block, estimated from the longest line. Three lines with
  // spacing factor 1.5 and height 10 give H = 2.5 * 1.5 * 10 = 37.5. With 12 characters of width
  // 5, a single line is 60 wide, but a block of several lines counts 55.
  if (k < 2) {
    H = h;
    W = static_cast<double>(longest) * w;
  } else {
    H = (static_cast<double>(k) - 0.5) * f * h;
    W = (static_cast<double>(longest) - 1) * w;
  }
  double x = ax, y = ay;
  const double ca = std::cos(a), sa = std::sin(a);
  // Moves the anchor from the justified point to the block's start. 2, 5 and 8 go back half the
  // width and 3, 6 and 9 the full width; 4 to 6 go down half the height and 7 to 9 the full
  // height; other values leave it alone. Unrotated, justification 5 with W 60 and H 10 moves (100,
  // 50) to (70, 45).
  switch (just) {
    case 2: x -= 0.5 * W * ca; y -= 0.5 * W * sa; break;
    case 3: x -= W * ca; y -= W * sa; break;
    case 4: x += 0.5 * H * sa; y -= 0.5 * H * ca; break;
    case 5: x -= 0.5 * W * ca - 0.5 * H * sa; y -= 0.5 * W * sa + 0.5 * H * ca; break;
    case 6: x -= W * ca - 0.5 * H * sa; y -= W * sa + 0.5 * H * ca; break;
    case 7: x += H * sa; y -= H * ca; break;
    case 8: x -= 0.5 * W * ca - H * sa; y -= H * ca + 0.5 * W * sa; break;
    case 9: x -= W * ca - H * sa; y -= H * ca + W * sa; break;
    default: break;
  }
  ax = static_cast<float>(x);
  ay = static_cast<float>(y);
  transform(ax, ay);
  const double s = partScale();
  for (size_t i = 0; i < lines.size(); ++i) {
    // The distance of line i from the anchor, at right angles to the writing direction, so the
    // first line lies farthest away. With three lines, factor 1.5, height 10 and part scale 1, the
    // distances are 37.5, 22.5 and 7.5. They are added after transform(), so they carry the part
    // scale themselves.
    const double o = (static_cast<double>(k) - static_cast<double>(i) - 0.5) * f * h * s;
    t.position = map(ax - o * std::sin(d * kDegToRad), ay + o * std::cos(d * kDegToRad));
    if (flags[i] == 1) t.attr.typeface |= 64;
    // putText() sets the text pointer and hands over the element's header, so each line gets its
    // own copy and t stays the pattern.
    TextElement copy = t;
    putText(copy, lines[i].c_str());
  }
}

// Places one text of a dimension. x and y count from the dimension's origin and get the shift in
// dimTx_ and dimTy_; the size uses dimAngle_. dimension() must have set all of these for the
// current record first. Font and rotation come with t, which is passed by value, so the caller's
// pattern is unchanged.
void MiReadState::dimText(TextElement t, const char* text, double x, double y, const Definition& d, double base,
                       int64_t colourCode) {
  double h, w;
  definitionSize(d, base, h, w);
  sizeScale(dimAngle_, w, h);
  t.attr.height = Measurement{MPL_UNIT_DOTS, h};
  t.attr.width = Measurement{MPL_UNIT_DOTS, w};
  t.attr.colour = colour(colourCode);
  float fx = static_cast<float>(x + dimOx_ + dimTx_), fy = static_cast<float>(y + dimOy_ + dimTy_);
  transform(fx, fy);
  t.position = map(fx, fy);
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%s", text);
  miConvertText(buffer, false);
  putText(t, buffer);
}

void MiReadState::dimension(int64_t K) {
  recordNumber();
  layerOfRecord_ = 0;
  layers(integer());
  skip(K);
  dimOx_ = realf();
  dimOy_ = realf();
  // Declarators in one declaration are evaluated from left to right, which keeps these reads in
  // file order. As arguments of a single call their order would not be fixed.
  const float ux = realf(), uy = realf(), wx = realf(), wy = realf();
  skip(2);
  real();
  skip(dimLayout_ ? 3 : 2);
  const Definition& td = definition(integer());
  skip(1);
  char value[256];
  std::snprintf(value, sizeof value, "%s", next());
  const double textX = real(), textY = real();
  skip(1);
  const int64_t T = integer();
  // The arctangent keeps the angle between -90 and 90: direction (1, 1) gives 45, (-1, 1) gives
  // -45 and (0, 1) gives 90. A y part close to zero forces 0, which also covers the direction (0,
  // 0).
  double angle = ux == 0 ? 90.0 : std::atan(uy / ux) * kRadToDeg;
  if (std::fabs(uy) < 0.00001) angle = 0;
  layerOfRecord_ = td.kind == key("DDA") ? td.i4 : 0;
  // The length of (wx, wy) is the base for a relative main definition: (3, 4) gives 5. The
  // tolerance, extra and block texts use the resulting main height as their base instead.
  const double base = std::sqrt(static_cast<double>(wx) * wx + static_cast<double>(wy) * wy);
  double mainH, mainW;
  definitionSize(td, base, mainH, mainW);
  dimAngle_ = angle;
  double sw = mainW, sh = mainH;
  sizeScale(angle, sw, sh);
  // Shifts the texts by one main height at right angles to the angle, with signs taken from wx and
  // wy, where zero counts as negative. At angle 30 and height 10 the shift is 5 in x and about
  // 8.66 in y.
  dimTx_ = std::fabs(std::sin(angle * kDegToRad) * mainH) * (wx <= 0 ? -1 : 1);
  dimTy_ = std::fabs(std::cos(angle * kDegToRad) * mainH) * (wy <= 0 ? -1 : 1);
  double rad = angle * kDegToRad;
  rotate(rad);
  TextElement t = textTemplate();
  std::snprintf(t.attr.faceName, sizeof t.attr.faceName, "%s", td.font);
  t.attr.rotation = trunc32(rad * kRadToDeg * 10);
  // T decides two things: 3 leaves out the main value, and any value but 0 means that a tolerance
  // follows.
  if (T != 3) dimText(t, value, textX, textY, td, base, td.colour);
  // Reads one tolerance: the number of its text definition, then a position for each of its two
  // texts. It moves the reader on, so it may run only where the record holds one.
  auto tolerance = [&]() {
    const TextDefinition& tv = textDefinition(integer());
    const Definition& d = definition(tv.dta);
    const double x1 = real(), y1 = real();
    dimText(t, tv.first, x1, y1, d, mainH, d.colour);
    const double x2 = real(), y2 = real();
    dimText(t, tv.second, x2, y2, d, mainH, d.colour);
  };
  if (T != 0) tolerance();
  if (integer() != 0) {
    skip(1);
    const Definition& d = definition(integer());
    skip(1);
    char extra[256];
    std::snprintf(extra, sizeof extra, "%s", next());
    const double x = real(), y = real();
    skip(1);
    dimText(t, extra, x, y, d, mainH, d.colour);
  }
  if (integer() != 0) tolerance();
  // Arrows.
  const int64_t arrows = integer();
  // prepared and draw have room for two arrows.
  if (arrows < 0 || arrows > 2) fail();
  if (arrows != 0) skip(1);
  ArrowElement prepared[2] = {};
  bool draw[2] = {};
  const double scale = partScale();
  for (int64_t i = 0; i < arrows; ++i) {
    // An arrow that is not drawn is still read in full, so that the reader stays in step with the
    // record.
    draw[i] = integer() != 0;
    const Definition& d = definition(integer());
    float tx = static_cast<float>(real() + dimOx_), ty = static_cast<float>(real() + dimOy_);
    double a = real();
    transform(tx, ty);
    rotate(a);
    const double phi = 180 - a * kRadToDeg;
    double len = d.size * scale;
    if (d.i6 != 0) len *= mainW;
    double h1x, h1y, h2x, h2y;
    arrowhead(tx, ty, tx, ty, 0.8 * len, 1.0, 1, phi, h1x, h1y, h2x, h2y);
    ArrowElement& e = prepared[i];
    e.hdr.type = ELT_ARROW;
    // The arrow has no shaft: start, tip and start barbs share one point, and only the two tip
    // barbs lie apart from it.
    e.start = e.tip = e.startBarb1 = e.startBarb2 = map(tx, ty);
    e.tipBarb1 = map(h1x, h1y);
    e.tipBarb2 = map(h2x, h2y);
    e.width = kWidth0;
    e.headSize = kWidth0;
    e.style = (1u << 11) | (d.i4 == 1 ? ELS_ARROW_SOLID : 0u) | ((d.i6 & 1) != 0 ? ELS_ARROW_RELATIVE : 0u);
    e.colour = colour(3);
  }
  // Lines.
  const Definition& ld = definition(integer());
  const uint32_t lineColour = colour(ld.colour);
  // The arrows are put only now, because the definition that gives their colour follows them in
  // the record. The colour set above was only provisional.
  for (int i = 0; i < 2; ++i)
    if (draw[i]) {
      prepared[i].colour = lineColour;
      put(&prepared[i].hdr);
    }
  // Three groups of lines, each with its own count; the second has one more line to skip when it
  // is not empty. The end points count from the dimension's origin, without the text shift.
  for (int g = 0; g < 3; ++g) {
    const int64_t c = count(integer());
    if (g == 1 && c != 0) skip(1);
    for (int64_t i = 0; i < c; ++i) {
      float x1 = static_cast<float>(real() + dimOx_), y1 = static_cast<float>(real() + dimOy_);
      float x2 = static_cast<float>(real() + dimOx_), y2 = static_cast<float>(real() + dimOy_);
      transform(x1, y1);
      transform(x2, y2);
      putLine(map(x1, y1), map(x2, y2), lineColour, 0, kWidth0);
    }
  }
  // Arcs.
  const int64_t arcs = count(integer());
  for (int64_t i = 0; i < arcs; ++i) {
    // P[0] gives the start direction, P[1] the end direction and the radius, and P[2] is the
    // centre.
    FPoint P[3];
    for (FPoint& p : P) {
      p.x = static_cast<float>(real() + dimOx_);
      p.y = static_cast<float>(real() + dimOy_);
      transform(p.x, p.y);
    }
    const double r = distance(P[2], P[1]);
    int32_t start = angleMillionths(direction(P[2], P[0])), end = angleMillionths(direction(P[2], P[1]));
    if (start != end) {
      // A negative scale mirrors the arc and so reverses its sweep. The ends are swapped once for
      // each mirrored axis, and two mirrors cancel out.
      const bool nx = cx().xScale < 0, ny = cx().yScale < 0;
      start = efl_NormalizeAngle(start, ny, nx);
      end = efl_NormalizeAngle(end, ny, nx);
      if (nx) std::swap(start, end);
      if (ny) std::swap(start, end);
    }
    putArc(map(P[2].x, P[2].y), mapX(r), mapY(r), start, end, lineColour, 0, kWidth0);
  }
  // Text blocks.
  const int blocks = shortLayout_ ? 3 : 5;
  for (int b = 0; b < blocks; ++b) {
    const int64_t n = count(integer());
    // An empty block consists of its count alone, with no position or definition to read.
    if (n == 0) continue;
    std::string joined;
    for (int64_t i = 0; i < n; ++i) {
      joined += next();
      joined += "\r\n";
      if (joined.size() + 1 > kWorkBufferBytes) fail();
    }
    const double x = real();
    double y = real();
    const Definition& d = definition(integer());
    // Raises the start of a block of several lines: three lines at main height 4 add 10 to y.
    if (n > 1) y += (static_cast<double>(n) - 0.5) * mainH;
    double h, w;
    definitionSize(d, mainH, h, w);
    sizeScale(dimAngle_, w, h);
    TextElement bt = t;
    bt.attr.height = Measurement{MPL_UNIT_DOTS, h};
    bt.attr.width = Measurement{MPL_UNIT_DOTS, w};
    bt.attr.colour = colour(d.colour);
    float fx = static_cast<float>(x + dimOx_ + dimTx_), fy = static_cast<float>(y + dimOy_ + dimTy_);
    transform(fx, fy);
    bt.position = map(fx, fy);
    // miConvertText() works in place on a terminated text, so it gets a writable copy. Unlike the
    // other dimension texts, a block is not cut to 255 bytes.
    std::vector<char> text(joined.begin(), joined.end());
    text.push_back('\0');
    miConvertText(text.data(), false);
    putText(bt, text.data());
  }
  skipToEnd();
}

// Expects the reader just before a record's key line. Every branch runs skipToEnd(), so the next
// turn starts at the following record, and an unknown key costs only its own record.
void MiReadState::group72() {
  const int64_t n = part().count[S72];
  for (int64_t r = 0; r < n; ++r) {
    next();
    layerOfRecord_ = 0;
    const uint32_t k = keyOf(line_, 4);
    const DimensionRow* row = nullptr;
    for (const DimensionRow& d : kDimensionRows)
      if (d.key == k) row = &d;
    if (row == nullptr) skipToEnd();
    else if (row->skip < 0) textRecord();
    else dimension(row->skip);
  }
}

}  // namespace tarvex::vec::mi
