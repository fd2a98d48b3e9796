/* Global file preferences: the image and symbol directories, the type the
 * open dialog offers first, how lists name files, the output formats with
 * their extensions, and the ways to the extension, pen, formatted-text and
 * font remapping dialogs. The file group is edited in place (kept aside
 * for Cancel, with the pens and the global remap table); the formatted-text
 * group through a working copy that shares the global remap table. Save
 * and OK store and write the three groups; the format lists of the combos
 * go back into the master list. */
#include <strings.h>

#include <cstring>
#include <memory>
#include <string>

#include "../prefs/prefs_state.h"
#include "files_state.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex22.h"
#include "tarvex_messages.h"

namespace tarvex::dlg {
namespace {

// Runs the FILEPREFS dialog over one shared FileState. The dialog procedure passes the start to
// initialise, which takes the groups and their backups before fill loads the controls, and passes
// control notices to command. Typed extensions go into the format lists when the focus leaves;
// store reads directories, format choices and buttons from the controls, and writeGroups follows
// when something changed. DLG_FilePrefs clears the state after the modal loop.
constexpr int kSave = 3100, kReset = 3101, kInput = 3102, kPens = 3103, kText = 3130, kRemap = 3131;
constexpr int kImageLabel = 3104, kImageDir = 3105, kSymbolLabel = 3106, kSymbolDir = 3107;
// Button ids run without a gap: kOpenFirst + i stands for openMode i (3139 to 3142 for 0 to 3) and
// kUseFirst + i for saveMode i. fill and store count on it.
constexpr int kOpenGroup = 3108, kOpenFirst = 3139, kUseGroup = 3113, kUseFirst = 3114, kOutputGroup = 3116;
constexpr int32_t kHelpFile = 1121;
constexpr int kDirChars = 255;
constexpr uint32_t kInfoFlags = MSG_BOX_INFORMATION;

// The output rows: label, extension edit, combo, the need mask of its list
// and its switch under the output group's switch 50 (0: none).
struct OutputRow {
  int label, edit, combo;
  FormatNeedMask need;
  int uiSwitch;
};
// The row order is shared with stored in fill and outputs in store, and rows 0 and 1 must stay the
// raster ones for store's loop over rasterFormats. A format needs all bits of the mask: attributes
// 0x1407 give 6 against mask 6 and fit the colour row, but 0 against 24, so they miss the vector
// row.
constexpr OutputRow kRows[4] = {{3127, 3129, 3128, 1, 53},    // bilevel raster
                                {3135, 3136, 3134, 6, 0},     // colour raster
                                {3121, 3122, 3133, 24, 55},   // vector
                                {3119, 3120, 3132, 4095, 52}};  // documents

// file and pens point at the live groups, while working is a value copy whose remapTable pointer
// is still the global table. fileStart, pensStart and remapStart are backups; lists holds copies
// of format records in the order of kRows. armed is the id of the extension edit with typing not
// yet taken, 0 for none.
struct FileState {
  FilePrefs* file = nullptr;
  FilePrefs fileStart{};
  HpglPrefs* pens = nullptr;
  std::unique_ptr<HpglPrefs> pensStart;
  FontXlatPrefs working{};
  FontRemapTable* remapStart = nullptr;
  FileFormatRecord* lists[4] = {};
  bool changed = false;
  bool filling = false;
  int armed = 0;
};

FileState& files() {
  static FileState s;
  return s;
}

bool on(int n) { return CFG_UIconfigured(n) != 0; }

// A switched-off item: hidden under switch 32, else disabled.
void offItem(HWND dialog, int id) {
  if (on(32))
    ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
  else
    EnableWindow(GetDlgItem(dialog, id), FALSE);
}

// lst_Free takes the address of a void*, hence the local copy; nulling the slot makes count give 0
// and lets the call be repeated.
void freeLists() {
  for (FileFormatRecord*& l : files().lists) {
    void* block = l;
    lst_Free(&block);
    l = nullptr;
  }
}

int count(const FileFormatRecord* list) { return list != nullptr ? lst_GetCount(list) : 0; }

}  // namespace

// Drops one trailing separator but keeps a root: "/" is shorter than two characters and "C:\"
// meets the drive test, while "C:\img\" becomes "C:\img".
std::string dropTrailingSeparator(std::string dir) {
  if (dir.size() < 2) return dir;
  const char last = dir.back();
  if (last != '/' && last != '\\') return dir;
  if (dir.size() == 3 && dir[1] == ':') return dir;
  dir.pop_back();
  return dir;
}

namespace {

void fill(HWND dialog, void*) {
  FileState& s = files();
  FilePrefs* f = s.file;
  // Setting an edit's text raises its change notice at once; without this mark, loading would
  // count as typing and set changed or armed.
  s.filling = true;
  // Trimmed before being shown, so that store later compares two trimmed names and a final slash
  // alone does not pass for a new folder.
  setField(f->documentDir, sizeof f->documentDir,
           dropTrailingSeparator(fieldText(f->documentDir, sizeof f->documentDir)));
  setField(f->symbolDir, sizeof f->symbolDir, dropTrailingSeparator(fieldText(f->symbolDir, sizeof f->symbolDir)));
  if (!on(39)) offItem(dialog, kInput);
  if (!on(40)) offItem(dialog, kPens);
  if (!on(41))
    for (int id : {kImageLabel, kImageDir}) offItem(dialog, id);
  if (!on(42))
    for (int id : {kSymbolLabel, kSymbolDir}) offItem(dialog, id);
  if (!on(43)) {
    for (int id : {kOpenGroup, 3139, 3140, 3141, 3142}) offItem(dialog, id);
  } else {
    for (int i = 0; i < 4; ++i)
      if (!on(44 + i)) offItem(dialog, kOpenFirst + i);
    // With its button switched off, mode 0 could not be shown or picked, so the group moves to
    // mode 1.
    if (!on(44) && f->openMode == 0) f->openMode = 1;
  }
  if (!on(48))
    for (int id : {kUseGroup, 3114, 3115}) offItem(dialog, id);
  // This switch works the other way round: when on, it hides Save and Reset, whatever switch 32
  // says.
  if (on(49))
    for (int id : {kSave, kReset}) ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
  if (!on(50)) {
    offItem(dialog, kOutputGroup);
    for (const OutputRow& r : kRows)
      for (int id : {r.label, r.edit, r.combo}) offItem(dialog, id);
  } else {
    // A row with switch 0 has none of its own and follows switch 50 alone.
    for (const OutputRow& r : kRows)
      if (r.uiSwitch != 0 && !on(r.uiSwitch))
        for (int id : {r.label, r.edit, r.combo}) offItem(dialog, id);
  }
  SendDlgItemMessage(dialog, kImageDir, EM_LIMITTEXT, kDirChars, 0);
  SendDlgItemMessage(dialog, kSymbolDir, EM_LIMITTEXT, kDirChars, 0);
  if (on(41)) SetDlgItemText(dialog, kImageDir, fieldText(f->documentDir, sizeof f->documentDir).c_str());
  if (on(42)) SetDlgItemText(dialog, kSymbolDir, fieldText(f->symbolDir, sizeof f->symbolDir).c_str());
  // Three characters and the ending zero fill the four-byte ext buffers of takeExtension and
  // store.
  for (const OutputRow& r : kRows) SendDlgItemMessage(dialog, r.edit, EM_LIMITTEXT, 3, 0);
  for (int i = 0; i < 4; ++i) CheckDlgButton(dialog, kOpenFirst + i, f->openMode == i ? BST_CHECKED : BST_UNCHECKED);
  for (int i = 0; i < 2; ++i) CheckDlgButton(dialog, kUseFirst + i, f->saveMode == i ? BST_CHECKED : BST_UNCHECKED);
  // Reset runs fill again, so the lists of the previous run have to go before new ones are
  // queried.
  freeLists();
  const int32_t stored[4] = {f->outputRasterFormat, f->outputColorRasterFormat, f->outputVectorFormat,
                             f->outputDocumentFormat};
  for (int k = 0; k < 4; ++k) {
    const OutputRow& r = kRows[k];
    s.lists[k] = FMT_GetPossibleFormats(r.need);
    SendDlgItemMessage(dialog, r.combo, CB_RESETCONTENT, 0, 0);
    SetDlgItemText(dialog, r.edit, "");
    // selectedFormat uses the combo's index as the list index, so each record must add one line
    // and the combo must keep the insertion order.
    for (int i = 0; i < count(s.lists[k]); ++i) {
      const FileFormatRecord& e = s.lists[k][i];
      const std::string name = fieldText(e.name, sizeof e.name);
      SendDlgItemMessage(dialog, r.combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
      // A stored id found in no record leaves the combo unselected and the edit blank.
      if (e.formatId == stored[k]) {
        SendDlgItemMessage(dialog, r.combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
        SetDlgItemText(dialog, r.edit, fieldText(e.extension, sizeof e.extension).c_str());
      }
    }
  }
  s.filling = false;
}

const DlgInitSteps kSteps = {kHelpFile, 0, nullptr, 0, nullptr, fill};

int rowOfCombo(int id) {
  for (int k = 0; k < 4; ++k)
    if (kRows[k].combo == id) return k;
  return -1;
}
int rowOfEdit(int id) {
  for (int k = 0; k < 4; ++k)
    if (kRows[k].edit == id) return k;
  return -1;
}

// Null when nothing is selected, as CB_GETCURSEL then gives -1. The pointer goes into the row's
// list and is valid until freeLists.
FileFormatRecord* selectedFormat(HWND dialog, int k) {
  const LRESULT i = SendDlgItemMessage(dialog, kRows[k].combo, CB_GETCURSEL, 0, 0);
  if (i < 0 || i >= count(files().lists[k])) return nullptr;
  return &files().lists[k][i];
}

// Gives the typed extension to the selected format in all four lists, not just its own row: a
// format with attributes 0x1FFF meets every need mask, and store writes the lists back in turn, so
// a stale copy in a later list would undo the edit. A text that does not parse leaves the lists
// alone.
void takeExtension(HWND dialog, int k) {
  FileState& s = files();
  char ext[4] = {};
  if (dlg_ParseExtensionList(dialog, kRows[k].edit, ext, 1, "Raster Output")) {
    if (FileFormatRecord* chosen = selectedFormat(dialog, k); chosen != nullptr) {
      const int32_t id = chosen->formatId;
      for (int m = 0; m < 4; ++m)
        for (int i = 0; i < count(s.lists[m]); ++i)
          if (s.lists[m][i].formatId == id) setField(s.lists[m][i].extension, sizeof s.lists[m][i].extension, ext);
    }
  }
  // Disarmed after a failed parse too, so the same text is not parsed again until it is changed.
  s.armed = 0;
  s.changed = true;
}

bool checkDirectory(HWND dialog, int id, const char* name, std::string& dir) {
  dir = dropTrailingSeparator(itemText(dialog, id, kDirChars));
  if (FLR_IsDir(dir.c_str()) == 1) return true;
  MSG_DispInfo(MSG_DIR_INVALID, kInfoFlags, reinterpret_cast<intptr_t>(name), reinterpret_cast<intptr_t>(dir.c_str()));
  SetFocus(GetDlgItem(dialog, id));
  return false;
}

// The store step: 1, or 0 after a message with the focus on the field.
int store(HWND dialog) {
  FileState& s = files();
  FilePrefs* f = s.file;
  // Values are written as they pass: if a later check fails, those already taken stay in the live
  // group, where Cancel can still undo them from fileStart. A directory whose switch is off is
  // neither checked nor changed.
  if (on(41)) {
    std::string dir;
    if (!checkDirectory(dialog, kImageDir, "Image directory", dir)) return 0;
    // Case is ignored: going from C:\Img to C:\IMG stores the new spelling but raises no mark.
    if (strcasecmp(dir.c_str(), fieldText(f->documentDir, sizeof f->documentDir).c_str()) != 0) {
      f->runtime2[kOpenDocumentMark] = 1;
      f->runtime2[kSaveDocumentMark] = 1;
    }
    setField(f->documentDir, sizeof f->documentDir, dir);
  }
  if (on(42)) {
    std::string dir;
    if (!checkDirectory(dialog, kSymbolDir, "Symbol directory", dir)) return 0;
    if (strcasecmp(dir.c_str(), fieldText(f->symbolDir, sizeof f->symbolDir).c_str()) != 0) f->runtime1 = 1;
    setField(f->symbolDir, sizeof f->symbolDir, dir);
  }
  int32_t* outputs[4] = {&f->outputRasterFormat, &f->outputColorRasterFormat, &f->outputVectorFormat,
                         &f->outputDocumentFormat};
  for (int k = 0; k < 4; ++k)
    if (const FileFormatRecord* e = selectedFormat(dialog, k); e != nullptr) *outputs[k] = e->formatId;
  // DLG_BuildFormatList takes raster ids and extensions from these nodes, so an equal index is the
  // same format. Without this step a rebuilt master list would bring the old extension back.
  for (RasterEntry* node = f->rasterFormats; node != nullptr; node = node->next)
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < count(s.lists[k]); ++i)
        if (s.lists[k][i].formatId == node->index)
          setField(node->extension, sizeof node->extension,
                   fieldText(s.lists[k][i].extension, sizeof s.lists[k][i].extension));
  // The lists are copies; edited extensions reach later format queries through this write-back.
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < count(s.lists[k]); ++i) {
      const FileFormatRecord& e = s.lists[k][i];
      DLG_EditMasterListFormat(e.formatId, e.name, e.extension, e.attributes);
    }
  // Read from the edits of the document and vector rows, so these follow the text shown even when
  // no format is selected there.
  if (on(50)) {
    char ext[4] = {};
    if (!dlg_ParseExtensionList(dialog, 3120, ext, 1, "Doc Output")) return 0;
    setField(f->docOutputExt, sizeof f->docOutputExt, ext);
    if (!dlg_ParseExtensionList(dialog, 3122, ext, 1, "Edit Layer Output")) return 0;
    setField(f->overlayOutputExt, sizeof f->overlayOutputExt, ext);
  }
  if (on(43))
    for (int i = 0; i < 4; ++i)
      if (IsDlgButtonChecked(dialog, kOpenFirst + i) == BST_CHECKED) f->openMode = i;
  if (on(48)) {
    if (IsDlgButtonChecked(dialog, kUseFirst) == BST_CHECKED) f->saveMode = 0;
    if (IsDlgButtonChecked(dialog, kUseFirst + 1) == BST_CHECKED) f->saveMode = 1;
  }
  return 1;
}

void writeGroups() {
  FileState& s = files();
  CFG_SetDefaults(CFG_GROUP_FILE, s.file, 1);
  CFG_SetDefaults(CFG_GROUP_HPGL, s.pens, 1);
  CFG_SetDefaults(CFG_GROUP_FONTXLAT, &s.working, 1);
}

// The font group is copied by value, its remapTable pointer included: plain fields stay private
// until writeGroups, while entries edited through the pointer change the global table at once.
void takeGroups() {
  FileState& s = files();
  s.file = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  s.pens = static_cast<HpglPrefs*>(CFG_GetDefaults(CFG_GROUP_HPGL, 0));
  if (const auto* x = static_cast<const FontXlatPrefs*>(CFG_GetDefaults(CFG_GROUP_FONTXLAT, 0)); x != nullptr)
    s.working = *x;
}

void subDialogAnswer(int32_t answer) {
  if (answer == 1) files().changed = true;
  COM_SetDialogId(kHelpFile);
}

void command(HWND dialog, int id, int code) {
  FileState& s = files();
  GuiRef owner{};
  owner.window = dialog;
  if (const int k = rowOfCombo(id); k >= 0) {
    if (code != kSelChange) return;
    if (const FileFormatRecord* e = selectedFormat(dialog, k); e != nullptr)
      SetDlgItemText(dialog, kRows[k].edit, fieldText(e->extension, sizeof e->extension).c_str());
    s.changed = true;
    return;
  }
  if (const int k = rowOfEdit(id); k >= 0) {
    // Typing just arms the edit; parsing waits until the focus leaves, so a half-typed extension
    // is not judged.
    if (code == kEnChange && !s.filling) s.armed = id;
    if (code == kEnKillFocus && s.armed == id) takeExtension(dialog, k);
    return;
  }
  switch (id) {
    case kImageDir:
    case kSymbolDir:
      if (code == kEnChange && !s.filling) s.changed = true;
      return;
    case 3114:
    case 3115:
    case 3139:
    case 3140:
    case 3141:
    case 3142:
      if (code == BN_CLICKED) s.changed = true;
      return;
    case kInput:
      subDialogAnswer(dlg_InputExtsDialog(dialog, s.file));
      return;
    case kPens:
      subDialogAnswer(DLG_VectorPenPrefs(&owner, s.pens));
      return;
    case kText:
      subDialogAnswer(DLG_FtextPrefs(&owner, &s.working));
      return;
    case kRemap:
      subDialogAnswer(DLG_FontPrefs(&owner, &s.working, 0));
      return;
    case kReset:
      CFG_GetDefaults(CFG_GROUP_FILE, 1);
      CFG_GetDefaults(CFG_GROUP_HPGL, 1);
      CFG_GetDefaults(CFG_GROUP_FONTXLAT, 1);
      // Has to follow the three calls, because working is a copy and would keep the old values.
      // The backups stay those of the start, so Cancel also undoes a reset.
      takeGroups();
      fill(dialog, nullptr);
      s.file->runtime1 = 1;
      s.changed = false;
      return;
    case kSave:
      // Runs even when nothing changed, so the folders are checked on each Save; the dialog stays
      // open either way.
      if (!store(dialog)) return;
      if (s.changed) writeGroups();
      s.changed = false;
      return;
    case IDOK:
      // Without a change OK closes at once and checks nothing; a failed store keeps the dialog
      // open.
      if (s.changed) {
        if (!store(dialog)) return;
        writeGroups();
      }
      EndDialog(dialog, 1);
      return;
    case IDCANCEL: {
      // Everything goes back as it was at the start, in memory: the file,
      // the pens and the global remap table.
      if (s.pensStart) *s.pens = *s.pensStart;
      *s.file = s.fileStart;
      const auto* x = static_cast<const FontXlatPrefs*>(CFG_GetDefaults(CFG_GROUP_FONTXLAT, 0));
      if (x != nullptr && x->remapTable != nullptr && s.remapStart != nullptr)
        FNT_RemapTblCopy(x->remapTable, s.remapStart);
      EndDialog(dialog, 0);
      return;
    }
    default:
      return;
  }
}

INT_PTR initialise(HWND dialog) {
  FileState& s = files();
  takeGroups();
  if (s.file == nullptr || s.pens == nullptr) {
    EndDialog(dialog, 0);
    return FALSE;
  }
  // Backups come before dlg_InitDialog, whose fill step trims the folders and can move openMode;
  // taken later they would hold the altered values.
  s.fileStart = *s.file;
  s.pensStart = std::make_unique<HpglPrefs>(*s.pens);
  FNT_RemapTblDestroy(s.remapStart);
  s.remapStart = s.working.remapTable != nullptr ? FNT_RemapTblDuplicate(s.working.remapTable) : nullptr;
  s.changed = false;
  s.armed = 0;
  const INT_PTR answer = dlg_InitDialog(dialog, &kSteps, s.file);
  s.changed = false;
  return answer;
}

}  // namespace

// working.remapTable is dropped without being destroyed, since it is the global table; remapStart
// is this dialog's own duplicate and is destroyed.
void resetFilePrefs() {
  FileState& s = files();
  freeLists();
  FNT_RemapTblDestroy(s.remapStart);
  s.remapStart = nullptr;
  s.pensStart.reset();
  s.file = nullptr;
  s.pens = nullptr;
  s.working = FontXlatPrefs{};
  s.changed = false;
  s.filling = false;
  s.armed = 0;
}

}  // namespace tarvex::dlg

using namespace tarvex::dlg;

extern "C" {

TARVEX_API INT_PTR DLG_FilePrefsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return initialise(dialog);
    case WM_COMMAND:
      command(dialog, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_SETCURSOR:
      return dlg_HelpCursor();
    default:
      return FALSE;
  }
}

// OK and Cancel both give 0; DLG_ERR_DIALOG means the dialog could not be run, which
// DialogBoxParam reports as -1.
TARVEX_API int32_t DLG_FilePrefs(const GuiRef* owner) {
  const INT_PTR result = DialogBoxParam(DLG_GetInstance(), "FILEPREFS", owner != nullptr ? owner->window : nullptr,
                                        DLG_FilePrefsProc, 0);
  resetFilePrefs();
  if (result == -1) {
    MSG_DispError_Named(-1, DLG_ERR_DIALOG, DLG_ERR_DIALOG, reinterpret_cast<intptr_t>("FilePrefs"), 0, "fileprefs",
                        __LINE__);
    return DLG_ERR_DIALOG;
  }
  return 0;
}

}  // extern "C"
