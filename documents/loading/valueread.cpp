/* Small readers shared by the loaders of stored documents: values whose
 * lengths come from the file are read only as far as the stream holds them,
 * texts always end inside their fields. */
#include <algorithm>
#include <cstring>

#include "../docinternal.h"

namespace tarvex::doc {

// A failed stat counts as size 0, which makes skipBytes refuse each nonzero skip.
uint32_t streamSizeOf(Stream* stream) {
  FileStat st{};
  return FLR_Stat(stream, &st) == 0 ? st.size : 0;
}

bool readBytes(Stream* stream, void* out, uint32_t count) {
  return count == 0 || FLR_Read(stream, out, count) == static_cast<int32_t>(count);
}

bool skipBytes(Stream* stream, uint32_t count) {
  if (count == 0) return true;
  const int32_t at = FLR_Seek(stream, 0, FLR_SEEK_CUR);
  if (at < 0) return false;
  // Added in 64 bits so a large length cannot wrap: 0x10 + 0xFFFFFFF8 would become 8 in 32 bits.
  const uint64_t end = static_cast<uint64_t>(at) + count;
  if (end > streamSizeOf(stream) || end > 0x7FFFFFFFu) return false;
  return FLR_Seek(stream, static_cast<int32_t>(end), FLR_SEEK_SET) == static_cast<int32_t>(end);
}

bool readTextValue(Stream* stream, uint32_t length, char* field, size_t size) {
  // A field of size 0 has no room for the terminator, and size - 1 would wrap.
  if (size == 0) return false;
  // With length 10 and size 8, 7 bytes are read, field[7] ends the text and 3 bytes are skipped,
  // leaving the stream at the value's end.
  const uint32_t part = std::min<uint32_t>(length, static_cast<uint32_t>(size - 1));
  if (!readBytes(stream, field, part)) return false;
  field[part] = '\0';
  return skipBytes(stream, length - part);
}

bool readU16Value(Stream* stream, uint32_t length, uint16_t* out) {
  uint8_t b[2];
  // Bytes past the second are skipped; 34 12 reads as 0x1234.
  if (length < 2 || !readBytes(stream, b, 2) || !skipBytes(stream, length - 2)) return false;
  *out = static_cast<uint16_t>(b[0] | (b[1] << 8));
  return true;
}

bool readU32Value(Stream* stream, uint32_t length, uint32_t* out) {
  uint8_t b[4];
  if (length < 4 || !readBytes(stream, b, 4) || !skipBytes(stream, length - 4)) return false;
  *out = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
  return true;
}

void clearBoxMode() { MSG_ChangeMode(MSG_GetCurMode() & ~MSG_MODE_BOX); }

ComponentList* attachEmptyList(DasData* page) {
  auto* list = static_cast<ComponentList*>(RMM_Calloc(1, sizeof(ComponentList)));
  if (list == nullptr) return nullptr;
  // Freed only after the new list exists, so a failed allocation leaves the page's old list in
  // place.
  RMM_Free(page->componentList);
  page->componentList = list;
  DOC_NewView(nullptr, page);
  return list;
}

}  // namespace tarvex::doc
