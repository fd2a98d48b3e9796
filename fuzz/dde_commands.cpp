// Fuzz target for the execute language's interpreter: the bytes (cut at the
// first zero) run as an execute text and as a request over a recording
// handler table, whose handlers read every argument and write an answer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tarvex01.h"
#include "tarvex22.h"

namespace {

int32_t recordingHandler(int32_t argc, char** argv, char* result) {
  size_t total = 0;
  for (int32_t i = 0; i < argc; ++i) total += strlen(argv[i]);
  api_WriteResult(result, "fuzz", "%d,%zu", argc, total);
  return argc % 3 == 0 ? 0 : -5;
}

ApiDdeHandler findRecording(const char*, void*) { return recordingHandler; }

void setUp() {
  static const bool done = [] {
    MSG_Login("", 0);  // no boxes, no log records for this process
    static const ApiHandlerHooks hooks{findRecording, nullptr};
    api_SetHandlerHooks(&hooks);
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUp();
  for (int16_t mode : {int16_t{API_MODE_EXECUTE}, int16_t{API_MODE_REQUEST}}) {
    std::vector<char> text(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    text.push_back('\0');
    char* result = nullptr;
    api_ExecuteCommandString(mode, text.data(), mode == API_MODE_REQUEST ? &result : nullptr);
    if (result != nullptr && strnlen(result, API_RESULT_SIZE) >= API_RESULT_SIZE) __builtin_trap();
    RMM_Free(result);
  }
  return 0;
}
