// Paragraph and page layout: exact line heights, space before and after,
// keep rules, page counts, headers and footers by page kind, section
// breaks, columns of their own widths and balanced columns, numbering and number texts, and pictures'
// measures.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "etx_tokens.h"
#include "tarvex_test.h"

namespace tarvex::test {
namespace {

struct PageLayoutDoc {
  TokenSource* s;
  explicit PageLayoutDoc(const std::string& rtf) : s(build(rtfTokens(rtf))) {}
  ~PageLayoutDoc() { ETX_SrcDestroy(s); }
  std::vector<EtxPageInfo> pages() const {
    std::vector<EtxPageInfo> out(128);
    const int32_t n = etx_LayoutPages(s, out.data(), static_cast<int32_t>(out.size()));
    out.resize(static_cast<size_t>(std::max(0, std::min(n, 128))));
    return out;
  }
};

std::string pageLayoutRepeat(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(EtxPageLayout, ExactLinesFillTheDefaultBody) {
  PageLayoutDoc d("{\\rtf1 \\sl-300 " + pageLayoutRepeat("line\\par ", 1000) + "}");
  const auto pages = d.pages();
  ASSERT_EQ(pages.size(), 24u);
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i].width, 12240);
    EXPECT_EQ(pages[i].height, 15840);
    EXPECT_EQ(pages[i].lines, i + 1 < pages.size() ? 43 : 1000 - 23 * 43) << "page " << i;
    EXPECT_EQ(pages[i].pageNumber, static_cast<int32_t>(i) + 1);
  }
}

TEST(EtxPageLayout, HeadersAndFootersFollowThePageKind) {
  struct Case {
    const char* setup;
    std::vector<std::string> headers;
  };
  const Case cases[] = {
      {"\\titlepg{\\headerf F}{\\headerl L}{\\headerr R}", {"F", "L", "R", "L"}},
      {"{\\headerf F}{\\headerl L}{\\headerr R}", {"R", "L", "R", "L"}},
      {"{\\header B}", {"B", "B", "B", "B"}},
      {"", {"", "", "", ""}},
  };
  for (const Case& c : cases) {
    PageLayoutDoc d(std::string("{\\rtf1 ") + c.setup + " one\\par\\page two\\par\\page three\\par\\page four\\par}");
    const auto pages = d.pages();
    ASSERT_EQ(pages.size(), 4u) << c.setup;
    for (size_t i = 0; i < pages.size(); ++i) {
      std::string h = pages[i].header;
      while (!h.empty() && (h.back() == '\r' || h.back() == '\n')) h.pop_back();
      EXPECT_EQ(h, c.headers[i]) << c.setup << " page " << i;
    }
  }
  PageLayoutDoc f("{\\rtf1 {\\footer foot\\par} body\\par}");
  const auto pages = f.pages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(std::string(pages[0].footer).substr(0, 4), "foot");
  EXPECT_GE(pages[0].bottomArea, 1440);
}

TEST(EtxPageLayout, SectionBreaksStartPagesWithoutBlankOnes) {
  struct Case {
    const char* kind;
    size_t pages;
  };
  const Case cases[] = {{"\\sbkpage", 2}, {"\\sbkeven", 2}, {"\\sbkodd", 2}, {"\\sbknone", 1}, {"\\sbkcol", 1}};
  for (const Case& c : cases) {
    PageLayoutDoc d(std::string("{\\rtf1 first\\par\\sect\\sectd") + c.kind + " second\\par}");
    EXPECT_EQ(d.pages().size(), c.pages) << c.kind;
  }
}

TEST(EtxPageLayout, ContinuousColumnsAreBalanced) {
  // The break kind after a section's end says how the next one starts; the
  // next section's line sits under both layouts' first column.
  const std::string body = pageLayoutRepeat("text\\par ", 30);
  PageLayoutDoc balanced("{\\rtf1 \\sectd\\cols2 " + body + "\\sect\\sectd\\sbknone after\\par}");
  PageLayoutDoc unbalanced("{\\rtf1 \\nocolbal\\sectd\\cols2 " + body + "\\sect\\sectd\\sbknone after\\par}");
  const auto b = balanced.pages();
  const auto u = unbalanced.pages();
  ASSERT_EQ(b.size(), 1u);
  ASSERT_EQ(u.size(), 1u);
  EXPECT_EQ(u[0].columnBottom[1], 0);
  ASSERT_GT(b[0].columnBottom[1], 0);
  const int32_t next = b[0].columnBottom[0] - b[0].columnBottom[1];  // the next section's line
  EXPECT_GT(next, 0);
  EXPECT_NEAR(2 * b[0].columnBottom[1], u[0].columnBottom[0] - next, 40);
}

TEST(EtxPageLayout, RightToLeftSectionsFillColumnsFromTheRight) {
  // One paragraph fills only the first column: the left one, or the right
  // one in a right-to-left section.
  struct Case {
    const char* words;
    int column;
  };
  const Case cases[] = {{"", 0}, {"\\ltrsect", 0}, {"\\rtlsect", 1}};
  for (const Case& c : cases) {
    PageLayoutDoc d(std::string("{\\rtf1 \\sectd") + c.words + "\\cols2\\colsx720 first\\par}");
    const auto pages = d.pages();
    ASSERT_EQ(pages.size(), 1u) << c.words;
    EXPECT_GT(pages[0].columnBottom[c.column], 0) << c.words;
    EXPECT_EQ(pages[0].columnBottom[1 - c.column], 0) << c.words;
  }
}

// The pieces of page 0 of a document.
std::vector<EtxPieceInfo> pagePieces(const PageLayoutDoc& d) {
  std::vector<EtxPieceInfo> out(4096);
  const int32_t n = etx_PagePieces(d.s, 0, out.data(), static_cast<int32_t>(out.size()));
  out.resize(static_cast<size_t>(std::max(0, std::min(n, 4096))));
  return out;
}

TEST(EtxPageLayout, ColumnsTakeTheirOwnWidthsAndGaps) {
  // The default page leaves 8640 twips between its margins from x 1800.
  // Column i holds words of the letter 'a' + i; each starts at its
  // column's left edge and stays inside the column's width.
  struct Case {
    const char* name;
    const char* setup;
    std::vector<std::pair<int32_t, int32_t>> columns;  // left edge, width
  };
  const Case cases[] = {
      {"equal", "\\cols3\\colsx720", {{1800, 2400}, {4920, 2400}, {8040, 2400}}},
      {"explicit widths and gaps",
       "\\cols3\\colno1\\colw2000\\colsr400\\colno2\\colw3000\\colsr600\\colno3\\colw2640",
       {{1800, 2000}, {4200, 3000}, {7800, 2640}}},
      // 250 and 500 thousandths of 8640; the gap 100 thousandths.
      {"fractions", "\\cols2\\colno1\\tarvexcolwf250\\tarvexcolsrf100\\colno2\\tarvexcolwf500",
       {{1800, 2160}, {4824, 4320}}},
      // Column 2 takes half of what column 1 and its gap leave (5640);
      // column 3 the equal width (8640 - 2 x 500) / 3 after the gap 500.
      {"mixed", "\\cols3\\colsx500\\colno1\\colw2000\\colsr1000\\colno2\\tarvexcolwf500",
       {{1800, 2000}, {4800, 2820}, {8120, 2546}}},
      // Column 25 does not exist: the width goes to column 1.
      {"colno 25", "\\cols2\\colsx720\\colno25\\colw2000", {{1800, 2000}, {4520, 3960}}},
      // A width wider than the text leaves nothing for the fractions:
      // they take the smallest width.
      {"nothing left", "\\cols2\\colsx0\\colno1\\colw9000\\colno2\\tarvexcolwf500", {{1800, 9000}, {10800, 1}}},
  };
  for (const Case& c : cases) {
    std::string body;
    for (size_t i = 0; i < c.columns.size(); ++i) {
      const std::string word(3, static_cast<char>('a' + i));
      body += pageLayoutRepeat(word + " ", c.columns[i].second > 1 ? 30 : 1) + "\\column ";
    }
    PageLayoutDoc d(std::string("{\\rtf1 \\sectd") + c.setup + " " + body + "\\par}");
    const auto pieces = pagePieces(d);
    ASSERT_FALSE(pieces.empty()) << c.name;
    for (size_t i = 0; i < c.columns.size(); ++i) {
      const auto [left, width] = c.columns[i];
      int32_t lowest = INT32_MAX, count = 0;
      for (const EtxPieceInfo& p : pieces) {
        if (p.text[0] != 'a' + static_cast<int>(i)) continue;
        ++count;
        lowest = std::min(lowest, p.x);
        if (width > 1) {
          EXPECT_LE(p.x + p.width, left + width) << c.name << " column " << i + 1 << ": " << p.text;
        }
      }
      EXPECT_GT(count, 0) << c.name << " column " << i + 1;
      EXPECT_EQ(lowest, left) << c.name << " column " << i + 1;
    }
  }
}

TEST(EtxPageLayout, ColumnsFifteenAndSixteenKeepTheirWidths) {
  // Sixteen columns without gaps, 540 twips each but columns 15 and 16.
  std::string body;
  for (int i = 0; i < 16; ++i) body += std::string(1, static_cast<char>('a' + i)) + "\\column ";
  PageLayoutDoc d("{\\rtf1 \\sectd\\cols16\\colsx0\\colno15\\colw1000\\colno16\\colw2000 " + body + "\\par}");
  const auto pieces = pagePieces(d);
  for (int i = 0; i < 16; ++i) {
    const int32_t left = i < 15 ? 1800 + 540 * i : 1800 + 540 * 14 + 1000;
    bool found = false;
    for (const EtxPieceInfo& p : pieces) {
      if (p.text[0] != 'a' + i) continue;
      found = true;
      EXPECT_EQ(p.x, left) << "column " << i + 1;
    }
    EXPECT_TRUE(found) << "column " << i + 1;
  }
}

TEST(EtxPageLayout, RulesStandInTheMiddleOfEachGap) {
  struct Case {
    const char* setup;
    std::vector<int32_t> rules;
  };
  const Case cases[] = {
      {"\\cols3\\colsx720", {4560, 7680}},
      {"\\cols3\\colno1\\colw2000\\colsr400\\colno2\\colw3000\\colsr600\\colno3\\colw2640", {4000, 7500}},
      {"\\rtlsect\\cols3\\colno1\\colw2000\\colsr400\\colno2\\colw3000\\colsr600\\colno3\\colw2640",
       {12240 - 4000, 12240 - 7500}},
  };
  for (const Case& c : cases) {
    PageLayoutDoc d(std::string("{\\rtf1 \\sectd\\linebetcol") + c.setup + " a\\column b\\column c\\par}");
    std::vector<EtxShapeInfo> shapes(64);
    const int32_t n = etx_PageShapes(d.s, 0, shapes.data(), static_cast<int32_t>(shapes.size()));
    ASSERT_GE(n, 0) << c.setup;
    std::vector<int32_t> rules;
    for (int32_t i = 0; i < std::min<int32_t>(n, 64); ++i) {
      if (shapes[static_cast<size_t>(i)].kind == 2) rules.push_back(shapes[static_cast<size_t>(i)].x);
    }
    EXPECT_EQ(rules, c.rules) << c.setup;
  }
}

TEST(EtxPageLayout, BalancingATinySectionTakesNoNegativeSteps) {
  // 10 twips used: log2(10 / 20) is negative; the search takes no step.
  PageLayoutDoc d("{\\rtf1 \\sectd\\cols2\\sl-10 x\\par\\sect\\sectd\\sbknone\\sl0 after\\par}");
  const auto pages = d.pages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(std::string(pages[0].body).find("after"), std::string::npos);
}

TEST(EtxPageLayout, KeepMovesAParagraphWhole) {
  // 42 exact lines leave room for one more; a two-line "keep" paragraph
  // goes to the next page whole, without it its first line stays.
  const std::string fill = "\\sl-300 " + pageLayoutRepeat("x\\par ", 42);
  const std::string two = "one\\line two\\par}";
  PageLayoutDoc keep("{\\rtf1 " + fill + "\\keep " + two);
  auto pages = keep.pages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].lines, 42);
  EXPECT_EQ(pages[1].lines, 2);
  PageLayoutDoc loose("{\\rtf1 " + fill + two);
  pages = loose.pages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].lines, 43);
  EXPECT_EQ(pages[1].lines, 1);
  // Taller than a page: at the top of a page it is laid out anyway.
  PageLayoutDoc tall("{\\rtf1 \\sl-300\\keep " + pageLayoutRepeat("y\\line ", 60) + "\\par}");
  pages = tall.pages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].lines, 43);
}

TEST(EtxPageLayout, PagesWithoutRoomStillAdvance) {
  // Margins taller than the page leave no body: each page takes one line.
  PageLayoutDoc d("{\\rtf1 \\paperh1000\\margt900\\margb900 one\\par two\\par three\\par}");
  const auto pages = d.pages();
  ASSERT_EQ(pages.size(), 3u);
  // (No body area: the probe may count the line to the header or footer.)
  const std::string last = std::string(pages[2].header) + pages[2].body + pages[2].footer;
  EXPECT_EQ(last.substr(0, 5), "three");
  // Huge values saturate.
  PageLayoutDoc h(
      "{\\rtf1 \\paperw32767\\paperh32767\\margl-32767\\li32767\\fi-32767\\sb32767\\sa32767\\sl32767 x\\par y\\par}");
  EXPECT_GE(h.pages().size(), 1u);
}

TEST(EtxPageLayout, EmptyDocumentShowsOnePage) {
  PageLayoutDoc d("{\\rtf1 }");
  const auto pages = d.pages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].lines, 0);
}

TEST(EtxTables, CellsOfARow) {
  struct Case {
    const char* row;
    std::vector<int32_t> lefts, rights;  // an empty cell's right edge as -right - 1
  };
  const Case cases[] = {
      {"\\trowd\\cellx1000\\cellx2000\\cellx3000\\cellx4000\\cellx5000\\pard\\intbl\\tarvexcellspan3 a\\cell"
       "\\tarvexcellspan1 b\\cell c\\cell\\row",
       {0, 3000, 4000, 5000, 5000}, {3000, 4000, 5000, -5001, -5001}},
      {"\\trowd\\trleft500\\cellx1000\\cellx2000\\cellx3000\\pard\\intbl a\\cell\\row",
       {500, 1000, 2000}, {1000, -2001, -3001}},
      {"\\trowd\\cellx1000\\cellx2000\\pard\\intbl a\\cell b\\cell\\row", {0, 1000}, {1000, 2000}},
      // A right-to-left row: mirrored about the last right edge, the first
      // cell rightmost.
      {"\\trowd\\rtlrow\\cellx1000\\cellx3000\\pard\\intbl a\\cell b\\cell\\row", {2000, 0}, {3000, 2000}},
      {"\\trowd\\rtlrow\\cellx1000\\cellx2000\\cellx3000\\pard\\intbl a\\cell b\\cell c\\cell\\row",
       {2000, 1000, 0}, {3000, 2000, 1000}},
      {"\\trowd\\rtlrow\\trleft500\\cellx1000\\cellx3000\\pard\\intbl a\\cell b\\cell\\row", {2000, 0},
       {2500, 2000}},
      {"\\trowd\\ltrrow\\cellx1000\\cellx3000\\pard\\intbl a\\cell b\\cell\\row", {0, 1000}, {1000, 3000}},
  };
  for (const Case& c : cases) {
    PageLayoutDoc d(std::string("{\\rtf1 ") + c.row + "}");
    std::vector<int32_t> lefts(8), rights(8);
    const int32_t n = etx_RowCells(d.s, lefts.data(), rights.data(), 8);
    ASSERT_EQ(n, static_cast<int32_t>(c.lefts.size())) << c.row;
    lefts.resize(static_cast<size_t>(n));
    rights.resize(static_cast<size_t>(n));
    EXPECT_EQ(lefts, c.lefts) << c.row;
    EXPECT_EQ(rights, c.rights) << c.row;
  }
}

TEST(EtxTables, RowsSitSideBySideAndMoveWhole) {
  // Two cells side by side make one line; a "trkeep" row that does not fit
  // on the rest of a page moves to the next one whole.
  const std::string fill = "\\sl-300 " + pageLayoutRepeat("x\\par ", 42) + "\\pard ";
  const std::string row = "\\trowd\\trkeep\\cellx3000\\cellx6000\\pard\\intbl one\\line more\\cell two\\cell\\row ";
  PageLayoutDoc d("{\\rtf1 " + fill + row + "\\pard after\\par}");
  const auto pages = d.pages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].lines, 42);
  EXPECT_NE(std::string(pages[1].body).find("onemoretwo"), std::string::npos) << pages[1].body;
  EXPECT_EQ(pages[1].lines, 3);
}

TEST(EtxNumbering, NumberTexts) {
  struct Case {
    uint32_t word;
    int32_t n;
    const char* text;
  };
  const Case cases[] = {
      {CW_pnucltr, 25, "Y"},       {CW_pnucltr, 26, "Z"},        {CW_pnucltr, 27, "AA"},
      {CW_pnucltr, 28, "AB"},      {CW_pnucltr, 52, "AZ"},       {CW_pnucltr, 53, "BA"},
      {CW_pnlcltr, 1, "a"},        {CW_pnucltr, 0, ""},          {CW_pnucrm, 1998, "MCMXCVIII"},
      {CW_pnucrm, 3999, "MMMCMXCIX"}, {CW_pnucrm, 4000, ""},     {CW_pnucrm, 4001, "I"},
      {CW_pnlcrm, 14, "xiv"},      {CW_pnucrm, 0, ""},           {CW_pndec, 42, "42"},
      {CW_pncard, 0, "null"},      {CW_pncard, 20, "zwanzig"},   {CW_pncard, 21, ""},
      {CW_pnord, 3, "3."},         {CW_pnordt, 1, "erste"},      {CW_pnordt, 20, "zwanzigste"},
  };
  for (const Case& c : cases) {
    char out[64] = {};
    etx_NumberText(c.word, c.n, out, sizeof out);
    EXPECT_STREQ(out, c.text) << c.word << " " << c.n;
  }
}

TEST(EtxNumbering, ParagraphsCountOnAndRestart) {
  const std::string pn = "{\\pn\\pnlvl1\\pndec\\pnstart1\\pnindent0{\\pntxta .}}";
  PageLayoutDoc d("{\\rtf1 " + pn + "a\\par " + pn + "b\\par " + pn + "c\\par\\pard plain\\par " + pn + "d\\par}");
  const auto pages = d.pages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(std::string(pages[0].body).find("1.a"), std::string::npos) << pages[0].body;
  EXPECT_NE(std::string(pages[0].body).find("2.b"), std::string::npos) << pages[0].body;
  EXPECT_NE(std::string(pages[0].body).find("3.c"), std::string::npos) << pages[0].body;
  // A paragraph without numbering restarts it.
  EXPECT_NE(std::string(pages[0].body).find("plain1.d"), std::string::npos) << pages[0].body;
}

TEST(EtxPictures, GoalSizeLessCropTimesScale) {
  struct Case {
    const char* words;
    int32_t width, height;
  };
  const Case cases[] = {
      {"\\picwgoal1440\\pichgoal720\\picscalex50", 720, 720},
      {"\\picwgoal1440\\pichgoal720\\piccropl144", 1296, 720},
      {"\\picwgoal1440\\pichgoal720\\piccropt100\\piccropb20\\picscaley200", 1440, 1200},
      {"\\picwgoal100\\pichgoal100\\piccropl300", 0, 100},
  };
  for (const Case& c : cases) {
    PageLayoutDoc d(std::string("{\\rtf1 {\\pict\\wmetafile8") + c.words + " 0102}\\par}");
    const auto pictures = objectsOf(etx_SrcRoot(d.s), 25);
    ASSERT_EQ(pictures.size(), 1u) << c.words;
    EtxMetrics m{};
    ASSERT_EQ(etx_ObjMetrics(pictures[0], &m), 0);
    EXPECT_EQ(m.width, c.width) << c.words;
    EXPECT_EQ(m.ascent, c.height) << c.words;
  }
  // A picture of a format that is not decoded stands as a frame of its size
  // on its line.
  PageLayoutDoc d("{\\rtf1 {\\pict\\dibitmap0\\picwgoal1440\\pichgoal1440 0102}\\par}");
  const auto pages = d.pages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(std::string(pages[0].body).find("[pict]"), std::string::npos);
  EXPECT_GE(pages[0].columnBottom[0], 1440);
}

}  // namespace
}  // namespace tarvex::test
