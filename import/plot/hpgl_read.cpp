/* The HP-GL and HP-GL/2 reader: an interpreter of the plotters' two-letter
 * commands that keeps the plotter state (pen, position, scaling, line, fill
 * and character attributes, polygon buffer) and puts line, polyline, arc,
 * ellipse, polygon and text elements as the commands draw, one level per
 * pen. Run without a target group it is the probe of the import chain. PCL
 * escape sequences and job-language lines around HP-GL/2 are passed over.
 * This file holds the command table, the lexical rules, the plotter state
 * and its commands, and the command loop; hpgl_draw.cpp the drawing
 * commands, hpgl_label.cpp the labels. */
#include "hpgl_interpreter.h"
#include "tarvex_messages.h"

namespace tarvex::hpgl {
namespace {

// ---- The command table -------------------------------------------------------

// A command: its two letters, whether it flushes the open polyline before it
// acts, and its handler.
struct CommandRow {
  char name[3];
  // False for commands that must keep the open line going, such as PA and PD, or that flush for
  // themselves, such as AA and CI.
  bool flushes;
  Handler run;
};

// Rows may stand in any order, because kCommandIndex finds them. Names must be two upper-case
// letters, and with 8-bit index entries there may be at most 255 rows. Numbers left unread by
// cmdGood and cmdUnsupported are passed over by nextCommandStart, since digits cannot start a
// command.
constexpr CommandRow kCommands[] = {
    {"AA", false, &Interpreter::cmdAA},  {"AR", false, &Interpreter::cmdAR},
    {"AF", true, &Interpreter::cmdGood}, {"AH", true, &Interpreter::cmdGood},
    {"AC", true, &Interpreter::cmdUnsupported}, {"AD", true, &Interpreter::cmdUnsupported},
    {"AT", true, &Interpreter::cmdUnsupported},
    {"BP", true, &Interpreter::cmdBP},
    {"CI", false, &Interpreter::cmdCI},  {"CO", false, &Interpreter::cmdCO},
    {"CP", true, &Interpreter::cmdCP},   {"CT", true, &Interpreter::cmdCT},
    {"CF", true, &Interpreter::cmdNoParameter}, {"CR", true, &Interpreter::cmdNoParameter},
    {"CA", true, &Interpreter::cmdUnsupported}, {"CS", true, &Interpreter::cmdUnsupported},
    {"CW", true, &Interpreter::cmdUnsupported},
    {"DF", true, &Interpreter::cmdDF},   {"DT", true, &Interpreter::cmdDT},
    {"DI", true, &Interpreter::cmdDI},   {"DR", true, &Interpreter::cmdDR},
    {"DV", true, &Interpreter::cmdZeroOrNone}, {"DL", true, &Interpreter::cmdNoParameter},
    {"DC", true, &Interpreter::cmdGood}, {"DP", true, &Interpreter::cmdGood},
    {"EA", true, &Interpreter::cmdEA},   {"ER", true, &Interpreter::cmdER},
    {"EP", true, &Interpreter::cmdEP},   {"ES", true, &Interpreter::cmdES},
    {"EC", true, &Interpreter::cmdGood}, {"EW", true, &Interpreter::cmdUnsupported},
    {"FP", false, &Interpreter::cmdFP},  {"FT", false, &Interpreter::cmdFT},
    {"FS", false, &Interpreter::cmdGood},
    {"FI", true, &Interpreter::cmdUnsupported}, {"FN", true, &Interpreter::cmdUnsupported},
    {"FR", true, &Interpreter::cmdUnsupported},
    {"IN", false, &Interpreter::cmdIN},  {"IP", true, &Interpreter::cmdIP},
    {"IR", true, &Interpreter::cmdNoParameter}, {"IW", true, &Interpreter::cmdNoParameter},
    {"IM", true, &Interpreter::cmdUnsupported},
    {"LB", true, &Interpreter::cmdLB},   {"LO", true, &Interpreter::cmdLO},
    {"LT", true, &Interpreter::cmdLT},   {"LA", true, &Interpreter::cmdNoParameter},
    {"MC", true, &Interpreter::cmdZeroOrNone}, {"MG", true, &Interpreter::cmdGood},
    {"MT", true, &Interpreter::cmdGood},
    {"NP", true, &Interpreter::cmdNP},   {"NR", true, &Interpreter::cmdGood},
    {"OD", true, &Interpreter::cmdGood}, {"OE", true, &Interpreter::cmdGood},
    {"OH", true, &Interpreter::cmdGood}, {"OI", true, &Interpreter::cmdGood},
    {"OP", true, &Interpreter::cmdGood}, {"OS", true, &Interpreter::cmdGood},
    {"PA", false, &Interpreter::cmdPA},  {"PD", false, &Interpreter::cmdPD},
    {"PR", false, &Interpreter::cmdPR},  {"PU", false, &Interpreter::cmdPU},
    {"PE", false, &Interpreter::cmdPE},  {"PM", false, &Interpreter::cmdPM},
    {"PC", true, &Interpreter::cmdPC},   {"PW", true, &Interpreter::cmdPW},
    {"PS", true, &Interpreter::cmdPS},   {"PG", true, &Interpreter::cmdGood},
    {"PT", true, &Interpreter::cmdUnsupported},
    {"QL", true, &Interpreter::cmdGood},
    {"RA", true, &Interpreter::cmdRA},   {"RR", true, &Interpreter::cmdRR},
    {"RO", true, &Interpreter::cmdZeroOrNone}, {"RF", true, &Interpreter::cmdNoParameter},
    {"RP", true, &Interpreter::cmdGood}, {"RT", true, &Interpreter::cmdUnsupported},
    {"SP", true, &Interpreter::cmdSP},   {"SC", true, &Interpreter::cmdSC},
    {"SI", true, &Interpreter::cmdSI},   {"SR", true, &Interpreter::cmdSR},
    {"SL", true, &Interpreter::cmdSL},   {"ST", true, &Interpreter::cmdGood},
    {"SA", true, &Interpreter::cmdUnsupported}, {"SB", true, &Interpreter::cmdUnsupported},
    {"SD", true, &Interpreter::cmdUnsupported}, {"SM", true, &Interpreter::cmdUnsupported},
    {"SS", true, &Interpreter::cmdUnsupported}, {"SV", true, &Interpreter::cmdUnsupported},
    {"TR", true, &Interpreter::cmdTR},   {"TD", true, &Interpreter::cmdUnsupported},
    {"UL", true, &Interpreter::cmdUnsupported},
    {"VS", true, &Interpreter::cmdGood},
    {"WU", true, &Interpreter::cmdWU},   {"WG", true, &Interpreter::cmdUnsupported},
};

// Row number plus one of each pair of upper-case letters (0: no command).
constexpr std::array<uint8_t, 26 * 26> makeCommandIndex() {
  // AR is the second row and its slot is 0 * 26 + 17, so slot 17 holds 2. A pair listed twice
  // would get the later row.
  std::array<uint8_t, 26 * 26> index{};
  for (size_t i = 0; i < std::size(kCommands); ++i)
    index[(kCommands[i].name[0] - 'A') * 26 + (kCommands[i].name[1] - 'A')] = static_cast<uint8_t>(i + 1);
  return index;
}
constexpr std::array<uint8_t, 26 * 26> kCommandIndex = makeCommandIndex();

const CommandRow* findCommand(int a, int b) {
  if (!isUpper(a) || !isUpper(b)) return nullptr;
  const uint8_t i = kCommandIndex[(a - 'A') * 26 + (b - 'A')];
  return i == 0 ? nullptr : &kCommands[i - 1];
}

// First letters that never start a command.
bool unknownFirst(int a) { return std::strchr("GHJKXYZ", a) != nullptr; }

// Unknown second letters flush in these groups.
bool groupFlushes(int a) { return std::strchr("BDELMNOQRSTUVWACIP", a) != nullptr; }

}  // namespace

// ---- Lexical rules -------------------------------------------------------------

bool Interpreter::parameter() {
  // Passes separators and then only peeks: the sign, point or digit stays for collect. A semicolon
  // or a letter answers false, which is how a handler finds that its parameters are over.
  for (;;) {
    const int c = peek();
    if (c == '\n' || c == '\r' || c == ' ' || c == ',') {
      next();
      continue;
    }
    return c == '+' || c == '-' || c == '.' || isDigit(c);
  }
}

void Interpreter::skipSeparators() {
  // The semicolon is taken too. As collect calls this after each number, a further parameter()
  // meets the next command's letter and answers false.
  for (int c = peek(); c == ';' || c == '\r' || c == '\n' || c == ',' || c == ' '; c = peek()) next();
}

// The characters of a number: digits and "-" (and "." for reals); for
// coordinates a "." starts a fraction of at most 3 kept digits.
std::string Interpreter::collect(bool fraction, bool isReal, int* fractionDigits) {
  std::string s;
  bool inFraction = false;
  int kept = 0;
  for (;;) {
    const int c = peek();
    if (isDigit(c) || c == '-') {
      next();
      if (inFraction) {
        // A coordinate keeps three fraction digits, so 12.3456 gives the string 12345 with a count
        // of 3; an integer drops the fraction, so 12.75 gives 12. The dropped digits are still
        // consumed.
        if (!isDigit(c) || !fraction || kept >= 3) continue;
        ++kept;
      }
      if (s.size() < kMaxNumberChars) s.push_back(static_cast<char>(c));
    } else if (c == '+' || c == '\r' || c == '\n') {
      // A plus sign or line end inside a number is dropped and the number goes on after it, so 12
      // at the end of a line and 34 on the next read as 1234.
      next();
    } else if (c == '.') {
      next();
      if (isReal) {
        if (s.size() < kMaxNumberChars) s.push_back('.');
      } else {
        inFraction = true;
      }
    } else {
      break;
    }
  }
  if (fractionDigits != nullptr) *fractionDigits = kept;
  skipSeparators();
  return s;
}

bool Interpreter::integer(int32_t* out) {
  // Without a number, out is left alone, so the value the caller put there stands as the default;
  // coordinate and real do the same.
  if (!parameter()) return false;
  const std::string s = collect(false, false, nullptr);
  *out = satd(std::strtod(s.c_str(), nullptr));
  return true;
}

bool Interpreter::coordinate(int64_t* out) {
  if (!parameter()) return false;
  int digits = 0;
  const std::string s = collect(true, false, &digits);
  // The kept digits as one integer, times 4096, over 10^digits.
  const long double v = std::strtold(s.c_str(), nullptr);
  long double scaled = v * 4096.0L;
  // For 2.5 the string is 25 with one fraction digit: 25 * 4096 = 102400, and one division by 10
  // gives 10240, which is 2.5 * 4096.
  for (int i = 0; i < digits; ++i) scaled /= 10.0L;
  *out = clampCoord(static_cast<double>(std::trunc(scaled)));
  return true;
}

bool Interpreter::real(double* out) {
  if (!parameter()) return false;
  const std::string s = collect(false, true, nullptr);
  const double v = std::strtod(s.c_str(), nullptr);
  *out = std::isfinite(v) ? v : 0.0;
  return true;
}

// ---- Plotter state --------------------------------------------------------------

void Interpreter::scaleUpdate() {
  // Works out anew whatever depends on P1, P2 or the user range: the diagonal for relative widths,
  // the scale factors, and relative text size and direction. It must follow a change of either
  // point.
  const double dx = static_cast<double>(p2_.x - p1_.x), dy = static_cast<double>(p2_.y - p1_.y);
  diagonal_ = std::trunc(std::sqrt(dx * dx + dy * dy));
  if (scaling_) {
    // A range of almost nothing gets the factor 1 instead of a division by zero. A range of 0 to
    // 100 over 1000 plotter units gives 10.
    sx_ = std::fabs(xmax_ - xmin_) < 0.0001 ? 1.0 : dx / (xmax_ - xmin_);
    sy_ = std::fabs(ymax_ - ymin_) < 0.0001 ? 1.0 : dy / (ymax_ - ymin_);
  }
  if (relativeSize_) {
    text_.width = {0, std::fabs(0.95 * (srW_ / 100.0) * dx)};
    text_.height = {0, std::fabs(1.3 * (srH_ / 100.0) * dy)};
  }
  if (relativeDirection_) setDirection(drRun_ * dx, drRise_ * dy);
}

MplPoint Interpreter::mapPoint(int64_t x, int64_t y) const {
  if (!scaling_) return {sat(x), sat(-y)};
  const double X = (static_cast<double>(x) - xmin_) * sx_ + static_cast<double>(p1_.x);
  const double Y = (static_cast<double>(y) - ymin_) * sy_ + static_cast<double>(p1_.y);
  return {satd(X), satd(-std::trunc(Y))};
}

void Interpreter::setDirection(double run, double rise) {
  int32_t angle = 0;
  // The axis directions are set exactly, and a run and rise of 0 fall in the first case and give
  // 0. Angles are in tenths of a degree, so 45 degrees is 450.
  if (rise == 0) {
    angle = run >= 0 ? 0 : 1800;
  } else if (run == 0) {
    angle = rise >= 0 ? 900 : 2700;
  } else {
    angle = satd(std::atan2(rise, run) * 57.29577951654374 * 10);
  }
  text_.rotation = angle & 0xFFFF;
}

Measurement Interpreter::defaultWidth() const {
  if (widthRelative_) return {0, std::fabs(diagonal_ * 0.001)};
  return {3, 0.35};
}

void Interpreter::measureToDots(const Measurement& m, double* dots) const {
  Measurement to{0, 0.0};
  if (m.unit == 0 || MPL_XlatMEAStoMEAS(&m, &to, map_) != 0) {
    *dots = m.value;
    return;
  }
  *dots = to.value;
}

void Interpreter::startLevel(int32_t pen) {
  if (desc_ == nullptr || desc_->cadLayers == nullptr || pen < 1 || pen > kPens) return;
  if (desc_->cadLayers[pen - 1] != nullptr) return;
  char format[64] = "";
  MSG_LoadString(MSG_PEN_NUMBER, format, sizeof format);
  char name[CAD_NAME_SIZE + 1] = "";
  std::snprintf(name, sizeof name, format[0] != '\0' ? format : "Pen %d", static_cast<int>(pen));
  desc_->cadLayers[pen - 1] = eel_CreateCadLayer(name, pens_[pen - 1].colour, CAD_COLOUR_UNSET);
}

void Interpreter::selectPen(int32_t n) {
  // The pen cannot change inside a polygon: the request is ignored and counted as an error.
  if (polygonMode_) {
    ++errors_;
    return;
  }
  // The probe has no pens_ to read, as run fills it only for a real read.
  if (!real_) return;
  if (n >= 1 && n <= kPens) {
    if (!used_[n - 1]) startLevel(n);
    used_[n - 1] = true;
    pen_ = n;
    lineColour_ = text_.colour = pens_[n - 1].colour;
    width_ = pens_[n - 1].width;
  } else {
    // A number outside 1 to 256 changes colour and width only; pen_ stays, so elements still go to
    // the level of the last pen.
    lineColour_ = text_.colour = kForeground;
    width_ = {0, 0.0};
  }
}

// ---- Commands -------------------------------------------------------------------

Outcome Interpreter::cmdIN() {
  // cmdDF has to come first: it ends polygon mode, in which selectPen would refuse pen 1.
  cmdDF();
  penDown_ = false;
  cur_ = {};
  if (real_ && prefs_ != nullptr) {
    p1_ = {int64_t{prefs_->portX1} * 4096, int64_t{prefs_->portY1} * 4096};
    p2_ = {int64_t{prefs_->portX2} * 4096, int64_t{prefs_->portY2} * 4096};
  } else {
    p1_ = p2_ = {};
  }
  scaleUpdate();
  widthRelative_ = false;
  selectPen(1);
  // Overrides what selectPen copied from pen 1: lines are drawn in the foreground colour with
  // width 0 until a later command sets them.
  lineColour_ = text_.colour = kForeground;
  width_ = {0, 0.0};
  return Outcome::Good;
}

Outcome Interpreter::cmdDF() {
  // Inside polygon mode DF only drops the polygon and ends the mode; the settings below keep their
  // values.
  if (polygonMode_) {
    leavePolygonMode();
    return Outcome::Good;
  }
  np_ = kPens;
  terminator_ = kEtx;
  text_.justification &= ~0x7Fu;
  fillStyle_ = 1;
  shading_ = -1;
  text_.rotation = 0;
  relativeDirection_ = false;
  lineStyle_ = 0;
  relative_ = false;
  leavePolygonMode();
  scaling_ = false;
  xmin_ = xmax_ = ymin_ = ymax_ = 0;
  text_.height = {0, 147.2};
  text_.width = {0, 142.5};
  relativeSize_ = false;
  text_.typeface = 0;
  std::snprintf(text_.faceName, sizeof text_.faceName, "%s", "Roman");
  transparent_ = true;
  if (real_) {
    for (int32_t i = 0; i < kPens; ++i) {
      // The pens are loaded again from the preferences, which undoes PC and PW. For a real read
      // run has already checked that prefs_ is not null.
      const PrefPen& p = prefs_->pens[i];
      pens_[i] = {p.colour, {p.unit, p.width}};
    }
  }
  skipSpaces();
  return Outcome::Good;
}

Outcome Interpreter::cmdFT() {
  int32_t type = 1;
  integer(&type);
  if (type == 1 || type == 2) {
    fillStyle_ = 1;
    shading_ = -1;
  } else if (type == 3 || type == 4 || type == 11 || type == 21) {
    fillStyle_ = 3;
    shading_ = -1;
    efl_NoteMissingItem(1069, "FT3/4/11/21");
  } else if (type == 10) {
    double level = 50;
    real(&level);
    // The level is turned round, so FT10,30 gives 70, and the clamp turns the levels 0 and 100
    // into 99 and 1. A shading_ of -1 means no shading.
    shading_ = std::clamp(100 - satd(level), 1, 99);
  }
  return Outcome::Good;
}

Outcome Interpreter::cmdTR() {
  int32_t v = 1;
  integer(&v);
  if (v == 0 || v == 1) transparent_ = v == 1;
  return Outcome::Good;
}

Outcome Interpreter::cmdSP() {
  skipSpaces();
  int32_t n = 1;
  integer(&n);
  selectPen(n);
  return Outcome::Good;
}

Outcome Interpreter::cmdPC() {
  int32_t v[4] = {0, 0, 0, 0};
  int count = 0;
  while (count < 4 && integer(&v[count])) ++count;
  if (!real_) return Outcome::Good;
  if (count == 0) {
    for (int i = 0; i < 7; ++i) pens_[i].colour = kBuiltInColours[i];
  } else if (v[0] >= 1 && v[0] <= kPens) {
    if (count == 1) {
      // Pens repeat the eight built-in colours: PC10 gives index (10 - 1) % 8 = 1, which is
      // 0xFF0000.
      pens_[v[0] - 1].colour = kBuiltInColours[(v[0] - 1) % 8];
    } else if (count == 4) {
      const uint32_t r = v[1] & 0xFF, g = v[2] & 0xFF, b = v[3] & 0xFF;
      uint32_t c = (r << 16) | (g << 8) | b;
      // Black and white change places: 0,0,0 becomes the foreground 0xFFFFFF and 255,255,255
      // becomes 0.
      if (v[1] == 0 && v[2] == 0 && v[3] == 0) c = kForeground;
      if (v[1] == 255 && v[2] == 255 && v[3] == 255) c = 0;
      pens_[v[0] - 1].colour = c;
    }
  }
  lineColour_ = pens_[pen_ - 1].colour;
  return Outcome::Good;
}

Outcome Interpreter::cmdPW() {
  double w = 0;
  int32_t pen = 0;
  const bool hasWidth = real(&w);
  const bool hasPen = hasWidth && integer(&pen);
  if (!real_) return Outcome::Good;
  if (!hasWidth) {
    for (Pen& p : pens_) p.width = defaultWidth();
  } else if (!hasPen) {
    // A relative width is a percentage of the diagonal: 0.5 with a diagonal of 2000 gives 10.
    const Measurement m = widthRelative_ ? Measurement{0, std::fabs(diagonal_ * w * 0.01)} : Measurement{3, w};
    for (Pen& p : pens_) p.width = m;
  } else if (pen >= 1 && pen <= kPens) {
    pens_[pen - 1].width = widthRelative_ ? Measurement{0, diagonal_ * w * 0.01} : Measurement{3, w};
  }
  width_ = pens_[pen_ - 1].width;
  return Outcome::Good;
}

Outcome Interpreter::cmdWU() {
  int32_t mode = 0;
  integer(&mode);
  // Must be set before defaultWidth, which reads it. The pens all go back to the default because
  // their old widths were given in the other kind of unit.
  widthRelative_ = mode == 1;
  if (real_) {
    for (Pen& p : pens_) p.width = defaultWidth();
    width_ = pens_[pen_ - 1].width;
  }
  return Outcome::Good;
}

Outcome Interpreter::cmdNP() {
  int32_t n = kPens;
  // np_ bounds the loop over pens_ at the end of run, hence the clamp to 256.
  if (integer(&n)) np_ = std::clamp(n, 0, kPens);
  return Outcome::Good;
}

Outcome Interpreter::cmdLT() {
  int32_t v = 0;
  if (!integer(&v)) {
    lineStyle_ = 0;
  } else if (v != 99) {
    lineStyle_ = (v == 0 || v == 1 || v == -1) ? 2 : 1;
  }
  return Outcome::Good;
}
Outcome Interpreter::cmdSC() {
  int64_t v[4] = {0, 0, 0, 0};
  int count = 0;
  while (count < 4 && coordinate(&v[count])) ++count;
  if (count == 0) {
    scaling_ = false;
    return Outcome::Good;
  }
  int32_t type = 0;
  integer(&type);
  // Scaling is taken up only by a real read whose preferences ask for it; otherwise mapPoint goes
  // on treating coordinates as plotter positions.
  scaling_ = real_ && prefs_ != nullptr && prefs_->inputScale != 0;
  xmin_ = static_cast<double>(v[0]);
  xmax_ = static_cast<double>(v[1]);
  ymin_ = static_cast<double>(v[2]);
  ymax_ = static_cast<double>(v[3]);
  if (type == 0 || type == 1) {
    scaleUpdate();
  } else if (type == 2) {
    // For type 2 the second and fourth numbers are factors, not range ends. coordinate multiplied
    // them by 4096, so dividing by kElem brings back 40 from SC0,40,0,40,2.
    sx_ = std::trunc(xmax_ / kElem);
    sy_ = std::trunc(ymax_ / kElem);
    if (sx_ == 0) sx_ = 1.0;
    if (sy_ == 0) sy_ = 1.0;
  }
  return Outcome::Good;
}

Outcome Interpreter::cmdIP() {
  int64_t v[4] = {0, 0, 0, 0};
  int count = 0;
  while (count < 4 && coordinate(&v[count])) ++count;
  if (count >= 4) {
    p1_ = {v[0], v[1]};
    p2_ = {v[2], v[3]};
  } else if (count >= 2) {
    // With P1 alone given, P2 keeps its distance: from (0, 0) and (100, 50), IP10,10 moves P2 to
    // (110, 60).
    const int64_t dx = p2_.x - p1_.x, dy = p2_.y - p1_.y;
    p1_ = {v[0], v[1]};
    p2_ = {clampCoord(v[0] + dx), clampCoord(v[1] + dy)};
  } else if (real_ && prefs_ != nullptr) {
    p1_ = {int64_t{prefs_->portX1} * 4096, int64_t{prefs_->portY1} * 4096};
    p2_ = {int64_t{prefs_->portX2} * 4096, int64_t{prefs_->portY2} * 4096};
  } else {
    p1_ = p2_ = {};
  }
  // P1 and P2 must differ on both axes, or a scale factor could become 0.
  if (p2_.x == p1_.x) ++p2_.x;
  if (p2_.y == p1_.y) ++p2_.y;
  scaleUpdate();
  return Outcome::Good;
}

Outcome Interpreter::cmdPS() {
  leavePolygonMode();
  int64_t length = 0, width = 0;
  if (coordinate(&length)) {
    p2_.x = clampCoord(p1_.x + length);
    if (coordinate(&width)) p2_.y = clampCoord(p1_.y + width);
  }
  if (p2_.x == p1_.x) ++p2_.x;
  if (p2_.y == p1_.y) ++p2_.y;
  scaleUpdate();
  return Outcome::Good;
}

Outcome Interpreter::cmdCO() {
  int c = peek();
  while (c == ' ' || c == ',') {
    next();
    c = peek();
  }
  if (c == '"') {
    next();
    // Passing the whole text keeps its letters from being read as commands. A semicolon ends the
    // comment even without the closing quote.
    for (c = next(); c != '"' && c != ';' && c != kSub; c = next()) {
    }
    return Outcome::Good;
  }
  for (c = peek(); c != '"' && c != ';' && c != kSub; c = peek()) next();
  if (c == '"') next();
  return Outcome::Good;
}

Outcome Interpreter::cmdBP() {
  for (;;) {
    int32_t kind = 0;
    if (!integer(&kind) || kind == 0) break;
    // Kind 1 carries quoted text, which is passed up to its closing quote; other kinds are
    // followed by a number. Kind 0 or a missing number ends the list.
    if (kind == 1) {
      int c = next();
      while (c != '"' && c != kSub) c = next();
      if (c == kSub) break;
      for (c = next(); c != '"' && c != kSub; c = next()) {
      }
      skipSeparators();
    } else {
      int32_t skipped = 0;
      integer(&skipped);
    }
  }
  return Outcome::Good;
}

Outcome Interpreter::cmdCT() {
  int32_t v = 0;
  integer(&v);
  return Outcome::Good;
}

Outcome Interpreter::cmdZeroOrNone() {
  int32_t v = 0;
  integer(&v);
  return v == 0 ? Outcome::Good : Outcome::Unsupported;
}

Outcome Interpreter::cmdNoParameter() { return parameter() ? Outcome::Unsupported : Outcome::Good; }

// ---- The command loop -------------------------------------------------------------

Outcome Interpreter::escape() {
  flush();
  // Bytes up to an upper-case letter; fails on ESC or the end.
  auto toUpper = [&]() {
    for (;;) {
      const int c = next();
      if (c == kSub || c == kEsc) return false;
      if (isUpper(c)) return true;
    }
  };
  auto number = [&]() {
    std::string s;
    for (int c = peek(); isDigit(c) || c == '.' || c == '-'; c = peek()) {
      next();
      if (s.size() < kMaxNumberChars) s.push_back(static_cast<char>(c));
    }
    const double v = std::strtod(s.c_str(), nullptr);
    // Negative counts, and those too large for the cast, give 0, so data reads nothing.
    return v > 0 && v < 9.0e18 ? static_cast<int64_t>(v) : int64_t{0};
  };
  auto data = [&](int64_t count) {
    for (int64_t i = 0; i < count; ++i)
      if (next() == kSub) return false;
    return true;
  };
  // A number, a letter and, for the data letter, that many bytes.
  auto counted = [&](int dataLetter) {
    // In ESC*b20W the number is 20 and the letter W, so 20 data bytes are passed that could
    // otherwise look like commands. Another letter ends the sequence without data.
    const int64_t n = number();
    const int letter = next();
    if (letter == kSub) return false;
    return upper(letter) == dataLetter ? data(n) : true;
  };
  const int c = next();
  bool ok = false;
  switch (c) {
    case '%': ok = toUpper(); break;
    case '&': {
      const int d = next();
      // strchr also finds the null that ends its string, so a zero byte has to be ruled out.
      if (std::strchr("adfkls", d) != nullptr && d != 0) {
        ok = toUpper();
      } else if (d == 'p') {
        ok = counted('X');
      }
      break;
    }
    case '(':
    case ')':
      // The byte after the bracket is dropped unseen, so met26_ must tell whether the data ended
      // there. In ESC)s64W the s is passed and 64 is the count.
      next();
      ok = !met26_ && counted('W');
      break;
    case '*': {
      const int d = next();
      if (d == 'b') {
        ok = counted('W');
      } else if (d != 0 && std::strchr("cprtv", d) != nullptr) {
        ok = toUpper();
      }
      break;
    }
    case '.': {
      const int d = next();
      ok = d != kSub;
      if (ok && (d == '@' || (d != 0 && std::strchr("HIMNPQST", d) != nullptr))) {
        for (int e = next(); e != ':' && e != ';'; e = next()) {
          if (e == kSub) {
            ok = false;
            break;
          }
        }
      }
      break;
    }
    case '9':
    case '=':
    case 'E':
    case 'Y':
    case 'Z': ok = true; break;
    default: break;
  }
  if (!ok && real_) {
    // run tells classify that escapes are already logged, so this is not reported twice.
    MSG_LogMsg_Named(-1, MSG_EARLY_END_OF_FILE, static_cast<intptr_t>(in_.consumed()), 0, "hpglread", __LINE__);
  }
  return ok ? Outcome::Good : Outcome::Unknown;
}

Outcome Interpreter::jobLine() {
  for (int c = next(); c != '\r' && c != '\n'; c = next())
    if (c == kSub) return Outcome::Unknown;
  return Outcome::Good;
}

Outcome Interpreter::dispatch(int first) {
  const int a = upper(first);
  name_[0] = static_cast<char>(a);
  // The x stands in the reported name when the second character is not a letter.
  name_[1] = 'x';
  // Returns before the next byte is read, so that byte can still start a command.
  if (unknownFirst(a)) return Outcome::Unknown;
  int b = next();
  while (b == '\r' || b == '\n' || b == ' ' || b == '!') b = next();
  b = upper(b);
  if (isLetter(b)) name_[1] = static_cast<char>(b);
  const CommandRow* row = isLetter(b) ? findCommand(a, b) : nullptr;
  if (row == nullptr) {
    if (a == 'B' && isLetter(b)) return Outcome::Good;  // B and any other letter
    if (groupFlushes(a)) flush();
    return Outcome::Unknown;
  }
  // The line so far must be drawn with the pen, colour and width it was begun in, before the
  // handler changes them.
  if (row->flushes) flush();
  return (this->*row->run)();
}

void Interpreter::abandon() {
  status_ = EFL_ERR_DAMAGED;
  end_ = true;
  if (real_) MSG_LogMsg_Named(-1, MSG_HPGL_UNKNOWN_OBJECTS, kErrorLimit, 0, "hpglread", __LINE__);
}

void Interpreter::classify(Outcome o, bool logged) {
  switch (o) {
    case Outcome::Good:
      ++good_;
      // The probe stops at its eleventh good command.
      if (!real_ && good_ > kProbeEnough) end_ = true;
      break;
    case Outcome::Unsupported:
      if (real_) efl_NoteMissingItem(1069, name_);
      break;
    case Outcome::Unknown:
      // met26_ tells a command cut off by the end of the data from one that is simply not known.
      if (met26_) {
        end_ = true;
        if (real_ && !logged)
          MSG_LogMsg_Named(-1, MSG_EARLY_END_OF_FILE, static_cast<intptr_t>(in_.consumed()), 0, "hpglread", __LINE__);
      } else if (real_ && !logged) {
        efl_NoteMissingItem(1067, name_);
      }
      ++errors_;
      break;
  }
  if (end_ || errors_ <= kErrorLimit) return;
  // Up to five errors are tolerated. After that the probe gives up, and a real read does so when
  // the errors exceed a tenth of the good commands: 6 errors end it with 59 good ones, as 6 > 5,
  // but not with 69.
  if (!real_ || errors_ > good_ / 10) abandon();
}

int32_t Interpreter::run() {
  if (real_) {
    desc_ = eel_GetEdtDesc(layer_);
    prefs_ = static_cast<const HpglPrefs*>(CFG_GetDefaults(CFG_GROUP_HPGL, 0));
    if (prefs_ == nullptr) return EFL_ERR_MEMORY;
    // pens_ and prefs_ must be ready before cmdIN, whose call of cmdDF fills the pens from the
    // preferences.
    pens_.assign(kPens, Pen{});
  }
  line_.reserve(kMaxVertices);
  cmdIN();
  while (!end_) {
    // Cleared for each command, so that a SUB met earlier is not taken for the end of this one.
    met26_ = false;
    const int c = in_.nextCommandStart();
    if (c < 0 || c == kSub) {
      flush();
      break;
    }
    Outcome o;
    if (c == '@') {
      o = jobLine();
    } else if (c == kEsc) {
      o = escape();
    } else {
      o = dispatch(c);
    }
    classify(o, c == kEsc);
  }
  // The loop can also end through end_ with points still in line_; after an earlier flush this
  // call finds nothing to draw.
  flush();
  emptyPolygonBuffer();
  if (real_) {
    efl_StatusMsg("");
    if (layer_ != nullptr && layer_->palette != nullptr) {
      for (int32_t i = 0; i < np_; ++i)
        QEL_CLOR_AddUniqueColour(layer_->palette, QEL_CLOR_EGFtoQEL(pens_[i].colour));
    }
  }
  if (status_ != 0) return status_;
  if (real_) return 0;
  // The probe accepts ten good commands, or three to nine without an error.
  return good_ >= kProbeEnough || (good_ >= 3 && errors_ == 0) ? 0 : -1;
}

}  // namespace tarvex::hpgl

using namespace tarvex::hpgl;

extern "C" {

TARVEX_API int32_t efl_IsHPGLFile(Stream* stream) {
  if (stream == nullptr) return 0;
  // A null group makes the interpreter a probe that stores nothing. The stream is left where the
  // probe stopped, so a caller that wants to read the data must seek back itself.
  Interpreter probe(nullptr, stream, 0, nullptr, nullptr);
  return probe.run() == 0 ? 1 : 0;
}

TARVEX_API int32_t EFL_ReadHPGLFile(void* layerObject, Stream* stream) {
  auto* layer = static_cast<ElsData*>(layerObject);
  EdtDesc* desc = layer != nullptr ? eel_GetEdtDesc(layer) : nullptr;
  if (desc == nullptr || desc->root == nullptr) {
    MSG_LogMsg_Named(-1, MSG_NO_EDIT_DESCRIPTOR, 0, 0, "hpglread", __LINE__);
    return EFL_ERR_NOTARGET;
  }
  if (stream == nullptr) return EFL_ERR_MEMORY;
  // Measures the bytes from the current position to the end and then goes back. The size serves
  // only the memory check and the progress display, and a failed seek makes it 0.
  const int32_t start = FLR_Seek(stream, 0, FLR_SEEK_CUR);
  const int32_t end = FLR_Seek(stream, 0, FLR_SEEK_END);
  FLR_Seek(stream, start, FLR_SEEK_SET);
  const int64_t size = start >= 0 && end > start ? static_cast<int64_t>(end) - start : 0;
  if (COM_MemCheck(2584, 2592, static_cast<int32_t>(std::max<int64_t>(size / 1024, 1))) != 0) {
    const int32_t mode = MSG_GetCurMode();
    if (mode >= 0) MSG_ChangeMode(mode & ~MSG_MODE_BOX);
    return EFL_ERR_MEMORY;
  }
  const auto* prefs = static_cast<const HpglPrefs*>(CFG_GetDefaults(CFG_GROUP_HPGL, 0));
  MapRecord* map = tarvex::plot::layerMap(layer);
  const int32_t resolution = prefs != nullptr && prefs->resolution > 0 ? prefs->resolution : 1016;
  if (map != nullptr) MPL_SetElemMap(resolution, resolution, 0, 0, map);
  // The level table: one level per pen.
  if (desc->cadLayers == nullptr || desc->cadLayerCount < kPens) {
    // The table is zeroed, so startLevel sees the new slots as pens without a level. Existing
    // entries are copied over before the old table is freed.
    auto* table = static_cast<void**>(RMM_CallocName(kPens, sizeof(void*), __FILE__, __LINE__));
    if (table == nullptr) return -1;
    if (desc->cadLayers != nullptr) {
      for (uint32_t i = 0; i < desc->cadLayerCount; ++i) table[i] = desc->cadLayers[i];
      RMM_Free(desc->cadLayers);
    }
    desc->cadLayers = table;
    desc->cadLayerCount = kPens;
  }
  if (layer->palette != nullptr && layer->palette->capacity < 256) {
    // A palette with room for fewer than 256 colours is replaced by a new one, and its colours are
    // not carried over.
    QEL_CLOR_Free(layer->palette);
    layer->palette = nullptr;
  }
  if (layer->palette == nullptr) layer->palette = QEL_CLOR_Alloc(256);
  Interpreter reader(desc->root, stream, size, map, layer);
  const int32_t result = reader.run();
  // Elements stored before the error stay in the group, as nothing here removes them.
  if (result != 0) {
    MSG_LogMsg_Named(-1, MSG_ERROR_COUNT_EXCEEDED, 0, 0, "hpglread", __LINE__);
    return result;
  }
  desc->formatCode1 = EFC_HPGL;
  desc->formatCode2 = 1000;
  if (void* view = DOC_GetView(nullptr, layer)) {
    MplRect page{};
    EEL_GetElementMer(view, &page);
    layer->extent = Mer{page.x0, page.x1, page.y0, page.y1};
  }
  return 0;
}

}  // extern "C"

