// Fuzz target of the formatted text layout: the input is RTF read through
// the office readers' tokenizer into a token source (delayed reading on),
// which is then laid out sheet by sheet through the formatted-text page
// exports, with the element of every sheet built and drawn into a 256 x 256
// surface, the labels written, the header and footer sizes queried, and
// released.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "etx_feed.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex09.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace {

// Sheets laid out per input: enough for every seed, bounded for speed.
constexpr uint16_t kMaxSheets = 8;

// The surface every sheet is drawn into, made once: 256 x 256 pixels at 200
// dots per inch, work unit 0 at pixel 0. The vector layer whose view carries
// the map is made and destroyed with each input, as a document does.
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
    MPL_SetElemMap(200, 200, 0, 0, n.map);
    MPL_SetCOMPloc(0, 0, 40000, 40000, n.map);
    MPL_SetMap(float(double(n.map->workPageX.work) / double(n.map->workPageX.page)), 1.0f, 0, 0, n.map);
    MPL_SetDISPsize(kSurface, kSurface, n.map);
    MplRect page{0, kSurface - 1, 0, kSurface - 1};
    MPL_SetDISPloc(&page, n.map);
    const MplPoint origin{0, 0};
    MplPoint d0{}, d1{};
    MPL_PT_WORKtoDISP(&origin, &d0, n.map);
    MPL_MoveDISPloc(d0.x, d0.y, n.map);
    MPL_PT_WORKtoDISP(&origin, &d1, n.map);
    if (d1.x != 0 || d1.y != 0) MPL_MoveDISPloc(-2 * d0.x, -2 * d0.y, n.map);
    QEL_InitDSP(&n.display);
    n.display.dspClipRect = MplRect{0, kSurface - 1, 0, kSurface - 1};
    return n;
  }();
  return s;
}

void drawSheet(ElementRecord* e) {
  Surface& s = surface();
  if (s.layer == nullptr) return;
  RECT all{0, 0, kSurface, kSurface};
  FillRect(s.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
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

// Owns the input's vector layer.
struct Layer {
  Layer() {
    Surface& s = surface();
    s.layer = DOC_CreateNewLayer(8, 3);
    if (s.layer != nullptr) TSL_SetViewProperty(nullptr, s.layer, 37, reinterpret_cast<intptr_t>(s.map));
  }
  ~Layer() {
    Surface& s = surface();
    if (s.layer != nullptr) OBJ_DestroyObject(s.layer);
    s.layer = nullptr;
  }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Layer layer;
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
