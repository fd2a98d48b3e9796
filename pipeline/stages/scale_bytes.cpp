// Scaling of byte lines: 8-bit lines (grey or palette indices) and units of
// three colour planes. Each source pixel is repeated as many times as the
// pattern of the x ratio says (0 drops it); the pattern is laid out once as
// an index of source pixels per output pixel, so a line costs one gather.
// On 8-bit lines ink survives reduction: a background pixel written takes
// the value of the first non-background pixel dropped behind it.
// Colour lines are counted by floor, while the map places the component's
// far edge by its own rule (rounded up when enlarging): the line or two
// that floor leaves out between them belong to the picture, not to the
// background, and repeat its edge line (the last one sent, or the first in
// a component whose lines run against the display).
#include <vector>

#include "scale_common.h"
#include "base/tarvex_alloc.h"

namespace {

using trl::scale::Geometry;
using trl::scale::LineCounters;
using trl::scale::floorScale;
using trl::scale::mapScale;

constexpr int64_t kMostColumns = 65535;
constexpr int64_t kMostEnlargement = 255;

struct ScaleBytes {
  Geometry g;
  LineCounters lines;
  bool mapRule = true;  // 8-bit: the map rule; colour: floor
  bool inkRule = true;
  bool missed = false;
  uint32_t planes = 1;
  uint8_t background[3] = {0, 0, 0};
  uint32_t width = 0;        // target width
  uint32_t leftMargin = 0;
  uint32_t sourceCount = 0;  // output pixels taken from the source
  uint32_t sourceNeeded = 0; // source bytes the index reaches
  std::vector<uint32_t> index;    // source pixel of output pixel leftMargin + i
  std::vector<uint32_t> dropEnd;  // end of the dropped pixels behind output pixel i
  std::vector<uint8_t> white;     // a background line per plane
  int64_t edgeLines = 0;   // colour: the lines floor leaves out of the picture's extent
  bool flipped = false;    // the component's lines run against the display
  bool lastFromInput = false;  // the output buffers hold the last source line sent
};

int64_t columnScale(const ScaleBytes* c, int64_t v) {
  return c->mapRule ? mapScale(v, c->g.n, c->g.d) : floorScale(v, c->g.n, c->g.d);
}

// Lays out the columns: the left margin, source pixels s0 .. s1 with their
// repeats (s0 less the replicas left of the target, s1 as far as the
// target reaches), then background to the target width.
bool layOutColumns(ScaleBytes* c) {
  const Geometry& g = c->g;
  const int64_t width = c->width;
  const int64_t n = g.n, d = g.d;
  auto entry = [&](int64_t abs) { return columnScale(c, abs + 1) - columnScale(c, abs); };
  int64_t s0abs = 0;
  if (g.x0 > 0) s0abs = c->mapRule ? mapScale(g.x0, d, n) : floorScale(g.x0, d, n);
  s0abs = std::max(s0abs, g.xmin);
  const int64_t skip = std::max<int64_t>(g.x0 - columnScale(c, s0abs), 0);
  const int64_t left = std::clamp<int64_t>(g.sx0 - g.x0, 0, width);
  c->leftMargin = static_cast<uint32_t>(left);
  const int64_t lastAbs = g.xmax;
  int64_t room = width - left;
  c->index.clear();
  c->dropEnd.clear();
  int64_t abs = s0abs;
  int64_t toSkip = skip;
  while (room > 0 && abs <= lastAbs) {
    int64_t times = entry(abs);
    const int64_t skipped = std::min(times, toSkip);
    times -= skipped;
    toSkip -= skipped;
    times = std::min(times, room);
    const auto pixel = static_cast<uint32_t>(abs - g.xmin);
    for (int64_t t = 0; t < times; ++t) {
      c->index.push_back(pixel);
      c->dropEnd.push_back(pixel + 1);
    }
    if (times == 0 && !c->dropEnd.empty()) c->dropEnd.back() = pixel + 1;
    room -= times;
    ++abs;
  }
  c->sourceCount = static_cast<uint32_t>(c->index.size());
  c->sourceNeeded = c->dropEnd.empty() ? 0 : c->dropEnd.back();
  return true;
}

// One plane's output line from its input line.
void scalePlane(const ScaleBytes* c, const TransBuffer* in, uint8_t bg, uint8_t* out) {
  std::memset(out, bg, c->leftMargin);
  uint8_t* dst = out + c->leftMargin;
  const uint32_t count = c->sourceCount;
  const uint32_t* index = c->index.data();
  const uint8_t* src = in->data;
  if (in->length >= c->sourceNeeded) {
    if (!c->inkRule) {
      for (uint32_t i = 0; i < count; ++i) dst[i] = src[index[i]];
    } else {
      const uint32_t* dropEnd = c->dropEnd.data();
      for (uint32_t i = 0; i < count; ++i) {
        uint8_t v = src[index[i]];
        // Only the last repeat of a pixel has dropped pixels behind it.
        if (v == bg && dropEnd[i] > index[i] + 1) {
          for (uint32_t s = index[i] + 1; s < dropEnd[i]; ++s)
            if (src[s] != bg) {
              v = src[s];
              break;
            }
        }
        dst[i] = v;
      }
    }
  } else {
    // A short line: what it lacks is background.
    const uint32_t have = in->length;
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t v = index[i] < have ? src[index[i]] : bg;
      if (c->inkRule && v == bg)
        for (uint32_t s = index[i] + 1; s < std::min(c->dropEnd[i], have); ++s)
          if (src[s] != bg) {
            v = src[s];
            break;
          }
      dst[i] = v;
    }
  }
  std::memset(dst + count, bg, c->width - c->leftMargin - count);
}

// Fills the unit's output buffers, from the input planes or with background.
int sendUnit(PipeLine* pipe, ScaleBytes* c, bool fromInput) {
  ICL_ResetOutput(pipe);
  if (fromInput) ICL_ResetInput(pipe);
  for (uint32_t p = 0; p < c->planes; ++p) {
    TransBuffer* out = ICL_GetNextOutBuf(pipe);
    if (out == nullptr || out->data == nullptr || out->capacity < c->width) return ICL_ERROR;
    const TransBuffer* in = fromInput ? ICL_GetNextInBuf(pipe) : nullptr;
    if (in != nullptr && in->length > 0)
      scalePlane(c, in, c->background[p], out->data);
    else
      std::memset(out->data, c->background[p], c->width);
    out->length = c->width;
  }
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

// Sends n background lines; answers the first failing send's answer.
int sendBackground(PipeLine* pipe, ScaleBytes* c, int64_t n) {
  for (int64_t i = 0; i < n; ++i) {
    const int status = sendUnit(pipe, c, false);
    if (status != 0) return status;
  }
  return 0;
}

// Sends the same unit again: the output buffers already hold it.
int resendUnit(PipeLine* pipe) { return ICL_SendMsg(pipe, ICL_MSG_DATA); }

auto backgroundLines(PipeLine* pipe, ScaleBytes* c) {
  return [pipe, c](int64_t n) { return sendBackground(pipe, c, n); };
}

int scaleBytesData(PipeLine* pipe, ScaleBytes* c) {
  if (c->missed) return trl::scale::sendMissedLines(c->lines, backgroundLines(pipe, c));
  // Lines against the display: the edge lines come first in the stream, as
  // the top lines nearest the first source line, and take that line.
  int64_t edge = 0;
  if (c->flipped && c->lines.topOffset > 0 && c->lines.k == c->g.ymin) {
    edge = std::min(c->edgeLines, c->lines.topOffset);
    c->lines.topOffset -= edge;
  }
  int status = trl::scale::sendTopLines(c->lines, backgroundLines(pipe, c));
  if (status != 0) return status;
  if (c->lines.remaining <= 0) return ICL_FINISHED;
  const int64_t k = c->lines.k++;
  const int64_t v = c->mapRule ? trl::scale::linesOfMapRule(c->g, k) : trl::scale::linesOfFloor(c->g, k);
  int64_t times = v + edge;
  if (c->lines.topOffset < 0) {
    c->lines.topOffset += v;
    if (c->lines.topOffset <= 0) return 0;
    times = c->lines.topOffset;
    c->lines.topOffset = 0;
  }
  times = std::min(times, c->lines.remaining);
  if (times <= 0) return 0;
  c->lines.remaining -= times;
  status = sendUnit(pipe, c, true);
  c->lastFromInput = status == 0;
  for (int64_t i = 1; i < times && status == 0; ++i) status = resendUnit(pipe);
  if (status != 0) return status;
  return c->lines.remaining <= 0 ? ICL_FINISHED : 0;
}

void scaleBytesEnd(PipeLine* pipe, ScaleBytes* c) {
  // Upright: the edge lines follow the last source line, once every source
  // line has come.
  if (!c->flipped && !c->missed && c->lastFromInput && c->edgeLines > 0 && c->lines.topOffset <= 0 &&
      c->lines.k > c->g.ymax) {
    const int64_t n = std::min(c->edgeLines, c->lines.remaining);
    c->lines.remaining -= n;
    for (int64_t i = 0; i < n; ++i)
      if (resendUnit(pipe) != 0) break;
  }
  trl::scale::finishLines(c->g.toTheEnd && !c->missed, c->lines, backgroundLines(pipe, c));
}

int scaleBytesStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<ScaleBytes*>(context);
  if (message == ICL_MSG_CLOSE) return trl::closeStage(pipe, c);
  if (message == ICL_MSG_END) {
    scaleBytesEnd(pipe, c);
    return ICL_SendMsg(pipe, ICL_MSG_END);
  }
  if (message == ICL_MSG_START) {
    // The unit's planes are taken from the engine before the first line.
    ICL_ResetOutput(pipe);
    for (uint32_t p = 0; p < c->planes; ++p)
      if (ICL_GetNextOutBuf(pipe) == nullptr) return ICL_ERROR;
  }
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  return scaleBytesData(pipe, c);
}

int openScaleBytes(PipeLine* pipe, const Mer* component, const Mer* display, const MapRecord* map, bool colour,
                   const uint8_t background[3]) {
  if (pipe == nullptr) return -1;
  Geometry g;
  if (!trl::scale::makeGeometry(component, display, map, g, colour ? trl::scale::Rounding::Floor : trl::scale::Rounding::MapRule)) return -1;
  if (g.x1 - g.x0 > kMostColumns - 1 || g.componentWidth() > kMostColumns) return -1;
  const int64_t period = g.d;
  if (period + (colour ? 85 : 74) > 65535) return -1;
  const bool enlarging = g.n > g.d;
  const int64_t zoom = !colour ? (g.n < g.d ? 0 : (g.n == g.d ? 1 : trl::scale::ceilDiv(g.n, g.d))) : g.n / g.d;
  if (!colour && enlarging && zoom > kMostEnlargement) return -1;
  auto* c = trl::newContext<ScaleBytes>();
  if (c == nullptr) return -1;
  c->g = g;
  c->mapRule = !colour;
  c->inkRule = !colour;
  c->planes = colour ? 3 : 1;
  for (int p = 0; p < 3; ++p) c->background[p] = background[p];
  c->width = static_cast<uint32_t>(g.targetWidth());
  c->lines.start(g);
  if (colour) {
    const int64_t byMap = mapScale(g.ymax + 1, g.yn, g.yd) - mapScale(g.ymin, g.yn, g.yd);
    const int64_t byFloor = floorScale(g.ymax + 1, g.yn, g.yd) - floorScale(g.ymin, g.yn, g.yd);
    c->edgeLines = std::max<int64_t>(byMap - byFloor, 0);
    c->flipped = trl::scale::linesFlipped(MPL_GetRotation(map) & 7);
  }
  // No overlap: only background lines.
  const int64_t zy = !colour ? (g.yn < g.yd ? 0 : (g.yn == g.yd ? 1 : trl::scale::ceilDiv(g.yn, g.yd)))
                             : g.yn / g.yd;
  c->missed = g.sx0 > g.x1 || g.sx1 + zoom < g.x0 || g.sy0 > g.y1 || (!g.toTheEnd && g.sy1 + zy < g.y0);
  if (!tarvex::allocates([&] { if (!c->missed) layOutColumns(c); })) {
    trl::freeContext(c);
    return -1;
  }
  const int64_t extra = !colour ? zoom : g.n / g.d;
  return trl::addStage(pipe, scaleBytesStage, c, static_cast<uint32_t>(c->width + extra + 10), ICL_KIND_FILTER3);
}

}  // namespace

extern "C" {

TARVEX_API int TRL_OpenScale8Bit(PipeLine* pipe, const Mer* component, const Mer* display, const MapRecord* map,
                                 uint8_t background) {
  const uint8_t bg[3] = {background, background, background};
  return openScaleBytes(pipe, component, display, map, false, bg);
}

TARVEX_API int TRL_OpenScale24Bit(PipeLine* pipe, const Mer* component, const Mer* display,
                                  const MapRecord* map, uint32_t background) {
  // Planes red, green, blue from a table colour stored blue, red, green.
  const uint8_t bg[3] = {static_cast<uint8_t>(background >> 8), static_cast<uint8_t>(background >> 16),
                         static_cast<uint8_t>(background)};
  return openScaleBytes(pipe, component, display, map, true, bg);
}

}  // extern "C"
