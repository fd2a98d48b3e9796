// Formatted text layout against the RTF tokenizer on the same bytes (the
// floor: reading the generated document's tokens only). Reading and laying
// out every sheet of a document of about 1,000 pages without elements, passes
// as many as Google Benchmark runs; the pass against the tokenizer, the two
// timed in turn in one process ("x_tokenizer", the ratio of the warm times),
// and the first pass and the first tokenizing in a fresh process of their
// own ("first_ms", "tokenizer_first_ms"; "x_tokenizer_first" is the first
// pass over the warm tokenizer, at most 10 wanted; "first_started_ms" and
// "x_tokenizer_first_started" the same after the program's start-up has
// measured its first text, and "start_text_ms" what that first text costs
// a fresh process: setting up the system's font matching); the
// first sheet of the 1,000-page document against that of a 10-page one
// (delayed reading: only the first part is read); and a sheet's element
// built, and a sheet drawn into a 2000 x 1500 memory surface at 200 dots
// per inch. The document comes from layout_sample.h.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex09.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvexplat.h"

#include "first_run.h"
#include "layout_sample.h"
#include "pixel_map.h"

namespace {

const std::string& sample(int pages) {
  static const std::string big = layoutsample::generateRtf(1000);
  static const std::string small = layoutsample::generateRtf(10);
  return pages >= 1000 ? big : small;
}

// The memory stream of a sample, opened once: a memory stream copies its
// bytes, and copying the whole file at every iteration would measure the
// copy instead of the reading (a file on disk is read as far as needed).
// Each reader keeps its own position in the stream.
Stream* streamOf(const std::string& bytes) {
  static const bool loggedIn = [] {
    MSG_Login("", 0);
    return true;
  }();
  (void)loggedIn;
  static Stream* big = nullptr;
  static Stream* small = nullptr;
  Stream*& s = &bytes == &sample(1000) ? big : small;
  if (s == nullptr &&
      FLR_OpenMemory(bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(bytes.size()), &s) != 0)
    s = nullptr;
  return s;
}

RtfSource* openRtf(const std::string& bytes) {
  Stream* s = streamOf(bytes);
  if (s == nullptr || FLR_Seek(s, 0, FLR_SEEK_SET) < 0) return nullptr;
  return efl_RtfSrcCreate(s, nullptr, EFL_BYTE_LIMIT);
}

int32_t readTokens(void* state, Token** tokens, int16_t* count) {
  return efl_RtfSrcReadTokens(state, tokens, count);
}
void destroyRtf(void* state) { efl_RtfSrcDestroy(static_cast<RtfSource*>(state)); }

// A token source fed as the office readers feed it: up to the first delay
// point, the rest handed to the delayed object. Laid out for the map's
// resolution when one is given.
TokenSource* sourceOf(const std::string& bytes, MapRecord* map = nullptr) {
  RtfSource* rtf = openRtf(bytes);
  TokenSource* source = ETX_SrcCreate(map);
  ETX_SrcSetDelayActive(source);
  for (;;) {
    Token* tokens = nullptr;
    int16_t count = 0;
    const int32_t end = efl_RtfSrcReadTokens(rtf, &tokens, &count);
    if (count > 0) ETX_SrcAppendTokens(source, tokens, count);
    if (DelayObject* d = ETX_SrcQueryDelay(source)) {
      ETX_SrcCreateDelayObjB(readTokens, destroyRtf, rtf, source, d);
      return source;
    }
    if (end != 0) break;
  }
  ETX_SrcAppendTokens(source, nullptr, 0);
  efl_RtfSrcDestroy(rtf);
  return source;
}

FileRecord recordOf(int n, uint16_t sheet) {
  FileRecord r{};
  std::snprintf(r.fileName, sizeof r.fileName, "bench%d.rtf", n);
  r.pageIndex = sheet;
  return r;
}

// Reads every token of the document: the tokens read.
int64_t tokenize(const std::string& bytes) {
  RtfSource* rtf = openRtf(bytes);
  int64_t tokens = 0;
  for (;;) {
    Token* t = nullptr;
    int16_t count = 0;
    const int32_t end = efl_RtfSrcReadTokens(rtf, &t, &count);
    tokens += count;
    if (end != 0) break;
  }
  efl_RtfSrcDestroy(rtf);
  return tokens;
}

void BM_TokenizerFloor(benchmark::State& state) {
  const std::string& bytes = sample(1000);
  for (auto _ : state) benchmark::DoNotOptimize(tokenize(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

// Reads and lays out every sheet of the document as file n: the sheets.
int64_t readAndLayOut(const std::string& bytes, int n) {
  FileRecord r = recordOf(n, 0);
  ElementRecord* first = ETX_FtxtCreateEGF(&r, sourceOf(bytes));
  // Measuring each sheet in turn, as a page count does.
  uint16_t k = 1;
  for (; k < 60000; ++k) {
    r.pageIndex = k;
    if (ETX_FtxtQueryExists(&r) == 0) break;
  }
  EEL_DestroyObject(first);
  return k;
}

// Passes as the library goes on making them, as many as Google Benchmark
// runs (the floor's figure is taken the same way).
void BM_ReadAndLayOutEverySheet(benchmark::State& state) {
  const std::string& bytes = sample(1000);
  int n = 0;
  int64_t sheets = 0;
  for (auto _ : state) sheets = readAndLayOut(bytes, ++n);
  state.counters["sheets"] = static_cast<double>(sheets);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

template <typename Work>
double secondsOf(Work work) {
  const auto t0 = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A text measured as the frame's status bar measures its first one.
void firstText() {
  HDC dc = CreateCompatibleDC(nullptr);
  SIZE size{};
  GetTextExtentPoint32(dc, "Ready", 5, &size);
  DeleteDC(dc);
  benchmark::DoNotOptimize(size);
}

// The first pass and the first tokenizing of a fresh process: the document
// is made and opened untimed.
const bool kFirstRuns = [] {
  first_run::add("layout", [](const std::vector<std::string>&) {
    const std::string& bytes = sample(1000);
    if (streamOf(bytes) == nullptr) return -1.0;
    int64_t sheets = 0;
    const double seconds = secondsOf([&] { sheets = readAndLayOut(bytes, 1); });
    return sheets > 1 ? seconds : -1.0;
  });
  // The first pass after the program's start-up: the main program measures
  // its first text when the frame's status bar is made, and that first text
  // sets up the font matching (the system's font configuration is read and
  // its font caches checked, once per process). The start is done untimed
  // here; "start_text" answers what it costs.
  first_run::add("layout_started", [](const std::vector<std::string>&) {
    const std::string& bytes = sample(1000);
    if (streamOf(bytes) == nullptr) return -1.0;
    firstText();
    int64_t sheets = 0;
    const double seconds = secondsOf([&] { sheets = readAndLayOut(bytes, 1); });
    return sheets > 1 ? seconds : -1.0;
  });
  first_run::add("start_text", [](const std::vector<std::string>&) {
    if (streamOf(sample(1000)) == nullptr) return -1.0;
    return secondsOf(firstText);
  });
  first_run::add("tokenize", [](const std::vector<std::string>&) {
    const std::string& bytes = sample(1000);
    if (streamOf(bytes) == nullptr) return -1.0;
    return secondsOf([&] { benchmark::DoNotOptimize(tokenize(bytes)); });
  });
  return true;
}();

// The pass and the tokenizer timed in turn, each first in every other
// round, and both first runs.
void BM_LayoutAgainstTokenizer(benchmark::State& state) {
  const std::string& bytes = sample(1000);
  double pass = 0, tokens = 0;
  bool passFirst = true;
  int n = 300000;
  for (auto _ : state) {
    auto p = [&] { pass += secondsOf([&] { benchmark::DoNotOptimize(readAndLayOut(bytes, ++n)); }); };
    auto t = [&] { tokens += secondsOf([&] { benchmark::DoNotOptimize(tokenize(bytes)); }); };
    if (passFirst) {
      p();
      t();
    } else {
      t();
      p();
    }
    passFirst = !passFirst;
  }
  const double k = static_cast<double>(state.iterations());
  pass /= k;
  tokens /= k;
  const double first = first_run::measure("layout"), tokenizerFirst = first_run::measure("tokenize");
  const double started = first_run::measure("layout_started"), startText = first_run::measure("start_text");
  state.counters["layout_ms"] = pass * 1e3;
  state.counters["tokenizer_ms"] = tokens * 1e3;
  state.counters["x_tokenizer"] = pass / tokens;
  state.counters["first_ms"] = first * 1e3;
  state.counters["tokenizer_first_ms"] = tokenizerFirst * 1e3;
  if (first > 0) state.counters["x_tokenizer_first"] = first / tokens;
  state.counters["first_started_ms"] = started * 1e3;
  state.counters["start_text_ms"] = startText * 1e3;
  if (started > 0) state.counters["x_tokenizer_first_started"] = started / tokens;
}

void BM_FirstSheet(benchmark::State& state) {
  const std::string& bytes = sample(static_cast<int>(state.range(0)));
  int n = 100000;
  for (auto _ : state) {
    FileRecord r = recordOf(++n, 0);
    ElementRecord* first = ETX_FtxtCreateEGF(&r, sourceOf(bytes));
    benchmark::DoNotOptimize(first);
    EEL_DestroyObject(first);
  }
}

void BM_SheetWithElement(benchmark::State& state) {
  const std::string& bytes = sample(1000);
  FileRecord r = recordOf(0, 0);
  ElementRecord* keep = ETX_FtxtCreateEGF(&r, sourceOf(bytes));
  uint16_t k = 1;
  for (auto _ : state) {
    r.pageIndex = k++;
    ElementRecord* e = ETX_FtxtCreateEGF(&r, nullptr);
    if (e != nullptr) {
      ETX_ObjQueryStdObj(reinterpret_cast<FormattedTextElement*>(e)->textObject, 1);
      EEL_DestroyObject(e);
    }
  }
  EEL_DestroyObject(keep);
}

// Draws a laid-out sheet of the 1,000-page document into a 2000 x 1500
// memory surface through a vector layer's view at 200 dots per inch (a
// twip is 200/1440 pixel), the page's top left at the surface's.
void BM_RenderSheet(benchmark::State& state) {
  constexpr int kW = 2000, kH = 1500;
  const std::string& bytes = sample(1000);
  DOC_InitializeViewRegistry();
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, kW, kH);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  MapRecord* map = MPL_AllocMap();
  tarvex::test::setPixelMap(map, kW, kH, 40000);
  void* layer = DOC_CreateNewLayer(8, 3);
  TSL_SetViewProperty(nullptr, layer, 37, reinterpret_cast<intptr_t>(map));
  DisplayBlock display{};
  QEL_InitDSP(&display);
  display.dspClipRect = MplRect{0, kW - 1, 0, kH - 1};
  FileRecord r = recordOf(200000, 0);
  ElementRecord* first = layer != nullptr ? ETX_FtxtCreateEGF(&r, sourceOf(bytes, map)) : nullptr;
  r.pageIndex = 1;  // a full page of text
  ElementRecord* e = first != nullptr ? ETX_FtxtCreateEGF(&r, nullptr) : nullptr;
  if (e == nullptr) state.SkipWithError("no sheet to draw");
  const FtxtPlacement at{0, 0, 1.0f, 1.0f, 0};
  const RECT all{0, 0, kW, kH};
  for (auto _ : state) {
    if (e == nullptr) break;
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ETX_ObjRender(reinterpret_cast<FormattedTextElement*>(e)->textObject, nullptr, layer, dc, &display, &at);
  }
  // The pixels the last drawing inked, to show that it drew the page.
  int w = 0, h = 0;
  const uint32_t* pixels = plat_DcPixels(dc, &w, &h);
  int64_t inked = 0;
  for (int64_t i = 0; pixels != nullptr && i < int64_t{w} * h; ++i) inked += (pixels[i] & 0xFFFFFFu) != 0xFFFFFFu;
  state.counters["inked_pixels"] = static_cast<double>(inked);
  if (e != nullptr) EEL_DestroyObject(e);
  if (first != nullptr) EEL_DestroyObject(first);
  if (layer != nullptr) OBJ_DestroyObject(layer);
  DOC_DestroyViewRegistry();
  MPL_FreeMap(map);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

}  // namespace

BENCHMARK(BM_TokenizerFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndLayOutEverySheet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutAgainstTokenizer)->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(BM_FirstSheet)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);
// Each iteration builds the element of a sheet not laid out before.
BENCHMARK(BM_SheetWithElement)->Unit(benchmark::kMillisecond)->Iterations(900);
BENCHMARK(BM_RenderSheet)->Unit(benchmark::kMillisecond);
TARVEX_BENCH_MAIN()
