/* Numbered properties of tree nodes, layers, document windows and views: what
 * each number reads and writes, by class. Numbers a class does not list read
 * 0 and refuse writing (-1). */
#include <cstring>

#include "../docinternal.h"
#include "tarvex00.h"
#include "tarvex03.h"
#include "tarvex06.h"
#include "tarvex10.h"
#include "tarvex19.h"
#include "tarvex23.h"

namespace tarvex::doc {
namespace {

constexpr int32_t kSelectionMode = 1284;
constexpr int32_t kSelectCommand = 1285;

// API tool codes of window property 29 and the tool commands they stand for.
struct ToolCode {
  int32_t code;
  int32_t command;
};
constexpr ToolCode kToolCodes[] = {
    {1, 1077},  {2, 1078},  {3, 1079},  {4, 1235},  {5, 1237},  {6, 1238},  {7, 1239},  {8, 1243},
    {9, 1240},  {10, 1241}, {11, 1242}, {12, 1244}, {13, 1246}, {14, 1245}, {15, 1248}, {16, 1249},
    {17, 1250}, {18, 1251}, {19, 1285}, {20, 1288}, {21, 1289}, {22, 1286}, {23, 1287}, {24, 1297},
    {25, 1298}, {26, 1293}, {27, 1294}, {28, 1299}, {29, 1236}, {31, 1253}, {32, 1254},
};

intptr_t ptr(const void* p) { return reinterpret_cast<intptr_t>(p); }

void setAccessState(FileRecord* file, intptr_t value) {
  file->accessState = (file->accessState & 0x180u) | static_cast<uint32_t>(value);
}

intptr_t nodeProperty(DasData* node, int32_t id) {
  auto* list = static_cast<ComponentList*>(node->componentList);
  switch (id) {
    case 27:
      return list != nullptr ? doc_PermissionsToApi(list->permissions) : 0;
    case 28:
      return TSL_GetObjectState(node, 1);
    case 100:
      return list != nullptr ? ptr(list->title) : ptr(node->name);
    case 101: {
      void* first = OBJ_GetFirstChild(node);
      if (!isLayer(first)) return 0;
      void* layers = OBJ_CreateList();
      for (void* c = first; c != nullptr; c = OBJ_GetNextSibling(c))
        OBJ_ListInsertObject(layers, OBJ_ListGetCount(layers), c);
      return ptr(layers);
    }
    case 106:
      return node->kind;
    case 112:
      return ptr(&node->file);
    case 113:
      return ptr(list);
    default:
      return 0;
  }
}

int32_t setNodeProperty(DasData* node, int32_t id, intptr_t value) {
  auto* list = static_cast<ComponentList*>(node->componentList);
  switch (id) {
    case 26: {
      const char* path = reinterpret_cast<const char*>(value);
      if (path == nullptr) return -3;
      char directory[FLR_FULLNAME_SIZE] = {};
      char name[FLR_FULLNAME_SIZE] = {};
      FLR_SplitPath(path, directory, name);
      for (FileRecord* f : {&node->file, list != nullptr ? &list->file : nullptr}) {
        if (f == nullptr) continue;
        copyText(f->fileName, sizeof f->fileName, name);
        if (directory[0] != '\0') copyText(f->directory, sizeof f->directory, directory);
        f->volume = 0;
      }
      return 0;
    }
    case 28:
      setAccessState(&node->file, value);
      if (list != nullptr) setAccessState(&list->file, value);
      return 0;
    case 100: {
      const char* text = reinterpret_cast<const char*>(value);
      copyText(node->name, sizeof node->name, text != nullptr ? text : "");
      if (list != nullptr) copyText(list->title, sizeof list->title, text != nullptr ? text : "");
      return 0;
    }
    case 106:
      node->kind = static_cast<uint32_t>(value);
      return 0;
    case 112: {
      const auto* file = reinterpret_cast<const FileRecord*>(value);
      if (file == nullptr) return -3;
      node->file = *file;
      return 0;
    }
    case 113:
      if (list != reinterpret_cast<ComponentList*>(value)) RMM_Free(list);
      node->componentList = reinterpret_cast<void*>(value);
      return 0;
    case 114:
      return 0;
    default:
      return -1;
  }
}

intptr_t layerProperty(ElsData* layer, int32_t id) {
  switch (id) {
    case 27:
      return doc_PermissionsToApi(layer->permissions);
    case 28:
      return TSL_GetObjectState(layer, 1);
    case 100:
      return ptr(layer->name);
    case 106:
      return layer->kind;
    case 112:
      return ptr(&layer->file);
    case 115:
      return classOf(layer->dataObject) == OBJCLASS_VECT_DATA ? ptr(layer->dataObject) : 0;
    case 120:
      return classOf(layer->dataObject) == OBJCLASS_RAST_DATA ? ptr(layer->dataObject) : 0;
    case 121:
      return classOf(layer->dataObject) == OBJCLASS_NRAST_DATA ? ptr(layer->dataObject) : 0;
    case 122:
      return ptr(layer->rasterHeader);
    case 125:
      return ptr(&layer->extent);
    default:
      return 0;  // 101: the CAD layers of the element engine, not kept yet
  }
}

int32_t setLayerHeaderText(ElsData* layer, const char* text) {
  if (text == nullptr) return -3;
  if (layer->kind != DOC_LAYER_RASTER || layer->rasterHeader == nullptr) return -1;
  RastHeaderInfo* info = HEL_QueryUsefulInfo(layer->rasterHeader);
  if (info == nullptr) return -1;
  RMM_Free(info->description);
  info->description = nullptr;
  const size_t length = std::strlen(text);
  if (length > 0) {
    auto* copy = static_cast<char*>(RMM_Alloc(static_cast<uint32_t>(length + 1), 1));
    if (copy == nullptr) return -1;
    std::memcpy(copy, text, length + 1);
    info->description = copy;
  }
  ACL_SetState(&layer->file, ACL_STATE_MODIFIED, databaseMode());
  return 0;
}

int32_t setLayerProperty(ElsData* layer, int32_t id, intptr_t value) {
  switch (id) {
    case 26: {
      const char* path = reinterpret_cast<const char*>(value);
      if (path == nullptr) return -3;
      FileSpec spec{};
      FLR_SplitPath(path, spec.directory, spec.name);
      ELS_ModifyId(layer, layer->name, &spec, layer->file.dataOffset);
      return 0;
    }
    case 28:
      setAccessState(&layer->file, value);
      return 0;
    case 100: {
      const char* text = reinterpret_cast<const char*>(value);
      copyText(layer->name, sizeof layer->name, text != nullptr ? text : "");
      return 0;
    }
    case 106:
      layer->kind = static_cast<uint32_t>(value);
      return 0;
    case 112: {
      const auto* file = reinterpret_cast<const FileRecord*>(value);
      if (file == nullptr) return -3;
      layer->file = *file;
      return 0;
    }
    case 115:
      if (layer->kind >= 2 && layer->kind <= 8) layer->dataObject = reinterpret_cast<void*>(value);
      return 0;
    case 119:
      return setLayerHeaderText(layer, reinterpret_cast<const char*>(value));
    case 125: {
      const auto* extent = reinterpret_cast<const Mer*>(value);
      if (extent == nullptr) return -3;
      layer->extent = *extent;
      return 0;
    }
    default:
      return -1;  // 27 is read only
  }
}

int32_t toolCodeOf(int32_t command) {
  for (const ToolCode& t : kToolCodes)
    if (t.command == command) return t.code;
  return 0;
}

intptr_t docwinProperty(DocwinData* w, int32_t id) {
  switch (id) {
    case 29: {
      const ToolTemplate* t = w->toolTemplate;
      if (t == nullptr) return toolCodeOf(0);
      const int32_t command = t->toolCommand == kSelectionMode ? t->selectionCommand : t->toolCommand;
      return toolCodeOf(command);
    }
    case 102:
      return ptr(&w->guiRef);
    case 107:
      return ptr(w->currentPage);
    case 108:
      return w->redraw;
    case 109:
      return ptr(w->guiRef.window);
    case 110:
      return ptr(w->search);
    case 111:
      return ptr(w->guiRef.dc);
    case 116:
      return ptr(w->toolTemplate);
    case 118:
      return ptr(w->refWindow);
    case 123:
      return ptr(COM_GetDocWinObject(w->refWindow));
    case 124:
      return ptr(&w->clientRect);
    default:
      return 0;
  }
}

int32_t selectTool(DocwinData* w, intptr_t code) {
  void* page = w->currentPage;
  auto* view = page != nullptr ? static_cast<PageViewData*>(findView(w, page)) : nullptr;
  if (page == nullptr || view == nullptr || classOf(view) != OBJCLASS_PAGE_VIEW || view->vectorRefLayer == nullptr)
    return -30;
  if (code == 0) {
    EDT_DeselectTool(&w->guiRef, view->vectorRefLayer);
    return 0;
  }
  for (const ToolCode& t : kToolCodes) {
    if (t.code == code) {
      EDT_SelectTool(&w->guiRef, view->vectorRefLayer, t.command);
      return 0;
    }
  }
  return -3;
}

int32_t setDocwinProperty(DocwinData* w, int32_t id, intptr_t value) {
  switch (id) {
    case 29:
      return selectTool(w, value);
    case 107:
      w->currentPage = reinterpret_cast<void*>(value);
      return 0;
    case 108:
      w->redraw = static_cast<int32_t>(value);
      return 0;
    case 109:
      w->guiRef.window = reinterpret_cast<HWND>(value);
      return 0;
    case 110:
      w->search = reinterpret_cast<void*>(value);
      return 0;
    case 111:
      w->guiRef.dc = reinterpret_cast<HDC>(value);
      return 0;
    case 124: {
      const auto* rect = reinterpret_cast<const MplRect*>(value);
      if (rect == nullptr) return -3;
      w->clientRect = *rect;
      return 0;
    }
    default:
      return -1;
  }
}

// The registry entry of a view: its node and its window.
const ViewEntry* entryOfView(void* view) {
  for (const ViewEntry& e : viewEntries())
    if (e.view == view) return &e;
  return nullptr;
}

// Toggles flip 0 and 1 when set to -1; any other value is stored.
template <typename T>
void toggle(T& field, intptr_t value) {
  field = value == -1 ? static_cast<T>(field == 0 ? 1 : 0) : static_cast<T>(value);
}

template <typename T>
void fromAddress(T& field, intptr_t value) {
  if (value != 0) field = *reinterpret_cast<const T*>(value);
}

intptr_t pageViewProperty(void* window, PageViewData* v, void* node, int32_t id) {
  DisplayBlock& d = v->display;
  switch (id) {
    case 1: return d.dspInvert;
    case 2: return d.dspNegative;
    case 3: return d.dspRotation;
    case 4: return d.dspMirror;
    case 5: return ptr(&d.dspScale);
    case 6: return d.dspZoomMode;
    case 7: return d.dspSample;
    case 9: return ptr(&d.dspView);
    case 10: return d.dspScaleToGrey;
    case 12: case 15: return v->horzBar;
    case 13: return v->vertBar;
    case 14: return v->refWindow;
    case 16: return ptr(&v->zoomStep);
    case 17: return ptr(&v->unitScale);
    case 18: return ptr(v->vectorRefLayer);
    case 19: return ptr(v->rasterRefLayer);
    case 20: return ptr(&d.dspClipRect);
    case 21: return v->allLoaded;
    case 22: return d.dspDisplayMode;
    case 23:
      if (v->palette == nullptr || v->palette->changed != 0) DOC_CreatePalette(window, node);
      return ptr(v->palette);
    case 25: return ptr(&d.dspAspect);
    case 26: return d.dspShowEraseOutlines;
    case 27: return d.dspShowPasteOutlines;
    case 28: return d.dspShowHotspots;
    case 29: return d.dspHairlines;
    case 30: return d.dspWireframes;
    case 31: return d.dspMonochrome;
    case 32: return d.dspShowAnnotations;
    case 33: return ptr(&v->scrollStep);
    case 34: return d.dspRowColumn;
    case 35: return ptr(&d);
    case 36: return d.dspAlign;
    case 39: return ptr(&d.dspExtent);
    default: return 0;
  }
}

void setPageViewProperty(void* window, PageViewData* v, int32_t id, intptr_t value) {
  DisplayBlock& d = v->display;
  const auto i32 = static_cast<int32_t>(value);
  switch (id) {
    case 1: toggle(d.dspInvert, value); break;
    case 2: toggle(d.dspNegative, value); break;
    case 3: d.dspRotation = i32; break;
    case 4: d.dspMirror = i32; break;
    case 5: fromAddress(d.dspScale, value); break;
    case 6: d.dspZoomMode = i32; break;
    case 7: d.dspSample = i32; break;
    case 9: fromAddress(d.dspView, value); break;
    case 10: toggle(d.dspScaleToGrey, value); break;
    case 12: case 15: toggle(v->horzBar, value); break;
    case 13: toggle(v->vertBar, value); break;
    case 14: toggle(v->refWindow, value); break;
    case 16: fromAddress(v->zoomStep, value); break;
    case 17: fromAddress(v->unitScale, value); break;
    case 18:
      v->vectorRefLayer = reinterpret_cast<void*>(value);
      if (DocwinData* w = asDocwin(window); w != nullptr && value != 0 && w->toolTemplate != nullptr && w->toolTemplate->toolCommand == 0) {
        EDT_SelectTool(&w->guiRef, v->vectorRefLayer, kSelectCommand);
        EDT_InitRotate(&w->guiRef, v->vectorRefLayer);
      }
      break;
    case 19: v->rasterRefLayer = reinterpret_cast<void*>(value); break;
    case 20: fromAddress(d.dspClipRect, value); break;
    case 21: toggle(v->allLoaded, value); break;
    case 22: d.dspDisplayMode = i32; break;
    case 23:
      if (v->palette != reinterpret_cast<ColourTable*>(value)) QEL_CLOR_Free(v->palette);
      v->palette = reinterpret_cast<ColourTable*>(value);
      break;
    case 25: fromAddress(d.dspAspect, value); break;
    case 26: d.dspShowEraseOutlines = i32; break;
    case 27: d.dspShowPasteOutlines = i32; break;
    case 28: d.dspShowHotspots = i32; break;
    case 29: d.dspHairlines = i32; break;
    case 30: d.dspWireframes = i32; break;
    case 31: d.dspMonochrome = i32; break;
    case 32: d.dspShowAnnotations = i32; break;
    case 33: fromAddress(v->scrollStep, value); break;
    case 34: toggle(d.dspRowColumn, value); break;
    case 35: case 38:
      if (value != 0) QEL_CopyDSP(&d, reinterpret_cast<const DisplayBlock*>(value));
      break;
    case 36: d.dspAlign = i32; break;
    case 39: fromAddress(d.dspExtent, value); break;
    default: break;
  }
}

intptr_t defaultViewProperty(DefaultViewData* v, int32_t id) {
  switch (id) {
    case 1: return v->invert;
    case 2: return v->negative;
    case 3: return v->rotation;
    case 4: return v->mirror;
    case 5: return ptr(&v->scale);
    case 6: return v->scaleMode;
    case 7: return v->sample;
    case 8: return v->rasterColour;
    case 9: return ptr(&v->pageRect);
    case 10: return v->scaleToGrey;
    case 20: return ptr(&v->rect);
    case 34: return v->rowColumn;
    default: return 0;
  }
}

void setDefaultViewProperty(DefaultViewData* v, int32_t id, intptr_t value) {
  switch (id) {
    case 1: toggle(v->invert, value); break;
    case 2: toggle(v->negative, value); break;
    case 3: v->rotation = static_cast<uint32_t>(value); break;
    case 4: v->mirror = static_cast<uint32_t>(value); break;
    case 5: fromAddress(v->scale, value); break;
    case 6: v->scaleMode = static_cast<uint32_t>(value); break;
    case 7: v->sample = static_cast<uint32_t>(value); break;
    case 8: v->rasterColour = static_cast<uint16_t>(value); break;
    case 9: fromAddress(v->pageRect, value); break;
    case 10: toggle(v->scaleToGrey, value); break;
    case 34: toggle(v->rowColumn, value); break;
    default: break;
  }
}

intptr_t layerViewProperty(void* window, LayerViewData* v, int32_t id) {
  switch (id) {
    case 3: {
      const int32_t view = v->map->viewRotation;
      const int32_t comp = v->map->compRotation;
      return (view & 4) != 0 ? ((view - comp) & 3) : ((view + comp) & 3);
    }
    case 8: return v->colour;
    case 11: return v->shown;
    case 23:
      if (window == nullptr) return ptr(ownPalette(asLayer(v->layer)));
      if (v->palette == nullptr || v->palette->changed != 0) DOC_CreatePalette(window, v->layer);
      return ptr(v->palette);
    case 24: case 37: return ptr(v->map);
    case 35: return ptr(v->display);
    default: return 0;
  }
}

void setLayerViewProperty(void* window, LayerViewData* v, int32_t id, intptr_t value) {
  switch (id) {
    case 8: {
      v->colour = value == 0 ? 15 : static_cast<uint16_t>(value);
      if (isLayer(v->layer) && v->display != nullptr) {
        v->display->dspRasterColour = v->colour;
        if (v->display->dspColourFlag != nullptr)
          *v->display->dspColourFlag = (v->colour == 254 || v->colour == 255) ? 0 : 1;
      }
      if (auto* pv = static_cast<PageViewData*>(findView(window, OBJ_GetParent(v->layer)));
          pv != nullptr && classOf(pv) == OBJCLASS_PAGE_VIEW)
        flagPalette(pv->palette);
      break;
    }
    case 11: toggle(v->shown, value); break;
    case 23: {
      auto* palette = reinterpret_cast<ColourTable*>(value);
      if (window == nullptr) {
        if (ElsData* layer = asLayer(v->layer)) {
          if (layer->palette != palette) QEL_CLOR_Free(layer->palette);
          layer->palette = palette;
        }
      } else {
        if (v->palette != palette) QEL_CLOR_Free(v->palette);
        v->palette = palette;
      }
      break;
    }
    case 24:
      if (value != 0) v->map = reinterpret_cast<MapRecord*>(value);
      break;
    case 37:
      if (value != 0) *v->map = *reinterpret_cast<const MapRecord*>(value);
      break;
    case 35:
      if (value != 0) {
        QEL_FreeDSP(v->display);
        v->display = reinterpret_cast<DisplayBlock*>(value);
      }
      break;
    case 38:
      if (value != 0) QEL_CopyDSP(v->display, reinterpret_cast<const DisplayBlock*>(value));
      break;
    default:
      break;
  }
}

// The window a view belongs to (0 for a default view).
void* windowOfView(void* view) {
  const ViewEntry* e = entryOfView(view);
  return e != nullptr ? e->window : nullptr;
}

// The window a view argument stands for: a view names its own window; any
// other argument is the window the view was looked up in.
void* windowOf(void* view, void* windowArgument) {
  return groupOf(windowArgument) == 4 ? windowOfView(view) : windowArgument;
}

intptr_t viewProperty(void* view, void* window, void* node, int32_t id) {
  switch (classOf(view)) {
    case OBJCLASS_PAGE_VIEW: return pageViewProperty(window, static_cast<PageViewData*>(view), node, id);
    case OBJCLASS_DEFAULT_VIEW: return defaultViewProperty(static_cast<DefaultViewData*>(view), id);
    case OBJCLASS_LAYER_VIEW: return layerViewProperty(window, static_cast<LayerViewData*>(view), id);
    default: return 0;
  }
}

void setViewProperty(void* view, void* window, int32_t id, intptr_t value) {
  switch (classOf(view)) {
    case OBJCLASS_PAGE_VIEW: setPageViewProperty(window, static_cast<PageViewData*>(view), id, value); break;
    case OBJCLASS_DEFAULT_VIEW: setDefaultViewProperty(static_cast<DefaultViewData*>(view), id, value); break;
    case OBJCLASS_LAYER_VIEW: setLayerViewProperty(window, static_cast<LayerViewData*>(view), id, value); break;
    default: break;
  }
}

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
  if (DasData* n = asNode(object)) return nodeProperty(n, property);
  if (ElsData* l = asLayer(object)) return layerProperty(l, property);
  if (DocwinData* w = asDocwin(object)) return docwinProperty(w, property);
  switch (classOf(object)) {
    case OBJCLASS_REF_DOCWIN:
      return VIW_RefGetProperty(object, property);
    case OBJCLASS_PRINT_DOCWIN:
      return PRN_GetPrintDocwinProperty(object, property);
    case OBJCLASS_MERGE_DOCWIN: {
      auto* m = static_cast<MergeDocwinData*>(object);
      switch (property) {
        case 30: return ptr(m->processControl);
        case 102: return ptr(&m->guiRef);
        case 109: return ptr(m->guiRef.window);
        case 111: return ptr(m->guiRef.dc);
        default: return 0;
      }
    }
    default:
      break;
  }
  if (groupOf(object) == 4) {
    const ViewEntry* e = entryOfView(object);
    if (property == 104) return e != nullptr ? ptr(e->object) : 0;
    if (property == 105) return e != nullptr ? ptr(e->window) : 0;
    return e != nullptr ? DOC_GetProperty(e->object, property) : 0;
  }
  return 0;
}

TARVEX_API int32_t DOC_SetProperty(void* object, int32_t property, intptr_t value) {
  using namespace tarvex::doc;
  if (DasData* n = asNode(object)) return setNodeProperty(n, property, value);
  if (ElsData* l = asLayer(object)) return setLayerProperty(l, property, value);
  if (DocwinData* w = asDocwin(object)) return setDocwinProperty(w, property, value);
  return -1;
}

TARVEX_API intptr_t DOC_GetViewProperty(void* window, void* object, int32_t property) {
  using namespace tarvex::doc;
  if (window == reinterpret_cast<void*>(-1)) return 0;
  void* view = viewFor(window, object);
  return view != nullptr ? viewProperty(view, windowOf(view, window), object, property) : 0;
}

TARVEX_API void DOC_SetViewProperty(void* window, void* object, int32_t property, intptr_t value) {
  using namespace tarvex::doc;
  if (window == reinterpret_cast<void*>(-1)) {
    for (void* v = DOC_GetNextView(object, nullptr); v != nullptr; v = DOC_GetNextView(object, v))
      setViewProperty(v, windowOfView(v), property, value);
    return;
  }
  void* view = viewFor(window, object);
  if (view != nullptr) setViewProperty(view, windowOf(view, window), property, value);
}

}  // extern "C"
