// Scan, utility, palette, HP-GL, relative-unit and locale groups: built-in
// records from a missing file, the rules of each group (crop size order, pens
// kept out of the file, the scan group's lazy read), damaged values, dirty
// groups at close, and round trips with crudini and Python's configparser.
#include "prefs_fixture.h"

#include <cstring>

#include "tarvex07.h"

namespace {

using SmallGroups = PrefsTest;

// These helpers default to reload 0, unlike those of the print tests. The first fetch of the other
// groups still reads the file, while the scan group does so just when reload is 1. Tests that
// change the file after a first fetch have to pass 1.
ScanPrefs* scan(int32_t reload = 0) { return prefsGroup<ScanPrefs>(CFG_GROUP_SCAN, reload); }
UtilityPrefs* utility(int32_t reload = 0) { return prefsGroup<UtilityPrefs>(CFG_GROUP_UTILITY, reload); }
PalettePrefs* palette(int32_t reload = 0) { return prefsGroup<PalettePrefs>(CFG_GROUP_PALETTE, reload); }
HpglPrefs* hpgl(int32_t reload = 0) { return prefsGroup<HpglPrefs>(CFG_GROUP_HPGL, reload); }
RelativePrefs* relative(int32_t reload = 0) { return prefsGroup<RelativePrefs>(CFG_GROUP_RELATIVE, reload); }
UnitsPrefs* units(int32_t reload = 0) { return prefsGroup<UnitsPrefs>(CFG_GROUP_UNITS, reload); }

// An expected crop size. The units are those the reader gives for its names: 1 for inch, 2 for cm,
// 3 for mm.
struct Crop {
  const char* name;
  uint32_t unit;
  double x, y;
};
// The position in this table is the slot in the record and the number in the "Crop Size" key.
// Slots past the eleventh are expected to be empty.
constexpr Crop kBuiltinCrops[] = {
    {"A - SIZE", 1, 8.5, 11.0}, {"B - SIZE", 1, 11.0, 17.0}, {"C - SIZE", 1, 17.0, 22.0},
    {"D - SIZE", 1, 22.0, 34.0}, {"E - SIZE", 1, 34.0, 44.0}, {"A0", 2, 84.1, 118.9},
    {"A1", 2, 59.4, 84.1},      {"A2", 2, 42.0, 59.4},      {"A3", 2, 29.7, 42.0},
    {"A4", 2, 21.0, 29.7},      {"Legal", 1, 8.5, 14.0}};

// Red is the high byte, then green, then blue: 0x0000FF at index 1 is blue, and a file value of
// "255,0,0" reads as 0xFF0000.
constexpr uint32_t kPalette[16] = {0x000000, 0x0000FF, 0x00FFFF, 0xFF0000, 0xFFFF00, 0x00FF00,
                                   0xFF00FF, 0xC0C0C0, 0x000080, 0x008080, 0x800000, 0x808000,
                                   0x008000, 0x800080, 0x808080, 0xFFFFFF};
// The names change from digits to words at ten, so a key cannot be built from its index. The order
// has to match the palette above.
constexpr const char* kPaletteKeys[16] = {
    "Color 0", "Color 1", "Color 2",  "Color 3",   "Color 4",     "Color 5",        "Color 6",
    "Color 7", "Color 8", "Color 9",  "Color Ten", "Color Eleven", "Color Twelve", "Color Thirteen",
    "Color Fourteen", "Color Fifteen"};
// Pen n starts with the colour at (n-1) % 8: pen 9 is white again, and pen 256 takes index 7,
// 0xC0C0C0.
constexpr uint32_t kPenCycle[8] = {0xFFFFFF, 0xFF0000, 0x00FF00, 0xFFFF00,
                                   0x0000FF, 0xFF00FF, 0x00FFFF, 0xC0C0C0};

// A pen as the reader leaves it: its colour, width and unit pass the element
// engine's checks.
PrefPen checkedPen(uint32_t colour, uint32_t unit, double width) {
  Measurement m{};
  m.unit = unit;
  m.value = width;
  // The check works on the measurement in place, so unit and width must be taken from it
  // afterwards.
  EGF_ValidateMEAS(&m);
  return PrefPen{EGF_ValidateRGB(colour), m.unit, m.value};
}

// The number n is the one in the key name, one more than the array index, and serves the failure
// message alone.
void expectPen(const PrefPen& got, const PrefPen& want, int n) {
  EXPECT_EQ(got.colour, want.colour) << "pen " << n;
  EXPECT_EQ(got.unit, want.unit) << "pen " << n;
  EXPECT_DOUBLE_EQ(got.width, want.width) << "pen " << n;
}

void expectBuiltinCrops(const UtilityPrefs& u) {
  for (size_t i = 0; i < std::size(kBuiltinCrops); ++i) {
    EXPECT_STREQ(u.cropSizes[i].name, kBuiltinCrops[i].name) << i;
    EXPECT_EQ(u.cropSizes[i].unit, kBuiltinCrops[i].unit) << i;
    EXPECT_DOUBLE_EQ(u.cropSizes[i].x, kBuiltinCrops[i].x) << i;
    EXPECT_DOUBLE_EQ(u.cropSizes[i].y, kBuiltinCrops[i].y) << i;
  }
  // An unused slot has an empty name and unit 0. Leftovers of an earlier read would show up here.
  for (size_t i = std::size(kBuiltinCrops); i < CFG_CROP_SIZES; ++i) {
    EXPECT_STREQ(u.cropSizes[i].name, "") << i;
    EXPECT_EQ(u.cropSizes[i].unit, 0u) << i;
  }
  // The despeckle size is checked along with the crop sizes, so this helper fits just those files
  // whose "Despeckle size" is absent or 7.
  EXPECT_EQ(u.despeckleSize, 7);
}

// Pass checked as true when an INI file exists: the pens have then gone through the engine's
// checks even if the file names none of them. Without a file they are the raw built-in values.
void expectBuiltinHpgl(const HpglPrefs& h, bool checked) {
  for (int i = 0; i < CFG_HPGL_PENS; ++i) {
    PrefPen want = checked ? checkedPen(kPenCycle[i % 8], 1, 0.0) : PrefPen{kPenCycle[i % 8], 1, 0.0};
    expectPen(h.pens[i], want, i + 1);
  }
  EXPECT_EQ(h.resolution, 1016);
  EXPECT_EQ(h.portX1, -21072);
  EXPECT_EQ(h.portY1, -16472);
  EXPECT_EQ(h.portX2, 21072);
  EXPECT_EQ(h.portY2, 16472);
  EXPECT_EQ(h.inputScale, 1);
}

void expectBuiltinUnits(const UnitsPrefs& u) {
  EXPECT_EQ(u.units, 2);
  for (const CustomUnit& c : u.custom) {
    CustomUnit copy = c;
    EXPECT_STREQ(copy.name, "");
    // An unused custom unit is not all zero: its base unit is 3, millimetres, beside an empty name
    // and a factor of 0.
    EXPECT_EQ(copy.baseUnit, 3u);
    EXPECT_EQ(copy.factor, 0.0);
  }
}

TEST_F(SmallGroups, BuiltInRecordsFromAMissingFile) {
  ASSERT_FALSE(std::filesystem::exists(ini_));
  ScanPrefs* s = scan(1);
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->executionDir, "");
  EXPECT_STREQ(s->executionFile, "");
  ASSERT_NE(utility(), nullptr);
  expectBuiltinCrops(*utility());
  ASSERT_NE(palette(), nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(palette()->colours[i], kPalette[i]) << i;
  ASSERT_NE(hpgl(), nullptr);
  expectBuiltinHpgl(*hpgl(), false);  // no file: nothing read, nothing checked
  ASSERT_NE(relative(), nullptr);
  EXPECT_STREQ(relative()->unitsString, "Units");
  ASSERT_NE(units(), nullptr);
  expectBuiltinUnits(*units());
  // Fetching built-in records must not mark a group as changed, or closing the library could write
  // values nobody set.
  EXPECT_EQ(CFG_GetDirty(), 0u);
  // Every group hands out the same record at every call.
  EXPECT_EQ(utility(1), utility());
  EXPECT_EQ(hpgl(1), hpgl());
  EXPECT_EQ(units(1), units());
  // Reading must not create the file either.
  EXPECT_FALSE(std::filesystem::exists(ini_));
}

TEST_F(SmallGroups, BuiltInRecordsFromAFileWithoutTheirSections) {
  setIni("[Other]\r\nkept=1\r\n");
  expectBuiltinCrops(*utility());
  // The file exists but has no [HPGL] section, and that is enough for the pens to be checked,
  // unlike the case of the missing file.
  expectBuiltinHpgl(*hpgl(), true);
  EXPECT_STREQ(relative()->unitsString, "Units");
  expectBuiltinUnits(*units());
  EXPECT_STREQ(scan(1)->executionFile, "");
}

TEST_F(SmallGroups, ScanGroupReadsTheFileOnlyWhenAskedToReload) {
  setIni("[Scan]\r\nExecution Dir=/opt/scan\r\nExecution File=scanner.exe\r\n");
  ScanPrefs* s = scan(0);
  // The record still holds its built-in empty strings although the file already has both values.
  EXPECT_STREQ(s->executionDir, "");
  EXPECT_STREQ(s->executionFile, "");
  EXPECT_EQ(scan(1), s);
  // The values appear through the pointer fetched before the reload, because the record was filled
  // in place.
  EXPECT_STREQ(s->executionDir, "/opt/scan");
  EXPECT_STREQ(s->executionFile, "scanner.exe");
  // A later call without reload keeps what was read.
  EXPECT_STREQ(scan(0)->executionFile, "scanner.exe");
  // The group has no writer.
  EXPECT_EQ(CFG_SetDefaults(CFG_GROUP_SCAN, s, 1), -1);
  // The refusal is logged in German with the group number. The text is matched literally, so this
  // line depends on the wording and on the scan group being number 11.
  EXPECT_NE(log().find("Anfrage um unbekannte Konfigurationsgruppe 11 zu schreiben"), std::string::npos);
}

TEST_F(SmallGroups, ScanValuesAreCutToTheirFields) {
  std::string longDir(400, 'd');
  setIni("[Scan]\r\nExecution Dir=" + longDir + "\r\n");
  ScanPrefs* s = scan(1);
  // One byte of the field is left for the terminator, and the line below shows that the front part
  // of the value is what is kept.
  EXPECT_EQ(std::strlen(s->executionDir), sizeof s->executionDir - 1);
  EXPECT_EQ(std::string(s->executionDir), longDir.substr(0, sizeof s->executionDir - 1));
}

TEST_F(SmallGroups, CropSizesOfTheFileReplaceTheBuiltInOnes) {
  // A single named size under any key is enough to drop all eleven built-in ones. It also leaves
  // its own number: key 5 ends up in slot 0.
  setIni("[Utilities]\r\nCrop Size 5=Sheet, inch, 10.5, 12\r\n");
  UtilityPrefs* u = utility();
  EXPECT_STREQ(u->cropSizes[0].name, "Sheet");
  EXPECT_EQ(u->cropSizes[0].unit, 1u);
  EXPECT_DOUBLE_EQ(u->cropSizes[0].x, 10.5);
  EXPECT_DOUBLE_EQ(u->cropSizes[0].y, 12.0);
  for (int i = 1; i < CFG_CROP_SIZES; ++i) EXPECT_STREQ(u->cropSizes[i].name, "") << i;
  EXPECT_EQ(u->despeckleSize, 7);
}

TEST_F(SmallGroups, NamedCropSizesMoveToTheFrontInTheirOrder) {
  // The keys stand in the file as 19, 3, 11 and come out as 3, 11, 19, so the key number decides
  // the order and not the position in the file. The empty key 12 takes no slot.
  setIni(
      "[Utilities]\r\nCrop Size 19=Last, cm, 1, 2\r\nCrop Size 3=First, mm, 3, 4\r\n"
      "Crop Size 11=Middle, cm, 5, 6\r\nCrop Size 12=\r\nDespeckle size=3\r\n");
  UtilityPrefs* u = utility();
  const char* order[] = {"First", "Middle", "Last"};
  for (int i = 0; i < 3; ++i) EXPECT_STREQ(u->cropSizes[i].name, order[i]) << i;
  EXPECT_EQ(u->cropSizes[0].unit, 3u);
  // The value belongs to "Last", which moved from 19 to slot 2. The measurements must move
  // together with the name.
  EXPECT_DOUBLE_EQ(u->cropSizes[2].y, 2.0);
  for (int i = 3; i < CFG_CROP_SIZES; ++i) EXPECT_STREQ(u->cropSizes[i].name, "") << i;
  EXPECT_EQ(u->despeckleSize, 3);
}

TEST_F(SmallGroups, CropSizesWithMissingFieldsKeepEmptyDefaults) {
  std::string longName(40, 'n');
  // An empty field still counts as a field: in the second size the unit is blank and the 4 becomes
  // the width, not the unit. In the third an unknown unit name and texts that are not numbers give
  // 0, while the name is kept.
  setIni("[Utilities]\r\nCrop Size 0=Only name\r\nCrop Size 1=" + longName +
         ", , 4\r\nCrop Size 2=Odd, furlong, x, y\r\n");
  UtilityPrefs* u = utility();
  EXPECT_STREQ(u->cropSizes[0].name, "Only name");
  EXPECT_EQ(u->cropSizes[0].unit, 0u);
  EXPECT_EQ(u->cropSizes[0].x, 0.0);
  // The name is cut from 40 to 24 characters.
  EXPECT_EQ(std::string(u->cropSizes[1].name), longName.substr(0, 24));
  EXPECT_EQ(u->cropSizes[1].unit, 0u);
  EXPECT_DOUBLE_EQ(u->cropSizes[1].x, 4.0);
  EXPECT_EQ(u->cropSizes[1].y, 0.0);
  EXPECT_STREQ(u->cropSizes[2].name, "Odd");
  EXPECT_EQ(u->cropSizes[2].unit, 0u);
  EXPECT_EQ(u->cropSizes[2].x, 0.0);
  EXPECT_STREQ(u->cropSizes[3].name, "");
}

TEST_F(SmallGroups, WritingBuiltInCropSizesWritesElevenKeysAndRemovesTheRest) {
  std::string keys = "[Utilities]\r\n";
  for (int i = 0; i < CFG_CROP_SIZES; ++i) keys += "Crop Size " + std::to_string(i) + "=\r\n";
  setIni(keys);  // keys without names: the built-in sizes are used
  expectBuiltinCrops(*utility());
  // A null record means that the library's own record is written, and the last argument of 1 asks
  // for the write at once.
  ASSERT_EQ(CFG_SetDefaults(CFG_GROUP_UTILITY, nullptr, 1), 0);
  for (int i = 0; i < CFG_CROP_SIZES; ++i) {
    std::string key = "Crop Size " + std::to_string(i);
    // rfind from position 0 tests for a prefix. The value has to start with the size's name, and
    // the format of the numbers after it is not fixed here.
    if (i < 11) EXPECT_EQ(value("Utilities", key.c_str()).rfind(kBuiltinCrops[i].name, 0), 0u) << key;
    else EXPECT_EQ(value("Utilities", key.c_str()), "<missing>") << key;
  }
  EXPECT_EQ(value("Utilities", "Despeckle size"), "7");
  // Read back as written.
  cfg_ResetState();
  // The INI file has to be named again after the state is reset and before the next group is
  // fetched. That fetch then reads the file instead of returning the old record.
  QEL_SetINIFilename(ini_.c_str());
  plat_ProfileFlush();
  expectBuiltinCrops(*utility());
}

TEST_F(SmallGroups, HpglPensKeptOutOfTheFileWhenBuiltIn) {
  setIni("[Other]\r\n");
  HpglPrefs* h = hpgl();
  HpglPrefs record = *h;
  // The pens just read went through the engine's checks and may differ from the raw built-in ones.
  // They are replaced so that the writer sees exact built-in values except where the lines below
  // change them.
  for (int i = 0; i < CFG_HPGL_PENS; ++i) record.pens[i] = PrefPen{kPenCycle[i % 8], 1, 0.0};
  record.pens[8] = PrefPen{0xFFFFFF, 1, 0.0};  // pen 9 as built in
  // Pens 10, 11 and 256 each differ from the built-in pen in one property: width, unit or colour.
  // Any one difference must be enough for a key. Pen 10 has index 9, and 9 % 8 = 1 gives the red
  // used here.
  record.pens[9] = PrefPen{0xFF0000, 1, 0.01};  // pen 10 wider than built in
  record.pens[10] = PrefPen{0x00FF00, 2, 0.0};  // pen 11 in another unit
  record.pens[255] = PrefPen{0x123456, 1, 0.0};  // pen 256 in another colour
  ASSERT_EQ(CFG_SetDefaults(CFG_GROUP_HPGL, &record, 1), 0);
  EXPECT_EQ(value("HPGL", "Pen 9"), "<missing>");
  EXPECT_NE(value("HPGL", "Pen 10"), "<missing>");
  EXPECT_NE(value("HPGL", "Pen 11"), "<missing>");
  EXPECT_NE(value("HPGL", "Pen 256"), "<missing>");
  EXPECT_EQ(value("HPGL", "Pen 1"), "<missing>");
  EXPECT_EQ(value("HPGL", "Resolution"), "1016");
  EXPECT_EQ(value("HPGL", "PortX1"), "-21072");
  EXPECT_EQ(value("HPGL", "PortY2"), "16472");
  EXPECT_EQ(value("HPGL", "HPGL Input Scale"), "1");
  // An old key of a pen set back to its built-in value is removed.
  record.pens[9] = PrefPen{0xFF0000, 1, 0.0};
  ASSERT_EQ(CFG_SetDefaults(CFG_GROUP_HPGL, &record, 1), 0);
  EXPECT_EQ(value("HPGL", "Pen 10"), "<missing>");
  hpgl(1);
  // The pointer from the first fetch is used after the reload, since the record keeps its address.
  // Pens 11 and 256 come from their keys, pen 9 from the built-in cycle because it has none.
  expectPen(h->pens[10], checkedPen(0x00FF00, 2, 0.0), 11);
  expectPen(h->pens[255], checkedPen(0x123456, 1, 0.0), 256);
  expectPen(h->pens[8], checkedPen(0xFFFFFF, 1, 0.0), 9);
}

TEST_F(SmallGroups, HpglPenForms) {
  setIni(
      "[HPGL]\r\nPen 1=0.35 mm 10,20,30\r\nPen 2=0.5 2\r\nPen 3=0.25 inch 4\r\n"
      "Pen 4=0.7\r\nPen 5=1 m 1,2,3\r\nPen 6=0.1 cm 300,0,0\r\n"
      "Resolution=400\r\nPortX1=-100\r\nPortY1=-200\r\nPortX2=100\r\nPortY2=200\r\n"
      "HPGL Input Scale=2\r\n");
  HpglPrefs* h = hpgl();
  // The form is width, unit, colour: "10,20,30" becomes 0x0A141E and mm becomes unit 3.
  expectPen(h->pens[0], checkedPen(0x0A141E, 3, 0.35), 1);
  // The unit may also be given as a number, here 2.
  expectPen(h->pens[1], checkedPen(0xFF0000, 2, 0.5), 2);  // no colour: the built-in one
  // A single number in the colour's place is an index into the sixteen colours, which the engine
  // translates.
  expectPen(h->pens[2], checkedPen(EGF_XlatCOLOUR16toRGBCOLOUR(4), 1, 0.25), 3);
  // The width 0.7 is dropped too: the pen is expected with width 0, so an incomplete value is not
  // used in part.
  expectPen(h->pens[3], checkedPen(0xFFFF00, 1, 0.0), 4);  // one token: the built-in pen
  expectPen(h->pens[4], checkedPen(0x010203, 4, 1.0), 5);  // metres: the element check decides
  // 300 is 0x12C, and its low byte 0x2C is what remains.
  expectPen(h->pens[5], checkedPen(0x2C0000, 2, 0.1), 6);  // each number cut to 8 bits
  EXPECT_EQ(h->resolution, 400);
  EXPECT_EQ(h->portX1, -100);
  EXPECT_EQ(h->portY1, -200);
  EXPECT_EQ(h->portX2, 100);
  EXPECT_EQ(h->portY2, 200);
  EXPECT_EQ(h->inputScale, 2);
}

TEST_F(SmallGroups, HpglResolutionThatIsNotPositiveKeepsItsDefault) {
  struct Case {
    const char* text;
    int32_t expected;
  } cases[] = {{"0", 1016}, {"-40", 1016}, {"abc", 1016}, {"40", 40}, {"", 1016}};
  // The cases run one after the other on the same record. The empty value follows the valid 40 and
  // must still give 1016, so a reload falls back to the default and not to the last value read.
  for (const Case& c : cases) {
    setIni(std::string("[HPGL]\r\nResolution=") + c.text + "\r\n");
    EXPECT_EQ(hpgl(1)->resolution, c.expected) << c.text;
  }
}

TEST_F(SmallGroups, RelativeUnitsLabel) {
  setIni("[Relative]\r\nUnits String=Raster\r\n");
  RelativePrefs* r = relative();
  EXPECT_STREQ(r->unitsString, "Raster");
  setIni("[Relative]\r\n");
  // The section is there without its key, and the label returns to "Units" instead of staying
  // "Raster".
  EXPECT_STREQ(relative(1)->unitsString, "Units");
  std::string longLabel(60, 'L');
  setIni("[Relative]\r\nUnits String=" + longLabel + "\r\n");
  // The field has 40 bytes, so 39 characters and the terminator fit.
  EXPECT_EQ(std::string(relative(1)->unitsString), longLabel.substr(0, 39));
  // The pointer refers to the library's live record, which the null argument below then writes.
  // With no terminator in the field, the writer has to stop at its end, giving exactly 40
  // characters.
  std::memset(r->unitsString, 'x', sizeof r->unitsString);  // no terminator
  ASSERT_EQ(CFG_SetDefaults(CFG_GROUP_RELATIVE, nullptr, 1), 0);
  EXPECT_EQ(value("Relative", "Units String"), std::string(40, 'x'));
}

TEST_F(SmallGroups, LocaleUnits) {
  // A custom unit is a name, a factor and a base unit. The base unit may be a name such as mm or a
  // number, as the 4 in the second one.
  setIni("[Locale]\r\nUnits=3\r\nCustom1=Kette 2.5 mm\r\nCustom2=Rute 3.7 4\r\n");
  UnitsPrefs* u = units();
  EXPECT_EQ(u->units, 3);  // millimetres
  CustomUnit c1 = u->custom[0], c2 = u->custom[1], c3 = u->custom[2];
  EXPECT_STREQ(c1.name, "Kette");
  EXPECT_EQ(c1.baseUnit, 3u);
  EXPECT_DOUBLE_EQ(c1.factor, 2.5);
  EXPECT_STREQ(c2.name, "Rute");
  EXPECT_EQ(c2.baseUnit, 4u);
  EXPECT_DOUBLE_EQ(c2.factor, 3.7);
  EXPECT_STREQ(c3.name, "");
  EXPECT_EQ(c3.baseUnit, 3u);
  // The unit conversions of the environment layer see the custom units.
  EXPECT_STREQ(MPL_XlatUNITStoSTR(MPL_UNIT_CUSTOM1), "Kette");
  // The lookup ignores case: "rute" finds the unit stored as "Rute".
  EXPECT_EQ(MPL_XlatSTRtoUNITS("rute"), static_cast<uint32_t>(MPL_UNIT_CUSTOM2));
}

TEST_F(SmallGroups, DamagedLocaleValuesKeepTheirDefaults) {
  struct Case {
    const char* units;
    uint16_t expected;
  } cases[] = {{"abc", 2}, {"70000", 2}, {"-1", 2}, {"", 2}, {"5", 5}, {" 7", 7}, {"65535", 65535}};
  // Values outside 16 bits are refused, not wrapped: 70000 would become 4464 and -1 would become
  // 65535, yet both give the default 2. The largest value, 65535, is accepted when written as
  // such.
  for (const Case& c : cases) {
    setIni(std::string("[Locale]\r\nUnits=") + c.units +
           "\r\nCustom1=OnlyName\r\nCustom2=Two 2.0\r\nCustom3=\r\n");
    UnitsPrefs* u = units(1);
    EXPECT_EQ(u->units, c.expected) << c.units;
    // A custom unit without a factor or base unit is dropped as a whole, its name included,
    // whereas an incomplete crop size keeps its name.
    for (const CustomUnit& cu : u->custom) {
      CustomUnit copy = cu;
      EXPECT_STREQ(copy.name, "") << c.units;
      EXPECT_EQ(copy.baseUnit, 3u) << c.units;
    }
  }
}

TEST_F(SmallGroups, PaletteWrittenUnderItsSixteenKeys) {
  setIni("[Other]\r\n");
  PalettePrefs record = *palette();
  // The three parts of a colour differ, so swapped channels are noticed: index 10 gives 0x0A0B0C,
  // written as "10,11,12".
  for (int i = 0; i < 16; ++i) record.colours[i] = 0x010000u * i + 0x000100u * (i + 1) + (i + 2);
  ASSERT_EQ(CFG_SetDefaults(CFG_GROUP_PALETTE, &record, 1), 0);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(value("Color Palette", kPaletteKeys[i]),
              std::to_string(i) + "," + std::to_string(i + 1) + "," + std::to_string(i + 2));
  cfg_ResetState();
  QEL_SetINIFilename(ini_.c_str());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(palette()->colours[i], record.colours[i]) << i;
}

TEST_F(SmallGroups, DamagedColoursAndNumbers) {
  setIni(
      "[Color Palette]\r\nColor 0=\r\nColor 1=255,0,0\r\nColor 2=300,0,0\r\n"
      "[Utilities]\r\nCrop Size 0=X, cm, 1, 1\r\nDespeckle size=\r\n");
  // An empty value, like the missing key of colour 3 below, leaves the built-in colour in place. A
  // number above 255 is not refused but loses its high bits.
  EXPECT_EQ(palette()->colours[0], kPalette[0]);
  EXPECT_EQ(palette()->colours[1], 0xFF0000u);
  EXPECT_EQ(palette()->colours[2], 0x2C0000u);
  EXPECT_EQ(palette()->colours[3], kPalette[3]);
  EXPECT_EQ(utility()->despeckleSize, 7);
}

TEST_F(SmallGroups, DirtyGroupsAtClose) {
  setIni("[Other]\r\n");
  struct Case {
    int32_t group;
    uint32_t bit;
    const char* section;
    // Tells whether closing the library writes this group when it is dirty. HP-GL and locale
    // changes are not written at close and need an explicit write.
    bool writtenAtClose;
  } cases[] = {{CFG_GROUP_RELATIVE, CFG_DIRTY_RELATIVE, "Relative", true},
               {CFG_GROUP_HPGL, CFG_DIRTY_HPGL, "HPGL", false},
               {CFG_GROUP_UTILITY, CFG_DIRTY_UTILITY, "Utilities", true},
               {CFG_GROUP_PALETTE, CFG_DIRTY_PALETTE, "Color Palette", true},
               {CFG_GROUP_UNITS, CFG_DIRTY_UNITS, "Locale", false}};
  for (const Case& c : cases) {
    // With 0 as the last argument the group is marked as changed and nothing goes to the file yet,
    // which the search for [Relative] below confirms.
    ASSERT_EQ(CFG_SetDefaults(c.group, nullptr, 0), 0) << c.section;
    EXPECT_NE(CFG_GetDirty() & c.bit, 0u) << c.section;
  }
  EXPECT_EQ(ini().find("[Relative]"), std::string::npos);
  ASSERT_EQ(CFG_CloseLib(), 0);
  std::string text = ini();
  for (const Case& c : cases) {
    bool written = text.find(std::string("[") + c.section + "]") != std::string::npos;
    EXPECT_EQ(written, c.writtenAtClose) << c.section;
    // A group written at close loses its dirty bit. One that is not written keeps it, so the flag
    // still tells that the file is behind.
    EXPECT_EQ((CFG_GetDirty() & c.bit) != 0, !c.writtenAtClose) << c.section;
  }
  // Reading a group clears its dirty bit.
  units(1);
  EXPECT_EQ(CFG_GetDirty() & CFG_DIRTY_UNITS, 0u);
}

TEST_F(SmallGroups, RecordCopiedInAndWrittenLater) {
  setIni("[Other]\r\n");
  UnitsPrefs record = *units();
  record.units = 5;
  CustomUnit cu{};
  std::strcpy(cu.name, "Elle");
  cu.baseUnit = 2;
  cu.factor = 55.0;
  record.custom[2] = cu;
  ASSERT_EQ(CFG_SetDefaults(CFG_GROUP_UNITS, &record, 0), 0);
  // The copied record is visible in memory at once, while the file has no key until the second
  // call asks for the write.
  EXPECT_EQ(units()->units, 5);
  EXPECT_EQ(value("Locale", "Units"), "<missing>");
  ASSERT_EQ(CFG_SetDefaults(CFG_GROUP_UNITS, nullptr, 1), 0);
  EXPECT_EQ(value("Locale", "Units"), "5");
  // An unnamed custom unit is written as an empty key. Built-in pens and empty crop sizes, by
  // contrast, have no key at all.
  EXPECT_EQ(value("Locale", "Custom1"), "");
  EXPECT_EQ(value("Locale", "Custom3").rfind("Elle ", 0), 0u);
  cfg_ResetState();
  QEL_SetINIFilename(ini_.c_str());
  CustomUnit back = units()->custom[2];
  EXPECT_STREQ(back.name, "Elle");
  EXPECT_EQ(back.baseUnit, 2u);
  EXPECT_DOUBLE_EQ(back.factor, 55.0);
}

// Every key of the six groups, set by crudini to a value other than its
// built-in one.
using ToolKey = IniValue;
// expectToolValues repeats these values in their parsed form, so a change here needs the same
// change there.
constexpr ToolKey kToolKeys[] = {
    {"Scan", "Execution Dir", "/opt/scanner"},
    {"Scan", "Execution File", "twainscan"},
    {"Utilities", "Crop Size 0", "Plan, cm, 50.5, 70.25"},
    {"Utilities", "Crop Size 1", "Letter, in, 8.5, 11"},
    {"Utilities", "Despeckle size", "4"},
    {"Color Palette", "Color 0", "1,2,3"},
    {"Color Palette", "Color Ten", "10,20,30"},
    {"Color Palette", "Color Fifteen", "250,251,252"},
    {"HPGL", "Pen 1", "0.35 mm 10,20,30"},
    {"HPGL", "Pen 200", "0.5 cm 1,1,1"},
    {"HPGL", "Resolution", "400"},
    {"HPGL", "PortX1", "-1000"},
    {"HPGL", "PortY1", "-2000"},
    {"HPGL", "PortX2", "1000"},
    {"HPGL", "PortY2", "2000"},
    {"HPGL", "HPGL Input Scale", "3"},
    {"Relative", "Units String", "Raster units"},
    {"Locale", "Units", "3"},
    {"Locale", "Custom1", "Kette 2.5 mm"},
    {"Locale", "Custom2", "Rute 3.75 cm"},
    {"Locale", "Custom3", "Elle 55 cm"},
};

void expectToolValues(int32_t reload) {
  // The scan group is fetched with 1 whatever the caller passes, because without a reload it would
  // not read the file at all.
  ScanPrefs* s = scan(1);
  EXPECT_STREQ(s->executionDir, "/opt/scanner");
  EXPECT_STREQ(s->executionFile, "twainscan");
  UtilityPrefs* u = utility(reload);
  EXPECT_STREQ(u->cropSizes[0].name, "Plan");
  EXPECT_EQ(u->cropSizes[0].unit, 2u);
  EXPECT_DOUBLE_EQ(u->cropSizes[0].x, 50.5);
  EXPECT_DOUBLE_EQ(u->cropSizes[0].y, 70.25);
  EXPECT_STREQ(u->cropSizes[1].name, "Letter");
  EXPECT_EQ(u->cropSizes[1].unit, 1u);
  EXPECT_DOUBLE_EQ(u->cropSizes[1].y, 11.0);
  // The two sizes in the file replace the built-in list, so the third slot is empty and not "C -
  // SIZE".
  EXPECT_STREQ(u->cropSizes[2].name, "");
  EXPECT_EQ(u->despeckleSize, 4);
  PalettePrefs* p = palette(reload);
  EXPECT_EQ(p->colours[0], 0x010203u);
  EXPECT_EQ(p->colours[10], 0x0A141Eu);
  EXPECT_EQ(p->colours[15], 0xFAFBFCu);
  // Palette entries without a key keep their built-in colour one by one, unlike the crop sizes,
  // which are replaced as a list.
  EXPECT_EQ(p->colours[5], kPalette[5]);
  HpglPrefs* h = hpgl(reload);
  expectPen(h->pens[0], checkedPen(0x0A141E, 3, 0.35), 1);
  expectPen(h->pens[199], checkedPen(0x010101, 2, 0.5), 200);
  expectPen(h->pens[1], checkedPen(0xFF0000, 1, 0.0), 2);
  EXPECT_EQ(h->resolution, 400);
  EXPECT_EQ(h->portX1, -1000);
  EXPECT_EQ(h->portY1, -2000);
  EXPECT_EQ(h->portX2, 1000);
  EXPECT_EQ(h->portY2, 2000);
  EXPECT_EQ(h->inputScale, 3);
  EXPECT_STREQ(relative(reload)->unitsString, "Raster units");
  UnitsPrefs* l = units(reload);
  EXPECT_EQ(l->units, 3);
  const char* names[] = {"Kette", "Rute", "Elle"};
  const uint32_t bases[] = {3, 2, 2};
  const double factors[] = {2.5, 3.75, 55.0};
  for (int i = 0; i < 3; ++i) {
    CustomUnit c = l->custom[i];
    EXPECT_STREQ(c.name, names[i]);
    EXPECT_EQ(c.baseUnit, bases[i]);
    EXPECT_DOUBLE_EQ(c.factor, factors[i]);
  }
}

TEST_F(SmallGroups, WeReadWhatCrudiniWritesAndConfigparserReadsWhatWeWrite) {
  TARVEX_REQUIRE_TOOL("crudini");
  crudiniSet(kToolKeys);
  plat_ProfileFlush();
  expectToolValues(0);

  // Written back into a new file, then read by configparser and by us.
  ASSERT_EQ(std::remove(ini_.c_str()), 0);
  // The old contents must be forgotten after the file is removed, so that the new file holds just
  // what the writers put there.
  plat_ProfileFlush();
  // The records filled by the first check are still in memory and are written from there. The scan
  // group is left out because it has no writer.
  for (int32_t g : {CFG_GROUP_UTILITY, CFG_GROUP_PALETTE, CFG_GROUP_HPGL, CFG_GROUP_RELATIVE,
                    CFG_GROUP_UNITS})
    ASSERT_EQ(CFG_SetDefaults(g, nullptr, 1), 0) << g;
  TARVEX_REQUIRE_TOOL(tarvex::test::kPython);
  std::vector<std::string> names;
  // The names follow the order of the table without its scan keys, and two keys expected to be
  // missing come last. The comparison below relies on this order to pair the values.
  for (const ToolKey& k : kToolKeys)
    if (std::strcmp(k.section, "Scan") != 0) names.push_back(std::string(k.section) + "|" + k.key);
  names.push_back("Utilities|Crop Size 2");
  names.push_back("HPGL|Pen 2");
  std::vector<std::string> values = configparserValues(names);
  ASSERT_EQ(values.size(), names.size());

  // Values of the numeric forms compare as numbers, since the writer fixes
  // their precision; the text forms compare as text.
  auto numbersOf = [](const std::string& text) {
    std::vector<std::string> out;
    std::string cur;
    for (char ch : text + " ") {
      if (ch == ' ' || ch == ',') {
        if (!cur.empty()) out.push_back(cur);
        cur.clear();
      } else {
        cur += ch;
      }
    }
    return out;
  };
  auto same = [&](const std::string& a, const std::string& b) {
    std::vector<std::string> x = numbersOf(a), y = numbersOf(b);
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
      char* e1 = nullptr;
      char* e2 = nullptr;
      double d1 = std::strtod(x[i].c_str(), &e1), d2 = std::strtod(y[i].c_str(), &e2);
      // A part is a number when strtod stops at its terminator. Then 50.5 equals 50.500000; other
      // parts, such as names and units, must match exactly, and a number never matches a text.
      bool n1 = *e1 == '\0', n2 = *e2 == '\0';
      if (n1 != n2) return false;
      if (n1 ? d1 != d2 : x[i] != y[i]) return false;
    }
    return true;
  };
  // The index moves on just for keys that were asked for, so the scan keys have to be skipped here
  // as they were when the names were collected.
  size_t i = 0;
  for (const ToolKey& k : kToolKeys) {
    if (std::strcmp(k.section, "Scan") == 0) continue;
    std::string want = k.value;
    if (std::strcmp(k.section, "HPGL") == 0 && std::strncmp(k.key, "Pen", 3) == 0) {
      // The pen colour is what the element engine's check left of it.
      std::string head = want.substr(0, want.rfind(' '));
      // The colour is chosen by key because the table has just two pens, "Pen 1" and "Pen 200".
      // Another pen in the table would need its own colour here.
      uint32_t c = std::strcmp(k.key, "Pen 1") == 0 ? EGF_ValidateRGB(0x0A141E) : EGF_ValidateRGB(0x010101);
      want = head + " " + std::to_string((c >> 16) & 0xFF) + "," + std::to_string((c >> 8) & 0xFF) +
             "," + std::to_string(c & 0xFF);
    }
    EXPECT_TRUE(same(values[i], want)) << k.key << ": " << values[i] << " / " << want;
    ++i;
  }
  EXPECT_EQ(values[i++], "<missing>");  // the third crop size is empty
  // If the engine's check alters red, the pen in memory is no longer the built-in one and gets a
  // key of its own. Its absence can be expected just when the check leaves red as it is.
  if (EGF_ValidateRGB(0xFF0000) == 0xFF0000) {
    EXPECT_EQ(values[i], "<missing>");  // pen 2 as built in
  }
  // And we read it back the same.
  cfg_ResetState();
  QEL_SetINIFilename(ini_.c_str());
  plat_ProfileFlush();
  // The copy is taken before crudini adds to the file, so it holds what the library wrote and
  // nothing else.
  std::filesystem::copy_file(ini_, ini_ + ".ours");
  // The new file has no scan section, yet the final check expects its values, so crudini puts
  // those keys back.
  for (const ToolKey& k : kToolKeys) {
    if (std::strcmp(k.section, "Scan") == 0) {
      ASSERT_NE(run({"crudini", "--set", ini_, k.section, k.key, k.value}), "<failed>");
    }
  }
  plat_ProfileFlush();
  // No reload is needed: the state was reset above, so the first fetch of each group reads the
  // file.
  expectToolValues(0);
}

}  // namespace
