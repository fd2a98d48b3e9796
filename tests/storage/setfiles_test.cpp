// Set, document and component-list files: a set of a document of a page
// saved as set, document and component-list files and read back through
// the document manager as the same tree; names made for unnamed files, the
// component-list extension, the stored rectangle's order, layers without a
// file, full paths; a page as root; failed writes and a declined
// replacement.
#include <filesystem>

#include "qmf_fixture.h"
#include "tarvex00.h"
#include "tarvex21.h"
#include "tarvexplat/fs.h"
#include "tarvexplat/win.h"

namespace {

using tarvex::test::readFile;
using tarvex::test::writeFile;
namespace fs = std::filesystem;

// Tests change system_->saveFullPaths, so the fixture notes its value before each test and puts it
// back before the base tears down.
class SetFiles : public QmfTest {
 protected:
  void SetUp() override {
    QmfTest::SetUp();
    savedFullPaths_ = system_->saveFullPaths;
  }
  void TearDown() override {
    system_->saveFullPaths = savedFullPaths_;
    QmfTest::TearDown();
  }
  // A one-page document's page, taken out of the fixture's keeping.
  DasData* loosePage() {
    // Callers put the page into a tree whose root goes to own(); a second entry for the page in
    // owned_ would then cover the same node twice. Null means the page could not be made, and
    // callers return early on it.
    DasData* page = document({{"64x32", "circle 10,10 20,10"}});
    if (page == nullptr) return nullptr;
    owned_.erase(std::remove(owned_.begin(), owned_.end(), static_cast<void*>(page)), owned_.end());
    return page;
  }
  std::vector<std::string> withExtension(const std::string& ext) const {
    std::vector<std::string> out;
    // An entry must be longer than the extension, which also keeps the unsigned subtraction from
    // wrapping. For "satz.ls" and ".das" the last four characters, "z.ls", are compared and do not
    // match.
    for (const std::string& e : entries())
      if (e.size() > ext.size() && e.compare(e.size() - ext.size(), ext.size(), ext) == 0) out.push_back(e);
    return out;
  }
  int32_t savedFullPaths_ = 0;
};

TEST_F(SetFiles, ASetOfADocumentOfAPageReadsBackAsTheSameTree) {
  DasData* page = loosePage();
  if (page == nullptr) return;
  // The name is given without an extension; the save adds .CLF, as the check two lines on shows.
  const FileSpec listSpec = specOf(dir_ / "seite1");
  ASSERT_EQ(QDF_SaveCompList("Seite eins", &listSpec, 0, page, nullptr, nullptr, 0), 1);
  EXPECT_TRUE(fs::exists(dir_ / "seite1.CLF"));
  // Saving alters the page itself: it takes the component-list kind, and the title argument
  // becomes its name.
  EXPECT_EQ(page->kind, static_cast<uint32_t>(DOC_KIND_COMPLIST_PAGE));
  EXPECT_STREQ(page->name, "Seite eins");
  // Not passed to own(), because the document becomes a child of the set, and the set is the root
  // that is kept.
  DasData* document = asNodeOf(DOC_CreateNewDocument());
  DasData* set = asNodeOf(own(DOC_CreateNewSet("Satz")));
  ASSERT_NE(document, nullptr);
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(OBJ_InsertObject(document, nullptr, page), 0);
  ASSERT_EQ(OBJ_InsertObject(set, nullptr, document), 0);
  // The set is the one node given a directory here, yet the document's file is expected in the
  // same folder below.
  std::snprintf(set->file.directory, sizeof set->file.directory, "%s", dir_.path().c_str());
  set->file.referenceKind = document->file.referenceKind = DOC_REF_LOADED;
  // With both names empty the save has to make them. The page keeps the name it got from its
  // component list.
  document->file.fileName[0] = '\0';
  set->file.fileName[0] = '\0';
  // The save starts from the page, two levels below the root, so it has to climb to the set and
  // hand that back through the pointer.
  void* node = page;
  ASSERT_EQ(QDF_SaveRootDas(nullptr, &node), 0);
  EXPECT_EQ(node, set);  // the caller gets the root back
  // Both got new names (made by the unique-name service, which adds the
  // set's and the document's extension when names are made automatically).
  const std::vector<std::string> sets{set->file.fileName};
  // Checked before the path is built: with an empty name the existence check would look at the
  // folder itself and pass for nothing.
  ASSERT_FALSE(sets[0].empty());
  ASSERT_NE(document->file.fileName[0], '\0');
  EXPECT_TRUE(fs::exists(dir_ / sets[0])) << sets[0];
  EXPECT_TRUE(fs::exists(dir_ / document->file.fileName)) << document->file.fileName;
  // One file each for the set, the document and the page's component list, with no temporary left
  // over.
  EXPECT_EQ(entries().size(), 3u);
  const std::vector<TagSeen> tags = walkTags(readFile(dir_ / sets[0]));
  EXPECT_EQ(countTag(tags, 17), 0);  // no full paths
  EXPECT_EQ(readFile(dir_ / sets[0]).substr(0, 7), std::string("\x7C\x3E\x24\x24\x27\x57\x01", 7));
  // Taken before the set is opened again. The trees are compared as text because the one read back
  // consists of other nodes at other addresses.
  const std::string before = treeText(set);
  DasData* back = asNodeOf(open(dir_ / sets[0]));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(treeText(back), before);
}

TEST_F(SetFiles, APageCannotBeTheRootOfASet) {
  DasData* page = document({{"64x32", "circle 10,10 20,10"}});
  if (page == nullptr) return;
  // The kind is overwritten by hand on one and the same page, so the refusal depends on the root's
  // kind alone and not on its contents.
  for (uint32_t kind : {11u, 13u, 14u, 15u, 17u, 19u}) {
    page->kind = kind;
    void* node = page;
    EXPECT_EQ(QDF_SaveRootDas(nullptr, &node), -4018) << kind;
  }
  // A refused save must not leave a file behind, not even one under a made-up name.
  EXPECT_EQ(entries(), std::vector<std::string>{});
}

TEST_F(SetFiles, ComponentListNamesAndExtension) {
  struct Case { const char* given; const char* made; };
  // The extension is added when the name has no dot at all. With a dot the name stays as given,
  // even if the ending is unknown, as in "liste.abc".
  const Case cases[] = {{"liste", "liste.CLF"}, {"liste.abc", "liste.abc"}, {"a.b.c", "a.b.c"}};
  for (const Case& c : cases) {
    // A new page for each name, since a save changes the page's kind, name and file name.
    DasData* page = document({{"64x32", "circle 10,10 20,10"}});
    if (page == nullptr) return;
    const FileSpec spec = specOf(dir_ / c.given);
    EXPECT_EQ(QDF_SaveCompList("T", &spec, 0, page, nullptr, nullptr, 0), 1) << c.given;
    EXPECT_TRUE(fs::exists(dir_ / c.made)) << c.given;
    EXPECT_STREQ(page->file.fileName, c.made);
  }
  DasData* page = document({{"64x32", "circle 10,10 20,10"}});
  if (page == nullptr) return;
  FileSpec unnamed = specOf(dir_ / "x");
  // Clearing the name leaves the directory in place, so the made name must turn up in the test's
  // folder.
  unnamed.name[0] = '\0';
  EXPECT_EQ(QDF_SaveCompList("T", &unnamed, 0, page, nullptr, nullptr, 0), 1);
  EXPECT_NE(page->file.fileName[0], '\0');
  EXPECT_TRUE(fs::exists(dir_ / page->file.fileName));
}

TEST_F(SetFiles, ComponentListContents) {
  DasData* page = document({{"64x32", "circle 10,10 20,10"}});
  if (page == nullptr) return;
  ASSERT_NE(addVectorLayer(page), nullptr);  // no file name: no entry
  auto* view = static_cast<DefaultViewData*>(DOC_GetView(nullptr, page));
  ASSERT_NE(view, nullptr);
  // Four different values, so that a changed order shows. They are stored as 11, 33, 22, 44: the
  // second and third change places.
  view->pageRect = MplRect{11, 22, 33, 44};
  struct Case { int32_t fullPaths; int directories; };
  for (const Case c : {Case{0, 0}, Case{1, 1}}) {
    system_->saveFullPaths = c.fullPaths;
    // Each round writes a file of its own, inhalt0.clf and inhalt1.clf, so nothing has to be
    // replaced.
    const std::string name = "inhalt" + std::to_string(c.fullPaths) + ".clf";
    const FileSpec spec = specOf(dir_ / name);
    ASSERT_EQ(QDF_SaveCompList("Inhalt", &spec, 0, page, nullptr, nullptr, 0), 1);
    const std::string bytes = readFile(dir_ / name);
    EXPECT_EQ(bytes.substr(0, 7), std::string("\x7C\x3E\x24\x24\x27\x44\x03", 7));
    const std::vector<TagSeen> tags = walkTags(bytes);
    EXPECT_EQ(countTag(tags, 8), 1) << "one layer entry";
    // Tag 17 is counted as the directory entry: none with saveFullPaths at 0, one with it at 1.
    EXPECT_EQ(countTag(tags, 17), c.directories);
    std::vector<uint32_t> rect;
    for (const TagSeen& t : tags)
      if (t.tag == 10) rect.push_back(t.value);
    EXPECT_EQ(rect, (std::vector<uint32_t>{11, 33, 22, 44}));
  }
}

TEST_F(SetFiles, FailedWritesKeepTheOldFileAndLeaveNoTemporary) {
  DasData* page = document({{"64x32", "circle 10,10 20,10"}});
  if (page == nullptr) return;
  const std::string old = "an older list\n";
  ASSERT_TRUE(writeFile(dir_ / "old.clf", old));
  const FileSpec spec = specOf(dir_ / "old.clf");
  const std::vector<std::string> before = entries();
  int failures = 0;
  // Each round lets a later write fail, until n lies beyond the last write and the save succeeds.
  // If it did not succeed within 99 rounds, the last check would fail because the old text would
  // still be there.
  for (int n = 1; n < 100; ++n) {
    plat_FailNthWrite(n);
    const int32_t r = QDF_SaveCompList("T", &spec, 0, page, nullptr, nullptr, 0);
    // The hook is switched off at once, since in the successful round it is still armed and could
    // hit a later write.
    plat_FailNthWrite(0);
    if (r == 1) break;
    ++failures;
    EXPECT_EQ(r, 0) << n;
    EXPECT_EQ(readFile(dir_ / "old.clf"), old) << n;
    EXPECT_EQ(entries(), before) << n;
  }
  // Without this count a save that succeeded in the first round would pass although no failure had
  // been tried.
  EXPECT_GT(failures, 3) << "the write-failure hook was not reached";
  EXPECT_NE(readFile(dir_ / "old.clf"), old);
}

TEST_F(SetFiles, DecliningKeepsTheComponentList) {
  DasData* page = document({{"64x32", "circle 10,10 20,10"}});
  if (page == nullptr) return;
  ASSERT_TRUE(writeFile(dir_ / "keep.clf", "keep"));
  const FileSpec spec = specOf(dir_ / "keep.clf");
  plat_ScriptMessageBox(IDCANCEL);
  // The third argument is 1 here, and the scripted box answers the question about replacing. The
  // tests above pass 0 and replace without an answer. Declining gives -2, distinct from the 0 of a
  // failed write.
  EXPECT_EQ(QDF_SaveCompList("T", &spec, 1, page, nullptr, nullptr, 0), -2);
  EXPECT_EQ(plat_CheckScripts(), 0);
  EXPECT_EQ(readFile(dir_ / "keep.clf"), "keep");
}

}  // namespace

namespace {

TEST_F(SetFiles, ADocumentKeptInAQmfFileIsSavedThroughItOnlyWhenModified) {
  // The local variable hides the fixture's method of the same name, hence this->.
  DasData* document = this->document({{"64x32", "circle 10,10 20,10"}, {"64x32", "circle 20,10 20,10"}});
  if (document == nullptr) return;
  owned_.erase(std::remove(owned_.begin(), owned_.end(), static_cast<void*>(document)), owned_.end());
  DasData* set = asNodeOf(own(DOC_CreateNewSet("Satz")));
  ASSERT_NE(set, nullptr);
  ASSERT_EQ(OBJ_InsertObject(set, nullptr, document), 0);
  std::snprintf(set->file.directory, sizeof set->file.directory, "%s", dir_.path().c_str());
  std::snprintf(set->file.fileName, sizeof set->file.fileName, "satz.ls");
  std::snprintf(document->file.directory, sizeof document->file.directory, "%s", dir_.path().c_str());
  std::snprintf(document->file.fileName, sizeof document->file.fileName, "dok.qmf");
  set->file.referenceKind = document->file.referenceKind = DOC_REF_LOADED;
  // Everything of the document saved, then kept in one multi-page file.
  for (void* pg : linkedChildren(document)) {
    // Pages, component lists and layers are all marked saved, so that the modification made in the
    // second round is the one reason to write the document.
    ACL_SetState(&asNodeOf(pg)->file, ACL_STATE_SAVED, 0);
    if (auto* list = static_cast<ComponentList*>(asNodeOf(pg)->componentList)) ACL_SetState(&list->file, ACL_STATE_SAVED, 0);
    for (void* l : linkedChildren(pg)) ACL_SetState(&asLayerOf(l)->file, ACL_STATE_SAVED, 0);
  }
  ACL_SetState(&document->file, ACL_STATE_SAVED, 0);
  ACL_SetState(&document->file, ACL_STATE_MULTIPAGE, 0);
  struct Case { bool modified; bool written; };
  // The order matters: the unmodified round must come first, while dok.qmf does not exist yet, or
  // its absence could not be checked.
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    if (c.modified) ASSERT_EQ(TSL_SetObjectState(document, 1), 0);
    ASSERT_EQ(TSL_GetObjectState(document, 1) & 1, c.modified ? 1 : 0) << "the document's state";
    void* node = set;
    ASSERT_EQ(QDF_SaveRootDas(nullptr, &node), 0);
    EXPECT_EQ(fs::exists(dir_ / "dok.qmf"), c.written) << c.modified;
    EXPECT_TRUE(fs::exists(dir_ / "satz.ls"));
    EXPECT_EQ(withExtension(".das").size(), 0u);  // no entity file of its own
  }
  EXPECT_EQ(readFile(dir_ / "dok.qmf").substr(0, 6), std::string("\x7C\x3E\x24\x24\x27\x58", 6));
  // The set lists the document as kept in one multi-page file (kind 7).
  const std::vector<TagSeen> tags = walkTags(readFile(dir_ / "satz.ls"));
  EXPECT_EQ(valueOfNext(tags, 0, 2), 7u);
}

}  // namespace
