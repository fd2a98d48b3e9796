/* Undo and redo of creations and deletions, recorded in bracketed groups on
 * the layer's edit descriptor; deleting and undeleting (a flag, so that undo
 * can bring an element back); destroying; and compacting, which frees the
 * deleted elements for good after throwing the history away. */
#include "records.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_properties.h"

namespace tarvex::eel {
namespace {


bool isLayerOrView(void* object) {
  const uint16_t cls = OBJ_GetClass(object);
  return cls == OBJCLASS_LAYER || cls == OBJCLASS_LAYER_VIEW;
}

const MapRecord* mapOf(void* layerView) {
  return layerView == nullptr ? nullptr
                              : tarvex::tslViewGet<VPROP_MAP>(nullptr, layerView);
}

// A failed extents query leaves damaged as it was, so an element without a rectangle adds nothing.
void widen(Mer* damaged, ElementRecord* e, const MapRecord* map) {
  Mer m;
  setMerEmpty(&m);
  if (EEL_GetObjectMer(e, &m, map) == 0) EEL_ExpandMer(damaged, &m);
}

}  // namespace
}  // namespace tarvex::eel

using namespace tarvex::eel;

extern "C" {

// Each item owns its savedCopy, which is destroyed with it; the element it points at belongs to
// the tree and stays.
TARVEX_API void eel_FlushList(UndoItem** list) {
  if (list == nullptr) return;
  UndoItem* item = *list;
  *list = nullptr;
  while (item != nullptr) {
    UndoItem* next = item->next;
    if (item->savedCopy != nullptr) EEL_DestroyObject(item->savedCopy);
    RMM_Free(item);
    item = next;
  }
}

// Answers 0 both when the item is stored and when recording is off, -1 without a descriptor and
// 2533 when the item or its copy cannot be made.
TARVEX_API int32_t eel_AddUndoItem(EdtDesc* desc, int32_t action, ElementRecord* element) {
  if (desc == nullptr) return -1;
  if (desc->undoRecording == 0) return 0;
  auto* item = static_cast<UndoItem*>(RMM_CallocName(1, sizeof(UndoItem), "eelundo", __LINE__));
  if (item == nullptr) return 2533;
  item->action = action;
  item->element = (action == UNDO_GROUP_BEGIN || action == UNDO_GROUP_END) ? nullptr : element;
  if (action == UNDO_MODIFIED && element != nullptr) {
    item->savedCopy = EEL_PutObject(nullptr, element, nullptr);
    if (item->savedCopy == nullptr) {
      RMM_Free(item);
      return 2533;
    }
  }
  // A new action ends the chance to redo. This comes after the last step that can fail, so a
  // failed call leaves both lists unchanged.
  eel_FlushList(&desc->redoList);
  // Items are appended, so the list runs from oldest to newest and eel_UndoRedo finds the latest
  // action at its end.
  UndoItem** tail = &desc->undoList;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = item;
  return 0;
}

TARVEX_API int32_t EEL_AddUndoItem(void* layer, int32_t action, ElementRecord* element) {
  if (layer == nullptr || !isLayerOrView(layer)) return -1;
  EdtDesc* desc = eel_GetEdtDesc(layer);
  if (desc == nullptr) return -1;
  return eel_AddUndoItem(desc, action, element);
}

// Undo (redo 0) or redo (redo 1): the last bracketed group, or the last item
// alone, is acted upon and moved to the end of the other list.
TARVEX_API int32_t eel_UndoRedo(EdtDesc* desc, int32_t redo, Mer* damaged, const MapRecord* map) {
  if (desc == nullptr) return -1;
  UndoItem** from = redo ? &desc->redoList : &desc->undoList;
  UndoItem** to = redo ? &desc->undoList : &desc->redoList;
  // With nothing to act upon, the caller's damaged rectangle is left unwritten.
  if (*from == nullptr) return -1;
  // While this is 0, eel_AddUndoItem returns early, so the replay can neither append to the undo
  // list nor flush the redo list while portions are being moved.
  desc->undoRecording = 0;
  Mer scratch;
  if (damaged == nullptr) damaged = &scratch;
  setMerEmpty(damaged);
  // The link that holds the last item, and the one that holds the last 98.
  UndoItem** lastLink = from;
  UndoItem** beginLink = nullptr;
  for (UndoItem** link = from; *link != nullptr; link = &(*link)->next) {
    lastLink = link;
    if ((*link)->action == UNDO_GROUP_BEGIN) beginLink = link;
  }
  // For BEGIN, DELETED a, DELETED b, END the cut is at BEGIN and all four items move. If a CREATED
  // c follows END, the last item is no group end, so only c moves.
  UndoItem** cut = ((*lastLink)->action == UNDO_GROUP_END && beginLink != nullptr) ? beginLink : lastLink;
  UndoItem* portion = *cut;
  for (UndoItem* item = portion; item != nullptr; item = item->next) {
    // Undoing a creation gives true != false, so the element is deleted; redoing it gives true !=
    // true, so it is undeleted. For a deletion the two results are swapped.
    const bool deleteIt = (item->action == UNDO_CREATED) != (redo != 0);
    if (item->action != UNDO_CREATED && item->action != UNDO_DELETED) continue;
    if (item->element == nullptr) continue;
    widen(damaged, item->element, map);
    if (deleteIt)
      EEL_DeleteObject(item->element);
    else
      EEL_UndeleteObject(item->element);
  }
  EEL_CalcGroupMer(map, desc->root);
  *cut = nullptr;
  // The portion reaches to the end of its old list, so it is already null-terminated and keeps its
  // inner order; a bracketed group can therefore be found again by the same search in the other
  // direction.
  UndoItem** tail = to;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = portion;
  desc->undoRecording = 1;
  return 0;
}

TARVEX_API int32_t EEL_UndoLastAction(void* layerView, Mer* damaged) {
  return eel_UndoRedo(eel_GetEdtDesc(layerView), 0, damaged, mapOf(layerView));
}

TARVEX_API int32_t EEL_RedoLastUndo(void* layerView, Mer* damaged) {
  return eel_UndoRedo(eel_GetEdtDesc(layerView), 1, damaged, mapOf(layerView));
}

TARVEX_API void EEL_FlushUndoList(void* layer) {
  if (layer == nullptr || !isLayerOrView(layer)) return;
  if (EdtDesc* desc = eel_GetEdtDesc(layer)) eel_FlushList(&desc->undoList);
}

TARVEX_API void EEL_FlushRedoList(void* layer) {
  if (layer == nullptr || !isLayerOrView(layer)) return;
  if (EdtDesc* desc = eel_GetEdtDesc(layer)) eel_FlushList(&desc->redoList);
}

// ELF_SHADOW remembers whether the element was already deleted. Deleting twice sets ELF_DELETED,
// then ELF_SHADOW as well; the first undelete clears only the shadow and the second clears
// ELF_DELETED. One earlier deletion is remembered, not a count.
TARVEX_API int32_t EEL_Callback_SetDeletedFlag(void* context, ElementRecord* element, void* data, EnumState*) {
  if (element == nullptr || data == nullptr) return 0;
  if (*static_cast<const int32_t*>(data) != 0) {
    if (context != nullptr) {
      void* layer = tarvex::tslGet<PROP_VIEW_OBJECT>(context);
      if (layer != nullptr) EEL_AddUndoItem(layer, UNDO_DELETED, element);
    }
    element->flags = (element->flags & ~ELF_SHADOW) | ((element->flags & ELF_DELETED) ? ELF_SHADOW : 0u);
    element->flags |= ELF_DELETED;
  } else {
    element->flags = (element->flags & ~ELF_DELETED) | ((element->flags & ELF_SHADOW) ? ELF_DELETED : 0u);
    element->flags &= ~ELF_SHADOW;
  }
  return 0;
}

TARVEX_API void EEL_DeleteObject(ElementRecord* element) {
  int32_t del = 1;
  noteElementChange();
  if (element != nullptr) EEL_EnumerateObject(nullptr, element, 0x713C, EEL_Callback_SetDeletedFlag, &del);
}

TARVEX_API void EEL_UndeleteObject(ElementRecord* element) {
  int32_t del = 0;
  noteElementChange();
  // Unlike the mask in EEL_DeleteObject, 0x793E contains 0x2, without which the walk would filter
  // out the deleted children that are to be brought back.
  if (element != nullptr) EEL_EnumerateObject(nullptr, element, 0x793E, EEL_Callback_SetDeletedFlag, &del);
}

TARVEX_API void EEL_DeleteSelectedObjects(void* layerView) {
  EdtDesc* desc = eel_GetEdtDesc(layerView);
  if (desc == nullptr) return;
  void* layer = tarvex::tslGet<PROP_VIEW_OBJECT>(layerView);
  EEL_AddUndoItem(layer, UNDO_GROUP_BEGIN, nullptr);
  int32_t del = 1;
  // 0x7134 has the selected bit 0x4 but not the unselected bit 0x8. The view goes along as context
  // so that the callback can record each deletion between the two brackets.
  EEL_EnumerateObject(layerView, &desc->root->hdr, 0x7134, EEL_Callback_SetDeletedFlag, &del);
  EEL_AddUndoItem(layer, UNDO_GROUP_END, nullptr);
}

// Destruction lags one call behind: the walk reads an element's links after reporting it, so the
// element must outlive its own report. The closing call without an element destroys the last one
// pending.
TARVEX_API int32_t EEL_Callback_DestroyDeletedObject(void* context, ElementRecord* element, void* data,
                                                     EnumState* state) {
  auto* cs = static_cast<CompactState*>(data);
  if (cs == nullptr) return 0;
  if (cs->pending != nullptr) {
    // The element leaves its group and the layer's register before its memory goes, so neither
    // keeps a pointer to it.
    EEL_RemoveObject(cs->group, cs->pending);
    void* layer = context != nullptr ? tarvex::tslGet<PROP_VIEW_OBJECT>(context) : nullptr;
    if (layer != nullptr) ELS_UnregisterVectorObject(layer, cs->pending);
    EEL_DestroyObject(cs->pending);
    cs->pending = nullptr;
    cs->group = nullptr;
  }
  // An element reported without a current group, such as the start of the walk, is never made
  // pending. The group is stored with the element because the walk may be in another group by the
  // next call.
  if (element != nullptr && (element->flags & ELF_DELETED) != 0 && state != nullptr &&
      state->currentGroup != nullptr) {
    cs->pending = element;
    cs->group = asGroup(state->currentGroup);
  }
  return 0;
}

TARVEX_API void eel_CompactDesc(EdtDesc* desc, void* layerView) {
  if (desc == nullptr) return;
  // Undo items hold plain pointers to elements, so both lists must be emptied before any element
  // is destroyed.
  eel_FlushList(&desc->undoList);
  eel_FlushList(&desc->redoList);
  CompactState cs{nullptr, nullptr};
  // 0x69BF lets through every selection, visibility and deletion state; the callback itself picks
  // out the deleted elements.
  EEL_EnumerateObject(layerView, &desc->root->hdr, 0x69BF, EEL_Callback_DestroyDeletedObject, &cs);
}

TARVEX_API void EEL_CompactList(void* layerView) { eel_CompactDesc(eel_GetEdtDesc(layerView), layerView); }

}  // extern "C"
