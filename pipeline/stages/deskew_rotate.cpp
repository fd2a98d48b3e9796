// The deskew: rotates TBL lines by a small angle without expanding them to
// pixels. Each black run is shifted horizontally by its line, cut where its
// vertical column band changes, and each piece is moved down (or up) into a
// ring of partly built output lines; the vertical-only form moves column
// bands only. Output lines leave the ring as TBL lines once complete.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "../engine/trl_stage.h"
#include "base/tarvex_alloc.h"
#include "tarvex_messages.h"

namespace {

constexpr double kDegreeToHalfTurn = 0.005555555555555556;
constexpr double kHalfTurn = 3.1415926534;
constexpr double kRunEndNudge = 0.00001;
// The largest ring (in lines) and the widest output taken.
constexpr int64_t kMostRingLines = 32000;
constexpr int64_t kMostColumns = 65534;
constexpr uint32_t kBufferStep = 500;
constexpr uint32_t kTerminators = 4;
// A line buffer holds at most this many entries: a full line of the widest
// output and its terminators, with room for one growth step.
constexpr uint32_t kMostEntries = 65536 + kBufferStep + 2 * kTerminators;
// What a buffer that cannot grow gives up: its most recent 125 runs.
constexpr uint32_t kDroppedEntries = 250;

constexpr int32_t kRoutine = 2618;

// One partly built output line. Positive angles fill it from the back
// (entries fill..size-1, the last four the terminators), negative angles
// from the front (entry 0 a sentinel 0, entries 1..fill the toggles).
// The entry at fill is kept beside the buffer as well (edge), so that
// placing a run reads nothing from the buffer itself.
struct RingLine {
  std::vector<uint16_t> e;
  uint32_t fill = 0;
  uint16_t edge = 0;  // e[fill]
};

struct Deskew {
  uint32_t width = 0;      // w
  uint32_t outWidth = 0;   // w'
  double d = 1.0;          // aspect ratio
  double s = 0.0;          // sin a
  double t = 0.0;          // tan(a / 2)
  double bandWidth = 0.0;  // d / s
  int64_t h = 0;           // horizontal range H
  int32_t ringLines = 0;   // N
  int32_t last = 0;        // M
  int32_t skip = 0;
  bool positive = false;
  bool shiftLines = true;
  int64_t k = 0;           // lines shifted so far
  int64_t outCount = 0;    // lines received
  std::vector<uint16_t> a;  // first column of band j + 1
  std::vector<uint16_t> b;  // horizontal correction of band j
  std::vector<RingLine> ring;
  uint32_t head = 0;        // ring position of buffer 0
  std::vector<uint32_t> toggles;  // the current input line's toggles
};

uint16_t column16(double v) {
  const int32_t i = mpl_DoubleToInt32Sat(v);
  return static_cast<uint16_t>(std::clamp<int32_t>(i, 0, 0xFFFF));
}

void emptyLine(const Deskew* c, RingLine& r) {
  if (c->positive) {
    r.fill = static_cast<uint32_t>(r.e.size()) - kTerminators;
    r.edge = static_cast<uint16_t>(c->outWidth + 1);
  } else {
    r.fill = 0;
    r.e[0] = 0;
    r.edge = 0;
  }
}

bool makeLine(const Deskew* c, RingLine& r) {
  if (!tarvex::allocates([&] { r.e.assign(kBufferStep, 0); })) {
    return false;
  }
  if (c->positive)
    std::fill(r.e.end() - kTerminators, r.e.end(), static_cast<uint16_t>(c->outWidth + 1));
  emptyLine(c, r);
  return true;
}

// Room for the next run in front of a positive buffer: it grows by a step,
// or, when it cannot, gives up its most recent runs.
void roomInFront(RingLine& r) {
  if (r.fill >= 2) return;
  const size_t size = r.e.size();
  if (size + kBufferStep <= kMostEntries) {
    if (tarvex::allocates([&] { r.e.insert(r.e.begin(), kBufferStep, 0); })) {
      r.fill += kBufferStep;
      return;
    }
  }
  r.fill = std::min<uint32_t>(r.fill + kDroppedEntries, static_cast<uint32_t>(size) - kTerminators);
  r.edge = r.e[r.fill];
}

void roomBehind(RingLine& r) {
  if (r.fill + kTerminators < r.e.size()) return;
  if (r.e.size() + kBufferStep <= kMostEntries) {
    if (tarvex::allocates([&] { r.e.resize(r.e.size() + kBufferStep, 0); })) return;
  }
  r.fill = r.fill > kDroppedEntries ? r.fill - kDroppedEntries : 0;
  r.edge = r.e[r.fill];
}

// Runs arrive right to left: a run left of the first entry goes in front,
// one that reaches it merges with it.
void insertFromRight(const Deskew* c, RingLine& r, uint32_t x0, uint32_t x1) {
  const uint32_t end = c->outWidth + 1;
  const uint32_t f = r.edge;
  if (x1 < f) {
    r.e[--r.fill] = static_cast<uint16_t>(x1);
    r.e[--r.fill] = static_cast<uint16_t>(x0);
  } else if (x0 < f) {
    if (x1 >= end) {
      // A run to the right border covers whatever was put there before.
      r.fill = static_cast<uint32_t>(r.e.size()) - kTerminators;
      r.e[--r.fill] = static_cast<uint16_t>(x0);
    } else {
      r.e[r.fill] = static_cast<uint16_t>(x0);
    }
  } else {
    return;
  }
  r.edge = static_cast<uint16_t>(x0);
  roomInFront(r);
}

// Runs arrive left to right: a run right of the last entry is appended, one
// that reaches over it extends it.
void insertFromLeft(RingLine& r, uint32_t x0, uint32_t x1) {
  const uint32_t e = r.edge;
  if (x0 > e) {
    r.e[++r.fill] = static_cast<uint16_t>(x0);
    r.e[++r.fill] = static_cast<uint16_t>(x1);
  } else if (x1 > e) {
    r.e[r.fill] = static_cast<uint16_t>(x1);
  } else {
    return;
  }
  r.edge = static_cast<uint16_t>(x1);
  roomBehind(r);
}

// Ring line i (0 <= i < N) counted from the head.
RingLine& ringAt(Deskew* c, int64_t i) {
  uint32_t at = c->head + static_cast<uint32_t>(i);
  if (at >= static_cast<uint32_t>(c->ringLines)) at -= static_cast<uint32_t>(c->ringLines);
  return c->ring[at];
}

// One piece [p, q) for ring line `slot`, its columns kept inside the output.
void putPiece(Deskew* c, int64_t slot, int64_t p, int64_t q) {
  if (slot < 0 || slot >= c->ringLines) return;
  const int64_t end = static_cast<int64_t>(c->outWidth) + 1;
  if (q <= p) q = p + 1;
  p = std::max<int64_t>(p, 1);
  q = std::min(q, end);
  if (p >= end || q <= p) return;
  RingLine& r = ringAt(c, slot);
  if (c->positive)
    insertFromRight(c, r, static_cast<uint32_t>(p), static_cast<uint32_t>(q));
  else
    insertFromLeft(r, static_cast<uint32_t>(p), static_cast<uint32_t>(q));
}

// The column band of column x. The band width d / s is positive (infinite
// for no angle) and x at most 65535, so the quotient is finite and small.
int64_t bandOf(const Deskew* c, double x) { return static_cast<int64_t>(x / c->bandWidth); }

uint16_t tableAt(const std::vector<uint16_t>& table, int64_t j) {
  return j >= 0 && j < static_cast<int64_t>(table.size()) ? table[static_cast<size_t>(j)] : table.back();
}

// Cuts the run [x0, x1) into its column bands and moves each piece by the
// line's shift; answers false when the run ends before its band starts.
bool distributeRun(Deskew* c, uint32_t x0, uint32_t x1, int64_t shift, int64_t lines) {
  const int64_t j0 = bandOf(c, x0);
  const int64_t j1 = bandOf(c, x1 - kRunEndNudge);
  if (j1 < j0) return false;
  int64_t p = static_cast<int64_t>(x0) - tableAt(c->b, j0) + shift;
  for (int64_t j = j0; j <= j1; ++j) {
    const int64_t q = j < j1 ? static_cast<int64_t>(tableAt(c->a, j)) - tableAt(c->b, j) + shift
                             : static_cast<int64_t>(x1) - tableAt(c->b, j1) + shift;
    putPiece(c, c->positive ? lines + j : c->last - j - lines, p, q);
    p = q;
  }
  return true;
}

// The black runs of one input line, or none for a malformed line.
bool runsOf(const Deskew* c, const TransBuffer* in, std::vector<uint32_t>& toggles) {
  toggles.clear();
  const uint32_t entries = in->length / 2;
  const uint32_t w = c->width;
  bool terminated = false;
  for (uint32_t i = 0; i < entries; ++i) {
    const uint32_t v = trl::getEntry(in->data, i);
    if (v > w) {
      terminated = true;
      break;
    }
    toggles.push_back(v);
  }
  if (!terminated) return false;
  if (toggles.size() >= 2 && toggles[toggles.size() - 1] == toggles[toggles.size() - 2]) return false;
  if (toggles.size() % 2 != 0) toggles.push_back(w + 1);
  return true;
}

void distributeLine(Deskew* c, const TransBuffer* in, std::vector<uint32_t>& toggles) {
  if (in->length < 2 || !runsOf(c, in, toggles)) return;
  const int64_t moved = mpl_DoubleToInt32Sat(static_cast<double>(c->k) * c->d * c->s);
  if (c->positive) {
    const int64_t v = c->h - moved;
    const int64_t h = mpl_DoubleToInt32Sat(static_cast<double>(v) * c->t);
    for (size_t i = toggles.size(); i >= 2; i -= 2)
      if (!distributeRun(c, toggles[i - 2], toggles[i - 1], v, h)) break;
  } else {
    const int64_t u = moved;
    const int64_t h = mpl_DoubleToInt32Sat(static_cast<double>(u) * c->t);
    for (size_t i = 0; i + 1 < toggles.size(); i += 2)
      if (!distributeRun(c, toggles[i], toggles[i + 1], u, h)) break;
  }
}

int sendEntries(PipeLine* pipe, uint16_t* entries, uint32_t count) {
  TransBuffer* out = trl::firstOutput(pipe);
  if (out == nullptr) return ICL_ERROR;
  out->data = reinterpret_cast<uint8_t*>(entries);
  out->length = 2 * count;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

int sendLine(PipeLine* pipe, Deskew* c, RingLine& r, uint32_t terminators) {
  if (c->positive) return sendEntries(pipe, r.e.data() + r.fill, static_cast<uint32_t>(r.e.size()) - r.fill);
  for (uint32_t i = 1; i <= terminators; ++i) r.e[r.fill + i] = static_cast<uint16_t>(c->outWidth + 1);
  return sendEntries(pipe, r.e.data() + 1, r.fill + terminators);
}

int deskewData(PipeLine* pipe, Deskew* c) {
  const TransBuffer* in = trl::firstInput(pipe);
  if (in != nullptr) distributeLine(c, in, c->toggles);
  if (c->outCount >= c->skip) {
    const int status = sendLine(pipe, c, ringAt(c, 0), kTerminators);
    if (status != 0) return status;
  }
  ++c->outCount;
  if (c->shiftLines) ++c->k;
  RingLine& recycled = ringAt(c, 0);
  c->head = (c->head + 1) % static_cast<uint32_t>(c->ringLines);
  emptyLine(c, recycled);
  return 0;
}

int deskewEnd(PipeLine* pipe, Deskew* c) {
  for (int32_t i = 0; i < c->last - c->skip; ++i) {
    const int status = sendLine(pipe, c, ringAt(c, i), kTerminators - 1);
    if (status != 0) return status;
  }
  return ICL_SendMsg(pipe, ICL_MSG_END);
}

int deskewStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<Deskew*>(context);
  switch (message) {
    case ICL_MSG_CLOSE: return trl::closeStage(pipe, c);
    case ICL_MSG_DATA: return deskewData(pipe, c);
    case ICL_MSG_END: return deskewEnd(pipe, c);
    default: return ICL_SendMsg(pipe, message);
  }
}

// A size the ring cannot hold: said once in a box, later reports only logged.
int refuseTooLarge() {
  MSG_DispError_Named(kRoutine, 0, MSG_DESKEW_TOO_LARGE, 0, 0, "deskew2", __LINE__);
  MSG_ChangeMode(MSG_GetCurMode() & ~2);
  return -1;
}

}  // namespace

extern "C" TARVEX_API int TRL_OpenDeskew2(PipeLine* pipe, uint32_t* length, uint16_t* width, double angle,
                                         int32_t verticalOnly, double aspect) {
  if (pipe == nullptr || length == nullptr || width == nullptr) return -1;
  if (!std::isfinite(angle) || !std::isfinite(aspect) || aspect <= 0.0) return -1;
  const double a = std::fabs(angle * kDegreeToHalfTurn * kHalfTurn);
  const double s = std::sin(a), t = std::tan(a * 0.5);
  const double d = aspect;
  const double inLength = *length;
  const uint32_t w = *width;
  int64_t h = 0, k = 0, outWidth = w, ring = 0;
  if (verticalOnly != 0) {
    ring = static_cast<int64_t>(std::trunc(w * s + 2)) + 1;
  } else {
    h = static_cast<int64_t>(std::trunc(d * s * inLength + 1));
    outWidth = static_cast<int64_t>(std::trunc(std::cos(a) * w + d * (1 + s * inLength) - kRunEndNudge));
    k = static_cast<int64_t>(std::trunc(d * t * s * inLength));
    ring = k + static_cast<int64_t>(std::trunc(w * s / d + 2)) + 1;
  }
  if (ring > kMostRingLines || outWidth > kMostColumns) return refuseTooLarge();
  auto* c = trl::newContext<Deskew>();
  if (c == nullptr) return -1;
  c->width = w;
  c->outWidth = static_cast<uint32_t>(std::max<int64_t>(outWidth, 0));
  c->d = d;
  c->s = s;
  c->t = t;
  c->bandWidth = d / s;
  c->h = h;
  c->ringLines = static_cast<int32_t>(ring);
  c->last = static_cast<int32_t>(std::max<int64_t>(ring - 1, 0));
  c->skip = static_cast<int32_t>(std::max<int64_t>(k - 1, 0));
  c->positive = angle > 0;
  c->shiftLines = verticalOnly == 0;
  if (!tarvex::allocates([&] {
        c->a.resize(static_cast<size_t>(ring));
        c->b.resize(static_cast<size_t>(ring));
        for (int64_t j = 0; j < ring; ++j) {
          c->a[static_cast<size_t>(j)] = column16(static_cast<double>(j + 1) * c->bandWidth);
          c->b[static_cast<size_t>(j)] = column16(std::trunc(static_cast<double>(j + 1) * t));
        }
        c->ring.resize(static_cast<size_t>(ring));
      })) {
    trl::freeContext(c);
    return -1;
  }
  for (RingLine& r : c->ring)
    if (!makeLine(c, r)) {
      trl::freeContext(c);
      return -1;
    }
  *width = static_cast<uint16_t>(c->outWidth);
  *length = static_cast<uint32_t>(std::clamp<int64_t>(static_cast<int64_t>(*length) + ring - 1 - 2 * c->skip, 0,
                                                       0xFFFFFFFFll));
  return trl::addStage(pipe, deskewStage, c, 0, ICL_KIND_FILTER3);
}
