/* Shared set-up of the fuzz targets of the vector exchange readers: the
 * message layer silenced, a fresh vector layer with its edit descriptor for
 * each input, the input in a read-only memory stream, and everything the
 * read made freed again. */
#ifndef TARVEX_FUZZ_VECTOR_FUZZ_H
#define TARVEX_FUZZ_VECTOR_FUZZ_H

#include <cstddef>
#include <cstdint>

#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex30.h"

namespace vectorfuzz {

inline void SetUp() {
  static const bool done = [] {
    MSG_Login("", 0);  // no boxes, no log records for this process
    DOC_InitializeViewRegistry();
    return true;
  }();
  (void)done;
}

/* Reads the bytes with the reader into a new layer; probe (may be null) is
 * called on its own stream first. */
inline void Read(const uint8_t* data, size_t size, int32_t (*reader)(void*, void**, Stream*),
                 int32_t (*probe)(Stream*) = nullptr) {
  SetUp();
  Stream* stream = nullptr;
  if (probe != nullptr) {
    if (FLR_OpenMemory(data, FLR_MODE_READ, static_cast<uint32_t>(size), &stream) != 0 || !stream) return;
    probe(stream);
    FLR_Close(stream);
    stream = nullptr;
  }
  if (FLR_OpenMemory(data, FLR_MODE_READ, static_cast<uint32_t>(size), &stream) != 0 || !stream) return;
  void* layer = DOC_CreateLayer("fuzz", nullptr, 1, 0, DOC_LAYER_EDIT, 3, 0);
  if (layer != nullptr && DOC_GetView(nullptr, layer) == nullptr) DOC_NewView(nullptr, layer);
  if (layer != nullptr && EEL_CreateEdtDesc(layer, 2) != nullptr) {
    void* cell = nullptr;
    reader(layer, &cell, stream);
    if (cell != nullptr) RMM_Free(cell);
  }
  if (layer != nullptr) OBJ_DestroyObject(layer);
  efl_ResetMissingItems();
  FLR_Close(stream);
}

}  // namespace vectorfuzz

#endif
