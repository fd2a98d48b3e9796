// Layer services for automation clients: a raster file converted through a
// temporary layer (read back by GDAL), the default save formats of new
// layers, and the texts of a vector layer written out (compared with what
// ezdxf put into the drawing).
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../documents/doc_fixture.h"
#include "tarvex14.h"

namespace {

class LayerServices : public DocTest {
 protected:
  // A grey PNM (P5) as ink (true) per pixel; the value the most pixels have
  // is paper.
  static std::vector<bool> inkOf(const std::string& path, int* width, int* height) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> *width >> *height >> maxValue;
    in.get();
    std::vector<unsigned char> px(static_cast<size_t>(*width) * static_cast<size_t>(*height));
    in.read(reinterpret_cast<char*>(px.data()), static_cast<std::streamsize>(px.size()));
    if (magic != "P5" || !in) return {};
    size_t counts[256] = {};
    for (unsigned char v : px) ++counts[v];
    size_t paper = 0;
    for (size_t v = 1; v < 256; ++v) {
      if (counts[v] > counts[paper]) paper = v;
    }
    std::vector<bool> ink;
    for (unsigned char v : px) ink.push_back(v != paper);
    return ink;
  }
  std::string tool(const std::vector<std::string>& argv) {
    const tarvex::test::ToolResult r = tarvex::test::runTool(argv);
    if (r.status == 127) return "<missing>";
    return r.status == 0 ? r.out : "<failed>";
  }
};

TEST_F(LayerServices, ARasterFileTranslatedToCalsKeepsItsPixels) {
  TARVEX_REQUIRE_TOOL("gdal_translate");
  const std::string pbm = dir_ / "src.pbm";
  const std::string tif = dir_ / "src.tif";
  ASSERT_NE(tool({"/usr/bin/convert", "-size", "240x130", "xc:white", "-fill", "black", "-draw",
                  "circle 80,60 120,60", "-draw", "rectangle 150,20 230,40", "-monochrome", pbm}),
            "<failed>");
  ASSERT_NE(tool({"/usr/bin/convert", pbm, "-compress", "Group4", tif}), "<failed>");
  const std::string cal = dir_ / "out.cal";
  // Format index 1: CALS type I.
  ASSERT_EQ(TSL_TranslateDoc(tif.c_str(), cal.c_str(), 1, 0, 0, 0, "Zeichnung"), 1);
  ASSERT_EQ(tarvex::test::runTool({"gdal_translate", "-q", "-of", "PNM", cal, dir_ / "out.pgm"}).status, 0);
  ASSERT_NE(tool({"/usr/bin/convert", pbm, "-depth", "8", "pgm:" + (dir_ / "want.pgm")}), "<failed>");
  int w = 0, h = 0, ww = 0, wh = 0;
  const std::vector<bool> got = inkOf(dir_ / "out.pgm", &w, &h);
  const std::vector<bool> want = inkOf(dir_ / "want.pgm", &ww, &wh);
  EXPECT_EQ(w, ww);
  EXPECT_EQ(h, wh);
  EXPECT_FALSE(want.empty());
  EXPECT_TRUE(got == want);
  // Nothing is left beside the files made here (GDAL may add its side file).
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
    const std::string n = e.path().filename().string();
    if (n.find(".aux.xml") == std::string::npos && e.is_regular_file()) names.push_back(n);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"out.cal", "out.pgm", "src.pbm", "src.tif", "want.pgm"}));
}

TEST_F(LayerServices, TranslationRefusals) {
  // A source whose type cannot be told (here: missing): -1; a vector drawing
  // makes no raster layer: 0.
  EXPECT_EQ(TSL_TranslateDoc((dir_ / "missing.tif").c_str(), (dir_ / "o.cal").c_str(), 1, 0, 0, 0, "L"), -1);
  ASSERT_TRUE(tarvex::test::writeFile(
      dir_ / "plot.dxf",
      "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0.0\n20\n0.0\n30\n0.0\n11\n100.0\n21\n50.0\n31\n0.0\n0\nENDSEC\n0\nEOF\n"));
  EXPECT_EQ(TSL_TranslateDoc((dir_ / "plot.dxf").c_str(), (dir_ / "o.cal").c_str(), 1, 450, 0, 0, "L"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "o.cal"));
  EXPECT_EQ(TSL_TranslateDoc(nullptr, (dir_ / "o.cal").c_str(), 1, 0, 0, 0, "L"), -1);
}

TEST_F(LayerServices, DefaultLayerFormats) {
  EXPECT_EQ(TSL_SetDefaultLayerFormat(1, 102), 0);
  EXPECT_EQ(TSL_GetDefaultLayerFormat(1), 102);
  EXPECT_EQ(TSL_SetDefaultLayerFormat(1, 108), -1);  // not a layer's vector format
  EXPECT_EQ(TSL_GetDefaultLayerFormat(1), 102);
  EXPECT_EQ(TSL_SetDefaultLayerFormat(2, 1), 0);
  EXPECT_EQ(TSL_GetDefaultLayerFormat(2), 1);
  EXPECT_EQ(TSL_SetDefaultLayerFormat(2, 5), -1);  // an index without a header format
  EXPECT_EQ(TSL_SetDefaultLayerFormat(2, 500), -1);
  EXPECT_EQ(TSL_GetDefaultLayerFormat(2), 1);
  EXPECT_EQ(TSL_SetDefaultLayerFormat(3, 77), 0);  // no format, the group written
  EXPECT_EQ(TSL_GetDefaultLayerFormat(3), 0);
}

TEST_F(LayerServices, TheTextsOfAVectorLayerAreWrittenOut) {
  TARVEX_REQUIRE_TOOL(tarvex::test::kPython);
  const std::string dxf = dir_ / "texts.dxf";
  const std::string py =
      "import ezdxf,sys\n"
      "d=ezdxf.new('R12')\n"
      "m=d.modelspace()\n"
      "m.add_line((0,0),(100,50))\n"
      "for i,t in enumerate(['Alpha','Beta Gamma','Ü-Delta']):\n"
      "  m.add_text(t, dxfattribs={'height':2.5,'insert':(10,10+10*i)})\n"
      "d.saveas(sys.argv[1])\n"
      "print('|'.join(e.dxf.text for e in ezdxf.readfile(sys.argv[1]).modelspace().query('TEXT')))\n";
  const tarvex::test::ToolResult r = tarvex::test::runTool({tarvex::test::kPython, "-c", py, dxf});
  ASSERT_EQ(r.status, 0);
  std::string listed = r.out;
  while (!listed.empty() && listed.back() == '\n') listed.pop_back();
  const FileSpec spec = specOf(dxf);
  void* layer = own(DOC_CreateLayer("V", &spec, DOC_REF_FILE, 0, 3, 3, 0));
  ASSERT_NE(layer, nullptr);
  ASSERT_GE(DOC_LoadAllData(layer), 0);
  const FileSpec outSpec = specOf(dir_ / "texts.out");
  Stream* out = nullptr;
  ASSERT_EQ(FLR_OpenFile(&outSpec, FLR_MODE_WRITE, &out), 0);
  const int32_t count = TSL_ExtractText(layer, out, 0);
  FLR_Close(out);
  EXPECT_EQ(count, 3);
  std::string written = tarvex::test::readFile(dir_ / "texts.out");
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.back(), '\0');  // each text with its zero
  written.pop_back();
  for (char& c : written) {
    if (c == '\0') c = '|';
  }
  EXPECT_EQ(written, listed);
}

TEST_F(LayerServices, ARasterLayerHasNoTexts) {
  void* raster = own(DOC_CreateNewLayer(DOC_LAYER_RASTER, 1));
  const FileSpec outSpec = specOf(dir_ / "none.out");
  Stream* out = nullptr;
  ASSERT_EQ(FLR_OpenFile(&outSpec, FLR_MODE_WRITE, &out), 0);
  EXPECT_EQ(TSL_ExtractText(raster, out, 0), 0);
  EXPECT_EQ(TSL_ExtractText(nullptr, out, 0), 0);
  FLR_Close(out);
  EXPECT_EQ(tarvex::test::readFile(dir_ / "none.out"), "");
}

}  // namespace
