/* Storage library (tarvex21): the system's own document storage (QMF files,
 * entity files, component lists), the multi-page TIFF, DCX and DC writers,
 * storage descriptors, and the probes that recognise DC and GTX project
 * files. Exports QDF_ and STG_. */
#ifndef TARVEX21_H
#define TARVEX21_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== QMF document files (QDF_) ==== */
/* Reads tag records from the stream's position and copies the value of the
 * first tag 1 into buffer (at most size + 1 bytes with the terminator). 0,
 * -5117 when a second tag 0 comes first, or a tagged-file status. */
TARVEX_API int32_t QDF_GetId(Stream* stream, char* buffer, int32_t size);
/* Reading a native multi-page file (type X, version 32 and up) into a tree
 * node: QDF_PrepareToLoadDas clears the reader's state (0); QDF_LoadDasEntity
 * reads from after the 7-byte id: 0 or a negative code. */
TARVEX_API int32_t QDF_PrepareToLoadDas(void);
TARVEX_API int32_t QDF_LoadDasEntity(void* node, Stream* stream, int32_t version);
/* Writers of stored documents: a QMF file, a multi-page TIFF or DCX file,
 * the root's entity file (*node receives the root), a page's component list
 * or Auto-trol DC files. 0 when written, negative when not. */
TARVEX_API int32_t QDF_WriteQmurf(void* window, void* node, const char* name, const FileSpec* target,
                                  int32_t databaseMode, int32_t ask);
TARVEX_API int32_t QDF_WriteTIFFMultipage(const FileSpec* target, void* node, int32_t ask);
TARVEX_API int32_t QDF_WriteDCXMultipage(const FileSpec* target, void* node, int32_t ask);
TARVEX_API int32_t QDF_SaveRootDas(void* window, void** node);
/* Component list and DC writers: 0 not written, -2 declined, else written. */
TARVEX_API int32_t QDF_SaveCompList(const char* name, const FileSpec* file, int32_t ask, void* node, void* window,
                                    const MplRect* viewRect, int32_t databaseMode);
TARVEX_API int32_t QDF_SaveAutotrolDC(const char* name, const FileSpec* file, int32_t ask, void* node, void* window,
                                      const MplRect* viewRect, int32_t databaseMode);
/* ==== end QMF document files (QDF_) ==== */

/* ==== Multi-page raster and DC files (QDF_) ==== */
/* Probes that read from the start of the stream, whatever its position.
 * QDF_IsDCFormat: 1 when the first two bytes are "R0" or "W0", else 0.
 * QDF_IsGTXPRJFormat: 1 when the first line (at most QDF_GTX_LINE_SIZE
 * bytes, ended by CR, LF or a zero byte) split at blanks has at least four
 * words and the fourth word's second and third characters are ":" and "\"
 * (a path with a drive letter), else 0. */
#define QDF_GTX_LINE_SIZE 128
TARVEX_API int32_t QDF_IsDCFormat(Stream* stream);
TARVEX_API int32_t QDF_IsGTXPRJFormat(Stream* stream);
/* ==== end Multi-page raster and DC files (QDF_) ==== */

TARVEX_EXTERN_C_END

#endif
