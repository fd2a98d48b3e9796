/* Automation server (tarvex01): the DDE server and its execute language, the
 * server side of the client library, notifications and queries to
 * subscribed clients. Exports API_ and DDE_. */
#ifndef TARVEX01_H
#define TARVEX01_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"
#include "tarvexplat/dde.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Queries to subscribed clients (API_) ==== */
/* Asks the client that serves resolver id to turn a symbolic name into a
 * full path (pathOut: 516 bytes). 0 with the path, or a negative status. */
TARVEX_API int32_t API_QueryResolveName(uint32_t id, void* object, const char* symbolicName,
                                        char* pathOut);
/* Nonzero when a client subscribed to the notification (message id). */
TARVEX_API int32_t API_NotifyRequired(uint32_t notification);
/* Nonzero when a client intercepts the menu command. */
TARVEX_API int32_t API_MenuNotifyRequired(int32_t command);
/* Tells the subscribed clients that the document window closed. */
TARVEX_API int32_t API_NotifyCloseDocwin(void* window);
/* Tells the subscribed clients that the window's current page changed. */
TARVEX_API int32_t API_NotifyChangePage(void* window, void* page);
/* Tells the subscribed clients that a hotspot was activated, with its
 * expanded text in a shared global block of 6472 bytes (freed by the
 * caller afterwards). 0, or a negative status. */
TARVEX_API int32_t API_NotifyHSAHotspotActivated(HANDLE block);
/* Tells the subscribed clients that an OCR region file was written. */
TARVEX_API int32_t API_NotifyOCRRegion(void* window, const char* fullFileName);
/* Events of the main program and the libraries, told to the subscribers of
 * their kind (0, or -1 without memory). */
TARVEX_API int32_t API_NotifyChangeDocwin(void* window, int32_t focus);
TARVEX_API int32_t API_NotifyNewDocwin(void* window);
TARVEX_API int32_t API_NotifyNewPage(void* window, void* page);
/* A scan finished: its file, pages and completion code. */
TARVEX_API int32_t API_NotifyScanComplete(void* window, const FileSpec* file, int16_t pages, int16_t code);
/* Hotspots activated, placed, highlighted (on or off) and deleted: the
 * layer, the point (none: 0 0), the hotspot's id (an activation without one
 * is "HS??????????"; the others need one) and its data. */
TARVEX_API int32_t API_NotifyHotspotActivated(void* window, void* layer, const MplPoint* point, const char* hotspotId,
                                              const char* data, uint16_t length);
TARVEX_API int32_t API_NotifyHotspotPlaced(void* window, void* layer, const MplPoint* point, const char* hotspotId,
                                           const char* data, uint16_t length);
TARVEX_API int32_t API_NotifyHotspotHighlighted(void* window, void* layer, const MplPoint* point,
                                                const char* hotspotId, const char* data, uint16_t length, int32_t on);
TARVEX_API int32_t API_NotifyHotspotDeleted(void* window, void* layer, const MplPoint* point, const char* hotspotId,
                                            const char* data, uint16_t length);
TARVEX_API int32_t API_NotifyMouseClick(void* window, int16_t button, int16_t state, int32_t x, int32_t y);
/* A measurement: reals with 3 decimals in the text; area and perimeter
 * count only for more than two points. */
TARVEX_API int32_t API_NotifyRelativeMeasure(double length, double dx, double dy, double perimeter, double area,
                                             uint32_t count, uint32_t docwinId);
/* Tells subscribed clients of a print file made for the window (its full
 * name). */
TARVEX_API int32_t API_NotifyRemotePrint(void* window, const char* fullFileName);
/* A menu command about to run: the number of intercepting clients told. */
TARVEX_API int32_t API_NotifyMenuIntercept(void* window, int32_t frameCommand);
/* A page deletion reported instead of done, to the DDE clients. */
TARVEX_API int32_t API_NotifyPageDeleteIntercept(void* window, void* page);
/* Asks for the file of an external reference (answer: 256 bytes). */
TARVEX_API int32_t API_QueryResolveXREF(uint16_t formatCode, void* object, const char* name, char* answerText);
/* 1 while page deletion is intercepted (operation 1), else 0. */
TARVEX_API int32_t API_OperationInterceptNotifyRequired(int32_t operation);
/* An export that does nothing and answers 0. */
TARVEX_API int32_t API_DestroyObject(uint32_t id);

/* API data objects: an object with an id that carries a record or an
 * answer across processes (kind, document window id, payload). The
 * questions answer -8 for an id that names no data object. */
TARVEX_API void* api_CreateDataObject(uint16_t kind, uint32_t docwinId, uint16_t length, const void* data);
TARVEX_API int32_t api_GetDataObjectSize(uint32_t id, uint16_t* length);
TARVEX_API int32_t api_GetDataObjectPayload(uint32_t id, uint16_t maximum, uint16_t* copied, void* buffer);
TARVEX_API int32_t api_DestroyDataObject(uint32_t id);
/* A copy of the payload (environment allocator) when not longer than limit. */
TARVEX_API void* api_CopyDataObjectPayload(void* object, uint32_t limit);
/* The payload of a data object in place (null for another object). */
TARVEX_API const unsigned char* api_DataObjectPayload(void* object, uint16_t* length);

/* Advise items: an item's notification kind and back (0 when none), its
 * last data (buffer emptied, at most size - 1 bytes), a DDE client's link
 * started (+1) or stopped (-1). */
TARVEX_API uint16_t api_AdviseKindOfCode(uint32_t code);
TARVEX_API uint32_t api_AdviseCodeOfKind(uint16_t kind);
TARVEX_API int32_t api_GetAdviseData(uint32_t code, int32_t size, char* buffer);
TARVEX_API int32_t api_DdeAdviseLink(uint32_t code, int32_t change);
TARVEX_API int32_t api_AdviseItemText(uint32_t code, char* result);
/* A poke: the item's handler's answer (nonzero when taken), 0 when no item
 * matched; every poke is echoed to the API-in-use subscribers. */
TARVEX_API int32_t api_Poke(const char* itemName, const char* data);
/* The descriptor-offset poke's handler under its own name: always 1. */
TARVEX_API int32_t SetDocwinDescOffset(const char* text);
/* ==== end Queries to subscribed clients (API_) ==== */

/* ==== Server start and the main program's requests (API_) ==== */
/* Starts and stops the automation server: 0, or a negative status. */
TARVEX_API int32_t API_Initialize(void);
TARVEX_API int32_t API_Uninitialize(void);
/* Starts the DDE service "Tarvex" (topics "System" and "Imaging"): 1 when
 * it started, 0 when the DDE management library refused the instance (the
 * frame is then not made). Stopping answers 1. */
TARVEX_API int32_t API_DDEInitDDEML(void);
TARVEX_API int32_t API_DDEUninitDDEML(void);
/* A client request block (address in the client, client's process id). */
TARVEX_API int32_t API_Dispatch(WPARAM processId, LPARAM requestAddress);
/* A raw WM_DDE_EXECUTE to the frame. */
TARVEX_API int32_t API_DDE_Execute(HWND frame, HWND client, LPARAM lParam);
/* Nonzero when a client took the menu command. */
TARVEX_API int32_t API_HandleMenuIntercept(const GuiRef* window, int32_t command);
/* Asks the subscribers whether the program may end (*answer preset 1). */
TARVEX_API int32_t API_QueryTerminate(int32_t* answer);
TARVEX_API int32_t API_ShuttingDown(int32_t on);
TARVEX_API int32_t API_NotifyTerminate(void);
TARVEX_API int32_t API_DdePostAdvise(uint32_t notification, const char* text, int32_t flag);
/* Asks the clients whether the document window may close (*allowed preset 1). */
TARVEX_API int32_t API_QueryCloseDocwin(void* window, int32_t* allowed);
TARVEX_API int32_t API_NotifyCloseAll(void);
TARVEX_API int32_t API_NotifyCheckIn(void* window);
TARVEX_API int32_t API_NotifyCheckOut(void* window);
/* The procedure of "Tarvex:ExternalWindow", a client's document window. */
TARVEX_API LRESULT API_ExternalWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
/* ==== end Server start and the main program's requests (API_) ==== */

/* ==== The DDE server and its command language (API_, api_, DDE_) ==== */
/* The DDE management library's callback of the server. */
TARVEX_API HDDEDATA API_DDETVRCallBack(UINT type, UINT format, HCONV conversation, HSZ topic, HSZ item,
                                       HDDEDATA data, uintptr_t data1, uintptr_t data2);
/* Echo of the server's traffic to the API-in-use subscribers: kind 1
 * execute, 2 request, 3 poke, 4 error, 5 result. */
TARVEX_API int32_t API_NotifyAPIInUse(int16_t kind, const char* text);

/* Result codes of every automation command: 0 success, negative failures. */
#define API_OK 0
#define API_ERR_FAILED (-1)
#define API_ERR_NO_MEMORY (-2)
#define API_ERR_FRAME_DISABLED (-3)
#define API_ERR_INVALID_ARGUMENT (-4)
#define API_ERR_ARGUMENT_COUNT (-5)
#define API_ERR_NO_COMMAND (-6)
#define API_ERR_NO_TEXT (-7)
#define API_ERR_NOT_AVAILABLE (-10)
#define API_ERR_UNKNOWN_FORMAT (-11)
#define API_ERR_FILE_NAME (-100)
#define API_ERR_NO_DOCUMENT (-101)
#define API_ERR_NO_DOCWIN (-102)
#define API_ERR_NO_WINDOWS (-103)

/* Size of a request's result buffer (at most 4095 characters and the
 * terminator). */
#define API_RESULT_SIZE 4096
/* Interpretation modes: any number of commands, or one command whose
 * answer text is wanted. */
#define API_MODE_EXECUTE 1
#define API_MODE_REQUEST 2

/* A command of the execute language: the argument texts (the command's
 * name is not passed) and the result buffer (none in execute mode). */
typedef int32_t (*ApiDdeHandler)(int32_t argc, char** argv, char* result);
/* The same command for a client's request block (the server's copy; its
 * first 16-bit word is its size) and the block's first 32-bit word. */
typedef int32_t (*ApiPlainHandler)(unsigned char* block, uint32_t word);

/* Runs a command text, cut up in place. In request mode *result gets a new
 * result buffer of API_RESULT_SIZE bytes (free it with RMM_Free). Answers
 * the result of the last command that ran, -7 when none ran. */
TARVEX_API int32_t api_ExecuteCommandString(int16_t mode, char* text, char** result);
/* The kinds of a command's arguments as the interpreter checks them before
 * the command runs, one letter each ('I' a 32-bit number, 'W' a 16-bit
 * number, 'R' a real, 'F' a whole number that may be written as a real,
 * 'T' a text; lower case optional); null for a command that takes texts
 * only. */
TARVEX_API const char* api_ArgumentKinds(const char* commandName);
/* The handler bound to a handler name ("DDE_OPENDOCWIN"), without case;
 * null for a name without one. Nothing is loaded. */
TARVEX_API ApiDdeHandler api_FindHandler(const char* handlerName);
/* The plain handler of that name ("GetErrorMessage"), or null. */
TARVEX_API ApiPlainHandler api_FindPlainHandler(const char* plainName);
/* The command table, in its order: the name at index (null past the end). */
TARVEX_API const char* api_CommandName(int32_t index);
TARVEX_API int32_t api_CommandCount(void);

/* Tests: a recording handler table in place of the bound handlers. The
 * interpreter asks findHandler for each handler name it forms. Null
 * restores the table. */
typedef struct ApiHandlerHooks {
  ApiDdeHandler (*findHandler)(const char* handlerName, void* user);
  void* user;
} ApiHandlerHooks;
TARVEX_API void api_SetHandlerHooks(const ApiHandlerHooks* hooks);

/* Writes an answer into a result buffer (none: nothing is written), cut
 * at 4095 characters with the log record "DDE Result too long - <name>". */
TARVEX_API void api_WriteResult(char* result, const char* commandName, const char* fmt, ...);

/* Result codes: the message id of a code (0 for a code not in the table),
 * its text from this library's string table (empty for a code not in the
 * table), and the text cut to size bytes (0). */
TARVEX_API uint32_t api_ErrorMessageID(int32_t code);
TARVEX_API const char* api_ErrorText(int32_t code);
TARVEX_API int32_t api_GetErrorText(int32_t code, int32_t size, char* buffer);
/* The result of the last request or execute transaction of the server. */
TARVEX_API void api_SetLastDdeError(int32_t code);
TARVEX_API int32_t api_GetLastDdeError(void);

/* The menu command map: DDE menu id, client menu id, frame command id.
 * Values above 4096 pass unchanged; an id not in the map gives 0. */
TARVEX_API int32_t api_DdeToClientMenuID(int32_t id);
TARVEX_API int32_t api_ClientToFrameMenuID(int32_t id);
TARVEX_API int32_t api_FrameToClientMenuID(int32_t id);
TARVEX_API int32_t api_FrameToDdeMenuID(int32_t id);
TARVEX_API int32_t api_ClientToDdeMenuID(int32_t id);
TARVEX_API int32_t api_MenuCommandMapRows(void);

/* Commands built so far (execute language). */
TARVEX_API int32_t DDE_GETERRORMESSAGE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETLASTDDEERROR(int32_t argc, char** argv, char* result);
/* Document windows: a new empty document ("%lu" id), the same with a file
 * name ("1,<id>" or "0"), a file opened in new windows ("<count>,<id>..."),
 * a file loaded into a client's window, a window's document replaced
 * ("%lu" its new id), and closing a window. */
TARVEX_API int32_t DDE_CREATEDOCWIN(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_NEWDOCUMENT(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_OPENDOCWIN(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_OPENEXTDOCWIN(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_CLOSEDOCWIN(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_REPLACEDOCUMENT(int32_t argc, char** argv, char* result);
/* The same function as DDE_REPLACEDOCUMENT, for callers that bind it by
 * this name. */
TARVEX_API int32_t API_DdeReplaceDocument(int32_t argc, char** argv, char* result);

/* The advise items' commands ("NotifyTVChangePage" and the others): no
 * argument; they answer the item's last data, empty when there is none. */
TARVEX_API int32_t DDE_NOTIFYTVAPIINUSE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_NOTIFYTVCHANGEDOCWIN(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_NOTIFYTVCHANGEPAGE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_NOTIFYTVCHECKIN(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_NOTIFYTVCHECKOUT(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_NOTIFYTVCLOSEALL(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_NOTIFYTVCLOSEDOCWINID(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_NOTIFYTVCLOSETV(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_NOTIFYTVHOTSPOTACTIVATED(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_NOTIFYTVHOTSPOTDELETED(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_NOTIFYTVHOTSPOTHIGHLIGHTED(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_NOTIFYTVHOTSPOTPLACED(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_NOTIFYTVHSAACTIVATED(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_NOTIFYTVMENUINTERCEPT(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_NOTIFYTVMOUSECLICK(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_NOTIFYTVNEWDOCWIN(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_NOTIFYTVNEWPAGE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_NOTIFYTVOCRREQUEST(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_NOTIFYTVOPERATIONINTERCEPT(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_NOTIFYTVRELATIVEMEASURE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_NOTIFYTVREMOTEPRINTREQUEST(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_NOTIFYTVSCANCOMPLETE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_NOTIFYTVTERMINATIONREQUEST(int32_t argc, char** argv, char* result);
/* Menu and operation interception and the document report file. */
TARVEX_API int32_t DDE_APPROVEMENUACTION(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_DOCUMENTDEBUGINFO(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_INTERCEPTMENUACTION(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_INTERCEPTOPERATION(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_RESETMENUINTERCEPTS(int32_t argc, char** argv, char* result);

/* Numbered properties of the system and of objects: four arguments
 * (object id, property id, index, value); numbers answer "%lu", texts
 * (property type 17) the text. */
TARVEX_API int32_t DDE_GETPROPERTY(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETPROPERTY(int32_t argc, char** argv, char* result);

/* Window ids and external document windows: handles are answered and
 * taken as other processes name them. */
TARVEX_API int32_t DDE_GETDOCWINIDFROMHWND(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETHWNDFROMDOCWINID(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETFRAMEHWND(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETOBJECTTYPE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SHOWFRAME(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_REGISTEREXTDOCWIN(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_UNREGISTEREXTDOCWIN(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_HANDLEEXTERNALDOCUMENTWINDOW(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETEXTDOCUMENTWINDOWMODE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETEXTDOCUMENTWINDOWMODE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_RESETEXTERNALDOCUMENTWINDOWSIZE(int32_t argc, char** argv, char* result);

/* View, tool and display commands of a document window (execute language
 * only). */
TARVEX_API int32_t DDE_CROPDOCWIN(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_FITLAYERTOWINDOW(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETLAYERCOLOR(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETTOOL(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETVIEWHAIRLINES(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETVIEWMONOCHROME(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETVIEWWIREFRAMES(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_RASTERDOCWIN(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETDOCUMENTPERMS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETDRAWINGTOOL(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETEDITTOOL(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETINVERT(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETLAYERCOLOR(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETLAYERDISPLAYPARMS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETLAYERPERMS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETNEGATIVE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETPAGEDISPLAYPARMS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETPAGEPERMS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETSCROLLBARS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETSCROLLSTEP(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETSCROLLVIEW(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETSYMBOL(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETTOOL(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETVIEWHAIRLINES(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETVIEWMODE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETVIEWMONOCHROME(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETVIEWROTATION(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETVIEWWIREFRAMES(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETZOOM(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETZOOMSTEP(int32_t argc, char** argv, char* result);

/* Settings of the whole system (execute language; the version also as a
 * request block). */
TARVEX_API int32_t DDE_BATCHSETBUTTONSTATUS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_BATCHSETMENUSTATUS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETASCIITEMPLATE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETBUTTONSTATUS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETCFGFILENAME(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETHIGHLIGHTBOXCOLOR(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETHOTSPOTPROMPTDATAFLAG(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETMENUSTATUS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETOVERWRITERASTER(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETREMOVEMERGEDLAYERS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETSYMBOLDIR(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETTVVERSION(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_ISCONTENTSVISIBLE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_ISDETAILWINDOWVISIBLE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_ISEDITBARVISIBLE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_ISMENUBARVISIBLE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_ISREFERENCEWINDOWVISIBLE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_ISRIBBONBARVISIBLE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_ISSTATUSBARVISIBLE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_ISTOOLBARVISIBLE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_REFRESHMENUS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_RESETMENUS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETASCIITEMPLATE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETBATCHMESSAGEMODE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETBUTTONSTATUS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETCFGFILENAME(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETDOCUMENTDIRECTORY(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETFULLSCREENREPAINTS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETHIGHLIGHTBOXCOLOR(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETHOTSPOTPROMPTDATAFLAG(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETLAYERDEFAULTFORMAT(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETMENUSTATUS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETOVERWRITERASTER(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETREADONLYMODSFLAG(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETREMOVEMERGEDLAYERS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETSHOWSTATUSDIALOGS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETSYMBOLDIR(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETWAITCURSOR(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SHOWCONTENTS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SHOWDETAILWINDOW(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SHOWEDITBAR(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SHOWMENUBAR(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SHOWREFERENCEWINDOW(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SHOWRIBBONBAR(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SHOWSTATUSBAR(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SHOWTOOLBAR(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_UNREGISTEREXTERNALRESOLVER(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_VBXLINKUNNOTIFY(int32_t argc, char** argv, char* result);

/* The enumeration step of the window lists (counter: a 16-bit count the
 * step raises for each view window), and the window procedure that clients
 * call for their external document windows. */
TARVEX_API BOOL API_enumChildren(HWND window, LPARAM counter);
TARVEX_API LRESULT ExtWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

/* The document window lists, repainting, checking in, duplicating and
 * closing all windows. */
TARVEX_API int32_t DDE_CHECKIN(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_CHECKINALL(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_CLOSEALLDOCWIN(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_CLOSEALLDOCWINS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_DUPLICATEDOCWIN(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_ENDFRAME(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETDIRTYDOCWINS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETDOCWIN(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETDOCWINS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETNUMBERDOCWINS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_REFRESH(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_TERMINATE(int32_t argc, char** argv, char* result);

/* Pages and layers of the document in a window, and moving the window to
 * another page. */
TARVEX_API int32_t DDE_GETDIRTYPAGEIDS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETLAYERIDS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETNUMBERLAYERS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETNUMBERPAGES(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETPAGEID(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETPAGEIDS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETPAGENUMBER(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETPARENTPAGEID(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GOTOBOOKMARK(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GOTOPAGE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GOTOPAGEID(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GOTOPAGERELATIVE(int32_t argc, char** argv, char* result);

/* Names, file names and states of a window's document, pages and layers
 * (execute language only). */
TARVEX_API int32_t DDE_GETDOCUMENTDIRTYSTATUS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETDOCUMENTFILENAME(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETDOCUMENTSTATE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETDOCUMENTTITLE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETLAYERDIRTYSTATUS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETLAYERFILENAME(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETLAYERFORMAT(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETLAYERTITLE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETPAGEDIRTYSTATUS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETPAGEFILENAME(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETPAGETITLE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETWINDOWTITLE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETDOCUMENTDIRTYSTATUS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETDOCUMENTFILENAME(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETDOCUMENTTITLE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETLAYERDIRTYSTATUS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETLAYERFILENAME(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETLAYERTITLE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETPAGEDIRTYSTATUS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETPAGEFILENAME(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETPAGETITLE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETRASTERINFOSTRING(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETWINDOWTITLE(int32_t argc, char** argv, char* result);

/* Printing, faxing and scanning: a window printed or faxed without the
 * dialogs, a rectangle of its page printed, a scan started and stopped,
 * the scan parameters. */
TARVEX_API int32_t DDE_FAXDOCWIN(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETSCANPARAMETER(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_PRINTAREADOCWIN(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_PRINTDOCWIN(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETSCANOUTPUTFILENAME(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETSCANPARAMETER(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_STARTSCAN(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_STOPSCAN(int32_t argc, char** argv, char* result);

/* Print settings: the print and fax preferences reloaded, the current
 * printer chosen or read, the installed printers, the print and banner
 * options. */
TARVEX_API int32_t DDE_GETPRINTERNAME(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETPRINTERNAMES(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_REFRESHPRINTOPTIONS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETBANNERPRINTOPTIONS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETPRINTERNAME(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETPRINTOPTIONS(int32_t argc, char** argv, char* result);

/* A window's page raster resampled or cropped, a layer described, a layer moved
 * against another layer of its page; texts of the message table. */
TARVEX_API int32_t DDE_CHANGERASTER(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_CROPLAYER(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETLAYERINFO(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_MOVELAYER(int32_t argc, char** argv, char* result);
TARVEX_API char* MsgLoadString(uint32_t id, char* buffer, int32_t size);

/* Texts searched through a window's document with the match shown, and
 * the texts of a vector layer searched and replaced. */
TARVEX_API int32_t DDE_FINDTEXTMATCH(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SHOWTEXTMATCH(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_TEXTREPLACE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_TEXTSEARCH(int32_t argc, char** argv, char* result);

/* Raster utilities of a window's page and the deskew limit and guess, a
 * new layer, a layer moved among its page's layers, a raster file
 * translated. */
TARVEX_API int32_t DDE_DESKEW(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_DESKEWDOCWIN(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_DESPECKLE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_DESPECKLEDOCWIN(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETDESKEWLIMITS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GUESSDESKEWANGLE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_NEWLAYER(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_REORDERLAYERS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_OCRREGION(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_IMPORTLAYER(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_DELETELAYER(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_MERGE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_XLAT(int32_t argc, char** argv, char* result);

/* Hotspots of a layer activated, deleted and changed, and a hotspot's
 * group handed out as a symbol file in hexadecimal text. */
TARVEX_API int32_t DDE_ACTIVATEALLHOTSPOTS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_ACTIVATEHOTSPOT(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_DELETEHOTSPOT(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETHOTSPOTBLOB(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETHOTSPOT(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETHOTSPOTDATA(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETHOTSPOTICON(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETHOTSPOTID(int32_t argc, char** argv, char* result);

/* A new page or document node, or the pages of a file, placed into a
 * window's document. */
TARVEX_API int32_t DDE_IMPORTPAGE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_NEWPAGE(int32_t argc, char** argv, char* result);

/* A window's document, page or layer saved, or a copy exported. */
TARVEX_API int32_t DDE_EXPORTLAYER(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_EXPORTPAGE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SAVE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SAVEDOCUMENT(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SAVELAYER(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SAVEPAGE(int32_t argc, char** argv, char* result);

/* User attributes of the system, a document, a page or a layer. */
TARVEX_API int32_t DDE_DELETEUSERATTRIBUTE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETUSERATTRIBUTE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETUSERATTRIBUTE(int32_t argc, char** argv, char* result);

/* A small raster picture of a window's current page written to a file. */
TARVEX_API int32_t DDE_CREATEPREVIEWFILE(int32_t argc, char** argv, char* result);

/* The frame and document windows: activation, shown layers, active
 * layers, arrangement, moving, showing and the window's dialogs. */
TARVEX_API int32_t DDE_ACTIVATEFRAME(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_ARRANGEDOCWINS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETACTIVELAYER(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETDISPLAYLAYER(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_ICONIZEDOCWIN(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_MOVEDOCWIN(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_MOVETVWINDOW(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETACTIVELAYER(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETDISPLAYLAYER(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETDOCWIN(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETFOCUS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SHOWDIALOG(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SHOWDOCWIN(int32_t argc, char** argv, char* result);

/* Relative measuring, window refresh, documents of objects, system-menu
 * commands, the view area, new views, tool attributes, external-reference
 * paths and the user-interface configuration. */
TARVEX_API int32_t DDE_ENABLEDOCWINSYSTEMCMDS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_ENABLETVSYSTEMCMDS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETDOCUMENTID(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETLAYERTOOLATTRIBUTE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETSYSTEMTOOLATTRIBUTE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETUICONFIGURATION(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETVISIBLEPAGEAREA(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETXREFPATH(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_NEWVIEW(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_RELATIVEMEASURE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETDOCWINREFRESH(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETLAYERTOOLATTRIBUTE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETRELATIVEMEASURESCALE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETSYSTEMTOOLATTRIBUTE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETUICONFIGURATION(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETVIEWWINDOW(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETXREFPATH(int32_t argc, char** argv, char* result);

/* Hotspots, the active symbol and texts placed on a window's active vector
 * layer, the selected set saved as a symbol file, the selection tool's
 * commands run on the selected set, a drawing
 * attribute of a layer's selected element, a layer's texts written to a
 * file. */
TARVEX_API int32_t DDE_EXTRACTTEXT(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETOBJECTATTRIBUTE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_PLACEHOTSPOT(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_PLACEHOTSPOTANDDATA(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_PLACESYMBOL(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_PLACETEXT(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SAVESYMBOL(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SELECTEDSETCOMMAND(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_SETOBJECTATTRIBUTE(int32_t argc, char** argv, char* result);

/* Pages deleted, unloaded, resized and moved within their document. */
TARVEX_API int32_t DDE_DELETEPAGE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_REORDERPAGE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_RESIZEPAGE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_UNLOADPAGE(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_UNLOADPAGES(int32_t argc, char** argv, char* result);

/* Format, permission, display and symbol queries and the registration of
 * an external resolver (execute language only); the per-file step of the
 * symbol list. */
TARVEX_API int API_DDEEnumSymbols(FileSpec* file, FileStat* status, void* context);
TARVEX_API int32_t DDE_GETDOCUMENTPERMS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETFORMATLIST(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETLAYERDISPLAYPARMS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETLAYERFORMATLIST(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETLAYERPERMS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETPAGEDISPLAYPARMS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETPAGEPERMS(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETRASTERINFOSTRING(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_GETSYMBOLLIST(int32_t argc, char** argv, char* result);
TARVEX_API int32_t DDE_REGISTEREXTERNALRESOLVER(int32_t argc, char** argv, char* result);

/* Advise items and poke items of the "Imaging" topic: an advise start
 * accepted (nonzero), an item's current data, an advise stop, a poke taken
 * (nonzero); the items' handles and data freed when the server stops. */
TARVEX_API int32_t api_DdeAdviseStart(HSZ item, UINT format);
TARVEX_API HDDEDATA api_DdeAdviseRequest(HSZ item, UINT format);
TARVEX_API void api_DdeAdviseStop(HSZ item, UINT format);
TARVEX_API int32_t api_DdePoke(HSZ item, HDDEDATA data);
TARVEX_API void api_DdeFreeAdviseItems(void);

/* Tests: stops the server and forgets its state (last error, hooks). */
TARVEX_API void api_ResetState(void);
/* ==== end The DDE server and its command language (API_, api_, DDE_) ==== */

TARVEX_EXTERN_C_END

#endif
