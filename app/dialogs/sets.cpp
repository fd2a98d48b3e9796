/* Sets: the "Manage Sets" dialog builds a set (a document whose children
 * are documents) from the workspace's saved documents or from files, lets
 * the user reorder and remove its documents and saves it as a set file.
 * The set is a copy that lives while the dialog is open; the workspace is
 * not changed. Saving under a new name asks name and file in the entity
 * information dialog. */
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app_internal.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex21.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "tarvexplat/controls.h"
#include "toolwindows.h"
#include "tarvex_properties.h"

namespace tarvex::img {
namespace {

// The dialog's handlers share one static state record, which owns the set being built and
// remembers the selected row. A row number in the list box doubles as the index of a child of the
// set, so a handler that changes one side changes the other at the same index. img_ManageSets
// clears the state, runs the modal dialog and releases the set when it returns. In between,
// IMG_ManageSetsProc passes each button to its helper, while IMG_ListBoxProc notes where in a row
// a click fell, so that selectionChanged can tell a selection from a move. img_SaveSetAs works on
// the set it is given and does not use that state.
constexpr const char* kTemplate = "Mansets";
constexpr const char* kSetsSource = "mansets";
constexpr const char* kSaveSource = "savework";
constexpr int kList = 600;
constexpr int kAdd = 601;
constexpr int kDelete = 602;
constexpr int kNew = 605;
constexpr int kOpen = 606;
constexpr int kSave = 607;
constexpr int kSaveAs = 608;
constexpr int kGroup = 609;
constexpr int32_t kHelpId = 1124;
constexpr int32_t kOpenHelp = 1101;
constexpr int32_t kSaveAsHelp = 1103;
constexpr uint32_t kNewSetName = 391;        // "neuer Satz"
constexpr uint32_t kAddTitle = 4;            // "Dokumente hinzufügen"
constexpr uint32_t kOpenTitle = 3;           // "Öffne Dokumente"
constexpr uint32_t kSaveAsCaption = 1409;    // "Dokumenten Satz"
constexpr int kRedrawAfter = 10;

// The dialog's state while it is open.
struct SetsState {
  // Owned here and destroyed by releaseSet. It is null while there is nothing to hold, as with an
  // empty workspace or after "New"; the next add or open then makes one.
  void* set = nullptr;
  // Zero-based row and child index, -1 for none. It still holds the earlier selection when the
  // list box reports a new one, which is how selectionChanged knows what to move.
  int selected = -1;
  int dropMode = 0;  // 0 select, 1 before the clicked line, 2 after it
  HWND list = nullptr;
  // The procedure IMG_ListBoxProc replaced; it still does the list box's real work.
  WNDPROC previousList = nullptr;
  // Height, internal leading and ascent split a row into its drop zones.
  TEXTMETRIC metrics{};
  bool finger = false;
  // Holds the cursor to go back to and has a meaning only while finger is true.
  HCURSOR savedCursor = nullptr;
  HWND mdiClient = nullptr;
  HWND owner = nullptr;
};

// There is one instance for the whole process, so two of these dialogs cannot be open at once
// without sharing a set.
SetsState& setsState() {
  static SetsState s;
  return s;
}

FilePrefs* filePrefs() { return static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0)); }

// The buffer takes limit characters and a terminator, so 60 gives 61 bytes, and is then cut at the
// first NUL. A failed load gives an empty string.
std::string message(uint32_t id, size_t limit = 256) {
  std::string text(limit + 1, '\0');
  if (MSG_LoadString(id, text.data(), static_cast<int32_t>(text.size())) == nullptr) return {};
  text.resize(std::strlen(text.c_str()));
  return text;
}

FileRecord* fileRecordOf(void* node) { return tarvex::tslGet<PROP_FILE_RECORD>(node); }

std::string nameOf(void* node) {
  const auto* n = tarvex::tslGet<PROP_NAME>(node);
  return n != nullptr ? n : "";
}

// A document's line: its file name in save mode 1, else its name.
std::string listText(void* document) {
  const FilePrefs* prefs = filePrefs();
  if (prefs != nullptr && prefs->saveMode == 1) {
    // A document without a file record still gets an empty text, and so a row, which keeps the row
    // numbers equal to the child indexes.
    const FileRecord* record = fileRecordOf(document);
    return record != nullptr ? record->fileName : "";
  }
  return nameOf(document);
}

void enable(HWND dialog, int id, bool on) { EnableWindow(GetDlgItem(dialog, id), on ? TRUE : FALSE); }

void enableSave(HWND dialog, bool on) {
  enable(dialog, kSave, on);
  enable(dialog, kSaveAs, on);
}

// Clearing the pointer makes a second call harmless. The rows and the selected index are left for
// the caller to reset.
void releaseSet() {
  SetsState& s = setsState();
  if (s.set != nullptr) OBJ_DestroyObject(s.set);
  s.set = nullptr;
}

// A new, empty set named "neuer Satz"; false when it cannot be made.
bool makeSet() {
  // The new set overwrites the pointer in the state without releasing an earlier one, so call this
  // only when no set is held.
  const std::string name = message(kNewSetName, 60);
  void* set = nullptr;
  if (DAS_CreateAssoc(&set, name.c_str(), nullptr, 0, 1, 1) != 0 || set == nullptr) return false;
  setsState().set = set;
  return true;
}

int childCount(void* node) {
  int n = 0;
  for (void* c = node != nullptr ? OBJ_GetFirstChild(node) : nullptr; c != nullptr; c = OBJ_GetNextSibling(c)) ++n;
  return n;
}

// An index past the last child gives null, and 0 gives the first child.
void* childAt(void* node, int index) {
  void* c = node != nullptr ? OBJ_GetFirstChild(node) : nullptr;
  for (int i = 0; c != nullptr && i < index; ++i) c = OBJ_GetNextSibling(c);
  return c;
}

// Rebuilds every row from the set's children, so the set must exist. The selection is lost, and
// callers disable "Delete" themselves where it may be enabled.
void fillList(HWND dialog) {
  SetsState& s = setsState();
  HWND list = GetDlgItem(dialog, kList);
  SendMessage(list, LB_RESETCONTENT, 0, 0);
  s.selected = -1;
  s.finger = false;
  SendMessage(list, WM_SETREDRAW, FALSE, 0);
  const int count = childCount(s.set);
  int i = 0;
  for (void* c = OBJ_GetFirstChild(s.set); c != nullptr; c = OBJ_GetNextSibling(c), ++i) {
    // Painting stays off while the first rows go in and comes back just before the last row of a
    // short list or the tenth row of a long one. With 4 documents it is on from i = 3, with 25
    // from i = 9.
    if (i >= kRedrawAfter - 1 || (count < kRedrawAfter && i == count - 1)) SendMessage(list, WM_SETREDRAW, TRUE, 0);
    const std::string text = listText(c);
    SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  // An empty set never enters the loop, so painting has to be turned on here.
  SendMessage(list, WM_SETREDRAW, TRUE, 0);
}

// The first fill: a copy of every saved workspace document. -1 when the
// set cannot be made.
int fill(HWND dialog) {
  // No saved document is not a failure: the dialog stays open with saving disabled and answers 0.
  SetsState& s = setsState();
  enable(dialog, kDelete, false);
  const int32_t count = CFG_GetNumInWorkspace();
  if (count <= 0) {
    enableSave(dialog, false);
    return 0;
  }
  if (!makeSet()) return -1;
  for (int32_t i = 0; i < count; ++i) {
    void* document = nullptr;
    int32_t windows = 0;
    if (CFG_GetDocument(i, &document, &windows) < 0 || document == nullptr) continue;
    const FileRecord* record = fileRecordOf(document);
    // A document that has no file name yet is left out of the set.
    if (record == nullptr || record->fileName[0] == '\0') continue;
    DAS_CopySubtree(&s.set, document);
  }
  void* first = OBJ_GetFirstChild(s.set);
  // Saving stays disabled unless the set really holds documents; a first child that is a layer
  // does not count as one.
  if (first != nullptr && OBJ_GetClass(first) != OBJCLASS_LAYER && OBJ_CountLoadedChildren(s.set) > 0)
    fillList(dialog);
  else
    enableSave(dialog, false);
  return 0;
}

// "&Add..." (open false) and "&Open..." (open true): documents of chosen
// files appended to the set. 0 when done, -1 when nothing changed.
int addFromFiles(HWND dialog, bool open) {
  // The chosen names become storages, the storages become documents, and only then is the set
  // touched.
  SetsState& s = setsState();
  const std::string title = message(open ? kOpenTitle : kAddTitle);
  OpenDialogRequest request{};
  request.owner = dialog;
  request.kind = 1;
  request.title = title.c_str();
  request.options[3] = 1;
  request.helpContext = kOpenHelp;
  if (DLG_OpenDialog(&request) != 0) return -1;
  // Nothing was chosen: only the array is freed, and the present set stays as it is for "Open"
  // too.
  if (request.files == nullptr || request.files[0] == nullptr) {
    RMM_Free(request.files);
    return open ? 0 : -1;
  }
  void* storages = FLR_FnameListToStorageList(request.files);
  // The array ends with a null pointer, and the names are allocated separately from it, so each is
  // freed before the array.
  for (char** f = request.files; *f != nullptr; ++f) RMM_Free(*f);
  RMM_Free(request.files);
  void* documents = storages != nullptr ? DOC_CreateDocumentObj(nullptr, nullptr, storages, 1) : nullptr;
  if (storages != nullptr) OBJ_DestroyListAndObjects(storages);
  if (documents == nullptr) return -1;
  // One document or a list of them.
  std::vector<void*> each;
  if (OBJ_GetClass(documents) == OBJCLASS_OBJ_LIST) {
    for (uint16_t i = 0, n = OBJ_ListGetCount(documents); i < n; ++i) each.push_back(OBJ_ListGetObject(documents, i));
  } else {
    each.push_back(documents);
  }
  const bool list = OBJ_GetClass(documents) == OBJCLASS_OBJ_LIST;
  // The documents not taken by the set are released with the list.
  auto release = [&](size_t from) {
    // from is the first document the set has not taken. If inserting number 1 of 3 fails, numbers
    // 1 and 2 are destroyed and number 0 stays with the set.
    for (size_t i = from; i < each.size(); ++i)
      if (each[i] != nullptr) OBJ_DestroyObject(OBJ_GetRoot(each[i]));
    if (list) OBJ_DestroyObject(documents);
  };
  // The old set goes only once the new documents exist, so a cancelled dialog or unreadable files
  // leave it intact.
  if (open) releaseSet();
  if (s.set == nullptr && !makeSet()) {
    release(0);
    return -1;
  }
  for (size_t i = 0; i < each.size(); ++i) {
    // Giving the set itself as the predecessor appends the document at the end.
    if (each[i] == nullptr || OBJ_InsertObject(s.set, s.set, each[i]) != 0) {
      release(i);
      return -1;
    }
  }
  // The documents belong to the set now, so only the list that carried them is destroyed.
  if (list) OBJ_DestroyObject(documents);
  fillList(dialog);
  enableSave(dialog, true);
  enable(dialog, kDelete, false);
  SetFocus(dialog);
  if (open) s.selected = -1;
  return 0;
}

void deleteSelected(HWND dialog) {
  SetsState& s = setsState();
  if (s.selected < 0) return;
  // The child is looked up while its index is still valid; after the removal the same number would
  // name the next document.
  void* child = childAt(s.set, s.selected);
  SendDlgItemMessage(dialog, kList, LB_DELETESTRING, static_cast<WPARAM>(s.selected), 0);
  if (child != nullptr) {
    OBJ_RemoveObject(child);
    OBJ_DestroyObject(child);
  }
  // The set itself remains when its last document goes, so a later add goes into the same set.
  if (SendDlgItemMessage(dialog, kList, LB_GETCOUNT, 0, 0) == 0) enableSave(dialog, false);
  enable(dialog, kDelete, false);
  // "Delete" has just been disabled, and a disabled button cannot keep the keyboard focus.
  SetFocus(GetDlgItem(dialog, kList));
  s.selected = -1;
}

void newSet(HWND dialog) {
  // No new set is made here; addFromFiles makes one when it finds none.
  SetsState& s = setsState();
  if (s.set == nullptr) return;
  releaseSet();
  SendDlgItemMessage(dialog, kList, LB_RESETCONTENT, 0, 0);
  s.selected = -1;
  enableSave(dialog, false);
  enable(dialog, kDelete, false);
}

void save(HWND dialog, bool as) {
  SetsState& s = setsState();
  GuiRef reference{};
  reference.window = dialog;
  // A set that has never had a file cannot be saved in place, so it takes the same way as "Save
  // As".
  const FileRecord* record = s.set != nullptr ? fileRecordOf(s.set) : nullptr;
  if (as || record == nullptr || record->fileName[0] == '\0') {
    img_SaveSetAs(&reference, s.set);
  } else {
    // The save gets the address of the pointer and may hand back another root. The state takes
    // that over before the result is tested, and the file record is read again for the message.
    void* set = s.set;
    const int32_t r = QDF_SaveRootDas(COM_GetDocWinObject(activeChild()), &set);
    if (set != nullptr) s.set = set;
    if (r < 0) {
      const FileRecord* now = fileRecordOf(s.set);
      MSG_DispError_Named(6017, MSG_FILE_NOT_SAVED, MSG_FILE_NOT_SAVED,
                          reinterpret_cast<intptr_t>(now != nullptr ? now->fileName : ""), 0, kSetsSource, 0);
      return;
    }
  }
  SetFocus(dialog);
}

void selectionChanged(HWND dialog) {
  SetsState& s = setsState();
  HWND list = GetDlgItem(dialog, kList);
  // The list box has already moved its selection to the clicked row, while s.selected still names
  // the row before the click.
  const int now = static_cast<int>(SendMessage(list, LB_GETCURSEL, 0, 0));
  if (s.dropMode == 0 || s.selected < 0 || now < 0) {
    // Clicking the selected row again clears the selection. LB_SETCURSEL sends no LBN_SELCHANGE,
    // so this does not call itself.
    if (now == s.selected) {
      SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
      enable(dialog, kDelete, false);
      s.selected = -1;
    } else {
      enable(dialog, kDelete, now >= 0);
      s.selected = now;
    }
    return;
  }
  // Drop the selected document before or after the clicked one.
  void* child = childAt(s.set, s.selected);
  if (child == nullptr) return;
  SendMessage(list, WM_SETREDRAW, FALSE, 0);
  SendMessage(list, LB_DELETESTRING, static_cast<WPARAM>(s.selected), 0);
  OBJ_RemoveObject(child);
  // The target is counted with the document already taken out. With A B C D E, A selected and the
  // lower edge of D clicked, now is 3, becomes 4 for "after" and drops to 3 because A stood before
  // it: B C D A E. The upper edge of D gives 2: B C A D E.
  int target = now;
  if (s.dropMode == 2) ++target;
  if (s.selected < target) --target;
  const int count = childCount(s.set);
  if (target > count) target = count;
  if (target < 0) target = 0;
  // A null predecessor puts the document first; otherwise it follows the child at target - 1. The
  // row goes in at the same index below.
  OBJ_InsertObject(s.set, target == 0 ? nullptr : childAt(s.set, target - 1), child);
  SendMessage(list, WM_SETREDRAW, TRUE, 0);
  const std::string text = listText(child);
  SendMessage(list, LB_INSERTSTRING, static_cast<WPARAM>(target), reinterpret_cast<LPARAM>(text.c_str()));
  SendMessage(list, LB_SETCURSEL, static_cast<WPARAM>(target), 0);
  s.selected = target;
}

// The caption (id 0) and the texts of the buttons and the group box.
constexpr struct {
  int32_t id;
  uint32_t msgid;
} kTexts[] = {{0, MSG_SETS_CAPTION},     {IDOK, MSG_OK_TEXT},     {IDCANCEL, MSG_CANCEL_TEXT},
              {kAdd, MSG_SETS_ADD},      {kDelete, MSG_SETS_DELETE}, {kNew, MSG_SETS_NEW},
              {kOpen, MSG_SETS_OPEN},    {kSave, MSG_SETS_SAVE},  {kSaveAs, MSG_SETS_SAVE_AS},
              {kGroup, MSG_SETS_GROUP}};

void initialise(HWND dialog) {
  SetsState& s = setsState();
  DLG_InitDialogFont(dialog, nullptr);
  COM_CenterWindow(dialog);
  COM_SetDialogId(kHelpId);
  for (const auto& t : kTexts) img_SetDlgItemMessage(dialog, t.id, t.msgid);
  s.list = GetDlgItem(dialog, kList);
  // From here on the list box's messages reach IMG_ListBoxProc, which copes with metrics that are
  // not read yet.
  s.previousList = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(s.list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(IMG_ListBoxProc)));
  if (HDC dc = GetDC(s.list)) {
    SetMapMode(dc, MM_TEXT);
    GetTextMetrics(dc, &s.metrics);
    ReleaseDC(s.list, dc);
  }
  // The height is used as a divisor.
  if (s.metrics.tmHeight <= 0) s.metrics.tmHeight = 1;
  if (fill(dialog) != 0) EndDialog(dialog, 1);
}

// Restores the name and file of a set whose save under a new name did not
// happen.
struct SetIdentity {
  // These are copies, because putFile overwrites the record's own arrays.
  std::string name;
  std::string directory;
  std::string fileName;
  uint16_t volume = 0;
};

SetIdentity identityOf(void* set) {
  SetIdentity id;
  id.name = nameOf(set);
  if (const FileRecord* r = fileRecordOf(set)) {
    id.directory = r->directory;
    id.fileName = r->fileName;
    id.volume = r->volume;
  }
  return id;
}

void putFile(FileRecord* record, const char* directory, const char* fileName) {
  // Names too long for the record are cut. The arguments must not point into the same record,
  // since snprintf does not allow overlapping buffers.
  std::snprintf(record->directory, sizeof record->directory, "%s", directory);
  std::snprintf(record->fileName, sizeof record->fileName, "%s", fileName);
}

void restore(void* set, const SetIdentity& id) {
  TSL_SetProperty(set, PROP_NAME, reinterpret_cast<intptr_t>(id.name.c_str()));
  if (FileRecord* r = fileRecordOf(set)) {
    putFile(r, id.directory.c_str(), id.fileName.c_str());
    r->volume = id.volume;
  }
}

}  // namespace
}  // namespace tarvex::img

using namespace tarvex::img;

extern "C" {

// Answers 0 when the set was saved and also when the user cancelled, and -1 when it was not saved
// for another reason.
TARVEX_API int32_t img_SaveSetAs(const GuiRef* owner, void* set) {
  if (set == nullptr) return -1;
  FileRecord* record = fileRecordOf(set);
  const FilePrefs* prefs = filePrefs();
  if (record == nullptr || prefs == nullptr) return -1;
  EntityInfoRecord info{};
  info.object = set;
  info.captionId = kSaveAsCaption;
  info.okTextId = MSG_OK_TEXT;
  std::snprintf(info.name, sizeof info.name, "%s", nameOf(set).c_str());
  std::snprintf(info.file.directory, sizeof info.file.directory, "%s",
                record->directory[0] != '\0' ? record->directory : prefs->documentDir);
  const std::string extension = std::string(".") + prefs->setOutputExt;
  // Without a unique name to propose, the file field starts empty.
  if (FLR_GetUniqueFname(&info.file, extension.c_str()) != 0) info.file.name[0] = '\0';
  info.file.volume = 0;
  info.flags = 0x26;
  info.entityKind = 7;
  info.formatId = -1;
  info.helpId = kSaveAsHelp;
  // Until now only info was edited, so cancelling leaves the set untouched.
  if (DLG_EditEntityInfo(owner, &info) != 1) return 0;
  const SetIdentity before = identityOf(set);
  // The paths are checked with the new file in place, then put back.
  putFile(record, info.file.directory, info.file.name);
  // The target is read back from the record and so carries the names as the record could hold
  // them.
  FileSpec target{};
  std::snprintf(target.name, sizeof target.name, "%s", record->fileName);
  std::snprintf(target.directory, sizeof target.directory, "%s", record->directory);
  target.volume = record->volume;
  const int32_t writable = TSL_ValidateWritePaths(target.directory, target.volume, set);
  // The old identity returns before the answer is tested, so a refused path leaves no trace in the
  // set.
  restore(set, before);
  if (writable != 1) {
    MSG_DispError_Named(-1, MSG_FILE_NOT_WRITABLE, MSG_FILE_NOT_WRITABLE, reinterpret_cast<intptr_t>(target.name), 0,
                        kSaveSource, 0);
    return -1;
  }
  TSL_SetProperty(set, PROP_NAME, reinterpret_cast<intptr_t>(info.name));
  putFile(record, target.directory, target.name);
  if (FLR_FileExists(&target) != 0) {
    if (MSG_DispInfo(MSG_REPLACE_FILE, 72, reinterpret_cast<intptr_t>(target.name), 0) != MSG_ANSWER_OK) {
      // Nothing was written: the set keeps its old name and file, so that
      // a later save cannot overwrite the file the user declined.
      restore(set, before);
      return -1;
    }
  }
  // The object is written only when preparing it did not fail.
  if (TSL_PrepareObjectForSave(set, &target, info.formatId, info.name, static_cast<uint16_t>(-1), nullptr) < 0 ||
      TSL_SaveObject(set, 3, 0) < 0) {
    MSG_DispError_Named(6010, MSG_FILE_NOT_SAVED, MSG_FILE_NOT_SAVED, reinterpret_cast<intptr_t>(target.name), 0,
                        kSaveSource, 0);
    return -1;
  }
  return 0;
}

TARVEX_API LRESULT IMG_ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  SetsState& s = setsState();
  // Passing this message on would let the default handling set the cursor again at each mouse move
  // and wipe out the finger.
  if (message == WM_SETCURSOR) return 0;
  const int height = s.metrics.tmHeight > 0 ? static_cast<int>(s.metrics.tmHeight) : 1;
  if (message == WM_LBUTTONDOWN && s.set != nullptr) {
    // The remainder is the height inside the row. With a height of 16, internal leading 3 and
    // ascent 13, y = 34 gives 2, before the line; y = 40 gives 8, select; y = 47 gives 15, after
    // it.
    const int y = static_cast<int16_t>(HIWORD(lParam)) % height;
    s.dropMode = y < s.metrics.tmInternalLeading ? 1 : y <= s.metrics.tmAscent ? 0 : 2;
  } else if (message == WM_MOUSEMOVE && (wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)) == 0 && s.set != nullptr &&
             s.selected >= 0) {
    // With a document selected and no button down, the finger shows over the edges of a row, where
    // a click would move that document.
    const int y = static_cast<int16_t>(HIWORD(lParam)) % height;
    if (y >= s.metrics.tmInternalLeading && y <= s.metrics.tmAscent) {
      if (s.finger) {
        SetCursor(s.savedCursor);
        s.finger = false;
      }
    } else if (!s.finger) {
      // The cursor is changed only on entering an edge; doing it again would save the finger as
      // the cursor to return to.
      if (HCURSOR finger = LoadCursor(programModule(), "CURSOR_FINGER")) {
        s.savedCursor = SetCursor(finger);
        s.finger = true;
      }
    }
  }
  // Clicks go on to the list box after dropMode is set, so the notification it then sends finds
  // the right mode.
  return s.previousList != nullptr ? CallWindowProc(s.previousList, window, message, wParam, lParam)
                                   : DefWindowProc(window, message, wParam, lParam);
}

TARVEX_API INT_PTR IMG_ManageSetsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
  switch (message) {
    case WM_INITDIALOG:
      initialise(dialog);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          // "OK" does not save. It only changes the result; the set is released either way.
          EndDialog(dialog, 1);
          break;
        case IDCANCEL:
          EndDialog(dialog, 0);
          break;
        case kAdd:
          addFromFiles(dialog, false);
          break;
        case kOpen:
          addFromFiles(dialog, true);
          break;
        case kDelete:
          deleteSelected(dialog);
          break;
        case kNew:
          newSet(dialog);
          break;
        case kSave:
          save(dialog, false);
          break;
        case kSaveAs:
          save(dialog, true);
          break;
        case kList:
          if (HIWORD(wParam) == LBN_SELCHANGE) selectionChanged(dialog);
          break;
        default:
          return FALSE;
      }
      return TRUE;
    default:
      return FALSE;
  }
}

// Answers 1 after "OK", and 0 after "Cancel" or when the dialog could not be shown.
TARVEX_API int32_t img_ManageSets(HWND mdiClient, HWND owner) {
  SetsState& s = setsState();
  s = SetsState{};
  s.mdiClient = mdiClient;
  s.owner = owner;
  const INT_PTR r = DialogBoxParam(programModule(), kTemplate, owner, IMG_ManageSetsProc, 0);
  releaseSet();
  s = SetsState{};
  return r == 1 ? 1 : 0;
}

// Call this only with the dialog closed: it also forgets the list box's previous procedure,
// without which the list box would stop working as one.
TARVEX_API void img_ResetSets(void) {
  releaseSet();
  setsState() = SetsState{};
}

}  // extern "C"
