/* Formatted text engine (tarvex09): reference-counted text objects, token
 * sources fed by the office readers, layout and drawing, and the
 * formatted-text element. Exports ETX_. */
#ifndef TARVEX09_H
#define TARVEX09_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"
#include "tarvex_elements.h"
#include "tarvex_controlwords.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Token sources and delayed reading (ETX_) ==== */
/* A token source the office readers feed; a delay object that reads the
 * rest of a document when the formatted text is first walked beyond it. */
typedef struct TokenSource TokenSource;
typedef struct DelayObject DelayObject;
/* An office reader's continuation (its read-tokens and destroy callbacks). */
typedef int32_t (*EtxReadTokensFunc)(void* state, Token** tokens, int16_t* count);
typedef void (*EtxDestroyFunc)(void* state);
/* A new source whose settings come from the map, or null. */
TARVEX_API TokenSource* ETX_SrcCreate(const MapRecord* map);
TARVEX_API int32_t ETX_SrcDestroy(TokenSource* source);
/* Builds objects from the tokens (valid during the call only); null tokens
 * close every group still open. 0, or -1 when the tokens were not taken. */
TARVEX_API int32_t ETX_SrcAppendTokens(TokenSource* source, const Token* tokens, int32_t count);
/* Allow or forbid delay points while tokens are appended; the source. */
TARVEX_API TokenSource* ETX_SrcSetDelayActive(TokenSource* source);
TARVEX_API TokenSource* ETX_SrcResetDelayActive(TokenSource* source);
/* The delay object the document has opened, or null. */
TARVEX_API DelayObject* ETX_SrcQueryDelay(TokenSource* source);
/* Hands the reader's callbacks and state to the delay object; the source. */
TARVEX_API TokenSource* ETX_SrcCreateDelayObjB(EtxReadTokensFunc readTokens, EtxDestroyFunc destroy, void* state,
                                               TokenSource* source, DelayObject* delay);
/* The font remap table of a formatted-text layer's file, or null. */
TARVEX_API void* ETX_FtxtQueryFontRemap(const FileRecord* file);
/* ==== end Token sources and delayed reading (ETX_) ==== */

/* ==== Formatted-text pages (ETX_) ==== */
/* 1 when the engine holds the formatted-text document of the file record. */
TARVEX_API int32_t ETX_FtxtQueryExists(const FileRecord* record);
/* The formatted-text element (type 26) of the file record's page, the
 * document made from the source when none exists (the element then owns
 * it); null on failure. */
TARVEX_API ElementRecord* ETX_FtxtCreateEGF(const FileRecord* record, TokenSource* source);
/* A copy of the document's colour table (the caller's), or null. */
TARVEX_API ColourTable* ETX_FtxtGetPalette(void* textObject);
/* The page label of the page a file record names (" Seite 3"), held by the
 * page object; null when the record names no formatted-text page. */
TARVEX_API const char* ETX_FtxtQueryLabel(const FileRecord* record);
/* ==== end Formatted-text pages (ETX_) ==== */

/* ==== Text objects (ETX_) ==== */
/* Frees a text object. */
TARVEX_API int32_t ETX_ObjDestroy(void* object);
/* Answers a question about a text object (1: it is an embedded element that
 * is a hotspot group); 0 for no. */
TARVEX_API int32_t ETX_ObjIs(void* object, int32_t question);
/* The MER (XWORK) of a text object placed at {x, y} with scales and
 * rotation (tenths of a degree) for the map; 0, or non-zero on failure. */
TARVEX_API int32_t ETX_ObjGetMer(void* object, int32_t x, int32_t y, float scaleX, float scaleY,
                                 int32_t rotation, const MapRecord* map, MplRect* out);
/* The element group that draws the text object (kind 1), or null. */
TARVEX_API void* ETX_ObjQueryStdObj(void* object, int32_t kind);
/* Draws a text object for a document window and view into a device
 * context with its placement; 0, or non-zero on failure. */
TARVEX_API int32_t ETX_ObjRender(void* object, void* window, void* view, HDC dc, const DisplayBlock* display,
                                 const FtxtPlacement* placement);
/* The plain text of a text object and its length, or null. */
TARVEX_API const char* ETX_ObjQueryText(void* object, int32_t* length);
/* Adds a reference to a text object; answers the object (null on failure). */
TARVEX_API void* ETX_ObjClone(void* object);
/* The four XWORK corners of count characters from start of a text object
 * placed as given; 0, or -1. */
TARVEX_API int32_t ETX_ObjGetRect(void* object, int16_t start, int16_t count, const FtxtPlacement* placement,
                                  MplPoint* corners, const MapRecord* map);
/* Replaces removed characters at position by count characters of text; 0, or -1. */
TARVEX_API int32_t ETX_ObjReplaceText(void* object, int32_t position, int32_t removed, const char* text,
                                      int32_t count);
/* Apply and withdraw a formatted-text element's placement around a walk of
 * its standard vector form (first two arguments: the walk context's
 * properties 105 and 104). */
TARVEX_API int32_t ETX_SubObjParmsSet(intptr_t first, intptr_t second, ElementRecord* element);
TARVEX_API int32_t ETX_SubObjParmsReset(intptr_t first, intptr_t second, ElementRecord* element);
/* ==== end Text objects (ETX_) ==== */

TARVEX_EXTERN_C_END

#endif
