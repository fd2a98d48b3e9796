// The CCITT Group 3 and Group 4 line decoder. Bits are read through one
// 64-bit accumulator; run codes are found with one 13-bit lookup (the two
// short runs of a horizontal code with one 11-bit lookup, which gives both
// changes to be written with one store, and side by side with it each run
// of a make-up and a terminating code with one lookup), up to four vertical and pass
// codes with one 12-bit lookup (two to four vertical codes, or one pass
// code among one to three vertical codes, are applied at once, as 16-bit
// lanes, while each b1 is the reference entry after the previous one, two
// entries further past a pass, or two entries back or on after a first
// code that steps b1 back or past a short reference run; one to three pass
// codes alone move a0 at once), runs of five or more V0 codes (the
// commonest code of scanned drawings) are counted as leading one bits and
// copied from the reference line four entries at a time, and a G4 line that
// repeats its reference is recognised without decoding it. A line is decoded
// by a line cursor whose steps are the modes of the codes (pass, horizontal,
// vertical); a line holds at most TRL_TBL_MAX_TRANSITIONS transitions.
#include "ccitt_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ccitt_codes.h"

namespace tarvex::ccitt {
namespace {

// The bit accumulator: the next bits of the stream, first bit in bit 63.
struct BitReader {
  const uint8_t* p;
  uint64_t acc;
  int nb;  // bits of acc counted as read from the window

  static uint64_t load(const uint8_t* q) {
    uint64_t v;
    std::memcpy(&v, q, 8);
    return __builtin_bswap64(v);
  }
  void start(const uint8_t* base, size_t bit) {
    p = base + (bit >> 3);
    acc = 0;
    nb = 0;
    refill();
    consume(static_cast<int>(bit & 7));
  }
  // Afterwards at least 56 bits are counted. The bits below the counted
  // ones are the stream's own next bits, so loading them again is harmless.
  void refill() {
    acc |= load(p) >> nb;
    p += (63 - nb) >> 3;
    nb |= 56;
  }
  void consume(int n) {
    acc <<= n;
    nb -= n;
  }
  size_t pos(const uint8_t* base) const { return static_cast<size_t>(p - base) * 8 - nb; }
  int leadingZeros() const { return acc == 0 ? 64 : __builtin_clzll(acc); }
};

// Reads one run (make-up codes and a terminating code). Answers the run, or
// -1 when no run code stands at the position (the reader is then left at
// the code that failed) or the make-up codes pass the limit.
int readRunLoop(BitReader& r, const RunTable& table, int limit) {
  int run = 0;
  for (;;) {
    if (r.nb < 16) r.refill();
    const uint16_t e = table[r.acc >> (64 - kRunBits)];
    const int len = e >> 12;
    if (len == 0) return -1;
    const int v = e & 0xFFF;
    r.consume(len);
    run += v;
    if (v < 64) return run;
    if (run > limit) return -1;
  }
}

// The same for a run of at most one make-up code, the commonest case, read
// without a branch on whether a make-up code comes: a second lookup behind
// the first code's bits is made either way, and a make-up code only moves
// it. Anything else (a code that is not one, two make-up codes, a make-up
// code past the limit) goes through the loop above from the start.
inline int readRun(BitReader& r, const RunTable& table, int limit) {
  if (r.nb < 32) r.refill();
  const uint16_t first = table[r.acc >> (64 - kRunBits)];
  const int firstValue = first & 0xFFF;
  const int makeup = firstValue >= 64 ? firstValue : 0;
  const int skip = makeup != 0 ? first >> 12 : 0;
  const uint16_t second = table[(r.acc << skip) >> (64 - kRunBits)];
  const int secondValue = second & 0xFFF;
  if ((second >> 12) == 0 || secondValue >= 64 || makeup > limit) [[unlikely]]
    return readRunLoop(r, table, limit);
  r.consume(skip + (second >> 12));
  return makeup + secondValue;
}

// How a step of a line ended: More while the line goes on.
enum class Body { More, Line, Zeros, Invalid };

// One line in progress: the reference line with the position of b1, the
// coding line with the position of the next entry, the position a0 (its
// colour is the parity of the entries written) and the bit reader. Each
// mode of the codes is one step; a step answers More while the line goes
// on. Every written change is checked against a0 and the line end, so no
// code stream moves a0 backwards or writes past the line buffer. The hot
// state is held as pointers and values, not as indices into the lines, so
// that the steps keep it in registers.
class LineCursor {
 public:
  LineCursor(const uint8_t* base, size_t bit, const uint16_t* ref, uint16_t* cur, int w1, int a0)
      : base_(base),
        cur_(cur),
        full_(cur + TRL_TBL_MAX_TRANSITIONS),
        b1_(ref),
        out_(cur),
        // Blocks compare positions as signed 16-bit lanes: on wider lines
        // (and when the line has no room for four entries) they are not
        // taken.
        blockFull_(w1 < kBlockWidth ? cur + TRL_TBL_MAX_TRANSITIONS - kSequenceCodes : cur - 1),
        b1Value_(ref[0]),
        a0_(a0),
        w1_(w1) {
    bits.start(base, bit);
  }

  BitReader bits;

  int count() const { return static_cast<int>(out_ - cur_); }
  int a0() const { return a0_; }
  bool duplicates() const { return dup_; }
  size_t failEnd() const { return failEnd_; }
  bool black() const { return (count() & 1) != 0; }

  // The line ends here: a step that failed without saying how far its code
  // reached is taken to reach over the next mode code.
  Body end(Body b) {
    if (b != Body::Line && failEnd_ == 0) failEnd_ = bits.pos(base_) + 7;
    return b;
  }

  // The next bits start with five V0 codes, b1 lies right of a0, and the
  // line has room: a run of V0 codes can be taken at once. Shorter runs go
  // through the sequence lookup, which takes up to four codes: on dense
  // lines (specks, dither) short runs of V0 are common, and the run loop's
  // exit after two or three codes costs more than the lookup.
  bool atVerticalRun(uint64_t next) const { return (next >> 59) == 31 && b1Value_ > a0_ && out_ < full_; }

  // A run of V0 codes (counted as leading one bits): each copies b1.
  Body verticalRun() {
    int n = ~bits.acc == 0 ? 64 : __builtin_clzll(~bits.acc);
    n = std::min({n, bits.nb, static_cast<int>(full_ - out_)});
    int i = 0;
#if defined(__SSE2__)
    // Four codes at a time while the reference entries they copy are
    // strictly increasing: then each code's b1 is the entry after the
    // previous one's, and each a1 lies left of the entry after it, so left
    // of the line end. The loads reach the fourth entry past b1, inside
    // the line (it holds at least five entries from b1 on), and the four
    // entries written are among the n the line has room for. Positions
    // are compared as signed 16-bit lanes: narrower lines only.
    if (w1_ < kBlockWidth) {
      const auto load = [](const void* q) { return _mm_loadl_epi64(static_cast<const __m128i*>(q)); };
      for (; i + 4 <= n; i += 4) {
        const __m128i a = load(b1_);
        if ((_mm_movemask_epi8(_mm_cmpgt_epi16(load(b1_ + 1), a)) & 0xFF) != 0xFF) break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out_), a);
        out_ += 4;
        b1_ += 4;
      }
    }
#endif
    for (; i < n; ++i) {
      const int a1 = *b1_++;
      *out_++ = static_cast<uint16_t>(a1);
      if (a1 >= w1_) {
        bits.consume(i + 1);
        a0_ = a1;
        return Body::Line;
      }
      while (*b1_ <= a1) b1_ += 2;
    }
    bits.consume(n);
    bits.refill();
    a0_ = out_[-1];
    b1Value_ = *b1_;
    return Body::More;
  }

  // A sequence of two to four vertical codes (index: its 12 bits) taken as
  // one block when every code is the usual one: a1 right of a0, b1 the
  // reference entry right after the previous code's b1 (no step back, none
  // forward). Then a1 is b1 + delta for all codes at once, and the entries
  // are written with one store. Anything else answers false, having changed
  // nothing; the codes then go one by one. All or none: how far b1 moves
  // comes from the table, not from the compares, so that the next code's
  // loads need not wait for them.
  bool verticalBlock(uint32_t index, uint32_t sequence) {
#if defined(__SSE2__)
    // The lanes of the codes in a byte-wise compare mask: two bits a code.
    const int lanes = (1 << (2 * (sequence & 7))) - 1;
    if (out_ > blockFull_) return false;
    const auto load = [](const void* q) { return _mm_loadl_epi64(static_cast<const __m128i*>(q)); };
    // The reference line holds at least five entries (terminators among
    // them) from b1 on, and one in front of it.
    const __m128i a = _mm_add_epi16(load(b1_), load(&kVerticalDeltas[index]));
    const __m128i prev = _mm_or_si128(_mm_slli_si128(a, 2), _mm_cvtsi32_si128(a0_));
    const __m128i rightOfA0 = _mm_cmpgt_epi16(a, prev);
    const __m128i stepBack = _mm_cmpgt_epi16(load(b1_ - 1), a);
    const __m128i noStepOn = _mm_cmpgt_epi16(load(b1_ + 1), a);
    const __m128i good = _mm_andnot_si128(stepBack, _mm_and_si128(rightOfA0, noStepOn));
    if ((_mm_movemask_epi8(good) & lanes) != lanes) [[unlikely]] {
      // The first code steps b1 back (dithered areas): the block is taken
      // with the later codes' b1 two entries back.
      if ((_mm_movemask_epi8(_mm_and_si128(stepBack, rightOfA0)) & 3) == 3)
        return stepBackBlock(index, sequence, lanes);
      // The first code steps b1 on past one short reference run: the block
      // is taken with the later codes' b1 two entries further.
      if ((_mm_movemask_epi8(_mm_andnot_si128(_mm_or_si128(stepBack, noStepOn), rightOfA0)) & 3) == 3 &&
          b1_[1] < w1_)
        return stepOnBlock(index, sequence, lanes, a);
      return false;
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out_), a);
    const int n = static_cast<int>(sequence & 7);
    out_ += n;
    b1_ += n;
    a0_ = out_[-1];
    b1Value_ = *b1_;
    bits.consume(static_cast<int>(sequence >> kSequenceTotalShift));
    return true;
#else
    (void)index;
    (void)sequence;
    return false;
#endif
  }

#if defined(__SSE2__)
  // A block whose first code moves b1 back: its a1 lies right of a0 and
  // left of the reference entry before b1, which becomes the next code's
  // b1. The later codes then take b1 from two entries further back, and
  // must be usual codes against it. As that step back needs the entry
  // before b1 right of a1 > 0, b1 is past the line's first entry, and the
  // loads below start no further back than the 0 in front of the line and
  // the entry before it.
  bool stepBackBlock(uint32_t index, uint32_t sequence, int lanes) {
    const auto load = [](const void* q) { return _mm_loadl_epi64(static_cast<const __m128i*>(q)); };
    const auto pick = [](__m128i mask, __m128i yes, __m128i no) {
      return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
    };
    const __m128i first = _mm_cvtsi32_si128(0xFFFF);
    const __m128i b1 = pick(first, load(b1_), load(b1_ - 2));
    const __m128i left = pick(first, load(b1_ - 1), load(b1_ - 3));
    const __m128i right = pick(first, load(b1_ + 1), load(b1_ - 1));
    const __m128i a = _mm_add_epi16(b1, load(&kVerticalDeltas[index]));
    const __m128i prev = _mm_or_si128(_mm_slli_si128(a, 2), _mm_cvtsi32_si128(a0_));
    const __m128i rightOfA0 = _mm_cmpgt_epi16(a, prev);
    // The first code must step back, the later ones must not.
    const __m128i stepBack = _mm_xor_si128(_mm_cmpgt_epi16(left, a), first);
    const __m128i noStepOn = _mm_cmpgt_epi16(right, a);
    const __m128i good = _mm_andnot_si128(stepBack, _mm_and_si128(rightOfA0, noStepOn));
    if ((_mm_movemask_epi8(good) & lanes) != lanes) return false;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out_), a);
    const int n = static_cast<int>(sequence & 7);
    out_ += n;
    b1_ += n - 2;
    a0_ = out_[-1];
    b1Value_ = *b1_;
    bits.consume(static_cast<int>(sequence >> kSequenceTotalShift));
    return true;
  }
#endif

#if defined(__SSE2__)
  // A block whose first code moves b1 on: its a1 lies right of a0 and at or
  // right of the reference entry after b1, and left of the entry after
  // that one's pair, which becomes the next code's b1. The later codes then
  // take b1 from two entries further on, and must be usual codes against
  // it. As the entry after b1 lies left of the line end (the caller checks
  // it), at least six terminators follow it, so the loads below, up to six
  // entries past b1 (five past that entry), stay inside the line.
  bool stepOnBlock(uint32_t index, uint32_t sequence, int lanes, __m128i firstA) {
    const auto load = [](const void* q) { return _mm_loadl_epi64(static_cast<const __m128i*>(q)); };
    const __m128i first = _mm_cvtsi32_si128(0xFFFF);
    const __m128i later = _mm_add_epi16(load(b1_ + 2), load(&kVerticalDeltas[index]));
    const __m128i a = _mm_or_si128(_mm_and_si128(first, firstA), _mm_andnot_si128(first, later));
    const __m128i prev = _mm_or_si128(_mm_slli_si128(a, 2), _mm_cvtsi32_si128(a0_));
    const __m128i rightOfA0 = _mm_cmpgt_epi16(a, prev);
    // The first code's a1 is at or right of the entry after b1: its lane
    // does not step back against it.
    const __m128i stepBack = _mm_cmpgt_epi16(load(b1_ + 1), a);
    const __m128i noStepOn = _mm_cmpgt_epi16(load(b1_ + 3), a);
    const __m128i good = _mm_andnot_si128(stepBack, _mm_and_si128(rightOfA0, noStepOn));
    if ((_mm_movemask_epi8(good) & lanes) != lanes) return false;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out_), a);
    const int n = static_cast<int>(sequence & 7);
    out_ += n;
    b1_ += n + 2;
    a0_ = out_[-1];
    b1Value_ = *b1_;
    bits.consume(static_cast<int>(sequence >> kSequenceTotalShift));
    return true;
  }
#endif

  // A sequence of one pass code and one to three vertical codes, taken as
  // one block on the same terms: each vertical code's b1 is the reference
  // entry after the previous code's, two entries further past the pass,
  // whose b2 is the a0 of the code after it; past the pass, b1 must be the
  // entry after b2 (no step on). Info is the sequence's kPassBlocks entry.
  bool passBlock(uint32_t index, uint32_t sequence, int info) {
#if defined(__SSE2__)
    if (out_ > blockFull_) return false;
    const int before = info & 3;  // vertical codes before the pass
    const int n = (info >> 2) & 3;
    const int lanes = (1 << (2 * n)) - 1;
    // When the entry after b2 lies right of b2, neither is a terminator, so
    // the reference line holds at least eight entries from b1 on (its six
    // terminators among them): every load below stays inside it. Lanes
    // past the codes are not looked at.
    const uint16_t* b2 = b1_ + before + 1;
    if (b2[1] <= b2[0]) return false;
    const auto load = [](const void* q) { return _mm_loadl_epi64(static_cast<const __m128i*>(q)); };
    // The lanes from the pass on, and the first of them.
    const __m128i later = _mm_cvtsi64_si128(static_cast<long long>(~uint64_t{0} << (16 * before)));
    const __m128i first = _mm_cvtsi64_si128(static_cast<long long>(uint64_t{0xFFFF} << (16 * before)));
    const auto pick = [](__m128i mask, __m128i yes, __m128i no) {
      return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
    };
    const __m128i b1 = pick(later, load(b1_ + 2), load(b1_));
    const __m128i left = pick(later, load(b1_ + 1), load(b1_ - 1));
    const __m128i right = pick(later, load(b1_ + 3), load(b1_ + 1));
    const __m128i a = _mm_add_epi16(b1, load(&kVerticalDeltas[index]));
    const __m128i chain = _mm_or_si128(_mm_slli_si128(a, 2), _mm_cvtsi32_si128(a0_));
    const __m128i prev = pick(first, left, chain);
    const __m128i rightOfA0 = _mm_cmpgt_epi16(a, prev);
    const __m128i stepBack = _mm_cmpgt_epi16(left, a);
    const __m128i noStepOn = _mm_cmpgt_epi16(right, a);
    const __m128i good = _mm_andnot_si128(stepBack, _mm_and_si128(rightOfA0, noStepOn));
    if ((_mm_movemask_epi8(good) & lanes) != lanes) return false;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out_), a);
    out_ += n;
    b1_ += n + 2;
    // After a pass code at the end, a0 is its b2.
    a0_ = before == n ? b1_[-1] : out_[-1];
    b1Value_ = *b1_;
    bits.consume(static_cast<int>(sequence >> kSequenceTotalShift));
    return true;
#else
    (void)index;
    (void)sequence;
    (void)info;
    return false;
#endif
  }

  // A sequence of n pass codes only, taken at once when each pass leaves
  // b1 at the reference entry after its b2 (b2 < the entry after it: no
  // step on, and b2 is left of the line end); the last b2 is a0. Anything
  // else answers false, having changed nothing.
  bool passes(int n, uint32_t sequence) {
    // The one to three passes are checked without a branch on their
    // number (which on dithered lines changes from step to step): the
    // middle and last pass are the first for fewer passes. All of them are
    // looked at, so b1 must lie left of the line end: then the entries up
    // to b1 + 6 lie among the reference line's entries and its six
    // terminators.
    if (b1Value_ >= w1_) return false;
    const uint16_t* mid = b1_ + (n >= 2 ? 2 : 0);
    const uint16_t* last = b1_ + 2 * (n - 1);
    if ((b1_[2] <= b1_[1]) | (mid[2] <= mid[1]) | (last[2] <= last[1])) return false;
    a0_ = last[1];
    b1_ = last + 2;
    b1Value_ = last[2];
    bits.consume(static_cast<int>(sequence >> kSequenceTotalShift));
    return true;
  }

  // Room for n more entries, so that the codes of a sequence need not check
  // it one by one.
  bool hasRoom(int n) const { return full_ - out_ >= n; }

  // A vertical code: a1 is b1 + delta. It must not lie left of a0 (at the
  // start of the line it must be a column) nor past the line. A1 at a0 is a
  // run of length 0, which encoders write and readers accept. The caller
  // consumes the code's bits; roomChecked says that the line has room for
  // the entry.
  template <bool roomChecked>
  Body vertical(int delta) {
    const int a1 = b1Value_ + delta;
    // The usual code puts a1 right of a0 and left of the line end. The rest (a run of length 0, the line end, a bad code) is
    // sorted out apart.
    if (a1 <= a0_ || a1 >= w1_) [[unlikely]] {
      const int lowest = a0_ > 0 ? a0_ : 1;
      if (a1 < lowest || a1 > w1_) return Body::Invalid;
      if (a1 == w1_) {
        *out_++ = static_cast<uint16_t>(a1);
        a0_ = a1;
        return Body::Line;
      }
      if constexpr (!roomChecked) {
        if (out_ >= full_) return Body::Invalid;
      }
      dup_ = true;
    } else if constexpr (!roomChecked) {
      if (out_ >= full_) return Body::Invalid;
    }
    *out_++ = static_cast<uint16_t>(a1);
    a0_ = a1;
    // b1 moves back (to the entry before it, which then lies right of a0)
    // only after a left code over a short reference run. As a rarely taken
    // branch rather than a select, the next b1 does not wait for the
    // reference entry to be loaded and compared.
    if (b1_[-1] > a0_) [[unlikely]] {
      --b1_;
      b1Value_ = *b1_;
      return Body::More;
    }
    ++b1_;
    seekB1();
    return Body::More;
  }

  // Pass: a0 moves to b2 without a change. The caller consumes the code's
  // bits.
  Body pass() {
    const int b2 = b1_[1];
    a0_ = b2;
    if (a0_ >= w1_) return Body::Line;
    // As the encoders' reference walk does, b1 is not moved past a0 before
    // the first change of the line.
    b1_ += 2;
    if (out_ != cur_)
      seekB1();
    else
      b1Value_ = *b1_;
    return Body::More;
  }

  // Horizontal: two runs, the colour of a0 first. The usual codes of dense
  // lines come from lookups made side by side, and the one that holds is
  // picked without a branch: two short runs from one lookup of the pair
  // table (dithered areas), or runs whose codes (a terminating code, or a
  // make-up code and a terminating code) each lie in the 13 bits the
  // whole-run tables look at (the gap before a speck and the speck). On
  // speckled lines either comes as often as the other, and a branch
  // between them would be mispredicted at every other code. Both runs must
  // end left of the line end, and the line must have room for the two
  // changes; anything else goes through horizontalMakeup().
  //
  // The pair and the first run are looked up from the reader as it was
  // before the caller's refill (next), so that they need not wait for the
  // refill's load: next holds at least 16 of the stream's bits (no step
  // takes more than 48 bits of the 64 that a refill leaves), which the mode
  // code and an 11-bit pair or a 13-bit run take. The second run is looked
  // up behind the first, from the refilled reader.
  Body horizontal(uint64_t next) {
    const bool isBlack = black();
    const uint32_t pair =
        kHorizontalPairs[(isBlack ? 1u << kPairBits : 0u) | static_cast<uint32_t>((next << 3) >> (64 - kPairBits))];
    const RunTable& firstTable = isBlack ? kBlackWholeRuns : kWhiteWholeRuns;
    const RunTable& secondTable = isBlack ? kWhiteWholeRuns : kBlackWholeRuns;
    const uint16_t first = firstTable[(next << kHorizontal.length) >> (64 - kRunBits)];
    const int length1 = first >> 12;
    const uint16_t second = secondTable[((bits.acc << kHorizontal.length) << length1) >> (64 - kRunBits)];
    const int length2 = second >> 12;
    const int start = a0_ > 0 ? a0_ : 1;
    const bool usePair = pair != 0;
    const int run1 = usePair ? static_cast<int>(pair & 63) : (first & 0xFFF);
    const int run2 = usePair ? static_cast<int>((pair >> 6) & 63) : (second & 0xFFF);
    const int used = usePair ? static_cast<int>(pair >> 12) : kHorizontal.length + length1 + length2;
    const int a1 = start + run1;
    const int a2 = a1 + run2;
    if ((!usePair && (length1 == 0 || length2 == 0)) || a2 >= w1_ || full_ - out_ < 2) [[unlikely]]
      return horizontalMakeup();
    // A run of length 0 (never one of a pair) leaves a repeated entry; the
    // entry before the line is a 0, which no a1 equals.
    if ((a2 == a1) | (out_[-1] == a1)) [[unlikely]]
      dup_ = true;
    // a1 <= a2 < w1 <= 65535: the two changes fit one 32-bit store.
    const uint32_t changes = static_cast<uint32_t>(a1) | static_cast<uint32_t>(a2) << 16;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out_, &changes, 4);
    } else {
      out_[0] = static_cast<uint16_t>(a1);
      out_[1] = static_cast<uint16_t>(a2);
    }
    out_ += 2;
    a0_ = a2;
    bits.consume(used);
    seekB1();
    return Body::More;
  }

  // Horizontal with runs of at most one make-up code and a terminating
  // code each, both ending left of the line end (a long white run and a
  // speck; dithered areas), read as readRun() reads them but without
  // copying the reader, from the bits the caller's refill left (at least
  // 56 counted: the mode code and two such runs take at most 3 + 25 + 20).
  // Anything else (a code that is not one, more make-up codes, the line
  // end, no room) goes through the general path.
  Body horizontalMakeup() {
    const bool isBlack = black();
    const RunTable& firstTable = isBlack ? kBlackRuns : kWhiteRuns;
    const RunTable& secondTable = isBlack ? kWhiteRuns : kBlackRuns;
    uint64_t v = bits.acc << kHorizontal.length;
    const auto run = [&v](const RunTable& table, bool& good) {
      const uint16_t first = table[v >> (64 - kRunBits)];
      const int firstValue = first & 0xFFF;
      const int makeup = firstValue >= 64 ? firstValue : 0;
      const int skip = makeup != 0 ? first >> 12 : 0;
      const uint16_t second = table[(v << skip) >> (64 - kRunBits)];
      const int secondValue = second & 0xFFF;
      good = (second >> 12) != 0 && secondValue < 64;
      v <<= skip + (second >> 12);
      return std::pair{makeup + secondValue, skip + (second >> 12)};
    };
    bool good1 = false;
    bool good2 = false;
    const auto [run1, length1] = run(firstTable, good1);
    const auto [run2, length2] = run(secondTable, good2);
    const int start = a0_ > 0 ? a0_ : 1;
    const int a1 = start + run1;
    const int a2 = a1 + run2;
    if (!good1 || !good2 || a2 >= w1_ || full_ - out_ < 2) [[unlikely]]
      return horizontalGeneral();
    putRuns(a1, a2, run2);
    bits.consume(kHorizontal.length + length1 + length2);
    seekB1();
    return Body::More;
  }

  // Writes the two changes of a horizontal code read run by run (a run of
  // length 0 leaves a repeated entry, which the delivered line drops) and
  // moves a0 to the second.
  [[gnu::always_inline]] void putRuns(int a1, int a2, int run2) {
    // The entry before the line is a 0, which no a1 equals.
    if ((run2 == 0) | (out_[-1] == a1)) [[unlikely]]
      dup_ = true;
    out_[0] = static_cast<uint16_t>(a1);
    out_[1] = static_cast<uint16_t>(a2);
    out_ += 2;
    a0_ = a2;
  }

  // Horizontal, every case: the runs are read one at a time on a copy of
  // the reader, which is taken over only when both are good: a failed code
  // leaves the reader at the mode code for the error report.
  Body horizontalGeneral() {
    const int start = a0_ > 0 ? a0_ : 1;
    const bool isBlack = black();
    BitReader r = bits;
    r.consume(kHorizontal.length);
    const int run1 = readRun(r, isBlack ? kBlackRuns : kWhiteRuns, w1_);
    const int run2 = run1 < 0 ? -1 : readRun(r, isBlack ? kWhiteRuns : kBlackRuns, w1_);
    r.refill();
    const int a1 = start + run1;
    const int a2 = a1 + run2;
    if (run1 < 0 || run2 < 0 || a1 > w1_ || a2 > w1_) {
      failEnd_ = r.pos(base_) + kRunBits;
      return Body::Invalid;
    }
    // Runs of length 0 stay as repeated entries, as the encoder's own
    // reference line has them; the delivered line drops them.
    const ptrdiff_t room = full_ - out_;
    if ((a2 < w1_ && room < 2) || (a1 < w1_ && room < 1)) {
      failEnd_ = r.pos(base_);
      return Body::Invalid;
    }
    bits = r;
    putRuns(a1, a2, run2);
    if (a0_ >= w1_) return Body::Line;
    seekB1();
    return Body::More;
  }

  // One run of a Modified Huffman line; a0 is the current column (from 1).
  Body oneDimensionalRun() {
    const BitReader save = bits;
    const int run = readRun(bits, black() ? kBlackRuns : kWhiteRuns, w1_);
    if (run < 0) return fail(save, bits.pos(base_) + kRunBits, Body::Zeros);
    const int next = a0_ + run;
    if (next > w1_) return fail(save, bits.pos(base_), Body::Invalid);
    a0_ = next;
    if (a0_ == w1_) return Body::Line;
    if (out_ >= full_) return fail(save, bits.pos(base_), Body::Invalid);
    if (run == 0) dup_ = true;
    *out_++ = static_cast<uint16_t>(a0_);
    return Body::More;
  }

 private:
  // b1: the first changing element of the reference line right of a0 of
  // the colour opposite to a0's, found by stepping over pairs. Its value is
  // kept beside its position, so that the next code need not load it. The
  // first step is taken without a branch (on dense lines whether it is
  // needed changes from code to code), with both candidates loaded at once:
  // the reference line holds at least two terminators past any entry b1
  // starts from.
  void seekB1() {
    if (__builtin_expect(*b1_ <= a0_, 0)) {
      do b1_ += 2;
      while (*b1_ <= a0_);
    }
    b1Value_ = *b1_;
  }
  // A failed code: the reader goes back to it, and failEnd says how far the
  // bits it looked at reached.
  Body fail(const BitReader& save, size_t reached, Body b) {
    failEnd_ = reached;
    bits = save;
    return b;
  }

  const uint8_t* base_;
  uint16_t* cur_;              // the coding line
  const uint16_t* full_;       // its entry after the most transitions
  const uint16_t* b1_;         // b1 in the reference line
  uint16_t* out_;              // the coding line's next entry
  const uint16_t* blockFull_;  // the last entry a block of four may start at
  int b1Value_;                // *b1_
  int a0_;
  int w1_;
  size_t failEnd_ = 0;
  bool dup_ = false;

  // Lines narrower than this take vertical blocks: positions and a1 fit
  // signed 16-bit lanes.
  static constexpr int kBlockWidth = 32760;
};

// The vertical and pass codes of one sequence entry, in order; the reader
// moves over them all at once, or, when one ends the line or fails, up to
// the end of the code that ended the line or the start of the one that
// failed.
template <bool roomChecked>
Body runSequence(LineCursor& c, uint32_t sequence) {
  const int count = static_cast<int>(sequence & 7);
  uint32_t kinds = sequence >> kSequenceKindShift;
  for (int n = 0; n < count; ++n) {
    const int kind = static_cast<int>(kinds & 7);
    kinds >>= 3;
    const Body b = kind == static_cast<int>(kSequencePass) ? c.pass() : c.vertical<roomChecked>(kind - 3);
    if (b != Body::More) [[unlikely]] {
      c.bits.consume(sequenceBits(sequence, b == Body::Line ? n + 1 : n));
      return b;
    }
  }
  c.bits.consume(static_cast<int>(sequence >> kSequenceTotalShift));
  return Body::More;
}

// One two-dimensional line against the reference line. The reader ends
// behind the line (Line) or at the code that ended it.
Body decodeTwoD(LineCursor& c) {
  for (;;) {
    // Every step leaves at least kSequenceBits bits counted, so the next
    // mode bits are looked at before the refill: their lookups do not wait
    // for it. A refill costs less than the branch that would skip it.
    const uint64_t next = c.bits.acc;
    c.bits.refill();
    // A horizontal code (001) is known by its first three bits, so its runs
    // are looked up straight from the reader rather than behind the
    // sequence lookup: on speckled lines nearly every other code is one,
    // and the lookup would stand in the chain of loads before its runs.
    if ((next >> 61) == 1) {
      const Body b = c.horizontal(next);
      if (b != Body::More) return c.end(b);
      continue;
    }
    if (c.atVerticalRun(next)) {
      const Body b = c.verticalRun();
      if (b != Body::More) return c.end(b);
      continue;
    }
    const uint32_t index = static_cast<uint32_t>(next >> (64 - kSequenceBits));
    const uint32_t sequence = kSequences[index];
    // One lookup tells a vertical block, a pass block or pass codes alone:
    // on speckled lines they come in no order, and a lone pass code (over
    // a speck of the line above) goes through no more tests than a block.
    const int step = kBlockSteps[index];
    if (step == kVerticalStep) {
      if (c.verticalBlock(index, sequence)) continue;
    } else if (step >= kPassBlock) {
      if (c.passBlock(index, sequence, step)) continue;
    } else if (step != 0) {
      if (c.passes(step, sequence)) continue;
    }
    Body b = Body::More;
    if ((sequence & 7) != 0) {
      // Vertical and pass codes, up to four of them from one lookup.
      b = c.hasRoom(kSequenceCodes) ? runSequence<true>(c, sequence) : runSequence<false>(c, sequence);
    } else {
      // Horizontal codes were taken above: zeros or an extension code.
      switch ((sequence >> 3) & 15) {
        case kModeZeros: b = Body::Zeros; break;
        default: b = Body::Invalid; break;
      }
    }
    if (b != Body::More) return c.end(b);
  }
}

// One Modified Huffman line.
Body decodeOneD(LineCursor& c) {
  for (;;) {
    const Body b = c.oneDimensionalRun();
    if (b != Body::More) return c.end(b);
  }
}

}  // namespace

namespace {

constexpr size_t kLineBuffer = Decoder::kLineEntries + 16;
// The window's first size: a tile or a short strip fits.
constexpr size_t kFirstWindow = 4096;

}  // namespace

bool Decoder::init(Coding coding, int width) {
  if (width < 1 || width > 65534) return false;
  coding_ = coding;
  width_ = width;
  // Nothing in the line buffers is read before it is written: restart()
  // and loadReference() write the reference line with its terminators, and
  // the cursors never look past them. The window holds data and the zero
  // padding written behind it. So neither is cleared.
  if (!lines_) {
    lines_.reset(new (std::nothrow) uint16_t[4 * kLineBuffer]);
    if (!lines_) return false;
  }
  if (!reserveWindow(kFirstWindow)) return false;
  restart();
  return true;
}

// Makes the window hold at least bytes of data and the padding, keeping the
// data it holds.
bool Decoder::reserveWindow(size_t bytes) {
  bytes = std::min(bytes, kWindow);
  if (window_ && windowSize_ >= bytes + kPad) return true;
  size_t size = std::max(bytes, windowSize_ > kPad ? 2 * (windowSize_ - kPad) : bytes);
  size = std::min(size, kWindow) + kPad;
  std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[size]);
  if (!grown) return false;
  if (window_) std::memcpy(grown.get(), window_.get(), dataBytes_ + kPad);
  window_ = std::move(grown);
  windowSize_ = size;
  return true;
}

// The state of a stream not yet read: searching, no line begun, nothing
// committed.
void Decoder::resetStream() {
  state_ = State::Search;
  final_ = false;
  resync_ = false;
  eolSeen_ = false;
  partial_ = false;
  commit_ = 0;
  streamBase_ = 0;
  dup_ = false;
}

// The reference line all white (four terminators, and two spare ones for
// the reference cursor), and no line decoded against it yet.
void Decoder::whiteReference() {
  const uint16_t w1 = static_cast<uint16_t>(width_ + 1);
  for (int i = 0; i < 6; ++i) ref_[i] = w1;
  refEntries_ = 4;
  refPlain_ = true;
  line_ = ref_;
  lineEntries_ = 0;
}

void Decoder::restart() {
  resetStream();
  dataBytes_ = 0;
  // The reader looks only at the data and the zero padding behind it, so
  // an empty window needs just the padding cleared: a restart costs the
  // same whatever the window held (tiles restart often).
  std::memset(window_.get(), 0, kPad);
  // Two entries in front of each line: the one before the first entry is a
  // 0 that no position is below, so the reference cursor may look left
  // (a block that steps b1 back loads one entry further, into a lane it
  // does not look at: that entry is a 0 too).
  ref_ = lines_.get() + 2;
  cur_ = lines_.get() + kLineBuffer + 2;
  refClean_ = lines_.get() + 2 * kLineBuffer;
  curClean_ = lines_.get() + 3 * kLineBuffer;
  ref_[-2] = ref_[-1] = 0;
  cur_[-2] = cur_[-1] = 0;
  whiteReference();
}

size_t Decoder::startWith(const uint8_t* data, size_t n) {
  if (n + kPad > windowSize_) {
    restart();
    return feed(data, n);
  }
  resetStream();
  // The line buffers keep the zero in front of each line that restart()
  // wrote: no line is ever written there. The reference line becomes white
  // in whichever buffer it is.
  whiteReference();
  // Most tiles take a few bytes: they are copied with two overlapping
  // loads rather than a call.
  uint8_t* w = window_.get();
  if (n >= 8 && n <= 16) {
    uint64_t head, tail;
    std::memcpy(&head, data, 8);
    std::memcpy(&tail, data + n - 8, 8);
    std::memcpy(w, &head, 8);
    std::memcpy(w + n - 8, &tail, 8);
  } else if (n >= 4 && n < 8) {
    uint32_t head, tail;
    std::memcpy(&head, data, 4);
    std::memcpy(&tail, data + n - 4, 4);
    std::memcpy(w, &head, 4);
    std::memcpy(w + n - 4, &tail, 4);
  } else if (n > 0) {
    std::memcpy(w, data, n);
  }
  std::memset(w + n, 0, kPad);
  dataBytes_ = n;
  return n;
}

void Decoder::compact() {
  const size_t drop = commit_ >> 3;
  if (drop == 0) return;
  std::memmove(window_.get(), window_.get() + drop, dataBytes_ - drop);
  dataBytes_ -= drop;
  commit_ -= drop * 8;
  streamBase_ += drop;
  std::memset(window_.get() + dataBytes_, 0, kPad);
}

size_t Decoder::feed(const uint8_t* data, size_t n) {
  compact();
  size_t take = std::min(n, kWindow - dataBytes_);
  // When the window cannot grow, it takes what fits as it is.
  if (!reserveWindow(dataBytes_ + take)) take = std::min(take, windowSize_ - kPad - dataBytes_);
  if (take > 0) std::memcpy(window_.get() + dataBytes_, data, take);
  dataBytes_ += take;
  std::memset(window_.get() + dataBytes_, 0, kPad);
  return take;
}

bool Decoder::loadReference(const uint16_t* entries, int n) {
  const int w1 = width_ + 1;
  if (entries == nullptr || n < 3 || n > kLineEntries) return false;
  int count = 0;
  int last = 0;
  while (count < n && entries[count] < w1) {
    if (entries[count] < last || entries[count] == 0) return false;
    last = entries[count++];
  }
  if (count > TRL_TBL_MAX_TRANSITIONS + 1) return false;
  for (int i = 0; i < count; ++i) ref_[i] = entries[i];
  // Three terminators, and three spare ones for the reference cursor.
  for (int i = 0; i < 6; ++i) ref_[count + i] = static_cast<uint16_t>(w1);
  refEntries_ = count + 3;
  refPlain_ = false;
  return true;
}

void Decoder::finishLine(int count, int terminators) {
  const uint16_t w1 = static_cast<uint16_t>(width_ + 1);
  // Three or four terminators, and spare ones that keep the reference
  // cursor and the entries it loads ahead inside the line; the buffer has
  // room for all six.
  uint16_t* end = cur_ + count;
  for (int i = 0; i < 6; ++i) end[i] = w1;
  refEntries_ = count + terminators;
  std::swap(ref_, cur_);
  std::swap(refClean_, curClean_);
  // A line that ends with its own entry at width + 1 and holds no repeated
  // entries is delivered as it is, and a copy of it codes as one V0 code
  // per entry.
  refPlain_ = !dup_ && terminators == 3 && count > 0 && ref_[count - 1] == w1;
  if (!dup_) {
    line_ = ref_;
    lineEntries_ = refEntries_;
    return;
  }
  // Two changes at one column cancel: the delivered line holds strictly
  // increasing transitions.
  int n = 0;
  for (int i = 0; i < count; ++i) {
    if (n > 0 && refClean_[n - 1] == ref_[i])
      --n;
    else
      refClean_[n++] = ref_[i];
  }
  if (n > 0 && refClean_[n - 1] >= w1) --n;
  for (int i = 0; i < terminators; ++i) refClean_[n + i] = w1;
  if (count > 0 && ref_[count - 1] >= w1 && terminators == 3) refClean_[n + terminators++] = w1;
  line_ = refClean_;
  lineEntries_ = n + terminators;
}

// A line cut at position a0 keeps what was decoded; the rest is white.
void Decoder::closePartial(int count, int a0) {
  const int w1 = width_ + 1;
  if (count > 0 && cur_[count - 1] >= w1) --count;
  dup_ = true;
  if (count & 1) {
    if (cur_[count - 1] >= a0 || a0 >= w1 || count >= TRL_TBL_MAX_TRANSITIONS)
      --count;
    else
      cur_[count++] = static_cast<uint16_t>(a0);
  }
  finishLine(count, 4);
}

Decoder::Eol Decoder::searchEol() {
  const uint8_t* base = window_.get();
  const size_t dataBits = dataBytes_ * 8;
  BitReader r;
  r.start(base, commit_);
  if (state_ == State::Search) {
    if (!resync_) {
      // A one bit among the next eleven is stream data (the window is
      // padded with zeros), so the answer is final.
      if ((r.acc >> 53) != 0) return Eol::NotFound;
      if (commit_ + 11 > dataBits) return final_ ? Eol::End : Eol::NeedData;
      r.consume(11);
    } else {
      for (;;) {
        if (r.nb < 32) r.refill();
        const size_t pos = r.pos(base);
        if ((r.acc >> 53) == 0) {
          if (pos + 11 > dataBits) {
            commit_ = std::min(pos, dataBits);
            return final_ ? Eol::End : Eol::NeedData;
          }
          r.consume(11);
          break;
        }
        r.consume(r.leadingZeros() + 1);
      }
    }
    commit_ = r.pos(base);
    state_ = State::InFill;
  }
  // Eleven zeros are behind us: fill zeros up to and including the one.
  for (;;) {
    if (r.nb < 32) r.refill();
    const int z = r.leadingZeros();
    if (z >= r.nb) {
      r.consume(r.nb);
      const size_t pos = r.pos(base);
      if (pos >= dataBits) {
        commit_ = dataBits;
        return final_ ? Eol::End : Eol::NeedData;
      }
      continue;
    }
    r.consume(z + 1);
    commit_ = r.pos(base);
    return Eol::Found;
  }
}

Step Decoder::underflow(bool twoD, int count, int a0) {
  if (!final_) {
    if (commit_ < 8 && dataBytes_ >= kWindow) {
      // A line that does not fit the window is not a line.
      closePartial(0, 0);
      state_ = State::Search;
      return Step::Invalid;
    }
    return Step::NeedData;
  }
  const bool progress = count > 0 || a0 > (twoD ? 0 : 1);
  if (progress) {
    closePartial(count, a0);
    partial_ = true;
  }
  return Step::EndOfData;
}

// A G4 line that repeats the reference line codes as one V0 code per entry
// of it: when those codes stand at the position, the line is the reference
// line again, and the delivered line with it; nothing is copied. This is
// the commonest line of scanned pages and tiles (white lines above all).
bool Decoder::repeatLine() {
  if (!refPlain_ || coding_ != Coding::G4) return false;
  const int codes = refEntries_ - 3;
  if (codes > kRepeatCodes || commit_ + static_cast<size_t>(codes) > dataBytes_ * 8) return false;
  const uint64_t ones = ~nextBits();
  if (ones == 0 || __builtin_clzll(ones) < codes) return false;
  commit_ += static_cast<size_t>(codes);
  line_ = ref_;
  lineEntries_ = refEntries_;
  state_ = State::Search;
  eolSeen_ = false;
  return true;
}

Step Decoder::decodeBody(bool twoD) {
  const uint8_t* base = window_.get();
  const size_t dataBits = dataBytes_ * 8;
  const int w1 = width_ + 1;
  for (;;) {
    LineCursor c(base, commit_, ref_, cur_, w1, twoD ? 0 : 1);
    const Body b = twoD ? decodeTwoD(c) : decodeOneD(c);
    BitReader& r = c.bits;
    const int count = c.count();
    const int a0 = c.a0();
    const size_t failEnd = c.failEnd();
    dup_ = c.duplicates();
    const size_t pos = r.pos(base);
    if (b == Body::Line) {
      if (pos > dataBits) return underflow(twoD, count, a0);
      commit_ = pos;
      if (coding_ == Coding::G3OneDAligned) commit_ = (commit_ + 7) & ~size_t{7};
      finishLine(count, twoD ? 3 : 4);
      state_ = State::Search;
      eolSeen_ = false;
      return Step::Line;
    }
    if (b == Body::Zeros) {
      if (r.nb < 32) r.refill();
      const int z = r.leadingZeros();
      if (z < 11 && pos + z < dataBits) {
        // Fewer than eleven zeros, then a one: not a code, unless the code
        // that failed was read from bits past the data.
        if (failEnd > dataBits) return underflow(twoD, count, a0);
      } else if (pos + 11 > dataBits) {
        return underflow(twoD, count, a0);
      } else {
        // An end-of-line code (or, in G4, EOFB or a run of zeros).
        if (coding_ == Coding::G4) {
          if (count > 0 || a0 > 0) {
            closePartial(count, a0);
            partial_ = true;
          }
          return Step::EndOfData;
        }
        const bool atStart = count == 0 && a0 == (twoD ? 0 : 1);
        if (coding_ == Coding::G3OneDAligned) {
          // No end-of-line codes are expected: one at the start of a line
          // is skipped, one inside a line ends it. Either way it is read.
          size_t skip = pos + 11;
          BitReader z2;
          z2.start(base, skip);
          for (;;) {
            if (z2.nb < 32) z2.refill();
            const int zz = z2.leadingZeros();
            if (zz >= z2.nb) {
              z2.consume(z2.nb);
              if (z2.pos(base) >= dataBits) return underflow(twoD, count, a0);
              continue;
            }
            z2.consume(zz + 1);
            break;
          }
          commit_ = z2.pos(base);
          if (atStart) continue;
          commit_ = (commit_ + 7) & ~size_t{7};
          closePartial(count, a0);
          state_ = State::Search;
          return Step::Line;
        }
        if (atStart && !twoD && eolSeen_) return Step::EndOfData;
        // A premature end-of-line code ends the line; the search before the
        // next line reads it.
        commit_ = pos;
        closePartial(count, a0);
        state_ = State::Search;
        eolSeen_ = false;
        return Step::Line;
      }
    }
    // An invalid code; when it was read from bits past the data, more data
    // may yet complete it.
    if (b == Body::Invalid && failEnd > dataBits) return underflow(twoD, count, a0);
    closePartial(count, a0);
    if (coding_ == Coding::G3OneDAligned) {
      size_t next = (pos + 7) & ~size_t{7};
      if (next <= commit_) next = (commit_ & ~size_t{7}) + 8;
      commit_ = std::min(next, dataBits);
    } else {
      commit_ = pos;
    }
    state_ = State::Search;
    return Step::Invalid;
  }
}

Step Decoder::next() {
  partial_ = false;
  if (coding_ == Coding::G4) return repeatLine() ? Step::Line : decodeBody(true);
  if (coding_ == Coding::G3OneDAligned) return decodeBody(false);
  for (;;) {
    switch (state_) {
      case State::Search:
      case State::InFill: {
        const Eol e = searchEol();
        if (e == Eol::NeedData) return Step::NeedData;
        if (e == Eol::End) return Step::EndOfData;
        if (e == Eol::NotFound) {
          if (coding_ == Coding::G3TwoD) {
            closePartial(0, 0);
            return Step::MissingEol;
          }
          eolSeen_ = false;
          state_ = State::Body1D;
          break;
        }
        eolSeen_ = true;
        state_ = coding_ == Coding::G3TwoD ? State::Tag : State::Body1D;
        break;
      }
      case State::Tag: {
        if (commit_ + 1 > dataBytes_ * 8) return final_ ? Step::EndOfData : Step::NeedData;
        const int bit = (window_[commit_ >> 3] >> (7 - (commit_ & 7))) & 1;
        ++commit_;
        state_ = bit ? State::Body1D : State::Body2D;
        break;
      }
      case State::Body1D:
        return decodeBody(false);
      case State::Body2D:
        return decodeBody(true);
    }
  }
}

}  // namespace tarvex::ccitt
