/* Commands of the execute language that change how a document window shows
 * its document and which tool is active in it: view modes and rotation,
 * the drawing and raster-edit tools, zoom and scroll steps, negative and
 * inverted display, scroll bars, the permissions and display parameters of
 * pages and layers, layer colours, fitting a layer to the window and the
 * hairline, wireframe and monochrome switches. Clients of the client
 * library reach the same settings through the numbered properties. */
#include <stdlib.h>

#include <array>

#include "server_internal.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex06.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvex_properties.h"

namespace tarvex::api {
namespace {

// Returned by the two layer colour commands when the layer is not found; the other layer commands
// here answer API_ERR_NO_OBJECT in that case.
constexpr int32_t kNoLayer = -45;
// Object services: the window has no view that takes a tool; a tool it
// does not know.
constexpr int32_t kNoToolView = -30;
constexpr int32_t kUnknownTool = -3;

// View window commands of the view library.
constexpr WPARAM kReferenceCommand = 1136;
// Carries no target state, so the sender has to compare the current state first (see mode 6 of
// DDE_SETVIEWMODE).
constexpr WPARAM kInvertCommand = 1131;
constexpr WPARAM kRasterCommand = 1328;
// Redraw code of the view library after a rotation, and after pages,
// layers or permissions changed.
constexpr int32_t kUpdateRotation = 1035;
constexpr int32_t kUpdateLayers = 1042;
// Scroll range of a shown bar.
constexpr int kScrollRange = 10000;
// The edit-allowed bit of a permission word.
constexpr uint32_t kEditAllowed = 1u << 17;

// Client permission bits and the internal bits they stand for: the first
// eight apply to pages and layers, the last two to layers only.
struct PermissionBit {
  // A mask as clients send it, whereas bit below is a position that still has to be shifted.
  uint32_t client;
  int bit;
};
// The order matters: code that handles pages stops after the first kPageBits entries, so an entry
// for layers only must stay behind them. Client bit 0x2 maps to bit 17, the same bit as
// kEditAllowed.
constexpr PermissionBit kPermissionBits[] = {{0x1, 16},  {0x2, 17},  {0x10, 18}, {0x4, 19},   {0x8, 20},
                                             {0x20, 21}, {0x100, 22}, {0x200, 23}, {0x400, 15}, {0x800, 14}};
constexpr size_t kPageBits = 8;

// Replaces the listed permissions instead of adding to them: a bit missing from client is cleared
// in word. Bits of word outside the first count entries stay as they were. For example, word 0
// with client 0x3 gives bits 16 and 17, 0x30000; a later call with client 0x1 leaves 0x10000.
uint32_t applyPermissions(uint32_t word, uint32_t client, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint32_t mask = 1u << kPermissionBits[i].bit;
    word = (client & kPermissionBits[i].client) != 0 ? (word | mask) : (word & ~mask);
  }
  return word;
}

// The document window of an argument with its live view window, or null.
DocwinData* windowOf(const char* text) {
  DocwinData* w = docwinById(argId(text));
  return docwinViewWindow(w) != nullptr ? w : nullptr;
}

// The view comes back as an untyped pointer, so its class is checked before the cast. A missing
// window, a missing page and a view of another class all give null, which leaves callers a single
// test.
PageViewData* pageView(DocwinData* w, void* page) {
  if (w == nullptr || page == nullptr) return nullptr;
  void* v = DOC_GetView(w, page);
  return v != nullptr && OBJ_GetClass(v) == OBJCLASS_PAGE_VIEW ? static_cast<PageViewData*>(v) : nullptr;
}

// The nine display values of a layer in the order clients give them: the
// word each writes and how its value is stored.
struct DisplayValue {
  // Position in the DisplayBlock counted in 32-bit words, not bytes.
  int word;
  // Inclusive bounds of the client's value. The low bound is -1 throughout the table because -1
  // means "leave this one as it is".
  int32_t low, high;
  // Turns the client's value into the stored one; it is not called for -1.
  int32_t (*store)(int32_t);
};
int32_t oneOrZero(int32_t v) { return v != 0 ? 1 : 0; }
// Reversed sense: a set flag is stored as 0 and a clear one as 100, the same pair that view mode 8
// writes.
int32_t dimmed(int32_t v) { return v != 0 ? 0 : 100; }
int32_t asGiven(int32_t v) { return v; }
int32_t mirrored(int32_t v) { return v != 0 ? 4 : 0; }
// Positions in this table are the argument order of DDE_SETLAYERDISPLAYPARMS, and
// DDE_SETPAGEDISPLAYPARMS picks positions 0, 1, 3 and 4, so reordering rows changes what clients
// set. The fourth row alone accepts values up to 3 and stores them unchanged.
constexpr DisplayValue kDisplayValues[] = {{5, -1, 1, oneOrZero}, {6, -1, 1, oneOrZero}, {10, -1, 1, dimmed},
                                           {11, -1, 3, asGiven},  {12, -1, 1, mirrored}, {1, -1, 1, oneOrZero},
                                           {2, -1, 1, oneOrZero}, {3, -1, 1, oneOrZero}, {4, -1, 1, oneOrZero}};

// Depends on the memory layout of DisplayBlock: word 5 is the field at byte offset 20. Moving
// fields in that structure requires new word numbers in kDisplayValues.
int32_t* displayWord(DisplayBlock* d, int word) { return reinterpret_cast<int32_t*>(d) + word; }

// Writes the values (positions into kDisplayValues) that are not -1.
int32_t writeDisplay(DisplayBlock* d, const int32_t* values, const size_t* which, size_t n) {
  // Every value is checked before the first one is written, so a value out of range leaves the
  // block untouched. It is also reported ahead of a missing block.
  for (size_t i = 0; i < n; ++i) {
    const DisplayValue& dv = kDisplayValues[which[i]];
    if (values[i] < dv.low || values[i] > dv.high) return API_ERR_INVALID_ARGUMENT;
  }
  if (d == nullptr) return API_ERR_NO_OBJECT;
  for (size_t i = 0; i < n; ++i) {
    const DisplayValue& dv = kDisplayValues[which[i]];
    // For example, value 1 at position 2 goes through dimmed and writes 0 to word 10, value 0
    // writes 100, and -1 skips the word.
    if (values[i] != -1) *displayWord(d, dv.word) = dv.store(values[i]);
  }
  return API_OK;
}

// The anchor numbering of view positioning.
int32_t anchorOf(int32_t position) {
  // Known positions map one to one onto 1 to 9, which leaves 0 free to mean "unknown"; the caller
  // has to refuse it. For example, 1 becomes 5 and 22 becomes 2.
  switch (position) {
    case 1: return 5;
    case 2: return 7;
    case 3: return 9;
    case 4: return 1;
    case 5: return 3;
    case 22: return 2;
    case 23: return 6;
    case 24: return 4;
    case 25: return 8;
    default: return 0;
  }
}

// The view's real property (zoom step or scroll step) from a text.
int32_t setStep(int32_t argc, char** argv, ViewPropertyId property) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = windowOf(argv[0]);
  if (w == nullptr || w->currentPage == nullptr) return API_ERR_NO_DOCWIN;
  // strtod gives 0 for text that does not start with a number and ignores whatever follows one.
  const float step = static_cast<float>(strtod(argv[1], nullptr));
  // The property value is the address of the float, not the number itself. It points to a local
  // variable and is valid only until this function returns.
  DOC_SetViewProperty(w, w->currentPage, property, reinterpret_cast<intptr_t>(&step));
  return API_OK;
}

// Reduces any nonzero number to 1, then marks the window for redrawing. Contrast setViewSwitch,
// which passes the number on unchanged and requests no repaint.
int32_t setDisplaySwitch(int32_t argc, char** argv, ViewPropertyId property) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = windowOf(argv[0]);
  if (w == nullptr || w->currentPage == nullptr) return API_ERR_NO_DOCWIN;
  const int32_t flag = argShort(argv[1]) != 0 ? 1 : 0;
  DOC_SetViewProperty(w, w->currentPage, property, flag);
  // InvalidateRect merely marks the area; the painting follows with a later WM_PAINT, by which
  // time both properties are already set.
  DOC_SetProperty(w, PROP_REDRAW, 1);
  InvalidateRect(w->guiRef.window, nullptr, TRUE);
  return API_OK;
}

// The result buffer is checked before the window is looked up, so a call without a buffer gets
// API_ERR_INVALID_ARGUMENT even if the window id is unknown. The name is handed to api_WriteResult
// together with the value, which is printed as an unsigned number.
int32_t getViewSwitch(int32_t argc, char** argv, char* result, ViewPropertyId property, const char* name) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  if (result == nullptr) return API_ERR_INVALID_ARGUMENT;
  DocwinData* w = windowOf(argv[0]);
  if (w == nullptr || w->currentPage == nullptr) return API_ERR_NO_DOCWIN;
  api_WriteResult(result, name, "%u", static_cast<unsigned>(DOC_GetViewProperty(w, w->currentPage, property)));
  return API_OK;
}

// The number goes to the view property as the client wrote it, without being reduced to 0 or 1.
int32_t setViewSwitch(int32_t argc, char** argv, ViewPropertyId property) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = windowOf(argv[0]);
  if (w == nullptr || w->currentPage == nullptr) return API_ERR_NO_DOCWIN;
  DOC_SetViewProperty(w, w->currentPage, property, QEL_OS_atol(argv[1]));
  return API_OK;
}

// The commands of the drawing tools 1-17 (16: none).
constexpr std::array<int32_t, 17> kDrawingCommands = {1235, 1237, 1238, 1239, 1243, 1240, 1241, 1242, 1244,
                                                      1246, 1245, 1248, 1249, 1250, 1251, 0,    1254};

// Hands the command straight to the editor's procedure instead of sending it to the window. What
// EDT_Proc returns is not looked at, so the client gets API_OK once its arguments have been
// accepted.
int32_t sendToolCommand(DocwinData* w, int32_t command) {
  EDT_Proc(&w->guiRef, WM_COMMAND, static_cast<uintptr_t>(command), 0, 0);
  return API_OK;
}

}  // namespace

// The reverse of applyPermissions: collects the client bits whose internal bits are set, so
// 0x30000 gives 0x3. With layer false the last two entries are left out, and bits 14 and 15 of a
// page's word are not reported.
uint32_t clientPermissions(uint32_t word, bool layer) {
  const size_t count = layer ? std::size(kPermissionBits) : kPageBits;
  uint32_t client = 0;
  for (size_t i = 0; i < count; ++i)
    if ((word & (1u << kPermissionBits[i].bit)) != 0) client |= kPermissionBits[i].client;
  return client;
}

}  // namespace tarvex::api

using namespace tarvex::api;

extern "C" {

// A live view window is required for each mode, even for 4, 5 and 10, which switch parts of the
// user interface without naming a window. Mode 1 ignores the flag. Modes 2 and 3 also work without
// a current page, while 6 to 9 refuse that with API_ERR_NO_DOCWIN.
TARVEX_API int32_t DDE_SETVIEWMODE(int32_t argc, char** argv, char*) {
  if (argc != 3) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = windowOf(argv[0]);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  HWND view = w->guiRef.window;
  const int32_t mode = argShort(argv[1]);
  const bool flag = argShort(argv[2]) != 0;
  void* page = w->currentPage;
  switch (mode) {
    case 1:
      SendMessage(view, WM_COMMAND, kReferenceCommand, 0);
      return API_OK;
    case 2:
    case 3:
      // Windows hides a standard scroll bar whose minimum and maximum are equal, so a range of 0
      // to 0 switches the bar off.
      SetScrollRange(view, mode == 2 ? SB_HORZ : SB_VERT, 0, flag ? kScrollRange : 0, TRUE);
      if (page != nullptr) DOC_SetViewProperty(w, page, mode == 2 ? VPROP_HORZ_BAR : VPROP_VERT_BAR, flag ? 1 : 0);
      InvalidateRect(view, nullptr, TRUE);
      return API_OK;
    case 4:
    case 10: {
      // Both modes share one path and differ in the box number: mode 4 switches box 1, mode 10
      // switches box 3.
      const int32_t box = mode == 4 ? 1 : 3;
      if (flag)
        COM_UI_ButtonBoxOn(box);
      else
        COM_UI_ButtonBoxOff(box);
      return API_OK;
    }
    case 5:
      if (flag)
        COM_StatusWndOn();
      else
        COM_StatusWndOff();
      return API_OK;
    case 6: {
      if (page == nullptr) return API_ERR_NO_DOCWIN;
      const bool inverted = DOC_GetViewProperty(w, page, VPROP_INVERT) == 1;
      // The command is sent only if the wanted state differs from the current one, because sending
      // it regardless would turn the display away from a state it already has. With flag 1 on an
      // inverted view nothing happens and the call still succeeds.
      if (flag != inverted) SendMessage(view, WM_COMMAND, kInvertCommand, 0);
      return API_OK;
    }
    case 7:
    case 8:
    case 9: {
      if (page == nullptr) return API_ERR_NO_DOCWIN;
      if (mode == 7) DOC_SetViewProperty(w, page, VPROP_NEGATIVE, flag ? 1 : 0);
      // Reversed sense: switching the mode on stores 0, switching it off stores 100.
      if (mode == 8) DOC_SetViewProperty(w, page, VPROP_SAMPLE, flag ? 0 : 100);
      if (mode == 9) DOC_SetViewProperty(w, page, VPROP_SCALE_TO_GREY, flag ? 1 : 0);
      w->redraw = 1;
      InvalidateRect(view, nullptr, TRUE);
      return API_OK;
    }
    default:
      return API_ERR_INVALID_ARGUMENT;
  }
}

// Requires a current page whose view is a page view, since VDS_Rotate90 works on that view
// directly.
TARVEX_API int32_t DDE_SETVIEWROTATION(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = windowOf(argv[0]);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  PageViewData* v = pageView(w, w->currentPage);
  if (v == nullptr) return API_ERR_NO_DOCWIN;
  const int32_t rotation = argShort(argv[1]);
  if (rotation < 1 || rotation > 6) return API_ERR_INVALID_ARGUMENT;
  // The six codes fall into two groups: 1 and 2 call the quarter-turn routine with 1 and 0, and 3
  // to 6 set the rotation property to 0 to 3, so code 5 stores 2. Both groups share the update
  // below.
  if (rotation <= 2)
    VDS_Rotate90(v, rotation == 1 ? 1 : 0);
  else
    DOC_SetViewProperty(w, w->currentPage, VPROP_ROTATION, rotation - 3);
  VIW_UpdateWindow(w, kUpdateRotation);
  return API_OK;
}

TARVEX_API int32_t DDE_SETEDITTOOL(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = windowOf(argv[0]);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  const int32_t tool = argShort(argv[1]);
  if (tool < 1 || tool > 3) return API_ERR_INVALID_ARGUMENT;
  // Tools 1 to 3 become commands 1077 to 1079, which is why the range check above has to come
  // first.
  return sendToolCommand(w, 1076 + tool);
}

TARVEX_API int32_t DDE_SETDRAWINGTOOL(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = windowOf(argv[0]);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  const int32_t tool = argShort(argv[1]);
  // The range test must precede the table access, as it keeps the index within 0 to 16. Tool 16 is
  // in range but has command 0 in the table, so it is refused like an unknown tool; tool 17 sends
  // 1254.
  if (tool < 1 || tool > 17 || kDrawingCommands[tool - 1] == 0) return API_ERR_INVALID_ARGUMENT;
  return sendToolCommand(w, kDrawingCommands[tool - 1]);
}

TARVEX_API int32_t DDE_SETZOOM(int32_t argc, char** argv, char*) {
  if (argc < 2 || argc > 5) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = windowOf(argv[0]);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  // A negative result from TSL_SetZoom becomes the general API_ERR_FAILED; its particular code
  // does not reach the client.
  return TSL_SetZoom(w, argShort(argv[1])) < 0 ? API_ERR_FAILED : API_OK;
}

TARVEX_API int32_t DDE_SETZOOMSTEP(int32_t argc, char** argv, char*) { return setStep(argc, argv, VPROP_ZOOM_STEP); }
TARVEX_API int32_t DDE_SETSCROLLSTEP(int32_t argc, char** argv, char*) {
  return setStep(argc, argv, VPROP_SCROLL_STEP);
}

TARVEX_API int32_t DDE_RASTERDOCWIN(int32_t argc, char** argv, char*) {
  if (argc != 7) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = windowOf(argv[0]);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  // Any value other than 1 is a successful call that sends nothing. SendMessage returns after the
  // window procedure has handled the command, so the client's answer waits for that.
  if (argShort(argv[2]) == 1) SendMessage(w->guiRef.window, WM_COMMAND, kRasterCommand, 0);
  return API_OK;
}

TARVEX_API int32_t DDE_CROPDOCWIN(int32_t argc, char** argv, char*) {
  if (argc != 6) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = windowOf(argv[0]);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  // Tested before the command code, so an unknown code in argv[2] is rejected only when argv[3] is
  // 1.
  if (argShort(argv[3]) != 1) return API_OK;
  WPARAM command = 0;
  switch (argShort(argv[2])) {
    case 1: command = 1330; break;
    case 2: command = 1331; break;
    case 13: command = 1334; break;
    default: return API_ERR_INVALID_ARGUMENT;
  }
  SendMessage(w->guiRef.window, WM_COMMAND, command, 0);
  return API_OK;
}

TARVEX_API int32_t DDE_SETSCROLLBARS(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = windowOf(argv[0]);
  if (w == nullptr) return API_ERR_NO_DOCWIN;
  // Bit 0 stands for the horizontal bar and bit 1 for the vertical one, and each call sets both.
  // The value 2 therefore shows the vertical bar and hides the horizontal one, whatever was shown
  // before.
  const int32_t bits = argShort(argv[1]);
  SetScrollRange(w->guiRef.window, SB_HORZ, 0, (bits & 1) != 0 ? kScrollRange : 0, TRUE);
  SetScrollRange(w->guiRef.window, SB_VERT, 0, (bits & 2) != 0 ? kScrollRange : 0, TRUE);
  return API_OK;
}

TARVEX_API int32_t DDE_SETNEGATIVE(int32_t argc, char** argv, char*) {
  return setDisplaySwitch(argc, argv, VPROP_NEGATIVE);
}
// Writes the property directly, whereas mode 6 of DDE_SETVIEWMODE sends the window a command. It
// writes and repaints even if the state is already the wanted one.
TARVEX_API int32_t DDE_SETINVERT(int32_t argc, char** argv, char*) {
  return setDisplaySwitch(argc, argv, VPROP_INVERT);
}

TARVEX_API int32_t DDE_SETDOCUMENTPERMS(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = windowOf(argv[0]);
  if (w == nullptr || w->currentPage == nullptr) return API_ERR_NO_DOCWIN;
  // Of the client's permission word only bit 0x2 counts here; it is the client bit that stands for
  // editing in kPermissionBits.
  const bool editAllowed = (argId(argv[1]) & 0x2) != 0;
  // The sense is reversed on the way: 0 is passed when editing is allowed and 1 when it is not.
  // The setting goes to the root object of the current page, not to the page itself.
  TSL_SetDocumentPerm(OBJ_GetRoot(w->currentPage), 1, editAllowed ? 0 : 1);
  if (!editAllowed) {
    // Once editing is withdrawn, a raster layer chosen in the view must not stay chosen, so the
    // property is reset to 0. With no such layer the reset and the view update are skipped.
    if (PageViewData* v = pageView(w, w->currentPage); v != nullptr && v->rasterRefLayer != nullptr) {
      DOC_SetViewProperty(w, w->currentPage, VPROP_RASTER_LAYER, 0);
      VIW_UpdateWindow(w, kUpdateLayers);
    }
  }
  COM_UI_Refresh(w);
  return API_OK;
}

// Looks the window up with docwinById, so unlike the view commands it does not ask for a live view
// window. The page id is optional, and 0 stands in when it is left out.
TARVEX_API int32_t DDE_SETPAGEPERMS(int32_t argc, char** argv, char*) {
  if (argc < 2 || argc > 3) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = docwinById(argId(argv[0]));
  // The window is not tested separately: the code below counts on pageOfDocwin giving no page when
  // the window is unknown.
  void* page = pageOfDocwin(w, argc == 3 ? argId(argv[2]) : 0);
  auto* list = page != nullptr ? tarvex::docGet<PROP_COMPONENT_LIST>(page) : nullptr;
  if (list == nullptr) return API_ERR_NO_OBJECT;
  const uint32_t before = list->permissions;
  // Just the eight page entries are applied, so bits 14 and 15 of the word keep their values
  // whatever the client sends.
  list->permissions = applyPermissions(before, argId(argv[1]), kPageBits);
  // Without the edit permission the view's vector layer must not remain the one being edited, so
  // the property is reset to 0 if such a layer is set.
  if ((list->permissions & kEditAllowed) == 0) {
    if (PageViewData* v = pageView(w, page); v != nullptr && v->vectorRefLayer != nullptr)
      DOC_SetViewProperty(w, page, VPROP_EDIT_LAYER, 0);
  }
  if (page == w->currentPage) VIW_DisplayComponent(w);
  // The exclusive or leaves the bits that changed. Going from 0x20000 to 0x30000 changes bit 16
  // alone, so the menu is not rebuilt; going to 0x10000 clears bit 17 and it is.
  if (((before ^ list->permissions) & kEditAllowed) != 0) postMenuRebuild();
  COM_UI_Refresh(w);
  return API_OK;
}

TARVEX_API int32_t DDE_SETLAYERPERMS(int32_t argc, char** argv, char*) {
  if (argc < 3 || argc > 4) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = docwinById(argId(argv[0]));
  // Here a view window is required, but only as a handle in the window's data. A missing window
  // and a missing layer give the same error.
  ElsData* l = w != nullptr && w->guiRef.window != nullptr
                   ? loadedLayer(w, argc == 4 ? argId(argv[3]) : 0, argId(argv[1]))
                   : nullptr;
  if (l == nullptr) return API_ERR_NO_OBJECT;
  const uint32_t before = l->permissions;
  l->permissions = applyPermissions(before, argId(argv[2]), std::size(kPermissionBits));
  // The bits whose change calls for a refresh of the user interface, in client terms 0x4, 0x2,
  // 0x20 and 0x800. A change of other bits is stored without one.
  constexpr uint32_t kRefreshBits = (1u << 19) | (1u << 17) | (1u << 21) | (1u << 14);
  if (((before ^ l->permissions) & kRefreshBits) != 0) COM_UI_Refresh(nullptr);
  return API_OK;
}

TARVEX_API int32_t DDE_SETLAYERDISPLAYPARMS(int32_t argc, char** argv, char*) {
  if (argc < 11 || argc > 12) return API_ERR_ARGUMENT_COUNT;
  int32_t values[9];
  size_t which[9];
  for (size_t i = 0; i < 9; ++i) {
    values[i] = argShort(argv[2 + i]);
    which[i] = i;
    // Repeats the range check of writeDisplay ahead of the lookups, so a bad value is reported as
    // an invalid argument even when the layer does not exist.
    if (values[i] < kDisplayValues[i].low || values[i] > kDisplayValues[i].high) return API_ERR_INVALID_ARGUMENT;
  }
  DocwinData* w = docwinById(argId(argv[0]));
  void* page = pageOfDocwin(w, argc == 12 ? argId(argv[11]) : 0);
  ElsData* l = layerOfPage(page, argId(argv[1]));
  if (l == nullptr) return API_ERR_NO_OBJECT;
  auto* d = tarvex::docViewGet<VPROP_DISPLAY>(w, l);
  // which holds 0 to 8 in order, so the nine arguments match the rows of kDisplayValues one to
  // one.
  const int32_t r = writeDisplay(d, values, which, 9);
  if (r != API_OK) return r;
  // Other pages are not on display, so their new values need no repaint now.
  if (page == w->currentPage) repaintDocwin(w);
  return API_OK;
}

TARVEX_API int32_t DDE_SETPAGEDISPLAYPARMS(int32_t argc, char** argv, char*) {
  if (argc < 5 || argc > 6) return API_ERR_ARGUMENT_COUNT;
  int32_t values[4];
  // Pages take four of the nine display values. The positions lead to words 5, 6, 11 and 12 of the
  // block, so the third argument may go up to 3 while the others end at 1.
  const size_t which[4] = {0, 1, 3, 4};
  for (size_t i = 0; i < 4; ++i) {
    values[i] = argShort(argv[1 + i]);
    const DisplayValue& dv = kDisplayValues[which[i]];
    if (values[i] < dv.low || values[i] > dv.high) return API_ERR_INVALID_ARGUMENT;
  }
  DocwinData* w = docwinById(argId(argv[0]));
  void* page = pageOfDocwin(w, argc == 6 ? argId(argv[5]) : 0);
  PageViewData* v = pageView(w, page);
  if (v == nullptr) return API_ERR_NO_OBJECT;
  const int32_t r = writeDisplay(&v->display, values, which, 4);
  if (r != API_OK) return r;
  if (page == w->currentPage) {
    // The rectangles are copied because VDS_SetMap also receives v, the object that holds them;
    // the copies keep its inputs fixed while it works on the view. The map is set before the
    // repaint so that the new values take part in it.
    const MplRect display = v->display.dspClipRect;
    const MplRect shown = v->display.dspView;
    VDS_SetMap(page, v, 9, v->display.dspScale, &shown, &display);
    repaintDocwin(w);
  }
  return API_OK;
}

TARVEX_API int32_t DDE_FITLAYERTOWINDOW(int32_t argc, char** argv, char*) {
  if (argc < 4 || argc > 5) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = docwinById(argId(argv[0]));
  ElsData* l = w != nullptr && w->guiRef.window != nullptr
                   ? loadedLayer(w, argc == 5 ? argId(argv[4]) : 0, argId(argv[1]))
                   : nullptr;
  if (l == nullptr) return API_ERR_NO_OBJECT;
  const int32_t fit = argShort(argv[2]), anchor = argShort(argv[3]);
  // Both codes 0 switch the fitting off and leave the stored mode and anchor alone. A single 0 is
  // not a switch: fit 0 with anchor 1 is refused by the switch below, and fit 3 with anchor 0 by
  // the anchor test.
  if (fit == 0 && anchor == 0) {
    l->screenSize = 0;
    return API_OK;
  }
  switch (fit) {
    case 3: l->fitMode = 1; break;
    case 4: l->fitMode = 5; break;
    case 5: l->fitMode = 6; break;
    case 6: l->fitMode = 4; break;
    case 8: l->fitMode = 0; break;
    default: return API_ERR_INVALID_ARGUMENT;
  }
  const int32_t position = anchorOf(anchor);
  if (position == 0) return API_ERR_INVALID_ARGUMENT;
  l->anchorPosition = static_cast<uint32_t>(position);
  // Fitting is turned on only after both codes have been recognised. For example, fit 4 with
  // anchor 22 stores mode 5 and anchor 2.
  l->screenSize = 1;
  return API_OK;
}

TARVEX_API int32_t DDE_SETLAYERCOLOR(int32_t argc, char** argv, char*) {
  if (argc < 3 || argc > 4) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = docwinById(argId(argv[0]));
  void* page = pageOfDocwin(w, argc == 4 ? argId(argv[3]) : 0);
  ElsData* l = layerOfPage(page, argId(argv[1]));
  if (l == nullptr) return kNoLayer;
  const int32_t colour = argShort(argv[2]);
  // The layer is looked up first, so a missing layer is reported as kNoLayer even if the colour is
  // out of range too.
  if (colour < 0 || colour > 15) return API_ERR_INVALID_ARGUMENT;
  DOC_SetViewProperty(w, l, VPROP_COLOUR, colour);
  if (page == w->currentPage) repaintDocwin(w);
  return API_OK;
}

TARVEX_API int32_t DDE_GETLAYERCOLOR(int32_t argc, char** argv, char* result) {
  if (argc < 2 || argc > 3) return API_ERR_ARGUMENT_COUNT;
  if (result == nullptr) return API_ERR_INVALID_ARGUMENT;
  DocwinData* w = docwinById(argId(argv[0]));
  // The page id is optional, with 0 in its place when it is left out, as in DDE_SETLAYERCOLOR.
  ElsData* l = layerOfPage(pageOfDocwin(w, argc == 3 ? argId(argv[2]) : 0), argId(argv[1]));
  if (l == nullptr) return kNoLayer;
  api_WriteResult(result, "GetLayerColor", "%d", static_cast<int>(DOC_GetViewProperty(w, l, VPROP_COLOUR)));
  return API_OK;
}

TARVEX_API int32_t DDE_GETTOOL(int32_t argc, char** argv, char* result) {
  if (argc != 1) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = windowOf(argv[0]);
  if (w == nullptr || w->currentPage == nullptr) return API_ERR_NO_DOCWIN;
  // A page without a layer being edited has no active tool to report, and the client gets the same
  // error as for a missing window.
  if (DOC_GetViewProperty(w, w->currentPage, VPROP_EDIT_LAYER) == 0) return API_ERR_NO_DOCWIN;
  const auto tool = static_cast<int32_t>(DOC_GetProperty(w, PROP_TOOL));
  // Tool numbers outside 1 to 29 are reported as 0, so the client sees just the numbers that
  // DDE_SETTOOL accepts.
  api_WriteResult(result, "GetTool", "%d", tool >= 1 && tool <= 29 ? static_cast<int>(tool) : 0);
  return API_OK;
}

TARVEX_API int32_t DDE_SETTOOL(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  DocwinData* w = windowOf(argv[0]);
  if (w == nullptr || w->currentPage == nullptr) return API_ERR_NO_DOCWIN;
  const int32_t tool = argShort(argv[1]);
  if (tool < 0 || tool > 29) return API_ERR_INVALID_ARGUMENT;
  const int32_t r = DOC_SetProperty(w, PROP_TOOL, tool);
  // The two known codes are translated before the general test; in the reverse order both would
  // end as API_ERR_FAILED.
  if (r == kNoToolView) return API_ERR_NO_DOCWIN;
  if (r == kUnknownTool) return API_ERR_INVALID_ARGUMENT;
  return r < 0 ? API_ERR_FAILED : API_OK;
}

// Builds the argument list of DDE_SETPROPERTY, which is object, property, index and value, and
// returns its answer. The value is argv[0] when it is the sole argument and argv[1] otherwise. The
// fixed texts are local arrays because the list takes writable char pointers.
TARVEX_API int32_t DDE_SETSYMBOL(int32_t argc, char** argv, char*) {
  if (argc < 1 || argc > 3) return API_ERR_ARGUMENT_COUNT;
  char property[] = "1114138";  // 0x11001A
  char object[] = "-1";
  char index[] = "0";
  char* args[4] = {object, property, index, argc == 1 ? argv[0] : argv[1]};
  return DDE_SETPROPERTY(4, args, nullptr);
}

// Passes the window argument on as the object without looking it up, so errors about the window or
// the value come from DDE_SETPROPERTY.
TARVEX_API int32_t DDE_SETSCROLLVIEW(int32_t argc, char** argv, char*) {
  if (argc != 2) return API_ERR_ARGUMENT_COUNT;
  char property[] = "4107";  // 0x100B
  char index[] = "0";
  char* args[4] = {argv[0], property, index, argv[1]};
  return DDE_SETPROPERTY(4, args, nullptr);
}

TARVEX_API int32_t DDE_GETVIEWHAIRLINES(int32_t argc, char** argv, char* result) {
  return getViewSwitch(argc, argv, result, VPROP_HAIRLINES, "GetViewHairlines");
}
TARVEX_API int32_t DDE_GETVIEWWIREFRAMES(int32_t argc, char** argv, char* result) {
  return getViewSwitch(argc, argv, result, VPROP_WIREFRAMES, "GetViewWireframes");
}
TARVEX_API int32_t DDE_GETVIEWMONOCHROME(int32_t argc, char** argv, char* result) {
  return getViewSwitch(argc, argv, result, VPROP_MONOCHROME, "GetViewMonochrome");
}
// Unlike the negative and inverted switches, these three setters request no repaint here; they
// just set the view property.
TARVEX_API int32_t DDE_SETVIEWHAIRLINES(int32_t argc, char** argv, char*) {
  return setViewSwitch(argc, argv, VPROP_HAIRLINES);
}
TARVEX_API int32_t DDE_SETVIEWWIREFRAMES(int32_t argc, char** argv, char*) {
  return setViewSwitch(argc, argv, VPROP_WIREFRAMES);
}
TARVEX_API int32_t DDE_SETVIEWMONOCHROME(int32_t argc, char** argv, char*) {
  return setViewSwitch(argc, argv, VPROP_MONOCHROME);
}

}  // extern "C"
