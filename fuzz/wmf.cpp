// Fuzz target for Windows metafiles: the bytes are probed, then read into a fresh
// vector layer with its edit descriptor by the metafile reader.
#include <cstddef>
#include <cstdint>

#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"

namespace {

void setUp() {
  static const bool done = [] {
    MSG_Login("", 0);  // no boxes, no log records for this process
    DOC_InitializeViewRegistry();
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUp();
  Stream* stream = nullptr;
  if (FLR_OpenMemory(data, FLR_MODE_READ, static_cast<uint32_t>(size), &stream) != 0 || !stream) return 0;
  efl_IsWMFFile(stream);
  FLR_Seek(stream, 0, FLR_SEEK_SET);
  void* layer = DOC_CreateLayer("fuzz", nullptr, 1, 0, DOC_LAYER_EDIT, 3, 0);
  if (layer != nullptr && EEL_CreateEdtDesc(layer, 2) != nullptr) EFL_ReadWMFFile(layer, nullptr, stream);
  if (layer != nullptr) OBJ_DestroyObject(layer);
  efl_ResetMissingItems();
  FLR_Close(stream);
  return 0;
}
