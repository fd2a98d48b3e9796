// Fuzz target for dialog templates: the bytes are a module's RT_DIALOG
// resource, made into a modeless dialog (its controls, font and dialog
// units) and destroyed again. Inputs above 512 bytes are not run: a
// template of the system is a few hundred bytes, and each control costs a
// window.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tarvexplat.h"
#include "tarvexplat/controls.h"

namespace {

constexpr size_t kMaxInput = 512;

// The program's own resource table (a module's table is found by the
// address it lives at): one entry whose bytes are each input's.
std::vector<BYTE> g_bytes;
PLAT_RESOURCE g_entry = {5, "FUZZ", 0, nullptr, 0};
const PLAT_RESOURCE_TABLE g_table = {&g_entry, 1};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  static HWND owner = plat_CreateWindow("FuzzOwner", "owner", nullptr, nullptr, 0, 0, 400, 300);
  static const bool registered = plat_RegisterResources(&g_table) != FALSE;
  if (!registered) abort();
  g_bytes.assign(data, data + size);
  g_entry.data = g_bytes.data();
  g_entry.size = g_bytes.size();
  HWND dialog = CreateDialogParam(nullptr, "FUZZ", owner, nullptr, 0);
  if (dialog != nullptr) {
    SendMessage(dialog, DM_GETDEFID, 0, 0);
    DestroyWindow(dialog);
  }
  return 0;
}
