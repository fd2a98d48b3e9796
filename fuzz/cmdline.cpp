// Fuzz target for the command-line parser of the document part of the main
// program's command line: the bytes (cut at the first zero, separators
// inside words made '_', see below) are parsed with
// a frame window that takes over every open request as the main program's
// frame does: file requests are sent and freed at once, document-id
// requests are posted and freed when the queue is drained after the parse.
// Inputs above 512 bytes are not run: a command line is a few hundred bytes,
// and every name in it costs a look-up in the file system.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tarvex03.h"
#include "tarvex15.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace {

constexpr size_t kMaxInput = 512;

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
    // Bare names are looked up in the current directory, and a name not
    // found there is matched without regard to case against its listing:
    // an empty private directory keeps each look-up short.
    char dir[] = "/tmp/fuzz-cmdline-XXXXXX";
    if (mkdtemp(dir) != nullptr && chdir(dir) == 0) {
      static const std::string made = dir;
      std::atexit([] { rmdir(made.c_str()); });
    }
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
  std::string line(reinterpret_cast<const char*>(data), size);
  // Separators inside a word become '_': a path of several folders would
  // have the file layer list each folder on it (a name not found exactly is
  // matched without regard to case), which is the file layer's own work
  // and costs most of a run. Words still start with '/' (options and names
  // in the root folder) and still hold every other byte.
  for (size_t i = 1; i < line.size(); ++i) {
    const char before = line[i - 1];
    if ((line[i] == '/' || line[i] == '\\') && before != ' ' && before != '\t') line[i] = '_';
  }
  OEM_ParseCmdLine(line.c_str());
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE) != 0) DispatchMessage(&m);
  return 0;
}
