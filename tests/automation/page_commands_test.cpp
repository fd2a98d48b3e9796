// Pages and layers of the document in a window, and moving between pages,
// through both halves, against a five-page TIFF joined by tiffcp (its page
// count checked with tiffinfo).
#include "command_fixture.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex23.h"
#include "tarvex14.h"

namespace {

// The tests compare the execute form of a command with its request block. Both act on the same
// window, so a move made by one has to be undone before the other is tried.
class PageCommands : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    file_ = makeDocument("five.tif", 5);
    ASSERT_FALSE(file_.empty());
    w_ = open(file_);
    ASSERT_NE(w_, nullptr);
  }
  // Asks the window for its page on every call, because each move changes currentPage.
  uint16_t currentNumber() { return static_cast<uint16_t>(TSL_GetPageNumber(w_->currentPage)); }
  // Both halves of moving by an offset must agree; the window goes back to
  // `from` between them.
  int32_t relative(uint16_t from, int16_t offset, uint16_t* landed) {
    EXPECT_EQ(requestCode("[GotoPage(0," + std::to_string(from) + ")]"), 0);
    const int32_t code = requestCode("[GotoPageRelative(0," + std::to_string(offset) + ")]");
    *landed = currentNumber();
    EXPECT_EQ(requestCode("[GotoPage(0," + std::to_string(from) + ")]"), 0);
    // The window is 0 here as in the execute form. The offset is a 16-bit field at 55, so -5 is
    // stored as 0xFFFB.
    auto b = block(64);
    put32(b, 45, 0);
    put16(b, 55, static_cast<uint16_t>(offset));
    EXPECT_EQ(plain("GotoPageRelative", b), code) << "offset " << offset;
    EXPECT_EQ(currentNumber(), *landed) << "offset " << offset;
    // The code and the landing page are those of the execute form, already compared with the
    // block's. The window is left on the page the block moved it to.
    return code;
  }
  std::string file_;
  DocwinData* w_ = nullptr;
};

TEST_F(PageCommands, CountsAndIdsAgreeWithTiffinfo) {
  const auto info = tarvex::test::runTool({"tiffinfo", file_});
  ASSERT_EQ(info.status, 0);
  size_t directories = 0;
  // Stepping one past each hit keeps find from returning the same one for ever.
  for (size_t at = 0; (at = info.out.find("TIFF Directory at", at)) != std::string::npos; ++at) ++directories;
  ASSERT_EQ(directories, 5u);

  int32_t code = 1;
  EXPECT_EQ(request("[GetNumberPages(0)]", &code), std::to_string(directories));
  auto n = block(64);
  EXPECT_EQ(plain("GetNumberPages", n), 0);
  EXPECT_EQ(get16(n, 45), directories);

  const std::string ids = request("[GetPageIDs(0)]", &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(ids.substr(0, 2), "5,");
  void* list = DOC_GetPages(OBJ_GetRoot(w_->currentPage));
  ASSERT_NE(list, nullptr);
  std::string expected = "5";
  // The answer is the count followed by the ids in page order, all separated by commas.
  for (uint16_t i = 0; i < OBJ_ListGetCount(list); ++i) expected += "," + idText(OBJ_ListGetObject(list, i));
  // List indexes start at 0, so index 1 is page 2 and index 4 is page 5. The ids are taken before
  // the list is destroyed.
  const uint32_t second = idOf(OBJ_ListGetObject(list, 1));
  const uint32_t fifth = idOf(OBJ_ListGetObject(list, 4));
  OBJ_DestroyObject(list);
  EXPECT_EQ(ids, expected);

  // Capacity 2: two ids; the block past them untouched.
  auto b = block(64);
  put32(b, 45, 0);
  put16(b, 49, 2);
  // The ids start at 47 with 4 bytes each, so two of them fill 47 to 54, and 55 is the first byte
  // that must keep its mark.
  memset(b.data() + 55, 0xEE, 64 - 55);
  EXPECT_EQ(plain("GetPageIDs", b), 0);
  EXPECT_EQ(get16(b, 45), 2);
  EXPECT_EQ(get32(b, 51), second);
  EXPECT_EQ(b[55], 0xEE);
  // A capacity the block cannot hold.
  auto big = block(64);
  // Five ids would need 47 + 20 = 67 bytes, more than the block's 64. The request must fail before
  // it writes anything, so the whole block is compared with a copy.
  put16(big, 49, 5);
  const auto before = big;
  EXPECT_EQ(plain("GetPageIDs", big), -4);
  EXPECT_EQ(big, before);

  // The id of a numbered page, both halves; 6 is past the end.
  EXPECT_EQ(request("[GetPageID(0,5)]", &code), std::to_string(fifth));
  request("[GetPageID(0,6)]", &code);
  EXPECT_EQ(code, -1);
  auto p = block(64);
  // The page number goes in at 57 and the id comes back at 47, so the same block serves for the
  // failing and the valid number.
  put16(p, 57, 6);
  EXPECT_EQ(plain("GetPageID", p), -1);
  put16(p, 57, 2);
  EXPECT_EQ(plain("GetPageID", p), 0);
  EXPECT_EQ(get32(p, 47), second);
  request("[GetPageID(424242,1)]", &code);
  EXPECT_EQ(code, -8);

  // Number, parent and layers of a page.
  EXPECT_EQ(request("[GetPageNumber(0," + std::to_string(fifth) + ")]", &code), "5");
  auto num = block(64);
  put32(num, 49, fifth);
  EXPECT_EQ(plain("GetPageNumber", num), 0);
  EXPECT_EQ(get16(num, 45), 5);
  void* parent = OBJ_GetParent(w_->currentPage);
  // A page may stand without a parent, and then there is nothing to compare.
  if (parent != nullptr) EXPECT_EQ(request("[GetParentPageID(0)]", &code), idText(parent));
  const std::string layers = request("[GetLayerIDs(0)]", &code);
  EXPECT_EQ(code, 0);
  // The part before the first comma is the count, which must agree with the separate command.
  EXPECT_EQ(layers.substr(0, layers.find(',')), request("[GetNumberLayers(0)]", &code));
  EXPECT_EQ(execute("[GetLayerIDs(0)]"), -4);
  auto l = block(64);
  put32(l, 49, idOf(w_->currentPage));
  // The capacity is at 53 in this block, not at 49 as for GetPageIDs, because 49 holds the page's
  // id.
  put16(l, 53, 1);
  EXPECT_EQ(plain("GetLayerIDs", l), 0);
  EXPECT_EQ(get16(l, 45), 1);
  EXPECT_EQ(get32(l, 47), idOf(OBJ_GetFirstChild(w_->currentPage)));
}

TEST_F(PageCommands, MovingBetweenPages) {
  uint16_t landed = 0;
  // Moves past either end stop there: 3 - 5 lands on page 1 and 3 + 99 on page 5. An offset of 0
  // is refused and the page stays.
  EXPECT_EQ(relative(3, -5, &landed), 0);
  EXPECT_EQ(landed, 1);
  EXPECT_EQ(relative(3, 99, &landed), 0);
  EXPECT_EQ(landed, 5);
  EXPECT_EQ(relative(3, 1, &landed), 0);
  EXPECT_EQ(landed, 4);
  EXPECT_EQ(relative(3, 0, &landed), -4);
  EXPECT_EQ(landed, 3);

  // Number 0 is refused as an argument with -4, while 6 is a valid number without a page and gives
  // -8.
  EXPECT_EQ(requestCode("[GotoPage(0,0)]"), -4);
  EXPECT_EQ(requestCode("[GotoPage(0,6)]"), -8);
  EXPECT_EQ(requestCode("[GotoPageID(0,0)]"), -4);
  EXPECT_EQ(requestCode("[GotoPageID(0,424242)]"), -44);
  EXPECT_EQ(requestCode("[GotoPage(424242,1)]"), -102);
  // The document's id leads to its first page.
  EXPECT_EQ(requestCode("[GotoPage(0,4)]"), 0);
  EXPECT_EQ(requestCode("[GotoPageID(0," + idText(OBJ_GetRoot(w_->currentPage)) + ")]"), 0);
  EXPECT_EQ(currentNumber(), 1);
  auto b = block(64);
  put32(b, 45, idOf(w_));
  // GotoPage has its page number at 53, where GotoPageRelative has its offset at 55.
  put16(b, 53, 2);
  EXPECT_EQ(plain("GotoPage", b), 0);
  EXPECT_EQ(currentNumber(), 2);

  // A bookmark on page 4's edit layer takes the window there.
  void* list = DOC_GetPages(OBJ_GetRoot(w_->currentPage));
  ASSERT_NE(list, nullptr);
  void* fourth = OBJ_ListGetObject(list, 3);
  // Destroying the list leaves the pages alive, so fourth is still used below.
  OBJ_DestroyObject(list);
  // The window shows page 2 at this point, so reaching page 4 proves that the bookmark moved it.
  ASSERT_EQ(VIW_NewLayer(w_, fourth, 3), 0);
  // The layer just made is the page's last child that is not deleted, so it is fetched before
  // anything else is added.
  EdtDesc* desc = eel_GetEdtDesc(DOC_GetLastUndeletedChild(fourth));
  ASSERT_NE(desc, nullptr);
  auto* mark = reinterpret_cast<TextElement*>(EEL_AllocObject(ELT_TEXT_BLOCK));
  ASSERT_NE(mark, nullptr);
  // "Detail" needs 7 bytes with its zero, and the block has 8.
  mark->text = static_cast<char*>(RMM_Alloc(8, 1));
  strcpy(mark->text, "Detail");
  EEL_AppendObject(desc->root, &mark->hdr);
  EXPECT_EQ(requestCode("[GotoBookmark(0,\"Detail\")]"), 0);
  EXPECT_EQ(currentNumber(), 4);
  // Leaves the bookmark's page first. Otherwise a wrong jump to page 4 would look like staying.
  EXPECT_EQ(requestCode("[GotoPage(0,2)]"), 0);
  // An unknown bookmark keeps the page.
  EXPECT_EQ(requestCode("[GotoBookmark(0,\"nowhere\")]"), 0);
  EXPECT_EQ(currentNumber(), 2);
  EXPECT_EQ(requestCode("[GotoBookmark(0)]"), -5);
}

TEST_F(PageCommands, OnlyAnotherPageIsNotified) {
  ASSERT_EQ(API_DDEInitDDEML(), 1);
  // The link is set up before the first move, so that the move has an item to post to.
  ASSERT_EQ(api_DdeAdviseLink(2514, 1), 0);
  char text[256] = "";
  EXPECT_EQ(requestCode("[GotoPage(0,3)]"), 0);
  api_GetAdviseData(2514, sizeof text, text);
  EXPECT_NE(std::string(text).find("(PAGENUM:3)"), std::string::npos) << text;
  // The item's data replaced by a mark: moving to the current page leaves it.
  ASSERT_EQ(API_DdePostAdvise(2514, "mark", 5), 1);
  EXPECT_EQ(requestCode("[GotoPage(0,3)]"), 0);
  // text still holds the previous answer, so it is fetched again before the comparison.
  api_GetAdviseData(2514, sizeof text, text);
  EXPECT_STREQ(text, "mark");
  // A real move, from 3 to 4, must replace the mark. This shows that the mark stayed because the
  // page was the same and not because the link had stopped working.
  EXPECT_EQ(requestCode("[GotoPageRelative(0,1)]"), 0);
  api_GetAdviseData(2514, sizeof text, text);
  EXPECT_NE(std::string(text).find("(PAGENUM:4)"), std::string::npos) << text;
  API_DDEUninitDDEML();
}

}  // namespace
