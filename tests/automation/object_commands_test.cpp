// Names, file names and states of what a window shows, through the execute
// language, against a TIFF document joined by tiffcp.
#include "command_fixture.h"
#include "tarvex05.h"
#include "tarvex14.h"

namespace {

class ObjectCommands : public CommandTest {
 protected:
  // A failed ASSERT in SetUp keeps the test body from running, so the tests use w_ and page_
  // without checking them for null.
  void SetUp() override {
    CommandTest::SetUp();
    const std::string file = makeDocument("named.tif", 2);
    ASSERT_FALSE(file.empty());
    w_ = open(file);
    ASSERT_NE(w_, nullptr);
    page_ = w_->currentPage;
    ASSERT_NE(page_, nullptr);
  }
  // Counts the page's children. Layer positions in the commands start at 1, so this is also the
  // last valid position.
  int layers() {
    int n = 0;
    for (void* c = OBJ_GetFirstChild(page_); c != nullptr; c = OBJ_GetNextSibling(c)) ++n;
    return n;
  }
  DocwinData* w_ = nullptr;
  void* page_ = nullptr;
};

TEST_F(ObjectCommands, TitlesOfEveryKind) {
  int32_t code = 1;
  EXPECT_EQ(requestCode("[SetWindowTitle(0,\"Window title\")]"), 0);
  EXPECT_EQ(request("[GetWindowTitle(0)]", &code), "Window title");
  EXPECT_EQ(requestCode("[SetDocumentTitle(0,\"Plan set\")]"), 0);
  EXPECT_EQ(request("[GetDocumentTitle(0)]", &code), "Plan set");
  EXPECT_EQ(requestCode("[SetPageTitle(0,\"Sheet\")]"), 0);
  EXPECT_EQ(request("[GetPageTitle(0)]", &code), "Sheet");
  // The commands below rename the layer at position 2, which must therefore exist.
  ASSERT_GE(layers(), 2);
  EXPECT_EQ(requestCode("[SetLayerTitle(0,2,\"Second\")]"), 0);
  EXPECT_EQ(request("[GetLayerTitle(0,2)]", &code), "Second");
  EXPECT_EQ(code, 0);
  // A position beyond the last layer: nothing renamed.
  const std::string beyond = std::to_string(layers() + 1);
  EXPECT_EQ(requestCode("[SetLayerTitle(0," + beyond + ",\"Nope\")]"), -8);
  // For the same missing layer the getter gives -45 where the setter gave -8.
  request("[GetLayerTitle(0," + beyond + ")]", &code);
  EXPECT_EQ(code, -45);
  EXPECT_EQ(request("[GetLayerTitle(0,2)]", &code), "Second");
  // The window caption is answered within 127 characters.
  EXPECT_EQ(requestCode("[SetWindowTitle(0,\"" + std::string(200, 'C') + "\")]"), 0);
  EXPECT_EQ(request("[GetWindowTitle(0)]", &code), std::string(127, 'C'));
  // Counts and result buffers.
  EXPECT_EQ(requestCode("[SetPageTitle(0)]"), -5);
  // execute offers no place for the answer, which this getter refuses with -4.
  EXPECT_EQ(execute("[GetPageTitle(0)]"), -4);
  EXPECT_EQ(requestCode("[SetWindowTitle(424242,\"x\")]"), -102);
}

TEST_F(ObjectCommands, FileNamesAndFormats) {
  int32_t code = 1;
  char name[FLR_FULLNAME_SIZE] = {};
  // The command must give the same name as the direct call on the current page.
  TSL_GetDocumentFilename(page_, name);
  EXPECT_EQ(request("[GetDocumentFilename(0)]", &code), name);
  EXPECT_EQ(code, 0);
  // The raster layer is format 2, an edit layer 1.
  EXPECT_EQ(request("[GetLayerFormat(0,1)]", &code), "2");
  int position = 1;
  // The position advances together with the child, so it always names the layer whose kind is
  // read.
  for (void* c = OBJ_GetFirstChild(page_); c != nullptr; c = OBJ_GetNextSibling(c), ++position) {
    const uint32_t kind = static_cast<ElsData*>(c)->kind;
    // Kind 5 is tested before the range 2 to 8 because it lies inside it: kind 4 gives "1", kind 5
    // gives "3", and a kind outside 1 to 8 gives "0".
    const std::string expected = kind == 1 ? "2" : (kind == 5 ? "3" : (kind >= 2 && kind <= 8 ? "1" : "0"));
    EXPECT_EQ(request("[GetLayerFormat(0," + std::to_string(position) + ")]", &code), expected) << position;
  }
  request("[GetLayerFormat(0,99)]", &code);
  EXPECT_EQ(code, -45);
  EXPECT_EQ(requestCode("[SetRasterInfoString(0,99,\"x\")]"), -8);
}

TEST_F(ObjectCommands, DirtyStates) {
  int32_t code = 1;
  // A new page, then a new page that was modified.
  ASSERT_EQ(TSL_SetObjectState(page_, 2), 0);
  EXPECT_EQ(request("[GetPageDirtyStatus(0,0)]", &code), "9");
  // Bit 0 turns the base from 1 to 2 and bit 1 adds 8. State 2 gave 1 + 8 = 9, and state 3 gives 2
  // + 8 = 10.
  ASSERT_EQ(TSL_SetObjectState(page_, 3), 0);
  EXPECT_EQ(request("[GetPageDirtyStatus(0,0)]", &code), "10");
  ASSERT_EQ(TSL_SetObjectState(page_, 0), 0);
  EXPECT_EQ(request("[GetPageDirtyStatus(0,0)]", &code), "1");

  // The state setter writes the page's record and its component list's.
  EXPECT_EQ(requestCode("[SetPageDirtyStatus(0,2)]"), 0);
  // The value must arrive in two records, the page's own and that of its component list, so both
  // are read directly and not through the getter.
  auto* node = static_cast<DasData*>(page_);
  EXPECT_EQ(node->file.accessState, 2u);
  auto* list = static_cast<ComponentList*>(node->componentList);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->file.accessState, 2u);
  EXPECT_EQ(request("[GetPageDirtyStatus(0,0)]", &code), "2");

  // The document, the current page and the first layer.
  const auto status = [](int32_t s) {
    // Works out the expected answer from a state's four low bits. State 5 gives 2, then 4 is set,
    // which makes 6. State 8 gives 1 with 128 set, which makes 129.
    int32_t a = (s & 1) ? 2 : 1;
    if (s & 2) a += 8;
    if (s & 4) a |= 4;
    if (s & 8) a |= 128;
    return std::to_string(a);
  };
  EXPECT_EQ(request("[GetDocumentState(0)]", &code), status(TSL_GetObjectState(OBJ_GetRoot(page_), 1)));
  // The number of arguments chooses the object: the window alone means the document, a page after
  // it the page (0 for the current one), and a third argument the layer at that position.
  EXPECT_EQ(request("[GetDocumentState(0,0)]", &code), status(TSL_GetObjectState(page_, 1)));
  EXPECT_EQ(request("[GetDocumentState(0,0,1)]", &code), status(TSL_GetObjectState(OBJ_GetFirstChild(page_), 0)));
  EXPECT_EQ(request("[GetDocumentDirtyStatus(0)]", &code), status(TSL_GetObjectState(OBJ_GetRoot(page_), 1)));
  request("[GetDocumentState(0,0,99)]", &code);
  EXPECT_EQ(code, -8);

  // A layer's access state word as it stands.
  EXPECT_EQ(requestCode("[SetLayerDirtyStatus(0,1,65)]"), 0);
  EXPECT_EQ(request("[GetLayerDirtyStatus(0,1)]", &code), "65");
  // 65 is stored whole and comes back unchanged, without the conversion that the object states
  // above go through.
  EXPECT_EQ(static_cast<ElsData*>(OBJ_GetFirstChild(page_))->file.accessState, 65u);
  // Layer positions start at 1, so 0 is refused.
  EXPECT_EQ(requestCode("[SetLayerDirtyStatus(0,0,1)]"), -8);
  // Here a missing answer place is no error, unlike for GetPageTitle.
  EXPECT_EQ(execute("[GetLayerDirtyStatus(0,1)]"), 0);
}

}  // namespace
