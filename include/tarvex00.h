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

TARVEX_EXTERN_C_END

#endif
