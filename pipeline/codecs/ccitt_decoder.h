/* The CCITT Group 3 and Group 4 line decoder: turns a bilevel code stream
 * (first bit in the most significant bit of each byte) into transition
 * lines, one line per call. The stream arrives in pieces of any size; the
 * decoder keeps the bytes of the line in progress in its window and starts
 * a line again when its data was incomplete, so pieces may be cut anywhere. */
#ifndef TARVEX_CCITT_DECODER_H
#define TARVEX_CCITT_DECODER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvex::ccitt {

enum class Coding {
  G4,            /* two-dimensional against the previous line, EOFB ends */
  G3OneD,        /* Modified Huffman lines, end-of-line codes optional */
  G3OneDAligned, /* Modified Huffman without end-of-line codes, lines byte aligned */
  G3TwoD,        /* end-of-line code and tag bit before every line */
};

enum class Step {
  Line,       /* a line is complete: Line() */
  NeedData,   /* the window holds no complete line; feed more */
  EndOfData,  /* the stream has ended; PartialLine() says whether a cut line is in Line() */
  Invalid,    /* an invalid code; Line() holds the line cut before it */
  MissingEol, /* two-dimensional G3 data without the end-of-line code before a line */
};

class Decoder {
 public:
  /* A line buffer holds 10000 entries: at most 9996 transitions, an entry
   * at width + 1 and the terminators. */
  static constexpr int kLineEntries = 10000;
  static constexpr int kMaxTransitions = 9996;
  static constexpr size_t kWindow = 65536;
  static constexpr size_t kPad = 32;

  /* Width 1 to 65534. Answers false for a width outside that range or
   * when memory runs out. */
  bool Init(Coding coding, int width);
  /* Back to the start of a stream: empty window, white reference line. */
  void Restart();

  /* Copies as much of the bytes as the window has room for; answers the
   * number taken. */
  size_t Feed(const uint8_t* data, size_t n);
  /* No more data comes: the end of the window is the end of the stream. */
  void SetFinal() { final_ = true; }
  bool Final() const { return final_; }
  /* Skips bits at the start of the stream (a restart inside a byte). */
  void SkipBits(unsigned bits);
  /* After a data error: every later end-of-line search slides to the next
   * end-of-line code. */
  void Resynchronise() { resync_ = true; }

  Step Next();

  /* The line of the last Line step (or the cut line of an Invalid or
   * EndOfData step): entries and terminators. */
  const uint16_t* Line() const { return line_; }
  int LineEntries() const { return lineEntries_; }
  bool PartialLine() const { return partial_; }

  /* The reference line (the last completed line), with its terminators. */
  const uint16_t* Reference() const { return ref_; }
  int ReferenceEntries() const { return refEntries_; }
  /* Makes the given line the reference line; false when it is not a valid
   * transition line of this width. */
  bool LoadReference(const uint16_t* entries, int n);

  /* Position of the next line's first bit in the whole stream. */
  uint64_t StreamBit() const { return streamBase_ * 8 + commit_; }
  bool AtLineStart() const { return state_ == State::Search; }
  int Width() const { return width_; }
  Coding GetCoding() const { return coding_; }

 private:
  enum class State { Search, InFill, Tag, Body1D, Body2D };
  enum class Eol { Found, NotFound, NeedData, End };

  Eol SearchEol();
  Step DecodeBody(bool twoD);
  Step Underflow(bool twoD, int k, int a0);
  void Compact();
  void FinishLine(int k, int terminators);
  void ClosePartial(int k, int a0);

  Coding coding_ = Coding::G4;
  int width_ = 0;
  State state_ = State::Search;
  bool final_ = false;
  bool resync_ = false;
  bool eolSeen_ = false;
  bool partial_ = false;

  std::vector<uint8_t> window_;
  size_t dataBytes_ = 0;
  size_t commit_ = 0;      /* bit position of the next unread bit in the window */
  uint64_t streamBase_ = 0; /* stream byte offset of window_[0] */

  std::vector<uint16_t> bufA_, bufB_;     /* decoded lines, runs of 0 kept */
  std::vector<uint16_t> cleanA_, cleanB_; /* delivered copies when they differ */
  uint16_t* refClean_ = nullptr;
  uint16_t* curClean_ = nullptr;
  bool dup_ = false;
  uint16_t* ref_ = nullptr;  /* reference line (one sentinel entry before it) */
  uint16_t* cur_ = nullptr;  /* line being decoded */
  const uint16_t* line_ = nullptr;
  int refEntries_ = 0;
  int lineEntries_ = 0;
};

}  // namespace tarvex::ccitt

#endif
