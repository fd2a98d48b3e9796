// The system's own inflater: RFC 1951 deflate data inside an RFC 1950
// (zlib) wrapper, decoded as a state machine that takes its input in pieces
// of any size and resumes exactly where a piece ended. Output gathers in a
// linear window that keeps the 32768 bytes a match may reach back to;
// whole units of kUnit bytes are handed out straight from the window.
#ifndef TARVEX_PIPELINE_INFLATE_H
#define TARVEX_PIPELINE_INFLATE_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvex::inflate {

// A decoding table: a root table indexed by the next kRootBits input bits,
// with links to second-level tables for longer codes.
struct HuffTable {
  // The root table and one second-level table of at most 32 entries for
  // each of the 288 symbols: more than any code can use.
  static constexpr int kMaxEntries = 1024 + 288 * 32;
  uint32_t* entries = nullptr;  // kMaxEntries
  int rootBits = 10;
};

enum class Result {
  kNeedInput,  // the piece is used up; more input continues the stream
  kUnitReady,  // at least one whole unit waits to be sent
  kEnd,        // the stream ended (the rest is sent with remainder())
  kBadData,    // damaged data: the stream ends, what is held is dropped
};

class Inflater {
 public:
  static constexpr uint32_t kUnit = 4096;

  Inflater();
  ~Inflater();
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  bool ok() const { return window_ != nullptr && lit_.entries != nullptr; }

  // Makes this inflater a copy of another one, window, tables and position
  // in the stream, so that both carry on from the same point on their own.
  // False when either lacks its memory.
  bool copyFrom(const Inflater& other);
  // Where the window starts: units and the rest point into it, valid until
  // the next run().
  const uint8_t* window() const { return window_; }

  // Decodes from the piece [*in, end); *in advances over what was taken.
  Result run(const uint8_t** in, const uint8_t* end);

  // The next whole unit (after kUnitReady); taking it marks it sent.
  const uint8_t* takeUnit();
  // The bytes not sent yet (after kEnd); taking them marks them sent.
  const uint8_t* takeRest(uint32_t* count);
  // True when the stream met damaged data that ended it.
  bool damaged() const { return damaged_; }

 private:
  enum class State : uint8_t {
    kStreamHeader,
    kBlockHeader,
    kStoredLength,
    kStoredCopy,
    kDynamicCounts,
    kCodeLengthCodes,
    kCodeLengths,
    kSymbol,
    kLengthExtra,
    kDistance,
    kDistanceExtra,
    kDone,
  };

  bool need(int n, const uint8_t** in, const uint8_t* end);
  uint32_t take(int n);
  bool decodeSymbol(const HuffTable& t, const uint8_t** in, const uint8_t* end, int* symbol);
  Result codes(const uint8_t** in, const uint8_t* end);
  Result fastCodes(const uint8_t** in, const uint8_t* end);
  void copyMatch(uint32_t length, uint32_t distance);
  void slide();
  bool roomFull() const { return write_ >= sent_ + kUnit; }
  Result endStream();
  Result bad();

  uint8_t* window_ = nullptr;
  uint32_t write_ = 0;
  uint32_t sent_ = 0;

  uint64_t acc_ = 0;
  int bits_ = 0;

  State state_ = State::kStreamHeader;
  bool final_ = false;
  bool damaged_ = false;
  uint32_t stored_ = 0;
  int hlit_ = 0, hdist_ = 0, hclen_ = 0;
  int listed_ = 0;
  uint32_t length_ = 0;
  uint8_t lengths_[320] = {};

  HuffTable lit_;
  HuffTable dist_;
  HuffTable clen_;
};

}  // namespace tarvex::inflate

#endif
