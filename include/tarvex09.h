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
/* Counts this source's delayed objects against the process-wide limit of
 * four pending ones; the source. */
TARVEX_API TokenSource* ETX_SrcLimitDelays(TokenSource* source);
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
/* The heights (twips) of the top and bottom areas of a laid-out page that
 * a formatted-text element shows (its text object); 0 without a layout. */
TARVEX_API int32_t ETX_FtxtQueryHeaderSize(void* pageObject);
TARVEX_API int32_t ETX_FtxtQueryFooterSize(void* pageObject);
/* Element walk callback: clears the fixed-position bit of formatted-text
 * elements and walks the element each one's text object stands for. */
TARVEX_API int32_t ETX_Callback_ResetStextAbsBit(void* view, ElementRecord* element, void* data, EnumState* state);
/* ==== end Formatted-text pages (ETX_) ==== */

/* ==== Text objects (ETX_) ==== */
/* Library start and stop (the object services call them). 0. */
TARVEX_API int32_t ETX_OpenLib(void);
TARVEX_API int32_t ETX_CloseLib(void);
/* What the metrics operation answers (twips). flags: bit 0 the last
 * character is neither a blank nor a hyphen, bit 2 Hebrew text. */
typedef struct EtxMetrics {
  int32_t left;
  int32_t width;      /* without trailing blanks */
  int32_t fullWidth;  /* with trailing blanks */
  int32_t ascent;
  int32_t descent;
  uint32_t flags;
} EtxMetrics;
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

/* ==== Inspecting text objects (etx_) ==== */
/* Empties the library's caches (tests): the registry of laid-out files, the
 * loaded status text and the page number drawn by page-number characters. */
TARVEX_API void etx_ResetCaches(void);
/* The root container of a source, or null. */
TARVEX_API void* etx_SrcRoot(TokenSource* source);
/* The colour table of the source's reader state (object slot 3), or null. */
TARVEX_API void* etx_SrcColourTable(TokenSource* source);
/* The type (0-49) of an object, -1 for null; its reference count. */
TARVEX_API int32_t etx_ObjType(void* object);
TARVEX_API int32_t etx_ObjRefCount(void* object);
/* First and last child; the next object in reading order (reading the rest
 * of a delayed document when the walk meets it), or without reading. */
TARVEX_API void* etx_ObjFirstChild(void* object);
TARVEX_API void* etx_ObjLastChild(void* object);
TARVEX_API void* etx_ObjNext(void* object);
TARVEX_API void* etx_ObjNextRaw(void* object);
TARVEX_API void* etx_ObjLink(void* object);
TARVEX_API int32_t etx_ObjMetrics(void* object, EtxMetrics* out);
/* Visibility bits: 1 visible, 2 hidden text, 4 the type's extra mark. */
TARVEX_API int32_t etx_ObjVisibility(void* object);
/* The character format that governs an object, or null. */
TARVEX_API void* etx_ObjAttributeObject(void* object);
/* The text of an object and everything below it in reading order (UTF-8;
 * paragraphs end with CR LF, cells with a tab); copies at most capacity - 1
 * bytes and a NUL; answers the full length. */
TARVEX_API int32_t etx_GatherText(void* object, char* out, int32_t capacity);
/* A colour table's colour at index (0, or -1 beyond it); with a negative
 * index the number of colours. */
TARVEX_API int32_t etx_ColourTableGet(void* object, int32_t index, uint32_t* colour);
/* What a character format holds. */
typedef struct EtxCharInfo {
  uint32_t attributes;   /* bit 0 sub, 1 super, 2 small caps, 3 shadow, 5 hidden, 6 bold, 7 caps, 8 italic,
                            9 outline, 10 strike, 11 right-to-left */
  uint32_t sizeClass;    /* bits 0-4: fine, small, large, very large, extra large */
  int32_t underline;     /* 0 none, 1 single, 2 double, 3 dotted, 4 words */
  int32_t size;          /* twips */
  int32_t sizeFactor;    /* per mille */
  int32_t expansion, lowering, raising;
  int16_t font, charSet, family, foreground, background;
  char face[32];
} EtxCharInfo;
/* 0 and the record of a character format (type 45), or -1. */
TARVEX_API int32_t etx_CharFormatInfo(void* format, EtxCharInfo* out);
/* Object slot n (0-33) of the source's reader state in its outermost frame,
 * or null. */
TARVEX_API void* etx_SrcObjectSlot(TokenSource* source, int32_t n);
/* A paragraph's tab stops: the count, and up to capacity positions. */
TARVEX_API int32_t etx_ParagraphTabs(void* paragraph, int32_t* positions, int32_t capacity);
/* A row end's cell definitions: the count; the background colour and right
 * edge of cell index when asked. */
TARVEX_API int32_t etx_RowCell(void* rowEnd, int32_t index, uint32_t* background, int32_t* right);
/* A drawing object's points: the count, and up to capacity x, y pairs. */
TARVEX_API int32_t etx_DrawingPoints(void* drawing, int16_t* xy, int32_t capacity);
/* A picture's data: its size, and the bytes when out is given. */
TARVEX_API int32_t etx_PictureData(void* picture, uint8_t* out, int32_t capacity);
/* One laid-out line (twips): its box, its top, the x and y of its first
 * pieces and its text (tabs as "\t"). */
typedef struct EtxLineInfo {
  int32_t left, width, fullWidth, ascent, descent, top;
  int32_t pieceCount;
  int32_t pieceX[32], pieceY[32];
  char text[512];
} EtxLineInfo;
/* Lays out every paragraph of the source's document in lines of the width
 * (no page breaks); the number of lines, up to capacity described. */
TARVEX_API int32_t etx_LayoutLines(TokenSource* source, int32_t width, EtxLineInfo* lines, int32_t capacity);
/* One laid-out page: its size, top and bottom areas, printed number, body
 * lines (per column), the bottoms of its two first columns below the top
 * area, and the texts of its header, footer and body. */
typedef struct EtxPageInfo {
  int32_t width, height, topArea, bottomArea, pageNumber, lines;
  int32_t columnBottom[2];
  char header[64], footer[64], body[256];
} EtxPageInfo;
/* Lays out the whole document into pages; the page count, up to capacity
 * described. */
TARVEX_API int32_t etx_LayoutPages(TokenSource* source, EtxPageInfo* pages, int32_t capacity);
/* One placed object of a laid-out page: its x and y (twips from the page's
 * corner), its width and its text. */
typedef struct EtxPieceInfo {
  int32_t x, y, width;
  char text[32];
} EtxPieceInfo;
/* The placed text objects of page index page of the whole document laid
 * out; the count, up to capacity described, or -1 when there is no such
 * page. */
TARVEX_API int32_t etx_PagePieces(TokenSource* source, int32_t page, EtxPieceInfo* out, int32_t capacity);
/* What a laid-out page draws besides its objects (twips from the page's
 * corner): kind 0 a frame, 1 a filled box, 2 a rule (from x, y by w, h),
 * 3 a clip box; clip is the index (among the page's clip boxes) of the box
 * a shape is cut to, or -1. */
typedef struct EtxShapeInfo {
  int32_t kind, x, y, w, h, clip;
} EtxShapeInfo;
/* The shapes of page index page of the whole document laid out (clip boxes
 * first, in their order); the count, up to capacity described, or -1
 * when there is no such page. */
TARVEX_API int32_t etx_PageShapes(TokenSource* source, int32_t page, EtxShapeInfo* out, int32_t capacity);
/* The cells of the document's first table row: the count; each cell's left
 * and right edge (twips; an empty cell's right edge as -right - 1). */
TARVEX_API int32_t etx_RowCells(TokenSource* source, int32_t* lefts, int32_t* rights, int32_t capacity);
/* The number text of a numbering format word for n; its length. */
TARVEX_API int32_t etx_NumberText(uint32_t formatWord, int32_t n, char* out, int32_t capacity);
/* The spreadsheet heading letters of column i (from 0): "A" ... "Z", "AA" ...;
 * answers the text's length. */
TARVEX_API int32_t etx_ColumnLabel(int32_t i, char* out, int32_t capacity);
/* The next tab stop after position (no absolute stops, hanging indent h). */
TARVEX_API int32_t etx_NextTabStop(int32_t defaultTab, const int32_t* stops, int32_t count, int32_t hanging,
                                   int32_t position);
/* The delayed objects of limited sources pending in the process. */
TARVEX_API int32_t etx_PendingDelayCount(void);
/* ==== end Inspecting text objects (etx_) ==== */

TARVEX_EXTERN_C_END

#endif
