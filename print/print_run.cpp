// Print runs: the menu's print (with the print dialog), the automation
// clients' print (without), and the print of a rectangle of a page. A run
// creates the print object, fills it from the print preferences, starts the
// spooler document or the plot-server job, prints the pages of its range
// with a progress box, finishes or discards the job and ends the spooler
// document; each page goes to the printer kind's path.
#include <cstdio>
#include <cstring>
#include <string>

#include "print_internal.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex19.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "tarvexplat.h"
#include "tarvex_properties.h"

namespace tarvex::prn {

namespace {

// Carries a print request from the creation of a print object to its destruction. PRN_Print and
// PRN_APIPrint fill the object, leave the page range in the shared PrintMiscVars and hand over to
// runPrint, which goes through printPages and printOnePage to dispatchByKind. PRN_PrintArea
// prepares its single view itself and calls dispatchByKind directly. Between these steps a result
// is 0 for success, PRN_USER_ABORT when the user stopped it, and another value for failure. The
// print object must be destroyed on each way out once it has been created.
constexpr char kSource[] = "print.c";
constexpr int32_t kRoutine = 1901;

PrintPrefs* printPrefs() { return static_cast<PrintPrefs*>(CFG_GetDefaults(CFG_GROUP_PRINT, 0)); }

// Returns an empty string for a null object or one without a name, so the result can go straight
// to "%s" and to the progress box.
const char* nameOf(void* object) {
  const auto* n = object != nullptr ? tarvex::docGet<PROP_NAME>(object) : nullptr;
  return n != nullptr ? n : "";
}

// The parent's name is preferred, and a page without a parent gives its own. A name longer than
// the title field is cut and still terminated.
void setTitle(PrintDocwin* print, void* page) {
  void* parent = OBJ_GetParent(page);
  std::snprintf(print->title, sizeof print->title, "%s", nameOf(parent != nullptr ? parent : page));
}

// The page count of the page's document.
int32_t pageCount(void* page) {
  void* parent = OBJ_GetParent(page);
  // A page without a parent stands alone and counts as one page.
  return parent != nullptr ? DOC_CountPages(DOC_GetFirstPage(OBJ_GetRoot(page), 0)) : 1;
}

}  // namespace

// Gives the print object a view of the page prepared for the extent.
int32_t preparePageView(void* docwin, PrintDocwin* print, void* page, int32_t extent) {
  if (docwin == nullptr || page == nullptr) return -1;
  // A page not yet shown in docwin has no view there, so it is resolved, loaded and given one, in
  // that order, before the print elements are prepared from it.
  if (DOC_GetView(docwin, page) == nullptr) {
    void* resolved = nullptr;
    if (DOC_ResolveUnknown(page, &resolved) < 0) return -1;
    if (resolved != nullptr) page = resolved;
    if (DOC_LoadAllData(page) < 0) return -1;
    if (DOC_NewView(docwin, page) == nullptr) return -1;
  }
  if (COM_NewPrepElems(docwin, print, page, nullptr, nullptr, extent) != 0) return -1;
  auto* d = tarvex::tslViewGet<VPROP_DISPLAY>(print, page);
  if (d == nullptr) return -1;
  // The bounds are inclusive, x range first: a display 800 wide and 600 high gives {0, 799, 0,
  // 599}.
  d->dspClipRect = MplRect{0, d->dspWidth - 1, 0, d->dspHeight - 1};
  // Only the as-displayed extent keeps the view's rotation and mirroring; the others start
  // unturned.
  if (extent != PRN_EXTENT_AS_DISPLAYED) {
    d->dspRotation = 0;
    d->dspMirror = 0;
  }
  // This must follow the reset above, which would otherwise wipe out the extra rotation. For an
  // as-displayed print it is added to the rotation already there.
  if (print->printerKind == PRN_KIND_WINDOWS) d->dspRotation = MPL_RotAdd(d->dspRotation, print->extraRotation);
  return 0;
}

// One page by the printer's kind; the banner layer is gone afterwards.
int32_t dispatchByKind(PrintDocwin* print, const char* jobFile, int32_t options, int32_t extent, intptr_t progress,
                       int32_t page, int32_t lastPage) {
  int32_t result = -1;
  switch (print->printerKind) {
    case PRN_KIND_WINDOWS:
      // The Windows path takes no options: a nonzero word gives a warning and result 0, so the
      // page is left out but the run goes on without being marked as failed.
      if (options != 0) {
        MSG_DispWarning_Named(kRoutine, -1, MSG_FEATURE_UNSUPPORTED, 0, 0, kSource, __LINE__);
        result = 0;
        break;
      }
      result = prn_LocalPrintPage(print, progress, page, lastPage);
      // An abort is the user's own choice and is not logged as a failure.
      if (result != 0 && result != PRN_USER_ABORT) MSG_LogMsg_Named(kRoutine, MSG_LOCAL_PRINT_FAILED, 0, 0, kSource, __LINE__);
      break;
    case PRN_KIND_PLOT:
      result = prn_RemotePrintPage(print, print->page, extent, jobFile, progress, page, lastPage);
      if (result != 0 && result != PRN_USER_ABORT) MSG_LogMsg_Named(kRoutine, MSG_API_PRINT_FAILED, 0, 0, kSource, __LINE__);
      break;
    case PRN_KIND_FILENET: {
      const int32_t r = prn_FileNetPrintPage(print, print->page, extent, progress);
      // This path reports an abort as -2. It is translated here so that callers test one value: -2
      // becomes PRN_USER_ABORT, any other nonzero value becomes -1.
      if (r == -2) {
        result = PRN_USER_ABORT;
      } else if (r != 0) {
        MSG_LogMsg_Named(kRoutine, MSG_API_PRINT_FAILED, 0, 0, kSource, __LINE__);
        result = -1;
      } else {
        result = 0;
      }
      break;
    }
    default:
      MSG_DispWarning_Named(kRoutine, -1, MSG_PRINTER_UNSUPPORTED, reinterpret_cast<intptr_t>(print->device), 0,
                            kSource, __LINE__);
      result = -1;
      break;
  }
  // The cases leave by break, not return, so that this runs after success, abort and failure
  // alike.
  prn_DestroyBannerLayer(print);
  return result;
}

// The view has to be ready before the dispatch, which works on print->page. If the preparation
// fails, nothing is dispatched.
int32_t printOnePage(PrintDocwin* print, int32_t options, int32_t extent, const char* jobFile, intptr_t progress,
                     int32_t page, int32_t lastPage) {
  if (preparePageView(print->docwin, print, print->page, extent) != 0) return -1;
  return dispatchByKind(print, jobFile, options, extent, progress, page, lastPage);
}

namespace {

// What a run is told by its caller.
struct RunRequest {
  void* docwin = nullptr;
  int32_t options = 0;
  int32_t extent = PRN_EXTENT_PAGE;
  bool interactive = false;
};

// The pages of the range (or the current page) through printOnePage.
int32_t printPages(PrintDocwin* print, const RunRequest& run, const char* jobFile, intptr_t progress) {
  PrintMiscVars& v = *PRN_GetMiscGlobalVars();
  // Without a range, print->page is printed as it stands, as page 1 of 1.
  if (v.rangeSwitch == 0) return printOnePage(print, run.options, run.extent, jobFile, progress, 1, 1);
  void* pages = DOC_GetPages(DOC_GetFirstPage(OBJ_GetRoot(v.currentPage), 0));
  const int32_t first = v.firstPage, last = v.lastPage;
  // The progress level gets one step per page: pages 3 to 5 make 5 - 3 + 1 = 3 steps, each counted
  // by QEL_UPDATE_Hit below.
  const intptr_t level = QEL_UPDATE_StartLevel(progress, last - first + 1, 3);
  int32_t result = 0;
  for (int32_t i = first; i <= last && result == 0; ++i) {
    // Page numbers start at 1 and list positions at 0, so page 3 is at position 2.
    void* page = OBJ_ListGetObject(pages, static_cast<uint16_t>(i - 1));
    if (page == nullptr) {
      result = -1;
      break;
    }
    // printOnePage takes its page from the print object, so this must be set before the call.
    // After the loop the object still points at the last page tried.
    print->page = page;
    result = printOnePage(print, run.options, run.extent, jobFile, level, i, last);
    QEL_UPDATE_Hit(level);
  }
  QEL_UPDATE_End(level);
  if (pages != nullptr) OBJ_DestroyObject(pages);
  return result;
}

// Opens the job or the spooler document, prints and ends them; the result.
int32_t runPrint(PrintDocwin* print, const RunRequest& run) {
  PrintPrefs* prefs = printPrefs();
  char jobFile[1024] = {};
  // A job file is used only for the plot kind with preferences whose oldPrintVer is not 1. Every
  // other combination, including a plot printer without preferences, opens a local document
  // instead.
  const bool withJob = print->printerKind == PRN_KIND_PLOT && prefs != nullptr && prefs->oldPrintVer != 1;
  if (withJob) {
    if (prn_OpenPrintJob(print, prefs, jobFile, sizeof jobFile) != 0) return -1;
  } else if (prn_StartLocalDoc(print) != 0) {
    return -1;
  }
  void* root = OBJ_GetRoot(print->page);
  const intptr_t progress = QEL_UPDATE_Start(MSG_PROGRESS_PRINTING, nameOf(root), 1, 1);
  int32_t result = printPages(print, run, withJob ? jobFile : nullptr, progress);
  QEL_UPDATE_End(progress);
  if (withJob) {
    // A job is finished only when the whole range was printed; an abort discards it just as a
    // failure does. If finishing fails, a good result turns into -1.
    if (result != 0)
      prn_DiscardPrintJob(jobFile);
    else if (prn_FinishPrintJob(print, prefs, jobFile) != 0)
      result = -1;
  }
  // The mark is set before prn_EndLocalDoc so that it is in place when the document is ended. An
  // abort does not set it.
  if (result != 0 && result != PRN_USER_ABORT) print->error = 1;
  prn_EndLocalDoc(print);
  return result;
}

// Common way out of PRN_Print and PRN_APIPrint once the print object exists; the object is gone
// afterwards. The banner information is deleted first because that call still needs the object. An
// abort returns 0 like a success, while other failures show a message, put back the mode saved by
// the caller and return -1.
int16_t endRun(PrintDocwin* print, int32_t result, HWND focus, int32_t mode, bool restoreFocus) {
  PRN_DeleteBannerInfo(print);
  prn_DestroyPrintObject(print);
  if (restoreFocus && focus != nullptr) SetFocus(focus);
  if (result == 0 || result == PRN_USER_ABORT) return 0;
  MSG_DispError_Named(kRoutine, -1, MSG_PRINT_FAILED, 0, 0, kSource, __LINE__);
  MSG_ChangeMode(mode);
  return -1;
}

// A kind outside 1 to 5 leaves the setting alone: 3 gives PRN_SCALE_HALF_PAGE, 0 or 9 gives back
// kept.
uint32_t scaleCodeOf(int32_t kind, uint32_t kept) {
  switch (kind) {
    case 1: return PRN_SCALE_FIT;
    case 2: return PRN_SCALE_ACTUAL;
    case 3: return PRN_SCALE_HALF_PAGE;
    case 4: return PRN_SCALE_NONE;
    case 5: return PRN_SCALE_ACTUAL_OR_FIT;
    default: return kept;
  }
}

// Works like scaleCodeOf, with kinds 1 to 4.
uint32_t orientationCodeOf(int32_t kind, uint32_t kept) {
  switch (kind) {
    case 1: return PRN_ORIENT_BEST_FIT;
    case 2: return PRN_ORIENT_PORTRAIT;
    case 3: return PRN_ORIENT_LANDSCAPE;
    case 4: return PRN_ORIENT_MIN_LENGTH;
    default: return kept;
  }
}

}  // namespace

}  // namespace tarvex::prn

extern "C" {

TARVEX_API int16_t PRN_Print(void* docwin, int32_t options) {
  using namespace tarvex::prn;
  PrintDocwin* print = prn_CreatePrintObject(docwin, kSource);
  if (print == nullptr) return -1;
  optionWord() = options;
  HWND focus = GetFocus();
  const int32_t mode = MSG_GetCurMode();
  void* page = print->page;
  PrintMiscVars& v = *PRN_GetMiscGlobalVars();
  v.currentPage = page;
  v.selectionMask = COM_BuildSelMask(page, DOC_GetView(docwin, page));
  PrintPrefs* prefs = printPrefs();
  if (prn_FillPrintObject(print, prefs) != 0) {
    MSG_DispError_Named(kRoutine, -1, MSG_NO_PRINTER, 0, 0, kSource, __LINE__);
    return endRun(print, -1, focus, mode, true);
  }
  // The dialog opens with the number of copies last accepted. The new number is stored only after
  // the cancel test, so a cancelled dialog does not change it.
  print->copies = static_cast<int16_t>(lastCopies());
  const auto* owner = tarvex::docGet<PROP_WINDOW_REF>(docwin);
  const int32_t extent = DLG_PrintDialog(owner, print);
  // Cancelling is not a failure: result 0 cleans up without a message.
  if (extent == PRN_EXTENT_CANCELLED) return endRun(print, 0, focus, mode, true);
  lastCopies() = print->copies;
  PRN_SetPrintInfo(print, prefs);
  setTitle(print, page);
  RunRequest run{docwin, options, extent, true};
  return endRun(print, runPrint(print, run), focus, mode, true);
}

TARVEX_API int16_t PRN_APIPrint(HWND window, void* docwin, int32_t options, int32_t pageMode, int32_t first,
                                int32_t last, int32_t copies, int32_t extent, int32_t tiling, int32_t scaleKind,
                                int32_t orientationKind, int32_t banner) {
  using namespace tarvex::prn;
  PrintDocwin* print = prn_CreatePrintObject(docwin, kSource);
  if (print == nullptr) return -1;
  optionWord() = options;
  HWND focus = GetFocus();
  const int32_t mode = MSG_GetCurMode();
  print->owner.window = window;
  void* page = print->page;
  PrintMiscVars& v = *PRN_GetMiscGlobalVars();
  v.currentPage = page;
  v.selectionMask = COM_BuildSelMask(page, DOC_GetView(docwin, page));
  if (prn_FillPrintObject(print, printPrefs()) != 0) {
    MSG_DispError_Named(kRoutine, -1, MSG_NO_PRINTER, 0, 0, kSource, __LINE__);
    return endRun(print, -1, focus, mode, true);
  }
  print->copies = static_cast<int16_t>(copies);
  // The argument can only switch the banner on; 0 keeps what the filled object holds.
  if (banner != 0) print->banner = 1;
  print->scaleCode = scaleCodeOf(scaleKind, print->scaleCode);
  print->orientationCode = orientationCodeOf(orientationKind, print->orientationCode);
  // Both -1 and 0 mean no tiling; any other value turns it on.
  print->tiling = tiling == -1 || tiling == 0 ? 0 : 1;
  if (page == nullptr) return endRun(print, -1, focus, mode, true);
  const int32_t count = pageCount(page);
  switch (pageMode) {
    case 1:
      v.rangeSwitch = 0;
      break;
    case 2:
      // Both ends are inclusive. In a document of 5 pages, 2 to 5 passes, while 0 to 3, 4 to 2 and
      // 3 to 6 are refused before a document or job is opened.
      if (first < 1 || last < first || last > count) return endRun(print, -1, focus, mode, true);
      v.firstPage = static_cast<int16_t>(first);
      v.lastPage = static_cast<int16_t>(last);
      v.rangeSwitch = 1;
      break;
    case 3:
      v.firstPage = 1;
      v.lastPage = static_cast<int16_t>(count);
      v.rangeSwitch = 1;
      break;
    default:
      break;
  }
  // This overrides the page mode: a page without a parent has no page list to walk, so it is
  // printed by itself.
  if (OBJ_GetParent(page) == nullptr) v.rangeSwitch = 0;
  setTitle(print, page);
  RunRequest run{docwin, options, extent, false};
  return endRun(print, runPrint(print, run), focus, mode, true);
}

// Prints one page as displayed, limited to the rectangle if one is given. It does not use endRun,
// so failures end without its message, and each early return after creation must destroy the print
// object itself.
TARVEX_API int16_t PRN_PrintArea(void* docwin, void* page, const int32_t* rectangle, int32_t banner) {
  using namespace tarvex::prn;
  if (docwin == nullptr) return -1;
  PrintDocwin* print = prn_CreatePrintObject(docwin, kSource);
  if (print == nullptr) return -1;
  if (prn_FillPrintObject(print, printPrefs()) != 0) {
    prn_DestroyPrintObject(print);
    return -1;
  }
  PrintMiscVars& v = *PRN_GetMiscGlobalVars();
  v.currentPage = page;
  v.rangeSwitch = 0;
  v.selectionMask = COM_SEL_VISIBLE;
  // The option word is shared between runs, so a value left by an earlier print is cleared.
  optionWord() = 0;
  print->copies = 1;
  print->page = page;
  if (preparePageView(docwin, print, page, PRN_EXTENT_AS_DISPLAYED) != 0) {
    prn_DestroyPrintObject(print);
    return -1;
  }
  if (rectangle != nullptr) {
    // The view made by preparePageView must exist by now. The rectangle needs four values in the
    // order of MplRect.
    TSL_SetViewProperty(print, page, VPROP_VIEW_RECT, reinterpret_cast<intptr_t>(rectangle));
    if (auto* d = tarvex::tslViewGet<VPROP_DISPLAY>(print, page))
      d->dspExtent = MplRect{rectangle[0], rectangle[1], rectangle[2], rectangle[3]};
  }
  setTitle(print, page);
  if (prn_StartLocalDoc(print) != 0) {
    prn_DestroyPrintObject(print);
    return -1;
  }
  if (banner != 0) print->banner = 1;
  const intptr_t progress = QEL_UPDATE_Start(MSG_PROGRESS_PRINTING, nameOf(OBJ_GetRoot(page)), 1, 1);
  // printOnePage is bypassed because it would prepare the view again after the rectangle was set.
  // The zero options keep the Windows path from declining the page.
  const int32_t result = dispatchByKind(print, nullptr, 0, PRN_EXTENT_AS_DISPLAYED, progress, 1, 1);
  QEL_UPDATE_End(progress);
  if (result != 0 && result != PRN_USER_ABORT) print->error = 1;
  prn_EndLocalDoc(print);
  PRN_DeleteBannerInfo(print);
  prn_DestroyPrintObject(print);
  return result == 0 ? 0 : -1;
}

}  // extern "C"
