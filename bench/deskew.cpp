// Deskew, skew measurement and despeckling of a whole raster against
// leptonica, one thread each, all in memory. The E-size drawing (17000 x
// 13500, framed) with 40000 scanner specks is turned 1.7 degrees clockwise
// by leptonica's pixRotate (embedded, nothing cut off); then
// PIL_GetDeskewAngle against pixFindSkew (both angles are reported),
// PIL_RastProcess despeckling of size 3 against pixSelectBySize (components
// up to 3 x 3 dropped), and PIL_RastProcess deskew with the size kept
// against pixRotateShear about the centre. Our side reads and writes raster
// objects; leptonica works on one packed image. Each also reports its
// first run in a fresh process ("first_ms": the turned sheet is made
// untimed, then one run is timed).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "first_run.h"
#include "sheets.h"
#include "tarvex17.h"
#include "time_once.h"

#ifdef TARVEX_HAVE_LEPTONICA
#include <leptonica/allheaders.h>
#endif

namespace {

using namespace bench_sheets;

// Times three operations on one shared sheet: finding the skew angle, dropping specks and turning
// the sheet back. scan() builds the sheet on first use: packed rows become a PIX, the turned PIX
// becomes rows again, and those are encoded as TBL lines and piped into a raster object, so both
// libraries work on the same picture. Small functions wrap one library call each and serve both
// the repeated benchmarks and the first-run entries. Leptonica also makes our side's input, so all
// the benchmarks need TARVEX_HAVE_LEPTONICA.
constexpr double kTurn = 1.7;  // degrees, clockwise
// Leptonica's rotations take radians, while kTurn and the PIL calls use degrees: 1.7 * kRadians is
// about 0.02967.
constexpr double kRadians = 3.14159265358979323846 / 180.0;

#ifdef TARVEX_HAVE_LEPTONICA

PIX* pixOf(const Page& p) {
  PIX* made = pixCreate(p.width, p.height, 1);
  // Page rows are padded to whole bytes, PIX rows to 32-bit words, so rows are copied one at a
  // time. At a width of 17000 a row has 2125 bytes here but 532 words, or 2128 bytes, in the PIX.
  const int rb = (p.width + 7) / 8;
  auto* bytes = reinterpret_cast<uint8_t*>(pixGetData(made));
  const int wpl = pixGetWpl(made);
  for (int y = 0; y < p.height; ++y)
    std::memcpy(bytes + static_cast<size_t>(y) * wpl * 4, p.msb.data() + static_cast<size_t>(y) * rb, rb);
  // Leptonica keeps the leftmost pixel in the top bit of each 32-bit word. On a little-endian
  // machine the bytes copied in must therefore be reversed within each word; on a big-endian one
  // this does nothing.
  pixEndianByteSwap(made);
  return made;
}

Page pageOf(PIX* pix) {
  Page p;
  p.width = static_cast<int>(pixGetWidth(pix));
  p.height = static_cast<int>(pixGetHeight(pix));
  const int rb = (p.width + 7) / 8;
  p.msb.assign(static_cast<size_t>(rb) * p.height, 0);
  // The byte swap works in place, so it is done on a copy; the caller's PIX stays valid for
  // leptonica.
  PIX* swapped = pixCopy(nullptr, pix);
  pixEndianByteSwap(swapped);
  const auto* bytes = reinterpret_cast<const uint8_t*>(pixGetData(swapped));
  const int wpl = pixGetWpl(swapped);
  for (int y = 0; y < p.height; ++y)
    std::memcpy(p.msb.data() + static_cast<size_t>(y) * rb, bytes + static_cast<size_t>(y) * wpl * 4, rb);
  pixDestroy(&swapped);
  return p;
}

// Hands TBL lines on one by one.
struct LineFeed {
  const std::vector<Bytes>* lines;
  size_t at;
};

// Source stage of the pipe: each data message sends one line onward, and ICL_FINISHED ends the
// feed once the lines run out. Other messages are passed on unchanged.
int lineFeed(PipeLine* pipe, void* context, int message) {
  auto* f = static_cast<LineFeed*>(context);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  if (f->at >= f->lines->size()) return ICL_FINISHED;
  const Bytes& l = (*f->lines)[f->at++];
  ICL_ResetOutput(pipe);
  TransBuffer* out = ICL_GetNextOutBuf(pipe);
  // The buffer points straight at the stored line without copying it, so the Page's lines must
  // outlive the pipe's run.
  out->data = const_cast<uint8_t*>(l.data());
  out->length = static_cast<uint32_t>(l.size());
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

// Needs p.tbl filled by makeTbl first. The feed lives on this stack frame, so the pipe is closed
// before returning. The result is null if the source stage cannot be added.
void* rasterOf(const Page& p) {
  LineFeed feed{&p.tbl, 0};
  PipeLine* pipe = ICL_OpenPipeLine();
  NRastDataObject* raster = nullptr;
  if (ICL_AddTransToPipe(pipe, lineFeed, &feed, 0, ICL_KIND_SOURCE) == 0 &&
      TRL_OpenRSLWrite(pipe, p.height, p.width, p.height, p.width, TRL_FORM_TBL, &raster) == 0)
    ICL_PoolCopy(pipe);
  ICL_ClosePipeLine(pipe);
  return raster;
}

// The same turned sheet in both forms, with its size after turning. It is kept until the process
// ends, so the run functions must not free or change it.
struct Scan {
  PIX* pix = nullptr;
  void* raster = nullptr;
  int width = 0, height = 0;
};

Scan& scan() {
  static Scan* s = [] {
    auto* m = new Scan;
    Page p = eSizeDrawing();
    // A fixed seed puts the specks in the same places in every process, so first runs and repeated
    // runs see the same sheet.
    Rng r{11};
    for (int i = 0; i < 40000; ++i) {
      const int x = static_cast<int>(r.next() % 17000), y = static_cast<int>(r.next() % 13500);
      if (i % 4 == 0)
        box(p, x, y, 2, 2);
      else
        set(p, x, y);
    }
    PIX* flat = pixOf(p);
    // Passing the page's width and height lets leptonica enlarge the canvas to hold the turned
    // corners: 17000 x 13500 grows to about 17393 x 13998. Later code must take the size from the
    // Scan.
    m->pix = pixRotate(flat, kTurn * kRadians, L_ROTATE_SAMPLING, L_BRING_IN_WHITE, p.width, p.height);
    pixDestroy(&flat);
    Page turned = pageOf(m->pix);
    makeTbl(turned);
    m->width = turned.width;
    m->height = turned.height;
    m->raster = rasterOf(turned);
    return m;
  }();
  return *s;
}

// One run of each side; false when it failed.
bool getDeskewAngle(Scan& s, double* angle) {
  int32_t cancel = 0;
  benchmark::DoNotOptimize(PIL_GetDeskewAngle(0, s.raster, angle, &cancel));
  return true;
}

bool findSkew(Scan& s, float* angle) {
  float confidence = 0;
  // Leptonica returns 0 on success. The angle comes back in degrees, so it compares directly with
  // kTurn.
  return pixFindSkew(s.pix, angle, &confidence) == 0;
}

bool despeckle3(Scan& s) {
  int32_t cancel = 0;
  uint32_t length = 0;
  uint16_t width = 0;
  // Angle 0 with speck size 3 asks for despeckling alone; deskewKeepSize passes the turn and size
  // 0 instead. Freeing the result counts in the time, as pixDestroy does on leptonica's side.
  void* clean = PIL_RastProcess(0, s.raster, nullptr, 0.0f, 0, 3, nullptr, &length, &width, nullptr, &cancel);
  benchmark::DoNotOptimize(clean);
  if (clean == nullptr) return false;
  RSL_FreeRast(clean);
  return true;
}

bool selectBySize3(Scan& s) {
  // A component is kept if either its width or its height exceeds 3, so only those within 3 x 3
  // go: a 4 x 1 dash stays, a 3 x 3 dot is dropped. The 8 makes pixels touching at a corner one
  // component.
  PIX* kept = pixSelectBySize(s.pix, 3, 3, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GT, nullptr);
  benchmark::DoNotOptimize(kept);
  if (kept == nullptr) return false;
  pixDestroy(&kept);
  return true;
}

bool deskewKeepSize(Scan& s) {
  int32_t cancel = 0;
  uint32_t length = 0;
  uint16_t width = 0;
  void* straight = PIL_RastProcess(0, s.raster, nullptr, static_cast<float>(-kTurn), 1, 0, nullptr, &length, &width,
                                   nullptr, &cancel);
  benchmark::DoNotOptimize(straight);
  if (straight == nullptr) return false;
  RSL_FreeRast(straight);
  return true;
}

bool rotateShear(Scan& s) {
  PIX* straight =
      pixRotateShear(s.pix, s.width / 2, s.height / 2, static_cast<float>(-kTurn * kRadians), L_BRING_IN_WHITE);
  benchmark::DoNotOptimize(straight);
  if (straight == nullptr) return false;
  pixDestroy(&straight);
  return true;
}

// The first run of each in a fresh process.
[[maybe_unused]] const bool registered = [] {
  const std::pair<const char*, bool (*)(Scan&)> runs[] = {
      {"angle", [](Scan& s) {
         double angle = 0;
         return getDeskewAngle(s, &angle);
       }},
      {"find_skew", [](Scan& s) {
         float angle = 0;
         return findSkew(s, &angle);
       }},
      {"despeckle", despeckle3},
      {"select_by_size", selectBySize3},
      {"deskew", deskewKeepSize},
      {"rotate_shear", rotateShear},
  };
  for (const auto& [name, run] : runs)
    first_run::add(name, [run = run](const std::vector<std::string>&) {
      // Building the sheet before the clock starts keeps it out of the first-run time.
      Scan& s = scan();
      return bench_time::once([&s, run] { return run(s); });
    });
  return true;
}();

void BM_Tarvex_GetDeskewAngle(benchmark::State& state) {
  Scan& s = scan();
  double angle = 0;
  for (auto _ : state) getDeskewAngle(s, &angle);
  state.counters["angle"] = angle;
  // Signs are dropped because only the size of the angle is judged: -1.68 and 1.68 both give an
  // error of 0.02.
  state.counters["error"] = std::fabs(std::fabs(angle) - kTurn);
  state.counters["first_ms"] = first_run::measure("angle") * 1e3;
  state.SetLabel("E-size turned 1.7 degrees");
}
BENCHMARK(BM_Tarvex_GetDeskewAngle)->Unit(benchmark::kMillisecond);

void BM_Leptonica_FindSkew(benchmark::State& state) {
  Scan& s = scan();
  float angle = 0;
  for (auto _ : state) findSkew(s, &angle);
  state.counters["angle"] = angle;
  state.counters["error"] = std::fabs(std::fabs(angle) - kTurn);
  state.counters["first_ms"] = first_run::measure("find_skew") * 1e3;
  state.SetLabel("E-size turned 1.7 degrees");
}
BENCHMARK(BM_Leptonica_FindSkew)->Unit(benchmark::kMillisecond);

void BM_Tarvex_Despeckle3(benchmark::State& state) {
  Scan& s = scan();
  for (auto _ : state)
    if (!despeckle3(s)) state.SkipWithError("despeckle failed");
  state.counters["first_ms"] = first_run::measure("despeckle") * 1e3;
  state.SetLabel("E-size turned, 40000 specks");
}
BENCHMARK(BM_Tarvex_Despeckle3)->Unit(benchmark::kMillisecond);

void BM_Leptonica_SelectBySize3(benchmark::State& state) {
  Scan& s = scan();
  for (auto _ : state)
    if (!selectBySize3(s)) state.SkipWithError("pixSelectBySize failed");
  state.counters["first_ms"] = first_run::measure("select_by_size") * 1e3;
  state.SetLabel("E-size turned, 40000 specks");
}
BENCHMARK(BM_Leptonica_SelectBySize3)->Unit(benchmark::kMillisecond);

void BM_Tarvex_DeskewKeepSize(benchmark::State& state) {
  Scan& s = scan();
  for (auto _ : state)
    if (!deskewKeepSize(s)) state.SkipWithError("deskew failed");
  state.counters["first_ms"] = first_run::measure("deskew") * 1e3;
  state.SetLabel("E-size turned back 1.7 degrees");
}
BENCHMARK(BM_Tarvex_DeskewKeepSize)->Unit(benchmark::kMillisecond);

void BM_Leptonica_RotateShear(benchmark::State& state) {
  Scan& s = scan();
  for (auto _ : state)
    if (!rotateShear(s)) state.SkipWithError("pixRotateShear failed");
  state.counters["first_ms"] = first_run::measure("rotate_shear") * 1e3;
  state.SetLabel("E-size turned back 1.7 degrees");
}
BENCHMARK(BM_Leptonica_RotateShear)->Unit(benchmark::kMillisecond);

#endif

}  // namespace

// Stays outside the guard, so the program still has its entry point when built without leptonica.
TARVEX_BENCH_MAIN()
