// Fuzz target of the formatted text engine's token source: token arrays
// from the input bytes are appended in batches (delays on or off), the rest
// handed to a delayed object when one appears, flushed, walked to the end,
// measured and queried, and released. Input starting with '{' is RTF and
// goes through the office readers' tokenizer; other input is read as
// tokens:
//   byte 0: bit 0 delays on, bit 1 limited source
//   then records: 0xFF ends a batch; else two bytes id (big-endian, mod
//   707), then for text (706) one length byte and the bytes, for bin a
//   32-bit count and one length byte of data bytes, else a 16-bit parameter.
// Every batch is a fresh copy freed at the next read, as a reader's buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "tarvex08.h"
#include "tarvex09.h"
#include "tarvex22.h"

namespace {

struct Batch {
  std::vector<Token> tokens;
  std::deque<std::string> bytes;
  std::vector<int32_t> owned;  // per token: its entry in bytes, or -1
  void add(const Token& t, int32_t byteIndex = -1) {
    tokens.push_back(t);
    owned.push_back(byteIndex);
  }
  int32_t keep(const char* p, size_t n) {
    bytes.emplace_back(p, n);
    return static_cast<int32_t>(bytes.size() - 1);
  }
};

struct Feed {
  std::vector<Batch> batches;
  size_t next = 0;
  std::unique_ptr<Batch> current;
};

// A fresh copy of a batch whose texts live in the copy.
std::unique_ptr<Batch> copyOf(const Batch& b) {
  auto c = std::make_unique<Batch>();
  c->tokens = b.tokens;
  c->owned = b.owned;
  c->bytes = b.bytes;
  for (size_t k = 0; k < c->tokens.size(); ++k)
    if (c->owned[k] >= 0) c->tokens[k].text = c->bytes[static_cast<size_t>(c->owned[k])].data();
  return c;
}

int32_t readTokens(void* state, Token** tokens, int16_t* count) {
  auto* f = static_cast<Feed*>(state);
  f->current.reset();
  if (f->next >= f->batches.size()) {
    *tokens = nullptr;
    *count = 0;
    return 1;
  }
  f->current = copyOf(f->batches[f->next++]);
  *tokens = f->current->tokens.data();
  *count = static_cast<int16_t>(f->current->tokens.size());
  return 0;
}

void destroyFeed(void* state) { delete static_cast<Feed*>(state); }

void parseTokens(const uint8_t* d, size_t n, Feed& feed) {
  Batch b;
  size_t i = 0;
  auto flush = [&] {
    if (!b.tokens.empty()) feed.batches.push_back(std::move(b));
    b = Batch{};
  };
  while (i < n && feed.batches.size() < 4096) {
    if (d[i] == 0xFF) {
      ++i;
      flush();
      continue;
    }
    if (i + 2 > n) break;
    Token t{};
    t.id = ((static_cast<uint32_t>(d[i]) << 8) | d[i + 1]) % CW_COUNT;
    t.record = efl_RtfGetControlWord(t.id);
    i += 2;
    if (t.id == CW_TEXT) {
      const size_t len = i < n ? d[i++] : 0;
      const size_t take = len < n - i ? len : n - i;
      const int32_t at = b.keep(reinterpret_cast<const char*>(d + i), take);
      t.text = b.bytes.back().data();
      t.size.word.length = static_cast<uint16_t>(take);
      i += take;
      b.add(t, at);
      if (b.tokens.size() >= 4000) flush();
      continue;
    } else if (t.id == CW_bin) {
      uint32_t count = 0;
      for (int k = 0; k < 4 && i < n; ++k) count = count << 8 | d[i++];
      t.size.count = count;
      t.text = "bin";
      b.add(t);
      const size_t len = i < n ? d[i++] : 0;
      const size_t take = len < n - i ? len : n - i;
      const int32_t at = b.keep(reinterpret_cast<const char*>(d + i), take);
      t.text = b.bytes.back().data();
      t.size.count = static_cast<uint32_t>(take);
      i += take;
      b.add(t, at);
      if (b.tokens.size() >= 4000) flush();
      continue;
    } else {
      const uint16_t p = i + 1 < n ? static_cast<uint16_t>(d[i] << 8 | d[i + 1]) : 0;
      i += 2;
      t.size.word.parameter = static_cast<int16_t>(p);
    }
    b.add(t);
    if (b.tokens.size() >= 4000) flush();
  }
  flush();
}

void parseRtf(const uint8_t* d, size_t n, Feed& feed) {
  Stream* s = nullptr;
  if (FLR_OpenMemory(d, FLR_MODE_READ, static_cast<uint32_t>(n), &s) != 0) return;
  RtfSource* src = efl_RtfSrcCreate(s, nullptr, EFL_BYTE_LIMIT);
  FLR_Close(s);
  if (src == nullptr) return;
  uint32_t binLeft = 0;
  for (int guard = 0; guard < 100000; ++guard) {
    Token* tokens = nullptr;
    int16_t count = 0;
    const int32_t end = efl_RtfSrcReadTokens(src, &tokens, &count);
    Batch b;
    for (int16_t k = 0; k < count; ++k) {
      Token t = tokens[k];
      int32_t at = -1;
      if (t.id != CW_bin) binLeft = 0;  // data follows its announcement at once
      if (t.id == CW_TEXT && t.text != nullptr) {
        at = b.keep(t.text, t.size.word.length);
        t.text = b.bytes.back().data();
      } else if (t.id == CW_bin && binLeft == 0) {
        binLeft = t.size.count;
        t.text = "bin";
      } else if (t.id == CW_bin && t.text != nullptr) {
        const uint32_t take = t.size.count < binLeft ? t.size.count : binLeft;
        at = b.keep(t.text, take);
        t.text = b.bytes.back().data();
        t.size.count = take;
        binLeft -= take;
      }
      b.add(t, at);
    }
    if (!b.tokens.empty()) feed.batches.push_back(std::move(b));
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
  bool handed = false;
  for (;;) {
    Token* tokens = nullptr;
    int16_t count = 0;
    const int32_t end = readTokens(feed, &tokens, &count);
    if (count > 0) ETX_SrcAppendTokens(source, tokens, count);
    if (DelayObject* d = ETX_SrcQueryDelay(source)) {
      ETX_SrcCreateDelayObjB(readTokens, destroyFeed, feed, source, d);
      handed = true;
      break;
    }
    if (end != 0) break;
  }
  if (!handed) {
    ETX_SrcAppendTokens(source, nullptr, 0);
    destroyFeed(feed);
  }
  // Walk (reading the rest), query and measure every object.
  void* root = etx_SrcRoot(source);
  const FtxtPlacement placement{100, 200, 1.5f, 0.5f, 450};
  int steps = 0;
  for (void* o = etx_ObjNext(root); o != nullptr && steps < 200000; o = etx_ObjNext(o), ++steps) {
    int32_t length = 0;
    ETX_ObjQueryText(o, &length);
    // Measuring reads fonts: the first objects and a sample of the rest.
    if (steps >= 64 && (steps & 63) != 0) continue;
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
