// Numbers as text and back, plain and in the user's number format; typed
// values; the rational approximation.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "text_fixture.h"

namespace {

// Compares formatted and parsed numbers with exact expected texts and values. The small wrappers
// own the output buffer and turn the call's answer into a std::string, with "(null)" marking a
// null answer so that a refused call can be compared as text too. Here the buffer is filled with X
// first, so characters after a missing terminator would spoil the comparison. The separator tests
// rest on the built-in format, and the typed-value test feeds raw bytes through the same
// formatting.
std::string ftoa(double x, int decimals, int size = 64) {
  char out[128];
  std::memset(out, 'X', sizeof out);
  return QEL_OS_ftoa(out, size, x, decimals) ? out : "(null)";
}

std::string ftoaIntl(double x, int decimals) {
  char out[128];
  return QEL_OS_ftoa_intl(out, sizeof out, x, decimals) ? out : "(null)";
}

// The call gets no buffer size, so the caller must supply QEL_INTL_TEXT_SIZE characters. The
// answer goes straight into a std::string and must not be null, even for a radix that cannot be
// used.
std::string ltoaIntl(int32_t v, int radix = 10) {
  char out[QEL_INTL_TEXT_SIZE];
  return QEL_OS_ltoa_intl(v, out, radix);
}

class NumbersTest : public TextTest {};

}  // namespace

TEST_F(NumbersTest, RealToText) {
  struct Case {
    double x;
    int decimals;
    const char* text;
  };
  // With decimals a half rounds up: 1.25 gives "1.3", where printf would give "1.2". With 0
  // decimals the fraction is cut off: 1.6 gives "1". A small nonzero value then keeps its point
  // ("0."), but an exact zero gives "0".
  const Case cases[] = {
      {1.25, 1, "1.3"},       {0.006, 2, "0.01"},     {-0.5, 1, "-0.5"},
      {1234.5, 0, "1234"},    {1.6, 0, "1"},          {0.05, 0, "0."},
      {-0.05, 0, "-0."},      {0.0, 2, "0.00"},       {0.0, 0, "0"},
      {3.14159, 3, "3.142"},  {0.5, 3, "0.500"},      {0.005, 1, "0.0"},
      {0.096, 1, "0.1"},      {123456.789, 2, "123456.79"},
      {1e20, 1, "100000000000000000000.0"},
      // The carry runs into earlier digits.
      {0.96, 1, "1.0"},       {9.96, 1, "10.0"},      {0.0996, 3, "0.100"},
      {199.995, 2, "200.00"}, {-0.96, 1, "-1.0"},     {0.0096, 3, "0.010"},
  };
  for (const auto& c : cases) EXPECT_EQ(ftoa(c.x, c.decimals), c.text) << c.x << " " << c.decimals;
}

TEST_F(NumbersTest, RealToTextArgumentsAndCut) {
  char out[8];
  // A null buffer, a size of 0 and negative decimals are refused with null.
  EXPECT_EQ(QEL_OS_ftoa(nullptr, 8, 1.0, 1), nullptr);
  EXPECT_EQ(QEL_OS_ftoa(out, 0, 1.0, 1), nullptr);
  EXPECT_EQ(QEL_OS_ftoa(out, 8, 1.0, -1), nullptr);
  EXPECT_EQ(ftoa(123456.789, 3, 6), "12345");  // cut at size - 1 characters
  // Size 1 has room for the terminator alone, so the result is empty but not null.
  EXPECT_EQ(ftoa(1.0, 2, 1), "");
}

TEST_F(NumbersTest, TextToNumber) {
  EXPECT_EQ(QEL_OS_atoi("  -42xyz"), -42);
  EXPECT_EQ(QEL_OS_atol("+17"), 17);
  EXPECT_EQ(QEL_OS_atoi("abc"), 0);
  EXPECT_EQ(QEL_OS_atoi(nullptr), 0);
  // A value beyond 32 bits stops at the largest int32_t instead of wrapping round.
  EXPECT_EQ(QEL_OS_atol("99999999999"), INT32_MAX);
  double d = 0;
  EXPECT_DOUBLE_EQ(QEL_OS_atof(" 2.5e3 mm", &d), 2500.0);
  EXPECT_DOUBLE_EQ(d, 2500.0);
  EXPECT_DOUBLE_EQ(QEL_OS_atof("none", &d), 0.0);
  // Only the first 100 characters count.
  std::string longText = std::string(99, ' ') + "12";
  // The 99 blanks and the "1" fill the 100 characters, so the "2" is dropped and the result is 1,
  // not 12.
  EXPECT_EQ(QEL_OS_atoi(longText.c_str()), 1);
}

TEST_F(NumbersTest, IntegersWithThousandsSeparator) {
  // The built-in number format: "." decimal, "," thousands.
  EXPECT_EQ(ltoaIntl(1234567), "1,234,567");
  // The sign does not count as a digit for the grouping, otherwise this would read "-,123".
  EXPECT_EQ(ltoaIntl(-123), "-123");
  EXPECT_EQ(ltoaIntl(-1234), "-1,234");
  EXPECT_EQ(ltoaIntl(0), "0");
  // The magnitude 2147483648 does not fit an int32_t, so simply negating the value would overflow.
  EXPECT_EQ(ltoaIntl(INT32_MIN), "-2,147,483,648");
  EXPECT_EQ(ltoaIntl(255, 16), "ff");
  EXPECT_EQ(ltoaIntl(-1, 16), "ff,fff,fff");  // other radices show the value unsigned
  EXPECT_EQ(ltoaIntl(5, 1), "");
  char out[QEL_INTL_TEXT_SIZE];
  EXPECT_STREQ(QEL_OS_itoa_intl(1000, out, 10), "1,000");
}

TEST_F(NumbersTest, UserFormatWithBuiltInSeparators) {
  EXPECT_EQ(ftoaIntl(1234.5, 2), "1,234.50");
  // Rounding comes before grouping: 999.96 becomes 1000.0, and the new fourth digit needs a
  // separator.
  EXPECT_EQ(ftoaIntl(999.96, 1), "1,000.0");
  EXPECT_EQ(ftoaIntl(-1234567.891, 1), "-1,234,567.9");
  EXPECT_EQ(ftoaIntl(0.5, 1), "0.5");
  // Below 0.1 the leading zero follows the leading-zero switch (off).
  EXPECT_EQ(ftoaIntl(0.05, 2), ".05");
  EXPECT_EQ(QEL_OS_atoi_intl("1,234"), 1234);
  double d = 0;
  EXPECT_DOUBLE_EQ(QEL_OS_atof_intl("1,234.5", &d), 1234.5);
  EXPECT_EQ(QEL_OS_atol_intl(""), 0);
  EXPECT_EQ(QEL_OS_atol_intl(nullptr), 0);
}

TEST_F(NumbersTest, TypedValues) {
  // Byte 0 is the type code and the value follows, least significant byte first. The array is
  // zeroed, so bytes a case leaves out count as 0; a case may list at most 16.
  auto text = [](std::initializer_list<int> bytes) {
    uint8_t value[16] = {};
    size_t i = 0;
    for (int b : bytes) value[i++] = static_cast<uint8_t>(b);
    char out[96];
    std::memset(out, 'X', sizeof out);
    QEL_OS_GENERICtoSTR(value, out, sizeof out);
    return std::string(out);
  };
  EXPECT_EQ(text({QEL_TV_SCHAR, 0xFF}), "-1");
  EXPECT_EQ(text({QEL_TV_UCHAR, 0xFF}), "255");
  // 0xFC18 is 64536 unsigned, and 64536 - 65536 = -1000.
  EXPECT_EQ(text({QEL_TV_SHORT, 0x18, 0xFC}), "-1,000");
  EXPECT_EQ(text({QEL_TV_USHORT, 0xFF, 0xFF}), "65,535");
  EXPECT_EQ(text({QEL_TV_INT, 0x40, 0x42, 0x0F, 0x00}), "1,000,000");
  EXPECT_EQ(text({QEL_TV_LONG, 0xFF, 0xFF, 0xFF, 0xFF}), "-1");
  // Unlike the other integer types here, this one is written without separators.
  EXPECT_EQ(text({QEL_TV_ULONG, 0xFF, 0xFF, 0xFF, 0xFF}), "4294967295");
  float f = 2.5f;
  uint32_t fb;
  std::memcpy(&fb, &f, 4);
  EXPECT_EQ(text({QEL_TV_FLOAT, int(fb & 0xFF), int((fb >> 8) & 0xFF), int((fb >> 16) & 0xFF),
                  int(fb >> 24)}),
            "2.50");
  double d = 1234.567;
  uint64_t db;
  std::memcpy(&db, &d, 8);
  // The array behind a named initializer_list lives as long as the name, so passing it on below is
  // valid.
  std::initializer_list<int> dbytes = {QEL_TV_DOUBLE,         int(db & 0xFF),
                                       int((db >> 8) & 0xFF),  int((db >> 16) & 0xFF),
                                       int((db >> 24) & 0xFF), int((db >> 32) & 0xFF),
                                       int((db >> 40) & 0xFF), int((db >> 48) & 0xFF),
                                       int(db >> 56)};
  EXPECT_EQ(text(dbytes), "1,234.57");
  // A message id: its text (2440 "Kein Dateiname angegeben.").
  EXPECT_EQ(text({QEL_TV_MSGID, 0x88, 0x09, 0, 0}), "Kein Dateiname angegeben.");
  // Type codes without a text form, here 0 and 12, give an empty string.
  EXPECT_EQ(text({0}), "");
  EXPECT_EQ(text({12, 1, 2}), "");
}

TEST_F(NumbersTest, RationalApproximation) {
  struct Case {
    double x;
    int32_t limit;
    int32_t numerator;
    int32_t denominator;
  };
  // The limit holds for numerator and denominator: 333/106 would be closer to pi, but 333 exceeds
  // 100, so 22/7 stays. A value whose whole part is over the limit gives 1/0, as 5000 does; 4096.5
  // still fits as 4096/1. The sign goes to the numerator.
  const Case cases[] = {
      {3.14159265, 100, 22, 7},   {0.5, 4096, 1, 2},        {5000.0, 4096, 1, 0},
      {3.14159265, 1000, 355, 113},
      {2.0, 4096, 2, 1},          {0.0, 4096, 0, 1},        {1.0 / 3.0, 4096, 1, 3},
      {-0.5, 4096, -1, 2},        {-3.14159265, 100, -22, 7}, {0.5, 0, 1, 0},
      {4096.5, 4096, 4096, 1},
  };
  for (const auto& c : cases) {
    int32_t n = 99, d = 99;
    EXPECT_EQ(QEL_MATH_DoubleToRational(c.x, &n, &d, c.limit), 0);
    EXPECT_EQ(n, c.numerator) << c.x << " / " << c.limit;
    EXPECT_EQ(d, c.denominator) << c.x << " / " << c.limit;
  }
  // Every answer fits the limit and is a convergent close to x.
  for (int i = 1; i < 2000; ++i) {
    double x = i * 0.0137;
    int32_t n, d;
    QEL_MATH_DoubleToRational(x, &n, &d, 4096);
    // The largest x is 1999 * 0.0137, about 27.4, well under the limit, so the 1/0 answer must not
    // occur. The assertion ends the test before d is used as a divisor.
    ASSERT_GT(d, 0);
    EXPECT_LE(n, 4096);
    EXPECT_LE(d, 4096);
    EXPECT_LT(std::fabs(static_cast<double>(n) / d - x), 1.0 / d) << x;
  }
  int32_t n, d;
  // NaN gets a valid fraction, 0/1, and not the 1/0 of values that are too large.
  QEL_MATH_DoubleToRational(NAN, &n, &d, 4096);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(d, 1);
}
