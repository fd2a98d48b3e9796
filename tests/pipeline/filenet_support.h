// Shared set-up of the FileNet reader and writer tests: the header library
// opened once, a private folder, and bilevel images made by a tool as packed
// rows.
#ifndef TARVEX_TEST_FILENET_SUPPORT_H
#define TARVEX_TEST_FILENET_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ccitt_support.h"
#include "pnm_support.h"
#include "tarvex10.h"
#include "reset_all.h"

class FileNetFixture : public tarvex::test::ProcessTest {
 protected:
  using Bytes = codectest::Bytes;

  static void SetUpTestSuite() {
    // The header library's formats: registered again when a test before
    // closed the library (as the JPEG and scanning tests do).
    if (hel_GetFirstForm() == nullptr) ASSERT_EQ(HEL_OpenHeaderLib(), 0);
  }
  std::string Path(const std::string& n) { return dir_.File(n); }

  // The PBM image a tool writes to its standard output, as packed rows.
  bool Image(const std::vector<std::string>& argv, int* width, int* height, std::vector<Bytes>* rows) {
    if (codectest::RunTool(argv, Path("image.pbm")) != 0) return false;
    const Bytes b = codectest::ReadFile(Path("image.pbm"));
    const pnmtest::Pnm p = pnmtest::ParsePnm(std::string(b.begin(), b.end()));
    *width = p.width;
    *height = p.height;
    return pnmtest::PackedRows(p, rows);
  }

  codectest::TempDir dir_;
};

#endif
