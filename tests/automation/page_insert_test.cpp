// New and imported pages for clients, through both halves: a page placed
// before or after the page at a position (position 0 after the first,
// whatever the mode), first or last under a parent; positions past the
// page count, unknown modes and kinds refused with the document
// unchanged; a file's pages opened now or left unresolved for a later
// load; a failing import leaves the message mode as it was; an import into
// a window of one empty page replaces that page.
#include "command_fixture.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex22.h"

namespace {

class PageInsert : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    const std::string file = makeDocument("three.tif", 3);
    ASSERT_FALSE(file.empty());
    w_ = open(file);
    ASSERT_NE(w_, nullptr);
  }
  std::vector<void*> pages() const {
    std::vector<void*> out;
    void* list = DOC_GetPages(OBJ_GetRoot(w_->currentPage));
    for (uint16_t i = 0, n = list != nullptr ? OBJ_ListGetCount(list) : 0; i < n; ++i)
      out.push_back(OBJ_ListGetObject(list, i));
    if (list != nullptr) OBJ_DestroyObject(list);
    return out;
  }
  // The 1-based number of the page of the id, 0 when it is no page.
  size_t numberOf(uint32_t id) const {
    const auto p = pages();
    for (size_t i = 0; i < p.size(); ++i)
      if (idOf(p[i]) == id) return i + 1;
    return 0;
  }
  static std::vector<unsigned char> newPageBlock(uint32_t window, uint16_t position, uint16_t mode, uint32_t parent,
                                                 uint16_t kind) {
    auto b = block(61);
    put32(b, 45, window);
    put16(b, 49, position);
    put16(b, 51, mode);
    put32(b, 53, parent);
    put16(b, 59, kind);
    return b;
  }

  DocwinData* w_ = nullptr;
};

TEST_F(PageInsert, NewPagePositionsModesAndKinds) {
  int32_t code = 1;
  struct Case {
    std::string command;  // the execute form, or "" for the block
    uint16_t position, mode, kind;
    uint32_t parent;
    int32_t code;
    size_t number;  // the new page's number afterwards (0: no page)
    size_t count;   // pages afterwards
  };
  const Case cases[] = {
      {"[NewPage(0,0,0,0,0,Zero)]", 0, 0, 0, 0, 0, 2, 4},
      {"[NewPage(0,4,1,0,0,)]", 0, 0, 0, 0, 0, 5, 5},
      {"[NewPage(0,6,1,0,0,)]", 0, 0, 0, 0, -4, 0, 5},
      {"[NewPage(0,2,0,0,0,)]", 0, 0, 0, 0, 0, 2, 6},
      {"[NewPage(0,1,3,0,0,)]", 0, 0, 0, 0, -1, 0, 6},
      {"[NewPage(0,1,4,0,0,)]", 0, 0, 0, 0, -4, 0, 6},
      {"[NewPage(0,1,1,0,2,)]", 0, 0, 0, 0, -4, 0, 6},
      {"[NewPage(424242,1,1,0,0,)]", 0, 0, 0, 0, -102, 0, 6},
      {"[NewPage(0,1,1,0,0)]", 0, 0, 0, 0, -5, 0, 6},
      {"", 0, 0, 0, 0, 0, 2, 7},
      {"", 7, 1, 0, 0, 0, 8, 8},
      {"", 9, 1, 0, 0, -4, 0, 8},
      {"", 1, 2, 0, 0, -1, 0, 8},
      {"", 1, 5, 0, 0, -4, 0, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.empty() ? "block " + std::to_string(c.position) + "," + std::to_string(c.mode)
                                   : c.command);
    uint32_t id = 0;
    if (c.command.empty()) {
      auto b = newPageBlock(0, c.position, c.mode, c.parent, c.kind);
      EXPECT_EQ(plain("NewPage", b), c.code);
      id = get32(b, 45);
    } else {
      const std::string answer = request(c.command, &code);
      EXPECT_EQ(code, c.code);
      id = answer.empty() ? 0 : static_cast<uint32_t>(std::stoul(answer));
    }
    if (c.code != 0) EXPECT_EQ(id, 0u);
    EXPECT_EQ(numberOf(id), c.number);
    EXPECT_EQ(pages().size(), c.count);
  }
  // The title names the node.
  const std::string answer = request("[NewPage(0,1,1,0,0,Titled)]", &code);
  ASSERT_EQ(code, 0);
  void* titled = OBJ_GetObjectFromID(static_cast<ObjectId>(std::stoul(answer)));
  ASSERT_NE(titled, nullptr);
  EXPECT_STREQ(static_cast<DasData*>(titled)->name, "Titled");
}

TEST_F(PageInsert, NewNodesUnderAParent) {
  void* parent = OBJ_GetParent(w_->currentPage);
  ASSERT_NE(parent, nullptr);
  const std::string p = idText(parent);
  int32_t code = 1;
  const std::string first = request("[NewPage(0,0,2," + p + ",0,)]", &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(idText(OBJ_GetFirstChild(parent)), first);
  auto b = newPageBlock(0, 0, 3, idOf(parent), 1);
  ASSERT_EQ(plain("NewPage", b), 0);
  void* last = nullptr;
  for (void* c = OBJ_GetFirstChild(parent); c != nullptr; c = OBJ_GetNextSibling(c)) last = c;
  EXPECT_EQ(idOf(last), get32(b, 45));
  const uint32_t kind = static_cast<DasData*>(last)->kind;
  EXPECT_TRUE(kind == 7 || kind == 8) << "a document node: " << kind;
}

TEST_F(PageInsert, ImportOpensNowOrLeavesUnresolved) {
  const std::string two = makeDocument("two.tif", 2);
  ASSERT_FALSE(two.empty());
  int32_t code = 1;
  const size_t before = pages().size();
  const std::string answer = request("[ImportPage(0,3,1,0,\"" + two + "\",Imported)]", &code);
  ASSERT_EQ(code, 0);
  const uint32_t id = static_cast<uint32_t>(std::stoul(answer));
  EXPECT_GT(pages().size(), before);
  void* node = OBJ_GetObjectFromID(static_cast<ObjectId>(id));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(OBJ_GetParent(node), OBJ_GetParent(w_->currentPage));

  // Another location: a node of unknown kind for a file that need not exist.
  const std::string absent = dir_ / "absent.tif";
  auto b = block(61 + absent.size() + 1);
  put16(b, 49, 1);
  put16(b, 51, 1);
  put16(b, 57, 12);
  memcpy(b.data() + 61, absent.c_str(), absent.size() + 1);
  ASSERT_EQ(plain("ImportPage", b), 0);
  EXPECT_NE(get32(b, 45), 0u);

  // Failures: no message box (a client waits), the message mode stays,
  // nothing is added.
  ASSERT_EQ(MSG_Login(nullptr, MSG_MODE_BOX), 0);
  const int boxes = plat_MessageBoxCount();
  const int32_t mode = MSG_GetCurMode();
  const size_t count = pages().size();
  struct Case {
    std::string command;
    int32_t code;
  };
  const Case cases[] = {
      {"[ImportPage(0,1,1,0,\"" + absent + "\",)]", -1},
      {"[ImportPage(0,1,1,0,,)]", -100},
      {"[ImportPage(0,1,7,0,\"" + two + "\",)]", -4},
      {"[ImportPage(0,99,1,0,\"" + two + "\",)]", -4},
      {"[ImportPage(0,1,1,0)]", -5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(requestCode(c.command), c.code) << c.command;
    EXPECT_EQ(MSG_GetCurMode(), mode) << c.command;
    EXPECT_EQ(pages().size(), count) << c.command;
  }
  EXPECT_EQ(plat_MessageBoxCount(), boxes);
  EXPECT_EQ(mode, MSG_MODE_BOX);
  MSG_Logout();
  auto unended = block(64);
  memset(unended.data() + 61, 'x', 3);
  EXPECT_EQ(plain("ImportPage", unended), -4);
}

// A window of one empty page (opened alone, without a parent): the imported
// page takes its place, the window shows it, and the empty page is gone.
TEST_F(PageInsert, ImportReplacesALoneEmptyPage) {
  const std::string one = makeDocument("one.tif", 1);
  ASSERT_FALSE(one.empty());
  int32_t code = 1;
  const std::string created = request("[CreateDocwin(Leer)]", &code);
  ASSERT_EQ(code, 0);
  const uint32_t windowId = static_cast<uint32_t>(std::stoul(created));
  auto* w = static_cast<DocwinData*>(OBJ_GetObjectFromID(static_cast<ObjectId>(windowId)));
  ASSERT_NE(w, nullptr);
  void* empty = w->currentPage;
  ASSERT_NE(empty, nullptr);
  ASSERT_EQ(OBJ_GetParent(empty), nullptr);
  const uint32_t emptyId = idOf(empty);
  const std::string answer =
      request("[ImportPage(" + created + ",1,1,0,\"" + one + "\",Imported)]", &code);
  ASSERT_EQ(code, 0);
  void* node = OBJ_GetObjectFromID(static_cast<ObjectId>(std::stoul(answer)));
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(w->currentPage, node) << "the window shows the imported page";
  EXPECT_EQ(OBJ_GetObjectFromID(static_cast<ObjectId>(emptyId)), nullptr) << "the empty page is gone";
  void* parent = OBJ_GetParent(node);
  ASSERT_NE(parent, nullptr) << "a parent was made above the pages";
  int children = 0;
  for (void* c = OBJ_GetFirstChild(parent); c != nullptr; c = OBJ_GetNextSibling(c)) ++children;
  EXPECT_EQ(children, 1);
  EXPECT_STREQ(static_cast<DasData*>(node)->name, "Imported");
}

}  // namespace
