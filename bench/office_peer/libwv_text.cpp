// libwv's side of the Word benchmark, in a unit of its own: wv.h declares
// Windows structures that the platform layer's headers declare too.
#include "libwv_text.h"

extern "C" {
#include <wv.h>
}

namespace {

size_t gCharacters = 0;
int character(wvParseStruct*, U16, U8, U16) {
  ++gCharacters;
  return 0;
}
int special(wvParseStruct*, U16, CHP*) { return 0; }

}  // namespace

long libwvTextCharacters(const char* path) {
  static const bool initialised = [] {
    wvInit();
    return true;
  }();
  (void)initialised;
  wvParseStruct ps{};
  std::string name = path;
  if (wvInitParser(&ps, name.data()) != 0) return -1;
  gCharacters = 0;
  wvSetCharHandler(&ps, character);
  wvSetSpecialCharHandler(&ps, special);
  wvText(&ps);
  wvOLEFree(&ps);
  return static_cast<long>(gCharacters);
}
