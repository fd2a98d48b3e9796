// The token output of the Word and Excel readers: the tokens made and not
// yet handed out, the texts they point to, and a bound on how many tokens a
// document makes.
#ifndef TARVEX_IMPORT_OFFICE_OFFICE_OUTPUT_H
#define TARVEX_IMPORT_OFFICE_OFFICE_OUTPUT_H

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "office.h"

namespace tarvex::efl::office {

// Tokens a batch hands out at most, and the count a batch is filled to.
constexpr size_t kBatchMax = 2000;
constexpr size_t kBatchFill = 1000;

// The tokens made and not yet handed out, with the texts they point to. The
// texts live until every token made before them has been handed out; a
// document makes at most `budget` tokens. The tokens are kept in chunks of
// one batch each, so that a step that makes many of them (a sheet's empty
// rows) neither moves those made before nor grows one ever larger array.
struct Output {
  std::vector<std::vector<Token>> chunks;  // every chunk but the last holds kBatchMax tokens
  size_t kept = 0;                         // tokens in the chunks
  size_t sent = 0;                         // of them handed out, from the first
  std::deque<std::string> arena;
  uint64_t made = 0;
  uint64_t budget = UINT64_MAX;

  bool full() const { return made >= budget; }
  void push(const Token& t) {
    if (full()) return;
    ++made;
    if (kept == chunks.size() * kBatchMax) {
      chunks.emplace_back();
      chunks.back().reserve(kBatchMax);
    }
    chunks.back().push_back(t);
    ++kept;
  }
  void word(uint32_t id) {
    Token t{};
    setWord(t, id);
    push(t);
  }
  void word(uint32_t id, int value) {
    Token t{};
    setWord(t, id, static_cast<int16_t>(value < -32768 ? -32768 : value > 32767 ? 32767 : value));
    push(t);
  }
  // A text token over bytes that live as long as the reader (no copy).
  void stable(const char* p, size_t n) {
    if (n == 0 || full()) return;
    Token t{};
    setText(t, p, static_cast<uint16_t>(n > 0xFFFF ? 0xFFFF : n));
    push(t);
  }
  // A text token over a copy of the bytes (nothing for an empty text).
  void text(std::string_view s) {
    if (s.empty() || full()) return;
    if (s.size() > 0xFFFF) s = s.substr(0, 0xFFFF);
    arena.emplace_back(s);
    Token t{};
    setText(t, arena.back().data(), static_cast<uint16_t>(arena.back().size()));
    push(t);
  }
  void open() { word(CW_GROUP_OPEN); }
  void close() { word(CW_GROUP_CLOSE); }
  // Forgets what was handed out when everything was (the first chunk stays
  // for the tokens to come).
  void recycle() {
    if (sent < kept) return;
    if (chunks.size() > 1) chunks.resize(1);
    if (!chunks.empty()) chunks.front().clear();
    arena.clear();
    kept = sent = 0;
  }
  size_t waiting() const { return kept - sent; }
  // Runs steps until a batch is filled or they end, then hands out the
  // oldest tokens, the rest of their chunk: 0 with a batch, -1 when none is
  // left. A batch thus holds kBatchMax tokens at most.
  template <typename Step>
  int32_t deliver(Step step, Token** out, int16_t* count) {
    recycle();
    while (waiting() < kBatchFill && step()) {
    }
    if (waiting() == 0) return -1;
    std::vector<Token>& chunk = chunks[sent / kBatchMax];
    const size_t at = sent % kBatchMax;
    const size_t n = chunk.size() - at;
    *out = chunk.data() + at;
    *count = static_cast<int16_t>(n);
    sent += n;
    return 0;
  }
};

}  // namespace tarvex::efl::office

#endif
