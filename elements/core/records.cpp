/* Element records: the type and class codes, the one table of per-class
 * operations (record size, where the MER lives, what the record owns), the
 * allocation of a record, its state flags, and freeing a record with what it
 * owns. Every other file of the engine reaches a class's layout through the
 * table here. */
#include "records.h"

#include <cstring>

#include "tarvex09.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "tarvex_messages.h"

namespace tarvex::eel {
namespace {

// Class of every type code 0-128 (-1: not a known type).
constexpr std::array<int8_t, 129> makeTypeClasses() {
  std::array<int8_t, 129> t{};
  // -1 has to go in first, because 0 is a real entry: codes 72 and 80 are known but have class 0,
  // and knownType tells them from unknown codes by the sign alone.
  for (auto& v : t) v = -1;
  const int8_t same[] = {0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 26, 40, 96};
  for (int8_t c : same) t[static_cast<size_t>(c)] = c;
  // Types 2, 13 and 102 share the group record, so class 1 does not yet mean that a walk enters
  // the element; isWalkGroup decides that.
  for (int c : {2, 13, 102}) t[c] = 1;
  for (int c : {3, 65, 68, 73, 76, 81, 84, 89, 92, 97, 100, 128}) t[c] = 9;
  for (int c : {14, 66, 67, 74, 75, 82, 83, 90, 91, 98, 99}) t[c] = 6;
  for (int c : {17, 18, 19}) t[c] = 8;
  for (int c : {24, 101}) t[c] = 24;
  t[25] = 10;
  // Known codes without a class of their own.
  for (int c : {72, 80}) t[c] = 0;
  return t;
}
constexpr auto kTypeClasses = makeTypeClasses();

template <typename R>
Mer* merOf(ElementRecord* e) {
  return &reinterpret_cast<R*>(e)->mer;
}

void freeGroup(ElementRecord* e) {
  auto* g = reinterpret_cast<GroupElement*>(e);
  // The name is what the record owns. Children are records of their own, which EEL_DestroyObject
  // collects and frees before the group.
  RMM_Free(g->name);
  g->name = nullptr;
}
void freePolyline(ElementRecord* e) {
  auto* p = reinterpret_cast<PolylineElement*>(e);
  RMM_Free(p->points);
  p->points = nullptr;
}
void freePolygon(ElementRecord* e) {
  auto* p = reinterpret_cast<PolygonElement*>(e);
  RMM_Free(p->points);
  RMM_Free(p->ringSizes);
  p->points = nullptr;
  p->ringSizes = nullptr;
}
void freeText(ElementRecord* e) {
  auto* t = reinterpret_cast<TextElement*>(e);
  RMM_Free(t->text);
  t->text = nullptr;
}
void freeAnnotation(ElementRecord* e) {
  auto* a = reinterpret_cast<AnnotationElement*>(e);
  RMM_Free(a->note);
  a->note = nullptr;
}
void freePaste(ElementRecord* e) {
  auto* p = reinterpret_cast<PasteElement*>(e);
  if (p->colourTable != nullptr) QEL_CLOR_Free(p->colourTable);
  if (p->raster != nullptr) RSL_FreeRast(p->raster);
  p->colourTable = nullptr;
  p->raster = nullptr;
}
void freeFormattedText(ElementRecord* e) {
  auto* f = reinterpret_cast<FormattedTextElement*>(e);
  if (f->textObject != nullptr) ETX_ObjDestroy(f->textObject);
  f->textObject = nullptr;
}
void freeHotspot(ElementRecord* e) {
  auto* h = reinterpret_cast<HotspotDataElement*>(e);
  RMM_Free(h->data);
  h->data = nullptr;
}

// Copies a block of count x size bytes; true with a null or empty source.
template <typename T>
bool dupArray(T*& field, uint64_t count) {
  // The field holds the source's pointer on entry. With a count of 0 it is still set to null, or
  // the copy would keep, and later free, memory it does not own.
  if (field == nullptr || count == 0) {
    field = nullptr;
    return true;
  }
  // The block size has to fit 32 bits: 0x20000000 entries of 8 bytes make 0x100000000 bytes, one
  // past the limit, and are refused.
  if (count * sizeof(T) > 0xFFFFFFFFu) {
    field = nullptr;
    return false;
  }
  const T* source = field;
  field = nullptr;
  T* copy = static_cast<T*>(RMM_AllocName(static_cast<uint32_t>(count), sizeof(T), "eelput", __LINE__));
  if (copy == nullptr) return false;
  std::memcpy(copy, source, count * sizeof(T));
  field = copy;
  return true;
}
// A string or null for a null or empty one.
bool dupString(char*& field) {
  if (field == nullptr || field[0] == '\0') {
    field = nullptr;
    return true;
  }
  return dupArray(field, std::strlen(field) + 1);
}

bool dupNone(ElementRecord*) { return true; }
bool dupGroup(ElementRecord* e) { return dupString(reinterpret_cast<GroupElement*>(e)->name); }
bool dupPolyline(ElementRecord* e) {
  auto* p = reinterpret_cast<PolylineElement*>(e);
  return dupArray(p->points, p->count);
}
bool dupPolygon(ElementRecord* e) {
  auto* p = reinterpret_cast<PolygonElement*>(e);
  const bool pts = dupArray(p->points, p->count);
  // Runs even when the points failed: skipping it would leave ringSizes pointing at the source's
  // block, and freeing the failed copy would release it.
  const bool rings = dupArray(p->ringSizes, p->ringCount);
  return pts && rings;
}
bool dupText(ElementRecord* e) { return dupString(reinterpret_cast<TextElement*>(e)->text); }
bool dupAnnotation(ElementRecord* e) { return dupString(reinterpret_cast<AnnotationElement*>(e)->note); }
bool dupPaste(ElementRecord* e) {
  auto* p = reinterpret_cast<PasteElement*>(e);
  const ColourTable* table = p->colourTable;
  void* raster = p->raster;
  // Both fields lose the source's pointers before the first copy is tried. A raster that cannot be
  // copied then leaves a paste that owns its table copy alone, which EEL_FreeObject can release.
  p->colourTable = nullptr;
  p->raster = nullptr;
  if (table != nullptr) {
    p->colourTable = QEL_CLOR_Copy(table);
    if (p->colourTable == nullptr) return false;
  }
  if (raster != nullptr) {
    p->raster = RSL_DupRast(raster);
    if (p->raster == nullptr) return false;
  }
  return true;
}
bool dupHotspot(ElementRecord* e) {
  auto* h = reinterpret_cast<HotspotDataElement*>(e);
  return dupArray(h->data, h->length);
}

// Stands in the group row: a group has no points of its own, and its MER comes from
// EEL_CalcGroupMer or the MER walk.
int32_t calcNone(ElementRecord*, const MapRecord*) { return -1; }

// The rows may stand in any order, since classOps finds them through kClassRows. A null entry
// means the class lacks that operation and has to be tested for: formatted text cannot be
// duplicated through the table, and hotspot data has no MER.
constexpr ClassOps kClassOps[] = {
    {ELC_GROUP, sizeof(GroupElement), merOf<GroupElement>, freeGroup, dupGroup, calcNone},
    {ELC_ARC, sizeof(ArcElement), merOf<ArcElement>, nullptr, dupNone, EGF_CalcArcMer},
    {ELC_LINE, sizeof(LineElement), merOf<LineElement>, nullptr, dupNone, EGF_CalcLineMer},
    {ELC_ELLIPSE, sizeof(EllipseElement), merOf<EllipseElement>, nullptr, dupNone, EGF_CalcEllipseMer},
    {ELC_ARROW, sizeof(ArrowElement), merOf<ArrowElement>, nullptr, dupNone, EGF_CalcArrowMer},
    {ELC_POLYLINE, sizeof(PolylineElement), merOf<PolylineElement>, freePolyline, dupPolyline,
     EGF_CalcPolylineMer},
    {ELC_POLYGON, sizeof(PolygonElement), merOf<PolygonElement>, freePolygon, dupPolygon,
     EGF_CalcPolygonMer},
    {ELC_TEXT, sizeof(TextElement), merOf<TextElement>, freeText, dupText, EGF_CalcTextMer},
    {ELC_ANNOTATION, sizeof(AnnotationElement), merOf<AnnotationElement>, freeAnnotation, dupAnnotation,
     EGF_CalcAnnotnMer},
    {ELC_PASTE, sizeof(PasteElement), merOf<PasteElement>, freePaste, dupPaste, EGF_CalcPasteMer},
    {ELC_ICON, sizeof(IconElement), merOf<IconElement>, nullptr, dupNone, EGF_CalcIconMer},
    {ELC_FORMATTED_TEXT, sizeof(FormattedTextElement), merOf<FormattedTextElement>, freeFormattedText,
     nullptr, nullptr},
    {ELC_HOTSPOT_DATA, sizeof(HotspotDataElement), nullptr, freeHotspot, dupHotspot, nullptr},
};

}  // namespace

// Where a class's record keeps its MER, in bytes from the record's start
// (-1: no MER).
constexpr int16_t merOffsetOfClass(int32_t cls) {
  // Must name the same field as the class's merOf entry in kClassOps: merInPlace reads by this
  // offset, storedMer by that function, and both have to reach the same MER. A new class with a
  // MER needs both.
  switch (cls) {
    case ELC_GROUP: return offsetof(GroupElement, mer);
    case ELC_ARC: return offsetof(ArcElement, mer);
    case ELC_LINE: return offsetof(LineElement, mer);
    case ELC_ELLIPSE: return offsetof(EllipseElement, mer);
    case ELC_ARROW: return offsetof(ArrowElement, mer);
    case ELC_POLYLINE: return offsetof(PolylineElement, mer);
    case ELC_POLYGON: return offsetof(PolygonElement, mer);
    case ELC_TEXT: return offsetof(TextElement, mer);
    case ELC_ANNOTATION: return offsetof(AnnotationElement, mer);
    case ELC_PASTE: return offsetof(PasteElement, mer);
    case ELC_ICON: return offsetof(IconElement, mer);
    case ELC_FORMATTED_TEXT: return offsetof(FormattedTextElement, mer);
    default: return -1;
  }
}

constexpr std::array<TypeInfo, 129> makeTypeInfo() {
  std::array<TypeInfo, 129> out{};
  for (size_t t = 0; t < out.size(); ++t) {
    const int8_t cls = kTypeClasses[t];
    // An unknown code becomes class 0 with offset -1, so classOf and merInPlace need no test for
    // the -1 of kTypeClasses.
    out[t] = TypeInfo{static_cast<int8_t>(cls < 0 ? 0 : cls), cls < 0 ? int16_t{-1} : merOffsetOfClass(cls)};
  }
  return out;
}
const std::array<TypeInfo, 129> kTypeInfo = makeTypeInfo();

int32_t typeClass(int32_t type) {
  if (type < 0 || type > 128) return 0;
  const int8_t c = kTypeClasses[static_cast<size_t>(type)];
  return c < 0 ? 0 : c;
}

bool knownType(int32_t type) { return type >= 0 && type <= 128 && kTypeClasses[static_cast<size_t>(type)] >= 0; }

// Row of each class code 0-128 in kClassOps (-1: none).
constexpr std::array<int8_t, 129> makeClassRows() {
  std::array<int8_t, 129> rows{};
  for (auto& r : rows) r = -1;
  // Turns the table round, from row to class into class to row, so that a lookup takes one index.
  // Two rows with the same class would leave the later one in force.
  for (size_t i = 0; i < std::size(kClassOps); ++i) rows[static_cast<size_t>(kClassOps[i].cls)] = static_cast<int8_t>(i);
  return rows;
}
constexpr auto kClassRows = makeClassRows();

const ClassOps* classOps(int32_t cls) {
  if (cls < 0 || cls > 128) return nullptr;
  const int8_t row = kClassRows[static_cast<size_t>(cls)];
  return row < 0 ? nullptr : &kClassOps[row];
}

const ClassOps* opsOf(const ElementRecord* e) {
  if (e == nullptr) return nullptr;
  return classOps(typeClass(e->type));
}

Mer* storedMer(ElementRecord* e) {
  const ClassOps* ops = opsOf(e);
  return ops != nullptr && ops->mer != nullptr ? ops->mer(e) : nullptr;
}

bool isWalkGroup(const ElementRecord* e) {
  // Tests the type and not the class: type 102 has class 1 and passes asGroup, yet is refused
  // here, so walks treat it as a single element.
  return e != nullptr && (e->type == ELT_GROUP || e->type == ELT_SYMBOL || e->type == ELT_DIMENSION);
}

GroupElement* asGroup(ElementRecord* e) {
  return e != nullptr && typeClass(e->type) == ELC_GROUP ? reinterpret_cast<GroupElement*>(e) : nullptr;
}

}  // namespace tarvex::eel

using namespace tarvex::eel;

extern "C" {

TARVEX_API int32_t egf_TypeClass(int32_t type) { return typeClass(type); }

TARVEX_API int32_t EGF_GetObjectType(const ElementRecord* element) {
  if (element == nullptr) return 0;
  return knownType(element->type) ? element->type : 0;
}

TARVEX_API int32_t EGF_GetObjectClass(const ElementRecord* element) {
  return element == nullptr ? 0 : typeClass(element->type);
}

TARVEX_API ElementRecord* EEL_AllocObject(int32_t type) {
  // The area tool code 128 has the polygon class but no record of its own.
  const ClassOps* ops = knownType(type) && type != ELT_AREA_TOOL ? classOps(typeClass(type)) : nullptr;
  if (ops == nullptr) return nullptr;
  // Zeroed memory gives null links and null owned pointers, so the record can be freed at once
  // even if nothing has been filled in.
  auto* e = static_cast<ElementRecord*>(RMM_CallocName(1, static_cast<uint32_t>(ops->size), "eelcreat", __LINE__));
  if (e == nullptr) {
    MSG_LogMsg_Named(-1, MSG_OBJECT_MEMORY_FAILED, 0, 0, "eelcreat", __LINE__);
    return nullptr;
  }
  e->type = type;
  e->cadLayer = 0xFF;
  if (type == ELT_TEXT_BLOCK)
    e->flags = 0;
  else if (type >= 89 && type <= 92)
    e->flags = ELF_VISIBLE | ELF_MASK;
  else
    e->flags = ELF_VISIBLE;
  // A zeroed MER would count as a box at 0,0. A new group must start empty so that its first child
  // sets the MER instead of stretching it from there.
  if (ops->cls == ELC_GROUP) setMerEmpty(&reinterpret_cast<GroupElement*>(e)->mer);
  return e;
}

TARVEX_API void EEL_SetObjectFlags(ElementRecord* element, uint32_t request) {
  if (element == nullptr) return;
  request &= 0xFFFFu;
  if ((request & 0x2000u) == 0) {
    // Without bit 0x2000 the low five bits are replaced as a whole, so bits left out of the
    // request are cleared. With it they stay, and 0x4000 is forced on: 0x2020 becomes 0x6020 and
    // changes just the new or modified state.
    element->flags = (element->flags & ~0x1Fu) | (request & 0x1Fu);
  } else {
    request |= 0x4000u;
  }
  if ((request & 0x4000u) == 0) return;
  if (request & 0x40u) {
    element->flags = (element->flags | ELF_NEW) & ~ELF_MODIFIED;
  } else if (request & 0x20u) {
    // An element that is new stays new when it is changed, so a request of 0x4020 has no effect on
    // its state; one that is not new becomes modified.
    const bool newOnly = (element->flags & ELF_NEW) != 0 && (element->flags & ELF_MODIFIED) == 0;
    if (!newOnly) element->flags = (element->flags | ELF_MODIFIED) & ~ELF_NEW;
  } else {
    element->flags &= ~(ELF_NEW | ELF_MODIFIED);
  }
}

TARVEX_API void EEL_FreeObject(ElementRecord* element) {
  if (element == nullptr) return;
  noteElementChange();
  const ClassOps* ops = opsOf(element);
  // Owned memory goes first, as it is reached through the record. The element is not taken out of
  // its group's list here, so a linked one has to be removed before, unless the whole tree goes.
  if (ops != nullptr && ops->freeOwned != nullptr) ops->freeOwned(element);
  RMM_Free(element);
}

}  // extern "C"
