/* Vector objects for automation clients: free-standing elements made from
 * the caller's values, turned into hotspots, appended to and removed from
 * vector layers, walked and counted, and the active symbol placed.
 *
 * A free-standing element is linked into no group. Creators hand back such
 * elements; the caller owns one until it is appended to a layer or
 * destroyed. */
#include <cstddef>
#include <cstring>

#include "../core/obj_internal.h"
#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex06.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_properties.h"

namespace {

// The attribute blocks the callers give, copied over the element's fields
// from its width on: these fields lie in this order without gaps.
constexpr size_t kLineAttributes = 20;     // width, colour, style
constexpr size_t kPolygonAttributes = 24;  // width, line colour, fill colour, style
constexpr size_t kEllipseAttributes = 28;  // as the polygon's, then the rotation
static_assert(offsetof(LineElement, style) + sizeof(uint32_t) - offsetof(LineElement, width) == kLineAttributes);
static_assert(offsetof(PolygonElement, style) + sizeof(uint32_t) - offsetof(PolygonElement, width) ==
              kPolygonAttributes);
static_assert(offsetof(EllipseElement, rotation) + sizeof(int32_t) - offsetof(EllipseElement, width) ==
              kEllipseAttributes);

constexpr uint32_t kWalkMask = 0x713D;  // not deleted, hidden included, into groups

bool freeStanding(const ElementRecord* e) {
  return e != nullptr && e->next == nullptr && e->previous == nullptr && e->parent == nullptr;
}

/* A polygon of the rectangle's four corners: (x0, y0), (x0, y1), (x1, y1),
 * (x1, y0); null (the element freed) when memory runs out. */
PolygonElement* rectanglePolygon(int32_t type, const int32_t* rect) {
  auto* p = reinterpret_cast<PolygonElement*>(EEL_AllocObject(type));
  if (p == nullptr) return nullptr;
  auto* points = static_cast<MplPoint*>(tarvex::obj::call::rmmCallocName(4, sizeof(MplPoint), "vectobj", __LINE__));
  if (points == nullptr) {
    EEL_FreeObject(&p->hdr);
    return nullptr;
  }
  points[0] = MplPoint{rect[0], rect[1]};
  points[1] = MplPoint{rect[0], rect[3]};
  points[2] = MplPoint{rect[2], rect[3]};
  points[3] = MplPoint{rect[2], rect[1]};
  p->points = points;
  p->count = 4;
  return p;
}

ElementRecord* finish(ElementRecord* e) {
  if (e != nullptr) EEL_CalcObjectMer(nullptr, e);
  return e;
}

/* The layer's edit descriptor, for a vector layer with its data. */
EdtDesc* descOf(void* layer) {
  if (layer == nullptr || OBJ_GetClass(layer) != OBJCLASS_LAYER) return nullptr;
  if (DOC_GetProperty(layer, PROP_KIND) == DOC_LAYER_RASTER || DOC_GetProperty(layer, PROP_VECTOR_DATA) == 0) return nullptr;
  EdtDesc* desc = eel_GetEdtDesc(layer);
  return desc != nullptr && desc->root != nullptr ? desc : nullptr;
}

/* The editing tools allow an element of its type on the layer. */
bool permitted(void* layer, ElementRecord* element) {
  return layer != nullptr && element != nullptr &&
         EDT_CheckPermsByObject(nullptr, layer, EGF_GetObjectType(element), 1) != 0;
}

/* The map elements are stored in: the layer's map in the first document
 * window showing it, or in its default view. */
const MapRecord* storingMap(void* layer) {
  void* window = nullptr;
  if (void* windows = DOC_GetDocwins(layer)) {
    if (OBJ_ListGetCount(windows) > 0) window = OBJ_ListGetObject(windows, 0);
    OBJ_DestroyObject(windows);
  }
  return tarvex::tslViewGet<VPROP_MAP>(window, layer);
}

struct Walk {
  ElementRecord* after = nullptr;  // Next: the element to pass
  bool passed = false;
  ElementRecord* found = nullptr;
  int32_t count = 0;
  bool counting = false;
};

int32_t walkStep(void*, ElementRecord* element, void* data, EnumState* state) {
  auto* w = static_cast<Walk*>(data);
  if (element == nullptr) {  // the final report: every walk starts afresh
    w->passed = false;
    return 0;
  }
  if (w->counting) {
    ++w->count;
    return 0;
  }
  if (w->after == nullptr || w->passed) {
    w->found = element;
    state->stop = 1;
  } else if (element == w->after) {
    w->passed = true;
  }
  return 0;
}

}  // namespace

extern "C" {

TARVEX_API ElementRecord* TSL_CreateLineObject(const int32_t* rect, const void* attributes) {
  if (rect == nullptr || attributes == nullptr) return nullptr;
  auto* l = reinterpret_cast<LineElement*>(EEL_AllocObject(ELT_LINE));
  if (l == nullptr) return nullptr;
  l->start = MplPoint{rect[0], rect[1]};
  l->end = MplPoint{rect[2], rect[3]};
  std::memcpy(&l->width, attributes, kLineAttributes);
  return finish(&l->hdr);
}

TARVEX_API ElementRecord* TSL_CreateBoxObject(const int32_t* rect, const void* attributes) {
  if (rect == nullptr || attributes == nullptr) return nullptr;
  PolygonElement* p = rectanglePolygon(ELT_RECTANGLE, rect);
  if (p == nullptr) return nullptr;
  std::memcpy(&p->width, attributes, kPolygonAttributes);
  return finish(&p->hdr);
}

TARVEX_API ElementRecord* TSL_CreateEllipseObject(const int32_t* rect, const void* attributes) {
  if (rect == nullptr || attributes == nullptr) return nullptr;
  auto* e = reinterpret_cast<EllipseElement*>(EEL_AllocObject(ELT_ELLIPSE));
  if (e == nullptr) return nullptr;
  // The bounding rectangle as centre and corner, in 64 bits: any corners fit.
  const int64_t cx = (static_cast<int64_t>(rect[0]) + rect[2]) / 2;
  const int64_t cy = (static_cast<int64_t>(rect[1]) + rect[3]) / 2;
  const int64_t rx = (static_cast<int64_t>(rect[2]) - rect[0]) / 2;
  const int64_t ry = (static_cast<int64_t>(rect[3]) - rect[1]) / 2;
  e->centre = MplPoint{static_cast<int32_t>(cx), static_cast<int32_t>(cy)};
  e->corner = MplPoint{static_cast<int32_t>(cx + (rx < 0 ? -rx : rx)), static_cast<int32_t>(cy + (ry < 0 ? -ry : ry))};
  std::memcpy(&e->width, attributes, kEllipseAttributes);
  return finish(&e->hdr);
}

TARVEX_API ElementRecord* TSL_CreateIconObject(const int32_t* point, const int32_t* icon) {
  if (point == nullptr || icon == nullptr) return nullptr;
  auto* i = reinterpret_cast<IconElement*>(EEL_AllocObject(ELT_ICON));
  if (i == nullptr) return nullptr;
  i->position = MplPoint{point[0], point[1]};
  i->iconId = static_cast<uint32_t>(*icon);
  return finish(&i->hdr);
}

TARVEX_API ElementRecord* TSL_CreateTextObject(const int32_t* point, const char* text,
                                               const TextAttributes* attributes) {
  if (point == nullptr || text == nullptr || attributes == nullptr) return nullptr;
  auto* t = reinterpret_cast<TextElement*>(EEL_AllocObject(ELT_TEXT));
  if (t == nullptr) return nullptr;
  const size_t n = std::strlen(text);
  auto* copy = static_cast<char*>(tarvex::obj::call::rmmCallocName(1, static_cast<uint32_t>(n + 1), "vectobj", __LINE__));
  if (copy == nullptr) {
    EEL_FreeObject(&t->hdr);
    return nullptr;
  }
  std::memcpy(copy, text, n + 1);
  t->position = MplPoint{point[0], point[1]};
  t->text = copy;
  t->attr = *attributes;
  return finish(&t->hdr);
}

TARVEX_API ElementRecord* TSL_CreateEraseAreaObject(const int32_t* rect) {
  if (rect == nullptr) return nullptr;
  PolygonElement* p = rectanglePolygon(ELT_POLYGON, rect);
  if (p == nullptr) return nullptr;
  p->width = Measurement{};
  p->lineColour = 0;
  p->fillColour = 0;
  // Bits 0-16 as an erase area has them (fill style 2, bit 14); bits 17-31
  // as the engine made them.
  p->style = (p->style & ~0x1FFFFu) | (2u << 8) | (1u << 14);
  return finish(&p->hdr);
}

TARVEX_API int32_t TSL_AppendVectorObject(void* layer, ElementRecord* element) {
  if (!permitted(layer, element)) return 0;
  EdtDesc* desc = descOf(layer);
  if (desc == nullptr || !freeStanding(element)) return 0;
  EEL_StoreObject(desc->root, element, storingMap(layer));
  element->flags &= ~0x40u;
  element->flags |= 0x20u;
  desc->dirty = 1;
  EEL_FlushUndoList(layer);
  EEL_FlushRedoList(layer);
  return 1;
}

TARVEX_API int32_t TSL_RemoveVectorObject(void* layer, ElementRecord* element) {
  if (!permitted(layer, element)) return 0;
  EdtDesc* desc = descOf(layer);
  if (desc == nullptr) return 0;
  EEL_DeleteObject(element);
  desc->dirty = 1;
  return 1;
}

TARVEX_API int32_t TSL_DestroyVectorObject(ElementRecord* element) {
  if (!freeStanding(element)) return -1;
  EEL_DestroyObject(element);  // a group with its members
  return 0;
}

TARVEX_API GroupElement* TSL_ConvertObjectToHotspot(ElementRecord* element, const char* id, const char* data) {
  if (!freeStanding(element)) return nullptr;
  auto* group = reinterpret_cast<GroupElement*>(EEL_AllocObject(ELT_GROUP));
  if (group == nullptr) return nullptr;
  EEL_SetGroupFlags(group, 23);
  // The group keeps its own copy of the id (cut to 40 characters): the
  // caller's text may be a constant or freed by the caller.
  if (id != nullptr) {
    const size_t n = strnlen(id, 40);
    group->name = static_cast<char*>(tarvex::obj::call::rmmCallocName(1, static_cast<uint32_t>(n + 1), "vectobj", __LINE__));
    if (group->name == nullptr) {
      EEL_FreeObject(&group->hdr);
      return nullptr;
    }
    std::memcpy(group->name, id, n);
    group->name[n] = '\0';
  }
  // The hotspot element goes in as a copy of a temporary one holding the
  // caller's data, which stays the caller's.
  HotspotDataElement temp{};
  temp.hdr.type = ELT_HOTSPOT_DATA;
  temp.data = const_cast<char*>(data);
  temp.length = data != nullptr ? static_cast<uint32_t>(std::strlen(data) + 1) : 0;
  if (EEL_PutHotspot(group, &temp, nullptr) == nullptr) {
    EEL_FreeObject(&group->hdr);
    return nullptr;
  }
  EEL_AppendObject(group, element);
  Mer m{};
  if (EEL_GetObjectMer(element, &m, nullptr) == 0) EEL_ExpandMer(&group->mer, &m);
  return group;
}

TARVEX_API int32_t TSL_PlaceSymbol(void* window, void* layer, const int32_t* point) {
  if (window == nullptr || layer == nullptr || point == nullptr) return -1;
  const auto* session = static_cast<const SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0));
  void* symbolLayer = session != nullptr ? session->activeSymbolLayer : nullptr;
  return EDT_PlaceSymbol(window, layer, symbolLayer, point[0], point[1]) != nullptr ? 0 : -1;
}

TARVEX_API int32_t TSL_GetFirstVectorObject(void* layer, ElementRecord** element) {
  if (element != nullptr) *element = nullptr;
  EdtDesc* desc = descOf(layer);
  if (desc == nullptr || element == nullptr) return -1;
  Walk w;
  EEL_EnumerateObject(nullptr, &desc->root->hdr, kWalkMask, walkStep, &w);
  *element = w.found;
  return 0;
}

TARVEX_API int32_t TSL_GetNextVectorObject(void* layer, ElementRecord* after, ElementRecord** element) {
  if (element != nullptr) *element = nullptr;
  EdtDesc* desc = descOf(layer);
  if (desc == nullptr || element == nullptr || after == nullptr) return -1;
  Walk w;
  w.after = after;
  EEL_EnumerateObject(nullptr, &desc->root->hdr, kWalkMask, walkStep, &w);
  *element = w.found;
  return 0;
}

TARVEX_API int32_t TSL_GetVectorObjectCount(void* layer, int32_t* count) {
  if (count != nullptr) *count = 0;
  EdtDesc* desc = descOf(layer);
  if (desc == nullptr || count == nullptr) return -1;
  Walk w;
  w.counting = true;
  EEL_EnumerateObject(nullptr, &desc->root->hdr, kWalkMask, walkStep, &w);
  *count = w.count;
  return 0;
}

}  // extern "C"
