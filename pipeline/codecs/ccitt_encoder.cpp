// The CCITT coders. Group 4 codes each line against the previous one with
// pass, horizontal and vertical codes; V0 codes are gathered and written
// as one run of one bits. Lines are checked before coding: a line whose
// transitions do not increase is refused rather than coded into a stream
// that no reader could follow.
#include "ccitt_encoder.h"

#include <algorithm>
#include <cstring>

#include "ccitt_codes.h"
#include "base/tarvex_alloc.h"

namespace tarvex::ccitt {

void BitSink::consume(size_t n) {
  n = std::min(n, len_);
  std::memmove(buf_.data(), buf_.data() + n, len_ - n);
  len_ -= n;
}

void putRun(BitSink& sink, int run, bool black) {
  const Code(&makeup)[kMakeupCount] = black ? kBlackMakeup : kWhiteMakeup;
  const Code(&term)[64] = black ? kBlackTerminating : kWhiteTerminating;
  while (run >= kLongestMakeup) {
    const Code c = makeup[kMakeupCount - 1];
    sink.put(c.bits, c.length);
    run -= kLongestMakeup;
  }
  if (run >= 64) {
    const Code c = makeup[run / 64 - 1];
    sink.put(c.bits, c.length);
    run &= 63;
  }
  const Code c = term[run];
  sink.put(c.bits, c.length);
}

namespace {

// Copies a line's transitions, clamped to width + 1, and closes it with
// terminators. Answers the number of transitions, or -1 when they do not
// increase or do not fit.
int takeLine(const uint16_t* entries, int n, int w1, uint16_t* out, int capacity) {
  int k = 0;
  int last = 0;
  for (int i = 0; i < n; ++i) {
    const int e = entries[i];
    if (e >= w1) break;
    if (e <= last || k >= capacity - 4) return -1;
    out[k++] = static_cast<uint16_t>(e);
    last = e;
  }
  for (int i = 0; i < 4; ++i) out[k + i] = static_cast<uint16_t>(w1);
  return k;
}

// Upper bound of the bytes one line of k transitions codes to.
// Pass codes are bounded by the reference line: at most one per two of its
// entries.
size_t lineBound(int k, int width) {
  return static_cast<size_t>(k + 2) * 6 + (width / 2560 + 2) * 8 + G4Coder::kLineEntries / 4 + 64;
}

}  // namespace

bool G4Coder::init(int width) {
  if (width < 1 || width > 65534) return false;
  width_ = width;
  // A coder used again keeps its buffers: restart() sets up the reference
  // line, and nothing past a line's end markers is read.
  if (!tarvex::allocates([&] {
        if (refBuf_.size() != kLineEntries + 8) refBuf_.assign(kLineEntries + 8, 0);
        if (curBuf_.size() != kLineEntries + 8) curBuf_.assign(kLineEntries + 8, 0);
      })) {
    return false;
  }
  ref_ = refBuf_.data() + 1;
  cur_ = curBuf_.data() + 1;
  restart();
  return true;
}

void G4Coder::restart() {
  pendingV0_ = 0;
  ref_[-1] = 0;
  cur_[-1] = 0;
  for (int i = 0; i < 4; ++i) ref_[i] = static_cast<uint16_t>(width_ + 1);
}

bool G4Coder::codeLine(BitSink& sink, const uint16_t* entries, int n) {
  const int w1 = width_ + 1;
  const int k = takeLine(entries, n, w1, cur_, kLineEntries);
  if (k < 0) return false;
  sink.reserve(lineBound(k, width_));
  const uint16_t* ref = ref_;
  const uint16_t* cur = cur_;
  int a0 = 0;
  int ci = 0;  // index of a1 in cur
  int rp = 0;  // index of b1 in ref
  for (;;) {
    const int a1 = cur[ci];
    const int b1 = ref[rp];
    const int b2 = ref[rp + 1];
    if (b2 < a1) {
      flushV0(sink);
      sink.put(kPass.bits, kPass.length);
      a0 = b2;
      rp += 2;
      while (ref[rp] <= a0) rp += 2;
      continue;
    }
    const int d = a1 - b1;
    if (d >= -3 && d <= 3) {
      if (d == 0) {
        if (++pendingV0_ == 24) flushV0(sink);
      } else {
        flushV0(sink);
        const Code c = kVertical[d + 3];
        sink.put(c.bits, c.length);
      }
      a0 = a1;
      ++ci;
      if (a0 >= w1) break;
      if (ref[rp - 1] > a0)
        --rp;
      else
        ++rp;
      while (ref[rp] <= a0) rp += 2;
      continue;
    }
    flushV0(sink);
    const int a2 = cur[ci + 1];
    const bool black = (ci & 1) != 0;
    sink.put(kHorizontal.bits, kHorizontal.length);
    putRun(sink, a1 - (a0 > 0 ? a0 : 1), black);
    putRun(sink, a2 - a1, !black);
    a0 = a2;
    ci += 2;
    if (a0 >= w1) break;
    while (ref[rp] <= a0) rp += 2;
  }
  std::swap(ref_, cur_);
  return true;
}

void G4Coder::finish(BitSink& sink) {
  sink.reserve(16);
  flushV0(sink);
  sink.put(kEol.bits, kEol.length);
  sink.put(kEol.bits, kEol.length);
  sink.alignByte();
}

bool codeG3Line(BitSink& sink, const uint16_t* entries, int n, int width) {
  const int w1 = width + 1;
  int col = 1;
  bool black = false;
  int last = 0;
  int k = 0;
  for (int i = 0; i < n && entries[i] < w1; ++i) {
    if (entries[i] <= last) return false;
    last = entries[i];
    ++k;
  }
  sink.reserve(lineBound(k, width));
  for (int i = 0; i < k; ++i) {
    putRun(sink, entries[i] - col, black);
    col = entries[i];
    black = !black;
  }
  // The last run reaches the end of the line in the colour it has.
  putRun(sink, w1 - col, black);
  return true;
}

}  // namespace tarvex::ccitt
