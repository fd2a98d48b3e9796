// Fuzz target of the formatted text layout: the input is RTF read through
// the office readers' tokenizer into a token source (delayed reading on),
// which is then laid out sheet by sheet through the formatted-text page
// exports, with the element of every sheet built and drawn into a 256 x 256
// surface, the labels written, the header and footer sizes queried, and
// released.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "etx_feed.h"
#include "pixel_map.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex09.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace {

// Sheets laid out per input: enough for every seed (their small pages bring
// first, left and right pages, moved and split blocks within four), bounded
// for speed: each further sheet is laid out, built and drawn in full.
constexpr uint16_t kMaxSheets = 4;
// Longer inputs are not read (max_len of the target's options): the seeds
// are under 1 KB, and more text only lays out more of the same sheets.
constexpr size_t kMaxInput = 2048;

// The surface every sheet is drawn into and the vector layer whose view
// carries its map, made once: 256 x 256 pixels at 200 dots per inch, work
// unit 0 at pixel 0. The layer holds no elements: a sheet's element draws
// through its view and is released with the input, so nothing of one input
// stays for the next but the pixels, which each input clears first.
constexpr int kSurface = 256;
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
    HDC screen = GetDC(nullptr);
    n.dc = CreateCompatibleDC(screen);
    SelectObject(n.dc, CreateCompatibleBitmap(screen, kSurface, kSurface));
    ReleaseDC(nullptr, screen);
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

// White once per input: the sheets of one input draw over each other (no
// pixel is read back).
void clearSurface() {
  Surface& s = surface();
  RECT all{0, 0, kSurface, kSurface};
  FillRect(s.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

void drawSheet(ElementRecord* e) {
  Surface& s = surface();
  if (s.layer == nullptr) return;
  const FtxtPlacement at{0, 0, 1.0f, 1.0f, 0};
  ETX_ObjRender(reinterpret_cast<FormattedTextElement*>(e)->textObject, nullptr, s.layer, s.dc, &s.display, &at);
}

struct Feed {
  RtfSource* rtf = nullptr;
};

int32_t readTokens(void* state, Token** tokens, int16_t* count) {
  return efl_RtfSrcReadTokens(static_cast<Feed*>(state)->rtf, tokens, count);
}
void destroyFeed(void* state) {
  auto* f = static_cast<Feed*>(state);
  efl_RtfSrcDestroy(f->rtf);
  delete f;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  clearSurface();
  Stream* stream = nullptr;
  if (FLR_OpenMemory(data, FLR_MODE_READ, static_cast<uint32_t>(size), &stream) != 0) return 0;
  auto* feed = new Feed();
  feed->rtf = efl_RtfSrcCreate(stream, nullptr, EFL_BYTE_LIMIT);
  FLR_Close(stream);
  if (feed->rtf == nullptr) {
    delete feed;
    return 0;
  }
  TokenSource* source = ETX_SrcCreate(surface().map);
  if (source == nullptr) {
    destroyFeed(feed);
    return 0;
  }
  ETX_SrcSetDelayActive(source);
  feedTokenSource(source, feed, readTokens, destroyFeed);
  FileRecord record{};
  std::snprintf(record.fileName, sizeof record.fileName, "%s", "fuzz.rtf");
  ElementRecord* first = ETX_FtxtCreateEGF(&record, source);
  if (first == nullptr) {
    ETX_SrcDestroy(source);
    return 0;
  }
  auto* text = reinterpret_cast<FormattedTextElement*>(first);
  ETX_FtxtQueryHeaderSize(text->textObject);
  ETX_FtxtQueryFooterSize(text->textObject);
  drawSheet(first);
  for (uint16_t sheet = 1; sheet < kMaxSheets; ++sheet) {
    record.pageIndex = sheet;
    ElementRecord* e = ETX_FtxtCreateEGF(&record, nullptr);
    if (e == nullptr) break;
    ETX_ObjQueryStdObj(reinterpret_cast<FormattedTextElement*>(e)->textObject, 1);
    ETX_FtxtQueryLabel(&record);
    drawSheet(e);
    EEL_DestroyObject(e);
  }
  EEL_DestroyObject(first);
  return 0;
}
