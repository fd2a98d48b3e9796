// Preview files for clients through both halves: the argument checks in
// their order (window, layers, size, format, colour, name), and pictures
// of the asked size read back by tiffinfo and ImageMagick's identify.
#include "command_fixture.h"
#include "tarvex02.h"
#include "tarvex10.h"
#include "tarvex14.h"

namespace {

// Client format codes: TIFF with Group 4 (two colours only) and PCX.
constexpr int kTiffG4 = 3, kPcx = 6;

struct Args {
  std::string window;  // "" the window without layers, "0" the document's
  int width, height, colour, area, format;
  std::string file;    // "" an empty name, else a file in the test folder
};

class PreviewCommands : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    const std::string file = makeDocument("plan.tif", 1);
    ASSERT_FALSE(file.empty());
    DocwinData* w = open(file);
    ASSERT_NE(w, nullptr);
    window_ = idOf(w);
    int32_t code = 1;
    const std::string created = request("[CreateDocwin(\"Leer\")]", &code);
    ASSERT_EQ(code, 0) << created;
    empty_ = static_cast<uint32_t>(std::stoul(created));
    // The new window's page loses the edit layer the view library gave it.
    auto* e = static_cast<DocwinData*>(OBJ_GetObjectFromID(static_cast<ObjectId>(empty_)));
    ASSERT_NE(e, nullptr);
    int32_t layers = 0;
    for (int i = 0; i < 4 && TSL_PageCountLayers(&layers, e->currentPage) == 0 && layers > 0; ++i)
      ASSERT_EQ(requestCode("[DeleteLayer(" + std::to_string(empty_) + ",1)]"), 0);
    ASSERT_EQ(TSL_PageCountLayers(&layers, e->currentPage), 0);
    ASSERT_EQ(layers, 0);
  }

  uint32_t windowOf(const Args& a) const {
    if (a.window.empty()) return empty_;
    return a.window == "0" ? window_ : static_cast<uint32_t>(std::stoul(a.window));
  }
  std::string pathOf(const Args& a, const std::string& half) const {
    return a.file.empty() ? "" : std::string(dir_ / (half + a.file));
  }
  int32_t viaExecute(const Args& a) {
    const std::string text = "[CreatePreviewFile(" + std::to_string(windowOf(a)) + "," + std::to_string(a.width) + "," +
                             std::to_string(a.height) + "," + std::to_string(a.colour) + "," +
                             std::to_string(a.area) + "," + std::to_string(a.format) + ",\"" + pathOf(a, "x") + "\")]";
    return execute(text);
  }
  int32_t viaBlock(const Args& a) {
    const std::string name = pathOf(a, "p");
    auto b = block(63 + name.size() + 1);
    put32(b, 45, windowOf(a));
    put16(b, 49, static_cast<uint16_t>(a.width));
    put16(b, 51, static_cast<uint16_t>(a.height));
    put32(b, 53, static_cast<uint32_t>(a.colour));
    put32(b, 57, static_cast<uint32_t>(a.area));
    put16(b, 61, static_cast<uint16_t>(a.format));
    memcpy(b.data() + 63, name.data(), name.size());
    return plain("CreatePreviewFile", b);
  }
  // The width and height ImageMagick reads.
  static std::string sizeOf(const std::string& file) {
    const auto r = tarvex::test::runTool({"/usr/bin/identify", "-format", "%wx%h", file});
    return r.status == 0 ? r.out : "unreadable";
  }

  uint32_t window_ = 0;
  uint32_t empty_ = 0;
};

TEST_F(PreviewCommands, ChecksInOrderThroughBothHalves) {
  struct Case {
    Args args;
    int32_t code;
  };
  const Case cases[] = {
      {{"0", 321, 10, 0, 0, kTiffG4, "a.tif"}, -4},
      {{"0", 10, 321, 0, 0, kTiffG4, "a.tif"}, -4},
      {{"0", 0, 10, 0, 0, kTiffG4, "a.tif"}, -4},
      {{"0", 10, 0, 0, 0, kTiffG4, "a.tif"}, -4},
      {{"", 0, 0, 0, 0, kTiffG4, "a.tif"}, -44},       // no layers, before the size
      {{"424242", 10, 10, 0, 0, kTiffG4, "a.tif"}, -102},
      {{"0", 10, 10, 0, 0, 9999, "a.tif"}, -11},
      {{"0", 10, 10, 1, 0, kTiffG4, ""}, -11},        // colour in G4, before the name
      {{"0", 10, 10, 0, 0, kTiffG4, ""}, -100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(viaExecute(c.args), c.code) << c.args.width << "x" << c.args.height << " " << c.args.format;
    EXPECT_EQ(viaBlock(c.args), c.code) << c.args.width << "x" << c.args.height << " " << c.args.format;
  }
  EXPECT_FALSE(std::filesystem::exists(dir_ / "xa.tif"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "pa.tif"));
  EXPECT_EQ(execute("[CreatePreviewFile(0,10,10,0,0,3)]"), -5);
  EXPECT_EQ(execute("[CreatePreviewFile(0,10,10,0,0,3,\"a.tif\",1)]"), -5);
  // A name not ended inside the block.
  auto b = block(70);
  put32(b, 45, window_);
  put16(b, 49, 10);
  put16(b, 51, 10);
  put16(b, 61, kTiffG4);
  memset(b.data() + 63, 'x', 7);
  EXPECT_EQ(plain("CreatePreviewFile", b), -4);
}

TEST_F(PreviewCommands, PicturesHaveTheAskedSize) {
  int32_t formatId = 0, dataType = 0;
  CFG_CfgToHelHeader(TSL_FFConvertFromAPI(kPcx), &formatId, &dataType, nullptr);
  ASSERT_NE(HEL_TestAttrib(formatId, dataType, 1), 0) << "PCX holds colour";
  struct Case {
    Args args;
    std::string size;
  };
  const Case cases[] = {
      {{"0", 320, 320, 0, 0, kTiffG4, "whole.tif"}, "320x320"},
      {{"0", 50, 30, 0, 1, kTiffG4, "shown.tif"}, "50x30"},
      {{"0", 100, 40, 1, 0, kPcx, "colour.pcx"}, "100x40"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(viaExecute(c.args), 0) << c.args.file;
    ASSERT_EQ(viaBlock(c.args), 0) << c.args.file;
    for (const char* half : {"x", "p"}) EXPECT_EQ(sizeOf(pathOf(c.args, half)), c.size) << half << c.args.file;
  }
  // tiffinfo reads the Group 4 picture as one bit a pixel.
  const auto info = tarvex::test::runTool({"/usr/bin/tiffinfo", pathOf(cases[0].args, "x")});
  ASSERT_EQ(info.status, 0);
  EXPECT_NE(info.out.find("Image Width: 320 Image Length: 320"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Bits/Sample: 1"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("CCITT Group 4"), std::string::npos) << info.out;
}

}  // namespace

namespace {

// A colour picture takes the colours of the active raster layer's palette:
// two for a Group 4 page, one bit a pixel.
TEST_F(PreviewCommands, ColourOfABilevelPageKeepsItsTwoColours) {
  const std::string file = dir_ / "bilevel.pcx";
  ASSERT_EQ(execute("[CreatePreviewFile(" + std::to_string(window_) + ",64,32,1,1," + std::to_string(kPcx) + ",\"" +
                    file + "\")]"),
            0);
  const auto r = tarvex::test::runTool({"/usr/bin/identify", "-format", "%wx%h %z", file});
  ASSERT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "64x32 1");
}

}  // namespace
