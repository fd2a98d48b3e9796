/* Services of the formatted text engine that are not built yet. Each answers
 * a failure status or null and does nothing else; an entry leaves this file
 * when its real function is built. */
#include "tarvex09.h"

extern "C" {

TARVEX_API const char* ETX_FtxtQueryLabel(const FileRecord*) { return nullptr; }

TARVEX_API int32_t ETX_ObjDestroy(void*) { return -1; }

TARVEX_API int32_t ETX_ObjIs(void*, int32_t) { return 0; }

TARVEX_API int32_t ETX_ObjGetMer(void*, int32_t, int32_t, float, float, int32_t, const MapRecord*, MplRect*) {
  return -1;
}

TARVEX_API void* ETX_ObjQueryStdObj(void*, int32_t) { return nullptr; }

TARVEX_API int32_t ETX_ObjRender(void*, void*, void*, HDC, const DisplayBlock*, const FtxtPlacement*) { return -1; }

TARVEX_API const char* ETX_ObjQueryText(void*, int32_t* length) {
  if (length != nullptr) *length = 0;
  return nullptr;
}

TARVEX_API void* ETX_ObjClone(void*) { return nullptr; }

TARVEX_API int32_t ETX_ObjGetRect(void*, int16_t, int16_t, const FtxtPlacement*, MplPoint*, const MapRecord*) {
  return -1;
}

TARVEX_API int32_t ETX_ObjReplaceText(void*, int32_t, int32_t, const char*, int32_t) { return -1; }

TARVEX_API int32_t ETX_SubObjParmsSet(intptr_t, intptr_t, ElementRecord*) { return -1; }

TARVEX_API int32_t ETX_SubObjParmsReset(intptr_t, intptr_t, ElementRecord*) { return -1; }

TARVEX_API TokenSource* ETX_SrcCreate(const MapRecord*) { return nullptr; }
TARVEX_API int32_t ETX_SrcDestroy(TokenSource*) { return -1; }
TARVEX_API int32_t ETX_SrcAppendTokens(TokenSource*, const Token*, int32_t) { return -1; }
TARVEX_API TokenSource* ETX_SrcSetDelayActive(TokenSource*) { return nullptr; }
TARVEX_API TokenSource* ETX_SrcResetDelayActive(TokenSource*) { return nullptr; }
TARVEX_API DelayObject* ETX_SrcQueryDelay(TokenSource*) { return nullptr; }
TARVEX_API TokenSource* ETX_SrcCreateDelayObjB(EtxReadTokensFunc, EtxDestroyFunc, void*, TokenSource*,
                                               DelayObject*) {
  return nullptr;
}
TARVEX_API int32_t ETX_FtxtQueryExists(const FileRecord*) { return 0; }
TARVEX_API ElementRecord* ETX_FtxtCreateEGF(const FileRecord*, TokenSource*) { return nullptr; }
TARVEX_API ColourTable* ETX_FtxtGetPalette(void*) { return nullptr; }

TARVEX_API void* ETX_FtxtQueryFontRemap(const FileRecord*) { return nullptr; }

}  // extern "C"
