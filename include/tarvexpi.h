/* Client library (TARVEXPI): what other programs link to drive the running
 * main program from their own process. Each call becomes one request block
 * posted to the main program's frame; the calling thread waits for the
 * answer. Notifications and questions of the main program reach the
 * client's advise window, whose procedure hands them to TA_MessageHook.
 * Exports TA_, ta_, and the library's own RMM_CallocName, RMM_Free, WEP. */
#ifndef TARVEXPI_H
#define TARVEXPI_H

#include <stddef.h>
#include <stdint.h>

#include "tarvex_api.h"
#include "tarvexplat.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Transport (ta_, TA_) ==== */
/* Result codes the library itself answers. */
#define TA_ERR_INVALID_ARGUMENT (-4)
#define TA_ERR_NO_MEMORY (-2)
#define TA_ERR_NO_SERVER (-14)

/* Calls the handler named (at most 32 characters) with a block of size
 * bytes (header included); timeout in whole seconds, 0 or less for none.
 * The handler's result, or -14 when there is no main program, the wait
 * timed out, or the block cannot be sent. On 0 the block holds the
 * results. Notifications and questions that arrive for the thread during
 * the wait are posted again, in order, after it. */
TARVEX_API int32_t ta_CallServer(const char* name, void* reserved, void* block, uint16_t size, int32_t timeout);
/* Tests: forgets the frame the calls found (they look it up again). */
TARVEX_API void ta_ResetFrame(void);
/* A zeroed, shareable block of size bytes, locked; its handle in *handle
 * (0 and null on failure). Freed with ta_FreeRequestBlock(handle). */
TARVEX_API void* ta_AllocRequestBlock(uint16_t size, HGLOBAL* handle);
TARVEX_API void ta_FreeRequestBlock(HGLOBAL* handle);

/* The library's allocator and its entry word. */
TARVEX_API void* RMM_CallocName(uint32_t count, uint32_t size, const char* file, int line);
TARVEX_API int32_t RMM_Free(void* address);
TARVEX_API int32_t WEP(int32_t reserved);

/* Starts and ends a session with the main program (the start waits at most
 * 10 seconds for its answer). */
TARVEX_API int32_t TA_Startup(int32_t reserved);
TARVEX_API int32_t TA_Shutdown(void);
/* ==== end Transport (ta_, TA_) ==== */

/* ==== API data objects and the notification hook (TA_, ta_) ==== */
TARVEX_API int32_t TA_GetAPIDataSize(int32_t objectId, int16_t* size);
/* Sets *length to 0 first; a capacity of 0x8000 or more answers -4. */
TARVEX_API int32_t TA_GetAPIData(int32_t objectId, void* buffer, int16_t capacity, int16_t* length);
TARVEX_API int32_t TA_DestroyAPIData(int32_t objectId);
/* The answer to a question (no data with a length other than 0: -4). */
TARVEX_API int32_t TA_SetAdviseResult(int32_t queryObjectId, const void* data, uint16_t length);

/* Callbacks are kept in a table of the library; a subscription carries the
 * cookie of its callback (the main program hands it back in every record).
 * A record whose cookie the table does not hold, or holds for a kind of
 * another signature, calls nothing. The callback's signature is the one of
 * its notification kind (below). */
typedef void (*TaCallback)(void);
/* The cookie of a callback for a notification kind (the same cookie when
 * given again), 0 without memory, for null, or for a kind without
 * callbacks. */
TARVEX_API uint32_t ta_RegisterCallback(uint16_t kind, TaCallback callback);
/* Tests: forgets every callback. */
TARVEX_API void ta_ResetCallbacks(void);

/* Callback signatures by kind. */
typedef int32_t (*TaNotifyWindow)(int32_t docwin);                                          /* 1, 8, 13, 14 */
typedef int32_t (*TaNotifyProgram)(void);                                                   /* 2, 12 */
typedef int32_t (*TaNotifyScan)(int32_t docwin, const char* file, uint16_t pages, uint16_t code); /* 3 */
typedef int32_t (*TaNotifyHotspot)(int32_t docwin, uint32_t layer, const char* hotspotId, uint16_t length,
                                   const unsigned char* data);                             /* 4, 6, 20 */
typedef int32_t (*TaNotifyInUse)(uint16_t kind, const char* text);                        /* 5 */
typedef int32_t (*TaNotifyFocus)(int32_t docwin, uint16_t focus);                         /* 7 */
typedef int32_t (*TaNotifyPage)(int32_t docwin, uint16_t pageNumber, uint32_t pageId);    /* 9, 10 */
typedef int32_t (*TaNotifyMouse)(int32_t docwin, uint16_t button, uint16_t state, int32_t x, int32_t y); /* 11 */
typedef int32_t (*TaNotifyFile)(int32_t docwin, const char* file);                        /* 15 */
typedef int32_t (*TaNotifyMeasure)(int32_t docwin, double dx, double dy, double length, uint32_t count,
                                   double area, double perimeter);                          /* 16 */
typedef int32_t (*TaNotifyText)(uint16_t value, const char* text);                        /* 17 */
typedef int32_t (*TaNotifyHighlight)(int32_t docwin, uint32_t layer, const char* hotspotId, uint16_t on,
                                     uint16_t length, const unsigned char* data);          /* 18 */
typedef int32_t (*TaNotifyMenu)(int32_t docwin, uint16_t menuId);                         /* 19 */
typedef int32_t (*TaQueryWindow)(int32_t docwin, void* answer);                           /* 100 */
typedef int32_t (*TaQueryProgram)(void* answer);                                          /* 101 */
typedef int32_t (*TaQueryName)(uint16_t code, int32_t docwin, const char* name, void* answer); /* 102, 103 */

/* Hands a message of the advise window to the library: 1 when it was
 * "TA_API:Notify" or "TA_API:Query" and its record was read and dispatched
 * (*result then holds the dispatch result), else 0. A question is always
 * answered to the main program. */
TARVEX_API int32_t TA_MessageHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int32_t* result);
/* The dispatch of one record (as the hook does it, without the main
 * program): the dispatch result; answer (256 bytes) gets a query's answer.
 * Exported for the fuzz target and tests. */
TARVEX_API int32_t ta_DispatchRecord(const unsigned char* record, size_t length, unsigned char* answer);
/* ==== end API data objects and the notification hook (TA_, ta_) ==== */

/* ==== Command wrappers (TA_) ==== */
/* Results the wrappers answer themselves, besides -2 (no memory) and -4 (a
 * check of an argument failed; also a block over 65535 bytes): a file name
 * refused, and a command the library does not offer. Nothing is sent then. */
#define TA_ERR_BAD_FILE_NAME (-100)
#define TA_ERR_NOT_SUPPORTED (-10)
#define TA_ERR_NO_ADVISE_WINDOW (-224)
/* The longest file name the commands take, and the fixed text fields. */
#define TA_MAX_FILE_NAME 513
#define TA_MAX_FAX_NUMBER 49
#define TA_MAX_SAVE_TITLE 80

/* What GetLayerInfo fills in: packed, 496 bytes. */
#pragma pack(push, 1)
typedef struct TaLayerInfo {
  int16_t f45;
  int32_t f47, f51, f55;
  int16_t f59, f61, f63;
  int32_t f65, f69, f73, f77;
  int16_t f81, f83;
  char text85[100];
  char text185[100];
  char text285[256];
} TaLayerInfo;
#pragma pack(pop)

/* Document windows. */
TARVEX_API int32_t TA_CreateDocumentWindow(const char* title, int32_t* docwin);
TARVEX_API int32_t TA_OpenDocumentWindow(int32_t location, const char* fileName, int32_t maxIds, int32_t* count,
                                         int32_t* ids);
TARVEX_API int32_t TA_OpenExternalDocumentWindow(int32_t window, int32_t location, const char* fileName,
                                                 const char* title, int32_t flags);
TARVEX_API int32_t TA_ReplaceDocument(int32_t docwin, int32_t p1, int32_t p2, const char* fileName, int32_t* docwinOut);
TARVEX_API int32_t TA_CloseDocumentWindow(int32_t docwin, int32_t save);
/* Print, fax and scan. */
TARVEX_API int32_t TA_FaxDocumentWindow(int32_t docwin, const char* faxNumber, int32_t p1, int32_t p2, int32_t p3,
                                        int32_t p4, int32_t p5, int32_t p6, int32_t p7, int32_t p8,
                                        int32_t resultSize, char* result);
TARVEX_API int32_t TA_PrintAreaDocumentWindow(int32_t docwin, int32_t p1, int32_t p2, int32_t p3, int32_t p4,
                                              int32_t p5, int32_t p6);
TARVEX_API int32_t TA_PrintDocumentWindow(int32_t docwin, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5,
                                          int32_t p6, int32_t p7, int32_t p8, int32_t p9, int32_t p10, int32_t p11);
TARVEX_API int32_t TA_StartScan(int32_t p1);
TARVEX_API int32_t TA_StopScan(void);
/* Text search and replace. */
TARVEX_API int32_t TA_FindTextMatch(int32_t docwin, const char* text, int32_t flags, int32_t p1);
TARVEX_API int32_t TA_ShowTextMatch(int32_t docwin, int32_t p1);
TARVEX_API int32_t TA_TextSearch(int32_t docwin, int32_t p1, int32_t p2, const char* text, int32_t p3,
                                 int32_t resultSize, int32_t* out1, int16_t* out2, int32_t* out3, int32_t* out4,
                                 int32_t* out5, int32_t* out6, char* result);
TARVEX_API int32_t TA_TextReplace(int32_t docwin, int32_t p1, int32_t p2, const char* findText,
                                  const char* replacement, int32_t p3, int32_t* out);
/* User attributes. */
TARVEX_API int32_t TA_DeleteUserAttribute(int32_t object, const char* name);
TARVEX_API int32_t TA_GetUserAttribute(int32_t object, const char* name, int32_t size, char* buffer);
TARVEX_API int32_t TA_SetUserAttribute(int32_t object, const char* name, int32_t length, const void* data);
/* Document window lists, frame, error texts. */
TARVEX_API int32_t TA_GetActiveDocumentWindow(int32_t* docwin);
TARVEX_API int32_t TA_GetDirtyDocumentWindows(int32_t max, int16_t* count, int32_t* ids);
TARVEX_API int32_t TA_GetDocumentWindows(int32_t max, int16_t* count, int32_t* ids);
TARVEX_API int32_t TA_CloseAllDocumentWindows(int32_t save);
TARVEX_API int32_t TA_Terminate(void);
TARVEX_API int32_t TA_EndFrame(void);
TARVEX_API int32_t TA_Refresh(int32_t docwin);
TARVEX_API int32_t TA_GetErrorMessage(int32_t code, int32_t size, char* buffer);
/* Pages, layers, navigation, saving. */
TARVEX_API int32_t TA_GetDirtyPageIDs(int32_t docwin, int32_t max, int16_t* count, int32_t* ids);
TARVEX_API int32_t TA_GetNumberPages(int32_t docwin, int16_t* count);
TARVEX_API int32_t TA_GetPageIDs(int32_t docwin, int32_t max, int16_t* count, int32_t* ids);
TARVEX_API int32_t TA_GetPageID(int32_t docwin, int32_t pageNumber, int32_t* page);
TARVEX_API int32_t TA_GetPageNumber(int32_t page, int16_t* number);
TARVEX_API int32_t TA_GetParentID(int32_t object, int32_t* parent);
TARVEX_API int32_t TA_GetLayerIDs(int32_t page, int32_t max, int16_t* count, int32_t* ids);
TARVEX_API int32_t TA_GetNumberLayers(int32_t docwin, int32_t page, int16_t* count);
TARVEX_API int32_t TA_SaveObject(int32_t docwin, int32_t object, int32_t flags, const char* fileName,
                                 const char* title, int32_t format);
TARVEX_API int32_t TA_GotoPage(int32_t docwin, int32_t pageNumber);
TARVEX_API int32_t TA_GotoPageID(int32_t docwin, int32_t page);
TARVEX_API int32_t TA_GotoPageRelative(int32_t docwin, int32_t step);
/* Raster utilities and layers. */
TARVEX_API int32_t TA_Despeckle(int32_t docwin, int32_t size, int32_t* out);
TARVEX_API int32_t TA_Deskew(int32_t docwin, double angle, int32_t* out);
TARVEX_API int32_t TA_Merge(int32_t docwin, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5, int32_t* out);
TARVEX_API int32_t TA_GetDeskewLimits(int32_t docwin, double* limit);
TARVEX_API int32_t TA_GuessDeskewAngle(int32_t docwin, double* angle);
TARVEX_API int32_t TA_OCRRegion(int32_t docwin, const char* fileName, int32_t p1, int32_t p2, int32_t p3, int32_t p4,
                                int32_t p5, int32_t p6);
TARVEX_API int32_t TA_ImportLayer(int32_t docwin, int32_t p1, const char* fileName, int32_t* layer);
TARVEX_API int32_t TA_NewLayer(int32_t docwin, int32_t kind, int32_t* layer);
TARVEX_API int32_t TA_ReorderLayers(int32_t docwin, int32_t p1);
TARVEX_API int32_t TA_GetTVVersion(int16_t* out1, int16_t* out2, int16_t* out3, int32_t size, char* buffer);
/* Hotspots. */
TARVEX_API int32_t TA_ActivateAllHotspots(int32_t docwin, int32_t p1);
TARVEX_API int32_t TA_ActivateHotspot(int32_t docwin, int32_t layer, const char* hotspotId);
TARVEX_API int32_t TA_DeleteHotspot(int32_t layer, const char* hotspotId);
TARVEX_API int32_t TA_SetHotspotData(int32_t layer, const char* hotspotId, const char* data);
TARVEX_API int32_t TA_SetHotspotIcon(int32_t layer, const char* hotspotId, int32_t icon);
TARVEX_API int32_t TA_SetHotspotID(int32_t layer, const char* hotspotId, const char* newId);
TARVEX_API int32_t TA_GetHotspotBLOB(int32_t object, const char* hotspotId, int32_t size, uint16_t* length,
                                     void* buffer);
TARVEX_API int32_t TA_PlaceHotspotBLOB(int32_t object, int32_t length, const void* data);
/* Window ids, external document windows, start and stop. */
TARVEX_API int32_t TA_GetDocwinIDFromHWnd(int32_t window, int32_t* docwin);
TARVEX_API int32_t TA_GetFrameHWnd(int32_t* window);
TARVEX_API int32_t TA_GetHWndFromDocwinID(int32_t docwin, int32_t* window);
TARVEX_API int32_t TA_RegisterExternalDocumentWindow(int32_t window, int32_t* docwin);
TARVEX_API int32_t TA_UnregisterExternalDocumentWindow(int32_t docwin);
TARVEX_API int32_t TA_HandleExternalDocumentWindow(int32_t docwin, int32_t p1);
TARVEX_API int32_t TA_SetExtDocumentWindowMode(int32_t docwin, int32_t mode);
TARVEX_API int32_t TA_GetExtDocumentWindowMode(int32_t docwin, uint32_t* mode);
TARVEX_API int32_t TA_ResetExternalDocumentWindowSize(int32_t docwin);
TARVEX_API int32_t TA_ShowFrame(int32_t show);
TARVEX_API int32_t TA_GetObjectType(int32_t object, int16_t* type);
/* Runs the automation server's window procedure when it lives in this
 * process; -6 when it does not. */
TARVEX_API LRESULT TA_ProcessExternalWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/* Frame and window activation. */
TARVEX_API int32_t TA_ActivateFrame(void);
TARVEX_API int32_t TA_SetActiveDocumentWindow(int32_t docwin);
TARVEX_API int32_t TA_GetDisplayLayer(int32_t docwin, int32_t layer, int16_t* shown);
TARVEX_API int32_t TA_SetDisplayLayer(int32_t docwin, int32_t layer, int32_t show);
/* Page creation and import. */
TARVEX_API int32_t TA_ImportPage(int32_t docwin, int32_t p1, int32_t p2, int32_t p3, int32_t p4, const char* fileName,
                                 int32_t* page);
TARVEX_API int32_t TA_NewPage(int32_t docwin, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t* page);
/* Active layer and window arrangement. */
TARVEX_API int32_t TA_GetActiveLayer(int32_t docwin, int32_t p1, int32_t* out1, int32_t* out2);
TARVEX_API int32_t TA_SetActiveLayer(int32_t docwin, int32_t layer, int32_t p1);
TARVEX_API int32_t TA_ArrangeDocumentWindows(int32_t mode);
TARVEX_API int32_t TA_MoveDocumentWindow(int32_t docwin, int32_t p1, int32_t p2, int32_t p3, int32_t p4);
TARVEX_API int32_t TA_MoveTVWindow(int32_t p1, int32_t p2, int32_t p3, int32_t p4);
TARVEX_API int32_t TA_ShowDialog(int32_t docwin, int32_t dialog);
TARVEX_API int32_t TA_ShowDocumentWindow(int32_t docwin, int32_t show);
/* Object placement. */
TARVEX_API int32_t TA_PlaceHotspot(int32_t docwin, int32_t p1, const char* hotspotId, int32_t p2, int32_t p3,
                                   int32_t p4, int32_t p5, int32_t p6);
TARVEX_API int32_t TA_PlaceSymbol(int32_t docwin, int32_t p1, int32_t p2, int32_t p3);
TARVEX_API int32_t TA_PlaceText(int32_t docwin, int32_t p1, int32_t p2, int32_t p3, const char* text, int32_t p4,
                                int32_t p5, double p6, int32_t p7, const char* secondText, int32_t p8);
TARVEX_API int32_t TA_SaveSymbol(int32_t docwin, const char* text1, const char* text2);
TARVEX_API int32_t TA_SelectedSetCommand(int32_t docwin, int32_t command);
/* Object and page maintenance. */
TARVEX_API int32_t TA_DeleteObject(int32_t object);
TARVEX_API int32_t TA_ReorderPage(int32_t page, int32_t p1, int32_t p2, int32_t p3);
TARVEX_API int32_t TA_ResizePage(int32_t page, double p1, double p2, int32_t* out);
TARVEX_API int32_t TA_UnloadPage(int32_t page);
TARVEX_API int32_t TA_UnloadPages(int32_t docwin);
/* Measuring, refresh and views (the two measure calls are not offered). */
TARVEX_API int32_t TA_RelativeMeasure(int32_t a, int32_t b);
TARVEX_API int32_t TA_SetRelativeMeasureScale(int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t a5, int32_t a6,
                                              int32_t a7, int32_t a8);
TARVEX_API int32_t TA_SetDocumentWindowRefresh(int32_t docwin, int32_t on);
TARVEX_API int32_t TA_GetDocumentWindowRefresh(int32_t docwin, int16_t* on);
TARVEX_API int32_t TA_GetDocumentID(int32_t docwin, int32_t* document);
TARVEX_API int32_t TA_EnableSystemMenuCommands(int32_t p1, int32_t p2);
TARVEX_API int32_t TA_SetViewWindow(int32_t docwin, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5);
TARVEX_API int32_t TA_NewView(int32_t docwin, int32_t p1, int32_t* view);
/* Object attributes and text extraction. */
TARVEX_API int32_t TA_SetObjectAttribute(int32_t object, int32_t p1, int32_t p2, const char* text, int32_t p3);
TARVEX_API int32_t TA_GetObjectAttribute(int32_t object, int32_t p1, int32_t p2, int32_t size, char* buffer);
TARVEX_API int32_t TA_ExtractText(int32_t docwin, const char* fileName, int32_t p1, int32_t* out);
/* Print and tool settings. */
TARVEX_API int32_t TA_RefreshPrintOptions(void);
TARVEX_API int32_t TA_SetPrinterName(const char* text1, const char* text2, const char* text3);
TARVEX_API int32_t TA_GetPrinterName(int32_t size, char* buffer);
TARVEX_API int32_t TA_GetPrinterNames(int32_t size, char* buffer);
TARVEX_API int32_t TA_SetLayerToolAttribute(int32_t layer, int32_t p1, int32_t p2, const char* text, int32_t p3);
TARVEX_API int32_t TA_GetLayerToolAttribute(int32_t layer, int32_t p1, int32_t p2, int32_t size, char* buffer);
TARVEX_API int32_t TA_GetSystemToolAttribute(int32_t p1, int32_t p2, int32_t size, char* buffer);
TARVEX_API int32_t TA_SetSystemToolAttribute(int32_t p1, int32_t p2, const char* text, int32_t p3);
TARVEX_API int32_t TA_GetVisiblePageArea(int32_t docwin, int32_t p1, int16_t* out1, int32_t* out2, int32_t* out3,
                                         int32_t* out4, int32_t* out5);
TARVEX_API int32_t TA_SetBannerPrintOptions(int32_t p1, double p2, int32_t p3, const char* text1, const char* text2,
                                            int32_t p4);
TARVEX_API int32_t TA_SetUIConfiguration(int32_t p1, int32_t p2);
TARVEX_API int32_t TA_GetUIConfiguration(int32_t p1, int16_t* out);
TARVEX_API int32_t TA_SetPrintOptions(int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5, int32_t p6,
                                      int32_t p7, int32_t p8);
/* Raster change, crop and layer information. */
TARVEX_API int32_t TA_ChangeRaster(int32_t docwin, int32_t layer, int32_t p1, int32_t p2, int32_t p3, int32_t p4,
                                   int32_t p5, int32_t* out);
TARVEX_API int32_t TA_CropLayer(int32_t docwin, int32_t layer, int32_t p1, int32_t p2, int32_t p3, int32_t p4,
                                int32_t p5, int32_t p6, int32_t p7, int32_t* out);
TARVEX_API int32_t TA_GetLayerInfo(int32_t docwin, int32_t layer, TaLayerInfo* info);
TARVEX_API int32_t TA_MoveLayer(int32_t docwin, int32_t layer, int32_t p1, int32_t p2, int32_t p3, int32_t p4,
                                int32_t p5);
/* Menu interception and command line. */
TARVEX_API int32_t TA_InterceptSpecialMenuAction(int32_t command, int32_t p1, int32_t window);
TARVEX_API int32_t TA_InterceptMenuAction(int32_t command, int32_t p1);
TARVEX_API int32_t TA_ApproveMenuAction(int32_t command);
TARVEX_API int32_t TA_ProcessCmdLine(const char* text);
TARVEX_API int32_t TA_DocumentDebugInfo(int32_t docwin, const char* text, int32_t p1);

/* Properties: five general calls; the named ones call them with fixed ids. */
TARVEX_API int32_t TA_SetProperty(int32_t object, uint32_t id, int32_t index, int32_t value);
TARVEX_API int32_t TA_SetPropertyDouble(int32_t object, uint32_t id, int32_t index, double value);
/* Ids with high half 0 or 1 store 16 bits (the high half of *value kept),
 * 16 stores 32 bits, any other nothing. */
TARVEX_API int32_t TA_GetProperty(int32_t object, uint32_t id, int32_t index, int32_t* value);
TARVEX_API int32_t TA_SetPropertyString(int32_t object, uint32_t id, int32_t index, const char* text);
TARVEX_API int32_t TA_GetPropertyString(int32_t object, uint32_t id, int32_t index, int32_t size, char* buffer);
#define TA_DECL_OBJ_GET(name) TARVEX_API int32_t name(int32_t object, int32_t* value);
#define TA_DECL_OBJ_SET(name) TARVEX_API int32_t name(int32_t object, int32_t value);
#define TA_DECL_OBJ_SGET(name) TARVEX_API int32_t name(int32_t object, int32_t size, char* buffer);
#define TA_DECL_OBJ_SSET(name) TARVEX_API int32_t name(int32_t object, const char* text);
#define TA_DECL_SYS_GET(name) TARVEX_API int32_t name(int32_t* value);
#define TA_DECL_SYS_SET(name) TARVEX_API int32_t name(int32_t value);
#define TA_DECL_SYS_SGET(name) TARVEX_API int32_t name(int32_t size, char* buffer);
#define TA_DECL_SYS_SSET(name) TARVEX_API int32_t name(const char* text);
#define TA_DECL_IDX_GET(name) TARVEX_API int32_t name(int32_t index, int32_t* value);
#define TA_DECL_IDX_SET(name) TARVEX_API int32_t name(int32_t index, int32_t value);
#define TA_DECL_IDX_SGET(name) TARVEX_API int32_t name(int32_t index, int32_t size, char* buffer);
#define TA_DECL_IDX_SSET(name) TARVEX_API int32_t name(int32_t index, const char* text);
#define TA_PROPERTY(name, shape, id, indexConversion, valueConversion) TA_DECL_##shape(name)
#include "tarvexpi_properties.h"
#undef TA_PROPERTY
TARVEX_API int32_t TA_GetLayerColor(int32_t object, int32_t index, int32_t* value);
TARVEX_API int32_t TA_SetLayerColor(int32_t object, int32_t index, int32_t value);
TARVEX_API int32_t TA_GetState(int32_t object, int32_t index, int32_t* value);
TARVEX_API int32_t TA_SetScrollStep(int32_t object, double step);

/* Subscriptions, location ids, vector objects and preview files. */
TARVEX_API int32_t TA_SetAdviseHWnd(HWND window);
TARVEX_API int32_t TA_RegisterAdvise(int32_t kind, int32_t docwin, TaCallback callback);
TARVEX_API int32_t TA_RegisterNotify(int32_t kind, int32_t docwin, TaCallback callback);
TARVEX_API int32_t TA_RegisterQuery(int32_t kind, int32_t docwin, TaCallback callback);
TARVEX_API int32_t TA_UnregisterAdvise(int32_t kind, int32_t docwin, TaCallback callback);
TARVEX_API int32_t TA_UnregisterNotify(int32_t kind, int32_t docwin, TaCallback callback);
TARVEX_API int32_t TA_UnregisterQuery(int32_t kind, int32_t docwin, TaCallback callback);
TARVEX_API int32_t TA_RegisterSpecialAdvise(int32_t kind, int32_t docwin, int32_t window, uint32_t message,
                                            uint32_t clientData, int32_t mode, TaCallback callback);
TARVEX_API int32_t TA_UnregisterSpecialAdvise(int32_t kind, int32_t docwin, int32_t window, uint32_t message,
                                              uint32_t clientData, int32_t mode, TaCallback callback);
/* Tests: forgets the advise window. */
TARVEX_API void ta_ResetAdviseWindow(void);
TARVEX_API int32_t TA_AllocateLocationID(int16_t* id);
TARVEX_API int32_t TA_FreeLocationID(int32_t id);
TARVEX_API int32_t TA_GetVectorObjectCount(int32_t layer, int32_t* count);
TARVEX_API int32_t TA_GetFirstVectorObjectID(int32_t layer, int32_t* object);
TARVEX_API int32_t TA_GetNextVectorObjectID(int32_t layer, int32_t object, int32_t* next);
TARVEX_API int32_t TA_GetVectorObjectDescSize(int32_t layer, int32_t object, int16_t* size);
TARVEX_API int32_t TA_GetVectorObjectDescription(int32_t layer, int32_t object, int32_t size, void* buffer,
                                                 uint16_t* length);
TARVEX_API int32_t TA_PlaceVectorObject(int32_t layer, const void* data, int32_t length);
TARVEX_API int32_t TA_CreatePreviewFile(int32_t docwin, int32_t p1, int32_t p2, int32_t p3, int32_t p4, int32_t p5,
                                        const char* fileName);
/* ==== end Command wrappers (TA_) ==== */

TARVEX_EXTERN_C_END

#endif
