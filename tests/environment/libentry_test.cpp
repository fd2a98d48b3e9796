// The library entry that every library but the environment layer carries,
// tested on the real libraries: each copy registers its library with the
// environment layer when the loader attaches it, and is reached through that
// record (its own entry, the module handle it stored, the file it came from).
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "tarvex02.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "tarvexplat.h"

namespace {

// The file a module was loaded from.
std::string moduleFile(HINSTANCE module) {
  char file[QEL_PATH_SIZE] = {};
  DWORD n = GetModuleFileName(module, file, sizeof file);
  return std::string(file, n < sizeof file ? n : 0);
}

bool endsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

// Libraries this program loads, each with one of its exported functions: the
// record registered under the name must be the one of the module that holds
// the function.
TEST(LibEntry, EachLibraryRegistersItsOwnModule) {
  struct Case {
    const char* name;
    const void* exported;
  };
  const Case cases[] = {
      {"tarvex02", reinterpret_cast<const void*>(&CFG_GetDefaults)},
      {"tarvex14", reinterpret_cast<const void*>(&OBJ_Create)},
      {"tarvex10", reinterpret_cast<const void*>(&HEL_OpenHeaderLib)},
      {"tarvex17", reinterpret_cast<const void*>(&ICL_OpenPipeLine)},
  };
  for (const Case& c : cases) {
    const QelLibraryEntry* record = qel_FindLibrary(c.name);
    ASSERT_NE(record, nullptr) << c.name;
    EXPECT_STREQ(record->name, c.name);
    ASSERT_NE(record->entry, nullptr) << c.name;
    ASSERT_NE(record->moduleInstance, nullptr) << c.name;
    HINSTANCE own = plat_ModuleOf(c.exported);
    ASSERT_NE(own, nullptr) << c.name;
    EXPECT_EQ(record->moduleInstance(), own) << c.name;
    EXPECT_TRUE(endsWith(moduleFile(own), std::string("/lib") + c.name + ".so")) << moduleFile(own);
  }
}

TEST(LibEntry, EveryRecordAnswersItsOwnCopy) {
  const int count = qel_LibraryCount();
  ASSERT_GT(count, 0);
  std::set<std::string> names;
  std::set<HINSTANCE> modules;
  for (int i = 0; i < count; ++i) {
    const QelLibraryEntry* record = qel_LibraryAt(i);
    ASSERT_NE(record, nullptr) << i;
    HINSTANCE module = record->moduleInstance();
    ASSERT_NE(module, nullptr) << record->name;
    // The entry lies in the module whose handle it stored, and the module's
    // file is named after the library.
    EXPECT_EQ(plat_ModuleOf(reinterpret_cast<const void*>(record->entry)), module) << record->name;
    EXPECT_TRUE(endsWith(moduleFile(module), std::string("/lib") + record->name + ".so"))
        << moduleFile(module);
    EXPECT_TRUE(names.insert(record->name).second) << record->name;
    EXPECT_TRUE(modules.insert(module).second) << record->name;
  }
  EXPECT_EQ(qel_LibraryAt(count), nullptr);
  EXPECT_EQ(qel_LibraryAt(-1), nullptr);
  // The environment layer has an entry of its own and is not in the list.
  EXPECT_EQ(qel_FindLibrary("tarvex22"), nullptr);
  EXPECT_EQ(modules.count(QEL_ModuleInstance()), 0u);
  EXPECT_EQ(qel_FindLibrary("no-such-library"), nullptr);
  EXPECT_EQ(qel_FindLibrary(nullptr), nullptr);
}

TEST(LibEntry, OnlyProcessAttachStoresTheHandle) {
  const QelLibraryEntry* record = qel_FindLibrary("tarvex14");
  ASSERT_NE(record, nullptr);
  const HINSTANCE own = record->moduleInstance();
  ASSERT_NE(own, nullptr);
  int marker = 0;
  HINSTANCE other = reinterpret_cast<HINSTANCE>(&marker);
  // Thread attach, thread detach and process detach are accepted and leave
  // the handle as it was.
  for (DWORD reason : {2u, 3u, 0u}) {
    EXPECT_EQ(record->entry(other, reason, nullptr), TRUE) << reason;
    EXPECT_EQ(record->moduleInstance(), own) << reason;
  }
  EXPECT_EQ(record->entry(other, 1, nullptr), TRUE);
  EXPECT_EQ(record->moduleInstance(), other);
  // Another library's copy is untouched.
  const QelLibraryEntry* prefs = qel_FindLibrary("tarvex02");
  ASSERT_NE(prefs, nullptr);
  EXPECT_EQ(prefs->moduleInstance(), plat_ModuleOf(reinterpret_cast<const void*>(&CFG_GetDefaults)));
  EXPECT_EQ(record->entry(own, 1, nullptr), TRUE);
  EXPECT_EQ(record->moduleInstance(), own);
}

TEST(LibEntry, RegisteringAndTakingBackARecord) {
  static HINSTANCE probeModule = nullptr;
  struct Probe {
    static BOOL entry(HINSTANCE module, DWORD reason, void*) {
      if (reason == 1) probeModule = module;
      return TRUE;
    }
    static HINSTANCE instance() { return probeModule; }
  };
  const QelLibraryEntry probe = {"probe-library", &Probe::entry, &Probe::instance};
  const QelLibraryEntry nameless = {nullptr, &Probe::entry, &Probe::instance};
  const int before = qel_LibraryCount();
  EXPECT_EQ(qel_RegisterLibrary(nullptr), -1);
  EXPECT_EQ(qel_RegisterLibrary(&nameless), -1);
  EXPECT_EQ(qel_RegisterLibrary(&probe), 0);
  EXPECT_EQ(qel_RegisterLibrary(&probe), 0);  // kept once
  EXPECT_EQ(qel_LibraryCount(), before + 1);
  EXPECT_EQ(qel_FindLibrary("probe-library"), &probe);
  qel_UnregisterLibrary(&probe);
  qel_UnregisterLibrary(&probe);  // a record not registered is ignored
  EXPECT_EQ(qel_LibraryCount(), before);
  EXPECT_EQ(qel_FindLibrary("probe-library"), nullptr);
  // The libraries' own records stay.
  EXPECT_NE(qel_FindLibrary("tarvex14"), nullptr);
}
