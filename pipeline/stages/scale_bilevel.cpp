// Scaling of bilevel TBL lines: to TBL lines of another size, working on the
// black runs only (a run end costs one multiplication and one division, or
// a shift), and to 8-bit coverage levels for a smooth reduced view. Groups
// of source lines that fall on one output line are united (or the last one
// picked), or summed into levels.
#include <vector>

#include "scale_common.h"
#include "base/tarvex_alloc.h"

namespace {

using trl::scale::Geometry;
using trl::scale::LineCounters;
using trl::scale::floorDiv;
using trl::scale::floorScale;

// TBL entries are 16 bits: the terminator w' + 1 must fit.
constexpr int64_t kMostTargetColumns = 65534;
constexpr int64_t kMostGreyColumns = 30000;
constexpr int64_t kMostPeriod = 4097;
constexpr int64_t kMostSourceColumn = 64000;

// ---- Column mapping of black runs ----

struct RunMap {
  int64_t n = 1, d = 1;
  int shift = -1;  // >= 0: d is 2^shift
  int64_t s0 = 1, s1 = 0;  // first and last source column (component, 1-based)
  int64_t o1 = 0, o2 = 0;
  int64_t closing = 0;
  int64_t width = 0;        // target width w'
  uint32_t sourceWidth = 0; // the component's width
  uint32_t room = 0;        // transitions an output line may hold
  bool whiteColumns = false;
  bool identity = false;    // every column maps to itself (mapA and mapB answer their argument)

  int64_t div(int64_t v) const { return shift >= 0 ? (v >> shift) : floorDiv(v, d); }
  int64_t mapA(int64_t a) const { return div(a * n - o1); }
  int64_t mapB(int64_t b) const { return div(b * n + o2); }
};

// The x ratio in lowest power-of-two form where it is one, and the
// offsets of run starts and ends.
void makeRunMap(const Geometry& g, bool merge, RunMap& m) {
  int64_t n = g.n, d = g.d;
  m.shift = -1;
  if (n <= d) {
    int k = 0;
    while ((n << k) < d && k < 40) ++k;
    if ((n << k) == d) {
      n = 1;
      d = int64_t{1} << k;
      m.shift = k;
    } else if (d == 4096) {
      m.shift = 12;
    }
  }
  m.n = n;
  m.d = d;
  const bool reducing = n < d;
  m.width = g.targetWidth();
  // Output runs are disjoint within [1, w' + 1]: at most w' + 1 transitions.
  m.room = static_cast<uint32_t>(std::min<int64_t>(m.width + 2, TRL_TBL_MAX_TRANSITIONS - 1));
  m.sourceWidth = static_cast<uint32_t>(g.componentWidth());
  m.s0 = g.x0 > 0 ? std::max<int64_t>(trl::scale::ceilDiv(g.x0 * d, n) - g.xmin + 1, 1) : 1;
  m.s1 = g.x1 >= 0 ? floorDiv((g.x1 + 1) * d - 1, n) - g.xmin + 1 : 0;
  m.s1 = std::min({m.s1, kMostSourceColumn, g.componentWidth()});
  m.o1 = (g.x0 - 1) * d + (1 - g.xmin) * n;
  const int64_t e = reducing ? (merge ? d - n : d % n) : 0;
  m.o2 = e - (g.x0 - 1) * d + (g.xmin - 1) * n;
  const int64_t c = (reducing ? d - n : 0) - (g.x0 - 1) * d + (g.xmin - 1) * n;
  m.closing = std::min(m.width + 1, floorDiv((m.s1 + 1) * n + c, d));
  m.identity = n == 1 && d == 1 && m.o1 == 0 && m.o2 == 0;
}

// A line's entries as read, negated where asked (black and white exchanged
// by adding or dropping a change at column 1).
struct Entries {
  const uint8_t* data;
  uint32_t count;
  uint16_t at(uint32_t i) const { return trl::getEntry(data, i); }
};

Entries lineEntries(const TransBuffer* in, bool negate, std::vector<uint8_t>& work) {
  Entries e{in->data, in->length / 2};
  if (!negate) return e;
  if (e.count > 0 && e.at(0) == 1) return Entries{in->data + 2, e.count - 1};
  work.resize(2 * (size_t{e.count} + 1));
  trl::setEntry(work.data(), 0, 1);
  if (e.count > 0) std::memcpy(work.data() + 2, in->data, 2 * size_t{e.count});
  return Entries{work.data(), e.count + 1};
}

// Scales one line's black runs into out (room for the map's room and 8
// entries); answers the entries written. Identity: the map's columns map to
// themselves, so run ends are taken as they are (the same result without
// the arithmetic per entry).
template <bool Identity>
uint32_t scaleRunsAs(const RunMap& m, Entries e, uint8_t* out) {
  auto mapA = [&m](int64_t a) { return Identity ? a : m.mapA(a); };
  auto mapB = [&m](int64_t b) { return Identity ? b : m.mapB(b); };
  const auto end = static_cast<uint16_t>(m.width + 1);
  uint32_t count = 0;
  if (m.whiteColumns || e.count == 0) return trl::terminateLine(out, 0, end, 4);
  const uint32_t pairs = e.count / 2;
  const int64_t w = m.sourceWidth;
  const uint32_t room = m.room;
  int64_t last = 0;  // the end of the last output run
  bool open = false;
  uint32_t p = 0;
  auto runAt = [&](uint32_t i, int64_t& a, int64_t& b) {
    a = e.at(2 * i);
    b = e.at(2 * i + 1);
    return a <= w && b > a;
  };
  int64_t a = 0, b = 0;
  while (p < pairs && runAt(p, a, b) && b < m.s0) ++p;
  if (p < pairs && runAt(p, a, b) && a < m.s0) {
    const int64_t B = mapB(b);
    if (B != 1) {
      trl::setEntry(out, count++, 1);
      if (b > m.s1 || B > m.width) {
        open = true;
        p = pairs;
      } else {
        trl::setEntry(out, count++, static_cast<uint16_t>(B));
        last = B;
      }
    }
    ++p;
  }
  for (; p < pairs && count < room; ++p) {
    if (!runAt(p, a, b) || a > m.s1) break;
    const int64_t A = std::max<int64_t>(mapA(a), 1);
    const int64_t B = mapB(b);
    if (B <= A) continue;
    if (A > m.width) break;
    if (B > m.width) {
      if (count > 0 && A <= last)
        --count;  // the previous run stays open
      else
        trl::setEntry(out, count++, static_cast<uint16_t>(A));
      open = true;
      break;
    }
    if (count > 0 && A <= last) {
      if (B > last) {
        trl::setEntry(out, count - 1, static_cast<uint16_t>(B));
        last = B;
      }
      continue;
    }
    trl::setEntry(out, count++, static_cast<uint16_t>(A));
    trl::setEntry(out, count++, static_cast<uint16_t>(B));
    last = B;
  }
  if (open) trl::setEntry(out, count++, static_cast<uint16_t>(std::max<int64_t>(m.closing, 1)));
  return trl::terminateLine(out, count, end, 3);
}

uint32_t scaleRuns(const RunMap& m, Entries e, uint8_t* out) {
  return m.identity ? scaleRunsAs<true>(m, e, out) : scaleRunsAs<false>(m, e, out);
}

// With every column mapping to itself, what scaleRuns writes for a line
// whose runs all lie inside the target, none touching the next, is those
// runs and three terminators. When the line itself holds exactly that, the
// count of those entries (the line can be sent as it is); else 0.
uint32_t unchangedEntries(const RunMap& m, Entries e) {
  if (!m.identity || m.s0 != 1 || m.whiteColumns || e.count == 0) return 0;
  const int64_t w = m.sourceWidth;
  const uint32_t pairs = e.count / 2;
  uint32_t count = 0;
  int64_t last = 0;
  for (uint32_t p = 0; p < pairs && count < m.room; ++p) {
    const int64_t a = e.at(2 * p), b = e.at(2 * p + 1);
    if (a > w || b <= a || a > m.s1 || a > m.width) break;  // where scaleRuns stops
    if (b > m.width || a <= last) return 0;               // a run cut open or joined
    count += 2;
    last = b;
  }
  const auto end = static_cast<uint16_t>(m.width + 1);
  if (e.count < count + 3) return 0;
  for (uint32_t t = 0; t < 3; ++t)
    if (e.at(count + t) != end) return 0;
  return count + 3;
}

// The union of the black runs of two scaled lines (both of the target
// width) into out (room for room and 8 entries).
uint32_t uniteLines(const uint8_t* x, uint32_t xCount, const uint8_t* y, uint32_t yCount, uint32_t width,
                    uint32_t room, uint8_t* out) {
  const auto end = static_cast<uint16_t>(width + 1);
  uint32_t i = 0, j = 0, count = 0;
  int64_t curA = -1, curB = -1;
  auto next = [&](int64_t& a, int64_t& b) {
    const bool xs = i + 1 < xCount && trl::getEntry(x, i) <= width;
    const bool ys = j + 1 < yCount && trl::getEntry(y, j) <= width;
    if (!xs && !ys) return false;
    if (xs && (!ys || trl::getEntry(x, i) <= trl::getEntry(y, j))) {
      a = trl::getEntry(x, i);
      b = trl::getEntry(x, i + 1);
      i += 2;
    } else {
      a = trl::getEntry(y, j);
      b = trl::getEntry(y, j + 1);
      j += 2;
    }
    return true;
  };
  int64_t a = 0, b = 0;
  while (next(a, b) && count + 2 < room) {
    if (curB >= a) {
      curB = std::max(curB, b);
      continue;
    }
    if (curA >= 0) {
      trl::setEntry(out, count++, static_cast<uint16_t>(curA));
      trl::setEntry(out, count++, static_cast<uint16_t>(curB));
    }
    curA = a;
    curB = b;
  }
  if (curA >= 0) {
    trl::setEntry(out, count++, static_cast<uint16_t>(curA));
    trl::setEntry(out, count++, static_cast<uint16_t>(curB));
  }
  return trl::terminateLine(out, count, end, 3);
}

// The no-overlap test of the bilevel and grey stages.
bool missesTarget(const Geometry& g) {
  const int64_t zx = g.n / g.d, zy = g.yn / g.yd;
  return g.sx0 - zx > g.x1 || g.sx1 + zx < g.x0 || g.sy0 - zy > g.y1 || (!g.toTheEnd && g.sy1 + zy < g.y0);
}

// ---- Bilevel to bilevel ----

struct ScaleTT {
  Geometry g;
  RunMap map;
  LineCounters lines;
  bool merge = true;
  bool negate = false;
  bool missed = false;  // no overlap: only white lines
  bool pending = false;
  // Lines that come out unchanged are sent as they came (the next stage
  // reads them before the stage before this one writes its next line).
  bool sendUnchanged = false;
  uint32_t pendingCount = 0;
  std::vector<uint8_t> pendingLine, scaledLine, workLine, negated;
};

int sendTbl(PipeLine* pipe, const uint8_t* data, uint32_t count) {
  TransBuffer* out = trl::firstOutput(pipe);
  if (out == nullptr) return ICL_ERROR;
  out->data = const_cast<uint8_t*>(data);
  out->length = 2 * count;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

// Sends n white lines; answers the first failing send's answer, else 0.
int sendWhiteTbl(PipeLine* pipe, ScaleTT* c, int64_t n) {
  uint8_t* white = c->workLine.data();
  trl::terminateLine(white, 0, static_cast<uint16_t>(c->map.width + 1), 4);
  for (int64_t i = 0; i < n; ++i) {
    const int status = sendTbl(pipe, white, 4);
    if (status != 0) return status;
  }
  return 0;
}

auto whiteTbl(PipeLine* pipe, ScaleTT* c) {
  return [pipe, c](int64_t n) { return sendWhiteTbl(pipe, c, n); };
}

// Sends the target's white lines when the source misses it.
int sendMissed(PipeLine* pipe, ScaleTT* c) { return trl::scale::sendMissedLines(c->lines, whiteTbl(pipe, c)); }

int scaleTTData(PipeLine* pipe, ScaleTT* c) {
  if (c->missed) return sendMissed(pipe, c);
  int status = trl::scale::sendTopLines(c->lines, whiteTbl(pipe, c));
  if (status != 0) return status;
  if (c->lines.remaining <= 0) return ICL_FINISHED;
  const TransBuffer* in = trl::firstInput(pipe);
  if (in == nullptr) return ICL_ERROR;
  const int64_t v = trl::scale::linesOfFloor(c->g, c->lines.k);
  ++c->lines.k;
  if (c->g.reducingY()) {
    if (c->lines.topOffset < 0) {
      c->lines.topOffset += v;
      return 0;
    }
    if (!c->merge && v == 0) return 0;
    const Entries e = lineEntries(in, c->negate, c->negated);
    if (c->sendUnchanged && !c->pending && v != 0) {
      if (const uint32_t same = unchangedEntries(c->map, e); same != 0) {
        --c->lines.remaining;
        status = sendTbl(pipe, e.data, same);
        if (status != 0) return status;
        return c->lines.remaining <= 0 ? ICL_FINISHED : 0;
      }
    }
    const uint32_t count = scaleRuns(c->map, e, c->scaledLine.data());
    if (c->pending) {
      c->pendingCount = uniteLines(c->pendingLine.data(), c->pendingCount, c->scaledLine.data(), count,
                                   static_cast<uint32_t>(c->map.width), c->map.room, c->workLine.data());
      std::swap(c->pendingLine, c->workLine);
    } else {
      std::swap(c->pendingLine, c->scaledLine);
      c->pendingCount = count;
      c->pending = true;
    }
    if (v == 0) return 0;
    c->pending = false;
    --c->lines.remaining;
    status = sendTbl(pipe, c->pendingLine.data(), c->pendingCount);
    if (status != 0) return status;
    return c->lines.remaining <= 0 ? ICL_FINISHED : 0;
  }
  int64_t times = v;
  if (c->lines.topOffset < 0) {
    c->lines.topOffset += v;
    if (c->lines.topOffset <= 0) return 0;
    times = c->lines.topOffset;
    c->lines.topOffset = 0;
  }
  times = std::min(times, c->lines.remaining);
  if (times <= 0) return 0;
  const uint32_t count = scaleRuns(c->map, lineEntries(in, c->negate, c->negated), c->scaledLine.data());
  for (int64_t i = 0; i < times; ++i) {
    --c->lines.remaining;
    status = sendTbl(pipe, c->scaledLine.data(), count);
    if (status != 0) return status;
  }
  return c->lines.remaining <= 0 ? ICL_FINISHED : 0;
}

void scaleTTEnd(PipeLine* pipe, ScaleTT* c) {
  if (c->missed) {
    sendMissed(pipe, c);
    return;
  }
  if (c->pending) {
    c->pending = false;
    if (c->lines.remaining > 0) {
      --c->lines.remaining;
      sendTbl(pipe, c->pendingLine.data(), c->pendingCount);
    }
  }
  trl::scale::finishLines(c->g.toTheEnd, c->lines, whiteTbl(pipe, c));
}

int scaleTTStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<ScaleTT*>(context);
  if (message == ICL_MSG_CLOSE) return trl::closeStage(pipe, c);
  if (message == ICL_MSG_END) {
    scaleTTEnd(pipe, c);
    return ICL_SendMsg(pipe, ICL_MSG_END);
  }
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  return scaleTTData(pipe, c);
}

// ---- Bilevel to grey levels ----

struct ScaleGrey {
  Geometry g;
  RunMap map;
  LineCounters lines;
  int32_t levels = 0;
  int32_t bits = 0;
  int32_t guard = 0;
  int32_t sumBits = 0;
  uint32_t largestSum = 0;
  int32_t countShift = 0;
  bool negate = false;
  bool paint = false;    // horizontal enlargement: lines painted in levels
  bool missed = false;
  bool pending = false;  // sums (or a painted line) waiting to be sent
  uint8_t fill = 0;
  std::vector<int64_t> firstSource;  // first source column of output column j (1-based), j = 1 .. w' + 1
  std::vector<uint16_t> sums;        // index j - 1
  std::vector<uint8_t> output;
  std::vector<uint8_t> negated;
  std::vector<uint8_t> painted;  // the scaled runs of a painted line
};

// Adds the black runs of a line to the sums: every piece of a run inside an
// output column adds its share of the column's pixels, m lines high.
void addLine(ScaleGrey* c, Entries e, int64_t m) {
  const RunMap& map = c->map;
  const int64_t w = map.sourceWidth;
  const int64_t width = map.width;
  const int64_t full = int64_t{1} << c->sumBits;
  const uint32_t pairs = e.count / 2;
  uint16_t* sums = c->sums.data();
  for (uint32_t p = 0; p < pairs; ++p) {
    int64_t a = e.at(2 * p), b = e.at(2 * p + 1);
    if (a > w || b <= a) break;
    a = std::max(a, map.s0);
    b = std::min(b, map.s1 + 1);
    if (a > map.s1) break;
    if (b <= a) continue;
    int64_t col = map.mapA(a);
    if (col < 1) {
      a = std::max(a, c->firstSource[1]);
      col = 1;
    }
    while (a < b && col <= width) {
      const int64_t next = c->firstSource[static_cast<size_t>(col) + 1];
      const int64_t stop = std::min(b, std::max(next, a + 1));
      const int64_t columnPixels = next - c->firstSource[static_cast<size_t>(col)];
      const int64_t divisor = std::max<int64_t>(columnPixels * m, 1);
      const int64_t offset = std::max<int64_t>(divisor - full, 0);
      const int64_t add = (offset + ((stop - a) << c->countShift)) / divisor;
      uint16_t& s = sums[col - 1];
      s = static_cast<uint16_t>(std::min<int64_t>(s + add, c->largestSum));
      a = stop;
      ++col;
    }
  }
}

// Paints a line afresh: black runs at the top level over the columns they
// map to.
void paintLine(ScaleGrey* c, Entries e) {
  std::fill(c->output.begin(), c->output.end(), 0);
  std::vector<uint8_t>& scaled = c->painted;
  const uint32_t count = scaleRuns(c->map, e, scaled.data());
  const auto top = static_cast<uint8_t>(c->levels - 1);
  const int64_t width = c->map.width;
  for (uint32_t i = 0; i + 1 < count; i += 2) {
    const int64_t a = trl::getEntry(scaled.data(), i);
    if (a > width) break;
    const int64_t b = std::min<int64_t>(trl::getEntry(scaled.data(), i + 1), width + 1);
    for (int64_t x = a; x < b; ++x) c->output[static_cast<size_t>(x - 1)] = top;
  }
}

int sendGrey(PipeLine* pipe, ScaleGrey* c, const uint8_t* data) {
  TransBuffer* out = trl::firstOutput(pipe);
  if (out == nullptr) return ICL_ERROR;
  out->data = const_cast<uint8_t*>(data);
  out->length = static_cast<uint32_t>(c->map.width);
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

int sendFill(PipeLine* pipe, ScaleGrey* c, int64_t n) {
  if (n <= 0) return 0;
  std::vector<uint8_t> white(static_cast<size_t>(c->map.width), c->fill);
  for (int64_t i = 0; i < n; ++i) {
    const int status = sendGrey(pipe, c, white.data());
    if (status != 0) return status;
  }
  return 0;
}

// The pending line in levels: sums shifted by the guard bits.
const uint8_t* levelsOf(ScaleGrey* c) {
  if (c->paint) return c->output.data();
  for (size_t x = 0; x < c->sums.size(); ++x) c->output[x] = static_cast<uint8_t>(c->sums[x] >> c->guard);
  std::fill(c->sums.begin(), c->sums.end(), 0);
  return c->output.data();
}

auto fillLines(PipeLine* pipe, ScaleGrey* c) {
  return [pipe, c](int64_t n) { return sendFill(pipe, c, n); };
}

int greyMissed(PipeLine* pipe, ScaleGrey* c) { return trl::scale::sendMissedLines(c->lines, fillLines(pipe, c)); }

void takeLine(ScaleGrey* c, const TransBuffer* in, int64_t m) {
  const Entries e = lineEntries(in, c->negate, c->negated);
  if (c->paint)
    paintLine(c, e);
  else if (!c->map.whiteColumns)
    addLine(c, e, m);
  c->pending = true;
}

int scaleGreyData(PipeLine* pipe, ScaleGrey* c) {
  if (c->missed) return greyMissed(pipe, c);
  int status = trl::scale::sendTopLines(c->lines, fillLines(pipe, c));
  if (status != 0) return status;
  if (c->lines.remaining <= 0) return ICL_FINISHED;
  const TransBuffer* in = trl::firstInput(pipe);
  if (in == nullptr) return ICL_ERROR;
  const Geometry& g = c->g;
  const int64_t k = c->lines.k++;
  const int64_t v = trl::scale::linesOfFloor(g, k);
  if (g.reducingY()) {
    if (c->lines.topOffset < 0) {
      c->lines.topOffset += v;
      return 0;
    }
    const int64_t position = floorScale(k, g.yn, g.yd);
    const int64_t m = floorScale(position + 1, g.yd, g.yn) - floorScale(position, g.yd, g.yn);
    takeLine(c, in, std::max<int64_t>(m, 1));
    if (v == 0) return 0;
    c->pending = false;
    --c->lines.remaining;
    status = sendGrey(pipe, c, levelsOf(c));
    if (status != 0) return status;
    return c->lines.remaining <= 0 ? ICL_FINISHED : 0;
  }
  int64_t times = v;
  if (c->lines.topOffset < 0) {
    c->lines.topOffset += v;
    if (c->lines.topOffset <= 0) return 0;
    times = c->lines.topOffset;
    c->lines.topOffset = 0;
  }
  times = std::min(times, c->lines.remaining);
  if (times <= 0) return 0;
  takeLine(c, in, 1);
  c->pending = false;
  const uint8_t* line = levelsOf(c);
  for (int64_t i = 0; i < times; ++i) {
    --c->lines.remaining;
    status = sendGrey(pipe, c, line);
    if (status != 0) return status;
  }
  return c->lines.remaining <= 0 ? ICL_FINISHED : 0;
}

void scaleGreyEnd(PipeLine* pipe, ScaleGrey* c) {
  if (c->missed) {
    greyMissed(pipe, c);
    return;
  }
  if (c->pending) {
    c->pending = false;
    if (c->lines.remaining > 0) {
      --c->lines.remaining;
      sendGrey(pipe, c, levelsOf(c));
    }
  }
  trl::scale::finishLines(c->g.toTheEnd, c->lines, fillLines(pipe, c));
}

int scaleGreyStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<ScaleGrey*>(context);
  if (message == ICL_MSG_CLOSE) return trl::closeStage(pipe, c);
  if (message == ICL_MSG_END) {
    scaleGreyEnd(pipe, c);
    return ICL_SendMsg(pipe, ICL_MSG_END);
  }
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  return scaleGreyData(pipe, c);
}

// Guard bits, sum width and count shift of the grey stage.
void setLevels(ScaleGrey* c, int32_t bits, bool merge) {
  const Geometry& g = c->g;
  c->bits = bits;
  c->levels = 1 << bits;
  const int64_t q = trl::scale::ceilDiv(g.yd, g.yn);
  int32_t guard = 0;
  for (int64_t v = 2 * q / c->levels; v != 0; v /= 2) ++guard;
  if (!merge) ++guard;
  c->guard = std::min(guard, 8 - bits);
  c->sumBits = bits + c->guard;
  c->largestSum = (1u << c->sumBits) - 1;
  c->countShift = !merge && c->guard > 0 ? c->sumBits - 1 : c->sumBits;
}

int openScaleTT(PipeLine* pipe, const Mer* component, const Mer* display, const MapRecord* map, int32_t merge,
                int32_t negate, bool sendUnchanged) {
  if (pipe == nullptr) return -1;
  Geometry g;
  if (!trl::scale::makeGeometry(component, display, map, g, trl::scale::Rounding::Floor)) return -1;
  if (g.x1 - g.x0 > kMostTargetColumns - 1 || g.componentWidth() > 65534) return -1;
  auto* c = trl::newContext<ScaleTT>();
  if (c == nullptr) return -1;
  c->g = g;
  c->merge = merge != 0;
  c->negate = negate != 0;
  c->sendUnchanged = sendUnchanged;
  makeRunMap(g, c->merge, c->map);
  c->lines.start(g);
  c->missed = missesTarget(g);
  if (c->missed && g.toTheEnd) {
    c->missed = false;
    c->map.whiteColumns = true;
  }
  if (!tarvex::allocates([&] {
        const size_t bytes = 2 * (size_t{c->map.room} + 8);
        c->pendingLine.assign(bytes, 0);
        c->scaledLine.assign(bytes, 0);
        c->workLine.assign(bytes, 0);
      })) {
    trl::freeContext(c);
    return -1;
  }
  return trl::addStage(pipe, scaleTTStage, c, 0, ICL_KIND_FILTER3);
}

}  // namespace

namespace trl {

int openScaleTTSendingUnchanged(PipeLine* pipe, const Mer* component, const Mer* display, const MapRecord* map,
                                int32_t merge, int32_t negate) {
  return openScaleTT(pipe, component, display, map, merge, negate, true);
}

}  // namespace trl

extern "C" {

TARVEX_API int TRL_OpenScaleTT(PipeLine* pipe, const Mer* component, const Mer* display, const MapRecord* map,
                               int32_t merge, int32_t negate) {
  return openScaleTT(pipe, component, display, map, merge, negate, false);
}

TARVEX_API int TRL_OpenScaleToGray(PipeLine* pipe, const Mer* component, const Mer* display,
                                   const MapRecord* map, int32_t levels, int32_t merge, int32_t negate,
                                   uint8_t fill) {
  if (pipe == nullptr) return -1;
  int32_t bits = 0;
  switch (levels) {
    case 4: bits = 2; break;
    case 8: bits = 3; break;
    case 16: bits = 4; break;
    case 32: bits = 5; break;
    case 64: bits = 6; break;
    case 128: bits = 7; break;
    case 256: bits = 8; break;
    default: return -1;
  }
  Geometry g;
  if (!trl::scale::makeGeometry(component, display, map, g, trl::scale::Rounding::Floor)) return -1;
  if (g.x1 - g.x0 > kMostGreyColumns || g.componentWidth() > 65534) return -1;
  const int64_t period = g.n < g.d ? g.n : g.d;
  if (period > kMostPeriod) return -1;
  auto* c = trl::newContext<ScaleGrey>();
  if (c == nullptr) return -1;
  c->g = g;
  c->negate = negate != 0;
  c->fill = fill;
  makeRunMap(g, merge != 0, c->map);
  setLevels(c, bits, merge != 0);
  c->paint = g.n > g.d;
  c->lines.start(g);
  c->missed = missesTarget(g);
  if (c->missed && g.toTheEnd) {
    c->missed = false;
    c->map.whiteColumns = true;
  }
  const int64_t width = c->map.width;
  if (!tarvex::allocates([&] {
        c->firstSource.resize(static_cast<size_t>(width) + 2);
        for (int64_t j = 0; j <= width + 1; ++j)
          c->firstSource[static_cast<size_t>(j)] = trl::scale::ceilDiv(j * c->map.d + c->map.o1, c->map.n);
        c->sums.assign(static_cast<size_t>(width), 0);
        c->output.assign(static_cast<size_t>(width), 0);
        if (c->paint) c->painted.assign(2 * (size_t{c->map.room} + 8), 0);
      })) {
    trl::freeContext(c);
    return -1;
  }
  return trl::addStage(pipe, scaleGreyStage, c, 0, ICL_KIND_FILTER3);
}

}  // extern "C"
