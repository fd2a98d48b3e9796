/* Binding the selection into a new group and dissolving selected groups
 * (formatted text turns into plain vector elements on the way), the
 * behaviour flags of groups, hit tests of points and rectangles, and
 * opening or closing every note of a layer at once. */
#include <cstring>

#include "edit.h"
#include "tarvex09.h"

namespace tarvex::eel {
namespace {

// Elements change groups by moving between child lists during an enumeration walk: bindIn and
// unbindIn check the selection and start the walk, and EEL_Callback_MoveToGroup and moveTo do the
// moving, sharing one MoveToGroup record. Each move lags one callback behind, so an element leaves
// its list only when the walk has already reported the next step. Both operations bracket their
// work with undo items and then empty the history. The hit tests work on bounding boxes, not
// outlines, and the annotation walk reports back through a two-element array.
constexpr size_t kGroupNameLimit = 40;

// The move-to-group record of the binding walks.
struct MoveToGroup {
  // Noted by the latest callback but not yet moved, or null. It is set and cleared together with
  // pendingGroup, the group it must be removed from.
  ElementRecord* pending;
  GroupElement* pendingGroup;
  GroupElement* target;
  // Nonzero makes the callback pass over groups reported at depth 0; dissolving sets it, binding
  // does not.
  int32_t skipDepth0Groups;
  const MapRecord* map;
};

// Clears the record at the end, so a second call does nothing. The target's box grows only when
// the box of the moved element can be calculated.
void moveTo(MoveToGroup& m) {
  if (m.pending == nullptr) return;
  EEL_RemoveObject(m.pendingGroup, m.pending);
  EEL_AppendObject(m.target, m.pending);
  Mer mer;
  setMerEmpty(&mer);
  if (EEL_GetObjectMer(m.pending, &mer, m.map) == 0) EEL_ExpandMer(&m.target->mer, &mer);
  m.pending = nullptr;
  m.pendingGroup = nullptr;
}

// Gives null for a missing or empty name and when memory runs out. A name of 50 characters is cut
// to 40 in a 41-byte block, whose last zero comes from RMM_Calloc.
char* copyName(const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  const size_t n = strnlen(name, kGroupNameLimit);
  auto* copy = static_cast<char*>(RMM_Calloc(static_cast<uint32_t>(n + 1), 1));
  if (copy != nullptr) std::memcpy(copy, name, n);
  return copy;
}

// The selected top-level elements of a type, or null.
ElementRecord** selectedOfType(void* view, GroupElement* root, int32_t type) {
  // The pair of zeros ends the criteria. The array returned ends with a null pointer, and the
  // caller releases it with RMM_Free.
  const FindCriteria c[] = {{1, type}, {4, 0}, {0, 0}};
  return EEL_FindObjectByCriteria(view, c, &root->hdr, 0x7234);
}

// Turns a formatted-text element into a copy of its vector form.
void dissolveFormattedText(void* view, ElementRecord* e, const MapRecord* map) {
  auto* f = reinterpret_cast<FormattedTextElement*>(e);
  GroupElement* parent = EEL_GetParent(e);
  if (parent == nullptr) return;
  if (f->textObject != nullptr)
    if (auto* form = static_cast<ElementRecord*>(ETX_ObjQueryStdObj(f->textObject, 1)))
      if (ElementRecord* copy = EEL_CopyObject(form)) {
        // The copy is moved first, then scaled and rotated about the point it was moved to. With a
        // placement of (100, 50) and scaleX 2, it moves by (100, 50) and doubles around (100, 50),
        // so the anchor stays put.
        const FtxtPlacement& p = f->placement;
        const MplPoint at{p.x, p.y};
        if (p.x != 0 || p.y != 0) EEL_MoveObject(view, copy, p.x, p.y);
        if (p.scaleX != 1.0f || p.scaleY != 1.0f) EEL_ScaleObject(view, copy, &at, p.scaleX, p.scaleY);
        if (p.rotation != 0) EEL_RotateObject(view, copy, &at, p.rotation, 0);
        EEL_AppendObject(parent, copy);
        EEL_CalcObjectMer(map, copy);
        EEL_SelectObject(view, copy);
      }
  EEL_RemoveObject(parent, e);
  EEL_DestroyObject(e);
}

void dissolveGroup(void* view, GroupElement* g, const MapRecord* map) {
  GroupElement* parent = EEL_GetParent(&g->hdr);
  // A group without GRF_UNB stays whole, as does one without a parent to receive its children.
  if (parent == nullptr || (g->groupFlags & GRF_UNB) == 0) return;
  // With GRF_MSK the first child is the shape of the mask, not content, so it is destroyed before
  // the walk could move it to the parent.
  if ((g->groupFlags & GRF_MSK) != 0 && g->firstChild != nullptr) {
    ElementRecord* shape = g->firstChild;
    EEL_RemoveObject(g, shape);
    EEL_DestroyObject(shape);
  }
  // GRF_MSTR is raised only for the walk; the saved flags come back before the group is removed.
  const uint32_t saved = g->groupFlags;
  g->groupFlags |= GRF_MSTR;
  MoveToGroup m{nullptr, nullptr, parent, 1, map};
  EEL_EnumerateObject(view, &g->hdr, 0x7237, EEL_Callback_MoveToGroup, &m);
  g->groupFlags = saved;
  EEL_RemoveObject(parent, &g->hdr);
  EEL_DestroyObject(&g->hdr);
}

void emptyHistory(EdtDesc* desc) {
  eel_FlushList(&desc->undoList);
  eel_FlushList(&desc->redoList);
}

// Returns 0 both on success and when there is nothing to bind; -1 means that the group could not
// be allocated.
int32_t bindIn(void* view, EdtDesc* desc, const MapRecord* map, uint32_t flags, const char* name) {
  if (desc == nullptr || desc->root == nullptr) return 0;
  // Nothing selected at the top level (invisible and deleted ones count).
  bool any = false;
  for (ElementRecord* c = desc->root->firstChild; c != nullptr && !any; c = c->next)
    any = (c->flags & ELF_SELECTED) != 0;
  if (!any) return 0;
  auto* g = reinterpret_cast<GroupElement*>(EEL_AllocObject(ELT_GROUP));
  if (g == nullptr) return -1;
  EEL_SetGroupFlags(g, flags);
  g->name = copyName(name);
  eel_AddUndoItem(desc, UNDO_GROUP_BEGIN, nullptr);
  MoveToGroup m{nullptr, nullptr, g, 0, map};
  EEL_EnumerateObject(view, &desc->root->hdr, 0x7237, EEL_Callback_MoveToGroup, &m);
  // The group joins the root only after the walk, so the walk over the root's children does not
  // meet it. Its box has been built up by moveTo by then and can extend the root's box.
  EEL_AppendObject(desc->root, &g->hdr);
  g->hdr.flags = (g->hdr.flags | ELF_NEW) & ~ELF_MODIFIED;
  EEL_ExpandMer(&desc->root->mer, &g->mer);
  EEL_SelectObject(view, &g->hdr);
  eel_AddUndoItem(desc, UNDO_GROUP_END, nullptr);
  emptyHistory(desc);
  return 0;
}

// Unlike bindIn, this returns -1 when nothing qualifies, and an element counts only if it is
// selected, visible and not deleted.
int32_t unbindIn(void* view, EdtDesc* desc, const MapRecord* map) {
  if (desc == nullptr || desc->root == nullptr) return -1;
  bool any = false;
  for (ElementRecord* c = desc->root->firstChild; c != nullptr && !any; c = c->next)
    any = (c->flags & (ELF_SELECTED | ELF_VISIBLE | ELF_DELETED)) == (ELF_SELECTED | ELF_VISIBLE);
  if (!any) return -1;
  eel_AddUndoItem(desc, UNDO_GROUP_BEGIN, nullptr);
  // Texts come first: their copies are selected and already in the root when the groups are
  // searched, so a copy that is itself a group can be found there too.
  if (ElementRecord** texts = selectedOfType(view, desc->root, ELT_FORMATTED_TEXT)) {
    for (ElementRecord** e = texts; *e != nullptr; ++e) dissolveFormattedText(view, *e, map);
    RMM_Free(texts);
  }
  if (ElementRecord** groups = selectedOfType(view, desc->root, ELT_GROUP)) {
    for (ElementRecord** e = groups; *e != nullptr; ++e)
      dissolveGroup(view, reinterpret_cast<GroupElement*>(*e), map);
    RMM_Free(groups);
  }
  eel_AddUndoItem(desc, UNDO_GROUP_END, nullptr);
  emptyHistory(desc);
  return 0;
}

}  // namespace
}  // namespace tarvex::eel

using namespace tarvex::eel;

extern "C" {

// Each flag in the table is set or cleared by its argument bit. An argument of 0x11 sets GRF_UNB
// and GRF_HOT and clears the other four; 0x8 has no row and is ignored.
TARVEX_API void EEL_SetGroupFlags(GroupElement* group, uint32_t flags) {
  if (group == nullptr) return;
  struct Bit {
    uint32_t argument;
    uint32_t flag;
  };
  constexpr Bit kBits[] = {{0x1, GRF_UNB}, {0x2, GRF_MOV}, {0x4, GRF_SCL},
                           {0x10, GRF_HOT}, {0x20, GRF_MSTR}, {0x40, GRF_MSK}};
  uint32_t f = group->groupFlags & ~0xC0u;
  for (const Bit& b : kBits) f = (flags & b.argument) != 0 ? (f | b.flag) : (f & ~b.flag);
  group->groupFlags = f;
}

// For children A and B, the call for A only notes A, the call for B moves A and notes B, and the
// next call moves B. The move therefore comes before the null checks, so a call without an element
// still completes the last one.
TARVEX_API int32_t EEL_Callback_MoveToGroup(void*, ElementRecord* element, void* data, EnumState* state) {
  auto* m = static_cast<MoveToGroup*>(data);
  if (m == nullptr) return 0;
  moveTo(*m);
  if (element == nullptr || state == nullptr) return 0;
  if (m->skipDepth0Groups && state->depth == 0 && isWalkGroup(element)) return 0;
  if (element == &m->target->hdr) return 0;
  m->pending = element;
  m->pendingGroup = asGroup(state->currentGroup);
  // Without a containing group there is no list to remove the element from, so it is not noted.
  if (m->pendingGroup == nullptr) m->pending = nullptr;
  return 0;
}

TARVEX_API int32_t EEL_BindSelectedObjects(void* layerView, uint32_t flags, const char* name) {
  return bindIn(layerView, eel_GetEdtDesc(layerView), viewMap(layerView), flags, name);
}

TARVEX_API int32_t EEL_UnbindSelectedObjects(void* layerView) {
  return unbindIn(layerView, eel_GetEdtDesc(layerView), viewMap(layerView));
}

// Works without a view: the walk and the box calculations get null for both view and map.
TARVEX_API int32_t eel_BindSelectedInDesc(EdtDesc* desc, uint32_t flags, const char* name) {
  return bindIn(nullptr, desc, nullptr, flags, name);
}

TARVEX_API int32_t eel_UnbindSelectedInDesc(EdtDesc* desc) { return unbindIn(nullptr, desc, nullptr); }

TARVEX_API int32_t EEL_PtOnObject(ElementRecord* element, const MplPoint* point, const MapRecord* map) {
  if (element == nullptr || point == nullptr) return 0;
  Mer m;
  setMerEmpty(&m);
  // Hotspot data is tested against the box of its parent group instead of its own.
  if (typeClass(element->type) == ELC_HOTSPOT_DATA) {
    GroupElement* parent = EEL_GetParent(element);
    if (parent == nullptr || EEL_GetObjectMer(&parent->hdr, &m, map) != 0) return 0;
  } else if (EEL_GetObjectMer(element, &m, map) != 0) {
    return 0;
  }
  if (merEmpty(&m)) return 0;
  const MplRect r = toRect(m);
  return MPL_PtInRect(point, &r) != 0 ? 1 : 0;
}

TARVEX_API int32_t EEL_ObjectInRect(ElementRecord* element, const Mer* rect, const MapRecord* map) {
  if (element == nullptr || rect == nullptr) return 0;
  Mer m;
  setMerEmpty(&m);
  if (EEL_GetObjectMer(element, &m, map) != 0 || merEmpty(&m)) return 0;
  const MplRect inner = toRect(m);
  const MplRect outer = toRect(*rect);
  return MPL_RectInRect(&inner, &outer) != 0 ? 1 : 0;
}

// Annotations with iconOnly set keep their state. Only the lowest bit of the request counts, so 1
// closes and 2 opens.
TARVEX_API int32_t EEL_Callback_SetAnnotationState(void*, ElementRecord* element, void* data, EnumState*) {
  if (element == nullptr || data == nullptr || element->type != ELT_ANNOTATION) return 0;
  auto* a = reinterpret_cast<AnnotationElement*>(element);
  if (a->iconOnly != 0) return 0;
  auto* d = static_cast<int32_t*>(data);  // {closed, changed}
  const uint32_t state = (a->state & ~ANN_CLOSED) | ((d[0] & 1) ? ANN_CLOSED : 0u);
  if (state != a->state) {
    a->state = state;
    d[1] = 1;
  }
  return 0;
}

// Returns 1 if at least one annotation changed its state, otherwise 0.
TARVEX_API int32_t EEL_OverrideAnnotationStates(void* layer, int32_t closed) {
  EdtDesc* desc = eel_GetEdtDesc(layer);
  if (desc == nullptr || desc->root == nullptr) return 0;
  int32_t d[2] = {closed, 0};
  EEL_EnumerateObject(layer, &desc->root->hdr, 0x793C, EEL_Callback_SetAnnotationState, d);
  return d[1];
}

}  // extern "C"
