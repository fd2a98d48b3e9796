// Fuzz target for the raster header readers: the bytes are put into a memory
// stream, recognised and read into a header (TIFF, CALS, the PC and workstation bitmaps),
// the page count is asked, and a header that was read is written back
// through its format into a second memory stream.
#include <cstddef>
#include <cstdint>

#include "tarvex10.h"
#include "tarvex22.h"

namespace {

void setUp() {
  static const bool done = [] {
    MSG_Login("", 0);  // no boxes, no log records for this process
    HEL_OpenHeaderLib();
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUp();
  Stream* stream = nullptr;
  if (FLR_OpenMemory(data, FLR_MODE_READ, static_cast<uint32_t>(size), &stream) != 0 || !stream)
    return 0;
  RastHeaderObject* header = HEL_AllocateHeader();
  if (header && HEL_ReadHeader(header, stream) == 0) {
    Stream* out = nullptr;
    if (FLR_OpenMemory(nullptr, FLR_MODE_WRITE, 0, &out) == 0 && out) {
      HEL_WriteHeader(header, out);
      FLR_Close(out);
    }
  }
  FLR_Seek(stream, 0, FLR_SEEK_SET);
  HEL_QueryPages(stream, 0);
  HEL_FreeHeader(header);
  FLR_Close(stream);
  return 0;
}
