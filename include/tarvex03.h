/* Common user-interface services (tarvex03): the registry of the main
 * windows, the frame's private message codes, menus, button boxes, help, the
 * status bar and the callbacks into the main program. Exports COM_, DIB_,
 * HOT_ and OEM_. */
#ifndef TARVEX03_H
#define TARVEX03_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Main windows and tool windows (COM_) ==== */
/* The frame window of the main program (null before it exists) and the
 * tool windows (null when absent). */
TARVEX_API HWND COM_GetFrameWnd(void);
TARVEX_API HWND COM_GetStatusWnd(void);
TARVEX_API HWND COM_GetDetailWnd(void);
TARVEX_API HWND COM_GetLineWidthWnd(void);
TARVEX_API HWND COM_GetReferenceWindow(void);
TARVEX_API HWND COM_GetContentsWnd(void);
TARVEX_API HWND COM_GetSymbolWnd(void);
TARVEX_API HWND COM_GetMeasurementWnd(void);
/* Nonzero when button box n (1, 2 or 3) is shown. */
TARVEX_API int32_t COM_UI_IsButtonBox(int32_t n);
/* ==== end Main windows and tool windows (COM_) ==== */

TARVEX_EXTERN_C_END

#endif
