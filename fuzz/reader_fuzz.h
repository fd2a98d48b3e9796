/* Shared set-up of the fuzz targets for the pipeline's file readers: the
 * message layer silenced, the header library opened once, the input held in
 * a read-only memory stream and its pages' headers read. */
#ifndef TARVEX_FUZZ_READER_FUZZ_H
#define TARVEX_FUZZ_READER_FUZZ_H

#include <cstddef>
#include <cstdint>
#include <functional>

#include "tarvex10.h"
#include "tarvex22.h"

namespace readerfuzz {

inline void SetUp() {
  static const bool done = [] {
    MSG_Login("", 0);  // no boxes, no log records for this process
    HEL_OpenHeaderLib();
    return true;
  }();
  (void)done;
}

/* Reads the header of the bytes and calls `page` for each of its first
 * `maxPages` pages with the stream; nothing when the header does not read. */
inline void EachPage(const uint8_t* data, size_t size, int maxPages,
                     const std::function<void(Stream*, RastHeaderObject*)>& page) {
  Stream* stream = nullptr;
  if (FLR_OpenMemory(data, FLR_MODE_READ, static_cast<uint32_t>(size), &stream) != 0 || !stream) return;
  RastHeaderObject* header = HEL_AllocateHeader();
  if (header != nullptr && HEL_ReadHeader(header, stream) == 0) {
    int n = 0;
    for (RastHeaderObject* p = header; p != nullptr && n < maxPages; p = p->next, ++n) page(stream, p);
  }
  HEL_FreeHeader(header);
  FLR_Close(stream);
}

}  // namespace readerfuzz

#endif
