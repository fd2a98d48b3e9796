/* Basic Windows-style types of the platform layer. Handles are pointer-sized;
 * WPARAM and LPARAM are uintptr_t and intptr_t. Text is UTF-8. */
#ifndef TARVEXPLAT_TYPES_H
#define TARVEXPLAT_TYPES_H

#include <stddef.h>
#include <stdint.h>

/* Default visibility keeps a symbol exported from a shared library even when that library is built
   with -fvisibility=hidden. */
#define PLAT_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef uint32_t UINT;
/* Fixed at 32 bits because C's long has 64 on 64-bit Linux; POINT thus stays 8 bytes and RECT 16. */
typedef int32_t LONG;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef void* HANDLE;
typedef void* HINSTANCE;
typedef HINSTANCE HMODULE;
/* A pointer to its own struct type, so the compiler objects when an HDC is passed for an HWND; the
   void* handles get no such check. */
typedef struct plat_window* HWND;
/* Device contexts and drawing objects (tarvexplat/gdi.h). */
typedef struct plat_dc* HDC;
typedef void* HGDIOBJ;
typedef struct plat_palette* HPALETTE;
typedef uintptr_t ATOM_T;
/* Wide enough for a pointer, which a 32-bit LONG would cut short on a 64-bit system. */
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

/* All bits set, so a test for null does not catch it. */
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define MAX_PATH 260

typedef struct tagPOINT { LONG x; LONG y; } POINT;
/* By Windows convention right and bottom lie just outside: left 10 and right 30 make a width of
   20. */
typedef struct tagRECT { LONG left; LONG top; LONG right; LONG bottom; } RECT;

/* Last-error codes (subset of the Windows numbers). */
#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_NO_MORE_FILES 18
#define ERROR_SHARING_VIOLATION 32
#define ERROR_HANDLE_EOF 38
#define ERROR_FILE_EXISTS 80
#define ERROR_INVALID_PARAMETER 87
#define ERROR_ALREADY_EXISTS 183
#define ERROR_GEN_FAILURE 31
#define ERROR_NOT_SAME_DEVICE 17
#define ERROR_WRITE_FAULT 29
#define ERROR_DISK_FULL 112
#define ERROR_BUFFER_OVERFLOW 111
#define ERROR_INSUFFICIENT_BUFFER 122
#define ERROR_MOD_NOT_FOUND 126
#define ERROR_PROC_NOT_FOUND 127
#define ERROR_NEGATIVE_SEEK 131
#define ERROR_DIR_NOT_EMPTY 145
#define ERROR_BAD_PATHNAME 161
#define ERROR_FILENAME_EXCED_RANGE 206
#define ERROR_TIMEOUT 1460
#define ERROR_INVALID_WINDOW_HANDLE 1400
#define ERROR_INVALID_FLAGS 1004
#define ERROR_DIRECTORY 267
#define ERROR_INVALID_NAME 123
/* Differs from ERROR_TIMEOUT (1460), so a test for one misses the other. */
#define WAIT_TIMEOUT 258

PLAT_API DWORD GetLastError(void);
PLAT_API void SetLastError(DWORD code);

#ifdef __cplusplus
}
#endif
#endif
