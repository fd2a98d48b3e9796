/* Internal interface of the system helpers: the user's number format as the
 * session preferences give it, and the reset steps of the helpers' module
 * state (timers, screen cache, spawn limit) that qel_ResetSystemHelpers runs. */
#ifndef TARVEX_ENVIRONMENT_SYSTEM_SYSHELP_H
#define TARVEX_ENVIRONMENT_SYSTEM_SYSHELP_H

#include <string>

namespace tarvex::syshelp {

// Decimal and thousands separators and the leading-zero switch of the user's
// number format. Without session preferences the built-in defaults stand:
// ".", "," and no leading zero.
struct NumberFormat {
  std::string decimal = ".";
  std::string thousands = ",";
  bool leadingZero = false;
};

NumberFormat userNumberFormat();

void resetTiming();
void resetScreen();
void resetPrograms();

}  // namespace tarvex::syshelp

#endif
