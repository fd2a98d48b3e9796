// Elements placed for clients, through both halves: hotspots of each shape,
// the active symbol and texts put on the window's active vector layer at
// places given in hundred-thousandths of a page twice as wide as high;
// refused placements leave the layer as it was; the selected set saved as
// a symbol file and placed again; the selection tool's commands by number.
#include <cmath>

#include "command_fixture.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex22.h"

namespace {

class PlacementCommands : public CommandTest {
 protected:
  // A one-page document 160 by 80 pixels in a window with a new edit
  // layer, the window's active vector layer.
  void openWide(bool withLayer = true) {
    const std::string page = dir_ / "wide.tif";
    const auto r = tarvex::test::runTool(
        {"convert", "-size", "160x80", "xc:white", "-monochrome", "-compress", "Group4", page});
    ASSERT_EQ(r.status, 0);
    w_ = open(page);
    ASSERT_NE(w_, nullptr);
    ASSERT_EQ(DOC_LoadAllData(w_->currentPage), 0);
    if (!withLayer) return;
    int32_t code = 1;
    const std::string id = request("[NewLayer(0,2)]", &code);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(execute("[SetActiveLayer(0," + id + ",1)]"), 0);
    layer_ = reinterpret_cast<void*>(DOC_GetViewProperty(w_, w_->currentPage, 18));
    ASSERT_EQ(idText(layer_), id);
    ASSERT_NE(layer_, nullptr);
  }
  // The layer's top elements, in order.
  std::vector<ElementRecord*> elements() const {
    std::vector<ElementRecord*> out;
    EdtDesc* desc = eel_GetEdtDesc(layer_);
    if (desc == nullptr || desc->root == nullptr) return out;
    for (ElementRecord* e = desc->root->firstChild; e != nullptr; e = e->next)
      if ((e->flags & ELF_DELETED) == 0) out.push_back(e);
    return out;
  }
  // The page rectangle elements are placed in.
  MplRect pageExtent() const {
    const auto* display = reinterpret_cast<const DisplayBlock*>(DOC_GetViewProperty(w_, w_->currentPage, 35));
    const auto* map = reinterpret_cast<const MapRecord*>(DOC_GetViewProperty(w_, layer_, 24));
    MplRect work{}, extent{};
    if (display == nullptr || map == nullptr) return extent;
    MPL_PAGEtoWORK(&display->dspExtent, &work, map);
    MPL_WORKtoXWORK(&work, &extent);
    return extent;
  }
  // Request blocks of the placements.
  static std::vector<unsigned char> hotspotBlock(uint32_t docwin, uint16_t shape, uint16_t mode,
                                                const std::array<int32_t, 4>& c, const std::string& id) {
    auto b = block(71 + id.size() + 1);
    put32(b, 45, docwin);
    put16(b, 51, shape);
    put16(b, 53, mode);
    for (size_t i = 0; i < 4; ++i) put32(b, 55 + 4 * i, static_cast<uint32_t>(c[i]));
    memcpy(b.data() + 71, id.c_str(), id.size() + 1);
    return b;
  }
  struct TextBlock {
    uint16_t mode = 0;
    int32_t x = 50000, y = 50000, colour = -1;
    uint16_t style = 0xFFFF;
    double height = 0;
    uint16_t unit = 0xFFFF, rotation = 0xFFFF;
    std::string text = "T", font;
  };
  static std::vector<unsigned char> textBlock(const TextBlock& t) {
    auto b = block(77 + t.text.size() + 1 + t.font.size() + 1);
    put32(b, 45, 0);
    put16(b, 49, t.mode);
    put32(b, 51, static_cast<uint32_t>(t.x));
    put32(b, 55, static_cast<uint32_t>(t.y));
    put32(b, 59, static_cast<uint32_t>(t.colour));
    put16(b, 63, t.style);
    memcpy(b.data() + 65, &t.height, 8);
    put16(b, 73, t.unit);
    put16(b, 75, t.rotation);
    memcpy(b.data() + 77, t.text.c_str(), t.text.size() + 1);
    memcpy(b.data() + 77 + t.text.size() + 1, t.font.c_str(), t.font.size() + 1);
    return b;
  }
  // Fields of packed measures, read by value.
  static UnitCode unitOf(const Measurement& m) { return m.unit; }
  static double valueOf(const Measurement& m) { return m.value; }
  TextElement* lastText() const {
    const auto e = elements();
    return !e.empty() && e.back()->type == ELT_TEXT ? reinterpret_cast<TextElement*>(e.back()) : nullptr;
  }

  DocwinData* w_ = nullptr;
  void* layer_ = nullptr;
};

// Each case through the execute language and, where the case has one, the
// request block: its code, and whether an element was added.
TEST_F(PlacementCommands, EdgeCasesThroughBothHalves) {
  openWide();
  const std::string f80(80, 'F'), f81(81, 'F');
  struct Case {
    std::string command;
    int32_t code;
  };
  const Case cases[] = {
      {"[PlaceHotspot(0,5,HS1,1,10000,10000,20000,20000)]", -1},
      {"[PlaceHotspot(0,5,HS1,0,10000,10000,20000,20000)]", 0},
      {"[PlaceHotspot(0,4,HS2,0,10000,10000,20000,20000)]", 0},
      {"[PlaceHotspot(0,4,HS2,0,10000,10000,20000,20000,7)]", -5},
      {"[PlaceHotspot(0,8,HS3,0,10000,10000,20000,20000)]", -4},
      {"[PlaceHotspot(0,5,,0,10000,10000,20000,20000)]", -4},
      {"[PlaceHotspot(0,30,HS4,0,10000,10000,0)]", -4},
      {"[PlaceHotspot(0,30,HS4,0,10000,10000,101)]", -4},
      {"[PlaceHotspot(0,30,HS4,0,10000,10000,1)]", 0},
      {"[PlaceHotspot(0,30,HS5,0,10000,10000,100)]", 0},
      {"[PlaceHotspot(0,5,HS1,0,10000,10000)]", -5},
      {"[PlaceHotspot(424242,5,HS1,0,10000,10000,20000,20000)]", -102},
      {"[PlaceHotspotAndData(0,7,HS6,\"some data\",0,50000,50000,1000,2000)]", 0},
      {"[PlaceHotspotAndData(0,7,HS6,0,50000,50000,1000)]", -5},
      {"[PlaceSymbol(0,1,50000,50000)]", -4},
      {"[PlaceSymbol(0,0,50000)]", -5},
      {"[PlaceText(0,1,50000,50000,Hello)]", -4},
      {"[PlaceText(0,0,50000,50000,)]", -4},
      {"[PlaceText(0,0,50000,50000,Hello)]", 0},
      {"[PlaceText(0,0,50000,50000,Hello,-1,16)]", -4},
      {"[PlaceText(0,0,50000,50000,Hello,-1,65535,0,0," + f80 + ")]", 0},
      {"[PlaceText(0,0,50000,50000,Hello,-1,65535,0,0," + f81 + ")]", -4},
      {"[PlaceText(0,0,50000,50000,Hello,-1,65535,0,0,Arial,360)]", 0},
      {"[PlaceText(0,0,50000,50000,Hello,-1,65535,0,0,Arial,361)]", -4},
      {"[PlaceText(0,0,50000,50000,Hello,-1,65535,0,0,Arial,0,0)]", -5},
      {"[PlaceText(0,0,50000)]", -5},
      {"[SelectedSetCommand(0,15)]", -4},
      {"[SelectedSetCommand(0,0)]", -4},
      {"[SelectedSetCommand(0)]", -5},
      {"[SelectedSetCommand(424242,3)]", -102},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const size_t before = elements().size();
    int32_t code = 1;
    const std::string answer = request(c.command, &code);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(answer, "") << "placements write no answer";
    EXPECT_EQ(elements().size(), before + (c.code == 0 ? 1 : 0));
  }

  // The request blocks.
  struct BlockCase {
    const char* what;
    std::vector<unsigned char> b;
    const char* handler;
    int32_t code;
  };
  TextBlock font80, font81, turned, overturned, badStyle, badUnit, moved;
  font80.font = f80;
  font81.font = f81;
  turned.rotation = 360;
  overturned.rotation = 361;
  badStyle.style = 16;
  badUnit.unit = 12;
  moved.mode = 1;
  auto symbol = block(72);
  put16(symbol, 53, 1);
  auto setCommand = block(72);
  put16(setCommand, 49, 15);
  auto setNone = block(72);
  BlockCase blocks[] = {
      {"hotspot mode 1", hotspotBlock(0, 5, 1, {1000, 1000, 2000, 2000}, "B1"), "PlaceHotspot", -1},
      {"hotspot box", hotspotBlock(0, 5, 0, {1000, 1000, 2000, 2000}, "B1"), "PlaceHotspot", 0},
      {"hotspot no id", hotspotBlock(0, 5, 0, {1000, 1000, 2000, 2000}, ""), "PlaceHotspot", -4},
      {"icon 101", hotspotBlock(0, 30, 0, {1000, 1000, 101, 0}, "B2"), "PlaceHotspot", -4},
      {"shape 3", hotspotBlock(0, 3, 0, {1000, 1000, 2000, 2000}, "B2"), "PlaceHotspot", -4},
      {"window", hotspotBlock(424242, 5, 0, {1000, 1000, 2000, 2000}, "B2"), "PlaceHotspot", -102},
      {"symbol mode 1", symbol, "PlaceSymbol", -4},
      {"text mode 1", textBlock(moved), "PlaceText", -4},
      {"font 80", textBlock(font80), "PlaceText", 0},
      {"font 81", textBlock(font81), "PlaceText", -4},
      {"rotation 360", textBlock(turned), "PlaceText", 0},
      {"rotation 361", textBlock(overturned), "PlaceText", -4},
      {"style 16", textBlock(badStyle), "PlaceText", -4},
      {"unit 12", textBlock(badUnit), "PlaceText", -4},
      {"set command 15", setCommand, "SelectedSetCommand", -4},
      {"set command 0", setNone, "SelectedSetCommand", -4},
  };
  for (BlockCase& c : blocks) {
    SCOPED_TRACE(c.what);
    const size_t before = elements().size();
    EXPECT_EQ(plain(c.handler, c.b), c.code);
    EXPECT_EQ(elements().size(), before + (c.code == 0 ? 1 : 0));
  }
  // The texts keep the font of 80 characters and the rotation in tenths.
  auto turnedBlock = textBlock(turned);
  ASSERT_EQ(plain("PlaceText", turnedBlock), 0);
  ASSERT_NE(lastText(), nullptr);
  EXPECT_EQ(lastText()->attr.rotation, 3600);
  auto fontBlock = textBlock(font80);
  ASSERT_EQ(plain("PlaceText", fontBlock), 0);
  ASSERT_NE(lastText(), nullptr);
  EXPECT_EQ(std::string(lastText()->attr.faceName), f80);
  plat_DriverRunUntilIdle();
}

// Texts and annotations inside the block end inside it; a block too short
// for its fields is refused.
TEST_F(PlacementCommands, BlocksEndInsideThemselves) {
  openWide();
  TextBlock t;
  auto b = textBlock(t);
  b.back() = 'X';  // the font name does not end
  EXPECT_EQ(plain("PlaceText", b), -4);
  auto h = hotspotBlock(0, 5, 0, {1000, 1000, 2000, 2000}, "ID");
  h.back() = 'X';
  EXPECT_EQ(plain("PlaceHotspot", h), -4);
  auto shortBlock = block(50);
  EXPECT_EQ(plain("PlaceText", shortBlock), -4);
  EXPECT_EQ(plain("PlaceHotspot", shortBlock), -4);
  EXPECT_EQ(plain("PlaceSymbol", shortBlock), -4);
  EXPECT_TRUE(elements().empty());
}

// A circle's radius is the part of the page's width on both axes; an
// ellipse takes its second radius from the height.
TEST_F(PlacementCommands, CircleAndEllipseRadii) {
  openWide();
  const MplRect page = pageExtent();
  const int64_t width = int64_t{page.x1} - page.x0, height = int64_t{page.y1} - page.y0;
  ASSERT_GT(width, 0);
  ASSERT_EQ(width, 2 * height) << "the page is twice as wide as high";
  ASSERT_EQ(execute("[PlaceHotspot(0,6,C1,0,50000,50000,5000,99999)]"), 0);
  auto b = hotspotBlock(0, 7, 0, {50000, 50000, 5000, 10000}, "E1");
  ASSERT_EQ(plain("PlaceHotspot", b), 0);
  const auto e = elements();
  ASSERT_EQ(e.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(e[i]->type, ELT_GROUP);
    const auto* g = reinterpret_cast<const GroupElement*>(e[i]);
    EXPECT_STREQ(g->name, i == 0 ? "C1" : "E1");
    // The hotspot's data record, then the shape.
    const ElementRecord* shape = g->firstChild;
    while (shape != nullptr && shape->type != ELT_ELLIPSE) shape = shape->next;
    ASSERT_NE(shape, nullptr);
    const auto* ellipse = reinterpret_cast<const EllipseElement*>(shape);
    const int64_t rx = int64_t{ellipse->corner.x} - ellipse->centre.x;
    const int64_t ry = int64_t{ellipse->corner.y} - ellipse->centre.y;
    EXPECT_NEAR(static_cast<double>(rx), static_cast<double>(width) / 20, 2.0);
    EXPECT_NEAR(static_cast<double>(ry), static_cast<double>(i == 0 ? width : height) / (i == 0 ? 20 : 10), 2.0);
    EXPECT_NEAR(ellipse->centre.x, page.x0 + width / 2, 2.0);
  }
  // The hotspot is found by its id.
  EXPECT_NE(TSL_GetHotspotGroup(layer_, "C1"), nullptr);
}

// Colours, styles, heights and units of texts: the erase bit puts an erase
// area of the text's extent below it; a height alone keeps the default
// unit; unit 3 is foot in the execute language and dots in a block.
TEST_F(PlacementCommands, TextAttributes) {
  openWide();
  const auto* prefs = static_cast<const ToolPrefs*>(CFG_GetDefaults(CFG_GROUP_TOOL, 0));
  ASSERT_NE(prefs, nullptr);
  const UnitCode defaultUnit = unitOf(prefs->text.height);
  ASSERT_EQ(execute("[PlaceText(0,0,50000,50000,Plain)]"), 0);
  ASSERT_NE(lastText(), nullptr);
  EXPECT_EQ(lastText()->attr.colour, prefs->text.colour);
  EXPECT_EQ(lastText()->attr.typeface, prefs->text.typeface);
  EXPECT_STREQ(lastText()->text, "Plain");

  ASSERT_EQ(execute("[PlaceText(0,0,50000,50000,Erased," + std::to_string(0x04000000 | 0x123456) + ")]"), 0);
  auto e = elements();
  ASSERT_GE(e.size(), 3u);
  ASSERT_EQ(e.back()->type, ELT_TEXT);
  const auto* text = reinterpret_cast<const TextElement*>(e.back());
  EXPECT_EQ(text->attr.colour, 0x123456u);
  ASSERT_EQ(e[e.size() - 2]->type, ELT_POLYGON) << "the erase area lies below the text";
  Mer area{}, extent{};
  const auto* map = reinterpret_cast<const MapRecord*>(DOC_GetViewProperty(w_, layer_, 24));
  ASSERT_EQ(EEL_GetObjectMer(e[e.size() - 2], &area, map), 0);
  ASSERT_EQ(EEL_GetObjectMer(e.back(), &extent, map), 0);
  // The area covers the text's extent (its outline is rounded out to
  // whole pixels of 4096 units).
  EXPECT_LE(area.xmin, extent.xmin);
  EXPECT_GE(area.xmax, extent.xmax);
  EXPECT_LE(area.ymin, extent.ymin);
  EXPECT_GE(area.ymax, extent.ymax);
  EXPECT_LT(int64_t{extent.xmin} - area.xmin + area.xmax - extent.xmax, 4 * 4096);
  EXPECT_LT(int64_t{extent.ymin} - area.ymin + area.ymax - extent.ymax, 4 * 4096);

  ASSERT_EQ(execute("[PlaceText(0,0,50000,50000,Tall,-1,65535,10)]"), 0);
  ASSERT_NE(lastText(), nullptr);
  EXPECT_DOUBLE_EQ(valueOf(lastText()->attr.height), 10.0);
  EXPECT_DOUBLE_EQ(valueOf(lastText()->attr.width), 5.0);
  EXPECT_EQ(unitOf(lastText()->attr.height), defaultUnit);

  ASSERT_EQ(execute("[PlaceText(0,0,50000,50000,Feet,-1,65535,2,3)]"), 0);
  ASSERT_NE(lastText(), nullptr);
  EXPECT_EQ(unitOf(lastText()->attr.height), static_cast<UnitCode>(MPL_UNIT_FOOT));
  EXPECT_EQ(unitOf(lastText()->attr.width), static_cast<UnitCode>(MPL_UNIT_FOOT));
  ASSERT_EQ(execute("[PlaceText(0,0,50000,50000,Left,-1,65535,2,12)]"), 0) << "out of range: left out";
  EXPECT_EQ(unitOf(lastText()->attr.height), defaultUnit);

  TextBlock dots;
  dots.height = 40;
  dots.unit = 3;
  dots.style = 15;
  auto b = textBlock(dots);
  ASSERT_EQ(plain("PlaceText", b), 0);
  ASSERT_NE(lastText(), nullptr);
  EXPECT_EQ(unitOf(lastText()->attr.height), static_cast<UnitCode>(MPL_UNIT_DOTS));
  EXPECT_EQ(lastText()->attr.typeface, 1u | 0x80u | 0x40u | 0x20u);
  TextBlock bold;
  bold.style = 1;
  auto boldBlock = textBlock(bold);
  ASSERT_EQ(plain("PlaceText", boldBlock), 0);
  EXPECT_EQ(lastText()->attr.typeface, 1u);
  // An empty font name in a block keeps the default face.
  EXPECT_STREQ(lastText()->attr.faceName, prefs->text.faceName);
}

// Without an active vector layer nothing is placed: -160.
TEST_F(PlacementCommands, NoActiveVectorLayer) {
  openWide(false);
  // The view's own empty layer put aside: the page has no active edit layer.
  DOC_SetViewProperty(w_, w_->currentPage, 18, 0);
  ASSERT_EQ(DOC_GetViewProperty(w_, w_->currentPage, 18), 0);
  EXPECT_EQ(requestCode("[PlaceHotspot(0,5,HS1,0,10000,10000,20000,20000)]"), -160);
  EXPECT_EQ(requestCode("[PlaceText(0,0,50000,50000,Hello)]"), -160);
  EXPECT_EQ(requestCode("[PlaceSymbol(0,0,50000,50000)]"), -160);
  EXPECT_EQ(requestCode("[SelectedSetCommand(0,3)]"), -160);
}

// A symbol is placed only when one is chosen; the selection commands run
// what the tools allow.
TEST_F(PlacementCommands, SymbolsAndSelectionCommands) {
  openWide();
  const size_t before = elements().size();
  EXPECT_EQ(requestCode("[PlaceSymbol(0,0,50000,50000)]"), -1) << "no symbol chosen";
  EXPECT_EQ(elements().size(), before);
  ASSERT_EQ(execute("[PlaceText(0,0,50000,50000,Hello)]"), 0);
  // Select all, then delete the selected set.
  EXPECT_EQ(requestCode("[SelectedSetCommand(0,2)]"), 0);
  EXPECT_TRUE(EEL_ObjectsSelected(layer_) != 0);
  auto b = block(72);
  put16(b, 49, 3);
  EXPECT_EQ(plain("SelectedSetCommand", b), 0);
  EXPECT_EQ(EEL_ObjectsSelected(layer_), 0);
  EXPECT_EQ(requestCode("[SelectedSetCommand(0,6)]"), -1) << "nothing selected to delete";
  plat_DriverRunUntilIdle();
}

// The selected set saved as a symbol file (beside and renamed), read back
// as the active symbol and placed again.
TEST_F(PlacementCommands, SavedSymbolsArePlacedAgain) {
  openWide();
  // The selection tool's own save writes into the working folder when no
  // symbol folder is set: the test's folder, not the one the tests run from.
  struct WorkIn {
    std::filesystem::path was = std::filesystem::current_path();
    explicit WorkIn(const std::filesystem::path& p) { std::filesystem::current_path(p); }
    ~WorkIn() { std::filesystem::current_path(was); }
  } workIn(dir_.path());
  ASSERT_EQ(execute("[PlaceText(0,0,20000,20000,Valve)]"), 0);
  const std::string file = dir_ / "valve.sym";
  const std::string missing = dir_ / "no/such/valve.sym";
  EXPECT_EQ(requestCode("[SaveSymbol(0,\"" + file + "\",Valve)]"), -1) << "nothing selected";
  ASSERT_EQ(requestCode("[SelectedSetCommand(0,2)]"), 0);
  struct Case {
    std::string command;
    int32_t code;
  };
  const Case cases[] = {
      {"[SaveSymbol(0,\"" + file + "\",)]", -4},
      {"[SaveSymbol(0,\"" + file + "\")]", -5},
      {"[SaveSymbol(424242,\"" + file + "\",Valve)]", -102},
      {"[SaveSymbol(0,\"" + missing + "\",Valve)]", -100},
      {"[SaveSymbol(0,\"" + file + "\",Valve)]", 0},
      // No file: the selection tool's own save runs.
      {"[SaveSymbol(0,,Valve)]", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    int32_t code = 1;
    EXPECT_EQ(request(c.command, &code), "");
    EXPECT_EQ(code, c.code);
    plat_DriverRunUntilIdle();
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "no"));
  ASSERT_TRUE(std::filesystem::exists(file));
  // The request block: file name, then symbol name.
  const std::string second = dir_ / "second.sym";
  const std::string names = second + std::string(1, '\0') + "Second";
  auto b = block(49 + names.size() + 1);
  memcpy(b.data() + 49, names.data(), names.size());
  if (EEL_ObjectsSelected(layer_) == 0) ASSERT_EQ(requestCode("[SelectedSetCommand(0,2)]"), 0);
  EXPECT_EQ(plain("SaveSymbol", b), 0);
  EXPECT_TRUE(std::filesystem::exists(second));
  b.back() = 'x';
  EXPECT_EQ(plain("SaveSymbol", b), -4) << "the symbol name does not end";
  // Only the files asked for are in the folder (with the one the tool's own
  // save named).
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "wide.tif" || name == "valve.sym" || name == "second.sym" || name == "no" ||
                e.path().extension() == ".SBL")
        << name;
  }

  // Read back as the active symbol, named by a client with its folder
  // (the file is not in the working folder), and placed.
  std::filesystem::current_path(workIn.was);
  ASSERT_EQ(requestCode("[SetProperty(-1," + std::to_string(0x11001A) + ",0,\"" + file + "\")]"), 0);
  auto* session = static_cast<SessionPrefs*>(CFG_GetDefaults(CFG_GROUP_SESSION, 0));
  ASSERT_NE(session, nullptr);
  ASSERT_NE(session->activeSymbolLayer, nullptr);
  const size_t before = elements().size();
  EXPECT_EQ(requestCode("[PlaceSymbol(0,0,60000,60000)]"), 0);
  EXPECT_EQ(elements().size(), before + 1);
  auto place = block(72);
  put32(place, 55, 30000);
  put32(place, 59, 70000);
  EXPECT_EQ(plain("PlaceSymbol", place), 0);
  EXPECT_EQ(elements().size(), before + 2);
  OBJ_DestroyObject(session->activeSymbolLayer);
  session->activeSymbolLayer = nullptr;
  plat_DriverRunUntilIdle();
}

}  // namespace
