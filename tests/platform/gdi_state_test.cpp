// Raster operations, clip regions and the state of a context: every ROP2
// and the named ROP3 codes over all bit pairs, any ROP3 truth-table byte,
// XOR drawing undone by a second pass, regions and clipping of every kind
// of write, colours and modes, mapping modes and stretch modes.
#include <climits>

#include "gdi_draw_common.h"
#include "tarvexplat/textstate.h"

using namespace gdidraw;

namespace {

// Draws into small in-memory surfaces through GDI calls, then reads the pixels back and compares
// them with tables written out by hand. Most tests loop over such a table and build new surfaces
// or regions for each row, so that one row's drawing cannot affect the next. A surface starts out
// white, and several tests count on that for pixels they never write. The last two tests turn from
// single GDI calls to plat_SwapDrawState and plat_SwapTextState, and use the ordinary getters and
// SelectObject to see what was really set.
constexpr uint32_t kGdiStateWhite = 0xFFFFFF;

// Gives the value that Surface::at answers, with red in the high byte (0xRRGGBB), while bitRef
// gives a COLORREF, with red in the low byte. Black and white read the same in both orders, so the
// two can be mixed in truth tables; other colours cannot.
uint32_t bitColour(int bit) { return bit != 0 ? kGdiStateWhite : 0u; }
COLORREF bitRef(int bit) { return bit != 0 ? RGB(255, 255, 255) : RGB(0, 0, 0); }

}  // namespace

class GdiStateTest : public DrawTest {};

// Pixel k stands for one pair: the pen bit is k >> 1 and the destination bit is k & 1. For
// R2_MASKNOTPEN, "0100" says that only pair 1 (pen 0, destination 1) gives white, which is (NOT
// pen) AND destination.
TEST_F(GdiStateTest, EveryRop2GivesItsTruthTable) {
  // Results for (pen, destination) = 00, 01, 10, 11.
  struct Case {
    int rop;
    const char* table;
  } cases[] = {{R2_BLACK, "0000"},    {R2_NOTMERGEPEN, "1000"}, {R2_MASKNOTPEN, "0100"},
               {R2_NOTCOPYPEN, "1100"}, {R2_MASKPENNOT, "0010"}, {R2_NOT, "1010"},
               {R2_XORPEN, "0110"},   {R2_NOTMASKPEN, "1110"},  {R2_MASKPEN, "0001"},
               {R2_NOTXORPEN, "1001"}, {R2_NOP, "0101"},        {R2_MERGENOTPEN, "1101"},
               {R2_COPYPEN, "0011"},  {R2_MERGEPENNOT, "1011"}, {R2_MERGEPEN, "0111"},
               {R2_WHITE, "1111"}};
  for (const Case& c : cases) {
    Surface s(4, 1);
    for (int k = 0; k < 4; ++k) SetPixel(s.dc(), k, 0, bitRef(k & 1));
    // The answer is the previous mode, so this also checks that a new context starts in
    // R2_COPYPEN. The destination pixels are already in place by now.
    EXPECT_EQ(SetROP2(s.dc(), c.rop), R2_COPYPEN);
    for (int k = 0; k < 4; ++k) {
      Use pen(s.dc(), CreatePen(PS_SOLID, 1, bitRef(k >> 1)));
      MoveToEx(s.dc(), k, 0, nullptr);
      // LineTo leaves out its end point, so a line from k to k + 1 touches pixel k alone. If the
      // end were drawn, pixel k + 1 would be combined with two pens and its pair would be wrong.
      LineTo(s.dc(), k + 1, 0);
    }
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(s.at(k, 0), bitColour(c.table[k] - '0')) << "ROP2 " << c.rop << " pair " << k;
  }
}

// Black and white cannot show whether the operation works bit by bit or on whole colours. Here
// each channel has its own mixed bits: the result is 0xE2, 0x3B, 0xA9, so swapped channels would
// show too.
TEST_F(GdiStateTest, Rop2WorksOnEveryBitOfAColour) {
  Surface s(1, 1);
  SetPixel(s.dc(), 0, 0, RGB(0x12, 0x34, 0x56));
  SetROP2(s.dc(), R2_XORPEN);
  Use pen(s.dc(), CreatePen(PS_SOLID, 1, RGB(0xF0, 0x0F, 0xFF)));
  MoveToEx(s.dc(), 0, 0, nullptr);
  LineTo(s.dc(), 1, 0);
  EXPECT_EQ(GetPixel(s.dc(), 0, 0), RGB(0x12 ^ 0xF0, 0x34 ^ 0x0F, 0x56 ^ 0xFF));
}

// Source and destination both vary along the row, so a single four-pixel blit covers all pairs.
// MERGEPAINT is (NOT source) OR destination, hence "1101": only source 1 over destination 0 gives
// black.
TEST_F(GdiStateTest, NamedBlitCodesGiveTheirTruthTables) {
  // Results for (source, destination) = 00, 01, 10, 11.
  struct Case {
    DWORD rop;
    const char* table;
  } cases[] = {{SRCCOPY, "0011"},   {SRCAND, "0001"},     {SRCPAINT, "0111"}, {SRCINVERT, "0110"},
               {NOTSRCCOPY, "1100"}, {MERGEPAINT, "1101"}, {BLACKNESS, "0000"}, {WHITENESS, "1111"},
               {SRCERASE, "0010"},  {NOTSRCERASE, "1000"}, {DSTINVERT, "1010"}};
  for (const Case& c : cases) {
    Surface src(4, 1), dst(4, 1);
    for (int k = 0; k < 4; ++k) {
      SetPixel(src.dc(), k, 0, bitRef(k >> 1));
      SetPixel(dst.dc(), k, 0, bitRef(k & 1));
    }
    ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 4, 1, src.dc(), 0, 0, c.rop));
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(dst.at(k, 0), bitColour(c.table[k] - '0')) << std::hex << c.rop << " pair " << k;
  }
}

// A solid brush has one colour, so the pattern bit can change only from one brush to the next.
// That is why each pair gets its own one-pixel PatBlt instead of one blit across the row.
TEST_F(GdiStateTest, PatternBlitCodesGiveTheirTruthTables) {
  // Results for (pattern, destination) = 00, 01, 10, 11.
  struct Case {
    DWORD rop;
    const char* table;
  } cases[] = {{PATCOPY, "0011"}, {PATINVERT, "0110"}, {DSTINVERT, "1010"}, {BLACKNESS, "0000"}};
  for (const Case& c : cases) {
    Surface dst(4, 1);
    for (int k = 0; k < 4; ++k) SetPixel(dst.dc(), k, 0, bitRef(k & 1));
    for (int k = 0; k < 4; ++k) {
      Use brush(dst.dc(), CreateSolidBrush(bitRef(k >> 1)));
      ASSERT_TRUE(PatBlt(dst.dc(), k, 0, 1, 1, c.rop));
    }
    for (int k = 0; k < 4; ++k)
      EXPECT_EQ(dst.at(k, 0), bitColour(c.table[k] - '0')) << std::hex << c.rop << " pair " << k;
  }
  Surface dst(1, 1);
  // SRCCOPY's result depends on a source, which PatBlt has no parameter for, so the call has to
  // fail rather than draw something.
  EXPECT_FALSE(PatBlt(dst.dc(), 0, 0, 1, 1, SRCCOPY)) << "a pattern blit has no source";
}

// Runs all 256 operations on eight pixels each. SRCCOPY's byte 0xCC has bits 2, 3, 6 and 7 set,
// and those are exactly the pixels whose source bit is 1.
TEST_F(GdiStateTest, AnyTruthTableByteIsItsOwnRop3) {
  // Pixel k holds pattern, source and destination bits (k >> 2, k >> 1, k) & 1;
  // the result is bit k of the byte.
  for (unsigned byte = 0; byte < 256; ++byte) {
    Surface src(8, 1), dst(8, 1);
    for (int k = 0; k < 8; ++k) {
      SetPixel(src.dc(), k, 0, bitRef((k >> 1) & 1));
      SetPixel(dst.dc(), k, 0, bitRef(k & 1));
    }
    // The truth table sits in bits 16 to 23 of a ROP3 code. The low word, which the named codes
    // fill in, stays zero here, so the blit has to work from the byte alone.
    const DWORD rop = byte << 16;
    for (int k = 0; k < 8; ++k) {
      Use brush(dst.dc(), CreateSolidBrush(bitRef((k >> 2) & 1)));
      // The brush changes with k, so the blit goes pixel by pixel, with source and destination at
      // the same x.
      ASSERT_TRUE(BitBlt(dst.dc(), k, 0, 1, 1, src.dc(), k, 0, rop));
    }
    for (int k = 0; k < 8; ++k)
      ASSERT_EQ(dst.at(k, 0), bitColour((byte >> k) & 1)) << "byte " << byte << " pixel " << k;
  }
}

// All three modes undo themselves: D ^ P ^ P is D, the same holds with the result inverted each
// time, and NOT twice is D. The picture therefore comes back if both passes touch the same pixels,
// including where a wide pen meets the fill.
TEST_F(GdiStateTest, XorShapesDrawnTwiceRestoreEveryPixel) {
  struct Case {
    int rop;
    int penWidth;
    bool filled;
  } cases[] = {{R2_XORPEN, 2, false}, {R2_XORPEN, 2, true}, {R2_NOTXORPEN, 2, false},
               {R2_NOTXORPEN, 1, true}, {R2_NOT, 3, true}};
  for (const Case& c : cases) {
    Surface s(24, 20);
    // Each pixel gets a colour from its position, so that a misplaced or missed write shows. x *
    // 10 reaches 230 and y * 12 reaches 228, which fit a byte; x * y can reach 437 and has to be
    // masked.
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 24; ++x) SetPixel(s.dc(), x, y, RGB(x * 10, y * 12, (x * y) & 255));
    std::vector<uint32_t> before;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 24; ++x) before.push_back(s.at(x, y));
    SetROP2(s.dc(), c.rop);
    Use pen(s.dc(), CreatePen(PS_SOLID, c.penWidth, RGB(0x5A, 0xC3, 0x0F)));
    // The two arms have different handle types, so one is cast to HGDIOBJ to give the conditional
    // a common type. NULL_BRUSH leaves the inside unpainted, so those cases test the outline
    // alone.
    Use brush(s.dc(), c.filled ? static_cast<HGDIOBJ>(CreateSolidBrush(RGB(1, 2, 3)))
                               : GetStockObject(NULL_BRUSH));
    Rectangle(s.dc(), 3, 4, 17, 15);
    bool changed = false;
    // i counts row by row, in the order in which before was filled, so before[i] is the pixel at
    // (x, y).
    for (int y = 0, i = 0; y < 20; ++y)
      for (int x = 0; x < 24; ++x, ++i) changed |= s.at(x, y) != before[static_cast<size_t>(i)];
    // Without this check, a Rectangle that drew nothing would pass the comparison below.
    EXPECT_TRUE(changed);
    Rectangle(s.dc(), 3, 4, 17, 15);
    for (int y = 0, i = 0; y < 20; ++y)
      for (int x = 0; x < 24; ++x, ++i)
        ASSERT_EQ(s.at(x, y), before[static_cast<size_t>(i)]) << "rop " << c.rop << " at " << x << "," << y;
  }
}

// Right and bottom edges are outside a region: the rectangle (1, 1, 4, 3) holds x 1 to 3 and y 1
// to 2. For the same reason the triangle has four pixels in row 0 and none in row 4.
TEST_F(GdiStateTest, RegionsHoldTheirPixels) {
  // CreateEllipticRgn(0, 0, 5, 5) and a polygon region, row by row.
  struct Case {
    // A function instead of a handle, so that each region is created when its case runs and
    // deleted at the end of that same case.
    HRGN (*make)();
    std::vector<std::string> rows;
  } cases[] = {
      {[] { return CreateEllipticRgn(0, 0, 5, 5); }, {".###.", "#####", "#####", "#####", ".###."}},
      {[] { return CreateRectRgn(1, 1, 4, 3); }, {".....", ".###.", ".###.", ".....", "....."}},
      {[] {
         const POINT tri[] = {{0, 0}, {4, 0}, {0, 4}};
         return CreatePolygonRgn(tri, 3, ALTERNATE);
       },
       {"####.", "###..", "##...", "#....", "....."}},
  };
  for (const Case& c : cases) {
    HRGN r = c.make();
    std::vector<std::string> rows;
    for (int y = 0; y < 5; ++y) {
      std::string row;
      for (int x = 0; x < 5; ++x) row += PtInRegion(r, x, y) ? '#' : '.';
      rows.push_back(row);
    }
    EXPECT_EQ(joined(rows), joined(c.rows));
    DeleteObject(r);
  }
}

TEST_F(GdiStateTest, UprightRectanglePolygonsCoverWhatEveryPolygonDoes) {
  // An upright rectangle given as a polygon, in any order, closed or not,
  // against the same outline with an extra point halfway along each side
  // (which no rectangle rule applies to) and against its box.
  struct Case {
    std::vector<POINT> ring;
    RECT box;  // empty: no pixels
  } cases[] = {
      {{{1, 1}, {4, 1}, {4, 3}, {1, 3}}, {1, 1, 4, 3}},
      {{{1, 1}, {1, 3}, {4, 3}, {4, 1}}, {1, 1, 4, 3}},
      {{{4, 3}, {1, 3}, {1, 1}, {4, 1}, {4, 3}}, {1, 1, 4, 3}},
      {{{4, 1}, {4, 3}, {1, 3}, {1, 1}, {4, 1}}, {1, 1, 4, 3}},
      {{{2, 0}, {2, 0}, {2, 5}, {2, 5}}, {0, 0, 0, 0}},
      {{{0, 2}, {5, 2}, {5, 2}, {0, 2}}, {0, 0, 0, 0}},
      {{{-100000, -100000}, {100000, -100000}, {100000, 100000}, {-100000, 100000}}, {-100000, -32768, 100000, 32768}},
      {{{-7, 40000}, {9, 40000}, {9, 50000}, {-7, 50000}}, {0, 0, 0, 0}},
  };
  // The outline encloses its inside just once, so both fill modes have to give the same region.
  for (int mode : {ALTERNATE, WINDING}) {
    for (const Case& c : cases) {
      const std::vector<POINT>& ring = c.ring;
      std::vector<POINT> halves;
      // Only the first four points are read, even where a fifth closes the ring; the remainder by
      // 4 leads the last side back to the first point.
      for (size_t i = 0; i < 4; ++i) {
        const POINT& p = ring[i];
        const POINT& q = ring[(i + 1) % 4];
        halves.push_back(p);
        // On an upright side one coordinate is equal at both ends and halves exactly. Rounding the
        // other one only slides the point along the side: (1, 1) to (4, 1) gives (2, 1). The
        // outline is therefore unchanged.
        halves.push_back(POINT{(p.x + q.x) / 2, (p.y + q.y) / 2});
      }
      HRGN fast = CreatePolygonRgn(ring.data(), static_cast<int>(ring.size()), mode);
      HRGN general = CreatePolygonRgn(halves.data(), static_cast<int>(halves.size()), mode);
      RECT box{};
      const int kind = GetRgnBox(fast, &box);
      // An expected box without width marks a case with no pixels. Two of these rings are flat;
      // the third lies at rows 40000 to 50000, beyond the last row a polygon region can hold. The
      // huge square loses rows in the same way but keeps its full width.
      if (c.box.right > c.box.left) {
        EXPECT_EQ(kind, SIMPLEREGION) << ring[0].x << "," << ring[0].y;
        EXPECT_EQ(box.left, c.box.left);
        EXPECT_EQ(box.top, c.box.top);
        EXPECT_EQ(box.right, c.box.right);
        EXPECT_EQ(box.bottom, c.box.bottom);
      } else {
        EXPECT_EQ(kind, NULLREGION) << ring[0].x << "," << ring[0].y;
      }
      EXPECT_TRUE(EqualRgn(fast, general)) << ring[0].x << "," << ring[0].y << " mode " << mode;
      DeleteObject(fast);
      DeleteObject(general);
    }
  }
}

// The squares have 16 pixels each and share 4, so OR holds 16 + 16 - 4 = 28, XOR 24 and DIFF 12.
// DIFF is an L shape that still touches all four sides of the first square, hence its unchanged
// box.
TEST_F(GdiStateTest, CombineRgnSetOperations) {
  struct Case {
    int mode;
    int kind;
    RECT box;
    int inside;  // pixels in the result over 0..9 x 0..9
  } cases[] = {{RGN_AND, SIMPLEREGION, {2, 2, 4, 4}, 4},    {RGN_OR, COMPLEXREGION, {0, 0, 6, 6}, 28},
               {RGN_XOR, COMPLEXREGION, {0, 0, 6, 6}, 24},  {RGN_DIFF, COMPLEXREGION, {0, 0, 4, 4}, 12},
               {RGN_COPY, SIMPLEREGION, {0, 0, 4, 4}, 16}};
  for (const Case& c : cases) {
    // CombineRgn writes into an existing region, so d has to be created first, empty. RGN_COPY
    // takes the first region and ignores b.
    HRGN a = CreateRectRgn(0, 0, 4, 4), b = CreateRectRgn(2, 2, 6, 6), d = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(CombineRgn(d, a, b, c.mode), c.kind) << c.mode;
    RECT box{};
    GetRgnBox(d, &box);
    EXPECT_EQ(box.left, c.box.left);
    EXPECT_EQ(box.top, c.box.top);
    EXPECT_EQ(box.right, c.box.right);
    EXPECT_EQ(box.bottom, c.box.bottom);
    int n = 0;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) n += PtInRegion(d, x, y) ? 1 : 0;
    EXPECT_EQ(n, c.inside) << c.mode;
    for (HRGN r : {a, b, d}) DeleteObject(r);
  }
}

TEST_F(GdiStateTest, NothingIsWrittenOutsideTheClip) {
  // The star's edges cross, and ALTERNATE leaves out the middle, which is enclosed twice. That
  // gives a clip with a hole, where one span per row is not enough.
  HRGN (*clips[])() = {
      [] { return CreateRectRgn(5, 6, 30, 25); },
      [] { return CreateEllipticRgn(3, 2, 37, 29); },
      [] {
        const POINT star[] = {{20, 1}, {27, 28}, {4, 10}, {36, 10}, {13, 28}};
        return CreatePolygonRgn(star, 5, ALTERNATE);
      },
  };
  for (auto make : clips) {
    Surface s(40, 30);
    HRGN clip = make();
    // With no clip selected the call answers 0 and must leave the region passed to it alone,
    // because clip is selected on the next line.
    EXPECT_EQ(GetClipRgn(s.dc(), clip), 0) << "no clip yet";
    EXPECT_NE(SelectClipRgn(s.dc(), clip), ERROR);
    HRGN back = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetClipRgn(s.dc(), back), 1);
    EXPECT_TRUE(EqualRgn(back, clip));
    {
      Use pen(s.dc(), CreatePen(PS_SOLID, 3, RGB(0, 0, 0)));
      Use brush(s.dc(), CreateSolidBrush(RGB(0, 0, 0)));
      // Every call from here to the end of the block draws in black and most reach past the clip
      // or the surface, so the expected picture does not depend on their order.
      RECT all{-100, -100, 100, 100};
      FillRect(s.dc(), &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
      Ellipse(s.dc(), -10, -10, 50, 50);
      const POINT tri[] = {{-50, -50}, {90, 0}, {0, 90}};
      Polygon(s.dc(), tri, 3);
      // The distance between these ends does not fit in an int, so the line has to be clipped
      // without computing it in 32 bits.
      MoveToEx(s.dc(), INT_MIN, INT_MIN, nullptr);
      LineTo(s.dc(), INT_MAX, INT_MAX);
      for (int y = 0; y < 30; ++y) SetPixel(s.dc(), y, y, RGB(0, 0, 0));
      Surface src(40, 30);
      // A new surface is white, so without this the two blits below would turn the inside of the
      // clip white again.
      PatBlt(src.dc(), 0, 0, 40, 30, BLACKNESS);
      BitBlt(s.dc(), 0, 0, 40, 30, src.dc(), 0, 0, SRCCOPY);
      StretchBlt(s.dc(), 0, 0, 40, 30, src.dc(), 0, 0, 20, 15, SRCCOPY);
    }
    int inside = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) {
        const bool in = PtInRegion(clip, x, y) != FALSE;
        inside += in ? 1 : 0;
        ASSERT_EQ(s.at(x, y), in ? 0u : kGdiStateWhite) << x << "," << y;
      }
    // Guards against a clip that is nearly empty, for which the pixel comparison would prove
    // little. The rectangle alone holds 25 * 19 = 475 pixels.
    EXPECT_GT(inside, 100);
    // A null region removes the clip. What remains is the whole surface, a single rectangle, and
    // GetClipRgn goes back to answering 0.
    EXPECT_EQ(SelectClipRgn(s.dc(), nullptr), SIMPLEREGION);
    EXPECT_EQ(GetClipRgn(s.dc(), back), 0);
    DeleteObject(back);
    DeleteObject(clip);
  }
}

// None of the initial values is 0, so a setter's 0 can only mean refusal. The values set in the
// loop stay in force: the RestoreDC check further down expects the R2_XORPEN left by it.
TEST_F(GdiStateTest, SettersAnswerThePreviousValue) {
  Surface s(2, 2);
  HDC dc = s.dc();
  struct Case {
    const char* name;
    int (*set)(HDC, int);
    int (*get)(HDC);
    int initial, value;
  } cases[] = {{"bk mode", SetBkMode, GetBkMode, OPAQUE, TRANSPARENT},
               {"rop2", SetROP2, GetROP2, R2_COPYPEN, R2_XORPEN},
               {"fill", SetPolyFillMode, GetPolyFillMode, ALTERNATE, WINDING},
               {"stretch", SetStretchBltMode, GetStretchBltMode, BLACKONWHITE, HALFTONE},
               {"map", SetMapMode, GetMapMode, MM_TEXT, MM_ANISOTROPIC}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.get(dc), c.initial) << c.name;
    EXPECT_EQ(c.set(dc, c.value), c.initial) << c.name;
    EXPECT_EQ(c.get(dc), c.value) << c.name;
    EXPECT_EQ(c.set(dc, 9999), 0) << c.name << ": a bad value is refused";
    EXPECT_EQ(c.get(dc), c.value) << c.name;
  }
  EXPECT_EQ(SetBkColor(dc, RGB(1, 2, 3)), RGB(255, 255, 255));
  EXPECT_EQ(GetBkColor(dc), RGB(1, 2, 3));
  EXPECT_EQ(SetTextColor(dc, RGB(4, 5, 6)), RGB(0, 0, 0));
  EXPECT_EQ(GetTextColor(dc), RGB(4, 5, 6));
  POINT old{};
  EXPECT_TRUE(SetBrushOrgEx(dc, 3, 5, &old));
  EXPECT_EQ(old.x, 0);
  POINT org{};
  GetBrushOrgEx(dc, &org);
  EXPECT_EQ(org.x, 3);
  EXPECT_EQ(org.y, 5);
  // SaveDC / RestoreDC bring back what was saved.
  const int depth = SaveDC(dc);
  EXPECT_EQ(depth, 1);
  SetBkColor(dc, RGB(9, 9, 9));
  SetROP2(dc, R2_NOT);
  // -1 means the most recently saved state, and restoring takes it off the stack. The second
  // RestoreDC below therefore finds nothing to restore.
  EXPECT_TRUE(RestoreDC(dc, -1));
  EXPECT_EQ(GetBkColor(dc), RGB(1, 2, 3));
  EXPECT_EQ(GetROP2(dc), R2_XORPEN);
  EXPECT_FALSE(RestoreDC(dc, -1));
  EXPECT_EQ(GetBkMode(reinterpret_cast<HDC>(0x1230)), 0) << "a bad handle";
}

TEST_F(GdiStateTest, TheHighByteOfAColourIsIgnored) {
  Surface s(3, 1);
  struct Case {
    COLORREF in;
    COLORREF out;
  } cases[] = {{RGB(10, 20, 30) | 0x02000000u, RGB(10, 20, 30)},
               {RGB(200, 0, 1) | 0x01000000u, RGB(200, 0, 1)},
               {RGB(7, 8, 9), RGB(7, 8, 9)}};
  int x = 0;
  for (const Case& c : cases) {
    EXPECT_EQ(SetPixel(s.dc(), x, 0, c.in), c.out);
    EXPECT_EQ(GetPixel(s.dc(), x, 0), c.out);
    ++x;
  }
  // The same rule for a brush colour. Pixel 0 holds RGB(10, 20, 30) at this point, so the read
  // below cannot pass unless PatBlt wrote it.
  Use brush(s.dc(), CreateSolidBrush(RGB(1, 1, 1) | 0x02000000u));
  PatBlt(s.dc(), 0, 0, 1, 1, PATCOPY);
  EXPECT_EQ(GetPixel(s.dc(), 0, 0), RGB(1, 1, 1));
}

// A device coordinate is (logical - window origin) * viewport extent / window extent + viewport
// origin. In the third case x is 40 * 50 / 100 = 20 and y is 20 * -50 / 100 + 50 = 40. The last
// case shows that the division rounds to the nearest value.
TEST_F(GdiStateTest, MappingModesMoveAndScalePoints) {
  Surface s(100, 100);
  HDC dc = s.dc();
  struct Case {
    int mode;
    POINT wOrg, vOrg;
    SIZE wExt, vExt;
    POINT in, out;
  } cases[] = {
      {MM_TEXT, {0, 0}, {0, 0}, {1, 1}, {1, 1}, {7, 9}, {7, 9}},
      {MM_TEXT, {5, 5}, {10, 0}, {1, 1}, {1, 1}, {7, 9}, {12, 4}},
      {MM_ANISOTROPIC, {0, 0}, {0, 50}, {100, 100}, {50, -50}, {40, 20}, {20, 40}},
      {MM_ANISOTROPIC, {10, 10}, {0, 0}, {10, 10}, {30, 20}, {15, 12}, {15, 4}},
      {MM_ANISOTROPIC, {0, 0}, {0, 0}, {3, 3}, {1, 1}, {4, 5}, {1, 2}},  // 4/3 -> 1, 5/3 -> 2
  };
  for (const Case& c : cases) {
    // The mode comes first because the extents can be set only in a scalable mode; MM_TEXT keeps
    // them at 1 to 1. Origins work in both modes, so each case sets both of them.
    SetMapMode(dc, c.mode);
    SetWindowOrgEx(dc, c.wOrg.x, c.wOrg.y, nullptr);
    SetViewportOrgEx(dc, c.vOrg.x, c.vOrg.y, nullptr);
    SetWindowExtEx(dc, c.wExt.cx, c.wExt.cy, nullptr);
    SetViewportExtEx(dc, c.vExt.cx, c.vExt.cy, nullptr);
    POINT p = c.in;
    LPtoDP(dc, &p, 1);
    EXPECT_EQ(p.x, c.out.x);
    EXPECT_EQ(p.y, c.out.y);
    SetMapMode(dc, MM_TEXT);
  }
  // A rectangle drawn in MM_ANISOTROPIC at half scale with y up.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 100, 100, nullptr);
  SetViewportExtEx(dc, 50, -50, nullptr);
  // The window origin is not set here: the rectangle relies on the (0, 0) left by the last case
  // above.
  SetViewportOrgEx(dc, 0, 50, nullptr);
  // With y pointing up, top 0 maps to device row 50 and bottom 40 to row 30, so the fill has to
  // put the edges in order. Column 10 and row 50 stay outside, as the checks below show.
  RECT r{0, 0, 20, 40};  // device (0, 30) - (10, 50)
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(s.at(0, 30), 0u);
  EXPECT_EQ(s.at(9, 49), 0u);
  EXPECT_EQ(s.at(10, 49), kGdiStateWhite);
  EXPECT_EQ(s.at(0, 29), kGdiStateWhite);
  EXPECT_EQ(s.at(0, 50), kGdiStateWhite);
  // The window extent is the divisor of the mapping, so zero cannot be accepted.
  EXPECT_FALSE(SetWindowExtEx(dc, 0, 5, nullptr)) << "a zero extent is refused";
}

// BLACKONWHITE combines the pixels with AND, so one black pixel wins; WHITEONBLACK uses OR, so
// white wins. HALFTONE averages two white and two black pixels: 510 / 4 = 127.5, rounded up to
// 0x80.
TEST_F(GdiStateTest, StretchModesCombineTheDroppedPixels) {
  // A white and a black column shrunk to one pixel.
  struct Case {
    int mode;
    uint32_t pixel;
  } cases[] = {{BLACKONWHITE, 0x000000}, {WHITEONBLACK, 0xFFFFFF}, {HALFTONE, 0x808080},
               {COLORONCOLOR, 0x000000}};  // the pixel under the centre: (1, 1)
  for (const Case& c : cases) {
    Surface src(2, 2), dst(1, 1);
    SetPixel(src.dc(), 1, 0, RGB(0, 0, 0));
    SetPixel(src.dc(), 1, 1, RGB(0, 0, 0));
    // Now: (0,0) white, (1,0) black, (0,1) white, (1,1) black.
    SetStretchBltMode(dst.dc(), c.mode);
    ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, 2, 2, SRCCOPY));
    EXPECT_EQ(dst.at(0, 0), c.pixel) << "mode " << c.mode;
  }
}

// The source reads red, black, white, the last pixel being left as created. Starting at x = 2 with
// width -3, red lands on pixel 2 and white on pixel 0.
TEST_F(GdiStateTest, StretchBltMirrorsOnANegativeExtent) {
  Surface src(3, 1), dst(3, 1);
  SetPixel(src.dc(), 0, 0, RGB(255, 0, 0));
  SetPixel(src.dc(), 1, 0, RGB(0, 0, 0));
  // As in Windows, a mirrored destination starts at its last pixel.
  StretchBlt(dst.dc(), 2, 0, -3, 1, src.dc(), 0, 0, 3, 1, SRCCOPY);
  EXPECT_EQ(dst.at(0, 0), 0xFFFFFFu);
  EXPECT_EQ(dst.at(1, 0), 0x000000u);
  EXPECT_EQ(dst.at(2, 0), 0xFF0000u);
}

TEST_F(GdiStateTest, HugeRegionsStayBounded) {
  // Rectangles keep their full extent; polygon and ellipse regions are built
  // over device rows -32768 .. 32767 only.
  HRGN rect = CreateRectRgn(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  RECT box{};
  EXPECT_EQ(GetRgnBox(rect, &box), SIMPLEREGION);
  EXPECT_EQ(box.top, INT_MIN);
  EXPECT_EQ(box.right, INT_MAX);
  HRGN ellipse = CreateEllipticRgn(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
  EXPECT_TRUE(PtInRegion(ellipse, 0, 0));
  // Only rows are limited, not columns: x = 1000000 is far outside the row range, yet still close
  // to the middle of an ellipse this wide.
  EXPECT_TRUE(PtInRegion(ellipse, 1000000, -30000));
  GetRgnBox(ellipse, &box);
  EXPECT_EQ(box.top, -32768);
  // The bottom edge is exclusive, so 32768 means that row 32767 is the last one.
  EXPECT_EQ(box.bottom, 32768);
  const POINT tri[] = {{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {0, INT_MAX}};
  HRGN poly = CreatePolygonRgn(tri, 3, WINDING);
  EXPECT_TRUE(PtInRegion(poly, 0, 100));
  HRGN both = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(CombineRgn(both, ellipse, poly, RGN_AND), COMPLEXREGION);
  // Adding INT_MAX to the positive edges goes beyond an int. The region must survive that with its
  // shape still complex, not collapse or wrap round.
  EXPECT_EQ(OffsetRgn(both, INT_MAX, INT_MAX), COMPLEXREGION);
  for (HRGN r : {rect, ellipse, poly, both}) DeleteObject(r);
}

TEST_F(GdiStateTest, SwappingTheDrawStateDoesWhatItsCallsDo) {
  Surface s(8, 8);
  HDC dc = s.dc();
  HPEN pen = CreatePen(PS_SOLID, 5, RGB(1, 2, 3));
  HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
  const HGDIOBJ stockPen = GetStockObject(BLACK_PEN), stockBrush = GetStockObject(WHITE_BRUSH);
  // Each field gets a value different from the one in set, so that both the swap and the reported
  // old values can be told from doing nothing.
  SelectObject(dc, stockPen);
  SelectObject(dc, stockBrush);
  SetBkMode(dc, OPAQUE);
  SetPolyFillMode(dc, WINDING);
  SetROP2(dc, R2_XORPEN);
  PlatDrawState before{};
  const PlatDrawState set{TRANSPARENT, ALTERNATE, pen, brush, R2_COPYPEN};
  ASSERT_TRUE(plat_SwapDrawState(dc, &set, &before));
  EXPECT_EQ(before.bkMode, OPAQUE);
  EXPECT_EQ(before.fillMode, WINDING);
  EXPECT_EQ(before.pen, stockPen);
  EXPECT_EQ(before.brush, stockBrush);
  EXPECT_EQ(before.rop2, R2_XORPEN);
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  EXPECT_EQ(GetPolyFillMode(dc), ALTERNATE);
  EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
  // What is selected is what SelectObject selects: the old handles come back.
  EXPECT_EQ(SelectObject(dc, stockPen), pen);
  EXPECT_EQ(SelectObject(dc, stockBrush), brush);
  // The two checks above selected the stock objects again, so the swapped pen and brush are put
  // back before the next swap.
  SelectObject(dc, pen);
  SelectObject(dc, brush);

  // Zero fields are left as they are and answered as zero.
  PlatDrawState some{};
  const PlatDrawState onlyRop{0, 0, nullptr, nullptr, R2_NOT};
  ASSERT_TRUE(plat_SwapDrawState(dc, &onlyRop, &some));
  EXPECT_EQ(some.bkMode, 0);
  EXPECT_EQ(some.fillMode, 0);
  EXPECT_EQ(some.pen, nullptr);
  EXPECT_EQ(some.brush, nullptr);
  EXPECT_EQ(some.rop2, R2_COPYPEN);
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);

  // Refused with nothing changed: a brush given as the pen, a value the
  // single calls refuse, a recording context, missing records.
  const PlatDrawState refused[] = {{OPAQUE, 0, brush, nullptr, 0},
                                   {OPAQUE, 0, nullptr, pen, 0},
                                   {7, 0, nullptr, nullptr, 0},
                                   {0, 9, nullptr, nullptr, 0},
                                   {OPAQUE, 0, nullptr, nullptr, R2_WHITE + 1}};
  for (const PlatDrawState& r : refused) {
    PlatDrawState out{};
    EXPECT_FALSE(plat_SwapDrawState(dc, &r, &out));
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    EXPECT_EQ(GetROP2(dc), R2_NOT);
  }
  EXPECT_FALSE(plat_SwapDrawState(dc, nullptr, &some));
  EXPECT_FALSE(plat_SwapDrawState(dc, &set, nullptr));
  HDC rec = CreateMetaFile(nullptr);
  ASSERT_NE(rec, nullptr);
  EXPECT_FALSE(plat_SwapDrawState(rec, &set, &some));
  // CloseMetaFile ends the recording context and hands over a metafile, which has to be deleted
  // separately.
  DeleteMetaFile(CloseMetaFile(rec));

  // The stock objects go back in first, because a pen or brush should not be deleted while a
  // context has it selected.
  SelectObject(dc, stockPen);
  SelectObject(dc, stockBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}

TEST_F(GdiStateTest, SwappingTheTextStateDoesWhatItsCallsDo) {
  Surface s(8, 8);
  HDC dc = s.dc();
  HFONT font = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  ASSERT_NE(font, nullptr);
  const HGDIOBJ stockFont = GetStockObject(SYSTEM_FONT);
  SelectObject(dc, stockFont);
  SetBkMode(dc, OPAQUE);
  SetROP2(dc, R2_XORPEN);
  SetTextAlign(dc, TA_UPDATECP);
  SetTextColor(dc, RGB(7, 8, 9));
  PlatTextState set{};
  // The bits in what name the fields to swap. A zero field cannot mean "leave alone" here, as it
  // does for the draw state, since zero is a real alignment and a real colour.
  set.what = PLAT_TEXT_BKMODE | PLAT_TEXT_ROP2 | PLAT_TEXT_ALIGN | PLAT_TEXT_COLOUR | PLAT_TEXT_FONT;
  set.bkMode = TRANSPARENT;
  set.rop2 = R2_COPYPEN;
  set.textAlign = TA_BASELINE | TA_RIGHT;
  set.textColour = 0x01030201u;  // the high byte is dropped, as SetTextColor drops it
  set.font = font;
  PlatTextState before{};
  ASSERT_TRUE(plat_SwapTextState(dc, &set, &before));
  EXPECT_EQ(before.what, set.what);
  EXPECT_EQ(before.bkMode, OPAQUE);
  EXPECT_EQ(before.rop2, R2_XORPEN);
  EXPECT_EQ(before.textAlign, UINT(TA_UPDATECP));
  EXPECT_EQ(before.textColour, RGB(7, 8, 9));
  EXPECT_EQ(before.font, stockFont);
  // The mapping mode is answered although no bit in what asked for it.
  EXPECT_EQ(before.mapMode, MM_TEXT);
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
  EXPECT_EQ(GetTextAlign(dc), UINT(TA_BASELINE | TA_RIGHT));
  EXPECT_EQ(GetTextColor(dc), RGB(1, 2, 3));
  EXPECT_EQ(SelectObject(dc, stockFont), font);
  SelectObject(dc, font);

  // Fields not named are left as they are and answered as zero; alignment
  // and colour zero are values like any other.
  PlatTextState some{};
  PlatTextState onlyAlign{};
  onlyAlign.what = PLAT_TEXT_ALIGN | PLAT_TEXT_COLOUR;
  ASSERT_TRUE(plat_SwapTextState(dc, &onlyAlign, &some));
  EXPECT_EQ(some.bkMode, 0);
  EXPECT_EQ(some.rop2, 0);
  EXPECT_EQ(some.font, nullptr);
  EXPECT_EQ(some.textAlign, UINT(TA_BASELINE | TA_RIGHT));
  EXPECT_EQ(some.textColour, RGB(1, 2, 3));
  EXPECT_EQ(GetTextAlign(dc), 0u);
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);

  // Refused with nothing changed: a pen given as the font, a deleted font,
  // a value the single calls refuse, a recording context, missing records.
  HPEN pen = CreatePen(PS_SOLID, 1, 0);
  HFONT gone = CreateFont(-30, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  DeleteObject(gone);
  // Each record pairs one bad field with a valid TA_CENTER. The alignment is 0 at this point, so a
  // swap that applied anything before refusing would show in GetTextAlign.
  PlatTextState refused[4]{};
  refused[0].what = PLAT_TEXT_FONT | PLAT_TEXT_ALIGN;
  refused[0].font = pen;
  refused[0].textAlign = TA_CENTER;
  refused[1].what = PLAT_TEXT_FONT | PLAT_TEXT_ALIGN;
  refused[1].font = gone;
  refused[1].textAlign = TA_CENTER;
  refused[2].what = PLAT_TEXT_BKMODE | PLAT_TEXT_ALIGN;
  refused[2].bkMode = 7;
  refused[2].textAlign = TA_CENTER;
  refused[3].what = PLAT_TEXT_ROP2 | PLAT_TEXT_ALIGN;
  refused[3].rop2 = R2_WHITE + 1;
  refused[3].textAlign = TA_CENTER;
  for (const PlatTextState& r : refused) {
    PlatTextState out{};
    EXPECT_FALSE(plat_SwapTextState(dc, &r, &out));
    EXPECT_EQ(GetTextAlign(dc), 0u);
    EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
    EXPECT_EQ(GetROP2(dc), R2_COPYPEN);
  }
  // SelectObject answers the previous selection, so getting font back shows that neither the pen
  // nor the deleted font took its place.
  EXPECT_EQ(SelectObject(dc, font), font);
  EXPECT_FALSE(plat_SwapTextState(dc, nullptr, &some));
  EXPECT_FALSE(plat_SwapTextState(dc, &set, nullptr));
  EXPECT_FALSE(plat_SwapTextState(nullptr, &set, &some));
  HDC rec = CreateMetaFile(nullptr);
  ASSERT_NE(rec, nullptr);
  EXPECT_FALSE(plat_SwapTextState(rec, &set, &some));
  DeleteMetaFile(CloseMetaFile(rec));

  SelectObject(dc, stockFont);
  DeleteObject(pen);
  DeleteObject(font);
}
