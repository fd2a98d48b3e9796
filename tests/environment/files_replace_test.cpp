// The save service (flr_BeginReplace / flr_EndReplace and its C++ owner
// tarvex::ReplacingFile): a file written beside its target replaces it only
// when complete. Each way a save can fail leaves the old file byte for byte
// and no temporary file in its folder, and a failure of the file system is
// reported once with the file's name and the cause; a name with '\'
// separators is saved in its own folder, never in the current one; the
// temporary file of a writer that was killed goes with the next save of
// its target, the one of a writer still at work stays.
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "files_fixture.h"
#include "tarvex_messages.h"
#include "tarvex_replace.h"

namespace {

namespace fs = std::filesystem;

// The names in a folder.
std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// The new content, written in three pieces as the format writers do.
const std::string kPiece(4000, 'n');
constexpr int kPieces = 3;
const std::string kOld = std::string("old content\r\n\0kept", 19);

// Writes the pieces; false at the first write that fails (the writer then
// gives up, as every saver does, and does not commit).
bool writePieces(Stream* stream) {
  for (int i = 0; i < kPieces; ++i)
    if (FLR_Write(stream, kPiece.data(), static_cast<uint32_t>(kPiece.size())) != static_cast<int32_t>(kPiece.size()))
      return false;
  return true;
}

struct FailureCase {
  const char* name;
  void (*arm)(const std::string& target);
  bool begins;  // whether the save can begin at all
  bool writes;  // whether every write goes through
};

const FailureCase kFailures[] = {
    {"short write", [](const std::string&) { plat_ShortenNthWrite(2); }, true, false},
    {"full disk", [](const std::string&) { plat_FailNthWrite(2); }, true, false},
    {"refused rename", [](const std::string&) { plat_RefuseReplaceRenames(1); }, true, true},
    {"target read-only", [](const std::string& target) { chmod(target.c_str(), 0444); }, false, true},
};

class ReplaceTest : public FilesTest {
 protected:
  void TearDown() override {
    plat_ResetTestHooks();
    FilesTest::TearDown();
  }
};

TEST_F(ReplaceTest, EveryFailureKeepsTheOldFileAndLeavesNoTemporaryFile) {
  for (const FailureCase& c : kFailures) {
    SCOPED_TRACE(c.name);
    const std::string folder = path(std::string("case-") + std::to_string(&c - kFailures));
    fs::create_directory(folder);
    const std::string target = folder + "/doc.qmf";
    tarvex::test::writeFile(target, kOld);
    c.arm(target);
    {
      tarvex::ReplacingFile file(specIn(folder, "doc.qmf"));
      ASSERT_EQ(file.stream() != nullptr, c.begins);
      if (c.begins) {
        EXPECT_EQ(file.status(), 0);
        EXPECT_EQ(namesIn(folder).size(), 2u);  // the target and the temporary file beside it
        const bool written = writePieces(file.stream());
        EXPECT_EQ(written, c.writes);  // the write hooks were reached
        if (written) EXPECT_FALSE(file.commit());
      } else {
        EXPECT_EQ(file.status(), FLR_REPLACE_ERR_TEMPORARY);
        EXPECT_FALSE(file.commit());
      }
    }
    EXPECT_EQ(readFile(target), kOld);
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"doc.qmf"});
    plat_ResetTestHooks();
    chmod(target.c_str(), 0644);
  }
}

TEST_F(ReplaceTest, ACompleteSaveReplacesTheFileAndKeepsItsPermissions) {
  const std::string target = path("doc.qmf");
  tarvex::test::writeFile(target, kOld);
  chmod(target.c_str(), 0640);
  {
    tarvex::ReplacingFile file(spec("doc.qmf"));
    ASSERT_NE(file.stream(), nullptr);
    ASSERT_TRUE(writePieces(file.stream()));
    EXPECT_EQ(readFile(target), kOld);  // untouched until the commit
    EXPECT_TRUE(file.commit());
    EXPECT_STREQ(file.fullName(), target.c_str());
  }
  std::string expected;
  for (int i = 0; i < kPieces; ++i) expected += kPiece;
  EXPECT_EQ(readFile(target), expected);
  struct stat st;
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(namesIn(dir_), std::set<std::string>{"doc.qmf"});
}

TEST_F(ReplaceTest, ANameWithBackslashesIsSavedInItsOwnFolder) {
  // The current folder is dir_; the target lies in a folder below it, named
  // with '\' only, as stored documents and clients name files.
  fs::create_directory(path("sub"));
  std::string windowsDir = path("sub");
  std::replace(windowsDir.begin(), windowsDir.end(), '/', '\\');
  tarvex::test::writeFile(path("sub/scan.tif"), kOld);
  FileSpec target{};
  ASSERT_EQ(flr_PathToFileSpec((windowsDir + "\\scan.tif").c_str(), &target), 0);
  {
    tarvex::ReplacingFile file(target);
    ASSERT_NE(file.stream(), nullptr);
    EXPECT_EQ(namesIn(dir_), std::set<std::string>{"sub"});  // nothing in the current folder
    EXPECT_EQ(namesIn(path("sub")).size(), 2u);             // the temporary file is beside the target
    ASSERT_TRUE(writePieces(file.stream()));
    EXPECT_TRUE(file.commit());
  }
  EXPECT_EQ(readFile(path("sub/scan.tif")).size(), kPiece.size() * kPieces);
  EXPECT_EQ(namesIn(path("sub")), std::set<std::string>{"scan.tif"});
  EXPECT_EQ(namesIn(dir_), std::set<std::string>{"sub"});
}

TEST_F(ReplaceTest, ANameThatCannotBeMadeIsRefusedAndLeavesNothing) {
  FlrReplacement r{};
  FileSpec unnamed = spec("");
  EXPECT_EQ(flr_BeginReplace(&unnamed, &r), FLR_REPLACE_ERR_NAME);
  EXPECT_EQ(r.stream, nullptr);
  EXPECT_EQ(flr_BeginReplace(nullptr, &r), FLR_REPLACE_ERR_NAME);
  FileSpec missingFolder = specIn(path("none"), "doc.qmf");
  EXPECT_EQ(flr_BeginReplace(&missingFolder, &r), FLR_REPLACE_ERR_TEMPORARY);
  EXPECT_EQ(flr_EndReplace(&r, 1), -1);
  EXPECT_TRUE(namesIn(dir_).empty());
}

TEST_F(ReplaceTest, EndingWithoutKeepingRemovesTheFile) {
  tarvex::test::writeFile(path("doc.qmf"), kOld);
  FlrReplacement r{};
  FileSpec target = spec("doc.qmf");
  ASSERT_EQ(flr_BeginReplace(&target, &r), 0);
  ASSERT_TRUE(writePieces(r.stream));
  EXPECT_EQ(flr_EndReplace(&r, 0), 0);
  EXPECT_EQ(r.stream, nullptr);
  EXPECT_EQ(r.temporary[0], '\0');
  EXPECT_EQ(flr_EndReplace(&r, 0), 0);  // a second end does nothing
  EXPECT_EQ(readFile(path("doc.qmf")), kOld);
  EXPECT_EQ(namesIn(dir_), std::set<std::string>{"doc.qmf"});
}

// What the service says of a save the file system refused: message 1421
// with the target's full name and the cause.
std::string refusal(const std::string& target, const char* cause) {
  std::string text = msg_TableText(MSG_FILE_NOT_SAVED);
  return text.replace(text.find("%s"), 2, target + " (" + cause + ")");
}

struct CauseCase {
  const char* name;
  void (*arm)(const std::string& folder);
  const char* cause;
  bool begins;
};

// The full disk refuses the writer's writes; the log, on another disk, takes
// the report.
const CauseCase kCauses[] = {
    {"full disk", [](const std::string&) { plat_FailEveryNthWrite(1); }, "kein Speicherplatz mehr auf dem Datenträger",
     true},
    {"read-only folder", [](const std::string& folder) { chmod(folder.c_str(), 0555); }, "keine Berechtigung", false},
};

TEST_F(ReplaceTest, AFileSystemFailureIsReportedWithTheNameAndTheCause) {
  ASSERT_EQ(MSG_Login("start.log", MSG_MODE_BOX | MSG_MODE_LOG), 0);
  for (const CauseCase& c : kCauses) {
    SCOPED_TRACE(c.name);
    const std::string folder = path(std::string("cause-") + std::to_string(&c - kCauses));
    fs::create_directory(folder);
    const std::string target = folder + "/doc.qmf";
    tarvex::test::writeFile(target, kOld);
    const int boxes = plat_MessageBoxCount();
    {
      const tarvex::test::WithoutFileOverride asAnyUser;
      c.arm(folder);
      tarvex::ReplacingFile file(specIn(folder, "doc.qmf"));
      ASSERT_EQ(file.stream() != nullptr, c.begins);
      if (c.begins) {
        EXPECT_FALSE(writePieces(file.stream()));
        EXPECT_FALSE(file.reported());  // the writer has not given up yet
        plat_FailEveryNthWrite(0);
        file.abandon();
      }
      EXPECT_TRUE(file.reported());
      EXPECT_FALSE(file.commit());
      plat_FailEveryNthWrite(0);
      chmod(folder.c_str(), 0755);
    }
    EXPECT_EQ(plat_MessageBoxCount(), boxes + 1) << "one box";
    EXPECT_EQ(plat_LastMessageBoxText(0), refusal(target, c.cause));
    EXPECT_NE(logText().find(refusal(target, c.cause)), std::string::npos) << logText();
    EXPECT_EQ(readFile(target), kOld);
    EXPECT_EQ(namesIn(folder), std::set<std::string>{"doc.qmf"});
  }
}

TEST_F(ReplaceTest, AWriterThatAsksToKeepAFileWithAFailedWriteKeepsTheOldFile) {
  ASSERT_EQ(MSG_Login(nullptr, MSG_MODE_BOX), 0);
  tarvex::test::writeFile(path("doc.qmf"), kOld);
  {
    tarvex::ReplacingFile file(spec("doc.qmf"));
    ASSERT_NE(file.stream(), nullptr);
    plat_FailNthWrite(2);
    EXPECT_FALSE(writePieces(file.stream()));
    plat_FailNthWrite(0);
    // The writer goes on as if nothing happened: the file is not whole.
    for (int i = 0; i < kPieces; ++i) FLR_Write(file.stream(), kPiece.data(), static_cast<uint32_t>(kPiece.size()));
    EXPECT_FALSE(file.commit());
    EXPECT_TRUE(file.reported());
  }
  EXPECT_EQ(plat_LastMessageBoxText(0), refusal(path("doc.qmf"), "kein Speicherplatz mehr auf dem Datenträger"));
  EXPECT_EQ(readFile(path("doc.qmf")), kOld);
  EXPECT_EQ(namesIn(dir_), std::set<std::string>{"doc.qmf"});
}

TEST_F(ReplaceTest, AWriterThatGivesUpForItsOwnReasonIsNotReported) {
  ASSERT_EQ(MSG_Login(nullptr, MSG_MODE_BOX), 0);
  tarvex::test::writeFile(path("doc.qmf"), kOld);
  const int boxes = plat_MessageBoxCount();
  {
    tarvex::ReplacingFile file(spec("doc.qmf"));
    ASSERT_NE(file.stream(), nullptr);
    ASSERT_TRUE(writePieces(file.stream()));
    file.abandon();
    EXPECT_FALSE(file.reported());
  }
  EXPECT_EQ(plat_MessageBoxCount(), boxes);
  EXPECT_EQ(readFile(path("doc.qmf")), kOld);
  EXPECT_EQ(namesIn(dir_), std::set<std::string>{"doc.qmf"});
}

// The temporary files in a folder (hidden, named after their target).
std::set<std::string> temporariesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const std::string& n : namesIn(dir))
    if (n.size() > 1 && n[0] == '.') names.insert(n);
  return names;
}

TEST_F(ReplaceTest, TheTemporaryFileOfAKilledWriterGoesWithTheNextSave) {
  tarvex::test::writeFile(path("doc.qmf"), kOld);
  // A writer killed while it writes: its temporary file stays behind.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    FlrReplacement r{};
    FileSpec target = spec("doc.qmf");
    if (flr_BeginReplace(&target, &r) == 0) FLR_Write(r.stream, kPiece.data(), static_cast<uint32_t>(kPiece.size()));
    kill(getpid(), SIGKILL);
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  const std::set<std::string> left = temporariesIn(dir_);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left.begin()->rfind(".doc.qmf.", 0), 0u) << *left.begin();
  // Leftovers of other targets, and names a save never makes, stay.
  const std::set<std::string> others = {".other.qmf.AbC123", ".doc.qmf.toolong7", ".doc.qmf.ab-123"};
  for (const std::string& n : others) writeBytes(n, "x");
  {
    // A writer at work on the same target holds its file.
    tarvex::ReplacingFile working(spec("doc.qmf"));
    ASSERT_NE(working.stream(), nullptr);
    const std::set<std::string> held = temporariesIn(dir_);
    {
      tarvex::ReplacingFile next(spec("doc.qmf"));
      ASSERT_NE(next.stream(), nullptr);
      for (const std::string& n : held) EXPECT_TRUE(exists(path(n))) << n << " is held by a writer";
      ASSERT_TRUE(writePieces(next.stream()));
      EXPECT_TRUE(next.commit());
    }
    for (const std::string& n : left) EXPECT_FALSE(exists(path(n))) << n << " was left by the killed writer";
    ASSERT_TRUE(writePieces(working.stream()));
    EXPECT_TRUE(working.commit());
  }
  std::set<std::string> expected = others;
  expected.insert("doc.qmf");
  EXPECT_EQ(namesIn(dir_), expected);
  EXPECT_EQ(readFile(path("doc.qmf")).size(), kPiece.size() * kPieces);
}

}  // namespace
