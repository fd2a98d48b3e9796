// The memo of the font matching: a process that finds the memo an earlier
// one left gives the same families, styles, files, metrics and advances
// without a query to fontconfig; a memo whose recorded configuration no
// longer holds is asked again and replaced; the memo of another program
// is kept beside this program's, whichever comes first in the file; texts
// that are no memo are refused.
#include <sys/stat.h>

#include <string>
#include <tuple>
#include <vector>

#include "gdi_draw_common.h"
#include "tarvex_test.h"

using namespace gdidraw;
using tarvex::test::readFile;
using tarvex::test::TempDir;
using tarvex::test::writeFile;

namespace {

// Everything text asks of the font matching, for a few faces and styles.
struct Answers {
  std::vector<std::string> families;
  std::vector<std::string> styles;
  std::vector<std::string> files;
  std::vector<std::tuple<LONG, LONG, LONG, LONG>> metrics;
  std::vector<std::vector<int>> widths;
  bool operator==(const Answers&) const = default;
};

// The memo's text with the first place fontconfig read recorded in another
// state (the text as it is when it records none).
std::string withPlaceChanged(const std::string& text) {
  const size_t stamp = text.find("\nT\t");
  if (stamp == std::string::npos) return text;
  const size_t end = text.find('\n', stamp + 1);
  const size_t state = text.rfind('\t', end);
  std::string changed = text;
  changed.replace(state + 1, end - state - 1, "1:2:3:4.000000005:6.000000007");
  return changed;
}

Answers answersOf(HDC dc) {
  Answers a;
  EnumFontFamilies(
      dc, nullptr,
      [](const LOGFONT* lf, const TEXTMETRIC*, DWORD, LPARAM data) -> int {
        reinterpret_cast<std::vector<std::string>*>(data)->push_back(lf->lfFaceName);
        return 1;
      },
      reinterpret_cast<LPARAM>(&a.families));
  for (const char* face : {"Times New Roman", "Arial", "Courier New", "No Such Family"}) {
    plat_EnumFontStyleNames(
        dc, face,
        [](const ENUMLOGFONT* f, const NEWTEXTMETRIC*, DWORD, LPARAM data) -> int {
          reinterpret_cast<std::vector<std::string>*>(data)->push_back(f->elfFullName);
          return 1;
        },
        reinterpret_cast<LPARAM>(&a.styles));
    for (int weight : {FW_NORMAL, FW_BOLD}) {
      for (DWORD italic : {0u, 1u}) {
        HFONT f = CreateFont(-40, 0, 0, 0, weight, italic, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, face);
        HGDIOBJ old = SelectObject(dc, f);
        char file[1024] = {};
        plat_FontFile(dc, file, sizeof file);
        a.files.push_back(file);
        TEXTMETRIC tm{};
        GetTextMetrics(dc, &tm);
        a.metrics.emplace_back(tm.tmAscent, tm.tmDescent, tm.tmAveCharWidth, tm.tmMaxCharWidth);
        std::vector<int> w(256);
        GetCharWidth(dc, 0, 255, w.data());
        a.widths.push_back(w);
        SelectObject(dc, old);
        DeleteObject(f);
      }
    }
  }
  return a;
}

class GdiFontMemoTest : public DrawTest {
 protected:
  void TearDown() override {
    plat_FontMemoReload(nullptr);
    DrawTest::TearDown();
  }
};

}  // namespace

TEST_F(GdiFontMemoTest, ALaterProcessTakesTheAnswersFromTheMemo) {
  TempDir dir("fontmemo");
  const std::string memo = dir / "fontmatch.cache";
  plat_FontMemoReload(dir.path().c_str());
  Surface s(4, 4);
  const Answers asked = answersOf(s.dc());
  ASSERT_GE(asked.families.size(), 3u);
  const std::string text = readFile(memo);
  // The family list, three style lists and the files of the faces.
  EXPECT_GE(plat_FontMemoCheck(text.data(), text.size()), 5);

  // A new process: the memo read again, the files matched so far forgotten.
  plat_FontMemoReload(dir.path().c_str());
  const long queries = plat_FontMatchQueries();
  EXPECT_EQ(answersOf(s.dc()), asked);
  EXPECT_EQ(plat_FontMatchQueries(), queries);
  EXPECT_EQ(readFile(memo), text);
}

TEST_F(GdiFontMemoTest, AMemoWhoseConfigurationChangedIsAskedAgain) {
  TempDir dir("fontmemo");
  const std::string memo = dir / "fontmatch.cache";
  plat_FontMemoReload(dir.path().c_str());
  Surface s(4, 4);
  const Answers asked = answersOf(s.dc());
  const std::string text = readFile(memo);
  const std::string changed = withPlaceChanged(text);
  ASSERT_NE(changed, text);
  ASSERT_TRUE(writeFile(memo, changed));

  plat_FontMemoReload(dir.path().c_str());
  const long queries = plat_FontMatchQueries();
  EXPECT_EQ(answersOf(s.dc()), asked);
  EXPECT_GT(plat_FontMatchQueries(), queries);
  // The memo is the one of the configuration as it is.
  EXPECT_EQ(readFile(memo), text);

  // A memo that is not one is asked again and replaced the same way.
  ASSERT_TRUE(writeFile(memo, "tarvex font matching 1\nM\tArial|\t/etc/passwd\n"));
  plat_FontMemoReload(dir.path().c_str());
  const long before = plat_FontMatchQueries();
  EXPECT_EQ(answersOf(s.dc()), asked);
  EXPECT_GT(plat_FontMatchQueries(), before);
  EXPECT_EQ(readFile(memo), text);
}

TEST_F(GdiFontMemoTest, AnotherProgramsMemoIsKeptBesideThisOne) {
  TempDir dir("fontmemo");
  const std::string memo = dir / "fontmatch.cache";
  plat_FontMemoReload(dir.path().c_str());
  Surface s(4, 4);
  const Answers asked = answersOf(s.dc());
  const std::string text = readFile(memo);
  const int answers = plat_FontMemoCheck(text.data(), text.size());
  ASSERT_GE(answers, 5);
  // The same memo as another program recorded it.
  const size_t program = text.find("\nP\t");
  ASSERT_NE(program, std::string::npos);
  const size_t programEnd = text.find('\n', program + 1);
  std::string other = text;
  other.replace(program + 3, programEnd - program - 3, "another program");
  ASSERT_NE(other, text);
  EXPECT_EQ(plat_FontMemoCheck((other + text).data(), other.size() + text.size()), 2 * answers);

  // This program finds no memo of its own: it asks, and its memo goes
  // first, the other program's kept after it.
  ASSERT_TRUE(writeFile(memo, other));
  plat_FontMemoReload(dir.path().c_str());
  long queries = plat_FontMatchQueries();
  EXPECT_EQ(answersOf(s.dc()), asked);
  EXPECT_GT(plat_FontMatchQueries(), queries);
  EXPECT_EQ(readFile(memo), text + other);

  // A later process of this program takes its answers from its own memo,
  // first or after the other, and leaves the file as it was.
  for (const std::string& both : {text + other, other + text}) {
    ASSERT_TRUE(writeFile(memo, both));
    plat_FontMemoReload(dir.path().c_str());
    queries = plat_FontMatchQueries();
    EXPECT_EQ(answersOf(s.dc()), asked);
    EXPECT_EQ(plat_FontMatchQueries(), queries);
    EXPECT_EQ(readFile(memo), both);
  }

  // This program's memo that no longer holds is replaced where it was,
  // and the other program's is kept.
  const std::string stale = withPlaceChanged(text);
  ASSERT_NE(stale, text);
  ASSERT_TRUE(writeFile(memo, other + stale));
  plat_FontMemoReload(dir.path().c_str());
  queries = plat_FontMatchQueries();
  EXPECT_EQ(answersOf(s.dc()), asked);
  EXPECT_GT(plat_FontMatchQueries(), queries);
  EXPECT_EQ(readFile(memo), text + other);
}

TEST(FontMemoText, HoldsItsAnswersAndRefusesWhatBreaksTheForm) {
  const std::string head = "tarvex font matching 1\nV\t21401\nP\tprogram\nE\tHOME\t1\t/root\nE\tLANG\t0\t\n"
                           "T\t/etc/fonts/fonts.conf\t1:2:3:4.5:6.7\nT\t/nowhere\t-\n";
  const std::string answers = "F\tDejaVu Sans\nF\tLiberation Sans\nFL\nS\tLiberation Sans\t400\t0\tRegular\n"
                              "S\tLiberation Sans\t700\t1\tBold Italic\nSL\tLiberation Sans\nSL\tNo Such\n"
                              "M\tLiberation Sans|b\t/usr/share/fonts/a.ttf\t0\tLiberation Sans\n";
  auto check = [](const std::string& t) { return plat_FontMemoCheck(t.data(), t.size()); };
  EXPECT_EQ(check(head + answers), 4);
  EXPECT_EQ(check(head), 0);
  EXPECT_EQ(check(head + "FL\n"), 1);
  // Memos of several programs: their answers together.
  const std::string second = head + "M\tArial|\t/usr/share/fonts/b.ttf\t1\tArial\n";
  EXPECT_EQ(check(head + answers + second), 5);
  EXPECT_EQ(check(second + head + "FL\n" + second), 3);
  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += second;
  EXPECT_EQ(check(sixteen), 16);
  EXPECT_EQ(plat_FontMemoCheck(nullptr, 0), -1);  // no header
  EXPECT_EQ(plat_FontMemoCheck(nullptr, 5), -1);
  for (const std::string& bad : std::vector<std::string>{
           std::string(""),
           "tarvex font matching 2\nV\t1\nP\tx\n",
           head.substr(0, head.size() - 1),                                  // the last line unended
           head + "F\tA\n",                                                  // a family list left open
           head + "S\tA\t400\t0\tRegular\n",                                 // a style list left open
           head + "SL\tA\nS\tA\t400\t0\tRegular\nSL\tA\n",                   // a family's styles twice
           head + "M\tk\tf\t0\tF\nM\tk\tf\t0\tF\n",                          // a match twice
           head + "M\tk\tf\tx\tF\n",                                         // an index that is no number
           head + "M\tk\tf\t-1\tF\n",                                        // a negative index
           head + "M\tk\tf\t0\n",                                            // a field short
           head + "S\tA\t0\t0\tRegular\nSL\tA\n",                            // a weight out of range
           head + "S\tA\t400\t2\tRegular\nSL\tA\n",                          // italic neither 0 nor 1
           head + "Q\tx\n",                                                  // an unknown record
           head + "T\t/etc/fonts/fonts.conf\t-\n",                           // a place twice
           head + "F\tA\r\nFL\n",                                            // a carriage return
           head + std::string("F\tA\0B\nFL\n", 9),                           // a zero byte
           head + "F\t" + std::string(5000, 'x') + "\nFL\n",                 // a field too long
           std::string("tarvex font matching 1\nP\tx\n"),                    // no version
           std::string("tarvex font matching 1\nV\t1\n"),                    // no program
           head + "V\t2\n",                                                  // a second version
           head + answers + "tarvex font matching 1\nP\tx\n",             // a later memo broken
           head + "F\tA\n" + head + "FL\n",                                 // a list left open before the next
           sixteen + second,                                                 // more memos than kept
       }) {
    SCOPED_TRACE(bad.substr(0, 120));
    EXPECT_EQ(check(bad), -1);
  }
}
