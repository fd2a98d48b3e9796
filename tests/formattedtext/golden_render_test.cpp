// A whole sheet drawn into a 32-bit surface and saved as PNG (libpng,
// through the platform's capture) matches its reviewed golden image
// pixel for pixel (ImageMagick's `compare -metric AE` counts 0 differing
// pixels): two columns, a table, a metafile picture, numbered paragraphs, a
// header and a footer. The picture comes from data/make_wmf.py. The golden
// image data/golden_sheet.png was made by this test with
// TARVEX_WRITE_GOLDEN=1 and reviewed by eye.
#include <cstdlib>
#include <filesystem>

#include "page_bitmap.h"

namespace tarvex::test {
namespace {

const std::string kData = TARVEX_TEST_DATA;

std::string hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A 5 x 4 inch page with half-inch margins (1000 x 800 pixels).
class EtxGoldenSheet : public PageBitmap {
 protected:
  int width() const override { return 1000; }
  int height() const override { return 800; }
};

std::string goldenDocument(const std::string& metafile) {
  const std::string pn = "{\\pntext 1.\\tab}{\\*\\pn\\pnlvlbody\\pndec\\pnindent360\\pnstart1{\\pntxta .}}";
  return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Arial;}}"
         "\\paperw7200\\paperh5760\\margl720\\margr720\\margt720\\margb720\\headery360\\footery360"
         "{\\header\\pard\\qc\\f1\\fs20 Golden header\\par}{\\footer\\pard\\qr\\f1\\fs20 Golden footer\\par}"
         "\\sectd\\cols2\\colsx360\\pard\\f0\\fs24\\b Columns and lists\\b0\\par "
         "\\pard " + pn + "First numbered item\\par " + pn + "Second numbered item\\par " + pn +
         "Third numbered item\\par "
         "\\pard A paragraph of ordinary text that wraps over several lines of the narrow column.\\par "
         "\\trowd\\trgaph60\\trbrdrt\\brdrs\\brdrw10\\trbrdrb\\brdrs\\brdrw10\\trbrdrl\\brdrs\\brdrw10"
         "\\trbrdrr\\brdrs\\brdrw10\\trbrdrv\\brdrs\\brdrw10\\cellx1200\\cellx2800"
         "\\pard\\intbl One\\cell Two\\cell\\row"
         "\\pard {\\pict\\wmetafile8\\picwgoal1440\\pichgoal720 " + hex(metafile) + "}\\par "
         "\\pard\\column More text in the second column after the picture.\\par}";
}

TEST_F(EtxGoldenSheet, MatchesTheReviewedImage) {
  if (!haveTool(kPython) || !haveTool("compare")) TARVEX_SKIP_MISSING("python3 and compare (imagemagick)");
  TempDir dir;
  ASSERT_EQ(runTool({kPython, kData + "/make_wmf.py", dir / "picture.wmf"}).status, 0);
  ASSERT_EQ(drawSheet(goldenDocument(readFile(dir / "picture.wmf")), 0, "golden.rtf"), 0);
  const std::string got = dir / "sheet.png";
  ASSERT_EQ(plat_CaptureDcPng(dc_, got.c_str()), 0);
  const std::string golden = kData + "/golden_sheet.png";
  const char* write = std::getenv("TARVEX_WRITE_GOLDEN");
  if (write != nullptr && write[0] == '1') {
    std::filesystem::copy_file(got, golden, std::filesystem::copy_options::overwrite_existing);
    GTEST_SKIP() << "wrote " << golden;
  }
  // compare answers 0 only when no pixel differs (the count, -metric AE,
  // goes to standard error).
  ToolRun how;
  how.keepStderr = true;
  const ToolResult r = runTool({"compare", "-metric", "AE", got, golden, "null:"}, how);
  EXPECT_EQ(r.status, 0) << "compare -metric AE " << got << " " << golden;
}

}  // namespace
}  // namespace tarvex::test
