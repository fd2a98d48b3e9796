// Repainting a document window: an A0 page at 400 dpi (13244 x 18724
// pixels, a G4 TIFF written by libtiff) with a vector layer of 10^5 lines,
// shown at fit in a 1920 x 1080 window. The peer is the same work done
// directly: PIL_DispRastLayer into a window bitmap, laid onto a memory
// context of that size, and EEL_DrwLayer over it, with the window's own map
// and display block. "Ratio" measures both alternately in one run and
// reports window time / direct time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "scratch.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvexplat.h"

#ifdef TARVEX_HAVE_LIBTIFF
#include <tiffio.h>
#endif

namespace {

// Times two ways of painting one scene and compares them. The scene is built on first use: a
// one-bit page is written to disk, opened as a document in a window whose client area is forced to
// the benchmark size, and covered with random lines. One path repaints through the window; the
// other calls the drawing functions itself, borrowing the live view's display block and map so
// that both draw at the same scale. The benchmarks share that scene and skip when it cannot be
// built.
constexpr int kPageW = 13244, kPageH = 18724;  // A0 at 400 dpi
constexpr int kWinW = 1920, kWinH = 1080;
constexpr int kElements = 100000;

// Callers pass fixed seeds, so each run draws the same strokes and lines and timings stay
// comparable.
struct Rng {
  uint32_t s;
  uint32_t next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
  // n must be at least 1, as a remainder by zero is undefined; results run from 0 to n - 1.
  int32_t in(int32_t n) { return static_cast<int32_t>(next() % static_cast<uint32_t>(n)); }
};

#ifdef TARVEX_HAVE_LIBTIFF
// A drawing-like page: a frame, a grid of lines every 400 pixels and
// scattered short strokes.
bool writePage(const std::string& path) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (t == nullptr) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kPageW);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kPageH);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_XRESOLUTION, 400.0);
  TIFFSetField(t, TIFFTAG_YRESOLUTION, 400.0);
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  // The whole page is one strip, so its rows must be written in order from the top.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kPageH);
  std::vector<uint8_t> row((kPageW + 7) / 8);
  Rng rng{99};
  bool ok = true;
  for (int y = 0; y < kPageH && ok; ++y) {
    std::fill(row.begin(), row.end(), 0);
    // The leftmost pixel is the high bit of its byte: x = 10 sets 0x20 in byte 1.
    auto set = [&](int x) { row[static_cast<size_t>(x) / 8] |= static_cast<uint8_t>(0x80 >> (x % 8)); };
    if (y < 8 || y >= kPageH - 8 || y % 400 < 3) {
      for (int x = 0; x < kPageW; ++x) set(x);
    } else {
      for (int x = 0; x < 8; ++x) set(x), set(kPageW - 1 - x);
      for (int x = 0; x < kPageW; x += 400) set(x), set(x + 1), set(x + 2);
      for (int k = 0; k < 20; ++k) {
        // The start is at most 13183, so the 50-pixel stroke ends by 13232, inside the row.
        const int x0 = rng.in(kPageW - 60);
        for (int x = x0; x < x0 + 50; ++x) set(x);
      }
    }
    ok = TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0) >= 0;
  }
  TIFFClose(t);
  return ok;
}
#endif

LRESULT frameProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return m == 2224 ? 0 : DefWindowProc(w, m, wp, lp); }

struct Scene {
  bool ready = false;
  std::string path;
  void* root = nullptr;
  HWND frame = nullptr, client = nullptr, child = nullptr;
  DocwinData* window = nullptr;
  void* raster = nullptr;
  void* vector = nullptr;
  HDC mem = nullptr;
  HBITMAP bmp = nullptr;

  bool build() {
#ifndef TARVEX_HAVE_LIBTIFF
    return false;
#else
    HEL_OpenHeaderLib();
    DOC_InitializeViewRegistry();
    const std::string dir = bench_scratch::subfolder("a0");
    if (dir.empty()) return false;
    path = dir + "/a0.tif";
    if (!writePage(path)) return false;
    FileSpec spec{};
    FLR_SplitPath(path.c_str(), spec.directory, spec.name);
    StorageObject* storage = FLR_CreateFileStorage(&spec, 0, 0);
    root = storage != nullptr ? DOC_CreateDocumentObj(nullptr, nullptr, storage, 1) : nullptr;
    if (storage != nullptr) OBJ_DestroyObject(storage);
    if (root == nullptr) return false;
    frame = plat_CreateWindow("BenchFrame", "Tarvex", frameProc, nullptr, 0, 0, kWinW + 200, kWinH + 200);
    ShowWindow(frame, SW_SHOW);
    CLIENTCREATESTRUCT ccs{nullptr, 0xFF00};
    client = CreateWindowEx(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, kWinW + 100, kWinH + 100, frame,
                            nullptr, nullptr, &ccs);
    void* list = VIW_NewDocumentWindows(client, root, 1);
    if (OBJ_ListGetCount(list) != 1) return false;
    window = static_cast<DocwinData*>(OBJ_ListGetObject(list, 0));
    OBJ_DestroyObject(list);
    child = window->guiRef.window;
    // A client area of exactly 1920 x 1080.
    RECT wr{}, cr{};
    GetWindowRect(child, &wr);
    GetClientRect(child, &cr);
    // MoveWindow takes the outer size, so the frame's share is added: an outer width of 1000 with
    // a client width of 984 asks for 1936 to get 1920.
    MoveWindow(child, 0, 0, kWinW + (wr.right - wr.left) - cr.right, kWinH + (wr.bottom - wr.top) - cr.bottom, TRUE);
    SendMessage(child, WM_COMMAND, 1125, 0);  // fit
    // The fit has to be carried out before the display extent is read below, since the lines are
    // spread over that extent.
    plat_DriverRunUntilIdle();
    void* page = window->currentPage;
    // Taken before the vector layer is added; that layer is then found as the page's last child.
    raster = OBJ_GetFirstChild(page);
    if (VIW_NewLayer(window, page, 3) != 0) return false;
    vector = DOC_GetLastUndeletedChild(page);
    EdtDesc* desc = eel_GetEdtDesc(vector);
    if (desc == nullptr) return false;
    const auto* v = static_cast<PageViewData*>(DOC_GetView(window, page));
    const MplRect e = v->display.dspExtent;
    // At least 1, because both values go to rng.in as its bound.
    const int32_t ew = std::max(1, e.x1 - e.x0), eh = std::max(1, e.y1 - e.y0);
    Rng rng{4242};
    for (int i = 0; i < kElements; ++i) {
      LineElement l{};
      l.hdr.type = ELT_LINE;
      const int32_t x = e.x0 + rng.in(ew), y = e.y0 + rng.in(eh);
      // Element coordinates are display extent units times 4096. The product is 32-bit, so x and y
      // must stay below 524288.
      l.start = {x * 4096, y * 4096};
      // Lines run right and down by up to a fiftieth of the extent: a width of 13244 gives 0 to
      // 264.
      l.end = {(x + rng.in(ew / 50 + 1)) * 4096, (y + rng.in(eh / 50 + 1)) * 4096};
      l.colour = 0x0000FF;
      EGF_CalcLineMer(&l.hdr, nullptr);
      EEL_PutLine(desc->root, &l, nullptr);
    }
    // Draws the new lines now, so that this pending work does not fall into the first timed
    // repaint.
    VIW_UpdateWindow(window, 0);
    plat_DriverRunUntilIdle();
    HDC screen = GetDC(nullptr);
    mem = CreateCompatibleDC(screen);
    // Made from the screen context: a fresh memory context holds a monochrome bitmap, and a bitmap
    // compatible with it would be monochrome too.
    bmp = CreateCompatibleBitmap(screen, kWinW, kWinH);
    ReleaseDC(nullptr, screen);
    SelectObject(mem, bmp);
    RECT check{};
    GetClientRect(child, &check);
    // Both paths must cover the same number of pixels, or the ratio would mean nothing.
    return check.right == kWinW && check.bottom == kWinH;
#endif
  }

  void repaintWindow() {
    InvalidateRect(child, nullptr, FALSE);
    // Sends the paint message at once instead of leaving it queued, so the painting falls inside
    // the timed call.
    UpdateWindow(child);
  }

  void repaintDirect() {
    PatBlt(mem, 0, 0, kWinW, kWinH, WHITENESS);
    auto* v = static_cast<PageViewData*>(DOC_GetView(window, window->currentPage));
    // A reference into the window's own view, not a copy: the clip rectangle set here must be put
    // back before the window paints again.
    DisplayBlock& d = v->display;
    const MplRect saved = d.dspClipRect;
    // Limits are inclusive and ordered as the x pair, then the y pair.
    d.dspClipRect = MplRect{0, kWinW - 1, 0, kWinH - 1};
    const auto* map = reinterpret_cast<const MapRecord*>(DOC_GetViewProperty(window, raster, 24));
    BitmapDesc* b = QEL_BMAP_Alloc(kWinW, kWinH, 32, 1, 1, 2);
    PIL_DispRastLayer(raster, b, &d, map);
    struct {
      BITMAPINFOHEADER h;
      RGBQUAD c[2];
    } info{};
    info.h.biSize = sizeof(BITMAPINFOHEADER);
    info.h.biWidth = kWinW;
    // A negative height means the first row in memory is the top one.
    info.h.biHeight = -kWinH;
    info.h.biPlanes = 1;
    info.h.biBitCount = 1;
    info.h.biClrUsed = 2;
    // Clear bits show white; entry 1 stays zero from the initialiser, so set bits show black.
    info.c[0] = RGBQUAD{255, 255, 255, 0};
    StretchDIBits(mem, 0, 0, kWinW, kWinH, 0, 0, kWinW, kWinH, b->pixels, reinterpret_cast<const BITMAPINFO*>(&info),
                  DIB_RGB_COLORS, SRCCOPY);
    QEL_BMAP_Free(b);
    DrawTarget t{mem, nullptr};
    // Comes after the raster copy, which overwrites the whole bitmap and would erase the lines.
    EEL_DrwLayer(&t, window, vector, &d);
    d.dspClipRect = saved;
  }
};

Scene& scene() {
  static Scene s;
  // Runs before any timed loop, so building is not measured; a failed build is tried again at the
  // next call.
  if (!s.ready) s.ready = s.build();
  return s;
}

void BM_RepaintWindow(benchmark::State& st) {
  Scene& s = scene();
  if (!s.ready) {
    st.SkipWithError("scene not built (libtiff missing or the page did not open)");
    return;
  }
  for (auto _ : st) s.repaintWindow();
}

void BM_RepaintDirect(benchmark::State& st) {
  Scene& s = scene();
  if (!s.ready) {
    st.SkipWithError("scene not built");
    return;
  }
  for (auto _ : st) s.repaintDirect();
}

// Both alternately: window time over direct time.
void BM_Ratio(benchmark::State& st) {
  Scene& s = scene();
  if (!s.ready) {
    st.SkipWithError("scene not built");
    return;
  }
  using Clock = std::chrono::steady_clock;
  double window = 0, direct = 0;
  for (auto _ : st) {
    auto t0 = Clock::now();
    s.repaintWindow();
    // One reading ends the window's share and starts the direct one. Alternating the two spreads
    // slow changes in machine load over both.
    auto t1 = Clock::now();
    s.repaintDirect();
    auto t2 = Clock::now();
    window += std::chrono::duration<double>(t1 - t0).count();
    direct += std::chrono::duration<double>(t2 - t1).count();
  }
  // Seconds summed over the run become milliseconds per repaint: 1.2 s over 100 iterations gives
  // 12.
  st.counters["window_ms"] = window * 1000.0 / static_cast<double>(st.iterations());
  st.counters["direct_ms"] = direct * 1000.0 / static_cast<double>(st.iterations());
  st.counters["ratio"] = direct > 0 ? window / direct : 0.0;
}

BENCHMARK(BM_RepaintWindow)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_RepaintDirect)->Unit(benchmark::kMillisecond)->MinTime(2.0);
// An iteration here runs both paths, so its reported time is their sum; the counters hold the
// separate figures.
BENCHMARK(BM_Ratio)->Unit(benchmark::kMillisecond)->MinTime(4.0);

}  // namespace

BENCHMARK_MAIN();
