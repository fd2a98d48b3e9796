// Placing symbols: a copy of a symbol layer's drawing stored on a layer with
// the symbol's origin at a point, as one created element with one undo item.
#include <algorithm>

#include "tarvex_messages.h"
#include "../core/tools_internal.h"

namespace tarvex::edt {
namespace {

constexpr uint32_t kMasterGroup = 0x20;  // group flag a copy placed on a layer loses

}  // namespace
}  // namespace tarvex::edt

using namespace tarvex::edt;

extern "C" {

TARVEX_API ElementRecord* EDT_PlaceSymbol(void* window, void* layer, void* symbolLayer, int32_t x, int32_t y) {
  const int32_t mode = MSG_GetCurMode();
  ElementRecord* copy = nullptr;
  EdtDesc* desc = descOf(layer);
  EdtDesc* symbol = descOf(symbolLayer);
  const ToolTemplate* t = templateOf(window);
  const bool measuring = t != nullptr && t->measuring != 0;
  if (layer != nullptr && desc != nullptr && desc->root != nullptr && symbol != nullptr && symbol->root != nullptr &&
      !measuring) {
    const MapRecord* target = mapOf(window, layer);
    // A symbol layer without a view in the window shares the layer's map.
    const MapRecord* source = mapOf(window, symbolLayer);
    if (source == nullptr) source = target;
    int32_t skipped = 0;
    copy = EEL_CopyObjectFromElemWithPerms(&symbol->root->hdr, source, target,
                                           static_cast<int32_t>(static_cast<ElsData*>(layer)->kind), &skipped);
    if (skipped != 0) MSG_DispWarning_Named(-1, MSG_ELEMENTS_SKIPPED, MSG_ELEMENTS_SKIPPED, 0, 0, "symbols", __LINE__);
  }
  if (copy != nullptr) {
    const int32_t recording = desc->undoRecording;
    desc->undoRecording = 0;
    if (copy->type == ELT_GROUP) reinterpret_cast<GroupElement*>(copy)->groupFlags &= ~kMasterGroup;
    EEL_MoveObject(DOC_GetView(window, layer), copy, x, y);
    EEL_AppendObject(desc->root, copy);
    copy->flags = (copy->flags | ELF_NEW) & ~ELF_MODIFIED;
    Mer m{};
    EEL_GetObjectMer(copy, &m, mapOf(window, layer));
    Mer& root = desc->root->mer;
    if (m.xmin != EEL_MER_EMPTY) {
      if (root.xmin == EEL_MER_EMPTY) {
        root = m;
      } else {
        root.xmin = std::min(root.xmin, m.xmin);
        root.ymin = std::min(root.ymin, m.ymin);
        root.xmax = std::max(root.xmax, m.xmax);
        root.ymax = std::max(root.ymax, m.ymax);
      }
    }
    desc->undoRecording = recording;
    EEL_AddUndoItem(layer, UNDO_CREATED, copy);
    desc->dirty = 1;
  }
  MSG_ChangeMode(mode);
  return copy;
}

}  // extern "C"
