// The paged host over pages of the library's own templates: the page list
// drawn by the host, the first page's controls at the start, no switch for
// the page already shown, a switch leaving no control or atom of the old
// page, message 2227 for a page without controls too, and the 3-D buttons'
// pixels (raised, pressed with its doubled outline, disabled with its
// checker).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialogs_fixture.h"

using namespace tarvex::test;

namespace {

PageEntry g_pages[4];
int32_t g_current = 0;
int g_shown = 0;  // 2227 received

INT_PTR hostProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
  if (message == DLG_PAGE_SHOWN) ++g_shown;
  return dlg_PagedDialogProc(dialog, message, w, l, g_pages, &g_current);
}

int tagged(HWND host, const char* name) {
  const ATOM atom = GlobalFindAtom(name);
  if (atom == 0) return 0;
  int n = 0;
  for (HWND c = GetWindow(host, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
    if (GetProp(c, reinterpret_cast<const char*>(static_cast<uintptr_t>(atom))) != nullptr) ++n;
  return n;
}

class PagedHostTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    std::memset(g_pages, 0, sizeof g_pages);
    g_pages[0] = PageEntry{"DLG_TEXTENTRY_SINGLELINE", nullptr, 310, 0, 0, {}};  // "Text"
    g_pages[1] = PageEntry{"IDD_TEXTFIND", nullptr, 886, 0, 0, {}};              // "Suche"
    g_pages[2] = PageEntry{"NO_SUCH_PAGE", nullptr, 311, 0, 0, {}};              // "Anmerkungs-Text"
    g_current = 0;
    g_shown = 0;
    host_ = CreateDialogParam(nullptr, "PagedHost", frame_, hostProc, 0);
    ASSERT_NE(host_, nullptr);
  }
  void TearDown() override {
    if (host_ != nullptr) DestroyWindow(host_);
    DialogsTest::TearDown();
  }
  HWND host_ = nullptr;
};

TEST_F(PagedHostTest, SwitchLeavesNothingOfTheOldPage) {
  EXPECT_EQ(SendDlgItemMessage(host_, 2001, LB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(g_shown, 1);
  HWND edit = GetDlgItem(host_, 5100);
  ASSERT_NE(edit, nullptr) << "the first page's controls are made in the host";
  EXPECT_EQ(GetParent(edit), host_);
  EXPECT_EQ(tagged(host_, "Text"), 4);
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(host_, 2002))) << "the placeholder hides";
  // The page already shown: nothing happens.
  SendMessage(host_, WM_COMMAND, MAKEWPARAM(2001, LBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(host_, 2001)));
  EXPECT_EQ(g_shown, 1);
  EXPECT_EQ(GetDlgItem(host_, 5100), edit);
  // A click on the second line shows the find page.
  ASSERT_TRUE(plat_DriverPickLine(host_, 2001, 1, FALSE));
  plat_DriverRunUntilIdle();
  EXPECT_EQ(g_current, 1);
  EXPECT_EQ(g_shown, 2);
  EXPECT_EQ(GetDlgItem(host_, 5100), nullptr);
  EXPECT_EQ(GlobalFindAtom("Text"), 0) << "the old page's atom is gone";
  EXPECT_NE(GetDlgItem(host_, 5608), nullptr);
  EXPECT_EQ(tagged(host_, "Suche"), 10);
  // A page whose template is missing has no controls; 2227 is sent still.
  ASSERT_TRUE(plat_DriverPickLine(host_, 2001, 2, FALSE));
  plat_DriverRunUntilIdle();
  EXPECT_EQ(g_shown, 3);
  EXPECT_EQ(GetDlgItem(host_, 5608), nullptr);
  EXPECT_EQ(GlobalFindAtom("Suche"), 0);
  EXPECT_NE(GetDlgItem(host_, IDOK), nullptr) << "the host's own controls stay";
  DestroyWindow(host_);
  host_ = nullptr;
  EXPECT_EQ(GlobalFindAtom("Anmerkungs-Text"), 0);
}

TEST_F(PagedHostTest, PageListLinesAreMeasuredAndDrawnByTheHost) {
  EXPECT_EQ(SendDlgItemMessage(host_, 2001, LB_GETITEMHEIGHT, 0, 0), GetSystemMetrics(SM_CYICON) * 3 / 2 + 5);
  // The selected line is lit in the highlight colour, the others not.
  HWND list = GetDlgItem(host_, 2001);
  RECT r{};
  GetClientRect(list, &r);
  std::vector<uint32_t> px(static_cast<size_t>(r.right * r.bottom));
  plat_DriverRunUntilIdle();
  ASSERT_EQ(plat_DriverCapturePixels(list, px.data(), r.right, r.bottom), 0);
  const int h = GetSystemMetrics(SM_CYICON) * 3 / 2 + 5;
  const COLORREF lit = GetSysColor(COLOR_HIGHLIGHT), plain = GetSysColor(COLOR_WINDOW);
  auto at = [&](int x, int y) {
    const uint32_t p = px[static_cast<size_t>(y * r.right + x)];
    return static_cast<COLORREF>(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
  };
  EXPECT_EQ(at(2, 2), lit);
  EXPECT_EQ(at(2, h + 2), plain);
}

// The button's pixels, client coordinates.
std::vector<uint32_t> pixels(HWND button, int& w, int& h) {
  RECT r{};
  GetClientRect(button, &r);
  w = r.right;
  h = r.bottom;
  std::vector<uint32_t> px(static_cast<size_t>(w * h));
  InvalidateRect(button, nullptr, TRUE);
  plat_DriverRunUntilIdle();
  EXPECT_EQ(plat_DriverCapturePixels(button, px.data(), w, h), 0);
  for (auto& p : px) p &= 0xFFFFFF;
  return px;
}

TEST_F(PagedHostTest, ThreeDButtonsRaisedPressedAndDisabled) {
  int w = 0, h = 0;
  HWND raised = GetDlgItem(host_, 2100);
  auto px = pixels(raised, w, h);
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y * w + x)]; };
  const uint32_t black = 0, white = 0xFFFFFF, grey = 0xC0C0C0, shadow = 0x7F7F7F;
  EXPECT_NE(at(0, 0), black) << "the corner is left out";
  EXPECT_EQ(at(1, 0), black);
  EXPECT_EQ(at(0, 1), black);
  EXPECT_EQ(at(3, 1), white);
  EXPECT_EQ(at(1, 3), white);
  EXPECT_EQ(at(w - 2, h / 2), shadow);
  EXPECT_EQ(at(w / 2, h - 2), shadow);
  EXPECT_EQ(at(w / 2, h / 2), grey);
  // Pressed: the doubled outline and no highlight.
  SendMessage(raised, BM_SETSTATE, TRUE, 0);
  px = pixels(raised, w, h);
  EXPECT_EQ(at(3, 1), black);
  EXPECT_EQ(at(1, 3), black);
  EXPECT_EQ(at(4, 2), shadow);
  EXPECT_NE(at(4, 2), white);
  SendMessage(raised, BM_SETSTATE, FALSE, 0);
  // Disabled: a checker on the face.
  px = pixels(GetDlgItem(host_, 2101), w, h);
  EXPECT_NE(at(w / 2, h / 2), at(w / 2 + 1, h / 2));
  EXPECT_EQ(at(w / 2, h / 2), at(w / 2 + 1, h / 2 + 1));
}

}  // namespace
