// The reader state and the readers: formatting in groups, sizes, tab stops,
// cell definitions, shading, empty groups, hidden text, the font, colour and
// style tables, numbering levels, drawing points and picture data, and the
// hostile inputs (counts beyond the data, odd hex digits, extreme
// parameters, style cycles). RTF snippets go through the office readers'
// tokenizer; the engine's own edge cases use token lists built by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <utility>

#include "etx_tokens.h"

namespace tarvex::test {
namespace {

// Object type numbers as the engine reports them. The tests hand them to objectsOf to pick objects
// out of a source's tree, and compare them with what types returns, so a renumbering in the engine
// has to be carried over here and to the bare numbers in the tables below.
constexpr int32_t kRun = 43, kEmbedded = 0, kRowEnd = 40, kDrawing = 11, kPicture = 25, kParagraph = 42;

// Tokenizes the snippet and builds a source from the tokens. The caller owns the result and ends
// its use with ETX_SrcDestroy; the object pointers taken from the tree are read before that call.
TokenSource* rtf(const std::string& body) { return build(rtfTokens(body)); }

// Reads the format behind a run by way of the run's attribute object. A failed read is reported
// but does not stop the test, and the struct starts zeroed, so the caller then compares zeros
// rather than stray memory.
EtxCharInfo info(void* run) {
  EtxCharInfo i{};
  EXPECT_EQ(etx_CharFormatInfo(etx_ObjAttributeObject(run), &i), 0);
  return i;
}

TEST(EtxReaderState, CharacterFormatsFollowTheGroups) {
  struct Case {
    const char* rtf;
    std::vector<std::string> runs;
    std::vector<uint32_t> bold;  // 1 where the run is bold
    std::vector<int32_t> size;
  };
  // Sizes come back in twips while \fs counts half points, so the factor is 10: \fs30 gives 300,
  // and the default of 240 is 12 points. \fs without a number gives 240 here, extreme values pass
  // through unclamped in both signs, and \tarvexfstw takes twips as they are.
  const std::vector<Case> cases = {
      {"{\\rtf1 a{\\b b}c}", {"a", "b", "c"}, {0, 1, 0}, {240, 240, 240}},
      {"{\\rtf1 \\fs a\\fs30 b}", {"a", "b"}, {0, 0}, {240, 300}},
      {"{\\rtf1 \\b a\\b0 b\\plain c}", {"a", "b", "c"}, {1, 0, 0}, {240, 240, 240}},
      {"{\\rtf1 \\fs32767 a\\fs-32767 b}", {"a", "b"}, {0, 0}, {327670, -327670}},
      {"{\\rtf1 \\tarvexfstw500 a}", {"a"}, {0}, {500}},
  };
  for (const Case& c : cases) {
    TokenSource* s = rtf(c.rtf);
    const std::vector<void*> runs = objectsOf(etx_SrcRoot(s), kRun);
    ASSERT_EQ(runs.size(), c.runs.size()) << c.rtf;
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(text(runs[i]), c.runs[i]) << c.rtf;
      // Bold is bit 6 of the attribute word; shifting and masking brings it to the 0 or 1 held in
      // the table.
      EXPECT_EQ((info(runs[i]).attributes >> 6) & 1u, c.bold[i]) << c.rtf << " " << i;
      EXPECT_EQ(info(runs[i]).size, c.size[i]) << c.rtf << " " << i;
    }
    ETX_SrcDestroy(s);
  }
}

TEST(EtxReaderState, EqualAttributesShareOneFormat) {
  TokenSource* s = rtf("{\\rtf1 {\\b a}x{\\b b}}");
  const std::vector<void*> runs = objectsOf(etx_SrcRoot(s), kRun);
  ASSERT_EQ(runs.size(), 3u);
  // The pointers themselves are compared: runs 0 and 2 are both bold but come from separate
  // groups, and must still lead to the same format object, not to two equal ones.
  EXPECT_EQ(etx_ObjAttributeObject(runs[0]), etx_ObjAttributeObject(runs[2]));
  EXPECT_NE(etx_ObjAttributeObject(runs[0]), etx_ObjAttributeObject(runs[1]));
  ETX_SrcDestroy(s);

  // Many formats of one font, asked for twice in turn (none is the format
  // asked for just before): each finds its own again, and no two differ.
  constexpr int kSizes = 300;
  std::string body = "{\\rtf1 ";
  // Each pass writes the same 300 groups, with \fs from 2 to 600 in steps of 2 and bold on the odd
  // ones. Run i and run 300 + i therefore ask for the same format with 299 other formats asked for
  // between them.
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 1; i <= kSizes; ++i) body += "{\\fs" + std::to_string(i * 2) + (i % 2 ? "\\b" : "") + " x}";
  body += "}";
  s = rtf(body);
  const std::vector<void*> many = objectsOf(etx_SrcRoot(s), kRun);
  ASSERT_EQ(many.size(), 2u * kSizes);
  for (int i = 0; i < kSizes; ++i) {
    EXPECT_EQ(etx_ObjAttributeObject(many[i]), etx_ObjAttributeObject(many[kSizes + i])) << i;
    // Run 0 has \fs2, which is 20 twips, run 1 has \fs4, which is 40, and so on. As each size
    // occurs once per pass, this check also shows that formats further apart than neighbours are
    // not one object.
    EXPECT_EQ(info(many[i]).size, (i + 1) * 20) << i;
    if (i > 0) {
      EXPECT_NE(etx_ObjAttributeObject(many[i]), etx_ObjAttributeObject(many[i - 1])) << i;
    }
  }
  ETX_SrcDestroy(s);
}

TEST(EtxReaderState, TabStops) {
  struct Case {
    std::string rtf;
    std::vector<int32_t> stops;
  };
  std::string many;
  // One stop more than a paragraph keeps: positions 100 to 4100 are asked for, and 100 to 4000 are
  // expected back.
  for (int i = 1; i <= 41; ++i) many += "\\tx" + std::to_string(i * 100);
  std::vector<int32_t> forty;
  for (int i = 1; i <= 40; ++i) forty.push_back(i * 100);
  // The later rows cover how stops change: \pard drops those set before it, and a style's stops
  // stay beside the ones set directly after it, so 500 from the style and 700 from the text are
  // both expected.
  const std::vector<Case> cases = {
      {"{\\rtf1 \\tx100\\tx200 a\\par}", {100, 200}},
      {"{\\rtf1 " + many + " a\\par}", forty},                          // the 41st is ignored
      {"{\\rtf1 \\tx100\\tx200\\tqr\\tx100 a\\par}", {100, 200}},        // same position: one stop
      {"{\\rtf1 \\tx100\\tx200\\tarvextabdel100 a\\par}", {200}},
      {"{\\rtf1 \\tx100\\pard\\tx300 a\\par}", {300}},
      {"{\\rtf1 {\\stylesheet{\\s1\\tx500 T;}}\\tarvexsetstyles\\s1\\tx700 a\\par}", {500, 700}},
  };
  for (const Case& c : cases) {
    TokenSource* s = rtf(c.rtf);
    const std::vector<void*> pars = objectsOf(etx_SrcRoot(s), kParagraph);
    ASSERT_EQ(pars.size(), 1u) << c.rtf;
    // Room for 64 stops is more than the 40 a paragraph keeps, so the buffer does not shorten the
    // list and a missing limit would show up as a longer result.
    std::vector<int32_t> got(64);
    const int32_t n = etx_ParagraphTabs(pars[0], got.data(), 64);
    // A negative result would turn into a huge size in the cast, so it counts as no stops and the
    // comparison below reports the difference.
    got.resize(static_cast<size_t>(std::max(n, 0)));
    EXPECT_EQ(got, c.stops) << c.rtf;
    ETX_SrcDestroy(s);
  }
}

// Paragraphs whose "pard", tab stops and groups come back to settings made
// a few or many paragraphs before each keep the stops they set.
TEST(EtxReaderState, TabStopsComingBackToEarlierSettings) {
  std::string body = "{\\rtf1 ";
  std::vector<std::vector<int32_t>> expected;
  for (int pass = 0; pass < 3; ++pass) {
    for (int k = 0; k < 12; ++k) {
      // The first stop repeats after ten steps and the second after three, so settings partly
      // coincide: k = 0 gives 100 and 5000, k = 10 gives 100 and 5001. A lookup that went by the
      // first stop alone would mix these up. The next pass then asks for the same pairs again.
      const int32_t a = 100 * (k % 10 + 1);
      const int32_t b = 5000 + k % 3;
      // Every fourth paragraph sits in a group without \pard, so it inherits the stops of the
      // paragraph before it and adds one. The \pard after the group starts afresh.
      if (k % 4 == 3) {
        body += "{\\tx" + std::to_string(b) + " g\\par}";
        expected.push_back(expected.back());
        // Stops are expected in the order they were set, not sorted by position: k = 2 leaves 300
        // and 5002, and k = 3 adds 5000, giving 300, 5002, 5000. The added value differs from the
        // inherited one because k % 3 changes at each step; an equal position would not make a
        // second stop.
        expected.back().push_back(b);
      } else {
        body += "\\pard\\tx" + std::to_string(a) + "\\tx" + std::to_string(b) + " p\\par";
        expected.push_back({a, b});
      }
    }
    // A bare \pard has to lead back to the setting without stops, however many settings were made
    // since.
    body += "\\pard q\\par";
    expected.push_back({});
  }
  body += "}";
  TokenSource* s = rtf(body);
  const std::vector<void*> pars = objectsOf(etx_SrcRoot(s), kParagraph);
  ASSERT_EQ(pars.size(), expected.size());
  for (size_t i = 0; i < pars.size(); ++i) {
    std::vector<int32_t> got(64);
    const int32_t n = etx_ParagraphTabs(pars[i], got.data(), 64);
    got.resize(static_cast<size_t>(std::max(n, 0)));
    EXPECT_EQ(got, expected[i]) << i;
  }
  ETX_SrcDestroy(s);
}

TEST(EtxReaderState, CellDefinitions) {
  std::string cells;
  // 257 cell definitions with right edges 10, 20 and so on up to 2570, one more than a row keeps.
  for (int i = 1; i <= 257; ++i) cells += "\\cellx" + std::to_string(i * 10);
  TokenSource* s = rtf("{\\rtf1 \\trowd" + cells + " a\\cell\\row}");
  const std::vector<void*> rows = objectsOf(etx_SrcRoot(s), kRowEnd);
  ASSERT_EQ(rows.size(), 1u);
  int32_t right = 0;
  // The return value is the number of cells in the row, whichever cell is asked for. Index 255 is
  // the last one kept, with its right edge at 256 * 10.
  EXPECT_EQ(etx_RowCell(rows[0], 255, nullptr, &right), 256);  // the 257th is ignored
  EXPECT_EQ(right, 2560);
  ETX_SrcDestroy(s);

  // \clshdng counts hundredths of a percent, so 2000 is 20 percent shading. Both cells ask for the
  // same grey, which shows whether the colour table takes it in twice.
  s = rtf("{\\rtf1 \\trowd\\clshdng2000\\cellx100\\clshdng2000\\cellx200 a\\cell b\\cell\\row}");
  const std::vector<void*> r2 = objectsOf(etx_SrcRoot(s), kRowEnd);
  ASSERT_EQ(r2.size(), 1u);
  uint32_t bg = 0;
  ASSERT_EQ(etx_RowCell(r2[0], 0, &bg, nullptr), 2);
  EXPECT_EQ(bg, 0xCCCCCCu);  // 255 - 2000 * 255 / 10000 = 204
  void* colours = etx_SrcColourTable(s);
  // Index -1 asks for the number of colours instead of a colour, so the result pointer may be
  // null.
  ASSERT_EQ(etx_ColourTableGet(colours, -1, nullptr), 17);  // 16 defaults and the grey once
  uint32_t c = 0;
  etx_ColourTableGet(colours, 16, &c);
  EXPECT_EQ(c, 0xCCCCCCu);
  // In the text of the tree each cell ends with a tab, the last one included, and the row ends
  // with a line break.
  EXPECT_EQ(text(etx_SrcRoot(s)), "a\tb\t\r\n");
  ETX_SrcDestroy(s);
}

TEST(EtxReaders, Cases) {
  struct Case {
    std::string rtf;
    std::string text;
    std::vector<int32_t> leading;  // the first types in reading order
  };
  // A row lists as many leading types as it needs to pin down, and an empty list checks the text
  // alone. The rows with extreme table numbers or section levels outside the range expect the text
  // after them to come through unharmed.
  const std::vector<Case> cases = {
      {"{\\rtf1 a{}b}", "ab", {kRun, kRun, 38}},                           // empty group: no frame
      {"{\\rtf1 {\\v hid}\\v0 vis}", "vis", {kEmbedded, kRun}},            // hidden text, then visible
      {"{\\rtf1 x{\\*\\unknowndest skipped {\\b text}}y}", "xy", {kRun}},
      {"{\\rtf1 {\\info{\\title T}{\\author A}}body}", "body", {kRun}},
      {"{\\rtf1 a\\tab b\\line c}", "a\tb\nc", {kRun, 31, kRun, 44, kRun}},
      {"{\\rtf1 \\'e4\\'80\\{\\}\\\\}", "ä€{}\\", {}},
      {"{\\rtf1 \\emdash\\endash\\bullet\\lquote\\rdblquote}", "—–•‘”", {}},
      {"{\\rtf1 {\\field{\\*\\fldinst{PAGEREF bm}}{\\fldrslt 7}}}", "7", {13}},
      {"{\\rtf1 \\cf32767\\f-32767\\s32767\\cs-1\\ds32767\\highlight99999 x}", "x", {kRun}},
      {"{\\rtf1 {\\pnseclvl12\\pnlcltr{\\pntxta )}}{\\pnseclvl0 x}{\\pnseclvl-5 y}z}", "z", {kRun}},
      {"{\\rtf1 {\\bkmkstart here}{\\bkmkend here}t}", "t", {4, 4, kRun}},
  };
  for (const Case& c : cases) {
    TokenSource* s = rtf(c.rtf);
    ASSERT_NE(s, nullptr) << c.rtf;
    EXPECT_EQ(text(etx_SrcRoot(s)), c.text) << c.rtf;
    const std::vector<int32_t> ty = types(etx_SrcRoot(s));
    // The comparison below builds a range from the first types, which would run past the end of
    // the vector if the tree held fewer objects than the row lists.
    ASSERT_GE(ty.size(), c.leading.size()) << c.rtf;
    EXPECT_EQ(std::vector<int32_t>(ty.begin(), ty.begin() + static_cast<std::ptrdiff_t>(c.leading.size())), c.leading)
        << c.rtf;
    ETX_SrcDestroy(s);
  }
}

// Three levels are given, of which 3 is valid and 10 and 0 lie just outside the range on either
// side.
TEST(EtxReaders, NumberingLevelsOutsideOneToNineStoreNothing) {
  TokenSource* s = rtf("{\\rtf1 {\\*\\atnid ID}{\\pnseclvl3\\pndec}{\\pnseclvl10\\pndec}{\\pnseclvl0\\pndec}x}");
  // Level 3 lands in slot 27 of the group's frame; nothing overwrote the
  // annotation id in slot 0.
  void* id = etx_SrcObjectSlot(s, 0);
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(etx_ObjType(id), 1);
  EXPECT_EQ(text(id), "ID");
  EXPECT_NE(etx_SrcObjectSlot(s, 27), nullptr);
  // With one slot per level, level 3 in slot 27 puts level 9 in slot 33. An empty slot 33 thus
  // shows that \pnseclvl10 was not pulled back to the nearest valid level.
  EXPECT_EQ(etx_SrcObjectSlot(s, 33), nullptr);
  ETX_SrcDestroy(s);
}

TEST(EtxReaders, FontTables) {
  // The first name has 36 letters, and the 31 that are kept end at the small e. \f99 names a font
  // the table lacks; its run must exist, but its face is left unchecked.
  TokenSource* s = rtf("{\\rtf1 {\\fonttbl{\\f1\\fswiss\\fcharset0 ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij;}"
                       "{\\f2\\froman Arial;}}\\f1 x\\f2 y\\f99 z}");
  const std::vector<void*> runs = objectsOf(etx_SrcRoot(s), kRun);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_STREQ(info(runs[0]).face, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde");  // cut to 31
  // The families are the Windows values: 32 is FF_SWISS and 16 is FF_ROMAN.
  EXPECT_EQ(info(runs[0]).family, 32);
  EXPECT_STREQ(info(runs[1]).face, "Arial");
  EXPECT_EQ(info(runs[1]).family, 16);
  ETX_SrcDestroy(s);
}

TEST(EtxReaders, ColourTables) {
  struct Case {
    std::string table;
    std::vector<uint32_t> colours;
  };
  // Colours are written as 0xRRGGBB. An opening entry that is empty or black reads as white, and
  // the white entry after it in the second row reads as black. In the third row 300 gives 0,
  // neither clamped to 255 nor wrapped to 44, and -4 gives 0 as well.
  const std::vector<Case> cases = {
      {"{\\colortbl;\\red255\\green0\\blue0;}", {0xFFFFFF, 0xFF0000}},
      {"{\\colortbl\\red0\\green0\\blue0;\\red255\\green255\\blue255;}", {0xFFFFFF, 0}},
      {"{\\colortbl\\red300\\green-4\\blue7;}", {0x000007}},
      {"{\\colortbl\\red1;\\green2;\\blue3;}", {0x010000, 0x010200, 0x010203}},  // components carry over
  };
  for (const Case& c : cases) {
    TokenSource* s = rtf("{\\rtf1 " + c.table + " x}");
    void* t = etx_SrcColourTable(s);
    ASSERT_EQ(etx_ColourTableGet(t, -1, nullptr), static_cast<int32_t>(c.colours.size())) << c.table;
    for (size_t i = 0; i < c.colours.size(); ++i) {
      // Starts at a value other than 0, so that a call that wrote nothing could not pass for the
      // black expected in the second row.
      uint32_t v = 7;
      etx_ColourTableGet(t, static_cast<int32_t>(i), &v);
      EXPECT_EQ(v, c.colours[i]) << c.table << " " << i;
    }
    ETX_SrcDestroy(s);
  }
  // Seventeen colours: the array grows past its first sixteen.
  std::string big = "{\\colortbl";
  // Only red is set, from 1 to 17, and each semicolon closes one entry.
  for (int i = 0; i < 17; ++i) big += "\\red" + std::to_string(i + 1) + ";";
  TokenSource* s = rtf("{\\rtf1 " + big + "} x}");
  EXPECT_EQ(etx_ColourTableGet(etx_SrcColourTable(s), -1, nullptr), 17);
  ETX_SrcDestroy(s);
}

TEST(EtxReaders, StylesAndCycles) {
  struct Case {
    std::string rtf;
    uint32_t bold, italic;
  };
  // With \tarvexsetstyles in force a style's formatting reaches the text, and \sbasedon adds that
  // of its base: style 2 is italic itself and bold through style 1. In the cycle each style still
  // contributes once, so both bits are expected there too.
  const std::vector<Case> cases = {
      {"{\\rtf1 {\\stylesheet{\\s1\\b Strong;}}\\tarvexsetstyles\\s1 x}", 1, 0},
      {"{\\rtf1 {\\stylesheet{\\s1\\b A;}{\\s2\\sbasedon1\\i B;}}\\tarvexsetstyles\\s2 x}", 1, 1},
      // A cycle of based-on styles stops.
      {"{\\rtf1 {\\stylesheet{\\s1\\sbasedon2\\b A;}{\\s2\\sbasedon1\\i B;}}\\tarvexsetstyles\\s2 x}", 1, 1},
      {"{\\rtf1 {\\stylesheet{\\s3\\sbasedon3\\b Self;}}\\tarvexsetstyles\\s3 x}", 1, 0},
      // Without the switch a style word only records the number.
      {"{\\rtf1 {\\stylesheet{\\s1\\b Strong;}}\\s1 x}", 0, 0},
  };
  for (const Case& c : cases) {
    TokenSource* s = rtf(c.rtf);
    const std::vector<void*> runs = objectsOf(etx_SrcRoot(s), kRun);
    ASSERT_EQ(runs.size(), 1u) << c.rtf;
    EXPECT_EQ((info(runs[0]).attributes >> 6) & 1u, c.bold) << c.rtf;
    // Italic is bit 8 of the same word.
    EXPECT_EQ((info(runs[0]).attributes >> 8) & 1u, c.italic) << c.rtf;
    ETX_SrcDestroy(s);
  }
}

TEST(EtxReaders, DrawingPoints) {
  struct Case {
    std::string words;
    size_t points;
  };
  // \dppolycount is an upper limit, not a promise: 3 keeps three of four pairs, while 32767 with
  // one pair yields one point. Zero and negative counts keep none. A line holds two points
  // whatever follows, and a rectangle keeps none in this list.
  const std::vector<Case> cases = {
      {"\\dppolyline\\dppolycount3\\dpptx1\\dppty1\\dpptx2\\dppty2\\dpptx3\\dppty3\\dpptx4\\dppty4", 3},
      {"\\dppolyline\\dppolycount0\\dpptx1\\dppty1", 0},
      {"\\dppolyline\\dppolycount-5\\dpptx1\\dppty1", 0},
      {"\\dppolyline\\dppolycount32767\\dpptx1\\dppty1", 1},
      {"\\dpline\\dpptx0\\dppty0\\dpptx10\\dppty-10\\dpptx5\\dppty5", 2},
      {"\\dprect\\dpptx0\\dppty0", 0},
  };
  for (const Case& c : cases) {
    TokenSource* s = rtf("{\\rtf1 {\\*\\do " + c.words + "}x}");
    const std::vector<void*> d = objectsOf(etx_SrcRoot(s), kDrawing);
    ASSERT_EQ(d.size(), 1u) << c.words;
    // A null buffer of size 0 asks for the number of points alone.
    EXPECT_EQ(etx_DrawingPoints(d[0], nullptr, 0), static_cast<int32_t>(c.points)) << c.words;
    ETX_SrcDestroy(s);
  }
}

TEST(EtxReaders, PictureData) {
  struct Case {
    Toks tokens;
    std::string bytes;
  };
  std::vector<Case> cases;
  cases.push_back({doc().open().w(CW_pict).t("4142").t("43").close().close(), "ABC"});
  // Hex digits pair up across token borders: 414 and 2zz read as 41, 42, zz. Characters that are
  // not hex digits count as 0, so the last pair is a zero byte, which is why the expected string
  // is built with an explicit length.
  cases.push_back({doc().open().w(CW_pict).t("414").t("2zz").close().close(), std::string("AB\0", 3)});
  // A single digit has no partner when the group closes, so it yields no byte.
  cases.push_back({doc().open().w(CW_pict).t("4").close().close(), ""});
  cases.push_back({doc().open().w(CW_pict).bin(1000, "xyz").close().close(), "xyz"});   // count beyond the data
  cases.push_back({doc().open().w(CW_pict).bin(2, "xyz").close().close(), "xy"});       // data beyond the count
  // The largest unsigned count, which would be -1 if taken as signed; one byte is there and one
  // byte is expected.
  cases.push_back({doc().open().w(CW_pict).bin(0xFFFFFFFFu, "q").close().close(), "q"});
  cases.push_back({doc().bin(5, "12345").t("after").close(), ""});                       // outside a picture
  for (const Case& c : cases) {
    TokenSource* s = build(c.tokens);
    const std::vector<void*> p = objectsOf(etx_SrcRoot(s), kPicture);
    // Where no bytes are expected, the tree may hold no picture at all or an empty one. Both are
    // accepted, and an empty one goes on to the comparison below.
    if (c.bytes.empty() && p.empty()) {
      ETX_SrcDestroy(s);
      continue;
    }
    ASSERT_EQ(p.size(), 1u);
    // The first call, without a buffer, returns the size; the second fills a string of exactly
    // that size.
    std::string got(static_cast<size_t>(etx_PictureData(p[0], nullptr, 0)), '\0');
    etx_PictureData(p[0], reinterpret_cast<uint8_t*>(got.data()), static_cast<int32_t>(got.size()));
    EXPECT_EQ(got, c.bytes);
    ETX_SrcDestroy(s);
  }
}

TEST(EtxReaders, RtfPictureWithBinaryData) {
  std::string rtf = "{\\rtf1 {\\pict\\wmetafile8\\picw100\\pich100 \\bin6 ";
  // The bytes include a zero, both braces and a backslash, so they must be taken by the count in
  // \bin6 and not read as RTF. The explicit length keeps the zero byte from ending the string
  // early.
  rtf += std::string("\x01\x02\x00\x7B\x7D\x5C", 6);
  rtf += "}after}";
  TokenSource* s = rtf.empty() ? nullptr : build(rtfTokens(rtf));
  const std::vector<void*> p = objectsOf(etx_SrcRoot(s), kPicture);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(etx_PictureData(p[0], nullptr, 0), 6);
  EXPECT_EQ(text(etx_SrcRoot(s)), "after");
  ETX_SrcDestroy(s);
}

TEST(EtxReaders, LongNamesAndTexts) {
  const std::string longName(5000, 'N');
  // The same 5000 letters serve as font name, style name, annotation author and bookmark name.
  // None of them may leak into the text, which is checked to be the 300 letters alone.
  TokenSource* s = rtf("{\\rtf1 {\\fonttbl{\\f1 " + longName + ";}}{\\stylesheet{\\s1 " + longName +
                       ";}}{\\*\\atnauthor " + longName + "}{\\*\\bkmkstart " + longName + "}\\f1 " +
                       std::string(300, 'x') + "}");
  const std::vector<void*> runs = objectsOf(etx_SrcRoot(s), kRun);
  // The text may be split over several runs, so at least one is asked for and the first stands for
  // the font.
  ASSERT_GE(runs.size(), 1u);
  EXPECT_EQ(std::string(info(runs[0]).face), std::string(31, 'N'));
  EXPECT_EQ(text(etx_SrcRoot(s)), std::string(300, 'x'));
  ETX_SrcDestroy(s);
}

// The UTF-8 of a code point (the test's own encoder).
std::string utf8(uint32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

TEST(EtxReaders, RunsTakeTextTokensUpToTheirLimitInEveryBatching) {
  // Text tokens of 1 to 37 bytes, some with bytes above 0x7F, an empty one
  // now and then; paragraph marks between stretches, and a stretch that
  // runs to the end of the input.
  Toks all = doc();
  std::vector<std::vector<std::string>> stretches;  // the UTF-8 of each stretch's tokens
  // The fixed seed makes the token list the same on each run, so a failure can be repeated.
  uint32_t seed = 7;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    // The multiplication wraps at 32 bits, as unsigned arithmetic allows. The low bits of such a
    // generator repeat after short periods, so the lowest eight are dropped before the remainder
    // is taken.
    return (seed >> 8) % n;
  };
  // First the edges: runs of exactly 100 characters take one more token,
  // of 101 do not; characters, not bytes, count.
  const std::string a50(50, 'a'), u50(50, '\xE4');
  std::string u50text;
  for (int i = 0; i < 50; ++i) u50text += utf8(0xE4);
  // The third row tells characters from bytes: two tokens of 50 letters make 100 characters but
  // 200 bytes of UTF-8. The run still takes "e", reaches 101, and "f" starts the next one.
  for (const auto& edge : std::vector<std::vector<std::pair<std::string, std::string>>>{
           {{a50, a50}, {a50, a50}, {"c", "c"}},
           {{a50, a50}, {a50 + "b", a50 + "b"}, {"d", "d"}},
           {{u50, u50text}, {u50, u50text}, {"e", "e"}, {"f", "f"}}}) {
    std::vector<std::string> converted;
    for (const auto& [bytes, text] : edge) {
      all.t(bytes);
      converted.push_back(text);
    }
    stretches.push_back(converted);
    all.w(CW_par);
  }
  for (int stretch = 0; stretch < 12; ++stretch) {
    std::vector<std::string> converted;
    // Every third stretch may have up to 30 tokens, enough to pass the limit several times; the
    // others have at most 6.
    const uint32_t tokens = 1 + next(stretch % 3 == 0 ? 30 : 6);
    for (uint32_t k = 0; k < tokens; ++k) {
      std::string bytes, text;
      const uint32_t length = next(8) == 0 ? 0 : 1 + next(37);
      for (uint32_t i = 0; i < length; ++i) {
        const uint32_t pick = next(10);
        const char b = pick == 0 ? '\x80' : pick == 1 ? '\xE4' : static_cast<char>('a' + next(26));
        bytes += b;
        text += b == '\x80' ? utf8(0x20AC) : b == '\xE4' ? utf8(0xE4) : std::string(1, b);
      }
      all.t(bytes);
      // An empty token adds nothing to a run and starts none, so it is left out of the
      // expectation; a stretch of empty tokens alone expects no run.
      if (!text.empty()) converted.push_back(text);
    }
    stretches.push_back(converted);
    if (stretch + 1 < 12) all.w(CW_par);
  }
  // A run takes the next token while it holds no more than 100 characters.
  std::vector<std::string> expected;
  for (const auto& tokens : stretches) {
    size_t chars = 0;
    for (size_t k = 0; k < tokens.size(); ++k) {
      size_t n = 0;
      // Counts characters by skipping the UTF-8 continuation bytes, those of the form 10xxxxxx.
      for (unsigned char c : tokens[k]) n += (c & 0xC0) != 0x80 ? 1 : 0;
      // The first token of a stretch starts a new run whatever came before, because a paragraph
      // mark lies between. After that the count before the token decides, not the count it would
      // reach, so a run can end well above 100.
      if (k == 0 || chars > 100) {
        expected.push_back(tokens[k]);
        chars = n;
      } else {
        expected.back() += tokens[k];
        chars += n;
      }
    }
  }
  // The same tokens are fed in one piece and in small batches. Where a batch ends must not show in
  // the runs, even when it falls in the middle of one.
  for (size_t batch : {all.v.size(), size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{50}}) {
    TokenSource* s = ETX_SrcCreate(nullptr);
    ASSERT_NE(s, nullptr);
    for (const Toks& b : batchesOf(all, batch))
      ETX_SrcAppendTokens(s, b.v.data(), static_cast<int32_t>(b.v.size()));
    ETX_SrcAppendTokens(s, nullptr, 0);
    std::vector<std::string> runs;
    for (void* r : objectsOf(etx_SrcRoot(s), kRun)) runs.push_back(text(r));
    EXPECT_EQ(runs, expected) << "batches of " << batch;
    ETX_SrcDestroy(s);
  }
}

TEST(EtxReaders, HighBytesOfEveryCharacterSet) {
  // Windows-1252's codes for 0x80-0x9F (bytes it leaves undefined keep
  // their own code), a symbol font's own codes, Hebrew letters at 0xE0-0xFA.
  constexpr uint16_t kWindows[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                     0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  struct Case {
    const char* font;
    uint32_t (*code)(uint32_t b, const uint16_t* windows);
  };
  // The lambdas capture nothing, so that they convert to plain function pointers; that is why the
  // Windows table reaches them as an argument.
  const Case cases[] = {
      {"\\fcharset0", [](uint32_t b, const uint16_t* w) -> uint32_t { return b < 0xA0 ? w[b - 0x80] : b; }},
      {"\\fcharset2", [](uint32_t b, const uint16_t*) -> uint32_t { return b; }},
      {"\\fcharset177", [](uint32_t b, const uint16_t* w) -> uint32_t {
         // The 27 codes from 0xE0 to 0xFA map to 0x05D0 to 0x05EA in order. Other bytes below 0xA0
         // go through the Windows table, and the rest keep their own code.
         return b >= 0xE0 && b <= 0xFA ? 0x05D0 + (b - 0xE0) : b < 0xA0 ? w[b - 0x80] : b;
       }},
  };
  for (const Case& c : cases) {
    std::string rtf = std::string("{\\rtf1 {\\fonttbl{\\f1") + c.font + " F;}}\\f1 a";
    std::string expected = "a";
    char hex[8];
    for (uint32_t b = 0x80; b <= 0xFF; ++b) {
      std::snprintf(hex, sizeof hex, "\\'%02x", b);
      rtf += hex;
      expected += utf8(c.code(b, kWindows));
      // True for 0x80, 0x90 and so on up to 0xF0, which puts eight letters among the high bytes
      // and checks that conversion picks up again after plain text.
      if (b % 16 == 0) {
        rtf += "z";  // ASCII between the high bytes
        expected += "z";
      }
    }
    rtf += "}";
    TokenSource* s = build(rtfTokens(rtf));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(text(etx_SrcRoot(s)), expected) << c.font;
    ETX_SrcDestroy(s);
  }
}

TEST(EtxReaders, FormatsOfOneFontShareItsHeights) {
  // The tab of the second format measures its font as a source that never
  // saw the first one does, whatever the first measured before it.
  const std::string head =
      "{\\rtf1 {\\fonttbl{\\f0 Times New Roman;}{\\f1 Arial;}}{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}";
  struct Case {
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {"\\cf1", "\\cf2"}, {"\\fs24", "\\fs48"}, {"", "\\b"},      {"", "\\i"},      {"", "\\ul"},   {"", "\\strike"},
      {"\\f0", "\\f1"},   {"", "\\super"},      {"", "\\up6"},    {"\\b", "\\b\\cf1"}, {"", "\\fs0"}, {"\\f1", "\\f1\\sub"},
  };
  // Returns ascent and descent of the last tab in the tree, copied out before the source is
  // destroyed. Without a tab both stay 0, which the check for a positive ascent below would catch.
  auto lastTab = [](const std::string& rtf) {
    TokenSource* s = build(rtfTokens(rtf));
    EtxMetrics m{};
    const std::vector<void*> tabs = objectsOf(etx_SrcRoot(s), 31);
    if (!tabs.empty()) etx_ObjMetrics(tabs.back(), &m);
    ETX_SrcDestroy(s);
    return std::pair{m.ascent, m.descent};
  };
  for (const Case& c : cases) {
    // Each format has its own group, so the second tab inherits nothing from the first and can
    // differ from the lone one only through what the source measured earlier.
    const auto shared = lastTab(head + "{" + c.first + "\\tab}{" + c.second + "\\tab}}");
    const auto alone = lastTab(head + "{" + c.second + "\\tab}}");
    // This holds for \fs0 as well: a size of zero must still give a tab some height.
    EXPECT_GT(alone.first, 0) << c.second;
    EXPECT_EQ(shared, alone) << c.first << " then " << c.second;
  }
  // Guards the comparisons above against passing emptily: if the measurements ignored the size,
  // they would agree for the wrong reason.
  EXPECT_NE(lastTab(head + "\\fs48\\tab}"), lastTab(head + "\\fs24\\tab}"));
}

}  // namespace
}  // namespace tarvex::test
