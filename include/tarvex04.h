/* Dialog services (tarvex04): the dialog kit and every dialog of the system.
 * Exports DLG_. */
#ifndef TARVEX04_H
#define TARVEX04_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Dialog services (DLG_) ==== */

/* Counts the remaining pages of a multi-file container from the given page
 * on, with a cancellable progress dialog; the page count. */
TARVEX_API int32_t DLG_PageCntDlg(void* lastCountedPage);
/* Requests of the contents window; code -9 answers above 0 when it is shown. */
TARVEX_API int32_t DLG_ContentsNotify(void* a, void* b, void* c, int32_t code, intptr_t d);
/* The view library's dialogs: the layer list of a window's page, the
 * raster resize dialog and the raster operations dialog (filling the
 * page-utility record for the operation: 1 merge, 2 raster, 3 deskew, 4
 * despeckle, 5 crop). 0 when confirmed, -1 when cancelled. */
TARVEX_API int32_t DLG_LayerInfo(void* window, void* page);
TARVEX_API int32_t DLG_RasterResizeDialog(void* window, MergeDocwinData* record);
TARVEX_API int32_t DLG_RasterOperationsDialog(void* window, MergeDocwinData* record, int32_t operation);
/* ==== end Dialog services (DLG_) ==== */

/* ==== Progress display (DLG_UPDATE_) ==== */
/* The progress dialog: the title is a message id to which the text is
 * appended. Start returns the display's handle, 0 when it cannot be made,
 * -1 when one is active already. StartLevel nests a level of steps in the
 * current step of the given display or level (0 or -1: the current one) and
 * returns it (0 on failure). Hit advances a level (0: the current) by one
 * step: 0, or -2 when the user cancelled. End ends a level or the display:
 * 0, or -2 when the user had cancelled; -1 does nothing and gives 0. */
TARVEX_API intptr_t DLG_UPDATE_Start(uint16_t titleId, const char* text, int32_t cancel,
                                     int32_t percentage);
TARVEX_API intptr_t DLG_UPDATE_StartLevel(intptr_t handle, int32_t steps, int32_t kind);
TARVEX_API int DLG_UPDATE_Hit(intptr_t level);
TARVEX_API int DLG_UPDATE_End(intptr_t levelOrHandle);
/* ==== end Progress display (DLG_UPDATE_) ==== */

/* ==== Start, stop and the main program's dialogs (DLG_) ==== */
/* The list of file formats of the open and save dialogs: 0, or -1. */
TARVEX_API int32_t DLG_BuildFormatList(void);
TARVEX_API int32_t DLG_DestroyFormatList(void);
TARVEX_API int32_t DLG_CloseLib(void);
/* The splash screen (shown at start, closed by its own timer). */
TARVEX_API int32_t DLG_ShowSplashScreen(void);
TARVEX_API int32_t DLG_StartSplashTimer(void);
/* The open dialog of the main program. */
typedef struct OpenDialogRequest {
  HWND owner;
  int32_t kind;
  const char* title;
  int32_t options[4];
  int32_t helpContext;
  int32_t result;      /* 1: bind the chosen files into one document */
  char** files;        /* chosen full names, null-terminated; each name and the
                        * array are blocks of the environment layer (RMM_Free) */
} OpenDialogRequest;
TARVEX_API int32_t DLG_OpenDialog(OpenDialogRequest* request);
TARVEX_API int32_t DLG_AboutBox(const GuiRef* owner);
/* ==== end Start, stop and the main program's dialogs (DLG_) ==== */

TARVEX_EXTERN_C_END

#endif
