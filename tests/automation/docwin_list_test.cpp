// The document window lists and the commands on all windows, through both
// halves, against documents joined by tiffcp.
#include "command_fixture.h"
#include "tarvex05.h"
#include "tarvex14.h"

namespace {

// The tests put the same question twice, as bracketed command text and as a binary request block
// read back at byte offsets from 45 on, and expect both answers to agree with the object tree.
class DocwinLists : public CommandTest {
 protected:
  // Three documents, each in its window; the second modified.
  std::vector<DocwinData*> openThree() {
    // A failure on the way returns an empty list, not a partial one, so callers must assert the
    // size of 3 before indexing.
    std::vector<DocwinData*> out;
    for (int i = 0; i < 3; ++i) {
      const std::string file = makeDocument("doc" + std::to_string(i) + ".tif", 1 + i);
      if (file.empty()) return {};
      DocwinData* w = open(file);
      if (w == nullptr) return {};
      out.push_back(w);
    }
    // Saving marks come only after all three are open, and before the second is set modified,
    // because markSaved would clear that state again.
    for (DocwinData* w : out) markSaved(OBJ_GetRoot(w->currentPage));
    TSL_SetObjectState(OBJ_GetRoot(out[1]->currentPage), 1);
    return out;
  }
  // The node and everything below it saved.
  static void markSaved(void* node) {
    // Recursion covers the whole subtree but not the siblings of the starting node.
    TSL_SetObjectState(node, 0);
    for (void* c = OBJ_GetFirstChild(node); c != nullptr; c = OBJ_GetNextSibling(c)) markSaved(c);
  }
  static std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t comma; (comma = text.find(',', from)) != std::string::npos; from = comma + 1)
      parts.push_back(text.substr(from, comma - from));
    // The piece after the last comma is added even when empty, so the result has at least one
    // part: "3,17,18" gives "3", "17", "18".
    parts.push_back(text.substr(from));
    return parts;
  }
};

TEST_F(DocwinLists, NoWindow) {
  // Starting at 1 shows that the request really wrote its code.
  int32_t code = 1;
  request("[GetDocWin]", &code);
  EXPECT_EQ(code, -8);
  auto b = block(64);
  EXPECT_EQ(plain("GetActiveDocumentWindow", b), -8);
  EXPECT_EQ(request("[GetDocWins]", &code), "0");
  EXPECT_EQ(request("[GetNumberDocwins]", &code), "0");
  // With no window open, the command on all windows succeeds with nothing to do, while those
  // naming window 0 fail.
  EXPECT_EQ(requestCode("[CheckInAll(1,0)]"), 0);
  EXPECT_EQ(requestCode("[Refresh(0)]"), -8);
  EXPECT_EQ(requestCode("[CheckIn(0,1,0)]"), -102);
  EXPECT_EQ(requestCode("[DuplicateDocwin(0)]"), -102);
  EXPECT_EQ(requestCode("[GetDocWins(1)]"), -5);
}

TEST_F(DocwinLists, AllAndDirtyWindows) {
  const auto windows = openThree();
  ASSERT_EQ(windows.size(), 3u);
  int32_t code = 1;
  const auto all = split(request("[GetDocWins]", &code));
  EXPECT_EQ(code, 0);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0], "3");
  std::vector<std::string> expected;
  for (DocwinData* w : windows) expected.push_back(idText(w));
  std::vector<std::string> listed(all.begin() + 1, all.end());
  // Only the set of ids is compared here; "all" keeps the answered order, which the dirty list
  // below depends on.
  std::sort(listed.begin(), listed.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);
  // Windows whose documents hold unsaved changes by the object services'
  // measure (the modified one among them), in the order of the full list.
  std::string dirty;
  int dirtyCount = 0;
  for (size_t i = 1; i < all.size(); ++i) {
    void* o = OBJ_GetObjectFromID(static_cast<ObjectId>(std::stoul(all[i])));
    ASSERT_NE(o, nullptr);
    // Any of the low three state bits counts as unsaved.
    if ((TSL_GetObjectState(OBJ_GetRoot(static_cast<DocwinData*>(o)->currentPage), 1) & 7) != 0) {
      // The leading comma lets the count be put straight in front, as in "1,17".
      dirty += "," + all[i];
      ++dirtyCount;
    }
  }
  EXPECT_NE(dirty.find("," + idText(windows[1])), std::string::npos);
  EXPECT_EQ(request("[GetDirtyDocWins]", &code), std::to_string(dirtyCount) + dirty);
  EXPECT_EQ(request("[GetNumberDocwins]", &code), "3");
  EXPECT_EQ(execute("[GetDocWins]"), 0);

  // The request block: the full count, at most capacity ids, the rest of
  // the block untouched.
  auto b = block(64);
  // The field at 45 goes in as capacity and comes back as the full count. Two 4-byte ids from 47
  // end at 55, where the filler must survive.
  put16(b, 45, 2);
  memset(b.data() + 55, 0xEE, 64 - 55);
  EXPECT_EQ(plain("GetDocumentWindows", b), 0);
  EXPECT_EQ(get16(b, 45), 3);
  EXPECT_NE(get32(b, 47), 0u);
  EXPECT_NE(get32(b, 51), 0u);
  EXPECT_EQ(b[55], 0xEE);
  auto d = block(64);
  put16(d, 45, 4);
  EXPECT_EQ(plain("GetDirtyDocumentWindows", d), 0);
  EXPECT_EQ(get16(d, 45), dirtyCount);
  // Skips the leading comma and cuts at the next one, if any: ",17,18" gives "17".
  EXPECT_EQ(std::to_string(get32(d, 47)), dirty.substr(1, dirty.find(',', 1) == std::string::npos ? std::string::npos : dirty.find(',', 1) - 1));
  // A capacity the block cannot hold is refused and the block kept.
  auto small = block(60);
  // Four ids need 47 + 16 = 63 bytes, which fit in 64 but not in 60.
  put16(small, 45, 4);
  const auto before = small;
  EXPECT_EQ(plain("GetDocumentWindows", small), -4);
  EXPECT_EQ(small, before);

  // The active window both ways.
  const std::string active = request("[GetDocWin]", &code);
  EXPECT_EQ(code, 0);
  auto a = block(64);
  EXPECT_EQ(plain("GetActiveDocumentWindow", a), 0);
  EXPECT_EQ(std::to_string(get32(a, 45)), active);
}

TEST_F(DocwinLists, CloseAllUnderAModalDialogAndRefresh) {
  const auto windows = openThree();
  ASSERT_EQ(windows.size(), 3u);
  // A disabled frame stands for the modal dialog; it is enabled again before the later commands.
  EnableWindow(frame_, FALSE);
  EXPECT_EQ(requestCode("[CloseAllDocwin(1)]"), -1);
  EXPECT_EQ(requestCode("[CloseAllDocwins(0)]"), -1);
  auto b = block(64);
  put16(b, 45, 0);
  EXPECT_EQ(plain("CloseAllDocumentWindows", b), -1);
  EnableWindow(frame_, TRUE);
  int32_t code = 1;
  EXPECT_EQ(request("[GetNumberDocwins]", &code), "3");

  // Refresh: the repaint-all flag and the repaint command.
  windows[0]->redraw = 0;
  EXPECT_EQ(requestCode("[Refresh(" + idText(windows[0]) + ")]"), 0);
  EXPECT_EQ(windows[0]->redraw, 1);
  auto r = block(64);
  put32(r, 45, 424242);
  EXPECT_EQ(plain("Refresh", r), -8);
}

TEST_F(DocwinLists, DuplicateNumbersBothWindows) {
  const std::string file = makeDocument("dup.tif", 2);
  ASSERT_FALSE(file.empty());
  DocwinData* w = open(file);
  ASSERT_NE(w, nullptr);
  void* document = OBJ_GetRoot(w->currentPage);
  // Read before duplicating, since the new window's number is compared with this earlier count.
  const uint16_t references = OBJ_GetReference(document);
  int32_t code = 1;
  const std::string answer = request("[DuplicateDocwin(" + idText(w) + ")]", &code);
  ASSERT_EQ(code, 0);
  void* o = OBJ_GetObjectFromID(static_cast<ObjectId>(std::stoul(answer)));
  ASSERT_NE(o, nullptr);
  // The lookup returns an untyped pointer, so the class is checked before the cast.
  ASSERT_EQ(OBJ_GetClass(o), OBJCLASS_DOCWIN);
  auto* second = static_cast<DocwinData*>(o);
  EXPECT_NE(second, w);
  // Both windows show one shared document, not a copy.
  EXPECT_EQ(OBJ_GetRoot(second->currentPage), document);
  EXPECT_EQ(second->windowNumber, references);
  if (references == 1) EXPECT_EQ(w->windowNumber, 1);
  EXPECT_EQ(request("[GetNumberDocwins]", &code), "2");
}

}  // namespace
