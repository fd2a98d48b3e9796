// Shared helpers of the editing tools: where a document window keeps its
// tool state, edit layer, map and display block, the window's device
// context for feedback drawing, saturated coordinate arithmetic, and the
// entry points the tool message procedure, the dispatch and the tool
// families call in each other.
#ifndef TARVEX_TOOLS_INTERNAL_H
#define TARVEX_TOOLS_INTERNAL_H

#include <cstdint>

#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex06.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_commands.h"
#include "tarvexplat.h"

namespace tarvex::edt {

constexpr int32_t kXwork = 4096;  // XWORK units in one work unit
constexpr int32_t kEscape = 27;

// A coordinate computed in 64 bits, saturated to 32 bits.
inline int32_t sat32(int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}
// A double saturated to 32 bits (NaN gives 0).
inline int32_t satd(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// The document window object registered for the reference, or null.
void* windowObject(const GuiRef* ref);
// The tool state of a window object, or null.
ToolTemplate* templateOf(void* window);
// The page shown, its active edit layer, a layer's map, the page's display
// block; each null when missing.
void* pageOf(void* window);
void* editLayerOf(void* window);
MapRecord* mapOf(void* window, void* layer);
DisplayBlock* displayOf(void* window);
// The layer whose map stands in for the tools: the layer given, else the
// first layer of the page.
void* mapLayer(void* window, void* layer);
// The edit descriptor of a layer, or null.
EdtDesc* descOf(void* layer);
// True when the layer is the window's active edit layer.
bool isEditLayer(void* window, void* layer);

// The window's device context: the reference's own when set, else one taken
// for the scope.
class WindowDc {
 public:
  explicit WindowDc(const GuiRef* ref);
  ~WindowDc();
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC dc() const { return dc_; }

 private:
  HWND window_ = nullptr;
  HDC dc_ = nullptr;
  bool owned_ = false;
};

// Event dispatch (dispatch.cpp).
int32_t toolDispatch(GuiRef* ref, void* layer, const ToolEvent& event, DisplayBlock* display);

// Feedback and snapping (sketch.cpp).
void drawSketch(GuiRef* ref, void* layer, ToolTemplate* t, DisplayBlock* display);
void snapToGrid(MplPoint* point, const MapRecord* map, const DisplayBlock* display);
void orthogonal(MplPoint* point, const MplPoint& anchor, const DisplayBlock* display);
void capture(const GuiRef* ref);
void release();
void moveMarker(GuiRef* ref, void* layer, MplPoint displayPoint);
void showMarker(GuiRef* ref, void* layer);
void hideMarker(GuiRef* ref, void* layer);
void drawGrid(GuiRef* ref, void* layer, DisplayBlock* display);
void drawThickLine(HDC dc, MplPoint a, MplPoint b, int64_t width, const MapRecord* map, const DisplayBlock* display);
// The marker's position of an XWORK point: to display, centred on its pixel.
MplPoint markerPoint(const MplPoint& xwork, const MapRecord* map);

// Tool defaults (defaults.cpp).
void* elementDefaults(void* layer);
const Measurement* defaultsBlockWidth(void* layer, int32_t type);
void copyToolDefaults(ToolTemplate* t, void* layer);

// Tool selection and cursors (select.cpp).
int32_t setCursorState(GuiRef* ref, void* layer, int32_t state);
void applyCursor(GuiRef* ref, void* layer, int32_t state);
void endTool(GuiRef* ref, void* layer);
int32_t toolToggle(GuiRef* ref, void* layer, int32_t command);

// Measuring (measure.cpp).
void clearRows(ToolTemplate* t);
void setUpRows(ToolTemplate* t);
void updateRows(ToolTemplate* t);

// Line-family tools (tools/handlers/line_family.cpp): begin, move, end, key.
struct Family {
  void (*begin)(GuiRef*, void*, DisplayBlock*, int32_t button);
  void (*move)(GuiRef*, void*, DisplayBlock*);
  void (*end)(GuiRef*, void*, DisplayBlock*, int32_t button);
  void (*key)(GuiRef*, void*, DisplayBlock*, int32_t key);
};
const Family* lineFamily(int32_t type);

// Selection feedback and transforms (selframe.cpp). The selection count:
// 0 none, 1 one, 2 several selected top-level elements.
int32_t selectionCount(void* layer);
// Draws the selection's frames and handles (a second call removes them).
void selectionFeedback(GuiRef* ref, void* layer);
// Draws a frame round one element (a second call removes it).
void elementFrame(GuiRef* ref, void* layer, ElementRecord* element);
// Invalidates the window area of an XWORK MER.
void invalidateXwork(GuiRef* ref, void* layer, const Mer& mer);
// The display sides of a handle as the work sides of the view's rotation
// code (0 for an unknown code).
int32_t workSides(int32_t rotationCode, int32_t sides);
struct ScaleFactors {
  double x;
  double y;
  MplPoint anchor;
};
// The factors and anchor that drag the work sides of the MER by (dx, dy).
ScaleFactors scaleFactors(const Mer& mer, int32_t dx, int32_t dy, int32_t sides);
void moveSelection(GuiRef* ref, void* layer, int32_t dx, int32_t dy);
void scaleSelection(GuiRef* ref, void* layer, int32_t dx, int32_t dy, int32_t handle);
void rotateSelection(GuiRef* ref, void* layer, MplPoint centre, int32_t angle);

// The selection tool (tools/handlers/selection.cpp): its event handler,
// the rotation centre recomputed from the selection, and its module state
// reset.
int32_t selectionTool(GuiRef* ref, void* layer, const ToolEvent& event, DisplayBlock* display);
void recomputeCentre(GuiRef* ref, void* layer);
void resetSelectionTool();

// The selection commands (tools/handlers/selection_commands.cpp).
int32_t selectionCommand(GuiRef* ref, void* layer, int32_t command, DisplayBlock* display);
void selectionCountText(void* layer);

// The polyline, polygon and freehand families (tools/handlers/polylines.cpp).
const Family* manyPointFamily(int32_t type);

// The dimension tool of a kind 0, 1 or 2 (tools/handlers/dimension.cpp).
const Family* dimensionFamily(int32_t kind);

// The text and annotation tools (tools/handlers/text_tools.cpp): their
// families, the end of in-place typing (every tool change), the typing
// key (0), and the text entry dialog on a text or annotation element
// without the blank rule (the dialog's answer).
const Family* textFamily();
const Family* annotationFamily();
void endTyping(GuiRef* ref, void* layer);
int32_t typingKey(GuiRef* ref, void* layer, const ToolEvent& event, DisplayBlock* display);
int32_t editTextElement(GuiRef* ref, ElementRecord* element);

// Hotspots (tools/handlers/hotspots.cpp): a hotspot group placed round a
// drawn outline (null when none), bound to the selection, its data edited
// (the dialog's answer), the highlight steps of the layer pass, the click
// activation and hover feedback of a layer (results as the layer pass
// takes them), the filter in front of the hotspot tools (1: the tool goes
// on), and the highlight state reset.
ElementRecord* placeHotspot(GuiRef* ref, void* layer, int32_t shape, const ElementRecord* outline,
                            DisplayBlock* display);
int32_t bindHotspot(GuiRef* ref, void* layer, DisplayBlock* display);
int32_t editHotspotData(GuiRef* ref, HotspotDataElement* data, bool singleLine);
void layerPassHotspots(GuiRef* ref, void* window, const ToolEvent& event);
int32_t clickActivation(GuiRef* ref, void* layer, DisplayBlock* display);
int32_t hoverFeedback(GuiRef* ref, void* layer, DisplayBlock* display);
int32_t hotspotFilter(GuiRef* ref, void* layer, const ToolEvent& event, DisplayBlock* display);
void resetHotspots();
// The highlight range of the press in progress, and its end.
int32_t hotspotRange();
void endHotspotPress();

// The symbol and icon tools (tools/handlers/symbols.cpp): the symbol family (begin and end
// act for mode 1, the key for Escape) and its idle-sketch timer.
const Family* symbolFamily();
// The icon tool (icons and icon hotspots): begin and end for mode 1.
const Family* iconFamily();
int32_t symbolTimerEvent(GuiRef* ref, void* layer, DisplayBlock* display);
// The session's active symbol layer (with a drawing), or null; its drawing
// copied into the layer's coordinates in the window (null when none).
void* activeSymbolLayer();
ElementRecord* copySymbol(void* window, void* layer, void* symbol, int32_t* skipped);
// The selection of the layer saved as a symbol file the user names: 0 done
// or nothing to do, -1 failed (logged); and the kept symbol folder reset.
int32_t saveSelectionAsSymbol(GuiRef* ref, void* layer);
void resetSymbols();

// The raster cut, copy and paste tools (tools/handlers/raster_tools.cpp):
// the paste family (begin and end act for mode 1, the key for Escape) and
// its idle-sketch timer; the paste preparation (1 ready, 0 not); the pasted
// layer dropped; an area's raster, picture and texts to the clipboard (the
// cut element stored, or null; the caller records undo and dirty flag);
// the selection to the clipboard (a cut deletes it).
const Family* pasteFamily();
int32_t pasteTimerEvent(GuiRef* ref, void* layer, DisplayBlock* display);
int32_t preparePaste(GuiRef* ref, void* layer);
void destroyPastedLayer(ToolTemplate* t);
ElementRecord* rasterArea(GuiRef* ref, void* layer, int32_t command, DisplayBlock* display);
void selectionToClipboard(GuiRef* ref, void* layer, int32_t command, DisplayBlock* display);
// The undo item and dirty flag of a cut element (nothing for null).
void recordCut(void* layer, ElementRecord* cut);

// OCR of a page rectangle of the window (proc.cpp).
int32_t ocrRegion(void* window, const MplRect* rect);

}  // namespace tarvex::edt

#endif
