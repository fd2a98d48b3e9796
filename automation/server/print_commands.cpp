/* Printing, faxing and scanning for clients: a document window printed or
 * faxed without the dialogs, a rectangle of the current page printed, a
 * scan started and stopped, and the scan parameters. Both halves of each
 * pair. */
#include <string.h>

#include <algorithm>
#include <string>

#include "server_internal.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex19.h"
#include "tarvex_properties.h"
#include "tarvexplat/twain.h"

namespace tarvex::api {
namespace {

// The print command of the frame's menu.
constexpr WPARAM kPrintMenuCommand = 1032;
// The system's text property of the scan parameters.
constexpr uint32_t kSystem = 0xFFFFFFFFu;
// The job name place of a fax (the longest file name and more).
constexpr size_t kJobName = 260;
// The phone number field of a fax request block.
constexpr size_t kPhoneField = 50;
// Request block offsets.

struct PrintArgs {
  int32_t options = 0, showDialog = 0, pageMode = 0, first = 0, last = 0, copies = 0, extent = 0;
  int32_t tiling = -1, scaleKind = -1, orientationKind = -1, banner = 0;
};

int32_t printDocwin(uint32_t id, const PrintArgs& a) {
  DocwinData* w = docwinById(id);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  if (a.showDialog != 0) {
    // The user finishes the print in the menu command's dialog.
    PostMessage(COM_GetFrameWnd(), WM_COMMAND, kPrintMenuCommand, 0);
    return API_OK;
  }
  const int16_t r = PRN_APIPrint(docwinViewWindow(w), w, a.options, a.pageMode, a.first, a.last, a.copies, a.extent,
                                 a.tiling, a.scaleKind, a.orientationKind, static_cast<int16_t>(a.banner));
  return r == 0 ? API_OK : API_ERR_FAILED;
}

int32_t printArea(uint32_t id, int32_t flag, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t banner) {
  DocwinData* w = docwinById(id);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  void* page = w->currentPage;
  if (page == nullptr) return API_ERR_NO_OBJECT;
  void* v = DOC_GetView(w, page);
  if (v == nullptr || OBJ_GetClass(v) != OBJCLASS_PAGE_VIEW) return API_ERR_NO_OBJECT;
  const MplRect extent = static_cast<PageViewData*>(v)->display.dspExtent;
  if (extent.x1 == extent.x0 || extent.y1 == extent.y0) return API_ERR_INVALID_ARGUMENT;
  int32_t ax = 0, ay = 0, bx = 0, by = 0;
  if (mapRelative(extent, flag, x0, y0, &ax, &ay) != API_OK || mapRelative(extent, flag, x1, y1, &bx, &by) != API_OK)
    return API_ERR_INVALID_ARGUMENT;
  const int32_t rectangle[4] = {ax, bx, ay, by};
  return PRN_PrintArea(w, page, rectangle, banner) == 0 ? API_OK : API_ERR_FAILED;
}

struct FaxArgs {
  int32_t pageMode = 0, first = 0, last = 0, extent = 0, quality = 0, tiling = 0, scaleKind = 0,
          orientationKind = 0;
};

int32_t faxDocwin(uint32_t id, const char* phone, const FaxArgs& a, char* jobName) {
  DocwinData* w = docwinById(id);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  const int16_t r = PRN_APIFax(&w->guiRef, w, phone, a.pageMode, a.first, a.last, a.extent, a.quality, a.tiling,
                               a.scaleKind, a.orientationKind, jobName);
  return r == 0 ? API_OK : API_ERR_FAILED;
}

int32_t startScan(uint32_t id) {
  HWND target = nullptr;
  DocwinData* w = docwinById(id);
  if (w != nullptr)
    target = docwinViewWindow(w);
  else if (id != 0)
    return API_ERR_NO_DOCWIN;
  if (TSI_ShowScanUI(1) != 0) return API_ERR_FAILED;
  return TSI_StartScan(target) != 0 ? API_ERR_FAILED : API_OK;
}

int32_t stopScan() { return TSI_StopScan() != 0 ? API_ERR_FAILED : API_OK; }

}  // namespace

int32_t plainPrintDocumentWindow(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kPrintDocumentWindow;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 26)) return API_ERR_INVALID_ARGUMENT;
  PrintArgs a;
  a.options = b.get16(row.at("p1"));
  a.showDialog = b.get16(row.at("p2"));
  a.pageMode = b.get16(row.at("p3"));
  a.first = b.get16(row.at("p4"));
  a.last = b.get16(row.at("p5"));
  a.copies = b.get16(row.at("p6"));
  a.extent = b.get16(row.at("p7"));
  a.tiling = static_cast<int16_t>(b.get16(row.at("p8")));
  a.scaleKind = static_cast<int16_t>(b.get16(row.at("p9")));
  a.orientationKind = static_cast<int16_t>(b.get16(row.at("p10")));
  a.banner = static_cast<int16_t>(b.get16(row.at("p11")));
  return printDocwin(b.get32(row.at("docwin")), a);
}

int32_t plainPrintAreaDocumentWindow(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kPrintAreaDocumentWindow;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 24)) return API_ERR_INVALID_ARGUMENT;
  return printArea(b.get32(row.at("docwin")), b.get16(row.at("p1")), static_cast<int32_t>(b.get32(row.at("p2"))),
                   static_cast<int32_t>(b.get32(row.at("p3"))), static_cast<int32_t>(b.get32(row.at("p4"))),
                   static_cast<int32_t>(b.get32(row.at("p5"))), static_cast<int16_t>(b.get16(row.at("p6"))));
}

int32_t plainFaxDocumentWindow(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kFaxDocumentWindow;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 70)) return API_ERR_INVALID_ARGUMENT;
  // The number must end inside its field.
  const char* field = reinterpret_cast<const char*>(b.at(row.at("faxNumber")));
  const size_t length = strnlen(field, kPhoneField);
  if (length == kPhoneField) return API_ERR_INVALID_ARGUMENT;
  const std::string phone(field, length);
  FaxArgs a;
  a.pageMode = b.get16(row.at("p1"));
  a.first = b.get16(row.at("p2"));
  a.last = b.get16(row.at("p3"));
  a.extent = b.get16(row.at("p4"));
  a.quality = b.get16(row.at("p5"));
  a.tiling = static_cast<int16_t>(b.get16(row.at("p6")));
  a.scaleKind = static_cast<int16_t>(b.get16(row.at("p7")));
  a.orientationKind = static_cast<int16_t>(b.get16(row.at("p8")));
  char job[kJobName] = {};
  const int32_t r = faxDocwin(b.get32(row.at("docwin")), phone.c_str(), a, job);
  if (r == API_OK) {
    // The job file's name replaces the request from the window id on, cut
    // to what the block holds.
    const size_t room = b.size() - blocks::kArgs;
    const size_t n = std::min(strlen(job), room - 1);
    b.putBytes(blocks::kArgs, job, n);
    b.putBytes(blocks::kArgs + n, "", 1);
  }
  return r;
}

int32_t plainStartScan(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kStartScan;
  ApiBlock b(block);
  if (!b.holds(row.at("p1"), 4)) return API_ERR_INVALID_ARGUMENT;
  return startScan(b.get32(row.at("p1")));
}

int32_t plainStopScan(unsigned char*, uint32_t) { return stopScan(); }

}  // namespace tarvex::api

using namespace tarvex::api;

extern "C" {

TARVEX_API int32_t DDE_PRINTDOCWIN(int32_t argc, char** argv, char*) {
  if (argc < 7 || argc > 11) return API_ERR_ARGUMENT_COUNT;
  PrintArgs a;
  a.pageMode = argShort(argv[1]);
  a.first = argShort(argv[2]);
  a.last = argShort(argv[3]);
  a.copies = argShort(argv[4]);
  a.showDialog = argShort(argv[5]);
  a.extent = argShort(argv[6]);
  if (argc > 7) a.tiling = argShort(argv[7]);
  if (argc > 8) a.scaleKind = argShort(argv[8]);
  if (argc > 9) a.orientationKind = argShort(argv[9]);
  if (argc > 10) a.banner = argShort(argv[10]);
  return printDocwin(argId(argv[0]), a);
}

TARVEX_API int32_t DDE_PRINTAREADOCWIN(int32_t argc, char** argv, char*) {
  if (argc < 6 || argc > 7) return API_ERR_ARGUMENT_COUNT;
  return printArea(argId(argv[0]), argShort(argv[1]), static_cast<int32_t>(argId(argv[2])),
                   static_cast<int32_t>(argId(argv[3])), static_cast<int32_t>(argId(argv[4])),
                   static_cast<int32_t>(argId(argv[5])), argc == 7 ? argShort(argv[6]) : 0);
}

TARVEX_API int32_t DDE_FAXDOCWIN(int32_t argc, char** argv, char* result) {
  if (argc != 10) return API_ERR_ARGUMENT_COUNT;
  FaxArgs a;
  a.pageMode = argShort(argv[2]);
  a.first = argShort(argv[3]);
  a.last = argShort(argv[4]);
  a.extent = argShort(argv[5]);
  a.quality = argShort(argv[6]);
  a.tiling = argShort(argv[7]);
  a.scaleKind = argShort(argv[8]);
  a.orientationKind = argShort(argv[9]);
  char job[kJobName] = {};
  const int32_t r = faxDocwin(argId(argv[0]), argv[1] != nullptr ? argv[1] : "", a, job);
  if (r == API_OK) api_WriteResult(result, "FaxDocwin", "\"%s\"", job);
  return r;
}

TARVEX_API int32_t DDE_STARTSCAN(int32_t argc, char** argv, char*) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  return startScan(argId(argv[0]));
}

TARVEX_API int32_t DDE_STOPSCAN(int32_t argc, char**, char*) {
  if (argc != 0) return API_ERR_ARGUMENT_COUNT;
  return stopScan();
}

TARVEX_API int32_t DDE_SETSCANPARAMETER(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  const auto number = static_cast<uint16_t>(argShort(argv[0]));
  return setPropertyText(kSystem, API_PROP_SCAN_PARAMETER, number, argv[1] != nullptr ? argv[1] : "");
}

TARVEX_API int32_t DDE_GETSCANPARAMETER(int32_t argc, char** argv, char* result) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  std::string text;
  const int32_t r = propertyText(kSystem, API_PROP_SCAN_PARAMETER, static_cast<uint16_t>(argShort(argv[0])), &text);
  if (r == API_OK) api_WriteResult(result, "GetScanParameter", "%s", text.c_str());
  return r;
}

// The system keeps no scan output name: accepted and without effect.
TARVEX_API int32_t DDE_SETSCANOUTPUTFILENAME(int32_t argc, char**, char*) {
  return argc != 2 ? API_ERR_ARGUMENT_COUNT : API_OK;
}

}  // extern "C"
