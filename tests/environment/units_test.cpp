// Units and measurement texts: conversions between every unit and resolution
// unit, areas and volumes, angles, dots at a map's resolution, custom units,
// unit names and the formatting of measures in the user's number format.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "tarvex02.h"
#include "tarvex22.h"
#include "tarvex_test.h"

namespace {

// The target unit travels in b with its value at 0, and the conversion fills that value in. With
// no map, dots count at 200 per inch. The return code must be 0 even where a test passes an
// unknown unit.
double unitsConv(double v, uint32_t from, uint32_t to, const MapRecord* map = nullptr) {
  Measurement a{from, v}, b{to, 0.0};
  EXPECT_EQ(MPL_XlatMEAStoMEAS(&a, &b, map), 0);
  return b.value;
}

// The tolerance is relative, with a fixed 1e-12 added so that it does not shrink to nothing when
// the wanted value is 0.
void expectClose(double got, double want) { EXPECT_NEAR(got, want, std::fabs(want) * 1e-12 + 1e-12); }

TEST(Units, Lengths) {
  expectClose(unitsConv(1, MPL_UNIT_INCH, MPL_UNIT_MM), 25.4);
  expectClose(unitsConv(72, MPL_UNIT_POINT, MPL_UNIT_INCH), 1.0);
  // 12 inches of 1440 twips each give 17280.
  expectClose(unitsConv(1, MPL_UNIT_FOOT, MPL_UNIT_TWIP), 17280.0);
  expectClose(unitsConv(3, MPL_UNIT_M, MPL_UNIT_CM), 300.0);
  expectClose(unitsConv(5, MPL_UNIT_MM, MPL_UNIT_MM), 5.0);
}

// Every pair of units, including dots and resolutions: converting there and
// back returns the value, and each length agrees with its size in millimetres.
TEST(Units, EveryUnitToEveryUnit) {
  const uint32_t units[] = {MPL_UNIT_DOTS, MPL_UNIT_INCH, MPL_UNIT_CM, MPL_UNIT_MM,
                            MPL_UNIT_M,    MPL_UNIT_FOOT, MPL_UNIT_POINT, MPL_UNIT_TWIP};
  // Runs parallel to units[], so both lists must keep the same order and length. The first entry
  // is one dot at the default 200 per inch, 0.127 mm.
  const double mm[] = {25.4 / 200.0, 25.4, 10.0, 1.0, 1000.0, 304.8, 25.4 / 72.0, 25.4 / 1440.0};
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) {
      double v = unitsConv(1.0, units[i], units[j]);
      EXPECT_NEAR(v, mm[i] / mm[j], mm[i] / mm[j] * 1e-9) << i << " -> " << j;
      EXPECT_NEAR(unitsConv(v, units[j], units[i]), 1.0, 1e-9) << i << " <-> " << j;
      // A resolution: dots per unit i as dots per unit j.
      if (i == 0 || j == 0 || i > 5 || j > 5) continue;
      // Only inch to foot (indexes 1 to 5) get here. A resolution scales inversely to a length:
      // 100 per inch is 100 * 10 / 25.4, about 39.37 per cm.
      Measurement r{units[i], 100.0}, s{units[j], 0};
      MPL_XlatRESNtoRESN(&r, &s, nullptr);
      EXPECT_NEAR(s.value, 100.0 * mm[j] / mm[i], 1e-9 * s.value) << "resolution " << i << " -> " << j;
    }
  Measurement dpi{MPL_UNIT_INCH, 300.0}, dpcm{MPL_UNIT_CM, 0};
  MPL_XlatRESNtoRESN(&dpi, &dpcm, nullptr);
  EXPECT_NEAR(dpcm.value, 118.11, 0.001);
}

TEST(Units, AreasAndVolumes) {
  // The target is given as plain cm. The area flag comes from the source, and the factor is
  // squared: 2 * 2.54 * 2.54 = 12.9032.
  Measurement a{MPL_UNIT_INCH | MPL_UNIT_AREA, 2.0}, b{MPL_UNIT_CM, 0};
  MPL_XlatMEAStoMEAS(&a, &b, nullptr);
  expectClose(b.value, 12.9032);
  EXPECT_EQ(uint32_t{b.unit}, MPL_UNIT_CM | MPL_UNIT_AREA);
  // For a volume the factor is cubed, so 10 mm per cm becomes 1000.
  Measurement v{MPL_UNIT_CM | MPL_UNIT_VOLUME, 1.0}, w{MPL_UNIT_MM, 0};
  MPL_XlatMEAStoMEAS(&v, &w, nullptr);
  expectClose(w.value, 1000.0);
  EXPECT_EQ(uint32_t{w.unit}, MPL_UNIT_MM | MPL_UNIT_VOLUME);
}

TEST(Units, DotsAtTheMapsResolution) {
  expectClose(unitsConv(100, MPL_UNIT_DOTS, MPL_UNIT_INCH), 0.5);
  MapRecord* m = MPL_AllocMap();
  // Sets 400 dots per inch, so the same 100 dots that made 0.5 inch without a map now make 0.25.
  MPL_SetElemMap(400, 400, 0, 0, m);
  expectClose(unitsConv(100, MPL_UNIT_DOTS, MPL_UNIT_INCH, m), 0.25);
  expectClose(unitsConv(1, MPL_UNIT_CM, MPL_UNIT_DOTS, m), 400.0 / 2.54);
  MPL_FreeMap(m);
}

TEST(Units, Angles) {
  // The expected figure lies about 1.9e-10 below pi, more than expectClose tolerates, so a more
  // exact constant in the conversion would fail here. The degrees expected below are 180 divided
  // by this same figure.
  expectClose(unitsConv(180, MPL_UNIT_DEGREE, MPL_UNIT_RADIAN), 3.1415926534);
  expectClose(unitsConv(180, MPL_UNIT_DEGREE, MPL_UNIT_DEGREE), 180.0);
  expectClose(unitsConv(1, MPL_UNIT_RADIAN, MPL_UNIT_DEGREE), 57.29577951654373);
  expectClose(unitsConv(1, MPL_UNIT_RADIAN, MPL_UNIT_CM), 57.29577951654373);  // anything but radians
  EXPECT_NEAR(unitsConv(1, MPL_UNIT_RADIAN | MPL_UNIT_AREA, MPL_UNIT_RADIAN), 1.0, 1e-9);
}

TEST(Units, UnknownCodesPassThrough) {
  // An unknown code on either side leaves the number unchanged and is not reported as an error,
  // since unitsConv also checks for a return of 0.
  expectClose(unitsConv(7, 12, MPL_UNIT_MM), 7.0);
  expectClose(unitsConv(7, MPL_UNIT_MM, 13), 7.0);
}

// Custom units live in the units preferences: 16-bit default unit, then three
// packed records of name, base unit and factor.
TEST(Units, CustomUnits) {
  auto* prefs = static_cast<uint8_t*>(CFG_GetDefaults(CFG_GROUP_UNITS, 0));
  if (!prefs) TARVEX_SKIP_MISSING("preference store");
  // The pointer leads into the live preferences, so the default unit and all three records (98
  // bytes) are kept and copied back at the end. The checks between are EXPECTs, which do not leave
  // the test early.
  uint8_t saved[2 + 3 * 32];
  std::memcpy(saved, prefs, sizeof saved);
  CustomUnit cu{};
  std::strcpy(cu.name, "Kette");
  cu.baseUnit = MPL_UNIT_MM;
  cu.factor = 2.5;
  // Offset 2 skips the 16-bit default unit and lands on the first record, the one MPL_UNIT_CUSTOM1
  // refers to.
  std::memcpy(prefs + 2, &cu, sizeof cu);
  // 2 * 2.5 mm = 5 mm = 0.5 cm.
  expectClose(unitsConv(2, MPL_UNIT_CUSTOM1, MPL_UNIT_CM), 0.5);
  expectClose(unitsConv(0.5, MPL_UNIT_CM, MPL_UNIT_CUSTOM1), 2.0);
  EXPECT_STREQ(MPL_XlatUNITStoSTR(MPL_UNIT_CUSTOM1), "Kette");
  EXPECT_EQ(MPL_XlatSTRtoUNITS("KETTE"), MPL_UNIT_CUSTOM1);
  std::memcpy(prefs, saved, sizeof saved);
}

TEST(Units, UnitNames) {
  EXPECT_STREQ(MPL_XlatUNITStoSTR(MPL_UNIT_CM), "cm");
  // The area or volume flag adds its own suffix to the name of the base unit.
  EXPECT_EQ(std::string(MPL_XlatUNITStoSTR(MPL_UNIT_CM | MPL_UNIT_AREA)), std::string("cm") + "˛");
  EXPECT_EQ(std::string(MPL_XlatUNITStoSTR(MPL_UNIT_MM | MPL_UNIT_VOLUME)), std::string("mm") + "ł");
  EXPECT_STREQ(MPL_XlatUNITStoSTR(MPL_UNIT_DOTS), "Punkte");
  EXPECT_STREQ(MPL_XlatUNITStoSTR(MPL_UNIT_TWIP), "Twips");
  EXPECT_STREQ(MPL_XlatUNITStoSTR(MPL_UNIT_RADIAN), "Rad");
  EXPECT_STREQ(MPL_XlatUNITStoSTR(12), "unbekannt");
  EXPECT_STREQ(MPL_XlatRESNtoSTR(1), "dpi");
  EXPECT_STREQ(MPL_XlatRESNtoSTR(3), "dpmm");
  EXPECT_STREQ(MPL_XlatRESNtoSTR(9), "unbekannt");
}

TEST(Units, UnitsFromTexts) {
  struct Case {
    const char* text;
    uint32_t unit;
  };
  // Case does not matter in these lookups. A result of 0 does not tell an unknown text from
  // "Punkte", as "furlong" and the empty text give it too.
  for (Case c : {Case{"inches", 1}, Case{"M", 4}, Case{"mm", 3}, Case{"Standard", 253}, Case{"furlong", 0},
                 Case{"Punkte", 0}, Case{"\"", 1}, Case{"feet", 5}, Case{"'", 5}, Case{"pts", 6},
                 Case{"Deg", 16}, Case{"rad", 17}, Case{"twips", 7}, Case{"CM", 2}, Case{"", 0}})
    EXPECT_EQ(MPL_XlatSTRtoUNITS(c.text), c.unit) << c.text;
  for (Case c : {Case{"DPI", 1}, Case{"dpcm", 2}, Case{"DPMM", 3}, Case{"dpm", 4}, Case{"dpft", 5},
                 Case{"dots", 1}})
    EXPECT_EQ(MPL_XlatSTRtoRESN(c.text), c.unit) << c.text;
}

TEST(Units, TrailingZerosAreCut) {
  struct Case {
    const char* in;
    const char* sep;
    const char* out;
  };
  // Zeros are cut only after the separator, which goes too once no decimals remain: "12,00"
  // becomes "12", but "120" stays. A bare ",000" still leaves a "0", a separator with nothing
  // behind it stays, and the separator may be several characters long.
  const Case cases[] = {{"12,50", ",", "12,5"}, {"12,00", ",", "12"},  {"0,50", ",", "0,5"},
                        {",500", ",", ",5"},    {",000", ",", "0"},    {"3.000", ".", "3"},
                        {"3.250", ".", "3.25"}, {"120", ".", "120"},   {"12,", ",", "12,"},
                        {"", ".", ""},          {"1.200,50", ",", "1.200,5"}, {"7 dec 00", " dec ", "7"}};
  for (const Case& c : cases) {
    char buf[32];
    // The trimming works in place, so it needs a writable copy of the literal.
    std::strcpy(buf, c.in);
    mpl_TrimMeasureText(buf, c.sep);
    EXPECT_STREQ(buf, c.out) << c.in;
  }
}

TEST(Units, FormattingInTheUserNumberFormat) {
  char out[81];
  Measurement m{MPL_UNIT_MM, 3.0};
  MPL_XlatMEAStoSTR(&m, out);
  auto* s = static_cast<SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0));
  if (!s) {
    EXPECT_STREQ(out, "3");  // built-in format: three decimals, "."
    TARVEX_SKIP_MISSING("preference store");
  }
  // The edits below go straight into the live session preferences, and the next formatting call
  // already follows them. The whole record is saved here to be put back at the end.
  SessionPrefs saved = *s;
  std::strcpy(s->decimalSeparator, ".");
  std::strcpy(s->thousandsSeparator, ",");
  s->decimalDigits = 3;
  MPL_XlatMEAStoSTR(&m, out);
  EXPECT_STREQ(out, "3");
  m.value = 3.25;
  MPL_XlatMEAStoSTR(&m, out);
  EXPECT_STREQ(out, "3.25");
  // A German number format.
  std::strcpy(s->decimalSeparator, ",");
  std::strcpy(s->thousandsSeparator, ".");
  s->decimalDigits = 2;
  // Two decimals give "12,50", from which the closing zero is cut; 12.00 loses its separator as
  // well.
  for (auto [v, text] : {std::pair{12.50, "12,5"}, std::pair{12.00, "12"}, std::pair{0.5, "0,5"}}) {
    m.value = v;
    MPL_XlatMEAStoSTR(&m, out);
    EXPECT_STREQ(out, text) << v;
  }
  Measurement parsed{};
  // Must run while "," is still the decimal separator. The text names no unit, so the one passed
  // in is used.
  MPL_XlatSTRtoMEAS("12,5", MPL_UNIT_CM, &parsed);
  EXPECT_EQ(uint32_t{parsed.unit}, MPL_UNIT_CM);
  EXPECT_DOUBLE_EQ(parsed.value, 12.5);
  *s = saved;
}

TEST(Units, BoundedParsing) {
  char text[81] = "5";
  Measurement m{};
  // The bounds are in dots, at 200 per inch without a map. 5 inches are 1000 dots, cut to 400,
  // which is 2 inches; the text buffer is rewritten to match.
  MPL_XlatSTRtoMEAS_Bounded(text, MPL_UNIT_INCH, &m, 0, 400, nullptr);  // 1000 dots
  EXPECT_EQ(uint32_t{m.unit}, MPL_UNIT_INCH);
  EXPECT_DOUBLE_EQ(m.value, 2.0);
  EXPECT_STREQ(text, "2");
  std::strcpy(text, "-1");
  // -1 inch is -200 dots, raised to the lower bound of 20, which is 0.1 inch.
  MPL_XlatSTRtoMEAS_Bounded(text, MPL_UNIT_INCH, &m, 20, 400, nullptr);
  EXPECT_DOUBLE_EQ(m.value, 0.1);
  std::strcpy(text, "1");
  // 1 inch is 200 dots, equal to the upper bound, which is inclusive, so value and text stay.
  MPL_XlatSTRtoMEAS_Bounded(text, MPL_UNIT_INCH, &m, 20, 200, nullptr);  // exactly on the bound
  EXPECT_DOUBLE_EQ(m.value, 1.0);
  EXPECT_STREQ(text, "1");
}

}  // namespace
