// Removing pages through the page list: the chosen pages go, never all of
// them, and the window moves to the page that took the place of its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "tarvex01.h"
#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvexplat/controls.h"

namespace {

// What the scripted user picks (lines clicked besides the preselected one)
// and what the list showed.
struct Picks {
  std::vector<int> lines;
  std::vector<std::string> shown;
  bool cancel = false;
};

void pickLines(HWND dialog, void* data) {
  auto* p = static_cast<Picks*>(data);
  const LRESULT n = SendDlgItemMessage(dialog, 120, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char t[256] = {};
    SendDlgItemMessage(dialog, 120, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
    p->shown.emplace_back(t);
  }
  for (int line : p->lines) plat_DriverPickLine(dialog, 120, line, FALSE);
  plat_DriverClickControl(dialog, p->cancel ? IDCANCEL : IDOK);
}

class PageRemoval : public AppTest {
 protected:
  void TearDown() override {
    auto* prefs = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
    if (prefs != nullptr) prefs->pageNumberingInDialogs = numbering_;
    AppTest::TearDown();
  }
  // A document of the named pages shown on page (0-based) at.
  DocwinData* document(const std::vector<std::string>& names, int at) {
    document_ = own(DOC_CreateNewDocument());
    pages_.clear();
    for (const std::string& n : names) {
      void* p = DOC_CreateNewPage();
      TSL_SetProperty(p, 100, reinterpret_cast<intptr_t>(n.c_str()));
      OBJ_InsertObject(document_, document_, p);
      pages_.push_back(p);
    }
    DocwinData* w = window();
    w->currentPage = pages_[static_cast<size_t>(at)];
    return w;
  }
  int32_t run(DocwinData* w, Picks& picks) {
    PLAT_DIALOGSTEP step = pickLines;
    plat_ScriptDialogSteps("PageRemove", &step, 1, &picks);
    return img_RemovePages(w);
  }
  int32_t count() const { return OBJ_CountLoadedChildren(document_); }
  void numbering(int32_t on) {
    auto* prefs = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
    ASSERT_NE(prefs, nullptr);
    numbering_ = prefs->pageNumberingInDialogs;
    prefs->pageNumberingInDialogs = on;
  }

  void* document_ = nullptr;
  std::vector<void*> pages_;
  int32_t numbering_ = 0;
};

TEST_F(PageRemoval, ListTextsWithAndWithoutPageNumbers) {
  numbering(1);
  DocwinData* w = document({"A", "A", "A"}, 0);
  Picks picks;
  picks.cancel = true;
  EXPECT_EQ(run(w, picks), 0);
  ASSERT_EQ(picks.shown.size(), 3u);
  EXPECT_EQ(picks.shown[2], "A, Bild 3");
  numbering(0);
  Picks plain;
  plain.cancel = true;
  EXPECT_EQ(run(w, plain), 0);
  EXPECT_EQ(plain.shown, (std::vector<std::string>{"A", "A", "A"}));
  EXPECT_EQ(count(), 3);
}

TEST_F(PageRemoval, RemovingTheCurrentPageMovesTheWindow) {
  const struct {
    int at;               // the window's page
    std::vector<int> also;  // lines picked besides it
    int shownAfter;       // index into the original pages
    int left;
  } kCases[] = {
      {1, {}, 2, 3},     // the next page takes its place
      {3, {}, 2, 3},     // the last page: the new last page
      {1, {2}, 3, 2},    // two removed: the page after both
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.at);
    DocwinData* w = document({"A", "B", "C", "D"}, c.at);
    Picks picks;
    picks.lines = c.also;
    EXPECT_EQ(run(w, picks), 0);
    EXPECT_EQ(count(), c.left);
    EXPECT_EQ(w->currentPage, pages_[static_cast<size_t>(c.shownAfter)]);
  }
}

TEST_F(PageRemoval, RemovingAnotherPageKeepsTheWindowsPage) {
  DocwinData* w = document({"A", "B", "C"}, 0);
  Picks picks;
  picks.lines = {0, 2};  // the current page off, the third on
  EXPECT_EQ(run(w, picks), 0);
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(w->currentPage, pages_[0]);
  EXPECT_EQ(OBJ_GetNthChild(document_, 1), pages_[1]);
}

TEST_F(PageRemoval, EveryPageChosenIsRefusedWithMessageSeven) {
  DocwinData* w = document({"A", "B"}, 0);
  Picks picks;
  picks.lines = {1};
  EXPECT_EQ(run(w, picks), 0);
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(w->currentPage, pages_[0]);
  const char* text = plat_LastMessageBoxText(0);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::string(text), "Kann alle Seiten eines mehrseitigen Dokumentes nicht löschen");
}

TEST_F(PageRemoval, AnInterceptingClientIsOnlyTold) {
  char request[] = "[InterceptOperation(1,1)]";
  char* result = nullptr;
  api_ExecuteCommandString(API_MODE_REQUEST, request, &result);
  RMM_Free(result);
  ASSERT_EQ(API_OperationInterceptNotifyRequired(1), 1);
  DocwinData* w = document({"A", "B", "C"}, 1);
  Picks picks;
  EXPECT_EQ(run(w, picks), 0);
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(w->currentPage, pages_[1]);
}

TEST_F(PageRemoval, AWindowWithoutADocumentIsRefused) {
  DocwinData* w = window();
  w->currentPage = own(DOC_CreateNewPage());
  EXPECT_EQ(img_RemovePages(w), -1);
  EXPECT_EQ(img_RemovePages(nullptr), -1);
}

}  // namespace
