/* Initialisation files with Windows semantics: case-insensitive sections and
 * keys, defaults, truncation to the buffer, key and section lists (double-zero
 * terminated), a null value deletes a key, a null key deletes a section, the
 * file is created on first write. The "Windows initialisation file" of the
 * Profile functions is a per-user file whose location tests can override. */
#ifndef TARVEXPLAT_PROFILE_H
#define TARVEXPLAT_PROFILE_H

#include "tarvexplat/types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Private initialisation files. A null section lists the sections, a null key
 * lists the keys of the section (each zero-terminated, the list ended by a
 * second zero). Returns the number of bytes copied, without the terminator. */
PLAT_API DWORD GetPrivateProfileString(const char* section, const char* key, const char* def,
                                       char* out, DWORD size, const char* file);
PLAT_API UINT GetPrivateProfileInt(const char* section, const char* key, int def, const char* file);
/* A null value deletes the key, a null key deletes the section. */
PLAT_API BOOL WritePrivateProfileString(const char* section, const char* key, const char* value,
                                        const char* file);
/* Whole sections as "key=value\0...\0\0". */
PLAT_API DWORD GetPrivateProfileSection(const char* section, char* out, DWORD size, const char* file);
PLAT_API BOOL WritePrivateProfileSection(const char* section, const char* data, const char* file);
/* Every key line of a section in file order, for readers that look up many
 * keys of one section: the key's name and, when the line holds '=', its value
 * as GetPrivateProfileString answers it (one pair of matching quotes removed);
 * has_value 0 for a key line without '='. Names and values are given with
 * their lengths (they may hold zero bytes). Returns the number of keys given
 * to proc, or -1 when there is no such section. */
typedef void (*PlatProfileKeyProc)(void* context, const char* name, size_t name_length,
                                   const char* value, size_t value_length, int has_value);
PLAT_API int plat_ProfileSectionKeys(const char* section, const char* file, PlatProfileKeyProc proc,
                                     void* context);

/* The Windows initialisation file (WIN.INI). */
PLAT_API DWORD GetProfileString(const char* section, const char* key, const char* def, char* out,
                                DWORD size);
PLAT_API UINT GetProfileInt(const char* section, const char* key, int def);
PLAT_API BOOL WriteProfileString(const char* section, const char* key, const char* value);

/* Windows and system directories. By default both are a per-user folder
 * ($XDG_CONFIG_HOME/tarvex, else ~/.config/tarvex); tests redirect them. */
PLAT_API UINT GetWindowsDirectory(char* out, UINT size);
PLAT_API UINT GetSystemDirectory(char* out, UINT size);

/* Test and setup hooks: redirect the Windows directory (which holds WIN.INI)
 * and the system directory; null restores the default. */
PLAT_API void plat_SetWindowsDirectory(const char* dir);
PLAT_API void plat_SetSystemDirectory(const char* dir);
/* Forget cached file contents (profile files are re-read when changed on disk);
 * changes held by a batch are written first. */
PLAT_API void plat_ProfileFlush(void);
/* A batch of reads and writes by one thread, for callers that read or write
 * many keys at once: inside it each file's status is checked once (its text
 * is a snapshot for the batch) and the changes to a file are held and written
 * in one replace when the outermost batch ends. Batches nest. End answers 0,
 * or -1 when a held change could not be written (the last error says why;
 * the file then stays as it was and the cache forgets the changes). */
PLAT_API void plat_ProfileBeginBatch(void);
PLAT_API int plat_ProfileEndBatch(void);

#ifdef __cplusplus
}
#endif
#endif
