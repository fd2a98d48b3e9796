/* The frame's menu texts while a window shows an embedded document: the
 * commands that save, save a copy and end (1028, 1029, 1040) become the
 * update of the container's document, the saved copy and the return to the
 * container (named); for any other window they get back their configured
 * texts, each with its accelerator text. */
#include <cstring>
#include <string>

#include "ole_internal.h"
#include "tarvex02.h"
#include "tarvex03.h"
#include "tarvex22.h"
#include "tarvex_messages.h"

namespace tarvex::ole {
namespace {

constexpr int32_t kUpdateCommand = 1028;
constexpr int32_t kSaveCopyCommand = 1029;
constexpr int32_t kExitCommand = 1040;
constexpr int32_t kMenuText = 5;  // the configured menu text of a command
constexpr const char* kContainerProperty = "CTarvexDoc::ContainerApp";

std::string message(uint32_t id) {
  char text[COM_MENU_TEXT_SIZE] = {};
  MSG_LoadString(id, text, sizeof text);
  return text;
}

// The container's name the window keeps since its object was told it.
std::string containerOf(HWND window) {
  HANDLE block = GetProp(window, kContainerProperty);
  if (!block) return {};
  std::string name;
  if (const void* at = GlobalLock(block)) {
    name.assign(static_cast<const char*>(at), strnlen(static_cast<const char*>(at), GlobalSize(block)));
    GlobalUnlock(block);
  }
  return name;
}

// The item's text, its state kept; a command not in the menu (or without
// a text to show) is skipped.
void setItem(HMENU menu, int32_t command, const std::string& text) {
  const UINT state = GetMenuState(menu, static_cast<UINT>(command), MF_BYCOMMAND);
  if (state == static_cast<UINT>(-1) || text.empty()) return;
  char item[COM_MENU_TEXT_SIZE] = {};
  strncpy(item, text.c_str(), sizeof item - 1);
  COM_AddAccKey(item, command);
  ModifyMenu(menu, static_cast<UINT>(command), MF_BYCOMMAND | MF_STRING | (state & (MF_GRAYED | MF_CHECKED)),
             static_cast<UINT_PTR>(command), item);
}

std::string configured(int32_t command) {
  const auto* text = reinterpret_cast<const char*>(CFG_GetCommandPropertyByCmdID(command, kMenuText));
  return text != nullptr ? text : "";
}

}  // namespace
}  // namespace tarvex::ole

using namespace tarvex::ole;

TARVEX_API void OLE_UpdateMenus(HWND window) {
  OleApp* a = app();
  HMENU menu = a && a->frame && IsWindow(a->frame) ? GetMenu(a->frame) : nullptr;
  if (!menu) return;
  if (window && OLE_IsEmbeddedObject(window)) {
    setItem(menu, kUpdateCommand, message(MSG_OLE_MENU_UPDATE));
    setItem(menu, kSaveCopyCommand, message(MSG_OLE_MENU_SAVE_COPY));
    setItem(menu, kExitCommand, message(MSG_OLE_MENU_EXIT_TO) + containerOf(window));
  } else {
    setItem(menu, kUpdateCommand, configured(kUpdateCommand));
    setItem(menu, kSaveCopyCommand, configured(kSaveCopyCommand));
    // A program started for an embedding keeps what it shows for the end.
    if (!a->embedded) setItem(menu, kExitCommand, configured(kExitCommand));
  }
  DrawMenuBar(a->frame);
}
