// Feeds a token source from a reader's batches as the office readers' frame
// does: batches are appended until the document ends or the engine defers
// the rest, which then belongs to the delay object with the reader's state.
#ifndef TARVEX_FUZZ_ETX_FEED_H
#define TARVEX_FUZZ_ETX_FEED_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "tarvex08.h"
#include "tarvex09.h"
#include "tarvex22.h"

inline void feedTokenSource(TokenSource* source, void* state, EtxReadTokensFunc readTokens,
                            EtxDestroyFunc destroy) {
  for (;;) {
    Token* tokens = nullptr;
    int16_t count = 0;
    const int32_t end = readTokens(state, &tokens, &count);
    if (count > 0) ETX_SrcAppendTokens(source, tokens, count);
    if (DelayObject* d = ETX_SrcQueryDelay(source)) {
      ETX_SrcCreateDelayObjB(readTokens, destroy, state, source, d);
      return;
    }
    if (end != 0) break;
  }
  ETX_SrcAppendTokens(source, nullptr, 0);
  destroy(state);
}

// A token source laid out on the map and fed (delayed reading on) from RTF
// read through the office readers' tokenizer; null when the input is not
// read at all.
namespace etxfeed {
struct RtfFeed {
  RtfSource* rtf = nullptr;
};
inline int32_t readRtfTokens(void* state, Token** tokens, int16_t* count) {
  return efl_RtfSrcReadTokens(static_cast<RtfFeed*>(state)->rtf, tokens, count);
}
inline void destroyRtfFeed(void* state) {
  auto* f = static_cast<RtfFeed*>(state);
  efl_RtfSrcDestroy(f->rtf);
  delete f;
}
}  // namespace etxfeed

inline TokenSource* rtfTokenSource(const uint8_t* data, size_t size, MapRecord* map) {
  Stream* stream = nullptr;
  if (FLR_OpenMemory(data, FLR_MODE_READ, static_cast<uint32_t>(size), &stream) != 0) return nullptr;
  auto* feed = new etxfeed::RtfFeed();
  feed->rtf = efl_RtfSrcCreate(stream, nullptr, EFL_BYTE_LIMIT);
  FLR_Close(stream);
  if (feed->rtf == nullptr) {
    delete feed;
    return nullptr;
  }
  TokenSource* source = ETX_SrcCreate(map);
  if (source == nullptr) {
    etxfeed::destroyRtfFeed(feed);
    return nullptr;
  }
  ETX_SrcSetDelayActive(source);
  feedTokenSource(source, feed, etxfeed::readRtfTokens, etxfeed::destroyRtfFeed);
  return source;
}

// The element of the first sheet of the RTF laid out on the map, for the
// file record "fuzz.rtf" (whose page index then names later sheets); null
// when there is none, the token source released.
inline ElementRecord* rtfFirstSheet(const uint8_t* data, size_t size, MapRecord* map, FileRecord& record) {
  TokenSource* source = rtfTokenSource(data, size, map);
  if (source == nullptr) return nullptr;
  record = FileRecord{};
  std::snprintf(record.fileName, sizeof record.fileName, "%s", "fuzz.rtf");
  ElementRecord* sheet = ETX_FtxtCreateEGF(&record, source);
  if (sheet == nullptr) ETX_SrcDestroy(source);
  return sheet;
}

#endif
