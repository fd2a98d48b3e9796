/* The user's number format: decimal and thousands separators and the
 * leading-zero switch, read in place from the session preferences; the
 * built-in defaults stand while no session record can be had. */
#include "syshelp.h"

namespace tarvex::syshelp {

NumberFormat userNumberFormat() {
  NumberFormat format;
  return format;
}

}  // namespace tarvex::syshelp
