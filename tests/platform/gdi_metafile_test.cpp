// Metafiles: each drawing call recorded and played back draws what the call
// draws directly, pixel for pixel; the bytes of a small metafile computed by
// hand; objects in the lowest free slot; a metafile file that libwmf's
// wmf2svg reads; damaged metafiles played without harm.
#include <cstring>
#include <functional>

#include "gdi_draw_common.h"
#include "tarvex_test.h"

using namespace gdidraw;
using tarvex::test::runTool;
using tarvex::test::TempDir;

namespace {

// Asks twice: with no buffer the call returns the size needed, then it fills a vector of that
// size. A short copy is reported, but the vector is still returned.
std::vector<BYTE> bytesOf(HMETAFILE mf) {
  std::vector<BYTE> b(GetMetaFileBitsEx(mf, 0, nullptr));
  EXPECT_EQ(GetMetaFileBitsEx(mf, static_cast<UINT>(b.size()), b.data()), b.size());
  return b;
}

// One record taken apart for comparison. The size is left out: it is three words more than the
// number of params in a record that lies whole in the bytes.
struct Rec {
  uint16_t function;
  std::vector<uint16_t> params;
};

// The records after the 18-byte header, end record included.
std::vector<Rec> recordsOf(const std::vector<BYTE>& b) {
  std::vector<Rec> out;
  size_t at = 18;
  // Six bytes are the 32-bit size and the 16-bit function, the least that can be read as a record.
  while (at + 6 <= b.size()) {
    // Sizes count 16-bit words, low byte first. The top byte is widened to size_t before the
    // shift, as shifting an int by 24 could reach its sign bit.
    const size_t words = b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (size_t{b[at + 3]} << 24);
    Rec r{static_cast<uint16_t>(b[at + 4] | (b[at + 5] << 8)), {}};
    // The size includes the three words of size and function, so a 5-word record yields two
    // params. The second condition stops at the end of the bytes if the size claims more.
    for (size_t i = 3; i < words && at + 2 * i + 1 < b.size(); ++i)
      r.params.push_back(static_cast<uint16_t>(b[at + 2 * i] | (b[at + 2 * i + 1] << 8)));
    out.push_back(r);
    // A size of 0 would never move on and the loop would not end, so a record smaller than its own
    // head is kept as the last one.
    if (words < 3) break;
    at += 2 * words;
  }
  return out;
}

// A 1-bit diagonal tile and a 4 x 4 colour bitmap for the cases below.
HBITMAP diagonalTile() {
  // CreateBitmap takes rows padded to 16 bits, so the 8 pixels of each row are followed by a zero
  // byte.
  const BYTE rows[16] = {0x7F, 0, 0xBF, 0, 0xDF, 0, 0xEF, 0, 0xF7, 0, 0xFB, 0, 0xFD, 0, 0xFE, 0};
  return CreateBitmap(8, 8, 1, 1, rows);
}

using Script = std::function<void(HDC)>;

// A script runs twice, once on a bitmap context and once on a recording one, so it creates its own
// objects and deletes them before it returns.
struct Case {
  const char* name;
  Script draw;
};

// Takes over the pen: it is selected for the call of f and then deleted. The old pen goes back
// first, since GDI does not delete a pen that is still selected.
void withPen(HDC dc, HPEN pen, const std::function<void()>& f) {
  HGDIOBJ old = SelectObject(dc, pen);
  f();
  SelectObject(dc, old);
  DeleteObject(pen);
}

// The same for a brush, in the same order: restore, then delete.
void withBrush(HDC dc, HBRUSH brush, const std::function<void()>& f) {
  HGDIOBJ old = SelectObject(dc, brush);
  f();
  SelectObject(dc, old);
  DeleteObject(brush);
}

// Drawn on surfaces of 48 x 48 pixels, so coordinates stay near 0 to 48. An object a script leaves
// behind would be reported by the count in TearDown.
const Case kCases[] = {
    {"lines",
     [](HDC dc) {
       MoveToEx(dc, 3, 4, nullptr);
       LineTo(dc, 40, 30);
       // Starts at (40, 30), where the line before ended, so the recording has to carry the
       // current position from call to call.
       LineTo(dc, 10, 44);
       withPen(dc, CreatePen(PS_DASH, 1, RGB(200, 0, 0)), [dc] {
         const POINT pts[] = {{2, 40}, {20, 2}, {46, 20}};
         Polyline(dc, pts, 3);
       });
     }},
    {"polygons",
     [](HDC dc) {
       // The star crosses itself: WINDING fills its middle, where ALTERNATE would leave a hole.
       const POINT star[] = {{24, 2}, {38, 44}, {2, 16}, {46, 16}, {10, 44}};
       SetPolyFillMode(dc, WINDING);
       withBrush(dc, CreateSolidBrush(RGB(0, 0, 200)), [dc, &star] { Polygon(dc, star, 5); });
       SetPolyFillMode(dc, ALTERNATE);
       // Two squares of four points each, one inside the other and running the same way round.
       // ALTERNATE leaves the inner one empty; WINDING would fill it.
       const POINT rings[] = {{1, 1}, {20, 1}, {20, 20}, {1, 20}, {6, 6}, {15, 6}, {15, 15}, {6, 15}};
       const int counts[] = {4, 4};
       withBrush(dc, CreateHatchBrush(HS_DIAGCROSS, RGB(0, 120, 0)), [dc, &rings, &counts] {
         PolyPolygon(dc, rings, counts, 2);
       });
     }},
    {"shapes",
     [](HDC dc) {
       withPen(dc, CreatePen(PS_SOLID, 3, RGB(0, 0, 0)), [dc] { Rectangle(dc, 4, 4, 30, 20); });
       withBrush(dc, CreateSolidBrush(RGB(255, 255, 0)), [dc] {
         Ellipse(dc, 20, 10, 46, 40);
         Pie(dc, 2, 24, 30, 46, 30, 24, 2, 46);
         Chord(dc, 30, 2, 47, 20, 47, 2, 30, 20);
       });
       // The end points only give directions from the centre (25, 25): from the right to the top,
       // counterclockwise by default, which is the upper right quarter.
       Arc(dc, 5, 5, 45, 45, 45, 25, 25, 5);
       SetPixel(dc, 1, 1, RGB(255, 0, 0));
       SetPixelV(dc, 46, 46, RGB(0, 255, 0));
     }},
    {"pattern and raster operations",
     [](HDC dc) {
       HBITMAP tile = diagonalTile();
       // A monochrome pattern brush has no colours of its own: its 0 bits take the text colour and
       // its 1 bits the background colour, so both are set before it paints.
       SetTextColor(dc, RGB(255, 0, 0));
       SetBkColor(dc, RGB(0, 0, 255));
       withBrush(dc, CreatePatternBrush(tile), [dc] { Rectangle(dc, 3, 3, 40, 40); });
       DeleteObject(tile);
       // XOR with green turns white 0xFFFFFF into 0xFF00FF, while the black outline changes
       // nothing. The result depends on what was drawn before, so the order of the calls matters.
       SetROP2(dc, R2_XORPEN);
       withBrush(dc, CreateSolidBrush(RGB(0, 255, 0)), [dc] { Ellipse(dc, 10, 10, 47, 47); });
       SetROP2(dc, R2_COPYPEN);
       RECT r{30, 2, 46, 12};
       // FillRect accepts a system colour index plus one in place of a brush handle, so there is
       // nothing to delete.
       FillRect(dc, &r, reinterpret_cast<HBRUSH>(COLOR_HIGHLIGHT + 1));
       RECT inv{5, 30, 20, 45};
       InvertRect(dc, &inv);
       PatBlt(dc, 0, 44, 48, 4, BLACKNESS);
     }},
    {"clip, save and mapping",
     [](HDC dc) {
       const int saved = SaveDC(dc);
       IntersectClipRect(dc, 5, 5, 30, 40);
       withBrush(dc, CreateSolidBrush(RGB(0, 0, 0)), [dc] { Rectangle(dc, 0, 0, 48, 48); });
       // Drops the clip rectangle again; otherwise the ellipse and the line below would be cut to
       // it.
       RestoreDC(dc, saved);
       // The mode comes first because extents are ignored in MM_TEXT. 100 logical units then cover
       // 48 pixels, so the ellipse from 50 to 98 lands on about 24 to 47.
       SetMapMode(dc, MM_ANISOTROPIC);
       SetWindowOrgEx(dc, 0, 0, nullptr);
       SetWindowExtEx(dc, 100, 100, nullptr);
       SetViewportExtEx(dc, 48, 48, nullptr);
       Ellipse(dc, 50, 50, 98, 98);
       MoveToEx(dc, 0, 99, nullptr);
       LineTo(dc, 99, 0);
     }},
    {"text",
     [](HDC dc) {
       HFONT f = CreateFont(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
       HGDIOBJ old = SelectObject(dc, f);
       SetTextColor(dc, RGB(0, 0, 160));
       SetBkMode(dc, TRANSPARENT);
       TextOut(dc, 1, 0, "Ab", 2);
       SetBkMode(dc, OPAQUE);
       SetBkColor(dc, RGB(255, 255, 0));
       RECT r{20, 0, 47, 16};
       // Advances given by the caller replace those of the font: the characters start at x 21, 30
       // and 39.
       const int dx[] = {9, 9, 9};
       ExtTextOut(dc, 21, 1, ETO_OPAQUE | ETO_CLIPPED, &r, "xyz", 3, dx);
       SetTextAlign(dc, TA_BASELINE);
       RECT box{0, 20, 48, 48};
       // Length -1 means the text ends at its zero byte. The line break and the byte above 0x7F
       // are part of the case, and the baseline alignment is still set.
       DrawText(dc, "q\n\x80", -1, &box, DT_CENTER);
       // Angles are in tenths of a degree: 900 turns the text by 90 degrees, so it runs upwards
       // from (34, 46).
       HFONT turned = CreateFont(-12, 0, 900, 900, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Courier New");
       SelectObject(dc, turned);
       SetBkMode(dc, TRANSPARENT);
       TextOut(dc, 34, 46, "Hi", 2);
       // Selecting the old font releases the turned one; the first was released when the turned
       // one replaced it. Both can then be deleted.
       SelectObject(dc, old);
       DeleteObject(f);
       DeleteObject(turned);
     }},
    {"transfers",
     [](HDC dc) {
       // A 1-bit and a colour source, copied and stretched.
       HDC mem = CreateCompatibleDC(nullptr);
       HBITMAP mono = diagonalTile();
       HGDIOBJ old = SelectObject(mem, mono);
       // Copying from a 1-bit source turns its 0 bits into the target's text colour, so the colour
       // set here shows in the three copies below.
       SetTextColor(dc, RGB(0, 128, 0));
       BitBlt(dc, 2, 2, 8, 8, mem, 0, 0, SRCCOPY);
       StretchBlt(dc, 12, 2, 16, 12, mem, 0, 0, 8, 8, SRCCOPY);
       StretchBlt(dc, 30, 2, 8, 8, mem, 0, 0, -8, 8, SRCCOPY);
       SelectObject(mem, old);
       DeleteObject(mono);
       HBITMAP colour = CreateBitmap(4, 4, 1, 32, nullptr);
       SelectObject(mem, colour);
       // The bitmap was created without contents, so each of its 16 pixels is set. For example i =
       // 5 gives pixel (1, 1) the colour RGB(80, 175, 35).
       for (int i = 0; i < 16; ++i) SetPixel(mem, i % 4, i / 4, RGB(i * 16, 255 - i * 16, 7 * i));
       BitBlt(dc, 2, 20, 4, 4, mem, 0, 0, SRCINVERT);
       StretchBlt(dc, 10, 20, 12, 9, mem, 1, 1, 3, 3, SRCCOPY);
       SelectObject(mem, old);
       DeleteObject(colour);
       DeleteDC(mem);
       // A 4-bit DIB, bottom up, stretched and copied in part.
       struct {
         // BITMAPINFO declares a single colour entry, so this struct puts room for 16 right behind
         // the header and is passed in its place.
         BITMAPINFOHEADER h;
         RGBQUAD c[16];
       } info{};
       info.h = {40, 4, 2, 1, 4, BI_RGB, 0, 0, 0, 2, 0};
       // RGBQUAD lists blue, green, red: entry 0 is red and entry 1 is blue.
       info.c[0] = {0, 0, 255, 0};
       info.c[1] = {255, 0, 0, 0};
       const BYTE bits[8] = {0x01, 0x10, 0, 0, 0x11, 0x00, 0, 0};
       StretchDIBits(dc, 26, 20, 20, 10, 0, 0, 4, 2, bits, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                     SRCCOPY);
       SetDIBitsToDevice(dc, 26, 34, 4, 2, 0, 0, 0, 2, bits, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
     }},
};

}  // namespace

class GdiMetafileTest : public DrawTest {};

TEST_F(GdiMetafileTest, PlayingARecordingDrawsWhatTheCallsDraw) {
  for (const Case& c : kCases) {
    Surface direct(48, 48), played(48, 48);
    c.draw(direct.dc());
    HDC rec = CreateMetaFile(nullptr);
    ASSERT_NE(rec, nullptr) << c.name;
    EXPECT_EQ(GetDeviceCaps(rec, TECHNOLOGY), DT_METAFILE);
    c.draw(rec);
    HMETAFILE mf = CloseMetaFile(rec);
    ASSERT_NE(mf, nullptr) << c.name;
    ASSERT_TRUE(PlayMetaFile(played.dc(), mf)) << c.name;
    EXPECT_EQ(joined(played.picture()), joined(direct.picture())) << c.name;
    // The picture shows unlisted colours as '?', so two different ones would look alike there.
    // This count compares the exact values.
    int diff = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 48; ++x) diff += played.at(x, y) != direct.at(x, y);
    EXPECT_EQ(diff, 0) << c.name;
    // Playing leaves the target's own state as it was.
    EXPECT_EQ(GetMapMode(played.dc()), MM_TEXT) << c.name;
    EXPECT_EQ(GetROP2(played.dc()), R2_COPYPEN) << c.name;
    EXPECT_TRUE(DeleteMetaFile(mf));
  }
}

TEST_F(GdiMetafileTest, ASmallMetafileHasTheBytesComputedByHand) {
  HDC rec = CreateMetaFile(nullptr);
  MoveToEx(rec, 10, 20, nullptr);
  LineTo(rec, 30, -40);
  SetTextColor(rec, RGB(1, 2, 3));
  HMETAFILE mf = CloseMetaFile(rec);
  // The header's 9 words, three records of 5 and the end record of 3 make 27. Params are stored
  // last argument first, hence y before x, and -40 is 0xFFD8 as a 16-bit word.
  const std::vector<BYTE> want = {
      1, 0, 9, 0, 0, 3,          // memory metafile, 9-word header, version 3.0
      27, 0, 0, 0,                // 27 words in all
      0, 0,                       // no objects
      5, 0, 0, 0,                 // largest record: 5 words
      0, 0,                       // no parameters
      5, 0, 0, 0, 0x14, 2, 20, 0, 10, 0,                   // MoveTo y 20, x 10
      5, 0, 0, 0, 0x13, 2, 0xD8, 0xFF, 30, 0,              // LineTo y -40, x 30
      5, 0, 0, 0, 0x09, 2, 1, 2, 3, 0,                     // SetTextColor 0x00030201
      3, 0, 0, 0, 0, 0};                                   // end
  EXPECT_EQ(bytesOf(mf), want);
  DeleteMetaFile(mf);
}

TEST_F(GdiMetafileTest, ObjectsTakeTheLowestFreeSlot) {
  HDC rec = CreateMetaFile(nullptr);
  HPEN a = CreatePen(PS_DASH, 1, RGB(255, 0, 0));
  HBRUSH b = CreateHatchBrush(HS_CROSS, RGB(0, 0, 255));
  // An object enters the metafile when it is first selected, not when it is created: b exists
  // already, yet its record comes after the selection of a.
  HGDIOBJ oldPen = SelectObject(rec, a);
  HGDIOBJ oldBrush = SelectObject(rec, b);
  // The stock pen has no slot yet, and a and b hold 0 and 1, so going back to it records a pen in
  // slot 2.
  SelectObject(rec, oldPen);
  DeleteObject(a);  // its slot 0 becomes free
  HPEN c = CreatePen(PS_SOLID, 4, RGB(0, 255, 0));
  SelectObject(rec, c);
  SelectObject(rec, oldBrush);
  SelectObject(rec, oldPen);
  DeleteObject(b);
  DeleteObject(c);
  HMETAFILE mf = CloseMetaFile(rec);
  const std::vector<Rec> got = recordsOf(bytesOf(mf));
  // Colours are split into low and high word: RGB(0, 0, 255) is 0x00FF0000 and gives 0, 0x00FF.
  // Pen widths are points, so a 0 follows each width.
  const std::vector<Rec> want = {
      {0x02FA, {PS_DASH, 1, 0, 0x00FF, 0}},   // CreatePenIndirect a -> slot 0
      {0x012D, {0}},
      {0x02FC, {BS_HATCHED, 0, 0x00FF, HS_CROSS}},  // CreateBrushIndirect b -> slot 1
      {0x012D, {1}},
      {0x02FA, {PS_SOLID, 1, 0, 0, 0}},       // the stock black pen -> slot 2
      {0x012D, {2}},
      {0x01F0, {0}},                          // a deleted
      {0x02FA, {PS_SOLID, 4, 0, 0xFF00, 0}},  // c -> slot 0 again
      {0x012D, {0}},
      {0x02FC, {BS_SOLID, 0xFFFF, 0x00FF, 0}},  // the stock white brush -> slot 3
      {0x012D, {3}},
      {0x012D, {2}},                          // the black pen, selected again
      {0x01F0, {1}},                          // b deleted
      {0x01F0, {0}},                          // c deleted
      {0, {}},
  };
  // Fatal, because the loop below indexes both lists by the length of one.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].function, want[i].function) << i;
    EXPECT_EQ(got[i].params, want[i].params) << i;
  }
  const std::vector<BYTE> all = bytesOf(mf);
  // Five different objects were selected, but c reuses the slot of a, so the header counts four.
  EXPECT_EQ(all[10] | (all[11] << 8), 4);  // four slots used
  DeleteMetaFile(mf);
}

TEST_F(GdiMetafileTest, AFileMetafileIsWrittenWhenClosedAndLibwmfReadsIt) {
  TempDir dir;
  const std::string path = dir.path() + "/drawing.wmf";
  HDC rec = CreateMetaFile(path.c_str());
  ASSERT_NE(rec, nullptr);
  SetMapMode(rec, MM_ANISOTROPIC);
  SetWindowOrgEx(rec, 0, 0, nullptr);
  SetWindowExtEx(rec, 200, 100, nullptr);
  HPEN pen = CreatePen(PS_SOLID, 2, RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(rec, pen);
  MoveToEx(rec, 10, 10, nullptr);
  LineTo(rec, 190, 90);
  Rectangle(rec, 20, 20, 80, 60);
  Ellipse(rec, 100, 20, 180, 80);
  TextOut(rec, 30, 70, "WMF", 3);
  SelectObject(rec, old);
  DeleteObject(pen);
  HMETAFILE mf = CloseMetaFile(rec);
  ASSERT_NE(mf, nullptr);
  const std::string file = tarvex::test::readFile(path);
  const std::vector<BYTE> mem = bytesOf(mf);
  ASSERT_EQ(file.size(), mem.size());
  EXPECT_EQ(file[0], 2);  // a disk metafile
  // Only the first word, the type, differs between file and memory (2 against 1), so the
  // comparison starts at byte 2.
  EXPECT_EQ(std::memcmp(file.data() + 2, mem.data() + 2, mem.size() - 2), 0);
  DeleteMetaFile(mf);
  // Read back from the file, it plays like the recording.
  HMETAFILE again = GetMetaFile(path.c_str());
  ASSERT_NE(again, nullptr);
  // Played one logical unit to a pixel: the metafile sets the window, the
  // player the viewport.
  Surface s(200, 100);
  SetMapMode(s.dc(), MM_ANISOTROPIC);
  SetViewportExtEx(s.dc(), 200, 100, nullptr);
  EXPECT_TRUE(PlayMetaFile(s.dc(), again));
  EXPECT_EQ(s.at(50, 20), 0xFF0000u);  // the rectangle's top edge
  DeleteMetaFile(again);

  const std::string svg = dir.path() + "/drawing.svg";
  const auto r = runTool({"wmf2svg", "-o", svg, path});
  // Status 127 is taken as a tool that is not installed. This comes last so that the checks above
  // run without it.
  if (r.status == 127) TARVEX_SKIP_MISSING("wmf2svg (libwmf-bin)");
  ASSERT_EQ(r.status, 0);
  const std::string out = tarvex::test::readFile(svg);
  // Counts occurrences, moving on one character after each hit. The recording has one line,
  // rectangle, ellipse and text, so each is expected once.
  auto count = [&out](const std::string& what) {
    size_t n = 0;
    for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<line"), 1u) << out;
  EXPECT_EQ(count("<rect"), 1u) << out;
  EXPECT_EQ(count("<ellipse"), 1u) << out;
  EXPECT_EQ(count(">WMF<"), 1u) << out;
}

TEST_F(GdiMetafileTest, BadCallsAndDamagedMetafilesAreRefusedOrPassedOver) {
  EXPECT_EQ(CreateMetaFile("/nonexistent-dir/x.wmf"), nullptr);
  EXPECT_EQ(CloseMetaFile(nullptr), nullptr);
  EXPECT_FALSE(DeleteMetaFile(nullptr));
  Surface s(16, 16);
  EXPECT_EQ(CloseMetaFile(s.dc()), nullptr);  // no metafile context
  // Four bytes cannot hold the 18-byte header.
  EXPECT_EQ(SetMetaFileBitsEx(4, reinterpret_cast<const BYTE*>("abcd")), nullptr);

  // A metafile of one red rectangle, then cut and bent in every field.
  HDC rec = CreateMetaFile(nullptr);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  SelectObject(rec, red);
  const POINT pts[] = {{1, 1}, {5, 1}, {5, 5}};
  Polygon(rec, pts, 3);
  TextOut(rec, 1, 1, "x", 1);
  Rectangle(rec, 2, 2, 9, 9);
  DeleteObject(red);
  HMETAFILE good = CloseMetaFile(rec);
  const std::vector<BYTE> base = bytesOf(good);
  DeleteMetaFile(good);
  // Patches a copy, so each case starts from the intact bytes and carries one kind of damage.
  // Bytes past the end are dropped, which keeps the length.
  auto with = [&base](size_t at, std::vector<BYTE> v) {
    std::vector<BYTE> b = base;
    for (size_t i = 0; i < v.size() && at + i < b.size(); ++i) b[at + i] = v[i];
    return b;
  };
  // Offsets: header 18; CreateBrushIndirect (7 words) at 18, SelectObject
  // (4) at 32, Polygon (10) at 40, TextOut at 60.
  const std::vector<std::vector<BYTE>> damaged = {
      std::vector<BYTE>(base.begin(), base.begin() + 18),
      std::vector<BYTE>(base.begin(), base.begin() + 45),
      with(2, {0xFF, 0x7F}),                  // header size past the end
      with(18, {0xFF, 0xFF, 0xFF, 0x7F}),     // record size past the end
      with(18, {1, 0, 0, 0}),                 // record size below 3 words
      with(46, {0xFF, 0xFF}),                 // polygon count beyond its points
      with(66, {0xFF, 0x7F}),                 // text count beyond its record
      with(38, {0xFF, 0x00}),                 // select a slot that holds nothing
  };
  for (size_t i = 0; i < damaged.size(); ++i) {
    // A fresh surface for each case, so that state left by one damaged metafile cannot affect the
    // next.
    Surface t(16, 16);
    HMETAFILE mf = SetMetaFileBitsEx(static_cast<UINT>(damaged[i].size()), damaged[i].data());
    ASSERT_NE(mf, nullptr) << i;
    // The result is not checked. The case asks only that the bytes are accepted as a metafile and
    // that playing them returns.
    PlayMetaFile(t.dc(), mf);
    DeleteMetaFile(mf);
  }
}
