/* Six-bit text: any bytes stored as printable lines. Three bytes make a
 * 24-bit number written as four characters of a 64-character alphabet,
 * 76 characters a line, lines joined by "?" CR LF "?", and the text ends
 * with "0000000000*". The reader skips "?" sequences, ends at "*" and takes
 * any other character outside the alphabet as 0. One reader and one writer
 * at a time, each with a 2048-byte block. */
#include <array>
#include <cstring>
#include <vector>

#include "tarvex22.h"

namespace {

constexpr size_t kBlockSize = 2048;
constexpr size_t kFlushAt = 1970;   // the block is written once it holds this much
constexpr int kLineChars = 76;      // 19 groups of four characters
constexpr char kLineBreak[4] = {'?', '\r', '\n', '?'};
constexpr char kTrailer[] = "0000000000*";
constexpr uint8_t kSkip = '?';
constexpr uint8_t kEnd = '*';

constexpr char encodeValue(int v) {
  if (v <= 26) return static_cast<char>(64 + v);   // '@', 'A'..'Z'
  if (v <= 30) return static_cast<char>(32 + v);   // ';' '<' '=' '>'
  if (v <= 58) return static_cast<char>(64 + v);   // '_' '`' 'a'..'z'
  return static_cast<char>(v - 16);                // '+' ',' '-' '.' '/'
}

constexpr std::array<char, 64> kEncode = [] {
  std::array<char, 64> t{};
  for (int v = 0; v < 64; ++v) t[v] = encodeValue(v);
  return t;
}();

// Values of the 256 byte codes: alphabet characters give their value, a code
// of 128 or more its low 6 bits, anything else 0.
constexpr std::array<uint8_t, 256> kDecode = [] {
  std::array<uint8_t, 256> t{};
  for (int c = 128; c < 256; ++c) t[c] = static_cast<uint8_t>(c & 63);
  for (int v = 0; v < 64; ++v) t[static_cast<uint8_t>(kEncode[v])] = static_cast<uint8_t>(v);
  return t;
}();

struct Reader {
  std::vector<uint8_t> block;  // allocated by the initialisation, freed by the close
  size_t index = 0;
  size_t filled = 0;
  bool active = false;         // initialised and not closed
  bool ended = false;          // "*" (or the end of the stream) was met
  uint8_t held[2] = {};        // decoded bytes not yet delivered, oldest first
  int heldCount = 0;
};

struct Writer {
  std::vector<char> block;     // allocated once, kept for the process
  size_t fill = 0;
  bool active = false;
  uint8_t carry[2] = {};
  int carryCount = 0;
  int lineChars = 0;
  bool failed = false;         // a block write failed since the initialisation
};

struct SixBitState {
  Reader reader;
  Writer writer;
};

SixBitState& state() {
  static SixBitState s;
  return s;
}

// ---- reading ----

// The next input character; the end of the stream (or a failed read) reads
// as "*", so that it ends the data.
uint8_t nextChar(Reader& r, Stream* stream) {
  if (r.index >= r.filled) {
    const int32_t n = stream ? FLR_Read(stream, r.block.data(), kBlockSize) : -1;
    size_t got = n > 0 ? static_cast<size_t>(n) : 0;
    if (got < kBlockSize) r.block[got++] = kEnd;
    r.filled = got;
    r.index = 0;
  }
  return r.block[r.index++];
}

// The value of the next data character, skipping "?" sequences: "??" is
// skipped whole, otherwise everything up to and including the next "?". A
// "*" ends the data, also inside a skipped sequence, so a damaged text
// cannot make the reader run past the end of its stream.
uint8_t nextValue(Reader& r, Stream* stream) {
  for (;;) {
    uint8_t c = nextChar(r, stream);
    if (c == kSkip) {
      c = nextChar(r, stream);
      if (c == kSkip) continue;
      while (c != kSkip && c != kEnd) c = nextChar(r, stream);
      if (c == kSkip) continue;
    }
    if (c == kEnd) {
      r.ended = true;
      return 0;
    }
    return kDecode[c];
  }
}

// Decodes one group of four characters into three bytes; false when the
// data has ended and the group holds nothing.
bool decodeGroup(Reader& r, Stream* stream, uint8_t out[3]) {
  uint32_t value = 0;
  bool any = false;
  for (int k = 0; k < 4; ++k) {
    uint8_t v = r.ended ? 0 : nextValue(r, stream);
    any = any || v != 0;
    value = (value << 6) | v;
  }
  if (r.ended && !any) return false;
  out[0] = static_cast<uint8_t>(value >> 16);
  out[1] = static_cast<uint8_t>(value >> 8);
  out[2] = static_cast<uint8_t>(value);
  return true;
}

// ---- writing ----

bool flush(Writer& w, Stream* stream) {
  if (w.fill == 0) return true;
  const bool ok = stream && FLR_Write(stream, w.block.data(), static_cast<uint32_t>(w.fill)) ==
                                static_cast<int32_t>(w.fill);
  w.fill = 0;
  if (!ok) w.failed = true;
  return ok;
}

void append(Writer& w, const char* text, size_t n) {
  std::memcpy(w.block.data() + w.fill, text, n);
  w.fill += n;
}

void putGroup(Writer& w, Stream* stream, uint8_t b0, uint8_t b1, uint8_t b2) {
  const uint32_t n = (static_cast<uint32_t>(b0) << 16) | (static_cast<uint32_t>(b1) << 8) | b2;
  const char chars[4] = {kEncode[(n >> 18) & 63], kEncode[(n >> 12) & 63], kEncode[(n >> 6) & 63],
                         kEncode[n & 63]};
  append(w, chars, 4);
  w.lineChars += 4;
  if (w.lineChars == kLineChars) {
    append(w, kLineBreak, sizeof kLineBreak);
    w.lineChars = 0;
    if (w.fill >= kFlushAt) flush(w, stream);
  }
}

}  // namespace

extern "C" {

TARVEX_API int FLR_InitS6Read(void) {
  Reader& r = state().reader;
  if (r.block.size() != kBlockSize) r.block.assign(kBlockSize, 0);
  r.index = r.filled = 0;
  r.active = true;
  r.ended = false;
  r.heldCount = 0;
  return 0;
}

TARVEX_API int32_t FLR_S6Read(Stream* stream, void* buffer, int32_t count) {
  Reader& r = state().reader;
  if (!r.active || (count > 0 && !buffer)) return -1;
  auto* out = static_cast<uint8_t*>(buffer);
  int32_t delivered = 0;
  // Held bytes first, the older first.
  while (delivered < count && r.heldCount > 0) {
    out[delivered++] = r.held[0];
    r.held[0] = r.held[1];
    --r.heldCount;
  }
  uint8_t group[3];
  while (delivered < count) {
    if (!decodeGroup(r, stream, group)) break;
    const int32_t wanted = count - delivered;
    if (wanted >= 3) {
      std::memcpy(out + delivered, group, 3);
      delivered += 3;
    } else {
      std::memcpy(out + delivered, group, static_cast<size_t>(wanted));
      delivered += wanted;
      r.heldCount = 3 - wanted;
      std::memcpy(r.held, group + wanted, static_cast<size_t>(r.heldCount));
    }
  }
  return delivered;
}

TARVEX_API int FLR_S6CloseRead(void) {
  Reader& r = state().reader;
  std::vector<uint8_t>().swap(r.block);
  r = Reader{};
  return 0;
}

TARVEX_API int FLR_InitS6Write(void) {
  Writer& w = state().writer;
  if (w.block.size() != kBlockSize) w.block.assign(kBlockSize, 0);
  w.fill = 0;
  w.carryCount = 0;
  w.lineChars = 0;
  w.failed = false;
  w.active = true;
  return 0;
}

TARVEX_API int32_t FLR_S6Write(Stream* stream, const void* data, int32_t count) {
  Writer& w = state().writer;
  if (!w.active || count < 0 || (count > 0 && !data)) return -1;
  const auto* in = static_cast<const uint8_t*>(data);
  const bool failedBefore = w.failed;
  int32_t at = 0;
  // The first group takes the carried bytes and the first new ones.
  if (w.carryCount > 0 && w.carryCount + count >= 3) {
    uint8_t g[3];
    int k = 0;
    for (; k < w.carryCount; ++k) g[k] = w.carry[k];
    for (; k < 3; ++k) g[k] = in[at++];
    w.carryCount = 0;
    putGroup(w, stream, g[0], g[1], g[2]);
  }
  for (; count - at >= 3; at += 3) putGroup(w, stream, in[at], in[at + 1], in[at + 2]);
  // The rest is carried to the next call.
  while (at < count) w.carry[w.carryCount++] = in[at++];
  // A block that could not be written is reported to this caller.
  return (!failedBefore && w.failed) ? -1 : count;
}

TARVEX_API int32_t FLR_S6Close(Stream* stream) {
  Writer& w = state().writer;
  if (!w.active) return -1;
  if (w.carryCount > 0) {
    uint8_t g[3] = {0, 0, 0};
    for (int k = 0; k < w.carryCount; ++k) g[k] = w.carry[k];
    w.carryCount = 0;
    putGroup(w, stream, g[0], g[1], g[2]);
  }
  append(w, kLineBreak, sizeof kLineBreak);
  w.lineChars = 0;
  flush(w, stream);
  const int32_t n = stream ? FLR_Write(stream, kTrailer, sizeof kTrailer - 1) : -1;
  const bool failed = w.failed || n != static_cast<int32_t>(sizeof kTrailer - 1);
  w.active = false;
  w.failed = false;
  return failed ? -1 : n;
}

}  // extern "C"
