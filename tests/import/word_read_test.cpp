// The Word 6 reader: the probe, the tokens of documents the test builder
// writes (plain and fast-saved text, runs, styles, sections, headers,
// tables, pictures), the property modifiers' control words, damaged
// streams, and the builder's documents packed into compound files that
// LibreOffice, catdoc and antiword read to the same text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "import_fixture.h"
#include "office_tokens.h"
#include "tarvex16.h"
#include "tarvex09.h"
#include "base/tarvex_cp1252.h"
#include "word_builder.h"
#include "reset_all.h"

namespace tarvex::test {
namespace {

using W = WordBuilder;

// Creates a reader over the bytes, drains it through EFL_WrdSrcReadTokens and joins the rendered
// tokens with single blanks, so a test can compare one string. "none" stands for a stream the
// reader refuses. The stream is closed before the first token is read, so the source has to manage
// without the caller's handle.
std::string wordReadTokensOf(const std::string& bytes) {
  Stream* s = memoryStream(bytes);
  WrdSource* src = efl_WrdSrcCreate(s);
  FLR_Close(s);
  if (src == nullptr) return "none";
  std::string out;
  for (const std::string& b : drain(src, EFL_WrdSrcReadTokens)) out += (out.empty() ? "" : " ") + b;
  EFL_WrdSrcDestroy(src);
  return out;
}

// The body: the tokens after \tarvexsetstyles.
std::string bodyOf(const std::string& bytes) {
  // The result begins right after the word and its blank: "tarvexsetstyles" has 15 characters,
  // hence the 16. If the word is absent, the whole string comes back, so "none" stays visible in a
  // failure message.
  const std::string t = wordReadTokensOf(bytes);
  const size_t at = t.find("tarvexsetstyles");
  return at == std::string::npos ? t : t.substr(at + 16);
}

// Groups that hold no body text.
bool hiddenGroup(uint32_t id) {
  switch (id) {
    case CW_fonttbl:
    case CW_colortbl:
    case CW_stylesheet:
    case CW_info:
    case CW_header:
    case CW_footer:
    case CW_headerl:
    case CW_headerr:
    case CW_footerl:
    case CW_footerr:
    case CW_headerf:
    case CW_footerf:
    case CW_fldinst:
    case CW_pict:
    case CW_pn: return true;
    default: return false;
  }
}

// The text our tokens carry outside destinations: \par, \sect, \page and
// \row a line end, \tab and \cell a tab, texts from Windows-1252 to UTF-8.
std::string plainText(const std::string& bytes) {
  // Walks the tokens with a stack of hidden flags, one entry for each open group above a base
  // entry. A group takes its parent's flag when it opens, and its first token may then hide it, so
  // everything nested in a header or a picture stays out of the text too.
  Stream* s = memoryStream(bytes);
  WrdSource* src = efl_WrdSrcCreate(s);
  FLR_Close(s);
  if (src == nullptr) return "";
  std::string out;
  std::vector<bool> hidden{false};
  bool groupStart = false;
  for (;;) {
    Token* t = nullptr;
    int16_t n = 0;
    // A non-zero return ends the loop, while a batch of no tokens just leads to the next read.
    if (EFL_WrdSrcReadTokens(src, &t, &n) != 0) break;
    for (int i = 0; i < n; ++i) {
      const Token& k = t[i];
      if (k.id == CW_GROUP_OPEN) {
        hidden.push_back(hidden.back());
        groupStart = true;
        continue;
      }
      // True just for the token directly after an opening brace. The flag is cleared before the
      // close is handled, so an empty group cannot pass it on to the token that follows it.
      const bool first = groupStart;
      groupStart = false;
      if (k.id == CW_GROUP_CLOSE) {
        // The base entry is never popped, so hidden.back() stays valid even when the tokens close
        // more groups than they open.
        if (hidden.size() > 1) hidden.pop_back();
        continue;
      }
      // The id is compared with CW_EMPTY before the record is read, so the destination field is
      // looked at for ids below it and not for text or brace tokens.
      if (first && (hiddenGroup(k.id) || (k.id < CW_EMPTY && k.record->destination != 0))) hidden.back() = true;
      if (hidden.back()) continue;
      if (k.id == CW_par || k.id == CW_row || k.id == CW_sect || k.id == CW_page) out += '\n';
      if (k.id == CW_tab || k.id == CW_cell) out += '\t';
      // The text is taken by its stored length and not up to a zero byte, then converted so that
      // it can be compared with the UTF-8 output of other programs.
      if (k.id == CW_TEXT) out += cp1252ToUtf8(std::string(k.text, k.size.word.length));
    }
  }
  EFL_WrdSrcDestroy(src);
  return out;
}

// Joins the code byte and the operand as given and adds no length. For a modifier with a counted
// operand the caller has to put the count in front, as in wordReadSprm(68, byteOf(4) +
// W::u32(at)).
std::string wordReadSprm(uint8_t code, const std::string& operand) {
  return std::string(1, static_cast<char>(code)) + operand;
}
std::string byteOf(uint8_t v) { return std::string(1, static_cast<char>(v)); }

// ---------------------------------------------------------------------------
// Probe

TEST(WordProbe, InformationBlockDecides) {
  W w;
  w.mainText = "Text\r";
  const std::string doc = w.build();
  W enc = w;
  enc.extraFlags = 0x0100;
  std::string wrongId = doc;
  wrongId[0] = 'x';
  const struct {
    std::string bytes;
    int32_t expected;
  } cases[] = {{doc, 1}, {doc.substr(0, 682), 1}, {doc.substr(0, 681), 0}, {enc.build(), 0}, {wrongId, 0}};
  // The 682 and 681 byte cuts pin the smallest accepted size from both sides. The other two
  // refusals come from flag 0x0100 and from a changed first byte, each in an otherwise good
  // document.
  for (const auto& c : cases) {
    Stream* s = memoryStream(c.bytes);
    EXPECT_EQ(efl_IsWrdFile(s), c.expected);
    EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 0);
    FLR_Close(s);
  }
  // The reader has to refuse the short stream by itself as well, since wordReadTokensOf does not
  // call the probe first.
  EXPECT_EQ(wordReadTokensOf(doc.substr(0, 681)), "none");
}

// ---------------------------------------------------------------------------
// Tokens of the document

TEST(WordTokens, HeadAndPlainText) {
  W w;
  w.mainText = "Hello world\rSecond\r";
  // Run limits are exclusive: the text has 19 characters, so [0,5) makes "Hello" bold and [5,19)
  // covers the rest. The run border is why the body below has 'Hello' and ' world' in separate
  // groups, and a paragraph mark gets a group of its own.
  w.charRuns = {{0, 5, wordReadSprm(85, byteOf(1))}, {5, 19, ""}};
  const std::string t = wordReadTokensOf(w.build());
  // rfind with start 0 can match just at the beginning, so this is a prefix test: the head words
  // must come first and in this order.
  EXPECT_EQ(t.rfind("{ rtf:1 ansi deftab:0 hyphhotz:0 hyphconsec:0 hyphcaps:0 hyphauto:0 endnotes aendnotes ftnstart:0 "
                    "aftnstart:0 ftnrstcont aftnrstcont ftnnar aftnnar { info nofpages:0",
                    0),
            0u)
      << t;
  EXPECT_NE(t.find("{ fonttbl f:0 fcharset:0 fprq:2 fttruetype froman 'Times New Roman' ';' f:1 fcharset:0 fprq:2 "
                   "fttruetype fswiss 'Arial' ';' }"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("{ stylesheet { s:0 snext:0 'Normal' ';' } }"), std::string::npos) << t;
  EXPECT_EQ(bodyOf(w.build()), "sectd { s:0 b:1 'Hello' } { s:0 ' world' } { s:0 par } { s:0 'Second' } { s:0 par } }");
  EXPECT_EQ(plainText(w.build()), "Hello world\nSecond\n");
}

TEST(WordTokens, FastSavedTextFollowsThePieces) {
  // The modifier block belongs to the second piece, which begins at character 12 of 25. The
  // italics therefore start exactly at "second", which shows that the modifiers follow the piece
  // and not a character run.
  W w;
  w.mainText = "First part, second part.\r";
  w.fastSaved = true;
  w.pieceBlock = wordReadSprm(86, byteOf(1));  // the second piece in italics
  const std::string doc = w.build();
  EXPECT_EQ(plainText(doc), "First part, second part.\n");
  EXPECT_NE(bodyOf(doc).find("{ s:0 i:1 'second part.' }"), std::string::npos) << bodyOf(doc);
  // The complex part is ignored while the flag is clear.
  W clear;
  clear.mainText = "Plain\r";
  clear.complexLength = 16;
  EXPECT_EQ(plainText(clear.build()), "Plain\n");
}

TEST(WordTokens, BinTableShorterThanThePageCount) {
  W w;
  // The paragraphs "w0" to "w9" take 3 characters and "w10" to "w29" take 4, so the text has 110
  // characters. With one run for each character and 20 runs to a page that makes six pages, of
  // which the bin table lists one.
  for (int k = 0; k < 30; ++k) w.mainText += "w" + std::to_string(k) + "\r";
  // Bold alternates with the character's index, so a run read from a wrong page would show. The
  // last two characters are 108, the '9' with b:0, and 109, the paragraph mark with b:1.
  for (uint32_t k = 0; k < w.mainText.size(); ++k) w.charRuns.push_back({k, k + 1, wordReadSprm(85, byteOf(k & 1))});
  w.charPagesListed = 1;  // the further pages follow the listed one
  const std::string body = bodyOf(w.build());
  // The last run lies on a page the bin table does not list.
  const std::string end = "{ s:0 b:0 '9' } { s:0 b:1 par } }";
  EXPECT_EQ(body.substr(body.size() - end.size()), end) << body;
  std::string expected;
  for (int k = 0; k < 30; ++k) expected += "w" + std::to_string(k) + "\n";
  EXPECT_EQ(plainText(w.build()), expected);
}

TEST(WordTokens, StylesAndFonts) {
  W w;
  w.mainText = "x\r";
  // The empty second definition yields no group in the style sheet but keeps its slot, so "Head"
  // is still s:3. A base of 222 gives no sbasedon word, while a base of 0 gives sbasedon:0.
  w.styles = {W::StyleDef{1, 222, 0, "Normal", wordReadSprm(5, byteOf(1)), wordReadSprm(85, byteOf(1))},
              W::StyleDef{0, 0, 0, "", "", ""}, W::StyleDef{2, 0, 2, "Emph", "", wordReadSprm(86, byteOf(1))},
              W::StyleDef{1, 0, 3, "Head", "", ""}};
  // The second font carries an alternate name, which is expected as a falt group in front of the
  // main name.
  w.fonts = {W::FontDef{"Symbol", 0x12, 2, ""}, W::FontDef{"Hebrew", 0x02, 177, "Alt"}};
  const std::string t = wordReadTokensOf(w.build());
  EXPECT_NE(t.find("{ stylesheet { s:0 snext:0 qc b:1 'Normal' ';' } { cs:0 sbasedon:0 snext:2 i:1 'Emph' ';' } "
                   "{ s:3 sbasedon:0 snext:3 'Head' ';' } }"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("f:1 fcharset:177 fprq:2 ftnil fbidi { falt 'Alt' } 'Hebrew' ';'"), std::string::npos) << t;
}

TEST(WordTokens, SectionEndsAndPageBreaks) {
  W w;
  // The same character 0x0C serves for both breaks. The one at position 3 lies inside the first
  // section and becomes a page word; the one at position 7 is the last character before the
  // section limit 8 and becomes sect.
  w.mainText = std::string("one\x0Ctwo\x0C", 8) + "three\r";
  w.sections = {{8, wordReadSprm(142, byteOf(2))}, {14, ""}};
  const std::string body = bodyOf(w.build());
  EXPECT_EQ(body,
            "sectd sbkpage { s:0 'one' } { s:0 page } { s:0 'two' } { s:0 sect } sectd { s:0 'three' } { s:0 par } }");
}

// The kind of break that begins a section (modifier 142) follows the end
// of the section before it, where the engine takes the break from.
TEST(WordTokens, TheNextSectionsBreakFollowsASectionsEnd) {
  // The expected strings span the end of the first section and the start of the second, so the
  // break word has to appear twice: after sect and again after sectd. The last case has no
  // modifier 142 and must show neither, which the brace directly after sectd proves.
  const struct {
    int kind;  // of the second section, -1 none
    const char* end;
  } cases[] = {{0, "{ s:0 sect sbknone } sectd sbknone"},
               {1, "{ s:0 sect sbkcol } sectd sbkcol"},
               {2, "{ s:0 sect sbkpage } sectd sbkpage"},
               {-1, "{ s:0 sect } sectd {"}};
  for (const auto& c : cases) {
    W w;
    w.mainText = std::string("one\x0C", 4) + "two\r";
    // The first section has no modifiers, so a break word in its end group can come just from the
    // section after it.
    w.sections = {{4, ""}, {8, c.kind < 0 ? "" : wordReadSprm(142, byteOf(static_cast<uint8_t>(c.kind)))}};
    const std::string body = bodyOf(w.build());
    EXPECT_NE(body.find(c.end), std::string::npos) << body;
  }
}

TEST(WordTokens, TableRowAtTheRowEndMark) {
  W w;
  // The literal is split after the first \x07 because a hex escape takes every hex digit that
  // follows: "\x07b" would be one character. Marks 1 and 3 end cells, and the mark at 4, which has
  // modifier 25 on its paragraph, ends the row.
  w.mainText = std::string(
      "a\x07"
      "b\x07\x07",
      5);
  // Cell boundaries 0, 1440, 2880; one cell descriptor with a top border.
  std::string def = W::u16(0) + byteOf(2) + W::u16(0) + W::u16(1440) + W::u16(2880);
  // One descriptor of five words: flags, then four borders of which the first is 0x0009, seen
  // below as clbrdrt brdrs brdrw:15. The second cell has no descriptor, and the reader has to give
  // it a plain cellx:2880 without borders.
  def += W::u16(0) + W::u16(0x0009) + W::u16(0) + W::u16(0) + W::u16(0);
  // Replaces the placeholder word by the count, which is one more than the number of bytes behind
  // it. Here def has 19 bytes, the count is 18 and 17 bytes follow. A count of 17 would cut off
  // the last byte.
  def = W::u16(static_cast<uint32_t>(def.size() - 1)) + def.substr(2);
  // The cell paragraphs carry modifier 24 alone. The row definition sits on the run of the row end
  // mark, so the reader can put out the cellx words together with row just there.
  w.paraRuns = {{0, 2, 0, wordReadSprm(24, byteOf(1))},
                {2, 4, 0, wordReadSprm(24, byteOf(1))},
                {4, 5, 0, wordReadSprm(24, byteOf(1)) + wordReadSprm(25, byteOf(1)) + wordReadSprm(190, def)}};
  const std::string body = bodyOf(w.build());
  EXPECT_NE(body.find("{ s:0 intbl:1 cell }"), std::string::npos) << body;
  EXPECT_NE(body.find("trleft:0 clbrdrt brdrs brdrw:15 cellx:1440 cellx:2880 row }"), std::string::npos) << body;
  EXPECT_EQ(plainText(w.build()), "a\tb\t\n");
}

TEST(WordTokens, HeadersAndInformation) {
  W w;
  w.mainText = "Body\r";
  w.headerText = "Top\rBottom\r";
  // Three positions bound two texts, [0,4) "Top" and [4,11) "Bottom". They are handed out in the
  // order of the set bits of modifier 153, so the header takes the first and the footer the
  // second.
  w.headerCps = {0, 4, 11};
  w.sections = {{5, wordReadSprm(153, byteOf(0x0A))}};  // bit 1 header, bit 3 footer
  const std::string t = wordReadTokensOf(w.build());
  EXPECT_NE(t.find("sectd { header { s:0 'Top' } { s:0 par } } { footer { s:0 'Bottom' } { s:0 par } } { s:0 'Body' }"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("{ info "), std::string::npos);
  // A header flag of the properties with no range left: no information group.
  W none;
  none.mainText = "Body\r";
  none.dop[1] = 1;
  EXPECT_EQ(wordReadTokensOf(none.build()).find("{ info "), std::string::npos);
  EXPECT_EQ(plainText(w.build()), "Body\n");
}

TEST(WordTokens, PicturesInsideAndBeyondTheStream) {
  W w;
  w.mainText = std::string("\x01\r", 2);
  // A picture header of 58 bytes. The first field is the total length 64 and the next the header
  // length 58, so the data is 64 - 58 = 6 bytes, expected as bin=6. The words after them give
  // wmetafile:8, picw:100 and pich:50.
  std::string header(58, '\0');
  W::put32(header, 0, 58 + 6);
  W::put16(header, 4, 58);
  W::put16(header, 6, 8);
  W::put16(header, 8, 100);
  W::put16(header, 10, 50);
  const uint32_t at = 60000;
  w.extraBytes = {{at, header + "PICDAT"}};
  // Modifier 68 gives the picture character its location: a count byte of 4, then the 32-bit
  // offset into the stream.
  w.charRuns = {{0, 1, wordReadSprm(68, byteOf(4) + W::u32(at))}, {1, 2, ""}};
  std::string body = bodyOf(w.build());
  EXPECT_NE(body.find("{ pict picw:100 pich:50 picwgoal:0 pichgoal:0 picscalex:0 picscaley:0 piccropl:0 piccropt:0 "
                      "piccropr:0 piccropb:0 wmetafile:8 picbpp:0 bin=6 data(6) }"),
            std::string::npos)
      << body;
  // The same document with an offset of 900000, past the end of the stream. A pict group is still
  // expected, with zero sizes and no data.
  W beyond = w;
  beyond.extraBytes.clear();
  beyond.charRuns = {{0, 1, wordReadSprm(68, byteOf(4) + W::u32(900000))}, {1, 2, ""}};
  body = bodyOf(beyond.build());
  EXPECT_NE(body.find("{ pict picw:0 "), std::string::npos) << body;
  EXPECT_EQ(body.find("bin="), std::string::npos) << body;
}

TEST(WordTokens, AnnotationsAndSymbols) {
  W w;
  w.mainText = std::string("See\x05 and \x28.\r", 12);
  w.annotationText = "First note\rSecond\r";
  // Pairs of a reference position in the main text and a start in the annotation text. The second
  // reference, 20, lies past the 12 characters of the main text; its start 11 serves as the end of
  // the first note, "First note" and its paragraph mark.
  w.annotations = {{3, 0}, {20, 11}};
  // The run at 3 marks the reference character as special with modifier 117. The run at 9 turns
  // the '(' stored there into a symbol: a count of 3, font 1 and character 0xB7, expected as f:1
  // '\xB7' in place of the stored character.
  w.charRuns = {{0, 3, ""},
                {3, 4, wordReadSprm(117, byteOf(1))},
                {4, 9, ""},
                {9, 10, wordReadSprm(74, byteOf(3) + W::u16(1) + byteOf(0xB7))},
                {10, 12, ""}};
  const std::string body = bodyOf(w.build());
  // The annotation's text is hidden and keeps the reference's properties,
  // its special-character modifier among them.
  EXPECT_EQ(body,
            "sectd { s:0 'See' } { s:0 { v:1 { s:0 'First note' } { s:0 '\\x0D' } } } { s:0 ' and ' } "
            "{ s:0 { f:1 '\\xB7' } } { s:0 '.' } { s:0 par } }");
}

TEST(WordTokens, FieldsAndSpecialCharacters) {
  W w;
  // The literal is split where a digit or letter would otherwise join the escape, as in \x14
  // before '1' and \x1E before 'c'. 0x13 opens the field and its instruction, 0x14 starts the
  // result and 0x15 closes both.
  w.mainText = std::string(
      "\x13 PAGE \x14"
      "1\x15 a\tb\x1E"
      "c\\d\r",
      19);
  EXPECT_EQ(bodyOf(w.build()),
            "sectd { field { fldinst { s:0 ' PAGE ' } } { fldrslt { s:0 '1' } } } { s:0 ' a' } { s:0 tab } { s:0 'b' } "
            "{ s:0 \\_ } { s:0 'c' } '\\' { s:0 'd' } { s:0 par } }");
}

// The runs of a fast-saved document, mapped by the rule as first stated:
// each limit mapped through the pieces, then every pair of runs compared,
// raising a first position to the other run's limit when that lies
// strictly inside, then an insertion sort by limit. The reader's sort and
// sweep must put out the same runs in the same order.
std::string expectedByPairs(const W& w, const std::vector<W::CharRun>& cpRuns) {
  // First and limit are positions in the text counted from kFcMin, not places in the file: the
  // mapping through the pieces has already been done for them.
  struct R {
    uint32_t first, limit;
    bool bold;
  };
  const uint32_t fcMin = W::kFcMin;
  const uint32_t split = w.splitCp();
  const uint32_t size = static_cast<uint32_t>(w.mainText.size());
  // The file-position runs the builder writes, in file order.
  struct F {
    uint32_t fc0, fc1;
    bool bold;
  };
  std::vector<F> fc;
  for (const W::CharRun& r : cpRuns) {
    const bool bold = r.sprms == wordReadSprm(85, byteOf(1));
    // The two pieces need not touch in the file, so a run across the split becomes two file runs.
    // Each limit is taken as the place of the last character plus one, because fcOf(split) already
    // belongs to the other piece.
    if (r.cp0 < split && r.cp1 > split) {
      fc.push_back({w.fcOf(r.cp0), w.fcOf(split - 1) + 1, bold});
      fc.push_back({w.fcOf(split), w.fcOf(r.cp1 - 1) + 1, bold});
    } else if (r.cp1 > r.cp0) {
      fc.push_back({w.fcOf(r.cp0), w.fcOf(r.cp1 - 1) + 1, bold});
    }
  }
  // The pages hold runs by file position, which can differ from the order of the text. The page
  // borders below depend on this order.
  std::sort(fc.begin(), fc.end(), [](const F& a, const F& c) { return a.fc0 < c.fc0; });
  struct P {
    uint32_t cp0, cp1, fc;
  };
  // The third piece is empty and can never take a limit: the test below needs a limit above p.fc
  // and at most p.fc + 0.
  const P pieces[] = {{0, split, w.fcOf(0)}, {split, size, w.fcOf(split)}, {size, size, fcMin + size}};
  std::vector<R> runs;
  for (size_t k = 0; k < fc.size(); ++k) {
    // A page of 20 runs holds their first positions and the last limit: a
    // run ends where the next one of its page begins.
    const bool lastOfPage = k % 20 == 19 || k + 1 == fc.size();
    // Gaps and overlaps vanish within a page: with runs [0,3) and [5,7) the first ends at 5, and
    // with [0,5) and [2,7) it ends at 2. The last run of a page keeps its own limit.
    const uint32_t end = lastOfPage ? fc[k].fc1 : fc[k + 1].fc0;
    // A limit that falls into no piece stays at fcMin, which leaves an empty run that puts out no
    // text. A limit on a piece's start does not count for that piece, but one on its end does.
    uint32_t limit = fcMin;
    for (const P& p : pieces)
      if (p.fc < end && end <= p.fc + (p.cp1 - p.cp0)) limit = end - p.fc + fcMin + p.cp0;
    runs.push_back({fcMin, limit, fc[k].bold});
  }
  // After all pairs are compared, a run begins at the largest limit below its own, or at fcMin if
  // there is none. With limits 5 and 9 the runs become [0,5) and [5,9), counted from fcMin.
  for (size_t i = 0; i < runs.size(); ++i) {
    runs[i].first = fcMin;
    for (size_t j = 0; j < i; ++j) {
      if (runs[i].first < runs[j].limit && runs[j].limit < runs[i].limit) runs[i].first = runs[j].limit;
      if (runs[j].first < runs[i].limit && runs[i].limit < runs[j].limit) runs[j].first = runs[i].limit;
    }
  }
  // The comparison is a strict "greater", so runs with equal limits keep their file order. The
  // reader's sort has to agree on such ties, or the bold words would come out in another order.
  for (size_t i = 1; i < runs.size(); ++i) {  // insertion: an equal run goes after
    const R x = runs[i];
    size_t k = i;
    while (k > 0 && runs[k - 1].limit > x.limit) {
      runs[k] = runs[k - 1];
      --k;
    }
    runs[k] = x;
  }
  // The paragraph, split by the pieces into two runs, through those runs.
  std::string out = "sectd";
  // Puts out the text from a to end, cut to the runs that meet it. Runs ending at or before a are
  // passed over, and the walk stops once the next run begins at or after end.
  auto range = [&](uint32_t a, uint32_t end) {
    size_t k = 0;
    while (k < runs.size() && runs[k].limit <= a) ++k;
    for (; k < runs.size(); ++k) {
      const uint32_t from = std::max(runs[k].first, a), to = std::min(runs[k].limit, end);
      if (from < to)
        out += std::string(" { s:0 ") + (runs[k].bold ? "b:1" : "b:0") + " '" +
               w.mainText.substr(from - fcMin, to - from) + "' }";
      if (k + 1 == runs.size() || runs[k + 1].first >= end) break;
    }
  };
  // One call for each piece, so a run that covers the split appears as two groups. The text holds
  // letters alone, so there are no paragraph marks to render.
  range(fcMin, fcMin + split);
  range(fcMin + split, fcMin + size);
  return out + " }";
}

TEST(WordTokens, FastSavedRunsSortedAndSweptAsByPairs) {
  // The sequence of mt19937 is fixed by the C++ standard, so the seed gives the same documents on
  // every platform and a failure can be repeated.
  std::mt19937 random(81);
  for (const size_t count : {size_t{1}, size_t{7}, size_t{60}, size_t{3000}}) {
    W w;
    w.fastSaved = true;
    // The text grows with the number of runs: 12 characters for one run, 6010 for 3000. With
    // lengths of 1 to 6 the runs therefore overlap often and still leave gaps.
    for (size_t k = 0; w.mainText.size() < 2 * count + 10; ++k) w.mainText += static_cast<char>('a' + k % 26);
    const auto size = static_cast<uint32_t>(w.mainText.size());
    // Runs of random bounds: some overlap, some leave gaps, some cross the pieces.
    for (size_t k = 0; k < count; ++k) {
      const uint32_t a = random() % size, n = 1 + random() % 6;
      // The limit is cut to the text size, since a run starting near the end could reach past it.
      w.charRuns.push_back({a, std::min(size, a + n), wordReadSprm(85, byteOf(random() & 1))});
    }
    const std::string ours = bodyOf(w.build()), pairs = expectedByPairs(w, w.charRuns);
    // Finds the first differing character so that the message can show about 200 characters around
    // it and the list of runs, instead of leaving the reader to compare two very long strings.
    size_t at = 0;
    while (at < ours.size() && at < pairs.size() && ours[at] == pairs[at]) ++at;
    EXPECT_EQ(ours, pairs) << count << " first difference at " << at << ": " << ours.substr(at > 80 ? at - 80 : 0, 200)
                           << " / " << pairs.substr(at > 80 ? at - 80 : 0, 200) <<
        [&] {
          std::string r;
          for (const auto& c : w.charRuns)
            r += " [" + std::to_string(c.cp0) + "," + std::to_string(c.cp1) + ")" + (c.sprms[1] ? "b" : "");
          return r;
        }();
  }
}

TEST(WordTokens, FiftyThousandRunsOfAFastSavedDocument) {
  W w;
  w.fastSaved = true;
  std::mt19937 random(50000);
  // The runs follow each other without gaps or overlaps, and bold changes at each border, so
  // neighbours differ. The text has no paragraph mark, and the comparison also requires that none
  // is added at its end.
  for (size_t k = 0; k < 50000; ++k) {
    const auto at = static_cast<uint32_t>(w.mainText.size());
    const uint32_t n = 1 + random() % 3;
    for (uint32_t c = 0; c < n; ++c) w.mainText += static_cast<char>('a' + (at + c) % 26);
    w.charRuns.push_back({at, at + n, wordReadSprm(85, byteOf(k & 1))});
  }
  EXPECT_EQ(plainText(w.build()), w.mainText);
}

// ---------------------------------------------------------------------------
// Property modifiers

TEST(WordModifiers, ControlWordsOfModifiers) {
  // Border word 0x0852 shows the packing: the low three bits are 2, giving 2 * 15 = 30 for the
  // width; the next two are 2, brdrth; bits 6 to 10 give colour 1 and the top five bits spacing 1.
  // In tab byte 0x14 the low three bits are 4, a bar tab, and the next three are 2, hyphens.
  const struct {
    std::string sprms;
    const char* words;
  } cases[] = {
      {wordReadSprm(94, byteOf(1)), "ul:1"},
      {wordReadSprm(94, byteOf(5)), "v"},
      {wordReadSprm(94, byteOf(3)), "uldb"},
      {wordReadSprm(26, W::u16(static_cast<uint16_t>(-8))), "posxr"},
      {wordReadSprm(26, W::u16(300)), "posx:300"},
      {wordReadSprm(27, W::u16(static_cast<uint16_t>(-4))), "posyt"},
      {wordReadSprm(38, W::u16(0xFFFF)), "brdrt brdrw:0"},
      {wordReadSprm(38, W::u16(0)), ""},
      {wordReadSprm(38, W::u16(0x0852)), "brdrt brdrth brdrw:30 brdrcf:1 brsp:1"},
      {wordReadSprm(13, byteOf(10)) + wordReadSprm(12, byteOf(0) + std::string(20, '\0')),
       "{ pn pnlvlbody pndec pnql pnstart:0 pnindent:0 pnsp:0 pncf:0 pnf:0 { pntxtb } { pntxta } }"},
      {wordReadSprm(13, byteOf(11)) + wordReadSprm(12, byteOf(0) + std::string(20, '\0')),
       "{ pn pnlvlblt pndec pnql pnstart:0 pnindent:0 pnsp:0 pncf:0 pnf:0 { pntxtb } { pntxta } }"},
      {wordReadSprm(13, byteOf(0)) + wordReadSprm(12, byteOf(0) + std::string(20, '\0')),
       "{ pn pnlvlcont pndec pnql pnstart:0 pnindent:0 pnsp:0 pncf:0 pnf:0 { pntxtb } { pntxta } }"},
      {wordReadSprm(5, byteOf(2)) + wordReadSprm(99, byteOf(24)) + wordReadSprm(85, byteOf(1)) +
           wordReadSprm(85, byteOf(0)),
       "qr fs:24 b:1 b:0"},
      {wordReadSprm(95, byteOf(20) + byteOf(0) + byteOf(0)), "fs:20"},
      {wordReadSprm(104, byteOf(1)), "super"},
      {wordReadSprm(20, W::u16(240) + W::u16(1)), "sl:240 slmult:1"},
      {wordReadSprm(15, byteOf(5) + byteOf(0) + byteOf(1) + W::u16(720) + byteOf(2)), "tqr tx:720"},
      {wordReadSprm(23, byteOf(6) + byteOf(0) + byteOf(1) + W::u16(1440) + byteOf(0x14)), "tlhyph tb:1440"},
      {wordReadSprm(147, byteOf(1)), "pgnucrm"},
      {wordReadSprm(200, byteOf(0) + byteOf(40) + W::u16(1)), ""},
      {wordReadSprm(250, byteOf(2) + "ab"), ""},
  };
  // The modifiers under test sit on the first character alone. The expected string runs up to 'x',
  // so a modifier with no words, such as 200 or 250, must leave nothing behind and must not lose
  // the text.
  for (const auto& c : cases) {
    W w;
    w.mainText = "x\r";
    w.charRuns = {{0, 1, c.sprms}, {1, 2, ""}};
    const std::string body = bodyOf(w.build());
    const std::string expected = std::string("sectd { s:0 ") + (c.words[0] ? std::string(c.words) + " " : "") + "'x' }";
    EXPECT_EQ(body.substr(0, expected.size()), expected) << c.words << ": " << body;
  }
}

TEST(WordModifiers, OperandLengthTable) {
  // The length excludes the code byte, and 0xFFFF means the operand does not fit. Counts differ by
  // modifier: 3 with count 2 takes 3 bytes, 188 with count 3 takes 2 + 2 = 4, and 23 with count 4
  // takes 4, as its count includes itself. For 23 with count 255, one deleted and two added tabs
  // make 4 + 6 + 1 = 11.
  const struct {
    std::string bytes;
    uint16_t length;
  } cases[] = {
      {wordReadSprm(2, "ab"), 2},  // fixed
      {wordReadSprm(85, "a"), 1},
      {wordReadSprm(20, "abcd"), 4},
      {wordReadSprm(187, std::string(12, 'x')), 12},
      {wordReadSprm(83, ""), 0},
      {wordReadSprm(3, byteOf(2) + "ab"), 3},     // a count byte
      {wordReadSprm(60, byteOf(1) + "a"), 2},     // not listed: read as counted
      {wordReadSprm(188, W::u16(3) + "ab"), 4},   // a 16-bit count
      {wordReadSprm(23, byteOf(4) + "abcd"), 4},  // tabs, count below 255
      {wordReadSprm(23, byteOf(255) + byteOf(1) + "wxy" + byteOf(2) + "abcdefg"),
       4 + 6 + 1},                     // 4d + 3a + 1, a at 2 + 4d
      {wordReadSprm(2, "a"), 0xFFFF},  // past the block
      {wordReadSprm(3, byteOf(9) + "ab"), 0xFFFF},
      {wordReadSprm(188, std::string(1, '\xFF')), 0xFFFF},
      {wordReadSprm(23, byteOf(255) + byteOf(200)), 0xFFFF},
  };
  for (const auto& c : cases) {
    const auto* p = reinterpret_cast<const uint8_t*>(c.bytes.data());
    EXPECT_EQ(efl_WrdSprmLength(p, static_cast<uint32_t>(c.bytes.size())), c.length)
        << static_cast<int>(p[0]) << " of " << c.bytes.size();
  }
  // The document structures: none for a stream under 682 bytes.
  W w;
  w.mainText = "x\r";
  const std::string doc = w.build();
  // In the 681 byte case no structures are made, so efl_FreeWrdDocument is also called with null
  // here and has to accept it.
  for (const auto& [bytes, made] : {std::pair{doc, true}, std::pair{doc.substr(0, 681), false}}) {
    Stream* s = memoryStream(bytes);
    WrdDocument* d = efl_ReadWrdDocument(s);
    FLR_Close(s);
    EXPECT_EQ(d != nullptr, made);
    efl_FreeWrdDocument(d);
  }
}

TEST(WordModifiers, OperandLengths) {
  // Fixed, counted and 16-bit counted operands; a length past the block ends the walk.
  W w;
  w.mainText = "x\r";
  // Modifier 85 is reached just when both operands before it are skipped by their exact lengths: 3
  // bytes for modifier 3, and 3 for 188, whose count of 2 covers one byte. Modifier 99 then lacks
  // its operand, which ends the walk but keeps the b:1 already read.
  w.charRuns = {{0, 1,
                 wordReadSprm(3, byteOf(2) + "zz") + wordReadSprm(188, W::u16(2) + "q") + wordReadSprm(85, byteOf(1)) +
                     wordReadSprm(99, "")},
                {1, 2, ""}};
  EXPECT_EQ(bodyOf(w.build()).substr(0, 21), "sectd { s:0 b:1 'x' }") << bodyOf(w.build());
}

// ---------------------------------------------------------------------------
// Damaged streams

TEST(WordHostile, DamagedStreamsEndCleanly) {
  W w;
  // Puts the special characters into one text: a field, a picture, an annotation reference, cell
  // marks and a section end. Damage to the stream can then reach the code for each of them.
  w.mainText = std::string("Head\r\x13 F \x14r\x15\x01\x05 text\x07\x07\x0C", 22) + "end\r";
  w.headerText = "H\r";
  w.headerCps = {0, 2};
  w.charRuns = {{0, 10, wordReadSprm(85, byteOf(1)) + wordReadSprm(68, byteOf(4) + W::u32(3000))},
                {10, 26, wordReadSprm(74, byteOf(3) + W::u16(1) + byteOf(65))}};
  w.sections = {{static_cast<uint32_t>(w.mainText.size()),
                 wordReadSprm(153, byteOf(3)) + wordReadSprm(133, std::string(200, '\x02'))}};
  w.fastSaved = true;
  w.pieceBlock = wordReadSprm(12, byteOf(30) + std::string(30, '\x01'));
  const std::string good = w.build();
  ASSERT_NE(wordReadTokensOf(good), "none");
  // Cuts the stream at every seventh length, beginning with an empty one. The tokens are not
  // compared here or in the loops below: the reader may refuse or put out anything, as long as it
  // returns.
  for (size_t n = 0; n < good.size(); n += 7) wordReadTokensOf(good.substr(0, n));
  // Every byte of the information block and every 5th byte after it changed.
  for (size_t i = 0; i < good.size(); i += i < 682 ? 1 : 5) {
    for (unsigned char v : {0x00, 0xFF}) {
      std::string m = good;
      m[i] = static_cast<char>(v);
      wordReadTokensOf(m);
    }
  }
  // Page run counts, offsets and sprm lengths at their limits.
  W pages;
  pages.mainText = "abc\r";
  std::string doc = pages.build();
  // The 16-bit number at 394 is a page number, low byte first. Times 512 it gives the page's place
  // in the stream.
  const size_t page = 512 * (static_cast<unsigned char>(doc[394]) | (static_cast<unsigned char>(doc[395]) << 8));
  for (unsigned char r : {0xFF, 0x7F, 0x50}) {
    std::string m = doc;
    // The last byte of a 512-byte page is its run count. The values claim more runs than this page
    // was written with, and the bytes set to 0xFF after it spoil what the reader finds at the
    // start of the page.
    m[page + 511] = static_cast<char>(r);
    for (size_t k = 0; k < 200; ++k) m[page + 4 * 2 + k] = static_cast<char>(0xFF);
    wordReadTokensOf(m);
  }
  W lengths;
  lengths.mainText = "abc\r";
  // Here a result is demanded: operand lengths that reach past the block may cost the formatting,
  // but the text has to come through whole.
  lengths.charRuns = {{0, 4, wordReadSprm(188, W::u16(0xFFFF)) + wordReadSprm(23, byteOf(255) + byteOf(200))}};
  EXPECT_EQ(plainText(lengths.build()), "abc\n");
  // Overlapping and inverted runs, pieces past the stream, bin tables of negative count.
  W overlap;
  overlap.mainText = "abcdef\r";
  overlap.charRuns = {{0, 5, wordReadSprm(85, byteOf(1))}, {2, 7, ""}, {6, 3, ""}};
  wordReadTokensOf(overlap.build());
  std::string neg = pages.build();
  W::put32(neg, 188, 2);
  W::put32(neg, 196, 0xFFFFFFFF);
  wordReadTokensOf(neg);
  W far;
  far.mainText = "abcdef\r";
  far.fastSaved = true;
  std::string f = far.build();
  // The place of the piece table, of which the low 16 bits are enough for this small document. The
  // first 5 bytes are a type byte and a 32-bit length; after them come four positions for three
  // pieces, 16 bytes, then the piece records, whose file position begins 2 bytes in.
  const uint32_t clx = static_cast<unsigned char>(f[352]) | (static_cast<unsigned char>(f[353]) << 8);
  W::put32(f, clx + 5, 0xFFFFFFF0);
  W::put32(f, clx + 5 + 16 + 2, 0x7FFFFFF0);
  wordReadTokensOf(f);
}

// ---------------------------------------------------------------------------
// Compound files read by other programs

std::vector<std::pair<std::string, W>> wordReadFixtures() {
  std::vector<std::pair<std::string, W>> out;
  W plain;
  plain.mainText = "Hello world\rA second paragraph with more words.\r";
  plain.charRuns = {{0, 5, wordReadSprm(85, byteOf(1))}, {5, static_cast<uint32_t>(plain.mainText.size()), ""}};
  out.emplace_back("plain", plain);
  W fast;
  fast.mainText = "Fast saved text comes in pieces.\rIts second line.\r";
  fast.fastSaved = true;
  out.emplace_back("fast", fast);
  W styled;
  styled.mainText = "Styled heading\rBody text follows here.\r";
  styled.styles = {W::StyleDef{1, 222, 0, "Normal", "", ""},
                   W::StyleDef{1, 0, 0, "heading 1", wordReadSprm(5, byteOf(1)), ""}};
  styled.paraRuns = {{0, 15, 1, wordReadSprm(5, byteOf(1))},
                     {15, static_cast<uint32_t>(styled.mainText.size()), 0, ""}};
  out.emplace_back("styled", styled);
  W sections;
  sections.mainText = std::string("First section.\x0C", 15) + "Second section.\r";
  sections.sections = {{15, wordReadSprm(142, byteOf(2))}, {static_cast<uint32_t>(sections.mainText.size()), ""}};
  out.emplace_back("sections", sections);
  W header;
  header.mainText = "Text under a header.\r";
  header.headerText = "The header\r";
  header.headerCps = {0, 11};
  header.sections = {{static_cast<uint32_t>(header.mainText.size()), wordReadSprm(153, byteOf(2))}};
  out.emplace_back("header", header);
  W table;
  // The pieces end at 7, 11, 15, 16 and 22, which are the limits of the paragraph runs below. The
  // literal is split before "After" because 'A' is a hex digit and would join the escape.
  table.mainText = std::string(
      "Before\rone\x07two\x07\x07"
      "After\r",
      22);
  std::string def = W::u16(0) + byteOf(2) + W::u16(0) + W::u16(1440) + W::u16(2880);
  def += W::u16(0) + W::u16(0x0009) + W::u16(0x0009) + W::u16(0x0009) + W::u16(0x0009);
  def += W::u16(0) + W::u16(0x0009) + W::u16(0x0009) + W::u16(0x0009) + W::u16(0x0009);
  // Two full descriptors this time, so def has 29 bytes and the count is 28, again one more than
  // the bytes behind it.
  def = W::u16(static_cast<uint32_t>(def.size() - 1)) + def.substr(2);
  table.paraRuns = {{0, 7, 0, ""},
                    {7, 11, 0, wordReadSprm(24, byteOf(1))},
                    {11, 15, 0, wordReadSprm(24, byteOf(1))},
                    {15, 16, 0, wordReadSprm(24, byteOf(1)) + wordReadSprm(25, byteOf(1)) + wordReadSprm(190, def)},
                    {16, 22, 0, ""}};
  out.emplace_back("table", table);
  return out;
}

// Makes texts comparable between programs that lay out lines and cells differently. Any stretch of
// white space becomes one blank, and none is kept at either end: " a\t\r\nb\n" gives "a b".
std::string collapse(const std::string& s) {
  std::string out;
  bool blank = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
      // A blank is just remembered here and written when the next character comes, which is what
      // drops white space at the end. At the start, out is still empty and nothing is remembered.
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

class WordFiles : public tarvex::test::ProcessTest {
 protected:
  // The compound file of a document, packed by gsf. The stream is padded
  // to 8 KB: a shorter one lies in the compound file's small blocks, which
  // antiword does not read.
  std::string pack(const std::string& name, std::string stream) {
    // A folder for each document, because the file inside must be called WordDocument every time.
    const std::string folder = dir_ / name;
    std::filesystem::create_directories(folder);
    if (stream.size() < 8192) stream.resize(8192, '\0');
    EXPECT_TRUE(writeFile(folder + "/WordDocument", stream));
    const std::string doc = dir_ / (name + ".doc");
    const ToolResult r = runTool({"/usr/bin/gsf", "createole", doc, folder + "/WordDocument"});
    EXPECT_EQ(r.status, 0) << r.out;
    return doc;
  }
  TempDir dir_;
};

TEST_F(WordFiles, CatdocPrintsOurText) {
  TARVEX_REQUIRE_TOOL("/usr/bin/gsf");
  TARVEX_REQUIRE_TOOL("/usr/bin/catdoc");
  for (const auto& [name, w] : wordReadFixtures()) {
    if (w.fastSaved) continue;  // catdoc reads a fast-saved Word 6 file's text in stored order
    const std::string stream = w.build();
    const std::string doc = pack(name, stream);
    const ToolResult r = runTool({"/usr/bin/catdoc", "-d", "utf-8", "-w", doc});
    EXPECT_EQ(r.status, 0) << name;
    // catdoc prints the header and footer text after the main text.
    const std::string ours = collapse(plainText(stream));
    // Compares just the beginning, as long as our own text, so that what catdoc prints afterwards
    // does not matter.
    EXPECT_EQ(collapse(r.out).substr(0, ours.size()), ours) << name;
  }
}

TEST_F(WordFiles, LibreOfficeReadsOurDocumentsToTheSameText) {
  TARVEX_REQUIRE_TOOL("/usr/bin/gsf");
  TARVEX_REQUIRE_TOOL("/usr/bin/soffice");
  std::vector<std::string> docs;
  const auto all = wordReadFixtures();
  for (const auto& [name, w] : all) docs.push_back(pack(name, w.build()));
  // A profile inside the temporary folder keeps the run apart from the user's own settings. The
  // input filter is named so that LibreOffice does not choose one by itself, and one start
  // converts all documents.
  std::vector<std::string> argv = {"/usr/bin/soffice", "-env:UserInstallation=file://" + (dir_ / "lo"),
                                   "--headless",       "--infilter=MS WinWord 6.0",
                                   "--convert-to",     "txt:Text (encoded):UTF8",
                                   "--outdir",         dir_ / "txt"};
  argv.insert(argv.end(), docs.begin(), docs.end());
  const ToolResult r = runTool(argv, ToolRun{"", "", false, 240});
  for (const auto& [name, w] : all) {
    std::ifstream in(dir_ / ("txt/" + name + ".txt"), std::ios::binary);
    // The exit status is not checked, so a missing output file is the sign of a failed conversion.
    // The message then carries the program's output.
    ASSERT_TRUE(in) << name << ": " << r.out;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Drops the UTF-8 byte order mark if there is one, since our text has none and the comparison
    // is for equality.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    const std::string ours = plainText(w.build());
    EXPECT_EQ(collapse(text), collapse(ours)) << name;
  }
}

TEST_F(WordFiles, AntiwordPrintsOurText) {
  TARVEX_REQUIRE_TOOL("/usr/bin/gsf");
  TARVEX_REQUIRE_TOOL("/usr/bin/antiword");
  for (const auto& [name, w] : wordReadFixtures()) {
    const std::string stream = w.build();
    const std::string doc = pack(name, stream);
    // A width of 0 makes antiword print a paragraph on one line, so no line breaks fall inside it.
    const ToolResult r = runTool({"/usr/bin/antiword", "-w", "0", doc});
    ASSERT_EQ(r.status, 0) << name;
    // antiword draws a table's cells between bars.
    std::string printed = r.out;
    printed.erase(std::remove(printed.begin(), printed.end(), '|'), printed.end());
    // Our text may lie anywhere in the output, so text printed before or after it does no harm.
    // Unlike the catdoc test, this one includes the fast-saved document, whose pieces have to come
    // out in text order.
    EXPECT_NE(collapse(printed).find(collapse(plainText(stream))), std::string::npos) << name << ": " << r.out;
  }
}

// Through the dispatcher: a compound file (packed by gsf) whose
// "WordDocument" stream the probe names code 12, read into one
// formatted-text element.
class WordDispatch : public ImportTest {};

TEST_F(WordDispatch, PackedDocumentsOpenThroughTheirStream) {
  TARVEX_REQUIRE_TOOL("/usr/bin/gsf");
  W w;
  w.mainText = "Opened through the compound file.\r";
  std::filesystem::create_directories(dir_ / "packed");
  ASSERT_TRUE(writeFile(dir_ / "packed/WordDocument", w.build()));
  ASSERT_EQ(runTool({"/usr/bin/gsf", "createole", dir_ / "word.doc", dir_ / "packed/WordDocument"}).status, 0);
  ElsData* layer = newLayer(DOC_LAYER_EDIT, "word.doc");
  Stream* s = openRead("word.doc");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(EFL_ReadFile(layer, s, nullptr, nullptr), 0);
  FLR_Close(s);
  EXPECT_EQ(desc(layer)->formatCode1, EFC_WORD6);
  ASSERT_EQ(children(desc(layer)->root).size(), 1u);
  EXPECT_EQ(children(desc(layer)->root)[0]->type, 26);
}


// The tokens the reader hands to the engine, rendered, beside the real engine.
std::string wordReadGAppended;
// Records the rendered tokens and passes the call on unchanged, so the import still builds its
// document. The record is a global because the hook is a plain function and cannot carry state. A
// null token pointer is not rendered but is still handed on.
int32_t watchedAppend(TokenSource* source, const Token* tokens, int32_t count) {
  uint32_t left = 0;
  if (tokens != nullptr) wordReadGAppended += render(tokens, count, left) + " ";
  return ETX_SrcAppendTokens(source, tokens, count);
}

TEST_F(WordDispatch, EmbeddedObjectPicturesComeFromTheObjectPool) {
  // A document whose picture location lies beyond its stream: the object
  // "_000070000" of the file's "ObjectPool", its picture header in "\3PIC"
  // (goal size, scale and crop at their own places) and its metafile in
  // "\3MET" (mapping mode, extents and handle, then the data). The header's
  // flag bytes 44 and 45 are the object's x scale there.
  W w;
  w.mainText = std::string("\x01\r", 2);
  // The object's name is built from this offset: 70000 as nine decimal digits after an underscore.
  w.charRuns = {{0, 1, wordReadSprm(68, byteOf(4) + W::u32(70000))}, {1, 2, ""}};
  std::string pic(64, '\0');
  W::put16(pic, 20, 1440);
  W::put16(pic, 24, 720);
  // The scales are tenths of a percent and are rounded: 995 is expected as picscalex:100, where
  // cutting off would give 99.
  W::put16(pic, 44, 995);
  W::put16(pic, 48, 1000);
  W::put16(pic, 60, 7);
  // Eight bytes of four words: 8, 300 and 200 reach the output as wmetafile:8, picw:300 and
  // pich:200, and the handle stays 0. The eight bytes of "METAFILE" behind them are the data,
  // bin=8.
  std::string met(8, '\0');
  W::put16(met, 0, 8);
  W::put16(met, 2, 300);
  W::put16(met, 4, 200);
  met += "METAFILE";
  const std::string path = dir_ / "object.doc";
  void* root = nullptr;
  ASSERT_EQ(OLE_OpenStorageFile(nullptr, path.c_str(), 10, &root), 0);
  // A failed ASSERT leaves just this lambda and not the test, so the later steps still run after a
  // failed write.
  auto write = [](void* storage, const char* name, const std::string& bytes) {
    void* stream = nullptr;
    ASSERT_EQ(OLE_OpenStreamInStorage(storage, name, 10, &stream), 0);
    EXPECT_EQ(OLE_StreamWrite(stream, bytes.data(), static_cast<uint32_t>(bytes.size())),
              static_cast<int32_t>(bytes.size()));
    OLE_CloseStream(stream);
  };
  write(root, "WordDocument", w.build());
  void* pool = nullptr;
  ASSERT_EQ(OLE_OpenStorageFile(root, "ObjectPool", 10, &pool), 0);
  void* object = nullptr;
  ASSERT_EQ(OLE_OpenStorageFile(pool, "_000070000", 10, &object), 0);
  write(object, "\3PIC", pic);
  write(object, "\3MET", met);
  // The storages are closed from the inside out, and all of them before the file is opened again
  // for reading.
  OLE_CloseStorage(object);
  OLE_CloseStorage(pool);
  OLE_CloseStorage(root);

  EflOfficeHooks hooks{};
  hooks.srcAppendTokens = watchedAppend;
  efl_SetOfficeHooks(&hooks);
  wordReadGAppended.clear();
  ElsData* layer = newLayer(DOC_LAYER_EDIT, "object.doc");
  Stream* s = openRead("object.doc");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(EFL_ReadFile(layer, s, nullptr, nullptr), 0);
  FLR_Close(s);
  // The hooks are global and the struct is local to this test, so they are taken back before it
  // ends.
  efl_SetOfficeHooks(nullptr);
  EXPECT_EQ(desc(layer)->formatCode1, EFC_WORD6);
  EXPECT_NE(wordReadGAppended.find(
                "{ pict picw:300 pich:200 picwgoal:1440 pichgoal:720 picscalex:100 picscaley:100 piccropl:0 "
                "piccropt:0 piccropr:7 piccropb:0 wmetafile:8 picbmp picbpp:3 bin=8 data(8) }"),
            std::string::npos)
      << wordReadGAppended;
}

}  // namespace
}  // namespace tarvex::test
