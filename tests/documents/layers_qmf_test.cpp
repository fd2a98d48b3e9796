// Loading layers (raster pages of tiffcp files against libtiff's own
// decoding), the older raw QMF file with its pages' data inside it, and
// copying and dissolving associations.
#include <sys/stat.h>
#include <tiffio.h>

#include <cstring>

#include "../pipeline/load_support.h"
#include "load_fixture.h"
#include "tarvex00.h"
#include "tarvex03.h"
#include "tarvex07.h"
#include "tarvex17.h"

using namespace loadtest;

namespace {

// The set-up of LoadTest is enough here: a test that runs an outside tool asks for that tool
// itself, so the tests without one still run where the tools are not installed.
class Layers : public LoadTest {};

// The rows of one page of a TIFF file as libtiff decodes them (1 black).
Image libtiffPage(const std::string& path, int page) {
  // If the file does not open or has no such page, the image goes back without pixels, so a
  // comparison with a loaded page fails instead of passing unnoticed.
  Image im;
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (t == nullptr) return im;
  if (TIFFSetDirectory(t, static_cast<tdir_t>(page)) == 1) {
    uint32_t w = 0, h = 0;
    // Needs its preset value: TIFFGetField leaves the variable alone when the file does not carry
    // the tag.
    uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &h);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric);
    std::vector<uint8_t> row(static_cast<size_t>(TIFFScanlineSize(t)));
    im.width = static_cast<int>(w);
    im.channels = 1;
    for (uint32_t y = 0; y < h; ++y) {
      // A row that cannot be decoded ends the page. The height is counted up row by row rather
      // than taken from the tag, so it stays in step with the pixels gathered so far.
      if (TIFFReadScanline(t, row.data(), y, 0) != 1) break;
      for (uint32_t x = 0; x < w; ++x) {
        // Pixels are packed with the leftmost in the highest bit: x = 10 lies in byte 1 and is
        // shifted down by 7 - 2 = 5.
        const int bit = (row[x / 8] >> (7 - x % 8)) & 1;
        // With "min is white" a set bit is already black; otherwise the bit is turned round, so
        // that 1 means black for both kinds of file.
        im.px.push_back(static_cast<uint8_t>(photometric == PHOTOMETRIC_MINISWHITE ? bit : 1 - bit));
      }
      ++im.height;
    }
  }
  TIFFClose(t);
  return im;
}

// The pages are 16, 17 and 18 pixels wide. The last two need a third, partly used byte for a row,
// so a wrong row length or stray padding bits would show in the comparison.
TEST_F(Layers, PagesOfAG4FileLoadAsLibtiffDecodesThem) {
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  ASSERT_TRUE(makeG4Tiff("three.tif", 3));
  // The expected pixels come from an uncompressed copy with the same page order, so one index
  // names the same page in both files.
  ASSERT_EQ(tarvex::test::runTool({"tiffcp", "-c", "none", dir_ / "three.tif", dir_ / "plain.tif"}).status, 0);
  void* doc = open(dir_ / "three.tif");
  ASSERT_NE(doc, nullptr);
  int index = 0;
  for (void* page = OBJ_GetFirstChild(doc); page != nullptr; page = OBJ_GetNextSibling(page), ++index) {
    SCOPED_TRACE(index);
    // The pointer is taken before the load and used after it: the load has to fill this very
    // layer, not put another in its place.
    auto* layer = static_cast<ElsData*>(OBJ_GetFirstChild(page));
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(DOC_LoadAllData(page), 0);
    ASSERT_NE(layer->dataObject, nullptr);
    EXPECT_EQ(layer->loaded, 1u);
    EXPECT_EQ(layer->file.referenceKind, DOC_REF_LOADED);
    const Image expected = libtiffPage(dir_ / "plain.tif", index);
    const Image loaded = ReadRaster(layer->dataObject);
    EXPECT_EQ(loaded.width, 16 + index);
    EXPECT_EQ(loaded.height, expected.height);
    EXPECT_EQ(loaded.px, expected.px);
    // The map places the page in its resolution; the extent follows.
    EXPECT_NE(layer->extent.xmin, DOC_MER_EMPTY);
    // Loading twice is refused and changes nothing.
    void* before = layer->dataObject;
    const std::string log = logOf([&] { EXPECT_EQ(ELS_LoadLayerData(layer), -4210); });
    EXPECT_NE(log.find(textOf(1412)), std::string::npos) << log;
    EXPECT_EQ(layer->dataObject, before);
  }
  // Without this count a document with no pages would skip the loop and pass with nothing checked.
  EXPECT_EQ(index, 3);
}

// Layers for pages of a three-page file, made on their own.
TEST_F(Layers, PageNumberPicksItsHeader) {
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  ASSERT_TRUE(makeG4Tiff("three.tif", 3));
  const FileSpec spec = specOf(dir_ / "three.tif");
  // Pages count from 0 and page p is 16 + p wide, so page 2 gives 18. A width of 0 marks a page
  // the file does not have; there the result column is not compared, any negative answer will do.
  struct Case {
    uint16_t page;
    int32_t result;
    int32_t width;
  } cases[] = {{0, 4202, 16}, {2, 4202, 18}, {5, -4210 /* unused */, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    // The layer hangs under no page, so own() has to release it at tear-down. A null may be passed
    // to own(): it keeps nothing and hands the null back for the check that follows.
    auto* layer = own(static_cast<ElsData*>(DOC_CreateLayer("L", &spec, DOC_REF_FILE, c.page, DOC_LAYER_RASTER, 1, 0)));
    ASSERT_NE(layer, nullptr);
    const int32_t r = ELS_LoadLayerData(layer);
    if (c.width == 0) {
      // Beyond the chain: no data, to be tried again.
      EXPECT_LT(r, 0);
      EXPECT_EQ(layer->dataObject, nullptr);
      EXPECT_EQ(layer->file.referenceKind, DOC_REF_FILE);
      continue;
    }
    // A load that worked answers 4202 here, not 0, while the failures in these tests are negative.
    // Code that took everything but 0 for an error would misread it.
    EXPECT_EQ(r, c.result);
    ASSERT_NE(layer->rasterHeader, nullptr);
    // Page 0 keeps the chain of the following pages; a later page only its own.
    EXPECT_EQ(HEL_QueryNext(layer->rasterHeader) == nullptr, c.page != 0);
    // Header and data are checked apart: a right header with the pixels of another page would pass
    // the first line and fail the second.
    EXPECT_EQ(HEL_QueryUsefulInfo(layer->rasterHeader)->width, c.width);
    EXPECT_EQ(RSL_GetWidth(layer->dataObject), c.width);
    // Data offset 0: the whole file is the layer's data.
    EXPECT_EQ(layer->file.dataLength, tarvex::test::readFile(dir_ / "three.tif").size());
  }
}

// Two failures that must stay distinct: a file that opens but whose bytes fit no known form gives
// -1 and message 2582, while a file that is not there gives -4214. In the first case the layer's
// kind must stay as it was, not be set to a guess.
TEST_F(Layers, UnknownFileKeepsKindZero) {
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "odd.bin", std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)));
  const FileSpec spec = specOf(dir_ / "odd.bin");
  auto* layer = own(static_cast<ElsData*>(DOC_CreateLayer("L", &spec, DOC_REF_FILE, 0, DOC_LAYER_UNKNOWN, 1, 0)));
  ASSERT_NE(layer, nullptr);
  const std::string log = logOf([&] { EXPECT_EQ(ELS_LoadLayerData(layer), -1); });
  EXPECT_NE(log.find(textOf(2582)), std::string::npos) << log;
  EXPECT_EQ(layer->kind, static_cast<uint32_t>(DOC_LAYER_UNKNOWN));
  EXPECT_EQ(layer->dataObject, nullptr);
  // A file that cannot be opened.
  FileSpec gone = spec;
  std::strcpy(gone.name, "gone.tif");
  auto* missing = own(static_cast<ElsData*>(DOC_CreateLayer("M", &gone, DOC_REF_FILE, 0, DOC_LAYER_RASTER, 1, 0)));
  EXPECT_EQ(ELS_LoadLayerData(missing), -4214);
}

// A hand-written DXF file of one line.
const char* const kLineDxf =
    "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0.0\n20\n0.0\n30\n0.0\n11\n100.0\n21\n50.0\n31\n0.0\n"
    "0\nENDSEC\n0\nEOF\n";

// The layer stands alone, with no page and therefore no raster beside it whose resolution it could
// take. The map then has 1200, which tells this case from the 300 of a drawing fitted to a raster.
TEST_F(Layers, VectorLayerWithoutARasterGetsTheFineMap) {
  // A DXF drawing of one line, which the import library reads.
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "plot.dxf", kLineDxf));
  const FileSpec spec = specOf(dir_ / "plot.dxf");
  auto* layer = own(static_cast<ElsData*>(DOC_CreateLayer("V", &spec, DOC_REF_FILE, 0, 3, 3, 0)));
  ASSERT_NE(layer, nullptr);
  const int32_t r = ELS_LoadLayerData(layer);
  ASSERT_EQ(r, 4202) << "the import library reads the drawing";
  // Asked for without a window, property 24 gives the layer's own map. The test just reads the
  // record and does not release it.
  auto* map = reinterpret_cast<const MapRecord*>(DOC_GetViewProperty(nullptr, layer, 24));
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(MPL_GetXres(map), 1200);
  EXPECT_EQ(layer->file.referenceKind, DOC_REF_LOADED);
}

// A layer that already has an edit descriptor (a new layer's empty one,
// as the paste of a copied drawing makes it) gives it up when its drawing
// is read into it: the old descriptor, with its root group, is released
// (only the reference this test holds is left), and the layer shows what
// was read.
TEST_F(Layers, AVectorLayerReadGivesUpTheDescriptorItHad) {
  auto* layer = own(static_cast<ElsData*>(DOC_CreateNewLayer(DOC_LAYER_EDIT, 3)));
  ASSERT_NE(layer, nullptr);
  // A descriptor has to be there before the read, or there would be nothing to give up; one is
  // made if the new layer came without.
  if (eel_GetEdtDesc(layer) == nullptr) ASSERT_NE(EEL_CreateEdtDesc(layer, 2), nullptr);
  void* old = layer->dataObject;
  ASSERT_NE(old, nullptr);
  // This extra reference keeps the old descriptor alive after the layer lets go of it. Without it
  // the count below could be read from a destroyed object, and a new descriptor might even get the
  // same address.
  OBJ_AddReference(old);
  // Taken after the test's own reference was added: if the layer was the sole holder before, this
  // is 2 and has to be 1 after the read.
  const int32_t before = OBJ_GetReference(old);
  // The length leaves out the closing zero of the text.
  ASSERT_GE(ELS_LoadElementFromMemory(kLineDxf, static_cast<uint32_t>(std::strlen(kLineDxf)), layer, nullptr), 0);
  EXPECT_NE(layer->dataObject, old);
  EXPECT_EQ(OBJ_GetReference(old), before - 1) << "the layer let its old descriptor go";
  const EdtDesc* desc = eel_GetEdtDesc(layer);
  ASSERT_NE(desc, nullptr);
  ASSERT_NE(desc->root, nullptr);
  EXPECT_NE(desc->root->firstChild, nullptr) << "the line of the drawing";
  // Gives back the reference taken above, so it has to come after the last use of the old
  // descriptor.
  OBJ_DestroyObject(old);
}

// The same line with the drawing's extents in its header.
const char* const kLineDxfWithExtents =
    "0\nSECTION\n2\nHEADER\n9\n$EXTMIN\n10\n0.0\n20\n0.0\n30\n0.0\n9\n$EXTMAX\n10\n100.0\n20\n50.0\n30\n0.0\n"
    "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0.0\n20\n0.0\n30\n0.0\n11\n100.0\n21\n50.0\n31\n0.0\n"
    "0\nENDSEC\n0\nEOF\n";

// A vector layer beside a loaded raster starts with the raster's resolution;
// the DXF reader then places the drawing at its own 1200 dots per inch,
// unless the drawing gives its extents: with "DXF Input Auto Scale" on (the
// default) it is fitted to the raster's page and takes the raster's
// resolution again.
TEST_F(Layers, VectorLayerBesideARasterTakesItsResolution) {
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  ASSERT_TRUE(makePbm("r.pbm", 64, 32));
  // The resolution is set to 300 so that it differs from the reader's own 1200; with equal numbers
  // the two cases could not be told apart.
  ASSERT_EQ(tarvex::test::runTool({"pnmtotiff", "-g4", "-xresolution", "300", "-yresolution", "300", dir_ / "r.pbm"},
                                  {.stdoutPath = dir_ / "r.tif"})
                .status,
            0);
  const auto* files = static_cast<const FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  ASSERT_NE(files, nullptr);
  // The second case rests on this setting. Checked up front, a changed default shows here and not
  // as a puzzling resolution further down.
  ASSERT_NE(files->dxfInputAutoScale, 0);
  const struct {
    const char* name;
    const char* dxf;
    int32_t resolution;
  } kCases[] = {{"without extents", kLineDxf, 1200}, {"with extents", kLineDxfWithExtents, 300}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Both rounds write to the same file name, but the page and its layers are made anew, so the
    // second round reads the new text.
    ASSERT_TRUE(tarvex::test::writeFile(dir_ / "plot.dxf", c.dxf));
    auto* page = own(static_cast<DasData*>(DOC_CreateNewPage()));
    ASSERT_NE(page, nullptr);
    const FileSpec rasterSpec = specOf(dir_ / "r.tif");
    const FileSpec vectorSpec = specOf(dir_ / "plot.dxf");
    void* raster = DOC_CreateLayer("R", &rasterSpec, DOC_REF_FILE, 0, DOC_LAYER_RASTER, 1, 0);
    void* vector = DOC_CreateLayer("V", &vectorSpec, DOC_REF_FILE, 0, 3, 3, 0);
    // The two layers are not passed to own(): they hang under the page, and the page is kept
    // there.
    ASSERT_EQ(OBJ_InsertObject(page, page, raster), 0);
    ASSERT_EQ(OBJ_InsertObject(page, page, vector), 0);
    // The raster has to be loaded before the drawing, since the vector layer looks for a loaded
    // raster beside it while it is being read.
    ASSERT_EQ(ELS_LoadLayerData(raster), 4202);
    EXPECT_EQ(MPL_GetXres(reinterpret_cast<const MapRecord*>(DOC_GetViewProperty(nullptr, raster, 24))), 300);
    ASSERT_GE(ELS_LoadLayerData(vector), 0) << "the import library reads the drawing";
    EXPECT_EQ(COM_GetLoadedRaster(vector), raster);
    const auto* map = reinterpret_cast<const MapRecord*>(DOC_GetViewProperty(nullptr, vector, 24));
    EXPECT_EQ(MPL_GetXres(map), c.resolution);
    EXPECT_EQ(MPL_GetYres(map), c.resolution);
  }
}

// What an insertion does depends on whether a window shows the page. The first layer goes in
// before there is a view and is merely linked. The second goes in afterwards and must come out
// loaded and with a view, with no load call made by the test. The third names a file that is not
// there, and the insertion must fail as a whole.
TEST_F(Layers, LayerInsertedIntoAShownPageIsLoaded) {
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  ASSERT_TRUE(makePbm("r.pbm", 48, 16));
  ASSERT_EQ(tarvex::test::runTool({"pnmtotiff", "-g4", dir_ / "r.pbm"}, {.stdoutPath = dir_ / "r.tif"}).status, 0);
  void* doc = nullptr;
  ASSERT_EQ(DAS_CreateAssoc(&doc, "Dok", nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED), 0);
  own(doc);
  // DAS_CreateAssoc reads its first argument as the parent: the null above made a node of its own,
  // a node here gets the new one as its child. A copy is passed so that doc keeps its value
  // whatever the call leaves in the variable; the child is then found through the tree's links.
  void* parent = doc;
  ASSERT_EQ(DAS_CreateAssoc(&parent, "Seite", nullptr, 0, DOC_KIND_RASTER_PAGE, DOC_REF_LOADED), 0);
  auto* page = static_cast<DasData*>(linkedChildren(doc)[0]);
  FileSpec empty{};
  // The page was made without a file from which a component list could come, so it is given one by
  // hand before layers go in.
  ASSERT_EQ(CLS_CreateCompList("Seite", &empty, 0, page), 0);
  const FileSpec spec = specOf(dir_ / "r.tif");
  // A layer not loaded yet: the window's view needs no map for it.
  ASSERT_EQ(OBJ_InsertObject(page, page, DOC_CreateLayer("A", &spec, DOC_REF_FILE, 0, DOC_LAYER_RASTER, 1, 0)), 0);
  // Tear-down destroys the windows with their views before the owned documents, so no view is left
  // pointing at a page that is gone.
  DocwinData* w = window();
  ASSERT_NE(DOC_NewView(w, page), nullptr) << "the page's view in the window";
  auto* layer = static_cast<ElsData*>(DOC_CreateLayer("R", &spec, DOC_REF_FILE, 0, DOC_LAYER_RASTER, 1, 0));
  ASSERT_EQ(OBJ_InsertObject(page, DOC_GetLastUndeletedChild(page), layer), 0);
  ASSERT_NE(layer->dataObject, nullptr);
  EXPECT_EQ(layer->loaded, 1u);
  EXPECT_EQ(RSL_GetWidth(layer->dataObject), 48);
  EXPECT_NE(DOC_GetView(w, layer), nullptr);
  // A layer whose file is gone is taken out again; the caller keeps it.
  FileSpec gone = spec;
  std::strcpy(gone.name, "gone.tif");
  void* missing = DOC_CreateLayer("M", &gone, DOC_REF_FILE, 0, DOC_LAYER_RASTER, 1, 0);
  std::string log = logOf([&] { EXPECT_EQ(OBJ_InsertObject(page, DOC_GetLastUndeletedChild(page), missing), -1); });
  EXPECT_NE(log.find(textOf(2534)), std::string::npos) << log;
  // Both directions of the link are checked. A page that still listed the layer would reach it
  // again at tear-down, after the test has destroyed it.
  EXPECT_EQ(OBJ_GetParent(missing), nullptr);
  for (void* c : linkedChildren(page)) EXPECT_NE(c, missing);
  OBJ_DestroyObject(missing);
}

// A page beside the one a window shows is loaded and unloaded again and
// again: every unload drops the data of the load before it, and unloading
// adds nothing to the page (no view of it in the window, no edit layer
// that would make it count as changed and keep it loaded).
TEST_F(Layers, PageUnloadsAfterEveryLoad) {
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  ASSERT_TRUE(makeG4Tiff("three.tif", 3));
  void* doc = open(dir_ / "three.tif");
  ASSERT_NE(doc, nullptr);
  void* shown = OBJ_GetFirstChild(doc);
  ASSERT_NE(shown, nullptr);
  auto* page = static_cast<DasData*>(OBJ_GetNextSibling(shown));
  ASSERT_NE(page, nullptr);
  DocwinData* w = window();
  ASSERT_NE(DOC_NewView(w, shown), nullptr) << "the window shows the document";
  // Names the first page as the shown one; the page unloaded below is its neighbour.
  w->currentPage = shown;
  // Several rounds are needed because leftovers show just at the next load: a layer still marked
  // as loaded would be refused by ELS_LoadLayerData with -4210, as in the first test.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(DOC_LoadAllData(page), 0);
    ASSERT_EQ(linkedChildren(page).size(), 1u);
    auto* layer = static_cast<ElsData*>(OBJ_GetFirstChild(page));
    ASSERT_NE(layer->dataObject, nullptr);
    ASSERT_NE(layer->rasterHeader, nullptr);
    EXPECT_EQ(layer->loaded, 1u);
    // Any value but 0 would do: it makes sure the 0 found afterwards was written by the unload and
    // was not there from the start.
    page->loadStamp = 5;
    EXPECT_EQ(DOC_UnloadObject(page), 0);
    EXPECT_EQ(page->loadStamp, 0u);
    EXPECT_EQ(layer->dataObject, nullptr);
    EXPECT_EQ(layer->rasterHeader, nullptr);
    EXPECT_EQ(layer->loaded, 0u);
    EXPECT_EQ(layer->file.referenceKind, DOC_REF_FILE);
    EXPECT_EQ(DOC_GetView(w, page), nullptr);
    EXPECT_EQ(linkedChildren(page).size(), 1u);
  }
  // The last round ended with an unload, so this load shows that the page can still be read again.
  ASSERT_EQ(DOC_LoadAllData(page), 0);
  EXPECT_NE(static_cast<ElsData*>(OBJ_GetFirstChild(page))->dataObject, nullptr);
}

// The three refusals share the answer -4004, so it does not tell an unsuitable parent or a missing
// one from a text document with no further page. The tree is therefore looked at as well: a
// refused call must leave no new node behind.
TEST_F(Layers, NextSiblingOnlyUnderAParagraphedTextDocument) {
  void* doc = nullptr;
  ASSERT_EQ(DAS_CreateAssoc(&doc, "D", nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED), 0);
  own(doc);
  void* parent = doc;
  ASSERT_EQ(DAS_CreateAssoc(&parent, "S", nullptr, 0, DOC_KIND_RASTER_PAGE, DOC_REF_LOADED), 0);
  void* page = linkedChildren(doc)[0];
  EXPECT_EQ(DOC_LoadNextSibling(page), -4004);
  EXPECT_EQ(DOC_LoadNextSibling(doc), -4004);  // no parent
  EXPECT_EQ(OBJ_GetNextSibling(page), nullptr);
  void* text = nullptr;
  ASSERT_EQ(DAS_CreateAssoc(&text, "T", nullptr, 0, DOC_KIND_FTEXT_DOCUMENT, DOC_REF_LOADED), 0);
  own(text);
  void* textParent = text;
  ASSERT_EQ(DAS_CreateAssoc(&textParent, "P", nullptr, 0, DOC_KIND_VECTOR_PAGE, DOC_REF_LOADED), 0);
  // The formatted-text engine names no further page.
  EXPECT_EQ(DOC_LoadNextSibling(linkedChildren(text)[0]), -4004);
  EXPECT_EQ(linkedChildren(text).size(), 1u);
}

// ---- Raw QMF ----

std::string qmfTitle(const std::string& title) {
  // The title field has a fixed size: "Dok" is followed by 78 zero bytes to make 81. Titles given
  // here may have up to 80 characters; a longer one would lose its closing zero.
  std::string field = title;
  field.resize(81, '\0');
  return hexOf(field);
}
// These helpers write single tags as hexadecimal text, two digits to a byte. Tag 1 opens an entry
// of a kind and tag 2 closes it, 4 bytes each; the length tag takes 6 and the title tag 2 + 81 =
// 83. The data offset expected further down is added up from these sizes.
std::string qOpen(unsigned kind) { return u16Hex(1) + u16Hex(kind); }
std::string qClose(unsigned kind) { return u16Hex(2) + u16Hex(kind); }
// The entries of kinds 1, 2 and 3 below state a length of 0 although more follows, and are still
// read. The entries of kind 7 state the true number of bytes after the tag, which the reader needs
// to get past them.
std::string qLength(uint32_t n) { return u16Hex(3) + u32Hex(n); }
std::string qTitle(const std::string& t) { return u16Hex(5) + qmfTitle(t); }
// The count written here matches the bytes. A test that wants a wrong count has to put the tag
// together by hand, as the case with 100000 bytes does.
std::string qCounted(unsigned tag, const std::string& bytes) {
  return u16Hex(tag) + u32Hex(static_cast<uint32_t>(bytes.size())) + hexOf(bytes);
}
// Four characters and five zero bytes, 9 bytes in all; the first tag starts right after them.
const std::string kQmfHead = hexOf("QMF\\") + "0000000000";

// The files of this group are hexadecimal text that xxd turns into bytes, so the tool is asked for
// once here and not in the single tests.
class RawQmf : public LoadTest {
 protected:
  void SetUp() override {
    LoadTest::SetUp();
    TARVEX_REQUIRE_TOOL("xxd");
  }
  // The limit of 48 counts hexadecimal digits, so it stands for 24 bytes. A body of one close tag
  // makes 13 bytes with the head, and six more tags bring it to 25. A longer body goes in
  // unchanged.
  DasData* qmfNode(const std::string& name, const std::string& body) {
    // Short streams are padded with close tags so that the head is
    // recognised; a close ends the reading there.
    std::string hex = kQmfHead + body;
    while (hex.size() < 48) hex += u16Hex(2);
    return nodeFor(hexFile(name, hex), DOC_KIND_DOCUMENT);
  }
};

TEST_F(RawQmf, CasesTable) {
  // Opened but not closed: each case that uses it decides what else lies inside the document and
  // whether its close tag follows.
  const std::string doc = qOpen(1) + qLength(0) + qTitle("Dok");
  struct Case {
    const char* name;
    std::string body;
    int32_t result;
    uint32_t log;  // a message expected in the log, or 0
    // Counted for failed reads too: a page that was begun stays under the node even when the
    // answer is -1, unlike the half-read child of a stored set, which is dropped.
    size_t children;
  } cases[] = {
      {"close first", qClose(1), -1, 0, 0},
      {"kind 7 at the top", qOpen(7) + qLength(4) + "01020304" + doc + qClose(1), 0, 1446, 0},
      {"page without tag 6", doc + qOpen(2) + qLength(0) + qTitle("S") + qCounted(7, "") + qCounted(8, "x") +
                                 qClose(2) + qClose(1),
       -1, 1447, 1},
      {"unknown tag 12", doc + qCounted(12, "abc") + qClose(1), 0, 1445, 0},
      {"data past the end", doc + qOpen(3) + qLength(0) + qTitle("S") + u16Hex(8) + u32Hex(100000) + "00",
       -1, 1441, 1},
      {"title without its end", qOpen(1) + qLength(0) + u16Hex(5) + hexOf(std::string(81, 'T')) + qClose(1), 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DasData* node = qmfNode("case.qmf", c.body);
    int32_t result = 0;
    const std::string log = logOf([&] { result = DAS_LoadNodeFile(node); });
    EXPECT_EQ(result, c.result);
    // A 0 means that the log is not looked at, not that it has to be empty.
    if (c.log != 0) {
      EXPECT_NE(log.find(textOf(c.log)), std::string::npos) << log;
    }
    EXPECT_EQ(linkedChildren(node).size(), c.children);
    EXPECT_EQ(node->currentFormat, static_cast<uint32_t>(DOC_FORMAT_QMF));
    // Asked of all cases but aimed at the last, whose title fills its 81 bytes with no closing
    // zero. Copied as it stands, the name would run on into what follows; at most 80 characters
    // may be left.
    EXPECT_LT(std::strlen(node->name), 81u);
  }
}

TEST_F(RawQmf, DeepNestingEndsTheRead) {
  std::string body = qOpen(1) + qLength(0) + qTitle("D");
  // None of these entries is closed, so the reader is led 200 levels down. It has to give up with
  // -1 and not go on until the stack is used up.
  for (int i = 0; i < 200; ++i) body += qOpen(9);
  DasData* node = qmfNode("deep.qmf", body);
  logOf([&] { EXPECT_EQ(DAS_LoadNodeFile(node), -1); });
}

// The node itself becomes the first document. The second one follows it in the file, after its
// close tag, yet is hung under it, so two documents give one child. Carried on like this, 400
// documents would make a tree about 400 levels deep, and the read ends with -1.
TEST_F(RawQmf, FurtherDocumentsNestAndAreBounded) {
  const std::string one = qOpen(1) + qLength(0) + qTitle("D") + qClose(1);
  std::string two = one + one;
  DasData* node = qmfNode("two.qmf", two);
  ASSERT_EQ(DAS_LoadNodeFile(node), 0);
  ASSERT_EQ(nodeChildren(node).size(), 1u);
  EXPECT_EQ(nodeChildren(node)[0]->kind, static_cast<uint32_t>(DOC_KIND_DOCUMENT));
  std::string many;
  for (int i = 0; i < 400; ++i) many += one;
  DasData* deep = qmfNode("many.qmf", many);
  logOf([&] { EXPECT_EQ(DAS_LoadNodeFile(deep), -1); });
}

TEST_F(RawQmf, RasterPageReadsItsDataFromInsideTheFile) {
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  ASSERT_TRUE(makePbm("p.pbm", 40, 10));
  ASSERT_EQ(tarvex::test::runTool({"pnmtotiff", "-g4", dir_ / "p.pbm"}, {.stdoutPath = dir_ / "p.tif"}).status, 0);
  const std::string tiff = tarvex::test::readFile(dir_ / "p.tif");
  // The TIFF goes in byte for byte as the counted data of a page of kind 3, the kind that comes
  // out as a raster page.
  const std::string body = qOpen(1) + qLength(0) + qTitle("Dokument") + qOpen(3) + qLength(0) + qTitle("Seite 1") +
                           qCounted(8, tiff) + qClose(3) + qClose(1);
  DasData* node = qmfNode("pages.qmf", body);
  ASSERT_EQ(DOC_FetchAndLoad(node), 0);
  EXPECT_STREQ(node->name, "Dokument");
  EXPECT_EQ(node->kind, static_cast<uint32_t>(DOC_KIND_DOCUMENT));
  EXPECT_EQ(node->file.referenceKind, DOC_REF_LOADED);
  EXPECT_NE(ACL_IsState(&node->file, ACL_STATE_MULTIPAGE, 0), 0u);
  const auto pages = nodeChildren(node);
  ASSERT_EQ(pages.size(), 1u);
  DasData* page = pages[0];
  EXPECT_EQ(page->kind, static_cast<uint32_t>(DOC_KIND_RASTER_PAGE));
  EXPECT_STREQ(page->name, "Seite 1");
  // The data starts after the head (9), the document's tags and the page's
  // open, length, title and tag 8 with its count.
  const uint32_t at = 9 + (4 + 6 + 83) + (4 + 6 + 83) + 6;
  // The sum is 9 + 93 + 93 + 6 = 201, the first byte of the TIFF itself. An offset that pointed at
  // the count would make the data unreadable as a TIFF.
  EXPECT_EQ(page->file.dataOffset, at);
  EXPECT_EQ(page->file.dataLength, tiff.size());
  auto* layer = static_cast<ElsData*>(OBJ_GetFirstChild(page));
  ASSERT_NE(layer, nullptr);
  // The layer has to take the offset over from its page, since its data lies in the QMF file
  // itself. With an offset of 0 the whole file would count as its data.
  EXPECT_EQ(layer->file.dataOffset, at);
  ASSERT_EQ(DOC_LoadObject(layer), 0);
  ASSERT_NE(layer->dataObject, nullptr);
  EXPECT_EQ(RSL_GetWidth(layer->dataObject), 40);
  EXPECT_EQ(RSL_GetLength(layer->dataObject), 10);
}

TEST_F(RawQmf, TitleOfTheFirstEntry) {
  // No head is written here: the stream is read from its first tag on. The entry of kind 7 has to
  // be passed over by its length, and the tag 4 before the title must not end the search.
  const std::string hex = qOpen(7) + qLength(2) + "0000" + qOpen(1) + qLength(0) + u16Hex(4) + "0000" +
                          qTitle("Mein Titel") + qClose(1);
  const std::string path = hexFile("title.qmf", hex);
  Stream* stream = nullptr;
  const FileSpec spec = specOf(path);
  ASSERT_EQ(FLR_OpenFile(&spec, FLR_MODE_READ, &stream), 0);
  char title[81] = {};
  EXPECT_EQ(DAS_GetQmurfId(stream, title, sizeof title), 0);
  EXPECT_STREQ(title, "Mein Titel");
  FLR_Close(stream);
}

// ---- Associations ----

class Assoc : public LoadTest {};

TEST_F(Assoc, CopiedSubtreeKeepsStatesAndSharesLayerData) {
  TARVEX_REQUIRE_TOOL("tiffcp");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  ASSERT_TRUE(makeG4Tiff("two.tif", 2));
  auto* doc = static_cast<DasData*>(open(dir_ / "two.tif"));
  ASSERT_NE(doc, nullptr);
  void* first = OBJ_GetFirstChild(doc);
  // Just the first page gets its data and the modified state, so a copy that treated all pages
  // alike would show up.
  ASSERT_EQ(DOC_LoadAllData(first), 0);
  ACL_SetState(&static_cast<DasData*>(first)->file, ACL_STATE_MODIFIED, 0);
  // Null asks for a tree of its own, which the test then has to keep with own(); further down the
  // same call gets a node and hangs the copy under it.
  void* copy = nullptr;
  ASSERT_EQ(DAS_CopySubtree(&copy, doc), 0);
  own(copy);
  auto* c = static_cast<DasData*>(copy);
  EXPECT_EQ(c->file.accessState, doc->file.accessState);
  EXPECT_EQ(c->file.referenceKindAtCreation, c->file.referenceKind);
  const auto sources = nodeChildren(doc);
  const auto copies = nodeChildren(copy);
  ASSERT_EQ(copies.size(), sources.size());
  for (size_t i = 0; i < copies.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(copies[i]->file.accessState, sources[i]->file.accessState);
    EXPECT_STREQ(copies[i]->name, sources[i]->name);
    auto* sourceLayer = static_cast<ElsData*>(linkedChildren(sources[i])[0]);
    const auto copyLayers = linkedChildren(copies[i]);
    ASSERT_EQ(copyLayers.size(), 1u);
    // The pointers are compared, not the pixels: copying a layer makes no second raster, so a
    // change made to the data through one layer is seen through the other.
    EXPECT_EQ(static_cast<ElsData*>(copyLayers[0])->dataObject, sourceLayer->dataObject);
  }
  // Copied under a node: appended last.
  void* holder = nullptr;
  ASSERT_EQ(DAS_CreateAssoc(&holder, "Satz", nullptr, 0, DOC_KIND_SET, DOC_REF_LOADED), 0);
  own(holder);
  ASSERT_EQ(DAS_CopySubtree(&holder, doc), 0);
  EXPECT_EQ(nodeChildren(holder).size(), 1u);
}

TEST_F(Assoc, DissolvingUnderABoundDocumentIsRefused) {
  // Under a bound document, and a bound document as the child.
  void* bound = nullptr;
  ASSERT_EQ(DAS_CreateAssoc(&bound, "Gebunden", nullptr, 0, DOC_KIND_BOUND_DOCUMENT, DOC_REF_LOADED), 0);
  own(bound);
  EXPECT_EQ(DAS_DissolveAssoc(bound, 0, 0), -4011);
  void* set = nullptr;
  ASSERT_EQ(DAS_CreateAssoc(&set, "Satz", nullptr, 0, DOC_KIND_SET, DOC_REF_LOADED), 0);
  own(set);
  void* parent = set;
  ASSERT_EQ(DAS_CreateAssoc(&parent, "Teil", nullptr, 0, DOC_KIND_BOUND_DOCUMENT, DOC_REF_LOADED), 0);
  EXPECT_EQ(DAS_DissolveAssoc(set, 0, 0), -4011);
  EXPECT_EQ(linkedChildren(set).size(), 1u);
  // The second argument counts children from 0. The set has one child, so 5 names none, and that
  // gives -1, not the -4011 of a bound document.
  EXPECT_EQ(DAS_DissolveAssoc(set, 5, 0), -1);
  // With either node missing there is nothing to lift, which counts as done and not as an error.
  EXPECT_EQ(DAS_LiftChildren(nullptr, bound), 0);
  EXPECT_EQ(DAS_LiftChildren(bound, nullptr), 0);
}

TEST_F(Assoc, DeleteFlagRemovesOnlyADocumentsRegularFile) {
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "doc.tif", "d"));
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "page.tif", "p"));
  ASSERT_EQ(mkdir((dir_ / "folder.das").c_str(), 0700), 0);
  // All three cases ask for the file to be deleted. It goes for the document's regular file, while
  // the page's file and the folder stay, though the node is dissolved each time.
  struct Case {
    const char* file;
    uint32_t parentKind;
    uint32_t childKind;
    bool removed;
  } cases[] = {{"doc.tif", DOC_KIND_SET, DOC_KIND_DOCUMENT, true},
               {"page.tif", DOC_KIND_DOCUMENT, DOC_KIND_RASTER_PAGE, false},
               {"folder.das", DOC_KIND_SET, DOC_KIND_DOCUMENT, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    void* root = nullptr;
    ASSERT_EQ(DAS_CreateAssoc(&root, "R", nullptr, 0, c.parentKind, DOC_REF_LOADED), 0);
    own(root);
    const FileSpec spec = specOf(dir_ / c.file);
    void* parent = root;
    ASSERT_EQ(DAS_CreateAssoc(&parent, "K", &spec, 0, c.childKind, DOC_REF_LOADED), 0);
    // The child just made, which serves as the parent for the next call.
    void* grandparent = linkedChildren(root)[0];
    // This rests on the order of the kind constants: a child whose kind lies below
    // DOC_KIND_COMPLIST_PAGE gets a child of its own. The same comparison gives the expected count
    // below, so the two have to be changed together.
    if (c.childKind < DOC_KIND_COMPLIST_PAGE) {
      ASSERT_EQ(DAS_CreateAssoc(&grandparent, "Enkel", nullptr, 0, DOC_KIND_RASTER_PAGE, DOC_REF_LOADED), 0);
    }
    EXPECT_EQ(DAS_DissolveAssoc(root, 0, 1), 0);
    struct stat st {};
    // A failing stat means that nothing is left at the path, which is how the removal is seen.
    EXPECT_EQ(stat((dir_ / c.file).c_str(), &st) != 0, c.removed);
    // The child's children moved up.
    const auto left = nodeChildren(root);
    EXPECT_EQ(left.size(), c.childKind < DOC_KIND_COMPLIST_PAGE ? 1u : 0u);
    EXPECT_NE(ACL_IsState(&static_cast<DasData*>(root)->file, ACL_STATE_MODIFIED, 0), 0u);
  }
}

}  // namespace
