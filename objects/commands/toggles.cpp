/* Commands that change a setting of the active document window and then
 * refresh the menus and button boxes: the fill style of the current drawing
 * tool in the active layer's element defaults, and the snapping and grid
 * switches of the display block of the window's current page. */
#include <cstdint>

#include "overrides.h"
#include "tarvex06.h"
#include "tarvex03.h"
#include "tarvex14.h"
#include "tarvex_commands.h"
#include "tarvex_properties.h"

namespace {

using tarvex::obj::commands::fillToolKind;
using tarvex::obj::commands::kFillStyleAttribute;

constexpr uint16_t kEnabled = 1;
constexpr int32_t kSnapOrtho = 1168, kSnapGrid = 1169;

// The display block of the window's current page, or null.
DisplayBlock* displayOf(void* window) {
  void* page = tarvex::tslGet<PROP_CURRENT_PAGE>(window);
  if (page == nullptr) return nullptr;
  return tarvex::tslViewGet<VPROP_DISPLAY>(window, page);
}

// Toggles one flag of the display block when the command is enabled for
// carrying out: the command's state when it is not, else 0.
int32_t toggleSnap(int32_t command, int32_t DisplayBlock::*flag) {
  const uint16_t state = TSL_TestCommand(nullptr, command, 8);
  if ((state & kEnabled) == 0) return state;
  void* window = COM_GetActiveDocwin();
  if (window == nullptr) return 0;
  if (DisplayBlock* display = displayOf(window)) display->*flag = display->*flag != 0 ? 0 : 1;
  COM_UI_Refresh(nullptr);
  return 0;
}

}  // namespace

extern "C" {

TARVEX_API int32_t TSL_SetCurrToolFillstyle(int32_t style) {
  static constexpr int32_t kCommands[] = {IDM_TOOL_FILL_TRANSPARENT, IDM_TOOL_FILL_OPAQUE, IDM_TOOL_FILL_ERASE,
                                          IDM_TOOL_FILL_TRANSLUCENT, IDM_TOOL_FILL_HATCH};
  if (style < 0 || style > 4) return -1;
  void* window = COM_GetActiveDocwin();
  if (window == nullptr) return -1;
  const int32_t command = kCommands[style];
  if ((TSL_TestCommand(window, command, 8) & kEnabled) == 0) return -1;
  void* page = tarvex::tslGet<PROP_CURRENT_PAGE>(window);
  void* layer = page != nullptr ? tarvex::tslViewGet<VPROP_EDIT_LAYER>(window, page) : nullptr;
  const auto* tool = tarvex::tslGet<PROP_TOOL_TEMPLATE>(window);
  const int32_t kind = tool != nullptr ? fillToolKind(tool->toolCommand) : 0;
  int32_t result = -1;
  if (layer != nullptr && kind != 0) result = TSL_SetLayerToolAttribute(layer, kind, kFillStyleAttribute, &style, 0);
  COM_UI_Refresh(nullptr);
  return result;
}

TARVEX_API int32_t TSL_ToggleSnapGrid(void) { return toggleSnap(kSnapGrid, &DisplayBlock::dspSnapToGrid); }

TARVEX_API int32_t TSL_ToggleSnapOrtho(void) { return toggleSnap(kSnapOrtho, &DisplayBlock::dspSnapOrthogonal); }

TARVEX_API int32_t TSL_ToggleViewGrid(void) {
  // The view grid is shown or hidden whenever there is a window to show it.
  void* window = COM_GetActiveDocwin();
  if (window == nullptr) return -1;
  DisplayBlock* display = displayOf(window);
  if (display == nullptr) return -1;
  display->dspGridDisplay = display->dspGridDisplay != 0 ? 0 : 1;
  COM_UI_Refresh(nullptr);
  return 0;
}

}  // extern "C"
