/* Inside the element engine: the table of per-class operations and the small
 * helpers on records that every file of the engine shares. */
#ifndef TARVEX_ELEMENTS_CORE_RECORDS_H
#define TARVEX_ELEMENTS_CORE_RECORDS_H

#include <array>
#include <cstddef>
#include <cstdint>

#include "tarvex07.h"

namespace tarvex::eel {

// One row per element class: the record size, where its MER is kept (null:
// no MER), what the record owns (freed with it; duplicated for a put copy,
// where dupOwned replaces every owned pointer by a copy or null and answers
// false when a copy failed), and its MER computation.
struct ClassOps {
  int32_t cls;
  size_t size;
  Mer* (*mer)(ElementRecord* e);
  void (*freeOwned)(ElementRecord* e);
  bool (*dupOwned)(ElementRecord* e);
  int32_t (*calcMer)(ElementRecord* e, const MapRecord* map);
};

int32_t typeClass(int32_t type);
// The class and the MER's place of every type code 0-128, for walks that
// look at many elements: classOf answers as typeClass, merInPlace as
// storedMer (a stored MER must agree with the class table's).
struct TypeInfo {
  int8_t cls;
  int16_t merOffset;  // -1: none
};
extern const std::array<TypeInfo, 129> kTypeInfo;
inline int32_t classOf(const ElementRecord* e) {
  const auto t = static_cast<uint32_t>(e->type);
  return t < kTypeInfo.size() ? kTypeInfo[t].cls : 0;
}
inline Mer* merInPlace(ElementRecord* e) {
  const auto t = static_cast<uint32_t>(e->type);
  if (t >= kTypeInfo.size() || kTypeInfo[t].merOffset < 0) return nullptr;
  return reinterpret_cast<Mer*>(reinterpret_cast<char*>(e) + kTypeInfo[t].merOffset);
}
// The classes whose stored MER holds as it is when read: their MER is
// recomputed whenever their points change (annotations, icons and formatted
// text recompute theirs for the view when asked; groups take their
// children's).
inline bool merHoldsAsStored(int32_t cls) {
  switch (cls) {
    case ELC_ARC:
    case ELC_LINE:
    case ELC_ELLIPSE:
    case ELC_ARROW:
    case ELC_POLYLINE:
    case ELC_POLYGON:
    case ELC_TEXT:
    case ELC_PASTE:
      return true;
    default:
      return false;
  }
}
bool knownType(int32_t type);
const ClassOps* classOps(int32_t cls);
const ClassOps* opsOf(const ElementRecord* e);
// The MER field of the element's class, or null.
Mer* storedMer(ElementRecord* e);
// Types 1, 2 and 13: the groups that walks enter.
bool isWalkGroup(const ElementRecord* e);
// The element as a group record when its class is 1, else null.
GroupElement* asGroup(ElementRecord* e);
inline void setMerEmpty(Mer* m) { m->xmin = m->xmax = m->ymin = m->ymax = EEL_MER_EMPTY; }
inline bool merEmpty(const Mer* m) {
  return m->xmin == EEL_MER_EMPTY && m->xmax == EEL_MER_EMPTY && m->ymin == EEL_MER_EMPTY &&
         m->ymax == EEL_MER_EMPTY;
}
// Edit counting (changes.cpp): a layer's root group is known by its
// descriptor from creation to destruction; an edit of a group's child list,
// of an element anywhere or of a whole layer is noted.
void registerRoot(EdtDesc* desc);
void unregisterRoot(const EdtDesc* desc);
void noteListChange(const GroupElement* group);
void noteElementChange();
void noteLayerChange(EdtDesc* desc);
inline MplRect toRect(const Mer& m) { return MplRect{m.xmin, m.xmax, m.ymin, m.ymax}; }
inline Mer toMer(const MplRect& r) { return Mer{r.x0, r.x1, r.y0, r.y1}; }

}  // namespace tarvex::eel

#endif
