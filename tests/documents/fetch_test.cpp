// Fetching tree nodes: the forms of a node's own file, stored sets with
// their children, page list texts and loading a set from its file.
// Tagged files are written as hexadecimal text and made by xxd -r -p.
#include <cstring>

#include "load_fixture.h"
#include "tarvex00.h"

using namespace loadtest;

namespace {

class Fetch : public LoadTest {
 protected:
  void SetUp() override {
    LoadTest::SetUp();
    TARVEX_REQUIRE_TOOL("xxd");
  }
};

TEST_F(Fetch, NullNodeAndLoadedNode) {
  EXPECT_EQ(DOC_FetchAndLoad(nullptr), -4002);
  void* node = nullptr;
  ASSERT_EQ(DAS_CreateAssoc(&node, "Fertig", nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED), 0);
  own(node);
  EXPECT_EQ(DOC_FetchAndLoad(node), 0);
  EXPECT_EQ(static_cast<DasData*>(node)->file.referenceKind, DOC_REF_LOADED);
  EXPECT_TRUE(linkedChildren(node).empty());
}

// Files a node cannot be read from, and what fetching answers for them.
TEST_F(Fetch, UnreadableFilesTable) {
  struct Case {
    const char* name;
    std::string hex;  // empty: no file at all
    int32_t load;
  } cases[] = {
      {"missing.das", "", -4006},
      // Text without the page list mark is no tagged file.
      {"plain.das", hexOf("plain words, no list mark here at all"), -4099},
      // Under 24 bytes "-2" is not taken as a page list.
      {"short.das", hexOf("-2 0 0 0 0 1 0 5"), -4099},
      // A tagged file of a type that is no document form.
      {"edit.das", idHex('e', 1) + textTag(1, "x"), -4012},
      // A stored set whose first tag is not its title.
      {"notitle.das", idHex('W', 1) + noneTag(3) + noneTag(4), -4099},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.hex.empty() ? dir_ / c.name : hexFile(c.name, c.hex);
    DasData* node = nodeFor(path, DOC_KIND_SET);
    EXPECT_EQ(DAS_LoadNodeFile(node), c.load);
    EXPECT_EQ(DOC_FetchAndLoad(node), -4008);
    EXPECT_EQ(node->file.referenceKind, DOC_REF_FILE);
  }
}

TEST_F(Fetch, TaggedFileWithMinusTwoInItsHeadIsTagged) {
  const std::string path = hexFile("set.das", idHex('W', 1) + textTag(1, "-2 -2 -2 -2 -2 -2 -2 -2") + noneTag(9));
  DasData* node = nodeFor(path, DOC_KIND_SET);
  EXPECT_EQ(DAS_LoadNodeFile(node), 0);
  EXPECT_STREQ(node->name, "-2 -2 -2 -2 -2 -2 -2 -2");
  EXPECT_EQ(node->kind, static_cast<uint32_t>(DOC_KIND_SET));
  EXPECT_EQ(node->currentFormat, static_cast<uint32_t>(DOC_FORMAT_DAS_WLD));
  // The second tag is not 3: a set without children, nothing left to read.
  EXPECT_EQ(node->file.referenceKind, DOC_REF_LOADED);
  EXPECT_TRUE(linkedChildren(node).empty());
}

TEST_F(Fetch, ComponentListFileSetsItsKindAndReadsNothing) {
  const std::string path = hexFile("page.clf", idHex('D', 3) + textTag(1, "Liste") + noneTag(0));
  DasData* node = nodeFor(path, DOC_KIND_DOCUMENT);
  EXPECT_EQ(DAS_LoadNodeFile(node), 0);
  EXPECT_EQ(node->kind, static_cast<uint32_t>(DOC_KIND_COMPLIST_PAGE));
  EXPECT_EQ(node->currentFormat, static_cast<uint32_t>(DOC_FORMAT_COMPLIST));
  EXPECT_TRUE(linkedChildren(node).empty());
  EXPECT_EQ(node->componentList, nullptr);
  EXPECT_EQ(node->file.referenceKind, DOC_REF_FILE);
}

TEST_F(Fetch, StoredSetBuildsItsChildren) {
  ASSERT_TRUE(tarvex::test::writeFile(dir_ / "odd.bin", std::string("\x01\x02\x03\x04", 4)));
  const std::string hex = idHex('M', 1) + textTag(1, "Mappe") + noneTag(3) +
                          // A child of stored kind 0 whose file nothing knows.
                          textTag(1, "Erstes") + textTag(5, "odd.bin") + wordTag(16, 4) +
                          bytesTag(76, std::string("Notiz\0", 6)) + wordTag(2, 0) +
                          // A word-processing document gets its first page at once.
                          textTag(1, "Text") + textTag(5, "brief.rtf") + textTag(17, "/elsewhere") + wordTag(2, 8) +
                          // A tag 99 is skipped by its length.
                          textTag(99, "ignored") + noneTag(4);
  DasData* node = nodeFor(hexFile("set.das", hex), DOC_KIND_SET);
  ASSERT_EQ(DAS_LoadNodeFile(node), 0);
  EXPECT_STREQ(node->name, "Mappe");
  EXPECT_EQ(node->kind, static_cast<uint32_t>(DOC_KIND_DOCUMENT));
  EXPECT_EQ(node->currentFormat, static_cast<uint32_t>(DOC_FORMAT_DAS_M));
  EXPECT_EQ(node->file.referenceKind, DOC_REF_LOADED);
  EXPECT_EQ(node->file.accessState, ACL_STATE_SAVED);
  const auto children = nodeChildren(node);
  ASSERT_EQ(children.size(), 2u);
  EXPECT_STREQ(children[0]->name, "Erstes");
  EXPECT_EQ(children[0]->kind, 0u);
  EXPECT_EQ(children[0]->file.pageIndex, 4);
  EXPECT_EQ(children[0]->file.referenceKind, DOC_REF_FILE);
  EXPECT_STREQ(children[0]->file.directory, node->file.directory);
  uint32_t size = 0;
  const auto* info = static_cast<const char*>(TSL_GetUserAttribute(children[0], "**User Info**", &size));
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info, "Notiz");
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(children[1]->kind, static_cast<uint32_t>(DOC_KIND_FTEXT_DOCUMENT));
  EXPECT_STREQ(children[1]->file.directory, "/elsewhere");
  EXPECT_EQ(children[1]->file.accessState, ACL_STATE_SAVED);
  const auto pages = nodeChildren(children[1]);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0]->kind, static_cast<uint32_t>(DOC_KIND_VECTOR_PAGE));
  EXPECT_STREQ(pages[0]->name, "Text");
  EXPECT_STREQ(pages[0]->file.fileName, "brief.rtf");
  auto* list = static_cast<ComponentList*>(pages[0]->componentList);
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(list->title, "Text");
  EXPECT_STREQ(list->file.fileName, "brief.rtf");
}

// A stored set cut inside a child: the children read before stay, the
// half-read one is dropped, and the node stays to be read.
TEST_F(Fetch, TruncatedChildIsDiscarded) {
  const std::string whole = idHex('W', 1) + textTag(1, "S") + noneTag(3) + textTag(1, "A") + textTag(5, "a.tif") +
                            wordTag(2, 13) + textTag(1, "B") + textTag(5, "b.tif");
  const std::string cut = whole.substr(0, whole.size() - 4);  // inside b's file name
  DasData* node = nodeFor(hexFile("cut.das", cut), DOC_KIND_SET);
  EXPECT_EQ(DAS_LoadNodeFile(node), -4099);
  const auto children = nodeChildren(node);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_STREQ(children[0]->name, "A");
  EXPECT_EQ(node->file.referenceKind, DOC_REF_FILE);
}

TEST_F(Fetch, FetchTakesAPagesComponentList) {
  ASSERT_TRUE(makeG4Tiff("one.tif", 1));
  DasData* page = nodeFor(dir_ / "one.tif", DOC_KIND_RASTER_PAGE);
  void* layer = OBJ_GetFirstChild(page);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(DOC_GetProperty(layer, 106), DOC_LAYER_RASTER);
  EXPECT_EQ(page->file.referenceKind, DOC_REF_LOADED);
  EXPECT_NE(page->componentList, nullptr);
}

// ---- Page list texts and sets ----

TEST_F(Fetch, ListNumbers) {
  struct Case {
    const char* text;
    int32_t value;
    const char* rest;
  } cases[] = {{"1-2 x", -12, "x"}, {"12a 3", 12, "3"}, {"   7", 7, ""}, {"", 0, ""}, {"-", 0, ""},
               {"99999999999 1", INT32_MAX, "1"}};
  for (const Case& c : cases) {
    const char* p = c.text;
    EXPECT_EQ(DAS_ParseListNumber(&p), c.value) << c.text;
    EXPECT_STREQ(p, c.rest) << c.text;
  }
}

// A list of P pages of two fields (8 and 40 wide), the path in field 2.
std::string pageList(int pages, const std::vector<std::string>& lines) {
  std::string text = "-2 0 0 " + std::to_string(pages) + " 1 2 1 2 8 40\r\nskipped header line\r\n";
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

TEST_F(Fetch, PageListPagesAndKinds) {
  const std::string lines = pageList(3, {"0001     C:\\scans\\plan1.tif  ", "0002     plan2.tif", "0003"});
  struct Case {
    const char* name;
    uint32_t kind;
  } cases[] = {{"LIST.QEL", DOC_KIND_SET}, {"list.qel", DOC_KIND_DOCUMENT}, {"LIST.TXT", DOC_KIND_DOCUMENT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DasData* node = nodeFor(textFile(c.name, lines), DOC_KIND_SET);
    ASSERT_EQ(DOC_FetchAndLoad(node), 0);
    EXPECT_EQ(node->kind, c.kind);
    EXPECT_STREQ(node->name, c.name);
    EXPECT_EQ(node->file.referenceKind, DOC_REF_LOADED);
    const auto pages = nodeChildren(node);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_STREQ(pages[0]->file.fileName, "plan1.tif");
    EXPECT_STREQ(pages[0]->file.directory, "/scans");
    EXPECT_STREQ(pages[1]->file.fileName, "plan2.tif");
    EXPECT_STREQ(pages[1]->file.directory, node->file.directory);
    // A line shorter than the path column gives an empty path.
    EXPECT_STREQ(pages[2]->file.fileName, "");
    for (DasData* p : pages) {
      EXPECT_EQ(p->kind, static_cast<uint32_t>(DOC_KIND_RASTER_PAGE));
      EXPECT_EQ(p->file.referenceKind, DOC_REF_FILE);
      EXPECT_EQ(p->componentList, nullptr);
    }
  }
}

TEST_F(Fetch, PageListEndingEarlyStopsAtItsEnd) {
  // P says 1000 pages; the file holds two.
  DasData* node = nodeFor(textFile("LIST.TXT", pageList(1000, {"0001     a.tif", "0002     b.tif"})), DOC_KIND_SET);
  ASSERT_EQ(DOC_FetchAndLoad(node), 0);
  EXPECT_EQ(nodeChildren(node).size(), 2u);
}

TEST_F(Fetch, PageListColumnWidthsOfAnySizeGiveEmptyPaths) {
  // Widths from the file that add up beyond any line: the path column lies
  // past every line's end, so each page gets an empty path.
  const std::string lines =
      "-2 0 0 2 1 3 1 3 2147483647 2147483647 40\r\nskipped header line\r\n0001     a.tif\r\n0002     b.tif\r\n";
  DasData* node = nodeFor(textFile("LIST.TXT", lines), DOC_KIND_SET);
  ASSERT_EQ(DOC_FetchAndLoad(node), 0);
  const auto pages = nodeChildren(node);
  ASSERT_EQ(pages.size(), 2u);
  for (DasData* p : pages) EXPECT_STREQ(p->file.fileName, "");
}

TEST_F(Fetch, EmptyPageListFails) {
  DasData* node = nodeFor(textFile("LIST.TXT", pageList(0, {"0001     a.tif"})), DOC_KIND_SET);
  std::string log = logOf([&] { EXPECT_EQ(DAS_LoadNodeFile(node), -1); });
  EXPECT_NE(log.find(textOf(1363)), std::string::npos) << log;
  EXPECT_TRUE(linkedChildren(node).empty());
}

TEST_F(Fetch, LoadRootReadsTheDefaultSetFile) {
  const std::string hex = idHex('W', 1) + textTag(1, "Satz") + noneTag(3) + textTag(1, "Dok") +
                          textTag(5, "dok.tif") + wordTag(2, 13) + noneTag(4);
  hexFile("TARVEX.DAS", hex);
  // Given the directory.
  FileSpec spec{};
  std::strncpy(spec.directory, dir_.path().c_str(), sizeof spec.directory - 1);
  void* root = nullptr;
  ASSERT_EQ(DAS_LoadRoot(&spec, &root), 0);
  own(root);
  EXPECT_STREQ(static_cast<DasData*>(root)->file.fileName, "TARVEX.DAS");
  EXPECT_STREQ(static_cast<DasData*>(root)->name, "Satz");
  EXPECT_EQ(nodeChildren(root).size(), 1u);
  // No directory: the current one.
  tarvex::test::CurrentDir cwd(dir_.path());
  void* again = nullptr;
  const FileSpec none{};
  ASSERT_EQ(DAS_LoadRoot(&none, &again), 0);
  own(again);
  EXPECT_EQ(nodeChildren(again).size(), 1u);
  // A file that cannot be read leaves no node.
  FileSpec missing = spec;
  std::strcpy(missing.name, "NONE.DAS");
  void* failed = nullptr;
  EXPECT_EQ(DAS_LoadRoot(&missing, &failed), -4008);
  EXPECT_EQ(failed, nullptr);
}

TEST_F(Fetch, AppendRootAddsDocumentsToTheRoot) {
  const std::string hex = idHex('W', 1) + textTag(1, "Satz") + noneTag(3) + textTag(1, "Neu1") +
                          textTag(5, "n1.tif") + wordTag(2, 13) + textTag(1, "Neu2") + textTag(5, "n2.tif") +
                          wordTag(2, 13) + noneTag(4);
  const FileSpec spec = specOf(hexFile("more.das", hex));
  void* root = nullptr;
  ASSERT_EQ(DAS_CreateAssoc(&root, "Wurzel", nullptr, 0, DOC_KIND_SET, DOC_REF_LOADED), 0);
  own(root);
  void* doc = root;
  ASSERT_EQ(DAS_CreateAssoc(&doc, "Alt", nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED), 0);
  void* held = linkedChildren(root)[0];
  ASSERT_EQ(DAS_AppendRoot(&spec, &held), 0);
  EXPECT_EQ(held, root);
  const auto children = nodeChildren(root);
  ASSERT_EQ(children.size(), 3u);
  EXPECT_STREQ(children[0]->name, "Alt");
  EXPECT_STREQ(children[1]->name, "Neu1");
  EXPECT_STREQ(children[2]->name, "Neu2");
}

}  // namespace

namespace {

// The file-type table that opening, fetching and the outside load share:
// the node kind a stored child without a kind takes from its file's type,
// and which types an outside program may have loaded.
TEST(FileTypes, NodeKindOfAChildWithoutAKindAndWhatAnOutsideProgramMayLoad) {
  struct Case {
    int32_t type;
    uint32_t kind;  // DOC_KIND_UNKNOWN: the kind stays 0
    bool outsideLoad;
  } cases[] = {
      {1, DOC_KIND_VECTOR_PAGE, true},      {2, DOC_KIND_MULTILAYER_PAGE, true}, {3, DOC_KIND_RASTER_PAGE, true},
      {4, DOC_KIND_VECTOR_PAGE, true},      {5, DOC_KIND_COMPLIST_PAGE, true},   {6, DOC_KIND_UNKNOWN, true},
      {7, DOC_KIND_UNKNOWN, false},         {8, DOC_KIND_TEXT_DOCUMENT, true},   {9, DOC_KIND_UNKNOWN, false},
      {10, DOC_KIND_UNKNOWN, true},         {11, DOC_KIND_FTEXT_DOCUMENT, true}, {12, DOC_KIND_VECTOR_PAGE, true},
      {13, DOC_KIND_DOCUMENT, true},        {14, DOC_KIND_DOCUMENT, true},       {15, DOC_KIND_DOCUMENT, true},
      {16, DOC_KIND_COMPLIST_PAGE, false},  {17, DOC_KIND_DOCUMENT, false},      {18, DOC_KIND_COMPLIST_PAGE, false},
      {-1, DOC_KIND_UNKNOWN, false},        {-512, DOC_KIND_UNKNOWN, false},     {19, DOC_KIND_UNKNOWN, false},
  };
  for (const Case& c : cases) {
    const DocFileTypeRow* row = doc_FileTypeRow(c.type);
    EXPECT_EQ(row != nullptr ? row->nodeKind : DOC_KIND_UNKNOWN, c.kind) << c.type;
    EXPECT_EQ(row != nullptr && row->externalLoad != 0, c.outsideLoad) << c.type;
    if (row != nullptr) EXPECT_EQ(row->type, c.type);
  }
}

}  // namespace
