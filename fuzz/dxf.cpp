// Fuzz target for DXF files: the bytes are put into a memory stream and
// either walked entity list by entity list through the group stream, each
// list copied (inputs of odd length), or read into a fresh vector layer with
// its edit descriptor by the DXF reader (inputs of even length): each path
// takes half the runs at half the cost of running both. Inputs above 6 KB
// are not run: the seeds (a drawing of every entity the reader converts,
// with its tables and a block) fit, and longer inputs only repeat entities.
#include <cstddef>
#include <cstdint>

#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"

namespace {

constexpr size_t kMaxInput = 6 << 10;

void setUp() {
  static const bool done = [] {
    MSG_Login("", 0);  // no boxes, no log records for this process
    DOC_InitializeViewRegistry();
    return true;
  }();
  (void)done;
}

void walkGroups(const uint8_t* data, size_t size) {
  Stream* stream = nullptr;
  if (FLR_OpenMemory(data, FLR_MODE_READ, static_cast<uint32_t>(size), &stream) != 0 || !stream) return;
  if (DxfStream* dxf = efl_DxfOpenRead(stream)) {
    while (DxfGroup* list = efl_DxfReadEntity(dxf)) {
      DxfGroup* copy = efl_DxfCopyGroups(list);
      efl_DxfFreeGroups(list);
      efl_DxfFreeGroups(copy);
    }
    efl_DxfClose(dxf);
  }
  FLR_Close(stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  setUp();
  if ((size & 1) != 0) {
    walkGroups(data, size);
    return 0;
  }
  Stream* stream = nullptr;
  if (FLR_OpenMemory(data, FLR_MODE_READ, static_cast<uint32_t>(size), &stream) != 0 || !stream) return 0;
  void* layer = DOC_CreateLayer("fuzz", nullptr, 1, 0, DOC_LAYER_EDIT, 3, 0);
  if (layer != nullptr && EEL_CreateEdtDesc(layer, 2) != nullptr) {
    void* cell = nullptr;
    EFL_ReadDXFFile(layer, &cell, stream);
    if (cell != nullptr) RMM_Free(cell);
  }
  if (layer != nullptr) OBJ_DestroyObject(layer);
  efl_ResetMissingItems();
  FLR_Close(stream);
  return 0;
}
