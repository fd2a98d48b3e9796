// Save Page As: a document lists its pages, a page its layers, with the
// label above the list saying which; the object's name and a proposed file
// name fill the fields, the internal multi-page format is chosen, the
// caller's bit hides Browse; Cancel ends with 2 and prepares nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dialogs_fixture.h"
#include "tarvex_messages.h"

using namespace tarvex::test;

namespace {

struct SeenFields {
  std::string treeLabel, file, format;
  bool browseShown = false;
};
SeenFields g_seen;

void readAndCancel(HWND dialog, void*) {
  char t[600] = {};
  GetDlgItemText(dialog, 5200, t, sizeof t);
  g_seen.treeLabel = t;
  GetDlgItemText(dialog, 5203, t, sizeof t);
  g_seen.file = t;
  const LRESULT at = SendDlgItemMessage(dialog, 5204, CB_GETCURSEL, 0, 0);
  t[0] = '\0';
  if (at >= 0) SendDlgItemMessage(dialog, 5204, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(t));
  g_seen.format = t;
  g_seen.browseShown = IsWindowVisible(GetDlgItem(dialog, 5205)) != FALSE;
  plat_DriverClickControl(dialog, IDCANCEL);
}

class SavePageTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    ASSERT_EQ(DLG_BuildFormatList(), 0);
  }
};

TEST_F(SavePageTest, SavePageAsShows363Or362) {
  auto page = [] {
    void* p = DOC_CreateNewPage();
    OBJ_InsertObject(p, p, DOC_CreateNewLayer(DOC_LAYER_RASTER, 3));
    return p;
  };
  void* document = DOC_CreateNewDocument();
  OBJ_InsertObject(document, document, page());
  OBJ_InsertObject(document, document, page());
  void* single = page();
  char pages[80] = {}, layers[80] = {};
  std::string multiPage;
  FileFormatRecord* all = FMT_GetPossibleFormats(0);
  for (uint16_t i = 0; i < lst_GetCount(all) && multiPage.empty(); ++i)
    if (all[i].formatId == 201) multiPage.assign(all[i].name, strnlen(all[i].name, sizeof all[i].name));
  lst_Free(reinterpret_cast<void**>(&all));
  ASSERT_FALSE(multiPage.empty());
  MSG_LoadString(363, pages, sizeof pages);
  MSG_LoadString(362, layers, sizeof layers);
  const struct {
    void* object;
    uint32_t options;
    const char* label;
    int32_t kind;
    bool browse;
  } kCases[] = {{document, 0, pages, DLG_SAVE_ITEMS_PAGES, true},
                {single, 0, layers, DLG_SAVE_ITEMS_LAYERS, true},
                {single, DLG_SAVE_NO_BROWSE, layers, DLG_SAVE_ITEMS_LAYERS, false}};
  for (const auto& c : kCases) {
    g_seen = {};
    SavePageRequest request{};
    request.object = c.object;
    request.options = c.options;
    request.formatId = -7;
    PLAT_DIALOGSTEP step = readAndCancel;
    plat_ScriptDialogSteps("SAVEDOCUMENTAS", &step, 1, nullptr);
    EXPECT_EQ(DialogBoxParam(DLG_GetInstance(), "SAVEDOCUMENTAS", frame_, DLG_SaveAsProc,
                             reinterpret_cast<LPARAM>(&request)),
              2);
    EXPECT_EQ(g_seen.treeLabel, c.label);
    EXPECT_EQ(request.itemKind, c.kind);
    EXPECT_EQ(g_seen.browseShown, c.browse);
    EXPECT_FALSE(g_seen.file.empty()) << "a file name is proposed";
    EXPECT_EQ(g_seen.format, multiPage) << "the internal multi-page format is chosen";
    EXPECT_EQ(request.formatId, -7) << "Cancel chooses no format";
  }
  OBJ_DestroyObject(document);
  OBJ_DestroyObject(single);
}

}  // namespace
