/* Screen values: size in pixels, dots per inch, aspect ratio and number of
 * colours, asked once and cached. */
#include "syshelp.h"
#include "tarvex22.h"

namespace tarvex::syshelp {
void resetScreen() {}
}  // namespace tarvex::syshelp
