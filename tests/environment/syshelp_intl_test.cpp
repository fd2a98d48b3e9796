// Numbers in the user's number format: separators and the leading-zero
// switch taken in place from the session preferences.
#include <cstring>
#include <string>

#include "tarvex02.h"
#include "text_fixture.h"

namespace {

// The tests edit the live session preferences through session_, so a conversion called after use()
// picks up the new separators without a reload. The copy in saved_ puts the preferences back
// afterwards, which keeps one test's format from leaking into the next.
class IntlTest : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    qel_ResetFrame();
    writeFile("TARVEX.INI", "");
    ASSERT_EQ(QEL_SetINIFilename(path("TARVEX.INI").c_str()), 0);
    session_ = static_cast<SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0));
    ASSERT_NE(session_, nullptr);
    saved_ = *session_;
  }
  void TearDown() override {
    // A failed assertion in SetUp leaves it early but TearDown still runs, so session_ can be null
    // here.
    if (session_) *session_ = saved_;
    qel_ResetFrame();
    TextTest::TearDown();
  }
  void use(const char* decimal, const char* thousands, int leadingZero) {
    std::snprintf(session_->decimalSeparator, sizeof session_->decimalSeparator, "%s", decimal);
    std::snprintf(session_->thousandsSeparator, sizeof session_->thousandsSeparator, "%s",
                  thousands);
    session_->runtime2 = leadingZero;
  }
  static std::string ftoa(double x, int decimals) {
    char out[128];
    // A null result becomes readable text, since building a std::string from null is undefined.
    return QEL_OS_ftoa_intl(out, sizeof out, x, decimals) ? out : "(null)";
  }
  static std::string ltoa(int32_t v) {
    char out[QEL_INTL_TEXT_SIZE];
    return QEL_OS_ltoa_intl(v, out, 10);
  }

  SessionPrefs* session_ = nullptr;
  SessionPrefs saved_{};
};

}  // namespace

TEST_F(IntlTest, GermanNumberFormat) {
  use(",", ".", 1);
  EXPECT_EQ(ftoa(1234.5, 2), "1.234,50");
  // 0.25 is exact in binary, so this is a true tie: it rounds away from zero to 3, where
  // half-to-even would give 2.
  EXPECT_EQ(ftoa(-1234567.25, 1), "-1.234.567,3");
  // Rounding carries into the integer part, so grouping has to follow it: 999.999 gains a fourth
  // digit and with it a separator.
  EXPECT_EQ(ftoa(999.999, 2), "1.000,00");
  EXPECT_EQ(ftoa(0.05, 2), "0,05");
  EXPECT_EQ(ftoa(123.0, 0), "123");
  EXPECT_EQ(ltoa(1234567), "1.234.567");
  EXPECT_EQ(ltoa(-123), "-123");
  EXPECT_EQ(ltoa(-123456), "-123.456");

  EXPECT_EQ(QEL_OS_atoi_intl("1.234.567"), 1234567);
  EXPECT_EQ(QEL_OS_atol_intl("-12.345"), -12345);
  double d = 0;
  EXPECT_DOUBLE_EQ(QEL_OS_atof_intl("1.234,5", &d), 1234.5);
  EXPECT_DOUBLE_EQ(d, 1234.5);
  EXPECT_EQ(QEL_OS_atoi_intl(""), 0);
}

TEST_F(IntlTest, NumbersRoundTripThroughText) {
  use(",", ".", 1);
  for (double x : {0.0, 1.5, -2.25, 1234.5, 98765.4321, -0.125, 1e9}) {
    const std::string text = ftoa(x, 4);
    double back = 0;
    QEL_OS_atof_intl(text.c_str(), &back);
    // Four decimals leave an error of at most half the last place, 0.00005.
    EXPECT_NEAR(back, x, 5e-5) << text;
  }
  // INT32_MIN has no positive int32_t counterpart, so plain negation would overflow.
  for (int32_t v : {0, 7, -999, 1000, 123456789, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(QEL_OS_atol_intl(ltoa(v).c_str()), v) << ltoa(v);
  }
}

TEST_F(IntlTest, LeadingZeroSwitchAndSeparatorsOfSeveralBytes) {
  use(",", "\xC2\xA0", 0);  // a no-break space between the groups
  EXPECT_EQ(ftoa(0.05, 2), ",05");
  EXPECT_EQ(ftoa(0.5, 1), "0,5");  // from 0.1 the integer zero always stands
  // The literals are split because a hex escape would take the following digits as part of itself.
  EXPECT_EQ(ftoa(1234567.0, 0), "1\xC2\xA0" "234\xC2\xA0" "567");
  EXPECT_EQ(QEL_OS_atoi_intl("1\xC2\xA0" "234"), 1234);
  use(".", "", 1);
  EXPECT_EQ(ltoa(1234567), "1234567");
  EXPECT_EQ(ftoa(0.05, 2), "0.05");
  use("", "'", 1);  // without a decimal separator "." stands
  EXPECT_EQ(ftoa(1234.5, 1), "1'234.5");
}

TEST_F(IntlTest, TypedValuesUseTheUserFormat) {
  use(",", ".", 1);
  uint8_t value[9] = {QEL_TV_DOUBLE};
  double d = 4321.125;
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  for (int i = 0; i < 8; ++i) value[1 + i] = static_cast<uint8_t>(bits >> (8 * i));
  char out[64];
  EXPECT_STREQ(QEL_OS_GENERICtoSTR(value, out, sizeof out), "4.321,13");
  // Low byte first: 0x10, 0x27 is 0x2710, or 10000.
  uint8_t word[3] = {QEL_TV_USHORT, 0x10, 0x27};
  EXPECT_STREQ(QEL_OS_GENERICtoSTR(word, out, sizeof out), "10.000");
  // The size counts the terminating zero, so 4 leaves three characters.
  EXPECT_STREQ(QEL_OS_GENERICtoSTR(value, out, 4), "4.3");  // cut to the size
}

TEST_F(IntlTest, MeasuredValueWithItsUnitName) {
  use(",", ".", 1);
  Measurement m{MPL_UNIT_INCH, 1234.5};
  // One tag byte, four for the unit, eight for the double, both low byte first.
  uint8_t value[13] = {QEL_TV_MEASURE};
  for (int i = 0; i < 4; ++i) value[1 + i] = static_cast<uint8_t>(m.unit >> (8 * i));
  uint64_t bits;
  std::memcpy(&bits, &m.value, 8);
  for (int i = 0; i < 8; ++i) value[5 + i] = static_cast<uint8_t>(bits >> (8 * i));
  char expected[128] = {};
  MPL_XlatMEAStoSTR(&m, expected);
  std::string want = std::string(expected) + " " + MPL_XlatUNITStoSTR(MPL_UNIT_INCH);
  char out[128];
  EXPECT_EQ(std::string(QEL_OS_GENERICtoSTR(value, out, sizeof out)), want);
  // The expected text comes from the library too, so this checks separately that the user's
  // separators reached it.
  EXPECT_NE(want.find("1.234,5"), std::string::npos) << want;
}
