// Fuzz target of the formatted text engine's token source: token arrays
// from the input bytes are appended in batches (delays on or off), the rest
// handed to a delayed object when one appears, flushed, walked to the end,
// measured and queried, and released. Input starting with '{' is RTF and
// goes through the office readers' tokenizer; other input is read as
// tokens:
//   byte 0: bit 0 delays on, bit 1 limited source
//   then records: 0xFF ends a batch, 0xFE opens a group, 0xFD closes one;
//   else two bytes id (big-endian, mod 707), then for text (706) one length
//   byte and the bytes, for bin a 32-bit count and one length byte of data
//   bytes (at most the count; fewer end the input, as the tokenizer's data
//   run to the end of the file), else a 16-bit parameter.
// Every batch is a fresh copy freed at the next read, as a reader's buffer.
// An input makes at most kMaxBatches batches of at most kMaxBatchTokens
// tokens: each append runs the memory check, and more batches reach no
// other code.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "etx_feed.h"
#include "tarvex08.h"
#include "tarvex09.h"
#include "tarvex22.h"

namespace {

// The target's own parsing and copying are not the code under test: left
// without coverage feedback, they cost nothing per token and add no noise to
// the corpus.
#define NO_COVERAGE __attribute__((no_sanitize("coverage")))

constexpr size_t kMaxBatches = 16;
constexpr size_t kMaxBatchTokens = 2000;

// The tokens of all batches with their texts and data in one buffer
// (offsets until a batch is handed out), and the batch handed out last: a
// fresh copy whose tokens point into its own bytes.
struct Feed {
  std::vector<Token> tokens;
  std::vector<char> bytes;
  std::vector<int32_t> at;       // per token: its offset in bytes, or -1
  std::vector<size_t> ends;      // per batch: the end of its tokens
  std::vector<size_t> byteEnds;  // and of its bytes
  size_t next = 0;
  std::unique_ptr<Token[]> current;
  std::unique_ptr<char[]> currentBytes;
  NO_COVERAGE void add(const Token& t, int32_t offset = -1) {
    tokens.push_back(t);
    at.push_back(offset);
  }
  NO_COVERAGE int32_t keep(const char* p, size_t n) {
    const auto offset = static_cast<int32_t>(bytes.size());
    bytes.insert(bytes.end(), p, p + n);
    return offset;
  }
  NO_COVERAGE size_t batchTokens() const { return tokens.size() - (ends.empty() ? 0 : ends.back()); }
  NO_COVERAGE void endBatch() {
    if (batchTokens() == 0) return;
    ends.push_back(tokens.size());
    byteEnds.push_back(bytes.size());
  }
};

NO_COVERAGE int32_t readTokens(void* state, Token** tokens, int16_t* count) {
  auto* f = static_cast<Feed*>(state);
  f->current.reset();
  f->currentBytes.reset();
  if (f->next >= f->ends.size()) {
    *tokens = nullptr;
    *count = 0;
    return 1;
  }
  const size_t first = f->next == 0 ? 0 : f->ends[f->next - 1];
  const size_t last = f->ends[f->next];
  const size_t firstByte = f->next == 0 ? 0 : f->byteEnds[f->next - 1];
  const size_t lastByte = f->byteEnds[f->next];
  ++f->next;
  f->current.reset(new Token[last - first]);
  f->currentBytes.reset(new char[lastByte - firstByte + 1]);
  if (lastByte > firstByte) std::memcpy(f->currentBytes.get(), f->bytes.data() + firstByte, lastByte - firstByte);
  for (size_t k = first; k < last; ++k) {
    Token t = f->tokens[k];
    if (f->at[k] >= 0) t.text = f->currentBytes.get() + (static_cast<size_t>(f->at[k]) - firstByte);
    f->current[k - first] = t;
  }
  *tokens = f->current.get();
  *count = static_cast<int16_t>(last - first);
  return 0;
}

void destroyFeed(void* state) { delete static_cast<Feed*>(state); }

NO_COVERAGE Token word(uint32_t id, int16_t parameter) {
  Token t{};
  t.id = id;
  t.record = efl_RtfGetControlWord(id);
  t.size.word.parameter = parameter;
  return t;
}

NO_COVERAGE void parseTokens(const uint8_t* d, size_t n, Feed& feed) {
  size_t i = 0;
  feed.tokens.reserve(n / 2);
  feed.at.reserve(n / 2);
  feed.bytes.reserve(n);
  while (i < n && feed.ends.size() < kMaxBatches) {
    if (feed.batchTokens() >= kMaxBatchTokens) feed.endBatch();
    if (d[i] == 0xFF) {
      ++i;
      feed.endBatch();
      continue;
    }
    if (d[i] == 0xFE || d[i] == 0xFD) {
      feed.add(word(d[i] == 0xFE ? CW_GROUP_OPEN : CW_GROUP_CLOSE, CW_NO_VALUE));
      ++i;
      continue;
    }
    if (i + 2 > n) break;
    Token t = word(((static_cast<uint32_t>(d[i]) << 8) | d[i + 1]) % CW_COUNT, 0);
    i += 2;
    if (t.id == CW_TEXT) {
      const size_t len = i < n ? d[i++] : 0;
      const size_t take = len < n - i ? len : n - i;
      t.size.word.length = static_cast<uint16_t>(take);
      feed.add(t, feed.keep(reinterpret_cast<const char*>(d + i), take));
      i += take;
    } else if (t.id == CW_bin) {
      uint32_t count = 0;
      for (int k = 0; k < 4 && i < n; ++k) count = count << 8 | d[i++];
      t.size.count = count;
      t.text = "bin";
      feed.add(t);
      const size_t len = i < n ? d[i++] : 0;
      const size_t take = std::min<size_t>({len, n - i, count});
      // The data follow as the tokenizer gives them: none after a count of
      // 0, and fewer bytes than announced only at the end of the input (a
      // reader takes any bin word while data are due for data).
      if (take > 0) {
        t.size.count = static_cast<uint32_t>(take);
        feed.add(t, feed.keep(reinterpret_cast<const char*>(d + i), take));
      }
      i += take;
      if (take < count) break;
    } else {
      const uint16_t p = i + 1 < n ? static_cast<uint16_t>(d[i] << 8 | d[i + 1]) : 0;
      i += 2;
      t.size.word.parameter = static_cast<int16_t>(p);
      feed.add(t);
    }
  }
  if (feed.ends.size() < kMaxBatches) feed.endBatch();
  // Tokens beyond the last batch are not read.
  feed.tokens.resize(feed.ends.empty() ? 0 : feed.ends.back());
}

NO_COVERAGE void parseRtf(const uint8_t* d, size_t n, Feed& feed) {
  Stream* s = nullptr;
  if (FLR_OpenMemory(d, FLR_MODE_READ, static_cast<uint32_t>(n), &s) != 0) return;
  RtfSource* src = efl_RtfSrcCreate(s, nullptr, EFL_BYTE_LIMIT);
  FLR_Close(s);
  if (src == nullptr) return;
  uint32_t binLeft = 0;
  while (feed.ends.size() < kMaxBatches) {
    Token* tokens = nullptr;
    int16_t count = 0;
    const int32_t end = efl_RtfSrcReadTokens(src, &tokens, &count);
    for (int16_t k = 0; k < count; ++k) {
      Token t = tokens[k];
      int32_t at = -1;
      if (t.id != CW_bin) binLeft = 0;  // data follows its announcement at once
      if (t.id == CW_TEXT && t.text != nullptr) {
        at = feed.keep(t.text, t.size.word.length);
      } else if (t.id == CW_bin && binLeft == 0) {
        binLeft = t.size.count;
        t.text = "bin";
      } else if (t.id == CW_bin && t.text != nullptr) {
        const uint32_t take = t.size.count < binLeft ? t.size.count : binLeft;
        at = feed.keep(t.text, take);
        t.size.count = take;
        binLeft -= take;
      }
      feed.add(t, at);
    }
    feed.endBatch();
    if (end != 0) break;
  }
  efl_RtfSrcDestroy(src);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  auto* feed = new Feed();
  bool delays = true, limited = false;
  if (data[0] == '{') {
    parseRtf(data, size, *feed);
  } else {
    delays = (data[0] & 1) != 0;
    limited = (data[0] & 2) != 0;
    parseTokens(data + 1, size - 1, *feed);
  }
  TokenSource* source = ETX_SrcCreate(nullptr);
  if (source == nullptr) {
    delete feed;
    return 0;
  }
  if (limited) ETX_SrcLimitDelays(source);
  if (delays) ETX_SrcSetDelayActive(source);
  feedTokenSource(source, feed, readTokens, destroyFeed);
  // Walk (reading the rest), query and measure every object.
  void* root = etx_SrcRoot(source);
  const FtxtPlacement placement{100, 200, 1.5f, 0.5f, 450};
  int steps = 0;
  for (void* o = etx_ObjNext(root); o != nullptr && steps < 200000; o = etx_ObjNext(o), ++steps) {
    int32_t length = 0;
    ETX_ObjQueryText(o, &length);
    // Measuring reads fonts: the first objects and a sample of the rest.
    if (steps >= 16 && (steps & 255) != 0) continue;
    EtxMetrics m{};
    etx_ObjMetrics(o, &m);
    if ((steps & 15) == 0) {
      MplRect r{};
      ETX_ObjGetMer(o, 10, 20, 1.0f, 2.0f, 900, nullptr, &r);
      MplPoint corners[4];
      ETX_ObjGetRect(o, 1, 2, &placement, corners, nullptr);
    }
  }
  etx_GatherText(root, nullptr, 0);
  ETX_SrcDestroy(source);
  return 0;
}
