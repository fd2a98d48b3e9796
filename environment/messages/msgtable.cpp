/* The message table of the system: every message, box title, dialog label,
 * unit name, format name and initialisation-file section or key name, by
 * number. German texts, kept verbatim as UTF-8 (typos included). The rows
 * are kept in three files by id range and joined here into one table,
 * sorted by id and searched by halving. */
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "msgtexts_1000_1999.h"
#include "msgtexts_below_1000.h"
#include "msgtexts_from_2000.h"
#include "tarvex22.h"
#include "tarvex_messages.h"

namespace {

using tarvex::msgtable::MessageText;

// The rows of the range files, one after the other.
template <size_t... N>
constexpr auto joinRows(const MessageText (&... ranges)[N]) {
  std::array<MessageText, (N + ...)> all{};
  size_t at = 0;
  ((std::copy(std::begin(ranges), std::end(ranges), all.begin() + at), at += N), ...);
  return all;
}

constexpr auto kMessages =
    joinRows(tarvex::msgtable::kTextsBelow1000, tarvex::msgtable::kTexts1000To1999, tarvex::msgtable::kTextsFrom2000);

constexpr bool sortedById() {
  for (size_t i = 1; i < std::size(kMessages); ++i)
    if (kMessages[i - 1].id >= kMessages[i].id) return false;
  return true;
}
static_assert(sortedById(), "message table must be sorted by id without duplicates");

constexpr bool hasText(uint32_t id) {
  for (const MessageText& m : kMessages)
    if (m.id == id) return true;
  return false;
}
// Every message id the code names has its text here.
#define TARVEX_MESSAGE_HAS_TEXT(name, id) static_assert(hasText(name), #name " has no text in the message table");
TARVEX_MESSAGE_IDS(TARVEX_MESSAGE_HAS_TEXT)
#undef TARVEX_MESSAGE_HAS_TEXT

}  // namespace

extern "C" TARVEX_API const char* msg_TableText(uint32_t msgid) {
  const auto end = kMessages.end();
  const auto it = std::lower_bound(kMessages.begin(), end, msgid,
                                   [](const MessageText& m, uint32_t id) { return m.id < id; });
  return (it != end && it->id == msgid) ? it->text : nullptr;
}
