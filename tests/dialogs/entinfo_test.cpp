// The entity information dialog: a page or document filled in and changed
// on OK (its component list and its one loaded child with it), the format
// choice giving the file its extension, the refused empty name, the
// advanced raster information (rotation buttons, comment blocks freed on
// Cancel and on a second OK) and a dialog that cannot be made.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dialogs_fixture.h"
#include "tarvex00.h"
#include "tarvex10.h"
#include "tarvex_messages.h"

using namespace tarvex::test;

namespace {

// Control ids of the two dialog templates driven here. kComment lies in the advanced raster
// dialog, the others in the entity dialog. The rotation buttons, 4953 to 4956, are written as
// numbers in their own test.
constexpr int kName = 4900, kFile = 4901, kFormat = 4902, kBrowse = 4903, kAdvanced = 4904, kComment = 4951;

// The expected text is loaded by id from the program's own messages, so the tests compare ids and
// hold no wording of their own.
std::string entinfoMessage(uint32_t id) {
  char t[300] = {};
  MSG_LoadString(id, t, sizeof t);
  return t;
}

// The block has room for the terminating zero ("Anfang" asks for 7 bytes) and comes from the RMM
// allocator, so the caller must release it with RMM_Free.
char* commentBlock(const char* text) {
  auto* block = static_cast<char*>(RMM_CallocName(static_cast<uint32_t>(std::strlen(text)) + 1, 1, "test", __LINE__));
  std::strcpy(block, text);
  return block;
}

// A preference raster format whose header holds a comment, 0 when none.
int32_t commentFormat() {
  // The first id that both maps to a format and has attribute 3 wins. The result is the preference
  // id, not the mapped format, and since ids start at 1 a result of 0 can only mean that none was
  // found.
  for (int32_t id = 1; id <= 66; ++id) {
    int32_t format = 0, dataType = 0, variant = 0;
    if (CFG_CfgToHelHeader(id, &format, &dataType, &variant) == 0 && HEL_TestAttrib(format, dataType, 3) == 1)
      return id;
  }
  return 0;
}

// A copy of what the dialog showed, taken while it was open; its controls are gone by the time the
// test can check them.
struct EntinfoSeen {
  std::string caption, name, file, format;
  bool advancedShown = false, advancedEnabled = false, fileShown = false, browseShown = false, formatShown = false;
  uint32_t helpId = 0;
};
// Global because the steps are plain function pointers and their one data pointer may already
// carry something else, such as the new name. It must be cleared before each dialog, or old values
// could pass for new ones.
EntinfoSeen g_seen;

void readFields(HWND dialog) {
  char t[600] = {};
  GetWindowText(dialog, t, sizeof t);
  g_seen.caption = t;
  GetDlgItemText(dialog, kName, t, sizeof t);
  g_seen.name = t;
  GetDlgItemText(dialog, kFile, t, sizeof t);
  g_seen.file = t;
  // CB_GETCURSEL is negative when nothing is selected. The buffer is emptied first because it
  // still holds the file name, which would otherwise be reported as the format.
  const LRESULT at = SendDlgItemMessage(dialog, kFormat, CB_GETCURSEL, 0, 0);
  t[0] = '\0';
  if (at >= 0) SendDlgItemMessage(dialog, kFormat, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(t));
  g_seen.format = t;
  g_seen.advancedShown = IsWindowVisible(GetDlgItem(dialog, kAdvanced)) != FALSE;
  g_seen.advancedEnabled = IsWindowEnabled(GetDlgItem(dialog, kAdvanced)) != FALSE;
  g_seen.fileShown = IsWindowVisible(GetDlgItem(dialog, kFile)) != FALSE;
  g_seen.browseShown = IsWindowVisible(GetDlgItem(dialog, kBrowse)) != FALSE;
  g_seen.formatShown = IsWindowVisible(GetDlgItem(dialog, kFormat)) != FALSE;
  g_seen.helpId = static_cast<uint32_t>(COM_GetDialogId());
}

void readAndCancel(HWND dialog, void*) {
  readFields(dialog);
  plat_DriverClickControl(dialog, IDCANCEL);
}

// The data pointer is the new name as a C string and must stay valid until the dialog has ended.
// The OK click comes last, since it may close the dialog.
void renameAndOk(HWND dialog, void* data) {
  SetDlgItemText(dialog, kName, static_cast<const char*>(data));
  plat_DriverClickControl(dialog, IDOK);
}

class EntityInfoTest : public DialogsTest {
 protected:
  // The base set-up goes first because it resets the dialog, message and preference state; the
  // format list is then built on that fresh state.
  void SetUp() override {
    DialogsTest::SetUp();
    g_seen = {};
    ASSERT_EQ(DLG_BuildFormatList(), 0);
  }
  GuiRef reference() const {
    GuiRef r{};
    r.window = frame_;
    return r;
  }
  // Property 100 holds the name and takes the text pointer as an integer. The object is returned
  // so that creating, naming and inserting can be nested in one expression.
  static void* named(void* object, const char* name) {
    TSL_SetProperty(object, 100, reinterpret_cast<intptr_t>(name));
    return object;
  }
  // The loaded mark is set by hand, as no file is read here. The rename test depends on it,
  // because the rule under test concerns a loaded child.
  static void* loadedLayer(const char* name) {
    void* layer = DOC_CreateNewLayer(DOC_LAYER_RASTER, 3);
    static_cast<ElsData*>(layer)->loaded = 1;
    return named(layer, name);
  }
  // An object without a name gives an empty string, as std::string must not be built from a null
  // pointer.
  static std::string nameOf(void* object) {
    const auto* n = reinterpret_cast<const char*>(TSL_GetProperty(object, 100));
    return n != nullptr ? n : "";
  }
};

// Only the object and the flags are filled in beforehand; DLG_EditDocPageInfo must supply the kind
// and the help id itself. The third case shows that a page without layers gets the same caption,
// kind and help id as one with a layer.
TEST_F(EntityInfoTest, APageAndADocumentGetTheirCaptionKindAndHelp) {
  void* page = named(DOC_CreateNewPage(), "Seite");
  OBJ_InsertObject(page, page, loadedLayer("L1"));
  void* document = named(DOC_CreateNewDocument(), "Akte");
  OBJ_InsertObject(document, document, named(DOC_CreateNewPage(), "P1"));
  void* empty = named(DOC_CreateNewPage(), "Leer");
  const struct {
    void* node;
    uint32_t caption, kind, help;
    const char* name;
  } kCases[] = {{page, 364, 4, 1183, "Seite"}, {document, 366, 5, 1184, "Akte"}, {empty, 364, 4, 1183, "Leer"}};
  for (const auto& c : kCases) {
    g_seen = {};
    EntityInfoRecord record{};
    record.object = c.node;
    record.flags = DLG_ENTITY_ADVANCED;
    PLAT_DIALOGSTEP step = readAndCancel;
    // The step has to be queued before the call, since the call returns only when the dialog has
    // ended. The result is the button's id: 1 for OK, 2 for Cancel.
    plat_ScriptDialogSteps("EditEntityInfo", &step, 1, nullptr);
    const GuiRef r = reference();
    EXPECT_EQ(DLG_EditDocPageInfo(&r, c.node, &record), 2);
    EXPECT_EQ(record.entityKind, c.kind);
    EXPECT_EQ(record.helpId, c.help);
    EXPECT_EQ(g_seen.helpId, c.help);
    EXPECT_EQ(g_seen.caption, entinfoMessage(c.caption));
    EXPECT_EQ(g_seen.name, c.name);
    EXPECT_FALSE(g_seen.advancedShown) << "no advanced information: the button is hidden even with bit 0";
    EXPECT_FALSE(g_seen.fileShown);
    EXPECT_FALSE(g_seen.browseShown);
    EXPECT_FALSE(g_seen.formatShown);
    EXPECT_EQ(nameOf(c.node), c.name) << "Cancel changes nothing";
  }
  OBJ_DestroyObject(page);
  OBJ_DestroyObject(document);
  OBJ_DestroyObject(empty);
}

TEST_F(EntityInfoTest, OkRenamesTheNodeItsListAndItsOneLoadedChild) {
  // One layer makes an only child that takes the page's name; with two, both conditions but the
  // count are the same and the children keep theirs.
  for (int layers : {1, 2}) {
    void* page = named(DOC_CreateNewPage(), "Alt");
    std::vector<void*> children;
    for (int i = 0; i < layers; ++i) {
      children.push_back(loadedLayer(("L" + std::to_string(i)).c_str()));
      OBJ_InsertObject(page, page, children.back());
    }
    // A missing list is only noted, and later uses are guarded, so the remaining checks still run.
    // The file record is asserted instead, because the next lines write into it.
    auto* list = reinterpret_cast<ComponentList*>(TSL_GetProperty(page, 113));
    EXPECT_NE(list, nullptr) << "a new page has its component list";
    auto* file = reinterpret_cast<FileRecord*>(TSL_GetProperty(page, 112));
    ASSERT_NE(file, nullptr);
    // Directory and file name are stored apart but shown as one path: "/daten" and "ALT.TQM"
    // appear as "/daten/ALT.TQM". On OK the typed path is split again, "/anders/NEU.TQM" giving
    // "/anders" and "NEU.TQM".
    std::strcpy(file->directory, "/daten");
    std::strcpy(file->fileName, "ALT.TQM");
    EntityInfoRecord record{};
    record.object = page;
    record.flags = DLG_ENTITY_FILE;
    const char* newName = "Neu";
    // The lambda captures nothing so that it converts to a function pointer; it works through its
    // data pointer and g_seen. The old file is read before it is overwritten, and the new one is
    // typed before renameAndOk ends the dialog.
    PLAT_DIALOGSTEP step = [](HWND dialog, void* data) {
      readFields(dialog);
      SetDlgItemText(dialog, kFile, "/anders/NEU.TQM");
      renameAndOk(dialog, data);
    };
    plat_ScriptDialogSteps("EditEntityInfo", &step, 1, const_cast<char*>(newName));
    const GuiRef r = reference();
    EXPECT_EQ(DLG_EditDocPageInfo(&r, page, &record), 1);
    EXPECT_EQ(g_seen.file, "/daten/ALT.TQM") << "the field shows the node's file";
    EXPECT_EQ(nameOf(page), "Neu");
    EXPECT_STREQ(file->directory, "/anders");
    EXPECT_STREQ(file->fileName, "NEU.TQM");
    EXPECT_NE(ACL_IsState(file, 2, 0), 0u) << "the file record is marked modified";
    if (list != nullptr) {
      EXPECT_STREQ(list->title, "Neu");
      EXPECT_STREQ(list->file.directory, "/anders");
      EXPECT_STREQ(list->file.fileName, "NEU.TQM");
    }
    if (layers == 1)
      EXPECT_EQ(nameOf(children[0]), list != nullptr ? "Neu" : "L0") << "the one loaded child takes the name";
    else
      EXPECT_EQ(nameOf(children[0]), "L0") << "with two children neither is renamed";
    OBJ_DestroyObject(page);
  }
}

// The typed path and the line to pick go in; the file and format texts come back as the dialog
// showed them after the choice.
struct FormatPick {
  std::string typed;
  int line;
  std::string file, format;
  int32_t formatId = 0;
};

TEST_F(EntityInfoTest, ChoosingAFormatGivesTheFileItsExtension) {
  void* page = named(DOC_CreateNewPage(), "Seite");
  OBJ_InsertObject(page, page, loadedLayer("L1"));
  FileFormatRecord* all = FMT_GetPossibleFormats(dlg_NeedMask(page));
  ASSERT_GT(lst_GetCount(all), 1);
  lst_Free(reinterpret_cast<void**>(&all));
  // Everything from the first dot of the file name is replaced, not just the last part: both
  // "/tmp/plan" and "/tmp/plan.alt.ext" must end as "/tmp/plan." plus the chosen extension.
  for (const char* typed : {"/tmp/plan", "/tmp/plan.alt.ext"}) {
    FormatPick pick;
    pick.typed = typed;
    pick.line = 1;
    PLAT_DIALOGSTEP step = [](HWND dialog, void* data) {
      auto* p = static_cast<FormatPick*>(data);
      SetDlgItemText(dialog, kFile, p->typed.c_str());
      plat_DriverPickLine(dialog, kFormat, p->line, FALSE);
      // The pending messages must be handled before the fields are read, so that the dialog has
      // reacted to the choice.
      plat_DriverRunUntilIdle();
      p->file = text(dialog, kFile);
      p->format = selected(dialog, kFormat);
      plat_DriverClickControl(dialog, IDCANCEL);
    };
    plat_ScriptDialogSteps("EditEntityInfo", &step, 1, &pick);
    // DLG_EditEntityInfo is called directly, so the test fills in the caption, button text, kind
    // and name that DLG_EditDocPageInfo would otherwise be given the node for.
    EntityInfoRecord record{};
    record.object = page;
    record.captionId = 364;
    record.okTextId = 365;
    std::strcpy(record.name, "Seite");
    record.flags = DLG_ENTITY_FORMAT | DLG_ENTITY_FILE;
    record.entityKind = 4;
    record.formatId = -1;
    const GuiRef r = reference();
    EXPECT_EQ(DLG_EditEntityInfo(&r, &record), 2);
    ASSERT_FALSE(pick.format.empty());
    // The chosen format's extension, found by its shown name.
    FileFormatRecord* formats = FMT_GetPossibleFormats(0);
    // Name and extension are fixed-size fields, so strnlen keeps the read within them even when no
    // terminating zero is present.
    std::string extension;
    for (uint16_t i = 0; i < lst_GetCount(formats); ++i)
      if (pick.format == std::string(formats[i].name, strnlen(formats[i].name, sizeof formats[i].name)))
        extension.assign(formats[i].extension, strnlen(formats[i].extension, sizeof formats[i].extension));
    lst_Free(reinterpret_cast<void**>(&formats));
    EXPECT_EQ(pick.file, "/tmp/plan." + extension) << typed;
    // The format is written into the record as soon as it is chosen: the dialog ended with Cancel,
    // yet the initial -1 is gone.
    EXPECT_NE(record.formatId, -1) << "the choice is the record's format";
  }
  OBJ_DestroyObject(page);
}

struct NameTries {
  std::vector<std::string> names;
  std::vector<bool> open;
};

TEST_F(EntityInfoTest, OkWithAnEmptyNameShows367AndKeepsTheDialog) {
  // The box bit makes the error appear as a message box, which the scripted IDOK answers. The
  // earlier mode is put back after the dialog.
  const int32_t mode = MSG_GetCurMode();
  MSG_ChangeMode(mode | MSG_MODE_BOX);
  plat_ScriptMessageBox(IDOK);
  NameTries tries{{"", "Gut"}, {}};
  PLAT_DIALOGSTEP step = [](HWND dialog, void* data) {
    auto* t = static_cast<NameTries*>(data);
    for (const std::string& n : t->names) {
      // Should the first OK close the dialog, the handle is dead and must not be used again. The
      // step then leaves only one entry in open, and the size check after the dialog fails.
      if (!IsWindow(dialog)) return;
      SetDlgItemText(dialog, kName, n.c_str());
      plat_DriverClickControl(dialog, IDOK);
      plat_DriverRunUntilIdle();
      t->open.push_back(IsWindow(dialog) != FALSE);
    }
  };
  plat_ScriptDialogSteps("EditEntityInfo", &step, 1, &tries);
  EntityInfoRecord record{};
  record.captionId = 364;
  record.okTextId = 365;
  std::strcpy(record.name, "Alt");
  const GuiRef r = reference();
  EXPECT_EQ(DLG_EditEntityInfo(&r, &record), 1);
  MSG_ChangeMode(mode);
  ASSERT_EQ(tries.open.size(), 2u);
  EXPECT_TRUE(tries.open[0]) << "the empty name keeps the dialog open";
  EXPECT_STREQ(record.name, "Gut");
  const char* shown = plat_LastMessageBoxText(0);
  ASSERT_NE(shown, nullptr);
  EXPECT_NE(std::string(shown).find(entinfoMessage(MSG_ENTITY_NAME_MISSING)), std::string::npos) << shown;
}

// The advanced dialog run from the entity dialog: each OK types a comment;
// the entity dialog ends with OK or Cancel.
struct AdvancedRun {
  // Texts still to be typed, in order. The entity step takes its number of Advanced clicks from
  // the size, and advancedOk removes one text per opening.
  std::vector<std::string> comments;
  bool entityOk = false;
  bool buttonEnabled = false;
};

void advancedOk(HWND dialog, void* data) {
  auto* run = static_cast<AdvancedRun*>(data);
  // A copy, not a reference, because the next line erases the element.
  const std::string comment = run->comments.front();
  run->comments.erase(run->comments.begin());
  SetDlgItemText(dialog, kComment, comment.c_str());
  plat_DriverClickControl(dialog, IDOK);
}

TEST_F(EntityInfoTest, CommentBlocksOfTheAdvancedDialogAreFreedOnCancelAndOnASecondOk) {
  const int32_t format = commentFormat();
  ASSERT_NE(format, 0) << "a raster format of the preferences holds a comment";
  // Reading the rows: {2, true, "zwei"} opens the advanced dialog twice and ends with OK, so the
  // second comment remains. {2, false, nullptr} does the same but ends with Cancel, so the
  // caller's own block must be back.
  const struct {
    int advancedOks;
    bool entityOk;
    const char* kept;  // null: the caller's own comment
  } kCases[] = {{1, false, nullptr}, {2, false, nullptr}, {1, true, "eins"}, {2, true, "zwei"}, {0, true, nullptr}};
  for (const auto& c : kCases) {
    char* initial = commentBlock("Anfang");
    AdvancedRasterInfoRecord advanced{0, initial, 1, 0};
    EntityInfoRecord record{};
    record.captionId = 241;
    record.okTextId = 240;
    std::strcpy(record.name, "Ebene");
    record.flags = DLG_ENTITY_ADVANCED;
    record.entityKind = 2;
    record.formatId = format;
    record.advanced = &advanced;
    AdvancedRun run;
    run.entityOk = c.entityOk;
    PLAT_DIALOGSTEP step = [](HWND dialog, void* data) {
      auto* r = static_cast<AdvancedRun*>(data);
      r->buttonEnabled = IsWindowEnabled(GetDlgItem(dialog, kAdvanced)) != FALSE;
      // The count is taken once before the first click, since each advanced dialog shortens the
      // list while the loop runs. A disabled button skips the clicks.
      for (size_t n = r->comments.size(); n > 0 && r->buttonEnabled; --n) {
        plat_DriverClickControl(dialog, kAdvanced);
        plat_DriverRunUntilIdle();
      }
      plat_DriverClickControl(dialog, r->entityOk ? IDOK : IDCANCEL);
    };
    plat_ScriptDialogSteps("EditEntityInfo", &step, 1, &run);
    const char* texts[] = {"eins", "zwei"};
    // The entity step holds the address of run, so texts added after it was queued are still seen.
    // One script is queued per expected opening; the fixture's TearDown reports any left over.
    for (int i = 0; i < c.advancedOks; ++i) {
      run.comments.emplace_back(texts[i]);
      PLAT_DIALOGSTEP advancedStep = advancedOk;
      plat_ScriptDialogSteps("AdvancedRasterInfo", &advancedStep, 1, &run);
    }
    const GuiRef r = reference();
    EXPECT_EQ(DLG_EditEntityInfo(&r, &record), c.entityOk ? 1 : 2);
    EXPECT_TRUE(run.buttonEnabled) << "a format with a comment enables Advanced";
    // With no kept text the pointer itself must be the initial one, which also covers OK without
    // any advanced dialog. Otherwise a new block is expected, and the test frees it.
    if (c.kept == nullptr) {
      EXPECT_EQ(advanced.comment, initial) << "the caller's comment pointer is back";
    } else if (advanced.comment != initial) {
      EXPECT_STREQ(advanced.comment, c.kept);
      RMM_Free(advanced.comment);  // the caller owns the new comment
    } else {
      ADD_FAILURE() << "OK keeps the advanced dialog's comment";
    }
    // Reading the initial block here needs it to be still allocated; the test frees it itself just
    // afterwards.
    EXPECT_STREQ(initial, "Anfang") << "the first comment is never freed";
    RMM_Free(initial);
  }
}

struct RotationSeen {
  std::vector<int> checked;
  // Both start as true so that a false can only come from the dialog.
  bool groupEnabled = true, commentEnabled = true;
  int click = 0;
};

TEST_F(EntityInfoTest, TheRotationButtonsFollowAndSetTheRotation) {
  // The buttons run in steps of 90 degrees from 4953: rotation 270 checks 4953 + 3 = 4956, and
  // clicking 4954 gives 90. In the last row the rotation is not editable and click 0 means no
  // click, so 90 stays.
  const struct {
    int32_t rotation;
    uint32_t editable;
    int click;
    int32_t after;
  } kCases[] = {{270, 1, 4954, 90}, {0, 1, 4955, 180}, {180, 1, 4953, 0}, {90, 0, 0, 90}};
  for (const auto& c : kCases) {
    RotationSeen seen;
    seen.click = c.click;
    PLAT_DIALOGSTEP step = [](HWND dialog, void* data) {
      auto* s = static_cast<RotationSeen*>(data);
      for (int id = 4953; id <= 4956; ++id)
        if (IsDlgButtonChecked(dialog, id) == BST_CHECKED) s->checked.push_back(id);
      s->groupEnabled = IsWindowEnabled(GetDlgItem(dialog, 4954)) != FALSE;
      s->commentEnabled = IsWindowEnabled(GetDlgItem(dialog, kComment)) != FALSE;
      if (s->click != 0) plat_DriverClickControl(dialog, s->click);
      plat_DriverRunUntilIdle();
      plat_DriverClickControl(dialog, IDCANCEL);
    };
    plat_ScriptDialogSteps("AdvancedRasterInfo", &step, 1, &seen);
    AdvancedRasterInfoRecord advanced{c.rotation, nullptr, 0, c.editable};
    EXPECT_EQ(dlg_RunAdvancedRasterInfo(frame_, &advanced, "AdvancedRasterInfo"), 2);
    ASSERT_EQ(seen.checked.size(), 1u);
    EXPECT_EQ(seen.checked[0], 4953 + c.rotation / 90);
    EXPECT_EQ(seen.groupEnabled, c.editable != 0);
    EXPECT_FALSE(seen.commentEnabled);
    // The click changes the record at once; the Cancel that ends the dialog does not restore the
    // earlier rotation.
    EXPECT_EQ(advanced.rotation, c.after);
    EXPECT_EQ(advanced.comment, nullptr) << "Cancel makes no comment";
  }
}

TEST_F(EntityInfoTest, TheCommentOnlyTemplateMakesANewBlockOnOk) {
  char* initial = commentBlock("alt");
  AdvancedRasterInfoRecord advanced{90, initial, 1, 1};
  std::string shown;
  PLAT_DIALOGSTEP step = [](HWND dialog, void* data) {
    *static_cast<std::string*>(data) = text(dialog, kComment);
    SetDlgItemText(dialog, kComment, "neu");
    plat_DriverClickControl(dialog, IDOK);
  };
  plat_ScriptDialogSteps("AdvancedRasterInfoOnly", &step, 1, &shown);
  EXPECT_EQ(dlg_RunAdvancedRasterInfo(frame_, &advanced, "AdvancedRasterInfoOnly"), 1);
  EXPECT_EQ(shown, "alt");
  // Asserted rather than expected: were both pointers the same block, the two RMM_Free calls below
  // would free it twice.
  ASSERT_NE(advanced.comment, initial);
  EXPECT_STREQ(advanced.comment, "neu");
  EXPECT_EQ(advanced.rotation, 90);
  RMM_Free(advanced.comment);
  RMM_Free(initial);
}

// A failed creation returns -1, which differs from both button results, and leaves the template
// name and the message number in the log.
TEST_F(EntityInfoTest, ADialogThatCannotBeMadeReports2529) {
  for (const char* templ : {"EditEntityInfo", "AdvancedRasterInfo"}) {
    plat_RefuseNextDialog(templ);
    // Both records can stay zeroed, since neither dialog ever opens to use them.
    EntityInfoRecord record{};
    AdvancedRasterInfoRecord advanced{};
    const GuiRef r = reference();
    const int32_t result = std::string(templ) == "EditEntityInfo"
                               ? DLG_EditEntityInfo(&r, &record)
                               : dlg_RunAdvancedRasterInfo(frame_, &advanced, templ);
    EXPECT_EQ(result, -1) << templ;
    EXPECT_NE(log().find(templ), std::string::npos) << log();
    EXPECT_NE(log().find("2529"), std::string::npos) << log();
  }
}

}  // namespace
