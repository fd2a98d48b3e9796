/* Formatted text engine (tarvex09): reference-counted text objects, token
 * sources fed by the office readers, layout and drawing, and the
 * formatted-text element. Exports ETX_. */
#ifndef TARVEX09_H
#define TARVEX09_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Formatted-text pages (ETX_) ==== */
/* The page label of the page a file record names (" Seite 3"), held by the
 * page object; null when the record names no formatted-text page. */
TARVEX_API const char* ETX_FtxtQueryLabel(const FileRecord* record);
/* ==== end Formatted-text pages (ETX_) ==== */

TARVEX_EXTERN_C_END

#endif
