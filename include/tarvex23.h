/* The view library (tarvex23): the document windows ("Tarvex:ViewChild"),
 * the reference view and the reference window in which pages are shown. It
 * makes the document window objects (class 1536, DocwinData), paints their
 * pages with the pipeline and the element engine, zooms, pages, changes and
 * saves the documents they show. Exports VIW_ and, for tests, viw_. */
#ifndef TARVEX23_H
#define TARVEX23_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Window procedures and classes (VIW_) ==== */
/* Procedures of "Tarvex:ViewChild" (document windows), "Tarvex:RefView"
 * (the reference view) and "Tarvex:ReferenceClass" (the reference window). */
TARVEX_API LRESULT VIW_ViewWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
TARVEX_API LRESULT VIW_RefWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
TARVEX_API LRESULT VIW_ReferenceWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/* The class names the frame registered (null or empty keeps the default);
 * 0. */
TARVEX_API int32_t VIW_SetViewClass(const char* className);
TARVEX_API int32_t VIW_SetRefClass(const char* className);
/* The class name of document windows. */
TARVEX_API const char* VIW_GetViewClass(void);
/* A frame command the frame did not handle, for the window: as WM_COMMAND. */
TARVEX_API LRESULT VIW_ViewWndCommand(HWND window, int32_t command, HWND control, int32_t notification);
/* 1 when the message of an external document window (one made by
 * VIW_CreateDocwin) was handled, else 0. */
TARVEX_API int32_t VIW_ExtWindProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/* ==== end Window procedures and classes (VIW_) ==== */

/* ==== Window life (VIW_) ==== */
/* One document window (an MDI child of the client) per document of the
 * node or object list: its object (class 1536), first page current, view
 * fitted, layers shown, numbered and titled. The object list of the new
 * window objects (the caller drops the list, not the objects), or null. */
TARVEX_API void* VIW_NewDocumentWindows(HWND mdiClient, void* nodeOrList, int32_t workspace);
/* A document window object for a client's own window: 0 and *out, or -1. */
TARVEX_API int32_t VIW_CreateDocwin(HWND clientWindow, void** out);
/* Shows the document in a window made by VIW_CreateDocwin, or in a
 * document window whose record was destroyed while the window stayed (the
 * window then gets a new record, with a new id): 0, or -1. */
TARVEX_API int32_t VIW_Initialize(HWND window, void* document);
/* Closes a document window, asking to save unsaved changes of its document
 * when it is the document's last window: 0, or -1 when it stays open. */
TARVEX_API int32_t VIW_CloseWindow(HWND window, void* windowRecord);
/* Closes the content of a document window that is to show another document:
   asks to save unsaved changes as closing the window would, but keeps the
   window. -1 when the user cancels or the save fails, else 0. */
TARVEX_API int32_t viw_CloseContent(HWND window, void* windowRecord);
/* Destroy steps of class 1536 and 1537 objects: nonzero keeps the block
 * (its window still exists; the block goes when the window is destroyed). */
TARVEX_API int32_t VIW_Cleanup(void* windowObject);
TARVEX_API int32_t VIW_RefCleanup(void* windowObject);
/* Tiles the MDI client's document windows as horizontal (stacked) or
 * vertical strips of equal size: 0, or -1. */
TARVEX_API int32_t VIW_TileStrips(HWND mdiClient, HWND frame);
TARVEX_API int32_t VIW_TileVerticalStrips(HWND mdiClient, HWND frame);
/* Shows the reference window, or hides it when shown: 0, or -1. */
TARVEX_API int32_t VIW_ReferenceWin(HWND frame, HWND mdiClient);
/* 1 locks the reference window (it no longer follows the active window). */
TARVEX_API int32_t VIW_SetRefLock(int32_t lock);
/* Property of a reference window object: 107 its page, 109 its window,
 * 102 its GuiRef, 1536 the document window it follows; else 0. */
TARVEX_API intptr_t VIW_RefGetProperty(void* windowObject, int32_t property);
/* Renews the title: the document's title, ":n" for window n > 1, "*" when
 * the page has unsaved changes. 0, or -1. */
TARVEX_API int32_t VIW_SetWindowText(void* window);
/* ==== end Window life (VIW_) ==== */

/* ==== Display (VIW_) ==== */
/* Redraws the window. Codes: 0 and 1034 data changed, 1035 display
 * settings (the view is laid out again by its zoom mode and scale: a
 * fitting mode fits the window again, the others keep their scale), 1036
 * colours or inversion, 1042 page, layers or permissions, 1045 sampling.
 * 0, or -1 for no window. */
TARVEX_API int32_t VIW_UpdateWindow(void* window, int32_t code);
/* Shows the window's current page (property 107), fitted. 0, or -1. */
TARVEX_API int32_t VIW_DisplayComponent(void* window);
/* Shows or hides a layer (view property 11) and redraws. 0, or -1. */
TARVEX_API int32_t VIW_ShowLayer(void* window, void* layer);
TARVEX_API int32_t VIW_HideLayer(void* window, void* layer);
/* Refreshes the layer list of the page shown (a redraw of the window). */
TARVEX_API int32_t VIW_UpdateLayersWin(void* window, void* page);
/* Applies the colour state (1: inverted) of the page view to the window. */
TARVEX_API int32_t VIW_SetColours(HWND window, int32_t colourState, void* pageView);
/* (Re)makes the window's display bitmap in its client size: 0, or -1. */
TARVEX_API int32_t VIW_CreateBmap(void* window, int32_t flag);
/* The detail window's record, kept at VIW_DETAIL_RECORD_OFFSET of its
 * window: the zoom factor, the scale, four words for the view library (1
 * once a pointer position is kept, its page x and y, unused) and the pin
 * flag (the kept position stays while it is set). */
typedef struct DetailRecord {
  float zoomFactor;
  float scale;
  int32_t view[4];
  int32_t pinned;
} DetailRecord;
#define VIW_DETAIL_RECORD_OFFSET 8
/* Paints the detail window when there is one: the area around the last
 * page position of the pointer over a document window (the active window's
 * centre before one is known) of the active document window as it shows
 * it, enlarged pixel by pixel by the record's scale. 0, or -1. */
TARVEX_API int32_t VIW_DetailPaint(void);
/* Fits the view to a window of the size (the window's descriptor may be 0):
 * 0, or -1. */
TARVEX_API int32_t VIW_ChangeWindow(HWND window, void* descriptor, int32_t width, int32_t height);
/* Rescales the view so that the display rectangle (display coordinates)
 * fills the window (mode 2): 0, or -1. */
TARVEX_API int32_t VIW_ChangeScale(intptr_t unused, void* windowData, int32_t mode, intptr_t unused2,
                                   const MplRect* displayRect);
/* One scroll step of a bar (SB_HORZ or SB_VERT) by action 0 line up, 1
 * line down, 2 page up, 3 page down; *offset the pixels moved. 0, or -1. */
TARVEX_API int32_t VIW_ScrollBarAdjust(int32_t bar, int32_t action, int32_t unused, void* windowData, int32_t* offset);
/* Draws the current view into a memory context with a compatible bitmap,
 * or a metafile context: 0, or -1. */
TARVEX_API int32_t VIW_OleRenderBitmap(void* window, HDC memoryDc);
TARVEX_API int32_t VIW_OleRenderMetafile(void* window, HDC metafileDc);
/* ==== end Display (VIW_) ==== */

/* ==== Layer and page changes (VIW_) ==== */
/* Appends an empty layer of the kind (2-8, with an edit descriptor) to the
 * page: 0, or -1. */
TARVEX_API int32_t VIW_NewLayer(void* window, void* page, int32_t kind);
/* The layer attributes dialog (later: answers 0 and changes nothing). */
TARVEX_API int32_t VIW_LayerAttributes(void* window, int32_t unused);
/* Appends a layer read from the file (identifier: the document's, up to 80
 * bytes, may be null): 0, or -1 (nothing added). */
TARVEX_API int32_t VIW_ImportElement(void* window, void* page, const char* identifier, const FileSpec* file,
                                     int32_t kind, int32_t referenceKind);
/* The page utilities on the window's page: 0 on success, nonzero on
 * failure. */
TARVEX_API int32_t VIW_PageDespeckle(void* window, int32_t speckleSize);
TARVEX_API int32_t VIW_PageDeskew(void* window, float angle);
TARVEX_API int32_t VIW_PageResizeUtil(void* window, double vertical, double ratio);
TARVEX_API int32_t VIW_PageRasterUtil(void* window, int32_t xResolution, int32_t yResolution, int32_t mode,
                                      int32_t value1, int32_t value2);
TARVEX_API int32_t VIW_PageCrop(void* window, const MplRect* pageRect);
/* ==== end Layer and page changes (VIW_) ==== */

/* ==== Saving and check-in (VIW_) ==== */
/* Nonzero when a record under the root (or the root) is new or modified. */
TARVEX_API int32_t VIW_DetermineChange(void* root);
/* Saves the node as prepared (TSL_PrepareObjectForSave) in mode 2 (the
 * written file becomes the node's) or 3 (a copy): 0 saved, -2 declined,
 * -1 failed. */
TARVEX_API int32_t VIW_SaveDocument(void* window, void* node, int32_t mode);
/* Saves the window's document (every window's with mode 0) and tells the
 * frame: nonzero on success. */
TARVEX_API int32_t VIW_CheckIn(HWND mdiClient, void* window, int32_t mode);
/* Checks in every open document; the three values of the set dialog are
 * kept for the database (none here). Nonzero on success. */
TARVEX_API int32_t VIW_CheckInSet(intptr_t value1, intptr_t value2, intptr_t value3);
/* ==== end Saving and check-in (VIW_) ==== */

/* ==== Tests (viw_) ==== */
/* Closes every window the library made and forgets its state. */
TARVEX_API void viw_ResetState(void);
/* The number of live document window objects the library holds. */
TARVEX_API int32_t viw_WindowCount(void);
/* Recording of the redraws and colour changes asked of the library: kind 1
 * VIW_UpdateWindow (window, value the hint), kind 2 VIW_SetColours (window
 * handle as window, value the colour state, the page view). Starting
 * clears the record; the calls recorded (at most capacity copied out). */
typedef struct ViwCall {
  int32_t kind;
  void* window;
  int32_t value;
  void* pageView;
} ViwCall;
TARVEX_API void viw_RecordCalls(int32_t on);
TARVEX_API int32_t viw_RecordedCalls(ViwCall* out, int32_t capacity);
/* ==== end Tests (viw_) ==== */

TARVEX_EXTERN_C_END

#endif
