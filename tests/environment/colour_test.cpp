// Colour tables: allocation by colour count, byte orders, shades, adding,
// ramps, nearest-colour search, grey tests, inversion, standard colours and
// combining two tables within a colour limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tarvex22.h"

namespace {

// Packs a colour in the table's byte order: blue in bits 0 to 7, red in 8 to 15, green in 16 to
// 23, with flags or'ed on top. Nothing is masked, so a component outside 0 to 255 would spill into
// its neighbours. The tests build both inputs and expected values with it; the flag they pass,
// 0x01000000, marks a colour that combining must keep.
uint32_t colourBgr(int blue, int red, int green, uint32_t flags = 0) {
  return static_cast<uint32_t>(blue) | (static_cast<uint32_t>(red) << 8) |
         (static_cast<uint32_t>(green) << 16) | flags;
}

// These undo colourBgr one component at a time. The masks drop the flag byte, and the int results
// let the luminance sum below be worked out in signed arithmetic.
int blueOf(uint32_t c) { return c & 0xFF; }
int redOf(uint32_t c) { return (c >> 8) & 0xFF; }
int greenOf(uint32_t c) { return (c >> 16) & 0xFF; }

// The count passed in only chooses the kind of table. Up to 256 gives an indexed table with a
// colour array; the three large counts give a 24-bit table without one.
TEST(Colour, AllocationByCount) {
  struct Case {
    int32_t count;
    int32_t bits;
    bool array;
  };
  // There is no depth between 1 and 8 bits: 2 colours still fit 1 bit, while 3 and 16 both go
  // straight to 8.
  for (Case c : {Case{0, 1, true}, Case{2, 1, true}, Case{3, 8, true}, Case{16, 8, true},
                 Case{256, 8, true}, Case{32768, 24, false}, Case{65536, 24, false},
                 Case{16777216, 24, false}}) {
    ColourTable* t = QEL_CLOR_Alloc(c.count);
    ASSERT_NE(t, nullptr) << c.count;
    EXPECT_EQ(t->bitsPerPixel, c.bits) << c.count;
    EXPECT_EQ(t->allocBits, c.bits);
    EXPECT_EQ(t->colours != nullptr, c.array);
    // Even a table asked for 2 colours has room for 256, so colours can be added past the
    // requested count.
    EXPECT_EQ(t->capacity, c.array ? 256 : 16777216);
    // A new table holds no colours whatever count was asked for. Tests that need a filled range
    // set colourCount themselves.
    EXPECT_EQ(t->colourCount, 0);
    EXPECT_EQ(t->changed, 1);
    EXPECT_EQ(t->refCount, 1);
    QEL_CLOR_Free(t);
  }
  // Above 256 only particular counts are accepted, not a range: 32767 fails where 32768 works, and
  // 70000 fails although 65536 and 16777216 work.
  for (int32_t refused : {257, 1000, 32767, 70000}) EXPECT_EQ(QEL_CLOR_Alloc(refused), nullptr) << refused;
}

TEST(Colour, ReferenceCounting) {
  ColourTable* t = QEL_CLOR_Alloc(16);
  // Stands in for a second owner. The first free then only lowers the count, so t may still be
  // read; after the second free it must not be touched.
  t->refCount = 2;
  QEL_CLOR_Free(t);
  EXPECT_EQ(t->refCount, 1);  // still alive
  QEL_CLOR_Free(t);
  EXPECT_EQ(QEL_CLOR_Free(nullptr), 0);
}

// The conversion leaves the lowest byte alone and swaps the two above it, so 0x123456 becomes
// 0x341256. Swapping again restores the value, apart from the top byte, which is cleared in both
// directions.
TEST(Colour, ByteOrders) {
  uint32_t c = 0x123456;  // bytes 86, 52, 18 from bit 0 up
  uint32_t q = QEL_CLOR_EGFtoQEL(c);
  EXPECT_EQ(q & 0xFF, 86u);
  EXPECT_EQ((q >> 8) & 0xFF, 18u);
  EXPECT_EQ((q >> 16) & 0xFF, 52u);
  EXPECT_EQ(QEL_CLOR_QELtoEGF(q), c);
  EXPECT_EQ(QEL_CLOR_EGFtoQEL(0xAB123456u), q);          // top byte becomes 0
  EXPECT_EQ(QEL_CLOR_QELtoEGF(q | 0xFF000000u), c);      // and is dropped
}

// The colour table's order under its second names: blue, red, green from
// bit 0 up.
TEST(Colour, SecondNamesOfTheByteOrders) {
  struct Case {
    uint32_t element;  // 0x00RRGGBB
    uint32_t table;    // blue | red << 8 | green << 16
  } cases[] = {
      {0x000000u, 0x000000u}, {0xFF0000u, 0x00FF00u}, {0x00FF00u, 0xFF0000u},
      {0x0000FFu, 0x0000FFu}, {0x123456u, 0x341256u}, {0xAB123456u, 0x341256u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QEL_CLOR_EGFtoSEL(c.element), c.table) << std::hex << c.element;
    EXPECT_EQ(QEL_CLOR_EGFtoSEL(c.element), QEL_CLOR_EGFtoQEL(c.element));
    // The way back can only return the low 24 bits: 0xAB123456 comes home as 0x123456.
    EXPECT_EQ(QEL_CLOR_SELtoEGF(c.table), c.element & 0xFFFFFFu) << std::hex << c.table;
  }
  // One function each under two names.
  EXPECT_EQ(reinterpret_cast<void*>(&QEL_CLOR_EGFtoSEL), reinterpret_cast<void*>(&QEL_CLOR_EGFtoQEL));
  EXPECT_EQ(reinterpret_cast<void*>(&QEL_CLOR_SELtoEGF), reinterpret_cast<void*>(&QEL_CLOR_QELtoEGF));
}

TEST(Colour, Shades) {
  // The second argument is a percentage, applied to each component and rounded down: 255 * 50 /
  // 100 gives 127. The flag byte is not carried into the result.
  uint32_t s = QEL_CLOR_GetShadeOf(colourBgr(64, 128, 255, 0x01000000u), 50);
  EXPECT_EQ(s, colourBgr(32, 64, 127));
  EXPECT_EQ(QEL_CLOR_GetShadeOf(colourBgr(200, 10, 0), 200), colourBgr(255, 20, 0));  // limited to a byte
}

TEST(Colour, AddingColours) {
  ColourTable* t = QEL_CLOR_Alloc(16);
  ASSERT_EQ(QEL_CLOR_AddUniqueColour(t, colourBgr(67, 128, 255)), 0);
  // Allocation and the first add leave this set, so it is cleared here to show which of the next
  // calls really alters the table.
  t->changed = 0;
  // Colours count as equal when their components agree after dropping the two lowest bits: 67 and
  // 64 both give 16, 255 and 252 both give 63. A match is reported as success, although nothing is
  // stored.
  EXPECT_EQ(QEL_CLOR_AddColour(t, colourBgr(64, 128, 252)), 0);
  EXPECT_EQ(t->colourCount, 1);  // the same in the upper six bits
  EXPECT_EQ(t->changed, 0);
  // 248 gives 62 in the upper six bits, not 63, so this colour is new. The return value is a
  // status and not an index: the colour lands at index 1, yet 0 comes back.
  EXPECT_EQ(QEL_CLOR_AddColour(t, colourBgr(64, 128, 248)), 0);
  EXPECT_EQ(t->colourCount, 2);
  EXPECT_EQ(t->colours[1], colourBgr(64, 128, 248));
  EXPECT_EQ(t->changed, 1);
  // Fakes a full table; the entries past the second were never set, and only the count matters to
  // the check.
  t->colourCount = 256;
  EXPECT_EQ(QEL_CLOR_AddUniqueColour(t, 1), -1);  // full
  EXPECT_EQ(QEL_CLOR_AddUniqueColour(nullptr, 1), -1);
  QEL_CLOR_Free(t);
  ColourTable* rgb = QEL_CLOR_Alloc(65536);
  EXPECT_EQ(QEL_CLOR_AddUniqueColour(rgb, 1), -1);  // no colour array
  QEL_CLOR_Free(rgb);
}

TEST(Colour, LinearGreyRampAndNearestByLuminance) {
  ColourTable* t = QEL_CLOR_Alloc(256);
  // The ramp fills as many entries as colourCount says, so the count has to be set before the
  // call.
  t->colourCount = 256;
  ASSERT_EQ(QEL_CLOR_SetContinuosColours(t, colourBgr(0, 0, 0), colourBgr(255, 255, 255), 1), 0);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(t->colours[i], colourBgr(i, i, i)) << i;
  // Kind 1 means that entry i is the grey i. The nearest-colour search can then use the luminance
  // itself as the index instead of comparing colours.
  EXPECT_EQ(t->greyKind, 1);
  // The weights 35, 74 and 145 add up to 254, the divisor, so a grey maps to itself: 77 gives
  // index 77. For blue 10, red 200, green 30 the sum is 19500, which gives index 76.
  for (uint32_t c : {colourBgr(10, 200, 30), colourBgr(255, 0, 0), colourBgr(0, 0, 255), colourBgr(77, 77, 77)})
    EXPECT_EQ(QEL_CLOR_GetNearestIndex(t, c),
              static_cast<int32_t>((blueOf(c) * 35 + redOf(c) * 74 + greenOf(c) * 145) / 254));
  QEL_CLOR_Free(t);
}

TEST(Colour, Ramps) {
  ColourTable* t = QEL_CLOR_Alloc(16);
  t->colourCount = 4;
  QEL_CLOR_SetContinuosColours(t, colourBgr(0, 0, 0), colourBgr(255, 255, 255), 0);
  // With the last argument 0 the steps shrink towards the end. After the first step 255 * 3 / 6
  // gives 127, after the second 255 * 5 / 6 gives 212, and the third reaches 255.
  const int expect[4] = {0, 127, 212, 255};  // steps 3, 2, 1 of 6
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t->colours[i], colourBgr(expect[i], expect[i], expect[i])) << i;
  // All four colours are grey, but entry i is not evenly spaced, so the table must not be marked
  // for lookup by luminance.
  EXPECT_EQ(t->greyKind, 0);
  // A ramp from a brighter to a darker colour, per component.
  QEL_CLOR_SetContinuosColours(t, colourBgr(200, 100, 0), colourBgr(20, 10, 30), 1);
  EXPECT_EQ(t->colours[0], colourBgr(200, 100, 0));
  // Four colours make three equal steps: blue falls by 180 / 3 = 60, red by 90 / 3 = 30, and green
  // rises by 30 / 3 = 10.
  EXPECT_EQ(t->colours[1], colourBgr(140, 70, 10));
  EXPECT_EQ(t->colours[3], colourBgr(20, 10, 30));
  // One colour leaves no step between the ends, so the usual division by count - 1 cannot apply.
  t->colourCount = 1;  // a single colour takes the first
  QEL_CLOR_SetContinuosColours(t, colourBgr(9, 8, 7), colourBgr(1, 2, 3), 1);
  EXPECT_EQ(t->colours[0], colourBgr(9, 8, 7));
  // More colours than the array's 256 entries: the call has to refuse before it writes.
  t->colourCount = 300;
  EXPECT_EQ(QEL_CLOR_SetContinuosColours(t, 0, 0, 1), -1);
  EXPECT_EQ(QEL_CLOR_SetContinuosColours(nullptr, 0, 0, 1), -1);
  QEL_CLOR_Free(t);
}

TEST(Colour, NearestTakesTheFirstSmallestDistance) {
  ColourTable* t = QEL_CLOR_Alloc(16);
  for (uint32_t c : {colourBgr(0, 10, 0), colourBgr(0, 14, 0), colourBgr(0, 12, 1), colourBgr(0, 10, 0)})
    QEL_CLOR_AddUniqueColour(t, c);
  // Kind 0 makes the search compare colours; with a grey kind set it would go by luminance.
  t->greyKind = 0;
  EXPECT_EQ(QEL_CLOR_GetNearestIndex(t, colourBgr(0, 12, 0)), 2);  // (0, 1, 0) halves to 0
  t->colourCount = 2;
  EXPECT_EQ(QEL_CLOR_GetNearestIndex(t, colourBgr(0, 12, 0)), 0);  // tie: the first wins
  // Red 15 is 1 away from entry 1 and 5 away from entry 0.
  EXPECT_EQ(QEL_CLOR_GetNearestIndex(t, colourBgr(0, 15, 0)), 1);
  t->colourCount = 0;
  // An empty table and an impossible count both answer 0, which looks the same as a match on entry
  // 0. Callers that care must check the count first. With 300 set, a real search would have found
  // entry 1.
  EXPECT_EQ(QEL_CLOR_GetNearestIndex(t, colourBgr(0, 15, 0)), 0);
  t->colourCount = 300;
  EXPECT_EQ(QEL_CLOR_GetNearestIndex(t, colourBgr(0, 15, 0)), 0);
  QEL_CLOR_Free(t);
}

// The test compares each entry with its own index: entry i equal to i is kind 1, entry i equal to
// count - 1 - i is kind 2.
TEST(Colour, GreyTest) {
  ColourTable* t = QEL_CLOR_Alloc(16);
  for (int i = 0; i < 3; ++i) QEL_CLOR_AddUniqueColour(t, colourBgr(i, i, i));
  QEL_CLOR_Test_Greyscale(t);
  EXPECT_EQ(t->greyKind, 1);
  for (int i = 0; i < 3; ++i) t->colours[i] = colourBgr(2 - i, 2 - i, 2 - i);
  QEL_CLOR_Test_Greyscale(t);
  EXPECT_EQ(t->greyKind, 2);
  t->colours[1] = colourBgr(1, 1, 0);
  QEL_CLOR_Test_Greyscale(t);
  // Since a failed test does not clear the kind, a caller who needs a fresh answer must reset it
  // beforehand, as is done below for the empty table.
  EXPECT_EQ(t->greyKind, 2);  // neither: left as it was
  t->colourCount = 0;
  t->greyKind = 0;
  QEL_CLOR_Test_Greyscale(t);
  EXPECT_EQ(t->greyKind, 1);  // no colours counts as ascending
  QEL_CLOR_Free(t);
}

TEST(Colour, InvertKeepsHueAndFlags) {
  ColourTable* t = QEL_CLOR_Alloc(16);
  QEL_CLOR_AddUniqueColour(t, colourBgr(255, 255, 255, 0x01000000u));
  QEL_CLOR_AddUniqueColour(t, colourBgr(0, 0, 0));
  // Set by hand, although white then black is no ascending ramp: inverting swaps kinds 1 and 2
  // without looking at the colours again.
  t->greyKind = 1;
  ASSERT_EQ(QEL_CLOR_Invert(t), 0);
  // Only the colour bits change; the keep flag in the top byte stays.
  EXPECT_EQ(t->colours[0], colourBgr(0, 0, 0, 0x01000000u));
  EXPECT_EQ(t->colours[1], colourBgr(255, 255, 255));
  EXPECT_EQ(t->greyKind, 2);
  EXPECT_EQ(t->inverted, 1);
  // A second inversion returns both marks to their first state, as inverted is toggled and not
  // just set.
  QEL_CLOR_Invert(t);
  EXPECT_EQ(t->greyKind, 1);
  EXPECT_EQ(t->inverted, 0);
  EXPECT_EQ(QEL_CLOR_Invert(nullptr), 0);
  QEL_CLOR_Free(t);
}

TEST(Colour, StandardColoursAndGreyDefault) {
  ColourTable* t = QEL_CLOR_Alloc(65536);  // no array yet: one is made
  QEL_CLOR_SetDefault(t, 1);
  ASSERT_NE(t->colours, nullptr);
  EXPECT_EQ(t->colourCount, 16);
  EXPECT_EQ(t->colours[0], colourBgr(0, 0, 0));
  EXPECT_EQ(t->colours[1], colourBgr(255, 0, 0));     // blue
  EXPECT_EQ(t->colours[3], colourBgr(0, 255, 0));     // red
  EXPECT_EQ(t->colours[7], colourBgr(192, 192, 192));
  EXPECT_EQ(t->colours[15], colourBgr(255, 255, 255));
  QEL_CLOR_Free(t);
  ColourTable* g = QEL_CLOR_Alloc(16);
  // The grey default fills colourCount entries, so four colours step by 255 / 3 = 85.
  g->colourCount = 4;
  QEL_CLOR_SetDefault(g, 2);
  EXPECT_EQ(g->colours[1], colourBgr(85, 85, 85));
  // The kind already in the table chooses the direction: 2 makes the same ramp run from white down
  // to black, and the kind is kept.
  g->greyKind = 2;
  QEL_CLOR_SetDefault(g, 2);
  EXPECT_EQ(g->colours[0], colourBgr(255, 255, 255));
  EXPECT_EQ(g->colours[3], colourBgr(0, 0, 0));
  EXPECT_EQ(g->greyKind, 2);
  QEL_CLOR_SetDefault(g, 7);  // other kinds change nothing
  EXPECT_EQ(g->colours[0], colourBgr(255, 255, 255));
  QEL_CLOR_Free(g);
}

TEST(Colour, Duplicates) {
  ColourTable* t = QEL_CLOR_Alloc(16);
  for (int i = 0; i < 5; ++i) QEL_CLOR_AddUniqueColour(t, colourBgr(i * 10, i, 3));
  // Arbitrary marks, there to show that these fields travel with the copy. The reference count
  // does not: the copy starts at 1 and is freed on its own.
  t->copiedValue1 = 7;
  t->copiedValue2 = 8;
  t->inverted = 1;
  ColourTable* d = QEL_CLOR_Copy(t);
  ASSERT_NE(d, nullptr);
  EXPECT_NE(d, t);
  EXPECT_EQ(d->refCount, 1);
  EXPECT_EQ(d->colourCount, 5);
  EXPECT_EQ(d->bitsPerPixel, 8);
  EXPECT_EQ(d->copiedValue1, 7);
  EXPECT_EQ(d->copiedValue2, 8);
  EXPECT_EQ(d->inverted, 1);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(d->colours[i], t->colours[i]);
  EXPECT_EQ(QEL_CLOR_Duplicate(nullptr), nullptr);
  QEL_CLOR_Free(d);
  QEL_CLOR_Free(t);
  ColourTable* rgb = QEL_CLOR_Alloc(65536);
  ColourTable* r2 = QEL_CLOR_Duplicate(rgb);
  ASSERT_NE(r2, nullptr);
  EXPECT_EQ(r2->bitsPerPixel, 24);
  EXPECT_EQ(r2->colours, nullptr);  // stays a true-colour table
  QEL_CLOR_Free(r2);
  QEL_CLOR_Free(rgb);
}

TEST(Colour, DefaultPaletteHoldsTheStandardColoursKeptForever) {
  ColourTable* t = QEL_CLOR_GetDefaultPalette();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->bitsPerPixel, 8);
  EXPECT_EQ(t->colourCount, 20);  // the standard colours are all among the twenty
  for (int i = 0; i < t->colourCount; ++i) EXPECT_EQ(t->colours[i] & 0x01000000u, 0x01000000u) << i;
  EXPECT_EQ(t->colours[0] & 0xFFFFFF, colourBgr(0, 0, 0));
  EXPECT_EQ(t->colours[19] & 0xFFFFFF, colourBgr(255, 255, 255));
  for (uint32_t c : {colourBgr(255, 0, 0), colourBgr(0, 0, 255), colourBgr(128, 0, 0), colourBgr(192, 192, 192),
                     colourBgr(128, 128, 128)}) {
    bool found = false;
    // The flag byte is masked off, as every entry here carries the keep flag and would otherwise
    // never equal a plain colour.
    for (int i = 0; i < t->colourCount; ++i) found |= (t->colours[i] & 0xFFFFFF) == c;
    EXPECT_TRUE(found) << std::hex << c;
  }
  // Combined with anything, these colours survive.
  ColourTable* other = QEL_CLOR_Alloc(256);
  for (int i = 0; i < 250; ++i) QEL_CLOR_AddUniqueColour(other, colourBgr(i, (i * 7) & 255, (i * 13) & 255));
  ColourTable* c = QEL_CLOR_Combine(t, other, 64);
  ASSERT_NE(c, nullptr);
  // The 20 flagged colours take their places first, which leaves 44 of the 64 for the unflagged
  // ones.
  EXPECT_EQ(c->colourCount, 64);
  int kept = 0;
  for (int i = 0; i < c->colourCount; ++i) kept += (c->colours[i] & 0x01000000u) ? 1 : 0;
  EXPECT_EQ(kept, 20);
  QEL_CLOR_Free(c);
  QEL_CLOR_Free(other);
  QEL_CLOR_Free(t);
}

// Two tables of 200 colours: 144 of b's are near twins of a's colours (ten
// of them flagged to be kept), the other 56 stand apart.
TEST(Colour, CombiningRemovesClosestColoursAndKeepsFlaggedOnes) {
  ColourTable* a = QEL_CLOR_Alloc(256);
  ColourTable* b = QEL_CLOR_Alloc(256);
  std::vector<uint32_t> aColours, flagged;
  for (int i = 0; i < 200; ++i) {
    // Ten blues, ten reds and two greens give 200 different colours. Steps of 24 and 100 keep them
    // apart even after the two lowest bits are dropped.
    uint32_t c = colourBgr((i % 10) * 24, ((i / 10) % 10) * 24, (i / 100) * 100);
    aColours.push_back(c);
    QEL_CLOR_AddUniqueColour(a, c);
  }
  for (int i = 0; i < 144; ++i) {
    // The highest blue is 216, so adding 4 never carries into red. It changes the upper six bits
    // by one, which makes the twin a close colour but not an equal one.
    uint32_t twin = aColours[i] + 4;  // blue 4 higher
    // True for i = 0, 14, 28 and so on up to 140, which is 11 twins.
    if (i % 14 == 0) {
      twin |= 0x01000000u;
      flagged.push_back(twin);
    }
    QEL_CLOR_AddUniqueColour(b, twin);
  }
  for (int k = 0; k < 56; ++k) QEL_CLOR_AddUniqueColour(b, colourBgr(252, (k % 8) * 32, 160 + (k / 8) * 12));
  ASSERT_EQ(a->colourCount, 200);
  ASSERT_EQ(b->colourCount, 200);
  ASSERT_EQ(flagged.size(), 11u);
  ColourTable* c = QEL_CLOR_Combine(a, b, 256);
  ASSERT_NE(c, nullptr);
  // Of 400 colours 144 must go. All 200 of a's and the 11 flagged twins stay, so 45 places remain
  // for b's 189 unflagged colours.
  EXPECT_EQ(c->colourCount, 256);
  EXPECT_EQ(c->bitsPerPixel, 8);
  EXPECT_EQ(c->changed, 1);
  std::vector<uint32_t> got(c->colours, c->colours + c->colourCount);
  for (uint32_t f : flagged) EXPECT_NE(std::find(got.begin(), got.end(), f), got.end()) << std::hex << f;
  for (uint32_t ac : aColours) EXPECT_NE(std::find(got.begin(), got.end(), ac), got.end()) << std::hex << ac;
  QEL_CLOR_Free(c);
  // Keeping the interleaved order: a's first, b's first, a's second ...
  ColourTable* small = QEL_CLOR_Combine(a, b, 300);
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->colours[0], aColours[0]);
  // b's first colour is also the first flagged one, since i = 0 passes the test for flagging.
  EXPECT_EQ(small->colours[1], flagged[0]);
  QEL_CLOR_Free(small);
  QEL_CLOR_Free(a);
  QEL_CLOR_Free(b);
}

TEST(Colour, CombiningEdgeCases) {
  ColourTable* empty = QEL_CLOR_Alloc(16);
  // With no colour on either side there is no result at all, not an empty table, so callers must
  // be ready for null. One filled table is enough, whether the other is empty or null.
  EXPECT_EQ(QEL_CLOR_Combine(empty, nullptr, 16), nullptr);
  EXPECT_EQ(QEL_CLOR_Combine(nullptr, nullptr, 16), nullptr);
  // Equal colours collapse to one.
  ColourTable* a = QEL_CLOR_Alloc(16);
  QEL_CLOR_AddUniqueColour(a, colourBgr(1, 2, 3));
  QEL_CLOR_AddUniqueColour(a, colourBgr(2, 3, 3));  // the same after dropping two bits
  ColourTable* c = QEL_CLOR_Combine(a, empty, 16);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->colourCount, 1);
  QEL_CLOR_Free(c);
  // A flagged twin makes the colour it matches permanent.
  ColourTable* b = QEL_CLOR_Alloc(16);
  QEL_CLOR_AddUniqueColour(b, colourBgr(1, 2, 3, 0x01000000u));
  c = QEL_CLOR_Combine(a, b, 16);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->colourCount, 1);
  // The flag came from b while the colour was already in a: merging equal colours must join their
  // flags, or the kept colour could be dropped by a later combination.
  EXPECT_EQ(c->colours[0] & 0x01000000u, 0x01000000u);
  QEL_CLOR_Free(c);
  // Flagged colours alone outnumbering the limit: the first ones are kept.
  ColourTable* f = QEL_CLOR_Alloc(16);
  // Blues 0, 40, 80, 120 and 160, all flagged. The limit outranks the flag: the first three
  // remain, so the last entry has blue 80.
  for (int i = 0; i < 5; ++i) QEL_CLOR_AddUniqueColour(f, colourBgr(i * 40, 0, 0, 0x01000000u));
  c = QEL_CLOR_Combine(f, nullptr, 3);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->colourCount, 3);
  EXPECT_EQ(c->colours[2], colourBgr(80, 0, 0, 0x01000000u));
  QEL_CLOR_Free(c);
  QEL_CLOR_Free(f);
  QEL_CLOR_Free(b);
  QEL_CLOR_Free(a);
  QEL_CLOR_Free(empty);
}

}  // namespace
