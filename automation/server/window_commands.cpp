/* The frame and document windows for clients: bringing the frame to the
 * front, activating a document window (or stepping to the next one),
 * showing and hiding layers, the active raster and vector layers of a
 * window's view, arranging, moving, showing and minimising document windows
 * and the frame, and the tool-parameter and printer dialogs of a window.
 * Both halves of each pair. */
#include "server_internal.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex19.h"
#include "tarvex23.h"
#include "tarvex_properties.h"

namespace tarvex::api {
namespace {

// Answer of showDialog for dialogs 2 to 5 when the window has a page view but that view's
// vectorRefLayer is null. It differs from API_ERR_NO_DOCWIN, which those dialogs give when there
// is no page view at all.
constexpr int32_t kNoVectorLayer = -160;
// Redraw code of the view library after layers changed.
constexpr int32_t kUpdateLayers = 1042;
// The smallest width or height a window is moved to.
constexpr int32_t kSmallestSide = 100;
// Tool-parameter page sets.
constexpr int32_t kEditPrefs = 1080, kToolPrefs = 1252;
// Request block offsets.

// A document window with its window descriptor naming a live window.
DocwinData* liveDocwin(uint32_t id) {
  DocwinData* w = docwinById(id);
  return docwinViewWindow(w) != nullptr ? w : nullptr;
}

// Gives the page view of the window's current page. The class is compared before the cast because
// DOC_GetView hands back an untyped pointer. A null window, no current page, no view and a view of
// another class all come back as null, so callers need just one test.
PageViewData* currentView(DocwinData* w) {
  if (w == nullptr || w->currentPage == nullptr) return nullptr;
  void* v = DOC_GetView(w, w->currentPage);
  return v != nullptr && OBJ_GetClass(v) == OBJCLASS_PAGE_VIEW ? static_cast<PageViewData*>(v) : nullptr;
}

// Brings one document window to the front and, with step 3, moves on from it. Steps other than 0
// and 3 are refused before a message goes out, so a bad step leaves the windows as they were. The
// output id is written on success only.
int32_t activate(uint32_t id, int32_t step, uint32_t* active) {
  HWND client = mdiClientWindow();
  DocwinData* w = docwinById(id);
  if (w == nullptr || w->guiRef.window == nullptr || !IsWindow(w->guiRef.window)) return API_ERR_NO_DOCWIN;
  if (step != 0 && step != 3) return API_ERR_NO_DOCWIN;
  SendMessage(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(w->guiRef.window), 0);
  // With both parameters 0, WM_MDINEXT steps from the currently active child. The activation above
  // is therefore sent, not posted: it has to be finished before this step is handled.
  if (step == 3) PostMessage(client, WM_MDINEXT, 0, 0);
  *active = activeDocwinId();
  return API_OK;
}

// Reads the shown property that the window keeps for a layer. The property belongs to the pair of
// window and layer, so the same layer can be shown in one window and hidden in another. On an
// error the output stays as the caller set it.
int32_t displayLayer(uint32_t docwinId, uint32_t layerId, uint16_t* shown) {
  DocwinData* w = docwinById(docwinId);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  ElsData* l = loadedLayer(w, 0, layerId);
  if (l == nullptr) return API_ERR_NO_OBJECT;
  *shown = static_cast<uint16_t>(tarvex::docViewGet<VPROP_SHOWN>(w, l));
  return API_OK;
}

// Shows the layer for any value of show but 0, so -1 shows it just as 1 does. The redraw request
// comes after the change, since the view has to be drawn with the new state.
int32_t setDisplayLayer(uint32_t docwinId, uint32_t layerId, int32_t show) {
  DocwinData* w = docwinById(docwinId);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  ElsData* l = loadedLayer(w, 0, layerId);
  if (l == nullptr) return API_ERR_NO_OBJECT;
  if (show != 0)
    VIW_ShowLayer(w, l);
  else
    VIW_HideLayer(w, l);
  VIW_UpdateWindow(w, kUpdateLayers);
  return API_OK;
}

// Reads the two active layers from the view properties of the page that pageOfDocwin finds for the
// id. setActiveLayer writes the same two properties, but only for the window's current page.
int32_t activeLayers(uint32_t docwinId, uint32_t pageId, uint32_t* raster, uint32_t* vector) {
  DocwinData* w = docwinById(docwinId);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  void* page = pageOfDocwin(w, pageId);
  if (page == nullptr) return API_ERR_NO_OBJECT;
  *vector = objectIdOf(tarvex::docViewGet<VPROP_EDIT_LAYER>(w, page));
  *raster = objectIdOf(tarvex::docViewGet<VPROP_RASTER_LAYER>(w, page));
  return API_OK;
}

// Together with isVectorKind this decides which of the two active-layer properties a layer goes
// into. Kind 1 is raster and kinds 2 to 4 and 6 to 8 are vector. Kinds 0, 5 and 9 upward are
// neither, and setActiveLayer refuses to activate them.
bool isRasterKind(uint32_t k) { return k == 1; }
bool isVectorKind(uint32_t k) { return (k >= 2 && k <= 4) || (k >= 6 && k <= 8); }

// Makes a layer of the current page the active raster or vector layer, or takes that role away.
// The layer is looked up on the current page, so a layer of another page gives API_ERR_NO_OBJECT.
// The window also needs a live view window and a page view, even when a layer is being
// deactivated.
int32_t setActiveLayer(uint32_t docwinId, uint32_t layerId, int32_t activate) {
  DocwinData* w = docwinById(docwinId);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  void* page = w->currentPage;
  if (page == nullptr) return API_ERR_NO_OBJECT;
  ElsData* l = layerOfPage(page, layerId);
  if (l == nullptr) return API_ERR_NO_OBJECT;
  if (docwinViewWindow(w) == nullptr) return API_ERR_NO_DOCWIN;
  if (currentView(w) == nullptr) return API_ERR_NO_DOCWIN;
  if (activate != 0) {
    if (!isRasterKind(l->kind) && !isVectorKind(l->kind)) return API_ERR_NO_OBJECT;
    // A layer's data is loaded when it is first activated. If loading fails, the layer is taken
    // out of the document and destroyed, so l is dead from then on and the function must return
    // without touching it.
    if (l->loaded == 0 && DOC_LoadAllData(l) != 0) {
      DOC_RemoveObject(l);
      DOC_DestroyObject(l);
      return API_ERR_NO_OBJECT;
    }
    // An active layer is also made visible. Deactivating it further down clears only the active
    // role and leaves the layer shown.
    DOC_SetViewProperty(w, l, VPROP_SHOWN, 1);
    // One property exists per group, so a new raster layer replaces the old raster layer and
    // leaves the vector one alone. For example, activating a layer of kind 1 and then one of kind
    // 3 leaves both active.
    DOC_SetViewProperty(w, page, isRasterKind(l->kind) ? VPROP_RASTER_LAYER : VPROP_EDIT_LAYER,
                        reinterpret_cast<intptr_t>(l));
  } else if (DOC_GetViewProperty(w, page, VPROP_EDIT_LAYER) == reinterpret_cast<intptr_t>(l)) {
    // The property is cleared only when it holds this very layer. Deactivating a layer that is not
    // the active one therefore cannot switch off another; it ends in the last branch with
    // API_ERR_NO_OBJECT.
    DOC_SetViewProperty(w, page, VPROP_EDIT_LAYER, 0);
  } else if (DOC_GetViewProperty(w, page, VPROP_RASTER_LAYER) == reinterpret_cast<intptr_t>(l)) {
    DOC_SetViewProperty(w, page, VPROP_RASTER_LAYER, 0);
  } else {
    return API_ERR_NO_OBJECT;
  }
  VIW_UpdateWindow(w, kUpdateLayers);
  return API_OK;
}

// The codes have gaps: 1 cascades, 2 tiles, 5 and 10 lay the windows out in strips, and the rest
// are invalid. The two kinds of call report failure differently: the MDI messages answer 0, the
// strip functions -1.
int32_t arrange(int32_t code) {
  HWND client = mdiClientWindow();
  switch (code) {
    case 1: return SendMessage(client, WM_MDICASCADE, 0, 0) == 0 ? API_ERR_FAILED : API_OK;
    case 2: return SendMessage(client, WM_MDITILE, 0, 0) == 0 ? API_ERR_FAILED : API_OK;
    case 5: return VIW_TileStrips(client, COM_GetFrameWnd()) == -1 ? API_ERR_FAILED : API_OK;
    case 10: return VIW_TileVerticalStrips(client, COM_GetFrameWnd()) == -1 ? API_ERR_FAILED : API_OK;
    default: return API_ERR_INVALID_ARGUMENT;
  }
}

// Moves and sizes a document window. Both sides must be at least 100, so 100 by 100 passes and 99
// by 300 is refused before anything changes. The position is not limited, and negative coordinates
// are passed on.
int32_t moveDocwin(uint32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
  DocwinData* w = docwinById(id);
  if (w == nullptr || w->guiRef.window == nullptr) return API_ERR_NO_DOCWIN;
  if (width < kSmallestSide || height < kSmallestSide) return API_ERR_INVALID_ARGUMENT;
  HWND window = w->guiRef.window;
  if (!IsWindow(window)) return API_ERR_FAILED;
  // A maximised or minimised window is restored first, so that the new rectangle is applied to its
  // normal state.
  if (IsZoomed(window) || IsIconic(window)) ShowWindow(window, SW_RESTORE);
  return MoveWindow(window, x, y, width, height, TRUE) ? API_OK : API_ERR_FAILED;
}

// The counterpart of moveDocwin for the frame, with the same lower limit of 100 for each side. It
// restores the frame through COM_UI_ShowTarvex, the call showFrame uses too, instead of calling
// ShowWindow directly.
int32_t moveFrame(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (width < kSmallestSide || height < kSmallestSide) return API_ERR_INVALID_ARGUMENT;
  HWND frame = COM_GetFrameWnd();
  if (frame == nullptr || !IsWindow(frame)) return API_ERR_FAILED;
  if (IsZoomed(frame) || IsIconic(frame)) COM_UI_ShowTarvex(SW_RESTORE);
  MoveWindow(frame, x, y, width, height, TRUE);
  return API_OK;
}

// Applies a show code from 0 to 10. Codes 3, 9 and 10 go through the MDI client, which keeps track
// of its maximised child; the others go straight to ShowWindow. The MDI messages are posted, so
// API_OK can come back before the window has changed.
int32_t showDocwin(uint32_t id, int32_t code) {
  DocwinData* w = docwinById(id);
  if (w == nullptr || w->guiRef.window == nullptr) return API_ERR_NO_DOCWIN;
  HWND client = mdiClientWindow();
  if (client == nullptr || !IsWindow(client)) return API_ERR_FAILED;
  HWND window = w->guiRef.window;
  if (!IsWindow(window)) return API_ERR_NO_DOCWIN;
  if (code < 0 || code > 10) return API_ERR_INVALID_ARGUMENT;
  switch (code) {
    case 3:
      PostMessage(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(window), 0);
      break;
    case 9:
      PostMessage(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(window), 0);
      break;
    case 10:
      // Code 10 restores a minimised window only. In any other state the window is left alone and
      // the answer is still API_OK.
      if (IsIconic(window)) PostMessage(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(window), 0);
      break;
    default: {
      static constexpr int kShow[] = {SW_HIDE, SW_SHOWNORMAL, SW_SHOWMINIMIZED, 0, SW_SHOWNOACTIVATE, SW_SHOW,
                                      SW_MINIMIZE, SW_SHOWMINNOACTIVE, SW_SHOWNA};
      // The range check and the cases above leave only 0 to 2 and 4 to 8 here, which fits the nine
      // entries. Entry 3 is a filler that is never read. Code 6, for example, picks SW_MINIMIZE.
      // Widening the accepted range means extending the table or adding a case.
      ShowWindow(window, kShow[code]);
      break;
    }
  }
  return API_OK;
}

// Opens a dialog by number. The window must be live even for the dialogs that belong to the frame
// (6 to 12), because the id is checked before the number. Number 13, like any number outside 1 to
// 14, is invalid.
int32_t showDialog(uint32_t id, int32_t number) {
  DocwinData* w = liveDocwin(id);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  GuiRef owner{};
  owner.window = COM_GetFrameWnd();
  switch (number) {
    case 1:
      // The view options of the window's view: it must have one.
      if (currentView(w) == nullptr) return API_ERR_NO_DOCWIN;
      DLG_ViewPrefs(&w->guiRef, 2);
      return API_OK;
    case 6:
    case 7:
      DLG_SystemPrefs(&owner);
      return API_OK;
    case 8:
      DLG_ViewPrefs(&owner, 1);
      return API_OK;
    case 2:
    case 3:
    case 4:
    case 5: {
      PageViewData* v = currentView(w);
      if (v == nullptr) return API_ERR_NO_DOCWIN;
      if (v->vectorRefLayer == nullptr) return kNoVectorLayer;
      // Dialog 2 opens the edit page set, 3 to 5 the tool page set, for the layer in the view's
      // vectorRefLayer. The address of the view's own display member is passed, not a copy.
      // Numbers 9 and 10 to 12 open the same two sets without a layer.
      DLG_LayerToolparmsDialogBox(&w->guiRef, v->vectorRefLayer, number == 2 ? kEditPrefs : kToolPrefs, &v->display);
      return API_OK;
    }
    case 9:
      DLG_GlobalToolparmsDialogBox(&owner, kEditPrefs);
      return API_OK;
    case 10:
    case 11:
    case 12:
      DLG_GlobalToolparmsDialogBox(&owner, kToolPrefs);
      return API_OK;
    case 14:
      PRN_PrtSetup(w->guiRef.window);
      return API_OK;
    default:
      return API_ERR_INVALID_ARGUMENT;
  }
}

}  // namespace

// Reads neither parameter, which is why DDE_ACTIVATEFRAME can call it with a null block and length
// 0.
int32_t plainActivateFrame(unsigned char*, uint32_t) {
  SetActiveWindow(COM_GetFrameWnd());
  return API_OK;
}

// The block form has no step: it passes 0 and drops the active id it gets back. Stepping to the
// next window is offered by DDE_SETDOCWIN alone.
int32_t plainSetActiveDocumentWindow(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kSetActiveDocumentWindow;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 4)) return API_ERR_INVALID_ARGUMENT;
  uint32_t active = 0;
  return activate(b.get32(row.at("docwin")), 0, &active);
}

int32_t plainGetDisplayLayer(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetDisplayLayer;
  ApiBlock b(block);
  // One check covers both 32-bit ids, so layer has to lie within the 8 bytes that start at docwin.
  if (!b.holds(row.at("docwin"), 8)) return API_ERR_INVALID_ARGUMENT;
  uint16_t shown = 0;
  const int32_t r = displayLayer(b.get32(row.at("docwin")), b.get32(row.at("layer")), &shown);
  // The reply is written into the same block the request came in, and only on success. The ids
  // have been read by then, so overwriting them does no harm.
  if (r == API_OK) b.put16(blocks::kArgs, shown);
  return r;
}

int32_t plainSetDisplayLayer(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kSetDisplayLayer;
  ApiBlock b(block);
  // The 10 bytes are two 32-bit ids and the 16-bit show value.
  if (!b.holds(row.at("docwin"), 10)) return API_ERR_INVALID_ARGUMENT;
  return setDisplayLayer(b.get32(row.at("docwin")), b.get32(row.at("layer")),
                         static_cast<int16_t>(b.get16(row.at("show"))));
}

int32_t plainGetActiveLayer(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetActiveLayer;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 8)) return API_ERR_INVALID_ARGUMENT;
  uint32_t raster = 0, vector = 0;
  const int32_t r = activeLayers(b.get32(row.at("docwin")), b.get32(row.at("p1")), &raster, &vector);
  if (r == API_OK) {
    b.put32(blocks::kArgs, raster);
    // The second id goes to the fixed offset 49, after the raster id at kArgs. The two 32-bit
    // writes must not overlap if the start of the arguments is ever moved.
    b.put32(49, vector);
  }
  return r;
}

int32_t plainSetActiveLayer(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kSetActiveLayer;
  ApiBlock b(block);
  // Two checks are made because docwin and layer are not taken to be neighbours. The 6 bytes from
  // layer on hold the 32-bit id and the 16-bit flag in p1.
  if (!b.holds(row.at("docwin"), 4) || !b.holds(row.at("layer"), 6)) return API_ERR_INVALID_ARGUMENT;
  return setActiveLayer(b.get32(row.at("docwin")), b.get32(row.at("layer")),
                        static_cast<int16_t>(b.get16(row.at("p1"))));
}

int32_t plainArrangeDocumentWindows(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kArrangeDocumentWindows;
  ApiBlock b(block);
  if (!b.holds(row.at("mode"), 2)) return API_ERR_INVALID_ARGUMENT;
  return arrange(static_cast<int16_t>(b.get16(row.at("mode"))));
}

int32_t plainMoveDocumentWindow(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kMoveDocumentWindow;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 4) || !b.holds(row.at("p1"), 8)) return API_ERR_INVALID_ARGUMENT;
  // The four values are signed 16-bit numbers, so 0xFFF6 is read as -10. Without the cast it would
  // be 65526, and a window could not be placed left of or above the origin.
  return moveDocwin(b.get32(row.at("docwin")), static_cast<int16_t>(b.get16(row.at("p1"))),
                    static_cast<int16_t>(b.get16(row.at("p2"))), static_cast<int16_t>(b.get16(row.at("p3"))),
                    static_cast<int16_t>(b.get16(row.at("p4"))));
}

int32_t plainMoveTVWindow(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kMoveTVWindow;
  ApiBlock b(block);
  if (!b.holds(row.at("p1"), 8)) return API_ERR_INVALID_ARGUMENT;
  return moveFrame(static_cast<int16_t>(b.get16(row.at("p1"))), static_cast<int16_t>(b.get16(row.at("p2"))),
                   static_cast<int16_t>(b.get16(row.at("p3"))), static_cast<int16_t>(b.get16(row.at("p4"))));
}

int32_t plainShowDocumentWindow(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kShowDocumentWindow;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 4) || !b.holds(row.at("show"), 2)) return API_ERR_INVALID_ARGUMENT;
  // The code is read unsigned, so 0xFFFF arrives as 65535 and fails the upper limit in showDocwin.
  return showDocwin(b.get32(row.at("docwin")), b.get16(row.at("show")));
}

int32_t plainShowDialog(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kShowDialog;
  ApiBlock b(block);
  if (!b.holds(row.at("docwin"), 6)) return API_ERR_INVALID_ARGUMENT;
  return showDialog(b.get32(row.at("docwin")), b.get16(row.at("dialog")));
}

}  // namespace tarvex::api

using namespace tarvex::api;

extern "C" {

TARVEX_API int32_t DDE_ACTIVATEFRAME(int32_t argc, char**, char*) {
  if (argc != 0) return API_ERR_ARGUMENT_COUNT;
  return plainActivateFrame(nullptr, 0);
}

TARVEX_API int32_t DDE_SETFOCUS(int32_t argc, char** argv, char* result) { return DDE_ACTIVATEFRAME(argc, argv, result); }

// The client's step 1 is turned into 3, the number activate knows. A client cannot pass 3 itself,
// since everything above 1 is refused here; a negative step gets through and is turned down by
// activate.
TARVEX_API int32_t DDE_SETDOCWIN(int32_t argc, char** argv, char* result) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  const int32_t step = argShort(argv[1]);
  if (step > 1) return API_ERR_INVALID_ARGUMENT;
  uint32_t active = 0;
  const int32_t r = activate(argId(argv[0]), step == 1 ? 3 : step, &active);
  if (r == API_OK) api_WriteResult(result, "SetDocWin", "%lu", static_cast<unsigned long>(active));
  return r;
}

TARVEX_API int32_t DDE_GETDISPLAYLAYER(int32_t argc, char** argv, char* result) {
  // A third argument is accepted but has no effect on the answer.
  if (argc < 2 || argc > 3) return API_ERR_ARGUMENT_COUNT;
  if (result == nullptr) return API_ERR_INVALID_ARGUMENT;
  uint16_t shown = 0;
  const int32_t r = displayLayer(argId(argv[0]), argId(argv[1]), &shown);
  if (r == API_OK) api_WriteResult(result, "GetDisplayLayer", "%d", static_cast<int>(shown));
  return r;
}

TARVEX_API int32_t DDE_SETDISPLAYLAYER(int32_t argc, char** argv, char*) {
  if (argc != 3) return API_ERR_ARGUMENT_COUNT;
  return setDisplayLayer(argId(argv[0]), argId(argv[1]), argShort(argv[2]));
}

TARVEX_API int32_t DDE_GETACTIVELAYER(int32_t argc, char** argv, char* result) {
  if (argc < 1 || argc > 2) return API_ERR_ARGUMENT_COUNT;
  if (result == nullptr) return API_ERR_INVALID_ARGUMENT;
  uint32_t raster = 0, vector = 0;
  // The page id is optional; 0 is passed on to pageOfDocwin when it is left out.
  const int32_t r = activeLayers(argId(argv[0]), argc == 2 ? argId(argv[1]) : 0, &raster, &vector);
  if (r == API_OK)
    api_WriteResult(result, "GetActiveLayer", "%lu,%lu", static_cast<unsigned long>(raster),
                    static_cast<unsigned long>(vector));
  return r;
}

TARVEX_API int32_t DDE_SETACTIVELAYER(int32_t argc, char** argv, char*) {
  if (argc != 3) return API_ERR_ARGUMENT_COUNT;
  return setActiveLayer(argId(argv[0]), argId(argv[1]), argShort(argv[2]));
}

TARVEX_API int32_t DDE_ARRANGEDOCWINS(int32_t argc, char** argv, char*) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  return arrange(argShort(argv[0]));
}

TARVEX_API int32_t DDE_MOVEDOCWIN(int32_t argc, char** argv, char*) {
  if (argc != 5) return API_ERR_ARGUMENT_COUNT;
  // The window id is read as a 16-bit signed number.
  // The window's id is a 32-bit id like every other (read as 16 bits it
  // would name another window from 32768 on).
  const uint32_t id = argId(argv[0]);
  return moveDocwin(id, argShort(argv[1]), argShort(argv[2]), argShort(argv[3]), argShort(argv[4]));
}

TARVEX_API int32_t DDE_MOVETVWINDOW(int32_t argc, char** argv, char*) {
  if (argc != 4) return API_ERR_ARGUMENT_COUNT;
  return moveFrame(argShort(argv[0]), argShort(argv[1]), argShort(argv[2]), argShort(argv[3]));
}

TARVEX_API int32_t DDE_SHOWDOCWIN(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  // The cast gives showDocwin the same unsigned 16-bit value as the block form: -1 becomes 65535
  // and is refused as out of range.
  return showDocwin(argId(argv[0]), static_cast<uint16_t>(argShort(argv[1])));
}

TARVEX_API int32_t DDE_ICONIZEDOCWIN(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  const int32_t how = argShort(argv[1]);
  if (how != 1 && how != 2) return API_ERR_INVALID_ARGUMENT;
  // Both choices are show codes of showDocwin: 1 becomes 6, which minimises through the table, and
  // 2 becomes 9, which posts WM_MDIRESTORE.
  return showDocwin(argId(argv[0]), how == 1 ? 6 : 9);
}

TARVEX_API int32_t DDE_SHOWDIALOG(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  return showDialog(argId(argv[0]), static_cast<uint16_t>(argShort(argv[1])));
}

}  // extern "C"
