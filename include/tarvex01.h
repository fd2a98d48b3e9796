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

/* ==== Server start and the main program's requests (API_) ==== */
/* Starts and stops the automation server: 0, or a negative status. */
TARVEX_API int32_t API_Initialize(void);
TARVEX_API int32_t API_Uninitialize(void);
/* Starts the DDE server for the frame: 0 when it started, 1 when nothing
 * was registered (the frame starts either way), negative on failure. */
TARVEX_API int32_t API_DDEInitDDEML(void);
TARVEX_API int32_t API_DDEUninitDDEML(void);
/* A client request block (address in the client, client's process id). */
TARVEX_API int32_t API_Dispatch(WPARAM processId, LPARAM requestAddress);
/* A raw WM_DDE_EXECUTE to the frame. */
TARVEX_API int32_t API_DDE_Execute(HWND frame, HWND client, LPARAM lParam);
/* Nonzero when a client took the menu command. */
TARVEX_API int32_t API_HandleMenuIntercept(const GuiRef* window, int32_t command);
/* Asks the subscribers whether the program may end (*answer preset 1). */
TARVEX_API int32_t API_QueryTerminate(int32_t* answer);
TARVEX_API int32_t API_ShuttingDown(int32_t on);
TARVEX_API int32_t API_NotifyTerminate(void);
TARVEX_API int32_t API_DdePostAdvise(uint32_t notification, const char* text, int32_t flag);
/* Asks the clients whether the document window may close (*allowed preset 1). */
TARVEX_API int32_t API_QueryCloseDocwin(void* window, int32_t* allowed);
TARVEX_API int32_t API_NotifyCloseAll(void);
TARVEX_API int32_t API_NotifyCheckIn(void* window);
TARVEX_API int32_t API_NotifyCheckOut(void* window);
/* The procedure of "Tarvex:ExternalWindow", a client's document window. */
TARVEX_API LRESULT API_ExternalWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/* Tests: forgets that the missing DDE server was logged. */
TARVEX_API void api_ResetPending(void);
/* ==== end Server start and the main program's requests (API_) ==== */

TARVEX_EXTERN_C_END

#endif
