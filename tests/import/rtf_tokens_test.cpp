// The control-word table and the RTF tokenizer: keyword lookup, token
// records, golden token lists of hand-written RTF, batches at the buffer
// boundary, \bin data, cut and hostile input, the probe, and the files of the
// corpus checked against unrtf's text.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "import_fixture.h"
#include "office_tokens.h"

namespace tarvex::test {
namespace {

// A source reading the bytes from a memory stream of their own (the source
// keeps what it needs of the stream).
RtfSource* openRtf(const std::string& rtf, int32_t limit = EFL_BYTE_LIMIT) {
  Stream* s = memoryStream(rtf);
  // The result can be null, for instance when the limit cuts the input before its first word is
  // whole, so callers test it before they read. Whoever gets a source also ends it, with
  // efl_RtfSrcDestroy or with a read that passes null tokens.
  RtfSource* src = efl_RtfSrcCreate(s, nullptr, limit);
  FLR_Close(s);
  return src;
}

class RtfTokens : public ImportTest {};

// ---- the table ----

TEST_F(RtfTokens, FixedIdsAndLookup) {
  // The numbers are written out so that a shift of the table shows up here. Lookup ignores case
  // (par, PAR and Par all give 394), and 704 is the answer for whatever has no record: an empty
  // keyword, one of 28 letters, or a real word with a digit or a blank still attached, as in "b0"
  // and "par ".
  struct Case {
    const char* keyword;
    uint32_t id;
  } cases[] = {{"ab", 0},           {"par", 394},  {"PAR", 394},       {"Par", 394},
               {"tab", 565},        {"tarvexabstabs", 566},            {"tarvexxlargef", 631},
               {"tb", 632},         {"zwnj", 690}, {"ZWNJ", 690},      {"", 704},
               {"zz", 704},         {"rtf", CW_rtf},                   {"tarvexclforcedspread", CW_tarvexclforcedspread},
               {"abcdefghijklmnopqrstuvwxyzab", 704}, {"b0", 704}, {"par ", 704}};
  for (const Case& c : cases) {
    const ControlWord* r = efl_RtfFindControlWord(c.keyword, static_cast<int32_t>(std::strlen(c.keyword)));
    ASSERT_NE(r, nullptr) << c.keyword;
    EXPECT_EQ(r->id, c.id) << c.keyword;
    // The same pointer is expected from both calls: a lookup hands out the table's own record, so
    // records can be compared by address.
    EXPECT_EQ(r, efl_RtfGetControlWord(c.id)) << c.keyword;
  }
  // A keyword given by its length, not its NUL.
  EXPECT_EQ(efl_RtfFindControlWord("parx", 3)->id, 394u);
  // A negative length finds nothing; it does not mean "measure up to the NUL".
  EXPECT_EQ(efl_RtfFindControlWord("par", -1)->id, 704u);
  // Byte order: the digit 9 sorts after the digit 1.
  EXPECT_EQ(efl_RtfFindControlWord("tarvexftacad9", 13)->id, CW_tarvexftacad9);
  // The digits are compared as characters, so tarvexftacad13 stands before tarvexftacad9 and has
  // the smaller id.
  EXPECT_GT(CW_tarvexftacad9, CW_tarvexftacad13);
}

TEST_F(RtfTokens, EveryRecordIsItsOwnIdInOrder) {
  // The keyword records fill ids 0 to CW_KEYWORD_COUNT - 1; the symbols, group tokens and unknown
  // words checked further down have ids outside that range.
  for (uint32_t id = 0; id < CW_KEYWORD_COUNT; ++id) {
    const ControlWord* r = efl_RtfGetControlWord(id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->id, id);
    // Looking a record's own keyword up must lead back to that record. This fails when a keyword
    // is out of the lookup's reach or when a second record answers to the same word.
    EXPECT_EQ(efl_RtfFindControlWord(r->keyword, static_cast<int32_t>(std::strlen(r->keyword))), r) << r->keyword;
    // A strictly rising strcmp order rules out duplicates as well as misplaced words. Id 0 has no
    // predecessor to compare with.
    if (id > 0) {
      EXPECT_LT(std::strcmp(efl_RtfGetControlWord(id - 1)->keyword, r->keyword), 0) << r->keyword;
    }
    EXPECT_LE(std::strlen(r->keyword), size_t{CW_KEYWORD_MAX});
  }
  // This record's id field reads 0, which is also the id of the keyword "ab", so the id alone does
  // not tell the two apart; the empty keyword and the kind 0 do.
  const ControlWord* empty = efl_RtfGetControlWord(CW_EMPTY);
  EXPECT_EQ(empty->kind, 0u);
  EXPECT_EQ(empty->id, 0u);
  EXPECT_EQ(empty->keyword[0], '\0');
  // The position in this string is the offset from CW_SYM_BAR: '*' is at index 5, so its id is
  // CW_SYM_BAR + 5. Reordering either the ids or the string breaks the match.
  const char symbols[] = "|_~-:*{}\\'";
  for (uint32_t i = 0; i < 10; ++i) {
    const ControlWord* r = efl_RtfGetControlWord(CW_SYM_BAR + i);
    EXPECT_EQ(r->id, CW_SYM_BAR + i);
    EXPECT_EQ(r->kind, uint32_t{CWK_SYMBOL});
    EXPECT_EQ(r->keyword[0], symbols[i]);
  }
  // These ids stand for tokens that are not control words, from the group brace to text, so their
  // records have an id but no keyword to print or look up.
  for (uint32_t id = CW_GROUP_OPEN; id <= CW_TEXT; ++id) {
    EXPECT_EQ(efl_RtfGetControlWord(id)->id, id);
    EXPECT_EQ(efl_RtfGetControlWord(id)->keyword[0], '\0');
  }
  EXPECT_EQ(efl_RtfGetControlWord(CW_UNKNOWN_DEST)->kind, uint32_t{CWK_DESTINATION});
  EXPECT_EQ(efl_RtfGetControlWord(CW_UNKNOWN_DEST)->destination, 1u);
  // CW_COUNT is one past the last record, and asking for it gives null instead of reading beyond
  // the table.
  EXPECT_EQ(efl_RtfGetControlWord(CW_COUNT), nullptr);
}

TEST_F(RtfTokens, RecordFieldsOfSampleWords) {
  // The kinds are plain numbers here so that a renumbering is noticed. defaultParameter is the
  // value a word gets when no digits follow it: GoldenLists shows \cpg arriving as cpg:819 and
  // \dplinew as dplinew:15. For emspace and enspace the field holds a letter instead, and the
  // golden lists show those words without a parameter.
  struct Case {
    const char* keyword;
    uint32_t kind, property, destination;
    uint16_t defaultParameter;
  } cases[] = {{"b", 4, 40, 0, 1},        {"cpg", 4, 277, 0, 819},    {"pgny", 4, 449, 0, 720},
               {"dplinew", 4, 310, 0, 15}, {"qc", 3, 441, 0, 0},      {"tarvexqa", 3, 441, 0, 0},
               {"fonttbl", 5, 0, 0, 0},    {"footnote", 5, 0, 1, 0},  {"atnref", 6, 18, 1, 0},
               {"pnseclvl", 6, 485, 1, 0}, {"bin", 7, 0, 0, 0},       {"par", 1, 0, 0, 0},
               {"emspace", 2, 0, 0, 'm'},  {"enspace", 2, 0, 0, 'n'}, {"xef", 4, 611, 0, 0},
               {"pnprev", 4, 481, 0, 1}};
  for (const Case& c : cases) {
    const ControlWord* r = efl_RtfFindControlWord(c.keyword, static_cast<int32_t>(std::strlen(c.keyword)));
    EXPECT_EQ(r->kind, c.kind) << c.keyword;
    EXPECT_EQ(r->property, c.property) << c.keyword;
    EXPECT_EQ(r->destination, c.destination) << c.keyword;
    EXPECT_EQ(r->defaultParameter, c.defaultParameter) << c.keyword;
  }
}

// The size part is four bytes used in two ways: a 16-bit length beside a 16-bit parameter for
// words and text, or one 32-bit count, which \bin needs for lengths such as 2147483647. The
// token's id tells which view is valid; writing one overwrites the other.
TEST_F(RtfTokens, TokenRecordOnSixtyFourBits) {
  Token t{};
  EXPECT_EQ(sizeof t.record, sizeof(void*));
  EXPECT_EQ(sizeof t.text, sizeof(void*));
  EXPECT_EQ(sizeof t.size, 4u);
  EXPECT_EQ(sizeof t.size.word, sizeof t.size.count);
  t.size.count = 3;
  EXPECT_EQ(t.size.count, 3u);
}

// ---- golden token lists ----

struct TokenCase {
  // Some inputs hold NUL bytes, at which a C string would end, so the input is a std::string.
  std::string rtf;
  // The notation of render(): a word with its parameter after a colon, text in quotes, #id for a
  // word without a keyword, bin=count followed by data(n) for the bytes delivered.
  const char* tokens;
};

// Some rules behind the lists: a blank after a control word belongs to the word; letters after the
// digits are swallowed, so \fs24x leaves no x; a backslash before a line end is a par, with \r\n
// giving just one, while a bare line end merely splits the text. An unknown word gives #704, but
// #705 right after \*. Parameters keep their low 16 bits: 70000 - 65536 = 4464. The eleven-digit
// number is first held at 0x7FFFFFFF, whose low half reads -1; plain wrapping would give -6145.
TEST_F(RtfTokens, GoldenLists) {
  // Built by count, because a literal "\0" would be taken as a C string and come out empty.
  const std::string nul(1, '\0');
  const TokenCase cases[] = {
      {"{\\rtf1\\ansi Hello}", "{ rtf:1 ansi 'Hello' }"},
      {"{\\rtf1 \\b x\\b0 y\\fs-5 z\\f w}", "{ rtf:1 b:1 'x' b:0 'y' fs:-5 'z' f:0 'w' }"},
      {"{\\rtf1\\PAR\\Par\\pAr}", "{ rtf:1 par par par }"},
      {"{\\RTF1 x}", "{ rtf:1 'x' }"},
      {"{\\rtf1\\fs24x y}", "{ rtf:1 fs:24 'y' }"},
      {"{\\rtf1\\tarvexftacad10 a}", "{ rtf:1 #704:10 'a' }"},
      {"{\\rtf1 a\\\nb\\\r\nc}", "{ rtf:1 'a' par 'b' par 'c' }"},
      {"{\\rtf1 a\nb\rc\r\n}", "{ rtf:1 'a' 'b' 'c' }"},
      {"{\\rtf1 \\'e9\\'zz\\'E9\\'4a}", "{ rtf:1 '\\xE9' '\\x00' '\\xE9' 'J' }"},
      {"{\\rtf1 a\tb}", "{ rtf:1 'a' tab 'b' }"},
      {"{\\rtf1 a" + nul + "b}", "{ rtf:1 'a' #704 'b' }"},
      {"{\\rtf1{\\*\\unknownword text}}", "{ rtf:1 { \\* #705 'text' } }"},
      {"{\\rtf1{\\*\\fonttbl x}}", "{ rtf:1 { \\* fonttbl 'x' } }"},
      {"{\\rtf1\\*\\*\\foo}", "{ rtf:1 \\* \\* #705 }"},
      {"{\\rtf1\\*x}", "{ rtf:1 \\* 'x' }"},
      {"{\\rtf1\\~\\_\\-\\:\\|\\{\\}\\\\}", "{ rtf:1 \\~ \\_ \\- \\: \\| \\{ \\} \\\\ }"},
      {"{\\rtf1\\ x\\!y}", "{ rtf:1 #704 'x' #704 '!y' }"},
      {"{\\rtf1\\emspace\\enspace\\emspace3}", "{ rtf:1 emspace enspace emspace:3 }"},
      {"{\\rtf1\\cpg\\pgnx\\dplinew\\par5}", "{ rtf:1 cpg:819 pgnx:720 dplinew:15 par:5 }"},
      {"{\\rtf1\\fs70000\\fs-40000\\fs99999999999}", "{ rtf:1 fs:4464 fs:25536 fs:-1 }"},
      {"{\\rtf1\\abcdefghijklmnopqrstuvwxyzab x}", "{ rtf:1 #704 'x' }"},
      {"{\\rtf1\\bin3 a{b}", "{ rtf:1 bin=3 data(3) }"},
      {"{\\rtf1\\bin3 a{b}}", "{ rtf:1 bin=3 data(3) } }"},
      {"{\\rtf1\\bin0 x}", "{ rtf:1 bin=0 'x' }"},
      {"{\\rtf1\\bin 12}", "{ rtf:1 bin=0 '12' }"},
      {"{\\rtf1\\bin2147483647 abc", "{ rtf:1 bin=2147483647 data(3)"},
      {"{\\rtf1\\bin4 \r\n\\}x}", "{ rtf:1 bin=4 data(4) 'x' }"},
      {"{\\rtf1 caf\xC3\xA9\x01~}", "{ rtf:1 'caf\\xC3\\xA9\\x01~' }"},
      // Cut by the end of the file: never delivered, and the document ends.
      {"{\\rtf1 a\\b", "{ rtf:1 'a'"},
      {"{\\rtf1 a\\'e", "{ rtf:1 'a'"},
      {"{\\rtf1 a\\'", "{ rtf:1 'a'"},
      {"{\\rtf1 a\\", "{ rtf:1 'a'"},
      {"{\\rtf1 a\\b" + nul + "c}", "{ rtf:1 'a'"},
      {"{\\rtf1 a\\'4" + nul + "c}", "{ rtf:1 'a'"},
  };
  // The bytes after \bin are counted, not parsed: in "\bin4 \r\n\}x" the four bytes are the line
  // end, the backslash and the brace, and text resumes at x. A NUL within text is an unknown word,
  // but a NUL inside a control word ends the document, as the last two cases show.
  for (const TokenCase& c : cases) EXPECT_EQ(rtfTokens(c.rtf), c.tokens) << c.rtf;
}

TEST_F(RtfTokens, ControlWordsPointIntoTheReadBuffer) {
  RtfSource* src = openRtf("{\\rtf1\\fs24x y}");
  ASSERT_NE(src, nullptr);
  Token* t = nullptr;
  int16_t n = 0;
  ASSERT_EQ(efl_RtfSrcReadTokens(src, &t, &n), 0);
  // The five tokens are the opening brace, rtf, fs, the text y and the closing brace.
  ASSERT_EQ(n, 5);
  EXPECT_EQ(std::string(t[1].text, 3), "rtf");
  EXPECT_EQ(t[1].size.word.length, 3);
  // The text pointer starts at the keyword's letters and is not terminated there. The length
  // counts the keyword alone: 2 for fs, leaving out the digits and the swallowed x that follow in
  // the buffer.
  EXPECT_EQ(std::string(t[2].text, 5), "fs24x");
  EXPECT_EQ(t[2].size.word.length, 2);
  EXPECT_EQ(t[2].size.word.parameter, 24);
  // n works in both directions: on entry it says how many tokens of the last batch the reader
  // keeps, on return how many there are. Zero means that all were used.
  n = 0;
  EXPECT_EQ(efl_RtfSrcReadTokens(src, &t, &n), -1);
  EXPECT_EQ(efl_RtfSrcReadTokens(src, &t, &n), -1);  // and stays ended
  // Null tokens destroy the source.
  EXPECT_EQ(efl_RtfSrcReadTokens(src, nullptr, &n), 0);
}

TEST_F(RtfTokens, ProbeAndSourceCreation) {
  // The word rtf has to follow the first brace directly, in upper or lower case and with or
  // without a number. Line ends may come before the brace, 12 of them but not 19; a blank may not.
  // "{\rtf" fails because the word is cut by the end of the input.
  const struct {
    std::string bytes;
    int32_t rtf;
  } cases[] = {{"{\\rtf1}", 1},          {"\n\n\r\n{\\rtf1\\ansi}", 1}, {"{\\rtf}", 1},
               {"{\\RtF1 x}", 1},        {" {\\rtf1}", 0},              {"{ \\rtf1}", 0},
               {"", 0},                  {"{\\rtf", 0},                 {"{\\ansi\\rtf1}", 0},
               {"\\rtf1", 0},            {"{{\\rtf1}", 0},              {std::string(19, '\n') + "{\\rtf1}", 0},
               {std::string(12, '\n') + "{\\rtf1}", 1}, {"{\\*\\rtf1}", 0}};
  for (const auto& c : cases) {
    Stream* s = memoryStream(c.bytes);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(efl_IsRTFFile(s), c.rtf) << c.bytes;
    FLR_Close(s);
  }
  // A source begins where the stream stands.
  Stream* s = memoryStream("xyz{\\rtf1 a}");
  // Reading from the start of the stream would meet "xyz" first, so the token list below is right
  // only if the source honours the position.
  ASSERT_EQ(FLR_Seek(s, 3, FLR_SEEK_SET), 3);
  RtfSource* src = efl_RtfSrcCreate(s, nullptr, EFL_BYTE_LIMIT);
  FLR_Close(s);
  ASSERT_NE(src, nullptr);
  EXPECT_EQ(drain(src, efl_RtfSrcReadTokens), std::vector<std::string>{"{ rtf:1 'a' }"});
  efl_RtfSrcDestroy(src);
}

// ---- batches ----

TEST_F(RtfTokens, LongTextArrivesInRunsCutAtTheBuffers) {
  // The prefix "{\rtf1 " takes 7 bytes, so a buffer of 8000 bytes leaves room for 7993 letters in
  // the first batch. The second batch is a full 8000, and 20000 - 7993 - 8000 = 4007 remain for
  // the third.
  std::vector<std::string> batches;
  rtfTokens("{\\rtf1 " + std::string(20000, 'x') + "}", &batches);
  ASSERT_EQ(batches.size(), 3u);
  EXPECT_EQ(batches[0], "{ rtf:1 '" + std::string(7993, 'x') + "'");
  EXPECT_EQ(batches[1], "'" + std::string(8000, 'x') + "'");
  EXPECT_EQ(batches[2], "'" + std::string(4007, 'x') + "' }");
}

TEST_F(RtfTokens, ControlCutByTheBufferArrivesWholeInTheNextBatch) {
  const struct {
    std::string control;
    const char* first;
  } cases[] = {{"\\fs24 ", "fs:24"}, {"\\'e9", "'\\xE9'"}, {"\\par ", "par"}, {"\\\\", "\\\\"}};
  for (const auto& c : cases) {
    // at is the offset of the control's backslash, set on each of the last four bytes of the
    // buffer. The 7 taken off below is the length of the RTF prefix, so that head is exactly at
    // bytes long.
    for (size_t at = 7996; at < 8000; ++at) {
      const std::string head = "{\\rtf1 " + std::string(at - 7, 'x');
      std::vector<std::string> batches;
      rtfTokens(head + c.control + "y}", &batches);
      // A two-byte control is cut at offset 7999 alone, while the six bytes of "\fs24 " are cut at
      // all four offsets; pairs that still fit prove nothing here.
      if (at + c.control.size() <= EFL_RTF_BUFFER) continue;  // whole in the first buffer
      ASSERT_GE(batches.size(), 2u) << c.control << at;
      // Just the beginning is compared, since the letter y and the closing brace follow in the
      // same batch.
      EXPECT_EQ(batches[1].substr(0, std::strlen(c.first)), c.first) << c.control << " at " << at;
    }
  }
}

TEST_F(RtfTokens, BinaryDataAcrossTheBuffer) {
  // Closing braces as data: if a single one were parsed after the refill, the group would end and
  // the second batch would look different.
  const std::string data(100, '}');
  std::vector<std::string> batches;
  // The head is 7950 bytes and "\bin100 " takes 8, so the data starts at 7958. That leaves 42
  // bytes for the first buffer and 58 for the second, and the count of what is still due has to
  // survive the refill.
  const std::string head = "{\\rtf1 " + std::string(7950 - 7, 'x');
  rtfTokens(head + "\\bin100 " + data + "z}", &batches);
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[0], "{ rtf:1 '" + std::string(7943, 'x') + "' bin=100 data(42)");
  EXPECT_EQ(batches[1], "data(58) 'z' }");
}

TEST_F(RtfTokens, BatchesHoldAtMost2002Tokens) {
  // Each unit packs more than 2002 tokens into 8000 bytes, so the token limit ends the batch
  // before the buffer does. The densest mixed one, "\*\bin1 x", gives three tokens for nine bytes,
  // about 2660 in a buffer. A batch may pass EFL_RTF_BATCH by two, and code that sizes a token
  // array has to allow for that.
  const struct {
    std::string unit;
  } cases[] = {{"\\*"}, {"{"}, {"\\bin1 x"}, {"\\*\\bin1 x"}, {"\\*\\zz"}};
  for (const auto& c : cases) {
    std::string rtf = "{\\rtf1 ";
    while (rtf.size() < 30000) rtf += c.unit;
    RtfSource* src = openRtf(rtf);
    ASSERT_NE(src, nullptr) << c.unit;
    Token* t = nullptr;
    int16_t n = 0;
    int batches = 0;
    while (efl_RtfSrcReadTokens(src, &t, &n) == 0) {
      EXPECT_GE(n, 1);
      EXPECT_LE(n, EFL_RTF_BATCH + 2) << c.unit;
      n = 0;
      // Stops the test if the source keeps answering 0 without ever reaching its end.
      ASSERT_LT(++batches, 1000);
    }
    EXPECT_GT(batches, 1) << c.unit;
    efl_RtfSrcDestroy(src);
  }
}

// Short inputs whose every byte is a token, read whole or under a byte
// limit: a limited source gives the tokens of the input cut at the limit.
TEST_F(RtfTokens, ShortInputsOfOneByteTokensUnderByteLimits) {
  const std::string inputs[] = {"{\\rtf1}", "{\\rtf1{{{}}}\t}", "{\\rtf1\n\n{}{}{}{}\t\t\t}", "{\\rtf1 a\\'e9\\bin3 }}}b}"};
  for (const std::string& in : inputs) {
    // The limits run from one byte to one more than the input, so the last two leave the input
    // whole.
    for (int32_t limit = 1; limit <= static_cast<int32_t>(in.size()) + 1; ++limit) {
      const std::string cut = in.substr(0, static_cast<size_t>(limit));
      RtfSource* src = openRtf(in, limit);
      const std::string whole = rtfTokens(cut);
      if (src == nullptr) {
        // Where the limited source is refused, the cut input has to be refused too, which
        // rtfTokens reports as "none".
        EXPECT_EQ(whole, "none") << in << " limit " << limit;
        continue;
      }
      std::string got;
      // Batches are joined with a bar, so the comparison also covers where the batches end, not
      // just the tokens.
      for (const std::string& b : drain(src, efl_RtfSrcReadTokens)) got += (got.empty() ? "" : " | ") + b;
      efl_RtfSrcDestroy(src);
      EXPECT_EQ(got, whole) << in << " limit " << limit;
    }
  }
}

// Tokens the reader keeps from a batch come back first in the next one.
TEST_F(RtfTokens, KeptTokensOfAShortInputComeBack) {
  RtfSource* src = openRtf("{\\rtf1{}}");
  ASSERT_NE(src, nullptr);
  Token* t = nullptr;
  int16_t n = 0;
  ASSERT_EQ(efl_RtfSrcReadTokens(src, &t, &n), 0);
  ASSERT_EQ(n, 5);
  uint32_t binaryLeft = 0;
  // Rendered before the next read, because the tokens point into memory that the source uses
  // again.
  const std::string first = render(t, 3, binaryLeft);
  EXPECT_EQ(first, "{ rtf:1 {");
  // The first three tokens of the array are the ones kept. The call then answers 0 with just those
  // three, although the input is used up: the end is not reported while kept tokens are waiting.
  n = 3;
  ASSERT_EQ(efl_RtfSrcReadTokens(src, &t, &n), 0);
  ASSERT_EQ(n, 3);
  EXPECT_EQ(render(t, n, binaryLeft), first);
  efl_RtfSrcDestroy(src);
}

TEST_F(RtfTokens, HostileFilesEndInBoundedTime) {
  const std::string prefix = "{\\rtf1 ";
  std::string junk;
  // 7919 is odd, so the low byte runs through all 256 values before it repeats, and the products
  // stay within an int. The same bytes come out on each run.
  for (int i = 0; i < 100000; ++i) junk.push_back(static_cast<char>((i * 7919 + 13) & 0xFF));
  const std::string cases[] = {prefix + std::string(100000, '\0'), prefix + junk,
                               prefix + std::string(1 << 20, 'a'), prefix + "\\" + std::string(20000, 'a'),
                               prefix + std::string(20000, '\\'), prefix + "\\bin2147483647 " + junk};
  for (const std::string& c : cases) {
    std::vector<std::string> batches;
    rtfTokens(c, &batches);
    // The tokens themselves are not checked, just that reading ends in a modest number of batches.
    // A megabyte of letters takes about 130 buffers of 8000 bytes; a source that advanced a few
    // bytes at a time would go far beyond the bound.
    EXPECT_LT(batches.size(), 2000u);
  }
}

TEST_F(RtfTokens, TemporaryFileDeletedWithTheSource) {
  for (const std::string bytes : {"{\\rtf1 a}", "not rtf"}) {
    const std::string path = dir_ / "temp.rtf";
    ASSERT_TRUE(writeFile(path, bytes));
    FileSpec spec{};
    FLR_SplitPath(path.c_str(), spec.directory, spec.name);
    // The name only: the stream is a copy in memory (an open file is not deleted).
    Stream* s = memoryStream(bytes);
    FileSpec copy = spec;
    RtfSource* src = efl_RtfSrcCreate(s, &copy, EFL_BYTE_LIMIT);
    std::memset(&copy, 0, sizeof copy);  // the source keeps its own copy of the name
    FLR_Close(s);
    // "not rtf" is refused and gives no source, and the file must be gone all the same: the name
    // passed in hands the file over even when creation fails. With a source, the file stays until
    // the source is destroyed.
    if (src != nullptr) {
      EXPECT_TRUE(std::filesystem::exists(path));
      EXPECT_EQ(drain(src, efl_RtfSrcReadTokens).size(), 1u);
      efl_RtfSrcDestroy(src);
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << bytes;
  }
}

// ---- files of other programs ----

std::string rtfTokensCorpusDir() { return tarvex::test::corpusRoot() + "/rtfjs-rtf-wmf/rtf"; }

// The whole file's tokens from its first brace (a file that begins with a
// blank is no RTF to the probe).
std::vector<Token> allTokens(const std::string& bytes, std::vector<std::string>* texts, int* depthAtEnd) {
  std::vector<Token> out;
  // The bytes must contain a brace, because substr throws when find answers npos.
  RtfSource* src = openRtf(bytes.substr(bytes.find('{')));
  // depthAtEnd is left as it was when no source is made, so callers set it beforehand.
  if (src == nullptr) return out;
  Token* t = nullptr;
  int16_t n = 0;
  int depth = 0;
  while (efl_RtfSrcReadTokens(src, &t, &n) == 0) {
    for (int i = 0; i < n; ++i) {
      // The copied token still points at the source's memory, which is reused by the next read and
      // given up at the end. Callers may use the ids afterwards but take the text from texts,
      // which has one entry for each token, empty where the token is not text.
      out.push_back(t[i]);
      if (t[i].id == CW_GROUP_OPEN) ++depth;
      if (t[i].id == CW_GROUP_CLOSE) --depth;
      if (texts != nullptr) texts->push_back(t[i].id == CW_TEXT ? std::string(t[i].text, t[i].size.word.length) : "");
    }
    n = 0;
  }
  efl_RtfSrcDestroy(src);
  *depthAtEnd = depth;
  return out;
}

TEST_F(RtfTokens, CorpusFilesTokenizeToTheEnd) {
  if (!std::filesystem::is_directory(rtfTokensCorpusDir())) GTEST_SKIP() << "corpus absent";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(rtfTokensCorpusDir())) {
    const std::string bytes = readFile(entry.path().string());
    // Starts at -1 so that a file which gave no source cannot pass for a balanced one.
    int depth = -1;
    std::vector<Token> tokens = allTokens(bytes, nullptr, &depth);
    // NUL bytes after the document come as unknown words.
    while (!tokens.empty() && tokens.back().id == CW_UNKNOWN) tokens.pop_back();
    ASSERT_FALSE(tokens.empty()) << entry.path();
    EXPECT_EQ(tokens.back().id, uint32_t{CW_GROUP_CLOSE}) << entry.path();
    EXPECT_EQ(depth, 0) << entry.path();
    ++files;
  }
  // Pins the number of corpus files; an empty directory would otherwise pass without checking
  // anything.
  EXPECT_EQ(files, 14);
}

// Windows-1252 bytes 0x80-0x9F as Unicode code points (0: undefined).
const uint16_t kCp1252High[32] = {0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
                                  0x2039, 0x0152, 0, 0x017D, 0, 0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
                                  0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

// Writes one, two or three bytes, which is enough for code points up to 0xFFFF; the callers pass
// bytes and 16-bit table entries. 0x20AC becomes E2 82 AC, and 0xE9 becomes C3 A9.
void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// The text outside destinations, a line end for each \par and \line.
std::string bodyText(const std::string& bytes) {
  std::vector<std::string> texts;
  int depth = 0;
  const std::vector<Token> tokens = allTokens(bytes, &texts, &depth);
  // One flag for each open group, plus a bottom entry for what lies outside them, so that back()
  // is valid from the first token on.
  std::vector<bool> skipping{false};
  std::string out;
  bool groupStart = false;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    if (t.id == CW_GROUP_OPEN) {
      // A group inherits its parent's flag, so everything nested in a skipped destination is
      // skipped too, and closing the group brings the parent's state back.
      skipping.push_back(skipping.back());
      groupStart = true;
      continue;
    }
    const bool first = groupStart;
    groupStart = false;
    if (t.id == CW_GROUP_CLOSE) {
      // The bottom entry is never popped, so a surplus closing brace cannot empty the stack.
      if (skipping.size() > 1) skipping.pop_back();
      continue;
    }
    // A destination counts only as the first token of its group; \* in that place skips the group
    // whatever word comes next.
    if (first && (t.id == CW_SYM_STAR || t.id == CW_fonttbl || t.id == CW_colortbl || t.id == CW_stylesheet ||
                  t.id == CW_info || t.id == CW_pict)) {
      skipping.back() = true;
    }
    if (skipping.back()) continue;
    if (t.id == CW_par || t.id == CW_line) out += '\n';
    if (t.id == CW_tab) out += '\t';
    if (t.id != CW_TEXT) continue;
    // Taken as unsigned so that bytes from 0x80 up do not turn into negative table indexes. Bytes
    // outside 0x80-0x9F have the same number in Windows-1252 and Unicode.
    for (unsigned char c : texts[i]) {
      if (c >= 0x80 && c < 0xA0) appendUtf8(out, kCp1252High[c - 0x80]);
      else appendUtf8(out, c);
    }
  }
  return out;
}

// Runs of white space as one blank, none at the ends.
std::string squeeze(const std::string& s) {
  std::string out;
  bool blank = false;
  for (char c : s) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      blank = true;
      continue;
    }
    // The blank is written just before the next visible character, so blanks at the end are
    // dropped, and the test on out drops those at the start: "  a \n b " becomes "a b".
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

TEST_F(RtfTokens, BodyTextMatchesUnrtf) {
  if (!std::filesystem::is_directory(rtfTokensCorpusDir())) GTEST_SKIP() << "corpus absent";
  TARVEX_REQUIRE_TOOL("unrtf");
  for (const char* name : {"colors.rtf", "implicit-par.rtf", "paragraph-properties.rtf", "superscript-subscript.rtf"}) {
    const std::string path = rtfTokensCorpusDir() + "/" + name;
    // A word runs on through letters after its digits ("\\highlight0Normal"
    // is one word here); unrtf reads the file with those letters taken out.
    const std::string bytes = readFile(path);
    // The first group keeps the word and its number, and the letters glued to them fall away. The
    // change goes to unrtf's copy alone; bodyText reads the unchanged bytes.
    static const std::regex glued(R"((\\[A-Za-z]+-?[0-9]+)[A-Za-z][A-Za-z0-9-]*)");
    const std::string forUnrtf = dir_ / name;
    ASSERT_TRUE(writeFile(forUnrtf, std::regex_replace(bytes, glued, "$1")));
    const ToolResult r = runTool({"unrtf", "--text", forUnrtf});
    ASSERT_EQ(r.status, 0) << name;
    // unrtf's body follows the line of dashes that ends its header block.
    const size_t rule = r.out.find("-----------------\n");
    ASSERT_NE(rule, std::string::npos) << name;
    // 18 is the length of the string searched for, its line end included, so the body begins right
    // after it. The search also matches the tail of a longer row of dashes.
    const std::string expected = squeeze(r.out.substr(rule + 18));
    EXPECT_EQ(squeeze(bodyText(bytes)), expected) << name;
  }
}

}  // namespace
}  // namespace tarvex::test
