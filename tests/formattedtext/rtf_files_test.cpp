// RTF files end to end: the office readers' tokenizer feeds the engine;
// every file of the RTF corpus builds to its end, and the plain text of the
// root container matches what unrtf prints for the body of the files whose
// text it reads the same way.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "etx_tokens.h"
#include "tarvex_test.h"

namespace tarvex::test {
namespace {

const std::string kDir = tarvex::test::corpusRoot() + "/rtfjs-rtf-wmf/rtf";

// White space runs as one blank, none at the ends.
std::string collapse(const std::string& s) {
  std::string out;
  bool blank = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

// The body unrtf prints: what follows its line of dashes.
std::string unrtfBody(const std::string& path) {
  ToolResult r = runTool({"unrtf", "--text", path});
  if (r.status != 0) return "\x01";
  const size_t dashes = r.out.find("-----------------\n");
  return dashes == std::string::npos ? r.out : r.out.substr(dashes + 18);
}

TokenSource* readRtf(const std::string& path, bool delays, int* destroyed) {
  const Toks all = rtfTokens(tarvex::test::readFile(path));
  return drive(batchesOf(all, 300), delays, destroyed);
}

TEST(EtxRtfFiles, EveryFileBuildsToItsEnd) {
  if (!std::filesystem::is_directory(kDir)) GTEST_SKIP() << "no RTF corpus at " << kDir;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kDir)) {
    if (entry.path().extension() != ".rtf") continue;
    ++files;
    for (bool delays : {false, true}) {
      int destroyed = 0;
      TokenSource* s = readRtf(entry.path().string(), delays, &destroyed);
      ASSERT_NE(s, nullptr) << entry.path();
      const std::vector<int32_t> ty = types(etx_SrcRoot(s));
      ASSERT_FALSE(ty.empty()) << entry.path();
      EXPECT_EQ(ty.back(), 38) << entry.path();  // the document object ends the tree
      EXPECT_EQ(ETX_SrcQueryDelay(s), nullptr) << entry.path();
      EXPECT_EQ(destroyed, 1) << entry.path();
      ETX_SrcDestroy(s);
    }
  }
  EXPECT_GT(files, 0);
}

// The office readers' tokenizer takes every letter and digit after a
// backslash as one word ("\highlight0Normal" is one unknown word), where
// unrtf ends the word at its number. A copy with a blank after such a number
// reads the same in both.
std::string separateParameters(const std::string& rtf) {
  std::string out;
  for (size_t i = 0; i < rtf.size(); ++i) {
    out += rtf[i];
    if (rtf[i] != '\\' || i + 1 >= rtf.size() || !std::isalpha(static_cast<unsigned char>(rtf[i + 1]))) continue;
    size_t k = i + 1;
    while (k < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[k]))) ++k;
    if (k < rtf.size() && rtf[k] == '-') ++k;
    size_t d = k;
    while (d < rtf.size() && std::isdigit(static_cast<unsigned char>(rtf[d]))) ++d;
    out.append(rtf, i + 1, d - i - 1);
    if (d > k && d < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[d]))) out += ' ';
    i = d - 1;
  }
  return out;
}

TEST(EtxRtfFiles, PlainTextMatchesUnrtf) {
  if (!std::filesystem::is_directory(kDir)) GTEST_SKIP() << "no RTF corpus at " << kDir;
  TARVEX_REQUIRE_TOOL("unrtf");
  TempDir dir;
  struct Case {
    const char* name;
    bool lines;
  };
  for (const Case c : {Case{"colors", true}, Case{"implicit-par", true}, Case{"paragraph-properties", true},
                       Case{"superscript-subscript", false}}) {
    const std::string original = kDir + "/" + c.name + ".rtf";
    if (!std::filesystem::exists(original)) continue;
    const std::string path = dir / (std::string(c.name) + ".rtf");
    ASSERT_TRUE(writeFile(path, separateParameters(tarvex::test::readFile(original))));
    TokenSource* s = readRtf(path, false, nullptr);
    ASSERT_NE(s, nullptr) << c.name;
    const std::string ours = text(etx_SrcRoot(s));
    if (c.lines) {
      EXPECT_NE(ours.find("\r\n"), std::string::npos) << c.name;  // paragraphs end with CR LF
    }
    EXPECT_EQ(collapse(ours), collapse(unrtfBody(path))) << c.name;
    ETX_SrcDestroy(s);
  }
}

TEST(EtxRtfFiles, ColourTableHoldsTheFileEntries) {
  const std::string path = kDir + "/colors.rtf";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "no " << path;
  TokenSource* s = readRtf(path, false, nullptr);
  void* table = etx_SrcColourTable(s);
  ASSERT_NE(table, nullptr);
  // ";\red0\green0\blue0;\red255\green255\blue255;\red255\green0\blue0;..."
  // The empty first entry takes the unset (black) components; black is
  // stored as 0xFFFFFF and white as 0.
  const std::vector<uint32_t> expected = {0xFFFFFF, 0xFFFFFF, 0x000000, 0xFF0000, 0x0000FF,
                                          0x00FF00, 0x00FF00, 0x00FF00, 0x2969E1};
  ASSERT_EQ(etx_ColourTableGet(table, -1, nullptr), static_cast<int32_t>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    uint32_t c = 1;
    EXPECT_EQ(etx_ColourTableGet(table, static_cast<int32_t>(i), &c), 0);
    EXPECT_EQ(c, expected[i]) << i;
  }
  ETX_SrcDestroy(s);
}

}  // namespace
}  // namespace tarvex::test
