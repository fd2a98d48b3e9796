// Fuzz target for the poke items: the bytes up to the first zero are the
// item's name, the rest the poke's data text (cut at its first zero), as
// the DDE callback hands them over.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "tarvex01.h"
#include "tarvex22.h"

namespace {

void setUp() {
  static const bool done = [] {
    MSG_Login("", 0);  // no boxes, no log records for this process
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUp();
  const char* bytes = reinterpret_cast<const char*>(data);
  const size_t nameLength = strnlen(bytes, size);
  const std::string name(bytes, nameLength);
  const std::string text = nameLength < size ? std::string(bytes + nameLength + 1, size - nameLength - 1) : "";
  api_Poke(name.c_str(), text.c_str());
  return 0;
}
