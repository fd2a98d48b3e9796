/* Document manager (tarvex05): set, document, page and layer nodes, views,
 * loading and saving documents. Exports DOC_, VDS_, ELS_, DAS_ and CLS_.
 * The calls it makes of the outside view library (VIW_) are in tarvex23.h. */
#ifndef TARVEX05_H
#define TARVEX05_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== What the document manager makes of each file type (doc_) ==== */
/* The tree that DOC_CreateDocumentObj builds for a file of a type. */
enum DocFileBuild {
  DFB_NONE = 0,              /* none: the file is not opened */
  DFB_PAGE = 1,              /* one page of the row's node kind */
  DFB_STORED = 2,            /* the stored document tree, loaded as a root */
  DFB_VIEWS = 3,             /* a document of the row's kind with its views as pages */
  DFB_MULTIPAGE_RASTER = 4,  /* one raster page per header of the file */
  DFB_DCX = 5,               /* one raster page per entry of the DCX table */
  DFB_FAX = 6                /* one raster page per fax page header */
};
/* One row per FileTypeCode (tarvex14.h). */
typedef struct DocFileTypeRow {
  int32_t type;          /* FileTypeCode */
  uint32_t nodeKind;     /* NodeKind of a node made for the file, also of a
                            stored child without a kind (DOC_KIND_UNKNOWN: none) */
  int32_t build;         /* DocFileBuild */
  int32_t idTitle;       /* 1: the title is the identifier stored in the file */
  int32_t viewPages;     /* DFB_VIEWS: the number of view pages */
  uint32_t pageTitle;    /* message of the page titles (0: none) */
  int32_t externalLoad;  /* 1: an outside program may have it loaded */
} DocFileTypeRow;
/* The row of a FileTypeCode; null for a code without one. */
TARVEX_API const DocFileTypeRow* doc_FileTypeRow(int32_t type);
/* ==== end What the document manager makes of each file type (doc_) ==== */

/* ==== Tree nodes, layers and file records (DOC_) ==== */
/* Records DasData (class 258) and ElsData (class 259), FileRecord and the
 * kind and format codes: include/tarvex_types.h, "Document records". */

/* The permission word as automation permission bits (property 27) and back. */
TARVEX_API uint32_t doc_PermissionsToApi(uint32_t word);
TARVEX_API uint32_t doc_PermissionsFromApi(uint32_t api);
/* The word of a new layer: source 1 raster, 3 vector, any other 0. */
TARVEX_API uint32_t doc_DefaultPermissions(int32_t source);
/* A new zero-filled tree node with an id and its user attribute list; null
 * when either cannot be made. */
TARVEX_API DasData* doc_NewNodeRecord(void);
/* A new layer with an id, its user attribute list, the default palette, an
 * empty extent, anchor position 1, no pending rotation or format, and both
 * reference kinds set to referenceKind; null when any part cannot be made
 * (no layer without its palette). */
TARVEX_API ElsData* doc_NewLayerRecord(uint32_t kind, int32_t permissionSource, uint32_t referenceKind);
/* Frees what a node or layer record owns of its own (user attributes,
 * palette, CAD contexts, pending texts); the object itself stays. */
TARVEX_API void doc_FreeRecordParts(void* object);
/* The FileRecord inside a node or layer (property 112), or null. */
TARVEX_API FileRecord* doc_FileRecordOf(void* object);
/* 1 for a vector layer that was never written and holds no elements (the
 * empty edit layer a window gives a page when it first shows it), else 0:
 * savers write no file for it and list it nowhere. */
TARVEX_API int32_t doc_IsUntouchedNewLayer(void* layer);
/* ==== end Tree nodes, layers and file records (DOC_) ==== */

/* ==== Tree operations, loading and unloading (DOC_) ==== */
/* Called by the object services for objects of the document tree (group 1):
 * insert answers 0 or -1 to refuse (for a node before it is linked, for a
 * layer after); remove answers the object to unlink or null to refuse;
 * destroy answers 0 when the object services may free the block. */
TARVEX_API int32_t DOC_InsertObject(void* parent, void* after, void* object);
TARVEX_API void* DOC_RemoveObject(void* object);
TARVEX_API int32_t DOC_DestroyObject(void* object);
/* Loading through the loading chain: 0 or the first error code. */
TARVEX_API int32_t DOC_LoadObject(void* object);
TARVEX_API int32_t DOC_LoadAllData(void* object);
/* Sets *out (when given) to the page below node that holds layers, loading
 * nodes of unknown kind on the way; 0, or -1 when loading fails. */
TARVEX_API int32_t DOC_ResolveUnknown(void* node, void** out);
/* 0 when unloaded, -1 when it must stay loaded (a page a window shows, a
 * layer without a file to reload from or with changes). */
TARVEX_API int32_t DOC_UnloadObject(void* object);
/* A new parent (kind 7 for a node, 11 for a layer) titled "ohne Titel<n>"
 * holding the object, or every object of a list; null for anything else. */
TARVEX_API void* DOC_CreateParent(void* object);
TARVEX_API void* DOC_GetLastUndeletedChild(void* node);
TARVEX_API int32_t DOC_CountUndeletedChildren(void* node);
TARVEX_API int32_t DOC_IsChildDeleted(void* node);
TARVEX_API int32_t DOC_AreChildrenSaved(void* node, int32_t databaseMode);
TARVEX_API int32_t DOC_IsChildNew(void* node);
/* ==== end Tree operations, loading and unloading (DOC_) ==== */

/* ==== Page navigation (DOC_) ==== */
/* A page is a tree node whose first child is a layer, or one without
 * children. Counting and listing cover the node and its following siblings;
 * stepping walks the whole tree in document order. */
TARVEX_API int32_t DOC_CountPages(void* node);
TARVEX_API void* DOC_GetPages(void* node);
TARVEX_API void* DOC_GetFirstPage(void* node, int32_t load);
TARVEX_API void* DOC_GetLastPage(void* node, int32_t load);
TARVEX_API void* DOC_GetPrevPage(void* page, int32_t load);
TARVEX_API void* DOC_GetNextPage(void* page, int32_t load);
/* ==== end Page navigation (DOC_) ==== */

/* ==== Creating documents, pages and layers (DOC_, DAS_) ==== */
TARVEX_API void* DOC_CreateLayer(const char* name, const FileSpec* file, uint32_t referenceKind,
                                 uint16_t pageIndex, uint32_t kind, int32_t permissionSource,
                                 uint32_t dataOffset);
TARVEX_API void* DOC_CreateNewLayer(uint32_t kind, int32_t permissionSource);
TARVEX_API void* DOC_CreateNewPage(void);
TARVEX_API void* DOC_CreateNewDocument(void);
TARVEX_API void* DOC_CreateNewSet(const char* title);
TARVEX_API void* DOC_CreateUnknown(const char* title, const FileSpec* file, uint16_t referenceKind);
/* Opens a file StorageObject (or an object list of them) as a document
 * tree skeleton: the root node, an object list of roots, or null. */
TARVEX_API void* DOC_CreateDocumentObj(void* node, const char* title, void* source, int32_t openedDirectly);
#define DAS_ERR_NONODE (-4001)
#define DAS_ERR_PARENTKIND (-4007)
#define DAS_ERR_FILENAME (-4009)
TARVEX_API int32_t DAS_CreateAssoc(void** parent, const char* title, const FileSpec* file, uint16_t pageIndex,
                                   uint32_t kind, uint32_t referenceKind);
/* The document manager's calls into neighbours that tests stand in for; a
 * null field calls the real function. Null restores them all. */
typedef struct DocNeighbours {
  int32_t (*cfgGetNumInWorkspace)(void);
  int32_t (*comIsDBIStartup)(void);
} DocNeighbours;
TARVEX_API void doc_SetNeighbours(const DocNeighbours* neighbours);
/* The page table of a DCX (dcx 1) or multi-page fax file (dcx 0): up to
 * capacity offsets and lengths; the page count, or -1 when a read fails. */
TARVEX_API int32_t doc_ReadPageTable(Stream* stream, int32_t dcx, uint32_t* offsets, uint32_t* lengths,
                                     int32_t capacity);
/* Tests: the name counter of new documents, pages and layers back to 1 and
 * the counter of new parents back to 0. */
TARVEX_API void doc_ResetCounters(void);
/* ==== end Creating documents, pages and layers (DOC_, DAS_) ==== */

/* ==== Node, window and view properties (DOC_) ==== */
/* Numbered property of a node, layer, view or window; 0 when not answered. */
TARVEX_API intptr_t DOC_GetProperty(void* object, int32_t property);
/* 0, -1 not settable, -3 missing value, -30 no tool can be selected. */
TARVEX_API int32_t DOC_SetProperty(void* object, int32_t property, intptr_t value);
/* Window 0: the default view; -1: none (get) or every view of the node (set). */
TARVEX_API intptr_t DOC_GetViewProperty(void* window, void* object, int32_t property);
TARVEX_API void DOC_SetViewProperty(void* window, void* object, int32_t property, intptr_t value);
/* ==== end Node, window and view properties (DOC_) ==== */

/* ==== View registry and view descriptors (DOC_) ==== */
/* Page view (class 1025): how a page looks in one document window. */
typedef struct PageViewData {
  ObjectHeader header;
  DisplayBlock display;
  uint32_t allLoaded;              /* view property 21 */
  uint32_t layerChange;
  uint32_t horzBar;                /* view properties 12 and 15 */
  uint32_t vertBar;                /* 13 */
  uint32_t refWindow;              /* 14 */
  float zoomStep;                  /* 16 */
  float unitScale;                 /* 17: 1/1200 */
  float scrollStep;                /* 33 */
  void* vectorRefLayer;            /* 18 */
  void* rasterRefLayer;            /* 19 */
  MplRect startRect;
  MplPoint anchor;
  MplPoint origin;
  AffineMap* mapSet;
  uint32_t anchorFlag;
  ColourTable* palette;            /* 23 */
} PageViewData;

/* Default view of a tree node (class 1026). */
typedef struct DefaultViewData {
  ObjectHeader header;
  uint32_t invert;                 /* 1 */
  uint32_t negative;               /* 2 */
  uint32_t rotation;               /* 3: RotationCode */
  uint32_t mirror;                 /* 4: 4 when mirrored */
  float scale;                     /* 5 */
  uint32_t scaleMode;              /* 6 */
  uint32_t sample;                 /* 7: 0 or 100 */
  uint16_t rasterColour;           /* 8 */
  MplRect pageRect;                /* 9 */
  uint32_t scaleToGrey;            /* 10 */
  uint32_t rowColumn;              /* 34 */
  AffineMap* mapSet;
  MplRect rect;                    /* 20 */
} DefaultViewData;

/* Layer view (class 1027), in a window or the layer's default view. */
typedef struct LayerViewData {
  ObjectHeader header;
  uint32_t shown;                  /* 11 */
  uint16_t colour;                 /* 8 */
  ColourTable* palette;            /* 23 */
  AffineMap* mapSets[2];
  MapRecord* map;                  /* 24, 37 */
  DisplayBlock* display;           /* 35 */
  void* layer;
} LayerViewData;

TARVEX_API void DOC_InitializeViewRegistry(void);
TARVEX_API void DOC_DestroyViewRegistry(void);
TARVEX_API void* DOC_NewView(void* window, void* object);
TARVEX_API void* DOC_GetView(void* windowOrView, void* object);
TARVEX_API void* DOC_GetNextView(void* object, void* view);
TARVEX_API void DOC_DestroyViews(void* object, int32_t flag);
TARVEX_API void DOC_DestroyViewObject(void* view);
TARVEX_API void* DOC_GetDocwins(void* node);
TARVEX_API void DOC_CopyViews(void* object, void* source, void* target);
TARVEX_API int32_t DOC_CopyDefaultView(void* target, void* source);
TARVEX_API void* DOC_CreatePalette(void* window, void* object);
TARVEX_API int32_t VDS_SetColourMap(void* window, void* node);
/* Sizes every page view of a reference window to rect (left, top, right,
 * bottom) and fits its map again; the number of registry entries. */
TARVEX_API uint32_t DOC_ResizeRefViews(void* window, const RECT* rect);
/* Tests: entries of the registry. */
TARVEX_API uint32_t doc_ViewRegistryCount(void);
/* ==== end View registry and view descriptors (DOC_) ==== */

/* ==== View maps (VDS_) ==== */
/* A page view's scale, visible area and layer maps for a zoom mode (0 pixel
 * size, 1 whole extent, 2 explicit: the rectangle or the scale, 3 keep,
 * 4 true size, 5 whole width, 6 whole height, 7 relative to the reference
 * layer, 8 keep the visible area); the display rectangle in DISP. 0, or
 * -4310 when a layer map refuses its factors. */
TARVEX_API int32_t VDS_SetMap(void* node, void* view, int32_t zoomMode, float scale, const MplRect* rect,
                              const MplRect* displayRect);
/* Fits the extent into the display rectangle (a reference window's view). */
TARVEX_API int32_t VDS_SetRefMap(void* node, void* view, const MplRect* displayRect);
/* The view's extent: the union of the counted layers' extents. */
TARVEX_API void VDS_SetMer(void* node, void* view);
/* The view's visible area: the union of the counted layers' visible areas. */
TARVEX_API void VDS_SetViewport(void* node, void* view);
/* The centre of the visible area from it; answers the new centre's y. */
TARVEX_API int32_t VDS_MoveViewport(void* view);
TARVEX_API void VDS_SetDISPloc(void* node, void* view);
TARVEX_API int32_t VDS_SetDISPsize(void* node, int32_t width, int32_t height, void* view);
TARVEX_API void VDS_MoveDISPloc(void* node, int32_t dx, int32_t dy, void* view);
/* A quarter turn back (direction 1) or forward; a rotation above 3 stays. */
TARVEX_API int32_t VDS_Rotate90(void* view, int32_t direction);
TARVEX_API int32_t VDS_MoveLayer(void* node, void* view, void* layer, const MplRect* rect);
TARVEX_API int32_t VDS_RefLayerMove(void* window, void* node, void* unused, void* view);
TARVEX_API int32_t VDS_RefSetDisplay(void* source, void* target, void* node);
TARVEX_API int32_t VDS_CopyRefAttrs(void* target, void* source);
TARVEX_API int32_t VDS_SetRefLayer(void* window, void* node, void* layer, int32_t kind);
/* 1 when the node holds a layer of the kind (for the view's reference
 * layers as well), else 0. */
TARVEX_API int32_t VDS_IsElemType(void* node, void* view, int32_t kind);
/* 1 when a layer of the node not marked deleted has the permission bit of
 * the right (1 bit 16, 2 bit 17, 4 bit 18, 8 bit 19, 16 bit 20, 32 bit 21,
 * 64 bit 22, 256 bit 14, 512 bit 15), else 0. */
TARVEX_API int32_t VDS_ElemCheckPerm(void* node, int32_t right);
/* Moves the child at 0-based position from to follow the child at to - 1
 * (first for to <= 0 or a missing child). */
TARVEX_API int32_t VDS_MoveElFlag(void* node, int32_t from, int32_t to);
/* The new layer takes the old one's place in the tree and as reference
 * layer of the windows; the old layer is unlinked, not destroyed. */
TARVEX_API int32_t DOC_ReplaceLayer(void* newLayer, void* oldLayer);
/* ==== end View maps (VDS_) ==== */

/* ==== Component lists (CLS_, ELS_) ==== */
TARVEX_API int32_t CLS_CreateCompList(const char* title, FileSpec* file, uint16_t pageIndex, void* page);
TARVEX_API int32_t CLS_GetCompList(void* page);
TARVEX_API int32_t CLS_ListFormOfKind(uint32_t kind);
TARVEX_API int32_t CLS_MakeSingleLayerList(FileRecord* pageRecord, void* page, uint32_t layerKind);
TARVEX_API void CLS_MakeClfName(void* page, FileSpec* file, FileRecord* pageRecord);
TARVEX_API int32_t CLS_MakeMultiLayerList(FileRecord* pageRecord, void* page);
TARVEX_API int32_t CLS_ReadCompListFile(FileRecord* pageRecord, void* page);
TARVEX_API int32_t CLS_ReadCompListStream(const FileSpec* file, void* page);
TARVEX_API void CLS_DropCompList(void* page);
/* Gives the copy page a copy of the source page's list and layers (sharing
 * the layers' data objects with share 1); 0 or -1. */
TARVEX_API int32_t CLS_CopyCompList(void* copyPage, void* sourcePage, int32_t share);
/* A copy of a layer (not in the tree), or null. */
TARVEX_API void* CLS_CopyLayer(void* layer, int32_t share);
/* The layer letters ("R" raster, "E" vector) of a multi-layer raster file,
 * at most size; their count. */
TARVEX_API int32_t ELS_QueryLayerInfo(Stream* stream, char* buffer, int32_t size);
/* Readers of list files by form. */
TARVEX_API int32_t CLS_ReadClfVersion1(void* page, Stream* stream);
TARVEX_API int32_t CLS_ReadClfVersion2(void* page, Stream* stream, int32_t version);
TARVEX_API int32_t CLS_ReadDcFile(Stream* stream, const FileSpec* file, void* page);
TARVEX_API int32_t CLS_ReadGtxFile(Stream* stream, const FileSpec* file, void* page);
/* The colour index a GTX colour word names (15 for none); upper-cases text. */
TARVEX_API int16_t CLS_ColourFromName(char* text);
/* Reads the next tag, which must be the expected one, into buffer (texts
 * cut and ended inside it, numbers of size bytes); 0 or -1. */
TARVEX_API int32_t CLS_ReadClfTag(Stream* stream, int32_t expected, void* buffer, int32_t size);
TARVEX_API int32_t CLS_ReadClfHeader1(Stream* stream, void* page);
/* One value of a layer entry (length bytes at the stream): -1 when bit is
 * already in *mask (a second value of the kind); otherwise reads it into
 * buffer (terminate: a text cut to size - 1 bytes and ended; else a
 * little-endian number of size 2 or 4, or size bytes), adds bit and gives
 * 0. A value that cannot be read is logged (1397) and gives -1. */
TARVEX_API int32_t CLS_ReadEntryValue(Stream* stream, void* buffer, int32_t size, uint32_t length, int32_t terminate,
                                      uint32_t* mask, uint32_t bit);
TARVEX_API int32_t CLS_ReadClfHeader2(Stream* stream, void* page);
/* ==== end Component lists (CLS_, ELS_) ==== */

/* ==== Fetching and loading tree nodes (DOC_) ==== */
/* Lazy-load entry for nodes of class 257 and 258: 0, or a negative code. */
TARVEX_API int32_t DOC_FetchAndLoad(void* node);
/* Loads the next page of a multi-file container: 0, or -4004. */
TARVEX_API int32_t DOC_LoadNextSibling(void* page);
TARVEX_API int32_t DAS_ResolveAssoc(void* node);
TARVEX_API int32_t DAS_LoadNodeFile(void* node);
TARVEX_API int32_t DAS_LoadTreeNode(void* node);
/* Reads a stored set or page list into *node; 0 or a negative code. */
TARVEX_API int32_t DAS_LoadRoot(const FileSpec* file, void** node);
/* Appends the documents of a stored set to the root of *node's tree (which
 * *node receives); 0 or -4008. */
TARVEX_API int32_t DAS_AppendRoot(const FileSpec* file, void** node);
TARVEX_API int32_t DAS_ResolveReference(void* node);
/* Adds the next page of a paginated formatted-text file after page; 0 or -1. */
TARVEX_API int32_t DAS_AddNextPage(void* page);
/* Page list text: one raster page per line under node; 0 or -1. */
TARVEX_API int32_t DAS_ReadPageList(void* node, Stream* stream);
/* A number of the page list header from *text, which is moved past it. */
TARVEX_API int32_t DAS_ParseListNumber(const char** text);
/* The header (an opaque record of the reader) and one page line's path
 * (at least 257 bytes); 0 or -1. */
TARVEX_API int32_t DAS_ReadPageListHeader(void* header, Stream* stream);
TARVEX_API int32_t DAS_ReadPageListLine(char* path, Stream* stream, const void* header);
/* ==== end Fetching and loading tree nodes (DOC_) ==== */

/* ==== Older raw QMF files (DAS_) ==== */
/* Reads the title of the next entry of an older raw QMF file (the stream
 * after the file id) into buffer, at most 81 bytes. 0 or -1. */
TARVEX_API int32_t DAS_GetQmurfId(Stream* stream, char* buffer, int32_t size);
/* Reads the tag stream of an older raw QMF file into node: 0, -1, -4001 (no
 * node could be made) or -4019 (the file ended or a count runs past it). */
TARVEX_API int32_t DAS_ReadRawQmf(void* node, Stream* stream, int32_t firstDocument, int32_t skipFive);
TARVEX_API int32_t DAS_NextRawQmfOpen(Stream* stream);
TARVEX_API int32_t DAS_ReadRawQmfEntity(void* node, Stream* stream);
TARVEX_API int32_t DAS_SkipRawQmfEntry(Stream* stream);
TARVEX_API int32_t DAS_SkipRawQmfValue(Stream* stream);
/* ==== end Older raw QMF files (DAS_) ==== */

/* ==== Layer loading (ELS_) ==== */
/* An import slot is the address of the page's CAD context cell, or null.
 * ELS_LoadLayerData answers 4202 when loaded, else a negative code. */
TARVEX_API int32_t ELS_LoadLayerData(void* layer);
TARVEX_API int32_t ELS_LoadLayerFile(void* layer, void** importSlot);
TARVEX_API int32_t ELS_LoadLayerStream(void* layer, Stream* stream, const FileSpec* file, void** importSlot);
TARVEX_API int32_t ELS_LoadRasterLayer(void* layer, Stream* stream, void** importSlot);
TARVEX_API int32_t ELS_LoadVectorLayer(void* layer, Stream* stream, const FileSpec* file, void** importSlot);
TARVEX_API int32_t ELS_LoadTextLayer(void* layer, Stream* stream);
TARVEX_API int32_t ELS_LoadElementFromMemory(const void* block, uint32_t length, void* layer, void** importSlot);
TARVEX_API void ELS_ClearReadOnlyMark(void* layer);
/* ==== end Layer loading (ELS_) ==== */

/* ==== Copying and dissolving associations (DAS_) ==== */
/* *target 0: the copy becomes a new top node stored there; else it is
 * appended under *target. 0, -4016 or -4017. */
TARVEX_API int32_t DAS_CopySubtree(void** target, void* source);
TARVEX_API int32_t DAS_CopyChildren(void* copy, void* source);
/* Removes the association at index under node, lifting its children into
 * node; deleteFile removes a document child's own regular file. 0, -4011, -1. */
TARVEX_API int32_t DAS_DissolveAssoc(void* node, int32_t index, int32_t deleteFile);
TARVEX_API int32_t DAS_LiftChildren(void* parent, void* child);
/* ==== end Copying and dissolving associations (DAS_) ==== */

/* ==== Layer copy, reload and layer utilities (ELS_) ==== */
/* A new layer (not in the tree) sharing the source's data, or null. */
TARVEX_API void* ELS_CreateCopy(void* layer);
/* Reads the base raster of a raster layer again from its file: 0, or -1
 * (also when a base raster is present). */
TARVEX_API int32_t ELS_ReloadBase(void* layer);
/* Drops the layer's rasters and reads the base raster again with the other
 * bit order (data types 1/2, 21/22, 19/20, 36/35); 0 or -1. */
TARVEX_API int32_t ELS_ReloadAsMSB(void* layer);
TARVEX_API int32_t ELS_BuildPreviews(void);
/* Renames a layer and points its record at another file and data offset. */
TARVEX_API void ELS_ModifyId(void* layer, const char* name, const FileSpec* file, uint32_t dataOffset);
/* The default extension for saving a layer of the kind (the preference's own
 * field), or null. */
TARVEX_API const char* ELS_GetDefaultExtension(int32_t kind);
/* 1 when the layer holds a bookmark element with the text, else 0. */
TARVEX_API int32_t ELS_BookmarkSearch(void* layer, const char* text);

/* Vector object ids: numbers for a vector layer's elements, unique within
 * the layer, 0 never an id. Register with id 0 takes the lowest free id; a
 * taken slot refuses another element (0); a null element empties the slot. */
TARVEX_API uint32_t ELS_RegisterVectorObject(void* layer, uint32_t id, void* element);
TARVEX_API uint32_t ELS_GetIDFromVectorObject(void* layer, void* element);
/* Removes an element from the layer's registry of vector-object ids. */
TARVEX_API int32_t ELS_UnregisterVectorObject(void* layer, void* element);
TARVEX_API void* ELS_GetVectorObjectFromID(void* layer, uint32_t id);
TARVEX_API void ELS_Callback_RegisterAllVectorObjects(void* layer, void* element, void* unused1, void* unused2);
TARVEX_API int32_t ELS_RegisterAllVectorObjects(void* layer);
TARVEX_API uint32_t ELS_FindFreeVectorObjectId(void* layer);
/* The block of the id's range, made when missing; null when none can be made. */
TARVEX_API void* ELS_GetVectorObjectIdBlock(void* layer, uint32_t id);
TARVEX_API int32_t ELS_FreeVectorObjectIds(void* layer);
/* The bytes the layer's registry of vector-object ids holds. */
TARVEX_API size_t doc_VectorObjectIdBytes(void* layer);
/* ==== end Layer copy, reload and layer utilities (ELS_) ==== */

/* ==== Saving documents (DOC_) ==== */
/* Records where and how an object is to be written: a target (null: none),
 * a format, a title or layer name, and for raster layers a rotation (0xFFFF
 * keeps the header's) and header text. 0, or -1 for another class. */
TARVEX_API int32_t DOC_PrepareDocForSave(void* object, const FileSpec* file, int32_t format, const char* name,
                                         uint16_t rotation, const char* headerText);
/* Writes the object as prepared. Modes 1 and 2 save and make the written file
 * the object's; 3 writes a copy. ask: ask before replacing a file. 0 saved,
 * -2 declined, another negative value failed. */
TARVEX_API int32_t DOC_SaveDocument(void* object, int32_t mode, int32_t ask);
/* ==== end Saving documents (DOC_) ==== */

/* ==== The view library (VIW_) ==== */
/* The outside view library's calls are declared in tarvex23.h. */
/* ==== end The view library (VIW_) ==== */

TARVEX_EXTERN_C_END

#endif
