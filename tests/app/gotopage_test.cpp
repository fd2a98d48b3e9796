// The Go To Page dialog: page numbers and steps typed into it, refused
// inputs beep and keep the dialog open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_fixture.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvexplat/controls.h"

namespace {

// What a scripted user types: one input and OK a step, and Cancel in a
// last step when the dialog is to stay open to the end; the page count the
// dialog showed.
struct Typed {
  std::vector<std::string> inputs;
  size_t next = 0;
  std::string count;
};

void typeNext(HWND dialog, void* data) {
  auto* t = static_cast<Typed*>(data);
  char count[16] = {};
  GetDlgItemText(dialog, 111, count, sizeof count);
  t->count = count;
  if (t->next >= t->inputs.size()) {
    plat_DriverClickControl(dialog, IDCANCEL);
    return;
  }
  SetDlgItemText(dialog, 110, t->inputs[t->next++].c_str());
  plat_DriverClickControl(dialog, IDOK);
}

class GoToPage : public AppTest {
 protected:
  void TearDown() override {
    img_ResetGoToPage();
    for (void* d : documents_) OBJ_DestroyObject(d);
    AppTest::TearDown();
  }
  // A document of twelve pages shown on page 5 (1-based).
  DocwinData* onPageFiveOfTwelve() {
    void* document_ = DOC_CreateNewDocument();
    documents_.push_back(document_);
    pages_.clear();
    for (int i = 0; i < 12; ++i) {
      void* p = DOC_CreateNewPage();
      pages_.push_back(p);
      OBJ_InsertObject(document_, document_, p);
    }
    DocwinData* w = window();
    w->currentPage = pages_[4];
    return w;
  }
  // Types the inputs in turn into the dialog over page 5 of 12.
  // (cancel: a last step presses Cancel)
  Typed run(std::vector<std::string> inputs, bool cancel, int32_t* answer = nullptr, DocwinData** shown = nullptr) {
    DocwinData* w = onPageFiveOfTwelve();
    Typed t{std::move(inputs), 0, {}};
    const std::vector<PLAT_DIALOGSTEP> steps(t.inputs.size() + (cancel ? 1 : 0), typeNext);
    plat_ScriptDialogSteps("PageGotoDlg", steps.data(), static_cast<int>(steps.size()), &t);
    const int32_t a = img_ShowGoToPage(w);
    if (answer != nullptr) *answer = a;
    if (shown != nullptr) *shown = w;
    return t;
  }
  std::vector<void*> documents_;
  std::vector<void*> pages_;
};

TEST_F(GoToPage, StepsAndNumbersFromPageFiveOfTwelve) {
  struct Case {
    const char* input;
    int page;  // 1-based page reached, 0: the dialog stays open and beeps
  };
  const Case cases[] = {{"+3", 8}, {"-4", 1}, {"12", 12}, {"-5", 0}, {"+0", 0}, {"13", 0},
                        {"0", 0},  {"x", 0},  {"+", 0},   {"99999", 0}, {"1a", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const int before = plat_BeepCount();
    int32_t answer = -1;
    DocwinData* w = nullptr;
    Typed t = run({c.input}, c.page == 0, &answer, &w);
    EXPECT_EQ(t.count, "12");
    if (c.page == 0) {
      EXPECT_EQ(plat_BeepCount(), before + 1);
      EXPECT_EQ(w->currentPage, pages_[4]);
      EXPECT_EQ(answer, 0);
    } else {
      EXPECT_EQ(plat_BeepCount(), before);
      EXPECT_EQ(w->currentPage, pages_[c.page - 1]);
    }
  }
}

TEST_F(GoToPage, TypingTheCurrentPageChangesNothing) {
  int32_t answer = -1;
  DocwinData* w = nullptr;
  const int before = plat_BeepCount();
  run({"5"}, false, &answer, &w);
  EXPECT_EQ(plat_BeepCount(), before);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(w->currentPage, pages_[4]);
}

TEST_F(GoToPage, ARefusedInputKeepsTheDialogForTheNext) {
  int32_t answer = -1;
  DocwinData* w = nullptr;
  const int before = plat_BeepCount();
  run({"-5", "+0", "-4"}, false, &answer, &w);
  EXPECT_EQ(plat_BeepCount(), before + 2);
  EXPECT_EQ(w->currentPage, pages_[0]);
}

TEST_F(GoToPage, ADialogThatCannotRunAnswers2529) {
  DocwinData* w = onPageFiveOfTwelve();
  plat_RefuseNextDialog("PageGotoDlg");
  EXPECT_EQ(img_ShowGoToPage(w), 2529);
  EXPECT_EQ(w->currentPage, pages_[4]);
}

}  // namespace
