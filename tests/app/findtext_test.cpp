// Find text over a document window: a three-page G4 TIFF (pbmmake,
// pnmtotiff, tiffcp) opened in the program's frame, each page given a
// vector layer of texts. Through dialog scripts: a new string starts at the
// document's first match, "Alles" wraps without a message, "Runter" after
// the last match tells 369 and keeps it, an absent string tells 368, the
// case box discards the search object, reopening shows the object's pattern
// and options, and closing writes the settings (29 characters) to the
// preferences file, read back with crudini.
#include <cstring>
#include <string>
#include <vector>

#include "../elements/element_fixture.h"
#include "app_fixture.h"
#include "tarvex04.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex_messages.h"

namespace {

constexpr int kFirst = 5602, kNext = 5603, kLast = 5604, kDirection = 5605, kCase = 5606, kPattern = 5608;

void* g_window = nullptr;
std::vector<void*> g_bookPages;

// The page of the window's current match: 0, 1, 2, or -1 without one.
int matchPage() {
  void* s = g_window != nullptr ? reinterpret_cast<void*>(TSL_GetProperty(g_window, 110)) : nullptr;
  void* page = s != nullptr ? TSL_SearchGetMatchPage(s) : nullptr;
  for (size_t i = 0; i < g_bookPages.size(); ++i)
    if (g_bookPages[i] == page) return static_cast<int>(i);
  return -1;
}

struct FindRun {
  std::vector<int> pages;  // the match page after each search step
  int boxes = 0;           // message boxes shown during the steps
  std::string pattern;             // the edit's text at the start
  bool caseChecked = false;
  int direction = -1;
};
FindRun g_run;

void type(HWND dialog, const char* text) {
  SetDlgItemText(dialog, kPattern, text);
}

char* rmmCopy(const std::string& s) {
  auto* p = static_cast<char*>(RMM_Calloc(static_cast<uint32_t>(s.size() + 1), 1));
  std::memcpy(p, s.data(), s.size());
  return p;
}

class FindText : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    TARVEX_REQUIRE_TOOL("pbmmake");
    TARVEX_REQUIRE_TOOL("pnmtotiff");
    TARVEX_REQUIRE_TOOL("tiffcp");
    g_run = FindRun{};
    frame_ = startFrame();
    ASSERT_NE(frame_, nullptr);
    pump();
    std::vector<std::string> argv{"tiffcp"};
    for (int p = 0; p < 3; ++p) {
      const std::string n = dir_ / ("p" + std::to_string(p));
      ASSERT_EQ(tarvex::test::runTool({"pbmmake", "-white", "400", "300"}, {.stdoutPath = n + ".pbm"}).status, 0);
      ASSERT_EQ(tarvex::test::runTool({"pnmtotiff", "-g4", n + ".pbm"}, {.stdoutPath = n + ".tif"}).status, 0);
      argv.push_back(n + ".tif");
    }
    argv.push_back(dir_ / "book.tif");
    ASSERT_EQ(tarvex::test::runTool(argv).status, 0);
    SendMessage(frame_, IMG_FRAME_MSG, 110, reinterpret_cast<LPARAM>(block(dir_ / "book.tif")));
    pump();
    window_ = COM_GetActiveDocwin();
    ASSERT_NE(window_, nullptr);
    void* document = reinterpret_cast<void*>(TSL_GetProperty(window_, 107));
    ASSERT_NE(document, nullptr);
    document = OBJ_GetParent(document);
    for (void* page = OBJ_GetFirstChild(document); page != nullptr; page = OBJ_GetNextSibling(page))
      pages_.push_back(page);
    ASSERT_EQ(pages_.size(), 3u);
    const std::vector<std::vector<std::string>> texts{{"alpha", "beta"}, {"gamma alpha"}, {"Alpha end"}};
    for (size_t p = 0; p < 3; ++p) addTexts(pages_[p], texts[p]);
    g_window = window_;
    g_bookPages = pages_;
  }
  void TearDown() override {
    if (window_ != nullptr)
      if (void* search = reinterpret_cast<void*>(TSL_GetProperty(window_, 110))) {
        OBJ_DestroyObject(search);
        TSL_SetProperty(window_, 110, 0);
      }
    g_window = nullptr;
    g_bookPages.clear();
    AppTest::TearDown();
  }

  // A vector layer over the page's raster with the texts along a row.
  void addTexts(void* page, const std::vector<std::string>& texts) {
    ASSERT_EQ(DOC_LoadAllData(page), 0);
    void* base = OBJ_GetFirstChild(page);
    auto* map = reinterpret_cast<MapRecord*>(DOC_GetViewProperty(nullptr, base, 24));
    ASSERT_NE(map, nullptr);
    auto* layer = static_cast<ElsData*>(DOC_CreateNewLayer(DOC_LAYER_EDIT, 3));
    ASSERT_NE(layer, nullptr);
    ASSERT_EQ(OBJ_InsertObject(page, DOC_GetLastUndeletedChild(page), layer), 0);
    DOC_SetViewProperty(nullptr, layer, 37, reinterpret_cast<intptr_t>(map));
    EdtDesc* desc = eel_GetEdtDesc(layer);
    ASSERT_NE(desc, nullptr);
    for (size_t i = 0; i < texts.size(); ++i) {
      const MplRect pixel{40 + 120 * static_cast<int32_t>(i), 41, 60, 61};
      MplRect work{}, xwork{};
      ASSERT_EQ(MPL_COMPtoWORK(&pixel, &work, map), 0);
      MPL_WORKtoXWORK(&work, &xwork);
      auto* t = tarvex::test::alloc<TextElement>(ELT_TEXT);
      t->position = {xwork.x0, xwork.y0};
      t->text = rmmCopy(texts[i]);
      t->attr.height = Measurement{0, 12.0};
      t->attr.width = Measurement{0, 6.0};
      EEL_CalcObjectMer(nullptr, &t->hdr);
      EEL_AppendObject(desc->root, &t->hdr);
    }
  }

  int run(const std::vector<PLAT_DIALOGSTEP>& steps) {
    plat_ScriptDialogSteps("IDD_TEXTFIND", steps.data(), static_cast<int>(steps.size()), nullptr);
    GuiRef owner{};
    owner.window = frame_;
    return DLG_FindText(&owner);
  }
  void* search() const { return reinterpret_cast<void*>(TSL_GetProperty(window_, 110)); }

  HWND frame_ = nullptr;
  void* window_ = nullptr;
  std::vector<void*> pages_;
};

// Steps of the scripts.
void press(HWND dialog, int id) {
  const int boxes = plat_MessageBoxCount();
  plat_DriverClickControl(dialog, id);
  plat_DriverRunUntilIdle();
  g_run.boxes += plat_MessageBoxCount() - boxes;
  g_run.pages.push_back(matchPage());
}
void typeAlpha(HWND dialog, void*) { type(dialog, "alpha"); }
void typeAbsent(HWND dialog, void*) { type(dialog, "omega"); }
void next(HWND dialog, void*) { press(dialog, kNext); }
void last(HWND dialog, void*) { press(dialog, kLast); }
void first(HWND dialog, void*) { press(dialog, kFirst); }
void down(HWND dialog, void*) {
  SendDlgItemMessage(dialog, kDirection, CB_SETCURSEL, 1, 0);
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(kDirection, CBN_SELCHANGE),
              reinterpret_cast<LPARAM>(GetDlgItem(dialog, kDirection)));
}
void clickCase(HWND dialog, void*) { plat_DriverClickControl(dialog, kCase); }
void look(HWND dialog, void*) {
  char t[256] = {};
  GetDlgItemText(dialog, kPattern, t, sizeof t);
  g_run.pattern = t;
  g_run.caseChecked = IsDlgButtonChecked(dialog, kCase) == BST_CHECKED;
  g_run.direction = static_cast<int>(SendDlgItemMessage(dialog, kDirection, CB_GETCURSEL, 0, 0));
}
void close(HWND dialog, void*) { plat_DriverClickControl(dialog, IDCANCEL); }

TEST_F(FindText, NewStringStartsAtTheFirstMatchAndAllWrapsSilently) {
  // The window shows the last page; a new string still starts at page 0.
  TSL_SetProperty(window_, 107, reinterpret_cast<intptr_t>(pages_[2]));
  EXPECT_EQ(run({typeAlpha, next, next, next, next, close}), 0);
  // "Alpha" on page 2 matches: the case is ignored unless the box says.
  EXPECT_EQ(g_run.pages, (std::vector<int>{0, 1, 2, 0}));
  EXPECT_EQ(g_run.boxes, 0) << "wrapping round tells nothing";
  EXPECT_NE(search(), nullptr) << "the search stays with the window";
}

TEST_F(FindText, DownAfterTheLastMatchTells369AndKeepsIt) {
  EXPECT_EQ(run({typeAlpha, down, last, next, close}), 0);
  EXPECT_EQ(g_run.pages, (std::vector<int>{2, 2}));
  EXPECT_EQ(g_run.boxes, 1);
  char ended[256] = {};
  MSG_LoadString(MSG_SEARCH_ENDED, ended, sizeof ended);
  EXPECT_NE(std::string(plat_LastMessageBoxText(0)).find(ended), std::string::npos);
}

TEST_F(FindText, AbsentStringTells368) {
  EXPECT_EQ(run({typeAbsent, first, close}), 0);
  EXPECT_EQ(g_run.boxes, 1);
  char missing[256] = {};
  MSG_LoadString(MSG_SEARCH_NOT_FOUND, missing, sizeof missing);
  EXPECT_NE(std::string(plat_LastMessageBoxText(0)).find(missing), std::string::npos);
  EXPECT_EQ(search(), nullptr);
}

TEST_F(FindText, CaseBoxDiscardsTheSearchAndReopeningShowsIt) {
  EXPECT_EQ(run({typeAlpha, next, close}), 0);
  ASSERT_NE(search(), nullptr);
  // The stored settings say otherwise; the window's search wins.
  TextSearchPrefs prefs = *static_cast<const TextSearchPrefs*>(CFG_GetDefaults(CFG_GROUP_TEXTSEARCH, 0));
  std::snprintf(prefs.searchString, sizeof prefs.searchString, "%s", "gespeichert");
  prefs.matchCase = 1;
  prefs.searchDirection = 2;
  CFG_SetDefaults(CFG_GROUP_TEXTSEARCH, &prefs, 0);
  EXPECT_EQ(run({look, clickCase, close}), 0);
  EXPECT_EQ(g_run.pattern, "alpha");
  EXPECT_FALSE(g_run.caseChecked);
  EXPECT_EQ(g_run.direction, 0);
  EXPECT_EQ(search(), nullptr) << "the case box discards the search";
  // Without a search the stored settings show.
  g_run = FindRun{};
  CFG_SetDefaults(CFG_GROUP_TEXTSEARCH, &prefs, 0);
  EXPECT_EQ(run({look, close}), 0);
  EXPECT_EQ(g_run.pattern, "gespeichert");
  EXPECT_TRUE(g_run.caseChecked);
  EXPECT_EQ(g_run.direction, 2);
}

void typeLong(HWND dialog, void*) { type(dialog, "abcdefghijklmnopqrstuvwxyz0123456789"); }

TEST_F(FindText, ClosingWritesTheSettings) {
  TARVEX_REQUIRE_TOOL("/usr/bin/crudini");
  EXPECT_EQ(run({typeLong, down, close}), 0);
  ASSERT_NE(QEL_GetINIFilename(), nullptr);
  const std::string ini = QEL_GetINIFilename();
  const auto read = tarvex::test::runTool({"/usr/bin/crudini", "--get", ini, "Text Search", "Search String"});
  ASSERT_EQ(read.status, 0);
  EXPECT_EQ(read.out, "abcdefghijklmnopqrstuvwxyz012\n");
  const auto direction = tarvex::test::runTool({"/usr/bin/crudini", "--get", ini, "Text Search", "Search Direction"});
  EXPECT_EQ(direction.out, "1\n");
}

}  // namespace

namespace {

// A hand-edited "Text Search" section: a string longer than its field, a
// direction outside the list, a rectangle far off the desktop. The dialog
// shows the field's first 39 bytes, "Alles", and is centred.
TEST_F(FindText, HandEditedSettingsAreBounded) {
  TARVEX_REQUIRE_TOOL("/usr/bin/crudini");
  const std::string ini = QEL_GetINIFilename();
  const std::string longText(300, 'x');
  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"Search String", longText}, {"Search Direction", "7"}, {"Text Search Rect", "-99999 99999 -5 123456789"}}) {
    ASSERT_EQ(tarvex::test::runTool({"/usr/bin/crudini", "--set", ini, "Text Search", key, value}).status, 0);
  }
  plat_ProfileFlush();
  ASSERT_NE(CFG_GetDefaults(CFG_GROUP_TEXTSEARCH, 1), nullptr);
  EXPECT_EQ(run({look, close}), 0);
  EXPECT_FALSE(g_run.pattern.empty());
  EXPECT_LE(g_run.pattern.size(), 39u);
  EXPECT_EQ(g_run.pattern, std::string(g_run.pattern.size(), 'x'));
  EXPECT_EQ(g_run.direction, 0);
}

}  // namespace

namespace {

RECT g_dialogRect{};
void noteRect(HWND dialog, void*) { GetWindowRect(dialog, &g_dialogRect); }

// A match behind the dialog: the dialog is placed over the first match
// (its stored place), and the step moves the view so that the match shows
// beside it.
TEST_F(FindText, MatchBehindTheDialogMovesTheView) {
  EXPECT_EQ(run({noteRect, close}), 0);
  const int w = g_dialogRect.right - g_dialogRect.left, h = g_dialogRect.bottom - g_dialogRect.top;
  ASSERT_GT(w, 0);
  // Where the first text lies on the screen: its corner in the layer's
  // display coordinates, in the view window.
  HWND view = reinterpret_cast<HWND>(TSL_GetProperty(window_, 109));
  ASSERT_NE(view, nullptr);
  void* base = OBJ_GetFirstChild(pages_[0]);
  const auto* map = reinterpret_cast<const MapRecord*>(DOC_GetViewProperty(window_, base, 24));
  ASSERT_NE(map, nullptr);
  const MplRect pixel{40, 60, 41, 61};
  MplRect work{}, disp{};
  ASSERT_EQ(MPL_COMPtoWORK(&pixel, &work, map), 0);
  ASSERT_EQ(MPL_WORKtoDISP(&work, &disp, map), 0);
  POINT at{(disp.x0 + disp.x1) / 2, (disp.y0 + disp.y1) / 2};
  ClientToScreen(view, &at);
  TextSearchPrefs prefs = *static_cast<const TextSearchPrefs*>(CFG_GetDefaults(CFG_GROUP_TEXTSEARCH, 0));
  prefs.searchRect = MplRect{at.x - w / 2, at.x - w / 2 + w, std::max<int32_t>(0, at.y - h / 2),
                             std::max<int32_t>(0, at.y - h / 2) + h};
  CFG_SetDefaults(CFG_GROUP_TEXTSEARCH, &prefs, 0);
  TSL_SetProperty(window_, 108, 0);
  auto* display = reinterpret_cast<DisplayBlock*>(DOC_GetViewProperty(window_, pages_[0], 35));
  ASSERT_NE(display, nullptr);
  const MplRect shownBefore = display->dspView;
  EXPECT_EQ(run({noteRect, typeAlpha, next, close}), 0);
  EXPECT_EQ(g_dialogRect.left, prefs.searchRect.x0) << "the dialog lies over the match";
  // The band below the dialog is the larger: the view moves up so that the
  // match comes into it.
  EXPECT_LT(display->dspView.y0, shownBefore.y0) << "the view was moved";
}

}  // namespace
