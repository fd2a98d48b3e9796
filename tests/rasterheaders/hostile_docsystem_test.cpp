// Damaged files of the document-system and CAD formats: the smallest file of
// each (the seeds of the raster header fuzz target) reads, and every
// truncation and many bit-flipped copies give a status, never a read out of
// bounds or a hang (the tests run under AddressSanitizer); a header read from
// a damaged copy is written back.
#include "hel_codes.h"
#include "hel_fixture.h"

namespace {

using F = HeaderFormatId;
using T = RasterDataType;

struct Seed {
  const char* file;
  HeaderFormatId format;
  RasterDataType type;
  int32_t width, height;
};
const Seed kSeedFiles[] = {
    {"filenet.fnt", F::FileNet, T::FileNetTiled, 40, 30},
    {"banded.fnb", F::FileNetBanded, T::FileNetBanded, 40, 30},
    {"access.acc", F::Access, T::G4Access, 40, 30},
    {"formtek.ftk", F::Formtek, T::G4TilesMsb, 40, 30},
    {"edmics.c4", F::EdmicsC4, T::G4TilesMsb, 40, 30},
    {"navy.nif", F::NavyImage, T::G4MonoMsb, 40, 30},
    {"intergraph.cit", F::Intergraph, T::G4MonoLsb, 40, 30},
    {"autotrol.arf", F::AutoTrol, T::AutoTrol, 40, 30},
    {"hitachi.rst", F::Hitachi, T::RawTiles, 40, 30},
    {"dsi.dsi", F::Dsi, T::G4MonoMsb, 40, 30},
};

class HostileDocSystemTest : public HelTest {};

}  // namespace

TEST_F(HostileDocSystemTest, SmallestFilesReadAndDamagedCopiesGiveAStatus) {
  for (const Seed& seed : kSeedFiles) {
    const std::vector<uint8_t> good = seedBytes(seed.file);
    ASSERT_FALSE(good.empty()) << seed.file;
    writeBytes(path("good"), good);
    RastHeaderObject* h = nullptr;
    ASSERT_EQ(readHeader(path("good"), &h), 0) << seed.file;
    EXPECT_EQ(formatOf(h), seed.format) << seed.file;
    EXPECT_EQ(dataTypeOf(h), seed.type) << seed.file;
    EXPECT_EQ(h->info.width, seed.width) << seed.file;
    EXPECT_EQ(h->info.height, seed.height) << seed.file;
    HEL_FreeHeader(h);
    // Bit flips in the header part (the first 300 bytes, or the Hitachi
    // parameters and table), where they change what is read.
    Damage d;
    d.rounds = 300;
    d.flips = 3;
    d.flipFrom = seed.format == F::Hitachi ? 2360 : 0;
    d.flipSpan = 300;
    d.seed = 4321;
    readDamagedCopies(good, seed.file, d);
  }
}
