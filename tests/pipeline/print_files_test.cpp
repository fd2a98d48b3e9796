// Print, FileNet and fax files of a page: which pages are read straight from
// their one raster layer and which go through the merge stage; print files
// in each coding read back by ImageMagick and netpbm, and the raw TBL lines;
// fax pages made 1728 pixels wide and decoded by fax2tiff, at aspect 2 with
// half the lines; a FileNet file padded to even lines and whole words, read
// back through the header library's FileNet reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "load_support.h"
#include "page_fixture.h"
#include "tarvex05.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex17.h"

namespace {

using loadtest::Image;

class PrintFiles : public RasterPageTest {
 protected:

  static void TearDownTestSuite() { drawings_.reset(); }

  // A G4 TIFF of w x h pixels with a frame, a diagonal and a block at the
  // right edge, made by convert and tiffcp; its PBM stays beside it. A size
  // is drawn once in the suite's process (ImageMagick's "-monochrome" takes
  // seconds on a busy machine) and copied into each case that asks for it.
  bool drawing(const std::string& name, int w, int h) {
    if (drawings_ == nullptr) drawings_ = std::make_unique<tarvex::test::TempDir>("print-drawings");
    const std::string made = *drawings_ / (std::to_string(w) + "x" + std::to_string(h));
    if (!std::filesystem::exists(made + ".tif") && !draw(made, w, h)) {
      std::filesystem::remove(made + ".tif");
      return false;
    }
    std::error_code ec;
    for (const std::string ext : {".pbm", "_raw.tif", ".tif"})
      if (!std::filesystem::copy_file(made + ext, dir_ / (name + ext), std::filesystem::copy_options::overwrite_existing,
                                      ec)) {
        ADD_FAILURE() << "copy of " << made << ext << ": " << ec.message();
        return false;
      }
    return true;
  }
  // The drawing as the files made.pbm, made_raw.tif and made.tif.
  bool draw(const std::string& made, int w, int h) {
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    const std::string frame = "rectangle 4,4 " + std::to_string(w / 3) + "," + std::to_string(h - 5);
    const std::string edge = "rectangle " + std::to_string(w - 40) + ",10 " + std::to_string(w - 1) + ",30";
    const std::string diagonal = "line 0," + std::to_string(h - 1) + " " + std::to_string(w - 1) + ",0";
    return run({"/usr/bin/convert", "-size", size, "xc:white", "-fill", "black", "-draw", frame, "-draw", edge,
                "-draw", diagonal, "-monochrome", made + ".pbm"}) &&
           run({"/usr/bin/convert", made + ".pbm", "-compress", "none", made + "_raw.tif"}) &&
           run({"/usr/bin/tiffcp", "-c", "g4", made + "_raw.tif", made + ".tif"});
  }

  // A page of a new document with the files as its raster layers, shown
  // one to one in a document window (display pixel = raster pixel).
  void* pageOf(const std::vector<std::string>& files) {
    void* page = newPage();
    for (const std::string& f : files) {
      const FileSpec spec = specOf(f);
      auto* layer = static_cast<ElsData*>(DOC_CreateLayer("L", &spec, DOC_REF_FILE, 0, DOC_LAYER_RASTER, 1, 0));
      if (layer == nullptr || OBJ_InsertObject(page, OBJ_GetLastChild(page), layer) != 0) return nullptr;
      const int32_t r = ELS_LoadLayerData(layer);
      if ((r != 0 && r != 4202) || layer->dataObject == nullptr) return nullptr;
      layers_.push_back(layer);
    }
    window_ = window();
    return showIn(window_, page) ? page : nullptr;
  }

  // The owner's views of the page and its layers: every layer with an
  // extent shown at its own resolution, the page's display block over the
  // first layer's extent.
  bool showIn(void* owner, void* page) {
    if (DOC_NewView(owner, page) == nullptr) return false;
    auto* d = reinterpret_cast<DisplayBlock*>(TSL_GetViewProperty(owner, page, 35));
    if (d == nullptr) return false;
    bool first = true;
    for (void* l : linkedChildren(page)) {
      DOC_NewView(owner, l);
      auto* map = reinterpret_cast<MapRecord*>(TSL_GetViewProperty(owner, l, 24));
      auto* own = reinterpret_cast<MapRecord*>(TSL_GetViewProperty(nullptr, l, 24));
      if (map == nullptr || own == nullptr) return false;
      *map = *own;
      const Mer& e = static_cast<ElsData*>(l)->extent;
      if (e.xmin == DOC_MER_EMPTY) {
        TSL_SetViewProperty(owner, l, 11, 0);  // the page's empty edit layer
        continue;
      }
      TSL_SetViewProperty(owner, l, 11, 1);
      if (!first) continue;
      first = false;
      const int32_t w = RSL_GetWidth(static_cast<ElsData*>(l)->dataObject);
      const int32_t h = RSL_GetLength(static_cast<ElsData*>(l)->dataObject);
      d->dspExtent = MplRect{e.xmin, e.xmax, e.ymin, e.ymax};
      d->dspView = d->dspExtent;
      d->dspScale = static_cast<float>(double(MPL_GetYres(map)) / MPL_GetPAGEres(map));
      d->dspAspect = 1.0f;
      MPL_SetMapExact(d->dspScale, 1.0, 0, 0, map, 32767);
      MPL_SetDISPsize(w, h, map);
      MPL_SetDISPloc(&d->dspExtent, map);
      d->dspClipRect = MplRect{0, w - 1, 0, h - 1};
      d->dspWidth = w;
      d->dspHeight = h;
    }
    return true;
  }

  DisplayBlock* displayOf(void* page) {
    return reinterpret_cast<DisplayBlock*>(TSL_GetViewProperty(window_, page, 35));
  }

  // A header of the format and data type at 200 dpi.
  RastHeaderObject* header(HeaderFormatId format, int32_t type) {
    RastHeaderObject* h = HEL_AllocateHeader();
    EXPECT_EQ(HEL_NewHeader(h, static_cast<int32_t>(format)), 0);
    h->info.formatId = static_cast<int32_t>(format);
    h->info.dataType = type;
    h->info.xResolution = h->info.yResolution = 200;
    return h;
  }

  using Writer = int32_t (*)(void*, Stream*, RastHeaderObject*, void*, int32_t*, intptr_t);

  // Writes the page through the writer into the file; its status, the
  // abort slot in *aborted.
  int32_t write(Writer w, void* page, RastHeaderObject* h, const std::string& path, int32_t* aborted = nullptr) {
    FileSpec spec{};
    Stream* s = nullptr;
    EXPECT_EQ(flr_PathToFileSpec(path.c_str(), &spec), 0);
    EXPECT_EQ(FLR_OpenFile(&spec, FLR_MODE_CREATE, &s), 0);
    int32_t slot = -1;
    const int32_t r = w(window_, s, h, page, &slot, 0);
    FLR_Close(s);
    if (aborted != nullptr) *aborted = slot;
    return r;
  }

  // The image a tool's PBM decoding of the file gives (convert reads it).
  Image viaConvert(const std::string& path) {
    const std::string out = path + ".pbm";
    if (!run({"/usr/bin/convert", path, out})) return {};
    return loadtest::FromPnm(out);
  }

  // The drawing padded with white or cut to w x h at its top left.
  Image extent(const std::string& name, int w, int h) {
    const std::string out = dir_ / (name + "_" + std::to_string(w) + "x" + std::to_string(h) + ".pbm");
    if (!run({"/usr/bin/convert", dir_ / (name + ".pbm"), "-background", "white", "-gravity", "NorthWest",
              "-extent", std::to_string(w) + "x" + std::to_string(h), "-monochrome", out}))
      return {};
    return loadtest::FromPnm(out);
  }

  std::vector<ElsData*> layers_;
  DocwinData* window_ = nullptr;
  static inline std::unique_ptr<tarvex::test::TempDir> drawings_;
};

TEST_F(PrintFiles, OneUnturnedRasterIsReadStraightAnythingElseIsMerged) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("/usr/bin/tiffcp");
  ASSERT_TRUE(drawing("a", 400, 300));
  ASSERT_TRUE(drawing("b", 300, 200));
  struct Case {
    const char* what;
    int layers;
    int32_t rotation, mirror;
    bool pageUtility;  // printed by a page-utility record with a process control
    int32_t needsMerge;
  };
  const Case cases[] = {
      {"one raster layer", 1, 0, 0, false, 0},
      {"turned a quarter", 1, 1, 0, false, 1},
      {"mirrored", 1, 0, 4, false, 1},
      {"two raster layers", 2, 0, 0, false, 1},
      // Its process control (property 30) is no banner layer.
      {"a page utility's process control", 1, 0, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    layers_.clear();
    std::vector<std::string> files{dir_ / "a.tif"};
    if (c.layers == 2) files.push_back(dir_ / "b.tif");
    void* page = pageOf(files);
    ASSERT_NE(page, nullptr);
    DisplayBlock* d = displayOf(page);
    ASSERT_NE(d, nullptr);
    DisplayBlock shown = *d;
    shown.dspRotation = c.rotation;
    shown.dspMirror = c.mirror;
    void* owner = window_;
    MergeDocwinData* utility = nullptr;
    ProcessControl control{1, {}};
    if (c.pageUtility) {
      // The record shows the page in its own views.
      utility = TSL_UtilInfoAlloc();
      ASSERT_NE(utility, nullptr);
      utility->processControl = &control;
      ASSERT_TRUE(showIn(utility, page));
      owner = utility;
    }
    void* single = nullptr;
    EXPECT_EQ(pil_PrintNeedsMerge(owner, page, &shown, &single), c.needsMerge);
    if (c.needsMerge == 0) {
      EXPECT_EQ(single, layers_[0]);
    }
    if (utility != nullptr) {
      DOC_DestroyViews(utility, 0);
      OBJ_DestroyObject(utility);
    }
  }
}

TEST_F(PrintFiles, PrintFilesInEachCodingReadBackAsTheDrawing) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("/usr/bin/tiffcp");
  TARVEX_REQUIRE_TOOL("/usr/bin/pcxtoppm");
  ASSERT_TRUE(drawing("a", 400, 300));
  void* page = pageOf({dir_ / "a.tif"});
  ASSERT_NE(page, nullptr);
  const Image expected = loadtest::FromPnm(dir_ / "a.pbm");
  struct Case {
    const char* file;
    HeaderFormatId format;
    RasterDataType type;
  };
  const Case cases[] = {
      {"g4.tif", HeaderFormatId::TiffLsb, RasterDataType::G4MonoMsb},
      {"g3.tif", HeaderFormatId::TiffLsb, RasterDataType::G3Msb},
      {"runs.pcx", HeaderFormatId::Pcx, RasterDataType::Pcx},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    RastHeaderObject* h = header(c.format, static_cast<int32_t>(c.type));
    int32_t aborted = -1;
    EXPECT_EQ(write(PIL_TarvexPrint, page, h, dir_ / c.file, &aborted), 0);
    EXPECT_EQ(aborted, 0);
    EXPECT_EQ(h->info.width, 400);
    EXPECT_EQ(h->info.height, 300);
    HEL_FreeHeader(h);
    Image out;
    if (c.format == HeaderFormatId::Pcx) {
      ASSERT_TRUE(tarvex::test::runTool({"/usr/bin/pcxtoppm", dir_ / c.file}, {.stdoutPath = dir_ / "pcx.ppm"})
                      .status == 0);
      ASSERT_TRUE(run({"/usr/bin/convert", dir_ / "pcx.ppm", "-monochrome", dir_ / "pcx.pbm"}));
      out = loadtest::FromPnm(dir_ / "pcx.pbm");
    } else {
      out = viaConvert(dir_ / c.file);
    }
    EXPECT_EQ(loadtest::Differences(out, expected), 0u) << loadtest::FirstDifference(out, expected);
  }
  // A data type without coding stages writes nothing.
  RastHeaderObject* h = header(HeaderFormatId::TiffLsb, static_cast<int32_t>(RasterDataType::RawMsb));
  EXPECT_EQ(write(PIL_TarvexPrint, page, h, dir_ / "raw.tif"), -1);
  HEL_FreeHeader(h);
}

TEST_F(PrintFiles, DataType46WritesTheRawTblLinesAfterTheHeader) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("/usr/bin/tiffcp");
  ASSERT_TRUE(drawing("a", 200, 120));
  void* page = pageOf({dir_ / "a.tif"});
  ASSERT_NE(page, nullptr);
  RastHeaderObject* h = header(HeaderFormatId::Ccrf, 46 /* TBL lines */);
  ASSERT_EQ(write(PIL_TarvexPrint, page, h, dir_ / "lines.prn"), 0);
  HEL_FreeHeader(h);
  // The file ends with 120 TBL lines, each ended by its terminators (one
  // past the width): read back from the end of the header they give the
  // drawing.
  const std::string file = tarvex::test::readFile(dir_ / "lines.prn");
  const Image expected = loadtest::FromPnm(dir_ / "a.pbm");
  // The header is what the format writes alone; the lines follow it.
  RastHeaderObject* alone = header(HeaderFormatId::Ccrf, 46);
  alone->info.width = alone->info.paddedWidth = 200;
  alone->info.height = alone->info.paddedLength = 120;
  HEL_SetHeaderData(alone, 46);
  FileSpec spec{};
  Stream* s = nullptr;
  ASSERT_EQ(flr_PathToFileSpec((dir_ / "header.bin").c_str(), &spec), 0);
  ASSERT_EQ(FLR_OpenFile(&spec, FLR_MODE_CREATE, &s), 0);
  ASSERT_EQ(pil_SaveWriteHeader(alone, s), 0);
  FLR_Close(s);
  HEL_FreeHeader(alone);
  const size_t start = std::filesystem::file_size(dir_ / "header.bin");
  ASSERT_LT(start, file.size());
  Image out;
  out.width = 200;
  size_t at = start;
  while (at + 2 <= file.size() && out.height < 120) {
    testpipe::Bytes line;
    uint16_t v = 0;
    do {
      v = static_cast<uint16_t>(uint8_t(file[at]) | uint8_t(file[at + 1]) << 8);
      line.push_back(uint8_t(file[at]));
      line.push_back(uint8_t(file[at + 1]));
      at += 2;
    } while (v <= 200 && at + 2 <= file.size());
    // The terminators: as many entries past the width as follow.
    while (at + 2 <= file.size() && (uint8_t(file[at]) | uint8_t(file[at + 1]) << 8) > 200) {
      line.push_back(uint8_t(file[at]));
      line.push_back(uint8_t(file[at + 1]));
      at += 2;
    }
    out.px.resize(size_t(out.width) * (out.height + 1));
    loadtest::PaintTbl(line, out.width, out.px.data() + size_t(out.width) * out.height);
    ++out.height;
  }
  EXPECT_EQ(at, file.size()) << "nothing but the lines after the header";
  EXPECT_EQ(loadtest::Differences(out, expected), 0u) << loadtest::FirstDifference(out, expected);
}

TEST_F(PrintFiles, FaxPagesAre1728WideAndDecodeWithFax2tiff) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("/usr/bin/tiffcp");
  TARVEX_REQUIRE_TOOL("/usr/bin/fax2tiff");
  struct Case {
    const char* name;
    int width, height;
    float aspect;
    int lines;  // of the fax page
  };
  const Case cases[] = {
      {"narrow", 1700, 60, 1.0f, 60},  // padded with white
      {"wide", 2000, 60, 1.0f, 60},    // cut
      {"aspect", 864, 80, 2.0f, 80},   // merged at 1728 x 160, then half the lines
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layers_.clear();
    ASSERT_TRUE(drawing(c.name, c.width, c.height));
    void* page = pageOf({dir_ / (std::string(c.name) + ".tif")});
    ASSERT_NE(page, nullptr);
    DisplayBlock* d = displayOf(page);
    ASSERT_NE(d, nullptr);
    const float scale = d->dspScale;
    d->dspAspect = c.aspect;
    RastHeaderObject* h = header(HeaderFormatId::Brooktrout, static_cast<int32_t>(RasterDataType::G3Msb));
    const std::string fax = dir_ / (std::string(c.name) + ".fax");
    ASSERT_EQ(write(PIL_TarvexFax, page, h, fax), 0);
    // The view's scale and aspect are back.
    EXPECT_EQ(d->dspScale, scale);
    EXPECT_EQ(d->dspAspect, c.aspect);
    EXPECT_EQ(h->info.paddedWidth, 1728);
    EXPECT_EQ(h->info.paddedLength, c.lines);
    // The header alone, to find where the G3 lines start.
    const std::string alone = dir_ / "header.bin";
    FileSpec spec{};
    Stream* s = nullptr;
    ASSERT_EQ(flr_PathToFileSpec(alone.c_str(), &spec), 0);
    ASSERT_EQ(FLR_OpenFile(&spec, FLR_MODE_CREATE, &s), 0);
    EXPECT_EQ(HEL_WriteHeader(h, s), 0);
    FLR_Close(s);
    HEL_FreeHeader(h);
    const size_t headerSize = std::filesystem::file_size(alone);
    const std::string bytes = tarvex::test::readFile(fax);
    ASSERT_GT(bytes.size(), headerSize);
    tarvex::test::writeFile(dir_ / "page.g3", bytes.substr(headerSize));
    ASSERT_TRUE(run({"/usr/bin/fax2tiff", "-M", "-1", "-o", dir_ / "page.tif", dir_ / "page.g3"}));
    // fax2tiff also counts the rows between the end-of-page codes: the
    // page's lines come first, white rows may follow.
    const Image decoded = viaConvert(dir_ / "page.tif");
    ASSERT_EQ(decoded.width, 1728);
    ASSERT_GE(decoded.height, c.lines);
    ASSERT_LE(decoded.height, c.lines + 5);
    Image out = decoded;
    out.height = c.lines;
    out.px.resize(size_t(1728) * c.lines);
    for (size_t i = out.px.size(); i < decoded.px.size(); ++i) {
      ASSERT_EQ(decoded.px[i], 0) << "ink below the page";
    }
    if (c.aspect == 1.0f) {
      const Image expected = extent(c.name, 1728, c.height);
      EXPECT_EQ(loadtest::Differences(out, expected), 0u) << loadtest::FirstDifference(out, expected);
    } else {
      // Twice as wide, as many lines: the drawing scaled by ImageMagick,
      // up to the odd pixel along the diagonal.
      const std::string scaled = dir_ / "scaled.pbm";
      ASSERT_TRUE(run({"/usr/bin/convert", dir_ / (std::string(c.name) + ".pbm"), "-scale", "200%x100%",
                       "-monochrome", scaled}));
      const Image expected = loadtest::FromPnm(scaled);
      EXPECT_LT(loadtest::Differences(out, expected), size_t(1728) * c.lines / 100);
    }
  }
}

TEST_F(PrintFiles, FileNetPrintPadsToEvenLinesAndWholeWords) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("/usr/bin/tiffcp");
  ASSERT_TRUE(drawing("a", 1000, 701));
  void* page = pageOf({dir_ / "a.tif"});
  ASSERT_NE(page, nullptr);
  RastHeaderObject* h = header(HeaderFormatId::FileNet, static_cast<int32_t>(RasterDataType::FileNetTiled));
  const std::string path = dir_ / "page.fnt";
  int32_t aborted = -1;
  ASSERT_EQ(write(PIL_FileNetPrint, page, h, path, &aborted), 0);
  EXPECT_EQ(aborted, 0);
  HEL_FreeHeader(h);
  loadtest::Opened o;
  ASSERT_TRUE(loadtest::Open(path, o));
  EXPECT_EQ(o.info()->formatId, static_cast<int32_t>(HeaderFormatId::FileNet));
  EXPECT_EQ(o.info()->paddedWidth, 1008);
  EXPECT_EQ(o.info()->paddedLength, 702);
  // The image through the FileNet stages: the reader at the tile
  // directory, the bit reversal, the tile decoder and the tile combiner.
  const RastHeaderInfo* info = o.info();
  FLR_Seek(o.stream, static_cast<int32_t>(info->stripOffsets[0]), FLR_SEEK_SET);
  PipeLine* pipe = ICL_OpenPipeLine();
  testpipe::Sink sink;
  int r = TRL_OpenFileNetRead(pipe, o.header, o.stream);
  r |= TRL_OpenFlipBits(pipe, 0);
  r |= trl_OpenFileNetG4toTBL(pipe, static_cast<uint16_t>(info->paddedWidth), info->paddedLength,
                              static_cast<uint16_t>(info->tileWidth), info->tileLength, 64, 0);
  r |= TRL_OpenCombTileTBLS(pipe, 16);
  testpipe::AddSink(pipe, &sink);
  ASSERT_EQ(r, 0);
  EXPECT_EQ(ICL_PoolCopy(pipe), 0);
  EXPECT_EQ(pipe->dataError, 0);
  ICL_ClosePipeLine(pipe);
  Image out;
  out.width = 1008;
  for (const testpipe::Unit& u : sink.units) {
    if (u.empty()) continue;
    out.px.resize(out.px.size() + 1008, 0);
    loadtest::PaintTbl(u[0], 1008, out.px.data() + out.px.size() - 1008);
    ++out.height;
  }
  const Image expected = extent("a", 1008, 702);
  EXPECT_EQ(loadtest::Differences(out, expected), 0u) << loadtest::FirstDifference(out, expected);
}

}  // namespace
