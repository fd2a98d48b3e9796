/* The system preferences (group 0, section "System"): memory thresholds,
 * error-log level, font locations, the screen resolution used for views,
 * the hotspot icon library and the system's user attribute list. */
#include <cstring>
#include <string>

#include "../store/store_internal.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace cfg {

namespace {

constexpr int32_t kBuiltinDpi = 72;
constexpr int32_t kLowestDpi = 10;

std::string defaultFontDatabase() {
  const char* dir = QEL_GetSystemPath();
  return std::string(dir != nullptr ? dir : "") + "\\FONTS.FDB";
}

/* The screen resolution of the frame window's display (that of the screen
 * while no frame exists). */
int32_t screenDpi() { return QEL_SCRN_GetDPI(); }

}  // namespace

SystemPrefs builtinSystemPrefs() {
  SystemPrefs p{};
  p.viewMode = 1;
  p.runtime1 = 2;
  p.runtimeScale = 1.0f;
  p.dpi = kBuiltinDpi;
  p.previewBuild = 0.3f;
  p.previewScale = 1.1f;
  p.lowMemoryWarningThr = 2800;
  p.lowMemoryStopThr = 1800;
  p.fastLoadSizeThr = 160;
  p.runtime3 = 1;
  p.defaultLayerResolution = 200;
  p.previewImageSize = 1024;
  p.useCtl3d = 1;
  p.textGreekingThreshold = 2;
  p.unloadMax = 9;
  p.vectorLayerDpi = 200;
  p.highlightBoxColour = 5;
  p.useOdma = 1;
  p.printBufferSize = 1024;
  p.mergeTileWidth = 4096;
  copyCut(p.measurementWindowFontFace, sizeof p.measurementWindowFontFace, "System");
  p.measurementWindowFontSize = 8;
  p.newLayerType = 8;
  return p;
}

void freeSystemTables() {
  SystemPrefs& live = state().system.live;
  if (live.hotspotIconLibrary != nullptr) {
    FreeLibrary(live.hotspotIconLibrary);
    live.hotspotIconLibrary = nullptr;
  }
  if (live.userAttributes != nullptr) {
    OBJ_DestroyObject(live.userAttributes);
    live.userAttributes = nullptr;
  }
}

}  // namespace cfg

using namespace cfg;
namespace k = cfg::keys;

extern "C" {

TARVEX_API int32_t cfg_GetRememberedDpi(void) { return state().rememberedDpi; }

TARVEX_API void* CFG_ReadSystemPrefs(int32_t reload) {
  State& s = state();
  Group<SystemPrefs>& g = s.system;
  if (g.defaultsCopied == 0) {
    copyCut(g.defaults.fontDatabase, sizeof g.defaults.fontDatabase, defaultFontDatabase());
  }
  const FileSpec* f = beginRead(g, reload, CFG_DIRTY_SYSTEM);
  SystemPrefs& p = g.live;
  // The system's user attribute list exists whether or not there is a file
  // to read; a reload keeps the one held.
  if (p.userAttributes == nullptr) p.userAttributes = TSL_CreateUserAttributeList();
  if (f == nullptr) return &p;
  const SystemPrefs& d = g.defaults;
  const uint32_t sec = k::kSecSystem;
  p.viewMode = CFG_GetIniInt(sec, k::kViewMode, d.viewMode, f);
  p.saveDocPrefs = CFG_GetIniInt(sec, k::kSaveDocPrefs, d.saveDocPrefs, f);
  p.optMode = CFG_GetIniInt(sec, k::kOptMode, d.optMode, f);
  p.previewBuild = static_cast<float>(CFG_GetIniFloat(sec, k::kPreviewBuild, d.previewBuild, f));
  p.previewScale = static_cast<float>(CFG_GetIniFloat(sec, k::kPreviewScale, d.previewScale, f));
  p.logErrors = CFG_GetIniInt(sec, k::kLogErrors, d.logErrors, f);
  p.lowMemoryWarningThr = CFG_GetIniInt(sec, k::kLowMemoryWarningThr, d.lowMemoryWarningThr, f);
  p.lowMemoryStopThr = CFG_GetIniInt(sec, k::kLowMemoryStopThr, d.lowMemoryStopThr, f);
  p.overwriteRaster = CFG_GetIniInt(sec, k::kOverWriteRaster, d.overwriteRaster, f);
  p.timing = CFG_GetIniInt(sec, k::kTiming, d.timing, f);
  // "DPI": a missing key takes the screen resolution; 10 or less too.
  if (s.rememberedDpi == 0 && g.defaults.dpi == kBuiltinDpi) g.defaults.dpi = 0;
  p.dpi = CFG_GetIniInt(sec, k::kDpi, g.defaults.dpi, f);
  if (p.dpi <= kLowestDpi) {
    int32_t screen = screenDpi();
    p.dpi = screen > kLowestDpi ? screen : kBuiltinDpi;
    s.rememberedDpi = p.dpi;
  }
  g.defaults.dpi = p.dpi;
  p.fastLoadSizeThr = CFG_GetIniInt(sec, k::kFastLoadSizeThr, d.fastLoadSizeThr, f);
  p.mergeTileWidth = CFG_GetIniInt(sec, k::kMergeTileWidth, d.mergeTileWidth, f);
  p.previewImageSize = CFG_GetIniInt(sec, k::kPreviewImageSize, d.previewImageSize, f);
  p.useCtl3d = CFG_GetIniInt(sec, k::kUseCtl3d, d.useCtl3d, f);
  p.textGreekingThreshold = CFG_GetIniInt(sec, k::kTextGreekingThreshold, d.textGreekingThreshold, f);
  p.unloadMax = static_cast<int16_t>(CFG_GetIniInt(sec, k::kUnloadMax, d.unloadMax, f));
  p.vectorLayerDpi = CFG_GetIniInt(sec, k::kVectorLayerDpi, d.vectorLayerDpi, f);
  p.highlightBoxColour =
      static_cast<int16_t>(CFG_GetIniInt(sec, k::kHighlightBoxColour, d.highlightBoxColour, f));
  p.removeMergedLayers = CFG_GetIniInt(sec, k::kRemoveMergedLayers, p.overwriteRaster, f);
  p.saveFullPaths = CFG_GetIniInt(sec, k::kSaveFullPaths, d.saveFullPaths, f);
  p.useOdma = CFG_GetIniInt(sec, k::kUseOdma, d.useOdma, f);
  p.printBufferSize = CFG_GetIniInt(sec, k::kPrintBufferSize, d.printBufferSize, f);
  p.printLandscape = CFG_GetIniInt(sec, k::kPrintLandscape, d.printLandscape, f);
  p.allowSingleLayerPageFiles =
      CFG_GetIniInt(sec, k::kAllowSingleLayerPageFiles, d.allowSingleLayerPageFiles, f);
  p.attributePromptOnCreate =
      CFG_GetIniInt(sec, k::kAttributePromptOnCreate, d.attributePromptOnCreate, f);
  p.pageNumberingInDialogs = CFG_GetIniInt(sec, k::kPageNumberingInDialogs, d.pageNumberingInDialogs, f);
  p.newLayerType = CFG_GetIniInt(sec, k::kNewLayerType, d.newLayerType, f);
  p.automaticFileNaming = CFG_GetIniInt(sec, k::kAutomaticFileNaming, d.automaticFileNaming, f);

  CFG_GetIniString(sec, k::kHotspotIconsLocation, d.hotspotIconsLocation, p.hotspotIconsLocation,
                   sizeof p.hotspotIconsLocation, f);
  CFG_GetIniString(sec, k::kFontSearchPath, d.fontSearchPath, p.fontSearchPath,
                   sizeof p.fontSearchPath, f);
  std::string currentDb = p.fontDatabase;
  CFG_GetIniString(sec, k::kFontDatabase, currentDb.c_str(), p.fontDatabase, sizeof p.fontDatabase, f);
  if (p.fontDatabase[0] == '\0')
    copyCut(p.fontDatabase, sizeof p.fontDatabase, defaultFontDatabase());
  CFG_GetIniString(sec, k::kFontDatabaseImport, d.fontDatabaseImport, p.fontDatabaseImport,
                   sizeof p.fontDatabaseImport, f);

  if (p.hotspotIconLibrary == nullptr && p.hotspotIconsLocation[0] != '\0')
    p.hotspotIconLibrary = QEL_LoadLibrary(p.hotspotIconsLocation);

  p.flagDirtyDoc = CFG_GetIniInt(sec, k::kFlagDirtyDoc, d.flagDirtyDoc, f);
  if (p.optMode == 1) p.optMode = 0;

  CFG_GetIniString(sec, k::kDialogBoxFont, d.dialogBoxFont, p.dialogBoxFont, sizeof p.dialogBoxFont, f);
  CFG_GetIniString(sec, k::kStatusBarFont, d.statusBarFont, p.statusBarFont, sizeof p.statusBarFont, f);
  CFG_GetIniString(sec, k::kMeasurementWindowFontFace, d.measurementWindowFontFace,
                   p.measurementWindowFontFace, sizeof p.measurementWindowFontFace, f);
  p.measurementWindowFontSize =
      CFG_GetIniInt(sec, k::kMeasurementWindowFontSize, d.measurementWindowFontSize, f);
  CFG_GetIniString(sec, k::kStampText, d.stampText, p.stampText, sizeof p.stampText, f);
  CFG_GetIniString(sec, k::kResolverDirectory, d.resolverDirectory, p.resolverDirectory,
                   sizeof p.resolverDirectory, f);
  return &p;
}

TARVEX_API int32_t CFG_WriteSystemPrefs(const void* record, int32_t write) {
  State& s = state();
  CFG_ReadSystemPrefs(0);
  const FileSpec* f = beginWrite(s.system, record, write, CFG_DIRTY_SYSTEM);
  if (f == nullptr) return 0;
  const SystemPrefs& p = s.system.live;
  const uint32_t sec = k::kSecSystem;
  WriteStatus st;
  st(CFG_PutIniInt(sec, k::kViewMode, p.viewMode, f));
  st(CFG_PutIniInt(sec, k::kSaveDocPrefs, p.saveDocPrefs, f));
  st(CFG_PutIniInt(sec, k::kOptMode, p.optMode, f));
  st(CFG_PutIniInt(sec, k::kLowMemoryWarningThr, p.lowMemoryWarningThr, f));
  st(CFG_PutIniInt(sec, k::kLowMemoryStopThr, p.lowMemoryStopThr, f));
  st(CFG_PutIniInt(sec, k::kOverWriteRaster, p.overwriteRaster, f));
  st(CFG_PutIniInt(sec, k::kFastLoadSizeThr, p.fastLoadSizeThr, f));
  if (p.dpi != s.rememberedDpi && p.dpi >= kLowestDpi) st(CFG_PutIniInt(sec, k::kDpi, p.dpi, f));
  st(CFG_PutIniInt(sec, k::kMergeTileWidth, p.mergeTileWidth, f));
  st(CFG_PutIniInt(sec, k::kPreviewImageSize, p.previewImageSize, f));
  st(CFG_PutIniInt(sec, k::kUseCtl3d, p.useCtl3d, f));
  st(CFG_PutIniInt(sec, k::kTextGreekingThreshold, p.textGreekingThreshold, f));
  st(CFG_PutIniInt(sec, k::kUnloadMax, p.unloadMax, f));
  st(CFG_PutIniInt(sec, k::kHighlightBoxColour, p.highlightBoxColour, f));
  st(CFG_PutIniInt(sec, k::kLogErrors, p.logErrors, f));
  st(CFG_PutIniString(sec, k::kHotspotIconsLocation, p.hotspotIconsLocation, f));
  st(CFG_PutIniString(sec, k::kFontSearchPath, p.fontSearchPath, f));
  st(CFG_PutIniInt(sec, k::kAllowSingleLayerPageFiles, p.allowSingleLayerPageFiles, f));
  st(CFG_PutIniInt(sec, k::kNewLayerType, p.newLayerType, f));
  st(CFG_PutIniInt(sec, k::kAutomaticFileNaming, p.automaticFileNaming, f));
  st(CFG_PutIniInt(sec, k::kUseOdma, p.useOdma, f));
  st(CFG_PutIniInt(sec, k::kFlagDirtyDoc, p.flagDirtyDoc, f));
  st(CFG_PutIniString(sec, k::kDialogBoxFont, p.dialogBoxFont, f));
  if (p.statusBarFont[0] != '\0') st(CFG_PutIniString(sec, k::kStatusBarFont, p.statusBarFont, f));
  st(CFG_PutIniString(sec, k::kMeasurementWindowFontFace, p.measurementWindowFontFace, f));
  st(CFG_PutIniInt(sec, k::kMeasurementWindowFontSize, p.measurementWindowFontSize, f));
  st(CFG_PutIniString(sec, k::kStampText, p.stampText, f));
  return finishWrite(st.status, CFG_DIRTY_SYSTEM);
}

}  // extern "C"
