// Fuzz target for IGES files: the bytes are put into a memory stream and
// read into a fresh vector layer with its edit descriptor by the IGES
// reader (scan, both passes, the elements it puts). The context it hands
// over is freed. Inputs above 16 KB are not run: the seeds (every entity the
// engine draws, notes, annotations, instances and arrays) fit.
#include <cstddef>
#include <cstdint>

#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex27.h"

namespace {

constexpr size_t kMaxInput = 16 << 10;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  static const bool done = [] {
    MSG_Login("", 0);  // no boxes, no log records for this process
    DOC_InitializeViewRegistry();
    // A drawing of the input's size needs a few thousand pen operations;
    // inputs that multiply instances or hatch lines stop there.
    igs_SetWorkLimit(200000);
    return true;
  }();
  (void)done;
  Stream* stream = nullptr;
  if (FLR_OpenMemory(data, FLR_MODE_READ, static_cast<uint32_t>(size), &stream) != 0 || !stream) return 0;
  void* layer = DOC_CreateLayer("fuzz", nullptr, 1, 0, DOC_LAYER_EDIT, 3, 0);
  if (layer != nullptr && EEL_CreateEdtDesc(layer, 2) != nullptr) {
    void* cell = nullptr;
    IGES_ReadFile(layer, &cell, stream);
    if (cell != nullptr) RMM_Free(cell);
  }
  if (layer != nullptr) OBJ_DestroyObject(layer);
  FLR_Close(stream);
  return 0;
}
