/* The kinds of the execute language's arguments, checked before a command
 * runs: a text where a number is due, or a number that does not fit the
 * field it is read into (16 or 32 bits), is refused with -4 and the command
 * does nothing (an id written as "abc" would otherwise read as 0, the
 * active window, and 65537 as a page number would wrap to 1). One row per
 * command that takes numbers; a command without a row takes texts only.
 *
 * Kinds, one letter per argument in order: I a 32-bit number (an id, a
 * window handle, a 32-bit value; -2147483648 to 4294967295), W a 16-bit
 * number (-32768 to 65535), R a real, F a 32-bit whole number that may be
 * written as a real with a zero fraction, T a text or an argument the
 * command does not use. Upper case: the argument is always there; lower
 * case: optional. A row with trailing texts takes that many texts last,
 * after as many of its leading arguments as the count leaves (the user
 * attribute commands name their owner by one to three ids). The handler
 * answers a wrong count (-5) itself: rows check only counts they take. */
#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "server_internal.h"

namespace tarvex::api {
namespace {

struct ArgumentRow {
  const char* name;
  const char* kinds;
  int trailingTexts = 0;
};

// Rows in the command table's case-insensitive order.
constexpr ArgumentRow kRows[] = {
    {"ActivateAllHotspots", "IIi"},
    {"ActivateHotspot", "IITi"},
    {"ApproveMenuAction", "TW"},
    {"ArrangeDocwins", "W"},
    {"BatchSetButtonStatus", "WI"},
    {"BatchSetMenuStatus", "WI"},
    {"ChangeRaster", "ITWWWWW"},
    {"CheckIn", "IWW"},
    {"CheckInAll", "WW"},
    {"CloseAllDocwin", "W"},
    {"CloseAllDocwins", "W"},
    {"CloseDocwin", "IW"},
    {"CreatePreviewFile", "IWWWWWT"},
    {"CropDocwin", "ITWWTT"},
    {"CropLayer", "ITITIFFFF"},
    {"DeleteHotspot", "ITi"},
    {"DeleteLayer", "IIi"},
    {"DeletePage", "Ii"},
    {"DeleteUserAttribute", "Iii", 1},
    {"Deskew", "ITR"},
    {"DeskewDocwin", "ITR"},
    {"Despeckle", "ITW"},
    {"DespeckleDocwin", "ITW"},
    {"DocumentDebugInfo", "ITI"},
    {"DuplicateDocwin", "I"},
    {"EnableDocwinSystemCmds", "II"},
    {"EnableTVSystemCmds", "I"},
    {"ExportLayer", "IIWTTWWWt"},
    {"ExportPage", "IWTTWWi"},
    {"ExtractText", "IIITi"},
    {"FaxDocwin", "ITWWWWWWWW"},
    {"FindTextMatch", "ITWW"},
    {"FitLayerToWindow", "IIWWi"},
    {"GetActiveLayer", "Ii"},
    {"GetButtonStatus", "W"},
    {"GetDeskewLimits", "ITi"},
    {"GetDisplayLayer", "IIt"},
    {"GetDocumentDirtyStatus", "I"},
    {"GetDocumentFilename", "I"},
    {"GetDocumentID", "I"},
    {"GetDocumentPerms", "I"},
    {"GetDocumentState", "Iii"},
    {"GetDocumentTitle", "I"},
    {"GetDocwinIDFromHWnd", "I"},
    {"GetErrorMessage", "I"},
    {"GetExtDocumentWindowMode", "I"},
    {"GetFormatList", "W"},
    {"GetHotspotBLOB", "ITIi"},
    {"GetHWndFromDocwinID", "I"},
    {"GetLayerColor", "IIi"},
    {"GetLayerDirtyStatus", "IIi"},
    {"GetLayerDisplayParms", "IIi"},
    {"GetLayerFilename", "IIi"},
    {"GetLayerFormat", "IIi"},
    {"GetLayerFormatList", "W"},
    {"GetLayerIDs", "Ii"},
    {"GetLayerInfo", "IIi"},
    {"GetLayerPerms", "IIi"},
    {"GetLayerTitle", "IIi"},
    {"GetLayerToolAttribute", "IIIIi"},
    {"GetMenuStatus", "W"},
    {"GetNumberLayers", "Ii"},
    {"GetNumberPages", "I"},
    {"GetObjectAttribute", "IIIWi"},
    {"GetObjectType", "I"},
    {"GetPageDirtyStatus", "IWi"},
    {"GetPageDisplayParms", "Ii"},
    {"GetPageFilename", "Ii"},
    {"GetPageID", "IW"},
    {"GetPageIDs", "I"},
    {"GetPageNumber", "Ii"},
    {"GetPagePerms", "Ii"},
    {"GetPageTitle", "Ii"},
    {"GetParentPageID", "Ii"},
    {"GetProperty", "IIIT"},
    {"GetRasterInfoString", "IIi"},
    {"GetScanParameter", "W"},
    {"GetSystemToolAttribute", "II"},
    {"GetTool", "I"},
    {"GetUIConfiguration", "W"},
    {"GetUserAttribute", "Iii", 1},
    {"GetViewHairlines", "I"},
    {"GetViewMonochrome", "I"},
    {"GetViewWireframes", "I"},
    {"GetVisiblePageArea", "Ii"},
    {"GetWindowTitle", "I"},
    {"GetXRefPath", "I"},
    {"GotoBookmark", "IT"},
    {"GotoPage", "IW"},
    {"GotoPageID", "II"},
    {"GotoPageRelative", "IW"},
    {"GuessDeskewAngle", "I"},
    {"HandleExternalDocumentWindow", "IW"},
    {"IconizeDocwin", "IW"},
    {"ImportLayer", "ITTTiw"},
    {"ImportPage", "IWWITTw"},
    {"InterceptMenuAction", "WW"},
    {"InterceptOperation", "WW"},
    {"Merge", "IW"},
    {"MoveDocwin", "IWWWW"},
    {"MoveLayer", "IIWIIII"},
    {"MoveTVWindow", "WWWW"},
    {"NewLayer", "IWi"},
    {"NewPage", "IWWIWT"},
    {"NewView", "IW"},
    {"OCRRegion", "ITwiiiii"},
    {"OpenDocwin", "WTTTTTTtt"},
    {"OpenExtDocwin", "IWTTTTTTW"},
    {"PlaceHotspot", "IWTWIIIi"},
    {"PlaceHotspotAndData", "IWTTWIIIi"},
    {"PlaceSymbol", "IWII"},
    {"PlaceText", "IWIITiwrwtw"},
    {"PrintAreaDocwin", "IWIIIIw"},
    {"PrintDocwin", "IWWWWWWwwww"},
    {"RasterDocwin", "ITWTTTT"},
    {"Refresh", "I"},
    {"RegisterExtDocwin", "I"},
    {"RegisterExternalResolver", "TI"},
    {"ReorderLayers", "IIWi"},
    {"ReorderPage", "TIWWI"},
    {"ReplaceDocument", "IWWTTTTTT"},
    {"ResetExternalDocumentWindowSize", "I"},
    {"ResizePage", "IRR"},
    {"Save", "IWTTW"},
    {"SaveDocument", "IWTTWW"},
    {"SaveLayer", "IIWTTWWWt"},
    {"SavePage", "IWTTWWi"},
    {"SaveSymbol", "ITT"},
    {"SelectedSetCommand", "IW"},
    {"SetActiveLayer", "IIW"},
    {"SetBannerPrintOptions", "WRWTTW"},
    {"SetBatchMessageMode", "W"},
    {"SetButtonStatus", "WI"},
    {"SetDisplayLayer", "IIW"},
    {"SetDocumentDirtyStatus", "II"},
    {"SetDocumentFilename", "IT"},
    {"SetDocumentPerms", "II"},
    {"SetDocumentTitle", "IT"},
    {"SetDocWin", "IW"},
    {"SetDocwinRefresh", "IW"},
    {"SetDrawingTool", "IW"},
    {"SetEditTool", "IW"},
    {"SetExtDocumentWindowMode", "IW"},
    {"SetFullScreenRepaints", "W"},
    {"SetHighlightBoxColor", "W"},
    {"SetHotspot", "IITTT"},
    {"SetHotspotData", "IITT"},
    {"SetHotspotIcon", "IITW"},
    {"SetHotspotID", "IITT"},
    {"SetHotspotPromptDataFlag", "W"},
    {"SetInvert", "IW"},
    {"SetLayerColor", "IIWi"},
    {"SetLayerDefaultFormat", "WW"},
    {"SetLayerDirtyStatus", "IIIi"},
    {"SetLayerDisplayParms", "IIWWWWWWWWWi"},
    {"SetLayerFilename", "IITi"},
    {"SetLayerPerms", "IIIi"},
    {"SetLayerTitle", "IITi"},
    {"SetLayerToolAttribute", "IIIITwi"},
    {"SetMenuStatus", "WI"},
    {"SetNegative", "IW"},
    {"SetObjectAttribute", "IIIWTwi"},
    {"SetOverwriteRaster", "W"},
    {"SetPageDirtyStatus", "IIi"},
    {"SetPageDisplayParms", "IWWWWi"},
    {"SetPageFilename", "ITi"},
    {"SetPagePerms", "IIi"},
    {"SetPageTitle", "ITi"},
    {"SetPrintOptions", "WWWWWWWW"},
    {"SetProperty", "IIIT"},
    {"SetRasterInfoString", "IITi"},
    {"SetReadOnlyModsFlag", "W"},
    {"SetRemoveMergedLayers", "W"},
    {"SetScanParameter", "WT"},
    {"SetScrollBars", "IW"},
    {"SetScrollStep", "IR"},
    {"SetScrollView", "IW"},
    {"SetShowStatusDialogs", "W"},
    {"SetSystemToolAttribute", "IITw"},
    {"SetTool", "IW"},
    {"SetUIConfiguration", "WW"},
    {"SetUserAttribute", "Iii", 2},
    {"SetViewHairlines", "II"},
    {"SetViewMode", "IWW"},
    {"SetViewMonochrome", "II"},
    {"SetViewRotation", "IW"},
    {"SetViewWindow", "IWIIII"},
    {"SetViewWireframes", "II"},
    {"SetWaitCursor", "W"},
    {"SetWindowTitle", "IT"},
    {"SetXrefPath", "IT"},
    {"SetZoom", "IWttt"},
    {"SetZoomStep", "IR"},
    {"ShowContents", "W"},
    {"ShowDetailWindow", "I"},
    {"ShowDialog", "IW"},
    {"ShowDocwin", "IW"},
    {"ShowEditBar", "W"},
    {"ShowFrame", "W"},
    {"ShowMenuBar", "W"},
    {"ShowReferenceWindow", "W"},
    {"ShowRibbonBar", "W"},
    {"ShowStatusBar", "W"},
    {"ShowTextMatch", "IW"},
    {"ShowToolBar", "W"},
    {"StartScan", "I"},
    {"TextReplace", "IITTTIi"},
    {"TextSearch", "IITTIi"},
    {"UnloadPage", "II"},
    {"UnloadPages", "I"},
    {"UnregisterExtDocwin", "I"},
    {"UnregisterExternalResolver", "W"},
    {"Xlat", "TTTWWWW"},
};

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr int compareNoCase(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const char x = lower(a[i]), y = lower(b[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

constexpr bool wellFormed() {
  for (size_t i = 0; i < std::size(kRows); ++i) {
    if (i > 0 && compareNoCase(kRows[i - 1].name, kRows[i].name) >= 0) return false;
    bool optional = false;
    for (const char* k = kRows[i].kinds; *k != '\0'; ++k) {
      const char up = static_cast<char>(*k >= 'a' && *k <= 'z' ? *k - 'a' + 'A' : *k);
      if (up != 'I' && up != 'W' && up != 'R' && up != 'F' && up != 'T') return false;
      // Optional arguments come last.
      if (*k != up) optional = true;
      else if (optional) return false;
    }
  }
  return true;
}
static_assert(wellFormed());

const ArgumentRow* rowOf(const char* name) {
  size_t lo = 0, hi = std::size(kRows);
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    const int c = strcasecmp(name, kRows[mid].name);
    if (c == 0) return &kRows[mid];
    if (c < 0)
      hi = mid;
    else
      lo = mid + 1;
  }
  return nullptr;
}

// The text without the blanks around it.
std::string_view trimmed(const char* text) {
  std::string_view t(text);
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

// A decimal whole number with an optional sign between low and high.
bool wholeNumber(std::string_view t, long long low, long long high) {
  bool negative = false;
  if (!t.empty() && (t.front() == '-' || t.front() == '+')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty() || t.size() > 12) return false;  // more digits than any field holds
  long long v = 0;
  for (const char c : t) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  if (negative) v = -v;
  return v >= low && v <= high;
}

bool realNumber(std::string_view t, double* out) {
  if (t.empty() || t.size() > 100) return false;
  const std::string copy(t);
  char* end = nullptr;
  errno = 0;
  const double v = strtod(copy.c_str(), &end);
  if (end == copy.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) return false;
  // Hexadecimal reals and the like are no decimal numbers of the language.
  for (const char c : copy)
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
      return false;
  *out = v;
  return true;
}

}  // namespace

bool argumentFits(const char* text, char kind) {
  if (text == nullptr) return false;
  const std::string_view t = trimmed(text);
  switch (kind) {
    case 'I': case 'i': return wholeNumber(t, -2147483648LL, 4294967295LL);
    case 'W': case 'w': return wholeNumber(t, -32768, 65535);
    case 'R': case 'r': {
      double v = 0;
      return realNumber(t, &v);
    }
    case 'F': case 'f': {
      double v = 0;
      return realNumber(t, &v) && v == std::floor(v) && v >= -2147483648.0 && v <= 4294967295.0;
    }
    default: return true;
  }
}

int32_t checkArguments(const char* name, int32_t argc, char** argv) {
  const ArgumentRow* row = name != nullptr ? rowOf(name) : nullptr;
  if (row == nullptr || argc < 0 || argv == nullptr) return API_OK;
  const std::string_view kinds(row->kinds);
  int32_t required = 0;
  for (const char k : kinds)
    if (k >= 'A' && k <= 'Z') ++required;
  const int32_t most = static_cast<int32_t>(kinds.size()) + row->trailingTexts;
  if (argc < required + row->trailingTexts || argc > most) return API_OK;  // the handler answers the count
  const int32_t numbered = argc - row->trailingTexts;
  for (int32_t i = 0; i < numbered; ++i)
    if (!argumentFits(argv[i], kinds[static_cast<size_t>(i)])) return API_ERR_INVALID_ARGUMENT;
  return API_OK;
}

const char* argumentKinds(const char* name) {
  const ArgumentRow* row = name != nullptr ? rowOf(name) : nullptr;
  return row != nullptr ? row->kinds : nullptr;
}

}  // namespace tarvex::api

using namespace tarvex::api;

extern "C" {

TARVEX_API const char* api_ArgumentKinds(const char* commandName) { return argumentKinds(commandName); }

}  // extern "C"
