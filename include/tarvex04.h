/* Dialog services (tarvex04): the dialog kit and every dialog of the system.
 * Exports DLG_. */
#ifndef TARVEX04_H
#define TARVEX04_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Dialog services (DLG_) ==== */

/* Counts the remaining pages of a multi-file container from the given page
 * on, with a cancellable progress dialog; the page count. */
TARVEX_API int32_t DLG_PageCntDlg(void* lastCountedPage);
/* ==== end Dialog services (DLG_) ==== */

TARVEX_EXTERN_C_END

#endif
