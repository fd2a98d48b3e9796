// The file chooser (GetOpenFileName, GetSaveFileName), headless: what its
// list shows for each type, scripted folders, types and names with the
// hook's notifications, several names, typed paths, a hook that refuses
// CDN_FILEOK, a name buffer too small, checks of the flags, folder
// entries that are hard to show, a caller's own template part, and a
// chooser without a script (cancelled).
#include <gtest/gtest.h>

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tarvex_test.h"
#include "tarvexplat.h"
#include "tarvexplat/commdlg.h"
#include "reset_all.h"

namespace {

using tarvex::test::TempDir;
using tarvex::test::writeFile;

constexpr int kBind = 6000;  // data/chooser.rc
// Label and patterns alternate, each ended by a NUL. The literal's own final NUL follows the last
// one written here and makes the double NUL that ends the list.
constexpr char kTypes[] = "Raster\0*.tif;*.TIFF\0Text\0*.txt\0All\0*.*\0";

// What the hook saw.
struct HookLog {
  std::vector<UINT> codes;
  std::vector<std::string> folders;  // CDM_GETFOLDERPATH at each CDN_FOLDERCHANGE
  std::vector<std::string> fileOk;   // pszFile at each CDN_FILEOK
  std::vector<DWORD> types;          // nFilterIndex at each CDN_TYPECHANGE
  LPARAM custData = 0;
  bool parentIsSender = true;
  std::string refuse;                // CDN_FILEOK of a file ending so is refused
  int bind = -1;                     // box 6000 at the last CDN_FILEOK
};
// The hook is a plain function without a context of its own, so it records here. SetUp clears the
// log, and so do the tests that loop over cases and need a fresh one.
HookLog g_log;

// Runs in a child window of the chooser, which is why questions about the chooser go to
// GetParent(h). It records each notification and decides only CDN_FILEOK; the other notifications
// are left unhandled.
UINT_PTR recordingHook(HWND h, UINT m, WPARAM, LPARAM l) {
  if (m == WM_INITDIALOG) {
    // For WM_INITDIALOG the parameter is the caller's record itself, while for WM_NOTIFY it points
    // to an OFNOTIFY that leads to it.
    g_log.custData = reinterpret_cast<OPENFILENAME*>(l)->lCustData;
    return TRUE;
  }
  if (m != WM_NOTIFY) return FALSE;
  const auto* n = reinterpret_cast<const OFNOTIFY*>(l);
  g_log.codes.push_back(n->hdr.code);
  if (n->hdr.hwndFrom != GetParent(h)) g_log.parentIsSender = false;
  if (n->hdr.code == CDN_FOLDERCHANGE) {
    char folder[4096] = {};
    // Asked at the moment of the notification, so the log shows which folder the chooser had
    // already entered by then.
    SendMessage(GetParent(h), CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
    g_log.folders.push_back(folder);
  }
  if (n->hdr.code == CDN_TYPECHANGE) g_log.types.push_back(n->lpOFN->nFilterIndex);
  if (n->hdr.code == CDN_FILEOK) {
    const std::string file = n->pszFile;
    g_log.fileOk.push_back(file);
    // The box exists only with the caller's template; without it bind stays -1, which differs from
    // both checked and unchecked.
    if (GetDlgItem(h, kBind) != nullptr) g_log.bind = static_cast<int>(IsDlgButtonChecked(h, kBind));
    // Compares the end of the path, so a test can give a bare file name. The length check must
    // come first, or the subtraction would wrap for a shorter path. An empty refuse refuses
    // nothing.
    const bool refuse = !g_log.refuse.empty() && file.size() >= g_log.refuse.size() &&
                        file.compare(file.size() - g_log.refuse.size(), g_log.refuse.size(), g_log.refuse) == 0;
    // A dialog procedure hands back its answer through DWLP_MSGRESULT and returns TRUE to have it
    // used. A value other than 0 keeps the chooser open.
    SetWindowLongPtr(h, DWLP_MSGRESULT, refuse ? 1 : 0);
    return TRUE;
  }
  return FALSE;
}

// A folder of files: two rasters (one in capitals), a text, a file
// without extension, a hidden one and a sub-folder with a raster.
struct ChooserTest : tarvex::test::ProcessTest {
  TempDir dir{"chooser"};
  char name[1024] = {};
  OPENFILENAME ofn{};

  void SetUp() override {
    plat_ResetWindows();
    plat_UseVirtualClock(1, 10000, 1700000000);
    g_log = HookLog{};
    for (const char* f : {"plan.tif", "Scan.TIFF", "notes.txt", "README", ".hidden.tif"})
      ASSERT_TRUE(writeFile(dir / f, "x"));
    ASSERT_EQ(mkdir((dir / "sub").c_str(), 0700), 0);
    ASSERT_TRUE(writeFile(dir / "sub/inner.tif", "x"));
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = kTypes;
    ofn.nFilterIndex = 1;
    // The record points into the fixture: name, the folder's path and the hook stay valid for the
    // whole test. Tests change single members before their call.
    ofn.lpstrFile = name;
    ofn.nMaxFile = sizeof name;
    ofn.lpstrInitialDir = dir.path().c_str();
    // NOCHANGEDIR keeps the process's current folder out of these tests; the one test about it
    // takes the flag away.
    ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_ENABLEHOOK;
    ofn.lpfnHook = recordingHook;
    // An arbitrary mark that the hook must find in the record it is given.
    ofn.lCustData = 4711;
  }
  void TearDown() override {
    // A test that expects an unfinished script calls plat_CheckScripts itself and takes the 1
    // there, so 0 must be left here.
    EXPECT_EQ(plat_CheckScripts(), 0);
    plat_ResetWindows();
    plat_UseVirtualClock(0, 0, 0);
  }
};

// Filled by readListAndCancel while the dialog exists and compared by the tests after the chooser
// has returned.
std::vector<std::string> g_lines;
std::string g_folderLine;

// A step: the list's lines and the folder line are read, then Cancel.
void readListAndCancel(HWND dialog, void*) {
  g_lines.clear();
  // The count is taken once, as nothing changes the list while the step reads it.
  const int n = static_cast<int>(SendDlgItemMessage(dialog, lst1, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char line[1024] = {};
    SendDlgItemMessage(dialog, lst1, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
    g_lines.push_back(line);
  }
  char folder[4096] = {};
  GetDlgItemText(dialog, stc1, folder, sizeof folder);
  g_folderLine = folder;
  // Ends the chooser, so a test using this step expects FALSE with no error.
  plat_DriverClickControl(dialog, IDCANCEL);
}

// Starting at -1 searches from the first line. The match is on the whole line without regard to
// case, and the answer is negative when there is none.
int lineOf(HWND dialog, const char* text) {
  return static_cast<int>(SendDlgItemMessage(dialog, lst1, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                             reinterpret_cast<LPARAM>(text)));
}

// Looks for control bytes only; bytes from 0x80 up pass, as the replacement marks need them. The
// unsigned cast matters: with a signed char those bytes would be negative and count as below 0x20.
bool validShownText(const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

TEST_F(ChooserTest, WithoutAScriptTheChooserIsCancelled) {
  strcpy(name, "proposed.tif");
  EXPECT_FALSE(GetOpenFileName(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  // A cancelled chooser leaves the proposed name in place. Error 0 tells the cancel from a
  // failure.
  EXPECT_STREQ(name, "proposed.tif");
  EXPECT_TRUE(g_log.codes.empty());
  EXPECT_FALSE(GetSaveFileName(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
}

TEST_F(ChooserTest, TheListShowsFoldersAndTheFilesOfTheChosenType) {
  // The lines stand in the order expected on screen: the parent, the folders, then the files
  // sorted without regard to case. The hidden .hidden.tif is absent even where *.tif would match
  // it, and *.* also takes README, which has no dot.
  const struct {
    const char* filter;
    DWORD index;
    std::vector<std::string> lines;
  } kCases[] = {
      {kTypes, 1, {"../", "sub/", "plan.tif", "Scan.TIFF"}},
      {kTypes, 2, {"../", "sub/", "notes.txt"}},
      {kTypes, 3, {"../", "sub/", "notes.txt", "plan.tif", "README", "Scan.TIFF"}},
      // Patterns without case, blanks around them, and an index past the
      // list (the first entry).
      {"Pictures\0 *.TIF ; *.tiff \0\0", 7, {"../", "sub/", "plan.tif", "Scan.TIFF"}},
      // No filter: everything.
      {nullptr, 0, {"../", "sub/", "notes.txt", "plan.tif", "README", "Scan.TIFF"}},
      // A name without patterns ends the list.
      {"Text\0*.txt\0Broken\0\0", 2, {"../", "sub/", "notes.txt"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.index);
    ofn.lpstrFilter = c.filter;
    ofn.nFilterIndex = c.index;
    // The step runs inside GetOpenFileName, so it has to be scripted before each call.
    PLAT_DIALOGSTEP step = readListAndCancel;
    plat_ScriptDialogSteps("FILECHOOSER", &step, 1, nullptr);
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), 0u);
    EXPECT_EQ(g_lines, c.lines);
    EXPECT_EQ(g_folderLine, dir.path());
  }
}

TEST_F(ChooserTest, AScriptedFolderTypeAndNameFireTheHooksNotifications) {
  // The members are the folder to enter, the type to choose, the name to type and the button to
  // press. A null folder and a type of 0 leave the chooser as it opened.
  PLAT_FILESCRIPT script{"sub", 2, "inner.tif", IDOK};
  plat_ScriptFileChooser(&script);
  ASSERT_TRUE(GetOpenFileName(&ofn));
  const std::string chosen = dir / "sub/inner.tif";
  EXPECT_EQ(std::string(name), chosen);
  // Offsets count from the start of the full path: one is where the name begins, the other the
  // first character after its dot.
  EXPECT_EQ(ofn.nFileOffset, chosen.size() - strlen("inner.tif"));
  EXPECT_EQ(ofn.nFileExtension, chosen.size() - strlen("tif"));
  EXPECT_EQ(ofn.nFilterIndex, 2u);
  EXPECT_EQ(g_log.custData, 4711);
  EXPECT_TRUE(g_log.parentIsSender);
  // The first folder change reports the folder the chooser opens in, the second the move to "sub".
  // Type 2 lists only *.txt, yet the typed inner.tif is accepted: the type limits the list, not
  // the name.
  const std::vector<UINT> codes{CDN_INITDONE, CDN_FOLDERCHANGE, CDN_FOLDERCHANGE, CDN_TYPECHANGE, CDN_FILEOK};
  EXPECT_EQ(g_log.codes, codes);
  EXPECT_EQ(g_log.folders, (std::vector<std::string>{dir.path(), dir / "sub"}));
  EXPECT_EQ(g_log.types, std::vector<DWORD>{2});
  EXPECT_EQ(g_log.fileOk, std::vector<std::string>{chosen});
  // Cancel by script: FALSE, no error, the buffer as it was.
  name[0] = '\0';
  PLAT_FILESCRIPT cancel{nullptr, 0, "plan.tif", IDCANCEL};
  plat_ScriptFileChooser(&cancel);
  EXPECT_FALSE(GetOpenFileName(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_STREQ(name, "");
}

TEST_F(ChooserTest, TypedNamesAndPathsGiveTheChosenFile) {
  // These flags make a missing file or folder bring up a message box instead of being returned.
  ofn.Flags |= OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  // The last part of the folder's path, for a typed path that goes up and comes back into it.
  const std::string base = dir.path().substr(dir.path().rfind('/') + 1);
  // A missing file costs two boxes because the chooser stays open and OK is pressed a second time.
  // A folder or a pattern is an instruction to the chooser, so it shows none.
  const struct {
    std::string typed;
    std::string chosen;  // "": the chooser stays open (then cancelled)
    int boxes;           // message boxes shown (the script's OK, then the default button's)
  } kCases[] = {
      {"plan.tif", dir / "plan.tif", 0},
      {"  PLAN.TIF  ", "", 2},  // names keep their case: no such file
      {"\"Scan.TIFF\"", dir / "Scan.TIFF", 0},
      {dir / "sub/inner.tif", dir / "sub/inner.tif", 0},
      {"sub/../sub/./inner.tif", dir / "sub/inner.tif", 0},
      {"../" + base + "/notes.txt", dir / "notes.txt", 0},
      {"missing.tif", "", 2},
      {"nowhere/plan.tif", "", 2},
      {"sub", "", 0},    // moves there
      {"*.txt", "", 0},  // lists by the pattern
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    name[0] = '\0';
    g_log = HookLog{};
    // The count runs on through the whole test, so each case is measured by the difference.
    const int boxes = plat_MessageBoxCount();
    PLAT_FILESCRIPT script{nullptr, 0, c.typed.c_str(), IDOK};
    plat_ScriptFileChooser(&script);
    if (c.chosen.empty()) {
      // The chooser is still open after its script: ended as failed.
      EXPECT_FALSE(GetOpenFileName(&ofn));
      EXPECT_EQ(CommDlgExtendedError(), CDERR_DIALOGFAILURE);
      // Takes the failed script off the record; otherwise TearDown would find it.
      EXPECT_EQ(plat_CheckScripts(), 1);
      // A name that fails the checks never gets as far as the hook.
      EXPECT_TRUE(g_log.fileOk.empty());
    } else {
      EXPECT_TRUE(GetOpenFileName(&ofn));
      EXPECT_EQ(std::string(name), c.chosen);
    }
    EXPECT_EQ(plat_MessageBoxCount() - boxes, c.boxes);
  }
}

namespace {
// Steps: a pattern typed lists by it; a folder typed moves there.
void typePatternThenRead(HWND dialog, void*) {
  SetDlgItemText(dialog, edt1, "*.txt");
  plat_DriverClickControl(dialog, IDOK);
  // Lets the chooser finish with the click first, so that the list read next is the new one.
  plat_DriverRunUntilIdle();
  readListAndCancel(dialog, nullptr);
}
void typeFolderThenRead(HWND dialog, void*) {
  SetDlgItemText(dialog, edt1, "sub");
  plat_DriverClickControl(dialog, IDOK);
  plat_DriverRunUntilIdle();
  readListAndCancel(dialog, nullptr);
}
}  // namespace

TEST_F(ChooserTest, ATypedPatternListsByItAndATypedFolderMovesThere) {
  PLAT_DIALOGSTEP step = typePatternThenRead;
  plat_ScriptDialogSteps("FILECHOOSER", &step, 1, nullptr);
  EXPECT_FALSE(GetOpenFileName(&ofn));
  // Folders stay listed whatever the pattern, and the typed pattern takes the place of the type's
  // own.
  EXPECT_EQ(g_lines, (std::vector<std::string>{"../", "sub/", "notes.txt"}));
  step = typeFolderThenRead;
  plat_ScriptDialogSteps("FILECHOOSER", &step, 1, nullptr);
  EXPECT_FALSE(GetOpenFileName(&ofn));
  // This is a new chooser, so type 1 applies again and inner.tif is shown.
  EXPECT_EQ(g_lines, (std::vector<std::string>{"../", "inner.tif"}));
  EXPECT_EQ(g_folderLine, dir / "sub");
}

namespace {
// Steps: two files picked in the list with clicks, then Return.
void pickTwo(HWND dialog, void*) {
  // The lines are looked up by their text, so the step does not depend on the sort order.
  plat_DriverPickLine(dialog, lst1, lineOf(dialog, "plan.tif"), FALSE);
  plat_DriverPickLine(dialog, lst1, lineOf(dialog, "Scan.TIFF"), FALSE);
}
void pressReturn(HWND, void*) { plat_DriverKey(VK_RETURN, 0); }
}  // namespace

TEST_F(ChooserTest, SeveralNamesComeBackAsTheFolderAndTheNames) {
  ofn.Flags |= OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST;
  // Picked in the list.
  PLAT_DIALOGSTEP steps[] = {pickTwo, pressReturn};
  plat_ScriptDialogSteps("FILECHOOSER", steps, 2, nullptr);
  ASSERT_TRUE(GetOpenFileName(&ofn));
  // The folder, each name and then one more NUL. The comparison gives the length explicitly, since
  // a string built from the pointer alone would stop after the folder.
  const std::string expected = dir.path() + '\0' + "plan.tif" + '\0' + "Scan.TIFF" + '\0' + '\0';
  EXPECT_EQ(std::string(name, expected.size()), expected);
  // The first name starts right after the folder's NUL.
  EXPECT_EQ(ofn.nFileOffset, dir.path().size() + 1);
  EXPECT_EQ(ofn.nFileExtension, 0u);
  // One notification for each of the two picks.
  EXPECT_EQ(std::count(g_log.codes.begin(), g_log.codes.end(), CDN_SELCHANGE), 2);
  // Typed in quotes.
  PLAT_FILESCRIPT script{nullptr, 3, "\"README\" \"notes.txt\"", IDOK};
  plat_ScriptFileChooser(&script);
  ASSERT_TRUE(GetOpenFileName(&ofn));
  // The names come back in the order typed; sorted, notes.txt would stand before README.
  const std::string typed = dir.path() + '\0' + "README" + '\0' + "notes.txt" + '\0' + '\0';
  EXPECT_EQ(std::string(name, typed.size()), typed);
  // One name of several quoted is a plain answer.
  PLAT_FILESCRIPT one{nullptr, 0, "\"plan.tif\"", IDOK};
  plat_ScriptFileChooser(&one);
  ASSERT_TRUE(GetOpenFileName(&ofn));
  // A single name gives the usual full path, even with multiple selection allowed.
  EXPECT_EQ(std::string(name), dir / "plan.tif");
}

namespace {
void typeNotes(HWND dialog, void*) {
  SetDlgItemText(dialog, edt1, "notes.txt");
  plat_DriverClickControl(dialog, IDOK);
}
// Also the closing step of the overwrite, help and template tests. It ends the chooser unless a
// refusal or a No keeps it open.
void typePlan(HWND dialog, void*) {
  SetDlgItemText(dialog, edt1, "plan.tif");
  plat_DriverClickControl(dialog, IDOK);
}
}  // namespace

TEST_F(ChooserTest, TheHookRefusingFileOkKeepsTheChooserOpen) {
  g_log.refuse = "notes.txt";
  // The second step can only run if the refusal kept the chooser open.
  PLAT_DIALOGSTEP steps[] = {typeNotes, typePlan};
  plat_ScriptDialogSteps("FILECHOOSER", steps, 2, nullptr);
  ASSERT_TRUE(GetOpenFileName(&ofn));
  EXPECT_EQ(std::string(name), dir / "plan.tif");
  EXPECT_EQ(g_log.fileOk, (std::vector<std::string>{dir / "notes.txt", dir / "plan.tif"}));
}

TEST_F(ChooserTest, ANameBufferTooSmallGivesItsSizeAndNothingPastIt) {
  // Must hold the full path and its NUL, so the temporary folder's path has to be short enough for
  // 64 bytes.
  char buffer[64];
  const std::string chosen = dir / "plan.tif";
  // One byte has no room for the two-byte size, two hold it exactly, and the last value is short
  // by just the terminating NUL.
  for (const DWORD size : {1u, 2u, 8u, static_cast<DWORD>(chosen.size())}) {
    SCOPED_TRACE(size);
    // The filler shows any write past nMaxFile. The NUL after it means that no name is proposed.
    memset(buffer, '#', sizeof buffer);
    buffer[0] = '\0';
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = size;
    PLAT_FILESCRIPT script{nullptr, 0, "plan.tif", IDOK};
    plat_ScriptFileChooser(&script);
    EXPECT_FALSE(GetOpenFileName(&ofn));
    EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
    if (size >= 2) {
      // The needed size, with its NUL, stands in the first two bytes, low byte first: a path of 40
      // characters gives 41 and 0.
      EXPECT_EQ(static_cast<unsigned char>(buffer[0]) | static_cast<unsigned char>(buffer[1]) << 8,
                static_cast<int>(chosen.size() + 1));
    }
    for (size_t i = size; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], '#') << i;
    // The size is checked before the hook is asked, so the hook never approves a name that cannot
    // be returned.
    EXPECT_TRUE(g_log.fileOk.empty());
  }
  // One byte more holds it.
  ofn.nMaxFile = static_cast<DWORD>(chosen.size() + 1);
  PLAT_FILESCRIPT script{nullptr, 0, "plan.tif", IDOK};
  plat_ScriptFileChooser(&script);
  ASSERT_TRUE(GetOpenFileName(&ofn));
  EXPECT_EQ(std::string(buffer), chosen);
}

TEST_F(ChooserTest, EntriesHardToShowAreShownSafelyAndChosenByTheirRealName) {
  // Bytes that are not UTF-8, a line break inside a name, and a name of 251 + 4 = 255 bytes, the
  // usual limit on Linux file systems.
  const std::string bad = "bad\xff\xfe.tif", broken = "two\nlines.tif", longName = std::string(251, 'n') + ".tif";
  ASSERT_TRUE(writeFile(dir / bad, "x"));
  ASSERT_TRUE(writeFile(dir / broken, "x"));
  ASSERT_TRUE(writeFile(dir / longName, "x"));
  ASSERT_EQ(symlink("loop.tif", (dir / "loop.tif").c_str()), 0);
  ASSERT_EQ(symlink(".", (dir / "self").c_str()), 0);
  PLAT_DIALOGSTEP step = readListAndCancel;
  plat_ScriptDialogSteps("FILECHOOSER", &step, 1, nullptr);
  EXPECT_FALSE(GetOpenFileName(&ofn));
  // U+FFFD in UTF-8. Each byte that cannot be shown becomes one mark, so \xff\xfe gives two and
  // the line break one.
  const std::string mark = "\xEF\xBF\xBD";
  // "self" counts as a folder because the link leads to one; loop.tif leads nowhere and is listed
  // among the files.
  const std::vector<std::string> expected{
      "../", "self/", "sub/", "bad" + mark + mark + ".tif", "loop.tif", longName, "plan.tif", "Scan.TIFF",
      "two" + mark + "lines.tif"};
  EXPECT_EQ(g_lines, expected);
  for (const std::string& line : g_lines) EXPECT_TRUE(validShownText(line)) << line;
  // Chosen as shown, they come back by their real names.
  ofn.Flags |= OFN_FILEMUSTEXIST;
  for (const std::string& real : {bad, broken, longName}) {
    SCOPED_TRACE(real);
    // The script types what the list shows, and the chooser has to find the real entry behind it.
    const std::string shown = real == bad ? "bad" + mark + mark + ".tif" : real == broken ? "two" + mark + "lines.tif" : real;
    PLAT_FILESCRIPT script{nullptr, 0, shown.c_str(), IDOK};
    plat_ScriptFileChooser(&script);
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(std::string(name), dir / real);
  }
  // A link that loops is no file; a folder that links to itself opens as
  // often as asked.
  const int boxes = plat_MessageBoxCount();
  PLAT_FILESCRIPT loop{nullptr, 0, "loop.tif", IDOK};
  plat_ScriptFileChooser(&loop);
  EXPECT_FALSE(GetOpenFileName(&ofn));
  // The chooser was still open when its script ended; reading the 1 here leaves 0 for TearDown.
  EXPECT_EQ(plat_CheckScripts(), 1);
  EXPECT_EQ(plat_MessageBoxCount(), boxes + 2);  // the script's OK, then the default button's
  // (The temporary folder's removal would stumble over the loop.)
  EXPECT_EQ(unlink((dir / "loop.tif").c_str()), 0);
  PLAT_FILESCRIPT self{"self/self/self", 0, "plan.tif", IDOK};
  plat_ScriptFileChooser(&self);
  ASSERT_TRUE(GetOpenFileName(&ofn));
  // The links stay in the path as they were entered and are not resolved to the folder itself.
  EXPECT_EQ(std::string(name), dir / "self/self/self/plan.tif");
}

TEST_F(ChooserTest, SavingAddsTheDefaultExtensionAndAsksBeforeReplacing) {
  ofn.Flags |= OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST;
  // Given without the dot, which the chooser adds.
  ofn.lpstrDefExt = "tif";
  // A new name gets the extension.
  PLAT_FILESCRIPT fresh{nullptr, 0, "new", IDOK};
  plat_ScriptFileChooser(&fresh);
  ASSERT_TRUE(GetSaveFileName(&ofn));
  EXPECT_EQ(std::string(name), dir / "new.tif");
  // An existing one: No keeps the chooser open, Yes takes it.
  PLAT_DIALOGSTEP steps[] = {typePlan, typePlan};
  plat_ScriptDialogSteps("FILECHOOSER", steps, 2, nullptr);
  // The answers are used in the order queued: the first typePlan meets No, the second Yes.
  plat_ScriptMessageBox(IDNO);
  plat_ScriptMessageBox(IDYES);
  const int boxes = plat_MessageBoxCount();
  ASSERT_TRUE(GetSaveFileName(&ofn));
  EXPECT_EQ(std::string(name), dir / "plan.tif");
  EXPECT_EQ(plat_MessageBoxCount(), boxes + 2);
  // One for new.tif and one for plan.tif. The question about replacing comes before CDN_FILEOK, so
  // the attempt answered No never reached the hook.
  EXPECT_EQ(g_log.fileOk.size(), 2u);
}

namespace {
struct Shown {
  bool help = false, readOnly = false, bind = false;
  std::string title, ok;
};
// Filled by readControlsAndHelp and compared after the chooser has closed.
Shown g_shown;
void readControlsAndHelp(HWND dialog, void*) {
  // Visibility is what the flags are tested on, so a control that exists but is hidden counts as
  // not shown.
  g_shown.help = IsWindowVisible(GetDlgItem(dialog, pshHelp)) != 0;
  g_shown.readOnly = IsWindowVisible(GetDlgItem(dialog, chx1)) != 0;
  char text[64] = {};
  GetWindowText(dialog, text, sizeof text);
  g_shown.title = text;
  GetDlgItemText(dialog, IDOK, text, sizeof text);
  g_shown.ok = text;
  // The clicks come after all the reading. They give the test a CDN_HELP to count and a checked
  // box to find in the returned flags.
  if (g_shown.help) plat_DriverClickControl(dialog, pshHelp);
  if (g_shown.readOnly) plat_DriverClickControl(dialog, chx1);
}
void clickBindAndChoosePlan(HWND dialog, void*) {
  HWND box = nullptr;
  // The box sits in the caller's part, a child window of the chooser. GetDlgItem looks only at
  // direct children, whereas this walks through all descendants.
  EnumChildWindows(
      dialog,
      [](HWND h, LPARAM out) {
        // TRUE goes on to the next window, FALSE stops at the one found.
        if (GetDlgCtrlID(h) != kBind) return TRUE;
        *reinterpret_cast<HWND*>(out) = h;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&box));
  // On failure this leaves only the step, so plan.tif is not typed either.
  ASSERT_NE(box, nullptr);
  RECT r;
  GetClientRect(box, &r);
  // Near the left edge and halfway down, where a check box has its mark.
  plat_DriverClick(box, 5, r.bottom / 2, 0);
  plat_DriverRunUntilIdle();
  typePlan(dialog, nullptr);
}
}  // namespace

TEST_F(ChooserTest, HelpAndReadOnlyShowAsTheFlagsSay) {
  const struct {
    DWORD flags;
    bool help, readOnly;
  } kCases[] = {{0, false, true}, {OFN_SHOWHELP, true, true}, {OFN_HIDEREADONLY, false, false},
                {OFN_SHOWHELP | OFN_HIDEREADONLY, true, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.flags);
    g_log = HookLog{};
    // Set in full for each case, because the chooser writes OFN_READONLY back into the flags and
    // it would carry over.
    ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_ENABLEHOOK | c.flags;
    ofn.lpstrTitle = "Pick a plan";
    PLAT_DIALOGSTEP steps[] = {readControlsAndHelp, typePlan};
    plat_ScriptDialogSteps("FILECHOOSER", steps, 2, nullptr);
    ASSERT_TRUE(GetOpenFileName(&ofn));
    EXPECT_EQ(g_shown.help, c.help);
    EXPECT_EQ(g_shown.readOnly, c.readOnly);
    EXPECT_EQ(g_shown.title, "Pick a plan");
    // The label is German, and its text is returned with the ampersand that marks the access key.
    EXPECT_EQ(g_shown.ok, "Ö&ffnen");
    EXPECT_EQ(std::count(g_log.codes.begin(), g_log.codes.end(), CDN_HELP), c.help ? 1 : 0);
    // The read-only box clicked: OFN_READONLY comes back.
    EXPECT_EQ((ofn.Flags & OFN_READONLY) != 0, c.readOnly);
  }
}

TEST_F(ChooserTest, ACallersTemplateJoinsTheChooserBelowItsControls) {
  ofn.Flags |= OFN_ENABLETEMPLATE;
  ofn.hInstance = nullptr;  // the program's own resources
  ofn.lpTemplateName = "CHOOSERBIND";
  PLAT_DIALOGSTEP step = clickBindAndChoosePlan;
  plat_ScriptDialogSteps("FILECHOOSER", &step, 1, nullptr);
  ASSERT_TRUE(GetOpenFileName(&ofn));
  EXPECT_EQ(std::string(name), dir / "plan.tif");
  // Read by the hook at CDN_FILEOK, while the box still existed.
  EXPECT_EQ(g_log.bind, BST_CHECKED);
  EXPECT_EQ(g_log.custData, 4711);
  // A template that is not there: the chooser fails.
  ofn.lpTemplateName = "NOSUCHPART";
  plat_ScriptDialogSteps("FILECHOOSER", &step, 1, nullptr);
  EXPECT_FALSE(GetOpenFileName(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_FINDRESFAILURE);
  EXPECT_EQ(plat_CheckScripts(), 1);  // its script was never run
}

TEST_F(ChooserTest, BadRecordsAreRefusedWithTheirError) {
  // Copies, so that each bad record differs from the working one in a single member.
  OPENFILENAME small = ofn;
  small.lStructSize = 8;
  EXPECT_FALSE(GetOpenFileName(&small));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
  OPENFILENAME noBuffer = ofn;
  noBuffer.nMaxFile = 0;
  EXPECT_FALSE(GetOpenFileName(&noBuffer));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_INITIALIZATION);
  // OFN_ENABLEHOOK is still set from SetUp, so the missing function is an error.
  OPENFILENAME noHook = ofn;
  noHook.lpfnHook = nullptr;
  EXPECT_FALSE(GetSaveFileName(&noHook));
  EXPECT_EQ(CommDlgExtendedError(), CDERR_NOHOOK);
  EXPECT_FALSE(GetOpenFileName(nullptr));
  // A null record is reported like one of the wrong size.
  EXPECT_EQ(CommDlgExtendedError(), CDERR_STRUCTSIZE);
}

TEST_F(ChooserTest, WithoutNoChangeDirTheChosenFolderBecomesTheCurrentOne) {
  tarvex::test::CurrentDir keep("/");
  ofn.Flags &= ~OFN_NOCHANGEDIR;
  // A proposed path starts the chooser in its folder.
  strcpy(name, (dir / "sub/proposed.tif").c_str());
  // With no initial folder, only the proposed path can decide where the chooser opens.
  ofn.lpstrInitialDir = nullptr;
  // No name is typed, so OK takes the proposed one as it stands.
  PLAT_FILESCRIPT script{nullptr, 0, nullptr, IDOK};
  plat_ScriptFileChooser(&script);
  ASSERT_TRUE(GetSaveFileName(&ofn));
  EXPECT_EQ(std::string(name), dir / "sub/proposed.tif");
  char here[4096] = {};
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  // getcwd answers a path with its links resolved, so this holds only if the temporary folder's
  // path contains none.
  EXPECT_EQ(std::string(here), dir / "sub");
}
