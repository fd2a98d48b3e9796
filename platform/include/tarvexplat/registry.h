/* The registry: a store of keys (names without case, '\' between levels)
 * with text and number values, kept in the file "REGISTRY.REG" of the
 * Windows directory (the user's configuration folder) in the text form
 * of registry exports. Every change is saved at once (written beside the
 * store and renamed over it, under a lock file, so that processes sharing
 * the store do not lose each other's changes); every call first reads
 * the store again when another process changed it. A damaged store loads
 * what it can. */
#ifndef TARVEXPLAT_REGISTRY_H
#define TARVEXPLAT_REGISTRY_H

#include "tarvexplat/types.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct plat_hkey* HKEY;
#define HKEY_CLASSES_ROOT ((HKEY)(uintptr_t)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002u)

#define REG_NONE 0
#define REG_SZ 1
#define REG_DWORD 4

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu

#define REG_OPTION_NON_VOLATILE 0
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2

#define ERROR_MORE_DATA 234
#define ERROR_NO_MORE_ITEMS 259
#define ERROR_BADDB 1009
#define ERROR_BADKEY 1010
#define ERROR_KEY_DELETED 1018

PLAT_API LONG RegOpenKey(HKEY key, const char* subKey, HKEY* out);
PLAT_API LONG RegOpenKeyEx(HKEY key, const char* subKey, DWORD options, DWORD access, HKEY* out);
PLAT_API LONG RegCreateKey(HKEY key, const char* subKey, HKEY* out);
PLAT_API LONG RegCreateKeyEx(HKEY key, const char* subKey, DWORD reserved, char* keyClass, DWORD options,
                             DWORD access, void* security, HKEY* out, DWORD* disposition);
PLAT_API LONG RegCloseKey(HKEY key);
PLAT_API LONG RegFlushKey(HKEY key);
/* The default value of the subkey (made when missing); type REG_SZ. */
PLAT_API LONG RegSetValue(HKEY key, const char* subKey, DWORD type, const char* data, DWORD size);
/* The default value of the subkey; size in bytes with the terminator. A
 * key without one answers "". */
PLAT_API LONG RegQueryValue(HKEY key, const char* subKey, char* out, LONG* size);
PLAT_API LONG RegSetValueEx(HKEY key, const char* name, DWORD reserved, DWORD type, const BYTE* data,
                            DWORD size);
PLAT_API LONG RegQueryValueEx(HKEY key, const char* name, DWORD* reserved, DWORD* type, BYTE* data,
                              DWORD* size);
PLAT_API LONG RegDeleteValue(HKEY key, const char* name);
/* Deletes a key without subkeys. */
PLAT_API LONG RegDeleteKey(HKEY key, const char* subKey);
/* Deletes the subkey with everything below it (the key's own subkeys and
 * values when subKey is null). */
PLAT_API LONG RegDeleteTree(HKEY key, const char* subKey);
/* Subkeys in the order of their names without case. */
PLAT_API LONG RegEnumKey(HKEY key, DWORD index, char* name, DWORD size);

/* The store's file (for tests and the registration tool's messages). */
PLAT_API int plat_RegistryFile(char* out, DWORD size);

#ifdef __cplusplus
}
#endif

#endif
