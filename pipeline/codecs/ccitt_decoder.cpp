/* The CCITT Group 3 and Group 4 line decoder. Bits are read through one
 * 64-bit accumulator; run codes are found with one 13-bit lookup, mode codes
 * with one 7-bit lookup, and runs of V0 codes (the commonest code of scanned
 * drawings) are counted as leading one bits and copied from the reference
 * line in one loop. Every written change is checked against the previous
 * one and the line width, and a line holds at most 9996 transitions, so no
 * code stream can move the position backwards or write past a line buffer. */
#include "ccitt_decoder.h"

#include <algorithm>
#include <cstring>

#include "ccitt_codes.h"

namespace tarvex::ccitt {
namespace {

struct BitReader {
  const uint8_t* p;
  uint64_t acc;  /* the next bits of the stream, first bit in bit 63 */
  int nb;        /* bits of acc counted as read from the window */

  static uint64_t Load(const uint8_t* q) {
    uint64_t v;
    std::memcpy(&v, q, 8);
    return __builtin_bswap64(v);
  }
  void Start(const uint8_t* base, size_t bit) {
    p = base + (bit >> 3);
    acc = 0;
    nb = 0;
    Refill();
    Consume(static_cast<int>(bit & 7));
  }
  /* Afterwards at least 56 bits are counted. The bits below the counted
   * ones are the stream's own next bits, so loading them again is harmless. */
  void Refill() {
    acc |= Load(p) >> nb;
    p += (63 - nb) >> 3;
    nb |= 56;
  }
  void Consume(int n) {
    acc <<= n;
    nb -= n;
  }
  size_t Pos(const uint8_t* base) const { return static_cast<size_t>(p - base) * 8 - nb; }
  int LeadingZeros() const { return acc == 0 ? 64 : __builtin_clzll(acc); }
};

/* Reads one run (make-up codes and a terminating code). Answers the run, or
 * -1 when no run code stands at the position (the reader is then left at
 * the code that failed) or the make-up codes pass the limit. */
inline int ReadRun(BitReader& r, const RunTable& table, int limit) {
  int run = 0;
  for (;;) {
    if (r.nb < 16) r.Refill();
    const uint16_t e = table[r.acc >> (64 - kRunBits)];
    const int len = e >> 12;
    if (len == 0) return -1;
    const int v = e & 0xFFF;
    r.Consume(len);
    run += v;
    if (v < 64) return run;
    if (run > limit) return -1;
  }
}

enum class Body { Line, Zeros, Invalid };

}  // namespace

bool Decoder::Init(Coding coding, int width) {
  if (width < 1 || width > 65534) return false;
  coding_ = coding;
  width_ = width;
  try {
    window_.assign(kWindow + kPad, 0);
    bufA_.assign(kLineEntries + 16, 0);
    bufB_.assign(kLineEntries + 16, 0);
    cleanA_.assign(kLineEntries + 16, 0);
    cleanB_.assign(kLineEntries + 16, 0);
  } catch (...) {
    return false;
  }
  Restart();
  return true;
}

void Decoder::Restart() {
  state_ = State::Search;
  final_ = false;
  resync_ = false;
  eolSeen_ = false;
  partial_ = false;
  dataBytes_ = 0;
  commit_ = 0;
  streamBase_ = 0;
  std::fill(window_.begin(), window_.end(), 0);
  /* Two entries in front of each line: the one before the first entry is a
   * 0 that no position is below, so the reference cursor may look left. */
  ref_ = bufA_.data() + 2;
  cur_ = bufB_.data() + 2;
  refClean_ = cleanA_.data();
  curClean_ = cleanB_.data();
  dup_ = false;
  ref_[-1] = 0;
  cur_[-1] = 0;
  const uint16_t w1 = static_cast<uint16_t>(width_ + 1);
  for (int i = 0; i < 4; ++i) ref_[i] = w1;
  refEntries_ = 4;
  line_ = ref_;
  lineEntries_ = 0;
}

void Decoder::Compact() {
  const size_t drop = commit_ >> 3;
  if (drop == 0) return;
  std::memmove(window_.data(), window_.data() + drop, dataBytes_ - drop);
  dataBytes_ -= drop;
  commit_ -= drop * 8;
  streamBase_ += drop;
  std::memset(window_.data() + dataBytes_, 0, kPad);
}

size_t Decoder::Feed(const uint8_t* data, size_t n) {
  Compact();
  const size_t take = std::min(n, kWindow - dataBytes_);
  if (take > 0) std::memcpy(window_.data() + dataBytes_, data, take);
  dataBytes_ += take;
  std::memset(window_.data() + dataBytes_, 0, kPad);
  return take;
}

void Decoder::SkipBits(unsigned bits) { commit_ += bits; }

bool Decoder::LoadReference(const uint16_t* entries, int n) {
  const int w1 = width_ + 1;
  if (entries == nullptr || n < 3 || n > kLineEntries) return false;
  int k = 0;
  int last = 0;
  while (k < n && entries[k] < w1) {
    if (entries[k] < last || entries[k] == 0) return false;
    last = entries[k++];
  }
  if (k > kMaxTransitions + 1) return false;
  for (int i = 0; i < k; ++i) ref_[i] = entries[i];
  for (int i = 0; i < 4; ++i) ref_[k + i] = static_cast<uint16_t>(w1);
  refEntries_ = k + 3;
  return true;
}

void Decoder::FinishLine(int k, int terminators) {
  const uint16_t w1 = static_cast<uint16_t>(width_ + 1);
  for (int i = 0; i < terminators; ++i) cur_[k + i] = w1;
  /* A spare terminator keeps the reference cursor inside the line. */
  cur_[k + terminators] = w1;
  refEntries_ = k + terminators;
  std::swap(ref_, cur_);
  std::swap(refClean_, curClean_);
  if (!dup_) {
    line_ = ref_;
    lineEntries_ = refEntries_;
    return;
  }
  /* Two changes at one column cancel: the delivered line holds strictly
   * increasing transitions. */
  int n = 0;
  for (int i = 0; i < k; ++i) {
    if (n > 0 && refClean_[n - 1] == ref_[i])
      --n;
    else
      refClean_[n++] = ref_[i];
  }
  if (n > 0 && refClean_[n - 1] >= w1) --n;
  for (int i = 0; i < terminators; ++i) refClean_[n + i] = w1;
  if (k > 0 && ref_[k - 1] >= w1 && terminators == 3) refClean_[n + terminators++] = w1;
  line_ = refClean_;
  lineEntries_ = n + terminators;
}

/* A line cut at position a0 keeps what was decoded; the rest is white. */
void Decoder::ClosePartial(int k, int a0) {
  const int w1 = width_ + 1;
  if (k > 0 && cur_[k - 1] >= w1) --k;
  dup_ = true;
  if (k & 1) {
    if (cur_[k - 1] >= a0 || a0 >= w1 || k >= kMaxTransitions)
      --k;
    else
      cur_[k++] = static_cast<uint16_t>(a0);
  }
  FinishLine(k, 4);
}

Decoder::Eol Decoder::SearchEol() {
  const uint8_t* base = window_.data();
  const size_t dataBits = dataBytes_ * 8;
  BitReader r;
  r.Start(base, commit_);
  if (state_ == State::Search) {
    if (!resync_) {
      /* A one bit among the next eleven is stream data (the window is
       * padded with zeros), so the answer is final. */
      if ((r.acc >> 53) != 0) return Eol::NotFound;
      if (commit_ + 11 > dataBits) return final_ ? Eol::End : Eol::NeedData;
      r.Consume(11);
    } else {
      for (;;) {
        if (r.nb < 32) r.Refill();
        const size_t pos = r.Pos(base);
        if ((r.acc >> 53) == 0) {
          if (pos + 11 > dataBits) {
            commit_ = std::min(pos, dataBits);
            return final_ ? Eol::End : Eol::NeedData;
          }
          r.Consume(11);
          break;
        }
        r.Consume(r.LeadingZeros() + 1);
      }
    }
    commit_ = r.Pos(base);
    state_ = State::InFill;
  }
  /* Eleven zeros are behind us: fill zeros up to and including the one. */
  for (;;) {
    if (r.nb < 32) r.Refill();
    const int z = r.LeadingZeros();
    if (z >= r.nb) {
      r.Consume(r.nb);
      const size_t pos = r.Pos(base);
      if (pos >= dataBits) {
        commit_ = dataBits;
        return final_ ? Eol::End : Eol::NeedData;
      }
      continue;
    }
    r.Consume(z + 1);
    commit_ = r.Pos(base);
    return Eol::Found;
  }
}

namespace {

/* One two-dimensional line against ref. On return k is the number of
 * entries written to cur and a0 the position reached; the reader stands
 * behind the line (Line) or at the code that ended it. */
Body Run2D(BitReader& r, const uint8_t* base, const uint16_t* ref, uint16_t* cur, int w1, int& kOut,
           int& a0Out, size_t& failEnd, bool& dup) {
  int a0 = 0;
  int k = 0;
  int rp = 0;  /* index of b1 in ref */
  Body result;
  for (;;) {
    if (r.nb < 32) r.Refill();
    if (static_cast<int64_t>(r.acc) < 0 && ref[rp] > a0) {
      /* A run of V0 codes: each copies b1, which lies right of a0. */
      int n = ~r.acc == 0 ? 64 : __builtin_clzll(~r.acc);
      if (n > r.nb) n = r.nb;
      if (k + n <= Decoder::kMaxTransitions) {
        for (int i = 0; i < n; ++i) {
          const int a1 = ref[rp++];
          cur[k++] = static_cast<uint16_t>(a1);
          if (a1 >= w1) {
            r.Consume(i + 1);
            a0 = a1;
            result = Body::Line;
            goto done;
          }
          while (ref[rp] <= a1) rp += 2;
        }
        r.Consume(n);
        a0 = cur[k - 1];
        continue;
      }
    }
    const ModeEntry m = kModes[r.acc >> 57];
    int d;
    switch (m.mode) {
      case kModeV0: d = 0; break;
      case kModeVR1: d = 1; break;
      case kModeVR2: d = 2; break;
      case kModeVR3: d = 3; break;
      case kModeVL1: d = -1; break;
      case kModeVL2: d = -2; break;
      case kModeVL3: d = -3; break;
      case kModePass: {
        const int b2 = ref[rp + 1];
        r.Consume(m.length);
        a0 = b2;
        if (a0 >= w1) {
          result = Body::Line;
          goto done;
        }
        /* As the encoders' reference walk does, b1 is not moved past a0
         * before the first change of the line. */
        rp += 2;
        if (k > 0)
          while (ref[rp] <= a0) rp += 2;
        continue;
      }
      case kModeHorizontal: {
        const int start = a0 > 0 ? a0 : 1;
        const bool black = (k & 1) != 0;
        /* Keep the code's position for an error report. */
        const BitReader save = r;
        r.Consume(m.length);
        const int run1 = ReadRun(r, black ? kBlackRuns : kWhiteRuns, w1);
        const int a1 = start + run1;
        const int run2 = run1 < 0 ? -1 : ReadRun(r, black ? kWhiteRuns : kBlackRuns, w1);
        const int a2 = a1 + run2;
        if (run1 < 0 || run2 < 0 || a1 > w1 || a2 > w1) {
          failEnd = r.Pos(base) + kRunBits;
          r = save;
          result = Body::Invalid;
          goto done;
        }
        /* Runs of length 0 stay as repeated entries, as the encoder's own
         * reference line has them; the delivered line drops them. */
        if ((a2 < w1 && k + 2 > Decoder::kMaxTransitions) || (a1 < w1 && k + 1 > Decoder::kMaxTransitions)) {
          failEnd = r.Pos(base);
          r = save;
          result = Body::Invalid;
          goto done;
        }
        if (run2 == 0 || (k > 0 && cur[k - 1] == a1)) dup = true;
        cur[k++] = static_cast<uint16_t>(a1);
        cur[k++] = static_cast<uint16_t>(a2);
        a0 = a2;
        if (a0 >= w1) {
          result = Body::Line;
          goto done;
        }
        while (ref[rp] <= a0) rp += 2;
        continue;
      }
      case kModeZeros:
        result = Body::Zeros;
        goto done;
      default:
        result = Body::Invalid;
        goto done;
    }
    {
      /* A vertical code: a1 must not lie left of a0 (at the start of the
       * line it must be a column) nor past the line. A1 at a0 is a run of
       * length 0, which encoders write and readers accept. */
      const int a1 = ref[rp] + d;
      if (a1 < a0 || a1 == 0 || a1 > w1 || (a1 < w1 && k >= Decoder::kMaxTransitions)) {
        result = Body::Invalid;
        goto done;
      }
      r.Consume(m.length);
      if (a1 == a0) dup = true;
      cur[k++] = static_cast<uint16_t>(a1);
      a0 = a1;
      if (a0 >= w1) {
        result = Body::Line;
        goto done;
      }
      if (ref[rp - 1] > a0)
        --rp;
      else
        ++rp;
      while (ref[rp] <= a0) rp += 2;
    }
  }
done:
  if (result != Body::Line && failEnd == 0) failEnd = r.Pos(base) + 7;
  kOut = k;
  a0Out = a0;
  return result;
}

/* One Modified Huffman line; a0 is the current column (from 1). */
Body Run1D(BitReader& r, const uint8_t* base, uint16_t* cur, int w1, int& kOut, int& a0Out,
           size_t& failEnd, bool& dup) {
  int col = 1;
  int k = 0;
  Body result;
  for (;;) {
    const bool black = (k & 1) != 0;
    const BitReader save = r;
    const int run = ReadRun(r, black ? kBlackRuns : kWhiteRuns, w1);
    if (run < 0) {
      failEnd = r.Pos(base) + kRunBits;
      r = save;
      result = Body::Zeros;
      break;
    }
    const int next = col + run;
    if (next > w1) {
      failEnd = r.Pos(base);
      r = save;
      result = Body::Invalid;
      break;
    }
    col = next;
    if (col == w1) {
      result = Body::Line;
      break;
    }
    if (k >= Decoder::kMaxTransitions) {
      failEnd = r.Pos(base);
      r = save;
      result = Body::Invalid;
      break;
    }
    if (run == 0) dup = true;
    cur[k++] = static_cast<uint16_t>(col);
  }
  kOut = k;
  a0Out = col;
  return result;
}

}  // namespace

Step Decoder::Underflow(bool twoD, int k, int a0) {
  if (!final_) {
    if (commit_ < 8 && dataBytes_ >= kWindow) {
      /* A line that does not fit the window is not a line. */
      ClosePartial(0, 0);
      state_ = State::Search;
      return Step::Invalid;
    }
    return Step::NeedData;
  }
  const bool progress = k > 0 || a0 > (twoD ? 0 : 1);
  if (progress) {
    ClosePartial(k, a0);
    partial_ = true;
  }
  return Step::EndOfData;
}

Step Decoder::DecodeBody(bool twoD) {
  const uint8_t* base = window_.data();
  const size_t dataBits = dataBytes_ * 8;
  const int w1 = width_ + 1;
  for (;;) {
    BitReader r;
    r.Start(base, commit_);
    int k = 0;
    int a0 = 0;
    size_t failEnd = 0;
    dup_ = false;
    const Body b = twoD ? Run2D(r, base, ref_, cur_, w1, k, a0, failEnd, dup_)
                        : Run1D(r, base, cur_, w1, k, a0, failEnd, dup_);
    const size_t pos = r.Pos(base);
    if (b == Body::Line) {
      if (pos > dataBits) return Underflow(twoD, k, a0);
      commit_ = pos;
      if (coding_ == Coding::G3OneDAligned) commit_ = (commit_ + 7) & ~size_t{7};
      FinishLine(k, twoD ? 3 : 4);
      state_ = State::Search;
      eolSeen_ = false;
      return Step::Line;
    }
    if (b == Body::Zeros) {
      if (r.nb < 32) r.Refill();
      const int z = r.LeadingZeros();
      if (z < 11 && pos + z < dataBits) {
        /* Fewer than eleven zeros, then a one: not a code, unless the code
         * that failed was read from bits past the data. */
        if (failEnd > dataBits) return Underflow(twoD, k, a0);
      } else if (pos + 11 > dataBits) {
        return Underflow(twoD, k, a0);
      } else {
        /* An end-of-line code (or, in G4, EOFB or a run of zeros). */
        if (coding_ == Coding::G4) {
          if (k > 0 || a0 > 0) {
            ClosePartial(k, a0);
            partial_ = true;
          }
          return Step::EndOfData;
        }
        const bool atStart = k == 0 && a0 == (twoD ? 0 : 1);
        if (coding_ == Coding::G3OneDAligned) {
          /* No end-of-line codes are expected: one at the start of a line
           * is skipped, one inside a line ends it. Either way it is read. */
          size_t skip = pos + 11;
          BitReader z2;
          z2.Start(base, skip);
          for (;;) {
            if (z2.nb < 32) z2.Refill();
            const int zz = z2.LeadingZeros();
            if (zz >= z2.nb) {
              z2.Consume(z2.nb);
              if (z2.Pos(base) >= dataBits) return Underflow(twoD, k, a0);
              continue;
            }
            z2.Consume(zz + 1);
            break;
          }
          commit_ = z2.Pos(base);
          if (atStart) continue;
          commit_ = (commit_ + 7) & ~size_t{7};
          ClosePartial(k, a0);
          state_ = State::Search;
          return Step::Line;
        }
        if (atStart && !twoD && eolSeen_) return Step::EndOfData;
        /* A premature end-of-line code ends the line; the search before the
         * next line reads it. */
        commit_ = pos;
        ClosePartial(k, a0);
        state_ = State::Search;
        eolSeen_ = false;
        return Step::Line;
      }
    }
    /* An invalid code; when it was read from bits past the data, more data
     * may yet complete it. */
    if (b == Body::Invalid && failEnd > dataBits) return Underflow(twoD, k, a0);
    ClosePartial(k, a0);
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

Step Decoder::Next() {
  partial_ = false;
  if (coding_ == Coding::G4) return DecodeBody(true);
  if (coding_ == Coding::G3OneDAligned) return DecodeBody(false);
  for (;;) {
    switch (state_) {
      case State::Search:
      case State::InFill: {
        const Eol e = SearchEol();
        if (e == Eol::NeedData) return Step::NeedData;
        if (e == Eol::End) return Step::EndOfData;
        if (e == Eol::NotFound) {
          if (coding_ == Coding::G3TwoD) {
            ClosePartial(0, 0);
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
        return DecodeBody(false);
      case State::Body2D:
        return DecodeBody(true);
    }
  }
}

}  // namespace tarvex::ccitt
