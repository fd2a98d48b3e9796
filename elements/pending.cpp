/* Vector element services that are not built yet. Each answers a failure
 * status or null and does nothing else; an entry leaves this file when its
 * real function is built. */
#include "tarvex07.h"

extern "C" {

TARVEX_API void EEL_MoveObject(void*, ElementRecord*, int32_t, int32_t) {}

TARVEX_API void EEL_RotateObject(void*, ElementRecord*, const MplPoint*, int32_t, int32_t) {}

TARVEX_API DrawMode* EGF_SetOutlineMode(DrawTarget*, int32_t, uint32_t, int32_t, int32_t, const DisplayBlock*) {
  return nullptr;
}

TARVEX_API DrawMode* EGF_SetFillMode(DrawTarget*, int32_t, uint32_t, uint32_t, int32_t, int32_t,
                                     const DisplayBlock*) {
  return nullptr;
}

TARVEX_API void EGF_ResetMode(DrawTarget*, DrawMode*) {}

TARVEX_API int32_t EGF_DrawMatch(DrawTarget*, const DisplayBlock*, const MapRecord*, const TextMatchList*,
                                 uint32_t) {
  return -1;
}

TARVEX_API uint16_t EGF_MatchGetText(const TextMatchList*, char*) { return 0; }

TARVEX_API void egf_FailModeAllocations(int32_t) {}

TARVEX_API int32_t EGF_SetTVLineStyle(int32_t, int64_t, DashRecord*, const MapRecord*, uint32_t) { return -1; }

TARVEX_API int32_t EGF_SetIMLineStyle(int32_t, int64_t, DashRecord*, const MapRecord*, uint32_t) { return -1; }

TARVEX_API int32_t EGF_DrwPolylineSegments(DrawTarget*, const MplPoint*, int32_t, int32_t, uint32_t, int32_t, int32_t,
                                           int32_t, void*, const MapRecord*, const DisplayBlock*) {
  return -1;
}

TARVEX_API int32_t EGF_ArcPrimitive(DrawTarget*, ElementRecord*, DashRecord*, void*, int32_t, const MapRecord*,
                                    const DisplayBlock*) {
  return -1;
}

TARVEX_API int32_t EGF_DrwLine(DrawTarget*, ElementRecord*, DashRecord*, void*, const MapRecord*, const DisplayBlock*,
                           int32_t) {
  return -1;
}

TARVEX_API int32_t EGF_DrwArc(DrawTarget*, ElementRecord*, DashRecord*, void*, const MapRecord*, const DisplayBlock*,
                           int32_t) {
  return -1;
}

TARVEX_API int32_t EGF_DrwArrow(DrawTarget*, ElementRecord*, DashRecord*, void*, const MapRecord*, const DisplayBlock*,
                           int32_t) {
  return -1;
}

TARVEX_API int32_t EGF_DrwPolyline(DrawTarget*, ElementRecord*, DashRecord*, void*, const MapRecord*, const DisplayBlock*,
                           int32_t) {
  return -1;
}

TARVEX_API int32_t EGF_DrwPolygon(DrawTarget*, ElementRecord*, DashRecord*, void*, const MapRecord*, const DisplayBlock*,
                           int32_t) {
  return -1;
}

TARVEX_API int32_t EGF_DrwEllipse(DrawTarget*, ElementRecord*, DashRecord*, void*, const MapRecord*, const DisplayBlock*,
                           int32_t) {
  return -1;
}

TARVEX_API int32_t EGF_DrwText(DrawTarget*, ElementRecord*, DashRecord*, void*, const MapRecord*, const DisplayBlock*,
                           int32_t) {
  return -1;
}

TARVEX_API int32_t EGF_DrwAnnotn(DrawTarget*, ElementRecord*, DashRecord*, void*, const MapRecord*, const DisplayBlock*,
                           int32_t) {
  return -1;
}

TARVEX_API int32_t EGF_DrwIcon(DrawTarget*, ElementRecord*, DashRecord*, void*, const MapRecord*, const DisplayBlock*,
                           int32_t) {
  return -1;
}

TARVEX_API int32_t EGF_DrwPaste(DrawTarget*, ElementRecord*, DashRecord*, void*, const MapRecord*, const DisplayBlock*,
                           int32_t) {
  return -1;
}

TARVEX_API void EGF_CalcTextWids(const char*, const TextAttributes*, const MapRecord*, float*) {}

TARVEX_API int32_t EGF_TextReplace(ElementRecord*, int32_t, int32_t, const char*, int32_t) { return -1; }

TARVEX_API int32_t EGF_CalcTextRect(ElementRecord*, int32_t, int32_t, const MapRecord*, MplPoint*) { return -1; }

}  // extern "C"
