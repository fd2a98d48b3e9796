// The registry's file-backed store: keys without case, default and named
// values, enumeration in name order, deleting keys and trees, the store's
// text read again after another process changed it, a batch of changes
// saved once, and a damaged store that loads what it can.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tarvex_test.h"
#include "tarvexplat.h"
#include "tarvexplat/regbatch.h"
#include "reset_all.h"

namespace {

using tarvex::test::readFile;
using tarvex::test::TempDir;
using tarvex::test::UserFolder;
using tarvex::test::writeFile;

// Runs the registry calls against a store file in a temporary user folder and checks both what the
// calls answer and what the file holds. Tests write through the Reg functions, read back through
// the fixture's helpers, and use stat or the file's text to tell whether a save took place. The
// folder member is declared before the user folder that takes its path, so it is built first and
// destroyed last. Two tests fork a child to change the same store, and the parent waits for it
// before reading.
class Registry : public tarvex::test::ProcessTest {
 protected:
  // A failure comes back as its code in angle brackets, so one string comparison covers both
  // outcomes: a missing key gives "<2>", which an empty value, "", cannot be mistaken for.
  std::string query(HKEY key, const char* sub) {
    char buf[512] = {};
    LONG size = sizeof buf;
    const LONG rc = RegQueryValue(key, sub, buf, &size);
    return rc == ERROR_SUCCESS ? std::string(buf) : "<" + std::to_string(rc) + ">";
  }
  std::vector<std::string> subkeys(HKEY key) {
    std::vector<std::string> names;
    char name[256];
    // The first call that does not succeed ends the list, whatever its code, so an error midway
    // shows up as missing names in the caller's comparison.
    for (DWORD i = 0; RegEnumKey(key, i, name, sizeof name) == ERROR_SUCCESS; ++i) names.push_back(name);
    return names;
  }
  std::string storeFile() {
    char path[1024];
    EXPECT_EQ(plat_RegistryFile(path, sizeof path), 0);
    return path;
  }
  TempDir dir_{"registry"};
  UserFolder user_{dir_.path()};
};

TEST_F(Registry, KeysWithoutCaseDefaultsAndNamedValues) {
  EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "Tarvex.Document", REG_SZ, "Tarvex Document", 0), ERROR_SUCCESS);
  // The other spelling of the parent must land in the key made above, not in a second one. The
  // text holds quotes and a backslash because the store has to escape both.
  EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "tarvex.document\\CLSID", REG_SZ, "{X \"quoted\" \\ back}", 0),
            ERROR_SUCCESS);
  EXPECT_EQ(query(HKEY_CLASSES_ROOT, "TARVEX.DOCUMENT"), "Tarvex Document");
  EXPECT_EQ(query(HKEY_CLASSES_ROOT, "Tarvex.Document\\clsid"), "{X \"quoted\" \\ back}");
  EXPECT_EQ(query(HKEY_CLASSES_ROOT, "Missing"), "<2>");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "Tarvex.Document", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  // RegSetValue takes a subkey name here, not a value name: this makes a subkey Insertable with an
  // empty default value, which is why the enumeration below lists it.
  EXPECT_EQ(RegSetValue(key, "Insertable", REG_SZ, "", 0), ERROR_SUCCESS);
  EXPECT_EQ(query(key, "Insertable"), "");
  const DWORD number = 0x1234;
  EXPECT_EQ(RegSetValueEx(key, "Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), ERROR_SUCCESS);
  DWORD type = 0, got = 0, size = 4;
  EXPECT_EQ(RegQueryValueEx(key, "count", nullptr, &type, reinterpret_cast<BYTE*>(&got), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_DWORD));
  EXPECT_EQ(got, number);
  char small[4];
  size = sizeof small;
  // "Tarvex Document" is 15 characters and its terminating null makes 16 bytes, so 4 are too few;
  // the call must then report the needed size.
  EXPECT_EQ(RegQueryValueEx(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, DWORD(16));
  EXPECT_EQ(RegDeleteValue(key, "COUNT"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(key, "COUNT"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(subkeys(key), (std::vector<std::string>{"CLSID", "Insertable"}));
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // A read-only handle writes nothing.
  ASSERT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "Tarvex.Document", 0, KEY_READ, &key), ERROR_SUCCESS);
  // The null name means the default value, and the 2 bytes are "x" with its null.
  EXPECT_EQ(RegSetValueEx(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2), ERROR_ACCESS_DENIED);
  RegCloseKey(key);
  // The store is the text of a registry export.
  const std::string text = readFile(storeFile());
  // Searching backwards from position 0 can match only at the start, so this is a test for the
  // prefix.
  EXPECT_EQ(text.rfind("REGEDIT4\n", 0), 0u) << text;
  // The key appears as first spelled, not as the later lower-case call wrote it, and each quote
  // and backslash of the value has a backslash before it.
  EXPECT_NE(text.find("[HKEY_CLASSES_ROOT\\Tarvex.Document\\CLSID]\n@=\"{X \\\"quoted\\\" \\\\ back}\""), std::string::npos)
      << text;
}

TEST_F(Registry, WritingWhatIsThereLeavesTheStoreAlone) {
  ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "CLSID\\X\\Verb", REG_SZ, "0", 0), ERROR_SUCCESS);
  struct stat before {};
  // The inode number serves as the sign of a save: the test counts on a save putting a new file in
  // place of the old one, not rewriting it. A changed value below proves that the sign works.
  ASSERT_EQ(stat(storeFile().c_str(), &before), 0);
  EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "CLSID\\X\\Verb", REG_SZ, "0", 0), ERROR_SUCCESS);
  struct stat after {};
  ASSERT_EQ(stat(storeFile().c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino) << "not saved again";
  EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "CLSID\\X\\Verb", REG_SZ, "1", 0), ERROR_SUCCESS);
  ASSERT_EQ(stat(storeFile().c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);
  EXPECT_EQ(query(HKEY_CLASSES_ROOT, "clsid\\x\\verb"), "1");
}

TEST_F(Registry, EnumeratesInNameOrderAndDeletesTrees) {
  // Missing parents are made on the way: "A\y\z" gives three nested keys, of which only A shows at
  // the root.
  for (const char* k : {"b\\x", "A\\y\\z", "c", ".tif", ".TIFF"}) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKey(HKEY_CLASSES_ROOT, k, &key), ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // Case is ignored in the order: ".tif" comes first as the shorter of two otherwise equal names,
  // while plain byte order would put ".TIFF" ahead of it.
  EXPECT_EQ(subkeys(HKEY_CLASSES_ROOT), (std::vector<std::string>{".tif", ".TIFF", "A", "b", "c"}));
  EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "A"), ERROR_ACCESS_DENIED) << "has subkeys";
  EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "c"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, "a"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTree(HKEY_CLASSES_ROOT, "a"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(subkeys(HKEY_CLASSES_ROOT), (std::vector<std::string>{".tif", ".TIFF", "b"}));
  HKEY gone = nullptr;
  // The whole branch must be gone, not just its top, and a failed open leaves the handle null.
  EXPECT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, "A\\y", &gone), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(gone, nullptr);
}

TEST_F(Registry, ChangesOfAnotherProcessAreSeen) {
  ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "Mine", REG_SZ, "1", 0), ERROR_SUCCESS);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child makes no test assertions, since a failure recorded in its copy of the process
    // would not reach the parent; the exit status carries the result.
    const bool ok = RegSetValue(HKEY_CLASSES_ROOT, ".cal\\shell\\open\\command", REG_SZ, "\"/opt/x/tarvex\" \"%1\"", 0) ==
                        ERROR_SUCCESS &&
                    RegSetValue(HKEY_CLASSES_ROOT, "Mine", REG_SZ, "2", 0) == ERROR_SUCCESS;
    // _exit skips destructors and exit handlers, so the child does not tear down what it shares
    // with the parent, such as the temporary folder.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The parent used the store before the fork, so it must notice the newer file instead of
  // answering from what it knew: "Mine" has to change from 1 to 2.
  EXPECT_EQ(query(HKEY_CLASSES_ROOT, ".CAL\\Shell\\Open\\Command"), "\"/opt/x/tarvex\" \"%1\"");
  EXPECT_EQ(query(HKEY_CLASSES_ROOT, "Mine"), "2");
}

// The changes a program makes at its start: keys, default and named values,
// one of them changed again and one deleted.
void registerSample() {
  EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "Tarvex.Document", REG_SZ, "Tarvex Document", 0), ERROR_SUCCESS);
  HKEY key = nullptr;
  // A failed ASSERT returns from this helper only; the calling test goes on.
  ASSERT_EQ(RegCreateKey(HKEY_CLASSES_ROOT, "CLSID\\{7A4C9E10}\\InprocServer32", &key), ERROR_SUCCESS);
  // The size counts the terminating null: "Apartment" is 9 characters, so 10 bytes.
  EXPECT_EQ(RegSetValueEx(key, "ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>("Apartment"), 10),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValue(key, nullptr, REG_SZ, "/opt/x/libtarvex16.so", 0), ERROR_SUCCESS);
  EXPECT_EQ(RegSetValue(key, nullptr, REG_SZ, "/opt/y/libtarvex16.so", 0), ERROR_SUCCESS);
  const DWORD number = 7;
  EXPECT_EQ(RegSetValueEx(key, "Gone", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(key, "Gone"), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(Registry, ABatchSavesOnceWhatSingleChangesSave) {
  std::string single;
  {
    // The store path is asked for while this folder is in force, so the text must be read before
    // the block ends.
    TempDir other{"registry-single"};
    UserFolder folder{other.path()};
    EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "Before", REG_SZ, "1", 0), ERROR_SUCCESS);
    registerSample();
    single = readFile(storeFile());
  }
  UserFolder folder{dir_.path()};
  // Written outside the batch, as in the single run, so both stores start alike; it also makes
  // sure that there is a file for stat.
  ASSERT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "Before", REG_SZ, "1", 0), ERROR_SUCCESS);
  struct stat before {};
  ASSERT_EQ(stat(storeFile().c_str(), &before), 0);
  plat_RegistryBeginBatch();
  plat_RegistryBeginBatch();  // batches nest
  registerSample();
  // This closes only the inner batch: it succeeds, yet the file must stay the same until the outer
  // one ends.
  EXPECT_EQ(plat_RegistryEndBatch(), ERROR_SUCCESS);
  struct stat during {};
  ASSERT_EQ(stat(storeFile().c_str(), &during), 0);
  EXPECT_EQ(before.st_ino, during.st_ino) << "saved before the batch ended";
  EXPECT_EQ(query(HKEY_CLASSES_ROOT, "CLSID\\{7A4C9E10}\\InprocServer32"), "/opt/y/libtarvex16.so")
      << "the batch's changes are seen inside it";
  EXPECT_EQ(plat_RegistryEndBatch(), ERROR_SUCCESS);
  EXPECT_EQ(plat_RegistryEndBatch(), ERROR_INVALID_PARAMETER) << "no batch open";
  // The store holds what the single changes saved.
  EXPECT_EQ(readFile(storeFile()), single);
  // Another process sees the batch's changes and adds its own.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char path[256] = {};
    LONG size = sizeof path;
    const bool ok = RegQueryValue(HKEY_CLASSES_ROOT, "Tarvex.Document", path, &size) == ERROR_SUCCESS &&
                    std::string(path) == "Tarvex Document" &&
                    RegSetValue(HKEY_CLASSES_ROOT, "Child", REG_SZ, "2", 0) == ERROR_SUCCESS;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(query(HKEY_CLASSES_ROOT, "Child"), "2");
  EXPECT_EQ(query(HKEY_CLASSES_ROOT, "tarvex.document"), "Tarvex Document");
  // A batch that changes nothing writes nothing.
  ASSERT_EQ(stat(storeFile().c_str(), &before), 0);
  // The value is already there, so even the end of the outermost batch must keep the inode.
  plat_RegistryBeginBatch();
  EXPECT_EQ(RegSetValue(HKEY_CLASSES_ROOT, "Tarvex.Document", REG_SZ, "Tarvex Document", 0), ERROR_SUCCESS);
  EXPECT_EQ(plat_RegistryEndBatch(), ERROR_SUCCESS);
  struct stat after {};
  ASSERT_EQ(stat(storeFile().c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST_F(Registry, DamagedStoreLoadsWhatItCan) {
  // Each bad line stands next to good ones: a value with no key, an unclosed name, an unclosed
  // string, a bad dword and a key line without its bracket. The last key ends its lines with CR
  // LF.
  ASSERT_TRUE(writeFile(storeFile(),
                        "REGEDIT4\n\n@=\"value before any key\"\n[HKEY_CLASSES_ROOT\\Good]\n@=\"kept\"\n"
                        "\"Named\"=\"also kept\"\n\"unclosed=\"x\n@=\"no end\n@=dword:zz\n[HKEY_CLASSES_ROOT\\Broken\n"
                        "garbage line\n[HKEY_CLASSES_ROOT\\Second]\r\n@=\"crlf\"\r\n"));
  // Two damaged default values follow "kept" under the same key, and neither may replace it.
  EXPECT_EQ(query(HKEY_CLASSES_ROOT, "Good"), "kept");
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKey(HKEY_CLASSES_ROOT, "Good", &key), ERROR_SUCCESS);
  char buf[64];
  DWORD size = sizeof buf;
  EXPECT_EQ(RegQueryValueEx(key, "named", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
  EXPECT_STREQ(buf, "also kept");
  RegCloseKey(key);
  EXPECT_EQ(query(HKEY_CLASSES_ROOT, "Second"), "crlf");
  // "Broken" is absent because a key line without its closing bracket makes no key, and the line
  // after it does not stop the loading of "Second".
  EXPECT_EQ(subkeys(HKEY_CLASSES_ROOT), (std::vector<std::string>{"Good", "Second"}));
}

}  // namespace
