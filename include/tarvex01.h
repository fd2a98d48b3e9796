/* Automation server (tarvex01): the DDE server and its execute language, the
 * server side of the client library, notifications and queries to
 * subscribed clients. Exports API_ and DDE_. */
#ifndef TARVEX01_H
#define TARVEX01_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Queries to subscribed clients (API_) ==== */
/* Asks the client that serves resolver id to turn a symbolic name into a
 * full path (pathOut: 516 bytes). 0 with the path, or a negative status. */
TARVEX_API int32_t API_QueryResolveName(uint32_t id, void* object, const char* symbolicName,
                                        char* pathOut);
/* Nonzero when a client subscribed to the notification (message id). */
TARVEX_API int32_t API_NotifyRequired(uint32_t notification);
/* Nonzero when a client intercepts the menu command. */
TARVEX_API int32_t API_MenuNotifyRequired(int32_t command);
/* Tells the subscribed clients that the window's current page changed. */
TARVEX_API int32_t API_NotifyChangePage(void* window, void* page);
/* Tells the subscribed clients that a hotspot was activated, with its
 * expanded text in a shared global block of 6472 bytes (freed by the
 * caller afterwards). 0, or a negative status. */
TARVEX_API int32_t API_NotifyHSAHotspotActivated(HANDLE block);
/* Tells the subscribed clients that an OCR region file was written. */
TARVEX_API int32_t API_NotifyOCRRegion(void* window, const char* fullFileName);
/* ==== end Queries to subscribed clients (API_) ==== */

TARVEX_EXTERN_C_END

#endif
