/* Deep copies of elements that belong to no list yet: plain copies on the
 * same layer, copies for a layer of another kind (elements the kind refuses
 * are left out and empty groups dropped), and copies carried from one view
 * into another, every coordinate, rectangle and length converted through
 * page coordinates and colours, widths and fills adapted to the target. */
#include <cstring>

#include "edit.h"
#include "tarvex09.h"
#include "tarvex17.h"
#include "tarvex_messages.h"

namespace tarvex::eel {
namespace {

// Builds new element records in two ways: a plain recursive copy that keeps whatever can be
// copied, and a filtered one that asks the target kind's permissions first and converts what it
// keeps. Both rest on one routine that duplicates a single record with its owned data and leaves
// group children to the caller, since the two ways choose children differently. Conversion and
// recolouring run after that on the fresh copy, so the source is only read. Each call returns an
// unlinked element or null, and a failure inside a group costs that child, not the whole group.
constexpr uint32_t kFillBits = 0x700u;

void logNoMemory(int line) { MSG_LogMsg_Named(-1, MSG_OBJECT_MEMORY_FAILED, 0, 0, "eelcopy", line); }

// A string of the record (a null one gives an empty string).
bool copyString(char*& field) {
  // The length includes the closing zero, so "abc" takes 4 bytes and a null field takes 1.
  const char* src = field != nullptr ? field : "";
  const size_t n = std::strlen(src) + 1;
  // The field still holds the source's pointer after the byte copy. Clearing it before the
  // allocation means that a failure leaves null, and freeing the half-made copy cannot reach the
  // source's string.
  field = nullptr;
  auto* copy = static_cast<char*>(RMM_AllocName(static_cast<uint32_t>(n), 1, "eelcopy", __LINE__));
  if (copy == nullptr) return false;
  std::memcpy(copy, src, n);
  field = copy;
  return true;
}

// A copy of one record without children; owned data duplicated.
ElementRecord* copyRecord(const ElementRecord* src) {
  // The class table gives the record's size and its routine for owned data. A type without an
  // entry, like the area tool, gives null here with nothing logged.
  const ClassOps* ops = opsOf(src);
  if (ops == nullptr || src->type == ELT_AREA_TOOL) return nullptr;
  auto* e = static_cast<ElementRecord*>(RMM_CallocName(1, static_cast<uint32_t>(ops->size), "eelcopy", __LINE__));
  if (e == nullptr) {
    logNoMemory(__LINE__);
    return nullptr;
  }
  // After this the copy shares each owned pointer with its source. The switch below has to replace
  // them, so a class that gains owned data needs a dupOwned or a case of its own.
  std::memcpy(e, src, ops->size);
  // The copied links would otherwise point into the source's list and parent.
  e->previous = e->next = e->parent = nullptr;
  bool ok = true;
  switch (ops->cls) {
    case ELC_GROUP: {
      auto* g = reinterpret_cast<GroupElement*>(e);
      // Cleared before anything can fail, so that freeing this copy never walks the source's
      // children. The callers append the copied children themselves.
      g->firstChild = g->lastChild = nullptr;
      ok = ops->dupOwned(e);
      break;
    }
    case ELC_TEXT: ok = copyString(reinterpret_cast<TextElement*>(e)->text); break;
    case ELC_ANNOTATION: ok = copyString(reinterpret_cast<AnnotationElement*>(e)->note); break;
    case ELC_FORMATTED_TEXT: {
      auto* f = reinterpret_cast<FormattedTextElement*>(e);
      // An element without a text object is copied as it is; only a clone that comes back null
      // counts as failure.
      if (f->textObject != nullptr) {
        f->textObject = ETX_ObjClone(f->textObject);
        ok = f->textObject != nullptr;
      }
      break;
    }
    default:
      if (ops->dupOwned != nullptr) ok = ops->dupOwned(e);
      break;
  }
  if (!ok) {
    logNoMemory(__LINE__);
    EEL_FreeObject(e);
    return nullptr;
  }
  return e;
}

// Recurses through groups and appends children in source order. The walk tests no flags, so
// deleted children are copied too, and a group whose children all fail is still returned, empty.
ElementRecord* copyDeep(const ElementRecord* src) {
  if (src == nullptr) return nullptr;
  ElementRecord* e = copyRecord(src);
  if (e == nullptr) return nullptr;
  if (GroupElement* g = asGroup(e)) {
    for (const ElementRecord* c = reinterpret_cast<const GroupElement*>(src)->firstChild; c != nullptr;
         c = c->next) {
      // A child that cannot be copied is left out.
      if (ElementRecord* child = copyDeep(c)) EEL_AppendObject(g, child);
    }
  }
  return e;
}

// A layer kind may refuse an element whose operation is not usable on it.
bool refused(const ElementRecord* e, int32_t layerKind) {
  // The permission table has its own index, so the element type is translated first; an answer of
  // zero means refused.
  return eel_PermsAllowKind(EEL_OBJTYPEtoPermsIndex(e->type), layerKind) == 0;
}

// The conversion of coordinates from one view to another. Without both
// maps there is nothing to convert through: values stay as they are (the
// copy is still adapted to the target kind).
struct ViewMaps {
  const MapRecord* source;
  const MapRecord* target;
  bool identity() const { return source == nullptr || target == nullptr; }
};

// Goes from the source's extended work coordinates to the page with the source map, then back to
// work coordinates with the target map. The page is the space both views share, so swapping the
// maps would convert the wrong way.
MplPoint convertPoint(const MplPoint& p, const ViewMaps& m) {
  if (m.identity()) return p;
  MplPoint work{}, page{}, back{}, out{};
  MPL_PT_XWORKtoWORK(&p, &work);
  MPL_PT_WORKtoPAGE(&work, &page, m.source);
  MPL_PT_PAGEtoWORK(&page, &back, m.target);
  MPL_PT_WORKtoXWORK(&back, &out);
  return out;
}

void convertPoints(MplPoint* pts, uint32_t n, const ViewMaps& m) {
  if (pts == nullptr) return;
  for (uint32_t i = 0; i < n; ++i) pts[i] = convertPoint(pts[i], m);
}

MplRect convertRect(const MplRect& r, const ViewMaps& m) {
  if (m.identity()) return r;
  MplRect work{}, page{}, back{}, out{};
  MPL_XWORKtoWORK(&r, &work);
  MPL_WORKtoPAGE(&work, &page, m.source);
  MPL_PAGEtoWORK(&page, &back, m.target);
  MPL_WORKtoXWORK(&back, &out);
  return out;
}

void convertMer(Mer* mer, const ViewMaps& m) {
  // An empty MER has no extent to convert and keeps its empty marking; scaling its bounds could
  // make it look filled.
  if (mer == nullptr || merEmpty(mer)) return;
  *mer = toMer(convertRect(toRect(*mer), m));
}

double convertLength(double v, const ViewMaps& m) {
  if (m.identity()) return v;
  double work = 0, page = 0, back = 0, out = 0;
  MPL_DBL_XWORKtoWORK(&v, &work);
  MPL_DBL_WORKtoPAGE(&work, &page, m.source);
  MPL_DBL_PAGEtoWORK(&page, &back, m.target);
  MPL_DBL_WORKtoXWORK(&back, &out);
  // A converted length that is infinite or not a number becomes 0, so it does not spread into
  // radii, widths or scales.
  return std::isfinite(out) ? out : 0.0;
}

void convertMeasure(Measurement& w, const ViewMaps& m) {
  // Only a value in unit 0 follows the change of view; in another unit the number stays as it is.
  if (w.unit == 0) w.value = convertLength(w.value, m);
}

bool greyKind(int32_t kind) { return kind == 4 || kind == 6 || kind == 7; }

// Colour 0 becomes 0xC0C0C0 and other colours stay. Fill patterns 1 and 2 become 3 with the
// remaining style bits kept: style 0x105 has pattern 1, so it turns into 0x305.
void greyShape(uint32_t& lineColour, uint32_t& fillColour, uint32_t& style) {
  if (lineColour == 0) lineColour = 0xC0C0C0;
  if (fillColour == 0) fillColour = 0xC0C0C0;
  const uint32_t fill = (style & kFillBits) >> 8;
  if (fill == 1 || fill == 2) style = (style & ~kFillBits) | (3u << 8);
}

// Converts one leaf copy in place.
void convertLeaf(ElementRecord* e, const ViewMaps& m, int32_t kind) {
  const bool grey = greyKind(kind);
  // The stored MER is converted by itself, not recomputed from the geometry, so it must go through
  // the same maps as the points below.
  convertMer(storedMer(e), m);
  switch (typeClass(e->type)) {
    case ELC_ARC: {
      auto* a = reinterpret_cast<ArcElement*>(e);
      a->centre = convertPoint(a->centre, m);
      // The radii are whole numbers in the record, so the converted length is saturated to 32 bits
      // instead of overflowing.
      a->rx = satd(convertLength(a->rx, m));
      a->ry = satd(convertLength(a->ry, m));
      convertMeasure(a->width, m);
      // Comes after the conversion, which would otherwise be wasted or undone; only the value is
      // cleared and the unit stays.
      if (grey) a->width.value = 0;
      break;
    }
    case ELC_LINE: {
      auto* l = reinterpret_cast<LineElement*>(e);
      l->start = convertPoint(l->start, m);
      l->end = convertPoint(l->end, m);
      convertMeasure(l->width, m);
      if (grey) l->width.value = 0;
      break;
    }
    case ELC_ELLIPSE: {
      auto* l = reinterpret_cast<EllipseElement*>(e);
      l->centre = convertPoint(l->centre, m);
      l->corner = convertPoint(l->corner, m);
      convertMeasure(l->width, m);
      if (grey) {
        greyShape(l->lineColour, l->fillColour, l->style);
        l->width.value = 0;
      }
      break;
    }
    case ELC_ARROW: {
      auto* a = reinterpret_cast<ArrowElement*>(e);
      // The barbs are stored points, not derived on drawing here, so they move together with the
      // ends to keep the head attached to the shaft.
      for (MplPoint* p : {&a->start, &a->tip, &a->tipBarb1, &a->tipBarb2, &a->startBarb1, &a->startBarb2})
        *p = convertPoint(*p, m);
      convertMeasure(a->width, m);
      convertMeasure(a->headSize, m);
      if (grey) {
        a->style &= ~ELS_ARROW_SOLID;
        a->width.value = 0;
      }
      break;
    }
    case ELC_POLYLINE: {
      auto* p = reinterpret_cast<PolylineElement*>(e);
      // Writes into the point array in place, which is why the array must already be the copy's
      // own.
      convertPoints(p->points, p->count, m);
      convertMeasure(p->width, m);
      if (grey) p->width.value = 0;
      break;
    }
    case ELC_POLYGON: {
      auto* p = reinterpret_cast<PolygonElement*>(e);
      convertPoints(p->points, p->count, m);
      convertMeasure(p->width, m);
      if (grey) {
        greyShape(p->lineColour, p->fillColour, p->style);
        p->width.value = 0;
      }
      break;
    }
    case ELC_TEXT: {
      auto* t = reinterpret_cast<TextElement*>(e);
      t->position = convertPoint(t->position, m);
      convertMeasure(t->attr.height, m);
      convertMeasure(t->attr.width, m);
      break;
    }
    case ELC_ANNOTATION: {
      auto* a = reinterpret_cast<AnnotationElement*>(e);
      a->position = convertPoint(a->position, m);
      convertMeasure(a->height, m);
      convertMeasure(a->width, m);
      break;
    }
    case ELC_PASTE: {
      auto* p = reinterpret_cast<PasteElement*>(e);
      p->rect = convertRect(p->rect, m);
      // Replaces the low three bits of the mode with 1 and keeps the rest: 0x0D becomes 0x09.
      if (grey) p->mode = (p->mode & ~7u) | 1u;
      break;
    }
    case ELC_ICON: {
      auto* i = reinterpret_cast<IconElement*>(e);
      i->position = convertPoint(i->position, m);
      break;
    }
    case ELC_FORMATTED_TEXT: {
      auto* f = reinterpret_cast<FormattedTextElement*>(e);
      const MplPoint p = convertPoint(MplPoint{f->placement.x, f->placement.y}, m);
      f->placement.x = p.x;
      f->placement.y = p.y;
      // The text object is left alone and its placement carries the whole change: a conversion
      // that halves lengths turns a scale of 1.0 into 0.5.
      f->placement.scaleX = static_cast<float>(convertLength(f->placement.scaleX, m));
      f->placement.scaleY = static_cast<float>(convertLength(f->placement.scaleY, m));
      break;
    }
    default: break;
  }
}

// The copy of an element for a layer kind, converted when maps are given;
// null when it is refused (skipped set), cannot be made, or is a group left
// empty.
ElementRecord* copyForKind(const ElementRecord* src, const ViewMaps* maps, int32_t kind, int32_t* skipped) {
  if (src == nullptr) return nullptr;
  // Tested before anything is allocated. A refused group goes with all its children, which are not
  // examined one by one.
  if (refused(src, kind)) {
    if (skipped != nullptr) *skipped = 1;
    return nullptr;
  }
  if (typeClass(src->type) != ELC_GROUP) {
    ElementRecord* e = copyRecord(src);
    // Without maps the leaf keeps its colours, widths and fills too, since the adaptation to the
    // kind happens inside convertLeaf.
    if (e != nullptr && maps != nullptr) convertLeaf(e, *maps, kind);
    return e;
  }
  ElementRecord* e = copyRecord(src);
  if (e == nullptr) return nullptr;
  auto* g = reinterpret_cast<GroupElement*>(e);
  if (maps != nullptr) convertMer(&g->mer, *maps);
  for (const ElementRecord* c = reinterpret_cast<const GroupElement*>(src)->firstChild; c != nullptr; c = c->next)
    if (ElementRecord* child = copyForKind(c, maps, kind, skipped)) EEL_AppendObject(g, child);
  // Reached by a group emptied by refusals or failed copies, and by one that was empty in the
  // source. It works from the inside out: a group holding only a group with one refused line gives
  // null at both levels, with skipped set to 1.
  if (g->firstChild == nullptr) {
    EEL_FreeObject(e);
    return nullptr;
  }
  return e;
}

}  // namespace
}  // namespace tarvex::eel

using namespace tarvex::eel;

extern "C" {

TARVEX_API ElementRecord* EEL_CopyObject(ElementRecord* element) { return copyDeep(element); }

TARVEX_API ElementRecord* EEL_CopyObjectWithPerms(ElementRecord* element, int32_t layerKind, int32_t* skipped) {
  // Cleared once here because the recursion only ever sets it; the element and its descendants
  // share the one flag.
  if (skipped != nullptr) *skipped = 0;
  return copyForKind(element, nullptr, layerKind, skipped);
}

TARVEX_API ElementRecord* EEL_CopyObjectFromElemWithPerms(ElementRecord* element, const MapRecord* sourceMap,
                                                          const MapRecord* targetMap, int32_t layerKind,
                                                          int32_t* skipped) {
  if (skipped != nullptr) *skipped = 0;
  const ViewMaps maps{sourceMap, targetMap};
  // The maps are passed even when one of them is null: a null pointer here would also switch off
  // the adaptation to the layer kind.
  return copyForKind(element, &maps, layerKind, skipped);
}

}  // extern "C"
