/* Which document windows are open and which hold unsaved changes, and the
 * commands on all of them: repainting one, checking windows in, a second
 * window on a document, closing all windows and ending the program. The
 * windows are the view windows among the MDI client's children, in the
 * window system's order. Both halves where the command has them. */
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "server_internal.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex14.h"
#include "tarvex23.h"

namespace tarvex::api {
namespace {

// The execute language lists at most this many ids.
constexpr uint16_t kMostListed = 100;
// Object state bits of unsaved changes: modified, new, deleted.
constexpr int32_t kUnsaved = 0x7;
// The main program's close-all menu command.
constexpr WPARAM kCloseAllCommand = 1048;
// Request block offsets.
constexpr size_t kIdsAt = 47;

// The lists one enumeration fills; every command that fills them empties
// them before it answers.
struct WindowLists {
  std::vector<uint32_t> all, dirty;
  uint16_t dirtyCount = 0;
};
WindowLists& lists() {
  static WindowLists l;
  return l;
}

void emptyLists() {
  lists().all.clear();
  lists().dirty.clear();
  lists().dirtyCount = 0;
}

// Enumerates the MDI client's view windows: the number of windows.
uint16_t enumerate() {
  emptyLists();
  uint16_t counter = 0;
  HWND client = mdiClientWindow();
  if (client != nullptr) EnumChildWindows(client, API_enumChildren, reinterpret_cast<LPARAM>(&counter));
  return counter;
}

// The count and at most `capacity` ids of all or of the dirty windows.
void listWindows(bool dirty, uint16_t capacity, uint16_t* count, std::vector<uint32_t>* ids) {
  enumerate();
  const std::vector<uint32_t>& list = dirty ? lists().dirty : lists().all;
  *count = static_cast<uint16_t>(std::min<size_t>(list.size(), 0xFFFF));
  ids->assign(list.begin(), list.begin() + std::min<size_t>(capacity, list.size()));
  emptyLists();
}

int32_t closeAll(int16_t save) {
  HWND frame = COM_GetFrameWnd();
  if (frame != nullptr && (GetWindowLong(frame, GWL_STYLE) & WS_DISABLED) != 0) return API_ERR_FAILED;
  GuiRef client{}, owner{};
  client.window = mdiClientWindow();
  owner.window = frame;
  COM_CloseAllWindows(&client, &owner, save);
  return API_OK;
}

int32_t terminate() {
  GuiRef client{}, owner{};
  client.window = mdiClientWindow();
  owner.window = COM_GetFrameWnd();
  COM_CloseAllWindows(&client, &owner, 0);
  PostMessage(owner.window, WM_CLOSE, 1, 0);
  return API_OK;
}

// The frame's own close decides about the open documents (its question,
// checking them in, the clients' say on each window) before this answers,
// so that the client hears whether the program is ending. Not while the
// frame is disabled (inside a modal operation).
int32_t endFrame() {
  HWND frame = COM_GetFrameWnd();
  if (frame == nullptr || !IsWindow(frame) || (GetWindowLong(frame, GWL_STYLE) & WS_DISABLED) != 0)
    return API_ERR_FAILED;
  SendMessage(frame, WM_CLOSE, 1, 0);
  // The close went ahead when the frame is gone, or when it is going: its
  // close leaves the shutting-down mark set only on the way to the end (a
  // Cancel, a document not checked in or a window a client kept open take
  // the mark back).
  return !IsWindow(frame) || shuttingDownFlag() != 0 ? API_OK : API_ERR_FAILED;
}

int32_t refresh(uint32_t id) {
  DocwinData* w = docwinById(id);
  if (w == nullptr) return API_ERR_NO_OBJECT;
  repaintDocwin(w);
  return API_OK;
}

// The plain form of a list: capacity at 45; count at 45, ids from 47.
int32_t plainList(unsigned char* block, bool dirty) {
  ApiBlock b(block);
  if (!b.holds(blocks::kArgs, 2)) return API_ERR_INVALID_ARGUMENT;
  const uint16_t capacity = b.get16(blocks::kArgs);
  if (!b.holds(kIdsAt, size_t{capacity} * 4)) return API_ERR_INVALID_ARGUMENT;
  uint16_t count = 0;
  std::vector<uint32_t> ids;
  listWindows(dirty, capacity, &count, &ids);
  b.put16(blocks::kArgs, count);
  for (size_t i = 0; i < ids.size(); ++i) b.put32(kIdsAt + 4 * i, ids[i]);
  return API_OK;
}

int32_t ddeList(int32_t argc, char* result, bool dirty, const char* name) {
  if (argc != 0) return API_ERR_ARGUMENT_COUNT;
  uint16_t count = 0;
  std::vector<uint32_t> ids;
  listWindows(dirty, kMostListed, &count, &ids);
  if (result == nullptr) return API_OK;
  std::string text = std::to_string(ids.size());
  for (uint32_t id : ids) text += "," + std::to_string(id);
  api_WriteResult(result, name, "%s", text.c_str());
  return API_OK;
}

}  // namespace

int32_t plainGetActiveDocumentWindow(unsigned char* block, uint32_t) {
  ApiBlock b(block);
  if (!b.holds(blocks::kArgs, 4)) return API_ERR_INVALID_ARGUMENT;
  const uint32_t id = activeDocwinId();
  if (id == 0) return API_ERR_NO_OBJECT;
  b.put32(blocks::kArgs, id);
  return API_OK;
}

int32_t plainGetDocumentWindows(unsigned char* block, uint32_t) { return plainList(block, false); }
int32_t plainGetDirtyDocumentWindows(unsigned char* block, uint32_t) { return plainList(block, true); }

int32_t plainCloseAllDocumentWindows(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kCloseAllDocumentWindows;
  ApiBlock b(block);
  if (!b.holds(row.at("save"), 2)) return API_ERR_INVALID_ARGUMENT;
  return closeAll(static_cast<int16_t>(b.get16(row.at("save"))));
}

int32_t plainTerminate(unsigned char*, uint32_t) { return terminate(); }
int32_t plainEndFrame(unsigned char*, uint32_t) { return endFrame(); }

int32_t plainRefresh(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kRefresh;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 4)) return API_ERR_INVALID_ARGUMENT;
  return refresh(b.get32(row.at("docwin")));
}

int32_t plainFlushWorklist(unsigned char* block, uint32_t) {
  ApiBlock b(block);
  if (!b.holds(blocks::kArgs, 2)) return API_ERR_INVALID_ARGUMENT;
  const int32_t r = closeAll(static_cast<int16_t>(b.get16(blocks::kArgs)));
  if (r != API_OK) return r;
  CFG_WorkspaceDelete();
  return API_OK;
}

void resetWindowLists() { emptyLists(); }

}  // namespace tarvex::api

using namespace tarvex::api;

extern "C" {

TARVEX_API BOOL API_enumChildren(HWND window, LPARAM counter) {
  char name[128] = {};
  GetClassName(window, name, sizeof name);
  const char* viewClass = VIW_GetViewClass();
  if (viewClass == nullptr || strcmp(name, viewClass) != 0) return TRUE;
  void* object = COM_GetDocWinObject(window);
  if (object == nullptr || OBJ_GetClass(object) != OBJCLASS_DOCWIN) return TRUE;
  auto* w = static_cast<DocwinData*>(object);
  if (counter != 0) ++*reinterpret_cast<uint16_t*>(counter);
  WindowLists& l = lists();
  l.all.push_back(objectIdOf(w));
  void* document = w->currentPage != nullptr ? OBJ_GetRoot(w->currentPage) : nullptr;
  if (document != nullptr && (TSL_GetObjectState(document, 1) & kUnsaved) != 0) {
    ++l.dirtyCount;
    l.dirty.push_back(objectIdOf(w));
  }
  return TRUE;
}

TARVEX_API LRESULT ExtWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return VIW_ExtWindProc(window, message, wParam, lParam);
}

TARVEX_API int32_t DDE_GETDOCWIN(int32_t argc, char**, char* result) {
  if (argc != 0) return API_ERR_ARGUMENT_COUNT;
  const uint32_t id = activeDocwinId();
  if (id == 0) return API_ERR_NO_OBJECT;
  api_WriteResult(result, "GetDocWin", "%lu", static_cast<unsigned long>(id));
  return API_OK;
}

TARVEX_API int32_t DDE_GETDOCWINS(int32_t argc, char**, char* result) {
  return ddeList(argc, result, false, "GetDocWins");
}

TARVEX_API int32_t DDE_GETDIRTYDOCWINS(int32_t argc, char**, char* result) {
  return ddeList(argc, result, true, "GetDirtyDocWins");
}

TARVEX_API int32_t DDE_GETNUMBERDOCWINS(int32_t argc, char**, char* result) {
  if (argc != 0) return API_ERR_ARGUMENT_COUNT;
  const uint16_t count = enumerate();
  emptyLists();
  api_WriteResult(result, "GetNumberDocwins", "%d", static_cast<int>(count));
  return API_OK;
}

TARVEX_API int32_t DDE_CLOSEALLDOCWIN(int32_t argc, char** argv, char*) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  return closeAll(static_cast<int16_t>(argShort(argv[0])));
}

TARVEX_API int32_t DDE_CLOSEALLDOCWINS(int32_t argc, char** argv, char* result) {
  return DDE_CLOSEALLDOCWIN(argc, argv, result);
}

TARVEX_API int32_t DDE_TERMINATE(int32_t argc, char**, char*) {
  if (argc != 0) return API_ERR_ARGUMENT_COUNT;
  return terminate();
}

TARVEX_API int32_t DDE_ENDFRAME(int32_t argc, char**, char*) {
  if (argc != 0) return API_ERR_ARGUMENT_COUNT;
  return endFrame();
}

TARVEX_API int32_t DDE_REFRESH(int32_t argc, char** argv, char*) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  return refresh(argId(argv[0]));
}

TARVEX_API int32_t DDE_CHECKIN(int32_t argc, char** argv, char*) {
  if (argc != 3) return API_ERR_ARGUMENT_COUNT;
  HWND view = docwinViewWindow(docwinById(argId(argv[0])));
  if (view == nullptr) return API_ERR_NO_DOCWIN;
  if (VIW_CheckIn(mdiClientWindow(), view, argShort(argv[1])) == 0) return API_ERR_FAILED;
  if (argShort(argv[2]) != 0) PostMessage(view, WM_CLOSE, 0, 0);
  return API_OK;
}

TARVEX_API int32_t DDE_CHECKINALL(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  HWND client = mdiClientWindow();
  const int32_t mode = argShort(argv[0]);
  auto active = [client] {
    return client != nullptr ? reinterpret_cast<HWND>(SendMessage(client, WM_MDIGETACTIVE, 0, 0)) : nullptr;
  };
  HWND first = active();
  HWND current = first;
  while (current != nullptr) {
    if (VIW_CheckIn(client, current, mode) == 0) return API_ERR_FAILED;
    SendMessage(client, WM_MDINEXT, reinterpret_cast<WPARAM>(current), 0);
    HWND next = active();
    if (next == nullptr || next == current || next == first) break;
    current = next;
  }
  if (argShort(argv[1]) != 0) PostMessage(COM_GetFrameWnd(), WM_COMMAND, kCloseAllCommand, 0);
  return API_OK;
}

TARVEX_API int32_t DDE_DUPLICATEDOCWIN(int32_t argc, char** argv, char* result) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = docwinById(argId(argv[0]));
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  void* document = w->currentPage != nullptr ? OBJ_GetRoot(w->currentPage) : nullptr;
  if (document == nullptr) return API_ERR_FAILED;
  const uint16_t references = OBJ_GetReference(document);
  if (references == 1) {
    w->windowNumber = 1;
    VIW_SetWindowText(w);
  }
  void* windows = VIW_NewDocumentWindows(mdiClientWindow(), document, 1);
  if (windows == nullptr) return API_ERR_FAILED;
  void* first = OBJ_ListGetCount(windows) > 0 ? OBJ_ListGetObject(windows, 0) : nullptr;
  int32_t r = API_ERR_FAILED;
  if (first != nullptr && OBJ_GetClass(first) == OBJCLASS_DOCWIN) {
    static_cast<DocwinData*>(first)->windowNumber = references;
    VIW_SetWindowText(first);
    api_WriteResult(result, "DuplicateDocwin", "%lu", static_cast<unsigned long>(objectIdOf(first)));
    r = API_OK;
  }
  OBJ_DestroyObject(windows);
  return r;
}

}  // extern "C"
