/* The main program (tarvex): start-up and shutdown, the message loop and
 * its background queue, the frame window with its commands and private
 * message, opening documents and closing them from the MDI client. Its
 * sources form one object library that the program and the tests link;
 * IMG_ procedures are exported from the program so that they are found by
 * name. */
#ifndef TARVEX_MAIN_H
#define TARVEX_MAIN_H

#include <stddef.h>
#include <stdint.h>

#include "tarvex_api.h"
#include "tarvex_types.h"
#include "tarvexplat.h"

TARVEX_EXTERN_C_BEGIN

/* The private frame message and the context-menu message. */
#define IMG_FRAME_MSG 2224
#define IMG_CONTEXT_MENU_MSG 2228
/* The frame's background-queue timer. */
#define IMG_QUEUE_TIMER 21

/* ==== Start-up and shutdown ==== */
TARVEX_API int WinMain(HINSTANCE instance, HINSTANCE previous, char* commandLine, int show);
TARVEX_API int32_t img_InitApplication(char* commandLine);
/* Adds the user's file printers (section "File Printers" of WIN.INI, else
 * the one default printer "Tarvex"); the number added. */
TARVEX_API int32_t img_AddFilePrinters(void);
/* Keeps the contents and drop-files callbacks in the program's table and
 * registers them with the common UI services (a step of the above). */
TARVEX_API void img_RegisterCallbacks(void);
TARVEX_API void img_ShutdownSystem(void);
TARVEX_API int32_t img_RegisterClasses(HINSTANCE instance);
TARVEX_API int32_t img_CreateFrame(HINSTANCE instance, HWND* frame, void** accelerators, const char* commandLine);
TARVEX_API void img_ErrorBox(uint32_t messageId);
TARVEX_API HINSTANCE img_GetInstance(void);
TARVEX_API void img_FloatSignal(int signalNumber);
TARVEX_API void img_CheckWin32s(void);
/* Cuts the first "-g " or "-i " option (with its blank) and its file name
 * out of the line in place; the file name (at most size - 1 bytes, a longer
 * one is cut) goes to name. 1 when the option was found, else 0. */
TARVEX_API int32_t img_CutOption(char* commandLine, const char* option, char* name, size_t size);
/* Exit status after a floating-point signal. */
#define IMG_FLOAT_EXIT_STATUS 3
/* Tests: each step of start-up and shutdown is reported by name. */
typedef void (*ImgTraceHook)(const char* step);
TARVEX_API void img_SetTraceHook(ImgTraceHook hook);
/* Tests: forgets the program's state (windows are not destroyed). */
TARVEX_API void img_ResetState(void);
/* ==== end Start-up and shutdown ==== */

/* ==== Contents window callbacks ==== */
/* The lines of the workspace, named (document, page, layer): the line's
 * label and information text (cut at the caller's sizes), its status (a
 * flag word and a colour index), and commands on it. 1 when the line
 * exists, else 0; commands answer 1 done, 0 refused, -1 failed or
 * unknown. */
TARVEX_API int32_t IMG_GetContentsData(int32_t document, int32_t page, int32_t layer, char* text, int32_t textSize,
                                       char* info, int32_t infoSize);
TARVEX_API int32_t IMG_GetContentsStatus(int32_t document, int32_t page, int32_t layer, uint32_t* status);
TARVEX_API int32_t IMG_ContentsCommand(int32_t document, int32_t page, int32_t layer, int32_t code, intptr_t extra);
/* Selects the line of the window's active layer (no window: the root); 0
 * when the window's page is not among its document's pages. */
TARVEX_API int32_t IMG_PointAtDocument(void* window);
/* As above for a document (null: the window's) and window (null: the
 * document's selected one); full first refreshes the document's lines. */
TARVEX_API int32_t img_PointContents(void* document, void* window, int32_t full);
/* Hands the contents window its 16 colours. */
TARVEX_API void img_SendContentsColours(void);
/* ==== end Contents window callbacks ==== */

/* ==== Go To Page ==== */
/* Asks for a page number or a step ("+n", "-n") from the window's current
 * page and goes there: the page change's result, 0 when cancelled or on
 * the same page, 2529 when the dialog cannot run. */
TARVEX_API int32_t img_ShowGoToPage(void* window);
TARVEX_API INT_PTR IMG_PageGotoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* Tests: forgets the dialog's state. */
TARVEX_API void img_ResetGoToPage(void);
/* ==== end Go To Page ==== */

/* ==== Message loop and background queue ==== */
/* Runs the loop until WM_QUIT: its wParam (or 0 after a GetMessage failure). */
TARVEX_API WPARAM img_MessageLoop(void);
/* Offers one message to the loop's filters and dispatches it when none took
 * it; counts it. */
TARVEX_API void img_ProcessMessage(MSG* message);
TARVEX_API int32_t img_CustomAccelerator(HWND frame, MSG* message);
TARVEX_API int32_t img_QueueBackgroundJob(int32_t kind, int32_t parameter);
TARVEX_API int32_t img_BackgroundTick(void);
TARVEX_API void img_SetContentsRouting(int32_t on);
/* Tests: the counter, the running flag and the queued kinds in order. */
TARVEX_API int32_t img_MessageCounter(void);
TARVEX_API int32_t img_QueueRunning(void);
TARVEX_API int32_t img_QueueKinds(int32_t* out, int32_t size);
/* Tests: replaces the kind-1 job's work (null: ELS_BuildPreviews). */
typedef int32_t (*ImgPreviewJob)(void);
TARVEX_API void img_SetPreviewJob(ImgPreviewJob job);
/* ==== end Message loop and background queue ==== */

/* ==== Frame window ==== */
TARVEX_API LRESULT IMG_FrameWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
TARVEX_API LRESULT img_FrameDefault(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
TARVEX_API void img_AdjustClient(const int32_t deltas[4]);
TARVEX_API void img_DdeInitiate(HWND frame, HWND client, LPARAM lParam);
TARVEX_API LRESULT IMG_HelpFilter(int code, WPARAM wParam, LPARAM message);
TARVEX_API HWND img_GetFrame(void);
TARVEX_API HWND img_GetMdiClient(void);
TARVEX_API uint32_t img_SystemCommandMask(void);
/* ==== end Frame window ==== */

/* ==== Frame private message and commands ==== */
TARVEX_API LRESULT img_FrameMessage(HWND mdiClient, WPARAM code, LPARAM lParam);
TARVEX_API void img_FrameCommand(HWND frame, int32_t command, HWND control, int32_t notification);
TARVEX_API uint32_t img_CommandToHelpId(WPARAM wParam);
/* The record of frame message 114. */
typedef struct ImgExternalLoad {
  GuiRef window;
  char fileName[514];
  char identifier[81];
  int32_t flags;
} ImgExternalLoad;
/* The record of frame message 113. */
typedef struct ImgCloseAll {
  GuiRef first;
  GuiRef second;
  int32_t ask;
} ImgCloseAll;
/* ==== end Frame private message and commands ==== */

/* ==== Opening documents ==== */
TARVEX_API int32_t img_OpenFiles(HWND frame, HWND mdiClient);
TARVEX_API void img_OpenMRUFile(int32_t index, HWND mdiClient);
/* Frame message 110: opens the named file (the block of the environment
 * layer's allocator is freed). 0. */
TARVEX_API int32_t img_OpenNamedFile(HWND mdiClient, char* fileName);
TARVEX_API void IMG_DropFiles(HDROP drop);
TARVEX_API HWND img_NewEmbeddedWindow(void);
TARVEX_API HWND img_OpenEmbeddedFile(const char* fileName);
TARVEX_API int32_t img_ExternalLoad(HWND window, const char* fileName, const char* identifier, int32_t flags);
TARVEX_API int32_t img_AllSaved(HWND parent);
TARVEX_API BOOL IMG_CheckEnumProc(HWND window, LPARAM value);
/* ==== end Opening documents ==== */

/* ==== Page steps and document-window commands ==== */
/* Makes the page TSL_PageGoto finds (where: -1 first, -2 previous, -3 next,
 * -4 last, n >= 0 the child n of parent) the window's current page and shows
 * it: 0, or -1 after a beep when there is no such page or it is the one
 * shown. parent 0: the current page's parent. */
TARVEX_API int32_t img_PageGoto(void* window, void* parent, int32_t where, int32_t mode);
/* Inserts pages into the parent of the window's current page (position 1
 * front, 2 before, 3 after the current page, 4 at the end; source 0 one new
 * empty page named beside the current one, 1 files from document
 * management or the open dialog, 2 a scanned page) and goes to the first of
 * them (to the last page for position 4): the step's result, 0 when nothing
 * was chosen, -1 on failure. A scanned file is deleted once its page's data
 * is in memory; otherwise it is kept and the log says so. */
TARVEX_API int32_t img_PageInsert(void* window, int32_t position, int32_t source);
/* Replaces the current page by pages from files (source 0; the open
 * dialog's "Bind Selection" makes them one new node) or by a scanned page:
 * as above. A page whose release is refused stays, and nothing is
 * replaced (-1). */
TARVEX_API int32_t img_PageReplace(void* window, int32_t source);
/* Undoes the current page's last page utility and redraws: 0, or -1. */
TARVEX_API int32_t img_PageUndo(void* window);
/* Saves a copy of the current page (document management first, else the
 * view library's save): its result. The page's reference kind and state
 * word are left as they were. */
TARVEX_API int32_t img_PageExport(HWND view, void* window);
/* The page's entity information dialog (its storage format defaulted
 * first): 0. */
TARVEX_API int32_t img_PageInfo(void* window, void* page);
/* Gives a page without a storage format its default one: a single raster
 * layer's format, 100 for a single other layer, else the file preferences'
 * output format (201 when none). */
TARVEX_API void img_DefaultPageFormat(void* page);
/* The dialog of the pages of the window's document: the chosen pages are
 * removed (never all: message 7), or only told to an intercepting
 * automation client. -1 when the current page has no parent or the dialog
 * cannot run; the page change's result when the window's page went; else
 * 0. A page that cannot be released is put back (message 8). */
TARVEX_API int32_t img_RemovePages(void* window);
TARVEX_API INT_PTR IMG_PageRemoveProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* Save (1028) and Save As (1029) of the window's current page as one
 * raster file: Save on a page with an active raster layer writes over that
 * layer's file in its format without asking; otherwise the save dialog
 * asks. 0 saved or cancelled, -1 on failure. */
TARVEX_API int32_t img_SavePageOrView(void* window, int32_t command);
/* A command for the active document window's view window: the page steps
 * 1188-1191 (-1 while the window's tool is in an action), 1195 swallowed,
 * every other id below 2024 to the view library (0); -1 for ids of 2024
 * and above and for a window that is no document window. */
TARVEX_API int32_t img_ViewCommand(HWND view, int32_t command, HWND control, int32_t notification);
/* ==== end Page steps and document-window commands ==== */

/* ==== MDI client and closing all ==== */
TARVEX_API void img_SubclassClient(HWND mdiClient);

/* Scanning: the scan services' own interface (which 0, command 1030) or a
 * TWAIN acquire (1, command 1049); 0, or -1 when the interface failed. */
TARVEX_API int32_t img_ScanCommand(HWND frame, HWND mdiClient, int32_t which);
/* The scan services' set-up (0, command 1044) or the TWAIN source choice
 * (1, command 1050). */
TARVEX_API void img_ScanSetupCommand(int32_t which);
/* Opens the TWAIN connection on the default source. */
TARVEX_API void img_TwainAcquire(void);
/* The loop's TWAIN filter: 1 when the enabled source took the message. */
TARVEX_API int32_t img_TwainHook(MSG* message);
/* Closes the TWAIN connection (the source's request, and at shutdown). */
TARVEX_API void img_TwainCloseSource(void);
/* 1 while a TWAIN source is enabled. */
TARVEX_API int32_t img_TwainSourceEnabled(void);
TARVEX_API LRESULT IMG_ClientProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
TARVEX_API int32_t img_CloseAllDocuments(HWND window, int32_t ask);
TARVEX_API int32_t img_CloseDocumentWindows(HWND window, int32_t save);
TARVEX_API BOOL IMG_CloseEnumProc(HWND window, LPARAM unused);
/* The line of text on the empty client. */
#define IMG_CLIENT_TEXT "Tarvex"
/* ==== end MDI client and closing all ==== */

/* ==== Tool windows: button boxes, tips and the status bar ==== */
/* Frame codes 30-37 for box 1-3: 0 or -1 as the frame answers them. */
TARVEX_API int32_t img_ButtonBoxMessage(int32_t box, int32_t code);
TARVEX_API int32_t img_CreateButtonBox(int32_t box);
/* The status bar and the docked boxes take strips of the frame's client
 * area; the MDI client gets the rest. */
TARVEX_API void img_LayoutToolWindows(HWND frame, HWND mdiClient);
TARVEX_API int32_t img_RegisterButtonBoxClasses(HINSTANCE instance);
TARVEX_API int32_t img_RegisterButtonTipClass(HINSTANCE instance);
/* 0 disabled, 1 up, 2 down (checked), by the command test. */
TARVEX_API int32_t img_GetButtonState(int32_t command);
TARVEX_API LRESULT IMG_ButtonBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
TARVEX_API LRESULT IMG_ButtonTipProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
TARVEX_API int32_t img_ToggleStatusBar(HWND frame, HWND mdiClient);
TARVEX_API int32_t img_StatusBarHeight(void);
TARVEX_API LRESULT IMG_StatusProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
TARVEX_API LRESULT IMG_StatusTextProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/* Tests: a box's window, tip window and tip state (-1 without a box), its
 * button count and grey pattern id, a button's state, and the count of
 * buttons rendered so far. */
TARVEX_API HWND img_ButtonBoxWindow(int32_t box);
TARVEX_API HWND img_ButtonTipWindow(int32_t box);
TARVEX_API int32_t img_ButtonBoxTipState(int32_t box);
TARVEX_API int32_t img_ButtonBoxInfo(int32_t box, int32_t* buttons, int32_t* pattern);
TARVEX_API int32_t img_ButtonBoxButtonState(int32_t box, int32_t index);
TARVEX_API int32_t img_ButtonDrawCount(void);
/* Tests: the status bar's fields (0 page, 1 layer, 2 coordinates, 3 delta
 * x, 4 delta y, 5 distance, 6 message), whether the last layout placed
 * one, and its text (the length, -1 without the field). */
TARVEX_API HWND img_StatusField(int32_t index);
TARVEX_API int32_t img_StatusFieldShown(int32_t index);
TARVEX_API int32_t img_StatusFieldText(int32_t index, char* out, int32_t size);
/* The measurement, line-width and detail windows: each toggle answers 1,
 * or 0 when the window could not be made. */
TARVEX_API int32_t img_RegisterMeasurementClass(HINSTANCE instance);
TARVEX_API int32_t img_ToggleMeasurementWindow(HWND frame, HWND mdiClient);
TARVEX_API LRESULT _MeasurementWinWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
TARVEX_API int32_t img_MeasureWinClosed(void* unused1, void* unused2);
TARVEX_API BOOL img_NoMeasureEnumProc(HWND window, LPARAM unused);
TARVEX_API int32_t img_RegisterLineWidthClass(HINSTANCE instance);
TARVEX_API int32_t img_ToggleLineWidthWindow(HWND frame, HWND mdiClient);
TARVEX_API LRESULT _LineWidthWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/* The marker position of the current tool's width (0: no width), with the
 * width and its unit name as texts (32 bytes each, may be null). */
TARVEX_API int32_t img_WidthToPosition(char* valueText, char* unitText);
/* Stores the width a wedge position stands for (x kept within 5..83). */
TARVEX_API void img_PositionToWidth(int32_t x);
TARVEX_API int32_t img_RegisterDetailClass(HINSTANCE instance);
TARVEX_API int32_t img_ToggleDetailWindow(HWND frame, HWND mdiClient);
TARVEX_API LRESULT _DetailWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/* The symbol palette: the toggle answers 1, or 0 when the window could not
 * be made; placed beside the reference window when no stored place fits. */
TARVEX_API int32_t img_RegisterSymbolClass(HINSTANCE instance);
TARVEX_API int32_t img_ToggleSymbolWindow(HWND frame, HWND reference);
TARVEX_API LRESULT _SymbolWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/* Tests: the open palette's entry (name, size bytes, and its thumbnail,
 * null before its first paint): 1 for the active entry, 0 for another, -1
 * without it; and the scroll position and maximum (answers the count, -1
 * without the window). */
TARVEX_API int32_t img_SymbolEntry(int32_t index, char* name, int32_t size, HBITMAP* thumbnail);
TARVEX_API int32_t img_SymbolScroll(int32_t* position, int32_t* maximum);
/* Tests: a line of the measurement window as last drawn (label and value,
 * size bytes each), the units menu it would show (DestroyMenu when done),
 * the line-width window's caption and marker (-1 without the window), and
 * the detail window's record (-1 without the window). */
TARVEX_API int32_t img_MeasureLine(int32_t index, char* label, char* value, int32_t size);
TARVEX_API HMENU img_MeasureUnitsMenu(void);
/* Takes an answer of the calibration dialog in the open measurement window
 * (a target of 0 drops the calibration): 0, or -1 without the window. */
TARVEX_API int32_t img_ApplyCalibration(const Measurement* measured, double target, const char* unitName);
TARVEX_API int32_t img_LineWidthCaption(char* out, int32_t size);
TARVEX_API int32_t img_DetailState(float* zoomFactor, float* scale, int32_t* pinned);
/* ==== end Tool windows: button boxes, tips and the status bar ==== */

/* ==== Information and file-version dialogs ==== */
/* Sets the text of a dialog's control from the message table (at most 256
 * characters); id 0 sets the dialog's caption. 0, or -1 when the dialog has
 * no such control. */
TARVEX_API int32_t img_SetDlgItemMessage(HWND dialog, int32_t id, uint32_t msgid);
TARVEX_API int32_t img_ShowImageInfo(HWND owner);
TARVEX_API int32_t img_ShowFileVersions(HWND owner);
TARVEX_API INT_PTR IMG_InfoProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
TARVEX_API INT_PTR IMG_VersionProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* Adds the file's line to the file-version list (context: the list box and
 * the version buffer); answers 0 (go on). */
TARVEX_API int IMG_EnumImageFiles(FileSpec* file, FileStat* status, void* context);
/* Tests: the directory the file-version dialog lists and reports into
 * instead of the system directory (null: the system directory again). */
TARVEX_API void img_SetVersionDirectory(const char* directory);
/* ==== end Information and file-version dialogs ==== */

/* ==== Importing files as layers ==== */
/* Adds the chosen files to the document window's current page as layers
 * (raster files kind 1, vector and formatted text kind 3, tagged files 8;
 * unrecognised files skipped): 0, also when nothing was chosen; -1 when
 * the open dialog was cancelled or failed. */
TARVEX_API int32_t img_ImportLayers(void* window);
/* ==== end Importing files as layers ==== */

/* ==== Sets ==== */
/* The "Manage Sets" dialog: 1 for OK, 0 for Cancel; the set it built is
 * released afterwards. */
TARVEX_API int32_t img_ManageSets(HWND mdiClient, HWND owner);
TARVEX_API INT_PTR IMG_ManageSetsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
TARVEX_API LRESULT IMG_ListBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/* Saves the set under the name and file confirmed in the entity
 * information dialog: 0 when saved or cancelled, -1 on failure (the set
 * then keeps its old name and file). */
TARVEX_API int32_t img_SaveSetAs(const GuiRef* owner, void* set);
/* Tests: the dialog's state released. */
TARVEX_API void img_ResetSets(void);
/* ==== end Sets ==== */

/* ==== Mail ==== */
/* 1 when the mail library the Windows profile names ("Mail", "CMC" and
 * "CMCDLLNAME") is loaded and answers, else 0. */
TARVEX_API int32_t img_LoadMail(void);
TARVEX_API void img_FreeMail(void);
/* Logs on, sends a message with the file as its attachment (none for an
 * empty path; a null title names it by its path) through the mail
 * system's send dialog, and logs off: the logon's failure, else the
 * logoff's result. A failed send is reported. */
TARVEX_API int32_t img_SendMail(const char* path, const char* title);
/* Mails a copy of the window's document as one QMF file. */
TARVEX_API void img_MailDocument(void* window);
/* ==== end Mail ==== */

TARVEX_EXTERN_C_END

#endif
