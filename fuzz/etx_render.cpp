// Fuzz target of drawing laid-out formatted text: the input is RTF read
// through the office readers' tokenizer into a token source (delayed
// reading on); its first sheet is laid out, its element built and drawn
// into a 128 x 128 surface at 200 dots per inch through the layer's view,
// and released. The sheets after the first are the etx_layout target's:
// what a sheet draws (text runs in their fonts, tab leaders, pictures,
// borders, rules, clip groups) can all stand on the first one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "etx_feed.h"
#include "pixel_map.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex09.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace {

// Longer inputs are not read (max_len of the target's options): the seeds
// are under 1 KB.
constexpr size_t kMaxInput = 2048;

// The surface the sheet is drawn into and the vector layer whose view
// carries its map, made once: 128 x 128 pixels at 200 dots per inch, work
// unit 0 at pixel 0, so that the top left 0.64 inches of the sheet are
// drawn (the seeds' pages are 3 inches wide with quarter-inch margins: the
// page border, headers and the first lines and rows). Each element drawn
// costs far more than its pixels; the fuzzer moves the rest into view by
// changing margins, sizes and spacing. The layer holds no elements: a
// sheet's element draws through its view and is released with the input,
// so nothing of one input stays for the next but the pixels, which each
// input clears first.
constexpr int kSurface = 128;
struct Surface {
  HDC dc = nullptr;
  MapRecord* map = nullptr;
  void* layer = nullptr;
  DisplayBlock display{};
};

Surface& surface() {
  static Surface s = [] {
    Surface n;
    DOC_InitializeViewRegistry();
    n.dc = tarvex::test::memorySurface(kSurface, kSurface);
    n.map = MPL_AllocMap();
    tarvex::test::setPixelMap(n.map, kSurface, kSurface, 40000);
    n.layer = DOC_CreateNewLayer(8, 3);
    if (n.layer != nullptr) TSL_SetViewProperty(nullptr, n.layer, 37, reinterpret_cast<intptr_t>(n.map));
    // Released at exit, before the libraries' own state goes (the view
    // registry lets go of the layer's view without freeing it).
    std::atexit([] {
      if (surface().layer != nullptr) OBJ_DestroyObject(surface().layer);
      surface().layer = nullptr;
    });
    QEL_InitDSP(&n.display);
    n.display.dspClipRect = MplRect{0, kSurface - 1, 0, kSurface - 1};
    return n;
  }();
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  Surface& s = surface();
  if (s.layer == nullptr) return 0;
  FileRecord record;
  ElementRecord* sheet = rtfFirstSheet(data, size, s.map, record);
  if (sheet == nullptr) return 0;
  RECT all{0, 0, kSurface, kSurface};
  FillRect(s.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const FtxtPlacement at{0, 0, 1.0f, 1.0f, 0};
  ETX_ObjRender(reinterpret_cast<FormattedTextElement*>(sheet)->textObject, nullptr, s.layer, s.dc, &s.display, &at);
  EEL_DestroyObject(sheet);
  return 0;
}
