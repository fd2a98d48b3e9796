/* Storage descriptors: a small block that names where a document is kept.
 * Only the file kind (its data a FileSpec) reaches the file layer; the other
 * kinds are made and freed but neither open nor exist. */
#include <cstdlib>
#include <cstring>
#include <new>

#include "tarvex21.h"
#include "tarvex22.h"

namespace qdf {
namespace {

// The whole record with the copied name and its terminating zero behind it.
size_t blockSize(uint32_t length) { return sizeof(StorageDescriptor) + static_cast<size_t>(length) + 1; }

// The FileSpec of a file descriptor, or false for another kind or a short name.
bool fileSpecOf(const StorageDescriptor* d, FileSpec* spec) {
  if (d == nullptr || d->kind != STG_KIND_FILE || d->data == nullptr || d->length < sizeof(FileSpec)) return false;
  std::memcpy(spec, d->data, sizeof(FileSpec));
  spec->name[sizeof spec->name - 1] = '\0';
  spec->directory[sizeof spec->directory - 1] = '\0';
  return true;
}

}  // namespace
}  // namespace qdf

extern "C" {

TARVEX_API StorageDescriptor* STG_CreateDescriptor(uint32_t kind, uint32_t length, const void* data) {
  const auto kind16 = static_cast<uint16_t>(kind);
  if (kind16 < STG_KIND_FILE || kind16 > STG_KIND_LAST) return nullptr;
  if (length > 0 && data == nullptr) return nullptr;
  void* block = std::malloc(qdf::blockSize(length));
  if (block == nullptr) return nullptr;
  auto* d = new (block) StorageDescriptor{};
  d->kind = kind16;
  d->length = length;
  d->data = reinterpret_cast<uint8_t*>(d + 1);
  if (length > 0) std::memcpy(d->data, data, length);
  d->data[length] = 0;
  return d;
}

TARVEX_API void STG_FreeDescriptor(StorageDescriptor* descriptor) { std::free(descriptor); }

TARVEX_API Stream* STG_Open(const StorageDescriptor* descriptor, StreamOpenMode mode) {
  FileSpec spec{};
  if (!qdf::fileSpecOf(descriptor, &spec)) return nullptr;
  Stream* stream = nullptr;
  if (FLR_OpenFile(&spec, mode, &stream) != 0) return nullptr;
  return stream;
}

TARVEX_API int32_t STG_Exists(const StorageDescriptor* descriptor) {
  FileSpec spec{};
  if (!qdf::fileSpecOf(descriptor, &spec)) return 0;
  return FLR_FileExists(&spec) != 0 ? 1 : 0;
}

}  // extern "C"
