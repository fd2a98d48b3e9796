// The WordPerfect 5.x reader: the whole file is parsed into memory first
// (prefix, index packets, the function codes of the document area), then the
// parsed document is walked and translated into the RTF token vocabulary for
// the formatted text engine, a handful of tokens a step.
//
// Every value taken from a code goes through a bounds-checked read: a byte
// the code does not hold reads 0. Index chains, packet sizes and nesting are
// bounded by the file itself.
#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "office.h"
#include "wpf_common.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "base/tarvex_alloc.h"

namespace tarvex::efl::wpf5 {
namespace {

// Embedded codes (headers, footers, comments) nest no deeper than this; the
// codes of a deeper level are skipped.
constexpr int kMaxDepth = 8;
// A run of text is at most this long.
constexpr int kTextRun = 256;
using wpf::Window;

}  // namespace

// One parsed function code.
struct Code {
  // The parser also uses 0xFF for a code to be dropped. Such a code is not stored, so the token
  // generator does not meet that kind.
  uint8_t kind = 0;  // 0 control, 1 text, 2 single-byte function, 3 fixed, 4 variable
  uint8_t code = 0;
  std::vector<unsigned char> data;  // the kept bytes, the code byte first
  std::vector<Code> children;       // embedded codes

  // Bounds-checked reads: a byte the code does not hold reads 0.
  unsigned byte(size_t i) const { return i < data.size() ? data[i] : 0; }
  // Low byte first. A word cut off after its low byte reads as that byte alone, because the
  // missing high byte counts as 0.
  unsigned u16(size_t i) const { return byte(i) | (byte(i + 1) << 8); }
  // Goes through uint16_t so that the top bit becomes the sign: stored bytes FF FF read as -1.
  int s16(size_t i) const { return static_cast<int16_t>(static_cast<uint16_t>(u16(i))); }
  // The second byte selects the function within a variable code's group, so 0xD0 with a second
  // byte of 6 is the code noted elsewhere as D0/6.
  unsigned sub() const { return byte(1); }
};

// Index stays 0 while parsing and is set by readDocument once the list is complete. Numbers start
// at 1 because the colour table written later has an empty entry in position 0.
struct Colour {
  uint16_t index;
  uint8_t r, g, b;
};

// The generator keeps raw pointers into codes and into the children of its codes, so that tree
// must not be changed or moved once token generation has begun.
struct Document {
  unsigned char prefix[16] = {};
  std::vector<unsigned char> summary;
  std::array<std::string, 11> fields;
  std::vector<std::vector<unsigned char>> fonts;  // 86-byte records
  std::vector<unsigned char> pool;                // font-name pool
  // Newly met colours go in front, so the last new colour in the file gets index 1.
  std::vector<Colour> colours;                    // head first
  std::vector<Code> codes;                        // initial codes, then the document area
  // Embedded codes count too, because they are parsed by the same run method. The total feeds the
  // token budget set in efl_WpfSrcCreate.
  uint64_t totalBytes = 0;                        // the kept bytes of all codes
};

namespace {

// Indexed by the code minus 0xC0. The length includes the code byte itself, since the parser has
// only peeked at it: 0xC3 takes 3 bytes in all.
constexpr std::array<uint8_t, 16> kFixedLength = {4, 9, 11, 3, 3, 5, 6, 7, 4, 5, 6, 6, 8, 10, 10, 12};

// Turns bytes into a tree of Code records and collects colours on the way. It holds references, so
// the window and the document must outlive it.
class Parser {
 public:
  Parser(Window& w, Document& d) : w_(w), d_(d) {}

  // Parses codes for up to `bytes` bytes into `out`, at nesting depth `depth`.
  void run(std::vector<Code>& out, int64_t bytes, int depth) {
    // A code may be longer than what is left of the budget. The count then drops below zero and
    // the loop ends, with the window past the intended end, so callers that go on reading must
    // seek first.
    while (bytes > 0) {
      const int first = w_.peek();
      if (first <= 0) return;  // 0x00 or the end of the file ends the run
      Code c;
      int64_t used = 0;
      // The first byte was only peeked at, so readCode still finds it at the window's position and
      // reads it as part of the code.
      if (!readCode(c, static_cast<unsigned>(first), bytes, depth, &used)) return;
      bytes -= used;
      // A dropped code has still used up its bytes, which were subtracted above. Without that the
      // count would not match the position in the file.
      if (c.kind != 0xFF) {
        d_.totalBytes += c.data.size();
        // When memory runs out the run ends here, and the codes stored so far remain usable.
        if (!tarvex::allocates([&] { out.push_back(std::move(c)); })) return;
      }
    }
  }

  // Reacts to D1/0 alone and takes red, green and blue from bytes 7 to 9. A colour already listed
  // is not added again, so the later search for a code's colour has a single match.
  void noteColour(const Code& c) {
    if (c.code != 0xD1 || c.sub() != 0) return;
    const Colour colour{0, static_cast<uint8_t>(c.byte(7)), static_cast<uint8_t>(c.byte(8)),
                        static_cast<uint8_t>(c.byte(9))};
    for (const Colour& k : d_.colours)
      if (k.r == colour.r && k.g == colour.g && k.b == colour.b) return;
    d_.colours.insert(d_.colours.begin(), colour);
  }

 private:
  // Reads one code starting with `first`; false when the run must end.
  // A code of kind 0xFF is dropped (the parse goes on behind it).
  bool readCode(Code& c, unsigned first, int64_t left, int depth, int64_t* used) {
    // The ranges are tested in rising order, so each test relies on the ones before it having
    // failed. A first byte of 0 does not get here, since run stops on it.
    c.code = static_cast<uint8_t>(first);
    if (first < 0x20) {
      c.kind = 0;
      return take(c, 1, used);
    }
    // Text covers 0x20 to 0x7E. 0x7F falls through to the single-byte functions, where the
    // generator has no case for it and writes nothing.
    if (first < 0x7F) {
      c.kind = 1;
      // Also limited by the bytes left, so text does not run past the end of its area. Longer text
      // becomes several codes: 600 characters give runs of 256, 256 and 88.
      const int64_t limit = std::min<int64_t>(kTextRun, left);
      unsigned char run[kTextRun];
      int64_t n = 0;
      while (n < limit) {
        const int b = w_.peek();
        // This also ends the run at the end of the file, where peek gives a value below 0x20.
        if (b < 0x20 || b > 0x7E) break;
        w_.read(run + n, 1);
        ++n;
      }
      c.data.assign(run, run + n);
      *used = n;
      return n > 0;
    }
    if (first < 0xC0) {
      c.kind = 2;
      return take(c, 1, used);
    }
    if (first < 0xD0) {
      c.kind = 3;
      return take(c, kFixedLength[first - 0xC0], used);
    }
    c.kind = 4;
    unsigned char head[4];
    const int64_t start = w_.tell();
    if (w_.read(head, 4) != 4) return false;
    // The length field counts the bytes behind the four-byte header. Header bytes D0 06 08 00 mean
    // a length of 8 and a total of 12.
    const uint32_t length = head[2] | (head[3] << 8);
    const int64_t total = 4 + static_cast<int64_t>(length);
    // The largest length accepted is 32763, which gives a total of 32767. With 32764 the code is
    // dropped, and parsing goes on directly behind the four header bytes instead of behind the
    // body.
    if (total > INT16_MAX) {
      // Too long for the code's 16-bit size: dropped after its header.
      c.kind = 0xFF;
      *used = 4;
      return true;
    }
    // By default the whole code is kept as raw bytes. The two cases below keep only the leading
    // part and parse what follows as embedded codes.
    int64_t keep = total;
    int64_t embedFrom = 0;
    // A D5 code has 22 bytes of its own before its content. One with a total below 29 is kept
    // whole and gets no children.
    if (first == 0xD5 && total >= 29) {
      keep = 22;
      embedFrom = 22;
    } else if (first == 0xD9 && head[1] == 2) {
      keep = std::min<int64_t>(6, total);
      embedFrom = 6;
    }
    if (!tarvex::allocates([&] { c.data.resize(static_cast<size_t>(keep)); })) return false;
    // Keep is at least 4 in each case above, since total is at least 4, so the header fits and the
    // subtraction on the next line cannot go negative.
    memcpy(c.data.data(), head, 4);
    const size_t rest = static_cast<size_t>(keep - 4);
    const size_t got = w_.read(c.data.data() + 4, rest);
    // At the end of the file the code is cut to what was read. Its missing bytes then read 0
    // through the checked accessors.
    if (got < rest) c.data.resize(4 + got);
    // Done here and not during generation, because the colour table has to be written before the
    // text that refers to it. Embedded codes pass through here as well, so colours used inside
    // headers are found.
    noteColour(c);
    // The last four bytes of the code are not content. A D5 code with a total of 40 has 14
    // embedded bytes, from offset 22 up to but not including 36.
    if (embedFrom > 0 && total - 4 > embedFrom) {
      const int64_t embedded = total - 4 - embedFrom;
      w_.seek(start + embedFrom);
      // The document area has depth 0, so depths 0 to 7 are parsed. This also bounds the recursion
      // of the generator, which follows the same children.
      if (depth + 1 < kMaxDepth) run(c.children, embedded, depth + 1);
    }
    // The embedded run may stop early on a zero byte, run past its end or be skipped for depth.
    // Seeking to the computed end makes the next code start in the right place regardless.
    w_.seek(start + total);
    *used = total;
    return true;
  }

  // Reports the full length n as used even if the file ends sooner, and keeps a shortened code. It
  // fails only when not a single byte could be read.
  bool take(Code& c, size_t n, int64_t* used) {
    c.data.resize(n);
    const size_t got = w_.read(c.data.data(), n);
    c.data.resize(got);
    *used = static_cast<int64_t>(n);
    return got > 0;
  }

  Window& w_;
  Document& d_;
};

// Summary field widths by the packet's last byte (0xFF or another).
constexpr std::array<int, 11> kSummaryFF = {26, 68, 21, 161, 61, 61, 781, 161, 161, 1, 10};
// A width of 0 gives an empty field without moving the position, so both layouts fill the same
// eleven slots and the generator can use one set of field numbers.
constexpr std::array<int, 11> kSummaryOther = {26, 41, 0, 40, 40, 40, 780, 0, 0, 0, 0};

// Cuts the summary packet into its fixed-width fields. In the 0xFF layout field 1 starts at offset
// 26 and field 4 at 26 + 68 + 21 + 161 = 276.
void cutSummary(Document& d) {
  const auto& widths = !d.summary.empty() && d.summary.back() == 0xFF ? kSummaryFF : kSummaryOther;
  size_t at = 0;
  for (size_t i = 0; i < widths.size(); ++i) {
    // Both the start and the length are clamped to the packet, so a field beyond the end of a
    // short packet becomes an empty string.
    const size_t n = std::min<size_t>(static_cast<size_t>(widths[i]), d.summary.size() - std::min(at, d.summary.size()));
    std::string text(reinterpret_cast<const char*>(d.summary.data()) + std::min(at, d.summary.size()), n);
    // A field is text: it ends at its first NUL, less trailing blanks.
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) text.resize(nul);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    d.fields[i] = text;
    // Moves on by the full width, not by the length of the trimmed text, because the fields sit at
    // fixed offsets.
    at += static_cast<size_t>(widths[i]);
  }
}

// Reads a packet of n bytes at an offset; false when nothing was read.
bool readPacket(Window& w, uint32_t offset, uint32_t length, std::vector<unsigned char>& out) {
  // A packet cannot be longer than the file: the read stops at its end.
  out.clear();
  w.seek(offset);
  size_t done = 0;
  while (done < length) {
    // Memory grows in steps of 64 KB as data really arrives. A length field claiming 4 GB in a
    // small file therefore costs one chunk and not 4 GB.
    const size_t chunk = std::min<size_t>(length - done, 65536);
    if (!tarvex::allocates([&] { out.resize(done + chunk); })) break;
    const size_t got = w.read(out.data() + done, chunk);
    done += got;
    if (got < chunk) break;
  }
  // Trims the unread tail of the last chunk. If growing failed, the chunks read before are kept.
  out.resize(done);
  return done > 0;
}

}  // namespace

// Parses the file from the stream's position: never null unless memory for
// the record itself is lacking.
Document* readDocument(Stream* stream, int32_t byteLimit) {
  auto doc = std::unique_ptr<Document>(new (std::nothrow) Document);
  if (!doc) return nullptr;
  const int32_t origin = FLR_Seek(stream, 0, FLR_SEEK_CUR);
  // From here on a failure returns the document as far as it was filled, so callers must expect an
  // empty one and not just null.
  if (origin < 0) return doc.release();
  Window w(stream, origin);
  if (w.read(doc->prefix, 16) != 16) return doc.release();
  Parser parser(w, *doc);
  // The index chain: a block met twice ends it.
  std::set<uint32_t> seen;
  // The first index block follows directly behind the 16-byte prefix.
  uint32_t block = 16;
  // Without the set, a block whose link points back to an earlier one would keep this loop going
  // for ever. A link of 0 is the normal end.
  while (block != 0 && seen.insert(block).second) {
    unsigned char b[50];
    w.seek(block);
    if (w.read(b, 50) != 50) break;
    const unsigned count = b[2] | (b[3] << 8);
    const uint32_t next = b[6] | (b[7] << 8) | (b[8] << 16) | (static_cast<uint32_t>(b[9]) << 24);
    // A block of 50 bytes is a ten-byte header and up to four ten-byte entries. The count includes
    // the header, so a count of 3 means entries 1 and 2.
    for (unsigned e = 1; e < count && e < 5; ++e) {
      const unsigned char* p = b + e * 10;
      const unsigned type = p[0] | (p[1] << 8);
      const uint32_t length = p[2] | (p[3] << 8) | (p[4] << 16) | (static_cast<uint32_t>(p[5]) << 24);
      const uint32_t offset = p[6] | (p[7] << 8) | (p[8] << 16) | (static_cast<uint32_t>(p[9]) << 24);
      // An empty entry is skipped before the switch, so it does not wipe out what an earlier
      // packet of the same type delivered.
      if (length == 0) continue;
      std::vector<unsigned char> bytes;
      switch (type) {
        case 1:
          if (readPacket(w, offset, length, bytes)) {
            doc->summary = std::move(bytes);
            cutSummary(*doc);
          }
          break;
        case 2:
        case 15:
          if (readPacket(w, offset, length, bytes)) {
            // The packet met later replaces the earlier one's list.
            doc->fonts.clear();
            // A remainder shorter than a full record is ignored: 200 bytes give two records and 28
            // unused bytes. fontName relies on each record having its full 86 bytes.
            for (size_t i = 0; i + 86 <= bytes.size(); i += 86)
              if (!tarvex::allocates([&] { doc->fonts.emplace_back(bytes.begin() + i, bytes.begin() + i + 86); }))
                break;
          }
          break;
        // These codes are parsed like body text and land in front of the document area's codes,
        // which are appended after the index chain has been walked. Their settings are thus in
        // force when the body starts.
        case 3: {
          const size_t before = doc->codes.size();
          w.seek(offset);
          std::vector<Code> initial;
          parser.run(initial, length, 0);
          (void)before;
          for (Code& c : initial)
            if (!tarvex::allocates([&] { doc->codes.push_back(std::move(c)); })) break;
          break;
        }
        case 7:
          if (readPacket(w, offset, length, bytes)) doc->pool = std::move(bytes);
          break;
        default:
          break;
      }
    }
    block = next;
  }
  // The start of the document area is a 32-bit offset, low byte first, in bytes 4 to 7 of the
  // prefix.
  const uint32_t area = doc->prefix[4] | (doc->prefix[5] << 8) | (doc->prefix[6] << 16) |
                        (static_cast<uint32_t>(doc->prefix[7]) << 24);
  w.seek(area);
  // The byte limit counts from the start of the file, so the area's offset comes off it: a limit
  // of 10000 with an area at 2000 leaves 8000 bytes. An area at or beyond the limit is not parsed.
  const int64_t limit = static_cast<int64_t>(byteLimit) - static_cast<int64_t>(area);
  if (limit > 0) parser.run(doc->codes, limit, 0);
  // Numbering has to wait until both the initial codes and the document area are parsed, because
  // each new colour shifts the others back by one place.
  uint16_t n = 1;
  for (Colour& c : doc->colours) c.index = n++;
  return doc.release();
}

// ---------------------------------------------------------------------------
// Token generation

namespace {

// The character table of the extended-character code: (set, character) to a
// Windows-1252 byte, 1 for unmapped.
struct CharTable {
  // Twelve sets of 256 characters. The value 1 can mark unmapped characters because no entry below
  // maps to it.
  std::array<std::array<uint8_t, 256>, 12> map{};
  CharTable() {
    for (auto& s : map) s.fill(1);
    for (int c = 32; c <= 126; ++c) map[0][c] = static_cast<uint8_t>(c);
    // Fills consecutive characters from a starting number, so put(1, 26, ...) sets character 26 to
    // 0xC1 and 27 to 0xE1. Numbers between two calls, such as 19 and 22 in set 1, stay unmapped.
    auto put = [&](int set, int at, std::initializer_list<int> bytes) {
      for (int b : bytes) map[set][at++] = static_cast<uint8_t>(b);
    };
    put(1, 0, {0x60, 0x2E, 0x7E, 0x5E, 0x5F, 0x2F, 0x27, 0x22, 0xAF, 0x92, 0x92, 0x92, 0x2C, 0x2C, 0xB0, 0x95});
    put(1, 16, {0x94, 0xB8, 0x2C});
    put(1, 20, {0x82, 0x97});
    put(1, 23, {0xDF, 0xB9});
    put(1, 26, {0xC1, 0xE1, 0xC2, 0xE2, 0xC4, 0xE4, 0xC0, 0xE0, 0xC5, 0xE5, 0xC6, 0xE6, 0xC7, 0xE7, 0xC9, 0xE9});
    put(1, 42, {0xCA, 0xEA, 0xCB, 0xEB, 0xC8, 0xE8, 0xCD, 0xED, 0xCE, 0xEE, 0xCF, 0xEF, 0xCD, 0xEC, 0xD1, 0xF1});
    put(1, 58, {0xD3, 0xF3, 0xD4, 0xF4, 0xD6, 0xF6, 0xD2, 0xF2, 0xDA, 0xFA, 0xDB, 0xFB, 0xDC, 0xFC, 0xD9, 0xF9});
    put(1, 74, {0x9F, 0xFF, 0xC3, 0xE3, 0xD0, 0xF0, 0x30, 0x30, 0xD5, 0xF5, 0xDD, 0xFD, 0xD0, 0xF0, 0xDE, 0xFE});
    // From here on many accented letters have no Windows-1252 equivalent and fall back to the
    // plain letter, capital and small in turn.
    put(1, 90, {0x41, 0x61, 0x41, 0x61, 0x41, 0x61, 0x43, 0x63, 0x43, 0x63, 0x43, 0x63, 0x43, 0x63, 0x44, 0x64});
    put(1, 106, {0x45, 0x65, 0x45, 0x65, 0x45, 0x65, 0x45, 0x65, 0x47, 0x67, 0x47, 0x67, 0x47, 0x67, 0x47, 0x67});
    put(1, 122, {0x47, 0x67, 0x47, 0x67, 0x48, 0x68, 0x48, 0x68, 0x49, 0x69, 0x49, 0x69, 0x49, 0x69, 0x49, 0x69});
    put(1, 140, {0x4A, 0x6A, 0x4B, 0x6B, 0x4C, 0x6C, 0x4C, 0x6C, 0x4C, 0x6C, 0x4C, 0x6C, 0x4C, 0x6C, 0x4E, 0x6E});
    put(1, 156, {0x4E, 0x6E, 0x4E, 0x6E, 0x4E, 0x6E, 0x4F, 0x6F, 0x4F, 0x6F, 0x8C, 0x9C, 0x52, 0x72, 0x52, 0x72});
    put(1, 172, {0x52, 0x72, 0x53, 0x73, 0x8A, 0x9A, 0x53, 0x73, 0x53, 0x73, 0x54, 0x74, 0x54, 0x74, 0x54, 0x74});
    put(1, 188, {0x55, 0x75, 0x55, 0x75, 0x55, 0x75, 0x55, 0x75, 0x55, 0x75, 0x55, 0x75, 0x57, 0x77, 0x59, 0x79});
    put(1, 204, {0x5A, 0x7A, 0x5A, 0x7A, 0x5A, 0x7A, 0x4E, 0x6E, 0x44, 0x64, 0x4C, 0x6C, 0x4E, 0x6E, 0x52, 0x72});
    put(1, 220, {0x53, 0x73, 0x54, 0x74, 0x59, 0x79, 0x59, 0x79, 0x44, 0x64, 0x4F, 0x6F, 0x55, 0x75});
    put(2, 0, {0x2E, 0x85, 0xB0, 0x2E, 0x92, 0x5E, 0x3D, 0x2D, 0x4B});
    put(2, 11, {0x91, 0x27});
    put(4, 0, {0x95, 0x6F});
    put(4, 3, {0x95, 0xA4, 0xB6, 0xA7, 0xA1, 0xBF, 0xAB, 0xBB, 0xA3, 0xA5});
    put(4, 14, {0x83, 0xAA, 0xBA, 0xBD, 0xBC, 0xA2, 0xB2, 0x6E, 0xAE, 0xA9, 0xA4, 0xBE, 0xB3, 0x60, 0x92, 0x91});
    put(4, 30, {0x93, 0x94, 0x93, 0x96, 0x97, 0x8B, 0x9B, 0x4F});
    put(4, 39, {0x86, 0x87, 0x99});
    put(4, 44, {0x95, 0xB0});
    put(4, 50, {0x2D});
    put(4, 56, {0x85, 0x24, 0x46, 0x43, 0x43, 0xA3, 0x82, 0x84});
    put(4, 75, {0x89});
    put(5, 6, {0xA4});
    put(6, 0, {0x2D, 0xB1});
    put(6, 5, {0x2F, 0x2F, 0x5C, 0xF6, 0x7C, 0x3C, 0x3E, 0x7E});
    put(6, 20, {0xAC});
    put(6, 31, {0xB7, 0xB7, 0x95, 0x95, 0xC5, 0xB0, 0xB5, 0x2D, 0xD7, 0x83});
    put(6, 45, {0x27, 0x22});
    put(6, 211, {0x85});
    put(6, 216, {0x2B, 0x2D, 0x3D, 0x2A, 0x2F});
  }
};

// The table is built on the first call and shared afterwards. The language guarantees that a local
// static is initialised once, even when threads race for it.
const CharTable& charTable() {
  static const CharTable table;
  return table;
}

}  // namespace
}  // namespace tarvex::efl::wpf5

namespace tarvex::efl::wpf {

// Callers compare the result with 1 to detect an unmapped character, and numbers outside the table
// give the same answer.
uint8_t extendedCharacter(unsigned set, unsigned character) {
  return set < 12 && character < 256 ? wpf5::charTable().map[set][character] : 1;
}

// Gives a pointer to a static byte holding the value, valid for as long as the program runs. There
// is no NUL behind it, since the next value follows, so it must be passed on with a length of 1.
const char* byteText(uint8_t b) {
  static const std::array<char, 256> bytes = [] {
    std::array<char, 256> a{};
    for (int i = 0; i < 256; ++i) a[i] = static_cast<char>(i);
    return a;
  }();
  return &bytes[b];
}

}  // namespace tarvex::efl::wpf

namespace tarvex::efl::wpf5 {
namespace {

using wpf::byteText;

constexpr char kSemicolon[] = ";";
constexpr char kBlank[] = " ";
// Goes in front of a date code's raw bytes in the field instruction. It is written with sizeof
// minus 1 so that the final NUL stays out.
constexpr char kTimeMarker[] = "TARVEXWPFTIME ";

// Lengths in 1/1200 inch to twips, each value on its own.
constexpr int twips(int v) { return v * 6 / 5; }

// The two pending flags make formatting lazy. Codes only record a setting and raise a flag, and
// the flush methods write the settings together at the paragraph or section end. The others
// describe where in a table or column layout the walk stands.
enum Flag : uint32_t {
  kSectionPending = 0x01,
  kParagraphPending = 0x02,
  kKeep = 0x04,
  kInTable = 0x08,
  kCellOpen = 0x10,
  kParallel = 0x20,
  kColumnMode = 0x40,
};

// The settings in force, as pointers to the codes that made them. A null pointer means that no
// such code was met and a default applies. Nothing is owned, so headerGroups can save and restore
// the state by plain copying.
struct FormatState {
  uint32_t flags = 0;
  uint16_t attributes = 0;
  const Code* font = nullptr;        // D1/1
  const Code* spacingAfter = nullptr;  // D9/5
  const Code* lineHeight = nullptr;  // D0/0
  const Code* margins = nullptr;     // D0/1
  const Code* lineSpacing = nullptr;  // D0/2
  const Code* topBottom = nullptr;   // D0/5
  const Code* tabSet = nullptr;      // D0/4
  const Code* justify = nullptr;     // D0/6
  const Code* suppress = nullptr;    // D0/7
  const Code* columns = nullptr;     // D2/1
  const Code* table = nullptr;       // D2/11
  const Code* row = nullptr;         // DC/1, DD/1, DD/3
  // Kept because a header is written where its code stands and again for each later section, until
  // another of the same number replaces it.
  std::array<const Code*, 4> headers{};  // D5/0 to D5/3
};

}  // namespace

// Walks the parsed document and queues tokens. It owns the document, which must stay in place as
// long as the state points into it.
struct Source : wpf::TokenQueue {
  std::unique_ptr<Document> doc;
  int step = 0;
  FormatState state;
  // Positions in the font, colour and code lists, kept between calls so that a step can handle one
  // item and return.
  size_t fontAt = 0, colourAt = 0, codeAt = 0;
  // Headers and footers: content nested inside content writes no further
  // groups of its own.
  int contentDepth = 0;

  // ---- sizes
  int baseSize() const {
    // Sizes are in half points, as the RTF size word expects, so the default of 24 is 12 point.
    if (state.font == nullptr) return 24;
    const unsigned v = state.font->u16(5);
    // A stored value of 600 gives 200, then 240, and with rounding 24 half points. A value of 500
    // gives 166, 199 and then 20.
    return (static_cast<int>(v / 3) * 6 / 5 + 5) / 10;
  }
  int sizeFor(uint16_t mask) const {
    // Factors in 96ths for attribute bits 0 to 4. When several bits are set the lowest one wins.
    // On a base of 24, bit 0 gives 48, bit 3 gives 19 and bit 4 gives 15.
    static constexpr int kScale[5] = {192, 144, 115, 77, 58};
    const int base = baseSize();
    for (int bit = 0; bit < 5; ++bit)
      if (mask & (1u << bit)) return (base * kScale[bit] + 48) / 96;
    return base;
  }

  // ---- flushes
  void suppressTokens() {
    const unsigned b = state.suppress != nullptr ? state.suppress->byte(5) : 0;
    // Turns a pair of bits into one value: 15 for the first alone, 240 for the second alone, 255
    // for both. A code byte of 0x14 gives 15 for headers and 15 for footers. With no code met,
    // both are written as 0.
    auto pick = [&](unsigned lo, unsigned hi) {
      const bool l = (b & lo) != 0, h = (b & hi) != 0;
      return l && h ? 255 : l ? 15 : h ? 240 : 0;
    };
    word(CW_tarvexsuppressh, pick(0x04, 0x08));
    word(CW_tarvexsuppressf, pick(0x10, 0x20));
  }

  // Writes the paragraph settings in front of the mark that ends the paragraph. It does nothing
  // unless a setting changed, because RTF carries paragraph formatting over to the next one.
  void paragraphFlush() {
    if (!(state.flags & kParagraphPending)) return;
    // This resets the paragraph formatting, so everything still in force has to be written again
    // below, not just what changed.
    word(CW_pard);
    if (const Code* t = state.tabSet) {
      // A word of 0xFFFF at offset 206 makes the positions relative to the left margin. With a
      // margin of 1200 (1440 twips) a stop at 600 comes out at 1440 + 720 = 2160.
      const int base = t->u16(206) == 0xFFFF ? (state.margins ? twips(state.margins->s16(8)) : 1440) : 0;
      for (int i = 0; i < 40; ++i) {
        if (t->u16(104 + 2 * i) == 0xFFFF) continue;
        const int pos = t->s16(104 + 2 * i);
        // The types are packed two to a byte, the even slot in the high half: slot 5 is the low
        // half of byte 186. Bit 2 of a type asks for a dot leader and the low two bits give the
        // alignment.
        const unsigned packed = t->byte(184 + i / 2);
        const unsigned type = (i % 2 == 0) ? (packed >> 4) : (packed & 0x0F);
        if (type & 4) word(CW_tldot);
        switch (type & 3) {
          case 1: word(CW_tqc); break;
          case 2: word(CW_tqr); break;
          case 3: word(CW_tqdec); break;
          default: break;
        }
        // The leader and alignment words above apply to the next stop, so the position has to come
        // last. A left-aligned stop needs no word of its own.
        word(CW_tx, base + twips(pos));
      }
    }
    if (state.spacingAfter) word(CW_sa, twips(state.spacingAfter->s16(10)));
    if (state.lineHeight) word(CW_sl, twips(state.lineHeight->s16(6)));
    // The setting is in 256ths and is rounded to a whole number: 0x0100 gives 1 and 0x0180 gives
    // 2.
    if (state.lineSpacing) word(CW_slmult, static_cast<int>((state.lineSpacing->u16(6) + 128) / 256));
    static constexpr uint32_t kJustify[5] = {CW_ql, CW_qj, CW_qc, CW_qr, CW_qc};
    if (state.justify != nullptr) {
      const unsigned j = state.justify->byte(5);
      if (j < 5) word(kJustify[j]);
    } else {
      // The reset above also drops the justification set at the start of the document, so the
      // default has to be repeated.
      word(CW_qj);
    }
    const bool tabular = (state.flags & (kInTable | kParallel)) != 0;
    if (tabular) word(CW_intbl, 1);
    if (state.flags & kKeep) {
      word(CW_keep);
      // Holds for a single paragraph, so the flag is used up here.
      state.flags &= ~kKeep;
    }
    if (tabular || state.margins == nullptr) {
      word(CW_li, 0);
      word(CW_ri, 0);
    } else {
      // The indents are relative to the 1440-twip margins written in the first step. A margin of
      // 1800 is 2160 twips and gives an indent of 720, while one of 600 gives -720.
      word(CW_li, twips(state.margins->s16(8)) - 1440);
      word(CW_ri, twips(state.margins->s16(10)) - 1440);
    }
    state.flags &= ~kParagraphPending;
  }

  // Writes the column layout in force. Parallel columns become a table row definition and other
  // columns become section columns, which are left out when the caller wants the table form alone.
  void columnDefinition(bool tableFormOnly) {
    const Code* c = state.columns;
    if (c == nullptr) return;
    // The low five bits hold the number of columns. Either of the top two bits marks parallel
    // columns, and 0x80 also keeps the row together on a page.
    const unsigned b = c->byte(101);
    const int n = static_cast<int>(b & 0x1F);
    auto left = [&](int i) { return twips(c->s16(102 + 4 * static_cast<size_t>(i))); };
    auto right = [&](int i) { return twips(c->s16(104 + 4 * static_cast<size_t>(i))); };
    if (b & 0xC0) {
      word(CW_trowd);
      if (b & 0x80) word(CW_trkeep);
      // Half the space between the first two columns. If column 0 ends at 4320 and column 1 starts
      // at 5040, this is 360 and the first cell edge lies at 4680, in the middle of the space.
      const int gap = (left(1) - right(0)) / 2;
      word(CW_trgaph, gap);
      word(CW_marglsxn, left(0) - gap);
      for (int i = 0; i < n; ++i) word(CW_cellx, right(i) + gap);
      return;
    }
    if (tableFormOnly) return;
    word(CW_cols, n);
    for (int i = 0; i < n; ++i) {
      if (i == 0)
        word(CW_marglsxn, left(0));
      else
        word(CW_colsr, left(i) - right(i - 1));
      word(CW_colno, i + 1);
      word(CW_colw, right(i) - left(i));
    }
  }

  // Writes the section settings just before the break that ends the section they belong to, which
  // is why columnOn and columnOff call it first.
  void sectionFlush() {
    if (!(state.flags & kSectionPending)) return;
    // Parallel columns are a table within the running section, so a row definition is enough and
    // no section settings are written.
    if ((state.flags & kColumnMode) && (state.flags & kParallel)) {
      columnDefinition(true);
      state.flags &= ~kSectionPending;
      return;
    }
    word(CW_sectd);
    word(CW_sbknone);
    if (state.topBottom) {
      word(CW_margtsxn, twips(state.topBottom->s16(8)));
      word(CW_margbsxn, twips(state.topBottom->s16(10)));
    }
    if (state.flags & kColumnMode) columnDefinition(false);
    for (int n = 0; n < 4; ++n)
      if (state.headers[static_cast<size_t>(n)] != nullptr) headerGroups(*state.headers[static_cast<size_t>(n)], n);
    suppressTokens();
    // Cleared at the very end, because headerGroups above puts back a saved copy of the state in
    // which the flag is still set.
    state.flags &= ~kSectionPending;
  }

  // Brings out what is still pending at the end of the document or of a header's content, and
  // closes the row of parallel columns left open.
  void fullFlush() {
    paragraphFlush();
    sectionFlush();
    if (state.flags & kParallel) {
      word(CW_cell);
      word(CW_row);
      state.flags &= ~kParallel;
    }
  }

  // ---- headers and footers
  void headerGroups(const Code& c, int n) {
    if (contentDepth > 0) return;  // no header inside a header's content
    // A copy, since the content changes the state as it is walked. It is the starting point for
    // both groups and is put back at the end, so formatting inside a header does not leak into the
    // body.
    const FormatState saved = state;
    // 1 stands for both pages, 4 for left pages alone and 2 for right pages alone. Both groups are
    // written in each case, and the one that does not apply stays empty.
    const unsigned occurrence = c.byte(11);
    const bool header = n < 2;
    const bool alternate = n == 1 || n == 3;
    open();
    word(header ? CW_headerl : CW_footerl);
    if (alternate) word(CW_tarvexalt);
    if (occurrence == 1 || occurrence == 4) content(c, saved);
    close();
    open();
    word(header ? CW_headerr : CW_footerr);
    if (alternate) word(CW_tarvexalt);
    if (occurrence == 1 || occurrence == 2) content(c, saved);
    close();
    state = saved;
  }

  void content(const Code& c, const FormatState& saved) {
    state = saved;
    // The section flush at the end of the content would otherwise go over the stored headers again
    // while one of them is being written.
    state.headers = {};
    ++contentDepth;
    word(CW_plain);
    for (const Code& k : c.children) handle(k);
    // Has to happen before the state is restored, since it writes settings made by the content's
    // own codes.
    fullFlush();
    --contentDepth;
  }

  // ---- codes
  void record(const Code& c) {
    // Remembers a code for later flushes. variableFunction calls this last, so its own output
    // still sees the settings that were in force before the code.
    const unsigned sub = c.sub();
    auto pending = [&](uint32_t f) { state.flags |= f; };
    switch (c.code) {
      case 0xD0:
        switch (sub) {
          case 0: state.lineHeight = &c; pending(kParagraphPending); break;
          case 1: state.margins = &c; pending(kParagraphPending); break;
          case 2: state.lineSpacing = &c; pending(kParagraphPending); break;
          case 4: state.tabSet = &c; pending(kParagraphPending); break;
          case 5: state.topBottom = &c; pending(kSectionPending); break;
          case 6: state.justify = &c; pending(kParagraphPending); break;
          case 7: state.suppress = &c; pending(kSectionPending | kParagraphPending); break;
          // Raises the flag without remembering the code.
          case 8: pending(kSectionPending); break;
          default: break;
        }
        break;
      case 0xD1:
        if (sub == 1) state.font = &c;
        break;
      case 0xD2:
        if (sub == 1) state.columns = &c;
        if (sub == 11) state.table = &c;
        break;
      case 0xD5:
        // A header code inside a header's content is ignored, so stored headers come from the
        // level of the document itself or its comments.
        if (sub < 4 && contentDepth == 0) {
          state.headers[sub] = &c;
          pending(kSectionPending | kParagraphPending);
        }
        break;
      case 0xD9:
        if (sub == 5) {
          state.spacingAfter = &c;
          pending(kParagraphPending);
        }
        break;
      case 0xDC:
        if (sub == 1) state.row = &c;
        break;
      case 0xDD:
        if (sub == 1 || sub == 3) state.row = &c;
        break;
      default:
        break;
    }
  }

  void control(const Code& c) {
    switch (c.code) {
      case 0x02: word(CW_chpgn); break;
      case 0x0A:
        // The settings must come before the paragraph mark, because in RTF that mark ends the
        // paragraph they apply to.
        paragraphFlush();
        word(CW_par);
        break;
      case 0x0B:
        // A soft break stands in place of a space between two words, so without the blank they
        // would run together.
        text(kBlank, 1);
        word(CW_softpage);
        break;
      case 0x0C:
        // Within columns the same code moves to the next column, which is a new cell in parallel
        // columns and a column break otherwise.
        if (!(state.flags & kColumnMode)) {
          word(CW_par);
          word(CW_page);
        } else {
          paragraphFlush();
          word((state.flags & kParallel) ? CW_cell : CW_column);
        }
        break;
      case 0x0D:
        text(kBlank, 1);
        word(CW_softline);
        break;
      default: break;
    }
  }

  void columnOn() {
    // Settings still pending belong to the text before the columns, so they are written while
    // column mode is off.
    sectionFlush();
    state.flags |= kColumnMode | kSectionPending | kParagraphPending;
    const bool parallel = state.columns != nullptr && (state.columns->byte(101) & 0xC0) != 0;
    if (parallel) {
      state.flags |= kParallel;
    } else {
      state.flags &= ~kParallel;
      // Section columns need a section of their own. Parallel columns are written as a table and
      // need no break.
      word(CW_sect);
      word(CW_sbknone);
    }
  }

  void columnOff() {
    // Has to run before the column flag is cleared, because the flush looks at that flag to write
    // the column layout of the section now ending.
    sectionFlush();
    state.flags &= ~kColumnMode;
    state.flags |= kSectionPending | kParagraphPending;
    if (state.flags & kParallel) {
      // The parallel flag must still be set here so that the paragraph is marked as being in a
      // table, and the cell and row marks can then close it.
      paragraphFlush();
      word(CW_cell);
      word(CW_row);
      state.flags &= ~kParallel;
    } else {
      word(CW_sect);
      word(CW_sbknone);
    }
  }

  void singleFunction(const Code& c) {
    switch (c.code) {
      case 0x86: word(CW_vertalc); break;
      case 0x87: columnOn(); break;
      case 0x88: case 0xAF: case 0xB0: columnOff(); break;
      case 0x8C:
        // Acts as a paragraph end and a soft page break in one, so the settings are flushed first
        // as for a hard return.
        paragraphFlush();
        word(CW_par);
        word(CW_softpage);
        break;
      case 0x8D: word(CW_chftn); break;
      case 0x93: text(kBlank, 1); break;
      case 0x94: text(kBlank, 1); word(CW_softline); break;
      case 0x95: text(kBlank, 1); word(CW_softpage); break;
      case 0x9A: case 0x9E: word(CW_hyphpar, 0); break;
      case 0x9F: word(CW_hyphpar, 1); break;
      case 0xA0: word(CW_SYM_TILDE); break;
      case 0xA9: word(CW_SYM_UNDERSCORE); break;
      // Where a hyphen or space code also stands at a line or page end, the symbol comes first and
      // the soft break after it.
      case 0xAA: word(CW_SYM_UNDERSCORE); word(CW_softline); break;
      case 0xAB: word(CW_SYM_UNDERSCORE); word(CW_softpage); break;
      case 0xAC: word(CW_SYM_HYPHEN); break;
      case 0xAD: word(CW_SYM_HYPHEN); word(CW_softline); break;
      case 0xAE: word(CW_SYM_HYPHEN); word(CW_softpage); break;
      default: break;
    }
  }

  void attribute(unsigned n, bool on) {
    // The mask has 16 bits, so larger numbers from the file are ignored.
    if (n > 15) return;
    if (on)
      state.attributes = static_cast<uint16_t>(state.attributes | (1u << n));
    else
      state.attributes = static_cast<uint16_t>(state.attributes & ~(1u << n));
    // The five size attributes share one size word, so it is worked out again from the bits that
    // remain. If bits 0 and 3 are on and 0 is turned off, a base of 24 goes from 48 to 19.
    if (n <= 4) {
      word(CW_fs, sizeFor(state.attributes));
      return;
    }
    switch (n) {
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
      default: break;  // 11: double underline, no token in running text
    }
  }

  void fixedFunction(const Code& c) {
    switch (c.code) {
      case 0xC0: {
        const unsigned ch = c.byte(1), set = c.byte(2);
        const uint8_t mapped = wpf::extendedCharacter(set, ch);
        if (mapped == 1) return;
        // The group confines the change to font 0 to this one character, and the previous font
        // returns when it closes.
        open();
        word(CW_f, 0);
        text(byteText(mapped), 1);
        close();
        break;
      }
      case 0xC1: {
        const unsigned b = c.byte(1);
        // The top two bits choose the kind of tab, and bit 0x20 adds the line-alignment word for
        // two of them. A byte of 0xE0 gives kind 3 with the bit set, so the centring word is
        // written before the tab.
        switch (b >> 6) {
          case 1:
            if (b & 0x20) word(CW_tarvexlineqr);
            break;
          case 2: word(CW_tarvextabrelease); break;
          case 3:
            if (b & 0x20) word(CW_tarvexlineqc);
            break;
          default: break;
        }
        word(CW_tab);
        break;
      }
      case 0xC2:
        if (c.byte(1) & 1) word(CW_tarvextabboth);
        word(CW_tarvextabmargin);
        word(CW_tab);
        break;
      case 0xC3: attribute(c.byte(1), true); break;
      case 0xC4: attribute(c.byte(1), false); break;
      case 0xC5:
        // Nothing is written yet: the next paragraph flush turns the flag into a word.
        if (c.byte(1) == 0) state.flags |= kKeep | kParagraphPending;
        break;
      case 0xC6:
        word(CW_tarvextabrelease);
        word(CW_tarvextabmargin);
        word(CW_tab);
        break;
      default: break;
    }
  }

  static int language(unsigned a, unsigned b) {
    struct L {
      char a, b;
      int id;
    };
    static constexpr L kLanguages[] = {{'C', 'A', 1027}, {'M', 'A', 1038}, {'S', 'D', 2055}, {'C', 'E', 1033},
                                       {'D', 'E', 1031}, {'C', 'F', 3084}, {'D', 'K', 1030}, {'U', 'K', 2057},
                                       {'N', 'L', 1043}, {'S', 'L', 1051}, {'N', 'O', 1044}, {'P', 'O', 2070},
                                       {'B', 'R', 1046}, {'F', 'R', 1036}, {'G', 'R', 1032}, {'H', 'R', 1050},
                                       {'E', 'S', 1034}, {'I', 'S', 1039}, {'U', 'S', 1033}, {'I', 'T', 1040},
                                       {'R', 'U', 1049}, {'S', 'U', 1035}, {'S', 'V', 1053}, {'C', 'Z', 1029},
                                       {'O', 'Z', 3081}};
    for (const L& l : kLanguages)
      if (static_cast<unsigned char>(l.a) == a && static_cast<unsigned char>(l.b) == b) return l.id;
    // An unknown pair of letters gives 1024. The letters are compared as they are, so lower case
    // does not match.
    return 1024;
  }

  void graphicsLine(const Code& c) {
    open();
    word(CW_do);
    word(CW_dpline);
    word(CW_dobxpage);
    // Bits 2 to 4 choose the vertical anchor, so a byte of 0x10 gives 4 and places the line
    // relative to the page.
    if (((c.byte(6) >> 2) & 7) == 4)
      word(CW_dobypage);
    else
      word(CW_tarvexwpbaseline);
    word(CW_tarvexlinecapsquar);
    word(CW_dplinegray, static_cast<int>(c.byte(36)) * 2 - 2);
    const unsigned sub = c.sub();
    // A horizontal line has its length at 8 and its thickness at 10, and a vertical one has them
    // the other way round. The two point pairs are the start at 0, 0 and the far end.
    if (sub == 5) {
      const int xs = c.s16(8);
      word(CW_dpxsize, xs);
      word(CW_dpysize, 0);
      word(CW_dplinew, c.s16(10));
      word(CW_dpx, c.s16(12));
      word(CW_dpy, c.s16(14));
      word(CW_dpptx, 0);
      word(CW_dppty, 0);
      word(CW_dpptx, xs);
      word(CW_dppty, 0);
    } else if (sub == 6) {
      const int ys = c.s16(10);
      word(CW_dpxsize, 0);
      word(CW_dpysize, ys);
      word(CW_dplinew, c.s16(8));
      word(CW_dpx, c.s16(12));
      word(CW_dpy, c.s16(14));
      word(CW_dpptx, 0);
      word(CW_dppty, 0);
      word(CW_dpptx, 0);
      word(CW_dppty, ys);
    }
    close();
  }

  // The table definition's fields, from b = 5 x (signed 16-bit at 6).
  struct TableDef {
    const Code* c;
    long b;
    unsigned position() const { return c->byte(static_cast<size_t>(b + 28)) & 7; }
    int columns() const { return c->s16(static_cast<size_t>(b + 30)); }
    // The base comes from a signed value in the file and can be negative, so an offset below zero
    // reads 0.
    unsigned u16(long at) const { return at < 0 ? 0 : c->u16(static_cast<size_t>(at)); }
    unsigned byteAt(long at) const { return at < 0 ? 0 : c->byte(static_cast<size_t>(at)); }
    // With position 4 the table has its own left edge, made relative to the 1440-twip margin.
    // Otherwise it starts at 0.
    int start() const { return position() == 4 ? twips(static_cast<int>(u16(b + 50))) - 1440 : 0; }
  };
  TableDef tableDef() const {
    const Code* t = state.table;
    // A value of 3 at offset 6 gives a base of 15, so the position is at byte 43, the column count
    // at 45 and the widths start at 67. Callers must check beforehand that a table code is in
    // force.
    return TableDef{t, 5L * t->s16(6)};
  }

  void tableRow(const Code& c) {
    // Within a table a new row first has to close the one before it, including its last cell.
    if (state.flags & kInTable) {
      if (state.flags & kCellOpen) {
        paragraphFlush();
        word(CW_cell);
        state.flags &= ~kCellOpen;
      }
      word(CW_row);
    } else {
      // The paragraph in front of the table ends here. This comes before the table flag is set, or
      // that paragraph would be written as part of the table.
      paragraphFlush();
      word(CW_par);
      state.flags |= kInTable | kParagraphPending;
      state.flags &= ~kCellOpen;
    }
    if (state.table == nullptr) return;
    const TableDef t = tableDef();
    word(CW_trowd);
    // The mean of the left and right cell spacing: 100 and 200 become 120 and 240 twips and give
    // 180.
    word(CW_trgaph, (twips(static_cast<int>(t.u16(t.b + 36))) + twips(static_cast<int>(t.u16(t.b + 38)))) / 2);
    word(CW_trleft, t.start());
    switch (t.position()) {
      case 0: word(CW_trql); break;
      case 1: word(CW_trqr); break;
      case 2: word(CW_trqc); break;
      default: break;
    }
    // The low seven bits are the length of a variable part, which shifts the fields behind it. A
    // length of 4 puts the flag byte at 12 and the height at 13. Bit 1 of the flag byte means that
    // no height is written.
    const size_t r = c.byte(7) & 0x7F;
    if (!(c.byte(r + 8) & 2)) word(CW_trrh, twips(static_cast<int>(c.u16(r + 9))));
  }

  // The border word of a column from the row code's border list.
  static unsigned borderWord(const Code& row, unsigned column) {
    // The list holds one word for each column, or a run: a word with the top bit set, its count in
    // the low 14 bits, and then the border word. After 0x8003, 0x0009, 0x0012, columns 0 to 2 have
    // 0x0009 and column 3 has 0x0012.
    size_t at = (row.byte(7) & 0x7F) + 12;
    unsigned col = 0;
    while (at + 1 < row.data.size()) {
      const unsigned w = row.u16(at);
      if (w & 0x8000) {
        const unsigned count = w & 0x3FFF;
        const unsigned border = row.u16(at + 2);
        if (column < col + count) return border;
        col += count;
        at += 4;
      } else {
        if (column == col) return w;
        ++col;
        at += 2;
      }
    }
    // A column beyond the end of the list has no borders.
    return 0;
  }

  // Styles 0 and 7 write nothing, not even the side word, which would otherwise wait for a line
  // type.
  void border(uint32_t side, unsigned style) {
    switch (style) {
      case 1: word(side); word(CW_brdrs); word(CW_brdrw, 15); break;
      case 2: word(side); word(CW_brdrdb); word(CW_brdrw, 15); break;
      case 3: word(side); word(CW_brdrdash); break;
      case 4: word(side); word(CW_brdrdot); break;
      case 5: case 6: word(side); word(CW_brdrth); break;
      default: break;
    }
  }

  void tableCell(const Code& c) {
    // A cell is closed when the next one starts. For the first cell of a row there is nothing to
    // close, so only the flag is raised.
    if (state.flags & kCellOpen) {
      paragraphFlush();
      word(CW_cell);
    } else {
      state.flags |= kCellOpen;
    }
    const unsigned column = c.byte(5);
    const unsigned span = c.byte(6) & 0x1F;
    if (state.row != nullptr) {
      const unsigned first = borderWord(*state.row, column);
      // A spanning cell takes its top and left border from its first column and its bottom and
      // right border from its last. A span of 3 at column 2 looks up column 4.
      const unsigned last = span > 1 ? borderWord(*state.row, column + span - 1) : first;
      border(CW_clbrdrt, first & 7);
      border(CW_clbrdrl, (first >> 3) & 7);
      border(CW_clbrdrb, (last >> 8) & 7);
      border(CW_clbrdrr, (last >> 11) & 7);
    }
    if (state.table == nullptr) return;
    const TableDef t = tableDef();
    const int m = t.columns();
    int x = t.start();
    // The cell word wants the right edge, so the widths up to the last spanned column are added.
    // With widths 1200, 1200 and 2400, column 1 with a span of 2 ends 5760 twips from the start.
    // The column count caps the sum.
    for (unsigned i = 0; i < column + span && static_cast<int>(i) < std::max(m, 0); ++i)
      x += twips(static_cast<int>(t.u16(t.b + 52 + 2 * static_cast<long>(i))));
    word(CW_cellx, x);
    // Behind the widths come two bytes of attributes and then one byte of justification for each
    // column. With a base of 15 and three columns, column 1 has them at 75 and 80.
    const long attrAt = t.b + 52 + 2L * m + 2L * column;
    const long justAt = t.b + 52 + 4L * m + column;
    // Bits 0 and 1 of byte 4 tell whether the cell has its own justification and attributes. If
    // not, the column's values apply.
    const unsigned justification = (c.byte(4) & 1) ? c.byte(14) : t.byteAt(justAt);
    const unsigned attributes = (c.byte(4) & 2) ? c.u16(12) : t.u16(attrAt);
    for (unsigned bit = 0; bit < 5; ++bit)
      if (attributes & (1u << bit)) word(CW_fs, sizeFor(static_cast<uint16_t>(1u << bit)));
    if (attributes & 0x20) word(CW_super);
    if (attributes & 0x40) word(CW_sub);
    if (attributes & 0x80) word(CW_outl, 1);
    if (attributes & 0x100) word(CW_i, 1);
    if (attributes & 0x200) word(CW_shad, 1);
    if (attributes & 0x400) word(CW_revised);
    if (attributes & 0x800) word(CW_uldb);
    if (attributes & 0x1000) word(CW_b, 1);
    if (attributes & 0x2000) word(CW_strike, 1);
    if (attributes & 0x4000) word(CW_ul, 1);
    if (attributes & 0x8000) word(CW_scaps, 1);
    // The numbering differs from the paragraph justification of D0/6: here 1 is right and 3 is
    // full, there it is the reverse.
    switch (justification) {
      case 0: word(CW_ql); break;
      case 1: word(CW_qr); break;
      case 2: word(CW_qc); break;
      case 3: word(CW_qj); break;
      default: break;
    }
  }

  void tableEnd() {
    if (state.flags & kCellOpen) {
      paragraphFlush();
      word(CW_cell);
      state.flags &= ~kCellOpen;
    }
    word(CW_row);
    // With the table flag gone, the pending flag makes the next paragraph write its settings
    // again, this time with the normal margins as indents.
    state.flags &= ~kInTable;
    state.flags |= kParagraphPending;
    word(CW_intbl, 0);
  }

  void variableFunction(const Code& c) {
    const unsigned sub = c.sub();
    switch (c.code) {
      case 0xD0:
        if (sub == 7) {
          state.suppress = &c;
          suppressTokens();
        } else if (sub == 11) {
          word(CW_paperw, c.s16(101));
          word(CW_paperh, c.s16(99));
        }
        break;
      case 0xD1:
        if (sub == 0) {
          // The parser listed this colour when it read the code, so the search finds the number
          // that its colour table entry has.
          for (const Colour& k : doc->colours)
            if (k.r == c.byte(7) && k.g == c.byte(8) && k.b == c.byte(9)) {
              word(CW_cf, k.index);
              break;
            }
        } else if (sub == 1) {
          // Set before the size is computed, because sizeFor takes the base size from the font in
          // force.
          state.font = &c;
          word(CW_f, static_cast<int>(c.byte(29)));
          word(CW_fs, sizeFor(state.attributes));
        }
        break;
      case 0xD2:
        // Flushed while the previous table definition is still the recorded one.
        if (sub == 11) paragraphFlush();
        break;
      case 0xD3:
        if (sub == 17) word(CW_deflang, language(c.byte(6), c.byte(7)));
        break;
      case 0xD5:
        if (sub < 4) headerGroups(c, static_cast<int>(sub));
        break;
      case 0xD8:
        if (sub == 0) {
          open();
          word(CW_field);
          open();
          word(CW_fldinst);
          text(kTimeMarker, sizeof kTimeMarker - 1);
          // The length includes a four-byte trailer, which is left out: a length of 12 writes the
          // 8 bytes from offset 4. A code cut short by the end of the file is limited to the bytes
          // it holds.
          const size_t length = c.u16(2);
          if (length > 4 && c.data.size() > 4) {
            const size_t n = std::min(length - 4, c.data.size() - 4);
            text(reinterpret_cast<const char*>(c.data.data()) + 4, n);
          }
          close();
          close();
        }
        break;
      case 0xD9:
        if (sub == 2 && !c.children.empty()) {
          open();
          word(CW_annotation);
          // Starts at 1, so the first embedded code is not written as part of the comment's text.
          for (size_t i = 1; i < c.children.size(); ++i) handle(c.children[i]);
          close();
        }
        break;
      case 0xDA: graphicsLine(c); break;
      case 0xDC:
        if (sub == 0) tableCell(c);
        if (sub == 1) tableRow(c);
        if (sub == 2) tableEnd();
        break;
      case 0xDD:
        if (sub == 1) tableRow(c);
        if (sub == 3) {
          // This row starts a new page, so the break is written before the row itself.
          word(CW_page);
          tableRow(c);
        }
        if (sub == 2) tableEnd();
        break;
      default: break;
    }
    record(c);
  }

  // Sends a code to the method for its kind. Headers and comments come back here for their
  // embedded codes, to a depth limited by the parser.
  void handle(const Code& c) {
    switch (c.kind) {
      case 0: control(c); break;
      case 1: text(reinterpret_cast<const char*>(c.data.data()), c.data.size()); break;
      case 2: singleFunction(c); break;
      case 3: fixedFunction(c); break;
      case 4: variableFunction(c); break;
      default: break;
    }
  }

  // The name of a font record from the pool: the NUL-terminated string that
  // holds the record's offset.
  std::pair<const char*, size_t> fontName(const std::vector<unsigned char>& font) const {
    if (doc->pool.empty()) return {"", 0};
    long at = static_cast<long>(font[18] | (font[19] << 8));
    // An offset outside the pool falls back to the first name.
    if (at < 0 || at >= static_cast<long>(doc->pool.size())) at = 0;
    // The offset may point into the middle of a name, so the search goes both ways. In a pool of
    // Courier, NUL, Times, NUL, offset 10 leads back to 8 and gives Times. The result points into
    // the pool and is not a copy.
    long start = at;
    while (start > 0 && doc->pool[static_cast<size_t>(start - 1)] != 0) --start;
    size_t end = static_cast<size_t>(at);
    while (end < doc->pool.size() && doc->pool[end] != 0) ++end;
    return {reinterpret_cast<const char*>(doc->pool.data()) + start, end - static_cast<size_t>(start)};
  }

  // One step of the generator; false at the end.
  bool runStep() {
    // A state machine that does a small piece of work for each call, so the queue stays short. The
    // step number and the list positions carry it from one call to the next.
    switch (step) {
      case 0:
        // This outermost group stays open over the whole document and is closed in step 11.
        open();
        word(CW_rtf, 1);
        word(CW_margl, 1440);
        word(CW_margr, 1440);
        word(CW_margt, 1440);
        word(CW_margb, 1440);
        word(CW_qj);
        word(CW_nocolbal, 1);
        word(CW_tarvexabstabs, 1);
        step = 1;
        return true;
      case 1:
        if (!doc->summary.empty()) {
          open();
          word(CW_info);
          static constexpr std::pair<int, uint32_t> kFields[] = {
              {1, CW_title}, {4, CW_author}, {8, CW_keywords}, {6, CW_comment}, {3, CW_subject}};
          for (const auto& [field, id] : kFields) {
            const std::string& t = doc->fields[static_cast<size_t>(field)];
            // An empty field gets no group, so a missing title does not appear as an empty one.
            if (t.empty()) continue;
            open();
            word(id);
            text(t.data(), t.size());
            close();
          }
          close();
        }
        step = 2;
        return true;
      case 2:
        step = 3;
        return true;
      case 3:
        if (!doc->fonts.empty()) {
          word(CW_deff, 0);
          // Stays open over several calls while step 4 writes one font at a time, and is closed in
          // step 5.
          open();
          word(CW_fonttbl);
          step = 4;
        } else {
          step = 6;
        }
        return true;
      case 4: {
        const auto& font = doc->fonts[fontAt];
        word(CW_f, static_cast<int>(fontAt));
        auto [name, n] = fontName(font);
        // The suffix marks a TrueType font and is cut off the name: Arial (TT) has 10 characters
        // and leaves 5. Asking for at least 6 ensures that something is left in front of the
        // suffix.
        if (n >= 6 && memcmp(name + n - 5, " (TT)", 5) == 0) {
          word(CW_fttruetype);
          n -= 5;
        } else {
          word(CW_fnil);
        }
        while (n > 0 && name[n - 1] == ' ') --n;
        text(name, n);
        text(kSemicolon, 1);
        if (++fontAt >= doc->fonts.size()) step = 5;
        return true;
      }
      case 5:
        close();
        step = 6;
        return true;
      case 6:
        if (!doc->colours.empty()) {
          open();
          word(CW_colortbl);
          // Entry 0 of the table is left empty, which in RTF means the default colour. The listed
          // colours therefore start at 1, matching their index.
          text(kSemicolon, 1);
          step = 7;
        } else {
          step = 9;
        }
        return true;
      case 7: {
        const Colour& k = doc->colours[colourAt];
        word(CW_red, k.r);
        word(CW_green, k.g);
        word(CW_blue, k.b);
        text(kSemicolon, 1);
        if (++colourAt >= doc->colours.size()) step = 8;
        return true;
      }
      case 8:
        close();
        step = 9;
        return true;
      case 9:
      case 10:
        if (codeAt < doc->codes.size())
          handle(doc->codes[codeAt++]);
        else
          step = 11;
        return true;
      case 11:
        // Settings raised after the last paragraph mark are still pending and must be written
        // before the outer group closes.
        fullFlush();
        close();
        step = 12;
        return true;
      default:
        return false;
    }
  }
};

}  // namespace tarvex::efl::wpf5

using tarvex::efl::wpf5::Document;
using tarvex::efl::wpf5::Source;

// These derived types add nothing. They give the functions with C linkage names outside the
// namespace.
struct WpfDocument : Document {};
struct WpfSource : Source {};

namespace {

void* createWpf(void*, Stream* stream, TokenSource*) { return efl_WpfSrcCreate(stream, EFL_BYTE_LIMIT); }

}  // namespace

extern "C" {

TARVEX_API int32_t efl_IsWpfFile(Stream* stream) { return tarvex::efl::wpf::isWordPerfect(stream, 0); }

// The caller owns the result and releases it with efl_WpfFreeDocument. A file too short for the
// prefix still gives a document, an empty one, and null means that memory was lacking.
TARVEX_API WpfDocument* efl_WpfReadDocument(Stream* stream, int32_t byteLimit) {
  Document* d = tarvex::efl::wpf5::readDocument(stream, byteLimit);
  return static_cast<WpfDocument*>(d);
}

// Deletes through Document, which is the type readDocument allocated. Null is allowed.
TARVEX_API void efl_WpfFreeDocument(WpfDocument* document) { delete static_cast<Document*>(document); }

TARVEX_API WpfSource* efl_WpfSrcCreate(Stream* stream, int32_t byteLimit) {
  auto* source = new (std::nothrow) WpfSource;
  if (source == nullptr) return nullptr;
  Document* d = tarvex::efl::wpf5::readDocument(stream, byteLimit);
  if (d == nullptr) {
    // Nothing has been handed over to the source yet, so deleting it is the whole clean-up.
    delete source;
    return nullptr;
  }
  // The source owns the document from here on, so destroying the source also frees it.
  source->doc.reset(d);
  // Headers can be written again at each section: bounded by the document.
  source->budget = 4'000'000 + 64 * (d->totalBytes + d->summary.size() + d->pool.size() + 86 * d->fonts.size());
  return source;
}

// The untyped pointer must come from efl_WpfSrcCreate, since it is cast back without a check.
TARVEX_API int32_t efl_WpfSrcReadTokens(void* source, Token** tokens, int16_t* count) {
  return tarvex::efl::wpf::readTokens<WpfSource>(source, tokens, count);
}

TARVEX_API void efl_WpfSrcDestroy(void* source) { delete static_cast<WpfSource*>(source); }

TARVEX_API int32_t EFL_ReadWpfFile(void* layer, void**, Stream* stream) {
  // Ties together the create, read and destroy functions, which have to agree on the same source
  // type behind the untyped pointer.
  const tarvex::efl::ReaderFrame frame{EFC_WPF5, createWpf, efl_WpfSrcReadTokens, efl_WpfSrcDestroy, nullptr,
                                             true};
  return tarvex::efl::readFormattedText(layer, stream, nullptr, frame);
}

}  // extern "C"
