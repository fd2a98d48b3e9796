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
#include "tarvex_controlwords.h"
#include "tarvex09.h"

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
  EFC_W4W_LAST = 260, EFC_UNKNOWN = 1000,
  /* The outside filters' formats that have a name and a reader. */
  EFC_EBCDIC = 202, EFC_COM_FORMAT = 203, EFC_WORDSTAR = 204, EFC_WORD_DOS = 205, EFC_WPF4 = 206,
  EFC_PFS_WRITE = 208, EFC_WORDSTAR2000 = 209, EFC_MULTIMATE = 210, EFC_VOLKSWRITER = 211,
  EFC_WRITING_ASSISTANT = 213, EFC_TOTAL_WORD = 214, EFC_SHOW_TEXT = 215, EFC_OFFICEWRITER = 216,
  EFC_XYWRITE = 217, EFC_NAVY_DIF = 218, EFC_SAMNA = 222, EFC_QA_WRITE = 223,
  EFC_LOTUS_MANUSCRIPT = 224, EFC_RAPID_FILE = 225, EFC_WANG_PC = 226, EFC_PEACHTEXT = 227,
  EFC_ENABLE = 228, EFC_FRAMEWORK = 229, EFC_DEC_DX = 230, EFC_MASS11 = 231, EFC_FINAL_FORM = 232,
  EFC_AMI_PRO = 233, EFC_INTERLEAF = 235, EFC_LEGACY = 237, EFC_HP_PCL = 240, EFC_FRAMEMAKER = 242,
  EFC_WINDOWS_WRITE = 243, EFC_WINWORD2 = 244, EFC_INTERLEAF_2 = 246, EFC_MACWRITE = 251,
  EFC_MACWRITE2 = 252, EFC_WORD_MAC = 254, EFC_WPF_MAC1 = 259, EFC_WPF_MAC2 = 260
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
/* Tests: the library's caches and switches as at load (the loaded status
 * text, external references looked up by the DWG reader). */
TARVEX_API void efl_ResetCaches(void);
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
  /* Whether the binary-MI decompressor is installed (path: the gzip found along PATH, or "gzip"). */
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

/* ==== Office readers: control words, RTF and plain text (efl_) ==== */
/* The record of a control-word id (0-706), null beyond. */
TARVEX_API const ControlWord* efl_RtfGetControlWord(uint32_t id);
/* The record of a keyword of the given length (not NUL-terminated, without
 * the backslash, any letter case) among ids 0-690, else record 704. */
TARVEX_API const ControlWord* efl_RtfFindControlWord(const char* keyword, int32_t length);

/* The read-tokens and destroy callbacks every office reader gives the
 * engine. Read tokens: null tokens destroy the state (0); otherwise *count
 * on entry is the number of tokens to keep (0 from every caller); 0 with the
 * batch in *tokens and *count, or -1 at the end of the document. */
typedef int32_t (*EflReadTokensFunc)(void* state, Token** tokens, int16_t* count);
typedef void (*EflDestroyFunc)(void* state);

/* RTF token sources. */
typedef struct RtfSource RtfSource;
#define EFL_RTF_BUFFER 8000       /* bytes read per buffer */
#define EFL_RTF_BATCH 2000        /* tokens asked for per batch (a batch may end with 2002) */
#define EFL_BYTE_LIMIT 2147483647
/* 1 when the stream holds RTF from its position (group opening and \rtf
 * within 20 bytes, line ends before them passed over), else 0. */
TARVEX_API int32_t efl_IsRTFFile(Stream* stream);
/* A source at the stream's position, or null when the first two tokens are
 * not a group opening and \rtf. The source keeps its own reference to the
 * stream and its own copy of the temporary file, deleted when it dies. */
TARVEX_API RtfSource* efl_RtfSrcCreate(Stream* stream, const FileSpec* tempFile, int32_t byteLimit);
TARVEX_API int32_t efl_RtfSrcReadTokens(void* source, Token** tokens, int16_t* count);
TARVEX_API void efl_RtfSrcDestroy(void* source);
/* Reads the stream from its position into the layer as a formatted-text
 * element (format 15); map: the layer's coordinate map, null for its view
 * property 24. The temporary file is deleted when the source dies; the data
 * under the stream stays readable until then. 0 or -6405. */
TARVEX_API int32_t EFL_ReadRTFFile(void* layer, void** cad, Stream* stream, const FileSpec* tempFile,
                                   const MapRecord* map);

/* Plain-text token sources. */
typedef struct AscSource AscSource;
/* 1 when the first 2048 bytes from the stream's position are text (every
 * byte 32 or above, tab, LF, FF or CR up to a Ctrl-Z), else 0; the position
 * is put back. */
TARVEX_API int32_t efl_IsASCIIFile(Stream* stream);
/* A source at the stream's position; template: an RTF file whose outer
 * group the text joins, or null. Null when no memory. */
TARVEX_API AscSource* efl_AscSrcCreate(Stream* stream, const FileSpec* templateFile, int32_t byteLimit);
TARVEX_API int32_t EFL_AscSrcReadTokens(void* source, Token** tokens, int16_t* count);
TARVEX_API void EFL_AscSrcDestroy(void* source);
/* Reads the stream into the layer as a formatted-text element (format 8),
 * with the template of the formatted-text preferences. 0 or -6405. */
TARVEX_API int32_t EFL_ReadASCIIFile(void* layer, void** cad, Stream* stream);

/* Puts a plain text file on the layer as text elements of at most three
 * lines each, down the page from the "ASCII Text" offsets: 0, -6403 (no
 * memory) or -1 (an element was refused). */
TARVEX_API int32_t EFL_ReadTextFile(void* layer, Stream* stream);
/* Tests: the neighbours the office and plain text readers reach (the
 * formatted text engine, the status line). A null field calls the real
 * function; null restores them all. */
typedef struct EflOfficeHooks {
  TokenSource* (*srcCreate)(const MapRecord* map);
  int32_t (*srcDestroy)(TokenSource* source);
  int32_t (*srcAppendTokens)(TokenSource* source, const Token* tokens, int32_t count);
  TokenSource* (*srcSetDelayActive)(TokenSource* source);
  TokenSource* (*srcResetDelayActive)(TokenSource* source);
  DelayObject* (*srcQueryDelay)(TokenSource* source);
  TokenSource* (*srcCreateDelayObjB)(EtxReadTokensFunc readTokens, EtxDestroyFunc destroy, void* state,
                                     TokenSource* source, DelayObject* delay);
  int32_t (*ftxtQueryExists)(const FileRecord* record);
  ElementRecord* (*ftxtCreateEGF)(const FileRecord* record, TokenSource* source);
  ColourTable* (*ftxtGetPalette)(void* textObject);
  int32_t (*statusMsg)(const char* text);
  TokenSource* (*srcLimitDelays)(TokenSource* source);
} EflOfficeHooks;
TARVEX_API void efl_SetOfficeHooks(const EflOfficeHooks* hooks);
/* WordPerfect 5.x: the whole file is parsed first, then walked into tokens.
 * The parsed document (prefix, summary, fonts, colours, codes) of the stream
 * from its position; the byte limit bounds the document area. Null only
 * when memory for the record is lacking. */
typedef struct WpfDocument WpfDocument;
/* 1 for FF "WPC", product 1, file type 10, major version 0, key 0; the
 * stream's position is kept. */
TARVEX_API int32_t efl_IsWpfFile(Stream* stream);
/* Reads the document into the layer as a formatted-text element (format 7):
 * 0, or -6405 when the token source or the element cannot be made. */
TARVEX_API int32_t EFL_ReadWpfFile(void* layer, void** cad, Stream* stream);
typedef struct WpfSource WpfSource;
TARVEX_API WpfDocument* efl_WpfReadDocument(Stream* stream, int32_t byteLimit);
TARVEX_API void efl_WpfFreeDocument(WpfDocument* document);
/* The token generator over the parsed stream; null without memory. */
TARVEX_API WpfSource* efl_WpfSrcCreate(Stream* stream, int32_t byteLimit);
TARVEX_API int32_t efl_WpfSrcReadTokens(void* source, Token** tokens, int16_t* count);
TARVEX_API void efl_WpfSrcDestroy(void* source);
/* WordPerfect 6.x: parsed whole as version 5 is, with fonts and header
 * texts in packets; the same roles as the version 5 functions. */
typedef struct Wpf6Document Wpf6Document;
typedef struct Wpf6Source Wpf6Source;
/* 1 for FF "WPC", product 1, file type 10, major version 2, key 0; the
 * stream's position is kept. */
TARVEX_API int32_t efl_IsWpf6File(Stream* stream);
/* Reads the document into the layer (format 17): 0, or -6405. */
TARVEX_API int32_t EFL_ReadWpf6File(void* layer, void** cad, Stream* stream);
TARVEX_API Wpf6Document* efl_Wpf6ReadDocument(Stream* stream, int32_t byteLimit);
TARVEX_API void efl_Wpf6FreeDocument(Wpf6Document* document);
TARVEX_API Wpf6Source* efl_Wpf6SrcCreate(Stream* stream, int32_t byteLimit);
TARVEX_API int32_t efl_Wpf6SrcReadTokens(void* source, Token** tokens, int16_t* count);
TARVEX_API void efl_Wpf6SrcDestroy(void* source);

/* Excel 5 workbooks: the token source over a "Book" stream (read whole at
 * creation; null when a BOF of another version than 5 stops the walk), its
 * batches (0, or -1 at the end) and its destruction. */
typedef struct ExcelSource ExcelSource;
TARVEX_API ExcelSource* efl_ExcelSrcCreate(Stream* stream);
TARVEX_API int32_t EFL_ExcelSrcReadTokens(void* source, Token** tokens, int16_t* count);
TARVEX_API void EFL_ExcelSrcDestroy(void* source);

/* Word 6 documents: the token source over a "WordDocument" stream (read
 * whole at creation; null for a stream under 682 bytes), its batches (0, or
 * -1 at the end) and its destruction. */
typedef struct WrdSource WrdSource;
TARVEX_API WrdSource* efl_WrdSrcCreate(Stream* stream);
TARVEX_API int32_t EFL_WrdSrcReadTokens(void* source, Token** tokens, int16_t* count);
TARVEX_API void EFL_WrdSrcDestroy(void* source);
/* The Word 6 document structures of a "WordDocument" stream from its
 * position (null for a stream under 682 bytes), and their release. */
typedef struct WrdDocument WrdDocument;
TARVEX_API WrdDocument* efl_ReadWrdDocument(Stream* stream);
TARVEX_API void efl_FreeWrdDocument(WrdDocument* document);
/* The operand length of the property modifier whose code is bytes[0], with
 * `remaining` bytes from the code on (a count byte of a variable operand
 * included), or 0xFFFF when it does not fit. */
TARVEX_API uint16_t efl_WrdSprmLength(const uint8_t* bytes, uint32_t remaining);
/* Outside word-processor filters: the filter libraries are loaded from the
 * system directory only ("W4W%02.2dF.DLL" by the filter number, then
 * "W4W19T.DLL" for RTF), their temporary files lie in a private folder
 * removed after the read. The detection answers 1000 for every file (the
 * formats are routed by code only); the stream is left where it is. */
TARVEX_API int32_t efl_DetermineW4WFile(Stream* stream, const char* fullName, int16_t* subcode);
/* Reads the layer's file through the filters: codes 22, 220 and 221 as a
 * spreadsheet (the intermediate code read into table tokens), every other
 * code through RTF. 0 when an element was made, -1 when a library cannot be
 * loaded, converted nothing or the element cannot be built. */
TARVEX_API int32_t EFL_ReadW4WFile(void* layer, void** cad, Stream* stream, int32_t format, int16_t subcode);
/* The reader of the spreadsheet route's intermediate code on a stream: its
 * batches (at most 1000 tokens) until -1 at the end of the stream. */
TARVEX_API void* efl_W4WTableCreate(Stream* stream);
TARVEX_API int32_t efl_W4WTableReadTokens(void* reader, Token** tokens, int16_t* count);
TARVEX_API void efl_W4WTableDestroy(void* reader);
/* Tests: the directory the filter libraries are loaded from (null: the
 * system directory). */
typedef struct EflW4WHooks {
  const char* directory;
} EflW4WHooks;
TARVEX_API void efl_SetW4WHooks(const EflW4WHooks* hooks);
/* ==== end Office readers: control words, RTF and plain text (efl_) ==== */

/* ==== Plot and metafile readers (EFL_) ==== */
/* Replays the metafile at the stream's position into the group (clip groups
 * inside it), rectangles computed with the map; the colour table built is
 * handed over through colours (the caller's) or freed. 0, or -1 when the
 * reading cannot start. */
TARVEX_API int32_t EFL_ReadWMFFileData(GroupElement* group, const MapRecord* map, Stream* stream,
                                       ColourTable** colours);
/* Saves the layer as a placeable metafile: its elements drawn with the
 * layer's element map on a recording context, the header giving the size
 * of its extent in display units (the height stretched by 4/3) at 1440
 * units per inch. The extra argument is not used. 0, or -1 when the layer
 * cannot be drawn or the stream takes fewer bytes than written. */
TARVEX_API int32_t EFL_WriteWmfFile(void* layer, Stream* stream, intptr_t extra);
/* The same into the file at the path, written beside it and renamed over
 * it once complete (a failure leaves the file as it was): 0 or -1. */
TARVEX_API int32_t efl_SaveWmfFile(void* layer, const char* path);
/* Converters: the full path of an outside program found along PATH (an
 * executable regular file) into out (size bytes; emptied when it does not
 * fit): 1 when found, else 0. */
TARVEX_API int32_t efl_FindConverterProgram(const char* name, char* out, int32_t size);
/* Tests: the neighbours the converter readers reach. A null field calls the
 * real one; null restores them all. spawn: runs the argv (standard output
 * to the file when given), 0 when it ran to a good end; converted: sees the
 * converted picture (with the format code) before it is read; readMI: reads
 * the expanded MI stream. */
typedef struct EflConverterHooks {
  int32_t (*spawn)(const char* const* argv, const char* outputPath);
  void (*converted)(const char* path, int32_t format);
  int32_t (*readMI)(void* layer, void** cad, Stream* stream);
} EflConverterHooks;
TARVEX_API void efl_SetConverterHooks(const EflConverterHooks* hooks);
/* ==== end Plot and metafile readers (EFL_) ==== */

/* ==== DGN writer (EFL_) ==== */
/* A layer as a 2-D DGN design file. extra: an ACADinfo** (or 0) whose
 * dgnTransform the element coordinates go back through. 0, or the OR of
 * 0x1000 (an element was not written) and error bits (1 a failed write, 2 no
 * memory) that stopped the writing. */
TARVEX_API int32_t EFL_WriteDGNFile(void* layer, Stream* stream, intptr_t extra);
/* The writer's seam for tests: the allocation of its colour palette. A null
 * table (or a null hook) restores QEL_CLOR_Alloc. */
typedef struct EflDgnWriteHooks {
  ColourTable* (*allocPalette)(int32_t count);
} EflDgnWriteHooks;
TARVEX_API void efl_SetDgnWriteHooks(const EflDgnWriteHooks* hooks);
/* ==== end DGN writer (EFL_) ==== */

/* ==== DWG reader (EFL_, efl_) ==== */
/* Whether inserts of external references look for the referenced drawings
 * (1, the default) or note them as missing without a look (0: readers of
 * untrusted data in memory, such as the fuzz targets). */
TARVEX_API void efl_DwgXrefLookup(int32_t on);
/* The file-list callback of the raster underlay search: a ".REF" name goes
 * to the caller's record, ".DWG" and ".BAK" names are passed over, any other
 * name is the raster file's. Always 0 (every name is visited). */
TARVEX_API int EFL_EnumDwgFile(FileSpec* file, FileStat* status, void* context);
/* ==== end DWG reader (EFL_, efl_) ==== */

/* ==== Probes, readers and writers of formats not built yet (EFL_) ==== */
/* Probes: 1 or 0. */
TARVEX_API int32_t efl_IsDWGFile(Stream* stream);
TARVEX_API int32_t efl_IsDWG13File(Stream* stream);
TARVEX_API int32_t efl_IsDGN2DFile(Stream* stream);
TARVEX_API int32_t efl_IsDGN3DFile(Stream* stream);
/* Enumeration callback placing a clipped DGN reference: data is the reader's
 * mask state (destination group, the group of the reference's elements, a
 * done flag). The first polygon met becomes a mask (type 92) in a new group
 * with flags 70 beside a copy of the reference's elements. */
TARVEX_API int32_t dgn_Callback_placeMask(void* reserved, ElementRecord* object, void* data, EnumState* state);
TARVEX_API int32_t efl_IsWMFFile(Stream* stream);
TARVEX_API int32_t efl_IsPICTFile(Stream* stream);
TARVEX_API int32_t EFL_isGIFFile(Stream* stream);
TARVEX_API int32_t EFL_isPSFile(Stream* stream);
TARVEX_API int32_t efl_IsWrdFile(Stream* stream);
TARVEX_API int32_t efl_IsExcelBook(Stream* stream);
TARVEX_API int32_t efl_IsHPGLFile(Stream* stream);
/* Readers: an ImportStatus. */
TARVEX_API int32_t EFL_ReadDWGFile(void* layer, void** cad, const FileSpec* file, Stream* stream);
TARVEX_API int32_t EFL_ReadDWG13File(void* layer, void** cad, const FileSpec* file, Stream* stream);
TARVEX_API int32_t EFL_ReadHPGLFile(void* layer, Stream* stream);
TARVEX_API int32_t EFL_ReadDGNFile(void* layer, void** cad, Stream* stream);
TARVEX_API int32_t EFL_ReadWrdFile(void* layer, void** cad, Stream* stream);
TARVEX_API int32_t efl_ReadExcelFile(void* layer, void** cad, Stream* stream);
TARVEX_API int32_t EFL_ReadMIBinaryFile(void* layer, void** cad, Stream* stream);
TARVEX_API int32_t EFL_ReadWMFFile(void* layer, void** cad, Stream* stream);
TARVEX_API int32_t EFL_ReadPICTFile(void* layer, void** cad, Stream* stream);
TARVEX_API int32_t EFL_ReadPSFile(void* layer, void** cad, Stream* stream);
TARVEX_API int32_t EFL_ReadGIFFile(void* layer, void** cad, Stream* stream);
/* ==== end Probes, readers and writers of formats not built yet (EFL_) ==== */

TARVEX_EXTERN_C_END

#endif
