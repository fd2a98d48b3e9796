// Measures converted with dots at a device's resolution: a context's
// vertical resolution, the screen's without one, and the floating-point
// map's companion on whole unit codes.
#include <gtest/gtest.h>

#include <cmath>

#include "tarvex22.h"
#include "tarvexplat.h"
#include "reset_all.h"

namespace {

class UnitsDevTest : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override { plat_ResetWindows(); }
  void TearDown() override {
    EXPECT_EQ(plat_GdiObjectCount(), 0) << "contexts left behind";
    plat_ResetWindows();
  }
};

using Convert = int (*)(const HDC*, const Measurement*, Measurement*, const void*);

double conv(Convert f, const HDC* dc, double v, uint32_t from, uint32_t to) {
  Measurement a{from, v}, b{to, 0.0};
  EXPECT_EQ(f(dc, &a, &b, nullptr), 0);
  return b.value;
}

}  // namespace

TEST_F(UnitsDevTest, DotsAtTheDevicesVerticalResolution) {
  plat_SetScreen(1280, 1024, 32, 96);
  plat_SetScreenResolution(150, 300);  // only the vertical one counts
  HDC dc = GetDC(nullptr);
  for (Convert f : {MPL_XlatMEAStoMEAS_DEV, MPL_Srv_XlatMEAStoMEAS_DEV}) {
    EXPECT_NEAR(conv(f, &dc, 1.0, MPL_UNIT_INCH, MPL_UNIT_DOTS), 300.0, 1e-9);
    EXPECT_NEAR(conv(f, &dc, 600.0, MPL_UNIT_DOTS, MPL_UNIT_INCH), 2.0, 1e-12);
    EXPECT_NEAR(conv(f, &dc, 1.0, MPL_UNIT_CM, MPL_UNIT_DOTS), 300.0 / 2.54, 1e-9);
    EXPECT_NEAR(conv(f, &dc, 25.4, MPL_UNIT_MM, MPL_UNIT_DOTS), 300.0, 1e-9);
    EXPECT_NEAR(conv(f, &dc, 72.0, MPL_UNIT_POINT, MPL_UNIT_DOTS), 300.0, 1e-9);
    EXPECT_NEAR(conv(f, &dc, 1440.0, MPL_UNIT_TWIP, MPL_UNIT_DOTS), 300.0, 1e-9);
    EXPECT_NEAR(conv(f, &dc, 1.0, MPL_UNIT_FOOT, MPL_UNIT_DOTS), 3600.0, 1e-9);
    // Lengths without dots do not depend on the device.
    EXPECT_NEAR(conv(f, &dc, 1.0, MPL_UNIT_INCH, MPL_UNIT_MM), 25.4, 1e-12);
  }
  ReleaseDC(nullptr, dc);
}

TEST_F(UnitsDevTest, AMemoryContextAnswersItsDevicesResolution) {
  plat_SetScreen(1280, 1024, 8, 120);
  HDC mem = CreateCompatibleDC(nullptr);
  EXPECT_NEAR(conv(MPL_XlatMEAStoMEAS_DEV, &mem, 0.5, MPL_UNIT_INCH, MPL_UNIT_DOTS), 60.0, 1e-9);
  DeleteDC(mem);
}

TEST_F(UnitsDevTest, WithoutADeviceTheScreenIsAskedAndReleased) {
  plat_SetScreen(1280, 1024, 32, 200);
  HDC none = nullptr;
  for (Convert f : {MPL_XlatMEAStoMEAS_DEV, MPL_Srv_XlatMEAStoMEAS_DEV}) {
    EXPECT_NEAR(conv(f, nullptr, 1.0, MPL_UNIT_INCH, MPL_UNIT_DOTS), 200.0, 1e-9);
    EXPECT_NEAR(conv(f, &none, 100.0, MPL_UNIT_DOTS, MPL_UNIT_INCH), 0.5, 1e-12);
  }
  EXPECT_EQ(plat_GdiObjectCount(), 0);
  // A context that is gone answers no resolution: the screen stands in
  // instead of a division by zero.
  HDC gone = CreateCompatibleDC(nullptr);
  DeleteDC(gone);
  double v = conv(MPL_XlatMEAStoMEAS_DEV, &gone, 400.0, MPL_UNIT_DOTS, MPL_UNIT_INCH);
  EXPECT_TRUE(std::isfinite(v));
  EXPECT_NEAR(v, 2.0, 1e-12);
}

TEST_F(UnitsDevTest, AreasFollowTheSourceAndTheServiceFormIgnoresThem) {
  plat_SetScreen(1280, 1024, 32, 100);
  HDC dc = GetDC(nullptr);
  Measurement a{MPL_UNIT_INCH | MPL_UNIT_AREA, 2.0}, b{MPL_UNIT_DOTS, 0.0};
  EXPECT_EQ(MPL_XlatMEAStoMEAS_DEV(&dc, &a, &b, nullptr), 0);
  EXPECT_NEAR(b.value, 20000.0, 1e-6);
  EXPECT_EQ(uint32_t{b.unit}, MPL_UNIT_DOTS | MPL_UNIT_AREA);
  // Angles pass through as in the plain conversion.
  Measurement deg{MPL_UNIT_DEGREE, 180.0}, rad{MPL_UNIT_RADIAN, 0.0};
  MPL_XlatMEAStoMEAS_DEV(&dc, &deg, &rad, nullptr);
  EXPECT_NEAR(rad.value, 3.1415926534, 1e-9);
  EXPECT_EQ(MPL_XlatMEAStoMEAS_DEV(&dc, nullptr, &b, nullptr), -1);
  EXPECT_EQ(MPL_Srv_XlatMEAStoMEAS_DEV(&dc, &a, nullptr, nullptr), -1);
  // The same measure at the same resolution agrees with a map of 100 dpi.
  Measurement same{MPL_UNIT_MM, 0.0};
  Measurement inch{MPL_UNIT_INCH, 1.0};
  MPL_Srv_XlatMEAStoMEAS_DEV(&dc, &inch, &same, nullptr);
  EXPECT_NEAR(same.value, 25.4, 1e-12);
  ReleaseDC(nullptr, dc);
}
