/* DC files: a page whose layers are Auto-trol rasters and drawings saved as
 * a text file listing those layer files ("R" lines with a placement matrix
 * for rasters, "W" lines for drawings). The file is written beside its
 * target and renamed over it only when at least one line was written. */
#include <array>
#include <cctype>
#include <string>

#include "qdf_internal.h"
#include "tarvex00.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex_messages.h"
#include "tarvex_properties.h"

namespace qdf {
namespace {

// Saves a page as DC text and gives the page and its component list the new file name.
// QDF_SaveAutotrolDC settles the target name and asks about replacing before it stores the target
// in the component list's file record. writeDc takes its target from that record, not from a
// parameter, so the record must be filled first. dcText then walks the page's layers and joins one
// entry for each Auto-trol layer it finds, a raster's entry being followed by its matrix.
constexpr int32_t kAutotrolRaster = 39;
constexpr int32_t kAutotrolVector = 16;
constexpr const char* kMatrixText = "MATRIX|0.0254|";
constexpr double kUnitsPerInch = 1200.0;
constexpr int kMatrixDecimals = 10;
constexpr int32_t kNumberBuffer = 16;

using Matrix = std::array<double, 16>;

// Everything after the first character in lower case, except the matrix
// text; every backslash becomes '/'.
std::string lineText(char letter, char counter, const FileRecord& r, bool raster) {
  const std::string directory = r.directory;
  const std::string drive = directory.substr(0, std::min<size_t>(2, directory.size()));
  // Skips the drive and the separator after it; a directory of three characters or fewer leaves
  // nothing between the brackets. Raster 0, named A.RNL in C:\DRAW\, gives
  // R0|c:::(draw/)a.rnl|MATRIX|0.0254| and a line end.
  const std::string rest = directory.size() > 3 ? directory.substr(3) : std::string();
  std::string tail = std::string(1, counter) + "|" + drive + "::(" + rest + ")" + r.fileName + "|";
  for (char& c : tail) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (c == '\\') c = '/';
  }
  // The letter and the matrix text are joined after the lower-casing, so they keep their capitals.
  // QDF_IsDCFormat depends on this: it accepts only a capital R or W followed by 0.
  return std::string(1, letter) + tail + (raster ? kMatrixText : "") + "\r\n";
}

// Starts from the matrix in the raster header, or from the identity when there is none, and adds
// the layer's position on the page to the translation.
Matrix matrixOf(const ElsData* l) {
  Matrix m{};
  const RastHeaderInfo* info = l->rasterHeader != nullptr ? HEL_QueryUsefulInfo(l->rasterHeader) : nullptr;
  uint32_t last = 0;
  // The word right behind the sixteen doubles (16 * 8 = 128 bytes) decides whether the stored
  // matrix is used; zero means the identity.
  if (info != nullptr) std::memcpy(&last, info->formatArea + 128, sizeof last);
  if (info != nullptr && last != 0) {
    std::memcpy(m.data(), info->formatArea, sizeof(double) * m.size());
  } else {
    // Steps of five hit elements 0, 5, 10 and 15, the diagonal.
    for (int i = 0; i < 4; ++i) m[static_cast<size_t>(i * 5)] = 1.0;
  }
  const double x = l->extent.xmin == DOC_MER_EMPTY ? 0 : l->extent.xmin;
  const double y = l->extent.ymin == DOC_MER_EMPTY ? 0 : l->extent.ymin;
  // The position is scaled by the matrix's own diagonal, and y changes sign. With the identity,
  // xmin 2400 and ymin 1200 add 2 to m[12] and -1 to m[13].
  m[12] += x * m[0] / kUnitsPerInch;
  m[13] += -y * m[5] / kUnitsPerInch;
  return m;
}

std::string matrixLines(const Matrix& m) {
  std::string out;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      char number[kNumberBuffer] = {};
      QEL_OS_ftoa(number, kNumberBuffer, m[static_cast<size_t>(row * 4 + col)], kMatrixDecimals);
      out += number;
      out += "|";
    }
    out += "\r\n";
  }
  return out;
}

// Without a header the answer is 0, which never equals kAutotrolRaster, so such a layer is left
// out of the text.
int32_t rasterFormatOf(ElsData* l) {
  const RastHeaderInfo* info = l->rasterHeader != nullptr ? HEL_QueryUsefulInfo(l->rasterHeader) : nullptr;
  return info != nullptr ? info->formatId : 0;
}

// The DC text of the page's Auto-trol layers; empty when it has none.
std::string dcText(DasData* page) {
  std::string text;
  // Rasters and drawings are numbered apart: a raster, a drawing and a raster give R0, W0 and R1.
  char rasterCounter = '0', vectorCounter = '0';
  for (void* c = OBJ_GetFirstChild(page); c != nullptr; c = OBJ_GetNextSibling(c)) {
    ElsData* l = asLayer(c);
    if (l == nullptr || isDeleted(l->file)) continue;
    if (l->kind == DOC_LAYER_RASTER && rasterFormatOf(l) == kAutotrolRaster) {
      text += lineText('R', rasterCounter++, l->file, true) + matrixLines(matrixOf(l));
    } else if (l->kind >= 2 && l->kind <= 8) {
      const EdtDesc* desc = eel_GetEdtDesc(l);
      if (desc != nullptr && desc->formatCode1 == kAutotrolVector) text += lineText('W', vectorCounter++, l->file, false);
    }
  }
  return text;
}

int32_t writeDc(DasData* page, ComponentList* list) {
  FileSpec spec = specOfRecord(list->file);
  if (spec.name[0] == '\0') {
    if (FLR_GetUniqueFname(&spec, ".clf") != 0) {
      logMessage(MSG_NO_UNIQUE_NAME);
      return kFailed;
    }
    copyField(list->file.fileName, spec.name);
  }
  // The text is built before the temporary file is made, so a page without Auto-trol layers fails
  // with nothing written to disk.
  const std::string text = dcText(page);
  if (text.empty()) return kFailed;
  ReplacingFile file(spec);
  if (file.stream() == nullptr) {
    const std::string full = fullName(spec);
    logMessage(replaceFailure(file), reinterpret_cast<intptr_t>(full.c_str()));
    return kFailed;
  }
  TagWriter w(file.stream());
  w.bytes(text.data(), static_cast<uint32_t>(text.size()));
  // The commit is reached only when all the bytes were written; otherwise the target keeps its old
  // content.
  return w.ok() && file.commit() ? 0 : kFailed;
}

}  // namespace
}  // namespace qdf

extern "C" {

// Answers 1 when saved, kDeclined when the user cancels the replacing, and 0 for every other
// outcome.
TARVEX_API int32_t QDF_SaveAutotrolDC(const char* title, const FileSpec* file, int32_t ask, void* node, void* window,
                                      const MplRect* viewRect, int32_t databaseMode) {
  using namespace qdf;
  (void)viewRect;
  DasData* page = asNode(node);
  if (page == nullptr || file == nullptr) return 0;
  if (page->componentList == nullptr) {
    FileSpec none{};
    if (CLS_CreateCompList(page->name, &none, page->file.pageIndex, page) != 0 || page->componentList == nullptr)
      return 0;
  }
  auto* list = static_cast<ComponentList*>(page->componentList);
  FileSpec spec = *file;
  // The extension must be settled before the file is looked up, as it is part of the name. PLAN
  // with the preference DC becomes PLAN.DC; a name that already holds a dot stays as it is.
  if (std::strchr(spec.name, '.') == nullptr) {
    const FilePrefs* prefs = filePrefs();
    const std::string ext = prefs != nullptr ? std::string(prefs->docOutputExt, strnlen(prefs->docOutputExt, 3)) : "";
    const std::string named = std::string(spec.name) + "." + ext;
    copyField(spec.name, named.c_str());
  }
  const std::string full = fullName(spec);
  const bool exists = FLR_FileExists(&spec) != 0;
  if (ask != 0 && exists && declines(MSG_REPLACE_DOCUMENT, reinterpret_cast<intptr_t>(full.c_str()))) return kDeclined;
  if (exists && FLR_FileWriteAble(&spec) == 0) {
    showError(MSG_FILE_NOT_WRITABLE, reinterpret_cast<intptr_t>(full.c_str()));
    return 0;
  }
  // Must come before writeDc, which reads the target back from this record.
  recordTakes(list->file, spec);
  copyField(list->title, title);
  int32_t r = 0;
  {
    WaitCursor wait;
    if (saveDocPrefs() && window != nullptr) DOC_CopyViews(page, window, nullptr);
    r = writeDc(page, list);
    copyField(page->name, title);
    recordTakes(page->file, spec);
    page->kind = DOC_KIND_COMPLIST_PAGE;
  }
  if (r != 0) {
    showError(MSG_DOCUMENT_NOT_SAVED, reinterpret_cast<intptr_t>(spec.name));
    return 0;
  }
  ACL_SetState(&page->file, ACL_STATE_SAVED, databaseMode);
  if (window != nullptr) DOC_SetViewProperty(window, page, VPROP_HORZ_BAR_ALSO, 0);
  return 1;
}

}  // extern "C"
