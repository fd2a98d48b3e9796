// The classic-style choosers' hooks on their templates: in label mode a
// file added to the list shows its label, a tab and its name, and the name
// edit keeps the names alone; without it both pass everything on; the bind
// box and its remembered state, hidden for a multiple choice without the
// option; Help posts the frame's help message; the save hook asks before
// an existing file is replaced (Cancel keeps the chooser open) and a type
// change gives the name the type's extension; its Advanced button is
// offered for raster types that keep a comment, and the record it makes
// becomes the save request's when the chooser ends with OK.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dialogs_fixture.h"
#include "tarvex10.h"
#include "tarvexplat/commdlg.h"

using namespace tarvex::test;

namespace {

// The chooser's part the tests play: a hook that leaves OK or Cancel to
// the chooser ends the dialog with it.
INT_PTR openChooser(HWND h, UINT m, WPARAM w, LPARAM l) {
  const UINT_PTR handled = DLG_OpenDlgHook(h, m, w, l);
  if (m == WM_COMMAND && !handled && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) EndDialog(h, LOWORD(w));
  return static_cast<INT_PTR>(handled);
}
INT_PTR saveChooser(HWND h, UINT m, WPARAM w, LPARAM l) {
  const UINT_PTR handled = DLG_SaveDlgHook(h, m, w, l);
  if (m == WM_COMMAND && !handled && (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL)) EndDialog(h, LOWORD(w));
  return static_cast<INT_PTR>(handled);
}

struct Seen {
  std::string folder;
  std::string line;
  std::string edit;
  bool bindShown = false;
  bool bindChecked = false;
  bool clickBind = false;
  int stop = -1;     // pixels of the list's tab stop of 100 dialog units
  int nameInk = -1;  // the first ink after the label of a labelled line
  std::function<void()> meanwhile;  // run once the chooser is up
};

// The first column of the list's first line, from column `from` on, that
// holds ink (not the window colour), inside the list's one-pixel border;
// -1 for none.
int firstInk(HWND list, int from) {
  RECT r;
  GetClientRect(list, &r);
  std::vector<uint32_t> px(static_cast<size_t>(r.right) * static_cast<size_t>(r.bottom));
  EXPECT_EQ(plat_DriverCapturePixels(list, px.data(), r.right, r.bottom), 0);
  const int height = static_cast<int>(SendMessage(list, LB_GETITEMHEIGHT, 0, 0));
  for (int x = std::max(1, from); x < r.right - 1; ++x)
    for (int y = 1; y <= height && y < r.bottom - 1; ++y)
      if (px[static_cast<size_t>(y) * static_cast<size_t>(r.right) + static_cast<size_t>(x)] != 0xFFFFFFu) return x;
  return -1;
}

// Where a labelled line of the file list puts its name: the tab stop in
// pixels (100 quarters of the font's average letter width) and the first
// ink right of the label.
void measureTab(HWND dialog, const std::string& line, Seen* seen) {
  const size_t tab = line.find('\t');
  if (tab == std::string::npos) return;
  HWND list = GetDlgItem(dialog, lst1);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, reinterpret_cast<HFONT>(SendMessage(list, WM_GETFONT, 0, 0)));
  SIZE letters{}, label{};
  GetTextExtentPoint32(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters);
  GetTextExtentPoint32(dc, line.c_str(), static_cast<int>(tab), &label);
  DeleteDC(dc);
  const int average = (letters.cx / 26 + 1) / 2;
  seen->stop = (100 * average + 2) / 4;
  seen->nameInk = firstInk(list, label.cx + 3);
}

void addAndType(HWND dialog, void* data) {
  auto* seen = static_cast<Seen*>(data);
  if (seen->meanwhile) seen->meanwhile();
  SetDlgItemText(dialog, stc1, seen->folder.c_str());
  SendDlgItemMessage(dialog, lst1, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("plan.tif"));
  char t[300] = {};
  SendDlgItemMessage(dialog, lst1, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(t));
  seen->line = t;
  plat_DriverRunUntilIdle();
  measureTab(dialog, seen->line, seen);
  SetDlgItemText(dialog, edt1, "plan  (tif)\tplan.tif a b  (tif)\tab.tif");
  GetDlgItemText(dialog, edt1, t, sizeof t);
  seen->edit = t;
  HWND bind = GetDlgItem(dialog, DLG_BIND_BOX);
  seen->bindShown = bind != nullptr && IsWindowVisible(bind);
  seen->bindChecked = bind != nullptr && IsDlgButtonChecked(dialog, DLG_BIND_BOX) == BST_CHECKED;
  if (seen->clickBind) plat_DriverClickControl(dialog, DLG_BIND_BOX);
  plat_DriverRunUntilIdle();
  plat_DriverClickControl(dialog, IDCANCEL);
}

class ClassicTest : public DialogsTest {
 protected:
  void SetUp() override {
    DialogsTest::SetUp();
    file_ = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
    ASSERT_NE(file_, nullptr);
    ASSERT_TRUE(writeFile(dir_ / "plan.tif", "x"));
  }
  // The open chooser of the template with the request, after an open
  // dialog has taken the label mode from the preferences.
  Seen runOpen(const char* templ, OpenDialogRequest& request, Seen seen) {
    DLG_OpenDialog(&request);  // no chooser script: cancelled, logged
    takeFiles(request);
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lCustData = reinterpret_cast<LPARAM>(&request);
    seen.folder = dir_.path();
    PLAT_DIALOGSTEP step = addAndType;
    plat_ScriptDialogSteps(templ, &step, 1, &seen);
    EXPECT_EQ(DialogBoxParam(DLG_GetInstance(), templ, frame_, openChooser, reinterpret_cast<LPARAM>(&ofn)),
              IDCANCEL);
    return seen;
  }
  static void takeFiles(OpenDialogRequest& r) {
    if (r.files == nullptr) return;
    for (char** f = r.files; *f != nullptr; ++f) RMM_Free(*f);
    RMM_Free(r.files);
    r.files = nullptr;
  }
  FilePrefs* file_ = nullptr;
};

TEST_F(ClassicTest, InLabelModeTheListShowsLabelsAndTheEditKeepsTheNames) {
  const struct {
    int32_t naming;
    const char* line;
    const char* edit;
  } kCases[] = {{0, "plan  (tif)\tplan.tif", "plan.tif ab.tif"},
                {1, "plan.tif", "plan  (tif)\tplan.tif a b  (tif)\tab.tif"}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.naming);
    file_->saveMode = c.naming;
    OpenDialogRequest request{};
    request.owner = frame_;
    request.kind = 1;
    const Seen seen = runOpen("SINGLEFILE_SELECT", request, Seen{});
    EXPECT_EQ(seen.line, c.line);
    EXPECT_EQ(seen.edit, c.edit);
    if (c.naming == 0) {
      // The name begins at the list's tab stop of 100 dialog units, from
      // the lines' left edge inside the border.
      ASSERT_GT(seen.stop, 0);
      EXPECT_GE(seen.nameInk, seen.stop + 1);
      EXPECT_LE(seen.nameInk, seen.stop + 3);
    }
  }
}

// The label mode belongs to the chooser: an open dialog run while the
// chooser is up, with the files now named by name, leaves it showing labels.
TEST_F(ClassicTest, AChooserKeepsItsLabelModeWhileAnotherOpenDialogRuns) {
  file_->saveMode = 0;
  OpenDialogRequest request{};
  request.owner = frame_;
  request.kind = 1;
  Seen seen;
  seen.meanwhile = [this] {
    file_->saveMode = 1;
    OpenDialogRequest other{};
    other.owner = frame_;
    other.kind = 1;
    DLG_OpenDialog(&other);  // no chooser script: cancelled
    takeFiles(other);
  };
  seen = runOpen("SINGLEFILE_SELECT", request, seen);
  EXPECT_EQ(seen.line, "plan  (tif)\tplan.tif");
  EXPECT_EQ(seen.edit, "plan.tif ab.tif");
  // The next chooser takes the mode the last open dialog set.
  const Seen next = runOpen("SINGLEFILE_SELECT", request, Seen{});
  EXPECT_EQ(next.line, "plan.tif");
}

TEST_F(ClassicTest, TheBindBoxKeepsItsStateAndHidesWithoutTheOption) {
  OpenDialogRequest request{};
  request.owner = frame_;
  request.kind = 1;
  request.options[0] = 1;
  Seen first;
  first.clickBind = true;
  first = runOpen("MULTIFILE_SELECT", request, first);
  EXPECT_TRUE(first.bindShown);
  EXPECT_FALSE(first.bindChecked);
  const Seen second = runOpen("MULTIFILE_SELECT", request, Seen{});
  EXPECT_TRUE(second.bindChecked) << "the state is remembered";
  request.options[0] = 0;
  request.options[3] = 1;
  const Seen hidden = runOpen("MULTIFILE_SELECT", request, Seen{});
  EXPECT_FALSE(hidden.bindShown);
}

// The frame counts the help requests it receives.
int g_helpRequests = 0;
WNDPROC g_frameProc = nullptr;
LRESULT countingFrame(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == COM_FRAME_MSG && w == 60) ++g_helpRequests;
  return CallWindowProc(g_frameProc, h, m, w, l);
}

void pressHelp(HWND dialog, void*) {
  plat_DriverClickControl(dialog, pshHelp);
  plat_DriverRunUntilIdle();
  plat_DriverClickControl(dialog, IDCANCEL);
}

TEST_F(ClassicTest, HelpPostsTheFramesHelpMessage) {
  g_frameProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(frame_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(countingFrame)));
  // A numbered template's script goes by "#" and its number.
  for (const char* templ : {"SINGLEFILE_SELECT", "#5207"}) {
    SCOPED_TRACE(templ);
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    PLAT_DIALOGSTEP step = pressHelp;
    plat_ScriptDialogSteps(templ, &step, 1, nullptr);
    const bool save = std::strcmp(templ, "#5207") == 0;
    const char* name = save ? MAKEINTRESOURCE(5207) : templ;
    EXPECT_EQ(DialogBoxParam(DLG_GetInstance(), name, frame_, save ? saveChooser : openChooser,
                             reinterpret_cast<LPARAM>(&ofn)),
              IDCANCEL);
    plat_DriverRunUntilIdle();
    EXPECT_EQ(g_helpRequests, 1);
    g_helpRequests = 0;
  }
  SetWindowLongPtr(frame_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_frameProc));
}

struct SaveSeen {
  std::string folder;
  std::string afterType;
  int stillOpen = 0;
};

// A type picked, then an existing name confirmed twice: the first question
// is answered Cancel (the chooser stays), the second OK.
void typeAndReplace(HWND dialog, void* data) {
  auto* seen = static_cast<SaveSeen*>(data);
  SetDlgItemText(dialog, stc1, seen->folder.c_str());
  SendDlgItemMessage(dialog, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("TIFF"));
  SendDlgItemMessage(dialog, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Bitmap"));
  SetDlgItemText(dialog, edt1, "plan.x");
  plat_DriverPickLine(dialog, cmb1, 1, FALSE);
  plat_DriverRunUntilIdle();
  char t[300] = {};
  GetDlgItemText(dialog, edt1, t, sizeof t);
  seen->afterType = t;
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 5208)));
  SetDlgItemText(dialog, edt1, "plan.tif");
  plat_DriverClickControl(dialog, IDOK);
  plat_DriverRunUntilIdle();
  if (IsWindow(dialog)) ++seen->stillOpen;
  plat_DriverClickControl(dialog, IDOK);
}

TEST_F(ClassicTest, TheSaveHookAsksBeforeReplacingAndFollowsTheType) {
  const int32_t mode = MSG_GetCurMode();
  MSG_ChangeMode(mode | MSG_MODE_BOX);
  plat_ScriptMessageBox(IDCANCEL);
  plat_ScriptMessageBox(IDOK);
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFilter = "TIFF\0*.TIF\0Bitmap\0*.BMP;*.DIB\0";
  SaveSeen seen;
  seen.folder = dir_.path();
  // The list is sorted: "Bitmap" is line 0, "TIFF" line 1.
  PLAT_DIALOGSTEP step = typeAndReplace;
  plat_ScriptDialogSteps("#5207", &step, 1, &seen);
  EXPECT_EQ(DialogBoxParam(DLG_GetInstance(), MAKEINTRESOURCE(5207), frame_, saveChooser,
                           reinterpret_cast<LPARAM>(&ofn)),
            IDOK);
  MSG_ChangeMode(mode);
  EXPECT_EQ(seen.stillOpen, 1) << "Cancel keeps the chooser open";
  EXPECT_STREQ(plat_LastMessageBoxText(0), "Ersetze existierende Datei 'plan.tif' ?");
  EXPECT_EQ(seen.afterType, "plan.BMP");
}

// The classic save chooser of a save request for a bilevel page: its type
// combo filled from the filter the save dialog makes of the page's formats.
class AdvancedTest : public ClassicTest {
 protected:
  void SetUp() override {
    ClassicTest::SetUp();
    ASSERT_EQ(DLG_BuildFormatList(), 0);
    auto* layer = static_cast<ElsData*>(DOC_CreateNewLayer(DOC_LAYER_RASTER, 3));
    ASSERT_NE(layer, nullptr);
    layer->palette = QEL_CLOR_Alloc(2);
    page_ = DOC_CreateNewPage();
    OBJ_InsertObject(page_, page_, layer);
    formats_ = FMT_GetPossibleFormats(dlg_NeedMask(page_));
    ASSERT_NE(formats_, nullptr);
    dlg_SortFormatsByName(formats_);
    ASSERT_GT(dlg_BuildFilterList(formats_, 0, filter_, DLG_FILTER_SIZE), 0);
    request_.owner = frame_;
    request_.object = page_;
    request_.kind = 1;
    request_.helpContext = 1194;
  }
  void TearDown() override {
    if (auto* record = static_cast<AdvancedRasterInfoRecord*>(request_.advanced); record != nullptr) {
      RMM_Free(record->comment);
      RMM_Free(record);
    }
    lst_Free(reinterpret_cast<void**>(&formats_));
    OBJ_DestroyObject(page_);
    ClassicTest::TearDown();
  }
  // The name of the first format of the page's list that the test takes.
  std::string formatName(bool (*wanted)(const FileFormatRecord&)) const {
    for (uint16_t i = 0; i < lst_GetCount(formats_); ++i)
      if (wanted(formats_[i])) return std::string(formats_[i].name, strnlen(formats_[i].name, sizeof formats_[i].name));
    return {};
  }
  void* page_ = nullptr;
  FileFormatRecord* formats_ = nullptr;
  char filter_[DLG_FILTER_SIZE] = {};
  SaveRequest request_{};
};

// The header format of a raster format of the list (0 for other formats).
int32_t headerFormatOf(const FileFormatRecord& f) {
  int32_t format = 0, dataType = 0, variant = 0;
  if (f.formatId < 1 || f.formatId > 66 || CFG_CfgToHelHeader(f.formatId, &format, &dataType, &variant) != 0) return 0;
  return format;
}

// The combo filled from the chooser's filter, as the chooser fills it, and
// the line of the named type picked.
void fillAndPick(HWND dialog, const OPENFILENAME* ofn, const std::string& type) {
  int line = -1, at = 0;
  for (const char* p = ofn->lpstrFilter; *p != '\0'; ++at) {
    SendDlgItemMessage(dialog, cmb1, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(p));
    if (type == p) line = at;
    p += std::strlen(p) + 1;
    p += std::strlen(p) + 1;
  }
  ASSERT_GE(line, 0) << type;
  plat_DriverPickLine(dialog, cmb1, line, FALSE);
  plat_DriverRunUntilIdle();
}

struct AdvancedSeen {
  std::string type;
  const OPENFILENAME* ofn = nullptr;
  bool enabled = false;
  std::string shown;      // the comment the advanced dialog showed
  std::string typed;      // typed there (empty: not opened)
  bool cancelAdvanced = false;
  int endWith = IDOK;     // of the chooser
  bool commentEnabled = false;
};

AdvancedSeen* g_advanced = nullptr;

INT_PTR keepRecord(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_INITDIALOG && g_advanced != nullptr) g_advanced->ofn = reinterpret_cast<const OPENFILENAME*>(l);
  return saveChooser(h, m, w, l);
}

void commentStep(HWND dialog, void* data) {
  auto* seen = static_cast<AdvancedSeen*>(data);
  char t[1100] = {};
  GetDlgItemText(dialog, 4951, t, sizeof t);
  seen->shown = t;
  seen->commentEnabled = IsWindowEnabled(GetDlgItem(dialog, 4951)) != FALSE;
  SetDlgItemText(dialog, 4951, seen->typed.c_str());
  plat_DriverClickControl(dialog, seen->cancelAdvanced ? IDCANCEL : IDOK);
}

void pickTypeAndAdvanced(HWND dialog, void* data) {
  auto* seen = static_cast<AdvancedSeen*>(data);
  fillAndPick(dialog, seen->ofn, seen->type);
  seen->enabled = IsWindowEnabled(GetDlgItem(dialog, 5208)) != FALSE;
  if (!seen->typed.empty()) {
    PLAT_DIALOGSTEP step = commentStep;
    plat_ScriptDialogSteps("AdvancedRasterInfoOnly", &step, 1, seen);
    plat_DriverClickControl(dialog, 5208);
    plat_DriverRunUntilIdle();
  }
  SetDlgItemText(dialog, edt1, "neu.tif");
  plat_DriverClickControl(dialog, seen->endWith);
}

TEST_F(AdvancedTest, TheAdvancedButtonIsOfferedForRasterTypesThatKeepAComment) {
  const struct {
    const char* what;
    bool (*wanted)(const FileFormatRecord&);
    bool enabled;
  } kCases[] = {
      {"TIFF", [](const FileFormatRecord& f) { return headerFormatOf(f) == static_cast<int32_t>(HeaderFormatId::TiffLsb); }, true},
      {"PNG", [](const FileFormatRecord& f) { return headerFormatOf(f) == static_cast<int32_t>(HeaderFormatId::Png); }, true},
      {"BMP (no comment)", [](const FileFormatRecord& f) { return headerFormatOf(f) == static_cast<int32_t>(HeaderFormatId::Bmp); }, false},
      {"the internal multi-page format", [](const FileFormatRecord& f) { return f.formatId == 201; }, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    AdvancedSeen seen;
    seen.type = formatName(c.wanted);
    ASSERT_FALSE(seen.type.empty());
    seen.endWith = IDCANCEL;
    g_advanced = &seen;
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = filter_;
    ofn.lCustData = reinterpret_cast<LPARAM>(&request_);
    PLAT_DIALOGSTEP step = pickTypeAndAdvanced;
    plat_ScriptDialogSteps("#5207", &step, 1, &seen);
    EXPECT_EQ(DialogBoxParam(DLG_GetInstance(), MAKEINTRESOURCE(5207), frame_, keepRecord,
                             reinterpret_cast<LPARAM>(&ofn)),
              IDCANCEL);
    g_advanced = nullptr;
    EXPECT_EQ(seen.enabled, c.enabled);
  }
}

// The comment typed in the advanced dialog becomes the request's record
// when the chooser ends with OK; the record the request held is freed.
TEST_F(AdvancedTest, TheCommentChosenBecomesTheRequestsRecordOnOk) {
  auto* old = static_cast<AdvancedRasterInfoRecord*>(RMM_CallocName(1, sizeof(AdvancedRasterInfoRecord), "test", 0));
  ASSERT_NE(old, nullptr);
  old->comment = static_cast<char*>(RMM_CallocName(8, 1, "test", 0));
  std::strcpy(old->comment, "alt");
  request_.advanced = old;
  AdvancedSeen seen;
  seen.type = formatName([](const FileFormatRecord& f) {
    return headerFormatOf(f) == static_cast<int32_t>(HeaderFormatId::TiffLsb);
  });
  ASSERT_FALSE(seen.type.empty());
  seen.typed = "Blatt 7, Vermessung";
  g_advanced = &seen;
  OPENFILENAME ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFilter = filter_;
  ofn.lCustData = reinterpret_cast<LPARAM>(&request_);
  PLAT_DIALOGSTEP step = pickTypeAndAdvanced;
  plat_ScriptDialogSteps("#5207", &step, 1, &seen);
  ASSERT_EQ(DialogBoxParam(DLG_GetInstance(), MAKEINTRESOURCE(5207), frame_, keepRecord,
                           reinterpret_cast<LPARAM>(&ofn)),
            IDOK);
  g_advanced = nullptr;
  EXPECT_EQ(plat_CheckScripts(), 0) << "the advanced dialog ran its script";
  EXPECT_EQ(seen.shown, "alt") << "the dialog starts from the request's record";
  EXPECT_TRUE(seen.commentEnabled);
  const auto* record = static_cast<const AdvancedRasterInfoRecord*>(request_.advanced);
  ASSERT_NE(record, nullptr);
  EXPECT_NE(record, old) << "a new record replaces the request's (the old one freed)";
  ASSERT_NE(record->comment, nullptr);
  EXPECT_STREQ(record->comment, "Blatt 7, Vermessung");
  EXPECT_EQ(COM_GetDialogId(), 1194) << "the chooser's help id is restored";
}

// Cancel in the advanced dialog, or Cancel of the chooser after its OK,
// leaves the request's record as it was.
TEST_F(AdvancedTest, CancelLeavesTheRequestAsItWas) {
  auto* old = static_cast<AdvancedRasterInfoRecord*>(RMM_CallocName(1, sizeof(AdvancedRasterInfoRecord), "test", 0));
  ASSERT_NE(old, nullptr);
  old->comment = static_cast<char*>(RMM_CallocName(8, 1, "test", 0));
  std::strcpy(old->comment, "alt");
  request_.advanced = old;
  const struct {
    const char* what;
    bool cancelAdvanced;
    int endWith;
  } kCases[] = {{"Cancel in the advanced dialog, OK of the chooser", true, IDOK},
                {"OK in the advanced dialog, Cancel of the chooser", false, IDCANCEL}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    AdvancedSeen seen;
    seen.type = formatName([](const FileFormatRecord& f) {
      return headerFormatOf(f) == static_cast<int32_t>(HeaderFormatId::TiffLsb);
    });
    seen.typed = "verworfen";
    seen.cancelAdvanced = c.cancelAdvanced;
    seen.endWith = c.endWith;
    g_advanced = &seen;
    OPENFILENAME ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = filter_;
    ofn.lCustData = reinterpret_cast<LPARAM>(&request_);
    PLAT_DIALOGSTEP step = pickTypeAndAdvanced;
    plat_ScriptDialogSteps("#5207", &step, 1, &seen);
    EXPECT_EQ(DialogBoxParam(DLG_GetInstance(), MAKEINTRESOURCE(5207), frame_, keepRecord,
                             reinterpret_cast<LPARAM>(&ofn)),
              c.endWith);
    g_advanced = nullptr;
    EXPECT_EQ(seen.shown, "alt");
    EXPECT_EQ(request_.advanced, old);
    EXPECT_STREQ(old->comment, "alt");
  }
}

}  // namespace
