/* The HP-GL reader's labels and character attributes: the label command
 * and its terminator, the label origin, character sizes, slant, direction,
 * extra space and character moves. */
#include "hpgl_interpreter.h"

namespace tarvex::hpgl {

Outcome Interpreter::cmdLB() {
  std::string label;
  for (;;) {
    // The terminator is consumed and not kept. Bytes beyond 399 are read and dropped, so the rest
    // of a long label is not taken for commands; the probe reads the label for the same reason
    // before it returns.
    const int c = next();
    if (c == kSub || c == terminator_) break;
    if (label.size() < kMaxLabel) label.push_back(static_cast<char>(c));
  }
  if (!real_) return Outcome::Good;
  double h = 0;
  measureToDots(text_.height, &h);
  const double d = text_.rotation * 0.1 * kDegToRad;
  const MplPoint p = mapPoint(cur_);
  TextElement e{};
  e.hdr.type = ELT_TEXT;
  e.hdr.cadLayer = static_cast<uint8_t>(pen_ - 1);
  // The text is shifted across its direction in proportion to its height. With rotation 0 only y
  // changes, by -h * kLabelLift, which is upwards since mapPoint negates y.
  e.position = {sat(int64_t{p.x} - satd(std::sin(d) * h * kLabelLift)),
                sat(int64_t{p.y} - satd(std::cos(d) * h * kLabelLift))};
  // e.text points into this string, so it must live until the put is over.
  std::string utf8 = plot::cp1252ToUtf8(label);
  e.text = utf8.data();
  e.attr = text_;
  EGF_CalcTextMer(&e.hdr, map_);
  store(EEL_PutText(parent_, &e, nullptr));
  return Outcome::Good;
}

Outcome Interpreter::cmdDT() {
  const int b = next();
  terminator_ = b == ';' ? kEtx : b;
  return Outcome::Good;
}

Outcome Interpreter::cmdLO() {
  int32_t n = 0;
  if (!integer(&n) || n == 10 || n > 19 || n < 0) return Outcome::Good;
  static constexpr int8_t kJustify[20] = {24, 24, 16, 0, 25, 17, 1, 24, 16, 0,
                                          -1, 24, 16, 0, 25, 17, 1, 24, 16, 0};
  if (kJustify[n] < 0) return Outcome::Good;
  // Positions 11 to 19 map like 1 to 9: LO5 and LO15 both put 17 in the low seven bits. The other
  // bits are kept.
  text_.justification = (text_.justification & ~0x7Fu) | static_cast<uint32_t>(kJustify[n]);
  return Outcome::Good;
}

Outcome Interpreter::cmdSI() {
  double w = 0, h = 0;
  if (real(&w)) {
    real(&h);
    text_.width = {2, std::fabs(w * 0.95)};
    text_.height = {2, std::fabs(h * 1.3)};
  } else {
    text_.width = {0, 148200.0};
  }
  // From here on scaleUpdate no longer recomputes the size from P1 and P2.
  relativeSize_ = false;
  skipSpaces();
  return Outcome::Good;
}

Outcome Interpreter::cmdSR() {
  double w = 0.75, h = 1.5;
  if (real(&w)) {
    real(&h);
    relativeSize_ = true;
  }
  // The percentages are kept so that scaleUpdate can work the size out anew when P1 or P2 moves.
  // SR2,4 with a distance of 1000 on both axes gives 19 and 52.
  srW_ = w;
  srH_ = h;
  const double dx = static_cast<double>(p2_.x - p1_.x), dy = static_cast<double>(p2_.y - p1_.y);
  text_.width = {0, std::fabs(0.95 * (w / 100.0) * dx)};
  text_.height = {0, std::fabs(1.3 * (h / 100.0) * dy)};
  return Outcome::Good;
}

Outcome Interpreter::cmdSL() {
  double v = 0;
  real(&v);
  text_.typeface = v > 0 ? (text_.typeface | 0x80u) : (text_.typeface & ~0x80u);
  return Outcome::Good;
}

Outcome Interpreter::cmdDI() {
  double run = 1, rise = 0;
  if (real(&run)) real(&rise);
  relativeDirection_ = false;
  setDirection(run, rise);
  return Outcome::Good;
}

Outcome Interpreter::cmdDR() {
  double run = 1, rise = 0;
  if (real(&run)) {
    real(&rise);
    relativeDirection_ = true;
  }
  // Run and rise are kept for scaleUpdate, which multiplies them by the distances from P1 to P2:
  // DR1,1 on an area twice as wide as high points at about 26.6 degrees.
  drRun_ = run;
  drRise_ = rise;
  if (real_)
    setDirection(run * static_cast<double>(p2_.x - p1_.x), rise * static_cast<double>(p2_.y - p1_.y));
  return Outcome::Good;
}

Outcome Interpreter::cmdCP() {
  double spaces = 0, lines = 1;
  if (real(&spaces)) real(&lines);
  if (!real_) return Outcome::Good;
  double w = 0, h = 0;
  measureToDots(text_.width, &w);
  measureToDots(text_.height, &h);
  const double d = text_.rotation * 0.1 * kDegToRad;
  // At rotation 0, CP2,1 adds 2 * w to x and 1.33 * h to y.
  cur_.x = clampCoord(cur_.x + clampCoord(std::trunc(w * spaces * std::cos(d) - 1.33 * h * lines * std::sin(d))));
  cur_.y = clampCoord(cur_.y - clampCoord(std::trunc(w * spaces * std::sin(d) - 1.33 * h * lines * std::cos(d))));
  return Outcome::Good;
}

Outcome Interpreter::cmdES() {
  int32_t a = 0, b = 0;
  const bool hasA = integer(&a);
  if (hasA) integer(&b);
  return a == 0 && b == 0 ? Outcome::Good : Outcome::Unsupported;
}

}  // namespace tarvex::hpgl
