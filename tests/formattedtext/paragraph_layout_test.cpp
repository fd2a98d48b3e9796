// Paragraph layout in the page flow: line factors that scale every line or
// only the last, a page break before a paragraph that is already at the top
// of a page, a keep-with-next paragraph that moves on with the paragraph
// after it, and numbering that carries the level above with "pnprev".
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "etx_doc.h"
#include "etx_tokens.h"
#include "tarvex_test.h"

namespace tarvex::test {
namespace {

TEST(EtxParagraphLayout, LineFactorsScaleTheAdvance) {
  // Two exact lines of 300 twips, then a line that shows where the next
  // paragraph starts.
  auto used = [](const std::string& words) {
    return Doc("{\\rtf1 \\pard\\sl-300" + words + " a\\line b\\par\\pard\\sl-300 c\\par}").used();
  };
  const int32_t plain = used("");
  ASSERT_GT(plain, 0);
  struct Case {
    const char* words;
    int32_t extra;
  };
  const Case cases[] = {
      {"\\tarvexslf1500", 300},                // both lines 450
      {"\\tarvexsaf2000", 300},                // only the last line: 600
      {"\\tarvexslf1500\\tarvexsaf2000", 750},  // 450, then 450 x 2
      {"\\tarvexslf0\\tarvexsaf0", 0},          // 0 counts as 1
      {"\\tarvexslextra100", 100},             // between the two lines
  };
  for (const Case& c : cases) {
    EXPECT_EQ(used(c.words), plain + c.extra) << c.words;
  }
}

TEST(EtxParagraphLayout, PageBreakBeforeAtThePageTopAddsNoPage) {
  struct Case {
    const char* name;
    std::string body;
    size_t pages;
    const char* secondStarts;  // the start of page 2's body, or null
  };
  const Case cases[] = {
      {"the first paragraph", "\\pagebb a\\par\\pard b\\par", 1, nullptr},
      // The word holds for the next paragraph too, which is not at a top.
      {"two paragraphs", "\\pagebb a\\par b\\par", 2, "b"},
      {"after a paragraph", "x\\par\\pard\\pagebb a\\par", 2, "a"},
      {"after a page break", "x\\page\\pard\\pagebb a\\par", 2, "a"},
  };
  for (const Case& c : cases) {
    Doc d("{\\rtf1 " + c.body + "}");
    const auto pages = d.pages();
    ASSERT_EQ(pages.size(), c.pages) << c.name;
    if (c.secondStarts != nullptr) {
      std::string body = pages[1].body;
      body.erase(0, body.find_first_not_of("\r\n"));
      EXPECT_EQ(body.substr(0, 1), c.secondStarts) << c.name;
    }
  }
}

TEST(EtxParagraphLayout, KeepWithNextMovesOnWithTheNextParagraph) {
  // 42 exact lines leave room for one more.
  const std::string fill = "\\sl-300 " + repeat("x\\par ", 42);
  struct Case {
    const char* words;
    int32_t firstPageLines;
  };
  const Case cases[] = {{"", 43}, {"\\keepn", 42}};
  for (const Case& c : cases) {
    Doc d("{\\rtf1 " + fill + c.words + " head\\par\\pard\\sl-300 body\\par}");
    const auto pages = d.pages();
    ASSERT_EQ(pages.size(), 2u) << c.words;
    EXPECT_EQ(pages[0].lines, c.firstPageLines) << c.words;
    const std::string second = pages[1].body;
    EXPECT_EQ(second.find("head") != std::string::npos, c.firstPageLines == 42) << c.words << ": " << second;
  }
}

TEST(EtxParagraphLayout, NumberingCarriesTheLevelAbove) {
  // "pnprev" is a flag: written without a parameter it is on.
  struct Case {
    const char* prev;
    std::vector<const char*> texts;
  };
  const Case cases[] = {
      // Level 2 shows level 1's number first; level 1 counts on past it,
      // and a level 2 after it starts again.
      {"\\pnprev1", {"1.a", "2.b", "3.c", "3.1.d", "4.e", "4.1.f"}},
      {"\\pnprev", {"1.a", "2.b", "3.c", "3.1.d", "4.e", "4.1.f"}},
      {"\\pnprev0", {"1.a", "2.b", "3.c", "1.d", "4.e", "1.f"}},
  };
  const std::string one = "{\\pn\\pnlvl1\\pndec\\pnstart1\\pnindent0{\\pntxta .}}";
  for (const Case& c : cases) {
    const std::string two = std::string("{\\pn\\pnlvl2\\pndec\\pnstart1") + c.prev + "\\pnindent0{\\pntxta .}}";
    Doc d("{\\rtf1 " + one + "a\\par " + one + "b\\par " + one + "c\\par " + two + "d\\par " + one + "e\\par " + two +
          "f\\par}");
    const auto pages = d.pages();
    ASSERT_EQ(pages.size(), 1u) << c.prev;
    const std::string body = pages[0].body;
    for (const char* t : c.texts) {
      EXPECT_NE(body.find(t), std::string::npos) << c.prev << ": " << t << " in " << body;
    }
    if (std::string(c.prev) == "\\pnprev0") {
      EXPECT_EQ(body.find("3.1.d"), std::string::npos) << body;
    }
  }
}

}  // namespace
}  // namespace tarvex::test
