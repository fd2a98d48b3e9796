// The Excel 5 reader: the probe, number formats on cells of workbooks the
// test builder writes, the reader's rules for fonts, colours, rows and
// cells, damaged streams, and workbooks gnumeric writes from committed CSV
// files checked against xlrd, catdoc's xls2csv and LibreOffice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "biff_builder.h"
#include "import_fixture.h"
#include "office_tokens.h"
#include "tarvex09.h"
#include "base/tarvex_cp1252.h"
#include "reset_all.h"

namespace tarvex::test {
namespace {

// All tokens of a "Book" stream joined with blanks ("none": no source).
std::string tokensOf(const std::string& bytes) {
  Stream* s = memoryStream(bytes);
  ExcelSource* src = efl_ExcelSrcCreate(s);
  FLR_Close(s);
  if (src == nullptr) return "none";
  std::string out;
  for (const std::string& b : drain(src, EFL_ExcelSrcReadTokens)) out += (out.empty() ? "" : " ") + b;
  EFL_ExcelSrcDestroy(src);
  return out;
}

using Row = std::vector<std::string>;
using Sheet = std::vector<Row>;

// The cell texts of every sheet (UTF-8): a cell ends at \cell, a row at
// \row, a sheet at \sect; texts and \_ (a minus sign) make a cell's text.
std::vector<Sheet> sheetsOf(const std::string& bytes) {
  Stream* s = memoryStream(bytes);
  ExcelSource* src = efl_ExcelSrcCreate(s);
  FLR_Close(s);
  std::vector<Sheet> sheets(1);
  if (src == nullptr) return {};
  std::string cell;
  Row row;
  bool inRows = false;
  for (;;) {
    Token* t = nullptr;
    int16_t n = 0;
    if (EFL_ExcelSrcReadTokens(src, &t, &n) != 0) break;
    for (int i = 0; i < n; ++i) {
      const Token& k = t[i];
      if (k.id == CW_trowd) inRows = true;
      if (!inRows) continue;
      if (k.id == CW_TEXT)
        cell += cp1252ToUtf8(std::string(k.text, k.size.word.length));
      else if (k.id == CW_SYM_UNDERSCORE)
        cell += '-';
      else if (k.id == CW_cell) {
        row.push_back(cell);
        cell.clear();
      } else if (k.id == CW_row) {
        sheets.back().push_back(row);
        row.clear();
        cell.clear();
      } else if (k.id == CW_sect) {
        sheets.emplace_back();
        inRows = false;
      }
    }
  }
  EFL_ExcelSrcDestroy(src);
  if (sheets.back().empty()) sheets.pop_back();
  return sheets;
}

// The text of the one cell of a sheet holding a number in the format.
std::string formatted(const std::string& format, double value, uint16_t width = 0) {
  Biff b;
  b.globals({200}, {{200, format}});
  b.bof(16).dimensions(1, 1);
  if (width > 0) b.rec(0x007D, Biff::u16(0) + Biff::u16(0) + Biff::u16(width * 256) + Biff::u16(0) + Biff::u16(0));
  b.row(0).number(0, 0, 0, value).dbcell().eof();
  const auto sheets = sheetsOf(b.bytes);
  if (sheets.size() != 1 || sheets[0].empty() || sheets[0][0].empty()) return "?";
  return sheets[0][0][0];
}

// ---------------------------------------------------------------------------
// Probe

TEST(ExcelProbe, BofOfVersionFiveIsABook) {
  const struct {
    std::string bytes;
    int32_t expected;
  } cases[] = {
      {std::string("\x09\x08\x08\x00\x00\x05", 6), 1}, {std::string("\x09\x08\x08\x00\x00\x05\x10\x00", 8), 1},
      {std::string("\x09\x08\x08\x00\x00", 5), 0},     {std::string("\x09\x08\x08\x00\x00\x06", 6), 0},
      {std::string("\x09\x04\x08\x00\x00\x05", 6), 0}, {std::string("\x09\x08\x08\x00\x01\x05", 6), 0},
  };
  for (const auto& c : cases) {
    Stream* s = memoryStream(c.bytes);
    EXPECT_EQ(efl_IsExcelBook(s), c.expected);
    EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 0);
    FLR_Close(s);
  }
}

// ---------------------------------------------------------------------------
// Number formats

TEST(ExcelFormats, NumbersOnTheirPlaceholders) {
  const struct {
    const char* format;
    double value;
    const char* text;
  } cases[] = {
      {"#,##0", 1234567, "1,234,567"},
      {"#,##0", 999, "999"},
      {"#,##0", 5, "5"},
      {"#,##0", 12345, "12,345"},
      {"#,##0", 1234567890, "1,234,567,890"},
      {"#,##0", 12345678, "12,345,678"},
      {"#,##0", -1234, "-1,234"},
      {"#,##0.00", 1234.5, "1,234.50"},
      {"#.#;@", 3.0, "3"},
      {"#.#;@", 3.25, "3.3"},
      {"#.#;@", 1234, "1234"},
      {"0", 1234.5, "1235"},
      {"0", 7, "7"},
      {"0.00", 3.14159, "3.14"},
      {"0.00", 0.5, "0.50"},
      {"0%", 0.125, "13%"},
      {"0.00%", 0.125, "12.50%"},
      {"0,", 1234567, "1235"},
      {"#,##0_);(#,##0)", -1234, "(1,234)"},
      {"#,##0_);(#,##0)", 1234, "1,234"},
      {"0;-0;\"zero\"", 0, "zero"},
      {"0.00E+00", 12345.678, "12345.67800"},
      {"# ?/?", 0.5, "0.50000"},
      {"[<5]0", 7, "[<5]7"},
      {"[<10]0;\"big\"", 3, "3"},
      {"[<10]0;\"big\"", 20, "big"},
      {"[Red]0", 4, "4"},
      {"\"x\"0\"y\"", 4, "x4y"},
      {"General_)", 2.5, "2.50000"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatted(c.format, c.value, 40), c.text) << c.format << " " << c.value;
}

// The text of a number cell in format 0, named by a FORMAT record's
// string (none: no record), in a column of the width in characters.
std::string inFormatZero(const char* string, double value, uint16_t width) {
  Biff b;
  if (string != nullptr)
    b.globals({0}, {{0, string}});
  else
    b.globals({0});
  b.bof(16).dimensions(1, 1);
  b.rec(0x007D, Biff::u16(0) + Biff::u16(0) + Biff::u16(width * 256) + Biff::u16(0) + Biff::u16(0));
  b.row(0).number(0, 0, 0, value).dbcell().eof();
  const auto sheets = sheetsOf(b.bytes);
  if (sheets.size() != 1 || sheets[0].empty() || sheets[0][0].empty()) return "?";
  return sheets[0][0][0];
}

// Excel's General format (format 0, unnamed or named "General" in any
// letter case) shows a value as Excel does: at most five decimals, as many
// as the column holds, rounded, without trailing zeros.
TEST(ExcelFormats, GeneralShowsWhatTheColumnHolds) {
  const struct {
    double value;
    uint16_t width;
    const char* text;
  } cases[] = {
      {1.0 / 6, 12, "0.16667"}, {0.25, 12, "0.25"},       {3, 12, "3"},         {-7.25, 12, "-7.25"},
      {1234567.891, 12, "1234567.891"}, {2.0 / 3, 4, "0.67"}, {1.0 / 6, 3, "0.2"}, {1234.5678, 4, "1235"},
      {123456, 4, "####"},     {-0.000001, 12, "0"},     {99.99, 3, "100"},    {0, 12, "0"},
  };
  for (const char* name : {static_cast<const char*>(nullptr), "General", "GENERAL"}) {
    for (const auto& c : cases)
      EXPECT_EQ(inFormatZero(name, c.value, c.width), c.text) << (name ? name : "(none)") << " " << c.value;
  }
}

// A locale and currency bracket stands for its currency's text; date and
// time codes are read in either letter case.
TEST(ExcelFormats, LocaleAndCurrencyBracketsAndCapitalCodes) {
  const struct {
    const char* format;
    double value;
    const char* text;
  } cases[] = {
      {"[$$-409]#,##0.00", 169, "$169.00"},
      {"[$-407]0.00", 3.5, "3.50"},
      {"[$EUR-1809] 0", 5, "EUR 5"},
      {"#,##0.00 [$USD]", 2, "2.00 USD"},
      {"MM/DD/YY", 35065, "01/01/96"},
      {"D-MMM-YYYY", 35065, "1-Jan-1996"},
      {"HH:MM", 0.75, "18:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatted(c.format, c.value, 40), c.text) << c.format << " " << c.value;
}

TEST(ExcelFormats, ValuesThatAreNoNumbers) {
  for (const char* format : {"yyyy-mm-dd h:mm", "#,##0.00", "0%", "0.00E+00", "[h]:mm"}) {
    for (double v : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e300, -1e300})
      EXPECT_NE(formatted(format, v, 12), "?") << format;
  }
}

TEST(ExcelFormats, GeneralFormIsCutToTheColumn) {
  EXPECT_EQ(formatted("0.00E+00", 12345.678, 8), "12345.67");
  EXPECT_EQ(formatted("0.00E+00", 123456789.0, 5), "#####");
}

TEST(ExcelFormats, ColourSectionsWrapTheirText) {
  Biff b;
  b.globals({200}, {{200, "[Blue]0"}});
  b.bof(16).row(0).number(0, 0, 0, 4).dbcell().eof();
  const std::string t = tokensOf(b.bytes);
  EXPECT_NE(t.find("{ cf:1 '4' }"), std::string::npos) << t;
}

TEST(ExcelFormats, DatesAndTimesInThe1900System) {
  const struct {
    const char* format;
    double value;
    const char* text;
  } cases[] = {
      {"yyyy-mm-dd", 18323, "1950-03-01"},
      {"yyyy-mm-dd", 47848, "2030-12-31"},
      {"yyyy-mm-dd", 38518, "2005-06-15"},
      {"yyyy-mm-dd", 25569, "1970-01-01"},
      {"yyyy-mm-dd", 61, "1900-03-01"},
      {"yyyy-mm-dd", 1, "1900-01-01"},
      {"y", 38518, "2005"},
      {"yy", 38518, "05"},
      {"yy", 18323, "50"},
      {"d-mmm-yy", 38518, "15-Jun-05"},
      {"mmmm", 38518, "Juni"},
      {"mmmm", 18323, "März"},
      {"dddd", 38518, "Mittwoch"},
      {"dddd", 38519, "Donnerstag"},
      {"ddd", 38519, "Don"},
      {"m/d/yy", 38518, "6/15/05"},
      {"h:mm AM/PM", 40000 + (14 * 60 + 5) / 1440.0, "2:05 NM"},
      {"h:mm AM/PM", 40000 + (9 * 60 + 5) / 1440.0, "9:05 VM"},
      {"h:mm AM/PM", 40000 + (12 * 60 + 30) / 1440.0, "12:30 NM"},
      {"h:mm AM/PM \"tail\"", 40000 + (14 * 60 + 5) / 1440.0, "2:05 NM"},
      {"hh:mm a", 40000 + (14 * 60 + 5) / 1440.0, "02:05 nachmittags"},
      {"hh:mm a", 40000 + (1 * 60 + 5) / 1440.0, "01:05 Vormittag"},
      {"h:mm:ss", 40000 + (13 * 3600 + 7 * 60 + 9) / 86400.0, "13:07:09"},
      {"mm:ss", (3 * 60 + 4) / 86400.0, "03:04"},
      {"[h]:mm:ss", 1 + (2 * 3600 + 3 * 60 + 4) / 86400.0, "26:03:04"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatted(c.format, c.value, 40), c.text) << c.format << " " << c.value;
}

TEST(ExcelFormats, LabelsThroughTheTextSection) {
  Biff b;
  b.globals({200, 1, 0}, {{200, "0;-0;0;\"<\"@\">\""}});
  b.bof(16).row(0).label(0, 0, 0, "abc").label(0, 1, 1, "plain").label(0, 2, 2, "kept").dbcell().eof();
  const auto sheets = sheetsOf(b.bytes);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0][0], (Row{"<abc>", "plain", "kept"}));
}

TEST(ExcelFormats, RkValues) {
  Biff b;
  b.globals({0});
  uint64_t bits = 0;
  const double v = 3.25;
  std::memcpy(&bits, &v, 8);
  b.bof(16).row(0);
  b.rk(0, 0, 0, (5u << 2) | 2).rk(0, 1, 0, (12345u << 2) | 3).rk(0, 2, 0, static_cast<uint32_t>(bits >> 32));
  b.rk(0, 3, 0, static_cast<uint32_t>(-7 * 4) | 2).dbcell().eof();
  const auto sheets = sheetsOf(b.bytes);
  ASSERT_EQ(sheets.size(), 1u);
  // In the General format, as Excel shows them.
  EXPECT_EQ(sheets[0][0], (Row{"5", "123.45", "3.25", "-7"}));
}

// ---------------------------------------------------------------------------
// Reader rules

TEST(ExcelReader, ColourTableWithAndWithoutPalette) {
  auto colours = [](const std::string& t) {
    const size_t a = t.find("{ colortbl");
    const size_t z = t.find('}', a);
    size_t n = 0;
    for (size_t p = t.find("red:", a); p < z; p = t.find("red:", p + 1)) ++n;
    return n;
  };
  Biff none;
  none.globals({0});
  EXPECT_EQ(colours(tokensOf(none.bytes)), 64u);
  Biff with;
  with.bof(5).palette({0x102030, 0x405060}).eof();
  const std::string t = tokensOf(with.bytes);
  EXPECT_EQ(colours(t), 10u);
  EXPECT_NE(t.find("red:16 green:32 blue:48 ';' red:64 green:80 blue:96 ';' }"), std::string::npos) << t;
}

TEST(ExcelReader, FontEntryFourKeepsTheBuiltInFont) {
  Biff b;
  b.bof(5).font("F0").font("F1").font("F2").font("F3").font("F5", 240, 2, 10, 700, 1, 32).eof();
  const std::string t = tokensOf(b.bytes);
  EXPECT_NE(t.find("deff:4 { fonttbl f:0 fnil fcharset:0 'F0' ';' f:1 fnil fcharset:0 'F1' ';' f:2 fnil fcharset:0 "
                   "'F2' ';' f:3 fnil fcharset:0 'F3' ';' f:4 fnil fcharset:0 'Arial' ';' f:5 fswiss fcharset:0 "
                   "'F5' ';' }"),
            std::string::npos)
      << t;
  // A cell in font 5 takes its properties.
  Biff c;
  c.bof(5).font("F0").font("F1").font("F2").font("F3").font("F5", 240, 2, 10, 700, 1, 32).xf(5, 0).eof();
  c.bof(16).row(0).label(0, 0, 0, "x").dbcell().eof();
  EXPECT_NE(tokensOf(c.bytes).find("plain f:5 fs:24 i:1 b:1 cf:10 ul:1"), std::string::npos);
}

TEST(ExcelReader, CellFormatsAndColumnWidths) {
  Biff b;
  b.bof(5).font("A").font("B", 200, 8, 12, 400, 2);
  // Centred and wrapped, vertically centred; a solid fill (pattern 1) of
  // the pattern colours 5 and 3; a thin bottom border of colour 8, a
  // dashed top and a double right one.
  b.xf(1, 0, 0x0A | 0x10, 5 | (3 << 7), 1 | (1 << 6) | (8 << 9), 3 | (6 << 6), 0);
  b.xf(0, 0, 6);  // centred across the selection
  b.eof();
  b.bof(16).rec(0x0055, Biff::u16(8)).dimensions(1, 3);
  b.rec(0x007D, Biff::u16(1) + Biff::u16(1) + Biff::u16(10 * 256) + Biff::u16(0) + Biff::u16(0));
  b.row(0).label(0, 0, 0, "x").blank(0, 1, 1).rstring(0, 2, 0, "rich", {{2, 1}}).dbcell().eof();
  const std::string t = tokensOf(b.bytes);
  EXPECT_NE(t.find("plain f:1 fs:20 strike:1 cf:12 uldb qc tarvexcellwrap:1 tarvexclvertalc cb:5 clcbpat:5 clcfpat:3 "
                   "clbrdrb brdrcf:8 brdrw:24 clbrdrt brdrcf:0 brdrw:24 brdrdash clbrdrr brdrcf:0 brdrw:24 brdrdb 'x' "
                   "cell tarvexcellxp:48"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("plain f:0 fs:20 clmrg cell tarvexcellxp:108"), std::string::npos) << t;
  // A rich text: its pieces, each followed by its run's font.
  EXPECT_NE(t.find("'ri' plain f:1 fs:20 strike:1 cf:12 uldb 'ch' cell tarvexcellxp:156"), std::string::npos) << t;
}

// The pattern colours fill a cell only when its fill pattern says so:
// gnumeric leaves black (8) there for every cell without a fill, Excel its
// system colour (64).
TEST(ExcelReader, CellsAreFilledOnlyByAFillPattern) {
  const struct {
    uint16_t colours, w10;
    const char* fill;  // the tokens after the font, "" for none
  } cases[] = {
      {8 | (9 << 7), 0, ""},
      {64 | (65 << 7), 0, ""},
      {8 | (9 << 7), 1, "cb:8 clcbpat:8 clcfpat:9 "},
      {13 | (9 << 7), 2, "cb:13 clcbpat:13 clcfpat:9 "},
  };
  for (const auto& c : cases) {
    Biff b;
    b.bof(5).font("A").xf(0, 0, 0x20, c.colours, c.w10).eof();
    b.bof(16).row(0).label(0, 0, 0, "x").dbcell().eof();
    const std::string t = tokensOf(b.bytes);
    EXPECT_NE(t.find(std::string("fs:20 ql ") + c.fill + "'x'"), std::string::npos) << t;
  }
}

TEST(ExcelReader, RowsAndColumns) {
  // No DIMENSIONS: a row holds only up to its last real cell.
  Biff b;
  b.globals({0});
  b.bof(16).row(0).label(0, 2, 0, "x").dbcell().eof();
  auto sheets = sheetsOf(b.bytes);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0], (Sheet{Row{"", "", "x"}}));
  // Rows missing between two ROW records come out empty, of the default height.
  Biff g;
  g.globals({0});
  g.bof(16).rec(0x0225, Biff::u16(0) + Biff::u16(300)).dimensions(4, 2);
  g.row(0).row(3).label(0, 0, 0, "a").label(3, 1, 0, "d").dbcell().eof();
  sheets = sheetsOf(g.bytes);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0], (Sheet{Row{"a", ""}, Row{"", ""}, Row{"", ""}, Row{"", "d"}}));
  EXPECT_NE(tokensOf(g.bytes).find("row trowd trgaph:72 trrh:300 cell"), std::string::npos);
}

TEST(ExcelReader, CellKinds) {
  Biff b;
  b.globals({0, 1});
  b.bof(16).dimensions(2, 8).row(0).row(1);
  b.formula(0, 0, 0, Biff::stringResult()).string("from string");
  b.formula(0, 1, 1, Biff::f64(1234567.89));
  b.formula(0, 2, 0, Biff::boolResult(1, 1)).formula(0, 3, 0, Biff::boolResult(2, 7));
  b.boolerr(0, 4, 0, 0, 0).boolerr(0, 5, 0, 42, 1).boolerr(0, 6, 0, 29, 1).boolerr(0, 7, 0, 99, 1);
  b.mulrk(1, 1, {{0, (7u << 2) | 2}, {1, (8u << 2) | 2}}).mulblank(1, 4, {0, 0});
  b.rstring(1, 6, 0, "rich text", {{4, 0}});
  b.dbcell().eof();
  const auto sheets = sheetsOf(b.bytes);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0], (Sheet{Row{"from string", "1234568", "TRUE", "#DIV/0!", "FALSE", "#N/A", "#NAME?", ""},
                              Row{"", "7", "8", "", "", "", "rich text", ""}}));
}

TEST(ExcelReader, CellsWithoutARowRecordTakeTheDefaultHeight) {
  Biff b;
  b.globals({0});
  b.bof(16).rec(0x0225, Biff::u16(0) + Biff::u16(300)).row(1, 400);
  b.label(0, 0, 0, "a").label(1, 0, 0, "b").label(2, 1, 0, "c").dbcell().eof();
  EXPECT_EQ(sheetsOf(b.bytes), (std::vector<Sheet>{Sheet{Row{"a"}, Row{"b"}, Row{"", "c"}}}));
  const std::string t = tokensOf(b.bytes);
  EXPECT_NE(t.find("trrh:300 plain f:0 fs:20 ql 'a'"), std::string::npos) << t;
  EXPECT_NE(t.find("trrh:400 plain f:0 fs:20 ql 'b'"), std::string::npos) << t;
}

TEST(ExcelReader, ACellAfterItsBlockEndTakesItsPlace) {
  Biff b;
  b.globals({0});
  b.bof(16).row(0).row(1).label(0, 0, 0, "a").label(1, 0, 0, "b").label(1, 2, 0, "c").dbcell();
  b.formula(1, 1, 0, Biff::f64(7)).row(2).label(2, 0, 0, "d").dbcell().eof();
  EXPECT_EQ(sheetsOf(b.bytes), (std::vector<Sheet>{Sheet{Row{"a"}, Row{"b", "7", "c"}, Row{"d"}}}));
}

TEST(ExcelReader, CellsWithoutABlockEndAreNotLost) {
  Biff b;
  b.globals({0});
  b.bof(16).row(0).label(0, 0, 0, "kept").eof();
  const auto sheets = sheetsOf(b.bytes);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0], (Sheet{Row{"kept"}}));
  EXPECT_NE(tokensOf(b.bytes).find("row sect sbkpage"), std::string::npos);
}

TEST(ExcelReader, EachSheetEndsWithAPageBreakAndTheStreamWithTheGroup) {
  Biff b;
  b.globals({0});
  b.bof(16).row(0).label(0, 0, 0, "one").dbcell().eof();
  b.bof(32).row(0).label(0, 0, 0, "chart").eof();  // another kind is skipped
  b.bof(16).row(0).label(0, 0, 0, "two").dbcell().eof();
  b.bof(16).eof();  // no cells: no section break
  const std::string t = tokensOf(b.bytes);
  EXPECT_EQ(t.rfind("{ rtf:1 tarvexpgexpandx:1 tarvexpgexpandy:1 marglsxn:180 margrsxn:180 margtsxn:180 margbsxn:180 "
                    "pgwsxn:361 pghsxn:361 intbl:1 tarvexspreadsht",
                    0),
            0u)
      << t;
  EXPECT_EQ(t.substr(t.size() - 18), "row sect sbkpage }") << t;
  const auto sheets = sheetsOf(b.bytes);
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[1], (Sheet{Row{"two"}}));
}

TEST(ExcelReader, AnotherBofVersionFailsTheSource) {
  Biff b;
  b.bof(5, 0x0600).eof();
  EXPECT_EQ(tokensOf(b.bytes), "none");
  Biff four;  // a worksheet of version 4 stops the walk
  four.globals({0}).bof(16, 0x0400).row(0).label(0, 0, 0, "x").dbcell().eof();
  EXPECT_EQ(tokensOf(four.bytes), "none");
  Biff six;  // worksheets labelled version 6 hold version-5 records
  six.globals({0}).bof(16, 0x0600).row(0).label(0, 0, 0, "x").dbcell().eof();
  EXPECT_EQ(sheetsOf(six.bytes), (std::vector<Sheet>{Sheet{Row{"x"}}}));
  Biff nested;  // a nested BOF of another version is only skipped
  nested.bof(5).bof(32, 0x0600).eof().eof();
  EXPECT_NE(tokensOf(nested.bytes), "none");
}

// ---------------------------------------------------------------------------
// Damaged streams

TEST(ExcelHostile, DamagedStreamsEndCleanly) {
  Biff good;
  good.bof(5).format(200, "#,##0.00;[Red]\"-\"#,##0.00;\"zero\";@").font("A").font("B").palette({1, 2, 3});
  for (int k = 0; k < 20; ++k)
    good.xf(static_cast<uint16_t>(k % 6), static_cast<uint16_t>(k * 11 % 60), 0x36, 0x1234, 0xFFFF, 0xFFFF, 0xFFFF);
  good.eof().bof(16).dimensions(3, 6).row(0).row(1).row(2);
  good.number(0, 0, 1, 1.5).rk(0, 1, 2, 0x12345678).label(0, 2, 3, "text").blank(0, 3, 4);
  good.mulrk(1, 0, {{5, 1}, {6, 2}, {7, 3}}).mulblank(1, 3, {1, 2, 3}).rstring(2, 0, 8, "rich", {{1, 1}, {2, 2}});
  good.formula(2, 1, 9, Biff::stringResult()).string("s").boolerr(2, 2, 10, 1, 0).dbcell().eof();
  const std::string g = good.bytes;
  ASSERT_NE(tokensOf(g), "none");
  // Every cut of the stream.
  for (size_t n = 0; n < g.size(); ++n) tokensOf(g.substr(0, n));
  // Every byte changed.
  for (size_t i = 0; i < g.size(); ++i) {
    for (unsigned char v : {0x00, 0xFF}) {
      std::string m = g;
      m[i] = static_cast<char>(v);
      tokensOf(m);
    }
  }
  // Lengths beyond their bodies, counts beyond their records.
  Biff bad;
  bad.bof(5).rec(0x041E, Biff::u16(1) + Biff::u8(200) + "0.0").rec(0x0031, "x").rec(0x00E0, "y").eof();
  bad.bof(16).dimensions(1, 0xFFFF).row(0, 0x8000).rec(0x00BD, Biff::u16(0) + Biff::u16(250) + "abc");
  bad.rec(0x00D6, Biff::u16(0) + Biff::u16(0) + Biff::u16(0) + Biff::u16(900) + "ab" + Biff::u8(200));
  bad.rec(0x0204, Biff::u16(0) + Biff::u16(0xFFFF) + Biff::u16(0) + Biff::u16(5) + "x");
  bad.rec(0x0208, Biff::u16(65535)).dbcell().eof();
  bad.bytes += std::string("\x03\x02\xFF\xFF", 4);  // a record longer than the stream
  EXPECT_NE(tokensOf(bad.bytes), "none");
}

// A workbook protected by a password (a FILEPASS record in its globals:
// Excel 95 obfuscates the records after it) is refused, not shown empty;
// a FILEPASS record elsewhere is passed over.
TEST(ExcelReader, AWorkbookProtectedByAPasswordIsRefused) {
  Biff b;
  b.bof(5).rec(0x002F, Biff::u16(0x1234) + Biff::u16(0xABCD)).font("Arial").xf(0, 0).eof();
  b.bof(16).row(0).label(0, 0, 0, "\x9A\x17\x3C").dbcell().eof();
  EXPECT_EQ(tokensOf(b.bytes), "none");
  Biff sheet;
  sheet.globals({0});
  sheet.bof(16).rec(0x002F, Biff::u16(0) + Biff::u16(0)).row(0).label(0, 0, 0, "plain").dbcell().eof();
  EXPECT_EQ(sheetsOf(sheet.bytes), (std::vector<Sheet>{Sheet{Row{"plain"}}}));
}

TEST(ExcelHostile, TablesAndBlocksHaveTheirBounds) {
  Biff b;
  b.bof(5);
  for (int k = 0; k < 300; ++k) b.font("F" + std::to_string(k));
  for (int k = 0; k < 300; ++k) b.xf(static_cast<uint16_t>(k), 0);
  b.eof().bof(16).row(0).row(1);
  // More cell records than a row block holds: the block goes out early.
  for (int c = 0; c < 6000; ++c) b.label(1, static_cast<uint16_t>(c % 256), 299, "0123456789");
  b.dbcell().eof();
  const std::string t = tokensOf(b.bytes);
  EXPECT_NE(t.find("f:255 "), std::string::npos);
  EXPECT_EQ(t.find("f:256 "), std::string::npos);
  EXPECT_EQ(t.substr(t.size() - 1), "}");
  // Empty rows up to the last row number are bounded by the stream's size.
  Biff gap;
  gap.globals({0});
  gap.bof(16).dimensions(65535, 256).row(65534).dbcell().eof();
  EXPECT_NE(tokensOf(gap.bytes), "none");
}

// ---------------------------------------------------------------------------
// Workbooks written by gnumeric

struct XlrdCell {
  int sheet, row, column, type;
  std::string value, format;
};

std::vector<XlrdCell> xlrdCells(const std::string& path) {
  const ToolResult r = runTool({kPython, std::string(TARVEX_TEST_DATA) + "/excel/xls_cells.py", "cells", path});
  std::vector<XlrdCell> cells;
  std::istringstream in(r.out);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::istringstream ls(line);
    std::string part;
    while (std::getline(ls, part, '\t')) f.push_back(part);
    if (f.size() < 6) continue;
    cells.push_back(XlrdCell{std::stoi(f[0]), std::stoi(f[1]), std::stoi(f[2]), std::stoi(f[3]), f[4], f[5]});
  }
  return cells;
}

std::string bookOf(const std::string& xls, const std::string& out) {
  runTool({kPython, std::string(TARVEX_TEST_DATA) + "/excel/xls_cells.py", "book", xls, out});
  std::ifstream in(out, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string cellAt(const std::vector<Sheet>& sheets, int s, int r, int c) {
  if (s >= static_cast<int>(sheets.size()) || r >= static_cast<int>(sheets[static_cast<size_t>(s)].size()))
    return "<none>";
  const Row& row = sheets[static_cast<size_t>(s)][static_cast<size_t>(r)];
  return c < static_cast<int>(row.size()) ? row[static_cast<size_t>(c)] : "<none>";
}

// The integer text of an xlrd number, or empty when it has a fraction.
std::string integerText(const std::string& value) {
  const double v = std::stod(value);
  if (v != std::floor(v) || std::fabs(v) > 1e15) return {};
  return std::to_string(static_cast<long long>(v));
}

// The fields of a CSV line ("a","b",,c).
std::vector<std::string> csvFields(const std::string& line) {
  std::vector<std::string> fields;
  std::string f;
  bool quoted = false;
  for (char ch : line) {
    if (ch == '"') {
      quoted = !quoted;
    } else if (ch == ',' && !quoted) {
      fields.push_back(f);
      f.clear();
    } else {
      f += ch;
    }
  }
  fields.push_back(f);
  return fields;
}

// A sheet without its rows of empty cells.
Sheet withoutEmptyRows(const Sheet& sheet) {
  Sheet out;
  for (const Row& r : sheet)
    if (std::any_of(r.begin(), r.end(), [](const std::string& c) { return !c.empty(); })) out.push_back(r);
  return out;
}

class ExcelFiles : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    for (const char* tool : {"/usr/bin/ssconvert", "/usr/bin/xls2csv"}) TARVEX_REQUIRE_TOOL(tool);
    const std::string data = std::string(TARVEX_TEST_DATA) + "/excel/";
    xls_ = dir_ / "merged.xls";
    const ToolResult r = runTool({"/usr/bin/ssconvert", "--export-type=Gnumeric_Excel:excel_biff7",
                                  "--merge-to=" + xls_, data + "fruit.csv", data + "dates.csv", data + "gaps.csv"});
    ASSERT_EQ(r.status, 0) << r.out;
    book_ = bookOf(xls_, dir_ / "merged.book");
    ASSERT_FALSE(book_.empty());
  }
  TempDir dir_;
  std::string xls_, book_;
};

TEST_F(ExcelFiles, LabelsIntegersAndDatesAsXlrdReadsThem) {
  const auto sheets = sheetsOf(book_);
  ASSERT_EQ(sheets.size(), 3u);
  const auto cells = xlrdCells(xls_);
  ASSERT_GT(cells.size(), 40u);
  size_t labels = 0, integers = 0, dates = 0;
  for (const XlrdCell& c : cells) {
    const std::string ours = cellAt(sheets, c.sheet, c.row, c.column);
    const std::string where = std::to_string(c.sheet) + ":" + std::to_string(c.row) + ":" + std::to_string(c.column);
    if (c.type == 1) {
      EXPECT_EQ(ours, c.value) << where;
      ++labels;
    } else if (c.type == 2 && c.format == "General" && !integerText(c.value).empty()) {
      EXPECT_EQ(ours, integerText(c.value)) << where;
      ++integers;
    } else if (c.type == 3 && c.format == "yyyy-mm-dd") {
      EXPECT_EQ(ours, c.value.substr(0, 10)) << where;
      ++dates;
    }
  }
  EXPECT_GT(labels, 20u);
  EXPECT_GT(integers, 15u);
  EXPECT_GT(dates, 8u);
}

TEST_F(ExcelFiles, IntegerFormatsGiveTheirTextsForXlrdsValues) {
  for (const XlrdCell& c : xlrdCells(xls_)) {
    if (c.type != 2 || integerText(c.value).empty()) continue;
    const long long v = std::stoll(integerText(c.value));
    std::string grouped = std::to_string(v < 0 ? -v : v);
    for (int k = static_cast<int>(grouped.size()) - 3; k > 0; k -= 3) grouped.insert(static_cast<size_t>(k), ",");
    if (v < 0) grouped = "-" + grouped;
    EXPECT_EQ(formatted("0", std::stod(c.value), 40), std::to_string(v));
    EXPECT_EQ(formatted("#,##0", std::stod(c.value), 40), grouped);
  }
}

TEST_F(ExcelFiles, CatdocPrintsOurLabelsAndIntegers) {
  // xls2csv leaves rows without cells out and prints dates as serials.
  const ToolResult r = runTool({"/usr/bin/xls2csv", "-d", "utf-8", xls_});
  ASSERT_EQ(r.status, 0);
  std::vector<Sheet> sheets = sheetsOf(book_);
  for (Sheet& s : sheets) s = withoutEmptyRows(s);
  std::istringstream in(r.out);
  std::string line;
  size_t s = 0, row = 0, compared = 0;
  while (std::getline(in, line)) {
    const size_t page = line.find('\f');
    if (page != std::string::npos) {
      line.erase(page, 1);
      ++s;
      row = 0;
    }
    if (line.empty()) continue;
    const auto fields = csvFields(line);
    for (size_t c = 0; c < fields.size(); ++c) {
      const std::string& x = fields[c];
      if (x.empty() || x.find('.') != std::string::npos) continue;
      const std::string ours = cellAt(sheets, static_cast<int>(s), static_cast<int>(row), static_cast<int>(c));
      if (ours.size() == 10 && ours[4] == '-' && ours[7] == '-') continue;  // a date
      EXPECT_EQ(ours, x) << s << ":" << row << ":" << c;
      ++compared;
    }
    ++row;
  }
  EXPECT_EQ(s, sheets.size());
  EXPECT_GT(compared, 30u);
}

TEST_F(ExcelFiles, LibreOfficeGivesTheSameTexts) {
  TARVEX_REQUIRE_TOOL("/usr/bin/soffice");
  const std::string profile = "-env:UserInstallation=file://" + (dir_ / "lo");
  // UTF-8, every sheet into a file of its own.
  const ToolResult r = runTool(
      {"/usr/bin/soffice", profile, "--headless", "--infilter=MS Excel 95", "--convert-to",
       "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1", "--outdir", dir_ / "csv", xls_},
      ToolRun{"", "", false, 240});
  const auto sheets = sheetsOf(book_);
  size_t compared = 0;
  const char* names[] = {"fruit", "dates", "gaps"};
  for (int s = 0; s < 3; ++s) {
    std::ifstream in(dir_ / ("csv/merged-" + std::string(names[s]) + ".csv.csv"));
    ASSERT_TRUE(in) << names[s] << ": " << r.out;
    std::string line;
    int row = 0;
    while (std::getline(in, line)) {
      const auto fields = csvFields(line);
      for (size_t c = 0; c < fields.size(); ++c) {
        const std::string& x = fields[c];
        if (x.empty() || x.find('.') != std::string::npos) continue;
        EXPECT_EQ(cellAt(sheets, s, row, static_cast<int>(c)), x) << names[s] << " " << row << ":" << c;
        ++compared;
      }
      ++row;
    }
  }
  EXPECT_GT(compared, 40u);
}

// ---------------------------------------------------------------------------
// Other projects' workbooks

TEST(ExcelCorpus, CalamineWorkbooks) {
  const std::string dir = corpusRoot() + "/calamine-biff5/";
  if (access(dir.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  TempDir tmp;
  size_t compared = 0;
  for (const char* name : {"biff5_write.xls", "misc_biff5_parsing.xls", "issue_643_biff5_formula.xls"}) {
    const std::string book = bookOf(dir + name, tmp / "book");
    ASSERT_FALSE(book.empty()) << name;
    const auto sheets = sheetsOf(book);
    for (const XlrdCell& c : xlrdCells(dir + name)) {
      const std::string ours = cellAt(sheets, c.sheet, c.row, c.column);
      if (c.type == 1) {
        EXPECT_EQ(ours, c.value) << name << " " << c.sheet << ":" << c.row << ":" << c.column;
        ++compared;
      } else if (c.type == 2 && c.format == "General" && !integerText(c.value).empty()) {
        EXPECT_EQ(ours, integerText(c.value)) << name << " " << c.sheet << ":" << c.row << ":" << c.column;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 10u);
  for (const char* name :
       {"malformed_format.xls", "ptgexp-truncated-operand.xls", "OOM_alloc2.xls", "biff5-rich-text-string.xls"}) {
    const std::string book = bookOf(dir + name, tmp / "book");
    if (book.empty()) continue;
    const std::string t = tokensOf(book);
    const bool five = book.size() >= 6 && book[4] == 0 && book[5] == 5;
    if (!five) EXPECT_EQ(t, "none") << name;
  }
}

// ---------------------------------------------------------------------------
// A table gnumeric writes, as the engine lays it out

// The text of the document the engine builds from a workbook and its first
// page laid out, taken when the element is made (the engine's own function
// is called).
struct LaidOut {
  std::string text;
  std::vector<EtxPieceInfo> pieces;
  std::vector<EtxShapeInfo> shapes;
  std::vector<int32_t> lefts, rights;  // of the first row's cells
};
LaidOut gLaidOut;
ElementRecord* layOutWhenMade(const FileRecord* record, TokenSource* source) {
  gLaidOut = LaidOut{};
  if (source != nullptr) {
    void* root = etx_SrcRoot(source);
    const int32_t n = etx_GatherText(root, nullptr, 0);
    gLaidOut.text.assign(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
    etx_GatherText(root, gLaidOut.text.data(), n + 1);
    gLaidOut.text.resize(static_cast<size_t>(std::max(n, 0)));
    gLaidOut.pieces.resize(400);
    gLaidOut.pieces.resize(static_cast<size_t>(std::clamp(etx_PagePieces(source, 0, gLaidOut.pieces.data(), 400), 0, 400)));
    gLaidOut.shapes.resize(400);
    gLaidOut.shapes.resize(static_cast<size_t>(std::clamp(etx_PageShapes(source, 0, gLaidOut.shapes.data(), 400), 0, 400)));
    gLaidOut.lefts.resize(64);
    gLaidOut.rights.resize(64);
    const int32_t c = std::clamp(etx_RowCells(source, gLaidOut.lefts.data(), gLaidOut.rights.data(), 64), 0, 64);
    gLaidOut.lefts.resize(static_cast<size_t>(c));
    gLaidOut.rights.resize(static_cast<size_t>(c));
  }
  return ETX_FtxtCreateEGF(record, source);
}

class ExcelGnumericTable : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    EflOfficeHooks hooks{};
    hooks.ftxtCreateEGF = layOutWhenMade;
    efl_SetOfficeHooks(&hooks);
  }
  void TearDown() override {
    efl_SetOfficeHooks(nullptr);
    ImportTest::TearDown();
  }
};

// data/excel/table.gnumeric: a label column of numbers in the General
// format, a right-aligned one (General), a centred one ("0.00") and a
// narrow one (General), written by gnumeric as an Excel 95 workbook. The
// cells show their values with their signs, without a fill, aligned as
// set (numbers in the General format to the right), their General values
// with as many decimals as the column holds (up to five) as ssconvert's
// values rounded.
TEST_F(ExcelGnumericTable, CellsShowAsTheWorkbookSetsThem) {
  TARVEX_REQUIRE_TOOL("/usr/bin/ssconvert");
  const std::string data = std::string(TARVEX_TEST_DATA) + "/excel/";
  ASSERT_EQ(runTool({"/usr/bin/ssconvert", "--export-type=Gnumeric_Excel:excel_biff7", data + "table.gnumeric",
                     dir_ / "table.xls"})
                .status,
            0);
  ASSERT_EQ(runTool({"/usr/bin/ssconvert", "--export-type=Gnumeric_stf:stf_csv", data + "table.gnumeric",
                     dir_ / "table.csv"})
                .status,
            0);
  ElsData* layer = newLayer(DOC_LAYER_EDIT, "table.xls");
  Stream* s = openRead("table.xls");
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(EFL_ReadFile(layer, s, nullptr, nullptr), 0);
  FLR_Close(s);
  // Our cells: a row a line, cells ending at tabs.
  std::vector<std::vector<std::string>> ours;
  {
    std::istringstream in(gLaidOut.text);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      std::vector<std::string> cells;
      std::istringstream cs(line);
      for (std::string c; std::getline(cs, c, '\t');) cells.push_back(c);
      ours.push_back(cells);
    }
  }
  auto oursAt = [&](size_t r, size_t c) { return r < ours.size() && c < ours[r].size() ? ours[r][c] : "<none>"; };
  // Signs: General and "0.00" negative numbers.
  EXPECT_EQ(oursAt(1, 0), "-7.25");
  EXPECT_EQ(oursAt(1, 2), "-3.50");
  // No fill where none is set: no filled box on the page.
  EXPECT_EQ(std::count_if(gLaidOut.shapes.begin(), gLaidOut.shapes.end(), [](const EtxShapeInfo& x) { return x.kind == 1; }),
            0);
  // The General values against ssconvert's: rounded to the decimals shown,
  // five in the wide columns, as many as fit in the narrow one.
  std::ifstream csv(dir_ / "table.csv");
  size_t row = 0, numbers = 0;
  for (std::string line; std::getline(csv, line); ++row) {
    const std::vector<std::string> fields = csvFields(line);
    for (size_t c = 0; c < fields.size(); ++c) {
      char* end = nullptr;
      const double v = std::strtod(fields[c].c_str(), &end);
      if (fields[c].empty() || *end != '\0' || c == 2) continue;  // column 2 is "0.00"
      const std::string shown = oursAt(row, c);
      const size_t point = shown.find('.');
      const int decimals = point == std::string::npos ? 0 : static_cast<int>(shown.size() - point - 1);
      EXPECT_NEAR(std::strtod(shown.c_str(), nullptr), v, 0.5 * std::pow(10.0, -decimals) + 1e-12) << shown << " " << v;
      if (c < 3) {
        char five[64];
        std::snprintf(five, sizeof five, "%.5f", v);
        std::string want = five;
        while (want.back() == '0') want.pop_back();
        if (want.back() == '.') want.pop_back();
        EXPECT_EQ(shown, want) << row << ":" << c;
      } else if (std::fabs(v) < 1) {
        EXPECT_GE(decimals, 1) << shown;  // the narrow column holds fewer
        EXPECT_LT(decimals, 5) << shown;
      }
      ++numbers;
    }
  }
  EXPECT_GE(numbers, 6u);
  // Alignment in the first row's cell edges (twips from the body's left;
  // the pieces from the page's): text to the left, the right column to the
  // right, the centred one in the middle, numbers in the General format to
  // the right; each within its cell's gaps (the reader's 72 twips).
  constexpr int32_t kGap = 72;
  ASSERT_EQ(gLaidOut.lefts.size(), 4u);
  auto piece = [&](const std::string& text) {
    const auto it = std::find_if(gLaidOut.pieces.begin(), gLaidOut.pieces.end(),
                                 [&](const EtxPieceInfo& p) { return text == p.text; });
    return it != gLaidOut.pieces.end() ? *it : EtxPieceInfo{-100000, -1, 0, {}};
  };
  const int32_t x0 = piece("label").x - kGap - gLaidOut.lefts[0];  // the body's left edge on the page
  auto left = [&](size_t k) { return x0 + gLaidOut.lefts[k] + kGap; };
  auto right = [&](size_t k) { return x0 + gLaidOut.rights[k] - kGap; };
  auto ends = [&](const char* text) {
    const EtxPieceInfo p = piece(text);
    return p.x + p.width;
  };
  EXPECT_EQ(piece("label").x, left(0));
  EXPECT_NEAR(ends("7.25"), right(0), 2);    // -7.25 in the General format
  EXPECT_NEAR(ends("0.25"), right(0), 2);
  EXPECT_NEAR(ends("right"), right(1), 2);   // a label right-aligned
  EXPECT_NEAR(ends("0.16667"), right(1), 2);
  const EtxPieceInfo centre = piece("centre");
  EXPECT_NEAR(centre.x + centre.width / 2, (left(2) + right(2)) / 2, 2);
  for (const std::string& narrow : {oursAt(1, 3), oursAt(2, 3)}) {
    const EtxPieceInfo p = piece(narrow);
    EXPECT_GE(p.x, left(3)) << narrow;
    EXPECT_NEAR(p.x + p.width, right(3), 2) << narrow;
  }
}

// Through the dispatcher: a compound file with a "Book" stream and no
// "WordDocument" is code 221, read into one formatted-text element.
class ExcelDispatch : public ImportTest {};

TEST_F(ExcelDispatch, AProtectedWorkbookIsRefusedThroughTheDispatcher) {
  TARVEX_REQUIRE_TOOL("/usr/bin/gsf");
  Biff b;
  b.bof(5).rec(0x002F, Biff::u16(0x1234) + Biff::u16(0xABCD)).font("Arial").xf(0, 0).eof();
  b.bof(16).row(0).label(0, 0, 0, "\x9A\x17\x3C").dbcell().eof();
  std::string book = b.bytes;
  book.resize(8192, '\0');
  std::filesystem::create_directories(dir_ / "packed");
  ASSERT_TRUE(writeFile(dir_ / "packed/Book", book));
  ASSERT_EQ(runTool({"/usr/bin/gsf", "createole", dir_ / "protected.xls", dir_ / "packed/Book"}).status, 0);
  ElsData* layer = newLayer(DOC_LAYER_EDIT, "protected.xls");
  Stream* s = openRead("protected.xls");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(EFL_ReadFile(layer, s, nullptr, nullptr), EFL_ERR_UNKNOWN);
  FLR_Close(s);
  EXPECT_TRUE(children(desc(layer)->root).empty());
}

TEST_F(ExcelDispatch, WorkbooksOpenThroughTheirBook) {
  TARVEX_REQUIRE_TOOL("/usr/bin/ssconvert");
  const std::string data = std::string(TARVEX_TEST_DATA) + "/excel/";
  ASSERT_EQ(runTool({"/usr/bin/ssconvert", "--export-type=Gnumeric_Excel:excel_biff7", data + "fruit.csv",
                     dir_ / "fruit.xls"})
                .status,
            0);
  ElsData* layer = newLayer(DOC_LAYER_EDIT, "fruit.xls");
  Stream* s = openRead("fruit.xls");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(EFL_ReadFile(layer, s, nullptr, nullptr), 0);
  FLR_Close(s);
  EXPECT_EQ(desc(layer)->formatCode1, EFC_EXCEL);
  ASSERT_EQ(children(desc(layer)->root).size(), 1u);
  EXPECT_EQ(children(desc(layer)->root)[0]->type, 26);
}

}  // namespace
}  // namespace tarvex::test
