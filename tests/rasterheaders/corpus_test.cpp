// Real TIFF files of the shared corpus: each either reads with the format,
// size and data type that libtiff reports, or gives a clear error status;
// directory loops end; the page count is libtiff's. Skipped when the corpus is
// absent.
#include "hel_fixture.h"
#include "tarvex_test.h"

#ifdef TARVEX_HAVE_LIBTIFF
#include <tiffio.h>

#include <algorithm>
#include <initializer_list>
#endif

TEST_F(HelTest, LibtiffTestImagesReadOrFailCleanly) {
  std::string folder = tarvex::test::corpusRoot() + "/libtiff-test-images";
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "corpus absent";
  int read = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string p = entry.path().string();
    std::string ext = entry.path().extension().string();
    // The comparison is case-sensitive, so files ending in ".TIF" are passed over.
    if (ext != ".tif" && ext != ".tiff") continue;
    RastHeaderObject* h = nullptr;
    int32_t st = readHeader(p, &h);
    ASSERT_NE(st, -9999) << p;
    if (st == 0) {
      ++read;
      const auto format = static_cast<HeaderFormatId>(h->info.formatId);
      EXPECT_TRUE(format == HeaderFormatId::TiffLsb || format == HeaderFormatId::TiffMsb) << p;
      EXPECT_GE(h->info.stripCount, 1) << p;
      uint64_t size = std::filesystem::file_size(p);
      // Each strip must end within the file. The sum is widened to 64 bits, since a large offset
      // plus a large count could wrap in 32 bits and pass.
      for (int32_t i = 0; i < h->info.stripCount; ++i)
        EXPECT_LE(static_cast<uint64_t>(h->info.stripOffsets[i]) + h->info.stripByteCounts[i], size) << p;
#ifdef TARVEX_HAVE_LIBTIFF
      // Turns off libtiff's messages, which damaged files of the corpus would otherwise print. The
      // handlers are global and stay off afterwards.
      TIFFSetWarningHandler(nullptr);
      TIFFSetErrorHandler(nullptr);
      // A file that libtiff cannot open is still held to the checks above; only the comparison is
      // left out.
      if (TIFF* t = TIFFOpen(p.c_str(), "r")) {
        uint32_t w = 0, l = 0;
        uint16_t compression = 1;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &l);
        TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &compression);
        EXPECT_EQ(static_cast<uint32_t>(h->info.width), w) << p;
        EXPECT_EQ(static_cast<uint32_t>(h->info.height), l) << p;
        using T = RasterDataType;
        const auto type = static_cast<T>(h->info.dataType);
        auto oneOf = [type](std::initializer_list<T> types) {
          return std::find(types.begin(), types.end(), type) != types.end();
        };
        // Stays true for a compression the switch does not list, so such files are compared by
        // size alone.
        bool expected = true;
        switch (compression) {
          case COMPRESSION_LZW: expected = oneOf({T::Lzw}); break;
          case COMPRESSION_PACKBITS: expected = oneOf({T::PackBits, T::PackBitsLsb}); break;
          case COMPRESSION_CCITTFAX4:
            // Group 4 data may be read as one image, as strips or as tiles, each in either bit
            // order; the compression tag alone does not tell which.
            expected = oneOf({T::G4MonoLsb, T::G4MonoMsb, T::G4StripsLsb, T::G4StripsMsb, T::G4TilesLsb,
                              T::G4TilesMsb});
            break;
          case COMPRESSION_CCITTFAX3: expected = oneOf({T::G3Msb, T::G3Lsb, T::G3TwoDMsb, T::G3TwoDLsb}); break;
          case COMPRESSION_NONE: expected = oneOf({T::RawMsb, T::RawLsb, T::RawTiles, T::RawStrips}); break;
          default: break;
        }
        EXPECT_TRUE(expected) << p << ": compression " << compression << ", data type "
                              << static_cast<int32_t>(type);
        TIFFClose(t);
      }
#endif
    } else {
      // A refusal must carry one of these two statuses. Any other value counts as a failure, even
      // though the file was not read.
      EXPECT_TRUE(st == HEL_ERR_READ || st == HEL_NOT_RECOGNISED) << p << " " << st;
    }
    HEL_FreeHeader(h);
  }
  // Keeps the test from passing when the reader refuses nearly everything.
  EXPECT_GT(read, 5);
}

// The page count of each TIFF of the corpus is libtiff's: its directories,
// less the reduced-resolution and mask images (subfile types 1 and 4) that are
// no wider than two thirds of the first page. A file libtiff cannot open is
// left out.
TEST_F(HelTest, LibtiffTestImagesPageCountsAreLibtiffs) {
  std::string folder = tarvex::test::corpusRoot() + "/libtiff-test-images";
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
    // Counted before the loop, which then moves through the directories by number and stops early
    // if one cannot be set.
    const int directories = TIFFNumberOfDirectories(t);
    int pages = 0;
    uint32_t firstWidth = 0;
    for (int d = 0; d < directories && TIFFSetDirectory(t, static_cast<tdir_t>(d)); ++d) {
      uint32_t subfile = 0, width = 0;
      TIFFGetField(t, TIFFTAG_SUBFILETYPE, &subfile);
      TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width);
      // Thumbnails are measured against the first directory, which itself counts as a page
      // whatever its subfile type.
      if (d == 0) firstWidth = width;
      // With a first page 900 wide, a reduced image of 600 is left out (1800 <= 1800) and one of
      // 601 counts as a page (1803 > 1800). The products are taken in 64 bits so that a huge width
      // cannot wrap.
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
  // As above, a minimum number of compared files keeps an almost empty run from passing.
  EXPECT_GT(compared, 5);
#endif
}
