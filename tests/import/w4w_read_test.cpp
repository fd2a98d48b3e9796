// The outside word-processor filters, through stand-in filter libraries
// built by the tests (they copy their input to their output and note each
// call): which library each format code loads and with which option, the
// spreadsheet route reading the intermediate code into table tokens, the
// word-processor route through RTF, failures that let the built-in readers
// run, and the temporary files, which are gone afterwards on every road.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "import_fixture.h"
#include "office_tokens.h"
#include "tarvex09.h"
#include "wpf_builder.h"

namespace tarvex::test {
namespace {

// One intermediate-code record: code, fields each ended by 0x1F.
std::string rec(const char* code, const std::vector<std::string>& fields = {}) {
  // The code is joined as a separate string because a hex escape runs on through hex digits:
  // "\x1DBBT" would take the two Bs into the escape. rec("BCO", {"0"}) gives 1D, BCO, 0, 1F, 1E.
  std::string r = "\x1D" + std::string(code);
  for (const std::string& f : fields) r += f + "\x1F";
  return r + "\x1E";
}

// Global because the hook is a plain function without a context argument. It must be emptied
// before each read whose tokens are examined.
std::vector<std::string> gAppended;
// Sees each batch on its way to the engine and then passes it on unchanged, so the layer is still
// built while the tokens are noted.
int32_t recordAppend(TokenSource* s, const Token* t, int32_t n) {
  uint32_t binary = 0;
  if (t != nullptr && n > 0) gAppended.push_back(render(t, n, binary));
  return ETX_SrcAppendTokens(s, t, n);
}

class W4W : public ImportTest {
 protected:
  void SetUp() override {
    // The base comes first, since the directories below are made inside its dir_.
    ImportTest::SetUp();
    tmp_ = dir_ / "tmp";
    std::filesystem::create_directories(tmp_);
    // An unset and an empty TMPDIR are both kept as "", and TearDown unsets the variable for
    // either.
    savedTmp_ = getenv("TMPDIR") != nullptr ? getenv("TMPDIR") : "";
    // Temporary files now go to a directory of the test's own, where tempEmpty() can see whatever
    // is left behind.
    setenv("TMPDIR", tmp_.c_str(), 1);
    setenv("TARVEX_W4W_LOG", (dir_ / "calls.txt").c_str(), 1);
    EflW4WHooks hooks{TARVEX_W4W_DIR};
    efl_SetW4WHooks(&hooks);
    EflOfficeHooks office{};
    office.srcAppendTokens = recordAppend;
    efl_SetOfficeHooks(&office);
    gAppended.clear();
    prefs_ = static_cast<FontXlatPrefs*>(CFG_GetDefaults(CFG_GROUP_FONTXLAT, 0));
    ASSERT_NE(prefs_, nullptr);
    // The font preferences are the program's shared defaults, so a change made by one test would
    // reach the next one unless it is put back.
    savedLoader_ = prefs_->externalLoader;
  }
  void TearDown() override {
    prefs_->externalLoader = savedLoader_;
    // The hooks are taken away before the base class tears down, so later tests do not run through
    // this fixture's recorder or filter directory.
    efl_SetOfficeHooks(nullptr);
    efl_SetW4WHooks(nullptr);
    unsetenv("TARVEX_W4W_LOG");
    if (savedTmp_.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", savedTmp_.c_str(), 1);
    ImportTest::TearDown();
  }

  // Reads a file of the given bytes through the filters with the code.
  int32_t read(const std::string& name, const std::string& bytes, int32_t code, int16_t subcode = 3,
               ElsData** out = nullptr) {
    EXPECT_TRUE(writeFile(dir_ / name, bytes));
    ElsData* layer = newLayer(DOC_LAYER_EDIT, name.c_str());
    EXPECT_NE(layer, nullptr);
    // Handed over before the read, so that a failing read still lets the test look at its layer.
    if (out != nullptr) *out = layer;
    gAppended.clear();
    return EFL_ReadW4WFile(layer, nullptr, nullptr, code, subcode);
  }
  std::string tokens() const {
    std::string all;
    // The batches are joined with a blank, so an expected run is found even where it crosses from
    // one append to the next.
    for (const std::string& b : gAppended) all += (all.empty() ? "" : " ") + b;
    return all;
  }
  std::string calls() { return readFile(dir_ / "calls.txt"); }
  bool tempEmpty() const { return std::filesystem::is_empty(tmp_); }

  std::string tmp_, savedTmp_;
  FontXlatPrefs* prefs_ = nullptr;
  int16_t savedLoader_ = 0;
};

TEST_F(W4W, DetectionNamesNoFormatAndKeepsThePosition) {
  // Two foreign bytes stand before the data and the stream is placed behind them: the answer must
  // be 1000 for all three inputs, and the position must be back at 2 and not at 0.
  for (const std::string& bytes : {std::string("{\\rtf1 x}"), Wp5Builder().bytes(), std::string(300, '\x1D')}) {
    Stream* s = memoryStream("ab" + bytes);
    FLR_Seek(s, 2, FLR_SEEK_SET);
    int16_t subcode = 7;
    EXPECT_EQ(efl_DetermineW4WFile(s, (dir_ / "x.doc").c_str(), &subcode), 1000);
    EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 2);
    FLR_Close(s);
  }
}

TEST_F(W4W, EachCodeLoadsItsFilterWithItsOption) {
  const std::string sheet = "Cell" + rec("BBT") + "bold" + rec("EBT");
  const std::string rtf = "{\\rtf1 Hello filter\\par}";
  struct Row {
    int32_t code;
    const std::string* input;
    const char* expected;  // the calls noted, in order
    const char* text;      // in the tokens
  };
  // The test filters copy their input, so each input is already in the form its route ends in:
  // intermediate code for the two spreadsheet codes, RTF for the others. The spreadsheet codes
  // note a single call. The others note a second one, to W4W19T, which is asked for the RTF.
  const Row rows[] = {
      {EFC_QUATTRO, &sheet, "W4W801F WFWfrom 3C\n", "'bold'"},
      {EFC_EXCEL, &sheet, "W4W21F WFWfrom 3C\n", "'bold'"},
      {EFC_PARADOX, &rtf, "W4W703F WFWfrom 3\nW4W19T wfwto 2a\n", "'Hello filter'"},
      {EFC_WORD_DOS, &rtf, "W4W05F WFWfrom 3\nW4W19T wfwto 2a\n", "'Hello filter'"},
      {EFC_WPF5, &rtf, "W4W07F WFWfrom 3\nW4W19T wfwto 2a\n", "'Hello filter'"},
      {EFC_WPF6, &rtf, "W4W48F WFWfrom 3\nW4W19T wfwto 2a\n", "'Hello filter'"},
  };
  for (const Row& r : rows) {
    // The filters add to the log, so the calls of the row before would otherwise still be in it.
    std::filesystem::remove(dir_ / "calls.txt");
    ElsData* layer = nullptr;
    EXPECT_EQ(read("in" + std::to_string(r.code), *r.input, r.code, 3, &layer), 0) << r.code;
    EXPECT_EQ(calls(), r.expected) << r.code;
    EXPECT_NE(tokens().find(r.text), std::string::npos) << r.code << ": " << tokens();
    EXPECT_EQ(desc(layer)->formatCode1, r.code) << r.code;
    EXPECT_EQ(desc(layer)->formatCode2, r.code) << r.code;
    ASSERT_EQ(children(desc(layer)->root).size(), 1u) << r.code;
    EXPECT_EQ(children(desc(layer)->root)[0]->type, 26) << r.code;
    EXPECT_TRUE(tempEmpty()) << r.code;
  }
}

TEST_F(W4W, FailuresAnswerMinusOneAndLeaveNoTemporaryFile) {
  // No library of the number; a library without its entry point (nothing
  // converted); no RTF library.
  EXPECT_EQ(read("a.xyz", "x", 230), -1);
  // Here a library is found and loaded but has nothing to call, which must end like a missing
  // library: -1 and no temporary file.
  EXPECT_EQ(read("b.xyz", "x", 220), -1);  // W4W20F has no entry point
  EXPECT_TRUE(tempEmpty());
  const std::string empty = dir_ / "empty";
  std::filesystem::create_directories(empty);
  EflW4WHooks none{empty.c_str()};
  efl_SetW4WHooks(&none);
  ElsData* layer = nullptr;
  EXPECT_EQ(read("c.doc", "{\\rtf1 x}", EFC_WORD_DOS, 0, &layer), -1);
  // A failed read must leave the root without children, so that a reader tried afterwards starts
  // on an empty layer.
  EXPECT_TRUE(children(desc(layer)->root).empty());
  EXPECT_TRUE(tempEmpty());
}

TEST_F(W4W, WithoutFiltersTheBuiltInWordPerfectReadersStillRead) {
  const std::string empty = dir_ / "empty";
  std::filesystem::create_directories(empty);
  EflW4WHooks none{empty.c_str()};
  efl_SetW4WHooks(&none);
  // The outside filters are switched on but their directory is empty, so the read has to go on to
  // the built-in readers after that failure.
  prefs_->externalLoader = 1;
  login();
  struct Row {
    const char* name;
    std::string bytes;
    int32_t code;
  };
  const Row rows[] = {
      {"five.wpd", Wp5Builder().body("Built in").bytes(), EFC_WPF5},
      {"six.wpd", Wp6Builder().body("Built\x80in").bytes(), EFC_WPF6},
  };
  for (const Row& r : rows) {
    ASSERT_TRUE(writeFile(dir_ / r.name, r.bytes));
    ElsData* layer = newLayer(DOC_LAYER_EDIT, r.name);
    Stream* s = openRead(r.name);
    gAppended.clear();
    EXPECT_EQ(EFL_ReadFile(layer, s, nullptr, nullptr), 0) << r.name;
    FLR_Close(s);
    EXPECT_EQ(desc(layer)->formatCode1, r.code) << r.name;
    // Compared up to the first word, since the two bodies separate their words with different
    // bytes.
    EXPECT_NE(tokens().find("'Built"), std::string::npos) << r.name << ": " << tokens();
  }
}

// The intermediate code of the spreadsheet route, as tokens.
TEST_F(W4W, IntermediateCodeBecomesTableTokens) {
  // In the rows, a size of 240 becomes fs:24, a tenth. The fifth BCO field picks the alignment, 2
  // for qc and 3 for qr. The expected column positions agree with 7.2 units for each place from a
  // column's start to its end, both counted: 0 to 10 is 11 places and gives 79; 5 to 20 adds 16,
  // and 27 places give 194.
  struct Row {
    const char* what;
    std::string code;
    std::string expected;  // a run of the tokens
  };
  const Row rows[] = {
      {"the prologue and row definition", "x",
       "{ rtf:1 tarvexpgexpandx:1 tarvexpgexpandy:1 tarvexcellwrap:1 tarvexspreadsht marglsxn:180 margrsxn:180 "
       "margtsxn:180 margbsxn:180 pgwsxn:361 pghsxn:361 trowd intbl:1 trgaph:72 trbrdrh brdrw:1 trbrdrv brdrw:1 "
       "trbrdrt brdrw:1 trbrdrl brdrw:1 trbrdrb brdrw:1 trbrdrr brdrw:1 'x' intbl:0 }"},
      {"a header's text is dropped", "a" + rec("HF1") + "head" + rec("HFX") + "b", "'a' 'b'"},
      {"a tab and bold", "a" + rec("TAB") + rec("BBT") + "b" + rec("EBT"), "'a' tab b:1 'b' b:0"},
      {"fonts (three fields an entry)", rec("FDT", {"0", "3", "x", "1", "Arial", "y", "2", "Times", "z"}),
       "{ fonttbl f:1 'Arial' ';' f:2 'Times' ';' }"},
      {"a font and size", rec("SPF", {"0", "1", "2", "3", "240", "99", "98"}), "f:3 fs:24"},
      {"cells", rec("BRO") + rec("BCO", {"0", "1", "2", "3", "2", "5"}) + "A" + rec("ECG"), "qc 'A' cell row"},
      {"a cell break", rec("BRO") + rec("BCO", {"0", "1", "2", "3", "3"}) + "A" + rec("HCB") + "B",
       "qr 'A' cell 'B'"},
      {"column positions", rec("CDS", {"0", "2", "0", "10", "0", "5", "20", "0", "7"}),
       "tarvexcellxp:79 tarvexcellxp:194"},
      {"an unknown record's own data is skipped, nested records still run",
       "a" + std::string("\x1DZZZskipped") + rec("BBT") + "more\x1E" + "b", "'a' b:1 'b'"},
      {"a new page starts a new row definition", rec("CDS", {"0", "1", "0", "1", "0"}) + rec("HNP") +
                                                     rec("CDS", {"0", "1", "0", "2", "0"}),
       "tarvexcellxp:14 intbl:0 sect trowd intbl:1 trgaph:72 trbrdrh brdrw:1 trbrdrv brdrw:1 trbrdrt brdrw:1 "
       "trbrdrl brdrw:1 trbrdrb brdrw:1 trbrdrr brdrw:1 tarvexcellxp:21"},
  };
  int n = 0;
  for (const Row& r : rows) {
    // Each its own file: a file read once is held by the engine.
    EXPECT_EQ(read("s" + std::to_string(++n) + ".sheet", r.code, EFC_EXCEL), 0) << r.what;
    // A run is searched for, not the whole list, because each sheet also begins with the prologue
    // checked in the first row.
    EXPECT_NE(tokens().find(r.expected), std::string::npos) << r.what << ": " << tokens();
  }
  // No column positions without a CDS record.
  EXPECT_EQ(read("t.sheet", rec("BRO") + rec("BCO", {"0"}) + "A", EFC_EXCEL), 0);
  EXPECT_EQ(tokens().find("tarvexcellxp"), std::string::npos) << tokens();
}

TEST_F(W4W, AFieldCutByTheReadBufferIsCompletedByTheNextRead) {
  // The font name's field straddles byte 20000 of the file.
  std::string code(19990, 'x');
  code += rec("FDT", {"0", "2", "x", "1", "Helvetica Narrow Bold"});
  EXPECT_EQ(read("long.sheet", code, EFC_EXCEL), 0);
  // The message shows the first 200 characters, as the tokens hold almost 20000 letters.
  EXPECT_NE(tokens().find("f:1 'Helvetica Narrow Bold' ';'"), std::string::npos) << tokens().substr(0, 200);
}

TEST_F(W4W, TheEngineBuildsTheSheetsText) {
  // With the recorder removed, the engine gets the tokens by its usual way, so the result is
  // judged by the layer and not by gAppended.
  efl_SetOfficeHooks(nullptr);
  ElsData* layer = nullptr;
  EXPECT_EQ(read("e.sheet", rec("BRO") + rec("BCO", {"0"}) + "One" + rec("HCB") + rec("BCO", {"0"}) + "Two" + rec("ECG"),
                 EFC_EXCEL, 0, &layer),
            0);
  ASSERT_EQ(children(desc(layer)->root).size(), 1u);
  EXPECT_EQ(children(desc(layer)->root)[0]->type, 26);
}

}  // namespace
}  // namespace tarvex::test
