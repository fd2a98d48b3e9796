// A person keeps the markup of a scanned drawing, with xdotool alone (no
// option of the program): the G4 drawing opened through File > Öffnen (a
// client then reads it as unchanged), a line dragged with the line tool of
// the Zeichnen menu and a text typed with its text tool, Ctrl+S, the
// window closed with Ctrl+F4 (the question whether to keep its layers as
// well answered with the default), and the drawing opened again shows the
// line and the text where they were drawn. Every wait is for what the
// screen, a file or the program shows, with a bound for a broken program
// only.
#include <gtest/gtest.h>

#include "markup_session.h"
#include "tarvex04.h"

namespace {

using namespace x11test;

#if TARVEX_TEST_XLIB && defined(TARVEX_CMDBENCH)
// Where OK lies in the text dialog (window coordinates): from the same
// template made hidden here; the program shows it with the same fonts.
POINT textOkSpot() {
  HWND owner = CreateWindow("#32770", "keep owner", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr, nullptr,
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

// What the sample client answers the program of an instance folder for a
// request ("" when it failed or did not answer).
std::string ask(const TempDir& instance, const std::string& request) {
  const std::string file = instance.path() + "/request.cmdbench";
  if (!tarvex::test::writeFile(file, "? " + request + "\n")) return "";
  tarvex::test::ToolRun how;
  how.limitSeconds = 60;
  const auto r = runTool({"/usr/bin/env", "XDG_RUNTIME_DIR=" + instance.path(), TARVEX_CMDBENCH, "--headless",
                          "--wait", "20", "--script", file},
                         how);
  const std::string head = "? " + request + " -> ";
  const size_t at = r.out.find(head);
  if (r.status != 0 || at == std::string::npos) return "";
  const size_t end = r.out.find('\n', at);
  return r.out.substr(at + head.size(), end == std::string::npos ? std::string::npos : end - at - head.size());
}

// Whether a picture of the page is dark (the ink of a drawing or of its
// markup, red included) anywhere within a rectangle of page coordinates.
bool inkIn(const MarkupSession& desk, const std::vector<uint32_t>& p, RECT r) {
  const RECT& page = desk.page();
  const int w = page.right - page.left, h = page.bottom - page.top;
  if (p.size() != static_cast<size_t>(w) * static_cast<size_t>(h)) return false;
  for (int y = std::max<int>(0, r.top); y < std::min<int>(h, r.bottom); ++y)
    for (int x = std::max<int>(0, r.left); x < std::min<int>(w, r.right); ++x) {
      const uint32_t c = p[static_cast<size_t>(y) * w + x];
      if (((c >> 16) & 0xFF) * 30 + ((c >> 8) & 0xFF) * 59 + (c & 0xFF) * 11 < 128 * 100) return true;
    }
  return false;
}

TEST(X11KeepWork, SavedMarkupShowsWhenTheDrawingIsOpenedAgain) {
  TARVEX_REQUIRE_TOOL("Xvfb");
  TARVEX_REQUIRE_TOOL("twm");
  TARVEX_REQUIRE_TOOL("xdotool");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  const POINT ok = textOkSpot();
  ASSERT_GT(ok.x, 0);
  MarkupSession desk;
  ASSERT_TRUE(desk.start());
  // A scanned drawing: a page with a border, white inside, in Group 4.
  const std::string drawing = desk.instance().path() + "/plan.tif";
  tarvex::test::ToolRun how;
  how.limitSeconds = 120;
  ASSERT_EQ(0, runTool({"/usr/bin/convert", "-size", "1400x900", "xc:white", "-fill", "none", "-stroke", "black",
                        "-strokewidth", "8", "-draw", "rectangle 4,4 1395,895", "-monochrome", "-compress", "Group4",
                        drawing},
                       how)
                   .status);
  const std::string scanned = tarvex::test::readFile(drawing);
  ASSERT_TRUE(desk.open(drawing, "plan")) << desk.caption() << desk.program().errors();
  const std::vector<uint32_t> blank = desk.settled();
  const RECT page = desk.page();

  // A client reads the freshly opened file as unchanged.
  EXPECT_EQ(ask(desk.instance(), "[GETDOCUMENTDIRTYSTATUS(0)]"), "1") << desk.program().errors();

  // A line with the Zeichnen menu's line tool, a drag; a text with its
  // text tool, a click, the text typed and OK.
  ASSERT_TRUE(desk.menuItem('z', 'l'));
  const POINT a = desk.at(0.2, 0.4), b = desk.at(0.6, 0.8);
  desk.drag(a, b);
  desk.changedFrom(blank);
  ASSERT_TRUE(desk.menuItem('z', 't'));
  desk.click(desk.at(0.7, 0.2));
  const ::Window dialog = desk.screen().waitNamed("Text");
  ASSERT_NE(0u, dialog) << desk.program().errors();
  desk.program().xdotool({"windowfocus", "--sync", std::to_string(dialog), "type", "--delay", "20", "Rev B"});
  const RECT d = desk.screen().rectOf(dialog);
  desk.click(POINT{d.left + ok.x, d.top + ok.y});
  ASSERT_TRUE(desk.screen().waitGone("Text"));

  // Ctrl+S: the drawing's own file holds the page as shown now.
  desk.keys({"ctrl+s"});
  const int64_t saved = monoMs() + kStartMs * 3;
  while (tarvex::test::readFile(drawing) == scanned && monoMs() < saved) usleep(10000);
  ASSERT_NE(tarvex::test::readFile(drawing), scanned) << "nothing saved\n" << desk.program().errors();

  // Ctrl+F4 closes the window; asked whether to keep its layers as well,
  // the person takes the default (Return). The frame's caption no longer
  // names the drawing.
  desk.keys({"ctrl+F4"});
  const ::Window question = desk.screen().waitNamed("Tarvex", kStartMs * 3, desk.frame());
  ASSERT_NE(0u, question) << desk.program().errors();
  desk.program().xdotool({"windowfocus", "--sync", std::to_string(question), "key", "Return"});
  const int64_t closed = monoMs() + kStartMs * 3;
  while (desk.caption().find("plan") != std::string::npos && monoMs() < closed) usleep(10000);
  ASSERT_EQ(desk.caption().find("plan"), std::string::npos) << desk.caption();

  // Opened again: the page where it was, with the line and the text.
  ASSERT_TRUE(desk.open(drawing, "plan")) << desk.caption() << desk.program().errors();
  ASSERT_EQ(desk.page().left, page.left);
  ASSERT_EQ(desk.page().top, page.top);
  const std::vector<uint32_t> again = desk.settled();
  int onLine = 0;
  for (int k = 1; k < 10; ++k) {
    const POINT p{a.x + (b.x - a.x) * k / 10 - page.left, a.y + (b.y - a.y) * k / 10 - page.top};
    const RECT near{p.x - 3, p.y - 3, p.x + 4, p.y + 4};
    if (!inkIn(desk, blank, near) && inkIn(desk, again, near)) ++onLine;
  }
  EXPECT_EQ(onLine, 9) << "the line is missing from the drawing opened again";
  const POINT t = desk.inPage(0.7, 0.2);
  const RECT textArea{t.x - 40, t.y - 40, t.x + 200, t.y + 40};
  EXPECT_FALSE(inkIn(desk, blank, textArea));
  EXPECT_TRUE(inkIn(desk, again, textArea)) << "the text is missing from the drawing opened again";
}
#endif

}  // namespace
