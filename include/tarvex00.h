/* Access library (tarvex00): the access state word of file records and the
 * table of external reference resolvers that turn symbolic names into file
 * names. Exports ACL_. */
#ifndef TARVEX00_H
#define TARVEX00_H

#include <stddef.h>
#include <stdint.h>
#include "tarvex_api.h"
#include "tarvex_types.h"

TARVEX_EXTERN_C_BEGIN

/* ==== Access states (ACL_) ==== */
/* States are the AccessState bits (ACL_STATE_*, include/tarvex_types.h). In
 * database mode (databaseMode not 0) the modified and new marks live in bits
 * 16 and 32. ACL_IsState answers the tested bit itself (state 1 in database
 * mode: 1 when neither 16 nor 32 is set); an unknown state answers 0.
 * ACL_SetState: 1 saved (mode 0: word & 0x1F0 | 1; else exactly 1),
 * 2 modified (word & 0x1E8 | 0x12), 4 adds 4, 8 new (exactly 8, or 40 in
 * database mode), 16, 32, 64, 128, 256 add their bit; any other state
 * changes nothing. A null record answers 0 / changes nothing. */
TARVEX_API uint32_t ACL_IsState(const FileRecord* record, uint32_t state, int32_t databaseMode);
TARVEX_API void ACL_SetState(FileRecord* record, uint32_t state, int32_t databaseMode);
/* ==== end Access states (ACL_) ==== */

/* ==== External reference resolvers (ACL_) ==== */
/* A resolver is a library name and an entry number (its low 16 bits the
 * ordinal of the entry point), kept under an id of 10 to 99. A library is
 * loaded only from the resolver directory ("Resolver Directory" of section
 * "System"; by default the folder "resolvers" in the system directory),
 * never through the loader's search path, anew for every resolution, and
 * freed after it. A node with an empty library name and entry number 0 is
 * served by a client of the automation server (API_QueryResolveName). */
#define ACL_RESOLVER_FIRST 10u
#define ACL_RESOLVER_LAST 99u
/* Room of a resolved full path name, terminator included. */
#define ACL_PATH_SIZE FLR_FULLNAME_SIZE

/* The entry point of a resolver library: (id, symbolic name, path out of
 * ACL_PATH_SIZE bytes, object, extra) -> 0 with the full path in the buffer,
 * or the resolver's own nonzero status. */
typedef int32_t (*AclResolverProc)(uint32_t id, const char* symbolicName, char* pathOut,
                                   void* object, intptr_t extra);

/* Empties the table (system start); nodes still held are freed. */
TARVEX_API void ACL_InitExternalResolverTable(void);
/* Frees every node and leaves the table empty (system stop). */
TARVEX_API void ACL_DestroyExternalResolverTable(void);
/* The lowest free id of 10 to 99, or 0 when all are taken, the block cannot
 * be had, or the name is null or holds '/' or '\'. */
TARVEX_API uint32_t ACL_RegisterExternalResolver(const char* libraryName, uint32_t entryNumber);
/* Removes the node with that id; an unknown id changes nothing. */
TARVEX_API void ACL_UnregisterExternalResolver(uint32_t id);
/* Resolves a symbolic name into a full path (pathOut: ACL_PATH_SIZE bytes).
 * 0, the resolver's or the automation server's nonzero status, or -1 when
 * no resolver can be called (unknown id, library not in the resolver
 * directory, no entry point of that ordinal). */
TARVEX_API int32_t ACL_ResolveToFilename(uint32_t id, const char* symbolicName, char* pathOut,
                                         void* object, intptr_t extra);
/* Resolves a record that refers through a resolver (reference kind = id,
 * directory = symbolic name) in place: on success the object (when given)
 * gets the user attribute "Symbolic Name" (the name with its zero), the
 * path is split into the record's directory and file name and the
 * reference kind becomes 2. 0; a nonzero status of ACL_ResolveToFilename;
 * -1 when the resolved path is not ended inside its buffer or its parts do
 * not fit the record. On any failure the record and the object's
 * attributes stay as they were. */
TARVEX_API int32_t ACL_ResolveGaccEntry(FileRecord* record, void* object, intptr_t extra);
/* Tests: the number of nodes in the table. */
TARVEX_API uint32_t acl_ResolverCount(void);
/* ==== end External reference resolvers (ACL_) ==== */

TARVEX_EXTERN_C_END

#endif
