// Opening files as document tree skeletons: multi-page TIFF files made by
// tiffcp, DCX files made by convert, hostile page tables, the limits of 16
// documents and 16 MB, and the names of new objects.
#include <tiffio.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "doc_fixture.h"
#include "tarvex00.h"

namespace {

using tarvex::test::runTool;

// The tests write small files into the fixture's directory, pass them to open() or straight to
// doc_ReadPageTable, and check the object tree or the table that results. Objects a test creates
// itself go to own() or are destroyed by hand. Tests that swap in a neighbour table with
// doc_SetNeighbours or obj_SetNeighbours must put nullptr back before they end, because the table
// they pass is a local variable.
class Opening : public DocTest {};

// The bytes go through uint8_t first, since a signed char of 0x80 or more would spread its sign
// over the higher bytes. The top byte is widened to uint32_t so that the shift by 24 cannot reach
// an int's sign bit. The caller makes sure that at + 3 lies inside the string.
uint32_t le32(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8) |
         (static_cast<uint8_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
}
// The reverse of le32, lowest byte first: put32(20) gives the bytes 14 00 00 00 in hex.
std::string put32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

TEST_F(Opening, SixteenPageTiffGivesOneDocumentOfSixteenPages) {
  TARVEX_REQUIRE_TOOL("pbmmake");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(makeG4Tiff("sixteen.tif", 16));
  auto* root = static_cast<DasData*>(open(dir_ / "sixteen.tif"));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->kind, static_cast<uint32_t>(DOC_KIND_DOCUMENT));
  EXPECT_EQ(root->currentFormat, static_cast<uint32_t>(DOC_FORMAT_MULTIPAGE_TIFF));
  EXPECT_NE(ACL_IsState(&root->file, ACL_STATE_SAVED, 0), 0u);
  EXPECT_NE(root->file.accessState & ACL_STATE_MULTIPAGE, 0u);
  EXPECT_STREQ(root->name, "sixteen  (tif)");
  const std::vector<void*> pages = linkedChildren(root);
  ASSERT_EQ(pages.size(), 16u);
  char format[64];
  // The page text comes from the program's own string 1430, so the expected names follow its
  // wording instead of repeating it here.
  MSG_LoadString(1430, format, sizeof format);
  for (size_t p = 0; p < pages.size(); ++p) {
    auto* page = static_cast<DasData*>(pages[p]);
    EXPECT_EQ(page->kind, static_cast<uint32_t>(DOC_KIND_RASTER_PAGE));
    EXPECT_EQ(page->file.pageIndex, p);
    char text[64];
    // Page texts count from 1 while pageIndex counts from 0, hence p + 1.
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(p + 1));
    EXPECT_EQ(std::string(page->name), std::string("sixteen  (tif)") + text);
    const std::vector<void*> layers = linkedChildren(page);
    ASSERT_EQ(layers.size(), 1u);
    auto* layer = static_cast<ElsData*>(layers[0]);
    EXPECT_EQ(layer->kind, static_cast<uint32_t>(DOC_LAYER_RASTER));
    ASSERT_NE(layer->rasterHeader, nullptr);
    EXPECT_EQ(HEL_QueryNext(layer->rasterHeader), nullptr);
    // Page p is expected to be 16 + p pixels wide, from 16 for the first to 31 for the last, so a
    // layer tied to the wrong page of the file shows up here.
    EXPECT_EQ(HEL_QueryUsefulInfo(layer->rasterHeader)->width, static_cast<int32_t>(16 + p));
    EXPECT_EQ(page->file.referenceKind, DOC_REF_LOADED);
  }
  // Walking the pages loads nothing more: all of them are there.
  EXPECT_EQ(DOC_CountPages(root), 16);
}

TEST_F(Opening, PageTitlesAreCutToTheNameField) {
  TARVEX_REQUIRE_TOOL("pbmmake");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(makeG4Tiff("twelve.tif", 12));
  // A title that leaves room for the page text of pages 1-9 but not of
  // pages 10-12 (the field holds 80 characters).
  char format[64];
  MSG_LoadString(1430, format, sizeof format);
  char nine[64];
  std::snprintf(nine, sizeof nine, format, 9u);
  // The title fills the field exactly together with the text of page 9. If that text had 9
  // characters, the title would have 71: page 9 ends at 80, and page 10, one digit longer, would
  // need 81 and loses its last character.
  const std::string title(80 - std::strlen(nine), 'T');
  const FileSpec spec = specOf(dir_ / "twelve.tif");
  StorageObject* storage = FLR_CreateFileStorage(&spec, 0, 0);
  ASSERT_NE(storage, nullptr);
  auto* root = static_cast<DasData*>(own(DOC_CreateDocumentObj(nullptr, title.c_str(), storage, 1)));
  // The test gives up its storage before it looks at the pages, so the tree has to stand without
  // it.
  OBJ_DestroyObject(storage);
  ASSERT_NE(root, nullptr);
  const std::vector<void*> pages = linkedChildren(root);
  ASSERT_EQ(pages.size(), 12u);
  for (size_t p = 0; p < pages.size(); ++p) {
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(p + 1));
    const std::string expected = (title + text).substr(0, 80);
    EXPECT_EQ(std::string(static_cast<DasData*>(pages[p])->name), expected) << p;
  }
}

TEST_F(Opening, PagesOfOneFileKeepTheirFileWhenOthersGo) {
  TARVEX_REQUIRE_TOOL("pbmmake");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(makeG4Tiff("three.tif", 3));
  auto* root = static_cast<DasData*>(open(dir_ / "three.tif"));
  ASSERT_NE(root, nullptr);
  std::vector<void*> pages = linkedChildren(root);
  ASSERT_EQ(pages.size(), 3u);
  // The first and the last page go; the middle one still names its file.
  for (void* gone : {pages[0], pages[2]}) {
    // Taking the page out of the tree comes before destroying it; the parent's list of children is
    // read again below.
    OBJ_RemoveObject(gone);
    OBJ_DestroyObject(gone);
  }
  pages = linkedChildren(root);
  ASSERT_EQ(pages.size(), 1u);
  const std::vector<void*> layers = linkedChildren(pages[0]);
  ASSERT_EQ(layers.size(), 1u);
  auto* layer = static_cast<ElsData*>(layers[0]);
  ASSERT_NE(layer->currentStorage, nullptr);
  char base[FLR_FULLNAME_SIZE] = {};
  FLR_GetBaseFilename(layer->currentStorage, base);
  EXPECT_STREQ(base, "three.tif");
  Stream* stream = nullptr;
  // Opening the storage shows that the file can still be reached through the remaining layer,
  // which the name alone would not prove.
  ASSERT_EQ(FLR_Open(layer->currentStorage, FLR_MODE_READ, &stream), 0);
  FLR_Close(stream);
}

TEST_F(Opening, OnePageTiffGivesOnePage) {
  TARVEX_REQUIRE_TOOL("pbmmake");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(makeG4Tiff("one.tif", 1));
  auto* page = static_cast<DasData*>(open(dir_ / "one.tif"));
  ASSERT_NE(page, nullptr);
  // A file of one page has no document node above it: the page itself is the root, so its parent
  // is null.
  EXPECT_EQ(page->kind, static_cast<uint32_t>(DOC_KIND_RASTER_PAGE));
  EXPECT_EQ(OBJ_GetParent(page), nullptr);
  EXPECT_EQ(page->file.pageIndex, 0u);
  EXPECT_EQ(page->file.referenceKind, DOC_REF_FILE);
  EXPECT_STREQ(page->file.fileName, "one.tif");
  EXPECT_NE(page->file.accessState & ACL_STATE_OPENED, 0u);
}

TEST_F(Opening, DcxOfThreePages) {
  TARVEX_REQUIRE_TOOL("pbmmake");
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  // The widths are 20, 24 and 28, so the three pages differ in size.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(makePbm("p" + std::to_string(i) + ".pbm", 20 + 4 * i, 10));
  ASSERT_EQ(runTool({"/usr/bin/convert", dir_ / "p0.pbm", dir_ / "p1.pbm", dir_ / "p2.pbm", dir_ / "x.dcx"}).status, 0);
  const std::string bytes = tarvex::test::readFile(dir_ / "x.dcx");
  ASSERT_GE(bytes.size(), 16u);
  // The offsets follow the 4-byte magic, one 32-bit word for each page.
  const uint32_t offsets[3] = {le32(bytes, 4), le32(bytes, 8), le32(bytes, 12)};
  ASSERT_EQ(le32(bytes, 16), 0u);
  auto* root = static_cast<DasData*>(open(dir_ / "x.dcx"));
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->kind, static_cast<uint32_t>(DOC_KIND_DOCUMENT));
  EXPECT_EQ(root->currentFormat, static_cast<uint32_t>(DOC_FORMAT_DCX));
  const std::vector<void*> pages = linkedChildren(root);
  ASSERT_EQ(pages.size(), 3u);
  for (size_t p = 0; p < 3; ++p) {
    auto* page = static_cast<DasData*>(pages[p]);
    EXPECT_EQ(page->kind, static_cast<uint32_t>(DOC_KIND_RASTER_PAGE));
    EXPECT_EQ(page->file.pageIndex, p);
    EXPECT_EQ(page->file.dataOffset, offsets[p]);
    // A page's length is the distance to the next page's offset. The last page has no next offset
    // and gets 0.
    EXPECT_EQ(page->file.dataLength, p < 2 ? offsets[p + 1] - offsets[p] : 0u) << p;
  }
}

// Page tables of hand-made DCX and fax files.
int32_t pageTable(const std::string& bytes, bool dcx, std::vector<uint32_t>& offsets, std::vector<uint32_t>& lengths) {
  Stream* stream = nullptr;
  // The value -99 marks a stream that could not be opened, apart from the -1 that the tests expect
  // from the table reader.
  if (FLR_OpenMemory(bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(bytes.size()), &stream) != 0) return -99;
  // Both vectors get their full 4096 entries first, because the reader writes through raw pointers
  // and is told that number as its limit.
  offsets.assign(4096, 0);
  lengths.assign(4096, 0);
  const int32_t n = doc_ReadPageTable(stream, dcx ? 1 : 0, offsets.data(), lengths.data(), 4096);
  FLR_Close(stream);
  if (n >= 0) {
    // The returned count is capped at 4096 before it sizes the vectors, so they cannot grow past
    // what was handed to the reader. After a failure they keep their 4096 zeros.
    offsets.resize(std::min<size_t>(static_cast<size_t>(n), 4096));
    lengths.resize(offsets.size());
  }
  return n;
}

TEST_F(Opening, HostileDcxTables) {
  const std::string magic = put32(0x3ADE68B1u);
  std::vector<uint32_t> o, l;
  // Wrong magic: nothing.
  EXPECT_EQ(pageTable(put32(0x12345678u) + put32(20) + put32(0) + std::string(40, 'x'), true, o, l), -1);
  // An offset past the end ends the table.
  const std::string pastEnd = magic + put32(16) + put32(0x7FFFFFF0u) + put32(0) + std::string(32, 'x');
  // Offset 16 is the first byte behind the four words of magic and table, so page 0 is valid. The
  // rejected second offset does not serve as its end, which leaves length 0.
  ASSERT_EQ(pageTable(pastEnd, true, o, l), 1);
  EXPECT_EQ(o[0], 16u);
  EXPECT_EQ(l[0], 0u);
  // A backward offset keeps length 0 for that page and goes on.
  const std::string backward = magic + put32(40) + put32(20) + put32(0) + std::string(60, 'x');
  // The second offset, 20, lies before the first, 40. Their unsigned difference would wrap to
  // nearly 4 GB, so a length of 0 is expected instead.
  ASSERT_EQ(pageTable(backward, true, o, l), 2);
  EXPECT_EQ(l[0], 0u);
  // A table that runs to the end of the file without its 0 fails.
  EXPECT_EQ(pageTable(magic + put32(4) + put32(4), true, o, l), -1);
  // A table of offsets that all point into the file stays bounded by its size.
  std::string many = magic;
  // A thousand equal offsets make a file of 4 + 4000 + 4 = 4008 bytes, so the bound below is 1002
  // words. The exact count is left open.
  for (int i = 0; i < 1000; ++i) many += put32(8);
  many += put32(0);
  const int32_t n = pageTable(many, true, o, l);
  EXPECT_GE(n, 0);
  EXPECT_LE(n, static_cast<int32_t>(many.size() / 4));
}

// A 128-byte fax page header pointing at the next header.
std::string faxHeader(uint32_t nextBase, bool hasNext) {
  std::string h(128, '\0');
  h[0] = 0x0B;
  h[1] = 0x23;
  h[3] = 0x10;  // width word 16: W = 1
  h[5] = 0x01;  // length word 1: L = 0
  // This byte decides whether the offset in bytes 97 to 100 counts: with 0 the chain ends here,
  // whatever nextBase says.
  h[101] = hasNext ? 2 : 0;
  for (int i = 0; i < 4; ++i) h[97 + i] = static_cast<char>((nextBase >> (8 * i)) & 0xFF);
  return h;
}

TEST_F(Opening, HostileFaxTables) {
  std::vector<uint32_t> o, l;
  // Three pages in order, the last without a next one.
  const std::string good = faxHeader(200, true) + std::string(72, 'd') + faxHeader(400, true) + std::string(72, 'd') +
                           faxHeader(0, false);
  // A header of 128 bytes and 72 bytes of data put the second header at 200 and the third at 400.
  // The length of page 0 is therefore 200, header included, and the last page gets 0.
  ASSERT_EQ(pageTable(good, false, o, l), 3);
  EXPECT_EQ(o[1], 200u);
  EXPECT_EQ(l[0], 200u);
  EXPECT_EQ(l[2], 0u);
  // A header pointing back at the first one ends the table instead of looping.
  const std::string loop = faxHeader(200, true) + std::string(72, 'd') + faxHeader(0, true) + std::string(200, 'd');
  ASSERT_EQ(pageTable(loop, false, o, l), 2);
  // Pointing at itself ends it too.
  ASSERT_EQ(pageTable(faxHeader(0, true), false, o, l), 1);
  // Pointing outside the file ends it.
  ASSERT_EQ(pageTable(faxHeader(0x7FFFFF00u, true) + std::string(100, 'd'), false, o, l), 1);
  EXPECT_EQ(l[0], 0u);
  // A short first header fails.
  EXPECT_EQ(pageTable(std::string(60, '\0'), false, o, l), -1);
}

TEST_F(Opening, WrongDcxMagicMakesNothing) {
  // The magic differs from the right one in its lowest byte alone, and the table is otherwise well
  // formed: offset 12 is the first byte behind it.
  std::string bytes = put32(0x3ADE68B2u) + put32(12) + put32(0) + std::string(64, 'x');
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "bad.dcx", bytes));
  EXPECT_EQ(open(dir_ / "bad.dcx"), nullptr);
}

TEST_F(Opening, SixteenDocumentsOpenShowOneMessage) {
  // A magic followed at once by the closing 0 is a table without pages; such a file still gives a
  // document.
  const std::string dcx = put32(0x3ADE68B1u) + put32(0);
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    names.push_back(dir_ / ("d" + std::to_string(i) + ".dcx"));
    ASSERT_TRUE(tarvex::test::writeFile(names.back(), dcx));
  }
  std::vector<const char*> argv;
  for (const std::string& n : names) argv.push_back(n.c_str());
  // The list is passed without a count, so the null pointer marks its end.
  argv.push_back(nullptr);
  void* storages = FLR_FnameListToStorageList(argv.data());
  ASSERT_NE(storages, nullptr);
  DocNeighbours full{};
  // The replaced function reports a workspace that already holds 16 documents.
  full.cfgGetNumInWorkspace = [] { return 16; };
  doc_SetNeighbours(&full);
  const int before = plat_MessageBoxCount();
  // The checks up to the reset are EXPECT and not ASSERT, so a failure cannot leave the test while
  // the neighbour table still points at the local variable.
  EXPECT_EQ(DOC_CreateDocumentObj(nullptr, nullptr, storages, 1), nullptr);
  EXPECT_EQ(plat_MessageBoxCount(), before + 1);
  EXPECT_NE(std::string(plat_LastMessageBoxText(0)).find("16"), std::string::npos);
  // With room, the list gives one document per file.
  doc_SetNeighbours(nullptr);
  // The same storage list is used again, so the refused call above must have left it usable.
  void* list = DOC_CreateDocumentObj(nullptr, nullptr, storages, 1);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(OBJ_GetClass(list), OBJCLASS_OBJ_LIST);
  EXPECT_EQ(OBJ_ListGetCount(list), 3);
  OBJ_DestroyListAndObjects(list);
  OBJ_DestroyListAndObjects(storages);
}

TEST_F(Opening, SizeLimitIsSixteenMegabytes) {
  std::string bytes = put32(0x3ADE68B1u) + put32(0);
  // 16777216 bytes are 16384 KB, the number the message has to name. The limit is inclusive: this
  // size opens, and one byte more is refused with one message.
  bytes.resize(16777216, '\0');
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "big.dcx", bytes));
  EXPECT_NE(open(dir_ / "big.dcx"), nullptr);
  bytes.push_back('\0');
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "bigger.dcx", bytes));
  const int before = plat_MessageBoxCount();
  EXPECT_EQ(open(dir_ / "bigger.dcx"), nullptr);
  EXPECT_EQ(plat_MessageBoxCount(), before + 1);
  EXPECT_NE(std::string(plat_LastMessageBoxText(0)).find("16384"), std::string::npos);
}

TEST_F(Opening, NewObjectsShareOneNameCounter) {
  auto* layer = own(static_cast<ElsData*>(DOC_CreateNewLayer(DOC_LAYER_RASTER, 1)));
  ASSERT_NE(layer, nullptr);
  EXPECT_STREQ(layer->name, "Neue Ebene 1");
  EXPECT_EQ(layer->isNew, 1u);
  EXPECT_EQ(layer->permissions, 0x003F4000u);
  auto* document = own(static_cast<DasData*>(DOC_CreateNewDocument()));
  ASSERT_NE(document, nullptr);
  // The document is number 3 and not 2, so the shared counter moves on twice after the layer's
  // name. The fixed numbers also need the counter to be at its start when the test begins.
  EXPECT_STREQ(document->name, "Neues Dokument 3");
  EXPECT_EQ(document->kind, static_cast<uint32_t>(DOC_KIND_DOCUMENT));
  auto* set = own(static_cast<DasData*>(DOC_CreateNewSet("Satz")));
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->kind, static_cast<uint32_t>(DOC_KIND_SET));
  EXPECT_STREQ(set->name, "Satz");
}

TEST_F(Opening, VectorLayersNeedTheElementEngine) {
  void* layer = DOC_CreateNewLayer(DOC_LAYER_EDIT, 3);
  ASSERT_NE(layer, nullptr) << "a vector layer with its edit descriptor";
  own(layer);
  EXPECT_NE(static_cast<ElsData*>(layer)->dataObject, nullptr);
}

TEST_F(Opening, CreateAssocUnderPageAndDocument) {
  void* root = nullptr;
  ASSERT_EQ(DAS_CreateAssoc(&root, "Dokument", nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED), 0);
  own(root);
  // The call takes the parent by address. It has to leave a parent that is not null as it was: if
  // it stored page A there, page B would be refused like page C below.
  void* parent = root;
  ASSERT_EQ(DAS_CreateAssoc(&parent, "A", nullptr, 0, DOC_KIND_RASTER_PAGE, DOC_REF_LOADED), 0);
  ASSERT_EQ(DAS_CreateAssoc(&parent, "B", nullptr, 1, DOC_KIND_RASTER_PAGE, DOC_REF_LOADED), 0);
  const std::vector<void*> pages = linkedChildren(root);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_STREQ(static_cast<DasData*>(pages[1])->name, "B");
  EXPECT_NE(ACL_IsState(&static_cast<DasData*>(pages[1])->file, ACL_STATE_NEW, 1), 0u);
  void* page = pages[0];
  EXPECT_EQ(DAS_CreateAssoc(&page, "C", nullptr, 0, DOC_KIND_RASTER_PAGE, DOC_REF_LOADED), DAS_ERR_PARENTKIND);
  void* none = nullptr;
  // A reference to a file needs a file specification. The pointer must still be null after this
  // error, because the next call uses it again to make a root.
  EXPECT_EQ(DAS_CreateAssoc(&none, "D", nullptr, 0, DOC_KIND_RASTER_PAGE, DOC_REF_FILE), DAS_ERR_FILENAME);
  FileSpec longDir{};
  // The directory gets 256 characters and its terminator, and a name this long must still be
  // accepted.
  std::memset(longDir.directory, 'a', 256);
  longDir.directory[256] = '\0';
  std::strcpy(longDir.name, "x.tif");
  EXPECT_EQ(DAS_CreateAssoc(&none, "D", &longDir, 0, DOC_KIND_RASTER_PAGE, DOC_REF_FILE), 0);
  own(none);
}

// Object blocks of the object services fail from the n-th on.
int g_allocationsLeft = -1;
void* failingCalloc(uint32_t count, uint32_t size, const char* file, int line) {
  // The counter stays at 0 once it gets there, so later requests fail too and the cleanup has to
  // manage without new blocks.
  if (g_allocationsLeft == 0) return nullptr;
  if (g_allocationsLeft > 0) --g_allocationsLeft;
  return RMM_CallocName(count, size, file, line);
}

TEST_F(Opening, FailureAnywhereLeavesNothingBehind) {
  TARVEX_REQUIRE_TOOL("pbmmake");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(makeG4Tiff("four.tif", 4));
  ObjNeighbours failing{};
  failing.rmmCallocName = failingCalloc;
  // Each run fails one allocation later; a failed run leaves nothing behind
  // (the leak checker sees what stays), until one run succeeds.
  bool opened = false;
  int failures = 0;
  // If opening needed 50 blocks, the runs with 0 to 49 allowed would fail and the run with 50
  // would succeed. The bound of 400 ends the loop should no run succeed.
  for (int allowed = 0; allowed < 400 && !opened; ++allowed) {
    g_allocationsLeft = allowed;
    obj_SetNeighbours(&failing);
    void* made = open(dir_ / "four.tif");
    // The normal allocator returns before the result is examined, so the failures strike during
    // opening and nowhere else.
    obj_SetNeighbours(nullptr);
    g_allocationsLeft = -1;
    if (made != nullptr) {
      opened = true;
      EXPECT_EQ(DOC_CountPages(made), 4);
    } else {
      ++failures;
    }
  }
  EXPECT_TRUE(opened);
  // More than ten failed runs show that the replaced allocator really is used on the way to an
  // open file.
  EXPECT_GT(failures, 10);
}

TEST_F(Opening, CorpusFilesGetATypeAndOpeningEnds) {
  const std::string corpus = tarvex::test::corpusRoot() + "/libtiff-test-images";
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = entry.path().string();
    const FileSpec spec = specOf(path);
    Stream* stream = nullptr;
    ASSERT_EQ(FLR_OpenFile(&spec, FLR_MODE_READ, &stream), 0) << path;
    const int32_t type = TSL_GetFileType(stream, path.c_str());
    FLR_Close(stream);
    EXPECT_TRUE(type == -1 || type == -512 || (type >= 1 && type <= 18)) << path << " " << type;
    void* made = open(path);
    // At most one page per directory that libtiff finds.
    int directories = 0;
    // Without this libtiff would print its complaints about damaged files. The handlers apply to
    // the whole process and stay off after the test.
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
    if (TIFF* tif = TIFFOpen(path.c_str(), "r")) {
      directories = TIFFNumberOfDirectories(tif);
      TIFFClose(tif);
    }
    // A refused file and one in which libtiff finds no directory have nothing to compare, and a
    // result that is not a node is left out of the page count.
    if (made != nullptr && directories > 0 && OBJ_GetClass(made) == OBJCLASS_NODE) {
      EXPECT_LE(DOC_CountPages(made), directories) << path;
    }
    ++files;
  }
  // An empty corpus directory must not pass as a success.
  EXPECT_GT(files, 0);
}

}  // namespace
