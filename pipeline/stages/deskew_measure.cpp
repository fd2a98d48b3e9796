// The skew measurement: a sink over the TBL lines of a bilevel raster. It
// keeps, per horizontal band, the leftmost first toggle and the rightmost
// last toggle with the lines they came from, fits a straight line through
// each edge with a least-squares fit that drops outlying bands step by step,
// and writes the angle of the steadier edge, in degrees, at the end.
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "../engine/trl_stage.h"

namespace {

constexpr int32_t kMostBands = 1000;
constexpr int32_t kLinesPerBandTarget = 15;
constexpr int32_t kFewestBands = 50;
constexpr int32_t kShortBand = 5;
constexpr double kNoFit = 1e10;
// The steepest edge taken: a slope of about 10 degrees.
constexpr double kSteepest = 0.1763;
// A fit is accepted only as steady as this, over this many bands, with a
// tolerance of at most this many columns.
constexpr double kSteadiest = 0.1;
constexpr int32_t kFewestInliers = 10;
constexpr int32_t kWidestTolerance = 5;
// A classification that keeps changing is given up after this many passes.
constexpr int32_t kUnstablePasses = 10;
constexpr double kDegreesPerRadian = 57.29577951654374;

enum Flag : uint8_t { kUnused = 0, kInlier = 1, kOutlier = 2 };

// The band layout of a raster of the given length; false when it is too
// short to measure.
bool bandLayout(int32_t length, int32_t& bands, int32_t& linesPerBand) {
  if (length == 0x7FFFFFFF || length / kLinesPerBandTarget < 1) return false;
  int32_t n = length / kLinesPerBandTarget;
  if (n < kFewestBands) n = std::min(length / kShortBand, kFewestBands);
  n = std::min(n, kMostBands);
  bands = n;
  linesPerBand = length / n;
  return true;
}

// One edge: a point (line, column) per band that has one.
struct Edge {
  std::array<int32_t, kMostBands> line{};
  std::array<uint16_t, kMostBands> column{};
  std::array<uint8_t, kMostBands> found{};
};

struct Measure {
  int32_t band = 0;
  int32_t bands = 0;
  int32_t linesPerBand = 1;
  uint16_t width = 0;
  int32_t lineIndex = 0;
  double* result = nullptr;
  Edge left;
  Edge right;
};

struct Line {
  double m = 0.0;
  double c = 0.0;
  double q = kNoFit;
};

// The least-squares line through the inliers; false when it cannot be
// fitted (too few points: dispersion kNoFit; a vertical set: unchanged).
bool fitLine(const Edge& e, const std::array<uint8_t, kMostBands>& flags, int32_t n, Line& line) {
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int32_t count = 0;
  for (int32_t b = 0; b < n; ++b) {
    if (flags[b] != kInlier) continue;
    const double x = e.line[b], y = e.column[b];
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
    ++count;
  }
  if (count < 3) {
    line.q = kNoFit;
    return false;
  }
  const double nn = count;
  const double d = nn * sxx - sx * sx;
  if (d == 0.0) return false;
  line.m = (nn * sxy - sx * sy) / d;
  line.c = (sy - line.m * sx) / nn;
  double squares = 0;
  for (int32_t b = 0; b < n; ++b) {
    if (flags[b] != kInlier) continue;
    const double r = e.column[b] - (line.m * e.line[b] + line.c);
    squares += r * r;
  }
  line.q = std::sqrt(squares / (nn - 1)) / nn;
  return true;
}

// The longest run of consecutive inlier bands; bands without a point are
// passed over, an outlier ends a run. Answers its length; start and end are
// the band that began it and the outlier band that ended it (or n).
int32_t longestInlierRun(const Edge& e, const std::array<uint8_t, kMostBands>& flags, int32_t n, int32_t& start,
                         int32_t& end) {
  int32_t best = 0, runStart = -1, runLength = 0;
  start = 0;
  end = n;
  for (int32_t b = 0; b < n; ++b) {
    if (e.found[b] == 0) continue;
    if (flags[b] == kInlier) {
      if (runLength == 0) runStart = b;
      ++runLength;
    } else {
      if (runLength > best) {
        best = runLength;
        start = runStart;
        end = b;
      }
      runLength = 0;
    }
  }
  if (runLength > best) {
    best = runLength;
    start = runStart;
    end = n;
  }
  return best;
}

struct Fit {
  double angle = 0.0;
  double dispersion = kNoFit;
};

// The robust fit of one edge, starting with tolerance t0 columns.
Fit fitEdge(const Edge& e, int32_t n, int32_t t0) {
  std::array<uint8_t, kMostBands> flags{};
  for (int32_t b = 0; b < n; ++b) flags[b] = e.found[b] != 0 ? kInlier : kUnused;
  struct Best {
    double q = kNoFit;
    int32_t count = 0;
    int32_t tolerance = 0;
    std::array<uint8_t, kMostBands> flags{};
  } best;
  best.tolerance = t0;
  int32_t tolerance = t0;
  bool firstPass = true;
  int32_t unstablePasses = 0;
  Line line;
  int32_t inliers = 0;
  bool stable = false;
  do {
    stable = true;
    inliers = 0;
    int32_t outliers = 0;
    if (fitLine(e, flags, n, line)) {
      int32_t i1 = 0, o1 = 0;
      for (int32_t b = 0; b < n; ++b) {
        i1 += flags[b] == kInlier ? 1 : 0;
        o1 += flags[b] == kOutlier ? 1 : 0;
      }
      if (i1 >= kFewestInliers && 100 * i1 / (i1 + o1) >= 20 &&
          (line.q < best.q || (best.tolerance > kWidestTolerance && tolerance < kWidestTolerance)) &&
          std::fabs(line.m) < kSteepest) {
        best.q = line.q;
        best.count = i1;
        best.tolerance = tolerance;
        best.flags = flags;
      }
      for (int32_t b = 0; b < n; ++b) {
        if (e.found[b] == 0) continue;
        const double residual = std::trunc(e.column[b] - (line.m * e.line[b] + line.c));
        const uint8_t flag = std::fabs(residual) < tolerance ? kInlier : kOutlier;
        if (flag == kInlier)
          ++inliers;
        else
          ++outliers;
        if (flag != flags[b]) stable = false;
        flags[b] = flag;
      }
      if (!stable) {
        if (unstablePasses > kUnstablePasses) stable = true;
        ++unstablePasses;
      }
    }
    // Keep the longest steady stretch of the edge once per tolerance.
    if (stable && line.q > kSteadiest && firstPass && outliers > 0) {
      int32_t start = 0, end = n;
      if (longestInlierRun(e, flags, n, start, end) >= kFewestInliers) {
        for (int32_t b = 0; b < n; ++b)
          if (e.found[b] != 0 && (b < start || b > end)) flags[b] = kOutlier;
        stable = false;
      }
      firstPass = false;
    }
    if (stable) {
      if (tolerance == 1) break;
      if (best.count > 0) flags = best.flags;
      firstPass = true;
      tolerance /= 2;
      unstablePasses = 0;
      stable = false;
    }
    if (tolerance < 1) tolerance = 1;
  } while (!stable);
  if (!(best.q == line.q && inliers == best.count && tolerance == best.tolerance) && best.q < kNoFit) {
    fitLine(e, best.flags, n, line);
    inliers = best.count;
    tolerance = best.tolerance;
  }
  Fit fit;
  if (inliers >= kFewestInliers && std::fabs(line.m) <= kSteepest && line.q <= kSteadiest &&
      tolerance <= kWidestTolerance) {
    fit.angle = std::atan(line.m) * kDegreesPerRadian;
    fit.dispersion = line.q;
  }
  return fit;
}

void measureLine(Measure* c, const TransBuffer* in) {
  const uint32_t entries = in->length / 2;
  if (entries == 0) return;
  if (c->band < c->bands) {
    const uint16_t w = c->width;
    const int32_t b = c->band;
    const uint16_t first = trl::getEntry(in->data, 0);
    if (first <= w && first < c->left.column[b]) {
      c->left.column[b] = first;
      c->left.line[b] = c->lineIndex;
      c->left.found[b] = 1;
    }
    uint32_t i = entries - 1;
    while (i > 0 && trl::getEntry(in->data, i) >= w) --i;
    const uint16_t r = trl::getEntry(in->data, i);
    if (r < w && r > c->right.column[b]) {
      c->right.column[b] = r;
      c->right.line[b] = c->lineIndex;
      c->right.found[b] = 1;
    }
  }
  ++c->lineIndex;
  if (c->lineIndex % c->linesPerBand == 0) ++c->band;
}

void writeAngle(const Measure* c) {
  const int32_t t0 = c->width / 4 + 1;
  const Fit left = fitEdge(c->left, c->bands, t0);
  const Fit right = fitEdge(c->right, c->bands, t0);
  *c->result = std::fabs(left.dispersion) < std::fabs(right.dispersion) ? left.angle : right.angle;
}

int measureStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<Measure*>(context);
  switch (message) {
    case ICL_MSG_CLOSE: trl::freeContext(c); return 0;
    case ICL_MSG_END: writeAngle(c); return 0;
    case ICL_MSG_DATA: {
      const TransBuffer* in = trl::firstInput(pipe);
      if (in != nullptr) measureLine(c, in);
      return 0;
    }
    default: return 0;
  }
}

}  // namespace

extern "C" TARVEX_API int trl_DeskewBands(int32_t length, int32_t* bands, int32_t* linesPerBand) {
  int32_t n = 0, per = 0;
  if (!bandLayout(length, n, per)) return -1;
  if (bands != nullptr) *bands = n;
  if (linesPerBand != nullptr) *linesPerBand = per;
  return 0;
}

extern "C" TARVEX_API int TRL_OpenDeskewAngle(PipeLine* pipe, int32_t length, uint16_t width, double* result) {
  if (pipe == nullptr || result == nullptr) return -1;
  int32_t n = 0, per = 0;
  if (!bandLayout(length, n, per)) return -1;
  auto* c = trl::newContext<Measure>();
  if (c == nullptr) return -1;
  c->bands = n;
  c->linesPerBand = per;
  c->width = width;
  c->result = result;
  c->left.column.fill(width);
  return trl::addStage(pipe, measureStage, c, 0, ICL_KIND_SINK);
}
