// Attribute codes: names of codes and codes of names, colours for drawing,
// and the checks of preference values. Unknown codes are logged.
#include <cstring>
#include <string>

#include "element_fixture.h"
#include "tarvex02.h"
#include "tarvex_test.h"

using namespace tarvex::test;

namespace {

// Runs the code with logging to TARVEX.LOG in a private directory and
// answers what was logged.
template <typename F>
std::string logged(F&& f) {
  // Declared first and so destroyed last: the current directory and the user folder are put back
  // before the directory is removed.
  TempDir dir("tarvex-egf");
  std::string log;
  {
    CurrentDir cwd(dir.path());
    UserFolder user(dir.path());  // the log lies there
    msg_ResetState();
    EXPECT_EQ(MSG_Login("start.log", 4), 0);
    f();
    // Logging out comes before reading, so the log is finished. The read has to stay inside this
    // block because the file name is relative to the current directory.
    MSG_Logout();
    log = readFile("TARVEX.LOG");
    msg_ResetState();
  }
  return log;
}

}  // namespace

TEST(AttributeCodes, ColourNames) {
  // Red is the high byte: 0x12, 0x34 and 0x56 are 18, 52 and 86.
  EXPECT_STREQ(EGF_XlatCOLOURtoSTR(0x123456), "18,52,86");
  EXPECT_EQ(EGF_XlatSTRtoCOLOUR("18,52,86"), 0x123456u);
  EXPECT_EQ(EGF_XlatSTRtoCOLOUR("rot"), 0xFF0000u);
  EXPECT_EQ(EGF_XlatSTRtoCOLOUR("DUNKEL GRÜN"), 0x008000u);
  // Numbers fill red, green and blue in turn and missing ones count as 0, so a lone 7 is red 7, or
  // 7 * 65536.
  EXPECT_EQ(EGF_XlatSTRtoCOLOUR("7"), 7u * 65536u);
  EXPECT_EQ(EGF_XlatSTRtoCOLOUR("1,2"), 0x010200u);
  // The text is read from a copy: a constant string can be given.
  static const char kConst[] = "1,2,3";
  EXPECT_EQ(EGF_XlatSTRtoCOLOUR(kConst), 0x010203u);
  EXPECT_STREQ(kConst, "1,2,3");
  std::string log;
  // 0x1000000 is the first value beyond 24 bits; the log names it in decimal as 16777216.
  log = logged([] { EXPECT_STREQ(EGF_XlatCOLOURtoSTR(0x1000000), "unbekannt"); });
  EXPECT_NE(log.find("Konvertierung eines unbekannten Typs 16777216"), std::string::npos) << log;
  // Every palette name reads back to its colour and index.
  for (int32_t i = 0; i < 16; ++i) {
    const uint32_t value = EGF_XlatCOLOUR16toRGBCOLOUR(i);
    const std::string name = EGF_XlatCOLOURtoSTR(value);
    EXPECT_EQ(EGF_XlatSTRtoCOLOUR(name.c_str()), value) << name;
    EXPECT_EQ(std::string(EGF_XlatCOLOUR16toSTR(i)), name);
    EXPECT_EQ(EGF_XlatSTRtoCOLOUR16(name.c_str()), i) << name;
  }
  // Indices outside the palette are not clipped: 254 has a value of its own and 77 comes back
  // unchanged.
  EXPECT_EQ(EGF_XlatCOLOUR16toRGBCOLOUR(254), 0x8000000u);
  EXPECT_EQ(EGF_XlatCOLOUR16toRGBCOLOUR(77), 77u);
  // An unknown name gives 0, which is also a valid index, so the caller cannot tell the two apart.
  EXPECT_EQ(EGF_XlatSTRtoCOLOUR16("xyz"), 0);
}

TEST(AttributeCodes, NameTablesRoundTrip) {
  struct Table {
    const char* (*name)(int32_t);
    int32_t (*code)(const char*);
    std::vector<int32_t> codes;
  };
  const Table tables[] = {{EGF_XlatFSTYLEtoSTR, EGF_XlatSTRtoFSTYLE, {0, 1, 2, 3, 4}},
                          {EGF_XlatROPtoSTR, EGF_XlatSTRtoROP, {0, 1}},
                          {EGF_XlatCAPSTYLEtoSTR, EGF_XlatSTRtoCAPSTYLE, {0, 1}},
                          {EGF_XlatJOINSTYLEtoSTR, EGF_XlatSTRtoJOINSTYLE, {0, 1}},
                          {EGF_XlatFILLMODEtoSTR, EGF_XlatSTRtoFILLMODE, {0, 1}},
                          {EGF_XlatJUSTtoSTR, EGF_XlatSTRtoJUST, {0, 1, 2}},
                          {EGF_XlatDIMSTYLEtoSTR, EGF_XlatSTRtoDIMSTYLE, {0, 1, 2}}};
  for (const Table& t : tables) {
    for (int32_t c : t.codes) {
      // The name is copied, so the comparison does not depend on what later calls do with the
      // returned text.
      const std::string name = t.name(c);
      EXPECT_FALSE(name.empty());
      EXPECT_EQ(t.code(name.c_str()), c) << name;
    }
    // Unknown and null names both fall back to code 0, which is a real code in each of these
    // tables.
    EXPECT_EQ(t.code("xyz"), 0);
    EXPECT_EQ(t.code(nullptr), 0);
    const std::string log = logged([&] { EXPECT_STREQ(t.name(99), "unbekannt"); });
    EXPECT_NE(log.find("Typs 99"), std::string::npos);
  }
  EXPECT_STREQ(EGF_XlatFSTYLEtoSTR(2), "Löschen");
  // Area-tool shapes: "Symbol" names 24 first; unknown gives 3.
  for (int32_t c : {3, 6, 9, 14}) EXPECT_EQ(EGF_XlatSTRtoOBJTYPE(EGF_XlatOBJTYPEtoSTR(c)), c);
  // 24 is left out of the round trip above because its name is checked here in one direction only.
  EXPECT_EQ(EGF_XlatSTRtoOBJTYPE("Symbol"), 24);
  EXPECT_EQ(EGF_XlatSTRtoOBJTYPE("xyz"), 3);
}

TEST(AttributeCodes, ElementTypeNames) {
  struct Case {
    int32_t type;
    uint32_t msg;
    bool logs;
  };
  // 1478 is the message for types without a name of their own. Types 15, 26 and 128 are logged as
  // unknown, while 40 gets the same message without a log entry.
  const Case cases[] = {{0, 1496, false},  {1, 1512, false},  {10, 1505, false}, {25, 1505, false},
                        {26, 1478, true},  {40, 1478, false}, {69, 1514, false}, {72, 1521, false},
                        {88, 1516, false}, {102, 1508, false}, {15, 1478, true}, {128, 1478, true}};
  for (const Case& c : cases) {
    uint32_t msg = 0;
    const std::string log = logged([&] { msg = EGF_XlatOBJTYPEtoSTRID(c.type); });
    EXPECT_EQ(msg, c.msg) << c.type;
    EXPECT_EQ(log.find("1481") != std::string::npos || log.find("Konvertierung") != std::string::npos, c.logs)
        << c.type;
  }
  EXPECT_STREQ(EGF_XlatOBJTYPEtoSTR(5), "Linie");
}

TEST(AttributeCodes, Typefaces) {
  // 0x81 is bold (0x01) with italic (0x80). Each word brings a blank after it, so the text ends
  // with one; only the full list below ends without.
  EXPECT_EQ(std::string(EGF_XlatTYPEFACEtoSTR(0x81)), "Fett Kursiv ");
  EXPECT_EQ(std::string(EGF_XlatTYPEFACEtoSTR(0)), "");
  EXPECT_EQ(std::string(EGF_XlatTYPEFACEtoSTR(0xE3)), "Fett Dünn Kursiv Unterstrichen Durchgestrichen");
  static const char kBoldThin[] = "Fett Dünn";
  // Bold and thin exclude each other when read back: bold wins and the result is 1, not 3.
  EXPECT_EQ(EGF_XlatSTRtoTYPEFACE(kBoldThin), 1u);
  // Case and repeated blanks do not matter.
  EXPECT_EQ(EGF_XlatSTRtoTYPEFACE("kursiv  unterstrichen durchgestrichen"), 0xE0u);
  EXPECT_EQ(EGF_XlatSTRtoTYPEFACE(""), 0u);
  EXPECT_EQ(EGF_XlatSTRtoTYPEFACE(EGF_XlatTYPEFACEtoSTR(0xE1)), 0xE1u);
  struct Gui {
    uint32_t flags;
    int32_t weight, italic, underline, strike;
  };
  // Flags 3 hold both bold and thin, and bold wins here too with weight 900. Without either, the
  // weight is 400.
  const Gui gui[] = {{0, 400, 0, 0, 0}, {1, 900, 0, 0, 0}, {2, 100, 0, 0, 0}, {3, 900, 0, 0, 0}, {0xE0, 400, 1, 1, 1}};
  for (const Gui& g : gui) {
    EXPECT_EQ(EGF_XlatTFACEtoGUI_WGT(g.flags), g.weight);
    EXPECT_EQ(EGF_XlatTFACEtoGUI_FACE(g.flags), g.italic);
    EXPECT_EQ(EGF_XlatTFACEtoGUI_ULN(g.flags), g.underline);
    EXPECT_EQ(EGF_XlatTFACEtoGUI_STRK(g.flags), g.strike);
  }
}

TEST(AttributeCodes, Tenths) {
  struct Case {
    const char* text;
    int32_t tenths;
  };
  // At most one decimal is taken: 7.5 gives 75 and 7.55 is refused. Blanks are skipped even after
  // the point. Refused texts, negative numbers and numbers too large all give 0, the same as a
  // real 0.
  const Case cases[] = {{" 7", 70},  {"7.5", 75},  {"7.55", 0}, {"7a", 0},     {"12.5", 125}, {"0", 0},
                        {"7 ", 70},  {"7. 5", 75}, {"7.", 70},  {"", 0},       {"-3", 0},     {"7.x", 0},
                        {"99999999999", 0}};
  for (const Case& c : cases) EXPECT_EQ(EGF_XlatSTRtoTENTHS(c.text), c.tenths) << "'" << c.text << "'";
  EXPECT_EQ(EGF_XlatSTRtoTENTHS(nullptr), 0);
}

TEST(AttributeCodes, ColoursForDrawing) {
  // The bytes are turned round, so red moves to the low byte, and 0x02 is put in the high byte.
  // Plain black and white are swapped instead and carry no 0x02.
  EXPECT_EQ(EGF_XlatCOLOURtoGUI(0xFF0000, nullptr), 0x020000FFu);
  EXPECT_EQ(EGF_XlatCOLOURtoGUI(0, nullptr), 0xFFFFFFu);
  EXPECT_EQ(EGF_XlatCOLOURtoGUI(0xFFFFFF, nullptr), 0u);
  DisplayBlock d{};
  struct Case {
    int32_t mode;
    uint32_t colour;
    uint32_t gui;
  };
  // Bit 1 of the mode keeps colours; without it the result is only black or white. 4096 and 16384
  // each invert, and together, as 20480, they cancel out. With 4097 black and white are no longer
  // swapped, so 0 stays black with the 0x02 mark.
  const Case cases[] = {{0, 0x123456, 0},           {0, 0, 0xFFFFFF},         {8192, 5, 0},
                        {20480, 0xFFFFFF, 0},       {4096, 0, 0},             {4096, 0x123456, 0xFFFFFF},
                        {16384, 7, 0xFFFFFF},       {4097, 0, 0x02000000},    {4097, 0xFFFFFF, 0x02FFFFFF},
                        {4097, 0x123456, 0x02563412}, {1, 0x123456, 0x02563412}, {1, 0, 0xFFFFFF}};
  for (const Case& c : cases) {
    d.dspDisplayMode = c.mode;
    EXPECT_EQ(EGF_XlatCOLOURtoGUI(c.colour, &d), c.gui) << c.mode << " " << std::hex << c.colour;
  }
  // The override replaces every colour but the background.
  int32_t on = 1;
  d.dspDisplayMode = 1;
  d.dspColourFlag = &on;
  // The override is a palette index: 3 is red, so 0x123456 is drawn as red while the background
  // colour 0 still gives white.
  d.dspRasterColour = 3;
  EXPECT_EQ(EGF_XlatCOLOURtoGUI(0x123456, &d), 0x020000FFu);
  EXPECT_EQ(EGF_XlatCOLOURtoGUI(0, &d), 0xFFFFFFu);
  // Index 254 switches the override off: the colour's own value comes through although the flag is
  // still on.
  d.dspRasterColour = 254;
  EXPECT_EQ(EGF_XlatCOLOURtoGUI(0x123456, &d), 0x02563412u);
  d.dspColourFlag = nullptr;
  // Palette indices.
  EXPECT_EQ(EGF_XlatCOLOUR16toGUI(3, nullptr), 0x0000FFu);
  EXPECT_EQ(EGF_XlatCOLOUR16toGUI(0, nullptr), 0xFFFFFFu);
  EXPECT_EQ(EGF_XlatCOLOUR16toGUI(15, nullptr), 0u);
  // 16 is one past the last palette index and gives 0.
  EXPECT_EQ(EGF_XlatCOLOUR16toGUI(16, nullptr), 0u);
  // Inverted, the two ends of the palette change places: 0 gives black and 15 gives white.
  d.dspDisplayMode = 4097;
  EXPECT_EQ(EGF_XlatCOLOUR16toGUI(0, &d), 0u);
  EXPECT_EQ(EGF_XlatCOLOUR16toGUI(15, &d), 0xFFFFFFu);
  d.dspDisplayMode = 0;
  EXPECT_EQ(EGF_XlatCOLOUR16toGUI(9, &d), 0u);
}

TEST(AttributeCodes, DrawingCodes) {
  struct Case {
    int32_t code, lstyle, fstyle, just;
  };
  // Each kind has its own fallback for unknown codes: line style and justification give 0, fill
  // style gives 1. Code 253 is special for the line style only, which gives 5.
  const Case cases[] = {{0, 0, 1, 0}, {1, 1, 0, 1}, {2, 2, 0, 2}, {3, 0, 0, 0}, {4, 0, 1, 0}, {5, 0, 1, 0}, {253, 5, 1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(EGF_XlatLSTYLEtoGUI(c.code), c.lstyle) << c.code;
    EXPECT_EQ(EGF_XlatFSTYLEtoGUI(c.code), c.fstyle) << c.code;
    EXPECT_EQ(EGF_XlatJUSTtoGUI(c.code), c.just) << c.code;
    EXPECT_EQ(EGF_XlatCAPSTYLEtoGUI(c.code), 0);
  }
  EXPECT_EQ(EGF_XlatROPtoGUI(0xFFFFFF, 0), 13);
  // For codes 1 and 2 the first argument decides the result: 9 or 15 for code 1 and 10 or 7 for
  // code 2, with 0xFFFFFF or 0. The unknown code 9 falls back to 13, like code 0.
  EXPECT_EQ(EGF_XlatROPtoGUI(0xFFFFFF, 1), 9);
  EXPECT_EQ(EGF_XlatROPtoGUI(0, 1), 15);
  EXPECT_EQ(EGF_XlatROPtoGUI(0xFFFFFF, 2), 10);
  EXPECT_EQ(EGF_XlatROPtoGUI(0, 2), 7);
  EXPECT_EQ(EGF_XlatROPtoGUI(0, 9), 13);
}

TEST(AttributeCodes, Validation) {
  struct Case {
    int32_t (*check)(int32_t);
    std::vector<std::pair<int32_t, int32_t>> pairs;
  };
  // Each pair is an input and the value expected back. The fallback is not the same everywhere: 1
  // for the fill style, 3 for the area tool, 0 for the rest. Join style 1 also becomes 0, although
  // it has a name.
  const Case cases[] = {
      {EGF_ValidateLSTYLE, {{0, 0}, {2, 2}, {3, 0}, {-1, 0}}},
      {EGF_ValidateFSTYLE, {{0, 0}, {4, 4}, {5, 1}, {-1, 1}}},
      {EGF_ValidateROP, {{1, 1}, {2, 0}}},
      {EGF_ValidateCAP, {{1, 1}, {2, 0}}},
      {EGF_ValidateJOIN, {{1, 0}, {0, 0}}},
      {EGF_ValidateJUST, {{2, 2}, {3, 0}}},
      {EGF_ValidateDIM, {{2, 2}, {3, 0}}},
      {EGF_ValidateAREATOOL, {{3, 3}, {6, 6}, {9, 9}, {14, 14}, {24, 24}, {2, 3}, {7, 3}}},
      {EGF_ValidateORTHO, {{0, 0}, {900, 900}, {1800, 1800}, {2700, 2700}, {450, 0}}},
  };
  for (const Case& c : cases)
    for (const auto& [in, out] : c.pairs) EXPECT_EQ(c.check(in), out) << in;
  EXPECT_EQ(EGF_ValidateFACE(0xFFu), 0xFFu);
  Measurement metres{};
  metres.unit = 4;
  metres.value = 3.0;
  // The check works on the record itself: unit 4 is answered with 0 and replaced by 1 in place.
  EXPECT_EQ(EGF_ValidateMEAS(&metres), 0u);
  const uint32_t unit = metres.unit;
  EXPECT_EQ(unit, 1u);
}

TEST(AttributeCodes, LineStyleNamesFromATable) {
  DashRecord* table = EGF_CreateDashRecord();
  std::strcpy(table->name, "Solid");
  DashRecord* dash = EGF_CreateDashRecord();
  std::strcpy(dash->name, "Dashed");
  EGF_AppendDashRecord(table, dash);
  // A style number is the position in the chain: the table's first record is 0 and the appended
  // one 1. Past the end the name is empty.
  EXPECT_STREQ(EGF_XlatLSTYLEtoSTR(table, 1), "Dashed");
  EXPECT_STREQ(EGF_XlatLSTYLEtoSTR(table, 5), "");
  EXPECT_EQ(EGF_XlatSTRtoLSTYLE(table, "DASHED"), 1);
  // The whole name has to match, apart from case. A mere beginning gives 0, which is also the
  // number of Solid.
  EXPECT_EQ(EGF_XlatSTRtoLSTYLE(table, "Dash"), 0);
  // The appended record belongs to the table and goes with it.
  EGF_DestroyDashTable(table);
}

// The preferences' dash table starts with the three built-in styles, which
// the style names translate in both directions.
TEST(AttributeCodes, DefaultDashTable) {
  auto* table = static_cast<DashRecord*>(CFG_GetDefaults(CFG_GROUP_DASH, 1));
  ASSERT_NE(table, nullptr);
  struct Style {
    const char* name;
    int32_t dash;
  };
  // The solid style has no lengths. The dashed ones have two, the given length and its negative,
  // so a count of 2 goes with a nonzero value here.
  constexpr Style kStyles[] = {{"Durchgezogen", 0}, {"Lang gestrichelt", 1638400}, {"Kurz gestrichelt", 409600}};
  const DashRecord* r = table;
  // Chain and number advance together, so the style stored in each record must match its position.
  for (int32_t style = 0; style < 3; ++style, r = r->next) {
    ASSERT_NE(r, nullptr) << style;
    EXPECT_EQ(r->style, style);
    EXPECT_STREQ(r->name, kStyles[style].name);
    EXPECT_EQ(r->unit, 2u);
    EXPECT_EQ(r->count, kStyles[style].dash == 0 ? 0 : 2);
    if (r->count == 2) {
      EXPECT_EQ(r->lengths[0], kStyles[style].dash);
      EXPECT_EQ(r->lengths[1], -kStyles[style].dash);
    }
    EXPECT_STREQ(EGF_XlatLSTYLEtoSTR(table, style), kStyles[style].name);
    EXPECT_EQ(EGF_XlatSTRtoLSTYLE(table, kStyles[style].name), style);
  }
  // The table belongs to the preferences and is not destroyed here; the reset keeps it from
  // carrying over into other tests.
  cfg_ResetState();
}
