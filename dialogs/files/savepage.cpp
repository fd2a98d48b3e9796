/* Save Page As: the dialog that saves a page or a document under a new
 * label, file name and format. It says whether the object's pages or its
 * layers are listed, proposes the file name from the object's file record
 * (or a new name in the drawings folder), offers the formats that can hold
 * the object (the internal multi-page format first chosen), follows a
 * format change with the name's extension, lists the pages or layers as
 * a tree the user opens and closes, lets the user browse with the
 * save dialog, and on OK checks the name and prepares the object for
 * saving under it. */
#include <cstring>
#include <string>

#include "files_state.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex00.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvexplat/commdlg.h"
#include "tarvexplat/controls.h"
#include "../kit/kit_state.h"
#include "tarvex_properties.h"

namespace tarvex::dlg {
namespace {

constexpr int kTreeLabel = 5200;
constexpr int kTree = 5201;
constexpr int kLabel = 5202;
constexpr int kFile = 5203;
constexpr int kFormat = 5204;
constexpr int kBrowse = 5205;
constexpr int kAttributes = 5206;
constexpr int32_t kHelpSavePage = 1104;
constexpr int32_t kHelpBrowse = 1194;
constexpr uint32_t kMsgLayers = 362;
constexpr uint32_t kMsgPages = 363;
constexpr uint32_t kMsgChooseName = 347;
constexpr int32_t kComponentListFormat = DOC_FORMAT_DAS_M;
constexpr uint32_t kItemFormatAndFile = DLG_ENTITY_FORMAT | DLG_ENTITY_FILE | DLG_ENTITY_NO_BROWSE;
constexpr uint32_t kStateModified = 2;
constexpr uint32_t kLayerRaster = 1, kLayerFormattedText = 8;
constexpr size_t kLabelSize = 81;
constexpr uint32_t kOneMultiPageFile = 128;
constexpr int32_t kStateHoldsRaster = 16;
constexpr int32_t kStateHoldsVector = 64;

constexpr const char* kTreeProcProp = "tarvex.savepage.tree";

// What one Save Page As dialog keeps: its request, the formats of its
// combo and the mirror of the object's tree in its list.
struct SavePageState {
  SavePageRequest* request = nullptr;
  FileFormatRecord* formats = nullptr;
  ListManItem* mirror = nullptr;
};

SavePageState* stateOf(HWND dialog) { return reinterpret_cast<SavePageState*>(GetWindowLongPtr(dialog, DWLP_USER)); }

// The tree list: the space key opens or closes the selected item.
LRESULT treeProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  auto previous = reinterpret_cast<WNDPROC>(GetProp(list, kTreeProcProp));
  if (message == WM_KEYDOWN && wParam == VK_SPACE) {
    HWND dialog = GetParent(list);
    if (SavePageState* s = stateOf(dialog); s != nullptr && s->mirror != nullptr) {
      ListMan_Toggle(dialog, kTree, s->mirror, s->request->object);
      return 0;
    }
  }
  if (message == WM_CHAR && wParam == ' ') return 0;
  if (message == WM_NCDESTROY) {
    RemoveProp(list, kTreeProcProp);
    SetWindowLongPtr(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
  }
  return previous != nullptr ? CallWindowProc(previous, list, message, wParam, lParam)
                             : DefWindowProc(list, message, wParam, lParam);
}

// The object's pages or layers, down to the layers, with line 0 selected.
void showTree(HWND dialog, SavePageState& s) {
  // The style DLG_SaveAs set before the dialog stays this dialog's.
  keepListLabelStyle(dialog, ListMan_GetLabelStyle());
  ListMan_Create(s.request->object, OBJCLASS_LAYER, &s.mirror);
  if (s.mirror != nullptr) ListMan_Fill(dialog, kTree, s.mirror);
  SendDlgItemMessage(dialog, kTree, LB_SETCURSEL, 0, 0);
  if (HWND list = GetDlgItem(dialog, kTree); list != nullptr) {
    SetProp(list, kTreeProcProp, reinterpret_cast<HANDLE>(GetWindowLongPtr(list, GWLP_WNDPROC)));
    SetWindowLongPtr(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(treeProc));
  }
}

std::string controlText(HWND dialog, int id, size_t size) {
  std::string text(size, '\0');
  GetDlgItemText(dialog, id, text.data(), static_cast<int>(size));
  text.resize(strnlen(text.c_str(), size));
  return text;
}

const FileFormatRecord* chosenFormat(HWND dialog, const SavePageState& s) {
  const LRESULT at = SendDlgItemMessage(dialog, kFormat, CB_GETCURSEL, 0, 0);
  if (at < 0 || at >= lst_GetCount(s.formats)) return nullptr;
  return &s.formats[at];
}

// The file name takes the chosen format's extension.
void followFormat(HWND dialog, const SavePageState& s) {
  const FileFormatRecord* format = chosenFormat(dialog, s);
  if (format == nullptr) return;
  char name[DLG_SAVE_NAME_SIZE] = {};
  GetDlgItemText(dialog, kFile, name, sizeof name);
  const std::string extension(format->extension, strnlen(format->extension, sizeof format->extension));
  if (dlg_SetNameExtension(name, sizeof name, extension.c_str()) == 0) SetDlgItemText(dialog, kFile, name);
}

// The tree object of the selected line, or null.
void* selectedItem(HWND dialog, const SavePageState& s) {
  const LRESULT line = SendDlgItemMessage(dialog, kTree, LB_GETCURSEL, 0, 0);
  if (line < 0 || s.mirror == nullptr) return nullptr;
  auto index = static_cast<int32_t>(line);
  const ListManItem* item = ListMan_FindShown(&index, s.mirror);
  return item != nullptr ? item->object : nullptr;
}

bool formattedTextLayer(void* object) {
  if (object == nullptr || OBJ_GetClass(object) != OBJCLASS_LAYER) return false;
  const auto* layer = static_cast<const ElsData*>(object);
  if (layer->kind != kLayerFormattedText) return false;
  const EdtDesc* desc = eel_GetEdtDesc(object);
  return desc != nullptr && EFL_IsFtextFormat(desc->formatCode1) != 0;
}

// Attributes may be edited for any selected item but a formatted-text layer.
void followSelection(HWND dialog, const SavePageState& s) {
  void* item = selectedItem(dialog, s);
  EnableWindow(GetDlgItem(dialog, kAttributes), item != nullptr && !formattedTextLayer(item) ? TRUE : FALSE);
}

void markModified(void* object) {
  if (auto* record = const_cast<FileRecord*>(fileRecordOf(object)); record != nullptr)
    ACL_SetState(record, kStateModified, 0);
}

// A layer's attributes: its save format (a raster layer's from its record),
// its header's format kept across the dialog; a layer without a folder is
// first placed in the folder of the object's component list.
int32_t editLayerItem(HWND dialog, void* object, EntityInfoRecord& record) {
  auto* layer = static_cast<ElsData*>(object);
  record.flags = DLG_ENTITY_ADVANCED;
  if (record.formatId == kComponentListFormat) record.flags |= kItemFormatAndFile;
  int32_t headerFormat = 0, headerType = 0;
  const bool raster = layer->kind == kLayerRaster;
  if (raster) {
    record.formatId = static_cast<int32_t>(layer->currentFormat);
    if (layer->rasterHeader != nullptr) {
      headerFormat = layer->rasterHeader->info.formatId;
      headerType = layer->rasterHeader->info.dataType;
    }
  }
  if (layer->file.directory[0] == '\0') {
    const auto* list = tarvex::tslGet<PROP_COMPONENT_LIST>(OBJ_GetParent(object));
    if (list != nullptr) {
      FileSpec spec{};
      std::strncpy(spec.directory, list->file.directory, sizeof spec.directory - 1);
      std::strncpy(spec.name, layer->file.fileName, sizeof spec.name - 1);
      spec.volume = list->file.volume;
      ELS_ModifyId(layer, layer->name, &spec, layer->file.dataOffset);
    }
  }
  GuiRef reference{};
  reference.window = dialog;
  const int32_t result = DLG_EditLayerInfo(&reference, layer, &record);
  if (raster && layer->rasterHeader != nullptr && headerFormat != 0) {
    layer->rasterHeader->info.formatId = headerFormat;
    layer->rasterHeader->info.dataType = headerType;
  }
  if (result != 1) return result;
  if ((record.flags & DLG_ENTITY_FORMAT) != 0) layer->pendingFormat = record.formatId;
  std::memcpy(layer->name, record.name, sizeof layer->name);
  layer->name[sizeof layer->name - 1] = '\0';
  ACL_SetState(&layer->file, kStateModified, 0);
  return 1;
}

// A page or a document: its name and file, kept in one multi-page file
// when it is.
int32_t editNodeItem(HWND dialog, void* object, EntityInfoRecord& record) {
  const FileRecord* file = fileRecordOf(object);
  if (record.formatId == kComponentListFormat && OBJ_GetFirstChild(object) != nullptr)
    record.flags = kItemFormatAndFile;
  if (file != nullptr && ACL_IsState(const_cast<FileRecord*>(file), kOneMultiPageFile, 0) != 0) {
    record.flags = kItemFormatAndFile;
    record.formatId = DOC_FORMAT_QMF;
  }
  GuiRef reference{};
  reference.window = dialog;
  const int32_t result = DLG_EditDocPageInfo(&reference, object, &record);
  if (result == 1) markModified(object);
  return result;
}

// Attributes: the selected item's name, file and format edited in the
// entity dialog; after a change the tree shows the new names.
void editItemInfo(HWND dialog, SavePageState& s) {
  void* object = selectedItem(dialog, s);
  if (object == nullptr || formattedTextLayer(object)) return;
  EntityInfoRecord record{};
  record.object = object;
  const FileFormatRecord* format = chosenFormat(dialog, s);
  record.formatId = format != nullptr ? format->formatId : 0;
  SavePageState* before = &s;
  const int32_t result = OBJ_GetClass(object) == OBJCLASS_LAYER ? editLayerItem(dialog, object, record)
                                                                 : editNodeItem(dialog, object, record);
  // A Cancel that reached this dialog while the entity dialog ran has
  // ended it and freed its state.
  if (stateOf(dialog) != before) return;
  if (result == 1) {
    markModified(s.request->object);
    const LRESULT line = SendDlgItemMessage(dialog, kTree, LB_GETCURSEL, 0, 0);
    ListMan_Refill(dialog, kTree, s.mirror);
    SendDlgItemMessage(dialog, kTree, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
  }
  COM_SetDialogId(kHelpSavePage);
}

void initialise(HWND dialog, SavePageRequest* request) {
  auto* s = new SavePageState{request, nullptr};
  SetWindowLongPtr(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(s));
  COM_CenterWindow(dialog);
  COM_SetDialogId(kHelpSavePage);
  dlg_ApplyDialogFont(dialog, nullptr);
  char text[DLG_SAVE_NAME_SIZE] = {};
  if (request->captionId != 0 && MSG_LoadString(request->captionId, text, sizeof text) != nullptr && text[0] != '\0')
    SetWindowText(dialog, text);
  if (request->okTextId != 0 && MSG_LoadString(request->okTextId, text, sizeof text) != nullptr && text[0] != '\0')
    SetDlgItemText(dialog, IDOK, text);
  const auto* name = tarvex::tslGet<PROP_NAME>(request->object);
  char label[kLabelSize] = {};
  if (name != nullptr) std::strncpy(label, name, sizeof label - 1);
  SetDlgItemText(dialog, kLabel, label);
  SetDlgItemText(dialog, kFile, proposedName(request->object).c_str());
  setKindAndOptions(*request);
  text[0] = '\0';
  MSG_LoadString(request->itemKind == DLG_SAVE_ITEMS_LAYERS ? kMsgLayers : kMsgPages, text, sizeof text);
  SetDlgItemText(dialog, kTreeLabel, text);
  showTree(dialog, *s);
  if ((request->options & DLG_SAVE_NO_BROWSE) != 0) ShowWindow(GetDlgItem(dialog, kBrowse), SW_HIDE);
  followSelection(dialog, *s);
  GuiRef combo{};
  combo.window = GetDlgItem(dialog, kFormat);
  s->formats = DLG_BuildTypeList(&combo, dlg_NeedMask(request->object), DOC_FORMAT_QMF);
}

void browse(HWND dialog, SavePageState& s) {
  SaveRequest save{};
  save.owner = dialog;
  save.object = s.request->object;
  save.kind = s.request->itemKind;
  save.titleId = kMsgChooseName;
  save.readOnly = 0;
  save.help = 1;
  const FileFormatRecord* format = chosenFormat(dialog, s);
  save.formatId = format != nullptr ? format->formatId : -1;
  GetDlgItemText(dialog, kFile, save.fileName, sizeof save.fileName);
  save.helpContext = kHelpBrowse;
  DLG_SaveDialog(&save);
  if (save.cancelled == 0) {
    for (uint16_t i = 0; i < lst_GetCount(s.formats); ++i)
      if (s.formats[i].formatId == save.formatId) SendDlgItemMessage(dialog, kFormat, CB_SETCURSEL, i, 0);
    SetDlgItemText(dialog, kFile, save.fileName);
  }
  COM_SetDialogId(kHelpSavePage);
}

// OK: the name checked (a refused one keeps the dialog open), the object
// prepared for saving under it with the label, its file record updated.
bool confirm(HWND dialog, SavePageState& s) {
  const std::string name = controlText(dialog, kFile, DLG_SAVE_NAME_SIZE);
  if (dlg_CheckSaveName(name.c_str(), 1) == 0) return false;
  const FileFormatRecord* format = chosenFormat(dialog, s);
  const int32_t formatId = format != nullptr ? format->formatId : DOC_FORMAT_QMF;
  FileSpec spec{};
  if (flr_PathToFileSpec(name.c_str(), &spec) != 0) return false;
  s.request->formatId = formatId;
  const std::string label = controlText(dialog, kLabel, kLabelSize);
  TSL_PrepareObjectForSave(s.request->object, &spec, formatId, label.c_str(), UINT16_MAX, nullptr);
  if (auto* record = const_cast<FileRecord*>(fileRecordOf(s.request->object)); record != nullptr) {
    std::strncpy(record->directory, spec.directory, sizeof record->directory - 1);
    std::strncpy(record->fileName, spec.name, sizeof record->fileName - 1);
  }
  return true;
}

void finish(HWND dialog, INT_PTR result) {
  SavePageState* s = stateOf(dialog);
  if (s != nullptr) {
    lst_Free(reinterpret_cast<void**>(&s->formats));
    if (s->mirror != nullptr) OBJ_DestroyObject(s->mirror);
    delete s;
    SetWindowLongPtr(dialog, DWLP_USER, 0);
  }
  dropListLabelStyle(dialog);
  EndDialog(dialog, result);
}

}  // namespace

const FileRecord* fileRecordOf(void* object) {
  return tarvex::tslGet<PROP_FILE_RECORD>(object);
}

// The proposed full name: the object's file record's folder (or the
// drawings folder) and name, or a new name there with the document output
// extension.
std::string proposedName(void* object) {
  const FileRecord* record = fileRecordOf(object);
  FileSpec spec{};
  if (record != nullptr) {
    std::strncpy(spec.directory, record->directory, sizeof spec.directory - 1);
    std::strncpy(spec.name, record->fileName, sizeof spec.name - 1);
    spec.volume = record->volume;
  }
  if (spec.directory[0] == '\0') {
    const char* drawings = CFG_GetDrawingsDir();
    if (drawings != nullptr) std::strncpy(spec.directory, drawings, sizeof spec.directory - 1);
  }
  if (spec.name[0] == '\0') {
    const auto* file = static_cast<const FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
    std::string extension = file != nullptr ? std::string(file->docOutputExt, strnlen(file->docOutputExt, 4)) : "";
    if (FLR_GetUniqueFname(&spec, extension.c_str()) != 0) spec.name[0] = '\0';
  }
  if (spec.name[0] == '\0') return spec.directory;
  char full[FLR_FULLNAME_SIZE] = {};
  if (FLR_FullFileName(full, spec.directory, spec.name) != 0) return {};
  return full;
}

// The item kind and the option bits the dialog sets, beside the caller's.
void setKindAndOptions(SavePageRequest& request) {
  void* first = OBJ_GetFirstChild(request.object);
  request.itemKind = first != nullptr && OBJ_GetClass(first) == OBJCLASS_LAYER ? DLG_SAVE_ITEMS_LAYERS
                                                                                 : DLG_SAVE_ITEMS_PAGES;
  request.options &= DLG_SAVE_NO_BROWSE;
  const FileRecord* record = fileRecordOf(request.object);
  if (record != nullptr && (record->accessState & kOneMultiPageFile) != 0) request.options |= 0x200;
  if (request.itemKind == DLG_SAVE_ITEMS_PAGES &&
      (TSL_GetObjectState(request.object, 0) & (kStateHoldsRaster | kStateHoldsVector)) == 0)
    request.options |= 0x80 | 0x100;
}

}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

TARVEX_API INT_PTR DLG_SaveAsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* request = reinterpret_cast<SavePageRequest*>(lParam);
      if (request == nullptr || request->object == nullptr) {
        EndDialog(dialog, 2);
        return TRUE;
      }
      initialise(dialog, request);
      return TRUE;
    }
    case WM_COMMAND: {
      SavePageState* s = stateOf(dialog);
      if (s == nullptr) return FALSE;
      switch (LOWORD(wParam)) {
        case kFormat:
          followFormat(dialog, *s);
          return TRUE;
        case kTree:
          if (HIWORD(wParam) == LBN_DBLCLK && s->mirror != nullptr)
            ListMan_Toggle(dialog, kTree, s->mirror, s->request->object);
          if (HIWORD(wParam) == LBN_SELCHANGE) followSelection(dialog, *s);
          return TRUE;
        case kAttributes:
          if (HIWORD(wParam) == BN_CLICKED) editItemInfo(dialog, *s);
          return TRUE;
        case kBrowse:
          if (HIWORD(wParam) == BN_CLICKED) browse(dialog, *s);
          return TRUE;
        case IDOK:
          if (confirm(dialog, *s)) finish(dialog, 1);
          return TRUE;
        case IDCANCEL:
          finish(dialog, 2);
          return TRUE;
        default:
          return FALSE;
      }
    }
    default:
      return FALSE;
  }
}

}  // extern "C"
