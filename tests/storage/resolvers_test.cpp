// External resolvers: the id table, resolution through a library loaded from
// the resolver directory only (built by the tests, copied into a temporary
// folder), the rewrite of a file record, and the faults of a resolver's
// answer that leave the record as it was.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "advise_subscriber.h"
#include "tarvex00.h"
#include "tarvex01.h"
#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "reset_all.h"

namespace {

namespace fs = std::filesystem;
using tarvex::test::TempDir;

// The registered name "tarvexres" has neither the "lib" prefix nor the ".so" suffix; the load adds
// both to reach this file.
constexpr const char* kLibraryFile = "libtarvexres.so";

// Every test starts with an empty id table and a new, empty resolver directory named in its own
// initialisation file. A test that needs the library there calls installLibrary() itself.
class Resolvers : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(home_.path().empty());
    msg_ResetState();
    obj_ResetAll();
    plat_ProfileFlush();
    cfg_ResetState();
    resolverDir_ = home_ / "resolvers";
    fs::create_directory(resolverDir_);
    useResolverDirectory(resolverDir_);
    ACL_InitExternalResolverTable();
  }
  void TearDown() override {
    // Teardown runs in the reverse order of SetUp: the id table goes first, the message state
    // last.
    ACL_DestroyExternalResolverTable();
    cfg_ResetState();
    qel_ResetFrame();
    plat_ProfileFlush();
    obj_ResetAll();
    msg_ResetState();
  }

  // The initialisation file names dir as the resolver directory.
  void useResolverDirectory(const std::string& dir) {
    // The file is written and named before the flush and the reset, so settings read earlier
    // cannot outlive the change of directory.
    const std::string ini = home_ / "TARVEX.INI";
    ASSERT_TRUE(tarvex::test::writeFile(ini, "[System]\r\nResolver Directory=" + dir + "\r\n"));
    QEL_SetINIFilename(ini.c_str());
    plat_ProfileFlush();
    cfg_ResetState();
  }

  // The test library copied into the resolver directory.
  std::string installLibrary() {
    const std::string target = resolverDir_ + "/" + kLibraryFile;
    fs::copy_file(TARVEX_TEST_RESOLVER, target, fs::copy_options::overwrite_existing);
    return target;
  }

  // RTLD_NOLOAD gives a handle only if the library is already in the process, so asking never
  // loads it. A handle obtained this way counts as one more reference; without the dlclose the
  // check itself would keep the library loaded and spoil later checks.
  static bool isLoaded(const std::string& path) {
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h == nullptr) return false;
    dlclose(h);
    return true;
  }

  // An unresolved record holds the resolver id in referenceKind and the symbolic name in the
  // directory field. "old.tif" is there so that a test can see whether the file name was replaced.
  static FileRecord symbolicRecord(uint32_t id, const char* name) {
    FileRecord r{};
    r.referenceKind = id;
    r.accessState = 1;
    std::snprintf(r.directory, sizeof r.directory, "%s", name);
    std::snprintf(r.fileName, sizeof r.fileName, "old.tif");
    return r;
  }

  TempDir home_{"tarvex-resolvers"};
  std::string resolverDir_;
};

}  // namespace

TEST_F(Resolvers, IdsRunFromTenToNinetyNineAndTheLowestFreeIsReused) {
  // Ids 10 to 99 make 90 places. The entry number varies along with the id and has no influence on
  // it.
  for (uint32_t expected = 10; expected <= 99; ++expected)
    EXPECT_EQ(ACL_RegisterExternalResolver("tarvexres", expected), expected);
  EXPECT_EQ(acl_ResolverCount(), 90u);
  EXPECT_EQ(ACL_RegisterExternalResolver("tarvexres", 1), 0u);  // the 91st
  // 37 is now the only gap, so the next registration must land there whatever its name.
  ACL_UnregisterExternalResolver(37);
  EXPECT_EQ(acl_ResolverCount(), 89u);
  EXPECT_EQ(ACL_RegisterExternalResolver("other", 1), 37u);
  // 9 and 100 lie just outside the id range and 0 is the answer of a refused registration; the
  // full table must stay at 90.
  ACL_UnregisterExternalResolver(9);
  ACL_UnregisterExternalResolver(100);
  ACL_UnregisterExternalResolver(0);
  EXPECT_EQ(acl_ResolverCount(), 90u);
  ACL_DestroyExternalResolverTable();
  EXPECT_EQ(acl_ResolverCount(), 0u);
  EXPECT_EQ(ACL_RegisterExternalResolver("tarvexres", 1), 10u);
}

TEST_F(Resolvers, UnregisteringAnUnknownIdChangesNothing) {
  ASSERT_EQ(ACL_RegisterExternalResolver("a", 1), 10u);
  ASSERT_EQ(ACL_RegisterExternalResolver("b", 1), 11u);
  // 12 is the id that would be given next. Removing it early must neither drop a neighbour nor use
  // the id up, so "c" still gets 12.
  ACL_UnregisterExternalResolver(12);
  EXPECT_EQ(acl_ResolverCount(), 2u);
  EXPECT_EQ(ACL_RegisterExternalResolver("c", 1), 12u);
}

TEST_F(Resolvers, NamesThatCouldLeaveTheResolverDirectoryAreRefused) {
  // Each name holds a slash or a backslash, the last being a single backslash. A refused name
  // takes no place in the table, as the count of 0 shows.
  for (const char* name : {"/tmp/libx.so", "../libx.so", "sub\\x.dll", "a/b", "\\"})
    EXPECT_EQ(ACL_RegisterExternalResolver(name, 1), 0u) << name;
  EXPECT_EQ(ACL_RegisterExternalResolver(nullptr, 1), 0u);
  EXPECT_EQ(acl_ResolverCount(), 0u);
}

TEST_F(Resolvers, ALibraryInTheResolverDirectoryResolvesAndIsFreedEachTime) {
  const std::string library = installLibrary();
  // Only the low 16 bits choose the entry point: 0x10001 & 0xFFFF is 1, so ordinal_1 is called.
  const uint32_t id = ACL_RegisterExternalResolver("tarvexres", 0x10001);  // ordinal 1
  ASSERT_EQ(id, 10u);
  for (int round = 0; round < 2; ++round) {
    char path[ACL_PATH_SIZE] = {};
    // The answer shows the arguments as they arrived: id 10, extra value 5 and 0 for the null
    // object. Had the library stayed loaded, the second round would end in "plan_2.tif".
    EXPECT_EQ(ACL_ResolveToFilename(id, "plan", path, nullptr, 5), 0);
    // The counter of a fresh load is 1 every time: nothing is cached.
    EXPECT_STREQ(path, "/resolved/10-5-0/plan_1.tif");
    EXPECT_FALSE(isLoaded(library));
  }
  // A ".dll" name of the client finds the same library.
  const uint32_t dll = ACL_RegisterExternalResolver("TARVEXRES.DLL", 1);
  char path[ACL_PATH_SIZE] = {};
  EXPECT_EQ(ACL_ResolveToFilename(dll, "x", path, nullptr, 0), 0);
  EXPECT_STREQ(path, "/resolved/11-0-0/x_1.tif");
}

TEST_F(Resolvers, AResolvedRecordGetsTheFileAndTheSymbolicNameAsAttribute) {
  installLibrary();
  const uint32_t id = ACL_RegisterExternalResolver("tarvexres", 1);
  DasData* node = doc_NewNodeRecord();
  ASSERT_NE(node, nullptr);
  FileRecord r = symbolicRecord(id, "plan");
  // The resolver answers "/resolved/10-3-1/plan_1.tif": 3 is the extra value passed here and the
  // last 1 says that an object was given. The path is split at its last slash into directory and
  // file name, and referenceKind changes from the id to the file kind.
  EXPECT_EQ(ACL_ResolveGaccEntry(&r, node, 3), 0);
  EXPECT_EQ(r.referenceKind, DOC_REF_FILE);
  EXPECT_STREQ(r.directory, "/resolved/10-3-1");
  EXPECT_STREQ(r.fileName, "plan_1.tif");
  EXPECT_EQ(r.accessState, 1u);
  uint32_t size = 0;
  // Resolving overwrites the directory field that held "plan", so the attribute on the node is
  // where the symbolic name survives.
  const void* attribute = TSL_GetUserAttribute(node, "Symbolic Name", &size);
  ASSERT_NE(attribute, nullptr);
  EXPECT_EQ(size, 5u);  // with its zero
  EXPECT_EQ(std::memcmp(attribute, "plan", 5), 0);
  // The parts are released while the node that leads to them still exists.
  doc_FreeRecordParts(node);
  OBJ_DestroyObject(node);

  // Without an object the name is not kept anywhere.
  FileRecord bare = symbolicRecord(id, "sheet");
  EXPECT_EQ(ACL_ResolveGaccEntry(&bare, nullptr, 0), 0);
  EXPECT_STREQ(bare.directory, "/resolved/10-0-0");
  EXPECT_STREQ(bare.fileName, "sheet_1.tif");
  EXPECT_EQ(bare.referenceKind, DOC_REF_FILE);
}

TEST_F(Resolvers, FailuresLeaveTheRecordAndTheAttributesAsTheyWere) {
  const std::string library = installLibrary();
  // Entries 4 and 5 give ended paths of 303 and 307 characters, which fit the resolver's 516 byte
  // buffer; it is the record's fields that are too short for them. Entry 2 fills the buffer as
  // well, but its status 7 keeps that path out of the record.
  struct Case {
    uint32_t entry;
    int32_t result;
    const char* what;
  } cases[] = {
      {2, 7, "the resolver's own status is passed on"},
      {3, -1, "a path not ended inside the buffer"},
      {4, -1, "a file name longer than the record's field"},
      {5, -1, "a directory longer than the record's field"},
      {99, -1, "no entry point of that ordinal"},
      {0, -1, "ordinal 0 names no entry point"},
  };
  for (const Case& c : cases) {
    const uint32_t id = ACL_RegisterExternalResolver("tarvexres", c.entry);
    ASSERT_NE(id, 0u);
    DasData* node = doc_NewNodeRecord();
    ASSERT_NE(node, nullptr);
    FileRecord r = symbolicRecord(id, "plan");
    // The copy is compared byte for byte, so a record changed only in part, such as a new
    // directory beside the old file name, also fails the test.
    const FileRecord before = r;
    EXPECT_EQ(ACL_ResolveGaccEntry(&r, node, 0), c.result) << c.what;
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0) << c.what;
    EXPECT_EQ(TSL_GetUserAttribute(node, "Symbolic Name", nullptr), nullptr) << c.what;
    // The library must be freed on the failing paths too, including those where no entry point was
    // found.
    EXPECT_FALSE(isLoaded(library)) << c.what;
    doc_FreeRecordParts(node);
    OBJ_DestroyObject(node);
    // Giving the id back lets each case start with the same free table.
    ACL_UnregisterExternalResolver(id);
  }
}

TEST_F(Resolvers, UnknownIdsAndMissingLibrariesAnswerMinusOne) {
  char path[ACL_PATH_SIZE] = {};
  EXPECT_EQ(ACL_ResolveToFilename(42, "plan", path, nullptr, 0), -1);
  // A name with no library behind it can be registered; the absence shows only when a name is
  // resolved.
  const uint32_t id = ACL_RegisterExternalResolver("nosuchresolver", 1);
  EXPECT_EQ(ACL_ResolveToFilename(id, "plan", path, nullptr, 0), -1);
  FileRecord r = symbolicRecord(42, "plan");
  const FileRecord before = r;
  EXPECT_EQ(ACL_ResolveGaccEntry(&r, nullptr, 0), -1);
  EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
}

TEST_F(Resolvers, ALibraryOnlyBesideTheProgramIsNotLoaded) {
  // The build puts the test library beside this program, where the
  // loader's own search finds it ...
  const std::string beside = fs::path(TARVEX_TEST_RESOLVER).parent_path().string();
  char self[4096] = {};
  ASSERT_GT(GetModuleFileName(nullptr, self, sizeof self), 0u);
  // This proves the premise of the test: the library really lies in the program's own folder.
  // Otherwise the -1 below would say nothing about where the resolver looks.
  ASSERT_TRUE(fs::equivalent(fs::path(self).parent_path(), beside));
  HMODULE found = LoadLibrary("tarvexres");
  ASSERT_NE(found, nullptr);
  // The library is released before resolving, so that a copy still in the process cannot influence
  // the result.
  FreeLibrary(found);
  // ... but the resolver directory is empty: nothing is loaded.
  const uint32_t id = ACL_RegisterExternalResolver("tarvexres", 1);
  char path[ACL_PATH_SIZE] = {};
  EXPECT_EQ(ACL_ResolveToFilename(id, "plan", path, nullptr, 0), -1);
  EXPECT_EQ(path[0], '\0');
}

TEST_F(Resolvers, AClientNodeAsksTheAutomationServerAndLoadsNothing) {
  installLibrary();
  const uint32_t id = ACL_RegisterExternalResolver("", 0);
  ASSERT_EQ(id, 10u);
  // The attempts are compared with this starting value, so loads tried earlier in the same process
  // do not matter.
  const int before = plat_LibraryFromAttempts();
  char expected[ACL_PATH_SIZE] = {};
  // The server is asked directly first; resolving through the client node must then give the same
  // status, whatever it is.
  const int32_t server = API_QueryResolveName(id, nullptr, "plan", expected);
  char path[ACL_PATH_SIZE] = {};
  EXPECT_EQ(ACL_ResolveToFilename(id, "plan", path, nullptr, 0), server);
  EXPECT_EQ(plat_LibraryFromAttempts(), before);
  // An empty name with an entry number is a library node: it tries a load.
  const uint32_t other = ACL_RegisterExternalResolver("", 1);
  EXPECT_EQ(ACL_ResolveToFilename(other, "plan", path, nullptr, 0), -1);
  EXPECT_EQ(plat_LibraryFromAttempts(), before + 1);
}

TEST_F(Resolvers, AClientNodeResolvesThroughTheAutomationServer) {
  api_ResetState();
  const uint32_t id = ACL_RegisterExternalResolver("", 0);
  ASSERT_NE(id, 0u);
  tarvex::test::AdviseSubscriber client;
  ASSERT_EQ(client.subscribe(102), 0);
  const std::string answer = "/plans/plan.tif";
  std::vector<unsigned char> withEnd(answer.begin(), answer.end());
  // The answer is sent with its ending zero, as the path is read back as a C string.
  withEnd.push_back(0);
  client.answerWith(withEnd, 1);
  char path[ACL_PATH_SIZE] = {};
  EXPECT_EQ(ACL_ResolveToFilename(id, "plan", path, nullptr, 0), 0);
  EXPECT_STREQ(path, answer.c_str());
  ASSERT_EQ(client.deliveries.size(), 1u);
  // The delivery carries the subscribed number 102 at offset 0, the resolver id as 16 bits at 34
  // and the symbolic name from 36 on.
  EXPECT_EQ(client.deliveries[0].u16(0), 102);
  EXPECT_EQ(client.deliveries[0].u16(34), id);
  EXPECT_STREQ(reinterpret_cast<const char*>(client.deliveries[0].record.data() + 36), "plan");
  // A client that answers nothing leaves the name unresolved.
  client.answerWith({}, 0);
  EXPECT_EQ(ACL_ResolveToFilename(id, "plan", path, nullptr, 0), -1);
  // The fixture's SetUp and TearDown do not reset this state, so the test clears it at both ends.
  api_ResetState();
}

TEST_F(Resolvers, EntryPointsByOrdinalAndLoadsFromOneDirectory) {
  const std::string library = installLibrary();
  HMODULE module = plat_LoadLibraryFrom(resolverDir_.c_str(), "tarvexres");
  ASSERT_NE(module, nullptr);
  // An ordinal is passed as a small number in place of the name pointer; 1 must lead to the same
  // address as the exported name "ordinal_1".
  EXPECT_EQ(GetProcAddress(module, reinterpret_cast<const char*>(uintptr_t{1})),
            GetProcAddress(module, "ordinal_1"));
  EXPECT_NE(GetProcAddress(module, reinterpret_cast<const char*>(uintptr_t{5})), nullptr);
  // The library's entry points end at 5. A null name is the same value as ordinal 0 and finds
  // nothing either.
  EXPECT_EQ(GetProcAddress(module, reinterpret_cast<const char*>(uintptr_t{6})), nullptr);
  EXPECT_EQ(GetProcAddress(module, nullptr), nullptr);
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_FALSE(isLoaded(library));
  // Names with a separator and empty folders are refused.
  EXPECT_EQ(plat_LoadLibraryFrom(resolverDir_.c_str(), "../resolvers/libtarvexres.so"), nullptr);
  EXPECT_EQ(plat_LoadLibraryFrom("", "tarvexres"), nullptr);
  // The library lies one level below this folder and also beside the program; neither place may be
  // searched.
  EXPECT_EQ(plat_LoadLibraryFrom(home_.path().c_str(), "tarvexres"), nullptr);
}
