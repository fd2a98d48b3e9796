/* Helpers the plot and metafile readers share: Windows-1252 texts as UTF-8
 * (the one conversion of the code page) and the layer's element map. Internal to
 * the import library. */
#ifndef TARVEX_IMPORT_PLOT_PLOT_COMMON_H
#define TARVEX_IMPORT_PLOT_PLOT_COMMON_H

#include <cstdint>
#include <string>

#include "tarvex14.h"
#include "tarvex22.h"
#include "base/tarvex_cp1252.h"
#include "tarvex_properties.h"

namespace tarvex::plot {

using tarvex::cp1252ToUtf8;

// The element map of a layer (view property 24), or null.
inline MapRecord* layerMap(void* layer) {
  if (layer == nullptr) return nullptr;
  return tarvex::tslViewGet<VPROP_MAP>(nullptr, layer);
}

}  // namespace tarvex::plot

#endif
