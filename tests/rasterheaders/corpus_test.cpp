// Real TIFF files of the shared corpus: each either reads with the format,
// size and data type that libtiff reports, or gives a clear error status;
// directory loops end; the page count is libtiff's. Skipped when the corpus is
// absent.
#include "hel_fixture.h"
#include "tarvex_test.h"

#ifdef TARVEX_HAVE_LIBTIFF
#include <tiffio.h>
#endif

TEST_F(HelTest, LibtiffTestImagesReadOrFailCleanly) {
  std::string folder = std::string(TARVEX_CORPUS) + "/libtiff-test-images";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "corpus absent";
  int read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string p = entry.path().string();
    std::string ext = entry.path().extension().string();
    if (ext != ".tif" && ext != ".tiff") continue;
    RastHeaderObject* h = nullptr;
    int32_t st = readHeader(p, &h);
    ASSERT_NE(st, -9999) << p;
    if (st == 0) {
      ++read;
      EXPECT_TRUE(h->info.formatId == 1 || h->info.formatId == 17) << p;
      EXPECT_GE(h->info.stripCount, 1) << p;
      uint64_t size = std::filesystem::file_size(p);
      for (int32_t i = 0; i < h->info.stripCount; ++i)
        EXPECT_LE(static_cast<uint64_t>(h->info.stripOffsets[i]) + h->info.stripByteCounts[i], size) << p;
#ifdef TARVEX_HAVE_LIBTIFF
      TIFFSetWarningHandler(nullptr);
      TIFFSetErrorHandler(nullptr);
      if (TIFF* t = TIFFOpen(p.c_str(), "r")) {
        uint32_t w = 0, l = 0;
        uint16_t compression = 1;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &l);
        TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
        EXPECT_EQ(static_cast<uint32_t>(h->info.width), w) << p;
        EXPECT_EQ(static_cast<uint32_t>(h->info.height), l) << p;
        const int32_t type = h->info.dataType;
        if (compression == COMPRESSION_LZW) EXPECT_EQ(type, 31) << p;
        if (compression == COMPRESSION_PACKBITS) EXPECT_TRUE(type == 10 || type == 37) << p;
        if (compression == COMPRESSION_CCITTFAX4)
          EXPECT_TRUE(type == 1 || type == 2 || (type >= 19 && type <= 22)) << p;
        if (compression == COMPRESSION_CCITTFAX3)
          EXPECT_TRUE(type == 13 || type == 18 || type == 35 || type == 36) << p;
        if (compression == COMPRESSION_NONE) EXPECT_TRUE(type == 9 || type == 11 || type == 25 || type == 26) << p;
        TIFFClose(t);
      }
#endif
    } else {
      EXPECT_TRUE(st == HEL_ERR_READ || st == HEL_NOT_RECOGNISED) << p << " " << st;
    }
    HEL_FreeHeader(h);
  }
  EXPECT_GT(read, 5);
}

// The page count of each TIFF of the corpus is libtiff's: its directories,
// less the reduced-resolution and mask images (subfile types 1 and 4) that are
// no wider than two thirds of the first page. A file libtiff cannot open is
// left out.
TEST_F(HelTest, LibtiffTestImagesPageCountsAreLibtiffs) {
  std::string folder = std::string(TARVEX_CORPUS) + "/libtiff-test-images";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "corpus absent";
#ifndef TARVEX_HAVE_LIBTIFF
  TARVEX_SKIP_MISSING("libtiff");
#else
  TIFFSetWarningHandler(nullptr);
  TIFFSetErrorHandler(nullptr);
  int compared = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string p = entry.path().string();
    std::string ext = entry.path().extension().string();
    if (ext != ".tif" && ext != ".tiff") continue;
    TIFF* t = TIFFOpen(p.c_str(), "r");
    if (t == nullptr) continue;
    const int directories = TIFFNumberOfDirectories(t);
    int pages = 0;
    uint32_t firstWidth = 0;
    for (int d = 0; d < directories && TIFFSetDirectory(t, static_cast<tdir_t>(d)); ++d) {
      uint32_t subfile = 0, width = 0;
      TIFFGetField(t, TIFFTAG_SUBFILETYPE, &subfile);
      TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
      if (d == 0) firstWidth = width;
      const bool thumbnail = d > 0 && (subfile & (FILETYPE_REDUCEDIMAGE | FILETYPE_MASK)) != 0 &&
                             uint64_t{width} * 3 <= uint64_t{firstWidth} * 2;
      if (!thumbnail) ++pages;
    }
    TIFFClose(t);
    Stream* s = openStream(p);
    EXPECT_EQ(HEL_QueryPages(s, 0), pages) << p << " (" << directories << " directories)";
    closeStream(s);
    ++compared;
  }
  EXPECT_GT(compared, 5);
#endif
}
