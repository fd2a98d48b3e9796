/* Test support for the codec stages: a source stage that hands out given
 * data units, a sink stage that keeps what reaches it, a pipeline runner
 * and its message helpers, outside tools and temporary directories (on the
 * shared helpers of tarvex_test.h), and TBL / packed line helpers. */
#ifndef TARVEX_TEST_CCITT_SUPPORT_H
#define TARVEX_TEST_CCITT_SUPPORT_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifdef TARVEX_HAVE_LIBTIFF
#include <tiffio.h>
#endif

#include "tarvex17.h"
#include "tarvex22.h"
#include "tarvex_test.h"

namespace codectest {

using Bytes = std::vector<uint8_t>;
using Line = std::vector<uint16_t>;

/* A data unit: one buffer per element (a band of tiles has several). */
struct Source {
  std::vector<std::vector<Bytes>> units;
  size_t next = 0;
};

inline int SourceStage(PipeLine* pipe, void* context, int message) {
  auto* s = static_cast<Source*>(context);
  if (message == ICL_MSG_DATA) {
    if (s->next >= s->units.size()) return ICL_FINISHED;
    ICL_ResetOutput(pipe);
    for (Bytes& b : s->units[s->next]) {
      TransBuffer* out = ICL_GetNextOutBuf(pipe);
      out->data = b.data();
      out->length = static_cast<uint32_t>(b.size());
    }
    ++s->next;
    return ICL_SendMsg(pipe, ICL_MSG_DATA);
  }
  return ICL_SendMsg(pipe, message);
}

struct Sink {
  std::vector<Bytes> messages;          /* first buffer of every data message */
  std::vector<std::vector<Bytes>> chains; /* every buffer of every data message */
  int starts = 0;
  int ends = 0;
  int closes = 0;
  int answerAfter = -1; /* answer 3 after this many data messages */
};

inline int SinkStage(PipeLine* pipe, void* context, int message) {
  auto* s = static_cast<Sink*>(context);
  switch (message) {
    case ICL_MSG_START:
      ++s->starts;
      return 0;
    case ICL_MSG_DATA: {
      ICL_ResetInput(pipe);
      std::vector<Bytes> chain;
      for (TransBuffer* in = ICL_GetNextInBuf(pipe); in != nullptr; in = ICL_GetNextInBuf(pipe))
        chain.emplace_back(in->data, in->data + in->length);
      s->messages.push_back(chain.empty() ? Bytes{} : chain.front());
      s->chains.push_back(std::move(chain));
      if (s->answerAfter >= 0 && static_cast<int>(s->messages.size()) >= s->answerAfter) return ICL_FINISHED;
      return 0;
    }
    case ICL_MSG_END:
      ++s->ends;
      return 0;
    default:
      ++s->closes;
      return 0;
  }
}

struct RunResult {
  int status = 0;
  int dataError = 0;
  int openStatus = 0;
};

/* Builds source -> stages (added by the callback) -> sink, runs and closes. */
inline RunResult RunPipe(Source& source, Sink& sink, const std::function<int(PipeLine*)>& addStages) {
  RunResult r;
  PipeLine* pipe = ICL_OpenPipeLine();
  if (pipe == nullptr) {
    r.openStatus = -99;
    return r;
  }
  ICL_AddTransToPipe(pipe, SourceStage, &source, 0, ICL_KIND_SOURCE);
  r.openStatus = addStages(pipe);
  if (r.openStatus == 0) {
    ICL_AddTransToPipe(pipe, SinkStage, &sink, 0, ICL_KIND_SINK);
    r.status = ICL_PoolCopy(pipe);
    r.dataError = pipe->dataError;
  }
  ICL_ClosePipeLine(pipe);
  return r;
}

/* Data cut into messages of `chunk` bytes (0: one message). */
inline Source Chunks(const Bytes& data, size_t chunk) {
  Source s;
  if (chunk == 0) chunk = data.size() > 0 ? data.size() : 1;
  for (size_t off = 0; off < data.size(); off += chunk)
    s.units.push_back({Bytes(data.begin() + off, data.begin() + std::min(data.size(), off + chunk))});
  return s;
}

inline Line ToLine(const Bytes& b) {
  Line l(b.size() / 2);
  std::memcpy(l.data(), b.data(), l.size() * 2);
  return l;
}

/* Paints a TBL line into a packed line of the width (1 black). */
inline Bytes Paint(const Line& tbl, int width) {
  Bytes row((width + 7) / 8, 0);
  for (size_t i = 0; i + 1 < tbl.size(); i += 2) {
    const int a = tbl[i];
    const int b = std::min<int>(tbl[i + 1], width + 1);
    if (a > width) break;
    for (int x = a; x < b; ++x) row[(x - 1) >> 3] |= static_cast<uint8_t>(0x80 >> ((x - 1) & 7));
  }
  return row;
}

/* Transitions of a packed line (no terminators). */
inline Line Transitions(const uint8_t* row, int width) {
  Line t;
  int colour = 0;
  for (int x = 0; x < width; ++x) {
    const int b = (row[x >> 3] >> (7 - (x & 7))) & 1;
    if (b != colour) {
      t.push_back(static_cast<uint16_t>(x + 1));
      colour = b;
    }
  }
  return t;
}

inline Line WithTerminators(Line t, int width, int count = 3) {
  for (int i = 0; i < count; ++i) t.push_back(static_cast<uint16_t>(width + 1));
  return t;
}

/* The first buffers of all data messages that reached the sink, joined. */
inline Bytes Joined(const Sink& sink) {
  Bytes all;
  for (const Bytes& m : sink.messages) all.insert(all.end(), m.begin(), m.end());
  return all;
}

/* A source of one message per unit. */
inline Source LineSource(const std::vector<Bytes>& units) {
  Source s;
  for (const Bytes& u : units) s.units.push_back({u});
  return s;
}

/* Runs the stages (added by the callback, which must succeed) over the
 * units; answers the sink, the run's status in *status when asked. */
inline Sink Through(const std::vector<Bytes>& units, const std::function<int(PipeLine*)>& add, int* status = nullptr) {
  Source src = LineSource(units);
  Sink sink;
  const RunResult r = RunPipe(src, sink, add);
  EXPECT_EQ(r.openStatus, 0);
  if (status != nullptr) *status = r.status;
  return sink;
}

/* The data as one message per byte. */
inline std::vector<Bytes> Split(const Bytes& data) {
  std::vector<Bytes> units;
  for (uint8_t b : data) units.push_back({b});
  return units;
}

inline Bytes TblBytes(const Line& l) {
  Bytes b(l.size() * 2);
  std::memcpy(b.data(), l.data(), b.size());
  return b;
}

/* TBL lines of packed rows, three terminators each. */
inline std::vector<Bytes> TblUnits(const std::vector<Bytes>& rows, int width) {
  std::vector<Bytes> units;
  for (const Bytes& r : rows) units.push_back(TblBytes(WithTerminators(Transitions(r.data(), width), width)));
  return units;
}

inline uint8_t Reverse(uint8_t b) {
  uint8_t r = 0;
  for (int i = 0; i < 8; ++i)
    if (b & (1 << i)) r |= static_cast<uint8_t>(0x80 >> i);
  return r;
}

/* A private temporary directory, removed with its files. */
class TempDir : public tarvex::test::TempDir {
 public:
  TempDir() : tarvex::test::TempDir("tarvex-codec") {}
  std::string File(const std::string& name) const { return *this / name; }
  bool ok() const { return !path().empty(); }
};

/* Outside tools: the program's full path, or empty when not installed. */
inline std::string FindTool(const std::string& name) { return tarvex::test::findTool(name); }

/* Runs a tool (standard output to a file when given): its exit status, 127
 * when not installed, -1 when it cannot run or is stopped at the limit. */
inline int RunTool(const std::vector<std::string>& argv, const std::string& stdoutPath = "",
                   int limitSeconds = 120) {
  tarvex::test::ToolRun how;
  how.stdoutPath = stdoutPath;
  how.limitSeconds = limitSeconds;
  return tarvex::test::runTool(argv, how).status;
}

inline Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const Bytes& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

/* A bilevel test drawing, rows packed (1 black), deterministic: frames,
 * lines of several slopes, filled boxes, dotted rows, runs that touch both
 * edges, and scattered specks. */
inline std::vector<Bytes> Drawing(int width, int height, uint32_t seed = 1) {
  std::vector<Bytes> rows(height, Bytes((width + 7) / 8, 0));
  auto set = [&](int x, int y) {
    if (x >= 0 && x < width && y >= 0 && y < height) rows[y][x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
  };
  uint32_t s = seed;
  auto rnd = [&]() {
    s = s * 1103515245u + 12345u;
    return (s >> 8) & 0xFFFFFF;
  };
  for (int x = 0; x < width; ++x) {
    set(x, 0);
    set(x, height - 1);
    set(x, 1);
  }
  for (int y = 0; y < height; ++y) {
    set(0, y);
    set(width - 1, y);
    set(width - 2, y);
  }
  for (int i = 0; i < 40; ++i) {
    const int x0 = static_cast<int>(rnd() % width), y0 = static_cast<int>(rnd() % height);
    const int x1 = static_cast<int>(rnd() % width), y1 = static_cast<int>(rnd() % height);
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1;
    const int thick = 1 + static_cast<int>(rnd() % 3);
    for (int k = 0; k <= steps; ++k)
      for (int t = 0; t < thick; ++t) set(x0 + (x1 - x0) * k / steps + t, y0 + (y1 - y0) * k / steps);
  }
  for (int i = 0; i < 12; ++i) {
    const int x0 = static_cast<int>(rnd() % width), y0 = static_cast<int>(rnd() % height);
    const int w = 1 + static_cast<int>(rnd() % 200), h = 1 + static_cast<int>(rnd() % 60);
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x) set(x, y);
  }
  for (int y = height / 3; y < height / 3 + 4 && y < height; ++y)
    for (int x = y & 1; x < width; x += 2) set(x, y);
  for (int i = 0; i < 3000; ++i) set(static_cast<int>(rnd() % width), static_cast<int>(rnd() % height));
  if (height > 10)
    for (int x = 0; x < width; ++x) set(x, height / 2);
  return rows;
}

#ifdef TARVEX_HAVE_LIBTIFF
/* Writes packed rows (1 black) as a bilevel TIFF, 0 white, through
 * libtiff's own coder: the compression (Group 3 options only for
 * COMPRESSION_CCITTFAX3), rows per strip (0: all rows in one strip).
 * Answers false when the file cannot be opened. */
inline bool WriteBilevelTiff(const std::string& path, const std::vector<Bytes>& rows, int width,
                             uint16_t compression = COMPRESSION_NONE, uint32_t rowsPerStrip = 0,
                             uint32_t g3opts = 0) {
  const int height = static_cast<int>(rows.size());
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (t == nullptr) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  if (compression == COMPRESSION_CCITTFAX3) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, g3opts);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip != 0 ? rowsPerStrip : static_cast<uint32_t>(height));
  for (int y = 0; y < height; ++y) TIFFWriteScanline(t, const_cast<uint8_t*>(rows[y].data()), y, 0);
  TIFFClose(t);
  return true;
}
#endif

inline Bytes Flatten(const std::vector<Bytes>& rows) {
  Bytes all;
  for (const Bytes& r : rows) all.insert(all.end(), r.begin(), r.end());
  return all;
}

}  // namespace codectest

#endif
