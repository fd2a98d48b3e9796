/* The outside TWAIN wrapper, as a fake: whether a scanner function (21
 * acquire, 22 select source) is available. No scanner is attached unless a
 * test says so. */
#ifndef TARVEXPLAT_TWAIN_H
#define TARVEXPLAT_TWAIN_H

#include "tarvexplat/gdi.h"
#include "tarvexplat/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Nonzero when the scanner function is available. */
PLAT_API int TWN_IsAvailable(int function);
/* Tests: the answer of TWN_IsAvailable for every function (0 turns the
 * fake scanner off again, as plat_ResetTestHooks does). */
PLAT_API void plat_SetTwainAvailable(int available);

/* The scan services library, as a fake: a test names a source directory,
 * whose image files (in name order) stand for the pages the scanner
 * delivers. With none named no scanner is attached: the services open and
 * scan nothing; a named source that is no directory fails to open. */
PLAT_API int TSI_OpenScanServices(void);
PLAT_API int TSI_CloseScanServices(void);
PLAT_API int TSI_ShowScanUI(int mode);
PLAT_API int TSI_OnScanSetup(void);
/* 0 and the full name of a copy of the next page (the caller deletes it)
 * in buffer (500 bytes); nonzero when nothing was scanned. */
PLAT_API int TSI_ScanOnePage(char* buffer);
/* A scan into a window (null: none) started and stopped: 0, or nonzero
 * while the services are not open. */
PLAT_API int TSI_StartScan(HWND window);
PLAT_API int TSI_StopScan(void);
/* Scan parameters by number, as texts: 0 and the parameter's text in out
 * (TSI_SCAN_PARAMETER_SIZE bytes, empty for a parameter never set), or
 * nonzero for a number outside 0-65535 or no buffer. Setting keeps at most
 * TSI_SCAN_PARAMETER_SIZE - 1 bytes of the text; 0, or nonzero likewise. */
#define TSI_SCAN_PARAMETER_SIZE 256
PLAT_API int TSI_GetScanParameter(int number, char* out);
PLAT_API int TSI_SetScanParameter(int number, const char* text);
/* Tests: the fake scanner's source directory (null: none, as at start);
 * it also forgets every scan parameter. */
PLAT_API void plat_SetScanSourceDirectory(const char* directory);
/* Tests: how often the user interface was shown and a scan started since
 * the source was named, the window of the last start; 1 while a scan runs. */
PLAT_API int plat_ScanActivity(int* uiShown, int* starts, HWND* target);

/* The TWAIN wrapper, as a fake: no source manager is ever loaded, so it
 * stays in state 1 (pre-session) and no source is enabled. */
PLAT_API int TWN_State(void);
PLAT_API void TWN_LoadSourceManager(void);
PLAT_API void TWN_OpenDefaultSource(void);
PLAT_API void TWN_OpenSourceManager(HWND window);
PLAT_API void TWN_CloseSourceManager(HWND window);
PLAT_API int TWN_EnableSource(HWND window);
PLAT_API void TWN_DisableSource(void);
PLAT_API void TWN_CloseSource(void);
PLAT_API void TWN_AbortAllPendingXfers(void);
PLAT_API int TWN_UnloadSourceManager(void);
struct tagMSG;
PLAT_API int TWN_MessageHook(const struct tagMSG* message);
PLAT_API HBITMAP TWN_GetLastScan(void);
PLAT_API int TWN_WriteNativeToFilename(HBITMAP image, const char* fileName);
PLAT_API void TWN_SelectImageSource(HWND window);

#ifdef __cplusplus
}
#endif
#endif
