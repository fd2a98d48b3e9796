// Raster changes and layer information for clients through both halves: a
// resolution of 0 or a mode outside 0-3 refused, a layer moved against
// itself refused, and a raster layer's size and tiles as tiffinfo reads
// them from the file.
#include <regex>
#include <string>

#include "command_fixture.h"

namespace {

// Drives raster and layer commands both as bracketed text and as byte blocks whose arguments start
// at offset 45, and expects the two forms to agree on the refusals they share. Text names a layer
// by its number on the page, or by id for MoveLayer, while a block carries its id. The helpers
// turn a window into its first layer and an answered id back into a window, which matters after a
// command that answers with the active window. Documents are made with outside tools, so a test
// requires those tools before it builds anything.
class RasterChangeCommands : public CommandTest {
 protected:
  // The first layer of the window's current page, loaded.
  ElsData* firstLayer(DocwinData* w) {
    void* page = w->currentPage;
    // Null stands for a page that is missing or does not load, so callers assert on the result
    // before using it.
    if (page == nullptr || DOC_LoadAllData(page) != 0) return nullptr;
    // A view is made only if the window has none for this page, so repeated calls do not add more;
    // the move test reads a view property of the layer returned here.
    if (DOC_GetView(w, page) == nullptr) DOC_NewView(w, page);
    void* c = OBJ_GetFirstChild(page);
    // The class is checked before the cast, since a page's first child is only known as an object;
    // anything but a layer gives null.
    return c != nullptr && OBJ_GetClass(c) == OBJCLASS_LAYER ? static_cast<ElsData*>(c) : nullptr;
  }
  // The active document window's id, as a client asks for it.
  uint32_t activeId() {
    int32_t code = 1;
    const std::string answer = request("[GetDocWin()]", &code);
    // 0 means no window was answered. The test for an empty answer comes first because stoul
    // throws when it finds no digits.
    return code == 0 && !answer.empty() ? static_cast<uint32_t>(std::stoul(answer)) : 0;
  }
  // Goes from an answered id to the window's data. An id that names nothing, or an object of
  // another class, gives null instead of a wrong cast.
  static DocwinData* docwinOf(uint32_t id) {
    void* o = OBJ_GetObjectFromID(static_cast<ObjectId>(id));
    return o != nullptr && OBJ_GetClass(o) == OBJCLASS_DOCWIN ? static_cast<DocwinData*>(o) : nullptr;
  }
  // A number tiffinfo prints after the label.
  static long tiffinfoNumber(const std::string& out, const std::string& label) {
    // The label becomes part of the pattern, so characters special to regular expressions would
    // act as such in it. "Image Width: 300" with the label "Image Width:" gives 300; a label that
    // is not found gives -1, which the digits-only capture can never produce.
    std::smatch m;
    if (!std::regex_search(out, m, std::regex(label + R"(\s*(\d+))"))) return -1;
    return std::stol(m[1]);
  }
};

TEST_F(RasterChangeCommands, ChangeRasterRefusals) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  const std::string file = makeDocument("one.tif", 1);
  ASSERT_FALSE(file.empty());
  DocwinData* w = open(file);
  ASSERT_NE(w, nullptr);
  struct Case {
    const char* what;
    uint32_t docwin;  // 1: the window
    int16_t xres, yres, mode;
    int32_t code;
  };
  const Case cases[] = {
      {"y resolution 0", 1, 200, 0, 0, -4},
      {"x resolution 0", 1, 0, 200, 0, -4},
      {"mode 4", 1, 200, 200, 4, -4},
      {"mode -1", 1, 200, 200, -1, -4},
      {"no such window", 424242, 200, 200, 0, -102},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The table cannot know the real id, so 1 is swapped for it here and other values go through
    // as they are.
    const uint32_t id = c.docwin == 1 ? idOf(w) : c.docwin;
    int32_t code = 1;
    const std::string answer = request("[ChangeRaster(" + std::to_string(id) + ",0," + std::to_string(c.xres) + "," +
                                           std::to_string(c.yres) + "," + std::to_string(c.mode) + ",0,0)]",
                                       &code);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(answer, "0") << "the window id 0 reported first";
    auto b = block(63);
    put32(b, 45, id);
    put16(b, 53, static_cast<uint16_t>(c.xres));
    put16(b, 55, static_cast<uint16_t>(c.yres));
    // Mode -1 travels as 0xFFFF, which is outside 0-3 whether the reader takes the 16 bits as
    // signed or not.
    put16(b, 57, static_cast<uint16_t>(c.mode));
    EXPECT_EQ(plain("ChangeRaster", b), c.code);
    // The same four bytes carry the window id in and the resulting window id out, so a refusal has
    // to overwrite the id put there with 0.
    EXPECT_EQ(get32(b, 45), 0u);
  }
  // Six arguments where the command takes seven: the count is refused with its own code.
  EXPECT_EQ(requestCode("[ChangeRaster(0,0,200,200,0,0)]"), -5);
  // Resampled to half the resolution: the active window answered, its page
  // raster half as wide and high.
  int32_t code = 1;
  const std::string active = request("[ChangeRaster(" + idText(w) + ",0,100,100,0,0,0)]", &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(active, std::to_string(activeId()));
  // Asks about the window the change answered with, not the one it was given.
  const std::string info = request("[GetLayerInfo(" + active + ",1)]", &code);
  EXPECT_EQ(code, 0);
  // Width, height and both resolutions in a row: 120 by 80 at 200 becomes 60 by 40 at 100.
  EXPECT_TRUE(std::regex_search(info, std::regex(R"(",-?\d+,60,40,100,100,)"))) << info;
  // One byte short of the 63 used above, which is refused before any change.
  auto small = block(62);
  EXPECT_EQ(plain("ChangeRaster", small), -4);
}

TEST_F(RasterChangeCommands, MoveLayerPreconditions) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  const std::string file = makeDocument("two.tif", 2);
  ASSERT_FALSE(file.empty());
  DocwinData* w = open(file);
  ASSERT_NE(w, nullptr);
  ElsData* raster = firstLayer(w);
  ASSERT_NE(raster, nullptr);
  ASSERT_EQ(execute("[NewLayer(" + idText(w) + ",2)]"), 0);
  // The new layer is found as the raster's next sibling, which gives the test two layers on one
  // page.
  void* edit = OBJ_GetNextSibling(raster);
  ASSERT_NE(edit, nullptr);
  // A layer of the document's other page.
  void* list = DOC_GetPages(OBJ_GetRoot(w->currentPage));
  ASSERT_NE(list, nullptr);
  void* second = OBJ_ListGetObject(list, 1);
  // The list is given up once the page pointer is taken from it; the test goes on using the page,
  // so it relies on the page outliving the list.
  OBJ_DestroyObject(list);
  ASSERT_NE(second, nullptr);
  // The second page has not been shown, so its data is loaded before its first child is asked for.
  ASSERT_EQ(DOC_LoadAllData(second), 0);
  void* other = OBJ_GetFirstChild(second);
  ASSERT_NE(other, nullptr);

  struct Case {
    const char* what;
    uint32_t layer, reference;
    int32_t code;
  };
  // The accepted row stands last and moves by 0, so the positions measured after the loop are
  // still the original ones.
  const Case cases[] = {
      {"one id twice", idOf(edit), idOf(edit), -45},
      {"no such layer", 777777, idOf(raster), -45},
      {"no such reference", idOf(edit), 0, -45},
      {"the page is no layer", idOf(w->currentPage), idOf(raster), -45},
      {"a layer of another page", idOf(edit), idOf(other), -45},
      {"a page no window shows", idOf(other), idOf(second), -45},
      {"moved by nothing", idOf(edit), idOf(raster), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(execute("[MoveLayer(" + std::to_string(c.layer) + "," + std::to_string(c.reference) + ",0,0,0,0,0)]"),
              c.code);
    auto b = block(71);
    put32(b, 45, c.layer);
    put32(b, 49, c.reference);
    EXPECT_EQ(plain("MoveLayer", b), c.code);
  }
  // A raster moves with its place: twice the point, twice the distance.
  const auto* map = reinterpret_cast<const MapRecord*>(TSL_GetViewProperty(w, raster, 24));
  ASSERT_NE(map, nullptr);
  const MplRect before = map->compRect;
  ASSERT_EQ(execute("[MoveLayer(" + idText(raster) + "," + idText(edit) + ",0,10,5,0,0)]"), 0);
  const MplRect once = map->compRect;
  EXPECT_GT(once.x0, before.x0);
  // Only x has to grow; for y a change is enough, as the test does not fix its direction.
  EXPECT_NE(once.y0, before.y0);
  EXPECT_EQ(once.x1 - once.x0, before.x1 - before.x0) << "the size kept";
  EXPECT_EQ(once.y1 - once.y0, before.y1 - before.y0);
  auto b = block(71);
  put32(b, 45, idOf(raster));
  put32(b, 49, idOf(edit));
  // x at 55 and y at 59 are double the 10 and 5 of the text command. The move counts from where
  // the layer now is, so if the first one shifted x0 by 300, this one has to add 600.
  put32(b, 55, 20);
  put32(b, 59, 10);
  ASSERT_EQ(plain("MoveLayer", b), 0);
  EXPECT_EQ(map->compRect.x0 - once.x0, 2 * (once.x0 - before.x0));
  EXPECT_EQ(map->compRect.y0 - once.y0, 2 * (once.y0 - before.y0));

  EXPECT_EQ(execute("[MoveLayer(1,2,0,0,0,0)]"), -5);
  // 71 bytes is the smallest block accepted here; 70 is refused for its size.
  auto small = block(70);
  EXPECT_EQ(plain("MoveLayer", small), -4);
}

TEST_F(RasterChangeCommands, LayerInfoAsTiffinfoReadsIt) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("tiffinfo");
  const std::string strips = dir_ / "strips.tif";
  const std::string tiles = dir_ / "tiles.tif";
  // One bit per pixel, 300 by 200 at 150 per inch: the numbers the answers are checked against
  // below. The tiled file is made from this one, so both hold the same image.
  ASSERT_EQ(tarvex::test::runTool({"/usr/bin/convert", "-size", "300x200", "xc:white", "-fill", "black", "-draw",
                                   "line 5,5 290,190", "-monochrome", "-density", "150", "-units",
                                   "PixelsPerInch", "-compress", "Group4", strips})
                .status,
            0);
  ASSERT_EQ(tarvex::test::runTool({"tiffcp", "-t", "-w", "64", "-l", "64", strips, tiles}).status, 0);

  struct Case {
    const std::string& file;
    bool tiled;
  };
  const Case cases[] = {{strips, false}, {tiles, true}};
  DocwinData* last = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto ti = tarvex::test::runTool({"tiffinfo", c.file});
    ASSERT_EQ(ti.status, 0);
    const long width = tiffinfoNumber(ti.out, "Image Width:");
    const long height = tiffinfoNumber(ti.out, "Image Length:");
    // A file without tiles is described as one tile of the whole image, so 300 by 200 is expected
    // for the strips and 64 by 64 for the tiled copy.
    const long tileW = c.tiled ? tiffinfoNumber(ti.out, "Tile Width:") : width;
    const long tileH = c.tiled ? tiffinfoNumber(ti.out, "Tile Length:") : height;
    ASSERT_EQ(width, 300);
    ASSERT_GT(tileW, 0);

    DocwinData* w = open(c.file);
    ASSERT_NE(w, nullptr);
    last = w;
    ElsData* layer = firstLayer(w);
    ASSERT_NE(layer, nullptr);

    int32_t code = 1;
    const std::string answer = request("[GetLayerInfo(" + idText(w) + ",1)]", &code);
    ASSERT_EQ(code, 0) << answer;
    // type, two names, palette, width, height, resolutions, bits, tiles.
    std::smatch m;
    // The whole answer has to match, so an added or missing field fails too. The captures run in
    // order: width, height, two resolutions, bits, tile width, tile height, file name.
    ASSERT_TRUE(std::regex_match(answer, m,
                                 std::regex(R"re(2,"[^"]*","[^"]*",-?\d+,(\d+),(\d+),(\d+),(\d+),(\d+),(\d+),(\d+),0,0,-?\d+,"(.*)",0)re")))
        << answer;
    EXPECT_EQ(std::stol(m[1]), width);
    EXPECT_EQ(std::stol(m[2]), height);
    EXPECT_EQ(std::stol(m[3]), 150);
    EXPECT_EQ(std::stol(m[4]), 150);
    EXPECT_EQ(std::stol(m[5]), 1);
    EXPECT_EQ(std::stol(m[6]), tileW);
    EXPECT_EQ(std::stol(m[7]), tileH);
    EXPECT_EQ(m[8].str(), c.file);

    auto b = block(385);
    put32(b, 45, idOf(w));
    put32(b, 49, idOf(layer));
    ASSERT_EQ(plain("GetLayerInfo", b), 0);
    // The answer is written over the request: the type takes the first bytes of the window id, so
    // both ids must be put again before another call. A raster is 6 in the block but 2 in the
    // text.
    EXPECT_EQ(get16(b, 45), 6) << "raster";
    EXPECT_EQ(get32(b, 51), static_cast<uint32_t>(width));
    EXPECT_EQ(get32(b, 55), static_cast<uint32_t>(height));
    EXPECT_EQ(get16(b, 63), 1);
    EXPECT_EQ(get32(b, 65), static_cast<uint32_t>(tileW));
    EXPECT_EQ(get32(b, 69), static_cast<uint32_t>(tileH));
    // The two names start 100 bytes apart, at 185 and 285, and 285 + 100 gives the block's 385
    // bytes. Each is read up to its terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 285)), c.file);
    EXPECT_FALSE(std::string(reinterpret_cast<const char*>(b.data() + 185)).empty()) << "a format name";
  }

  DocwinData* w = last;
  ASSERT_NE(w, nullptr);
  struct Refusal {
    const char* what;
    uint32_t docwin, layer;
    size_t size;
    int32_t code;
  };
  const Refusal refusals[] = {
      {"no such window", 424242, 0, 385, -102},
      {"no such layer", idOf(w), 777777, 385, -45},
      {"a block without the file name field", idOf(w), 0, 384, -4},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    auto b = block(r.size);
    put32(b, 45, r.docwin);
    // 0 in the table stands for the real first layer, so in those rows the window or the size is
    // the only thing left to refuse.
    put32(b, 49, r.layer != 0 ? r.layer : idOf(firstLayer(w)));
    EXPECT_EQ(plain("GetLayerInfo", b), r.code);
  }
  // A layer number the page does not have gives -8 in text, while an unknown layer id in a block
  // gives -45.
  EXPECT_EQ(requestCode("[GetLayerInfo(" + idText(w) + ",9)]"), -8);
  EXPECT_EQ(requestCode("[GetLayerInfo(424242,1)]"), -102);
  EXPECT_EQ(requestCode("[GetLayerInfo(" + idText(w) + ")]"), -5);
}

TEST_F(RasterChangeCommands, MessageTexts) {
  char text[8] = "xxxxxxx";
  // Two char pointers are compared as addresses: the call has to return the very buffer it was
  // given.
  EXPECT_EQ(MsgLoadString(2590, text, sizeof text), text);
  EXPECT_EQ(strlen(text), sizeof text - 1) << "cut to the buffer";
}

}  // namespace

namespace {

TEST_F(RasterChangeCommands, CropLayerThroughTheActiveRaster) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("tiffcp");
  const std::string file = makeDocument("crop.tif", 1);
  ASSERT_FALSE(file.empty());
  DocwinData* w = open(file);
  ASSERT_NE(w, nullptr);
  ElsData* raster = firstLayer(w);
  ASSERT_NE(raster, nullptr);
  struct Case {
    const char* what;
    std::string command;
    int32_t code;
  };
  const std::string id = idText(w);
  // The one accepted crop comes last because it changes the page the refusals are tried on. Its
  // corners are inclusive: 0 to 59 and 0 to 39 make 60 by 40 pixels.
  const Case cases[] = {
      {"coordinate kind 1", "[CropLayer(" + id + ",0,0,0,1,0,0,59,39)]", -1},
      {"no such window", "[CropLayer(424242,0,0,0,0,0,0,59,39)]", -102},
      {"no such layer", "[CropLayer(" + id + ",0,9,0,0,0,0,59,39)]", -45},
      {"eight arguments", "[CropLayer(" + id + ",0,0,0,0,0,0,59)]", -5},
      {"layer 0, reals with a zero fraction", "[CropLayer(" + id + ",0,0,0,0,0.0,0.0,59.0,39.0)]", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t code = 1;
    const std::string answer = request(c.command, &code);
    EXPECT_EQ(code, c.code);
    if (c.code == 0) {
      EXPECT_EQ(answer, std::to_string(activeId()));
      EXPECT_NE(answer, "0");
      // The page holds the rectangle's pixels now.
      int32_t infoCode = 1;
      const std::string info = request("[GetLayerInfo(" + answer + ",1)]", &infoCode);
      EXPECT_EQ(infoCode, 0);
      EXPECT_TRUE(std::regex_search(info, std::regex(R"(",-?\d+,60,40,)"))) << info;
    } else if (c.code != -5) {
      EXPECT_EQ(answer, "0");
    }
  }
  // The request block names the layer by its id.
  w = docwinOf(activeId());
  ASSERT_NE(w, nullptr);
  raster = firstLayer(w);
  ASSERT_NE(raster, nullptr);
  struct BlockCase {
    const char* what;
    uint32_t layer;
    uint32_t kind;
    int32_t code;
  };
  // Layer 0 picks the active raster in the text command but is an unknown id in the block. Again
  // the row that succeeds is last.
  const BlockCase blocks[] = {
      {"layer 0", 0, 0, -45},
      {"coordinate kind 2", idOf(raster), 2, -1},
      {"the raster layer", idOf(raster), 0, 0},
  };
  for (const BlockCase& c : blocks) {
    SCOPED_TRACE(c.what);
    auto b = block(77);
    put32(b, 45, idOf(w));
    put32(b, 53, c.layer);
    put16(b, 59, static_cast<uint16_t>(c.kind));
    put32(b, 61, 2);  // x1 follows the kind's 16 bits
    put32(b, 69, 29);
    put32(b, 73, 19);
    EXPECT_EQ(plain("CropLayer", b), c.code);
    if (c.code == 0)
      EXPECT_EQ(get32(b, 45), activeId());
    else
      EXPECT_EQ(get32(b, 45), 0u);
  }
  // The last coordinate at 73 takes four bytes and ends the block at 77, so 76 would cut it.
  auto small = block(76);
  EXPECT_EQ(plain("CropLayer", small), -4);
}

}  // namespace

namespace {

// A DXF drawing of a line and two texts (ezdxf): its layer describes as a
// vector layer of the DXF format number with ezdxf's entities counted, its
// page has no raster to crop, and the layer moves against a new layer of
// its page by the point given.
TEST_F(RasterChangeCommands, VectorLayerInfoAndMove) {
  TARVEX_REQUIRE_TOOL(tarvex::test::kPython);
  const std::string dxf = dir_ / "plan.dxf";
  // The count is printed after reading the saved file back, so the expected number is what ezdxf
  // finds in the file: the line and the two texts, 3.
  const std::string py =
      "import ezdxf,sys\n"
      "d=ezdxf.new('R12')\n"
      "m=d.modelspace()\n"
      "m.add_line((0,0),(100,50))\n"
      "m.add_text('Alpha', dxfattribs={'height':2.5,'insert':(10,10)})\n"
      "m.add_text('Beta', dxfattribs={'height':2.5,'insert':(10,20)})\n"
      "d.saveas(sys.argv[1])\n"
      "print(len(ezdxf.readfile(sys.argv[1]).modelspace()))\n";
  const tarvex::test::ToolResult r = tarvex::test::runTool({tarvex::test::kPython, "-c", py, dxf});
  ASSERT_EQ(r.status, 0);
  const long entities = std::stol(r.out);
  DocwinData* w = open(dxf);
  ASSERT_NE(w, nullptr);
  ElsData* layer = firstLayer(w);
  ASSERT_NE(layer, nullptr);

  int32_t code = 1;
  const std::string answer = request("[GetLayerInfo(" + idText(w) + ",1)]", &code);
  ASSERT_EQ(code, 0) << answer;
  std::smatch m;
  // Type 1 is a vector layer in the text. The raster fields for bits and tile size are 0, and the
  // entity count and format number are captured instead.
  ASSERT_TRUE(std::regex_match(answer, m,
                               std::regex(R"re(1,"([^"]+)","[^"]*",0,\d+,\d+,-?\d+,-?\d+,0,0,0,(\d+),0,(\d+),"(.*)",0)re")))
      << answer;
  EXPECT_EQ(std::stol(m[2]), entities);
  EXPECT_EQ(m[3].str(), "502") << "the DXF format's number";
  EXPECT_EQ(m[4].str(), dxf);
  auto b = block(385);
  put32(b, 45, idOf(w));
  put32(b, 49, idOf(layer));
  ASSERT_EQ(plain("GetLayerInfo", b), 0);
  // The block has its own type numbers: 2 here where the text says 1.
  EXPECT_EQ(get16(b, 45), 2) << "vector";
  EXPECT_EQ(get32(b, 73), static_cast<uint32_t>(entities));
  EXPECT_EQ(get16(b, 83), 502);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 185)), m[1].str());

  // No raster layer to crop through: layer 0 names none.
  EXPECT_EQ(requestCode("[CropLayer(" + idText(w) + ",0,0,0,0,0,0,10,10)]"), -8);
  auto crop = block(77);
  put32(crop, 45, idOf(w));
  put32(crop, 53, idOf(layer));
  EXPECT_EQ(plain("CropLayer", crop), -1) << "no raster map";

  // Moved against a new layer of the page: by the point's distance, twice.
  ASSERT_EQ(execute("[NewLayer(" + idText(w) + ",2)]"), 0);
  void* reference = OBJ_GetNextSibling(layer);
  ASSERT_NE(reference, nullptr);
  EdtDesc* desc = eel_GetEdtDesc(layer);
  ASSERT_NE(desc, nullptr);
  ASSERT_NE(desc->root, nullptr);
  // A copy, since the extents under desc->root change with each move.
  const Mer before = desc->root->mer;
  ASSERT_EQ(execute("[MoveLayer(" + idText(layer) + "," + idText(reference) + ",0,40,0,0,0)]"), 0);
  const Mer once = desc->root->mer;
  EXPECT_GT(once.xmin, before.xmin);
  // Text extents are measured again after a move: a few units of slack.
  constexpr double kSlack = 100;
  EXPECT_NEAR(once.xmax - once.xmin, before.xmax - before.xmin, kSlack);
  // The move has a y of 0, so ymin must stay exactly equal, without the slack allowed in x.
  EXPECT_EQ(once.ymin, before.ymin);
  auto mv = block(71);
  put32(mv, 45, idOf(layer));
  put32(mv, 49, idOf(reference));
  // The same 40 as in the text command, so the second shift is compared with the first one and not
  // with its double as in the raster test.
  put32(mv, 55, 40);
  ASSERT_EQ(plain("MoveLayer", mv), 0);
  EXPECT_NEAR(desc->root->mer.xmin - once.xmin, once.xmin - before.xmin, kSlack) << "the same distance again";
}

}  // namespace
