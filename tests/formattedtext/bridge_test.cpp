// Measures and the element bridge: a run's width against the advances of
// the outline font that stands for Arial (read with python3-fonttools),
// character-range corners, bounding rectangles of placed objects, the
// element questions, hotspot parsing and the placement applied and
// withdrawn around an element.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "etx_tokens.h"
#include "tarvex07.h"
#include "tarvex_test.h"

namespace tarvex::test {
namespace {

constexpr double kK = 4096.0 / 1440.0;
constexpr int32_t kF = 200;  // dots per inch of a view without a map

// Advances of the text in the font file at 240 twips, one per character,
// from fontTools. The font services measure in whole pixels at 96 dots per
// inch (16 pixels at 12 pt, 15 twips each), so each advance is rounded to
// whole pixels as well.
std::vector<double> advances(const std::string& font, const std::string& text) {
  TempDir dir;
  const std::string script = dir / "adv.py";
  writeFile(script,
            "import sys\n"
            "from fontTools.ttLib import TTFont\n"
            "f = TTFont(sys.argv[1])\n"
            "cmap = f.getBestCmap(); hmtx = f['hmtx']; upm = f['head'].unitsPerEm\n"
            "for ch in sys.argv[2]:\n"
            "    print(round(hmtx[cmap[ord(ch)]][0] * 16.0 / upm) * 15)\n");
  ToolResult r = runTool({kPython, script, font, text});
  std::vector<double> out;
  if (r.status != 0) return out;
  size_t at = 0;
  while (at < r.out.size()) {
    const size_t nl = r.out.find('\n', at);
    out.push_back(std::stod(r.out.substr(at, nl - at)));
    at = nl == std::string::npos ? r.out.size() : nl + 1;
  }
  return out;
}

std::string arialFile() {
  ToolResult r = runTool({"fc-match", "-f", "%{file}", "Arial"});
  return r.status == 0 && r.out.find("LiberationSans-Regular") != std::string::npos ? r.out : std::string();
}

struct BridgeDoc {
  TokenSource* s;
  explicit BridgeDoc(const std::string& rtf) : s(build(rtfTokens(rtf))) {}
  ~BridgeDoc() { ETX_SrcDestroy(s); }
  std::vector<void*> of(int32_t type) const { return objectsOf(etx_SrcRoot(s), type); }
};

const char* const kArial = "{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs24 ";

TEST(EtxMeasures, RunWidthIsTheSumOfTheFontAdvances) {
  const std::string font = arialFile();
  if (font.empty()) TARVEX_SKIP_MISSING("fonts-liberation2 as Arial");
  if (runTool({kPython, "-c", "import fontTools"}).status != 0) TARVEX_SKIP_MISSING("python3-fonttools");
  for (const std::string word : {"Hamburgefonstiv", "W.i,l;l", "0123456789", "x"}) {
    BridgeDoc d(std::string(kArial) + word + "}");
    const std::vector<void*> runs = d.of(43);
    ASSERT_EQ(runs.size(), 1u);
    EtxMetrics m{};
    ASSERT_EQ(etx_ObjMetrics(runs[0], &m), 0);
    double sum = 0;
    for (double a : advances(font, word)) sum += a;
    EXPECT_NEAR(m.width, sum, 1.0) << word;
    EXPECT_EQ(m.width, m.fullWidth) << word;
    EXPECT_GT(m.ascent, 0) << word;
    EXPECT_EQ(m.flags & 1u, 1u) << word;
  }
}

TEST(EtxMeasures, TrailingBlanksCountOnlyInTheFullWidth) {
  BridgeDoc d(std::string(kArial) + "word  }");
  const std::vector<void*> runs = d.of(43);
  ASSERT_EQ(runs.size(), 1u);
  EtxMetrics m{};
  etx_ObjMetrics(runs[0], &m);
  BridgeDoc w(std::string(kArial) + "word}");
  EtxMetrics plain{};
  etx_ObjMetrics(w.of(43)[0], &plain);
  EXPECT_EQ(m.width, plain.width);
  EXPECT_GT(m.fullWidth, m.width);
  EXPECT_EQ(m.flags & 1u, 0u);
}

TEST(EtxMeasures, RangeCornersSpanTheAdvancesBeforeAndWithin) {
  const std::string font = arialFile();
  if (font.empty()) TARVEX_SKIP_MISSING("fonts-liberation2 as Arial");
  if (runTool({kPython, "-c", "import fontTools"}).status != 0) TARVEX_SKIP_MISSING("python3-fonttools");
  const std::string word = "Hamburgefons";
  BridgeDoc d(std::string(kArial) + word + "}");
  void* run = d.of(43).at(0);
  const std::vector<double> adv = advances(font, word);
  struct Case {
    int16_t start, count;
  };
  for (const Case c : {Case{0, 3}, Case{3, 4}, Case{5, 7}, Case{0, 12}}) {
    double before = 0, within = 0;
    for (int i = 0; i < c.start; ++i) before += adv[static_cast<size_t>(i)];
    for (int i = c.start; i < c.start + c.count; ++i) within += adv[static_cast<size_t>(i)];
    const FtxtPlacement p{1000, 2000, 1.0f, 1.0f, 0};
    MplPoint corners[4] = {};
    ASSERT_EQ(ETX_ObjGetRect(run, c.start, c.count, &p, corners, nullptr), 0);
    EXPECT_NEAR(corners[0].x, 1000 + before * kF * kK, kF * kK * 1.5) << c.start;
    EXPECT_NEAR(corners[1].x - corners[0].x, within * kF * kK, kF * kK * 1.5) << c.start;
    EXPECT_EQ(corners[0].y, 2000);
    EXPECT_EQ(corners[1].y, 2000);
    EXPECT_EQ(corners[2].x, corners[1].x);
    EXPECT_GT(corners[2].y, 2000);
    EXPECT_EQ(corners[3].x, corners[0].x);
  }
  MplPoint corners[4] = {};
  const FtxtPlacement p{0, 0, 1.0f, 1.0f, 0};
  EXPECT_EQ(ETX_ObjGetRect(run, -1, 2, &p, corners, nullptr), -1);
  EXPECT_EQ(ETX_ObjGetRect(nullptr, 0, 2, &p, corners, nullptr), -1);
}

TEST(EtxMeasures, BoundingRectangles) {
  // A paragraph has no metrics: the shared zero record.
  BridgeDoc d("{\\rtf1 a\\par}");
  void* par = d.of(42).at(0);
  const int32_t zero = static_cast<int32_t>(-kF * kK);  // f x (0 - 1) x K, truncated
  struct Case {
    int32_t x, y;
    float sx, sy;
    int32_t rotation;
    MplRect expected;
  };
  const std::vector<Case> cases = {
      {0, 0, 1.0f, 1.0f, 0, {0, zero, 0, zero}},
      {100, 50, 1.0f, 1.0f, 0, {100, 100 + zero, 50, 50 + zero}},
      {100, 50, 2.0f, 2.0f, 0, {100, 100 + 2 * zero, 50, 50 + 2 * zero}},
  };
  for (const Case& c : cases) {
    MplRect r{};
    ASSERT_EQ(ETX_ObjGetMer(par, c.x, c.y, c.sx, c.sy, c.rotation, nullptr, &r), 0);
    EXPECT_EQ(r.x0, c.expected.x0);
    EXPECT_EQ(r.x1, c.expected.x1);
    EXPECT_EQ(r.y0, c.expected.y0);
    EXPECT_EQ(r.y1, c.expected.y1);
  }
  // Scale 2 and a quarter turn: the box twice the unplaced size, turned.
  BridgeDoc t(std::string(kArial) + "Wide text}");
  void* run = t.of(43).at(0);
  MplRect plain{}, turned{};
  ETX_ObjGetMer(run, 0, 0, 1.0f, 1.0f, 0, nullptr, &plain);
  ETX_ObjGetMer(run, 0, 0, 2.0f, 2.0f, 900, nullptr, &turned);
  const int32_t w = plain.x1 - plain.x0, h = plain.y1 - plain.y0;
  EXPECT_NEAR(turned.x1 - turned.x0, 2 * h, 2);
  EXPECT_NEAR(turned.y1 - turned.y0, 2 * w, 2);
  EXPECT_EQ(ETX_ObjGetMer(nullptr, 0, 0, 1.0f, 1.0f, 0, nullptr, &plain), -1);
}

TEST(EtxBridge, ObjectQuestionsAndHotspots) {
  struct Case {
    std::string hidden;
    int32_t question1, question2, question3;
  };
  const std::vector<Case> cases = {
      {"!HOTSPOT!>#12\\line target.doc", 1, 0, 1},   // an icon hotspot
      {"!HOTSPOT!'Label\\line ref", 1, 0, 1},        // a text hotspot
      {"!HOTSPOT!", 0, 1, 1},                        // the prefix alone: an annotation
      {"plain hidden note", 0, 1, 1},
  };
  for (const Case& c : cases) {
    BridgeDoc d("{\\rtf1 {\\v " + c.hidden + "}\\v0 x}");
    const std::vector<void*> e = d.of(0);
    ASSERT_EQ(e.size(), 1u) << c.hidden;
    EXPECT_EQ(ETX_ObjIs(e[0], 1), c.question1) << c.hidden;
    EXPECT_EQ(ETX_ObjIs(e[0], 2), c.question2) << c.hidden;
    EXPECT_EQ(ETX_ObjIs(e[0], 3), c.question3) << c.hidden;
    EXPECT_NE(ETX_ObjQueryStdObj(e[0], 1), nullptr);
  }
  BridgeDoc d("{\\rtf1 x}");
  EXPECT_EQ(ETX_ObjIs(d.of(43).at(0), 3), 0);
  EXPECT_EQ(ETX_ObjIs(nullptr, 3), 0);
}

TEST(EtxBridge, IconHotspotCarriesItsReference) {
  BridgeDoc d("{\\rtf1 {\\v !HOTSPOT!>#12\\line target.doc}\\v0 x}");
  auto* group = static_cast<GroupElement*>(ETX_ObjQueryStdObj(d.of(0).at(0), 1));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->groupFlags, 0x1Eu);
  ASSERT_NE(group->firstChild, nullptr);
  ASSERT_EQ(group->firstChild->type, ELT_HOTSPOT_DATA);
  auto* h = reinterpret_cast<HotspotDataElement*>(group->firstChild);
  EXPECT_STREQ(h->data, "target.doc");
  EXPECT_EQ(h->length, 11u);
  ASSERT_NE(group->lastChild, nullptr);
  ASSERT_EQ(group->lastChild->type, ELT_ICON);
  EXPECT_EQ(reinterpret_cast<IconElement*>(group->lastChild)->iconId, 12u);
}

TEST(EtxBridge, PlacementIsWithdrawnWithinOneUnit) {
  BridgeDoc d(std::string(kArial) + "placed}");
  void* run = d.of(43).at(0);
  auto* text = reinterpret_cast<TextElement*>(ETX_ObjQueryStdObj(run, 1));
  ASSERT_NE(text, nullptr);
  text->position = MplPoint{40960, 81920};
  auto* f = reinterpret_cast<FormattedTextElement*>(EEL_AllocObject(ELT_FORMATTED_TEXT));
  ASSERT_NE(f, nullptr);
  f->textObject = ETX_ObjClone(run);
  f->placement = FtxtPlacement{409600, 204800, 0.5f, 0.5f, 900};
  ASSERT_EQ(ETX_SubObjParmsSet(0, 0, &f->hdr), 0);
  const MplPoint moved = text->position;
  EXPECT_FALSE(moved.x == 40960 && moved.y == 81920);
  ASSERT_EQ(ETX_SubObjParmsReset(0, 0, &f->hdr), 0);
  // Each truncating quarter turn may lose a unit, and the loss of the first
  // is doubled when the half scale is undone.
  EXPECT_NEAR(text->position.x, 40960, 4);
  EXPECT_NEAR(text->position.y, 81920, 4);
  EEL_DestroyObject(&f->hdr);  // releases its reference to the run
  EXPECT_EQ(ETX_SubObjParmsSet(0, 0, nullptr), -1);
}

TEST(EtxBridge, DrawingRectangleBecomesAPolygon) {
  BridgeDoc d("{\\rtf1 {\\*\\do\\dprect\\dpxsize1440\\dpysize720}x}");
  void* drawing = d.of(11).at(0);
  auto* e = reinterpret_cast<PolygonElement*>(ETX_ObjQueryStdObj(drawing, 1));
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->count, 5u);
  EXPECT_EQ(e->points[2].x, 4096);  // 1440 twips at factor 1
  EXPECT_EQ(e->points[2].y, 2048);
  EtxMetrics m{};
  etx_ObjMetrics(drawing, &m);
  EXPECT_EQ(m.width, 1440);
  EXPECT_EQ(m.ascent, 720);
}

TEST(EtxBridge, TextRunOperations) {
  BridgeDoc d(std::string(kArial) + "abc}");
  void* run = d.of(43).at(0);
  int32_t n = 0;
  EXPECT_STREQ(ETX_ObjQueryText(run, &n), "abc");
  EXPECT_EQ(n, 3);
  EXPECT_EQ(ETX_ObjReplaceText(run, 1, 1, "XYZ", 3), 0);
  EXPECT_STREQ(ETX_ObjQueryText(run, &n), "aXYZc");
  EXPECT_EQ(ETX_ObjReplaceText(run, 0, 5, "ü", 2), 0);  // UTF-8 bytes
  EXPECT_STREQ(ETX_ObjQueryText(run, &n), "ü");
  EXPECT_EQ(ETX_ObjReplaceText(run, -1, 0, "x", 1), -1);
  EXPECT_EQ(ETX_ObjClone(run), run);
  EXPECT_EQ(etx_ObjRefCount(run), 2);
  ETX_ObjDestroy(run);
  EXPECT_EQ(etx_ObjRefCount(run), 1);
  EXPECT_EQ(ETX_ObjQueryText(nullptr, &n), nullptr);
  EXPECT_EQ(n, 0);
}

// A run's element is kept while its text stays, made afresh with the new
// text after a change, and each run has its own; a run kept after its
// document still has its element until the run goes.
TEST(EtxBridge, RunElementsFollowTheirRunsText) {
  void* kept = nullptr;
  {
    BridgeDoc d(std::string(kArial) + "abc{\\b def}}");
    const std::vector<void*> runs = d.of(43);
    ASSERT_EQ(runs.size(), 2u);
    auto* first = reinterpret_cast<TextElement*>(ETX_ObjQueryStdObj(runs[0], 1));
    auto* second = reinterpret_cast<TextElement*>(ETX_ObjQueryStdObj(runs[1], 1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_STREQ(first->text, "abc");
    EXPECT_STREQ(second->text, "def");
    EXPECT_EQ(ETX_ObjQueryStdObj(runs[0], 0), &first->hdr);  // kept, asked without building
    EXPECT_EQ(ETX_ObjQueryStdObj(runs[0], 1), &first->hdr);
    ASSERT_EQ(ETX_ObjReplaceText(runs[0], 3, 0, "x", 1), 0);
    EXPECT_EQ(ETX_ObjQueryStdObj(runs[0], 0), nullptr);  // the old one went with the change
    auto* changed = reinterpret_cast<TextElement*>(ETX_ObjQueryStdObj(runs[0], 1));
    ASSERT_NE(changed, nullptr);
    EXPECT_STREQ(changed->text, "abcx");
    EXPECT_EQ(ETX_ObjQueryStdObj(runs[1], 0), &second->hdr);
    kept = ETX_ObjClone(runs[1]);
  }
  auto* element = reinterpret_cast<TextElement*>(ETX_ObjQueryStdObj(kept, 0));
  ASSERT_NE(element, nullptr);
  EXPECT_STREQ(element->text, "def");
  ETX_ObjDestroy(kept);
}

// A run's text grows past the room it was read into, takes parts of itself,
// shrinks to nothing and grows again, and stays readable after its document.
TEST(EtxBridge, RunTextGrowsShrinksAndOutlivesItsDocument) {
  void* run = nullptr;
  std::string expected = "ab\u20AC";  // \'80 is the euro sign in Windows-1252
  {
    BridgeDoc d(std::string(kArial) + "ab\\'80}");
    const std::vector<void*> runs = d.of(43);
    ASSERT_EQ(runs.size(), 1u);
    run = runs[0];
    int32_t n = 0;
    EXPECT_STREQ(ETX_ObjQueryText(run, &n), expected.c_str());
    // Doubling it by its own bytes, well past a pool slot (512 bytes).
    for (int i = 0; i < 9; ++i) {
      const char* own = ETX_ObjQueryText(run, &n);
      ASSERT_EQ(ETX_ObjReplaceText(run, 0, 0, own, n), 0) << i;
      expected += expected;
      EXPECT_EQ(std::string(ETX_ObjQueryText(run, &n)), expected) << i;
    }
    // A part of itself in place of the whole.
    const char* own = ETX_ObjQueryText(run, &n);
    ASSERT_EQ(ETX_ObjReplaceText(run, 0, n, own + 1, 4), 0);
    EXPECT_STREQ(ETX_ObjQueryText(run, &n), expected.substr(1, 4).c_str());
    ASSERT_EQ(ETX_ObjReplaceText(run, 0, 4, "", 0), 0);
    EXPECT_STREQ(ETX_ObjQueryText(run, &n), "");
    EXPECT_EQ(n, 0);
    ETX_ObjClone(run);
  }
  int32_t n = 0;
  EXPECT_EQ(ETX_ObjReplaceText(run, 0, 0, "xyz", 3), 0);
  EXPECT_STREQ(ETX_ObjQueryText(run, &n), "xyz");
  ETX_ObjDestroy(run);
}

// The dot leader of a tab, laid out again after the text in front of the
// tab changed, is that of a document read with the changed text; laid out
// again unchanged, it stays as it was.
TEST(EtxBridge, TabLeaderFollowsTheTextInFrontOfItWhenLaidOutAgain) {
  const auto leaderOf = [](const BridgeDoc& d) {
    const std::vector<void*> tabs = d.of(31);
    if (tabs.size() != 1) return std::string("no tab");
    const auto* e = reinterpret_cast<const TextElement*>(ETX_ObjQueryStdObj(tabs[0], 1));
    return e != nullptr && e->text != nullptr ? std::string(e->text) : std::string();
  };
  const auto layOut = [](const BridgeDoc& d) {
    std::vector<EtxLineInfo> lines(8);
    return etx_LayoutLines(d.s, 8640, lines.data(), 8);
  };
  const std::string before = "\\tldot\\tx2880 ", after = "\\tab b\\par}";
  BridgeDoc d(std::string(kArial) + before + "a" + after);
  ASSERT_EQ(layOut(d), 1);
  const std::string first = leaderOf(d);
  ASSERT_GT(first.size(), 10u);
  EXPECT_EQ(first.find_first_not_of('.'), std::string::npos) << first;
  ASSERT_EQ(layOut(d), 1);
  EXPECT_EQ(leaderOf(d), first);
  const struct {
    const char* text;
  } kCases[] = {{"aaaaaaaaaa"}, {"a"}, {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}, {"aaaa"}};
  int32_t length = 1;
  for (const auto& c : kCases) {
    void* run = d.of(43).at(0);
    const auto n = static_cast<int32_t>(std::strlen(c.text));
    ASSERT_EQ(ETX_ObjReplaceText(run, 0, length, c.text, n), 0) << c.text;
    length = n;
    ASSERT_EQ(layOut(d), 1) << c.text;
    BridgeDoc fresh(std::string(kArial) + before + c.text + after);
    ASSERT_EQ(layOut(fresh), 1) << c.text;
    EXPECT_EQ(leaderOf(d), leaderOf(fresh)) << c.text;
  }
  EXPECT_LT(leaderOf(d).size(), first.size());
}

// A run as it was read (its text in the document's text arena) shortened
// by an edit: the rest of its text moves up in the smaller room it then
// takes, whole, and nothing beyond that room is touched.
TEST(EtxBridge, ReadRunShortenedByAnEditKeepsItsRest) {
  const std::string text = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  const struct {
    int32_t position, removed;
    const char* with;
  } kCases[] = {{0, 40, "x"}, {0, 38, ""}, {1, 37, "-"}, {39, 1, ""}};
  for (const auto& c : kCases) {
    BridgeDoc d(std::string(kArial) + text + "}");
    const std::vector<void*> runs = d.of(43);
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_EQ(ETX_ObjReplaceText(runs[0], c.position, c.removed, c.with, static_cast<int32_t>(std::strlen(c.with))),
              0)
        << c.position << " " << c.removed;
    std::string expected = text;
    expected.replace(static_cast<size_t>(c.position), static_cast<size_t>(c.removed), c.with);
    int32_t n = 0;
    EXPECT_EQ(std::string(ETX_ObjQueryText(runs[0], &n)), expected) << c.position << " " << c.removed;
    EXPECT_EQ(n, static_cast<int32_t>(expected.size()));
  }
}

// Runs as they were read, split into lines by layout, keep their text in
// their pieces, and each piece then takes an edit of its own.
TEST(EtxBridge, RunsSplitByLayoutKeepTheirTextAndTakeEdits) {
  const std::string words = "alpha beta gamma delta epsilon zeta eta theta iota kappa";
  BridgeDoc d(std::string(kArial) + words + "\\par " + words + "\\par}");
  ASSERT_EQ(d.of(43).size(), 2u);
  std::vector<EtxLineInfo> lines(64);
  const int32_t n = etx_LayoutLines(d.s, 1440, lines.data(), 64);
  ASSERT_GT(n, 2);
  const std::vector<void*> pieces = d.of(43);
  ASSERT_GT(pieces.size(), 2u);
  std::string all;
  int32_t length = 0;
  for (void* run : pieces) all += ETX_ObjQueryText(run, &length);
  EXPECT_EQ(all, words + words);
  std::string edited;
  for (size_t i = 0; i < pieces.size(); ++i) {
    const std::string own = ETX_ObjQueryText(pieces[i], &length);
    const std::string tag = "<" + std::to_string(i) + ">";
    ASSERT_EQ(ETX_ObjReplaceText(pieces[i], length, 0, tag.c_str(), static_cast<int32_t>(tag.size())), 0) << i;
    edited += own + tag;
  }
  all.clear();
  for (void* run : pieces) all += ETX_ObjQueryText(run, &length);
  EXPECT_EQ(all, edited);
}

// The pieces of a run split by layout share its bytes: a piece edited,
// emptied or replaced before the piece in front of it was ever read leaves
// that one's text whole, and each piece reads back as its own text, ended
// where its length says.
TEST(EtxBridge, SplitPiecesEditedFromTheLastOneKeepTheOthers) {
  const std::string words = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu";
  // Two documents laid out alike: the second one's pieces read first give
  // the parts, the first one's pieces are edited before any is read.
  BridgeDoc d(std::string(kArial) + words + "\\par}");
  BridgeDoc same(std::string(kArial) + words + "\\par}");
  std::vector<EtxLineInfo> lines(64);
  ASSERT_GT(etx_LayoutLines(d.s, 1440, lines.data(), 64), 3);
  ASSERT_GT(etx_LayoutLines(same.s, 1440, lines.data(), 64), 3);
  const std::vector<void*> pieces = d.of(43);
  const std::vector<void*> read = same.of(43);
  ASSERT_GT(pieces.size(), 3u);
  ASSERT_EQ(pieces.size(), read.size());
  std::vector<std::string> parts;
  std::string all;
  for (void* piece : read) {
    int32_t n = 0;
    parts.emplace_back(ETX_ObjQueryText(piece, &n));
    all += parts.back();
  }
  ASSERT_EQ(all, words);
  // From the last piece to the first: every other one emptied, the rest
  // given a longer text.
  for (size_t i = pieces.size(); i-- > 0;) {
    const std::string text = i % 2 == 0 ? "" : "<" + parts[i] + parts[i] + ">";
    ASSERT_EQ(ETX_ObjReplaceText(pieces[i], 0, static_cast<int32_t>(parts[i].size()), text.c_str(),
                                 static_cast<int32_t>(text.size())),
              0)
        << i;
    // The piece in front still reads its own text alone.
    if (i > 0) {
      int32_t n = 0;
      const char* before = ETX_ObjQueryText(pieces[i - 1], &n);
      ASSERT_NE(before, nullptr) << i;
      EXPECT_EQ(std::string(before), parts[i - 1]) << i;
      EXPECT_EQ(n, static_cast<int32_t>(parts[i - 1].size())) << i;
    }
    parts[i] = text;
  }
  for (size_t i = 0; i < pieces.size(); ++i) {
    int32_t n = 0;
    const char* text = ETX_ObjQueryText(pieces[i], &n);
    ASSERT_NE(text, nullptr) << i;
    EXPECT_EQ(std::string(text), parts[i]) << i;
    EXPECT_EQ(n, static_cast<int32_t>(parts[i].size())) << i;
  }
}

}  // namespace
}  // namespace tarvex::test
