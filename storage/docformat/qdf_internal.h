/* Helpers shared by the storage library's writers and readers: file names
 * from records, preferences, messages, the wait cursor, a file written
 * beside its target and renamed over it when complete, and checked tag
 * writes. */
#ifndef TARVEX_STORAGE_QDF_INTERNAL_H
#define TARVEX_STORAGE_QDF_INTERNAL_H

#include <cstdint>
#include <cstring>
#include <string>

#include "tarvex02.h"
#include "tarvex21.h"
#include "tarvex22.h"
#include "tarvex_replace.h"
#include "tarvex_types.h"
#include "tarvex_messages.h"

namespace qdf {

constexpr int32_t kDeclined = -2;
constexpr int32_t kFailed = -1;

// The boxes the writers show.
constexpr uint32_t kQuestionBoxFlags = 72;    // question with Yes / No / Cancel
constexpr uint32_t kInfoBoxFlags = 17;
constexpr int32_t kRoutine = 5101;

SystemPrefs* systemPrefs();
FilePrefs* filePrefs();
// The QMF version byte: 0x20 with "QMF 2.0 Compatibility", else 0x21.
uint8_t qmfVersion();
ViewEditPrefs* viewPrefs();
bool saveDocPrefs();

FileSpec specOfRecord(const FileRecord& record);
void recordTakes(FileRecord& record, const FileSpec& spec);
std::string fullName(const FileSpec& spec);
template <size_t N>
void copyField(char (&field)[N], const char* text) {
  const size_t n = text != nullptr ? strnlen(text, N - 1) : 0;
  if (n > 0) std::memmove(field, text, n);
  field[n] = '\0';
}

DasData* asNode(void* object);
ElsData* asLayer(void* object);
bool isDeleted(const FileRecord& record);
// The parent's children by the tree's links, loading nothing.
ObjectHeader* firstLinked(void* object);

// Shows an error box with one or two arguments.
void showError(uint32_t msgid, intptr_t a1, intptr_t a2 = 0);
void logMessage(uint32_t msgid, intptr_t a1 = 0, intptr_t a2 = 0);
// True when the user cancels the question.
bool declines(uint32_t msgid, intptr_t a1, intptr_t a2 = 0);

class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  void* previous_;
};

// Files are replaced through the save service's owner: a temporary file
// beside the target, renamed over it once complete.
using tarvex::ReplacingFile;
// The message of a save that could not begin: MSG_NO_UNIQUE_NAME when no
// temporary file can be made beside the target, else MSG_CANNOT_OPEN_FILE.
uint32_t replaceFailure(const ReplacingFile& file);

// Tag records written through one stream; the first failure sticks and
// every later write does nothing.
class TagWriter {
 public:
  explicit TagWriter(Stream* stream) : stream_(stream) {}
  Stream* stream() const { return stream_; }
  int32_t status() const { return status_; }
  bool ok() const { return status_ == 0; }
  void fail(int32_t status) {
    if (status_ == 0) status_ = status;
  }
  void none(uint8_t tag);
  void word(uint8_t tag, uint16_t value);
  void dword(uint8_t tag, uint32_t value);
  // A text of at most 127 bytes; an empty one is written without a value.
  void text(uint8_t tag, const char* value);
  // Exactly count bytes of the field as a text value.
  void field(uint8_t tag, const char* value, uint32_t count);
  void bytes(const void* data, uint32_t count);
  void u16(uint16_t value);
  void u32(uint32_t value);
  int32_t position();
  // Writes value at offset and comes back to the end.
  void patch32(int32_t offset, uint32_t value);

 private:
  Stream* stream_;
  int32_t status_ = 0;
};

}  // namespace qdf

#endif
