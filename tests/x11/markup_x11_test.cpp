// A person marks up a scanned drawing at the desktop, with xdotool alone
// (no option of the program): a G4 TIFF opened through File > Öffnen, a
// line dragged with the line tool of the Zeichnen menu, a rectangle drawn
// and taken back with Ctrl+Z, a text typed with the text tool; Ctrl+A and
// Ctrl+C put the marks on the CLIPBOARD selection, which xclip lists and
// reads as a PNG picture; Ctrl+V and a click paste them elsewhere on the
// page; Del takes the pasted copy away again. Every wait is for what the
// screen or the program shows, with a bound for a broken program only.
#include <gtest/gtest.h>

#include "markup_session.h"
#include "tarvex04.h"

namespace {

using namespace x11test;

#if TARVEX_TEST_XLIB
constexpr char kPngMagic[] = "\x89PNG\r\n\x1a\n";

// Where OK lies in the text dialog (window coordinates): from the same
// template made hidden here; the program shows it with the same fonts.
POINT markupX11TextOkSpot() {
  HWND owner = CreateWindow("#32770", "text owner", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                            nullptr);
  HWND probe = owner != nullptr ? CreateDialogParam(DLG_GetInstance(), "DLG_TEXTENTRY", owner, nullptr, 0) : nullptr;
  POINT spot{0, 0};
  RECT dialog{}, ok{};
  if (probe != nullptr && GetWindowRect(probe, &dialog) && GetWindowRect(GetDlgItem(probe, IDOK), &ok))
    spot = POINT{(ok.left + ok.right) / 2 - dialog.left, (ok.top + ok.bottom) / 2 - dialog.top};
  if (probe != nullptr) DestroyWindow(probe);
  if (owner != nullptr) DestroyWindow(owner);
  return spot;
}

bool within(const RECT& box, const RECT& bounds) {
  return box.right >= box.left && box.left >= bounds.left && box.right <= bounds.right && box.top >= bounds.top &&
         box.bottom <= bounds.bottom;
}

TEST(X11Markup, APersonMarksUpADrawingAndCopiesAndPastesTheMarks) {
  TARVEX_REQUIRE_TOOL("Xvfb");
  TARVEX_REQUIRE_TOOL("twm");
  TARVEX_REQUIRE_TOOL("xdotool");
  TARVEX_REQUIRE_TOOL("xclip");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  const POINT ok = markupX11TextOkSpot();
  ASSERT_GT(ok.x, 0);
  MarkupSession desk;
  ASSERT_TRUE(desk.start());
  // A scanned drawing: a page with a border, in Group 4.
  const std::string drawing = desk.instance().path() + "/plan.tif";
  tarvex::test::ToolRun how;
  how.limitSeconds = 120;
  ASSERT_EQ(0, runTool({"/usr/bin/convert", "-size", "1400x900", "xc:white", "-fill", "none", "-stroke", "black",
                        "-strokewidth", "8", "-draw", "rectangle 4,4 1395,895", "-monochrome", "-compress", "Group4",
                        drawing},
                       how)
                   .status);
  ASSERT_TRUE(desk.open(drawing, "plan")) << desk.caption() << desk.program().errors();
  const std::vector<uint32_t> blank = desk.settled();
  const RECT& page = desk.page();
  const RECT whole{0, 0, page.right - page.left, page.bottom - page.top};

  // The line tool from the Zeichnen menu and a drag: the page changes along
  // the line only.
  ASSERT_TRUE(desk.menuItem('z', 'l'));
  const POINT a = desk.at(0.2, 0.3), b = desk.at(0.45, 0.5);
  desk.drag(a, b);
  // The line once the tool has stored it: as long as the drag, and drawn
  // (two readings alike).
  const int64_t drawn = monoMs() + kStartMs * 3;
  std::vector<uint32_t> lined = desk.picture();
  while (desk.difference(blank, lined).right - desk.difference(blank, lined).left < (b.x - a.x) - 6 &&
         monoMs() < drawn)
    lined = desk.picture();
  lined = desk.settled();
  const RECT line = desk.difference(blank, lined);
  const RECT nearLine{a.x - page.left - 10, a.y - page.top - 10, b.x - page.left + 10, b.y - page.top + 10};
  EXPECT_TRUE(within(line, nearLine)) << line.left << "," << line.top << " " << line.right << "," << line.bottom;
  EXPECT_GE(line.right - line.left, (b.x - a.x) - 6);

  // A rectangle, then Ctrl+Z: it goes again (its top edge shows the page
  // as before), the line stays.
  ASSERT_TRUE(desk.menuItem('z', 'r'));
  desk.drag(desk.at(0.6, 0.2), desk.at(0.8, 0.4));
  const POINT edge0 = desk.inPage(0.63, 0.2), edge1 = desk.inPage(0.77, 0.2);
  const RECT topEdge{edge0.x, edge0.y - 4, edge1.x, edge0.y + 5};
  const std::vector<uint32_t> boxed = desk.changedFrom(desk.settled());
  EXPECT_FALSE(desk.sameIn(blank, boxed, topEdge)) << "no rectangle drawn";
  desk.keys({"ctrl+z"});
  const int64_t end = monoMs() + kStartMs * 3;
  std::vector<uint32_t> undone = desk.picture();
  while (!desk.sameIn(blank, undone, topEdge) && monoMs() < end) undone = desk.picture();
  EXPECT_TRUE(desk.sameIn(blank, undone, topEdge)) << "the rectangle stays after Ctrl+Z";
  // (The line's middle: the tools' pointer marker stays at the pointer.)
  const POINT mid{(a.x + b.x) / 2 - page.left, (a.y + b.y) / 2 - page.top};
  const RECT lineMiddle{mid.x - 20, mid.y - 12, mid.x + 20, mid.y + 12};
  EXPECT_FALSE(desk.sameIn(blank, undone, lineMiddle)) << "the line went with the rectangle";
  EXPECT_TRUE(desk.sameIn(lined, undone, lineMiddle)) << "the line changed";

  // A text with the text tool: a click on the page, the text typed into
  // the text dialog, OK: the page changes where it was clicked.
  ASSERT_TRUE(desk.menuItem('z', 't'));
  desk.click(desk.at(0.3, 0.7));
  const ::Window dialog = desk.screen().waitNamed("Text");
  ASSERT_NE(0u, dialog) << desk.program().errors();
  desk.program().xdotool({"windowfocus", "--sync", std::to_string(dialog), "type", "--delay", "20", "Rev B"});
  const RECT d = desk.screen().rectOf(dialog);
  desk.click(POINT{d.left + ok.x, d.top + ok.y});
  ASSERT_TRUE(desk.screen().waitGone("Text"));
  const POINT t = desk.inPage(0.3, 0.7);
  const RECT textArea{t.x - 40, t.y - 40, t.x + 200, t.y + 40};
  const std::vector<uint32_t> marked = desk.changedFrom(undone);
  EXPECT_FALSE(desk.sameIn(undone, marked, textArea)) << "no text shown";

  // Everything selected and copied: the CLIPBOARD selection offers a
  // picture and the marks, and reads as a PNG.
  desk.keys({"ctrl+a"});
  desk.keys({"ctrl+c"});
  std::string targets;
  const int64_t copied = monoMs() + kStartMs * 3;
  while (targets.find("image/png") == std::string::npos && monoMs() < copied) targets = desk.clipboard("TARGETS");
  EXPECT_NE(std::string::npos, targets.find("TARGETS")) << targets;
  EXPECT_NE(std::string::npos, targets.find("image/png")) << targets;
  EXPECT_NE(std::string::npos, targets.find("image/bmp")) << targets;
  const std::string png = desk.clipboard("image/png");
  EXPECT_EQ(0u, png.rfind(std::string(kPngMagic, 8), 0)) << png.size();
  // The text inside the copied area is offered as text.
  EXPECT_NE(std::string::npos, desk.clipboard("UTF8_STRING").find("Rev B")) << targets;

  // Ctrl+V and a click in the page's lower right: the copy shows there.
  const std::vector<uint32_t> before = desk.settled();
  desk.keys({"ctrl+v"});
  const POINT drop = desk.at(0.6, 0.6);
  desk.click(drop);
  const RECT dropArea{drop.x - page.left, drop.y - page.top, whole.right, whole.bottom};
  const int64_t shown = monoMs() + kStartMs * 3;
  std::vector<uint32_t> pasted = desk.picture();
  while (desk.sameIn(before, pasted, dropArea) && monoMs() < shown) pasted = desk.picture();
  ASSERT_FALSE(desk.sameIn(before, pasted, dropArea)) << "nothing pasted" << desk.program().errors();
  // Del takes the pasted copy (selected after the paste) away: the page's
  // lower right shows as before the paste.
  desk.keys({"Delete"});
  const int64_t gone = monoMs() + kStartMs * 3;
  std::vector<uint32_t> deleted = desk.picture();
  while (!desk.sameIn(before, deleted, dropArea) && monoMs() < gone) deleted = desk.picture();
  EXPECT_TRUE(desk.sameIn(before, deleted, dropArea)) << "the pasted copy stays after Del";
}
#endif

}  // namespace
