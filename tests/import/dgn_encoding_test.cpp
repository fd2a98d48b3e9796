// The DGN encodings: words, 32-bit integers in the file's word order, range
// values with the inverted sign bit, and VAX D-floating doubles both ways.
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "../../import/dgn/dgn_encoding.h"

namespace tarvex::test {
namespace {

using namespace tarvex::dgn;

TEST(DgnEncoding, IntegersAreStoredMostSignificantWordFirst) {
  uint8_t b[4];
  putUInt32(b, 0x12345678u);
  EXPECT_EQ(b[0], 0x34);
  EXPECT_EQ(b[1], 0x12);
  EXPECT_EQ(b[2], 0x78);
  EXPECT_EQ(b[3], 0x56);
  EXPECT_EQ(getUInt32(b), 0x12345678u);
  putInt32(b, -5);
  EXPECT_EQ(getInt32(b), -5);
}

TEST(DgnEncoding, RangeValuesDifferOnlyInTheSignBit) {
  uint8_t plain[4], range[4];
  putInt32(plain, -1);
  putRange(range, -1);
  EXPECT_EQ(getUInt32(plain) ^ getUInt32(range), 0x80000000u);
  EXPECT_EQ(getRange(range), -1);
  // Unsigned comparison of the stored values orders the signed values.
  uint8_t lo[4], hi[4];
  putRange(lo, -100);
  putRange(hi, 50);
  EXPECT_LT(getUInt32(lo), getUInt32(hi));
}

TEST(DgnEncoding, VaxOneAndZero) {
  const uint8_t one[8] = {0x80, 0x40, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(getDouble(one), 1.0);
  uint8_t b[8];
  putDouble(b, 1.0);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 8), std::vector<uint8_t>(one, one + 8));
  putDouble(b, 0.0);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 8), std::vector<uint8_t>(8, 0));
  // A VAX exponent of 0 is zero whatever the fraction holds.
  const uint8_t dirty[8] = {0x7F, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC};
  EXPECT_EQ(getDouble(dirty), 0.0);
}

TEST(DgnEncoding, VaxRoundTripsWithFiftyTwoFractionBits) {
  for (double v : {0.5, -2.5, 1e10, 1.0 / 3.0, -1e-30, 123456.789}) {
    uint8_t b[8];
    putDouble(b, v);
    EXPECT_EQ(getDouble(b), v) << v;
  }
}

TEST(DgnEncoding, VaxOutOfRangeValues) {
  uint8_t b[8];
  putDouble(b, 1e-300);  // below the VAX range: zero
  EXPECT_EQ(getDouble(b), 0.0);
  putDouble(b, std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(getDouble(b), 0.0);
  putDouble(b, -1e300);  // above it: the largest magnitude, sign kept
  EXPECT_LT(getDouble(b), -1e38);
  EXPECT_TRUE(std::isfinite(getDouble(b)));
}

}  // namespace
}  // namespace tarvex::test
