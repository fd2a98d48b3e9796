// The layer commands of a document window: a new empty layer of each kind,
// which becomes the page's active edit layer; a layer chosen from the page
// made active, shown, hidden or described; the active edit layer put aside;
// the layers compared and reordered.
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex04.h"
#include "tarvex05.h"
#include "tarvex06.h"
#include "tarvex14.h"
#include "viewlib_internal.h"
#include "tarvex_properties.h"

namespace tarvex::viw {

namespace {

// The commands and the layer kind each new layer command makes (0: the
// kind the system preferences name).
struct NewLayerCommand {
  WPARAM command;
  int32_t kind;
};
constexpr NewLayerCommand kNewLayerCommands[] = {
    {1205, 0}, {1206, 7}, {1207, 3}, {1208, 8}, {1209, 4}, {1210, 6},
};
constexpr int32_t kFullEditKind = 8;

constexpr WPARAM kActivate = 1213;
constexpr WPARAM kShow = 1214;
constexpr WPARAM kReorder = 1216;
constexpr WPARAM kInformation = 1219;
constexpr WPARAM kHide = 1222;
constexpr WPARAM kDeactivate = 1223;
constexpr WPARAM kCompare = 1224;

// The layer choice: caption "Ebenen", the OK button; its label is the
// command's status text.
constexpr uint32_t kChoiceCaption = 678;
constexpr uint32_t kChoiceOk = 483;
constexpr int32_t kStatusText = 1;
// The class limit that lists a page's layers for reordering.
constexpr uint16_t kListLayers = 259;
// The tools' message of a change of the window's edit layer: a pending
// action is dropped and the tool takes the layer now active.
constexpr UINT kToolsReattach = 2229;
constexpr intptr_t kContentsReset = -5;

bool isLayer(void* object) { return object != nullptr && OBJ_GetClass(object) == OBJCLASS_LAYER; }

void layersChanged(DocwinData* r) {
  EDT_Proc(&r->guiRef, kToolsReattach, 0, 0, 0);
  VIW_SetWindowText(r);
  invalidate(r, kRedrawLayers);
  DLG_ContentsNotify(0, 0, 0, kContentsReset, 0);
  COM_UI_Refresh(r);
  showWhereabouts(r);
}

// A layer becomes the page's active one: a raster layer the active raster
// layer (and no edit layer is active), any other the active edit layer.
void makeActive(DocwinData* r, void* page, void* layer) {
  if (isRasterKind(static_cast<ElsData*>(layer)->kind)) {
    DOC_SetViewProperty(r, page, VPROP_RASTER_LAYER, 0);
    DOC_SetViewProperty(r, page, VPROP_RASTER_LAYER, reinterpret_cast<intptr_t>(layer));
    DOC_SetViewProperty(r, page, VPROP_EDIT_LAYER, 0);
  } else {
    DOC_SetViewProperty(r, page, VPROP_EDIT_LAYER, 0);
    DOC_SetViewProperty(r, page, VPROP_EDIT_LAYER, reinterpret_cast<intptr_t>(layer));
  }
}

int32_t newLayerKind(int32_t kind) {
  if (kind != 0) return kind;
  const auto* prefs = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  const int32_t wanted = prefs != nullptr ? prefs->newLayerType : 0;
  return wanted >= 2 && wanted <= 8 ? wanted : kFullEditKind;
}

LRESULT newLayer(DocwinData* r, void* page, int32_t kind) {
  if (VIW_NewLayer(r, page, newLayerKind(kind)) != 0) return 0;
  void* layer = DOC_GetLastUndeletedChild(page);
  if (!isLayer(layer)) return 0;
  makeActive(r, page, layer);
  layersChanged(r);
  return 1;
}

// The layer of the page that the user picks for the command (the only one
// that qualifies is taken without asking); null when none.
void* chooseLayer(DocwinData* r, void* page, WPARAM command, bool changeable) {
  const int32_t label = CFG_CommandTextId(static_cast<int32_t>(command), kStatusText);
  return DLG_SelectLayer(&r->guiRef, page, kChoiceCaption, kChoiceOk, label > 0 ? static_cast<uint32_t>(label) : 0,
                         changeable ? 1 : 0, 0, static_cast<int32_t>(command));
}

}  // namespace

bool layerCommand(DocwinData* r, WPARAM id, LRESULT* done) {
  void* page = r->currentPage;
  for (const NewLayerCommand& c : kNewLayerCommands)
    if (c.command == id) {
      *done = page != nullptr ? newLayer(r, page, c.kind) : 0;
      return true;
    }
  *done = 0;
  switch (id) {
    case kActivate:
    case kShow:
    case kHide:
    case kInformation: {
      if (page == nullptr) return true;
      void* layer = chooseLayer(r, page, id, id == kActivate);
      if (!isLayer(layer)) return true;
      if (id == kInformation) {
        DLG_ElementInfo(&r->guiRef, layer);
        VIW_SetWindowText(r);
      } else if (id == kActivate) {
        if (DOC_GetViewProperty(r, layer, VPROP_SHOWN) != 1) VIW_ShowLayer(r, layer);
        makeActive(r, page, layer);
      } else {
        (id == kShow ? VIW_ShowLayer : VIW_HideLayer)(r, layer);
      }
      layersChanged(r);
      *done = 1;
      return true;
    }
    case kDeactivate:
      if (page == nullptr || DOC_GetViewProperty(r, page, VPROP_EDIT_LAYER) == 0) return true;
      DOC_SetViewProperty(r, page, VPROP_EDIT_LAYER, 0);
      layersChanged(r);
      *done = 1;
      return true;
    case kCompare:
      DLG_LayerCompare();
      *done = 1;
      return true;
    case kReorder:
      if (page == nullptr) return true;
      DLG_ObjectReorder(&r->guiRef, page, kListLayers);
      layersChanged(r);
      *done = 1;
      return true;
    default:
      return false;
  }
}

}  // namespace tarvex::viw
