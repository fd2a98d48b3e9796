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
#include "office_output.h"

namespace tarvex::efl::excel {

using office::kBatchFill;
using office::kBatchMax;
using office::Output;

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
  bool general = false;  // Excel's General format: the value as Excel shows it, no sections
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
// A value in Excel's General format: at most five decimals, rounded to
// what the width holds, without trailing zeros ("#" all over when its
// integer digits do not fit); a width of 0 or less holds any.
std::string generalFormat(double value, int width);

// The names of months and days and the markers, from the message table.
struct Names {
  std::array<std::string, 12> shortMonth, longMonth;
  std::array<std::string, 7> shortDay, longDay;
  std::string morning, afternoon, morningUpper, afternoonUpper;
};
const Names& names();
// Forgets the loaded names (the cache reset of the library).
void resetNames();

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
