// Fuzz target for the import probe chain: the bytes are put into a memory
// stream and every probe of the chain is run over them with an empty full
// name (no probe opens a file by name), once from the start and once from
// an offset, checking that the stream comes back to where it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tarvex08.h"
#include "tarvex22.h"

namespace {

void setUp() {
  static const bool done = [] {
    MSG_Login("", 0);  // no boxes, no log records for this process
    // The binary-MI decompressor is taken as installed: no box per input.
    static const EflDispatchHooks hooks{[](const char*) { return int32_t{1}; }};
    efl_SetDispatchHooks(&hooks);
    return true;
  }();
  (void)done;
}

void probeFrom(const uint8_t* data, size_t size, int32_t offset) {
  Stream* stream = nullptr;
  if (FLR_OpenMemory(data, FLR_MODE_READ, static_cast<uint32_t>(size), &stream) != 0 || !stream) return;
  if (FLR_Seek(stream, offset, FLR_SEEK_SET) == offset) {
    EFL_DetermineEditFile(stream, "");
    if (FLR_Seek(stream, 0, FLR_SEEK_CUR) != offset) std::abort();
  }
  FLR_Close(stream);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUp();
  probeFrom(data, size, 0);
  if (size > 3) probeFrom(data, size, 3);
  return 0;
}
