// DC files: two Auto-trol rasters and one Auto-trol drawing on a page give
// the lines R0 and R1 (each with its placement matrix) and W0, in child
// order, with the drive, directory and name as the format spells them; the
// file reads back through the document manager's DC reader; a page without
// Auto-trol layers keeps no file and reports the failure.
#include <filesystem>

#include "qmf_fixture.h"
#include "tarvex07.h"
#include "tarvex10.h"
#include "tarvex21.h"
#include "tarvexplat/win.h"

namespace {

using tarvex::test::readFile;
namespace fs = std::filesystem;

class DcFile : public QmfTest {
 protected:
  ElsData* layerIn(DasData* page, uint32_t kind, const char* directory, const char* name) {
    FileSpec spec{};
    std::snprintf(spec.directory, sizeof spec.directory, "%s", directory);
    std::snprintf(spec.name, sizeof spec.name, "%s", name);
    auto* l = asLayerOf(DOC_CreateLayer(name, &spec, DOC_REF_LOADED, 0, kind, kind == 1 ? 1 : 3, 0));
    if (l == nullptr) return nullptr;
    std::snprintf(l->file.directory, sizeof l->file.directory, "%s", directory);
    if (OBJ_InsertObject(page, OBJ_GetLastChild(page), l) != 0) return nullptr;
    return l;
  }
  ElsData* autotrolRaster(DasData* page, const char* directory, const char* name) {
    ElsData* l = layerIn(page, DOC_LAYER_RASTER, directory, name);
    if (l == nullptr) return nullptr;
    l->rasterHeader = HEL_AllocateHeader();
    if (l->rasterHeader == nullptr || HEL_NewHeader(l->rasterHeader, 39) != 0) return nullptr;
    return l;
  }
  DasData* emptyPage() {
    auto* page = asNodeOf(own(DOC_CreateNewPage()));
    return page;
  }
};

TEST_F(DcFile, AutotrolLayersGiveTheirLines) {
  DasData* page = emptyPage();
  ASSERT_NE(page, nullptr);
  ElsData* a1 = autotrolRaster(page, "C:\\PLANS\\", "A1.TIF");
  ASSERT_NE(a1, nullptr);
  ElsData* a2 = autotrolRaster(page, "D:\\Work\\Sub\\", "B2.RLE");
  ASSERT_NE(a2, nullptr);
  a2->extent = Mer{2400, 12345, 1200, 12345};  // two inches right, one down
  ElsData* w = addVectorLayer(page);
  ASSERT_NE(w, nullptr);
  std::snprintf(w->file.directory, sizeof w->file.directory, "C:\\VEC\\");
  std::snprintf(w->file.fileName, sizeof w->file.fileName, "W.IGS");
  EdtDesc* desc = eel_GetEdtDesc(w);
  ASSERT_NE(desc, nullptr) << "the drawing layer's edit descriptor";
  desc->formatCode1 = 16;
  ElsData* other = layerIn(page, DOC_LAYER_EDIT, "C:\\VEC\\", "X.EDT");  // not Auto-trol: no line
  ASSERT_NE(other, nullptr);
  const FileSpec spec = specOf(dir_ / "plan");
  ASSERT_EQ(QDF_SaveAutotrolDC("Plan", &spec, 0, page, nullptr, nullptr, 0), 1);
  const std::string text = readFile(dir_ / "plan.CLF");
  const std::string identity = "1.0000000000|0.0000000000|0.0000000000|0.0000000000|\r\n"
                               "0.0000000000|1.0000000000|0.0000000000|0.0000000000|\r\n"
                               "0.0000000000|0.0000000000|1.0000000000|0.0000000000|\r\n";
  const std::string expected = "R0|c:::(plans/)a1.tif|MATRIX|0.0254|\r\n" + identity +
                               "0.0000000000|0.0000000000|0.0000000000|1.0000000000|\r\n"
                               "R1|d:::(work/sub/)b2.rle|MATRIX|0.0254|\r\n" + identity +
                               "2.0000000000|-1.0000000000|0.0000000000|1.0000000000|\r\n"
                               "W0|c:::(vec/)w.igs|\r\n";
  EXPECT_EQ(text, expected);
  EXPECT_EQ(page->kind, static_cast<uint32_t>(DOC_KIND_COMPLIST_PAGE));
  EXPECT_STREQ(page->name, "Plan");
  // The document manager's DC reader takes the file back; it reads each
  // raster's header, found beside the list (G4 files made by ImageMagick).
  for (const char* name : {"a1.tif", "b2.rle"}) {
    const tarvex::test::ToolResult r = tarvex::test::runTool(
        {"/usr/bin/convert", "-size", "64x32", "xc:white", "-monochrome", "-compress", "Group4", "tiff:" + (dir_ / name)});
    if (r.status == 127) return skip("convert");
    ASSERT_EQ(r.status, 0);
  }
  DasData* back = emptyPage();
  ASSERT_NE(back, nullptr);
  Stream* s = memoryStream(text);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(QDF_IsDCFormat(s), 1);
  FLR_Seek(s, 0, FLR_SEEK_SET);
  const FileSpec file = specOf(dir_ / "plan.CLF");
  EXPECT_EQ(CLS_ReadDcFile(s, &file, back), 0);
  FLR_Close(s);
  EXPECT_EQ(linkedChildren(back).size(), 3u);
}

TEST_F(DcFile, APageWithoutAutotrolLayersKeepsNoFile) {
  DasData* page = emptyPage();
  ASSERT_NE(page, nullptr);
  ASSERT_NE(layerIn(page, DOC_LAYER_RASTER, "C:\\X\\", "plain.tif"), nullptr);
  const FileSpec spec = specOf(dir_ / "none.dc");
  EXPECT_EQ(QDF_SaveAutotrolDC("Leer", &spec, 0, page, nullptr, nullptr, 0), 0);
  EXPECT_FALSE(fs::exists(dir_ / "none.dc"));
  EXPECT_EQ(entries(), std::vector<std::string>{});
  EXPECT_NE(std::string(plat_LastMessageBoxText(0) ? plat_LastMessageBoxText(0) : "").find("Fehler beim Speichern"),
            std::string::npos);
}

}  // namespace
