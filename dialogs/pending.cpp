/* Dialog services that are not built yet. Each answers a failure status or
 * null and does nothing else; an entry leaves this file when its real
 * function is built. */
#include "tarvex04.h"

extern "C" {

TARVEX_API int32_t DLG_LayerInfo(void*, void*) { return -1; }

TARVEX_API int32_t DLG_MeasurementCalibrateDialog(const GuiRef*, const MeasureValue*, double*, char*) { return 0; }

TARVEX_API int32_t DLG_RasterResizeDialog(void*, MergeDocwinData*) { return -1; }

TARVEX_API int32_t DLG_RasterOperationsDialog(void*, MergeDocwinData*, int32_t) { return -1; }

TARVEX_API int32_t DLG_ContentsNotify(void*, void*, void*, int32_t, intptr_t) { return -1; }

TARVEX_API int32_t DLG_ShowSplashScreen(void) { return -1; }

TARVEX_API int32_t DLG_StartSplashTimer(void) { return -1; }

TARVEX_API int32_t DLG_AboutBox(const GuiRef*) { return -1; }

}  // extern "C"
