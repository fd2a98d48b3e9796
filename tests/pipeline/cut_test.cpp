// Cutting pastes out of raster layers: rectangles inside, overhanging and
// missing a bilevel drawing (ImageMagick's crop is the expected cut), a
// bottom-up BMP layer cut top first, and the failures.
#include <gtest/gtest.h>

#include "load_support.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex_elements.h"
#include "tarvexplat.h"
#include "reset_all.h"

// The file's helpers and tests live in the helpers' namespace: its names come
// before those of other test files compiled in the same translation unit.
namespace loadtest {

namespace {

class Cut : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    // The header library's formats: registered again when a test before
    // closed the library (as the JPEG and scanning tests do).
    if (hel_GetFirstForm() == nullptr) ASSERT_EQ(HEL_OpenHeaderLib(), 0);
    icl_ResetState();
    DOC_InitializeViewRegistry();
    mode = MSG_GetCurMode();
    MSG_ChangeMode(mode & ~2);
  }
  void TearDown() override {
    for (void* r : rasters) RSL_FreeRast(r);
    for (ColourTable* t : tables) QEL_CLOR_Free(t);
    for (void* o : layers) OBJ_DestroyObject(o);
    DOC_DestroyViewRegistry();
    MSG_ChangeMode(mode);
  }
  std::string Path(const std::string& name) const { return tmp.path() + "/" + name; }
  bool Tool(const std::vector<std::string>& argv, const std::string& stdoutFile = "") {
    tarvex::test::ToolRun how;
    how.stdoutPath = stdoutFile;
    const int status = tarvex::test::runTool(argv, how).status;
    if (status == 127) missing = argv[0];
    return status == 0;
  }
  // A raster layer holding the file's raster and header, with a view whose
  // map puts work coordinates on the upright image's pixels.
  ElsData* LayerOf(const std::string& path) {
    Opened o;
    if (!Open(path, o)) return nullptr;
    void* raster = PIL_RasterLoad(o.stream, o.header);
    if (raster == nullptr) return nullptr;
    auto* layer = static_cast<ElsData*>(DOC_CreateLayer("R", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0));
    if (layer == nullptr) {
      RSL_FreeRast(raster);
      return nullptr;
    }
    layers.push_back(layer);
    layer->loaded = 1;
    layer->dataObject = raster;
    layer->rasterHeader = o.header;
    o.header = nullptr;
    // The layer's colours are the file's, as a document load leaves them.
    if (layer->palette != nullptr) QEL_CLOR_Free(layer->palette);
    layer->palette = QEL_CLOR_Copy(HEL_QueryPalette(layer->rasterHeader));
    if (DOC_GetView(nullptr, layer) == nullptr) DOC_NewView(nullptr, layer);
    MapRecord* map = MapOf(layer);
    if (map == nullptr) return nullptr;
    // Upright as the document shows it: a bottom-up bitmap is turned.
    DisplayBlock upright{};
    HEL_HdrToElem(layer->rasterHeader, &upright);
    MPL_SetElemMap(200, 200, upright.dspRotation, upright.dspMirror, map);
    MPL_SetCOMPloc(0, 0, RSL_GetWidth(raster), RSL_GetLength(raster), map);
    return layer;
  }
  static MapRecord* MapOf(void* layer) {
    return reinterpret_cast<MapRecord*>(TSL_GetViewProperty(nullptr, layer, 24));
  }
  // Cuts the pixel rectangle {x0, x1, y0, y1} (inclusive) of the upright
  // image: work coordinates are its pixels.
  int32_t CutPixels(ElsData* layer, const MplRect& px, PasteElement* e) {
    const MapRecord* map = MapOf(layer);
    MplRect xwork{};
    MPL_WORKtoXWORK(&px, &xwork);
    DisplayBlock display{};
    int32_t abort = 7;
    GuiRef gui{};
    const int32_t r = PIL_Cut(&gui, &xwork, layer, &display, e, &abort, map);
    EXPECT_EQ(abort, 0);
    if (e->raster != nullptr) rasters.push_back(e->raster);
    if (e->colourTable != nullptr) tables.push_back(e->colourTable);
    return r;
  }

  tarvex::test::TempDir tmp;
  std::string missing;
  std::vector<void*> rasters;
  std::vector<void*> layers;
  std::vector<ColourTable*> tables;
  uint32_t mode = 0;
};

TEST_F(Cut, BilevelCutsEqualImageMagicksCrop) {
  const std::string pbm = Path("d.pbm");
  const std::string tif = Path("d.tif");
  const std::string bmp = Path("d.bmp");
  if (!Tool({"/usr/bin/convert", "-size", "150x90", "xc:white", "-fill", "black", "-draw", "circle 60,45 90,45", "-draw",
             "rectangle 5,5 70,12", "-draw", "line 0,89 149,0", "-monochrome", pbm}) ||
      !Tool({"/usr/bin/convert", pbm, "-compress", "none", tif}) ||
      !Tool({"/usr/bin/convert", pbm, "-type", "bilevel", "-compress", "none", "BMP3:" + bmp}) ||
      !Tool({"/usr/bin/convert", pbm, "-type", "TrueColor", "-compress", "none", "BMP3:" + Path("c.bmp")})) {
    if (!missing.empty()) TARVEX_SKIP_MISSING(missing);
    FAIL() << "convert failed";
  }
  struct Case {
    const char* what;
    MplRect px;  // x0, x1, y0, y1
  } cases[] = {
      {"inside", {20, 79, 10, 49}},
      {"one pixel", {60, 60, 45, 45}},
      {"whole", {0, 149, 0, 89}},
      {"over the right edge", {120, 179, 30, 59}},
      {"over the bottom edge", {10, 49, 70, 109}},
  };
  // Bottom-up bitmaps, bilevel and colour, come out top first.
  struct File {
    const char* name;
    int32_t form;
  } files[] = {{"d.tif", TRL_FORM_TBL}, {"d.bmp", TRL_FORM_TBL}, {"c.bmp", TRL_FORM_RGB}};
  for (const File& f : files) {
    const char* file = f.name;
    ElsData* layer = LayerOf(Path(file));
    ASSERT_NE(layer, nullptr) << file;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(file) + ": " + c.what);
      const int w = c.px.x1 - c.px.x0 + 1, h = c.px.y1 - c.px.y0 + 1;
      const std::string geometry = std::to_string(w) + "x" + std::to_string(h);
      const std::string want = Path("want.pbm");
      ASSERT_TRUE(Tool({"/usr/bin/convert", pbm, "-crop",
                        geometry + "+" + std::to_string(c.px.x0) + "+" + std::to_string(c.px.y0), "+repage",
                        "-background", "white", "-extent", geometry, want}));
      PasteElement e{};
      ASSERT_EQ(CutPixels(layer, c.px, &e), 0);
      ASSERT_NE(e.raster, nullptr);
      ASSERT_NE(e.colourTable, nullptr);
      EXPECT_EQ(e.colourTable->bitsPerPixel, f.form == TRL_FORM_TBL ? 1 : 24);
      EXPECT_EQ(e.resolutionX, uint32_t(HEL_QueryUsefulInfo(layer->rasterHeader)->xResolution));
      int32_t form = 0;
      Image got = ReadRaster(e.raster, &form);
      EXPECT_EQ(form, f.form);
      if (form == TRL_FORM_RGB) {
        // Black and white pixels of the colour bitmap as bilevel.
        Image bilevel = FirstChannel(got);
        for (uint8_t& p : bilevel.px) p = p < 128 ? 1 : 0;
        got = bilevel;
      }
      const Image expected = FromPnm(want);
      EXPECT_EQ(got.width, w);
      EXPECT_EQ(got.height, h);
      EXPECT_EQ(Differences(got, expected), 0u) << FirstDifference(got, expected);
    }
  }
}

TEST_F(Cut, ARectangleMissingTheRasterIsWhiteOfItsSize) {
  const std::string pbm = Path("b.pbm");
  if (!Tool({"/usr/bin/convert", "-size", "40x30", "xc:black", "-monochrome", pbm})) {
    if (!missing.empty()) TARVEX_SKIP_MISSING(missing);
    FAIL() << "convert failed";
  }
  ASSERT_TRUE(Tool({"/usr/bin/convert", pbm, "-compress", "none", Path("b.tif")}));
  ElsData* layer = LayerOf(Path("b.tif"));
  ASSERT_NE(layer, nullptr);
  struct Case {
    MplRect px;
  } cases[] = {{{60, 84, 5, 16}}, {{41, 50, 200, 260}}, {{100, 100, 0, 0}}};
  for (const Case& c : cases) {
    PasteElement e{};
    ASSERT_EQ(CutPixels(layer, c.px, &e), 0);
    const Image got = ReadRaster(e.raster);
    EXPECT_EQ(got.width, c.px.x1 - c.px.x0 + 1);
    EXPECT_EQ(got.height, c.px.y1 - c.px.y0 + 1);
    EXPECT_EQ(std::count(got.px.begin(), got.px.end(), 1), 0);
  }
}

TEST_F(Cut, WithoutALayerNothingChanges) {
  tarvex::test::CurrentDir here(tmp.path());
  tarvex::test::UserFolder user(tmp.path());  // the log lies there
  ASSERT_EQ(MSG_Login("cut.log", MSG_MODE_LOG), 0);
  PasteElement e{};
  e.rotation = 3;
  int32_t abort = 5;
  const MplRect r{0, 10, 0, 10};
  EXPECT_EQ(PIL_Cut(nullptr, &r, nullptr, nullptr, &e, &abort, nullptr), -1);
  EXPECT_EQ(abort, 0);
  EXPECT_EQ(e.raster, nullptr);
  EXPECT_EQ(e.rotation, 3);
  EXPECT_NE(tarvex::test::readFile("TARVEX.LOG").find("Keinen Rasterlayer"), std::string::npos);
}

}  // namespace

}  // namespace loadtest
