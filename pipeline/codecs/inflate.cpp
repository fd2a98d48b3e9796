// The deflate decoder behind the PNG reading stage: a resumable state
// machine for block headers, code length lists and stored blocks, and a
// fast loop for literal, length and distance codes while at least eight
// input bytes and room for a unit remain. Codes are looked up in two-level
// tables built from the code lengths of each block.
#include "inflate.h"
#include "base/tarvex_byteorder.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace tarvex::inflate {

namespace {

// The longest distance a code can give is 24577 + 8191 = 32768, so this much output must stay
// readable behind write_. Output starts at this offset and slide() returns write_ to exactly it,
// so write_ never drops below it and copyMatch() needs no range check on a distance.
constexpr uint32_t kHistory = 32768;
// The window slides back once this much of it is written.
constexpr uint32_t kSlideAt = kHistory + 65536;
// Room past the slide point: one unit, one match and the fast copy's
// eight-byte overshoot.
constexpr uint32_t kWindowSize = kSlideAt + Inflater::kUnit + 512;

// A table entry has its kind in the top byte. For a symbol, bits 16 to 23 hold the code length and
// the low 16 bits the symbol; for a link, they hold the index width of the second-level table and
// its offset in entries. An entry of 0 has neither kind and means no code.
constexpr uint32_t kKindSymbol = 1u << 24;
constexpr uint32_t kKindLink = 2u << 24;
constexpr uint32_t kKindMask = 0xFFu << 24;

// Indexed by symbol - 257; the extra bits are added to the base. Symbol 266 has base 13 and one
// extra bit, so it gives 13 or 14.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The stream lists the lengths of the code length code in this order, so a short list leaves the
// symbols at the end with length 0.
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Huffman codes arrive with their most significant bit first, but the accumulator keeps the
// earliest bit lowest, so a code must be reversed to serve as a table index: 110 becomes 011.
inline uint32_t reverseBits(uint32_t code, int length) {
  uint32_t r = 0;
  for (int i = 0; i < length; ++i) {
    r = (r << 1) | (code & 1);
    code >>= 1;
  }
  return r;
}

// Eight bytes of the stream, the first in the low bits: one load where the
// host is little-endian.
inline uint64_t load64(const uint8_t* p) { return tarvex::bo::getU64(p); }

// Builds the table of a code from its lengths; false for an over-subscribed
// code. Entries that no code reaches stay 0 (no match).
bool buildTable(const uint8_t* lengths, int count, HuffTable& t) {
  // Indexing by length relies on lengths of at most 15, and the arrays below on at most 320
  // symbols and a root of at most 10 bits.
  int perLength[16] = {};
  for (int i = 0; i < count; ++i) ++perLength[lengths[i]];
  perLength[0] = 0;
  // Counts the codes still free at each length: doubled for each further bit, less those used.
  // Below zero, the lengths ask for more codes than exist; a remainder above zero is accepted as
  // an incomplete code.
  int left = 1;
  for (int l = 1; l <= 15; ++l) {
    left = (left << 1) - perLength[l];
    if (left < 0) return false;
  }
  // The first code of each length, shorter codes first. Lengths 2, 1, 3, 3 give first codes 0, 10
  // and 110, so the four symbols get 10, 0, 110 and 111.
  uint32_t next[16] = {};
  uint32_t code = 0;
  for (int l = 1; l <= 15; ++l) {
    code = (code + perLength[l - 1]) << 1;
    next[l] = code;
  }
  const int root = t.rootBits;
  const uint32_t rootSize = 1u << root;
  uint32_t* e = t.entries;
  std::fill(e, e + rootSize, 0u);
  uint16_t reversed[320];
  uint8_t longest[1024] = {};
  for (int s = 0; s < count; ++s) {
    const int l = lengths[s];
    if (l == 0) continue;
    reversed[s] = static_cast<uint16_t>(reverseBits(next[l]++, l));
    // Codes longer than the root share a second-level table with the others that have the same
    // first root bits; its size must suit the longest of them, so that is found before anything is
    // placed.
    if (l > root) {
      uint8_t& m = longest[reversed[s] & (rootSize - 1)];
      m = static_cast<uint8_t>(std::max(static_cast<int>(m), l));
    }
  }
  uint32_t used = rootSize;
  for (uint32_t p = 0; p < rootSize; ++p) {
    if (longest[p] == 0) continue;
    const int subBits = longest[p] - root;
    const uint32_t size = 1u << subBits;
    if (used + size > static_cast<uint32_t>(HuffTable::kMaxEntries)) return false;
    e[p] = kKindLink | (static_cast<uint32_t>(subBits) << 16) | used;
    std::fill(e + used, e + used + size, 0u);
    used += size;
  }
  for (int s = 0; s < count; ++s) {
    const int l = lengths[s];
    if (l == 0) continue;
    const uint32_t entry = kKindSymbol | (static_cast<uint32_t>(l) << 16) | static_cast<uint32_t>(s);
    const uint32_t rev = reversed[s];
    if (l <= root) {
      // The index bits above the code belong to whatever follows it, so the entry is repeated for
      // all their values. With a 7-bit root, a 3-bit code fills 16 of the 128 entries.
      for (uint32_t i = rev; i < rootSize; i += 1u << l) e[i] = entry;
    } else {
      // The root bits select the link; the remaining bits of the code index the second-level
      // table, with the same repetition for shorter codes.
      const uint32_t link = e[rev & (rootSize - 1)];
      const uint32_t base = link & 0xFFFF;
      const uint32_t subSize = 1u << ((link >> 16) & 0xFF);
      for (uint32_t i = rev >> root; i < subSize; i += 1u << (l - root)) e[base + i] = entry;
    }
  }
  return true;
}

// The entry of the code at the low bits of acc (0: no code there).
inline uint32_t lookup(const HuffTable& t, uint64_t acc) {
  uint32_t e = t.entries[acc & ((1u << t.rootBits) - 1)];
  if ((e & kKindMask) == kKindLink)
    e = t.entries[(e & 0xFFFF) + ((acc >> t.rootBits) & ((1u << ((e >> 16) & 0xFF)) - 1))];
  return e;
}

}  // namespace

// A failed allocation leaves a null pointer instead of throwing. The three tables share one block
// owned by lit_.entries, which is why the destructor frees only that one.
Inflater::Inflater() {
  // Only the history before the first byte must read as zeros.
  window_ = new (std::nothrow) uint8_t[kWindowSize];
  if (window_ != nullptr) std::memset(window_, 0, kHistory);
  lit_.entries = new (std::nothrow) uint32_t[3 * HuffTable::kMaxEntries];
  if (lit_.entries != nullptr) {
    dist_.entries = lit_.entries + HuffTable::kMaxEntries;
    clen_.entries = dist_.entries + HuffTable::kMaxEntries;
  }
  // Code length codes have 3-bit lengths, at most 7, so this table never needs a second level.
  clen_.rootBits = 7;
  write_ = sent_ = kHistory;
}

Inflater::~Inflater() {
  delete[] window_;
  delete[] lit_.entries;
}

bool Inflater::copyFrom(const Inflater& other) {
  if (!ok() || !other.ok()) return false;
  if (&other == this) return true;
  // The bytes written so far: the history before them is zeros in both.
  std::memcpy(window_, other.window_, other.write_);
  // Table contents and root widths are copied, never the entries pointers: each object keeps and
  // frees its own block. Links are offsets, so they hold in the copy too.
  std::memcpy(lit_.entries, other.lit_.entries, 3 * sizeof(uint32_t) * HuffTable::kMaxEntries);
  lit_.rootBits = other.lit_.rootBits;
  dist_.rootBits = other.dist_.rootBits;
  clen_.rootBits = other.clen_.rootBits;
  write_ = other.write_;
  sent_ = other.sent_;
  acc_ = other.acc_;
  bits_ = other.bits_;
  state_ = other.state_;
  final_ = other.final_;
  damaged_ = other.damaged_;
  stored_ = other.stored_;
  hlit_ = other.hlit_;
  hdist_ = other.hdist_;
  hclen_ = other.hclen_;
  listed_ = other.listed_;
  length_ = other.length_;
  std::memcpy(lengths_, other.lengths_, sizeof lengths_);
  return true;
}

// Tops the accumulator up from the input; true when n bits are at hand.
inline bool Inflater::need(int n, const uint8_t** in, const uint8_t* end) {
  while (bits_ <= 56 && *in < end) {
    acc_ |= static_cast<uint64_t>(*(*in)++) << bits_;
    bits_ += 8;
  }
  return bits_ >= n;
}

inline uint32_t Inflater::take(int n) {
  const uint32_t v = static_cast<uint32_t>(acc_ & ((uint64_t{1} << n) - 1));
  acc_ >>= n;
  bits_ -= n;
  return v;
}

// Peeks the next code; false when more input is needed (symbol -1: the
// bits at hand match no code).
bool Inflater::decodeSymbol(const HuffTable& t, const uint8_t** in, const uint8_t* end, int* symbol) {
  // The result is ignored on purpose: near the end of the input a short code may be complete with
  // fewer than 15 bits.
  need(15, in, end);
  const uint32_t e = lookup(t, acc_);
  const int l = static_cast<int>((e >> 16) & 0xFF);
  if ((e & kKindMask) != kKindSymbol) {
    // With fewer than 15 bits the miss may come from the zeros standing in for absent bits, so
    // only a full 15 prove that no code matches.
    if (bits_ < 15) return false;
    *symbol = -1;
    return true;
  }
  if (l > bits_) return false;
  *symbol = static_cast<int>(e & 0xFFFF) | (l << 16);
  return true;
}

// Moves the last 32768 bytes to the front and shifts both positions alike. Pointers handed out by
// takeUnit() and takeRest() point into the window, so they hold only until the next run().
void Inflater::slide() {
  if (write_ < kSlideAt) return;
  const uint32_t from = write_ - kHistory;
  std::memmove(window_, window_ + from, kHistory);
  write_ -= from;
  sent_ -= from;
}

inline void Inflater::copyMatch(uint32_t length, uint32_t distance) {
  uint8_t* out = window_ + write_;
  const uint8_t* src = out - distance;
  write_ += length;
  // From distance 8 on, each eight-byte load reads only bytes already written. The last store may
  // pass the end of the match by up to seven bytes; write_ does not count them, so later output
  // replaces them.
  if (distance >= 8) {
    for (uint32_t i = 0; i < length; i += 8) std::memcpy(out + i, src + i, 8);
  } else if (distance == 1) {
    std::memset(out, *src, length);
  } else {
    // Short distances overlap their own output, so bytes must go one at a time: distance 3 and
    // length 7 after abc yields abcabca.
    for (uint32_t i = 0; i < length; ++i) out[i] = src[i];
  }
}

Result Inflater::endStream() {
  state_ = State::kDone;
  return Result::kEnd;
}

// Bad data is reported once; since the state is then done, later calls of run() answer kEnd.
Result Inflater::bad() {
  state_ = State::kDone;
  damaged_ = true;
  return Result::kBadData;
}

// Literal, length and distance codes while input and room are ample; leaves
// the state machine where the slow path picks it up.
Result Inflater::fastCodes(const uint8_t** in, const uint8_t* end) {
  const uint8_t* p = *in;
  uint64_t acc = acc_;
  int bits = bits_;
  Result result = Result::kNeedInput;
  uint8_t* const window = window_;
  uint32_t write = write_;
  const uint32_t stop = sent_ + kUnit;
  while (end - p >= 8 && write < stop) {
    // Refills to at least 56 bits without a loop. With 12 bits held, p moves 6 bytes and the count
    // becomes 12 | 56 = 60. Bits loaded above the count are the same ones the next load ORs in
    // again. One refill covers a whole pass: 15 + 5 + 15 + 13 = 48 bits at most.
    acc |= load64(p) << bits;
    p += (63 - bits) >> 3;
    bits |= 56;
    uint32_t e = lookup(lit_, acc);
    if ((e & kKindMask) != kKindSymbol) {
      // No code matches: the stream ends here.
      damaged_ = true;
      state_ = State::kDone;
      result = Result::kEnd;
      break;
    }
    int l = static_cast<int>((e >> 16) & 0xFF);
    acc >>= l;
    bits -= l;
    const uint32_t sym = e & 0xFFFF;
    if (sym < 256) {
      window[write++] = static_cast<uint8_t>(sym);
      continue;
    }
    if (sym == 256) {
      if (final_) {
        state_ = State::kDone;
        result = Result::kEnd;
      } else {
        state_ = State::kBlockHeader;
      }
      break;
    }
    if (sym > 285) {
      state_ = State::kDone;
      damaged_ = true;
      result = Result::kBadData;
      break;
    }
    const int le = kLengthExtra[sym - 257];
    const uint32_t length = kLengthBase[sym - 257] + static_cast<uint32_t>(acc & ((1u << le) - 1));
    acc >>= le;
    bits -= le;
    e = lookup(dist_, acc);
    const uint32_t dsym = e & 0xFFFF;
    if ((e & kKindMask) != kKindSymbol || dsym >= 30) {
      damaged_ = true;
      state_ = State::kDone;
      // A missing entry is 0 and so has dsym 0; only a real code for symbol 30 or 31 counts as bad
      // data.
      result = dsym >= 30 ? Result::kBadData : Result::kEnd;
      break;
    }
    l = static_cast<int>((e >> 16) & 0xFF);
    acc >>= l;
    bits -= l;
    const int de = kDistExtra[dsym];
    const uint32_t distance = kDistBase[dsym] + static_cast<uint32_t>(acc & ((1u << de) - 1));
    acc >>= de;
    bits -= de;
    // copyMatch() works on the member, so the local position is stored before the call and read
    // back after it. The match may run past stop, into the room kept at the window's end.
    write_ = write;
    copyMatch(length, distance);
    write = write_;
  }
  write_ = write;
  // Bits past the count are dropped, so the slow path finds zeros there.
  acc_ = acc & ((uint64_t{1} << bits) - 1);
  bits_ = bits;
  *in = p;
  return result;
}

Result Inflater::codes(const uint8_t** in, const uint8_t* end) {
  for (;;) {
    if (state_ == State::kSymbol) {
      if (roomFull()) return Result::kUnitReady;
      if (end - *in >= 8) {
        const Result r = fastCodes(in, end);
        if (state_ == State::kDone) {
          if (r == Result::kBadData) return bad();
          return endStream();
        }
        if (state_ != State::kSymbol) return Result::kNeedInput;  // a new block: back to the caller's loop
        if (roomFull()) return Result::kUnitReady;
        if (end - *in >= 8) continue;
      }
      int s = 0;
      if (!decodeSymbol(lit_, in, end, &s)) return Result::kNeedInput;
      if (s < 0) {
        damaged_ = true;
        return endStream();
      }
      const int sym = s & 0xFFFF;
      const int l = s >> 16;
      if (sym < 256) {
        take(l);
        window_[write_++] = static_cast<uint8_t>(sym);
        continue;
      }
      if (sym == 256) {
        take(l);
        if (final_) return endStream();
        state_ = State::kBlockHeader;
        return Result::kNeedInput;
      }
      if (sym > 285) return bad();
      const int le = kLengthExtra[sym - 257];
      // Code and extra bits are taken together or not at all, so that a call short of input finds
      // the whole symbol again.
      if (!need(l + le, in, end)) return Result::kNeedInput;
      take(l);
      length_ = kLengthBase[sym - 257] + take(le);
      // From here the length is kept in length_, so a call that resumes goes straight to the
      // distance.
      state_ = State::kDistance;
    }
    // State::kDistance
    int s = 0;
    if (!decodeSymbol(dist_, in, end, &s)) return Result::kNeedInput;
    if (s < 0) {
      damaged_ = true;
      return endStream();
    }
    const int dsym = s & 0xFFFF;
    const int l = s >> 16;
    if (dsym >= 30) return bad();
    const int de = kDistExtra[dsym];
    if (!need(l + de, in, end)) return Result::kNeedInput;
    take(l);
    const uint32_t distance = kDistBase[dsym] + take(de);
    copyMatch(length_, distance);
    state_ = State::kSymbol;
  }
}

Result Inflater::run(const uint8_t** in, const uint8_t* end) {
  if (state_ == State::kDone) return Result::kEnd;
  // A finished unit must be taken before more is decoded; this also keeps sent_ close enough to
  // write_ for slide().
  if (write_ >= sent_ + kUnit) return Result::kUnitReady;
  slide();
  for (;;) {
    switch (state_) {
      case State::kStreamHeader:
        // The zlib header: method and flags, not checked.
        if (!need(16, in, end)) return Result::kNeedInput;
        take(16);
        state_ = State::kBlockHeader;
        break;
      case State::kBlockHeader: {
        if (!need(3, in, end)) return Result::kNeedInput;
        final_ = take(1) != 0;
        const uint32_t type = take(2);
        if (type == 0) {
          // The accumulator is filled by whole bytes, so bits_ & 7 is what remains of the current
          // byte. With 13 bits left, 5 are dropped and the stored block starts on a byte boundary.
          take(bits_ & 7);
          state_ = State::kStoredLength;
        } else if (type == 1) {
          uint8_t fixed[320];
          std::fill(fixed, fixed + 144, 8);
          std::fill(fixed + 144, fixed + 256, 9);
          std::fill(fixed + 256, fixed + 280, 7);
          std::fill(fixed + 280, fixed + 288, 8);
          std::fill(fixed + 288, fixed + 320, 5);
          // Symbols 286 and 287 are never valid in data but must be counted: the 152 codes of 8
          // bits make the 9-bit codes start at (48 + 152) * 2 = 400.
          buildTable(fixed, 288, lit_);
          buildTable(fixed + 288, 30, dist_);
          state_ = State::kSymbol;
        } else if (type == 2) {
          state_ = State::kDynamicCounts;
        } else {
          return endStream();
        }
        break;
      }
      case State::kStoredLength:
        if (!need(32, in, end)) return Result::kNeedInput;
        stored_ = take(16);
        take(16);  // the length's complement, not checked
        state_ = State::kStoredCopy;
        break;
      case State::kStoredCopy: {
        while (stored_ > 0) {
          if (roomFull()) return Result::kUnitReady;
          // Whole bytes still in the accumulator come first.
          if (bits_ >= 8) {
            window_[write_++] = static_cast<uint8_t>(take(8));
            --stored_;
            continue;
          }
          // The accumulator is empty by now, so copying straight from the input keeps the byte
          // order. Room and stored_ are both above zero here, so n is 0 only when the input is
          // used up.
          const uint32_t n = std::min({stored_, static_cast<uint32_t>(end - *in), sent_ + kUnit - write_});
          if (n == 0) return Result::kNeedInput;
          std::memcpy(window_ + write_, *in, n);
          write_ += n;
          *in += n;
          stored_ -= n;
        }
        if (final_) return endStream();
        state_ = State::kBlockHeader;
        break;
      }
      case State::kDynamicCounts:
        if (!need(14, in, end)) return Result::kNeedInput;
        hlit_ = static_cast<int>(take(5)) + 257;
        hdist_ = static_cast<int>(take(5)) + 1;
        hclen_ = static_cast<int>(take(4)) + 4;
        listed_ = 0;
        // Symbols the list does not reach must have length 0, not a value left by an earlier
        // block.
        std::fill(lengths_, lengths_ + 19, 0);
        state_ = State::kCodeLengthCodes;
        break;
      case State::kCodeLengthCodes:
        while (listed_ < hclen_) {
          if (!need(3, in, end)) return Result::kNeedInput;
          lengths_[kCodeLengthOrder[listed_++]] = static_cast<uint8_t>(take(3));
        }
        if (!buildTable(lengths_, 19, clen_)) return bad();
        // lengths_ is used again for the block's own lengths, which is possible because clen_ is
        // already built. listed_ keeps the place across calls.
        listed_ = 0;
        state_ = State::kCodeLengths;
        break;
      case State::kCodeLengths: {
        // Literal and distance lengths form one list, at most 288 + 32 = 320, so a repeat may run
        // from the first part into the second.
        const int total = hlit_ + hdist_;
        while (listed_ < total) {
          int s = 0;
          if (!decodeSymbol(clen_, in, end, &s)) return Result::kNeedInput;
          if (s < 0) return bad();
          const int sym = s & 0xFFFF;
          const int l = s >> 16;
          if (sym < 16) {
            take(l);
            lengths_[listed_++] = static_cast<uint8_t>(sym);
            continue;
          }
          // Symbol 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros and 18
          // writes 11 to 138.
          const int extra = sym == 16 ? 2 : sym == 17 ? 3 : 7;
          if (!need(l + extra, in, end)) return Result::kNeedInput;
          take(l);
          const int repeat = static_cast<int>(take(extra)) + (sym == 16 ? 3 : sym == 17 ? 3 : 11);
          // A repeat needs a length before it and must stay inside the list.
          if ((sym == 16 && listed_ == 0) || listed_ + repeat > total) return bad();
          const uint8_t value = sym == 16 ? lengths_[listed_ - 1] : 0;
          std::fill(lengths_ + listed_, lengths_ + listed_ + repeat, value);
          listed_ += repeat;
        }
        if (!buildTable(lengths_, hlit_, lit_) || !buildTable(lengths_ + hlit_, hdist_, dist_)) return bad();
        state_ = State::kSymbol;
        break;
      }
      case State::kSymbol:
      case State::kLengthExtra:
      case State::kDistance:
      case State::kDistanceExtra: {
        const Result r = codes(in, end);
        // codes() answers kNeedInput after an end-of-block code as well; the state shows that the
        // loop can go on with the next header.
        if (r == Result::kNeedInput && state_ == State::kBlockHeader) break;
        return r;
      }
      case State::kDone:
        return Result::kEnd;
    }
  }
}

// Call only after kUnitReady: nothing here checks that a full unit is present. Bytes of a match
// beyond the unit stay and begin the next one.
const uint8_t* Inflater::takeUnit() {
  const uint8_t* p = window_ + sent_;
  sent_ += kUnit;
  return p;
}

// For the end of the stream, when less than a unit may remain; the count can be 0.
const uint8_t* Inflater::takeRest(uint32_t* count) {
  const uint8_t* p = window_ + sent_;
  *count = write_ - sent_;
  sent_ = write_;
  return p;
}

}  // namespace tarvex::inflate
