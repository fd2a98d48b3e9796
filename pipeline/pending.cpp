// Raster pipeline services that are not built yet. Each answers a failure
// status or null and does nothing else; an entry leaves this file when its
// real function is built.
#include "tarvex17.h"

extern "C" {

TARVEX_API int32_t PIL_PasteV3Read(Stream*, void*) { return -1; }

TARVEX_API void* PIL_PasteV2Read(Stream*, int32_t, int32_t) { return nullptr; }

TARVEX_API int32_t PIL_PasteWrite(Stream*, void*) { return -1; }

TARVEX_API void* PIL_BuildPaste_Open(int32_t, int32_t, int32_t) { return nullptr; }

TARVEX_API int32_t PIL_BuildPaste_AddDGN88Line(void*, int32_t, int32_t, const void*) { return -1; }

TARVEX_API void* PIL_BuildPaste_Close(void*) { return nullptr; }

TARVEX_API int32_t PIL_Paste(void*, const MapRecord*, const MplRect*, uint32_t, const DisplayBlock*) { return -1; }

TARVEX_API int32_t PIL_SaveRastLayer(void*, Stream*, RastHeaderObject*, const MapRecord*, int32_t, int32_t, int32_t,
                                     const DisplayBlock*, void**, RastHeaderObject**, int32_t, int32_t) {
  return -1;
}

TARVEX_API void* PIL_LayerProcess(int32_t, void*, const MapRecord*, float, int32_t, uint16_t, const Mer*, uint32_t*,
                                  uint16_t*, ColourTable**, int32_t*) {
  return nullptr;
}

}  // extern "C"
