/* Numbered properties: the system settings (object none) answered here from
 * the preference records, every other object handed to the library that owns
 * its class group, and the read-only switch of whole documents. */
#include <cstring>

#include "../core/obj_internal.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"

namespace tarvex::obj {
namespace {

constexpr uint32_t kReadOnlyBit = 0x20000u;  // the component list's "no changes" bit

SystemPrefs* systemPrefs() { return static_cast<SystemPrefs*>(CFG_GetDefaults(0, 0)); }
FilePrefs* filePrefs() { return static_cast<FilePrefs*>(CFG_GetDefaults(1, 0)); }

// Copies a client's text into a fixed field, cut to the field.
void copyField(char* field, size_t size, const char* text) {
  std::strncpy(field, text, size - 1);
  field[size - 1] = '\0';
}

intptr_t getSystemProperty(int32_t id) {
  switch (id) {
    case 10: {
      const SystemPrefs* s = systemPrefs();
      return s != nullptr ? static_cast<intptr_t>(s->highlightBoxColour) : 0;
    }
    case 12: {
      const FilePrefs* f = filePrefs();
      return f != nullptr ? f->disableReadOnlyMods : 0;
    }
    case 18: {
      const SystemPrefs* s = systemPrefs();
      return s != nullptr ? s->overwriteRaster : 0;
    }
    case 19: {
      const SystemPrefs* s = systemPrefs();
      return s != nullptr ? s->removeMergedLayers : 0;
    }
    case 23: {
      FilePrefs* f = filePrefs();
      return f != nullptr ? reinterpret_cast<intptr_t>(f->symbolDir) : 0;
    }
    case 24: {
      FilePrefs* f = filePrefs();
      return f != nullptr ? reinterpret_cast<intptr_t>(f->documentDir) : 0;
    }
    default:
      return 0;
  }
}

int32_t setSystemProperty(int32_t id, intptr_t value) {
  switch (id) {
    case 10: {
      SystemPrefs* s = systemPrefs();
      const int16_t colour = static_cast<int16_t>(value & 0xFFFF);
      if (s == nullptr || colour < 1 || colour > 14) return -1;
      s->highlightBoxColour = colour;
      COM_UpdateReferenceWindow();
      return 0;
    }
    case 12: {
      FilePrefs* f = filePrefs();
      if (f == nullptr) return -1;
      f->disableReadOnlyMods = value != 0 ? 1 : 0;
      return 0;
    }
    case 18:
    case 19: {
      SystemPrefs* s = systemPrefs();
      if (s == nullptr) return -1;
      (id == 18 ? s->overwriteRaster : s->removeMergedLayers) = value != 0 ? 1 : 0;
      return 0;
    }
    case 23:
    case 24: {
      FilePrefs* f = filePrefs();
      const char* text = reinterpret_cast<const char*>(value);
      if (f == nullptr || text == nullptr || FLR_IsDir(text) == 0) return -1;
      if (id == 23) {
        copyField(f->symbolDir, sizeof f->symbolDir, text);
      } else {
        copyField(f->documentDir, sizeof f->documentDir, text);
        CFG_SetDefaults(1, f, 0);
      }
      return 0;
    }
    case 117:
      return EFL_ReadSymbol(reinterpret_cast<const char*>(value));
    default:
      return -1;
  }
}

// Sets or clears the read-only bit of a node's component list, for the node
// and its following siblings and, below them, down to the layers.
void applyReadOnly(void* node, bool readOnly) {
  for (void* n = node; n != nullptr; n = OBJ_GetNextSibling(n)) {
    if (OBJ_GetClass(n) != OBJCLASS_NODE && OBJ_GetClass(n) != OBJCLASS_NODE_257) continue;
    auto* list = static_cast<ComponentList*>(static_cast<DasData*>(n)->componentList);
    if (list != nullptr) {
      if (readOnly) list->permissions |= kReadOnlyBit;
      else list->permissions &= ~kReadOnlyBit;
    }
    void* child = OBJ_GetFirstChild(n);
    if (child != nullptr && OBJ_GetClass(child) != OBJCLASS_LAYER) applyReadOnly(child, readOnly);
  }
}

}  // namespace
}  // namespace tarvex::obj

extern "C" {

TARVEX_API intptr_t TSL_GetProperty(void* object, int32_t property) {
  using namespace tarvex::obj;
  if (object == nullptr) return getSystemProperty(property);
  switch (groupOf(object)) {
    case 1:
    case 4:
    case 6:
    case 7:
      return call::docGetProperty(object, property);
    default:
      return 0;  // CAD layer records answer later; groups 2, 3 and 5 keep nothing
  }
}

TARVEX_API int32_t TSL_SetProperty(void* object, int32_t property, intptr_t value) {
  using namespace tarvex::obj;
  if (object == nullptr) return setSystemProperty(property, value);
  switch (groupOf(object)) {
    case 1:
    case 6:
    case 7:
      return DOC_SetProperty(object, property, value);
    default:
      return -1;
  }
}

TARVEX_API intptr_t TSL_GetViewProperty(void* viewOrWindow, void* object, int32_t property) {
  using namespace tarvex::obj;
  if (viewOrWindow != nullptr && groupOf(viewOrWindow) == 4)
    return DOC_GetViewProperty(viewOrWindow, object, property);
  if (object == nullptr) return 0;
  if (groupOf(object) == 1) return DOC_GetViewProperty(viewOrWindow, object, property);
  return 0;
}

TARVEX_API int32_t TSL_SetViewProperty(void* window, void* object, int32_t property, intptr_t value) {
  using namespace tarvex::obj;
  if (object == nullptr || groupOf(object) != 1) return -1;
  DOC_SetViewProperty(window, object, property, value);
  return 0;
}

TARVEX_API int32_t TSL_SetDocumentPerm(void* node, int32_t kind, int32_t value) {
  if (node == nullptr || kind != 1 || (value != 0 && value != 1)) return 0;
  tarvex::obj::applyReadOnly(node, value == 0);
  return 1;
}

}  // extern "C"
