/* Dialog services that are not built yet. Each answers a failure status or
 * null and does nothing else; an entry leaves this file when its real
 * function is built. */
#include "tarvex04.h"

extern "C" {

TARVEX_API int32_t DLG_RasterResizeDialog(void*, MergeDocwinData*) { return -1; }

TARVEX_API int32_t DLG_RasterOperationsDialog(void*, MergeDocwinData*, int32_t) { return -1; }

}  // extern "C"
