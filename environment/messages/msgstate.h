/* Process-wide state of the message functions (login table, log state,
 * frame window, names, timed-box counters) and the steps that the log and
 * box files share. Internal to the environment library. */
#ifndef TARVEX_MSGSTATE_H
#define TARVEX_MSGSTATE_H

#include <array>
#include <cstdint>
#include <string>

#include "tarvex22.h"
#include "tarvexplat.h"

namespace msg {

struct LoginEntry {
  uint32_t process = 0;  // 0: free entry
  int32_t mode = 0;
  uint32_t logged = 0;
};

struct TimedBox {
  uint32_t ticks = 0;
  uint32_t limit = 0;
  bool timedOut = false;
  uintptr_t timer = 0;
};

struct State {
  std::array<LoginEntry, MSG_LOGIN_ENTRIES> logins{};
  int logState = 0;            // 1: records may be written
  bool suffix = false;         // records carry source file and line
  std::string loginFile;       // the name given at the login that opened the log
  HWND frame = nullptr;
  char productName[80] = {};
  char companyName[80] = {};
  TimedBox timed;
  char* tokenNext = nullptr;   // continuation of MSG_strtok
  uint32_t reports = 0;        // error, warning and information reports made (shown or not)
};

State& state();

// The caller's entry, or null when the process is not logged in.
LoginEntry* callerEntry();
// The caller's mode, -1 when not logged in.
int32_t callerMode();

// Loads the text of id (2525 when it has none, else empty) and fills it
// with a1 and a2.
std::string formatMessage(uint32_t msgid, intptr_t a1, intptr_t a2);

// Shows a box: title id formatted with the product name, the text, the box
// flags. Answers the MsgAnswer, or MSG_ERR_NOTEXT without a box.
int showBox(uint32_t titleId, const std::string& text, uint32_t boxFlags);
// The same, closing itself after the given seconds; answers 6 or -201.
int showTimedBox(uint32_t titleId, int32_t seconds, const std::string& text, uint32_t boxFlags);

}  // namespace msg

#endif
