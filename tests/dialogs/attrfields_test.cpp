// Attribute fields of the tool pages: markers showing one blank and no
// sample, a picked colour stored with the sample redrawn and the page
// marked changed, fonts (marker blank, unknown name appended), rotations,
// the icon number's bounds, the flag toggle, flag boxes, and each fill
// style's sample pixel by pixel (hatch pattern, inset 9, 8 for erase).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialogs_fixture.h"
#include "tarvex07.h"

using namespace tarvex::test;

namespace {

// The tests create the "AttrFields" dialog, fill its combos and call the dlg_ functions on its
// controls, then check texts, selections, returned values or captured pixels. Only the line colour
// takes the full path of a user's choice: the pick notifies pageProc, which stores the new value
// in g_page, where the test reads it. For the other fields the test calls the read function itself
// and passes the notification code. The fixture resets g_page before each dialog is created.
constexpr int kLine = 3000, kFill = 3001, kStyle = 3002, kSample = 3003, kRotation = 3004, kFont = 3005;
// kFlags is the first of a run of boxes: kFlags + 1 and kFlags + 2 are used as well, so those ids
// must stay free.
constexpr int kNumber = 3007, kSpin = 3008, kFlags = 3010;
// The marker lies above the 24 bits of a colour, so it cannot equal a real one.
constexpr uint32_t kSeveralColours = 0x8000000;

struct PageState {
  ToolPageContext context{};
  uint32_t line = 0, fill = 0;
  // Style 1 draws an outline and a solid inside, so a redrawn sample shows both colours.
  int32_t style = 1;
};
// A dialog procedure is a plain function without access to the fixture, hence the global.
PageState g_page;

INT_PTR pageProc(HWND dialog, UINT message, WPARAM w, LPARAM) {
  // The result replaces the line colour on every notification of this combo, so the current colour
  // is passed in for the codes that change nothing.
  if (message == WM_COMMAND && LOWORD(w) == kLine)
    g_page.line = dlg_ReadLineColour(dialog, kLine, kSample, g_page.line, g_page.fill, g_page.style, &g_page.context,
                                     HIWORD(w));
  return FALSE;
}

class AttrFieldsTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    // Must come before the dialog is created, because pageProc works on g_page as soon as messages
    // arrive.
    g_page = PageState{};
    g_page.context.kind = DLG_TOOLPAGE_OBJECTS;
    dialog_ = CreateDialogParam(nullptr, "AttrFields", frame_, pageProc, 0);
    ASSERT_NE(dialog_, nullptr);
    dlg_FillColourCombo(dialog_, kLine, nullptr);
    dlg_FillColourCombo(dialog_, kFill, nullptr);
    dlg_FillFillStyleCombo(dialog_, kStyle, nullptr);
    dlg_FillRotationCombo(dialog_, kRotation);
    dlg_FillFontCombo(dialog_, kFont);
    plat_DriverRunUntilIdle();
  }
  void TearDown() override {
    DestroyWindow(dialog_);
    DialogsTest::TearDown();
  }
  // The sample's pixels as 0xRRGGBB.
  std::vector<uint32_t> sample(int& w, int& h) {
    RECT r{};
    GetClientRect(GetDlgItem(dialog_, kSample), &r);
    w = r.right;
    h = r.bottom;
    std::vector<uint32_t> px(static_cast<size_t>(w * h));
    EXPECT_EQ(plat_DriverCapturePixels(GetDlgItem(dialog_, kSample), px.data(), w, h), 0);
    // Drops the top byte so that pixels compare equal to plain 0xRRGGBB values.
    for (auto& p : px) p &= 0xFFFFFF;
    return px;
  }
  // A COLORREF keeps red in its low byte, the captured pixels keep it in the third, so the bytes
  // are swapped: RGB(255, 0, 0) is 0x0000FF and becomes 0xFF0000. Flags in the top byte fall away.
  static uint32_t rgb(uint32_t colour) {
    const COLORREF c = EGF_XlatCOLOURtoGUI(colour, nullptr);
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
  }
  HWND dialog_ = nullptr;
};

TEST_F(AttrFieldsTest, SeveralLineColoursShowABlankThenRotIsStored) {
  dlg_ShowColour(dialog_, kLine, kSeveralColours, &g_page.context);
  EXPECT_EQ(text(dialog_, kLine), " ");
  g_page.line = kSeveralColours;
  // The fill is a real colour, so the line's marker alone must keep the sample from being drawn.
  g_page.fill = EGF_XlatSTRtoCOLOUR("Blau");
  int w = 0, h = 0;
  const auto before = sample(w, h);
  dlg_DrawFillPreview(dialog_, kSample, g_page.line, g_page.fill, 1, &g_page.context);
  EXPECT_EQ(sample(w, h), before) << "no sample for several colours";
  // The user picks "Rot".
  const auto colours = items(dialog_, kLine);
  // The line is looked up by name, so the test does not depend on the order of the colours; -1
  // means not found.
  int rot = -1;
  for (size_t i = 0; i < colours.size(); ++i)
    if (colours[i] == "Rot") rot = static_cast<int>(i);
  ASSERT_GE(rot, 0);
  ASSERT_TRUE(plat_DriverPickLine(dialog_, kLine, rot, FALSE));
  plat_DriverRunUntilIdle();
  EXPECT_EQ(g_page.line, EGF_XlatSTRtoCOLOUR("Rot"));
  EXPECT_NE(g_page.context.changes & DLG_TOOLPAGE_CHANGED, 0u);
  const auto after = sample(w, h);
  // The index is row times width plus column: row 10, middle column, lies on the upper outline,
  // and the next check reads the centre.
  EXPECT_EQ(after[static_cast<size_t>(10 * w + w / 2)], rgb(g_page.line)) << "the outline in red";
  EXPECT_EQ(after[static_cast<size_t>(h / 2 * w + w / 2)], rgb(g_page.fill));
}

TEST_F(AttrFieldsTest, FontsRotationsAndFlags) {
  dlg_ShowTextChoice(dialog_, kFont, "egf_multiple", &g_page.context);
  EXPECT_EQ(text(dialog_, kFont), " ");
  const size_t before = items(dialog_, kFont).size();
  dlg_ShowTextChoice(dialog_, kFont, "Zzz Unbekannt", &g_page.context);
  EXPECT_EQ(items(dialog_, kFont).size(), before + 1);
  EXPECT_EQ(selected(dialog_, kFont), "Zzz Unbekannt");
  // The buffer holds the old value, equal to the line selected, so the read reports no change. The
  // zero in changes also shows that the show calls above marked none.
  char name[81] = "Zzz Unbekannt";
  EXPECT_EQ(dlg_ReadTextChoice(dialog_, kFont, name, &g_page.context, CBN_SELCHANGE), 0);
  EXPECT_EQ(g_page.context.changes, 0u) << "the same text is no change";

  // Angles are in tenths of a degree: 2700 is 270 degrees, which is the same as 90 to the right.
  dlg_ShowRotation(dialog_, kRotation, 2700, &g_page.context);
  EXPECT_EQ(selected(dialog_, kRotation), "90° rechts");
  dlg_ShowRotation(dialog_, kRotation, -2, &g_page.context);
  EXPECT_EQ(text(dialog_, kRotation), " ");
  // CB_SETCURSEL sends no CBN_SELCHANGE, so the code is passed by hand below.
  SendDlgItemMessage(dialog_, kRotation, CB_SETCURSEL, 1, 0);
  EXPECT_EQ(dlg_ReadRotation(dialog_, kRotation, 0, &g_page.context, CBN_SELCHANGE), 900);
  EXPECT_EQ(dlg_ReadRotation(dialog_, kRotation, 0, &g_page.context, CBN_DROPDOWN), 0) << "other codes: the old";

  // With a context of its own, the change mark can only come from the toggle.
  ToolPageContext fresh{};
  dlg_ToggleFlag(dialog_, kFlags, 1, &fresh);
  EXPECT_EQ(fresh.changes & DLG_TOOLPAGE_CHANGED, DLG_TOOLPAGE_CHANGED) << "a toggle always marks a change";
  EXPECT_EQ(dlg_ToggleFlag(dialog_, kFlags, 0, &fresh), 1);

  // Bit 0x01 belongs to the first box and 0x40 to the third; the second stays clear.
  dlg_ShowFlagBoxes(dialog_, kFlags, 0x01 | 0x40, &g_page.context);
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kFlags), static_cast<UINT>(BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kFlags + 1), static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dialog_, kFlags + 2), static_cast<UINT>(BST_CHECKED));
  dlg_ShowFlagBoxes(dialog_, kFlags, 254, &g_page.context);  // several: untouched
  EXPECT_EQ(dlg_ReadFlagBoxes(dialog_, kFlags, 0x41, &g_page.context), 0x41);
}

TEST_F(AttrFieldsTest, HotspotIconNumberStaysWithinOneAndHundred) {
  // SB_LINEDOWN raises the number and SB_LINEUP lowers it. At 100 and at 1 the step is refused,
  // and the page is not marked changed.
  const struct {
    int32_t start, code, after, moved;
  } kCases[] = {{100, SB_LINEDOWN, 100, 0}, {99, SB_LINEDOWN, 100, 1}, {1, SB_LINEUP, 1, 0}, {5, SB_LINEUP, 4, 1}};
  for (const auto& c : kCases) {
    ToolPageContext context{};
    int32_t icon = c.start;
    EXPECT_EQ(dlg_SpinHotspotIcon(dialog_, kSpin, kNumber, &icon, &context, c.code), c.moved);
    EXPECT_EQ(icon, c.after);
    EXPECT_EQ(context.changes != 0, c.moved != 0);
    if (c.moved != 0) EXPECT_EQ(text(dialog_, kNumber), std::to_string(c.after));
  }
}

// The hatch pattern: white with one black pixel per row, rising to the
// right (x + y = 7 in each 8 x 8 cell).
bool hatchBlack(int x, int y) { return (x % 8) + (y % 8) == 7; }

TEST_F(AttrFieldsTest, EachFillStyleDrawsItsSample) {
  const uint32_t line = EGF_XlatSTRtoCOLOUR("Rot"), fill = EGF_XlatSTRtoCOLOUR("Blau");
  const uint32_t red = rgb(line), blue = rgb(fill), white = 0xFFFFFF, black = 0;
  for (int32_t style = 0; style <= 4; ++style) {
    SCOPED_TRACE(style);
    // Each style is drawn over the one before and has to cover it: blue left from style 1 would
    // fail the white centre of style 2.
    dlg_DrawFillPreview(dialog_, kSample, line, fill, style, &g_page.context);
    int w = 0, h = 0;
    const auto px = sample(w, h);
    auto at = [&](int x, int y) { return px[static_cast<size_t>(y * w + x)]; };
    // Between the edge and the inner rectangle: the hatch.
    for (int x = 1; x < 8; ++x) EXPECT_EQ(at(x, 3), hatchBlack(x, 3) ? black : white) << x;
    // A middle column on a cell boundary moves one to the right: 40 becomes 41, while 43 stays.
    const int cx = w / 2 + (w / 2 % 8 == 0 ? 1 : 0), cy = h / 2;
    switch (style) {
      case 0:  // hollow: the hatch inside
      case 4:  // the hatch brush
        EXPECT_EQ(at(10, cy), red);
        EXPECT_EQ(at(cx, cy), hatchBlack(cx, cy) ? black : white);
        break;
      case 1:
        EXPECT_EQ(at(10, cy), red);
        EXPECT_EQ(at(cx, cy), blue);
        break;
      case 2:  // erase: the background, inset 8
        // Erase has no outline: column 8 is already background, column 7 still hatch.
        EXPECT_EQ(at(8, cy), white);
        EXPECT_EQ(at(7, cy), hatchBlack(7, cy) ? black : white);
        EXPECT_EQ(at(cx, cy), white);
        break;
      case 3: {  // translucent: the fill masked over the hatch
        EXPECT_EQ(at(10, cy), red);
        // Starts well inside the outline and finds a black hatch pixel within eight columns: for
        // cy % 8 = 3 it stops at x = 20, as 4 + 3 = 7. Black stays black under the fill, and the
        // white pixel beside it turns blue.
        int x = 16;
        while (!hatchBlack(x, cy)) ++x;
        EXPECT_EQ(at(x, cy), black);
        EXPECT_EQ(at(x + 1, cy), blue);
        break;
      }
      default: break;
    }
  }
}

}  // namespace
