// The vector part of DSI hybrid files: the transform that lays the drawing
// over the raster's dots (checked against the raster size the header
// library reads from the same file), files without a vector part, a raster
// of no size, MBF vector records under the IEEE header, and the element map
// set to the raster's resolution.
#include <cmath>
#include <string>

#include <tiffio.h>

#include "dsi_builder.h"
#include "tarvex10.h"
#include "vec_fixture.h"

// The file's helpers and tests live in the builder's namespace: its names
// come before those of other test files compiled in the same translation unit.
namespace tarvex::test::dsib {
namespace {

class DsiHybrid : public VecTest {
 protected:
  Hybrid hybrid(const Drawing& d, bool mbf = false) {
    Hybrid h;
    h.blocks[0] = std::string(7, 'a');
    h.blocks[1] = std::string(3, 'b');
    h.blocks[2] = std::string(11, 'c');
    h.vectors = d.bytes(mbf);
    h.records = static_cast<uint32_t>(d.unitCount());
    return h;
  }
  int32_t read(const std::string& bytes, void** slot) {
    layer_ = newLayer();
    return readBytes(EFL_ReadDSIFile, layer_, bytes, slot);
  }
  int32_t xres() {
    const auto* map = reinterpret_cast<const MapRecord*>(TSL_GetViewProperty(nullptr, layer_, 24));
    return MPL_GetXres(map);
  }
  ElsData* layer_ = nullptr;
};

// The Group 4 data of a 1000 x 500 drawing coded by tiffcp, one strip.
std::string g4Raster(const std::string& dir) {
  const std::string pbm = dir + "/raster.pbm", plain = dir + "/raster.tif", g4 = dir + "/raster_g4.tif";
  if (runTool({"/usr/bin/convert", "-size", "1000x500", "xc:white", "-fill", "black", "-draw",
               "rectangle 10,10 200,100", "-monochrome", pbm}).status != 0 ||
      runTool({"/usr/bin/convert", pbm, plain}).status != 0 ||
      runTool({"/usr/bin/tiffcp", "-c", "g4", "-r", "500", plain, g4}).status != 0)
    return std::string();
  TIFF* t = TIFFOpen(g4.c_str(), "r");
  if (t == nullptr) return std::string();
  std::string raw(static_cast<size_t>(TIFFRawStripSize(t, 0)), '\0');
  if (TIFFReadRawStrip(t, 0, raw.data(), static_cast<tmsize_t>(raw.size())) != static_cast<tmsize_t>(raw.size()))
    raw.clear();
  TIFFClose(t);
  return raw;
}

TEST_F(DsiHybrid, DrawingExtentCoversTheRasterDots) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("/usr/bin/tiffcp");
  const std::string raster = g4Raster(dir_.path());
  ASSERT_FALSE(raster.empty());
  Drawing d;
  d.add(segment(10, 80, 110, 30));  // (x min, y max) to (x max, y min)
  Hybrid h = hybrid(d);
  h.blocks[2] = raster;
  h.xMin = 10;
  h.xMax = 110;
  h.yMax = 80;
  h.yMin = 30;
  h.width = 1000;
  h.height = 500;
  h.resolution = 300;
  h.rasterBytes = static_cast<uint32_t>(raster.size());
  const std::string bytes = h.bytes();
  // The raster header library reads the same size from the same file.
  HEL_OpenHeaderLib();
  Stream* s = nullptr;
  ASSERT_EQ(FLR_OpenMemory(bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(bytes.size()), &s), 0);
  RastHeaderObject* header = HEL_AllocateHeader();
  const int32_t headerStatus = HEL_ReadHeader(header, s);
  int32_t width = 1000, height = 500;
  if (headerStatus == 0) {
    width = header->info.width;
    height = header->info.height;
  }
  HEL_FreeHeader(header);
  FLR_Close(s);
  EXPECT_EQ(headerStatus, 0);
  EXPECT_EQ(width, 1000);
  EXPECT_EQ(height, 500);

  void* slot = nullptr;
  ASSERT_EQ(read(bytes, &slot), 0);
  adopt(slot);
  const Elements e = elementsOf(layer_);
  ASSERT_EQ(e.lines.size(), 1u);
  // Dot (-1, -1) and (width - 1, height - 1), to half a unit.
  EXPECT_NEAR(e.lines[0]->start.x, -4096, 1);
  EXPECT_NEAR(e.lines[0]->start.y, -4096, 1);
  EXPECT_NEAR(e.lines[0]->end.x, (width - 1) * 4096, 1);
  EXPECT_NEAR(e.lines[0]->end.y, (height - 1) * 4096, 1);
  auto* c = static_cast<ACADinfo*>(slot);
  EXPECT_DOUBLE_EQ(c->xScale, 10.0);
  EXPECT_DOUBLE_EQ(c->yScale, 10.0);
  EXPECT_EQ(c->xOffset, -100);
  EXPECT_EQ(c->yOffset, 800);
  EXPECT_EQ(xres(), 300);
  EXPECT_EQ(desc(layer_)->formatCode1, 4);
  EXPECT_EQ(desc(layer_)->formatCode2, 4);
}

TEST_F(DsiHybrid, FewerThanTwoVectorRecords) {
  for (uint32_t records : {0u, 1u}) {
    Drawing d;
    d.add(segment(10, 80, 110, 30));
    Hybrid h = hybrid(d);
    h.records = records;
    h.resolution = 400;
    void* slot = nullptr;
    EXPECT_EQ(read(h.bytes(), &slot), 6402) << records;
    adopt(slot);
    EXPECT_TRUE(elementsOf(layer_).all.empty()) << records;
    EXPECT_EQ(xres(), 400) << records;
    ASSERT_NE(slot, nullptr);
    EXPECT_DOUBLE_EQ(static_cast<ACADinfo*>(slot)->xScale, 10.0) << "the context is filled all the same";
    EXPECT_EQ(desc(layer_)->formatCode1, 0);
  }
}

TEST_F(DsiHybrid, RasterOfNoSizeTakesTheDefaultTransform) {
  struct Row {
    const char* what;
    uint32_t width, height;
    float xMax;
  };
  for (const Row& r : {Row{"0 x 0 raster", 0, 0, 110}, Row{"empty extent", 1000, 500, 10}}) {
    Drawing d;
    d.add(segment(10, 80, 110, 30));
    Hybrid h = hybrid(d);
    h.xMin = 10;
    h.xMax = r.xMax;
    h.yMax = 80;
    h.yMin = 30;
    h.width = r.width;
    h.height = r.height;
    void* slot = nullptr;
    ASSERT_EQ(read(h.bytes(), &slot), 0) << r.what;
    adopt(slot);
    const auto* c = static_cast<ACADinfo*>(slot);
    EXPECT_NE(c->xScale, 0) << r.what;
    EXPECT_NE(c->yScale, 0) << r.what;
    EXPECT_TRUE(std::isfinite(c->xScale)) << r.what;
    EXPECT_EQ(elementsOf(layer_).lines.size(), 1u) << r.what;
  }
}

TEST_F(DsiHybrid, MbfVectorPartReadsAsIeee) {
  Drawing d;
  d.add(segment(10, 80, 110, 30)).add(arc(50, 50, 5, 0, 360)).add(dsib::text(20, 40, 2, 1, 2), "AB");
  void* a = nullptr;
  ASSERT_EQ(read(hybrid(d, false).bytes(), &a), 0);
  adopt(a);
  const Elements ieee = elementsOf(layer_);
  void* b = nullptr;
  ASSERT_EQ(read(hybrid(d, true).bytes(), &b), 0);
  adopt(b);
  const Elements mbf = elementsOf(layer_);
  ASSERT_EQ(ieee.all.size(), 3u);
  ASSERT_EQ(mbf.all.size(), 3u);
  EXPECT_EQ(ieee.lines[0]->end.x, mbf.lines[0]->end.x);
  EXPECT_EQ(ieee.ellipses[0]->corner.y, mbf.ellipses[0]->corner.y);
  EXPECT_EQ(ieee.texts[0]->position.y, mbf.texts[0]->position.y);
}

TEST_F(DsiHybrid, HostileHeaders) {
  Drawing d;
  d.add(segment(10, 80, 110, 30));
  Hybrid far = hybrid(d);
  far.blocks[0].clear();
  std::string bytes = far.bytes();
  // Block lengths that point past the end, a huge record count, a cut header.
  std::string pastEnd = bytes;
  pastEnd[48] = '\xFF';
  pastEnd[49] = '\xFF';
  pastEnd[50] = '\xFF';
  pastEnd[51] = '\x7F';
  std::string huge = bytes;
  huge[102] = huge[103] = huge[104] = '\xFF';
  huge[105] = '\x7F';
  for (const std::string& b : {pastEnd, huge, bytes.substr(0, 100), std::string()}) {
    void* slot = nullptr;
    const int32_t r = read(b, &slot);
    adopt(slot);
    EXPECT_TRUE(r == 0 || r == 6402 || r == -1) << r;
    EXPECT_LE(elementsOf(layer_).all.size(), 1u);
  }
}

}  // namespace
}  // namespace tarvex::test::dsib

namespace tarvex::test::dsib {
namespace {

// The import dispatcher reaches the readers by their codes.
TEST_F(DsiHybrid, ReadFileReachesTheReaders) {
  Drawing d;
  d.add(segment(10, 80, 110, 30)).add(segment(20, 40, 30, 40));
  Hybrid h = hybrid(d);
  struct Row {
    const char* what;
    std::string bytes;
    int32_t code;
    size_t elements;
  };
  const Row rows[] = {{"DSI hybrid", h.bytes(), 4, 2}, {"DSI-DWG", d.bytes(), 5, 2}};
  for (const Row& r : rows) {
    Stream* s = streamOf(r.bytes, "plan.bin");
    EXPECT_EQ(EFL_DetermineEditFile(s, ""), r.code) << r.what;
    ElsData* layer = newLayer();
    void* slot = nullptr;
    EXPECT_EQ(EFL_ReadFile(layer, s, nullptr, &slot), 0) << r.what;
    adopt(slot);
    FLR_Close(s);
    EXPECT_EQ(elementsOf(layer).all.size(), r.elements) << r.what;
    EXPECT_EQ(desc(layer)->formatCode1, r.code) << r.what;
  }
}

}  // namespace
}  // namespace tarvex::test::dsib
