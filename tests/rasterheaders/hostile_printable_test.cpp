// Damaged files of the printable, run-length and ZGF formats: the smallest
// file of each (the seeds of the raster header fuzz target) reads, and every
// truncation and many bit-flipped copies give a status, never a read out of
// bounds or a hang (the tests run under AddressSanitizer).
#include "hel_codes.h"
#include "hel_fixture.h"

namespace {

using F = HeaderFormatId;

struct HostilePrintableSeed {
  const char* file;
  HeaderFormatId format;
  int32_t width, height;
};
const HostilePrintableSeed kHostilePrintableSeedFiles[] = {
    {"printable.cmp", F::Cmp, 6 * 188, 3},   {"printable.cim", F::Cim, 1, 1},
    {"printable.s6", F::S6, 40, 30},         {"plotter.ccrf", F::Ccrf, 40, 2},
    {"runs.rlc", F::Rlc, 40, 2},             {"runs_trailer.rlc", F::Rlc2, 40, 2},
    {"runs.rlcx", F::Rlcx, 40, 30},          {"pages.zgf", F::Zgf, 40, 30},
};

class HostilePrintableTest : public HelTest {};

}  // namespace

TEST_F(HostilePrintableTest, SmallestFilesReadAndDamagedCopiesGiveAStatus) {
  for (const HostilePrintableSeed& seed : kHostilePrintableSeedFiles) {
    const std::vector<uint8_t> good = seedBytes(seed.file);
    ASSERT_FALSE(good.empty()) << seed.file;
    writeBytes(path("good"), good);
    RastHeaderObject* h = nullptr;
    ASSERT_EQ(readHeader(path("good"), &h), 0) << seed.file;
    EXPECT_EQ(formatOf(h), seed.format) << seed.file;
    EXPECT_EQ(h->info.width, seed.width) << seed.file;
    EXPECT_EQ(h->info.height, seed.height) << seed.file;
    HEL_FreeHeader(h);
    // Truncations, then bit flips anywhere.
    readDamagedCopies(good, seed.file, Damage{});
  }
}
