// Every item of every menu of the shipped configuration chosen by a person
// on a screen of its own (a private Xvfb with twm): with no document, with
// a one-page G4 TIFF and with a DXF drawing open. Each menu as it opens
// shows exactly the items the table expects, each enabled or greyed as the
// commands' rules say in that state; each enabled item, clicked, reaches
// the frame as its command (and a dialog it opens is cancelled with Escape),
// each greyed item does nothing; the program neither crashes nor hangs, and
// File > Beenden ends it with status 0 at last. Every wait is for what the
// screen or the program shows, with a bound for a broken program only.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "desk_session.h"
#include "main_program.h"
#include "xserver.h"

namespace {

using namespace x11test;

#if TARVEX_TEST_XLIB
constexpr int kMenuwalkX11ScreenWidth = 1280, kMenuwalkX11ScreenHeight = 1024;

// What choosing an enabled item shows.
enum Effect {
  kNothing,  // no window comes or goes (a command on the page, a toggle)
  kModal,    // a dialog or message box, cancelled with Escape
  kLast,     // opens or closes documents or ends the program: chosen at the end
  kDeactivate,  // leaves the page without an edit layer: a new one is made
  kToggle,   // a switch of the view: its check turns over once chosen;
             // chosen again to put the view back, and the check with it
  kAsElsewhere,  // (for the raster page only) as with the others
};

// An entry of a menu as configured: a command (its id) or a separator
// (id 0); its state with no document, with the TIFF page and with the DXF
// drawing: 'e' enabled, 'g' greyed, '-' not in the menu (not available).
struct Entry {
  int32_t id;
  const char* state;  // three letters: empty, TIFF, DXF
  Effect effect;
  // What it shows on the TIFF page where that differs: Save writes a page
  // with a raster layer back to its file without asking.
  Effect onRaster = kAsElsewhere;

  Effect in(int scenario) const { return scenario == 1 && onRaster != kAsElsewhere ? onRaster : effect; }
};
constexpr Entry kSep{0, "eee", kNothing};

struct Menu {
  char letter;  // Alt+letter opens it
  std::vector<Entry> entries;
};

// The shipped configuration's menus in order, as the commands' rules show
// them on a fresh instance: no scanner, no mail, no automation client, no
// recent file, nothing selected and the clipboard empty.
const std::vector<Menu>& menus() {
  static const std::vector<Menu> m = {
      {'d',
       {{1025, "eee", kLast}, {1026, "eee", kModal}, {1027, "eee", kNothing}, {1047, "gee", kLast},
        {1048, "gee", kLast}, kSep, {1028, "gee", kModal, kNothing}, {1029, "gee", kModal}, {1034, "---", kNothing},
        {1041, "---", kNothing}, {1053, "---", kNothing}, kSep, {1032, "gee", kModal}, {1054, "gee", kModal},
        {1033, "eee", kModal}, {1031, "gee", kModal}, {1042, "ggg", kNothing}, kSep, {1030, "ggg", kNothing},
        {1044, "ggg", kNothing}, {1049, "eee", kModal}, {1050, "eee", kModal}, {1045, "---", kNothing},
        {1046, "---", kNothing}, kSep, {1039, "eee", kModal}, {1052, "---", kNothing}, kSep,
        {1040, "eee", kLast}}},
      {'b',
       {{1075, "ggg", kNothing}, {1076, "ggg", kNothing}, kSep, {1077, "gee", kNothing}, {1078, "gee", kNothing},
        {1079, "ggg", kNothing}, {1297, "ggg", kNothing}, kSep, {1285, "gee", kNothing}, {1288, "ggg", kNothing},
        {1289, "ggg", kNothing}, kSep, {1083, "gee", kModal}, {1080, "gee", kModal}}},
      {'a',
       {{1125, "gee", kNothing}, {1126, "gee", kNothing}, {1127, "gee", kNothing}, {1128, "gee", kNothing},
        {1129, "gee", kNothing}, kSep, {1134, "gee", kNothing}, {1135, "gee", kNothing}, {1170, "gee", kModal}, kSep,
        {1130, "gee", kNothing}, {1131, "gee", kNothing}, {1153, "geg", kToggle}, {1151, "gee", kToggle},
        {1152, "geg", kToggle}, {1160, "geg", kToggle}, kSep, {1161, "gee", kToggle}, {1165, "gee", kToggle},
        {1166, "gee", kToggle}, {1167, "gee", kToggle}, kSep, {1139, "gee", kNothing}, {1138, "gee", kNothing}, kSep,
        {1169, "eee", kNothing}, {1168, "eee", kNothing}, {1141, "gee", kToggle}, kSep, {1136, "eee", kNothing},
        {1140, "gee", kModal}}},
      {'s',
       {{1188, "ggg", kNothing}, {1189, "ggg", kNothing}, {1190, "ggg", kNothing}, {1191, "ggg", kNothing},
        {1187, "ggg", kModal}, kSep, {1175, "gee", kNothing}, {1176, "gee", kNothing}, {1177, "gee", kNothing},
        {1178, "gee", kNothing}, kSep, {1179, "gee", kModal}, {1180, "gee", kModal}, {1181, "gee", kModal},
        {1182, "gee", kModal}, {1193, "ggg", kModal}, kSep, {1200, "gee", kNothing}, {1201, "gee", kNothing},
        {1199, "gee", kNothing}, kSep, {1184, "ggg", kModal}, {1183, "ggg", kModal}, {1185, "gee", kModal},
        {1194, "ggg", kModal}}},
      {'e',
       {{1207, "gee", kNothing}, {1209, "gee", kNothing}, {1206, "gee", kNothing}, {1208, "gee", kNothing},
        {1210, "gee", kNothing}, {1205, "gee", kNothing}, kSep, {1213, "gee", kModal}, {1223, "gee", kDeactivate},
        {1214, "gee", kModal}, {1222, "gee", kModal}, kSep, {1219, "gee", kModal}, {1220, "gee", kModal},
        {1216, "ggg", kModal}, {1224, "ggg", kModal}, kSep, {1211, "gee", kModal}, {1212, "ggg", kModal}}},
      {'z',
       {{1235, "gee", kNothing}, {1236, "gee", kNothing}, {1243, "gee", kNothing}, {1237, "gee", kNothing},
        {1238, "gee", kNothing}, {1239, "gee", kNothing}, {1241, "gee", kNothing}, {1242, "gee", kNothing},
        {1240, "gee", kNothing}, {1244, "gee", kNothing}, {1246, "gee", kNothing}, {1245, "gee", kNothing},
        {1249, "gee", kNothing}, {1248, "ggg", kNothing}, kSep, {1250, "gee", kNothing}, {1251, "gee", kNothing},
        {1253, "gee", kNothing}, {1254, "gee", kNothing}, kSep, {1275, "ggg", kNothing}, {1276, "ggg", kNothing},
        {1277, "ggg", kNothing}, {1278, "ggg", kNothing}, {1281, "ggg", kNothing}, kSep, {1286, "ggg", kNothing},
        {1287, "ggg", kNothing}, {1293, "ggg", kNothing}, {1294, "ggg", kNothing}, {1299, "ggg", kNothing},
        {1301, "ggg", kNothing}, {1300, "ggg", kNothing}, {1298, "ggg", kNothing}, kSep, {1252, "gee", kModal}}},
      {'m',
       {{1326, "ggg", kNothing}, {1328, "ggg", kNothing}, {1330, "ggg", kNothing}, {1329, "ggg", kModal}, kSep,
        {1333, "ggg", kModal}, {1331, "ggg", kNothing}, {1334, "ggg", kNothing}, kSep, {1332, "ggg", kNothing}}},
      {'o',
       {{1379, "eee", kModal}, {1380, "eee", kModal}, {1381, "eee", kModal}, {1385, "eee", kModal},
        {1382, "eee", kModal}, {1399, "eee", kModal}, {1409, "eee", kModal}, kSep, {1376, "eee", kNothing},
        {1375, "eee", kNothing}, {1377, "eee", kNothing}, kSep, {1400, "eee", kNothing}, {1387, "eee", kNothing},
        {1395, "eee", kNothing}, {1401, "eee", kNothing}, {1410, "eee", kNothing}}},
      {'f',
       {{1448, "gee", kNothing}, {1445, "gee", kNothing}, {1446, "gee", kNothing}, {1449, "gee", kNothing}, kSep,
        {1450, "gee", kLast}, kSep, {2024, "-ee", kNothing}}},
      {'h',
       {{1534, "eee", kNothing}, {1525, "eee", kNothing}, {1533, "eee", kNothing}, kSep, {1526, "eee", kNothing},
        {1527, "eee", kNothing}, {1528, "eee", kNothing}, {1532, "eee", kNothing}, kSep, {1530, "eee", kModal},
        {1531, "eee", kModal}, {1529, "eee", kModal}}},
  };
  return m;
}

// The lines a menu shows in a state: its entries that are in the menu,
// without leading, trailing or doubled separators.
std::vector<Entry> shown(const Menu& menu, int scenario) {
  std::vector<Entry> lines;
  for (const Entry& e : menu.entries) {
    if (e.state[scenario] == '-') continue;
    if (e.id == 0 && (lines.empty() || lines.back().id == 0)) continue;
    lines.push_back(e);
  }
  while (!lines.empty() && lines.back().id == 0) lines.pop_back();
  return lines;
}

int lineTop(const std::vector<Entry>& lines, size_t index) {
  int top = MenuOnScreen::kTop;
  for (size_t i = 0; i < index; ++i) top += lines[i].id == 0 ? MenuOnScreen::kSeparator : MenuOnScreen::kLine;
  return top;
}

int menuHeight(const std::vector<Entry>& lines) { return lineTop(lines, lines.size()) + MenuOnScreen::kTop; }


class Walk {
 public:
  Walk(MainProgram& program, const DeskScreen& screen, ::Window frame) : program_(program), screen_(screen), frame_(frame) {}

  // Opens a menu by its letter and reads it; false when none showed. The
  // pointer rests on the empty end of the menu bar first, so that the
  // window manager gives the frame the keys.
  // On a busy machine the window manager may give the frame the keys only
  // after the key went: with no menu after a while, a person clicks there
  // and presses the key again.
  bool open(char letter, MenuOnScreen& menu) {
    const RECT f = screen_.rectOf(frame_);
    moveTo(POINT{f.right - 20, f.top + 8});
    program_.xdotool({"key", std::string("alt+") + letter});
    if (readMenu(screen_, menu, kStartMs / 2)) return true;
    if (screen_.waitNamed("menu", 0) != 0) return readMenu(screen_, menu);
    program_.xdotool({"click", "1", "key", std::string("alt+") + letter});
    return readMenu(screen_, menu);
  }

  // The pointer to a point of the screen (a move to where it is already
  // would wait for a motion that never comes).
  void moveTo(POINT p) {
    if (p.x == pointer_.x && p.y == pointer_.y) return;
    program_.xdotool({"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y)});
    pointer_ = p;
  }

  // The menu's lines as they show, checked against the table: which lines
  // are there (by the menu's height) and which are enabled.
  std::string states(const MenuOnScreen& menu, const std::vector<Entry>& lines) const {
    std::string s;
    for (size_t i = 0; i < lines.size(); ++i)
      s += lines[i].id == 0 ? '|' : menu.enabled(lineTop(lines, i)) ? 'e' : 'g';
    return s;
  }

  // Clicks line i of the open menu; for a greyed one the menu stays and
  // Escape closes it.
  void click(const MenuOnScreen& menu, const std::vector<Entry>& lines, size_t i, bool enabled) {
    moveTo(POINT{menu.at.left + 30, menu.at.top + lineTop(lines, i) + MenuOnScreen::kLine / 2});
    std::vector<std::string> args{"click", "1"};
    if (!enabled) args.insert(args.end(), {"key", "Escape"});
    program_.xdotool(args);
    screen_.waitGone("menu");
  }

  // The next command the frame received, skipping none: its id or -1.
  int received() { return program_.nextCommand(); }

  // The named top-level windows shown (the frame, its tool windows,
  // dialogs), through the window manager's frames.
  std::vector<::Window> others() const {
    std::vector<::Window> shown;
    collect(DefaultRootWindow(screen_.display()), shown, 0);
    return shown;
  }

  // Cancels the dialog that the command opened: waits for a shown window
  // that was not there before, puts the pointer on it (the window manager
  // gives it the keys), presses Escape and waits for it to go.
  bool cancelDialog(const std::vector<::Window>& before, std::string* caption) {
    const int64_t end = monoMs() + kStartMs * 3;
    ::Window w = 0;
    while (w == 0 && monoMs() < end) {
      for (::Window n : others())
        if (std::find(before.begin(), before.end(), n) == before.end()) w = n;
      if (w == 0) usleep(5000);
    }
    *caption = screen_.nameOf(w);
    if (w == 0) return false;
    const RECT r = screen_.rectOf(w);
    moveTo(POINT{(r.left + r.right) / 2, r.top + 5});
    program_.xdotool({"key", "Escape"});
    const int64_t gone = monoMs() + kStartMs * 3;
    while (shownNow(w) && monoMs() < gone) usleep(5000);
    return !shownNow(w);
  }

 private:
  bool shownNow(::Window w) const {
    const std::vector<::Window> now = others();
    return std::find(now.begin(), now.end(), w) != now.end();
  }

  void collect(::Window parent, std::vector<::Window>& shown, int depth) const {
    Display* d = screen_.display();
    ::Window root = 0, up = 0, *kids = nullptr;
    unsigned n = 0;
    if (depth > 2 || XQueryTree(d, parent, &root, &up, &kids, &n) == 0) return;
    for (unsigned i = 0; i < n; ++i) {
      XWindowAttributes a{};
      if (XGetWindowAttributes(d, kids[i], &a) == 0 || a.map_state != IsViewable) continue;
      const std::string name = screen_.nameOf(kids[i]);
      if (!name.empty() && name != "menu") shown.push_back(kids[i]);
      else collect(kids[i], shown, depth + 1);
    }
    if (kids != nullptr) XFree(kids);
  }

  MainProgram& program_;
  const DeskScreen& screen_;
  POINT pointer_{-1, -1};
  ::Window frame_;
};

const char* kScenarioNames[] = {"no document", "G4 TIFF", "DXF"};

// The walk of one state: every menu read, every item chosen; the items that
// open or close documents or end the program at last.
void walkMenus(MainProgram& program, const DeskScreen& screen, Walk& walk, int scenario) {
  for (const Menu& m : menus()) {
    const std::vector<Entry> lines = shown(m, scenario);
    MenuOnScreen menu;
    ASSERT_TRUE(walk.open(m.letter, menu)) << "menu " << m.letter << program.errors() << program.windows();
    std::string expected;
    for (const Entry& e : lines) expected += e.id == 0 ? '|' : e.state[scenario];
    EXPECT_EQ(menuHeight(lines), menu.height()) << kScenarioNames[scenario] << ", menu " << m.letter;
    EXPECT_EQ(expected, walk.states(menu, lines)) << kScenarioNames[scenario] << ", menu " << m.letter;
    program.xdotool({"key", "Escape"});
    screen.waitGone("menu");
    for (size_t i = 0; i < lines.size(); ++i) {
      const Entry& e = lines[i];
      if (e.id == 0 || e.in(scenario) == kLast) continue;
      ASSERT_TRUE(walk.open(m.letter, menu)) << e.id << program.errors();
      const bool enabled = menu.enabled(lineTop(lines, i));
      const bool wasChecked = menu.checked(lineTop(lines, i));
      const std::vector<::Window> before = walk.others();
      walk.click(menu, lines, i, enabled);
      if (!enabled) continue;
      ASSERT_EQ(e.id, walk.received()) << kScenarioNames[scenario] << program.errors();
      if (e.in(scenario) == kModal) {
        std::string caption;
        std::string names;
        for (::Window n : before) names += " \"" + screen.nameOf(n) + "\"";
        EXPECT_TRUE(walk.cancelDialog(before, &caption))
            << e.id << (caption.empty() ? " showed no dialog" : " left \"" + caption + "\" open") << " beside" << names
            << program.errors();
      }
      if (e.in(scenario) == kToggle) {
        // The check turned over; chosen again, the view is as it was and
        // so is the check (a switch the preferences turn on starts checked).
        ASSERT_TRUE(walk.open(m.letter, menu)) << e.id << program.errors();
        EXPECT_NE(wasChecked, menu.checked(lineTop(lines, i))) << kScenarioNames[scenario] << ", " << e.id;
        walk.click(menu, lines, i, true);
        ASSERT_EQ(e.id, walk.received()) << kScenarioNames[scenario] << program.errors();
        ASSERT_TRUE(walk.open(m.letter, menu)) << e.id << program.errors();
        EXPECT_EQ(wasChecked, menu.checked(lineTop(lines, i))) << kScenarioNames[scenario] << ", " << e.id;
        program.xdotool({"key", "Escape"});
        screen.waitGone("menu");
      }
      if (e.in(scenario) == kDeactivate) {
        // Ebene > Neue Vollbearbeitungsebene: the page has an edit layer of
        // the kind its view gave it again.
        ASSERT_TRUE(walk.open('e', menu));
        walk.click(menu, shown(menus()[4], scenario), 3, true);
        ASSERT_EQ(1208, walk.received()) << program.errors();
      }
    }
  }
}

void runScenario(int scenario) {
  TARVEX_REQUIRE_TOOL("Xvfb");
  TARVEX_REQUIRE_TOOL("twm");
  TARVEX_REQUIRE_TOOL("xdotool");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  XServer server(std::to_string(kMenuwalkX11ScreenWidth) + "x" + std::to_string(kMenuwalkX11ScreenHeight) + "x24");
  ASSERT_FALSE(server.display().empty());
  TempDir instance("tarvex-x11-menus");
  WindowManager wm(server.display(), instance.path());
  ASSERT_TRUE(wm.running());
  // No scanner: SANE reads an empty list of back ends.
  ASSERT_TRUE(tarvex::test::writeFile(instance.path() + "/dll.conf", ""));
  setenv("SANE_CONFIG_DIR", instance.path().c_str(), 1);
  tarvex::test::ToolRun how;
  how.limitSeconds = 120;
  std::string drawing = instance.path() + "/plan.tif";
  ASSERT_EQ(0, runTool({"/usr/bin/convert", "-size", "1400x900", "xc:white", "-fill", "none", "-stroke", "black",
                        "-strokewidth", "8", "-draw", "rectangle 4,4 1395,895", "-monochrome", "-compress", "Group4",
                        drawing},
                       how)
                   .status);
  if (scenario == 2) {
    drawing = instance.path() + "/plan.dxf";
    ASSERT_EQ(0, runTool({"/usr/bin/python3", "-c",
                          "import ezdxf, sys\n"
                          "d = ezdxf.new('R12')\n"
                          "m = d.modelspace()\n"
                          "m.add_line((0, 0), (100, 60))\n"
                          "m.add_circle((50, 30), 20)\n"
                          "m.add_text('Plan', dxfattribs={'height': 5}).set_pos((10, 50))\n"
                          "d.saveas(sys.argv[1])\n",
                          drawing},
                         how)
                     .status);
  }
  MainProgram program(server.display(), instance, {}, drawing);
  unsetenv("SANE_CONFIG_DIR");
  ASSERT_TRUE(program.started());
  RECT at{};
  ASSERT_TRUE(program.documentWindow(at)) << program.errors() << program.windows();
  DeskScreen screen(server.display());
  ASSERT_TRUE(screen.open());
  ::Window frame = 0;
  for (::Window w : Walk(program, screen, 0).others())
    if (screen.nameOf(w).rfind("Tarvex - ", 0) == 0) frame = w;
  ASSERT_NE(0u, frame) << program.windows();
  Walk walk(program, screen, frame);
  if (scenario == 0) {
    // The document's window closed with Ctrl+F4: no document is left.
    const RECT f = screen.rectOf(frame);
    walk.moveTo(POINT{f.right - 20, f.top + 8});
    program.xdotool({"key", "ctrl+F4"});
    ASSERT_EQ(1450, program.nextCommand()) << program.errors();
  }
  walkMenus(program, screen, walk, scenario);
  if (::testing::Test::HasFatalFailure()) return;
  // At last: a new document, its window closed, the others closed, and
  // the end of the program.
  const auto choose = [&](char letter, int32_t id) {
    const Menu* menu = nullptr;
    for (const Menu& m : menus())
      if (m.letter == letter) menu = &m;
    const std::vector<Entry> lines = shown(*menu, scenario);
    size_t i = 0;
    while (i < lines.size() && lines[i].id != id) ++i;
    MenuOnScreen open;
    if (!walk.open(letter, open) || i == lines.size()) return false;
    const bool enabled = open.enabled(lineTop(lines, i));
    walk.click(open, lines, i, enabled);
    return !enabled || walk.received() == id;
  };
  EXPECT_TRUE(choose('d', 1025)) << program.errors();  // a new document
  EXPECT_TRUE(choose('f', 1450)) << program.errors();  // its window closed
  EXPECT_TRUE(choose('d', 1048)) << program.errors();  // every document closed
  EXPECT_TRUE(choose('d', 1047)) << program.errors();  // greyed now
  EXPECT_TRUE(choose('d', 1040)) << program.errors();  // the end
  EXPECT_EQ(0, program.ended()) << program.errors();
}

TEST(X11MenuWalkEmpty, EveryMenuItemWithNoDocument) { runScenario(0); }
TEST(X11MenuWalkTiff, EveryMenuItemWithAG4Tiff) { runScenario(1); }
TEST(X11MenuWalkDxf, EveryMenuItemWithADxfDrawing) { runScenario(2); }
#endif

}  // namespace
