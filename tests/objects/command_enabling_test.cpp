// Command enabling: the automation off bits per mode, the enable mask, the
// external commands and their limits, overrides of ids the bit tables do not
// hold, the recent-file commands, the system-menu commands, commands without
// a rule, the deny list, the fake TWAIN wrapper and the rules over a page's
// layers and their rights.
#include <utility>
#include <vector>

#include "../preferences/prefs_fixture.h"
#include "tarvex00.h"
#include "tarvex05.h"

namespace {

// Asks TSL_TestCommand for the state of a command id in a given mode and compares the number: 1 is
// enabled, 0 disabled and 4 not available. What decides the answer is held outside the fixture, in
// the override tables, the list of external commands, the user-interface configuration and the
// scanner flag, so the fixture resets these round each test. Most tests pass no window. The last
// two build a document, a page and a layer by hand, hang the page on a window object and change
// rights or page data between the questions.
class Enabling : public PrefsTest {
 protected:
  // The base fixture comes first; the resets then drop overrides and configuration an earlier test
  // may have left in the process.
  void SetUp() override {
    PrefsTest::SetUp();
    TSL_InitializeAPIOverrides();
    cfg_ResetUiConfig();
  }
  // Runs in reverse: the command state goes back first and the base fixture last. The scanner flag
  // is cleared here because ScanningFollowsTheTwainWrapper leaves it set.
  void TearDown() override {
    TSL_InitializeAPIOverrides();
    cfg_ResetUiConfig();
    plat_SetTwainAvailable(0);
    PrefsTest::TearDown();
  }
};

// Flag 1 is the enable bit, which all modes share; flag 4 is the off bit, kept for the mode it was
// set with. So mode 1 with flags 5 gives menus 4, but buttons and dispatch stay at 1, while mode 1
// with flags 0 gives 0 in all three.
TEST_F(Enabling, OffBitsActPerMode) {
  struct Case {
    int32_t overrideMode;
    uint32_t flags;
    uint16_t menus, buttons, dispatch;
  } cases[] = {
      {1, 1 | 4, 4, 1, 1},  // menu off: menus only
      {2, 1 | 4, 1, 4, 1},  // button off: button boxes only
      {8, 1 | 4, 4, 4, 4},  // both: the dispatch too
      {1, 0, 0, 0, 0},      // enable mask cleared: disabled, not "not available"
      {2, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    // Off bits add up from call to call, so without this reset the button-off case would still
    // carry the menu-off bit of the case before.
    TSL_InitializeAPIOverrides();
    TSL_APIOverrideCommandEnabling(1374, c.overrideMode, c.flags);  // an always-enabled command
    EXPECT_EQ(TSL_TestCommand(nullptr, 1374, 1), c.menus) << c.overrideMode << "/" << c.flags;
    EXPECT_EQ(TSL_TestCommand(nullptr, 1374, 2), c.buttons) << c.overrideMode << "/" << c.flags;
    EXPECT_EQ(TSL_TestCommand(nullptr, 1374, 8), c.dispatch) << c.overrideMode << "/" << c.flags;
  }
  // The menu-off bit and then the button-off bit: mode 8 only with both.
  TSL_InitializeAPIOverrides();
  TSL_APIOverrideCommandEnabling(1374, 1, 1 | 4);
  EXPECT_EQ(TSL_TestCommand(nullptr, 1374, 8), 1);
  // The flags lack the enable bit here, yet the answer is a plain 4: once both off bits stand,
  // they outrank enabled and disabled alike.
  TSL_APIOverrideCommandEnabling(1374, 2, 4);
  EXPECT_EQ(TSL_TestCommand(nullptr, 1374, 8), 4);
}

// An external command has one state for all modes, so what is set through mode 1 is read back
// through mode 2. Ids have to be registered first; 5001 was not and answers 0.
TEST_F(Enabling, ExternalCommands) {
  EXPECT_EQ(TSL_AddExternalCommand(5000, 3), 0);
  EXPECT_EQ(TSL_AddExternalCommand(5000, 1), 0);  // known: state kept
  EXPECT_EQ(TSL_TestCommand(nullptr, 5000, 1), 3);
  EXPECT_EQ(TSL_TestCommand(nullptr, 5001, 1), 0);
  // The state is 16 bits wide: 0x12345 loses its top digit and reads back as 0x2345.
  TSL_APIOverrideCommandEnabling(5000, 1, 0x12345);
  EXPECT_EQ(TSL_TestCommand(nullptr, 5000, 2), 0x2345);
  EXPECT_EQ(TSL_AddExternalCommand(4095, 1), -15);
  // Adds 199 ids, 6000 to 6198, which with 5000 fills the list of 200. A further new id then gets
  // -16, while a known one such as 6100 still gets 0 because it takes no new place.
  for (int32_t id = 6000; id < 6199; ++id) ASSERT_EQ(TSL_AddExternalCommand(id, 1), 0) << id;
  EXPECT_EQ(TSL_AddExternalCommand(7000, 1), -16);  // the 201st distinct id
  EXPECT_EQ(TSL_AddExternalCommand(6100, 1), 0);
  // The reset empties the external list as well as the overrides, so 5000 is unknown again.
  EXPECT_EQ(TSL_InitializeAPIOverrides(), 0);
  EXPECT_EQ(TSL_TestCommand(nullptr, 5000, 1), 0);
}

TEST_F(Enabling, OverridesOfIdsOutsideTheTablesKeepTheirOwnRoom) {
  // 2048 + 8 * k would share a byte of the tables were they wrapped.
  TSL_APIOverrideCommandEnabling(2056, 1, 4);
  // Negative ids take overrides too, again per mode: -1 becomes unavailable for buttons but stays
  // enabled in menus, as does its neighbour -2, which has no override.
  TSL_APIOverrideCommandEnabling(-1, 2, 4);
  EXPECT_EQ(TSL_TestCommand(nullptr, 2056, 1), 4);
  EXPECT_EQ(TSL_TestCommand(nullptr, 2056, 2), 0);
  EXPECT_EQ(TSL_TestCommand(nullptr, -1, 2), 4);
  EXPECT_EQ(TSL_TestCommand(nullptr, -1, 1), 1);
  EXPECT_EQ(TSL_TestCommand(nullptr, -2, 1), 1);
  // Id 8 is what 2056 would become if 2048 were taken off. Just the off bit is tested, since the
  // enable bit of these ids depends on their own rules.
  for (int32_t id : {8, 0, 1024, 1374}) {
    EXPECT_EQ(TSL_TestCommand(nullptr, id, 1) & 4, 0) << id;
    EXPECT_EQ(TSL_TestCommand(nullptr, id, 2) & 4, 0) << id;
  }
}

TEST_F(Enabling, RecentFilesNeedEnoughEntries) {
  setIni("[Most Recently Used]\r\nmax in list=8\r\n1=/d,a.tif\r\n2=/d,b.tif\r\n3=/d,c.tif\r\n"
         "4=/d,d.tif\r\n5=/d,e.tif\r\n");
  // Makes sure the list was read, as the expected states below count on exactly five entries.
  ASSERT_EQ(TSLINI_GetMRUNum(), 5);
  struct Case {
    int32_t id;
    uint16_t state;
  } cases[] = {{1055, 1}, {1059, 1}, {1060, 4}, {1064, 4}};
  // The ids count up from 1055 for the first entry, so 1059 is the fifth and last filled one. 1060
  // would be the sixth: the list may hold eight, but an entry that does not exist gives 4, not 0.
  for (const Case& c : cases) EXPECT_EQ(TSL_TestCommand(nullptr, c.id, 1), c.state) << c.id;
}

TEST_F(Enabling, CommandsWithoutARule) {
  // This has to come before id 500: both answer 0, but 500 writes the log line, and the search for
  // its absence would then fail.
  EXPECT_EQ(TSL_TestCommand(nullptr, 3000, 1), 0);
  EXPECT_EQ(log().find("Vermisse Fall"), std::string::npos);
  EXPECT_EQ(TSL_TestCommand(nullptr, 500, 1), 0);
  EXPECT_NE(log().find("Vermisse Fall bei Kommando Test500"), std::string::npos);
  EXPECT_EQ(TSL_TestCommand(nullptr, 1026, 1), 1);
  EXPECT_EQ(TSL_TestCommand(nullptr, 1030, 1), 0);   // never
  EXPECT_EQ(TSL_TestCommand(nullptr, 1524, 2), 1);   // always
}

TEST_F(Enabling, SystemMenuCommandsAreAlwaysEnabled) {
  for (int32_t id : {0xF000, 0xF012, 0xF060, 0xF140, 0xF150})
    EXPECT_EQ(TSL_TestCommand(nullptr, id, 1), 1) << std::hex << id;
  // Lies between 0xF060 and 0xF140, which are enabled, so membership is decided id by id and not
  // by a range.
  EXPECT_EQ(TSL_TestCommand(nullptr, 0xF0A0, 1), 0);
  EXPECT_EQ(TSL_TestCommand(nullptr, 0xF160, 1), 0);
}

TEST_F(Enabling, DeniedCommandsAreNotAvailable) {
  const std::string master = dir_ + "/TARVEX.SRC";
  writeFile(master, "[permissions]\r\n1=OPTIONS, 0\r\n");
  plat_ProfileFlush();
  cfg_SetUiConfigFiles(master.c_str(), (dir_ + "/TARVEX.CFG").c_str());
  ASSERT_EQ(CFG_ReadCFGFile(), 0);
  // 1374 is the id OffBitsActPerMode uses as always enabled. The denial outranks that and gives 4,
  // not 0.
  EXPECT_EQ(TSL_TestCommand(nullptr, 1374, 1), 4);
  // Both paths point into this test's directory, so they are taken back before it ends.
  cfg_SetUiConfigFiles(nullptr, nullptr);
}

TEST_F(Enabling, ScanningFollowsTheTwainWrapper) {
  EXPECT_EQ(TSL_TestCommand(nullptr, 1049, 1), 0);
  plat_SetTwainAvailable(1);
  EXPECT_EQ(TSL_TestCommand(nullptr, 1049, 1), 1);
  EXPECT_EQ(TSL_TestCommand(nullptr, 1050, 1), 1);
}

TEST_F(Enabling, WithoutADocumentWindow) {
  // Drawing tools and window commands need a document window.
  for (int32_t id : {1235, 1244, 1047, 1445, 1028, 1212})
    EXPECT_EQ(TSL_TestCommand(nullptr, id, 1) & 1, 0) << id;
  EXPECT_EQ(TSL_IsCommandChecked(1235, 1), 0);
}

TEST_F(Enabling, RulesOverPages) {
  DOC_InitializeViewRegistry();
  void* doc = nullptr;
  ASSERT_EQ(DAS_CreateAssoc(&doc, "Dok", nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED), 0);
  // The call takes the parent by address, so it gets a copy and doc keeps pointing at the
  // document. The new page is then fetched as the document's first child.
  void* parent = doc;
  ASSERT_EQ(DAS_CreateAssoc(&parent, "Seite", nullptr, 0, DOC_KIND_RASTER_PAGE, DOC_REF_LOADED), 0);
  void* page = OBJ_GetFirstChild(doc);
  FileSpec empty{};
  ASSERT_EQ(CLS_CreateCompList("Seite", &empty, 0, page), 0);
  auto* layer = static_cast<ElsData*>(DOC_CreateLayer("R", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0));
  ASSERT_EQ(OBJ_InsertObject(page, page, layer), 0);
  auto* list = static_cast<ComponentList*>(static_cast<DasData*>(page)->componentList);
  ASSERT_NE(list, nullptr);
  auto* w = static_cast<DocwinData*>(OBJ_Create(OBJCLASS_DOCWIN, 1, sizeof(DocwinData), nullptr));
  ASSERT_NE(w, nullptr);
  // The rules find the layer through the window's current page; setting the field is enough here,
  // without opening a view.
  w->currentPage = page;
  constexpr int32_t kLayers = 1158, kContent = 1130, kRemoveLayer = 1217, kExportLayer = 1212;
  struct Case {
    const char* what;
    uint32_t layerBits;
    bool deleted;
    std::vector<std::pair<int32_t, uint16_t>> expected;
  } cases[] = {
      {"every right", 0xFFFFFFFFu, false, {{kLayers, 1}, {kContent, 1}, {kRemoveLayer, 1}, {kExportLayer, 1}}},
      {"no remove right (bit 19)", ~(1u << 19), false, {{kLayers, 1}, {kRemoveLayer, 0}, {kExportLayer, 1}}},
      {"no export right (bit 14)", ~(1u << 14), false, {{kContent, 1}, {kRemoveLayer, 1}, {kExportLayer, 0}}},
      {"the only layer deleted", 0xFFFFFFFFu, true, {{kLayers, 0}, {kContent, 0}, {kRemoveLayer, 0}, {kExportLayer, 0}}},
  };
  // The component list grants everything, so the layer's own bits decide each case: clearing bit
  // 19 gives 0xFFF7FFFF and costs the remove command alone, clearing bit 14 gives 0xFFFFBFFF and
  // costs the export command.
  list->permissions = 0xFFFFFFFFu;
  for (const Case& c : cases) {
    layer->permissions = c.layerBits;
    // Set in each round, so no case depends on the one before. A deleted layer counts as no layer,
    // even with every right.
    ACL_SetState(&layer->file, c.deleted ? ACL_STATE_DELETED : ACL_STATE_SAVED, 0);
    for (const auto& [command, enabled] : c.expected)
      EXPECT_EQ(TSL_TestCommand(w, command, 1) & 1, enabled) << c.what << ": " << command;
  }
  // The window points at a page the document owns, so views and window go before the document, and
  // the registry goes last.
  DOC_DestroyViews(w, 0);
  OBJ_DestroyObject(w);
  OBJ_DestroyObject(doc);
  DOC_DestroyViewRegistry();
}

// The raster utilities' undo is enabled once the page holds the undo copy
// they keep.
TEST_F(Enabling, RasterUndoNeedsThePagesUndoCopy) {
  DOC_InitializeViewRegistry();
  void* doc = nullptr;
  ASSERT_EQ(DAS_CreateAssoc(&doc, "Dok", nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED), 0);
  void* parent = doc;
  ASSERT_EQ(DAS_CreateAssoc(&parent, "Seite", nullptr, 0, DOC_KIND_RASTER_PAGE, DOC_REF_LOADED), 0);
  void* page = OBJ_GetFirstChild(doc);
  FileSpec empty{};
  ASSERT_EQ(CLS_CreateCompList("Seite", &empty, 0, page), 0);
  auto* layer = static_cast<ElsData*>(DOC_CreateLayer("R", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0));
  ASSERT_EQ(OBJ_InsertObject(page, page, layer), 0);
  // With all rights given on list and layer, the missing undo copy is what keeps the command
  // disabled in the first check.
  static_cast<ComponentList*>(static_cast<DasData*>(page)->componentList)->permissions = 0xFFFFFFFFu;
  layer->permissions = 0xFFFFFFFFu;
  auto* w = static_cast<DocwinData*>(OBJ_Create(OBJCLASS_DOCWIN, 1, sizeof(DocwinData), nullptr));
  ASSERT_NE(w, nullptr);
  w->currentPage = page;
  ASSERT_NE(DOC_NewView(w, page), nullptr);
  constexpr int32_t kRasterUndo = 1332;
  EXPECT_EQ(TSL_TestCommand(w, kRasterUndo, 1) & 1, 0);
  // Puts the undo copy on the page; nothing else changes between the two checks.
  ASSERT_EQ(TSL_PageCopyData(page), 0);
  EXPECT_EQ(TSL_TestCommand(w, kRasterUndo, 1) & 1, 1);
  DOC_DestroyViews(w, 0);
  OBJ_DestroyObject(w);
  OBJ_DestroyObject(doc);
  DOC_DestroyViewRegistry();
}

}  // namespace
