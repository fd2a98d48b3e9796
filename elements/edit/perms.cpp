/* Which operation (tool or element kind) may be used where: the operation
 * index of each element type, and per index the layer kinds that allow it,
 * whether it serves in measuring mode and whether it needs an edit
 * descriptor. The copy functions use the same table to refuse elements a
 * target layer cannot hold. */
#include <array>

#include "edit.h"
#include "tarvex06.h"
#include "tarvex_properties.h"

namespace tarvex::eel {
namespace {

constexpr int32_t kNoIndex = 99;

// One row per operation index: usable on layer kinds 3, 4, 6, 7, 8 and on a
// layer without an edit descriptor; usable when measuring; needs an edit
// descriptor.
struct PermRow {
  std::array<bool, 6> kinds;
  bool measuring;
  bool needsDescriptor;
};

constexpr PermRow row(const char (&bits)[7], bool needs = true) {
  PermRow r{};
  for (size_t i = 0; i < 6; ++i) r.kinds[i] = bits[i] == '1';
  r.needsDescriptor = needs;
  return r;
}

constexpr std::array<PermRow, 51> makePermTable() {
  std::array<PermRow, 51> t{};
  for (auto& r : t) r = row("000000");
  for (int i : {0, 1, 5, 6, 49, 50}) t[i] = row("101110");
  for (int i : {2, 3, 4, 7, 10}) t[i] = row("100110");
  for (int i : {8, 12, 13, 17, 36, 37, 38, 39, 41, 44}) t[i] = row("111110");
  for (int i = 20; i <= 34; ++i) t[i] = row("111110");
  for (int i : {9, 18}) t[i] = row("110110");
  t[11] = row("010010");
  for (int i : {14, 35}) t[i] = row("001010");
  for (int i : {15, 16, 42, 48}) t[i] = row("100010");
  t[19] = row("110010");
  for (int i : {40, 46}) t[i] = row("111111", false);
  t[43] = row("011010");
  t[45] = row("000010");
  t[47] = row("000000", false);
  for (int i : {0, 2, 7, 8}) t[i].measuring = true;
  return t;
}
constexpr auto kPerms = makePermTable();

// The column of a layer kind, or -1 for a kind without one.
int kindColumn(int32_t kind) {
  switch (kind) {
    case 3: return 0;
    case 4: return 1;
    case 6: return 2;
    case 7: return 3;
    case 8: return 4;
    default: return -1;
  }
}

bool actionInProgress(void* window) {
  if (window == nullptr) return false;
  const auto* tool = tarvex::tslGet<PROP_TOOL_TEMPLATE>(window);
  return tool != nullptr && tool->actionInProgress != 0;
}

}  // namespace
}  // namespace tarvex::eel

using namespace tarvex::eel;

extern "C" {

TARVEX_API int32_t EEL_OBJTYPEtoPermsIndex(int32_t type) {
  switch (type) {
    case 1: return 44;
    case 2: return 13;
    case 3:
    case 9: return 50;
    case 4: return 1;
    case 5: return 0;
    case 6:
    case 14: return 49;
    case 7: return 8;
    case 8: return 6;
    case 10: return 9;
    case 11: return 11;
    case 12: return 48;
    case 13: return 10;
    case 17: return 5;
    case 18: return 15;
    case 19: return 18;
    case 24: return 43;
    case 26: return 35;
    case 69: return 40;
    default: break;
  }
  if (type >= 65 && type <= 68) return 39;
  if (type >= 72 && type <= 76) return 16;
  if (type >= 80 && type <= 84) return 19;
  if (type >= 96 && type <= 102) return 14;
  return kNoIndex;
}

TARVEX_API int32_t eel_PermsAllowKind(int32_t index, int32_t layerKind) {
  if (index < 0 || index >= static_cast<int32_t>(kPerms.size())) return 0;
  const int column = kindColumn(layerKind);
  return column >= 0 && kPerms[static_cast<size_t>(index)].kinds[static_cast<size_t>(column)] ? 1 : 0;
}

TARVEX_API int32_t EEL_CheckPermsByIndex(void* window, void* layer, int32_t index, int32_t mode) {
  if (index < 0 || index >= static_cast<int32_t>(kPerms.size())) return 0;
  if (actionInProgress(window)) return 0;
  const PermRow& r = kPerms[static_cast<size_t>(index)];
  if (mode == 2) return r.measuring ? 1 : 0;
  const bool hasDescriptor = layer != nullptr && eel_GetEdtDesc(layer) != nullptr;
  if (!hasDescriptor) return !r.needsDescriptor && r.kinds[5] ? 1 : 0;
  return eel_PermsAllowKind(index, static_cast<int32_t>(TSL_GetProperty(layerOfView(layer), PROP_KIND)));
}

}  // extern "C"
