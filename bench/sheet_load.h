// What the loading benchmarks share: the E-size line drawing written by
// libtiff as a G4 TIFF of 64-row strips, the one-time setup of the
// libraries, and the peak memory of one run measured in a forked child
// (growth of ru_maxrss) against the packed size of the sheet.
#pragma once

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "sheets.h"
#include "tiff_memory.h"
#include "tarvex10.h"
#include "tarvex22.h"

namespace bench_load {

constexpr uint32_t kRowsPerStrip = 64;
constexpr double kPackedBytes = double((17000 + 7) / 8) * 13500;

// The E-size drawing, drawn once per process: a peer that writes it times
// the coding, not the drawing.
inline const bench_sheets::Page& eSizeSheet() {
  static const bench_sheets::Page page = bench_sheets::eSizeDrawing();
  return page;
}

// Writes the E-size drawing into an open TIFF as G4 strips at 400 dpi.
inline void writeSheet(TIFF* t) {
  const bench_sheets::Page& p = eSizeSheet();
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, p.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, p.height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip);
  TIFFSetField(t, TIFFTAG_XRESOLUTION, 400.0);
  TIFFSetField(t, TIFFTAG_YRESOLUTION, 400.0);
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  const size_t rb = (p.width + 7) / 8;
  for (int y = 0; y < p.height; y += kRowsPerStrip) {
    const int rows = std::min<int>(kRowsPerStrip, p.height - y);
    TIFFWriteEncodedStrip(t, y / kRowsPerStrip, const_cast<uint8_t*>(p.msb.data() + y * rb),
                          static_cast<tmsize_t>(rows * rb));
  }
}

// The sheet as a G4 TIFF of 64-row strips in memory, coded by libtiff once.
inline const bench_tiffmem::MemFile& sheetInMemory() {
  static const bench_tiffmem::MemFile file = [] {
    bench_tiffmem::MemFile m;
    TIFF* t = bench_tiffmem::openMem(m, "w");
    writeSheet(t);
    TIFFClose(t);
    return m;
  }();
  return file;
}

// The peer's whole decode: libtiff reads every strip of the file.
inline bool libtiffDecodeOnce(bench_tiffmem::MemFile& m) {
  m.pos = 0;
  TIFF* t = bench_tiffmem::openMem(m, "r");
  if (t == nullptr) return false;
  const tstrip_t strips = TIFFNumberOfStrips(t);
  std::vector<uint8_t> buf(TIFFStripSize(t));
  bool ok = true;
  for (tstrip_t s = 0; s < strips && ok; ++s)
    ok = TIFFReadEncodedStrip(t, s, buf.data(), static_cast<tmsize_t>(buf.size())) >= 0;
  benchmark::DoNotOptimize(buf.data());
  TIFFClose(t);
  return ok;
}

inline void libtiffDecodeEveryStrip(benchmark::State& state) {
  bench_tiffmem::MemFile m = sheetInMemory();
  for (auto _ : state)
    if (!libtiffDecodeOnce(m)) state.SkipWithError("libtiff failed");
}

// Logs in without boxes and opens the header library, once per process.
inline void setUp() {
  static const bool done = [] {
    MSG_Login("", 0);
    HEL_OpenHeaderLib();
    return true;
  }();
  (void)done;
}

// Growth of the peak resident size of a child that runs once, in bytes
// (counted in whole megabytes); -1 when the run failed.
template <class Run>
double childPeakGrowth(Run run) {
  const pid_t pid = fork();
  if (pid == 0) {
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    const bool ok = run();
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    const long grown = after.ru_maxrss - before.ru_maxrss;  // kilobytes
    _exit(ok ? static_cast<int>(std::min<long>(grown / 1024, 250)) : 255);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 255) return -1.0;
  return WEXITSTATUS(status) * 1048576.0;
}

}  // namespace bench_load
