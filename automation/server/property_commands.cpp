/* Numbered properties for clients: a setting of the system or of one
 * object (document window, document, page, layer) read or set by its id,
 * whose high word says the value's type (0 and 1 a 16-bit number, 16 a
 * 32-bit number, 17 a text) and whose low word is a system number (1-4095,
 * object id -1) or an object number (4096-8191, an existing object; 0 the
 * active document window). Both halves of "GetProperty", "SetProperty",
 * "SetPropertyDouble", "SetPropertyString" and "GetPropertyString". */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "server_internal.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvex_properties.h"
#include "tarvexplat.h"

namespace tarvex::api {
namespace {

constexpr int32_t kNoLayer = -45;
constexpr int32_t kBadProperty = -221;
constexpr int32_t kStateRefused = -222;
constexpr int32_t kNotInMenuMap = -253;
constexpr uint32_t kSystemObject = 0xFFFFFFFFu;
constexpr uint32_t kTypeSmall0 = 0, kTypeSmall1 = 1, kTypeNumber = 16, kTypeText = 17;
// A window caption answered is at most this long.
constexpr size_t kCaptionLength = 127;
// Object services' answer when a window has no view to take a tool.
constexpr int32_t kNoToolView = -30;

// Where the answers go: a number at the first argument's place, a text
// after the index.
constexpr size_t kGetTextAt = 57;

uint32_t typeOf(uint32_t id) { return id >> 16; }
uint32_t numberOf(uint32_t id) { return id & 0xFFFFu; }
bool isNumberType(uint32_t type) { return type == kTypeSmall0 || type == kTypeSmall1 || type == kTypeNumber; }

// The object a call names after the checks every worker makes first: a
// system number needs object id -1, an object number an existing object.
struct Target {
  int32_t status = API_OK;
  void* object = nullptr;  // null for the system
  bool system = false;
};

Target resolve(uint32_t objectId, uint32_t property) {
  Target t;
  const uint32_t number = numberOf(property);
  if (number >= 1 && number <= 4095) {
    if (objectId != kSystemObject) t.status = API_ERR_NO_OBJECT;
    t.system = true;
    return t;
  }
  if (number >= 4096 && number <= 8191) {
    if (objectId == kSystemObject) {
      t.status = API_ERR_NO_OBJECT;
    } else if (objectId == 0) {
      t.object = docwinById(0);
    } else {
      t.object = OBJ_GetObjectFromID(static_cast<ObjectId>(objectId));
    }
    if (t.object == nullptr) t.status = API_ERR_NO_OBJECT;
    return t;
  }
  t.status = kBadProperty;
  return t;
}

uint16_t classOf(const void* object) { return object != nullptr ? OBJ_GetClass(object) : 0; }
bool isNode(const void* o) { return classOf(o) == OBJCLASS_NODE || classOf(o) == OBJCLASS_NODE_257; }
DocwinData* asDocwin(void* o) { return classOf(o) == OBJCLASS_DOCWIN ? static_cast<DocwinData*>(o) : nullptr; }
ElsData* asLayer(void* o) { return classOf(o) == OBJCLASS_LAYER ? static_cast<ElsData*>(o) : nullptr; }

// 1 document window, 2 document, 3 page, 4 layer; 0 for other classes.
int32_t objectKind(void* o) {
  if (asDocwin(o) != nullptr) return 1;
  if (isNode(o)) return static_cast<DasData*>(o)->componentList != nullptr ? 3 : 2;
  if (asLayer(o) != nullptr) return 4;
  return 0;
}

uint32_t idOf(const void* o) { return o != nullptr ? static_cast<uint32_t>(OBJ_GetObjectID(o)) : 0; }

// A state word (bits 1, 2, 4) in a client's bits and back.
uint32_t menuStateToClient(uint32_t s) { return ((s & 1) != 0 ? 1u : 2u) + ((s & 2) != 0 ? 8u : 0u) + ((s & 4) != 0 ? 4u : 0u); }
uint32_t menuStateFromClient(uint32_t v) { return ((v & 1) != 0 ? 1u : 0u) | ((v & 8) != 0 ? 2u : 0u) | ((v & 4) != 0 ? 4u : 0u); }
uint32_t objectStateToClient(uint32_t s) { return ((s & 1) != 0 ? 2u : 1u) + ((s & 2) != 0 ? 8u : 0u) + ((s & 4) != 0 ? 4u : 0u); }
uint32_t objectStateFromClient(uint32_t v) { return ((v & 2) != 0 ? 1u : 0u) | ((v & 8) != 0 ? 2u : 0u) | ((v & 4) != 0 ? 4u : 0u); }

// The permission bits of property 27 and the client's bits they answer.
struct PermissionPair {
  uint32_t word, client;
};
constexpr PermissionPair kPermissionPairs[] = {{1, 1},     {2, 32},    {4, 2},     {8, 4},     {16, 8},
                                              {32, 16},   {64, 64},   {128, 128}, {256, 256}, {512, 512}};
uint32_t permissionsToClient(uint32_t w) {
  uint32_t c = 0;
  for (const PermissionPair& p : kPermissionPairs)
    if ((w & p.word) != 0) c |= p.client;
  return c;
}
uint32_t permissionsFromClient(uint32_t c) {
  uint32_t w = 0;
  for (const PermissionPair& p : kPermissionPairs)
    if ((c & p.client) != 0) w |= p.word;
  return w;
}

// A layer of the window's current page by its id or its position (from 1).
ElsData* layerOfWindow(DocwinData* w, uint32_t index) {
  if (w == nullptr || w->currentPage == nullptr) return nullptr;
  if (ElsData* l = asLayer(OBJ_GetObjectFromID(static_cast<ObjectId>(index))); l != nullptr) return l;
  uint32_t n = 1;
  for (void* c = OBJ_GetFirstChild(w->currentPage); c != nullptr; c = OBJ_GetNextSibling(c), ++n)
    if (n == index) return asLayer(c);
  return nullptr;
}

// A menu command's client id as its frame command, or 0 when not mapped.
int32_t frameCommandOf(uint32_t clientId) { return api_ClientToFrameMenuID(static_cast<int32_t>(clientId)); }

HWND windowOfHandle(uint32_t handle) {
  HWND h = localHandle(handle);
  if (h != nullptr && COM_GetDocWinObject(h) != nullptr) return h;
  HWND other = otherSpelling(h);
  return other != nullptr && COM_GetDocWinObject(other) != nullptr ? other : nullptr;
}

// Frame commands and codes behind the tool-window properties.
constexpr int32_t kDetailCommand = 1387;
constexpr WPARAM kDetailCode = 115;
constexpr int32_t kContentsCommand = 1400;
constexpr WPARAM kRebuildCode = 87;
// The template of the global tool-parameter dialog.
constexpr int32_t kGlobalToolTemplate = 1247;
// Tagged-file type of a user-interface configuration file.
constexpr int32_t kConfigurationFileType = 25;

// The reference window exists.
bool referenceShown() { return COM_GetReferenceWindow() != nullptr; }

// The menu bar is shown unless the system preferences hide it.
bool menuBarShown() {
  const auto* prefs = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  return prefs == nullptr || prefs->menuBarHidden == 0;
}

int32_t showMenuBar(bool show) {
  auto* prefs = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  if (prefs == nullptr) return API_ERR_FAILED;
  prefs->menuBarHidden = show ? 0 : 1;
  COM_BuildMenus();
  COM_UI_Refresh(nullptr);
  return API_OK;
}

// View positioning 1-25: an anchor of the page in the window, or one or two
// scroll steps; the map rebuilt for the window's client size.
int32_t positionView(DocwinData* w, uint32_t value) {
  if (value < 1 || value > 25) return API_ERR_INVALID_ARGUMENT;
  if (w->currentPage == nullptr || w->guiRef.window == nullptr) return API_ERR_NO_DOCWIN;
  auto* view = static_cast<PageViewData*>(DOC_GetView(w, w->currentPage));
  if (view == nullptr || OBJ_GetClass(view) != OBJCLASS_PAGE_VIEW) return API_ERR_NO_DOCWIN;
  static constexpr int32_t kAnchors[26] = {0, 5, 7, 9, 1, 3, 0, 0, 0, 0, 0, 0, 0, 0,
                                           0, 0, 0, 0, 0, 0, 0, 0, 2, 6, 4, 8};
  // (bar, action) of the single steps 6-13 and of the double steps 14-21.
  static constexpr int32_t kSingle[8][2] = {{SB_VERT, 0}, {SB_VERT, 1}, {SB_HORZ, 1}, {SB_HORZ, 0},
                                            {SB_VERT, 2}, {SB_VERT, 3}, {SB_HORZ, 2}, {SB_HORZ, 3}};
  static constexpr int32_t kDouble[8][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}, {2, 3}, {3, 3}, {2, 2}, {3, 2}};
  int32_t moved = 0;
  if (kAnchors[value] != 0) {
    tarvex::docViewSet<VPROP_ALIGN>(w, w->currentPage, kAnchors[value]);
  } else if (value <= 13) {
    VIW_ScrollBarAdjust(kSingle[value - 6][0], kSingle[value - 6][1], 0, w, &moved);
  } else {
    VIW_ScrollBarAdjust(SB_HORZ, kDouble[value - 14][0], 0, w, &moved);
    VIW_ScrollBarAdjust(SB_VERT, kDouble[value - 14][1], 0, w, &moved);
  }
  RECT rc{};
  GetClientRect(w->guiRef.window, &rc);
  if (rc.right > 0 && rc.bottom > 0) {
    const MplRect display{0, rc.right - 1, 0, rc.bottom - 1};
    view->display.dspClipRect = display;
    VDS_SetMap(w->currentPage, view, 2, view->display.dspScale, nullptr, &display);
  }
  InvalidateRect(w->guiRef.window, nullptr, TRUE);
  return API_OK;
}

// A file name selects the global tool parameters; an empty text opens
// their dialog.
int32_t setGlobalToolFile(const std::string& text) {
  if (text.empty()) {
    HWND frame = COM_GetFrameWnd();
    GuiRef owner{};
    owner.window = frame;
    DLG_GlobalToolparmsDialogBox(&owner, kGlobalToolTemplate);
    return API_OK;
  }
  // The file goes by its full name: its folder is part of it.
  FileSpec spec{};
  if (FLR_SplitPath(text.c_str(), spec.directory, spec.name) != 0) return API_ERR_INVALID_ARGUMENT;
  const int32_t r = tarvex::systemSet<SPROP_SYMBOL_FILE>(text.c_str());
  if (r == -3) return API_ERR_INVALID_ARGUMENT;
  return r == 0 ? API_OK : API_ERR_FAILED;
}

// The user-interface configuration file in use: it must be one.
int32_t setConfigurationFile(const std::string& text) {
  FileSpec spec{};
  if (FLR_SplitPath(text.c_str(), spec.directory, spec.name) != 0) return API_ERR_FILE_NAME;
  TaggedFileType type{};
  int32_t version = 0;
  if (TFL_DetermineFileType(&spec, &type, &version) != 0) return API_ERR_FILE_NAME;
  if (static_cast<int32_t>(type) != kConfigurationFileType) return API_ERR_UNKNOWN_FORMAT;
  QEL_SetCFGFilename(text.c_str());
  CFG_RefreshUIConfig();
  PostMessage(COM_GetFrameWnd(), COM_FRAME_MSG, kRebuildCode, 0);
  return API_OK;
}

// What a property call names once its target is resolved.
struct Call {
  void* object;        // null for the system
  DocwinData* window;  // the object when it is a document window
  uint32_t property;
  uint32_t index;
};

// One row per numeric property: how it is read and how it is set; null
// answers -221 (no meaning in that direction).
struct NumberRow {
  ApiPropertyId id;
  int32_t (*get)(const Call&, uint32_t* value);
  int32_t (*set)(const Call&, uint32_t value);
};

// The object-services system setting behind a flag property.
SystemPropertyId systemFlagOf(uint32_t property) {
  switch (property) {
    case API_PROP_HOTSPOT_PROMPT_DATA: return SPROP_HOTSPOT_DATA_PROMPT;
    case API_PROP_READ_ONLY_MODS: return SPROP_READ_ONLY_MODS;
    case API_PROP_OVERWRITE_RASTER: return SPROP_OVERWRITE_RASTER;
    default: return SPROP_REMOVE_MERGED_LAYERS;  // API_PROP_REMOVE_MERGED_LAYERS
  }
}

int32_t getSystemFlag(const Call& c, uint32_t* value) {
  *value = static_cast<uint32_t>(TSL_GetProperty(nullptr, systemFlagOf(c.property)));
  return API_OK;
}

int32_t setSystemFlag(const Call& c, uint32_t value) {
  return TSL_SetProperty(nullptr, systemFlagOf(c.property), value != 0 ? 1 : 0) == 0 ? API_OK : API_ERR_FAILED;
}

// The command state word of a button or a menu item.
ExtendedPropertyId stateWordOf(uint32_t property) {
  return property == API_PROP_BUTTON_STATUS ? XPROP_BUTTON_OVERRIDE : XPROP_MENU_OVERRIDE;
}

int32_t getCommandState(const Call& c, uint32_t* value) {
  const int32_t command = frameCommandOf(c.index);
  if (command == 0) return kNotInMenuMap;
  *value = menuStateToClient(static_cast<uint32_t>(TSL_GetPropertyX(nullptr, stateWordOf(c.property), command)));
  return API_OK;
}

int32_t setCommandState(const Call& c, uint32_t value) {
  const int32_t command = frameCommandOf(c.index);
  if (command == 0) return kNotInMenuMap;
  const int32_t r = TSL_SetPropertyX(nullptr, stateWordOf(c.property), command, menuStateFromClient(value));
  return r < 0 ? kStateRefused : API_OK;
}

int32_t getDefaultLayerFormat(const Call& c, uint32_t* value) {
  if (c.index < 1 || c.index > 6) return API_ERR_INVALID_ARGUMENT;
  const int32_t format = TSL_GetDefaultLayerFormat(c.index == 6 ? 2 : 1);
  if (format <= 0) return kBadProperty;
  const int32_t code = TSL_FFConvertToAPI(format);
  if (code <= 0) return kBadProperty;
  *value = static_cast<uint32_t>(code);
  return API_OK;
}

int32_t setDefaultLayerFormat(const Call& c, uint32_t value) {
  if (c.index < 1 || c.index > 6) return API_ERR_INVALID_ARGUMENT;
  const int32_t format = TSL_FFConvertFromAPI(static_cast<int32_t>(value));
  return TSL_SetDefaultLayerFormat(c.index == 6 ? 2 : 1, format) == 0 ? API_OK : API_ERR_INVALID_ARGUMENT;
}

// The layer kind as a client code: raster 6, vector 2, 5 gives 7.
int32_t getLayerFormat(const Call& c, uint32_t* value) {
  ElsData* l = asLayer(c.object);
  if (l == nullptr) return kBadProperty;
  const uint32_t kind = l->kind;
  *value = kind == 1 ? 6u : (kind == 5 ? 7u : ((kind >= 2 && kind <= 4) || (kind >= 6 && kind <= 8) ? 2u : 0u));
  return API_OK;
}

int32_t getTool(const Call& c, uint32_t* value) {
  if (c.window == nullptr) return kBadProperty;
  const int32_t v = tarvex::docGet<PROP_TOOL>(c.window);
  *value = (v >= 0 && v <= 29) || v == 31 || v == 32 ? static_cast<uint32_t>(v) : 0u;
  return API_OK;
}

int32_t setTool(const Call& c, uint32_t value) {
  if (c.window == nullptr) return kBadProperty;
  if (value > 32 || value == 30) return API_ERR_INVALID_ARGUMENT;
  const int32_t r = tarvex::docSet<PROP_TOOL>(c.window, static_cast<int32_t>(value));
  if (r == kNoToolView) return API_ERR_NO_DOCWIN;
  return r < 0 ? API_ERR_FAILED : API_OK;
}

// The view switch of the window's current page behind each view property.
ViewPropertyId viewSwitchOf(uint32_t property) {
  switch (property) {
    case API_PROP_VIEW_HAIRLINES: return VPROP_HAIRLINES;
    case API_PROP_VIEW_WIREFRAMES: return VPROP_WIREFRAMES;
    default: return VPROP_MONOCHROME;  // API_PROP_VIEW_MONOCHROME
  }
}

int32_t getViewSwitch(const Call& c, uint32_t* value) {
  DocwinData* w = c.window;
  if (w == nullptr) return kBadProperty;
  if (w->currentPage == nullptr) return API_ERR_NO_DOCWIN;
  *value = static_cast<uint32_t>(DOC_GetViewProperty(w, w->currentPage, viewSwitchOf(c.property)));
  return API_OK;
}

// After the monochrome switch the view's colour map is renewed.
int32_t setViewSwitch(const Call& c, uint32_t value) {
  DocwinData* w = c.window;
  if (w == nullptr) return kBadProperty;
  if (w->currentPage == nullptr) return API_ERR_NO_DOCWIN;
  DOC_SetViewProperty(w, w->currentPage, viewSwitchOf(c.property), static_cast<int32_t>(value));
  if (c.property == API_PROP_VIEW_MONOCHROME) {
    auto* view = static_cast<PageViewData*>(DOC_GetView(w, w->currentPage));
    if (view != nullptr) COM_GetColourMap(&view->display);
  }
  if (w->guiRef.window != nullptr) InvalidateRect(w->guiRef.window, nullptr, TRUE);
  return API_OK;
}

// The button box behind a bar property.
int32_t buttonBoxOf(uint32_t property) {
  return property == API_PROP_RIBBON_BAR ? 1 : property == API_PROP_TOOL_BAR ? 2 : 3;
}

int32_t setButtonBox(const Call& c, uint32_t value) {
  const int32_t box = buttonBoxOf(c.property);
  if ((COM_UI_IsButtonBox(box) != 0) == (value != 0)) return API_OK;  // already as asked
  const int32_t r = value != 0 ? COM_UI_ButtonBoxOn(box) : COM_UI_ButtonBoxOff(box);
  return r < 0 ? API_ERR_FAILED : API_OK;
}

int32_t getLayerColour(const Call& c, uint32_t* value) {
  if (c.window == nullptr) return kBadProperty;
  ElsData* l = layerOfWindow(c.window, c.index);
  if (l == nullptr) return kNoLayer;
  *value = static_cast<uint32_t>(tarvex::docViewGet<VPROP_COLOUR>(c.window, l));
  return API_OK;
}

int32_t setLayerColour(const Call& c, uint32_t value) {
  DocwinData* w = c.window;
  if (w == nullptr) return kBadProperty;
  ElsData* l = layerOfWindow(w, c.index);
  if (l == nullptr) return kNoLayer;
  if (value < 1 || value > 14) return API_ERR_INVALID_ARGUMENT;
  tarvex::docViewSet<VPROP_COLOUR>(w, l, static_cast<intptr_t>(value));
  if (w->guiRef.window != nullptr) InvalidateRect(w->guiRef.window, nullptr, TRUE);
  return API_OK;
}

// The id of a relative of the object.
template <void* (*Relative)(void*)>
int32_t getRelative(const Call& c, uint32_t* value) {
  *value = idOf(Relative(c.object));
  return API_OK;
}

int32_t answer(uint32_t* value, bool flag) {
  *value = flag ? 1u : 0u;
  return API_OK;
}

constexpr NumberRow kNumberRows[] = {
    {API_PROP_HIGHLIGHT_BOX_COLOUR,
     [](const Call&, uint32_t* value) {
       const auto v = static_cast<uint16_t>(tarvex::systemGet<SPROP_HIGHLIGHT_BOX_COLOUR>());
       if (v == 0) return kBadProperty;
       *value = v;
       return API_OK;
     },
     [](const Call&, uint32_t value) {
       return tarvex::systemSet<SPROP_HIGHLIGHT_BOX_COLOUR>(static_cast<uint16_t>(value)) == 0 ? API_OK
                                                                                               : API_ERR_FAILED;
     }},
    {API_PROP_FRAME_WINDOW,
     [](const Call&, uint32_t* value) {
       *value = wireHandle(COM_GetFrameWnd());
       return API_OK;
     },
     nullptr},
    {API_PROP_DEFAULT_LAYER_FORMAT, getDefaultLayerFormat, setDefaultLayerFormat},
    {API_PROP_BUTTON_STATUS, getCommandState, setCommandState},
    {API_PROP_MENU_STATUS, getCommandState, setCommandState},
    {API_PROP_STATE,
     [](const Call& c, uint32_t* value) {
       if (c.index > 1) return API_ERR_INVALID_ARGUMENT;
       *value = objectStateToClient(static_cast<uint32_t>(TSL_GetObjectState(c.object, static_cast<int32_t>(c.index))));
       return API_OK;
     },
     [](const Call& c, uint32_t value) {
       if (c.index > 1) return API_ERR_INVALID_ARGUMENT;
       return TSL_SetObjectState(c.object, static_cast<int32_t>(objectStateFromClient(value))) < 0 ? API_ERR_FAILED
                                                                                                   : API_OK;
     }},
    {API_PROP_LAYER_FORMAT, getLayerFormat, nullptr},
    {API_PROP_SCROLL_VIEW, nullptr,
     [](const Call& c, uint32_t value) { return c.window == nullptr ? kBadProperty : positionView(c.window, value); }},
    {API_PROP_ZOOM, nullptr,
     [](const Call& c, uint32_t value) {
       if (c.window == nullptr) return kBadProperty;
       if (value < 1 || value > 8) return API_ERR_INVALID_ARGUMENT;
       return TSL_SetZoom(c.window, static_cast<int32_t>(value)) < 0 ? API_ERR_FAILED : API_OK;
     }},
    {API_PROP_TOOL, getTool, setTool},
    {API_PROP_HOTSPOT_PROMPT_DATA, getSystemFlag, setSystemFlag},
    {API_PROP_READ_ONLY_MODS, getSystemFlag, setSystemFlag},
    {API_PROP_OVERWRITE_RASTER, getSystemFlag, setSystemFlag},
    {API_PROP_REMOVE_MERGED_LAYERS, getSystemFlag, setSystemFlag},
    {API_PROP_DETAIL_WINDOW, [](const Call&, uint32_t* value) { return answer(value, COM_GetDetailWnd() != nullptr); },
     [](const Call&, uint32_t value) {
       if ((TSL_TestCommand(nullptr, kDetailCommand, 8) & 1) == 0) return API_ERR_FAILED;
       SendMessage(COM_GetFrameWnd(), COM_FRAME_MSG, kDetailCode, value);
       return API_OK;
     }},
    {API_PROP_REFERENCE_WINDOW, [](const Call&, uint32_t* value) { return answer(value, referenceShown()); },
     [](const Call&, uint32_t value) {
       if (referenceShown() != (value != 0)) VIW_ReferenceWin(COM_GetFrameWnd(), mdiClientWindow());
       return API_OK;
     }},
    {API_PROP_CONTENTS, [](const Call&, uint32_t* value) { return answer(value, COM_GetContentsWnd() != nullptr); },
     [](const Call&, uint32_t value) {
       if ((COM_GetContentsWnd() != nullptr) == (value != 0)) return API_OK;
       if ((TSL_TestCommand(nullptr, kContentsCommand, 8) & 1) == 0) return API_ERR_FAILED;
       SendMessage(COM_GetFrameWnd(), WM_COMMAND, kContentsCommand, 0);
       return API_OK;
     }},
    {API_PROP_RIBBON_BAR, [](const Call&, uint32_t* value) { return answer(value, COM_UI_IsButtonBox(1) != 0); },
     setButtonBox},
    {API_PROP_TOOL_BAR, [](const Call&, uint32_t* value) { return answer(value, COM_UI_IsButtonBox(2) != 0); },
     setButtonBox},
    {API_PROP_BUTTON_BOX_3, nullptr, setButtonBox},
    {API_PROP_STATUS_BAR, [](const Call&, uint32_t* value) { return answer(value, COM_GetStatusWnd() != nullptr); },
     [](const Call&, uint32_t value) {
       // Shown or hidden as asked: a bar already in that state stays.
       if ((COM_GetStatusWnd() != nullptr) == (value != 0)) return API_OK;
       return (value != 0 ? COM_StatusWndOn() : COM_StatusWndOff()) < 0 ? API_ERR_FAILED : API_OK;
     }},
    {API_PROP_MENU_BAR, [](const Call&, uint32_t* value) { return answer(value, menuBarShown()); },
     [](const Call&, uint32_t value) { return showMenuBar(value != 0); }},
    {API_PROP_VIEW_HAIRLINES, getViewSwitch, setViewSwitch},
    {API_PROP_VIEW_WIREFRAMES, getViewSwitch, setViewSwitch},
    {API_PROP_VIEW_MONOCHROME, getViewSwitch, setViewSwitch},
    {API_PROP_WINDOW_OF_HANDLE,
     [](const Call& c, uint32_t* value) {
       HWND h = windowOfHandle(c.index);
       void* d = h != nullptr ? COM_GetDocWinObject(h) : nullptr;
       if (asDocwin(d) == nullptr) return API_ERR_NO_OBJECT;
       *value = idOf(d);
       return API_OK;
     },
     nullptr},
    {API_PROP_OBJECT_TYPE,
     [](const Call& c, uint32_t* value) {
       const int32_t kind = objectKind(c.object);
       if (kind == 0) return kBadProperty;
       *value = static_cast<uint32_t>(kind);
       return API_OK;
     },
     nullptr},
    {API_PROP_PARENT, getRelative<OBJ_GetParent>, nullptr},
    {API_PROP_FIRST_CHILD, getRelative<OBJ_GetFirstChild>, nullptr},
    {API_PROP_NEXT_SIBLING, getRelative<OBJ_GetNextSibling>, nullptr},
    {API_PROP_PREV_SIBLING, getRelative<OBJ_GetPrevSibling>, nullptr},
    {API_PROP_PERMISSIONS,
     [](const Call& c, uint32_t* value) {
       *value = permissionsToClient(tarvex::tslGet<PROP_PERMISSIONS>(c.object));
       return API_OK;
     },
     [](const Call& c, uint32_t value) {
       return TSL_SetProperty(c.object, PROP_PERMISSIONS, static_cast<intptr_t>(permissionsFromClient(value))) == 0
                  ? API_OK
                  : API_ERR_FAILED;
     }},
    {API_PROP_LAYER_COLOUR, getLayerColour, setLayerColour},
};

template <typename Row, size_t N>
const Row* rowOf(const Row (&rows)[N], uint32_t property) {
  for (const Row& r : rows)
    if (r.id == property) return &r;
  return nullptr;
}

int32_t getNumber(uint32_t objectId, uint32_t property, uint32_t index, uint32_t* value) {
  *value = 0;
  const Target t = resolve(objectId, property);
  if (t.status != API_OK) return t.status;
  const NumberRow* row = rowOf(kNumberRows, property);
  if (row == nullptr || row->get == nullptr) return kBadProperty;
  return row->get(Call{t.object, asDocwin(t.object), property, index}, value);
}

int32_t setNumber(uint32_t objectId, uint32_t property, uint32_t index, uint32_t value) {
  const Target t = resolve(objectId, property);
  if (t.status != API_OK) return t.status;
  const NumberRow* row = rowOf(kNumberRows, property);
  if (row == nullptr || row->set == nullptr) return kBadProperty;
  return row->set(Call{t.object, asDocwin(t.object), property, index}, value);
}

// The full name of a file record ("" when it names no file).
std::string fileRecordName(const FileRecord& f) {
  if (f.fileName[0] == '\0') return {};
  char full[FLR_FULLNAME_SIZE] = {};
  if (FLR_FullFileName(full, f.directory, f.fileName) != 0) return {};
  return full;
}

std::string textOf(intptr_t p) { return p != 0 ? std::string(reinterpret_cast<const char*>(p)) : std::string(); }

// Every document window showing the object renews its caption.
void renewCaptions(void* object) {
  void* root = OBJ_GetRoot(object);
  HWND frame = COM_GetFrameWnd();
  if (frame == nullptr) return;
  for (HWND c = GetWindow(frame, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
    for (HWND v = GetWindow(c, GW_CHILD); v != nullptr; v = GetWindow(v, GW_HWNDNEXT)) {
      DocwinData* w = asDocwin(COM_GetDocWinObject(v));
      if (w != nullptr && w->currentPage != nullptr && OBJ_GetRoot(w->currentPage) == root) VIW_SetWindowText(w);
    }
  }
}

// One row per text property: how it is read and how it is set; null
// answers -221.
struct TextRow {
  ApiPropertyId id;
  int32_t (*get)(const Call&, std::string* text);
  int32_t (*set)(const Call&, const std::string& text);
};

// The object-services system setting behind a directory or template text.
SystemPropertyId systemTextOf(uint32_t property) {
  switch (property) {
    case API_PROP_ASCII_TEMPLATE_FILE: return SPROP_ASCII_TEMPLATE;
    case API_PROP_SYMBOL_DIRECTORY: return SPROP_SYMBOL_DIR;
    default: return SPROP_DOCUMENT_DIR;  // API_PROP_DOCUMENT_DIRECTORY
  }
}

int32_t getSystemText(const Call& c, std::string* text) {
  *text = textOf(TSL_GetProperty(nullptr, systemTextOf(c.property)));
  return API_OK;
}

int32_t setSystemText(const Call& c, const std::string& text) {
  return TSL_SetProperty(nullptr, systemTextOf(c.property), reinterpret_cast<intptr_t>(text.c_str())) == 0
             ? API_OK
             : API_ERR_FAILED;
}

int32_t getFilename(const Call& c, std::string* text) {
  char name[FLR_FULLNAME_SIZE] = {};
  if (DocwinData* w = c.window) {
    if (w->document == nullptr && w->currentPage == nullptr) return API_ERR_NO_DOCWIN;
    TSL_GetDocumentFilename(w->document != nullptr ? w->document : w->currentPage, name);
  } else if (ElsData* l = asLayer(c.object); l != nullptr) {
    *text = fileRecordName(l->file);
    return API_OK;
  } else if (objectKind(c.object) == 3) {
    TSL_GetPageFilename(c.object, name);
  } else {
    TSL_GetDocumentFilename(c.object, name);
  }
  *text = std::string(name, strnlen(name, sizeof name));
  return API_OK;
}

int32_t setFilename(const Call& c, const std::string& text) {
  void* target = c.object;
  if (DocwinData* w = c.window) target = w->document != nullptr ? w->document : w->currentPage;
  if (target == nullptr) return API_ERR_NO_DOCWIN;
  return tarvex::tslSet<PROP_PATH>(target, text.c_str()) == 0 ? API_OK : API_ERR_FAILED;
}

// A document window's caption, or the name of another object.
int32_t getTitle(const Call& c, std::string* text) {
  if (DocwinData* w = c.window) {
    char caption[kCaptionLength + 1] = {};
    if (w->guiRef.window != nullptr) GetWindowText(w->guiRef.window, caption, sizeof caption);
    *text = std::string(caption, strnlen(caption, kCaptionLength));
  } else {
    *text = textOf(TSL_GetProperty(c.object, PROP_NAME));
  }
  return API_OK;
}

int32_t setTitle(const Call& c, const std::string& text) {
  if (DocwinData* w = c.window) {
    if (w->guiRef.window == nullptr) return API_ERR_NO_DOCWIN;
    SetWindowText(w->guiRef.window, text.c_str());
    return API_OK;
  }
  if (tarvex::tslSet<PROP_NAME>(c.object, text.c_str()) != 0) return API_ERR_FAILED;
  renewCaptions(c.object);
  return API_OK;
}

constexpr TextRow kTextRows[] = {
    {API_PROP_ASCII_TEMPLATE_FILE, getSystemText, setSystemText},
    {API_PROP_SYMBOL_DIRECTORY, getSystemText, setSystemText},
    {API_PROP_DOCUMENT_DIRECTORY, getSystemText, setSystemText},
    {API_PROP_SCAN_PARAMETER,
     [](const Call& c, std::string* text) {
       char buffer[TSI_SCAN_PARAMETER_SIZE] = {};
       if (TSI_GetScanParameter(static_cast<int>(c.index & 0xFFFF), buffer) != 0) return API_ERR_FAILED;
       *text = std::string(buffer, strnlen(buffer, sizeof buffer));
       return API_OK;
     },
     [](const Call& c, const std::string& text) {
       return TSI_SetScanParameter(static_cast<int>(c.index & 0xFFFF), text.c_str()) == 0 ? API_OK : API_ERR_FAILED;
     }},
    {API_PROP_XREF_PATH,
     [](const Call& c, std::string* text) {
       char path[CFG_XREF_PATH_SIZE] = {};
       const int32_t format = TSL_FFConvertFromAPI(static_cast<int32_t>(c.index));
       if (format <= 0 || CFG_GetXRefPath(format, path) != 0) return API_ERR_UNKNOWN_FORMAT;
       *text = std::string(path, strnlen(path, sizeof path));
       return API_OK;
     },
     [](const Call& c, const std::string& text) {
       const int32_t format = TSL_FFConvertFromAPI(static_cast<int32_t>(c.index));
       if (format <= 0) return API_ERR_INVALID_ARGUMENT;
       return TSL_SetPropertyX(nullptr, XPROP_XREF_PATH, format, reinterpret_cast<intptr_t>(text.c_str())) == 0
                  ? API_OK
                  : API_ERR_INVALID_ARGUMENT;
     }},
    {API_PROP_SYMBOL, nullptr, [](const Call&, const std::string& text) { return setGlobalToolFile(text); }},
    {API_PROP_CFG_FILE,
     [](const Call&, std::string* text) {
       const char* name = QEL_GetCFGFilename();
       *text = name != nullptr ? name : "";
       return API_OK;
     },
     [](const Call&, const std::string& text) { return setConfigurationFile(text); }},
    {API_PROP_FILENAME, getFilename, setFilename},
    {API_PROP_TITLE, getTitle, setTitle},
    {API_PROP_RASTER_INFO_STRING, nullptr,
     [](const Call& c, const std::string& text) {
       ElsData* l = asLayer(c.object);
       if (l == nullptr) return kNoLayer;
       return tarvex::docSet<PROP_RASTER_HEADER_TEXT>(l, text.c_str()) == 0 ? API_OK : API_ERR_FAILED;
     }},
};

int32_t getText(uint32_t objectId, uint32_t property, uint32_t index, std::string* text) {
  text->clear();
  const Target t = resolve(objectId, property);
  if (t.status != API_OK) return t.status;
  const TextRow* row = rowOf(kTextRows, property);
  if (row == nullptr || row->get == nullptr) return kBadProperty;
  return row->get(Call{t.object, asDocwin(t.object), property, index}, text);
}

int32_t setText(uint32_t objectId, uint32_t property, uint32_t index, const std::string& text) {
  const Target t = resolve(objectId, property);
  if (t.status != API_OK) return t.status;
  const TextRow* row = rowOf(kTextRows, property);
  if (row == nullptr || row->set == nullptr) return kBadProperty;
  return row->set(Call{t.object, asDocwin(t.object), property, index}, text);
}

int32_t setReal(uint32_t objectId, uint32_t property, uint32_t, double value) {
  if (property != API_PROP_SCROLL_STEP) return API_ERR_INVALID_ARGUMENT;
  const Target t = resolve(objectId, property);
  if (t.status != API_OK) return t.status;
  DocwinData* w = asDocwin(t.object);
  if (w == nullptr || w->currentPage == nullptr) return API_ERR_NO_DOCWIN;
  if (!std::isfinite(value)) return API_ERR_INVALID_ARGUMENT;
  // The view takes the real by its address.
  const float stored = static_cast<float>(value);
  tarvex::docViewSet<VPROP_SCROLL_STEP>(w, w->currentPage, &stored);
  return API_OK;
}

// An argument as a 32-bit word: object id -1 is written signed, window
// handles (an index) may need all 32 bits unsigned.
uint32_t argNumber(const char* text) {
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '-') return static_cast<uint32_t>(QEL_OS_atol(text));
  const unsigned long long v = strtoull(p, nullptr, 10);
  return v <= 0xFFFFFFFFull ? static_cast<uint32_t>(v) : 0;
}

}  // namespace

int32_t propertyText(uint32_t objectId, uint32_t property, uint32_t index, std::string* text) {
  return getText(objectId, property, index, text);
}

int32_t setPropertyText(uint32_t objectId, uint32_t property, uint32_t index, const std::string& text) {
  return setText(objectId, property, index, text);
}

int32_t plainGetProperty(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetProperty;
  ApiBlock b(block);
  if (!b.holds(row.at("object"), 12)) return API_ERR_INVALID_ARGUMENT;
  uint32_t value = 0;
  const int32_t r = getNumber(b.get32(row.at("object")), b.get32(row.at("id")), b.get32(row.at("index")), &value);
  if (r == API_OK) b.put32(blocks::kArgs, value);
  return r;
}

int32_t plainSetProperty(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kSetProperty;
  ApiBlock b(block);
  if (!b.holds(row.at("object"), 16)) return API_ERR_INVALID_ARGUMENT;
  return setNumber(b.get32(row.at("object")), b.get32(row.at("id")), b.get32(row.at("index")),
                   b.get32(row.at("value")));
}

int32_t plainSetPropertyDouble(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kSetPropertyDouble;
  ApiBlock b(block);
  if (!b.holds(row.at("object"), 12) || !b.holds(row.at("value"), 8)) return API_ERR_INVALID_ARGUMENT;
  double value = 0;
  memcpy(&value, b.at(row.at("value")), sizeof value);
  return setReal(b.get32(row.at("object")), b.get32(row.at("id")), b.get32(row.at("index")), value);
}

int32_t plainSetPropertyString(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kSetPropertyString;
  ApiBlock b(block);
  if (!b.holds(row.at("object"), 12) || !b.holds(row.at("text"), 1)) return API_ERR_INVALID_ARGUMENT;
  return setText(b.get32(row.at("object")), b.get32(row.at("id")), b.get32(row.at("index")), b.text(row.at("text")));
}

// The text goes from byte 57 for at most the client's maximum length
// (terminator included); a maximum that does not fit in the block answers
// -4 and leaves the block as it came.
int32_t plainGetPropertyString(unsigned char* block, uint32_t) {
  constexpr const blocks::Command& row = blocks::kGetPropertyString;
  ApiBlock b(block);
  if (!b.holds(row.at("object"), 12) || !b.holds(row.at("size"), 2)) return API_ERR_INVALID_ARGUMENT;
  const uint16_t maximum = b.get16(row.at("size"));
  if (maximum == 0 || !b.holds(kGetTextAt, maximum)) return API_ERR_INVALID_ARGUMENT;
  std::string text;
  const int32_t r = getText(b.get32(row.at("object")), b.get32(row.at("id")), b.get32(row.at("index")), &text);
  if (r != API_OK) return r;
  text.resize(std::min<size_t>(text.size(), maximum - 1u));
  b.putBytes(kGetTextAt, text.c_str(), text.size() + 1);
  return API_OK;
}

}  // namespace tarvex::api

using namespace tarvex::api;

extern "C" {

TARVEX_API int32_t DDE_GETPROPERTY(int32_t argc, char** argv, char* result) {
  if (argc != 4) return API_ERR_ARGUMENT_COUNT;
  if (result == nullptr) return API_ERR_INVALID_ARGUMENT;
  const uint32_t object = argNumber(argv[0]), property = argNumber(argv[1]), index = argNumber(argv[2]);
  const uint32_t type = typeOf(property);
  if (type == kTypeText) {
    std::string text;
    const int32_t r = getText(object, property, index, &text);
    if (r == API_OK) api_WriteResult(result, "GetProperty", "%s", text.c_str());
    return r;
  }
  if (!isNumberType(type)) return API_ERR_FAILED;
  uint32_t value = 0;
  const int32_t r = getNumber(object, property, index, &value);
  if (r == API_OK) api_WriteResult(result, "GetProperty", "%lu", static_cast<unsigned long>(value));
  return r;
}

TARVEX_API int32_t DDE_SETPROPERTY(int32_t argc, char** argv, char*) {
  if (argc != 4) return API_ERR_ARGUMENT_COUNT;
  const uint32_t object = argNumber(argv[0]), property = argNumber(argv[1]), index = argNumber(argv[2]);
  const uint32_t type = typeOf(property);
  int32_t r;
  if (type == kTypeText)
    r = setText(object, property, index, argv[3]);
  else if (!isNumberType(type))
    return API_ERR_FAILED;
  // The value fits its type's field: 16 bits for types 0 and 1.
  else if (!argumentFits(argv[3], type == kTypeNumber ? 'I' : 'W'))
    return API_ERR_INVALID_ARGUMENT;
  else
    r = setNumber(object, property, index, argNumber(argv[3]));
  return r == kStateRefused ? API_OK : r;
}

}  // extern "C"
