// Printing to a plot server and to FileNet print. A plot server is an
// outside program that takes page images in raster files and a job file
// listing them; this file writes the job file (seven header lines, then a
// DELETE and a FILE line per page image), renders each page into a raster
// file of the plot device's format or sends a saved raster layer's own
// file, moves the finished job into place and starts the program. Without
// job files ("Old Print Ver" 1) the program is started once per page
// image. FileNet print renders each page into a tiled FileNet file left in
// the document directory for automation clients.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "print_internal.h"
#include "tarvex00.h"
#include "tarvex01.h"
#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex09.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex19.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "tarvexplat.h"
#include "tarvex_properties.h"

namespace tarvex::prn {

namespace {

constexpr char kSource[] = "prtremot.c";
constexpr int32_t kRoutine = 1904;
constexpr uint32_t kRemotePrintNotification = 2518;
// The direct command line's budget, and what must stay for the banner.
constexpr size_t kLineBudget = 127;
constexpr size_t kBeforeBannerBudget = 124;

// The run's job: its file and the page images made for it.
struct JobState {
  std::string file;
  std::vector<std::string> made;
};

JobState& job() {
  static JobState j;
  return j;
}

// Header format and data type of the plot device's "Format".
struct PlotFormat {
  HeaderFormatId header;
  RasterDataType data;
};

PlotFormat plotFormat(int32_t format) {
  switch (format) {
    case 3: return {HeaderFormatId::TiffLsb, RasterDataType::G4MonoMsb};
    case 6: return {HeaderFormatId::Pcx, RasterDataType::Pcx};
    case 11: return {HeaderFormatId::TiffLsb, RasterDataType::G3Msb};
    case 13: return {HeaderFormatId::TiffMsb, RasterDataType::G4MonoMsb};
    case 14: return {HeaderFormatId::TiffMsb, RasterDataType::G3Msb};
    default: return {HeaderFormatId::CalsType1, RasterDataType::G4MonoMsb};
  }
}

const PrinterEntry* plotDevice() {
  const auto* prefs = static_cast<const PrintPrefs*>(CFG_GetDefaults(CFG_GROUP_PRINT, 0));
  return prefs != nullptr ? prefs->current : nullptr;
}

std::string documentDirectory() {
  CFG_GetDefaults(CFG_GROUP_FILE, 0);  // read before its directory is asked for
  const char* d = CFG_GetDrawingsDir();
  return existingDirectory(d != nullptr ? d : "");
}

// Where page images go: "Server Dir", else the document directory.
std::string pageDirectory() {
  const auto* prefs = static_cast<const PrintPrefs*>(CFG_GetDefaults(CFG_GROUP_PRINT, 0));
  if (prefs != nullptr && prefs->serverDir[0] != '\0' && FLR_IsDir(prefs->serverDir) != 0) return prefs->serverDir;
  return documentDirectory();
}

std::string bannerText(const PrinterEntry* device) {
  const std::string b = device != nullptr ? jobValue(device->banner) : std::string();
  return b.empty() ? "." : b;
}

char timestampLetter(const PrinterEntry* device) { return device != nullptr && device->timestamp == 1 ? 'Y' : 'N'; }

bool appendLines(const std::string& file, const std::vector<std::string>& lines) {
  std::ofstream out(file, std::ios::binary | std::ios::app);
  for (const std::string& l : lines) out << l << "\r\n";
  out.flush();
  return static_cast<bool>(out);
}

// The argument array of the direct command line, its banner cut so that
// the line as the plot server's command line had it holds 127 characters;
// false when the part before the banner already holds more than 124.
bool directArguments(const PrintDocwin* print, const PrinterEntry* device, const std::string& file, bool temporary,
                     std::vector<std::string>& args) {
  const std::string exec = device != nullptr ? device->exec : "";
  const std::string copies = std::to_string(print->copies);
  const std::string scale = device != nullptr ? jobValue(device->scale) : "";
  args = {file, "0", temporary ? "Y" : "N", jobValue(print->device), copies, scale};
  size_t before = exec.size();
  for (const std::string& a : args) before += 1 + a.size();
  if (before > kBeforeBannerBudget) return false;
  std::string banner = bannerText(device);
  const size_t room = kLineBudget - before - 1 - 2;  // the blank before it, then " Y"
  if (banner.size() > room) banner.resize(room);
  args.push_back(banner);
  args.push_back(std::string(1, timestampLetter(device)));
  return true;
}

int32_t sendRemotePage(PrintDocwin* print, const std::string& file, bool temporary, const char* jobFile) {
  if (jobFile != nullptr)
    return appendLines(jobFile, {std::string("DELETE ") + (temporary ? "Y" : "N"), "FILE " + jobValue(file)}) ? 0 : -1;
  const PrinterEntry* device = plotDevice();
  std::vector<std::string> args;
  if (!directArguments(print, device, file, temporary, args)) return -1;
  return startProgram(device != nullptr ? device->exec : "", args) ? 0 : -1;
}

// The display block of a page rendered into a file.
DisplayBlock* fileDisplay(PrintDocwin* print, void* page, int32_t extent) {
  auto* d = tarvex::tslViewGet<VPROP_DISPLAY>(print, page);
  if (d == nullptr) return nullptr;
  if (extent != PRN_EXTENT_AS_DISPLAYED) {
    d->dspRotation = 0;
    d->dspMirror = 0;
    d->dspView = d->dspExtent;
  }
  d->dspScale = 1.0f;
  d->dspAspect = 1.0f;
  d->dspDisplayMode = 0x4000;
  d->dspRowColumn = 0;
  return d;
}

// A header of the format, from the document window's active raster layer
// when there is one; null after message 2559 or 2560.
RastHeaderObject* pageHeader(PrintDocwin* print, void* page, HeaderFormatId format) {
  RastHeaderObject* h = HEL_AllocateHeader();
  if (h == nullptr) {
    MSG_LogMsg_Named(kRoutine, MSG_HEADER_FAILED, 0, 0, kSource, __LINE__);
    return nullptr;
  }
  void* raster = tarvex::docViewGet<VPROP_RASTER_LAYER>(print->docwin, page);
  auto* source = raster != nullptr ? tarvex::docGet<PROP_RASTER_HEADER>(raster) : nullptr;
  const int32_t r = source != nullptr ? HEL_CopyHeader(source, h, static_cast<int32_t>(format))
                                      : HEL_NewHeader(h, static_cast<int32_t>(format));
  if (r != 0) {
    MSG_LogMsg_Named(kRoutine, MSG_HEADER_COPY_FAILED, 0, 0, kSource, __LINE__);
    HEL_FreeHeader(h);
    return nullptr;
  }
  h->info.formatId = static_cast<int32_t>(format);
  // The page is drawn afresh in the pipeline's form, ink as set bits,
  // whatever polarity the layer's own file has: the image is written with
  // polarity 0, else a min-is-black source gives a negative page image.
  h->info.polarity = 0;
  return h;
}

bool anyVectorShown(PrintDocwin* print, void* page) {
  for (void* c = OBJ_GetFirstChild(page); c != nullptr; c = OBJ_GetNextSibling(c)) {
    if (OBJ_GetClass(c) != OBJCLASS_LAYER || TSL_GetViewProperty(print, c, VPROP_SHOWN) == 0) continue;
    const intptr_t kind = DOC_GetProperty(c, PROP_KIND);
    if (kind >= 2 && kind <= 8) return true;
  }
  return false;
}

// The layer's own file when it may go to the plot server as it is.
bool ownFileOf(void* page, int32_t extent, const PlotFormat& f, std::string& name) {
  if (extent != PRN_EXTENT_ACTIVE_RASTER) return false;
  for (void* c = OBJ_GetFirstChild(page); c != nullptr; c = OBJ_GetNextSibling(c)) {
    if (OBJ_GetClass(c) != OBJCLASS_LAYER) continue;
    const intptr_t kind = DOC_GetProperty(c, PROP_KIND);
    if (kind != 1 && kind != 10) continue;
    auto* h = tarvex::docGet<PROP_RASTER_HEADER>(c);
    const auto* file = tarvex::docGet<PROP_FILE_RECORD>(c);
    if (h == nullptr || file == nullptr) return false;
    if (h->info.formatId != static_cast<int32_t>(f.header) || h->info.dataType != static_cast<int32_t>(f.data))
      return false;
    if (ACL_IsState(file, 1, 0) == 0) return false;
    char full[4096] = {};
    if (FLR_FullFileName(full, file->directory, file->fileName) != 0) return false;
    name = full;
    return true;
  }
  return false;
}

// The banner band of a page image: measured on a banner of a large sheet at
// 1200 dpi, then built as wide as the drawing at the image's density, the
// merge setting its header above the drawing and its footer below. False
// when the banner holds no formatted text or is too large.
bool bannerForImage(PrintDocwin* print, const DisplayBlock& d, int32_t xResolution, int32_t yResolution,
                    int32_t pageNumber, int32_t lastPage) {
  constexpr int32_t kMeasureWidth = 11719, kMeasureHeight = 15338, kMeasureDpi = 1200;
  prn_BuildBannerLayer(print, print, 1, 1, 0, 0, 1, kMeasureWidth, kMeasureHeight, kMeasureDpi, kMeasureDpi);
  void* text = bannerFormattedText(print->bannerLayer);
  if (text == nullptr) return false;
  const int64_t bandsPoints =
      (int64_t{std::max(0, ETX_FtxtQueryHeaderSize(text))} + std::max(0, ETX_FtxtQueryFooterSize(text))) / 20;
  const MplRect& c = d.dspView;
  const int64_t widthPoints = (int64_t{c.x1} - c.x0 + 1) * 72 / 1200;
  const int64_t heightPoints = (int64_t{c.y1} - c.y0 + 1) * 72 / 1200 + bandsPoints;
  if (widthPoints < 1 || widthPoints > 0x7FFFFF || heightPoints > 0x7FFFFF) return false;
  return prn_BuildBannerLayer(print, print, pageNumber, lastPage, 1, 1, 1, static_cast<int32_t>(widthPoints),
                              static_cast<int32_t>(heightPoints), xResolution, yResolution) == 0;
}

using Renderer = int32_t (*)(void*, Stream*, RastHeaderObject*, void*, int32_t*, intptr_t);

// Renders the page into the file; 0, -1 or the user's abort as aborted.
int32_t renderInto(Renderer render, PrintDocwin* print, const std::string& file, RastHeaderObject* h, void* page,
                   intptr_t progress, bool& aborted) {
  FileSpec spec{};
  Stream* s = nullptr;
  if (flr_PathToFileSpec(file.c_str(), &spec) != 0 || FLR_OpenFile(&spec, FLR_MODE_CREATE, &s) != 0) {
    MSG_LogMsg_Named(kRoutine, MSG_CANNOT_OPEN_FILE, reinterpret_cast<intptr_t>(file.c_str()), 0, kSource, __LINE__);
    return -1;
  }
  int32_t abortSlot = 0;
  const int32_t r = render(print, s, h, page, &abortSlot, progress);
  FLR_Close(s);
  aborted = abortSlot != 0;
  return r;
}

}  // namespace

}  // namespace tarvex::prn

extern "C" {

TARVEX_API int32_t prn_OpenPrintJob(PrintDocwin* print, struct PrintPrefs* prefs, char* jobFile, size_t size) {
  using namespace tarvex::prn;
  job() = JobState{};
  if (print == nullptr || prefs == nullptr || jobFile == nullptr || size == 0) return -1;
  jobFile[0] = '\0';
  std::string directory = prefs->serverDir;
  if (directory.empty()) directory = documentDirectory();
  directory = existingDirectory(directory);
  std::string name;
  if (!makeUniqueFile(directory, "tmp", name)) return -1;
  const PrinterEntry* device = prefs->current;
  const std::vector<std::string> header = {
      "BANNER " + bannerText(device),
      "COPIES " + std::to_string(print->copies),
      "FORMAT CALS TypeI",
      std::string("TIMESTAMP ") + timestampLetter(device),
      "SCALE " + (device != nullptr ? jobValue(device->scale) : std::string()),
      "DEVICE " + jobValue(print->device),
      "ID " + jobValue(print->title),
  };
  if (!appendLines(name, header) || name.size() >= size) {
    std::remove(name.c_str());
    return -1;
  }
  job().file = name;
  std::snprintf(jobFile, size, "%s", name.c_str());
  return 0;
}

TARVEX_API int32_t prn_FinishPrintJob(PrintDocwin* print, struct PrintPrefs* prefs, const char* jobFile) {
  using namespace tarvex::prn;
  (void)print;
  if (jobFile == nullptr || prefs == nullptr) return -1;
  const std::string final = jobIntoPlace(jobFile);
  if (final.empty()) return -1;
  job() = JobState{};
  const PrinterEntry* device = prefs->current;
  return startProgram(device != nullptr ? device->exec : "", {final}) ? 0 : -1;
}

// Only the page images this run made and listed with "DELETE Y" go, by
// their full names, with the job file.
TARVEX_API void prn_DiscardPrintJob(const char* jobFile) {
  using namespace tarvex::prn;
  if (jobFile == nullptr) return;
  const int32_t mode = MSG_GetCurMode();
  MSG_ChangeMode(1);
  std::ifstream in(jobFile, std::ios::binary);
  if (in) {
    bool deletable = false;
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() > 199) line.resize(199);
      if (line.rfind("DELETE ", 0) == 0) deletable = line.size() > 7 && line[7] == 'Y';
      if (line.rfind("FILE ", 0) != 0 || !deletable) continue;
      const std::string name = line.substr(5);
      for (const std::string& made : job().made)
        if (made == name) std::remove(name.c_str());
    }
    in.close();
    std::remove(jobFile);
  }
  job() = JobState{};
  MSG_ChangeMode(mode);
}

TARVEX_API int32_t prn_RemotePrintPage(PrintDocwin* print, void* page, int32_t extent, const char* jobFile,
                                       intptr_t progress, int32_t pageNumber, int32_t lastPage) {
  using namespace tarvex::prn;
  if (print == nullptr || page == nullptr) return -1;
  const PrinterEntry* device = plotDevice();
  const PlotFormat f = plotFormat(device != nullptr ? device->format : 1);
  std::string own;
  if (ownFileOf(page, extent, f, own)) {
    QEL_UPDATE_Hit(progress);
    if (sendRemotePage(print, own, false, jobFile) != 0) {
      MSG_LogMsg_Named(kRoutine, MSG_REMOTE_SEND_FAILED, 0, 0, kSource, __LINE__);
      return -1;
    }
    return 0;
  }
  DisplayBlock* d = fileDisplay(print, page, extent);
  if (d == nullptr) return -1;
  std::string file;
  if (!makeUniqueFile(pageDirectory(), "tmp", file)) return -1;
  RastHeaderObject* h = pageHeader(print, page, f.header);
  if (h == nullptr) {
    std::remove(file.c_str());
    return -1;
  }
  HEL_SetHeaderData(h, static_cast<int32_t>(f.data));
  h->info.dataType = static_cast<int32_t>(f.data);
  if (h->info.xResolution <= 0 || h->info.yResolution <= 0) h->info.xResolution = h->info.yResolution = 200;
  const float aspect = anyVectorShown(print, page) ? 1.0f
                                                   : static_cast<float>(double(h->info.xResolution) / h->info.yResolution);
  d->dspAspect = aspect;
  d->dspScale = static_cast<float>(h->info.xResolution / aspect / 1200.0);
  // The image is merged at the x resolution across and x resolution over
  // the aspect down: the banner is drawn at that density.
  if (print->banner != 0 &&
      !bannerForImage(print, *d, h->info.xResolution, static_cast<int32_t>(h->info.xResolution / aspect), pageNumber,
                      lastPage)) {
    std::remove(file.c_str());
    HEL_FreeHeader(h);
    return -1;
  }
  bool aborted = false;
  const int32_t r = renderInto(PIL_TarvexPrint, print, file, h, page, progress, aborted);
  if (r != 0) {
    std::remove(file.c_str());
    HEL_FreeHeader(h);
    if (aborted) return PRN_USER_ABORT;
    MSG_LogMsg_Named(kRoutine, MSG_REMOTE_IMAGE_FAILED, 0, 0, kSource, __LINE__);
    return -1;
  }
  HEL_FreeHeader(h);
  job().made.push_back(file);
  if (sendRemotePage(print, file, true, jobFile) != 0) {
    MSG_LogMsg_Named(kRoutine, MSG_REMOTE_SEND_FAILED, 0, 0, kSource, __LINE__);
    std::remove(file.c_str());
    return -1;
  }
  return 0;
}

TARVEX_API int32_t prn_FileNetPrintPage(PrintDocwin* print, void* page, int32_t extent, intptr_t progress) {
  using namespace tarvex::prn;
  if (print == nullptr || page == nullptr) return -1;
  DisplayBlock* d = fileDisplay(print, page, extent);
  if (d == nullptr) return -1;
  std::string file;
  if (!makeUniqueFile(documentDirectory(), "tmp", file)) return -1;
  RastHeaderObject* h = pageHeader(print, page, HeaderFormatId::FileNet);
  if (h == nullptr) {
    std::remove(file.c_str());
    return -1;
  }
  HEL_SetHeaderData(h, static_cast<int32_t>(RasterDataType::FileNetTiled));
  h->info.dataType = static_cast<int32_t>(RasterDataType::FileNetTiled);
  h->info.tileWidth = h->info.tileLength = 1024;
  if (h->info.xResolution <= 0 || h->info.yResolution <= 0) h->info.xResolution = h->info.yResolution = 200;
  d->dspScale = static_cast<float>(h->info.xResolution / 1200.0);
  bool aborted = false;
  const int32_t r = renderInto(PIL_FileNetPrint, print, file, h, page, progress, aborted);
  HEL_FreeHeader(h);
  if (r != 0) {
    std::remove(file.c_str());
    if (aborted) return -2;
    MSG_LogMsg_Named(kRoutine, MSG_REMOTE_IMAGE_FAILED, 0, 0, kSource, __LINE__);
    return -1;
  }
  if (API_NotifyRequired(kRemotePrintNotification) != 0) API_NotifyRemotePrint(print, file.c_str());
  return 0;
}

}  // extern "C"
