/* The HP-GL and HP-GL/2 reader: an interpreter of the plotters' two-letter
 * commands that keeps the plotter state (pen, position, scaling, line, fill
 * and character attributes, polygon buffer) and puts line, polyline, arc,
 * ellipse, polygon and text elements as the commands draw, one level per
 * pen. Run without a target group it is the probe of the import chain. PCL
 * escape sequences and job-language lines around HP-GL/2 are passed over. */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "plot_common.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"

namespace tarvex::hpgl {
namespace {

constexpr int32_t kBlock = 2000;          // bytes read at a time
constexpr int32_t kInPlaceBlock = 1 << 20;  // bytes taken at a time from a memory stream
constexpr int kSub = 26;                  // end of the data
constexpr int kEsc = 27;
constexpr int kEtx = 3;
constexpr int32_t kPens = 256;
constexpr size_t kMaxVertices = 4000;     // of a polyline and of a subpolygon
constexpr size_t kMaxSubpolygons = 100;
constexpr size_t kMaxLabel = 399;         // label bytes kept
constexpr int32_t kErrorLimit = 5;
constexpr int32_t kProbeEnough = 10;      // good commands that settle the probe
constexpr size_t kMaxNumberChars = 32;    // characters of one number kept
constexpr int kMaxEncodedPlaces = 9;      // digits of an encoded number that count
constexpr int64_t kCoordLimit = int64_t{1} << 50;
constexpr uint64_t kEncodedLimit = uint64_t{1} << 37;  // times 4096 stays inside kCoordLimit
constexpr double kElem = 4096.0;          // element units per plotter unit
constexpr double kDegToRad = 0.01745329251888889;
constexpr double kLabelLift = 3150.7692307692305;  // 4096 / 1.3
constexpr uint32_t kForeground = 0xFFFFFF;
constexpr std::array<uint32_t, 8> kBuiltInColours = {0xFFFFFF, 0xFF0000, 0x00FF00, 0xFFFF00,
                                                     0x0000FF, 0xFF00FF, 0x00FFFF, 0x000000};

int64_t clampCoord(int64_t v) { return std::clamp(v, -kCoordLimit, kCoordLimit); }
int64_t clampCoord(double v) {
  if (std::isnan(v)) return 0;
  if (v > static_cast<double>(kCoordLimit)) return kCoordLimit;
  if (v < -static_cast<double>(kCoordLimit)) return -kCoordLimit;
  return static_cast<int64_t>(v);
}
int32_t satd(double v) { return mpl_DoubleToInt32Sat(v); }
int32_t sat(int64_t v) { return mpl_Int64ToInt32Sat(v); }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isUpper(int c) { return c >= 'A' && c <= 'Z'; }
bool isLetter(int c) { return isUpper(c) || (c >= 'a' && c <= 'z'); }
int upper(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// Bytes that can start a command: letters, the at sign, SUB and ESC.
constexpr std::array<bool, 256> makeStarts() {
  std::array<bool, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = t[c + 32] = true;
  t['@'] = t[kSub] = t[kEsc] = true;
  return t;
}
constexpr std::array<bool, 256> kStarts = makeStarts();

// Whether the 64 bytes at p are all control bytes below SUB (none can start
// a command): sixteen bytes compared at a time.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
constexpr int kRun = 64;
bool controlsOnly(const uint8_t* p) {
  Bytes16 any{};
  for (int k = 0; k < kRun / 16; ++k) {
    Bytes16 v;
    std::memcpy(&v, p + 16 * k, sizeof v);
    any |= reinterpret_cast<Bytes16>(v >= static_cast<uint8_t>(kSub));
  }
  uint64_t half[2];
  std::memcpy(half, &any, sizeof half);
  return (half[0] | half[1]) == 0;
}

// The first byte in [p, e) that can start a command, or e. Runs of control
// bytes (zero fill, line ends) pass 64 at a time.
const uint8_t* findStart(const uint8_t* p, const uint8_t* e) {
  while (p < e) {
    while (e - p >= kRun && controlsOnly(p)) p += kRun;
    const uint8_t* stop = e - p > kRun ? p + kRun : e;
    for (; p < stop; ++p)
      if (kStarts[*p]) return p;
  }
  return e;
}

// The data in blocks of 2000 bytes, read in place from a memory stream;
// the end reads as -1 (SUB or 0 to the callers that need it).
class Input {
 public:
  Input(Stream* stream, int64_t total, bool progress) : stream_(stream), total_(total), progress_(progress) {
    if (progress_) MSG_LoadString(1086, format_, sizeof format_);
  }
  Input(const Input&) = delete;  // data_ may point into buf_
  Input& operator=(const Input&) = delete;
  int peek() {
    if (pos_ == len_ && !refill()) return -1;
    return data_[pos_];
  }
  int next() {
    if (pos_ == len_ && !refill()) return -1;
    ++consumed_;
    return data_[pos_++];
  }
  int64_t consumed() const { return consumed_; }

  // Skips to the next byte that can start a command: consumed and answered.
  int nextCommandStart() {
    for (;;) {
      if (pos_ == len_ && !refill()) return -1;
      const uint8_t* p = data_ + pos_;
      const uint8_t* e = data_ + len_;
      p = findStart(p, e);
      consumed_ += p - (data_ + pos_);
      pos_ = static_cast<int32_t>(p - data_);
      if (p < e) {
        ++consumed_;
        return data_[pos_++];
      }
    }
  }

 private:
  bool refill() {
    if (ended_) return false;
    const void* view = nullptr;
    // A memory stream's bytes are taken where they lie, a larger block at a
    // time (nothing is copied).
    int32_t n = inPlace_ ? flr_ReadInPlace(stream_, kInPlaceBlock, &view) : -2;
    if (n == -2) {
      inPlace_ = false;
      n = FLR_Read(stream_, buf_.data(), kBlock);
      view = buf_.data();
    }
    if (n <= 0) {
      ended_ = true;
      return false;
    }
    data_ = static_cast<const uint8_t*>(view);
    len_ = std::min(n, inPlace_ ? kInPlaceBlock : kBlock);
    pos_ = 0;
    read_ += len_;
    if (progress_) showProgress();
    return true;
  }
  void showProgress() {
    if (total_ <= 0) return;
    const int32_t percent = static_cast<int32_t>(std::min<int64_t>(100, read_ * 100 / total_));
    if (percent < mark_) return;
    char text[160];
    std::snprintf(text, sizeof text, format_, static_cast<int>(percent));
    efl_StatusMsg(text);
    while (mark_ <= percent) mark_ += mark_ < 95 ? 5 : 1;
  }

  Stream* stream_;
  std::array<uint8_t, kBlock> buf_{};
  const uint8_t* data_ = buf_.data();  // the block: buf_, or the memory stream's own bytes
  bool inPlace_ = true;
  int32_t len_ = 0;
  int32_t pos_ = 0;
  int64_t consumed_ = 0;
  int64_t read_ = 0;
  int64_t total_;
  bool ended_ = false;
  bool progress_;
  int32_t mark_ = 5;
  char format_[128] = "";
};

enum class Outcome { Good, Unsupported, Unknown };

struct Pen {
  uint32_t colour = kForeground;
  Measurement width{0, 0.0};
};

struct Vertex {
  MplPoint p;
  bool down;
};

struct Point64 {
  int64_t x = 0;
  int64_t y = 0;
};

class Interpreter;
using Handler = Outcome (Interpreter::*)();

class Interpreter {
 public:
  Interpreter(GroupElement* parent, Stream* stream, int64_t total, MapRecord* map, ElsData* layer)
      : parent_(parent), real_(parent != nullptr), in_(stream, total, parent != nullptr), map_(map),
        layer_(layer) {}
  int32_t run();

  // The commands (one handler each, found through the command table).
  Outcome cmdIN();
  Outcome cmdDF();
  Outcome cmdPU() { return penMove(false, true); }
  Outcome cmdPD() { return penMove(true, true); }
  Outcome cmdPA() { relative_ = false; return penMove(penDown_, false); }
  Outcome cmdPR() { relative_ = true; return penMove(penDown_, false); }
  Outcome cmdPE();
  Outcome cmdAA() { return arc(false); }
  Outcome cmdAR() { return arc(true); }
  Outcome cmdCI();
  Outcome cmdEA() { return rectangle(false, false); }
  Outcome cmdER() { return rectangle(true, false); }
  Outcome cmdRA() { return rectangle(false, true); }
  Outcome cmdRR() { return rectangle(true, true); }
  Outcome cmdEP() { return polygon(false); }
  Outcome cmdFP() { return polygon(true); }
  Outcome cmdPM();
  Outcome cmdFT();
  Outcome cmdTR();
  Outcome cmdSP();
  Outcome cmdPC();
  Outcome cmdPW();
  Outcome cmdWU();
  Outcome cmdNP();
  Outcome cmdLT();
  Outcome cmdLB();
  Outcome cmdDT();
  Outcome cmdLO();
  Outcome cmdSI();
  Outcome cmdSR();
  Outcome cmdSL();
  Outcome cmdDI();
  Outcome cmdDR();
  Outcome cmdCP();
  Outcome cmdSC();
  Outcome cmdIP();
  Outcome cmdPS();
  Outcome cmdCO();
  Outcome cmdBP();
  Outcome cmdCT();
  Outcome cmdES();
  Outcome cmdZeroOrNone();
  Outcome cmdNoParameter();
  Outcome cmdGood() { return Outcome::Good; }
  Outcome cmdUnsupported() { return Outcome::Unsupported; }

 private:
  // Reading bytes and numbers.
  int next() {
    const int c = in_.next();
    if (c < 0 || c == kSub) met26_ = true;
    return c < 0 ? kSub : c;
  }
  int peek() {
    const int c = in_.peek();
    return c < 0 ? kSub : c;
  }
  bool parameter();
  void skipSeparators();
  std::string collect(bool fraction, bool real, int* fractionDigits);
  bool integer(int32_t* out);
  bool coordinate(int64_t* out);
  bool real(double* out);
  void skipSpaces() {
    while (peek() == ' ') next();
  }

  // The plotter state.
  void scaleUpdate();
  MplPoint mapPoint(int64_t x, int64_t y) const;
  MplPoint mapPoint(const Point64& p) const { return mapPoint(p.x, p.y); }
  void selectPen(int32_t n);
  void setDirection(double run, double rise);
  Measurement defaultWidth() const;
  void measureToDots(const Measurement& m, double* dots) const;

  // Drawing.
  Outcome penMove(bool down, bool setPen);
  void movePoint(int64_t x, int64_t y, bool relative);
  void writeVertex();
  void flush();
  bool store(ElementRecord* stored);
  void startLevel(int32_t pen);
  Outcome arc(bool relative);
  Outcome rectangle(bool relative, bool filled);
  Outcome polygon(bool filled);
  void fillOf(uint32_t* fillColour, uint32_t* fillStyle);
  void emptyPolygonBuffer();
  void leavePolygonMode() {
    emptyPolygonBuffer();
    polygonMode_ = false;
  }
  void startSubpolygon();
  void closeSubpolygon();
  void addPolygonVertex(const MplPoint& p, bool down);
  void noteLimit();
  int64_t decodeNumber(bool base32);

  // Commands and results.
  Outcome dispatch(int first);
  Outcome escape();
  Outcome jobLine();
  void classify(Outcome o, bool logged);
  void abandon();

  GroupElement* parent_;
  bool real_;
  Input in_;
  MapRecord* map_;
  ElsData* layer_;
  EdtDesc* desc_ = nullptr;
  const HpglPrefs* prefs_ = nullptr;

  bool end_ = false;
  bool met26_ = false;
  int32_t status_ = 0;
  int32_t errors_ = 0;
  int32_t good_ = 0;
  bool limitNoted_ = false;
  char name_[3] = "";                  // the two letters of the running command

  std::vector<Pen> pens_;
  std::array<bool, kPens> used_{};
  int32_t pen_ = 1;
  bool penDown_ = false;
  Point64 cur_;
  bool relative_ = false;
  Point64 p1_, p2_;
  bool scaling_ = false;
  double xmin_ = 0, xmax_ = 0, ymin_ = 0, ymax_ = 0;
  double sx_ = 1.0, sy_ = 1.0;
  double diagonal_ = 0;
  uint32_t lineColour_ = kForeground;
  Measurement width_{0, 0.0};
  bool widthRelative_ = false;
  uint32_t lineStyle_ = 0;
  uint32_t fillStyle_ = 1;
  int32_t shading_ = -1;
  bool transparent_ = true;
  int32_t np_ = kPens;
  int terminator_ = kEtx;
  TextAttributes text_{};
  bool relativeSize_ = false;
  double srW_ = 0.75, srH_ = 1.5;
  bool relativeDirection_ = false;
  double drRun_ = 1.0, drRise_ = 0.0;

  std::vector<MplPoint> line_;         // the open polyline
  bool polygonMode_ = false;
  std::vector<std::vector<Vertex>> subs_;
  size_t kept_ = 0;                    // closed subpolygons kept
  bool subOpen_ = false;               // subs_[kept_] is being filled
};

// ---- The command table -------------------------------------------------------

// A command: its two letters, whether it flushes the open polyline before it
// acts, and its handler.
struct CommandRow {
  char name[3];
  bool flushes;
  Handler run;
};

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

// ---- Lexical rules -------------------------------------------------------------

bool Interpreter::parameter() {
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
        if (!isDigit(c) || !fraction || kept >= 3) continue;
        ++kept;
      }
      if (s.size() < kMaxNumberChars) s.push_back(static_cast<char>(c));
    } else if (c == '+' || c == '\r' || c == '\n') {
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
  const double dx = static_cast<double>(p2_.x - p1_.x), dy = static_cast<double>(p2_.y - p1_.y);
  diagonal_ = std::trunc(std::sqrt(dx * dx + dy * dy));
  if (scaling_) {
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
  MSG_LoadString(1880, format, sizeof format);
  char name[CAD_NAME_SIZE + 1] = "";
  std::snprintf(name, sizeof name, format[0] != '\0' ? format : "Pen %d", static_cast<int>(pen));
  desc_->cadLayers[pen - 1] = eel_CreateCadLayer(name, pens_[pen - 1].colour, CAD_COLOUR_UNSET);
}

void Interpreter::selectPen(int32_t n) {
  if (polygonMode_) {
    ++errors_;
    return;
  }
  if (!real_) return;
  if (n >= 1 && n <= kPens) {
    if (!used_[n - 1]) startLevel(n);
    used_[n - 1] = true;
    pen_ = n;
    lineColour_ = text_.colour = pens_[n - 1].colour;
    width_ = pens_[n - 1].width;
  } else {
    lineColour_ = text_.colour = kForeground;
    width_ = {0, 0.0};
  }
}

// ---- Polylines ------------------------------------------------------------------

// The element as stored carries the level of the current pen.
bool Interpreter::store(ElementRecord* stored) {
  if (stored != nullptr) {
    stored->cadLayer = static_cast<uint8_t>(pen_ - 1);
    return true;
  }
  efl_NoteMissingItem(1065, "");
  status_ = EFL_ERR_STORE;
  end_ = true;
  return false;
}

void Interpreter::flush() {
  if (real_ && penDown_ && line_.size() >= 2 && status_ != EFL_ERR_STORE) {
    if (line_.size() == 2) {
      LineElement e{};
      e.hdr.type = ELT_LINE;
      e.hdr.cadLayer = static_cast<uint8_t>(pen_ - 1);
      e.start = line_[0];
      e.end = line_[1];
      e.width = width_;
      e.colour = lineColour_;
      e.style = (lineStyle_ & 0xFF) | 0x800u;
      EGF_CalcLineMer(&e.hdr, map_);
      store(EEL_PutLine(parent_, &e, nullptr));
    } else {
      PolylineElement e{};
      e.hdr.type = ELT_POLYLINE;
      e.hdr.cadLayer = static_cast<uint8_t>(pen_ - 1);
      e.points = line_.data();
      e.count = static_cast<uint32_t>(line_.size());
      e.width = width_;
      e.colour = lineColour_;
      e.style = (lineStyle_ & 0xFF) | 0x800u;
      EGF_CalcPolylineMer(&e.hdr, map_);
      store(EEL_PutPolyline(parent_, &e, nullptr));
    }
  }
  line_.clear();
}

// The mapped current point as the next vertex: kept only with the pen down;
// a full buffer is drawn and the path goes on from its last point.
void Interpreter::writeVertex() {
  const MplPoint p = mapPoint(cur_);
  if (polygonMode_) {
    addPolygonVertex(p, penDown_);
    return;
  }
  if (!penDown_) return;
  line_.push_back(p);
  if (line_.size() >= kMaxVertices) {
    flush();
    line_.push_back(p);
  }
}

void Interpreter::movePoint(int64_t x, int64_t y, bool relative) {
  if (relative) {
    cur_.x = clampCoord(cur_.x + x);
    cur_.y = clampCoord(cur_.y + y);
  } else {
    cur_.x = x;
    cur_.y = y;
  }
}

Outcome Interpreter::penMove(bool down, bool setPen) {
  if (setPen) {
    if (!down && !polygonMode_) flush();
    penDown_ = down;
    skipSpaces();
    while (peek() == ',') next();
  }
  writeVertex();
  for (;;) {
    int64_t x = 0, y = 0;
    if (!coordinate(&x)) break;
    if (!coordinate(&y)) break;  // a lone x is ignored
    movePoint(x, y, relative_);
    writeVertex();
    if (end_) break;
  }
  return Outcome::Good;
}

// ---- Polygon buffer -------------------------------------------------------------

void Interpreter::noteLimit() {
  if (real_ && !limitNoted_) efl_NoteMissingItem(1074, "");
  limitNoted_ = true;
}

void Interpreter::emptyPolygonBuffer() {
  for (auto& s : subs_) s.clear();
  kept_ = 0;
  subOpen_ = false;
}

void Interpreter::startSubpolygon() {
  subOpen_ = kept_ < kMaxSubpolygons;
  if (!subOpen_) {
    noteLimit();
    return;
  }
  if (subs_.size() <= kept_) subs_.resize(kept_ + 1);
  subs_[kept_].clear();
}

void Interpreter::closeSubpolygon() {
  if (subOpen_) {
    if (subs_[kept_].size() > 1) {
      ++kept_;
    } else {
      subs_[kept_].clear();
    }
  }
  subOpen_ = false;
}

void Interpreter::addPolygonVertex(const MplPoint& p, bool down) {
  if (!subOpen_) {
    noteLimit();
    return;
  }
  std::vector<Vertex>& v = subs_[kept_];
  if (v.size() >= kMaxVertices) {
    noteLimit();
    return;
  }
  if (v.capacity() == 0) v.reserve(64);
  v.push_back({p, down});
}

void Interpreter::fillOf(uint32_t* fillColour, uint32_t* fillStyle) {
  if (shading_ >= 0) {
    const PaletteColour shade = QEL_CLOR_GetShadeOf(QEL_CLOR_EGFtoQEL(lineColour_), static_cast<int16_t>(shading_));
    if (layer_ != nullptr && layer_->palette != nullptr) QEL_CLOR_AddColour(layer_->palette, shade);
    *fillColour = QEL_CLOR_QELtoEGF(shade);
    *fillStyle = 3;
    return;
  }
  *fillColour = lineColour_;
  *fillStyle = transparent_ ? 3 : fillStyle_;
}

Outcome Interpreter::polygon(bool filled) {
  if (!real_ || kept_ == 0) return Outcome::Good;
  std::vector<MplPoint> points;
  std::vector<uint16_t> counts;
  for (size_t i = 0; i < kept_; ++i) {
    const size_t before = points.size();
    for (const Vertex& v : subs_[i])
      if (filled || v.down) points.push_back(v.p);
    if (points.size() == before) continue;
    const MplPoint first = points[before];
    const MplPoint last = points.back();
    if (last.x != first.x || last.y != first.y) points.push_back(first);
    counts.push_back(static_cast<uint16_t>(points.size() - before));
  }
  if (points.empty()) return Outcome::Good;
  PolygonElement e{};
  e.hdr.type = ELT_POLYGON;
  e.hdr.cadLayer = static_cast<uint8_t>(pen_ - 1);
  e.points = points.data();
  e.count = static_cast<uint32_t>(points.size());
  if (counts.size() > 1) {
    e.ringCount = static_cast<uint32_t>(counts.size());
    e.ringSizes = counts.data();
  }
  e.width = width_;
  e.lineColour = lineColour_;
  uint32_t fill = 0;
  e.fillColour = lineColour_;
  if (filled) fillOf(&e.fillColour, &fill);
  e.style = (lineStyle_ & 0xFF) | ((fill & 7u) << 8) | 0x2000u | 0x4000u;
  EGF_CalcPolygonMer(&e.hdr, map_);
  store(EEL_PutPolygon(parent_, &e, nullptr));
  return Outcome::Good;
}

Outcome Interpreter::rectangle(bool relative, bool filled) {
  leavePolygonMode();
  int64_t x = 0, y = 0;
  if (!coordinate(&x)) return Outcome::Good;
  coordinate(&y);
  if (!real_) return Outcome::Good;
  const Point64 n = relative ? Point64{clampCoord(cur_.x + x), clampCoord(cur_.y + y)} : Point64{x, y};
  MplPoint pts[4] = {mapPoint(cur_), mapPoint(cur_.x, n.y), mapPoint(n), mapPoint(n.x, cur_.y)};
  PolygonElement e{};
  e.hdr.type = ELT_POLYGON;
  e.hdr.cadLayer = static_cast<uint8_t>(pen_ - 1);
  e.points = pts;
  e.count = 4;
  e.width = width_;
  e.lineColour = e.fillColour = lineColour_;
  uint32_t fill = 0;
  if (filled) fillOf(&e.fillColour, &fill);
  e.style = (lineStyle_ & 0xFF) | ((fill & 7u) << 8) | 0x4000u;
  EGF_CalcPolygonMer(&e.hdr, map_);
  store(EEL_PutPolygon(parent_, &e, nullptr));
  return Outcome::Good;
}

// ---- Commands -------------------------------------------------------------------

Outcome Interpreter::cmdIN() {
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
  lineColour_ = text_.colour = kForeground;
  width_ = {0, 0.0};
  return Outcome::Good;
}

Outcome Interpreter::cmdDF() {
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
      const PrefPen& p = prefs_->pens[i];
      pens_[i] = {p.colour, {p.unit, p.width}};
    }
  }
  skipSpaces();
  return Outcome::Good;
}

// Encoded polylines: base-64 or base-32 pairs, relative unless "=" says.
int64_t Interpreter::decodeNumber(bool base32) {
  uint64_t v = 0;
  uint64_t weight = 1;
  int places = 0;
  for (;;) {
    int b = in_.next();
    if (b < 0) b = 0;
    if (b == 0) break;
    if (base32) b &= 0x7F;
    const int first = 63, lastStart = base32 ? 95 : 191, lastEnd = base32 ? 126 : 254;
    if (b >= first && b < lastStart) {
      if (places < kMaxEncodedPlaces) v += static_cast<uint64_t>(b - first) * weight;
      ++places;
      if (places < kMaxEncodedPlaces) weight *= base32 ? 32 : 64;
    } else if (b >= lastStart && b <= lastEnd) {
      if (places < kMaxEncodedPlaces) v += static_cast<uint64_t>(b - lastStart) * weight;
      break;
    }
  }
  const auto s = static_cast<int64_t>(std::min<uint64_t>(v, kEncodedLimit));
  return (v & 1) ? (1 - s) / 2 : s / 2;
}

Outcome Interpreter::cmdPE() {
  bool base32 = false;
  bool absolute = false;
  writeVertex();
  while (!end_) {
    int b = in_.peek();
    if (b < 0) b = 0;
    b &= 0x7F;
    if (b == 0 || b == ';') {
      in_.next();
      flush();
      break;
    }
    if (b == '7') {
      in_.next();
      base32 = true;
    } else if (b == ':') {
      in_.next();
      const int64_t pen = decodeNumber(base32);
      flush();
      penDown_ = true;
      writeVertex();
      if (!polygonMode_) selectPen(static_cast<int32_t>(std::clamp<int64_t>(pen, -1, kPens + 1)));
    } else if (b == '<') {
      in_.next();
      flush();
      penDown_ = false;
    } else if (b == '=') {
      in_.next();
      absolute = true;
    } else if (b == '>') {
      in_.next();
      decodeNumber(base32);
    } else if (b < '0') {
      in_.next();
    } else {
      const int64_t x = clampCoord(decodeNumber(base32) * 4096);
      const int64_t y = clampCoord(decodeNumber(base32) * 4096);
      movePoint(x, y, !absolute);
      writeVertex();
      penDown_ = true;
      absolute = false;
    }
  }
  return Outcome::Good;
}

Outcome Interpreter::arc(bool relative) {
  if (!polygonMode_) flush();
  int64_t cx = 0, cy = 0;
  double sweep = 0;
  coordinate(&cx);
  coordinate(&cy);
  real(&sweep);
  if (relative) {
    cx = clampCoord(cur_.x + cx);
    cy = clampCoord(cur_.y + cy);
  }
  const double dx = static_cast<double>(cur_.x - cx), dy = static_cast<double>(cur_.y - cy);
  const double r = std::trunc(std::sqrt(dx * dx + dy * dy));
  const double a = std::atan2(dy, dx) / kDegToRad;
  const double from = sweep >= 0 ? a : a + sweep;
  const double to = sweep >= 0 ? a + sweep : a;
  if (real_ || polygonMode_) {
    ArcElement e{};
    e.hdr.type = ELT_ARC;
    e.hdr.cadLayer = static_cast<uint8_t>(pen_ - 1);
    e.centre = mapPoint(cx, cy);
    // Under user scaling the arc is scaled like its points (an elliptic arc
    // when the two factors differ, as CI's circle becomes an ellipse).
    e.rx = satd(r * (scaling_ ? std::fabs(sx_) : 1.0));
    e.ry = satd(r * (scaling_ ? std::fabs(sy_) : 1.0));
    e.startAngle = satd(from * 1000000.0);
    e.endAngle = satd(to * 1000000.0);
    if (e.endAngle <= e.startAngle) e.endAngle = sat(int64_t{e.endAngle} + 360000000);
    e.width = width_;
    e.colour = lineColour_;
    e.style = (lineStyle_ & 0xFF) | 0x800u;
    if (polygonMode_) {
      if (PolylineElement* p = EEL_XlatArcToPolyline(&e)) {
        for (uint32_t i = 0; i < p->count; ++i) {
          const uint32_t k = sweep >= 0 ? i : p->count - 1 - i;
          addPolygonVertex(p->points[k], penDown_);
        }
        EEL_FreeObject(&p->hdr);
      }
    } else {
      EGF_CalcArcMer(&e.hdr, map_);
      store(EEL_PutArc(parent_, &e, nullptr));
    }
  }
  const double e = (a + sweep) * kDegToRad;
  cur_ = {clampCoord(cx + clampCoord(std::trunc(r * std::cos(e)))),
          clampCoord(cy + clampCoord(std::trunc(r * std::sin(e))))};
  return Outcome::Good;
}

Outcome Interpreter::cmdCI() {
  if (!polygonMode_) flush();
  int64_t r = 0;
  int32_t chord = 0;
  coordinate(&r);
  integer(&chord);
  r = r < 0 ? -r : r;
  if (!real_ && !polygonMode_) return Outcome::Good;
  EllipseElement e{};
  e.hdr.type = ELT_ELLIPSE;
  e.hdr.cadLayer = static_cast<uint8_t>(pen_ - 1);
  e.centre = mapPoint(cur_);
  e.corner = mapPoint(clampCoord(cur_.x + r), clampCoord(cur_.y + r));
  e.lineColour = e.fillColour = lineColour_;
  e.width = width_;
  e.style = lineStyle_ & 0xFF;
  if (polygonMode_) {
    closeSubpolygon();
    if (PolygonElement* p = EEL_XlatEllipseToPolygon(&e)) {
      startSubpolygon();
      for (uint32_t i = 0; i < p->count; ++i) addPolygonVertex(p->points[i], true);
      closeSubpolygon();
      EEL_FreeObject(&p->hdr);
    }
    startSubpolygon();
    return Outcome::Good;
  }
  EGF_CalcEllipseMer(&e.hdr, map_);
  store(EEL_PutEllipse(parent_, &e, nullptr));
  return Outcome::Good;
}

Outcome Interpreter::cmdPM() {
  const int b = next();
  if (b == '1') {
    closeSubpolygon();
    startSubpolygon();
  } else if (b == '2') {
    closeSubpolygon();
    polygonMode_ = false;
  } else {
    if (!polygonMode_) flush();
    emptyPolygonBuffer();
    polygonMode_ = true;
    startSubpolygon();
    addPolygonVertex(mapPoint(cur_), penDown_);
  }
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
      pens_[v[0] - 1].colour = kBuiltInColours[(v[0] - 1) % 8];
    } else if (count == 4) {
      const uint32_t r = v[1] & 0xFF, g = v[2] & 0xFF, b = v[3] & 0xFF;
      uint32_t c = (r << 16) | (g << 8) | b;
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
  widthRelative_ = mode == 1;
  if (real_) {
    for (Pen& p : pens_) p.width = defaultWidth();
    width_ = pens_[pen_ - 1].width;
  }
  return Outcome::Good;
}

Outcome Interpreter::cmdNP() {
  int32_t n = kPens;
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

Outcome Interpreter::cmdLB() {
  std::string label;
  for (;;) {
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
  e.position = {sat(int64_t{p.x} - satd(std::sin(d) * h * kLabelLift)),
                sat(int64_t{p.y} - satd(std::cos(d) * h * kLabelLift))};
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
  cur_.x = clampCoord(cur_.x + clampCoord(std::trunc(w * spaces * std::cos(d) - 1.33 * h * lines * std::sin(d))));
  cur_.y = clampCoord(cur_.y - clampCoord(std::trunc(w * spaces * std::sin(d) - 1.33 * h * lines * std::cos(d))));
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
  scaling_ = real_ && prefs_ != nullptr && prefs_->inputScale != 0;
  xmin_ = static_cast<double>(v[0]);
  xmax_ = static_cast<double>(v[1]);
  ymin_ = static_cast<double>(v[2]);
  ymax_ = static_cast<double>(v[3]);
  if (type == 0 || type == 1) {
    scaleUpdate();
  } else if (type == 2) {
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
    const int64_t dx = p2_.x - p1_.x, dy = p2_.y - p1_.y;
    p1_ = {v[0], v[1]};
    p2_ = {clampCoord(v[0] + dx), clampCoord(v[1] + dy)};
  } else if (real_ && prefs_ != nullptr) {
    p1_ = {int64_t{prefs_->portX1} * 4096, int64_t{prefs_->portY1} * 4096};
    p2_ = {int64_t{prefs_->portX2} * 4096, int64_t{prefs_->portY2} * 4096};
  } else {
    p1_ = p2_ = {};
  }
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

Outcome Interpreter::cmdES() {
  int32_t a = 0, b = 0;
  const bool hasA = integer(&a);
  if (hasA) integer(&b);
  return a == 0 && b == 0 ? Outcome::Good : Outcome::Unsupported;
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
    return v > 0 && v < 9.0e18 ? static_cast<int64_t>(v) : int64_t{0};
  };
  auto data = [&](int64_t count) {
    for (int64_t i = 0; i < count; ++i)
      if (next() == kSub) return false;
    return true;
  };
  // A number, a letter and, for the data letter, that many bytes.
  auto counted = [&](int dataLetter) {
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
      if (std::strchr("adfkls", d) != nullptr && d != 0) {
        ok = toUpper();
      } else if (d == 'p') {
        ok = counted('X');
      }
      break;
    }
    case '(':
    case ')':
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
    MSG_LogMsg_Named(-1, 1063, static_cast<intptr_t>(in_.consumed()), 0, "hpglread", __LINE__);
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
  name_[1] = 'x';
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
  if (row->flushes) flush();
  return (this->*row->run)();
}

void Interpreter::abandon() {
  status_ = EFL_ERR_DAMAGED;
  end_ = true;
  if (real_) MSG_LogMsg_Named(-1, 1064, kErrorLimit, 0, "hpglread", __LINE__);
}

void Interpreter::classify(Outcome o, bool logged) {
  switch (o) {
    case Outcome::Good:
      ++good_;
      if (!real_ && good_ > kProbeEnough) end_ = true;
      break;
    case Outcome::Unsupported:
      if (real_) efl_NoteMissingItem(1069, name_);
      break;
    case Outcome::Unknown:
      if (met26_) {
        end_ = true;
        if (real_ && !logged)
          MSG_LogMsg_Named(-1, 1063, static_cast<intptr_t>(in_.consumed()), 0, "hpglread", __LINE__);
      } else if (real_ && !logged) {
        efl_NoteMissingItem(1067, name_);
      }
      ++errors_;
      break;
  }
  if (end_ || errors_ <= kErrorLimit) return;
  if (!real_ || errors_ > good_ / 10) abandon();
}

int32_t Interpreter::run() {
  if (real_) {
    desc_ = eel_GetEdtDesc(layer_);
    prefs_ = static_cast<const HpglPrefs*>(CFG_GetDefaults(CFG_GROUP_HPGL, 0));
    if (prefs_ == nullptr) return EFL_ERR_MEMORY;
    pens_.assign(kPens, Pen{});
  }
  line_.reserve(kMaxVertices);
  cmdIN();
  while (!end_) {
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
  return good_ >= kProbeEnough || (good_ >= 3 && errors_ == 0) ? 0 : -1;
}

}  // namespace
}  // namespace tarvex::hpgl

using namespace tarvex::hpgl;

extern "C" {

TARVEX_API int32_t efl_IsHPGLFile(Stream* stream) {
  if (stream == nullptr) return 0;
  Interpreter probe(nullptr, stream, 0, nullptr, nullptr);
  return probe.run() == 0 ? 1 : 0;
}

TARVEX_API int32_t EFL_ReadHPGLFile(void* layerObject, Stream* stream) {
  auto* layer = static_cast<ElsData*>(layerObject);
  EdtDesc* desc = layer != nullptr ? eel_GetEdtDesc(layer) : nullptr;
  if (desc == nullptr || desc->root == nullptr) {
    MSG_LogMsg_Named(-1, 1050, 0, 0, "hpglread", __LINE__);
    return EFL_ERR_NOTARGET;
  }
  if (stream == nullptr) return EFL_ERR_MEMORY;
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
    QEL_CLOR_Free(layer->palette);
    layer->palette = nullptr;
  }
  if (layer->palette == nullptr) layer->palette = QEL_CLOR_Alloc(256);
  Interpreter reader(desc->root, stream, size, map, layer);
  const int32_t result = reader.run();
  if (result != 0) {
    MSG_LogMsg_Named(-1, 1051, 0, 0, "hpglread", __LINE__);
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
