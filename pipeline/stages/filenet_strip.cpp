// Decoding one strip of a FileNet file into Group 4 data: white and
// uncompressed strips are coded row by row by the G4 coder,
// one-dimensional G3 strips are recoded to G4 horizontal-mode codes as they
// are read, G4 strips are copied. The result has every byte's bits reversed,
// as the G4 coder writes for a stream; the FileNet readers send it on.
#include <algorithm>
#include <vector>

#include "../codecs/ccitt_codes.h"
#include "../codecs/ccitt_encoder.h"
#include "../engine/trl_stage.h"
#include "filenet_strip.h"

namespace {

namespace fn = tarvex::filenet;
namespace cc = tarvex::ccitt;

// Segments of a G3 line are at most this wide.
constexpr uint32_t kLongestSegment = 1760;
// Reading may run this many bytes past a strip's data before it fails.
constexpr uint64_t kOverrunBytes = 20;
// Fill before an end-of-line code: at least 11 zeros, fewer than 32.
constexpr int kEolZerosMin = 11;
constexpr int kEolZerosMax = 32;

// Bits of the strip, most significant first; zeros past the end.
class BitReader {
 public:
  BitReader(const uint8_t* data, uint32_t n) : data_(data), n_(n) {}
  uint32_t peek(int bits) const {
    uint32_t v = 0;
    for (int i = 0; i < bits; ++i) v = (v << 1) | bit(pos_ + static_cast<uint64_t>(i));
    return v;
  }
  void skip(uint64_t bits) { pos_ += bits; }
  bool pastData() const { return pos_ > (uint64_t{n_} + kOverrunBytes) * 8; }
  void nextByte() { pos_ = (pos_ / 8 + 1) * 8; }

 private:
  uint32_t bit(uint64_t at) const {
    if (at / 8 >= n_) return 0;
    return (data_[at / 8] >> (7 - at % 8)) & 1u;
  }
  const uint8_t* data_;
  uint32_t n_;
  uint64_t pos_ = 0;
};

// Bits written most significant first into a buffer of limited size.
class BitWriter {
 public:
  BitWriter(uint8_t* out, uint32_t usable) : out_(out), usable_(usable) {}
  bool put(uint32_t bits, int length) {
    for (int i = length - 1; i >= 0; --i) {
      const uint64_t byte = pos_ / 8;
      if (byte >= usable_) return false;
      if (pos_ % 8 == 0) out_[byte] = 0;
      if ((bits >> i) & 1u) out_[byte] |= static_cast<uint8_t>(0x80u >> (pos_ % 8));
      ++pos_;
    }
    return true;
  }
  bool putCode(const cc::Code& c) { return put(c.bits, c.length); }
  uint32_t bytes() const { return static_cast<uint32_t>((pos_ + 7) / 8); }

 private:
  uint8_t* out_;
  uint32_t usable_;
  uint64_t pos_ = 0;
};

// Writes one run of a colour: make-up codes of 2560 as often as needed,
// one make-up code, one terminating code.
bool putRun(BitWriter& w, uint64_t run, bool black) {
  const cc::Code* makeup = black ? cc::kBlackMakeup : cc::kWhiteMakeup;
  const cc::Code* term = black ? cc::kBlackTerminating : cc::kWhiteTerminating;
  while (run >= static_cast<uint64_t>(cc::kLongestMakeup)) {
    if (!w.putCode(makeup[cc::kMakeupCount - 1])) return false;
    run -= cc::kLongestMakeup;
  }
  if (run >= 64 && !w.putCode(makeup[run / 64 - 1])) return false;
  return w.putCode(term[run % 64]);
}

struct Pair {
  uint64_t white = 0, black = 0;
};

class G3Recoder {
 public:
  G3Recoder(const uint8_t* data, uint32_t n, uint8_t* out, uint32_t usable) : in_(data, n), out_(out, usable) {}

  int32_t run(uint32_t width, uint32_t rows, bool segmented) {
    uint32_t segments = 1;
    if (segmented)
      while (width / segments > kLongestSegment) segments *= 2;
    const uint32_t segmentWidth = width / segments;
    for (uint32_t row = 0; row < rows; ++row) {
      bool pending = false;
      Pair last;
      for (uint32_t s = 0; s < segments; ++s) {
        const uint32_t w = s + 1 < segments ? segmentWidth : width - segmentWidth * (segments - 1);
        skipLeadingEol();
        uint64_t at = 0;
        bool first = true;
        while (at < w) {
          Pair p;
          int32_t st = readRun(false, p.white);
          if (st != 0) return st;
          p.white = std::min<uint64_t>(p.white, w - at);
          at += p.white;
          if (at < w) {
            st = readRun(true, p.black);
            if (st != 0) return st;
            p.black = std::min<uint64_t>(p.black, w - at);
            at += p.black;
          }
          if (pending && first && s > 0 && (last.black == 0 || p.white == 0)) {
            // The join of two segments: one pair of the two.
            if (last.black == 0) {
              last.white += p.white;
              last.black = p.black;
            } else {
              last.black += p.black;
            }
          } else {
            if (pending && !putPair(last)) return fn::kOutputFull;
            last = p;
            pending = true;
          }
          first = false;
        }
        const int32_t st = findEol();
        if (st != 0) return st;
      }
      if (pending && !putPair(last)) return fn::kOutputFull;
    }
    for (int i = 0; i < 3; ++i)
      if (!out_.putCode(cc::kEol)) return fn::kOutputFull;
    return 0;
  }

  uint32_t bytes() const { return out_.bytes(); }

 private:
  bool putPair(const Pair& p) {
    return out_.putCode(cc::kHorizontal) && putRun(out_, p.white, false) && putRun(out_, p.black, true);
  }

  // A run of one colour: make-up codes until a terminating code.
  int32_t readRun(bool black, uint64_t& run) {
    const cc::RunTable& table = black ? cc::kBlackRuns : cc::kWhiteRuns;
    run = 0;
    for (;;) {
      const uint16_t e = table[in_.peek(cc::kRunBits)];
      if (e == 0) return black ? fn::kBadBlackCode : fn::kBadWhiteCode;
      in_.skip(e >> 12);
      if (in_.pastData()) return fn::kPastData;
      run += e & 0xFFFu;
      if ((e & 0xFFFu) < 64) return 0;
    }
  }

  // Zero bits before a one, at most kEolZerosMax.
  int zerosAhead() const {
    int z = 0;
    while (z < kEolZerosMax && in_.peek(z + 1) == 0) ++z;
    return z;
  }

  // An end-of-line code at the start of a segment (a leading one, or one
  // more than needed) is passed over.
  void skipLeadingEol() {
    for (int guard = 0; guard < 4; ++guard) {
      const int z = zerosAhead();
      if (z < kEolZerosMin || z >= kEolZerosMax || in_.pastData()) return;
      in_.skip(static_cast<uint64_t>(z) + 1);
    }
  }

  // The end-of-line code after a segment; without one there, the search
  // goes on byte by byte.
  int32_t findEol() {
    for (;;) {
      if (in_.pastData()) return fn::kPastData;
      const int z = zerosAhead();
      if (z >= kEolZerosMin && z < kEolZerosMax) {
        in_.skip(static_cast<uint64_t>(z) + 1);
        return 0;
      }
      in_.nextByte();
    }
  }

  BitReader in_;
  BitWriter out_;
};

// White, uncompressed and half-resolution strips through the G4 coder, a
// row at a time (half-resolution rows doubled both ways). The coded data
// go to g4 (kStripUnit bytes) with every byte's bits reversed.
int32_t codeRows(fn::StripType type, uint32_t rows, const uint8_t* data, uint32_t length, uint32_t width,
                 uint8_t* g4, int32_t& stored) {
  const bool half = type == fn::StripType::RawHalf;
  const uint32_t inWidth = half ? width / 2 : width;
  const uint32_t inRows = half ? rows / 2 : rows;
  const uint32_t lineBytes = (inWidth + 7) / 8;
  if (inWidth == 0 || inRows == 0 || width > 0xFFF0 || rows > 0xFFFF) return fn::kInnerPipeline;
  // One coder per thread, used again for every strip: a file of many small
  // strips costs its strips, not a coder's set-up each.
  thread_local cc::G4Coder coder;
  if (!coder.init(static_cast<int>(width))) return fn::kInnerPipeline;
  cc::BitSink sink;
  std::vector<uint8_t> line(lineBytes + 8, 0);
  std::vector<uint16_t> entries;  // sized at the first row with data
  std::vector<uint16_t> coded;
  const uint16_t end = static_cast<uint16_t>(width + 1);
  const uint16_t white[3] = {end, end, end};
  for (uint32_t y = 0; y < inRows; ++y) {
    // Rows past the data are white: coded at once, without scanning a line,
    // so that a strip's cost follows its data rather than its stated rows.
    const uint64_t at = uint64_t{y} * lineBytes;
    if (type == fn::StripType::White || data == nullptr || at >= length) {
      for (int k = 0; k < (half ? 2 : 1); ++k) {
        sink.reserve(64);
        if (!coder.codeLine(sink, white, 3)) return fn::kInnerPipeline;
        if (sink.size() > fn::kStripUnit) return fn::kStripTooLarge;
      }
      continue;
    }
    // One change at most a column up to the line's end: changes in the
    // padding bits of the last byte are not written.
    if (entries.empty()) entries.resize(size_t{inWidth} + 1);
    std::fill(line.begin(), line.end(), 0);
    std::memcpy(line.data(), data + at, static_cast<size_t>(std::min<uint64_t>(lineBytes, length - at)));
    const int n = TRL_MSB_to_TBL(line.data(), entries.data(), static_cast<int32_t>(inWidth + 1));
    if (n < 0 || n + 3 > cc::G4Coder::kLineEntries) return fn::kInnerPipeline;
    coded.clear();
    for (int i = 0; i < n; ++i) {
      const uint32_t t = entries[static_cast<size_t>(i)];
      if (t == 0 || t > inWidth) break;
      // Column c of a half-resolution row covers columns 2c - 1 and 2c.
      coded.push_back(static_cast<uint16_t>(half ? 2 * t - 1 : t));
    }
    coded.insert(coded.end(), 3, end);
    for (int k = 0; k < (half ? 2 : 1); ++k) {
      sink.reserve(64);
      if (!coder.codeLine(sink, coded.data(), static_cast<int>(coded.size()))) return fn::kInnerPipeline;
      if (sink.size() > fn::kStripUnit) return fn::kStripTooLarge;
    }
  }
  // Rows that the halving lost (an odd count) are white.
  for (uint32_t y = half ? 2 * inRows : rows; y < rows; ++y) {
    sink.reserve(64);
    if (!coder.codeLine(sink, white, 3)) return fn::kInnerPipeline;
  }
  sink.reserve(64);
  coder.finish(sink);
  sink.dropTrailingZeros();
  if (sink.size() > fn::kStripUnit) return fn::kStripTooLarge;
  std::memcpy(g4, sink.data(), sink.size());
  trl_ReverseBits(g4, static_cast<uint32_t>(sink.size()));
  stored = static_cast<int32_t>(sink.size());
  return 0;
}

}  // namespace

TARVEX_API int32_t trl_FileNetStripToG4(uint8_t type, uint32_t rows, const uint8_t* data, uint32_t length,
                                        uint32_t width, uint8_t* out, uint32_t capacity, uint32_t slack,
                                        uint32_t* outLength) {
  if (outLength == nullptr || out == nullptr) return fn::kInnerPipeline;
  *outLength = 0;
  if (data == nullptr) length = 0;
  switch (static_cast<fn::StripType>(type)) {
    case fn::StripType::White:
    case fn::StripType::Raw:
    case fn::StripType::RawHalf: {
      // The memory sink takes up to a whole unit: a smaller output gets
      // the data through a unit of its own.
      std::vector<uint8_t> unit;
      if (capacity < fn::kStripUnit) unit.resize(fn::kStripUnit);
      uint8_t* g4 = unit.empty() ? out : unit.data();
      int32_t stored = 0;
      const int32_t st = codeRows(static_cast<fn::StripType>(type), rows, data, length, width, g4, stored);
      if (st != 0) return st;
      if (stored < 0 || static_cast<uint32_t>(stored) > capacity) return fn::kStripTooLarge;
      if (g4 != out) std::memcpy(out, g4, static_cast<size_t>(stored));
      *outLength = static_cast<uint32_t>(stored);
      return 0;
    }
    case fn::StripType::G3Segments:
    case fn::StripType::G3: {
      if (width == 0 || capacity <= slack) return fn::kOutputFull;
      G3Recoder recoder(data, length, out, capacity - slack);
      const int32_t st = recoder.run(width, rows, static_cast<fn::StripType>(type) == fn::StripType::G3Segments);
      if (st != 0) return st;
      *outLength = recoder.bytes();
      trl_ReverseBits(out, *outLength);
      return 0;
    }
    case fn::StripType::G4:
      if (length > capacity) return fn::kStripTooLarge;
      if (length != 0) std::memcpy(out, data, length);
      trl_ReverseBits(out, length);
      *outLength = length;
      return 0;
  }
  return fn::kUnknownType;
}
