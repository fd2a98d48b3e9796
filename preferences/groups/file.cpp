/* The file preferences (group 1, section "File"): document, symbol and
 * temporary directories, extension lists of the open and save dialogs,
 * output formats, import scale factors, the output raster format list and
 * the generic G4 definitions; and the session preferences (group 8). */
#include <cstring>
#include <string>
#include <vector>

#include "../store/store_internal.h"
#include "table.h"
#include "tarvex02.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace cfg {

namespace {

// Caps the index search in readGenericG4: indices 0 to 99 are tried, so an entry numbered 100 or
// higher is not read.
constexpr int32_t kMaxGenericG4 = 100;
constexpr int32_t kProductDirSize = 258;

// The codes accepted for outputVectorFormat. CFG_ReadFilePrefs turns any other value into 100, so
// a new vector format must be added here too, or it is lost at the next read from the file.
bool validVectorFormat(int32_t code) {
  return code == 100 || code == 102 || code == 106 || code == 108 || code == 112 || code == DOC_FORMAT_QMF;
}

/* The document directory default: "System Dir" of the product's section of
 * the Windows initialisation file, else the system directory. */
void defaultDocumentDir(FilePrefs& d) {
  // Zeroed because the profile lookup may be skipped; the test of dir[0] further down then finds
  // an empty string rather than stack contents.
  char dir[kProductDirSize] = {};
  const char* product = MSG_GetProductName();
  char key[CFG_TEXT_SIZE];
  // The order of the tests matters: key holds nothing until cfg_LoadText has filled it, so it is
  // used only after that call has succeeded.
  if (product != nullptr && product[0] != '\0' &&
      cfg_LoadText(keys::kSystemDir, key, sizeof key) != nullptr)
    GetProfileString(product, key, "", dir, sizeof dir);
  // Reached with an empty string both when the lookup was skipped and when the profile has no such
  // key, since the lookup passes "" as its default.
  if (dir[0] == '\0') {
    const char* sys = QEL_GetSystemPath();
    copyCut(dir, sizeof dir, sys != nullptr ? sys : "");
  }
  copyCut(d.documentDir, sizeof d.documentDir, dir);
}

// Rebuilds the G4 array of the record from the file. Entries are gathered in a vector first, so
// the block can be allocated once at its exact size. The record owns that block; it is released
// here on the next read, or in freeFileTables.
void readGenericG4(FilePrefs& p, const FileSpec* f) {
  // Drops the block of an earlier read, which a reload would otherwise leak. Pointer and count are
  // reset together, so each early return below leaves a null pointer with a count of 0.
  if (p.genericG4 != nullptr) {
    RMM_Free(p.genericG4);
    p.genericG4 = nullptr;
  }
  p.genericG4Count = 0;
  std::vector<GenericG4Entry> found;
  // The default handed to each lookup. Its first value of -1 is the end mark the loop tests for,
  // so no real definition can start with -1.
  GenericG4Entry none{};
  none.values[0] = -1;
  for (int32_t i = 0; i < kMaxGenericG4; ++i) {
    GenericG4Entry e{};
    CFG_GetIniGenericG4(keys::kSecFile, i, &none, &e, f);
    // The first index without a definition ends the list, so numbering must have no gaps: with
    // entries 0, 1 and 3 in the file, only 0 and 1 are taken and the count is 2.
    if (e.values[0] == -1) break;
    found.push_back(e);
  }
  if (found.empty()) return;
  auto* block = static_cast<GenericG4Entry*>(
      RMM_CallocName(static_cast<uint32_t>(found.size()), sizeof(GenericG4Entry), "cfgfile", __LINE__));
  // When memory runs out the definitions read are dropped and the record keeps its null pointer
  // and count of 0; the caller is not told.
  if (block == nullptr) return;
  for (size_t i = 0; i < found.size(); ++i) block[i] = found[i];
  p.genericG4 = block;
  p.genericG4Count = static_cast<int32_t>(found.size());
}

namespace k = keys;
using namespace table;
using P = FilePrefs;

constexpr uint32_t kFile = k::kSecFile;

/* "File" in the order written; the rows never written sit where they fit.
 * "Symbol Dir" defaults to the "Document Dir" read, the output document and
 * colour raster formats to the values held. */
constexpr Row<P> kRows[] = {
    text(kFile, k::kDocumentDir, field<&P::documentDir>()),
    text(kFile, k::kTempDir, field<&P::tempDir>()).readOnly(),
    text(kFile, k::kSymbolDir, field<&P::symbolDir>()).defaultLive(field<&P::documentDir>()),
    integer(kFile, k::kOpenMode, field<&P::openMode>()),
    integer(kFile, k::kSaveMode, field<&P::saveMode>()),
    text(kFile, k::kSetOutputExt, field<&P::setOutputExt>()),
    text(kFile, k::kDocOutputExt, field<&P::docOutputExt>()),
    integer(kFile, k::kOutputRasterFormat, field<&P::outputRasterFormat>()),
    text(kFile, k::kSymbolOutputExt, field<&P::symbolOutputExt>()),
    text(kFile, k::kOverlayOutputExt, field<&P::overlayOutputExt>()),
    text(kFile, k::kTextOutputExt, field<&P::textOutputExt>()),
    text(kFile, k::kSetExts, field<&P::setExts>()),
    text(kFile, k::kDocExts, field<&P::docExts>()),
    text(kFile, k::kRasterExts, field<&P::rasterExts>()),
    text(kFile, k::kOverlayExts, field<&P::overlayExts>()),
    text(kFile, k::kTextExts, field<&P::textExts>()),
    text(kFile, k::kSymbolExts, field<&P::symbolExts>()),
    integer(kFile, k::kOutputVectorFormat, field<&P::outputVectorFormat>()),
    integer(kFile, k::kOutputDocumentFormat, field<&P::outputDocumentFormat>()).defaultLive(),
    integer(kFile, k::kOutputColorRasterFormat, field<&P::outputColorRasterFormat>()).defaultLive(),
    decimal(kFile, k::kDxfInputScaleFactor, field<&P::dxfInputScaleFactor>()),
    decimal(kFile, k::kDxfOutputScaleFactor, field<&P::dxfOutputScaleFactor>()),
    integer(kFile, k::kDxfInputUnits, field<&P::dxfInputUnits>()),
    integer(kFile, k::kDxfOutputUnits, field<&P::dxfOutputUnits>()),
    integer(kFile, k::kDxfInputAutoScale, field<&P::dxfInputAutoScale>()),
    integer(kFile, k::kCheckinStyle, field<&P::checkinStyle>()).readOnly(),
    integer(kFile, k::kCgmInputAutoScale, field<&P::cgmInputAutoScale>()),
    decimal(kFile, k::kCgmInputScaleFactor, field<&P::cgmInputScaleFactor>()),
    integer(kFile, k::kCgmInputUnits, field<&P::cgmInputUnits>()),
    integer(kFile, k::kIgsInputAutoScale, field<&P::igsInputAutoScale>()),
    decimal(kFile, k::kIgsInputScaleFactor, field<&P::igsInputScaleFactor>()),
    integer(kFile, k::kIgsInputUnits, field<&P::igsInputUnits>()),
    integer(kFile, k::kMiInputAutoScale, field<&P::miInputAutoScale>()),
    decimal(kFile, k::kMiInputScaleFactor, field<&P::miInputScaleFactor>()),
    integer(kFile, k::kMiInputUnits, field<&P::miInputUnits>()),
    integer(kFile, k::kAutotrolInputAutoScale, field<&P::autotrolInputAutoScale>()),
    decimal(kFile, k::kAutotrolInputScaleFactor, field<&P::autotrolInputScaleFactor>()),
    integer(kFile, k::kAutotrolInputUnits, field<&P::autotrolInputUnits>()),
    integer(kFile, k::kMultipageOutputFormat, field<&P::multipageOutputFormat>()),
    longInteger(kFile, k::kDgnInputScaleFactor, field<&P::dgnInputScaleFactor>()),
    integer(kFile, k::kDgnInputAutoScale, field<&P::dgnInputAutoScale>()),
    integer(kFile, k::kDgnLoadStroke2dObject, field<&P::dgnLoadStroke2dObject>()),
    integer(kFile, k::kDgnLoadStrokeFonts, field<&P::dgnLoadStrokeFonts>()),
    integer(kFile, k::kOcrRegionRasterFormat, field<&P::ocrRegionRasterFormat>()),
    integer(kFile, k::kDxfInputClipping, field<&P::dxfInputClipping>()),
    integer(kFile, k::kLaunchExternalViewers, field<&P::launchExternalViewers>()).readOnly(),
    integer(kFile, k::kDisableReadOnlyMods, field<&P::disableReadOnlyMods>()),
    integer(kFile, k::kRetain32Hotspots, field<&P::retain32Hotspots>()),
    integer(kFile, k::kRetainLastActiveSymbol, field<&P::retainLastActiveSymbol>()),
    integer(kFile, k::kQmf20Compatibility, field<&P::qmf20Compatibility>()).readOnly(),
    integer(kFile, k::kTiffRowsPerStrip, field<&P::tiffRowsPerStrip>()).readOnly(),
    integer(kFile, k::kTiffDefaultRowsPerStrip, field<&P::tiffDefaultRowsPerStrip>()).readOnly(),
    integer(kFile, k::kCreateAutomaticNames, field<&P::createAutomaticNames>()),
};

using S = SessionPrefs;

// Only the two merge settings pass through the file. The measure system, separators and decimal
// digits set in builtinSessionPrefs have no row here, so reading and writing these rows leaves
// them alone.
constexpr Row<S> kSessionRows[] = {
    integer(k::kSecSession, k::kMergeToRasterDpi, field<&S::mergeToRasterDpi>()),
    integer(k::kSecSession, k::kMergeDpi, field<&S::mergeDpi>()),
};

}  // namespace

// The record is zeroed first, so whatever is not set below starts as 0, empty or null. That
// includes the directories and the raster and G4 tables, which CFG_ReadFilePrefs fills in because
// they depend on the running system or the file.
FilePrefs builtinFilePrefs() {
  FilePrefs p{};
  p.runtime1 = 1;
  p.openMode = 6;
  p.saveMode = 1;
  p.outputRasterFormat = DOC_FORMAT_QMF;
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
  p.outputVectorFormat = DOC_FORMAT_QMF;
  p.dxfInputScaleFactor = p.dxfOutputScaleFactor = 1.0;
  p.dxfInputUnits = p.dxfOutputUnits = 1;
  p.dxfInputAutoScale = 1;
  p.miInputAutoScale = p.autotrolInputAutoScale = p.cgmInputAutoScale = p.igsInputAutoScale = 1;
  p.miInputScaleFactor = p.autotrolInputScaleFactor = p.cgmInputScaleFactor = p.igsInputScaleFactor = 1.0;
  p.miInputUnits = p.autotrolInputUnits = p.cgmInputUnits = p.igsInputUnits = 1;
  p.multipageOutputFormat = DOC_FORMAT_DAS_M;
  p.runtime2[0] = p.runtime2[1] = p.runtime2[2] = 1;
  p.dgnInputScaleFactor = 40960;
  p.dgnInputAutoScale = 1;
  p.ocrRegionRasterFormat = 3;
  p.dxfInputClipping = 1;
  p.retain32Hotspots = 1;
  p.retainLastActiveSymbol = 1;
  p.tiffDefaultRowsPerStrip = 1;
  p.outputDocumentFormat = DOC_FORMAT_QMF;
  p.outputColorRasterFormat = DOC_FORMAT_QMF;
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

// Releases the two tables hanging off the file preferences. The raster list is freed once, through
// the defaults, and the live pointer is merely cleared so that it does not dangle. The G4 block is
// freed through the live record, where readGenericG4 put it.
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

// Serves both groups of this module; for another group number it adds nothing to out.
void table::listFileRows(int32_t group, std::vector<CfgKeyRow>& out) {
  if (group == CFG_GROUP_FILE) listRows<P>(kRows, out);
  if (group == CFG_GROUP_SESSION) listRows<S>(kSessionRows, out);
}

}  // namespace cfg

using namespace cfg;

extern "C" {

// Uses the live record as it stands, without reading the preferences first. An empty directory is
// replaced by the system path in the record itself, so later calls find it there. The result
// points into that record: callers must not free it, and its text changes when the record does.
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
  // These two defaults are found at run time, and must be in place before beginRead and readRows
  // work with the group. The null test keeps a repeated pass from building a second list over the
  // first.
  if (g.defaultsCopied == 0) {
    defaultDocumentDir(g.defaults);
    if (g.defaults.rasterFormats == nullptr) g.defaults.rasterFormats = CFG_BuildRasterList();
  }
  const FileSpec* f = beginRead(g, reload, CFG_DIRTY_FILE);
  // Without a file to read, the live record is returned as it is; the corrections and table reads
  // below are skipped as well.
  if (f == nullptr) return &g.live;
  FilePrefs& p = g.live;
  table::readRows<FilePrefs>(kRows, g, f);
  // Has to follow readRows, when documentDir has its final value. It catches a symbol directory
  // that is still empty after its row was read.
  if (p.symbolDir[0] == '\0') copyCut(p.symbolDir, sizeof p.symbolDir, p.documentDir);
  if (p.rasterFormats != nullptr) CFG_ReadRasterExtensions(&p, f);
  // A code from the file is not trusted: a stored 103 becomes 100, while 108 is kept.
  if (!validVectorFormat(p.outputVectorFormat)) p.outputVectorFormat = 100;
  readGenericG4(p, f);
  CFG_ReadXRefPaths(f);
  return &p;
}

// Reads the group, takes over the given record, then writes the rows, raster extensions and
// cross-reference paths. The G4 definitions are read with this group but not written here. A
// return of 0 also covers the case where beginWrite gives no file and nothing is put.
TARVEX_API int32_t CFG_WriteFilePrefs(const void* record, int32_t write) {
  State& s = state();
  // Makes sure the group has been read before the writer takes over the record; the argument 0
  // asks for no forced reload.
  CFG_ReadFilePrefs(0);
  const FileSpec* f = beginWrite(s.file, record, write, CFG_DIRTY_FILE);
  if (f == nullptr) return 0;
  const FilePrefs& p = s.file.live;
  // Gathers the statuses of the rows and the raster extensions for finishWrite. CFG_WriteXRefPaths
  // hands nothing to it, so the result says nothing about those paths.
  WriteStatus st;
  st(table::writeRows<FilePrefs>(kRows, s.file, f));
  if (p.rasterFormats != nullptr) st(CFG_WriteRasterExtensions(&p, f));
  CFG_WriteXRefPaths(f);
  return finishWrite(st.status, CFG_DIRTY_FILE);
}

// These values need no correction after the rows are read, so both outcomes of beginRead end in
// the same return.
TARVEX_API void* CFG_ReadSessionPrefs(int32_t reload) {
  Group<SessionPrefs>& g = state().session;
  const FileSpec* f = beginRead(g, reload, CFG_DIRTY_SESSION);
  if (f != nullptr) table::readRows<SessionPrefs>(kSessionRows, g, f);
  return &g.live;
}

TARVEX_API int32_t CFG_WriteSessionPrefs(const void* record, int32_t write) {
  Group<SessionPrefs>& g = state().session;
  CFG_ReadSessionPrefs(0);
  const FileSpec* f = beginWrite(g, record, write, CFG_DIRTY_SESSION);
  if (f == nullptr) return 0;
  return finishWrite(table::writeRows<SessionPrefs>(kSessionRows, g, f), CFG_DIRTY_SESSION);
}

}  // extern "C"
