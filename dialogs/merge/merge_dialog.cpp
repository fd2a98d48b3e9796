/* The merge dialog and the page merge: the user chooses what to merge (the
 * current page, some of its layers, or every page), the output resolution
 * (the active raster layer's or a typed one), colour or grey output or a
 * black-and-white pattern and how light it is; the merge then renders the
 * visible layers of each page into one raster through the object services'
 * page utilities, in place or into a new document that the frame opens. */
#include <algorithm>
#include <string>

#include "../kit/kit_state.h"
#include "../print/print_common.h"
#include "tarvex00.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex19.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvex_messages.h"
#include "tarvexplat/resource.h"
#include "tarvex_properties.h"

namespace tarvex::dlg {
namespace {

// DLG_MergeDoc derives the starting choices from the window, page and preferences, puts them in
// the shared MergeState and runs the dialog. There showMergeValues copies the state to the
// controls, the command handlers keep it up to date, and mergeOk checks and stores the final
// values and ends the dialog with the selection as its result. DLG_MergeDoc then copies the state
// out, resets it and calls DLG_PageMerge, which takes everything as arguments. That function fills
// one MergeDocwinData record and either makes a single TSL_RasterUtility call or lets
// mergeAllPages reuse the record page by page.
constexpr const char* kTemplate = "Merge";
constexpr int kSelection = 5401, kUseActive = 5402, kResolution = 5403, kResolutionLabel = 5404;
constexpr int kColour = 5405, kPattern = 5406, kSlider = 5407, kLighter = 5408, kDarker = 5409;
constexpr int kBannerButton = 5410, kBanner = 5411;
constexpr int32_t kHelpMerge = 1113;
constexpr uint32_t kCaption = 870;
// Serves both as a bit in the mask of offered selections and as the selection value for which
// DLG_PageMerge takes the page loop.
constexpr uint32_t kAllPages = 128;
constexpr int32_t kLowestResolution = 10, kHighestResolution = 4000;
constexpr int32_t kMemoryNeededKb = 1000;
constexpr int32_t kOutputColour = 256, kOutputBilevel = 2;
constexpr WPARAM kFrameOpenDocument = 1;

// With kNoActiveRaster the resolution is typed as with kTypedResolution, but the check box is
// disabled and the stored preference for it is left alone.
enum ResolutionMode { kUseActiveResolution = 1, kTypedResolution = 2, kNoActiveRaster = 3 };
// kDisabled is a starting value set by DLG_MergeDoc; mergeOk reduces both modes to checked or
// unchecked.
enum ChoiceMode { kChecked = 1, kUnchecked = 2, kDisabled = 3 };

// One merge dialog at a time: set before it, changed by it, read after it.
struct MergeState {
  // One bit for each selection on offer, handed to COM_LoadSelBox.
  uint32_t mask = 0;
  int resolutionMode = kNoActiveRaster;
  // Read from the active raster layer's map, or the stored preference when there is no such layer.
  int32_t activeResolution = 0;
  int32_t mergeResolution = 0;
  int colourMode = kUnchecked;
  int patternMode = kUnchecked;
  int32_t banner = 0;
  // Runs from 150 at slider position 0 down to -150 at kSliderMax; mergeOk computes it.
  int32_t lightness = 0;
};

MergeState& mergeState() {
  static MergeState s;
  return s;
}

SessionPrefs* sessionPrefs() { return static_cast<SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0)); }
SystemPrefs* systemPrefs() { return static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0)); }

bool checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }
void check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

// The active raster layer's map, or null.
const MapRecord* activeRasterMap(void* window, void* page) {
  auto* active = tarvex::docViewGet<VPROP_RASTER_LAYER>(window, page);
  // The class is checked before the cast and the kind before the map is asked for, so the map
  // property is read only from a raster layer.
  if (active == nullptr || OBJ_GetClass(active) != OBJCLASS_LAYER) return nullptr;
  const auto* layer = static_cast<const ElsData*>(active);
  if (layer->kind != DOC_LAYER_RASTER) return nullptr;
  return tarvex::docViewGet<VPROP_MAP>(window, active);
}

// A raster layer whose pixels hold more than black and white.
bool moreThanBilevel(const ElsData& layer) {
  // A layer without a header, header info or palette answers false, so onlyBilevelShown counts it
  // as bilevel.
  RastHeaderInfo* info = layer.rasterHeader != nullptr ? HEL_QueryUsefulInfo(layer.rasterHeader) : nullptr;
  return info != nullptr && info->palette != nullptr && info->palette->bitsPerPixel > 1;
}

// Every layer the view shows is a bilevel raster (also when none is shown).
bool onlyBilevelShown(void* window, void* page) {
  for (void* c = OBJ_GetFirstChild(page); c != nullptr; c = OBJ_GetNextSibling(c)) {
    // Hidden layers and children that are not layers have no say in the answer.
    if (OBJ_GetClass(c) != OBJCLASS_LAYER || DOC_GetViewProperty(window, c, VPROP_SHOWN) == 0) continue;
    const auto* layer = static_cast<const ElsData*>(c);
    // One shown layer of another kind, or one raster with more than one bit per pixel, settles the
    // answer.
    if (layer->kind != DOC_LAYER_RASTER || moreThanBilevel(*layer)) return false;
  }
  return true;
}

int screenBits(HWND window) {
  HDC dc = GetDC(window);
  // Colour depth may be spread over planes: 1 bit per pixel on 4 planes makes 4 bits, while a
  // monochrome screen gives 1.
  const int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
  ReleaseDC(window, dc);
  return bits;
}

// Pairs of control id and text id, handed to dlg_InitDialog through DlgInitSteps.
constexpr DlgControlText kTexts[] = {{5400, 871},    {5412, 872},    {kUseActive, 873},     {kResolutionLabel, 874},
                                     {kColour, 875}, {kPattern, 876}, {kLighter, 878},       {kDarker, 879},
                                     {kBanner, 877}, {kBannerButton, 880}, {IDOK, 483},      {IDCANCEL, 484}};

void showResolution(HWND dialog, int32_t value) { SetDlgItemInt(dialog, kResolution, static_cast<UINT>(value), FALSE); }

void enableSlider(HWND dialog, bool on) {
  enable(dialog, kSlider, on);
  enable(dialog, kLighter, on);
  enable(dialog, kDarker, on);
}

// Given to dlg_InitDialog as a step, which explains the unnamed second parameter; the values come
// from mergeState, so DLG_MergeDoc must have filled that before the dialog opens.
void showMergeValues(HWND dialog, void*) {
  MergeState& s = mergeState();
  COM_LoadSelBox(dialog, kSelection, s.mask, 1);
  switch (s.resolutionMode) {
    case kUseActiveResolution:
      check(dialog, kUseActive, true);
      enable(dialog, kResolution, false);
      enable(dialog, kResolutionLabel, false);
      showResolution(dialog, s.activeResolution);
      break;
    case kNoActiveRaster:
      // Without an active raster there is nothing to take a resolution from, so only the typed
      // field remains.
      enable(dialog, kUseActive, false);
      showResolution(dialog, s.mergeResolution);
      break;
    default:
      showResolution(dialog, s.mergeResolution);
  }
  if (s.colourMode == kChecked) check(dialog, kColour, true);
  if (s.colourMode == kDisabled) enable(dialog, kColour, false);
  if (s.patternMode == kDisabled) enable(dialog, kPattern, false);
  startSlider(dialog, kSlider);
  // The lightness belongs to the pattern, so the slider and its two labels can be used only while
  // the pattern is checked.
  if (s.patternMode != kChecked) enableSlider(dialog, false);
  enable(dialog, kBanner, false);
  enable(dialog, kBannerButton, false);
}

// Flips the mode without reading the check box. The two agree because showMergeValues checks the
// box only in kUseActiveResolution mode, and disables it when there is no active raster.
void toggleResolution(HWND dialog) {
  MergeState& s = mergeState();
  if (s.resolutionMode == kUseActiveResolution) {
    s.resolutionMode = kTypedResolution;
    enable(dialog, kResolution, true);
    enable(dialog, kResolutionLabel, true);
    showResolution(dialog, s.mergeResolution);
  } else {
    s.resolutionMode = kUseActiveResolution;
    enable(dialog, kResolution, false);
    enable(dialog, kResolutionLabel, false);
    showResolution(dialog, s.activeResolution);
  }
}

// Pattern and colour exclude each other: turning the pattern on clears and disables the colour
// box, turning it off enables the box again but leaves it cleared.
void patternClicked(HWND dialog) {
  MergeState& s = mergeState();
  const bool on = checked(dialog, kPattern);
  s.patternMode = on ? kChecked : kUnchecked;
  enableSlider(dialog, on);
  // A colour box disabled because of the screen must stay so, even when the pattern is turned off
  // again.
  if (s.colourMode == kDisabled) return;
  // CheckDlgButton sends no click notification, so colourMode keeps its former value here; mergeOk
  // reads the box itself.
  if (on) check(dialog, kColour, false);
  enable(dialog, kColour, !on);
}

// The banner of the merge: the printer preferences' banner texts edited on
// a print object and written back.
void mergeBanner(HWND dialog) {
  auto* prefs = static_cast<PrintPrefs*>(CFG_GetDefaults(CFG_GROUP_PRINT, 0));
  PrintDocwin print{};
  PRN_GetPrintInfo(&print, prefs);
  dlg_PrintBanner(dialog, &print);
  // Set after dlg_PrintBanner returns, so the flag written back is the one from the merge dialog,
  // whatever the banner editor left in the print object.
  print.banner = mergeState().banner;
  PRN_SetPrintInfo(&print, prefs);
  // Comes last, because PRN_SetPrintInfo still needs the banner information in the print object.
  PRN_DeleteBannerInfo(&print);
}

void mergeOk(HWND dialog) {
  MergeState& s = mergeState();
  int32_t chosen = COM_GetSelBox(dialog, kSelection);
  // Both values become 0, which DLG_MergeDoc treats like Cancel. A -1 passed on to EndDialog would
  // look like a dialog that could not be opened.
  if (chosen == -1 || chosen == 0x8000) chosen = 0;
  SessionPrefs* prefs = sessionPrefs();
  // The preference is written only when it differs from the choice. With no active raster the box
  // was disabled and tells nothing about the user's wish, so the preference is kept.
  if (s.resolutionMode != kNoActiveRaster && prefs != nullptr &&
      prefs->mergeToRasterDpi != (s.resolutionMode == kUseActiveResolution ? 1 : 0)) {
    prefs->mergeToRasterDpi = s.resolutionMode == kUseActiveResolution ? 1 : 0;
    CFG_SetDefaults(CFG_GROUP_SESSION, prefs, 0);
  }
  if (s.resolutionMode == kUseActiveResolution) {
    s.mergeResolution = s.activeResolution;
  } else {
    // Text that cannot be read as a number gives 0, which the range test below refuses.
    s.mergeResolution = static_cast<int32_t>(GetDlgItemInt(dialog, kResolution, nullptr, TRUE));
    if (prefs != nullptr && prefs->mergeDpi != s.mergeResolution) {
      prefs->mergeDpi = s.mergeResolution;
      CFG_SetDefaults(CFG_GROUP_SESSION, prefs, 0);
    }
  }
  // Applies to the active layer's resolution as well as to a typed one. 10 and 4000 pass, 9 and
  // 4001 do not; the early return leaves the dialog open for another try.
  if (s.mergeResolution < kLowestResolution || s.mergeResolution > kHighestResolution) {
    MSG_DispError_Named(0, 0, MSG_RESOLUTION_RANGE, kLowestResolution, kHighestResolution, "mergedlg", __LINE__);
    return;
  }
  // From here on the modes hold only kChecked or kUnchecked, so DLG_MergeDoc need compare only
  // with kChecked.
  s.colourMode = checked(dialog, kColour) ? kChecked : kUnchecked;
  s.patternMode = checked(dialog, kPattern) ? kChecked : kUnchecked;
  s.banner = checked(dialog, kBanner) ? 1 : 0;
  // Position 0 gives 150, half of kSliderMax gives 0 and kSliderMax gives -150. The multiplication
  // comes before the integer division; the other way round, nearly every position would be cut to
  // 0.
  s.lightness = (sliderPosition(dialog, kSlider) * -300) / kSliderMax + 150;
  EndDialog(dialog, chosen);
}

void mergeCommand(HWND dialog, int id, int code) {
  MergeState& s = mergeState();
  switch (id) {
    case IDOK:
      mergeOk(dialog);
      return;
    case IDCANCEL:
      // 0 is also what mergeOk sends when nothing is selected, so both end as cancelled in
      // DLG_MergeDoc.
      EndDialog(dialog, 0);
      return;
    case kUseActive:
      toggleResolution(dialog);
      return;
    case kResolution:
      if (code == EN_CHANGE)
        s.mergeResolution = static_cast<int32_t>(GetDlgItemInt(dialog, kResolution, nullptr, TRUE));
      return;
    case kColour:
      s.colourMode = checked(dialog, kColour) ? kChecked : kUnchecked;
      return;
    case kPattern:
      patternClicked(dialog);
      return;
    case kBanner:
      s.banner = checked(dialog, kBanner) ? 1 : 0;
      enable(dialog, kBannerButton, s.banner != 0);
      return;
    case kBannerButton:
      mergeBanner(dialog);
      return;
    default:
      return;
  }
}

FileRecord* fileRecordOf(void* object) {
  return tarvex::docGet<PROP_FILE_RECORD>(object);
}

void markSaved(void* object) {
  // An object without a file record is passed over silently.
  if (FileRecord* f = fileRecordOf(object); f != nullptr) ACL_SetState(f, ACL_STATE_SAVED, 0);
}

// The merged page of the record put last into the new document, marked
// saved with its first layer; the record's page and work layer let go.
bool appendMergedPage(MergeDocwinData& record, void* document) {
  void* merged = record.result;
  // A failed insert returns before record.result is cleared, so the record keeps its pointer to
  // the merged page.
  if (merged == nullptr || OBJ_InsertObject(document, OBJ_GetLastChild(document), merged) != 0) return false;
  // The document holds the page now, and the record is about to be reused for the next one.
  record.result = nullptr;
  markSaved(document);
  markSaved(merged);
  if (void* first = OBJ_GetFirstChild(merged); first != nullptr) markSaved(first);
  return true;
}

void dropWorkLayer(MergeDocwinData& record) {
  record.result = nullptr;
  // The work layer is destroyed only when the record's release flag is set; otherwise the pointer
  // is just forgotten.
  if (record.release != 0 && record.sourceLayer != nullptr) {
    auto* layer = static_cast<ElsData*>(record.sourceLayer);
    if (layer->rasterHeader != nullptr) HEL_FreeHeader(layer->rasterHeader);
    // The header is already freed, so the pointer is cleared before OBJ_DestroyObject gets to see
    // the layer.
    layer->rasterHeader = nullptr;
    OBJ_DestroyObject(layer);
  }
  record.sourceLayer = nullptr;
}

// Every page of the document in turn; the new document (or none, in place)
// collects the merged pages.
int32_t mergeAllPages(MergeDocwinData& record, void* window, void* pages, void* document, intptr_t level) {
  // The caller takes a result of 1 as a finished loop and then looks at record.error; any other
  // value becomes the caller's own result.
  const uint16_t count = OBJ_ListGetCount(pages);
  for (uint16_t i = 0; i < count; ++i) {
    void* page = OBJ_ListGetObject(pages, i);
    // Each page becomes the window's current one before it is merged, and the window stays on the
    // last page handled.
    tarvex::docSet<PROP_CURRENT_PAGE>(window, page);
    VIW_DisplayComponent(window);
    record.page = page;
    record.view = DOC_GetView(window, page);
    // A null document means in place: TSL_RasterUtility does the whole job and nothing is
    // collected.
    if (document == nullptr) {
      if (TSL_RasterUtility(window, &record, 1) != 0) return -1;
    } else {
      if (const int32_t rc = TSL_PageMerge(&record); rc != 0) return record.error != 0 ? 0 : rc;
      // The short circuit keeps the order: the page is appended only once TSL_DocCreateNextRev has
      // succeeded for it.
      if (TSL_DocCreateNextRev(&record) != 0 || !appendMergedPage(record, document)) return -1;
    }
    // Clears the result and source layer before the next round, so the reused record carries
    // nothing over from this page.
    dropWorkLayer(record);
    if (level != 0) QEL_UPDATE_Hit(level);
    // Tested after the clean-up and the progress step, so the page that raised the error has its
    // work layer dropped too. The loop still returns 1, and DLG_PageMerge turns the error into -2.
    if (record.error != 0) break;
  }
  return 1;
}

}  // namespace

void resetMergeDialog() { mergeState() = MergeState{}; }

}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

TARVEX_API INT_PTR DLG_MergeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      const DlgInitSteps steps{kHelpMerge, kCaption, kTexts, static_cast<int32_t>(std::size(kTexts)), nullptr,
                               showMergeValues};
      return dlg_InitDialog(dialog, &steps, reinterpret_cast<void*>(lParam));
    }
    case WM_COMMAND:
      mergeCommand(dialog, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_HSCROLL:
      // lParam is the handle of the control that scrolled. The position is the high word of
      // wParam, taken as a signed 16-bit value.
      if (GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == kSlider)
        scrollSlider(reinterpret_cast<HWND>(lParam), LOWORD(wParam), static_cast<int16_t>(HIWORD(wParam)));
      return TRUE;
    case WM_SETCURSOR:
      return dlg_HelpCursor();
    default:
      return FALSE;
  }
}

// Returns 0 when memory is too low, -1 when the dialog cannot be opened and -2 when it is
// cancelled or nothing is selected; otherwise the result is that of DLG_PageMerge.
TARVEX_API int32_t DLG_MergeDoc(void* window) {
  MergeState& s = mergeState();
  // Starts from defaults, so no choice of an earlier dialog shows up in this one.
  s = MergeState{};
  const SessionPrefs* session = sessionPrefs();
  void* page = tarvex::docGet<PROP_CURRENT_PAGE>(window);
  void* view = page != nullptr ? DOC_GetView(window, page) : nullptr;
  HWND owner = tarvex::docGet<PROP_WINDOW_HANDLE>(window);
  if (COM_MemCheck(MSG_MEMORY_TOO_LOW, MSG_MERGE_MEMORY_LOW, kMemoryNeededKb) == -1) return 0;
  s.mask = page != nullptr ? COM_BuildSelMask(page, view) : 0;
  void* root = page != nullptr ? OBJ_GetRoot(page) : nullptr;
  // Merging all pages is offered only when the document has more than one.
  if (root != nullptr && DOC_CountPages(root) > 1) s.mask |= kAllPages;
  const int32_t stored = session != nullptr ? session->mergeDpi : 0;
  if (const MapRecord* map = page != nullptr ? activeRasterMap(window, page) : nullptr; map != nullptr) {
    // The stored wish to use the active resolution takes effect only here, where an active raster
    // map exists.
    s.resolutionMode = session != nullptr && session->mergeToRasterDpi == 1 ? kUseActiveResolution : kTypedResolution;
    s.activeResolution = MPL_GetXres(map);
  } else {
    s.resolutionMode = kNoActiveRaster;
    s.activeResolution = stored;
  }
  s.mergeResolution = stored;
  // Colour needs at least 2 bits of screen depth; on a 1-bit screen the box is disabled.
  s.colourMode = screenBits(owner) >= 2 ? kChecked : kDisabled;
  s.patternMode = kUnchecked;
  // A mask below 128 means that all pages are not on offer, so the current page alone decides, and
  // a page showing only black-and-white rasters has no use for a pattern. With all pages on offer,
  // the others may hold colour, so the pattern stays available.
  if (s.mask < kAllPages && (page == nullptr || onlyBilevelShown(window, page))) s.patternMode = kDisabled;
  const INT_PTR chosen = DialogBoxParam(DLG_GetInstance(), kTemplate, owner, DLG_MergeProc, 0);
  if (chosen == -1) {
    char caption[81] = {};
    MSG_LoadString(kCaption, caption, sizeof caption);
    MSG_DispError_Named(0, 0, DLG_ERR_DIALOG, reinterpret_cast<intptr_t>(caption), 0, "mergedlg", __LINE__);
    s = MergeState{};
    return -1;
  }
  // Copied out first, so the shared state is back to its defaults before the merge starts and on
  // each return below.
  const MergeState done = s;
  s = MergeState{};
  if (chosen == 0) return -2;
  return DLG_PageMerge(window, static_cast<int32_t>(chosen), done.mergeResolution, done.colourMode == kChecked,
                       done.patternMode == kChecked, done.lightness);
}

TARVEX_API int32_t DLG_PageMerge(void* window, int32_t selection, int32_t resolution, int32_t colour,
                                 int32_t pattern, int32_t lightness) {
  const SystemPrefs* system = systemPrefs();
  // Matters only when all pages are merged; any other selection goes to TSL_RasterUtility either
  // way.
  const bool inPlace = system != nullptr && system->overwriteRaster != 0;
  HCURSOR previous = SetCursor(LoadCursor(nullptr, IDC_WAIT));
  MergeDocwinData* record = TSL_UtilInfoAlloc();
  if (record == nullptr) {
    SetCursor(previous);
    return -1;
  }
  record->error = 0;
  record->window = window;
  record->page = tarvex::docGet<PROP_CURRENT_PAGE>(window);
  record->view = record->page != nullptr ? DOC_GetView(window, record->page) : nullptr;
  record->mode = selection;
  record->guiRef = GuiRef{};
  record->guiRef.window = tarvex::docGet<PROP_WINDOW_HANDLE>(window);
  record->xResolution = resolution;
  record->yResolution = resolution;
  record->colourHint = colour != 0 ? kOutputColour : kOutputBilevel;
  record->mergeValue1 = pattern;
  record->mergeValue2 = lightness;
  int32_t result = 0;
  void* pages = nullptr;
  void* document = nullptr;
  intptr_t display = 0, level = 0;
  if (static_cast<uint32_t>(selection) != kAllPages) {
    // -1 means the call itself failed, -2 that it went through but left an error in the record.
    if (TSL_RasterUtility(window, record, 1) != 0) result = -1;
    else result = record->error != 0 ? -2 : 0;
  } else {
    void* root = record->page != nullptr ? OBJ_GetRoot(record->page) : nullptr;
    pages = root != nullptr ? DOC_GetPages(root) : nullptr;
    // The loop hands over one page at a time, so the record must no longer carry the value for all
    // pages.
    record->mode = 1;
    bool ready = true;
    if (!inPlace) {
      document = DOC_CreateNewDocument();
      if (document == nullptr) {
        ready = false;
      } else {
        DOC_SetProperty(document, PROP_NAME, DOC_GetProperty(root, PROP_NAME));
        if (FileRecord* f = fileRecordOf(document); f != nullptr) ACL_SetState(f, ACL_STATE_NEW, 0);
      }
    }
    if (ready) {
      display = QEL_UPDATE_Start(MSG_MERGING, "", 1, 1);
      // A level is started only under a running progress display; with level 0, mergeAllPages
      // skips its progress steps.
      level = display > 0 ? QEL_UPDATE_StartLevel(display, OBJ_ListGetCount(pages), 1) : 0;
      const int32_t rc = mergeAllPages(*record, window, pages, document, level);
      if (rc != 1) {
        result = rc;
      } else {
        if (document != nullptr) {
          HWND frame = COM_GetFrameWnd();
          const LRESULT answer = frame != nullptr ? SendMessage(frame, COM_FRAME_MSG, kFrameOpenDocument,
                                                                reinterpret_cast<LPARAM>(document))
                                                  : 0;
          // A frame that refuses the document is only logged; the result still follows
          // record.error. With no frame window the answer is 0 and nothing is logged.
          if (answer == -1) MSG_LogMsg_Named(-1, MSG_DOCUMENT_ATTACH_FAILED, 0, 0, "mergedlg", __LINE__);
        }
        result = record->error != 0 ? -2 : 0;
      }
    }
  }
  // The level lies inside the display, so it is ended first. Both stay 0 when a single selection
  // was merged or no document could be made.
  if (level > 0) QEL_UPDATE_End(level);
  if (display > 0) QEL_UPDATE_End(display);
  OBJ_DestroyObject(record);
  if (pages != nullptr) OBJ_DestroyObject(pages);
  // The frame holds its own reference to a document it opened.
  if (document != nullptr) OBJ_DestroyObject(document);
  SetCursor(previous);
  return result;
}

}  // extern "C"
