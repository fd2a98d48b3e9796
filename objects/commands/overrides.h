/* The automation overrides of command states, as the command test reads
 * them, and the tool kinds of the fill-style commands. Private to
 * tarvex14. */
#ifndef TARVEX_OBJ_COMMANDS_OVERRIDES_H
#define TARVEX_OBJ_COMMANDS_OVERRIDES_H

#include <cstdint>

namespace tarvex::obj::commands {

// Enable and check masks (ids outside 0-2047 have no bit and pass).
bool enabledByMask(int32_t id);
bool checkedByMask(int32_t id);
// Off bits of the menus and of the button boxes (ids 0-4096, -1 and -2).
bool menuOff(int32_t id);
bool buttonOff(int32_t id);
// The state of an external command; false when there is none.
bool externalState(int32_t id, uint16_t* state);

// The tool kind whose element defaults hold the fill style of a drawing
// tool command (boxes, circles, ellipses, polygons); 0 for a tool without a
// fill. The fill style is attribute 3 of the kind's block.
constexpr int32_t kFillStyleAttribute = 3;
constexpr int32_t fillToolKind(int32_t tool) {
  return tool == 1237 ? 3 : tool == 1238 ? 14 : tool == 1239 ? 6 : tool == 1242 ? 9 : 0;
}

}  // namespace tarvex::obj::commands

#endif
