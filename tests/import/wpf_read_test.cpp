// The WordPerfect 5 reader: the probe, the token lists of the format's
// codes, documents written by the test builder checked by libwpd's tools
// (wpd2raw reads them, wpd2text prints the text our tokens carry), the
// whole road through EFL_ReadFile into a formatted-text element, and
// damaged files.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "import_fixture.h"
#include "office_tokens.h"
#include "tarvex09.h"
#include "base/tarvex_cp1252.h"
#include "wpf_builder.h"

namespace tarvex::test {
namespace {

using B = Wp5Builder;
using B6 = Wp6Builder;

// The generator of either version over the bytes.
struct Version {
  // create gives the token source or null when there is none, read hands out one batch of tokens
  // through its two out-parameters and ends the loop with a non-zero result, and destroy takes
  // back what create gave. The void pointers let one set of helpers drive both generators.
  void* (*create)(Stream*, int32_t);
  int32_t (*read)(void*, Token**, int16_t*);
  void (*destroy)(void*);
};
// Only create needs a lambda: the pointer it returns converts to void* inside the body, while a
// function pointer with another return type would not convert. The lambda captures nothing, so it
// turns into the plain function pointer the field holds.
const Version kWp5{[](Stream* s, int32_t n) -> void* { return efl_WpfSrcCreate(s, n); }, efl_WpfSrcReadTokens,
                   efl_WpfSrcDestroy};
const Version kWp6{[](Stream* s, int32_t n) -> void* { return efl_Wpf6SrcCreate(s, n); }, efl_Wpf6SrcReadTokens,
                   efl_Wpf6SrcDestroy};

// All tokens of a document joined with blanks ("none": no source).
std::string wpfReadTokensOf(const std::string& bytes, const Version& v = kWp5) {
  Stream* s = memoryStream(bytes);
  void* src = v.create(s, EFL_BYTE_LIMIT);
  // The stream is closed before the first token is drawn, so a source must have taken everything
  // it needs from the stream while it was being created. A source that read lazily would break
  // here.
  FLR_Close(s);
  if (src == nullptr) return "none";
  std::string out;
  // The blank goes in front of every piece but the first, so the expected strings in the tests
  // carry no blank at either end.
  for (const std::string& b : drain(src, v.read)) out += (out.empty() ? "" : " ") + b;
  v.destroy(src);
  return out;
}

// Groups that hold no body text though their words are no destinations.
bool isDestination(uint32_t id) {
  switch (id) {
    case CW_fonttbl: case CW_colortbl: case CW_info: case CW_headerl: case CW_headerr: case CW_footerl:
    case CW_footerr: case CW_fldinst: case CW_annotation:
      return true;
    default:
      return false;
  }
}

// The text our tokens carry outside destination groups: \par and \row a
// line end, \tab and \cell a tab, texts as Windows-1252 turned into UTF-8.
std::string wpfReadPlainText(const std::string& bytes, const Version& v = kWp5) {
  Stream* s = memoryStream(bytes);
  void* src = v.create(s, EFL_BYTE_LIMIT);
  FLR_Close(s);
  if (src == nullptr) return "";
  std::string out;
  // One entry for each open group, true where its text is not body text. The bottom entry stands
  // for the level outside all groups and is never popped, so back() is valid even if the tokens
  // close more groups than they open.
  std::vector<bool> hidden{false};
  bool groupStart = false;
  for (;;) {
    Token* t = nullptr;
    int16_t n = 0;
    // A non-zero result is the only way out of this loop. A batch of no tokens returned with 0
    // just asks for the next one.
    if (v.read(src, &t, &n) != 0) break;
    for (int i = 0; i < n; ++i) {
      const Token& k = t[i];
      if (k.id == CW_GROUP_OPEN) {
        // A new group starts with the state of the group around it, so a plain group inside a font
        // table or a header stays hidden too. Only the first token inside can change that.
        hidden.push_back(hidden.back());
        groupStart = true;
        continue;
      }
      // The flag is copied and cleared before the token is looked at, so just the one token after
      // an opening brace can mark the group. In "{ b:1 info" the later word would hide nothing.
      const bool first = groupStart;
      groupStart = false;
      if (k.id == CW_GROUP_CLOSE) {
        // Closing a group brings back the state of the outer one: in "'a' { info 'x' } 'b'" the
        // stack goes from false to false, true and back to false, and the result is "ab".
        if (hidden.size() > 1) hidden.pop_back();
        continue;
      }
      // The id is compared with CW_EMPTY before the record is touched, so the record is read only
      // for ids below that mark. Keep this order of the conditions.
      if (first && k.id < CW_EMPTY && (k.record->destination != 0 || isDestination(k.id))) hidden.back() = true;
      if (hidden.back()) continue;
      if (k.id == CW_par) out += '\n';
      if (k.id == CW_tab || k.id == CW_cell) out += '\t';
      if (k.id == CW_row) out += '\n';
      // The text is taken by its stored length and not up to a zero byte. The conversion to UTF-8
      // is what makes it comparable with the output of wpd2text.
      if (k.id == CW_TEXT) out += tarvex::cp1252ToUtf8(std::string(k.text, k.size.word.length));
    }
  }
  v.destroy(src);
  return out;
}

// White space runs as one blank, none at the ends.
std::string wpfReadCollapse(const std::string& s) {
  std::string out;
  bool blank = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
      // White space is only noted here and written when the next visible character comes. Leading
      // runs are forgotten because out is still empty, and a trailing run never meets a character
      // that would write it. " a \n b " becomes "a b".
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// ---------------------------------------------------------------------------
// Probe

TEST(WpfProbe, PrefixDecidesTheVersion) {
  // A builder with nothing set still writes the prefix and one empty index block, 16 + 50 = 66
  // bytes. Each row then changes a single byte: 8 is the product, 9 the file type, 10 the major
  // version, 12 and 13 the key.
  const std::string good = B().bytes();
  auto with = [&](size_t at, char v) {
    std::string b = good;
    b[at] = v;
    return b;
  };
  struct Row {
    const char* what;
    std::string bytes;
    int32_t code;  // 7, 17 or 0: which probe says yes
  };
  const std::string six = with(10, 2);
  // These rows start from the 6.x prefix. Starting from the 5.x one, the 6.x probe would already
  // say no because of the version, and the row would show nothing about the key or the file type.
  auto sixWith = [&](size_t at, char v) {
    std::string b = six;
    b[at] = v;
    return b;
  };
  const Row rows[] = {
      {"a WP5 document", good, 7},
      {"major version 2 (6.x)", six, 17},
      {"major version 1", with(10, 1), 0},
      {"a non-zero key", with(12, 1), 0},
      {"the key's high byte", with(13, 1), 0},
      {"a 6.x key", sixWith(12, 1), 0},
      {"another product", with(8, 2), 0},
      {"file type 0", with(9, 0), 0},
      {"file type 0 in 6.x", sixWith(9, 0), 0},
      {"not FF", with(0, 'X'), 0},
      {"not WPC", with(2, 'Q'), 0},
      {"a short file", good.substr(0, 15), 0},
      {"nothing", "", 0},
  };
  for (const Row& r : rows) {
    // The three bytes in front move the document away from offset 0, so a probe that reads from
    // the start of the stream instead of its current position fails. In the row with no bytes the
    // position is the end of the stream.
    Stream* s = memoryStream("xyz" + r.bytes);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(FLR_Seek(s, 3, FLR_SEEK_SET), 3);
    // Both probes run on every row, so a document of one version must also be refused by the probe
    // of the other. The second probe relies on the first having put the position back to 3.
    EXPECT_EQ(efl_IsWpfFile(s), r.code == 7 ? 1 : 0) << r.what;
    EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 3) << r.what;  // the position is kept
    EXPECT_EQ(efl_IsWpf6File(s), r.code == 17 ? 1 : 0) << r.what;
    EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 3) << r.what;
    FLR_Close(s);
  }
}

// ---------------------------------------------------------------------------
// Tokens

constexpr const char* kPrologue = "{ rtf:1 margl:1440 margr:1440 margt:1440 margb:1440 qj nocolbal:1 tarvexabstabs:1";

TEST(Wpf5Tokens, EmptyDocumentAreaGivesPrologueAndFullFlush) {
  EXPECT_EQ(wpfReadTokensOf(B().bytes()), std::string(kPrologue) + " }");
  // A summary gives the info group, fonts the font table.
  std::string summary(26 + 41, ' ');
  // The fields lie one after the other, padded with blanks: 26 bytes of head, the title at 26, the
  // subject at 26 + 41 = 67 and the author at 107. The padding must not reach the tokens, and the
  // author is expected ahead of the subject although it is stored after it.
  summary.replace(26, 5, "Title");
  summary += std::string(40, ' ');  // subject
  summary.replace(26 + 41, 3, "Sub");
  summary += "Author" + std::string(34, ' ');
  const std::string out =
      wpfReadTokensOf(B().summary(summary).fonts({"Courier", "Arial (TT)"}).bytes());
  EXPECT_NE(out.find("{ info { title 'Title' } { author 'Author' } { subject 'Sub' } }"), std::string::npos) << out;
  // The "(TT)" at the end of the second name is not kept as text: it turns fnil into fttruetype
  // and leaves 'Arial'.
  EXPECT_NE(out.find("deff:0 { fonttbl f:0 fnil 'Courier' ';' f:1 fttruetype 'Arial' ';' }"), std::string::npos)
      << out;
}

TEST(Wpf5Tokens, CodesOfTheDocumentArea) {
  struct Row {
    const char* what;
    std::string body;
    std::string expected;  // the tokens between the prologue and the final "}"
  };
  // Rows that expect an empty string or lose a letter are deliberate. The first code of a comment
  // gives no token, so "a", hard return, "b" leaves just par and 'b'. In the last row the length
  // runs far past the file, so only the four bytes of the code's head are dropped and "ok" is read
  // as text.
  const Row rows[] = {
      {"text and a hard return", "Hello" + B::hardReturn() + "World", "'Hello' par 'World'"},
      {"0x00 ends the document", "Hi" + std::string(1, '\0') + "Gone", "'Hi'"},
      {"soft return and soft page", "a" + B::softReturn() + "b\x0B", "'a' ' ' softline 'b' ' ' softpage"},
      {"hard page outside columns", "a" + B::hardPage(), "'a' par page"},
      {"bold on and off", B::attributeOn(12) + "x" + B::attributeOff(12), "b:1 'x' b:0"},
      {"attribute 11 gives nothing", B::attributeOn(11) + "x" + B::attributeOff(11), "'x'"},
      {"large print scales the size", B::attributeOn(2) + "x", "fs:29 'x'"},
      {"an attribute above 15 is passed over", B::attributeOn(16) + "x", "'x'"},
      {"mapped extended character", B::extended(26, 1), "{ f:0 '\\xC1' }"},
      {"set 4 character 3", B::extended(3, 4), "{ f:0 '\\x95' }"},
      {"unmapped extended character", B::extended(10, 3), ""},
      {"set 0 character", B::extended('A', 0), "{ f:0 'A' }"},
      {"a plain tab", B::tab(0), "tab"},
      {"a right tab with a dot leader", B::tab(0x60), "tarvexlineqr tab"},
      {"a centre tab without", B::tab(0xC0), "tab"},
      {"single-byte functions", std::string("\xA0\xA9\xAC\x8D\x9F"), "\\~ \\_ \\- chftn hyphpar:1"},
      {"date field", B::date("3 1, 4"), "{ field { fldinst 'TARVEXWPFTIME ' '3 1, 4' } }"},
      {"date without a format", B::date(""), "{ field { fldinst 'TARVEXWPFTIME ' } }"},
      {"comment with only its first code", B::comment("a"), "{ annotation }"},
      {"comment with codes", B::comment("a" + B::hardReturn() + "b"), "{ annotation par 'b' }"},
      {"comment without codes", B::comment(""), ""},
      {"a variable code of length 0x7FFC is dropped", std::string("\xD4\x01\xFC\x7F", 4) + "ok", "'ok'"},
  };
  for (const Row& r : rows) {
    const std::string out = wpfReadTokensOf(B().body(r.body).bytes());
    // The blank belongs to the expected tokens, so a row that expects none does not ask for two
    // blanks before the closing brace. The whole output is compared, and a stray token anywhere
    // fails the row.
    std::string want = std::string(kPrologue) + (r.expected.empty() ? "" : " " + r.expected) + " }";
    EXPECT_EQ(out, want) << r.what;
  }
}

TEST(Wpf5Tokens, ColoursAreNumberedFromTheOneMetLast) {
  const std::string out = wpfReadTokensOf(B().body(B::colour(255, 0, 0) + "r" + B::colour(0, 0, 255) + "b" +
                                            B::colour(255, 0, 0) + "again")
                                       .bytes());
  // Blue is the last new colour and gets number 1, which moves red to 2. The table can therefore
  // be written only once all colours are known, since even the first 'r' already carries cf:2. The
  // second red reuses its entry instead of adding one.
  EXPECT_NE(out.find("{ colortbl ';' red:0 green:0 blue:255 ';' red:255 green:0 blue:0 ';' }"), std::string::npos)
      << out;
  EXPECT_NE(out.find("cf:2 'r' cf:1 'b' cf:2 'again'"), std::string::npos) << out;
}

TEST(Wpf5Tokens, FontChangeSetsFontAndSize) {
  // v = 36000: (12000 x 6 / 5 + 5) / 10 = 1440 half-points.
  const std::string out = wpfReadTokensOf(B().fonts({"Courier", "Times"}).body(B::fontChange(3600, 1) + "x").bytes());
  // The size word here is 3600, a third of which is 1200. 1200 x 6 / 5 = 1440, plus 5 is 1445, and
  // the integer division by 10 leaves 144. Fonts count from zero, so font 1 is the second name,
  // Times.
  EXPECT_NE(out.find("f:1 fs:144 'x'"), std::string::npos) << out;
}

TEST(Wpf5Tokens, TheLaterFontPacketWins) {
  B b;
  // Packet 15 describes one font and packet 2 two, so the number of fonts in the table shows which
  // packet was used. The first records of both name pool offset 0, and the second record of packet
  // 2 names offset 4, just past "Abc" and its zero byte.
  B::Bytes recordsA(86, '\0'), recordsB(86 * 2, '\0');
  B::put16(recordsB, 86 + 18, 4);
  const std::string out =
      wpfReadTokensOf(b.raw({{15, recordsA}, {2, recordsB}, {7, std::string("Abc\0Def\0", 8)}}).bytes());
  EXPECT_NE(out.find("{ fonttbl f:0 fnil 'Abc' ';' f:1 fnil 'Def' ';' }"), std::string::npos) << out;
}

TEST(Wpf5Tokens, HeadersByOccurrenceAndAgainAtTheSectionFlush) {
  // Where it stands the header's content is its text; at the section flush
  // of the document's end the content's own flush follows it (the state it
  // runs on still has the section pending, its headers cleared).
  const std::string here = " plain 'Head'";
  const std::string again = " plain 'Head' sectd sbknone tarvexsuppressh:0 tarvexsuppressf:0";
  struct Row {
    unsigned occurrence;
    bool left, right;
  };
  // The occurrence picks the pages: 0 none, 1 both sides, 2 the right group, 4 the left. Both
  // groups are written in each case, and an empty one stands for a side without the header.
  for (const Row& r : {Row{0, false, false}, Row{1, true, true}, Row{2, false, true}, Row{4, true, false}}) {
    auto groups = [&](const std::string& content) {
      return "{ headerl" + (r.left ? content : "") + " } { headerr" + (r.right ? content : "") + " }";
    };
    const std::string out = wpfReadTokensOf(B().body(B::headerFooter(0, r.occurrence, "Head")).bytes());
    // The groups appear twice: once where the code stands and once more after sectd at the flush
    // that ends the document. The section's own suppress words follow the second pair.
    const std::string want = std::string(kPrologue) + " " + groups(here) + " pard qj li:0 ri:0 sectd sbknone " +
                             groups(again) + " tarvexsuppressh:0 tarvexsuppressf:0 }";
    EXPECT_EQ(out, want) << r.occurrence;
  }
  // Footer B: footer words and the alternate mark.
  const std::string out = wpfReadTokensOf(B().body(B::headerFooter(3, 1, "Foot")).bytes());
  // Only part of the output is compared here, as the flow of the two passes is already settled by
  // the rows above. Subfunction 3 must give footer words in both groups, each with tarvexalt.
  EXPECT_NE(out.find("{ footerl tarvexalt plain 'Foot'"), std::string::npos) << out;
  EXPECT_NE(out.find("{ footerr tarvexalt plain 'Foot'"), std::string::npos) << out;
}

TEST(Wpf5Tokens, MarginsAndJustificationReachTheParagraph) {
  // Left 1800 and right 2400 (1/1200 inch): 2160 and 2880 twips, less 1440.
  const std::string out =
      wpfReadTokensOf(B().body(B::margins(1800, 2400) + B::justification(2) + "x" + B::hardReturn()).bytes());
  // Paragraph properties are written directly before the par that ends the paragraph, so they
  // stand after its text. The margins and the mode met before 'x' therefore show up behind it in a
  // single run.
  EXPECT_NE(out.find("'x' pard qc li:720 ri:1440 par"), std::string::npos) << out;
}

TEST(Wpf5Tokens, TableRowsCellsBordersAndAttributes) {
  // Widths turn from 1/1200 inch into twips by 6 / 5 and add up: 2400 gives cellx 2880, and 3600
  // gives 4320 more, 7200. The gaps of 100 give trgaph 120, and the left offset of 1200 gives 1440
  // less the margin of 1440, so trleft is 0.
  const std::string body = B::tableDefinition({2400, 3600}, 0, {0, 0}, {0, 2}) + B::tableRow({0x0809, 0x8001, 0x0002}) +
                           B::tableCell(0, 1, 2, 0x0004) + "A" + B::tableCell(1) + "B" + B::tableEnd();
  const std::string out = wpfReadTokensOf(B().body(body).bytes());
  // Each cell's borders and cellx come just before that cell's text, not all together at the head
  // of the row. The attribute word 0x0004 has bit 2 set, the same attribute that gives fs:29 when
  // switched on as number 2. The modes 0 and 2 of the columns become ql and qc.
  const std::string want = std::string(kPrologue) +
                           " par trowd trgaph:120 trleft:0 trql"
                           " clbrdrt brdrs brdrw:15 clbrdrl brdrs brdrw:15 clbrdrr brdrs brdrw:15 cellx:2880 fs:29 ql 'A'"
                           " pard qj intbl:1 li:0 ri:0 cell clbrdrt brdrdb brdrw:15 cellx:7200 qc 'B'"
                           " cell row intbl:0 pard qj li:0 ri:0 }";
  EXPECT_EQ(out, want);
}

// Damaged and hostile files: every one parses, drains to its end and reads
// through the dispatcher with 0 (a damaged file yields fewer codes).
TEST(Wpf5Hostile, DamagedFilesEndCleanly) {
  const std::string good = B().fonts({"Courier"}).body("Hello" + B::hardReturn()).bytes();
  // The string grows with zero bytes first where needed, because replace throws when the position
  // lies past the end. Otherwise the file keeps its length, and just the named field differs from
  // the good one.
  auto patched = [](std::string b, size_t at, const std::string& with) {
    if (b.size() < at + with.size()) b.resize(at + with.size(), '\0');
    b.replace(at, with.size(), with);
    return b;
  };
  std::string cycle = good;
  cycle = patched(cycle, 16 + 6, std::string("\x10\0\0\0", 4));  // the next block is the first again
  std::string nested;
  // Each round wraps the header made so far and adds 27 bytes, so forty levels take 1080 bytes.
  // The 16-bit length of the outermost code still holds that, and the depth alone is what is
  // tested.
  for (int i = 0; i < 40; ++i) nested = B::headerFooter(0, 1, "x" + nested);
  std::string columns = B::headerFooter(0, 1, std::string(400, 'h'));
  // If the header came out again for each of the 3000 pairs, its 400 letters in two groups would
  // make 2.4 million characters, so the row shows whether the reader copes with a small file that
  // could swell.
  for (int i = 0; i < 3000; ++i) columns += "\x87\x88";
  struct Row {
    const char* what;
    std::string bytes;
  };
  // The patched offsets follow the builder's layout. An index block begins at 16, with its link to
  // the next block at 16 + 6. Its first packet entry begins at 16 + 10 and holds the type in two
  // bytes, the size at + 2 and the offset at + 6. Byte 4 of the prefix holds the start of the
  // document area.
  const Row rows[] = {
      {"an index chain that points back", cycle},
      {"a packet past the end", patched(good, 16 + 10 + 6, std::string("\xF0\xFF\xFF\x7F", 4))},
      {"a packet of 4 GB", patched(good, 16 + 10 + 2, std::string("\xFF\xFF\xFF\xFF", 4))},
      {"the document area past the end", patched(good, 4, std::string("\xFF\xFF\xFF\x7F", 4))},
      {"a cut variable code", good.substr(0, good.size() - 3) + std::string("\xD1\x01\x40\x00" "abc", 7)},
      {"a cut fixed code", good + std::string("\xC3", 1)},
      {"a font record naming a name past the pool", B().raw({{2, patched(std::string(86, '\0'), 18, "\xFF\x7F")},
                                                            {7, std::string("A\0", 2)}}).bytes()},
      {"headers nested forty deep", B().body(nested).bytes()},
      {"a long header written again at every section", B().body(columns).bytes()},
      {"a table definition with a huge column count",
       B().body(B::variable(0xD2, 11, patched(std::string(60, '\0'), 2, "\xFF\x7F")) + B::tableRow() + B::tableCell(200, 31) +
                "x").bytes()},
      {"only the prefix", good.substr(0, 16)},
  };
  for (const Row& r : rows) {
    const std::string out = wpfReadTokensOf(r.bytes);
    // rfind with position 0 can match only at the start, so this asks whether the output begins
    // with the prologue. The final brace then shows that the closing flush was reached, and "none"
    // from a refused file fails both checks.
    EXPECT_EQ(out.rfind(kPrologue, 0), 0u) << r.what;
    EXPECT_EQ(out.back(), '}') << r.what;
    Stream* s = memoryStream(r.bytes);
    WpfDocument* d = efl_WpfReadDocument(s, EFL_BYTE_LIMIT);
    EXPECT_NE(d, nullptr) << r.what;
    efl_WpfFreeDocument(d);
    FLR_Close(s);
  }
}

// ---------------------------------------------------------------------------
// WordPerfect 6 tokens

constexpr const char* kPrologue6 =
    "{ rtf:1 margl:0 margr:0 margt:0 margb:0 li:1440 ri:1440 headery:1440 footery:1440 tarvexfstw:240 ql"
    " { fonttbl } { colortbl ';' }";
constexpr const char* kEpilogue6 = "sect sbknone }";

TEST(Wpf6Tokens, CodesOfTheDocumentArea) {
  struct Row {
    const char* what;
    std::string body;
    std::string expected;
  };
  // The byte stands in a string of its own because a hex escape takes every hex digit that
  // follows: "\x80c" would be one escape and not 0x80 and a 'c'. The literals split in two further
  // down are split for the same reason.
  const std::string space(1, '\x80');
  // Two rows show how hidden regions work. 0x8E and 0x8D nest, so 'd' after the first 0x8D is
  // still hidden and only the second one brings back 'e'. Codes between F1/0 and F1/1 are dropped
  // with the text, so the bold switched on there does not reach 'b'. The margin word 0x04B0 is
  // 1200 units, 1440 twips.
  const Row rows[] = {
      {"the format's space is a blank, 0x20 the sharp s", "ab" + space + "c" + std::string(1, ' ') + "d",
       "'ab c' '\\xDF' 'd'"},
      {"a space as a single code", space, "' '"},
      {"low characters", std::string("\x01\x1B", 2), "'\\xE5' '\\xD6'"},
      {"0x8E to 0x8D gives nothing", "a" + std::string("\x8E" "bc\x8E\x8D" "d\x8D", 7) + "e", "'a' 'e'"},
      {"F1/0 to F1/1 gives nothing",
       "a" + B6::fixed(0xF1, std::string("\0\0\0", 3)) + "hidden" + B6::attributeOn(12) +
           B6::fixed(0xF1, std::string("\x01\0\0", 3)) + "b",
       "'a' 'b'"},
      // Extended characters map through the WordPerfect character sets'
      // table, in the current font; an unmapped one gives nothing.
      {"an extended character", B6::fixed(0xF0, std::string("\x41\x01", 2)), "'\\xF2'"},
      {"typographic quotes",
       B6::fixed(0xF0, std::string("\x1D\x04", 2)) + "A" + B6::fixed(0xF0, std::string("\x1C\x04", 2)),
       "'\\x91' 'A' '\\x92'"},
      {"an unmapped extended character gives nothing", B6::fixed(0xF0, std::string("\x05\x03", 2)), ""},
      {"bold", B6::attributeOn(12) + "x" + B6::attributeOff(12), "b:1 'x' b:0"},
      {"extra large", B6::attributeOn(0), "tarvexxlarge:1"},
      {"hard return, hyphen and en space", std::string("\xCC\x84\x81", 3), "par '-' enspace:110"},
      {"a right margin gives \\ri only", B6::variable(0xD2, 1, std::string("\xB0\x04", 2)), "ri:1440"},
      {"a date without its format",
       B6::variable(0xD4, 32, "") + "x" + B6::variable(0xD4, 33, ""),
       "{ field { fldinst 'TARVEXWPFTIME ' '3 1, 4' } { fldrslt 'x' } }"},
      {"a date after its format",
       B6::variable(0xD4, 34, std::string("\0\0" "2 1", 5)) + B6::variable(0xD4, 32, "") + "x" +
           B6::variable(0xD4, 33, ""),
       "{ field { fldinst 'TARVEXWPF6TIME ' '2 1' } { fldrslt 'x' } }"},
      {"justification centre", B6::variable(0xD3, 5, std::string("\x02", 1)), "qc"},
      {"line spacing", B6::variable(0xD3, 0, std::string("\x02\0", 2)), "sl:-720"},
      {"a short variable code is dropped", std::string("\xD3\x05\x03\x00\x00", 5) + "ok", "'ok'"},
      {"tab codes", B6::variable(0xE0, 0, "") + B6::variable(0xE0, 8, "") + B6::variable(0xE0, 128, ""),
       "tarvextabrelease tab tab tarvexlineqr tab"},
  };
  for (const Row& r : rows) {
    const std::string out = wpfReadTokensOf(B6().body(r.body).bytes(), kWp6);
    EXPECT_EQ(out, std::string(kPrologue6) + " " + (r.expected.empty() ? "" : r.expected + " ") + kEpilogue6)
        << r.what;
  }
}

TEST(Wpf6Tokens, FontsColoursAndHeaders) {
  // Packets are named by their number counted from one: 1 is Arial, 2 Times, 3 the sub-document.
  // The fourth names packet 1 as its child and holds 0x0E10 = 3600 as its size, which is where
  // deff:1 comes from.
  const std::string out =
      wpfReadTokensOf(B6().packets({B6::font("Arial Bold"), B6::font("Times", 9), B6::subDocument("Head"),
                             B6::Packet{0x01, 0x25, std::string("\x10\x0E", 2), {1}}})
                   .body(B6::colour(255, 0, 0) + B6::colour(0, 0, 255) + B6::fontFace(2) + B6::colour(255, 0, 0) +
                         B6::header(0, 2, 3) + B6::header(3, 1, 3) + "Body")
                   .bytes(),
               kWp6);
  // The initial font: its child packet and its size, 3600 x 1440 x 0.000263888... cut
  // toward zero (the factor is a little below 19 / 72000, so 1367, not 1368).
  EXPECT_NE(out.find("tarvexfstw:240 ql deff:1 tarvexfstw:1367 { fonttbl"), std::string::npos) << out;
  // Font numbers are packet numbers, so the table starts at f:1. "Bold" is split off the name and
  // put in brackets as a text of its own. Family 65, the builder's default, gives fswiss and 9
  // gives froman.
  EXPECT_NE(out.find("{ fonttbl f:1 fswiss fcharset:0 'Arial' '(' ' Bold' ')' ';' f:2 froman fcharset:0 'Times' ';' }"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("{ colortbl ';' red:0 green:0 blue:255 ';' red:255 green:0 blue:0 ';' }"), std::string::npos)
      << out;
  // Colours are numbered as in the WordPerfect 5 reader: blue, the last new one, is 1 and red is
  // 2, for both of its uses. The font change between them leaves the colours alone.
  EXPECT_NE(out.find("cf:2 cf:1 f:2 cf:2"), std::string::npos) << out;
  // Header A, occurrence 2: only the left group; footer B, occurrence 1: only the right.
  EXPECT_NE(out.find("{ headerl pard ql plain 'Head' } { headerr }"), std::string::npos) << out;
  // The occurrence is read differently from WordPerfect 5, where 2 means the right group: here 1
  // is the right, 2 the left and 3 both.
  EXPECT_NE(out.find("{ footerl tarvexalt } { footerr tarvexalt pard ql plain 'Head' }"), std::string::npos) << out;
}

TEST(Wpf6Tokens, TableRowsAndCells) {
  std::string row;
  B::u16(row, 2);
  row += std::string("\0\0", 2);
  row += std::string("\x80\x06\x40\x00\x00", 5);  // header row, fixed height 64
  row += std::string("\x85\x02\x00\x00", 4);      // spanning two columns
  // All measures are turned into twips by 6 / 5 and cut. The offset 0x0010 = 16 gives trleft 19,
  // the width 0x0960 = 2400 gives 2880 and so cellx 19 + 2880 = 2899, and 0x0040 = 64 gives trgaph
  // 76 here and the row height 76 above.
  const std::string body = B6::variable(0xD4, 42, std::string("\0\x04\x10\x00", 4)) +
                           B6::variable(0xD4, 44, std::string("\0\x60\x09\x40\x00", 5)) +
                           B6::variable(0xD0, 11, row) + "A" + B6::variable(0xD0, 10, row) + "B" +
                           B6::variable(0xD0, 17, "");
  const std::string out = wpfReadTokensOf(B6().body(body).bytes(), kWp6);
  // The height is negative because it is fixed. Code D0/11 opens a row and D0/10 the next cell of
  // the same row, so no row stands between 'A' and 'B', and D0/17 ends both the row and the table.
  // Both codes carry the same row data, which is why trhdr and trrh appear before each cell.
  const std::string want = std::string(kPrologue6) +
                           " { trowd intbl:1 li:0 ri:0 trleft:19 trbrdrt brdrw:15 trbrdrl brdrw:15 trbrdrb brdrw:15"
                           " trbrdrr brdrw:15 trgaph:76 cellx:2899"
                           " trhdr:1 trrh:-76 { ql tarvexcellspan:2 'A'"
                           " cell } trhdr:1 trrh:-76 { ql tarvexcellspan:2 'B'"
                           " cell } row } intbl:0 " +
                           kEpilogue6;
  EXPECT_EQ(out, want);
  // A table left open is closed at the end.
  const std::string open = wpfReadTokensOf(B6().body(B6::variable(0xD4, 42, std::string(4, '\0')) + B6::variable(0xD0, 11, row) + "A").bytes(), kWp6);
  EXPECT_NE(open.find("'A' cell } row } sect sbknone }"), std::string::npos) << open;
}

TEST(Wpf6Tokens, AHeaderNamingItsOwnPacketEnds) {
  // The sub-document holds a header code that names the same packet.
  const std::string self = B6::header(0, 3, 1);
  const std::string out = wpfReadTokensOf(B6().packets({B6::subDocument("In" + self)}).body(self).bytes(), kWp6);
  // The inner header code must give nothing at all: 'In' is followed directly by the closing
  // brace. Expanding the packet again while it is being expanded would never end.
  EXPECT_NE(out.find("{ headerl pard ql plain 'In' } { headerr pard ql plain 'In' }"), std::string::npos) << out;
}

TEST(Wpf6Hostile, DamagedFilesEndCleanly) {
  const std::string good =
      B6().packets({B6::font("Arial Bold"), B6::subDocument("Head")}).body(B6::header(0, 3, 2) + "Body").bytes();
  auto patched = [](std::string b, size_t at, const std::string& with) {
    if (b.size() < at + with.size()) b.resize(at + with.size(), '\0');
    b.replace(at, with.size(), with);
    return b;
  };
  // The index header takes 14 bytes after the 16 of the prefix. Each entry is 14 bytes long too,
  // with the packet's size at + 6 and its offset at + 10. The number of entries lies at 2 in the
  // index header.
  const size_t entries = 16 + 14;
  B6::Packet blocks = B6::subDocument("x");
  std::string name(24, '\0');
  name += std::string(600, 'A');  // a name without its end
  struct Row {
    const char* what;
    std::string bytes;
  };
  const Row rows[] = {
      {"65535 index entries in a short file", patched(good, 16 + 2, std::string("\xFF\xFF", 2))},
      {"the index past the end", patched(good, 14, std::string("\xFF\xFF", 2))},
      {"a packet of 4 GB", patched(good, entries + 6, std::string("\xFF\xFF\xFF\xFF", 4))},
      {"a packet past the end", patched(good, entries + 10, std::string("\xFF\xFF\xFF\x7F", 4))},
      {"text blocks of 4 GB", patched(good, entries + 14 + 10, std::string("\xFF\xFF\xFF\xFF", 4))},
      {"a font name without its end", B6().packets({B6::Packet{0, 0x55, name}}).bytes()},
      {"a data length past the code",
       B6().body(std::string("\xD4\x18\x0A\x00\x00\xFF\xFF" "abc", 10) + "x").bytes()},
      {"a cut variable code", good + std::string("\xD4\x1A\x40\x00\x80\x05", 6)},
      {"a suppressed region never closed", good + std::string("\x8E", 1) + "rest"},
      {"F1/0 never closed", B6().body("a" + B6::fixed(0xF1, std::string(3, '\0')) + "b").bytes()},
      {"only the prefix", good.substr(0, 16)},
  };
  for (const Row& r : rows) {
    const std::string out = wpfReadTokensOf(r.bytes, kWp6);
    // Only the first word is compared, not the whole prologue, because the prologue of this
    // version depends on the packets: a default font or a font table that survived the damage
    // changes it.
    EXPECT_EQ(out.rfind("{ rtf:1", 0), 0u) << r.what;
    Stream* s = memoryStream(r.bytes);
    Wpf6Document* d = efl_Wpf6ReadDocument(s, EFL_BYTE_LIMIT);
    EXPECT_NE(d, nullptr) << r.what;
    efl_Wpf6FreeDocument(d);
    FLR_Close(s);
  }
}

// ---------------------------------------------------------------------------
// Documents checked by libwpd

struct WpfReadFixture {
  const char* name;
  std::string bytes;
  // Texts wpd2text prints ahead of the body (headers and footers), which
  // our tokens hold in their own groups.
  std::vector<std::string> ahead = {};
  // The engine turns the date marker into today's date, which wpd2text
  // does not print.
  bool dated = false;
  // Rows are filled by position, so the WordPerfect 6 ones must spell out the empty list and the
  // false in front of these two fields. Version and code have to be set together, since one picks
  // the generator for the token test and the other is what the dispatcher must report.
  const Version* version = &kWp5;
  int32_t code = EFC_WPF5;
};

std::vector<WpfReadFixture> wpfReadFixtures() {
  const std::string para = B::hardReturn();
  // Blanks in the WordPerfect 6 rows go through B6::text, because a raw 0x20 is the sharp s there.
  // The comment's text starts with an extra 'x' because the first code of a comment gives no
  // token.
  return {
      {"text", B().body("Hello World" + para + "Second line" + para).bytes()},
      {"tabs", B().body("a" + B::tab() + "b" + para + "c" + B::tab() + "d" + para).bytes()},
      {"attributes", B().body("plain " + B::attributeOn(12) + "bold" + B::attributeOff(12) + " " +
                              B::attributeOn(8) + "italic" + B::attributeOff(8) + " " + B::attributeOn(14) +
                              "under" + B::attributeOff(14) + para)
                         .bytes()},
      {"fonts", B().fonts({"Courier", "Helvetica"}).body(B::fontChange(3600, 1) + "Big text" + para).bytes()},
      {"colours", B().body(B::colour(255, 0, 0) + "red " + B::colour(0, 0, 255) + "blue" + para).bytes()},
      {"extended", B().body("Gr" + B::extended(63, 1) + "sse " + B::extended(26, 1) + para).bytes()},
      {"header and footer",
       B().body(B::headerFooter(0, 1, "Head") + B::headerFooter(2, 1, "Foot") + "Body" + para).bytes(),
       {"Head", "Foot"}},
      {"comment", B().body("Before " + B::comment("xNote") + "after" + para).bytes()},
      {"table", B().body("Before" + para + B::tableDefinition({2400, 3600}) + B::tableRow() + B::tableCell(0) + "A" +
                         B::tableCell(1) + "B" + B::tableRow() + B::tableCell(0) + "C" + B::tableCell(1) + "D" +
                         B::tableEnd() + "After" + para)
                    .bytes()},
      {"date", B().body("Today " + B::date("3 1, 4") + para).bytes(), {}, true},
      // WordPerfect 6
      {"6: text", B6().body(B6::text("Hello World") + B6::hardReturn() + B6::text("Second line")).bytes(), {}, false,
       &kWp6, EFC_WPF6},
      {"6: attributes",
       B6().body(B6::text("plain ") + B6::attributeOn(12) + "bold" + B6::attributeOff(12) + B6::text(" and ") +
                 B6::attributeOn(8) + "italic" + B6::attributeOff(8) + B6::hardReturn())
           .bytes(),
       {}, false, &kWp6, EFC_WPF6},
      {"6: fonts and colours",
       B6().packets({B6::font("Arial Bold"), B6::font("Times", 9)})
           .body(B6::fontFace(1) + B6::colour(255, 0, 0) + B6::text("red face") + B6::hardReturn())
           .bytes(),
       {}, false, &kWp6, EFC_WPF6},
      {"6: characters", B6().body(B6::text("Gr") + std::string("\x1B", 1) + B6::text("sse ") +
                                  std::string("\x02", 1) + B6::hardReturn())
                            .bytes(),
       {}, false, &kWp6, EFC_WPF6},
      {"6: header", B6().packets({B6::subDocument("Head")}).body(B6::header(0, 3, 1) + B6::text("Body")).bytes(), {},
       false, &kWp6, EFC_WPF6},
      {"6: tabs", B6().body("a" + B6::variable(0xE0, 8, "") + "b" + B6::hardReturn()).bytes(), {}, false, &kWp6,
       EFC_WPF6},
  };
}

// A file name for a fixture: its name's letters and digits.
std::string fileName(const WpfReadFixture& f) {
  std::string n;
  // Every other character becomes a dash, so "6: text" is written as "6--text.wpd" and does not
  // clash with "text.wpd". Names that differ only in punctuation would share a file. The cast is
  // needed because isalnum is undefined for negative char values.
  for (const char* p = f.name; *p != '\0'; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '-';
  return n + ".wpd";
}

TEST(WpfFiles, LibwpdReadsOurFixturesAndPrintsTheTextOfOurTokens) {
  TARVEX_REQUIRE_TOOL("/usr/bin/wpd2raw");
  TARVEX_REQUIRE_TOOL("/usr/bin/wpd2text");
  TempDir dir;
  for (const WpfReadFixture& f : wpfReadFixtures()) {
    const std::string path = dir / fileName(f);
    ASSERT_TRUE(writeFile(path, f.bytes));
    const ToolResult raw = runTool({"/usr/bin/wpd2raw", path});
    // This checks the builder and not our reader: a fixture that libwpd cannot parse would make
    // the comparison of the texts below worthless.
    EXPECT_EQ(raw.status, 0) << f.name << ": " << raw.out;
    const ToolResult text = runTool({"/usr/bin/wpd2text", path});
    ASSERT_EQ(text.status, 0) << f.name;
    std::string printed = wpfReadCollapse(text.out);
    for (const std::string& a : f.ahead) {
      ASSERT_EQ(printed.rfind(a, 0), 0u) << f.name << ": " << printed;
      // The second collapse removes the blank left behind by the cut, so that the next text again
      // stands at position 0: "Head Foot Body" becomes "Foot Body" and then "Body". The texts in
      // ahead must be listed in the order they are printed.
      printed = wpfReadCollapse(printed.substr(a.size()));
    }
    EXPECT_EQ(wpfReadCollapse(wpfReadPlainText(f.bytes, *f.version)), printed) << f.name;
  }
}

// Through the dispatcher with the real engine: one formatted-text element
// with format code 7 and the text wpd2text prints. The element's making is
// watched (the engine's own function is called) to take the text of the
// document the engine built.
std::string gBuiltText;
ElementRecord* watchedCreate(const FileRecord* record, TokenSource* source) {
  // The text is cleared first, so a call without a source leaves an empty string and not the text
  // of the previous fixture.
  gBuiltText.clear();
  if (source != nullptr) {
    void* root = etx_SrcRoot(source);
    // The first call only asks for the length, the second fills a buffer with one byte more for
    // the terminator, which the last resize cuts off: for 11 characters the buffer has 12 bytes.
    // The max keeps a negative result from turning into a huge size.
    const int32_t n = etx_GatherText(root, nullptr, 0);
    gBuiltText.assign(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
    etx_GatherText(root, gBuiltText.data(), n + 1);
    gBuiltText.resize(static_cast<size_t>(std::max(n, 0)));
  }
  // The engine's own function still makes the element, so the test sees the real result and the
  // hook merely listens.
  return ETX_FtxtCreateEGF(record, source);
}

class WpfRead : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    // The braces zero all other hooks, so only the making of the formatted-text element is
    // replaced. The hooks go in after the base class is set up and come out before it is torn
    // down, so later tests do not run through watchedCreate.
    EflOfficeHooks hooks{};
    hooks.ftxtCreateEGF = watchedCreate;
    efl_SetOfficeHooks(&hooks);
  }
  void TearDown() override {
    efl_SetOfficeHooks(nullptr);
    ImportTest::TearDown();
  }
};

TEST_F(WpfRead, EachFixtureBecomesOneFormattedTextElement) {
  TARVEX_REQUIRE_TOOL("/usr/bin/wpd2text");
  for (const WpfReadFixture& f : wpfReadFixtures()) {
    const std::string name = fileName(f);
    ASSERT_TRUE(writeFile(dir_ / name, f.bytes));
    ElsData* layer = newLayer(DOC_LAYER_EDIT, name.c_str());
    ASSERT_NE(layer, nullptr);
    Stream* s = openRead(name);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(EFL_ReadFile(layer, s, nullptr, nullptr), 0) << f.name;
    FLR_Close(s);
    EXPECT_EQ(desc(layer)->formatCode1, f.code) << f.name;
    EXPECT_EQ(desc(layer)->formatCode2, f.code) << f.name;
    const auto elements = children(desc(layer)->root);
    // This has to be an ASSERT, as the next line reads the first element.
    ASSERT_EQ(elements.size(), 1u) << f.name;
    ASSERT_EQ(elements[0]->type, 26) << f.name;
    const std::string ours = gBuiltText;
    std::string printed = wpfReadCollapse(runTool({"/usr/bin/wpd2text", dir_ / name}).out);
    for (const std::string& a : f.ahead)
      if (printed.rfind(a, 0) == 0) printed = wpfReadCollapse(printed.substr(a.size()));
    if (f.dated) {
      // The date changes from day to day, so it is not compared. The text must begin with what
      // wpd2text prints and a blank, and be more than four characters longer: after "Today" that
      // means the blank and at least four characters of date.
      EXPECT_EQ(wpfReadCollapse(ours).rfind(printed + " ", 0), 0u) << f.name << ": " << ours;
      EXPECT_GT(wpfReadCollapse(ours).size(), printed.size() + 4) << f.name << ": " << ours;
    } else {
      EXPECT_EQ(wpfReadCollapse(ours), printed) << f.name;
    }
  }
}

}  // namespace
}  // namespace tarvex::test
