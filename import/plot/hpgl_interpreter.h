/* The HP-GL interpreter shared by the reader's files: the constants and
 * lexical helpers, the input in blocks, and the interpreter's state with
 * its command handlers. hpgl_read.cpp holds the command table, the
 * plotter state and the command loop, hpgl_draw.cpp the drawing commands,
 * hpgl_label.cpp the labels and their character attributes. */
#pragma once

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
#include "tarvex_messages.h"

namespace tarvex::hpgl {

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

inline int64_t clampCoord(int64_t v) { return std::clamp(v, -kCoordLimit, kCoordLimit); }
inline int64_t clampCoord(double v) {
  if (std::isnan(v)) return 0;
  if (v > static_cast<double>(kCoordLimit)) return kCoordLimit;
  if (v < -static_cast<double>(kCoordLimit)) return -kCoordLimit;
  return static_cast<int64_t>(v);
}
inline int32_t satd(double v) { return mpl_DoubleToInt32Sat(v); }
inline int32_t sat(int64_t v) { return mpl_Int64ToInt32Sat(v); }
inline bool isDigit(int c) { return c >= '0' && c <= '9'; }
inline bool isUpper(int c) { return c >= 'A' && c <= 'Z'; }
inline bool isLetter(int c) { return isUpper(c) || (c >= 'a' && c <= 'z'); }
inline int upper(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// Bytes that can start a command: letters, the at sign, SUB and ESC.
constexpr std::array<bool, 256> makeStarts() {
  std::array<bool, 256> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = t[c + 32] = true;
  t['@'] = t[kSub] = t[kEsc] = true;
  return t;
}
inline constexpr std::array<bool, 256> kStarts = makeStarts();

// Whether the 64 bytes at p are all control bytes below SUB (none can start
// a command): sixteen bytes compared at a time.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
constexpr int kRun = 64;
inline bool controlsOnly(const uint8_t* p) {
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
inline const uint8_t* findStart(const uint8_t* p, const uint8_t* e) {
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
    if (progress_) MSG_LoadString(MSG_READING_HPGL_PERCENT, format_, sizeof format_);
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

}  // namespace tarvex::hpgl
