/* Common user-interface services (tarvex03): the registry of the main
 * windows, the frame's private message codes, menus, button boxes, help, the
 * status bar and the callbacks into the main program. Exports COM_, DIB_,
 * HOT_ and OEM_. */
#ifndef TARVEX03_H
#define TARVEX03_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"
#include "tarvexplat/winui.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Main windows and tool windows (COM_) ==== */
/* The frame window of the main program (null before it exists) and the
 * tool windows (null when absent). */
TARVEX_API HWND COM_GetFrameWnd(void);
/* The active document window object, or null. */
TARVEX_API void* COM_GetActiveDocwin(void);
TARVEX_API HWND COM_GetStatusWnd(void);
TARVEX_API HWND COM_GetDetailWnd(void);
TARVEX_API HWND COM_GetLineWidthWnd(void);
TARVEX_API HWND COM_GetReferenceWindow(void);
TARVEX_API HWND COM_GetContentsWnd(void);
TARVEX_API HWND COM_GetSymbolWnd(void);
TARVEX_API HWND COM_GetMeasurementWnd(void);
/* Nonzero when button box n (1, 2 or 3) is shown. */
TARVEX_API int32_t COM_UI_IsButtonBox(int32_t n);
/* 1 when the system runs against a document database, else 0. */
TARVEX_API int32_t COM_IsDBIStartup(void);
/* The same flag (started through the database interface); the argument
 * makes no difference to the answer. */
TARVEX_API int32_t COM_IsOEMStartup(int32_t unused);
/* Points the contents window at the document of a document window (null:
 * at nothing) through the main program's callback; 0 when none is
 * registered. */
TARVEX_API int32_t COM_PointAtDocument(void* window);
/* Asks the reference windows to redraw after a display setting changed. */
TARVEX_API void COM_UpdateReferenceWindow(void);
/* The active document window and the window shown in the reference window
 * (objects), or null. */
TARVEX_API void* COM_GetActiveDocwin(void);
TARVEX_API void* COM_GetRefDocwin(void);
/* The window object registered for a window handle, or null. */
TARVEX_API void* COM_GetDocWinObject(HWND window);
/* Registers a document window with its object (a registered window's
 * object is replaced); COM_UnregisterHWnd removes it. */
TARVEX_API int32_t COM_RegisterHWnd(HWND window, void* object);
TARVEX_API int32_t COM_UnregisterHWnd(HWND window);
/* The descriptor of the document window behind a window reference, or null. */
TARVEX_API void* COM_GetDocWinDesc(const GuiRef* guiRef);
/* Stores the value in the reference-window switch of the descriptor of the
 * window the reference names (the drawing tools switch it off during an
 * action); -1 when the reference names no registered window. */
TARVEX_API int32_t COM_EnableRefWnd(const GuiRef* guiRef, int32_t value);
/* Refreshes menus and button boxes for the window (null: the active one). */
TARVEX_API void COM_UI_Refresh(void* window);
/* Stores the screen's aspect ratio in *out; 0, or -1 when it is not known. */
TARVEX_API int32_t COM_GetAspect(float* out);
/* The display mode word for a display block: 0 monochrome, 1 colour, plus
 * 4096 when inverted; -1 when it is not known. */
TARVEX_API int32_t COM_GetColourMap(const DisplayBlock* display);
/* The sketch colour as a GDI colour: 0 on a screen of fewer than 3 colours
 * (the frame's device context), else the sketch colour of the user-interface
 * preferences through EGF_XlatCOLOURtoGUI without a display block. */
TARVEX_API uint32_t COM_GetSketchColour(void);
/* Shows the text in the frame's status bar (the empty text clears it). */
TARVEX_API void COM_StatusMsg(const char* text);
/* The first raster layer among the layer's siblings that holds raster
 * data, or null. */
TARVEX_API void* COM_GetLoadedRaster(void* layer);
/* The raster layer of the active document window's current view, or null. */
TARVEX_API void* COM_GetActiveRasterElement(void);
/* The larger of the screen's width and height in pixels (0 when not known). */
TARVEX_API int32_t COM_GetMaxScreenDim(void);
/* Loads the external resource library of the user-interface configuration
 * (once per process): 0 when it is loaded, -1 when it cannot be. */
TARVEX_API int32_t COM_UI_LoadExtResource(const char* libraryName);
/* The state of a colour window button: 0 without an active document window
 * or without an active edit layer; else 3 when the command is the current
 * target (after its fall-back: fill to line colour for a tool without fill,
 * to layer colour without a drawing tool), else 1. */
TARVEX_API uint16_t COM_CheckColourButton(int32_t command);
/* The colour window's commands: 1725-1727 choose the target (layer colour,
 * the tool's line colour, its fill colour) when the button is enabled;
 * 1728-1743 apply colour 0-15 of the palette preferences to the current
 * target when its button is enabled. Others are ignored. 0 when a choice or
 * a colour was taken, 1 when nothing was done, -1 without the palette. */
TARVEX_API int32_t COM_ColourWindCommand(int32_t command);
/* Nonzero when mail can be sent. */
TARVEX_API int32_t COM_IsCMCMailSupported(void);
/* ==== end Main windows and tool windows (COM_) ==== */

/* ==== Document identifiers, entity identifiers and the memory check (COM_) ==== */
/* The memory check before a large allocation or import. Free memory is the
 * platform's available memory of the process (GlobalMemoryStatus) in
 * kilobytes; the reserves are "Low Memory Stop Thr" and "Low Memory Warning
 * Thr" of the system preferences. With a stop message and free memory below
 * needed + stop reserve: the stop message is shown as an error (routine -1,
 * the message id as the error code, the free kilobytes as argument), -1.
 * Else with a warning message and free memory below needed + warning
 * reserve: the warning is asked (box flags 129: Yes/No, stop icon; the free
 * kilobytes and needed + reserve as arguments), Yes 0, any other -1. Else 0.
 * Without preferences -1. A message id of 0 skips that step. */
TARVEX_API int32_t COM_MemCheck(uint32_t stopMessage, uint32_t warningMessage, int32_t kilobytesNeeded);
/* Tests: the source of the preference records (CFG_GetDefaults when null). */
typedef void* (*ComPrefsSource)(int32_t group, int32_t reload);
TARVEX_API void com_SetPrefsSource(ComPrefsSource source);

/* Room of a document identifier made from a file name, terminator included. */
#define COM_ID_SIZE FLR_FULLNAME_SIZE
/* The identifier of a file name: for a name whose last part has an
 * extension, "%s  (%s)" of that part without its extension and the
 * extension ("plan  (tif)"); a name without one is copied unchanged. out
 * holds COM_ID_SIZE bytes (a longer result is cut there). The length. */
TARVEX_API int32_t COM_MakeID(const char* fileName, char* out);
/* COM_MakeID of the file name of the record (node or layer) followed, for a
 * formatted-text page, by its page label (ETX_FtxtQueryLabel), cut to size
 * bytes with the terminator (never inside a character). Answers buffer
 * when a label was added, null when there is none (buffer still holds the
 * identifier). */
TARVEX_API char* COM_MakeID2(void* record, char* buffer, int32_t size);
/* The identifier stored in a document file, into buffer of size bytes:
 * -1 when the file cannot be opened, is shorter than the 7-byte tagged-file
 * id, or is a native multi-page file of a version other than 1 or 32 and
 * above; -2801 when it is not a tagged file, is of type 21 or 22, or holds
 * no identifier. Types 12, 14, 16-18 and 20 (edit files): the size bytes
 * after the id, the first not zero (terminated in the buffer's last byte).
 * Other types: a first tag 1 with its value. 0 on success; the file is
 * closed. */
#define COM_ERR_NOID (-2801)
TARVEX_API int32_t COM_GetID(const FileSpec* file, char* buffer, int32_t size);

/* A record of COM_LinSort: a name and the links of the list it is in. */
typedef struct ComSortRecord {
  char name[FLR_FULLNAME_SIZE];
  struct ComSortRecord* next;
  struct ComSortRecord* previous;
} ComSortRecord;
/* Sorts count records, already linked as a doubly linked list in array
 * order, into ascending byte order of their names (equal names keep their
 * order) by relinking them; the first record of the list goes to *head
 * (null for no records). */
TARVEX_API void COM_LinSort(ComSortRecord* records, int32_t count, ComSortRecord** head);

/* Room of an entity identifier, terminator included. */
#define COM_ENTITY_ID_SIZE 256
/* Writes "DOC:%s PG:%s LYR:%s LST:%s " into buffer (COM_ENTITY_ID_SIZE
 * bytes): DOC the name (property 100) of the object's current page
 * (property 107), LYR the layer's name, each "n/a" when absent; PG and LST
 * always "n/a" (page and list do not change the text). Names count at most
 * 80 bytes. The length written. */
TARVEX_API int32_t COM_SetEntityIdentifier(char* buffer, void* object, void* page, const ElsData* layer,
                                           void* list);
/* ==== end Document identifiers, entity identifiers and the memory check (COM_) ==== */

/* ==== Prepared views and selection masks (COM_) ==== */
/* Selection choice bits: what of a page a prepared view shows. */
#define COM_SEL_PAGE 1u          /* the whole page */
#define COM_SEL_SHOWN 2u         /* the layers shown */
#define COM_SEL_VISIBLE 4u       /* the visible area */
#define COM_SEL_RASTER 8u        /* the active raster layer */
#define COM_SEL_EDIT 16u         /* the active edit layer */
#define COM_SEL_RASTERS 32u      /* the raster layers */
#define COM_SEL_VECTORS 64u      /* the vector layers */
#define COM_SEL_EXTRA 128u       /* a choice only the caller offers */
/* Makes a view of the page and of each of its layers in the target window
 * object (-1 when one cannot be made). With a source window the page's
 * display parameters and each layer's map and display parameters are
 * copied from the source's views, and the layers of the choice are shown in
 * the target; *pageRect (when given) gets the union of their page
 * rectangles in PAGE. The display rectangle (DISP; null: the one of the
 * target's display parameters) serves choice 4. Without a source: 0 after
 * making the views. 0, or -1 for an unknown choice or a choice that cannot
 * be served (no active layer for 8 and 16). */
TARVEX_API int32_t COM_NewPrepElems(void* source, void* target, void* page, const MplRect* displayRect,
                                    MplRect* pageRect, int32_t choice);
/* The choices that make sense for the page in a page view (PageViewData):
 * COM_SEL_* bits. */
TARVEX_API uint32_t COM_BuildSelMask(void* page, void* view);
/* Appends a line per bit of the mask to the combo box control of the
 * dialog (order 128, 8, 1, 2, 4, 16, 32, 64), remembers each line's bit and
 * selects the line of the chosen bit (the first when it is not in the
 * mask). 0, or -1 when there is no such control. */
TARVEX_API int32_t COM_LoadSelBox(HWND dialog, int32_t control, uint32_t mask, uint32_t chosen);
/* The bit of the selected line of the box COM_LoadSelBox filled last; -1
 * when none is selected; 0x8000 for a line beyond the eighth. */
TARVEX_API int32_t COM_GetSelBox(HWND dialog, int32_t control);
/* Marks the current page of the document window modified (its file record
 * and component list) and the active edit layer of its view new (isNew not
 * 0) or modified. */
TARVEX_API void COM_SetDirtyFlags(void* window, int32_t isNew);
/* ==== end Prepared views and selection masks (COM_) ==== */

/* ==== Window variables, window requests and main-program callbacks (COM_) ==== */
/* The frame's private message and the tool windows' context-menu message. */
#define COM_FRAME_MSG 2224
#define COM_CONTEXT_MENU_MSG 2228
/* Window variables: each setter stores the handle (null: none) and answers
 * what it stored. The frame is kept by the environment layer. */
TARVEX_API HWND COM_SetFrameWnd(HWND window);
TARVEX_API HWND COM_SetDetailWnd(HWND window);
TARVEX_API HWND COM_SetContentsWnd(HWND window);
TARVEX_API HWND COM_SetLineWidthWnd(HWND window);
TARVEX_API HWND COM_SetReferenceWnd(HWND window);
TARVEX_API HWND COM_SetSymbolWnd(HWND window);
TARVEX_API HWND COM_SetMeasurementWnd(HWND window);
TARVEX_API HWND COM_SetLoadWindow(HWND window);
TARVEX_API HWND COM_GetLoadWindow(void);
/* The layers window: there is none, always null. */
TARVEX_API HWND COM_GetLayersWnd(void);
/* Window requests; each does nothing and answers 0 when its window is not
 * registered. The detail and line-width windows are invalidated without
 * erasing and updated at once; the symbol window is posted message 1403;
 * the measurement window WM_COMMAND 1426 (init) or 1427 (update). */
TARVEX_API int32_t COM_UpdateDetailWindow(void);
TARVEX_API int32_t COM_UpdateLineWidthWindow(void);
TARVEX_API int32_t COM_UpdateSymbolWnd(void);
TARVEX_API int32_t COM_InitMeasurementWnd(void);
TARVEX_API int32_t COM_UpdateMeasurementWnd(void);
/* Disables (1) or enables (0) the floating tool windows and tells the frame
 * to block (frame code 37) or unblock (36) button boxes 1-3; -1 for any
 * other value. */
TARVEX_API int32_t COM_UI_BlockFloatWindows(int32_t block);
/* Closes the language library and the help window and sends frame code 116
 * to the frame and to every registered tool window. */
TARVEX_API int32_t COM_ChangeLanguage(void);
/* Frame code 113: close every document window (a and b may be null). */
typedef struct ComCloseAllBlock {
  GuiRef first;
  GuiRef second;
  int32_t value;
} ComCloseAllBlock;
TARVEX_API int32_t COM_CloseAllWindows(const GuiRef* first, const GuiRef* second, int32_t value);
/* Frame code 114: load a file for another library; the frame's answer. */
#define COM_EXTERNAL_NAME_SIZE 514
typedef struct ComExternalLoadBlock {
  GuiRef guiRef;
  char name[COM_EXTERNAL_NAME_SIZE];
  char secondName[COM_EXTERNAL_NAME_SIZE];
  int32_t value;
} ComExternalLoadBlock;
TARVEX_API int32_t COM_ExternalLoad(const GuiRef* guiRef, const char* name, const char* secondName,
                                    int32_t value);
/* Tells the OLE integration, then shows or hides the frame with the show
 * command. */
TARVEX_API int32_t COM_UI_ShowTarvex(int32_t show);

/* Document-window registry (see COM_RegisterHWnd above). */
TARVEX_API void* COM_GetActiveEditElement(void);
TARVEX_API void* COM_GetFirstElement(void);
/* Where a window object's descriptor begins (a multiple of 4): 1 stored,
 * 0 refused. */
TARVEX_API int32_t COM_SetDocWinDescOffset(int32_t offset);
TARVEX_API int32_t COM_GetDocWinDescOffset(void);
/* Clears the 16 bytes of a window reference; 0. */
TARVEX_API int32_t COM_InitGUI(GuiRef* guiRef);

/* The main program's callbacks (ImgInterface). Each forwarder calls the
 * registered callback with its arguments unchanged and answers its result,
 * or 0 when none is registered. */
typedef int32_t (*ComContentsDataProc)(int32_t document, int32_t page, int32_t layer, char* text,
                                       int32_t textSize, char* annotation, int32_t annotationSize);
typedef int32_t (*ComContentsStatusProc)(int32_t document, int32_t page, int32_t layer, uint32_t* status);
typedef int32_t (*ComContentsCommandProc)(int32_t document, int32_t page, int32_t layer, int32_t code,
                                          intptr_t data);
typedef int32_t (*ComPointAtDocumentProc)(void* window);
typedef void (*ComDropFilesProc)(struct plat_drop* drop);
TARVEX_API int32_t COM_InitImgInterface(ComContentsDataProc contentsData, ComContentsStatusProc contentsStatus,
                                        ComContentsCommandProc contentsCommand,
                                        ComPointAtDocumentProc pointAtDocument, ComDropFilesProc dropFiles);
TARVEX_API int32_t COM_GetContentsData(int32_t document, int32_t page, int32_t layer, char* text,
                                       int32_t textSize, char* annotation, int32_t annotationSize);
TARVEX_API int32_t COM_GetContentsStatus(int32_t document, int32_t page, int32_t layer, uint32_t* status);
TARVEX_API int32_t COM_ContentsCommand(int32_t document, int32_t page, int32_t layer, int32_t code,
                                       intptr_t data);
/* The drop-files callback has no result: 0. */
TARVEX_API int32_t COM_DropFiles(struct plat_drop* drop);

/* Display facts. The frame's colour count (256 when the device answers
 * none); the inverted switch of a display block toggled (modes 0, 4096:
 * the new switch) or set (modes 1, 4097: the mode); the window centred on
 * the frame's client area inside the screen; cursor confinement. */
TARVEX_API int32_t COM_GetColourCount(void);
TARVEX_API int32_t COM_MapInvert(DisplayBlock* display);
TARVEX_API int32_t COM_CenterWindow(HWND window);
TARVEX_API int32_t COM_LockCurInWindow(HWND window);
TARVEX_API int32_t COM_LockCurInRect(HWND window, RECT* rect);
TARVEX_API int32_t COM_ClipDrawingArea(const GuiRef* guiRef);
TARVEX_API int32_t COM_UnclipDrawingArea(void);
/* 1 when the text holds "*" or "?", else 0. */
TARVEX_API int32_t COM_IsWild(const char* text);

/* Flags. */
TARVEX_API int32_t COM_SetDBIStartup(int32_t value);
TARVEX_API int32_t COM_SetIconicDialogs(int32_t value);
TARVEX_API int32_t COM_GetIconicDialogs(void);
TARVEX_API int32_t COM_SetCMCMailSupport(int32_t value);
/* The 3-D controls switch of the system preferences, read once; -1 when
 * the preferences cannot be had. */
TARVEX_API int32_t COM_UseCTL3D_DLL(void);

/* Tests: every variable, flag, registry entry and callback of the common
 * user-interface services back to its start value. */
TARVEX_API void com_ResetState(void);
/* ==== end Window variables, window requests and main-program callbacks (COM_) ==== */

/* ==== Status bar and measurement anchors (COM_) ==== */
/* The record of frame code 50 (the cursor readout); offsets in work units. */
typedef struct StatusCursorRecord {
  int32_t kind;           /* 1 */
  int32_t anchorSet;
  float dx;               /* from the view's reference point */
  float dy;
  float anchorDx;         /* from the anchor */
  float anchorDy;
  float anchorDistance;
  int32_t reserved;       /* 0 */
} StatusCursorRecord;
#define COM_FREE_MESSAGE_ID 2001
TARVEX_API HWND COM_SetStatusWnd(HWND window);
/* The bar's switches (frame WM_COMMAND 1376): 0, or -1 when nothing is to
 * be switched. */
TARVEX_API int32_t COM_StatusWndOff(void);
TARVEX_API int32_t COM_StatusWndOn(void);
TARVEX_API int32_t COM_ClearStatbar(void);
TARVEX_API int32_t COM_StatusPage(const char* text);
TARVEX_API int32_t COM_StatusLayer(const char* text);
TARVEX_API int32_t COM_StatusToolInfo(uint32_t messageId);
TARVEX_API int32_t COM_QueryToolInfo(void);
TARVEX_API int32_t COM_StatusCursor(const GuiRef* guiRef, int32_t x, int32_t y);
TARVEX_API int32_t COM_SetAnchor(const GuiRef* guiRef, int32_t x, int32_t y);
TARVEX_API int32_t COM_ResetAnchor(const GuiRef* guiRef);
/* ==== end Status bar and measurement anchors (COM_) ==== */

/* ==== Help (COM_) ==== */
/* Help engine commands: 1 context, 2 quit, 3 index. */
TARVEX_API int32_t COM_CallHelp(HWND window, uint32_t command, int32_t id);
TARVEX_API int32_t COM_CallHelpAPI(HWND window, uint32_t command, int32_t id);
TARVEX_API int32_t COM_SetHelpMode(int32_t mode, int32_t setCursor);
TARVEX_API int32_t COM_GetHelpMode(void);
TARVEX_API int32_t COM_SetQueryCursor(void);
TARVEX_API int32_t COM_CallHelpQuery(HWND window, int32_t id);
TARVEX_API int32_t COM_CallHelpF1(HWND window, int32_t id);
TARVEX_API int32_t COM_SetDialogId(int32_t id);
TARVEX_API int32_t COM_GetDialogId(void);
TARVEX_API int32_t COM_MapNCtoHelp(int32_t hitCode);
/* Tests: the help files' names as the help engine gets them. */
TARVEX_API const char* com_HelpFileName(int32_t api);
/* ==== end Help (COM_) ==== */

/* ==== Menus, accelerators and button boxes (COM_) ==== */
TARVEX_API int32_t COM_BuildMenus(void);
TARVEX_API int32_t COM_BuildFileMenuMRU(struct plat_menu* menu);
/* Tests the pop-up's commands for the active document window: items not
 * available are deleted, the others enabled and checked or relabelled. The
 * number of items counted (separators are not). The first argument is not
 * used. */
TARVEX_API int32_t COM_TestPopupCommands(int32_t ignored, struct plat_menu* menu);
TARVEX_API int32_t COM_RemoveExtraSeparators(struct plat_menu* menu);
/* Appends the accelerator text of the command's first key to text (room
 * for COM_MENU_TEXT_SIZE bytes). */
#define COM_MENU_TEXT_SIZE 128
TARVEX_API int32_t COM_AddAccKey(char* text, int32_t command);
TARVEX_API int32_t COM_SetMenuText(struct plat_menu* menu, int32_t command, uint32_t messageId);
TARVEX_API int32_t COM_AppendMenuItem(struct plat_menu* menu, int32_t command, uint32_t messageId);
TARVEX_API int32_t COM_AppendMenuItemString(struct plat_menu* menu, int32_t command, const char* text);
TARVEX_API int32_t COM_UI_BuildAccelerators(void);
TARVEX_API int32_t COM_UI_CustomTranslateAccelerator(HWND window, const struct tagMSG* message);
TARVEX_API int32_t COM_UI_BuildButtonBoxes(void);
TARVEX_API int32_t COM_UI_ButtonBoxOn(int32_t n);
TARVEX_API int32_t COM_UI_ButtonBoxOff(int32_t n);
TARVEX_API int32_t COM_UI_RefreshEnable(int32_t enable);
TARVEX_API int32_t COM_UI_Destroy(void);
TARVEX_API HMODULE COM_UI_hInstExtResource(void);
/* Tests: the window-list pop-up and the recent-files pop-up and position
 * the last COM_BuildMenus remembered. */
TARVEX_API struct plat_menu* com_WindowListMenu(void);
TARVEX_API struct plat_menu* com_MruMenu(int32_t* position);
/* ==== end Menus, accelerators and button boxes (COM_) ==== */

TARVEX_EXTERN_C_END

#endif
