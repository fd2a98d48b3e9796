// Document-system and CAD raster headers (FileNet tiled and banded, ACCESS,
// Formtek, EDMICS C4, Navy image file, Intergraph, Auto-trol, Hitachi, DSI):
// headers built here field by field after the formats' layouts, with Group 4
// bodies made by ImageMagick, read, refused where the formats say so, and
// written back by the writers and read again.
#include "hel_codes.h"
#include "hel_fixture.h"
#include "tarvex_test.h"

#include <tiffio.h>

#include <cmath>
#include <regex>

namespace {

using T = RasterDataType;
using F = HeaderFormatId;

// A file built byte by byte: numbers in either byte order at given offsets,
// the buffer growing as needed.
class Bytes {
 public:
  Bytes() = default;
  // Starts with n zero bytes, so fields a builder does not set read as 0.
  explicit Bytes(size_t n) : b_(n) {}
  // The setters take 32 bits and keep the low bytes, so a 16-bit field drops whatever lies above.
  // They return the object, which lets the builders chain a whole record.
  Bytes& le16(size_t at, uint32_t v) { return put(at, v, 2, false); }
  Bytes& le32(size_t at, uint32_t v) { return put(at, v, 4, false); }
  Bytes& be16(size_t at, uint32_t v) { return put(at, v, 2, true); }
  Bytes& be32(size_t at, uint32_t v) { return put(at, v, 4, true); }
  Bytes& u8(size_t at, uint8_t v) {
    grow(at + 1);
    b_[at] = v;
    return *this;
  }
  // Copies exactly the string's characters, embedded nulls included, and adds no terminator.
  Bytes& text(size_t at, const std::string& s) {
    grow(at + s.size());
    std::copy(s.begin(), s.end(), b_.begin() + static_cast<long>(at));
    return *this;
  }
  // The bits go through an integer and are written lowest byte first, so the layout does not
  // depend on the machine's byte order.
  Bytes& dbl(size_t at, double d) {
    uint64_t v;
    std::memcpy(&v, &d, 8);
    grow(at + 8);
    for (int k = 0; k < 8; ++k) b_[at + k] = static_cast<uint8_t>(v >> (8 * k));
    return *this;
  }
  // Adds at the current end, not at an offset. A builder must therefore resize to the data's
  // position first, or the offsets it has stored will not match.
  Bytes& append(const std::vector<uint8_t>& v) {
    b_.insert(b_.end(), v.begin(), v.end());
    return *this;
  }
  size_t size() const { return b_.size(); }
  void resize(size_t n) { b_.resize(n); }
  const std::vector<uint8_t>& bytes() const { return b_; }

 private:
  // Only ever enlarges the buffer, so fields can be set in any order without losing later ones.
  void grow(size_t n) {
    if (b_.size() < n) b_.resize(n);
  }
  Bytes& put(size_t at, uint32_t v, int n, bool big) {
    grow(at + n);
    // For 0x1234 in two bytes, big-endian order shifts by 8 first and stores 12 34; little-endian
    // order stores 34 12.
    for (int k = 0; k < n; ++k) b_[at + k] = static_cast<uint8_t>(v >> (8 * (big ? n - 1 - k : k)));
    return *this;
  }
  std::vector<uint8_t> b_;
};

constexpr int kWidth = 40;
constexpr int kHeight = 30;

class DocSystemTest : public HelTest {
 protected:
  void SetUp() override {
    HelTest::SetUp();
    for (const char* tool : kBaseTools) TARVEX_REQUIRE_TOOL(tool);
    // The body of every file: a 40 x 30 grey pattern coded by ImageMagick.
    std::string out = output({"/usr/bin/pbmmake", "-gray", std::to_string(kWidth), std::to_string(kHeight)});
    writeBytes(path("g.pbm"), std::vector<uint8_t>(out.begin(), out.end()));
    // The "GROUP4:" prefix makes ImageMagick write the bare code without a file format around it,
    // so the bytes can be set into each layout as they are.
    ASSERT_TRUE(run({"/usr/bin/convert", path("g.pbm"), "GROUP4:" + path("g.g4")}));
    body_ = readBytes(path("g.g4"));
    ASSERT_FALSE(body_.empty());
  }

  // Writes a file and reads its header; the status of HEL_ReadHeader.
  int32_t read(const Bytes& file, RastHeaderObject** h, int32_t previewType = 0) {
    // A header is allocated even when the read fails, so the caller frees it in both cases.
    // previewType has to be set before the read, because it asks the reader for the reduced image.
    writeBytes(path("f.bin"), file.bytes());
    *h = HEL_AllocateHeader();
    (*h)->previewType = previewType;
    Stream* s = openStream(path("f.bin"));
    const int32_t st = HEL_ReadHeader(*h, s);
    closeStream(s);
    return st;
  }
  // What the format's own reader answers (HEL_ReadHeader turns every refusal
  // into -2404).
  int32_t readerStatus(const Bytes& file, HeaderFormatId format) {
    writeBytes(path("r.bin"), file.bytes());
    RastHeaderObject* h = HEL_AllocateHeader();
    // The recogniser is bypassed, so the format is set by hand before its reader is called.
    setFormat(h, format);
    Stream* s = openStream(path("r.bin"));
    HeaderFormat* f = findForm(format);
    // The buffer has the size given in the format's table row, but at least one byte, so that
    // data() points at real storage.
    std::vector<uint8_t> raw(std::max<uint16_t>(f->maxRawSize, 1));
    uint16_t length = 0;
    const int32_t st = f->reader(h, s, raw.data(), static_cast<uint32_t>(raw.size()), &length);
    closeStream(s);
    HEL_FreeHeader(h);
    return st;
  }
  // The bytes a header's writer writes.
  std::vector<uint8_t> written(RastHeaderObject* h) {
    // Each call overwrites the same file, so the result is returned as a copy of its bytes.
    EXPECT_EQ(writeHeader(h, path("w.bin")), 0);
    return readBytes(path("w.bin"));
  }
  std::vector<uint8_t> raw(const RastHeaderObject* h) { return {h->rawHeader, h->rawHeader + h->rawLength}; }
  static std::vector<uint8_t> slice(const std::vector<uint8_t>& v, size_t from, size_t n) {
    return {v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(from + n)};
  }
  void expectSize(const RastHeaderObject* h, F format, T type, int32_t width, int32_t lines) {
    EXPECT_EQ(formatOf(h), format);
    EXPECT_EQ(dataTypeOf(h), type);
    EXPECT_EQ(h->info.width, width);
    EXPECT_EQ(h->info.height, lines);
  }
  // A refusal with a message box: the box's text.
  std::string boxAfterRead(const Bytes& file) {
    const int boxes = plat_MessageBoxCount();
    RastHeaderObject* h = nullptr;
    EXPECT_EQ(read(file, &h), HEL_ERR_READ);
    HEL_FreeHeader(h);
    // The text is asked for by counting back from the newest box. With three new boxes the index
    // is 2, the first one this read showed; with none the answer is an empty string.
    return plat_MessageBoxCount() > boxes ? plat_LastMessageBoxText(plat_MessageBoxCount() - boxes - 1) : "";
  }

  std::vector<uint8_t> body_;
};

// ---- The builders, one per format, after the formats' tables. ----

struct FileNetImage {
  // A tile size of 0 by 0 stands for an image without tiles, which reads as a single strip.
  uint32_t rotationCode = 0, mirror = 0, second = 0, dpi = 200;
  uint32_t width = kWidth, lines = kHeight, tileWidth = 0, tileLength = 0;
};
Bytes fileNetHeader(const FileNetImage& i) {
  Bytes b(40);
  // The mirror flag is the bit of value 4 above the rotation code, so code 3 with mirror is stored
  // as 7.
  b.be32(0, 0x12345678).be16(12, i.rotationCode | (i.mirror ? 4 : 0)).be16(14, i.second).be32(16, i.dpi);
  b.be32(24, i.width).be32(28, i.lines).be32(32, i.tileWidth).be32(36, i.tileLength);
  return b;
}
// A FileNet file: the directory, then each image (kind, header) with the body.
Bytes fileNet(const std::vector<std::pair<uint32_t, FileNetImage>>& images, const std::vector<uint8_t>& body) {
  Bytes b;
  b.be32(0, 0x12345678).be32(4, static_cast<uint32_t>(images.size()));
  // The first image follows the directory: with two entries it starts at 8 + 24 = 32. Each image
  // then takes 40 header bytes plus the body.
  uint32_t at = 8 + 12 * static_cast<uint32_t>(images.size());
  for (size_t k = 0; k < images.size(); ++k) {
    // An entry is 12 bytes: the kind, the offset and the length including the image's header.
    // Writing the last entry leaves the buffer ending where the first image belongs, so append
    // needs no resize.
    b.be32(8 + 12 * k, images[k].first).be32(12 + 12 * k, at).be32(16 + 12 * k, 40 + static_cast<uint32_t>(body.size()));
    at += 40 + static_cast<uint32_t>(body.size());
  }
  for (const auto& [kind, image] : images) b.append(fileNetHeader(image).bytes()).append(body);
  return b;
}

Bytes banded(uint32_t flags, uint32_t bands, uint32_t width, uint32_t lines, const std::vector<uint8_t>& body) {
  Bytes b;
  b.u8(0, 2).u8(1, static_cast<uint8_t>(flags)).be16(2, bands).be16(4, width).be16(6, lines);
  for (uint32_t k = 0; k < bands; ++k) {
    // Bands have 64 rows and the last takes what is left: 130 lines in 3 bands give 64, 64 and 2.
    const uint32_t rows = k + 1 < bands ? 64 : lines - 64 * (bands - 1);
    // Only the first band has data; the others have length 0 and so share the offset behind it.
    b.u8(8 + 4 * k, 6).u8(9 + 4 * k, static_cast<uint8_t>(rows)).be16(10 + 4 * k, k == 0 ? body.size() : 0);
  }
  return b.append(body);
}

Bytes access(uint32_t coding, uint32_t one, const std::vector<uint8_t>& body) {
  Bytes b(256);
  // The length 8 is given because the two nulls belong to the mark; without it the string would
  // end at "HEADER".
  b.text(0, std::string("HEADER\0\0", 8)).le16(12, coding).le16(14, 300).le16(18, one);
  b.le16(20, kWidth).le16(22, kHeight).le32(148, static_cast<uint32_t>(body.size())).text(45, "scanner");
  // Coding 14 has another 2048 bytes between header and data, which puts the data at 2304.
  if (coding == 14) b.resize(256 + 2048);
  return b.append(body);
}

Bytes formtek(uint32_t tileWidth, uint32_t tileLength, uint16_t coding, const std::vector<uint8_t>& body) {
  Bytes b(64);
  // The header leads to the data in steps: 60 holds the position of the link record, which holds
  // that of the image record.
  b.text(1, "HM_").text(9, "FD_").be32(60, 68);
  b.be32(68 + 4, 80);  // the link record at 68 points at the image record at 80
  b.be32(80 + 64, kWidth).be32(80 + 68, kHeight).be32(80 + 72, tileLength).be32(80 + 76, tileWidth);
  // Both divisions round up: 40 x 30 in tiles of 32 x 16 gives 2 x 2 = 4 tiles.
  const uint32_t tiles = ((kWidth + tileWidth - 1) / tileWidth) * ((kHeight + tileLength - 1) / tileLength);
  // The tile table starts at 80 + 92 = 172 with 12 bytes an entry, so 4 tiles put the data at 220.
  const uint32_t data = 80 + 92 + 12 * tiles;
  for (uint32_t k = 0; k < tiles; ++k)
    b.be32(172 + 12 * k, data + k * static_cast<uint32_t>(body.size()))
        .be32(176 + 12 * k, static_cast<uint32_t>(body.size()))
        .be16(180 + 12 * k, coding);
  // Only 10 of the 12 bytes of an entry are set; this fills up the last one, so the bodies start
  // at the offset stored for them.
  b.resize(data);
  for (uint32_t k = 0; k < tiles; ++k) b.append(body);
  return b;
}

// EDMICS: the image of 2 tiles (directory in reverse order) and a reduced
// image of one.
Bytes edmics(const std::vector<uint8_t>& body) {
  const auto n = static_cast<uint32_t>(body.size());
  Bytes b(128);
  // The byte orders are mixed: the data position is big-endian, the other numbers little-endian.
  // The width is stored in bytes, so 100 means 800 pels.
  b.le32(0, 128).le16(4, 600).le16(6, 100).be32(8, 160).le16(12, 2);
  // The reduced image's record has the same layout 14 bytes further on. Its tile list is at 136,
  // and its data follows the two tiles of the main image.
  b.le32(14, 136).le16(18, 300).le16(20, 50).be32(22, 160 + 2 * n).le16(26, 1);
  // A list entry holds a tile's index and its length but no offset. The position follows from the
  // lengths before it, so the order of the list matters.
  b.le16(128, 1).le16(130, n).le16(132, 0).le16(134, n);  // the image's tile 1, then tile 0
  b.le16(136, 0).le16(138, n);
  b.resize(160);
  return b.append(body).append(body).append(body);
}

// A Navy file: "IIN1", its directory at 8 and the values that do not fit
// after it; then the body strips.
struct NavyTag {
  uint16_t tag, type;
  std::vector<uint32_t> values;
};
Bytes navy(const std::vector<NavyTag>& tags, const std::vector<uint8_t>& body) {
  Bytes b;
  b.text(0, "IIN1").le32(4, 8).le16(8, static_cast<uint32_t>(tags.size()));
  // Values that do not fit start after the directory: its 2-byte count at 8, 12 bytes for each
  // entry and 4 closing zero bytes.
  size_t extra = 10 + 12 * tags.size() + 4;
  for (size_t k = 0; k < tags.size(); ++k) {
    const NavyTag& t = tags[k];
    const size_t e = 10 + 12 * k;
    // Type 3 takes 2 bytes a value and type 5 takes 8, being two 32-bit numbers; other types count
    // as 4. A type 5 tag lists numerator and denominator separately, which is why its count is
    // half the number of values.
    const uint32_t size = t.type == 3 ? 2 : t.type == 5 ? 8 : 4;
    const uint32_t count = t.type == 5 ? static_cast<uint32_t>(t.values.size() / 2) : static_cast<uint32_t>(t.values.size());
    b.le16(e, t.tag).le16(e + 2, t.type).le32(e + 4, count);
    size_t at = e + 8;
    // Up to 4 bytes are kept in the entry itself. More go to a place rounded up to a multiple of
    // 4, and the entry holds that place: with 9 tags the first free byte is 122, so the first such
    // value lands at 124.
    if (size * count > 4) {
      extra = (extra + 3) & ~size_t{3};
      b.le32(e + 8, static_cast<uint32_t>(extra));
      at = extra;
      extra += size * count;
    }
    for (size_t v = 0; v < t.values.size(); ++v) {
      if (t.type == 3) b.le16(at + 2 * v, t.values[v]);
      else b.le32(at + 4 * v, t.values[v]);
    }
  }
  b.resize(std::max(b.size(), extra));
  return b;
}

struct Intergraph {
  uint32_t words = 254, code = 24;
  int16_t resolution = -300;
  uint8_t orientation = 4, rle = 0;
};
Bytes intergraph(const Intergraph& g, const std::vector<uint8_t>& body) {
  // The length word leaves out the first 4 bytes: 254 words stand for 512 bytes and 510 for 1024.
  const size_t length = 512 * ((g.words - 254) / 256 + 1);
  Bytes b(length);
  b.le16(0, 0x0908).le16(2, g.words).le16(4, g.code).le32(184, kWidth).le32(188, kHeight);
  b.le16(192, static_cast<uint16_t>(g.resolution)).u8(194, g.orientation).u8(195, g.rle);
  // Distinct values show whether each double is read from its own place; the gaps in the offsets
  // are fields left at 0.
  const double doubles[6] = {1.5, 0, 2.5, 0, 1, 3};
  const size_t at[6] = {56, 64, 80, 88, 96, 112};
  for (int k = 0; k < 6; ++k) b.dbl(at[k], doubles[k]);
  return b.append(body);
}

// Auto-trol: the descriptor lies apart, after the tile record and the lines.
Bytes autotrol(uint32_t tileWidth, uint32_t tileLength, uint32_t descriptorOne, const std::vector<uint8_t>& body) {
  Bytes b;
  b.text(0, "ARF0").be32(4, 116).be32(8, 4).be32(12, 0xA1B2C3D4);
  // The descriptor lies at 512, away from the linking block, so that the reader has to follow the
  // pointer and gather the scattered parts into one raw header.
  const uint32_t d = 512;
  b.be32(16 + 10, d);  // the 18-byte linking block at 16
  // At 34: two line offsets are the file's lines; the tile record at 256.
  b.be32(d, descriptorOne).be32(d + 6, kWidth).be32(d + 10, kHeight).be32(d + 14, 10).be32(d + 18, 20);
  b.be16(d + 22, 200).be16(d + 24, 100).be32(d + 26, 1);
  b.be32(d + 30, 7).be32(d + 34, 8);                   // one 8-byte item
  b.be16(d + 38, 2).be16(d + 40, 0x5151);              // a sized block of 2 bytes
  // The tile block comes after two parts of variable size: 30 bytes of descriptor, 8 of items and
  // 4 of the sized block put it at 42, and its offsets at 54.
  b.be32(d + 42 + 4, tileWidth).be32(d + 42 + 8, tileLength);  // the tile block
  const uint32_t tiles = ((kWidth + tileWidth - 1) / tileWidth) * ((kHeight + tileLength - 1) / tileLength);
  // All tiles point at the same record, so one list of lines serves for any tile count.
  for (uint32_t k = 0; k < tiles; ++k) b.be32(d + 54 + 4 * k, 256);
  // The tile record: 4 bytes, then the offsets of the 30 lines and their end.
  const uint32_t data = 1024;
  // The bound is inclusive: 30 lines need 31 offsets, since a line's length is the difference from
  // the next one. 5 bytes hold a row of 40 pels.
  for (uint32_t r = 0; r <= kHeight; ++r) b.be32(256 + 4 + 4 * r, data + 5 * r);
  b.resize(data);
  return b.append(std::vector<uint8_t>(5 * kHeight, 0x11)).append(body);
}

struct Hitachi {
  uint32_t parameters = 2368;
  uint16_t rle = 1, polarity = 0, across = 1, down = 1, xMargin = 0, yMargin = 0;
  uint32_t tileWidth = 400, tileLength = 320;
};
Bytes hitachi(const Hitachi& c, const std::vector<uint8_t>& body) {
  Bytes b(2520);
  b.text(0, "CADC/KR RST").text(20, "07/04/99").le32(280, c.parameters);
  b.dbl(2116, 0).dbl(2124, 0).dbl(2132, 40).dbl(2140, 30);
  const size_t p = c.parameters;
  const size_t tiles = size_t{c.across} * c.down;
  // The parameter block normally ends at 2368 + 152 = 2520, where the table then begins. If the
  // block is moved to 2520, the table has to come after it, at 2672.
  const uint32_t table = c.parameters == 2368 ? 2520 : 2520 + 152;
  if (p + 152 > b.size()) b.resize(p + 152);
  b.le16(p + 72, c.polarity).le16(p + 74, c.rle).le32(p + 76, kHeight).le32(p + 80, kWidth);
  b.le16(p + 84, 300).le16(p + 86, 400).le16(p + 108, c.across).le16(p + 110, c.down);
  b.le32(p + 112, c.tileWidth).le32(p + 116, c.tileLength).le32(p + 120, table);
  b.le16(p + 124, c.xMargin).le16(p + 126, c.yMargin);
  b.resize(table);
  b.le32(table, 0xCAFE);
  // The tiles start after a 4-byte head and 6 bytes for each entry, made up of a 32-bit offset and
  // a 16-bit index.
  uint32_t at = table + 4 + 6 * static_cast<uint32_t>(tiles);
  for (size_t k = 0; k < tiles; ++k) {
    b.le32(table + 4 + 6 * k, at).le16(table + 8 + 6 * k, static_cast<uint32_t>(k));
    at += 4 + static_cast<uint32_t>(body.size());
  }
  for (size_t k = 0; k < tiles; ++k) {
    const size_t t = b.size();
    // A tile's length counts its own 4 leading bytes. The position is taken before the first
    // write, because each write makes the buffer longer.
    b.le16(t, 4 + static_cast<uint32_t>(body.size())).le16(t + 2, 0).append(body);
  }
  return b;
}

Bytes dsi(uint16_t coding, uint32_t rasterBytes, uint16_t dpi, const std::vector<uint8_t>& body) {
  Bytes b(164);
  b.text(0, "DI").le16(38, 1).le16(40, dpi).le32(128, rasterBytes).le16(132, coding);
  b.le32(134, kWidth).le32(138, kHeight);
  // The five lengths differ and each block is filled with its own letter, so a test can tell from
  // the bytes which blocks were kept. Together they put 15 bytes before the raster data.
  const uint32_t blocks[5] = {3, 2, 4, 1, 5};
  const size_t at[5] = {48, 64, 80, 96, 112};
  for (int k = 0; k < 5; ++k) b.le32(at[k], blocks[k]);
  for (int k = 0; k < 5; ++k) b.append(std::vector<uint8_t>(blocks[k], static_cast<uint8_t>('a' + k)));
  return b.append(body);
}

}  // namespace

// ---- FileNet ----

TEST_F(DocSystemTest, FileNetImageAndPreview) {
  FileNetImage image{.rotationCode = 3, .mirror = 1, .second = 2, .dpi = 300, .tileWidth = 16, .tileLength = 8};
  FileNetImage reduced{.dpi = 100, .width = 20, .lines = 15};
  // The reduced image comes first in the file, so the reader has to choose the main image by its
  // kind and not by its place.
  const Bytes file = fileNet({{0, reduced}, {1, image}}, body_);
  // The comma expression writes the file first and then hands its path to determine.
  EXPECT_EQ(determine((writeBytes(path("d.bin"), file.bytes()), path("d.bin"))), code(F::FileNet));
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(read(file, &h, 1), 0);
  expectSize(h, F::FileNet, T::FileNetTiled, kWidth, kHeight);
  EXPECT_EQ(h->info.rotation, 90);
  EXPECT_EQ(h->info.mirror, 1);
  EXPECT_EQ(h->info.formatArea[0], 180);  // the second rotation code, in degrees
  EXPECT_EQ(h->info.xResolution, 300);
  // 40 pels in tiles of 16 need 3 across, and 30 lines in tiles of 8 need 4 down.
  EXPECT_EQ(h->info.stripCount, 3 * 4);
  // The main image lies behind the 8-byte head, two entries of 12 bytes and the whole reduced
  // image.
  const uint32_t imageAt = 8 + 24 + 40 + static_cast<uint32_t>(body_.size());
  EXPECT_EQ(h->info.stripOffsets[0], imageAt + 40);
  EXPECT_EQ(h->rawLength, 40);
  // The reduced image is the preview, read as one tile.
  ASSERT_NE(h->preview, nullptr);
  EXPECT_EQ(h->previewType, 2);
  EXPECT_EQ(h->preview->previewType, 2);
  EXPECT_EQ(h->preview->info.width, 20);
  EXPECT_EQ(h->preview->info.stripCount, 1);
  EXPECT_EQ(h->preview->info.stripOffsets[0], 32u + 40u);
  // Written back: the image's 40 bytes, the second rotation code cleared.
  std::vector<uint8_t> expect = fileNetHeader(image).bytes();
  // Byte 15 is the low half of the big-endian code at 14, the only byte of it that is not already
  // 0.
  expect[15] = 0;
  EXPECT_EQ(written(h), expect);
  HEL_FreeHeader(h);
  // Without a preview asked for, none is read.
  ASSERT_EQ(read(file, &h), 0);
  EXPECT_EQ(h->preview, nullptr);
  HEL_FreeHeader(h);
}

TEST_F(DocSystemTest, FileNetRefusals) {
  struct Case {
    const char* what;
    Bytes file;
    int32_t status;
  };
  Bytes badMagic = fileNet({{1, {}}}, body_);
  // With one entry the image header starts at 20, so this changes the last digit of its magic
  // number and leaves the file's own untouched.
  badMagic.be32(20, 0x12345679);
  Bytes overlapping = fileNet({{0, {}}, {1, {}}}, body_);
  // Offset 24 is the position field of the second entry. 40 lies inside the first image, which
  // begins at 32.
  overlapping.be32(24, 40);
  const Case cases[] = {
      {"only a reduced image", fileNet({{0, {}}}, body_), HEL_ERR_READ},
      {"image header without its magic", badMagic, HEL_ERR_READ},
      {"entries that overlap", overlapping, HEL_ERR_READ},
      {"a plain image", fileNet({{1, {}}}, body_), 0},
  };
  for (const Case& c : cases) {
    // Both ways in are checked: the reader on its own, and the full read with recognition before
    // it.
    EXPECT_EQ(readerStatus(c.file, F::FileNet), c.status) << c.what;
    RastHeaderObject* h = nullptr;
    EXPECT_EQ(read(c.file, &h), c.status == 0 ? 0 : HEL_ERR_READ) << c.what;
    if (c.status == 0) { EXPECT_EQ(h->info.stripCount, 1) << c.what; }
    HEL_FreeHeader(h);
  }
}

TEST_F(DocSystemTest, FileNetHeaderWrittenHereReadsBack) {
  RastHeaderObject* h = headerOf(F::FileNet, kWidth, kHeight, 300);
  ASSERT_EQ(setHeaderData(h, T::FileNetTiled), 0);
  h->info.rotation = 270;
  const std::vector<uint8_t> header = written(h);
  ASSERT_EQ(header.size(), 40u);
  // A directory of one image before the written header, the body after it.
  Bytes file;
  // The writer makes only the 40 bytes of the image header, so the directory is built here: one
  // entry of kind 1 at position 20, directly behind it.
  file.be32(0, 0x12345678).be32(4, 1).be32(8, 1).be32(12, 20).be32(16, 40 + static_cast<uint32_t>(body_.size()));
  file.append(header).append(body_);
  RastHeaderObject* back = nullptr;
  ASSERT_EQ(read(file, &back), 0);
  expectSize(back, F::FileNet, T::FileNetTiled, kWidth, kHeight);
  EXPECT_EQ(back->info.rotation, 270);
  EXPECT_EQ(back->info.xResolution, 300);
  // The header made here was given a tile width of 1024, more than the 40 pels of the image.
  EXPECT_EQ(back->info.tileWidth, 1024);
  HEL_FreeHeader(back);
  HEL_FreeHeader(h);
}

// ---- FileNet banded ----

TEST_F(DocSystemTest, BandedResolutionCodesAndBandList) {
  struct Case {
    uint32_t code;
    int32_t dpi;  // 0: refused
  };
  for (Case c : {Case{0, 200}, Case{1, 200}, Case{2, 300}, Case{3, 400}, Case{4, 100}, Case{5, 0}, Case{7, 0}}) {
    // The resolution code sits above the low four bits of the flags. The rotation and mirror bits
    // 1 and 4 are set as well, to show that the reader leaves them alone.
    const Bytes file = banded(c.code << 4 | 1 | 4, 3, kWidth, 130, body_);
    EXPECT_EQ(readerStatus(file, F::FileNetBanded), c.dpi ? 0 : HEL_ERR_READ) << c.code;
    RastHeaderObject* h = nullptr;
    ASSERT_EQ(read(file, &h), c.dpi ? 0 : HEL_ERR_READ) << c.code;
    if (c.dpi) {
      expectSize(h, F::FileNetBanded, T::FileNetBanded, kWidth, 130);
      EXPECT_EQ(h->info.xResolution, c.dpi);
      EXPECT_EQ(h->info.yResolution, c.dpi);
      EXPECT_EQ(h->info.rotation, 0);  // the flags are not read
      EXPECT_EQ(h->info.mirror, 0);
      EXPECT_EQ(h->info.stripCount, 3);
      EXPECT_EQ(h->info.tileLength, 64);
      EXPECT_EQ(h->info.tileWidth, kWidth);
      // The band list in file order.
      const auto* band = static_cast<const FileNetBand*>(h->info.bandData);
      const int rows[3] = {64, 64, 2};
      // Walks the linked list for three bands; the check after the loop makes sure that it ends
      // there.
      for (int k = 0; k < 3; ++k) {
        ASSERT_NE(band, nullptr);
        EXPECT_EQ(band->type, 6);
        EXPECT_EQ(band->rows, rows[k]);
        EXPECT_EQ(band->length, k == 0 ? body_.size() : 0u);
        band = band->next;
      }
      EXPECT_EQ(band, nullptr);
      EXPECT_EQ(h->info.stripOffsets[0], 8u + 12u);
      // The raw header is the 8 bytes and the whole band table.
      EXPECT_EQ(raw(h), slice(file.bytes(), 0, 8 + 12));
    }
    HEL_FreeHeader(h);
  }
}

TEST_F(DocSystemTest, BandedLongTableReadWholeAndHeaderWrittenBack) {
  // 1024 bands: a raw header of 4104 bytes, far beyond the row's 8.
  const Bytes file = banded(2 << 4, 1024, 2000, 65500, body_);
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(read(file, &h), 0);
  EXPECT_EQ(h->rawLength, 8 + 4 * 1024);
  EXPECT_EQ(raw(h), slice(file.bytes(), 0, 8 + 4 * 1024));
  EXPECT_EQ(h->info.stripCount, 1024);
  // Only band 0 has bytes, so each later band starts just behind them, the last one included.
  EXPECT_EQ(h->info.stripOffsets[1023], 8u + 4096u + body_.size());
  // The writer writes the 8-byte header; the band table is the pipeline's.
  EXPECT_EQ(written(h), slice(file.bytes(), 0, 8));
  HEL_FreeHeader(h);
  // A table longer than the file is refused.
  Bytes cut = banded(0, 4, kWidth, 200, {});
  // Four bands need 8 + 16 = 24 bytes; at 12 the file ends after the first entry.
  cut.resize(12);
  EXPECT_EQ(readerStatus(cut, F::FileNetBanded), HEL_ERR_READ);
  // Rotation, mirror and resolution codes as the writer gives them.
  struct Case {
    int32_t rotation, mirror, dpi;
    uint8_t flags;
  };
  // In the flags 90 degrees is 3, 180 is 2, 270 is 1, and mirror adds 4. The resolution adds 16
  // for 200 dpi, 32 for 300, 48 for 400 and 64 for 100. 150 dpi has no code of its own and is
  // written as 200.
  for (Case c : {Case{0, 0, 200, 16}, Case{90, 1, 300, 3 | 4 | 32}, Case{180, 0, 400, 2 | 48},
                 Case{270, 0, 100, 1 | 64}, Case{0, 0, 150, 16}}) {
    RastHeaderObject* w = headerOf(F::FileNetBanded, kWidth, 130, c.dpi);
    w->info.rotation = c.rotation;
    w->info.mirror = c.mirror;
    w->info.stripCount = 3;
    // The header is a 2, the flags, then bands, width and lines in big-endian order; the band
    // count comes from stripCount.
    EXPECT_EQ(written(w), (std::vector<uint8_t>{2, c.flags, 0, 3, 0, kWidth, 0, 130})) << c.rotation;
    HEL_FreeHeader(w);
  }
}

// ---- ACCESS ----

TEST_F(DocSystemTest, AccessCodingsAndRefusals) {
  struct Case {
    uint32_t coding, one;
    T type;
    uint32_t data;  // 0: refused
  };
  // Codings 10, 13 and 14 are read, the last with its data 2048 bytes further on. The final two
  // cases are a coding that is refused, and an accepted coding with a 2 in the field that has to
  // be 1.
  for (Case c : {Case{10, 1, T::RawMsb, 256}, Case{13, 1, T::G4Access, 256}, Case{14, 1, T::G4MonoMsb, 256 + 2048},
                 Case{11, 1, T::None, 0}, Case{13, 2, T::None, 0}}) {
    const Bytes file = access(c.coding, c.one, body_);
    if (!c.data) {
      EXPECT_EQ(readerStatus(file, F::Access), HEL_ERR_VALUE);
      EXPECT_EQ(boxAfterRead(file), "Bild enthält nicht unterstützten Datentyp.") << c.coding;
      continue;
    }
    RastHeaderObject* h = nullptr;
    ASSERT_EQ(read(file, &h), 0) << c.coding;
    expectSize(h, F::Access, c.type, kWidth, kHeight);
    EXPECT_EQ(h->info.stripOffsets[0], c.data);
    EXPECT_EQ(h->info.stripByteCounts[0], body_.size());
    EXPECT_EQ(h->info.polarity, 1);
    EXPECT_EQ(h->info.xResolution, 300);
    // Written back unchanged.
    EXPECT_EQ(written(h), slice(file.bytes(), 0, 256));
    HEL_FreeHeader(h);
  }
}

TEST_F(DocSystemTest, AccessHeaderWrittenHereReadsBack) {
  RastHeaderObject* h = headerOf(F::Access, kWidth, kHeight, 400);
  ASSERT_EQ(setHeaderData(h, T::G4Access), 0);
  h->info.stripByteCounts[0] = static_cast<uint32_t>(body_.size());
  std::vector<uint8_t> header = written(h);
  ASSERT_EQ(header.size(), 256u);
  // The writer puts this name at 45, where the files built above have "scanner".
  EXPECT_EQ(std::string(header.begin() + 45, header.begin() + 51), "Tarvex");
  Bytes file;
  file.append(header).append(body_);
  RastHeaderObject* back = nullptr;
  ASSERT_EQ(read(file, &back), 0);
  expectSize(back, F::Access, T::G4Access, kWidth, kHeight);
  EXPECT_EQ(back->info.xResolution, 400);
  EXPECT_EQ(back->info.stripByteCounts[0], body_.size());
  HEL_FreeHeader(back);
  HEL_FreeHeader(h);
}

// ---- Formtek ----

TEST_F(DocSystemTest, FormtekTilesAndRawHeaderWrittenUnchanged) {
  const Bytes file = formtek(32, 16, 4, body_);
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(read(file, &h), 0);
  expectSize(h, F::Formtek, T::G4TilesMsb, kWidth, kHeight);
  // The padded size is whole tiles: 2 x 32 = 64 and 2 x 16 = 32.
  EXPECT_EQ(h->info.paddedWidth, 64);
  EXPECT_EQ(h->info.paddedLength, 32);
  EXPECT_EQ(h->info.tileWidth, 32);
  EXPECT_EQ(h->info.tileLength, 16);
  ASSERT_EQ(h->info.stripCount, 4);
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(h->info.stripOffsets[k], 80u + 92u + 48u + k * body_.size());
    EXPECT_EQ(h->info.stripByteCounts[k], body_.size());
  }
  // Just the first 64 bytes are kept as raw header; the link record, the image record and the tile
  // table are not among them.
  EXPECT_EQ(written(h), slice(file.bytes(), 0, 64));
  HEL_FreeHeader(h);
  EXPECT_EQ(boxAfterRead(formtek(32, 16, 3, body_)), "Bild enthält nicht unterstützten Datentyp.");
  EXPECT_EQ(readerStatus(formtek(32, 16, 3, body_), F::Formtek), HEL_ERR_VALUE);
  // Zero tile sizes and a record beyond the file: -2413, no division.
  EXPECT_EQ(readerStatus(formtek(32, 16, 4, body_).be32(80 + 72, 0), F::Formtek), HEL_ERR_VALUE);
  Bytes far = formtek(32, 16, 4, body_);
  // Points the link record at an image record 1 MiB into the file, far behind its end.
  far.be32(68 + 4, 1 << 20);
  EXPECT_EQ(readerStatus(far, F::Formtek), HEL_ERR_VALUE);
}

// ---- EDMICS C4 ----

TEST_F(DocSystemTest, EdmicsTileDirectoryAndPreview) {
  const Bytes file = edmics(body_);
  const auto n = static_cast<uint32_t>(body_.size());
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(read(file, &h, 1), 0);
  expectSize(h, F::EdmicsC4, T::G4TilesMsb, 800, 600);
  EXPECT_EQ(h->info.paddedWidth, 1024);
  EXPECT_EQ(h->info.paddedLength, 1024);
  EXPECT_EQ(h->info.tileWidth, 512);
  // The padded size has room for 2 x 2 tiles, but the count comes from the file, which says 2.
  ASSERT_EQ(h->info.stripCount, 2);
  // The directory lists tile 1 first: its data comes first.
  EXPECT_EQ(h->info.stripOffsets[1], 160u);
  EXPECT_EQ(h->info.stripOffsets[0], 160u + n);
  EXPECT_EQ(h->info.stripByteCounts[0], n);
  // The raw header is the 128 bytes and the main image's list, two entries of 4 bytes.
  EXPECT_EQ(raw(h), slice(file.bytes(), 0, 136));
  ASSERT_NE(h->preview, nullptr);
  EXPECT_EQ(h->previewType, 2);
  EXPECT_EQ(h->preview->previewType, 2);
  EXPECT_EQ(h->preview->info.width, 400);
  EXPECT_EQ(h->preview->info.height, 300);
  EXPECT_EQ(h->preview->info.stripOffsets[0], 160u + 2 * n);
  EXPECT_EQ(h->preview->rawLength, 5000);
  EXPECT_EQ(slice(raw(h->preview), 0, 128), slice(file.bytes(), 0, 128));
  HEL_FreeHeader(h);
  // A tile index beyond the count is refused.
  EXPECT_EQ(readerStatus(edmics(body_).le16(128, 7), F::EdmicsC4), HEL_ERR_VALUE);
}

// ---- Navy image file ----

TEST_F(DocSystemTest, NavyStripsRotationAndRawHeader) {
  const auto n = static_cast<uint32_t>(body_.size());
  // A fixed data position keeps the offsets the same for all tag lists. The directory and its
  // outlying values have to end before 400, since the file is resized to that before the bodies
  // are added.
  const uint32_t data = 400;
  auto tags = [&](std::vector<NavyTag> more) {
    std::vector<NavyTag> t = {{254, 4, {2}},
                              {256, 3, {kWidth}},
                              {257, 4, {kHeight}},
                              {273, 4, {data, data + n, data + 2 * n}},
                              {279, 4, {n, n, 1}},
                              {282, 5, {600, 2}},
                              {283, 5, {400, 2}},
                              {322, 3, {16}},
                              {323, 3, {8}}};
    // The extra tags have higher numbers than the others, so the directory stays in ascending
    // order.
    t.insert(t.end(), more.begin(), more.end());
    return t;
  };
  auto file = [&](const std::vector<NavyTag>& t) {
    Bytes b = navy(t, body_);
    b.resize(data);
    return b.append(body_).append(body_);
  };
  struct Case {
    const char* what;
    std::vector<NavyTag> tags;
    int32_t rotation;
    std::vector<uint32_t> offsets, counts;
  };
  // Tag 33465 holds a rotation code, where 1 reads as 0 and 3 as 180 degrees, or degrees directly,
  // as with 45. Tag 33467 picks strips: {1, 0} swaps the first two and drops the third. A single
  // entry gives the first strip, even though its value here is 5.
  const Case cases[] = {
      {"strips as stored", tags({}), 0, {data, data + n, data + 2 * n}, {n, n, 1}},
      {"strips by index", tags({{33465, 3, {3}}, {33467, 3, {1, 0}}}), 180, {data + n, data}, {n, n}},
      {"one strip by index", tags({{33465, 3, {1}}, {33467, 3, {5}}}), 0, {data}, {n}},
      {"rotation in degrees", tags({{33465, 3, {45}}}), 45, {data, data + n, data + 2 * n}, {n, n, 1}},
  };
  for (const Case& c : cases) {
    RastHeaderObject* h = nullptr;
    ASSERT_EQ(read(file(c.tags), &h), 0) << c.what;
    expectSize(h, F::NavyImage, T::G4TilesMsb, kWidth, kHeight);
    EXPECT_EQ(h->info.xResolution, 300);
    EXPECT_EQ(h->info.yResolution, 200);
    EXPECT_EQ(h->info.rotation, c.rotation) << c.what;
    EXPECT_EQ(h->info.tileWidth, 16);
    EXPECT_EQ(h->info.tileLength, 8);
    ASSERT_EQ(h->info.stripCount, static_cast<int32_t>(c.offsets.size())) << c.what;
    for (size_t k = 0; k < c.offsets.size(); ++k) {
      EXPECT_EQ(h->info.stripOffsets[k], c.offsets[k]) << c.what;
      EXPECT_EQ(h->info.stripByteCounts[k], c.counts[k]) << c.what;
    }
    // The raw header: the directory at 10 with a zeroed entry after it,
    // the values appended and pointed at.
    const std::vector<uint8_t> r = raw(h);
    // In the raw header the directory moves from 8 to 10, so its entries start at 12. Counting the
    // zeroed one there are 12 bytes for each tag and 12 more.
    ASSERT_GE(r.size(), 12u + 12 * (c.tags.size() + 1));
    EXPECT_EQ(std::string(r.begin(), r.begin() + 4), "IIN1");
    EXPECT_EQ(r[4], 10);
    EXPECT_EQ(r[10], c.tags.size());
    const size_t end = 12 + 12 * c.tags.size();
    EXPECT_EQ(slice(r, end, 12), std::vector<uint8_t>(12, 0));
    // StripOffsets (the fourth entry) point at their three values.
    const uint8_t* e = r.data() + 12 + 12 * 3;
    // The value field of an entry is at byte 8. Its position has to be a multiple of 4 and leave
    // room for three 32-bit offsets.
    const uint32_t at = e[8] | e[9] << 8;
    EXPECT_EQ(at % 4, 0u);
    ASSERT_LE(at + 12, r.size());
    EXPECT_EQ(r[at] | r[at + 1] << 8, static_cast<int>(data));
    HEL_FreeHeader(h);
  }
  // No StripByteCounts, a rational given as SHORT, a zero denominator.
  std::vector<NavyTag> noCounts = tags({});
  // The positions in the list matter here: entry 4 is StripByteCounts, entry 5 the horizontal and
  // entry 6 the vertical resolution.
  noCounts.erase(noCounts.begin() + 4);
  std::vector<NavyTag> shortRes = tags({});
  shortRes[5] = {282, 3, {300}};
  std::vector<NavyTag> zero = tags({});
  zero[6] = {283, 5, {400, 0}};
  for (const auto& t : {noCounts, shortRes, zero}) EXPECT_EQ(readerStatus(file(t), F::NavyImage), HEL_ERR_VALUE);
}

// ---- Intergraph ----

TEST_F(DocSystemTest, IntergraphLengthsResolutionsAndOrientation) {
  struct Case {
    Intergraph g;
    size_t length;
    T type;
    int32_t dpi, rotation, mirror;
  };
  // A negative resolution is the dpi itself, so -300 reads as 300; 84 also reads as 300, and 3 and
  // 0 both as 200. Orientation 4 is the upright, unmirrored one. The first two cases differ in the
  // length word and so in where the data begins.
  const Case cases[] = {
      {{.words = 254}, 512, T::G4MonoLsb, 300, 0, 0},
      {{.words = 510, .resolution = 84}, 1024, T::G4MonoLsb, 300, 0, 0},
      {{.resolution = 3}, 512, T::G4MonoLsb, 200, 0, 0},
      {{.resolution = 0, .orientation = 7}, 512, T::G4MonoLsb, 200, 180, 0},
      {{.code = 1, .orientation = 0}, 512, T::IntergraphRaw, 300, 270, 1},
      {{.code = 9, .orientation = 3, .rle = 1}, 512, T::IntergraphRle, 300, 90, 1},
      {{.code = 23, .orientation = 5}, 512, T::G3Lsb, 300, 0, 1},
  };
  for (const Case& c : cases) {
    const Bytes file = intergraph(c.g, body_);
    RastHeaderObject* h = nullptr;
    ASSERT_EQ(read(file, &h), 0) << c.g.words;
    expectSize(h, F::Intergraph, c.type, kWidth, kHeight);
    EXPECT_EQ(h->rawLength, c.length);
    EXPECT_EQ(h->info.stripOffsets[0], c.length);
    EXPECT_EQ(h->info.stripByteCounts[0], body_.size());
    EXPECT_EQ(h->info.xResolution, c.dpi) << c.g.resolution;
    EXPECT_EQ(h->info.yResolution, c.dpi);
    EXPECT_EQ(h->info.rotation, c.rotation);
    EXPECT_EQ(h->info.mirror, c.mirror);
    double d;
    // The doubles are kept from byte 8 of the format area; 16 bytes on is the third, which was set
    // to 2.5.
    std::memcpy(&d, h->info.formatArea + 8 + 16, 8);
    EXPECT_EQ(d, 2.5);
    // The calibration block the DGN reader places drawings with.
    double calibration[12];
    EXPECT_EQ(hel_QueryCalibration(nullptr, calibration), -1);
    ASSERT_EQ(hel_QueryCalibration(h, calibration), 0);
    // The first six values are the doubles stored in the file, in their order, and the rest are 0.
    const double expected[12] = {1.5, 0, 2.5, 0, 1, 3, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 12; ++k) {
      EXPECT_EQ(calibration[k], expected[k]) << k;
    }
    if (c.type == T::IntergraphRle) { EXPECT_EQ(h->info.formatArea[0], 1); }
    // Written back and read again: the same header.
    Bytes again;
    again.append(written(h)).append(body_);
    RastHeaderObject* back = nullptr;
    ASSERT_EQ(read(again, &back), 0);
    // Group 3 data is the one type that changes: the writer gives it the Group 4 code, so it reads
    // back as that.
    expectSize(back, F::Intergraph, c.type == T::G3Lsb ? T::G4MonoLsb : c.type, kWidth, kHeight);
    EXPECT_EQ(back->info.xResolution, c.dpi);
    EXPECT_EQ(back->info.rotation, c.rotation);
    EXPECT_EQ(back->info.mirror, c.mirror);
    EXPECT_EQ(back->rawLength, c.length);
    HEL_FreeHeader(back);
    HEL_FreeHeader(h);
  }
  // A header longer than 32000 bytes is refused.
  EXPECT_EQ(readerStatus(intergraph({.words = 254 + 256 * 63}, body_), F::Intergraph), HEL_ERR_VALUE);
}

TEST_F(DocSystemTest, IntergraphTiledByteCountsAreTheDirectorysSizes) {
  Bytes file = intergraph({.code = 65}, {});
  file.resize(512 + 128);
  // The tile entry at 640 holds an offset, a size and a 0. The offset 140 counts from the end of
  // the 512-byte header and is the 128 bytes before the entry plus its own 12.
  file.le32(640, 140).le32(644, static_cast<uint32_t>(body_.size())).le32(648, 0);
  file.resize(512 + 140);
  file.append(body_);
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(read(file, &h), 0);
  expectSize(h, F::Intergraph, T::G4TilesLsb, kWidth, kHeight);
  ASSERT_EQ(h->info.stripCount, 1);
  EXPECT_EQ(h->info.tileWidth, 512);
  EXPECT_EQ(h->info.paddedWidth, 512);
  EXPECT_EQ(h->info.stripOffsets[0], 512u + 140u);
  EXPECT_EQ(h->info.stripByteCounts[0], body_.size());
  HEL_FreeHeader(h);
}

TEST_F(DocSystemTest, IntergraphHeaderWrittenHereReadsBack) {
  struct Case {
    T type;
    int32_t rotation, mirror;
    uint8_t code, orientation, rle;
  };
  // Orientations 4, 6 and 2 stand for 0 degrees, 180 mirrored and 90; they go the opposite way to
  // the reader's cases above.
  for (Case c : {Case{T::G4MonoLsb, 0, 0, 24, 4, 0}, Case{T::IntergraphRle9, 180, 1, 9, 6, 1},
                 Case{T::IntergraphRaw, 90, 0, 1, 2, 0}}) {
    RastHeaderObject* h = headerOf(F::Intergraph, kWidth, kHeight, 400);
    ASSERT_EQ(setHeaderData(h, c.type), 0);
    h->info.rotation = c.rotation;
    h->info.mirror = c.mirror;
    const std::vector<uint8_t> header = written(h);
    ASSERT_EQ(header.size(), 512u);
    EXPECT_EQ(header[4], c.code);
    EXPECT_EQ(header[194], c.orientation);
    EXPECT_EQ(header[195], c.rle);
    // The resolution is written as a negative 16-bit number, so 400 dpi is stored as 65136.
    EXPECT_EQ(header[192] | header[193] << 8, 0x10000 - 400);
    Bytes file;
    file.append(header).append(body_);
    RastHeaderObject* back = nullptr;
    ASSERT_EQ(read(file, &back), 0);
    EXPECT_EQ(back->info.xResolution, 400);
    EXPECT_EQ(back->info.rotation, c.rotation);
    EXPECT_EQ(back->info.mirror, c.mirror);
    EXPECT_EQ(back->info.width, kWidth);
    HEL_FreeHeader(back);
    HEL_FreeHeader(h);
  }
}

// ---- Auto-trol ----

TEST_F(DocSystemTest, AutotrolLinesWorldAndContiguousRawHeader) {
  const Bytes file = autotrol(64, 64, 1, body_);
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(read(file, &h), 0);
  expectSize(h, F::AutoTrol, T::AutoTrol, kWidth, kHeight);
  EXPECT_EQ(h->info.xResolution, 200);
  EXPECT_EQ(h->info.yResolution, 100);
  EXPECT_DOUBLE_EQ(h->info.world[0], -10.0 / 200);
  EXPECT_DOUBLE_EQ(h->info.world[1], -20.0 / 100);
  EXPECT_DOUBLE_EQ(h->info.world[2], 30.0 / 200);
  EXPECT_DOUBLE_EQ(h->info.world[3], 10.0 / 100);
  EXPECT_EQ(h->info.stripOffsets[0], 1024u);
  EXPECT_EQ(h->info.stripByteCounts[0], 5u * kHeight);
  // There is a 16-bit length for each of the tile's 64 rows, not just the image's 30; the rows
  // past the image have length 0.
  ASSERT_EQ(h->info.bandDataLength, 64 * 2);
  const auto* lengths = static_cast<const uint16_t*>(h->info.bandData);
  EXPECT_EQ(lengths[0], 5);
  EXPECT_EQ(lengths[kHeight - 1], 5);
  EXPECT_EQ(lengths[kHeight], 0);
  // Contiguous: 16 leading bytes, the linking block pointing at 34, the
  // descriptor and its blocks, one tile record offset.
  const std::vector<uint8_t> r = raw(h);
  ASSERT_EQ(r.size(), 16u + 18 + 30 + 8 + 4 + 12 + 4);
  // Bytes 26 to 29 are the linking block's pointer, changed from 512 to 34 because the descriptor
  // now follows directly.
  EXPECT_EQ(slice(r, 26, 4), (std::vector<uint8_t>{0, 0, 0, 34}));
  EXPECT_EQ(slice(r, 34, 30 + 8 + 4 + 12 + 4), slice(file.bytes(), 512, 58));
  EXPECT_EQ(written(h), r);
  HEL_FreeHeader(h);
}

TEST_F(DocSystemTest, AutotrolRefusals) {
  EXPECT_EQ(boxAfterRead(autotrol(16, 64, 1, body_)),
            "Das Bild enthält lauflängenkodierte Daten - wird derzeit nicht unterstützt.");
  // The reader's own answer is -1 here, unlike the value error that the zero resolution below
  // gives.
  EXPECT_EQ(readerStatus(autotrol(16, 64, 1, body_), F::AutoTrol), -1);
  EXPECT_EQ(boxAfterRead(autotrol(64, 64, 2, body_)), "Bild enthält nicht unterstützten Datentyp.");
  EXPECT_EQ(boxAfterRead(autotrol(64, 64, 1, body_).be32(512 + 10, 16768)), "Bild Länge ist ungültig.");
  // The world rectangle is divided by the resolution, so a 0 has to be refused before that.
  EXPECT_EQ(readerStatus(autotrol(64, 64, 1, body_).be16(512 + 22, 0), F::AutoTrol), HEL_ERR_VALUE);
}

// ---- Hitachi ----

TEST_F(DocSystemTest, HitachiTileTableReadWholeAndHeaderWrittenBack) {
  const Hitachi c{.polarity = 1, .across = 3, .down = 2, .xMargin = 4, .yMargin = 6, .tileWidth = 16, .tileLength = 20};
  const Bytes file = hitachi(c, body_);
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(read(file, &h), 0);
  expectSize(h, F::Hitachi, T::HitachiRleTiled, kWidth, kHeight);
  // The margins are added to the image size: 44 pels fit in 3 tiles of 16, and 36 lines in 2 tiles
  // of 20.
  EXPECT_EQ(h->info.paddedWidth, kWidth + 4);
  EXPECT_EQ(h->info.paddedLength, kHeight + 6);
  EXPECT_EQ(h->info.xResolution, 300);
  EXPECT_EQ(h->info.yResolution, 400);
  EXPECT_EQ(h->info.polarity, 1);
  // The margins move the rectangle from the file, 0 to 40 by 0 to 30. The x values drop by 4 and
  // the y values rise by 6.
  EXPECT_DOUBLE_EQ(h->info.world[0], -4.0);
  EXPECT_DOUBLE_EQ(h->info.world[2], 36.0);
  EXPECT_DOUBLE_EQ(h->info.world[1], 6.0);
  EXPECT_DOUBLE_EQ(h->info.world[3], 36.0);
  ASSERT_EQ(h->info.stripCount, 6);
  const uint32_t first = 2520 + 4 + 36;
  for (uint32_t k = 0; k < 6; ++k) {
    // The offset skips the tile's 4-byte head, and the count below leaves it out as well.
    EXPECT_EQ(h->info.stripOffsets[k], first + k * (4 + body_.size()) + 4);
    EXPECT_EQ(h->info.stripByteCounts[k], body_.size());
  }
  // The raw header: the 2520 bytes and the table after them.
  EXPECT_EQ(raw(h), slice(file.bytes(), 0, 2520 + 4 + 36));
  // Written back: the 2520 bytes with today's date, the rest as read.
  const std::vector<uint8_t> w = written(h);
  ASSERT_EQ(w.size(), 2520u);
  // The date changes from day to day, so only its form is checked; the written one is then copied
  // into the expected bytes.
  EXPECT_TRUE(std::regex_match(std::string(w.begin() + 20, w.begin() + 28), std::regex("[01][0-9]/[0-3][0-9]/[0-9][0-9]")));
  std::vector<uint8_t> expect = slice(file.bytes(), 0, 2520);
  std::copy(w.begin() + 20, w.begin() + 28, expect.begin() + 20);
  // The world rectangle goes back shifted; the margins stay.
  for (size_t k = 2116; k < 2148; ++k) expect[k] = w[k];
  EXPECT_EQ(w, expect);
  HEL_FreeHeader(h);
}

TEST_F(DocSystemTest, HitachiParametersElsewhereAndRefusals) {
  Hitachi c{.parameters = 2520, .rle = 0};
  const Bytes file = hitachi(c, body_);
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(read(file, &h), 0);
  expectSize(h, F::Hitachi, T::RawTiles, kWidth, kHeight);
  EXPECT_EQ(h->info.stripCount, 1);
  // The table begins at 2672; its head takes 4 bytes, its one entry 6 and the tile's own head 4.
  EXPECT_EQ(h->info.stripOffsets[0], 2520u + 152 + 4 + 6 + 4);
  // The copy holds the block in its standard place and names that place.
  const std::vector<uint8_t> r = raw(h);
  EXPECT_EQ(slice(r, 2368, 152), slice(file.bytes(), 2520, 152));
  // 0x0940 is 2368, so the copy's pointer no longer gives 2520, where the file had the block.
  EXPECT_EQ(slice(r, 280, 4), (std::vector<uint8_t>{0x40, 0x09, 0, 0}));
  Bytes again;
  // The tile table stays where it was: after the written header and the
  // place of the block.
  again.append(written(h)).append(slice(file.bytes(), 2520, file.size() - 2520));
  RastHeaderObject* back = nullptr;
  ASSERT_EQ(read(again, &back), 0);
  expectSize(back, F::Hitachi, T::RawTiles, kWidth, kHeight);
  HEL_FreeHeader(back);
  HEL_FreeHeader(h);
  // A zero width with a margin: -2413, no division. A tile length below 4.
  Bytes zero = hitachi({.xMargin = 2}, body_);
  // 2448 is the width field, at 80 in the block. The margin keeps the padded width above 0, so a
  // check of that alone would not catch it.
  zero.le32(2448, 0);
  EXPECT_EQ(readerStatus(zero, F::Hitachi), HEL_ERR_VALUE);
  Bytes shortTile = hitachi({}, body_);
  // With one tile the table takes 4 + 6 bytes, so this is the tile's length, which must at least
  // cover its own 4 bytes.
  shortTile.le16(2520 + 10, 3);
  EXPECT_EQ(readerStatus(shortTile, F::Hitachi), HEL_ERR_VALUE);
  Bytes cut = hitachi({}, body_);
  // A file shorter than the 2520-byte header is a read error; the two cases above are value
  // errors.
  cut.resize(2000);
  EXPECT_EQ(readerStatus(cut, F::Hitachi), HEL_ERR_READ);
}

TEST_F(DocSystemTest, HitachiHeaderWrittenHereReadsBack) {
  RastHeaderObject* h = headerOf(F::Hitachi, 1000, 700, 400);
  ASSERT_EQ(setHeaderData(h, T::HitachiRleTiled), 0);
  EXPECT_EQ(h->info.stripCount, 3 * 3);
  Bytes file;
  file.append(written(h));
  ASSERT_EQ(file.size(), 2520u);
  // The written header needs a table, so its position, field 120 of the parameter block, is set to
  // 2520.
  file.le32(2488, 2520).le32(2520, 0);
  // All nine entries name the one tile at 2520 + 4 + 54 = 2578, enough for the header to read.
  for (uint32_t k = 0; k < 9; ++k) file.le32(2524 + 6 * k, 2578).le16(2528 + 6 * k, 0);
  file.le16(2578, 4 + static_cast<uint32_t>(body_.size())).le16(2580, 0).append(body_);
  RastHeaderObject* back = nullptr;
  ASSERT_EQ(read(file, &back), 0);
  expectSize(back, F::Hitachi, T::HitachiRleTiled, 1000, 700);
  EXPECT_EQ(back->info.tileWidth, 400);
  EXPECT_EQ(back->info.tileLength, 320);
  EXPECT_EQ(back->info.stripCount, 9);
  EXPECT_EQ(back->info.xResolution, 400);
  HEL_FreeHeader(back);
  HEL_FreeHeader(h);
}

// ---- DSI ----

TEST_F(DocSystemTest, DsiBlocksCodingsAndLayers) {
  const auto n = static_cast<uint32_t>(body_.size());
  struct Case {
    uint16_t coding, dpi;
    T type;
    int32_t polarity, resolution;
  };
  // A resolution of 0 reads as 200 dpi. Uncompressed data comes back with polarity 1, the two fax
  // codings with 0.
  for (Case c : {Case{4, 300, T::G4MonoMsb, 0, 300}, Case{2, 0, T::G3Msb, 0, 200}, Case{0, 400, T::RawMsb, 1, 400}}) {
    const Bytes file = dsi(c.coding, n, c.dpi, body_);
    RastHeaderObject* h = nullptr;
    ASSERT_EQ(read(file, &h), 0) << c.coding;
    expectSize(h, F::Dsi, c.type, kWidth, kHeight);
    EXPECT_EQ(h->info.xResolution, c.resolution);
    EXPECT_EQ(h->info.polarity, c.polarity);
    EXPECT_EQ(h->info.stripOffsets[0], 164u + 15);
    EXPECT_EQ(h->info.stripByteCounts[0], n);
    // Of the 15 block bytes the reader keeps 11: the third block, four letters c, is left out, yet
    // the raster data still starts behind all 15.
    ASSERT_EQ(h->info.bandDataLength, 11);
    EXPECT_EQ(std::string(static_cast<const char*>(h->info.bandData), 11), "aaabbdeeeee");
    HEL_FreeHeader(h);
  }
  // Codings the recogniser passes by, refused by the reader.
  const int boxes = plat_MessageBoxCount();
  EXPECT_EQ(readerStatus(dsi(3, n, 300, body_), F::Dsi), HEL_ERR_VALUE);
  ASSERT_EQ(plat_MessageBoxCount(), boxes + 1);
  EXPECT_STREQ(plat_LastMessageBoxText(0),
               "Bild enthält CCITT Group 3 Daten 2-dimensional codiert\n - wird von dieser Version nicht unterstützt.");
  EXPECT_EQ(readerStatus(dsi(1, n, 300, body_), F::Dsi), HEL_ERR_VALUE);
  // Layers: raster and vector, or only vector when there is no raster data.
  for (uint32_t bytes : {n, 0u}) {
    writeBytes(path("l.dsi"), dsi(4, bytes, 300, body_).bytes());
    Stream* s = openStream(path("l.dsi"));
    // An odd position other than the start shows that HEL_QueryLayers puts the stream back where
    // it was.
    FLR_Seek(s, 7, FLR_SEEK_SET);
    char kinds[4] = {};
    EXPECT_EQ(HEL_QueryLayers(s, kinds, 4, code(F::Dsi)), bytes ? 2 : 1);
    EXPECT_STREQ(kinds, bytes ? "RE" : "E");
    EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), 7);
    char one[2] = {};
    // With room for one letter the answer is still the full number of layers. The second byte of
    // the buffer stays 0 and ends the string.
    EXPECT_EQ(HEL_QueryLayers(s, one, 1, code(F::Dsi)), bytes ? 2 : 1);
    EXPECT_STREQ(one, bytes ? "R" : "E");
    closeStream(s);
  }
}

TEST_F(DocSystemTest, DsiHeaderWrittenBackWithItsBlocks) {
  const auto n = static_cast<uint32_t>(body_.size());
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(read(dsi(4, n, 300, body_), &h), 0);
  const std::vector<uint8_t> w = written(h);
  ASSERT_EQ(w.size(), 164u + 11);
  // The third block's length is cleared; the float sizes are the padded ones.
  EXPECT_EQ(slice(w, 80, 16), std::vector<uint8_t>(16, 0));
  float width;
  std::memcpy(&width, w.data() + 152, 4);
  EXPECT_EQ(width, kWidth);
  EXPECT_EQ(std::string(w.begin() + 164, w.end()), "aaabbdeeeee");
  Bytes again;
  again.append(w).append(body_);
  RastHeaderObject* back = nullptr;
  ASSERT_EQ(read(again, &back), 0);
  expectSize(back, F::Dsi, T::G4MonoMsb, kWidth, kHeight);
  // With the third block gone the data moves from 179 to 175, and the rewritten header has to lead
  // there.
  EXPECT_EQ(back->info.stripOffsets[0], 164u + 11);
  EXPECT_EQ(back->info.stripByteCounts[0], n);
  EXPECT_EQ(back->info.bandDataLength, 11);
  HEL_FreeHeader(back);
  HEL_FreeHeader(h);
  // A header made here, with its data's byte count.
  h = headerOf(F::Dsi, kWidth, kHeight, 200);
  ASSERT_EQ(setHeaderData(h, T::G4MonoMsb), 0);
  h->info.stripByteCounts[0] = n;
  Bytes made;
  made.append(written(h)).append(body_);
  // A header made from nothing has no blocks, so it is just the 164 bytes with the data right
  // behind.
  ASSERT_EQ(made.size(), 164u + n);
  ASSERT_EQ(read(made, &back), 0);
  expectSize(back, F::Dsi, T::G4MonoMsb, kWidth, kHeight);
  EXPECT_EQ(back->info.stripOffsets[0], 164u);
  HEL_FreeHeader(back);
  HEL_FreeHeader(h);
}

TEST_F(DocSystemTest, ShortWritesAnswerShortWriteStatus) {
  const F formats[] = {F::FileNet, F::FileNetBanded, F::Access, F::Intergraph, F::Hitachi, F::Dsi};
  for (F format : formats) {
    RastHeaderObject* h = headerOf(format, kWidth, kHeight, 200);
    Stream* s = openStream(path("short.bin"), FLR_MODE_WRITE);
    // Makes each write fail until it is switched off again. It is on only around HEL_WriteHeader,
    // so that neither the setup nor the next format's files are affected.
    plat_FailEveryNthWrite(1);
    EXPECT_EQ(HEL_WriteHeader(h, s), HEL_ERR_SHORTWRITE) << code(format);
    plat_FailEveryNthWrite(0);
    closeStream(s);
    HEL_FreeHeader(h);
  }
  // The formats written as read: their raw header.
  const std::pair<F, Bytes> read[] = {{F::Formtek, formtek(32, 16, 4, body_)}, {F::AutoTrol, autotrol(64, 64, 1, body_)}};
  for (const auto& [format, file] : read) {
    RastHeaderObject* h = nullptr;
    // The local array named read hides the fixture's method, hence the explicit this.
    ASSERT_EQ(this->read(file, &h), 0) << code(format);
    Stream* s = openStream(path("short.bin"), FLR_MODE_WRITE);
    plat_FailEveryNthWrite(1);
    EXPECT_EQ(HEL_WriteHeader(h, s), HEL_ERR_SHORTWRITE) << code(format);
    plat_FailEveryNthWrite(0);
    closeStream(s);
    HEL_FreeHeader(h);
  }
}

// A Navy file is laid out as a little-endian TIFF file with "IIN1" in place
// of the TIFF mark: a Group 4 TIFF of 8-row strips written by libtiff-tools
// reads, with that mark, as libtiff reads the TIFF.
TEST_F(DocSystemTest, NavyFileWithTheDirectoryOfLibtiff) {
  TARVEX_REQUIRE_TOOL("tiffcp");
  ASSERT_TRUE(run({"/usr/bin/convert", path("g.pbm"), "-density", "300", "-units", "PixelsPerInch", "-compress",
                   "none", path("g.tif")}));
  // 8 rows a strip turn the 30 lines into 4 strips, so the offsets compared below are more than a
  // single value.
  ASSERT_TRUE(run({"tiffcp", "-c", "g4", "-r", "8", path("g.tif"), path("s.tif")}));
  TIFF* t = TIFFOpen(path("s.tif").c_str(), "r");
  ASSERT_NE(t, nullptr);
  const tstrip_t strips = TIFFNumberOfStrips(t);
  uint64_t* offsets = nullptr;
  uint64_t* counts = nullptr;
  ASSERT_TRUE(TIFFGetField(t, TIFFTAG_STRIPOFFSETS, &offsets));
  ASSERT_TRUE(TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &counts));
  // The arrays belong to libtiff and are gone after TIFFClose, so they are copied first.
  std::vector<uint64_t> o(offsets, offsets + strips), c(counts, counts + strips);
  TIFFClose(t);
  Bytes file;
  // Only bytes 2 and 3 change: "II" and the directory's position at 4 stay as tiffcp wrote them.
  file.append(readBytes(path("s.tif"))).text(2, "N1");
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(read(file, &h), 0);
  expectSize(h, F::NavyImage, T::G4MonoMsb, kWidth, kHeight);
  EXPECT_EQ(h->info.xResolution, 300);
  EXPECT_EQ(h->info.yResolution, 300);
  ASSERT_EQ(h->info.stripCount, static_cast<int32_t>(strips));
  ASSERT_EQ(strips, 4u);
  for (tstrip_t k = 0; k < strips; ++k) {
    EXPECT_EQ(h->info.stripOffsets[k], o[k]);
    EXPECT_EQ(h->info.stripByteCounts[k], c[k]);
  }
  HEL_FreeHeader(h);
}
