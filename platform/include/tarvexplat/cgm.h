/* The outside CGM reader library: it reads a Computer Graphics Metafile
 * into the elements of a vector layer. Not available on this platform: the
 * stand-in answers "unknown type or invalid file" for every file. */
#ifndef TARVEXPLAT_CGM_H
#define TARVEXPLAT_CGM_H

#include "tarvexplat/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Reads the stream into the layer (the CAD context cell may be null);
 * 0 or a negative import status. */
PLAT_API int32_t CGM_ReadFile(void* layer, void** cadContext, void* stream);

#ifdef __cplusplus
}
#endif
#endif
