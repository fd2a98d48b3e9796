// The information texts of documents and layers, the contents window fed by
// the test's own contents callbacks, and the splash screen and about box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dialogs_fixture.h"
#include "tarvex07.h"
#include "tarvex_elements.h"
#include "tarvexplat/clock.h"
#include "tarvexplat/gdi.h"
#include "tarvexplat/resource.h"

using namespace tarvex::test;

namespace {

// Expected texts are loaded by id at run time, so the tests hold no wording of their own. The
// buffer starts zeroed, so an id for which nothing is written gives an empty string.
std::string message(uint32_t id) {
  char t[512] = {};
  MSG_LoadString(id, t, sizeof t);
  return t;
}

// The locale's thousands separator as the number formatter writes it.
std::string separator() {
  char t[QEL_INTL_TEXT_SIZE] = {};
  QEL_OS_ltoa_intl(1000, t, 10);
  std::string s = t;
  // Drops the leading "1" and the three zeros. "1,000" has five characters, so substr(1, 1) leaves
  // ","; a locale without a separator gives "1000" and an empty string.
  return s.substr(1, s.size() - 4);
}

// Owns the objects a test creates: each one passed through keep() is destroyed in TearDown, which
// googletest runs even after a failed ASSERT has ended the test body.
class InfoTextTest : public DialogsTest {
 protected:
  void TearDown() override {
    for (void* o : objects_) OBJ_DestroyObject(o);
    DialogsTest::TearDown();
  }
  // Returns its argument so that a creating call can be wrapped in place.
  void* keep(void* o) {
    objects_.push_back(o);
    return o;
  }
  std::vector<void*> objects_;
};

// The buffer is filled beforehand to show that the refusal leaves the caller's text untouched as
// well as answering -1.
TEST_F(InfoTextTest, NullObjectAnswersMinusOneInEveryMode) {
  for (int mode : {0, 1, 2}) {
    char text[64] = "kept";
    EXPECT_EQ(DLG_GetInfoText(nullptr, text, mode), -1);
    EXPECT_STREQ(text, "kept");
  }
}

TEST_F(InfoTextTest, DocumentOfKindSevenWithItsFileAndSize) {
  const std::string path = dir_ / "doc.tif";
  {
    // Only an empty file is made here; resize_file below sets its length, so no content has to be
    // written even for the 5 GB case.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
  }
  std::filesystem::resize_file(path, 1234567);
  // An outside tool confirms the size first, so a wrong text further down points to the formatting
  // and not to the file.
  const ToolResult stat = runTool({"/usr/bin/stat", "-c", "%s", path});
  ASSERT_EQ(stat.status, 0);
  EXPECT_EQ(stat.out, "1234567\n");
  void* document = keep(DOC_CreateNewDocument());
  ASSERT_EQ(TSL_SetProperty(document, 106, 7), 0);
  // The record is copied, changed and set back whole, so the fields not named here keep the values
  // the new document gave them.
  FileRecord file = *reinterpret_cast<const FileRecord*>(TSL_GetProperty(document, 112));
  std::snprintf(file.directory, sizeof file.directory, "%s", dir_.path().c_str());
  std::snprintf(file.fileName, sizeof file.fileName, "doc.tif");
  file.accessState = 0;
  ASSERT_EQ(TSL_SetProperty(document, 112, reinterpret_cast<intptr_t>(&file)), 0);
  char text[DLG_INFO_TEXT_MOST + 16] = "";
  const int32_t n = DLG_GetInfoText(document, text, 1);
  const std::string sep = separator();
  // With "," as separator the part in parentheses begins "(1,234,567 " and ends with message 2652.
  // Two blanks stand before the parenthesis, and a newline closes the text.
  const std::string expected = message(1373) + " - " + path + "  (1" + sep + "234" + sep + "567 " + message(2652) + ")\n";
  EXPECT_EQ(text, expected);
  EXPECT_EQ(n, static_cast<int32_t>(expected.size()));
  // Mode 0 leaves the file part out; the length is the whole buffer's.
  char more[DLG_INFO_TEXT_MOST + 16] = "ab";
  // The text is appended to what the buffer holds: 2 for "ab", then message 1373, then 1 for the
  // newline.
  EXPECT_EQ(DLG_GetInfoText(document, more, 0), static_cast<int32_t>(2 + message(1373).size() + 1));
  // A file beyond 4 GB shows its whole size.
  std::filesystem::resize_file(path, 5000000000ull);
  // Because the call appends, the buffer is emptied first; otherwise the second text would need
  // room behind the first.
  text[0] = '\0';
  DLG_GetInfoText(document, text, 1);
  // 5000000000 lies above 2^32 (4294967296). A size cut to 32 bits would come out as 705032704, so
  // the leading "5" group shows that the full value was used.
  EXPECT_NE(std::string(text).find("(5" + sep + "000" + sep + "000" + sep + "000 "), std::string::npos) << text;
  // This function gives the grouped digits alone, without the parentheses and the unit that the
  // information text adds.
  EXPECT_EQ(std::string(dlg_FileSizeText(document)), "5" + sep + "000" + sep + "000" + sep + "000");
  std::filesystem::remove(path);
}

TEST_F(InfoTextTest, LayersByKindAndMode) {
  void* vector = keep(DOC_CreateNewLayer(3, 3));
  // This points into the layer's own description, so assigning formatCode1 in the loop changes
  // what the next DLG_GetInfoText call sees without any setter.
  EdtDesc* desc = eel_GetEdtDesc(vector);
  ASSERT_NE(desc, nullptr);
  auto* file = reinterpret_cast<FileRecord*>(TSL_GetProperty(vector, 112));
  // Set explicitly because the new state makes mode 0 answer -1, as the end of this test shows,
  // and the loop below asks in mode 0.
  file->accessState = 0;
  struct Case {
    int32_t code;
    std::string name;
  } cases[] = {{3, message(1233)}, {9, message(1291)}, {221, message(1267)}, {20, message(2569)}, {999, message(2569)}};
  for (const Case& c : cases) {
    desc->formatCode1 = c.code;
    // A fresh empty buffer for each round, since the text is appended to whatever is there.
    char text[DLG_INFO_TEXT_MOST + 1] = "";
    EXPECT_GT(DLG_GetInfoText(vector, text, 0), 0);
    EXPECT_EQ(std::string(text), ", " + c.name + "\n") << c.code;
  }
  // A new layer answers -1 in mode 0 and its text in mode 1.
  file->accessState = ACL_STATE_NEW;
  char text[DLG_INFO_TEXT_MOST + 1] = "";
  // The same empty buffer serves both calls; only the mode differs, so the mode alone decides
  // whether a new layer gets a text.
  EXPECT_EQ(DLG_GetInfoText(vector, text, 0), -1);
  EXPECT_GT(DLG_GetInfoText(vector, text, 1), 0);
  // A raster layer without a header: the separator only.
  void* raster = keep(DOC_CreateNewLayer(1, 1));
  reinterpret_cast<FileRecord*>(TSL_GetProperty(raster, 112))->accessState = 0;
  char r[DLG_INFO_TEXT_MOST + 1] = "";
  // Three characters: comma, blank and newline, with no name between them.
  EXPECT_EQ(DLG_GetInfoText(raster, r, 0), 3);
  EXPECT_STREQ(r, ", \n");
}

TEST_F(InfoTextTest, RightsWordsThreeBlanksApart) {
  void* layer = keep(DOC_CreateNewLayer(3, 3));
  // Bits 16, 17 and 20 give the three words in that order. The blanks stand between words only, so
  // nothing trails the last one, and no bits at all give an empty string.
  static_cast<ElsData*>(layer)->permissions = (1u << 16) | (1u << 17) | (1u << 20);
  // The comparison is byte for byte, so this file has to keep the encoding in which dlg_RightsText
  // writes the umlaut.
  EXPECT_EQ(std::string(dlg_RightsText(layer)), "Lesen   Ändern   Druck");
  static_cast<ElsData*>(layer)->permissions = 0;
  EXPECT_EQ(std::string(dlg_RightsText(layer)), "");
}

// An information dialog filling its rights and size fields leaves a rights
// text another caller keeps as it was.
TEST_F(InfoTextTest, ADialogsFieldsLeaveAKeptTextAlone) {
  void* layer = keep(DOC_CreateNewLayer(3, 3));
  static_cast<ElsData*>(layer)->permissions = 1u << 16;
  // The pointer is held, not a copy, so any later write into the storage behind it would show in
  // the last comparison.
  const char* kept = dlg_RightsText(layer);
  HWND dialog = open();
  ASSERT_NE(dialog, nullptr);
  // The rights change before the dialog is filled. If dlg_ShowRights wrote into the kept storage,
  // the kept text would turn from "Lesen" into "Ändern   Druck".
  static_cast<ElsData*>(layer)->permissions = (1u << 17) | (1u << 20);
  dlg_ShowRights(dialog, layer, kEdit1);
  dlg_ShowFileSize(dialog, layer, kNote);
  EXPECT_EQ(text(dialog, kEdit1), "Ändern   Druck");
  // The layer was given no file, so its size field shows message 2569 instead of a number.
  EXPECT_EQ(text(dialog, kNote), message(2569));
  EXPECT_STREQ(kept, "Lesen");
  DestroyWindow(dialog);
}

TEST_F(InfoTextTest, WorstCaseStaysWithinTheStatedRoom) {
  void* document = keep(DOC_CreateNewDocument());
  FileRecord file{};
  // Directory and name each fill their field but for the terminating zero, which makes the path as
  // long as the record can hold.
  std::string dir(FILE_RECORD_DIR_SIZE - 1, 'd');
  std::string name(FLR_NAME_SIZE - 1, 'n');
  std::snprintf(file.directory, sizeof file.directory, "%s", dir.c_str());
  std::snprintf(file.fileName, sizeof file.fileName, "%s", name.c_str());
  TSL_SetProperty(document, 112, reinterpret_cast<intptr_t>(&file));
  TSL_SetProperty(document, 106, 7);
  // Exactly the room the header states, after 100 bytes already held.
  std::vector<char> buffer(100 + DLG_INFO_TEXT_MOST + 1, '\0');
  // The remaining bytes stay zero, so the string ends at index 100 and the new text is appended
  // from there.
  std::fill(buffer.begin(), buffer.begin() + 100, 'x');
  const int32_t n = DLG_GetInfoText(document, buffer.data(), 1);
  // More than 100 proves that something was appended; the upper bound leaves the last byte of the
  // buffer for the terminating zero.
  EXPECT_GT(n, 100);
  EXPECT_LE(n, 100 + DLG_INFO_TEXT_MOST);
}

// ---- The contents window ----

struct Workspace {
  // Documents: for each, its pages; a page its layer count. A document of
  // one page lists its layers directly.
  std::vector<std::vector<int>> documents;
  std::vector<std::vector<int32_t>> commands;  // d, p, l, code
  // statusProc answers this status and the colour below for every line that exists. A test that
  // needs lines to differ passes their words with DLG_CONTENTS_STATUS instead.
  uint32_t status = 0;
  int32_t colour = 2;
};
Workspace g_ws;

// Decides which triples the test's main program knows. Documents and pages count from 1; 0 stands
// for the level itself. With {{2}, {1, 3}}, (1,0,2) exists but (1,1,0) does not, since a one-page
// document has no page lines; (2,2,3) exists but (2,0,1) does not, since a document of several
// pages keeps its layers below its pages.
bool exists(int32_t d, int32_t p, int32_t l) {
  if (d == 0) return p == 0 && l == 0;
  if (d < 0 || d > static_cast<int32_t>(g_ws.documents.size())) return false;
  const auto& pages = g_ws.documents[static_cast<size_t>(d - 1)];
  if (pages.size() == 1) return p == 0 && l >= 0 && l <= pages[0];
  if (p == 0) return l == 0;
  if (p < 0 || p > static_cast<int32_t>(pages.size())) return false;
  return l >= 0 && l <= pages[static_cast<size_t>(p - 1)];
}

// An answer of 0 means that there is no such line, which is how the window's walks find the end of
// a level. Line text and note carry the triple and are cut to the sizes given.
int32_t dataProc(int32_t d, int32_t p, int32_t l, char* text, int32_t size, char* note, int32_t noteSize) {
  if (!exists(d, p, l)) return 0;
  std::snprintf(text, static_cast<size_t>(size), "line %d.%d.%d", d, p, l);
  std::snprintf(note, static_cast<size_t>(noteSize), "note %d.%d.%d", d, p, l);
  return 1;
}
// The two words are written only for a line that exists; otherwise they are left alone and the
// answer is 0.
int32_t statusProc(int32_t d, int32_t p, int32_t l, uint32_t* words) {
  if (!exists(d, p, l)) return 0;
  words[0] = g_ws.status;
  words[1] = static_cast<uint32_t>(g_ws.colour);
  return 1;
}
// Records each command and answers 0 to all of them, the questions 24, 26 and 27 included, so the
// window takes cut, copy and paste as not possible.
int32_t commandProc(int32_t d, int32_t p, int32_t l, int32_t code, intptr_t) {
  g_ws.commands.push_back({d, p, l, code});
  return 0;
}

// Connects the window to the three callbacks above, starting with no documents, so a test fills
// g_ws.documents before it shows the window. Tests that swap callbacks need no clean-up of their
// own, because TearDown withdraws whichever are set.
class ContentsTest : public DialogsTest {
 protected:
  static int mid2() { return 16 * 2 + 7; }
  void SetUp() override {
    DialogsTest::SetUp();
    g_ws = Workspace{};
    COM_InitImgInterface(dataProc, statusProc, commandProc, nullptr, nullptr);
  }
  void TearDown() override {
    // The window goes first, while the callbacks and the workspace still stand, so that anything
    // it asks or sends on its way down is still answered.
    DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_DESTROY, 0);
    COM_InitImgInterface(nullptr, nullptr, nullptr, nullptr, nullptr);
    g_ws = Workspace{};
    DialogsTest::TearDown();
  }
  // A snapshot by value: it does not follow the window, so tests call it again after each message
  // they send.
  DlgContentsView view() {
    DlgContentsView v{};
    EXPECT_EQ(dlg_ContentsGetView(&v), 0);
    return v;
  }
};

TEST_F(ContentsTest, NotificationsWithoutAWindow) {
  EXPECT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOWN, 0), -1);
  for (int code : {-10, -8, -7, -5, -4, -3, -2, -1}) EXPECT_EQ(DLG_ContentsNotify(0, 0, 0, code, 0), -1) << code;
  // The colour table does not depend on a window, so this code answers 1 where the window codes
  // before it answer -1.
  EXPECT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_COLOURS, 0), 1);
  EXPECT_EQ(DLG_ContentsNotify(0, 0, 0, -12, 0), 0);
  EXPECT_EQ(DLG_ContentsNotify(0, 0, 0, 0, 0), 0);
}

TEST_F(ContentsTest, ShownHiddenMinimisedAndThePanes) {
  ASSERT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOW, 0), 0);
  EXPECT_EQ(COM_GetContentsWnd(), dlg_ContentsPane(0));
  // Without data the answer gives the window's state: -1 for no window, 0 hidden, 1 minimised, 2
  // shown. With data it says whether the given window is one of the four panes, 1 or 0.
  EXPECT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOWN, 0), 2);
  for (int i = 0; i < 4; ++i) {
    HWND pane = dlg_ContentsPane(i);
    // The data is the address of a window handle, not the handle itself.
    EXPECT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOWN, reinterpret_cast<intptr_t>(&pane)), 1) << i;
  }
  HWND other = frame_;
  EXPECT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOWN, reinterpret_cast<intptr_t>(&other)), 0);
  ShowWindow(dlg_ContentsPane(0), SW_MINIMIZE);
  EXPECT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOWN, 0), 1);
  EXPECT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_HIDE, 0), 0);
  EXPECT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOWN, 0), 0);
  // Two entries at least, so that the first and the last are different commands: code 21 from
  // showing the window and code 20 from hiding it. Others may lie between them.
  ASSERT_GE(g_ws.commands.size(), 2u);
  EXPECT_EQ(g_ws.commands.front()[3], 21);
  EXPECT_EQ(g_ws.commands.back()[3], 20);
}

TEST_F(ContentsTest, AWindowTakenDownWithItsOwnerIsMadeAgain) {
  ASSERT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOW, 0), 0);
  DestroyWindow(dlg_ContentsPane(0));  // as its owner's end takes it down
  // The destroyed window must be forgotten. The state then reads -1 (no window) and not 0
  // (hidden), and the next show makes a new window instead of using a dead handle.
  EXPECT_EQ(dlg_ContentsPane(0), nullptr);
  EXPECT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOWN, 0), -1);
  ASSERT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOW, 0), 0);
  EXPECT_NE(dlg_ContentsPane(0), nullptr);
}

TEST_F(ContentsTest, AMainProgramThatAnswersEveryLineEndsTheWalks) {
  // Every triple exists: the walks stop at their bound.
  COM_InitImgInterface(
      [](int32_t, int32_t, int32_t, char* t, int32_t, char* n, int32_t) -> int32_t {
        t[0] = n[0] = '\0';
        return 1;
      },
      [](int32_t, int32_t, int32_t, uint32_t*) -> int32_t { return 1; }, commandProc, nullptr, nullptr);
  ASSERT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOW, 0), 0);
  EXPECT_EQ(view().entries, 2048);
  EXPECT_EQ(view().incomplete, 1);
  // With all three numbers 0 the status walk covers everything, and it too has to end although the
  // callback never reports a failure.
  EXPECT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_STATUS, 0), 0);
}

TEST_F(ContentsTest, TableWalksDocumentsPagesAndLayers) {
  g_ws.documents = {{2}, {1, 3}};
  ASSERT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOW, 0), 0);
  const DlgContentsView v = view();
  // Root, doc 1 and its two layers, doc 2, page 1 and its layer, page 2 and
  // its three layers.
  EXPECT_EQ(v.entries, 1 + 3 + 1 + 2 + 4);
  EXPECT_EQ(v.listed, v.entries);
  int32_t t[3] = {};
  uint32_t flags = 0;
  // Entry 2 is the first layer of document 1, (1, 0, 1): the document has one page, so its layers
  // carry page number 0.
  ASSERT_EQ(dlg_ContentsEntry(2, t, &flags, nullptr, nullptr), 1);
  EXPECT_EQ(t[0], 1);
  EXPECT_EQ(t[1], 0);
  EXPECT_EQ(t[2], 1);
  EXPECT_TRUE(flags & 0x002) << "a later layer of the same document follows";
  EXPECT_TRUE(flags & 0x008) << "a later document follows";
  ASSERT_EQ(dlg_ContentsEntry(1, t, &flags, nullptr, nullptr), 1);
  EXPECT_TRUE(flags & 0x010) << "the document has children";
}

TEST_F(ContentsTest, PaneLayoutAndPageSize) {
  ASSERT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOW, 0), 0);
  HWND main = dlg_ContentsPane(0);
  RECT c{};
  GetClientRect(main, &c);
  RECT tree{};
  GetWindowRect(dlg_ContentsPane(1), &tree);
  // The integer division rounds the space left after 72 pixels down to whole lines of 16. A client
  // height of 400 gives 328 / 16 = 20 lines, so 320 + 2 = 322.
  EXPECT_EQ(tree.bottom - tree.top, (c.bottom - 72) / 16 * 16 + 2);
  RECT inner{};
  GetClientRect(dlg_ContentsPane(1), &inner);
  EXPECT_EQ(view().pageSize, inner.bottom / 16);
}

TEST_F(ContentsTest, MoreThan2048LinesMarkTheTableIncomplete) {
  // Root, document and 2100 layers would make 2102 lines, 54 more than the table takes.
  g_ws.documents = {{2100}};
  ASSERT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOW, 0), 0);
  const DlgContentsView v = view();
  EXPECT_EQ(v.entries, 2048);
  EXPECT_EQ(v.incomplete, 1);
}

TEST_F(ContentsTest, KeysMoveTheCursor) {
  g_ws.documents = {{200}};
  ASSERT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOW, 0), 0);
  HWND main = dlg_ContentsPane(0);
  const int page = view().pageSize;
  // These bounds keep the page step below valid: with 202 lines, a page under 100 cannot run into
  // the end of the table.
  ASSERT_GT(page, 1);
  ASSERT_LT(page, 100);
  SendMessage(main, WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(view().current, 1);
  SendMessage(main, WM_KEYDOWN, VK_END, 0);
  EXPECT_EQ(view().current, 201);
  EXPECT_EQ(view().top, 202 - page + 1);
  SendMessage(main, WM_KEYDOWN, VK_HOME, 0);
  EXPECT_EQ(view().current, 0);
  EXPECT_EQ(view().top, 0);
  SendMessage(main, WM_KEYDOWN, VK_NEXT, 0);
  EXPECT_EQ(view().current, page);
  SendMessage(main, WM_KEYDOWN, VK_UP, 0);
  EXPECT_EQ(view().current, page - 1);
}

TEST_F(ContentsTest, KeysBeepWhileTheFrameIsDisabled) {
  g_ws.documents = {{3}};
  ASSERT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOW, 0), 0);
  COM_SetFrameWnd(frame_);
  EnableWindow(frame_, FALSE);
  const int beeps = plat_BeepCount();
  // The key must be refused, not only announced: one beep more, and the cursor still on the root.
  SendMessage(dlg_ContentsPane(0), WM_KEYDOWN, VK_DOWN, 0);
  EXPECT_EQ(plat_BeepCount(), beeps + 1);
  EXPECT_EQ(view().current, 0);
  // The frame window is a program-wide setting that outlives this test, so it is enabled again and
  // withdrawn here.
  EnableWindow(frame_, TRUE);
  COM_SetFrameWnd(nullptr);
}

TEST_F(ContentsTest, ColourTableKeepsThirtyTwoShortNames) {
  // The layout that DLG_CONTENTS_COLOURS reads: an array of name and value pairs ended by a null
  // name.
  struct Pair {
    const char* name;
    uint32_t value;
  };
  std::vector<std::string> names;
  // Both limits are exceeded on purpose: 40 entries against 32 kept, and 50 characters against the
  // 39 that fit with their terminating zero.
  for (int i = 0; i < 40; ++i) names.push_back(std::string(50, static_cast<char>('a' + i % 26)));
  std::vector<Pair> pairs;
  // The pairs point into the strings of names, so names must not change until the notification has
  // been sent.
  for (auto& n : names) pairs.push_back({n.c_str(), 0x123456});
  pairs.push_back({nullptr, 0});
  EXPECT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_COLOURS, reinterpret_cast<intptr_t>(pairs.data())), 1);
  char name[40] = {};
  uint32_t value = 0;
  // The answer is the number of colours held, whichever index is asked. Index 31 is the last kept,
  // and its letter is 'a' + 31 % 26 = 'a' + 5, which is "f".
  EXPECT_EQ(dlg_ContentsColour(31, name, &value), 32);
  EXPECT_EQ(std::string(name), std::string(39, static_cast<char>('a' + 31 % 26)));
  EXPECT_EQ(value, 0x123456u);
  // Without data nothing changes.
  EXPECT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_COLOURS, 0), 1);
  // Null pointers for name and value are accepted when only the count is wanted.
  EXPECT_EQ(dlg_ContentsColour(0, nullptr, nullptr), 32);
}

// The tree pane as drawn: its pixels, the line i covering rows 16i-1 to
// 16i+15 with its middle row 16i+7.
class ContentsPaintTest : public ContentsTest {
 protected:
  // Painting happens as messages are processed, so the queue is run empty before the pixels are
  // taken. Fill g_ws before calling this, as the table is built on showing.
  void shown() {
    ASSERT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOW, 0), 0);
    plat_DriverRunUntilIdle();
    capture();
  }
  // Replaces the stored pixels with the pane's present ones, row by row from the top. It must be
  // repeated after each change, and an earlier picture has to be copied first if it is still
  // needed.
  void capture() {
    HWND tree = dlg_ContentsPane(1);
    RECT c{};
    GetClientRect(tree, &c);
    width_ = c.right;
    height_ = c.bottom;
    pixels_.assign(static_cast<size_t>(width_ * height_), 0);
    ASSERT_EQ(plat_DriverCapturePixels(tree, pixels_.data(), width_, height_), 0);
  }
  // Gives a pixel as 0xRRGGBB. There is no range check, so x and y must lie within the captured
  // client area.
  uint32_t at(int x, int y) const { return pixels_[static_cast<size_t>(y * width_ + x)]; }
  static int mid(int line) { return 16 * line + 7; }
  // Looks for a pixel whose two lower bytes, green and blue, are both below 0x60. Red is not
  // looked at, so pure red, 0xFF0000, counts as dark too. The right and bottom edges are clipped
  // to the pane.
  bool anyDark(int x0, int x1, int y0, int y1) const {
    for (int y = std::max(y0, 0); y <= y1 && y < height_; ++y)
      for (int x = x0; x <= x1 && x < width_; ++x)
        if ((at(x, y) & 0xFF) < 0x60 && ((at(x, y) >> 8) & 0xFF) < 0x60) return true;
    return false;
  }
  int width_ = 0, height_ = 0;
  std::vector<uint32_t> pixels_;
};

TEST_F(ContentsPaintTest, LayersOfASinglePageDocumentHangFromX21) {
  // One document of each form: the first has a single page and hangs its layers at x 21, the
  // second has two pages and hangs them one level deeper at x 33.
  g_ws.documents = {{2}, {1, 1}};
  shown();
  // Lines: root, document 1, its layers 1 and 2, document 2, page 1, its
  // layer, page 2, its layer.
  EXPECT_EQ(at(25, mid(2)), 0x000000u) << "the layer's connector starts at x 21";
  EXPECT_EQ(at(21, mid(2) + 4), 0x000000u) << "a later layer follows: down to the line's bottom";
  EXPECT_EQ(at(21, mid(3) + 4), 0xFFFFFFu) << "the last layer's connector ends at its middle";
  EXPECT_EQ(at(25, mid(6)), 0xFFFFFFu) << "a page's layer starts at x 33";
  EXPECT_EQ(at(36, mid(6)), 0x000000u);
  EXPECT_EQ(at(9, mid(2)), 0x000000u) << "a later document follows";
}

TEST_F(ContentsPaintTest, TheVisibilityIconFollowsTheHiddenState) {
  g_ws.documents = {{2}};
  shown();
  // A copy, because capture() below overwrites pixels_.
  const std::vector<uint32_t> before = pixels_;
  // commandProc only records, so the hidden state that statusProc is to report has to be set
  // before the click.
  g_ws.status = 0x004;  // the main program hides what it is asked to
  SendMessage(dlg_ContentsPane(1), WM_LBUTTONDOWN, 0, MAKELPARAM(62, mid(2)));
  plat_DriverRunUntilIdle();
  capture();
  int differ = 0;
  // Compares rows 31 to 46 and columns 58 to 73, the cell of the icon that was clicked at x 62.
  for (int y = 16 * 2 - 1; y < 16 * 2 + 15; ++y)
    for (int x = 58; x < 74; ++x) differ += at(x, y) != before[static_cast<size_t>(y * width_ + x)];
  EXPECT_GT(differ, 0);
}

TEST_F(ContentsPaintTest, DefaultAndMonochromeBoxesAndColouredOnes) {
  g_ws.documents = {{0}, {0}, {0}};
  struct Pair {
    const char* name;
    uint32_t value;
  };
  // The status callback answers colour index 2 + document - 2: documents
  // 1, 2, 3 take the colours 0, 1 and 4 of this test's table.
  g_ws.colour = 0;
  shown();
  // Words passed as data are taken for the line named, without asking the status callback. The
  // first is the status, the second the colour index.
  uint32_t words[2] = {0, 0};
  DLG_ContentsNotify(1, 0, 0, DLG_CONTENTS_STATUS, reinterpret_cast<intptr_t>(words));
  words[1] = 1;
  DLG_ContentsNotify(2, 0, 0, DLG_CONTENTS_STATUS, reinterpret_cast<intptr_t>(words));
  words[1] = 4;
  DLG_ContentsNotify(3, 0, 0, DLG_CONTENTS_STATUS, reinterpret_cast<intptr_t>(words));
  plat_DriverRunUntilIdle();
  capture();
  for (int line : {1, 2}) {
    // Indexes 0 and 1 are drawn as a white box with a black frame and a letter in it, unlike index
    // 4, which is filled with its colour.
    EXPECT_EQ(at(91, 16 * line + 1), 0x000000u) << "framed black, line " << line;
    EXPECT_EQ(at(93, 16 * line + 3), 0xFFFFFFu) << "white inside, line " << line;
    EXPECT_TRUE(anyDark(94, 102, 16 * line + 3, 16 * line + 12)) << "the letter, line " << line;
  }
  EXPECT_EQ(at(98, mid(3)), 0xFF0000u) << "index 4 is red";
  EXPECT_FALSE(anyDark(86, 106, 0, 14)) << "the root line has no colour box";
}

TEST_F(ContentsPaintTest, IncompleteLineAfterTheLast) {
  g_ws.documents = {{2100}};
  shown();
  SendMessage(dlg_ContentsPane(0), WM_KEYDOWN, VK_END, 0);
  plat_DriverRunUntilIdle();
  capture();
  const DlgContentsView v = view();
  ASSERT_EQ(v.current, 2047);
  // Also the number of table lines on view. With 20 rows a page the top is 2048 - 20 + 1 = 2029,
  // so 19 lines are shown and the notice is looked for in row 19, at y 304 to 318.
  const int after = v.listed - v.top;  // the first line past the table
  ASSERT_LE(after, v.pageSize);
  EXPECT_TRUE(anyDark(110, 400, 16 * after, 16 * after + 14)) << "message 962 after line 2048";
}

TEST_F(ContentsTest, StoredRectangleOnAndOffTheDesktop) {
  auto* prefs = static_cast<WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0));
  ASSERT_NE(prefs, nullptr);
  const RECT desk{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  struct Case {
    MplRect stored;  // left, right, top, bottom
    // The first rectangle lies wholly on the desktop, the next two beside it. The last still
    // overlaps the bottom 10 rows and is not used either, so touching the desktop is not enough.
    bool used;
  } cases[] = {{{100, 400, 50, 350}, true},
               {{desk.right + 10, desk.right + 300, 50, 300}, false},
               {{-400, -100, 50, 300}, false},
               {{100, 400, desk.bottom - 10, desk.bottom + 200}, false}};
  for (const Case& c : cases) {
    prefs->contentsWindowRect = c.stored;
    ASSERT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOW, 0), 0);
    RECT r{};
    GetWindowRect(dlg_ContentsPane(0), &r);
    // The stored rectangle and RECT order their fields differently, hence the comparison one by
    // one. For an unused rectangle the test asks only that the window is somewhere else.
    const bool same = r.left == c.stored.x0 && r.right == c.stored.x1 && r.top == c.stored.y0 && r.bottom == c.stored.y1;
    EXPECT_EQ(same, c.used) << c.stored.x0 << "," << c.stored.y0 << " got " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    // The window is destroyed in each round so that the next show makes a new one and reads the
    // rectangle just stored.
    DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_DESTROY, 0);
  }
}

TEST_F(ContentsTest, ScrollBarRequestsMoveTheCursor) {
  g_ws.documents = {{200}};
  ASSERT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOW, 0), 0);
  HWND tree = dlg_ContentsPane(1);
  const int page = view().pageSize;
  SendMessage(tree, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(view().current, 1);
  EXPECT_EQ(view().top, 1) << "from the bar the top moves too";
  EXPECT_EQ(GetScrollPos(tree, SB_VERT), 1) << "the box follows the current line";
  SendMessage(tree, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(view().current, 201);
  // The same last position as with the End key, with one row free below the last line.
  EXPECT_EQ(view().top, 202 - page + 1);
  SendMessage(tree, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(view().current, 0);
  SendMessage(tree, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 50), 0);
  EXPECT_EQ(view().current, 50);
  EXPECT_EQ(GetScrollPos(tree, SB_VERT), 50);
  SendMessage(tree, WM_VSCROLL, SB_LINEUP, 0);
  EXPECT_EQ(view().current, 49);
}

TEST_F(ContentsTest, TheBarsArrowsMoveTheCursorAndAnUnneededBarIsDisabled) {
  // 200 layers make 202 lines, more than a page. Two layers make 4 lines, which fit, so the bar is
  // disabled and a click on its arrow must leave the cursor on the root.
  for (int layers : {200, 2}) {
    g_ws.documents = {{layers}};
    ASSERT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOW, 0), 0);
    HWND tree = dlg_ContentsPane(1);
    plat_DriverRunUntilIdle();
    // The bar lies outside the client area, so the click below is aimed half a bar's width to the
    // right of the client's edge.
    RECT client{};
    GetClientRect(tree, &client);
    EXPECT_EQ(plat_IsScrollBarEnabled(tree, SB_VERT), layers == 200 ? TRUE : FALSE);
    // The down arrow at the bottom of the bar beside the client area.
    ASSERT_TRUE(plat_DriverClick(tree, client.right + GetSystemMetrics(SM_CXVSCROLL) / 2, client.bottom - 4, 0));
    plat_DriverRunUntilIdle();
    EXPECT_EQ(view().current, layers == 200 ? 1 : 0) << layers;
    DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_DESTROY, 0);
  }
}

TEST_F(ContentsTest, ClicksSendCommandsAndBelowTheLastLineNothingHappens) {
  g_ws.documents = {{2}};
  ASSERT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOW, 0), 0);
  HWND tree = dlg_ContentsPane(1);
  // Showing the window has already sent commands of its own; they are dropped so that only those
  // caused by the click are compared.
  g_ws.commands.clear();
  // The visibility icon of layer 1 (line 2): hide (code 2).
  SendMessage(tree, WM_LBUTTONDOWN, 0, MAKELPARAM(62, mid2()));
  // Only the hide and the menus' questions (24, 26, 27) are sent.
  std::vector<std::vector<int32_t>> sent;
  for (const auto& c : g_ws.commands)
    if (c[3] != 24 && c[3] != 26 && c[3] != 27) sent.push_back(c);
  EXPECT_EQ(sent, (std::vector<std::vector<int32_t>>{{1, 0, 1, 2}}));
  EXPECT_EQ(view().current, 2);
  // Kept as a copy, so that a change of the tip by the next two messages would show.
  const std::string tip = dlg_ContentsTip();
  SendMessage(tree, WM_MOUSEMOVE, 0, MAKELPARAM(120, 16 * 10 + 4));
  SendMessage(tree, WM_LBUTTONDOWN, 0, MAKELPARAM(120, 16 * 10 + 4));
  EXPECT_EQ(view().current, 2);
  EXPECT_EQ(std::string(dlg_ContentsTip()), tip);
}

TEST_F(ContentsTest, StatusWalkAndTexts) {
  g_ws.documents = {{2}};
  ASSERT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOW, 0), 0);
  // Changed after the window has read its lines: the new values arrive only with the status
  // notification that follows.
  g_ws.status = 0x004;
  g_ws.colour = 5;
  EXPECT_EQ(DLG_ContentsNotify(1, 0, 0, DLG_CONTENTS_STATUS, 0), 0);
  uint32_t status = 0;
  int32_t colour = 0;
  // Entry 3 is layer 2, yet the notification named the document with page and layer 0, so it
  // reaches the layers below as well.
  ASSERT_EQ(dlg_ContentsEntry(3, nullptr, nullptr, &status, &colour), 1);
  EXPECT_EQ(status, 0x004u);
  EXPECT_EQ(colour, 5);
  const uint32_t words[2] = {0x400, 7};
  // With data the values given are stored as they are, although the callback would still answer
  // 0x004 and 5.
  EXPECT_EQ(DLG_ContentsNotify(1, 0, 2, DLG_CONTENTS_STATUS, reinterpret_cast<intptr_t>(words)), 0);
  ASSERT_EQ(dlg_ContentsEntry(3, nullptr, nullptr, &status, &colour), 1);
  EXPECT_EQ(status, 0x400u);
  EXPECT_EQ(colour, 7);
  std::string longText(300, 'x');
  EXPECT_EQ(DLG_ContentsNotify(1, 0, 1, DLG_CONTENTS_LINE_TEXT, reinterpret_cast<intptr_t>(longText.c_str())), 0);
}

std::vector<std::vector<int32_t>> g_asked;
// Notes each triple asked for, failures included, and then answers like statusProc, so the exact
// course of a walk can be compared.
int32_t recordingStatus(int32_t d, int32_t p, int32_t l, uint32_t* words) {
  g_asked.push_back({d, p, l});
  return statusProc(d, p, l, words);
}

TEST_F(ContentsTest, StatusWalkStopsAtTheFirstFailures) {
  g_ws.documents = {{2}};
  ASSERT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOW, 0), 0);
  // Swapped in after the window is shown, so that building the table leaves no entries in g_asked.
  COM_InitImgInterface(dataProc, recordingStatus, commandProc, nullptr, nullptr);
  using T = std::vector<std::vector<int32_t>>;
  g_asked.clear();
  EXPECT_EQ(DLG_ContentsNotify(1, 0, 0, DLG_CONTENTS_STATUS, 0), 0);
  // Layers of page 0 up to the first failure; page 1 fails at once.
  EXPECT_EQ(g_asked, (T{{1, 0, 0}, {1, 0, 1}, {1, 0, 2}, {1, 0, 3}, {1, 1, 0}}));
  g_asked.clear();
  EXPECT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_STATUS, 0), 0);
  // A 0 stands for all numbers of its level, each counted up to its first failure. (0,0,1) ends
  // the root's layers and (0,1,0) its pages; document 1 runs until (1,0,3) and (1,1,0) fail, and
  // (2,0,0) ends the walk.
  EXPECT_EQ(g_asked, (T{{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {1, 0, 1}, {1, 0, 2}, {1, 0, 3}, {1, 1, 0}, {2, 0, 0}}));
  g_asked.clear();
  EXPECT_EQ(DLG_ContentsNotify(1, 0, 2, DLG_CONTENTS_STATUS, 0), 0);
  // The layer is fixed at 2 while the page, given as 0, still counts up: (1,0,2) succeeds, and
  // (1,1,2) fails and ends it.
  EXPECT_EQ(g_asked, (T{{1, 0, 2}, {1, 1, 2}})) << "a number given names that one only";
}

TEST_F(ContentsTest, TipsByColumn) {
  g_ws.documents = {{2}};
  // Set before the window is shown, so that the lines hold this status from the start.
  g_ws.status = 0x002;
  ASSERT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOW, 0), 0);
  HWND tree = dlg_ContentsPane(1);
  struct Case {
    // y picks the line and x the column: 4 is the root, 20 is document 1 and 36 is its first
    // layer, which is tried in three columns.
    int x, y;
    uint32_t msgid;
  } cases[] = {{120, 20, 943}, {95, 20, 964}, {5, 4, 935}, {80, 36, 956}, {60, 36, 957}, {40, 36, 950}};
  for (const Case& c : cases) {
    SendMessage(tree, WM_MOUSEMOVE, 0, MAKELPARAM(c.x, c.y));
    EXPECT_EQ(std::string(dlg_ContentsTip()), message(c.msgid)) << c.x << "," << c.y;
  }
}

// A command callback that resets the window while it runs, as the main
// program does while it carries out an insert.
int g_rebuilds = 0;
int32_t resettingCommand(int32_t d, int32_t p, int32_t l, int32_t code, intptr_t data) {
  commandProc(d, p, l, code, data);
  if (code == 4) DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_RESET, 0);
  return 0;
}
// Each rebuild asks for the root line, so counting that one triple counts the rebuilds.
int32_t countingData(int32_t d, int32_t p, int32_t l, char* text, int32_t size, char* note, int32_t noteSize) {
  if (d == 0 && p == 0 && l == 0) ++g_rebuilds;
  return dataProc(d, p, l, text, size, note, noteSize);
}

// The command codes in the order sent, without 24, 26 and 27, which the window asks for its menus.
std::vector<int32_t> codesSent() {
  std::vector<int32_t> out;
  for (const auto& c : g_ws.commands)
    if (c[3] != 24 && c[3] != 26 && c[3] != 27) out.push_back(c[3]);
  return out;
}

TEST_F(ContentsTest, CollapsingHidesAndARebuildOpensEverythingAgain) {
  g_ws.documents = {{2, 3}, {1}};
  ASSERT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOW, 0), 0);
  HWND main = dlg_ContentsPane(0);
  EXPECT_EQ(view().listed, 1 + 1 + 2 + 1 + 3 + 1 + 1 + 1);  // root, doc, pages and layers, doc 2 and its layer
  // Page 1 (line 2) collapsed, then document 1 (line 1).
  SendMessage(main, WM_KEYDOWN, VK_DOWN, 0);
  SendMessage(main, WM_KEYDOWN, VK_DOWN, 0);
  SendMessage(main, WM_KEYDOWN, VK_RETURN, 0);
  // Collapsing page 1 takes its two layers off the list, 11 - 2 = 9; the page's own line stays.
  EXPECT_EQ(view().listed, 11 - 2);
  SendMessage(main, WM_KEYDOWN, VK_UP, 0);
  SendMessage(main, WM_CHAR, '-', 0);
  // What remains is the root, document 1, document 2 and its layer.
  EXPECT_EQ(view().listed, 4);
  const int beeps = plat_BeepCount();
  SendMessage(main, WM_CHAR, '-', 0);
  EXPECT_EQ(plat_BeepCount(), beeps + 1) << "already collapsed";
  SendMessage(main, WM_CHAR, '+', 0);
  // Opening document 1 brings back its 7 lines less the two layers of page 1: 4 + 5 = 9.
  EXPECT_EQ(view().listed, 11 - 2) << "page 1 keeps its state";
  DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_RESET, 0);
  // The reset reads the table anew and forgets what was collapsed, so page 1 is open again as
  // well.
  EXPECT_EQ(view().listed, 11);
}

TEST_F(ContentsTest, MenuCommandsOnTheCurrentLine) {
  g_ws.documents = {{1, 2}, {1}};
  ASSERT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOW, 0), 0);
  HWND main = dlg_ContentsPane(0);
  HMENU menu = GetMenu(main);
  ASSERT_NE(menu, nullptr);
  char t[128] = {};
  // Lines: 0 root, 1 doc 1, 2 page 1, 3 its layer, 4 page 2, 5 and 6 its
  // layers, 7 doc 2, 8 its layer.
  struct Case {
    int line;
    UINT command;
    std::vector<int32_t> sent;  // codes passed on, questions left out
  } cases[] = {
      {1, 6111, {}},    // move up on document 1: not passed
      {2, 6111, {}},    // nor on page 1
      {3, 6111, {8}},   // layer 1 moves
      {4, 6111, {8}},   // page 2 moves up
      {4, 6112, {}},    // nor down: no later page
      {5, 6112, {8}},   // layer 1 of page 2 moves down
      {6, 6112, {}},    // its last layer does not
      {1, 6110, {3}},   // delete (close) a document
      {0, 6106, {4}},   // insert new on the root
      {0, 6110, {}},    // no delete on the root
      {3, 6114, {12}},  // copy
  };
  for (const Case& c : cases) {
    SendMessage(main, WM_KEYDOWN, VK_HOME, 0);
    // The line is reached by keys from the top, and the commands are cleared afterwards, since
    // only those of the menu command count. That command is sent directly and so does not depend
    // on its item being enabled: copy is passed on as code 12 although its item is grayed.
    for (int i = 0; i < c.line; ++i) SendMessage(main, WM_KEYDOWN, VK_DOWN, 0);
    g_ws.commands.clear();
    SendMessage(main, WM_COMMAND, c.command, 0);
    EXPECT_EQ(codesSent(), c.sent) << "line " << c.line << " command " << c.command;
  }
  // The delete item's text follows the line's kind.
  SendMessage(main, WM_KEYDOWN, VK_HOME, 0);
  SendMessage(main, WM_KEYDOWN, VK_DOWN, 0);
  GetMenuString(menu, 6110, t, sizeof t, MF_BYCOMMAND);
  EXPECT_EQ(std::string(t), message(974));
  SendMessage(main, WM_KEYDOWN, VK_DOWN, 0);
  GetMenuString(menu, 6110, t, sizeof t, MF_BYCOMMAND);
  EXPECT_EQ(std::string(t), message(973));
  // The callbacks answer 0 to the questions: cut, copy and paste are grayed.
  for (UINT id : {6113u, 6114u, 6115u}) EXPECT_TRUE(GetMenuState(menu, id, MF_BYCOMMAND) & MF_GRAYED) << id;
}

TEST_F(ContentsTest, RightClicksOpenTheItemAndEditPopUps) {
  g_ws.documents = {{2}};
  ASSERT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOW, 0), 0);
  HWND tree = dlg_ContentsPane(1);
  struct Case {
    int x;
    UINT pick;  // an item of the pop-up the column opens
    std::vector<int32_t> sent;
  } cases[] = {{120, 6106, {4}},   // the text column: the Edit pop-up's insert
               {120, 6113, {}},    // its cut, grayed: the callback answers 0 to "can cut?"
               {40, 6102, {2}}};   // left of the colour box: the Item pop-up's hide
  for (const Case& c : cases) {
    g_ws.commands.clear();
    // The choice is scripted before the click, because the pop-up that the click opens needs it
    // ready.
    plat_ScriptMenuPick(c.pick);
    SendMessage(tree, WM_RBUTTONDOWN, 0, MAKELPARAM(c.x, 16 * 2 + 4));
    plat_DriverRunUntilIdle();
    EXPECT_EQ(view().current, 2);
    EXPECT_EQ(codesSent(), c.sent) << c.x << " " << c.pick;
  }
}

TEST_F(ContentsTest, PointAtEscapeAndHelp) {
  g_ws.documents = {{1, 3}, {2}};
  ASSERT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOW, 0), 0);
  HWND main = dlg_ContentsPane(0);
  // Lines: 0 root, 1 doc 1, 2 page 1, 3 its layer, 4 page 2, 5-7 its
  // layers, 8 doc 2, 9 and 10 its layers.
  EXPECT_EQ(DLG_ContentsNotify(1, 2, 2, DLG_CONTENTS_POINT_AT, 0), 1);
  EXPECT_EQ(view().current, 6);
  EXPECT_EQ(DLG_ContentsNotify(2, 0, 2, DLG_CONTENTS_POINT_AT, 0), 1);
  EXPECT_EQ(view().current, 10);
  // F1 shows the window's topic; Shift+F1 enters help mode, where a menu
  // command shows its own topic instead of running.
  SendMessage(main, WM_KEYDOWN, VK_F1, 0);
  UINT command = 0;
  uintptr_t topic = 0;
  ASSERT_NE(plat_LastWinHelp(0, &command, &topic), nullptr);
  EXPECT_EQ(topic, 1118u);
  // The mode is set directly here instead of through the keys.
  COM_SetHelpMode(1, 0);
  g_ws.commands.clear();
  SendMessage(main, WM_COMMAND, 6106, 0);
  EXPECT_TRUE(codesSent().empty());
  plat_LastWinHelp(0, &command, &topic);
  EXPECT_EQ(topic, 1320u);
  // Help mode lasts for one command; the next one would run as usual.
  EXPECT_EQ(COM_GetHelpMode(), 0);
  // Escape hides the window.
  SendMessage(main, WM_CHAR, 0x1B, 0);
  // Hidden, not destroyed: the answer is 0 and not -1.
  EXPECT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOWN, 0), 0);
}

TEST_F(ContentsTest, AResetDuringAnInsertLeavesNoSecondRebuild) {
  g_ws.documents = {{2}};
  COM_InitImgInterface(countingData, statusProc, resettingCommand, nullptr, nullptr);
  ASSERT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOW, 0), 0);
  // Showing the window has already built the table once, so the count starts again here.
  g_rebuilds = 0;
  SendMessage(dlg_ContentsPane(0), WM_COMMAND, 6106, 0);
  // The reset inside the callback has done the rebuild, and the window must not add its own once
  // the command returns.
  EXPECT_EQ(g_rebuilds, 1);
  g_rebuilds = 0;
  SendMessage(dlg_ContentsPane(0), WM_COMMAND, 6107, 0);  // import: no reset from the main program
  EXPECT_EQ(g_rebuilds, 1) << "the window rebuilds itself after the command";
}

TEST_F(ContentsTest, AColourForThreeMarkedLinesButNeverTheRoot) {
  g_ws.documents = {{3}};
  ASSERT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOW, 0), 0);
  HWND tree = dlg_ContentsPane(1);
  // The root, then lines 2, 3 and 4 added with Ctrl held.
  SendMessage(tree, WM_LBUTTONDOWN, 0, MAKELPARAM(120, 4));
  // Ctrl adds each line to the marks and keeps those already set, so the root stays marked along
  // with the three layers.
  for (int line : {2, 3, 4}) SendMessage(tree, WM_LBUTTONDOWN, MK_CONTROL, MAKELPARAM(120, 16 * line + 4));
  g_ws.commands.clear();
  SendMessage(dlg_ContentsPane(0), WM_COMMAND, 6200 + 4, 0);
  std::vector<std::vector<int32_t>> coloured;
  // The window sends one code 23 for each marked line. The root is marked too and must be missing
  // from the result.
  for (const auto& c : g_ws.commands)
    if (c[3] == 23) coloured.push_back({c[0], c[1], c[2]});
  EXPECT_EQ(coloured, (std::vector<std::vector<int32_t>>{{1, 0, 1}, {1, 0, 2}, {1, 0, 3}}));
}

TEST_F(ContentsTest, WithoutCallbacksTheTableHoldsNothing) {
  COM_InitImgInterface(nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOW, 0), 0);
  // Not even the root is listed, since it too comes from the data callback; the window itself
  // still opens.
  EXPECT_EQ(view().entries, 0);
  EXPECT_EQ(DLG_ContentsNotify(0, 0, 0, DLG_CONTENTS_SHOWN, 0), 2);
}

// ---- Splash screen and about box ----

TEST_F(DialogsTest, SplashEndsAfterOneSecondOfItsTimer) {
  // Without a splash window no timer starts and the answer is 0; once the window exists the same
  // call answers 20.
  EXPECT_EQ(DLG_StartSplashTimer(), 0);
  DLG_ShowSplashScreen();
  HWND splash = dlg_SplashWindow();
  ASSERT_NE(splash, nullptr);
  // A second call while the splash is up must keep the window and not make another.
  DLG_ShowSplashScreen();
  EXPECT_EQ(dlg_SplashWindow(), splash);
  RECT c{};
  GetClientRect(splash, &c);
  EXPECT_EQ(c.right, 520);
  EXPECT_EQ(c.bottom, 317);
  EXPECT_TRUE(GetWindowLong(splash, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(GetWindowLong(splash, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  EXPECT_NE(GetActiveWindow(), splash);
  RECT w{};
  GetWindowRect(splash, &w);
  // The 1 is taken off before halving, so integer division rounds down: a width of 520 on a screen
  // of 1024 gives 503 / 2 = 251.
  EXPECT_EQ(w.left, (GetSystemMetrics(SM_CXSCREEN) - (w.right - w.left) - 1) / 2);
  EXPECT_EQ(w.top, (GetSystemMetrics(SM_CYSCREEN) - (w.bottom - w.top) - 1) / 2);
  EXPECT_EQ(DLG_StartSplashTimer(), 20);
  // The test moves the clock itself, so nothing waits, and the limit can be checked to the
  // millisecond: still there after 999, gone after 1000.
  plat_AdvanceClock(999);
  EXPECT_EQ(dlg_SplashWindow(), splash);
  plat_AdvanceClock(1);
  EXPECT_EQ(dlg_SplashWindow(), nullptr);
  // The window must really be destroyed, not merely forgotten by dlg_SplashWindow.
  EXPECT_FALSE(IsWindow(splash));
}

// The splash as drawn equals the bitmap resource as ImageMagick reads it,
// except where the version line is written.
TEST_F(DialogsTest, SplashShowsItsBitmapAndTheVersion) {
  HMODULE module = DLG_GetInstance();
  HRSRC found = FindResource(module, "SPLASH_BMP", RT_BITMAP);
  ASSERT_NE(found, nullptr);
  const DWORD size = SizeofResource(module, found);
  const auto* dib = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
  ASSERT_NE(dib, nullptr);
  // The resource holds the bitmap without its file header: put one back.
  const std::string path = dir_ / "splash.bmp";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The pixels begin after the 14-byte file header, the 40-byte information header and 256
    // palette entries of 4 bytes: 1078.
    const uint32_t fileSize = 14 + size, offset = 14 + 40 + 256 * 4;
    // The numbers are stored low byte first. The offset 1078 is 0x436, bytes 0x36 and 0x04, so its
    // two upper bytes can be written as 0.
    const uint8_t header[14] = {'B', 'M', uint8_t(fileSize), uint8_t(fileSize >> 8), uint8_t(fileSize >> 16),
                                uint8_t(fileSize >> 24), 0, 0, 0, 0, uint8_t(offset), uint8_t(offset >> 8), 0, 0};
    std::fwrite(header, 1, sizeof header, f);
    std::fwrite(dib, 1, size, f);
    std::fclose(f);
  }
  const ToolResult identify = runTool({"/usr/bin/identify", "-format", "%w %h %[bit-depth] %k", path});
  ASSERT_EQ(identify.status, 0);
  // Only width, height and depth are fixed. The number of colours that follows in the output is
  // cut off by comparing just the first ten characters.
  EXPECT_EQ(identify.out.substr(0, 10), "520 317 8 ");
  const ToolResult rgb = runTool({"/usr/bin/convert", path, "-depth", "8", "rgb:-"});
  ASSERT_EQ(rgb.status, 0);
  ASSERT_EQ(rgb.out.size(), 520u * 317u * 3u);
  DLG_ShowSplashScreen();
  HWND splash = dlg_SplashWindow();
  ASSERT_NE(splash, nullptr);
  plat_DriverRunUntilIdle();
  std::vector<uint32_t> shown(520 * 317);
  ASSERT_EQ(plat_DriverCapturePixels(splash, shown.data(), 520, 317), 0);
  int differ = 0, inText = 0;
  for (int y = 0; y < 317; ++y) {
    for (int x = 0; x < 520; ++x) {
      const size_t i = static_cast<size_t>(y * 520 + x);
      // Builds the value as 0xRRGGBB, as the capture gives it. The cast to uint8_t is needed
      // because char may be signed, and a byte such as 0xFF would otherwise fill the upper bits.
      const uint32_t want = uint32_t(uint8_t(rgb.out[i * 3])) << 16 | uint32_t(uint8_t(rgb.out[i * 3 + 1])) << 8 |
                            uint8_t(rgb.out[i * 3 + 2]);
      // The strip of the version line, x 50 to 464 and y 29 to 48, is counted apart; outside it
      // not one pixel may differ.
      const bool text = x >= 50 && x < 465 && y >= 29 && y < 49;
      if (text)
        inText += shown[i] != want;
      else
        differ += shown[i] != want;
    }
  }
  EXPECT_EQ(differ, 0);
  EXPECT_GT(inText, 20) << "the version line is drawn";
  DLG_HideSplashScreen();
  EXPECT_EQ(dlg_SplashWindow(), nullptr);
}

struct AboutSeen {
  std::string caption, release;
};

TEST_F(DialogsTest, AboutBoxTextsAndItsEndings) {
  // Each value stands for one way to close the box: 0 clicks OK, the other two send the message
  // they are named after.
  for (UINT command : {0u, static_cast<UINT>(IDCANCEL), static_cast<UINT>(WM_CLOSE)}) {
    // Static because the lambda captures nothing and can reach only variables with static storage.
    // It therefore survives from round to round and is emptied each time.
    static AboutSeen seen;
    seen = {};
    PLAT_DIALOGSTEP step = [](HWND d, void* data) {
      char t[256] = {};
      GetWindowText(d, t, sizeof t);
      seen.caption = t;
      GetDlgItemText(d, 5702, t, sizeof t);
      seen.release = t;
      const UINT how = *static_cast<UINT*>(data);
      if (how == 0)
        plat_DriverClickControl(d, IDOK);
      else if (how == WM_CLOSE)
        SendMessage(d, WM_CLOSE, 0, 0);
      else
        SendMessage(d, WM_COMMAND, IDCANCEL, 0);  // Escape
    };
    // Scripted before the box opens, because DLG_AboutBox returns only once the box has been
    // closed. The step receives the address of command, which lives through the whole round.
    plat_ScriptDialogSteps("ABOUTBOX", &step, 1, &command);
    GuiRef ref{};
    ref.window = frame_;
    EXPECT_EQ(DLG_AboutBox(&ref), 0) << command;
    EXPECT_EQ(seen.caption, message(2634) + " " + MSG_GetProductName());
    EXPECT_EQ(seen.release, message(2632) + " 4.2");
  }
}

}  // namespace
