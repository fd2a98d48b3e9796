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
#include "tarvex_properties.h"

namespace tarvex::obj {
namespace {

constexpr uint32_t kReadOnlyBit = 0x20000u;  // the component list's "no changes" bit

// The run-time word of the file preferences that tells the open dialog the
// symbol directory changed (the third of the three after "Multipage Output
// Format"; the first two are its and the save dialogs' document marks).
constexpr int kOpenDialogSymbolMark = 2;
// The text preferences' "Ascii Template" field, the record's first.
constexpr size_t kAsciiTemplateSize = 514;

SystemPrefs* systemPrefs() { return static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0)); }
FilePrefs* filePrefs() { return static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0)); }
ToolPrefs* toolPrefs() { return static_cast<ToolPrefs*>(CFG_GetDefaults(CFG_GROUP_TOOL, 0)); }
char* asciiTemplate() { return static_cast<char*>(CFG_GetDefaults(CFG_GROUP_FONTXLAT, 0)); }

// Copies a client's text into a fixed field, cut to the field.
void copyField(char* field, size_t size, const char* text) {
  std::strncpy(field, text, size - 1);
  field[size - 1] = '\0';
}

intptr_t getSystemProperty(int32_t id) {
  switch (id) {
    case SPROP_HIGHLIGHT_BOX_COLOUR: {
      const SystemPrefs* s = systemPrefs();
      return s != nullptr ? static_cast<intptr_t>(s->highlightBoxColour) : 0;
    }
    case SPROP_HOTSPOT_DATA_PROMPT: {
      // The prompt bit spread over the whole word.
      const ToolPrefs* t = toolPrefs();
      return t != nullptr && (t->hotspot.dataPrompt & 1) != 0 ? -1 : 0;
    }
    case SPROP_READ_ONLY_MODS: {
      const FilePrefs* f = filePrefs();
      return f != nullptr ? f->disableReadOnlyMods : 0;
    }
    case SPROP_OVERWRITE_RASTER: {
      const SystemPrefs* s = systemPrefs();
      return s != nullptr ? s->overwriteRaster : 0;
    }
    case SPROP_REMOVE_MERGED_LAYERS: {
      const SystemPrefs* s = systemPrefs();
      return s != nullptr ? s->removeMergedLayers : 0;
    }
    case SPROP_ASCII_TEMPLATE: return reinterpret_cast<intptr_t>(asciiTemplate());
    case SPROP_SYMBOL_DIR: {
      FilePrefs* f = filePrefs();
      return f != nullptr ? reinterpret_cast<intptr_t>(f->symbolDir) : 0;
    }
    case SPROP_DOCUMENT_DIR: {
      FilePrefs* f = filePrefs();
      return f != nullptr ? reinterpret_cast<intptr_t>(f->documentDir) : 0;
    }
    default:
      return 0;
  }
}

int32_t setSystemProperty(int32_t id, intptr_t value) {
  switch (id) {
    case SPROP_HIGHLIGHT_BOX_COLOUR: {
      SystemPrefs* s = systemPrefs();
      const int16_t colour = static_cast<int16_t>(value & 0xFFFF);
      if (s == nullptr || colour < 1 || colour > 14) return -1;
      s->highlightBoxColour = colour;
      COM_UpdateReferenceWindow();
      return 0;
    }
    case SPROP_HOTSPOT_DATA_PROMPT: {
      ToolPrefs* t = toolPrefs();
      if (t == nullptr) return -1;
      t->hotspot.dataPrompt = (t->hotspot.dataPrompt & ~1) | (value != 0 ? 1 : 0);
      return 0;
    }
    case SPROP_READ_ONLY_MODS: {
      FilePrefs* f = filePrefs();
      if (f == nullptr) return -1;
      f->disableReadOnlyMods = value != 0 ? 1 : 0;
      return 0;
    }
    case SPROP_OVERWRITE_RASTER:
    case SPROP_REMOVE_MERGED_LAYERS: {
      SystemPrefs* s = systemPrefs();
      if (s == nullptr) return -1;
      (id == SPROP_OVERWRITE_RASTER ? s->overwriteRaster : s->removeMergedLayers) = value != 0 ? 1 : 0;
      return 0;
    }
    case SPROP_ASCII_TEMPLATE: {
      char* field = asciiTemplate();
      const char* text = reinterpret_cast<const char*>(value);
      if (field == nullptr || text == nullptr) return -1;
      copyField(field, kAsciiTemplateSize, text);
      return 0;
    }
    case SPROP_SYMBOL_DIR:
    case SPROP_DOCUMENT_DIR: {
      FilePrefs* f = filePrefs();
      const char* text = reinterpret_cast<const char*>(value);
      if (f == nullptr || text == nullptr || FLR_IsDir(text) == 0) return -1;
      if (id == SPROP_SYMBOL_DIR) {
        copyField(f->symbolDir, sizeof f->symbolDir, text);
        f->runtime2[kOpenDialogSymbolMark] = 1;
      } else {
        copyField(f->documentDir, sizeof f->documentDir, text);
        CFG_SetDefaults(1, f, 0);
      }
      return 0;
    }
    case SPROP_SYMBOL_FILE: return EFL_ReadSymbol(reinterpret_cast<const char*>(value));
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

TARVEX_API intptr_t TSL_GetPropertyX(void* object, int32_t property, intptr_t argument) {
  if (object != nullptr) return 0;
  switch (property) {
    case XPROP_BUTTON_OVERRIDE: return TSL_TestCommand(nullptr, static_cast<int32_t>(argument), 2);
    case XPROP_MENU_OVERRIDE: return TSL_TestCommand(nullptr, static_cast<int32_t>(argument), 1);
    default: return 0;
  }
}

TARVEX_API int32_t TSL_SetPropertyX(void* object, int32_t property, intptr_t argument, intptr_t value) {
  if (object != nullptr) return -1;
  switch (property) {
    case XPROP_BUTTON_OVERRIDE:
    case XPROP_MENU_OVERRIDE: {
      const auto command = static_cast<int32_t>(argument);
      if (command == 0) return -1;
      const int32_t mode = property == XPROP_BUTTON_OVERRIDE ? 2 : 1;
      constexpr uint16_t kNotAvailable = 4;
      const uint16_t before = TSL_TestCommand(nullptr, command, mode);
      TSL_APIOverrideCommandEnabling(command, mode, (static_cast<uint32_t>(value) & 0xFFFFu) | 0xFFFF0000u);
      const uint16_t after = TSL_TestCommand(nullptr, command, mode);
      // A command that appears or disappears needs the frame rebuilt, which the caller asks for.
      if (((before ^ after) & kNotAvailable) != 0) return 1;
      COM_UI_Refresh(nullptr);
      return 0;
    }
    case XPROP_XREF_PATH:
      return CFG_SetXRefPath(static_cast<int32_t>(argument), reinterpret_cast<const char*>(value)) == 0 ? 0 : -1;
    default:
      return -1;
  }
}

TARVEX_API int32_t TSL_SetDocumentPerm(void* node, int32_t kind, int32_t value) {
  if (node == nullptr || kind != 1 || (value != 0 && value != 1)) return 0;
  tarvex::obj::applyReadOnly(node, value == 0);
  return 1;
}

}  // extern "C"
