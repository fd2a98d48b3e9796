/* Icon lookups of hotspots and symbols: the hotspot marks in three sizes and
 * the numbered icons, taken from the replacement icon library named in the
 * system preferences when it holds them, else from this library's own. */
#include <cstdint>
#include <cstdio>

#include "tarvex02.h"
#include "tarvex11.h"
#include "tarvexplat.h"

namespace hot {
namespace {

constexpr int32_t kMarks = 10;
constexpr int32_t kNumberedIcons = 100;
constexpr const char* kSizePrefix[] = {"LG", "MD", "SM"};

HMODULE ownModule() { return plat_ModuleOf(reinterpret_cast<const void*>(&HOT_GetIcon)); }

// The replacement library of the system preferences, or null.
HMODULE replacementLibrary() {
  const auto* prefs = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  return prefs != nullptr ? prefs->hotspotIconLibrary : nullptr;
}

HICON loadNamed(const char* name) {
  if (HMODULE other = replacementLibrary(); other != nullptr)
    if (HICON icon = LoadIcon(other, name); icon != nullptr) return icon;
  return LoadIcon(ownModule(), name);
}

}  // namespace
}  // namespace hot

extern "C" {

TARVEX_API HICON HOT_GetHotspotIcon(int32_t index, int32_t size) {
  if (index < 0 || index >= hot::kMarks || size < HOT_SIZE_LARGE || size > HOT_SIZE_SMALL) return nullptr;
  char name[16];
  std::snprintf(name, sizeof name, "%s%d", hot::kSizePrefix[size], index + 1);
  return hot::loadNamed(name);
}

TARVEX_API HICON HOT_GetIcon(int32_t number) {
  if (number < 1 || number > hot::kNumberedIcons) number = 1;
  char name[16];
  std::snprintf(name, sizeof name, "ICON%d", number);
  return hot::loadNamed(name);
}

}  // extern "C"
