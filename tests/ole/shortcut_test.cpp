// Shortcuts resolved to the files they stand for: symbolic links (chains
// too) and desktop link files, and what must answer 0: plain files, links
// to nothing or to folders, loops, damaged link files and targets whose
// path does not fit.
#include <unistd.h>

#include <string>

#include "tarvex16.h"
#include "tarvex_test.h"
#include "reset_all.h"

namespace {

using tarvex::test::TempDir;
using tarvex::test::writeFile;

// Checks OLE_ResolveIt with symbolic links and desktop link files that each test builds in a
// temporary folder. The fixture writes one target file before each test. The resolve helper turns
// status and buffer into a single string, and the desktop helper writes a link file and returns
// its path. One test expects the target's path back, the other walks a table of inputs that must
// answer 0.
class Shortcuts : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override { ASSERT_TRUE(writeFile(target_, "drawing")); }
  std::string resolve(const std::string& shortcut) {
    char out[260];
    // Filled with a visible character so that a buffer left untouched on failure does not pass for
    // a cleared one.
    memset(out, 'x', sizeof out);
    const int32_t rc = OLE_ResolveIt(nullptr, shortcut.c_str(), out);
    EXPECT_TRUE(rc == 1 || out[0] == '\0') << "cleared on failure";
    return rc == 1 ? std::string(out) : std::string("<0>");
  }
  std::string desktop(const std::string& name, const std::string& text) {
    const std::string path = dir_ / name;
    EXPECT_TRUE(writeFile(path, text));
    return path;
  }
  TempDir dir_{"shortcut"};
  // Must stay below dir_, since members are initialised in declaration order and this one uses the
  // folder. The space in the name gives the escaped address something to decode.
  std::string target_ = dir_ / "plan my.tif";
};

TEST_F(Shortcuts, LinksAndLinkFilesNameTheirFiles) {
  ASSERT_EQ(symlink(target_.c_str(), (dir_ / "one").c_str()), 0);
  // Points at the first link instead of the file, so two steps are needed to reach the target.
  ASSERT_EQ(symlink((dir_ / "one").c_str(), (dir_ / "two").c_str()), 0);
  EXPECT_EQ(resolve(dir_ / "one"), target_);
  EXPECT_EQ(resolve(dir_ / "two"), target_);
  const std::string escaped = "file://" + dir_.path() + "/plan%20my.tif";
  EXPECT_EQ(resolve(desktop("a.desktop", "[Desktop Entry]\r\nType = Link\r\nURL = " + escaped + "\r\n")), target_);
  // Here the address is a bare path with an unescaped space, and Type comes after URL, so key
  // order must not matter.
  EXPECT_EQ(resolve(desktop("b.desktop", "# note\n[Desktop Entry]\nURL=" + target_ + "\nType=Link\n")), target_);
}

TEST_F(Shortcuts, EverythingElseAnswersZero) {
  ASSERT_EQ(symlink((dir_ / "none").c_str(), (dir_ / "dangling").c_str()), 0);
  // Each link names the other, so following them never reaches a file.
  ASSERT_EQ(symlink((dir_ / "loop2").c_str(), (dir_ / "loop1").c_str()), 0);
  ASSERT_EQ(symlink((dir_ / "loop1").c_str(), (dir_ / "loop2").c_str()), 0);
  ASSERT_EQ(symlink(dir_.path().c_str(), (dir_ / "folder").c_str()), 0);
  // A good address, shared by rows that must fail for another reason, such as the wrong group or
  // file name.
  const std::string url = "URL=file://" + target_ + "\n";
  // The file is created under this name below, so that the row fails for its length and not for a
  // missing target.
  const std::string longName = std::string(250, 'n');
  ASSERT_TRUE(writeFile(dir_ / longName, "x"));
  struct Row {
    const char* what;
    std::string path;
  };
  const Row rows[] = {
      {"plain file", target_},
      {"missing", dir_ / "absent.desktop"},
      {"dangling link", dir_ / "dangling"},
      {"loop", dir_ / "loop1"},
      {"link to a folder", dir_ / "folder"},
      {"application entry", desktop("c.desktop", "[Desktop Entry]\nType=Application\n" + url)},
      {"other group", desktop("d.desktop", "[Other]\nType=Link\n" + url)},
      {"remote address", desktop("e.desktop", "[Desktop Entry]\nType=Link\nURL=https://example.org/x.tif\n")},
      {"bad escape", desktop("f.desktop", "[Desktop Entry]\nType=Link\nURL=file:///tmp/%zz\n")},
      {"cut escape", desktop("g.desktop", "[Desktop Entry]\nType=Link\nURL=file:///tmp/%2")},
      {"escaped zero", desktop("h.desktop", "[Desktop Entry]\nType=Link\nURL=file://" + target_ + "%00\n")},
      {"not named .desktop", desktop("i.txt", "[Desktop Entry]\nType=Link\n" + url)},
      {"too big", desktop("j.desktop", "[Desktop Entry]\nType=Link\n" + url + std::string(70000, '#'))},
      {"path too long", desktop("k.desktop", "[Desktop Entry]\nType=Link\nURL=" + dir_ / longName + "\n")},
  };
  for (const Row& r : rows) EXPECT_EQ(resolve(r.path), "<0>") << r.what;
  // Starts non-empty to show that a null shortcut clears the buffer too.
  char out[4] = "abc";
  EXPECT_EQ(OLE_ResolveIt(nullptr, nullptr, out), 0);
  EXPECT_EQ(out[0], '\0');
}

}  // namespace
