/* Processes, libraries and module handles. Programs start from an argv array,
 * never through a shell, with a time limit and a private temporary directory.
 * Libraries load with dlopen; a module handle is the base address of a loaded
 * shared object, and GetModuleFileName names its file. */
#ifndef TARVEXPLAT_PROC_H
#define TARVEXPLAT_PROC_H

#include "tarvexplat/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A name without '/' is tried as given, with "lib" and ".so" added, and
 * without a ".dll" ending, by the loader's search and in the folders of the
 * program and of this library. Returns the module's base address. */
PLAT_API HMODULE LoadLibrary(const char* name);
/* A name below 0x10000 is an ordinal n (MAKEINTRESOURCE): its entry point is
 * the exported symbol "ordinal_<n>"; ordinal 0 finds nothing. */
PLAT_API void* GetProcAddress(HMODULE module, const char* name);
/* Loads a library from one directory only, never through the loader's
 * search: the name (without '/' or '\', else null) is tried in that
 * directory as given, with "lib" and ".so" added and without a ".dll"
 * ending. Returns the module's base address, freed with FreeLibrary. */
PLAT_API HMODULE plat_LoadLibraryFrom(const char* directory, const char* name);
/* Tests: how many loads plat_LoadLibraryFrom was asked for since start. */
PLAT_API int plat_LibraryFromAttempts(void);
/* The handle of an already loaded module by name (null: the main program),
 * without loading anything; null when it is not loaded. */
PLAT_API HMODULE GetModuleHandle(const char* name);
PLAT_API BOOL FreeLibrary(HMODULE module);
/* Full file name of the module (null: the main program). */
PLAT_API DWORD GetModuleFileName(HMODULE module, char* out, DWORD size);
/* The module handle of the shared object that holds the given address. */
PLAT_API HMODULE plat_ModuleOf(const void* address);
PLAT_API DWORD GetCurrentProcessId(void);

/* Runs argv[0] with the arguments argv[1..] (argv null-terminated). With wait
 * nonzero, waits at most timeoutMs (0: no limit) and stores the exit code
 * (-1 when killed at the time limit, 128 + n when ended by signal n); the
 * child runs in its own process group, which is killed at the limit, with
 * standard input from /dev/null. Without wait a thread reaps the child
 * (still applying the limit). A bare argv[0] is searched along PATH. Returns 0 when the program started,
 * -1 when it could not be started. The child gets TMPDIR set to a private
 * directory that is removed when it is waited for. Failures are logged by
 * the caller. */
PLAT_API int plat_Spawn(const char* const* argv, int wait, DWORD timeoutMs, int* exitCode);
/* As plat_Spawn with wait, the child's standard output going to the file
 * at outputPath (created with mode 0600 or truncated; a link there is
 * refused and the program is then not started). The recorder notes the
 * file as a last line ">path". */
PLAT_API int plat_SpawnWaitOutput(const char* const* argv, DWORD timeoutMs, int* exitCode, const char* outputPath);
/* Splits a command line into arguments the Windows way (quotes group, no shell
 * expansion). Returns a null-terminated array to free with plat_FreeArgv. */
PLAT_API char** plat_SplitCommandLine(const char* commandLine);
PLAT_API void plat_FreeArgv(char** argv);
/* Test hook: record spawned argv arrays instead of running them (nonzero on). */
PLAT_API void plat_SetSpawnRecorder(int on);
/* The n-th recorded argv as one text, arguments separated by '\n'; null past the end. */
PLAT_API const char* plat_RecordedSpawn(int index);

/* Memory of the system and of this process, in bytes. A 64-bit process has
 * no useful "available virtual memory": dwAvailVirtual answers the smaller
 * of the system's available memory (MemAvailable) and what the process's
 * limits (RLIMIT_AS, RLIMIT_DATA, the memory.max of its cgroup and of the
 * cgroups above it) still allow. dwAvailPhys is MemAvailable, dwTotalPhys
 * MemTotal; dwTotalVirtual is the smallest of the limits (MemTotal when
 * none is set). The page-file fields repeat the physical ones. */
typedef struct MEMORYSTATUS {
  DWORD dwLength;
  DWORD dwMemoryLoad;      /* percent of physical memory in use */
  size_t dwTotalPhys;
  size_t dwAvailPhys;
  size_t dwTotalPageFile;
  size_t dwAvailPageFile;
  size_t dwTotalVirtual;
  size_t dwAvailVirtual;
} MEMORYSTATUS;
PLAT_API void GlobalMemoryStatus(MEMORYSTATUS* status);
/* Test hook: dwAvailVirtual answers this many bytes; a negative value
 * removes the hook. */
PLAT_API void plat_SetAvailableMemory(int64_t bytes);

/* Large blocks for memory pools that fill them soon: whole units of
 * plat_LargeBlockUnit() bytes (2 MiB), aligned to the unit, their pages
 * backed at once in one call. A process that fills fresh pages one by one
 * pays a fault at each page's first write, a trap that costs microseconds in
 * a virtual machine. The blocks are on large pages where the system has
 * them: a virtual machine whose host keeps the guest's page tables traps at
 * a process's first write to each small page even when it was backed in
 * advance, and at each large page only once. Freed blocks are kept for the
 * next pool up to 32 MiB in all; the rest go back to the system. plat_LargeBlockAlloc answers null when no
 * memory is left; plat_LargeBlockFree takes the size the block was asked
 * with. Leak checkers do not look inside these blocks: pools that hold the
 * only pointer to heap memory there take their blocks from the heap under a
 * sanitizer. */
PLAT_API size_t plat_LargeBlockUnit(void);
/* Asks the system to back the whole pages within [at, at + bytes) now, in
 * one call, instead of a fault at each page's first write. Pages already
 * present stay as they are. Advice only: nothing happens where the system
 * cannot do it. */
PLAT_API void plat_PrefaultMemory(void* at, size_t bytes);
PLAT_API void* plat_LargeBlockAlloc(size_t bytes);
PLAT_API void plat_LargeBlockFree(void* block, size_t bytes);
/* The bytes of large blocks handed out and not yet released. */
PLAT_API size_t plat_LargeBlockBytesInUse(void);

#ifdef __cplusplus
}
#endif
#endif
