// The page count dialog over a document whose pages load one at a time
// (the object services' loading of a next page replaced through their
// neighbour table): no next page answers without a dialog, the timer loads
// a page a tick on the virtual clock up to the last, Cancel answers the
// last page loaded, and a dialog that cannot be made answers the count
// before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
#include <vector>

#include "dialogs_fixture.h"

using namespace tarvex::test;

namespace {

// Pages not loaded yet, loaded in order after the last present page.
struct LazyPages {
  std::deque<void*> waiting;
  int loads = 0;
};
LazyPages g_lazy;

int32_t loadNextPage(void* page) {
  if (g_lazy.waiting.empty()) return -1;
  void* next = g_lazy.waiting.front();
  g_lazy.waiting.pop_front();
  ++g_lazy.loads;
  return OBJ_InsertObject(OBJ_GetParent(page), page, next);
}

class PageCountTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    g_lazy = {};
    ObjNeighbours n{};
    n.docLoadNextSibling = loadNextPage;
    obj_SetNeighbours(&n);
  }
  void TearDown() override {
    obj_SetNeighbours(nullptr);
    for (void* p : g_lazy.waiting) OBJ_DestroyObject(p);
    g_lazy = {};
    if (document_ != nullptr) OBJ_DestroyObject(document_);
    DialogsTest::TearDown();
  }

  // A document of `total` pages of which the first `loaded` are present;
  // answers the last loaded page.
  void* lazyDocument(int total, int loaded) {
    document_ = DOC_CreateNewDocument();
    void* last = nullptr;
    for (int i = 0; i < total; ++i) {
      void* page = DOC_CreateNewPage();
      if (i < loaded) {
        OBJ_InsertObject(document_, document_, page);
        last = page;
      } else {
        g_lazy.waiting.push_back(page);
      }
    }
    return last;
  }

  void* document_ = nullptr;
};

struct Ticks {
  int ticks;
  std::vector<std::string> shown;
  bool cancel;
};

std::string countShown(HWND dialog) {
  char t[32] = {};
  GetDlgItemText(dialog, 2503, t, sizeof t);
  return t;
}

void tickThenMaybeCancel(HWND dialog, void* data) {
  auto* t = static_cast<Ticks*>(data);
  t->shown.push_back(countShown(dialog));
  for (int i = 0; i < t->ticks && IsWindowVisible(dialog); ++i) {
    plat_DriverAdvance(10);
    t->shown.push_back(countShown(dialog));
  }
  if (t->cancel) plat_DriverClickControl(dialog, IDCANCEL);
}

TEST_F(PageCountTest, APageWithoutNextPageAnswersItsNumberWithoutDialog) {
  void* last = lazyDocument(3, 3);
  EXPECT_EQ(DLG_PageCntDlg(last), 3);
  EXPECT_EQ(DLG_PageCntDlg(nullptr), 0);
  // From the first page the dialog passes over the loaded pages at once and
  // ends at its first tick.
  Ticks t{2, {}, false};
  PLAT_DIALOGSTEP step = tickThenMaybeCancel;
  plat_ScriptDialogSteps("PAGECNTDLG", &step, 1, &t);
  EXPECT_EQ(DLG_PageCntDlg(OBJ_GetFirstChild(document_)), 3);
  EXPECT_EQ(t.shown.front(), "3");
}

TEST_F(PageCountTest, FiftyPagesOfWhichThreeAreLoadedCountToFifty) {
  void* third = lazyDocument(50, 3);
  Ticks t{60, {}, false};
  PLAT_DIALOGSTEP step = tickThenMaybeCancel;
  plat_ScriptDialogSteps("PAGECNTDLG", &step, 1, &t);
  EXPECT_EQ(DLG_PageCntDlg(third), 50);
  EXPECT_EQ(g_lazy.loads, 47);
  ASSERT_FALSE(t.shown.empty());
  EXPECT_EQ(t.shown.front(), "4") << "the page loaded before the dialog";
  EXPECT_NE(std::find(t.shown.begin(), t.shown.end(), "50"), t.shown.end());
  EXPECT_EQ(OBJ_CountChildren(document_), 50);
}

TEST_F(PageCountTest, CancelAnswersTheLastPageLoaded) {
  void* third = lazyDocument(50, 3);
  Ticks t{5, {}, true};
  PLAT_DIALOGSTEP step = tickThenMaybeCancel;
  plat_ScriptDialogSteps("PAGECNTDLG", &step, 1, &t);
  EXPECT_EQ(DLG_PageCntDlg(third), 9);
  EXPECT_EQ(g_lazy.loads, 6);
  EXPECT_EQ(t.shown.back(), "9");
}

TEST_F(PageCountTest, ADialogThatCannotBeMadeAnswersPositionPlusTwo) {
  void* third = lazyDocument(10, 3);
  plat_RefuseNextDialog("PAGECNTDLG");
  EXPECT_EQ(DLG_PageCntDlg(third), 4);
}

}  // namespace
