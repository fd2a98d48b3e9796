/* The outside view library: the calls that the object services and the
 * document manager make of the document windows (class 1536) and reference
 * windows (class 1537) it owns. Headless: each call records what it was told,
 * so that tests can see which redraws a change asked for; tests also script
 * the answers of the destroy steps and of closing a window. */
#ifndef TARVEXPLAT_VIEWLIB_H
#define TARVEXPLAT_VIEWLIB_H

#include "tarvexplat/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Destroy steps of a document window object and of a reference window
 * object: 0 lets the object services free the block; nonzero keeps it in the
 * view library's hands. */
PLAT_API int32_t VIW_Cleanup(void* windowObject);
PLAT_API int32_t VIW_RefCleanup(void* windowObject);
/* Closes a document window: 0, or -1 when the window refuses to close. */
PLAT_API int32_t VIW_CloseWindow(HWND window, void* windowRecord);
/* Procedure of a document window's view window (zoom commands by WM_COMMAND). */
PLAT_API LRESULT VIW_ViewWndProc(HWND viewWindow, UINT message, WPARAM wParam, LPARAM lParam);
/* Redraws a document window after its data changed (codes 0, 1034, 1035). */
PLAT_API int32_t VIW_UpdateWindow(void* window, int32_t code);
/* Shows the window's current page after it changed. */
PLAT_API int32_t VIW_DisplayComponent(void* window);
/* Refreshes the window's list of the page's layers. */
PLAT_API int32_t VIW_UpdateLayersWin(void* window, void* page);
/* Property of a reference window; 0 for every property not kept. */
PLAT_API intptr_t VIW_RefGetProperty(void* windowObject, int32_t property);

/* What the view library was told about one window (a window object, a
 * window record or a window handle, as the call named it). */
typedef struct ViewLibCalls {
  uint32_t updates;        /* VIW_UpdateWindow calls */
  int32_t lastUpdateCode;  /* code of the last one */
  uint32_t displays;       /* VIW_DisplayComponent calls */
  uint32_t layerUpdates;   /* VIW_UpdateLayersWin calls */
  void* lastPage;          /* page of the last one */
  uint32_t closes;         /* VIW_CloseWindow calls answered 0 */
  uint32_t cleanups;       /* VIW_Cleanup and VIW_RefCleanup calls */
  uint32_t commands;       /* WM_COMMAND messages to the view window */
  WPARAM lastCommand;      /* wParam of the last one */
} ViewLibCalls;

/* Tests: forget every record and script. */
PLAT_API void plat_ViewLibReset(void);
/* Tests: the calls recorded for a window (all zero when none). */
PLAT_API void plat_ViewLibGetCalls(const void* window, ViewLibCalls* out);
/* Tests: the answer of the destroy step for a window object (nonzero keeps
 * the block; kept until changed or reset). */
PLAT_API void plat_ViewLibScriptCleanup(const void* windowObject, int32_t answer);
/* Tests: a window that refuses to close (nonzero) or closes again (0). */
PLAT_API void plat_ViewLibScriptRefuseClose(HWND window, int32_t refuse);

#ifdef __cplusplus
}
#endif
#endif
