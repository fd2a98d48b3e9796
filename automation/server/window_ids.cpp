/* Window ids and external document windows: the commands that translate
 * between document window ids and window handles (handles as other
 * processes name them), answer the frame's handle and an object's type,
 * show the frame, register a client's own window as a document window and
 * give it a child window of the class "Tarvex:ExternalWindow" whose first
 * word holds its input modes. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "server_internal.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvexplat.h"
#include "tarvex_properties.h"

namespace tarvex::api {
namespace {

// Serves both for creating the child window and for recognising it later. The class must be
// registered before handleExternal runs, or CreateWindow fails.
constexpr const char* kExternalClass = "Tarvex:ExternalWindow";
// Upper end of the scroll range given to the child's bars, which run from 0 to 10000.
constexpr int32_t kScrollRange = 10000;

// Compares without regard to case, as window class names are in Windows. A null window or a failed
// name query counts as no match, so callers need not test the window first.
bool classIs(HWND window, const char* name) {
  char text[64] = {};
  return window != nullptr && GetClassName(window, text, sizeof text) > 0 && strcasecmp(text, name) == 0;
}

int32_t docwinIdOfWindow(HWND window, uint32_t* id) {
  // The window is registered under the spelling it was made with.
  void* object = window != nullptr ? COM_GetDocWinObject(window) : nullptr;
  // A window can be known by a second handle value. If the first finds no object, the other one is
  // tried before giving up.
  if (object == nullptr && otherSpelling(window) != nullptr) object = COM_GetDocWinObject(otherSpelling(window));
  // The class is checked because the lookup returns an untyped object, and only a document
  // window's id may be given out here.
  if (object == nullptr || OBJ_GetClass(object) != OBJCLASS_DOCWIN) return API_ERR_NO_DOCWIN;
  *id = OBJ_GetObjectID(object);
  return API_OK;
}

// The reverse of docwinIdOfWindow. The handle is converted with wireHandle since it is meant for
// another process; the entry points undo this with localHandle when a client sends a handle in.
int32_t windowOfDocwin(uint32_t id, uint32_t* handle) {
  DocwinData* w = docwinById(id);
  if (w == nullptr || w->guiRef.window == nullptr) return API_ERR_NO_DOCWIN;
  *handle = wireHandle(w->guiRef.window);
  return API_OK;
}

// Answers 1 for a document window, 2 for a node without a component list, 3 for a node with one,
// and 4 for a layer. Id 0, an unknown id and any other class give 0, which is a normal answer and
// not an error.
uint16_t objectType(uint32_t id) {
  void* object = id != 0 ? OBJ_GetObjectFromID(static_cast<ObjectId>(id)) : nullptr;
  switch (object != nullptr ? OBJ_GetClass(object) : 0) {
    case OBJCLASS_DOCWIN: return 1;
    case OBJCLASS_NODE:
    case OBJCLASS_NODE_257: return static_cast<DasData*>(object)->componentList != nullptr ? 3 : 2;
    case OBJCLASS_LAYER: return 4;
    default: return 0;
  }
}

// Shows the frame by a code from 0 to 10. The code is unsigned, so a negative number from a client
// turns into a huge one and fails the upper limit.
int32_t showFrame(uint32_t code) {
  HWND frame = COM_GetFrameWnd();
  if (frame == nullptr || !IsWindow(frame)) return API_ERR_FAILED;
  if (code > 10) return API_ERR_INVALID_ARGUMENT;
  int32_t show = static_cast<int32_t>(code);
  // Codes 2 and 6 both end as 6, plain minimising.
  if (code == 2 || code == 6) show = 6;
  if (code == 10) {
    // Code 10 acts on a minimised frame only, turning into 9 (restore); otherwise it succeeds
    // without doing anything. showDocwin treats its code 10 the same way.
    if (!IsIconic(frame)) return API_OK;
    show = 9;
  }
  COM_UI_ShowTarvex(show);
  return API_OK;
}

// Makes a document window object for a window the client owns. The child window with the input
// modes is not made here; that takes a later handleExternal with the id returned.
int32_t registerExternal(HWND window, uint32_t* id) {
  if (window == nullptr || !IsWindow(window)) return API_ERR_NOT_A_WINDOW;
  void* object = nullptr;
  if (VIW_CreateDocwin(window, &object) != 0 || object == nullptr) {
    // Creation can fail and still hand back an object, which has to be cleaned up before the error
    // is returned.
    if (object != nullptr) VIW_Cleanup(object);
    return API_ERR_FAILED;
  }
  *id = OBJ_GetObjectID(object);
  return *id != 0 ? API_OK : API_ERR_NO_OBJECT;
}

int32_t unregisterExternal(uint32_t id) {
  DocwinData* w = docwinById(id);
  if (w == nullptr || w->guiRef.window == nullptr) return API_ERR_NO_DOCWIN;
  // The repaint is requested first because the window handle is stored in w, which must not be
  // used after OBJ_DestroyObject.
  if (IsWindow(w->guiRef.window)) InvalidateRect(w->guiRef.window, nullptr, TRUE);
  OBJ_DestroyObject(w);
  return API_OK;
}

// Makes the child fill its parent's client area from the top left corner: in a parent of 640 by
// 480 it becomes 640 by 480 at 0,0. The window must have a parent, which handleExternal ensures by
// creating it as a child and resetSize by testing.
void fitToParent(HWND child) {
  RECT r{};
  GetClientRect(GetParent(child), &r);
  MoveWindow(child, 0, 0, r.right - r.left, r.bottom - r.top, TRUE);
  InvalidateRect(child, nullptr, TRUE);
}

// Puts a child window over the client's own window and makes it the one the document window works
// with. Windows of the view class are refused.
int32_t handleExternal(uint32_t id, uint16_t flags) {
  DocwinData* w = docwinById(id);
  if (w == nullptr || w->guiRef.window == nullptr) return API_ERR_NO_DOCWIN;
  HWND client = w->guiRef.window;
  const char* viewClass = VIW_GetViewClass();
  if (viewClass != nullptr && classIs(client, viewClass)) return API_ERR_NO_DOCWIN;
  // After a first call guiRef.window is the child itself, so a repeated call is recognised by its
  // class. It succeeds but ignores the new flags; setMode is the way to change them.
  if (classIs(client, kExternalClass)) return API_OK;  // handled already
  // The child gets a scroll bar only where the window's current page asks for one. Without a
  // current page it gets none.
  const bool horizontal = w->currentPage != nullptr && DOC_GetViewProperty(w, w->currentPage, VPROP_HORZ_BAR) != 0;
  const bool vertical = w->currentPage != nullptr && DOC_GetViewProperty(w, w->currentPage, VPROP_VERT_BAR) != 0;
  RECT r{};
  GetClientRect(client, &r);
  HWND frame = COM_GetFrameWnd();
  const auto instance =
      frame != nullptr ? reinterpret_cast<HINSTANCE>(GetWindowLongPtr(frame, GWLP_HINSTANCE)) : nullptr;
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | (horizontal ? WS_HSCROLL : 0u) |
                      (vertical ? WS_VSCROLL : 0u);
  HWND child = CreateWindow(kExternalClass, "Tarvex", style, 0, 0, r.right - r.left, r.bottom - r.top, client,
                            nullptr, instance, nullptr);
  if (child == nullptr) return API_ERR_FAILED;
  // The registration moves from the client's window to the child, and guiRef.window follows below.
  // This waits until the child exists, so a failed CreateWindow leaves the document window as it
  // was.
  COM_UnregisterHWnd(client);
  COM_RegisterHWnd(child, w);
  if (horizontal) {
    SetScrollRange(child, SB_HORZ, 0, kScrollRange, FALSE);
    // A range from 0 to 0 hides a standard scroll bar, so the bar shows on the child and not a
    // second time on the client's window behind it.
    SetScrollRange(client, SB_HORZ, 0, 0, FALSE);
  }
  if (vertical) {
    SetScrollRange(child, SB_VERT, 0, kScrollRange, FALSE);
    SetScrollRange(client, SB_VERT, 0, 0, FALSE);
  }
  w->guiRef.window = child;
  fitToParent(child);
  // The modes live in the window's extra bytes at offset 0, where setMode and getMode find them.
  // The class must reserve at least one 16-bit word for this.
  SetWindowWord(child, 0, flags);
  return API_OK;
}

// Gives the window only if it is the child made by handleExternal. A registered window that has
// not been through that call gives null, so setMode and getMode answer API_ERR_NO_DOCWIN for it
// although the id is valid.
HWND externalWindow(uint32_t id) {
  DocwinData* w = docwinById(id);
  return w != nullptr && classIs(w->guiRef.window, kExternalClass) ? w->guiRef.window : nullptr;
}

int32_t setMode(uint32_t id, uint16_t flags) {
  HWND child = externalWindow(id);
  if (child == nullptr) return API_ERR_NO_DOCWIN;
  // The whole word is replaced, not merged. To change one bit, a client must read the modes first
  // and send them all back.
  SetWindowWord(child, 0, flags);
  return API_OK;
}

int32_t getMode(uint32_t id, uint16_t* flags) {
  HWND child = externalWindow(id);
  if (child == nullptr) return API_ERR_NO_DOCWIN;
  *flags = GetWindowWord(child, 0);
  return API_OK;
}

// Fits the window to its parent again, for use after the parent has changed size. The class is not
// checked: any document window whose window has a parent is resized.
int32_t resetSize(uint32_t id) {
  DocwinData* w = docwinById(id);
  if (w == nullptr || w->guiRef.window == nullptr || GetParent(w->guiRef.window) == nullptr) return API_ERR_NO_DOCWIN;
  fitToParent(w->guiRef.window);
  return API_OK;
}

uint32_t idArg(const char* text) { return static_cast<uint32_t>(QEL_OS_atol(text)); }
uint32_t numberArg(const char* text) { return static_cast<uint32_t>(QEL_OS_atoi(text)); }
// Window handles are unsigned 32-bit numbers (a handle of another process
// carries its slot in the top bits, past what a signed number holds).
uint32_t handleArg(const char* text) {
  // Values that do not fit in 32 bits become 0 instead of being cut down to some other handle:
  // 3000000000 is kept, 4294967296 gives 0. A negative number wraps to a huge value in strtoull
  // and gives 0 as well.
  const unsigned long long v = strtoull(text, nullptr, 10);
  return v <= 0xFFFFFFFFull ? static_cast<uint32_t>(v) : 0;
}

}  // namespace

int32_t plainGetDocwinIDFromHWnd(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetDocwinIDFromHWnd;
  ApiBlock b(block);
  if (!b.holds(blocks::kArgs, 8)) return API_ERR_INVALID_ARGUMENT;
  uint32_t id = 0;
  const int32_t r = docwinIdOfWindow(localHandle(b.get32(row.at("window"))), &id);
  if (r == API_OK) b.put32(blocks::kArgs, id);
  return r;
}

int32_t plainGetHWndFromDocwinID(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetHWndFromDocwinID;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 8)) return API_ERR_INVALID_ARGUMENT;
  uint32_t handle = 0;
  const int32_t r = windowOfDocwin(b.get32(row.at("docwin")), &handle);
  if (r == API_OK) b.put32(49, handle);
  return r;
}

int32_t plainGetFrameHWnd(unsigned char* block, uint32_t) {
  ApiBlock b(block);
  // No argument is read, but the block still has to be long enough for the handle written at
  // offset 49.
  if (!b.holds(blocks::kArgs, 8)) return API_ERR_INVALID_ARGUMENT;
  b.put32(49, wireHandle(COM_GetFrameWnd()));
  return API_OK;
}

int32_t plainGetTVObjectType(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetTVObjectType;
  ApiBlock b(block);
  if (!b.holds(row.at("object"), 4)) return API_ERR_INVALID_ARGUMENT;
  // Writes a result even for an unknown object, whose type is 0; only a block that is too short
  // gives an error.
  b.put16(blocks::kArgs, objectType(b.get32(row.at("object"))));
  return API_OK;
}

int32_t plainShowFrame(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kShowFrame;
  ApiBlock b(block);
  if (!b.holds(row.at("show"), 2)) return API_ERR_INVALID_ARGUMENT;
  return showFrame(b.get16(row.at("show")));
}

int32_t plainRegisterExternalDocumentWindow(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kRegisterExternalDocumentWindow;
  ApiBlock b(block);
  if (!b.holds(blocks::kArgs, 8)) return API_ERR_INVALID_ARGUMENT;
  uint32_t id = 0;
  const int32_t r = registerExternal(localHandle(b.get32(row.at("window"))), &id);
  // The id replaces the request's data at kArgs, so the window handle has to be read before this,
  // as it is in the call above.
  if (r == API_OK) b.put32(blocks::kArgs, id);
  return r;
}

int32_t plainUnregisterExternalDocumentWindow(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kUnregisterExternalDocumentWindow;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 4)) return API_ERR_INVALID_ARGUMENT;
  return unregisterExternal(b.get32(row.at("docwin")));
}

int32_t plainHandleExternalDocumentWindow(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kHandleExternalDocumentWindow;
  ApiBlock b(block);
  // The 6 bytes are the 32-bit id and the 16-bit mode flags.
  if (!b.holds(row.at("docwin"), 6)) return API_ERR_INVALID_ARGUMENT;
  return handleExternal(b.get32(row.at("docwin")), b.get16(row.at("p1")));
}

int32_t plainSetExtDocumentWindowMode(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kSetExtDocumentWindowMode;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 6)) return API_ERR_INVALID_ARGUMENT;
  return setMode(b.get32(row.at("docwin")), b.get16(row.at("mode")));
}

int32_t plainGetExtDocumentWindowMode(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetExtDocumentWindowMode;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 4)) return API_ERR_INVALID_ARGUMENT;
  uint16_t flags = 0;
  const int32_t r = getMode(b.get32(row.at("docwin")), &flags);
  // The flags are written only on success, so a client must test the return code before reading
  // them.
  if (r == API_OK) b.put16(blocks::kArgs, flags);
  return r;
}

int32_t plainResetExternalDocumentWindowSize(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kResetExternalDocumentWindowSize;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 4)) return API_ERR_INVALID_ARGUMENT;
  return resetSize(b.get32(row.at("docwin")));
}

}  // namespace tarvex::api

using namespace tarvex::api;

extern "C" {

TARVEX_API int32_t DDE_GETDOCWINIDFROMHWND(int32_t argc, char** argv, char* result) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  if (result == nullptr) return API_ERR_INVALID_ARGUMENT;
  uint32_t id = 0;
  const int32_t r = docwinIdOfWindow(localHandle(handleArg(argv[0])), &id);
  if (r == API_OK) api_WriteResult(result, "GetDocwinIDFromHWnd", "%lu", static_cast<unsigned long>(id));
  return r;
}

TARVEX_API int32_t DDE_GETHWNDFROMDOCWINID(int32_t argc, char** argv, char* result) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  if (result == nullptr) return API_ERR_INVALID_ARGUMENT;
  uint32_t handle = 0;
  const int32_t r = windowOfDocwin(idArg(argv[0]), &handle);
  // Printed unsigned, to match handleArg: a handle with its top bit set would otherwise come out
  // negative and be read back as 0.
  if (r == API_OK) api_WriteResult(result, "GetHWndFromDocwinID", "%u", handle);
  return r;
}

TARVEX_API int32_t DDE_GETFRAMEHWND(int32_t argc, char**, char* result) {
  if (argc != 0) return API_ERR_ARGUMENT_COUNT;
  if (result == nullptr) return API_ERR_INVALID_ARGUMENT;
  api_WriteResult(result, "GetFrameHWnd", "%u", wireHandle(COM_GetFrameWnd()));
  return API_OK;
}

TARVEX_API int32_t DDE_GETOBJECTTYPE(int32_t argc, char** argv, char* result) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  // The type goes out even when it is 0, so a client learns from the text, not from the return
  // code, that the id names nothing.
  api_WriteResult(result, "GetObjectType", "%u", static_cast<unsigned>(objectType(idArg(argv[0]))));
  return API_OK;
}

TARVEX_API int32_t DDE_SHOWFRAME(int32_t argc, char** argv, char*) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  return showFrame(numberArg(argv[0]));
}

TARVEX_API int32_t DDE_REGISTEREXTDOCWIN(int32_t argc, char** argv, char* result) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  uint32_t id = 0;
  const int32_t r = registerExternal(localHandle(handleArg(argv[0])), &id);
  if (r == API_OK) api_WriteResult(result, "RegisterExtDocwin", "%lu", static_cast<unsigned long>(id));
  return r;
}

TARVEX_API int32_t DDE_UNREGISTEREXTDOCWIN(int32_t argc, char** argv, char*) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  return unregisterExternal(idArg(argv[0]));
}

TARVEX_API int32_t DDE_HANDLEEXTERNALDOCUMENTWINDOW(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  // The flags are cut to 16 bits, the size of the window word that holds them: 65537 arrives as 1.
  return handleExternal(idArg(argv[0]), static_cast<uint16_t>(numberArg(argv[1])));
}

TARVEX_API int32_t DDE_SETEXTDOCUMENTWINDOWMODE(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  return setMode(idArg(argv[0]), static_cast<uint16_t>(numberArg(argv[1])));
}

TARVEX_API int32_t DDE_GETEXTDOCUMENTWINDOWMODE(int32_t argc, char** argv, char* result) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  uint16_t flags = 0;
  const int32_t r = getMode(idArg(argv[0]), &flags);
  if (r == API_OK) api_WriteResult(result, "GetExtDocumentWindowMode", "%u", static_cast<unsigned>(flags));
  return r;
}

TARVEX_API int32_t DDE_RESETEXTERNALDOCUMENTWINDOWSIZE(int32_t argc, char** argv, char*) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  return resetSize(idArg(argv[0]));
}

}  // extern "C"
