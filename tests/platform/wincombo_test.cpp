// The headless combo box: lines with data words, sorted boxes, the
// selection through inserts and deletes, searching by prefix and whole
// text, and reaching a control of a dialog by its id.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvexplat.h"
#include "tarvexplat/controls.h"
#include "reset_all.h"

namespace {

constexpr int kBoxId = 4773;

// Gives each test a fresh top-level window to own the box. The box itself is left to the test,
// which picks its style through makeBox, so a test can also look for a control before there is
// one.
class ComboTest : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    plat_ResetWindows();
    WNDCLASS c{};
    c.lpfnWndProc = DefWindowProc;
    c.lpszClassName = "ComboTestDialog";
    // The class name is registered anew for each test, which is why the reset has to come first: a
    // registration left from a test before would make this answer 0.
    ASSERT_NE(RegisterClass(&c), 0);
    dialog_ = CreateWindow("ComboTestDialog", "box", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                           nullptr, nullptr);
    ASSERT_NE(dialog_, nullptr);
  }
  void TearDown() override { plat_ResetWindows(); }

  // For a child window the menu argument carries the control id. The int goes through intptr_t
  // first so that it has a pointer's width before the cast.
  HWND makeBox(DWORD style, int id = kBoxId) {
    return CreateWindow("COMBOBOX", "", WS_CHILD | style, 0, 0, 100, 20, dialog_,
                        reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
  }
  LRESULT send(UINT message, WPARAM w = 0, LPARAM l = 0) {
    return SendDlgItemMessage(dialog_, kBoxId, message, w, l);
  }
  LRESULT add(const char* text) { return send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    const LRESULT n = send(CB_GETCOUNT);
    for (LRESULT i = 0; i < n; ++i) {
      // One byte more than the length leaves room for the terminator: for "Seite" the length is 5,
      // the buffer 6 and the answer 5. The terminator is then dropped, so an empty line comes back
      // as an empty string.
      std::string text(static_cast<size_t>(send(CB_GETLBTEXTLEN, static_cast<WPARAM>(i))) + 1, '\0');
      EXPECT_EQ(send(CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data())),
                static_cast<LRESULT>(text.size() - 1));
      text.pop_back();
      out.push_back(text);
    }
    return out;
  }

  HWND dialog_ = nullptr;
};

TEST_F(ComboTest, LinesKeepTheirOrderTextAndData) {
  HWND box = makeBox(CBS_DROPDOWNLIST);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(GetDlgItem(dialog_, kBoxId), box);
  EXPECT_EQ(GetDlgCtrlID(box), kBoxId);
  EXPECT_EQ(send(CB_GETCURSEL), CB_ERR);
  EXPECT_EQ(add("Seite"), 0);
  EXPECT_EQ(add("alle"), 1);
  EXPECT_EQ(add(""), 2);
  // Inserting at 1 pushes "alle" to 2. Place -1 means the end, which is 4 as four lines stand
  // before it; place 9 is past the end and adds nothing.
  EXPECT_EQ(send(CB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("Mitte")), 1);
  EXPECT_EQ(send(CB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("Ende")), 4);
  EXPECT_EQ(send(CB_INSERTSTRING, 9, reinterpret_cast<LPARAM>("x")), CB_ERR);
  EXPECT_EQ(lines(), (std::vector<std::string>{"Seite", "Mitte", "alle", "", "Ende"}));
  EXPECT_EQ(send(CB_SETITEMDATA, 2, 0x8000), CB_OKAY);
  EXPECT_EQ(send(CB_GETITEMDATA, 2), 0x8000);
  EXPECT_EQ(send(CB_GETITEMDATA, 0), 0);
  // Five lines have the places 0 to 4, so 5 is the first one refused.
  EXPECT_EQ(send(CB_GETITEMDATA, 5), CB_ERR);
  EXPECT_EQ(send(CB_SETITEMDATA, static_cast<WPARAM>(-1), 1), CB_ERR);
  EXPECT_EQ(send(CB_GETLBTEXTLEN, 5), CB_ERR);
  EXPECT_EQ(send(CB_GETLBTEXT, 0, 0), CB_ERR);
  EXPECT_EQ(send(CB_RESETCONTENT), CB_OKAY);
  EXPECT_EQ(send(CB_GETCOUNT), 0);
}

TEST_F(ComboTest, SortedBoxPlacesAddedTextsWithoutCase) {
  ASSERT_NE(makeBox(CBS_DROPDOWNLIST | CBS_SORT), nullptr);
  for (const char* t : {"delta", "Alpha", "charlie", "bravo", "alpha"}) add(t);
  // The second "alpha" was added last and lands behind "Alpha": texts equal but for case stay in
  // the order they came.
  EXPECT_EQ(lines(), (std::vector<std::string>{"Alpha", "alpha", "bravo", "charlie", "delta"}));
  // An insert at a place is not sorted.
  EXPECT_EQ(send(CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("zulu")), 0);
  EXPECT_EQ(lines().front(), "zulu");
}

// The selection through the messages that move or clear it.
TEST_F(ComboTest, SelectionFollowsInsertsAndDeletes) {
  struct Step {
    UINT message;
    WPARAM w;
    const char* text;
    LRESULT answer;
    LRESULT selected;
  };
  // The steps run on one box and build on each other: a,b,c grows to neu,a,b,hinten,c and shrinks
  // to a,b,c again. A delete answers the number of lines left. Setting the selection to 7 clears
  // it just as -1 does, and both answer CB_ERR.
  const Step steps[] = {
      {CB_SETCURSEL, 1, nullptr, 1, 1},
      {CB_INSERTSTRING, 0, "neu", 0, 2},     // a line before it moves it down
      {CB_INSERTSTRING, 3, "hinten", 3, 2},  // after it, nothing
      {CB_DELETESTRING, 0, nullptr, 4, 1},   // a line before it goes: up
      {CB_DELETESTRING, 2, nullptr, 3, 1},   // after it: stays
      {CB_SETCURSEL, 7, nullptr, CB_ERR, CB_ERR},
      {CB_SETCURSEL, 0, nullptr, 0, 0},
      {CB_SETCURSEL, static_cast<WPARAM>(-1), nullptr, CB_ERR, CB_ERR},
      {CB_SETCURSEL, 1, nullptr, 1, 1},
      {CB_DELETESTRING, 1, nullptr, 2, CB_ERR},  // the selected line goes
      {CB_DELETESTRING, 4, nullptr, CB_ERR, CB_ERR},
  };
  ASSERT_NE(makeBox(CBS_DROPDOWNLIST), nullptr);
  for (const char* t : {"a", "b", "c"}) add(t);
  int n = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(n++);
    EXPECT_EQ(send(s.message, s.w, reinterpret_cast<LPARAM>(s.text)), s.answer);
    EXPECT_EQ(send(CB_GETCURSEL), s.selected);
  }
}

TEST_F(ComboTest, FindsByPrefixOrWholeTextWrappingRound) {
  struct Case {
    UINT message;
    intptr_t start;
    const char* text;
    LRESULT answer;
  };
  // Lines: 0 Seitenbereich, 1 Layer, 2 Seite. The search begins after the start line, so "SEI"
  // from 0 finds 2 and "sei" from 2 comes round to 0. A start of 99 searches from the top. An
  // empty prefix fits the first line tried.
  const Case cases[] = {
      {CB_FINDSTRING, -1, "sei", 0},       {CB_FINDSTRING, 0, "SEI", 2},
      {CB_FINDSTRING, 2, "sei", 0},        {CB_FINDSTRING, -1, "", 0},
      {CB_FINDSTRING, -1, "x", CB_ERR},    {CB_FINDSTRING, -1, nullptr, CB_ERR},
      {CB_FINDSTRINGEXACT, -1, "seite", 2}, {CB_FINDSTRINGEXACT, -1, "Sei", CB_ERR},
      {CB_FINDSTRINGEXACT, 99, "Layer", 1},
  };
  ASSERT_NE(makeBox(CBS_DROPDOWNLIST), nullptr);
  for (const char* t : {"Seitenbereich", "Layer", "Seite"}) add(t);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
    EXPECT_EQ(send(c.message, static_cast<WPARAM>(c.start), reinterpret_cast<LPARAM>(c.text)), c.answer);
  }
  EXPECT_EQ(send(CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("lay")), 1);
  EXPECT_EQ(send(CB_GETCURSEL), 1);
  // A search that finds nothing leaves the selection where the last hit put it.
  EXPECT_EQ(send(CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("none")), CB_ERR);
  EXPECT_EQ(send(CB_GETCURSEL), 1);
}

TEST_F(ComboTest, MissingControlsAnswerNothing) {
  EXPECT_EQ(GetDlgItem(dialog_, kBoxId), nullptr);
  // A missing control answers 0, the same as an empty box would give to CB_GETCOUNT; the null
  // handle from GetDlgItem is what tells them apart.
  EXPECT_EQ(SendDlgItemMessage(dialog_, kBoxId, CB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(GetDlgItem(nullptr, kBoxId), nullptr);
  ASSERT_NE(makeBox(CBS_DROPDOWNLIST, 7), nullptr);
  EXPECT_EQ(GetDlgItem(dialog_, kBoxId), nullptr);
  EXPECT_NE(GetDlgItem(dialog_, 7), nullptr);
  // The class belongs to the system.
  EXPECT_FALSE(UnregisterClass("COMBOBOX", nullptr));
  // Messages a box does not know go to the default procedure.
  HWND box = GetDlgItem(dialog_, 7);
  EXPECT_TRUE(SetWindowText(box, "Auswahl"));
  char text[16] = {};
  EXPECT_EQ(GetWindowText(box, text, sizeof text), 7);
  DestroyWindow(box);
  EXPECT_EQ(GetDlgItem(dialog_, 7), nullptr);
}

}  // namespace
