/* The display block of a page view: rotation, mirror, scale, the display
 * area, the visible part of the page and the drawing switches. The
 * environment layer only allocates, initialises and copies it; the views,
 * the drawing libraries and printing read and change its fields. */
#include <cstring>

#include "tarvex22.h"

extern "C" {

TARVEX_API int QEL_InitDSP(DisplayBlock* block) {
  if (!block) return 0;
  std::memset(block, 0, sizeof(DisplayBlock));
  block->dspSample = 100;
  block->dspScale = 1.0f;
  block->dspAspect = 1.0f;
  block->dspDisplayMode = 1;
  block->dspRasterColour = 254;
  block->dspReserved1 = 1;
  block->dspGridSize.unit = MPL_UNIT_INCH;
  block->dspGridSize.value = 0.0;
  block->dspGridColour = 65535;
  return 0;
}

TARVEX_API DisplayBlock* QEL_AllocDSP(void) {
  auto* block = static_cast<DisplayBlock*>(RMM_CallocName(1, sizeof(DisplayBlock), "dsp", __LINE__));
  if (block) QEL_InitDSP(block);
  return block;
}

TARVEX_API int QEL_FreeDSP(DisplayBlock* block) {
  if (block) RMM_Free(block);
  return 0;
}

TARVEX_API int QEL_CopyDSP(DisplayBlock* target, const DisplayBlock* source) {
  if (target && source && target != source) std::memcpy(target, source, sizeof(DisplayBlock));
  return 0;
}

}  // extern "C"
