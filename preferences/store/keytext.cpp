/* Texts of the section and key names of the preference groups. A name is
 * looked up in the message table first; the names the table does not carry
 * are answered from the list in keys.h, the texts of the commands from the
 * command name table. */
#include <algorithm>
#include <cstring>
#include <iterator>

#include "keys.h"
#include "../uiconfig/uiconfig_internal.h"
#include "tarvex02.h"
#include "tarvex22.h"

namespace {

struct KeyText {
  uint32_t id;
  const char* text;
};

#define CFG_KEY_ROW(name, id, text) {id, text},
constexpr KeyText kKeyTexts[] = {CFG_KEY_LIST(CFG_KEY_ROW)};
#undef CFG_KEY_ROW

constexpr bool sortedById() {
  for (size_t i = 1; i < std::size(kKeyTexts); ++i)
    if (kKeyTexts[i - 1].id >= kKeyTexts[i].id) return false;
  return true;
}
static_assert(sortedById(), "preference names must be sorted by id without duplicates");

const char* keyTableText(uint32_t id) {
  const auto* end = std::end(kKeyTexts);
  const auto* it = std::lower_bound(std::begin(kKeyTexts), end, id,
                                    [](const KeyText& k, uint32_t v) { return k.id < v; });
  return (it != end && it->id == id) ? it->text : nullptr;
}

}  // namespace

extern "C" TARVEX_API char* cfg_LoadText(uint32_t msgid, char* buffer, int32_t size) {
  if (buffer == nullptr || size <= 0) return nullptr;
  // A name of this library's own list comes first: the message table may
  // hold a text of its own under the same number (a key read under another
  // name would lose what the file holds).
  const char* text = keyTableText(msgid);
  if (text == nullptr && MSG_LoadString(msgid, buffer, size) != nullptr) return buffer;
  std::string commandText;
  if (text == nullptr && cfg::ui::commandTableText(msgid, commandText)) text = commandText.c_str();
  if (text == nullptr) {
    buffer[0] = '\0';
    return nullptr;
  }
  size_t n = std::strlen(text);
  if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return buffer;
}
