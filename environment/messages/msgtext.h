/* One row of the message table: a message id and its text (German, kept
 * verbatim as UTF-8). The rows are kept in files by id range
 * (msgtexts_*.h) and joined into one table in msgtable.cpp. */
#ifndef TARVEX_ENVIRONMENT_MSGTEXT_H
#define TARVEX_ENVIRONMENT_MSGTEXT_H

#include <cstdint>

namespace tarvex::msgtable {

struct MessageText {
  uint32_t id;
  const char* text;
};

}  // namespace tarvex::msgtable

#endif  // TARVEX_ENVIRONMENT_MSGTEXT_H
