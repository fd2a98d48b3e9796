// Fuzz target for DWG drawings: the bytes are put into a memory stream and
// read into a fresh vector layer with its edit descriptor through the
// dispatcher, whose probe chain hands AutoCAD drawings of every release it
// knows to their reader (AC1002 to AC1009 and AC1012, the two entry points).
// Only inputs that begin as a drawing's version string ("AC") and that one of
// the two DWG probes takes are run, so that the runs go to the drawing
// readers and not to the other formats of the chain (a drawing no probe
// takes would end at the plain-text reader and its text layout); outside
// converter programs are never started. External references are not looked
// for: the names come from the input.
#include <cstddef>
#include <cstdint>

#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"

namespace {

// Longer inputs only repeat records; the seeds fit.
constexpr size_t kMaxInput = 6 << 10;

void setUp() {
  static const bool done = [] {
    MSG_Login("", 0);  // no boxes, no log records for this process
    DOC_InitializeViewRegistry();
    efl_DwgXrefLookup(0);
    static const EflConverterHooks noPrograms{[](const char* const*, const char*) { return -1; }, nullptr, nullptr};
    efl_SetConverterHooks(&noPrograms);
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput || size < 2 || data[0] != 'A' || data[1] != 'C') return 0;
  setUp();
  Stream* stream = nullptr;
  if (FLR_OpenMemory(data, FLR_MODE_READ, static_cast<uint32_t>(size), &stream) != 0 || !stream) return 0;
  // A drawing that neither DWG probe takes would go to the plain-text
  // reader at the end of the chain, whose text layout is not what this
  // target is for.
  if (efl_IsDWGFile(stream) != 1 && efl_IsDWG13File(stream) != 1) {
    FLR_Close(stream);
    return 0;
  }
  FLR_Seek(stream, 0, FLR_SEEK_SET);
  void* layer = DOC_CreateLayer("fuzz", nullptr, 1, 0, DOC_LAYER_EDIT, 3, 0);
  if (layer != nullptr && EEL_CreateEdtDesc(layer, 2) != nullptr) {
    void* cell = nullptr;
    EFL_ReadFile(layer, stream, nullptr, &cell);
    if (cell != nullptr) RMM_Free(cell);
  }
  if (layer != nullptr) OBJ_DestroyObject(layer);
  efl_ResetMissingItems();
  FLR_Close(stream);
  return 0;
}
