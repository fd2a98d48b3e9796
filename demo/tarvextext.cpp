/* Formatted-text program of the main job: reads an RTF file through the
 * office readers' tokenizer into a token source, lays it out into pages as
 * the document manager does (one formatted-text element per sheet), prints
 * the label of every sheet and draws page 1 at 100 dots per inch into a
 * 32-bit surface saved as PNG. Exits 0 when the PNG was written. */
#include <stdio.h>

#include <string>

#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex09.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_properties.h"
#include "tarvexplat.h"

namespace {

constexpr int kDpi = 100;
// Sheets listed at most (a bound for a damaged file).
constexpr uint16_t kMaxSheets = 1000;

int32_t readTokens(void* state, Token** tokens, int16_t* count) {
  return efl_RtfSrcReadTokens(state, tokens, count);
}

// The whole file's tokens in a source at the map's resolution, or null.
TokenSource* readRtf(const std::string& path, const MapRecord* map) {
  FileSpec spec{};
  FLR_SplitPath(path.c_str(), spec.directory, spec.name);
  Stream* in = nullptr;
  if (FLR_OpenFile(&spec, FLR_MODE_READ, &in) != 0) return nullptr;
  RtfSource* rtf = efl_RtfSrcCreate(in, nullptr, EFL_BYTE_LIMIT);
  TokenSource* source = rtf != nullptr ? ETX_SrcCreate(map) : nullptr;
  if (source != nullptr) {
    for (;;) {
      Token* tokens = nullptr;
      int16_t count = 0;
      const int32_t end = readTokens(rtf, &tokens, &count);
      if (count > 0) ETX_SrcAppendTokens(source, tokens, count);
      if (end != 0 || count <= 0) break;
    }
    ETX_SrcAppendTokens(source, nullptr, 0);
  }
  if (rtf != nullptr) efl_RtfSrcDestroy(rtf);
  FLR_Close(in);
  return source;
}

// A map of kDpi dots per inch with work unit 0 at pixel 0.
MapRecord* pageMap(int w, int h) {
  MapRecord* map = MPL_AllocMap();
  if (map == nullptr) return nullptr;
  MPL_SetElemMap(kDpi, kDpi, 0, 0, map);
  MPL_SetCOMPloc(0, 0, 40000, 40000, map);
  const float one = float(double(map->workPageX.work) / double(map->workPageX.page));
  MPL_SetMap(one, 1.0f, 0, 0, map);
  MPL_SetDISPsize(w, h, map);
  MplRect page{0, w - 1, 0, h - 1};
  MPL_SetDISPloc(&page, map);
  const MplPoint origin{0, 0};
  MplPoint d0{}, d1{};
  MPL_PT_WORKtoDISP(&origin, &d0, map);
  MPL_MoveDISPloc(d0.x, d0.y, map);
  MPL_PT_WORKtoDISP(&origin, &d1, map);
  if (d1.x != 0 || d1.y != 0) MPL_MoveDISPloc(-2 * d0.x, -2 * d0.y, map);
  return map;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: tarvextext file.rtf output-folder\n");
    return 2;
  }
  const std::string input = argv[1], out = std::string(argv[2]) + "/text_page1.png";
  DOC_InitializeViewRegistry();
  // Letter size at kDpi; the page's own size is printed with the labels.
  const int w = 85 * kDpi / 10, h = 11 * kDpi;
  MapRecord* map = pageMap(w, h);
  TokenSource* source = map != nullptr ? readRtf(input, map) : nullptr;
  if (source == nullptr) {
    fprintf(stderr, "cannot read %s\n", input.c_str());
    return 1;
  }
  FileRecord record{};
  FileSpec spec{};
  FLR_SplitPath(input.c_str(), spec.directory, spec.name);
  snprintf(record.directory, sizeof record.directory, "%s", spec.directory);
  snprintf(record.fileName, sizeof record.fileName, "%s", spec.name);
  ElementRecord* first = ETX_FtxtCreateEGF(&record, source);
  if (first == nullptr) {
    ETX_SrcDestroy(source);
    fprintf(stderr, "%s lays out no page\n", input.c_str());
    return 1;
  }
  for (uint16_t sheet = 0; sheet < kMaxSheets; ++sheet) {
    record.pageIndex = sheet;
    if (ETX_FtxtQueryExists(&record) == 0) break;
    printf("sheet %u:%s\n", static_cast<unsigned>(sheet) + 1, ETX_FtxtQueryLabel(&record));
  }
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all{0, 0, w, h};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  void* layer = DOC_CreateNewLayer(8, 3);
  int status = -1;
  if (layer != nullptr) {
    tarvex::tslViewSet<VPROP_MAP_COPY>(nullptr, layer, map);
    DisplayBlock display{};
    QEL_InitDSP(&display);
    display.dspClipRect = MplRect{0, w - 1, 0, h - 1};
    const FtxtPlacement at{0, 0, 1.0f, 1.0f, 0};
    status = ETX_ObjRender(reinterpret_cast<FormattedTextElement*>(first)->textObject, nullptr, layer, dc, &display,
                           &at);
    if (status == 0) status = plat_CaptureDcPng(dc, out.c_str());
    OBJ_DestroyObject(layer);
  }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  EEL_DestroyObject(first);  // the last page releases the layout and its source
  DOC_DestroyViewRegistry();
  MPL_FreeMap(map);
  if (status != 0) {
    fprintf(stderr, "cannot draw page 1 into %s\n", out.c_str());
    return 1;
  }
  printf("page 1: %s (%d x %d pixels)\n", out.c_str(), w, h);
  return 0;
}
