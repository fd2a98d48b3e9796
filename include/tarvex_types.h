/* Records shared between the libraries of Tarvex. In-memory records are
 * natural structs in field order; pointer-carrying fields are pointer-sized.
 * File and wire formats are never read or written by copying these structs. */
#ifndef TARVEX_TYPES_H
#define TARVEX_TYPES_H

#include <stddef.h>
#include <stdint.h>
#include "tarvexplat/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ==== Environment records ==== */

/* ==== end Environment records ==== */

/* ==== File and stream records ==== */
/* A file name split into its name and its directory. Field lengths are byte
 * limits (zero terminator included). The volume is kept for the document
 * records (a drive letter of a stored path lands here, A=1 .. Z=26) and is
 * never used to build names. */
#define FLR_NAME_SIZE 257
#define FLR_DIR_SIZE 257
/* Room for a full name: directory, separator, name and terminator. */
#define FLR_FULLNAME_SIZE 516

typedef struct FileSpec {
  char name[FLR_NAME_SIZE];       /* file name without directory */
  uint16_t volume;                /* 0 = none */
  char directory[FLR_DIR_SIZE];   /* without trailing separator; empty = current */
} FileSpec;

/* Status of a file or stream. */
typedef struct FileStat {
  uint32_t reserved;              /* always 0 */
  uint32_t size;                  /* bytes (low 32 bits) */
  uint32_t writeTime;             /* MS-DOS date << 16 | MS-DOS time */
  uint32_t attributes;            /* Windows file attribute bits */
  uint8_t zero[12];
} FileStat;

/* Where the data of a storage object lives. */
typedef uint16_t StorageKind;
#define FLR_KIND_FILE 0
#define FLR_KIND_MEMORY 1
#define FLR_KIND_OLE_STORAGE 2
#define FLR_KIND_OLE_STREAM 3

/* Storage flag: delete the file when the storage is destroyed. */
#define FLR_FLAG_TEMPORARY 1u

/* Open modes of FLR_Open. */
typedef int32_t StreamOpenMode;
#define FLR_MODE_READ 1
#define FLR_MODE_WRITE 2
#define FLR_MODE_READWRITE 3
#define FLR_MODE_APPEND 4
#define FLR_MODE_READWRITE_END 5
#define FLR_MODE_READWRITE8 8
#define FLR_MODE_DELETE 9
#define FLR_MODE_CREATE 10
#define FLR_MODE_TEST_STORAGE 11

/* Seek origins of FLR_Seek. */
#define FLR_SEEK_SET 1
#define FLR_SEEK_CUR 2
#define FLR_SEEK_END 3

/* Status codes of files and streams. */
#define FLR_ERR_MODE (-501)
#define FLR_ERR_GET (-503)
#define FLR_ERR_PUT (-505)
#define FLR_ERR_NOSTREAM (-506)
#define FLR_ERR_CLOSE (-507)
#define FLR_ERR_SEEK (-508)
#define FLR_ERR_STAT (-509)
#define FLR_ERR_NONAME (-510)
#define FLR_ERR_SHARING (-512)

/* Storage objects (class 1793) and streams (class 1802) are objects of the
 * object services; their fields are private to the environment layer. */
typedef struct StorageObject StorageObject;
typedef struct Stream Stream;

/* The file reference of a tree node or a layer (property 112), embedded in
 * both records. */
#define FILE_RECORD_DIR_SIZE 258
typedef struct FileRecord {
  uint32_t referenceKind;         /* 1 loaded / nothing to load, 2 a file to load, 10-99 resolver id */
  uint32_t referenceKindAtCreation; /* a layer's reference kind as created */
  uint32_t accessState;           /* AccessState bits */
  char directory[FILE_RECORD_DIR_SIZE]; /* directory, or the symbolic name of a resolver */
  uint16_t volume;
  char fileName[FLR_NAME_SIZE];
  uint32_t dataOffset;            /* 0: the data is the whole file */
  uint32_t dataLength;
  uint16_t pageIndex;             /* page of a multi-page file */
} FileRecord;

/* Called by FLR_EnumFileList for every file found; nonzero stops. */
typedef int (*FlrEnumProc)(FileSpec* file, FileStat* status, void* context);

/* ==== end File and stream records ==== */

/* ==== Tagged file, text and typed value records ==== */
/* Type numbers of tagged files (the type letter in brackets). */
typedef int32_t TaggedFileType;
#define TFL_TYPE_W 1
#define TFL_TYPE_L 3
#define TFL_TYPE_d 5
#define TFL_TYPE_X 6
#define TFL_TYPE_M 7
#define TFL_TYPE_B 9
#define TFL_TYPE_D 11
#define TFL_TYPE_e 12
#define TFL_TYPE_E 14          /* the reader also takes F */
#define TFL_TYPE_R 16
#define TFL_TYPE_Y 17
#define TFL_TYPE_h 18
#define TFL_TYPE_A 20
#define TFL_TYPE_P 22
#define TFL_TYPE_v 24
#define TFL_TYPE_CONFIG 25     /* C: user-interface configuration */
#define TFL_TYPE_FONTDB 33     /* 0: font database */

/* Value types of tag records. */
typedef int32_t TagValueType;
#define TFL_NONE 0
#define TFL_BYTE 1
#define TFL_WORD 2             /* 16-bit */
#define TFL_DWORD 3            /* 32-bit */
#define TFL_LONG 4             /* 32-bit, like TFL_DWORD */
#define TFL_TEXT 5             /* 1..128 bytes, stored without terminator */
#define TFL_BYTES 6            /* u16 length, bytes */
#define TFL_WORDS 7            /* u16 length in bytes, 16-bit values */
#define TFL_DWORDS 8           /* u16 length in bytes, 32-bit values */

/* Status codes of tagged files. */
#define TFL_ERR_SHORTWRITE (-2102)
#define TFL_ERR_TYPE (-2103)
#define TFL_ERR_VALUETYPE (-2104)
#define TFL_ERR_SHORTREAD (-2105)
#define TFL_ERR_NOTTAGGED (-2106)
#define TFL_ERR_NOROOM (-2107)

/* One character of a stream: its length and bytes (unused bytes 0). */
typedef struct StreamChar {
  uint32_t length;
  uint8_t bytes[4];
} StreamChar;

/* Type bytes of a typed value (the type byte is followed by the value). */
#define QEL_TV_SCHAR 1
#define QEL_TV_UCHAR 2
#define QEL_TV_SHORT 3
#define QEL_TV_USHORT 4
#define QEL_TV_INT 5
#define QEL_TV_LONG 6
#define QEL_TV_FLOAT 7
#define QEL_TV_DOUBLE 8
#define QEL_TV_ULONG 9
#define QEL_TV_MEASURE 10      /* u32 unit code, then the 64-bit value */
#define QEL_TV_MSGID 11

/* ==== end Tagged file, text and typed value records ==== */

/* ==== Object records ==== */
/* Every object of the object services is one block that begins with an
 * ObjectHeader; a class's record is declared as the header followed by its
 * own fields (struct Foo { ObjectHeader hdr; ... }), and its creator passes
 * sizeof the whole record to OBJ_Create. Object parameters and results of the
 * OBJ_ functions are void* so that any such record can be passed as it is. */
typedef uint32_t ObjectId; /* block << 13 | slot; 0 is none */

typedef struct ObjectHeader {
  uint16_t classWord;               /* bits 0-10 class id (8-10 group), 11-15 private offset */
  uint16_t refCount;                /* 1 at creation */
  ObjectId id;                      /* 0: created without an id */
  const char* className;            /* fixed name of the class, or null */
  void* privatePart;                /* block start + offset of bits 11-15 */
  struct ObjectHeader* parent;
  struct ObjectHeader* firstChild;
  struct ObjectHeader* prevSibling;
  struct ObjectHeader* nextSibling;
} ObjectHeader;

/* Class ids (ObjectClass) and their groups. */
#define OBJ_CLASS_MASK 0x07FFu
#define OBJ_CLASS_OF(word) ((uint16_t)((word) & OBJ_CLASS_MASK))
#define OBJ_GROUP_OF(word) ((uint16_t)(((word) >> 8) & 7u))
#define OBJ_FLAG_WITH_ID 1u /* OBJ_Create flags bit 0: register an object id */

enum ObjectClass {
  OBJCLASS_CAD_LAYER = 1,          /* "cadLayerData" */
  OBJCLASS_NODE_257 = 257,         /* unnamed; treated like a node */
  OBJCLASS_NODE = 258,             /* "dasData": set, document and page nodes */
  OBJCLASS_LAYER = 259,            /* "elsData" */
  OBJCLASS_MENUBAR = 769,          /* "menuBarData" */
  OBJCLASS_MENU = 770,             /* "menuData" */
  OBJCLASS_MENUITEM = 771,         /* "menuItemData" */
  OBJCLASS_BUTTONBOX = 772,        /* "bboxData" */
  OBJCLASS_BUTTON = 773,           /* "buttonData" */
  OBJCLASS_COMMAND = 774,          /* "commandData" */
  OBJCLASS_PAGE_VIEW = 1025,       /* "pageViewData" */
  OBJCLASS_DEFAULT_VIEW = 1026,    /* "layerViewData" */
  OBJCLASS_LAYER_VIEW = 1027,      /* "layerViewData" */
  OBJCLASS_API_DATA = 1281,        /* unnamed */
  OBJCLASS_DOCWIN = 1536,          /* "docwinData" */
  OBJCLASS_REF_DOCWIN = 1537,      /* "refDocwinData" */
  OBJCLASS_PRINT_DOCWIN = 1538,    /* "printDocwinData" */
  OBJCLASS_SYMBOL_DOCWIN = 1539,   /* "symbolDocwinData" */
  OBJCLASS_MERGE_DOCWIN = 1540,    /* "mergeDocwinData": page-utility record */
  OBJCLASS_DOCWIN_1541 = 1541,     /* unnamed */
  OBJCLASS_STORAGE = 1793,         /* "flrStorage" */
  OBJCLASS_LIST_MANAGER = 1794,    /* unnamed */
  OBJCLASS_1795 = 1795,
  OBJCLASS_USER_ATTR = 1796,       /* "uaData" */
  OBJCLASS_OBJ_LIST = 1797,        /* "objListData" */
  OBJCLASS_1798 = 1798,
  OBJCLASS_TEXT_SEARCH = 1799,     /* "textSearchData" */
  OBJCLASS_1800 = 1800,
  OBJCLASS_PALETTE = 1801,         /* "paletteData" */
  OBJCLASS_STREAM = 1802,          /* "fHandleData" */
  OBJCLASS_RAST_DATA = 1803,       /* "rastData" */
  OBJCLASS_VECT_DATA = 1804,       /* "vectData" */
  OBJCLASS_RAST_HEADER = 1805,     /* "rastHdrData" */
  OBJCLASS_NRAST_DATA = 1806       /* "nRastData" */
};

/* ==== end Object records ==== */

/* ==== Coordinate, colour and display records ==== */

/* A rectangle of the integer coordinate spaces: x0, x1, y0, y1 (this order),
 * both ends inclusive. */
typedef struct MplRect { int32_t x0; int32_t x1; int32_t y0; int32_t y1; } MplRect;
typedef struct MplPoint { int32_t x; int32_t y; } MplPoint;

/* A rotation code: bits 0-1 quarter turns, bit 2 (4) the mirror. */
typedef int32_t RotationCode;

/* A rational factor numerator / denominator (both at least 1). */
typedef struct MplRatio { int32_t num; int32_t den; } MplRatio;
/* A WORK-to-PAGE factor: page units / work units. */
typedef struct MplWorkPage { int32_t work; int32_t page; } MplWorkPage;
typedef struct MplLocation { int32_t x; int32_t y; int32_t width; int32_t height; } MplLocation;
typedef struct MplSize { int32_t width; int32_t height; } MplSize;

/* The coordinate map between one component (COMP, WORK), the page (PAGE) and
 * the display (SCALE, DISP). */
typedef struct MapRecord {
  RotationCode viewRotation;    /* WORK/PAGE to SCALE */
  MplRect displayRect;          /* the display area in SCALE */
  RotationCode compRotation;    /* COMP to WORK */
  int32_t resolutionUnit;       /* 1 per inch, 2 per centimetre */
  MplRect compRect;             /* origin in WORK and extents along the component's axes */
  int32_t pageResolution;       /* page units per inch */
  MplRatio pageScaleX;          /* PAGE to SCALE */
  MplRatio pageScaleY;
  RotationCode pageRotation;
  MplWorkPage workPageX;        /* WORK to PAGE along the component's x axis */
  MplWorkPage workPageY;
  MplRatio workScaleX;          /* WORK to SCALE along the component's x axis */
  MplRatio workScaleY;
  MplLocation compLocation;     /* compRect as origin and size */
  MplPoint windowLocation;      /* the display area's place in its window */
  MplSize displaySize;
  MplPoint pageCentre;          /* centre of the display area in PAGE */
} MapRecord;

/* A unit code (bits 0-4), with 32 for an area and 64 for a volume. */
typedef uint32_t UnitCode;
#define MPL_UNIT_DOTS 0
#define MPL_UNIT_INCH 1
#define MPL_UNIT_CM 2
#define MPL_UNIT_MM 3
#define MPL_UNIT_M 4
#define MPL_UNIT_FOOT 5
#define MPL_UNIT_POINT 6
#define MPL_UNIT_TWIP 7
#define MPL_UNIT_CUSTOM1 8
#define MPL_UNIT_CUSTOM2 9
#define MPL_UNIT_CUSTOM3 10
#define MPL_UNIT_DEGREE 16
#define MPL_UNIT_RADIAN 17
#define MPL_UNIT_STANDARD 253
#define MPL_UNIT_AREA 32
#define MPL_UNIT_VOLUME 64

/* A measure: unit code and value, packed to 12 bytes wherever it is embedded
 * (element records, preference records, dialog data). */
typedef struct __attribute__((packed)) Measurement {
  uint32_t unit;
  double value;
} Measurement;

/* A user-defined unit: one of it is factor x one base unit (packed, 32 bytes). */
typedef struct __attribute__((packed)) CustomUnit {
  char name[20];
  uint32_t baseUnit;
  double factor;
} CustomUnit;

/* A colour: blue in bits 0-7, red in 8-15, green in 16-23, flags in 24-31
 * (flag bit 0: never removed when tables are combined). */
typedef uint32_t PaletteColour;
#define CLOR_FLAG_KEEP 0x01000000u

/* A reference-counted table of up to 256 colours, or a 24-bit marker. */
typedef struct ColourTable {
  int32_t bitsPerPixel;     /* 1, 8 or 24 */
  int32_t allocBits;        /* bitsPerPixel as chosen at allocation */
  int32_t reserved0;
  int32_t greyKind;         /* 0 none, 1 ascending grey ramp, 2 descending */
  int32_t colourCount;
  int32_t capacity;         /* 256, or 16777216 for 24 bits */
  int32_t copiedValue1;     /* carried by duplicates */
  int32_t copiedValue2;
  int32_t reserved1;
  int32_t changed;          /* colours changed since the owner built its palette */
  int32_t inverted;
  PaletteColour* colours;   /* 256 entries; null for 24 bits */
  void* extraBlock;         /* a block owned by the table, freed with it */
  int32_t refCount;
} ColourTable;

/* A pixel buffer prepared for the screen, with its row layout and colours. */
typedef struct BitmapDesc {
  uint8_t* pixels;          /* bufferBytes long */
  int32_t polarity;         /* 0: one-bit value 0 is white */
  int32_t keptValue;        /* the fifth allocation argument */
  int32_t alignBits;        /* rows padded to a multiple of this many bits */
  int32_t planes;
  int32_t mode;
  int32_t maxBits;
  int32_t maxAlignBits;
  uint16_t rowBytes;
  uint16_t maxRowBytes;
  int32_t width;
  int32_t height;
  uint32_t imageBytes;      /* rowBytes x height */
  int32_t maxWidth;
  int32_t maxHeight;
  int32_t maxColours;
  uint32_t bufferBytes;     /* imageBytes + 4 */
  ColourTable* colourTable;
} BitmapDesc;

/* Attribute numbers of QEL_BMAP_GetAttrib and QEL_BMAP_SetAttrib. */
#define BMAP_ATTR_HEIGHT 1
#define BMAP_ATTR_WIDTH 2
#define BMAP_ATTR_ALIGN 3
#define BMAP_ATTR_PIXELS 4
#define BMAP_ATTR_COLOURS 5
#define BMAP_ATTR_BITS 6
#define BMAP_ATTR_PLANES 7
#define BMAP_ATTR_MODE 8
#define BMAP_ATTR_ROWBYTES 9
#define BMAP_ATTR_TABLE 10
#define BMAP_ATTR_POLARITY 11
#define BMAP_ATTR_TABLEVALUE 12

/* The display parameters of one page view. */
typedef struct DisplayBlock {
  int32_t dspDrawMark;           /* cleared after a page was prepared for drawing */
  int32_t dspShowEraseOutlines;  /* view property 26 */
  int32_t dspShowPasteOutlines;  /* view property 27 */
  int32_t dspShowAnnotations;    /* view property 32 */
  int32_t dspShowHotspots;       /* view property 28 */
  int32_t dspInvert;
  int32_t dspNegative;
  int32_t dspHairlines;
  int32_t dspWireframes;
  int32_t dspMonochrome;
  int32_t dspSample;             /* sampling percentage, 100 */
  int32_t dspRotation;           /* quarter turns 0-3 */
  int32_t dspMirror;
  float dspScale;                /* 1.0 */
  float dspAspect;               /* 1.0 */
  int32_t dspDisplayMode;        /* view property 22, 1 */
  int32_t dspWidth;
  int32_t dspHeight;
  MplRect dspExtent;             /* shown layers in PAGE */
  MplRect dspView;               /* visible area in PAGE */
  MplRect dspClipRect;           /* visible area in DISP */
  int32_t dspZoomMode;
  int32_t dspAlign;
  MplPoint dspCentre;            /* centre of the visible area in PAGE */
  int32_t dspGreekThreshold;
  uint16_t dspRasterColour;      /* 254: none */
  int32_t* dspColourFlag;        /* flag word set while a raster colour applies */
  int32_t dspScaleToGrey;        /* view property 10 */
  int32_t dspReserved1;          /* 1 */
  int32_t dspRowColumn;          /* view property 34 */
  int32_t dspPrinting;
  int32_t dspMergeValue1;
  int32_t dspReserved2[2];
  int32_t dspMergeValue2;
  int32_t dspReserved3;
  int32_t dspAnnotationMode;
  Measurement dspGridSize;       /* inch, 0.0 */
  int32_t dspSnapToGrid;
  int32_t dspSnapOrthogonal;
  int32_t dspGridDisplay;
  int32_t dspGridColour;         /* 65535 */
  int32_t dspGridRuntime[2];
} DisplayBlock;

/* The floating-point affine map of a view: forward and inverse 3 x 3
 * matrices (x' = m0 x + m1 y + m4, y' = m2 x + m3 y + m5). */
typedef struct AffineMap {
  double forward[9];
  double inverse[9];
  int32_t compRotation;
  int32_t pageResolution;
  double scaleX;
  double scaleY;
  double offsetX;
  double offsetY;
  double translateX;
  double translateY;
  double angle;             /* radians */
  int32_t rotationCode;     /* a RotationCode, or 8 for another angle; bit 2 mirror */
  int32_t unit;             /* 1 per inch, 2 per centimetre */
} AffineMap;

typedef struct MplFRect { double x0; double y0; double x1; double y1; } MplFRect;
typedef struct MplIRect { int32_t x0; int32_t y0; int32_t x1; int32_t y1; } MplIRect;
typedef struct MplFPoint { double x; double y; } MplFPoint;
typedef struct MplFRotation { double angle; int32_t code; } MplFRotation;

/* A polar vector: angle in tenths of a degree from the y axis toward x, radius. */
typedef struct MplPolar { int32_t angle; int32_t radius; } MplPolar;

/* ==== end Coordinate, colour and display records ==== */

/* ==== Window reference records ==== */
/* The window reference that a document window and a page-utility record
 * embed: the window's device context (when one is held), the window, and
 * two further words. */
typedef struct GuiRef {
  HDC dc;
  HWND window;
  uint32_t word2;
  uint32_t word3;
} GuiRef;
/* ==== end Window reference records ==== */

/* ==== Preference records ==== */

/* ==== end Preference records ==== */

/* ==== Document records ==== */
/* A minimum enclosing rectangle; empty is all four DOC_MER_EMPTY. */
typedef struct Mer { int32_t xmin; int32_t xmax; int32_t ymin; int32_t ymax; } Mer;
#define DOC_MER_EMPTY 0x7FFFFFFF

/* FileRecord (property 112) is declared with the file and stream records above. */

/* Reference kinds. */
#define DOC_REF_LOADED 1u
#define DOC_REF_FILE 2u
#define DOC_REF_RESOLVER_FIRST 10u
#define DOC_REF_RESOLVER_LAST 99u

/* AccessState bits (database mode: modified 16, new 32). */
#define ACL_STATE_SAVED 1u
#define ACL_STATE_MODIFIED 2u
#define ACL_STATE_DELETED 4u
#define ACL_STATE_NEW 8u
#define ACL_STATE_DB_MODIFIED 16u
#define ACL_STATE_DB_NEW 32u
#define ACL_STATE_OPENED 64u
#define ACL_STATE_MULTIPAGE 128u
#define ACL_STATE_FURTHER 256u

/* NodeKind: property 106 of a tree node; kinds below 11 are containers. */
#define DOC_KIND_UNKNOWN 0
#define DOC_KIND_SET 1
#define DOC_KIND_LOCAL_SET 3
#define DOC_KIND_APPLICATION_SET 4
#define DOC_KIND_DATABASE_SET 5
#define DOC_KIND_DOCUMENT 7
#define DOC_KIND_FTEXT_DOCUMENT 8
#define DOC_KIND_BOUND_DOCUMENT 9
#define DOC_KIND_COMPLIST_PAGE 11
#define DOC_KIND_RASTER_PAGE 13
#define DOC_KIND_PIF_RASTER_PAGE 14
#define DOC_KIND_MISSING 15
#define DOC_KIND_TEXT_DOCUMENT 17
#define DOC_KIND_VECTOR_PAGE 19
#define DOC_KIND_MULTILAYER_PAGE 20

/* LayerKind: property 106 of a layer. */
#define DOC_LAYER_UNKNOWN 0
#define DOC_LAYER_RASTER 1
#define DOC_LAYER_FTEXT 5
#define DOC_LAYER_EDIT 8
#define DOC_LAYER_RASTER2 10

/* DocumentFormatCode. */
#define DOC_FORMAT_NONE 0
#define DOC_FORMAT_COMPLIST 100
#define DOC_FORMAT_DAS_M 200
#define DOC_FORMAT_QMF 201
#define DOC_FORMAT_MULTIPAGE_TIFF 203
#define DOC_FORMAT_DCX 204
#define DOC_FORMAT_FAX 206
#define DOC_FORMAT_AUTOTROL_DC 207
#define DOC_FORMAT_DAS_WLD 208

/* PermissionWord bits (14 to 23) of layers and component lists. */
#define DOC_PERM_RASTER_DEFAULT 0x003F4000u  /* permission source 1 */
#define DOC_PERM_VECTOR_DEFAULT 0x007F4000u  /* permission source 3 */

/* Tree node record "dasData" (class 258): sets, documents and pages. */
typedef struct DasData {
  ObjectHeader header;
  char name[81];
  FileRecord file;
  uint32_t loadStamp;              /* 0: not loaded; a later load is larger */
  uint32_t kind;                   /* NodeKind */
  void* componentList;             /* owned; 0 for none */
  void* undoCopy;                  /* tree node or 0 */
  void* userAttributes;            /* uaData object, created and destroyed with the node */
  void* writerBlock;               /* ACADinfo or 0; owned */
  StorageObject* currentStorage;
  StorageObject* pendingStorage;
  uint32_t currentFormat;          /* DocumentFormatCode */
  uint32_t pendingFormat;
  char* pendingTitle;              /* owned copy, or 0 */
} DasData;

/* Layer record "elsData" (class 259). */
typedef struct ElsData {
  ObjectHeader header;
  uint32_t kind;                   /* LayerKind */
  char name[81];
  Mer extent;                      /* property 125; empty at creation */
  uint32_t permissions;            /* PermissionWord */
  FileRecord file;
  struct RastHeaderObject* rasterHeader; /* owned */
  void* dataObject;                /* EdtDesc, RastDataObject or NRastDataObject; owned */
  ColourTable* palette;            /* owned reference */
  void* userAttributes;            /* uaData object */
  void* pendingCadContext;         /* ACADinfo or 0; owned */
  uint32_t loaded;
  uint32_t isNew;
  uint32_t screenSize;             /* nonzero: a screen-size layer */
  uint32_t fitMode;                /* 0, 1, 4, 5 or 6 */
  uint32_t anchorPosition;         /* 1 to 9; 1 at creation */
  StorageObject* currentStorage;   /* owned */
  StorageObject* pendingStorage;
  uint16_t pendingRotation;        /* 0xFFFF: keep the header's */
  uint32_t currentFormat;
  int32_t pendingFormat;           /* -1: none */
  char* pendingHeaderText;         /* owned copy, or 0 */
  char* pendingName;               /* owned copy, or 0 */
  void* vectorObjectIds;           /* LstArray of VectorObjectId blocks */
} ElsData;

/* A page's list of layers (property 113), owned by the page node. */
typedef struct ComponentList {
  char title[81];                  /* the page's title (property 100) */
  uint32_t loaded;                 /* 1 once read from or written to its file */
  uint32_t permissions;            /* PermissionWord of the page */
  FileRecord file;                 /* the file that stores the list */
  uint32_t reserved;               /* 0 when made or read */
  uint32_t carried[2];             /* carried over by copies */
} ComponentList;
#define CLS_PERM_DEFAULT 0x003F4000u
/* ==== end Document records ==== */

/* ==== Document window records ==== */
/* Display state of a document window: four switches (1 when reset), four
 * values (0) and a mask (0xFFFF). */
typedef struct DocwinDisplayState {
  int32_t switches[4];
  int32_t values[4];
  uint32_t mask;
} DocwinDisplayState;

/* Reference window record (class 1537): the document window it follows. */
typedef struct RefDocwinData {
  ObjectHeader header;
  void* docwin;                    /* the document window object shown, or 0 */
  void* currentPage;               /* page shown */
  GuiRef guiRef;                   /* the reference window */
  int32_t locked;                  /* 1: does not follow the active window */
} RefDocwinData;

/* Document window record (class 1536). The view library makes it; the
 * document manager reads and writes these fields through the numbered
 * window properties. */
typedef struct DocwinData {
  ObjectHeader header;
  int32_t redraw;                  /* property 108 */
  int32_t redraw2;                 /* second redraw flag */
  void* currentPage;               /* property 107 */
  MplRect clientRect;              /* property 124, window coordinates */
  HWND refWindow;                  /* property 118: handle of the reference window */
  GuiRef guiRef;                   /* property 102; dc 111, window 109 */
  void* search;                    /* property 110 */
  int32_t noRefresh;               /* 1: the window does not refresh */
  /* Kept by the view library for the windows it makes. */
  HWND frame;                      /* frame window that gets the frame messages */
  uint32_t marker;                 /* nonzero: the window selected for its document */
  int32_t windowNumber;            /* 1 for the first window of a document, 2, ... */
  int32_t sysCommandBusy;          /* nonzero blocks system commands: painting */
  int32_t sysCommandModal;         /* nonzero blocks system commands: a dialog is up */
  DocwinDisplayState displayState; /* reset when a document is shown */
  uint32_t scrollFlags;            /* bit 0 horizontal bar, bit 1 vertical bar */
  uint32_t compareMode;            /* layer compare: 0 normal, 1 intersection, 2 union, 3 difference */
  int32_t pendingUpdate;           /* last redraw code asked for, 0 once painted */
  int32_t inverted;                /* 1: shown inverted (command 1131) */
  void* document;                  /* the node the window was opened on (one reference) */
  struct ToolTemplate* toolTemplate; /* property 116: the editing tools' state of the window, or 0 */
  struct plat_bitmap* bitmap;      /* display bitmap (HBITMAP) the window is painted into */
  HDC bitmapDc;                    /* memory context holding the display bitmap */
  uint32_t paintMs;                /* milliseconds the last paint took */
  uint32_t paintCount;             /* paints done */
  int32_t refWindowEnabled;        /* reference-window switch: 0 while a tool's action is under way */
} DocwinData;

/* A page utility caller's process control (property 30 of a page-utility
 * record): a flag word, nonzero when a merge of a single raster keeps that
 * raster's rotation instead of undoing it, and the window reference handed
 * to the pipeline. */
typedef struct ProcessControl {
  int32_t flag;
  GuiRef window;
} ProcessControl;

/* Page-utility record (class 1540). */
typedef struct MergeDocwinData {
  ObjectHeader header;
  void* result;                    /* page to overwrite, or the next revision */
  void* sourceLayer;               /* the raster layer the utility made */
  int32_t error;                   /* the pipeline's result of a failed step */
  void* view;                      /* the page's view in the window */
  void* window;
  void* page;
  ProcessControl* processControl;  /* property 30 */
  GuiRef guiRef;                   /* property 102; dc 111, window 109 */
  int32_t rotation;                /* RotationCode of the result header, -1 none */
  int32_t invertValue;
  int32_t negativeValue;
  int32_t percentage;              /* 100 */
  int32_t rotationField;
  int32_t mirrorField;
  int32_t xResolution;
  int32_t yResolution;
  double xScale;
  double yScale;
  float angle;                     /* deskew angle in degrees */
  int32_t despeckleSize;           /* 1-30 */
  MplRect cropRect;
  int32_t mode;                    /* element preparation mode of merges */
  int32_t release;                 /* 1: freeing the record releases the source layer */
  int32_t colourHint;
  int32_t operation;               /* 1 merge, 2 raster, 3 deskew, 4 despeckle, 5 crop */
  int32_t mergeValue1;
  int32_t mergeValue2;
  uint32_t previewWidth;
  uint32_t previewHeight;
} MergeDocwinData;
/* ==== end Document window records ==== */

/* ==== Raster records ==== */
/* Pipeline engine: a pipeline is a tree of stage nodes (Trans); each node
 * owns a chain of output buffers (TransBuffer) that its children read. */
struct PipeLine;
struct Stream;
struct ColourTable;
struct RastHeaderObject;

/* Stage function: called as fn(pipeline, context, message) with message
 * ICL_MSG_START .. ICL_MSG_CLOSE; answers 0, ICL_FINISHED or ICL_ERROR. */
typedef int (*TransFunc)(struct PipeLine* pipe, void* context, int message);

typedef struct TransBuffer {
  uint32_t length;           /* valid bytes of the current unit */
  uint8_t* data;             /* the bytes */
  uint32_t capacity;         /* bytes allocated at data (0: no own storage) */
  uint32_t owns;             /* 1: data is freed with the buffer */
  struct TransBuffer* next;  /* next buffer of the chain */
} TransBuffer;

typedef struct Trans {
  struct Trans* children[3];
  int32_t childCount;
  TransFunc function;        /* 0 while the node is detached */
  TransFunc savedFunction;   /* restored at close */
  void* context;             /* owned by the stage */
  TransBuffer* output;       /* head of the node's own output chain */
  TransBuffer* input;        /* the parent's output chain head */
  TransBuffer* inputCursor;
  TransBuffer* outputCursor;
  int32_t kind;              /* ICL_KIND_SOURCE, _SINK, _FILTER, _FILTER3 */
  int32_t reserved;          /* engine bookkeeping (bit 0: close delivered) */
  uint32_t outputSize;       /* capacity of every buffer of the output chain */
  uint32_t mode;             /* copy of the pipeline's mode */
} Trans;

typedef struct PipeLine {
  Trans* root;
  Trans* current;            /* parent of the next node; the running node */
  uint32_t mode;             /* bit 0: tolerant */
  int32_t dataError;         /* set by a decoder that met invalid coded data */
} PipeLine;

/* Raster objects: pixel data in its stored coding, cut into vertical strips,
 * each strip a list of blocks with optional restart points. */
typedef enum RslDataType {
  RSL_DT_NONE = 0,
  RSL_DT_G3_TILED = 2,     /* G3 1-D, one coded unit per tile row, restarts */
  RSL_DT_G3_STRIP = 3,     /* G3 1-D, whole strip */
  RSL_DT_TBL = 4,          /* TBL lines */
  RSL_DT_BYTE = 5,         /* 8-bit lines */
  RSL_DT_PACKBITS = 6,     /* PackBits-coded 8-bit lines */
  RSL_DT_RGB = 8,          /* 24-bit colour, three planes of 8-bit lines */
  RSL_DT_PACKBITS2 = 9,    /* PackBits, read like 6 */
  RSL_DT_G3_TIFF = 10,     /* G3 as in TIFF */
  RSL_DT_G3_2D = 11,       /* G3 2-D, restarts */
  RSL_DT_G4 = 12,          /* G4 */
  RSL_DT_G4_TILED = 16,    /* G4, one coded unit per tile row, restarts */
  RSL_DT_JPEG = 17,        /* baseline JPEG */
  RSL_DT_RGB_PLANAR = 18   /* colour plane after plane; stored as 8 */
} RslDataType;

typedef struct RastBlock {
  uint8_t* data;             /* owned */
  uint32_t length;           /* bytes used */
  uint32_t offset;           /* position of the first byte in the strip stream */
  struct RastBlock* next;
} RastBlock;

typedef struct RastSS {
  RastBlock* block;          /* block holding the restart position */
  uint32_t byteOffset;       /* within that block */
  int32_t line;              /* first line decoded from here */
  uint32_t bit;              /* bit position within the byte */
  struct RastSS* next;
  uint32_t dataLength;       /* saved decoder data */
  uint8_t* data;             /* dataLength bytes, stored behind the record */
} RastSS;

/* One strip (and plane) of a raster object. */
typedef struct RastStrip {
  RastBlock* blocks;
  RastSS* restarts;
  int32_t width;
} RastStrip;

/* The raster object (object class 1806, "nRastData"): the object header of
 * the object services followed by the raster's fields; the strip records
 * (stripCount x planeCount, plane records of a strip side by side) lie in
 * the same block behind the record. */
typedef struct NRastDataObject {
  ObjectHeader hdr;
  int32_t reserved;
  int32_t stripCount;        /* strips across the width, at least 1 */
  int32_t planeCount;        /* 1, or 3 for colour stored as planes */
  int32_t length;            /* lines */
  int32_t width;             /* pixels per line */
  int32_t tileLength;        /* lines per coding unit */
  int32_t tileWidth;         /* strip width */
  int32_t negative;          /* 1: stored values inverted */
  int32_t dataType;          /* RslDataType, 0 until set */
  double scale;              /* full-resolution pixels per pixel */
  int32_t rasterClass;       /* 0 base, 1 reduced copy, 2 damaged reduced copy */
  struct ColourTable* colour;
  void* next;                /* next raster of the chain (one reference held) */
  void* jpegParms;           /* TARVEX_JPEG_PARMS_SIZE bytes, owned, or 0 */
  RastStrip* strips;         /* stripCount x planeCount records */
} NRastDataObject;

/* The older raster layout (object class 1803, "rastData"), still recognised
 * by the accessors and its destroy callback; nothing creates it. */
typedef struct RastDataStrip {
  void** blocks;             /* blockCount block pointers */
  int32_t word2;
  int32_t blockCount;
  int32_t words4to6[3];
  void* second;              /* second buffer (when the object's flag is set) */
  int32_t words8to9[2];
} RastDataStrip;

typedef struct RastDataObject {
  ObjectHeader hdr;
  RastDataStrip* strips;
  int32_t stripCount;
  int32_t hasSecond;
  int32_t length;
  int32_t width;
  int32_t tileWidth;
  int32_t tileLength;
  void* next;
  int32_t negative;
  int32_t dataType;
  int32_t rasterClass;
  double scale;
  void* further;
} RastDataObject;

/* Per plane and covered strip record of a RastCon. */
typedef struct RastConRecord {
  RastSS* restart;           /* restart point in use */
  RastBlock* nextBlock;      /* reading: next to deliver; writing: the last */
  RastBlock* curBlock;
  uint32_t offset;           /* reading: start in next block; writing: used */
} RastConRecord;

/* Read or write context of a raster object (RSL_OpenRast). */
typedef struct RastCon {
  uint32_t mode;             /* RSL_MODE_* bits */
  int32_t stripCount;        /* strips covered */
  int32_t firstColumn;
  int32_t restartLine;
  NRastDataObject* raster;
  int32_t recordCount;       /* planes x covered strips */
  int32_t firstRecord;       /* the raster's strip record of record 0 */
  RastConRecord* records;    /* recordCount records, same allocation */
} RastCon;

/* Size of the baseline JPEG parameter block kept by raster objects. */
#define TARVEX_JPEG_PARMS_SIZE 3552

/* ==== end Raster records ==== */

/* ==== Raster header records ==== */
/* The format-independent part of a raster header (HEL_QueryUsefulInfo hands
 * out its address; callers read and change it in place). HEL_CopyHeader copies
 * it as one block, from the format id to the end of the format area. */
#define HEL_FORMAT_AREA_SIZE 132
typedef struct RastHeaderInfo {
  int32_t formatId;          /* HeaderFormatId, 0 before a read */
  int32_t dataType;          /* RasterDataType */
  int32_t paddedLength;      /* lines rounded up to whole strips or tiles */
  int32_t paddedWidth;       /* pixels rounded up likewise */
  int32_t xResolution;       /* dots per inch */
  int32_t yResolution;
  int32_t rotation;          /* degrees to turn the stored image upright */
  int32_t stripCount;        /* entries of the two arrays (at most 16000) */
  int32_t tileWidth;
  int32_t tileLength;        /* rows per strip for strips */
  int32_t positionX;
  int32_t positionY;
  int32_t height;
  int32_t width;
  int32_t bytesPerLine;
  uint32_t* stripOffsets;    /* per strip or tile: offset from the header's first byte */
  uint32_t* stripByteCounts; /* per strip or tile: bytes */
  void* bandData;            /* format 11: band list; else an encoded block of bandDataLength */
  int32_t bandDataLength;
  char* description;         /* NUL-terminated, or null */
  ColourTable* palette;      /* one reference owned; its bitsPerPixel is the image's */
  int32_t polarity;          /* 0: pixel value 0 is white */
  int32_t mirror;            /* 1: stored mirrored */
  int32_t pageNumber;        /* -1 unknown */
  double world[4];           /* georeferenced corners, 0 elsewhere */
  uint8_t formatArea[HEL_FORMAT_AREA_SIZE]; /* owned by the format */
} RastHeaderInfo;

/* A record of the FileNet band list (the band data of a banded FileNet
 * header): a band's directory entry, in file order, with the next record
 * after its first six bytes. */
typedef struct FileNetBand {
  uint16_t length;           /* bytes of the band's data */
  uint8_t type;              /* coding type */
  uint8_t rows;              /* rows of the band */
  uint8_t spare[2];
  struct FileNetBand* next;
} FileNetBand;

/* A raster header object (object class 1805). */
typedef struct RastHeaderObject {
  ObjectHeader hdr;
  uint8_t* rawHeader;        /* the format's header bytes as read or templated */
  uint8_t* formatBuffer;     /* private to the format (TIFF: the page's IFD copy) */
  uint16_t rawLength;
  uint32_t formatLength;     /* bytes of the format buffer (0 without one) */
  RastHeaderInfo info;
  int32_t previewType;       /* 0 none, 1 previews wanted, 2 holds a reduced image */
  struct RastHeaderObject* preview; /* owned */
  struct RastHeaderObject* next;    /* next page; owned */
} RastHeaderObject;

/* The raw header with which a header of a format starts. */
typedef struct HeaderTemplate {
  uint32_t length;
  const uint8_t* bytes;
} HeaderTemplate;

/* The four operations of a registered format. */
typedef int32_t (*HelMatchFunc)(Stream* stream, const uint8_t* probe, int32_t bytes);
/* Reads the header at the stream's position; raw holds capacity bytes, the
 * reader keeps its header bytes there and sets *rawLength. 0 or a status. */
typedef int32_t (*HelReadFunc)(RastHeaderObject* header, Stream* stream, uint8_t* raw,
                               uint32_t capacity, uint16_t* rawLength);
typedef int32_t (*HelWriteFunc)(RastHeaderObject* header, Stream* stream);
/* kinds null and count -1: the page count; else layer letters and their number. */
typedef int32_t (*HelPagesFunc)(Stream* stream, char* kinds, int32_t count);

/* One registered raster format. */
typedef struct HeaderFormat {
  int32_t formatId;
  uint32_t nameMessage;
  uint16_t maxRawSize;
  HelReadFunc reader;
  HelWriteFunc writer;
  HelPagesFunc pages;
  const HeaderTemplate* headerTemplate;
  struct HeaderFormat* next;
} HeaderFormat;

/* One node of the recogniser chain. */
typedef struct RecogniserNode {
  int32_t probeSize;
  int32_t priority;
  HelMatchFunc matcher;
  struct RecogniserNode* previous;
  struct RecogniserNode* next;
} RecogniserNode;
/* ==== end Raster header records ==== */

#ifdef __cplusplus
}

/* ==== Codes with a meaning ====
 * Three number spaces share small integers with different meanings: the
 * raster header library's data types (how a file codes its pixels), the
 * pipeline's RslDataType (how a raster object stores them) and the header
 * format ids. Scoped enums keep one from being passed for another: a
 * conversion is written out where a value crosses from one space to the
 * other. Exported C signatures and stored records keep their int32_t fields;
 * code converts at that boundary (static_cast) and nowhere else. */

/* RasterDataType: the coding of a raster file's pixel data (a header's data
 * type field). Codes 24, 33, 38, 42, 45, 46 and 50 have no name message of
 * their own; 24 is written by TIFF (PackBits in strips). */
enum class RasterDataType : int32_t {
  None = 0,              /* internal raster format, none set */
  G4MonoLsb = 1,         /* Group 4, one strip, least significant bit first */
  G4MonoMsb = 2,         /* Group 4, one strip, most significant bit first */
  Cim = 3,               /* the printable CIM coding */
  Cmp = 4,               /* the printable CMP coding */
  FileNetTiled = 5,
  Pcx = 6,               /* PCX run lengths */
  WindowsBitmap = 7,     /* uncompressed bitmap lines */
  FileNetBanded = 8,
  RawMsb = 9,            /* uncompressed, most significant bit first */
  PackBits = 10,
  RawLsb = 11,           /* uncompressed, least significant bit first */
  Rlc = 12,
  G3Msb = 13,            /* Group 3 one-dimensional */
  TiffMh = 14,           /* modified Huffman: G3 1-D without end-of-line codes */
  G4Access = 15,         /* Group 4 of the ACCESS format */
  Gem = 16,
  Morlu = 17,
  G3Lsb = 18,            /* Group 3 one-dimensional, least significant first */
  G4StripsLsb = 19,
  G4StripsMsb = 20,
  G4TilesLsb = 21,
  G4TilesMsb = 22,
  Ccrf = 23,
  PackBitsStrips = 24,
  RawTiles = 25,
  RawStrips = 26,
  IntergraphRle = 27,
  S6 = 28,
  HitachiRleTiled = 29,
  Rlcx = 30,
  Lzw = 31,
  IntergraphRaw = 32,
  Jpeg = 34,
  G3TwoDMsb = 35,        /* Group 3 two-dimensional */
  G3TwoDLsb = 36,
  PackBitsLsb = 37,
  AutoTrol = 39,
  IntergraphRle9 = 40,
  SunRle = 41,
  BmpRle8 = 43,
  BmpRle4 = 44,
  Deflate = 47,          /* PNG, not interlaced */
  DeflateInterlaced = 48,
  TargaRle = 49,
  WordPerfect = 51
};

/* HeaderFormatId: a raster file format of the header library's registry. */
enum class HeaderFormatId : int32_t {
  Internal = -1,         /* recognised PDF document; no reader or writer */
  None = 0,              /* not recognised, or not read yet */
  TiffLsb = 1,
  CalsType1 = 2,
  SkantekMsb = 4,
  Cim = 5,
  Cmp = 6,
  FileNet = 7,
  NavyImage = 9,
  Pcx = 10,
  FileNetBanded = 11,
  Access = 12,
  CalsType2 = 13,
  Rlc = 14,
  Brooktrout = 15,
  Intergraph = 16,
  TiffMsb = 17,
  GemImg = 18,
  MorluOriginal = 19,
  MorluExtended = 20,
  MorluV1 = 21,
  Dsi = 22,
  AiimCalsType2 = 23,
  Ccrf = 24,
  S6 = 25,
  Hitachi = 26,
  SkantekLsb = 27,
  Rlc2 = 28,
  Rlcx = 29,
  Bmp = 30,
  Formtek = 31,
  CalsMilStd1840B = 32,
  Jfif = 34,
  Xionics = 35,
  LaserView = 37,
  Mars = 38,
  AutoTrol = 39,
  Photomatrix = 40,
  GenericG4 = 41,
  WinFax = 42,
  SunRaster = 43,
  EmbeddedBmp = 44,
  XWindowDump = 45,
  Tg4 = 46,
  TiffLsbWrite = 48,     /* written only: recognised as TiffLsb */
  FileMagic = 49,
  EdmicsC4 = 50,
  Png = 51,
  Targa = 52,
  Zgf = 53,
  Wpg = 54,
  TiffMsbWrite = 55      /* written only: recognised as TiffMsb */
};

/* The field types of a TIFF directory entry. */
enum class TiffFieldType : uint16_t {
  Byte = 1,
  Ascii = 2,
  Short = 3,
  Long = 4,
  Rational = 5,
  SByte = 6,
  Undefined = 7,
  SShort = 8,
  SLong = 9,
  SRational = 10,
  Float = 11,
  Double = 12
};

/* ==== end Codes with a meaning ==== */
#endif
#endif
