// A layer's attributes edited through the entity dialog: the record filled
// from the layer, the layer renamed and given its new file on OK, and a
// new rotation of a raster layer replacing its header and its map in the
// window, while a header copy that fails keeps the name, file and comment
// changes and leaves header and map alone.
#include <cstring>
#include <string>

#include "tarvex00.h"
#include "tarvex02.h"
#include "tarvex04.h"
#include "tarvex22.h"
#include "tarvexplat/controls.h"
#include "viewlib_fixture.h"

namespace {

// The first three ids belong to the entity dialog driven by entityStep, the last two to the
// advanced dialog driven by advancedStep.
constexpr int kName = 4900, kFile = 4901, kAdvanced = 4904, kComment = 4951, kRotate90 = 4954;

// Carries values between a test and the dialog steps, which are scripted with a null data pointer
// and so reach it as a global. A test fills name, file, comment and rotate before edit(); the
// steps fill the shown fields and advancedEnabled.
struct Script {
  std::string name, file, comment;
  bool rotate = false;
  // What the dialog showed.
  std::string shownName, shownFile, shownComment;
  bool advancedEnabled = false;
};
Script g_script;

void advancedStep(HWND dialog, void*) {
  char t[1100] = {};
  GetDlgItemText(dialog, kComment, t, sizeof t);
  // Read before the step changes anything, so it holds what the dialog was filled with.
  g_script.shownComment = t;
  if (g_script.rotate) plat_DriverClickControl(dialog, kRotate90);
  // An empty comment means leave the field alone, so a test that sets none does not wipe the
  // layer's own.
  if (!g_script.comment.empty()) SetDlgItemText(dialog, kComment, g_script.comment.c_str());
  plat_DriverClickControl(dialog, IDOK);
}

void entityStep(HWND dialog, void*) {
  char t[600] = {};
  GetDlgItemText(dialog, kName, t, sizeof t);
  g_script.shownName = t;
  GetDlgItemText(dialog, kFile, t, sizeof t);
  g_script.shownFile = t;
  g_script.advancedEnabled = IsWindowEnabled(GetDlgItem(dialog, kAdvanced)) != FALSE;
  // If the button is disabled, the step queued for the advanced dialog is never taken, and
  // TearDown reports it as left over.
  if (g_script.advancedEnabled) plat_DriverClickControl(dialog, kAdvanced);
  // Name and file are written unconditionally, unlike the comment: a test calling edit() has to
  // set both, or the fields are emptied.
  SetDlgItemText(dialog, kName, g_script.name.c_str());
  SetDlgItemText(dialog, kFile, g_script.file.c_str());
  plat_DriverClickControl(dialog, IDOK);
}

class LayerAttributes : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    dlg_ResetState();
    // The script is a global and outlives a test, so the previous test's answers are cleared here.
    g_script = {};
    ASSERT_EQ(DLG_BuildFormatList(), 0);
    const std::string path = dir_ / "seite.tif";
    // Group4 holds bilevel pixels only, which the entity kind checked in edit() relies on. The
    // unequal sides let a test tell whether a quarter turn swaps width and height.
    ASSERT_EQ(tarvex::test::runTool({"/usr/bin/convert", "-size", "200x100", "xc:white", "-monochrome", "-compress",
                                     "Group4", "-units", "PixelsPerInch", "-density", "200x100", path})
                  .status,
              0);
    const auto ws = openWindows(open(path));
    ASSERT_EQ(ws.size(), 1u);
    window_ = ws[0];
    layer_ = reinterpret_cast<ElsData*>(TSL_GetViewProperty(window_, window_->currentPage, 19));
    ASSERT_NE(layer_, nullptr);
    ASSERT_EQ(layer_->kind, 1u);
    ASSERT_NE(layer_->rasterHeader, nullptr);
  }
  // The leftover check comes before the reset and uses EXPECT, so the cleanup below still runs
  // when it fails.
  void TearDown() override {
    EXPECT_EQ(plat_CheckScripts(), 0) << "scripted dialogs left unused";
    dlg_ResetState();
    ViewTest::TearDown();
  }
  // Runs one whole edit that ends with OK. Both steps are queued first, because DLG_EditLayerInfo
  // returns only once the dialogs have been answered. The result is 1 after OK; the tests that
  // cancel get 2.
  int32_t edit() {
    PLAT_DIALOGSTEP entity = entityStep, advanced = advancedStep;
    plat_ScriptDialogSteps("EditEntityInfo", &entity, 1, nullptr);
    plat_ScriptDialogSteps("AdvancedRasterInfo", &advanced, 1, nullptr);
    EntityInfoRecord record{};
    record.object = layer_;
    record.flags = DLG_ENTITY_ADVANCED | DLG_ENTITY_FILE | DLG_ENTITY_NO_BROWSE;
    const int32_t result = DLG_EditLayerInfo(&window_->guiRef, layer_, &record);
    EXPECT_EQ(record.entityKind, 2u) << "a bilevel layer";
    EXPECT_EQ(record.helpId, 1182u);
    EXPECT_EQ(record.advanced, nullptr) << "the record keeps no pointer to the entry's own block";
    return result;
  }
  // Looked up on each call rather than kept, since an edit may replace the map.
  const MapRecord* map() const {
    return reinterpret_cast<const MapRecord*>(DOC_GetViewProperty(window_, layer_, 24));
  }
  const DisplayBlock* display() const {
    return reinterpret_cast<const DisplayBlock*>(DOC_GetViewProperty(window_, layer_, 35));
  }

  DocwinData* window_ = nullptr;
  ElsData* layer_ = nullptr;
};

TEST_F(LayerAttributes, ANewRotationReplacesTheHeaderAndTheMap) {
  // Once the edit has succeeded this pointer serves only for comparing addresses; the layer holds
  // another header by then.
  RastHeaderObject* before = layer_->rasterHeader;
  ASSERT_EQ(before->info.rotation, 0);
  ASSERT_NE(map(), nullptr);
  ASSERT_NE(display(), nullptr);
  // Kept as a number, because the map it was read from is replaced by the edit.
  const int32_t rotationBefore = MPL_GetRotation(map());
  g_script.name = "Gedreht";
  g_script.file = dir_ / "gedreht.tif";
  g_script.rotate = true;
  ASSERT_EQ(edit(), 1);
  ASSERT_TRUE(g_script.advancedEnabled) << "a TIFF header keeps a rotation";
  EXPECT_EQ(g_script.shownFile, dir_ / "seite.tif");
  EXPECT_STREQ(layer_->name, "Gedreht");
  // The one path typed into the dialog is stored in two parts, file name here and folder in the
  // next check.
  EXPECT_STREQ(layer_->file.fileName, "gedreht.tif");
  EXPECT_EQ(std::string(layer_->file.directory), dir_.path());
  ASSERT_NE(layer_->rasterHeader, nullptr);
  EXPECT_NE(layer_->rasterHeader, before) << "a new header object";
  EXPECT_EQ(layer_->rasterHeader->info.rotation, 90);
  // The rotation is recorded in the header, not applied to its size: after 90 degrees the width is
  // still 200, not 100.
  EXPECT_EQ(layer_->rasterHeader->info.width, 200);
  // Counted in quarter turns, so the header's 90 degrees appear here as 1.
  EXPECT_EQ(display()->dspRotation, 1);
  EXPECT_NE(MPL_GetRotation(map()), rotationBefore) << "the map turned with the header";
  EXPECT_EQ(layer_->currentFormat, static_cast<uint32_t>(layer_->pendingFormat));
  EXPECT_GE(layer_->pendingFormat, 1);
}

TEST_F(LayerAttributes, AFailedHeaderCopyKeepsNameFileAndComment) {
  RastHeaderObject* before = layer_->rasterHeader;
  const int32_t rotationBefore = MPL_GetRotation(map());
  const int32_t quarterTurns = display()->dspRotation;
  // Armed before edit(), so the copy that fails is the one made for the new rotation.
  dlg_FailLayerHeaderCopies(1);
  g_script.name = "Umbenannt";
  g_script.file = dir_ / "neu.tif";
  g_script.rotate = true;
  g_script.comment = "Neuer Kommentar";
  // Still 1: the failed header copy does not show in the result, only in what the layer keeps.
  ASSERT_EQ(edit(), 1);
  ASSERT_TRUE(g_script.advancedEnabled);
  EXPECT_STREQ(layer_->name, "Umbenannt");
  EXPECT_STREQ(layer_->file.fileName, "neu.tif");
  EXPECT_EQ(layer_->rasterHeader, before) << "the header stays";
  EXPECT_EQ(before->info.rotation, 0);
  EXPECT_EQ(MPL_GetRotation(map()), rotationBefore);
  EXPECT_EQ(display()->dspRotation, quarterTurns);
  ASSERT_NE(before->info.description, nullptr);
  // With no new header to carry it, the comment is written into the existing one.
  EXPECT_STREQ(before->info.description, "Neuer Kommentar");
}

TEST_F(LayerAttributes, CancelChangesNothing) {
  RastHeaderObject* before = layer_->rasterHeader;
  // A copy of the text, so that a change made in place would be noticed.
  const std::string name = layer_->name;
  // Only the entity dialog is scripted, as this step never clicks the advanced button.
  PLAT_DIALOGSTEP cancel = [](HWND dialog, void*) { plat_DriverClickControl(dialog, IDCANCEL); };
  plat_ScriptDialogSteps("EditEntityInfo", &cancel, 1, nullptr);
  EntityInfoRecord record{};
  record.flags = DLG_ENTITY_FILE;
  EXPECT_EQ(DLG_EditLayerInfo(&window_->guiRef, layer_, &record), 2);
  EXPECT_EQ(layer_->name, name);
  EXPECT_EQ(layer_->rasterHeader, before);
  // The record started zeroed, so these values were filled in by the call, and they remain after
  // Cancel.
  EXPECT_EQ(record.captionId, 241u);
  EXPECT_EQ(record.okTextId, 240u);
  EXPECT_EQ(record.layerKind, 1u);
}

// The entity kind by the layer's kind and colours, and a layer without a
// file offered a new name with its kind's extension in the document folder.
TEST_F(LayerAttributes, TheEntityKindAndTheOfferedFileFollowTheLayer) {
  auto* files = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
  ASSERT_NE(files, nullptr);
  // The preferences are edited in place below, so a full copy is taken first and written back
  // after the last case.
  const FilePrefs saved = *files;
  std::strcpy(files->overlayOutputExt, "EDT");
  std::snprintf(files->documentDir, sizeof files->documentDir, "%s", dir_.path().c_str());
  // Raster cases differ by colour count alone: 2, 256 and 16777216 give entity kinds 2, 8 and 10.
  // The other layer kinds all give 3. A null extension means the offered name's ending is not
  // checked.
  const struct {
    uint32_t kind;
    int32_t colours;  // 0: no colour table
    uint32_t entityKind;
    const char* extension;
  } kCases[] = {{1, 2, 2, nullptr}, {1, 256, 8, nullptr}, {1, 16777216, 10, nullptr},
                {5, 0, 3, ".EDT"},  {8, 0, 3, ".EDT"},     {3, 0, 3, ".EDT"}};
  for (const auto& c : kCases) {
    auto* layer = static_cast<ElsData*>(DOC_CreateNewLayer(c.kind, 3));
    ASSERT_NE(layer, nullptr);
    if (c.colours != 0) layer->palette = QEL_CLOR_Alloc(c.colours);
    PLAT_DIALOGSTEP cancel = [](HWND dialog, void*) {
      char t[600] = {};
      GetDlgItemText(dialog, kFile, t, sizeof t);
      g_script.shownFile = t;
      plat_DriverClickControl(dialog, IDCANCEL);
    };
    plat_ScriptDialogSteps("EditEntityInfo", &cancel, 1, nullptr);
    EntityInfoRecord record{};
    record.flags = DLG_ENTITY_FILE;
    EXPECT_EQ(DLG_EditLayerInfo(&window_->guiRef, layer, &record), 2);
    EXPECT_EQ(record.entityKind, c.entityKind) << c.kind << " " << c.colours;
    EXPECT_EQ(std::string(record.file.directory), dir_.path()) << c.kind;
    EXPECT_NE(record.file.name[0], '\0') << c.kind;
    if (c.extension != nullptr) {
      const std::string name = record.file.name;
      // The preference holds EDT without a dot, so the last four characters also prove that the
      // dot was added.
      EXPECT_EQ(name.substr(name.size() - 4), c.extension) << name;
    }
    // The layer was never inserted into a page, so each round destroys its own.
    OBJ_DestroyObject(layer);
  }
  *files = saved;
}

}  // namespace
