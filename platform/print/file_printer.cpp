// File printers: printer contexts whose pages become PNG files. Each
// printer context keeps its job (started, page open, abort procedure) and,
// for a device that bands, the band it handed out last. Test modes make
// the driver hand out the whole page at once or every band twice, as some
// drivers do.
#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "../gdi/gdistate.h"
#include "printers.h"
#include "tarvexplat/print.h"

namespace {

constexpr int kLargestSide = 32767;

struct Printer {
  PlatFilePrinter spec{};
  uint64_t added = 0;  // order of registration; a replaced printer keeps its place
  std::string folder;
  int mode = PLAT_PRINT_NORMAL;
  int pages = 0;
  int bands = 0;
};

struct Job {
  std::string printer;
  bool inDoc = false;
  bool inPage = false;
  ABORTPROC abort = nullptr;
  // Banding: the next band's top row, and whether the current band is
  // handed out a second time next.
  int nextTop = 0;
  bool repeat = false;
  RECT last{0, 0, 0, 0};
  bool done = false;
};

struct PrintState {
  std::mutex lock;
  std::map<std::string, Printer> printers;
  std::map<HDC, Job> jobs;
  uint64_t nextAdded = 0;
};

PrintState& printState() {
  static PrintState* s = new PrintState;  // lives as long as the process
  return *s;
}

bool banding(const Printer& p) { return (p.spec.rasterCaps & RC_BANDING) != 0; }

int bandHeight(const Printer& p) {
  const int h = p.spec.bandHeight > 0 ? p.spec.bandHeight : (p.spec.height + 3) / 4;
  return std::max(1, h);
}

// Asks the job's abort procedure; false ends the job.
bool keepGoing(HDC dc, ABORTPROC abort) { return abort == nullptr || abort(dc, 0) != FALSE; }

}  // namespace

std::vector<std::string> platprint::filePrinterNames() {
  PrintState& s = printState();
  std::lock_guard<std::mutex> g(s.lock);
  std::vector<std::pair<uint64_t, std::string>> byOrder;
  for (const auto& [name, p] : s.printers) byOrder.emplace_back(p.added, name);
  std::sort(byOrder.begin(), byOrder.end());
  std::vector<std::string> names;
  for (auto& entry : byOrder) names.push_back(std::move(entry.second));
  return names;
}

extern "C" {

PLAT_API int plat_AddFilePrinter(const char* name, const PlatFilePrinter* printer) {
  if (name == nullptr || name[0] == '\0' || printer == nullptr) return -1;
  if (printer->width < 1 || printer->height < 1 || printer->width > kLargestSide || printer->height > kLargestSide)
    return -1;
  PrintState& s = printState();
  std::lock_guard<std::mutex> g(s.lock);
  Printer p;
  p.spec = *printer;
  p.folder = printer->folder != nullptr ? printer->folder : ".";
  p.spec.folder = nullptr;
  auto known = s.printers.find(name);
  p.added = known != s.printers.end() ? known->second.added : s.nextAdded++;
  s.printers[name] = p;
  return 0;
}

PLAT_API int plat_SetPrinterTestMode(const char* name, int mode) {
  PrintState& s = printState();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = name != nullptr ? s.printers.find(name) : s.printers.end();
  if (it == s.printers.end()) return -1;
  it->second.mode = mode;
  return 0;
}

PLAT_API int plat_PrinterPages(const char* name) {
  PrintState& s = printState();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = name != nullptr ? s.printers.find(name) : s.printers.end();
  return it == s.printers.end() ? -1 : it->second.pages;
}

PLAT_API int plat_PrinterBands(const char* name) {
  PrintState& s = printState();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = name != nullptr ? s.printers.find(name) : s.printers.end();
  return it == s.printers.end() ? -1 : it->second.bands;
}

PLAT_API void plat_ResetPrinters(void) {
  PrintState& s = printState();
  std::lock_guard<std::mutex> g(s.lock);
  s.printers.clear();
}

PLAT_API HDC CreateDC(const char* driver, const char* device, const char* output, const void* devMode) {
  (void)driver;
  (void)output;
  (void)devMode;
  PlatFilePrinter spec{};
  {
    PrintState& s = printState();
    std::lock_guard<std::mutex> g(s.lock);
    auto it = device != nullptr ? s.printers.find(device) : s.printers.end();
    if (it == s.printers.end()) return nullptr;
    spec = it->second.spec;
  }
  platgdi::PrinterCaps caps;
  caps.width = spec.width;
  caps.height = spec.height;
  caps.bits = spec.bitsPerPixel <= 1 ? 1 : (spec.bitsPerPixel <= 8 ? 8 : 24);
  caps.dpiX = spec.dpiX > 0 ? spec.dpiX : 300;
  caps.dpiY = spec.dpiY > 0 ? spec.dpiY : 300;
  caps.rasterCaps = spec.rasterCaps;
  HDC dc = platgdi::createPrinterDc(caps);
  if (dc == nullptr) return nullptr;
  PrintState& s = printState();
  std::lock_guard<std::mutex> g(s.lock);
  Job job;
  job.printer = device;
  s.jobs[dc] = job;
  return dc;
}

PLAT_API int SetAbortProc(HDC dc, ABORTPROC proc) {
  PrintState& s = printState();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.jobs.find(dc);
  if (it == s.jobs.end()) return SP_ERROR;
  it->second.abort = proc;
  return 1;
}

PLAT_API int StartDoc(HDC dc, const DOCINFO* info) {
  (void)info;
  PrintState& s = printState();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.jobs.find(dc);
  if (it == s.jobs.end() || it->second.inDoc) return SP_ERROR;
  it->second.inDoc = true;
  it->second.inPage = false;
  return 1;
}

PLAT_API int EndDoc(HDC dc) {
  PrintState& s = printState();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.jobs.find(dc);
  if (it == s.jobs.end() || !it->second.inDoc) return SP_ERROR;
  it->second.inDoc = it->second.inPage = false;
  return 1;
}

PLAT_API int AbortDoc(HDC dc) {
  PrintState& s = printState();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.jobs.find(dc);
  if (it == s.jobs.end()) return SP_ERROR;
  it->second.inDoc = it->second.inPage = false;
  return 1;
}

PLAT_API int StartPage(HDC dc) {
  {
    PrintState& s = printState();
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.jobs.find(dc);
    if (it == s.jobs.end() || !it->second.inDoc || it->second.inPage) return SP_ERROR;
    Job& j = it->second;
    j.inPage = true;
    j.nextTop = 0;
    j.repeat = false;
    j.done = false;
    j.last = RECT{0, 0, 0, 0};
  }
  return platgdi::newPrinterPage(dc) ? 1 : SP_ERROR;
}

PLAT_API int EndPage(HDC dc) {
  ABORTPROC abort = nullptr;
  std::string path;
  {
    PrintState& s = printState();
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.jobs.find(dc);
    if (it == s.jobs.end() || !it->second.inPage) return SP_ERROR;
    it->second.inPage = false;
    abort = it->second.abort;
    auto p = s.printers.find(it->second.printer);
    if (p == s.printers.end()) return SP_ERROR;
    p->second.pages += 1;
    path = p->second.folder + "/page-" + std::to_string(p->second.pages) + ".png";
  }
  if (!keepGoing(dc, abort)) {
    AbortDoc(dc);
    return SP_APPABORT;
  }
  return plat_CaptureDcPng(dc, path.c_str()) == 0 ? 1 : SP_ERROR;
}

PLAT_API int Escape(HDC dc, int escape, int inCount, const void* in, void* out) {
  (void)inCount;
  (void)in;
  if (escape != NEXTBAND || out == nullptr) return SP_ERROR;
  ABORTPROC abort = nullptr;
  RECT band{0, 0, 0, 0};
  {
    PrintState& s = printState();
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.jobs.find(dc);
    if (it == s.jobs.end() || !it->second.inPage) return SP_ERROR;
    Job& j = it->second;
    auto p = s.printers.find(j.printer);
    if (p == s.printers.end()) return SP_ERROR;
    Printer& pr = p->second;
    abort = j.abort;
    const int w = pr.spec.width, h = pr.spec.height;
    if (j.repeat) {
      band = j.last;
      j.repeat = false;
    } else if (!j.done) {
      const bool whole = !banding(pr) || pr.mode == PLAT_PRINT_WHOLE_PAGE;
      const int rows = whole ? h : bandHeight(pr);
      const int top = j.nextTop;
      if (top < h) {
        band = RECT{0, top, w, std::min(h, top + rows)};
        j.nextTop = band.bottom;
        j.repeat = pr.mode == PLAT_PRINT_BANDS_TWICE;
      } else {
        j.done = true;
      }
    }
    j.last = band;
    pr.bands += 1;
  }
  *static_cast<RECT*>(out) = band;
  if (!keepGoing(dc, abort)) return SP_APPABORT;
  return 1;
}

}  // extern "C"
