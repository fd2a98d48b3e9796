// Damaged fax, scanner and imaging-board files: the smallest file of each
// format (the seeds of the raster header fuzz target) reads, and every
// truncation and many bit-flipped copies give a status, never a read out of
// bounds or a hang (the tests run under AddressSanitizer).
#include "hel_codes.h"
#include "hel_fixture.h"

namespace {

using F = HeaderFormatId;

struct HostileFaxscanSeed {
  const char* file;
  HeaderFormatId format;
  int32_t width, height;
  uint16_t rawLength;
};
const HostileFaxscanSeed kHostileFaxscanSeedFiles[] = {
    {"fax.brk", F::Brooktrout, 40, 30, 128},
    {"fax.fxs", F::WinFax, 40, 30, 128},
    {"skantek_be.skn", F::SkantekMsb, 40, 30, 740},
    {"skantek_le_gap.skn", F::SkantekLsb, 40, 30, 840},
    {"morlu_original.mor", F::MorluOriginal, 40, 3, 128 + 16},
    {"morlu_extended.mor", F::MorluExtended, 40, 30, 128 + 12},
    {"morlu_v1.mor", F::MorluV1, 40, 30, 128 + 12},
    {"scanner.xio", F::Xionics, 40, 30, 70},
    {"scanner.lv", F::LaserView, 40, 30, 512},
    {"scanner.pmx", F::Photomatrix, 40, 30, 70},
    {"board.tg4", F::Tg4, 40, 30, 128},
    {"board.mars", F::Mars, 40, 30, 512},
    {"board.wti", F::FileMagic, 40, 30, 128},
};

class HostileFaxScanTest : public HelTest {};

}  // namespace

TEST_F(HostileFaxScanTest, SmallestFilesReadAndDamagedCopiesGiveAStatus) {
  for (const HostileFaxscanSeed& seed : kHostileFaxscanSeedFiles) {
    const std::vector<uint8_t> good = seedBytes(seed.file);
    ASSERT_FALSE(good.empty()) << seed.file;
    writeBytes(path("good"), good);
    RastHeaderObject* h = HEL_AllocateHeader();
    // TG4 reads its reduced image when previews are wanted.
    HEL_SetPreviewType(h, 1);
    Stream* s = openStream(path("good"));
    ASSERT_EQ(HEL_ReadHeader(h, s), 0) << seed.file;
    closeStream(s);
    EXPECT_EQ(formatOf(h), seed.format) << seed.file;
    EXPECT_EQ(h->info.width, seed.width) << seed.file;
    EXPECT_EQ(h->info.height, seed.height) << seed.file;
    EXPECT_EQ(h->rawLength, seed.rawLength) << seed.file;
    if (seed.format == F::Tg4) { EXPECT_NE(HEL_QueryPreview(h), nullptr); }
    HEL_FreeHeader(h);
    // Every truncation, then bit flips anywhere.
    Damage d;
    d.cutStep = 1;
    d.rounds = 300;
    d.previews = true;
    readDamagedCopies(good, seed.file, d);
  }
}
