// The WordPerfect 6.x reader: the file is parsed into memory (prefix, index
// of packets, font and header packets, the function codes of the document
// area), then walked into control-word tokens. Unlike version 5 every
// formatting token is written where its code stands; fonts are packets
// named by number, headers and footers take their text from packets, and
// a suppressed region (0x8E ... 0x8D while parsing, F1/0 ... F1/1 while
// walking) gives no token.
//
// Values taken from codes and packets go through bounds-checked reads (a
// byte the code does not hold reads 0); counts and lengths are bounded by
// the bytes the file holds.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "office.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "base/tarvex_alloc.h"
#include "wpf_common.h"
#include "base/tarvex_byteorder.h"

namespace tarvex::efl::wpf6 {
namespace {

using wpf::Window;
// A longer text is split: run() calls readCode again for the rest, so 600 characters become codes
// of 256, 256 and 88.
constexpr int kTextRun = 256;
// Characters beyond this are still consumed, so that the second name string is found, but they are
// not stored.
constexpr size_t kMaxFontName = 115;
// Indexed by code - 0xF0. The lengths include the code byte itself, so 0xF1 takes 5 bytes and 0xFF
// just 1.
constexpr std::array<uint8_t, 16> kFixedLength = {4, 5, 3, 3, 3, 3, 4, 4, 4, 5, 5, 6, 6, 8, 8, 1};

}  // namespace

// One parsed function code.
struct Code {
  enum Class : uint8_t { kSingle, kText, kVariable, kFixed } cls = kSingle;
  uint8_t code = 0;
  uint8_t sub = 0;
  std::vector<uint16_t> packets;    // packet references of a variable-length code
  // The two layouts differ: a fixed code's data[0] is the code byte, so its parameters begin at
  // byte(1), while a variable code's data starts after its length word, so its parameters begin at
  // byte(0).
  std::vector<unsigned char> data;  // a variable code's data; a fixed code's bytes; the text run

  unsigned byte(size_t i) const { return i < data.size() ? data[i] : 0; }
  unsigned u16(size_t i) const { return byte(i) | (byte(i + 1) << 8); }
  // The cast through 16 bits restores the sign: bytes FF FF read as -1, not 65535.
  int s16(size_t i) const { return static_cast<int16_t>(static_cast<uint16_t>(u16(i))); }
};

// Which fields are filled depends on the type; the others keep their defaults. The number is the
// packet's 1-based place in the file's index, and codes refer to packets by it.
struct Packet {
  uint8_t type = 0;
  uint16_t number = 0;
  // For type 0x25 the first child names the default font's packet.
  std::vector<uint16_t> children;
  std::vector<std::vector<Code>> blocks;  // type 0x08: one code list per text block
  int size = 0;                           // type 0x25
  uint32_t family = 0;                    // type 0x55
  int charset = 0;
  std::string name;
};

// The index stays 0 until readDocument numbers the finished list. Numbers start at 1 because entry
// 0 of the written colour table is the empty one.
struct Colour {
  uint16_t index;
  uint8_t r, g, b;
};

// The walk keeps pointers and references into these vectors, so they must not change once
// readDocument has returned.
struct Document {
  unsigned char prefix[16] = {};
  std::vector<Packet> packets;  // in index order
  // A new colour goes to the front, so if red is met before blue, blue gets index 1 and red index
  // 2.
  std::vector<Colour> colours;  // head first
  std::vector<Code> codes;
  // Sums the data size plus one for each code pushed, both from packets and from the document
  // area; the source's budget is worked out from it.
  uint64_t totalBytes = 0;

  // Returns null for number 0, for numbers beyond the index and for entries that readDocument
  // skipped, so callers have to test the result.
  const Packet* packet(unsigned number) const {
    for (const Packet& p : packets)
      if (p.number == number) return &p;
    return nullptr;
  }
};

namespace {

// One parser serves the header packets and the document area, so colours and the byte total gather
// in one Document. It reads from wherever the window stands: the caller seeks first.
class Parser {
 public:
  Parser(Window& w, Document& d) : w_(w), d_(d) {}

  // Parses codes for up to `bytes` bytes into `out`.
  void run(std::vector<Code>& out, int64_t bytes) {
    // Local to the call, so a region left open in one text block does not reach into the next.
    int depth = 0;  // the suppressed region's depth
    while (bytes > 0) {
      const int first = w_.peek();
      if (first < 0) return;
      // Inside a region the bytes are not decoded as codes; 0x8E and 0x8D just move the depth. The
      // bytes 8E 41 8E 42 8D 43 8D take it through 1, 2, 1, 0 and leave one single code 0x8D.
      if (depth > 0 || first == 0x8E) {
        unsigned char b;
        w_.read(&b, 1);
        --bytes;
        if (b == 0x8E) {
          ++depth;
        } else if (b == 0x8D && --depth == 0) {
          Code c;
          c.cls = Code::kSingle;
          c.code = 0x8D;
          if (!push(out, c)) return;
        }
        continue;
      }
      // Zero bytes give no code but still count against the length.
      if (first == 0) {
        unsigned char b;
        w_.read(&b, 1);
        --bytes;
        continue;
      }
      Code c;
      int64_t used = 0;
      // A failed read ends the run; the codes already in `out` are kept.
      if (!readCode(c, static_cast<unsigned>(first), bytes, &used)) return;
      // This may go below zero, since only text runs are cut to the bytes left, while fixed and
      // variable codes count their full length. The loop therefore tests for more than zero.
      bytes -= used;
      if (used > 0 && c.cls != kDropped && !push(out, c)) return;
    }
  }

 private:
  // A value outside the named classes, marking a code whose bytes are used up but which is not
  // stored. It does not leave the parser.
  static constexpr Code::Class kDropped = static_cast<Code::Class>(0xFF);

  bool push(std::vector<Code>& out, Code& c) {
    d_.totalBytes += c.data.size() + 1;
    return tarvex::allocates([&] { out.push_back(std::move(c)); });
  }

  bool readCode(Code& c, unsigned first, int64_t left, int64_t* used) {
    c.code = static_cast<uint8_t>(first);
    // 0x80 is a single code when it comes first; inside a text run it is taken as a blank instead.
    if (first <= 0x20 || (first >= 0x80 && first <= 0xCF)) {
      c.cls = Code::kSingle;
      unsigned char b;
      w_.read(&b, 1);
      *used = 1;
      return true;
    }
    if (first < 0x80) {
      c.cls = Code::kText;
      const int64_t limit = std::min<int64_t>(kTextRun, left);
      unsigned char run[kTextRun];
      int64_t n = 0;
      while (n < limit) {
        const int b = w_.peek();
        // The end of the input, which peek gives as a negative number, also stops the run here.
        // The bytes "ab", 0x80, "cd" become the one run "ab cd".
        if (b < 0x21 || b > 0x80) break;
        w_.read(run + n, 1);
        if (run[n] == 0x80) run[n] = ' ';
        ++n;
      }
      c.data.assign(run, run + n);
      *used = n;
      return n > 0;
    }
    if (first >= 0xF0) {
      c.cls = Code::kFixed;
      const size_t n = kFixedLength[first - 0xF0];
      c.data.resize(n);
      const size_t got = w_.read(c.data.data(), n);
      // At the end of the file the data shrinks to what was read, and byte() gives 0 for the rest.
      c.data.resize(got);
      *used = static_cast<int64_t>(n);
      return got > 0;
    }
    c.cls = Code::kVariable;
    // Kept so that the seek at the end lands on the next code, however much of this one was read.
    const int64_t start = w_.tell();
    // The head holds the code, its sub-code, the total length as a low-first word that counts
    // these five bytes too, and the flags.
    unsigned char head[5];
    if (w_.read(head, 5) != 5) return false;
    c.sub = head[1];
    const int64_t total = head[2] | (head[3] << 8);
    // A total below 5 cannot even cover the head, so the code is dropped and parsing goes on right
    // after the five bytes read.
    if (total < 5) {
      c.cls = kDropped;
      *used = 5;
      return true;
    }
    int64_t at = 5;
    // Flag 0x80 announces a count byte and that many two-byte packet numbers. `at` follows the
    // offset within the code, and a count that runs past the total is cut short.
    if (head[4] & 0x80) {
      unsigned char count = 0;
      if (at + 1 <= total && w_.read(&count, 1) == 1) ++at;
      for (unsigned i = 0; i < count && at + 2 <= total; ++i) {
        unsigned char p[2];
        if (w_.read(p, 2) != 2) break;
        at += 2;
        c.packets.push_back(static_cast<uint16_t>(p[0] | (p[1] << 8)));
      }
    }
    unsigned char dl[2] = {};
    if (at + 2 <= total && w_.read(dl, 2) == 2) {
      at += 2;
      // The data lies inside the code: a longer length is cut to it.
      const int64_t d = std::min<int64_t>(dl[0] | (dl[1] << 8), total - at);
      // With a total of 20, `at` at 7 and a stated length of 50, d is 13. The second resize trims
      // the data again if the file ends earlier.
      c.data.resize(static_cast<size_t>(d));
      c.data.resize(w_.read(c.data.data(), static_cast<size_t>(d)));
    }
    // Colours are gathered while parsing because the colour table is written before the first
    // document code is walked.
    if (c.code == 0xD4 && c.sub == 24) noteColour(c);
    // Skips whatever follows the data inside the code.
    w_.seek(start + total);
    *used = total;
    return true;
  }

  void noteColour(const Code& c) {
    const Colour colour{0, static_cast<uint8_t>(c.byte(0)), static_cast<uint8_t>(c.byte(1)),
                        static_cast<uint8_t>(c.byte(2))};
    // Each colour is kept once, so a repeated one keeps its place in the list.
    for (const Colour& k : d_.colours)
      if (k.r == colour.r && k.g == colour.g && k.b == colour.b) return;
    d_.colours.insert(d_.colours.begin(), colour);
  }

  Window& w_;
  Document& d_;
};

// Reads a packet's bytes (up to its length and the file's end).
std::vector<unsigned char> readBytes(Window& w, uint32_t offset, uint32_t length) {
  std::vector<unsigned char> out;
  w.seek(offset);
  size_t done = 0;
  while (done < length) {
    // The length comes from the file, so memory grows by one chunk at a time as bytes really
    // arrive. With a length of 200000 and 70000 bytes left, the reads give 65536 and then 4464,
    // and the result holds 70000.
    const size_t chunk = std::min<size_t>(length - done, 65536);
    if (!tarvex::allocates([&] { out.resize(done + chunk); })) break;
    const size_t got = w.read(out.data() + done, chunk);
    done += got;
    if (got < chunk) break;
  }
  out.resize(done);
  return out;
}

// Walks `at` through the packet in its stored order: the child list if flag 0x01 is set, the block
// table if 0x02 is set, then the part that depends on the type. The order must stay, since each
// part begins where the one before it ended.
void readPacket(Window& w, Parser& parser, Packet& p, unsigned flags, uint32_t offset, uint32_t length) {
  const std::vector<unsigned char> bytes = readBytes(w, offset, length);
  auto u16 = [&](size_t i) -> unsigned { return i + 1 < bytes.size() ? bytes[i] | (bytes[i + 1] << 8) : 0; };
  auto u32 = [&](size_t i) -> uint32_t { return i + 3 < bytes.size() ? tarvex::bo::getU32(&bytes[i]) : 0; };
  size_t at = 0;
  if (flags & 0x01) {
    const unsigned n = u16(at);
    at += 2;
    for (unsigned i = 0; i < n && at + 1 < bytes.size(); ++i, at += 2) p.children.push_back(static_cast<uint16_t>(u16(at)));
    at = std::min<size_t>(at, bytes.size());
  }
  std::vector<uint32_t> blockLengths;
  uint32_t firstBlock = 0;
  // The block table is a count word, the four-byte offset of the first block, then one four-byte
  // length per block.
  if (flags & 0x02) {
    const unsigned n = u16(at);
    firstBlock = u32(at + 2);
    at += 6;
    for (unsigned i = 0; i < n && at + 3 < bytes.size(); ++i, at += 4) blockLengths.push_back(u32(at));
  }
  switch (p.type) {
    case 0x08: {
      // The offset counts from the packet's start. Only the first block is sought; each later one
      // begins where the run before it left the window.
      w.seek(static_cast<int64_t>(offset) + firstBlock);
      for (uint32_t len : blockLengths) {
        std::vector<Code> codes;
        parser.run(codes, len);
        if (!tarvex::allocates([&] { p.blocks.push_back(std::move(codes)); })) break;
      }
      break;
    }
    case 0x25: {
      const double v = u16(at);
      // The factors come to about 0.38, and the result is cut toward zero: a stored 632 gives
      // 240.16, so 240.
      p.size = static_cast<int>(std::trunc(v * 1440 * 0.00026388888888888886));
      break;
    }
    case 0x55: {
      // The name starts 24 bytes in. A packet too short for that keeps its empty name, family 0
      // and charset 0.
      if (at + 24 > bytes.size()) break;
      const unsigned family = bytes[at + 11];
      switch (family) {
        case 9: p.family = CW_froman; break;
        case 65: case 145: p.family = CW_fswiss; break;
        case 105: p.family = CW_fscript; break;
        // In RTF, charset 2 marks a symbol font.
        case 153: p.family = CW_fnil; p.charset = 2; break;
        default: p.family = CW_fnil; break;
      }
      size_t k = at + 24;
      // Reads 16-bit units up to a zero unit or the end, keeping the low byte of each, and leaves
      // k after the zero so that a second call reads the next string.
      auto name = [&] {
        for (; k + 1 < bytes.size(); k += 2) {
          const unsigned ch = u16(k);
          if (ch == 0) {
            k += 2;
            return;
          }
          if (p.name.size() < kMaxFontName) p.name += static_cast<char>(ch & 0xFF);
        }
      };
      name();
      // A second string is joined with a blank: "Arial" and "Bold" become "Arial Bold", which
      // font() later splits at the suffix.
      if (k + 1 < bytes.size() && u16(k) != 0 && p.name.size() < kMaxFontName) {
        p.name += ' ';
        name();
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

// The caller owns the result. Null means that the Document could not be allocated; a stream that
// gives no position or fewer than 16 bytes yields an empty document instead.
Document* readDocument(Stream* stream, int32_t byteLimit) {
  auto doc = std::unique_ptr<Document>(new (std::nothrow) Document);
  if (!doc) return nullptr;
  const int32_t origin = FLR_Seek(stream, 0, FLR_SEEK_CUR);
  if (origin < 0) return doc.release();
  Window w(stream, origin);
  if (w.read(doc->prefix, 16) != 16) return doc.release();
  Parser parser(w, *doc);
  uint32_t indexAt = doc->prefix[14] | (doc->prefix[15] << 8);
  // The prefix fills the first 16 bytes, so the index cannot start before them.
  if (indexAt < 16) indexAt = 16;
  unsigned char header[14];
  w.seek(indexAt);
  if (w.read(header, 14) == 14) {
    const unsigned entries = header[2] | (header[3] << 8);
    struct Entry {
      unsigned flags, type;
      uint32_t length, offset;
    };
    // The whole list is read before any packet, because readPacket moves the window away from the
    // index.
    std::vector<Entry> list;
    for (unsigned i = 0; i < entries; ++i) {
      unsigned char e[14];
      if (w.read(e, 14) != 14) break;
      list.push_back({e[0], e[1], tarvex::bo::getU32(e + 6), tarvex::bo::getU32(e + 10)});
    }
    for (size_t i = 0; i < list.size(); ++i) {
      const Entry& e = list[i];
      if (e.length == 0) continue;
      // Skipped entries still count in the numbering: if the first two are passed over, the third
      // is still packet 3.
      if (e.type != 0x08 && e.type != 0x20 && e.type != 0x22 && e.type != 0x25 && e.type != 0x55) continue;
      Packet p;
      p.type = static_cast<uint8_t>(e.type);
      p.number = static_cast<uint16_t>(i + 1);
      readPacket(w, parser, p, e.flags, e.offset, e.length);
      if (!tarvex::allocates([&] { doc->packets.push_back(std::move(p)); })) break;
    }
  }
  const uint32_t area = tarvex::bo::getU32(doc->prefix + 4);
  w.seek(area);
  // The area's offset is taken off the byte limit; an area at or beyond the limit gives no codes.
  const int64_t limit = static_cast<int64_t>(byteLimit) - static_cast<int64_t>(area);
  if (limit > 0) parser.run(doc->codes, limit);
  uint16_t n = 1;
  // Numbering waits until both packets and document area are parsed, because each insertion at the
  // front shifts the list.
  for (Colour& c : doc->colours) c.index = n++;
  return doc.release();
}

namespace {

// The characters of the single-byte codes 0x01-0x20 (Windows-1252).
constexpr std::array<char, 32> kLowCharacters = {
    '\xE5', '\xC5', '\xE6', '\xC6', '\xE4', '\xC4', '\xE1', '\xE0', '\xE2', '\xE3', '\xC3',
    '\xE7', '\xC7', '\xEB', '\xE9', '\xC9', '\xE8', '\xEA', '\xED', '\xF1', '\xD1', '\xF8',
    '\xD8', '\xF5', '\xD5', '\xF6', '\xD6', '\xFC', '\xDC', '\xFA', '\xF9', '\xDF'};

constexpr char kBlank[] = " ";
constexpr char kSemicolon[] = ";";
constexpr char kDash[] = "-";
constexpr char kOpenParen[] = "(";
constexpr char kCloseParen[] = ")";
constexpr char kWp5Marker[] = "TARVEXWPFTIME ";
constexpr char kWp6Marker[] = "TARVEXWPF6TIME ";
constexpr char kDefaultDate[] = "3 1, 4";

// Turns WordPerfect's 1/1200 inch units into twips of 1/1440 inch: 1200 gives 1440. The division
// cuts toward zero, so -3 gives -3.
constexpr int twips(int v) { return v * 6 / 5; }

// The table flags record which groups and rows are open, so that a cell, row or table is ended
// only if it was begun.
enum Flag : uint32_t { kTableOpen = 0x02, kRowOpen = 0x04, kCellOpen = 0x08, kTextMet = 0x10 };

// trunc((u16 / 65535 + s16) x 1000) with the factor as the format's reader
// takes it.
int fraction(const Code& c) {
  // The first word is the fraction and the second the signed whole part: 32768 and 1 give 1500.
  return static_cast<int>(std::trunc((c.u16(0) * 1.5259022e-5 + c.s16(2)) * 1000.0));
}

}  // namespace

// Turns the parsed document into tokens one step at a time: runStep writes the tables, feeds the
// codes to handle() and closes what is open. Margins, table flags and suppression are kept between
// codes, so codes have to be handled in document order.
struct Source : wpf::TokenQueue {
  std::unique_ptr<Document> doc;
  int step = 0;
  int suppress = 0;
  size_t codeAt = 0;
  // Points at a Code owned by doc; it stays set for all later fields until another D4/34 replaces
  // it.
  const Code* dateFormat = nullptr;
  uint32_t flags = 0;
  // The running right edge of the row being defined, in twips: rowDefinition sets it to the row's
  // left edge and each D4/44 adds a cell's width.
  int16_t rightEdge = 0;
  // The margins match the indents written in step 0, where the page margins are 0: the side
  // margins are carried by the paragraph indents.
  int32_t leftMargin = 1440, rightMargin = 1440, leftIndent = 0, rightIndent = 0;
  // A header's content holds no further header (its packet could name
  // itself).
  int contentDepth = 0;

  void attribute(unsigned n, bool on) {
    switch (n) {
      case 0: word(CW_tarvexxlarge, on ? 1 : 0); break;
      case 1: word(CW_tarvexvlarge, on ? 1 : 0); break;
      case 2: word(CW_tarvexlarge, on ? 1 : 0); break;
      case 3: word(CW_tarvexsmall, on ? 1 : 0); break;
      case 4: word(CW_tarvexfine, on ? 1 : 0); break;
      // Super- and subscript have separate words for off; the other attributes use parameter 0.
      // Number 11 and numbers above 15 give nothing.
      case 5: word(on ? CW_super : CW_tarvexnosuper); break;
      case 6: word(on ? CW_sub : CW_tarvexnosub); break;
      case 7: word(CW_outl, on ? 1 : 0); break;
      case 8: word(CW_i, on ? 1 : 0); break;
      case 9: word(CW_shad, on ? 1 : 0); break;
      case 10: word(CW_revised, on ? 1 : 0); break;
      case 12: word(CW_b, on ? 1 : 0); break;
      case 13: word(CW_strike, on ? 1 : 0); break;
      case 14: word(CW_ul, on ? 1 : 0); break;
      case 15: word(CW_scaps, on ? 1 : 0); break;
      default: break;
    }
  }

  void single(const Code& c) {
    const unsigned b = c.code;
    if (b >= 0x01 && b <= 0x20) {
      text(&kLowCharacters[b - 1], 1);
      return;
    }
    switch (b) {
      case 0x80: case 0xBA: case 0xBB: case 0xBC: case 0xCD: case 0xCE: case 0xCF: text(kBlank, 1); break;
      case 0x81: word(CW_enspace, 110); break;
      case 0x84: text(kDash, 1); break;
      case 0x87: case 0xCA: case 0xCB: case 0xCC: word(CW_par); break;
      default: break;
    }
  }

  // The first sub-record of a row code that begins with `kind`; null when
  // the search meets another byte or the end.
  static const unsigned char* subRecord(const Code& c, unsigned kind, size_t* length) {
    // The first word is the length of the part before the sub-records; the 2 steps over the word
    // itself.
    size_t at = static_cast<size_t>(c.u16(0)) + 2;
    while (at < c.data.size()) {
      const unsigned b = c.data[at];
      size_t n = 0;
      switch (b) {
        case 0x80: n = 5; break;
        // The one sub-record of varying size: 6 bytes plus the length word it holds at offset 3.
        case 0x81: n = 6 + c.u16(at + 3); break;
        case 0x82: case 0x83: case 0x85: n = 4; break;
        case 0x84: n = 9; break;
        case 0x86: case 0x89: n = 10; break;
        case 0x87: n = 6; break;
        case 0x88: n = 5; break;
        case 0x8B: case 0x8C: n = 3; break;
        case 0x8D: n = 1; break;
        // Without a known size the next sub-record cannot be found, so the search ends here.
        default: return nullptr;
      }
      if (b == kind) {
        *length = std::min(n, c.data.size() - at);
        return &c.data[at];
      }
      at += n;
    }
    return nullptr;
  }

  // The row tokens and the cell's span.
  int rowTokens(const Code& c) {
    size_t n = 0;
    const unsigned char* r = subRecord(c, 0x80, &n);
    // Reads 0 when the sub-record is missing or cut short, which gives a plain row with no set
    // height.
    auto at = [&](size_t i) -> unsigned { return r != nullptr && i < n ? r[i] : 0; };
    word(CW_trhdr, (at(1) & 0x04) ? 1 : 0);
    // A negative row height means an exact height in RTF: 600 units become -720.
    word(CW_trrh, (at(1) & 0x02) ? -twips(static_cast<int>(at(2) | (at(3) << 8))) : 0);
    size_t m = 0;
    const unsigned char* span = subRecord(c, 0x85, &m);
    // A missing span counts as 1, and so does a value of 128 or more.
    const unsigned s = span != nullptr && m > 1 ? span[1] : 1;
    return s < 128 ? static_cast<int>(s) : 1;
  }

  // Does nothing when no cell is open, so callers need not check first.
  void closeCell() {
    if (flags & kCellOpen) {
      word(CW_cell);
      close();
      flags &= ~kCellOpen;
    }
  }

  // Each cell gets its own group, so formatting set inside it ends with closeCell().
  void openCell(int span) {
    open();
    word(CW_ql);
    word(CW_tarvexcellspan, span);
    flags |= kCellOpen;
  }

  void tabs(const Code& c) {
    int base = 0;
    if (c.byte(0) != 0) {
      word(CW_tarvexabstabs, 0);
      // For relative tabs the base is taken off each position: with a base of 1200 units, a tab at
      // 2400 is written at 2880 - 1440 = 1440.
      base = twips(c.s16(1));
    } else {
      word(CW_tarvexabstabs, 1);
    }
    const unsigned count = c.byte(3);
    int x = 0;
    unsigned type = 0;
    // RTF wants the leader and the alignment before the position they belong to, so \tx comes
    // last.
    auto stop = [&](unsigned t, int position) {
      if (t & 0x04) word(CW_tldot);
      switch (t & 3) {
        case 1: word(CW_tqc); break;
        case 2: word(CW_tqr); break;
        case 3: word(CW_tqdec); break;
        default: break;
      }
      word(CW_tx, position);
    };
    for (unsigned i = 0; i < count; ++i) {
      const size_t at = 4 + 3 * static_cast<size_t>(i);
      if (at >= c.data.size()) break;
      const unsigned t = c.byte(at);
      const int p = c.s16(at + 1);
      if (!(t & 0x80)) {
        type = t;
        x = twips(p) - base;
        stop(type, x);
      } else {
        // t & 0x7F more tabs, each a step of p from the last.
        for (unsigned k = 0; k < (t & 0x7F); ++k) {
          x += twips(p);
          stop(type, x);
        }
      }
    }
  }

  void columns(const Code& c) {
    // RTF columns belong to a section, so once text has been met a new section is begun, without a
    // page break, before they change.
    if (flags & kTextMet) {
      word(CW_sect);
      word(CW_sbknone);
    }
    const unsigned n = c.byte(5), type = c.byte(0) & 3;
    // Fewer than two columns, or type 2 or 3, turns columns off.
    if (n < 2 || type > 1) {
      word(CW_cols, 0);
      return;
    }
    word(CW_nocolbal, 1 - static_cast<int>(type));
    word(CW_cols, static_cast<int>(n));
    for (unsigned i = 0; i < n; ++i) {
      // Each column takes six bytes from byte 6 on: a flag and a width word, then a flag and a gap
      // word. A non-zero flag means a measured width; zero means a share of 65535, written in
      // thousandths, so 32768 gives 500. The last column has no gap.
      const size_t k = 6 * static_cast<size_t>(i);
      word(CW_colno, static_cast<int>(i) + 1);
      if (c.byte(6 + k) != 0)
        word(CW_colw, twips(c.s16(7 + k)));
      else
        word(CW_tarvexcolwf, static_cast<int>(c.u16(7 + k) * 1000 / 65535));
      if (i + 1 < n) {
        if (c.byte(9 + k) != 0)
          word(CW_colsr, twips(c.s16(10 + k)));
        else
          word(CW_tarvexcolsrf, static_cast<int>(c.u16(10 + k) * 1000 / 65535));
      }
    }
  }

  void rowDefinition(const Code& c) {
    // The table's group is opened once; later row definitions in the same table go into it.
    if (!(flags & kTableOpen)) open();
    word(CW_trowd);
    word(CW_intbl, 1);
    word(CW_li, leftIndent);
    word(CW_ri, rightIndent);
    flags |= kTableOpen;
    int left = static_cast<int16_t>(leftMargin & 0xFFFF);
    switch (c.byte(1) & 7) {
      case 0: word(CW_trql); break;
      case 2: word(CW_trqr); break;
      case 3: word(CW_trqc); break;
      // Only position 4 brings its own left edge; the others start at the left margin.
      case 4: left = twips(c.s16(2)); break;
      default: break;
    }
    rightEdge = static_cast<int16_t>(left);
    word(CW_trleft, rightEdge);
    for (uint32_t side : {CW_trbrdrt, CW_trbrdrl, CW_trbrdrb, CW_trbrdrr}) {
      word(side);
      word(CW_brdrw, 15);
    }
  }

  void headerFooter(const Code& c) {
    const unsigned n = c.sub;
    const Packet* p = !c.packets.empty() ? doc->packet(c.packets[0]) : nullptr;
    // Without a known packet there is nothing to write.
    if (p == nullptr || contentDepth > 0) return;
    const unsigned occurrence = c.u16(0);
    const bool header = n < 2, alternate = n == 1 || n == 3;
    // Bit 0x02 fills the left pages' group and bit 0x01 the right pages'. The group is written
    // even if its bit is clear, so an occurrence of 0x01 gives an empty left header and a filled
    // right one.
    auto group = [&](uint32_t side, unsigned bit) {
      open();
      word(side);
      if (alternate) word(CW_tarvexalt);
      if ((occurrence & bit) && !p->blocks.empty()) {
        word(CW_pard);
        word(CW_ql);
        word(CW_plain);
        ++contentDepth;
        // The content goes through the same handle() as the body and works on the same margins,
        // flags and date format.
        for (const Code& k : p->blocks[0]) handle(k);
        --contentDepth;
      }
      close();
    };
    group(header ? CW_headerl : CW_footerl, 0x02);
    group(header ? CW_headerr : CW_footerr, 0x01);
  }

  // Leaves two groups open, the field and its result, so that the codes up to D4/33 become the
  // result text; that code closes both.
  void field() {
    open();
    word(CW_field);
    open();
    word(CW_fldinst);
    if (dateFormat != nullptr) {
      text(kWp6Marker, sizeof kWp6Marker - 1);
      // The format text starts after the first two bytes of the code's data.
      if (dateFormat->data.size() > 2)
        text(reinterpret_cast<const char*>(dateFormat->data.data()) + 2, dateFormat->data.size() - 2);
    } else {
      text(kWp5Marker, sizeof kWp5Marker - 1);
      text(kDefaultDate, sizeof kDefaultDate - 1);
    }
    close();
    open();
    word(CW_fldrslt);
  }

  void variable(const Code& c) {
    const unsigned sub = c.sub;
    switch (c.code) {
      case 0xD0:
        switch (sub) {
          case 1: case 2: case 3: case 20: case 21: case 22: text(kBlank, 1); break;
          case 4: case 5: case 6: case 23: case 24: case 25: word(CW_par); break;
          case 9: word(CW_par); word(CW_page); break;
          case 10: {
            closeCell();
            // rowTokens runs before openCell, so the row words land outside the cell's group.
            openCell(rowTokens(c));
            break;
          }
          case 11: case 12: case 13: case 14: case 15: case 16: {
            closeCell();
            // The last row can be ended only now, when the next one begins. Codes 11, 10, 17 give
            // a first cell, a second cell in the same row, then the end of cell, row and table.
            if (flags & kRowOpen) word(CW_row);
            flags |= kRowOpen;
            openCell(rowTokens(c));
            break;
          }
          case 17: case 18: case 19:
            closeCell();
            if (flags & kRowOpen) word(CW_row);
            // The group is closed after \cell and \row, which belong inside it.
            if (flags & kTableOpen) close();
            flags &= ~(kTableOpen | kRowOpen | kCellOpen);
            word(CW_intbl, 0);
            break;
          default: break;
        }
        break;
      case 0xD1:
        if (sub == 0) word(CW_headery, twips(c.s16(0)));
        if (sub == 1) word(CW_footery, twips(c.s16(0)));
        if (sub == 2) {
          const unsigned b = c.byte(0);
          // Combines two bits into a mask: the low one alone gives 15, the high one alone 240,
          // both 255.
          auto pick = [&](unsigned lo, unsigned hi) {
            const bool l = (b & lo) != 0, h = (b & hi) != 0;
            return l && h ? 255 : l ? 15 : h ? 240 : 0;
          };
          word(CW_tarvexsuppressh, pick(0x04, 0x08));
          word(CW_tarvexsuppressf, pick(0x10, 0x20));
        }
        break;
      case 0xD2:
        if (sub == 0) {
          leftMargin = twips(c.s16(0));
          word(CW_li, leftMargin);
        } else if (sub == 1) {
          rightMargin = twips(c.s16(0));
          word(CW_ri, rightMargin);
        } else if (sub == 2) {
          columns(c);
        }
        break;
      case 0xD3:
        switch (sub) {
          case 0: {
            const int v = c.s16(0);
            // The value is lines per inch, and a negative \sl means exact spacing: 6 gives -240.
            // Zero is kept apart to avoid dividing by it.
            word(CW_sl, v != 0 ? -1440 / v : 0);
            break;
          }
          case 1: word(CW_tarvexslf, fraction(c)); break;
          case 4: tabs(c); break;
          case 5: {
            static constexpr uint32_t kAlign[5] = {CW_ql, CW_qj, CW_qc, CW_qr, CW_tarvexqa};
            const unsigned a = c.byte(0);
            // Values 0 and above 4 fall back to left alignment.
            word(a >= 1 && a <= 4 ? kAlign[a] : static_cast<uint32_t>(CW_ql));
            break;
          }
          case 7: word(CW_tarvexslextra, twips(c.s16(0))); break;
          case 10: word(CW_tarvexsaf, fraction(c)); break;
          case 11: word(CW_fi, twips(c.s16(0))); break;
          case 12:
            leftIndent = twips(c.s16(0));
            // Inside a table the indent counts from the cell, so the margin is left out. With a
            // margin of 1440, an indent of 600 units gives 2160 outside a table and 720 inside.
            word(CW_li, (flags & kTableOpen) ? leftIndent : leftMargin + leftIndent);
            break;
          case 13:
            rightIndent = twips(c.s16(0));
            word(CW_ri, (flags & kTableOpen) ? rightIndent : rightMargin + rightIndent);
            break;
          default: break;
        }
        break;
      case 0xD4:
        switch (sub) {
          case 24:
            for (const Colour& k : doc->colours)
              if (k.r == c.byte(0) && k.g == c.byte(1) && k.b == c.byte(2)) {
                word(CW_cf, k.index);
                break;
              }
            break;
          case 26:
            // The packet number is the font number that font() writes into the font table.
            if (!c.packets.empty()) word(CW_f, c.packets[0]);
            break;
          case 27: {
            const int size = static_cast<int>(std::trunc(c.u16(6) * 1440 * 0.00026388888888888886));
            // A size of zero falls back to 240, the size set in step 0.
            word(CW_tarvexfstw, size > 0 ? size : 240);
            break;
          }
          case 32: field(); break;
          case 33: close(); close(); break;
          case 34: dateFormat = &c; break;
          case 36: {
            const int v = twips(c.s16(0));
            // RTF takes \expnd in quarter points and \expndtw in twips: 34 units give 40 twips and
            // 8 quarter points.
            word(CW_expnd, v * 4 / 20);
            word(CW_expndtw, v);
            break;
          }
          case 42: rowDefinition(c); break;
          case 44:
            word(CW_trgaph, twips(c.s16(3)));
            // RTF wants each cell's right edge rather than its width: from a left edge of 1440,
            // two cells of 1200 units end at 2880 and 4320.
            rightEdge = static_cast<int16_t>(rightEdge + twips(c.s16(1)));
            word(CW_cellx, rightEdge);
            break;
          default: break;
        }
        break;
      case 0xD6:
        if (sub <= 3) headerFooter(c);
        break;
      case 0xE0:
        // Eight neighbouring sub-codes share one kind of tab: 64 to 79 fall into groups 8 and 9,
        // the centred ones.
        switch (sub / 8) {
          case 0: word(CW_tarvextabrelease); word(CW_tab); break;
          case 1: case 2: case 10: case 18: case 26: word(CW_tab); break;
          case 6: word(CW_tarvextabmargin); word(CW_tab); break;
          case 7: word(CW_tarvextabboth); word(CW_tab); word(CW_tarvextabmargin); break;
          case 8: case 9: word(CW_tarvexlineqc); word(CW_tab); break;
          case 16: word(CW_tarvexlineqr); word(CW_tab); break;
          default: break;
        }
        break;
      default: break;
    }
  }

  void handle(const Code& c) {
    // Tested before the suppression check, as otherwise the end of a region would be skipped with
    // its content. An end without a start is ignored.
    if (c.cls == Code::kFixed && c.code == 0xF1) {
      if (c.byte(1) == 0) ++suppress;
      if (c.byte(1) == 1 && suppress > 0) --suppress;
      return;
    }
    if (suppress > 0) return;
    switch (c.cls) {
      case Code::kSingle: single(c); break;
      case Code::kText:
        flags |= kTextMet;
        text(reinterpret_cast<const char*>(c.data.data()), c.data.size());
        break;
      case Code::kFixed:
        if (c.code == 0xF2) attribute(c.byte(1), true);
        if (c.code == 0xF3) attribute(c.byte(1), false);
        // The code stores the character before the set, hence the swapped arguments.
        if (c.code == 0xF0) extended(c.byte(2), c.byte(1));
        break;
      case Code::kVariable: variable(c); break;
      default: break;
    }
  }

  // An extended character (code F0: the character, then its set): the
  // Windows-1252 byte of the WordPerfect character sets' table (typographic
  // quotes, dashes, accented letters), in the current font; nothing for a
  // character the table does not map.
  void extended(unsigned set, unsigned character) {
    const uint8_t mapped = wpf::extendedCharacter(set, character);
    // The table answers 1 for a character it does not map.
    if (mapped == 1) return;
    flags |= kTextMet;
    text(wpf::byteText(mapped), 1);
  }

  void font(const Packet& p) {
    word(CW_f, p.number);
    word(p.family);
    word(CW_fcharset, p.charset);
    size_t cut = std::string::npos;
    // Takes the earliest suffix; npos is the largest value, so a suffix that is absent does not
    // affect the minimum. "Arial Bold Italic" is written as "Arial( Bold Italic);".
    for (const char* suffix : {" Bold", " Italic", " Regular"}) cut = std::min(cut, p.name.find(suffix));
    if (cut == std::string::npos) {
      text(p.name.data(), p.name.size());
    } else {
      text(p.name.data(), cut);
      if (cut < p.name.size()) {
        text(kOpenParen, 1);
        text(p.name.data() + cut, p.name.size() - cut);
        text(kCloseParen, 1);
      }
    }
    text(kSemicolon, 1);
  }

  // Adds the tokens of one step to the queue. True means that the walk goes on, even if the step
  // gave no token; false comes once step 7 is reached.
  bool runStep() {
    // A step while the walk is suppressed gives nothing.
    const bool quiet = suppress > 0;
    const size_t before = pending.size();
    switch (step) {
      case 0:
        open();
        word(CW_rtf, 1);
        for (uint32_t id : {CW_margl, CW_margr, CW_margt, CW_margb}) word(id, 0);
        word(CW_li, 1440);
        word(CW_ri, 1440);
        word(CW_headery, 1440);
        word(CW_footery, 1440);
        word(CW_tarvexfstw, 240);
        word(CW_ql);
        step = 1;
        break;
      case 1:
        for (const Packet& p : doc->packets) {
          if (p.type != 0x25) continue;
          // The default font is named only if its packet was kept, so it does not point at a
          // packet that was skipped.
          if (!p.children.empty() && doc->packet(p.children[0]) != nullptr) word(CW_deff, p.children[0]);
          word(CW_tarvexfstw, p.size);
          // Only the first packet of type 0x25 counts.
          break;
        }
        step = 2;
        break;
      case 2:
        open();
        word(CW_fonttbl);
        for (const Packet& p : doc->packets)
          if (p.type == 0x55) font(p);
        close();
        step = 3;
        break;
      case 3:
        open();
        word(CW_colortbl);
        // The empty first entry is colour 0, the automatic colour; the listed colours follow in
        // the order of their indexes from 1.
        text(kSemicolon, 1);
        for (const Colour& k : doc->colours) {
          word(CW_red, k.r);
          word(CW_green, k.g);
          word(CW_blue, k.b);
          text(kSemicolon, 1);
        }
        close();
        step = 4;
        break;
      case 4:
      case 5:
        // Takes one code per step. When none is left, the next call writes the end.
        if (codeAt < doc->codes.size())
          handle(doc->codes[codeAt++]);
        else
          step = 6;
        return true;
      case 6:
        // Closes from the inside out: cell, row, table group, and at last the group opened in step
        // 0.
        closeCell();
        if (flags & kRowOpen) word(CW_row);
        if (flags & kTableOpen) close();
        word(CW_sect);
        word(CW_sbknone);
        close();
        step = 7;
        break;
      default:
        return false;
    }
    if (quiet) pending.resize(before);
    return true;
  }
};

}  // namespace tarvex::efl::wpf6

// These two give the C interface global type names; they add no members.
struct Wpf6Document : tarvex::efl::wpf6::Document {};
struct Wpf6Source : tarvex::efl::wpf6::Source {};

namespace {

void* createWpf6(void*, Stream* stream, TokenSource*) { return efl_Wpf6SrcCreate(stream, EFL_BYTE_LIMIT); }

}  // namespace

extern "C" {

TARVEX_API int32_t efl_IsWpf6File(Stream* stream) { return tarvex::efl::wpf::isWordPerfect(stream, 2); }

TARVEX_API Wpf6Document* efl_Wpf6ReadDocument(Stream* stream, int32_t byteLimit) {
  return static_cast<Wpf6Document*>(tarvex::efl::wpf6::readDocument(stream, byteLimit));
}

TARVEX_API void efl_Wpf6FreeDocument(Wpf6Document* document) {
  // Deleted as the Document that readDocument allocated.
  delete static_cast<tarvex::efl::wpf6::Document*>(document);
}

// The caller owns the source and ends it with efl_Wpf6SrcDestroy. Null means that memory ran out;
// an unreadable stream still gives a source, with an empty document.
TARVEX_API Wpf6Source* efl_Wpf6SrcCreate(Stream* stream, int32_t byteLimit) {
  auto* source = new (std::nothrow) Wpf6Source;
  if (source == nullptr) return nullptr;
  tarvex::efl::wpf6::Document* d = tarvex::efl::wpf6::readDocument(stream, byteLimit);
  if (d == nullptr) {
    delete source;
    return nullptr;
  }
  source->doc.reset(d);
  // Grows with what was parsed: 1000 bytes and one packet give 4,000,000 + 64 * 1256 = 4,080,384.
  source->budget = 4'000'000 + 64 * (d->totalBytes + 256 * d->packets.size());
  return source;
}

TARVEX_API int32_t efl_Wpf6SrcReadTokens(void* source, Token** tokens, int16_t* count) {
  return tarvex::efl::wpf::readTokens<Wpf6Source>(source, tokens, count);
}

// The parsed document goes with the source, which owns it.
TARVEX_API void efl_Wpf6SrcDestroy(void* source) { delete static_cast<Wpf6Source*>(source); }

TARVEX_API int32_t EFL_ReadWpf6File(void* layer, void**, Stream* stream) {
  // Bundles the functions that create, read and destroy the source for the shared reader.
  const tarvex::efl::ReaderFrame frame{EFC_WPF6, createWpf6, efl_Wpf6SrcReadTokens, efl_Wpf6SrcDestroy, nullptr,
                                       true};
  return tarvex::efl::readFormattedText(layer, stream, nullptr, frame);
}

}  // extern "C"
