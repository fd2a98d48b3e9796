/* Environment layer (tarvex22): memory, message table, message boxes and the
 * error log, file names, storage objects and streams, tagged files, text
 * input and output, system helpers, colour tables, bitmap buffers, display
 * blocks, coordinate maps and units. Exports RMM_, MSG_, FLR_, TFL_, FNT_,
 * MPL_ and QEL_. */
#ifndef TARVEX22_H
#define TARVEX22_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Memory and library frame (RMM_, QEL_) ==== */
/* Blocks of count x size bytes; null when the heap refuses or the product
 * does not fit in 32 bits. File and line are accepted and not recorded. */
TARVEX_API void* RMM_Alloc(uint32_t count, uint32_t size);
TARVEX_API void* RMM_Calloc(uint32_t count, uint32_t size);
TARVEX_API void* RMM_ReAlloc(void* block, uint32_t count, uint32_t size);
TARVEX_API int RMM_Free(void* block);
TARVEX_API size_t RMM_Size(void* block);
TARVEX_API void* RMM_ShareAlloc(uint32_t count, uint32_t size);
TARVEX_API void* RMM_ShareCalloc(uint32_t count, uint32_t size);
TARVEX_API int RMM_ShareFree(void* block);
TARVEX_API void* RMM_AllocName(uint32_t count, uint32_t size, const char* file, int line);
TARVEX_API void* RMM_CallocName(uint32_t count, uint32_t size, const char* file, int line);
TARVEX_API void* RMM_ReAllocName(void* block, uint32_t count, uint32_t size, const char* file, int line);
TARVEX_API void* RMM_ChownName(void* block, const char* file, int line);
TARVEX_API int RMM_HeapWalk(void);

/* ==== end Memory and library frame (RMM_, QEL_) ==== */

/* ==== Message table, message boxes and error log (MSG_) ==== */

/* ==== end Message table, message boxes and error log (MSG_) ==== */

/* ==== Dynamic arrays and byte order ==== */

/* ==== end Dynamic arrays and byte order ==== */

/* ==== File names and file utilities (FLR_) ==== */

/* ==== end File names and file utilities (FLR_) ==== */

/* ==== Storage objects and streams (FLR_) ==== */

/* ==== end Storage objects and streams (FLR_) ==== */

/* ==== Tagged files (TFL_) ==== */

/* ==== end Tagged files (TFL_) ==== */

/* ==== System helpers (QEL_) ==== */

/* ==== end System helpers (QEL_) ==== */

/* ==== Character, line and six-bit text input and output (FLR_) ==== */

/* ==== end Character, line and six-bit text input and output (FLR_) ==== */

/* ==== Colour tables (QEL_CLOR_) ==== */

/* ==== end Colour tables (QEL_CLOR_) ==== */

/* ==== Bitmap buffers and palettes (QEL_BMAP_) ==== */

/* ==== end Bitmap buffers and palettes (QEL_BMAP_) ==== */

/* ==== Display block ==== */

/* ==== end Display block ==== */

/* ==== Map record and coordinate spaces (MPL_) ==== */

/* ==== end Map record and coordinate spaces (MPL_) ==== */

/* ==== Units and measurement texts (MPL_) ==== */

/* ==== end Units and measurement texts (MPL_) ==== */

/* ==== Point and rectangle conversions (MPL_) ==== */

/* ==== end Point and rectangle conversions (MPL_) ==== */

/* ==== Map access functions (MPL_) ==== */

/* ==== end Map access functions (MPL_) ==== */

/* ==== Fonts (FNT_) ==== */

/* ==== end Fonts (FNT_) ==== */

TARVEX_EXTERN_C_END

#endif
