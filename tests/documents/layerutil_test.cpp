// Layer utilities and vector object ids: copies that share a layer's data,
// reloading the base raster, renaming, default extensions, and the id
// registry of a vector layer's elements (blocks of 2048, the lowest free id,
// refused double registration, client ids of any value).
#include <cstring>

#include "doc_fixture.h"
#include "tarvex07.h"
#include "tarvex10.h"
#include "tarvex17.h"

namespace {

class LayerUtil : public DocTest {
 protected:
  ElsData* vectorLayer() {
    auto* l = static_cast<ElsData*>(DOC_CreateLayer("V", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_EDIT, 3, 0));
    EXPECT_NE(l, nullptr);
    own(l);
    if (DOC_GetView(nullptr, l) == nullptr) DOC_NewView(nullptr, l);
    EXPECT_NE(EEL_CreateEdtDesc(l, 2), nullptr);
    return l;
  }
  static ElementRecord* addLine(ElsData* l, int32_t x) {
    auto* line = reinterpret_cast<LineElement*>(EEL_AllocObject(5));
    line->start = {x, 0};
    line->end = {x + 4096, 4096};
    EEL_AppendObject(eel_GetEdtDesc(l)->root, &line->hdr);
    return &line->hdr;
  }
  // Stand-ins for elements: distinct addresses never dereferenced.
  void* element(size_t i) { return &fakes_[i]; }
  std::vector<char> fakes_ = std::vector<char>(8192);

  ElsData* loadedRaster(const char* name, uint32_t offset = 0) {
    const FileSpec spec = specOf(dir_ / name);
    auto* l = static_cast<ElsData*>(DOC_CreateLayer("R", &spec, DOC_REF_FILE, 0, DOC_LAYER_RASTER, 1, offset));
    EXPECT_NE(l, nullptr);
    own(l);
    EXPECT_EQ(ELS_LoadLayerData(l), 4202);
    return l;
  }
  bool makeG4(const char* name, int width, int height) {
    std::string pbm = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    const size_t row = static_cast<size_t>(width + 7) / 8;
    for (int y = 0; y < height; ++y)
      for (size_t b = 0; b < row; ++b) pbm.push_back(static_cast<char>((y % 3 == 0) ? 0xF0 : 0x00));
    if (!tarvex::test::writeFile(dir_ / "in.pbm", pbm)) return false;
    return tarvex::test::runTool({"pnmtotiff", "-g4", dir_ / "in.pbm"}, {.stdoutPath = dir_ / name}).status == 0;
  }
};

TEST_F(LayerUtil, FirstIdsAndBlocks) {
  ElsData* l = vectorLayer();
  EXPECT_EQ(ELS_FindFreeVectorObjectId(l), 1u);
  EXPECT_EQ(ELS_RegisterVectorObject(l, 0, element(1)), 1u);
  for (uint32_t i = 2; i < 2048; ++i) ASSERT_EQ(ELS_RegisterVectorObject(l, 0, element(i)), i);
  EXPECT_EQ(ELS_FindFreeVectorObjectId(l), 2048u);
  EXPECT_EQ(ELS_RegisterVectorObject(l, 0, element(2048)), 2048u);
  EXPECT_EQ(ELS_GetVectorObjectFromID(l, 2048), element(2048));
  EXPECT_EQ(ELS_GetIDFromVectorObject(l, element(777)), 777u);
  // A freed id is handed out again first.
  ELS_UnregisterVectorObject(l, element(5));
  EXPECT_EQ(ELS_GetIDFromVectorObject(l, element(5)), 0u);
  EXPECT_EQ(ELS_FindFreeVectorObjectId(l), 5u);
  // Unregistering what is not registered changes nothing.
  EXPECT_EQ(ELS_UnregisterVectorObject(l, element(5000)), 0);
  EXPECT_EQ(ELS_FindFreeVectorObjectId(l), 5u);
}

TEST_F(LayerUtil, MissingBlockBetweenBlocks) {
  ElsData* l = vectorLayer();
  for (uint32_t i = 1; i < 2048; ++i) ASSERT_EQ(ELS_RegisterVectorObject(l, 0, element(i)), i);
  EXPECT_EQ(ELS_RegisterVectorObject(l, 4096 + 7, element(4000)), 4103u);
  EXPECT_EQ(ELS_FindFreeVectorObjectId(l), 2048u);
  EXPECT_EQ(ELS_RegisterVectorObject(l, 0, element(4001)), 2048u);
}

TEST_F(LayerUtil, TakenIdsAndClientValues) {
  ElsData* l = vectorLayer();
  EXPECT_EQ(ELS_RegisterVectorObject(l, 9, element(1)), 9u);
  EXPECT_EQ(ELS_RegisterVectorObject(l, 9, element(2)), 0u);
  EXPECT_EQ(ELS_GetVectorObjectFromID(l, 9), element(1));
  // Id 0 names no element, whatever its slot holds.
  EXPECT_EQ(ELS_GetVectorObjectFromID(l, 0), nullptr);
  EXPECT_EQ(ELS_GetIDFromVectorObject(l, reinterpret_cast<void*>(1)), 0u);
  // Any id a client names: nothing is found there, and looking makes no
  // block; the block of its range is made when asked for.
  for (uint32_t id : {0xFFFFFFFFu, 0x80000000u, 2047u, 2048u, 123456789u}) {
    const size_t held = doc_VectorObjectIdBytes(l);
    EXPECT_EQ(ELS_GetVectorObjectFromID(l, id), nullptr) << id;
    EXPECT_EQ(doc_VectorObjectIdBytes(l), held) << id;
    EXPECT_NE(ELS_GetVectorObjectIdBlock(l, id), nullptr) << id;
  }
  EXPECT_EQ(ELS_RegisterVectorObject(l, 0xFFFFFFFFu, element(3)), 0xFFFFFFFFu);
  EXPECT_EQ(ELS_GetVectorObjectFromID(l, 0xFFFFFFFFu), element(3));
  // Emptying a slot with a null element answers the id.
  EXPECT_EQ(ELS_RegisterVectorObject(l, 9, nullptr), 9u);
  EXPECT_EQ(ELS_GetVectorObjectFromID(l, 9), nullptr);
  // Not a layer.
  EXPECT_EQ(ELS_RegisterVectorObject(nullptr, 0, element(1)), 0u);
  EXPECT_EQ(ELS_GetVectorObjectFromID(nullptr, 1), nullptr);
  EXPECT_EQ(ELS_FindFreeVectorObjectId(nullptr), 0u);
}

// Ids a client places far apart cost what their elements need, not a
// table of 2048 slots each; lookups of far ids cost nothing; a range whose
// last element leaves is given back; a range of many elements takes its
// table and answers as before.
TEST_F(LayerUtil, FarApartIdsCostTheirElementsOnly) {
  ElsData* l = vectorLayer();
  for (uint32_t i = 0; i < 4000; ++i) EXPECT_EQ(ELS_GetVectorObjectFromID(l, i * 1048573u + 7), nullptr);
  EXPECT_EQ(doc_VectorObjectIdBytes(l), 0u);
  constexpr uint32_t kFar = 3000;
  auto farId = [](uint32_t i) { return i * 65536u + 3; };
  for (uint32_t i = 0; i < kFar; ++i) ASSERT_EQ(ELS_RegisterVectorObject(l, farId(i), element(i)), farId(i)) << i;
  EXPECT_LT(doc_VectorObjectIdBytes(l), size_t{kFar} * 64) << "a table of 2048 slots is 16 KB";
  for (uint32_t i = 0; i < kFar; i += 97) {
    EXPECT_EQ(ELS_GetVectorObjectFromID(l, farId(i)), element(i));
    EXPECT_EQ(ELS_GetIDFromVectorObject(l, element(i)), farId(i));
    EXPECT_EQ(ELS_RegisterVectorObject(l, farId(i), element(7000)), 0u) << "taken";
  }
  // Block 0 holds id 3 only, so ids 1 and 2 are free.
  EXPECT_EQ(ELS_FindFreeVectorObjectId(l), 1u);
  for (uint32_t i = 0; i < kFar; ++i) ELS_UnregisterVectorObject(l, element(i));
  EXPECT_EQ(doc_VectorObjectIdBytes(l), 0u);
  EXPECT_EQ(ELS_FindFreeVectorObjectId(l), 1u);
  // One range filled: its list becomes a table and every id still answers.
  for (uint32_t i = 0; i < 2048; ++i) ASSERT_EQ(ELS_RegisterVectorObject(l, 4096 + i, element(i)), 4096 + i);
  EXPECT_GE(doc_VectorObjectIdBytes(l), 2048 * sizeof(void*));
  for (uint32_t i = 0; i < 2048; i += 31) EXPECT_EQ(ELS_GetVectorObjectFromID(l, 4096 + i), element(i));
  EXPECT_EQ(ELS_FindFreeVectorObjectId(l), 1u);
  for (uint32_t i = 1; i < 2048; ++i) ASSERT_EQ(ELS_RegisterVectorObject(l, 0, element(5000 + i)), i);
  EXPECT_EQ(ELS_FindFreeVectorObjectId(l), 2048u);
  EXPECT_EQ(ELS_RegisterVectorObject(l, 0, element(4000)), 2048u);
  EXPECT_EQ(ELS_FindFreeVectorObjectId(l), 2049u);
  EXPECT_EQ(ELS_RegisterVectorObject(l, 4096, nullptr), 4096u);
  EXPECT_EQ(ELS_GetVectorObjectFromID(l, 4096), nullptr);
  EXPECT_EQ(ELS_GetIDFromVectorObject(l, element(2047)), 4096u + 2047);
  // No memory for a new range: refused, and nothing is left behind.
  const size_t held = doc_VectorObjectIdBytes(l);
  rmm_FailNamedAllocations("vectorids", 1);
  EXPECT_EQ(ELS_RegisterVectorObject(l, 0x40000001u, element(4001)), 0u);
  rmm_FailNamedAllocations(nullptr, 0);
  EXPECT_EQ(doc_VectorObjectIdBytes(l), held);
  EXPECT_EQ(ELS_RegisterVectorObject(l, 0x40000001u, element(4001)), 0x40000001u);
  ELS_FreeVectorObjectIds(l);
  EXPECT_EQ(doc_VectorObjectIdBytes(l), 0u);
}

TEST_F(LayerUtil, RegisterAllTwiceGivesOneIdEach) {
  ElsData* l = vectorLayer();
  std::vector<ElementRecord*> lines;
  for (int i = 0; i < 5; ++i) lines.push_back(addLine(l, i * 8192));
  EXPECT_EQ(ELS_RegisterAllVectorObjects(l), 0);
  EXPECT_EQ(ELS_RegisterAllVectorObjects(l), 0);
  std::vector<uint32_t> ids;
  for (ElementRecord* e : lines) ids.push_back(ELS_GetIDFromVectorObject(l, e));
  for (size_t i = 0; i < ids.size(); ++i) {
    EXPECT_NE(ids[i], 0u);
    for (size_t j = 0; j < i; ++j) EXPECT_NE(ids[i], ids[j]);
  }
  // Five elements (and the root group at most): the next id is small.
  EXPECT_LE(ELS_FindFreeVectorObjectId(l), 7u);
}

TEST_F(LayerUtil, CopyOfAVectorLayerSharesItsEditDescriptor) {
  ElsData* l = vectorLayer();
  addLine(l, 0);
  l->extent = Mer{1, 2, 3, 4};
  l->permissions = 0x12345678;
  auto* copy = static_cast<ElsData*>(ELS_CreateCopy(l));
  ASSERT_NE(copy, nullptr);
  own(copy);
  EXPECT_EQ(copy->dataObject, l->dataObject);
  EXPECT_EQ(eel_GetEdtDesc(copy), eel_GetEdtDesc(l));
  EXPECT_EQ(copy->permissions, 0x12345678u);
  EXPECT_EQ(copy->extent.ymax, 4);
  EXPECT_EQ(copy->kind, l->kind);
  EXPECT_STREQ(copy->name, "V");
  EXPECT_EQ(OBJ_GetParent(copy), nullptr);
  EXPECT_NE(copy->palette, l->palette);
  EXPECT_EQ(ELS_CreateCopy(nullptr), nullptr);
}

TEST_F(LayerUtil, ModifyIdRenamesAndRepoints) {
  auto* l = static_cast<ElsData*>(own(DOC_CreateLayer("alt", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0)));
  const uint32_t kind = l->file.referenceKind;
  FileSpec spec{};
  std::strcpy(spec.directory, "/tmp/x");
  std::strcpy(spec.name, "plan.tif");
  spec.volume = 3;
  const std::string longName(300, 'n');
  ELS_ModifyId(l, longName.c_str(), &spec, 512);
  EXPECT_EQ(std::strlen(l->name), sizeof l->name - 1);
  EXPECT_STREQ(l->file.fileName, "plan.tif");
  EXPECT_STREQ(l->file.directory, "/tmp/x");
  EXPECT_EQ(l->file.volume, 3);
  EXPECT_EQ(l->file.dataOffset, 512u);
  EXPECT_EQ(l->file.referenceKind, kind);
  ELS_ModifyId(nullptr, "x", &spec, 0);
}

TEST_F(LayerUtil, DefaultExtensions) {
  FilePrefs* prefs = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  ASSERT_NE(prefs, nullptr);
  for (int32_t kind : {2, 3, 4, 6, 7, 8}) EXPECT_EQ(ELS_GetDefaultExtension(kind), prefs->overlayOutputExt) << kind;
  EXPECT_EQ(ELS_GetDefaultExtension(5), prefs->textOutputExt);
  for (int32_t kind : {0, 9, 10, 11, -1, 1000}) EXPECT_EQ(ELS_GetDefaultExtension(kind), nullptr) << kind;
  const char* raster = ELS_GetDefaultExtension(1);
  bool listed = false;
  for (RasterEntry* e = prefs->rasterFormats; e != nullptr; e = e->next)
    if (e->index == prefs->outputRasterFormat) listed = true;
  if (listed) EXPECT_NE(raster, nullptr);
  else EXPECT_EQ(raster, nullptr);
  EXPECT_EQ(ELS_BuildPreviews(), 0);
}

TEST_F(LayerUtil, ReloadBaseAndAsMsb) {
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  ASSERT_TRUE(makeG4("r.tif", 64, 24));
  ElsData* l = loadedRaster("r.tif");
  ASSERT_NE(l->dataObject, nullptr);
  // The base raster is there: nothing to reload.
  void* chained = RSL_GetNext(l->dataObject);
  if (chained != nullptr) {
    EXPECT_EQ(ELS_ReloadBase(l), -1);
    EXPECT_EQ(RSL_GetNext(l->dataObject), chained);
  }
  // Without it, it is read again from the file.
  if (chained == nullptr) {
    ASSERT_EQ(ELS_ReloadBase(l), 0);
    ASSERT_NE(RSL_GetNext(l->dataObject), nullptr);
    EXPECT_EQ(RSL_GetWidth(RSL_GetNext(l->dataObject)), 64);
    EXPECT_EQ(ELS_ReloadBase(l), -1);
  }
  // Data types switched with the other bit order; others refused after the
  // rasters are dropped.
  const struct {
    int32_t before;
    int32_t after;
    int32_t result;
  } cases[] = {{19, 20, 0}, {5, 5, -1}};
  for (const auto& c : cases) {
    HEL_QueryUsefulInfo(l->rasterHeader)->dataType = c.before;
    const int32_t r = ELS_ReloadAsMSB(l);
    EXPECT_EQ(HEL_QueryUsefulInfo(l->rasterHeader)->dataType, c.after) << c.before;
    if (c.result != 0) {
      EXPECT_EQ(r, c.result);
      EXPECT_EQ(RSL_GetNext(l->dataObject), nullptr);
    }
  }
  // Not a raster layer.
  EXPECT_EQ(ELS_ReloadBase(vectorLayer()), -1);
  EXPECT_EQ(ELS_ReloadAsMSB(nullptr), -1);
}

}  // namespace
