// The library entry that every library but the environment layer carries.
// The test builds two private copies of it: one as the libraries have it
// (attached by its load-time constructor), and one without the load-time
// calls, to see the state before the loader attached it.
#include <gtest/gtest.h>

#include "tarvex22.h"
#include "tarvex_libentry.h"
#include "tarvexplat.h"

// The copy every library carries, attached when this program loaded.
#include "../../preferences/libentry/libentry.cpp"

namespace unattached {
// The same source with its load-time attach and detach turned into plain
// functions: nothing calls them, so the entry has not run.
#define constructor used
#define destructor used
#include "../../preferences/libentry/libentry.cpp"
#undef constructor
#undef destructor
}  // namespace unattached

TEST(LibEntry, HandleIsZeroBeforeAttach) {
  EXPECT_EQ(unattached::LibModuleInstance(), nullptr);
  int marker = 0;
  HINSTANCE module = reinterpret_cast<HINSTANCE>(&marker);
  // Thread attach and detach are accepted and ignored.
  EXPECT_EQ(unattached::LibEntry(module, 2, nullptr), TRUE);
  EXPECT_EQ(unattached::LibEntry(module, 3, nullptr), TRUE);
  EXPECT_EQ(unattached::LibModuleInstance(), nullptr);
  EXPECT_EQ(unattached::LibEntry(module, 1, nullptr), TRUE);
  EXPECT_EQ(unattached::LibModuleInstance(), module);
  // Process detach leaves the handle as it was.
  EXPECT_EQ(unattached::LibEntry(module, 0, nullptr), TRUE);
  EXPECT_EQ(unattached::LibModuleInstance(), module);
}

TEST(LibEntry, LoadTimeAttachKeepsTheOwnModule) {
  HINSTANCE own = plat_ModuleOf(reinterpret_cast<const void*>(&LibEntry));
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(LibModuleInstance(), own);
  // Each copy keeps its own module: the environment library's is another.
  EXPECT_NE(QEL_ModuleInstance(), nullptr);
  EXPECT_NE(QEL_ModuleInstance(), LibModuleInstance());
}
