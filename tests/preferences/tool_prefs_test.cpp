// Drawing-tool defaults (group 13) and dashed line styles (group 10): the
// built-in records, every key of the tool section read from a file crudini
// writes, the element engine's checks of what is read, the sub-fields of the
// attribute words, the record written back and read by configparser, and
// the dash definitions of the file.
#include "prefs_fixture.h"

#include <cstring>

namespace {

using ToolGroups = PrefsTest;

ToolPrefs* tool(int32_t reload = 0) { return prefsGroup<ToolPrefs>(CFG_GROUP_TOOL, reload); }
// The dash group is a linked list; the pointer returned is its first record.
DashRecord* dashes(int32_t reload = 0) { return prefsGroup<DashRecord>(CFG_GROUP_DASH, reload); }

// Unit 1 marks inches; a value in "cm" is read as unit 2.
constexpr Measurement inch(double v) { return Measurement{1, v}; }

// Measures sit unaligned in the record: compared by value.
void expectMeasure(Measurement m, uint32_t unit, double value, const char* what) {
  // EXPECT_EQ takes its arguments by reference, which an unaligned member cannot safely serve; the
  // locals are properly aligned copies.
  const uint32_t u = m.unit;
  const double v = m.value;
  EXPECT_EQ(u, unit) << what;
  EXPECT_DOUBLE_EQ(v, value) << what;
}

TEST_F(ToolGroups, WithoutAFileTheBuiltInDefaultsHold) {
  ToolPrefs* t = tool();
  ASSERT_NE(t, nullptr);
  expectMeasure(t->line.width, 1, 0.005, "line");
  // Colours are held as 0xRRGGBB and stand in the file as three decimal numbers: "1,2,3" is
  // 0x010203.
  EXPECT_EQ(t->line.colour, 0xFF0000u);
  expectMeasure(t->arrow.headLength, 1, 0.15, "arrowhead");
  // In the arrow's word 0x4000 means solid heads, 0x8000 a dual-headed arrow and 0x2000
  // proportional heads, so the built-in arrow has solid heads at one end.
  EXPECT_EQ(t->arrow.style, 0x4000u);
  expectMeasure(t->rubout.width, 1, 0.1, "rubout");
  EXPECT_EQ(t->highlighter.colour, 0xFFFF00u);
  EXPECT_EQ(t->highlighter.style, 0x100u);
  EXPECT_EQ(t->box.style, 0x4000u);
  EXPECT_EQ(t->eraseArea.tool, 3u);
  EXPECT_EQ(t->eraseArea.pen.style, 0x4200u);
  EXPECT_EQ(t->highlightArea.pen.style, 0x4300u);
  EXPECT_EQ(t->cutCopy.pen.style, 0x4200u);
  EXPECT_EQ(t->pasteColour, 0x808080u);
  EXPECT_STREQ(t->text.faceName, "Times New Roman");
  expectMeasure(t->text.height, 1, 0.2, "text height");
  EXPECT_EQ(t->annotation.state, 0x800u);
  EXPECT_EQ(t->hotspot.area.style, 0x4100u);
  EXPECT_EQ(t->hotspot.iconIndex, 1);
  EXPECT_EQ(t->hotspot.dataPrompt, 3);
  EXPECT_EQ(t->dimension.pen.style, 0x4000u);
  EXPECT_STREQ(t->symbolFilename, "");
  // Called with a null buffer and size 0, the function just returns the number of rows, which
  // sizes the buffer for a second call.
  std::vector<CfgKeyRow> rows(static_cast<size_t>(cfg_GetKeyRows(CFG_GROUP_TOOL, nullptr, 0)));
  EXPECT_EQ(rows.size(), 113u);  // every key of the section, each written
}

// One key set by crudini and what the record holds after reading it.
struct KeyCase {
  const char* key;
  const char* value;
  // A function and not a member pointer, since the values lie in nested structures and have
  // different types. Signed ones are cast so that one comparison serves them all.
  uint32_t (*got)(const ToolPrefs&);
  uint32_t want;
};

uint32_t lineStyleOf(const ToolPrefs& t) { return t.line.style; }
uint32_t arrowStyleOf(const ToolPrefs& t) { return t.arrow.style; }
uint32_t polylineStyleOf(const ToolPrefs& t) { return t.polyline.style; }
uint32_t iconIndexOf(const ToolPrefs& t) { return static_cast<uint32_t>(t.iconIndex); }
uint32_t annotationStateOf(const ToolPrefs& t) { return t.annotation.state; }
uint32_t dataPromptOf(const ToolPrefs& t) { return static_cast<uint32_t>(t.hotspot.dataPrompt); }
uint32_t singleLineOf(const ToolPrefs& t) { return static_cast<uint32_t>(t.hotspot.singleLineEdit); }
uint32_t boxStyleOf(const ToolPrefs& t) { return t.box.style; }
uint32_t dimensionStyleOf(const ToolPrefs& t) { return t.dimension.pen.style; }
uint32_t areaToolOf(const ToolPrefs& t) { return t.eraseArea.tool; }
uint32_t rotationOf(const ToolPrefs& t) { return static_cast<uint32_t>(t.text.rotation); }
uint32_t pasteOperationOf(const ToolPrefs& t) { return t.pasteOperation; }

// Each row is read from a file with no other key, so want includes the built-in bits: a
// dual-headed arrow gives 0x8000 | 0x4000 = 0xC000. Flags count as set for any nonzero number,
// here 5 and -1. A value that fails its check falls back, to 0 for a text rotation of 450 but to
// the built-in 3 for erase tool 15. Numbers are first cut to their field: 13 & 7 = 5.
constexpr KeyCase kKeyCases[] = {
    {"Line Linestyle", "300", lineStyleOf, 0},  // cut to 8 bits (44), then checked
    {"Line Linestyle", "2", lineStyleOf, 2},
    {"Line Operation", "1", lineStyleOf, 0x100},
    {"Line Operation", "5", lineStyleOf, 0},  // no such operation
    {"Line Capstyle", "1", lineStyleOf, 0x800},
    {"Arrowheads Solid", "5", arrowStyleOf, 0x4000},
    {"Arrowheads Solid", "0", arrowStyleOf, 0},
    {"Arrow Dual Headed", "-1", arrowStyleOf, 0xC000},
    {"Polyline Joinstyle", "1", polylineStyleOf, 0},  // every join style checks to 0
    {"Box Fill Style", "3", boxStyleOf, 0x4300},
    {"Box Fill Style", "7", boxStyleOf, 0x4100},  // no such fill style: 1
    {"Dimension Text Justification", "2", dimensionStyleOf, 0x24000},
    {"Erase Area Tool", "14", areaToolOf, 14},
    {"Erase Area Tool", "15", areaToolOf, 3},
    {"Text Rotation", "900", rotationOf, 900},
    {"Text Rotation", "450", rotationOf, 0},
    {"Paste Operation", "13", pasteOperationOf, 5},  // bits 0-2
    {"Icon Index", "3", iconIndexOf, 2},
    {"Icon Index", "0", iconIndexOf, 0},
    {"Annotation Iconized", "1", annotationStateOf, 0xC00},
    {"Annotation Text Justification", "9", annotationStateOf, 0x800},
    {"Hotspot Data Prompt", "0", dataPromptOf, 2},  // bit 1 kept
    {"Hotspot Single Line Edit", "7", singleLineOf, 1},
};

TEST_F(ToolGroups, KeysReadIntoTheirBitsAndAreChecked) {
  TARVEX_REQUIRE_TOOL("crudini");
  for (const KeyCase& c : kKeyCases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    // Emptying the file first keeps the key of one case from adding its bits to the next.
    setIni("");
    const IniValue one[] = {{"Tool", c.key, c.value}};
    crudiniSet(one);
    // crudini changes the file outside the library, so the profile is flushed before the group is
    // read.
    plat_ProfileFlush();
    // The group is already in memory from the pass before, so without reload every later case
    // would see the first one's record.
    ToolPrefs* t = tool(1);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(c.got(*t), c.want);
  }
  // A file without "Icon Index" gives 0, written back as 1.
  setIni("[Tool]\r\nLine Colour=1,2,3\r\n");
  // The file counts icons from 1 and the record from 0. Key 3 gives 2, and both a missing key and
  // 0 give 0, which goes out as 1.
  EXPECT_EQ(tool(1)->iconIndex, 0);
  ASSERT_EQ(CFG_SetDefaults(CFG_GROUP_TOOL, nullptr, 1), 0);
  plat_ProfileFlush();
  EXPECT_EQ(value("Tool", "Icon Index"), "1");
  // Read without reload: writing left the record in memory as it was.
  EXPECT_EQ(tool()->line.colour, 0x010203u);
}

// Some fields have no lasting value in the file and are filled while a tool is in use. Each read
// must put them back, or a reload would carry over what the last tool left.
TEST_F(ToolGroups, FieldsTheToolsFillStartEmptyAtEveryRead) {
  setIni("[Tool]\r\nLine Colour=1,2,3\r\n");
  ToolPrefs* t = tool(1);
  t->eraseArea.pen.lineColour = 5;
  t->eraseArea.pen.fillColour = 6;
  t->cutCopy.pen.width = inch(2.0);
  t->cutCopy.pen.lineColour = 7;
  // The low byte is the part that must vanish; 0x4200 is the built-in part and must survive the
  // reload.
  t->cutCopy.pen.style = 0x42FF;
  t = tool(1);
  EXPECT_EQ(t->eraseArea.pen.lineColour, 0u);
  EXPECT_EQ(t->eraseArea.pen.fillColour, 0u);
  // The unit goes back to 0 as well, so an empty width has no unit at all.
  expectMeasure(t->cutCopy.pen.width, 0, 0.0, "cut/copy width");
  EXPECT_EQ(t->cutCopy.pen.lineColour, 0u);
  EXPECT_EQ(t->cutCopy.pen.style, 0x4200u);
}

// Every key set by crudini, the record checked, then written into a new file
// that configparser reads with the same values.
constexpr IniValue kAllKeys[] = {
    {"Tool", "Line Thickness", "0.25000000 cm"},
    {"Tool", "Line Colour", "0,0,255"},
    {"Tool", "Line Linestyle", "1"},
    {"Tool", "Line Operation", "1"},
    {"Tool", "Line Capstyle", "1"},
    {"Tool", "Arrow Thickness", "0.50000000 cm"},
    {"Tool", "Arrowhead Length", "2.00000000 cm"},
    {"Tool", "Arrowheads Proportional", "1"},
    {"Tool", "Arrowheads Solid", "0"},
    {"Tool", "Arrow Dual Headed", "1"},
    {"Tool", "Sketch Colour", "0,255,0"},
    {"Tool", "Circle Fill Colour", "10,20,30"},
    {"Tool", "Circle Fill Style", "2"},
    {"Tool", "Highlight Area Tool", "24"},
    {"Tool", "Cut/Copy Tool", "9"},
    {"Tool", "Paste Operation", "4"},
    {"Tool", "Text Typeface", "129"},
    {"Tool", "Text Font", "Liberation Sans"},
    {"Tool", "Text Height", "5.00000000 mm"},
    {"Tool", "Text Rotation", "2700"},
    {"Tool", "Text Justification", "2"},
    {"Tool", "Annotation Iconized", "1"},
    {"Tool", "Hotspot Icon Index", "7"},
    {"Tool", "Hotspot Data Prompt", "0"},
    {"Tool", "Hotspot Single Line Edit", "1"},
    {"Tool", "Icon Index", "3"},
    {"Tool", "Dimension Text Justification", "1"},
    {"Tool", "Dimension Style", "2"},
    {"Tool", "Symbol Filename", "/srv/symbols/valve.sym"},
};

// Checks both directions with one table. Its values use the writer's own spelling, such as eight
// decimals and a unit for measures, because configparser returns text that is compared as it
// stands.
TEST_F(ToolGroups, WeReadWhatCrudiniWritesAndConfigparserReadsWhatWeWrite) {
  TARVEX_REQUIRE_TOOL("crudini");
  crudiniSet(kAllKeys);
  plat_ProfileFlush();
  const ToolPrefs* t = tool(1);
  expectMeasure(t->line.width, 2, 0.25, "line");
  EXPECT_EQ(t->line.colour, 0x0000FFu);
  // Capstyle 0x800, operation 0x100 and line style 1 together.
  EXPECT_EQ(t->line.style, 0x0901u);
  expectMeasure(t->arrow.headLength, 2, 2.0, "arrowhead");
  // Dual-headed 0x8000 and proportional 0x2000; the key with 0 has cleared the built-in 0x4000 for
  // solid heads.
  EXPECT_EQ(t->arrow.style, 0xA000u);
  EXPECT_EQ(t->circle.fillColour, 0x0A141Eu);
  EXPECT_EQ(t->circle.style, 0x200u);
  EXPECT_EQ(t->highlightArea.tool, 24u);
  EXPECT_EQ(t->cutCopy.tool, 9u);
  EXPECT_EQ(t->text.typeface, 129u);
  EXPECT_STREQ(t->text.faceName, "Liberation Sans");
  EXPECT_EQ(t->text.rotation, 2700);
  EXPECT_EQ(t->text.justification, 2u);
  EXPECT_EQ(t->annotation.state, 0xC00u);
  EXPECT_EQ(t->hotspot.iconIndex, 7);
  // The file says 0, but bit 1 is kept on in the record. The comparison further down expects 0
  // again, so that bit must not be written out.
  EXPECT_EQ(t->hotspot.dataPrompt, 2);
  EXPECT_EQ(t->hotspot.singleLineEdit, 1);
  EXPECT_EQ(t->iconIndex, 2);
  // The justification starts at bit 16: 1 gives 0x10000, added to the built-in 0x4000.
  EXPECT_EQ(t->dimension.pen.style, 0x14000u);
  EXPECT_EQ(t->dimension.style, 2);
  EXPECT_STREQ(t->symbolFilename, "/srv/symbols/valve.sym");

  // With crudini's file gone, whatever configparser finds was written by the library.
  ASSERT_EQ(std::remove(ini_.c_str()), 0);
  plat_ProfileFlush();
  ASSERT_EQ(CFG_SetDefaults(CFG_GROUP_TOOL, nullptr, 1), 0);
  TARVEX_REQUIRE_TOOL(tarvex::test::kPython);
  std::vector<std::string> names;
  for (const IniValue& k : kAllKeys) names.push_back(std::string(k.section) + "|" + k.key);
  // Appended after the names of kAllKeys, so their answers begin at index std::size(kAllKeys); a
  // new extra belongs at the end.
  for (const char* extra : {"Tool|Line Joinstyle", "Tool|Polyline Joinstyle", "Tool|Rubout Colour"})
    names.push_back(extra);
  std::vector<std::string> values = configparserValues(names);
  ASSERT_EQ(values.size(), names.size());
  for (size_t i = 0; i < std::size(kAllKeys); ++i) {
    std::string want = kAllKeys[i].value;
    // This flag is written as -1 when set, while others, such as Arrow Dual Headed, come back as
    // 1. Both read as set.
    if (want == "1" && std::strcmp(kAllKeys[i].key, "Annotation Iconized") == 0) want = "-1";
    EXPECT_EQ(values[i], want) << kAllKeys[i].key;
  }
  EXPECT_EQ(values[std::size(kAllKeys)], "<missing>");  // lines have no join style
  EXPECT_EQ(values[std::size(kAllKeys) + 1], "0");
  EXPECT_EQ(values[std::size(kAllKeys) + 2], "<missing>");  // the rubout's colour stays out
  // Every key of the section is written.
  std::vector<CfgKeyRow> rows(static_cast<size_t>(cfg_GetKeyRows(CFG_GROUP_TOOL, nullptr, 0)));
  cfg_GetKeyRows(CFG_GROUP_TOOL, rows.data(), static_cast<int32_t>(rows.size()));
  // This covers the keys crudini did not set too: they must appear with the values the record
  // holds. Line Joinstyle, which is expected to be missing, is therefore not one of the rows.
  for (const CfgKeyRow& r : rows) EXPECT_NE(value("Tool", r.key), "<missing>") << r.key;

  // And read back the same.
  cfg_ResetState();
  // The record in memory is dropped first, so the checks below test the written file and not what
  // was held before.
  QEL_SetINIFilename(ini_.c_str());
  plat_ProfileFlush();
  const ToolPrefs* again = tool(1);
  EXPECT_EQ(again->arrow.style, 0xA000u);
  EXPECT_EQ(again->annotation.state, 0xC00u);
  EXPECT_EQ(again->iconIndex, 2);
  EXPECT_STREQ(again->symbolFilename, "/srv/symbols/valve.sym");
}

// ---- dashed line styles ----

const DashRecord* styleNamed(const char* name) {
  // Walks the table without reload and compares names exactly, letter case included. The pointer
  // refers into the table, so look the style up again after a reload. Null means no such name.
  for (const DashRecord* r = dashes(); r != nullptr; r = r->next)
    if (std::strcmp(r->name, name) == 0) return r;
  return nullptr;
}

TEST_F(ToolGroups, DashDefinitionsOfTheFile) {
  std::string lengths41;
  // Dashes are positive and gaps negative. The 41 lengths keep that alternation, so the definition
  // passes the sign check and meets just the limit on their number.
  for (int i = 0; i < 41; ++i) lengths41 += i % 2 == 0 ? ", 1" : ", -1";
  setIni(
      "[Dashed Lines]\r\n"
      "Strichpunkt=0, 2, 0.25, -0.5\r\n"
      "Falsch=0, 2, 0.25, 0.5\r\n"
      "Lang gestrichelt=1, 2, 1.0, -0.25\r\n"
      "Punkte=0, 3, 10, -20.9\r\n"
      "Viele=0, 3" + lengths41 + "\r\n");
  ASSERT_NE(dashes(1), nullptr);
  struct Want {
    const char* name;
    int32_t style;
    uint32_t unit;
    uint8_t flags;
    std::vector<int32_t> lengths;
  };
  // A definition is a flag, a unit and the lengths. For units 1 and 2 a length is multiplied by
  // 1000 and by 4096: 0.25 gives 1024000. New names are numbered from 3 in file order, after the
  // three built-in styles; a built-in name keeps its number and uses none up, so Punkte gets 5.
  const Want wants[] = {
      {"Strichpunkt", 3, 2, 0, {1024000, -2048000}},
      {"Falsch", 4, 2, 0, {1000, 0}},  // a gap that is no gap: a solid line
      {"Lang gestrichelt", 1, 2, 1, {4096000, -1024000}},  // a built-in style's lengths replaced
      {"Punkte", 5, 3, 0, {40960, -85606}},  // unit 3: times 4096 only, truncated
  };
  for (const Want& w : wants) {
    SCOPED_TRACE(w.name);
    const DashRecord* r = styleNamed(w.name);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->style, w.style);
    EXPECT_EQ(r->unit, w.unit);
    EXPECT_EQ(r->flags, w.flags);
    // The test stops on a wrong count, as the loop below would otherwise index past the lengths
    // expected.
    ASSERT_EQ(r->count, w.lengths.size());
    for (size_t i = 0; i < w.lengths.size(); ++i) EXPECT_EQ(r->lengths[i], w.lengths[i]) << i;
  }
  const DashRecord* many = styleNamed("Viele");
  ASSERT_NE(many, nullptr);
  EXPECT_EQ(many->count, 40);  // the first 40 lengths kept
  // A faulty definition is reported by name in the log but still stays in the table, as the solid
  // line checked above.
  EXPECT_NE(log().find("Strichdefinition Falsch falsch"), std::string::npos) << log();
  // Without reload the table stands; a reload builds it anew.
  EXPECT_EQ(dashes(0), dashes(0));
  setIni("[Dashed Lines]\r\n");
  // With an empty section exactly three records remain, so styles read from the earlier file do
  // not outlive the reload.
  const DashRecord* fresh = dashes(1);
  ASSERT_NE(fresh, nullptr);
  ASSERT_NE(fresh->next, nullptr);
  ASSERT_NE(fresh->next->next, nullptr);
  EXPECT_EQ(fresh->next->next->next, nullptr);
  // This is 400 times 4096, a built-in length and none of those the earlier file gave.
  EXPECT_EQ(fresh->next->lengths[0], 1638400);
}

TEST_F(ToolGroups, DashStylesCrudiniWritesReadAsWritten) {
  TARVEX_REQUIRE_TOOL("crudini");
  setIni("");
  const IniValue styles[] = {{"Dashed Lines", "Achse", "1, 1, 0.5, -0.125, 0.0625, -0.125"}};
  crudiniSet(styles);
  plat_ProfileFlush();
  ASSERT_NE(dashes(1), nullptr);
  const DashRecord* r = styleNamed("Achse");
  ASSERT_NE(r, nullptr);
  // The first number after the three built-in styles. The leading "1, 1" of the value gives flag 1
  // and unit 1.
  EXPECT_EQ(r->style, 3);
  EXPECT_EQ(r->flags, 1);
  EXPECT_EQ(r->unit, 1u);
  ASSERT_EQ(r->count, 4);
  // 0.5 times 1000 times 4096; the other lengths follow the same rule, down to 0.0625 giving
  // 256000.
  EXPECT_EQ(r->lengths[0], 2048000);
  EXPECT_EQ(r->lengths[1], -512000);
  EXPECT_EQ(r->lengths[2], 256000);
  EXPECT_EQ(r->lengths[3], -512000);
  // The whole text is kept, so the comparison after the three calls would show any change to the
  // file, not just one to this key.
  const std::string before = ini();
  EXPECT_EQ(CFG_SetDefaults(CFG_GROUP_DASH, nullptr, 1), 0);  // the table is not written
  // The write calls return 0 although they write nothing, so success here does not mean that a
  // style was saved.
  EXPECT_EQ(CFG_WriteDashTable(r, 1), 0);
  EXPECT_EQ(CFG_WriteDashTable(nullptr, 0), 0);
  plat_ProfileFlush();
  EXPECT_EQ(ini(), before);
  EXPECT_EQ(value("Dashed Lines", "Achse"), "1, 1, 0.5, -0.125, 0.0625, -0.125");
}

}  // namespace
