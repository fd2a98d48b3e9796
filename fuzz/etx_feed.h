// Feeds a token source from a reader's batches as the office readers' frame
// does: batches are appended until the document ends or the engine defers
// the rest, which then belongs to the delay object with the reader's state.
#ifndef TARVEX_FUZZ_ETX_FEED_H
#define TARVEX_FUZZ_ETX_FEED_H

#include <cstdint>

#include "tarvex09.h"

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

#endif
