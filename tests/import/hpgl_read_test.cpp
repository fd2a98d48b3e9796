// The HP-GL reader and its probe: the probe's counts of good and unknown
// commands, lines and the 4000-vertex split, polygon mode, circles, user
// scaling, PCL and job-language wrapping, label terminators, pen colours,
// encoded polylines, hostile files, and plots from other tools (plotutils'
// graph, the hp2xx test plots measured against hp2xx's own bounding box).
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "import_fixture.h"

namespace tarvex::test {
namespace {

constexpr int32_t kU = 4096;  // element units per plotter unit

// Each test hands plotter commands as a byte string to read() or probe(), which wrap them in a
// stream, and then inspects the elements that arrived in the layer. The reader's preferences are
// changed in place by some tests, so the fixture keeps a copy from SetUp and writes it back in
// TearDown.
class HpglRead : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    // This points at the preferences themselves, so a test that assigns through prefs_ before
    // calling read() changes what the reader is run with.
    prefs_ = static_cast<HpglPrefs*>(CFG_GetDefaults(CFG_GROUP_HPGL, 0));
    ASSERT_NE(prefs_, nullptr);
    saved_ = *prefs_;
  }
  void TearDown() override {
    *prefs_ = saved_;
    ImportTest::TearDown();
  }
  // Returns the layer even when the reader reports an error, so tests can look at what was read
  // before the failure. Null comes back only when no layer could be made, and then *status is left
  // untouched.
  ElsData* read(const std::string& bytes, int32_t* status = nullptr) {
    ElsData* layer = newLayer();
    if (layer == nullptr) return nullptr;
    Stream* s = streamOf(bytes, "in.plt");
    const int32_t r = EFL_ReadHPGLFile(layer, s);
    FLR_Close(s);
    if (status != nullptr) *status = r;
    return layer;
  }
  // The result is the probe's own: 1 when the bytes are taken for HP-GL and 0 when not, as the
  // probe table expects.
  int32_t probe(const std::string& bytes) {
    Stream* s = streamOf(bytes, "probe.plt");
    const int32_t r = efl_IsHPGLFile(s);
    FLR_Close(s);
    return r;
  }
  static std::vector<ElementRecord*> top(void* layer) { return children(desc(layer)->root); }
  // Walks the linked list of missing items and stops at the first entry with this message number.
  // It tells that a note exists, not how many times or by which read it was made.
  static bool noted(uint32_t msgid) {
    for (const MissingItem* m = efl_GetMissingItems(); m != nullptr; m = m->next)
      if (m->msgid == msgid) return true;
    return false;
  }
  HpglPrefs* prefs_ = nullptr;
  HpglPrefs saved_{};
};

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The rows sit on both sides of each limit. Two good commands are too few and three are enough;
// one unknown spoils three good ones, while ten good ones carry five unknown but not six.
TEST_F(HpglRead, ProbeCountsGoodAndUnknownCommands) {
  struct Case {
    const char* what;
    std::string bytes;
    int32_t expected;
  } cases[] = {
      {"3 good", "IN;SP1;PA0,0;", 1},
      {"9 good", "IN;SP1;PA0,0;PD10,10;PU;PD;PU;PD;PU;", 1},
      {"2 good", "IN;SP1;", 0},
      {"3 good and one unknown", "IN;SP1;PA0,0;QQ;", 0},
      {"10 good, 5 unknown", "G;G;G;G;G;" + repeat("PU;", 10), 1},
      {"6 unknown", "G;G;G;G;G;G;" + repeat("PU;", 10), 0},
      {"zeros", std::string(5000, '\0'), 0},
      {"plain letter", "Dear Sir, we write to you about the drawings.\r\n", 0},
      {"job language and reset", "\x1B%-12345X@PJL ENTER LANGUAGE=HPGL2\r\n\x1B" "E\x1B%0BIN;SP1;PD;", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(probe(c.bytes), c.expected) << c.what;
}

TEST_F(HpglRead, ControlByteRunsBeforeAndBetweenCommandsArePassedOver) {
  // Run lengths around the 32-byte steps and the 2000-byte read blocks,
  // of fill bytes that cannot start a command; SUB right after a run ends
  // the data.
  const size_t lengths[] = {0, 1, 7, 8, 31, 32, 33, 63, 64, 65, 1967, 1999, 2000, 2001, 4100};
  // SUB (0x1A) and ESC (0x1B) are left out on purpose: the first ends the data and the second
  // opens an escape sequence, so neither is mere filler. Their neighbours 0x19 and 0x1C are in.
  const char fills[] = {'\0', '\x19', '\n', '\x1C', ' '};
  for (size_t n : lengths) {
    for (char fill : fills) {
      const std::string run(n, fill);
      const std::string what = std::to_string(n) + " of byte " + std::to_string(static_cast<int>(fill));
      // The run starts at offset 0 in the first string and at offset 7, after "IN;SP1;", in the
      // second. A run of 2000 thus ends exactly on a read block in one and 7 bytes into the next
      // block in the other.
      for (const std::string& bytes : {run + "IN;SP1;PA0,0;PD100,100;PU;", "IN;SP1;" + run + "PA0,0;PD100,100;PU;"}) {
        EXPECT_EQ(probe(bytes), 1) << what;
        int32_t status = -1;
        ElsData* layer = read(bytes, &status);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(status, 0) << what;
        const auto e = top(layer);
        ASSERT_EQ(e.size(), 1u) << what;
        ASSERT_EQ(e[0]->type, ELT_LINE) << what;
        EXPECT_EQ(reinterpret_cast<LineElement*>(e[0])->end.x, 100 * kU) << what;
      }
      // PA0,0 moves with the pen up and draws nothing, so an empty layer shows that the PD behind
      // the SUB was never carried out.
      const std::string cut = "IN;SP1;PA0,0;" + run + "\x1APD100,100;PU;";
      ElsData* layer = read(cut);
      ASSERT_NE(layer, nullptr);
      EXPECT_TRUE(top(layer).empty()) << what << " then SUB";
    }
  }
}

TEST_F(HpglRead, PenDownMoveGivesOneLineOnThePensLevel) {
  int32_t status = -1;
  ElsData* layer = read("IN;SP1;PA0,0;PD100,100;PU;", &status);
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(status, 0);
  const auto e = top(layer);
  ASSERT_EQ(e.size(), 1u);
  // The type is asserted before the cast because reinterpret_cast checks nothing; reading another
  // element kind through LineElement would give meaningless fields.
  ASSERT_EQ(e[0]->type, ELT_LINE);
  const auto* l = reinterpret_cast<LineElement*>(e[0]);
  EXPECT_EQ(l->start.x, 0);
  EXPECT_EQ(l->start.y, 0);
  EXPECT_EQ(l->end.x, 100 * kU);
  // Plotter y grows upwards and element y downwards, so y changes sign: 100 becomes -100 * kU,
  // while x keeps its sign.
  EXPECT_EQ(l->end.y, -100 * kU);
  // The level index is the pen number less one: SP1 gives 0, and SP2 in the next test gives 1. The
  // table has 256 slots, and the slot of a pen in use holds a level named after the pen.
  EXPECT_EQ(e[0]->cadLayer, 0);
  ASSERT_NE(desc(layer)->cadLayers, nullptr);
  EXPECT_EQ(desc(layer)->cadLayerCount, 256u);
  ASSERT_NE(desc(layer)->cadLayers[0], nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(EEL_GetCadLayerProp(desc(layer)->cadLayers[0], 100)), "Pen 1");
  EXPECT_EQ(desc(layer)->formatCode1, EFC_HPGL);
  EXPECT_EQ(desc(layer)->formatCode2, 1000);
}

TEST_F(HpglRead, ConsecutivePenDownCommandsRepeatTheCurrentPoint) {
  ElsData* layer = read("IN;SP2;PA10,10;PD;PA100,100;PU;");
  const auto e = top(layer);
  ASSERT_EQ(e.size(), 1u);
  ASSERT_EQ(e[0]->type, ELT_POLYLINE);
  const auto* p = reinterpret_cast<PolylineElement*>(e[0]);
  // Only two positions are visited, 10,10 and 100,100, yet three vertices are expected, because
  // the bare PD stores the current point again. That extra vertex is also why the element is a
  // polyline and not a line.
  EXPECT_EQ(p->count, 3u);
  EXPECT_EQ(e[0]->cadLayer, 1);
  ASSERT_NE(desc(layer)->cadLayers[1], nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(EEL_GetCadLayerProp(desc(layer)->cadLayers[1], 100)), "Pen 2");
}

TEST_F(HpglRead, PathOf4001VerticesIsSplitAt4000) {
  std::string s = "IN;SP1;PA0,0;PD";
  // The start at 0,0 plus 4000 moves makes 4001 vertices. The y values cycle through 0 to 6, so
  // the points do not lie on one straight line.
  for (int i = 1; i <= 4000; ++i) s += std::to_string(i) + "," + std::to_string(i % 7) + ",";
  s += ";PU;";
  ElsData* layer = read(s);
  const auto e = top(layer);
  ASSERT_EQ(e.size(), 2u);
  ASSERT_EQ(e[0]->type, ELT_POLYLINE);
  const auto* p = reinterpret_cast<PolylineElement*>(e[0]);
  EXPECT_EQ(p->count, 4000u);
  ASSERT_EQ(e[1]->type, ELT_LINE);
  const auto* l = reinterpret_cast<LineElement*>(e[1]);
  // The last vertex of the first piece, index 3999, is repeated as the start of the second;
  // without that the drawing would have a gap. The second piece then runs from x 3999 to x 4000,
  // with y 4000 % 7 = 3, negated.
  EXPECT_EQ(l->start.x, p->points[3999].x) << "the path goes on from the 4000th vertex";
  EXPECT_EQ(l->end.x, 4000 * kU);
  EXPECT_EQ(l->end.y, -(4000 % 7) * kU);
}

TEST_F(HpglRead, PolygonModeFilledThenEdged) {
  ElsData* layer =
      read("IN;SP1;PA0,0;PM0;PD100,0,100,100,0,100;PM1;PU200,200;PD300,200,300,300;PM2;FP;EP;PU;");
  // FP leaves the stored polygon in place, so the EP right after it draws the same two rings
  // again. The elements come in command order: filled first, edged second.
  const auto e = top(layer);
  ASSERT_EQ(e.size(), 2u);
  for (ElementRecord* r : e) ASSERT_EQ(r->type, ELT_POLYGON);
  const auto* filled = reinterpret_cast<PolygonElement*>(e[0]);
  const auto* edged = reinterpret_cast<PolygonElement*>(e[1]);
  EXPECT_EQ(filled->ringCount, 2u);
  EXPECT_EQ(edged->ringCount, 2u);
  EXPECT_NE(filled->style & 0x700u, 0u) << "FP fills";
  EXPECT_EQ(edged->style & 0x700u, 0u) << "EP does not";
  EXPECT_EQ(filled->style & 0x6000u, 0x6000u);
  // FP takes every vertex, EP those drawn with the pen down; each ring closed.
  EXPECT_EQ(filled->count, 12u);
  EXPECT_EQ(edged->count, 9u);
  ASSERT_NE(edged->ringSizes, nullptr);
  // The first ring is 0,0, 100,0, 100,100, 0,100 and back to 0,0, five points. The second is
  // 200,200, 300,200, 300,300 and back to 200,200, four points. Together they make the 9 of count.
  EXPECT_EQ(edged->ringSizes[0], 5);
  EXPECT_EQ(edged->ringSizes[1], 4);
}

TEST_F(HpglRead, CircleInEitherCase) {
  for (const char* cmd : {"CI50;", "ci50;", "Ci50,5;"}) {
    // No PD comes before the circle: CI draws even though the pen is up. The second parameter in
    // "Ci50,5;" is a chord angle and must not change the ellipse.
    ElsData* layer = read(std::string("IN;SP1;PA100,100;") + cmd);
    const auto e = top(layer);
    ASSERT_EQ(e.size(), 1u) << cmd;
    ASSERT_EQ(e[0]->type, ELT_ELLIPSE) << cmd;
    const auto* c = reinterpret_cast<EllipseElement*>(e[0]);
    EXPECT_EQ(c->centre.x, 100 * kU);
    EXPECT_EQ(c->centre.y, -100 * kU);
    // The corner is the centre moved by the radius on both axes: 100 + 50 = 150 in plotter units,
    // with y negated as usual.
    EXPECT_EQ(c->corner.x, 150 * kU);
    EXPECT_EQ(c->corner.y, -150 * kU);
  }
}

TEST_F(HpglRead, UserScalingMapsThroughP1AndP2) {
  struct Case {
    int32_t honour;
    int32_t x;
  } cases[] = {{1, 1000}, {0, 0}};
  // With scaling honoured, user 0 lies halfway between -100 and 100 and so halfway between P1 at 0
  // and P2 at 2000, which is 1000. With inputScale 0 the SC is ignored and PU0,0 stays at plotter
  // 0,0.
  for (const Case& c : cases) {
    prefs_->inputScale = c.honour;
    ElsData* layer = read("IN;IP0,0,2000,2000;SC-100,100,-100,100;SP1;PU0,0;PD10,0;PU;");
    const auto e = top(layer);
    ASSERT_EQ(e.size(), 1u);
    const auto* l = reinterpret_cast<LineElement*>(e[0]);
    EXPECT_EQ(l->start.x, c.x * kU) << c.honour;
    EXPECT_EQ(l->start.y, -c.x * kU) << c.honour;
  }
}

TEST_F(HpglRead, PclResetAndJobLanguageAreGoodCommands) {
  int32_t status = -1;
  // The literal is broken before each E that follows an escape, because E is a hex digit and would
  // otherwise be taken into \x1B.
  ElsData* layer = read(
      "\x1B%-12345X@PJL JOB\r\n@PJL ENTER LANGUAGE=HPGL2\r\n\x1B" "E\x1B%0BIN;SP1;PA0,0;PD10,10;PU;\x1B%0A\x1B" "E",
      &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(top(layer).size(), 1u);
  EXPECT_FALSE(noted(1067));
}

TEST_F(HpglRead, LabelTerminators) {
  // A label ends at byte 3 unless DT names another character. In the third row DT* is undone by a
  // DT without a parameter, so the star is ordinary text and the label runs on to byte 3. A null
  // text marks the row that is checked by length alone.
  struct Case {
    std::string bytes;
    const char* text;
  } cases[] = {
      {"IN;SP1;LBHello\x03;", "Hello"},
      {"IN;SP1;DT*;LBAB*;", "AB"},
      {"IN;SP1;DT*;DT;;LBAB*C\x03", "AB*C"},
      {"IN;SP1;LB" + std::string(500, 'x') + "\x03", nullptr},
  };
  for (const Case& c : cases) {
    ElsData* layer = read(c.bytes);
    const auto e = top(layer);
    ASSERT_EQ(e.size(), 1u) << c.bytes;
    ASSERT_EQ(e[0]->type, ELT_TEXT);
    const auto* t = reinterpret_cast<TextElement*>(e[0]);
    if (c.text != nullptr) {
      EXPECT_STREQ(t->text, c.text);
    } else {
      EXPECT_EQ(std::strlen(t->text), 399u) << "long labels are cut";
    }
    EXPECT_STREQ(t->attr.faceName, "Roman");
  }
}

TEST_F(HpglRead, NumberOfPensLimitsTheColourTable) {
  struct Case {
    const char* bytes;
    int32_t colours;
  } cases[] = {{"IN;NP2;SP1;PD;", 2}, {"IN;SP1;PD;", 256}};
  for (const Case& c : cases) {
    // The stream is driven by hand here because read() makes its own layer, and this test must
    // swap in a palette of 256 entries before the reader runs.
    ElsData* layer = newLayer();
    QEL_CLOR_Free(layer->palette);
    layer->palette = QEL_CLOR_Alloc(256);
    Stream* s = streamOf(c.bytes);
    EXPECT_EQ(EFL_ReadHPGLFile(layer, s), 0);
    FLR_Close(s);
    ASSERT_NE(layer->palette, nullptr);
    EXPECT_EQ(layer->palette->colourCount, c.colours) << c.bytes;
  }
}

// HP-GL/2 number encoding, written here from the plotter manual's rule.
std::string encode(int64_t n, bool base32) {
  // The sign goes into the lowest bit: 100 becomes 200 and -30 becomes 61.
  uint64_t v = n >= 0 ? static_cast<uint64_t>(n) * 2 : static_cast<uint64_t>(-n) * 2 + 1;
  const unsigned radix = base32 ? 32 : 64;
  std::string out;
  while (v >= radix) {
    // Digits go out lowest first. They start at 63, above the codes of ':', '=', '7' and ';', so
    // the flags cannot be mistaken for digits.
    out.push_back(static_cast<char>(63 + v % radix));
    v /= radix;
  }
  // The last digit comes from a higher range, which marks the end of the number. In base 64, 200
  // gives 63 + 8 = 71 and then 191 + 3 = 194; in base 32 it gives 71 and then 95 + 6 = 101. Zero
  // skips the loop and is this one character.
  out.push_back(static_cast<char>((base32 ? 95 : 191) + v));
  return out;
}

TEST_F(HpglRead, EncodedPolylinesInBase64And32) {
  for (const bool base32 : {false, true}) {
    const auto enc = [&](int64_t n) { return encode(n, base32); };
    // The 7 selects base 32, and ':' with 1 selects the pen. The pairs that follow are relative,
    // so 100,50 and then -30,10 lead to 70,60; '=' makes the next pair absolute, so -5000,7000 is
    // reached directly.
    const std::string pe = std::string("PE") + (base32 ? "7" : "") + ":" + enc(1) + enc(100) + enc(50) + enc(-30) +
                           enc(10) + "=" + enc(-5000) + enc(7000) + ";";
    ElsData* layer = read("IN;SP1;PA0,0;" + pe);
    const auto e = top(layer);
    ASSERT_EQ(e.size(), 1u) << base32;
    ASSERT_EQ(e[0]->type, ELT_POLYLINE);
    const auto* p = reinterpret_cast<PolylineElement*>(e[0]);
    ASSERT_EQ(p->count, 4u);
    EXPECT_EQ(p->points[1].x, 100 * kU);
    EXPECT_EQ(p->points[1].y, -50 * kU);
    EXPECT_EQ(p->points[2].x, 70 * kU);
    EXPECT_EQ(p->points[2].y, -60 * kU);
    EXPECT_EQ(p->points[3].x, -5000 * kU);
    EXPECT_EQ(p->points[3].y, -7000 * kU);
  }
}

TEST_F(HpglRead, ArcsRunCounterClockwise) {
  ElsData* layer = read("IN;SP1;PA100,0;PD;AA0,0,90;PU;AA0,0,-90;");
  const auto e = top(layer);
  ASSERT_EQ(e.size(), 2u);
  ASSERT_EQ(e[0]->type, ELT_ARC);
  const auto* a = reinterpret_cast<ArcElement*>(e[0]);
  EXPECT_EQ(a->rx, 100 * kU);
  EXPECT_EQ(a->startAngle, 0);
  // Angles are in millionths of a degree. The first arc starts at 100,0, which is angle 0, and
  // ends at 0,100.
  EXPECT_EQ(a->endAngle, 90000000);
  const auto* b = reinterpret_cast<ArcElement*>(e[1]);
  // The second arc sweeps clockwise from 90 degrees back to 0. It is stored with its ends swapped,
  // so that it too runs counter-clockwise, and it is expected although PU comes before it.
  EXPECT_EQ(b->startAngle, 0) << "from 90 - 90 to 90 degrees";
  EXPECT_EQ(b->endAngle, 90000000);
}

TEST_F(HpglRead, HostileFilesEndWithAStatus) {
  const std::string longDigits(5000, '9');
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"huge coordinates", "IN;SP1;PD" + longDigits + "," + longDigits + ",-" + longDigits + ",1;PU;"},
      {"120 subpolygons", "IN;SP1;PM0;" + repeat("PD1,1,2,2,3,3;PM1;", 120) + "PM2;FP;EP;"},
      {"4100 polygon vertices", "IN;SP1;PM0;PD" + repeat("1,1,2,2,", 2050) + ";PM2;FP;"},
      {"long encoded number", "IN;SP1;PE:" + encode(1, false) + std::string(400, '\x80') + "\xC0\xC0;"},
      {"unterminated PCL data", "IN;SP1;PD1,1;\x1B*b99999999W" + std::string(10, 'A')},
      {"unterminated label", "IN;SP1;LB" + std::string(3000, 'y')},
      {"zero scaling", "IN;IP0,0,0,0;SC0,0,0,0;SC0,0,0,0,2;PD1,1;PU;"},
      {"random bytes", std::string("PD\xFF\xFE,,,--..++\x1B&p-1X\x1B(", 22)},
      {"arc in polygon mode", "IN;PA10,0;PM0;PD;AA0,0,-270;CI5;PM2;FP;"},
  };
  for (const Case& c : cases) {
    // Starting at 1 makes the check fail if no status is written, since both success and errors
    // are 0 or below.
    int32_t status = 1;
    ElsData* layer = read(c.bytes, &status);
    ASSERT_NE(layer, nullptr);
    EXPECT_LE(status, 0) << c.what;
  }
  // Checked once after all rows, so it shows that at least one limit was noted, not which row did
  // it.
  EXPECT_TRUE(noted(1074)) << "limits are noted";
}

TEST_F(HpglRead, TooManyUnknownCommandsAbandonTheRead) {
  int32_t status = 0;
  ElsData* layer = read("IN;SP1;PD10,10;PU;" + repeat("QQ;", 7), &status);
  EXPECT_EQ(status, EFL_ERR_DAMAGED);
  EXPECT_EQ(top(layer).size(), 1u) << "the elements read before stay";
}

// The width and height of the drawing in PostScript points (1016 dots per
// inch, 4096 element units per dot).
std::pair<double, double> sizeInPoints(const Mer& mer) {
  // Converting one side first makes the subtraction run in double, so a very wide drawing cannot
  // overflow an integer difference.
  const double w = (static_cast<double>(mer.xmax) - mer.xmin) / 4096.0;
  const double h = (static_cast<double>(mer.ymax) - mer.ymin) / 4096.0;
  return {w * 72.0 / 1016.0, h * 72.0 / 1016.0};
}

TEST_F(HpglRead, Hp2xxTestPlotsMatchItsBoundingBox) {
  const std::filesystem::path corpus = std::filesystem::path(tarvex::test::corpusRoot()) / "hp2xx-hp-tests";
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  TARVEX_REQUIRE_TOOL("hp2xx");
  // hp2xx's own P1 and P2 (what SC scales onto when a file sets none).
  prefs_->portX1 = prefs_->portY1 = 0;
  prefs_->portX2 = 33600;
  prefs_->portY2 = 47520;
  for (const char* name : {"acad.hp", "inter.hp", "colors.hp", "arcs.hp"}) {
    const std::string eps = dir_ / (std::string(name) + ".eps");
    ASSERT_EQ(runTool({"hp2xx", "-t", "-m", "eps", "-f", eps, (corpus / name).string()}).status, 0) << name;
    std::smatch m;
    // The text needs a name of its own because the match results point into it and are read after
    // the search.
    const std::string text = readFile(eps);
    ASSERT_TRUE(std::regex_search(text, m, std::regex("%%BoundingBox: (-?\\d+) (-?\\d+) (-?\\d+) (-?\\d+)")));
    const double bw = std::stod(m[3]) - std::stod(m[1]), bh = std::stod(m[4]) - std::stod(m[2]);
    int32_t status = -1;
    ElsData* layer = read(readFile((corpus / name).string()), &status);
    EXPECT_EQ(status, 0) << name;
    const auto [w, h] = sizeInPoints(desc(layer)->root->mer);
    // hp2xx draws arcs as chords of the file's chord angle (20 degrees in
    // arcs.hp, up to 1.5 % inside the true arc); the reader keeps true arcs.
    const bool chords = std::string(name) == "arcs.hp";
    // The bounding box is matched as whole numbers, hence the tolerance of one point. For 20
    // degree chords the middle of a chord lies 1 - cos 10°, about 1.5 %, inside the arc, which 1.6
    // % just covers.
    EXPECT_NEAR(w, bw, chords ? bw * 0.016 : 1.0) << name;
    EXPECT_NEAR(h, bh, chords ? bh * 0.016 : 1.0) << name;
    if (std::string(name) == "colors.hp") {
      int levels = 0;
      // Slots of pens the file never used are null, so counting the others gives the number of
      // pens in use.
      for (uint32_t i = 0; i < desc(layer)->cadLayerCount; ++i) levels += desc(layer)->cadLayers[i] != nullptr;
      EXPECT_EQ(levels, 7);
    }
  }
}

TEST_F(HpglRead, EveryCorpusFileEndsWithAStatus) {
  const std::filesystem::path corpus = std::filesystem::path(tarvex::test::corpusRoot()) / "hp2xx-hp-tests";
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    if (ext == ".txt" || entry.path().filename() == "COPYING" || entry.path().filename() == "readme") continue;
    ++files;
    int32_t status = 1;
    read(readFile(entry.path().string()), &status);
    EXPECT_TRUE(status == 0 || status == EFL_ERR_DAMAGED) << entry.path() << " " << status;
  }
  // Without a lower bound an empty or half-copied directory would pass, as the loop would have
  // nothing to check.
  EXPECT_GT(files, 20);
}

TEST_F(HpglRead, PlotutilsGraphOutput) {
  TARVEX_REQUIRE_TOOL("graph");
  const std::string data = dir_ / "points.txt";
  ASSERT_TRUE(writeFile(data, "0 0\n1 1\n2 4\n3 9\n4 16\n"));
  for (const char* version : {"1.5", "2"}) {
    const std::string out = dir_ / "graph.hpgl";
    ToolRun how;
    how.stdoutPath = out;
    setenv("HPGL_VERSION", version, 1);
    const int rc = runTool({"graph", "-T", "hpgl", "-L", "curve", data}, how).status;
    // The variable is needed only by the child process. It is removed before the assertion, since
    // a failing ASSERT returns at once and would leave it set for later tests.
    unsetenv("HPGL_VERSION");
    ASSERT_EQ(rc, 0) << version;
    const std::string bytes = readFile(out);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(probe(bytes), 1) << version;
    int32_t status = -1;
    ElsData* layer = read(bytes, &status);
    EXPECT_EQ(status, 0) << version;
    EXPECT_GT(top(layer).size(), 5u) << version;
  }
}

}  // namespace
}  // namespace tarvex::test
