// Fuzz target for DGN design files: the bytes are put into a memory stream,
// probed as 2-D and 3-D design files and read into a fresh vector layer by
// the DGN reader. The layer has no file, so reference files are not
// located. A small font library (two fonts, 1- and 2-byte glyphs) is written
// once to a temporary file and named in the DGN font preferences, so that
// texts are read and stroked. Inputs of odd length read in stroked mode
// (shapes, circles, arcs and texts as outlines), even ones as elements; bit
// 1 of the length turns the extent pass of the auto scale on.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../tests/import/dgn_builder.h"
#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"

namespace {

constexpr size_t kMaxInput = 12 << 10;

std::string fontLibraryBytes() {
  using namespace tarvex::test::dgnb;
  const std::vector<Glyph> small = {{'A', 10, {{{0, 0}, {5, 10}, {10, 0}}}},
                                    {'B', 10, {{{0, 0}, {0, 10}, {-128, -128}, {5, 0}, {5, 10}}}}};
  const std::vector<Glyph> wide = {{'A', 1000, {{{0, 0}, {500, 1000}, {1000, 0}}}},
                                   {'B', 1000, {{{0, 0}, {0, 1000}, {-32768, -32768}, {500, 0}, {500, 1000}}}}};
  return fontLibrary({{0, font(small, 1, 10)}, {3, font(wide, 2, 1000)}});
}

void setUp() {
  static const bool done = [] {
    MSG_Login("", 0);  // no boxes, no log records for this process
    DOC_InitializeViewRegistry();
    char path[] = "/tmp/tarvex-fuzz-dgnfont-XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) {
      const std::string lib = fontLibraryBytes();
      const bool written = write(fd, lib.data(), lib.size()) == static_cast<ssize_t>(lib.size());
      close(fd);
      static std::string kept = path;
      std::atexit([] { unlink(kept.c_str()); });
      auto* prefs = static_cast<DgnFontPrefs*>(CFG_GetDefaults(CFG_GROUP_DGNFONTS, 0));
      if (written && prefs != nullptr) std::snprintf(prefs->library, sizeof prefs->library, "%s", path);
    }
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  setUp();
  Stream* stream = nullptr;
  if (FLR_OpenMemory(data, FLR_MODE_READ, static_cast<uint32_t>(size), &stream) != 0 || !stream) return 0;
  efl_IsDGN2DFile(stream);
  efl_IsDGN3DFile(stream);
  auto* prefs = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  if (prefs != nullptr) {
    prefs->dgnLoadStroke2dObject = prefs->dgnLoadStrokeFonts = static_cast<int32_t>(size & 1);
    prefs->dgnInputAutoScale = static_cast<int32_t>((size >> 1) & 1);
    prefs->dgnInputScaleFactor = 40960;
  }
  void* layer = DOC_CreateLayer("fuzz", nullptr, 1, 0, DOC_LAYER_EDIT, 3, 0);
  if (layer != nullptr && EEL_CreateEdtDesc(layer, 2) != nullptr) {
    void* cell = nullptr;
    EFL_ReadDGNFile(layer, &cell, stream);
    if (cell != nullptr) RMM_Free(cell);
  }
  if (layer != nullptr) OBJ_DestroyObject(layer);
  efl_ResetMissingItems();
  FLR_Close(stream);
  return 0;
}
