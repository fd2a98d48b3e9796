/* Editing tools (tarvex06): the drawing and selection tools of document
 * windows. Exports EDT_. */
#ifndef TARVEX06_H
#define TARVEX06_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"
#include "tarvex_elements.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Tool state records ==== */
/* Sizes of a window's tool state: the scratch buffer of the action in
 * progress and the measurement rows. */
#define EDT_SCRATCH_SIZE 32040
#define EDT_MEASURE_ROWS 25

/* Event codes made from window messages (a command id for WM_COMMAND). */
enum ToolEventCode {
  TEV_LEFT_DOWN = 2025, TEV_RIGHT_DOWN = 2027, TEV_LEFT_UP = 2028, TEV_RIGHT_UP = 2030,
  TEV_DOUBLE_CLICK = 2031, TEV_MOVE = 2034, TEV_KEY = 2035, TEV_LEFT_DRAG = 2036, TEV_RIGHT_DRAG = 2037,
  TEV_TIMER = 2041, TEV_ACTIVATE = 2042, TEV_SET_CURSOR = 2043, TEV_LEAVE_CLIENT = 2044, TEV_FOCUS = 2045,
  TEV_MOUSE_ACTIVATE = 2046, TEV_OTHER = 2047
};

/* The private message the main program sends before it changes the page
 * shown in a document window. */
#define EDT_MSG_PAGE_RESET 2229

/* The event handed to every tool: code, key, pointer in display
 * coordinates, the message's parameters unchanged. */
typedef struct ToolEvent {
  int32_t code;
  int32_t key;
  MplPoint point;
  uintptr_t wParam;
  intptr_t lParam;
  uint32_t message;  /* the window message it was made from */
} ToolEvent;

/* The arc tool's sketch: three points and the step reached, then the pen
 * (thickness, colour, style word) as in a line element. */
typedef struct ArcSketch {
  ElementRecord hdr;
  MplPoint points[3];
  int32_t step;
  Measurement width;
  uint32_t colour;
  uint32_t style;
} ArcSketch;

/* The dimension tool's sketch: its three points, the dimension attributes
 * (pen, arrowhead length, text font, size and display rotation, the style
 * word and the kind) and the orientation (0 none, 1 horizontal, 2
 * vertical). */
typedef struct DimensionSketch {
  ElementRecord hdr;
  MplPoint points[3];
  Measurement width;
  Measurement headLength;
  uint32_t colour;
  uint32_t style;
  uint32_t typeface;
  char faceName[81];
  Measurement height;
  Measurement textWidth;
  int32_t rotation;
  int32_t kind;
  int32_t orientation;
} DimensionSketch;

/* The sketch element of a window's current tool: an element record of the
 * tool's type (hdr.type), holding its attributes and the geometry of the
 * action in progress. */
typedef union ToolSketch {
  ElementRecord hdr;
  LineElement line;
  ArrowElement arrow;
  ArcSketch arc;
  EllipseElement ellipse;
  PolygonElement polygon;
  PolylineElement polyline;
  TextElement text;
  AnnotationElement annotation;
  PasteElement paste;
  IconElement icon;
  DimensionSketch dimension;
} ToolSketch;

/* A measurement row: label message id, shown and changed flags, value kind
 * (4 integer, 10 measurement, 11 message id) and its value. */
typedef struct MeasureRow {
  int16_t label;
  int32_t shown;
  int32_t changed;
  uint8_t kind;
  union {
    int16_t integer;
    struct { uint32_t unit; double value; } __attribute__((packed)) measure;
    int32_t messageId;
    uint8_t bytes[12];
  } value;
} MeasureRow;

/* The pen of a line-family element: thickness, colour, style word. */
typedef struct ToolPenState {
  Measurement width;
  uint32_t colour;
  uint32_t style;
} ToolPenState;

/* The tool state of one document window (window property 116), made by
 * EDT_AllocBuildArea zero-filled with its scratch buffer. */
typedef struct ToolTemplate {
  ToolSketch sketch;
  uint8_t* scratch;                /* EDT_SCRATCH_SIZE bytes */
  int32_t selectState[11];         /* rotation centre, drag point, start angle, rectangles */
  MplPoint current;                /* last pointer point, XWORK */
  int32_t dimensionStep;
  int32_t selectionCommand;        /* 1285-1287 while toolCommand is 1284 */
  int32_t toolCommand;             /* 0 no tool, 1284 selection mode */
  int32_t grabbedHandle;
  int32_t markerSize;              /* display units */
  int32_t markerKind;              /* 0 none, 1 circle, 2 I-beam */
  MplPoint markerPosition;         /* display coordinates */
  int32_t markerShown;
  int32_t rubberBand, moving, scaling, rotating;
  int32_t actionInProgress;
  int32_t rightButtonEnd;
  int32_t busy;
  int32_t typing;
  int32_t clickGuard;              /* set by the window's owner: eats one down/up */
  ElementRecord* typingElement;
  int32_t idleShown;
  MplRect idleRect;
  ElementRecord* idleElement;      /* owned */
  int32_t idleWords[2];
  int32_t measuring;               /* set by the window's owner */
  int32_t rowCount;
  MeasureRow rows[EDT_MEASURE_ROWS];
  ToolPenState arcPen;             /* the arc's own pen while an arc is drawn */
  int32_t cursorState;             /* the window's CursorState */
  void* pastedLayer;               /* owned: what the paste tool places (a layer object), or 0 */
} ToolTemplate;
/* ==== end Tool state records ==== */

/* ==== Tool selection (EDT_) ==== */
/* guiRef is the address of the document window's GuiRef. */
TARVEX_API int32_t EDT_SelectTool(GuiRef* guiRef, void* layer, int32_t toolCommand);
TARVEX_API int32_t EDT_DeselectTool(GuiRef* guiRef, void* layer);
TARVEX_API int32_t EDT_InitRotate(GuiRef* guiRef, void* layer);
/* 1 when the editing tool of the command may be used on the layer in the
 * window (scope 1 the active layer, 2 all layers), else 0. */
TARVEX_API int32_t EDT_CheckPermsByTool(void* window, void* layer, int32_t command, int32_t scope);
/* Shows the measurements of an element in the measurement window of a
 * document window; no element: several elements are concerned; neither: the
 * display is cleared. */
TARVEX_API int32_t EDT_ObjectMeasure(void* window, ElementRecord* element);
/* ==== end Tool selection (EDT_) ==== */

/* ==== Hotspots and symbols (EDT_) ==== */
/* Activates a hotspot group of the layer in the document window. */
TARVEX_API int32_t EDT_ActivateHotspot(void* window, void* layer, GroupElement* group);
/* Places a copy of the symbol layer's drawing on the layer with the
 * symbol's origin at (x, y) (XWORK), one undo item for it: the stored copy,
 * or null. */
TARVEX_API ElementRecord* EDT_PlaceSymbol(void* window, void* layer, void* symbolLayer, int32_t x, int32_t y);
/* Nonzero when the editing tools allow an element of the type on the layer
 * (scope 1: adding or removing it). */
TARVEX_API int32_t EDT_CheckPermsByObject(void* window, void* layer, int32_t type, int32_t scope);
/* ==== end Hotspots and symbols (EDT_) ==== */
/* ==== Tool message procedure and tool state (EDT_) ==== */
/* The tool message procedure of a document window: 1 when the window is to
 * handle the message itself, 0 when a tool consumed it. */
TARVEX_API int32_t EDT_Proc(GuiRef* guiRef, uint32_t message, uintptr_t wParam, intptr_t lParam, int32_t reserved);
/* Paints a window's active edit layer with the tools' feedback on top. */
TARVEX_API int32_t EDT_PaintActiveLayer(GuiRef* guiRef, void* layer, DisplayBlock* display);
/* The tool state (ToolTemplate) of a new document window, or null; freed
 * with EDT_FreeBuildArea. */
TARVEX_API void* EDT_AllocBuildArea(void);
TARVEX_API void EDT_FreeBuildArea(void* toolTemplate);
/* ==== end Tool message procedure and tool state (EDT_) ==== */

/* ==== Status prompt (EDT_) ==== */
/* Shows in the status bar the prompt of the window's current tool (no
 * window: the active document window's). */
TARVEX_API int32_t EDT_SetStatusMsg(GuiRef* guiRef);
/* ==== end Status prompt (EDT_) ==== */

/* ==== Feedback, selection and hit tests (EDT_) ==== */
/* Sets the pointer marker up for the current tool, and hides it. */
TARVEX_API int32_t EDT_InitSketchTool(GuiRef* guiRef, void* layer);
TARVEX_API int32_t EDT_KillSketchTool(GuiRef* guiRef, void* layer);
/* Deselects every element of the layer (the selection tool's deselect all). */
TARVEX_API int32_t EDT_DeselectAll(GuiRef* guiRef, void* layer);
/* Element walk callback: data points to an EdtHitTest; the element whose
 * display MER holds the point is taken and the walk stops. */
typedef struct EdtHitTest {
  MplPoint point;             /* display coordinates */
  const MapRecord* map;
  ElementRecord* found;
} EdtHitTest;
TARVEX_API int32_t EDT_Callback_PtOnObject(void* context, ElementRecord* element, void* data, EnumState* state);
/* Element walk callback of the selection feedback: frames one selected
 * element (2 pixels outside its display MER) into the device context that
 * data carries. */
TARVEX_API int32_t EDT_Callback_HighlightObject(void* view, ElementRecord* element, void* data, EnumState* state);
/* Element walk callback that moves the selected elements into a new group:
 * each element is moved one call late (the final call moves the last), so
 * that the element visited is never unlinked. data points to an EdtRelink. */
typedef struct EdtRelink {
  GroupElement* group;
  ElementRecord* pending;
  GroupElement* pendingParent;
  const MapRecord* map;
} EdtRelink;
TARVEX_API int32_t EDT_Callback_RelinkObject(void* view, ElementRecord* element, void* data, EnumState* state);
/* ==== end Feedback, selection and hit tests (EDT_) ==== */

/* ==== Internal helpers for tests (edt_) ==== */
/* What the window's tool state (ToolTemplate) holds for the tool parameter
 * dialog: the action-in-progress flag, the element type of the sketch
 * element and the current tool command. 0, or -1 without a tool state. */
TARVEX_API int32_t edt_GetToolState(void* window, int32_t* actionInProgress, int32_t* toolType, int32_t* command);
/* The row of a tool command: the element type it draws with the given
 * defaults (a ToolPrefs; null: none), its status prompt, the cursor state it
 * chooses, the element engine's operation index (-1: always available),
 * the router's handling (0 none, 1 chooses or drops the tool, 2 goes to the
 * selection tool), the enabling rule (0 always, 1 the operation's rules,
 * 2 those and selection mode) and the event pattern of a fixed type (0 for
 * none). 0, or -1 for a command without a row. */
typedef struct EdtToolRowInfo {
  int32_t type;
  int32_t prompt;
  int32_t cursor;
  int32_t permission;
  int32_t route;
  int32_t enabling;
  int32_t pattern;
} EdtToolRowInfo;
TARVEX_API int32_t edt_ToolRowInfo(int32_t command, const void* defaults, EdtToolRowInfo* info);
/* The event pattern of a sketch element type (0: no family takes its
 * events; the numbers as in EdtToolRowInfo's pattern). */
TARVEX_API int32_t edt_TypePattern(int32_t type);
/* The message id of the tool prompt EDT_SetStatusMsg shows. */
TARVEX_API int32_t edt_PromptId(GuiRef* guiRef);
/* The tool event of a window message. */
TARVEX_API void edt_MakeEvent(uint32_t message, uintptr_t wParam, intptr_t lParam, ToolEvent* event);
/* Resets the cursor state setter's counters. */
TARVEX_API void edt_ResetState(void);
/* Sets the window's cursor state (through the setter's filter); the
 * previous state. */
TARVEX_API int32_t edt_SetCursorState(GuiRef* guiRef, void* layer, int32_t state);
/* Snaps an XWORK point to the grid of a display block, and constrains it
 * orthogonally to an anchor. */
TARVEX_API void edt_SnapToGrid(MplPoint* point, const MapRecord* map, const DisplayBlock* display);
TARVEX_API void edt_Orthogonal(MplPoint* point, const MplPoint* anchor, const DisplayBlock* display);
/* Draws the window's rubber band (a second call removes it). */
TARVEX_API void edt_DrawSketch(GuiRef* guiRef, void* layer);
/* Draws the grid of the window's page. */
TARVEX_API void edt_DrawGrid(GuiRef* guiRef, void* layer);
/* The topmost top-level element of the layer whose display MER holds the
 * display point, among the selected (selected 1) or unselected ones; its
 * type word, or 0. */
TARVEX_API int32_t edt_ElementAtPoint(void* window, void* layer, const MplPoint* point, int32_t selected,
                                      ElementRecord** found);
/* The element of a type on which the XWORK point lies whose group's
 * centre is nearest (the first of equals), or null. */
TARVEX_API ElementRecord* edt_NearestOfType(void* window, void* layer, const MplPoint* point, int32_t type);
/* The hotspot (96) or annotation (11) under the XWORK point nearest by its
 * group's, or its own, centre; 0 with none. */
TARVEX_API int32_t edt_NearestHotspotOrAnnotation(void* window, void* layer, const MplPoint* point,
                                                  ElementRecord** found);
/* The hotspot group whose display MER meets the square of half-width
 * tolerance about the display point, nearest by its MER: the distance, or
 * -1 with none. */
TARVEX_API int32_t edt_NearestHotspotGroup(void* window, void* layer, const MplPoint* point, ElementRecord** found,
                                           int32_t tolerance);
/* The handle of the selection frame under the display point: 1, 2, 4, 5,
 * 6, 8, 9, 10, 16 (the centre), or 0. */
TARVEX_API int32_t edt_HandleAtPoint(GuiRef* guiRef, void* layer, const MplPoint* point);
/* The idle sketch of an element (the paste and symbol tools): start (1 when
 * the window's tool state took the element, 0 when the lag time is 0 and
 * the caller keeps it), the pointer moved (1 when it was not shown), the
 * timer fired (the element drawn), stop (the element destroyed). */
TARVEX_API int32_t edt_IdleSketchStart(GuiRef* guiRef, ElementRecord* element);
TARVEX_API int32_t edt_IdleSketchMoved(GuiRef* guiRef);
TARVEX_API int32_t edt_IdleSketchTimer(GuiRef* guiRef, void* layer);
TARVEX_API void edt_IdleSketchStop(GuiRef* guiRef);
/* The angle of (x, y) in degrees (0 when y is 0), the area of a ring of
 * XWORK points in square work units. */
TARVEX_API double edt_Angle(double x, double y);
TARVEX_API double edt_RingArea(const MplPoint* points, uint32_t count);
/* The selection's feedback (frames and handles; a second call removes
 * it), the work sides of display handle sides for a view rotation code,
 * the scale factors and anchor that drag the work sides of a MER by
 * (dx, dy), an angle in tenths of a degree brought into -1799..1800, and
 * the status text of the selection count. */
TARVEX_API void edt_SelectionFeedback(GuiRef* guiRef, void* layer);
TARVEX_API int32_t edt_WorkSides(int32_t rotationCode, int32_t sides);
TARVEX_API void edt_ScaleFactors(const Mer* mer, int32_t dx, int32_t dy, int32_t sides, double* x, double* y,
                                 MplPoint* anchor);
TARVEX_API int32_t edt_ReduceAngle(int32_t angle);
TARVEX_API void edt_SelectionCountText(void* layer);
/* An angle in tenths of a degree brought into 0..3599. */
TARVEX_API int32_t edt_NormalAngle(int32_t angle);
/* Packed device-independent bitmaps: a header of 40 bytes (or the core
 * header of 12 bytes below), its colour table, rows padded to 4 bytes.
 * Make header: zeroed, one plane, the bit count 1, 4, 8 or 24 for the bits
 * per pixel asked; the image size stored and answered. Colour count and
 * table size by the header kind; the first pixel row. A DIB from a bitmap
 * (its palette realised when given) in movable global memory, or null. */
typedef struct EdtCoreHeader {
  uint32_t bcSize;
  uint16_t bcWidth;
  uint16_t bcHeight;
  uint16_t bcPlanes;
  uint16_t bcBitCount;
} EdtCoreHeader;
TARVEX_API uint32_t edt_DibMakeHeader(struct tagBITMAPINFOHEADER* header, int32_t width, int32_t height,
                                      int32_t bitsPerPixel);
TARVEX_API uint32_t edt_DibColourCount(const void* header);
TARVEX_API uint32_t edt_DibColourTableSize(const void* header);
TARVEX_API uint8_t* edt_DibPixels(void* header);
TARVEX_API void* edt_DibFromBitmap(struct plat_bitmap* bitmap, struct plat_palette* palette);
/* ==== end Internal helpers for tests (edt_) ==== */

/* ==== Clipboard and document clipboard (EDT_, edt_) ==== */
/* Copies a page (class 258) or a layer (as a new page holding a copy) into
 * the process's document clipboard and marks the clipboard with it and a
 * picture of the window: 0, or -1 for another node or no page made. */
TARVEX_API int32_t EDT_CopyDocumentToClipboard(void* window, void* node);
/* 1 when the clipboard holds the mark of a document copy still held, or
 * the product's symbol data; else 0. */
TARVEX_API int32_t EDT_CanPasteDocumentFromClipboard(void);
/* 0 with the page in *page (the held copy, or one built from the symbol
 * data on the clipboard, owned by the document clipboard), or -1. */
TARVEX_API int32_t EDT_GetDocumentFromClipboard(void** page);
/* Discards the document clipboard's copy (the frame's end): 1 when one was
 * held, else 0. */
TARVEX_API int32_t EDT_DestroyInternalClipboard(void);
TARVEX_API void EDT_DestroyProprietaryClipboardData(void* data);
/* Element walk callback: stores a deselected copy of the element in the
 * group that data (GroupElement**) holds, or makes it that group. */
TARVEX_API int32_t EDT_Callback_Copy(void* view, ElementRecord* element, void* data, EnumState* state);
/* Opens, empties and fills the clipboard with the blocks given (each may be
 * null; the clipboard takes them, or they are freed): 0, or -1 after
 * logging the failed open, empty or close. */
TARVEX_API int32_t edt_PutOnClipboard(GuiRef* guiRef, void* picture, void* symbol, void* text, void* marker);
/* A 24-bit packed DIB (global block) of the window's pixels under the
 * element's MER, or null. */
TARVEX_API void* edt_ScreenPicture(GuiRef* guiRef, ElementRecord* element, const MapRecord* map);
/* The texts inside the XWORK rectangle of the first layer of the window's
 * page that has any (global block, zero-terminated), or null. */
TARVEX_API void* edt_AreaText(void* window, const Mer* mer);
/* Symbol data (global block) of the layer's selection, or of one element;
 * null when none could be written. */
TARVEX_API void* edt_SymbolData(void* layer, ElementRecord* element);
/* The first of the product's format, CF_DIB, CF_BITMAP and CF_TEXT that the
 * clipboard holds, 0 when it is empty, -1 when it holds none; 1 when a
 * paste can be prepared from it. */
TARVEX_API int32_t edt_BestPasteFormat(void);
TARVEX_API int32_t edt_RasterPastePossible(void);
/* ==== end Clipboard and document clipboard (EDT_, edt_) ==== */

TARVEX_EXTERN_C_END

#endif
