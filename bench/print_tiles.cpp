// Printing an E-size 400-dpi G4 drawing (17000 x 13500) at actual size on A4
// sheets at 300 dpi, tiled (six columns, three rows), on a file printer that
// discards its pages: PRN_APIPrint (print object, layout, maps, sheets)
// against its peer, PIL_PrintImage drawing the same sheets with the same
// maps on the same printer, in the same run. Each reports its first print
// in a fresh process ("first_ms": the drawing is loaded untimed, then one
// print is timed).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "first_run.h"
#include "scratch.h"
#include "sheet_load.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex19.h"
#include "tarvex22.h"
#include "tarvexplat.h"
#include "tarvexplat/print.h"
#include "time_once.h"

namespace {

// This name ties the pieces together: the INI file, the printer registration, the page count and
// the peer's CreateDC use it, so they all reach the same printer.
constexpr char kPrinter[] = "Bench A4";
// A4 in device pixels at 300 dpi: 8.27 in x 300 = 2481 and 11.69 in x 300 = 3507.
constexpr int kSheetW = 2481, kSheetH = 3507, kDpi = 300;

// Setup runs wholly in the constructor, which returns at the first step that fails and so leaves
// ok false. Callers must test ok before they use page or window.
struct Drawing {
  std::string folder;
  void* root = nullptr;
  void* page = nullptr;
  DocwinData* window = nullptr;
  bool ok = false;

  Drawing() {
    bench_load::setUp();
    folder = bench_scratch::subfolder("print");
    if (folder.empty()) return;
    const std::string tif = folder + "/sheet.tif";
    const bench_tiffmem::MemFile& m = bench_load::sheetInMemory();
    FILE* f = std::fopen(tif.c_str(), "wb");
    if (f == nullptr) return;
    std::fwrite(m.data.data(), 1, m.data.size(), f);
    std::fclose(f);
    FILE* ini = std::fopen((folder + "/TARVEX.INI").c_str(), "wb");
    if (ini == nullptr) return;
    // The printer named here has to be the one registered below, since PRN_APIPrint gets no
    // printer name from the benchmark.
    std::fprintf(ini, "[Print]\r\nPrinter=%s,winspool,FILE:\r\nCenter=0\r\nBilevel=1\r\n", kPrinter);
    std::fclose(ini);
    plat_SetWindowsDirectory(folder.c_str());
    QEL_SetINIFilename((folder + "/TARVEX.INI").c_str());
    PlatFilePrinter p{kSheetW, kSheetH, 1, kDpi, kDpi, RC_BITBLT | RC_BITMAP64, 0, folder.c_str(), 0};
    if (plat_AddFilePrinter(kPrinter, &p) != 0 || plat_SetPrinterTestMode(kPrinter, PLAT_PRINT_DISCARD) != 0) return;
    DOC_InitializeViewRegistry();
    FileSpec spec{};
    FLR_SplitPath(tif.c_str(), spec.directory, spec.name);
    StorageObject* storage = FLR_CreateFileStorage(&spec, 0, 0);
    if (storage == nullptr) return;
    root = DOC_CreateDocumentObj(nullptr, nullptr, storage, 1);
    // Released before root is checked, so the storage is let go whether or not the document could
    // be created.
    OBJ_DestroyObject(storage);
    page = root != nullptr ? DOC_GetFirstPage(root, 1) : nullptr;
    if (page == nullptr || DOC_LoadAllData(page) < 0) return;
    window = static_cast<DocwinData*>(OBJ_Create(OBJCLASS_DOCWIN, 1, sizeof(DocwinData), nullptr));
    if (window == nullptr) return;
    window->currentPage = page;
    if (DOC_NewView(window, page) == nullptr) return;
    // The page got its view above; here each layer directly under it gets its own in the same
    // window.
    for (void* c = OBJ_GetFirstChild(page); c != nullptr; c = OBJ_GetNextSibling(c))
      if (OBJ_GetClass(c) == OBJCLASS_LAYER) DOC_NewView(window, c);
    ok = true;
  }
};

// Built on the first call, so registering the cases at start-up loads nothing, and one process
// shares a single drawing between both cases.
Drawing& drawing() {
  static Drawing d;
  return d;
}

bool oursOnce(Drawing& d) {
  return PRN_APIPrint(nullptr, d.window, 0, 1, 0, 0, 1, PRN_EXTENT_PAGE, 1, 2, 2, 0) == 0;
}

void BM_Tarvex_APIPrintTiled(benchmark::State& state) {
  Drawing& d = drawing();
  if (!d.ok) {
    state.SkipWithError("no drawing");
    return;
  }
  for (auto _ : state)
    if (!oursOnce(d)) state.SkipWithError("print failed");
  // Pages per print: 18 sheets (6 x 3) over three iterations make 54 pages, and 54 / 3 = 18.
  state.counters["sheets"] = plat_PrinterPages(kPrinter) / static_cast<double>(state.iterations());
  state.counters["first_ms"] = first_run::measure("ours") * 1e3;
}

// The peer: the same sheets through PIL_PrintImage, the maps set as the
// print run sets them for each tile.
struct Peer {
  PrintDocwin* print = nullptr;
  DisplayBlock* display = nullptr;
  MplRect content{};

  // An early return leaves display null, which ok() reports. The constructor has still completed,
  // so the destructor frees a print object that was already made.
  explicit Peer(Drawing& d) {
    print = prn_CreatePrintObject(d.window, "bench");
    if (print == nullptr ||
        prn_FillPrintObject(print, static_cast<PrintPrefs*>(CFG_GetDefaults(CFG_GROUP_PRINT, 0))) != 0 ||
        COM_NewPrepElems(d.window, print, d.page, nullptr, nullptr, PRN_EXTENT_PAGE) != 0)
      return;
    display = reinterpret_cast<DisplayBlock*>(TSL_GetViewProperty(print, d.page, 35));
    content = display->dspExtent;
  }
  ~Peer() {
    if (print != nullptr) prn_DestroyPrintObject(print);
  }
  // A copy would destroy the same print object a second time.
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  bool ok() const { return display != nullptr; }

  // One print of every sheet: the sheets printed, -1 when one failed.
  int once(Drawing& d) {
    // 300 / 1200 = 0.25 device pixels per map unit, so one sheet covers 2481 / 0.25 = 9924 by 3507
    // / 0.25 = 14028 units.
    const float scale = static_cast<float>(double(kDpi) / 1200);
    const int32_t tileW = static_cast<int32_t>(kSheetW / scale), tileH = static_cast<int32_t>(kSheetH / scale);
    const MplRect sheet{0, kSheetW - 1, 0, kSheetH - 1};
    int sheets = 0;
    bool failed = false;
    HDC dc = CreateDC(nullptr, kPrinter, nullptr, nullptr);
    DOCINFO info{sizeof(DOCINFO), "bench", nullptr, nullptr, 0};
    StartDoc(dc, &info);
    GuiRef gui{dc, nullptr, 0x008800C6, 0};
    display->dspDisplayMode = 8192;
    display->dspReserved2[1] = 1;
    // At 1200 units per inch the 400-dpi drawing measures 51000 x 40500 units; 51000 / 9924 and
    // 40500 / 14028 round up to six columns and three rows.
    for (int32_t y = content.y0; y < content.y1; y += tileH) {
      for (int32_t x = content.x0; x < content.x1; x += tileW) {
        // Edges are inclusive, hence the - 1: from x0 = 0 the first tile spans 0 to 9923 and the
        // next starts at 9924. The last column and row may reach past the content.
        const MplRect tile{x, x + tileW - 1, y, y + tileH - 1};
        for (void* c = OBJ_GetFirstChild(d.page); c != nullptr; c = OBJ_GetNextSibling(c)) {
          if (OBJ_GetClass(c) != OBJCLASS_LAYER || TSL_GetViewProperty(print, c, 11) == 0) continue;
          auto* map = reinterpret_cast<MapRecord*>(TSL_GetViewProperty(print, c, 24));
          // Every layer's map is set anew for each sheet, because the tile it must show has moved.
          MPL_SetMap(scale, 1.0f, 0, 0, map);
          MPL_SetDISPsize(kSheetW, kSheetH, map);
          MPL_SetDISPloc(&tile, map);
          map->windowLocation = MplPoint{0, 0};
        }
        display->dspClipRect = sheet;
        // A failure is only remembered, so the remaining sheets are still drawn and the document
        // and device context are closed before -1 is returned.
        if (PIL_PrintImage(print, d.page, &gui, 0, 0) != 0) failed = true;
        ++sheets;
      }
    }
    EndDoc(dc);
    DeleteDC(dc);
    return failed ? -1 : sheets;
  }
};

void BM_Peer_PrintImageSheets(benchmark::State& state) {
  Drawing& d = drawing();
  if (!d.ok) {
    state.SkipWithError("no drawing");
    return;
  }
  // Made outside the timed loop, so the peer's figure leaves out creating and filling the print
  // object.
  Peer peer(d);
  if (!peer.ok()) {
    state.SkipWithError("no print object");
    return;
  }
  int sheets = 0;
  for (auto _ : state) {
    const int n = peer.once(d);
    if (n < 0) state.SkipWithError("sheet failed");
    sheets += n;
  }
  state.counters["sheets"] = sheets / static_cast<double>(state.iterations());
  state.counters["first_ms"] = first_run::measure("peer") * 1e3;
}

// The first print of each in a fresh process.
[[maybe_unused]] const bool registered = [] {
  // The labels must match those passed to first_run::measure above. Loading happens before the
  // timer starts, and -1.0 stands for a setup that failed.
  first_run::add("ours", [](const std::vector<std::string>&) {
    Drawing& d = drawing();
    if (!d.ok) return -1.0;
    return bench_time::once([&d] { return oursOnce(d); });
  });
  first_run::add("peer", [](const std::vector<std::string>&) {
    Drawing& d = drawing();
    if (!d.ok) return -1.0;
    Peer peer(d);
    if (!peer.ok()) return -1.0;
    return bench_time::once([&] { return peer.once(d) >= 0; });
  });
  return true;
}();

// Registered ahead of the peer, which prints on the same printer, because this case reads that
// printer's page count.
BENCHMARK(BM_Tarvex_APIPrintTiled)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Peer_PrintImageSheets)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

TARVEX_BENCH_MAIN()
