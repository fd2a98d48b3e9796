/* Shared helpers of the storage library's writers and readers: records and
 * names, preferences, messages, the wait cursor, the message of a save
 * that could not begin, and tag records whose every write is checked. */
#include <unistd.h>

#include "qdf_internal.h"
#include "tarvex00.h"
#include "tarvex14.h"
#include "tarvexplat/fs.h"
#include "tarvexplat/resource.h"
#include "tarvexplat/winui.h"
#include "tarvex_messages.h"

namespace qdf {

// Gives the savers and loaders their common ground: preferences, conversion between file records
// and FileSpec values, class-checked casts, messages and checked writing. The preference getters
// can yield null, and the callers here test for it. TagWriter passes the result of its writes to
// fail, which keeps the first failure, so a caller can write a whole run of values and test the
// status once at the end.
SystemPrefs* systemPrefs() { return static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0)); }
FilePrefs* filePrefs() { return static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0)); }
// Missing preferences count as compatibility switched off and give 0x21.
uint8_t qmfVersion() {
  const FilePrefs* p = filePrefs();
  return p != nullptr && p->qmf20Compatibility != 0 ? 0x20 : 0x21;
}
ViewEditPrefs* viewPrefs() { return static_cast<ViewEditPrefs*>(CFG_GetDefaults(CFG_GROUP_VIEWEDIT, 0)); }
bool saveDocPrefs() {
  const SystemPrefs* p = systemPrefs();
  return p != nullptr && p->saveDocPrefs == 1;
}

FileSpec specOfRecord(const FileRecord& record) {
  FileSpec spec{};
  copyField(spec.name, record.fileName);
  copyField(spec.directory, record.directory);
  spec.volume = record.volume;
  return spec;
}

// The reverse of specOfRecord. Only name, directory and volume change; the record's other fields,
// such as the page index and data length, keep their values.
void recordTakes(FileRecord& record, const FileSpec& spec) {
  copyField(record.fileName, spec.name);
  copyField(record.directory, spec.directory);
  record.volume = spec.volume;
}

// Falls back to the bare name when the full one cannot be built, so messages still have something
// to show.
std::string fullName(const FileSpec& spec) {
  char out[FLR_FULLNAME_SIZE] = {};
  if (FLR_FullFileName(out, spec.directory, spec.name) != 0) return spec.name;
  return out;
}

// Tests the class before the cast, so a null or an object of another class gives null; callers use
// it to sort nodes from layers among a parent's children.
DasData* asNode(void* object) {
  if (object == nullptr) return nullptr;
  const uint16_t c = OBJ_GetClass(object);
  return c == OBJCLASS_NODE || c == OBJCLASS_NODE_257 ? static_cast<DasData*>(object) : nullptr;
}

ElsData* asLayer(void* object) {
  return object != nullptr && OBJ_GetClass(object) == OBJCLASS_LAYER ? static_cast<ElsData*>(object) : nullptr;
}

bool isDeleted(const FileRecord& record) { return ACL_IsState(&record, ACL_STATE_DELETED, 0) != 0; }

ObjectHeader* firstLinked(void* object) {
  return object != nullptr ? static_cast<ObjectHeader*>(object)->firstChild : nullptr;
}

void showError(uint32_t msgid, intptr_t a1, intptr_t a2) {
  MSG_DispError_Named(kRoutine, -1, msgid, a1, a2, "qdf", 0);
}

void logMessage(uint32_t msgid, intptr_t a1, intptr_t a2) { MSG_LogMsg_Named(kRoutine, msgid, a1, a2, "qdf", 0); }

bool declines(uint32_t msgid, intptr_t a1, intptr_t a2) {
  return MSG_DispInfo(msgid, kQuestionBoxFlags, a1, a2) == MSG_ANSWER_CANCEL;
}

// SetCursor returns the cursor it replaces, which is kept for the destructor; nested waits
// therefore unwind in the right order.
WaitCursor::WaitCursor() : previous_(SetCursor(LoadCursor(nullptr, IDC_WAIT))) {}
WaitCursor::~WaitCursor() { SetCursor(static_cast<HCURSOR>(previous_)); }

uint32_t replaceFailure(const ReplacingFile& file) {
  return file.status() == FLR_REPLACE_ERR_TEMPORARY ? MSG_NO_UNIQUE_NAME : MSG_CANNOT_OPEN_FILE;
}

void TagWriter::none(uint8_t tag) {
  if (ok()) fail(TFL_WriteTag(stream_, tag, TFL_NONE, 0, nullptr));
}

void TagWriter::word(uint8_t tag, uint16_t value) {
  if (ok()) fail(TFL_WriteTag(stream_, tag, TFL_WORD, 2, &value));
}

void TagWriter::dword(uint8_t tag, uint32_t value) {
  if (ok()) fail(TFL_WriteTag(stream_, tag, TFL_DWORD, 4, &value));
}

// Longer texts are cut: 200 characters are written as 127. Null and empty both go out as a tag
// without a value.
void TagWriter::text(uint8_t tag, const char* value) {
  const size_t n = value != nullptr ? strnlen(value, 127) : 0;
  if (n == 0) return none(tag);
  field(tag, value, static_cast<uint32_t>(n));
}

// Unlike text, does not stop at a zero byte, so count bytes must be readable at value.
void TagWriter::field(uint8_t tag, const char* value, uint32_t count) {
  if (ok()) fail(TFL_WriteTag(stream_, tag, TFL_TEXT, count, value));
}

// A partial write counts as a failure, because the bytes after it would land in the wrong place.
void TagWriter::bytes(const void* data, uint32_t count) {
  if (!ok() || count == 0) return;
  if (FLR_Write(stream_, data, count) != static_cast<int32_t>(count)) fail(TFL_ERR_SHORTWRITE);
}

void TagWriter::u16(uint16_t value) {
  const uint8_t b[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  bytes(b, 2);
}

// Puts the least significant byte first whatever the machine's order: 0x3ADE68B1 is written as B1
// 68 DE 3A.
void TagWriter::u32(uint32_t value) {
  const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
                        static_cast<uint8_t>(value >> 24)};
  bytes(b, 4);
}

// Asks the stream even after an earlier failure; a negative answer is both recorded and returned,
// so the caller must test it before using it as an offset.
int32_t TagWriter::position() {
  const int32_t at = FLR_Seek(stream_, 0, FLR_SEEK_CUR);
  if (at < 0) fail(TFL_ERR_SHORTWRITE);
  return at;
}

// Overwrites four bytes already in the file. The return to the end matters, since later writes are
// meant to append.
void TagWriter::patch32(int32_t offset, uint32_t value) {
  if (!ok()) return;
  if (FLR_Seek(stream_, offset, FLR_SEEK_SET) != offset) return fail(TFL_ERR_SHORTWRITE);
  u32(value);
  if (ok() && FLR_Seek(stream_, 0, FLR_SEEK_END) < 0) fail(TFL_ERR_SHORTWRITE);
}

}  // namespace qdf
