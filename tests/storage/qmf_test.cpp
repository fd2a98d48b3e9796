// QMF documents: a document of G4 raster pages (made by ImageMagick) and a
// vector layer saved into one file and read back through the document
// manager as the same tree; the embedded rasters decode in libtiff's tools;
// deleted layers, an empty new vector layer left out, unmodified documents, one-page documents, the 2.0 version,
// ignored scale modes, the header's display rectangle; failed writes, an
// unwritable target and a declined replacement; and hostile files.
#include <sys/stat.h>

#include <filesystem>
#include <sstream>

#include "../documents/doc_fixture.h"
#include "qmf_fixture.h"
#include "tarvex00.h"
#include "tarvex03.h"
#include "tarvex07.h"
#include "tarvex21.h"
#include "tarvexplat/fs.h"
#include "tarvexplat/win.h"

namespace {

using tarvex::test::readFile;
using tarvex::test::runTool;
using tarvex::test::writeFile;
namespace fs = std::filesystem;

// Puts documents through a save and a load and compares both sides. A typical test builds a tree
// from G4 pages, changes it, marks the root modified, writes it with QDF_WriteQmurf, then walks
// the tag records of the bytes or opens the file again through the document manager. The mark has
// to come first, since QDF_WriteQmurf returns 0 and makes no file for an unmodified root. Other
// tests skip the writer and give tag records built by hand to the loader or to QDF_GetId, where
// the status is what counts.
class Qmf : public QmfTest {
 protected:
  // A line drawn into a vector layer: a layer of the user's, written with
  // the page (an empty new one is the window's edit layer and is not).
  static bool drawLine(ElsData* layer) {
    // Returns false when the element, the descriptor or its root is missing. Callers have to
    // assert on the result: without the line the layer stays empty and would be left out of the
    // file.
    auto* line = reinterpret_cast<LineElement*>(EEL_AllocObject(5));
    EdtDesc* d = eel_GetEdtDesc(layer);
    if (line == nullptr || d == nullptr || d->root == nullptr) return false;
    line->start = {0, 0};
    line->end = {4096, 4096};
    EEL_AppendObject(d->root, &line->hdr);
    return true;
  }
};

TEST_F(Qmf, TwoPagesRoundTripAsTheSameTree) {
  DasData* root = document({{"120x90", "circle 40,45 60,45"}, {"200x150", "rectangle 10,10 90,60"}});
  if (root == nullptr) return;
  ElsData* vector = addVectorLayer(page(root, 1));
  ASSERT_NE(vector, nullptr);
  ASSERT_TRUE(drawLine(vector));
  // A placed raster layer and view values that differ from the defaults.
  ElsData* placed = firstLayer(page(root, 1));
  ASSERT_NE(placed, nullptr);
  ASSERT_EQ(DOC_LoadAllData(page(root, 1)), 0);
  // The text of the tree shows xmin and ymin only, here 300 and 600, so it reads "at 300,600". The
  // two 12345 values fill the fields that treeText does not print.
  placed->extent = Mer{300, 12345, 600, 12345};
  auto* view = static_cast<DefaultViewData*>(DOC_GetView(nullptr, page(root, 0)));
  ASSERT_NE(view, nullptr);
  view->invert = 1;
  view->rotation = 1;
  view->mirror = 4;
  view->sample = 0;
  const FileSpec target = specOf(dir_ / "doc.qmf");
  ASSERT_EQ(TSL_SetObjectState(root, 1), 0);
  ASSERT_EQ(QDF_WriteQmurf(nullptr, root, "Zwei Seiten", &target, 0, 0), 0);
  // Taken after the save, so it describes the tree as the save left it, and the reopened document
  // is compared with that.
  const std::string before = treeText(root);
  // The six view values are invert, negative, rotation, mirror, sample and scaleToGrey in the
  // order treeText prints them: 1, 0, 1, 4, 0, 0.
  EXPECT_NE(before.find("node kind 11 'multi  (tif) - Seite 1' view 1 0 1 4 0 0"), std::string::npos) << before;
  EXPECT_NE(before.find("layer kind 1 'Raster 2' at 300,600"), std::string::npos) << before;
  const std::string bytes = readFile(dir_ / "doc.qmf");
  ASSERT_GE(bytes.size(), 7u);
  // The seventh byte is the version, 0x21 here; a save with qmf20Compatibility set writes 0x20 in
  // its place.
  EXPECT_EQ(bytes.substr(0, 7), std::string("\x7C\x3E\x24\x24\x27\x58\x21", 7));
  // The page sources lie in src_, a different folder, so one entry means that the save left no
  // temporary file beside its target.
  EXPECT_EQ(entries(), (std::vector<std::string>{"doc.qmf"}));
  // After the save the raster layers refer into the new file.
  ElsData* raster0 = firstLayer(page(root, 0));
  ASSERT_NE(raster0, nullptr);
  EXPECT_STREQ(raster0->file.fileName, "doc.qmf");
  // Kept for the comparison after loading, because the two sides count differently. For 1000 bytes
  // of TIFF data the saved layer holds 1010 and the loaded one 1012, the number stored in tag 66.
  const uint32_t savedBytes = raster0->file.dataLength;
  EXPECT_EQ(TSL_GetObjectState(root, 1) & 1, 0);

  QDF_PrepareToLoadDas();
  DasData* back = asNodeOf(open(dir_ / "doc.qmf"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(treeText(back), before);
  EXPECT_EQ(QDF_DispRectFound(), 0);  // no tag 67 in a saved document
  // The embedded rasters: each a TIFF that libtiff decodes to its source.
  for (int p = 0; p < 2; ++p) {
    ElsData* l = firstLayer(page(back, p));
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(l->file.fileName, "doc.qmf");
    EXPECT_EQ(l->file.referenceKind, DOC_REF_FILE);
    // The lines below subtract 12 from this unsigned length; a smaller value would wrap round to a
    // huge count and take the rest of the file as the TIFF.
    ASSERT_GE(l->file.dataLength, 12u);
    if (p == 0) EXPECT_EQ(l->file.dataLength, savedBytes + 2);  // tag 66: 12 plus the data
    const std::string tiff = bytes.substr(l->file.dataOffset, l->file.dataLength - 12);
    expectTiffDecodesTo(tiff, sourcePbm(p));
  }
  // Loaded on demand, the pages give the same pixels.
  ElsData* again = firstLayer(page(back, 1));
  // The layer is fetched before the load and looked at after it: loading has to fill dataObject in
  // the existing layer object.
  ASSERT_EQ(DOC_LoadAllData(page(back, 1)), 0);
  EXPECT_NE(again->dataObject, nullptr);
}

TEST_F(Qmf, UnmodifiedDocumentWritesNothing) {
  DasData* root = document({{"64x32", "circle 10,10 20,10"}});
  if (root == nullptr) return;
  const FileSpec target = specOf(dir_ / "none.qmf");
  ACL_SetState(&root->file, ACL_STATE_SAVED, 0);
  ASSERT_EQ(TSL_GetObjectState(root, 1) & 1, 0) << "the saved document counts as unmodified";
  // The status is 0 as for a real save, so it does not tell a caller whether a file was made. Only
  // the missing file shows that nothing was written.
  EXPECT_EQ(QDF_WriteQmurf(nullptr, root, "x", &target, 0, 0), 0);
  EXPECT_FALSE(fs::exists(dir_ / "none.qmf"));
}

// An empty vector layer that was never written (the edit layer a window
// adds) is not written with its page: the document read back has the
// page's raster layer alone, and the layer stays new and without a file.
TEST_F(Qmf, EmptyNewVectorLayerIsLeftOut) {
  DasData* root = document({{"64x32", "circle 10,10 20,10"}, {"64x32", "circle 30,10 20,10"}});
  if (root == nullptr) return;
  ElsData* edit = addVectorLayer(page(root, 0));
  ASSERT_NE(edit, nullptr);
  ASSERT_EQ(TSL_SetObjectState(root, 1), 0);
  const FileSpec target = specOf(dir_ / "edit.qmf");
  ASSERT_EQ(QDF_WriteQmurf(nullptr, root, "e", &target, 0, 0), 0);
  // Tag 18 comes once for each layer written, so a written edit layer would make the count three.
  EXPECT_EQ(countTag(walkTags(readFile(dir_ / "edit.qmf")), 18), 2) << "one layer a page";
  // A written layer takes the name of the target file, as the raster layers do in the round trip
  // above; an empty name shows that this one was passed over.
  EXPECT_EQ(edit->file.fileName[0], '\0');
  QDF_PrepareToLoadDas();
  DasData* back = asNodeOf(open(dir_ / "edit.qmf"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(linkedChildren(page(back, 0)).size(), 1u);
  EXPECT_EQ(linkedChildren(page(back, 1)).size(), 1u);
}

TEST_F(Qmf, DeletedLayerLeavesNoPairGroupOrCount) {
  DasData* root = document({{"64x32", "circle 10,10 20,10"}, {"64x32", "circle 30,10 20,10"}});
  if (root == nullptr) return;
  ElsData* extra = addVectorLayer(page(root, 0));
  ASSERT_NE(extra, nullptr);
  // State 4 marks the layer deleted but leaves it in the tree, so leaving it out is up to the
  // writer.
  ASSERT_EQ(TSL_SetObjectState(extra, 4), 0);
  ASSERT_EQ(TSL_SetObjectState(root, 1), 0);
  const FileSpec target = specOf(dir_ / "del.qmf");
  ASSERT_EQ(QDF_WriteQmurf(nullptr, root, "d", &target, 0, 0), 0);
  // walkTags jumps over each layer's body by the length in tag 66, so bytes of an embedded TIFF
  // are not counted as tags. Two pages with one layer each then give two of tags 18, 19, 60 and
  // 61.
  const std::vector<TagSeen> tags = walkTags(readFile(dir_ / "del.qmf"));
  EXPECT_EQ(countTag(tags, 18), 2);
  EXPECT_EQ(countTag(tags, 19), 2);
  EXPECT_EQ(countTag(tags, 60), 2);
  EXPECT_EQ(countTag(tags, 61), 2);
  // Every page entity counts one layer.
  for (size_t i = 0; i < tags.size(); ++i)
    if (tags[i].tag == 59) EXPECT_EQ(valueOfNext(tags, i, 7), 1u);
  DasData* back = asNodeOf(open(dir_ / "del.qmf"));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(linkedChildren(page(back, 0)).size(), 1u);
}

TEST_F(Qmf, OnePageIsReadAsOnePageOnTheNodeItself) {
  DasData* root = document({{"64x32", "circle 10,10 20,10"}});
  if (root == nullptr) return;
  DasData* only = page(root, 0);
  ASSERT_EQ(TSL_SetObjectState(root, 1), 0);
  const FileSpec target = specOf(dir_ / "one.qmf");
  ASSERT_EQ(QDF_WriteQmurf(nullptr, root, "eins", &target, 0, 0), 0);
  const std::vector<TagSeen> tags = walkTags(readFile(dir_ / "one.qmf"));
  ASSERT_FALSE(tags.empty());
  (void)only;
  DasData* back = asNodeOf(open(dir_ / "one.qmf"));
  ASSERT_NE(back, nullptr);
  // A file of one page does not come back as a parent with a page below it: the opened node is
  // itself the page, and its first child is a layer.
  EXPECT_EQ(back->kind, static_cast<uint32_t>(DOC_KIND_COMPLIST_PAGE));
  ASSERT_FALSE(linkedChildren(back).empty());
  EXPECT_NE(asLayerOf(linkedChildren(back)[0]), nullptr);
  // The multi-page state is set although the file holds a single page, so it cannot be used to
  // tell how many pages there are.
  EXPECT_EQ(back->file.accessState & ACL_STATE_MULTIPAGE, ACL_STATE_MULTIPAGE);
}

TEST_F(Qmf, Version20GivesVectorLayersColour254) {
  DasData* root = document({{"64x32", "circle 10,10 20,10"}});
  if (root == nullptr) return;
  ElsData* vector = addVectorLayer(page(root, 0));
  ASSERT_NE(vector, nullptr);
  ASSERT_TRUE(drawLine(vector));
  static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0))->qmf20Compatibility = 1;
  ASSERT_EQ(TSL_SetObjectState(root, 1), 0);
  const FileSpec target = specOf(dir_ / "v20.qmf");
  const int32_t r = QDF_WriteQmurf(nullptr, root, "alt", &target, 0, 0);
  // Put back before the status is asserted: a failed ASSERT leaves the test at once, and the
  // preference would stay on for later tests.
  static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0))->qmf20Compatibility = 0;
  ASSERT_EQ(r, 0);
  const std::string bytes = readFile(dir_ / "v20.qmf");
  ASSERT_GE(bytes.size(), 7u);
  EXPECT_EQ(static_cast<uint8_t>(bytes[6]), 0x20);
  DasData* back = asNodeOf(open(dir_ / "v20.qmf"));
  ASSERT_NE(back, nullptr);
  // A one-page file opens as the page itself, so the layers may hang directly on the opened node.
  std::vector<void*> layers = linkedChildren(back->kind == DOC_KIND_COMPLIST_PAGE ? back : page(back, 0));
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(DOC_GetViewProperty(nullptr, layers[1], 8), 254);
  // The raster layer comes first, since addVectorLayer inserts after the last child. It must not
  // have 254, which shows that the value goes to vector layers and not to every layer of a 2.0
  // file.
  EXPECT_NE(DOC_GetViewProperty(nullptr, layers[0], 8), 254);
}

TEST_F(Qmf, IgnoreScaleModeKeepsThePreference) {
  DasData* root = document({{"64x32", "circle 10,10 20,10"}, {"64x32", "circle 20,10 20,10"}});
  if (root == nullptr) return;
  const int32_t savedDocPrefs = system_->saveDocPrefs;
  system_->saveDocPrefs = 1;
  auto* view = static_cast<DefaultViewData*>(DOC_GetView(nullptr, page(root, 0)));
  ASSERT_NE(view, nullptr);
  ViewEditPrefs* prefs = static_cast<ViewEditPrefs*>(CFG_GetDefaults(CFG_GROUP_VIEWEDIT, 0));
  const int32_t prefMode = prefs->scaleMode;
  // Three above the preference, so that the mode from the file and the mode from the preference
  // cannot be mistaken for each other when the file is read back.
  view->scaleMode = static_cast<uint32_t>(prefMode + 3);
  view->scale = 0.5f;
  ASSERT_EQ(TSL_SetObjectState(root, 1), 0);
  const FileSpec target = specOf(dir_ / "scale.qmf");
  const int32_t r = QDF_WriteQmurf(nullptr, root, "s", &target, 0, 0);
  system_->saveDocPrefs = savedDocPrefs;
  ASSERT_EQ(r, 0);
  struct Case { int32_t ignore; uint32_t mode; };
  // With ignore 0 the mode stored in the file wins, with ignore 1 the preference does.
  for (const Case c : {Case{0, static_cast<uint32_t>(prefMode + 3)}, Case{1, static_cast<uint32_t>(prefMode)}}) {
    const int32_t savedIgnore = prefs->ignoreScaleMode;
    prefs->ignoreScaleMode = c.ignore;
    DasData* back = asNodeOf(open(dir_ / "scale.qmf"));
    // Put back before the view is read, so the choice between file and preference has to be
    // settled while the document is opened.
    prefs->ignoreScaleMode = savedIgnore;
    ASSERT_NE(back, nullptr);
    auto* v = static_cast<DefaultViewData*>(DOC_GetView(nullptr, page(back, 0)));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->scaleMode, c.mode) << "ignore " << c.ignore;
  }
}

TEST_F(Qmf, HeaderRectangleIsKeptForTheWindow) {
  struct Case { bool withRect; int32_t found; };
  for (const Case c : {Case{false, 0}, Case{true, 1}}) {
    // Tag 67 has no value of its own; four tag 10 records follow it in the order left, right, top,
    // bottom, here 5, 600, 7, 800.
    std::string header = c.withRect ? tagNone(67) + tagDword(10, 5) + tagDword(10, 600) + tagDword(10, 7) + tagDword(10, 800)
                                    : std::string();
    // Ten data bytes give a body length of 22 in tag 66: 2 bytes before the data and 10 after it.
    const std::string file = qmfFile(header, pageEntity("P", 1, rasterGroup("L", "0123456789")));
    QDF_PrepareToLoadDas();
    int32_t status = 0;
    DasData* node = load(file, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(QDF_DispRectFound(), c.found);
    if (c.withRect) {
      MplRect rect{};
      QDF_GetDispRect(&rect);
      EXPECT_EQ(rect.x0, 5);
      EXPECT_EQ(rect.x1, 600);
      EXPECT_EQ(rect.y0, 7);
      EXPECT_EQ(rect.y1, 800);
    }
    EXPECT_NE(node, nullptr);
  }
}

TEST_F(Qmf, FailedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  DasData* root = document({{"120x90", "circle 40,45 60,45"}, {"64x32", "circle 20,10 20,10"}});
  if (root == nullptr) return;
  const std::string old = "an older document\n";
  ASSERT_TRUE(writeFile(dir_ / "old.qmf", old));
  const FileSpec target = specOf(dir_ / "old.qmf");
  const std::vector<std::string> before = entries();
  int failures = 0;
  // Round n lets the nth write fail, so the failure moves through the whole save. If a save makes
  // 20 writes, rounds 1 to 20 fail and round 21 ends the loop with 20 failures counted.
  for (int n = 1; n < 400; ++n) {
    // Marked anew in each round: a root that counted as unmodified would give status 0 without
    // writing and end the loop too early.
    ASSERT_EQ(TSL_SetObjectState(root, 1), 0);
    plat_FailNthWrite(n);
    const int32_t r = QDF_WriteQmurf(nullptr, root, "t", &target, 0, 0);
    // Switched off before the result is looked at, so that no later write in the test or the next
    // one is made to fail.
    plat_FailNthWrite(0);
    if (r == 0) break;
    ++failures;
    EXPECT_LT(r, 0) << n;
    EXPECT_EQ(readFile(dir_ / "old.qmf"), old) << n;
    EXPECT_EQ(entries(), before) << n;
  }
  EXPECT_GT(failures, 3) << "the write-failure hook was not reached";
  // This also fails when no round up to 399 succeeded, since the old content would still be there.
  EXPECT_NE(readFile(dir_ / "old.qmf"), old);  // the last save went through
}

TEST_F(Qmf, UnwritableTargetAndDeclinedReplacement) {
  DasData* root = document({{"64x32", "circle 10,10 20,10"}});
  if (root == nullptr) return;
  const std::string old = "keep me";
  ASSERT_TRUE(writeFile(dir_ / "ro.qmf", old));
  chmod((dir_ / "ro.qmf").c_str(), 0444);
  const FileSpec ro = specOf(dir_ / "ro.qmf");
  ASSERT_EQ(TSL_SetObjectState(root, 1), 0);
  // An account that may write in spite of mode 0444, such as root, cannot see the refusal, so this
  // part is passed over for it.
  if (FLR_FileWriteAble(&ro) == 0) {
    EXPECT_EQ(QDF_WriteQmurf(nullptr, root, "t", &ro, 0, 0), -1);
    // The message text may be null, and a std::string must not be built from a null pointer.
    EXPECT_NE(std::string(plat_LastMessageBoxText(0) ? plat_LastMessageBoxText(0) : "").find("nicht schreibbar"),
              std::string::npos);
    EXPECT_EQ(readFile(dir_ / "ro.qmf"), old);
  }
  ASSERT_TRUE(writeFile(dir_ / "ask.qmf", old));
  const FileSpec ask = specOf(dir_ / "ask.qmf");
  plat_ScriptMessageBox(IDCANCEL);
  ASSERT_EQ(TSL_SetObjectState(root, 1), 0);
  // The last argument 1 makes the save ask before it replaces a file. Cancel gives -2, apart from
  // the -1 of a refused target, so a caller can tell the user's choice from an error.
  EXPECT_EQ(QDF_WriteQmurf(nullptr, root, "t", &ask, 0, 1), -2);
  EXPECT_EQ(plat_CheckScripts(), 0);
  EXPECT_EQ(readFile(dir_ / "ask.qmf"), old);
  plat_ScriptMessageBox(IDYES);
  ASSERT_EQ(TSL_SetObjectState(root, 1), 0);
  EXPECT_EQ(QDF_WriteQmurf(nullptr, root, "t", &ask, 0, 1), 0);
  EXPECT_EQ(plat_CheckScripts(), 0);
  EXPECT_NE(readFile(dir_ / "ask.qmf"), old);
}

TEST_F(Qmf, DocumentWithoutLayersIsRefused) {
  DasData* root = document({{"64x32", "circle 10,10 20,10"}});
  if (root == nullptr) return;
  // The document's single layer is marked deleted, so there is nothing to write although the page
  // itself is still in the tree.
  ASSERT_EQ(TSL_SetObjectState(firstLayer(page(root, 0)), 4), 0);
  ASSERT_EQ(TSL_SetObjectState(root, 1), 0);
  const FileSpec target = specOf(dir_ / "empty.qmf");
  EXPECT_EQ(QDF_WriteQmurf(nullptr, root, "t", &target, 0, 0), -1);
  EXPECT_NE(std::string(plat_LastMessageBoxText(0) ? plat_LastMessageBoxText(0) : "").find("keine Ebenen"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(dir_ / "empty.qmf"));
}

TEST_F(Qmf, OleWriteChangesNothingAndKeepsTheWindowRectangle) {
  DasData* root = document({{"64x32", "circle 10,10 20,10"}, {"64x32", "circle 20,10 20,10"}});
  if (root == nullptr) return;
  DocwinData* w = window();
  w->currentPage = page(root, 0);
  w->clientRect = MplRect{0, 400, 0, 300};
  // The window as the view library registers it.
  w->guiRef.window = reinterpret_cast<HWND>(0x7A11);
  ASSERT_EQ(COM_RegisterHWnd(w->guiRef.window, w), 0);
  ASSERT_EQ(COM_GetDocWinObject(w->guiRef.window), w);
  ElsData* l = firstLayer(page(root, 0));
  // A copy and not a reference, because the checks after the write compare the live record with
  // its earlier state.
  const FileRecord before = l->file;
  const uint32_t rootState = root->file.accessState;
  char name[FLR_FULLNAME_SIZE] = {};
  ASSERT_EQ(QDF_OleWriteFile(w->guiRef.window, name), 0);
  ASSERT_NE(name[0], '\0');
  EXPECT_NE(std::string(name).find("OLE"), std::string::npos);
  const std::vector<TagSeen> tags = walkTags(readFile(name));
  EXPECT_EQ(countTag(tags, 67), 1);
  // Unlike a normal save, the OLE copy must leave the root's state alone, or the user's document
  // would count as saved.
  EXPECT_EQ(root->file.accessState, rootState);
  // QDF_OleWriteFile chooses the path itself and hands it back in name, so the test has to remove
  // the file.
  std::remove(name);
  COM_UnregisterHWnd(w->guiRef.window);
  // Writing loads a layer it writes that was not loaded: its reference kind
  // goes from 2 to 1. A loaded layer's record stays as it was.
  if (before.referenceKind == DOC_REF_FILE)
    EXPECT_EQ(l->file.referenceKind, DOC_REF_LOADED);
  else
    EXPECT_EQ(std::memcmp(&l->file, &before, sizeof before), 0);
}

// The window's client rectangle (right and bottom exclusive) goes into the
// OLE copy's header as its display area, right and bottom inclusive; a
// window without a client area writes none.
TEST_F(Qmf, OleWriteHoldsTheWindowsDisplayArea) {
  struct Case {
    const char* what;
    MplRect client;
    bool written;
    int32_t x1, y1;  // the display area's right and bottom when written
  };
  // One empty side is enough for no rectangle to be written: "no height" is 200 wide and still
  // gives none.
  const Case cases[] = {
      {"sized window", MplRect{0, 400, 0, 300}, true, 399, 299},
      {"one pixel", MplRect{0, 1, 0, 1}, true, 0, 0},
      {"no client area", MplRect{0, 0, 0, 0}, false, 0, 0},
      {"no height", MplRect{0, 200, 0, 0}, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DasData* root = document({{"64x32", "circle 10,10 20,10"}});
    if (root == nullptr) return;
    DocwinData* w = window();
    w->currentPage = page(root, 0);
    w->clientRect = c.client;
    w->guiRef.window = reinterpret_cast<HWND>(0x7A12);
    ASSERT_EQ(COM_RegisterHWnd(w->guiRef.window, w), 0);
    char name[FLR_FULLNAME_SIZE] = {};
    ASSERT_EQ(QDF_OleWriteFile(w->guiRef.window, name), 0);
    COM_UnregisterHWnd(w->guiRef.window);
    const std::vector<TagSeen> tags = walkTags(readFile(name));
    EXPECT_EQ(countTag(tags, 67), c.written ? 1 : 0);
    // The answer about the rectangle is kept outside the document, so this goes before the open:
    // "no client area" must not see the rectangle left by "one pixel".
    QDF_PrepareToLoadDas();
    void* back = open(name);
    ASSERT_NE(back, nullptr);
    ASSERT_NE(OBJ_GetFirstChild(back), nullptr);
    EXPECT_EQ(QDF_DispRectFound(), c.written ? 1 : 0);
    if (c.written) {
      // One pixel comes back as 0, 0, 0, 0, the same as an empty MplRect, so only
      // QDF_DispRectFound tells whether there was a rectangle.
      MplRect disp{};
      QDF_GetDispRect(&disp);
      EXPECT_EQ(disp.x0, 0);
      EXPECT_EQ(disp.x1, c.x1);
      EXPECT_EQ(disp.y0, 0);
      EXPECT_EQ(disp.y1, c.y1);
    }
    std::remove(name);
  }
}

// ---- Hostile files ----

TEST_F(Qmf, HostileFilesGiveAStatus) {
  const std::string group = rasterGroup("L", "0123456789");
  std::string pairs;
  // 150 pairs on a page that counts one layer: the surplus is expected to load with status 0 and
  // not to overrun anything sized by the layer count.
  for (int i = 0; i < 150; ++i) pairs += tagDword(18, static_cast<uint32_t>(i)) + tagDword(19, static_cast<uint32_t>(i));
  std::string deep = pageEntity("P", 1, group);
  // Each pass wraps all the bytes so far in one more set, which puts the page 40 levels down. The
  // status expected is -5106, the same as for a record that is not an entity.
  for (int i = 0; i < 40; ++i) deep = setEntity("S", 1, 0, deep);
  struct Case { const char* what; std::string file; int32_t status; };
  // 0xFFFFFFF0u reaches rasterGroup as the positive number 4294967280, not as -16, so it is stored
  // as given and not replaced by the computed 22. "No end of page" cuts the two bytes of tag 62.
  // "Cut in the header" announces a text of 5 bytes (0xFB is -5) and holds 2.
  const Case cases[] = {
      {"good page", qmfFile("", pageEntity("P", 1, group)), 0},
      {"body length 0", qmfFile("", pageEntity("P", 1, rasterGroup("L", "0123456789", 0))), -5109},
      {"body length 1", qmfFile("", pageEntity("P", 1, rasterGroup("L", "0123456789", 1))), -5109},
      {"body past the end", qmfFile("", pageEntity("P", 1, rasterGroup("L", "0123456789", 100000))), -5109},
      {"body length near 2^32", qmfFile("", pageEntity("P", 1, rasterGroup("L", "0123456789", 0xFFFFFFF0u))), -5109},
      {"150 position pairs", qmfFile("", pageEntity("P", 1, group, pairs)), 0},
      {"nested 40 deep", qmfFile("", deep), -5106},
      {"child count beyond the bytes", qmfFile("", setEntity("S", 0, 65535, pageEntity("P", 1, group))), -5109},
      {"layer count beyond the bytes", qmfFile("", pageEntity("P", 60000, group)), -5109},
      {"no children", qmfFile("", setEntity("S", 0, 0, "")), -5107},
      {"not an entity", qmfFile("", tagNone(61)), -5106},
      {"no layers", qmfFile("", pageEntity("P", 0, group)), -5110},
      {"group not 60", qmfFile("", pageEntity("P", 1, tagNone(61))), -5108},
      {"layer not 61", qmfFile("", pageEntity("P", 1, entityHead(60, "G", 1) + tagNone(0) + tagNone(60))), -5112},
      {"group of 2", qmfFile("", pageEntity("P", 1, entityHead(60, "G", 2) + tagNone(0))), -5115},
      {"group of 0", qmfFile("", pageEntity("P", 1, entityHead(60, "G", 0) + tagNone(0))), -5113},
      {"tag 12 without values", qmfFile("", pageEntity("P", 1, group, tagNone(12) + tagWord(7, 1))), -5118},
      {"tag 67 without values", qmfFile(tagNone(67) + tagDword(11, 1), pageEntity("P", 1, group)), -5118},
      {"no end of page", qmfFile("", pageEntity("P", 1, group).substr(0, pageEntity("P", 1, group).size() - 2)), -5109},
      {"cut in the header", std::string("\x01\xFB" "ab", 4), -2105},
      {"empty", std::string(), -2105},
  };
  for (const Case& c : cases) {
    // No case expects 1, so a load that sets no status fails the comparison.
    int32_t status = 1;
    load(c.file, &status);
    EXPECT_EQ(status, c.status) << c.what;
  }
}

TEST_F(Qmf, NamesEndInsideTheirEightyBytes) {
  // 127 is stored as the signed length byte -127. entityHead pads only names shorter than 80, so
  // all 127 characters go into the file and the loader has to cut them.
  const std::string longName(127, 'N');
  int32_t status = 1;
  DasData* node = load(qmfFile("", pageEntity(longName, 1, rasterGroup(longName, "0123456789"))), &status);
  ASSERT_EQ(status, 0);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(std::string(node->name), std::string(80, 'N'));
  ElsData* l = asLayerOf(linkedChildren(node)[0]);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(std::string(l->name), std::string(80, 'N'));
}

TEST_F(Qmf, StoredTitle) {
  struct Case { const char* what; std::string tags; int32_t size; int32_t status; std::string title; };
  // The title has 13 characters, so size 14 just holds it with its terminator and size 5 leaves
  // "Mein". The search goes past the first tag 0 into the entity's head and gives up at the second
  // with -5117.
  const Case cases[] = {
      {"title", tagText(1, "Mein Dokument") + tagNone(0), 80, 0, "Mein Dokument"},
      {"cut to size with its terminator", tagText(1, "Mein Dokument") + tagNone(0), 5, 0, "Mein"},
      {"exactly the title and its terminator", tagText(1, "Mein Dokument") + tagNone(0), 14, 0, "Mein Dokument"},
      {"room for the terminator only", tagText(1, "Mein Dokument") + tagNone(0), 1, 0, ""},
      {"no room at all", tagText(1, "Mein Dokument") + tagNone(0), 0, -1, ""},
      {"after other tags", tagWord(9, 3) + tagText(1, "T") + tagNone(0), 80, 0, "T"},
      {"from the entity", tagNone(0) + tagText(1, "E") + tagNone(0), 80, 0, "E"},
      {"none before a second end", tagNone(0) + tagNone(0) + tagText(1, "late"), 80, -5117, ""},
      {"cut short", tagWord(9, 3), 80, -2105, ""},
  };
  for (const Case& c : cases) {
    Stream* s = memoryStream(c.tags);
    ASSERT_NE(s, nullptr);
    // Filled with 0x7F so that an untouched byte can be recognised. The largest size is 80, so the
    // byte just after it still lies inside the 100.
    std::string buffer(100, '\x7F');
    EXPECT_EQ(QDF_GetId(s, buffer.data(), c.size), c.status) << c.what;
    if (c.status == 0) EXPECT_EQ(std::string(buffer.c_str()), c.title) << c.what;
    // The terminator stands inside the buffer: nothing written past its size bytes.
    EXPECT_EQ(buffer[static_cast<size_t>(c.size)], '\x7F') << c.what;
    FLR_Close(s);
  }
}

TEST_F(Qmf, DescriptorFilesAreCreatedAndOpened) {
  const FileSpec spec = specOf(dir_ / "made.qmf");
  StorageDescriptor* d = STG_CreateDescriptor(4224, sizeof spec, &spec);
  ASSERT_NE(d, nullptr);
  Stream* s = nullptr;
  ASSERT_EQ(QDF_Create(d, &s), 0);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(QDF_EndOfFile(s), 0);
  FLR_Close(s);
  // Seven bytes of file id from QDF_Create, then 3F 00 from QDF_EndOfFile, which is tag 63 without
  // a value.
  EXPECT_EQ(readFile(dir_ / "made.qmf"), std::string("\x7C\x3E\x24\x24\x27\x58\x21\x3F\x00", 9));
  // Cleared so that the check after QDF_Open proves that this call set the stream.
  s = nullptr;
  EXPECT_EQ(QDF_Open(d, FLR_MODE_READ, &s), 0);
  ASSERT_NE(s, nullptr);
  FLR_Close(s);
  STG_FreeDescriptor(d);
  StorageDescriptor* other = STG_CreateDescriptor(4225, sizeof spec, &spec);
  // Starts as a non-null value that is never used as a stream, so the null check below proves that
  // a refused QDF_Create clears the result.
  s = reinterpret_cast<Stream*>(1);
  EXPECT_EQ(QDF_Create(other, &s), -5104);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(QDF_Open(other, FLR_MODE_READ, &s), -5105);
  STG_FreeDescriptor(other);
}

}  // namespace
