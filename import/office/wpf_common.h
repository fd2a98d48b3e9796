// Shared by the WordPerfect 5 and 6 readers: the 256-byte read window over
// the stream and the token queue a generator fills a step at a time.
#ifndef TARVEX_IMPORT_OFFICE_WPF_COMMON_H
#define TARVEX_IMPORT_OFFICE_WPF_COMMON_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "office.h"
#include "tarvex22.h"

namespace tarvex::efl::wpf {

constexpr int kWindow = 256;
// Tokens a batch holds at most, and the fewest a batch is filled to.
constexpr size_t kBlock = 1024;
constexpr size_t kBatchMin = 64;

// Stream reading through a 256-byte window from an origin.
class Window {
 public:
  Window(Stream* s, int32_t origin) : stream_(s), origin_(origin) {}
  // Seeks to an offset from the origin.
  void seek(int64_t offset) {
    if (offset >= bufStart_ && offset <= bufStart_ + bufLen_) {
      cursor_ = offset - bufStart_;
      return;
    }
    bufStart_ = offset;
    bufLen_ = 0;
    cursor_ = 0;
  }
  int64_t tell() const { return bufStart_ + cursor_; }
  // Reads up to n bytes; the count read.
  size_t read(void* out, size_t n) {
    auto* dst = static_cast<unsigned char*>(out);
    size_t done = 0;
    while (done < n) {
      if (cursor_ >= bufLen_) {
        if (n - done > kWindow / 2) {
          const size_t got = direct(dst + done, n - done);
          return done + got;
        }
        if (!refill()) break;
      }
      const size_t take = std::min<size_t>(n - done, static_cast<size_t>(bufLen_ - cursor_));
      memcpy(dst + done, buf_.data() + cursor_, take);
      cursor_ += static_cast<int64_t>(take);
      done += take;
    }
    return done;
  }
  // The next byte without consuming it; -1 at the end.
  int peek() {
    if (cursor_ >= bufLen_ && !refill()) return -1;
    return buf_[static_cast<size_t>(cursor_)];
  }

 private:
  bool positionStream(int64_t at) {
    const int64_t abs = origin_ + at;
    if (abs < 0 || abs > INT32_MAX) return false;
    return FLR_Seek(stream_, static_cast<int32_t>(abs), FLR_SEEK_SET) == abs;
  }
  bool refill() {
    const int64_t at = tell();
    bufStart_ = at;
    cursor_ = 0;
    bufLen_ = 0;
    if (!positionStream(at)) return false;
    const int32_t n = FLR_Read(stream_, buf_.data(), kWindow);
    if (n <= 0) return false;
    bufLen_ = n;
    return true;
  }
  size_t direct(unsigned char* dst, size_t n) {
    const int64_t at = tell();
    if (!positionStream(at)) return 0;
    const int32_t got = FLR_Read(stream_, dst, static_cast<uint32_t>(std::min<size_t>(n, INT32_MAX)));
    const size_t g = got > 0 ? static_cast<size_t>(got) : 0;
    bufStart_ = at + static_cast<int64_t>(g);
    bufLen_ = 0;
    cursor_ = 0;
    return g;
  }

  Stream* stream_;
  int32_t origin_;
  std::array<unsigned char, kWindow> buf_{};
  int64_t bufStart_ = 0;
  int64_t bufLen_ = 0;
  int64_t cursor_ = 0;
};


// The tokens a generator has made and not yet delivered. A document makes
// at most `budget` tokens: headers written again at each section cannot
// grow a hostile file's output without end.
struct TokenQueue {
  std::deque<Token> pending;
  std::vector<Token> batch;
  uint64_t made = 0;
  uint64_t budget = 0;

  void push(const Token& t) {
    if (made >= budget) return;
    ++made;
    pending.push_back(t);
  }
  void word(uint32_t id) {
    Token t{};
    setWord(t, id);
    push(t);
  }
  void word(uint32_t id, int value) {
    Token t{};
    setWord(t, id, static_cast<int16_t>(std::clamp(value, -32768, 32767)));
    push(t);
  }
  void text(const char* p, size_t n) {
    if (n == 0) return;
    Token t{};
    setText(t, p, static_cast<uint16_t>(std::min<size_t>(n, 0xFFFF)));
    push(t);
  }
  void open() { word(CW_GROUP_OPEN); }
  void close() { word(CW_GROUP_CLOSE); }

  // Runs steps until a batch's worth is queued or the steps end, then hands
  // out the oldest tokens: 0 with a batch, -1 at the end.
  template <typename Step>
  int32_t deliver(Step step, Token** tokens, int16_t* count) {
    batch.clear();
    while (pending.size() < kBatchMin && step()) {
    }
    if (pending.empty()) return -1;
    const size_t n = std::min(pending.size(), kBlock);
    batch.assign(pending.begin(), pending.begin() + static_cast<long>(n));
    pending.erase(pending.begin(), pending.begin() + static_cast<long>(n));
    *tokens = batch.data();
    *count = static_cast<int16_t>(n);
    return 0;
  }
};

// The Windows-1252 byte of an extended character of the WordPerfect
// character sets (set and character; sets 0 to 11, the same in versions 5
// and 6), or 1 when the table does not map it.
uint8_t extendedCharacter(unsigned set, unsigned character);
// A one-character text of a byte, for the token of an extended character.
const char* byteText(uint8_t b);

// The probe of both versions: FF "WPC", product 1, file type 10, the major
// version asked for and key 0; the stream's position is kept.
inline int32_t isWordPerfect(Stream* stream, uint8_t major) {
  const int32_t at = FLR_Seek(stream, 0, FLR_SEEK_CUR);
  if (at < 0) return 0;
  unsigned char p[16] = {};
  const int32_t n = FLR_Read(stream, p, 16);
  FLR_Seek(stream, at, FLR_SEEK_SET);
  if (n != 16 || p[0] != 0xFF || p[1] != 'W' || p[2] != 'P' || p[3] != 'C') return 0;
  return p[8] == 1 && p[9] == 10 && p[10] == major && p[12] == 0 && p[13] == 0 ? 1 : 0;
}

// The read-tokens callback of a generator: null tokens give the state up.
template <typename Source>
int32_t readTokens(void* sourcePointer, Token** tokens, int16_t* count) {
  auto* s = static_cast<Source*>(sourcePointer);
  if (tokens == nullptr) {
    delete s;
    return 0;
  }
  *tokens = nullptr;
  if (count != nullptr) *count = 0;
  if (s == nullptr || count == nullptr) return -1;
  return s->deliver([s] { return s->runStep(); }, tokens, count);
}

}  // namespace tarvex::efl::wpf

#endif
