// File printers: printer contexts whose pages become PNG files and whose
// jobs become PDF files. Each printer context keeps its job (started, page
// open, abort procedure, the PDF pages so far) and, for a device that
// bands, the band it handed out last. Test modes make the driver hand out
// the whole page at once or every band twice, as some drivers do, refuse
// the context, or discard the pages.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "../gdi/gdistate.h"
#include "../internal/platinternal.h"
#include "page_files.h"
#include "printers.h"
#include "tarvexplat/print.h"

namespace {

// The limit applies to both sides alike, so a sheet turned to landscape stays within it as well.
constexpr int kLargestSide = 32767;

// Registering a name again builds a fresh entry that carries over just the place in the order and
// the job count. The test mode, the page and band counts and the last PDF's name start anew.
struct Printer {
  PlatFilePrinter spec{};
  uint64_t added = 0;  // order of registration; a replaced printer keeps its place
  std::string folder;
  int mode = PLAT_PRINT_NORMAL;
  // Counts every page that EndPage closes, also one that is discarded or that the abort procedure
  // then stops.
  int pages = 0;
  int bands = 0;
  int jobs = 0;         // PDF files written
  std::string lastPdf;  // the last one's full name
};

// One per printer context, made by CreateDC and reused for each document started on it. It holds
// its printer by name and looks it up again on each use, so a printer replaced or removed
// meanwhile leaves no dangling pointer.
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
  // Set once the empty band has been answered; further requests get empty bands until StartPage
  // starts over.
  bool done = false;
  // The job's sheets and how they are written.
  std::string title;
  // Depth, resolution and the discard flag are copied when the context is made. Later changes to
  // the printer do not reach them, whereas the banding modes are read anew for each band.
  int bits = 24;
  int dpiX = 300;
  int dpiY = 300;
  bool discard = false;
  std::vector<platprint::PdfPage> pdfPages;
};

// One mutex guards all of it. It is not recursive, so a function must release it before calling an
// abort procedure or another function here that locks.
struct PrintState {
  std::mutex lock;
  std::map<std::string, Printer> printers;
  std::map<HDC, Job> jobs;
  std::map<HANDLE, std::string> opened;  // OpenPrinter handles
  // Starts at 1 so that the first handle differs from null.
  uintptr_t nextHandle = 1;
  uint64_t nextAdded = 0;
  // Owns the text behind the pointer that plat_PrinterLastPdf returns.
  std::string lastPdfAnswer;
};

PrintState& printState() {
  static PrintState* s = new PrintState;  // lives as long as the process
  return *s;
}

bool banding(const Printer& p) { return (p.spec.rasterCaps & RC_BANDING) != 0; }

// Without a height of its own a band is a quarter of the page rounded up, so four bands at most
// cover it: a height of 1001 gives 251, and the fourth band has the remaining 248 rows.
int bandHeight(const Printer& p) {
  const int h = p.spec.bandHeight > 0 ? p.spec.bandHeight : (p.spec.height + 3) / 4;
  return std::max(1, h);
}

// Asks the job's abort procedure; false ends the job.
bool keepGoing(HDC dc, ABORTPROC abort) { return abort == nullptr || abort(dc, 0) != FALSE; }

}  // namespace

// The map is sorted by name, so the registration numbers are used to put the names back in the
// order they were added. Takes the lock itself.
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
  // The caller's string need not outlive this call; the copy in p.folder is the one used.
  p.spec.folder = nullptr;
  auto known = s.printers.find(name);
  // A new number is drawn just for a new name, so replacing a printer does not move it.
  p.added = known != s.printers.end() ? known->second.added : s.nextAdded++;
  if (known != s.printers.end()) p.jobs = known->second.jobs;  // job files are not overwritten
  s.printers[name] = p;
  return 0;
}

// The mode is stored unchecked; a value that matches none of the modes tested for acts like the
// normal one.
PLAT_API int plat_SetPrinterTestMode(const char* name, int mode) {
  PrintState& s = printState();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = name != nullptr ? s.printers.find(name) : s.printers.end();
  if (it == s.printers.end()) return -1;
  it->second.mode = mode;
  return 0;
}

// Gives -1 for a null or unknown name, which keeps it apart from a printer with no pages yet.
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

// Jobs of open contexts stay. Without their printer, EndPage and Escape fail, and EndDoc succeeds
// without writing a file. The handle counter runs on, so an old handle does not match a printer
// opened later.
PLAT_API void plat_ResetPrinters(void) {
  PrintState& s = printState();
  std::lock_guard<std::mutex> g(s.lock);
  s.printers.clear();
  s.opened.clear();
}

PLAT_API HDC CreateDC(const char* driver, const char* device, const char* output, const void* devMode) {
  (void)driver;
  (void)output;
  PlatFilePrinter spec{};
  int mode = PLAT_PRINT_NORMAL;
  {
    // The settings are copied out so that the context can be created without holding the lock.
    PrintState& s = printState();
    std::lock_guard<std::mutex> g(s.lock);
    auto it = device != nullptr ? s.printers.find(device) : s.printers.end();
    if (it == s.printers.end()) return nullptr;
    spec = it->second.spec;
    mode = it->second.mode;
  }
  if (mode == PLAT_PRINT_FAIL_DC) return nullptr;
  // The printer's own orientation holds unless the DEVMODE both flags the field and carries one of
  // the two known values.
  int orientation = spec.orientation == DMORIENT_LANDSCAPE ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  const auto* dm = static_cast<const DEVMODE*>(devMode);
  if (dm != nullptr && (dm->dmFields & DM_ORIENTATION) != 0 &&
      (dm->dmOrientation == DMORIENT_PORTRAIT || dm->dmOrientation == DMORIENT_LANDSCAPE))
    orientation = dm->dmOrientation;
  platgdi::PrinterCaps caps;
  // The registered size is that of the upright sheet. Turning swaps the resolutions along with the
  // sides: 2480 x 3508 at 300 x 600 dpi becomes 3508 x 2480 at 600 x 300.
  const bool turned = orientation == DMORIENT_LANDSCAPE;
  caps.width = turned ? spec.height : spec.width;
  caps.height = turned ? spec.width : spec.height;
  // Rounds to a depth the pages can have: 0 gives 1, 4 gives 8, and both 16 and 32 give 24.
  caps.bits = spec.bitsPerPixel <= 1 ? 1 : (spec.bitsPerPixel <= 8 ? 8 : 24);
  const int dpiX = spec.dpiX > 0 ? spec.dpiX : 300;
  const int dpiY = spec.dpiY > 0 ? spec.dpiY : 300;
  caps.dpiX = turned ? dpiY : dpiX;
  caps.dpiY = turned ? dpiX : dpiY;
  caps.rasterCaps = spec.rasterCaps;
  HDC dc = platgdi::createPrinterDc(caps);
  if (dc == nullptr) return nullptr;
  PrintState& s = printState();
  std::lock_guard<std::mutex> g(s.lock);
  Job job;
  job.printer = device;
  job.bits = caps.bits;
  job.dpiX = caps.dpiX;
  job.dpiY = caps.dpiY;
  job.discard = mode == PLAT_PRINT_DISCARD;
  // Overwrites whatever was kept under the same handle value, so a reused handle starts with a
  // clean job.
  s.jobs[dc] = job;
  return dc;
}

// The procedure belongs to the context, not to one document, and stays set across StartDoc and
// EndDoc. Null removes it, which counts as consent to go on.
PLAT_API int SetAbortProc(HDC dc, ABORTPROC proc) {
  PrintState& s = printState();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.jobs.find(dc);
  if (it == s.jobs.end()) return SP_ERROR;
  it->second.abort = proc;
  return 1;
}

PLAT_API int StartDoc(HDC dc, const DOCINFO* info) {
  PrintState& s = printState();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.jobs.find(dc);
  if (it == s.jobs.end() || it->second.inDoc) return SP_ERROR;
  it->second.inDoc = true;
  it->second.inPage = false;
  it->second.title = info != nullptr && info->lpszDocName != nullptr ? info->lpszDocName : "";
  it->second.pdfPages.clear();
  // The printer's folder is made when its first job starts.
  auto p = s.printers.find(it->second.printer);
  if (p != s.printers.end()) {
    std::error_code ignored;
    std::filesystem::create_directories(p->second.folder, ignored);
  }
  return 1;
}

// The job's PDF is made in memory and put in its place whole: a job that
// ends early leaves no file.
PLAT_API int EndDoc(HDC dc) {
  std::vector<platprint::PdfPage> pages;
  std::string title, path;
  {
    PrintState& s = printState();
    std::lock_guard<std::mutex> g(s.lock);
    auto it = s.jobs.find(dc);
    if (it == s.jobs.end() || !it->second.inDoc) return SP_ERROR;
    Job& j = it->second;
    // The document is closed before anything is written, so a new one can start on this context
    // even if the write fails.
    j.inDoc = j.inPage = false;
    pages.swap(j.pdfPages);
    title = j.title;
    auto p = s.printers.find(j.printer);
    // Nothing to write still counts as success, and no job number is used up.
    if (pages.empty() || j.discard || p == s.printers.end()) return 1;
    // The number is taken under the lock, so two contexts ending jobs on the same printer get
    // different file names.
    p->second.jobs += 1;
    path = p->second.folder + "/job-" + std::to_string(p->second.jobs) + ".pdf";
  }
  const std::vector<unsigned char> pdf = platprint::buildPdf(pages, title);
  if (platint::replaceFile(platint::toPath(path.c_str()), pdf.data(), pdf.size()) != 0) return SP_ERROR;
  PrintState& s = printState();
  std::lock_guard<std::mutex> g(s.lock);
  // The lock was free during the write, so the job and its printer are looked up again. The name
  // is recorded just after a successful write.
  auto it = s.jobs.find(dc);
  if (it != s.jobs.end()) {
    auto p = s.printers.find(it->second.printer);
    if (p != s.printers.end()) p->second.lastPdf = path;
  }
  return 1;
}

// Drops the sheets collected for the PDF; page PNGs already written stay in the folder. It also
// succeeds when no document is open.
PLAT_API int AbortDoc(HDC dc) {
  PrintState& s = printState();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.jobs.find(dc);
  if (it == s.jobs.end()) return SP_ERROR;
  it->second.inDoc = it->second.inPage = false;
  it->second.pdfPages.clear();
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
    // Each page hands out its bands from the top again.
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
  platprint::Sheet sheet;
  bool discard = false;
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
    sheet.bits = it->second.bits;
    sheet.dpiX = it->second.dpiX;
    sheet.dpiY = it->second.dpiY;
    discard = it->second.discard;
  }
  // Asked without the lock, because the procedure is the application's code and may call back into
  // these functions. AbortDoc takes the lock itself.
  if (!keepGoing(dc, abort)) {
    AbortDoc(dc);
    return SP_APPABORT;
  }
  if (discard) return 1;
  if (!platgdi::printerPagePixels(dc, sheet.pixels, sheet.width, sheet.height)) return SP_ERROR;
  std::vector<unsigned char> png;
  platprint::PdfPage page;
  // Both forms are made before the PNG is written, so a sheet that cannot be encoded leaves no
  // file.
  if (!platprint::encodePng(sheet, png) || !platprint::makePdfPage(sheet, page)) return SP_ERROR;
  if (platint::replaceFile(platint::toPath(path.c_str()), png.data(), png.size()) != 0) return SP_ERROR;
  PrintState& s = printState();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.jobs.find(dc);
  // The document may have ended while the lock was free; the page then has no PDF to join.
  if (it == s.jobs.end() || !it->second.inDoc) return SP_ERROR;
  it->second.pdfPages.push_back(std::move(page));
  return 1;
}

PLAT_API long DocumentProperties(HWND window, HANDLE printer, const char* device, DEVMODE* out, const DEVMODE* in,
                                 DWORD mode) {
  (void)window;
  (void)printer;
  PlatFilePrinter spec{};
  {
    PrintState& s = printState();
    std::lock_guard<std::mutex> g(s.lock);
    auto it = device != nullptr ? s.printers.find(device) : s.printers.end();
    if (it == s.printers.end()) return -1;
    spec = it->second.spec;
  }
  // Mode 0 asks for the size of the buffer to provide.
  if (mode == 0) return static_cast<long>(sizeof(DEVMODE));
  if ((mode & DM_OUT_BUFFER) == 0 || out == nullptr) return 1;
  // Filled apart from the caller's buffers and copied at the end, so in and out may be the same
  // structure.
  DEVMODE dm{};
  std::snprintf(dm.dmDeviceName, sizeof dm.dmDeviceName, "%s", device);
  dm.dmSize = sizeof(DEVMODE);
  dm.dmFields = DM_ORIENTATION | DM_COPIES;
  dm.dmOrientation = spec.orientation == DMORIENT_LANDSCAPE ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
  dm.dmCopies = 1;
  if ((mode & DM_IN_BUFFER) != 0 && in != nullptr) {
    if ((in->dmFields & DM_ORIENTATION) != 0 &&
        (in->dmOrientation == DMORIENT_PORTRAIT || in->dmOrientation == DMORIENT_LANDSCAPE))
      dm.dmOrientation = in->dmOrientation;
    if ((in->dmFields & DM_COPIES) != 0 && in->dmCopies > 0) dm.dmCopies = in->dmCopies;
  }
  *out = dm;
  return 1;
}

PLAT_API BOOL OpenPrinter(const char* name, HANDLE* printer, void* defaults) {
  (void)defaults;
  if (printer == nullptr) return FALSE;
  *printer = nullptr;
  PrintState& s = printState();
  std::lock_guard<std::mutex> g(s.lock);
  if (name == nullptr || s.printers.find(name) == s.printers.end()) return FALSE;
  // The handle is a mere number, looked up in the map and not dereferenced.
  HANDLE h = reinterpret_cast<HANDLE>(s.nextHandle++);
  s.opened[h] = name;
  *printer = h;
  return TRUE;
}

PLAT_API BOOL ClosePrinter(HANDLE printer) {
  PrintState& s = printState();
  std::lock_guard<std::mutex> g(s.lock);
  return s.opened.erase(printer) != 0 ? TRUE : FALSE;
}

// Shows no dialog; the answer tells whether the handle is open.
PLAT_API BOOL PrinterProperties(HWND window, HANDLE printer) {
  (void)window;
  PrintState& s = printState();
  std::lock_guard<std::mutex> g(s.lock);
  return s.opened.count(printer) != 0 ? TRUE : FALSE;
}

// The returned text holds until the next call, whichever printer that asks about. An unknown name
// or a printer without a finished PDF gives an empty string.
PLAT_API const char* plat_PrinterLastPdf(const char* name) {
  PrintState& s = printState();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = name != nullptr ? s.printers.find(name) : s.printers.end();
  s.lastPdfAnswer = it != s.printers.end() ? it->second.lastPdf : std::string();
  return s.lastPdfAnswer.c_str();
}

// Answers NEXTBAND alone. The caller repeats it within a page until the band comes back empty.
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
        // With 1000 rows and bands of 300 the tops are 0, 300, 600 and 900, the last band ending
        // at 1000. The next request finds no rows left and gets the empty band.
        band = RECT{0, top, w, std::min(h, top + rows)};
        j.nextTop = band.bottom;
        j.repeat = pr.mode == PLAT_PRINT_BANDS_TWICE;
      } else {
        j.done = true;
      }
    }
    j.last = band;
    // Repeats and the closing empty band count too: a page of four bands adds 5, or 9 when each is
    // handed out twice.
    pr.bands += 1;
  }
  *static_cast<RECT*>(out) = band;
  if (!keepGoing(dc, abort)) return SP_APPABORT;
  return 1;
}

}  // extern "C"
