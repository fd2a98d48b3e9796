// The list manager and the page and layer reorder dialog: lines with their
// markers and indentation under both class limits, opening and closing,
// the line of an index, the label styles with file names and page
// positions; Up and Down on a single document and in a set, moving a page
// out of its document and into the one before, OK applying the order and
// destroying the emptied document, Cancel and OK without moves leaving the
// tree as it was, the layer captions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialogs_fixture.h"
#include "tarvex_messages.h"

using namespace tarvex::test;

namespace {

// The tests build small trees of sets, documents, pages and layers and look at them in two ways.
// Some create list items over a tree with ListMan_Create and show them in a passive dialog from
// host(), checking the lines after each call. The others give run() a UserScript, whose actions
// act() carries out one at a time in the real reorder dialog, recording the lines and the
// selection; the test then compares the records and the tree left behind. The list items are
// objects of their own, released apart from the tree they show.
constexpr int kEntries = 5501;
constexpr int kReorderUp = 5503;
constexpr int kReorderDown = 5504;

// Returns the lines with their leading marker and spaces, since the tests compare these exactly.
std::vector<std::string> reorderListLines(HWND dialog, int id) {
  std::vector<std::string> out;
  const LRESULT n = SendDlgItemMessage(dialog, id, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    char t[1100] = {};
    SendDlgItemMessage(dialog, id, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(t));
    out.emplace_back(t);
  }
  return out;
}

// A scripted user of the reorder dialog: each step does one action and
// records the list after it.
struct Action {
  // Pick selects a line with a single click, Open double-clicks it, which opens or closes the
  // entry.
  enum Kind { Pick, Open, Up, Down, Ok, Cancel } kind;
  // Used by Pick and Open only, counted from 0 in the list as it stands at that moment. Up and
  // Down act on the current selection.
  int line = 0;
};
struct UserScript {
  std::vector<Action> actions;
  // Index of the action to run next. It carries the progress from one call of act() to the next,
  // so a UserScript serves for one run of the dialog.
  size_t next = 0;
  std::vector<std::vector<std::string>> seen;  // the lines after each action
  std::vector<int> selection;                  // the selected line after each
  std::string caption, label;
};

// Runs once for each action. Ok and Cancel return before anything is recorded, because the dialog
// is being left; seen and selection are therefore one entry shorter than an action list that ends
// with one of them, and seen[i] belongs to actions[i].
void act(HWND dialog, void* data) {
  auto* s = static_cast<UserScript*>(data);
  // The caption and the label are read on the first call, before any action has changed the
  // dialog.
  if (s->next == 0) {
    char t[200] = {};
    GetWindowText(dialog, t, sizeof t);
    s->caption = t;
    GetDlgItemText(dialog, 5500, t, sizeof t);
    s->label = t;
  }
  const Action a = s->actions[s->next++];
  switch (a.kind) {
    case Action::Pick:
      plat_DriverPickLine(dialog, kEntries, a.line, FALSE);
      break;
    case Action::Open:
      plat_DriverPickLine(dialog, kEntries, a.line, TRUE);
      break;
    case Action::Up:
      plat_DriverClickControl(dialog, kReorderUp);
      break;
    case Action::Down:
      plat_DriverClickControl(dialog, kReorderDown);
      break;
    case Action::Ok:
      plat_DriverClickControl(dialog, IDOK);
      return;
    case Action::Cancel:
      plat_DriverClickControl(dialog, IDCANCEL);
      return;
  }
  plat_DriverRunUntilIdle();
  s->seen.push_back(reorderListLines(dialog, kEntries));
  s->selection.push_back(static_cast<int>(SendDlgItemMessage(dialog, kEntries, LB_GETCURSEL, 0, 0)));
}

class ReorderTest : public DialogsTest {
 protected:
  // Property 100 holds the object's name and takes the text's address as an integer; names() reads
  // it back the same way.
  void* named(void* object, const char* name) {
    EXPECT_EQ(TSL_SetProperty(object, 100, reinterpret_cast<intptr_t>(name)), 0);
    return object;
  }
  // A page with one raster layer.
  void* page(const char* name) {
    void* p = named(DOC_CreateNewPage(), name);
    // The layer is named after its page with an L added, so page P1 holds layer P1L. This single
    // child is what makes a page openable when the limit is layers.
    OBJ_InsertObject(p, p, named(DOC_CreateNewLayer(DOC_LAYER_RASTER, 3), (std::string(name) + "L").c_str()));
    return p;
  }
  void* document(const char* name, std::initializer_list<const char*> pages) {
    void* d = named(DOC_CreateNewDocument(), name);
    // Inserting with the parent as both first arguments puts the new object last, so the pages
    // keep the order of the list given.
    for (const char* p : pages) OBJ_InsertObject(d, d, page(p));
    return d;
  }
  static std::vector<std::string> names(void* parent) {
    std::vector<std::string> out;
    for (void* c = OBJ_GetFirstChild(parent); c != nullptr; c = OBJ_GetNextSibling(c)) {
      const auto* n = reinterpret_cast<const char*>(TSL_GetProperty(c, 100));
      out.emplace_back(n != nullptr ? n : "");
    }
    return out;
  }
  // Registers act() as often as there are actions, all sharing the one user, and opens the dialog
  // under the template name PAGE_REORDER. The records are complete when the call returns.
  int32_t run(void* root, uint16_t limit, UserScript& user) {
    std::vector<PLAT_DIALOGSTEP> steps(user.actions.size(), act);
    plat_ScriptDialogSteps("PAGE_REORDER", steps.data(), static_cast<int>(steps.size()), &user);
    GuiRef owner{};
    owner.window = frame_;
    return DLG_ObjectReorder(&owner, root, limit);
  }
  // The reorder template as a plain dialog for the list manager's own use.
  HWND host() {
    // Has no reorder logic of its own; the test fills the list itself and must destroy the window.
    return CreateDialogParam(DLG_GetInstance(), "PAGE_REORDER", frame_, passive, 0);
  }
};

TEST_F(ReorderTest, ARootWithoutChildrenGivesAnEmptyListAndToggleDoesNothing) {
  void* empty = DOC_CreateNewDocument();
  HWND dialog = host();
  ASSERT_NE(dialog, nullptr);
  ListManItem* root = nullptr;
  // An empty document still gets a root item. It starts closed and is not a line of the list, so
  // the list is empty and index 0 finds nothing.
  ASSERT_EQ(ListMan_Create(empty, OBJCLASS_LAYER, &root), 0);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->closed, 1);
  ListMan_Fill(dialog, kEntries, root);
  EXPECT_TRUE(reorderListLines(dialog, kEntries).empty());
  EXPECT_EQ(ListMan_Toggle(dialog, kEntries, root, empty), 0);
  int32_t index = 0;
  EXPECT_EQ(ListMan_FindShown(&index, root), nullptr);
  // The items are destroyed before the document they were built from, and releasing them does not
  // release the document.
  OBJ_DestroyObject(root);
  DestroyWindow(dialog);
  OBJ_DestroyObject(empty);
}

TEST_F(ReorderTest, TheClassLimitDecidesWhetherAPageCanBeOpened) {
  void* d = document("D", {"P1", "P2"});
  HWND dialog = host();
  const struct {
    // The limit is the deepest class the list goes down to. With nodes the pages are the last
    // level and carry no marker; with layers each page has a child to show and gets a "+".
    uint16_t limit;
    std::vector<std::string> lines;
  } kCases[] = {{OBJCLASS_NODE, {"   P1", "   P2"}}, {OBJCLASS_LAYER, {"+  P1", "+  P2"}}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.limit);
    ListManItem* root = nullptr;
    ASSERT_EQ(ListMan_Create(d, c.limit, &root), 0);
    // Both cases use the same list box, so the lines of the case before must be replaced and not
    // added to.
    ListMan_Refill(dialog, kEntries, root);
    EXPECT_EQ(reorderListLines(dialog, kEntries), c.lines);
    // Line 0 is the first page, never the root.
    int32_t index = 0;
    ListManItem* first = ListMan_FindShown(&index, root);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, root);
    EXPECT_EQ(first->level, 1);
    // Two pages are shown, at indexes 0 and 1, so 2 is the first index past the end. The index is
    // passed by address and is set anew before each call.
    index = 2;
    EXPECT_EQ(ListMan_FindShown(&index, root), nullptr);
    OBJ_DestroyObject(root);
  }
  DestroyWindow(dialog);
  OBJ_DestroyObject(d);
}

TEST_F(ReorderTest, OpeningADocumentShowsItsPagesClosedAgainAfterItWasClosed) {
  void* set = DOC_CreateNewSet("S");
  OBJ_InsertObject(set, set, document("D1", {"P1", "P2"}));
  OBJ_InsertObject(set, set, document("D2", {"P3"}));
  HWND dialog = host();
  ListManItem* root = nullptr;
  ASSERT_EQ(ListMan_Create(set, OBJCLASS_LAYER, &root), 0);
  ListMan_Fill(dialog, kEntries, root);
  EXPECT_EQ(reorderListLines(dialog, kEntries), (std::vector<std::string>{"+  D1", "+  D2"}));
  // The item to toggle is taken from the list's selection, so the line must be selected first. The
  // lines are rebuilt by the call, hence the check that the selection survives.
  auto toggle = [&](int line) {
    SendDlgItemMessage(dialog, kEntries, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
    EXPECT_EQ(ListMan_Toggle(dialog, kEntries, root, set), 0);
    EXPECT_EQ(SendDlgItemMessage(dialog, kEntries, LB_GETCURSEL, 0, 0), line) << "the same line stays selected";
  };
  // Each level adds three spaces before the three characters of the marker. P1 below D1 becomes "
  // +  P1", and its layer, two levels down and with nothing to open, starts after nine spaces.
  toggle(0);
  EXPECT_EQ(reorderListLines(dialog, kEntries), (std::vector<std::string>{"-  D1", "   +  P1", "   +  P2", "+  D2"}));
  toggle(1);
  EXPECT_EQ(reorderListLines(dialog, kEntries),
            (std::vector<std::string>{"-  D1", "   -  P1", "         P1L", "   +  P2", "+  D2"}));
  // Closes D1 while P1 inside it is still open, which sets up the next check: reopening D1 must
  // show P1 with "+" again.
  toggle(0);
  EXPECT_EQ(reorderListLines(dialog, kEntries), (std::vector<std::string>{"+  D1", "+  D2"}));
  toggle(0);
  EXPECT_EQ(reorderListLines(dialog, kEntries), (std::vector<std::string>{"-  D1", "   +  P1", "   +  P2", "+  D2"}))
      << "the pages come back closed";
  // A selection whose object left the tree names no item.
  SendDlgItemMessage(dialog, kEntries, LB_SETCURSEL, 0, 0);
  // The selected line belongs to the set, so looking for its object below this unrelated document
  // fails with -1. Having no selection at all is not an error and answers 0.
  void* other = DOC_CreateNewDocument();
  EXPECT_EQ(ListMan_Toggle(dialog, kEntries, root, other), -1);
  SendDlgItemMessage(dialog, kEntries, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
  EXPECT_EQ(ListMan_Toggle(dialog, kEntries, root, set), 0) << "no selection";
  OBJ_DestroyObject(other);
  OBJ_DestroyObject(root);
  DestroyWindow(dialog);
  OBJ_DestroyObject(set);
}

TEST_F(ReorderTest, LabelStylesShowFileNamesAndPagePositions) {
  void* d = document("Plan", {"Erste", "Zweite"});
  auto fileName = [](void* object, const char* name) {
    FileRecord* r = doc_FileRecordOf(object);
    ASSERT_NE(r, nullptr);
    std::strncpy(r->fileName, name, sizeof r->fileName - 1);
  };
  fileName(d, "PLAN.TIF");
  fileName(OBJ_GetFirstChild(d), "A.TIF");
  fileName(OBJ_GetNextSibling(OBJ_GetFirstChild(d)), "B.TIF");
  void* set = DOC_CreateNewSet("S");
  OBJ_InsertObject(set, set, d);
  HWND dialog = host();
  ListManItem* root = nullptr;
  ASSERT_EQ(ListMan_Create(set, OBJCLASS_NODE, &root), 0);
  int32_t index = 0;
  ListMan_Open(dialog, kEntries, ListMan_FindShown(&index, root));
  char bild[30] = {};
  MSG_LoadString(176, bild, sizeof bild);
  ASSERT_STREQ(bild, "Bild");
  // Fills a text up to 30 characters, the column width in the labels: "Plan" gets 26 spaces. The
  // text must not be longer than 30, since the subtraction is unsigned.
  auto pad = [](const std::string& text) { return text + std::string(30 - text.size(), ' '); };
  const std::vector<std::string> byName{"-  Plan", "      Erste", "      Zweite"};
  // This name hides the fixture's document() from here on, so the tree has to be built above. The
  // same document line is expected in both styles with file names; the page number appears only on
  // pages.
  const std::string document = "-  " + pad("Plan") + " PLAN.TIF";
  const struct {
    uint16_t style;
    std::vector<std::string> lines;
  } kCases[] = {
      {LISTMAN_STYLE_NAME, byName},
      {0, byName},
      {LISTMAN_STYLE_FILE, {document, "      " + pad("Erste") + " A.TIF", "      " + pad("Zweite") + " B.TIF"}},
      {LISTMAN_STYLE_PAGES,
       {document, "      Erste, " + pad("Bild") + " 1, A.TIF", "      Zweite, " + pad("Bild") + " 2, B.TIF"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.style);
    // The style takes effect when the lines are built, so each case sets it and then refills the
    // list. Style 0 gives the same lines as the name style.
    ListMan_SetLabelStyle(c.style);
    ListMan_Refill(dialog, kEntries, root);
    EXPECT_EQ(reorderListLines(dialog, kEntries), c.lines);
  }
  OBJ_DestroyObject(root);
  DestroyWindow(dialog);
  OBJ_DestroyObject(set);
}

// The style set for another dialog's list (as Save Page As sets it)
// neither shows in the reorder dialog nor is changed by it.
TEST_F(ReorderTest, TheDialogListsNamesWhateverStyleIsSetForAnother) {
  void* d = document("D", {"P1", "P2"});
  ListMan_SetLabelStyle(LISTMAN_STYLE_PAGES);
  UserScript user;
  // The Pick is there to get the lines recorded, as Ok alone records nothing.
  user.actions = {{Action::Pick, 1}, {Action::Ok}};
  EXPECT_EQ(run(d, OBJCLASS_NODE, user), 0);
  ASSERT_EQ(user.seen.size(), 1u);
  EXPECT_EQ(user.seen[0], (std::vector<std::string>{"   P1", "   P2"}));
  EXPECT_EQ(ListMan_GetLabelStyle(), LISTMAN_STYLE_PAGES);
  OBJ_DestroyObject(d);
}

TEST_F(ReorderTest, ASingleDocumentsPagesSwapNeighboursAndStopAtTheEnds) {
  void* d = document("D", {"P1", "P2", "P3"});
  UserScript user;
  // Eight actions give seven records. Entries 0 to 3 try the two ends of the list; entries 4 to 6
  // pick P1 and move it down twice.
  user.actions = {{Action::Pick, 0}, {Action::Up},   {Action::Pick, 2}, {Action::Down},
                  {Action::Pick, 0}, {Action::Down}, {Action::Down},    {Action::Ok}};
  EXPECT_EQ(run(d, OBJCLASS_NODE, user), 0);
  ASSERT_EQ(user.seen.size(), 7u);
  const std::vector<std::string> start{"   P1", "   P2", "   P3"};
  EXPECT_EQ(user.seen[1], start) << "Up on the first page does nothing";
  EXPECT_EQ(user.selection[1], 0);
  EXPECT_EQ(user.seen[3], start) << "Down on the last page does nothing";
  EXPECT_EQ(user.seen[5], (std::vector<std::string>{"   P2", "   P1", "   P3"}));
  EXPECT_EQ(user.selection[5], 1);
  EXPECT_EQ(user.seen[6], (std::vector<std::string>{"   P2", "   P3", "   P1"}));
  EXPECT_EQ(user.selection[6], 2);
  EXPECT_EQ(names(d), (std::vector<std::string>{"P2", "P3", "P1"})) << "OK gives the tree the new order";
  EXPECT_EQ(user.caption, "Page Reorder");
  EXPECT_EQ(user.label, "&Available Pages:");
  OBJ_DestroyObject(d);
}

// The whole tree below a root as its objects' addresses in order.
void reorderCollect(void* node, std::vector<void*>& out) {
  for (void* c = OBJ_GetFirstChild(node); c != nullptr; c = OBJ_GetNextSibling(c)) {
    out.push_back(c);
    // The parent is recorded beside each object because the order alone can hide a move: if P2
    // left D1 and stood right after it in the set, the objects would still come in the order D1,
    // P1, P2, D2.
    out.push_back(OBJ_GetParent(c));
    reorderCollect(c, out);
  }
}

TEST_F(ReorderTest, InASetAPageLeavesItsDocumentAndJoinsThePreviousOneWhichOkApplies) {
  // The same moves are ended once by Cancel and once by OK, each on a new tree, so the only
  // difference is what the closing button does.
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    void* set = DOC_CreateNewSet("S");
    void* d1 = document("D1", {"P1", "P2"});
    OBJ_InsertObject(set, set, d1);
    OBJ_InsertObject(set, set, document("D2", {"P3"}));
    std::vector<void*> before;
    reorderCollect(set, before);
    UserScript user;
    user.actions = {{Action::Open, 1}, {Action::Pick, 2}, {Action::Up}, {Action::Up},
                    {ok ? Action::Ok : Action::Cancel}};
    EXPECT_EQ(run(set, OBJCLASS_NODE, user), 0);
    ASSERT_EQ(user.seen.size(), 4u);
    EXPECT_EQ(user.seen[0], (std::vector<std::string>{"+  D1", "-  D2", "      P3"}));
    EXPECT_EQ(user.seen[2], (std::vector<std::string>{"+  D1", "   P3", "-  D2"}))
        << "the first page of the second document moves to the set, before its document";
    EXPECT_EQ(user.selection[2], 1);
    EXPECT_EQ(user.seen[3], (std::vector<std::string>{"-  D1", "      P1", "      P2", "      P3", "-  D2"}))
        << "and then into the first document as its last page";
    EXPECT_EQ(user.selection[3], 1);
    if (ok) {
      // P3 was the only page of D2, so OK leaves D2 empty and removes it from the set.
      EXPECT_EQ(names(set), (std::vector<std::string>{"D1"})) << "the emptied document is destroyed";
      EXPECT_EQ(names(d1), (std::vector<std::string>{"P1", "P2", "P3"}));
    } else {
      std::vector<void*> after;
      // The list showed the moved page while the dialog was open, yet the tree has the same
      // objects under the same parents: moves reach the tree only with OK.
      reorderCollect(set, after);
      EXPECT_EQ(after, before) << "Cancel changes nothing";
    }
    OBJ_DestroyObject(set);
  }
}

TEST_F(ReorderTest, OkWithoutMovesLeavesTheTreeAsItWas) {
  void* set = DOC_CreateNewSet("S");
  OBJ_InsertObject(set, set, document("D1", {"P1", "P2"}));
  OBJ_InsertObject(set, set, document("D2", {"P3"}));
  std::vector<void*> before;
  reorderCollect(set, before);
  UserScript user;
  user.actions = {{Action::Open, 0}, {Action::Open, 3}, {Action::Ok}};
  EXPECT_EQ(run(set, OBJCLASS_NODE, user), 0);
  std::vector<void*> after;
  reorderCollect(set, after);
  EXPECT_EQ(after, before);
  OBJ_DestroyObject(set);
}

TEST_F(ReorderTest, LayersAreReorderedUnderTheirOwnCaption) {
  void* p = page("P");
  OBJ_InsertObject(p, p, named(DOC_CreateNewLayer(DOC_LAYER_RASTER, 3), "Zwei"));
  UserScript user;
  user.actions = {{Action::Pick, 1}, {Action::Up}, {Action::Ok}};
  EXPECT_EQ(run(p, OBJCLASS_LAYER, user), 0);
  char caption[80] = {}, label[80] = {};
  // The expected texts come from the message strings, so the test follows their wording; the page
  // variant is checked against fixed texts.
  MSG_LoadString(386, caption, sizeof caption);
  MSG_LoadString(387, label, sizeof label);
  EXPECT_EQ(user.caption, caption);
  EXPECT_EQ(user.label, label);
  EXPECT_EQ(names(p), (std::vector<std::string>{"Zwei", "PL"}));
  OBJ_DestroyObject(p);
}

TEST_F(ReorderTest, NoRootOpensNoDialog) {
  GuiRef owner{};
  owner.window = frame_;
  // A missing root is answered with 0, the same as a finished dialog, so callers cannot tell the
  // two apart by the result.
  EXPECT_EQ(DLG_ObjectReorder(&owner, nullptr, OBJCLASS_NODE), 0);
}

}  // namespace
