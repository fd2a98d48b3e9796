// Shared by the drawing tests: a drawing context's pixels against a reviewed
// PNG in the test data folder, compared by ImageMagick. TARVEX_UPDATE_GOLDEN=1
// writes the PNG instead (review it before committing it); on a difference
// the drawn picture is kept in the test's folder as NAME_drawn.png.
#ifndef TARVEX_TESTS_ELEMENTS_GOLDEN_PNG_H
#define TARVEX_TESTS_ELEMENTS_GOLDEN_PNG_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tarvex_test.h"
#include "tarvexplat.h"

namespace goldenpng {

inline void expectMatchesGolden(HDC dc, const std::string& name) {
  tarvex::test::TempDir dir("tarvex-golden");
  const std::string drawn = dir / (name + ".png");
  ASSERT_EQ(plat_CaptureDcPng(dc, drawn.c_str()), 0);
  const std::string golden = TARVEX_TEST_DATA "/" + name + ".png";
  const char* update = std::getenv("TARVEX_UPDATE_GOLDEN");
  if (update != nullptr && update[0] == '1') {
    ASSERT_EQ(plat_CaptureDcPng(dc, golden.c_str()), 0);
    GTEST_SKIP() << "wrote " << golden;
  }
  TARVEX_REQUIRE_TOOL("/usr/bin/compare");
  const auto r = tarvex::test::runTool({"/usr/bin/compare", "-metric", "AE", drawn, golden, "null:"},
                                       tarvex::test::ToolRun{{}, {}, true});
  // compare prints the count of differing pixels on standard error; its
  // status is 0 for equal images and 1 for different ones.
  EXPECT_EQ(r.status, 0) << "pixels differ from " << golden << " (drawn: " << drawn << ")";
  if (r.status != 0) {
    const std::string kept = name + "_drawn.png";
    ASSERT_EQ(plat_CaptureDcPng(dc, kept.c_str()), 0);
    ADD_FAILURE() << "the drawn image is kept as " << kept << " in the test's folder";
  }
}

}  // namespace goldenpng

#endif
