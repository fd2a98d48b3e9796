/* Import framework (tarvex08): recognition and reading of vector, CAD and
 * formatted-text files, the register of skipped items, and the native edit
 * and symbol files. Exports EFL_ and efl_. */
#ifndef TARVEX08_H
#define TARVEX08_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"
#include "tarvex_elements.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Format codes and import status (EFL_) ==== */
/* The format of a file as the probe chain names it; 202-260 are the codes of
 * the outside word-processor filters. */
enum FormatCode {
  EFC_NONE = 0, EFC_EDT = 1, EFC_DWG = 2, EFC_DXF = 3, EFC_DSI = 4, EFC_DSIDWG = 5, EFC_HPGL = 6,
  EFC_WPF5 = 7, EFC_ASCII = 8, EFC_DGN2D = 9, EFC_DRW1 = 10, EFC_DRW2 = 11, EFC_WORD6 = 12,
  EFC_DGN3D = 13, EFC_MI = 14, EFC_RTF = 15, EFC_ATTC = 16, EFC_WPF6 = 17, EFC_CGM = 18, EFC_WMF = 19,
  EFC_PICT = 20, EFC_IGES = 21, EFC_QUATTRO = 22, EFC_DWG13 = 23, EFC_NOREADER = 24, EFC_PARADOX = 25,
  EFC_POSTSCRIPT = 26, EFC_GIF = 27, EFC_W4W_FIRST = 202, EFC_LOTUS123 = 220, EFC_EXCEL = 221,
  EFC_W4W_LAST = 260, EFC_UNKNOWN = 1000
};

/* The format in which EFL_WriteEditFile writes a layer (low 16 bits). */
enum SaveFormatCode {
  ESC_EDT = 100, ESC_DXF = 102, ESC_DSIDWG = 106, ESC_DGN = 108, ESC_WMF = 112
};

/* Import status: 0 or a positive warning for success, negative for failure. */
#define EFL_ERR_DAMAGED (-6401)   /* damaged or truncated */
#define EFL_ERR_NOTARGET (-6402)  /* the layer has no edit descriptor */
#define EFL_ERR_MEMORY (-6403)    /* out of memory, or the memory check refused */
#define EFL_ERR_READMEM (-6404)   /* out of memory in a reader */
#define EFL_ERR_UNKNOWN (-6405)   /* unknown type or invalid file */
#define EFL_ERR_STORE (-6406)     /* an element could not be stored */
#define EFL_ERR_NOREADER (-6407)  /* a code without a reader */
#define EFL_ERR_INUSE (-512)      /* the compound file is held by another program */
#define EFL_WARN_OVERLAP 6401     /* the native reader found overlapping objects */
/* Set in the result of EFL_WriteEditFile when the native format was written
 * in place of the one asked for. */
#define EFL_WRITE_NATIVE_INSTEAD 0x2000

/* 1 for the formatted-text formats, else 0. */
TARVEX_API int32_t EFL_IsFtextFormat(int32_t format);
/* 1 for the spreadsheet formats (22, 220, 221), else 0. */
TARVEX_API int32_t EFL_IsSpreadsheetFormat(int32_t format);
/* The message id of the format's name, or 0 for a code without one. */
TARVEX_API uint32_t efl_FormatNameId(int32_t format);
/* Shows "Lese <name>..." in the status line. */
TARVEX_API void efl_ShowReadStatus(int32_t format);
/* ==== end Format codes and import status (EFL_) ==== */

/* ==== Probe chain and dispatcher (EFL_) ==== */
/* The format code of the stream (1000: not recognised; -512: the compound
 * file is held by another program). An empty full name skips the probes
 * that open the file by name. The stream is left where it was. */
TARVEX_API int32_t EFL_DetermineEditFile(Stream* stream, const char* fullName);
/* The same; the outside-filter detection may fill the 16-bit sub-format. */
TARVEX_API int32_t efl_DetermineFormat(Stream* stream, const char* fullName, int16_t* subcode);
/* Reads the stream into the layer (ElsData) through the reader of its
 * format; the CAD context cell may be null. An ImportStatus. */
TARVEX_API int32_t EFL_ReadFile(void* layer, Stream* stream, const FileSpec* file, void** cadContext);
/* Makes the file named by the full path the active symbol: 0 or -1. */
TARVEX_API int32_t EFL_ReadSymbol(const char* fullName);
/* Writes the layer in the format of the save code; the writer's status
 * (with EFL_WRITE_NATIVE_INSTEAD for an unknown code). */
TARVEX_API int32_t EFL_WriteEditFile(void* layer, Stream* stream, intptr_t extra, const char* name,
                                     int32_t saveCode);

/* The probes of the chain that this library holds itself: 1 or 0. */
TARVEX_API int32_t efl_IsEdtFile(Stream* stream);
TARVEX_API int32_t efl_IsDRW1File(Stream* stream);
TARVEX_API int32_t efl_IsDRW2File(Stream* stream);
TARVEX_API int32_t efl_IsDSIFile(Stream* stream);
TARVEX_API int32_t efl_IsMIFile(Stream* stream);
TARVEX_API int32_t efl_IsATTCFile(Stream* stream);
TARVEX_API int32_t efl_IsCGMFile(Stream* stream);
TARVEX_API int32_t efl_IsIGESFile(Stream* stream);

/* Tests: the neighbours the dispatcher reaches that tests stand in for. A
 * null field calls the real function; null restores them all. */
typedef struct EflDispatchHooks {
  /* Whether the binary-MI decompressor is installed (path: where it is looked for). */
  int32_t (*decompressorExists)(const char* path);
} EflDispatchHooks;
TARVEX_API void efl_SetDispatchHooks(const EflDispatchHooks* hooks);
/* ==== end Probe chain and dispatcher (EFL_) ==== */

/* ==== Register of missing items and shared helpers (efl_) ==== */
/* One entry of the register: a message id (a line format with the count and
 * the name), how often it was met, the entry's own copy of the name. */
typedef struct MissingItem {
  uint32_t msgid;
  int32_t count;
  char* name; /* "" when none was given; null when its copy failed */
  struct MissingItem* next;
} MissingItem;
/* Empties the register, freeing its entries. */
TARVEX_API void efl_ResetMissingItems(void);
/* Counts one more of the item (name compared without regard to case; null
 * is the empty name), or adds it with count 1. */
TARVEX_API void efl_NoteMissingItem(uint32_t msgid, const char* name);
TARVEX_API MissingItem* efl_FindMissingItem(uint32_t msgid, const char* name);
TARVEX_API void efl_AddMissingItem(uint32_t msgid, const char* name);
/* The first entry (first noted first), or null. */
TARVEX_API const MissingItem* efl_GetMissingItems(void);
/* Logs the register under the file name (message 1052, then per entry a
 * line break and its own line) and empties it; nothing when it is empty. */
TARVEX_API void efl_LogMissingItems(const char* fileName);
/* Shows the text in the status line (the empty text clears it); 0. */
TARVEX_API int32_t efl_StatusMsg(const char* text);
/* 1 when the text holds a letter or digit before its first control
 * character, else 0. */
TARVEX_API int32_t efl_HasAlnumText(const char* text);
/* Angle in millionths of a degree: negated, brought up by one turn when
 * negative, then mirrored (180 degrees minus it). */
TARVEX_API int32_t efl_NormalizeAngle(int32_t angle, int32_t negate, int32_t mirror);
/* Drawing parts of all elements of the descriptor, of one element. */
TARVEX_API int32_t efl_CountLayerParts(EdtDesc* desc);
TARVEX_API int32_t efl_CountElementParts(int32_t type, ElementRecord* element);
/* ==== end Register of missing items and shared helpers (efl_) ==== */

/* ==== Native edit and symbol files (EFL_) ==== */
/* The 7-byte header of every record: type, flags, data length. */
typedef struct EdtRecordHeader {
  uint16_t type;
  uint8_t flags;
  uint32_t length;
} EdtRecordHeader;
#define EDT_VERSION 41
#define EDT_HEADER_SIZE 87
#define EDT_NAME_SIZE 81
/* The shared data buffer of the reader: the longest point, text or data
 * record taken. */
#define EDT_DATA_BUFFER 32040
/* Group records nest at most this deep. */
#define EDT_MAX_NESTING 1000

/* Reads a native edit file at the stream's position into the layer: 0,
 * 6401 (overlapping objects) or a negative status. */
TARVEX_API int32_t EFL_ReadTVFile(void* layer, Stream* stream);
TARVEX_API int32_t EFL_ReadSYMFile(void* a, void* b);
/* Reads and checks the tagged-file id and the header: the file type, or -1.
 * name holds EDT_NAME_SIZE bytes; resolution in dots per inch. */
TARVEX_API int32_t efl_ReadEdtHeader(Stream* stream, char* name, int32_t* resolution, int32_t* version,
                                     int32_t symbolsAllowed);
/* Header, layer record and records into the root group: 0, 6401 or a
 * negative status. */
TARVEX_API int32_t efl_ReadEdtFile(GroupElement* root, Stream* stream, char* name, int32_t* fileType,
                                   int32_t* resolution, int32_t* hotspotCounter, EdtDesc* desc);

/* Writers: a status or-ed from the steps (1 a failed write, 2 no dash
 * buffer, -6403 no record buffer, -1 no edit descriptor). */
TARVEX_API int32_t EFL_WriteTVFile(void* layer, const char* name, Stream* stream, intptr_t extra);
TARVEX_API int32_t EFL_WriteSelectedObjectsAsSymbol(void* layer, Stream* stream, const char* headerName,
                                                    const char* layerName);
TARVEX_API int32_t EFL_WriteObjectAsSymbol(void* layer, ElementRecord* element, Stream* stream,
                                           const char* headerName, const char* layerName);
TARVEX_API int32_t EFL_WriteObject(void* layer, ElementRecord* element, Stream* stream,
                                   const char* headerName, const char* layerName);
TARVEX_API int32_t efl_WriteEdtObject(void* layer, Stream* stream, ElementRecord* element, uint8_t recordFlags,
                                      int32_t originX, int32_t originY);
TARVEX_API int32_t efl_WriteEdtHeader(Stream* stream, const char* name, int32_t one, int32_t fileType,
                                      int32_t resolution);
TARVEX_API int32_t efl_WriteEdtLayerRecord(Stream* stream, const char* name, const Mer* mer, int32_t originX,
                                           int32_t originY);
/* ==== end Native edit and symbol files (EFL_) ==== */

/* ==== CAD import context and AutoCAD routines (EFL_, efl_) ==== */
/* The placement of one CAD import: drawing units to element units and back,
 * and the drawing settings a reader found. One zeroed block (RMM_Free). */
typedef struct ACADinfo {
  double xScale;  /* element units per drawing unit */
  double yScale;
  double extMinX, extMinY, extMaxX, extMaxY; /* drawing extents, drawing units */
  int32_t xOffset; /* element units added after scaling */
  int32_t yOffset;
  double paperExtMinX, paperExtMinY, paperExtMaxX, paperExtMaxY;
  int32_t tileMode; /* 1 model space, 0 paper space */
  double ltScale;
  /* The active viewport (the first VPORT entry). */
  int32_t vpFlags;
  double vpLowerLeft[2];
  double vpUpperRight[2];
  double vpCenter[2];
  double vpSnapBase[2];
  double vpSnapSpacing[2];
  double vpGridSpacing[2];
  double vpViewDirection[3];
  double vpViewTarget[3];
  double vpViewHeight;
  double vpAspect;
  double vpLensLength;
  double vpFrontClip;
  double vpBackClip;
  double vpSnapAngle;
  double vpTwistAngle;
  int32_t vpStatus;
  int32_t vpId;
  int32_t vpViewMode;
  int32_t vpCircleZoom;
  int32_t vpFastZoom;
  int32_t vpUcsIcon;
  int32_t vpSnapOn;
  int32_t vpGridOn;
  int32_t vpSnapStyle;
  int32_t vpSnapIsoPair;
  int32_t transformSet; /* 1 once the transform was computed */
  double dgnTransform[12]; /* design-file view transform, row by row */
  int32_t dgnKind;         /* 9 or 13 when dgnTransform is held, else 0 */
  int32_t autoTrolDc;      /* 1: computed for code 24 (fit to the raster) */
} ACADinfo;

/* The state of the polyline being read; widths in element sub-units. The
 * outline is left side in slots 0..outlineFront-1, right side in
 * outlineBack+1..ACAD_OUTLINE_SLOTS-1. */
#define ACAD_OUTLINE_SLOTS 8000
typedef struct AcadPolyState {
  double bulge;
  double nextBulge;
  int32_t defaultStartWidth;
  int32_t defaultEndWidth;
  int32_t startWidth;
  int32_t endWidth;
  int32_t nextStartWidth;
  int32_t nextEndWidth;
  int32_t outlineOn;
  MplPoint* outline; /* ACAD_OUTLINE_SLOTS points (RMM_Free), or null */
  uint16_t outlineBack;
  uint16_t outlineFront;
} AcadPolyState;

/* y = m x + c; a vertical line has m = 1.7e308 and c = its x. */
typedef struct AcadLine {
  double m;
  double c;
} AcadLine;

/* A context with the defaults and the fixed-scale transform of the format's
 * family; null when memory is short. */
TARVEX_API ACADinfo* EFL_CreateACADinfo(void* layer, int32_t format);
/* Scales and offsets from the context's extents and the import preferences
 * of the format's family. */
TARVEX_API void efl_CalcImportTransform(void* layer, ACADinfo* context, int32_t format);
/* Drawing point to element sub-units (saturating). */
TARVEX_API MplPoint efl_AcadMapPoint(const ACADinfo* context, double x, double y);
/* Resolves the "%%" codes in place; 32 overline, 64 underline were met. */
TARVEX_API uint16_t efl_AcadTextCodes(char* text);
/* Tenth-degree angle: negated, brought up by a turn, mirrored. */
TARVEX_API int32_t efl_NormalizeAngle10(int32_t angle, int32_t negate, int32_t mirror);
TARVEX_API void efl_WidePolylineOutline(const MplPoint* points, AcadPolyState* state, int32_t count);
TARVEX_API void efl_BulgeArc(int32_t* count, MplPoint* points, AcadPolyState* state);
TARVEX_API void efl_TaperArcOutline(int32_t* count, int32_t arcCount, const MplPoint* points,
                                    AcadPolyState* state);
TARVEX_API void efl_TaperSegmentOutline(const MplPoint* points, AcadPolyState* state, int32_t index);
TARVEX_API int32_t efl_LineThrough(AcadLine* line, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
TARVEX_API int32_t efl_IntersectLines(const AcadLine* a, const AcadLine* b, int32_t* x, int32_t* y);
/* ==== end CAD import context and AutoCAD routines (EFL_, efl_) ==== */

/* ==== DXF group-code streams (efl_Dxf) ==== */
/* The DXF probe: 1 or 0. */
TARVEX_API int32_t efl_IsDXFFile(Stream* stream);
/* Reads an ASCII or binary DXF file into the layer: an ImportStatus. */
TARVEX_API int32_t EFL_ReadDXFFile(void* layer, void** cad, Stream* stream);
/* Writes the layer as an AC1009 ASCII DXF file; extra is the context cell
 * (ACADinfo**) or 0. Bits: 1 a failed write (the final flush included), 2
 * the output not opened; 0x8000 an element written incompletely. */
TARVEX_API int32_t EFL_WriteDXFFile(void* layer, Stream* stream, intptr_t extra);
/* The element colour (0x00RRGGBB) of an AutoCAD colour index (sign ignored). */
TARVEX_API uint32_t efl_DxfAciColour(int32_t index);
/* One group: code and value. Class (code mod 100) / 10, 999 counting as 0:
 * 0 text (1004: bytes), 1-3 a point (-1e308 where unset; not 38, 39),
 * 1-5 other a real in point[0], 6-7 an integer, 8-9 nothing. */
#define DXF_UNSET (-1e308)
typedef struct DxfGroup {
  struct DxfGroup* next;
  int16_t code;
  union {
    double point[3];
    double real;
    char* text;
    struct {
      uint16_t length;
      uint8_t* bytes;
    } data;
    int32_t integer;
  } value;
} DxfGroup;
/* The open group stream (opaque). */
typedef struct DxfStream DxfStream;
/* Read answers. */
#define DXF_GROUP_READ 5100
#define DXF_END 5000
#define DXF_DAMAGED (-5001)

TARVEX_API int32_t efl_DxfClass(int32_t code);
TARVEX_API DxfStream* efl_DxfOpenRead(Stream* stream);
/* 5100, 5000 or -5001; a text or byte block read is the caller's (free). */
TARVEX_API int32_t efl_DxfReadGroup(DxfStream* dxf, DxfGroup* out);
TARVEX_API DxfGroup* efl_DxfReadEntity(DxfStream* dxf);
/* Bytes of the file taken by the stream so far. */
TARVEX_API int32_t efl_DxfPosition(const DxfStream* dxf);
TARVEX_API void efl_DxfFreeGroups(DxfGroup* list);
TARVEX_API DxfGroup* efl_DxfCopyGroups(const DxfGroup* list);
TARVEX_API DxfGroup* efl_DxfNewGroup(int32_t code);
TARVEX_API DxfStream* efl_DxfOpenWrite(Stream* stream, int32_t decimals);
/* 0 written; 1 not written (not open for writing, or the stream failed). */
TARVEX_API int32_t efl_DxfWriteGroup(DxfStream* dxf, const DxfGroup* group);
/* Writes what the buffer holds: 0, or 1 when the stream took less. */
TARVEX_API int32_t efl_DxfFlush(DxfStream* dxf);
TARVEX_API void efl_DxfClose(DxfStream* dxf);
/* ==== end DXF group-code streams (efl_Dxf) ==== */

/* ==== Probes, readers and writers of formats not built yet (EFL_) ==== */
/* Probes: 1 or 0. */
TARVEX_API int32_t efl_IsDWGFile(Stream* stream);
TARVEX_API int32_t efl_IsDWG13File(Stream* stream);
TARVEX_API int32_t efl_IsDGN2DFile(Stream* stream);
TARVEX_API int32_t efl_IsDGN3DFile(Stream* stream);
TARVEX_API int32_t efl_IsWpfFile(Stream* stream);
TARVEX_API int32_t efl_IsWpf6File(Stream* stream);
TARVEX_API int32_t efl_IsWMFFile(Stream* stream);
TARVEX_API int32_t efl_IsPICTFile(Stream* stream);
TARVEX_API int32_t EFL_isGIFFile(Stream* stream);
TARVEX_API int32_t EFL_isDSIDWGFile(Stream* stream);
TARVEX_API int32_t EFL_isPSFile(Stream* stream);
TARVEX_API int32_t efl_IsRTFFile(Stream* stream);
TARVEX_API int32_t efl_IsWrdFile(Stream* stream);
TARVEX_API int32_t efl_IsExcelBook(Stream* stream);
TARVEX_API int32_t efl_IsHPGLFile(Stream* stream);
TARVEX_API int32_t efl_IsASCIIFile(Stream* stream);
/* The outside-filter detection: a format code, or 1000. */
TARVEX_API int32_t efl_DetermineW4WFile(Stream* stream, const char* fullName, int16_t* subcode);
/* Readers: an ImportStatus. */
TARVEX_API int32_t EFL_ReadDWGFile(void* layer, void** cad, const FileSpec* file, Stream* stream);
TARVEX_API int32_t EFL_ReadDWG13File(void* layer, void** cad, const FileSpec* file, Stream* stream);
TARVEX_API int32_t EFL_ReadDSIFile(void* layer, void** cad, Stream* stream);
TARVEX_API int32_t EFL_ReadDSIDWGFile(void* layer, void** cad, Stream* stream);
TARVEX_API int32_t EFL_ReadHPGLFile(void* layer, Stream* stream);
TARVEX_API int32_t EFL_ReadWpfFile(void* layer, void** cad, Stream* stream);
TARVEX_API int32_t EFL_ReadWpf6File(void* layer, void** cad, Stream* stream);
TARVEX_API int32_t EFL_ReadASCIIFile(void* layer, void** cad, Stream* stream);
TARVEX_API int32_t EFL_ReadDGNFile(void* layer, void** cad, Stream* stream);
TARVEX_API int32_t EFL_ReadDRWFile(void* layer, void** cad, Stream* stream);
TARVEX_API int32_t EFL_ReadWrdFile(void* layer, void** cad, Stream* stream);
TARVEX_API int32_t efl_ReadExcelFile(void* layer, void** cad, Stream* stream);
TARVEX_API int32_t EFL_ReadMIFile(void* layer, void** cad, Stream* stream);
TARVEX_API int32_t EFL_ReadMIBinaryFile(void* layer, void** cad, Stream* stream);
TARVEX_API int32_t EFL_ReadRTFFile(void* layer, void** cad, Stream* stream, const char* tempFile,
                                   const MapRecord* map);
TARVEX_API int32_t EFL_ReadATTCFile(void* layer, void** cad, Stream* stream);
TARVEX_API int32_t EFL_ReadWMFFile(void* layer, void** cad, Stream* stream);
TARVEX_API int32_t EFL_ReadPICTFile(void* layer, void** cad, Stream* stream);
TARVEX_API int32_t IGES_ReadFile(void* layer, void** cad, Stream* stream);
TARVEX_API int32_t EFL_ReadW4WFile(void* layer, void** cad, Stream* stream, int32_t format, int16_t subcode);
TARVEX_API int32_t EFL_ReadPSFile(void* layer, void** cad, Stream* stream);
TARVEX_API int32_t EFL_ReadGIFFile(void* layer, void** cad, Stream* stream);
/* Writers: a status. */
TARVEX_API int32_t EFL_WriteDSIDWGFile(void* layer, Stream* stream, intptr_t extra);
TARVEX_API int32_t EFL_WriteDGNFile(void* layer, Stream* stream, intptr_t extra);
TARVEX_API int32_t EFL_WriteWmfFile(void* layer, Stream* stream, intptr_t extra);
/* ==== end Probes, readers and writers of formats not built yet (EFL_) ==== */

TARVEX_EXTERN_C_END

#endif
