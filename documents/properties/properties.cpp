/* Numbered properties of tree nodes, layers, document windows and views: what
 * each number reads and writes, by class. Numbers a class does not list read
 * 0 and refuse writing (-1). */
#include <cstring>
#include <type_traits>

#include "../docinternal.h"
#include "tarvex00.h"
#include "tarvex03.h"
#include "tarvex06.h"
#include "tarvex10.h"
#include "tarvex19.h"
#include "tarvex23.h"
#include "tarvex_properties.h"

namespace tarvex::doc {
namespace {

// A tool template whose toolCommand is this value is in selection mode; the tool in use then
// stands in its selectionCommand. The value has no row in kToolCodes, so it must be resolved
// before the lookup.
constexpr int32_t kSelectionMode = 1284;
// The command behind tool code 19, also used by setEditLayer as the starting tool.
constexpr int32_t kSelectCommand = 1285;

// API tool codes of window property 29 and the tool commands they stand for.
struct ToolCode {
  int32_t code;
  int32_t command;
};
// Searched in both directions: selectTool goes from code to command, toolCodeOf from command to
// code. Each code and each command must therefore stay unique. The codes are not contiguous (30
// has no row), so the table cannot be indexed by code.
constexpr ToolCode kToolCodes[] = {
    {1, 1077},  {2, 1078},  {3, 1079},  {4, 1235},  {5, 1237},  {6, 1238},  {7, 1239},  {8, 1243},
    {9, 1240},  {10, 1241}, {11, 1242}, {12, 1244}, {13, 1246}, {14, 1245}, {15, 1248}, {16, 1249},
    {17, 1250}, {18, 1251}, {19, 1285}, {20, 1288}, {21, 1289}, {22, 1286}, {23, 1287}, {24, 1297},
    {25, 1298}, {26, 1293}, {27, 1294}, {28, 1299}, {29, 1236}, {31, 1253}, {32, 1254},
};

intptr_t ptr(const void* p) { return reinterpret_cast<intptr_t>(p); }

// Bits 0x180 of the old state survive the write and all others are replaced: state 0x185 written
// with 2 becomes 0x182. A caller can set these two bits through the value but cannot clear them.
void setAccessState(FileRecord* file, intptr_t value) {
  file->accessState = (file->accessState & 0x180u) | static_cast<uint32_t>(value);
}

// One row per property a class answers: how it is read (null: reads 0) and
// how it is written (null: refused, -1). Numbers without a row read 0 and
// refuse writing.
template <typename Object>
struct PropertyRow {
  // The accessors are plain function pointers, so a row can hold a named function or a lambda
  // without captures, and the tables can be constexpr. A lambda must return exactly the type given
  // here, which is why several rows spell out intptr_t.
  PropertyId id;
  intptr_t (*get)(Object&);
  int32_t (*set)(Object&, intptr_t);
};

// The table's length is deduced from the array, so rows can be added without touching a count. The
// first row with the number wins; a second row for the same number would never be reached.
template <typename Object, size_t N>
const PropertyRow<Object>* findRow(const PropertyRow<Object> (&rows)[N], int32_t id) {
  for (const PropertyRow<Object>& r : rows)
    if (r.id == id) return &r;
  return nullptr;
}

// A result of 0 does not tell a missing number from a write-only one or from a value that really
// is 0.
template <typename Object, size_t N>
intptr_t readRow(const PropertyRow<Object> (&rows)[N], Object& object, int32_t id) {
  const PropertyRow<Object>* r = findRow(rows, id);
  return r != nullptr && r->get != nullptr ? r->get(object) : 0;
}

// The setter's own status is passed on, so a caller can see -3 for a null address or an unknown
// tool code, and -30 for a window with no layer to edit, besides the -1 for a refused number.
template <typename Object, size_t N>
int32_t writeRow(const PropertyRow<Object> (&rows)[N], Object& object, int32_t id, intptr_t value) {
  const PropertyRow<Object>* r = findRow(rows, id);
  return r != nullptr && r->set != nullptr ? r->set(object, value) : -1;
}

ComponentList* listOf(DasData& node) { return static_cast<ComponentList*>(node.componentList); }

// A new object list of the node's layers when its first child is a layer.
intptr_t nodeLayers(DasData& node) {
  // Only the first child decides; its siblings are added without a test of their own.
  void* first = OBJ_GetFirstChild(&node);
  if (!isLayer(first)) return 0;
  // Each read builds another list and nothing here keeps hold of it, so reading this property
  // repeatedly creates a new list object every time. The list is created after the layer test, so
  // a node without layers costs nothing.
  void* layers = OBJ_CreateList();
  for (void* c = first; c != nullptr; c = OBJ_GetNextSibling(c))
    OBJ_ListInsertObject(layers, OBJ_ListGetCount(layers), c);
  return ptr(layers);
}

int32_t setNodePath(DasData& node, intptr_t value) {
  const char* path = reinterpret_cast<const char*>(value);
  if (path == nullptr) return -3;
  char directory[FLR_FULLNAME_SIZE] = {};
  char name[FLR_FULLNAME_SIZE] = {};
  FLR_SplitPath(path, directory, name);
  ComponentList* list = listOf(node);
  // The node and its component list each carry a file record, and both are changed so that they go
  // on naming the same file. The second entry is null when the node has no list.
  for (FileRecord* f : {&node.file, list != nullptr ? &list->file : nullptr}) {
    if (f == nullptr) continue;
    copyText(f->fileName, sizeof f->fileName, name);
    // A path without a directory part changes only the file name and keeps the directory already
    // stored. The volume below is cleared in either case.
    if (directory[0] != '\0') copyText(f->directory, sizeof f->directory, directory);
    f->volume = 0;
  }
  return 0;
}

// A null text clears the name instead of failing, unlike setNodePath. The name is written to the
// node and to the list's title because reading PROP_NAME prefers the title when a list exists;
// changing just one would let the two drift apart.
int32_t setNodeName(DasData& node, intptr_t value) {
  const char* text = reinterpret_cast<const char*>(value);
  copyText(node.name, sizeof node.name, text != nullptr ? text : "");
  if (ComponentList* list = listOf(node)) copyText(list->title, sizeof list->title, text != nullptr ? text : "");
  return 0;
}

// Copies a record in from its address; no address: -3.
template <typename T>
int32_t copyIn(T& field, intptr_t value) {
  const auto* from = reinterpret_cast<const T*>(value);
  if (from == nullptr) return -3;
  field = *from;
  return 0;
}

// Several rows answer the address of a field inside the node, not a copy, so what the caller holds
// follows later changes and ends with the node. PROP_PERMISSIONS comes from the component list and
// reads 0 without one.
constexpr PropertyRow<DasData> kNodeRows[] = {
    {PROP_PATH, nullptr, setNodePath},
    {PROP_PERMISSIONS, [](DasData& n) -> intptr_t { return listOf(n) != nullptr ? doc_PermissionsToApi(listOf(n)->permissions) : 0; }, nullptr},
    {PROP_OBJECT_STATE, [](DasData& n) -> intptr_t { return TSL_GetObjectState(&n, 1); },
     [](DasData& n, intptr_t v) {
       // The list's file record gets the same state as the node's, by the same masking, so the two
       // stay in step.
       setAccessState(&n.file, v);
       if (ComponentList* list = listOf(n)) setAccessState(&list->file, v);
       return 0;
     }},
    {PROP_NAME, [](DasData& n) { return listOf(n) != nullptr ? ptr(listOf(n)->title) : ptr(n.name); }, setNodeName},
    {PROP_LAYER_LIST, nodeLayers, nullptr},
    {PROP_KIND, [](DasData& n) -> intptr_t { return n.kind; },
     [](DasData& n, intptr_t v) {
       n.kind = static_cast<uint32_t>(v);
       return 0;
     }},
    {PROP_FILE_RECORD, [](DasData& n) { return ptr(&n.file); }, [](DasData& n, intptr_t v) { return copyIn(n.file, v); }},
    {PROP_COMPONENT_LIST, [](DasData& n) { return ptr(listOf(n)); },
     [](DasData& n, intptr_t v) {
       // The node takes over the list passed in: the next different list written here frees it
       // with RMM_Free, so it has to come from that allocator. Writing the current pointer back
       // must not free it, hence the comparison. Writing 0 frees the list and leaves the node
       // without one.
       if (listOf(n) != reinterpret_cast<ComponentList*>(v)) RMM_Free(listOf(n));
       n.componentList = reinterpret_cast<void*>(v);
       return 0;
     }},
    {PROP_NODE_ACCEPTED, nullptr, [](DasData&, intptr_t) { return 0; }},
};

// Answers -3 for a null text and -1 when the layer is not a raster layer, has no header or useful
// info, or memory runs out. An empty text is valid and removes the description.
int32_t setLayerHeaderText(ElsData& layer, intptr_t value) {
  const char* text = reinterpret_cast<const char*>(value);
  if (text == nullptr) return -3;
  if (layer.kind != DOC_LAYER_RASTER || layer.rasterHeader == nullptr) return -1;
  RastHeaderInfo* info = HEL_QueryUsefulInfo(layer.rasterHeader);
  if (info == nullptr) return -1;
  RMM_Free(info->description);
  // Cleared at once because the steps below may store nothing: with an empty text or a failed
  // allocation the field would otherwise keep pointing at freed memory.
  info->description = nullptr;
  const size_t length = std::strlen(text);
  if (length > 0) {
    // One byte more than the length, so that the copy below carries the terminator: "abc" takes 4
    // bytes.
    auto* copy = static_cast<char*>(RMM_Alloc(static_cast<uint32_t>(length + 1), 1));
    if (copy == nullptr) return -1;
    std::memcpy(copy, text, length + 1);
    info->description = copy;
  }
  // Reached for an empty text too, so removing a description also marks the layer's file as
  // modified. The failure paths above return before this.
  ACL_SetState(&layer.file, ACL_STATE_MODIFIED, databaseMode());
  return 0;
}

int32_t setLayerPath(ElsData& layer, intptr_t value) {
  const char* path = reinterpret_cast<const char*>(value);
  if (path == nullptr) return -3;
  // Zeroed first, so fields other than the directory and name reach ELS_ModifyId as 0. The layer's
  // current name and data offset are passed back unchanged; the file specification is what
  // differs.
  FileSpec spec{};
  FLR_SplitPath(path, spec.directory, spec.name);
  ELS_ModifyId(&layer, layer.name, &spec, layer.file.dataOffset);
  return 0;
}

// The layer's data object when it is of the class asked.
template <uint16_t Class>
intptr_t dataOfClass(ElsData& layer) {
  return classOf(layer.dataObject) == Class ? ptr(layer.dataObject) : 0;
}

// 101, the CAD layers of the element engine, is not kept yet: it reads 0.
constexpr PropertyRow<ElsData> kLayerRows[] = {
    {PROP_PATH, nullptr, setLayerPath},
    {PROP_PERMISSIONS, [](ElsData& l) -> intptr_t { return doc_PermissionsToApi(l.permissions); }, nullptr},
    {PROP_OBJECT_STATE, [](ElsData& l) -> intptr_t { return TSL_GetObjectState(&l, 1); },
     [](ElsData& l, intptr_t v) {
       setAccessState(&l.file, v);
       return 0;
     }},
    {PROP_NAME, [](ElsData& l) { return ptr(l.name); },
     [](ElsData& l, intptr_t v) {
       const char* text = reinterpret_cast<const char*>(v);
       copyText(l.name, sizeof l.name, text != nullptr ? text : "");
       return 0;
     }},
    {PROP_KIND, [](ElsData& l) -> intptr_t { return l.kind; },
     [](ElsData& l, intptr_t v) {
       l.kind = static_cast<uint32_t>(v);
       return 0;
     }},
    {PROP_FILE_RECORD, [](ElsData& l) { return ptr(&l.file); }, [](ElsData& l, intptr_t v) { return copyIn(l.file, v); }},
    {PROP_VECTOR_DATA, dataOfClass<OBJCLASS_VECT_DATA>,
     [](ElsData& l, intptr_t v) {
       // The pointer is taken only for layer kinds 2 to 8. For other kinds the data object stays
       // as it was and the call still answers 0, so the status does not show whether the pointer
       // was stored.
       if (l.kind >= 2 && l.kind <= 8) l.dataObject = reinterpret_cast<void*>(v);
       return 0;
     }},
    {PROP_RASTER_HEADER_TEXT, nullptr, setLayerHeaderText},
    {PROP_RASTER_DATA, dataOfClass<OBJCLASS_RAST_DATA>, nullptr},
    {PROP_NRASTER_DATA, dataOfClass<OBJCLASS_NRAST_DATA>, nullptr},
    {PROP_RASTER_HEADER, [](ElsData& l) { return ptr(l.rasterHeader); }, nullptr},
    {PROP_EXTENT, [](ElsData& l) { return ptr(&l.extent); }, [](ElsData& l, intptr_t v) { return copyIn(l.extent, v); }},
};

int32_t toolCodeOf(int32_t command) {
  for (const ToolCode& t : kToolCodes)
    if (t.command == command) return t.code;
  // No row has code 0, so 0 can stand for a command without an API code. It is also the code that
  // selectTool takes to deselect.
  return 0;
}

intptr_t currentToolCode(DocwinData& w) {
  const ToolTemplate* t = w.toolTemplate;
  if (t == nullptr) return toolCodeOf(0);
  // In selection mode the template's selectionCommand names the tool: toolCommand 1284 with
  // selectionCommand 1285 gives code 19. Otherwise toolCommand is looked up directly, so 1077
  // gives code 1.
  const int32_t command = t->toolCommand == kSelectionMode ? t->selectionCommand : t->toolCommand;
  return toolCodeOf(command);
}

int32_t selectTool(DocwinData& w, intptr_t code) {
  void* page = w.currentPage;
  auto* view = page != nullptr ? static_cast<PageViewData*>(findView(&w, page)) : nullptr;
  // A tool needs a current page shown in this window through a page view that has a vector
  // reference layer; without these the answer is -30. The class is tested before vectorRefLayer is
  // read, because the cast above does not check what findView returned.
  if (page == nullptr || view == nullptr || classOf(view) != OBJCLASS_PAGE_VIEW || view->vectorRefLayer == nullptr)
    return -30;
  if (code == 0) {
    EDT_DeselectTool(&w.guiRef, view->vectorRefLayer);
    return 0;
  }
  for (const ToolCode& t : kToolCodes) {
    if (t.code == code) {
      EDT_SelectTool(&w.guiRef, view->vectorRefLayer, t.command);
      return 0;
    }
  }
  // The code has no row, 30 for example; the current tool is left as it was.
  return -3;
}

// Stores a property word in a field of its type.
template <typename T>
int32_t store(T& field, intptr_t value) {
  // The branch must be chosen at compile time: static_cast cannot turn an integer into a pointer,
  // nor reinterpret_cast an integer into a narrower one, so a plain if would not compile for
  // either kind of field.
  if constexpr (std::is_pointer_v<T>)
    field = reinterpret_cast<T>(value);
  else
    field = static_cast<T>(value);
  return 0;
}

// PROP_WINDOW_REF and PROP_CLIENT_RECT answer addresses inside the window record, valid only as
// long as it lives. The rectangle is read by address but written by copy, so the caller keeps its
// own. Pointers written through store replace the old ones without freeing them.
constexpr PropertyRow<DocwinData> kDocwinRows[] = {
    {PROP_TOOL, currentToolCode, selectTool},
    {PROP_WINDOW_REF, [](DocwinData& w) { return ptr(&w.guiRef); }, nullptr},
    {PROP_CURRENT_PAGE, [](DocwinData& w) { return ptr(w.currentPage); },
     [](DocwinData& w, intptr_t v) { return store(w.currentPage, v); }},
    {PROP_REDRAW, [](DocwinData& w) -> intptr_t { return w.redraw; }, [](DocwinData& w, intptr_t v) { return store(w.redraw, v); }},
    {PROP_WINDOW_HANDLE, [](DocwinData& w) { return ptr(w.guiRef.window); },
     [](DocwinData& w, intptr_t v) { return store(w.guiRef.window, v); }},
    {PROP_SEARCH, [](DocwinData& w) { return ptr(w.search); }, [](DocwinData& w, intptr_t v) { return store(w.search, v); }},
    {PROP_DC, [](DocwinData& w) { return ptr(w.guiRef.dc); }, [](DocwinData& w, intptr_t v) { return store(w.guiRef.dc, v); }},
    {PROP_TOOL_TEMPLATE, [](DocwinData& w) { return ptr(w.toolTemplate); }, nullptr},
    {PROP_REFERENCE_WINDOW, [](DocwinData& w) { return ptr(w.refWindow); }, nullptr},
    {PROP_REFERENCE_DOCWIN, [](DocwinData& w) { return ptr(COM_GetDocWinObject(w.refWindow)); }, nullptr},
    {PROP_CLIENT_RECT, [](DocwinData& w) { return ptr(&w.clientRect); },
     [](DocwinData& w, intptr_t v) { return copyIn(w.clientRect, v); }},
};

// Writing any property of a page-utility record is refused.
constexpr PropertyRow<MergeDocwinData> kMergeDocwinRows[] = {
    {PROP_PROCESS_CONTROL, [](MergeDocwinData& m) { return ptr(m.processControl); }, nullptr},
    {PROP_WINDOW_REF, [](MergeDocwinData& m) { return ptr(&m.guiRef); }, nullptr},
    {PROP_WINDOW_HANDLE, [](MergeDocwinData& m) { return ptr(m.guiRef.window); }, nullptr},
    {PROP_DC, [](MergeDocwinData& m) { return ptr(m.guiRef.dc); }, nullptr},
};

// The registry entry of a view: its node and its window.
const ViewEntry* entryOfView(void* view) {
  // Compares addresses only and never looks inside the view, so an address that is not registered
  // simply yields null.
  for (const ViewEntry& e : viewEntries())
    if (e.view == view) return &e;
  return nullptr;
}

// Toggles flip 0 and 1 when set to -1; any other value is stored.
template <typename T>
void toggle(T& field, intptr_t value) {
  // -1 is a command here and cannot be stored: a field of 0 becomes 1, and a field of 5 becomes 0.
  // Written with 5, the field holds 5.
  field = value == -1 ? static_cast<T>(field == 0 ? 1 : 0) : static_cast<T>(value);
}

template <typename T>
void fromAddress(T& field, intptr_t value) {
  // A null address leaves the field alone. View setters return nothing, so unlike copyIn this
  // gives the caller no sign of it.
  if (value != 0) field = *reinterpret_cast<const T*>(value);
}

// What a view property call names besides the view: the window the view
// belongs to and the node asked about (reading only).
struct ViewCall {
  // Null for a default view. The layer palette accessors rely on this to choose between the
  // layer's own palette and the view's.
  void* window;
  void* node;
};

// One row per view property a view class answers; numbers without a row
// read 0 and writing them changes nothing.
template <typename View>
struct ViewRow {
  ViewPropertyId id;
  intptr_t (*get)(View&, const ViewCall&);
  void (*set)(View&, const ViewCall&, intptr_t);
};

template <typename View, size_t N>
const ViewRow<View>* findViewRow(const ViewRow<View> (&rows)[N], int32_t id) {
  for (const ViewRow<View>& r : rows)
    if (r.id == id) return &r;
  return nullptr;
}

template <typename View, size_t N>
intptr_t readViewRow(const ViewRow<View> (&rows)[N], View& view, const ViewCall& call, int32_t id) {
  const ViewRow<View>* r = findViewRow(rows, id);
  return r != nullptr && r->get != nullptr ? r->get(view, call) : 0;
}

template <typename View, size_t N>
void writeViewRow(const ViewRow<View> (&rows)[N], View& view, const ViewCall& call, int32_t id, intptr_t value) {
  const ViewRow<View>* r = findViewRow(rows, id);
  // A number without a row and a row without a setter are both passed over silently.
  if (r != nullptr && r->set != nullptr) r->set(view, call, value);
}

// Row helpers over a field the accessor picks: its value, its address, a
// toggle, a plain store and a copy from an address.
#define VIEW_VALUE(field) [](auto& v, const ViewCall&) -> intptr_t { return v.field; }
// Hands out the field's own address, so the caller sees later changes; VIEW_FROM is the matching
// setter, which copies from an address. Both ends of such a property thus carry a pointer in the
// intptr_t, not a value.
#define VIEW_ADDRESS(field) [](auto& v, const ViewCall&) { return ptr(&v.field); }
#define VIEW_TOGGLE(field) [](auto& v, const ViewCall&, intptr_t x) { toggle(v.field, x); }
// The generic lambda lets one macro serve page views and default views, and decltype narrows the
// value to whatever type the field has. Here -1 is stored like any other number, unlike in
// VIEW_TOGGLE.
#define VIEW_STORE(field) [](auto& v, const ViewCall&, intptr_t x) { v.field = static_cast<decltype(v.field)>(x); }
#define VIEW_FROM(field) [](auto& v, const ViewCall&, intptr_t x) { fromAddress(v.field, x); }

// Setting the vector reference layer prepares the window's editing tools
// when no tool command is current.
void setEditLayer(PageViewData& v, const ViewCall& call, intptr_t value) {
  // The layer is stored whatever the window is. The tools are prepared only when the window is a
  // document window with a template whose toolCommand is 0, so a tool already chosen is not
  // replaced, and writing 0 just clears the layer.
  v.vectorRefLayer = reinterpret_cast<void*>(value);
  if (DocwinData* w = asDocwin(call.window);
      w != nullptr && value != 0 && w->toolTemplate != nullptr && w->toolTemplate->toolCommand == 0) {
    EDT_SelectTool(&w->guiRef, v.vectorRefLayer, kSelectCommand);
    EDT_InitRotate(&w->guiRef, v.vectorRefLayer);
  }
}

// The display block is a part of the page view, not a pointer, so both VPROP_DISPLAY and
// VPROP_DISPLAY_COPY copy into it and the caller keeps the source block.
void copyPageDisplay(PageViewData& v, const ViewCall&, intptr_t value) {
  if (value != 0) QEL_CopyDSP(&v.display, reinterpret_cast<const DisplayBlock*>(value));
}

// Most display settings lie in the embedded display block, the scroll bars and steps in the view
// itself. VPROP_HORZ_BAR and VPROP_HORZ_BAR_ALSO are two numbers for one field, so toggling
// through both in turn restores it.
constexpr ViewRow<PageViewData> kPageViewRows[] = {
    {VPROP_INVERT, VIEW_VALUE(display.dspInvert), VIEW_TOGGLE(display.dspInvert)},
    {VPROP_NEGATIVE, VIEW_VALUE(display.dspNegative), VIEW_TOGGLE(display.dspNegative)},
    {VPROP_ROTATION, VIEW_VALUE(display.dspRotation), VIEW_STORE(display.dspRotation)},
    {VPROP_MIRROR, VIEW_VALUE(display.dspMirror), VIEW_STORE(display.dspMirror)},
    {VPROP_SCALE, VIEW_ADDRESS(display.dspScale), VIEW_FROM(display.dspScale)},
    {VPROP_ZOOM_MODE, VIEW_VALUE(display.dspZoomMode), VIEW_STORE(display.dspZoomMode)},
    {VPROP_SAMPLE, VIEW_VALUE(display.dspSample), VIEW_STORE(display.dspSample)},
    {VPROP_VIEW_RECT, VIEW_ADDRESS(display.dspView), VIEW_FROM(display.dspView)},
    {VPROP_SCALE_TO_GREY, VIEW_VALUE(display.dspScaleToGrey), VIEW_TOGGLE(display.dspScaleToGrey)},
    {VPROP_HORZ_BAR, VIEW_VALUE(horzBar), VIEW_TOGGLE(horzBar)},
    {VPROP_HORZ_BAR_ALSO, VIEW_VALUE(horzBar), VIEW_TOGGLE(horzBar)},
    {VPROP_VERT_BAR, VIEW_VALUE(vertBar), VIEW_TOGGLE(vertBar)},
    {VPROP_REF_WINDOW, VIEW_VALUE(refWindow), VIEW_TOGGLE(refWindow)},
    {VPROP_ZOOM_STEP, VIEW_ADDRESS(zoomStep), VIEW_FROM(zoomStep)},
    {VPROP_UNIT_SCALE, VIEW_ADDRESS(unitScale), VIEW_FROM(unitScale)},
    {VPROP_EDIT_LAYER, [](PageViewData& v, const ViewCall&) { return ptr(v.vectorRefLayer); }, setEditLayer},
    {VPROP_RASTER_LAYER, [](PageViewData& v, const ViewCall&) { return ptr(v.rasterRefLayer); },
     [](PageViewData& v, const ViewCall&, intptr_t x) { v.rasterRefLayer = reinterpret_cast<void*>(x); }},
    {VPROP_CLIP_RECT, VIEW_ADDRESS(display.dspClipRect), VIEW_FROM(display.dspClipRect)},
    {VPROP_ALL_LOADED, VIEW_VALUE(allLoaded), VIEW_TOGGLE(allLoaded)},
    {VPROP_DISPLAY_MODE, VIEW_VALUE(display.dspDisplayMode), VIEW_STORE(display.dspDisplayMode)},
    {VPROP_PALETTE,
     [](PageViewData& v, const ViewCall& call) {
       // Reading may build the palette: a missing table or one marked as changed goes through
       // DOC_CreatePalette first. The field is read again afterwards, so do not keep the pointer
       // from before the call.
       if (v.palette == nullptr || v.palette->changed != 0) DOC_CreatePalette(call.window, call.node);
       return ptr(v.palette);
     },
     [](PageViewData& v, const ViewCall&, intptr_t x) {
       // The view takes over the table passed in and frees the old one, except when the same
       // pointer is written back, which would leave the view holding freed memory.
       if (v.palette != reinterpret_cast<ColourTable*>(x)) QEL_CLOR_Free(v.palette);
       v.palette = reinterpret_cast<ColourTable*>(x);
     }},
    {VPROP_ASPECT, VIEW_ADDRESS(display.dspAspect), VIEW_FROM(display.dspAspect)},
    {VPROP_SHOW_ERASE_OUTLINES, VIEW_VALUE(display.dspShowEraseOutlines), VIEW_STORE(display.dspShowEraseOutlines)},
    {VPROP_SHOW_PASTE_OUTLINES, VIEW_VALUE(display.dspShowPasteOutlines), VIEW_STORE(display.dspShowPasteOutlines)},
    {VPROP_SHOW_HOTSPOTS, VIEW_VALUE(display.dspShowHotspots), VIEW_STORE(display.dspShowHotspots)},
    {VPROP_HAIRLINES, VIEW_VALUE(display.dspHairlines), VIEW_STORE(display.dspHairlines)},
    {VPROP_WIREFRAMES, VIEW_VALUE(display.dspWireframes), VIEW_STORE(display.dspWireframes)},
    {VPROP_MONOCHROME, VIEW_VALUE(display.dspMonochrome), VIEW_STORE(display.dspMonochrome)},
    {VPROP_SHOW_ANNOTATIONS, VIEW_VALUE(display.dspShowAnnotations), VIEW_STORE(display.dspShowAnnotations)},
    {VPROP_SCROLL_STEP, VIEW_ADDRESS(scrollStep), VIEW_FROM(scrollStep)},
    {VPROP_ROW_COLUMN, VIEW_VALUE(display.dspRowColumn), VIEW_TOGGLE(display.dspRowColumn)},
    {VPROP_DISPLAY, VIEW_ADDRESS(display), copyPageDisplay},
    {VPROP_ALIGN, VIEW_VALUE(display.dspAlign), VIEW_STORE(display.dspAlign)},
    {VPROP_DISPLAY_COPY, nullptr, copyPageDisplay},
    {VPROP_EXTENT, VIEW_ADDRESS(display.dspExtent), VIEW_FROM(display.dspExtent)},
};

// A default view keeps its settings as direct fields, but under the same property numbers as a
// page view. VPROP_CLIP_RECT can only be read here; writing it is ignored.
constexpr ViewRow<DefaultViewData> kDefaultViewRows[] = {
    {VPROP_INVERT, VIEW_VALUE(invert), VIEW_TOGGLE(invert)},
    {VPROP_NEGATIVE, VIEW_VALUE(negative), VIEW_TOGGLE(negative)},
    {VPROP_ROTATION, VIEW_VALUE(rotation), VIEW_STORE(rotation)},
    {VPROP_MIRROR, VIEW_VALUE(mirror), VIEW_STORE(mirror)},
    {VPROP_SCALE, VIEW_ADDRESS(scale), VIEW_FROM(scale)},
    {VPROP_ZOOM_MODE, VIEW_VALUE(scaleMode), VIEW_STORE(scaleMode)},
    {VPROP_SAMPLE, VIEW_VALUE(sample), VIEW_STORE(sample)},
    {VPROP_COLOUR, VIEW_VALUE(rasterColour), VIEW_STORE(rasterColour)},
    {VPROP_VIEW_RECT, VIEW_ADDRESS(pageRect), VIEW_FROM(pageRect)},
    {VPROP_SCALE_TO_GREY, VIEW_VALUE(scaleToGrey), VIEW_TOGGLE(scaleToGrey)},
    {VPROP_CLIP_RECT, VIEW_ADDRESS(rect), nullptr},
    {VPROP_ROW_COLUMN, VIEW_VALUE(rowColumn), VIEW_TOGGLE(rowColumn)},
};

// The layer's rotation on the page, from its map; a mirrored view turns
// the other way.
intptr_t layerRotation(LayerViewData& v, const ViewCall&) {
  const int32_t view = v.map->viewRotation;
  const int32_t comp = v.map->compRotation;
  // Bit 4 of the view rotation means mirrored, and the mask keeps the quarter turns 0 to 3. View 1
  // with component 3 gives 4 & 3 = 0; mirrored view 5 with component 3 gives 2. A negative
  // difference wraps correctly: view 4 with component 5 gives -1 & 3 = 3.
  return (view & 4) != 0 ? ((view - comp) & 3) : ((view + comp) & 3);
}

void setLayerColour(LayerViewData& v, const ViewCall& call, intptr_t value) {
  // Colour 0 is replaced by 15, so reading the property back after writing 0 gives 15.
  v.colour = value == 0 ? 15 : static_cast<uint16_t>(value);
  if (isLayer(v.layer) && v.display != nullptr) {
    v.display->dspRasterColour = v.colour;
    // The flag lives behind a pointer that may be null. Colours 254 and 255 set it to 0, every
    // other colour to 1.
    if (v.display->dspColourFlag != nullptr) *v.display->dspColourFlag = (v.colour == 254 || v.colour == 255) ? 0 : 1;
  }
  // The page that holds the layer has its own view in the same window, and that view's palette is
  // flagged as well. The class is checked because findView's result is cast unseen.
  if (auto* pv = static_cast<PageViewData*>(findView(call.window, OBJ_GetParent(v.layer)));
      pv != nullptr && classOf(pv) == OBJCLASS_PAGE_VIEW)
    flagPalette(pv->palette);
}

// In the default view the layer's own palette; in a window the view's,
// rebuilt first when missing or changed.
intptr_t layerPalette(LayerViewData& v, const ViewCall& call) {
  // Without a window there is no view palette to build, so nothing is created or refreshed on this
  // path.
  if (call.window == nullptr) return ptr(ownPalette(asLayer(v.layer)));
  if (v.palette == nullptr || v.palette->changed != 0) DOC_CreatePalette(call.window, v.layer);
  return ptr(v.palette);
}

void setLayerPalette(LayerViewData& v, const ViewCall& call, intptr_t value) {
  auto* palette = reinterpret_cast<ColourTable*>(value);
  if (call.window == nullptr) {
    if (ElsData* layer = asLayer(v.layer)) {
      // As for a page view, the new table is taken over and the old one freed unless it is the
      // same pointer. Here the owner is the layer, so the change is not tied to one window.
      if (layer->palette != palette) QEL_CLOR_Free(layer->palette);
      layer->palette = palette;
    }
  } else {
    if (v.palette != palette) QEL_CLOR_Free(v.palette);
    v.palette = palette;
  }
}

constexpr ViewRow<LayerViewData> kLayerViewRows[] = {
    {VPROP_ROTATION, layerRotation, nullptr},
    {VPROP_COLOUR, VIEW_VALUE(colour), setLayerColour},
    {VPROP_SHOWN, VIEW_VALUE(shown), VIEW_TOGGLE(shown)},
    {VPROP_PALETTE, layerPalette, setLayerPalette},
    {VPROP_MAP, [](LayerViewData& v, const ViewCall&) { return ptr(v.map); },
     [](LayerViewData& v, const ViewCall&, intptr_t x) {
       // Replaces the pointer, so the view uses the caller's record from now on; 0 is ignored
       // because layerRotation reads the map without a null test.
       if (x != 0) v.map = reinterpret_cast<MapRecord*>(x);
     }},
    {VPROP_MAP_COPY, [](LayerViewData& v, const ViewCall&) { return ptr(v.map); },
     [](LayerViewData& v, const ViewCall&, intptr_t x) {
       // Overwrites the current record in place: the pointer stays, and the caller keeps its own
       // record.
       if (x != 0) *v.map = *reinterpret_cast<const MapRecord*>(x);
     }},
    {VPROP_DISPLAY, [](LayerViewData& v, const ViewCall&) { return ptr(v.display); },
     [](LayerViewData& v, const ViewCall&, intptr_t x) {
       if (x != 0) {
         QEL_FreeDSP(v.display);
         v.display = reinterpret_cast<DisplayBlock*>(x);
       }
     }},
    {VPROP_DISPLAY_COPY, nullptr,
     [](LayerViewData& v, const ViewCall&, intptr_t x) {
       // Copies the settings into the block the view already has, whereas VPROP_DISPLAY makes the
       // view take over the caller's block.
       if (x != 0) QEL_CopyDSP(v.display, reinterpret_cast<const DisplayBlock*>(x));
     }},
};

#undef VIEW_VALUE
#undef VIEW_ADDRESS
#undef VIEW_TOGGLE
#undef VIEW_STORE
#undef VIEW_FROM

// The window a view belongs to (0 for a default view).
void* windowOfView(void* view) {
  const ViewEntry* e = entryOfView(view);
  return e != nullptr ? e->window : nullptr;
}

// The window a view argument stands for: a view names its own window; any
// other argument is the window the view was looked up in.
void* windowOf(void* view, void* windowArgument) {
  // A caller may pass a view where a window is expected. Group 4 marks such a view, and its
  // registry entry then supplies the window that the row functions work with.
  return groupOf(windowArgument) == 4 ? windowOfView(view) : windowArgument;
}

intptr_t viewProperty(void* view, void* window, void* node, int32_t id) {
  const ViewCall call{window, node};
  // The class decides both the table and the cast, so a table must only be paired with the record
  // type of its class.
  switch (classOf(view)) {
    case OBJCLASS_PAGE_VIEW: return readViewRow(kPageViewRows, *static_cast<PageViewData*>(view), call, id);
    case OBJCLASS_DEFAULT_VIEW: return readViewRow(kDefaultViewRows, *static_cast<DefaultViewData*>(view), call, id);
    case OBJCLASS_LAYER_VIEW: return readViewRow(kLayerViewRows, *static_cast<LayerViewData*>(view), call, id);
    default: return 0;
  }
}

void setViewProperty(void* view, void* window, int32_t id, intptr_t value) {
  // The node stays null when writing; a setter that needs one has to find it through the view, as
  // setLayerColour does with the layer's parent.
  const ViewCall call{window, nullptr};
  switch (classOf(view)) {
    case OBJCLASS_PAGE_VIEW: writeViewRow(kPageViewRows, *static_cast<PageViewData*>(view), call, id, value); break;
    case OBJCLASS_DEFAULT_VIEW: writeViewRow(kDefaultViewRows, *static_cast<DefaultViewData*>(view), call, id, value); break;
    case OBJCLASS_LAYER_VIEW: writeViewRow(kLayerViewRows, *static_cast<LayerViewData*>(view), call, id, value); break;
    default: break;
  }
}

// Asking for a view in a real window creates it when missing, so even reading a view property can
// add a view. A missing default view (null window) is not created, and null is returned.
void* viewFor(void* window, void* node) {
  void* view = DOC_GetView(window, node);
  if (view == nullptr && window != nullptr) view = DOC_NewView(window, node);
  return view;
}

}  // namespace
}  // namespace tarvex::doc

extern "C" {

TARVEX_API intptr_t DOC_GetProperty(void* object, int32_t property) {
  using namespace tarvex::doc;
  if (object == nullptr) return 0;
  if (DasData* n = asNode(object)) return readRow(kNodeRows, *n, property);
  if (ElsData* l = asLayer(object)) return readRow(kLayerRows, *l, property);
  if (DocwinData* w = asDocwin(object)) return readRow(kDocwinRows, *w, property);
  // These window classes come after the typed casts above and are told apart by class. Reference
  // and print windows answer through their own modules; the merge window has a table here.
  switch (classOf(object)) {
    case OBJCLASS_REF_DOCWIN:
      return VIW_RefGetProperty(object, property);
    case OBJCLASS_PRINT_DOCWIN:
      return PRN_GetPrintDocwinProperty(object, property);
    case OBJCLASS_MERGE_DOCWIN:
      return readRow(kMergeDocwinRows, *static_cast<MergeDocwinData*>(object), property);
    default:
      break;
  }
  if (groupOf(object) == 4) {
    const ViewEntry* e = entryOfView(object);
    if (property == PROP_VIEW_OBJECT) return e != nullptr ? ptr(e->object) : 0;
    if (property == PROP_VIEW_WINDOW) return e != nullptr ? ptr(e->window) : 0;
    // A view answers other numbers on behalf of the object it shows: asking a view for PROP_NAME
    // gives the name of its page or layer. A view missing from the registry reads 0.
    return e != nullptr ? DOC_GetProperty(e->object, property) : 0;
  }
  return 0;
}

TARVEX_API int32_t DOC_SetProperty(void* object, int32_t property, intptr_t value) {
  using namespace tarvex::doc;
  if (DasData* n = asNode(object)) return writeRow(kNodeRows, *n, property, value);
  if (ElsData* l = asLayer(object)) return writeRow(kLayerRows, *l, property, value);
  if (DocwinData* w = asDocwin(object)) return writeRow(kDocwinRows, *w, property, value);
  // Writing is not passed on from a view to its object as reading is; views and the reference,
  // print and merge windows end here.
  return -1;
}

TARVEX_API intptr_t DOC_GetViewProperty(void* window, void* object, int32_t property) {
  using namespace tarvex::doc;
  // The window value -1 stands for all windows. Reading has no single view to answer for, so it
  // gives 0.
  if (window == reinterpret_cast<void*>(-1)) return 0;
  void* view = viewFor(window, object);
  return view != nullptr ? viewProperty(view, windowOf(view, window), object, property) : 0;
}

TARVEX_API void DOC_SetViewProperty(void* window, void* object, int32_t property, intptr_t value) {
  using namespace tarvex::doc;
  if (window == reinterpret_cast<void*>(-1)) {
    // Walks the views the object already has and creates none. Each is written with its own
    // window, so window-dependent setters such as the palette's act on the right one. A pointer
    // property that the view takes over would reach every view with the same address.
    for (void* v = DOC_GetNextView(object, nullptr); v != nullptr; v = DOC_GetNextView(object, v))
      setViewProperty(v, windowOfView(v), property, value);
    return;
  }
  void* view = viewFor(window, object);
  if (view != nullptr) setViewProperty(view, windowOf(view, window), property, value);
}

}  // extern "C"
