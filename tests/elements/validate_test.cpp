// Attribute checks: colours above 24 bits become white; measures in units an
// element cannot carry become 0 inches.
#include <gtest/gtest.h>

#include "tarvex07.h"

TEST(Validate, Colours) {
  EXPECT_EQ(EGF_ValidateRGB(0u), 0u);
  EXPECT_EQ(EGF_ValidateRGB(0x00FF8040u), 0x00FF8040u);
  EXPECT_EQ(EGF_ValidateRGB(0x00FFFFFFu), 0x00FFFFFFu);
  EXPECT_EQ(EGF_ValidateRGB(0x01000000u), 0x00FFFFFFu);
  EXPECT_EQ(EGF_ValidateRGB(0xFFFFFFFFu), 0x00FFFFFFu);
}

TEST(Validate, Measures) {
  struct Case {
    uint32_t unit;
    bool kept;
  };
  const Case cases[] = {{0, true},  {1, true},  {2, true},   {3, true},   {4, false},
                        {5, true},  {6, true},  {7, true},   {8, false},  {10, false},
                        {16, false}, {33, false}, {0xFFFFFFFFu, false}};
  for (const Case& c : cases) {
    Measurement m{};
    m.unit = c.unit;
    m.value = 2.5;
    const uint32_t answer = EGF_ValidateMEAS(&m);
    // Measurement is packed: copy the fields out before comparing.
    const uint32_t unit = m.unit;
    const double value = m.value;
    if (c.kept) {
      EXPECT_EQ(answer, c.unit) << c.unit;
      EXPECT_EQ(unit, c.unit) << c.unit;
      EXPECT_EQ(value, 2.5) << c.unit;
    } else {
      EXPECT_EQ(answer, 0u) << c.unit;
      EXPECT_EQ(unit, 1u) << c.unit;
      EXPECT_EQ(value, 0.0) << c.unit;
    }
  }
  EXPECT_EQ(EGF_ValidateMEAS(nullptr), 0u);
}
