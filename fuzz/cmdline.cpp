// Fuzz target for the command-line parser of the document part of the main
// program's command line: the bytes (cut at the first zero) are parsed with
// a frame window that takes over every open request as the main program's
// frame does: file requests are sent and freed at once, document-id
// requests are posted and freed when the queue is drained after the parse.
// Inputs above 4 KB are not run: a command line is a few hundred bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tarvex03.h"
#include "tarvex15.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace {

constexpr size_t kMaxInput = 4 << 10;

LRESULT frameProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == COM_FRAME_MSG && (w == 110 || w == 111)) {
    RMM_Free(reinterpret_cast<void*>(l));
    return 0;
  }
  return DefWindowProc(window, message, w, l);
}

void setUp() {
  static const bool done = [] {
    MSG_Login("", 0);  // no boxes, no log records for this process
    HWND frame = plat_CreateWindow("FuzzFrame", "Tarvex", frameProc, nullptr, 0, 0, 100, 100);
    COM_SetFrameWnd(frame);
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  setUp();
  const std::string line(reinterpret_cast<const char*>(data), size);
  OEM_ParseCmdLine(line.c_str());
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE) != 0) DispatchMessage(&m);
  return 0;
}
