// The master file format list: what a query offers for a need mask, the
// one-shot options, editing a record, sorting, and the need masks of
// object trees.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dialogs_fixture.h"
#include "tarvex10.h"

using namespace tarvex::test;

namespace {

using Offer = std::pair<int32_t, std::string>;  // id and extension

// Takes over the list and frees it, so callers pass the query's result directly and must not use
// it again. The order of the records is kept, which makes the comparisons below check order as
// well as content.
std::vector<Offer> offers(FileFormatRecord* list) {
  std::vector<Offer> out;
  for (uint16_t i = 0; i < lst_GetCount(list); ++i) out.emplace_back(list[i].formatId, list[i].extension);
  lst_Free(reinterpret_cast<void**>(&list));
  return out;
}

class FormatListTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    ASSERT_EQ(DLG_BuildFormatList(), 0);
  }
  // The configured raster formats whose header format saves with the test
  // of that kind, in list order.
  static std::vector<Offer> rastersSaving(int32_t kind) {
    std::vector<Offer> out;
    const auto* file = static_cast<const FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
    for (const RasterEntry* e = file->rasterFormats; e != nullptr; e = e->next) {
      int32_t format = 0, type = 0, variant = 0;
      // An entry whose index has no matching header format is left out and does not fail the test.
      // The extension is read up to three bytes, as its field may be filled without a terminator.
      if (CFG_CfgToHelHeader(e->index, &format, &type, &variant) != 0) continue;
      if (HEL_TestAttrib(format, type, kind) == 1)
        out.emplace_back(e->index, std::string(e->extension, strnlen(e->extension, 3)));
    }
    return out;
  }
};

// Id 200 stands here twice, with the extensions DAS and CLF, so an id alone does not identify a
// record.
const std::vector<Offer> kDocumentFormats{{200, "DAS"}, {200, "CLF"}, {201, "QMF"}, {203, "TIF"}, {204, "DCX"}};

}  // namespace

TEST_F(FormatListTest, AQueryOffersTheFormatsThatHoldWhatIsNeeded) {
  const std::vector<Offer> bilevel = rastersSaving(4);
  ASSERT_FALSE(bilevel.empty());
  std::vector<Offer> expected = bilevel;
  // The raster formats come first in the master list, so the document formats are appended to
  // them.
  expected.insert(expected.end(), kDocumentFormats.begin(), kDocumentFormats.end());
  // Every further bit narrows the offer. Need 0x08 gives eight records, and 0x18, which adds 0x10,
  // leaves four of them: EDT, DAS, CLF and QMF. With all twelve bits set only QMF remains.
  const struct {
    FormatNeedMask need;
    std::vector<Offer> offered;
  } kCases[] = {
      {0x01, expected},
      {0x208, {{200, "DAS"}, {200, "CLF"}, {201, "QMF"}}},
      {0xFFF, {{201, "QMF"}}},
      {0x18, {{100, "EDT"}, {200, "DAS"}, {200, "CLF"}, {201, "QMF"}}},
      {0x08, {{106, "DWG"}, {108, "RDL"}, {102, "DXF"}, {100, "EDT"}, {112, "WMF"}, {200, "DAS"}, {200, "CLF"},
              {201, "QMF"}}},
      {0x401, {{200, "DAS"}, {201, "QMF"}, {203, "TIF"}, {204, "DCX"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.need);
    EXPECT_EQ(offers(FMT_GetPossibleFormats(c.need)), c.offered);
  }
  // Only the low twelve bits count.
  EXPECT_EQ(offers(FMT_GetPossibleFormats(0xF000 | 0xFFF)), (std::vector<Offer>{{201, "QMF"}}));
}

TEST_F(FormatListTest, TheOneShotOptionsHoldForOneQuery) {
  // With the second option set both records of id 200 drop out. The same query repeated gives all
  // three again, so the option was used up by the first one.
  dlg_SetFormatQueryOptions(0, 1);
  EXPECT_EQ(offers(FMT_GetPossibleFormats(0x208)), (std::vector<Offer>{{201, "QMF"}}));
  EXPECT_EQ(offers(FMT_GetPossibleFormats(0x208)), (std::vector<Offer>{{200, "DAS"}, {200, "CLF"}, {201, "QMF"}}));
  dlg_SetFormatQueryOptions(1, 0);
  EXPECT_EQ(FMT_GetPossibleFormats(0x208), nullptr) << "nothing qualifies: no list";
  EXPECT_EQ(offers(FMT_GetPossibleFormats(0xFFF)), (std::vector<Offer>{{201, "QMF"}}));
}

TEST_F(FormatListTest, EditingChangesTheFirstRecordOfAnIdOnly) {
  const int32_t first = dlg_FindMasterFormat(200);
  ASSERT_GE(first, 0);
  EXPECT_EQ(DLG_EditMasterListFormat(200, "Neu <b>", "NEUX", 0x1001), 0);
  // A need of 0 demands nothing, so both records of id 200 come back and can be compared.
  FileFormatRecord* all = FMT_GetPossibleFormats(0);
  int seen = 0;
  for (uint16_t i = 0; i < lst_GetCount(all); ++i) {
    if (all[i].formatId != 200) continue;
    // The first record met carries the edit, with NEUX cut to NEU; the second must still be CLF.
    if (seen++ == 0) {
      EXPECT_STREQ(all[i].name, "Neu <b>");
      EXPECT_STREQ(all[i].extension, "NEU") << "at most three letters";
      EXPECT_EQ(all[i].attributes, 0x1001u);
    } else {
      EXPECT_STREQ(all[i].extension, "CLF");
    }
  }
  EXPECT_EQ(seen, 2);
  lst_Free(reinterpret_cast<void**>(&all));
  // A name longer than the record's 80 bytes is cut; an unknown id is left.
  EXPECT_EQ(DLG_EditMasterListFormat(201, std::string(300, 'n').c_str(), nullptr, 0x1FFF), 0);
  // The attributes 0x1FFF set above include all twelve need bits, so the renamed record still
  // qualifies for 0xFFF and is the only one. Its null extension was stored as an empty string.
  all = FMT_GetPossibleFormats(0xFFF);
  ASSERT_EQ(lst_GetCount(all), 1);
  EXPECT_EQ(std::string(all[0].name), std::string(80, 'n'));
  EXPECT_STREQ(all[0].extension, "");
  lst_Free(reinterpret_cast<void**>(&all));
  EXPECT_EQ(DLG_EditMasterListFormat(4711, "x", "X", 1), -1);
  EXPECT_EQ(dlg_FindMasterFormat(4711), -1);
}

TEST_F(FormatListTest, SortingIsByNameInByteOrderAndKeepsEqualNamesInOrder) {
  FileFormatRecord* list = FMT_GetPossibleFormats(0x208);
  ASSERT_EQ(lst_GetCount(list), 3);
  // In byte order "B" (0x42) sorts before "b" (0x62). The two equal names are told apart by their
  // attributes, 1 and 2, which must stay in that order.
  std::strcpy(list[0].name, "b");
  std::strcpy(list[1].name, "B");
  std::strcpy(list[2].name, "b");
  list[0].attributes = 1;
  list[2].attributes = 2;
  dlg_SortFormatsByName(list);
  EXPECT_STREQ(list[0].name, "B");
  EXPECT_EQ(list[1].attributes, 1u);
  EXPECT_EQ(list[2].attributes, 2u);
  lst_Free(reinterpret_cast<void**>(&list));
  EXPECT_EQ(dlg_SortFormatsByName(nullptr), 0);
}

TEST_F(FormatListTest, DestroyingEmptiesTheListAndBuildingAgainFillsIt) {
  EXPECT_EQ(DLG_DestroyFormatList(), 0);
  EXPECT_EQ(FMT_GetPossibleFormats(0), nullptr);
  EXPECT_EQ(dlg_FindMasterFormat(201), -1);
  // Destroying a list that is already empty succeeds as well, so callers need not track whether
  // one was built.
  EXPECT_EQ(DLG_DestroyFormatList(), 0);
  EXPECT_EQ(DLG_BuildFormatList(), 0);
  EXPECT_GE(dlg_FindMasterFormat(201), 0);
}

TEST_F(FormatListTest, ANeedMaskComesFromTheLayersAndTheirNeighbours) {
  // With colours 0 the layer gets no palette, as for the edit layers below. A layer that could not
  // be made is passed on as null.
  auto layer = [](uint32_t kind, int32_t colours) {
    auto* l = static_cast<ElsData*>(DOC_CreateNewLayer(kind, 3));
    if (l != nullptr && colours > 0) l->palette = QEL_CLOR_Alloc(colours);
    return static_cast<void*>(l);
  };
  auto page = [](std::initializer_list<void*> layers) {
    void* p = DOC_CreateNewPage();
    for (void* l : layers) OBJ_InsertObject(p, p, l);
    return p;
  };
  void* bilevel = page({layer(DOC_LAYER_RASTER, 2)});
  void* mixed = page({layer(DOC_LAYER_RASTER, 2), layer(DOC_LAYER_EDIT, 0)});
  void* grey = page({layer(DOC_LAYER_RASTER, 256)});
  void* colour = page({layer(DOC_LAYER_RASTER2, 16777216)});
  void* document = DOC_CreateNewDocument();
  OBJ_InsertObject(document, document, page({layer(DOC_LAYER_RASTER, 2)}));
  OBJ_InsertObject(document, document, page({layer(DOC_LAYER_RASTER, 2), layer(DOC_LAYER_EDIT, 0)}));
  // Palettes of 2, 256 and 16777216 colours give 0x01, 0x02 and 0x04. An edit layer next to a
  // raster layer gives 0x209, that is 0x01, 0x08 and 0x200; the document of two pages adds 0x400
  // and reaches 0x609. A null object needs nothing.
  const struct {
    void* object;
    FormatNeedMask need;
  } kCases[] = {{bilevel, 0x01}, {mixed, 0x209}, {grey, 0x02}, {colour, 0x04}, {document, 0x609}, {nullptr, 0}};
  for (const auto& c : kCases) EXPECT_EQ(dlg_NeedMask(c.object), c.need) << std::hex << c.need;
  // Only the outermost objects are destroyed here; the pages and layers were inserted into them,
  // and the test keeps no other handle on them.
  for (void* o : {bilevel, mixed, grey, colour, document}) OBJ_DestroyObject(o);
}

TEST_F(FormatListTest, ConfiguredNamesFillingTheirFieldsAreReadNoFurther) {
  auto* file = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  RasterEntry* first = file->rasterFormats;
  ASSERT_NE(first, nullptr);
  // The entry belongs to the shared preferences, so it is copied here and put back at the end.
  const RasterEntry saved = *first;
  std::memset(first->name, 'R', sizeof first->name);
  std::memset(first->extension, 'X', sizeof first->extension);
  // The names are taken over when the list is built, so it is built again to pick up the filled
  // fields. Neither field has a terminator now, and reading must stop at its size.
  DLG_DestroyFormatList();
  DLG_BuildFormatList();
  FileFormatRecord* all = FMT_GetPossibleFormats(0);
  ASSERT_GT(lst_GetCount(all), 0);
  EXPECT_EQ(all[0].formatId, first->index);
  EXPECT_EQ(std::string(all[0].name), std::string(sizeof first->name, 'R'));
  EXPECT_STREQ(all[0].extension, "XXX");
  lst_Free(reinterpret_cast<void**>(&all));
  *first = saved;
}
