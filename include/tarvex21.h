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

/* ==== Storage descriptors (STG_) ==== */
/* A block naming where a document is stored: kinds 4224 to 4227, of which
 * only 4224 (its data a FileSpec) is a file that can be opened. data points
 * at length copied bytes inside the block, followed by a zero byte. */
#define STG_KIND_FILE 4224
#define STG_KIND_LAST 4227
typedef struct StorageDescriptor {
  uint16_t kind;
  uint32_t reserved1;             /* 0 */
  uint32_t reserved2;             /* 0 */
  uint32_t length;                /* bytes of data */
  uint8_t* data;                  /* inside the block, zero-terminated */
} StorageDescriptor;
/* None for a kind (taken as 16 bits) outside 4224..4227 or no memory. */
TARVEX_API StorageDescriptor* STG_CreateDescriptor(uint32_t kind, uint32_t length, const void* data);
TARVEX_API void STG_FreeDescriptor(StorageDescriptor* descriptor);
/* A stream on the file of a kind-4224 descriptor, or none. */
TARVEX_API Stream* STG_Open(const StorageDescriptor* descriptor, StreamOpenMode mode);
/* 1 when the file of a kind-4224 descriptor exists; 0 otherwise. */
TARVEX_API int32_t STG_Exists(const StorageDescriptor* descriptor);
/* ==== end Storage descriptors (STG_) ==== */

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
/* What the last load on the calling thread left: the display-rectangle flag
 * and rectangle of the header's window, the active page number. */
TARVEX_API int32_t QDF_DispRectFound(void);
TARVEX_API void QDF_GetDispRect(MplRect* rect);
TARVEX_API int32_t QDF_ActivePageNumber(void);
/* Storage named by a descriptor: QDF_Create opens it for writing and writes
 * the file id (0, -5104, or the writer's status with *stream none); QDF_Open
 * opens it in the mode (0 or -5105); QDF_EndOfFile writes the end tag. */
TARVEX_API int32_t QDF_Create(const StorageDescriptor* descriptor, Stream** stream);
TARVEX_API int32_t QDF_Open(const StorageDescriptor* descriptor, StreamOpenMode mode, Stream** stream);
TARVEX_API int32_t QDF_EndOfFile(Stream* stream);
/* Loads node and its following siblings with everything below them; the
 * number of undeleted layers found (0 for an object that is no tree node). */
TARVEX_API int32_t QDF_PrepareDasForSave(void* node);
/* Writes the document of the document window into a new temporary file
 * (prefix "OLE" in the temporary directory) whose full name goes into
 * tempName (FLR_FULLNAME_SIZE bytes); 0 or a negative status, the file gone
 * on failure. Nothing of the tree changes. */
TARVEX_API int32_t QDF_OleWriteFile(HWND window, char* tempName);
/* Writers of stored documents: a QMF file, a multi-page TIFF or DCX file,
 * the root's entity file (*node receives the root). 0 when written or when
 * there was nothing to write, -2 when a replacement was declined, -1 after
 * a shown message (target not writable, no temporary name, no memory) and
 * other negative statuses of a failed step; a failed write leaves an
 * existing target as it was and no temporary file behind. */
TARVEX_API int32_t QDF_WriteQmurf(void* window, void* node, const char* name, const FileSpec* target,
                                  int32_t databaseMode, int32_t ask);
TARVEX_API int32_t QDF_WriteTIFFMultipage(const FileSpec* target, void* node, int32_t ask);
TARVEX_API int32_t QDF_WriteDCXMultipage(const FileSpec* target, void* node, int32_t ask);
TARVEX_API int32_t QDF_SaveRootDas(void* window, void** node);
/* Component list and DC writers: 1 written, 0 not written, -2 declined. */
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
