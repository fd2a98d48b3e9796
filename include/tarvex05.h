/* Document manager (tarvex05): set, document, page and layer nodes, views,
 * loading and saving documents. Exports DOC_, VDS_, ELS_, DAS_ and CLS_.
 * Also declares the calls made of the outside view library (VIW_). */
#ifndef TARVEX05_H
#define TARVEX05_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Tree nodes, layers and file records (DOC_) ==== */

/* ==== end Tree nodes, layers and file records (DOC_) ==== */

/* ==== The view library (VIW_) ==== */

/* ==== end The view library (VIW_) ==== */

TARVEX_EXTERN_C_END

#endif
