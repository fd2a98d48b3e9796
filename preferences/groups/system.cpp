/* The system preferences (group 0, section "System"): memory thresholds,
 * error-log level, font locations, the screen resolution used for views,
 * the hotspot icon library and the system's user attribute list. */
#include <cstring>
#include <string>

#include "../store/store_internal.h"
#include "table.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace cfg {

namespace {

constexpr int32_t kBuiltinDpi = 72;
constexpr int32_t kLowestDpi = 10;

// The font database is a cache the program writes: it lies in the user's
// own folder (the Windows directory), never in the program's.
std::string defaultFontDatabase() {
  char dir[QEL_PATH_SIZE] = {};
  const UINT n = GetWindowsDirectory(dir, sizeof dir);
  return std::string(n > 0 && n < sizeof dir ? dir : "") + "/FONTS.FDB";
}

/* The screen resolution of the frame window's display (that of the screen
 * while no frame exists). */
int32_t screenDpi() { return QEL_SCRN_GetDPI(); }

namespace k = keys;
using namespace table;
using P = SystemPrefs;

/* "DPI": a missing key takes the screen resolution; 10 or less too. The
 * resolution found is remembered, and the key is written only when it
 * differs from that. */
void readDpi(const Row<P>& row, Group<P>& g, const FileSpec* f) {
  State& s = state();
  if (s.rememberedDpi == 0 && g.defaults.dpi == kBuiltinDpi) g.defaults.dpi = 0;
  P& p = g.live;
  p.dpi = CFG_GetIniInt(row.section, row.key, g.defaults.dpi, f);
  if (p.dpi <= kLowestDpi) {
    int32_t screen = screenDpi();
    p.dpi = screen > kLowestDpi ? screen : kBuiltinDpi;
    s.rememberedDpi = p.dpi;
  }
  g.defaults.dpi = p.dpi;
}

bool dpiOfItsOwn(const P& p) { return p.dpi != state().rememberedDpi && p.dpi >= kLowestDpi; }

bool hasStatusBarFont(const P& p) { return p.statusBarFont[0] != '\0'; }

constexpr uint32_t kSys = k::kSecSystem;

/* "System" in the order written; the rows never written sit where they
 * were read. "Remove Merged Layers" defaults to "OverWrite Raster" as read,
 * "Font Database" to the name held. */
constexpr Row<P> kRows[] = {
    integer(kSys, k::kViewMode, field<&P::viewMode>()),
    integer(kSys, k::kSaveDocPrefs, field<&P::saveDocPrefs>()),
    integer(kSys, k::kOptMode, field<&P::optMode>()),
    real(kSys, k::kPreviewBuild, field<&P::previewBuild>()).readOnly(),
    real(kSys, k::kPreviewScale, field<&P::previewScale>()).readOnly(),
    integer(kSys, k::kLowMemoryWarningThr, field<&P::lowMemoryWarningThr>()),
    integer(kSys, k::kLowMemoryStopThr, field<&P::lowMemoryStopThr>()),
    integer(kSys, k::kOverWriteRaster, field<&P::overwriteRaster>()),
    integer(kSys, k::kTiming, field<&P::timing>()).readOnly(),
    integer(kSys, k::kFastLoadSizeThr, field<&P::fastLoadSizeThr>()),
    integer(kSys, k::kDpi, field<&P::dpi>()).readBy(readDpi).writtenOnlyWhen(dpiOfItsOwn),
    integer(kSys, k::kMergeTileWidth, field<&P::mergeTileWidth>()),
    integer(kSys, k::kPreviewImageSize, field<&P::previewImageSize>()),
    integer(kSys, k::kUseCtl3d, field<&P::useCtl3d>()),
    integer(kSys, k::kTextGreekingThreshold, field<&P::textGreekingThreshold>()),
    integer16(kSys, k::kUnloadMax, field<&P::unloadMax>()),
    integer(kSys, k::kVectorLayerDpi, field<&P::vectorLayerDpi>()).readOnly(),
    integer16(kSys, k::kHighlightBoxColour, field<&P::highlightBoxColour>()),
    integer(kSys, k::kRemoveMergedLayers, field<&P::removeMergedLayers>())
        .defaultLive(field<&P::overwriteRaster>())
        .readOnly(),
    integer(kSys, k::kSaveFullPaths, field<&P::saveFullPaths>()).readOnly(),
    integer(kSys, k::kPrintBufferSize, field<&P::printBufferSize>()).readOnly(),
    integer(kSys, k::kPrintLandscape, field<&P::printLandscape>()).readOnly(),
    integer(kSys, k::kAttributePromptOnCreate, field<&P::attributePromptOnCreate>()).readOnly(),
    integer(kSys, k::kPageNumberingInDialogs, field<&P::pageNumberingInDialogs>()).readOnly(),
    integer(kSys, k::kLogErrors, field<&P::logErrors>()),
    text(kSys, k::kHotspotIconsLocation, field<&P::hotspotIconsLocation>()),
    text(kSys, k::kFontSearchPath, field<&P::fontSearchPath>()),
    text(kSys, k::kFontDatabase, field<&P::fontDatabase>()).defaultLive().readOnly(),
    text(kSys, k::kFontDatabaseImport, field<&P::fontDatabaseImport>()).readOnly(),
    integer(kSys, k::kAllowSingleLayerPageFiles, field<&P::allowSingleLayerPageFiles>()),
    integer(kSys, k::kNewLayerType, field<&P::newLayerType>()),
    integer(kSys, k::kAutomaticFileNaming, field<&P::automaticFileNaming>()),
    integer(kSys, k::kUseOdma, field<&P::useOdma>()),
    integer(kSys, k::kFlagDirtyDoc, field<&P::flagDirtyDoc>()),
    text(kSys, k::kDialogBoxFont, field<&P::dialogBoxFont>()),
    text(kSys, k::kStatusBarFont, field<&P::statusBarFont>()).writtenOnlyWhen(hasStatusBarFont),
    text(kSys, k::kMeasurementWindowFontFace, field<&P::measurementWindowFontFace>()),
    integer(kSys, k::kMeasurementWindowFontSize, field<&P::measurementWindowFontSize>()),
    text(kSys, k::kStampText, field<&P::stampText>()),
    text(kSys, k::kResolverDirectory, field<&P::resolverDirectory>()).readOnly(),
};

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

void table::listSystemRows(int32_t group, std::vector<CfgKeyRow>& out) {
  if (group == CFG_GROUP_SYSTEM) listRows<P>(kRows, out);
}

}  // namespace cfg

using namespace cfg;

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
  table::readRows<SystemPrefs>(kRows, g, f);
  if (p.fontDatabase[0] == '\0')
    copyCut(p.fontDatabase, sizeof p.fontDatabase, defaultFontDatabase());
  if (p.hotspotIconLibrary == nullptr && p.hotspotIconsLocation[0] != '\0')
    p.hotspotIconLibrary = QEL_LoadLibrary(p.hotspotIconsLocation);
  if (p.optMode == 1) p.optMode = 0;
  return &p;
}

TARVEX_API int32_t CFG_WriteSystemPrefs(const void* record, int32_t write) {
  State& s = state();
  CFG_ReadSystemPrefs(0);
  const FileSpec* f = beginWrite(s.system, record, write, CFG_DIRTY_SYSTEM);
  if (f == nullptr) return 0;
  return finishWrite(table::writeRows<SystemPrefs>(kRows, s.system, f), CFG_DIRTY_SYSTEM);
}

}  // extern "C"
