/* What the files of the print library share: the module state kept by the
 * print object's file and the banner names' reset. Private to tarvex19. */
#ifndef TARVEX_PRINT_INTERNAL_H
#define TARVEX_PRINT_INTERNAL_H

#include <cstdint>

namespace tarvex::prn {

/* The copy count the print dialog is offered next (starts at 1). */
int32_t& lastCopies();
/* The option word of the running print. */
int32_t& optionWord();
/* Forgets the localised banner variable names. */
void resetBannerNames();

}  // namespace tarvex::prn

#endif
