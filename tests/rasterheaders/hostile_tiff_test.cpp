// TIFF files built byte by byte with values no writer makes: counts and sizes
// near 2^31, offset arrays of a floating-point type, directories that share
// one large array, zero denominators, floating-point tags carried into a
// rewrite, and a width beyond what the system shows.
#include <cstdint>

#include "hel_codes.h"
#include "hel_fixture.h"

namespace {

constexpr TiffFieldType kAscii = TiffFieldType::Ascii;
constexpr TiffFieldType kShort = TiffFieldType::Short;
constexpr TiffFieldType kLong = TiffFieldType::Long;
constexpr TiffFieldType kRational = TiffFieldType::Rational;
constexpr TiffFieldType kFloat = TiffFieldType::Float;
constexpr TiffFieldType kDouble = TiffFieldType::Double;

struct TiffEntry {
  uint16_t tag;
  TiffFieldType type;
  uint32_t count;
  uint32_t value;  // SHORT values in the low 16 bits
};

void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(v >> (8 * k)));
}

// Appends a little-endian directory at the end of b; answers its offset.
uint32_t addDirectory(std::vector<uint8_t>& b, const std::vector<TiffEntry>& entries, uint32_t next) {
  auto at = static_cast<uint32_t>(b.size());
  put16(b, static_cast<uint16_t>(entries.size()));
  for (const TiffEntry& e : entries) {
    put16(b, e.tag);
    put16(b, code(e.type));
    put32(b, e.count);
    put32(b, e.value);
  }
  put32(b, next);
  return at;
}

// A little-endian file: the 8-byte header, data, then one directory.
std::vector<uint8_t> oneDirectory(const std::vector<TiffEntry>& entries,
                                  const std::vector<uint8_t>& data = std::vector<uint8_t>(64)) {
  std::vector<uint8_t> b(8 + data.size(), 0);
  const uint8_t head[4] = {0x49, 0x49, 0x2A, 0x00};
  std::copy(std::begin(head), std::end(head), b.begin());
  std::copy(data.begin(), data.end(), b.begin() + 8);
  uint32_t ifd = addDirectory(b, entries, 0);
  for (int k = 0; k < 4; ++k) b[4 + k] = static_cast<uint8_t>(ifd >> (8 * k));
  return b;
}

class HostileTiffTest : public HelTest {
 protected:
  int32_t readBytesAsHeader(const std::vector<uint8_t>& bytes, RastHeaderObject** h) {
    writeBytes(path("x.tif"), bytes);
    return readHeader(path("x.tif"), h);
  }
};

}  // namespace

TEST_F(HostileTiffTest, CountsAndSizesBeyondTheFileGiveErrorStatuses) {
  struct Case { const char* what; std::vector<TiffEntry> entries; };
  const std::vector<Case> cases = {
      // Strip offsets of a floating-point type: their count is not bounded by
      // the file, and must not size an allocation.
      {"float offsets",
       {{256, kLong, 1, 100}, {257, kLong, 1, 0x7FFFFFFF}, {259, kShort, 1, 4},
        {273, kFloat, 0x7FFFFFFF, 8}, {278, kLong, 1, 1}, {279, kLong, 1, 10}}},
      {"float tile offsets",
       {{256, kLong, 1, 0x7FFFFFFF}, {257, kLong, 1, 0x7FFFFFFF}, {259, kShort, 1, 4},
        {322, kLong, 1, 16}, {323, kLong, 1, 16}, {324, kDouble, 0xFFFFFFFF, 8},
        {325, kLong, 1, 10}}},
      // An uncompressed strip of 2^31 - 1 squared pixels (the size of one
      // strip overflows 64 bits).
      {"huge raw strip",
       {{256, kLong, 1, 0x7FFFFFFF}, {257, kLong, 1, 0x7FFFFFFF}, {258, kShort, 1, 8},
        {259, kShort, 1, 1}, {273, kLong, 1, 8}, {279, kLong, 1, 10}}},
      {"no image length", {{256, kLong, 1, 10}, {259, kShort, 1, 4}, {273, kLong, 1, 8},
                           {279, kLong, 1, 10}}},
      {"strip beyond the file",
       {{256, kLong, 1, 10}, {257, kLong, 1, 10}, {259, kShort, 1, 4}, {273, kLong, 1, 0x7FFFFFF0},
        {279, kLong, 1, 10}}},
      {"zero tile size",
       {{256, kLong, 1, 10}, {257, kLong, 1, 10}, {259, kShort, 1, 4}, {322, kLong, 1, 0},
        {323, kLong, 1, 0},
        {324, kLong, 1, 8}, {325, kLong, 1, 10}}},
  };
  for (const Case& c : cases) {
    RastHeaderObject* h = nullptr;
    EXPECT_EQ(readBytesAsHeader(oneDirectory(c.entries), &h), HEL_ERR_READ) << c.what;
    HEL_FreeHeader(h);
  }
}

TEST_F(HostileTiffTest, DirectoriesSharingOneLargeArrayDoNotMultiplyMemory) {
  // 4000 pages whose strip offsets and byte counts all point at one array of
  // 65535 values: the pages together may copy no more than the file's size
  // allows, so the chain ends early instead of holding 4000 copies.
  constexpr uint32_t kValues = 65535, kPages = 4000;
  std::vector<uint8_t> b{0x49, 0x49, 0x2A, 0x00, 0, 0, 0, 0};
  b.resize(8 + 4 * kValues);
  const uint32_t first = static_cast<uint32_t>(b.size());
  constexpr uint32_t kDirSize = 2 + 12 * 6 + 4;
  for (uint32_t p = 0; p < kPages; ++p) {
    uint32_t next = p + 1 < kPages ? first + (p + 1) * kDirSize : 0;
    addDirectory(b,
                 {{256, kLong, 1, 100}, {257, kLong, 1, kValues}, {259, kShort, 1, 4},
                  {273, kLong, kValues, 8}, {278, kLong, 1, 1}, {279, kLong, kValues, 8}},
                 next);
  }
  for (int k = 0; k < 4; ++k) b[4 + k] = static_cast<uint8_t>(first >> (8 * k));
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(readBytesAsHeader(b, &h), 0);
  EXPECT_EQ(h->info.stripCount, static_cast<int32_t>(kValues));
  int pages = 0;
  for (RastHeaderObject* p = h; p; p = HEL_QueryNext(p)) ++pages;
  EXPECT_GE(pages, 1);
  EXPECT_LE(pages, 8);
  HEL_FreeHeader(h);
  // The page count walks the directories without copying them.
  Stream* s = openStream(path("x.tif"));
  EXPECT_EQ(HEL_QueryPages(s, 0), static_cast<int32_t>(kPages));
}

TEST_F(HostileTiffTest, ZeroDenominatorsAreAbsentResolutions) {
  // XResolution 300/0 and YResolution 0/0 at offset 8 and 16.
  std::vector<uint8_t> data;
  put32(data, 300);
  put32(data, 0);
  put32(data, 0);
  put32(data, 0);
  data.resize(64);
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(readBytesAsHeader(oneDirectory({{256, kLong, 1, 10}, {257, kLong, 1, 10},
                                            {259, kShort, 1, 4}, {273, kLong, 1, 40},
                                            {279, kLong, 1, 10}, {282, kRational, 1, 8},
                                            {283, kRational, 1, 16}},
                                           data),
                              &h),
            0);
  EXPECT_EQ(h->info.xResolution, 200);
  EXPECT_EQ(h->info.yResolution, 200);
  HEL_FreeHeader(h);
}

TEST_F(HostileTiffTest, FloatingPointAndMultiValueRationalTagsAreLeftOutOfARewrite) {
  // A FLOAT tag (one value, inline), a DOUBLE tag of three values and a
  // RATIONAL tag of two values (both out of line), and an Artist text.
  std::vector<uint8_t> data(64);
  const char artist[] = "Jane Roe";
  std::memcpy(data.data() + 40, artist, sizeof artist);
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(readBytesAsHeader(oneDirectory({{256, kLong, 1, 10}, {257, kLong, 1, 10},
                                            {259, kShort, 1, 4}, {273, kLong, 1, 8},
                                            {279, kLong, 1, 10}, {315, kAscii, 9, 48},
                                            {33550, kDouble, 3, 8}, {40000, kFloat, 1, 0x3F800000},
                                            {40001, kRational, 2, 8}},
                                           data),
                              &h),
            0);
  Stream* s = openStream(path("out.tif"), FLR_MODE_WRITE);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(HEL_WriteHeader(h, s), 0);
  closeStream(s);
  HEL_FreeHeader(h);
  TARVEX_REQUIRE_TOOL("/usr/bin/tiffdump");
  std::string dump = output({"/usr/bin/tiffdump", path("out.tif")});
  EXPECT_NE(dump.find("Artist (315)"), std::string::npos) << dump;
  EXPECT_NE(dump.find("Jane Roe"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("33550"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("40000"), std::string::npos) << dump;
  EXPECT_EQ(dump.find("40001"), std::string::npos) << dump;
}

TEST_F(HostileTiffTest, WidthBeyond64000IsReadButRefusedWithMessage1122) {
  RastHeaderObject* h = nullptr;
  EXPECT_EQ(readBytesAsHeader(oneDirectory({{256, kLong, 1, 64001}, {257, kLong, 1, 10},
                                            {259, kShort, 1, 4}, {273, kLong, 1, 8},
                                            {279, kLong, 1, 10}}),
                              &h),
            HEL_ERR_READ);
  EXPECT_EQ(h->info.width, 64001);
  EXPECT_EQ(h->info.height, 10);
  EXPECT_STREQ(plat_LastMessageBoxText(0),
               "Datei Breite 64001 überschreitet max. Breite 64000.\nKann Bild nicht darstellen.");
  HEL_FreeHeader(h);
}
