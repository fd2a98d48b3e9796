// The selection frame and its handles: handle size from the first device
// context (10 before any), the handle rectangles for every side flag, and
// reversible drawing: each handle and the frame drawn twice leave every
// pixel and the context's state as they were.
#include <cstring>
#include <vector>

#include "element_fixture.h"
#include "tarvex02.h"
#include "tarvex22.h"
#include "tarvexplat.h"
#include "reset_all.h"

namespace {

// Checks where selection handles are placed and that drawing them twice leaves no trace. A test
// sets the screen size, makes a patterned memory canvas, asks for a handle rectangle and, in the
// drawing test, compares pixel copies taken before, between and after two identical draws. The
// handle size is computed once and then kept for the process, so it is reset around each test and
// the screen must be set before the first context is used.
class Handles : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    msg_ResetState();
    egf_ResetControls();
  }
  void TearDown() override {
    // The canvas is dropped first, while the GDI state it was made from still stands.
    dropCanvas();
    egf_ResetControls();
    plat_ResetGdi();
    msg_ResetState();
  }
  void dropCanvas() {
    if (mem_ == nullptr) return;
    // A bitmap cannot be deleted while a context holds it, so the former one is selected back
    // first. The null test above lets a test and TearDown both call this.
    SelectObject(mem_, old_);
    DeleteDC(mem_);
    DeleteObject(bmp_);
    mem_ = nullptr;
  }
  // A memory context of 300 x 300 pixels filled with a pattern of colours.
  DrawTarget canvas(COLORREF background) {
    HDC screen = GetDC(nullptr);
    mem_ = CreateCompatibleDC(screen);
    // Made from the screen, not from mem_: a new memory context holds a monochrome bitmap, and one
    // compatible with it would have no colours.
    bmp_ = CreateCompatibleBitmap(screen, 300, 300);
    ReleaseDC(nullptr, screen);
    old_ = SelectObject(mem_, bmp_);
    // Neighbouring pixels differ, so a restore that is slightly off shows where a flat ground
    // could hide it.
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 300; ++x) SetPixel(mem_, x, y, RGB((x * 7) & 255, (y * 5) & 255, ((x ^ y) * 3) & 255));
    SetBkColor(mem_, background);
    return DrawTarget{mem_, nullptr};
  }
  // Returns a copy, so later drawing cannot alter an earlier snapshot.
  std::vector<uint32_t> pixels() const {
    int w = 0, h = 0;
    const uint32_t* p = plat_DcPixels(mem_, &w, &h);
    return std::vector<uint32_t>(p, p + static_cast<size_t>(w) * h);
  }

  HDC mem_ = nullptr;
  HBITMAP bmp_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

TEST_F(Handles, SizeIsTenBeforeAnyDeviceContext) {
  MplPoint p{50, 60};
  MplRect r{};
  // The size is the distance from centre to edge here: 50 minus and plus 10 gives 40 to 60.
  EXPECT_EQ(EGF_DefineCenterControl(nullptr, &p, &r), 10);
  EXPECT_EQ(r.x0, 40);
  EXPECT_EQ(r.x1, 60);
  EXPECT_EQ(r.y0, 50);
  EXPECT_EQ(r.y1, 70);
  // A target without a context counts as no target.
  DrawTarget none{nullptr, nullptr};
  EXPECT_EQ(EGF_DefineCenterControl(&none, &p, &r), 10);
}

struct SideCase {
  // Bits add up: 1 is the x0 side, 2 the x1 side, 4 the y0 side and 8 the y1 side; an axis without
  // a bit is centred.
  int32_t sides;
  MplRect want;  // frame {100, 200, 300, 500}, s 10, m 3
};

// Side handles stand 9 off the frame and span 11. For x from 100 to 200, side 1 starts at 100 - 9
// - 10 = 81 and side 2 at 200 + 9 = 209; the centred one starts at 150 - 5 = 145.
TEST_F(Handles, RectanglesOfEverySide) {
  plat_SetScreen(1200, 900, 32, 96);
  DrawTarget t = canvas(RGB(255, 255, 255));
  const MplRect frame{100, 200, 300, 500};
  const SideCase cases[] = {
      {0, {145, 156, 395, 406}},   {1, {81, 92, 395, 406}},     {2, {209, 220, 395, 406}},
      {4, {145, 156, 281, 292}},   {8, {145, 156, 509, 520}},   {5, {81, 92, 281, 292}},
      {6, {209, 220, 281, 292}},   {9, {81, 92, 509, 520}},     {10, {209, 220, 509, 520}},
  };
  for (const auto& c : cases) {
    MplRect h{};
    ASSERT_EQ(EGF_DefineControl(&t, &frame, c.sides, &h), 0);
    EXPECT_EQ(h.x0, c.want.x0) << c.sides;
    EXPECT_EQ(h.x1, c.want.x1) << c.sides;
    EXPECT_EQ(h.y0, c.want.y0) << c.sides;
    EXPECT_EQ(h.y1, c.want.y1) << c.sides;
  }
  // The left-middle handle of a frame from 100 to 200 spans 81 to 92.
  const MplRect small{100, 200, 100, 200};
  MplRect h{};
  EGF_DefineControl(&t, &small, 1, &h);
  EXPECT_EQ(h.x0, 81);
  EXPECT_EQ(h.x1, 92);
  EXPECT_EQ(EGF_DefineControl(&t, nullptr, 1, &h), -1);
}

TEST_F(Handles, SizeIsKeptFromTheFirstContext) {
  // Twice the width of the 1200 pixel screen gives twice the size, 20 instead of 10. The later,
  // smaller screen must not change it.
  plat_SetScreen(2400, 900, 32, 96);
  DrawTarget t = canvas(RGB(255, 255, 255));
  MplPoint p{0, 0};
  MplRect r{};
  EXPECT_EQ(EGF_DefineCenterControl(&t, &p, &r), 20);
  HDC screen = GetDC(nullptr);
  plat_SetScreen(600, 400, 32, 96);
  HDC small = CreateCompatibleDC(nullptr);
  DrawTarget other{small, nullptr};
  EXPECT_EQ(EGF_DefineCenterControl(&other, &p, &r), 20) << "computed once";
  DeleteDC(small);
  ReleaseDC(nullptr, screen);
}

enum class Draw { Scale, RotateCorner, RotateCentre, RotateSide, Centre, Frame, DashedFrame };

TEST_F(Handles, DrawingTwiceRestoresEveryPixel) {
  plat_SetScreen(1200, 900, 32, 96);
  for (COLORREF background : {RGB(255, 255, 255), RGB(0, 0, 0)}) {
    for (Draw what : {Draw::Scale, Draw::RotateCorner, Draw::RotateCentre, Draw::RotateSide, Draw::Centre,
                      Draw::Frame, Draw::DashedFrame}) {
      // canvas overwrites the stored handles, so the previous canvas has to be released before it.
      dropCanvas();
      DrawTarget t = canvas(background);
      const std::vector<uint32_t> before = pixels();
      const int rop = GetROP2(mem_), bk = GetBkMode(mem_);
      // SelectObject returns what it replaces, so swapping a stock pen in and out reveals the
      // current pen without changing it.
      HGDIOBJ pen = SelectObject(mem_, GetStockObject(BLACK_PEN));
      SelectObject(mem_, pen);
      HGDIOBJ brush = SelectObject(mem_, GetStockObject(WHITE_BRUSH));
      SelectObject(mem_, brush);
      // Handles reach at most 20 beyond this frame, so x stays within 41 to 260 and nothing is
      // clipped by the 300 pixel canvas.
      const MplRect frame{60, 240, 80, 220};
      MplRect handle{};
      const MplPoint centre{150, 150};
      auto drawOnce = [&] {
        switch (what) {
          case Draw::Scale:
            EGF_DefineControl(&t, &frame, 5, &handle);
            EGF_DrawScaleControl(&t, &handle);
            break;
          case Draw::RotateCorner:
            EGF_DefineControl(&t, &frame, 10, &handle);
            EGF_DrawRotateControl(&t, &handle, 10);
            break;
          case Draw::RotateCentre:
            EGF_DefineCenterControl(&t, &centre, &handle);
            EGF_DrawRotateControl(&t, &handle, 16);
            break;
          case Draw::RotateSide:
            EGF_DefineControl(&t, &frame, 1, &handle);
            EGF_DrawRotateControl(&t, &handle, 1);
            break;
          case Draw::Centre:
            EGF_DrawCenterControl(&t, &centre);
            break;
          case Draw::Frame:
            EGF_DrawFrame(&t, &frame, 0, 0, 4);
            break;
          case Draw::DashedFrame:
            EGF_DrawFrame(&t, &frame, 1, 0, 0);
            break;
        }
      };
      drawOnce();
      const std::vector<uint32_t> once = pixels();
      // Without this check, code that draws nothing would pass the restore test below.
      if (what == Draw::RotateSide)
        EXPECT_EQ(once, before) << "a side flag draws no rotate handle";
      else
        EXPECT_NE(once, before) << static_cast<int>(what) << " draws something";
      drawOnce();
      EXPECT_EQ(pixels(), before) << static_cast<int>(what) << " on " << background;
      EXPECT_EQ(GetROP2(mem_), rop);
      EXPECT_EQ(GetBkMode(mem_), bk);
      // Selecting the pen again returns it only if it was still the current one.
      EXPECT_EQ(SelectObject(mem_, pen), pen) << "the former pen is selected again";
      EXPECT_EQ(SelectObject(mem_, brush), brush) << "the former brush is selected again";
    }
  }
}

}  // namespace
