/* The two clipboard formats of the system, registered once at start: the
 * proprietary format (selected elements as symbol-file data) under the
 * product name, and the internal format that marks a document copy held
 * inside the running program. */
#include <cstdint>

#include "tarvex07.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace tarvex::egf {
namespace {

constexpr uint32_t kInternalFormatName = 1000;  // "Tarvex Interne Datei"
constexpr int32_t kNameRoom = 65;                // at most 64 characters

struct ClipboardFormats {
  UINT proprietary = 0;
  UINT internal = 0;
};

ClipboardFormats& formats() {
  static ClipboardFormats f;
  return f;
}

}  // namespace
}  // namespace tarvex::egf

extern "C" {

TARVEX_API UINT EGF_RegisterProprietaryClipboardFormat(void) {
  using namespace tarvex::egf;
  ClipboardFormats& f = formats();
  char name[kNameRoom] = {};
  MSG_LoadString(kInternalFormatName, name, sizeof name);
  f.internal = RegisterClipboardFormat(name);
  const char* product = MSG_GetProductName();
  f.proprietary = RegisterClipboardFormat(product != nullptr ? product : "");
  return f.proprietary;
}

TARVEX_API UINT EGF_GetProprietaryClipboardFormat(void) { return tarvex::egf::formats().proprietary; }

TARVEX_API UINT EGF_GetProprietaryClipboardInternalFormat(void) { return tarvex::egf::formats().internal; }

TARVEX_API void egf_ResetClipboardFormats(void) { tarvex::egf::formats() = {}; }

}  // extern "C"
