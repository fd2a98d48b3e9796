/* Shared run of the font-file fuzz targets: the input is probed by the
 * driver of its kind from a memory stream, then held as a font in memory:
 * indexed, its metrics derived, and the glyphs of characters 0 to 130
 * parsed into outlines and point lists (the form the drivers draw and
 * enumerate). The file-reading paths around it are tested in the tests. */
#ifndef TARVEX_FUZZ_FONT_FILE_FUZZ_H
#define TARVEX_FUZZ_FONT_FILE_FUZZ_H

#include <cstdlib>

#include "tarvex22.h"

namespace fontfuzz {

// Inputs above this are not run: the seeds and every record form of the
// files fit, and longer inputs only repeat records.
constexpr size_t kMaxInput = 4096;

inline void Run(FontTypeCode type, const uint8_t* data, size_t size) {
  static const bool silenced = [] {
    MSG_Login("", 0);  // no boxes, no log records for this process
    return true;
  }();
  (void)silenced;
  const FontDriver* driver = fnt_DriverOf(type);
  if (!driver) std::abort();
  Stream* stream = nullptr;
  if (FLR_OpenMemory(data, FLR_MODE_READ, static_cast<uint32_t>(size), &stream) == 0 && stream) {
    driver->probeFile(stream);
    FLR_Close(stream);
  }
  fnt_FontFileMemoryRun(type, data, static_cast<int32_t>(size), 0, 130);
}

}  // namespace fontfuzz

#endif
