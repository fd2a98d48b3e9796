/* What the preference dialogs share inside the library: the reset of each
 * dialog's state and small helpers of their controls. */
#ifndef TARVEX_DIALOGS_PREFS_STATE_H
#define TARVEX_DIALOGS_PREFS_STATE_H

#include <cstddef>
#include <cstring>
#include <string>

#include "tarvexplat/controls.h"
#include "tarvexplat/winui.h"

namespace tarvex::dlg {

void resetLocalePrefs();
void resetCropPrefs();
void resetSmallPrefs();
void resetFilePrefs();
void resetFontPrefs();
void resetOptions();

// After a preference dialog's OK: the menus rebuilt and the user interface
// refreshed (through the services tests may set).
void rebuildMenus();

// A directory without its trailing separator ("/" or "\\"), except a root
// ("/", "C:\\") and a text shorter than 2 characters.
std::string dropTrailingSeparator(std::string dir);

// The notification codes of edits, list boxes and combos the dialogs use.
constexpr int kEnSetFocus = 0x100;
constexpr int kEnKillFocus = 0x200;
constexpr int kEnChange = 0x300;
constexpr int kSelChange = 1;

// A text field of a record: the bytes up to the terminator or the field's end.
inline std::string fieldText(const char* field, size_t size) { return {field, strnlen(field, size)}; }

// Copies text into a field of size bytes, cut and terminated.
inline void setField(char* field, size_t size, const std::string& text) {
  const size_t n = text.size() < size ? text.size() : size - 1;
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, size - n);
}

inline std::string itemText(HWND dialog, int id, int size = 256) {
  std::string t(static_cast<size_t>(size) + 1, '\0');
  GetDlgItemText(dialog, id, t.data(), size + 1);
  t.resize(strnlen(t.c_str(), t.size()));
  return t;
}

}  // namespace tarvex::dlg

#endif
