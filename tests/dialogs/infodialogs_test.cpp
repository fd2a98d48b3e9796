// The information dialogs over documents made in the test: the layer list
// of a document window's page, the document's information and the layer
// information by layer kind, scripted through the headless driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dialogs_fixture.h"
#include "tarvex10.h"

using namespace tarvex::test;

namespace {

std::string infodialogsMessage(uint32_t id) {
  char t[512] = {};
  MSG_LoadString(id, t, sizeof t);
  return t;
}

// A number as the dialogs show it, in the locale's format.
double number(const std::string& text) { return QEL_OS_atof_intl(text.c_str(), nullptr); }

// Holds one document, its page and a window showing it. windowWith fills the members and TearDown
// destroys document and window; the layers are not destroyed one by one because they belong to the
// page.
class InfoDialogsTest : public DialogsTest {
 protected:
  void TearDown() override {
    // The document first: its views belong to the window.
    if (document_ != nullptr) OBJ_DestroyObject(document_);
    if (window_ != nullptr) OBJ_DestroyObject(window_);
    DialogsTest::TearDown();
  }
  // A document of one page with layers of the given kinds in front of the
  // new page's own layer, shown in a document window on that page.
  void* windowWith(std::vector<uint32_t> kinds) {
    document_ = DOC_CreateNewDocument();
    page_ = DOC_CreateNewPage();
    OBJ_InsertObject(document_, document_, page_);
    // Each layer goes in behind the one before it, so layers_ has the same order as the page:
    // layers_[0] is "layer 1".
    void* after = page_;
    for (uint32_t kind : kinds) {
      void* layer = DOC_CreateNewLayer(kind, kind == 1 ? 1 : 3);
      static_cast<ElsData*>(layer)->loaded = 1;
      std::snprintf(static_cast<ElsData*>(layer)->name, 81, "layer %zu", layers_.size() + 1);
      OBJ_InsertObject(page_, after == page_ ? page_ : after, layer);
      after = layer;
      layers_.push_back(layer);
    }
    auto* w = static_cast<DocwinData*>(OBJ_Create(OBJCLASS_DOCWIN, 1, sizeof(DocwinData), nullptr));
    // The page and the frame window are set before the view is made, since DOC_NewView is handed
    // this window data.
    w->currentPage = page_;
    w->guiRef.window = frame_;
    DOC_NewView(w, page_);
    window_ = w;
    return w;
  }
  void* window_ = nullptr;
  void* document_ = nullptr;
  void* page_ = nullptr;
  std::vector<void*> layers_;
};

// The counts start at -1, which no list reports for a real count, so a step that did not run is
// noticed.
struct InfodialogsSeen {
  std::vector<std::string> texts;
  int listCount = -1;
  int listSelection = -1;
  int layerDialogs = 0;
};
// The steps are plain function pointers made from lambdas without captures, so they can hand their
// findings back only through a global. Each test using it clears it first.
InfodialogsSeen g_infodialogsSeen;

TEST_F(InfoDialogsTest, KindsNineAndTenHaveNoDialog) {
  for (uint32_t kind : {9u, 10u}) {
    void* layer = DOC_CreateNewLayer(kind, 3);
    ASSERT_NE(layer, nullptr);
    GuiRef ref{};
    ref.window = frame_;
    // The message number 2529 comes back in place of a dialog, and the log has an entry for it.
    EXPECT_EQ(DLG_ElementInfo(&ref, layer), 2529) << kind;
    OBJ_DestroyObject(layer);
  }
  EXPECT_NE(log().find("Dialogbox"), std::string::npos) << log();
}

TEST_F(InfoDialogsTest, EditLayerExtentInInchAtTheDefaultResolution) {
  unitsPrefs()->units = 1;
  void* window = windowWith({3});
  // The extent whose work coordinates are x 0..999 and y 0..499 under a
  // map of 200 dots per inch.
  auto* map = reinterpret_cast<MapRecord*>(TSL_GetViewProperty(window, layers_[0], 24));
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(MPL_SetElemMap(200, 200, 0, 0, map), 0);
  const MplRect work{0, 999, 0, 499};
  MplRect page{};
  // Works backwards from the wanted work coordinates to the page extent the layer stores. At 200
  // dots per inch, x 0..999 is 1000 dots or 5.0 inches, and y 0..499 is 500 dots or 2.5 inches.
  ASSERT_EQ(MPL_WORKtoPAGE(&work, &page, map), 0);
  const Mer extent{page.x0, page.x1, page.y0, page.y1};
  ASSERT_EQ(TSL_SetProperty(layers_[0], 125, reinterpret_cast<intptr_t>(&extent)), 0);
  g_infodialogsSeen = {};
  PLAT_DIALOGSTEP step = [](HWND d, void*) {
    g_infodialogsSeen.texts = {text(d, 4010), text(d, 4013), selected(d, 4011), text(d, 4016)};
  };
  plat_ScriptDialogSteps("EditLayerInfo", &step, 1, nullptr);
  // With 1 the layer's own dialog opens directly; the list test passes 0 and gets the layer list
  // first.
  EXPECT_EQ(DLG_LayerInfo(window, 1), 0);
  // The texts are indexed below, so the test has to stop here if the step did not run.
  ASSERT_EQ(g_infodialogsSeen.texts.size(), 4u);
  EXPECT_NEAR(number(g_infodialogsSeen.texts[0]), 5.0, 1e-6);
  EXPECT_NEAR(number(g_infodialogsSeen.texts[1]), 2.5, 1e-6);
  EXPECT_EQ(g_infodialogsSeen.texts[2], "in");
  EXPECT_NEAR(number(g_infodialogsSeen.texts[3]), 200.0, 1e-6);
}

TEST_F(InfoDialogsTest, RasterWidthSwitchedToInchUsesTheLayersMap) {
  unitsPrefs()->units = 1;
  void* window = windowWith({1});
  auto* header = HEL_AllocateHeader();
  ASSERT_NE(header, nullptr);
  RastHeaderInfo* info = HEL_QueryUsefulInfo(header);
  info->width = 2000;
  info->height = 3000;
  info->xResolution = 300;
  info->yResolution = 300;
  static_cast<ElsData*>(layers_[0])->rasterHeader = header;
  auto* map = reinterpret_cast<MapRecord*>(TSL_GetViewProperty(window, layers_[0], 24));
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(MPL_SetElemMap(300, 300, 0, 0, map), 0);
  g_infodialogsSeen = {};
  // Two steps are needed: the first reads the width in dots and picks the inch entry, the second
  // reads the field again once the change has been handled. At 300 dots per inch 2000 dots become
  // 6.667.
  PLAT_DIALOGSTEP steps[] = {
      [](HWND d, void*) {
        g_infodialogsSeen.texts = {text(d, 4110)};
        const auto items = InfoDialogsTest::items(d, 4111);
        for (size_t i = 0; i < items.size(); ++i)
          if (items[i] == "in") plat_DriverPickLine(d, 4111, static_cast<int>(i), FALSE);
      },
      [](HWND d, void*) { g_infodialogsSeen.texts.push_back(text(d, 4110)); },
  };
  plat_ScriptDialogSteps("RasterLayerInfo", steps, 2, nullptr);
  EXPECT_EQ(DLG_LayerInfo(window, 1), 0);
  ASSERT_EQ(g_infodialogsSeen.texts.size(), 2u);
  EXPECT_EQ(number(g_infodialogsSeen.texts[0]), 2000.0);
  EXPECT_NEAR(number(g_infodialogsSeen.texts[1]), 6.667, 0.0005) << g_infodialogsSeen.texts[1];
}

TEST_F(InfoDialogsTest, LayerListStaysOpenAcrossLayerDialogs) {
  void* window = windowWith({3, 3, 3});
  static_cast<ElsData*>(layers_[2])->permissions |= 0x8000u;  // not listed
  g_infodialogsSeen = {};
  // The first step picks row 1 and opens its layer with OK. The second presses OK without picking,
  // so it opens the same layer only if the selection survived. The third reads the list and closes
  // it.
  PLAT_DIALOGSTEP list[] = {
      [](HWND d, void*) {
        g_infodialogsSeen.listCount = static_cast<int>(SendDlgItemMessage(d, 4251, LB_GETCOUNT, 0, 0));
        plat_DriverPickLine(d, 4251, 1, FALSE);
        plat_DriverClickControl(d, IDOK);
      },
      [](HWND d, void*) {
        plat_DriverClickControl(d, IDOK);
      },
      [](HWND d, void*) {
        g_infodialogsSeen.listSelection = static_cast<int>(SendDlgItemMessage(d, 4251, LB_GETCURSEL, 0, 0));
        // A count differing from the first step's is turned into -2, so the check for 3 after the
        // dialog fails.
        if (SendDlgItemMessage(d, 4251, LB_GETCOUNT, 0, 0) != g_infodialogsSeen.listCount)
          g_infodialogsSeen.listCount = -2;
        plat_DriverClickControl(d, IDCANCEL);
      },
  };
  PLAT_DIALOGSTEP layer = [](HWND d, void*) {
    ++g_infodialogsSeen.layerDialogs;
    g_infodialogsSeen.texts.push_back(text(d, 4001));
  };
  plat_ScriptDialogSteps("LayerInfo", list, 3, nullptr);
  // Each opening uses up one script, and the layer dialog opens twice, so it is registered twice.
  plat_ScriptDialogSteps("EditLayerInfo", &layer, 1, nullptr);
  plat_ScriptDialogSteps("EditLayerInfo", &layer, 1, nullptr);
  EXPECT_EQ(DLG_LayerInfo(window, 0), 0);
  EXPECT_EQ(g_infodialogsSeen.listCount, 3) << "layers 1 and 2 and the new page's own layer";
  EXPECT_EQ(g_infodialogsSeen.layerDialogs, 2);
  EXPECT_EQ(g_infodialogsSeen.texts, (std::vector<std::string>{"layer 2", "layer 2"}));
  EXPECT_EQ(g_infodialogsSeen.listSelection, 1) << "the list is not filled again";
}

struct RightsRow {
  bool shown, enabled;
};
RightsRow g_row;

TEST_F(InfoDialogsTest, TheRightsRowFollowsTheUserInterfaceSwitches) {
  void* window = windowWith({5});
  struct Case {
    int32_t field, removeUnused;
    RightsRow row;
  } cases[] = {{1, 0, {true, true}}, {0, 1, {false, true}}, {0, 0, {true, false}}};
  // With switch 30 on, the row is shown and enabled. With it off, switch 32 decides: on hides the
  // row, though it stays enabled, and off leaves it visible but disabled.
  for (const Case& c : cases) {
    CFG_UIsetConfigure(30, c.field);
    CFG_UIsetConfigure(32, c.removeUnused);
    PLAT_DIALOGSTEP look = [](HWND d, void*) {
      HWND rights = GetDlgItem(d, 4207);
      g_row = {IsWindowVisible(rights) != FALSE, IsWindowEnabled(rights) != FALSE};
    };
    // The script lasts for one dialog, so it is registered again on each pass.
    plat_ScriptDialogSteps("TextLayerInfo", &look, 1, nullptr);
    EXPECT_EQ(DLG_LayerInfo(window, 1), 0);
    EXPECT_EQ(g_row.shown, c.row.shown) << c.field << c.removeUnused;
    EXPECT_EQ(g_row.enabled, c.row.enabled) << c.field << c.removeUnused;
  }
  // The switches are set again after the loop so that the zeros of the last case do not remain.
  CFG_UIsetConfigure(30, 3);
  CFG_UIsetConfigure(32, 3);
}

TEST_F(InfoDialogsTest, RenamingMarksTheLayerOrDocumentModified) {
  void* window = windowWith({3});
  auto* file = reinterpret_cast<FileRecord*>(TSL_GetProperty(layers_[0], 112));
  // Cleared first, so a modified mark found later can only come from the dialog.
  file->accessState = 0;
  PLAT_DIALOGSTEP rename = [](HWND d, void*) {
    HWND edit = GetDlgItem(d, 4001);
    SetFocus(edit);
    // Selects the whole old name, so the typed text replaces it and is not added to it.
    SendMessage(edit, EM_SETSEL, 0, -1);
    plat_DriverType("renamed");
  };
  plat_ScriptDialogSteps("EditLayerInfo", &rename, 1, nullptr);
  EXPECT_EQ(DLG_LayerInfo(window, 1), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(TSL_GetProperty(layers_[0], 100)), "renamed");
  EXPECT_TRUE(file->accessState & ACL_STATE_MODIFIED);
  // The document dialog: an unchanged name marks nothing.
  auto* docFile = reinterpret_cast<FileRecord*>(TSL_GetProperty(document_, 112));
  // The same reset for the document's own file record. This step only reads the fields, so closing
  // the dialog must leave the mark unset.
  docFile->accessState = 0;
  g_infodialogsSeen = {};
  PLAT_DIALOGSTEP look = [](HWND d, void*) {
    g_infodialogsSeen.texts = {text(d, 4057), text(d, 4061), text(d, 4063)};
  };
  plat_ScriptDialogSteps("FileInfo", &look, 1, nullptr);
  GuiRef ref{};
  ref.window = frame_;
  EXPECT_EQ(DLG_FileInfo(&ref, window), 0);
  EXPECT_EQ(docFile->accessState & ACL_STATE_MODIFIED, 0u);
  ASSERT_EQ(g_infodialogsSeen.texts.size(), 3u);
  EXPECT_EQ(g_infodialogsSeen.texts[1], "1") << "the document's pages";
  EXPECT_EQ(g_infodialogsSeen.texts[2], infodialogsMessage(2569));
}

}  // namespace
