/* The automation overrides of command states, as the command test reads
 * them. Private to tarvex14. */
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

}  // namespace tarvex::obj::commands

#endif
