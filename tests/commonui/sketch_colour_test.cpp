// The sketch colour: the user-interface preference as a GDI colour, and
// black on a screen of fewer than three colours.
#include "commonui_fixture.h"
#include "tarvex07.h"

namespace {

// The colour translation answers palette-relative colours (flag 0x02000000).
constexpr uint32_t kPaletteRelative = 0x02000000u;

class SketchColourTest : public CommonUiTest {
 protected:
  void TearDown() override {
    plat_ResetGdi();
    CommonUiTest::TearDown();
  }
};

TEST_F(SketchColourTest, PreferenceThroughTheColourTranslation) {
  auto* ui = static_cast<UiPrefs*>(CFG_GetDefaults(CFG_GROUP_UI, 0));
  ASSERT_NE(ui, nullptr);
  EXPECT_EQ(ui->sketchToolColour, 0xFF0000u) << "the default: red";
  EXPECT_EQ(COM_GetSketchColour(), kPaletteRelative | RGB(255, 0, 0));
  ui->sketchToolColour = 0x00FF00;
  EXPECT_EQ(COM_GetSketchColour(), kPaletteRelative | RGB(0, 255, 0));
  EXPECT_EQ(COM_GetSketchColour(), EGF_XlatCOLOURtoGUI(0x00FF00, nullptr));
  for (int bits : {4, 8, 16}) {
    plat_SetScreen(640, 480, bits, 96);
    EXPECT_EQ(COM_GetSketchColour(), kPaletteRelative | RGB(0, 255, 0)) << bits << " bits";
  }
  plat_SetScreen(640, 480, 1, 96);
  EXPECT_EQ(COM_GetSketchColour(), 0u) << "two colours";
}

}  // namespace
