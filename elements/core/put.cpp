/* Putting elements into groups and keeping MERs: a put copies a record with
 * what it points to, appends the copy to a group and widens the group's MER;
 * the MER walk rebuilds group MERs from the leaves upward. */
#include <cstring>

#include "records.h"
#include "tarvex09.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_properties.h"
#include "tarvex_messages.h"

namespace tarvex::eel {
namespace {

// Widens just the direct parent; groups further up are not touched here. An element whose class
// keeps no MER, such as hotspot data, leaves the parent as it was.
void widenParent(GroupElement* parent, ElementRecord* e) {
  if (parent == nullptr) return;
  if (const Mer* m = storedMer(e)) EEL_ExpandMer(&parent->mer, m);
}

// A copy of a record of class cls with what it owns, appended to parent.
ElementRecord* putCopy(GroupElement* parent, const ElementRecord* src, int32_t cls) {
  if (src == nullptr || typeClass(src->type) != cls) return nullptr;
  const ClassOps* ops = classOps(cls);
  ElementRecord* e = EEL_AllocObject(src->type);
  if (e == nullptr || ops == nullptr) return nullptr;
  // The header is left out of the copy, so the type and the still empty list links set up by
  // EEL_AllocObject survive. After this line the copy's owned pointers still point at the source's
  // memory, until dupOwned replaces them.
  std::memcpy(reinterpret_cast<char*>(e) + sizeof(ElementRecord),
              reinterpret_cast<const char*>(src) + sizeof(ElementRecord), ops->size - sizeof(ElementRecord));
  e->flags = (e->flags & ~ELF_MASK) | (src->flags & ELF_MASK);
  // A failed dupOwned has already put a copy or null in every owned field, so freeing the
  // half-made record cannot release memory of the source.
  if (ops->dupOwned != nullptr && !ops->dupOwned(e)) {
    MSG_LogMsg_Named(-1, MSG_OBJECT_DATA_MEMORY, 0, 0, "eelput", __LINE__);
    EEL_FreeObject(e);
    return nullptr;
  }
  EEL_AppendObject(parent, e);
  widenParent(parent, e);
  return e;
}

inline void expandMer(Mer& mer, const Mer& other) {
  if (merEmpty(&other)) return;
  if (merEmpty(&mer)) {
    mer = other;
    return;
  }
  if (other.xmin < mer.xmin) mer.xmin = other.xmin;
  if (other.xmax > mer.xmax) mer.xmax = other.xmax;
  if (other.ymin < mer.ymin) mer.ymin = other.ymin;
  if (other.ymax > mer.ymax) mer.ymax = other.ymax;
}

// The element map of a layer, or of a layer view.
const MapRecord* mapOfContext(void* context) {
  if (context == nullptr) return nullptr;
  // The context pointer may be either kind, so it is tried in the second argument place first, and
  // in the first place when that gives no map.
  if (const auto* map = tarvex::tslViewGet<VPROP_MAP>(nullptr, context))
    return map;
  return tarvex::tslViewGet<VPROP_MAP>(context, nullptr);
}

// The stored MER of a formatted-text element recomputed by its text object.
int32_t calcFormattedTextMer(ElementRecord* e, const MapRecord* map) {
  auto* f = reinterpret_cast<FormattedTextElement*>(e);
  if (f->textObject == nullptr) return -1;
  // The text object writes into a local rectangle, so a failed call leaves the stored MER as it
  // was.
  MplRect out = toRect(f->mer);
  if (ETX_ObjGetMer(f->textObject, f->placement.x, f->placement.y, f->placement.scaleX, f->placement.scaleY,
                    f->placement.rotation, map, &out) != 0)
    return -1;
  f->mer = toMer(out);
  return 0;
}

}  // namespace
}  // namespace tarvex::eel

using namespace tarvex::eel;

extern "C" {

TARVEX_API ElementRecord* EEL_PutLine(GroupElement* parent, const LineElement* source, void*) {
  return putCopy(parent, &source->hdr, ELC_LINE);
}
TARVEX_API ElementRecord* EEL_PutArc(GroupElement* parent, const ArcElement* source, void*) {
  return putCopy(parent, &source->hdr, ELC_ARC);
}
TARVEX_API ElementRecord* EEL_PutArrow(GroupElement* parent, const ArrowElement* source, void*) {
  return putCopy(parent, &source->hdr, ELC_ARROW);
}
TARVEX_API ElementRecord* EEL_PutEllipse(GroupElement* parent, const EllipseElement* source, void*) {
  return putCopy(parent, &source->hdr, ELC_ELLIPSE);
}
TARVEX_API ElementRecord* EEL_PutText(GroupElement* parent, const TextElement* source, void*) {
  return putCopy(parent, &source->hdr, ELC_TEXT);
}
TARVEX_API ElementRecord* EEL_PutAnnotn(GroupElement* parent, const AnnotationElement* source, void*) {
  return putCopy(parent, &source->hdr, ELC_ANNOTATION);
}
TARVEX_API ElementRecord* EEL_PutIcon(GroupElement* parent, const IconElement* source, void*) {
  return putCopy(parent, &source->hdr, ELC_ICON);
}
TARVEX_API ElementRecord* EEL_PutHotspot(GroupElement* parent, const HotspotDataElement* source, void*) {
  return putCopy(parent, &source->hdr, ELC_HOTSPOT_DATA);
}
TARVEX_API ElementRecord* EEL_PutPolyline(GroupElement* parent, const PolylineElement* source, void*) {
  return putCopy(parent, &source->hdr, ELC_POLYLINE);
}
TARVEX_API ElementRecord* EEL_PutPolygon(GroupElement* parent, const PolygonElement* source, void*) {
  return putCopy(parent, &source->hdr, ELC_POLYGON);
}
TARVEX_API ElementRecord* EEL_PutPaste(GroupElement* parent, const PasteElement* source, void*) {
  return putCopy(parent, &source->hdr, ELC_PASTE);
}

// Copies a group without its children. The template's MER is taken over as it stands, so the new
// group may cover more than the children later put into it; those puts can widen it but not shrink
// it.
TARVEX_API GroupElement* EEL_PutGroupHdr(GroupElement* parent, const GroupElement* templ) {
  if (templ == nullptr || typeClass(templ->hdr.type) != ELC_GROUP) return nullptr;
  auto* g = reinterpret_cast<GroupElement*>(EEL_AllocObject(templ->hdr.type));
  if (g == nullptr) return nullptr;
  g->hdr.flags = (g->hdr.flags & ~ELF_MASK) | (templ->hdr.flags & ELF_MASK);
  g->mer = templ->mer;
  g->groupFlags = templ->groupFlags;
  g->name = templ->name;
  if (!classOps(ELC_GROUP)->dupOwned(&g->hdr)) {
    MSG_LogMsg_Named(-1, MSG_OBJECT_DATA_MEMORY, 0, 0, "eelput", __LINE__);
    EEL_FreeObject(&g->hdr);
    return nullptr;
  }
  EEL_AppendObject(parent, &g->hdr);
  widenParent(parent, &g->hdr);
  return g;
}

TARVEX_API ElementRecord* EEL_PutObject(GroupElement* parent, const ElementRecord* source, void* reserved) {
  if (source == nullptr) return nullptr;
  switch (typeClass(source->type)) {
    case ELC_GROUP: {
      const auto* src = reinterpret_cast<const GroupElement*>(source);
      auto* g = reinterpret_cast<GroupElement*>(EEL_AllocObject(source->type));
      if (g == nullptr) return nullptr;
      g->hdr.flags = (g->hdr.flags & ~ELF_MASK) | (source->flags & ELF_MASK);
      g->groupFlags = src->groupFlags;
      // Children are copied by recursion into g, which starts with an empty MER that the nested
      // puts widen. The null that a formatted text child gives is accepted, so such a child is
      // left out of the copy while the rest goes on.
      for (const ElementRecord* c = src->firstChild; c != nullptr; c = c->next) {
        if (EEL_PutObject(g, c, reserved) == nullptr && typeClass(c->type) != ELC_FORMATTED_TEXT) {
          // g is not yet in the parent's list, so destroying it removes the partial copy and
          // leaves the parent untouched.
          EEL_DestroyObject(&g->hdr);
          return nullptr;
        }
      }
      // Linking comes after the children: the parent is widened by the finished MER, and a group
      // put into itself is not met again by the loop over its own children.
      EEL_AppendObject(parent, &g->hdr);
      widenParent(parent, &g->hdr);
      return &g->hdr;
    }
    case ELC_LINE:
    case ELC_ARC:
    case ELC_ARROW:
    case ELC_ELLIPSE:
    case ELC_TEXT:
    case ELC_ANNOTATION:
    case ELC_ICON:
    case ELC_HOTSPOT_DATA:
    case ELC_POLYLINE:
    case ELC_POLYGON:
    case ELC_PASTE:
      return putCopy(parent, source, typeClass(source->type));
    default:
      return nullptr;
  }
}

TARVEX_API int32_t EEL_StoreObject(GroupElement* group, ElementRecord* element, const MapRecord* map) {
  if (element == nullptr) return 0;
  // The element itself goes into the group, not a copy. Its MER is recomputed before the append
  // because widenParent reads the stored one.
  EEL_CalcObjectMer(map, element);
  EEL_AppendObject(group, element);
  widenParent(group, element);
  return 0;
}

TARVEX_API Mer* EEL_InitMer(Mer* mer) {
  if (mer != nullptr) setMerEmpty(mer);
  return mer;
}

TARVEX_API void EEL_ExpandMer(Mer* mer, const Mer* other) {
  if (mer == nullptr || other == nullptr || merEmpty(other)) return;
  // An empty MER takes the other over whole, as its marker values are no coordinates to compare.
  // Otherwise x 0 to 10 widened by x 5 to 20 becomes 0 to 20.
  if (merEmpty(mer)) {
    *mer = *other;
    return;
  }
  if (other->xmin < mer->xmin) mer->xmin = other->xmin;
  if (other->xmax > mer->xmax) mer->xmax = other->xmax;
  if (other->ymin < mer->ymin) mer->ymin = other->ymin;
  if (other->ymax > mer->ymax) mer->ymax = other->ymax;
}

TARVEX_API int32_t EEL_GetObjectMer(ElementRecord* element, Mer* out, const MapRecord* map) {
  if (element == nullptr) return -1;
  // Success without writing out: the callers here set their MER empty beforehand, so that this
  // case reads as an empty box.
  if (element->type == ELT_NONE) return 0;
  Mer* stored = storedMer(element);
  if (stored == nullptr) return -1;
  const int32_t cls = typeClass(element->type);
  if (cls == ELC_GROUP) {
    auto* g = reinterpret_cast<GroupElement*>(element);
    if (g->groupFlags & GRF_HOT) {
      // Recomputed now, a mask group included: its stored MER is the answer
      // (asking the first child again would recompute each nested hotspot
      // group once more per level, which grows exponentially with depth).
      g->groupFlags &= ~GRF_HOT;
      EEL_CalcGroupMer(map, g);
      // The flag is off during the recompute, so a nested request for this same group would not
      // start it again. It must be back on for the next request to recompute.
      g->groupFlags |= GRF_HOT;
    } else if ((g->groupFlags & GRF_MSK) && g->firstChild != nullptr) {
      // The inner result is not checked: if the first child has no MER, out keeps what the caller
      // put there and the answer is still 0.
      if (out != nullptr) EEL_GetObjectMer(g->firstChild, out, map);
      return 0;
    }
  } else if (map != nullptr && (cls == ELC_ANNOTATION || cls == ELC_ICON)) {
    classOps(cls)->calcMer(element, map);
  } else if (cls == ELC_FORMATTED_TEXT) {
    auto* f = reinterpret_cast<FormattedTextElement*>(element);
    if (f->textObject != nullptr && ETX_ObjIs(f->textObject, 1) != 0) calcFormattedTextMer(element, map);
  }
  if (out != nullptr) *out = *stored;
  return 0;
}

TARVEX_API int32_t EEL_GetObjectMerInDSP(ElementRecord* element, MplRect* out, const MapRecord* map) {
  Mer m;
  setMerEmpty(&m);
  if (EEL_GetObjectMer(element, &m, map) != 0 || out == nullptr) return -1;
  MplRect d{};
  const MplRect x = toRect(m);
  MPL_XWORKtoDISP(&x, &d, map);
  MplPoint a{d.x0, d.y0}, b{d.x1, d.y1};
  MPL_PT_Center(&a, map);
  MPL_PT_Center(&b, map);
  // Two pixels round it, kept within 32 bits at the coordinates' ends.
  out->x0 = mpl_Int64ToInt32Sat(int64_t{std::min(a.x, b.x)} - 2);
  // The map conversion can swap the corners, so they are put in order here: a.x = 100 and b.x = 40
  // give x0 = 38 and x1 = 102.
  out->x1 = mpl_Int64ToInt32Sat(int64_t{std::max(a.x, b.x)} + 2);
  out->y0 = mpl_Int64ToInt32Sat(int64_t{std::min(a.y, b.y)} - 2);
  out->y1 = mpl_Int64ToInt32Sat(int64_t{std::max(a.y, b.y)} + 2);
  return 0;
}

TARVEX_API void EEL_GetObjectCenter(ElementRecord* element, MplPoint* out, const MapRecord* map) {
  if (out == nullptr) return;
  Mer m;
  setMerEmpty(&m);
  if (EEL_GetObjectMer(element, &m, map) != 0) return;
  // The width is taken in 64 bits because a box from -2000000000 to 2000000000 is wider than 32
  // bits hold. Halving rounds towards the minimum: 10 to 15 gives 12. An empty MER gives the empty
  // marker for both coordinates.
  out->x = static_cast<int32_t>(m.xmin + (int64_t{m.xmax} - m.xmin) / 2);
  out->y = static_cast<int32_t>(m.ymin + (int64_t{m.ymax} - m.ymin) / 2);
}

TARVEX_API int32_t EEL_Callback_CalcMer(void* context, ElementRecord* element, void* data, EnumState* state) {
  if (element == nullptr) return 0;
  const auto* map = static_cast<const MapRecord*>(context);
  // This call comes as the walk enters a group. Emptying the MER here lets the children rebuild
  // it, so it can also shrink; the group's later call then passes the result up.
  if (state != nullptr && state->inGroupCall) {
    if (GroupElement* g = asGroup(element)) setMerEmpty(&g->mer);
    return 0;
  }
  const int32_t cls = typeClass(element->type);
  // data points to the recompute switch: EEL_CalcObjectMer passes 1, so elements are measured
  // again, while EEL_CalcGroupMer passes 0 and skips this step. Groups are excluded because their
  // MER comes from their children.
  if (data != nullptr && *static_cast<const int32_t*>(data) != 0 && cls != ELC_GROUP) {
    if (cls == ELC_FORMATTED_TEXT) {
      calcFormattedTextMer(element, map);
    } else {
      const ClassOps* ops = classOps(cls);
      if (ops == nullptr || ops->calcMer == nullptr) return 0;
      ops->calcMer(element, map);
    }
  }
  Mer m;
  setMerEmpty(&m);
  if (isWalkGroup(element)) {
    // This walk has just rebuilt the group from its children: its stored
    // MER is read as it is (asking again would walk a hotspot group anew
    // at every level above it).
    // A mask group takes its first child's MER, which the walk has just
    // rebuilt as well.
    auto* g = reinterpret_cast<GroupElement*>(element);
    if ((g->groupFlags & GRF_MSK) != 0 && g->firstChild != nullptr) {
      const Mer* first = storedMer(g->firstChild);
      if (first == nullptr) return 0;
      g->mer = *first;
    }
    m = g->mer;
  } else if (merHoldsAsStored(cls)) {
    m = *classOps(cls)->mer(element);  // nothing to recompute when read
  } else if (EEL_GetObjectMer(element, &m, map) != 0) {
    return 0;
  }
  if (state != nullptr && state->currentGroup != nullptr)
    if (GroupElement* g = asGroup(state->currentGroup)) expandMer(g->mer, m);
  return 0;
}

TARVEX_API int32_t EEL_Callback_BuildMer(void* context, ElementRecord* element, void* data, EnumState*) {
  if (element == nullptr || data == nullptr) return 0;
  Mer m;
  setMerEmpty(&m);
  // data is the running union, which the caller must have set empty before the walk, as
  // EEL_GetSelectedObjectsMer does.
  if (EEL_GetObjectMer(element, &m, mapOfContext(context)) == 0) EEL_ExpandMer(static_cast<Mer*>(data), &m);
  return 0;
}

TARVEX_API void EEL_CalcObjectMer(const MapRecord* map, ElementRecord* element) {
  if (element == nullptr) return;
  int32_t recompute = 1;
  EEL_EnumerateMapptr(const_cast<MapRecord*>(map), element, 0x79BC, EEL_Callback_CalcMer, &recompute);
}

TARVEX_API void EEL_CalcGroupMer(const MapRecord* map, GroupElement* group) {
  if (group == nullptr) return;
  if ((group->groupFlags & GRF_MSK) && group->firstChild != nullptr) {
    // The first child's MER has just been recomputed: read it as stored.
    EEL_CalcObjectMer(map, group->firstChild);
    // A first child of no type or without a stored MER leaves the mask group's own MER unchanged.
    if (group->firstChild->type == ELT_NONE) return;
    if (const Mer* first = storedMer(group->firstChild)) group->mer = *first;
    return;
  }
  if (!isWalkGroup(&group->hdr)) {
    // Hotspot groups are single elements to the walk: their MER is the
    // union of their undeleted visible children's stored MERs.
    setMerEmpty(&group->mer);
    for (ElementRecord* c = group->firstChild; c != nullptr; c = c->next) {
      if ((c->flags & ELF_VISIBLE) == 0 || (c->flags & ELF_DELETED) != 0) continue;
      Mer m;
      setMerEmpty(&m);
      if (EEL_GetObjectMer(c, &m, map) == 0) EEL_ExpandMer(&group->mer, &m);
    }
    return;
  }
  // 0 keeps the elements' own computation switched off, so group MERs are rebuilt from what the
  // children hold. The group itself is emptied on entry and filled again by the same callback.
  int32_t recompute = 0;
  EEL_EnumerateMapptr(const_cast<MapRecord*>(map), &group->hdr, 0x79BC, EEL_Callback_CalcMer, &recompute);
}

TARVEX_API void EEL_ClipMer(ElementRecord* element, const MplRect* rect) {
  Mer* m = storedMer(element);
  if (m == nullptr || rect == nullptr) return;
  // Counted as an edit once both the MER and the rectangle exist, even when the rectangle cuts
  // nothing off. Clipping alters the stored box alone, so a later recompute from the points brings
  // the full extent back. For x, 0 to 100 against 20 to 60 leaves 20 to 60.
  noteElementChange();
  if (m->xmin < rect->x0) m->xmin = rect->x0;
  if (m->xmax > rect->x1) m->xmax = rect->x1;
  if (m->ymin < rect->y0) m->ymin = rect->y0;
  if (m->ymax > rect->y1) m->ymax = rect->y1;
}

TARVEX_API void EEL_GetElementMer(void* layerView, MplRect* outPage) {
  EdtDesc* desc = eel_GetEdtDesc(layerView);
  if (desc == nullptr || outPage == nullptr || desc->root == nullptr) return;
  const MapRecord* map = mapOfContext(layerView);
  Mer m;
  setMerEmpty(&m);
  EEL_GetObjectMer(&desc->root->hdr, &m, map);
  MplRect work{};
  const MplRect x = toRect(m);
  MPL_XWORKtoWORK(&x, &work);
  MPL_WORKtoPAGE(&work, outPage, map);
}

TARVEX_API void EEL_GetSelectedObjectsMer(void* layer, Mer* out) {
  EdtDesc* desc = eel_GetEdtDesc(layer);
  if (desc == nullptr || out == nullptr || desc->root == nullptr) return;
  // Set empty before the walk, so that a layer with no matching element gives an empty MER rather
  // than the caller's old value. Without a descriptor or root, out is not written at all.
  setMerEmpty(out);
  EEL_EnumerateObject(layer, &desc->root->hdr, 0x7234, EEL_Callback_BuildMer, out);
}

}  // extern "C"
