/* The classic-style open and save choosers' hooks (templates
 * SINGLEFILE_SELECT, MULTIFILE_SELECT and 5207): the bind box, Help, the
 * folder remembered on OK and Cancel; in label mode the file list shows
 * each file's label beside its name and the name edit takes back the
 * names alone. The save hook asks before a name already there is taken,
 * and a type change gives the name the type's extension. */
#include <cstring>
#include <string>

#include "files_state.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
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
  if (FLR_FileExists(&spec) == 0) return true;
  return MSG_DispInfo(MSG_REPLACE_EXISTING_FILE, MSG_BOX_QUESTION | MSG_BOX_OKCANCEL, reinterpret_cast<intptr_t>(name.c_str()),
                      0) != MSG_ANSWER_CANCEL;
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
      // The advanced raster settings are edited in a dialog this library
      // does not offer yet: the button stays disabled.
      if (HWND advanced = GetDlgItem(dialog, kAdvanced); advanced != nullptr) EnableWindow(advanced, FALSE);
      const auto* ofn = reinterpret_cast<const OPENFILENAME*>(GetProp(dialog, kChooserRecord));
      const std::string extension =
          patternExtension(ofn, SendDlgItemMessage(dialog, kTypes, CB_GETCURSEL, 0, 0));
      if (extension.empty()) return FALSE;
      char name[kSaveNameSize] = {};
      GetDlgItemText(dialog, kNameEdit, name, sizeof name);
      if (dlg_SetNameExtension(name, sizeof name, extension.c_str()) == 0) SetDlgItemText(dialog, kNameEdit, name);
      return FALSE;
    }
    default:
      return FALSE;
  }
}

UINT_PTR classicSaveInit(HWND dialog, LPARAM lParam) {
  SetProp(dialog, kChooserRecord, reinterpret_cast<HANDLE>(lParam));
  COM_CenterWindow(dialog);
  dlg_ApplyDialogFont(dialog, nullptr);
  subclass(GetDlgItem(dialog, kFileList), DLG_SaveListProc);
  subclass(GetDlgItem(dialog, kNameEdit), DLG_SaveEditProc);
  if (HWND advanced = GetDlgItem(dialog, kAdvanced); advanced != nullptr) EnableWindow(advanced, FALSE);
  return TRUE;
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
