// Typed access: colours, rectangles, points, pens, measures, strings cut to
// their fields, whole sections, missing section and key texts.
#include "prefs_fixture.h"

#include <cstring>

#include "tarvex07.h"

namespace {

using Typed = PrefsTest;

// Ids of section "Session" and of keys of the preference name list.
constexpr uint32_t kSession = 2701;
// Also serves as the key for strings, measures and crop sizes below: the type comes from the
// function called, not from the key.
constexpr uint32_t kMergeDpi = 2811;
constexpr uint32_t kGridColour = 2863;   // "Object MER Colour"
constexpr uint32_t kRectKey = 2836;      // "Detail Window Rect"
// Passed as section or as key to reach the path where no name can be found.
constexpr uint32_t kNoText = 2999;       // an id without a text

TEST_F(Typed, ColoursReadAndWriteThreeNumbers) {
  setIni("[Session]\r\nObject MER Colour=255,0,0\r\n");
  EXPECT_EQ(CFG_GetIniColour(kSession, kGridColour, 7, nullptr), 0xFF0000u);
  EXPECT_EQ(CFG_PutIniColour(kSession, kGridColour, 0xFF0000u, nullptr), 0);
  EXPECT_EQ(value("Session", "Object MER Colour"), "255,0,0");
  setIni("[Session]\r\nObject MER Colour=300, 0 ,0\r\n");
  // Only the low byte of each part is kept: 300 is 0x12C, so red becomes 0x2C. Blanks around the
  // numbers do no harm.
  EXPECT_EQ(CFG_GetIniColour(kSession, kGridColour, 7, nullptr), 0x2C0000u);
  setIni("[Session]\r\nObject MER Colour=4\r\n");
  // A single number is taken as an index into the 16 colours, not as a red value.
  EXPECT_EQ(CFG_GetIniColour(kSession, kGridColour, 7, nullptr), EGF_XlatCOLOUR16toRGBCOLOUR(4));
  setIni("[Session]\r\nObject MER Colour=\r\n");
  // An empty value counts as missing and gives the default.
  EXPECT_EQ(CFG_GetIniColour(kSession, kGridColour, 7, nullptr), 7u);
}

TEST_F(Typed, RectanglesKeepTheFileOrder) {
  MplRect r{1, 2, 3, 4};  // x0 left, x1 right, y0 top, y1 bottom
  EXPECT_EQ(CFG_PutIniRect(kSession, kRectKey, &r, nullptr), 0);
  EXPECT_EQ(value("Session", "Detail Window Rect"), "1,3,2,4");
  MplRect back{}, def{9, 9, 9, 9};
  EXPECT_EQ(CFG_GetIniRect(kSession, kRectKey, &def, &back, nullptr), 0);
  EXPECT_EQ(back.x0, 1);
  EXPECT_EQ(back.x1, 2);
  EXPECT_EQ(back.y0, 3);
  EXPECT_EQ(back.y1, 4);
  // Three numbers do not make a rectangle. The default is taken whole, so x0 is 9 and not the 1
  // from the file.
  setIni("[Session]\r\nDetail Window Rect=1,2,3\r\n");
  CFG_GetIniRect(kSession, kRectKey, &def, &back, nullptr);
  EXPECT_EQ(back.x0, 9);
  EXPECT_EQ(back.y1, 9);
  MplPoint p{-5, 6}, q{};
  EXPECT_EQ(CFG_PutIniPoint(kSession, kRectKey, &p, nullptr), 0);
  EXPECT_EQ(value("Session", "Detail Window Rect"), "-5,6");
  // No default is passed here; the key is present and complete, so none is needed.
  CFG_GetIniPoint(kSession, kRectKey, nullptr, &q, nullptr);
  EXPECT_EQ(q.x, -5);
  EXPECT_EQ(q.y, 6);
}

TEST_F(Typed, ANullPenDeletesItsKey) {
  PrefPen pen{0x00FF00, 1, 0.5};
  EXPECT_EQ(CFG_PutIniPen(kSession, "Pen 1", &pen, nullptr), 0);
  EXPECT_NE(value("Session", "Pen 1"), "<missing>");
  // The default differs from the stored pen in every member, so a value taken from the wrong
  // source shows up.
  PrefPen back{}, def{0x123456, 3, 2.0};
  EXPECT_EQ(CFG_GetIniPen(kSession, "Pen 1", &def, &back, nullptr), 0);
  EXPECT_EQ(back.colour, 0x00FF00u);
  EXPECT_EQ(back.unit, 1u);
  EXPECT_DOUBLE_EQ(back.width, 0.5);
  EXPECT_EQ(CFG_PutIniPen(kSession, "Pen 1", nullptr, nullptr), 0);
  EXPECT_EQ(value("Session", "Pen 1"), "<missing>");
  CFG_GetIniPen(kSession, "Pen 1", &def, &back, nullptr);
  EXPECT_EQ(back.colour, 0x123456u);
  EXPECT_DOUBLE_EQ(back.width, 2.0);
  // The file order is width, unit, colour, unlike the members, which start with the colour. A lone
  // colour number is again an index into the 16 colours.
  setIni("[Session]\r\nPen 2=0.25 3 4\r\n");
  CFG_GetIniPen(kSession, "Pen 2", &def, &back, nullptr);
  EXPECT_EQ(back.unit, 3u);
  EXPECT_EQ(back.colour, EGF_XlatCOLOUR16toRGBCOLOUR(4));
}

TEST_F(Typed, MeasuresTakeAUnitCodeOrAUnitName) {
  Measurement def{1, 0.1}, m{};
  setIni("[Session]\r\nMerge DPI=2.5 3\r\n");
  EXPECT_EQ(CFG_GetIniMeasure(kSession, kMergeDpi, &def, &m, nullptr), 0);
  EXPECT_EQ(m.unit, 3u);
  EXPECT_DOUBLE_EQ(m.value, 2.5);
  setIni("[Session]\r\nMerge DPI=2.5 mm\r\n");
  CFG_GetIniMeasure(kSession, kMergeDpi, &def, &m, nullptr);
  EXPECT_EQ(m.unit, MPL_XlatSTRtoUNITS("mm"));
  // Without a unit the number is dropped as well: the result is the default 0.1 in unit 1, not 2.5
  // in unit 1.
  setIni("[Session]\r\nMerge DPI=2.5\r\n");
  CFG_GetIniMeasure(kSession, kMergeDpi, &def, &m, nullptr);
  EXPECT_EQ(m.unit, 1u);
  EXPECT_DOUBLE_EQ(m.value, 0.1);
  // A leading blank is allowed, but a leading zero makes the text no plain integer.
  EXPECT_EQ(CFG_IsPlainInteger(" 12"), 1);
  EXPECT_EQ(CFG_IsPlainInteger("012"), 0);
  EXPECT_EQ(CFG_ParseUnit("\t 7"), 7u);
}

TEST_F(Typed, StringsAreCutToTheirField) {
  setIni("[Session]\r\nMerge DPI=abcdefghij\r\n");
  // Five bytes hold four characters and the terminator. The call still answers 0, so the cut is
  // not reported.
  char field[5];
  EXPECT_EQ(CFG_GetIniString(kSession, kMergeDpi, "x", field, sizeof field, nullptr), 0);
  EXPECT_STREQ(field, "abcd");
  setIni("[Session]\r\nMerge DPI=\r\n");
  // The key is missing and the default is empty, which is answered with -1.
  EXPECT_EQ(CFG_GetIniString(kSession, 2810, "", field, sizeof field, nullptr), -1);
  // Values longer than the read limit are cut at 299 characters.
  setIni("[Session]\r\nMerge DPI=" + std::string(1000, 'v') + "\r\n");
  // Larger than the read limit, so the cut at 299 comes from the reading and not from this field.
  char big[1024];
  CFG_GetIniString(kSession, kMergeDpi, "", big, sizeof big, nullptr);
  EXPECT_EQ(std::strlen(big), 299u);
}

TEST_F(Typed, WindowsTextsReadAsUtf8) {
  // Byte 0xFC becomes the two bytes C3 BC, while text that is already UTF-8 is left alone. Byte
  // 0x81 has no character in Windows-1252 and becomes U+0081. In the last case the limit of 299
  // falls between the two bytes of the character, so 298 remain.
  struct Case {
    std::string file;      // bytes of the value in the file
    std::string expected;  // UTF-8
  } cases[] = {
      {"C:\\Zeichnungen\\M\xFCller", "C:\\Zeichnungen\\M\xC3\xBCller"},  // Windows-1252
      {"Gr\xC3\xB6\xC3\x9F" "e", "Gr\xC3\xB6\xC3\x9F" "e"},                  // UTF-8 stays
      {"\x80 \x84\x93\x81", "\xE2\x82\xAC \xE2\x80\x9E\xE2\x80\x9C\xC2\x81"},
      // A UTF-8 character that the read limit cuts is left out whole.
      {std::string(298, 'v') + "\xC3\xBC" + "tail", std::string(298, 'v')},
  };
  for (const Case& c : cases) {
    setIni("[Session]\r\nMerge DPI=" + c.file + "\r\n");
    char big[400];
    CFG_GetIniString(kSession, kMergeDpi, "", big, sizeof big, nullptr);
    EXPECT_EQ(std::string(big), c.expected) << c.file;
  }
  // A field too small for the converted text is cut between characters.
  setIni("[Session]\r\nMerge DPI=\xFC\xFC\xFC\r\n");
  // Three converted characters need six bytes and a terminator, one more than fits. Two characters
  // remain, and no half of the third.
  char field[6];
  CFG_GetIniString(kSession, kMergeDpi, "", field, sizeof field, nullptr);
  EXPECT_EQ(std::string(field), "\xC3\xBC\xC3\xBC");
}

// A value that does not start with a number gives 0, not the default, and 12xyz gives 12. The
// default is used only where the key is missing.
TEST_F(Typed, NumbersThatDoNotParse) {
  setIni("[Session]\r\nMerge DPI=abc\r\nMerge to raster DPI=12xyz\r\n");
  EXPECT_EQ(CFG_GetIniInt(kSession, kMergeDpi, 5, nullptr), 0);
  EXPECT_EQ(CFG_GetIniLong(kSession, kMergeDpi, 5, nullptr), 0);
  EXPECT_EQ(CFG_GetIniFloat(kSession, kMergeDpi, 5.0, nullptr), 0.0);
  EXPECT_EQ(CFG_GetIniInt(kSession, 2810, 5, nullptr), 12);
  EXPECT_EQ(CFG_GetIniLong(kSession, 2800, 5, nullptr), 5);  // missing key
}

TEST_F(Typed, MissingTextsAreLoggedAndTheDefaultStands) {
  setIni("[Session]\r\nMerge DPI=300\r\n");
  EXPECT_EQ(CFG_GetIniInt(kSession, kNoText, 42, nullptr), 42);
  EXPECT_NE(log().find("ID String für '2999' nicht in MSG gefunden"), std::string::npos);
  EXPECT_EQ(CFG_GetIniInt(kNoText, kMergeDpi, 43, nullptr), 43);
  EXPECT_NE(log().find("Sektion String für '2999' nicht in MSG gefunden"), std::string::npos);
  char s[8];
  EXPECT_EQ(CFG_GetIniString(kSession, kNoText, "d", s, sizeof s, nullptr), -1);
  EXPECT_STREQ(s, "d");
  // A write without a key name is refused with -1 and leaves the file's other values as they were.
  EXPECT_EQ(CFG_PutIniInt(kSession, kNoText, 1, nullptr), -1);
  EXPECT_EQ(value("Session", "Merge DPI"), "300");
}

TEST_F(Typed, WholeSections) {
  setIni("[Extra]\r\nA=1\r\nB=two\r\n");
  char buf[64];
  // The buffer holds names and values in turn, each ending in a zero: A at 0, 1 at 2, B at 4, two
  // at 6. A further zero at 10 ends the list. The answer 1 is not the number of keys, of which
  // there are two.
  EXPECT_EQ(CFG_GetIniSection("Extra", buf, sizeof buf, nullptr), 1);
  EXPECT_STREQ(buf, "A");
  EXPECT_STREQ(buf + 2, "1");
  EXPECT_STREQ(buf + 4, "B");
  EXPECT_STREQ(buf + 6, "two");
  EXPECT_EQ(buf[10], '\0');
  // One byte has room for the end mark alone, and the answer is still 1.
  char one[1] = {'x'};
  EXPECT_EQ(CFG_GetIniSection("Extra", one, 1, nullptr), 1);
  EXPECT_EQ(one[0], '\0');
  // The zero that the compiler adds to the literal follows the written one and forms the end mark
  // of the list.
  const char list[] = "C\0three\0D\0four\0";
  // The list replaces the section and is not merged into it, so the old key A disappears.
  EXPECT_EQ(CFG_PutIniSection("Extra", list, nullptr), 0);
  EXPECT_EQ(value("Extra", "A"), "<missing>");
  EXPECT_EQ(value("Extra", "D"), "four");
  // A null list removes the section together with its header, and the answer then differs from 0.
  EXPECT_NE(CFG_PutIniSection("Extra", nullptr, nullptr), 0);
  EXPECT_EQ(ini().find("[Extra]"), std::string::npos);
}

TEST_F(Typed, GenericG4Entries) {
  setIni("[File]\r\nGenericG4 0=1 2 3 4 5\r\nGenericG4 1=6,7,8,9\r\nGenericG4 2=1 2 3\r\n");
  GenericG4Entry def{{-1, 0, 0, 0, 0}}, e{};
  EXPECT_EQ(CFG_GetIniGenericG4(2700, 0, &def, &e, nullptr), 0);
  // The first two numbers change places: 1 2 3 4 5 is stored as 2, 1, then the rest. This is why a
  // second number of -1 matches the end mark that the default carries in values[0].
  EXPECT_EQ(e.values[0], 2);
  EXPECT_EQ(e.values[1], 1);
  EXPECT_EQ(e.values[4], 5);
  CFG_GetIniGenericG4(2700, 1, &def, &e, nullptr);
  EXPECT_EQ(e.values[0], 7);
  // The fifth number is optional and reads as 0, but with fewer than four numbers the default is
  // returned.
  EXPECT_EQ(e.values[4], 0);
  CFG_GetIniGenericG4(2700, 2, &def, &e, nullptr);
  EXPECT_EQ(e.values[0], -1);
}

TEST_F(Typed, FileSpecsAndCropSizes) {
  FileSpec spec{};
  std::strcpy(spec.directory, "/data/docs");
  std::strcpy(spec.name, "a.tif");
  EXPECT_EQ(CFG_PutIniFileSpec(kSession, "1", &spec, nullptr), 0);
  EXPECT_EQ(value("Session", "1"), "/data/docs,a.tif");
  FileSpec back{};
  // Set to a value that the file does not hold, to show that reading clears the volume.
  back.volume = 3;
  EXPECT_EQ(CFG_GetIniFileSpec(kSession, "1", nullptr, &back, nullptr), 0);
  EXPECT_STREQ(back.directory, "/data/docs");
  EXPECT_STREQ(back.name, "a.tif");
  EXPECT_EQ(back.volume, 0);
  CropSize crop{};
  std::strcpy(crop.name, "A4");
  crop.unit = 3;
  crop.x = 210;
  crop.y = 297;
  // The number is appended to the key's text, so this entry is stored under "Merge DPI2". A null
  // record further down deletes that key.
  EXPECT_EQ(CFG_PutIniCropSize(kSession, kMergeDpi, 2, &crop, nullptr), 0);
  CropSize cb{};
  EXPECT_EQ(CFG_GetIniCropSize(kSession, kMergeDpi, 2, nullptr, &cb, nullptr), 0);
  EXPECT_STREQ(cb.name, "A4");
  EXPECT_EQ(cb.unit, 3u);
  EXPECT_DOUBLE_EQ(cb.x, 210);
  EXPECT_DOUBLE_EQ(cb.y, 297);
  EXPECT_EQ(CFG_PutIniCropSize(kSession, kMergeDpi, 2, nullptr, nullptr), 0);
  EXPECT_EQ(value("Session", "Merge DPI2"), "<missing>");
}

}  // namespace
