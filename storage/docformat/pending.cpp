/* Services of the storage library that are not built yet. Each answers a
 * failure status or null and does nothing else; an entry leaves this file
 * when its real function is built. */
#include "tarvex21.h"

extern "C" {

TARVEX_API int32_t QDF_GetId(Stream*, char*, int32_t) { return -1; }

TARVEX_API int32_t QDF_PrepareToLoadDas(void) { return -1; }

TARVEX_API int32_t QDF_LoadDasEntity(void*, Stream*, int32_t) { return -1; }

TARVEX_API int32_t QDF_WriteQmurf(void*, void*, const char*, const FileSpec*, int32_t, int32_t) { return -1; }

TARVEX_API int32_t QDF_WriteTIFFMultipage(const FileSpec*, void*, int32_t) { return -1; }

TARVEX_API int32_t QDF_WriteDCXMultipage(const FileSpec*, void*, int32_t) { return -1; }

TARVEX_API int32_t QDF_SaveRootDas(void*, void**) { return -1; }

TARVEX_API int32_t QDF_SaveCompList(const char*, const FileSpec*, int32_t, void*, void*, const MplRect*, int32_t) {
  return 0;
}

TARVEX_API int32_t QDF_SaveAutotrolDC(const char*, const FileSpec*, int32_t, void*, void*, const MplRect*, int32_t) {
  return 0;
}

}  // extern "C"
