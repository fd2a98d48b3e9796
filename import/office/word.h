// Shared by the Word 6 reader's parts: the document read from a
// "WordDocument" stream (file information block, properties, fonts, styles,
// text, runs, sections, headers, annotations, pictures) and the property
// modifiers that the token source restates as control words.
#ifndef TARVEX_IMPORT_OFFICE_WORD_H
#define TARVEX_IMPORT_OFFICE_WORD_H

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "office_output.h"

namespace tarvex::efl::word {

constexpr size_t kFibSize = 682;

// One property modifier: its code and operand (the count byte of a
// variable operand included).
struct Sprm {
  uint8_t code = 0;
  std::vector<uint8_t> operand;
  unsigned byte(size_t i) const { return i < operand.size() ? operand[i] : 0; }
  unsigned u16(size_t i) const { return byte(i) | (byte(i + 1) << 8); }
  int s16(size_t i) const { return static_cast<int16_t>(static_cast<uint16_t>(u16(i))); }
  uint32_t u32(size_t i) const { return u16(i) | (static_cast<uint32_t>(u16(i + 2)) << 16); }
};
using SprmList = std::vector<Sprm>;

struct Piece {
  uint32_t cp0 = 0, cp1 = 0, fc = 0;
  uint32_t kind = 0;
  std::shared_ptr<const SprmList> props;
};

// A stretch of the text from a text position (fcMin + CP), with the
// properties of the piece it came from.
struct TextSpan {
  uint32_t start = 0;  // text position
  const char* bytes = nullptr;
  uint32_t length = 0;
  std::shared_ptr<const SprmList> props;
};

struct Run {
  uint32_t first = 0, limit = 0;
  SprmList props;
};
struct ParaRun {
  uint32_t first = 0, limit = 0;
  std::array<uint8_t, 7> entry{};
  uint16_t style = 0;
  SprmList props;
};
struct Section {
  uint32_t cp0 = 0, cp1 = 0;
  SprmList props;
};
struct Font {
  uint16_t index = 0;
  uint8_t family = 0, pitch = 0;
  bool trueType = false;
  int16_t weight = 0;
  uint8_t charset = 0;
  std::string name, alt;
};
struct Style {
  uint16_t index = 0, kind = 0, base = 0, next = 0;
  std::string name;
  SprmList props;
};
struct Annotation {
  uint32_t ref = 0, text = 0;
};
struct HeaderRange {
  uint32_t cp = 0, length = 0;
};
struct Object {
  uint32_t location = 0;
  std::array<uint8_t, 58> header{};
  uint32_t kind = 0;  // 1 picture in the stream, 2 embedded object, 0 none found
};

struct Document {
  std::vector<uint8_t> data;  // the whole stream
  std::string storageFile;    // the compound file holding the stream (its "ObjectPool"), or empty
  std::array<uint8_t, kFibSize> fib{};
  std::array<uint8_t, 84> dop{};
  std::vector<Font> fonts;
  std::vector<std::shared_ptr<const SprmList>> blocks;
  std::vector<Piece> pieces;
  std::vector<TextSpan> text;
  std::vector<Section> sections;
  std::vector<ParaRun> paraRuns;
  std::vector<Run> charRuns;
  std::vector<Style> styles;
  std::vector<Annotation> annotations;
  std::unordered_map<uint32_t, size_t> annotationAt;  // reference value -> first index
  std::vector<HeaderRange> headers;
  std::vector<Object> objects;
  std::unordered_map<uint32_t, size_t> objectAt;  // location -> index in objects

  unsigned fibU16(size_t at) const { return fib[at] | (fib[at + 1] << 8); }
  uint32_t fibU32(size_t at) const { return fibU16(at) | (static_cast<uint32_t>(fibU16(at + 2)) << 16); }
  uint32_t fcMin() const { return fibU32(24); }
  bool complex() const { return (fib[10] & 4) != 0; }
  // Text saved on a Macintosh, its bytes Mac Roman: the block's flag of a
  // file last saved on a Macintosh (byte 19 bit 0), or the character set of
  // the text (word 20) or of the tables (word 22) is the Macintosh set, 256.
  bool macText() const { return (fib[19] & 1) != 0 || fibU16(20) == 256 || fibU16(22) == 256; }
  uint32_t count(int k) const { return fibU32(52 + 4 * static_cast<size_t>(k)); }  // character counts in FIB order
};

// The operand length of the modifier at p (remaining bytes from its code),
// or 0xFFFF when it does not fit.
uint16_t sprmLength(const uint8_t* p, size_t remaining);
// Parses a block of modifiers; picture locations are registered with the
// document's objects.
SprmList parseSprms(const uint8_t* p, size_t n, Document* doc);
// Reads the document; null for a stream under 682 bytes.
std::unique_ptr<Document> readDocument(std::vector<uint8_t> data, const std::string& storageFile = {});
// The same of a stream from its position, read whole.
std::unique_ptr<Document> readStream(Stream* stream, const std::string& storageFile = {});
// The stream of an embedded object (its "\3PIC" or "\3MET"), read whole
// (at most `most` bytes); empty when it cannot be opened.
std::vector<uint8_t> objectStream(const std::string& storageFile, uint32_t location, const char* name, size_t most);

// What the modifier table works on: the token source's state and output.
struct State {
  uint32_t flags = 0;  // bit 0 row end, bit 1 in table, bit 2 special characters, bit 3 section opened
  uint32_t pictureLocation = 0;
  uint16_t style = 0;
  uint16_t symbolFont = 0;
  int symbolChar = -1;
  uint8_t headerFlags = 0;
  uint8_t level = 0;
  const Sprm* table = nullptr;  // modifier 190 or 188
  std::array<uint16_t, 32> shading{};
  office::Output* out = nullptr;
};

// Applies a property list through the modifier table.
void applySprms(State& s, const SprmList& list);
// The row properties at a row-end cell mark.
void rowProperties(State& s);

}  // namespace tarvex::efl::word

#endif
