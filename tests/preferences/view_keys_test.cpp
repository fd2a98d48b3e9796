// Every key of the view and edit, initial window and user-interface groups:
// the built-in values with no initialisation file, values set by crudini read
// into the records, and the records written back and read by Python's
// configparser with the same values.
#include <map>
#include <utility>

#include "prefs_fixture.h"

namespace {

// One key: its section, the text written for the built-in value, a value set
// in the file by another tool and the text written back after reading it.
struct KeyRow {
  // The section and key are looked up in a KeyMap as exact, case-sensitive strings, so their
  // spelling here has to match what the writer puts in the file: "tool window type" in small
  // letters is a different key from "Tool Window Type".
  const char* section;
  const char* key;
  // This is compared as text, not as a number, so the writer's formatting counts: a scale of one
  // has to appear as "1.00", and "1" would fail.
  const char* builtinText;
  // Each input differs from the built-in value of its row. A key that is never read therefore
  // keeps its default and shows up as a mismatch when the record is written back.
  const char* input;
  // It differs from the input where the writer normalises the text: "3.5" comes back as "3.50",
  // "5, 6, 7, 8" as "5,6,7,8", and "2.5 cm" as "2.50000000 cm".
  const char* written;
};

// The rows depend on each other in one place: "Scale" is read only when "Scale Mode" is 2 or 7.
// The input 7 for the mode is what lets 3.5 reach the record; with a mode such as 3 the "Scale"
// row would come back as "1.00".
constexpr KeyRow kViewRows[] = {
    {"View", "Invert", "0", "21", "21"},
    {"View", "Negative", "0", "22", "22"},
    {"View", "Sample", "0", "23", "23"},
    {"View", "Mirror", "0", "24", "24"},
    {"View", "Rotation", "0", "3", "3"},
    {"View", "Scale Mode", "1", "7", "7"},
    {"View", "Center Mode", "5", "9", "9"},
    {"View", "Show Erase Outlines", "0", "25", "25"},
    {"View", "Show Paste Outlines", "0", "26", "26"},
    {"View", "Show Annotations", "1", "27", "27"},
    {"View", "Scale", "1.00", "3.5", "3.50"},
    {"View", "Detail Scale", "1.00", "12.25", "12.25"},
    {"View", "Zoom Step", "2.25", "1.75", "1.75"},
    {"View", "Scroll Step", "0.15", "0.4", "0.40"},
    {"View", "HorzBar", "1", "28", "28"},
    {"View", "VertBar", "1", "29", "29"},
    {"View", "RefWind", "0", "30", "30"},
    {"View", "RastColor", "15", "3", "3"},
    {"View", "RastColor2", "15", "4", "4"},
    {"View", "Display using hairlines", "0", "31", "31"},
    {"View", "Display using wireframes", "0", "32", "32"},
    {"View", "Display using monochrome", "0", "33", "33"},
    {"View", "Show Hotspots", "1", "34", "34"},
    {"View", "Single Click Activation", "0", "35", "35"},
    {"View", "Highlight Hotspot Range", "0", "36", "36"},
    {"View", "Scale To Gray", "0", "37", "37"},
    {"View", "Display Row and Column", "1", "38", "38"},
    {"View", "Annotation Display Mode", "0", "39", "39"},
    {"View", "Snap to Grid", "0", "40", "40"},
    {"View", "Snap Orthogonal", "0", "41", "41"},
    {"View", "Grid Display", "0", "42", "42"},
    {"View", "Grid Colour", "0,0,255", "10,20,30", "10,20,30"},
    {"View", "Grid Size", "0.10000000 in", "2.5 cm", "2.50000000 cm"},
};

// Rectangles are written as x0,y0,x1,y1, and the numbers of an input may be separated by commas,
// by a comma and a blank, or by a blank alone. The rows with odd spacing cover those forms. A key
// that gets written needs a row here, because the first test also counts the keys in the file.
constexpr KeyRow kWindowRows[] = {
    {"Initial Window", "X", "-2147483648", "11", "11"},
    {"Initial Window", "Y", "-2147483648", "12", "12"},
    {"Initial Window", "Width", "-2147483648", "640", "640"},
    {"Initial Window", "Height", "-2147483648", "480", "480"},
    {"Initial Window", "Ribbon", "1", "13", "13"},
    {"Initial Window", "Status", "1", "14", "14"},
    {"Initial Window", "ToolBar", "1", "15", "15"},
    {"Initial Window", "Maximized", "1", "16", "16"},
    {"Initial Window", "Color Palette", "0", "17", "17"},
    {"Initial Window", "Detail Window", "0", "18", "18"},
    {"Initial Window", "Line Width Window", "0", "19", "19"},
    {"Initial Window", "Reference Window", "0", "20", "20"},
    {"Initial Window", "Floating Reference Window", "1", "21", "21"},
    {"Initial Window", "Contents Window", "0", "22", "22"},
    {"Initial Window", "Detail Window Rect", "0,0,0,0", "1,2,3,4", "1,2,3,4"},
    {"Initial Window", "Line Width Window Rect", "0,0,0,0", "5, 6, 7, 8", "5,6,7,8"},
    {"Initial Window", "Layers Window Rect", "0,0,0,0", "9,10,11,12", "9,10,11,12"},
    {"Initial Window", "Measurement Window Rect", "0,0,0,0", "13,14,15,16", "13,14,15,16"},
    {"Initial Window", "Layer Compare Window Rect", "0,0,0,0", "17,18,19,20", "17,18,19,20"},
    {"Initial Window", "Single Line Edit Rect", "0,0,0,0", "-1,-2,300,400", "-1,-2,300,400"},
    {"Initial Window", "Reference Window Rect", "0,0,0,0", "21,22,23,24", "21,22,23,24"},
    {"Initial Window", "tool window type", "4", "23", "23"},
    {"Initial Window", "ribbon window type", "1", "24", "24"},
    {"Initial Window", "tool window location", "0,0", "25,26", "25,26"},
    {"Initial Window", "ribbon window location", "0,0", "27 28", "27,28"},
    {"Initial Window", "Symbol Window Rect", "0,0,0,0", "29,30,31,32", "29,30,31,32"},
    {"Initial Window", "Symbol Window", "0", "33", "33"},
    {"Initial Window", "Measurement Window", "0", "34", "34"},
    {"Initial Window", "Contents Window Rect", "0,0,0,0", "35,36,37,38", "35,36,37,38"},
    {"Initial Window", "Button Box 3", "1", "39", "39"},
    {"Initial Window", "Button Box 3 Location", "0,0", "40,41", "40,41"},
    {"Initial Window", "Button Box 3 Type", "3", "42", "42"},
};

// The built-in "Button Size" is worked out from the desktop width, so the 2 in its row holds only
// for the width that the fixture sets.
constexpr KeyRow kUiRows[] = {
    {"User Interface Preferences", "Button Size", "2", "3", "3"},
    {"User Interface Preferences", "Button Graying", "0", "5", "5"},
    {"User Interface Preferences", "Idle Sketch Lag Time", "150", "275", "275"},
    {"User Interface Preferences", "Object MER Colour", "0,128,0", "1,2,3", "1,2,3"},
    {"User Interface Preferences", "WorkGroup MER Colour", "255,0,0", "4,5,6", "4,5,6"},
    {"User Interface Preferences", "SketchTool Colour", "255,0,0", "7,8,9", "7,8,9"},
    {"User Interface Preferences", "Use Dialog for Text Entry", "1", "0", "0"},
};

// Keys that are read but never written, with a value for the file.
constexpr std::pair<const char*, const char*> kReadOnly[] = {
    {"View", "Ignore Scale Mode"},
    {"Initial Window", "Logo"},
    {"Initial Window", "Save"},
};

// Dumps every key of a file as "section\tkey\tvalue" lines.
constexpr const char* kPyDump =
    "import configparser,sys\n"
    "c=configparser.ConfigParser(interpolation=None,strict=False)\n"
    "c.optionxform=str\n"
    "c.read(sys.argv[1])\n"
    "for s in c.sections():\n"
    "  for k,v in c[s].items():\n"
    "    print(s+'\\t'+k+'\\t'+v)\n";

using KeyMap = std::map<std::pair<std::string, std::string>, std::string>;

// Both tests write all three groups and hand the file to Python, so the fixture keeps those steps
// together: writeAllGroups() saves, dump() parses the result, and expectRows() compares it with
// one column of a table.
class ViewKeys : public PrefsTest {
 protected:
  // The desktop size must be set before the user-interface group is first read, since the button
  // size is derived at that point. A width of 1280 gives size 2, as kUiRows expects.
  void SetUp() override {
    PrefsTest::SetUp();
    plat_SetDesktopSize(1280, 1024);
  }
  void TearDown() override {
    plat_SetDesktopSize(1280, 1024);
    PrefsTest::TearDown();
  }

  // Every key configparser finds in the file, or an empty map with *ran
  // false when Python cannot run.
  KeyMap dump(const std::string& file, bool* ran) const {
    // The map stays empty if the script fails, so callers have to check *ran first; otherwise
    // every row would be reported as not written.
    KeyMap out;
    std::string text = run({tarvex::test::kPython, "-c", kPyDump, file});
    *ran = text != "<failed>";
    if (!*ran) return out;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      size_t a = line.find('\t');
      size_t b = line.find('\t', a + 1);
      // Skips lines that lack two tabs, such as a blank one. If the first search fails, a + 1
      // wraps round to 0 and the second search simply fails too, so both results can be tested
      // together here.
      if (a == std::string::npos || b == std::string::npos) continue;
      // For "View\tScale\t1.00" the tabs are at 4 and 10, so the key is the 5 characters from
      // position 5 and the value is the rest. Only the first two tabs split the line; a later one
      // stays in the value.
      out[{line.substr(0, a), line.substr(a + 1, b - a - 1)}] = line.substr(b + 1);
    }
    return out;
  }

  // A null record means that the group's current record is written, and the last argument 1 saves
  // it at once instead of only marking it as changed. The function returns void because the ASSERT
  // macros need that; a failure ends this helper but not the test that called it.
  static void writeAllGroups() {
    ASSERT_EQ(CFG_SetDefaults(CFG_GROUP_VIEWEDIT, nullptr, 1), 0);
    ASSERT_EQ(CFG_SetDefaults(CFG_GROUP_WINDOW, nullptr, 1), 0);
    ASSERT_EQ(CFG_SetDefaults(CFG_GROUP_UI, nullptr, 1), 0);
  }

  // Takes the table by reference so that its length N is deduced from the array and no row can be
  // left out by a wrong count.
  template <size_t N>
  static void expectRows(const KeyMap& got, const KeyRow (&rows)[N], bool builtin) {
    for (const KeyRow& r : rows) {
      auto it = got.find({r.section, r.key});
      if (it == got.end()) {
        // A non-fatal failure, followed by the next row, so that one run reports all the missing
        // keys and not just the first.
        ADD_FAILURE() << "[" << r.section << "] " << r.key << " not written";
        continue;
      }
      EXPECT_EQ(it->second, builtin ? r.builtinText : r.written) << "[" << r.section << "] " << r.key;
    }
  }
};

// These three return the library's own record, not a copy. The 0 asks for no reload: the file is
// read on the first call, and later calls give the record as it stands in memory.
ViewEditPrefs* view() { return static_cast<ViewEditPrefs*>(CFG_GetDefaults(CFG_GROUP_VIEWEDIT, 0)); }
WindowPrefs* window() { return static_cast<WindowPrefs*>(CFG_GetDefaults(CFG_GROUP_WINDOW, 0)); }
UiPrefs* ui() { return static_cast<UiPrefs*>(CFG_GetDefaults(CFG_GROUP_UI, 0)); }

TEST_F(ViewKeys, BuiltinValuesWithoutAFile) {
  // Without this check a leftover file could supply the values, and the test would no longer prove
  // anything about the built-in ones.
  ASSERT_FALSE(std::filesystem::exists(ini_));
  const ViewEditPrefs* v = view();
  EXPECT_EQ(v->invert, 0);
  EXPECT_EQ(v->horzBar, 1);
  EXPECT_EQ(v->vertBar, 1);
  EXPECT_EQ(v->showAnnotations, 1);
  EXPECT_EQ(v->scaleMode, 1);
  EXPECT_EQ(v->centerMode, 5);
  EXPECT_FLOAT_EQ(v->scale, 1.0f);
  EXPECT_FLOAT_EQ(v->zoomStep, 2.25f);
  EXPECT_FLOAT_EQ(v->scrollStep, 0.15f);
  EXPECT_EQ(v->rastColor, 15);
  EXPECT_EQ(v->rastColor2, 15);
  EXPECT_EQ(v->showHotspots, 1);
  EXPECT_EQ(v->ignoreScaleMode, 0);
  EXPECT_EQ(v->displayRowAndColumn, 1);
  EXPECT_FLOAT_EQ(v->detailScale, 1.0f);
  Measurement grid = v->gridSize;
  EXPECT_EQ(grid.unit, static_cast<uint32_t>(MPL_UNIT_INCH));
  EXPECT_DOUBLE_EQ(grid.value, 0.1);
  // Colours are packed with red in the high byte and blue in the low one, so the "0,0,255" of the
  // table is 0x0000FF in the record.
  EXPECT_EQ(v->gridColour, 0x0000FFu);
  EXPECT_EQ(v->runtime[0], 0);
  EXPECT_EQ(v->runtime[1], 0);

  const WindowPrefs* w = window();
  EXPECT_EQ(w->x, INT32_MIN);
  EXPECT_EQ(w->height, INT32_MIN);
  // The writer leaves out "Save" and "Logo", so their built-in values can be checked only in the
  // record, not in the file.
  EXPECT_EQ(w->save, 1);
  EXPECT_EQ(w->logo, 1);
  EXPECT_EQ(w->layersWindow, 0);
  EXPECT_EQ(w->floatingReferenceWindow, 1);
  EXPECT_EQ(w->toolWindowType, 4);
  EXPECT_EQ(w->ribbonWindowType, 1);
  EXPECT_EQ(w->buttonBox3, 1);
  EXPECT_EQ(w->buttonBox3Type, 3);

  const UiPrefs* u = ui();
  EXPECT_EQ(u->buttonSize, 2);  // a desktop 1280 pixels wide
  EXPECT_EQ(u->idleSketchLagTime, 150);
  EXPECT_EQ(u->objectMerColour, 0x008000u);
  EXPECT_EQ(u->workGroupMerColour, 0xFF0000u);
  EXPECT_EQ(u->sketchToolColour, 0xFF0000u);
  EXPECT_EQ(u->useDialogForTextEntry, 1);

  // Written back, the file holds the built-in values of every written key,
  // and none of the keys that are only read.
  writeAllGroups();
  // The checks on the records come before this line, so they have already run when the tool is
  // looked for.
  TARVEX_REQUIRE_TOOL(tarvex::test::kPython);
  bool ran = false;
  KeyMap got = dump(ini_, &ran);
  ASSERT_TRUE(ran) << "python3 failed";
  expectRows(got, kViewRows, true);
  expectRows(got, kWindowRows, true);
  expectRows(got, kUiRows, true);
  for (const auto& [section, key] : kReadOnly) EXPECT_EQ(got.count({section, key}), 0u) << key;
  EXPECT_EQ(got.count({"Initial Window", "Layers Window"}), 0u);
  // The tables hold 33, 32 and 7 rows, 72 in all. As expectRows() has already looked for each row,
  // an equal count leaves no room for an extra key in the file.
  size_t written = std::size(kViewRows) + std::size(kWindowRows) + std::size(kUiRows);
  EXPECT_EQ(got.size(), written) << "no keys beyond those of the three groups";
}

TEST_F(ViewKeys, ValuesSetByCrudiniReadAndWrittenBack) {
  TARVEX_REQUIRE_TOOL("crudini");
  // One file with every key, merged in by crudini (key = value form).
  std::string input;
  std::string section;
  // Prints a section header only when the section changes, so the keys of one section must be
  // added one after another; going back to an earlier section would print its header a second
  // time.
  auto add = [&](const char* sec, const char* key, const char* value) {
    if (section != sec) input += std::string("[") + sec + "]\n";
    section = sec;
    input += std::string(key) + " = " + value + "\n";
  };
  for (const KeyRow& r : kViewRows) add(r.section, r.key, r.input);
  // Stands right after the "View" rows so that it falls under the header already printed. The two
  // "Initial Window" keys below are placed for the same reason.
  add("View", "Ignore Scale Mode", "44");
  for (const KeyRow& r : kWindowRows) add(r.section, r.key, r.input);
  add("Initial Window", "Logo", "0");
  add("Initial Window", "Save", "0");
  for (const KeyRow& r : kUiRows) add(r.section, r.key, r.input);
  std::string merge = dir_ + "/merge.ini";
  writeFile(merge, input);
  // With --merge, crudini takes the new keys from its standard input, which is why the merge file
  // is passed apart from the argument list.
  ASSERT_NE(run({"crudini", "--merge", ini_}, merge), "<failed>");
  // Another process has just changed the file, so the profile layer is flushed before the groups
  // are read for the first time.
  plat_ProfileFlush();

  const ViewEditPrefs* v = view();
  EXPECT_EQ(v->invert, 21);
  EXPECT_EQ(v->rotation, 3);
  EXPECT_EQ(v->scaleMode, 7);
  EXPECT_FLOAT_EQ(v->scale, 3.5f);
  EXPECT_FLOAT_EQ(v->detailScale, 12.25f);
  EXPECT_FLOAT_EQ(v->zoomStep, 1.75f);
  EXPECT_FLOAT_EQ(v->scrollStep, 0.4f);
  EXPECT_EQ(v->rastColor, 3);
  EXPECT_EQ(v->rastColor2, 4);
  EXPECT_EQ(v->ignoreScaleMode, 44);
  EXPECT_EQ(v->annotationDisplayMode, 39);
  Measurement grid = v->gridSize;
  EXPECT_EQ(grid.unit, static_cast<uint32_t>(MPL_UNIT_CM));
  EXPECT_DOUBLE_EQ(grid.value, 2.5);
  // 10, 20 and 30 are 0x0A, 0x14 and 0x1E, with red first.
  EXPECT_EQ(v->gridColour, 0x0A141Eu);

  const WindowPrefs* w = window();
  EXPECT_EQ(w->x, 11);
  EXPECT_EQ(w->width, 640);
  EXPECT_EQ(w->logo, 0);
  EXPECT_EQ(w->save, 0);
  EXPECT_EQ(w->detailWindowRect.x0, 1);
  EXPECT_EQ(w->detailWindowRect.y0, 2);
  EXPECT_EQ(w->detailWindowRect.x1, 3);
  EXPECT_EQ(w->detailWindowRect.y1, 4);
  // Both measurement window rectangles read the one key.
  EXPECT_EQ(w->measurementWindowRect.x0, 13);
  EXPECT_EQ(w->measurementWindowRect2.x0, 13);
  // The input "27 28" has no comma, so this shows that a blank alone separates the two numbers.
  EXPECT_EQ(w->ribbonWindowLocation.x, 27);
  EXPECT_EQ(w->ribbonWindowLocation.y, 28);
  EXPECT_EQ(w->buttonBox3Type, 42);

  const UiPrefs* u = ui();
  EXPECT_EQ(u->buttonSize, 3);
  EXPECT_EQ(u->objectMerColour, 0x010203u);
  EXPECT_EQ(u->useDialogForTextEntry, 0);

  // Written into a new file, configparser reads the same values back.
  std::string second = dir_ + "/SECOND.INI";
  // Only the target file changes; the records keep what was read from the first one. The file has
  // to be a new one, because the first already holds the read-only keys put there by crudini, and
  // the last check could not tell those from keys written by the library.
  QEL_SetINIFilename(second.c_str());
  writeAllGroups();
  TARVEX_REQUIRE_TOOL(tarvex::test::kPython);
  bool ran = false;
  KeyMap got = dump(second, &ran);
  ASSERT_TRUE(ran) << "python3 failed";
  // Passing false compares with the written column, so normalised text such as "27,28" is expected
  // and not the input as it was typed.
  expectRows(got, kViewRows, false);
  expectRows(got, kWindowRows, false);
  expectRows(got, kUiRows, false);
  for (const auto& [sec, key] : kReadOnly) EXPECT_EQ(got.count({sec, key}), 0u) << key;
}

}  // namespace
