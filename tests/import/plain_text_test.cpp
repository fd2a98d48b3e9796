// The plain-text readers: the text probe, plain text as tokens (text runs,
// tabs, paragraph and page ends, the template's outer group, the
// hexadecimal dump) and plain text as text elements of three lines each.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "import_fixture.h"
#include "office_tokens.h"

namespace tarvex::test {
namespace {

class PlainText : public ImportTest {
 protected:
  void TearDown() override {
    efl_SetOfficeHooks(nullptr);
    ImportTest::TearDown();
  }
  // The batches of the plain-text source on the bytes (template: none or a
  // file of the private folder).
  std::vector<std::string> batches(const std::string& bytes, const char* templateName = nullptr,
                                   int32_t byteLimit = EFL_BYTE_LIMIT) {
    Stream* s = memoryStream(bytes);
    FileSpec spec{};
    if (templateName != nullptr) FLR_SplitPath((dir_ / templateName).c_str(), spec.directory, spec.name);
    AscSource* src = efl_AscSrcCreate(s, templateName != nullptr ? &spec : nullptr, byteLimit);
    FLR_Close(s);
    EXPECT_NE(src, nullptr);
    if (src == nullptr) return {};
    std::vector<std::string> b = drain(src, EFL_AscSrcReadTokens);
    EFL_AscSrcDestroy(src);
    return b;
  }
};

TEST_F(PlainText, Probe) {
  std::string ctrlZ(100, 'a');
  ctrlZ += '\x1a';
  ctrlZ += std::string("\x01\x02\x00\xff", 4);
  std::string late(2048, 'a');
  late += '\x01';
  const struct {
    std::string bytes;
    int32_t text;
  } cases[] = {{"", 0},          {"abc", 1},       {"a\tb\r\nc\fd", 1}, {"\x80\xff\xe9", 1},
               {"a\x01", 0},     {"a\x1a\x01", 1}, {ctrlZ, 1},          {late, 1},
               {std::string(1, '\0'), 0}, {"a\x1b", 0}, {"\x1a", 1}};
  for (const auto& c : cases) {
    Stream* s = memoryStream(c.bytes);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(FLR_Seek(s, 0, FLR_SEEK_SET), 0);
    EXPECT_EQ(efl_IsASCIIFile(s), c.text) << c.bytes;
    EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 0);
    FLR_Close(s);
  }
}

TEST_F(PlainText, TextAsTokens) {
  const struct {
    std::string bytes;
    std::vector<std::string> batches;
  } cases[] = {
      {"abc\r\n", {"{ rtf:1", "'abc' par", "}"}},
      {"a\rb\fc\td\n", {"{ rtf:1", "'a' 'b' page 'c' tab 'd' par", "}"}},
      {std::string(250, 'x'),
       {"{ rtf:1", "'" + std::string(100, 'x') + "' '" + std::string(100, 'x') + "' '" + std::string(50, 'x') + "'",
        "}"}},
      {std::string("a\x1a\x01\x00z", 5), {"{ rtf:1", "'a' 'z'", "}"}},
      {"caf\xc3\xa9 \x80", {"{ rtf:1", "'caf\\xC3\\xA9 \\x80'", "}"}},
  };
  for (const auto& c : cases) EXPECT_EQ(batches(c.bytes), c.batches) << c.bytes;
}

// A text that begins with the byte-order mark, or is valid UTF-8 with
// characters of several bytes, is UTF-8; any other is Windows-1252. The
// runs carry Windows-1252 either way.
TEST_F(PlainText, Utf8TextIsReadAsUtf8) {
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> batches;
  } cases[] = {
      {"UTF-8", "Gr\xC3\xB6\xC3\x9F" "e\n", {"{ rtf:1", "'Gr\\xF6\\xDFe' par", "}"}},
      {"mark", "\xEF\xBB\xBFGr\xC3\xB6\xC3\x9F" "e", {"{ rtf:1", "'Gr\\xF6\\xDFe'", "}"}},
      {"mark, ASCII", "\xEF\xBB\xBF" "abc", {"{ rtf:1", "'abc'", "}"}},
      {"Windows-1252", "Gr\xF6\xDF" "e", {"{ rtf:1", "'Gr\\xF6\\xDFe'", "}"}},
      {"euro and a letter the code page lacks", "\xE2\x82\xAC \xCE\xB1", {"{ rtf:1", "'\\x80 ?'", "}"}},
      {"run limit inside a character", std::string(99, 'x') + "\xC3\xB6",
       {"{ rtf:1", "'" + std::string(99, 'x') + "' '\\xF6'", "}"}},
  };
  for (const auto& c : cases) EXPECT_EQ(batches(c.bytes), c.batches) << c.name;
  // A character cut by the 4096-byte buffer is read whole with the next.
  const std::vector<std::string> b = batches(std::string(4095, 'y') + "\xC3\xB6z");
  ASSERT_FALSE(b.empty());
  std::string all;
  for (const auto& x : b) all += x + "|";
  EXPECT_NE(all.find("'\\xF6z'"), std::string::npos) << all;
}

TEST_F(PlainText, RunsAndBatchesAtTheBufferAndArrayLimits) {
  // 4096-byte buffers: a run ends with the buffer.
  const std::vector<std::string> b = batches(std::string(4150, 'y'));
  ASSERT_EQ(b.size(), 4u);
  std::string first;
  for (int i = 0; i < 40; ++i) first += "'" + std::string(100, 'y') + "' ";
  EXPECT_EQ(b[1], first + "'" + std::string(96, 'y') + "'");
  EXPECT_EQ(b[2], "'" + std::string(54, 'y') + "'");
  // 300 tokens at most: 400 tabs come in two batches.
  const std::vector<std::string> tabs = batches(std::string(400, '\t'));
  ASSERT_EQ(tabs.size(), 4u);
  EXPECT_EQ(tabs[1].size(), 300 * 4 - 1u);
  EXPECT_EQ(tabs[2].size(), 100 * 4 - 1u);
}

TEST_F(PlainText, HexadecimalDump) {
  // The 20 bytes 41 to 54 of a file that is no text (a byte 01 follows them).
  std::string bytes;
  for (int c = 0x41; c <= 0x54; ++c) bytes.push_back(static_cast<char>(c));
  bytes += '\x01';
  const std::string line1 = "00000000: 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP";
  const std::string line2 = "00000001: 51 52 53 54" + std::string(38, ' ') + "QRST" + std::string(12, ' ');
  ASSERT_EQ(line1.size(), 75u);
  ASSERT_EQ(line2.size(), 75u);
  const std::string head = "{ rtf:1 deff:1 { fonttbl f:1 fmodern 'Courier New;' } fs:18";
  EXPECT_EQ(batches(bytes, nullptr, 20),
            (std::vector<std::string>{head, "'" + line1 + "' par", "'" + line2 + "' par", "}"}));
  // Control bytes show as full stops.
  EXPECT_EQ(batches("\x01\x1f \x7f\xff")[1], "'00000000: 01 1F 20 7F FF" + std::string(35, ' ') + ".. \\x7F\\xFF" +
                                                     std::string(11, ' ') + "' par");
  // An empty file is no text: the head and the closing only.
  EXPECT_EQ(batches(""), (std::vector<std::string>{head, "}"}));
  // A dump batch holds one line.
  std::string binary(16 * 300 + 5, '\0');
  const std::vector<std::string> many = batches(binary);
  ASSERT_EQ(many.size(), 1u + 301u + 1u);
  EXPECT_EQ(many[300].substr(0, 10), "'0000012B:");
  EXPECT_EQ(many[301].substr(0, 10), "'0000012C:");
}

// The template's batches go to the engine directly with no delay point
// allowed, its outer group left open.
struct TemplateCapture {
  static inline std::vector<std::string> appended;
  static inline bool delayActive = false;
  static inline bool appendedWithDelay = false;
  static int32_t append(TokenSource*, const Token* t, int32_t n) {
    uint32_t left = 0;
    appended.push_back(t != nullptr ? render(t, n, left) : "flush");
    if (delayActive) appendedWithDelay = true;
    return 0;
  }
  static TokenSource* set(TokenSource* s) {
    delayActive = true;
    return s;
  }
  static TokenSource* reset(TokenSource* s) {
    delayActive = false;
    return s;
  }
};

TEST_F(PlainText, TemplateOuterGroupStaysOpen) {
  ASSERT_TRUE(writeFile(dir_ / "template.rtf", "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 }"));
  ASSERT_TRUE(writeFile(dir_ / "plain.txt", "not rtf"));
  EflOfficeHooks hooks{};
  hooks.srcAppendTokens = TemplateCapture::append;
  hooks.srcSetDelayActive = TemplateCapture::set;
  hooks.srcResetDelayActive = TemplateCapture::reset;
  efl_SetOfficeHooks(&hooks);
  TemplateCapture::appended.clear();
  TemplateCapture::delayActive = true;
  EXPECT_EQ(batches("abc\n", "template.rtf"), (std::vector<std::string>{"'abc' par", "}"}));
  EXPECT_EQ(TemplateCapture::appended,
            std::vector<std::string>{"{ rtf:1 { fonttbl { f:0 'Arial;' } } f:0 fs:20"});
  EXPECT_FALSE(TemplateCapture::appendedWithDelay);
  EXPECT_TRUE(TemplateCapture::delayActive);
  // A template that is no RTF, or is missing, is passed over.
  TemplateCapture::appended.clear();
  EXPECT_EQ(batches("abc\n", "plain.txt"), (std::vector<std::string>{"{ rtf:1", "'abc' par", "}"}));
  EXPECT_EQ(batches("abc\n", "missing.rtf"), (std::vector<std::string>{"{ rtf:1", "'abc' par", "}"}));
  EXPECT_TRUE(TemplateCapture::appended.empty());
}

TEST_F(PlainText, HostileTextEndsInBoundedTime) {
  std::string junk;
  for (int i = 0; i < 70000; ++i) junk.push_back(static_cast<char>((i * 7919 + 13) & 0xFF));
  const std::string cases[] = {std::string(1 << 20, 'a'), std::string(100000, '\0'), junk,
                               "\x1a" + std::string(100000, '\0'), std::string(100000, '\r')};
  for (const std::string& c : cases) {
    const std::vector<std::string> b = batches(c);
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.back(), "}");
  }
}

// ---- text elements ----

class TextElements : public PlainText {
 protected:
  // The texts of the elements read from the bytes, and their positions.
  std::vector<TextElement*> read(const std::string& bytes, int32_t* status = nullptr) {
    ElsData* layer = newLayer();
    EXPECT_NE(layer, nullptr);
    if (layer == nullptr) return {};
    Stream* s = streamOf(bytes, "text.txt");
    const int32_t r = EFL_ReadTextFile(layer, s);
    FLR_Close(s);
    if (status != nullptr) *status = r;
    std::vector<TextElement*> out;
    for (ElementRecord* e : children(desc(layer)->root)) {
      EXPECT_EQ(e->type, 10);
      out.push_back(reinterpret_cast<TextElement*>(e));
    }
    return out;
  }
  static std::vector<std::string> texts(const std::vector<TextElement*>& elements) {
    std::vector<std::string> out;
    for (TextElement* e : elements) out.emplace_back(e->text != nullptr ? e->text : "(null)");
    return out;
  }
};

TEST_F(TextElements, ChunksOfThreeLines) {
  const std::vector<std::string> seven{"l1\r\nl2\r\nl3\r\n", "l4\r\nl5\r\nl6\r\n", "l7\r\n"};
  const struct {
    std::string bytes;
    std::vector<std::string> texts;
  } cases[] = {
      {"", {}},
      {"l1\nl2\nl3\nl4\nl5\nl6\nl7\n", seven},
      {"l1\r\nl2\r\nl3\r\nl4\r\nl5\r\nl6\r\nl7\r\n", seven},
      {"l1\rl2\rl3\rl4\rl5\rl6\rl7\r", seven},
      {"l1\n\rl2\n\rl3\n\rl4\n\rl5\n\rl6\n\rl7\n\r", seven},
      {"l1\nl2\nl3\nl4\nl5\nl6\nl7", {"l1\r\nl2\r\nl3\r\n", "l4\r\nl5\r\nl6\r\n", "l7"}},
      {"a\n\nb", {"a\r\n\r\nb"}},
      {"a\r\n\r\n\r\nb", {"a\r\n\r\n\r\n", "b"}},
  };
  for (const auto& c : cases) {
    int32_t status = -99;
    EXPECT_EQ(texts(read(c.bytes, &status)), c.texts) << c.bytes;
    EXPECT_EQ(status, 0);
  }
}

// Element texts are UTF-8: a file with the byte-order mark or valid UTF-8
// is taken as it is (without the mark), any other as Windows-1252.
TEST_F(TextElements, TextsAreUtf8WhateverTheFilesEncoding) {
  const std::string utf8 = "Gr\xC3\xB6\xC3\x9F" "e \xE2\x82\xAC";
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"Windows-1252", "Gr\xF6\xDF" "e \x80"},
      {"UTF-8", utf8},
      {"UTF-8 with the mark", "\xEF\xBB\xBF" + utf8},
  };
  for (const auto& c : cases) {
    int32_t status = -99;
    EXPECT_EQ(texts(read(c.bytes, &status)), std::vector<std::string>{utf8}) << c.name;
    EXPECT_EQ(status, 0);
  }
  // A long line of two-byte characters: no chunk cuts a character.
  std::string line;
  for (int i = 0; i < 1500; ++i) line += "\xC3\xA4";
  std::string joined;
  for (const std::string& t : texts(read(line))) {
    ASSERT_FALSE(t.empty());
    EXPECT_NE(static_cast<unsigned char>(t.front()) & 0xC0, 0x80u) << "a chunk starts inside a character";
    joined += t;
  }
  EXPECT_EQ(joined, line);
}

TEST_F(TextElements, LongLinesFillChunksDownThePage) {
  const std::vector<TextElement*> e = read(std::string(5000, 'x'));
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(texts(e), (std::vector<std::string>{std::string(1997, 'x'), std::string(1997, 'x'),
                                                 std::string(1006, 'x')}));
  EXPECT_EQ(e[0]->position.y, 0);
  EXPECT_EQ(e[0]->position.x, 0);
  for (size_t i = 1; i < e.size(); ++i) {
    EXPECT_EQ(e[i]->position.y, e[i - 1]->mer.ymax);
    EXPECT_EQ(e[i]->position.x, 0);
  }
  EXPECT_GT(e[1]->position.y, e[0]->position.y);
  // Two complete lines and a long third: the lines now, the rest goes on.
  const std::vector<TextElement*> f = read("a\nb\n" + std::string(3000, 'z') + "\nc");
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(texts(f)[0], "a\r\nb\r\n");
  EXPECT_EQ(texts(f)[1], std::string(1997, 'z'));
  EXPECT_EQ(texts(f)[2], std::string(1003, 'z') + "\r\nc");
}

TEST_F(TextElements, StartPointFromTheAsciiTextGroup) {
  auto* prefs = static_cast<AsciiTextPrefs*>(CFG_GetDefaults(CFG_GROUP_ASCIITEXT, 0));
  ASSERT_NE(prefs, nullptr);
  const AsciiTextPrefs saved = *prefs;
  prefs->xOffset = 10;
  prefs->yOffset = 20;
  const std::vector<TextElement*> e = read("a\nb\nc\nd\n");
  *prefs = saved;
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0]->position.x, 10 * 4096);
  EXPECT_EQ(e[0]->position.y, 20 * 4096);
  EXPECT_EQ(e[1]->position.x, 10 * 4096);
  EXPECT_EQ(e[1]->position.y, e[0]->mer.ymax);
}

struct StatusCapture {
  static inline std::vector<std::string> texts;
  static int32_t show(const char* t) {
    texts.emplace_back(t);
    return 0;
  }
};

TEST_F(TextElements, ProgressInTheStatusLine) {
  EflOfficeHooks hooks{};
  hooks.statusMsg = StatusCapture::show;
  efl_SetOfficeHooks(&hooks);
  StatusCapture::texts.clear();
  read(std::string(5000, 'x'));
  EXPECT_EQ(StatusCapture::texts,
            (std::vector<std::string>{"Lese ASCII Text Datei, 39% erledigt", "Lese ASCII Text Datei, 79% erledigt",
                                      "Lese ASCII Text Datei, 100% erledigt"}));
}

}  // namespace
}  // namespace tarvex::test
