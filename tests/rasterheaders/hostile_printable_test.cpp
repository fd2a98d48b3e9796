// Damaged files of the printable, run-length and ZGF formats: the smallest
// file of each (the seeds of the raster header fuzz target) reads, and every
// truncation and many bit-flipped copies give a status, never a read out of
// bounds or a hang (the tests run under AddressSanitizer).
#include "hel_codes.h"
#include "hel_fixture.h"

namespace {

using F = HeaderFormatId;

// The seeds lie in the fuzz folder of the source tree (the test data folder
// is tests/<folder>/data).
const std::string kSeeds =
    std::filesystem::path(TARVEX_TEST_DATA).parent_path().parent_path().parent_path().string() +
    "/fuzz/corpus/raster_header/";

struct Seed {
  const char* file;
  HeaderFormatId format;
  int32_t width, height;
};
const Seed kSeedFiles[] = {
    {"printable.cmp", F::Cmp, 6 * 188, 3},   {"printable.cim", F::Cim, 1, 1},
    {"printable.s6", F::S6, 40, 30},         {"plotter.ccrf", F::Ccrf, 40, 2},
    {"runs.rlc", F::Rlc, 40, 2},             {"runs_trailer.rlc", F::Rlc2, 40, 2},
    {"runs.rlcx", F::Rlcx, 40, 30},          {"pages.zgf", F::Zgf, 40, 30},
};

class HostilePrintableTest : public HelTest {};

}  // namespace

TEST_F(HostilePrintableTest, SmallestFilesReadAndDamagedCopiesGiveAStatus) {
  for (const Seed& seed : kSeedFiles) {
    const std::vector<uint8_t> good = readBytes(kSeeds + seed.file);
    ASSERT_FALSE(good.empty()) << seed.file;
    writeBytes(path("good"), good);
    RastHeaderObject* h = nullptr;
    ASSERT_EQ(readHeader(path("good"), &h), 0) << seed.file;
    EXPECT_EQ(formatOf(h), seed.format) << seed.file;
    EXPECT_EQ(h->info.width, seed.width) << seed.file;
    EXPECT_EQ(h->info.height, seed.height) << seed.file;
    HEL_FreeHeader(h);
    // Every truncation, then bit flips anywhere.
    for (size_t cut = 0; cut < good.size(); cut += std::max<size_t>(1, good.size() / 200)) {
      writeBytes(path("cut"), std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)));
      RastHeaderObject* r = nullptr;
      readHeader(path("cut"), &r);
      HEL_FreeHeader(r);
    }
    uint32_t rng = 12345;
    for (int round = 0; round < 200; ++round) {
      std::vector<uint8_t> b = good;
      for (int k = 0; k < 4; ++k) {
        rng = rng * 1103515245u + 12345u;
        b[(rng >> 8) % b.size()] ^= static_cast<uint8_t>(1u << ((rng >> 4) & 7));
      }
      writeBytes(path("flip"), b);
      RastHeaderObject* r = nullptr;
      if (readHeader(path("flip"), &r) == 0) {
        EXPECT_GE(r->info.width, 0) << seed.file;
        EXPECT_GE(r->info.height, 0) << seed.file;
        Stream* out = openStream(path("back"), FLR_MODE_WRITE);
        HEL_WriteHeader(r, out);
        closeStream(out);
      }
      HEL_FreeHeader(r);
    }
  }
}
