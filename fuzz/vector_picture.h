// What the picture-reading fuzz targets share: the bytes are opened as a
// memory stream, probed, then read into a fresh vector layer with its edit
// descriptor; the layer is freed and the reader's missing-item state reset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"

namespace fuzz_picture {

inline void setUp() {
  static const bool done = [] {
    MSG_Login("", 0);  // no boxes, no log records for this process
    DOC_InitializeViewRegistry();
    return true;
  }();
  (void)done;
}

// probe(stream) runs first on the whole input; read(layer, stream) then reads
// it from the start into the new layer.
template <class Probe, class Read>
int probeAndRead(const uint8_t* data, size_t size, Probe probe, Read read) {
  setUp();
  Stream* stream = nullptr;
  if (FLR_OpenMemory(data, FLR_MODE_READ, static_cast<uint32_t>(size), &stream) != 0 || !stream) return 0;
  probe(stream);
  FLR_Seek(stream, 0, FLR_SEEK_SET);
  void* layer = DOC_CreateLayer("fuzz", nullptr, 1, 0, DOC_LAYER_EDIT, 3, 0);
  if (layer != nullptr && EEL_CreateEdtDesc(layer, 2) != nullptr) read(layer, stream);
  if (layer != nullptr) OBJ_DestroyObject(layer);
  efl_ResetMissingItems();
  FLR_Close(stream);
  return 0;
}

}  // namespace fuzz_picture
