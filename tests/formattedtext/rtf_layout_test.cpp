// RTF files laid out end to end: every file of the RTF corpus (read with
// delayed reading, as the office readers do) lays out to its last sheet
// with the element of each sheet built.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "etx_tokens.h"
#include "tarvex07.h"
#include "tarvex_test.h"

namespace tarvex::test {
namespace {

const std::string kRtfLayoutDir = corpusRoot() + "/rtfjs-rtf-wmf/rtf";

// A bound far above any file of the corpus: a layout that never ends fails.
constexpr uint16_t kMaxSheets = 500;

TEST(EtxRtfLayout, EveryCorpusFileLaysOutToItsLastSheet) {
  if (!std::filesystem::is_directory(kRtfLayoutDir)) GTEST_SKIP() << "no RTF corpus at " << kRtfLayoutDir;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kRtfLayoutDir)) {
    if (entry.path().extension() != ".rtf") continue;
    ++files;
    int destroyed = 0;
    TokenSource* s = drive(batchesOf(rtfTokens(readFile(entry.path().string())), 300), true, &destroyed);
    ASSERT_NE(s, nullptr) << entry.path();
    FileRecord r{};
    std::snprintf(r.fileName, sizeof r.fileName, "%s", entry.path().filename().c_str());
    ElementRecord* first = ETX_FtxtCreateEGF(&r, s);
    ASSERT_NE(first, nullptr) << entry.path();
    uint16_t sheets = 1;
    for (; sheets < kMaxSheets; ++sheets) {
      r.pageIndex = sheets;
      ElementRecord* e = ETX_FtxtCreateEGF(&r, nullptr);
      if (e == nullptr) break;
      auto* f = reinterpret_cast<FormattedTextElement*>(e);
      EXPECT_NE(ETX_ObjQueryStdObj(f->textObject, 1), nullptr) << entry.path() << " sheet " << sheets;
      EEL_DestroyObject(e);
    }
    EXPECT_LT(sheets, kMaxSheets) << entry.path();
    r.pageIndex = 0;
    EXPECT_STREQ(ETX_FtxtQueryLabel(&r), " Seite 1") << entry.path();
    EEL_DestroyObject(first);
    EXPECT_EQ(ETX_FtxtQueryExists(&r), 0) << entry.path();
  }
  EXPECT_GT(files, 0);
}

// What the pictures of a file's sheets became: metafile drawings (element
// groups) and light grey frames (rectangles of line colour 0xC0C0C0 and 15
// twips, the pages' own frames being wider or of another width).
struct PictureCount {
  int drawings = 0, frames = 0, sheets = 0;
};
PictureCount picturesOf(const std::string& file) {
  PictureCount out;
  TokenSource* s = build(rtfTokens(readFile(kRtfLayoutDir + "/" + file)));
  if (s == nullptr) return out;
  FileRecord r{};
  std::snprintf(r.fileName, sizeof r.fileName, "%s", file.c_str());
  ElementRecord* first = ETX_FtxtCreateEGF(&r, s);
  if (first == nullptr) {
    ETX_SrcDestroy(s);
    return out;
  }
  for (uint16_t sheet = 0; sheet < kMaxSheets; ++sheet) {
    r.pageIndex = sheet;
    ElementRecord* e = sheet == 0 ? first : ETX_FtxtCreateEGF(&r, nullptr);
    if (e == nullptr) break;
    ++out.sheets;
    auto* sheetElement = static_cast<ElementRecord*>(ETX_ObjQueryStdObj(reinterpret_cast<FormattedTextElement*>(e)->textObject, 1));
    auto* placed = sheetElement != nullptr && sheetElement->type == ELT_FORMATTED_TEXT
                       ? static_cast<ElementRecord*>(ETX_ObjQueryStdObj(reinterpret_cast<FormattedTextElement*>(sheetElement)->textObject, 1))
                       : nullptr;
    if (placed != nullptr && placed->type == ELT_GROUP) {
      for (ElementRecord* c : pageElements(placed)) {
        if (c->type == ELT_GROUP) ++out.drawings;
        if (c->type == ELT_RECTANGLE) {
          const auto* p = reinterpret_cast<PolygonElement*>(c);
          if (p->lineColour == 0xC0C0C0 && p->width.value == 15.0) ++out.frames;
        }
      }
    }
    if (e != first) EEL_DestroyObject(e);
  }
  EEL_DestroyObject(first);
  return out;
}

TEST(EtxRtfLayout, CorpusMetafilesAreDrawnAndOtherPicturesFramed) {
  if (!std::filesystem::is_directory(kRtfLayoutDir)) GTEST_SKIP() << "no RTF corpus at " << kRtfLayoutDir;
  const PictureCount wmf = picturesOf("wmf.rtf");
  EXPECT_GT(wmf.sheets, 1);
  EXPECT_GE(wmf.drawings, 10);  // its pictures are all metafiles
  const PictureCount png = picturesOf("simplepng.rtf");
  EXPECT_EQ(png.drawings, 0);  // PNG data is not decoded
  EXPECT_GE(png.frames, 1);
}

TEST(EtxRtfLayout, HandWrittenDocumentWithATable) {
  const std::string rtf =
      "{\\rtf1\\ansi{\\fonttbl{\\f0\\froman Times New Roman;}}\\f0\\fs24"
      "{\\header\\pard\\qc Header\\par}{\\footer\\pard\\qr Footer\\par}"
      "\\pard\\sb240\\sa120\\fs32 Heading\\par\\fs24"
      "\\pard\\qj " + std::string(40, 'w') + " text text text text text text text text text\\par"
      "\\trowd\\cellx3000\\cellx6000\\pard\\intbl one\\cell two\\cell\\row"
      "\\pard\\page Second page\\par}";
  TokenSource* s = build(rtfTokens(rtf));
  ASSERT_NE(s, nullptr);
  std::vector<EtxPageInfo> pages(8);
  const int32_t n = etx_LayoutPages(s, pages.data(), 8);
  ASSERT_EQ(n, 2);
  EXPECT_NE(std::string(pages[0].header).find("Header"), std::string::npos);
  EXPECT_NE(std::string(pages[0].footer).find("Footer"), std::string::npos);
  EXPECT_NE(std::string(pages[0].body).find("Heading"), std::string::npos);
  EXPECT_NE(std::string(pages[0].body).find("one"), std::string::npos);
  EXPECT_NE(std::string(pages[1].body).find("Second page"), std::string::npos);
  ETX_SrcDestroy(s);
}

}  // namespace
}  // namespace tarvex::test
