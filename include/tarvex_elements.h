/* Vector element records shared by every library that builds, reads, edits,
 * draws or saves vector data: the element header and the record of each
 * element class, the walk state and its callback, the edit descriptor of a
 * vector layer with its CAD layers, dash records and undo items. Natural
 * structs in field order; coordinates are XWORK (work units times 4096). */
#ifndef TARVEX_ELEMENTS_H
#define TARVEX_ELEMENTS_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Element MERs are the shared Mer {xmin, xmax, ymin, ymax} in XWORK; empty:
 * all four 0x7FFFFFFF. */
#define EEL_MER_EMPTY 0x7FFFFFFF

/* Element types. */
enum ElementType {
  ELT_NONE = 0, ELT_GROUP = 1, ELT_SYMBOL = 2, ELT_RECTANGLE = 3, ELT_ARC = 4, ELT_LINE = 5,
  ELT_ELLIPSE = 6, ELT_ARROW = 7, ELT_POLYLINE = 8, ELT_POLYGON = 9, ELT_TEXT = 10,
  ELT_ANNOTATION = 11, ELT_PASTE = 12, ELT_DIMENSION = 13, ELT_CIRCLE = 14, ELT_SKETCH = 17,
  ELT_ERASE_STROKE = 18, ELT_HIGHLIGHT_STROKE = 19, ELT_ICON = 24, ELT_TEXT_BLOCK = 25,
  ELT_FORMATTED_TEXT = 26, ELT_SELECT_TOOL = 40,
  /* Area shapes: a rectangle, circle, ellipse and polygon of each use. */
  ELT_CUT_RECTANGLE = 65, ELT_CUT_CIRCLE = 66, ELT_CUT_ELLIPSE = 67, ELT_CUT_POLYGON = 68,
  ELT_AREA_ERASE_TOOL = 72, ELT_ERASE_RECTANGLE = 73, ELT_ERASE_CIRCLE = 74, ELT_ERASE_ELLIPSE = 75,
  ELT_ERASE_POLYGON = 76, ELT_AREA_HIGHLIGHT_TOOL = 80, ELT_HIGHLIGHT_RECTANGLE = 81,
  ELT_HIGHLIGHT_CIRCLE = 82, ELT_HIGHLIGHT_ELLIPSE = 83, ELT_HIGHLIGHT_POLYGON = 84,
  ELT_MASK_RECTANGLE = 89, ELT_MASK_CIRCLE = 90, ELT_MASK_ELLIPSE = 91, ELT_MASK_POLYGON = 92,
  ELT_HOTSPOT_DATA = 96, ELT_HOTSPOT_RECTANGLE = 97, ELT_HOTSPOT_CIRCLE = 98, ELT_HOTSPOT_ELLIPSE = 99,
  ELT_HOTSPOT_POLYGON = 100, ELT_HOTSPOT_ICON = 101, ELT_HOTSPOT_GROUP = 102, ELT_AREA_TOOL = 128,
  /* A find criterion of type (key 1) with this value matches every type. */
  ELT_ANY = 254
};

/* Element classes: the record layout of a type. */
enum ElementClass {
  ELC_NONE = 0, ELC_GROUP = 1, ELC_ARC = 4, ELC_LINE = 5, ELC_ELLIPSE = 6, ELC_ARROW = 7,
  ELC_POLYLINE = 8, ELC_POLYGON = 9, ELC_TEXT = 10, ELC_ANNOTATION = 11, ELC_PASTE = 12,
  ELC_ICON = 24, ELC_FORMATTED_TEXT = 26, ELC_SELECT_TOOL = 40, ELC_HOTSPOT_DATA = 96
};

/* Element state flags. */
#define ELF_VISIBLE 0x1u
#define ELF_SELECTED 0x2u
#define ELF_DELETED 0x4u
#define ELF_SHADOW 0x8u
#define ELF_MASK 0x10u
#define ELF_NEW 0x20u
#define ELF_MODIFIED 0x40u

/* Group flags. */
#define GRF_UNB 0x1u
#define GRF_MOV 0x2u
#define GRF_SCL 0x4u
#define GRF_MSK 0x8u
#define GRF_HOT 0x10u
#define GRF_MSTR 0x20u
#define GRF_ROOT 0x27u

/* The header of every element. The parent is set in a group's first child
 * only; the CAD layer byte indexes the layer's CAD layers (0xFF none). */
typedef struct ElementRecord {
  int32_t type;
  uint32_t flags;
  struct ElementRecord* previous;
  struct ElementRecord* next;
  struct ElementRecord* parent;
  uint8_t cadLayer;
} ElementRecord;

/* Style word fields (line style, operation or fill, cap or join, ...). */
#define ELS_LINESTYLE(style) ((style) & 0xFFu)
#define ELS_CLOSED 0x4000u       /* polygons: closed outline */
#define ELS_ARROW_RELATIVE 0x2000u
#define ELS_ARROW_SOLID 0x4000u
#define ELS_ARROW_DOUBLE 0x8000u

typedef struct GroupElement {
  ElementRecord hdr;
  Mer mer;
  ElementRecord* firstChild;
  ElementRecord* lastChild;
  uint32_t groupFlags;
  char* name; /* at most 40 characters, or null */
} GroupElement;

typedef struct LineElement {
  ElementRecord hdr;
  MplPoint start;
  MplPoint end;
  Mer mer;
  Measurement width;
  uint32_t colour;
  uint32_t style;
} LineElement;

/* Angles in millionths of a degree, counter-clockwise from start to end. */
typedef struct ArcElement {
  ElementRecord hdr;
  MplPoint centre;
  int32_t rx;
  int32_t ry;
  int32_t startAngle;
  int32_t endAngle;
  Mer mer;
  Measurement width;
  uint32_t colour;
  uint32_t style;
} ArcElement;

typedef struct EllipseElement {
  ElementRecord hdr;
  MplPoint centre;
  MplPoint corner; /* centre + {rx, ry} */
  Mer mer;
  Measurement width;
  uint32_t lineColour;
  uint32_t fillColour;
  uint32_t style;
  int32_t rotation; /* tenths of a degree */
} EllipseElement;

typedef struct ArrowElement {
  ElementRecord hdr;
  MplPoint start;
  MplPoint tip;
  MplPoint tipBarb1;
  MplPoint tipBarb2;
  MplPoint startBarb1;
  MplPoint startBarb2;
  Mer mer;
  Measurement width;
  Measurement headSize;
  uint32_t colour;
  uint32_t style;
} ArrowElement;

typedef struct PolylineElement {
  ElementRecord hdr;
  Mer mer;
  MplPoint* points;
  Measurement width;
  uint32_t colour;
  uint32_t style;
  uint32_t count;
} PolylineElement;

typedef struct PolygonElement {
  ElementRecord hdr;
  MplPoint* points;
  Mer mer;
  Measurement width;
  uint32_t lineColour;
  uint32_t fillColour;
  uint32_t style;
  uint32_t count;
  uint32_t ringCount;
  uint16_t* ringSizes; /* ringCount vertex counts; null with 0: one ring */
} PolygonElement;

/* The attributes of a text element (also the text defaults of the tools). */
typedef struct TextAttributes {
  uint32_t colour;
  uint32_t typeface; /* bit 0 bold, 1 thin, 5 strike-out, 6 underline, 7 italic */
  char faceName[81];
  Measurement height;
  Measurement width; /* 0: the font's own width */
  int32_t rotation;  /* tenths of a degree */
  uint32_t justification;
  int32_t extraAngle;
  uint8_t reserved[4];
  uint8_t fontKind; /* 1 to 6 */
  uint8_t extra;
} TextAttributes;

typedef struct TextElement {
  ElementRecord hdr;
  MplPoint position;
  Mer mer;
  char* text; /* lines separated by CR and/or LF */
  TextAttributes attr;
} TextElement;

#define ANN_CLOSED 0x400u
#define ANN_ICON_CENTRED 0x800u

typedef struct AnnotationElement {
  ElementRecord hdr;
  MplPoint position;
  Mer mer;
  uint32_t colour;
  uint32_t typeface;
  char faceName[81];
  Measurement height;
  Measurement width;
  int32_t angle;
  uint32_t state;
  uint8_t reserved[10];
  uint8_t iconIndex;
  int32_t iconSizeCode; /* 0 full, 1 three quarters, 2 half */
  char* note;
  int32_t iconOnly;
} AnnotationElement;

typedef struct PasteElement {
  ElementRecord hdr;
  MplRect rect; /* x0, x1, y0, y1 of the placed raster */
  Mer mer;
  uint32_t colour;
  uint32_t mode;
  int32_t angle;
  uint8_t rotation; /* RotationCode */
  void* raster;
  ColourTable* colourTable;
  uint8_t reserved[7];
  uint8_t extra;
  uint32_t resolutionX; /* dots per inch of the raster, 0 unknown */
  uint32_t resolutionY;
} PasteElement;

typedef struct IconElement {
  ElementRecord hdr;
  MplPoint position;
  Mer mer;
  uint32_t iconId;
} IconElement;

typedef struct FtxtPlacement {
  int32_t x;
  int32_t y;
  float scaleX;
  float scaleY;
  int32_t rotation;
} FtxtPlacement;

typedef struct FormattedTextElement {
  ElementRecord hdr;
  Mer mer;
  void* textObject;
  FtxtPlacement placement;
  uint8_t flags; /* bit 0 fixed position */
  uint8_t reserved[3];
} FormattedTextElement;

typedef struct HotspotDataElement {
  ElementRecord hdr;
  char* data;
  uint32_t length; /* counting the terminator */
  uint32_t extra;
} HotspotDataElement;

/* Walk masks. */
#define EEM_INVISIBLE 0x1u
#define EEM_DELETED 0x2u
#define EEM_SELECTED 0x4u
#define EEM_UNSELECTED 0x8u
#define EEM_BOUND_GROUPS 0x10u
#define EEM_HOTSPOT_GROUPS 0x20u
#define EEM_AFTER 0x80u
#define EEM_ALL_DEPTHS 0x100u
#define EEM_DEPTH0 0x200u
#define EEM_REVERSE 0x400u
#define EEM_MASTERS 0x800u
#define EEM_BEFORE 0x1000u
#define EEM_STANDARD 0x2000u
#define EEM_UNDELETED 0x4000u

/* The state of one walk, handed to every call of its callback. */
typedef struct EnumState {
  int32_t depth;       /* 0 while the start element's own children are visited */
  int32_t stop;        /* set to 1 by a callback to end the walk */
  int32_t inGroupCall; /* 1 during the call that reports a group before its children */
  ElementRecord* currentGroup;
  uint32_t mask;
} EnumState;

/* Called with the walk's context, the element (null in the final call), the
 * caller's data and the state; only the final call's result is used. */
typedef int32_t (*EnumCallback)(void* context, ElementRecord* element, void* data, EnumState* state);

/* One line style of a dash table; lengths are (unit length) x 4194304. */
typedef struct DashRecord {
  int32_t style;
  char name[21];
  int32_t lengths[40];
  int32_t reserved;
  uint32_t unit;
  uint8_t count;
  uint8_t flags; /* bit 0: centre the pattern on each element */
  struct DashRecord* next;
} DashRecord;

/* Undo actions. */
#define UNDO_CREATED 1
#define UNDO_DELETED 2
#define UNDO_MODIFIED 3
#define UNDO_GROUP_BEGIN 98
#define UNDO_GROUP_END 99

typedef struct UndoItem {
  int32_t action;
  ElementRecord* element;
  ElementRecord* savedCopy; /* action 3 only */
  struct UndoItem* next;
} UndoItem;

/* The data of a compacting walk: the deleted element reported last and
 * its group, freed at the next call. */
typedef struct CompactState {
  ElementRecord* pending;
  GroupElement* group;
} CompactState;

/* The private data of a CAD layer object (class 1). */
#define CAD_NAME_SIZE 80
#define CAD_COLOUR_UNSET 0x8000000u
typedef struct CadLayer {
  int32_t visible;
  char name[CAD_NAME_SIZE + 1]; /* up to 80 bytes and the terminator */
  uint32_t colour;
  uint32_t forcedColour; /* 0x8000000 and above: not set */
} CadLayer;

/* The private data of an edit descriptor object (class 1804). The element
 * defaults are a copy of the drawing-tool preference record, held as a block
 * of the preference library's record size (null while that group is not
 * available). */
typedef struct EdtDesc {
  GroupElement* root;
  void* defaults;
  uint8_t reserved1[12];
  DashRecord* dashTable;
  uint8_t reserved2[4];
  int32_t cursorState;
  int32_t formatCode1;
  int32_t formatCode2;
  int32_t hotspotCounter;
  int32_t dirty;
  int32_t undoRecording;
  UndoItem* undoList;
  UndoItem* redoList;
  void** cadLayers; /* CadLayer object handles; null entries allowed */
  uint32_t cadLayerCount;
  /* Edits of the layer's elements counted (eel_LayerChangeCount reads it
   * with the edits no layer was found for), and the layer draw's spatial
   * index of the top-level elements, rebuilt when the count has moved. */
  uint64_t changeCount;
  void* drawIndex;
} EdtDesc;

#ifdef __cplusplus
}
#endif

#endif
