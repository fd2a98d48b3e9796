// Fuzz target of the formatted text layout: the input is RTF read through
// the office readers' tokenizer into a token source (delayed reading on),
// which is then laid out sheet by sheet through the formatted-text page
// exports, with the element of every sheet built, the labels written, the
// header and footer sizes queried, and released.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "etx_feed.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex09.h"
#include "tarvex22.h"

namespace {

// Sheets laid out per input: enough for every seed, bounded for speed.
constexpr uint16_t kMaxSheets = 8;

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
  Stream* stream = nullptr;
  if (FLR_OpenMemory(data, FLR_MODE_READ, static_cast<uint32_t>(size), &stream) != 0) return 0;
  auto* feed = new Feed();
  feed->rtf = efl_RtfSrcCreate(stream, nullptr, EFL_BYTE_LIMIT);
  FLR_Close(stream);
  if (feed->rtf == nullptr) {
    delete feed;
    return 0;
  }
  TokenSource* source = ETX_SrcCreate(nullptr);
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
