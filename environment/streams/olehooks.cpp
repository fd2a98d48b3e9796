/* OLE storages and streams reach the structured-storage services through one
 * table (flr_SetOleHooks): by default every field is unset and each call
 * reaches the real OLE_ function; a test sets the fields it stands in for. */
#include "stream_internal.h"
#include "tarvex16.h"

namespace {

FlrOleHooks g_hooks = {};

}  // namespace

namespace flr::ole {

// Each call: the table's function when set, else the real one.
#define TARVEX_FLR_OLE_CALL(field, real, ...) \
  (g_hooks.field ? g_hooks.field(__VA_ARGS__) : real(__VA_ARGS__))

int isStorageFile(const char* name) { return TARVEX_FLR_OLE_CALL(isStorageFile, OLE_IsStorageFile, name); }
int openStorageFile(void* parent, const char* name, int32_t mode, void** storage) {
  return TARVEX_FLR_OLE_CALL(openStorageFile, OLE_OpenStorageFile, parent, name, mode, storage);
}
int closeStorage(void* storage) { return TARVEX_FLR_OLE_CALL(closeStorage, OLE_CloseStorage, storage); }
int openStreamInStorage(void* storage, const char* name, int32_t mode, void** stream) {
  return TARVEX_FLR_OLE_CALL(openStreamInStorage, OLE_OpenStreamInStorage, storage, name, mode, stream);
}
int closeStream(void* stream) { return TARVEX_FLR_OLE_CALL(closeStream, OLE_CloseStream, stream); }
int32_t streamRead(void* stream, void* buffer, uint32_t count) {
  return TARVEX_FLR_OLE_CALL(streamRead, OLE_StreamRead, stream, buffer, count);
}
int32_t streamHugeRead(void* stream, void* buffer, uint32_t count) {
  return TARVEX_FLR_OLE_CALL(streamHugeRead, OLE_StreamHugeRead, stream, buffer, count);
}
int32_t streamWrite(void* stream, const void* buffer, uint32_t count) {
  return TARVEX_FLR_OLE_CALL(streamWrite, OLE_StreamWrite, stream, buffer, count);
}
int32_t streamHugeWrite(void* stream, const void* buffer, uint32_t count) {
  return TARVEX_FLR_OLE_CALL(streamHugeWrite, OLE_StreamHugeWrite, stream, buffer, count);
}
int32_t streamSeek(void* stream, int32_t offset, int32_t origin) {
  return TARVEX_FLR_OLE_CALL(streamSeek, OLE_StreamSeek, stream, offset, origin);
}
int streamStat(void* stream, FileStat* status) {
  return TARVEX_FLR_OLE_CALL(streamStat, OLE_StreamStat, stream, status);
}

#undef TARVEX_FLR_OLE_CALL

}  // namespace flr::ole

extern "C" {

TARVEX_API void flr_SetOleHooks(const FlrOleHooks* hooks) { g_hooks = hooks ? *hooks : FlrOleHooks{}; }

}  // extern "C"
