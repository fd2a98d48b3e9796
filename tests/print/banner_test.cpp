// The banner band: variables expanded with the message table's names, texts
// escaped for RTF, the band's RTF (compared with a golden text and read by
// unrtf), and the band read into a "Banner" layer holding one
// formatted-text element.
#include <cstring>
#include <string>

#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex09.h"
#include "tarvex14.h"
#include "tarvex19.h"
#include "tarvex22.h"
#include "tarvex_test.h"
#include "reset_all.h"

namespace {

// Exercises the banner code at three depths: one text expanded on its own, the whole band as RTF,
// and the band as a layer in a document tree. Each test gets a fresh print object with Arial at 10
// points and fills slots, of which 1 to 3 are the header's left, centre and right cells and 4 to 6
// the footer's. The helpers pass fixed page, tile and size numbers, so expected strings can be
// literal. Slots must be filled before the RTF or the layer is made from them.
class Banner : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    prn_ResetState();
    print_ = prn_CreatePrintObject(nullptr, "test");
    ASSERT_NE(print_, nullptr);
    std::strcpy(print_->bannerFont, "Arial");
    print_->bannerFontHeight = Measurement{MPL_UNIT_POINT, 10.0};
  }
  void TearDown() override {
    prn_DestroyPrintObject(print_);
    prn_ResetState();
  }
  // Takes n from 1 to 6, while the array counts from 0. The buffer is allocated on first use and
  // overwritten later; longer text is cut to PRN_BANNER_TEXT_SIZE - 1 characters.
  void slot(int n, const char* text) {
    PrintBannerSlot& s = print_->bannerSlots[n - 1];
    if (s.text == nullptr) s.text = static_cast<char*>(RMM_CallocName(1, PRN_BANNER_TEXT_SIZE, "test", __LINE__));
    std::snprintf(s.text, PRN_BANNER_TEXT_SIZE, "%s", text);
    s.position = static_cast<uint32_t>(n);
  }
  std::string expand(const char* text, int page = 3, int pages = 5, int row = 1, int column = 2) {
    char out[2048];
    prn_ExpandBannerText(print_, text, out, sizeof out, page, pages, row, column);
    return out;
  }
  std::string rtf(int page = 3, int pages = 5) {
    static char out[8192];
    if (prn_WriteBannerRtf(print_, out, sizeof out, page, pages, 1, 2, 612, 792) < 0) return "<none>";
    return out;
  }
  PrintDocwin* print_ = nullptr;
};

TEST_F(Banner, GoldenRtf) {
  slot(1, "Left");
  slot(2, "&[Seite] von &[Seiten]");
  slot(6, "R");
  // The width of 612 is split into thirds, giving cell edges at 204, 408 and 612. RTF counts font
  // size in half points, so 10 points is \fs20. Empty slots keep their \cell but get no alignment
  // word, which keeps the later texts in their columns.
  EXPECT_EQ(rtf(),
            "{\\rtf1{\\fonttbl{\\f1 Arial;}}\\tarvexpgborder0\\tarvexpgpresent1\\tarvexspreadsht\\tarvexclvertalt"
            "\\tarvexpgwsxnp612\\tarvexpghsxnp792\\margl0\\margr0\\margt0\\margb0\\headery0\\footery0"
            "\\trowd\\trleft0\\tarvexfillstyle1\\tarvexclvertalt\\tarvexcellxp204\\tarvexfillstyle1\\tarvexclvertalt"
            "\\tarvexcellxp408\\tarvexfillstyle1\\tarvexclvertalt\\tarvexcellxp612"
            "{\\header\\f1\\fs20\\intbl \\ql Left\\cell \\qc 3 von 5\\cell\\cell\\row}"
            "{\\footer\\f1\\fs20\\intbl\\cell\\cell \\qr R\\cell\\row}}");
}

// unrtf leaves header and footer groups out of its text, so it reads a copy
// whose band groups are plain groups.
TEST_F(Banner, UnrtfReadsThePageOfPages) {
  TARVEX_REQUIRE_TOOL("unrtf");
  slot(2, "Seite &[Seite] von &[Seiten]");
  slot(4, "C:\\Pl\xc3\xa4ne {A}");
  std::string text = rtf();
  // If either group were missing, find would give npos and replace would throw, so a changed group
  // prefix fails here and not in unrtf's output.
  for (const char* word : {"{\\header\\f1", "{\\footer\\f1"}) text.replace(text.find(word), std::strlen(word), "{\\f1");
  tarvex::test::TempDir dir("banner");
  ASSERT_TRUE(tarvex::test::writeFile(dir / "b.rtf", text));
  const tarvex::test::ToolResult r = tarvex::test::runTool({"unrtf", "--text", dir / "b.rtf"});
  ASSERT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Seite 3 von 5"), std::string::npos) << r.out;
  // The umlaut goes as its Windows-1252 byte, which unrtf hands on as it is.
  EXPECT_NE(r.out.find("C:\\Pl\xe4ne {A}"), std::string::npos) << r.out;
}

TEST_F(Banner, VariablesAndEscapes) {
  struct Row {
    const char* text;
    const char* expected;
  } rows[] = {
      {"Seite &[Seite] von &[Seiten]", "Seite 3 von 5"},
      {"&[datum] &[ZEIT]", "\\chdate \\chtime"},
      {"&[Kachelreihe]/&[Kachelspalte]", "1/2"},
      {"C:\\Pläne\\a.tif", "C:\\\\Pl\\'e4ne\\\\a.tif"},
      {"a\tb\r\nc", "a\\tab b\\par c"},
      {"\\chdate kept", "\\chdate kept"},
      {"{braces}", "\\{braces\\}"},
      {"&[Unknown] stays", "&[Unknown] stays"},
      {"&[", "&["},
      {"bell\x07", "bell "},
  };
  // The expected values rest on expand's defaults: page 3 of 5, row 1, column 2. The rows also
  // show that variable names match in either case, that unknown or unclosed ones stay as typed,
  // and that a typed \chdate passes while a path's backslashes are doubled.
  for (const Row& r : rows) EXPECT_EQ(expand(r.text), r.expected) << r.text;
}

TEST_F(Banner, UserAttributesByName) {
  ASSERT_EQ(TSL_SetUserAttribute(nullptr, "Project", 6, "Alpha"), 0);
  ASSERT_EQ(TSL_SetUserAttribute(nullptr, "UserID", 4, "jdo"), 0);
  EXPECT_EQ(expand("&[Project]-&[Benutzer ID]"), "Alpha-jdo");
  // A null value of length 0 takes the attribute away, and the name then stays unexpanded in the
  // text.
  TSL_SetUserAttribute(nullptr, "Project", 0, nullptr);
  TSL_SetUserAttribute(nullptr, "UserID", 0, nullptr);
  EXPECT_EQ(expand("&[Project]"), "&[Project]");
}

TEST_F(Banner, TextsAreCutBeforeEscapingNeverInsideAnEscape) {
  const std::string tabs(300, '\t');
  const std::string out = expand(tabs.c_str());
  // Whole "\tab " forms only, within a sixth of the RTF's budget.
  EXPECT_EQ(out.size() % 5, 0u);
  EXPECT_GE(out.size(), 240u * 5u);
  // 8191 / 6 is 1365, room for 273 tabs of five characters, so the 300 tabs (1500 characters) have
  // to be cut.
  EXPECT_LE(out.size(), 8191u / 6u);
  EXPECT_EQ(out.substr(out.size() - 5), "\\tab ");
  // Twelve bytes hold 11 characters and the terminator. Five doubled backslashes take 10; the
  // spare one could hold only half of the next pair and stays unused.
  char small[12];
  prn_ExpandBannerText(print_, "\\\\\\\\\\\\", small, sizeof small, 1, 1, 1, 1);
  EXPECT_EQ(std::string(small), "\\\\\\\\\\\\\\\\\\\\");  // five doubled, the sixth does not fit whole
  // Six full texts of braces and tabs and the longest font name still give
  // an RTF within 8191.
  std::snprintf(print_->bannerFont, sizeof print_->bannerFont, "%s", std::string(80, 'F').c_str());
  for (int n = 1; n <= 6; ++n) slot(n, std::string(255, n % 2 ? '{' : '\t').c_str());
  const std::string r = rtf();
  ASSERT_NE(r, "<none>");
  EXPECT_LE(r.size(), 8191u);
  int depth = 0;
  // Skipping the character after each backslash leaves out escaped braces, so only real groups are
  // counted. A text cut inside an escape would upset the balance.
  for (size_t i = 0; i < r.size(); ++i) {
    if (r[i] == '\\') {
      ++i;
      continue;
    }
    if (r[i] == '{') ++depth;
    if (r[i] == '}') --depth;
    ASSERT_GE(depth, 0);
  }
  EXPECT_EQ(depth, 0);
}

TEST_F(Banner, FooterCentreAloneLeavesThreeEmptyHeaderCells) {
  slot(5, "Mitte");
  const std::string r = rtf();
  // The header row is written even with no header text, its three cells empty.
  EXPECT_NE(r.find("{\\header\\f1\\fs20\\intbl\\cell\\cell\\cell\\row}"), std::string::npos) << r;
  EXPECT_NE(r.find("{\\footer\\f1\\fs20\\intbl\\cell \\qc Mitte\\cell\\cell\\row}"), std::string::npos) << r;
}

TEST_F(Banner, VariableNamesFromTheMessageTable) {
  char name[28];
  ASSERT_EQ(PRN_GetBannerVariable(5, name), 0);
  char expected[28];
  MSG_LoadString(533, expected, sizeof expected);
  EXPECT_STREQ(name, expected);
  EXPECT_STREQ(name, "Kachelreihe");
  ASSERT_EQ(PRN_GetBannerVariable(0, name), 0);
  EXPECT_STREQ(name, "Datum");
  // Indexes run from 0 to 9; the values just outside on both sides are refused.
  EXPECT_EQ(PRN_GetBannerVariable(10, name), -1);
  EXPECT_EQ(PRN_GetBannerVariable(-1, name), -1);
}

TEST_F(Banner, LayerHoldsOneFormattedText) {
  slot(2, "Kopf");
  slot(5, "Fuss");
  ASSERT_EQ(prn_BuildBannerLayer(print_, print_, 1, 1, 0, 0, 1, 612, 792, 300, 300), 0);
  void* layer = print_->bannerLayer;
  ASSERT_NE(layer, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(DOC_GetProperty(layer, 100)), "Banner");
  EdtDesc* desc = eel_GetEdtDesc(layer);
  ASSERT_NE(desc, nullptr);
  ASSERT_NE(desc->root, nullptr);
  ElementRecord* first = desc->root->firstChild;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->type, ELT_FORMATTED_TEXT);
  auto* text = reinterpret_cast<FormattedTextElement*>(first)->textObject;
  // Slot 2 belongs to the header and slot 5 to the footer, so both parts of the one element must
  // have content.
  EXPECT_GT(ETX_FtxtQueryHeaderSize(text), 0);
  EXPECT_GT(ETX_FtxtQueryFooterSize(text), 0);
  // A second build replaces the layer.
  ASSERT_EQ(prn_BuildBannerLayer(print_, print_, 1, 1, 0, 0, 2, 612, 792, 300, 300), 0);
  EXPECT_NE(print_->bannerLayer, nullptr);
  EXPECT_EQ(PRN_CreateBannerLayer(print_, print_, 1, 1, 0, 0, 1, 612, 792, 300, 300), print_->bannerLayer);
}

}  // namespace
