/* Access states: reading and setting the AccessState word of a file record.
 * In database mode the modified and new marks are kept in bits 16 and 32;
 * marking a file modified always sets both the plain and the database bit. */
#include "tarvex00.h"

namespace {

constexpr uint32_t kSaved = ACL_STATE_SAVED;
constexpr uint32_t kModified = ACL_STATE_MODIFIED;
constexpr uint32_t kDeleted = ACL_STATE_DELETED;
constexpr uint32_t kNew = ACL_STATE_NEW;
constexpr uint32_t kDbModified = ACL_STATE_DB_MODIFIED;
constexpr uint32_t kDbNew = ACL_STATE_DB_NEW;

// The bit that stands for a state in a mode; 0 for an unknown state.
constexpr uint32_t stateBit(uint32_t state, bool databaseMode) {
  switch (state) {
    case kModified:
      return databaseMode ? kDbModified : kModified;
    case kNew:
      return databaseMode ? kDbNew : kNew;
    case kSaved:
    case kDeleted:
    case ACL_STATE_OPENED:
    case ACL_STATE_MULTIPAGE:
    case ACL_STATE_FURTHER:
      return state;
    default:
      return 0;
  }
}

}  // namespace

extern "C" {

TARVEX_API uint32_t ACL_IsState(const FileRecord* record, uint32_t state, int32_t databaseMode) {
  if (record == nullptr) return 0;
  const uint32_t word = record->accessState;
  const bool db = databaseMode != 0;
  // Saved in database mode: no database mark of a change or of a new file.
  if (state == kSaved && db) return (word & (kDbModified | kDbNew)) == 0 ? 1u : 0u;
  return word & stateBit(state, db);
}

TARVEX_API void ACL_SetState(FileRecord* record, uint32_t state, int32_t databaseMode) {
  if (record == nullptr) return;
  uint32_t& word = record->accessState;
  const bool db = databaseMode != 0;
  switch (state) {
    case kSaved:
      word = db ? kSaved : ((word & 0x1F0u) | kSaved);
      break;
    case kModified:
      word = (word & 0x1E8u) | kModified | kDbModified;
      break;
    case kNew:
      word = db ? (kNew | kDbNew) : kNew;
      break;
    case kDeleted:
    case kDbModified:
    case kDbNew:
    case ACL_STATE_OPENED:
    case ACL_STATE_MULTIPAGE:
    case ACL_STATE_FURTHER:
      word |= state;
      break;
    default:
      break;
  }
}

}  // extern "C"
