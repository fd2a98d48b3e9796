// Scaling and despeckling stages against their peers, one thread each, all
// images in memory. The E-size drawing (17000 x 13500) reduced to fit 1920
// columns, grey levels: both sides start from the same G4 TIFF bytes (64-row
// strips) and decode them in the timed piece; ours reads them through the
// system's readers (tiff_pipe.h) into the grey reduction stage, the peer
// reads them with leptonica's pixReadMemTiff (libtiff) and reduces with
// pixScaleToGrayFast (leptonica's own fast path: a reduction by 8 to grey,
// then sampled to the size); pixScaleToGray8 followed by pixScaleAreaMap and
// libvips' vips_shrink (box average over the drawing expanded to one byte a
// pixel, from memory) are reported beside; bilevel runs against
// vips_resize with the nearest kernel. A 6000 x 4000 photo-like image
// (8-bit, and three planes) to 1920 x 1280 against vips_resize nearest,
// with ImageMagick's SampleImage reported beside. Despeckling of the drawing
// with added specks (sizes 2 and 8) against leptonica's pixSelectBySize.
// Our stages take TBL lines (bilevel) or byte lines; a missing peer skips its
// case. Times are the process's CPU time (libvips works in its own threads
// even when limited to one), so that compare the CPU column. Every grey
// reduction reports its first run in a fresh process of its own
// ("first_ms": the program runs itself with --first=NAME); bench-table
// pairs ours with each leptonica path repetition by repetition.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sheets.h"
#include "tarvex17.h"

#ifdef TARVEX_HAVE_LIBTIFF
#include "sheet_load.h"
#include "tiff_pipe.h"
#endif

#ifdef TARVEX_HAVE_VIPS
#include <vips/vips.h>
#endif
#ifdef TARVEX_HAVE_LEPTONICA
#include <leptonica/allheaders.h>
#endif
#ifdef TARVEX_HAVE_MAGICKCORE
#include <magick/MagickCore.h>
#endif

#include "first_run.h"

namespace {

using namespace bench_sheets;

// The sheet's reduction to fit 1920 columns, as the display maps it (a
// denominator of 4096).
constexpr int kSheetNum = 1920 * 4096 / 17000;
constexpr int kPhotoW = 6000, kPhotoH = 4000;

struct Images {
  Page sheet;          // the drawing: TBL lines and packed rows
  Bytes sheetBytes;    // one byte a pixel (0 black, 255 white), for libvips
  Page specks;         // the drawing with scanner specks: TBL lines and packed rows
  Bytes photo;         // 8-bit
  Bytes planes[3];     // colour planes
  Bytes interleaved;   // colour, interleaved, for the peers
};

Images& images() {
  static Images* m = [] {
    auto* im = new Images;
    im->sheet = eSizeDrawing();
    makeTbl(im->sheet);
    const int rb = (im->sheet.width + 7) / 8;
    im->sheetBytes.resize(static_cast<size_t>(im->sheet.width) * im->sheet.height);
    for (int y = 0; y < im->sheet.height; ++y)
      for (int x = 0; x < im->sheet.width; ++x)
        im->sheetBytes[static_cast<size_t>(y) * im->sheet.width + x] =
            (im->sheet.msb[static_cast<size_t>(y) * rb + (x >> 3)] >> (7 - (x & 7))) & 1 ? 0 : 255;
    im->specks = im->sheet;
    Rng r{11};
    for (int i = 0; i < 40000; ++i) {
      const int x = static_cast<int>(r.next() % 17000), y = static_cast<int>(r.next() % 13500);
      if (i % 4 == 0)
        box(im->specks, x, y, 2, 2);
      else
        set(im->specks, x, y);
    }
    makeTbl(im->specks);
    im->photo.resize(static_cast<size_t>(kPhotoW) * kPhotoH);
    for (auto& p : im->planes) p.resize(im->photo.size());
    im->interleaved.resize(3 * im->photo.size());
    for (int y = 0; y < kPhotoH; ++y)
      for (int x = 0; x < kPhotoW; ++x) {
        const size_t i = static_cast<size_t>(y) * kPhotoW + x;
        const uint32_t noise = r.next() & 15;
        const auto v = static_cast<uint8_t>((x * 255 / kPhotoW + y * 255 / kPhotoH) / 2 + noise);
        im->photo[i] = v;
        const uint8_t rgb[3] = {v, static_cast<uint8_t>(255 - v), static_cast<uint8_t>(x ^ y)};
        for (int p = 0; p < 3; ++p) {
          im->planes[p][i] = rgb[p];
          im->interleaved[3 * i + p] = rgb[p];
        }
      }
    return im;
  }();
  return *m;
}

MapRecord mapOf(int n, int d, int width, int length) {
  MapRecord m{};
  m.workScaleX = MplRatio{n, d};
  m.workScaleY = MplRatio{n, d};
  m.compRect = MplRect{0, width - 1, 0, length - 1};
  m.compLocation = MplLocation{0, 0, width, length};
  return m;
}

// ---- pipeline ends ----

// Lines of a vector (TBL) or rows of planes of one size, one unit a line.
struct LineFeed {
  const std::vector<Bytes>* tbl = nullptr;
  const uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  int planeCount = 0;
  uint32_t rowBytes = 0;
  int rows = 0;
  int next = 0;
};

int lineSource(PipeLine* pipe, void* context, int message) {
  auto* f = static_cast<LineFeed*>(context);
  if (message != ICL_MSG_DATA) {
    const int r = ICL_SendMsg(pipe, message);
    return r == ICL_FINISHED ? 0 : r;
  }
  if (f->next >= f->rows) return ICL_FINISHED;
  ICL_ResetOutput(pipe);
  if (f->tbl != nullptr) {
    TransBuffer* out = ICL_GetNextOutBuf(pipe);
    const Bytes& line = (*f->tbl)[static_cast<size_t>(f->next)];
    out->data = const_cast<uint8_t*>(line.data());
    out->length = static_cast<uint32_t>(line.size());
  } else {
    for (int p = 0; p < f->planeCount; ++p) {
      TransBuffer* out = ICL_GetNextOutBuf(pipe);
      out->data = const_cast<uint8_t*>(f->planes[p]) + static_cast<size_t>(f->next) * f->rowBytes;
      out->length = f->rowBytes;
    }
  }
  ++f->next;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

int countSink(PipeLine* pipe, void* context, int message) {
  if (message != ICL_MSG_DATA) return 0;
  ICL_ResetInput(pipe);
  for (const TransBuffer* in = ICL_GetNextInBuf(pipe); in != nullptr; in = ICL_GetNextInBuf(pipe))
    if (in->length > 0) *static_cast<uint64_t*>(context) += in->length + in->data[in->length - 1];
  return 0;
}

template <class Stages>
uint64_t runPipe(LineFeed feed, Stages&& stages) {
  uint64_t count = 0;
  PipeLine* pipe = ICL_OpenPipeLine();
  ICL_AddTransToPipe(pipe, lineSource, &feed, 0, ICL_KIND_SOURCE);
  if (stages(pipe) == 0) {
    ICL_AddTransToPipe(pipe, countSink, &count, 0, ICL_KIND_SINK);
    ICL_PoolCopy(pipe);
  }
  ICL_ClosePipeLine(pipe);
  return count;
}

LineFeed sheetFeed(const Page& p) {
  LineFeed f;
  f.tbl = &p.tbl;
  f.rows = p.height;
  return f;
}

LineFeed photoFeed(int planes) {
  Images& im = images();
  LineFeed f;
  f.planeCount = planes;
  if (planes == 1)
    f.planes[0] = im.photo.data();
  else
    for (int p = 0; p < 3; ++p) f.planes[p] = im.planes[p].data();
  f.rowBytes = kPhotoW;
  f.rows = kPhotoH;
  return f;
}

// The sheet's target: the columns and lines the map gives.
Mer sheetTarget() {
  return Mer{0, static_cast<int32_t>(int64_t{17000} * kSheetNum / 4096) - 1, 0,
             static_cast<int32_t>(int64_t{13500} * kSheetNum / 4096) - 1};
}

// ---- our stages ----

#ifdef TARVEX_HAVE_LIBTIFF
// The sheet as a G4 TIFF of 64-row strips, the bytes both sides start from.
const bench_tiffmem::MemFile& sheetTiff() { return bench_load::sheetInMemory(); }

// Reads the TIFF through the system's readers into the grey reduction.
uint64_t scaleSheetToGray() {
  const bench_tiffmem::MemFile& f = sheetTiff();
  uint64_t count = 0;
  const bool ok = bench_tiffpipe::readThrough(
      f.data.data(), f.data.size(), [&count](PipeLine* pipe, int form, uint16_t width, int32_t lines) {
        if (form != 4) return -1;
        const MapRecord map = mapOf(kSheetNum, 4096, width, lines);
        const Mer comp{0, width - 1, 0, lines - 1}, disp = sheetTarget();
        return TRL_OpenScaleToGray(pipe, &comp, &disp, &map, 256, 1, 0, 0) |
               ICL_AddTransToPipe(pipe, countSink, &count, 0, ICL_KIND_SINK);
      });
  return ok ? count : 0;
}
#endif

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

#ifdef TARVEX_HAVE_LIBTIFF
void BM_Tarvex_ScaleToGray_Sheet(benchmark::State& state) {
  sheetTiff();
  for (auto _ : state)
    if (scaleSheetToGray() == 0) state.SkipWithError("the sheet did not load");
  state.counters["first_ms"] = 1000 * first_run::measure("gray");
  state.SetLabel("E-size G4 TIFF to 1917 x 1522, 256 levels");
}
BENCHMARK(BM_Tarvex_ScaleToGray_Sheet)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
#endif

void BM_Tarvex_ScaleTT_Sheet(benchmark::State& state) {
  const Page& p = images().sheet;
  const MapRecord map = mapOf(kSheetNum, 4096, p.width, p.height);
  const Mer comp{0, p.width - 1, 0, p.height - 1}, disp = sheetTarget();
  for (auto _ : state)
    benchmark::DoNotOptimize(runPipe(sheetFeed(p), [&](PipeLine* pipe) {
      return TRL_OpenScaleTT(pipe, &comp, &disp, &map, 1, 0);
    }));
  state.SetLabel("E-size to 1917 x 1522, merged");
}
BENCHMARK(BM_Tarvex_ScaleTT_Sheet)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_Tarvex_Scale_Photo(benchmark::State& state) {
  const int planes = static_cast<int>(state.range(0));
  const MapRecord map = mapOf(8, 25, kPhotoW, kPhotoH);
  const Mer comp{0, kPhotoW - 1, 0, kPhotoH - 1}, disp{0, 1919, 0, 1279};
  for (auto _ : state)
    benchmark::DoNotOptimize(runPipe(photoFeed(planes), [&](PipeLine* pipe) {
      return planes == 1 ? TRL_OpenScale8Bit(pipe, &comp, &disp, &map, 255)
                         : TRL_OpenScale24Bit(pipe, &comp, &disp, &map, 0x00FFFFFF);
    }));
  state.SetLabel(planes == 1 ? "8-bit 6000x4000 to 1920x1280" : "24-bit 6000x4000 to 1920x1280");
}
BENCHMARK(BM_Tarvex_Scale_Photo)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_Tarvex_Despeckle(benchmark::State& state) {
  const auto size = static_cast<uint16_t>(state.range(0));
  const Page& p = images().specks;
  for (auto _ : state)
    benchmark::DoNotOptimize(runPipe(sheetFeed(p), [&](PipeLine* pipe) {
      return TRL_OpenTBLtoBYT(pipe, size, 17000, 0) | TRL_OpenDesp2(pipe, size, size, 13500, 17000) |
             TRL_OpenBYTtoTBL(pipe, 17000, 0);
    }));
  state.SetLabel("E-size with 40000 specks");
}
BENCHMARK(BM_Tarvex_Despeckle)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// ---- libvips ----

#ifdef TARVEX_HAVE_VIPS
bool vipsReady() {
  static const bool ready = [] {
    if (VIPS_INIT("bench_scale_clean") != 0) return false;
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    return true;
  }();
  return ready;
}

// Runs op on an image over the bytes and writes the result to memory.
template <class Op>
size_t vipsRun(const uint8_t* data, int width, int height, int bands, Op&& op) {
  VipsImage* in = vips_image_new_from_memory(data, static_cast<size_t>(width) * height * bands, width, height,
                                             bands, VIPS_FORMAT_UCHAR);
  VipsImage* out = nullptr;
  size_t size = 0;
  if (in != nullptr && op(in, &out) == 0) {
    void* bytes = vips_image_write_to_memory(out, &size);
    g_free(bytes);
  }
  if (out != nullptr) g_object_unref(out);
  if (in != nullptr) g_object_unref(in);
  return size;
}

void BM_Vips_Shrink_Sheet(benchmark::State& state) {
  if (!vipsReady()) return state.SkipWithError("libvips did not start");
  const Images& im = images();
  const Mer t = sheetTarget();
  const double h = 17000.0 / (t.xmax + 1), v = 13500.0 / (t.ymax + 1);
  for (auto _ : state)
    benchmark::DoNotOptimize(vipsRun(im.sheetBytes.data(), 17000, 13500, 1, [&](VipsImage* in, VipsImage** out) {
      return vips_shrink(in, out, h, v, nullptr);
    }));
  state.SetLabel("E-size to 1917 x 1522, box average");
}
BENCHMARK(BM_Vips_Shrink_Sheet)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_Vips_ResizeNearest_Sheet(benchmark::State& state) {
  if (!vipsReady()) return state.SkipWithError("libvips did not start");
  const Images& im = images();
  const double scale = static_cast<double>(kSheetNum) / 4096;
  for (auto _ : state)
    benchmark::DoNotOptimize(vipsRun(im.sheetBytes.data(), 17000, 13500, 1, [&](VipsImage* in, VipsImage** out) {
      return vips_resize(in, out, scale, "kernel", VIPS_KERNEL_NEAREST, nullptr);
    }));
  state.SetLabel("E-size to 1917 x 1522, nearest");
}
BENCHMARK(BM_Vips_ResizeNearest_Sheet)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_Vips_ResizeNearest_Photo(benchmark::State& state) {
  if (!vipsReady()) return state.SkipWithError("libvips did not start");
  const int bands = static_cast<int>(state.range(0));
  const Images& im = images();
  const uint8_t* data = bands == 1 ? im.photo.data() : im.interleaved.data();
  for (auto _ : state)
    benchmark::DoNotOptimize(vipsRun(data, kPhotoW, kPhotoH, bands, [&](VipsImage* in, VipsImage** out) {
      return vips_resize(in, out, 0.32, "kernel", VIPS_KERNEL_NEAREST, nullptr);
    }));
  state.SetLabel(bands == 1 ? "8-bit 6000x4000 to 1920x1280" : "24-bit 6000x4000 to 1920x1280");
}
BENCHMARK(BM_Vips_ResizeNearest_Photo)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
#endif

// ---- leptonica ----

#ifdef TARVEX_HAVE_LEPTONICA
// A page as a 1-bit PIX (1 black).
PIX* pixOf(const Page& p) {
  PIX* made = pixCreate(p.width, p.height, 1);
  const int rb = (p.width + 7) / 8;
  auto* bytes = reinterpret_cast<uint8_t*>(pixGetData(made));
  const int wpl = pixGetWpl(made);
  for (int y = 0; y < p.height; ++y)
    std::memcpy(bytes + static_cast<size_t>(y) * wpl * 4, p.msb.data() + static_cast<size_t>(y) * rb, rb);
  pixEndianByteSwap(made);
  return made;
}

#ifdef TARVEX_HAVE_LIBTIFF
// leptonica reads the TIFF (with libtiff) and reduces it to the same size as
// ours: with pixScaleToGrayFast, or (area) pixScaleToGray8 and then
// pixScaleAreaMap. Answers a check, 0 when it failed.
uint32_t leptonicaScaleToGray(bool area) {
  const bench_tiffmem::MemFile& f = sheetTiff();
  PIX* pix = pixReadMemTiff(f.data.data(), f.data.size(), 0);
  if (pix == nullptr) return 0;
  const float scale = static_cast<float>(kSheetNum) / 4096;
  PIX* grey = nullptr;
  if (area) {
    PIX* eighth = pixScaleToGray8(pix);
    grey = eighth != nullptr ? pixScaleAreaMap(eighth, 8 * scale, 8 * scale) : nullptr;
    pixDestroy(&eighth);
  } else {
    grey = pixScaleToGrayFast(pix, scale);
  }
  const uint32_t check = grey != nullptr ? pixGetWidth(grey) + pixGetData(grey)[1000] : 0;
  pixDestroy(&grey);
  pixDestroy(&pix);
  return check;
}

void BM_Leptonica_ScaleToGray_Sheet(benchmark::State& state) {
  sheetTiff();
  for (auto _ : state)
    if (leptonicaScaleToGray(false) == 0) state.SkipWithError("leptonica failed");
  state.counters["first_ms"] = 1000 * first_run::measure("gray_peer");
  state.SetLabel("E-size G4 TIFF, pixReadMemTiff, pixScaleToGrayFast");
}
BENCHMARK(BM_Leptonica_ScaleToGray_Sheet)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_Leptonica_ScaleToGray8Area_Sheet(benchmark::State& state) {
  sheetTiff();
  for (auto _ : state)
    if (leptonicaScaleToGray(true) == 0) state.SkipWithError("leptonica failed");
  state.counters["first_ms"] = 1000 * first_run::measure("gray8_area_peer");
  state.SetLabel("E-size G4 TIFF, pixReadMemTiff, pixScaleToGray8, pixScaleAreaMap");
}
BENCHMARK(BM_Leptonica_ScaleToGray8Area_Sheet)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
#endif

void BM_Leptonica_SelectBySize(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  static PIX* pix = pixOf(images().specks);
  for (auto _ : state) {
    // Keeps the components wider or higher than the size: smaller ones go.
    PIX* kept = pixSelectBySize(pix, size, size, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GT, nullptr);
    benchmark::DoNotOptimize(kept);
    pixDestroy(&kept);
  }
  state.SetLabel("E-size with 40000 specks");
}
BENCHMARK(BM_Leptonica_SelectBySize)->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
#endif

// ---- ImageMagick (beside) ----

#ifdef TARVEX_HAVE_MAGICKCORE
void BM_MagickCore_SampleImage_Photo(benchmark::State& state) {
  const int bands = static_cast<int>(state.range(0));
  static bool started = [] {
    MagickCoreGenesis("bench_scale_clean", MagickFalse);
    SetMagickResourceLimit(ThreadResource, 1);
    return true;
  }();
  (void)started;
  const Images& im = images();
  ExceptionInfo* exception = AcquireExceptionInfo();
  Image* image = ConstituteImage(kPhotoW, kPhotoH, bands == 1 ? "I" : "RGB", CharPixel,
                                 bands == 1 ? im.photo.data() : im.interleaved.data(), exception);
  if (image == nullptr) {
    DestroyExceptionInfo(exception);
    return state.SkipWithError("ConstituteImage failed");
  }
  for (auto _ : state) {
    Image* sampled = SampleImage(image, 1920, 1280, exception);
    benchmark::DoNotOptimize(sampled);
    if (sampled != nullptr) DestroyImage(sampled);
  }
  DestroyImage(image);
  DestroyExceptionInfo(exception);
  state.SetLabel(bands == 1 ? "8-bit 6000x4000 to 1920x1280" : "24-bit 6000x4000 to 1920x1280");
}
BENCHMARK(BM_MagickCore_SampleImage_Photo)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
#endif

// The first grey reduction of each side in a fresh process: the TIFF is
// made untimed.
const bool kFirstCases = [] {
#ifdef TARVEX_HAVE_LIBTIFF
  first_run::add("gray", [](const std::vector<std::string>&) {
    sheetTiff();
    const auto start = Clock::now();
    const uint64_t count = scaleSheetToGray();
    const double s = seconds(start);
    return count != 0 ? s : -1.0;
  });
#ifdef TARVEX_HAVE_LEPTONICA
  first_run::add("gray_peer", [](const std::vector<std::string>&) {
    sheetTiff();
    const auto start = Clock::now();
    const uint32_t check = leptonicaScaleToGray(false);
    const double s = seconds(start);
    return check != 0 ? s : -1.0;
  });
  first_run::add("gray8_area_peer", [](const std::vector<std::string>&) {
    sheetTiff();
    const auto start = Clock::now();
    const uint32_t check = leptonicaScaleToGray(true);
    const double s = seconds(start);
    return check != 0 ? s : -1.0;
  });
#endif
#endif
  return true;
}();

}  // namespace

TARVEX_BENCH_MAIN()
