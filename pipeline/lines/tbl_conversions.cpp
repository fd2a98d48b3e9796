// Conversions between packed bilevel lines (MSB) and transition lines
// (TBL): MSB to TBL (also as a plain function for the paste builders and
// the run-length decoders), TBL to MSB, TBL to 8-bit grey, and doubling of
// TBL lines in both directions.
#include <algorithm>
#include <array>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "line_stage.h"

namespace {

constexpr uint32_t kMsbToTblBuffer = 64000;

// MSB to transitions, 64 pixels at a time: a pixel that differs from its left
// neighbour (the first from the running colour) starts a new run. Answers
// the entries written, or -1 when more than maxEntries would be written.
// Entries beyond limit (changes in the padding bits) are never written, so
// at most limit entries are.
int64_t msbToTbl(const uint8_t* msb, uint8_t* tbl, int32_t limit, uint32_t maxEntries) {
  if (limit < 1) return 0;
  const uint32_t last = static_cast<uint32_t>(limit);
  const uint32_t bytes = (last - 1 + 7) / 8;
  uint32_t count = 0;
  uint64_t colour = 0;  // 0 white, 1 black
  uint32_t column = 1;
  uint32_t i = 0;
  bool past = false;  // a change beyond limit was met: the rest is padding
  auto emit = [&](uint64_t diff) -> bool {
    while (diff != 0) {
      const int lead = std::countl_zero(diff);
      const uint32_t at = column + static_cast<uint32_t>(lead);
      if (at > last) {
        past = true;
        return true;
      }
      if (count >= maxEntries) return false;
      trl::setEntry(tbl, count++, static_cast<uint16_t>(at));
      diff &= ~(uint64_t{1} << (63 - lead));
    }
    return true;
  };
  for (; i + 8 <= bytes && !past; i += 8, column += 64) {
    uint64_t word;
    std::memcpy(&word, msb + i, 8);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    if (word == (0 - colour)) continue;  // a whole word of the running colour
    const uint64_t diff = word ^ ((word >> 1) | (colour << 63));
    if (diff != 0 && !emit(diff)) return -1;
    colour = word & 1;
  }
  for (; i < bytes && !past; ++i, column += 8) {
    const uint64_t byte = msb[i];
    const uint64_t diff = (byte ^ ((byte >> 1) | (colour << 7))) << 56;
    if (diff != 0 && !emit(diff)) return -1;
    colour = byte & 1;
  }
  return count;
}

// Sets the pixels [from, to) (0-based) of a packed line.
void setRun(uint8_t* line, uint32_t from, uint32_t to) {
  if (to <= from) return;
  uint32_t first = from >> 3;
  const uint32_t last = (to - 1) >> 3;
  const uint8_t head = static_cast<uint8_t>(0xFFu >> (from & 7));
  const uint8_t tail = static_cast<uint8_t>(0xFFu << (7 - ((to - 1) & 7)));
  if (first == last) {
    line[first] |= head & tail;
    return;
  }
  line[first++] |= head;
  if (last > first) std::memset(line + first, 0xFF, last - first);
  line[last] |= tail;
}

// ---- MSB to TBL ----

struct MsbToTblCtx {
  uint32_t width = 0;
  uint32_t lineBytes = 0;
  uint8_t* padded = nullptr;  // a short input line, completed with white
};

int msbToTblStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<MsbToTblCtx*>(context);
  if (message == ICL_MSG_CLOSE) RMM_Free(c->padded);  // the frame frees the context
  return trl::lineStage<trl::OtherMessage::kForward>(pipe, c, message, [c](TransBuffer* in, TransBuffer* out) {
    const uint8_t* line = in->data;
    if (in->length < c->lineBytes) {
      std::memset(c->padded, 0, c->lineBytes);
      if (in->length != 0) std::memcpy(c->padded, in->data, in->length);
      line = c->padded;
    }
    const uint32_t limit = c->width + 1;
    // Padding bits may add a few entries beyond the width before they are
    // dropped; more than that means the line is over the limit.
    const int64_t n = msbToTbl(line, out->data, static_cast<int32_t>(limit), TRL_TBL_MAX_TRANSITIONS + 8);
    if (n < 0 || n > TRL_TBL_MAX_TRANSITIONS) return ICL_ERROR;
    uint32_t count = static_cast<uint32_t>(n);
    count = trl::terminateLine(out->data, count, static_cast<uint16_t>(limit), 3);
    out->length = 2 * count;
    return 0;
  });
}

// ---- TBL to MSB ----

struct TblToMsbCtx {
  uint32_t width = 0;
  uint32_t lineBytes = 0;
};

// ORs a mask of 64 pixels (first pixel in bit 63) into word i of a packed
// line, whose first pixel is the most significant bit of its first byte.
inline void orWord(uint8_t* line, uint32_t i, uint64_t mask) {
  if constexpr (std::endian::native == std::endian::little) mask = __builtin_bswap64(mask);
  uint64_t v;
  std::memcpy(&v, line + 8 * static_cast<size_t>(i), 8);
  v |= mask;
  std::memcpy(line + 8 * static_cast<size_t>(i), &v, 8);
}

// Paints the black runs of a transition line into a packed line, 64 pixels
// at a time, on a line cleared in one pass. Runs in any order and
// overlapping ones (the line is their union) are ORed into the one or two
// words they start and end in, and the words between are filled.
void paintAnyOrder(const TransBuffer* in, uint8_t* line, uint32_t width, uint32_t words) {
  const uint32_t pairs = in->length / 4;
  std::memset(line, 0, 8 * static_cast<size_t>(words));
  for (uint32_t p = 0; p < pairs; ++p) {
    const uint32_t a = trl::getEntry(in->data, 2 * p);
    if (a > width) break;  // the terminators never paint
    const uint32_t b = std::min<uint32_t>(trl::getEntry(in->data, 2 * p + 1), width + 1);
    if (b <= a || a < 1) continue;
    const uint32_t from = a - 1;
    const uint32_t last = b - 2;  // last black pixel
    const uint32_t ws = from >> 6;
    const uint32_t we = last >> 6;
    const uint64_t head = ~uint64_t{0} >> (from & 63);
    const uint64_t tail = ~uint64_t{0} << (63 - (last & 63));
    if (we == ws) {
      orWord(line, ws, head & tail);
      continue;
    }
    orWord(line, ws, head);
    orWord(line, we, tail);
    if (we > ws + 1) std::memset(line + 8 * static_cast<size_t>(ws + 1), 0xFF, 8 * static_cast<size_t>(we - ws - 1));
  }
}

// Stores a mask of 64 pixels (first pixel in bit 63) as word i of a packed
// line.
inline void storeWord(uint8_t* line, uint32_t i, uint64_t mask) {
  if constexpr (std::endian::native == std::endian::little) mask = __builtin_bswap64(mask);
  std::memcpy(line + 8 * static_cast<size_t>(i), &mask, 8);
}

// The same for the usual line, whose runs come from left to right: the
// pixels of the word in progress are gathered in a register and the word is
// stored after each run, without loading it. On dense lines (specks,
// dither) many runs fall into one word, and none of them waits for the
// store of the run before. The only branch that varies with the data is
// whether a run stays inside one word, which on dense lines it nearly
// always does. A run that starts in a word left of the word in progress
// sends the line to paintAnyOrder. The words cover the line rounded up to
// 8 bytes, so the buffer must hold that much.
void paintRunWords(const TransBuffer* in, uint8_t* line, uint32_t width, uint32_t words) {
  const uint32_t pairs = in->length / 4;
  std::memset(line, 0, 8 * static_cast<size_t>(words));
  uint32_t word = 0;  // the word in progress, whose pixels are in bits
  uint64_t bits = 0;
  for (uint32_t p = 0; p < pairs; ++p) {
    const uint32_t a = trl::getEntry(in->data, 2 * p);
    if (a > width) break;  // the terminators never paint
    const uint32_t b = std::min<uint32_t>(trl::getEntry(in->data, 2 * p + 1), width + 1);
    if (b <= a || a < 1) continue;
    const uint32_t from = a - 1;
    const uint32_t last = b - 2;  // last black pixel
    const uint32_t ws = from >> 6;
    const uint32_t we = last >> 6;
    if (ws < word) [[unlikely]] {
      paintAnyOrder(in, line, width, words);
      return;
    }
    const uint64_t head = ~uint64_t{0} >> (from & 63);
    const uint64_t tail = ~uint64_t{0} << (63 - (last & 63));
    bits = ws == word ? bits : 0;
    word = ws;
    if (we == ws) {
      bits |= head & tail;
      storeWord(line, ws, bits);
      continue;
    }
    storeWord(line, ws, bits | head);
    if (we > ws + 1) std::memset(line + 8 * static_cast<size_t>(ws + 1), 0xFF, 8 * static_cast<size_t>(we - ws - 1));
    word = we;
    bits = tail;
    storeWord(line, we, bits);
  }
}

// For a transition at pixel k (0 to 63) of a word, the mask of the pixels
// k to 63 of that word, in the order the word is stored in a packed line.
constexpr std::array<uint64_t, 64> kFromPixel = [] {
  std::array<uint64_t, 64> masks{};
  for (uint32_t k = 0; k < 64; ++k) {
    const uint64_t mask = ~uint64_t{0} >> k;  // first pixel in bit 63
    masks[k] = std::endian::native == std::endian::little ? __builtin_bswap64(mask) : mask;
  }
  return masks;
}();

// The bit of a stored word that holds its last pixel.
constexpr uint32_t kLastPixelBit = std::endian::native == std::endian::little ? 56 : 0;

// Paints a line whose entries never decrease (the usual line) at a cost that
// does not grow with the runs inside a word. A first pass XORs, for every
// transition, the mask of the pixels from the transition to the end of its
// word into that word (so that equal entries cancel): each word then holds
// its pixels as if it started white, whatever the length of the runs. A
// second pass gives each word the colour the word before ended in; words
// without a transition take that colour whole. Answers false, with the
// line overwritten, at an entry smaller than the one before or at a run
// starting at 0; the caller paints such a line again by runs.
bool paintToggleWords(const TransBuffer* in, uint8_t* line, uint32_t width, uint32_t words) {
  const uint32_t entries = in->length / 4 * 2;
  std::memset(line, 0, 8 * static_cast<size_t>(words));
  size_t word = 0;    // the word in progress
  uint64_t bits = 0;  // its pixels so far
  const auto toggle = [line, &word, &bits](size_t pixel) {
    const size_t w = pixel >> 6;
    const uint64_t mask = kFromPixel[pixel & 63];
    bits = w == word ? bits ^ mask : mask;  // a conditional move: where words change is data
    word = w;
    std::memcpy(line + 8 * w, &bits, 8);
  };
  size_t previous = 1;
  uint32_t i = 0;
  const uint8_t* data = in->data;  // read once: the stores below may alias it for all the compiler knows
  const auto e = [data](size_t k) -> size_t { return trl::getEntry(data, static_cast<uint32_t>(k)); };
#if defined(__SSE2__)
  // Sixteen entries at a time (eight whole runs) with one test for all:
  // each at least the one before it (the first at least 1), and the last
  // eight (so all sixteen, in order) none past the width. Saturating
  // differences are zero exactly there. The loads read entries i to i + 15,
  // inside the line's entries; an entry at most the width paints a word
  // below (width - 1) / 64 + 1, inside the line's words.
  {
    const __m128i limit = _mm_set1_epi16(static_cast<int16_t>(std::min<uint32_t>(width, 0xFFFF)));
    __m128i before = _mm_cvtsi32_si128(1);  // the entry before the sixteen, in the low lane
    for (; i + 16 <= entries; i += 16) {
      const auto* at = reinterpret_cast<const __m128i*>(data + 2 * static_cast<size_t>(i));
      const __m128i low = _mm_loadu_si128(at);
      const __m128i high = _mm_loadu_si128(at + 1);
      const __m128i lowPrior = _mm_or_si128(_mm_slli_si128(low, 2), before);
      const __m128i highPrior = _mm_or_si128(_mm_slli_si128(high, 2), _mm_srli_si128(low, 14));
      const __m128i over = _mm_or_si128(_mm_or_si128(_mm_subs_epu16(lowPrior, low), _mm_subs_epu16(highPrior, high)),
                                        _mm_subs_epu16(high, limit));
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(over, _mm_setzero_si128())) != 0xFFFF) break;
      for (uint32_t k = 0; k < 16; ++k) toggle(e(i + k) - 1);
      before = _mm_srli_si128(high, 14);
    }
    if (i != 0) previous = e(i - 1);
  }
#endif
  // Whole runs inside the line, in order, with one test each (the entries
  // are below 2^16 and the width below 2^32, so as 64-bit numbers a
  // difference below is negative exactly when two entries are out of order
  // or the last is past the width); the rest (the run at the line's end,
  // the terminators, disorder) entry by entry.
  for (; i + 2 <= entries; i += 2) {
    const size_t a = e(i);
    const size_t b = e(i + 1);
    if (static_cast<int64_t>((a - previous) | (b - a) | (size_t{width} - b)) < 0) break;
    previous = b;
    toggle(a - 1);
    toggle(b - 1);
  }
  for (; i < entries; ++i) {
    const uint32_t e = trl::getEntry(data, i);
    if (e > width) break;  // the terminators, or the end of a run past the line
    if (e < previous) [[unlikely]]
      return false;
    previous = e;
    toggle(e - 1);
  }
  // A run cut by the line's end ends after its last pixel, which is only in
  // a word of the line when the width is not a whole number of words. The
  // next run must start past the line too, as it does in order.
  if ((i & 1) != 0 && i + 1 < entries && trl::getEntry(data, i + 1) <= width) return false;
  if ((i & 1) != 0 && width < 64 * words) {
    uint8_t* at = line + 8 * static_cast<size_t>(width >> 6);
    uint64_t v;
    std::memcpy(&v, at, 8);
    v ^= kFromPixel[width & 63];
    std::memcpy(at, &v, 8);
  }
  // A word's own transitions turn the colour at its end when their number
  // is odd, which its last pixel as painted from white tells: the colour
  // passes from word to word through one XOR.
  uint64_t colour = 0;  // all ones when the word starts black
  uint32_t k = 0;
#if defined(__SSE2__)
  // Four, then two words at a time (k + 4 or k + 2 <= words: inside the
  // line's words): the second word of a pair starts in the first's colour
  // turned by the first's turn, and both turns pass on to the next pair.
  if constexpr (std::endian::native == std::endian::little) {
    __m128i colours = _mm_setzero_si128();  // the colour of the next word, in both lanes
    // Each word's last pixel (bit 56) moved to bit 63 and spread over the word.
    const auto turns = [](__m128i x) {
      return _mm_shuffle_epi32(_mm_srai_epi32(_mm_slli_epi64(x, 63 - kLastPixelBit), 31), 0xF5);
    };
    for (; k + 4 <= words; k += 4) {
      auto* at = reinterpret_cast<__m128i*>(line + 8 * static_cast<size_t>(k));
      const __m128i x = _mm_loadu_si128(at);
      const __m128i y = _mm_loadu_si128(at + 1);
      const __m128i tx = turns(x);
      const __m128i ty = turns(y);
      const __m128i bothX = _mm_xor_si128(tx, _mm_shuffle_epi32(tx, 0x4E));
      const __m128i bothY = _mm_xor_si128(ty, _mm_shuffle_epi32(ty, 0x4E));
      _mm_storeu_si128(at, _mm_xor_si128(_mm_xor_si128(x, colours), _mm_slli_si128(tx, 8)));
      _mm_storeu_si128(at + 1, _mm_xor_si128(_mm_xor_si128(y, _mm_xor_si128(colours, bothX)), _mm_slli_si128(ty, 8)));
      colours = _mm_xor_si128(colours, _mm_xor_si128(bothX, bothY));
    }
    for (; k + 2 <= words; k += 2) {
      auto* at = reinterpret_cast<__m128i*>(line + 8 * static_cast<size_t>(k));
      const __m128i x = _mm_loadu_si128(at);
      const __m128i turn = turns(x);
      _mm_storeu_si128(at, _mm_xor_si128(_mm_xor_si128(x, colours), _mm_slli_si128(turn, 8)));
      colours = _mm_xor_si128(colours, _mm_xor_si128(turn, _mm_shuffle_epi32(turn, 0x4E)));
    }
    colour = static_cast<uint64_t>(_mm_cvtsi128_si64(colours));
  }
#endif
  for (; k < words; ++k) {
    uint8_t* at = line + 8 * static_cast<size_t>(k);
    uint64_t x;
    std::memcpy(&x, at, 8);
    const uint64_t turn = 0 - ((x >> kLastPixelBit) & 1);
    x ^= colour;
    colour ^= turn;
    std::memcpy(at, &x, 8);
  }
  return true;
}

// Paints a line of entries that never decrease, as the CCITT decoder
// delivers them (strictly increasing, then the terminators), with no pass
// over the words after the transitions: the entry's index tells the colour
// before it (black after an odd number of entries), so a transition in a
// new word starts that word from the colour, and a black run that covers
// whole words fills them (the line was cleared to white). Equal entries
// cancel as in paintToggleWords. The last of the count entries must lie
// past the width. An entry smaller than the one before it, or a run
// starting at 0, answers false, with the line overwritten but every write
// inside it; the caller paints such a line again by runs.
bool paintOrderedWords(const uint8_t* data, uint32_t count, uint8_t* line, uint32_t width, uint32_t words) {
  const auto e = [data](size_t i) -> uint32_t { return trl::getEntry(data, static_cast<uint32_t>(i)); };
  std::memset(line, 0, 8 * static_cast<size_t>(words));
  size_t word = 0;    // the word in progress
  uint64_t bits = 0;  // its pixels so far
  const auto store = [line](size_t w, uint64_t v) { std::memcpy(line + 8 * w, &v, 8); };
  const auto startRun = [&](size_t pixel) {
    const size_t w = pixel >> 6;
    bits = w == word ? bits : 0;  // a conditional move: where words change is data
    word = w;
    bits ^= kFromPixel[pixel & 63];
    store(w, bits);
  };
  const uint64_t black = ~uint64_t{0};
  size_t previous = 1;
  size_t i = 0;
  // Whole runs inside the line, in order, with one test each.
  for (; i + 2 <= count; i += 2) {
    const size_t a = e(i);
    const size_t b = e(i + 1);
    if ((b > width) | (a < previous) | (b < a)) break;
    previous = b;
    startRun(a - 1);
    const size_t w = (b - 1) >> 6;
    if (w > word + 1) [[unlikely]]  // a black run over whole words
      std::memset(line + 8 * (word + 1), 0xFF, 8 * (w - word - 1));
    bits = w == word ? bits : black;
    word = w;
    bits ^= kFromPixel[(b - 1) & 63];
    store(w, bits);
  }
  // The entry that ends the line: past the width (the last of the count is),
  // or a run's start inside the line whose end is past it (a run ending
  // before its start, or one more run after it, is disorder).
  if (i >= count || e(i) > width) return true;
  if (e(i) < previous || e(i + 1) <= width || (i + 2 < count && e(i + 2) <= width)) return false;
  // Black from the run's start to the line's end: the words after its
  // word, and none of the padding pixels past the width.
  startRun(e(i) - 1u);
  if (word + 1 < words) std::memset(line + 8 * (word + 1), 0xFF, 8 * (words - word - 1));
  if (width < 64 * words) {
    uint8_t* last = line + 8 * static_cast<size_t>(width >> 6);
    uint64_t v;
    std::memcpy(&v, last, 8);
    v ^= kFromPixel[width & 63];
    std::memcpy(last, &v, 8);
  }
  return true;
}

// Lines with at least one black run in this many words of 64 pixels are
// painted from their transitions, sparser ones run by run: the transitions
// pay a pass over every word of the line (about a cycle a word), which a
// line of a few runs (text, drawings) does not repay.
constexpr uint32_t kWordsPerRun = 4;

// Lines with at most this many entries in two words, whose last entry lies
// past the width (a terminator, as every decoded line has), are painted by
// paintOrderedWords. It spends a little more on each transition than the
// two painters above, and saves paintToggleWords' pass over the words and
// paintRunWords' work on each run; on denser lines (dither, specks) the
// transitions outweigh the pass.
constexpr uint32_t kOrderedEntriesPerTwoWords = 3;

// Paints the black runs of a transition line into a packed line of
// lineBytes bytes; the words cover the line rounded up to 8 bytes, so the
// buffer must hold that much.
void paintLineWords(const TransBuffer* in, uint8_t* line, uint32_t width, uint32_t lineBytes) {
  const uint32_t words = (lineBytes + 7) / 8;
  const uint32_t count = in->length / 2;
  if (2 * uint64_t{count} <= uint64_t{kOrderedEntriesPerTwoWords} * words && count > 0 &&
      trl::getEntry(in->data, count - 1) > width &&
      paintOrderedWords(in->data, count, line, width, words))
    return;
  const uint32_t pairs = count / 2;
  if (kWordsPerRun * pairs >= words && paintToggleWords(in, line, width, words)) return;
  paintRunWords(in, line, width, words);
}

int tblToMsbStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<TblToMsbCtx*>(context);
  return trl::lineStage<trl::OtherMessage::kEmptyOutput>(pipe, c, message, [c](TransBuffer* in, TransBuffer* out) {
    uint8_t* line = out->data;
    const uint32_t w = c->width;
    if (out->capacity >= (c->lineBytes + 7) / 8 * 8) {
      paintLineWords(in, line, w, c->lineBytes);
    } else {
      std::memset(line, 0, c->lineBytes);
      const uint32_t pairs = in->length / 4;
      for (uint32_t p = 0; p < pairs; ++p) {
        const uint32_t a = trl::getEntry(in->data, 2 * p);
        if (a > w) break;  // the terminators never paint
        const uint32_t b = std::min<uint32_t>(trl::getEntry(in->data, 2 * p + 1), w + 1);
        if (b > a && a >= 1) setRun(line, a - 1, b - 1);
      }
    }
    out->length = c->lineBytes;
    return 0;
  });
}

// Paints a transition line into the packed line of a TBL-to-MSB node, as
// its stage would on getting the line. Answers false for another node, or
// one whose output buffer does not hold the painter's whole words.
bool paintForNode(Trans* node, const uint16_t* entries, uint32_t count) {
  if (node->function != tblToMsbStage || node->output == nullptr) return false;
  const auto* c = static_cast<const TblToMsbCtx*>(node->context);
  TransBuffer* out = node->output;
  if (out->capacity < (c->lineBytes + 7) / 8 * 8) return false;
  TransBuffer in{};
  in.data = reinterpret_cast<uint8_t*>(const_cast<uint16_t*>(entries));
  in.length = 2 * count;
  paintLineWords(&in, out->data, c->width, c->lineBytes);
  out->length = c->lineBytes;
  node->inputCursor = node->input;
  node->outputCursor = out;
  return true;
}

// ---- TBL to 8-bit ----

struct TblTo8Ctx {
  uint32_t width = 0;
};

int tblTo8Stage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<TblTo8Ctx*>(context);
  return trl::lineStage<trl::OtherMessage::kForward>(pipe, c, message, [c](TransBuffer* in, TransBuffer* out) {
    const uint32_t w = c->width;
    std::memset(out->data, 255, w);
    uint8_t* grey = out->data;
    const bool ordered = trl::forEachBlackRun(in, w, [grey, w](uint32_t a, uint32_t b) {
      if (a >= 1) std::memset(grey + (a - 1), 0, std::min(b, w + 1) - a);
    });
    if (!ordered) return -1;
    out->length = w;
    return 0;
  });
}

// ---- TBL doubling ----

struct TblX2Ctx {
  uint32_t width = 0;
};

int tblX2Stage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<TblX2Ctx*>(context);
  return trl::lineStage<trl::OtherMessage::kEmptyOutput>(pipe, c, message, [c, pipe](TransBuffer* in, TransBuffer* out) {
    const uint32_t w = c->width;
    const uint32_t entries = in->length / 2;
    uint32_t count = 0;
    // Column c covers columns 2c-1 and 2c of the doubled line, so a change at
    // column c becomes a change at 2c-1; a change at the last column is kept.
    for (uint32_t i = 0; i < entries; ++i) {
      const uint32_t t = trl::getEntry(in->data, i);
      if (t > w || t == 0) break;
      if (count >= TRL_TBL_MAX_TRANSITIONS) return ICL_ERROR;
      trl::setEntry(out->data, count++, static_cast<uint16_t>(2 * t - 1));
    }
    count = trl::terminateLine(out->data, count, static_cast<uint16_t>(2 * w + 1), 4);
    out->length = 2 * count;
    // The doubled line goes out twice: this send is the first, the frame's
    // the second.
    return ICL_SendMsg(pipe, ICL_MSG_DATA);
  });
}

}  // namespace

bool trl::paintPackedFor(Trans* node, const uint16_t* entries, uint32_t count) {
  return node != nullptr && paintForNode(node, entries, count);
}

TARVEX_API int TRL_MSB_to_TBL(const uint8_t* msb, uint16_t* tbl, int32_t limit) {
  if (msb == nullptr || tbl == nullptr || limit < 1) return 0;
  // Changes are at columns 1 to limit: at most limit entries.
  return static_cast<int>(msbToTbl(msb, reinterpret_cast<uint8_t*>(tbl), limit, static_cast<uint32_t>(limit)));
}

TARVEX_API int TRL_OpenMSBtoTBL(PipeLine* pipe, uint16_t width) {
  auto* c = trl::newContext<MsbToTblCtx>();
  if (c == nullptr) return -1;
  c->width = width;
  c->lineBytes = (width + 7u) / 8u;
  c->padded = static_cast<uint8_t*>(RMM_CallocName(1, c->lineBytes + 8, "tbl_conversions", __LINE__));
  return trl::addStageWithBuffer(pipe, msbToTblStage, c, c->padded, kMsbToTblBuffer, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenTBLtoMSB(PipeLine* pipe, uint16_t width) {
  auto* c = trl::newContext<TblToMsbCtx>();
  if (c == nullptr) return -1;
  c->width = width;
  c->lineBytes = (width + 7u) / 8u;
  return trl::addStage(pipe, tblToMsbStage, c, c->lineBytes + 10, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenTBLto8BIT(PipeLine* pipe, uint16_t width) {
  return trl::openWidthStage<TblTo8Ctx>(pipe, tblTo8Stage, width, width + 10u, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenTBLx2(PipeLine* pipe, uint16_t width) {
  return trl::openWidthStage<TblX2Ctx>(pipe, tblX2Stage, width, TRL_TBL_BUFFER, ICL_KIND_FILTER3);
}
