/* Vector element engine (tarvex07): element records and types, their
 * geometry, undo lists and clipboard formats. Exports EEL_ and EGF_. */
#ifndef TARVEX07_H
#define TARVEX07_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"
#include "tarvex_elements.h"
#include "tarvex22.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Element records, types and flags (EEL_, EGF_) ==== */
/* A zero-filled record of the type's layout, links null, CAD layer 0xFF,
 * flag visible (type 25 none, types 89-92 visible and mask; a group's MER
 * empty); null for a type without a record or when memory runs out. */
TARVEX_API ElementRecord* EEL_AllocObject(int32_t type);
/* Sets state bits from a request word (bits 0-4 unless 0x2000; new and
 * modified with 0x4000, which 0x2000 implies). */
TARVEX_API void EEL_SetObjectFlags(ElementRecord* element, uint32_t request);
/* The type when it is a known code, else 0; the class of the type, else 0. */
TARVEX_API int32_t EGF_GetObjectType(const ElementRecord* element);
TARVEX_API int32_t EGF_GetObjectClass(const ElementRecord* element);
/* The same for a bare type code. */
TARVEX_API int32_t egf_TypeClass(int32_t type);
/* Frees what the record owns by class and the record (a group's children
 * are not touched). */
TARVEX_API void EEL_FreeObject(ElementRecord* element);
/* Frees an element and, for a group, all its children; no unlinking. 0. */
TARVEX_API int32_t EEL_DestroyObject(ElementRecord* element);
/* ==== end Element records, types and flags (EEL_, EGF_) ==== */

/* ==== Element lists and walks (EEL_) ==== */
TARVEX_API void EEL_AppendObject(GroupElement* group, ElementRecord* element);
TARVEX_API void EEL_RemoveObject(GroupElement* group, ElementRecord* element);
TARVEX_API void EEL_ReplaceObject(GroupElement* group, ElementRecord* old, ElementRecord* replacement);
TARVEX_API GroupElement* EEL_GetParent(const ElementRecord* element);
/* The type of the next child matching the mask (cursor updated), or 0. */
TARVEX_API int32_t EEL_GetNextObject(GroupElement* group, ElementRecord** cursor, uint32_t mask);
/* Walks from start and makes a final call with no element; its result. */
TARVEX_API int32_t EEL_EnumerateObject(void* context, ElementRecord* start, uint32_t mask,
                                       EnumCallback callback, void* data);
TARVEX_API int32_t EEL_EnumerateMapptr(void* context, ElementRecord* start, uint32_t mask,
                                       EnumCallback callback, void* data);
/* The whole layer of a view, or the siblings after reference. */
TARVEX_API void EEL_EnumerateFromReference(void* layerView, ElementRecord* reference, uint32_t mask,
                                           EnumCallback callback, void* data);
/* ==== end Element lists and walks (EEL_) ==== */

/* ==== Putting elements and MERs (EEL_) ==== */
TARVEX_API ElementRecord* EEL_PutLine(GroupElement* parent, const LineElement* source, void* reserved);
TARVEX_API ElementRecord* EEL_PutArc(GroupElement* parent, const ArcElement* source, void* reserved);
TARVEX_API ElementRecord* EEL_PutArrow(GroupElement* parent, const ArrowElement* source, void* reserved);
TARVEX_API ElementRecord* EEL_PutEllipse(GroupElement* parent, const EllipseElement* source, void* reserved);
TARVEX_API ElementRecord* EEL_PutText(GroupElement* parent, const TextElement* source, void* reserved);
TARVEX_API ElementRecord* EEL_PutAnnotn(GroupElement* parent, const AnnotationElement* source, void* reserved);
TARVEX_API ElementRecord* EEL_PutIcon(GroupElement* parent, const IconElement* source, void* reserved);
TARVEX_API ElementRecord* EEL_PutHotspot(GroupElement* parent, const HotspotDataElement* source, void* reserved);
TARVEX_API ElementRecord* EEL_PutPolyline(GroupElement* parent, const PolylineElement* source, void* reserved);
TARVEX_API ElementRecord* EEL_PutPolygon(GroupElement* parent, const PolygonElement* source, void* reserved);
TARVEX_API ElementRecord* EEL_PutPaste(GroupElement* parent, const PasteElement* source, void* reserved);
TARVEX_API GroupElement* EEL_PutGroupHdr(GroupElement* parent, const GroupElement* templ);
TARVEX_API ElementRecord* EEL_PutObject(GroupElement* parent, const ElementRecord* source, void* reserved);
TARVEX_API int32_t EEL_StoreObject(GroupElement* group, ElementRecord* element, const MapRecord* map);
TARVEX_API Mer* EEL_InitMer(Mer* mer);
TARVEX_API void EEL_ExpandMer(Mer* mer, const Mer* other);
TARVEX_API int32_t EEL_GetObjectMer(ElementRecord* element, Mer* out, const MapRecord* map);
TARVEX_API int32_t EEL_GetObjectMerInDSP(ElementRecord* element, MplRect* out, const MapRecord* map);
TARVEX_API void EEL_GetObjectCenter(ElementRecord* element, MplPoint* out, const MapRecord* map);
TARVEX_API void EEL_CalcObjectMer(const MapRecord* map, ElementRecord* element);
TARVEX_API void EEL_CalcGroupMer(const MapRecord* map, GroupElement* group);
TARVEX_API void EEL_ClipMer(ElementRecord* element, const MplRect* rect);
TARVEX_API void EEL_GetElementMer(void* layerView, MplRect* outPage);
TARVEX_API void EEL_GetSelectedObjectsMer(void* layer, Mer* out);
TARVEX_API int32_t EEL_Callback_BuildMer(void* context, ElementRecord* element, void* data, EnumState* state);
TARVEX_API int32_t EEL_Callback_CalcMer(void* context, ElementRecord* element, void* data, EnumState* state);
/* ==== end Putting elements and MERs (EEL_) ==== */

/* ==== Element geometry (EGF_) ==== */
/* Each writes the element's MER; 0, or -1 when it cannot be computed. */
TARVEX_API int32_t EGF_CalcLineMer(ElementRecord* element, const MapRecord* map);
TARVEX_API int32_t EGF_CalcArcMer(ElementRecord* element, const MapRecord* map);
TARVEX_API int32_t EGF_CalcEllipseMer(ElementRecord* element, const MapRecord* map);
TARVEX_API int32_t EGF_CalcArrowMer(ElementRecord* element, const MapRecord* map);
TARVEX_API int32_t EGF_CalcTextMer(ElementRecord* element, const MapRecord* map);
TARVEX_API int32_t EGF_CalcAnnotnMer(ElementRecord* element, const MapRecord* map);
TARVEX_API int32_t EGF_CalcIconMer(ElementRecord* element, const MapRecord* map);
TARVEX_API int32_t EGF_CalcPolylineMer(ElementRecord* element, const MapRecord* map);
TARVEX_API int32_t EGF_CalcPolygonMer(ElementRecord* element, const MapRecord* map);
TARVEX_API int32_t EGF_CalcPasteMer(ElementRecord* element, const MapRecord* map);
/* The arc through end points a, b and third point t; 0, or -1 (arc unchanged). */
TARVEX_API int32_t EGF_CalcArc(ArcElement* arc, const MplPoint* a, const MplPoint* b, const MplPoint* t);
TARVEX_API int32_t EGF_CalcArrow(ArrowElement* arrow, const MapRecord* map);
/* Dimension orientation 0, 1 or 2 from measured points p1, p2 and text point. */
TARVEX_API int32_t EGF_CalcDimOrient(const MplPoint* p1, const MplPoint* p2, const MplPoint* text);
/* Fills the font description of text attributes; the GDI text colour (the
 * colour resolved against the CAD layer object) with a display record, else 0. */
TARVEX_API uint32_t EGF_SetupSelAttr(const TextAttributes* attr, void* cadLayer, const MapRecord* map,
                                     const DisplayBlock* display, FontDesc* out);
/* ==== end Element geometry (EGF_) ==== */

/* ==== Conversions and curves (EEL_) ==== */
TARVEX_API PolygonElement* EEL_XlatEllipseToPolygon(const EllipseElement* ellipse);
TARVEX_API PolylineElement* EEL_XlatArcToPolyline(const ArcElement* arc);
/* pen: width measure, line colour, fill colour, style word. */
typedef struct PolygonPen {
  Measurement width;
  uint32_t lineColour;
  uint32_t fillColour;
  uint32_t style;
} PolygonPen;
TARVEX_API int32_t EEL_ConvertPolylineToPolygon(ElementRecord** element, const PolygonPen* pen);
TARVEX_API MplPoint* EEL_DiscretizeCurve(const MplPoint* points, int32_t count, int32_t reserved,
                                         int32_t closed, int32_t* outCount);
/* ==== end Conversions and curves (EEL_) ==== */

/* ==== Dash tables (EGF_) ==== */
TARVEX_API DashRecord* EGF_CreateDashRecord(void);
TARVEX_API DashRecord* EGF_CopyDashRecord(const DashRecord* record);
TARVEX_API void EGF_AppendDashRecord(DashRecord* table, DashRecord* record);
TARVEX_API void EGF_CopyNewDashRecords(DashRecord** table, const DashRecord* source);
TARVEX_API DashRecord* EGF_GetDashRecordByName(DashRecord* table, const char* name);
TARVEX_API DashRecord* EGF_GetDashRecordByStyle(DashRecord* table, int32_t style);
TARVEX_API DashRecord* EGF_DestroyDashTable(DashRecord* table);
/* ==== end Dash tables (EGF_) ==== */

/* ==== Selection frame, handles and clipboard formats (EGF_) ==== */
typedef struct DrawTarget DrawTarget;
/* Side flags of a handle: corners combine two; the rotation centre. */
#define EGF_SIDE_LEFT 1
#define EGF_SIDE_RIGHT 2
#define EGF_SIDE_TOP 4
#define EGF_SIDE_BOTTOM 8
#define EGF_SIDE_CENTRE 16
/* Handle rectangles are display coordinates {left, right, top, bottom}. The
 * handle size s is the width in pixels of the first device context seen
 * divided by 120 (10 before any), the offset m = s / 3. A handle is the
 * square of side s + 1 about the frame's centre, moved outside the frame
 * on each side its flags name. 0, or -1 for a null argument. */
TARVEX_API int32_t EGF_DefineControl(DrawTarget* target, const MplRect* frame, int32_t sides, MplRect* handle);
/* The square of half-size s about a point; answers s. */
TARVEX_API int32_t EGF_DefineCenterControl(DrawTarget* target, const MplPoint* point, MplRect* handle);
/* Reversible drawing (a second call removes what the first drew); the
 * context is left as it was. A rotate handle is drawn for a corner or the
 * centre (16) only. The frame is widened by the margin on every side and
 * drawn in the line style (the fourth argument is not used). */
TARVEX_API void EGF_DrawScaleControl(DrawTarget* target, const MplRect* handle);
TARVEX_API void EGF_DrawRotateControl(DrawTarget* target, const MplRect* handle, int32_t sides);
TARVEX_API void EGF_DrawCenterControl(DrawTarget* target, const MplPoint* point);
TARVEX_API void EGF_DrawFrame(DrawTarget* target, const MplRect* frame, int32_t lineStyle, int32_t unused,
                              int32_t margin);
/* Tests: forget the handle size. */
TARVEX_API void egf_ResetControls(void);
/* Registers the internal format (text 1000) and the proprietary format (the
 * product name) and keeps both; answers the proprietary one. The getters
 * answer 0 before registration. */
TARVEX_API UINT EGF_RegisterProprietaryClipboardFormat(void);
TARVEX_API UINT EGF_GetProprietaryClipboardFormat(void);
TARVEX_API UINT EGF_GetProprietaryClipboardInternalFormat(void);
/* Tests: forget the registered formats. */
TARVEX_API void egf_ResetClipboardFormats(void);
/* ==== end Selection frame, handles and clipboard formats (EGF_) ==== */

/* ==== Drawing layers and elements (EEL_) ==== */
/* What every call of the drawing walk receives: the target, the display
 * block, the two passes (ordinary elements; annotations and icons), the
 * walk's mask, the painted area in work coordinates, the view's map, the
 * layer view, its edit descriptor, the document window and the nesting of
 * the group being drawn. */
typedef struct DrawData {
  DrawTarget* target;
  DisplayBlock* display;
  int32_t ordinaryPass;
  int32_t notesPass;
  uint32_t mask;
  MplRect update;
  const MapRecord* map;
  void* layer;
  EdtDesc* desc;
  void* window;
  int32_t depth; /* groups entered */
} DrawData;
/* Draws the layer as shown in the window (its view's map and colour) into
 * the target, clipped to the display block's clip rectangle (display
 * coordinates, right and bottom included): the top-level visible elements
 * (hotspot groups too when the block shows them), then, on layers of kind
 * 4, 6 and 8, the annotations and icons on top. The clip region and the
 * block's colour override are as before when it returns. 0, or -1 for a
 * null target or block. */
TARVEX_API int32_t EEL_DrwLayer(DrawTarget* target, void* window, void* layer, DisplayBlock* display);
/* Draws one element (a group with its descendants) of the layer with both
 * passes under the same clipping; nothing without a layer or element. */
TARVEX_API int32_t EEL_DrwObject(DrawTarget* target, void* window, void* layer, ElementRecord* element,
                                 DisplayBlock* display);
/* The same for a descriptor of no layer (fuzzing, thumbnails): the tree
 * drawn with the map, the layer colour (254 none) and the layer kind. */
TARVEX_API int32_t eel_DrawTree(DrawTarget* target, EdtDesc* desc, const MapRecord* map, DisplayBlock* display,
                                uint16_t layerColour, int32_t layerKind);
/* The walk's callback (data: a DrawData). */
TARVEX_API int32_t EEL_Callback_DrawObject(void* context, ElementRecord* element, void* data, EnumState* state);
/* ==== end Drawing layers and elements (EEL_) ==== */

/* ==== Edit descriptor and CAD layers (EEL_) ==== */
/* With a null layer the descriptor belongs to no layer (destroy it with
 * eel_DestroyEdtDescData). */
TARVEX_API EdtDesc* EEL_CreateEdtDesc(void* layer, int32_t reserved);
TARVEX_API int32_t EEL_DestroyEdtDesc(void* layer);
/* Destroys a descriptor made without a layer: lists, tree, dashes, CAD layers. */
TARVEX_API void eel_DestroyEdtDescData(EdtDesc* desc);
/* The edit descriptor of a layer or layer view, or null. */
TARVEX_API EdtDesc* eel_GetEdtDesc(void* layerOrView);
/* A count that moves with every edit of the layer's elements (puts,
 * removals, deletions, moves, changed MERs, freed records): what is kept
 * about a layer between draws is out of date once it differs. */
TARVEX_API uint64_t eel_LayerChangeCount(const EdtDesc* desc);
/* Destroy step of an edit descriptor (class 1804). */
TARVEX_API int32_t EEL_DestroyPrivateVectDataObject(void* object);
TARVEX_API int32_t EEL_LoadDefaults(void* layer, void** defaults, int32_t reload);
TARVEX_API int32_t EEL_SaveDefaults(const void* record, int32_t write);
TARVEX_API void* EEL_GetCadLayers(void* layer);
TARVEX_API intptr_t EEL_GetCadLayerProp(void* cadLayer, int32_t id);
TARVEX_API int32_t EEL_SetCadLayerProp(void* cadLayer, int32_t id, intptr_t value);
/* A new CAD layer object (class 1) with the given name and colours, or null. */
TARVEX_API void* eel_CreateCadLayer(const char* name, uint32_t colour, uint32_t forcedColour);
/* ==== end Edit descriptor and CAD layers (EEL_) ==== */

/* ==== Undo, delete and compact (EEL_) ==== */
TARVEX_API int32_t EEL_AddUndoItem(void* layer, int32_t action, ElementRecord* element);
TARVEX_API int32_t EEL_UndoLastAction(void* layerView, Mer* damaged);
TARVEX_API int32_t EEL_RedoLastUndo(void* layerView, Mer* damaged);
TARVEX_API void EEL_FlushUndoList(void* layer);
TARVEX_API void EEL_FlushRedoList(void* layer);
TARVEX_API void EEL_DeleteObject(ElementRecord* element);
TARVEX_API void EEL_UndeleteObject(ElementRecord* element);
TARVEX_API void EEL_DeleteSelectedObjects(void* layerView);
TARVEX_API void EEL_CompactList(void* layerView);
TARVEX_API int32_t EEL_Callback_SetDeletedFlag(void* context, ElementRecord* element, void* data,
                                               EnumState* state);
TARVEX_API int32_t EEL_Callback_DestroyDeletedObject(void* context, ElementRecord* element, void* data,
                                                     EnumState* state);
/* The same operations on a descriptor directly (layer: the layer that
 * unregisters vector objects, may be null). */
TARVEX_API int32_t eel_AddUndoItem(EdtDesc* desc, int32_t action, ElementRecord* element);
TARVEX_API int32_t eel_UndoRedo(EdtDesc* desc, int32_t redo, Mer* damaged, const MapRecord* map);
TARVEX_API void eel_FlushList(UndoItem** list);
TARVEX_API void eel_CompactDesc(EdtDesc* desc, void* layer);
/* ==== end Undo, delete and compact (EEL_) ==== */

/* ==== Selection and transforms (EEL_) ==== */
/* Data of the selection walks: a frame (XWORK, MER order) or null, and 1 to
 * select or 0 to deselect. */
typedef struct SelectData {
  const Mer* frame;
  int32_t select;
} SelectData;
TARVEX_API int32_t EEL_Callback_SetSelectedFlag(void* context, ElementRecord* element, void* data,
                                                EnumState* state);
TARVEX_API void EEL_SelectAll(void* layer);
TARVEX_API void EEL_SelectByFrame(void* layer, const Mer* frame);
TARVEX_API void EEL_SelectObject(void* layer, ElementRecord* element);
TARVEX_API void EEL_DeselectAll(void* layer);
TARVEX_API void EEL_DeselectObject(void* layer, ElementRecord* element);
/* Geometry of an element (a group with its descendants) or of the selection;
 * the selection forms rebuild the root's MER, report to the measurement
 * window and empty the undo and redo lists. followed: the walk goes on over
 * the element's siblings (a replacement made for an arc or ellipse is then
 * left to the walk). */
TARVEX_API int32_t EEL_MoveObject(void* layerView, ElementRecord* element, int32_t dx, int32_t dy);
TARVEX_API int32_t EEL_MoveSelectedObjects(void* layerView, int32_t dx, int32_t dy);
TARVEX_API int32_t EEL_RotateObject(void* layerView, ElementRecord* element, const MplPoint* centre, int32_t angle,
                                    int32_t followed);
TARVEX_API int32_t EEL_RotateSelectedObjects(void* layerView, const MplPoint* centre, int32_t angle,
                                             int32_t followed);
TARVEX_API int32_t EEL_ScaleObject(void* layerView, ElementRecord* element, const MplPoint* origin, double sx,
                                   double sy);
TARVEX_API int32_t EEL_ScaleSelectedObjects(void* layerView, const MplPoint* origin, double sx, double sy);
TARVEX_API int32_t EEL_Callback_MoveObject(void* context, ElementRecord* element, void* data, EnumState* state);
TARVEX_API int32_t EEL_Callback_RotateObject(void* context, ElementRecord* element, void* data, EnumState* state);
TARVEX_API int32_t EEL_Callback_ScaleObject(void* context, ElementRecord* element, void* data, EnumState* state);
/* Point and angle arithmetic (tenths of a degree; arc angles millionths). */
TARVEX_API void EEL_RotatePointByAngle(int32_t angle, const MplPoint* centre, MplPoint* point);
TARVEX_API int32_t EEL_RotateAngleByAngle(int32_t angle, int32_t value);
TARVEX_API int32_t EEL_RotateXAngleByAngle(int32_t angle, int32_t value);
TARVEX_API int32_t EEL_GetAngleFromPoints(const MplPoint* p1, const MplPoint* p2);
/* Seam of the measurement window: the selection and transforms report the
 * element measured (window, element) through this hook; null restores the
 * editing tools' EDT_ObjectMeasure. */
typedef void (*EelMeasureHook)(void* window, ElementRecord* element);
TARVEX_API void eel_SetMeasureHook(EelMeasureHook hook);
/* ==== end Selection and transforms (EEL_) ==== */

/* ==== Copies (EEL_) ==== */
/* A deep copy that belongs to no list, or null. */
TARVEX_API ElementRecord* EEL_CopyObject(ElementRecord* element);
/* A copy for a layer of the kind: elements the kind refuses are left out
 * (skipped set to 1) and groups left empty dropped. */
TARVEX_API ElementRecord* EEL_CopyObjectWithPerms(ElementRecord* element, int32_t layerKind, int32_t* skipped);
/* The same, converted from the source view's coordinates to the target's
 * and adapted to the target layer kind. */
TARVEX_API ElementRecord* EEL_CopyObjectFromElemWithPerms(ElementRecord* element, const MapRecord* sourceMap,
                                                          const MapRecord* targetMap, int32_t layerKind,
                                                          int32_t* skipped);
/* ==== end Copies (EEL_) ==== */

/* ==== Operation permissions (EEL_) ==== */
/* The operation index of an element type (99: none). */
TARVEX_API int32_t EEL_OBJTYPEtoPermsIndex(int32_t type);
/* 1 when the operation may be used now on the layer in the window (mode 1
 * editing, 2 measuring), else 0. */
TARVEX_API int32_t EEL_CheckPermsByIndex(void* window, void* layer, int32_t index, int32_t mode);
/* 1 when the index is usable on a layer of the kind (edit descriptor present),
 * else 0. */
TARVEX_API int32_t eel_PermsAllowKind(int32_t index, int32_t layerKind);
/* ==== end Operation permissions (EEL_) ==== */

/* ==== Common attributes of the selection (EEL_) ==== */
/* The record has the layout of the drawing-tool defaults (ToolPrefs). */
TARVEX_API void EEL_InitParms(void* parms);
TARVEX_API int32_t EEL_GetSelectedObjectsParms(void* layer, void* parms);
TARVEX_API void EEL_SetSelectedObjectsParms(void* layerView, const void* parms);
TARVEX_API int32_t EEL_Callback_GetObjectParms(void* context, ElementRecord* element, void* data,
                                               EnumState* state);
TARVEX_API int32_t EEL_Callback_SetObjectParms(void* context, ElementRecord* element, void* data,
                                               EnumState* state);
/* ==== end Common attributes of the selection (EEL_) ==== */

/* ==== Finding, counting and evaluating (EEL_) ==== */
/* One criterion: a key and a value that is a number, a string or a
 * coordinate as the key says; a list ends with key 0. */
typedef struct FindCriteria {
  int32_t key;
  intptr_t value;
} FindCriteria;
/* The find state of one search. */
typedef struct FindState {
  const FindCriteria* criteria;
  ElementRecord** found;
  int32_t count;
  int32_t capacity;
  int32_t containsHits;
  const MapRecord* map;
} FindState;
/* A null-terminated array of the elements found (free with RMM_Free), or
 * null when none. */
TARVEX_API ElementRecord** EEL_FindObjectByCriteria(void* layerView, const FindCriteria* criteria,
                                                    ElementRecord* start, uint32_t mask);
TARVEX_API int32_t EEL_Callback_MatchCriteria(void* context, ElementRecord* element, void* data,
                                              EnumState* state);
TARVEX_API int32_t EEL_CountAllObjects(void* layer);
TARVEX_API int32_t EEL_CountObjects(void* layer);
TARVEX_API int32_t EEL_CountSelectedObjects(void* layer);
TARVEX_API int32_t EEL_CountUnselectedObjects(void* layer);
TARVEX_API int32_t EEL_CountChildren(GroupElement* group);
TARVEX_API int32_t EEL_Callback_CountObject(void* context, ElementRecord* element, void* data, EnumState* state);
TARVEX_API int32_t EEL_ObjectsPresent(void* layer);
TARVEX_API int32_t EEL_ObjectsSelected(void* layer);
/* The kind bits of one element alone. */
TARVEX_API uint32_t eel_KindBits(const ElementRecord* element);
TARVEX_API uint32_t EEL_EvaluateObject(ElementRecord* element, int32_t deep);
TARVEX_API uint32_t EEL_EvaluateSelectedObjects(void* layer, int32_t deep);
TARVEX_API uint32_t EEL_EvaluateUnselectedObjects(void* layer, int32_t deep);
TARVEX_API int32_t EEL_Callback_EvaluateObject(void* context, ElementRecord* element, void* data,
                                               EnumState* state);
TARVEX_API void EEL_DumpAllObjects(void* layer);
TARVEX_API void EEL_DumpSelectedObjects(void* layer);
TARVEX_API void EEL_DumpUnselectedObjects(void* layer);
TARVEX_API int32_t EEL_Callback_OutputObjectInfoToLog(void* context, ElementRecord* element, void* data,
                                                      EnumState* state);
/* ==== end Finding, counting and evaluating (EEL_) ==== */

/* ==== Groups, hit tests and notes (EEL_) ==== */
TARVEX_API void EEL_SetGroupFlags(GroupElement* group, uint32_t flags);
TARVEX_API int32_t EEL_BindSelectedObjects(void* layerView, uint32_t flags, const char* name);
TARVEX_API int32_t EEL_UnbindSelectedObjects(void* layerView);
/* The same on a descriptor of no layer (fuzzing, tools' scratch trees). */
TARVEX_API int32_t eel_BindSelectedInDesc(EdtDesc* desc, uint32_t flags, const char* name);
TARVEX_API int32_t eel_UnbindSelectedInDesc(EdtDesc* desc);
TARVEX_API int32_t EEL_Callback_MoveToGroup(void* context, ElementRecord* element, void* data, EnumState* state);
TARVEX_API int32_t EEL_PtOnObject(ElementRecord* element, const MplPoint* point, const MapRecord* map);
TARVEX_API int32_t EEL_ObjectInRect(ElementRecord* element, const Mer* rect, const MapRecord* map);
TARVEX_API int32_t EEL_OverrideAnnotationStates(void* layer, int32_t closed);
TARVEX_API int32_t EEL_Callback_SetAnnotationState(void* context, ElementRecord* element, void* data,
                                                   EnumState* state);
/* ==== end Groups, hit tests and notes (EEL_) ==== */

/* ==== Text search and replacement (EEL_) ==== */
/* Search flags. */
#define EEL_SEARCH_IGNORE_CASE 0x1u
#define EEL_SEARCH_WHOLE_WORDS 0x2u
typedef struct TextMatchList TextMatchList;
/* Called with the caller's data and each match (valid during the call). */
typedef void (*TextSearchCallback)(void* data, const TextMatchList* match);
TARVEX_API int32_t EEL_SearchText(void* layerView, ElementRecord* start, const char* pattern, uint32_t flags,
                                  TextSearchCallback callback, void* data);
TARVEX_API int32_t EEL_Callback_TextSearch(void* context, ElementRecord* element, void* data, EnumState* state);
/* A new list (free with RMM_Free) of the pieces of text inside the rectangle
 * spanned by the corners (display coordinates), or null. */
TARVEX_API TextMatchList* EEL_SelectText(void* layerView, ElementRecord* start, uint32_t flags, int32_t x0,
                                         int32_t y0, int32_t x1, int32_t y1);
TARVEX_API uint16_t EEL_ExtractText(char* buffer, int32_t size, void* layerView, ElementRecord* start,
                                    uint32_t flags, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
TARVEX_API int32_t EEL_Callback_TextSelect(void* context, ElementRecord* element, void* data, EnumState* state);
TARVEX_API void EEL_CalcMatchArea(TextMatchList* match, const MapRecord* map);
TARVEX_API void EEL_ReplaceText(TextMatchList* match, const char* text, int32_t length, const MapRecord* map);
TARVEX_API int32_t EEL_SetText(void* layerView, ElementRecord* element, const char* text);
/* ==== end Text search and replacement (EEL_) ==== */

/* ==== Attribute codes and names (EGF_) ==== */
/* The packed colour of palette entry 0 to 15; 254 gives 0x8000000; any
 * other index is returned unchanged. */
TARVEX_API uint32_t EGF_XlatCOLOUR16toRGBCOLOUR(int32_t index);
TARVEX_API const char* EGF_XlatCOLOURtoSTR(uint32_t colour);
TARVEX_API const char* EGF_XlatCOLOUR16toSTR(int32_t index);
TARVEX_API const char* EGF_XlatFSTYLEtoSTR(int32_t code);
TARVEX_API const char* EGF_XlatROPtoSTR(int32_t code);
TARVEX_API const char* EGF_XlatCAPSTYLEtoSTR(int32_t code);
TARVEX_API const char* EGF_XlatJOINSTYLEtoSTR(int32_t code);
TARVEX_API const char* EGF_XlatFILLMODEtoSTR(int32_t code);
TARVEX_API const char* EGF_XlatJUSTtoSTR(int32_t code);
TARVEX_API const char* EGF_XlatDIMSTYLEtoSTR(int32_t code);
TARVEX_API const char* EGF_XlatTYPEFACEtoSTR(uint32_t flags);
TARVEX_API uint32_t EGF_XlatOBJTYPEtoSTRID(int32_t type);
TARVEX_API const char* EGF_XlatOBJTYPEtoSTR(int32_t type);
TARVEX_API const char* EGF_XlatLSTYLEtoSTR(DashRecord* table, int32_t style);
TARVEX_API uint32_t EGF_XlatSTRtoCOLOUR(const char* text);
TARVEX_API int32_t EGF_XlatSTRtoCOLOUR16(const char* text);
TARVEX_API int32_t EGF_XlatSTRtoFSTYLE(const char* text);
TARVEX_API int32_t EGF_XlatSTRtoROP(const char* text);
TARVEX_API int32_t EGF_XlatSTRtoCAPSTYLE(const char* text);
TARVEX_API int32_t EGF_XlatSTRtoJOINSTYLE(const char* text);
TARVEX_API int32_t EGF_XlatSTRtoFILLMODE(const char* text);
TARVEX_API int32_t EGF_XlatSTRtoJUST(const char* text);
TARVEX_API int32_t EGF_XlatSTRtoDIMSTYLE(const char* text);
TARVEX_API int32_t EGF_XlatSTRtoOBJTYPE(const char* text);
TARVEX_API uint32_t EGF_XlatSTRtoTYPEFACE(const char* text);
TARVEX_API int32_t EGF_XlatSTRtoLSTYLE(DashRecord* table, const char* name);
TARVEX_API int32_t EGF_XlatSTRtoTENTHS(const char* text);
TARVEX_API uint32_t EGF_XlatCOLOURtoGUI(uint32_t colour, const DisplayBlock* display);
TARVEX_API uint32_t EGF_XlatCOLOUR16toGUI(int32_t index, const DisplayBlock* display);
TARVEX_API int32_t EGF_XlatLSTYLEtoGUI(int32_t style);
TARVEX_API int32_t EGF_XlatFSTYLEtoGUI(int32_t style);
TARVEX_API int32_t EGF_XlatJUSTtoGUI(int32_t code);
TARVEX_API int32_t EGF_XlatCAPSTYLEtoGUI(int32_t code);
/* bkColour: the current background colour of the device context. */
TARVEX_API int32_t EGF_XlatROPtoGUI(uint32_t bkColour, int32_t code);
TARVEX_API int32_t EGF_XlatTFACEtoGUI_WGT(uint32_t flags);
TARVEX_API int32_t EGF_XlatTFACEtoGUI_FACE(uint32_t flags);
TARVEX_API int32_t EGF_XlatTFACEtoGUI_ULN(uint32_t flags);
TARVEX_API int32_t EGF_XlatTFACEtoGUI_STRK(uint32_t flags);
TARVEX_API void EGF_ClearColourTable(void);
TARVEX_API void EGF_ValidateFONT(const char* face);
TARVEX_API int32_t EGF_ValidateLSTYLE(int32_t value);
TARVEX_API int32_t EGF_ValidateFSTYLE(int32_t value);
TARVEX_API int32_t EGF_ValidateROP(int32_t value);
TARVEX_API int32_t EGF_ValidateCAP(int32_t value);
TARVEX_API int32_t EGF_ValidateJOIN(int32_t value);
TARVEX_API int32_t EGF_ValidateJUST(int32_t value);
TARVEX_API int32_t EGF_ValidateDIM(int32_t value);
TARVEX_API int32_t EGF_ValidateAREATOOL(int32_t value);
TARVEX_API int32_t EGF_ValidateORTHO(int32_t value);
TARVEX_API uint32_t EGF_ValidateFACE(uint32_t value);
/* ==== end Attribute codes and names (EGF_) ==== */

/* ==== Attribute checks (EGF_) ==== */
/* The colour when below 0x1000000, else 0xFFFFFF. */
TARVEX_API uint32_t EGF_ValidateRGB(uint32_t colour);
/* Keeps a measure of unit 0, 1, 2, 3, 5, 6 or 7, else sets unit 1 and value
 * 0.0; answers the unit (0 after a reset). */
TARVEX_API uint32_t EGF_ValidateMEAS(Measurement* measure);
/* ==== end Attribute checks (EGF_) ==== */

/* ==== Drawing modes, pens and brushes (EGF_) ==== */
/* What the drawing functions draw into: the device context and the clip
 * region currently selected into it (kept by the layer drawing and by mask
 * elements; null: none). */
typedef struct DrawTarget {
  HDC dc;
  void* clipRegion;
} DrawTarget;
/* The state one mode call changed, freed by EGF_ResetMode: the pen made and
 * the one selected before, the brush made and the one before, the
 * background mode and raster operation before, the polygon fill mode before
 * (0 when unchanged), the bitmap of a pattern brush, and the text colour
 * before when a hatch set it. */
typedef struct DrawMode {
  void* penMade;
  void* penBefore;
  void* brushMade;
  void* brushBefore;
  int32_t bkModeBefore;
  int32_t ropBefore;
  int32_t fillModeBefore;
  void* bitmap;
  uint32_t textColourBefore;
  int32_t textColourSet;
} DrawMode;
/* A text match: the four XWORK corners of the matched text, the text or
 * formatted-text element, and the match's offset and length in its text. */
typedef struct TextMatch {
  MplPoint corners[4];
  ElementRecord* element;
  uint16_t offset;
  uint16_t length;
} TextMatch;
/* A match list: count records (callers allocate room for all of them). */
typedef struct TextMatchList {
  uint16_t count;
  TextMatch matches[1];
} TextMatchList;
/* Select the pen, brush, raster operation, background and fill mode of an
 * outline or a fill; null when the record cannot be allocated (nothing is
 * selected then). */
TARVEX_API DrawMode* EGF_SetOutlineMode(DrawTarget* target, int32_t width, uint32_t colour, int32_t rop,
                                        int32_t lineStyle, const DisplayBlock* display);
TARVEX_API DrawMode* EGF_SetFillMode(DrawTarget* target, int32_t width, uint32_t lineColour, uint32_t fillColour,
                                     int32_t lineStyle, int32_t fillStyle, const DisplayBlock* display);
/* Puts the context back as it was and frees the record (null: nothing). */
TARVEX_API void EGF_ResetMode(DrawTarget* target, DrawMode* mode);
/* Highlights the matches translucently in the colour; 0, or -1 when nothing
 * could be drawn. */
TARVEX_API int32_t EGF_DrawMatch(DrawTarget* target, const DisplayBlock* display, const MapRecord* map,
                                 const TextMatchList* matches, uint32_t colour);
/* Appends the matched texts to the buffer (when given, no terminator); the
 * sum of their lengths. */
TARVEX_API uint16_t EGF_MatchGetText(const TextMatchList* matches, char* buffer);
/* ==== end Drawing modes, pens and brushes (EGF_) ==== */

/* ==== Drawing the element classes (EGF_) ==== */
/* Containment codes handed to the per-class routines. */
#define EGF_DRAW_PARTLY 1
#define EGF_DRAW_INSIDE 2
/* Pattern set-up flags. */
#define EGF_DASH_XWORK 0x1u
#define EGF_DASH_NOFIT 0x2u
#define EGF_DASH_CLOSED 0x4u
/* Prepares the dash pattern of a line style for an element of the given
 * length (display units, or XWORK with EGF_DASH_XWORK) for the following
 * EGF_DrwPolylineSegments calls; 0 with a pattern, 1 solid. The second name
 * is the one the editing tools use. */
TARVEX_API int32_t EGF_SetTVLineStyle(int32_t style, int64_t length, DashRecord* table, const MapRecord* map,
                                      uint32_t flags);
TARVEX_API int32_t EGF_SetIMLineStyle(int32_t style, int64_t length, DashRecord* table, const MapRecord* map,
                                      uint32_t flags);
/* Draws a point list (XWORK with an XWORK pattern, else display) with a
 * width (XWORK), the current dash pattern, caps and joins; 0, or -1. */
TARVEX_API int32_t EGF_DrwPolylineSegments(DrawTarget* target, const MplPoint* points, int32_t count, int32_t width,
                                           uint32_t colour, int32_t rop, int32_t cap, int32_t join, void* cadLayer,
                                           const MapRecord* map, const DisplayBlock* display);
/* An arc through the polyline engine (reserved: 0). */
TARVEX_API int32_t EGF_ArcPrimitive(DrawTarget* target, ElementRecord* arc, DashRecord* table, void* cadLayer,
                                    int32_t reserved, const MapRecord* map, const DisplayBlock* display);
/* The per-class routines of the element drawing: the element with the
 * layer's dash table, its CAD layer object (or null), the view map, the
 * display record and the containment code. 0, or -1 when nothing could be
 * drawn. */
typedef int32_t (*EgfDrawProc)(DrawTarget* target, ElementRecord* element, DashRecord* table, void* cadLayer,
                               const MapRecord* map, const DisplayBlock* display, int32_t containment);
TARVEX_API int32_t EGF_DrwLine(DrawTarget* target, ElementRecord* element, DashRecord* table, void* cadLayer,
                               const MapRecord* map, const DisplayBlock* display, int32_t containment);
TARVEX_API int32_t EGF_DrwArc(DrawTarget* target, ElementRecord* element, DashRecord* table, void* cadLayer,
                              const MapRecord* map, const DisplayBlock* display, int32_t containment);
TARVEX_API int32_t EGF_DrwArrow(DrawTarget* target, ElementRecord* element, DashRecord* table, void* cadLayer,
                                const MapRecord* map, const DisplayBlock* display, int32_t containment);
TARVEX_API int32_t EGF_DrwPolyline(DrawTarget* target, ElementRecord* element, DashRecord* table, void* cadLayer,
                                   const MapRecord* map, const DisplayBlock* display, int32_t containment);
TARVEX_API int32_t EGF_DrwPolygon(DrawTarget* target, ElementRecord* element, DashRecord* table, void* cadLayer,
                                  const MapRecord* map, const DisplayBlock* display, int32_t containment);
TARVEX_API int32_t EGF_DrwEllipse(DrawTarget* target, ElementRecord* element, DashRecord* table, void* cadLayer,
                                  const MapRecord* map, const DisplayBlock* display, int32_t containment);
TARVEX_API int32_t EGF_DrwText(DrawTarget* target, ElementRecord* element, DashRecord* table, void* cadLayer,
                               const MapRecord* map, const DisplayBlock* display, int32_t containment);
TARVEX_API int32_t EGF_DrwAnnotn(DrawTarget* target, ElementRecord* element, DashRecord* table, void* cadLayer,
                                 const MapRecord* map, const DisplayBlock* display, int32_t containment);
TARVEX_API int32_t EGF_DrwIcon(DrawTarget* target, ElementRecord* element, DashRecord* table, void* cadLayer,
                               const MapRecord* map, const DisplayBlock* display, int32_t containment);
TARVEX_API int32_t EGF_DrwPaste(DrawTarget* target, ElementRecord* element, DashRecord* table, void* cadLayer,
                                const MapRecord* map, const DisplayBlock* display, int32_t containment);
/* One advance per byte of the text (unit 7), tabs to 5 blank widths. */
TARVEX_API void EGF_CalcTextWids(const char* text, const TextAttributes* attr, const MapRecord* map,
                                 float* widths);
/* Replaces oldLength bytes at position by newLength bytes of newText; 0. */
TARVEX_API int32_t EGF_TextReplace(ElementRecord* text, int32_t position, int32_t oldLength, const char* newText,
                                   int32_t newLength);
/* The four XWORK corners of count characters from first (left-top,
 * right-top, right-bottom, left-bottom); 0, or -1. */
TARVEX_API int32_t EGF_CalcTextRect(ElementRecord* text, int32_t first, int32_t count, const MapRecord* map,
                                    MplPoint* corners);
/* Test seam: the mode functions' record allocation fails for the next n
 * calls (0 ends it). */
TARVEX_API void egf_FailModeAllocations(int32_t n);
/* Test seam: layer draws cull elements by their stored MER before any other
 * work on them (1, the default) or leave every element to the MER test of
 * the drawing step (0). */
TARVEX_API void egf_SetCulling(int32_t on);
/* Test seam: whether layer draws look up their elements in the layer's
 * spatial index (0 never, 1 for large layers and small painted areas, the
 * default, 2 whenever the walk allows); how many indexes were built so far
 * and how many elements the last indexed draw visited. */
TARVEX_API void egf_SetDrawIndex(int32_t mode);
TARVEX_API void egf_DrawIndexStats(uint64_t* builds, uint32_t* lastCandidates);
/* Tests: the drawing caches and switches as at load (culling on, the draw
 * index's mode and counters, the polyline engine's pattern state and
 * converted clip). */
TARVEX_API void egf_ResetCaches(void);
/* ==== end Drawing the element classes (EGF_) ==== */

TARVEX_EXTERN_C_END

#endif
