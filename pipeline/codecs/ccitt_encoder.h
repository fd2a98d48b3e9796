// The CCITT coders: transition lines to Group 4 (two-dimensional against
// the previous line) and to Group 3 one-dimensional codes. Codes are written
// first bit first into the most significant bit of each byte; the stages
// reverse the bytes where a file wants the other order.
#ifndef TARVEX_CCITT_ENCODER_H
#define TARVEX_CCITT_ENCODER_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvex::ccitt {

// A growing byte buffer written through a 64-bit accumulator.
class BitSink {
 public:
  // Makes room for n more bytes of codes.
  void reserve(size_t n) {
    if (len_ + n + 8 > buf_.size()) buf_.resize(std::max(buf_.size() * 2, len_ + n + 8 + 4096));
  }
  void put(uint32_t code, int length) {
    acc_ = (acc_ << length) | code;
    pending_ += length;
    if (pending_ >= 32) {
      pending_ -= 32;
      const uint32_t v = static_cast<uint32_t>(acc_ >> pending_);
      uint8_t* q = buf_.data() + len_;
      q[0] = static_cast<uint8_t>(v >> 24);
      q[1] = static_cast<uint8_t>(v >> 16);
      q[2] = static_cast<uint8_t>(v >> 8);
      q[3] = static_cast<uint8_t>(v);
      len_ += 4;
    }
  }
  // Moves the whole bytes of the accumulator into the buffer.
  void flushBytes() {
    while (pending_ >= 8) {
      pending_ -= 8;
      buf_[len_++] = static_cast<uint8_t>(acc_ >> pending_);
    }
  }
  // Zero bits up to the next byte boundary.
  void alignByte() {
    if (pending_ & 7) put(0, 8 - (pending_ & 7));
    flushBytes();
  }
  int bitInByte() const { return pending_ & 7; }
  // Bytes complete in the buffer (the partial byte is not counted).
  size_t size() const { return len_; }
  uint8_t* data() { return buf_.data(); }
  // Drops the first n complete bytes.
  void consume(size_t n);
  void clear() {
    len_ = 0;
    acc_ = 0;
    pending_ = 0;
  }
  void dropTrailingZeros() {
    while (len_ > 0 && buf_[len_ - 1] == 0) --len_;
  }

 private:
  std::vector<uint8_t> buf_;
  size_t len_ = 0;
  uint64_t acc_ = 0;
  int pending_ = 0;
};

// Writes a run of one colour: make-up codes 2560 while the rest is 2560 or
// more, the make-up code of the rest's multiple of 64, then a terminating code.
void putRun(BitSink& sink, int run, bool black);

// Group 4 coding state of one stream (or tile).
class G4Coder {
 public:
  static constexpr int kLineEntries = 10000;
  // Width 1 to 65534.
  bool init(int width);
  // Back to the white reference line.
  void restart();
  // Codes one line. Entries are transitions (from 1), read up to the first
  // entry at or above width + 1; they must be strictly increasing. Answers
  // false for a malformed line (nothing is written for it).
  bool codeLine(BitSink& sink, const uint16_t* entries, int n);
  // Writes the gathered V0 codes and EOFB.
  void finish(BitSink& sink);
  int width() const { return width_; }

 private:
  void flushV0(BitSink& sink) {
    if (pendingV0_ > 0) {
      sink.put((1u << pendingV0_) - 1, pendingV0_);
      pendingV0_ = 0;
    }
  }
  int width_ = 0;
  int pendingV0_ = 0;
  std::vector<uint16_t> refBuf_, curBuf_;
  uint16_t* ref_ = nullptr;
  uint16_t* cur_ = nullptr;
};

// Codes one Modified Huffman line (runs from white at column 1). Answers
// false for a malformed line.
bool codeG3Line(BitSink& sink, const uint16_t* entries, int n, int width);

}  // namespace tarvex::ccitt

#endif
