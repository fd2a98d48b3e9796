// Office files for cases no tool at hand writes (a Word document saved on
// a Macintosh, a table heading merged across columns, a continuous section
// break, Excel for the Macintosh's number formats), committed as small
// fixtures in data/office/ and read through the dispatcher with the real
// engine. The fixtures are the documents of the test builders
// (word_builder.h, biff_builder.h) below, packed into compound files by
// gsf; running this test with TARVEX_WRITE_FIXTURES=1 writes them again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "biff_builder.h"
#include "import_fixture.h"
#include "tarvex09.h"
#include "tarvex16.h"
#include "word_builder.h"

namespace tarvex::test {
namespace {

using W = WordBuilder;

std::string sprm(uint8_t code, const std::string& operand) { return std::string(1, static_cast<char>(code)) + operand; }
std::string b(uint8_t v) { return std::string(1, static_cast<char>(v)); }

const std::string kFixtures = std::string(TARVEX_TEST_DATA) + "/office/";

// ---------------------------------------------------------------------------
// The fixtures

// A French text saved by Word 6 for the Macintosh: the information block
// says so (its environment, its Macintosh flag and character sets), the
// text is Mac Roman (’ 0xD5, é 0x8E,
// the no-break space 0xCA that French puts before a colon and inside
// guillemets, « » 0xC7 0xC8, – 0xD0, … 0xC9, ñ 0x96, ó 0x97), justified in
// a Macintosh font.
std::string macWordStream() {
  W w;
  const std::string para =
      "Dans l\xD5introduction, l\xD5" "auteur pr\x8Esente la strat\x8Egie g\x8En\x8Erale\xCA: \xC7\xCAune r\x8E"
      "flexion tr\x8Fs \x8Elabor\x8E" "e\xCA\xC8 \xD0 o\x9D chaque \x8Etape compte\xC9 Espa\x96" "a, canci\x97n.\r";
  w.mainText = para + para + para;
  w.macintosh = true;
  w.fonts = {W::FontDef{"Times", 0x16, 0, ""}, W::FontDef{"Geneva", 0x26, 0, ""}};
  // Justified (modifier 5, value 3) in 12-point Times (modifier 93 font 0,
  // modifier 99 size 24 half-points).
  w.styles = {W::StyleDef{1, 222, 0, "Normal", sprm(5, b(3)), sprm(93, W::u16(0)) + sprm(99, b(24))}};
  return w.build();
}

// The text the Mac fixture holds, in UTF-8 (U+00A0 the no-break space).
std::string macWordText() {
  const std::string para =
      "Dans l\u2019introduction, l\u2019auteur pr\u00E9sente la strat\u00E9gie g\u00E9n\u00E9rale\u00A0: "
      "\u00AB\u00A0une r\u00E9flexion tr\u00E8s \u00E9labor\u00E9e\u00A0\u00BB \u2013 o\u00F9 chaque \u00E9tape "
      "compte\u2026 Espa\u00F1a, canci\u00F3n.";
  return para + "\r\n" + para + "\r\n" + para + "\r\n";
}

// A table whose heading is merged across three of its four columns: the
// heading cell is the first of merged cells (flag 1 of its cell
// descriptor), the two after it are merged into it (flag 2).
std::string mergedHeadingStream() {
  W w;
  const std::string heading = "Quarterly results by region\x07\x07\x07Total\x07\x07";
  const std::string row = "North\x07South\x07West\x07Sum\x07\x07";
  w.mainText = heading + row + "After the table.\r";
  auto definition = [](std::initializer_list<uint16_t> flags) {
    std::string def = W::u16(0) + b(static_cast<uint8_t>(flags.size()));
    for (size_t k = 0; k <= flags.size(); ++k) def += W::u16(static_cast<uint32_t>(1440 * k));
    for (uint16_t f : flags) def += W::u16(f) + W::u16(0) + W::u16(0) + W::u16(0) + W::u16(0);
    return W::u16(static_cast<uint32_t>(def.size() - 1)) + def.substr(2);
  };
  const std::string cell = sprm(24, b(1));
  const std::string rowEnd = sprm(24, b(1)) + sprm(25, b(1));
  uint32_t at = 0;
  auto para = [&](uint32_t length, const std::string& sprms) {
    w.paraRuns.push_back({at, at + length, 0, sprms});
    at += length;
  };
  para(28, cell);
  para(1, cell);
  para(1, cell);
  para(6, cell);
  para(1, rowEnd + sprm(190, definition({1, 2, 2, 0})));
  for (uint32_t n : {6u, 6u, 5u, 4u}) para(n, cell);
  para(1, rowEnd + sprm(190, definition({0, 0, 0, 0})));
  para(17, "");
  return w.build();
}

// Two sections, the second begun by a continuous break (modifier 142,
// value 0) and set in two columns (modifier 144, value 1) of which the
// first is 4000 twips wide (modifier 136), its modifiers in the order of
// their codes as Word writes them.
std::string continuousBreakStream() {
  W w;
  const std::string first = "The first section ends here.\x0C";
  w.mainText = first + "The second section goes on on the same page.\r";
  w.sections = {{static_cast<uint32_t>(first.size()), ""},
                {static_cast<uint32_t>(w.mainText.size()),
                 sprm(136, b(0) + W::u16(4000)) + sprm(142, b(0)) + sprm(144, W::u16(1))}};
  return w.build();
}

// A workbook as Excel 5 for the Macintosh writes its number formats: the
// General format (format 0) named "GENERAL", a currency format with its
// locale bracket "[$$-409]". Column A is 12 characters wide, B 6.
std::string macExcelBook() {
  Biff b;
  b.globals({0, 164}, {{0, "GENERAL"}, {164, "[$$-409]#,##0.00"}});
  b.bof(16).dimensions(3, 2);
  b.rec(0x007D, Biff::u16(0) + Biff::u16(0) + Biff::u16(12 * 256) + Biff::u16(0) + Biff::u16(0));
  b.rec(0x007D, Biff::u16(1) + Biff::u16(1) + Biff::u16(6 * 256) + Biff::u16(0) + Biff::u16(0));
  b.row(0).row(1).row(2);
  b.number(0, 0, 0, 42).number(0, 1, 1, 169);
  b.number(1, 0, 0, 1.0 / 6).number(1, 1, 0, 1.0 / 6);
  b.number(2, 0, 0, -7.25).number(2, 1, 1, 1234.5);
  b.dbcell().eof();
  return b.bytes;
}

struct Fixture {
  const char* file;
  const char* stream;
  std::function<std::string()> build;
};

const std::vector<Fixture>& fixtures() {
  static const std::vector<Fixture> all = {
      {"mac_word6.doc", "WordDocument", macWordStream},
      {"merged_heading.doc", "WordDocument", mergedHeadingStream},
      {"continuous_break.doc", "WordDocument", continuousBreakStream},
      {"mac_general.xls", "Book", macExcelBook},
  };
  return all;
}

// A compound file of one stream, packed by gsf (a stream shorter than
// 4096 bytes lies in the small blocks, which some readers skip: it is
// padded).
std::string pack(const TempDir& dir, const Fixture& f) {
  const std::string folder = dir / (std::string(f.file) + ".d");
  std::filesystem::create_directories(folder);
  std::string stream = f.build();
  if (stream.size() < 8192) stream.resize(8192, '\0');
  EXPECT_TRUE(writeFile(folder + "/" + f.stream, stream));
  const std::string packed = dir / f.file;
  EXPECT_EQ(runTool({"/usr/bin/gsf", "createole", packed, folder + "/" + f.stream}).status, 0) << f.file;
  return packed;
}

TEST(OfficeFixtures, TheCommittedFixturesAreTheBuildersDocuments) {
  TARVEX_REQUIRE_TOOL("/usr/bin/gsf");
  TempDir dir;
  const char* write = std::getenv("TARVEX_WRITE_FIXTURES");
  for (const Fixture& f : fixtures()) {
    const std::string packed = pack(dir, f);
    const ToolResult committed = runTool({"/usr/bin/gsf", "cat", kFixtures + f.file, f.stream});
    const ToolResult built = runTool({"/usr/bin/gsf", "cat", packed, f.stream});
    const bool same = committed.status == 0 && committed.out == built.out;
    if (write != nullptr && write[0] == '1') {
      // Only a fixture whose stream changed is written again (gsf stamps
      // the time into the file).
      std::filesystem::create_directories(kFixtures);
      if (!same)
        std::filesystem::copy_file(packed, kFixtures + f.file, std::filesystem::copy_options::overwrite_existing);
      continue;
    }
    ASSERT_EQ(committed.status, 0) << f.file;
    EXPECT_TRUE(same) << f.file << ": rewrite with TARVEX_WRITE_FIXTURES=1";
  }
}

// ---------------------------------------------------------------------------
// Reading them

// The text and layout of the document the engine builds, taken when the
// element is made (the engine's own function is called).
struct Built {
  std::string text;
  std::vector<EtxPageInfo> pages;
  std::vector<EtxPieceInfo> pieces;  // of the first page
  std::vector<EtxLineInfo> lines;
};
Built gBuilt;
int32_t gLineWidth = 0;

ElementRecord* takeWhenMade(const FileRecord* record, TokenSource* source) {
  gBuilt = Built{};
  if (source != nullptr) {
    void* root = etx_SrcRoot(source);
    const int32_t n = etx_GatherText(root, nullptr, 0);
    gBuilt.text.assign(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
    etx_GatherText(root, gBuilt.text.data(), n + 1);
    gBuilt.text.resize(static_cast<size_t>(std::max(n, 0)));
    gBuilt.pages.resize(16);
    const int32_t p = etx_LayoutPages(source, gBuilt.pages.data(), 16);
    gBuilt.pages.resize(static_cast<size_t>(std::clamp(p, 0, 16)));
    gBuilt.pieces.resize(256);
    const int32_t n0 = etx_PagePieces(source, 0, gBuilt.pieces.data(), 256);
    gBuilt.pieces.resize(static_cast<size_t>(std::clamp(n0, 0, 256)));
    if (gLineWidth > 0) {
      gBuilt.lines.resize(64);
      const int32_t l = etx_LayoutLines(source, gLineWidth, gBuilt.lines.data(), 64);
      gBuilt.lines.resize(static_cast<size_t>(std::clamp(l, 0, 64)));
    }
  }
  return ETX_FtxtCreateEGF(record, source);
}

class OfficeFixtureRead : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    EflOfficeHooks hooks{};
    hooks.ftxtCreateEGF = takeWhenMade;
    efl_SetOfficeHooks(&hooks);
    gLineWidth = 0;
  }
  void TearDown() override {
    efl_SetOfficeHooks(nullptr);
    ImportTest::TearDown();
  }
  // Reads a committed fixture through the dispatcher: its format code.
  int32_t read(const std::string& file) {
    std::filesystem::copy_file(kFixtures + file, dir_ / file, std::filesystem::copy_options::overwrite_existing);
    ElsData* layer = newLayer(DOC_LAYER_EDIT, file.c_str());
    if (layer == nullptr) return -1;
    Stream* s = openRead(file);
    if (s == nullptr) return -1;
    const int32_t rc = EFL_ReadFile(layer, s, nullptr, nullptr);
    FLR_Close(s);
    return rc == 0 ? desc(layer)->formatCode1 : rc;
  }
};

// A Word document saved on a Macintosh reads its text as Mac Roman: the
// accents, quotes, dashes and no-break spaces are those of the Macintosh
// set, and its justified lines break between words, within the column.
TEST_F(OfficeFixtureRead, MacWordTextIsMacRoman) {
  gLineWidth = 4 * 1440;
  ASSERT_EQ(read("mac_word6.doc"), EFC_WORD6);
  EXPECT_EQ(gBuilt.text, macWordText());
  ASSERT_GE(gBuilt.lines.size(), 6u);
  const std::string text = macWordText();
  for (const EtxLineInfo& l : gBuilt.lines) {
    EXPECT_LE(l.width, gLineWidth) << l.text;
    // Each line is whole words of the text: it ends at a blank, or the
    // paragraph's end.
    std::string line = l.text;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    EXPECT_NE(text.find(line), std::string::npos) << line;
    const size_t at = text.find(line);
    if (at != std::string::npos && !line.empty()) {
      const char after = at + line.size() < text.size() ? text[at + line.size()] : '\r';
      EXPECT_TRUE(line.back() == ' ' || after == '\r') << line;
    }
  }
}

// A table heading merged across three columns stands in their width, on
// one line.
TEST_F(OfficeFixtureRead, AMergedHeadingTakesTheWidthOfItsColumns) {
  ASSERT_EQ(read("merged_heading.doc"), EFC_WORD6);
  ASSERT_FALSE(gBuilt.pages.empty());
  EXPECT_EQ(gBuilt.pages.size(), 1u);
  const std::string body = gBuilt.pages[0].body;
  EXPECT_NE(body.find("Quarterly results by region"), std::string::npos) << body;
  // The heading's words share one line: the tops of the pieces holding them.
  std::vector<int32_t> tops;
  for (const EtxPieceInfo& p : gBuilt.pieces)
    for (const char* word : {"Quarterly", "results", "region"})
      if (std::string(p.text).find(word) != std::string::npos) tops.push_back(p.y);
  ASSERT_FALSE(tops.empty());
  EXPECT_EQ(std::count(tops.begin(), tops.end(), tops[0]), static_cast<long>(tops.size()));
}

// A continuous section break starts no page: both sections stand on the
// first page.
TEST_F(OfficeFixtureRead, AContinuousSectionBreakStartsNoPage) {
  ASSERT_EQ(read("continuous_break.doc"), EFC_WORD6);
  ASSERT_EQ(gBuilt.pages.size(), 1u);
  const std::string body = gBuilt.pages[0].body;
  EXPECT_NE(body.find("The first section"), std::string::npos) << body;
  EXPECT_NE(body.find("The second section"), std::string::npos) << body;
}

// Excel for the Macintosh's "GENERAL" is the General format; a locale
// and currency bracket stands for its currency.
TEST_F(OfficeFixtureRead, MacExcelFormatsReadAsExcelReadsThem) {
  ASSERT_EQ(read("mac_general.xls"), EFC_EXCEL);
  EXPECT_NE(gBuilt.text.find("42\t$169.00\t"), std::string::npos) << gBuilt.text;
  EXPECT_NE(gBuilt.text.find("0.16667\t0.1667\t"), std::string::npos) << gBuilt.text;
  EXPECT_NE(gBuilt.text.find("-7.25\t$1,234.50\t"), std::string::npos) << gBuilt.text;
}

}  // namespace
}  // namespace tarvex::test
