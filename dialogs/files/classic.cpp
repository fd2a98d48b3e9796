/* The classic-style open and save choosers' hooks (templates
 * SINGLEFILE_SELECT, MULTIFILE_SELECT and 5207): the bind box, Help, the
 * folder remembered on OK and Cancel; in label mode the file list shows
 * each file's label beside its name and the name edit takes back the
 * names alone. The save hook asks before a name already there is taken,
 * and a type change gives the name the type's extension; its Advanced
 * button edits the comment a raster format keeps and hands the record it
 * made to the save request when the chooser ends with OK. */
#include <cstring>
#include <string>
#include <utility>

#include "files_state.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex10.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "tarvexplat/commdlg.h"

namespace tarvex::dlg {
namespace {

constexpr int kNameEdit = edt1;   // 1152
constexpr int kFileList = lst1;   // 1120
constexpr int kFolder = stc1;     // 1088
constexpr int kTypes = cmb1;      // 1136
constexpr int kHelp = pshHelp;    // 1038
constexpr int kAdvanced = 5208;
constexpr const char* kAdvancedTemplate = "AdvancedRasterInfoOnly";
// The header library's save-offer tests: the format keeps a rotation, a
// comment.
constexpr int32_t kOffersRotation = 2;
constexpr int32_t kOffersComment = 3;
constexpr int32_t kLastRasterFormat = 66;
constexpr size_t kFolderSize = 256;
constexpr size_t kSaveNameSize = 2048;
constexpr size_t kLabelSize = 81;
constexpr int kNameTabStop = 100;  // dialog units: where the names begin
constexpr size_t kEditTextLimit = 4096;
constexpr const char* kPreviousProc = "tarvex.classic.proc";
constexpr const char* kChooserRecord = "tarvex.classic.ofn";
// Set on an open chooser that shows labels: the mode it took when it
// started, so that an open dialog called meanwhile does not change it.
constexpr const char* kLabelMode = "tarvex.classic.labels";
constexpr const char* kSaveState = "tarvex.classic.save";

// What a classic save chooser keeps while it is up: the save request (the
// chooser record's custom data), the formats its filter was made from, and
// the advanced record its Advanced button made, which becomes the
// request's when the chooser ends with OK.
struct ClassicSave {
  SaveRequest* request = nullptr;
  FileFormatRecord* ownFormats = nullptr;  // made here when no save dialog runs
  const FileFormatRecord* formats = nullptr;
  FilterBuilder filter;
  AdvancedRasterInfoRecord* made = nullptr;
};

ClassicSave* classicSave(HWND dialog) { return static_cast<ClassicSave*>(GetProp(dialog, kSaveState)); }

// An advanced record of the request's kind and its comment, both blocks.
void freeAdvanced(AdvancedRasterInfoRecord* record) {
  if (record == nullptr) return;
  RMM_Free(record->comment);
  RMM_Free(record);
}

// Whether the chooser of a subclassed list or edit shows labels. The save
// choosers never do.
bool labelsShown(HWND control) {
  HWND dialog = control != nullptr ? GetParent(control) : nullptr;
  return dialog != nullptr && GetProp(dialog, kLabelMode) != nullptr;
}

std::string itemText(HWND dialog, int id, size_t size) {
  std::string text(size, '\0');
  GetDlgItemText(dialog, id, text.data(), static_cast<int>(size));
  text.resize(strnlen(text.c_str(), size));
  return text;
}

void rememberFolder(HWND dialog, std::string& slot) { slot = itemText(dialog, kFolder, kFolderSize); }

void subclass(HWND control, WNDPROC proc) {
  if (control == nullptr) return;
  SetProp(control, kPreviousProc, reinterpret_cast<HANDLE>(GetWindowLongPtr(control, GWLP_WNDPROC)));
  SetWindowLongPtr(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
}

LRESULT passOn(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
  auto previous = reinterpret_cast<WNDPROC>(GetProp(control, kPreviousProc));
  if (message == WM_NCDESTROY) {
    RemoveProp(control, kPreviousProc);
    if (previous != nullptr) SetWindowLongPtr(control, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
  }
  return previous != nullptr ? CallWindowProc(previous, control, message, wParam, lParam)
                             : DefWindowProc(control, message, wParam, lParam);
}

// A file of the list as its label, a tab and its name; a file without a
// label gets one made from its name. The folder is the chooser's when the
// name has none.
std::string labelled(HWND list, const char* name) {
  FileSpec spec{};
  if (FLR_SplitPath(name, spec.directory, spec.name) != 0) return name;
  if (spec.directory[0] == '\0') {
    const std::string folder = itemText(GetParent(list), kFolder, kFolderSize);
    std::strncpy(spec.directory, folder.c_str(), sizeof spec.directory - 1);
  }
  char label[kLabelSize] = {};
  if (COM_GetID(&spec, label, sizeof label) != 0 || label[0] == '\0') {
    char made[COM_ID_SIZE] = {};
    COM_MakeID(spec.name, made);
    std::strncpy(label, made, sizeof label - 1);
  }
  return std::string(label) + "\t" + name;
}

LRESULT listProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, bool labels) {
  if (labels && (message == LB_ADDSTRING || message == LB_INSERTSTRING) && lParam != 0) {
    const std::string line = labelled(list, reinterpret_cast<const char*>(lParam));
    return passOn(list, message, wParam, reinterpret_cast<LPARAM>(line.c_str()));
  }
  return passOn(list, message, wParam, lParam);
}

// Of each entry "label<tab>name" the name up to the next blank, the names
// joined by single blanks.
std::string namesOnly(const std::string& text) {
  std::string out;
  size_t at = 0;
  while ((at = text.find('\t', at)) != std::string::npos) {
    const size_t start = at + 1;
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    if (!out.empty()) out += ' ';
    out.append(text, start, end - start);
    at = end;
  }
  return out;
}

LRESULT editProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, bool labels) {
  if (labels && message == WM_SETTEXT && lParam != 0) {
    const char* given = reinterpret_cast<const char*>(lParam);
    const std::string text(given, strnlen(given, kEditTextLimit));
    if (text.find('\t') != std::string::npos) {
      const std::string names = namesOnly(text);
      return passOn(edit, message, wParam, reinterpret_cast<LPARAM>(names.c_str()));
    }
  }
  return passOn(edit, message, wParam, lParam);
}

// Every entry already in the list rewritten with its label.
void relabelList(HWND dialog) {
  HWND list = GetDlgItem(dialog, kFileList);
  if (list == nullptr) return;
  const LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    const LRESULT length = SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    if (length < 0) continue;
    std::string name(static_cast<size_t>(length) + 1, '\0');
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(name.data()));
    name.resize(strnlen(name.c_str(), name.size()));
    if (name.find('\t') != std::string::npos) continue;
    const std::string line = labelled(list, name.c_str());
    SendMessage(list, LB_DELETESTRING, static_cast<WPARAM>(i), 0);
    passOn(list, LB_INSERTSTRING, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line.c_str()));
  }
}

// The pattern extension ("TIF" of "*.TIF") of the chooser's filter entry
// (from 0), or empty.
std::string patternExtension(const OPENFILENAME* ofn, LRESULT entry) {
  if (ofn == nullptr || ofn->lpstrFilter == nullptr || entry < 0) return {};
  const char* p = ofn->lpstrFilter;
  for (LRESULT i = 0; *p != '\0'; ++i) {
    const char* patterns = p + std::strlen(p) + 1;
    if (*patterns == '\0') return {};
    if (i == entry) {
      const char* star = std::strstr(patterns, "*.");
      if (star == nullptr) return {};
      const char* end = std::strchr(star, ';');
      return std::string(star + 2, end != nullptr ? static_cast<size_t>(end - star - 2) : std::strlen(star + 2));
    }
    p = patterns + std::strlen(patterns) + 1;
  }
  return {};
}

// The format of the chooser's type entry, or null.
const FileFormatRecord* chosenFormat(HWND dialog, const ClassicSave& c) {
  if (c.formats == nullptr) return nullptr;
  const LRESULT entry = SendDlgItemMessage(dialog, kTypes, CB_GETCURSEL, 0, 0);
  if (entry < 0) return nullptr;
  return formatOfIndex(c.filter, c.formats, static_cast<DWORD>(entry) + 1);
}

// The header format and variant of a raster format (1 to 66), or false.
bool headerFormat(const FileFormatRecord* format, int32_t& helFormat, int32_t& dataType) {
  if (format == nullptr || format->formatId < 1 || format->formatId > kLastRasterFormat) return false;
  int32_t variant = 0;
  return CFG_CfgToHelHeader(format->formatId, &helFormat, &dataType, &variant) == 0;
}

// The Advanced button is offered for a raster format that keeps a comment.
void followTypeWithAdvanced(HWND dialog) {
  HWND button = GetDlgItem(dialog, kAdvanced);
  if (button == nullptr) return;
  const ClassicSave* c = classicSave(dialog);
  int32_t helFormat = 0, dataType = 0;
  const bool offered = c != nullptr && headerFormat(chosenFormat(dialog, *c), helFormat, dataType) &&
                       HEL_TestAttrib(helFormat, dataType, kOffersComment) == 1;
  EnableWindow(button, offered ? TRUE : FALSE);
}

// Advanced: the comment-only advanced dialog on a record made from the
// format and the record the chooser or the request holds. On OK the record
// with the comment it made is kept for the request; Cancel leaves all as
// it was.
void runAdvanced(HWND dialog) {
  ClassicSave* c = classicSave(dialog);
  if (c == nullptr || c->request == nullptr) return;
  int32_t helFormat = 0, dataType = 0;
  if (!headerFormat(chosenFormat(dialog, *c), helFormat, dataType)) return;
  const auto* current =
      c->made != nullptr ? c->made : static_cast<const AdvancedRasterInfoRecord*>(c->request->advanced);
  AdvancedRasterInfoRecord record{};
  if (current != nullptr) {
    record.rotation = current->rotation;
    record.comment = current->comment;
  }
  record.commentEditable = HEL_TestAttrib(helFormat, dataType, kOffersComment) == 1 ? 1 : 0;
  record.rotationEditable = HEL_TestAttrib(helFormat, dataType, kOffersRotation) == 1 ? 1 : 0;
  char* const before = record.comment;
  const int32_t result = dlg_RunAdvancedRasterInfo(dialog, &record, kAdvancedTemplate);
  COM_SetDialogId(c->request->helpContext);
  if (result != 1 || record.comment == before) return;
  auto* made = static_cast<AdvancedRasterInfoRecord*>(RMM_CallocName(1, sizeof(AdvancedRasterInfoRecord), "savedlg", __LINE__));
  if (made == nullptr) {
    RMM_Free(record.comment);
    return;
  }
  *made = record;
  freeAdvanced(std::exchange(c->made, made));
}

// The chooser ends with OK: the record the Advanced button made replaces
// the request's, which is freed.
void handOverAdvanced(HWND dialog) {
  ClassicSave* c = classicSave(dialog);
  if (c == nullptr || c->request == nullptr || c->made == nullptr) return;
  freeAdvanced(static_cast<AdvancedRasterInfoRecord*>(c->request->advanced));
  c->request->advanced = std::exchange(c->made, nullptr);
}

// OK of the classic save chooser: false keeps it open (the user would not
// replace a file that is there).
bool saveConfirmed(HWND dialog) {
  const std::string name = itemText(dialog, kNameEdit, kSaveNameSize);
  const bool passes = dlg_CheckSaveName(name.c_str(), 0) != 0;
  rememberFolder(dialog, openSave().saveDirectory);
  if (!passes) return true;  // left to the chooser
  FileSpec spec{};
  std::strncpy(spec.directory, openSave().saveDirectory.c_str(), sizeof spec.directory - 1);
  std::strncpy(spec.name, name.c_str(), sizeof spec.name - 1);
  const bool closes =
      FLR_FileExists(&spec) == 0 ||
      MSG_DispInfo(MSG_REPLACE_EXISTING_FILE, MSG_BOX_QUESTION | MSG_BOX_OKCANCEL,
                   reinterpret_cast<intptr_t>(name.c_str()), 0) != MSG_ANSWER_CANCEL;
  if (closes) handOverAdvanced(dialog);
  return closes;
}

}  // namespace

UINT_PTR classicSaveCommand(HWND dialog, WPARAM wParam) {
  switch (LOWORD(wParam)) {
    case kHelp:
      postHelp();
      return TRUE;
    case IDOK:
      // Handled (the chooser stays open) when the user keeps the file.
      return saveConfirmed(dialog) ? FALSE : TRUE;
    case IDCANCEL:
      rememberFolder(dialog, openSave().saveDirectory);
      return FALSE;
    case kTypes: {
      if (HIWORD(wParam) != CBN_SELCHANGE) return FALSE;
      followTypeWithAdvanced(dialog);
      const auto* ofn = reinterpret_cast<const OPENFILENAME*>(GetProp(dialog, kChooserRecord));
      const std::string extension =
          patternExtension(ofn, SendDlgItemMessage(dialog, kTypes, CB_GETCURSEL, 0, 0));
      if (extension.empty()) return FALSE;
      char name[kSaveNameSize] = {};
      GetDlgItemText(dialog, kNameEdit, name, sizeof name);
      if (dlg_SetNameExtension(name, sizeof name, extension.c_str()) == 0) SetDlgItemText(dialog, kNameEdit, name);
      return FALSE;
    }
    case kAdvanced:
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      runAdvanced(dialog);
      return TRUE;
    default:
      return FALSE;
  }
}

UINT_PTR classicSaveInit(HWND dialog, LPARAM lParam) {
  SetProp(dialog, kChooserRecord, reinterpret_cast<HANDLE>(lParam));
  // The request is the chooser record's custom data; its formats are the
  // running save dialog's, else those of its object, in the order the
  // save dialog's filter lists them.
  const auto* ofn = reinterpret_cast<const OPENFILENAME*>(lParam);
  auto* c = new ClassicSave;
  c->request = ofn != nullptr ? reinterpret_cast<SaveRequest*>(ofn->lCustData) : nullptr;
  if (c->request != nullptr) {
    const OpenSaveState& s = openSave();
    if (s.saveRequest == c->request && s.saveFormats != nullptr) {
      c->formats = s.saveFormats;
    } else {
      c->ownFormats = FMT_GetPossibleFormats(dlg_NeedMask(c->request->object));
      dlg_SortFormatsByName(c->ownFormats);
      c->formats = c->ownFormats;
    }
    c->filter = buildFormatFilter(c->formats, DLG_FILTER_SIZE);
  }
  SetProp(dialog, kSaveState, reinterpret_cast<HANDLE>(c));
  COM_CenterWindow(dialog);
  dlg_ApplyDialogFont(dialog, nullptr);
  subclass(GetDlgItem(dialog, kFileList), DLG_SaveListProc);
  subclass(GetDlgItem(dialog, kNameEdit), DLG_SaveEditProc);
  followTypeWithAdvanced(dialog);
  return TRUE;
}

UINT_PTR classicSaveEnd(HWND dialog) {
  ClassicSave* c = classicSave(dialog);
  if (c == nullptr) return FALSE;
  RemoveProp(dialog, kSaveState);
  RemoveProp(dialog, kChooserRecord);
  freeAdvanced(c->made);  // the chooser did not end with OK
  lst_Free(reinterpret_cast<void**>(&c->ownFormats));
  delete c;
  return FALSE;
}

}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

TARVEX_API LRESULT DLG_OpenListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  return listProc(list, message, wParam, lParam, labelsShown(list));
}

TARVEX_API LRESULT DLG_OpenEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  return editProc(edit, message, wParam, lParam, labelsShown(edit));
}

TARVEX_API LRESULT DLG_SaveListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  return listProc(list, message, wParam, lParam, false);
}

TARVEX_API LRESULT DLG_SaveEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  return editProc(edit, message, wParam, lParam, false);
}

TARVEX_API UINT_PTR DLG_OpenDlgHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  OpenSaveState& s = openSave();
  switch (message) {
    case WM_INITDIALOG: {
      if (s.openLabels) SetProp(dialog, kLabelMode, reinterpret_cast<HANDLE>(1));
      COM_CenterWindow(dialog);
      dlg_ApplyDialogFont(dialog, nullptr);
      subclass(GetDlgItem(dialog, kFileList), DLG_OpenListProc);
      // Labels and names line up in two columns: the name at the stop.
      const int stop = kNameTabStop;
      SendDlgItemMessage(dialog, kFileList, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
      if (s.openLabels) relabelList(dialog);
      subclass(GetDlgItem(dialog, kNameEdit), DLG_OpenEditProc);
      const auto* ofn = reinterpret_cast<const OPENFILENAME*>(lParam);
      const auto* request = ofn != nullptr ? reinterpret_cast<const OpenDialogRequest*>(ofn->lCustData) : nullptr;
      if (request != nullptr && request->options[0] != 0)
        CheckDlgButton(dialog, DLG_BIND_BOX, s.bindState ? BST_CHECKED : BST_UNCHECKED);
      else if (request != nullptr && request->options[3] == 1)
        ShowWindow(GetDlgItem(dialog, DLG_BIND_BOX), SW_HIDE);
      return TRUE;
    }
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case DLG_BIND_BOX:
          if (HIWORD(wParam) != BN_CLICKED) return FALSE;
          s.bindState = !s.bindState;
          return TRUE;
        case kHelp:
          postHelp();
          return TRUE;
        case IDOK:
        case IDCANCEL:
          rememberFolder(dialog, s.lastDirectory);
          return FALSE;
        default:
          return FALSE;
      }
    case WM_DESTROY:
      RemoveProp(dialog, kLabelMode);
      return FALSE;
    default:
      return FALSE;
  }
}

}  // extern "C"
