// The CCITT Group 3 and Group 4 line decoder: turns a bilevel code stream
// (first bit in the most significant bit of each byte) into transition
// lines, one line per call. The stream arrives in pieces of any size; the
// decoder keeps the bytes of the line in progress in its window and starts
// a line again when its data was incomplete, so pieces may be cut anywhere.
#ifndef TARVEX_CCITT_DECODER_H
#define TARVEX_CCITT_DECODER_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "tarvex17.h"

namespace tarvex::ccitt {

enum class Coding {
  G4,             // two-dimensional against the previous line, EOFB ends
  G3OneD,         // Modified Huffman lines, end-of-line codes optional
  G3OneDAligned,  // Modified Huffman without end-of-line codes, lines byte aligned
  G3TwoD,         // end-of-line code and tag bit before every line
};

enum class Step {
  Line,        // a line is complete: line()
  NeedData,    // the window holds no complete line; feed more
  EndOfData,   // the stream has ended; partialLine() says whether a cut line is in line()
  Invalid,     // an invalid code; line() holds the line cut before it
  MissingEol,  // two-dimensional G3 data without the end-of-line code before a line
};

class Decoder {
 public:
  // A line buffer holds 10000 entries: at most TRL_TBL_MAX_TRANSITIONS
  // transitions, an entry at width + 1 and the terminators.
  static constexpr int kLineEntries = 10000;
  static constexpr size_t kWindow = 65536;
  static constexpr size_t kPad = 32;
  // Repeated lines of at most this many entries are found by one look at
  // the next bits (the reader holds at least 49 of them).
  static constexpr int kRepeatCodes = 48;

  // Width 1 to 65534. Answers false for a width outside that range or
  // when memory runs out.
  bool init(Coding coding, int width);
  // Back to the start of a stream: empty window, white reference line.
  void restart();

  // Copies as much of the bytes as the window has room for; answers the
  // number taken.
  size_t feed(const uint8_t* data, size_t n);
  // restart() and feed() in one, for the many short streams of tiles: only
  // the state a stream starts from is set, and data that fit the window as
  // it is are copied in one step.
  size_t startWith(const uint8_t* data, size_t n);
  // The one bits from the next bit of the stream on, among the bits fed, at
  // most `most` (at most 56) of them. In G4, against a white reference
  // line, each is a white line.
  int leadingOnes(int most) const {
    const size_t bits = dataBytes_ * 8;
    if (most < 1 || commit_ >= bits) return 0;
    // Ones never reach past the data (zero padding). Inline: tiles ask this
    // several times each.
    const uint64_t ones = ~nextBits();
    const int lead = ones == 0 ? 64 : __builtin_clzll(ones);
    return lead < most ? (lead < 56 ? lead : 56) : (most < 56 ? most : 56);
  }
  // No more data comes: the end of the window is the end of the stream.
  void setFinal() { final_ = true; }
  bool isFinal() const { return final_; }
  // Skips bits at the start of the stream (a restart inside a byte).
  void skipBits(unsigned bits) { commit_ += bits; }
  // After a data error: every later end-of-line search slides to the next
  // end-of-line code.
  void resynchronise() { resync_ = true; }

  Step next();

  // The line of the last Line step (or the cut line of an Invalid or
  // EndOfData step): entries and terminators. The decoder keeps two line
  // buffers that swap roles at every line: the delivered line is the
  // reference of the next one, so it stays valid until the next line is
  // decoded and through that decoding; it is overwritten no earlier than
  // when the line after that is decoded (or at restart() and
  // loadReference()). A line that repeats its reference is delivered from
  // the reference buffer itself, without a swap.
  const uint16_t* line() const { return line_; }
  int lineEntries() const { return lineEntries_; }
  bool partialLine() const { return partial_; }

  // The reference line (the last completed line), with its terminators.
  const uint16_t* reference() const { return ref_; }
  int referenceEntries() const { return refEntries_; }
  // Makes the given line the reference line; false when it is not a valid
  // transition line of this width.
  bool loadReference(const uint16_t* entries, int n);

  // Position of the next line's first bit in the whole stream.
  uint64_t streamBit() const { return streamBase_ * 8 + commit_; }
  bool atLineStart() const { return state_ == State::Search; }
  // In G4 after a line: the number of V0 codes (one bits) in which the
  // next line repeats the reference line, or 0 when a repeat is not found
  // that way.
  int repeatCodes() const {
    return refPlain_ && coding_ == Coding::G4 && state_ == State::Search ? refEntries_ - 3 : 0;
  }
  // In G4 after a line: the bits of the next line when it is white, coded
  // against a reference line that ends white as one pass code per black
  // run of it and a V0 code at the line end (the usual line below the
  // strokes of a tile), or 0 when the next bits are not that.
  unsigned whiteLineBits() const {
    const int codes = repeatCodes();
    // Entries before the one at width + 1: an even number, two a black run.
    const int runs = (codes - 1) / 2;
    if (codes < 3 || (codes & 1) == 0 || runs > 12) return 0;
    const unsigned bits = 4 * static_cast<unsigned>(runs) + 1;
    // 0001 per run, then 1.
    const uint64_t code = ((((uint64_t{1} << (4 * runs)) - 1) / 15) << 1) | 1;
    // The code ends in a one bit, and the window holds zero padding behind
    // the data: a match lies within the data.
    return (nextBits() >> (64 - bits)) == code ? bits : 0;
  }
  // Passes over the white line that whiteLineBits() found: the reference
  // line becomes white, as decoding the line would have made it.
  void skipWhiteLine(unsigned bits) {
    commit_ += bits;
    whiteReference();
  }
  int width() const { return width_; }
  Coding coding() const { return coding_; }

 private:
  // The stream's next bits from the next line's first on, that bit in bit 63
  // (at least 57 of them). The window holds kPad zero bytes behind the
  // data, so eight bytes may be read at any position in the data.
  uint64_t nextBits() const {
    uint64_t v;
    std::memcpy(&v, window_.get() + (commit_ >> 3), 8);
    return __builtin_bswap64(v) << (commit_ & 7);
  }

  enum class State { Search, InFill, Tag, Body1D, Body2D };
  enum class Eol { Found, NotFound, NeedData, End };

  Eol searchEol();
  Step decodeBody(bool twoD);
  bool repeatLine();
  Step underflow(bool twoD, int count, int a0);
  void compact();
  void resetStream();
  void whiteReference();
  bool reserveWindow(size_t bytes);
  void finishLine(int count, int terminators);
  void closePartial(int count, int a0);

  Coding coding_ = Coding::G4;
  int width_ = 0;
  State state_ = State::Search;
  bool final_ = false;
  bool resync_ = false;
  bool eolSeen_ = false;
  bool partial_ = false;

  // The window grows with the data fed, up to kWindow bytes and the
  // padding: a short stream never pays for the whole window.
  std::unique_ptr<uint8_t[]> window_;
  size_t windowSize_ = 0;
  size_t dataBytes_ = 0;
  size_t commit_ = 0;        // bit position of the next unread bit in the window
  uint64_t streamBase_ = 0;  // stream byte offset of window_[0]

  // Four line buffers in one block: two decoded lines (runs of 0 kept) and
  // two delivered copies for when they differ.
  std::unique_ptr<uint16_t[]> lines_;
  uint16_t* refClean_ = nullptr;
  uint16_t* curClean_ = nullptr;
  bool dup_ = false;
  // The reference line is the delivered line and holds strictly increasing
  // entries up to one at width + 1, then three terminators.
  bool refPlain_ = false;
  uint16_t* ref_ = nullptr;  // reference line (one sentinel entry before it)
  uint16_t* cur_ = nullptr;  // line being decoded
  const uint16_t* line_ = nullptr;
  int refEntries_ = 0;
  int lineEntries_ = 0;
};

}  // namespace tarvex::ccitt

#endif
