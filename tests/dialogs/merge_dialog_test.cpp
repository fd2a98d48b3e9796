// The merge dialog through dialog scripts: the all-pages entry only for
// documents of several pages, the pattern box disabled for a page that
// shows only bilevel rasters (or nothing), resolutions outside 10..4000
// refused with message 133, the pattern box clearing and disabling the
// colour box, the lightness of an untouched slider, Cancel, a refused
// memory check and a dialog that cannot be made. The page utility the
// merge runs is replaced by a stand-in that records what it was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "dialogs_fixture.h"
#include "tarvex19.h"

using namespace tarvex::test;

namespace {

constexpr int kSelection = 5401, kUseActive = 5402, kResolution = 5403, kColour = 5405, kPattern = 5406;
constexpr int kSlider = 5407, kBanner = 5411, kBannerButton = 5410;

using Step = std::function<void(HWND)>;
// Lets a capturing lambda serve as a dialog step: the script takes only a plain function and a
// data pointer, and the pointer leads back to the Step.
void mergeDialogRunStep(HWND dialog, void* data) { (*static_cast<Step*>(data))(dialog); }
// Hands over the address of the Step, not a copy, so the caller must keep it alive until
// DLG_MergeDoc has returned.
void mergeDialogScript(Step* step) {
  PLAT_DIALOGSTEP s = mergeDialogRunStep;
  plat_ScriptDialogSteps("Merge", &s, 1, step);
}
void mergeDialogClick(HWND dialog, int id) {
  ASSERT_TRUE(plat_DriverClickControl(dialog, id)) << id;
  // Lets the dialog work through the messages of the click, so a test can look at the controls
  // right after this call.
  plat_DriverRunUntilIdle();
}
bool mergeDialogEnabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != FALSE; }
bool mergeDialogIsChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// What the merge's page utility was given.
struct Given {
  int calls = 0;
  int32_t selection = 0, resolution = 0, output = 0, pattern = 0, lightness = 0;
};
Given g_given;

// Records the values and stops as the user's abort would.
int32_t standIn(MergeDocwinData* r, int32_t) {
  ++g_given.calls;
  g_given.selection = r->mode;
  g_given.resolution = r->xResolution;
  g_given.output = r->colourHint;
  g_given.pattern = r->mergeValue1;
  g_given.lightness = r->mergeValue2;
  // With the error set and -1 returned, DLG_MergeDoc answers -2, the same as for Cancel. Tests
  // therefore need the call count to tell a started merge from a cancelled one.
  r->error = 1;
  return -1;
}

class MergeDialogTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    g_given = {};
    tsl_SetUtilityOperation(standIn);
    stopReserve_ = systemPrefs()->lowMemoryStopThr;
    warningReserve_ = systemPrefs()->lowMemoryWarningThr;
    // With no reserve demanded, the memory check doesn't depend on the machine the tests run on.
    // The old values are put back in TearDown because the preferences are shared.
    systemPrefs()->lowMemoryStopThr = 0;
    systemPrefs()->lowMemoryWarningThr = 0;
  }
  void TearDown() override {
    tsl_SetUtilityOperation(nullptr);
    systemPrefs()->lowMemoryStopThr = stopReserve_;
    systemPrefs()->lowMemoryWarningThr = warningReserve_;
    // The document first: its views belong to the window.
    if (document_ != nullptr) OBJ_DestroyObject(document_);
    if (window_ != nullptr) OBJ_DestroyObject(window_);
    DialogsTest::TearDown();
  }

  // A document of n empty pages shown in a document window on its first.
  void* windowOn(int pages) {
    document_ = DOC_CreateNewDocument();
    // The first page goes in behind the document itself and each later one behind its predecessor,
    // which keeps the pages in the order they were made.
    void* after = document_;
    void* first = nullptr;
    for (int i = 0; i < pages; ++i) {
      void* page = DOC_CreateNewPage();
      OBJ_InsertObject(document_, after, page);
      after = page;
      if (first == nullptr) first = page;
    }
    auto* w = static_cast<DocwinData*>(OBJ_Create(OBJCLASS_DOCWIN, 1, sizeof(DocwinData), nullptr));
    // Page and window are set before the view is made, as the view is built for this window and
    // page.
    w->currentPage = first;
    w->guiRef.window = frame_;
    DOC_NewView(w, first);
    window_ = w;
    return w;
  }

  void* window_ = nullptr;
  void* document_ = nullptr;
  int32_t stopReserve_ = 0, warningReserve_ = 0;
  std::vector<std::string> single_;
};

TEST_F(MergeDialogTest, AllPagesAreOfferedOnlyForADocumentOfSeveralPages) {
  std::vector<std::string> single;
  // The single page comes first because its entries are the measure for the run with three pages.
  for (int pages : {1, 3}) {
    void* window = windowOn(pages);
    std::vector<std::string> entries;
    Step step = [&](HWND d) {
      entries = items(d, kSelection);
      EXPECT_NE(COM_GetSelBox(d, kSelection), 128) << "the entry of bit 1 is preselected";
      mergeDialogClick(d, IDCANCEL);
    };
    mergeDialogScript(&step);
    EXPECT_EQ(DLG_MergeDoc(window), -2) << pages;
    if (pages == 1) {
      single = entries;
    } else {
      // The entry of all pages is the one more.
      EXPECT_EQ(entries.size(), single.size() + 1);
      for (const std::string& e : single) EXPECT_NE(std::find(entries.begin(), entries.end(), e), entries.end()) << e;
    }
    OBJ_DestroyObject(document_);
    OBJ_DestroyObject(window_);
    // Both are cleared because TearDown destroys whatever they still point to, and the loop has
    // just destroyed these objects itself.
    window_ = document_ = nullptr;
  }
}

TEST_F(MergeDialogTest, APageShowingOnlyBilevelRastersHasNoPatternToMake) {
  struct Case {
    int pages;
    bool editShown;
    bool pattern;
  };
  // Only the first page gets the raster. With its edit layer hidden there is nothing but bilevel
  // content and the box is disabled; showing that layer, or having a second page, is enough to
  // enable it.
  for (const Case& c : std::vector<Case>{{1, false, false}, {1, true, true}, {2, false, true}}) {
    auto* window = static_cast<DocwinData*>(windowOn(c.pages));
    void* page = window->currentPage;
    // The page's edit layer shown or not, and a bilevel raster layer.
    DOC_SetViewProperty(window, OBJ_GetFirstChild(page), 11, c.editShown ? 1 : 0);
    FileSpec spec{};
    std::snprintf(spec.name, sizeof spec.name, "%s", "bits.tif");
    void* raster = DOC_CreateLayer("Bits", &spec, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0);
    ASSERT_NE(raster, nullptr);
    ASSERT_EQ(OBJ_InsertObject(page, OBJ_GetLastChild(page), raster), 0);
    bool pattern = false;
    Step step = [&](HWND d) {
      pattern = mergeDialogEnabled(d, kPattern);
      mergeDialogClick(d, IDCANCEL);
    };
    mergeDialogScript(&step);
    EXPECT_EQ(DLG_MergeDoc(window), -2);
    EXPECT_EQ(pattern, c.pattern) << c.pages << " " << c.editShown;
    OBJ_DestroyObject(document_);
    OBJ_DestroyObject(window_);
    window_ = document_ = nullptr;
  }
}

TEST_F(MergeDialogTest, AResolutionOutsideTenTo4000IsRefusedWithMessage133) {
  void* window = windowOn(1);
  size_t refusals = 0;
  Step step = [&](HWND d) {
    EXPECT_FALSE(mergeDialogEnabled(d, kUseActive)) << "no active raster layer";
    EXPECT_TRUE(mergeDialogEnabled(d, kResolution));
    // The nearest values outside the range. The dialog must stay open after each refusal, or the
    // next text would have no control to go to.
    for (const char* typed : {"9", "4001"}) {
      SetDlgItemText(d, kResolution, typed);
      // The search starts where the log ended before the click, so the first refusal's message
      // can't be counted for the second.
      const size_t before = log().size();
      mergeDialogClick(d, IDOK);
      if (log().find("Auflösung muß zwischen 10 und 4000 sein.", before) != std::string::npos) ++refusals;
    }
    // The upper limit itself is valid. The step ends without a click, and the dialog then finishes
    // as if by OK, as the one recorded call shows.
    SetDlgItemText(d, kResolution, "4000");
  };
  mergeDialogScript(&step);
  EXPECT_EQ(DLG_MergeDoc(window), -2) << "the stand-in stops as the user would";
  EXPECT_EQ(refusals, 2u) << log();
  EXPECT_EQ(g_given.calls, 1);
  EXPECT_EQ(g_given.resolution, 4000);
  EXPECT_EQ(sessionPrefs()->mergeDpi, 4000) << "a typed resolution is kept";
}

TEST_F(MergeDialogTest, ThePatternBoxClearsAndDisablesTheColourBoxAndEnablesTheSlider) {
  void* window = windowOn(2);
  Step step = [&](HWND d) {
    EXPECT_TRUE(mergeDialogIsChecked(d, kColour));
    EXPECT_FALSE(mergeDialogEnabled(d, kSlider));
    EXPECT_FALSE(mergeDialogEnabled(d, kBanner));
    EXPECT_FALSE(mergeDialogEnabled(d, kBannerButton));
    mergeDialogClick(d, kPattern);
    EXPECT_FALSE(mergeDialogIsChecked(d, kColour));
    EXPECT_FALSE(mergeDialogEnabled(d, kColour));
    EXPECT_TRUE(mergeDialogEnabled(d, kSlider));
    // The second click takes the pattern off again. The colour box can be used once more but
    // doesn't get its tick back. The third click below turns the pattern on for the merge itself.
    mergeDialogClick(d, kPattern);
    EXPECT_TRUE(mergeDialogEnabled(d, kColour));
    EXPECT_FALSE(mergeDialogIsChecked(d, kColour));
    EXPECT_FALSE(mergeDialogEnabled(d, kSlider));
    mergeDialogClick(d, kPattern);
    // A trackbar reports to its dialog with WM_HSCROLL and its own handle in the last parameter,
    // so this looks like the user paging the slider to the right.
    SendMessage(d, WM_HSCROLL, MAKEWPARAM(SB_PAGERIGHT, 0), reinterpret_cast<LPARAM>(GetDlgItem(d, kSlider)));
  };
  mergeDialogScript(&step);
  EXPECT_EQ(DLG_MergeDoc(window), -2);
  EXPECT_EQ(g_given.pattern, 1);
  EXPECT_EQ(g_given.output, 2) << "black and white output";
  EXPECT_EQ(g_given.lightness, -147);
}

TEST_F(MergeDialogTest, WithoutAScriptTheMergeRunsWithTheInitialValues) {
  void* window = windowOn(1);
  // The stored resolution is what the dialog starts with, so 300 has to arrive at the merge
  // without being typed.
  sessionPrefs()->mergeDpi = 300;
  EXPECT_EQ(DLG_MergeDoc(window), -2);
  EXPECT_EQ(g_given.calls, 1);
  EXPECT_EQ(g_given.selection, 1);
  EXPECT_EQ(g_given.resolution, 300);
  EXPECT_EQ(g_given.output, 256) << "colour or grey output";
  EXPECT_EQ(g_given.pattern, 0);
  EXPECT_EQ(g_given.lightness, 2) << "the untouched slider";
}

TEST_F(MergeDialogTest, CancelMergesNothing) {
  void* window = windowOn(1);
  Step step = [&](HWND d) { mergeDialogClick(d, IDCANCEL); };
  mergeDialogScript(&step);
  // The aborted merge answers -2 as well, so the call count of 0 is the real proof that Cancel
  // started nothing.
  EXPECT_EQ(DLG_MergeDoc(window), -2);
  EXPECT_EQ(g_given.calls, 0);
}

TEST_F(MergeDialogTest, ARefusedMemoryCheckAnswersZeroWithoutDialog) {
  void* window = windowOn(1);
  // Demands a reserve so large that the check refuses. The answer 0 differs from -1 for a dialog
  // that can't be made and -2 for a cancelled or aborted merge.
  systemPrefs()->lowMemoryStopThr = INT_MAX / 2;
  EXPECT_EQ(DLG_MergeDoc(window), 0);
  EXPECT_EQ(g_given.calls, 0);
}

TEST_F(MergeDialogTest, ADialogThatCannotBeMadeAnswersMinusOne) {
  void* window = windowOn(1);
  // Arranged before the call, since the dialog is created inside it. The failure must be logged as
  // well as answered.
  plat_RefuseNextDialog("Merge");
  EXPECT_EQ(DLG_MergeDoc(window), -1);
  EXPECT_NE(log().find("Fehler beim Ausführen der Dialogbox Mischen."), std::string::npos) << log();
  EXPECT_EQ(g_given.calls, 0);
}

}  // namespace
