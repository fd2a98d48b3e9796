/* Client library (TARVEXPI): what other programs link to drive the running
 * main program from their own process. Each call becomes one request block
 * posted to the main program's frame; the calling thread waits for the
 * answer. Notifications and questions of the main program reach the
 * client's advise window, whose procedure hands them to TA_MessageHook.
 * Exports TA_, ta_, and the library's own RMM_CallocName, RMM_Free, WEP. */
#ifndef TARVEXPI_H
#define TARVEXPI_H

#include <stddef.h>
#include <stdint.h>

#include "tarvex_api.h"
#include "tarvexplat.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Transport (ta_, TA_) ==== */
/* Result codes the library itself answers. */
#define TA_ERR_INVALID_ARGUMENT (-4)
#define TA_ERR_NO_MEMORY (-2)
#define TA_ERR_NO_SERVER (-14)

/* Calls the handler named (at most 32 characters) with a block of size
 * bytes (header included); timeout in whole seconds, 0 or less for none.
 * The handler's result, or -14 when there is no main program, the wait
 * timed out, or the block cannot be sent. On 0 the block holds the
 * results. Notifications and questions that arrive for the thread during
 * the wait are posted again, in order, after it. */
TARVEX_API int32_t ta_CallServer(const char* name, void* reserved, void* block, uint16_t size, int32_t timeout);
/* Tests: forgets the frame the calls found (they look it up again). */
TARVEX_API void ta_ResetFrame(void);
/* A zeroed, shareable block of size bytes, locked; its handle in *handle
 * (0 and null on failure). Freed with ta_FreeRequestBlock(handle). */
TARVEX_API void* ta_AllocRequestBlock(uint16_t size, HGLOBAL* handle);
TARVEX_API void ta_FreeRequestBlock(HGLOBAL* handle);

/* The library's allocator and its entry word. */
TARVEX_API void* RMM_CallocName(uint32_t count, uint32_t size, const char* file, int line);
TARVEX_API int32_t RMM_Free(void* address);
TARVEX_API int32_t WEP(int32_t reserved);

/* Starts and ends a session with the main program (the start waits at most
 * 10 seconds for its answer). */
TARVEX_API int32_t TA_Startup(int32_t reserved);
TARVEX_API int32_t TA_Shutdown(void);
/* ==== end Transport (ta_, TA_) ==== */

/* ==== API data objects and the notification hook (TA_, ta_) ==== */
TARVEX_API int32_t TA_GetAPIDataSize(int32_t objectId, int16_t* size);
/* Sets *length to 0 first; a capacity of 0x8000 or more answers -4. */
TARVEX_API int32_t TA_GetAPIData(int32_t objectId, void* buffer, int16_t capacity, int16_t* length);
TARVEX_API int32_t TA_DestroyAPIData(int32_t objectId);
/* The answer to a question (no data with a length other than 0: -4). */
TARVEX_API int32_t TA_SetAdviseResult(int32_t queryObjectId, const void* data, uint16_t length);

/* Callbacks are kept in a table of the library; a subscription carries the
 * cookie of its callback (the main program hands it back in every record).
 * A record whose cookie the table does not hold, or holds for a kind of
 * another signature, calls nothing. The callback's signature is the one of
 * its notification kind (below). */
typedef void (*TaCallback)(void);
/* The cookie of a callback for a notification kind (the same cookie when
 * given again), 0 without memory, for null, or for a kind without
 * callbacks. */
TARVEX_API uint32_t ta_RegisterCallback(uint16_t kind, TaCallback callback);
/* Tests: forgets every callback. */
TARVEX_API void ta_ResetCallbacks(void);

/* Callback signatures by kind. */
typedef int32_t (*TaNotifyWindow)(int32_t docwin);                                          /* 1, 8, 13, 14 */
typedef int32_t (*TaNotifyProgram)(void);                                                   /* 2, 12 */
typedef int32_t (*TaNotifyScan)(int32_t docwin, const char* file, uint16_t pages, uint16_t code); /* 3 */
typedef int32_t (*TaNotifyHotspot)(int32_t docwin, uint32_t layer, const char* hotspotId, uint16_t length,
                                   const unsigned char* data);                             /* 4, 6, 20 */
typedef int32_t (*TaNotifyInUse)(uint16_t kind, const char* text);                        /* 5 */
typedef int32_t (*TaNotifyFocus)(int32_t docwin, uint16_t focus);                         /* 7 */
typedef int32_t (*TaNotifyPage)(int32_t docwin, uint16_t pageNumber, uint32_t pageId);    /* 9, 10 */
typedef int32_t (*TaNotifyMouse)(int32_t docwin, uint16_t button, uint16_t state, int32_t x, int32_t y); /* 11 */
typedef int32_t (*TaNotifyFile)(int32_t docwin, const char* file);                        /* 15 */
typedef int32_t (*TaNotifyMeasure)(int32_t docwin, double dx, double dy, double length, uint32_t count,
                                   double area, double perimeter);                          /* 16 */
typedef int32_t (*TaNotifyText)(uint16_t value, const char* text);                        /* 17 */
typedef int32_t (*TaNotifyHighlight)(int32_t docwin, uint32_t layer, const char* hotspotId, uint16_t on,
                                     uint16_t length, const unsigned char* data);          /* 18 */
typedef int32_t (*TaNotifyMenu)(int32_t docwin, uint16_t menuId);                         /* 19 */
typedef int32_t (*TaQueryWindow)(int32_t docwin, void* answer);                           /* 100 */
typedef int32_t (*TaQueryProgram)(void* answer);                                          /* 101 */
typedef int32_t (*TaQueryName)(uint16_t code, int32_t docwin, const char* name, void* answer); /* 102, 103 */

/* Hands a message of the advise window to the library: 1 when it was
 * "TA_API:Notify" or "TA_API:Query" and its record was read and dispatched
 * (*result then holds the dispatch result), else 0. A question is always
 * answered to the main program. */
TARVEX_API int32_t TA_MessageHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int32_t* result);
/* The dispatch of one record (as the hook does it, without the main
 * program): the dispatch result; answer (256 bytes) gets a query's answer.
 * Exported for the fuzz target and tests. */
TARVEX_API int32_t ta_DispatchRecord(const unsigned char* record, size_t length, unsigned char* answer);
/* ==== end API data objects and the notification hook (TA_, ta_) ==== */

TARVEX_EXTERN_C_END

#endif
