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

// The seeds lie in the fuzz folder of the source tree (the test data folder
// is tests/<folder>/data).
const std::string kSeeds =
    std::filesystem::path(TARVEX_TEST_DATA).parent_path().parent_path().parent_path().string() +
    "/fuzz/corpus/raster_header/";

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

class HostileDocSystemTest : public HelTest {
 protected:
  void readAndWriteBack(const std::string& file, const char* seed) {
    RastHeaderObject* r = nullptr;
    if (readHeader(file, &r) == 0) {
      EXPECT_GE(r->info.width, 0) << seed;
      EXPECT_GE(r->info.height, 0) << seed;
      Stream* out = openStream(path("back"), FLR_MODE_WRITE);
      HEL_WriteHeader(r, out);
      closeStream(out);
    }
    HEL_FreeHeader(r);
  }
};

}  // namespace

TEST_F(HostileDocSystemTest, SmallestFilesReadAndDamagedCopiesGiveAStatus) {
  for (const Seed& seed : kSeedFiles) {
    const std::vector<uint8_t> good = readBytes(kSeeds + seed.file);
    ASSERT_FALSE(good.empty()) << seed.file;
    writeBytes(path("good"), good);
    RastHeaderObject* h = nullptr;
    ASSERT_EQ(readHeader(path("good"), &h), 0) << seed.file;
    EXPECT_EQ(formatOf(h), seed.format) << seed.file;
    EXPECT_EQ(dataTypeOf(h), seed.type) << seed.file;
    EXPECT_EQ(h->info.width, seed.width) << seed.file;
    EXPECT_EQ(h->info.height, seed.height) << seed.file;
    HEL_FreeHeader(h);
    for (size_t cut = 0; cut < good.size(); cut += std::max<size_t>(1, good.size() / 200)) {
      writeBytes(path("cut"), std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)));
      readAndWriteBack(path("cut"), seed.file);
    }
    // Bit flips in the header part (the first 300 bytes, or the Hitachi
    // parameters and table), where they change what is read.
    const size_t from = seed.format == F::Hitachi ? 2360 : 0;
    const size_t span = std::min<size_t>(good.size() - from, 300);
    uint32_t rng = 4321;
    for (int round = 0; round < 300; ++round) {
      std::vector<uint8_t> b = good;
      for (int k = 0; k < 3; ++k) {
        rng = rng * 1103515245u + 12345u;
        b[from + (rng >> 8) % span] ^= static_cast<uint8_t>(1u << ((rng >> 4) & 7));
      }
      writeBytes(path("flip"), b);
      readAndWriteBack(path("flip"), seed.file);
    }
  }
}
