// The about-box library: the notice line, the program icons, and the
// parser of the document part of the command line with the open requests
// it hands the frame (file names sent with code 110, document ids posted
// with code 111), the base directory and its bound, and the fall-back to
// the preferences' document directory.
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tarvex15.h"
#include "ui_fixture.h"

namespace {

// A window procedure on a test frame records the requests the command-line parser hands over, and
// the tests compare that record with expected lists. SetUp gives each test a registered frame,
// small files and a document directory in the preferences; parse() then empties the record, runs
// the parser, drains the message queue and returns a copy. The record is shared through a function
// because the window procedure has no access to the fixture. Expected paths of bare names hold
// only while the current directory is dir_.
struct Request {
  WPARAM code;
  std::string text;
  bool operator==(const Request& o) const { return code == o.code && text == o.text; }
};
// Found by argument-dependent lookup when a comparison fails, so it has to stay in the namespace
// of Request.
std::ostream& operator<<(std::ostream& os, const Request& r) { return os << r.code << " \"" << r.text << "\""; }

std::vector<Request>& requests() {
  static std::vector<Request> r;
  return r;
}

// The frame takes the blocks over, as the main program's frame does.
LRESULT frameProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  // Other codes of the same frame message go on to the default procedure; only for these two is l
  // treated as a pointer to text.
  if (message == COM_FRAME_MSG && (w == 110 || w == 111)) {
    // The text is copied before the block is released; in the other order the copy would read
    // freed memory.
    requests().push_back({w, reinterpret_cast<const char*>(l)});
    RMM_Free(reinterpret_cast<void*>(l));
    return 0;
  }
  return DefWindowProc(window, message, w, l);
}

class About : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // The record outlives a single fixture, so entries of an earlier test must go.
    requests().clear();
    frame_ = plat_CreateWindow("AboutFrame", "Tarvex", frameProc, nullptr, 0, 0, 200, 100);
    ASSERT_NE(frame_, nullptr);
    COM_SetFrameWnd(frame_);
    std::filesystem::create_directories(dir_ / "base");
    std::filesystem::create_directories(dir_ / "docs");
    // plan.tif lies only in base and only_in_docs.tif only in docs, so a resolved path shows which
    // directory was used.
    for (const char* f : {"base/plan.tif", "docs/only_in_docs.tif", "here.tif", "a.tif", "b.cal"})
      std::ofstream(dir_ / f) << "x";
    auto* file = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0));
    ASSERT_NE(file, nullptr);
    std::snprintf(file->documentDir, sizeof file->documentDir, "%s", (dir_ / "docs").c_str());
  }

  // Parses the line and runs the queue (document ids are posted).
  std::vector<Request> parse(const std::string& line, int32_t* answer = nullptr) {
    requests().clear();
    const int32_t n = OEM_ParseCmdLine(line.c_str());
    // Taken before the queue runs: the answer is the parser's own count, while posted ids reach
    // the record only afterwards.
    if (answer != nullptr) *answer = n;
    plat_DriverRunUntilIdle();
    return requests();
  }
  std::string in(const char* name) const { return dir_ / name; }
};

TEST_F(About, CommandLines) {
  const std::string base = dir_ / "base";
  const std::string docs = dir_ / "docs";
  struct Case {
    const char* name;
    std::string line;
    std::vector<Request> expected;
  };
  // Each expected list fixes order and number as well as text. For "a.tif -f" the name gives one
  // request and the option without a word gives none, so the answer is 1.
  const Case cases[] = {
      {"base directory and a bare name", "-b " + base + " plan.tif", {{110, base + "/plan.tif"}}},
      {"base directory run together", "-b" + base + " plan.tif", {{110, base + "/plan.tif"}}},
      {"/f and two names, in order", "/f a.tif b.cal", {{110, in("a.tif")}, {110, in("b.cal")}}},
      {"document id run together", "-dDOC::4711", {{111, "DOC::4711"}}},
      {"document id as the next word", "-d  4711", {{111, "4711"}}},
      {"unknown option skipped", "-x a.tif", {{110, in("a.tif")}}},
      {"unknown option word with its rest", "-xyz here.tif", {{110, in("here.tif")}}},
      {"bare name in the current directory", "  here.tif  ", {{110, in("here.tif")}}},
      {"not in the base directory: the document directory", "only_in_docs.tif", {{110, docs + "/only_in_docs.tif"}}},
      {"missing everywhere: still the document directory", "nowhere.tif", {{110, docs + "/nowhere.tif"}}},
      {"a name with its directory is taken as it is", in("docs/only_in_docs.tif"),
       {{110, docs + "/only_in_docs.tif"}}},
      {"an absolute path is no option", base + "/plan.tif", {{110, base + "/plan.tif"}}},
      {"tabs separate words", "a.tif\tb.cal", {{110, in("a.tif")}, {110, in("b.cal")}}},
      {"an option without its argument ends the line", "a.tif -f", {{110, in("a.tif")}}},
      {"empty", "", {}},
      {"blanks only", "   \t ", {}},
      {"a lone dash is a name", "-", {{110, docs + "/-"}}},
      {"a quoted name keeps its blanks", "\"" + base + "/my plan.tif\" b.cal",
       {{110, base + "/my plan.tif"}, {110, in("b.cal")}}},
      {"a quoted option argument", "-f \"" + base + "/a b.tif\"", {{110, base + "/a b.tif"}}},
      {"an empty pair of quotes is no word", "\"\" a.tif", {{110, in("a.tif")}}},
      {"an unclosed quote runs to the end", "\"" + base + "/x y.tif", {{110, base + "/x y.tif"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t answer = 0;
    EXPECT_EQ(parse(c.line, &answer), c.expected);
    EXPECT_EQ(answer, static_cast<int32_t>(c.expected.size()));
  }
  // A null line is told apart from an empty one, which answers 0.
  EXPECT_EQ(OEM_ParseCmdLine(nullptr), -1);
}

TEST_F(About, BaseDirectoryStartsAtTheCurrentDirectoryOnEveryParse) {
  const std::string base = dir_ / "base";
  EXPECT_EQ(parse("-b " + base + " plan.tif"), (std::vector<Request>{{110, base + "/plan.tif"}}));
  // Were the base directory kept from the first parse, here.tif would not be found there and the
  // document directory would appear in the path.
  EXPECT_EQ(parse("here.tif"), (std::vector<Request>{{110, in("here.tif")}}));
}

TEST_F(About, LongerBaseDirectoriesAreRefusedAndLogged) {
  // 255 characters are taken.
  std::string fits = dir_ / "base";
  // Pads to exactly 255: with a path of 40 characters, the slash and 214 letters are added. The
  // starting path must be shorter than 255, or the unsigned subtraction wraps.
  fits += "/" + std::string(255 - fits.size() - 1, 'x');
  ASSERT_EQ(fits.size(), 255u);
  std::filesystem::create_directories(fits);
  std::ofstream(fits + "/plan.tif") << "x";
  EXPECT_EQ(parse("-b " + fits + " plan.tif"), (std::vector<Request>{{110, fits + "/plan.tif"}}));
  // Checked before the refused case, so that the message found later must come from the
  // 256-character directory.
  EXPECT_EQ(log().find("Basisverzeichnis"), std::string::npos);
  // One more is refused: the name comes from the current directory.
  const std::string over = fits + "y";
  EXPECT_EQ(parse("-b " + over + " here.tif"), (std::vector<Request>{{110, in("here.tif")}}));
  EXPECT_NE(log().find("Basisverzeichnis länger als 255 Zeichen"), std::string::npos) << log();
  // Far longer, and a name that fits no request.
  const std::string huge(5000, 'z');
  // The oversized -f name yields no request, yet parsing goes on to the next word.
  EXPECT_EQ(parse("-b " + huge + " -f " + huge + " here.tif"), (std::vector<Request>{{110, in("here.tif")}}));
}

TEST_F(About, WithoutAFrameNothingIsHandedOver) {
  COM_SetFrameWnd(nullptr);
  // A value the parser is not expected to give, so the 0 below proves that the answer was written.
  int32_t answer = -9;
  EXPECT_TRUE(parse("here.tif -d4711", &answer).empty());
  EXPECT_EQ(answer, 0);
}

TEST_F(About, AboutBoxTexts) {
  // The preset text shows whether a call wrote at all: numbers 4 and 0 leave it alone, while 2
  // stores an empty string.
  char buffer[OEM_ABOUT_SIZE] = "unverändert";
  OEM_GetAboutBoxString(4, buffer);
  EXPECT_STREQ(buffer, "unverändert");
  OEM_GetAboutBoxString(0, buffer);
  EXPECT_STREQ(buffer, "unverändert");
  OEM_GetAboutBoxString(2, buffer);
  EXPECT_STREQ(buffer, "");
  // Number 2 has just emptied the buffer; without new content, an untouched buffer would pass for
  // number 3 as well.
  std::strcpy(buffer, "x");
  OEM_GetAboutBoxString(3, buffer);
  EXPECT_STREQ(buffer, "");
  OEM_GetAboutBoxString(1, buffer);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string text = buffer;
  EXPECT_NE(text.find(std::to_string(local.tm_year + 1900)), std::string::npos) << text;
  EXPECT_NE(text.find(MSG_GetCompanyName()), std::string::npos) << text;
  // A percent sign left in the text would point to a placeholder that was not filled in.
  EXPECT_EQ(text.find("%"), std::string::npos) << text;
  // Passes by returning: a null buffer must not be written to.
  OEM_GetAboutBoxString(1, nullptr);
}

TEST_F(About, ProgramIcons) {
  ASSERT_NE(OEM_Instance(), nullptr);
  for (const char* name : {"ImageIcon", "ViewIcon", "ScanIcon", "DocumentIcon"}) {
    EXPECT_NE(LoadIcon(OEM_Instance(), name), nullptr) << name;
  }
  // An unknown name must give null, otherwise the non-null results above would prove nothing.
  EXPECT_EQ(LoadIcon(OEM_Instance(), "NoSuchIcon"), nullptr);
}

}  // namespace
