/* OLE integration (tarvex16): the OLE server and automation object,
 * embedding, structured storage helpers, clipboard and drag source.
 * Exports OLE_. */
#ifndef TARVEX16_H
#define TARVEX16_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"
#include "tarvexplat/com.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Structured storage (OLE_) ==== */
/* Structured-storage calls used by the environment layer's storage objects.
 * Handles are opaque and pointer-sized. Open modes: 1 read, 2 write,
 * 3 read and write, 10 create (replacing); others -1. */
#define OLE_ERR_SHARING (-8201)

TARVEX_API int OLE_IsStorageFile(const char* name);
TARVEX_API int OLE_OpenStorageFile(void* parent, const char* name, int32_t mode, void** storage);
TARVEX_API int OLE_CloseStorage(void* storage);
TARVEX_API int OLE_OpenStreamInStorage(void* storage, const char* name, int32_t mode,
                                       void** stream);
TARVEX_API int OLE_CloseStream(void* stream);
TARVEX_API int32_t OLE_StreamRead(void* stream, void* buffer, uint32_t count);
TARVEX_API int32_t OLE_StreamHugeRead(void* stream, void* buffer, uint32_t count);
TARVEX_API int32_t OLE_StreamWrite(void* stream, const void* buffer, uint32_t count);
TARVEX_API int32_t OLE_StreamHugeWrite(void* stream, const void* buffer, uint32_t count);
/* Origin 1 start, 2 current, 3 end; the new position or -1. */
TARVEX_API int32_t OLE_StreamSeek(void* stream, int32_t offset, int32_t origin);
/* Stores only the size field of the FileStat. */
TARVEX_API int OLE_StreamStat(void* stream, FileStat* status);
/* Copies the named stream of a compound file into a new file: 0, or -1
 * with no output file left. The stream name is wide text. */
TARVEX_API int32_t OLE_ExtractStreamToFile(const char* storageFile, const WCHAR* streamName,
                                           const char* outputFile);

/* ==== end Structured storage (OLE_) ==== */

/* ==== Application visibility (OLE_) ==== */
/* Locks (shown) or unlocks (hidden) the automation application object as
 * the frame is shown with the show command or hidden. */
TARVEX_API int32_t OLE_ShowTarvex(int32_t show);
/* ==== end Application visibility (OLE_) ==== */

/* ==== Container notification (OLE_) ==== */
/* Sends a notification of the window's embedded object to its container:
 * 0 saved, 1 closed, 3 save asked when changed, 4 data changed (the editing
 * tools after each edit), 5 and 6 window shown or hidden, 7 object shown.
 * 0, or -1 when the window shows no embedded object. */
TARVEX_API int32_t OLE_Advise(HWND window, int32_t what);
/* ==== end Container notification (OLE_) ==== */

/* ==== Server and embedding (OLE_) ==== */
/* Starts OLE for the program: 1 when OLE, the registry entries, the
 * document class factory and the automation object are ready, else 0 (the
 * program runs without OLE). "-Embedding" and "-Automation" (or with '/')
 * are cut out of the command line in place. A second call answers 1. */
TARVEX_API int32_t OLE_Initialize(HINSTANCE instance, char* commandLine, HWND frame);
TARVEX_API void OLE_Uninitialize(void);
/* 1 after a successful OLE_Initialize. */
TARVEX_API int OLE_IsOleAvailable(void);
/* 1 when the program was started for an embedding or by automation. */
TARVEX_API int32_t OLE_IsEmbeddedInvocation(void);
TARVEX_API int32_t OLE_IsAutomationInvocation(void);
TARVEX_API void OLE_SetFrameWindow(HWND frame);
/* Counts of live embedded objects and of server locks: an embedding server
 * whose last object goes without a lock held closes its frame. */
TARVEX_API void OLE_AddObject(void);
TARVEX_API void OLE_ObjectDestroyed(void);
TARVEX_API void OLE_LockServer(int32_t lock);
TARVEX_API void OLE_UnlockServer(void);
/* 1 when the shell shortcut resolves; its target (260 bytes) in target. */
TARVEX_API int32_t OLE_ResolveIt(HWND owner, const char* shortcut, char* target);
/* Nonzero when the document window shows an embedded object. */
TARVEX_API int32_t OLE_IsEmbeddedObject(HWND window);
/* Links a document window to an embedded document's holder, or removes
 * the link and destroys the holder (its temporary file deleted). */
TARVEX_API void OLE_LinkWindow(void* holder, HWND window);
TARVEX_API void OLE_UnlinkWindow(HWND window);
/* The frame's menu texts of the commands that update, save a copy and end
 * (1028, 1029, 1040) for the window: an embedded one's name the update of
 * the container and the return to it (the container's name), any other
 * window's the configured texts; each with its accelerator text. */
TARVEX_API void OLE_UpdateMenus(HWND window);
/* Puts the window's document on the clipboard as OLE data ("Embed Source",
 * "Object Descriptor", a bitmap and a metafile picture); flags are not
 * used. 0, or -1 when nothing could be rendered. */
TARVEX_API int32_t OLE_DocumentToClipboard(HWND window, int32_t flags);
/* Drags the window's document out as OLE data (the same renderings) until
 * the left button is let go (1: dropped) or Escape cancels it (0); -1 when
 * nothing could be rendered. */
TARVEX_API int32_t OLE_InitiateDrag(HWND window);

/* Internal steps and test seams (ole_). */
/* A new embedded document object (a holder without window) asked for iid. */
TARVEX_API HRESULT ole_CreateDocumentObject(const IID* iid, void** out);
/* The automation part of the start (1 or 0) and of the end. */
TARVEX_API int32_t ole_StartAutomation(void);
TARVEX_API void ole_StopAutomation(void);
/* Tests: the folder "%P" stands for (null: the library's own). */
TARVEX_API void ole_SetInstallDirectory(const char* directory);
TARVEX_API int32_t ole_ObjectCount(void);
TARVEX_API int32_t ole_LockCount(void);
/* ==== end Server and embedding (OLE_) ==== */

TARVEX_EXTERN_C_END

#endif
