// Availability of tool commands: whether a tool command, or an operation on
// an element type, may be used now in a window on a layer. The element
// engine decides by layer kind, measuring mode and an action in progress;
// the rules here add the selection, the undo lists and the symbol layer.
#include "tarvex02.h"
#include "tool_rows.h"
#include "tools_internal.h"

namespace tarvex::edt {
namespace {

bool anySelected(void* layer) { return layer != nullptr && EEL_CountSelectedObjects(layer) > 0; }

bool operationRules(void* window, void* layer, int32_t index, int32_t mode) {
  if (index != 41 && EEL_CheckPermsByIndex(window, layer, index, mode) == 0) return false;
  EdtDesc* desc = descOf(layer);
  switch (index) {
    case 13: {
      const auto* s = static_cast<const SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0));
      return s != nullptr && s->activeSymbolLayer != nullptr;
    }
    case 21:
    case 22:
    case 24:
    case 32:
    case 33:
    case 36: return anySelected(layer);
    case 23: return layer != nullptr && EEL_CountUnselectedObjects(layer) > 0;
    case 28: return layer != nullptr && EEL_CountSelectedObjects(layer) > 1;
    case 29: return layer != nullptr && (EEL_EvaluateSelectedObjects(layer, 0) & (0x40000u | 0x2000000u)) != 0;
    case 34: {
      if (layer == nullptr || EEL_CountSelectedObjects(layer) != 1) return false;
      const uint32_t e = EEL_EvaluateSelectedObjects(layer, 1);
      if ((e & (0x8000u | 0x4000u | 0x10000u | 0x400000u)) == 0) return false;
      return (e & (0x10000u | 0x400000u)) != 0 || (e & (0x40000u | 0x80000u)) == 0;
    }
    case 35: return anySelected(layer) && (EEL_EvaluateSelectedObjects(layer, 1) & 0x8000u) == 0;
    case 37: return desc == nullptr || desc->undoList != nullptr;
    case 38: return desc == nullptr || desc->redoList != nullptr;
    case 39: {
      const uint32_t kind = layer != nullptr && OBJ_GetClass(layer) == OBJCLASS_LAYER ? static_cast<ElsData*>(layer)->kind : 0;
      if (kind == 4 || kind == 6 || kind == 7) return anySelected(layer) && EEL_CheckPermsByIndex(window, layer, 32, mode) != 0;
      return true;
    }
    case 41: return layer != nullptr && edt_RasterPastePossible() == 1;
    default: return true;
  }
}

}  // namespace
}  // namespace tarvex::edt

using namespace tarvex::edt;

extern "C" {

TARVEX_API int32_t EDT_CheckPermsByTool(void* window, void* layer, int32_t command, int32_t mode) {
  if (command == 0) return 1;
  const ToolRow* row = toolRow(command);
  if (row == nullptr) return 0;
  if (row->enabling == Enabling::Always) return 1;
  if (!operationRules(window, layer, row->permission, mode)) return 0;
  if (row->enabling == Enabling::InSelectionMode) {
    const ToolTemplate* t = templateOf(window);
    if (t == nullptr || t->toolCommand != IDM_GROUP) return 0;
  }
  return 1;
}

TARVEX_API int32_t EDT_CheckPermsByObject(void* window, void* layer, int32_t type, int32_t mode) {
  const int32_t index = EEL_OBJTYPEtoPermsIndex(type);
  if (index < 0 || index > 50) return 0;
  return operationRules(window, layer, index, mode) ? 1 : 0;
}

}  // extern "C"
