// Fuzz target of the formatted text layout: the input is RTF read through
// the office readers' tokenizer into a token source (delayed reading on),
// which is then laid out sheet by sheet through the formatted-text page
// exports, with the element of every sheet built, the labels written, the
// header and footer sizes and the standard objects queried, and released.
// Drawing a laid-out sheet is the etx_render target's.
#include <cstddef>
#include <cstdint>

#include "etx_feed.h"
#include "pixel_map.h"
#include "tarvex07.h"
#include "tarvex09.h"
#include "tarvex22.h"

namespace {

// Sheets laid out per input: enough for every seed (their small pages bring
// first, left and right pages, moved and split blocks within four), bounded
// for speed: each further sheet is laid out and built in full.
constexpr uint16_t kMaxSheets = 4;
// Longer inputs are not read (max_len of the target's options): the seeds
// are under 1 KB, and more text only lays out more of the same sheets.
constexpr size_t kMaxInput = 2048;

// The map the layout works on, made once: 200 dots per inch, as the
// etx_render target draws at.
MapRecord* layoutMap() {
  static MapRecord* map = [] {
    MapRecord* m = MPL_AllocMap();
    tarvex::test::setPixelMap(m, 256, 256, 40000);
    return m;
  }();
  return map;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  FileRecord record;
  ElementRecord* first = rtfFirstSheet(data, size, layoutMap(), record);
  if (first == nullptr) return 0;
  auto* text = reinterpret_cast<FormattedTextElement*>(first);
  ETX_FtxtQueryHeaderSize(text->textObject);
  ETX_FtxtQueryFooterSize(text->textObject);
  for (uint16_t sheet = 1; sheet < kMaxSheets; ++sheet) {
    record.pageIndex = sheet;
    ElementRecord* e = ETX_FtxtCreateEGF(&record, nullptr);
    if (e == nullptr) break;
    ETX_ObjQueryStdObj(reinterpret_cast<FormattedTextElement*>(e)->textObject, 1);
    ETX_FtxtQueryLabel(&record);
    EEL_DestroyObject(e);
  }
  EEL_DestroyObject(first);
  return 0;
}
