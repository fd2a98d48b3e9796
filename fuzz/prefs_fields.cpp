// Fuzz target for the checks of the preference dialogs. The first byte
// picks the check: the extension check in single mode (a 4-byte result) or
// list mode (a 33-byte result), the integer check of the options dialog's
// number fields, or the packing of a crop format table whose twenty 45-byte
// entries are filled from the input. Results go into heap blocks of exactly
// their size, so a write past a field is caught; a packed table must have
// its named entries, each terminated, in front and the rest of the eighteen
// cleared.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "tarvex02.h"
#include "tarvex04.h"

namespace {

constexpr size_t kMaxInput = 2048;

void extension(const std::string& text, int single) {
  const size_t size = single ? 4 : 33;
  auto out = std::make_unique<char[]>(size);
  auto part = std::make_unique<char[]>(33);
  const int32_t status = dlg_CheckExtensionText(text.c_str(), single, out.get(), static_cast<int32_t>(size),
                                                part.get(), 33);
  if (status == 0 && (std::strlen(out.get()) >= size || out[0] == '\0')) __builtin_trap();
  if (status != 0 && status != 2396 && status != 2397 && status != 2398) __builtin_trap();
  if (status == 0 && single && std::strpbrk(out.get(), "?*. ") != nullptr) __builtin_trap();
}

void packing(const uint8_t* data, size_t size) {
  auto table = std::make_unique<CropSize[]>(CFG_CROP_SIZES);
  for (int i = 0; i < CFG_CROP_SIZES; ++i) {
    CropSize& e = table[i];
    const size_t at = static_cast<size_t>(i) * 45;
    uint8_t raw[45] = {};
    if (at < size) std::memcpy(raw, data + at, size - at < 45 ? size - at : 45);
    std::memcpy(e.name, raw, sizeof e.name);
    std::memcpy(&e.unit, raw + 25, sizeof e.unit);
    std::memcpy(&e.x, raw + 29, sizeof e.x);
    std::memcpy(&e.y, raw + 37, sizeof e.y);
  }
  const int32_t used = dlg_PackCropFormats(table.get());
  if (used < 0 || used > DLG_CROP_FORMATS) __builtin_trap();
  for (int i = 0; i < DLG_CROP_FORMATS; ++i) {
    const size_t n = strnlen(table[i].name, sizeof table[i].name);
    if (n == sizeof table[i].name) __builtin_trap();
    if ((i < used) != (n > 0)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 4) {
    case 0:
      extension(text, 1);
      break;
    case 1:
      extension(text, 0);
      break;
    case 2: {
      int32_t value = 0;
      dlg_CheckIntegerText(text.c_str(), &value);
      break;
    }
    default:
      packing(data + 1, size - 1);
      break;
  }
  return 0;
}
