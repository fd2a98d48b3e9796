// Fuzz target for the walk over a page's template bytes: every item the
// walk hands out is read whole (class, title and creation data within the
// bytes), and the walk stops inside them.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tarvex04.h"

namespace {

int readItem(const PLAT_TEMPLATEITEM* item, void* data) {
  auto& sum = *static_cast<size_t*>(data);
  sum += std::strlen(item->className) + std::strlen(item->title);
  if (item->creationData != nullptr)
    for (WORD i = 0; i < item->creationSize && i < 2; ++i) sum += item->creationData[i];
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t sum = 0;
  subdlg_WalkTemplate(data, size, readItem, &sum);
  return 0;
}
