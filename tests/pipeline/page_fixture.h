// Shared by the page merge tests: the document fixture with a page node of
// a new document, raster layers loaded into it from files, and G4 TIFF
// drawings made by ImageMagick's convert and tiffcp.
#ifndef TARVEX_TEST_PAGE_FIXTURE_H
#define TARVEX_TEST_PAGE_FIXTURE_H

#include <string>
#include <vector>

#include "../documents/doc_fixture.h"

class RasterPageTest : public DocTest {
 protected:
  static bool run(const std::vector<std::string>& argv) { return tarvex::test::runTool(argv).status == 0; }

  // A page node of a new document, its component list made.
  void* newPage() {
    void* root = nullptr;
    EXPECT_EQ(DAS_CreateAssoc(&root, "Dok", nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED), 0);
    own(root);
    void* parent = root;
    EXPECT_EQ(DAS_CreateAssoc(&parent, "Seite", nullptr, 0, DOC_KIND_RASTER_PAGE, DOC_REF_LOADED), 0);
    void* page = linkedChildren(root).at(0);
    FileSpec empty{};
    EXPECT_EQ(CLS_CreateCompList("Seite", &empty, 0, page), 0);
    return page;
  }

  // A raster layer loaded from the file, put first in the page; null when
  // it could not be made, put or loaded.
  ElsData* addLayer(void* page, const std::string& path) {
    const FileSpec spec = specOf(path);
    auto* layer = static_cast<ElsData*>(DOC_CreateLayer("L", &spec, DOC_REF_FILE, 0, DOC_LAYER_RASTER, 1, 0));
    if (layer == nullptr) return nullptr;
    if (OBJ_InsertObject(page, page, layer) != 0) return nullptr;
    const int32_t r = ELS_LoadLayerData(layer);
    return (r == 0 || r == 4202) && layer->dataObject != nullptr ? layer : nullptr;
  }

  // A 400 x 300 G4 TIFF "name.tif" of the drawing (ImageMagick -draw
  // primitives in black on white); the drawing's PBM "name.pbm" stays
  // beside it.
  bool drawing(const std::string& name, const std::vector<std::string>& draw) {
    std::vector<std::string> argv{"/usr/bin/convert", "-size", "400x300", "xc:white", "-fill", "black"};
    for (const std::string& d : draw) {
      argv.push_back("-draw");
      argv.push_back(d);
    }
    argv.insert(argv.end(), {"-monochrome", dir_ / (name + ".pbm")});
    return run(argv) && run({"/usr/bin/convert", dir_ / (name + ".pbm"), "-compress", "none", dir_ / (name + "_raw.tif")}) &&
           run({"tiffcp", "-c", "g4", dir_ / (name + "_raw.tif"), dir_ / (name + ".tif")});
  }
};

#endif
