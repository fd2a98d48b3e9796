// Fields and dates at TZ=UTC with the reader state's time taken from the
// platform's settable clock: the body reader's date words, date and time
// pictures, WordPerfect codes, page and symbol fields, private and unknown
// fields, and times beyond 2038.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "etx_tokens.h"
#include "tarvexplat/clock.h"
#include "reset_all.h"

namespace tarvex::test {
namespace {

// 2024-03-05 14:05:09 UTC, a Tuesday.
constexpr time_t kTuesday = 1709647509;

class EtxFields : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    savedTz_ = tz != nullptr ? tz : "";
    hadTz_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    plat_UseVirtualClock(0, 0, 0);
    if (hadTz_) setenv("TZ", savedTz_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  static std::string read(const std::string& rtf, time_t now) {
    plat_UseVirtualClock(1, 0, now);
    TokenSource* s = build(rtfTokens(rtf));
    std::string t = text(etx_SrcRoot(s));
    ETX_SrcDestroy(s);
    return t;
  }
  std::string savedTz_;
  bool hadTz_ = false;
};

std::string field(const std::string& instruction, const std::string& result = "old") {
  return "{\\field{\\*\\fldinst " + instruction + "}{\\fldrslt " + result + "}}";
}

TEST_F(EtxFields, DatesAndFieldsShowTheirText) {
  struct Case {
    std::string body;
    time_t now;
    std::string text;
  };
  const time_t y2001 = 981000000;   // 2001-02-01 04:00:00 UTC, a Thursday
  const time_t y2040 = 2209000000;  // 2039-12-31 ... beyond 32-bit seconds
  const std::vector<Case> cases = {
      {"\\chtime", kTuesday, "2:05nachmittags"},
      {"\\chdate", kTuesday, "03/05/124"},
      {"\\chdpa", kTuesday, "Dienstag, März 5, 2024"},
      {"\\chdpl", kTuesday, "Dienstag, März 5, 2024"},
      {field("TIME \\\\@ \"HH:mm\""), kTuesday, "2:5"},  // a picture's minutes are not padded
      {field("DATE \\\\@ \"dd.MM.yyyy\""), kTuesday, "05.03.2024"},
      {field("DATE \\\\@ \"d MMMM dddd\""), kTuesday, "5 März Dienstag"},
      {field("date \\\\@ \"MMM yy h:mm:ss AM/PM"), kTuesday, "Mär 124 14:5:09 nachmittags"},
      {field("TARVEXWPFTIME 5"), y2001, "101"},
      {field("TARVEXWPFTIME $1.%2.4 7"), y2001, " 1.02.2001 4"},
      {field("TARVEXWPF6TIME \\'0c\\'fa.\\'00\\'04\\'fa"), kTuesday, "3.5"},        // month number, day
      {field("TARVEXWPF6TIME \\'13\\'fa\\'26\\'fa"), kTuesday, "24nachmittags"},
      {field("DATE \\\\@ \"yyyy-MM-dd\""), y2040, "2040-01-01"},
      {field("PAGEREF bm"), kTuesday, "old"},   // not a page field: a letter follows PAGE
      {field("page"), kTuesday, ""},            // the page number, known after layout
      {field("UNKNOWN thing", "shown"), kTuesday, "shown"},
      {"{\\field\\fldpriv{\\*\\fldinst UNKNOWN}{\\fldrslt hidden}}", kTuesday, ""},
      {"{\\field{\\*\\fldinst}{\\fldrslt}}", kTuesday, ""},
      {"{\\field}", kTuesday, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(read("{\\rtf1 " + c.body + "}", c.now), c.text) << c.body;
}

TEST_F(EtxFields, TimeRunsArePieces) {
  plat_UseVirtualClock(1, 0, kTuesday);
  TokenSource* s = build(rtfTokens("{\\rtf1 \\chtime}"));
  std::vector<std::string> runs;
  for (void* r : objectsOf(etx_SrcRoot(s), 43)) runs.push_back(text(r));
  EXPECT_EQ(runs, (std::vector<std::string>{"2", ":", "05", "nachmittags"}));
  ETX_SrcDestroy(s);
}

TEST_F(EtxFields, SymbolFieldTakesItsFontAndSize) {
  plat_UseVirtualClock(1, 0, kTuesday);
  TokenSource* s = build(rtfTokens("{\\rtf1 " + field("SYMBOL 183 \\\\f \"Symbol\" \\\\s 10") + "}"));
  const std::vector<void*> runs = objectsOf(etx_SrcRoot(s), 43);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(text(runs[0]), "\u00B7");
  EtxCharInfo i{};
  ASSERT_EQ(etx_CharFormatInfo(etx_ObjAttributeObject(runs[0]), &i), 0);
  EXPECT_STREQ(i.face, "Symbol");
  EXPECT_EQ(i.size, 200);
  ETX_SrcDestroy(s);
}

}  // namespace
}  // namespace tarvex::test
