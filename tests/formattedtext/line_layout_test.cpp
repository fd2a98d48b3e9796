// Line layout: tab stops, optional hyphens, words longer than the line,
// hard breaks, alignment and justification, and line breaks of generated
// text checked against a greedy fill computed independently from the
// advances of Liberation Serif (python3-fonttools).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "etx_tokens.h"
#include "tarvex_test.h"

namespace tarvex::test {
namespace {

struct LineLayoutDoc {
  TokenSource* s;
  explicit LineLayoutDoc(const std::string& rtf) : s(build(rtfTokens(rtf))) {}
  ~LineLayoutDoc() { ETX_SrcDestroy(s); }
  std::vector<EtxLineInfo> lines(int32_t width) const {
    std::vector<EtxLineInfo> out(256);
    const int32_t n = etx_LayoutLines(s, width, out.data(), static_cast<int32_t>(out.size()));
    EXPECT_LE(n, 256);
    out.resize(static_cast<size_t>(std::max(0, std::min(n, 256))));
    return out;
  }
};

const char* const kSerif = "{\\rtf1{\\fonttbl{\\f0\\froman Times New Roman;}}\\f0\\fs24 ";

TEST(EtxTabStops, DefaultStopsAndHangingIndent) {
  struct Case {
    int32_t deftab;
    std::vector<int32_t> stops;
    int32_t hanging, position, expected;
  };
  const Case cases[] = {
      {720, {}, 0, 100, 720},     {720, {}, 0, 719, 720},      {720, {}, 0, 720, 1440},
      {0, {}, 0, 100, 720},       {500, {}, 0, 500, 1000},     {720, {1000}, 0, 100, 1000},
      {720, {1000}, 0, 1000, 1440}, {720, {}, 1200, 100, 1200}, {720, {2000}, 1200, 100, 1200},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(etx_NextTabStop(c.deftab, c.stops.data(), static_cast<int32_t>(c.stops.size()), c.hanging, c.position),
              c.expected)
        << c.deftab << " " << c.position;
  }
}

TEST(EtxLineLayout, TabsGoToTheNextDefaultStop) {
  // "i" is narrow: the tab after it goes to 720; after text ending at 720
  // or beyond it goes to 1440.
  LineLayoutDoc d(std::string(kSerif) + "\\deftab720 i\\tab x\\par}");
  const auto lines = d.lines(8640);
  ASSERT_EQ(lines.size(), 1u);
  ASSERT_GE(lines[0].pieceCount, 3);
  EXPECT_EQ(std::string(lines[0].text).substr(0, 3), "i\tx");
  EXPECT_EQ(lines[0].pieceX[2], 720);
  // An explicit stop wins over the defaults.
  LineLayoutDoc e(std::string(kSerif) + "\\tx3000 i\\tab x\\par}");
  const auto more = e.lines(8640);
  ASSERT_EQ(more.size(), 1u);
  ASSERT_GE(more[0].pieceCount, 3);
  EXPECT_EQ(more[0].pieceX[2], 3000);
  // A right stop ends the segment at the stop.
  LineLayoutDoc r(std::string(kSerif) + "\\tqr\\tx3000 i\\tab xyz\\par}");
  const auto right = r.lines(8640);
  ASSERT_EQ(right.size(), 1u);
  EXPECT_EQ(right[0].width, 3000);
}

TEST(EtxLineLayout, OptionalHyphenShowsOnlyAtALineEnd) {
  LineLayoutDoc d(std::string(kSerif) + "aaaa bbbb\\-cccc\\par}");
  const auto wide = d.lines(8640);
  ASSERT_EQ(wide.size(), 1u);
  EXPECT_STREQ(wide[0].text, "aaaa bbbbcccc");
  // Narrow enough that "cccc" cannot follow "bbbb" on the first line.
  const auto narrow = d.lines(wide[0].width - 200);
  ASSERT_EQ(narrow.size(), 2u);
  EXPECT_STREQ(narrow[0].text, "aaaa bbbb-");
  EXPECT_STREQ(narrow[1].text, "cccc");
  // Laid out wide again, the word joins and the hyphen vanishes.
  const auto again = d.lines(8640);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_STREQ(again[0].text, "aaaa bbbbcccc");
}

// A non-breaking hyphen shows "-" and keeps the words on both sides of it
// together, where an ordinary hyphen lets the line break after it.
TEST(EtxLineLayout, NonBreakingHyphenKeepsItsWordsTogether) {
  LineLayoutDoc plain(std::string(kSerif) + "aaaa bbbb-cccc\\par}");
  const auto wide = plain.lines(8640);
  ASSERT_EQ(wide.size(), 1u);
  // Narrow enough that "cccc" cannot follow "bbbb-" on the first line.
  const int32_t narrow = wide[0].width - 200;
  const auto broken = plain.lines(narrow);
  ASSERT_EQ(broken.size(), 2u);
  EXPECT_STREQ(broken[0].text, "aaaa bbbb-");
  LineLayoutDoc kept(std::string(kSerif) + "aaaa bbbb\\_cccc\\par}");
  const auto whole = kept.lines(8640);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_STREQ(whole[0].text, "aaaa bbbb-cccc");
  const auto together = kept.lines(narrow);
  ASSERT_EQ(together.size(), 2u);
  EXPECT_STREQ(together[0].text, "aaaa ");
  EXPECT_STREQ(together[1].text, "bbbb-cccc");
}

TEST(EtxLineLayout, LongWordsBreakBetweenCharacters) {
  LineLayoutDoc d(std::string(kSerif) + "abcdefghijklmnopqrstuvwxyz\\par}");
  for (const int32_t width : {600, 100, 1}) {
    const auto lines = d.lines(width);
    ASSERT_FALSE(lines.empty());
    std::string all;
    for (const auto& l : lines) {
      EXPECT_GE(std::strlen(l.text), 1u) << width;
      if (std::strlen(l.text) > 1) {
        EXPECT_LE(l.width, width) << l.text;
      }
      all += l.text;
    }
    EXPECT_EQ(all, "abcdefghijklmnopqrstuvwxyz") << width;
  }
}

TEST(EtxLineLayout, HardBreaksAndNonBreakingCharacters) {
  struct Case {
    const char* body;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"one\\line two\\par", {"one", "two"}},
      {"one\\~two three\\par", {"one\xC2\xA0two ", "three"}},
  };
  for (const Case& c : cases) {
    LineLayoutDoc d(std::string(kSerif) + c.body + "}");
    // "one two" fits, "one two three" does not.
    const auto probe = d.lines(100000);
    ASSERT_FALSE(probe.empty());
    const auto lines = d.lines(c.lines.size() == 2 && std::string(c.body).find("~") != std::string::npos
                                   ? probe[0].width - 100
                                   : 100000);
    ASSERT_EQ(lines.size(), c.lines.size()) << c.body;
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].text, c.lines[i]) << c.body;
  }
}

TEST(EtxLineLayout, IndentTabsKeepFortyLevels) {
  // Fifty indent tabs: each starts the rest of the paragraph at the next
  // stop; levels beyond forty are not kept, and every line still advances.
  std::string body;
  for (int i = 0; i < 50; ++i) body += "\\tarvextabmargin\\tab w ";
  LineLayoutDoc d(std::string(kSerif) + body + "\\par}");
  const auto lines = d.lines(3000);
  ASSERT_FALSE(lines.empty());
  std::string all;
  for (const auto& l : lines) all += l.text;
  size_t words = 0;
  for (char c : all) words += c == 'w' ? 1u : 0u;
  EXPECT_EQ(words, 50u);
}

TEST(EtxLineLayout, AlignmentAndJustification) {
  const std::string words = "word word word word word word word word word word word word word word word";
  struct Case {
    const char* align;
    int kind;  // 0 left, 1 right, 2 centre, 3 justified (last line not), 4 every line
  };
  const Case cases[] = {{"\\ql", 0}, {"\\qr", 1}, {"\\qc", 2}, {"\\qj", 3}, {"\\tarvexqa", 4}};
  for (const Case& c : cases) {
    LineLayoutDoc d(std::string(kSerif) + c.align + " " + words + "\\par}");
    const auto lines = d.lines(3000);
    ASSERT_GE(lines.size(), 2u) << c.align;
    const auto& first = lines.front();
    const auto& last = lines.back();
    switch (c.kind) {
      case 0:
        EXPECT_EQ(first.left, 0);
        break;
      case 1:
        EXPECT_EQ(first.width, 3000) << c.align;
        EXPECT_EQ(last.width, 3000) << c.align;
        break;
      case 2:
        EXPECT_NEAR(first.left, 3000 - first.width, 1) << c.align;
        break;
      case 3:
        EXPECT_NEAR(first.width, 3000, 2) << c.align;
        EXPECT_LT(last.width, 3000 - 100) << c.align;
        break;
      case 4:
        EXPECT_NEAR(last.width, 3000, 2) << c.align;
        break;
    }
  }
}

// ---- line breaks measured independently ----

std::string serifFile() {
  ToolResult r = runTool({"fc-match", "-f", "%{file}", "Times New Roman"});
  return r.status == 0 && r.out.find("LiberationSerif-Regular") != std::string::npos ? r.out : std::string();
}

TEST(EtxLineLayout, BreaksMatchAGreedyFillOfTheFontAdvances) {
  const std::string font = serifFile();
  if (font.empty()) TARVEX_SKIP_MISSING("fonts-liberation2 as Times New Roman");
  if (runTool({kPython, "-c", "import fontTools"}).status != 0) TARVEX_SKIP_MISSING("python3-fonttools");
  TempDir dir;
  const std::string script = dir / "fill.py";
  // Advances in whole pixels at 96 dots per inch (16 pixels at 12 pt, 15
  // twips each), as the font services measure. Picks the first seed whose
  // greedy fill has no line within 2 twips of the limit, prints the text on
  // the first line and the words of each line after it.
  writeFile(script,
            "import random, sys\n"
            "from fontTools.ttLib import TTFont\n"
            "f = TTFont(sys.argv[1]); cmap = f.getBestCmap(); hmtx = f['hmtx']\n"
            "upm = f['head'].unitsPerEm\n"
            "adv = lambda s: sum(round(hmtx[cmap[ord(c)]][0] * 16.0 / upm) * 15 for c in s)\n"
            "limit = 4320\n"
            "for seed in range(1, 200):\n"
            "    rnd = random.Random(seed)\n"
            "    words = [''.join(rnd.choice('abcdefghijklmnopqrstuvwxyzMW') for _ in range(rnd.randint(1, 11)))\n"
            "             for _ in range(300)]\n"
            "    lines, cur, ok = [], [], True\n"
            "    for w in words:\n"
            "        need = adv(' '.join(cur + [w]))\n"
            "        if abs(need - limit) <= 2: ok = False\n"
            "        if cur and need > limit:\n"
            "            lines.append(cur); cur = [w]\n"
            "        else:\n"
            "            cur.append(w)\n"
            "    lines.append(cur)\n"
            "    if ok: break\n"
            "print(' '.join(words))\n"
            "for l in lines: print(' '.join(l))\n");
  ToolResult r = runTool({kPython, script, font});
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<std::string> rows;
  for (size_t at = 0; at < r.out.size();) {
    const size_t nl = r.out.find('\n', at);
    rows.push_back(r.out.substr(at, nl - at));
    at = nl == std::string::npos ? r.out.size() : nl + 1;
  }
  ASSERT_GE(rows.size(), 2u);
  LineLayoutDoc d(std::string(kSerif) + rows[0] + "\\par}");
  std::vector<EtxLineInfo> lines(200);
  const int32_t n = etx_LayoutLines(d.s, 4320, lines.data(), 200);
  EXPECT_EQ(static_cast<size_t>(n), rows.size() - 1);
  for (int32_t i = 0; i < n && static_cast<size_t>(i) + 1 < rows.size(); ++i) {
    std::string got = lines[static_cast<size_t>(i)].text;
    while (!got.empty() && got.back() == ' ') got.pop_back();
    EXPECT_EQ(got, rows[static_cast<size_t>(i) + 1]) << "line " << i;
    EXPECT_LE(lines[static_cast<size_t>(i)].width, 4320) << "line " << i;
  }
}

}  // namespace
}  // namespace tarvex::test
