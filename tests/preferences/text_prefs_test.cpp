// Text preference groups: plain text placement (12), the formatted text
// settings with the font translation section (14), the DGN font library (19)
// and the last text search (21): built-in records, the translation values
// and their scales, the translation answered to importers, the DGN keys, and
// round trips with crudini and Python's configparser.
#include "prefs_fixture.h"

#include <cstring>

namespace {

using TextPrefs = PrefsTest;

// These helpers give a pointer to the record the library holds. With reload 0 a record already
// read is handed out as it stands; with 1 the file is read again, so a test that changes the file
// later must pass 1.
AsciiTextPrefs* ascii(int32_t reload = 0) { return prefsGroup<AsciiTextPrefs>(CFG_GROUP_ASCIITEXT, reload); }
FontXlatPrefs* xlat(int32_t reload = 0) { return prefsGroup<FontXlatPrefs>(CFG_GROUP_FONTXLAT, reload); }
DgnFontPrefs* dgn(int32_t reload = 0) { return prefsGroup<DgnFontPrefs>(CFG_GROUP_DGNFONTS, reload); }
TextSearchPrefs* search(int32_t reload = 0) { return prefsGroup<TextSearchPrefs>(CFG_GROUP_TEXTSEARCH, reload); }

// The record starts zeroed and at most size - 1 bytes are copied, so both names stay terminated; a
// longer name is cut without notice.
RemapRecord entry(const char* source, const char* target, float x, float y, uint16_t style) {
  RemapRecord r{};
  std::strncpy(r.source, source, sizeof r.source - 1);
  std::strncpy(r.target, target, sizeof r.target - 1);
  r.widthScale = x;
  r.sizeScale = y;
  r.style = style;
  return r;
}

TEST_F(TextPrefs, WithoutAFileTheGroupsHoldTheirBuiltInValues) {
  AsciiTextPrefs* a = ascii();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->xOffset, 0);
  EXPECT_EQ(a->yOffset, 0);
  FontXlatPrefs* x = xlat();
  ASSERT_NE(x, nullptr);
  EXPECT_STREQ(x->asciiTemplate, "");
  EXPECT_STREQ(x->hotspotTriggerString, "!HOTSPOT!");
  EXPECT_EQ(x->pagePresentation, 1);
  EXPECT_EQ(x->msgIfNoMapping, 0);
  EXPECT_EQ(x->externalLoader, 0);
  EXPECT_EQ(x->borders, 1);
  ASSERT_NE(x->remapTable, nullptr);
  // The table exists even when no section was read; it just has no first entry. Callers can define
  // entries in it without creating it.
  EXPECT_EQ(FNT_RemapTblQueryRemap(x->remapTable, 0), nullptr);
  EXPECT_NE(cfg_GlobalFontRemapTable(), nullptr);
  // The global table and the group's table are two different objects, so comparing or changing one
  // says nothing about the other.
  EXPECT_NE(cfg_GlobalFontRemapTable(), x->remapTable);
  DgnFontPrefs* d = dgn();
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->library, "");
  EXPECT_EQ(d->number, 0);
  TextSearchPrefs* s = search();
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->searchString, "");
  EXPECT_EQ(s->matchCase, 0);
  EXPECT_EQ(s->searchRect.x0, 0);
  EXPECT_EQ(s->searchRect.y1, 0);
  // Group 19 has no writer.
  EXPECT_EQ(CFG_SetDefaults(CFG_GROUP_DGNFONTS, nullptr, 1), -1);
}

// One value of the translation section and what parsing it gives. The fields after status count
// only where status is 0; refused values fill them with placeholders.
struct ParseCase {
  const char* value;
  int32_t status;
  const char* target;
  float x, y;
  uint16_t style;
};

// A value is a quoted target face, a quoted list of style words, then width and size scale in
// thousandths. 1500 gives 1.5, and 0 or an absent number gives 1.0. The style bits are bold 1,
// italic 2, underln 4 and strkout 8, so "underln strkout " gives 12.
TEST_F(TextPrefs, TranslationValuesGiveTargetStylesAndScales) {
  // The edge cases: style words are found inside other text ("xbolditalicy" gives 3), repeated
  // commas are skipped, a missing closing quote ends the name at the end of the value, and names
  // are cut to 32 characters. Only a value whose very first character is not a quote is refused,
  // so a leading blank is enough to fail.
  const ParseCase cases[] = {
      {"\"Arial\", \"bold italic \", 1500, 0", 0, "Arial", 1.5f, 1.0f, 3},
      {"\"Courier New\", \"underln strkout \", 800, 1200", 0, "Courier New", 0.8f, 1.2f, 12},
      {"\"Times\", \"\", 0, 0", 0, "Times", 1.0f, 1.0f, 0},
      {"\"Times\",\"xbolditalicy\",,,250,,500", 0, "Times", 0.25f, 0.5f, 3},
      {"\"Helvetica\"", 0, "Helvetica", 1.0f, 1.0f, 0},
      {"\"Unclosed", 0, "Unclosed", 1.0f, 1.0f, 0},
      {"\"ThisFaceNameIsLongerThanThirtyTwoBytes\", \"bold\", 1000, 1000", 0,
       "ThisFaceNameIsLongerThanThirtyTw", 1.0f, 1.0f, 1},
      {"Arial, \"bold\", 1500, 1500", -1, nullptr, 0, 0, 0},
      {" \"Arial\", \"bold\", 1500, 1500", -1, nullptr, 0, 0, 0},
      {"", -1, nullptr, 0, 0, 0},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.value);
    RemapRecord r{};
    ASSERT_EQ(cfg_ParseFontTranslation("Source", c.value, &r), c.status);
    // A refused row has a null target and no scales to compare.
    if (c.status != 0) continue;
    EXPECT_STREQ(r.source, "Source");
    EXPECT_STREQ(r.target, c.target);
    EXPECT_FLOAT_EQ(r.widthScale, c.x);
    EXPECT_FLOAT_EQ(r.sizeScale, c.y);
    EXPECT_EQ(r.style, c.style);
  }
}

TEST_F(TextPrefs, TheTranslationSectionFillsTheGroupsTableAndAnswersImporters) {
  setIni(
      "[FormattedText]\r\nBorders=0\r\n"
      "[Font Translation]\r\n"
      "Swiss=\"Arial\", \"bold italic \", 1500, 0\r\n"
      "Mono=\"Courier New\", \"underln strkout \", 800, 1200\r\n"
      "Broken=Arial, \"bold\", 1500, 1500\r\n");
  FontXlatPrefs* x = xlat();
  EXPECT_EQ(x->borders, 0);
  ASSERT_NE(x->remapTable, nullptr);
  // Entries are looked up by source face, the key of the section; a refused value such as Broken
  // leaves no entry, while its neighbours are still taken.
  const RemapRecord* swiss = FNT_RemapTblRemap(x->remapTable, "Swiss");
  ASSERT_NE(swiss, nullptr);
  EXPECT_STREQ(swiss->target, "Arial");
  EXPECT_FLOAT_EQ(swiss->widthScale, 1.5f);
  EXPECT_FLOAT_EQ(swiss->sizeScale, 1.0f);
  EXPECT_EQ(swiss->style, 3);
  EXPECT_EQ(FNT_RemapTblRemap(x->remapTable, "Broken"), nullptr);  // no leading quote

  // 33 bytes hold the longest target the parser keeps, 32 characters, and the terminator.
  char target[33] = "unchanged";
  float sx = -1, sy = -1;
  // A bit set beforehand shows that the call adds its style bits to flags and does not overwrite
  // them. The caller must therefore clear the word first if it wants the font's bits alone.
  uint32_t flags = 0x4;
  EXPECT_EQ(CFG_GlobalFontXlat("Swiss", target, &sx, &sy, &flags), 1);
  EXPECT_STREQ(target, "Arial");
  EXPECT_FLOAT_EQ(sx, 1.5f);
  EXPECT_FLOAT_EQ(sy, 1.0f);
  // The answer uses other bits than the record: style 3, bold and italic, becomes 1 | 128 = 129.
  EXPECT_EQ(flags, 0x4u | 1u | 128u);
  flags = 0;
  // Each output may be null and is then skipped. Style 12 comes out as 64 for underln and 32 for
  // strkout.
  EXPECT_EQ(CFG_GlobalFontXlat("mono", nullptr, nullptr, nullptr, &flags), 1);  // any letter case
  EXPECT_EQ(flags, 64u | 32u);
  EXPECT_EQ(CFG_GlobalFontXlat("Swiss", nullptr, nullptr, nullptr, nullptr), 1);

  // A face without an entry: 0 and the outputs as they were.
  std::strcpy(target, "unchanged");
  // Values no translation would give, so that any write to the outputs shows.
  sx = sy = -1;
  flags = 0x4;
  EXPECT_EQ(CFG_GlobalFontXlat("Dutch", target, &sx, &sy, &flags), 0);
  EXPECT_STREQ(target, "unchanged");
  EXPECT_EQ(sx, -1);
  EXPECT_EQ(sy, -1);
  EXPECT_EQ(flags, 0x4u);
  EXPECT_EQ(CFG_GlobalFontXlat(nullptr, target, &sx, &sy, &flags), 0);

  // A reload reads the section anew: entries gone from the file go.
  setIni("[Font Translation]\r\nMono=\"Courier\", \"\", 1000, 1000\r\n");
  // The returned pointer is not needed: the record stays in place over a reload, and x->remapTable
  // is fetched through it again below.
  xlat(1);
  EXPECT_EQ(FNT_RemapTblRemap(x->remapTable, "Swiss"), nullptr);
  EXPECT_EQ(CFG_GlobalFontXlat("Swiss", nullptr, nullptr, nullptr, nullptr), 0);
  ASSERT_NE(FNT_RemapTblRemap(x->remapTable, "Mono"), nullptr);
}

TEST_F(TextPrefs, WritingGivesScalesInThousandthsAndTheSectionAnew) {
  setIni("[Font Translation]\r\nOld=\"Arial\", \"\", 1000, 1000\r\n");
  FontXlatPrefs* x = xlat();
  ASSERT_NE(x->remapTable, nullptr);
  // The file still has Old, but the table no longer does. The write must therefore delete keys of
  // the section and not merely add the new ones.
  FNT_RemapTblClearAll(x->remapTable);
  // 1.2346 times 1000 is 1234.6. The file must show 1235, which proves rounding, as cutting off
  // would give 1234.
  RemapRecord one = entry("One", "Arial", 1.0f, 1.2346f, 1 | 2 | 4 | 8);
  RemapRecord two = entry("Two", "Times New Roman", 0.5f, 2.0f, 0);
  ASSERT_EQ(FNT_RemapTblDefineRemap(x->remapTable, &one), 0);
  ASSERT_EQ(FNT_RemapTblDefineRemap(x->remapTable, &two), 0);
  // A null record stands for the group's own, and 1 writes to the file at once, which also clears
  // the dirty bit. With 0 the record is only taken over and marked dirty.
  ASSERT_EQ(CFG_WriteFontXlatPrefs(nullptr, 1), 0);
  EXPECT_EQ(value("Font Translation", "One"), "\"Arial\", \"bold italic underln strkout \", 1000, 1235");
  EXPECT_EQ(value("Font Translation", "Two"), "\"Times New Roman\", \"\", 500, 2000");
  EXPECT_EQ(value("Font Translation", "Old"), "<missing>");
  EXPECT_EQ(value("FormattedText", "Hotspot Trigger String"), "!HOTSPOT!");
  EXPECT_EQ(value("FormattedText", "PagePresentation"), "1");
  EXPECT_EQ(value("FormattedText", "MsgIfNoMapping"), "<missing>");  // only read
  EXPECT_EQ((CFG_GetDirty() & CFG_DIRTY_FONTXLAT), 0u);

  // Read back by a fresh library: the same entries.
  cfg_ResetState();
  // After the reset the file is named again and the profile flushed before the first read, so the
  // values below can come only from the file.
  QEL_SetINIFilename(ini_.c_str());
  plat_ProfileFlush();
  FontXlatPrefs* back = xlat();
  const RemapRecord* r = FNT_RemapTblRemap(back->remapTable, "One");
  ASSERT_NE(r, nullptr);
  EXPECT_FLOAT_EQ(r->widthScale, 1.0f);
  // Thousandths are all the file keeps: 1.2346 was written as 1235 and returns as 1.235.
  EXPECT_FLOAT_EQ(r->sizeScale, 1.235f);
  EXPECT_EQ(r->style, 15);
}

TEST_F(TextPrefs, AnotherRecordBringsItsTextsAndItsTable) {
  FontXlatPrefs* live = xlat();
  FontRemapTable* own = live->remapTable;
  ASSERT_NE(own, nullptr);
  // A table owned by the test, filled with an entry the group's table lacks, so that its arrival
  // there can be seen.
  FontRemapTable* other = FNT_RemapTblDuplicate(own);
  ASSERT_NE(other, nullptr);
  RemapRecord r = entry("Geneva", "Arial", 1.1f, 0.9f, 2);
  ASSERT_EQ(FNT_RemapTblDefineRemap(other, &r), 0);
  // A plain structure copy shares the group's table pointer until remapTable is replaced below.
  FontXlatPrefs copy = *live;
  std::strcpy(copy.asciiTemplate, "plain.tpl");
  copy.borders = 0;
  copy.remapTable = other;
  ASSERT_EQ(CFG_WriteFontXlatPrefs(&copy, 0), 0);
  EXPECT_NE((CFG_GetDirty() & CFG_DIRTY_FONTXLAT), 0u);
  EXPECT_EQ(live->remapTable, own);  // the group keeps its own table
  EXPECT_STREQ(live->asciiTemplate, "plain.tpl");
  EXPECT_EQ(live->borders, 0);
  ASSERT_NE(FNT_RemapTblRemap(own, "Geneva"), nullptr);
  // The caller still owns its table after the write. Destroying it before the lookup shows that
  // the entries were copied and that the answer does not lean on the caller's memory.
  FNT_RemapTblDestroy(other);
  EXPECT_EQ(CFG_GlobalFontXlat("Geneva", nullptr, nullptr, nullptr, nullptr), 1);
}

TEST_F(TextPrefs, TheDgnFontIsTheLastKeyWithANonzeroNumber) {
  // Only the first entry counts. 010 has number 0, 050 lies past the last key looked at, which is
  // 049, and DGNFont3 lacks the three-digit padding.
  setIni(
      "[DGN Fonts]\r\n"
      "DGNFont003=\"fonts/first.rsc\", 5\r\n"
      "DGNFont010=\"fonts/second.rsc\", 0\r\n"
      "DGNFont050=\"fonts/beyond.rsc\", 9\r\n"
      "DGNFont3=\"fonts/unpadded.rsc\", 9\r\n");
  DgnFontPrefs* d = dgn();
  EXPECT_STREQ(d->library, "fonts/first.rsc");
  EXPECT_EQ(d->number, 5);

  // A later key with a number replaces it, read again only with reload.
  setIni(
      "[DGN Fonts]\r\n"
      "DGNFont003=\"fonts/first.rsc\", 5\r\n"
      "DGNFont049=\"fonts/last.rsc\",\t 12\r\n"
      "DGNFont020=fonts/unquoted.rsc\r\n");
  EXPECT_STREQ(dgn()->library, "fonts/first.rsc");
  // The tab and blank before the number are skipped, so the value gives 12; key 049 comes after
  // 003 and wins.
  d = dgn(1);
  EXPECT_STREQ(d->library, "fonts/last.rsc");
  EXPECT_EQ(d->number, 12);

  // Without the file the record is empty.
  std::filesystem::remove(ini_);
  // The file was removed outside the library, so the profile must be flushed or old contents could
  // still answer.
  plat_ProfileFlush();
  d = dgn(1);
  EXPECT_STREQ(d->library, "");
  EXPECT_EQ(d->number, 0);
}

TEST_F(TextPrefs, TextSearchIsWrittenAtCloseWhenDirty) {
  TextSearchPrefs s = *search();
  std::strcpy(s.searchString, "Flansch");
  s.matchCase = 1;
  // The members are in the order x0, x1, y0, y1, while the file has x0, y0, x1, y1. That is why
  // 10, 30, 20, 40 here is expected as "10,20,30,40" below.
  s.searchRect = MplRect{10, 30, 20, 40};
  ASSERT_EQ(CFG_WriteTextSearchPrefs(&s, 0), 0);
  // Written with 0, the record has reached the library but not yet the file.
  EXPECT_EQ(value("Text Search", "Search String"), "<missing>");
  ASSERT_EQ(CFG_CloseLib(), 0);
  plat_ProfileFlush();
  EXPECT_EQ(value("Text Search", "Search String"), "Flansch");
  EXPECT_EQ(value("Text Search", "Match Case"), "1");
  EXPECT_EQ(value("Text Search", "Text Search Rect"), "10,20,30,40");
  // Groups 12 and 14 are not written at close.
  AsciiTextPrefs a{7, 8};
  ASSERT_EQ(CFG_WriteAsciiTextPrefs(&a, 0), 0);
  // A second close after a new write succeeds too, but the change to this group is lost, so such
  // groups need a write with 1.
  ASSERT_EQ(CFG_CloseLib(), 0);
  plat_ProfileFlush();
  EXPECT_EQ(value("ASCII Text", "XOffset"), "<missing>");
}

// Every key of groups 12, 14 and 21, set by crudini.
using ToolKey = IniValue;
// The values are spelled exactly as the library writes them, since they are compared as text
// afterwards: a scale of 1.0 stands as 1000, not 0, and the style list keeps its trailing blank.
constexpr ToolKey kTextPrefsToolKeys[] = {
    {"ASCII Text", "XOffset", "-1200"},
    {"ASCII Text", "YOffset", "3400"},
    {"FormattedText", "Ascii Template", "/srv/templates/plain.tpl"},
    {"FormattedText", "Hotspot Trigger String", "#LINK#"},
    {"FormattedText", "PagePresentation", "0"},
    {"FormattedText", "Borders", "0"},
    {"FormattedText", "External Loader", "1"},
    {"Font Translation", "Swiss", "\"Arial\", \"bold italic \", 1500, 1000"},
    {"Font Translation", "Dutch", "\"Times New Roman\", \"underln \", 875, 1235"},
    {"Text Search", "Search String", "Schraube M8"},
    {"Text Search", "Match Case", "1"},
    {"Text Search", "Whole Words", "1"},
    {"Text Search", "Search Direction", "2"},
    {"Text Search", "Text Search Rect", "5,6,700,800"},
};

// Run twice, on the file crudini wrote and on the one the library wrote, so both must give the
// same records.
void textPrefsExpectToolValues(int32_t reload) {
  AsciiTextPrefs* a = ascii(reload);
  EXPECT_EQ(a->xOffset, -1200);
  EXPECT_EQ(a->yOffset, 3400);
  FontXlatPrefs* x = xlat(reload);
  EXPECT_STREQ(x->asciiTemplate, "/srv/templates/plain.tpl");
  EXPECT_STREQ(x->hotspotTriggerString, "#LINK#");
  EXPECT_EQ(x->pagePresentation, 0);
  EXPECT_EQ(x->borders, 0);
  EXPECT_EQ(x->externalLoader, 1);
  char target[33] = {};
  float sx = 0, sy = 0;
  uint32_t flags = 0;
  ASSERT_EQ(CFG_GlobalFontXlat("Swiss", target, &sx, &sy, &flags), 1);
  EXPECT_STREQ(target, "Arial");
  EXPECT_FLOAT_EQ(sx, 1.5f);
  EXPECT_FLOAT_EQ(sy, 1.0f);
  EXPECT_EQ(flags, 129u);
  // Needed because the call adds bits: without it the 129 of Swiss would remain and the result
  // would be 193, not 64.
  flags = 0;
  ASSERT_EQ(CFG_GlobalFontXlat("Dutch", target, &sx, &sy, &flags), 1);
  EXPECT_STREQ(target, "Times New Roman");
  EXPECT_FLOAT_EQ(sx, 0.875f);
  EXPECT_FLOAT_EQ(sy, 1.235f);
  EXPECT_EQ(flags, 64u);
  TextSearchPrefs* s = search(reload);
  EXPECT_STREQ(s->searchString, "Schraube M8");
  EXPECT_EQ(s->matchCase, 1);
  EXPECT_EQ(s->wholeWords, 1);
  EXPECT_EQ(s->searchDirection, 2);
  EXPECT_EQ(s->searchRect.x0, 5);
  EXPECT_EQ(s->searchRect.y0, 6);
  EXPECT_EQ(s->searchRect.x1, 700);
  EXPECT_EQ(s->searchRect.y1, 800);
}

TEST_F(TextPrefs, WeReadWhatCrudiniWritesAndConfigparserReadsWhatWeWrite) {
  TARVEX_REQUIRE_TOOL("crudini");
  crudiniSet(kTextPrefsToolKeys);
  plat_ProfileFlush();
  // Reload 0 is enough here, as this test has not read the groups before.
  textPrefsExpectToolValues(0);

  // Written back into a new file, then read by configparser and by us.
  ASSERT_EQ(std::remove(ini_.c_str()), 0);
  plat_ProfileFlush();
  // Despite its name, this call with a null record and 1 writes the record now held, so the values
  // read from crudini's file go into the new one.
  for (int32_t g : {CFG_GROUP_ASCIITEXT, CFG_GROUP_FONTXLAT, CFG_GROUP_TEXTSEARCH})
    ASSERT_EQ(CFG_SetDefaults(g, nullptr, 1), 0) << g;
  TARVEX_REQUIRE_TOOL(tarvex::test::kPython);
  std::vector<std::string> names;
  for (const ToolKey& k : kTextPrefsToolKeys) names.push_back(std::string(k.section) + "|" + k.key);
  std::vector<std::string> values = configparserValues(names);
  // An assertion that ends the test, because the loop below pairs the answers with the keys by
  // index.
  ASSERT_EQ(values.size(), std::size(kTextPrefsToolKeys));
  for (size_t i = 0; i < values.size(); ++i)
    EXPECT_EQ(values[i], kTextPrefsToolKeys[i].value) << kTextPrefsToolKeys[i].key;

  // Without the reset the last check could be answered from the records in memory, whatever the
  // file says.
  cfg_ResetState();
  QEL_SetINIFilename(ini_.c_str());
  plat_ProfileFlush();
  textPrefsExpectToolValues(0);
}

}  // namespace
