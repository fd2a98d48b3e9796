// Fuzz target for dialog templates: the bytes are a module's RT_DIALOG
// resource, made into a modeless dialog (its controls, font and dialog
// units) and destroyed again. Inputs above 512 bytes are not run: a
// template of the system is a few hundred bytes, and each control costs a
// window.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tarvexplat.h"
#include "tarvexplat/controls.h"

namespace {

constexpr size_t kMaxInput = 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  static HWND owner = plat_CreateWindow("FuzzOwner", "owner", nullptr, nullptr, 0, 0, 400, 300);
  // The resource's bytes live as long as the table that names them.
  const std::vector<BYTE> bytes(data, data + size);
  const PLAT_RESOURCE entry = {5, "FUZZ", 0, bytes.data(), bytes.size()};
  const PLAT_RESOURCE_TABLE table = {&entry, 1};
  if (!plat_RegisterResources(&table)) return 0;
  HWND dialog = CreateDialogParam(nullptr, "FUZZ", owner, nullptr, 0);
  if (dialog != nullptr) {
    SendMessage(dialog, DM_GETDEFID, 0, 0);
    DestroyWindow(dialog);
  }
  plat_UnregisterResources(&table);
  return 0;
}
