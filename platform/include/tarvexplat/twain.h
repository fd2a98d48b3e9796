/* Scanning: the TWAIN wrapper and the scan services over SANE. Whether a
 * scanner function (21 acquire, 22 select source) is available: while the
 * scan services are open over SANE, or when a test says so. */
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

/* The scan services library: over SANE's default device, or, when a test
 * names a source directory, over its image files (in name order), which
 * stand for the pages the scanner delivers. Opening fails when SANE cannot
 * be loaded or started, or the named source is no directory; it does not
 * list SANE's devices (a scan does), so without a device the services open
 * and scan nothing. */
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
/* SANE is started the first time it is needed and stays started for the
 * rest of the process (closing the services or unloading the TWAIN source
 * manager does not stop it); its devices are listed anew whenever asked.
 * Tests: stops SANE so that its next start reads its configuration again:
 * 0, or nonzero (nothing done) while a SANE device is open. */
PLAT_API int plat_RestartSane(void);
/* Tests: the fake scanner's source directory (null: none, as at start);
 * it also forgets every scan parameter. */
PLAT_API void plat_SetScanSourceDirectory(const char* directory);
/* Tests: how often the user interface was shown and a scan started since
 * the source was named, the window of the last start; 1 while a scan runs. */
PLAT_API int plat_ScanActivity(int* uiShown, int* starts, HWND* target);

/* The TWAIN wrapper over SANE: the states are TWAIN's (1 nothing loaded,
 * 2 manager loaded, 3 manager open, 4 source open, 5 enabled, 6 an image
 * ready). An enabled source starts a page at once and posts its window a
 * message that TWN_MessageHook answers 2 (an image is ready) or -1 (the
 * source asks to be closed: a flatbed after its page, a feeder once it is
 * empty). TWN_SelectImageSource lists SANE's devices in a dialog
 * ("TWAINSOURCE"); the one picked is the default source from then on. */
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
/* Options set on every SANE device opened from now on, by SANE's name and
 * a value as text ("yes", a number, a word); a null name forgets them all
 * and the chosen source. */
PLAT_API void plat_SetScannerOption(const char* name, const char* value);
/* Tests: closes any TWAIN connection and forgets the scanner options. */
PLAT_API void plat_ResetTwain(void);

#ifdef __cplusplus
}
#endif
#endif
