/* Shared within the information texts and dialogs: the bounds of the
 * pieces of an information text and of the shared text area. */
#ifndef TARVEX_DIALOGS_INFO_STATE_H
#define TARVEX_DIALOGS_INFO_STATE_H

#include <cstddef>
#include <cstdint>

namespace tarvex::dlg {

constexpr size_t kInfoSharedSize = 512;   // the shared text area
constexpr int32_t kInfoMessageMost = 511;   // a message text of the information text
constexpr size_t kInfoFileNameMost = 513; // a full file name of the information text
constexpr size_t kSizeTextRoom = 32;      // a file size with separators

// The information dialogs' state back to its start.
void resetInfoDialogs();

}  // namespace tarvex::dlg

#endif
