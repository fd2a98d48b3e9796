// Office files that other projects keep as test data (the corpus: Word
// 6/95 documents, WordPerfect 5 and 6 documents, Excel 5 workbooks), read
// through the dispatcher with the real engine: each opens into one
// formatted-text element whose text is the text LibreOffice or wpd2text
// gives for the same file, word for word.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "import_fixture.h"
#include "tarvex09.h"
#include "tarvex16.h"

namespace tarvex::test {
namespace {

// The text of the document the engine builds, taken when the element is
// made (the engine's own function is called).
std::string gText;
ElementRecord* gatherWhenMade(const FileRecord* record, TokenSource* source) {
  gText.clear();
  if (source != nullptr) {
    void* root = etx_SrcRoot(source);
    const int32_t n = etx_GatherText(root, nullptr, 0);
    gText.assign(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
    etx_GatherText(root, gText.data(), n + 1);
    gText.resize(static_cast<size_t>(std::max(n, 0)));
  }
  return ETX_FtxtCreateEGF(record, source);
}

std::vector<std::string> words(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// A date as a date field shows it: digits and slashes, two slashes.
bool dateWord(const std::string& w) {
  return std::count(w.begin(), w.end(), '/') == 2 &&
         std::all_of(w.begin(), w.end(), [](char c) { return c == '/' || (c >= '0' && c <= '9'); });
}

// Where two word lists part: "" when they are equal (word by word, as the
// predicate compares them), else the words around the first difference.
template <typename Same>
std::string firstDifference(const std::vector<std::string>& ours, const std::vector<std::string>& theirs, Same same) {
  size_t i = 0;
  while (i < ours.size() && i < theirs.size() && same(ours[i], theirs[i])) ++i;
  if (i == ours.size() && i == theirs.size()) return "";
  auto around = [&](const std::vector<std::string>& v) {
    std::string s;
    for (size_t k = i >= 5 ? i - 5 : 0; k < std::min(v.size(), i + 6); ++k) s += (k == i ? "[" : "") + v[k] + (k == i ? "] " : " ");
    return s;
  };
  return "word " + std::to_string(i) + " of " + std::to_string(ours.size()) + "/" + std::to_string(theirs.size()) +
         "\n ours:   " + around(ours) + "\n theirs: " + around(theirs);
}

// Words of a document: equal, or both a date, which LibreOffice shows as of
// the day it converts the file where the file keeps (and the reader shows)
// the date of its field's last update.
std::string firstDifference(const std::vector<std::string>& ours, const std::vector<std::string>& theirs) {
  return firstDifference(ours, theirs, [](const std::string& a, const std::string& b) {
    return a == b || (dateWord(a) && dateWord(b));
  });
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  return text;
}

class OfficeCorpus : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    EflOfficeHooks hooks{};
    hooks.ftxtCreateEGF = gatherWhenMade;
    efl_SetOfficeHooks(&hooks);
  }
  void TearDown() override {
    efl_SetOfficeHooks(nullptr);
    ImportTest::TearDown();
  }
  // Reads a corpus file through the dispatcher; its text, or "(failed)".
  std::string read(const std::string& path, int32_t* format = nullptr) {
    const std::string name = std::filesystem::path(path).filename();
    std::filesystem::copy_file(path, dir_ / name, std::filesystem::copy_options::overwrite_existing);
    ElsData* layer = newLayer(DOC_LAYER_EDIT, name.c_str());
    if (layer == nullptr) return "(failed)";
    Stream* s = openRead(name);
    if (s == nullptr) return "(failed)";
    gText = "(no element)";
    const int32_t rc = EFL_ReadFile(layer, s, nullptr, nullptr);
    FLR_Close(s);
    if (rc != 0) return "(failed)";
    if (format != nullptr) *format = desc(layer)->formatCode1;
    return gText;
  }
};

// ---------------------------------------------------------------------------
// Word 6/95

std::string wordFolder() { return corpusRoot() + "/poi-word6/"; }

// LibreOffice's texts of the corpus's Word files, made by one run for the
// whole suite (LibreOffice starts slowly) in a private instance folder.
class WordCorpus : public OfficeCorpus {
 protected:
  static void SetUpTestSuite() {
    texts_.clear();
    if (access(wordFolder().c_str(), R_OK) != 0 || !haveTool("/usr/bin/soffice")) return;
    work_ = new TempDir();
    std::vector<std::string> argv = {"/usr/bin/soffice", "-env:UserInstallation=file://" + (*work_ / "lo"),
                                     "--headless", "--convert-to", "txt:Text (encoded):UTF8",
                                     "--outdir", *work_ / "txt"};
    for (const auto& e : std::filesystem::directory_iterator(wordFolder()))
      if (e.path().extension() == ".doc") argv.push_back(e.path());
    runTool(argv, ToolRun{"", "", false, 600});
    for (const auto& e : std::filesystem::directory_iterator(wordFolder()))
      if (e.path().extension() == ".doc")
        texts_[e.path().filename()] = readText(*work_ / ("txt/" + e.path().stem().string() + ".txt"));
  }
  static void TearDownTestSuite() {
    delete work_;
    work_ = nullptr;
  }
  static inline TempDir* work_ = nullptr;
  static inline std::map<std::string, std::string> texts_;
};

TEST_F(WordCorpus, EachDocumentReadsAsLibreOfficeReadsIt) {
  if (access(wordFolder().c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  TARVEX_REQUIRE_TOOL("/usr/bin/soffice");
  ASSERT_FALSE(texts_.empty());
  for (const auto& [name, theirs] : texts_) {
    int32_t format = 0;
    const std::string ours = read(wordFolder() + name, &format);
    EXPECT_EQ(format, EFC_WORD6) << name;
    EXPECT_EQ(firstDifference(words(ours), words(theirs)), "") << name;
  }
}

// A novel in Russian, its fonts in the Cyrillic character set (code page
// 1251), reads in Cyrillic.
TEST_F(WordCorpus, ARussianNovelReadsInCyrillic) {
  const std::string path = wordFolder() + "Bug50955.doc";
  if (access(path.c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  const std::string text = read(path);
  // "Если вы существуете - привет!" in UTF-8.
  EXPECT_NE(text.find("\xD0\x95\xD1\x81\xD0\xBB\xD0\xB8 \xD0\xB2\xD1\x8B \xD1\x81\xD1\x83\xD1\x89\xD0\xB5\xD1\x81\xD1"
                      "\x82\xD0\xB2\xD1\x83\xD0\xB5\xD1\x82\xD0\xB5 - \xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82!"),
            std::string::npos)
      << text.substr(0, 400);
}

// ---------------------------------------------------------------------------
// WordPerfect

std::string wordPerfectFolder() { return corpusRoot() + "/tika-wordperfect/"; }

TEST_F(OfficeCorpus, WordPerfectDocumentsReadAsLibwpdReadsThem) {
  if (access(wordPerfectFolder().c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  TARVEX_REQUIRE_TOOL("/usr/bin/wpd2text");
  const struct {
    const char* name;
    int32_t format;
  } files[] = {{"testWordPerfect_5_0.wp", EFC_WPF5}, {"testWordPerfect.wpd", EFC_WPF6}};
  for (const auto& f : files) {
    const std::string path = wordPerfectFolder() + f.name;
    ToolResult printed = runTool({"/usr/bin/wpd2text", path});
    ASSERT_EQ(printed.status, 0) << f.name;
    // libwpd gives the apostrophe of the WordPerfect character sets (set 1,
    // characters 9 to 11) as the combining comma above; the readers show
    // the right single quotation mark of the code page.
    for (size_t at; (at = printed.out.find("\xCC\x93")) != std::string::npos;) printed.out.replace(at, 2, "\xE2\x80\x99");
    // A hyphen that WordPerfect 5 set at a line end is followed by a
    // deletable return (code 0x90), which libwpd prints as a line end and
    // the reader passes over: the hyphenated word stays one word.
    for (size_t at; (at = printed.out.find("-\n")) != std::string::npos;) printed.out.erase(at + 1, 1);
    int32_t format = 0;
    const std::string ours = read(path, &format);
    EXPECT_EQ(format, f.format) << f.name;
    EXPECT_EQ(firstDifference(words(ours), words(printed.out)), "") << f.name;
  }
}

// ---------------------------------------------------------------------------
// Excel 5

std::string excelFolder() { return corpusRoot() + "/calamine-biff5/"; }

// The cells of a CSV text (fields quoted with '"', quotes doubled inside).
std::vector<std::string> csvCells(const std::string& text) {
  std::vector<std::string> cells;
  std::string cell;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',' || c == '\n' || c == '\r') {
      cells.push_back(cell);
      cell.clear();
    } else {
      cell += c;
    }
  }
  cells.push_back(cell);
  return cells;
}

// LibreOffice's cells of the corpus's workbooks, as it shows them (every
// sheet a CSV file), made by one run for the whole suite in a private
// instance folder.
class ExcelLibreOffice : public OfficeCorpus {
 protected:
  static void SetUpTestSuite() {
    sheets_.clear();
    if (access(excelFolder().c_str(), R_OK) != 0 || !haveTool("/usr/bin/soffice")) return;
    work_ = new TempDir();
    std::vector<std::string> argv = {"/usr/bin/soffice", "-env:UserInstallation=file://" + (*work_ / "lo"), "--headless",
                                     "--convert-to",
                                     // Comma, quote, UTF-8, from line 1, cells as shown, every sheet.
                                     "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1",
                                     "--outdir", *work_ / "csv"};
    for (const auto& e : std::filesystem::directory_iterator(excelFolder()))
      if (e.path().extension() == ".xls") argv.push_back(e.path());
    runTool(argv, ToolRun{"", "", false, 600});
    for (const auto& e : std::filesystem::directory_iterator(*work_ / "csv")) {
      const std::string name = e.path().filename();
      for (const auto& x : std::filesystem::directory_iterator(excelFolder()))
        if (x.path().extension() == ".xls" && name.rfind(x.path().stem().string() + "-", 0) == 0)
          sheets_[x.path().filename()].push_back(readText(e.path()));
    }
  }
  static void TearDownTestSuite() {
    delete work_;
    work_ = nullptr;
  }
  static inline TempDir* work_ = nullptr;
  static inline std::map<std::string, std::vector<std::string>> sheets_;
};

// Words of cells: the cells' texts split at blanks, the spaces of the
// number formats (en spaces, "_)") taken as blanks.
std::vector<std::string> cellWords(const std::vector<std::string>& cells) {
  std::string all;
  for (std::string c : cells) {
    for (size_t at; (at = c.find("\xE2\x80\x82")) != std::string::npos;) c.replace(at, 3, " ");
    all += c + " ";
  }
  return words(all);
}

// Words of cells, equal or shown otherwise by LibreOffice: a boolean cell
// as 1 or 0 (the reader shows TRUE or FALSE); the date format 14 with the
// year's four digits (the reader with two, "m/d/yy"); a formula giving the
// workbook's own file name as LibreOffice's file (the reader shows the
// stored result).
bool sameCellWord(const std::string& ours, const std::string& theirs) {
  if (ours == theirs) return true;
  if ((ours == "TRUE" && theirs == "1") || (ours == "FALSE" && theirs == "0")) return true;
  if (dateWord(ours) && dateWord(theirs) && theirs.size() == ours.size() + 2 &&
      theirs.compare(0, theirs.rfind('/') + 1, ours, 0, ours.rfind('/') + 1) == 0 &&
      theirs.substr(theirs.size() - 2) == ours.substr(ours.size() - 2))
    return true;
  return ours.find(".xls]") != std::string::npos && theirs.rfind("'file://", 0) == 0;
}

TEST_F(ExcelLibreOffice, EachWorkbookReadsAsLibreOfficeShowsIt) {
  if (access(excelFolder().c_str(), R_OK) != 0) GTEST_SKIP() << "no corpus";
  TARVEX_REQUIRE_TOOL("/usr/bin/soffice");
  ASSERT_FALSE(sheets_.empty());
  for (const auto& [name, csvs] : sheets_) {
    int32_t format = 0;
    const std::string ours = read(excelFolder() + name, &format);
    EXPECT_EQ(format, EFC_EXCEL) << name;
    // Our cells: rows end at line ends, cells at tabs.
    std::vector<std::string> ourCells;
    std::istringstream in(ours);
    for (std::string line; std::getline(in, line);)
      for (std::istringstream cs(line); std::getline(cs, line, '\t');) ourCells.push_back(line);
    std::vector<std::string> theirCells;
    for (const std::string& csv : csvs) {
      for (std::string c : csvCells(csv)) {
        // The worksheet of biff5-rich-text-string.xls is labelled version 6
        // (its cells are version 5's): LibreOffice shows the question mark
        // of one of its rich-text cells as a black square.
        if (name == "biff5-rich-text-string.xls")
          for (size_t at; (at = c.find("\xE2\x96\xA0")) != std::string::npos;) c.replace(at, 3, "?");
        theirCells.push_back(c);
      }
    }
    EXPECT_EQ(firstDifference(cellWords(ourCells), cellWords(theirCells), sameCellWord), "") << name;
  }
}

}  // namespace
}  // namespace tarvex::test
