// The text tool (typed in place or asked for in the dialog) and the
// annotation tool: the keys of in-place typing, the end of typing, the
// dialog's blank rule, the cursor over texts, and annotations made, edited
// and emptied.
#include "tarvex02.h"
#include "tarvex04.h"
#include "tarvex07.h"
#include "tools_fixture.h"

namespace {

UiPrefs* ui() { return static_cast<UiPrefs*>(CFG_GetDefaults(CFG_GROUP_UI, 0)); }

void textToolsTypeAndOk(HWND dialog, void* text) {
  plat_DriverType(static_cast<const char*>(text));
  plat_DriverClickControl(dialog, IDOK);
}
void okOnly(HWND dialog, void*) { plat_DriverClickControl(dialog, IDOK); }
void emptyAndOk(HWND dialog, void*) {
  SendDlgItemMessage(dialog, 5100, EM_SETSEL, 0, static_cast<LPARAM>(-1));
  plat_DriverKey(VK_DELETE, 0);
  plat_DriverClickControl(dialog, IDOK);
}
void textToolsCancelIt(HWND dialog, void*) { plat_DriverClickControl(dialog, IDCANCEL); }

class TextTools : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    ASSERT_NE(ui(), nullptr);
    savedDialog_ = ui()->useDialogForTextEntry;
  }
  void TearDown() override {
    if (ui() != nullptr) ui()->useDialogForTextEntry = savedDialog_;
    ToolTest::TearDown();
  }
  void clickWork(int32_t x, int32_t y) {
    const POINT p = windowPointOfWork(x, y);
    proc(window_, WM_MOUSEMOVE, 0, at(p.x, p.y));
    proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(p.x, p.y));
    proc(window_, WM_LBUTTONUP, 0, at(p.x, p.y));
  }
  void moveWork(int32_t x, int32_t y) {
    const POINT p = windowPointOfWork(x, y);
    proc(window_, WM_MOUSEMOVE, 0, at(p.x, p.y));
  }
  void typeChars(const char* s) {
    for (; *s != '\0'; ++s) proc(window_, WM_CHAR, static_cast<unsigned char>(*s), 0);
  }
  // A Backspace as the window gets it: its key, then its character.
  void backspace() {
    proc(window_, WM_KEYDOWN, VK_BACK, 0);
    proc(window_, WM_CHAR, 8, 0);
  }
  const char* typed() const {
    const auto* e = reinterpret_cast<const TextElement*>(tool()->typingElement);
    return e != nullptr && e->text != nullptr ? e->text : "";
  }
  ToolTemplate* tool() const { return window_->toolTemplate; }
  // An annotation layer made the window's edit layer.
  void annotationLayer() {
    ASSERT_EQ(VIW_NewLayer(window_, window_->currentPage, 8), 0);
    layer_ = DOC_GetLastUndeletedChild(window_->currentPage);
    DOC_SetViewProperty(window_, window_->currentPage, 18, reinterpret_cast<intptr_t>(layer_));
    desc_ = eel_GetEdtDesc(layer_);
    ASSERT_NE(desc_, nullptr);
  }
  int32_t savedDialog_ = 1;
};

TEST_F(TextTools, TypingInPlaceTakesCharactersEnterAndBackspace) {
  ui()->useDialogForTextEntry = 0;
  ASSERT_EQ(command(window_, 1244), 0);
  clickWork(40, 40);
  ASSERT_EQ(tool()->typing, 1);
  ASSERT_EQ(elements().size(), 1u);
  typeChars("ab\rc");
  EXPECT_STREQ(typed(), "ab\r\nc");
  backspace();
  EXPECT_STREQ(typed(), "ab\r\n");
  backspace();
  EXPECT_STREQ(typed(), "ab");
  proc(window_, WM_CHAR, 9, 0);
  EXPECT_STREQ(typed(), "ab        ");
  // Keys below 32 other than these do nothing.
  proc(window_, WM_CHAR, 1, 0);
  EXPECT_STREQ(typed(), "ab        ");
}

TEST_F(TextTools, EnterTwiceEndsTypingKeepingTheLineEnd) {
  ui()->useDialogForTextEntry = 0;
  ASSERT_EQ(command(window_, 1244), 0);
  clickWork(40, 40);
  typeChars("ab\r\r");
  EXPECT_EQ(tool()->typing, 0);
  ASSERT_EQ(elements().size(), 1u);
  EXPECT_STREQ(reinterpret_cast<const TextElement*>(elements()[0])->text, "ab\r\n");
  EXPECT_EQ(undoCount(), 1);
  // One undo takes it away, a second touches it no more.
  ASSERT_EQ(command(window_, 1075), 0);
  EXPECT_EQ(elements().size(), 0u);
  command(window_, 1075);
  EXPECT_EQ(elements().size(), 0u);
}

TEST_F(TextTools, TheHundredthCharacterGrowsTheText) {
  ui()->useDialogForTextEntry = 0;
  ASSERT_EQ(command(window_, 1244), 0);
  clickWork(40, 40);
  const std::string many(250, 'x');
  typeChars(many.substr(0, 99).c_str());
  const char* before = typed();
  typeChars("y");  // the hundredth: room for 100 more is made first
  EXPECT_EQ(std::strlen(typed()), 100u);
  EXPECT_NE(typed(), before);
  typeChars(many.substr(0, 150).c_str());
  EXPECT_EQ(std::strlen(typed()), 250u);
  EXPECT_EQ(typed()[99], 'y');
}

TEST_F(TextTools, ATextEndingEmptyIsRemovedWithoutUndo) {
  ui()->useDialogForTextEntry = 0;
  ASSERT_EQ(command(window_, 1244), 0);
  const std::string cases[] = {"Esc", "Enter on nothing", "another tool", "a new text"};
  for (const std::string& name : cases) {
    SCOPED_TRACE(name);
    if (tool()->toolCommand != 1244) ASSERT_EQ(command(window_, 1244), 0);
    const size_t count = elements().size();
    clickWork(40, 40);
    ASSERT_EQ(tool()->typing, 1);
    ASSERT_EQ(elements().size(), count + 1);
    if (name == "Esc") typeChars("ab\x1b");
    if (name == "Enter on nothing") typeChars("\r");
    if (name == "another tool") command(window_, 1235);
    if (name == "a new text") clickWork(80, 80);
    if (name == "a new text") {
      EXPECT_EQ(elements().size(), count + 1);  // the new one being typed
      typeChars("\x1b");
    }
    EXPECT_EQ(elements().size(), count);
    EXPECT_EQ(undoCount(), 0);
  }
}

TEST_F(TextTools, DialogCreatesAndEditsWithTheBlankRule) {
  ui()->useDialogForTextEntry = 1;
  ASSERT_EQ(command(window_, 1244), 0);
  static char hallo[] = "Hallo";
  plat_ScriptDialogSteps("DLG_TEXTENTRY", std::vector<PLAT_DIALOGSTEP>{textToolsTypeAndOk}.data(), 1, hallo);
  clickWork(40, 40);
  ASSERT_EQ(elements().size(), 1u);
  EXPECT_STREQ(reinterpret_cast<const TextElement*>(elements()[0])->text, "Hallo");
  EXPECT_EQ(undoCount(), 1);
  // The cursor: edit text over the text, draw elsewhere.
  moveWork(41, 40);
  EXPECT_EQ(tool()->cursorState, 22);
  moveWork(150, 120);
  EXPECT_EQ(tool()->cursorState, 8);
  // A click on it edits it; emptied, it keeps one blank.
  plat_ScriptDialogSteps("DLG_TEXTENTRY", std::vector<PLAT_DIALOGSTEP>{emptyAndOk}.data(), 1, nullptr);
  clickWork(41, 40);
  ASSERT_EQ(elements().size(), 1u);
  EXPECT_STREQ(reinterpret_cast<const TextElement*>(elements()[0])->text, " ");
  EXPECT_EQ(undoCount(), 2);  // the copy before the edit
  // Cancel on empty space creates nothing.
  plat_ScriptDialogSteps("DLG_TEXTENTRY", std::vector<PLAT_DIALOGSTEP>{textToolsCancelIt}.data(), 1, nullptr);
  clickWork(150, 120);
  EXPECT_EQ(elements().size(), 1u);
}

TEST_F(TextTools, AnnotationsAreMadeEditedAndEmptied) {
  annotationLayer();
  ASSERT_EQ(command(window_, 1246), 0);
  static char note[] = "Notiz";
  plat_ScriptDialogSteps("DLG_TEXTENTRY", std::vector<PLAT_DIALOGSTEP>{textToolsTypeAndOk}.data(), 1, note);
  const POINT p = windowPointOfWork(40, 40);
  proc(window_, WM_MOUSEMOVE, 0, at(p.x, p.y));
  proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(p.x, p.y));
  const MplPoint current = tool()->current;
  proc(window_, WM_LBUTTONUP, 0, at(p.x, p.y));
  ASSERT_EQ(elements().size(), 1u);
  auto* a = reinterpret_cast<AnnotationElement*>(elements()[0]);
  EXPECT_STREQ(a->note, "Notiz");
  // Its position: the display pixel of the click, back in XWORK.
  MplPoint disp{}, expect{};
  MPL_PT_XWORKtoDISP(&current, &disp, map());
  MPL_PT_Center(&disp, map());
  MPL_PT_DISPtoXWORK(&disp, &expect, map());
  EXPECT_EQ(a->position.x, expect.x);
  EXPECT_EQ(a->position.y, expect.y);
  EXPECT_EQ(undoCount(), 1);
  // OK on the unchanged text still marks it changed.
  plat_ScriptDialogSteps("DLG_TEXTENTRY", std::vector<PLAT_DIALOGSTEP>{okOnly}.data(), 1, nullptr);
  clickWork(40, 40);
  EXPECT_EQ(undoCount(), 2);
  EXPECT_NE(elements()[0]->flags & ELF_MODIFIED, 0u);
  EXPECT_EQ(elements()[0]->flags & ELF_NEW, 0u);
  // Emptied with the tool: an annotation without text stays.
  plat_ScriptDialogSteps("DLG_TEXTENTRY", std::vector<PLAT_DIALOGSTEP>{emptyAndOk}.data(), 1, nullptr);
  clickWork(40, 40);
  ASSERT_EQ(elements().size(), 1u);
  a = reinterpret_cast<AnnotationElement*>(elements()[0]);
  EXPECT_TRUE(a->note == nullptr || a->note[0] == '\0');
  // Emptied through the selection command: it goes.
  plat_ScriptDialogSteps("DLG_TEXTENTRY", std::vector<PLAT_DIALOGSTEP>{textToolsTypeAndOk}.data(), 1, note);
  clickWork(40, 40);
  ASSERT_EQ(command(window_, 1285), 1);
  EEL_SelectObject(layer_, elements()[0]);
  plat_ScriptDialogSteps("DLG_TEXTENTRY", std::vector<PLAT_DIALOGSTEP>{emptyAndOk}.data(), 1, nullptr);
  ASSERT_EQ(command(window_, 1299), 0);
  EXPECT_EQ(elements().size(), 0u);
}

}  // namespace
