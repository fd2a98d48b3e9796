/* Save As of a page, a document or a layer: the chooser proposes the
 * object's own folder and name (or a new name in the drawings folder) and
 * the output format of the preferences that fits what the object holds
 * (for a layer, among the formats a layer file has); on OK the
 * name gets the format's extension when it has none, is checked, and the
 * object is prepared for saving under it. Also the chooser's hook. */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "files_state.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "tarvexplat/commdlg.h"
#include "tarvex_properties.h"

namespace tarvex::dlg {
namespace {

constexpr int kNameBufferSize = 640;
constexpr int kTitleSize = 51;
constexpr int32_t kHelpSaveAs = 1194;
constexpr size_t kLabelSize = 81;
constexpr const char* kDialogName = "SaveDocumentAs";
// A tree deeper than this is damaged; loading stops there.
constexpr int kMaxDepth = 16;

// Every node below the object is loaded (layers load with their pages).
void loadWholeTree(void* object, int depth) {
  if (object == nullptr || depth > kMaxDepth || OBJ_GetClass(object) == OBJCLASS_LAYER) return;
  DOC_LoadObject(object);
  for (void* c = OBJ_GetFirstChild(object); c != nullptr; c = OBJ_GetNextSibling(c)) loadWholeTree(c, depth + 1);
}

int32_t refreshRasterFormats(void* object, int depth) {
  if (object == nullptr || depth > kMaxDepth) return 0;
  if (OBJ_GetClass(object) == OBJCLASS_LAYER) {
    auto* layer = static_cast<ElsData*>(object);
    if (layer->kind != DOC_LAYER_RASTER || layer->rasterHeader == nullptr) return 0;
    const RastHeaderInfo* info = HEL_QueryUsefulInfo(layer->rasterHeader);
    if (info == nullptr) return 0;
    auto index = static_cast<int32_t>(layer->currentFormat);
    CFG_HelToCfgHeader(info->formatId, info->dataType, &index);
    layer->currentFormat = static_cast<uint32_t>(index);
    return 1;
  }
  int32_t count = 0;
  for (void* c = OBJ_GetFirstChild(object); c != nullptr; c = OBJ_GetNextSibling(c))
    count += refreshRasterFormats(c, depth + 1);
  return count;
}

// The output format of the preferences for what the object needs: raster
// for bilevel, colour raster for grey or deeper, vector for vector or
// editable; the document output format when none or several of these.
int32_t proposedFormat(FormatNeedMask need, const FilePrefs* file) {
  if (file == nullptr) return -1;
  const bool bilevel = (need & FMT_HOLDS_BILEVEL) != 0;
  const bool colour = (need & (FMT_HOLDS_GREY8 | FMT_HOLDS_DEEP)) != 0;
  const bool vector = (need & (FMT_HOLDS_VECTOR | FMT_HOLDS_EDIT)) != 0;
  if (bilevel + colour + vector != 1) return file->outputDocumentFormat;
  if (bilevel) return file->outputRasterFormat;
  return colour ? file->outputColorRasterFormat : file->outputVectorFormat;
}

// The save-as folder and the proposed name without its extension; without
// a full name the folder falls back on the image folder.
std::string proposeFolderAndName(const std::string& full, FilePrefs* file) {
  OpenSaveState& s = openSave();
  if (!full.empty()) {
    char directory[FLR_DIR_SIZE] = {};
    char name[FLR_NAME_SIZE] = {};
    if (FLR_SplitPath(full.c_str(), directory, name) == 0) {
      s.saveAsDirectory = directory;
      std::string proposed = name;
      if (const size_t dot = proposed.find_last_of('.'); dot != std::string::npos) proposed.erase(dot);
      return proposed;
    }
  }
  if (file != nullptr && (s.saveAsDirectory.empty() || file->runtime2[kSaveDocumentMark] != 0)) {
    s.saveAsDirectory.assign(file->documentDir, strnlen(file->documentDir, sizeof file->documentDir));
    file->runtime2[kSaveDocumentMark] = 0;
  }
  return {};
}

// OK: the chosen name with the format's extension when it has none,
// checked; the object prepared for saving under it and its file record
// updated. False when the name is refused.
bool prepare(SavePageRequest& request, const std::string& chosen, const FileFormatRecord* format) {
  char name[kNameBufferSize] = {};
  if (dlg_CompleteSaveName(name, sizeof name, chosen.c_str(), format, nullptr) != 0) return false;
  if (dlg_CheckSaveName(name, 1) == 0) return false;
  FileSpec spec{};
  if (flr_PathToFileSpec(name, &spec) != 0) return false;
  const int32_t formatId = format != nullptr ? format->formatId : -1;
  request.formatId = formatId;
  const auto* label = tarvex::tslGet<PROP_NAME>(request.object);
  char text[kLabelSize] = {};
  if (label != nullptr) std::strncpy(text, label, sizeof text - 1);
  TSL_PrepareObjectForSave(request.object, &spec, formatId, text, UINT16_MAX, nullptr);
  if (auto* record = const_cast<FileRecord*>(fileRecordOf(request.object)); record != nullptr) {
    std::strncpy(record->directory, spec.directory, sizeof record->directory - 1);
    std::strncpy(record->fileName, spec.name, sizeof record->fileName - 1);
  }
  return true;
}

}  // namespace
}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

TARVEX_API int32_t dlg_RefreshRasterFormats(void* object) { return refreshRasterFormats(object, 0); }

TARVEX_API UINT_PTR DLG_SaveAsHook95(HWND hook, UINT message, WPARAM, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      HWND chooser = GetParent(hook);
      COM_CenterWindow(chooser);
      dlg_ApplyDialogFont(chooser, nullptr);
      return TRUE;
    }
    case WM_NOTIFY: {
      const auto* n = reinterpret_cast<const NMHDR*>(lParam);
      if (n != nullptr && n->code == CDN_HELP) {
        postHelp();
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

TARVEX_API int32_t DLG_SaveAs(const GuiRef* owner, SavePageRequest* request) {
  if (request == nullptr || request->object == nullptr) return 2;
  OpenSaveState& s = openSave();
  const auto* system = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  ListMan_SetLabelStyle(system != nullptr && system->pageNumberingInDialogs != 0 ? LISTMAN_STYLE_PAGES
                                                                                  : LISTMAN_STYLE_FILE);
  loadWholeTree(request->object, 0);
  dlg_RefreshRasterFormats(request->object);
  auto* file = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  const std::string full = proposedName(request->object);
  setKindAndOptions(*request);
  const FormatNeedMask need = dlg_NeedMask(request->object);
  // A layer is written as one file of its own kind: the document formats,
  // which hold pages and layers, are not offered for it.
  dlg_SetFormatQueryOptions(OBJ_GetClass(request->object) == OBJCLASS_LAYER ? 1 : 0, 1);
  FileFormatRecord* formats = FMT_GetPossibleFormats(need);
  dlg_SortFormatsByName(formats);
  const std::string proposed = proposeFolderAndName(full, file);

  const FilterBuilder filter = buildFormatFilter(formats, DLG_FILTER_SIZE);
  std::string filterText = filter.text;
  filterText += '\0';
  std::vector<char> answer(kNameBufferSize, '\0');
  std::memcpy(answer.data(), proposed.data(), std::min<size_t>(proposed.size(), kNameBufferSize - 1));
  char title[kTitleSize] = {};
  MSG_LoadString(MSG_CHOOSE_SAVE_NAME, title, sizeof title);
  const std::string initialDir = s.saveAsDirectory;

  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = owner != nullptr ? owner->window : nullptr;
  ofn.hInstance = DLG_GetInstance();
  ofn.lpstrFilter = filterText.c_str();
  ofn.nFilterIndex = initialIndex(filter, proposedFormat(need, file), file);
  ofn.lpstrFile = answer.data();
  ofn.nMaxFile = kNameBufferSize;
  ofn.lpstrInitialDir = initialDir.empty() ? nullptr : initialDir.c_str();
  ofn.lpstrTitle = title[0] != '\0' ? title : nullptr;
  ofn.lCustData = reinterpret_cast<LPARAM>(request);
  ofn.lpfnHook = DLG_SaveAsHook95;
  ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_ENABLEHOOK | OFN_HIDEREADONLY | OFN_SHOWHELP;
  COM_SetDialogId(kHelpSaveAs);

  int32_t result = 2;
  if (GetSaveFileName(&ofn)) {
    if (prepare(*request, answer.data(), formatOfIndex(filter, formats, ofn.nFilterIndex))) result = 1;
  } else if (CommDlgExtendedError() != 0) {
    MSG_DispError_Named(-1, DLG_ERR_DIALOG, DLG_ERR_DIALOG, reinterpret_cast<intptr_t>(kDialogName), 0, "dlgsave",
                        __LINE__);
  }
  lst_Free(reinterpret_cast<void**>(&formats));
  return result;
}

}  // extern "C"
