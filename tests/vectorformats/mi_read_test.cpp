// The MI reader, on small hand-written drawings (tests/vectorformats/data/
// *.mi, one behaviour each): the line parser (directory, keywords, layer
// lists, colours, text fields, record order), parts and instances, layers,
// the page fit and line styles, geometry, leaders, balloons, filled areas,
// texts and dimensions, reads through the import dispatcher (also of the
// compressed form), and files that are cut, out of order or out of their
// tables.
#include <cmath>
#include <fstream>
#include <sstream>
#include <cstdlib>
#include <string>

#include "../common/program_run.h"
#include "vec_fixture.h"

namespace tarvex::test {
namespace {

// Loads small drawings, changes a few lines of them in memory and checks what the reader leaves in
// the layer. A typical case runs from fixture() through replaced() to MiRead::read(), which fills
// a new layer and keeps it and its context in the members; elementsOf() then sorts the elements by
// class. Expected points come from P(), which repeats the reader's scaling at 1200 dots per unit.
// The next read() overwrites both members, so checks have to follow the read they belong to. A
// fixture that cannot be opened comes back as an empty string.
std::string fixture(const char* name) {
  std::ifstream in(std::string(TARVEX_TEST_DATA) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the first match only. If the text is not found, a failure is recorded and the string
// comes back unchanged, so a fixture that no longer fits its test is named here. EXPECT is used
// because gtest's ASSERT macros need a function that returns void.
std::string replaced(std::string s, const std::string& from, const std::string& to) {
  const size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

class MiRead : public VecTest {
 protected:
  // The slot starts empty, so context_ is the context the reader made, or null if it made none. It
  // is adopted whatever the status and freed in TearDown; a test must not free it as well.
  int32_t read(const std::string& bytes) {
    layer_ = newLayer();
    void* slot = nullptr;
    const int32_t r = readBytes(EFL_ReadMIFile, layer_, bytes, &slot);
    adopt(slot);
    context_ = static_cast<ACADinfo*>(slot);
    return r;
  }
  ElsData* layer_ = nullptr;
  ACADinfo* context_ = nullptr;
};

// One unit is 1200 dots and one dot 4096 steps: x = 1 gives 4915200. An int32_t holds x up to
// about 436 this way.
int32_t MiReadX(double x) { return static_cast<int32_t>(std::trunc(1200.0 * x * 4096)); }
// The page counts y downwards from 12000 dots, the top of a drawing 10 units high: y = 2 gives
// 9600 dots or 39321600 steps, and y = 10 gives 0.
int32_t MiReadY(double y) { return static_cast<int32_t>(std::trunc((12000.0 - 1200.0 * y) * 4096)); }

TEST_F(MiRead, LineOnThePageOfASmallDrawing) {
  ASSERT_EQ(read(fixture("line.mi")), 0);
  ASSERT_NE(context_, nullptr);
  EXPECT_EQ(context_->xScale, 1200.0);
  EXPECT_EQ(context_->yScale, 1200.0);
  // The top of the header's y range, 10, times 1200 dots.
  EXPECT_EQ(context_->yOffset, 12000);
  const Elements e = elementsOf(layer_);
  ASSERT_EQ(e.lines.size(), 1u);
  EXPECT_EQ(e.lines[0]->start.x, MiReadX(1));
  EXPECT_EQ(e.lines[0]->start.y, MiReadY(2));
  EXPECT_EQ(e.lines[0]->end.x, MiReadX(3));
  EXPECT_EQ(e.lines[0]->end.y, MiReadY(4));
  EXPECT_EQ(e.lines[0]->colour, 0xFF0000u);
  EXPECT_EQ(e.lines[0]->hdr.cadLayer, 0);
  EdtDesc* d = desc(layer_);
  ASSERT_GE(d->cadLayerCount, 1u);
  ASSERT_NE(d->cadLayers[0], nullptr);
  // Property 100 is the layer's name. It comes back through the same return value that carries
  // plain numbers for other properties, hence the cast to a pointer.
  EXPECT_STREQ(reinterpret_cast<const char*>(EEL_GetCadLayerProp(d->cadLayers[0], 100)), "CONSTRUCTION");
  EXPECT_EQ(d->formatCode1, EFC_MI);
}

TEST_F(MiRead, LargerDrawingIsFittedOntoThePage) {
  // Doubles the top of the y range from 10 to 20. The checks below pin no scale; they hold for any
  // fit that keeps the line on the page and the right way up.
  ASSERT_EQ(read(replaced(fixture("line.mi"), "0.0\n100.0\n0.0\n10.0\n", "0.0\n100.0\n0.0\n20.0\n")), 0);
  ASSERT_NE(context_, nullptr);
  EXPECT_GT(context_->yOffset, 0) << "y counts down from the top of the drawing";
  const Elements e = elementsOf(layer_);
  ASSERT_EQ(e.lines.size(), 1u);
  EXPECT_GE(e.lines[0]->start.y, 0);
  EXPECT_GT(e.lines[0]->start.y, e.lines[0]->end.y) << "the higher point lies higher on the page";
}

TEST_F(MiRead, Colours) {
  struct Case {
    // Takes the place of the 1 after the record number, which gives 0xFF0000 in the unchanged
    // drawing.
    const char* code;
    uint32_t colour;
  } cases[] = {{"0", 0x000000}, {"4", 0x0000FF}, {"65", 0x000000}, {"1073741888", 0xFFFFFF}};
  for (const Case& c : cases) {
    ASSERT_EQ(read(replaced(fixture("line.mi"), "LIN\n12\n1\n", std::string("LIN\n12\n") + c.code + "\n")), 0);
    const Elements e = elementsOf(layer_);
    ASSERT_EQ(e.lines.size(), 1u) << c.code;
    EXPECT_EQ(e.lines[0]->colour, c.colour) << c.code;
  }
}

TEST_F(MiRead, BadFilesEndWithTheFormatError) {
  // If find() does not meet its text, substr(0, npos) keeps the whole drawing; that reads with 0,
  // so the case fails and does not pass unnoticed.
  const std::string good = fixture("line.mi");
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"cut in a record", good.substr(0, good.find("11\n|~\n##"))},
      {"without the end marker", good.substr(0, good.find("##~~"))},
      {"record number repeated", replaced(good, "PNT\n11\n", "PNT\n10\n")},
      {"point beyond the table", replaced(good, "10\n11\n|~", "10\n99999\n|~")},
      {"record end missing", replaced(good, "4.0\n|~", "4.0\nx")},
      {"directory without colon", replaced(good, "TC62:12", "TC62 12")},
      {"huge count", replaced(good, "TC91:12", "TC91:2000000000")},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.bytes), EFL_ERR_DAMAGED) << c.what;
}

// Counts, numbers and indexes beyond what the tables hold end the read;
// a definition number that names no definition reads an empty one.
TEST_F(MiRead, BeyondTheTables) {
  struct Case {
    const char* what;
    std::string bytes;
    int32_t result;
  } cases[] = {
      {"a polyline of 4006 points", replaced(fixture("pln_empty.mi"), "0\n0\n0\n|~", "0\n0\n4006\n|~"), EFL_ERR_DAMAGED},
      {"a B-spline of order 11", replaced(fixture("bspl_count10.mi"), "BSPL\n13\n1\n0\n0.5\n0\n2\n",
                                          "BSPL\n13\n1\n0\n0.5\n0\n11\n"), EFL_ERR_DAMAGED},
      {"a B-spline of 200 knots", replaced(fixture("bspl_count10.mi"), "12\n5\n0.0", "12\n200\n0.0"), EFL_ERR_DAMAGED},
      {"a contour of 201 members", replaced(fixture("area_solid.mi"), "0\n2\n13\n14\n|~", "0\n201\n13\n14\n|~"),
       EFL_ERR_DAMAGED},
      {"206 child placements", replaced(fixture("instances_three.mi"), "0\n0\n3\n0\n0\n0\n0\n1\n",
                                        "0\n0\n206\n0\n0\n0\n0\n1\n"), EFL_ERR_DAMAGED},
      {"a hatch number outside the part", replaced(fixture("area_solid.mi"), "PFA\n17\n0\n16\n", "PFA\n17\n0\n99\n"),
       EFL_ERR_DAMAGED},
      {"points before the drawing header", replaced(fixture("line.mi"), "#~3\n", "#~33\n"), EFL_ERR_DAMAGED},
      {"a text definition that names none", replaced(fixture("dim_value.mi"), "0\n1\n0\n42\n", "0\n99\n0\n42\n"), 0},
  };
  // The text definition case has to stay last: layer_ belongs to the latest read, and the check
  // after the loop looks at the texts of that one.
  for (const Case& c : cases) EXPECT_EQ(read(c.bytes), c.result) << c.what;
  EXPECT_TRUE(elementsOf(layer_).texts.empty()) << "an empty definition has no height";
}

TEST_F(MiRead, LastLineRightAfterTheLastRecordSucceeds) {
  std::string s = fixture("line.mi");
  // Eight characters are the record end and the end marker with their line feeds. The check makes
  // sure that pop_back() takes off a line feed and nothing else.
  ASSERT_EQ(s.substr(s.size() - 8), "|~\n##~~\n");
  s.pop_back();
  EXPECT_EQ(read(s), 0);
}

TEST_F(MiRead, NineLineStyles) {
  ASSERT_EQ(read(fixture("line.mi")), 0);
  EdtDesc* d = desc(layer_);
  DashRecord* phantom = EGF_GetDashRecordByName(d->dashTable, "Phantom");
  ASSERT_NE(phantom, nullptr);
  // Ends the test before lengths[5], the last of the six, is read from a shorter record.
  ASSERT_EQ(phantom->count, 6);
  EXPECT_EQ(phantom->lengths[0], 2840 * 4096);
  EXPECT_EQ(phantom->lengths[5], -430 * 4096);
}


// Scales like MiReadX, for checks on a single coordinate without a point.
int32_t Xs(double x) { return static_cast<int32_t>(std::trunc(1200.0 * x * 4096)); }
MplPoint P(double x, double y) { return {MiReadX(x), MiReadY(y)}; }
// Compares to the last step with no tolerance, so P() has to truncate where the reader does;
// rounding could make a point differ by one step.
bool same(MplPoint a, MplPoint b) { return a.x == b.x && a.y == b.y; }

// ---- line parser

TEST_F(MiRead, ParserCases) {
  const std::string line = fixture("line.mi");
  struct Case {
    const char* what;
    std::string bytes;
    // Status 0 together with 0 lines means that the record was passed over and the read still
    // reached its proper end.
    size_t lines;
  } cases[] = {
      {"TC42 without TC41: group 41 is an unknown group",
       replaced(replaced(line, "1\npart0", "1\nTC42:1\nTC5:1\npart0"), "LAST:12\n", "LAST:12\n#~41\nDTA\n1\n|~\n"), 1},
      {"a part entry with m = 0 has no section lines", replaced(line, "PLAST\nLAST", "PLAST\nempty\n0\nLAST"), 1},
      {"a keyword with a trailing blank is an unknown record", replaced(line, "LIN\n12", "LIN \n12"), 0},
      {"CR LF line ends", [&] {
         // Each line feed becomes two characters, so the text is built anew; the CR case below
         // swaps one character for one and works in place.
         std::string s;
         for (char c : line) s += c == '\n' ? std::string("\r\n") : std::string(1, c);
         return s;
       }(), 1},
      {"CR line ends", [&] {
         std::string s = line;
         for (char& c : s)
           if (c == '\n') c = '\r';
         return s;
       }(), 1},
      {"the byte 0x1A ends the text", line + "\x1A" "#~62\nLIN\n", 1},
  };
  // In the last case an incomplete LIN record follows the byte 0x1A; status 0 and one line show
  // that it was not read.
  for (const Case& c : cases) {
    ASSERT_EQ(read(c.bytes), 0) << c.what;
    EXPECT_EQ(elementsOf(layer_).lines.size(), c.lines) << c.what;
  }
}

TEST_F(MiRead, TextFields) {
  struct Case {
    // The literals are split because a hex escape swallows every hex digit after it: \x0e followed
    // directly by 0 would be the one escape \x0e0. Between the bytes 0x0E and 0x0F a 0 becomes
    // 0xF2, or 0xB0 after the prefix rpf, which itself turns into 0xDF between blanks. A 9 stays
    // as it is, with blanks for the two bytes around it. With no closing 0x0F the text is left
    // alone.
    std::string in, out;
  } cases[] = {
      {"ab\x0e" "0\x0f" "c", "ab\xF2" "c"},
      {"rpfab\x0e" "0\x0f" "c", " \xDF" " ab\xB0" "c"},
      {"a\x0e" "9\x0f" "b", "a 9 b"},
      {"a\x0e" "b", "a\x0e" "b"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(read(replaced(fixture("text_one_line.mi"), "Hello", c.in)), 0) << c.in;
    const Elements e = elementsOf(layer_);
    ASSERT_EQ(e.texts.size(), 1u) << c.in;
    EXPECT_EQ(std::string(e.texts[0]->text), c.out);
  }
}

TEST_F(MiRead, RecordOutOfOrderIsReported) {
  login();
  EXPECT_EQ(read(replaced(fixture("line.mi"), "PNT\n11\n", "PNT\n10\n")), EFL_ERR_DAMAGED);
  // The message says that some elements are in the wrong order. The status alone would not tell
  // this case from other damage, as they share EFL_ERR_DAMAGED.
  EXPECT_NE(log().find("Einige Elemente liegen in der falschen Reihenfolge vor."), std::string::npos) << log();
}

// ---- reader

TEST_F(MiRead, PartWithThreeInstancesIsReadThreeTimes) {
  ASSERT_EQ(read(fixture("instances_three.mi")), 0);
  const Elements e = elementsOf(layer_);
  ASSERT_EQ(e.lines.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    // Instance i moves the part's line, (1, 1) to (2, 1), by 10 * i units in x, so the third one
    // starts at x = 21. The index also pins the order in which the instances are read.
    EXPECT_TRUE(same(e.lines[i]->start, P(1 + 10.0 * i, 1))) << i;
    EXPECT_TRUE(same(e.lines[i]->end, P(2 + 10.0 * i, 1))) << i;
  }
}

TEST_F(MiRead, PartWithoutPointsIsReadOnce) {
  ASSERT_EQ(read(fixture("instances_no_points.mi")), 0);
  EXPECT_EQ(elementsOf(layer_).texts.size(), 1u);
}

TEST_F(MiRead, LayersThatReceivedElementsBecomeCadLayers) {
  ASSERT_EQ(read(fixture("layers.mi")), 0);
  const Elements e = elementsOf(layer_);
  ASSERT_EQ(e.lines.size(), 2u);
  EXPECT_EQ(e.lines[0]->hdr.cadLayer, 1) << "the second line of the list names DOORS";
  EXPECT_EQ(e.lines[1]->hdr.cadLayer, 1);
  EXPECT_TRUE(same(e.lines[0]->start, P(1, 1))) << "the record reads on after the list";
  EdtDesc* d = desc(layer_);
  // The table is indexed by the layer's place in the drawing's list. It therefore has two slots
  // although one layer was made, and code that walks it has to expect null entries.
  ASSERT_EQ(d->cadLayerCount, 2u);
  EXPECT_EQ(d->cadLayers[0], nullptr) << "WALLS has no element";
  ASSERT_NE(d->cadLayers[1], nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(EEL_GetCadLayerProp(d->cadLayers[1], 100)), "DOORS");
  // Property 11 is 1 on this layer and 0 on the hidden construction layer of the next test.
  EXPECT_EQ(EEL_GetCadLayerProp(d->cadLayers[1], 11), 1);
}

TEST_F(MiRead, LayerModeOneGoesOnTheHiddenConstructionLayer) {
  // With 4 in place of this 3 a LIN record carries one more value after the 0.5. The next two
  // edits supply it, 1 for record 12 and 0 for record 13, so the three edits belong together.
  std::string s = replaced(fixture("layers.mi"), "\n3\n0\n0\n0\n1.0\n#~5", "\n4\n0\n0\n0\n1.0\n#~5");
  s = replaced(s, "LIN\n12\n1\n0\n0.5\n", "LIN\n12\n1\n0\n0.5\n1\n");
  s = replaced(s, "LIN\n13\n1\n0\n0.5\n", "LIN\n13\n1\n0\n0.5\n0\n");
  ASSERT_EQ(read(s), 0);
  const Elements e = elementsOf(layer_);
  ASSERT_EQ(e.lines.size(), 2u);
  EXPECT_EQ(e.lines[0]->hdr.cadLayer, 2) << "the construction layer follows the two named ones";
  EXPECT_EQ(e.lines[1]->hdr.cadLayer, 1);
  EdtDesc* d = desc(layer_);
  ASSERT_EQ(d->cadLayerCount, 3u);
  ASSERT_NE(d->cadLayers[2], nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(EEL_GetCadLayerProp(d->cadLayers[2], 100)), "CONSTRUCTION");
  EXPECT_EQ(EEL_GetCadLayerProp(d->cadLayers[2], 11), 0) << "shown only with header mode 3";
}

TEST_F(MiRead, CallersContextIsUsedUnchanged) {
  // read() is of no use here, since it hands over an empty slot and the reader would make its own
  // context.
  layer_ = newLayer();
  ACADinfo* c = context(10, 10, 0, 0);
  void* slot = c;
  ASSERT_EQ(readBytes(EFL_ReadMIFile, layer_, fixture("line.mi"), &slot), 0);
  // The slot is not adopted: context() has already put c into contexts_, and a second entry would
  // free it twice.
  EXPECT_EQ(slot, c);
  EXPECT_EQ(c->xScale, 10.0);
  EXPECT_EQ(c->extMaxX, 0.0) << "the header's extents are not stored";
  const Elements e = elementsOf(layer_);
  ASSERT_EQ(e.lines.size(), 1u);
  EXPECT_EQ(e.lines[0]->start.x, 10 * 4096);
  // With an offset of 0 the line's y = 2 becomes 0 - 10 * 2 = -20 dots, and the negative value is
  // kept.
  EXPECT_EQ(e.lines[0]->start.y, -20 * 4096);
}

TEST_F(MiRead, ExistingPhantomStyleKeepsItsNumber) {
  login();
  layer_ = newLayer();
  EdtDesc* d = desc(layer_);
  // Two lengths of 7 and -7 differ from what the reader defines, so the checks after the read can
  // tell that they were replaced.
  DashRecord* mine = EGF_CreateDashRecord();
  std::snprintf(mine->name, sizeof mine->name, "%s", "Phantom");
  mine->count = 2;
  mine->lengths[0] = 7;
  mine->lengths[1] = -7;
  // Without a table the record becomes the table itself and gets its number by hand; otherwise it
  // is appended to the one in place. The expected number is taken from the record only after that,
  // so it fits both branches.
  if (d->dashTable == nullptr) {
    mine->style = 5;
    d->dashTable = mine;
  } else {
    EGF_AppendDashRecord(d->dashTable, mine);
  }
  const int32_t style = mine->style;
  ASSERT_GT(style, 2);
  void* slot = nullptr;
  ASSERT_EQ(readBytes(EFL_ReadMIFile, layer_, fixture("line.mi"), &slot), 0);
  adopt(slot);
  DashRecord* r = EGF_GetDashRecordByName(d->dashTable, "Phantom");
  // The same pointer shows that the reader rewrote the record in place: its count goes from 2 to 6
  // while its style number stays.
  ASSERT_EQ(r, mine);
  EXPECT_EQ(r->style, style);
  EXPECT_EQ(r->count, 6);
  EXPECT_EQ(r->lengths[2], 140 * 4096);
  // The message reports several definitions of the line type Phantom.
  EXPECT_NE(log().find("Mehrfachdefinitionen des Linientyps Phantom"), std::string::npos) << log();
}

TEST_F(MiRead, EmptyDashTableGetsAllNineStyles) {
  layer_ = newLayer();
  EdtDesc* d = desc(layer_);
  // The result is stored back so that the descriptor does not go on pointing to the destroyed
  // table.
  d->dashTable = EGF_DestroyDashTable(d->dashTable);
  void* slot = nullptr;
  ASSERT_EQ(readBytes(EFL_ReadMIFile, layer_, fixture("line.mi"), &slot), 0);
  adopt(slot);
  const char* names[] = {"Deckend", "Strichpunktiert", "Gepunkted", "Strich Punkt", "Strich Punkt Punkt",
                         "Langer Strich", "Zentrierter Strich", "Zentriert Strich Strich", "Phantom"};
  // Starting from 0, the strict comparison in the loop demands numbers above 0 that rise in the
  // order of the names, with no two alike.
  int32_t previous = 0;
  for (const char* full : names) {
    // Only the eighth name is long enough to be cut: its 23 characters become Zentriert Strich
    // Str.
    const std::string name = std::string(full).substr(0, 20);  // names are cut to 20 characters
    DashRecord* r = EGF_GetDashRecordByName(d->dashTable, name.c_str());
    ASSERT_NE(r, nullptr) << name;
    EXPECT_GT(r->style, previous) << name;
    previous = r->style;
  }
}

// ---- geometry

TEST_F(MiRead, Arcs) {
  ASSERT_EQ(read(fixture("arc_one_direction.mi")), 0);
  Elements e = elementsOf(layer_);
  EXPECT_TRUE(e.arcs.empty());
  EXPECT_EQ(e.lines.size(), 1u) << "the direction line was read";
  ASSERT_EQ(read(fixture("arc_direction1.mi")), 0);
  e = elementsOf(layer_);
  ASSERT_EQ(e.arcs.size(), 1u);
  EXPECT_EQ(e.arcs[0]->startAngle, 90000000);
  EXPECT_EQ(e.arcs[0]->endAngle, 0);
  EXPECT_TRUE(same(e.arcs[0]->centre, P(0, 0)));
}

TEST_F(MiRead, ConstructionLines) {
  ASSERT_EQ(read(fixture("clin_vertical.mi")), 0);
  Elements e = elementsOf(layer_);
  ASSERT_EQ(e.lines.size(), 1u);
  EXPECT_TRUE(same(e.lines[0]->start, P(5, 10)));
  EXPECT_TRUE(same(e.lines[0]->end, P(5, 0)));
  // Swaps the direction from (0, 1) to (1, 0). A construction line has no ends of its own; the
  // expected ones lie at y = 10 and 0 for the vertical line and at x = 100 and 0 for the
  // horizontal one.
  ASSERT_EQ(read(replaced(fixture("clin_vertical.mi"), "0.0\n1.0\n|~", "1.0\n0.0\n|~")), 0);
  e = elementsOf(layer_);
  ASSERT_EQ(e.lines.size(), 1u);
  EXPECT_TRUE(same(e.lines[0]->start, P(100, 5))) << "horizontal at p.y";
  EXPECT_TRUE(same(e.lines[0]->end, P(0, 5)));
  ASSERT_EQ(read(fixture("clin_slope.mi")), 0);
  e = elementsOf(layer_);
  ASSERT_EQ(e.lines.size(), 1u);
  const LineElement* l = e.lines[0];
  EXPECT_EQ(l->start.x, Xs(100));
  EXPECT_EQ(l->end.x, 0);
  EXPECT_GT(l->start.y, l->end.y) << "the right end lies lower";
}

TEST_F(MiRead, Curves) {
  ASSERT_EQ(read(fixture("bspl_closed.mi")), 0);
  Elements e = elementsOf(layer_);
  ASSERT_EQ(e.polylines.size(), 1u);
  // A curve of n segments has n + 1 points, so 50 segments end at index 50 and have their middle
  // at index 25.
  EXPECT_EQ(e.polylines[0]->count, 51u) << "50 segments";
  EXPECT_TRUE(same(e.polylines[0]->points[50], e.polylines[0]->points[0]));
  EXPECT_TRUE(same(e.polylines[0]->points[0], P(1, 1))) << "the curve starts at the first control point";
  EXPECT_TRUE(same(e.polylines[0]->points[25], P(2, 3))) << "and passes the middle one halfway";
  ASSERT_EQ(read(fixture("bspl_count10.mi")), 0);
  e = elementsOf(layer_);
  ASSERT_EQ(e.polylines.size(), 1u);
  EXPECT_EQ(e.polylines[0]->count, 26u) << "25 segments";
  EXPECT_TRUE(same(e.polylines[0]->points[25], P(3, 1)));
  ASSERT_EQ(read(fixture("spl_two.mi")), 0);
  e = elementsOf(layer_);
  ASSERT_EQ(e.polylines.size(), 1u);
  ASSERT_EQ(e.polylines[0]->count, 3u);
  EXPECT_TRUE(same(e.polylines[0]->points[1], P(2, 3)));
  ASSERT_EQ(read(fixture("pln_empty.mi")), 0);
  e = elementsOf(layer_);
  ASSERT_EQ(e.polylines.size(), 1u);
  // A polyline without points still becomes an element, so code that uses polylines has to cope
  // with a count of 0.
  EXPECT_EQ(e.polylines[0]->count, 0u);
}

TEST_F(MiRead, Markers) {
  ASSERT_EQ(read(fixture("pma_kind2.mi")), 0);
  EXPECT_EQ(elementsOf(layer_).lines.size(), 6u);
  ASSERT_EQ(read(fixture("pma_kind10.mi")), 0);
  const Elements e = elementsOf(layer_);
  EXPECT_EQ(e.lines.size(), 1u) << "the record ended after its kind";
  // Nothing but that line is in the layer, so kind 10 leaves no element of another class either.
  EXPECT_EQ(e.all.size(), 1u);
}

// ---- leaders, balloons, filled areas

TEST_F(MiRead, Leaders) {
  ASSERT_EQ(read(fixture("leader_two.mi")), 0);
  Elements e = elementsOf(layer_);
  ASSERT_EQ(e.arrows.size(), 1u);
  EXPECT_TRUE(same(e.arrows[0]->tip, P(4, 1)));
  // A barb that coincides with its end point means no head at that end. This arrow has a head at
  // the tip and none at the start.
  EXPECT_FALSE(same(e.arrows[0]->tipBarb1, e.arrows[0]->tip));
  EXPECT_TRUE(same(e.arrows[0]->startBarb1, e.arrows[0]->start));
  EXPECT_NE(e.arrows[0]->style & ELS_ARROW_SOLID, 0u);
  ASSERT_EQ(read(fixture("leader_three.mi")), 0);
  e = elementsOf(layer_);
  ASSERT_EQ(e.arrows.size(), 2u);
  // Three points make two arrows in a row. The first has both tip barbs on its tip, so the head
  // sits on the last arrow alone.
  EXPECT_TRUE(same(e.arrows[0]->tipBarb1, e.arrows[0]->tip));
  EXPECT_TRUE(same(e.arrows[0]->tipBarb2, e.arrows[0]->tip));
  EXPECT_FALSE(same(e.arrows[1]->tipBarb1, e.arrows[1]->tip));
  // Turns the head kind from 1 into 3 and leaves the rest, so the missing solid bit comes from the
  // kind.
  ASSERT_EQ(read(replaced(fixture("leader_two.mi"), "0\n1\n0.5\n2\n", "0\n3\n0.5\n2\n")), 0);
  e = elementsOf(layer_);
  ASSERT_EQ(e.arrows.size(), 1u);
  EXPECT_EQ(e.arrows[0]->style & ELS_ARROW_SOLID, 0u) << "head kind 3 is open";
  ASSERT_EQ(read(fixture("leader_kind0.mi")), 0);
  e = elementsOf(layer_);
  ASSERT_EQ(e.arrows.size(), 1u);
  EXPECT_TRUE(same(e.arrows[0]->tipBarb1, e.arrows[0]->tip));
  EXPECT_TRUE(same(e.arrows[0]->tipBarb2, e.arrows[0]->tip));
}

TEST_F(MiRead, Balloons) {
  struct Case {
    const char* file;
    uint32_t points;
  } cases[] = {{"balloon_r0.mi", 5}, {"balloon_kind3.mi", 6}, {"balloon_kind4.mi", 7}};
  for (const Case& c : cases) {
    ASSERT_EQ(read(fixture(c.file)), 0) << c.file;
    const Elements e = elementsOf(layer_);
    ASSERT_EQ(e.polylines.size(), 1u) << c.file;
    EXPECT_EQ(e.polylines[0]->count, c.points) << c.file;
  }
  ASSERT_EQ(read(fixture("balloon_r0.mi")), 0);
  // The Elements value is gone after this statement, but it held just pointers; the polyline
  // belongs to the layer and stays valid.
  const PolylineElement* p = elementsOf(layer_).polylines[0];
  // Four corners and the first one again to close the outline, which makes the 5 points of the
  // table above.
  const MplPoint want[5] = {P(1, 1), P(1, 3), P(5, 3), P(5, 1), P(1, 1)};
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(same(p->points[i], want[i])) << i;
}

TEST_F(MiRead, FilledAreas) {
  struct Case {
    const char* file;
    uint32_t style;
  } cases[] = {{"area_hatched.mi", 0x4400}, {"area_solid.mi", 0x4100}};
  for (const Case& c : cases) {
    ASSERT_EQ(read(fixture(c.file)), 0) << c.file;
    const Elements e = elementsOf(layer_);
    ASSERT_EQ(e.polygons.size(), 1u) << c.file;
    const PolygonElement* g = e.polygons[0];
    // The two styles share the bit 0x4000; the hatched area adds 0x0400 and the solid one 0x0100.
    EXPECT_EQ(g->style, c.style) << c.file;
    EXPECT_EQ(g->fillColour, 0x0000FFu) << c.file;
    ASSERT_EQ(g->count, 4u) << c.file;
    // A triangle with its first corner repeated at the end, hence a count of 4 for three corners.
    const MplPoint want[4] = {P(1, 1), P(5, 1), P(5, 4), P(1, 1)};
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(same(g->points[i], want[i])) << c.file << " " << i;
  }
}

// ---- texts and dimensions

TEST_F(MiRead, TextDirections) {
  ASSERT_EQ(read(fixture("text_direction.mi")), 0);
  const Elements e = elementsOf(layer_);
  ASSERT_EQ(e.texts.size(), 3u);
  EXPECT_EQ(e.texts[0]->attr.rotation, 0);
  EXPECT_EQ(e.texts[1]->attr.rotation, 900);
  // Rotations are in tenths of a degree. asin(0.8) is 53.13 degrees, 360 - 53.13 leaves 306.87,
  // and times 10 that is 3068.7; the tolerance of 1.0 accepts both 3068 and 3069.
  EXPECT_NEAR(e.texts[2]->attr.rotation, (360 - std::asin(0.8) * 180 / M_PI) * 10, 1.0);
}

TEST_F(MiRead, TextLines) {
  ASSERT_EQ(read(fixture("text_one_line.mi")), 0);
  Elements e = elementsOf(layer_);
  ASSERT_EQ(e.texts.size(), 1u);
  // Half the spacing is 0.5 * 2.0 * 2.0 = 2 units, so the text stands at y = 7 and not at 5.
  EXPECT_TRUE(same(e.texts[0]->position, P(10, 5 + 0.5 * 2.0 * 2.0))) << "half the spacing across";
  EXPECT_STREQ(e.texts[0]->attr.faceName, "Helvetica");
  ASSERT_EQ(read(fixture("text_empty_line.mi")), 0);
  EXPECT_EQ(elementsOf(layer_).texts.size(), 2u);
  ASSERT_EQ(read(fixture("text_flags.mi")), 0);
  e = elementsOf(layer_);
  ASSERT_EQ(e.texts.size(), 3u);
  for (const TextElement* t : e.texts) EXPECT_NE(t->attr.typeface & 64, 0u);
}

TEST_F(MiRead, Dimensions) {
  ASSERT_EQ(read(fixture("dim_value.mi")), 0);
  Elements e = elementsOf(layer_);
  ASSERT_EQ(e.texts.size(), 1u);
  EXPECT_STREQ(e.texts[0]->text, "42");
  EXPECT_STREQ(e.texts[0]->attr.faceName, "Courier");
  EXPECT_EQ(e.texts[0]->attr.colour, 0x00FF00u);
  const Measurement height = e.texts[0]->attr.height;
  const double value = height.value;
  // Text heights are in dots, without the factor 4096 of the coordinates: 3 units give 3600.
  EXPECT_EQ(value, 3.0 * 1200);
  EXPECT_EQ(e.texts[0]->hdr.cadLayer, 0) << "a text definition selects layer 0";
  ASSERT_EQ(e.lines.size(), 1u);
  // The line's colour differs from the text's 0x00FF00, which shows that the parts of a dimension
  // are coloured separately.
  EXPECT_EQ(e.lines[0]->colour, 0xFF00FFu);
  ASSERT_EQ(read(fixture("dim_t3.mi")), 0);
  e = elementsOf(layer_);
  EXPECT_TRUE(e.texts.empty());
  EXPECT_EQ(e.lines.size(), 1u) << "the other parts are still read";
  ASSERT_EQ(read(fixture("dim_arrows.mi")), 0);
  e = elementsOf(layer_);
  ASSERT_EQ(e.arrows.size(), 1u);
  EXPECT_TRUE(same(e.arrows[0]->tip, P(30, 5)));
  EXPECT_NE(e.arrows[0]->style & ELS_ARROW_SOLID, 0u);
}

// ---- through the import dispatcher

TEST_F(MiRead, DispatcherReadsTextAndCompressedForms) {
  TARVEX_REQUIRE_TOOL("/usr/bin/compress");
  TARVEX_REQUIRE_TOOL("/usr/bin/gzip");
  // A later setenv() may invalidate the pointer from getenv(), so the value is copied before PATH
  // is changed. An unset PATH is saved as an empty string.
  const char* old = std::getenv("PATH");
  const std::string saved = old != nullptr ? old : "";
  setenv("PATH", "/usr/bin:/bin", 1);
  const std::string text = fixture("line.mi");
  ASSERT_TRUE(writeFile(dir_ / "line.mi", text));
  ToolRun how;
  how.stdinPath = dir_ / "line.mi";
  how.stdoutPath = dir_ / "line.Z";
  ASSERT_EQ(runTool({"/usr/bin/compress", "-b", "12", "-c"}, how).status, 0);
  const std::string packed = readFile(dir_ / "line.Z");
  // 0x1F 0x9D marks the compress format. The third byte is 0x80 for block mode plus the 12 bits
  // asked for with -b, together 0x8C.
  ASSERT_EQ(packed.substr(0, 3), "\x1F\x9D\x8C");
  std::vector<std::vector<int32_t>> seen;
  for (const std::string& bytes : {text, packed}) {
    ElsData* layer = newLayer();
    Stream* s = streamOf(bytes);
    EXPECT_EQ(EFL_ReadFile(layer, s, nullptr, nullptr), 0);
    FLR_Close(s);
    EXPECT_EQ(desc(layer)->formatCode1, EFC_MI);
    const Elements e = elementsOf(layer);
    ASSERT_EQ(e.lines.size(), 1u);
    // One entry per form, the plain text first; equal entries mean that unpacking changed none of
    // the four coordinates.
    seen.push_back({e.lines[0]->start.x, e.lines[0]->start.y, e.lines[0]->end.x, e.lines[0]->end.y});
  }
  EXPECT_EQ(seen[0], seen[1]);
  // PATH belongs to the whole process, so it is put back for the tests that run after this one.
  setenv("PATH", saved.c_str(), 1);
}

}  // namespace
// The main program on a file the reader refuses (an MI drawing cut inside
// a record: damaged or truncated): it says so, opens no empty window and
// ends with 2, as for a file whose format no reader knows.
#ifdef TARVEX_PROGRAM
TEST(MiProgram, ARefusedFileLeavesNoWindowAndFails) {
  TempDir dir{"mi-refused"};
  const std::string good = fixture("line.mi");
  const std::string file = dir.path() + "/cut.mi";
  // The cut falls inside the LIN record, just before its second point number, as in the first case
  // of BadFilesEndWithTheFormatError.
  ASSERT_TRUE(writeFile(file, good.substr(0, good.find("11\n|~\n##"))));
  const ProgramRun run = runProgram(TARVEX_PROGRAM, "", {"--capture", dir.path() + "/view.png", file});
  EXPECT_EQ(run.status, 2);
  // The message says that reading cut.mi failed because the file is defective or cut off; it gives
  // the file's name without the folder.
  EXPECT_NE(run.boxes.find("Fehler beim Lesen der Datei cut.mi, Datei ist defekt oder abgeschnitten."),
            std::string::npos)
      << run.boxes;
  // The program was asked to capture its view into this file, so the file would exist if a window
  // had been opened and captured.
  EXPECT_FALSE(std::filesystem::exists(dir.path() + "/view.png")) << "no window was captured";
}
#endif

}  // namespace tarvex::test
