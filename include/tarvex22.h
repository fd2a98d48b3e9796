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
/* LstArray: the owner holds a pointer to the first element (null: no array);
 * the 4 bytes before it hold the capacity (u16) and the count (u16). The
 * element size is passed by every call. The owner frees the array with
 * RMM_Free on data - 4 (or lst_Free). At most 65519 elements. */
TARVEX_API int16_t lst_Insert(void** array, uint16_t elementSize, uint16_t index, uint16_t count);
TARVEX_API int16_t lst_Delete(void** array, uint16_t elementSize, uint16_t index, uint16_t count);
TARVEX_API uint16_t lst_GetCount(const void* array);    /* 0 for null */
TARVEX_API uint16_t lst_GetCapacity(const void* array); /* 0 for null */
TARVEX_API void lst_Free(void** array);                 /* frees the block, nulls the pointer */

/* Byte order ("first" is the byte at the lowest address). Inline forms of
 * the same routines for hot loops: include/tarvex_byteorder.h. */
TARVEX_API uint16_t bo_GetU16(const void* p);   /* least significant first */
TARVEX_API uint16_t bo_GetU16BE(const void* p); /* most significant first */
TARVEX_API uint32_t bo_GetU32(const void* p);
TARVEX_API uint32_t bo_GetU32BE(const void* p);
TARVEX_API int16_t bo_GetI16(const void* p);
TARVEX_API int16_t bo_GetI16BE(const void* p);
TARVEX_API int32_t bo_GetI32(const void* p);
TARVEX_API int32_t bo_GetI32BE(const void* p);
/* Two little-endian 16-bit words, the high word first. */
TARVEX_API int32_t bo_GetI32Words(const void* p);
/* Writers of the same orders (destination first, then the value). */
TARVEX_API void bo_PutU16(void* p, uint16_t value);
TARVEX_API void bo_PutU16BE(void* p, uint16_t value);
TARVEX_API void bo_PutU32(void* p, uint32_t value);
TARVEX_API void bo_PutU32BE(void* p, uint32_t value);
/* IEEE single and double between file order (least significant byte first)
 * and native order; 0. */
TARVEX_API int32_t bo_GetFloat(void* destination, const void* source);
TARVEX_API int32_t bo_GetDouble(void* destination, const void* source);
TARVEX_API int32_t bo_PutFloat(const void* source, void* destination);
TARVEX_API int32_t bo_PutDouble(const void* source, void* destination);
/* Microsoft Binary Format single (4 bytes as stored) to an IEEE single; 0. */
TARVEX_API int32_t bo_MbfToFloat(const void* source, void* destination);
/* Stream values, least significant byte first, through FLR_Write/FLR_Read.
 * Write: what FLR_Write answers. Read: 0, or -1 when fewer bytes came (the
 * destination, which may be null, is then untouched). */
TARVEX_API int32_t bo_WriteU16(void* stream, uint16_t value);
TARVEX_API int32_t bo_WriteU32(void* stream, uint32_t value);
TARVEX_API int32_t bo_ReadU16(void* stream, uint16_t* destination);
TARVEX_API int32_t bo_ReadU32(void* stream, uint32_t* destination);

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
