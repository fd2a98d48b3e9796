/* Commands of the active document window that the main program runs itself:
 * the steps to the first, previous, next and last page (refused while the
 * window's tool is in the middle of an action), inserting, replacing and
 * exporting pages, undoing the last page utility. Every other command goes
 * to the view library's window procedure. */
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "app_internal.h"
#include "tarvex00.h"
#include "tarvex01.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex06.h"
#include "tarvex10.h"
#include "tarvex12.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvex_messages.h"
#include "tarvex_commands.h"
#include "tarvex_properties.h"

namespace tarvex::img {
namespace {

// Commands from this number up are turned away with -1 by img_ViewCommand before anything else is
// tested.
constexpr int32_t kFirstListCommand = 2024;  // the MDI window list
constexpr int32_t kFontRemap = 1195;
constexpr int32_t kGotoLast = -4;
constexpr int32_t kAskBeforeEntering = -6;
constexpr uint32_t kToolPageChanged = 2229;

// Ties a menu command to the place img_PageGoto is asked for. Negative values of where are
// symbolic places; the insert and replace code also passes zero-based child indexes through the
// same parameter.
struct PageStep {
  int32_t command;
  int32_t where;
};
constexpr PageStep kPageSteps[] = {{1188, -1}, {1189, -2}, {1190, -3}, {1191, kGotoLast}};

// Mode for pages reached because a command has just put them in the tree; the plain page steps
// pass kAskBeforeEntering instead.
constexpr int32_t kEnterWithoutAsking = -7;
constexpr int32_t kFullNameSize = 514;
constexpr int32_t kInsertHelp = 1193;
constexpr int32_t kReplaceHelp = 1169;
constexpr uint32_t kRedrawAll = 1034;

// A page step would cut off what the tool is doing on the page.
// A tool is busy while any of its drag states or its in-progress flag is
// set: a page step would cut off the pending edit.
bool toolBusy(const DocwinData* window) {
  const ToolTemplate* t = window->toolTemplate;
  return t != nullptr &&
         (t->rubberBand != 0 || t->moving != 0 || t->scaling != 0 || t->rotating != 0 || t->actionInProgress != 0);
}

// Despite its name this tests one object, through the state in its file record. An object without
// a record counts as not deleted.
bool classIsDeleted(void* o) {
  const FileRecord* record = doc_FileRecordOf(o);
  return record != nullptr && ACL_IsState(record, ACL_STATE_DELETED, 0) != 0;
}

// Checked cast for the exported entry points: null or an object of another class gives null, which
// the callers must test before touching the window.
DocwinData* docwin(void* windowObject) {
  if (windowObject == nullptr || OBJ_GetClass(windowObject) != kDocwinClass) return nullptr;
  return static_cast<DocwinData*>(windowObject);
}

// Shows the wait cursor for as long as it lives.
class WaitCursor {
 public:
  WaitCursor() : previous_(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { SetCursor(previous_); }
  // A copy would put the cursor back a second time, possibly after another cursor had been set.
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR previous_;
};

// The names the user chose, or the one a source delivered.
struct Chosen {
  std::vector<std::string> names;
  // Copied from the dialog on success and read by img_PageReplace alone; names from a scanner or
  // the document-management interface leave it 0.
  int32_t bind = 0;        // the open dialog's "Bind Selection" answer
  // Empty unless the scanner delivered the page. The same path also stands in names, so this field
  // is what tells a temporary scan from a user's own file.
  std::string scanned;     // the scanner's file, deleted by its owner
};

// Names from the open dialog: 0 with names (none when nothing was chosen),
// or -1 when the dialog failed.
int32_t chooseFiles(DocwinData* window, uint32_t title, int32_t help, Chosen& out) {
  char caption[128] = {};
  MSG_LoadString(title, caption, sizeof caption);
  OpenDialogRequest request{};
  request.owner = window->guiRef.window;
  request.kind = 1;
  request.title = caption;
  request.options[0] = 1;
  request.options[1] = 0;
  request.options[2] = 1;
  request.options[3] = 1;
  request.helpContext = help;
  const int32_t r = DLG_OpenDialog(&request);
  // The dialog hands over a null-terminated array of strings. Each string and then the array is
  // freed here whatever the result, so the copying has to come before the result is judged.
  if (request.files != nullptr) {
    for (char** f = request.files; *f != nullptr; ++f) {
      out.names.emplace_back(*f);
      RMM_Free(*f);
    }
    RMM_Free(request.files);
  }
  // Names copied before a failure was noticed must not reach the caller, who takes an empty list
  // together with 0 as "nothing chosen".
  if (r != 0) {
    out.names.clear();
    // A cancelled chooser hands back no names and is no failure.
    return request.files == nullptr && r == -1 ? 0 : -1;
  }
  out.bind = request.result;
  return 0;
}

// The document nodes of the names, as an object list (a single root is
// put into a new list), or null.
void* nodesOf(const std::vector<std::string>& names) {
  // The pointers borrow the strings in names, so names must not change until the storage list is
  // made. The closing null marks the end of the array.
  std::vector<const char*> pointers;
  for (const std::string& n : names) pointers.push_back(n.c_str());
  pointers.push_back(nullptr);
  void* storages = FLR_FnameListToStorageList(pointers.data());
  if (storages == nullptr) return nullptr;
  void* made = DOC_CreateDocumentObj(nullptr, nullptr, storages, 1);
  // The storages served to build the nodes and go whether or not any were made.
  OBJ_DestroyListAndObjects(storages);
  if (made == nullptr || OBJ_GetClass(made) == OBJCLASS_OBJ_LIST) return made;
  // Callers count, insert and release through a list, so a single root is wrapped. If that fails,
  // both the list and the root are destroyed here, since the caller gets null and could not free
  // them.
  void* list = OBJ_CreateList();
  if (list == nullptr || OBJ_ListInsertObject(list, 0, made) != 0) {
    if (list != nullptr) OBJ_DestroyObject(list);
    OBJ_DestroyObject(made);
    return nullptr;
  }
  return list;
}

// A list not (or no longer) in the tree gives its nodes back.
void dropNodes(void* list) {
  if (list != nullptr) OBJ_DestroyListAndObjects(list);
}

// A new empty page named beside the current page: a unique component-list
// name in the current page's directory. null when none can be made.
void* newEmptyPage(void* current) {
  void* page = DOC_CreateNewPage();
  if (page == nullptr) return nullptr;
  // Zeroed first, and the directory copy below stops one byte short, so the directory stays
  // terminated even when the source fills its whole buffer. Without a current page or record the
  // directory stays empty.
  FileSpec spec{};
  if (const FileRecord* here = current != nullptr ? doc_FileRecordOf(current) : nullptr) {
    static_assert(sizeof spec.directory <= sizeof here->directory);
    memcpy(spec.directory, here->directory, sizeof spec.directory - 1);
    spec.volume = here->volume;
  }
  FLR_GetUniqueFname(&spec, "CLF");
  // The page's own record and the file entry of its component list must carry the same name, so
  // both are filled from one spec. Either may be absent and is then skipped.
  auto name = [&](FileRecord* record) {
    if (record == nullptr) return;
    memcpy(record->directory, spec.directory, sizeof spec.directory);
    record->volume = spec.volume;
    memcpy(record->fileName, spec.name, sizeof record->fileName);
  };
  name(doc_FileRecordOf(page));
  if (auto* list = tarvex::tslGet<PROP_COMPONENT_LIST>(page)) name(&list->file);
  return page;
}

// The scanned page's file goes once every layer of the nodes holds its data
// in memory; the layers then count as changed, so that nothing unloads them
// to read the file again. Otherwise the file stays, and the log says so.
void settleScannedFile(void* list, const std::string& file) {
  // No scanned file means the nodes came from the user's own files, which must neither be deleted
  // nor have their layers marked as changed.
  if (file.empty()) return;
  bool inMemory = true;
  for (uint16_t i = 0; i < OBJ_ListGetCount(list); ++i) {
    void* node = OBJ_ListGetObject(list, i);
    if (DOC_LoadAllData(node) != 0) inMemory = false;
  }
  std::vector<ElsData*> layers;
  std::vector<void*> pending;
  for (uint16_t i = 0; i < OBJ_ListGetCount(list); ++i) pending.push_back(OBJ_ListGetObject(list, i));
  // Depth-first walk with its own stack instead of recursion. Layers are collected and not
  // descended into, other nodes push their children. The loaded flag is checked as well as the
  // result of DOC_LoadAllData, and the first unloaded layer ends the walk.
  while (!pending.empty() && inMemory) {
    void* node = pending.back();
    pending.pop_back();
    if (OBJ_GetClass(node) == OBJCLASS_LAYER) {
      auto* layer = static_cast<ElsData*>(node);
      if (layer->loaded == 0) inMemory = false;
      layers.push_back(layer);
      continue;
    }
    for (void* c = OBJ_GetFirstChild(node); c != nullptr; c = OBJ_GetNextSibling(c)) pending.push_back(c);
  }
  // Finding no layer at all also keeps the file, as nothing then shows that its contents are in
  // memory. No layer has been marked yet at this point, so a page with one layer loaded and one
  // not is left as it was.
  if (!inMemory || layers.empty()) {
    MSG_LogMsg_Named(-1, MSG_LAYER_NOT_LOADED, reinterpret_cast<intptr_t>(file.c_str()), 0, kSource, __LINE__);
    return;
  }
  // Marked before the file is removed, so there is no moment when a layer counts as unchanged
  // while its file is gone.
  for (ElsData* layer : layers) ACL_SetState(&layer->file, ACL_STATE_MODIFIED, 0);
  unlink(file.c_str());
}

}  // namespace
}  // namespace tarvex::img

using namespace tarvex::img;

extern "C" {

// Common end of page steps, inserts and replaces: finds the target, makes it current, then tells
// view and tool. parent may be null; img_PageReplace passes it because the window has no current
// page by then. When no page is found it beeps, leaves currentPage alone and returns -1.
TARVEX_API int32_t img_PageGoto(void* windowObject, void* parent, int32_t where, int32_t mode) {
  if (windowObject == nullptr || OBJ_GetClass(windowObject) != kDocwinClass) return -1;
  auto* window = static_cast<DocwinData*>(windowObject);
  HCURSOR previous = where == kGotoLast ? SetCursor(LoadCursor(nullptr, IDC_WAIT)) : nullptr;
  void* next = nullptr;
  // The test hook sees the cursor shown while the page is looked for.
  trace("page search");
  if (TSL_PageGoto(&next, parent, window->currentPage, where, mode) != 0 || next == nullptr) {
    MessageBeep(MB_ICONEXCLAMATION);
    if (where == kGotoLast) SetCursor(previous);
    return -1;
  }
  // Sent while currentPage still names the old page, and left out when the target is the page
  // already shown. The redraw and tool message below happen in both cases, and need currentPage to
  // be set first.
  if (window->currentPage != next) API_NotifyChangePage(window, next);
  window->currentPage = next;
  VIW_DisplayComponent(window);
  COM_PointAtDocument(window);
  EDT_Proc(&window->guiRef, kToolPageChanged, 0, 0, 0);
  COM_UI_Refresh(window);
  if (where == kGotoLast) SetCursor(previous);
  return 0;
}

// position is 1 for the front, 2 before the current page, 3 after it, 4 for the end; source is 0
// for an empty page, 1 for files, anything else for the scanner. Each source ends in a list of
// nodes, so the insertion below is the same for them. Returns 0 also when the user chose nothing.
TARVEX_API int32_t img_PageInsert(void* windowObject, int32_t position, int32_t source) {
  DocwinData* window = docwin(windowObject);
  if (window == nullptr || window->currentPage == nullptr || position < 1 || position > 4) return -1;
  void* current = window->currentPage;
  void* list = nullptr;
  Chosen chosen;
  if (source == 0) {
    void* page = newEmptyPage(current);
    if (page == nullptr) return -1;
    list = OBJ_CreateList();
    if (list == nullptr || OBJ_ListInsertObject(list, 0, page) != 0) {
      if (list != nullptr) OBJ_DestroyObject(list);
      OBJ_DestroyObject(page);
      return -1;
    }
  } else {
    if (source == 1) {
      char buffer[kFullNameSize] = {};
      // A nonzero answer means the interface dealt with the request, so an empty buffer ends the
      // command quietly and the open dialog is not shown as a second chance.
      if (ODMA_FileImport(buffer) != 0) {
        if (buffer[0] == '\0') return 0;
        chosen.names.emplace_back(buffer);
      } else if (chooseFiles(window, MSG_ADD_DOCUMENTS, kInsertHelp, chosen) != 0) {
        return -1;
      }
    } else {
      char buffer[kFullNameSize] = {};
      if (TSI_ScanOnePage(buffer) != 0) return 0;
      chosen.names.emplace_back(buffer);
      chosen.scanned = buffer;
    }
    if (chosen.names.empty()) return 0;
    WaitCursor wait;
    list = nodesOf(chosen.names);
  }
  // For use until the nodes are in the tree: it destroys them together with the list and deletes a
  // scanned file. After the insertion this would destroy pages the document holds.
  auto fail = [&]() {
    dropNodes(list);
    if (!chosen.scanned.empty()) unlink(chosen.scanned.c_str());
    return -1;
  };
  if (list == nullptr || OBJ_ListGetCount(list) == 0) return fail();
  void* parent = OBJ_GetParent(current);
  // A page standing alone has no parent, and siblings can only be inserted under one, so a parent
  // is made for it.
  if (parent == nullptr) parent = DOC_CreateParent(current);
  if (parent == nullptr) return fail();
  void* after = nullptr;
  int32_t target = -1;
  int32_t index = 0;
  // Counts the siblings before the current page. With the current page as third child, index is 2:
  // inserting before it puts the first new page at 2, inserting after it at 3, and target is set
  // to match.
  for (void* c = OBJ_GetFirstChild(parent); c != nullptr && c != current; c = OBJ_GetNextSibling(c)) ++index;
  switch (position) {
    case 1:
      after = nullptr;
      target = -1;
      break;
    case 2:
      // Null when the current page is the first child, which is the same request as position 1:
      // insert at the front.
      after = OBJ_GetPrevSibling(current);
      target = index;
      break;
    case 3:
      after = current;
      target = index + 1;
      break;
    default:
      after = parent;  // after the last child
      target = kGotoLast;
      break;
  }
  if (OBJ_InsertObject(parent, after, list) != 0) return fail();
  for (uint16_t i = 0; i < OBJ_ListGetCount(list); ++i) API_NotifyNewPage(window, OBJ_ListGetObject(list, i));
  void* first = OBJ_ListGetObject(list, 0);
  int32_t result = 0;
  {
    // The inner block ends the wait cursor before the attribute dialog below can open.
    WaitCursor wait;
    result = img_PageGoto(window, nullptr, target, kEnterWithoutAsking);
  }
  if (source == 0 && result == 0) {
    const auto* prefs = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
    if (prefs != nullptr && prefs->attributePromptOnCreate != 0) {
      img_PageInfo(window, first);
    }
  }
  // Needs the nodes, so it runs while the list still holds them. A failed page change does not
  // take the pages out again; it is only reported through the result.
  settleScannedFile(list, chosen.scanned);
  OBJ_DestroyObject(list);  // the tree holds the nodes now
  return result;
}

// Puts new nodes in the place of the current page; source 0 asks for files, anything else scans.
// The new nodes go in before the old page leaves, so that a page that cannot be destroyed can be
// put back.
TARVEX_API int32_t img_PageReplace(void* windowObject, int32_t source) {
  DocwinData* window = docwin(windowObject);
  if (window == nullptr || window->currentPage == nullptr) return -1;
  Chosen chosen;
  if (source == 0) {
    if (chooseFiles(window, MSG_OPEN_DOCUMENTS, kReplaceHelp, chosen) != 0) return -1;
  } else {
    char buffer[kFullNameSize] = {};
    if (TSI_ScanOnePage(buffer) != 0) return 0;
    chosen.names.emplace_back(buffer);
    chosen.scanned = buffer;
  }
  if (chosen.names.empty()) return 0;
  WaitCursor wait;
  void* list = nodesOf(chosen.names);
  auto fail = [&]() {
    dropNodes(list);
    if (!chosen.scanned.empty()) unlink(chosen.scanned.c_str());
    return -1;
  };
  if (list == nullptr || OBJ_ListGetCount(list) == 0) return fail();
  // With the bind answer the chosen documents go under one new parent, and the list is emptied
  // without destroying them and refilled with that parent. The replacement is then a single node,
  // marked new and modified.
  if (source == 0 && chosen.bind == 1) {
    void* bound = DOC_CreateParent(list);
    if (bound == nullptr) return fail();
    while (OBJ_ListGetCount(list) > 0) OBJ_ListRemoveTail(list);
    OBJ_ListInsertObject(list, 0, bound);
    if (FileRecord* record = doc_FileRecordOf(bound)) {
      ACL_SetState(record, ACL_STATE_NEW, 0);
      ACL_SetState(record, ACL_STATE_MODIFIED, 0);
    }
  }
  void* current = window->currentPage;
  void* parent = OBJ_GetParent(current);
  if (parent == nullptr) return fail();
  int32_t index = 0;
  for (void* c = OBJ_GetFirstChild(parent); c != nullptr && c != current; c = OBJ_GetNextSibling(c)) ++index;
  // Inserted right behind the old page, the first new node moves up to index once the old page is
  // gone: old page at 2, new node at 3, and after the removal at 2. That is why index is the
  // target further down.
  if (OBJ_InsertObject(parent, current, list) != 0) return fail();
  OBJ_RemoveObject(current);
  if (OBJ_DestroyObject(current) != 0) {
    // The old page stays where it was; the new nodes leave again.
    if (OBJ_GetReference(current) == 0) OBJ_AddReference(current);
    // The child at index - 1 is still the old predecessor, since the new nodes stand behind it;
    // index 0 has none and goes to the front. The new nodes must then leave the tree before fail
    // destroys them.
    OBJ_InsertObject(parent, index > 0 ? OBJ_GetNthChild(parent, index - 1) : nullptr, current);
    for (uint16_t i = 0; i < OBJ_ListGetCount(list); ++i) OBJ_RemoveObject(OBJ_ListGetObject(list, i));
    return fail();
  }
  // The old page is destroyed, so the pointer is cleared before img_PageGoto compares it and hands
  // it on. The search then starts from the parent and index given here.
  window->currentPage = nullptr;
  const int32_t result = img_PageGoto(window, parent, index, kEnterWithoutAsking);
  settleScannedFile(list, chosen.scanned);
  OBJ_DestroyObject(list);
  return result;
}

// Picks a format for a page that has none pending; one already set is kept. A page with a single
// undeleted layer follows that layer, and other cases fall through to the configured default.
TARVEX_API void img_DefaultPageFormat(void* page) {
  if (page == nullptr || OBJ_GetClass(page) != OBJCLASS_NODE) return;
  auto* node = static_cast<DasData*>(page);
  if (node->pendingFormat != 0) return;
  if (DOC_CountUndeletedChildren(page) == 1) {
    // The undeleted child need not be the first one, as deleted siblings stay in the tree and are
    // stepped over.
    void* layer = OBJ_GetFirstChild(page);
    while (layer != nullptr && classIsDeleted(layer)) layer = OBJ_GetNextSibling(layer);
    if (layer != nullptr && OBJ_GetClass(layer) == OBJCLASS_LAYER) {
      auto* els = static_cast<ElsData*>(layer);
      if (els->kind != 1) {
        node->pendingFormat = DOC_FORMAT_COMPLIST;
        return;
      }
      const RastHeaderInfo* info = els->rasterHeader != nullptr ? HEL_QueryUsefulInfo(els->rasterHeader) : nullptr;
      int32_t index = 0;
      // Translates the raster header's format and data type into a configuration index, given to
      // layer and page alike. If there is no header or no matching entry, the default below
      // applies.
      if (info != nullptr && CFG_HelToCfgHeader(info->formatId, info->dataType, &index) == 0) {
        els->pendingFormat = index;
        node->pendingFormat = static_cast<uint32_t>(index);
        return;
      }
    }
  }
  const auto* prefs = static_cast<const FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  const int32_t configured = prefs != nullptr ? prefs->outputDocumentFormat : 0;
  node->pendingFormat = configured != 0 ? static_cast<uint32_t>(configured) : DOC_FORMAT_QMF;
}

TARVEX_API int32_t img_PageInfo(void* windowObject, void* page) {
  DocwinData* window = docwin(windowObject);
  if (window == nullptr || page == nullptr || OBJ_GetClass(page) != OBJCLASS_NODE) return 0;
  // Must come before the record is filled, so that the dialog opens with a format already
  // selected.
  img_DefaultPageFormat(page);
  auto* node = static_cast<DasData*>(page);
  auto* record = static_cast<EntityInfoRecord*>(RMM_Calloc(1, sizeof(EntityInfoRecord)));
  if (record == nullptr) return 0;
  record->object = page;
  record->flags = DLG_ENTITY_FORMAT | DLG_ENTITY_FILE;
  record->formatId = static_cast<int32_t>(node->pendingFormat);
  const GuiRef owner = window->guiRef;
  DLG_EditDocPageInfo(&owner, page, record);
  // The dialog's result is not looked at: the record started with the page's own format, so if the
  // dialog leaves it untouched the page keeps its value.
  node->pendingFormat = static_cast<uint32_t>(record->formatId);
  RMM_Free(record);
  return 0;
}

TARVEX_API int32_t img_PageUndo(void* windowObject) {
  DocwinData* window = docwin(windowObject);
  if (window == nullptr || window->currentPage == nullptr) return -1;
  if (TSL_PageUtilUndo(window->currentPage) != 0) return -1;
  VIW_UpdateWindow(window, kRedrawAll);
  return 0;
}

// Exports the current page with its file record temporarily marked as new. The record's two
// changed words are saved first and restored at the end, whether the export succeeded or not; a
// kind property filled in on the way stays.
TARVEX_API int32_t img_PageExport(HWND view, void* windowObject) {
  DocwinData* window = docwin(windowObject);
  if (window == nullptr || window->currentPage == nullptr) return -1;
  const int32_t database = COM_IsDBIStartup();
  void* page = window->currentPage;
  FileRecord* record = doc_FileRecordOf(page);
  if (record == nullptr) return -1;
  const uint32_t kind = record->referenceKind;
  const uint32_t word = record->accessState;
  if (TSL_GetProperty(page, PROP_KIND) == DOC_KIND_MISSING) TSL_SetProperty(page, PROP_KIND, DOC_KIND_COMPLIST_PAGE);
  record->referenceKind = 1;
  record->accessState |= database != 0 ? (ACL_STATE_NEW | 32u) : ACL_STATE_NEW;
  int32_t result = 0;
  // Zero means the interface did not take the export, and the page is saved by the view library
  // instead. The interface is switched off for that save and must be switched on again on success
  // and failure alike.
  if (ODMA_FileExport(view, window, database, 1) == 0) {
    ODMA_Enable(0);
    result = VIW_SaveDocument(window, page, 3);
    ODMA_Enable(1);
  }
  // The save may have left its own marks; the page's record is as it was.
  if ((record = doc_FileRecordOf(page)) != nullptr) {
    record->referenceKind = kind;
    record->accessState = word;
  }
  COM_UI_Refresh(window);
  return result;
}

// Order matters: page steps, then the block of insert commands, then the single commands, then
// documentWindowCommand, and last the view library. A page step during a tool action returns -1
// and is not passed on.
TARVEX_API int32_t img_ViewCommand(HWND view, int32_t command, HWND control, int32_t notification) {
  if (command >= kFirstListCommand) return -1;
  auto* window = static_cast<DocwinData*>(docwinOf(view));
  if (window == nullptr) return -1;
  for (const PageStep& step : kPageSteps) {
    if (step.command != command) continue;
    if (toolBusy(window)) return -1;
    return img_PageGoto(window, nullptr, step.where, kAskBeforeEntering);
  }
  if (command == kFontRemap) return 0;
  // The new-page and import commands form one run in groups of four, in the order of
  // img_PageInsert's positions. An offset of 5 from the start gives 5 % 4 + 1 = 2, before the
  // current page. Renumbering these commands must keep the groups of four intact.
  if (command >= IDM_PGNEW_START && command <= IDM_PAGE_IMPORT_END)
    return img_PageInsert(window, (command - IDM_PGNEW_START) % 4 + 1, command >= IDM_PAGE_IMPORT_START ? 1 : 0);
  switch (command) {
    case IDM_FILE_SAVE:
    case IDM_FILE_SAVEAS:
      return img_SavePageOrView(window, command);
    case IDM_PAGE_REMOVE:
      return img_RemovePages(window);
    case IDM_PAGE_EXPORT:
      return img_PageExport(view, window);
    case IDM_PAGE_REPLACE:
      return img_PageReplace(window, 0);
    case IDM_PAGE_SCAN_REPLACE:
      return img_PageReplace(window, 1);
    case IDM_PAGE_SCAN_BEFORE:
    case IDM_PAGE_SCAN_AFTER:
      return img_PageInsert(window, command == IDM_PAGE_SCAN_BEFORE ? 2 : 3, 2);
    case IDM_PAGE_ATTRIBUTES:
      return img_PageInfo(window, window->currentPage);
    case IDM_UTIL_UNDO:
      return img_PageUndo(window);
    default:
      break;
  }
  if (int32_t result = 0; documentWindowCommand(view, window, command, &result)) return result;
  // Packs the parts back into a WM_COMMAND message, notification in the high word and command in
  // the low word: notification 1 with command 1000 gives 0x000103E8. The window procedure's own
  // result is dropped and 0 returned.
  VIW_ViewWndProc(view, WM_COMMAND,
                  static_cast<WPARAM>((static_cast<uint32_t>(notification) & 0xFFFFu) << 16 |
                                      (static_cast<uint32_t>(command) & 0xFFFFu)),
                  reinterpret_cast<LPARAM>(control));
  return 0;
}

}  // extern "C"
