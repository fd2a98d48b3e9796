/* The file preferences (group 1, section "File"): document, symbol and
 * temporary directories, extension lists of the open and save dialogs,
 * output formats, import scale factors, the output raster format list and
 * the generic G4 definitions; and the session preferences (group 8). */
#include <cstring>
#include <string>
#include <vector>

#include "../store/store_internal.h"
#include "tarvex02.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace cfg {

namespace {

constexpr int32_t kMaxGenericG4 = 100;
constexpr int32_t kProductDirSize = 258;

bool validVectorFormat(int32_t code) {
  return code == 100 || code == 102 || code == 106 || code == 108 || code == 112 || code == 201;
}

/* The document directory default: "System Dir" of the product's section of
 * the Windows initialisation file, else the system directory. */
void defaultDocumentDir(FilePrefs& d) {
  char dir[kProductDirSize] = {};
  const char* product = MSG_GetProductName();
  char key[CFG_TEXT_SIZE];
  if (product != nullptr && product[0] != '\0' &&
      cfg_LoadText(keys::kSystemDir, key, sizeof key) != nullptr)
    GetProfileString(product, key, "", dir, sizeof dir);
  if (dir[0] == '\0') {
    const char* sys = QEL_GetSystemPath();
    copyCut(dir, sizeof dir, sys != nullptr ? sys : "");
  }
  copyCut(d.documentDir, sizeof d.documentDir, dir);
}

void readGenericG4(FilePrefs& p, const FileSpec* f) {
  if (p.genericG4 != nullptr) {
    RMM_Free(p.genericG4);
    p.genericG4 = nullptr;
  }
  p.genericG4Count = 0;
  std::vector<GenericG4Entry> found;
  GenericG4Entry none{};
  none.values[0] = -1;
  for (int32_t i = 0; i < kMaxGenericG4; ++i) {
    GenericG4Entry e{};
    CFG_GetIniGenericG4(keys::kSecFile, i, &none, &e, f);
    if (e.values[0] == -1) break;
    found.push_back(e);
  }
  if (found.empty()) return;
  auto* block = static_cast<GenericG4Entry*>(
      RMM_CallocName(static_cast<uint32_t>(found.size()), sizeof(GenericG4Entry), "cfgfile", __LINE__));
  if (block == nullptr) return;
  for (size_t i = 0; i < found.size(); ++i) block[i] = found[i];
  p.genericG4 = block;
  p.genericG4Count = static_cast<int32_t>(found.size());
}

}  // namespace

FilePrefs builtinFilePrefs() {
  FilePrefs p{};
  p.runtime1 = 1;
  p.openMode = 6;
  p.saveMode = 1;
  p.outputRasterFormat = 201;
  copyCut(p.setExts, sizeof p.setExts, "LS QEL");
  copyCut(p.docExts, sizeof p.docExts, "DOC DAS QMF CDS CLF");
  copyCut(p.rasterExts, sizeof p.rasterExts, "MIL TIF BMP PCX");
  copyCut(p.overlayExts, sizeof p.overlayExts, "EDT DXF DWG PLT");
  copyCut(p.textExts, sizeof p.textExts, "TXT BAT INI WP DOC RTF");
  copyCut(p.symbolExts, sizeof p.symbolExts, "SBL");
  copyCut(p.setOutputExt, sizeof p.setOutputExt, "LS");
  copyCut(p.docOutputExt, sizeof p.docOutputExt, "CLF");
  copyCut(p.overlayOutputExt, sizeof p.overlayOutputExt, "EDT");
  copyCut(p.textOutputExt, sizeof p.textOutputExt, "TXT");
  copyCut(p.symbolOutputExt, sizeof p.symbolOutputExt, "SBL");
  p.outputVectorFormat = 201;
  p.dxfInputScaleFactor = p.dxfOutputScaleFactor = 1.0;
  p.dxfInputUnits = p.dxfOutputUnits = 1;
  p.dxfInputAutoScale = 1;
  p.miInputAutoScale = p.autotrolInputAutoScale = p.cgmInputAutoScale = p.igsInputAutoScale = 1;
  p.miInputScaleFactor = p.autotrolInputScaleFactor = p.cgmInputScaleFactor = p.igsInputScaleFactor = 1.0;
  p.miInputUnits = p.autotrolInputUnits = p.cgmInputUnits = p.igsInputUnits = 1;
  p.multipageOutputFormat = 200;
  p.runtime2[0] = p.runtime2[1] = p.runtime2[2] = 1;
  p.dgnInputScaleFactor = 40960;
  p.dgnInputAutoScale = 1;
  p.ocrRegionRasterFormat = 3;
  p.dxfInputClipping = 1;
  p.retain32Hotspots = 1;
  p.retainLastActiveSymbol = 1;
  p.tiffDefaultRowsPerStrip = 1;
  p.outputDocumentFormat = 201;
  p.outputColorRasterFormat = 201;
  return p;
}

SessionPrefs builtinSessionPrefs() {
  SessionPrefs p{};
  p.mergeToRasterDpi = 1;
  p.mergeDpi = 200;
  p.measureSystem = 1;
  copyCut(p.decimalSeparator, sizeof p.decimalSeparator, ".");
  copyCut(p.thousandsSeparator, sizeof p.thousandsSeparator, ",");
  copyCut(p.listSeparator, sizeof p.listSeparator, ",");
  p.decimalDigits = 3;
  return p;
}

void freeFileTables() {
  State& s = state();
  FilePrefs& live = s.file.live;
  CFG_RemoveRasters(s.file.defaults.rasterFormats);
  s.file.defaults.rasterFormats = nullptr;
  live.rasterFormats = nullptr;
  if (live.genericG4 != nullptr) RMM_Free(live.genericG4);
  live.genericG4 = nullptr;
  live.genericG4Count = 0;
}

}  // namespace cfg

using namespace cfg;
namespace k = cfg::keys;

extern "C" {

TARVEX_API const char* CFG_GetDrawingsDir(void) {
  FilePrefs& p = state().file.live;
  if (p.documentDir[0] == '\0') {
    const char* sys = QEL_GetSystemPath();
    copyCut(p.documentDir, sizeof p.documentDir, sys != nullptr ? sys : "");
  }
  return p.documentDir;
}

TARVEX_API void* CFG_ReadFilePrefs(int32_t reload) {
  State& s = state();
  Group<FilePrefs>& g = s.file;
  if (g.defaultsCopied == 0) {
    defaultDocumentDir(g.defaults);
    if (g.defaults.rasterFormats == nullptr) g.defaults.rasterFormats = CFG_BuildRasterList();
  }
  const FileSpec* f = beginRead(g, reload, CFG_DIRTY_FILE);
  if (f == nullptr) return &g.live;
  FilePrefs& p = g.live;
  const FilePrefs& d = g.defaults;
  const uint32_t sec = k::kSecFile;
  auto str = [&](uint32_t key, const char* def, char* dest, size_t size) {
    std::string keep = def;  // the default may be the destination itself
    CFG_GetIniString(sec, key, keep.c_str(), dest, static_cast<int32_t>(size), f);
  };
  auto num = [&](uint32_t key, int32_t def) { return CFG_GetIniInt(sec, key, def, f); };
  auto flt = [&](uint32_t key, double def) { return CFG_GetIniFloat(sec, key, def, f); };

  str(k::kDocumentDir, d.documentDir, p.documentDir, sizeof p.documentDir);
  str(k::kTempDir, d.tempDir, p.tempDir, sizeof p.tempDir);
  str(k::kSymbolDir, p.documentDir, p.symbolDir, sizeof p.symbolDir);
  if (p.symbolDir[0] == '\0') copyCut(p.symbolDir, sizeof p.symbolDir, p.documentDir);
  p.openMode = num(k::kOpenMode, d.openMode);
  p.saveMode = num(k::kSaveMode, d.saveMode);
  str(k::kSetExts, d.setExts, p.setExts, sizeof p.setExts);
  str(k::kDocExts, d.docExts, p.docExts, sizeof p.docExts);
  str(k::kRasterExts, d.rasterExts, p.rasterExts, sizeof p.rasterExts);
  str(k::kOverlayExts, d.overlayExts, p.overlayExts, sizeof p.overlayExts);
  str(k::kTextExts, d.textExts, p.textExts, sizeof p.textExts);
  str(k::kSymbolExts, d.symbolExts, p.symbolExts, sizeof p.symbolExts);
  p.outputRasterFormat = num(k::kOutputRasterFormat, d.outputRasterFormat);
  str(k::kSetOutputExt, d.setOutputExt, p.setOutputExt, sizeof p.setOutputExt);
  str(k::kDocOutputExt, d.docOutputExt, p.docOutputExt, sizeof p.docOutputExt);
  str(k::kOverlayOutputExt, d.overlayOutputExt, p.overlayOutputExt, sizeof p.overlayOutputExt);
  str(k::kTextOutputExt, d.textOutputExt, p.textOutputExt, sizeof p.textOutputExt);
  str(k::kSymbolOutputExt, d.symbolOutputExt, p.symbolOutputExt, sizeof p.symbolOutputExt);
  p.outputVectorFormat = num(k::kOutputVectorFormat, d.outputVectorFormat);
  p.outputDocumentFormat = num(k::kOutputDocumentFormat, p.outputDocumentFormat);
  p.outputColorRasterFormat = num(k::kOutputColorRasterFormat, p.outputColorRasterFormat);
  p.dxfInputScaleFactor = flt(k::kDxfInputScaleFactor, d.dxfInputScaleFactor);
  p.dxfOutputScaleFactor = flt(k::kDxfOutputScaleFactor, d.dxfOutputScaleFactor);
  p.dxfInputUnits = num(k::kDxfInputUnits, d.dxfInputUnits);
  p.dxfOutputUnits = num(k::kDxfOutputUnits, d.dxfOutputUnits);
  p.dxfInputAutoScale = num(k::kDxfInputAutoScale, d.dxfInputAutoScale);
  p.checkinStyle = num(k::kCheckinStyle, d.checkinStyle);
  p.multipageOutputFormat = num(k::kMultipageOutputFormat, d.multipageOutputFormat);
  p.dgnInputScaleFactor = CFG_GetIniLong(sec, k::kDgnInputScaleFactor, d.dgnInputScaleFactor, f);
  p.dgnInputAutoScale = num(k::kDgnInputAutoScale, d.dgnInputAutoScale);
  p.dgnLoadStroke2dObject = num(k::kDgnLoadStroke2dObject, d.dgnLoadStroke2dObject);
  p.dgnLoadStrokeFonts = num(k::kDgnLoadStrokeFonts, d.dgnLoadStrokeFonts);
  p.ocrRegionRasterFormat = num(k::kOcrRegionRasterFormat, d.ocrRegionRasterFormat);
  p.dxfInputClipping = num(k::kDxfInputClipping, d.dxfInputClipping);
  p.launchExternalViewers = num(k::kLaunchExternalViewers, d.launchExternalViewers);
  p.disableReadOnlyMods = num(k::kDisableReadOnlyMods, d.disableReadOnlyMods);
  p.miInputAutoScale = num(k::kMiInputAutoScale, d.miInputAutoScale);
  p.miInputScaleFactor = flt(k::kMiInputScaleFactor, d.miInputScaleFactor);
  p.miInputUnits = num(k::kMiInputUnits, d.miInputUnits);
  p.autotrolInputAutoScale = num(k::kAutotrolInputAutoScale, d.autotrolInputAutoScale);
  p.autotrolInputScaleFactor = flt(k::kAutotrolInputScaleFactor, d.autotrolInputScaleFactor);
  p.autotrolInputUnits = num(k::kAutotrolInputUnits, d.autotrolInputUnits);
  p.cgmInputAutoScale = num(k::kCgmInputAutoScale, d.cgmInputAutoScale);
  p.cgmInputScaleFactor = flt(k::kCgmInputScaleFactor, d.cgmInputScaleFactor);
  p.cgmInputUnits = num(k::kCgmInputUnits, d.cgmInputUnits);
  p.igsInputAutoScale = num(k::kIgsInputAutoScale, d.igsInputAutoScale);
  p.igsInputScaleFactor = flt(k::kIgsInputScaleFactor, d.igsInputScaleFactor);
  p.igsInputUnits = num(k::kIgsInputUnits, d.igsInputUnits);
  p.retain32Hotspots = num(k::kRetain32Hotspots, d.retain32Hotspots);
  p.retainLastActiveSymbol = num(k::kRetainLastActiveSymbol, d.retainLastActiveSymbol);
  p.qmf20Compatibility = num(k::kQmf20Compatibility, d.qmf20Compatibility);
  p.tiffRowsPerStrip = num(k::kTiffRowsPerStrip, d.tiffRowsPerStrip);
  p.tiffDefaultRowsPerStrip = num(k::kTiffDefaultRowsPerStrip, d.tiffDefaultRowsPerStrip);
  p.createAutomaticNames = num(k::kCreateAutomaticNames, d.createAutomaticNames);

  if (p.rasterFormats != nullptr) CFG_ReadRasterExtensions(&p, f);
  if (!validVectorFormat(p.outputVectorFormat)) p.outputVectorFormat = 100;
  readGenericG4(p, f);
  CFG_ReadXRefPaths(f);
  return &p;
}

TARVEX_API int32_t CFG_WriteFilePrefs(const void* record, int32_t write) {
  State& s = state();
  CFG_ReadFilePrefs(0);
  const FileSpec* f = beginWrite(s.file, record, write, CFG_DIRTY_FILE);
  if (f == nullptr) return 0;
  const FilePrefs& p = s.file.live;
  const uint32_t sec = k::kSecFile;
  WriteStatus st;
  auto str = [&](uint32_t key, const char* v) { st(CFG_PutIniString(sec, key, v, f)); };
  auto num = [&](uint32_t key, int32_t v) { st(CFG_PutIniInt(sec, key, v, f)); };
  auto flt = [&](uint32_t key, double v) { st(CFG_PutIniFloat(sec, key, v, f)); };
  str(k::kDocumentDir, p.documentDir);
  str(k::kSymbolDir, p.symbolDir);
  num(k::kOpenMode, p.openMode);
  num(k::kSaveMode, p.saveMode);
  str(k::kSetOutputExt, p.setOutputExt);
  str(k::kDocOutputExt, p.docOutputExt);
  num(k::kOutputRasterFormat, p.outputRasterFormat);
  str(k::kSymbolOutputExt, p.symbolOutputExt);
  str(k::kOverlayOutputExt, p.overlayOutputExt);
  str(k::kTextOutputExt, p.textOutputExt);
  str(k::kSetExts, p.setExts);
  str(k::kDocExts, p.docExts);
  str(k::kRasterExts, p.rasterExts);
  str(k::kOverlayExts, p.overlayExts);
  str(k::kTextExts, p.textExts);
  str(k::kSymbolExts, p.symbolExts);
  num(k::kOutputVectorFormat, p.outputVectorFormat);
  num(k::kOutputDocumentFormat, p.outputDocumentFormat);
  num(k::kOutputColorRasterFormat, p.outputColorRasterFormat);
  flt(k::kDxfInputScaleFactor, p.dxfInputScaleFactor);
  flt(k::kDxfOutputScaleFactor, p.dxfOutputScaleFactor);
  num(k::kDxfInputUnits, p.dxfInputUnits);
  num(k::kDxfOutputUnits, p.dxfOutputUnits);
  num(k::kDxfInputAutoScale, p.dxfInputAutoScale);
  num(k::kCgmInputAutoScale, p.cgmInputAutoScale);
  flt(k::kCgmInputScaleFactor, p.cgmInputScaleFactor);
  num(k::kCgmInputUnits, p.cgmInputUnits);
  num(k::kIgsInputAutoScale, p.igsInputAutoScale);
  flt(k::kIgsInputScaleFactor, p.igsInputScaleFactor);
  num(k::kIgsInputUnits, p.igsInputUnits);
  num(k::kMiInputAutoScale, p.miInputAutoScale);
  flt(k::kMiInputScaleFactor, p.miInputScaleFactor);
  num(k::kMiInputUnits, p.miInputUnits);
  num(k::kAutotrolInputAutoScale, p.autotrolInputAutoScale);
  flt(k::kAutotrolInputScaleFactor, p.autotrolInputScaleFactor);
  num(k::kAutotrolInputUnits, p.autotrolInputUnits);
  num(k::kMultipageOutputFormat, p.multipageOutputFormat);
  st(CFG_PutIniLong(sec, k::kDgnInputScaleFactor, p.dgnInputScaleFactor, f));
  num(k::kDgnInputAutoScale, p.dgnInputAutoScale);
  num(k::kDgnLoadStroke2dObject, p.dgnLoadStroke2dObject);
  num(k::kDgnLoadStrokeFonts, p.dgnLoadStrokeFonts);
  num(k::kOcrRegionRasterFormat, p.ocrRegionRasterFormat);
  num(k::kDxfInputClipping, p.dxfInputClipping);
  num(k::kDisableReadOnlyMods, p.disableReadOnlyMods);
  num(k::kRetain32Hotspots, p.retain32Hotspots);
  num(k::kRetainLastActiveSymbol, p.retainLastActiveSymbol);
  num(k::kCreateAutomaticNames, p.createAutomaticNames);
  if (p.rasterFormats != nullptr) st(CFG_WriteRasterExtensions(&p, f));
  CFG_WriteXRefPaths(f);
  return finishWrite(st.status, CFG_DIRTY_FILE);
}

TARVEX_API void* CFG_ReadSessionPrefs(int32_t reload) {
  Group<SessionPrefs>& g = state().session;
  const FileSpec* f = beginRead(g, reload, CFG_DIRTY_SESSION);
  if (f == nullptr) return &g.live;
  g.live.mergeToRasterDpi = CFG_GetIniInt(k::kSecSession, k::kMergeToRasterDpi, g.defaults.mergeToRasterDpi, f);
  g.live.mergeDpi = CFG_GetIniInt(k::kSecSession, k::kMergeDpi, g.defaults.mergeDpi, f);
  return &g.live;
}

TARVEX_API int32_t CFG_WriteSessionPrefs(const void* record, int32_t write) {
  Group<SessionPrefs>& g = state().session;
  CFG_ReadSessionPrefs(0);
  const FileSpec* f = beginWrite(g, record, write, CFG_DIRTY_SESSION);
  if (f == nullptr) return 0;
  WriteStatus st;
  st(CFG_PutIniInt(k::kSecSession, k::kMergeToRasterDpi, g.live.mergeToRasterDpi, f));
  st(CFG_PutIniInt(k::kSecSession, k::kMergeDpi, g.live.mergeDpi, f));
  return finishWrite(st.status, CFG_DIRTY_SESSION);
}

}  // extern "C"
