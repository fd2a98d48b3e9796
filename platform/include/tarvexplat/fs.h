/* Files with Windows semantics over POSIX: CreateFile with access and share
 * modes (checked between handles of this process), reads and writes, seeking,
 * find-first/next with '*' and '?' matched without case, temporary files made
 * with mkstemp, and atomic replace (write beside, then rename). Paths may use
 * '/' or '\' as separator; '/' is written. */
#ifndef TARVEXPLAT_FS_H
#define TARVEXPLAT_FS_H

#include "tarvexplat/types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x1u
#define FILE_SHARE_WRITE 0x2u
#define FILE_SHARE_DELETE 0x4u
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_READONLY 0x1u
#define FILE_ATTRIBUTE_HIDDEN 0x2u
#define FILE_ATTRIBUTE_DIRECTORY 0x10u
#define FILE_ATTRIBUTE_ARCHIVE 0x20u
#define FILE_ATTRIBUTE_NORMAL 0x80u
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2
#define MOVEFILE_REPLACE_EXISTING 0x1u
#define MOVEFILE_COPY_ALLOWED 0x2u
#define MOVEFILE_WRITE_THROUGH 0x8u

typedef struct tagFILETIME { DWORD dwLowDateTime; DWORD dwHighDateTime; } FILETIME;

typedef struct tagWIN32_FIND_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  char cFileName[MAX_PATH];
} WIN32_FIND_DATA;

PLAT_API HANDLE CreateFile(const char* name, DWORD access, DWORD share, void* security,
                           DWORD disposition, DWORD flags, HANDLE tmpl);
PLAT_API BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, void* overlapped);
PLAT_API BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written, void* overlapped);
/* 64-bit position: distanceHigh may be null. */
PLAT_API DWORD SetFilePointer(HANDLE file, LONG distance, LONG* distanceHigh, DWORD method);
PLAT_API BOOL SetEndOfFile(HANDLE file);
PLAT_API BOOL FlushFileBuffers(HANDLE file);
PLAT_API DWORD GetFileSize(HANDLE file, DWORD* high);
PLAT_API BOOL GetFileTime(HANDLE file, FILETIME* created, FILETIME* accessed, FILETIME* written);
PLAT_API BOOL CloseHandle(HANDLE handle);

PLAT_API DWORD GetFileAttributes(const char* name);
PLAT_API BOOL SetFileAttributes(const char* name, DWORD attributes);
PLAT_API BOOL DeleteFile(const char* name);
PLAT_API BOOL CopyFile(const char* from, const char* to, BOOL failIfExists);
PLAT_API BOOL MoveFile(const char* from, const char* to);
PLAT_API BOOL MoveFileEx(const char* from, const char* to, DWORD flags);
PLAT_API BOOL CreateDirectory(const char* name, void* security);
PLAT_API BOOL RemoveDirectory(const char* name);
PLAT_API DWORD GetCurrentDirectory(DWORD size, char* out);
PLAT_API BOOL SetCurrentDirectory(const char* name);
PLAT_API DWORD GetFullPathName(const char* name, DWORD size, char* out, char** filePart);
PLAT_API DWORD GetTempPath(DWORD size, char* out);
/* Makes a unique, existing, empty file in dir (mkstemp) and writes its name. */
PLAT_API UINT GetTempFileName(const char* dir, const char* prefix, UINT unique, char* out);

/* Matches are listed sorted by name; "." and ".." are not listed. */
PLAT_API HANDLE FindFirstFile(const char* pattern, WIN32_FIND_DATA* data);
PLAT_API BOOL FindNextFile(HANDLE find, WIN32_FIND_DATA* data);
PLAT_API BOOL FindClose(HANDLE find);

/* Atomic replace: writes the bytes to a temporary file beside target and
 * renames it over target. On failure the target is unchanged; returns 0 or -1. */
PLAT_API int plat_ReplaceFileContents(const char* target, const void* data, size_t size);
/* The same replace in steps, for writers that stream (the environment
 * library's save service): plat_BeginReplace makes an empty temporary file
 * in target's folder, with the target's permissions (a link is followed to
 * its file), and writes its name into temporary (size bytes); -1 (nothing
 * made) when the target is a folder or read-only (ERROR_ACCESS_DENIED), no
 * file can be made there, or the name does not fit. The caller writes the
 * file under that name and closes it; plat_EndReplace then, with keep,
 * flushes it and renames it over target (refused while a handle of this
 * process keeps the target without sharing deletion), or without keep
 * removes it. Whenever the file does not take the target's place it is
 * removed and the target stays as it was. 0, or -1 with the last error. */
PLAT_API int plat_BeginReplace(const char* target, char* temporary, DWORD size);
PLAT_API int plat_EndReplace(const char* temporary, const char* target, BOOL keep);
/* Temporary files of a replace are named "." + the target's name (its first
 * 64 bytes) + "." + six letters or digits, and are locked (flock) by their
 * writer until renamed or removed. Beginning a replace first removes the
 * target's temporary files that no process holds: those of a writer that
 * was killed. */
/* The cause a last-error code names ("kein Speicherplatz mehr auf dem
 * Datenträger", "keine Berechtigung", ...), in the language of the system's
 * messages; a code without a text of its own gives "Systemfehler N". The text
 * stays valid until the thread's next call. */
PLAT_API const char* plat_ErrorText(DWORD code);
/* Matches a name against a pattern with '*' and '?', without case. */
PLAT_API BOOL plat_WildcardMatch(const char* pattern, const char* name);
/* Converts '\' separators to '/' in place; returns the text. */
PLAT_API char* plat_NormalizeSeparators(char* path);

/* Test hooks for a full disk, counting WriteFile, atomic replace, copies and
 * profile writes from the call on; a failed write answers ERROR_DISK_FULL.
 * plat_FailEveryNthWrite: every n-th write fails, for good (n = 1 fails all
 * writes). plat_FailNthWrite: only the n-th write fails, the writes after it
 * work again. Each replaces the other (and plat_ShortenNthWrite); n = 0
 * turns them all off (as does plat_ResetTestHooks). */
PLAT_API void plat_FailEveryNthWrite(int n);
PLAT_API void plat_FailNthWrite(int n);
/* As plat_FailNthWrite, but the n-th write first puts the first half of its
 * bytes in the file (a short write), then fails with ERROR_DISK_FULL. */
PLAT_API void plat_ShortenNthWrite(int n);
/* Test hook: while on, the rename that puts a finished file in its target's
 * place (the atomic replace, copies) fails with ERROR_ACCESS_DENIED. Off
 * after plat_ResetTestHooks. */
PLAT_API void plat_RefuseReplaceRenames(int on);
/* Test hook for a file that is found but cannot be opened, whatever the
 * rights of the user: the file the name gives (followed to the file itself,
 * so any other path of it counts too) opens `allowed` more times through
 * CreateFile, then every open of it answers ERROR_ACCESS_DENIED. A null or
 * empty name turns the hook off (as does plat_ResetTestHooks). Returns 0, or
 * -1 when the file does not exist (the hook is then off). */
PLAT_API int plat_RefuseOpensOf(const char* name, int allowed);

#ifdef __cplusplus
}
#endif
#endif
