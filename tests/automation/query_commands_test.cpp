// Format, permission, display and symbol queries through the execute
// language; the raster information text is the ImageDescription tiffset
// wrote.
#include <filesystem>

#include "command_fixture.h"
#include "tarvex05.h"

namespace {

// Sends bracketed query commands through request(), which gives the answer text and a result code,
// and through execute() and requestCode(), whose code alone is compared. The external resolver
// table lives inside the base fixture's lifetime: it is created after the base set-up and
// destroyed before the base tear-down. Where a test puts state in place, by a command, a direct
// write or a change to the file, it does so before the query that reads it back.
class QueryCommands : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    ACL_InitExternalResolverTable();
  }
  void TearDown() override {
    ACL_DestroyExternalResolverTable();
    CommandTest::TearDown();
  }
};

TEST_F(QueryCommands, FormatLists) {
  // Starts at 1, a code no check here expects, so a request that leaves it untouched is noticed.
  int32_t code = 1;
  request("[GetLayerFormatList(1)]", &code);
  EXPECT_EQ(code, -4);
  request("[GetFormatList(1)]", &code);
  EXPECT_EQ(code, -1);
  const std::string list = request("[GetFormatList(2)]", &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(request("[GetLayerFormatList(2)]", &code), list);
  // The count, the selected position, then three fields per format.
  size_t fields = 1;
  // n commas part n + 1 fields, hence the start at 1: a count of 2 needs 2 + 3 * 2 = 8 fields, so
  // 7 commas.
  for (char c : list) fields += c == ',' ? 1 : 0;
  const int count = std::stoi(list.substr(0, list.find(',')));
  if (list.size() < 4000) EXPECT_EQ(fields, 2u + 3u * static_cast<size_t>(count)) << list;
  EXPECT_EQ(execute("[GetFormatList(2)]"), 0);
  EXPECT_EQ(requestCode("[GetFormatList]"), -5);
}

TEST_F(QueryCommands, PermissionsAndDisplayParameters) {
  const std::string file = makeDocument("perm.tif", 2);
  ASSERT_FALSE(file.empty());
  DocwinData* w = open(file);
  ASSERT_NE(w, nullptr);
  int32_t code = 1;
  EXPECT_EQ(request("[GetDocumentPerms(0)]", &code), "10");
  request("[GetDocumentPerms(424242)]", &code);
  EXPECT_EQ(code, -8);

  auto* list = reinterpret_cast<ComponentList*>(DOC_GetProperty(w->currentPage, 113));
  ASSERT_NE(list, nullptr);
  // Bits 16 to 23 do not come out as one run: 831 is 0x33F, bits 0 to 5, 8 and 9. Bit 18 alone
  // becomes 16, bit 4.
  list->permissions = 0x00FF0000u;
  EXPECT_EQ(request("[GetPagePerms(0)]", &code), "831");
  list->permissions = 1u << 18;
  EXPECT_EQ(request("[GetPagePerms(0)]", &code), "16");
  // Set and read back through both commands.
  EXPECT_EQ(requestCode("[SetPagePerms(0,39)]"), 0);
  EXPECT_EQ(request("[GetPagePerms(0)]", &code), "39");
  EXPECT_EQ(requestCode("[SetLayerPerms(0,1,3583)]"), 0);
  // 3583 is 0xDFF; bits 6 and 7 do not come back, which leaves 0xD3F, 3391.
  EXPECT_EQ(request("[GetLayerPerms(0,1)]", &code), std::to_string(3583 & (0xFFF & ~0xC0)));
  request("[GetLayerPerms(0,99)]", &code);
  EXPECT_EQ(code, -8);

  // Display parameters read back as they were set.
  EXPECT_EQ(requestCode("[SetLayerDisplayParms(0,1,1,0,1,3,1,0,1,0,1)]"), 0);
  EXPECT_EQ(request("[GetLayerDisplayParms(0,1)]", &code), "1,0,1,3,1,0,1,0,1");
  EXPECT_EQ(requestCode("[SetPageDisplayParms(0,0,1,2,0)]"), 0);
  EXPECT_EQ(request("[GetPageDisplayParms(0)]", &code), "0,1,2,0");
  // An unknown second argument has its own code, apart from the one for an unknown window below.
  request("[GetPageDisplayParms(0,424242)]", &code);
  EXPECT_EQ(code, -44);
  request("[GetPageDisplayParms(424242)]", &code);
  EXPECT_EQ(code, -102);
}

TEST_F(QueryCommands, RasterInformationTextIsTheImageDescription) {
  const std::string file = makeDocument("described.tif", 1);
  ASSERT_FALSE(file.empty());
  // Written before open(), so that the tag is already in the file when the document is read.
  ASSERT_EQ(tarvex::test::runTool({"tiffset", "-s", "270", "Survey sheet 7", file}).status, 0);
  ASSERT_NE(open(file), nullptr);
  int32_t code = 1;
  EXPECT_EQ(request("[GetRasterInfoString(0,1)]", &code), "Survey sheet 7");
  EXPECT_EQ(code, 0);
  request("[GetRasterInfoString(0,0)]", &code);
  EXPECT_EQ(code, -8);
}

TEST_F(QueryCommands, SymbolListAndResolvers) {
  const std::string symbols = dir_ / "symbols";
  std::filesystem::create_directories(symbols);
  ASSERT_EQ(requestCode("[SetSymbolDir(\"" + symbols + "\")]"), 0);
  int32_t code = 1;
  EXPECT_EQ(request("[GetSymbolList]", &code), "0");
  EXPECT_EQ(code, 0);
  // A file that is no symbol file is not listed.
  ASSERT_TRUE(tarvex::test::writeFile(symbols + "/notes.txt", "plain text"));
  EXPECT_EQ(request("[GetSymbolList]", &code), "0");

  EXPECT_EQ(request("[RegisterExternalResolver(\"dms\",7)]", &code), "10");
  request("[RegisterExternalResolver(\"a/b\",7)]", &code);
  EXPECT_EQ(code, -1);
  EXPECT_EQ(requestCode("[UnregisterExternalResolver(10)]"), 0);
  // The id given back above is handed out again.
  EXPECT_EQ(request("[RegisterExternalResolver(\"dms\",7)]", &code), "10");
}

}  // namespace
