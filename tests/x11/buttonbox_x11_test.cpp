// The main program's floating button box on a screen of its own (a private
// Xvfb): the box, shown before the frame, lies above it; the pointer resting
// on a button shows the button's tip on the screen, and a click sends the
// button's command to the frame once. The shipped configuration's boxes 1
// and 2 show the program's own pictures, each button its own. Every wait is for what the screen or
// the program shows, with a bound for a broken program only.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "main_program.h"
#include "xserver.h"

namespace {

using namespace x11test;

#if TARVEX_TEST_XLIB
constexpr int kScreenWidth = 1000, kScreenHeight = 800;
// A bound for the screen to show what a step did; nothing waits for it.
constexpr int kShowMs = 60000;
constexpr int kFit = 1125, kMagnify = 1134;
// Where the preferences put the floating box, and its title.
constexpr int kBoxX = 600, kBoxY = 300;
constexpr char kBoxTitle[] = "Knoepfe";
// The magnify button's place in the box and the tip's colour on screen.
constexpr RECT kMagnifyButton{2, 2, 26, 24};
constexpr unsigned char kTipColour[3] = {255, 255, 128};

/* The top-left corner of a top-level X window on the root, found by its
 * name (false when there is none). */
bool cornerOf(const std::string& display, const char* name, POINT& at) {
  Display* d = XOpenDisplay(display.c_str());
  if (d == nullptr) return false;
  ::Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  bool found = false;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n) != 0)
    for (unsigned i = 0; i < n && !found; ++i) {
      char* title = nullptr;
      XWindowAttributes a{};
      if (XFetchName(d, kids[i], &title) == 0 || title == nullptr) continue;
      ::Window child = 0;
      int x = 0, y = 0;
      if (std::string(title) == name && XGetWindowAttributes(d, kids[i], &a) != 0 && a.map_state == IsViewable &&
          XTranslateCoordinates(d, kids[i], DefaultRootWindow(d), 0, 0, &x, &y, &child) != 0) {
        at = POINT{x, y};
        found = true;
      }
      XFree(title);
    }
  if (kids != nullptr) XFree(kids);
  XCloseDisplay(d);
  return found;
}

/* Pixels of the tip's colour in a rectangle of the screen. */
size_t tipPixels(const std::string& display, const RECT& r) {
  const std::string rgb = screenRgbOn(display, r.left, r.top, r.right - r.left, r.bottom - r.top);
  size_t n = 0;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3)
    if (static_cast<unsigned char>(rgb[i]) == kTipColour[0] && static_cast<unsigned char>(rgb[i + 1]) == kTipColour[1] &&
        static_cast<unsigned char>(rgb[i + 2]) == kTipColour[2])
      ++n;
  return n;
}

TEST(X11ButtonBox, ARestingPointerShowsTheTipAndAClickSendsTheCommandOnce) {
  TARVEX_REQUIRE_TOOL("Xvfb");
  TARVEX_REQUIRE_TOOL("xdotool");
  TARVEX_REQUIRE_TOOL("xwd");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  XServer server(std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24");
  ASSERT_FALSE(server.display().empty());
  TempDir instance("tarvex-x11-buttonbox");
  // Box 1 floats with two buttons at given places; F5 fits the window.
  const std::string compiled = instance.path() + "/TARVEX.CFG";
  if (!compileConfiguration(instance.path() + "/TARVEX.SRC", compiled,
                            {"menu bar 1|menu list 1|view", "menu 1 view|label|&Ansicht",
                             "menu 1 view|item list 1|VIEW_MAGNIFY VIEW_FIT", "command VIEW_FIT|acc key|F5",
                             "command VIEW_MAGNIFY|tool tip|Groesser", "command VIEW_MAGNIFY|status string|Vergroessert",
                             "button box 1|title|" + std::string(kBoxTitle), "button box 1|small box size|60, 30",
                             "button box 1|med box size|60, 30", "button box 1|large box size|60, 30",
                             "button box 1|small button size|24, 22", "button box 1|med button size|24, 22",
                             "button box 1|large button size|24, 22", "button box 1|item list 1|VIEW_MAGNIFY VIEW_FIT",
                             "box 1 button VIEW_MAGNIFY|small loc|24, 22, 2, 2",
                             "box 1 button VIEW_MAGNIFY|med loc|24, 22, 2, 2",
                             "box 1 button VIEW_MAGNIFY|large loc|24, 22, 2, 2",
                             "box 1 button VIEW_MAGNIFY|Basisbild|2", "box 1 button VIEW_FIT|small loc|24, 22, 30, 2",
                             "box 1 button VIEW_FIT|med loc|24, 22, 30, 2",
                             "box 1 button VIEW_FIT|large loc|24, 22, 30, 2", "box 1 button VIEW_FIT|Basisbild|3"}))
    TARVEX_SKIP_MISSING("/usr/bin/python3");
  const std::string preferences = "[Initial Window]\nRibbon=1\nribbon window type=5\nribbon window location=" +
                                  std::to_string(kBoxX) + "," + std::to_string(kBoxY) + "\n";
  MainProgram program(server.display(), instance, {"-g", compiled}, "", preferences);
  ASSERT_TRUE(program.started());
  RECT at{};
  ASSERT_TRUE(program.documentWindow(at)) << program.errors() << program.windows();
  POINT box{};
  ASSERT_TRUE(cornerOf(server.display(), kBoxTitle, box)) << program.windows();
  EXPECT_EQ(kBoxX, box.x);
  EXPECT_EQ(kBoxY, box.y);
  // The pointer rests on the magnify button: its tip shows beside it.
  const POINT rest{box.x + (kMagnifyButton.left + kMagnifyButton.right) / 2,
                   box.y + (kMagnifyButton.top + kMagnifyButton.bottom) / 2};
  const RECT around{rest.x - 150, rest.y - 60, rest.x + 150, rest.y + 80};
  ASSERT_EQ(0u, tipPixels(server.display(), around));
  ASSERT_EQ(0, program.xdotool({"mousemove", "--sync", std::to_string(rest.x), std::to_string(rest.y)}));
  const int64_t end = monoMs() + kShowMs;
  size_t tip = tipPixels(server.display(), around);
  while (tip == 0 && monoMs() < end) tip = tipPixels(server.display(), around);
  EXPECT_GT(tip, 100u) << program.windows();
  // The click: the frame receives the command once (the next command is
  // the key's).
  ASSERT_EQ(0, program.xdotool({"click", "1"}));
  EXPECT_EQ(kMagnify, program.nextCommand()) << program.errors();
  const ::Window frame = [&] {
    Display* d = XOpenDisplay(server.display().c_str());
    const ::Window f = d != nullptr ? largestWindow(d) : 0;
    if (d != nullptr) XCloseDisplay(d);
    return f;
  }();
  ASSERT_NE(0u, frame);
  ASSERT_EQ(0, program.xdotool({"windowfocus", "--sync", std::to_string(frame)}));
  ASSERT_EQ(0, program.xdotool({"key", "F5"}));
  EXPECT_EQ(kFit, program.nextCommand()) << program.errors();
}

// A picture of the program's resources as RGB triples (empty when
// ImageMagick could not read it); size x size pixels.
std::string pictureRgb(int id, int size) {
  tarvex::test::ToolRun how;
  how.limitSeconds = 60;
  const auto got = runTool({"/usr/bin/convert", std::string(TARVEX_PICTURES) + "/" + std::to_string(id) + ".bmp",
                            "-depth", "8", "rgb:-"},
                           how);
  return got.status == 0 && got.out.size() == static_cast<size_t>(size * size * 3) ? got.out : std::string();
}

// Where the picture lies exactly on the screen image (its light grey is
// the button face's, the same colour), within the strips along the top and
// the left edge that hold the docked boxes: the places found.
std::vector<POINT> placesOf(const std::string& picture, int size, const std::string& screen, int width, int height) {
  constexpr int kStrip = 160;
  std::vector<POINT> found;
  const size_t row = static_cast<size_t>(size) * 3;
  for (int y = 0; y + size <= height; ++y)
    for (int x = 0; x + size <= width; ++x) {
      if (x >= kStrip && y >= kStrip) break;
      bool same = true;
      for (int py = 0; py < size && same; ++py) {
        const size_t j = (static_cast<size_t>(y + py) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
        same = picture.compare(static_cast<size_t>(py) * row, row, screen, j, row) == 0;
      }
      if (same) found.push_back(POINT{x, y});
    }
  return found;
}

// The shipped configuration with boxes 1 and 2 shown and a drawing open:
// every enabled button shows its own picture of the program's resources
// (none of them alike), in its one place on the screen.
TEST(X11ButtonBox, TheShippedBoxesShowTheProgramsPictures) {
  TARVEX_REQUIRE_TOOL("Xvfb");
  TARVEX_REQUIRE_TOOL("xwd");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  constexpr int kWidth = 1400, kHeight = 1000;
  XServer server(std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24");
  ASSERT_FALSE(server.display().empty());
  TempDir instance("tarvex-x11-pictures");
  // The numbers of the pictures in boxes 1 and 2 of the buttons that a
  // drawing just opened shows enabled and not pressed: open, save, print,
  // cut, copy, the zooms, select and the drawing tools (fit is pressed).
  const std::map<std::string, int> pictures = {
      {"open", 0},      {"print", 1},    {"magnify", 2},  {"reduce", 3},     {"save", 4},   {"cut", 5},
      {"copy", 6},      {"select", 11},  {"line", 12},    {"arrow", 13},     {"box", 14},   {"circle", 15},
      {"ellipse", 16},  {"polyline", 17}, {"polygon", 18}, {"sketch", 19},   {"text", 20},  {"note", 21},
      {"dimension", 22}};
  // The three sizes of pictures (2000 + n, 2300 + n, 2600 + n): the boxes
  // show one of them, by the size of their buttons.
  constexpr std::pair<int, int> kFamilies[] = {{2000, 16}, {2300, 24}, {2600, 32}};
  std::map<int, std::map<std::string, std::string>> rgb;
  for (const auto& [base, size] : kFamilies) {
    for (const auto& [name, n] : pictures) {
      rgb[size][name] = pictureRgb(base + n, size);
      ASSERT_FALSE(rgb[size][name].empty()) << name;
    }
    // No two pictures of the boxes alike, the cut, copy, paste, save,
    // undo, redo and page pictures among them.
    std::set<std::string> distinct;
    for (int n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 28, 29, 30, 31})
      distinct.insert(pictureRgb(base + n, size));
    EXPECT_EQ(28u, distinct.size()) << base;
  }
  MainProgram program(server.display(), instance, {}, "", "[Initial Window]\nRibbon=1\nToolBar=1\nStatus=1\n");
  ASSERT_TRUE(program.started());
  RECT at{};
  ASSERT_TRUE(program.documentWindow(at)) << program.errors() << program.windows();
  // Each picture of one size in exactly one place, once the buttons are
  // drawn.
  std::map<std::string, std::vector<POINT>> places;
  const int64_t end = monoMs() + kShowMs;
  for (;;) {
    const std::string screen = screenRgbOn(server.display(), 0, 0, kWidth, kHeight);
    ASSERT_EQ(static_cast<size_t>(kWidth) * kHeight * 3, screen.size());
    size_t shown = 0;
    for (const auto& [base, size] : kFamilies) {
      places.clear();
      shown = 0;
      for (const auto& [name, picture] : rgb[size]) {
        places[name] = placesOf(picture, size, screen, kWidth, kHeight);
        if (places[name].size() == 1) ++shown;
      }
      if (shown > 0) break;
    }
    if (shown == pictures.size() || monoMs() >= end) break;
  }
  std::set<std::pair<int, int>> where;
  for (const auto& [name, found] : places) {
    EXPECT_EQ(1u, found.size()) << name << program.windows();
    if (found.size() == 1) where.insert({found[0].x, found[0].y});
  }
  EXPECT_EQ(pictures.size(), where.size());
}
#endif

}  // namespace
