/* Environment layer (tarvex22): memory, message table, message boxes and the
 * error log, file names, storage objects and streams, tagged files, text
 * input and output, system helpers, colour tables, bitmap buffers, display
 * blocks, coordinate maps and units. Exports RMM_, MSG_, FLR_, TFL_, FNT_,
 * MPL_ and QEL_. */
#ifndef TARVEX22_H
#define TARVEX22_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Memory and library frame (RMM_, QEL_) ==== */
/* Blocks of count x size bytes; null when the heap refuses or the product
 * does not fit in 32 bits. File and line are accepted and not recorded. */
TARVEX_API void* RMM_Alloc(uint32_t count, uint32_t size);
TARVEX_API void* RMM_Calloc(uint32_t count, uint32_t size);
TARVEX_API void* RMM_ReAlloc(void* block, uint32_t count, uint32_t size);
TARVEX_API int RMM_Free(void* block);
TARVEX_API size_t RMM_Size(void* block);
TARVEX_API void* RMM_ShareAlloc(uint32_t count, uint32_t size);
TARVEX_API void* RMM_ShareCalloc(uint32_t count, uint32_t size);
TARVEX_API int RMM_ShareFree(void* block);
TARVEX_API void* RMM_AllocName(uint32_t count, uint32_t size, const char* file, int line);
TARVEX_API void* RMM_CallocName(uint32_t count, uint32_t size, const char* file, int line);
TARVEX_API void* RMM_ReAllocName(void* block, uint32_t count, uint32_t size, const char* file, int line);
TARVEX_API void* RMM_ChownName(void* block, const char* file, int line);
TARVEX_API int RMM_HeapWalk(void);
/* Test seam: the next count named allocations (RMM_AllocName,
 * RMM_CallocName, RMM_ReAllocName) whose source name equals name answer
 * null, as when the memory runs out; a null name or a count of 0 ends it. */
TARVEX_API void rmm_FailNamedAllocations(const char* name, int32_t count);

/* Library frame. QEL_LibEntry keeps the module handle at process attach (a
 * load-time constructor calls it) and opens the library. The system directory
 * is the directory of the environment library's own file, without a trailing
 * separator. The file-name slots hold at most QEL_PATH_SIZE - 1 bytes; a
 * getter fills its slot on first use and returns the same text afterwards. */
#define QEL_PATH_SIZE 514
TARVEX_API BOOL QEL_LibEntry(HINSTANCE instance, DWORD reason, void* reserved);
TARVEX_API HINSTANCE QEL_ModuleInstance(void);
TARVEX_API int QEL_OpenLib(void);
TARVEX_API int QEL_CloseLib(int32_t reserved);
/* The libraries' entries. Every library but this one carries its own copy
 * of the library entry (libentry/); when the loader attaches a library, its
 * entry registers a record here, and takes it back when the library unloads.
 * A record names the library and gives its entry and the module handle that
 * entry stored, so that tests and diagnostics reach the real entries. The
 * records stay owned by their libraries; qel_LibraryAt answers null past the
 * end, qel_FindLibrary null for a library not registered. */
typedef struct QelLibraryEntry {
  const char* name;                               /* e.g. "tarvex14" */
  BOOL (*entry)(HINSTANCE module, DWORD reason, void* reserved);
  HINSTANCE (*moduleInstance)(void);
} QelLibraryEntry;
TARVEX_API int qel_RegisterLibrary(const QelLibraryEntry* library);
TARVEX_API void qel_UnregisterLibrary(const QelLibraryEntry* library);
TARVEX_API int qel_LibraryCount(void);
TARVEX_API const QelLibraryEntry* qel_LibraryAt(int index);
TARVEX_API const QelLibraryEntry* qel_FindLibrary(const char* name);
TARVEX_API const char* QEL_GetSystemPath(void);
/* out holds QEL_PATH_SIZE bytes: the name itself when it has a directory
 * part, else the system directory joined with it. */
TARVEX_API int QEL_QualifySystemFilename(const char* name, char* out);
/* Stores the qualified name only when it is a user-interface configuration
 * (tagged file of type 'C'); answers 0 when stored, -1 when the slot kept
 * its value. */
TARVEX_API int QEL_SetCFGFilename(const char* name);
TARVEX_API const char* QEL_GetCFGFilename(void);
TARVEX_API int QEL_SetINIFilename(const char* name);
TARVEX_API const char* QEL_GetINIFilename(void);
TARVEX_API int QEL_SetLOGFilename(const char* name);
TARVEX_API const char* QEL_GetLOGFilename(void);
/* Tests: empties the system directory and the three file-name slots. */
TARVEX_API void qel_ResetFrame(void);

/* ==== end Memory and library frame (RMM_, QEL_) ==== */

/* ==== Message table, message boxes and error log (MSG_) ==== */
/* Every report names a message id of the message table; the text is filled
 * with two arguments a1 and a2, pointer-width values taken per placeholder
 * ("%s" a text pointer, null printing nothing; "%d", "%u", "%ld", "%lu",
 * "%x", "%X", "%c" 32-bit values, "%p" a pointer), into a bounded buffer.
 * A process logs in with a mode; a process that is not logged in counts as
 * mode -1. Log records go to "TARVEX.LOG" in the user's configuration folder
 * (the Windows directory), as does a login file named without a full path. */
#define MSG_MODE_BATCH 1      /* batch message mode (callers' convention) */
#define MSG_MODE_BOX 2        /* show message boxes */
#define MSG_MODE_LOG 4        /* write log records */
#define MSG_MODE_SOURCE 8     /* records carry source file and line (login only) */
#define MSG_MODE_APPEND 16    /* the log file may exist and is appended to (login only) */
#define MSG_ERR_NOTEXT (-201)  /* a title or log text is missing from the table */
#define MSG_ERR_LOGFILE (-202) /* the log file cannot be opened */
#define MSG_TEXT_SIZE 1024     /* a formatted message holds at most 1023 bytes */
#define MSG_LOGIN_ENTRIES 128
/* Box flags. */
#define MSG_BOX_STOP 1
#define MSG_BOX_EXCLAMATION 2
#define MSG_BOX_INFORMATION 4
#define MSG_BOX_QUESTION 8
#define MSG_BOX_TASKMODAL 32
#define MSG_BOX_OKCANCEL 64
#define MSG_BOX_YESNO 128
#define MSG_BOX_YESNOCANCEL 256
#define MSG_BOX_DEFBUTTON2 512
/* Answers of a box. */
#define MSG_ANSWER_OK 1
#define MSG_ANSWER_RETRY 2
#define MSG_ANSWER_ABORT 3
#define MSG_ANSWER_CANCEL 4
#define MSG_ANSWER_IGNORE 5
#define MSG_ANSWER_OTHER 6
#define MSG_ANSWER_YES 7
#define MSG_ANSWER_NO 8

/* Reporting. routine is printed unsigned, code signed; file and line are the
 * caller's source name and line. */
TARVEX_API int MSG_LogMsg_Named(int32_t routine, uint32_t msgid, intptr_t a1, intptr_t a2,
                                const char* file, int32_t line);
TARVEX_API int MSG_DispError_Named(int32_t routine, int32_t code, uint32_t msgid, intptr_t a1,
                                   intptr_t a2, const char* file, int32_t line);
TARVEX_API int MSG_DispWarning_Named(int32_t routine, int32_t code, uint32_t msgid, intptr_t a1,
                                     intptr_t a2, const char* file, int32_t line);
TARVEX_API int MSG_DispInfo(uint32_t msgid, uint32_t boxFlags, intptr_t a1, intptr_t a2);
TARVEX_API int MSG_DispTimedError(int32_t routine, int32_t code, uint32_t msgid, int32_t seconds,
                                  intptr_t a1, intptr_t a2);
TARVEX_API int MSG_DispTimedWarning(int32_t routine, int32_t code, uint32_t msgid, int32_t seconds,
                                    intptr_t a1, intptr_t a2);
TARVEX_API int MSG_DispTimedInfo(uint32_t msgid, int32_t seconds, uint32_t boxFlags, intptr_t a1,
                                 intptr_t a2);
/* Appends the formatted text alone to the file named at login. */
TARVEX_API int MSG_LogMsgLine(uint32_t msgid, intptr_t a1, intptr_t a2);

/* Login and mode. */
TARVEX_API int MSG_Login(const char* logFile, int32_t flags);
TARVEX_API int MSG_Logout(void);
TARVEX_API int MSG_ChangeMode(int32_t flags);
TARVEX_API int32_t MSG_GetCurMode(void);
TARVEX_API int MSG_LogUsed(void);

/* Texts, windows and names. MSG_LoadString copies at most size - 1 bytes
 * (never splitting a character) and answers the buffer, or null when the id
 * has no text (the buffer then holds the empty text). */
TARVEX_API char* MSG_LoadString(uint32_t msgid, char* buffer, int32_t size);
TARVEX_API void MSG_SetFrameWnd(HWND window);
TARVEX_API HWND MSG_GetFrameWnd(void);
TARVEX_API void MSG_SetProductName(const char* text);
TARVEX_API const char* MSG_GetProductName(void);
TARVEX_API const char* MSG_GetCompanyName(void);
TARVEX_API BOOL MSG_FitToDesktop(HWND window);
TARVEX_API void MSG_TimerProc(HWND window, UINT message, uintptr_t id, DWORD time);
/* There is no separate language library: the message table is built in. */
TARVEX_API int MSG_CloseLangLib(void);

/* String functions over UTF-8 text: a character is a whole UTF-8 sequence. */
TARVEX_API char* MSG_strchr(const char* text, int ch);
TARVEX_API char* MSG_strrchr(const char* text, int ch);
TARVEX_API char* MSG_strstr(const char* text, const char* pattern);
TARVEX_API int MSG_strrev(char* text);
TARVEX_API char* MSG_strtok(char* text, const char* delimiters);

/* Helpers exported for tests and for the libraries' own formatting: formats
 * fmt with count pointer-width arguments into out (size bytes, always
 * terminated when size > 0); answers the length written. */
TARVEX_API int msg_FormatText(char* out, size_t size, const char* fmt, const intptr_t* args,
                              int count);
/* The text of an id in the built-in table, or null. */
TARVEX_API const char* msg_TableText(uint32_t msgid);
/* How many error, warning and information reports the process has made,
 * whether the message mode showed or logged them or not: a caller that
 * compares the count before and after a step knows whether the step has
 * already told the user why it failed. */
TARVEX_API uint32_t msg_ReportCount(void);
/* Tests: logs every process out, log state 0, names, window, timer cleared. */
TARVEX_API void msg_ResetState(void);

/* ==== end Message table, message boxes and error log (MSG_) ==== */

/* ==== Dynamic arrays and byte order ==== */
/* LstArray: the owner holds a pointer to the first element (null: no array);
 * the 4 bytes before it hold the capacity (u16, data - 4) and the count (u16,
 * data - 2). The first element is 8-byte aligned (pointers and doubles can be
 * elements), so the block begins 8 bytes before it: the owner frees the
 * array with lst_Free, never with RMM_Free on data - 4. The element size is
 * passed by every call. At most 65519 elements. */
TARVEX_API int16_t lst_Insert(void** array, uint16_t elementSize, uint16_t index, uint16_t count);
TARVEX_API int16_t lst_Delete(void** array, uint16_t elementSize, uint16_t index, uint16_t count);
TARVEX_API uint16_t lst_GetCount(const void* array);    /* 0 for null */
TARVEX_API uint16_t lst_GetCapacity(const void* array); /* 0 for null */
TARVEX_API void lst_Free(void** array);                 /* frees the block, nulls the pointer */

/* Byte order ("first" is the byte at the lowest address). Inline forms of
 * the same routines for hot loops: include/tarvex_byteorder.h. */
TARVEX_API uint16_t bo_GetU16(const void* p);   /* least significant first */
TARVEX_API uint16_t bo_GetU16BE(const void* p); /* most significant first */
TARVEX_API uint32_t bo_GetU32(const void* p);
TARVEX_API uint32_t bo_GetU32BE(const void* p);
TARVEX_API int16_t bo_GetI16(const void* p);
TARVEX_API int16_t bo_GetI16BE(const void* p);
TARVEX_API int32_t bo_GetI32(const void* p);
TARVEX_API int32_t bo_GetI32BE(const void* p);
/* Two little-endian 16-bit words, the high word first. */
TARVEX_API int32_t bo_GetI32Words(const void* p);
/* Writers of the same orders (destination first, then the value). */
TARVEX_API void bo_PutU16(void* p, uint16_t value);
TARVEX_API void bo_PutU16BE(void* p, uint16_t value);
TARVEX_API void bo_PutU32(void* p, uint32_t value);
TARVEX_API void bo_PutU32BE(void* p, uint32_t value);
/* IEEE single and double between file order (least significant byte first)
 * and native order; 0. */
TARVEX_API int32_t bo_GetFloat(void* destination, const void* source);
TARVEX_API int32_t bo_GetDouble(void* destination, const void* source);
TARVEX_API int32_t bo_PutFloat(const void* source, void* destination);
TARVEX_API int32_t bo_PutDouble(const void* source, void* destination);
/* Microsoft Binary Format single (4 bytes as stored) to an IEEE single; 0. */
TARVEX_API int32_t bo_MbfToFloat(const void* source, void* destination);
/* Stream values, least significant byte first, through FLR_Write/FLR_Read.
 * Write: what FLR_Write answers. Read: 0, or -1 when fewer bytes came (the
 * destination, which may be null, is then untouched). */
TARVEX_API int32_t bo_WriteU16(void* stream, uint16_t value);
TARVEX_API int32_t bo_WriteU32(void* stream, uint32_t value);
TARVEX_API int32_t bo_ReadU16(void* stream, uint16_t* destination);
TARVEX_API int32_t bo_ReadU32(void* stream, uint32_t* destination);

/* ==== end Dynamic arrays and byte order ==== */

/* ==== File names and file utilities (FLR_) ==== */
/* Paths: '/' is the separator written, '\' is accepted wherever a path is
 * read. Output buffers for a directory or a name hold FLR_DIR_SIZE /
 * FLR_NAME_SIZE bytes, for a full name FLR_FULLNAME_SIZE bytes. */

/* Splits a path at its last separator: directory before it (a separator
 * at the very start stays, "/x" gives "/"), name after it. -1 for a null
 * path or a part that does not fit (outputs then empty), else 0. Either
 * output may be null. */
TARVEX_API int FLR_SplitPath(const char* path, char* directory, char* name);
/* Joins directory and name with one '/'. 0, or -510 (logged, message 2440)
 * for an empty name; -1 when the result does not fit. out is emptied first. */
TARVEX_API int FLR_FullFileName(char* out, const char* directory, const char* name);
/* Fills a FileSpec from a full path: a drive letter goes to the volume,
 * separators become '/'. 0, or -1 for a null path or overlong parts. */
TARVEX_API int flr_PathToFileSpec(const char* path, FileSpec* spec);
/* The host path of a full name: drive letter dropped, '\' turned into '/'.
 * When the file does not exist exactly, a case-insensitive match of each
 * missing component in its directory is taken. out holds FLR_FULLNAME_SIZE. */
TARVEX_API int flr_ResolvePath(const char* fullName, char* out, int matchCase);
TARVEX_API int FLR_FileExists(const FileSpec* spec);
/* 1 when the file could be written (an existing file opened for writing, a
 * missing one creatable in its directory); nothing is created. */
TARVEX_API int FLR_FileWriteAble(const FileSpec* spec);
TARVEX_API int FLR_IsDir(const char* path);
TARVEX_API int FLR_PathCmp(const char* dirA, const char* dirB, int volumeA, int volumeB);
/* Each side is its FileSpec when given, else its FileRecord. */
TARVEX_API int FLR_CompareFilenames(const FileSpec* a, const FileRecord* recordA,
                                    const FileSpec* b, const FileRecord* recordB);
/* Items of a ";" list up to the first empty one. */
TARVEX_API int FLR_CountListItems(const char* list);
/* New blocks (free with RMM_Free); null when no block can be had. */
TARVEX_API char* FLR_CombinePathsAndMasks(const char* directories, const char* masks);
TARVEX_API char* FLR_CombinePathsAndExts(const char* directories, const char* extensions);
TARVEX_API int FLR_GetUniqueFname(FileSpec* spec, const char* extension);
TARVEX_API int FLR_EnumFileList(const char* masks, FlrEnumProc callback, intptr_t ignored,
                                void* context);
TARVEX_API int FLR_EnumMatches(const char* mask, FlrEnumProc callback, void* context);
TARVEX_API const char* FLR_GetTempPath(void);
TARVEX_API int FLR_DeleteFile(const FileSpec* spec);
/* 0 when renamed, -1 when the rename failed (an existing target is kept). */
TARVEX_API int FLR_Rename(const FileSpec* from, const FileSpec* to);
TARVEX_API int FLR_FileCopy(Stream* destination, Stream* source, int32_t length);
/* The whole file in a new block of length + 5 zero bytes (free with RMM_Free). */
TARVEX_API int FLR_ReadFile(const FileSpec* spec, void** block, uint32_t* length);
/* Replaces the file's content (temporary file beside it, then rename). */
TARVEX_API int FLR_WriteFile(const FileSpec* spec, const void* buffer, uint32_t length);
/* Saving beside the target, the one service for every writer that streams:
 * flr_BeginReplace joins and resolves the target's name like every file
 * name, makes an empty temporary file in the target's own folder and opens
 * replacement->stream on it for writing. flr_EndReplace closes the stream
 * and, with keep, renames the file over the target; without keep, or when
 * that fails, the file is removed and the target stays as it was. A write
 * to the stream that failed keeps the file from taking the target's place.
 * Whenever the file system fails the save (no name, no temporary file, a
 * refused write, the rename) the service reports message 1421 with the
 * target's full name and the cause (plat_ErrorText of the last error), in
 * the log and a box as the caller's message mode asks, once; error and
 * reported then tell the caller. A writer that gives the file up for a
 * reason of its own (keep 0 with no failed write) is not reported.
 * C++ callers use tarvex::ReplacingFile (tarvex_replace.h). */
#define FLR_REPLACE_ERR_NAME (-1)      /* no full name can be made of the target: refused */
#define FLR_REPLACE_ERR_TEMPORARY (-2) /* no temporary file beside it (folder missing, target read-only) */
#define FLR_REPLACE_ERR_OPEN (-3)      /* the temporary file cannot be opened */
typedef struct FlrReplacement {
  Stream* stream;                   /* the temporary file, open for writing */
  char fullName[FLR_FULLNAME_SIZE];  /* the target's full name, as FLR_FullFileName joins it */
  char target[FLR_FULLNAME_SIZE];    /* the file replaced (host path) */
  char temporary[FLR_FULLNAME_SIZE]; /* the temporary file; empty once it is ended */
  uint32_t error;                   /* the last error of the file system's failure, 0 while none */
  int32_t reported;                 /* 1 once the failure was reported (message 1421) */
} FlrReplacement;
/* 0, or FLR_REPLACE_ERR_*, with nothing left behind. */
TARVEX_API int flr_BeginReplace(const FileSpec* target, FlrReplacement* replacement);
/* With keep: 0 when the file took the target's place, else -1. Without: 0. */
TARVEX_API int flr_EndReplace(FlrReplacement* replacement, int keep);
/* Tests: counter, temporary-directory and rename slots back to their state at load. */
TARVEX_API void flr_ResetFileNames(void);
TARVEX_API uint32_t flr_GetUniqueCounter(void);

/* ==== end File names and file utilities (FLR_) ==== */

/* ==== Storage objects and streams (FLR_) ==== */
/* Storages: each creator returns the new object with one reference, or null. */
TARVEX_API StorageObject* FLR_CreateFileStorage(const FileSpec* spec, uint32_t reserved1,
                                                uint32_t reserved2);
TARVEX_API StorageObject* FLR_CreateMemoryStorage(void);
TARVEX_API StorageObject* FLR_CreateOleStgStorage(Stream* parent, const char* name);
TARVEX_API StorageObject* FLR_CreateOleStrmStorage(Stream* parent, const char* name);
/* An object list of file storages, one per full name of the null-terminated array. */
TARVEX_API void* FLR_FnameListToStorageList(const char* const* names);

/* Opening: 0 with the new stream in *stream, or a negative status. */
TARVEX_API int FLR_Open(StorageObject* storage, StreamOpenMode mode, Stream** stream);
TARVEX_API int FLR_OpenFile(const FileSpec* spec, StreamOpenMode mode, Stream** stream);
TARVEX_API int FLR_OpenMemory(const void* data, StreamOpenMode mode, uint32_t length,
                              Stream** stream);
TARVEX_API int FLR_OpenOleStorageFile(const char* fullName, StreamOpenMode mode, Stream** stream);
TARVEX_API int FLR_OpenOleStorageInStorageFile(Stream* open, const char* name,
                                               StreamOpenMode mode, Stream** stream);
TARVEX_API int FLR_OpenOleStreamInStorage(Stream* storage, const char* name, StreamOpenMode mode,
                                          Stream** stream);
TARVEX_API int FLR_IsOleStorageFile(const FileSpec* spec);
TARVEX_API int FLR_Close(Stream* stream);
/* Destroy step of classes 1793 and 1802, called by OBJ_DestroyObject. */
TARVEX_API int FLR_DestroyObject(void* object);

/* Data: bytes read or written, or -1. */
TARVEX_API int32_t FLR_Read(Stream* stream, void* buffer, uint32_t count);
TARVEX_API int32_t FLR_Write(Stream* stream, const void* buffer, uint32_t count);
TARVEX_API int32_t FLR_HugeRead(Stream* stream, void* buffer, uint32_t count);
TARVEX_API int32_t FLR_HugeWrite(Stream* stream, const void* buffer, uint32_t count);
/* Reads up to count bytes of an unbuffered memory stream without copying
 * them: *data points at them inside the stream's storage, valid until the
 * next write to it or its close (fewer bytes than asked may come where the
 * storage's blocks meet). The count read, 0 at the end, -2 for a stream of
 * another kind (read it with FLR_Read), -1 for a bad stream. */
TARVEX_API int32_t flr_ReadInPlace(Stream* stream, uint32_t count, const void** data);
/* Origin FLR_SEEK_SET/CUR/END; the new position or -1. */
TARVEX_API int32_t FLR_Seek(Stream* stream, int32_t offset, int32_t origin);
TARVEX_API int FLR_IsEof(Stream* stream);
TARVEX_API int FLR_Stat(Stream* stream, FileStat* status);
TARVEX_API HANDLE FLR_GetFileHandle(Stream* stream);

/* Read buffer of 16384 bytes. */
TARVEX_API void FLR_Buffer(Stream* stream);
/* Detaches the read buffer, putting the stream back at the reader's
 * position: 0, or -1 when that seek fails (the buffer then stays attached,
 * so that the reader's position is not lost). */
TARVEX_API int FLR_CloseBuffer(Stream* stream);

/* Names behind a file storage (object: a storage or a stream on it). */
TARVEX_API char* FLR_GetFullFilename(void* object, char* out);
TARVEX_API char* FLR_GetBaseFilename(void* object, char* out);
TARVEX_API char* FLR_GetPath(void* object, char* out);
TARVEX_API int16_t FLR_GetVRefNum(void* object);
TARVEX_API int FLR_SetFlags(void* object, uint16_t flags);
TARVEX_API uint16_t FLR_GetFlags(void* object);

/* For the byte and character readers: the next byte through the read buffer
 * (0..255) or -503 at the end of data or on a read error. */
TARVEX_API int32_t flr_GetByte(Stream* stream);
/* 1 when a read buffer is attached. */
TARVEX_API int flr_IsBuffered(Stream* stream);
/* Gives back count bytes inside the read buffer: 0, or -1 when they are no
 * longer held (nothing changes then). */
TARVEX_API int flr_BufferUnget(Stream* stream, uint32_t count);
/* Tests: the kind of a storage or stream (-1 for other objects); the chunks
 * of a memory storage (returns their count, fills chunk index's values);
 * bytes held in the read buffer and the storage's own position. */
TARVEX_API int flr_GetKind(void* object);
TARVEX_API int flr_MemoryChunkInfo(void* object, int index, uint32_t* offset, uint32_t* capacity,
                                   uint32_t* used);
TARVEX_API int flr_BufferInfo(Stream* stream, uint32_t* held, int32_t* storagePosition);
/* The structured-storage services that OLE storages and streams call (the
 * OLE_ functions of tarvex16), as one table. A null field calls the real
 * function. flr_SetOleHooks copies the table; null restores the real
 * functions everywhere. Tests stand in for the OLE services only this way. */
typedef struct FlrOleHooks {
  int (*isStorageFile)(const char* name);
  int (*openStorageFile)(void* parent, const char* name, int32_t mode, void** storage);
  int (*closeStorage)(void* storage);
  int (*openStreamInStorage)(void* storage, const char* name, int32_t mode, void** stream);
  int (*closeStream)(void* stream);
  int32_t (*streamRead)(void* stream, void* buffer, uint32_t count);
  int32_t (*streamHugeRead)(void* stream, void* buffer, uint32_t count);
  int32_t (*streamWrite)(void* stream, const void* buffer, uint32_t count);
  int32_t (*streamHugeWrite)(void* stream, const void* buffer, uint32_t count);
  int32_t (*streamSeek)(void* stream, int32_t offset, int32_t origin);
  int (*streamStat)(void* stream, FileStat* status);
} FlrOleHooks;
TARVEX_API void flr_SetOleHooks(const FlrOleHooks* hooks);

/* ==== end Storage objects and streams (FLR_) ==== */

/* ==== Tagged files (TFL_) ==== */
/* A tagged file starts with a 7-byte id (the magic "|>$$'", a type letter
 * and a version byte) followed by tag records: a tag id, a value type byte
 * and the value (numbers least significant byte first). 16- and 32-bit
 * values and arrays are passed in memory as native uint16_t / uint32_t. */
#define TFL_ID_SIZE 7
/* The version byte as a signed 8-bit value with the type number set, or
 * TFL_ERR_NOTTAGGED, or TFL_ERR_TYPE (message 1357 with the letter). */
TARVEX_API int TFL_CheckFileId(const uint8_t* id, TaggedFileType* type);
/* Reads and checks the 7-byte id; TFL_ERR_SHORTREAD when fewer bytes come. */
TARVEX_API int TFL_ReadFileType(Stream* stream, TaggedFileType* type);
/* Opens the file for reading, reads its id and closes it. The result (the
 * version or a status) is also stored in *version. -1 without touching the
 * outputs when the file cannot be opened. */
TARVEX_API int TFL_DetermineFileType(const FileSpec* spec, TaggedFileType* type, int32_t* version);
/* 0, or TFL_ERR_TYPE (message 1357 with the number) for an unknown number. */
TARVEX_API int TFL_BuildFileId(uint8_t* id, TaggedFileType type, uint8_t version);
/* 0, -1 when the id cannot be built, TFL_ERR_SHORTWRITE on a short write. */
TARVEX_API int TFL_WriteFileType(Stream* stream, TaggedFileType type, uint8_t version);
/* Writes one tag record. length is used by the types TFL_TEXT (1..128 bytes,
 * no terminator), TFL_BYTES, TFL_WORDS and TFL_DWORDS (in bytes; words and
 * dwords at most 1020 bytes). 0, TFL_ERR_SHORTWRITE or TFL_ERR_VALUETYPE. */
TARVEX_API int TFL_WriteTag(Stream* stream, uint8_t tagId, TagValueType type, uint32_t length,
                            const void* value);
/* Reads one tag record; the value is cut to the buffer (texts are
 * terminated in it) and the rest skipped. *length gets the full length.
 * 0, TFL_ERR_NOROOM (cut), TFL_ERR_VALUETYPE or TFL_ERR_SHORTREAD. */
TARVEX_API int TFL_ReadTag(Stream* stream, uint8_t* tagId, TagValueType* type, uint32_t* length,
                           void* buffer, uint32_t bufferSize);
/* Reads the record head only (with the length of arrays), leaving the stream
 * at the value. 0, TFL_ERR_VALUETYPE or TFL_ERR_SHORTREAD. */
TARVEX_API int TFL_ReadTagType(Stream* stream, uint8_t* tagId, TagValueType* type,
                               uint32_t* length);
/* Reads the value after TFL_ReadTagType: 0, TFL_ERR_NOROOM (also for a
 * length of 0; nothing is read then) or TFL_ERR_SHORTREAD. */
TARVEX_API int TFL_ReadInfo(Stream* stream, void* buffer, uint32_t bufferSize, uint32_t length,
                            int terminate);
/* Tag records in a memory block: *pointer and *left are advanced by every
 * byte used. Writing: 0, TFL_ERR_NOROOM or TFL_ERR_VALUETYPE (word and dword
 * arrays are not written to memory). Reading: 0, TFL_ERR_NOROOM or
 * TFL_ERR_VALUETYPE; texts are terminated in the buffer. */
TARVEX_API int TFL_WriteMemTag(uint8_t** pointer, uint32_t* left, uint8_t tagId,
                               TagValueType type, uint32_t length, const void* value);
TARVEX_API int TFL_ReadMemTag(const uint8_t** pointer, uint32_t* left, uint8_t* tagId,
                              TagValueType* type, void* buffer, uint32_t bufferSize);

/* ==== end Tagged files (TFL_) ==== */

/* ==== System helpers (QEL_) ==== */
/* Numbers and text. QEL_OS_ftoa writes x with the given number of decimals
 * (rounded half up, the carry running into earlier digits; with 0 decimals
 * the integer part is cut, and a number below 0.1 gives "0."); the _intl
 * forms use the user's number format (decimal and thousands separators and
 * the leading-zero switch of the session preferences). Results are cut at
 * size - 1 characters; null for a null out, size < 1 or decimals < 0. */
TARVEX_API char* QEL_OS_ftoa(char* out, int32_t size, double value, int32_t decimals);
TARVEX_API char* QEL_OS_ftoa_intl(char* out, int32_t size, double value, int32_t decimals);
/* Integer in the radix (2..36) with the thousands separator between groups of
 * three digits. out must hold QEL_INTL_TEXT_SIZE bytes. */
#define QEL_INTL_TEXT_SIZE 132
TARVEX_API char* QEL_OS_ltoa_intl(int32_t value, char* out, int32_t radix);
TARVEX_API char* QEL_OS_itoa_intl(int32_t value, char* out, int32_t radix);
/* The leading number of the first 100 characters (leading blanks skipped, a
 * sign allowed); 0 when there is none. 32-bit results saturate. */
TARVEX_API int32_t QEL_OS_atoi(const char* text);
TARVEX_API int32_t QEL_OS_atol(const char* text);
/* Stores the value in *out (when not null) and returns it. */
TARVEX_API double QEL_OS_atof(const char* text, double* out);
/* The same after removing thousands separators and turning the decimal
 * separator into "."; an empty or null text gives 0. */
TARVEX_API int32_t QEL_OS_atoi_intl(const char* text);
TARVEX_API int32_t QEL_OS_atol_intl(const char* text);
TARVEX_API double QEL_OS_atof_intl(const char* text, double* out);
/* Text of a typed value (a QEL_TV_ type byte followed by the value, unaligned,
 * least significant byte first); returns out. Unknown types write "". */
TARVEX_API char* QEL_OS_GENERICtoSTR(const void* typedValue, char* out, int32_t size);
/* Continued-fraction approximation with numerator and denominator not above
 * limit; 1/0 when the integer part exceeds the limit (or nothing fits).
 * Negative values give a negative numerator. Returns 0. */
TARVEX_API int QEL_MATH_DoubleToRational(double x, int32_t* numerator, int32_t* denominator,
                                         int32_t limit);

/* Screen: size in pixels, dots per inch, aspect, colours (cached). */
TARVEX_API int QEL_SCRN_GetDimens(int32_t* width, int32_t* height);
TARVEX_API int32_t QEL_SCRN_GetDPI(void);
TARVEX_API int QEL_SCRN_GetAspect(float* aspect);
TARVEX_API int32_t QEL_SCRN_GetMaxDimen(void);
TARVEX_API int32_t QEL_SCRN_GetColours(void);

/* Timing statistics: 16 timers selected by bit masks, written to the log. */
TARVEX_API int QEL_TIME_Init(uint32_t mask);
TARVEX_API int QEL_TIME_Start(uint32_t mask, const char* name);
TARVEX_API int32_t QEL_TIME_Stop(uint32_t mask);
TARVEX_API int QEL_TIME_Write(uint32_t mask);
TARVEX_API int QEL_TIME_Close(void);

/* Programs and libraries. The extension programs of the "AutoRun" section
 * and the converters of QEL_OS_SpawnWait start from an argv array, never
 * through a shell; failures are logged (message 1330). */
TARVEX_API int QEL_StartExtensions(void);
TARVEX_API int QEL_StopExtensions(void);
/* Runs the command line and waits for its end (within the time limit of
 * qel_SetSpawnTimeLimit) under a progress display: 0 when it ran, -1 when it
 * could not be started or was stopped at the time limit. */
TARVEX_API int QEL_OS_SpawnWait(const char* commandLine, const char* text, intptr_t unused1,
                                intptr_t unused2);
/* The same for an argv array (null-terminated; no splitting, no shell),
 * standard output to the file at outputPath when it is given; the exit
 * code goes to *exitCode when it is given. 0 when it ran, -1 when it could
 * not be started or was stopped at the time limit. */
TARVEX_API int qel_OS_SpawnWaitArgv(const char* const* argv, const char* outputPath, const char* text,
                                    int32_t* exitCode);
TARVEX_API HMODULE QEL_LoadLibrary(const char* fileName);

/* Progress display: passed on to the dialog services. */
TARVEX_API intptr_t QEL_UPDATE_Start(uint16_t titleId, const char* text, int32_t cancel,
                                     int32_t percentage);
TARVEX_API intptr_t QEL_UPDATE_StartLevel(intptr_t handle, int32_t steps, int32_t kind);
TARVEX_API int QEL_UPDATE_Hit(intptr_t level);
TARVEX_API int QEL_UPDATE_End(intptr_t levelOrHandle);
/* Tests: a progress display in place of the dialog services (each null
 * entry keeps the dialog's function); null puts the dialog services back. */
typedef struct QelProgressHooks {
  intptr_t (*start)(uint16_t titleId, const char* text, int32_t cancel, int32_t percentage);
  intptr_t (*startLevel)(intptr_t handle, int32_t steps, int32_t kind);
  int (*hit)(intptr_t level);
  int (*end)(intptr_t levelOrHandle);
} QelProgressHooks;
TARVEX_API void qel_SetProgressHooks(const QelProgressHooks* hooks);

/* Tests: timers, screen cache and time limit back to their state at load;
 * the time limit of QEL_OS_SpawnWait in milliseconds (default 30 minutes). */
TARVEX_API void qel_ResetSystemHelpers(void);
TARVEX_API void qel_SetSpawnTimeLimit(uint32_t milliseconds);
/* Tests: a timer's record (0, or -1 for an index outside 0..15). */
TARVEX_API int qel_GetTimer(int index, uint32_t* active, uint32_t* pending, uint32_t* starts,
                            uint32_t* sinceWrite, uint32_t* total, const char** name);

/* ==== end System helpers (QEL_) ==== */

/* ==== Character, line and six-bit text input and output (FLR_) ==== */
/* Byte, character and line access to a stream, buffered or not. A
 * character is one UTF-8 sequence (an invalid sequence reads byte by byte). */
/* 0 with the next character, FLR_ERR_GET at the end of data or on an error
 * (a character cut by the end keeps the bytes read in its length). */
TARVEX_API int FLR_GetChar(Stream* stream, StreamChar* character);
/* Steps back by the character's length: unbuffered the new position (or -1),
 * buffered 0 (or -1 when the bytes are no longer held). */
TARVEX_API int32_t FLR_UngetChar(Stream* stream, const StreamChar* character);
/* 0, or FLR_ERR_PUT when the write fails or is short. */
TARVEX_API int FLR_PutChar(Stream* stream, const StreamChar* character);
/* The next byte 0..255, or FLR_GETBYTE_END at the end of data or on an error. */
#define FLR_GETBYTE_END 0xFE09u
TARVEX_API uint16_t FLR_GetByte(Stream* stream);
TARVEX_API int32_t FLR_UngetByte(Stream* stream);
/* The byte written (0..255), or -1 when the write fails. */
TARVEX_API int32_t FLR_PutByte(Stream* stream, uint8_t byte);
/* The next line without its line end in buffer (at most size - 1 bytes), or
 * null at the end of data, at a Ctrl-Z, or when the stream cannot be put back
 * at the start of the next line (read or seek failure). */
TARVEX_API char* FLR_GetLine(char* buffer, int32_t size, Stream* stream);
/* Writes the text and CR LF: 0, or -1 when the text or the line end is not
 * written in full. */
TARVEX_API int FLR_PutLine(const char* text, Stream* stream);

/* Six-bit text: bytes as printable lines (three bytes to four characters,
 * 76 characters a line between "?" CR LF "?" marks, "0000000000*" at the
 * end). One reader and one writer at a time. */
TARVEX_API int FLR_InitS6Read(void);
/* Up to count decoded bytes; fewer at the end of the data; -1 without a
 * reader (not initialised). */
TARVEX_API int32_t FLR_S6Read(Stream* stream, void* buffer, int32_t count);
TARVEX_API int FLR_S6CloseRead(void);
TARVEX_API int FLR_InitS6Write(void);
/* Encodes the data; returns count, or -1 without a writer or when a full
 * block failed to be written during this call. A failed block write is also
 * kept and reported by FLR_S6Close. */
TARVEX_API int32_t FLR_S6Write(Stream* stream, const void* data, int32_t count);
/* Writes the end of the text; the result of writing the final
 * "0000000000*" (11), or -1 when that or an earlier block write failed. */
TARVEX_API int32_t FLR_S6Close(Stream* stream);

/* ==== end Character, line and six-bit text input and output (FLR_) ==== */

/* ==== Colour tables (QEL_CLOR_) ==== */
/* A new empty table: 1 bit per pixel below 3 colours, 8 bits up to 256,
 * 24 bits (no colour array) for 32768, 65536 and 16777216; null otherwise. */
TARVEX_API ColourTable* QEL_CLOR_Alloc(int32_t count);
/* Drops one reference; the last one frees the table. Null allowed. */
TARVEX_API int QEL_CLOR_Free(ColourTable* table);
TARVEX_API ColourTable* QEL_CLOR_Duplicate(const ColourTable* table);
TARVEX_API ColourTable* QEL_CLOR_Copy(const ColourTable* table);
/* The first entry at the smallest distance (the luminance for a grey ramp). */
TARVEX_API int32_t QEL_CLOR_GetNearestIndex(const ColourTable* table, PaletteColour colour);
TARVEX_API int QEL_CLOR_SetContinuosColours(ColourTable* table, PaletteColour first,
                                           PaletteColour last, int32_t linear);
TARVEX_API int QEL_CLOR_AddUniqueColour(ColourTable* table, PaletteColour colour);
TARVEX_API int QEL_CLOR_AddColour(ColourTable* table, PaletteColour colour);
TARVEX_API PaletteColour QEL_CLOR_GetShadeOf(PaletteColour colour, int16_t percent);
/* Element colours (0x00RRGGBB) and table colours exchange red and green bytes. */
TARVEX_API PaletteColour QEL_CLOR_EGFtoQEL(uint32_t colour);
TARVEX_API uint32_t QEL_CLOR_QELtoEGF(PaletteColour colour);
/* The same functions under their second names. */
TARVEX_API PaletteColour QEL_CLOR_EGFtoSEL(uint32_t colour);
TARVEX_API uint32_t QEL_CLOR_SELtoEGF(PaletteColour colour);
/* At most `largest` colours (never more than 256) of both tables; colours
 * with flag bit 0 are never removed; null when both are empty. */
TARVEX_API ColourTable* QEL_CLOR_Combine(const ColourTable* a, const ColourTable* b, int32_t largest);
TARVEX_API int QEL_CLOR_Invert(ColourTable* table);
TARVEX_API int QEL_CLOR_SetDefault(ColourTable* table, int32_t kind);
TARVEX_API ColourTable* QEL_CLOR_GetDefaultPalette(void);
TARVEX_API int QEL_CLOR_Test_Greyscale(ColourTable* table);

/* ==== end Colour tables (QEL_CLOR_) ==== */

/* ==== Bitmap buffers and palettes (QEL_BMAP_) ==== */
/* A new bitmap of width x height pixels, rows padded to alignBits, with a
 * colour table for colourCount colours; null when memory is short, the count
 * is refused, the alignment is below 1 or a row or the image does not fit
 * (rows at most 65535 bytes, images below 4 GB). */
TARVEX_API BitmapDesc* QEL_BMAP_Alloc(int32_t width, int32_t height, int32_t alignBits, int32_t polarity,
                                      int32_t keptValue, int32_t colourCount);
TARVEX_API int QEL_BMAP_Free(BitmapDesc* bitmap);
/* Takes a copy of the table; -1 when the image would no longer fit the buffer. */
TARVEX_API int QEL_BMAP_SetColours(const ColourTable* table, BitmapDesc* bitmap);
/* Attributes by number (BMAP_ATTR_); pointers for the pixels and the table. */
TARVEX_API intptr_t QEL_BMAP_GetAttrib(const BitmapDesc* bitmap, int32_t attribute);
TARVEX_API int QEL_BMAP_SetAttrib(BitmapDesc* bitmap, int32_t attribute, intptr_t value);
TARVEX_API int QEL_BMAP_HistogramEqualization(ColourTable* table, const uint8_t* pixels,
                                              int32_t pixelCount, int16_t exponent);
TARVEX_API int QEL_BMAP_ColourSaturation(ColourTable* table, int16_t exponent);
TARVEX_API int QEL_BMAP_InvertColourMap(BitmapDesc* bitmap);
TARVEX_API uint32_t* QEL_BMAP_CopyRGB(const uint32_t* colours, uint32_t count);
TARVEX_API int QEL_CompactPaletteAndBitmapWIN(BitmapDesc* bitmap);
/* A BITMAPINFO block (little-endian header of 40 bytes and colour slots):
 * 44 bytes for a true-colour table without colours, else 1068. Freed by the
 * caller with RMM_Free. */
TARVEX_API uint8_t* QEL_GetBitInfoWIN(const BitmapDesc* bitmap);
/* A logical palette (version 0x300, flags PC_NOCOLLAPSE) of the table's
 * colours, deleted by the caller with DeleteObject; null for a table of
 * more than 256 colours, a negative count or colours without an array. */
TARVEX_API HPALETTE QEL_GetPaletteWIN(const ColourTable* table);
/* A new table with up to `largest` entries of the system palette of the
 * reference's device context, or of its window's (a context got here is
 * released), each marked to be kept when tables are combined; no colours
 * on a device without a palette. Null when neither a context nor a live
 * window is given. */
TARVEX_API ColourTable* QEL_GetPaletteFromGUI(const GuiRef* gui, int32_t largest);

/* ==== end Bitmap buffers and palettes (QEL_BMAP_) ==== */

/* ==== Display block ==== */
/* A new block with the defaults (sample 100, scale and aspect 1.0, display
 * mode 1, raster colour 254, grid size 0 inches, grid colour 65535). */
TARVEX_API DisplayBlock* QEL_AllocDSP(void);
TARVEX_API int QEL_FreeDSP(DisplayBlock* block);
/* Zeroes the block and sets the defaults; null allowed. */
TARVEX_API int QEL_InitDSP(DisplayBlock* block);
/* Copies the whole block when both are given. */
TARVEX_API int QEL_CopyDSP(DisplayBlock* target, const DisplayBlock* source);

/* ==== end Display block ==== */

/* ==== Map record and coordinate spaces (MPL_) ==== */
/* Saturating conversions for coordinates: a double is truncated toward zero
 * and limited to the 32-bit range (NaN gives 0); a 64-bit value is limited. */
TARVEX_API int32_t mpl_DoubleToInt32Sat(double value);
TARVEX_API int32_t mpl_Int64ToInt32Sat(int64_t value);

/* Lifetime and setters. Results 0, or -1 where a factor cannot be
 * represented as a rational with the largest denominator (4096 unless given),
 * or an argument is refused; a refused setter leaves the map as it was. */
TARVEX_API MapRecord* MPL_AllocMap(void);
TARVEX_API int MPL_FreeMap(MapRecord* map);
TARVEX_API int MPL_SetMap(float scale, float aspect, int32_t rotation, int32_t mirror, MapRecord* map);
TARVEX_API int MPL_SetMapExact(double scale, double aspect, int32_t rotation, int32_t mirror,
                               MapRecord* map, int32_t largestDenominator);
TARVEX_API int MPL_SetElemMap(int32_t xResolution, int32_t yResolution, int32_t rotation,
                              int32_t mirrorValue, MapRecord* map);
TARVEX_API int MPL_SetElemScale(double xScale, double yScale, int32_t rotation, int32_t mirrorValue,
                                MapRecord* map);
TARVEX_API int MPL_SetResolution(int32_t xResolution, int32_t yResolution, int32_t resolutionUnit,
                                 int32_t compRotation, MapRecord* map);
TARVEX_API int MPL_SetCOMPloc(int32_t x, int32_t y, int32_t width, int32_t height, MapRecord* map);
TARVEX_API int MPL_SetCOMPlocPAGE(const MplRect* page, MapRecord* map);
TARVEX_API int MPL_SetDISPsize(int32_t width, int32_t height, MapRecord* map);
TARVEX_API int MPL_SetDISPloc(const MplRect* page, MapRecord* map);
TARVEX_API int MPL_MoveDISPloc(int32_t dx, int32_t dy, MapRecord* map);
TARVEX_API int MPL_CenterImage(int32_t width, int32_t height, int32_t position, MapRecord* map);
TARVEX_API int MPL_ConvMap(double factor, const MapRecord* source, MapRecord* target);
TARVEX_API int MPL_MergeMap(const MapRecord* displayMap, const MapRecord* compMap, MapRecord* target);

/* Queries; a null map gives the defaults (1.0, 0, 200, 1200). */
TARVEX_API int MPL_GetScale(const MapRecord* map, float* scale);
TARVEX_API int MPL_GetAspect(const MapRecord* map, float* aspect);
TARVEX_API int MPL_GetMER(MplRect* out, const MapRecord* map);
TARVEX_API int MPL_GetMER_DISP(MplRect* out, const MapRecord* map);
TARVEX_API int MPL_GetVIEW(MplRect* out, const MapRecord* map);
TARVEX_API int32_t MPL_GetRotation(const MapRecord* map);
TARVEX_API int32_t MPL_GetCOMPRotation(const MapRecord* map);
TARVEX_API int32_t MPL_GetMirror(const MapRecord* map);
TARVEX_API int32_t MPL_GetXres(const MapRecord* map);
TARVEX_API int32_t MPL_GetYres(const MapRecord* map);
TARVEX_API int32_t MPL_GetPAGEres(const MapRecord* map);

/* Rotation codes, angles and scales. */
TARVEX_API int32_t MPL_RotAdd(int32_t a, int32_t b);
TARVEX_API int32_t MPL_RotSub(int32_t a, int32_t b);
TARVEX_API int MPL_MPLRotToDeg(int32_t code, int32_t* degrees, int32_t* mirror);
TARVEX_API int MPL_DegToMPLRot(int32_t degrees, int32_t mirror, int32_t* code);
TARVEX_API int MPL_CalcScale(const MplRect* work, const MplRect* disp, int32_t flags, float aspect,
                             float* scale);
TARVEX_API int MPL_CheckScale(float scale, float* out);
TARVEX_API int32_t MPL_ANG_WORKtoDISP(int32_t angle, const MapRecord* map);
TARVEX_API int32_t MPL_ANG_DISPtoWORK(int32_t angle, const MapRecord* map);
TARVEX_API int32_t MPL_XANG_WORKtoDISP(int32_t angle, const MapRecord* map);
TARVEX_API int32_t MPL_XANG_DISPtoWORK(int32_t angle, const MapRecord* map);

/* Rectangle conversions (input, output, map); results are normalised. */
TARVEX_API int MPL_WORKtoSCALE(const MplRect* in, MplRect* out, const MapRecord* map);
TARVEX_API int MPL_SCALEtoWORK(const MplRect* in, MplRect* out, const MapRecord* map);
TARVEX_API int MPL_SCALEtoDISP(const MplRect* in, MplRect* out, const MapRecord* map);
TARVEX_API int MPL_DISPtoSCALE(const MplRect* in, MplRect* out, const MapRecord* map);
TARVEX_API int MPL_WORKtoDISP(const MplRect* in, MplRect* out, const MapRecord* map);
TARVEX_API int MPL_DISPtoWORK(const MplRect* in, MplRect* out, const MapRecord* map);
TARVEX_API int MPL_WORKtoCOMPneg(const MplRect* in, MplRect* out, const MapRecord* map);
TARVEX_API int MPL_WORKtoCOMP(const MplRect* in, MplRect* out, const MapRecord* map);
TARVEX_API int MPL_COMPtoWORK(const MplRect* in, MplRect* out, const MapRecord* map);
TARVEX_API int MPL_SCALEtoUNROT(const MplRect* in, MplRect* out, const MapRecord* map);
TARVEX_API int MPL_XWORKtoWORK(const MplRect* in, MplRect* out);
TARVEX_API int MPL_WORKtoXWORK(const MplRect* in, MplRect* out);
TARVEX_API int MPL_XWORKtoDISP(const MplRect* in, MplRect* out, const MapRecord* map);
TARVEX_API int MPL_DISPtoXWORK(const MplRect* in, MplRect* out, const MapRecord* map);
TARVEX_API int MPL_MAPtoMAP(MplRect* rect, const MapRecord* first, const MapRecord* second);
TARVEX_API int MPL_CenterRect(MplRect* rect, const MapRecord* map);

/* ==== end Map record and coordinate spaces (MPL_) ==== */

/* ==== Units and measurement texts (MPL_) ==== */
/* Parses a number in the user's number format into the measure. */
TARVEX_API int MPL_XlatSTRtoMEAS(const char* text, uint32_t unit, Measurement* out);
/* Parses, and limits the value to lower ... upper dots at the map's
 * resolution; a limited value is written back to the record and to the text
 * (which holds at least 81 bytes). */
TARVEX_API int MPL_XlatSTRtoMEAS_Bounded(char* text, uint32_t unit, Measurement* measure, int32_t lower,
                                         int32_t upper, const MapRecord* map);
/* The value in the user's number format without trailing zeros; out holds at
 * least 81 bytes. The unit name is not appended. */
TARVEX_API int MPL_XlatMEAStoSTR(const Measurement* measure, char* out);
/* Converts into the unit code the caller set in *to (area and volume bits
 * follow the source); dots are taken at the map's resolution (200 dpi
 * without a map). */
TARVEX_API int MPL_XlatMEAStoMEAS(const Measurement* from, Measurement* to, const MapRecord* map);
/* The same for a resolution (a value per unit). */
TARVEX_API int MPL_XlatRESNtoRESN(const Measurement* from, Measurement* to, const MapRecord* map);
/* The same with dots at the device's vertical resolution (LOGPIXELSY) of
 * *dc; the screen's when dc or *dc is null or the device answers none. The
 * fourth argument is not used. */
TARVEX_API int MPL_XlatMEAStoMEAS_DEV(const HDC* dc, const Measurement* from, Measurement* to,
                                      const void* unused);
/* Names: static buffers that the next call overwrites. */
TARVEX_API const char* MPL_XlatUNITStoSTR(uint32_t code);
/* The suffix of a unit word: the area sign for a squared unit, the volume
 * sign for a cubed one, else empty (a static buffer, as above). */
TARVEX_API const char* MPL_XlatSUFFIXtoSTR(uint32_t code);
TARVEX_API uint32_t MPL_XlatSTRtoUNITS(const char* text);
TARVEX_API const char* MPL_XlatRESNtoSTR(uint32_t code);
TARVEX_API uint32_t MPL_XlatSTRtoRESN(const char* text);
/* Cuts trailing zeros after the decimal separator, and the separator itself
 * when nothing follows it ("12,50" -> "12,5", "12,00" -> "12"). */
TARVEX_API int mpl_TrimMeasureText(char* text, const char* separator);

/* ==== end Units and measurement texts (MPL_) ==== */

/* ==== Point and rectangle conversions (MPL_) ==== */
/* Rectangles between WORK, PAGE, COMP and DISP (input, output, map). */
TARVEX_API int MPL_WORKtoPAGE(const MplRect* in, MplRect* out, const MapRecord* map);
TARVEX_API int MPL_PAGEtoWORK(const MplRect* in, MplRect* out, const MapRecord* map);
TARVEX_API int MPL_PAGEtoCOMP(const MplRect* in, MplRect* out, const MapRecord* map);
TARVEX_API int MPL_COMPtoPAGE(const MplRect* in, MplRect* out, const MapRecord* map);
TARVEX_API int MPL_PAGEtoDISP(const MplRect* in, MplRect* out, const MapRecord* map);
TARVEX_API int MPL_DISPtoPAGE(const MplRect* in, MplRect* out, const MapRecord* map);
/* Windows rectangles have right and bottom exclusive. */
TARVEX_API int MPL_WINtoDISP(const RECT* in, MplRect* out);
TARVEX_API int MPL_DISPtoWIN(const MplRect* in, RECT* out);

/* Points (input, output, map). DISP points given to Windows are limited to
 * -28000 ... 28000. */
TARVEX_API int MPL_PT_WORKtoPAGE(const MplPoint* in, MplPoint* out, const MapRecord* map);
TARVEX_API int MPL_PT_PAGEtoWORK(const MplPoint* in, MplPoint* out, const MapRecord* map);
TARVEX_API int MPL_PT_WORKtoDISP(const MplPoint* in, MplPoint* out, const MapRecord* map);
TARVEX_API int MPL_PT_DISPtoWORK(const MplPoint* in, MplPoint* out, const MapRecord* map);
TARVEX_API int MPL_PT_XWORKtoDISP(const MplPoint* in, MplPoint* out, const MapRecord* map);
TARVEX_API int MPL_PT_DISPtoXWORK(const MplPoint* in, MplPoint* out, const MapRecord* map);
TARVEX_API int MPL_PT_XWORKtoWORK(const MplPoint* in, MplPoint* out);
TARVEX_API int MPL_PT_WORKtoXWORK(const MplPoint* in, MplPoint* out);
TARVEX_API int MPL_PT_WINtoDISP(const POINT* in, MplPoint* out);
TARVEX_API int MPL_PT_DISPtoWIN(const MplPoint* in, POINT* out);
TARVEX_API int MPL_PT_Center(MplPoint* point, const MapRecord* map);
/* Many WORK points to DISP in one call (in and out may be the same array). */
TARVEX_API int mpl_PointsWORKtoDISP(const MplPoint* in, MplPoint* out, size_t count,
                                    const MapRecord* map);

/* Ordinates and scalars. XWORK is WORK x 4096; 2147483647 is the empty
 * marker and passes unchanged; results are limited to the 32-bit range. */
TARVEX_API int32_t MPL_ORD_XWORKtoWORK(int32_t value);
TARVEX_API int32_t MPL_ORD_WORKtoXWORK(int32_t value);
TARVEX_API int32_t MPL_ORD_PAGEtoWORK(int32_t value, const MapRecord* map);
TARVEX_API int32_t MPL_ORD_WORKtoPAGE(int32_t value, const MapRecord* map);
TARVEX_API int32_t MPL_SC_WORKtoDISP(int32_t value, const MapRecord* map);
TARVEX_API int32_t MPL_SC_DISPtoWORK(int32_t value, const MapRecord* map);
TARVEX_API int MPL_DBL_XWORKtoWORK(const double* in, double* out);
TARVEX_API int MPL_DBL_WORKtoXWORK(const double* in, double* out);
TARVEX_API const double* MPL_DBL_PAGEtoWORK(const double* in, double* out, const MapRecord* map);
TARVEX_API const double* MPL_DBL_WORKtoPAGE(const double* in, double* out, const MapRecord* map);

/* Conversions driven by a display block (a temporary map set from it). */
TARVEX_API int MPL_DISPtoPAGE_Info(const MplRect* in, MplRect* out, const DisplayBlock* dsp);
TARVEX_API int MPL_PAGEtoDISP_Info(const MplRect* in, MplRect* out, const DisplayBlock* dsp);
TARVEX_API int MPL_PT_DISPtoPAGE_Info(const MplPoint* in, MplPoint* out, const DisplayBlock* dsp);
TARVEX_API int MPL_PT_PAGEtoDISP_Info(const MplPoint* in, MplPoint* out, const DisplayBlock* dsp);

/* Dots per inch (kind 1) or per centimetre (kind 2) of the component,
 * divided by the divisor; 200 dots per inch without a map. */
TARVEX_API int MPL_GetResXFactor(int32_t divisor, int32_t kind, const MapRecord* map, double* out);
TARVEX_API int MPL_GetResYFactor(int32_t divisor, int32_t kind, const MapRecord* map, double* out);

/* Scroll arithmetic of a view, in 1/10000 of the scroll range. */
TARVEX_API int32_t MPL_GetXscrollPos(const DisplayBlock* dsp);
TARVEX_API int32_t MPL_GetYscrollPos(const DisplayBlock* dsp);
TARVEX_API int32_t MPL_GetXscrollSize(const DisplayBlock* dsp, int32_t* size, int32_t* position);
TARVEX_API int32_t MPL_GetYscrollSize(const DisplayBlock* dsp, int32_t* size, int32_t* position);
TARVEX_API int32_t MPL_GetXscaleSize(const DisplayBlock* dsp, int32_t target);
TARVEX_API int32_t MPL_GetYscaleSize(const DisplayBlock* dsp, int32_t target);
TARVEX_API int32_t MPL_GetXpagePos(const DisplayBlock* dsp, int32_t target);
TARVEX_API int32_t MPL_GetYpagePos(const DisplayBlock* dsp, int32_t target);
TARVEX_API int32_t MPL_GetXscrollIncs(const DisplayBlock* dsp, float lineFraction, int32_t* line,
                                      int32_t* page);
TARVEX_API int32_t MPL_GetYscrollIncs(const DisplayBlock* dsp, float lineFraction, int32_t* line,
                                      int32_t* page);

/* Tests and small functions on rectangles and points. */
TARVEX_API MplRect* MPL_InitDispRect(MplRect* rect);
TARVEX_API MplRect* MPL_InitWorkRect(MplRect* rect);
TARVEX_API MplRect* MPL_InitPageRect(MplRect* rect);
TARVEX_API int MPL_WorkRectSet(const MplRect* rect);
TARVEX_API int MPL_PageRectSet(const MplRect* rect);
TARVEX_API int MPL_AdjustMER(MplRect* mer, const MplRect* rect);
TARVEX_API int MPL_WorkRectsEqual(const MplRect* a, const MplRect* b);
TARVEX_API int MPL_PageRectsEqual(const MplRect* a, const MplRect* b);
TARVEX_API int MPL_RectsEqual(const MplRect* a, const MplRect* b);
TARVEX_API int MPL_PtsEqual(const MplPoint* a, const MplPoint* b);
TARVEX_API int MPL_PtInRect(const MplPoint* point, const MplRect* rect);
TARVEX_API int MPL_RectInRect(const MplRect* inner, const MplRect* outer);
TARVEX_API int MPL_RectsIntersect(const MplRect* a, const MplRect* b);
TARVEX_API int MPL_Intersect(const MapRecord* map, const MplRect* disp, const MplRect* page);
TARVEX_API int MPL_PageIntersect(const MplRect* a, const MplRect* b);
TARVEX_API int32_t MPL_DistPtToPt(const MplPoint* a, const MplPoint* b);
TARVEX_API int32_t MPL_DistPtToRect(const MplPoint* point, const MplRect* rect);
TARVEX_API int MPL_CalcMidpoint(const MplPoint* a, const MplPoint* b, MplPoint* out);
TARVEX_API int MPL_WORKPOLtoSCALEPOL(const MplPolar* in, MplPolar* out, const MapRecord* map);
TARVEX_API int MPL_WORKPOLtoSCALECART(const MplPolar* in, MplPoint* out, const MapRecord* map);

/* ==== end Point and rectangle conversions (MPL_) ==== */

/* ==== Map access functions (MPL_) ==== */
/* The floating-point map of a view. A fresh map has scales 1, offset (1, 1),
 * no translation, angle 0, unit 1 (per inch); it maps (0, 0) to (1, 1).
 * A map without a page resolution counts 1200 page units per inch. Bit 2 of
 * the rotation code mirrors x in the matrix. Members listed as "answer 0"
 * take their arguments, write nothing and return 0. */
TARVEX_API AffineMap* MPL_Set_Alloc(void);
TARVEX_API int MPL_Srv_FreeMap(AffineMap* map);
TARVEX_API int MPL_Set_ScaleAspect(double scale, double aspect, AffineMap* map);
TARVEX_API int MPL_Set_ScaleXY(double xScale, double yScale, AffineMap* map);
TARVEX_API int MPL_Set_ScaleUnit(double xScale, double yScale, int32_t unit, AffineMap* map);
TARVEX_API int MPL_Set_Rotation(double angle, int32_t code, AffineMap* map);
TARVEX_API int MPL_Set_Mirror(int32_t flag, AffineMap* map);
TARVEX_API int MPL_Set_Unit(int32_t unit, AffineMap* map);
TARVEX_API int MPL_Set_fElemMap(int32_t xResolution, int32_t yResolution, double angle, int32_t mirror,
                                AffineMap* map);
TARVEX_API int MPL_Set_fElemScale(double xScale, double yScale, double angle, int32_t mirror, AffineMap* map);
TARVEX_API int MPL_Set_fMap(double scale, double aspect, double angle, int32_t mirror, AffineMap* map);
TARVEX_API int MPL_Set_fMapExact(double scale, double aspect, double angle, int32_t mirror, AffineMap* map,
                                 int32_t unused);
TARVEX_API int MPL_Set_Resolution(int32_t xResolution, int32_t yResolution, int32_t unit, int32_t angle,
                                  AffineMap* map);
TARVEX_API MplFRect* MPL_Set_Init_fRect(MplFRect* rect);
TARVEX_API MplIRect* MPL_Set_Init_iRect(MplIRect* rect);
/* Answer 0. */
TARVEX_API int MPL_Set_iElemMap(int32_t xResolution, int32_t yResolution, int32_t rotation, int32_t mirror,
                                AffineMap* map);
TARVEX_API int MPL_Set_iElemScale(double xScale, double yScale, int32_t rotation, int32_t mirror,
                                  AffineMap* map);
TARVEX_API int MPL_Set_iMap(double scale, double aspect, int32_t rotation, int32_t mirror, AffineMap* map);
TARVEX_API int MPL_Set_iMapExact(double scale, double aspect, int32_t rotation, int32_t mirror,
                                 AffineMap* map, int32_t largestDenominator);
TARVEX_API int MPL_Set_iCOMPloc(int32_t x, int32_t y, int32_t width, int32_t height, AffineMap* map);
TARVEX_API int MPL_Set_fCOMPloc(double x, double y, double width, double height, AffineMap* map);
TARVEX_API int MPL_Set_iCOMPlocPAGE(const MplIRect* page, AffineMap* map);
TARVEX_API int MPL_Set_fCOMPlocPAGE(const MplFRect* page, AffineMap* map);
TARVEX_API int MPL_Set_iDISPloc(const MplIRect* page, AffineMap* map);
TARVEX_API int MPL_Set_fDISPloc(const MplFRect* page, AffineMap* map);
TARVEX_API int MPL_Set_iDISPsize(int32_t width, int32_t height, AffineMap* map);
TARVEX_API int MPL_Set_fDISPsize(double width, double height, AffineMap* map);

/* Queries. */
TARVEX_API int MPL_Get_ScaleXY(double* xScale, double* yScale, const AffineMap* map);
TARVEX_API int MPL_Get_ScaleUnit(double* xScale, double* yScale, int32_t* unit, const AffineMap* map);
TARVEX_API int MPL_Get_Rotation(MplFRotation* out, const AffineMap* map);
TARVEX_API int MPL_Get_Unit(int32_t* unit, const AffineMap* map);
TARVEX_API int MPL_Get_Aspect(const AffineMap* map, float* aspect);
TARVEX_API int MPL_Get_Scale(const AffineMap* map, float* scale);
TARVEX_API int32_t MPL_Get_Mirror(const AffineMap* map);
TARVEX_API double MPL_Get_fXres(const AffineMap* map);
TARVEX_API double MPL_Get_fYres(const AffineMap* map);
TARVEX_API double MPL_Get_fPAGEres(const AffineMap* map);
TARVEX_API int MPL_Get_ResXFactor(int32_t divisor, int32_t kind, const AffineMap* map, double* out);
TARVEX_API int MPL_Get_ResYFactor(int32_t divisor, int32_t kind, const AffineMap* map, double* out);
/* Scroll arithmetic in double precision. */
TARVEX_API double MPL_Get_fXscrollPos(const DisplayBlock* dsp);
TARVEX_API double MPL_Get_fYscrollPos(const DisplayBlock* dsp);
TARVEX_API double MPL_Get_XscrollSize(const DisplayBlock* dsp, double* size, double* position);
TARVEX_API double MPL_Get_YscrollSize(const DisplayBlock* dsp, double* size, double* position);
TARVEX_API double MPL_Get_XscrollIncs(const DisplayBlock* dsp, double lineFraction, double* line,
                                      double* page);
TARVEX_API double MPL_Get_YscrollIncs(const DisplayBlock* dsp, double lineFraction, double* line,
                                      double* page);
TARVEX_API double MPL_Get_XscaleSize(const DisplayBlock* dsp, double target);
TARVEX_API double MPL_Get_YscaleSize(const DisplayBlock* dsp, double target);
TARVEX_API double MPL_Get_XpagePos(const DisplayBlock* dsp, double target);
TARVEX_API double MPL_Get_YpagePos(const DisplayBlock* dsp, double target);
/* Answer 0. */
TARVEX_API int MPL_Get_Xform(const AffineMap* map, double* out);
TARVEX_API int MPL_Get_iCOMPRotation(const AffineMap* map, int32_t* out);
TARVEX_API int MPL_Get_fCOMPRotation(const AffineMap* map, MplFRotation* out);
TARVEX_API int MPL_Get_iMER(MplIRect* out, const AffineMap* map);
TARVEX_API int MPL_Get_fMER(MplFRect* out, const AffineMap* map);
TARVEX_API int MPL_Get_iMER_DISP(MplIRect* out, const AffineMap* map);
TARVEX_API int MPL_Get_fMER_DISP(MplFRect* out, const AffineMap* map);
TARVEX_API int MPL_Get_iVIEW(MplIRect* out, const AffineMap* map);
TARVEX_API int MPL_Get_fVIEW(MplFRect* out, const AffineMap* map);
TARVEX_API int MPL_Get_iXres(const AffineMap* map);
TARVEX_API int MPL_Get_iYres(const AffineMap* map);
TARVEX_API int MPL_Get_iPAGEres(const AffineMap* map);
TARVEX_API int MPL_Get_iXscrollPos(const DisplayBlock* dsp);
TARVEX_API int MPL_Get_iYscrollPos(const DisplayBlock* dsp);

/* Conversions with a map: forward and inverse; integer results truncated;
 * the Cvt_ rectangle forms are not normalised, the Xlat_ ones are. */
TARVEX_API int MPL_Cvt_fPt(const MplFPoint* in, MplFPoint* out, const AffineMap* map);
TARVEX_API int MPL_CvtInv_fPt(const MplFPoint* in, MplFPoint* out, const AffineMap* map);
TARVEX_API int MPL_Cvt_iPt(const MplPoint* in, MplPoint* out, const AffineMap* map);
TARVEX_API int MPL_CvtInv_iPt(const MplPoint* in, MplPoint* out, const AffineMap* map);
TARVEX_API int MPL_Cvt_fRect(const MplFRect* in, MplFRect* out, const AffineMap* map);
TARVEX_API int MPL_CvtInv_fRect(const MplFRect* in, MplFRect* out, const AffineMap* map);
TARVEX_API int MPL_Cvt_iRect(const MplIRect* in, MplIRect* out, const AffineMap* map);
TARVEX_API int MPL_CvtInv_iRect(const MplIRect* in, MplIRect* out, const AffineMap* map);
/* Through the six entries m0 ... m5 of a matrix. */
TARVEX_API int MPL_Xlat_FPOINT(MplFPoint* out, const MplFPoint* in, const double* entries);
TARVEX_API int MPL_Xlat_IPOINT(MplPoint* out, const MplPoint* in, const double* entries);
TARVEX_API int MPL_Xlat_FRECT(MplFRect* out, const MplFRect* in, const double* entries);
TARVEX_API int MPL_Xlat_IRECT(MplIRect* out, const MplIRect* in, const double* entries);
TARVEX_API int MPL_Cvt_PT_Center(MplFPoint* point, const AffineMap* map);
TARVEX_API int MPL_Srv_fCenterRect(MplFRect* rect, const AffineMap* map);
TARVEX_API int MPL_Mod_ConvMap(double factor, const AffineMap* source, AffineMap* target);
/* Forward matrix := a . b (b applied first); 0, or -1 when it is singular
 * (the previous inverse stays). */
TARVEX_API int MPL_Srv_BuildMap(AffineMap* map, const double* a, const double* b);
TARVEX_API int MPL_Srv_fSCALEtoUNROT(const MplFRect* in, MplFRect* out, AffineMap* map);
TARVEX_API int MPL_Srv_fIntersect(const AffineMap* map, const MplFRect* a, const MplFRect* b);
TARVEX_API int MPL_Srv_InvertMatrix(double* out, const double* in);
TARVEX_API int MPL_Srv_MultMatrices(double* out, const double* a, const double* b);
/* Answer 0. */
TARVEX_API int MPL_Srv_MergeMap(const AffineMap* displayMap, const AffineMap* compMap, AffineMap* target);
TARVEX_API int MPL_Srv_iMAPtoMAP(MplIRect* rect, const AffineMap* first, const AffineMap* second);
TARVEX_API int MPL_Srv_fMAPtoMAP(MplFRect* rect, const AffineMap* first, const AffineMap* second);
TARVEX_API int MPL_Srv_iCenterRect(MplIRect* rect, const AffineMap* map);
TARVEX_API int MPL_Srv_iSCALEtoUNROT(const MplIRect* in, MplIRect* out, AffineMap* map);
TARVEX_API int MPL_Srv_iIntersect(const AffineMap* map, const MplIRect* a, const MplIRect* b);
TARVEX_API int MPL_Srv_iCenterImage(int32_t width, int32_t height, int32_t position, AffineMap* map);
TARVEX_API int MPL_Srv_fCenterImage(double width, double height, int32_t position, AffineMap* map);
TARVEX_API int MPL_Srv_iMoveDISPloc(int32_t dx, int32_t dy, AffineMap* map);
TARVEX_API int MPL_Srv_fMoveDISPloc(double dx, double dy, AffineMap* map);
TARVEX_API int MPL_Cvt_fScalar(const double* in, double* out, const AffineMap* map);
TARVEX_API int MPL_CvtInv_fScalar(const double* in, double* out, const AffineMap* map);

/* Display-block conversions: the double forms set a map from the block's
 * scale, aspect, quarter turns and mirror; the integer forms use the
 * default map. */
TARVEX_API int MPL_Cvt_fPAGEtoDISP_Info(const MplFRect* in, MplFRect* out, const DisplayBlock* dsp);
TARVEX_API int MPL_Cvt_fPT_PAGEtoDISP_Info(const MplFPoint* in, MplFPoint* out, const DisplayBlock* dsp);
TARVEX_API int MPL_Cvt_fDISPtoPAGE_Info(const MplFRect* in, MplFRect* out, const DisplayBlock* dsp);
TARVEX_API int MPL_Cvt_fPT_DISPtoPAGE_Info(const MplFPoint* in, MplFPoint* out, const DisplayBlock* dsp);
TARVEX_API int MPL_Cvt_iPAGEtoDISP_Info(const MplIRect* in, MplIRect* out, const DisplayBlock* dsp);
TARVEX_API int MPL_Cvt_iPT_PAGEtoDISP_Info(const MplPoint* in, MplPoint* out, const DisplayBlock* dsp);
TARVEX_API int MPL_Cvt_iDISPtoPAGE_Info(const MplIRect* in, MplIRect* out, const DisplayBlock* dsp);
TARVEX_API int MPL_Cvt_iPT_DISPtoPAGE_Info(const MplPoint* in, MplPoint* out, const DisplayBlock* dsp);

/* Rectangles, points and rotations without a map. */
TARVEX_API int MPL_Srv_fPtInRect(const MplFPoint* point, const MplFRect* rect);
TARVEX_API int MPL_Srv_fRectInRect(const MplFRect* inner, const MplFRect* outer);
TARVEX_API int MPL_Srv_fRectsIntersect(const MplFRect* a, const MplFRect* b);
TARVEX_API int MPL_Srv_fPtsEqual(const MplFPoint* a, const MplFPoint* b);
TARVEX_API int MPL_Srv_fRectsEqual(const MplFRect* a, const MplFRect* b);
TARVEX_API double MPL_Srv_fDistPtToPt(const MplFPoint* a, const MplFPoint* b);
/* -1.0 when no case applies (a coordinate that is not a number). */
TARVEX_API double MPL_Srv_fDistPtToRect(const MplFPoint* point, const MplFRect* rect);
TARVEX_API int MPL_Srv_fCalcMidpoint(const MplFPoint* a, const MplFPoint* b, MplFPoint* out);
TARVEX_API int MPL_Srv_iRectSet(const MplIRect* rect);
TARVEX_API int MPL_Srv_fRectSet(const MplFRect* rect);
TARVEX_API int MPL_Mod_Adjust_iMER(MplIRect* mer, const MplIRect* rect);
TARVEX_API int MPL_Mod_Adjust_fMER(MplFRect* mer, const MplFRect* rect);
TARVEX_API MplFRotation MPL_Srv_fRotAdd(MplFRotation a, MplFRotation b);
TARVEX_API MplFRotation MPL_Srv_fRotSub(MplFRotation a, MplFRotation b);
TARVEX_API int MPL_Srv_iMPLRotToDeg(int32_t code, int32_t* degrees, int32_t* mirror);
TARVEX_API int MPL_Srv_iDegToMPLRot(int32_t degrees, int32_t mirror, int32_t* code);
TARVEX_API int MPL_Srv_fMPLRotToDeg(int32_t code, double* degrees, int32_t* mirror);
TARVEX_API int MPL_Srv_fDegToMPLRot(double degrees, int32_t mirror, int32_t* code);
TARVEX_API int MPL_Srv_TestAng(double first, double second, double third, double fourth);
TARVEX_API int MPL_Cvt_fWINtoDISP(const RECT* in, MplFRect* out);
TARVEX_API int MPL_Cvt_fDISPtoWIN(const MplFRect* in, RECT* out);
TARVEX_API int MPL_Cvt_iPT_WINtoDISP(const POINT* in, MplPoint* out);
TARVEX_API int MPL_Cvt_fPT_WINtoDISP(const MplFPoint* in, MplFPoint* out);
TARVEX_API int MPL_Cvt_iPT_DISPtoWIN(const MplPoint* in, POINT* out);
/* Truncated to whole numbers and limited to -28000 ... 28000. */
TARVEX_API int MPL_Cvt_fPT_DISPtoWIN(const MplFPoint* in, MplFPoint* out);
/* Answer 0. */
TARVEX_API int MPL_Srv_iRotAdd(int32_t a, int32_t b);
TARVEX_API int MPL_Srv_iRotSub(int32_t a, int32_t b);
TARVEX_API int MPL_Srv_iPtInRect(const MplPoint* point, const MplIRect* rect);
TARVEX_API int MPL_Srv_iRectInRect(const MplIRect* inner, const MplIRect* outer);
TARVEX_API int MPL_Srv_iRectsIntersect(const MplIRect* a, const MplIRect* b);
TARVEX_API int MPL_Srv_iPtsEqual(const MplPoint* a, const MplPoint* b);
TARVEX_API int MPL_Srv_iRectsEqual(const MplIRect* a, const MplIRect* b);
TARVEX_API int MPL_Srv_iDistPtToPt(const MplPoint* a, const MplPoint* b);
TARVEX_API int MPL_Srv_iDistPtToRect(const MplPoint* point, const MplIRect* rect);
TARVEX_API int MPL_Srv_iCalcMidpoint(const MplPoint* a, const MplPoint* b, MplPoint* out);

/* Measurements with dots from a floating-point map. */
TARVEX_API int MPL_Srv_XlatSTRtoMEAS(const char* text, uint32_t unit, Measurement* out);
TARVEX_API int MPL_Srv_XlatSTRtoMEAS_Bounded(char* text, uint32_t unit, Measurement* measure,
                                             int32_t lower, int32_t upper, const AffineMap* map);
TARVEX_API int MPL_Srv_XlatMEAStoSTR(const Measurement* measure, char* out);
TARVEX_API int MPL_Srv_XlatMEAStoMEAS(const Measurement* from, Measurement* to, const AffineMap* map);
/* The same with dots at the device's vertical resolution, as
 * MPL_XlatMEAStoMEAS_DEV takes it. */
TARVEX_API int MPL_Srv_XlatMEAStoMEAS_DEV(const HDC* dc, const Measurement* from, Measurement* to,
                                          const void* unused);
/* A null text; inch (1) for every text. */
TARVEX_API const char* MPL_Srv_XlatUNITStoSTR(uint32_t code);
TARVEX_API uint32_t MPL_Srv_XlatSTRtoUNITS(const char* text);

/* ==== end Map access functions (MPL_) ==== */

/* ==== Fonts (FNT_) ==== */
/* Faces, font descriptions and the records that cross library boundaries.
 * Sizes and widths are in twips (1/1440 inch); angles in tenths of a degree. */
typedef struct FontFaceRef {
  char name[32];          /* NUL-terminated, at most 31 bytes; empty = no face */
  int32_t weight;         /* 0..1000, 400 normal, 700 bold, 0 any */
  int32_t italic;         /* nonzero = italic */
} FontFaceRef;

typedef struct FontDesc {
  FontFaceRef primary;
  FontFaceRef secondary;  /* supplies widths the primary face lacks; empty = none */
  uint32_t flags;         /* FNT_FLAG_... */
  uint16_t vAlign;        /* 0 top, 6 middle, 8 bottom, 24 baseline */
  uint16_t hAlign;        /* 0 left, 2 right, 6 centre */
  float size;             /* <= 0 becomes 240 when a font object is made */
  float ascent;           /* 0: from the font's metrics */
  float descent;
  float widthFactor;      /* 1.0 = own proportions; absolute with FNT_FLAG_ABSWIDTH */
  float reserved;
  float escapement;
  float orientation;
  uint16_t charSet;       /* a FontCharSet */
  uint32_t colour;        /* 0x00BBGGRR */
} FontDesc;
#define FNT_FLAG_STRIKEOUT 0x1u
#define FNT_FLAG_CAPITALS 0xCu
#define FNT_FLAG_UNDERLINE_MASK 0x70u
#define FNT_FLAG_RTL 0x80u
#define FNT_FLAG_ABSWIDTH 0x100u
/* The size is the height of the capitals, as an AutoCAD text's height is:
 * a font of the AutoCAD character sets (a shape font, whose ascent is its
 * "above", the height of its capitals) is made that much larger that its
 * capitals are the size high. Cleared when the font object is made. */
#define FNT_FLAG_CAPHEIGHT 0x200u

/* Font kinds: the kind of a driver and of the fonts it makes. */
typedef int32_t FontTypeCode;
#define FNT_TYPE_INVALID 0
#define FNT_TYPE_SYSTEM 1   /* "TrueType" */
#define FNT_TYPE_HERSHEY 2  /* "Hershey" */
#define FNT_TYPE_ME10 3     /* "Me10" */
#define FNT_TYPE_SHAPE 4    /* "AutoCAD" */

/* Nine classification bytes: 0 any value, 1 no fit, 2.. the font's value. */
typedef struct FontClassification { uint8_t value[9]; } FontClassification;

/* A mapping of a face name to the font drawn instead. */
typedef struct RemapRecord {
  char source[33];
  char target[33];
  float widthScale;       /* 1.0 none */
  float sizeScale;        /* 1.0 none */
  uint16_t style;         /* bit 0 bold, 1 italic, 2 underline, 3 strike-out */
  uint16_t reserved;
} RemapRecord;

/* One design size of a font; the eight metrics in the font's design units. */
typedef struct FontSizeMetrics {
  int16_t height;
  int16_t ascent;
  int16_t descent;
  int16_t externalLeading;
  int16_t internalLeading;  /* em height = height - internal leading */
  int16_t missingWidth;
  int16_t lfHeight;
  int16_t lfAvgWidth;
} FontSizeMetrics;

typedef struct FontPool FontPool;
typedef struct FontRemapTable FontRemapTable;
typedef struct FontObject FontObject;
typedef struct FontBitSet FontBitSet;

/* A driver font: the first field is its kind, the rest is the driver's own. */
typedef struct ResourceFont { FontTypeCode type; } ResourceFont;
/* A font bound to a device context: the first field is the bound font. */
typedef struct FontBinding { ResourceFont* font; } FontBinding;

/* Metrics stream of DeriveFont: callback(context, tag, value) per font-block
 * tag (10 start ... 11 end); values are u16, u16 arrays or 9 bytes. */
typedef int32_t (*FontDeriveProc)(void* context, int32_t tag, const void* value);
/* Families: callback(LOGFONT-like record whose face name leads, font-type
 * bits, context). */
typedef int32_t (*FontFamilyProc)(const void* logFont, int32_t fontType, void* context);
/* Glyphs: callback(context, 0, code, points (x, y pairs), point count,
 * polyline lengths, polyline count). */
typedef int32_t (*FontGlyphProc)(void* context, int32_t reserved, uint16_t code,
                                 const int32_t* points, int32_t pointCount,
                                 const int32_t* lengths, int32_t lineCount);

/* The operations of a font driver, one table per kind. A null operation
 * answers failure (null, 0 or -1). */
typedef struct FontDriver {
  FontTypeCode type;
  void* (*create)(FontPool* pool);
  void (*destroy)(void* instance);
  int32_t (*probeFile)(Stream* stream);
  int32_t (*addFile)(void* instance, const FileSpec* spec);
  ResourceFont* (*findFont)(void* instance, const char* name);
  const FontFaceRef* (*fontFace)(const ResourceFont* font);
  int32_t (*deriveFont)(void* instance, ResourceFont* font, FontDeriveProc callback,
                        void* context);
  int32_t (*enumFamilies)(void* instance, FontFamilyProc callback, void* context);
  int32_t (*setDC)(ResourceFont* font, const FontSizeMetrics* size, const FontDesc* desc,
                   void* dcRecord, const MapRecord* map, FontBinding** binding);
  int32_t (*resetDC)(void* instance, FontBinding* binding);
  int32_t (*drawChar)(void* instance, double x, double y, uint16_t code, int32_t first,
                      int32_t advance, FontBinding* binding);
  int32_t (*enumGlyphs)(const FileSpec* spec, uint16_t first, uint16_t last,
                        FontGlyphProc callback, void* context);
  /* A whole string with its advances (device units) in one call, where the
   * driver can: 0 when drawn; nonzero and nothing drawn where the binding
   * cannot (mirrored views, turned or right-aligned text, recording
   * contexts). */
  int32_t (*drawString)(void* instance, double x, double y, const char* text, int32_t length,
                        const int32_t* advances, FontBinding* binding);
} FontDriver;

/* The driver table: the driver of a kind (1..4), null while none is built. */
TARVEX_API const FontDriver* fnt_DriverOf(FontTypeCode type);
/* Tests and drivers plug in a driver for a kind; null restores the table's. */
TARVEX_API void fnt_SetDriverHook(FontTypeCode type, const FontDriver* driver);
/* The built drivers' tables (null for a driver not built yet). */
TARVEX_API const FontDriver* fnt_SystemDriverTable(void);
TARVEX_API const FontDriver* fnt_HersheyDriverTable(void);
TARVEX_API const FontDriver* fnt_Me10DriverTable(void);
TARVEX_API const FontDriver* fnt_ShapeDriverTable(void);

/* One character of a string by the character-set rules: its code; *used
 * gets the bytes it takes (1..5). "%%" codes of sets 256 and 257 take the
 * three digits after "%%" and nothing beyond them. */
TARVEX_API uint16_t fnt_DecodeChar(const uint8_t* bytes, int32_t left, uint16_t charSet,
                                   int32_t* used);

/* Library front and default pool. */
TARVEX_API int32_t FNT_OpenLib(void);
TARVEX_API int32_t FNT_CloseLib(void);
TARVEX_API FontObject* FNT_FontCreate(const FontDesc* desc);
TARVEX_API FontObject* FNT_FontCreateWithRemapTbl(const FontDesc* desc, FontRemapTable* table);
TARVEX_API int32_t FNT_FontEnumFontFamilies(FontFamilyProc callback, void* context);
/* Font objects: made from a description in a pool, measured with the
 * pool's metrics (widths in twips). */
TARVEX_API FontObject* fnt_FontCreateIn(FontPool* pool, FontRemapTable* table,
                                        const FontDesc* desc);
TARVEX_API int32_t FNT_FontDestroy(FontObject* font);
/* The completed description and the resolved indexes of a font object. */
TARVEX_API int32_t fnt_FontGetDesc(const FontObject* font, FontDesc* desc, uint16_t* primary,
                                   int16_t* secondary);
TARVEX_API int32_t FNT_FontGetCharWids(FontObject* font, uint16_t first, uint16_t last,
                                       float* widths);
TARVEX_API int32_t FNT_FontGetStringWidth(FontObject* font, const char* text, int32_t length,
                                          float* width);
TARVEX_API int32_t FNT_FontGetStringWids(FontObject* font, const char* text, int32_t length,
                                         float* total, float* widths);
/* Pieces alternately a word and a run of separators; starts gets count + 1
 * offsets. -1 when the pieces would reach the maximum. */
TARVEX_API int32_t FNT_FontGetStringWordWids(FontObject* font, const char* text, int32_t length,
                                             float* total, float* widths, uint16_t* starts,
                                             uint16_t* count, int16_t maximum);
TARVEX_API int32_t FNT_FontGetFontSize(FontObject* font, int16_t* metrics);
/* Tests: the default pool, null when none is made. */
TARVEX_API FontPool* fnt_DefaultPool(void);

/* Pools and the font database. */
TARVEX_API FontPool* FNT_PoolCreate(const FileSpec* database);
TARVEX_API int32_t FNT_PoolDestroy(FontPool* pool);
TARVEX_API int32_t FNT_PoolSave(FontPool* pool);
TARVEX_API int32_t FNT_PoolExportFont(FontPool* pool, uint16_t index, const FileSpec* spec);
TARVEX_API int32_t FNT_PoolImportFont(FontPool* pool, const FileSpec* spec);
TARVEX_API int32_t fnt_PoolResolveFace(FontPool* pool, FontRemapTable* table, FontFaceRef* face,
                                       uint16_t* index, RemapRecord* record);
/* Reads a database from a stream into an empty pool: 0 or -1. */
TARVEX_API int32_t fnt_PoolReadDatabase(FontPool* pool, Stream* stream);
TARVEX_API int32_t fnt_PoolFontCount(const FontPool* pool);
/* The face of a font index: 0, or -1 for an index without a face. */
TARVEX_API int32_t fnt_PoolFace(const FontPool* pool, uint16_t index, FontFaceRef* face);
/* Name hash shared by name tables and remap tables. */
TARVEX_API uint32_t fnt_NameHash(const char* name);
/* Display name of a face ("Arial (BOLD Italic)"); the buffer is shared. */
TARVEX_API const char* fnt_FaceDisplayName(const FontFaceRef* face);
/* Parses a display name: 0, or -1 for no text. */
TARVEX_API int32_t fnt_ParseDisplayName(const char* text, FontFaceRef* face);

/* Info tables (metrics of a pool's fonts). */
TARVEX_API int32_t fnt_InfoTblEnsureLoaded(FontPool* pool, int32_t index);
/* Loads an entry's block from a stream positioned anywhere: 0 or -1. */
TARVEX_API int32_t fnt_InfoTblLoadFrom(FontPool* pool, int32_t index, Stream* stream);
TARVEX_API int32_t fnt_InfoTblDeriveFontCB(void* state, int32_t tag, const void* value);
TARVEX_API int32_t fnt_InfoTblNearestSize(FontPool* pool, int32_t index, int32_t height,
                                          FontSizeMetrics* size);
TARVEX_API int32_t fnt_InfoTblScaledMetrics(FontPool* pool, int32_t index, const FontDesc* desc,
                                            int16_t* metrics);
TARVEX_API int32_t fnt_InfoTblCompleteDesc(FontPool* pool, int32_t index, FontDesc* desc);
TARVEX_API int32_t fnt_InfoTblCharWidths(FontPool* pool, int32_t primary, int32_t secondary,
                                         const FontDesc* desc, uint16_t first, uint16_t last,
                                         float* widths);
TARVEX_API int32_t fnt_InfoTblStringWidth(FontPool* pool, int32_t primary, int32_t secondary,
                                          const FontDesc* desc, const char* text, int32_t length,
                                          float* width);
TARVEX_API int32_t fnt_InfoTblStringWidths(FontPool* pool, int32_t primary, int32_t secondary,
                                           const FontDesc* desc, const char* text,
                                           int32_t length, float* total, float* widths);
TARVEX_API int32_t fnt_InfoTblWriteText(FontPool* pool, int32_t index, Stream* stream);
TARVEX_API int32_t fnt_InfoTblReadText(FontPool* pool, Stream* stream);
/* Tests: an entry's type, pitch and family, size count (-1 undefined). */
TARVEX_API int32_t fnt_InfoTblEntry(FontPool* pool, int32_t index, int32_t* type,
                                    uint16_t* pitchFamily, int32_t* sizeCount,
                                    uint32_t* blockOffset);

/* Match tables (classification and resolved driver fonts). */
TARVEX_API int32_t fnt_MatchTblDefine(FontPool* pool, int32_t index, uint16_t charSet,
                                      const FontClassification* cls);
TARVEX_API int32_t fnt_MatchTblSetResolved(FontPool* pool, int32_t index, ResourceFont* font,
                                           const RemapRecord* record);
TARVEX_API int32_t fnt_MatchTblGetResolved(FontPool* pool, int32_t index, ResourceFont** font,
                                           RemapRecord* record);
TARVEX_API int32_t fnt_MatchTblGetClass(FontPool* pool, int32_t index, FontClassification* cls);
TARVEX_API uint16_t fnt_MatchTblIndexOfFont(FontPool* pool, const ResourceFont* font);
TARVEX_API uint16_t fnt_MatchTblCharSet(FontPool* pool, int32_t index);
TARVEX_API int32_t fnt_MatchTblForgetFonts(FontPool* pool);
TARVEX_API uint16_t fnt_MatchTblBestSubstitute(FontPool* pool, int32_t index);
TARVEX_API int32_t fnt_MatchTblWriteText(FontPool* pool, int32_t index, Stream* stream);
TARVEX_API int32_t fnt_MatchTblReadText(FontPool* pool, int32_t index, Stream* stream);
/* Weighted distance of two classifications. */
TARVEX_API int32_t fnt_ClassDistance(const FontClassification* wanted,
                                     const FontClassification* candidate);

/* Resources: driver fonts of the pool's drivers. */
TARVEX_API ResourceFont* fnt_ResFindFont(FontPool* pool, const FontFaceRef* face);
TARVEX_API ResourceFont* fnt_ResSubstitute(FontPool* pool, FontRemapTable* table,
                                           FontFaceRef* face, RemapRecord* record);
TARVEX_API int32_t fnt_ResDetectFileType(const FileSpec* spec);
/* Looks for a file of the record's name in the font search path; the first
 * directory holding it goes into the record (with the name as listed
 * there, case ignored): 0, or -1. */
TARVEX_API int32_t fnt_ResFindFile(FileSpec* spec);
/* Callbacks of the directory listings (FlrEnumProc): the scan of the search
 * path when a pool's manager is made hands each file to the driver that
 * recognises it (context: the pool; files no driver takes are ignored; 0);
 * the search of fnt_ResFindFile copies a listed file whose name equals the
 * sought one's (case ignored) over the sought one and answers 1, else 0. */
TARVEX_API int FNT_AddFile(FileSpec* file, FileStat* status, void* pool);
TARVEX_API int FNT_findFileCb(FileSpec* file, FileStat* status, void* sought);
/* The glyphs of a font file from first to last as point lists (1/4096 font
 * units); a file that cannot be opened is looked for in the search path.
 * 0, or -1 for a file no driver accepts or that cannot be read. */
TARVEX_API int32_t FNT_EnumGlyphs(const FileSpec* file, uint16_t first, uint16_t last,
                                  FontGlyphProc callback, void* context);
/* The glyph of one character of a font file: its points as x, y pairs of
 * int32 (room for FNT_GLYPH_MAX_POINTS) and each polyline's point count
 * (room for FNT_GLYPH_MAX_LINES). 0 when it has a point, else -1. */
#define FNT_GLYPH_MAX_POINTS 12500
#define FNT_GLYPH_MAX_LINES 64
TARVEX_API int32_t FNT_GetGlyphOutline(const char* path, uint16_t code, int32_t* points,
                                       uint16_t* pointCount, uint16_t* lengths,
                                       uint16_t* lineCount);
TARVEX_API const char* fnt_TypeText(FontTypeCode type);

/* Remap tables and helpers. */
TARVEX_API FontRemapTable* FNT_RemapTblCreate(void);
TARVEX_API FontRemapTable* fnt_RemapTblCreateIn(FontPool* pool);
TARVEX_API FontRemapTable* FNT_RemapTblDuplicate(FontRemapTable* table);
TARVEX_API FontRemapTable* FNT_RemapTblClone(FontRemapTable* table);
TARVEX_API int32_t FNT_RemapTblDestroy(FontRemapTable* table);
TARVEX_API int32_t FNT_RemapTblCopy(FontRemapTable* destination, const FontRemapTable* source);
TARVEX_API int32_t FNT_RemapTblQueryRev(const FontRemapTable* table);
TARVEX_API RemapRecord* FNT_RemapTblRemap(FontRemapTable* table, const char* name);
TARVEX_API RemapRecord* FNT_RemapTblQueryRemap(FontRemapTable* table, uint16_t n);
TARVEX_API int32_t FNT_RemapTblDeleteRemap(FontRemapTable* table, const char* name);
TARVEX_API int32_t FNT_RemapTblClearAll(FontRemapTable* table);
TARVEX_API int32_t FNT_RemapTblDefineRemap(FontRemapTable* table, const RemapRecord* record);
TARVEX_API int32_t FNT_RemapTblUpdateRemap(FontRemapTable* table, const RemapRecord* record);
/* Built-in substitutions: 0 when one applied (face and record changed), -1. */
TARVEX_API int32_t fnt_BuiltinRemap(FontFaceRef* face, RemapRecord* record);
TARVEX_API uint16_t fnt_CapitalsChar(uint16_t code, const FontDesc* desc);
TARVEX_API float FNT_CalcScreenRotation(const MapRecord* map, float angle);
TARVEX_API FontBitSet* fnt_BitSetCreate(int16_t bits);
TARVEX_API int32_t fnt_BitSetAdd(FontBitSet* set, int16_t index);
TARVEX_API int32_t fnt_BitSetTest(const FontBitSet* set, int16_t index);
TARVEX_API void fnt_BitSetClear(FontBitSet* set);
TARVEX_API void fnt_BitSetFree(FontBitSet* set);
TARVEX_API int16_t fnt_BitSetSize(const FontBitSet* set);

/* Glyph outlines shared by the drivers: contours (u32 byte size, u32 kind
 * 24 closed or 25 open, i32 start x, y) each followed by curve records (u16
 * kind 1 lines or 2 quadratic spline, u16 count, i32 x, y pairs), all in
 * 16.16 fixed point, y downwards. A matrix x' = m00 x + m01 y,
 * y' = m10 x + m11 y; products keep 8 fraction bits of each factor. */
typedef struct GlyphMatrix { int32_t m00, m01, m10, m11; } GlyphMatrix;
TARVEX_API void fnt_MatrixSetDiagonal(GlyphMatrix* matrix, int32_t value);
TARVEX_API void fnt_MatrixScale(GlyphMatrix* matrix, int32_t factor);
TARVEX_API void fnt_MatrixRotate(GlyphMatrix* matrix, int32_t angle);
TARVEX_API void fnt_MatrixShear(GlyphMatrix* matrix, int32_t angle1, int32_t angle2);
TARVEX_API void fnt_OutlineTransform(uint8_t* outline, uint16_t size, const GlyphMatrix* matrix,
                                     int32_t dx, int32_t dy);
/* Polygons in whole units (points as x, y pairs, one count per polygon);
 * the number of polygons. maxPoints bounds the points written. */
TARVEX_API int32_t fnt_OutlineToPolygons(const uint8_t* outline, uint16_t size, int32_t* points,
                                         int32_t maxPoints, int32_t* counts, int32_t maximum);
/* The same in 1/4096 units, two points per spline segment. */
TARVEX_API int32_t fnt_OutlineToPointList(const uint8_t* outline, uint16_t size, int32_t* points,
                                          int32_t maxPoints, int32_t* counts, int32_t maximum);
/* The MER (XWORK) of the string drawn at position with x resolution xres. */
TARVEX_API int32_t FNT_FontCalcStringMer(FontObject* font, int32_t xres, const MplPoint* position,
                                         const char* text, int32_t length, MplRect* out);
/* Drawing: dcRecord is the caller's drawing record whose first field is the
 * device context (HDC). FNT_FontSetDC binds the faces (0, -1 when the
 * primary face cannot be bound); FNT_FontResetDC releases them. Positions
 * are XWORK doubles. */
TARVEX_API int32_t FNT_FontSetDC(FontObject* font, void* dcRecord, int32_t unused,
                                 const MapRecord* map);
TARVEX_API int32_t FNT_FontResetDC(FontObject* font);
TARVEX_API int32_t FNT_FontDrawString(FontObject* font, double x, double y, const char* text,
                                      int32_t length);
TARVEX_API int32_t FNT_FontDrawMLString(FontObject* font, double x, double y, const char* text,
                                        int32_t length);
/* Font objects of Windows logical fonts (logFont: a LOGFONT record). */
TARVEX_API FontObject* FNT_FontCreateIndirectWin31(const void* logFont);
TARVEX_API FontObject* FNT_FontCreateWin31(int32_t height, int32_t width, int32_t escapement,
                                           int32_t orientation, int32_t weight, uint32_t italic,
                                           uint32_t underline, uint32_t strikeOut,
                                           uint32_t charSet, uint32_t outPrecision,
                                           uint32_t clipPrecision, uint32_t quality,
                                           uint32_t pitchAndFamily, const char* face);
/* The GDI font cache: HFONTs shared by equal LOGFONT records; small heights
 * (and turned text up to four times the minimum) take the face "Roman". */
TARVEX_API void* QEL_CreateFontIndirect(const void* logFont, int32_t minimum);
TARVEX_API void* QEL_CreateFont(int32_t height, int32_t width, int32_t escapement,
                                int32_t orientation, int32_t weight, uint32_t italic,
                                uint32_t underline, uint32_t strikeOut, uint32_t charSet,
                                uint32_t outPrecision, uint32_t clipPrecision, uint32_t quality,
                                uint32_t pitchAndFamily, const char* face, int32_t minimum);
TARVEX_API int32_t QEL_DeleteFont(void* font);
/* Tests: a cached font's place (0 newest, -1 not cached), references and
 * key; the number of entries; emptying the cache. */
TARVEX_API int32_t qel_FontCacheInfo(void* font, int32_t* references, void* logFont);
TARVEX_API void* qel_FontCacheAt(int32_t position, int32_t* references, void* logFont);
TARVEX_API int32_t qel_FontCacheSize(void);
TARVEX_API void qel_FontCacheReset(void);
/* Tests: the driver font a bound face draws with (null while unbound). */
TARVEX_API ResourceFont* fnt_FontBoundFont(const FontObject* font, int32_t secondary);
/* The cell of a character a stroke font lacks: a closed outline of h by
 * 0.6 s from (x, y - d), turned by angle degrees; XWORK in, display out. */
TARVEX_API int32_t fnt_DrawCharBox(void* dcRecord, double x, double y, double h, double s,
                                   double d, int32_t angle, const MapRecord* map);
/* Polygons filled with one PolyPolygon; polylines drawn one by one, the
 * last lengthened by one unit along its last segment. */
TARVEX_API int32_t fnt_DrawPolygons(void* dcRecord, const int32_t* points, const int32_t* counts,
                                    int32_t number);
TARVEX_API int32_t fnt_DrawPolylines(void* dcRecord, const int32_t* points, const int32_t* counts,
                                     int32_t number);
/* Font files: the outline a file-font driver keeps for a character of one
 * of its fonts (the glyph outline form, 16.16 points, y downward); its size
 * in bytes, 0 for a character without points, -1 when the font has no such
 * character or its file cannot be read. The outline stays with the font. */
TARVEX_API int32_t fnt_GlyphOutlineOf(ResourceFont* font, uint16_t code, const uint8_t** outline);
/* The Hershey glyph text coding: the outline of a glyph text into outline
 * (at most capacity bytes); its size, 0 for a glyph without points. */
TARVEX_API int32_t fnt_HersheyParseGlyph(const char* text, int32_t length, uint8_t* outline,
                                         int32_t capacity);
/* The glyph text of a character of the built-in stroke font; null outside 32..126. */
TARVEX_API const char* fnt_StrokeFontGlyph(uint16_t code);
/* Shape files: the kind told from the first bytes (0 to 2 source texts of a
 * normal, big and Unicode font, 3 to 5 their compiled forms, -1 none), and
 * the command bytes of one line of a source text (at most 1024; their count). */
TARVEX_API int32_t fnt_ShapeFileKind(const uint8_t* bytes, int32_t size);
TARVEX_API int32_t fnt_ShapeSourceBytes(const char* line, uint8_t* out, int32_t capacity);
/* Fuzzing: a font file of kind 2, 3 or 4 held in memory is indexed, its
 * metrics derived and the glyphs of first..last parsed into point lists;
 * the number of points, -1 for another kind. */
TARVEX_API int32_t fnt_FontFileMemoryRun(FontTypeCode type, const uint8_t* bytes, int32_t size,
                                         uint16_t first, uint16_t last);
/* Fuzzing: the same, then the font is bound to the drawing record (whose
 * first field is a device context) with the description and size metrics,
 * and each character of drawFirst..drawLast is drawn at the work point. */
TARVEX_API int32_t fnt_FontFileMemoryDraw(FontTypeCode type, const uint8_t* bytes, int32_t size,
                                          uint16_t first, uint16_t last, uint16_t drawFirst,
                                          uint16_t drawLast, void* dcRecord, const MapRecord* map,
                                          const FontDesc* desc, const FontSizeMetrics* metrics,
                                          double x, double y);

/* ==== end Fonts (FNT_) ==== */

TARVEX_EXTERN_C_END

#endif
