// Shared state of the view library: the document window records it made,
// what it keeps beside each (painting, closing, layers that failed to
// load), the window classes and the reference window. One struct with a
// reset, as every module of the system keeps its state.
#ifndef TARVEX_VIEWLIB_INTERNAL_H
#define TARVEX_VIEWLIB_INTERNAL_H

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tarvex23.h"
#include "tarvexplat.h"

namespace tarvex::viw {

// Frame message number and the code of the drawing time.
constexpr UINT kFrameMessage = 2224;
constexpr WPARAM kFramePaintTime = 61;

// Redraw codes.
constexpr int32_t kRedrawData = 1034;
constexpr int32_t kRedrawDisplay = 1035;
constexpr int32_t kRedrawColours = 1036;
constexpr int32_t kRedrawLayers = 1042;
constexpr int32_t kRedrawSampling = 1045;

// What the library keeps beside a window record of its own.
struct WindowExtra {
  bool external = false;         // made by VIW_CreateDocwin for a client's window
  bool kept = false;             // its destroy step kept the block
  bool closing = false;          // its window is being destroyed
  int painting = 0;              // nesting of paints under way
  HWND mdiClient = nullptr;
  uint64_t order = 0;            // creation order (tiling)
  std::unordered_set<void*> failedLayers;  // layers that did not load (logged once)
};

struct State {
  std::string viewClass = "Tarvex:ViewChild";
  std::string refViewClass = "Tarvex:RefView";
  std::string referenceClass = "Tarvex:ReferenceClass";
  std::unordered_map<DocwinData*, WindowExtra> windows;  // records of our own
  uint64_t nextOrder = 1;
  HWND referenceWindow = nullptr;  // shown reference window, or null
  RefDocwinData* reference = nullptr;  // its record
  bool refLock = false;
  bool recording = false;          // the calls below are recorded (tests)
  std::vector<ViwCall> calls;
};

State& state();

// The record of ours that a window object or window handle names; null for
// anything else (never read through an unknown pointer).
DocwinData* recordOf(const void* windowOrObject);
DocwinData* recordOfWindow(HWND window);
WindowExtra* extraOf(DocwinData* record);

// Window life (windows.cpp).
DocwinData* newRecord(HWND window, bool external);
int32_t showDocument(DocwinData* record, void* document);
// Shows the page in the window, its view laid out for the client area by
// the zoom mode given, or by the view's own zoom mode and scale with
// kKeepZoom (a fitting mode fits again, a factor keeps its scale).
constexpr int32_t kKeepZoom = -1;
int32_t showPage(DocwinData* record, void* page, int32_t zoomMode);
void windowDestroyed(DocwinData* record);
// The status bar's page and layer fields show where the window stands when
// it is the active document window: the current page's number and the name
// of the page's active layer (the edit layer, else the active raster layer;
// none gives the bar's placeholder).
void showWhereabouts(DocwinData* record);
// The same fields once no document window is active: empty page, placeholder.
void clearWhereabouts();
void releaseRecord(DocwinData* record);
int32_t clientSize(HWND window, int* width, int* height);
// The window's client rectangle (property 124) becomes a display area of
// width x height pixels: {0, width, 0, height} in window coordinates, the
// right and bottom edges exclusive as Windows keeps them, so that
// MPL_WINtoDISP makes the display area {0, width - 1, 0, height - 1} of it.
// A view the document manager makes later for any page of the window clips
// to it. An empty size leaves the last one.
void noteClientArea(DocwinData* record, int width, int height);
// Sets the page view's map for a display area of width x height pixels by
// the zoom mode and scale (VDS_SetMap); the window's client rectangle and
// the view's clip rectangle become that area first, so the view draws,
// prints and saves what the window shows whether or not it was ever
// painted. VDS_SetMap's result, or -1.
int32_t fitDisplay(DocwinData* record, void* page, void* view, int32_t zoomMode, float scale, int width, int height);
bool registerClasses();

// Painting (paint.cpp).
int32_t paintPage(void* owner, void* page, HDC dc, int width, int height, bool inverted, WindowExtra* extra);
// Keeps the page position under the pointer (a window point) in the detail
// window's record, unless the detail is pinned, and repaints the detail.
void noteDetailPoint(DocwinData* r, POINT at);
// The detail window's record, or null; the window point of a page point of
// the window's page (through its first layer's map).
const DetailRecord* detailRecord(HWND detail);
POINT windowPointOfPage(DocwinData* r, MplPoint page);
int32_t paintWindow(DocwinData* record, HDC dc);
int32_t makeBitmap(DocwinData* record);
void freeBitmap(DocwinData* record);
void invalidate(DocwinData* record, int32_t code);
void* pageViewOf(void* owner, void* page);
bool isRasterKind(uint32_t kind);
bool isVectorKind(uint32_t kind);
int32_t loadLayers(void* page, WindowExtra* extra);

// Commands and zoom (commands.cpp).
LRESULT command(DocwinData* record, WPARAM id);
int32_t zoom(DocwinData* record, int32_t mode, float scale);
// The reference window stops showing the page of a window that goes (it
// would paint a page that its document no longer holds).
void referenceLetGo(DocwinData* record);
// The same, with a window point that keeps its page point when the scale
// is set (mode 2); a view zoomed by a scale is kept over the page.
int32_t zoomAbout(DocwinData* record, int32_t mode, float scale, const POINT* pointer);
// Scroll ranges of the window: none while the whole page shows.
void updateScrollBars(DocwinData* record);

// The layer commands (layers.cpp): true when the id is one, with what it
// did (1 done, 0 nothing) in done.
bool layerCommand(DocwinData* record, WPARAM id, LRESULT* done);

// Page utilities (changes.cpp).
int32_t runUtility(DocwinData* record, int32_t operation, void (*fill)(MergeDocwinData*, const void*),
                   const void* data);

}  // namespace tarvex::viw

#endif
