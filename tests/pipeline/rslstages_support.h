// Test support for the raster object stages: running a pipeline that fills
// a new raster object from given units, and one that reads a raster back as
// lines into a keeping sink.
#ifndef TARVEX_TEST_RSLSTAGES_SUPPORT_H
#define TARVEX_TEST_RSLSTAGES_SUPPORT_H

#include <functional>

#include "pipe_helpers.h"
#include "tarvex17.h"

namespace rsltest {

using testpipe::Bytes;
using testpipe::Unit;

struct Written {
  int open = -1;     // the opener's answer
  int run = -1;      // the run's answer
  NRastDataObject* raster = nullptr;
};

using Opener = std::function<int(PipeLine*, NRastDataObject**)>;

/* Feeds the units through the writer that `open` adds, runs and closes. */
inline Written Write(const std::vector<Unit>& units, const Opener& open) {
  Written w;
  testpipe::Feed feed;
  feed.units = units;
  PipeLine* pipe = ICL_OpenPipeLine();
  if (pipe == nullptr) return w;
  testpipe::AddFeed(pipe, &feed);
  w.open = open(pipe, &w.raster);
  if (w.open == 0) w.run = ICL_PoolCopy(pipe);
  ICL_ClosePipeLine(pipe);
  return w;
}

inline Opener WriteData(int32_t length, int32_t width, int32_t tileLength, int32_t tileWidth, int32_t type) {
  return [=](PipeLine* p, NRastDataObject** r) {
    return TRL_OpenRSLWriteData(p, length, width, tileLength, tileWidth, type, r);
  };
}

inline Opener WriteLines(int32_t length, int32_t width, int32_t type) {
  return [=](PipeLine* p, NRastDataObject** r) { return TRL_OpenRSLWrite(p, length, width, length, width, type, r); };
}

struct ReadBack {
  int open = -1;
  int run = -1;
  int32_t form = 0;
  int32_t lines = 0;
  uint16_t width = 0;
  int32_t area[4] = {};
  std::vector<Unit> units;
};

/* Reads the raster over the area (whole raster when null) into a sink. */
inline ReadBack Read(void* raster, const int32_t* area = nullptr) {
  ReadBack rb;
  if (area != nullptr) {
    std::copy(area, area + 4, rb.area);
  } else {
    rb.area[1] = RSL_GetWidth(raster) - 1;
    rb.area[3] = RSL_GetLength(raster) - 1;
  }
  PipeLine* pipe = ICL_OpenPipeLine();
  if (pipe == nullptr) return rb;
  testpipe::Sink sink;
  rb.open = TRL_OpenRSLRead(pipe, &rb.form, rb.area, &rb.lines, &rb.width, 0, raster);
  if (rb.open == 0) {
    testpipe::AddSink(pipe, &sink);
    rb.run = ICL_PoolCopy(pipe);
  }
  ICL_ClosePipeLine(pipe);
  rb.units = std::move(sink.units);
  return rb;
}

/* The units' first buffers. */
inline std::vector<Bytes> Firsts(const std::vector<Unit>& units) {
  std::vector<Bytes> out;
  for (const Unit& u : units) out.push_back(u.empty() ? Bytes{} : u.front());
  return out;
}

/* One-buffer units of the given lines. */
inline std::vector<Unit> Units(const std::vector<Bytes>& lines) {
  std::vector<Unit> out;
  for (const Bytes& l : lines) out.push_back({l});
  return out;
}

inline Bytes Noise(size_t n, uint32_t seed, int runEvery = 0) {
  Bytes b(n);
  uint32_t s = seed;
  for (size_t i = 0; i < n; ++i) {
    s = s * 1664525u + 1013904223u;
    b[i] = runEvery > 0 && (i / runEvery) % 2 == 0 ? static_cast<uint8_t>(seed) : static_cast<uint8_t>(s >> 24);
  }
  return b;
}

}  // namespace rsltest

#endif
