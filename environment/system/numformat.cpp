/* The user's number format: decimal and thousands separators and the
 * leading-zero switch, read in place from the session preferences (group 8);
 * the built-in defaults stand while no session record can be had. */
#include <cstring>

#include "syshelp.h"
#include "tarvex02.h"

namespace tarvex::syshelp {

NumberFormat userNumberFormat() {
  NumberFormat format;
  const auto* session = static_cast<const SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0));
  if (!session) return format;
  // Without a decimal separator numbers could not be read back: "." stands.
  if (session->decimalSeparator[0] != '\0') {
    format.decimal.assign(session->decimalSeparator,
                          strnlen(session->decimalSeparator, sizeof session->decimalSeparator));
  }
  format.thousands.assign(session->thousandsSeparator,
                          strnlen(session->thousandsSeparator, sizeof session->thousandsSeparator));
  // The switch is the field that follows the measure system.
  format.leadingZero = session->runtime2 != 0;
  return format;
}

}  // namespace tarvex::syshelp
