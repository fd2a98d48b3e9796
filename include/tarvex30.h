/* Vector exchange formats (tarvex30): readers of DSI hybrid, DSI-DWG,
 * Micrografx DRW, MI and Auto-trol ATTC drawings into a vector layer, and the
 * DSI-DWG writer. Reached through the import and save dispatchers of
 * tarvex08. Exports EFL_ and vec_. */
#ifndef TARVEX30_H
#define TARVEX30_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Vector exchange readers and writer (EFL_) ==== */
/* 1 when the stream at its position holds a DSI-DWG file, else 0; the
 * position is not restored. */
TARVEX_API int32_t EFL_isDSIDWGFile(Stream* stream);
/* Readers: layer (ElsData), the CAD context slot (ACADinfo**, or null) and
 * the stream at the first byte of the file. DSI: 0, 6402 (no vector part),
 * -1 or -6405. DSI-DWG: 0, -1 or -6405. DRW: 0, -1, -6401, -6402 or -6403
 * (the slot is not used). ATTC: 0, 111 (a bad text count ended the read),
 * -1, -6401, -6402 or -6403. Every reader answers -512 (EFL_ERR_INUSE)
 * while another read or write of this library runs. */
TARVEX_API int32_t EFL_ReadDSIFile(void* layer, void** cad, Stream* stream);
TARVEX_API int32_t EFL_ReadDSIDWGFile(void* layer, void** cad, Stream* stream);
TARVEX_API int32_t EFL_ReadDRWFile(void* layer, void** cad, Stream* stream);
TARVEX_API int32_t EFL_ReadATTCFile(void* layer, void** cad, Stream* stream);
/* MI text drawings: 0, -1 (an element refused, no context), -6401, -6402 or
 * -6403 (or -512 while another read or write runs); a context the slot
 * holds is used unchanged, an empty slot gets the one the read made. */
TARVEX_API int32_t EFL_ReadMIFile(void* layer, void** cad, Stream* stream);
/* Writes the layer as a DSI-DWG file at the stream's position; extra is the
 * context slot (ACADinfo**) or 0. 0, bit 0 a record not written whole
 * (writing stopped), bit 14 (0x4000) an element written in part or not at
 * all. */
TARVEX_API int32_t EFL_WriteDSIDWGFile(void* layer, Stream* stream, intptr_t extra);
/* Tests: releases the guard of a read or write in progress (one runs at a
 * time) as after a crash-free return. */
TARVEX_API void vec_ResetState(void);
/* ==== end Vector exchange readers and writer (EFL_) ==== */

TARVEX_EXTERN_C_END

#endif
