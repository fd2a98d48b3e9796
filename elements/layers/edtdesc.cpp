/* The edit descriptor of a vector layer (an object of class 1804 that the
 * layer holds as its vector data): its element tree, defaults, dash table,
 * CAD layers and undo lists; and the CAD layer objects (class 1) with their
 * property access. */
#include <cstddef>
#include <cstring>

#include "../core/records.h"
#include "../draw/draw_index.h"
#include "tarvex02.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_properties.h"
#include "tarvex_messages.h"

namespace tarvex::eel {
namespace {


// The header and the descriptor share one allocation, so an EdtDesc pointer handed out by this
// file points inside the object and is never freed by itself.
struct VectDataObject {
  ObjectHeader hdr;
  EdtDesc desc;
};

struct CadLayerObject {
  ObjectHeader hdr;
  CadLayer data;
};

// Steps back from the embedded descriptor to the start of its object. This holds only for a
// descriptor that lives inside a VectDataObject; a free-standing EdtDesc would give a meaningless
// address.
VectDataObject* objectOf(EdtDesc* desc) {
  return reinterpret_cast<VectDataObject*>(reinterpret_cast<char*>(desc) - offsetof(VectDataObject, desc));
}

// The class check comes before the cast, so the property calls answer a null or foreign object
// with their failure value instead of reading it as a CAD layer.
CadLayer* cadLayerOf(void* object) {
  if (object == nullptr || OBJ_GetClass(object) != OBJCLASS_CAD_LAYER) return nullptr;
  return &static_cast<CadLayerObject*>(object)->data;
}

// Stands in for the kind when no layer is given. It differs from kRedlineKind, so such defaults
// are copied unadjusted.
constexpr intptr_t kNoLayerKind = 8;
constexpr intptr_t kRedlineKind = 7;
constexpr uint32_t kBackground = 0;
constexpr uint32_t kForeground = 0xFFFFFF;
constexpr uint32_t kFillStyleBits = 0x700;
constexpr uint32_t kSolidHeads = 0x4000;
constexpr uint32_t kPasteModeBits = 0x7;

void foregroundIfBackground(uint32_t& colour) {
  if (colour == kBackground) colour = kForeground;
}

// Clears bits 8 to 10 of the style and keeps the rest: 0x712 becomes 0x012.
void adjustShape(ToolShapePen& pen) {
  foregroundIfBackground(pen.lineColour);
  foregroundIfBackground(pen.fillColour);
  pen.style &= ~kFillStyleBits;
}

/* A red-line layer draws over the page in the foreground colour: no element
 * takes the background colour, closed shapes are not filled, arrowheads are
 * open and pastes are transparent. */
void adjustForRedline(ToolPrefs& p) {
  for (ToolPen* pen : {&p.line, &p.arc, &p.polyline, &p.sketch, &p.rubout, &p.highlighter})
    foregroundIfBackground(pen->colour);
  foregroundIfBackground(p.arrow.colour);
  for (ToolShapePen* pen : {&p.circle, &p.ellipse, &p.box, &p.polygon, &p.eraseArea.pen, &p.highlightArea.pen})
    adjustShape(*pen);
  // The hotspot area loses only its fill bits; its colours are left as the preferences have them.
  p.hotspot.area.style &= ~kFillStyleBits;
  foregroundIfBackground(p.pasteColour);
  p.arrow.style &= ~kSolidHeads;
  p.dimension.pen.style &= ~kSolidHeads;
  // Replaces the low three bits with 1 and keeps the higher ones: 0x26 becomes 0x20, then 0x21.
  p.pasteOperation = (p.pasteOperation & ~kPasteModeBits) | 1u;
}

/* Copies the drawing-tool preferences into *defaults (allocated at the first
 * load), adjusted for the layer's kind, and gives *dashes (when asked for) a
 * fresh copy of the preference dash table. */
int32_t loadDefaults(void* layer, void** defaults, DashRecord** dashes, int32_t reload) {
  // Both preference tables are fetched before anything is written, so a failure here leaves
  // *defaults and *dashes as they were.
  const auto* prefs = static_cast<const ToolPrefs*>(CFG_GetDefaults(CFG_GROUP_TOOL, reload));
  const auto* table = static_cast<const DashRecord*>(CFG_GetDefaults(CFG_GROUP_DASH, reload));
  if (prefs == nullptr || table == nullptr) return -1;
  // An existing block is overwritten in place, so pointers to the defaults stay valid across a
  // reload.
  auto* copy = static_cast<ToolPrefs*>(*defaults);
  if (copy == nullptr) {
    copy = static_cast<ToolPrefs*>(RMM_CallocName(1, sizeof(ToolPrefs), "eelcreat", __LINE__));
    if (copy == nullptr) return -1;
    *defaults = copy;
  }
  *copy = *prefs;
  const intptr_t kind = layer != nullptr ? TSL_GetProperty(layer, PROP_KIND) : kNoLayerKind;
  if (kind == kRedlineKind) adjustForRedline(*copy);
  if (dashes != nullptr) {
    *dashes = EGF_DestroyDashTable(*dashes);
    // The old table has to be gone first, because this call skips names already present and would
    // keep their old records. Starting from null, the copies are renumbered from 0 in list order,
    // whatever style numbers the source has, and a name repeated in another case is dropped:
    // "Dot", "DOT", "Dash" gives Dot 0 and Dash 1.
    EGF_CopyNewDashRecords(dashes, table);
  }
  return 0;
}

}  // namespace
}  // namespace tarvex::eel

using namespace tarvex::eel;

extern "C" {

TARVEX_API EdtDesc* eel_GetEdtDesc(void* layerOrView) {
  if (layerOrView == nullptr) return nullptr;
  void* object = tarvex::tslGet<PROP_VECTOR_DATA>(layerOrView);
  if (object == nullptr || OBJ_GetClass(object) != OBJCLASS_VECT_DATA) return nullptr;
  return &static_cast<VectDataObject*>(object)->desc;
}

// Builds the object and its root group, then attaches the object to the layer. A null layer is
// allowed: the descriptor is then returned unattached, with defaults for no particular kind.
TARVEX_API EdtDesc* EEL_CreateEdtDesc(void* layer, int32_t) {
  void* object = OBJ_Create(OBJCLASS_VECT_DATA, 0, sizeof(VectDataObject), nullptr);
  auto* root = reinterpret_cast<GroupElement*>(EEL_AllocObject(ELT_GROUP));
  // Both allocations are tried before the test, so either one may have to be released. The root is
  // not yet linked to the descriptor and must be freed separately.
  if (object == nullptr || root == nullptr) {
    MSG_DispError_Named(-1, 1571, MSG_DESCRIPTOR_FAILED, 0, 0, "eelcreat", __LINE__);
    if (root != nullptr) EEL_FreeObject(&root->hdr);
    if (object != nullptr) OBJ_DestroyObject(object);
    return nullptr;
  }
  EdtDesc* desc = &static_cast<VectDataObject*>(object)->desc;
  root->groupFlags = GRF_ROOT;
  desc->root = root;
  registerRoot(desc);
  desc->undoRecording = 1;
  if (layer != nullptr && TSL_SetProperty(layer, PROP_VECTOR_DATA, reinterpret_cast<intptr_t>(object)) != 0) {
    MSG_DispError_Named(-1, 1571, MSG_DESCRIPTOR_FAILED, 0, 0, "eelcreat", __LINE__);
    OBJ_DestroyObject(object);
    return nullptr;
  }
  // The result is not checked: a descriptor is returned even when the preferences can't be loaded,
  // so desc->defaults may be null.
  loadDefaults(layer, &desc->defaults, &desc->dashTable, 0);
  return desc;
}

// Tears down what the descriptor owns but does not free the object's own memory. Pointers and the
// count are reset as it goes, so a released part is not found again through the descriptor.
TARVEX_API int32_t EEL_DestroyPrivateVectDataObject(void* object) {
  if (object == nullptr || OBJ_GetClass(object) != OBJCLASS_VECT_DATA) return -1;
  EdtDesc* desc = &static_cast<VectDataObject*>(object)->desc;
  // The history goes with the object: a layer destroyed by the document tree
  // (which destroys its vector data directly) would otherwise keep it. The
  // items only point at elements, so they go before the tree.
  eel_FlushList(&desc->undoList);
  eel_FlushList(&desc->redoList);
  // The draw index and the root registration are both dropped while desc->root is still set and
  // its elements still exist.
  tarvex::egf::dropDrawIndex(desc);
  unregisterRoot(desc);
  if (desc->root != nullptr) EEL_DestroyObject(&desc->root->hdr);
  desc->root = nullptr;
  desc->dashTable = EGF_DestroyDashTable(desc->dashTable);
  if (desc->cadLayers != nullptr) {
    // Slots in the array may be null, here as in EEL_GetCadLayers.
    for (uint32_t i = 0; i < desc->cadLayerCount; ++i)
      if (desc->cadLayers[i] != nullptr) OBJ_DestroyObject(desc->cadLayers[i]);
    RMM_Free(desc->cadLayers);
  }
  desc->cadLayers = nullptr;
  desc->cadLayerCount = 0;
  RMM_Free(desc->defaults);
  desc->defaults = nullptr;
  return 0;
}

// Takes the descriptor, not its object, and works for one attached to no layer. The caller must
// not use desc afterwards.
TARVEX_API void eel_DestroyEdtDescData(EdtDesc* desc) {
  if (desc == nullptr) return;
  eel_FlushList(&desc->undoList);
  eel_FlushList(&desc->redoList);
  OBJ_DestroyObject(objectOf(desc));
}

// A layer without a descriptor counts as success. Otherwise the property is cleared after the
// destruction, so that eel_GetEdtDesc does not follow a stale pointer.
TARVEX_API int32_t EEL_DestroyEdtDesc(void* layer) {
  EdtDesc* desc = eel_GetEdtDesc(layer);
  if (desc == nullptr) return 0;
  eel_DestroyEdtDescData(desc);
  TSL_SetProperty(layer, PROP_VECTOR_DATA, 0);
  return 0;
}

TARVEX_API int32_t EEL_LoadDefaults(void* layer, void** defaults, int32_t reload) {
  if (defaults == nullptr) return -1;
  // The dash table goes with the defaults of a layer's own descriptor.
  EdtDesc* desc = eel_GetEdtDesc(layer);
  // Ownership is recognised by address: only a caller passing the descriptor's own defaults field
  // also gets its dash table rebuilt. With any other pointer just the preferences are copied,
  // though still adjusted for the layer's kind.
  DashRecord** dashes = desc != nullptr && &desc->defaults == defaults ? &desc->dashTable : nullptr;
  return loadDefaults(layer, defaults, dashes, reload);
}

TARVEX_API int32_t EEL_SaveDefaults(const void* record, int32_t write) {
  return CFG_SetDefaults(13, record, write) == 0 ? 0 : -1;
}

// This is the only place here that sets the layer's own colour, since EEL_SetCadLayerProp has no
// case for CADPROP_COLOUR.
TARVEX_API void* eel_CreateCadLayer(const char* name, uint32_t colour, uint32_t forcedColour) {
  void* object = OBJ_Create(OBJCLASS_CAD_LAYER, 0, sizeof(CadLayerObject), nullptr);
  if (object == nullptr) return nullptr;
  CadLayer* c = cadLayerOf(object);
  c->visible = 1;
  c->colour = colour;
  c->forcedColour = forcedColour;
  if (name != nullptr) EEL_SetCadLayerProp(object, CADPROP_NAME, reinterpret_cast<intptr_t>(name));
  return object;
}

// Gives null when the descriptor has no array, but an empty list when the array holds no layers.
TARVEX_API void* EEL_GetCadLayers(void* layer) {
  EdtDesc* desc = eel_GetEdtDesc(layer);
  if (desc == nullptr || desc->cadLayers == nullptr) return nullptr;
  void* list = OBJ_CreateList();
  if (list == nullptr) return nullptr;
  for (uint32_t i = 0; i < desc->cadLayerCount; ++i) {
    void* c = desc->cadLayers[i];
    if (c == nullptr) continue;
    // The list gets a reference of its own for each layer, beside the one the descriptor holds.
    OBJ_AddReference(c);
    OBJ_ListInsertObject(list, 0xFFFF, c);
  }
  return list;
}

// Zero is both the failure answer and a possible value, so it does not prove that the property is
// missing.
TARVEX_API intptr_t EEL_GetCadLayerProp(void* cadLayer, int32_t id) {
  const CadLayer* c = cadLayerOf(cadLayer);
  if (c == nullptr) return 0;
  switch (id) {
    case CADPROP_FORCED_COLOUR: return static_cast<intptr_t>(c->forcedColour);
    case CADPROP_SHOWN: return c->visible;
    // The forced colour wins only while it is below CAD_COLOUR_UNSET; that value or anything above
    // it falls back to the layer's own colour.
    case CADPROP_COLOUR: return static_cast<intptr_t>(c->forcedColour < CAD_COLOUR_UNSET ? c->forcedColour : c->colour);
    // Returns the buffer inside the object, not a copy: it lives as long as the object and changes
    // when the name is set.
    case CADPROP_NAME: return reinterpret_cast<intptr_t>(c->name);
    default:
      return 0;
  }
}

TARVEX_API int32_t EEL_SetCadLayerProp(void* cadLayer, int32_t id, intptr_t value) {
  CadLayer* c = cadLayerOf(cadLayer);
  if (c == nullptr) return -1;
  switch (id) {
    case CADPROP_FORCED_COLOUR: c->forcedColour = static_cast<uint32_t>(value); return 0;
    case CADPROP_SHOWN: c->visible = static_cast<int32_t>(value); return 0;
    case CADPROP_NAME: {
      const char* name = reinterpret_cast<const char*>(value);
      // Clearing first makes a null name an empty one and removes the tail of a longer old name.
      // The value must therefore not be this layer's own name pointer, which would be wiped before
      // it is read.
      std::memset(c->name, 0, sizeof(c->name));
      if (name != nullptr) std::strncpy(c->name, name, CAD_NAME_SIZE);
      return 0;
    }
    default:
      return -1;
  }
}

}  // extern "C"
