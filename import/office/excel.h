// Shared by the Excel reader and its number formats: the token output with
// its text arena, the number-format table and the calls that turn a cell's
// value or label into text tokens.
#ifndef TARVEX_IMPORT_OFFICE_EXCEL_H
#define TARVEX_IMPORT_OFFICE_EXCEL_H

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "office.h"

namespace tarvex::efl::excel {

// Tokens a batch hands out at most, and the count a batch is filled to.
constexpr size_t kBatchMax = 2000;
constexpr size_t kBatchFill = 1000;

// The tokens made and not yet handed out, with the texts they point to. The
// texts live until every token made before them has been handed out; a
// document makes at most `budget` tokens.
struct Output {
  std::vector<Token> tokens;
  size_t sent = 0;
  std::deque<std::string> arena;
  uint64_t made = 0;
  uint64_t budget = UINT64_MAX;

  bool full() const { return made >= budget; }
  void push(const Token& t) {
    if (full()) return;
    ++made;
    tokens.push_back(t);
  }
  void word(uint32_t id) {
    Token t{};
    setWord(t, id);
    push(t);
  }
  void word(uint32_t id, int value) {
    Token t{};
    setWord(t, id, static_cast<int16_t>(value < -32768 ? -32768 : value > 32767 ? 32767 : value));
    push(t);
  }
  // A text token over a copy of the bytes (nothing for an empty text).
  void text(std::string_view s) {
    if (s.empty() || full()) return;
    if (s.size() > 0xFFFF) s = s.substr(0, 0xFFFF);
    arena.emplace_back(s);
    Token t{};
    setText(t, arena.back().data(), static_cast<uint16_t>(arena.back().size()));
    push(t);
  }
  void open() { word(CW_GROUP_OPEN); }
  void close() { word(CW_GROUP_CLOSE); }
  // Forgets what was handed out when everything was.
  void recycle() {
    if (sent < tokens.size()) return;
    tokens.clear();
    arena.clear();
    sent = 0;
  }
  size_t waiting() const { return tokens.size() - sent; }
};

// One item of a compiled format section.
struct Item {
  uint8_t kind = 0;  // kLiteral, '#', '0', '?', '.', 'e', '@', '_', '*', 'A', 'a', 'P', 'p' or a date item 1-24
  char c = 0;        // the character of '_' and '*'
  std::string literal;
};
constexpr uint8_t kLiteral = 0x80;

struct Section {
  bool scientific = false;
  bool fraction = false;
  bool date = false;
  bool percent = false;
  bool ampm = false;
  int scale = 0;
  uint16_t integerPlaces = 0;
  uint16_t fractionPlaces = 0;
  uint16_t colour = 65535;
  uint8_t condition = 0;  // 0 none, 1 text section, 2-13 comparisons
  double conditionValue = 0;
  uint8_t thousands = 0;
  std::vector<Item> items;
};

struct FormatEntry {
  bool compiled = false;
  bool hasString = false;
  std::string string;
  std::vector<Section> sections;
  int textSection = -1;
};

struct FormatTable {
  uint16_t count = 0;
  std::array<FormatEntry, 256> entries;
  FormatTable();
};

// A FORMAT record's body (u16 index, u8 length, the characters).
void storeFormat(FormatTable& table, const uint8_t* body, size_t length);
// The compiled sections of an entry (compiled on first use).
const FormatEntry& compiledEntry(FormatTable& table, uint16_t index);
// The value of a 30-bit RK number.
double rkValue(uint32_t rk);
// A number cell: value, the cell's width in characters.
void formatNumber(FormatTable& table, uint16_t index, double value, int width, Output& out);
// A label cell through the format's text section.
void formatText(FormatTable& table, uint16_t index, std::string_view text, Output& out);
// A rich-text label: runs of (character position, font index); fontTokens
// puts out the properties of a font.
struct Run {
  uint16_t position;
  uint16_t font;
};
template <typename FontFn>
void formatRichText(FormatTable& table, uint16_t index, std::string_view text, const std::vector<Run>& runs,
                    FontFn fontTokens, Output& out);

// The general form of a value: five decimals, cut to the width.
std::string generalForm(double value, int width);

// The names of months and days and the markers, from the message table.
struct Names {
  std::array<std::string, 12> shortMonth, longMonth;
  std::array<std::string, 7> shortDay, longDay;
  std::string morning, afternoon, morningUpper, afternoonUpper;
};
const Names& names();

// ---- templates ----------------------------------------------------------------

void textItems(const Section& s, Output& out, const std::function<void()>& cellText);

template <typename FontFn>
void formatRichText(FormatTable& table, uint16_t index, std::string_view text, const std::vector<Run>& runs,
                    FontFn fontTokens, Output& out) {
  auto pieces = [&] {
    size_t at = 0;
    for (const Run& r : runs) {
      const size_t to = std::min<size_t>(r.position, text.size());
      if (to > at) out.text(text.substr(at, to - at));
      if (to > at) at = to;
      fontTokens(r.font);
    }
    if (at < text.size()) out.text(text.substr(at));
  };
  const FormatEntry& e = compiledEntry(table, index);
  if (e.textSection < 0) {
    pieces();
    return;
  }
  textItems(e.sections[static_cast<size_t>(e.textSection)], out, pieces);
}

}  // namespace tarvex::efl::excel

#endif
