// Hostile input for the readers: the seed drawings cut at many
// lengths and with bytes flipped read to a clear status without a crash,
// a hang or an access outside the data.
#include <set>
#include <string>
#include <vector>

#include "vec_fixture.h"

namespace tarvex::test {
namespace {

// Feeds damaged and displaced copies of stored seed drawings to the readers and checks the status
// that comes back. The first test goes over each seed twice, once for cuts and once for altered
// bytes, with a new layer and an empty context slot for every read. The second reads a seed
// plainly, then again behind seven foreign bytes, and compares status and element count. Whatever
// context a reader leaves in the slot goes to adopt(), so that the fixture frees it at the end.
class Hostile : public VecTest {};

TEST_F(Hostile, CutAndFlippedSeedsReadToAClearStatus) {
  struct Row {
    const char* seed;
    Reader reader;
    std::set<int32_t> allowed;
  };
  const std::string dir = std::string(TARVEX_TEST_DATA) + "/../../../fuzz/corpus/";
  const Row rows[] = {
      {"dsidwg/mbf.dwg", EFL_ReadDSIDWGFile, {0}},
      {"dsi/ieee.dsi", EFL_ReadDSIFile, {0, 6402, -1}},
      {"drw/version2.drw", EFL_ReadDRWFile, {0, -1}},
      {"attc/vax_prefixed.atc", EFL_ReadATTCFile, {0, 111, -1, -6401}},
      {"mi/area_solid.mi", EFL_ReadMIFile, {0, -6401}},
      {"mi/instances_three.mi", EFL_ReadMIFile, {0, -6401}},
      {"mi/dim_arrows.mi", EFL_ReadMIFile, {0, -6401}},
  };
  for (const Row& r : rows) {
    const std::string bytes = readFile(dir + r.seed);
    ASSERT_FALSE(bytes.empty()) << r.seed;
    // Keeps either loop to at most 97 reads whatever the size of the seed: 1000 bytes give a step
    // of 11 and 91 reads, 96 bytes a step of 1 and 96 reads.
    const size_t step = bytes.size() / 97 + 1;
    // The first cut is 0, an empty stream; the whole seed is not among the cuts.
    for (size_t cut = 0; cut < bytes.size(); cut += step) {
      ElsData* layer = newLayer();
      void* slot = nullptr;
      const int32_t status = readBytes(r.reader, layer, bytes.substr(0, cut), &slot);
      adopt(slot);
      EXPECT_TRUE(r.allowed.count(status) == 1) << r.seed << " cut at " << cut << ": " << status;
    }
    for (size_t at = 0; at < bytes.size(); at += step) {
      std::string flipped = bytes;
      // XOR with a value other than zero changes the byte whatever it was: 0x00 becomes 0xA5 and
      // 0xFF becomes 0x5A.
      flipped[at] = static_cast<char>(flipped[at] ^ 0xA5);
      ElsData* layer = newLayer();
      void* slot = nullptr;
      const int32_t status = readBytes(r.reader, layer, flipped, &slot);
      adopt(slot);
      EXPECT_TRUE(r.allowed.count(status) == 1) << r.seed << " flipped at " << at << ": " << status;
    }
  }
}

}  // namespace
}  // namespace tarvex::test

namespace tarvex::test {
namespace {

// Every reader works from the stream's position: bytes before it are not
// the drawing's.
TEST_F(Hostile, ReadersStartAtTheStreamPosition) {
  struct Row {
    const char* seed;
    Reader reader;
  };
  const std::string dir = std::string(TARVEX_TEST_DATA) + "/../../../fuzz/corpus/";
  const Row rows[] = {{"dsidwg/ieee.dwg", EFL_ReadDSIDWGFile},
                      {"dsi/mbf.dsi", EFL_ReadDSIFile},
                      {"drw/version1.drw", EFL_ReadDRWFile},
                      {"attc/sun.atc", EFL_ReadATTCFile},
                      {"mi/instances_three.mi", EFL_ReadMIFile}};
  for (const Row& r : rows) {
    const std::string bytes = readFile(dir + r.seed);
    ASSERT_FALSE(bytes.empty()) << r.seed;
    ElsData* plain = newLayer();
    void* a = nullptr;
    const int32_t first = readBytes(r.reader, plain, bytes, &a);
    adopt(a);
    const std::string shifted = "garbage" + bytes;
    Stream* s = nullptr;
    ASSERT_EQ(FLR_OpenMemory(shifted.data(), FLR_MODE_READ, static_cast<uint32_t>(shifted.size()), &s), 0);
    ASSERT_EQ(FLR_Seek(s, 7, FLR_SEEK_SET), 7);
    ElsData* layer = newLayer();
    void* b = nullptr;
    EXPECT_EQ(r.reader(layer, &b, s), first) << r.seed;
    adopt(b);
    FLR_Close(s);
    EXPECT_EQ(elementsOf(layer).all.size(), elementsOf(plain).all.size()) << r.seed;
    // Without this, two empty layers would pass the comparison above.
    EXPECT_FALSE(elementsOf(layer).all.empty()) << r.seed;
  }
}

}  // namespace
}  // namespace tarvex::test
