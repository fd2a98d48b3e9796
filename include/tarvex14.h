/* Object services (tarvex14): object headers, classes, ids, the object tree
 * with on-demand loading, object lists, properties, system start and stop.
 * Exports TSL_ and OBJ_. */
#ifndef TARVEX14_H
#define TARVEX14_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"
#include "tarvex_elements.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Objects: header, classes, create and destroy (OBJ_) ==== */
/* Objects are passed as void*: the address of a block that begins with an
 * ObjectHeader (include/tarvex_types.h). */

/* A zero-filled block of size bytes (header included) with class word
 * classWord, reference count 1, and an object id when flags bit 0 is set.
 * privateOut (optional) is cleared first and then receives the private part.
 * Null (message 2533 logged) when the block cannot be allocated. */
TARVEX_API void* OBJ_Create(uint16_t classWord, uint32_t flags, uint32_t size, void** privateOut);
/* Drops one reference; at zero frees the id, runs the class's destroy step,
 * releases each child once and frees the block. 0, or -1 when the destroy
 * step kept the block. Null: 0. */
TARVEX_API int32_t OBJ_DestroyObject(void* object);
/* Adds one reference; the new count. */
TARVEX_API uint16_t OBJ_AddReference(void* object);
/* The reference count (0 for null). */
TARVEX_API uint16_t OBJ_GetReference(void* object);
/* The class id (bits 0-10 of the class word), 0 for null. */
TARVEX_API uint16_t OBJ_GetClass(const void* object);
/* The fixed name of a class id, or null for a class without a name. */
TARVEX_API const char* obj_ClassName(uint16_t classId);
/* Tests: clears every id and the registry (objects still alive keep their
 * blocks but no longer have a registered id). */
TARVEX_API void obj_ResetAll(void);

/* The neighbours the object services call in other libraries (and the
 * object list's own destroy step), as one table: the document manager's
 * tree services, the copy of a layer, the page-count dialog, the destroy
 * step of each class group, the message log and the allocator. A null field
 * calls the real function. obj_SetNeighbours copies the table; null restores
 * the real functions everywhere. Tests replace a neighbour only this way. */
typedef struct ObjNeighbours {
  int32_t (*docInsertObject)(void* parent, void* after, void* object);
  void* (*docRemoveObject)(void* object);
  int32_t (*docDestroyObject)(void* object);
  intptr_t (*docGetProperty)(void* object, int32_t property);
  int32_t (*docFetchAndLoad)(void* node);
  int32_t (*docLoadNextSibling)(void* page);
  void (*docDestroyViews)(void* object, int32_t flag);
  void (*docDestroyViewObject)(void* view);
  void* (*elsCreateCopy)(void* layer);
  int32_t (*dlgPageCntDlg)(void* lastCountedPage);
  int32_t (*cfgDestroyCFGObj)(void* object);
  int32_t (*tslUtilInfoFree)(void* record);
  int32_t (*tslSearchClose)(void* search);
  int (*flrDestroyObject)(void* object);
  int32_t (*tslDestroyUserAttributeList)(void* list);
  int32_t (*objDestroyPrivateObjectList)(void* list);
  int (*rslDestroyPrivateRastDataObject)(void* object);
  int (*rslDestroyPrivateNRastDataObject)(void* object);
  int32_t (*eelDestroyPrivateVectDataObject)(void* object);
  int32_t (*helDestroyPrivateRastHeaderObject)(void* header);
  int (*msgLogMsgNamed)(int32_t routine, uint32_t msgid, intptr_t a1, intptr_t a2, const char* file,
                        int32_t line);
  void* (*rmmCallocName)(uint32_t count, uint32_t size, const char* file, int line);
} ObjNeighbours;
TARVEX_API void obj_SetNeighbours(const ObjNeighbours* neighbours);

/* ==== end Objects: header, classes, create and destroy (OBJ_) ==== */

/* ==== Object ids (OBJ_) ==== */
/* Ids: range 0 is 1-1023 (document windows first), range 1 1024-65535
 * (layers first), range 2 65536 and up (everything else). */
TARVEX_API void* OBJ_GetObjectFromID(ObjectId id);
TARVEX_API ObjectId OBJ_GetObjectID(const void* object);
TARVEX_API void OBJ_Statistics(void);
/* Registry start and shut-down (system start and stop; tests). Shut-down
 * frees every block: no id names an object afterwards. */
TARVEX_API void obj_RegistryStart(void);
TARVEX_API void obj_RegistryShutdown(void);
/* Registration used by OBJ_Create and release used by OBJ_DestroyObject:
 * register answers the id (0 when the pool is exhausted, message 1449);
 * release answers 0, or -1 when the id has no slot. */
TARVEX_API ObjectId obj_RegisterObject(void* object, uint16_t classId);
TARVEX_API int32_t obj_ReleaseId(ObjectId id);
/* Tests: number of entries of the block list and whether an entry holds a
 * block (1) or not (0). */
TARVEX_API uint32_t obj_RegistryBlockCount(void);
TARVEX_API int32_t obj_RegistryHasBlock(uint32_t block);
/* Tests: refuse blocks numbered maxBlocks and above as if memory ran out
 * (obj_ResetAll lifts the limit). */
TARVEX_API void obj_RegistryLimitBlocks(uint32_t maxBlocks);

/* ==== end Object ids (OBJ_) ==== */

/* ==== Object tree and on-demand loading (OBJ_) ==== */
/* Node classes (257, 258) load on demand through the document manager when
 * their children or siblings are read; other classes walk the links only. */
TARVEX_API int32_t OBJ_InsertObject(void* parent, void* after, void* object);
TARVEX_API void* OBJ_RemoveObject(void* object);
TARVEX_API int32_t OBJ_MoveObject(void* newParent, void* after, void* object);
TARVEX_API void* OBJ_CopyObject(void* object);

TARVEX_API void* OBJ_GetParent(void* object);
TARVEX_API void* OBJ_GetRoot(void* object);
TARVEX_API int32_t OBJ_IsDescendant(void* ancestor, void* object);
TARVEX_API void* OBJ_GetFirstChild(void* object);
TARVEX_API void* OBJ_GetLastChild(void* object);
TARVEX_API void* OBJ_GetNthChild(void* object, int32_t n);
TARVEX_API void* OBJ_GetNextSibling(void* object);
TARVEX_API void* OBJ_GetPrevSibling(void* object);
TARVEX_API void* OBJ_GetFirstSibling(void* object);
TARVEX_API void* OBJ_GetLastSibling(void* object);
/* n counted from 0: 0 is the first sibling. */
TARVEX_API void* OBJ_GetNthSibling(void* object, int32_t n);

TARVEX_API int32_t OBJ_IsFirstChildLoaded(void* object);
TARVEX_API int32_t OBJ_IsNthChildLoaded(void* object, int32_t n);
TARVEX_API int32_t OBJ_IsNextSiblingLoaded(void* object);
TARVEX_API int32_t OBJ_IsPrevSiblingLoaded(void* object);
TARVEX_API int32_t OBJ_IsNthSiblingLoaded(void* object, int32_t n);
TARVEX_API int32_t OBJ_CountChildren(void* object);
TARVEX_API int32_t OBJ_CountLoadedChildren(void* object);
TARVEX_API int32_t OBJ_GetChildNum(void* object);

/* ==== end Object tree and on-demand loading (OBJ_) ==== */

/* ==== Raster page utilities (TSL_) ==== */
/* A new page-utility record (class 1540, MergeDocwinData) with its start
 * values, or null. */
TARVEX_API MergeDocwinData* TSL_UtilInfoAlloc(void);
/* Destroy step of the page-utility record (class 1540): releases the source
 * layer when the release flag is set and the record's views. */
TARVEX_API int32_t TSL_UtilInfoFree(void* record);
/* Each makes the record's source layer from its page as shown in its
 * window: 0, or -1 (a check failed or the raster operation did). */
TARVEX_API int32_t TSL_PageDeskew(MergeDocwinData* record);
TARVEX_API int32_t TSL_PageDespeckle(MergeDocwinData* record);
TARVEX_API int32_t TSL_PageCrop(MergeDocwinData* record);
/* The largest deskew angle in degrees the page allows (at most 10); 0, or -1
 * for a missing output or view or a page without layers. */
TARVEX_API int32_t TSL_PageDeskewMaxAngle(void* page, double* maxAngle, void* view);
/* The layer test of the utilities over the page's layers, restricted to rect
 * when given: 1 when the page must be merged first, 255 for a layer of
 * another kind, else 0. */
TARVEX_API int32_t tsl_PageLayerTest(void* page, const MplRect* rect);
/* The name of the next result layer ("Neues Raster 1", ...) into out (at
 * least 81 bytes); tests reset the counter with tsl_ResetResultNames. */
TARVEX_API const char* tsl_NextResultName(char* out);
TARVEX_API void tsl_ResetResultNames(void);
/* Runs one utility (1 merge, 2 raster, 3 deskew, 4 despeckle, 5 crop) and
 * puts its result on the page (keeping an undo copy) or makes it the first
 * page of a new document handed to the frame; 0, or -1. */
TARVEX_API int32_t TSL_RasterUtility(void* window, MergeDocwinData* record, int32_t operation);
/* Tests: the step of TSL_RasterUtility that runs the operation, in place of
 * the utilities (null restores them). */
typedef int32_t (*TslUtilityOperation)(MergeDocwinData* record, int32_t operation);
TARVEX_API void tsl_SetUtilityOperation(TslUtilityOperation operation);
TARVEX_API int32_t TSL_PageMerge(MergeDocwinData* record);
TARVEX_API int32_t TSL_PageRaster(MergeDocwinData* record);
/* The skew of the view's base raster in degrees; angle 0 and -1 beyond
 * maxAngle or without a base raster; a failed or cancelled measurement
 * gives angle 0 and its own result. */
TARVEX_API int32_t TSL_PageDeskewGuess(double* angle, double maxAngle, void* view);
/* The part of the view's base raster that holds image data; 0, or -1. */
TARVEX_API int32_t TSL_PageAutoCropRange(uint32_t range[4], void* view);
/* A new document of the record's source layer and the page's overlay
 * layers, as the record's result; 0, or -1 (nothing kept). */
TARVEX_API int32_t TSL_DocCreateNextRev(MergeDocwinData* record);
/* Writes a preview of the page, scaled to the record's preview size, to
 * file in format; 0, or -1. */
TARVEX_API int32_t TSL_CreatePreviewFile(MergeDocwinData* record, int32_t mode, int32_t format, const FileSpec* file);
/* ==== end Raster page utilities (TSL_) ==== */

/* ==== Print settings (TSL_) ==== */
/* Sets the banner: the height (limited to 0 ... 4096 dots) in the unit, the
 * font, and the text of line 0-5 (20 as 3); written when write is nonzero.
 * 0; -1 without print preferences or memory; -3 for a bad line or unit. */
TARVEX_API int32_t TSL_SetBannerPrintOptions(int32_t line, double height, int32_t unit, const char* font,
                                             const char* text, int32_t write);
/* Sets the seven print options (low 16 bits of each) and hands the record to
 * the preferences (write 0 marks it for writing, 1 writes it). 0, or -1. */
TARVEX_API int32_t TSL_SetPrintOptions(int32_t center, int32_t dither, int32_t banner, int32_t merge,
                                       int32_t bilevel, int32_t scaleType, int32_t mode, int32_t write);
/* The current printer as "name","driver","port"; -1 without one, -2 when it
 * does not fit, -3 without a buffer. */
TARVEX_API int32_t TSL_GetPrinterName(int32_t size, char* buffer);
/* "count,current" followed by ,"name","driver","port" for each printer
 * while they fit; 0 when one was listed, -1 when none was, -3 without a
 * buffer. */
TARVEX_API int32_t TSL_GetPrinterNames(int32_t size, char* buffer);
/* Makes the listed printer equal to the three texts (case ignored) the
 * current one; -1 when none matches, -3 when a text is missing. */
TARVEX_API int32_t TSL_SetPrinterName(const char* name, const char* driver, const char* port);
/* Reads the print and fax preferences again and writes them; 0. */
TARVEX_API int32_t TSL_RefreshPrintOptions(void);
/* ==== end Print settings (TSL_) ==== */

/* ==== Tool and object attributes (TSL_) ==== */
/* One drawing attribute (1-25) of a tool kind's block, in the system-wide
 * tool defaults, a vector layer's defaults, or the one selected element of a
 * layer (flag 0; attribute 26 reads its tool kind). Reading puts a number or
 * bit range into out[0]; a measure's 64-bit value into out[0..1] and its
 * unit into *out2; the font name's address into out[0..1]. Writing takes
 * them from array (a measure's unit from value). 0, or -1 for a kind or
 * attribute the block does not have, a layer without vector data or not
 * exactly one selected element. */
TARVEX_API int32_t TSL_GetSystemToolAttribute(int32_t kind, int32_t attribute, int32_t* out, int32_t* out2);
TARVEX_API int32_t TSL_SetSystemToolAttribute(int32_t kind, int32_t attribute, const int32_t* array,
                                              int32_t value);
TARVEX_API int32_t TSL_GetLayerToolAttribute(void* layer, int32_t kind, int32_t attribute, int32_t* out,
                                             int32_t* out2);
TARVEX_API int32_t TSL_SetLayerToolAttribute(void* layer, int32_t kind, int32_t attribute, const int32_t* array,
                                             int32_t value);
TARVEX_API int32_t TSL_GetObjectAttribute(void* layer, int32_t flag, int32_t attribute, int32_t* out,
                                          int32_t* out2);
TARVEX_API int32_t TSL_SetObjectAttribute(void* layer, int32_t flag, int32_t attribute, const int32_t* array,
                                          int32_t value);
/* ==== end Tool and object attributes (TSL_) ==== */

/* ==== Hotspots (TSL_) ==== */
/* A hotspot is the element group named by its id (exact text). Results 0, or
 * -1 when the hotspot or its member is not found or memory is short. Icon
 * number, data and activation act on shown hotspots only. */
TARVEX_API void* TSL_GetHotspotGroup(void* layer, const char* id);
TARVEX_API int32_t TSL_SetHotspotIconNumber(void* layer, const char* id, int32_t icon);
TARVEX_API int32_t TSL_SetHotspotData(void* layer, const char* id, const char* text);
/* A new id is cut to 40 characters; one holding ':' is refused. */
TARVEX_API int32_t TSL_SetHotspotID(void* layer, const char* id, const char* newId);
TARVEX_API int32_t TSL_SetHotspot(void* layer, const char* id, const char* newId, const char* text);
TARVEX_API int32_t TSL_ActivateHotspot(void* window, void* layer, const char* id);
/* The number of shown hotspot groups activated. */
TARVEX_API int32_t TSL_ActivateAllHotspots(void* window, void* layer);
/* Flags the group and its members deleted (they stay in the tree). */
TARVEX_API int32_t TSL_DestroyHotspot(void* layer, const char* id);
TARVEX_API int32_t TSL_ShowHotspot(void* layer, const char* id, int32_t show);
/* ==== end Hotspots (TSL_) ==== */

/* ==== Vector objects (TSL_) ==== */
/* Free-standing elements (linked into no group) from a rectangle x0, y0,
 * x1, y1 or a point x, y: a line with the 20-byte line attributes (width,
 * colour, style), a box (polygon of the four corners) with the 24-byte
 * polygon attributes, an ellipse in the rectangle with the 28-byte ellipse
 * attributes, an icon, a text (its own copy) and an erase area; null when
 * the element cannot be made. */
TARVEX_API ElementRecord* TSL_CreateLineObject(const int32_t* rect, const void* attributes);
TARVEX_API ElementRecord* TSL_CreateBoxObject(const int32_t* rect, const void* attributes);
TARVEX_API ElementRecord* TSL_CreateEllipseObject(const int32_t* rect, const void* attributes);
TARVEX_API ElementRecord* TSL_CreateIconObject(const int32_t* point, const int32_t* icon);
TARVEX_API ElementRecord* TSL_CreateTextObject(const int32_t* point, const char* text,
                                               const TextAttributes* attributes);
TARVEX_API ElementRecord* TSL_CreateEraseAreaObject(const int32_t* rect);
/* Stores a free-standing element on the layer (1) or flags one of the
 * layer's deleted (1); 0 when refused. */
TARVEX_API int32_t TSL_AppendVectorObject(void* layer, ElementRecord* element);
TARVEX_API int32_t TSL_RemoveVectorObject(void* layer, ElementRecord* element);
/* Frees a free-standing element with its members; -1 for a linked one. */
TARVEX_API int32_t TSL_DestroyVectorObject(ElementRecord* element);
/* Wraps a free-standing element into a new hotspot group with copies of the
 * id and data; null for a linked element. */
TARVEX_API GroupElement* TSL_ConvertObjectToHotspot(ElementRecord* element, const char* id, const char* data);
/* Places the active symbol at the point x, y; 0, or -1. */
TARVEX_API int32_t TSL_PlaceSymbol(void* window, void* layer, const int32_t* point);
/* Walk and count of a vector layer's elements (not deleted, hidden ones and
 * group members included); 0, or -1 when the layer has none to walk. */
TARVEX_API int32_t TSL_GetFirstVectorObject(void* layer, ElementRecord** element);
TARVEX_API int32_t TSL_GetNextVectorObject(void* layer, ElementRecord* after, ElementRecord** element);
TARVEX_API int32_t TSL_GetVectorObjectCount(void* layer, int32_t* count);
/* ==== end Vector objects (TSL_) ==== */

/* ==== Text search (TSL_) ==== */
/* A text search of a document window (class 1799) walks the window's
 * document page by page and keeps the matches of one page (the match page)
 * as a list in the order the element engine reported them; each node holds
 * its layer and its own copy of the engine's match (struct TextMatchList,
 * tarvex07.h: one piece per line of text the match covers). */
typedef struct TextSearchMatch {
  struct TextSearchMatch* prev;
  struct TextSearchMatch* next;
  void* layer;
  struct TextMatchList* match;   /* owned */
} TextSearchMatch;
typedef struct TextSearchData {
  ObjectHeader header;
  char* pattern;                 /* owned copy */
  uint32_t flags;                /* bit 3 forwards at open, bit 4 wraps to the first page; the rest is the engine's */
  void* matchPage;               /* the page of the match list */
  TextSearchMatch* current;      /* into the list, or null */
  uint32_t highlight;            /* 1: the current match may be highlighted */
  void* window;                  /* the document window searched */
  TextSearchMatch* matches;      /* first node of the match list */
} TextSearchData;
#define TSL_SEARCH_FORWARD 0x8u
#define TSL_SEARCH_WRAP 0x10u
/* A search positioned on the first match from the window's current page
 * (forwards with bit 3, else backwards; bit 4 lets a forward search that
 * finds nothing start again at the first page), or null without a match. */
TARVEX_API void* TSL_SearchOpen(void* window, const char* pattern, uint32_t flags);
/* Destroy step of a text search (class 1799): frees the match list and the
 * pattern. */
TARVEX_API int32_t TSL_SearchClose(void* search);
/* Move to the next or previous match, crossing pages in document order; 0,
 * or -1 when there is none (the position stays). */
TARVEX_API int32_t TSL_SearchNext(void* search);
TARVEX_API int32_t TSL_SearchPrev(void* search);
/* The first match from the document's first page, the last from its last
 * page; 0, or -1. */
TARVEX_API int32_t TSL_SearchFirst(void* search);
TARVEX_API int32_t TSL_SearchLast(void* search);
/* Replaces the text of the current match with length bytes of text (cut at
 * the text's end); 0, or -1 without a current match. */
TARVEX_API int32_t TSL_SearchReplace(void* search, const char* text, int32_t length);
/* Draws the current match into the context when highlighting is allowed and
 * the window shows the match page; 0. */
TARVEX_API int32_t TSL_SearchDrawHighlight(void* window, HDC deviceContext, void* search);
/* Invalidates (without erasing) and updates the part of the view window
 * under the current match; 0. */
TARVEX_API int32_t TSL_SearchUndrawHighlight(const GuiRef* viewWindow, void* search);
/* Shows the match page of the window's search (property 110) with its
 * current match inside the visible area; 0. */
TARVEX_API int32_t TSL_SearchShowMatchedPage(void* window);
/* The centre of the current match in extended work coordinates; 0, or -1
 * without a current match. */
TARVEX_API int32_t TSL_SearchGetPoint(void* search, MplPoint* pointOut);
TARVEX_API void* TSL_SearchQueryPage(void* search);
TARVEX_API void* TSL_SearchGetMatchPage(void* search);
TARVEX_API void* TSL_SearchQueryLayer(void* search);
TARVEX_API const char* TSL_SearchGetPattern(void* search);
TARVEX_API uint32_t TSL_SearchGetFlags(void* search);
TARVEX_API uint32_t TSL_SearchSetFlags(void* search, uint32_t flags);
/* Sets whether the current match may be highlighted; the former value. */
TARVEX_API uint32_t TSL_SearchAllowMatchHighlight(void* search, uint32_t allowed);
/* ==== end Text search (TSL_) ==== */

/* ==== Object lists and user attributes (OBJ_) ==== */
/* Object lists (class 1797): ordered object pointers. The list owns one
 * reference of each object by convention and releases none of them unless
 * destroyed with OBJ_DestroyListAndObjects. A null or other object answers
 * as an empty list. */
TARVEX_API void* OBJ_CreateList(void);
TARVEX_API int32_t OBJ_DestroyListAndObjects(void* list);
/* Destroy step: frees the array, releases no object; -1 for a non-list. */
TARVEX_API int32_t OBJ_DestroyPrivateObjectList(void* list);
TARVEX_API uint16_t OBJ_ListGetCount(void* list);
TARVEX_API void* OBJ_ListGetObject(void* list, uint16_t index);
/* 0, or -1 for a non-list or when the array cannot grow; an index past the
 * count appends. */
TARVEX_API int32_t OBJ_ListInsertObject(void* list, uint16_t index, void* object);
TARVEX_API void* OBJ_ListRemoveObject(void* list, uint16_t index);
TARVEX_API void* OBJ_ListGetTail(void* list);
TARVEX_API void* OBJ_ListRemoveTail(void* list);
/* 1, or 0 for a non-list or an index at or past the count. */
TARVEX_API int32_t OBJ_SwapObjects(void* list, uint16_t index1, uint16_t index2);

/* User attribute lists (class 1796). The owner is a tree node, a layer, a
 * user attribute list, or null for the system's list. */
TARVEX_API void* TSL_CreateUserAttributeList(void);
TARVEX_API int32_t TSL_DestroyUserAttributeList(void* list);
/* Size 0 or null data deletes. 0, or -1 without a list or memory. */
TARVEX_API int32_t TSL_SetUserAttribute(void* owner, const char* name, uint32_t size,
                                        const void* data);
/* The data (owned by the list) and its size, or null (sizeOut untouched). */
TARVEX_API void* TSL_GetUserAttribute(void* owner, const char* name, uint32_t* sizeOut);
TARVEX_API uint32_t TSL_GetUserAttributeSize(void* owner, const char* name);
/* 0 also when absent; -1 when the owner has no list. */
TARVEX_API int32_t TSL_DeleteUserAttribute(void* owner, const char* name);
/* A new list with a copy of every attribute (the chain in reverse order). */
TARVEX_API void* TSL_CopyUserAttributeList(void* list);

/* ==== end Object lists and user attributes (OBJ_) ==== */

/* ==== Properties (TSL_) ==== */
/* A numbered property of an object (PropertyId: 100 name, 106 kind,
 * 107 current page, 112 file record, ...); 0 when not answered. Object none:
 * the system settings 10, 12, 18, 19, 23 and 24 of the preference records. */
TARVEX_API intptr_t TSL_GetProperty(void* object, int32_t property);
/* 0, or -1 when the property cannot be set (system settings: 10 takes 1-14,
 * 23 and 24 an existing directory). */
TARVEX_API int32_t TSL_SetProperty(void* object, int32_t property, intptr_t value);
/* A view property: the first argument a view, or a document window (none:
 * the default view) with a node or layer. */
TARVEX_API intptr_t TSL_GetViewProperty(void* viewOrWindow, void* object, int32_t property);
TARVEX_API int32_t TSL_SetViewProperty(void* window, void* object, int32_t property, intptr_t value);
/* Kind 1 only: value 0 sets, 1 clears the read-only bit (0x20000) of the
 * component lists of the node, its following siblings and the nodes below
 * them. 1, or 0 when nothing was done. */
TARVEX_API int32_t TSL_SetDocumentPerm(void* node, int32_t kind, int32_t value);
/* The extended system properties of automation clients (object none only):
 * 20 and 21 the button and menu override of a command (argument: the command
 * id), 25 a cross-reference path (argument: the format). Get answers 0 for
 * an object or an unknown number; set -1. */
TARVEX_API intptr_t TSL_GetPropertyX(void* object, int32_t property, intptr_t argument);
TARVEX_API int32_t TSL_SetPropertyX(void* object, int32_t property, intptr_t argument, intptr_t value);
/* ==== end Properties (TSL_) ==== */

/* ==== Command enabling and automation overrides (TSL_) ==== */
/* The state of a command (1 enabled, 2 checked, 4 not available) for the
 * menus (mode 1), button boxes (2) or the dispatch (8). */
TARVEX_API uint16_t TSL_TestCommand(void* window, int32_t command, int32_t mode);
/* Bit 1 of TSL_TestCommand(none, command, mode). */
TARVEX_API int32_t TSL_IsCommandChecked(int32_t command, int32_t mode);
/* Ids above 4096: the external command's state becomes the low 16 bits of
 * flags. Ids up to 4096: mode 1 or 8 sets the enable-mask bit from flags
 * bit 0 and the menu-off bit from bit 2; mode 2 or 8 the button-off bit
 * from bit 2. */
TARVEX_API int32_t TSL_APIOverrideCommandEnabling(int32_t command, int32_t mode, uint32_t flags);
/* Every table to its start and no external commands; 0. */
TARVEX_API int32_t TSL_InitializeAPIOverrides(void);
/* Adds a command of an automation client (id above 4096): -15 for an id
 * below 4096, -16 when 200 are known already, 0 (state unchanged) when it is
 * known. */
TARVEX_API int32_t TSL_AddExternalCommand(int32_t command, uint16_t state);
/* Commands on the active document window, each followed by a refresh of the
 * menus and button boxes. The fill style (0-4, commands 1275, 1276, 1278,
 * 1277, 1281) of the current tool's element defaults (boxes, circles,
 * ellipses, polygons) in the active layer: 0, or -1 when the command is not
 * enabled or there is no such tool or layer. The snap-grid (1169) and
 * orthogonal-snap (1168) flags of the current page's display block: the
 * command's state when it is not enabled, else 0. The view grid: 0, or -1
 * without a window. */
TARVEX_API int32_t TSL_SetCurrToolFillstyle(int32_t style);
TARVEX_API int32_t TSL_ToggleSnapGrid(void);
TARVEX_API int32_t TSL_ToggleSnapOrtho(void);
TARVEX_API int32_t TSL_ToggleViewGrid(void);

/* A scan request (version 1), read field by field into the pipeline's scan
 * (PIL_ScanISD): *rasterOut, when rasterOut is given, receives the new
 * raster;
 * the colour table of the scan has 2^bitsPerPixel entries (grey: the grey
 * ramp of 256 levels); fileName, when given, is the file to save, in the
 * header format and data type of the preference raster format. */
typedef int32_t (*TslScanReadFunc)(uint8_t** data, uint16_t* length);
typedef int32_t (*TslScanEventFunc)(void);
typedef struct TslScanRequest {
  uint32_t version;  /* 1 */
  GuiRef liveView;
  GuiRef overview;
  void** rasterOut;
  int32_t lines, width, depth, coding;
  uint8_t bitsPerPixel;
  int32_t rasterFormat;
  const char* fileName;
  int32_t rotation;
  int32_t xres, yres;
  int32_t grey;
  int32_t invert;
  double angle;
  TslScanReadFunc read;
  TslScanEventFunc start, end;
  int32_t reserved1;
  int32_t leftColumn, unused;
  int32_t reserved2[2];
  int32_t despeckle;
  uint32_t versionCheck;  /* 1 */
} TslScanRequest;
/* Steering: words w1-w7, passed on as (w1, w2, w5, w3, w4, w6, w7). */
typedef struct TslScanModify {
  uint32_t version;  /* 1 */
  int32_t words[7];
} TslScanModify;
/* The pipeline's answer, or -1 for a version other than 1 (nothing
 * scanned) or a colour table that cannot be made. */
TARVEX_API int32_t TSL_ScanStart(TslScanRequest* request);
TARVEX_API int32_t TSL_ScanModify(const TslScanModify* request, int32_t* value);
/* ==== end Command enabling and automation overrides (TSL_) ==== */

/* ==== Pages: navigation, page records and page replacement (TSL_) ==== */
struct SaveInfo;
/* *count: the page's layers not marked deleted (loading them); -1 for a
 * missing argument, else 0. */
TARVEX_API int32_t TSL_PageCountLayers(int32_t* count, void* page);
/* *found: 1 when a raster layer or a layer with vector elements comes
 * before the first layer marked deleted, else 0; -1 for a missing argument,
 * else 0. */
TARVEX_API int32_t TSL_PageCheckForObjects(int32_t* found, void* page);
/* Directions: -1 first, -2 previous, -3 next, -4 last, -5 first of the root,
 * 0 and above the child with that index. Modes: -6 asks before entering a
 * document, -7 enters. *out: the page found (null first). 1 when it is the
 * present page, 0 when found, -1 otherwise. */
TARVEX_API int32_t TSL_PageGoto(void** out, void* parent, void* page, int32_t direction, int32_t mode);
/* 1-based position of the page among all pages of its tree; 0 for an
 * object that is not a page. */
TARVEX_API int32_t TSL_GetPageNumber(void* page);
/* The first page of the node's document (in page order, each loaded on the
 * way) one of whose layers holds the bookmark: 0 and *out set, or -1 and
 * *out none. */
TARVEX_API int32_t TSL_PageBookmarkSearch(void* node, const char* bookmark, void** out);
TARVEX_API const char* TSL_GetPageTitle(void* page, char* buffer);
TARVEX_API int32_t TSL_SetPageTitle(void* node, const char* title);
TARVEX_API int32_t TSL_GetPageFilename(void* page, char* buffer);
TARVEX_API int32_t TSL_SetPageFilename(void* node, const FileSpec* file);
/* The undo copy a page utility keeps: made (releasing a former one) and
 * put back in place of the page's children; -1 when there is none. */
TARVEX_API int32_t TSL_PageCopyData(void* page);
TARVEX_API int32_t TSL_PageUtilUndo(void* page);
/* Turns a node or layer in the window's view: direction 1 a quarter turn
 * counter-clockwise, 2 clockwise, 3 a half turn; mapArgument is the display
 * rectangle of the new map. 0, -1, or the class of another object. */
TARVEX_API int32_t TSL_ObjectRotate(void* window, void* object, int32_t direction, const MplRect* mapArgument);
/* Put a computed layer (loaded) on a page in place of its base raster:
 * that of a save-info record, or the source layer of a page-utility record.
 * Once placed the layer is the page's. 0, or -1. */
TARVEX_API int32_t TSL_PageSaveOverwrite(struct SaveInfo* info);
TARVEX_API int32_t TSL_PageOverwrite(void* page, MergeDocwinData* record);
/* Writes a page region (page coordinates, not empty) as it is viewed into
 * an open stream as a raster file; 0, or -1. */
TARVEX_API int32_t TSL_RegionToFile(void* page, void* view, const MplRect* rectangle, int32_t format,
                                    int32_t variant, Stream* stream);
/* Writes the region into file in the preference raster format (the file is
 * replaced only once complete) and tells automation clients; 0, or -1. */
TARVEX_API int32_t TSL_PrepareRegionForOCR(void* window, void* page, const MplRect* rectangle,
                                           int32_t rasterFormat, const FileSpec* file);
/* ==== end Pages: navigation, page records and page replacement (TSL_) ==== */

/* ==== Object state and saving (TSL_) ==== */
/* State bits: 1 modified, 2 new, 4 deleted (alone), 8 read-only, 0x10
 * multi-file container, 0x20 holds raster, 0x40 holds vector, 0x80 the
 * further access state. */
TARVEX_API int32_t TSL_GetObjectState(void* object, int32_t deep);
/* Bits 1 modified, 2 new, 4 deleted onto a node or layer's access state;
 * -1 for other classes. */
TARVEX_API int32_t TSL_SetObjectState(void* node, int32_t bits);
/* 1 when every file of the object's tree will be written into directory,
 * else 0; fills empty directories and names on the way. */
TARVEX_API int32_t TSL_ValidateWritePaths(const char* directory, uint16_t volume, void* object);
TARVEX_API int32_t TSL_PrepareObjectForSave(void* object, const FileSpec* file, int32_t format, const char* name,
                                            uint16_t rotation, const char* headerText);
TARVEX_API int32_t TSL_SaveObject(void* object, int32_t mode, int32_t ask);
TARVEX_API int32_t TSL_SaveObjectAsViewed(void* window, void* object, int32_t mode, int32_t ask);
/* The save-info record of a page saved as one raster file. */
typedef struct SaveInfo {
  void* resultLayer;               /* the layer a merge made */
  uint32_t unused;
  void* page;
  void* window;
  int32_t format;                  /* HeaderFormatId */
  int32_t variant;
  int32_t xResolution;
  int32_t yResolution;
  char directory[257];
  char fileName[257];
  uint32_t release;                /* 1: TSL_SaveInfoFree releases the result layer */
  uint16_t volume;
} SaveInfo;
TARVEX_API SaveInfo* TSL_SaveInfoAlloc(void);
TARVEX_API int32_t TSL_SaveInfoFree(SaveInfo* info);
/* Writes the page as one raster file: its base raster as it is, or every
 * shown layer merged as viewed (the result layer then goes on info). The
 * file is replaced only once complete. 0, or -1. */
TARVEX_API int32_t TSL_PageMergeSave(SaveInfo* info);
/* ==== end Object state and saving (TSL_) ==== */

/* ==== File types, format codes and document functions (TSL_) ==== */
/* The type of a document file, as TSL_GetFileType tells it. */
enum FileTypeCode {
  FTC_IN_USE = -512,             /* held by another program */
  FTC_UNKNOWN = -1,              /* not recognised, or not readable */
  FTC_IMPORT = 1,                /* vector or other importable file */
  FTC_MULTILAYER_RASTER = 2,     /* raster format that holds more than one layer */
  FTC_RASTER = 3,                /* raster file of one layer and one page */
  FTC_TAGGED = 4,                /* tagged file of type 12, 14, 16, 17, 18 or 20 */
  FTC_COMPLIST = 5,              /* component list (tagged file type 11) */
  FTC_STORED_DOCUMENT = 6,       /* stored document description (tagged types 1, 3, 5, 6, 7, 9) */
  FTC_TAGGED_22 = 7,             /* tagged file of type 22 */
  FTC_TEXT_DOCUMENT = 8,         /* text document */
  FTC_PAGE_LIST = 10,            /* page list text */
  FTC_FTEXT = 11,                /* formatted text */
  FTC_DGN2D = 12,                /* import format DGN, 2D */
  FTC_DGN3D = 13,                /* import format DGN, 3D */
  FTC_MULTIPAGE_RASTER = 14,     /* multi-page raster file */
  FTC_DCX = 15,                  /* DCX multi-page file */
  FTC_DC = 16,                   /* DC file */
  FTC_FAX = 17,                  /* multi-page fax file */
  FTC_GTX_PROJECT = 18           /* GTX project file */
};
/* FileTypeCode of an open stream (positioned anywhere). */
TARVEX_API int32_t TSL_GetFileType(Stream* stream, const char* fullName);
/* The type of a named file, reporting failures; a file nothing recognises
 * is shown by the outside viewer of the "Extensions" section (started with an
 * argv array) when "Launch External Viewers" is on. */
TARVEX_API int32_t TSL_FileGetType(const FileSpec* file);
/* 1 when the text's first line is a page list line (tests and fuzzing). */
TARVEX_API int32_t tsl_IsPageListText(const char* text, uint32_t length);
TARVEX_API int32_t TSL_FFConvertFromAPI(int32_t code);
TARVEX_API int32_t TSL_FFConvertToAPI(int32_t code);
TARVEX_API int32_t TSL_SetDocumentWindowRefresh(void* docwin, int32_t noRefresh);
TARVEX_API int32_t TSL_GetDocumentWindowRefresh(void* docwin);
/* Sends the zoom command of the mode to the window's view window. */
TARVEX_API int32_t TSL_SetZoom(void* docwin, int32_t mode);
/* Full name of the document at the root of the object's tree (buffer of
 * FLR_FULLNAME_SIZE bytes); its length. */
TARVEX_API int32_t TSL_GetDocumentFilename(void* object, char* buffer);
TARVEX_API int32_t TSL_FileClose(void* node);
/* The document window object (class 1536) behind a window reference, or
 * null. */
TARVEX_API void* TSL_GetDocwinFromGui(const GuiRef* guiRef);
typedef int32_t (*TslObjectFunc)(void* object, void* data);
TARVEX_API int32_t TSL_ForEveryObject(void* object, uint16_t stopClass, TslObjectFunc function, void* data);
/* Criteria lists: an LstArray of {kind, value, extra}. */
TARVEX_API int32_t TSL_AddToCritList(void** listRef, uint32_t kind, uintptr_t value, uintptr_t extra);
TARVEX_API void* TSL_GetObjectsByCriteria(void* root, uint16_t stopClass, void* criteria);
/* Reads the raster file sourceName into a temporary layer, turns (degrees
 * in quarter turns), mirrors and inverts its view and saves it as targetName
 * in the save format; 1, 0 when no raster layer could be loaded or saved,
 * -1 when the source is of no known type. */
TARVEX_API int32_t TSL_TranslateDoc(const char* sourceName, const char* targetName, int32_t format,
                                    int32_t degrees, int32_t mirror, int32_t invert, const char* layerName);
/* The default save format of new vector (kind 1: 100, 102, 106) and raster
 * (kind 2: a raster format index) layers, stored and written with group 1;
 * 0, or -1 for a code the kind does not take. */
TARVEX_API int32_t TSL_SetDefaultLayerFormat(int32_t kind, int32_t code);
TARVEX_API int32_t TSL_GetDefaultLayerFormat(int32_t kind);
/* Writes every text of a vector layer, each with its terminating zero, to
 * the stream; the number written. */
TARVEX_API int32_t TSL_ExtractText(void* layer, Stream* stream, int32_t flags);
/* ==== end File types, format codes and document functions (TSL_) ==== */

/* ==== System start and stop (TSL_) ==== */
/* Opens the library set in its fixed order (value: 1 from the main
 * program, not used): 0, or the nonzero result of the preferences or of
 * the header library, the first that failed (nothing is undone). */
TARVEX_API int32_t TSL_InitializeSystem(int32_t value);
/* Closes what the start opened, except the preferences library: 0. */
TARVEX_API int32_t TSL_ShutdownSystem(void);
/* ==== end System start and stop (TSL_) ==== */

TARVEX_EXTERN_C_END

#endif
