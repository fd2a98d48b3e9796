// Screen values: the desktop's size, the larger full-screen dimension, and the
// cached resolution, aspect and colours of the headless screen.
#include "text_fixture.h"

TEST_F(TextTest, ScreenSizeFollowsTheDesktop) {
  plat_SetDesktopSize(1600, 1200);
  int32_t w = 0, h = 0;
  EXPECT_EQ(QEL_SCRN_GetDimens(&w, &h), 0);
  EXPECT_EQ(w, 1600);
  EXPECT_EQ(h, 1200);
  EXPECT_EQ(QEL_SCRN_GetDimens(nullptr, &h), 0);
  EXPECT_EQ(QEL_SCRN_GetMaxDimen(), 1600);
  plat_SetDesktopSize(800, 1900);
  EXPECT_EQ(QEL_SCRN_GetMaxDimen(), 1900);
  plat_SetDesktopSize(0, 0);
}

TEST_F(TextTest, ScreenResolutionAspectAndColours) {
  EXPECT_EQ(QEL_SCRN_GetDPI(), 96);
  float aspect = 0;
  EXPECT_EQ(QEL_SCRN_GetAspect(&aspect), 0);
  EXPECT_FLOAT_EQ(aspect, 1.0f);
  EXPECT_EQ(QEL_SCRN_GetColours(), -1);  // more colours than a palette holds
  EXPECT_EQ(QEL_SCRN_GetDPI(), 96);      // cached
}

TEST_F(TextTest, ScreenValuesComeFromTheScreensDevice) {
  plat_SetScreen(1024, 768, 8, 120);
  plat_SetScreenResolution(120, 60);
  EXPECT_EQ(QEL_SCRN_GetDPI(), 120);
  float aspect = 0;
  QEL_SCRN_GetAspect(&aspect);
  EXPECT_FLOAT_EQ(aspect, 2.0f);
  EXPECT_EQ(QEL_SCRN_GetColours(), 20);  // the static colours of a palette screen
  EXPECT_EQ(QEL_SCRN_GetMaxDimen(), 1024);
  // Asked once: a later change of the screen is not seen until the helpers reset.
  plat_SetScreen(1280, 1024, 32, 96);
  EXPECT_EQ(QEL_SCRN_GetDPI(), 120);
  EXPECT_EQ(QEL_SCRN_GetColours(), 20);
  qel_ResetSystemHelpers();
  EXPECT_EQ(QEL_SCRN_GetDPI(), 96);
  EXPECT_EQ(QEL_SCRN_GetColours(), -1);
  EXPECT_EQ(plat_GdiObjectCount(), 0);  // every context asked for went back
}
