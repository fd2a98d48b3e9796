// Dialog templates: the converter of resource scripts (scripts/rc_dialogs.py)
// writes the same RT_DIALOG bytes as x86_64-w64-mingw32-windres for the same
// script, for every dialog and control statement, and the test program's own
// templates (data/dialogs.rc) reach its resources as those bytes.
#include <stdint.h>
#include <string.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tarvex_test.h"
#include "tarvexplat.h"

namespace {

using tarvex::test::readFile;
using tarvex::test::runTool;
using tarvex::test::TempDir;
using tarvex::test::writeFile;

// The two tests that compare bytes need this tool and ask for it with TARVEX_REQUIRE_TOOL before
// anything else. The test of refused scripts runs without it.
constexpr const char* kWindres = "/usr/bin/x86_64-w64-mingw32-windres";

// windres reads the Windows names from a header; ours knows them. These are
// the Windows numbers of the names the scripts below use.
constexpr const char* kWindowsNames = R"(#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_DISABLED 0x08000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_SYSMENU 0x00080000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_EX_TOOLWINDOW 0x00000080L
#define DS_CONTROL 0x0400L
#define WS_EX_CLIENTEDGE 0x00000200L
#define DS_MODALFRAME 0x80L
#define DS_SETFONT 0x40L
#define DS_CENTER 0x0800L
#define SS_LEFT 0x0L
#define SS_CENTER 0x1L
#define SS_ICON 0x3L
#define SS_NOPREFIX 0x80L
#define BS_AUTOCHECKBOX 0x3L
#define BS_AUTORADIOBUTTON 0x9L
#define BS_LEFTTEXT 0x20L
#define ES_LEFT 0x0L
#define ES_MULTILINE 0x4L
#define ES_UPPERCASE 0x8L
#define ES_AUTOVSCROLL 0x40L
#define ES_AUTOHSCROLL 0x80L
#define ES_READONLY 0x800L
#define ES_WANTRETURN 0x1000L
#define LBS_NOTIFY 0x1L
#define LBS_SORT 0x2L
#define LBS_MULTIPLESEL 0x8L
#define LBS_EXTENDEDSEL 0x800L
#define CBS_DROPDOWN 0x2L
#define CBS_DROPDOWNLIST 0x3L
#define CBS_SORT 0x100L
#define SBS_VERT 0x1L
#define IDOK 1
#define IDCANCEL 2
#define IDHELP 9
)";

// The RT_DIALOG resources of a .res file by name ("#n" for a number).
std::map<std::string, std::string> dialogsOfRes(const std::string& res) {
  // Walks the entries of the file from front to back. An entry is a header, which starts with the
  // 32-bit sizes of data and header and then gives type and name, followed by the data itself.
  std::map<std::string, std::string> out;
  // Little-endian 16-bit value. The casts through unsigned char matter where char is signed: a
  // byte 0xFF would otherwise widen to a negative number, and the test for 0xFFFF below would
  // fail.
  auto u16 = [&](size_t at) { return static_cast<unsigned>(static_cast<unsigned char>(res[at])) |
                                     static_cast<unsigned>(static_cast<unsigned char>(res[at + 1])) << 8; };
  // Low word first: the bytes 05 00 01 00 give 0x0005 | 0x0001 << 16 = 0x00010005.
  auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  size_t at = 0;
  // Both sizes take eight bytes, so a shorter rest at the end of the file ends the walk.
  while (at + 8 <= res.size()) {
    const size_t dataSize = u32(at), headerSize = u32(at + 4);
    // The header size counts its own two size fields, so it is at least 8. An entry that breaks
    // this or reaches past the end stops the walk; the dialogs found so far are kept, and the
    // tests notice a lacking one by its name or by the count.
    if (headerSize < 8 || at + headerSize + dataSize > res.size()) break;
    size_t q = at + 8;
    // Reads the field at q and moves q behind it, so the calls must follow the order in the
    // header, type before name. A field is either 0xFFFF and a number, four bytes together, or
    // UTF-16 text ended by a zero.
    auto field = [&](std::string* name) {
      if (u16(q) == 0xFFFF) {
        *name = "#" + std::to_string(u16(q + 2));
        q += 4;
        return;
      }
      // Each UTF-16 unit is narrowed to one char, which keeps ASCII names intact. The bound on q
      // ends the loop at the header's end if the zero is lacking.
      for (; q + 2 <= at + headerSize && u16(q) != 0; q += 2) name->push_back(static_cast<char>(u16(q)));
      q += 2;
    };
    std::string type, name;
    field(&type);
    field(&name);
    // 5 is the number of RT_DIALOG. Entries of other types are passed over, among them the empty
    // one of type 0 that opens a 32-bit .res file.
    if (type == "#5") out[name] = res.substr(at + headerSize, dataSize);
    // Entries start at multiples of four, so the end is rounded up: an entry from 0 with 32 bytes
    // of header and 50 of data ends at 82, and the next starts at (82 + 3) & ~3 = 84. An end
    // already at a multiple stays as it is.
    at = (at + headerSize + dataSize + 3) & ~static_cast<size_t>(3);
  }
  return out;
}

// Turns bytes into text so that a failed comparison prints readable digits. The loop variable is
// unsigned so that c >> 4 stays within 0 to 15 as an index: 0xAF becomes "af".
std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// windres' templates of a script (it reads UTF-8 with code page 65001).
std::map<std::string, std::string> windresDialogs(const TempDir& dir, const std::string& script) {
  const std::string rc = dir / "windres.rc", res = dir / "windres.res";
  // gtest's ASSERT_ macros work only in functions that return void, so failures are recorded with
  // EXPECT_ here and the function goes on to return a map. The callers then stop at their own
  // checks of what it holds.
  EXPECT_TRUE(writeFile(rc, std::string(kWindowsNames) + script));
  // "-O res" asks for the .res format, the one dialogsOfRes can walk, instead of an object file.
  const auto run = runTool({kWindres, "-c", "65001", "--preprocessor=/usr/bin/cpp", "-O", "res", rc, res});
  EXPECT_EQ(run.status, 0) << "windres failed on:\n" << script;
  return dialogsOfRes(readFile(res));
}

// Ours: the bytes of one dialog of a script.
std::string ourDialog(const TempDir& dir, const std::string& script, const std::string& name) {
  const std::string rc = dir / "ours.rc";
  EXPECT_TRUE(writeFile(rc, script));
  // The template arrives on standard output as raw bytes, zeros included, so the result must be
  // handled by its length and not as a C string. The name is given in the converter's form, a bare
  // "100" where windres' side has "#100".
  const auto run = runTool({tarvex::test::kPython, TARVEX_RC_DIALOGS, "--stdout", rc, name});
  EXPECT_EQ(run.status, 0) << "the converter failed on " << name;
  return run.out;
}

// One script for both tools. The name picks the one dialog whose bytes are compared, and the
// description only labels a failure.
struct ScriptCase {
  const char* what;
  const char* name;  // as windres names it: capitals, or "#n"
  const char* script;
};

// Each script is converted on its own, so numbers such as 6 may occur in more than one entry. Of
// the last script only dialog 300 is compared; the second dialog is there to be read past. A
// Windows name new to these scripts also needs its line in kWindowsNames, or windres won't know
// it.
const ScriptCase kScripts[] = {
    {"dialog with caption, font and the usual controls", "#100", R"(
100 DIALOG 10, 20, 200, 100
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU
CAPTION "Hello"
FONT 8, "MS Sans Serif"
BEGIN
  LTEXT "Name:", 101, 5, 5, 40, 8
  EDITTEXT 102, 50, 5, 100, 12, ES_AUTOHSCROLL
  DEFPUSHBUTTON "OK", IDOK, 10, 80, 50, 14
  PUSHBUTTON "Cancel", IDCANCEL, 70, 80, 50, 14
END
)"},
    {"each control statement with its own style", "#1", R"(
1 DIALOG 0, 0, 10, 10
BEGIN
  CONTROL "a", 1, "Button", BS_AUTOCHECKBOX, 1, 2, 3, 4
  LTEXT "a", 2, 1, 2, 3, 4
  RTEXT "a", 3, 1, 2, 3, 4
  CTEXT "a", 4, 1, 2, 3, 4
  PUSHBUTTON "a", 5, 1, 2, 3, 4
  DEFPUSHBUTTON "a", 6, 1, 2, 3, 4
  CHECKBOX "a", 7, 1, 2, 3, 4
  AUTOCHECKBOX "a", 8, 1, 2, 3, 4
  RADIOBUTTON "a", 9, 1, 2, 3, 4
  AUTORADIOBUTTON "a", 10, 1, 2, 3, 4
  GROUPBOX "a", 11, 1, 2, 3, 4
  EDITTEXT 12, 1, 2, 3, 4
  LISTBOX 13, 1, 2, 3, 4
  COMBOBOX 14, 1, 2, 3, 4
  SCROLLBAR 15, 1, 2, 3, 4
  ICON "a", 16, 1, 2, 3, 4
  ICON 5, 17, 1, 2
END
)"},
    {"a given style replaces the optional part of each statement's style", "#2", R"(
2 DIALOG 0, 0, 10, 10
BEGIN
  LTEXT "a", 2, 1, 2, 3, 4, SS_NOPREFIX
  RTEXT "a", 3, 1, 2, 3, 4, SS_NOPREFIX
  CTEXT "a", 4, 1, 2, 3, 4, SS_NOPREFIX
  PUSHBUTTON "a", 5, 1, 2, 3, 4, WS_GROUP
  DEFPUSHBUTTON "a", 6, 1, 2, 3, 4, WS_GROUP
  CHECKBOX "a", 7, 1, 2, 3, 4, BS_LEFTTEXT
  AUTOCHECKBOX "a", 8, 1, 2, 3, 4, BS_LEFTTEXT
  RADIOBUTTON "a", 9, 1, 2, 3, 4, WS_GROUP
  AUTORADIOBUTTON "a", 10, 1, 2, 3, 4, WS_GROUP | WS_TABSTOP
  GROUPBOX "a", 11, 1, 2, 3, 4, WS_GROUP
  EDITTEXT 12, 1, 2, 3, 4, ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN
  LISTBOX 13, 1, 2, 3, 4, LBS_SORT | LBS_MULTIPLESEL | WS_VSCROLL
  COMBOBOX 14, 1, 2, 3, 4, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL
  SCROLLBAR 15, 1, 2, 3, 4, SBS_VERT
  ICON "a", 16, 1, 2, 3, 4, SS_ICON
  LTEXT "a", 17, 1, 2, 3, 4, SS_LEFT, WS_EX_CLIENTEDGE
END
)"},
    {"NOT takes bits away, expressions and negative places", "#7", R"(
7 DIALOG (-5), (-6), 10, 10
BEGIN
  LTEXT "a", 2 + 3 * 2, 1, 2, 3, 4, NOT WS_VISIBLE | 1
  EDITTEXT 9, 1, 2, 3, 4, NOT WS_BORDER | NOT WS_TABSTOP | ES_READONLY
  PUSHBUTTON "x", (4 | 1), -1, -2, 3, 4
  CONTROL "c", 10, "MyClass", WS_TABSTOP | (0x10 | 0x20), 1, 2, 3, 4, WS_EX_CLIENTEDGE
END
)"},
    {"default style; caption adds WS_CAPTION, font DS_SETFONT, in any order", "DLG", R"(
dlg DIALOG 0, 0, 10, 10
CAPTION "c"
FONT 8, "A"
STYLE WS_CHILD
BEGIN
END
)"},
    {"no statements at all", "EMPTY", R"(
empty DIALOG 0, 0, 10, 10
{
}
)"},
    {"menu and class names and numbers", "#5", R"(
5 DIALOG 0, 0, 10, 10
STYLE WS_POPUP
MENU mainmenu
CLASS "myclass"
BEGIN
END
)"},
    {"menu and class as numbers", "#6", R"(
6 DIALOG 0, 0, 10, 10
MENU 33
CLASS 5
BEGIN
END
)"},
    {"texts: quotes, escapes, UTF-8", "#8", R"(
8 DIALOG 0, 0, 10, 10
CAPTION "Grüße €"
BEGIN
  LTEXT "a""b", -1, 1, 2, 3, 4
  LTEXT "\tq\\ \x41\101\n", 65535, 1, 2, 3, 4
  LTEXT "", 3, 1, 2, 3, 4
END
)"},
    {"extended form: help ids, exstyles, font weight, italic, charset", "MYDLG", R"(
"MYDLG" DIALOGEX 10, 20, 200, 100, 55
STYLE DS_MODALFRAME | WS_POPUP | WS_CAPTION
EXSTYLE WS_EX_TOOLWINDOW
CAPTION "Ex"
FONT 9, "Arial", 700, 1, 0
BEGIN
  CONTROL "x", 7, "Button", BS_AUTOCHECKBOX | NOT WS_TABSTOP, 1, 2, 3, 4
  CONTROL "y", 8, "Edit", 0, 1, 2, 3, 4, 0x20, 77
  AUTORADIOBUTTON "r", 9, 1, 2, 3, 4, WS_GROUP
  LISTBOX 10, 1, 2, 3, 4
  SCROLLBAR 11, 1, 2, 3, 4
  GROUPBOX "g", 12, 1, 2, 3, 4
  LTEXT "t", 13, 1, 2, 3, 4, SS_LEFT, 0, 99
  EDITTEXT 70000, 1, 2, 3, 4
END
)"},
    {"extended form with the font's defaults", "#6", R"(
6 DIALOGEX 0, 0, 10, 10
FONT 8, "A"
BEGIN
END
)"},
    {"defined names, comments, several dialogs", "#300", R"(
#define IDD_FIRST 300
#define IDC_ONE (IDD_FIRST + 1)
/* a comment
   over lines */
IDD_FIRST DIALOG 0, 0, 10, 10 // the first
BEGIN
  LTEXT "one", IDC_ONE, 1, 2, 3, 4
END
second DIALOG 0, 0, 10, 10
BEGIN
END
)"},
};

}  // namespace

TEST(DialogTemplates, OurBytesAreThoseOfWindres) {
  TARVEX_REQUIRE_TOOL(kWindres);
  TempDir dir("dlgtempl");
  for (const ScriptCase& c : kScripts) {
    SCOPED_TRACE(c.what);
    const auto theirs = windresDialogs(dir, c.script);
    // Stops before theirs.at below, which would throw for a name that windres did not write.
    ASSERT_EQ(theirs.count(c.name), 1u) << c.name;
    // "#100" becomes "100" for the converter, while a name such as "DLG" is passed on as it is.
    const std::string name = c.name[0] == '#' ? std::string(c.name + 1) : std::string(c.name);
    EXPECT_EQ(hex(ourDialog(dir, c.script, name)), hex(theirs.at(c.name)));
  }
}

TEST(DialogTemplates, BadScriptsAreRefusedWithTheirLine) {
  TempDir dir("dlgtempl");
  const struct {
    const char* script;
    const char* message;
  } kBad[] = {
      {"1 DIALOG 0, 0, 10, 10\nBEGIN\n  LTEXT \"a\", 1, 2, 3\nEND\n", ":4:"},
      {"1 DIALOG 0, 0, 10, 10\nBEGIN\n  WIDGET \"a\", 1, 2, 3, 4, 5\nEND\n", "a control expected"},
      {"1 DIALOG 0, 0, 10, 10\nBEGIN\n", "END expected"},
      {"1 MENU\nBEGIN\nEND\n", "DIALOG or DIALOGEX expected"},
      {"1 DIALOG 0, 0, 10, 10\nBEGIN\n LTEXT \"a\", UNKNOWN_ID, 1, 2, 3, 4\nEND\n", ":3:"},
      {"#if 1\n", "unknown directive"},
      {"1 DIALOG 0,0,1,1\nBEGIN\nEND\n1 DIALOG 0,0,1,1\nBEGIN\nEND\n", "given twice"},
      {"/* open", "comment without end"},
  };
  // The converter's message, read through its own module (standard output).
  const std::string scripts = std::filesystem::path(TARVEX_RC_DIALOGS).parent_path();
  // With "python -c" the arguments start at sys.argv[1]: first the directory of the module, put in
  // front of the search path so that the import finds it, then the script to read. Only RcError is
  // caught.
  const std::string code = "import sys; sys.path.insert(0, sys.argv[1]); import rc_dialogs\n"
                           "try:\n    rc_dialogs.read_script(sys.argv[2])\n    print('READ-OK')\n"
                           "except rc_dialogs.RcError as e:\n    print(e)\n";
  for (const auto& bad : kBad) {
    SCOPED_TRACE(bad.script);
    const std::string rc = dir / "bad.rc";
    ASSERT_TRUE(writeFile(rc, bad.script));
    const auto run = runTool({tarvex::test::kPython, "-c", code, scripts, rc});
    // A refusal by RcError is printed and ends with status 0. Any other exception would end Python
    // with a nonzero status, so a crash of the reader does not pass for a refusal.
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find(bad.message), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("READ-OK"), std::string::npos);
  }
  // The build's command refuses the script.
  const auto run = runTool({tarvex::test::kPython, TARVEX_RC_DIALOGS, "--out-dir", dir / "out", dir / "bad.rc"});
  // After the loop bad.rc still holds the last entry, the comment without end, and that is what
  // the command is given here.
  EXPECT_EQ(run.status, 1);
}

TEST(DialogTemplates, TheProgramsOwnTemplatesAreItsResources) {
  TARVEX_REQUIRE_TOOL(kWindres);
  TempDir dir("dlgtempl");
  const auto theirs = windresDialogs(dir, readFile(std::string(TARVEX_TEST_DATA) + "/dialogs.rc"));
  // A dialog added to or removed from dialogs.rc changes this number.
  ASSERT_EQ(theirs.size(), 8u);
  for (const auto& [name, bytes] : theirs) {
    SCOPED_TRACE(name);
    // The null module means the program itself. The map's keys can be used as they are, because
    // FindResource also takes a number written as "#n".
    HRSRC found = FindResource(nullptr, name.c_str(), RT_DIALOG);
    ASSERT_NE(found, nullptr);
    const void* data = LockResource(LoadResource(nullptr, found));
    ASSERT_NE(data, nullptr);
    // Templates contain zero bytes, so the string is built with the resource's size; built from
    // the pointer alone it would end at the first zero.
    EXPECT_EQ(hex(std::string(static_cast<const char*>(data), SizeofResource(nullptr, found))), hex(bytes));
  }
}
