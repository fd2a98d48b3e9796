/* Formatted text engine (tarvex09): reference-counted text objects, token
 * sources fed by the office readers, layout and drawing, and the
 * formatted-text element. Exports ETX_. */
#ifndef TARVEX09_H
#define TARVEX09_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"
#include "tarvex_elements.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Formatted-text pages (ETX_) ==== */
/* The page label of the page a file record names (" Seite 3"), held by the
 * page object; null when the record names no formatted-text page. */
TARVEX_API const char* ETX_FtxtQueryLabel(const FileRecord* record);
/* ==== end Formatted-text pages (ETX_) ==== */

/* ==== Text objects (ETX_) ==== */
/* Frees a text object. */
TARVEX_API int32_t ETX_ObjDestroy(void* object);
/* Answers a question about a text object (1: it is an embedded element that
 * is a hotspot group); 0 for no. */
TARVEX_API int32_t ETX_ObjIs(void* object, int32_t question);
/* The MER (XWORK) of a text object placed at {x, y} with scales and
 * rotation (tenths of a degree) for the map; 0, or non-zero on failure. */
TARVEX_API int32_t ETX_ObjGetMer(void* object, int32_t x, int32_t y, float scaleX, float scaleY,
                                 int32_t rotation, const MapRecord* map, MplRect* out);
/* The element group that draws the text object (kind 1), or null. */
TARVEX_API void* ETX_ObjQueryStdObj(void* object, int32_t kind);
/* Draws a text object for a document window and view into a device
 * context with its placement; 0, or non-zero on failure. */
TARVEX_API int32_t ETX_ObjRender(void* object, void* window, void* view, HDC dc, const DisplayBlock* display,
                                 const FtxtPlacement* placement);
/* The plain text of a text object and its length, or null. */
TARVEX_API const char* ETX_ObjQueryText(void* object, int32_t* length);
/* ==== end Text objects (ETX_) ==== */

TARVEX_EXTERN_C_END

#endif
