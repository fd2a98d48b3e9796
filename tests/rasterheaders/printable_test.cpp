// The printable formats: CMP files measured by scanning their text (also
// across the reader's 2048-byte blocks), CIM files taken as one pixel, S6
// files whose six-bit text holds a CALS text header, and CCRF plotter files
// whose lines and width are found from their codes.
#include "hel_codes.h"
#include "hel_fixture.h"

namespace {

using T = RasterDataType;
using F = HeaderFormatId;

const std::string kCmpMark = "|>$$'!";
const std::string kCimMark = "|>$$'#";
const std::string kS6Mark = "|>$$'S";

std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class PrintableTest : public HelTest {
 protected:
  // Calls the reader of a format directly, to see its own status.
  int32_t readWith(HeaderFormatId format, const std::string& file) {
    HeaderFormat* f = findForm(format);
    if (!f || !f->reader) return -9999;
    Stream* s = openStream(file);
    RastHeaderObject* h = HEL_AllocateHeader();
    std::vector<uint8_t> raw(f->maxRawSize);
    uint16_t length = 0;
    int32_t st = f->reader(h, s, raw.data(), static_cast<uint32_t>(raw.size()), &length);
    HEL_FreeHeader(h);
    closeStream(s);
    return st;
  }
  // Writes a header through its format into a new file; the writer's status.
  int32_t writeHeader(RastHeaderObject* h, const std::string& file) {
    Stream* s = openStream(file, FLR_MODE_WRITE);
    int32_t st = HEL_WriteHeader(h, s);
    closeStream(s);
    return st;
  }
  // A header of a format converted from a plain one of the given size.
  RastHeaderObject* headerOf(HeaderFormatId format, int32_t width, int32_t lines, int32_t dpi) {
    RastHeaderObject* src = HEL_AllocateHeader();
    setFormat(src, F::TiffLsb);
    src->info.width = src->info.paddedWidth = width;
    src->info.height = src->info.paddedLength = lines;
    src->info.xResolution = src->info.yResolution = dpi;
    RastHeaderObject* h = HEL_AllocateHeader();
    EXPECT_EQ(copyHeader(src, h, format), 0);
    HEL_FreeHeader(src);
    return h;
  }

  // A CALS Type I text header with the given records.
  static std::vector<uint8_t> calsText(const char* type, const char* orient, const char* density) {
    std::vector<uint8_t> b(2048, ' ');
    auto put = [&](size_t at, const char* t) { std::memcpy(b.data() + at, t, std::strlen(t)); };
    put(0, "srcdocid: NONE");
    put(768, type);
    put(896, orient);
    put(1024, "rpelcnt: 001728,002200");
    put(1152, density);
    put(1280, "notes: NONE");
    return b;
  }
  // An S6 file: the signature, then the text header and data bytes as
  // six-bit text (written by the environment's six-bit writer).
  std::string s6File(const std::string& name, const std::vector<uint8_t>& text, size_t dataBytes) {
    std::string p = path(name);
    Stream* s = openStream(p, FLR_MODE_WRITE);
    EXPECT_EQ(FLR_Write(s, kS6Mark.data(), 6), 6);
    FLR_InitS6Write();
    std::vector<uint8_t> all = text;
    all.resize(text.size() + dataBytes, 0x55);
    EXPECT_EQ(FLR_S6Write(s, all.data(), static_cast<int32_t>(all.size())), static_cast<int32_t>(all.size()));
    EXPECT_GT(FLR_S6Close(s), 0);
    closeStream(s);
    return p;
  }
};

}  // namespace

TEST_F(PrintableTest, CmpLinesAndWidthsAreFoundByScanningTheText) {
  struct Case { const char* what; std::string text; int32_t lines, width; };
  const std::vector<Case> cases = {
      {"two lines ended by commas", "AAA,AA,>", 3, 18},
      {"pair of short codes, then one alone", "++(>", 1, 6 * 140},
      {"0x40 and a character", "@A>", 1, 6 * 48},
      {"pair of long codes", "..>", 1, 6 * 110},
      {"long code followed by a letter", ".A>", 1, 12},
      {"skipped text", "A?,,,>?A>", 1, 12},
      {"controls do not break a pair", std::string("+\x05+>"), 1, 6 * 132},
      {"high bit dropped", "\xC1\xC1>", 1, 12},
      {"empty text", ">", 1, 1},
      {"no end mark", "AAAA", 1, 1},
      {"pair across the block boundary", std::string(2047, '\x01') + "++>", 1, 6 * 132},
      {"0x40 across the block boundary", std::string(2047, 'A') + "@A>", 1, 6 * (2047 + 48)},
      {"skipping across blocks", "?" + std::string(3000, ',') + "?AA>", 1, 12},
      {"many lines over several blocks", std::string(5000, ',') + "AAA>", 5001, 18},
  };
  const std::string prefix = "leading bytes";
  for (const Case& c : cases) {
    writeBytes(path("t.cmp"), bytesOf(prefix + kCmpMark + c.text));
    EXPECT_EQ(determine(path("t.cmp")), code(F::Cmp)) << c.what;
    RastHeaderObject* h = nullptr;
    ASSERT_EQ(readHeader(path("t.cmp"), &h), 0) << c.what;
    EXPECT_EQ(formatOf(h), F::Cmp);
    EXPECT_EQ(dataTypeOf(h), T::Cmp);
    EXPECT_EQ(h->info.height, c.lines) << c.what;
    EXPECT_EQ(h->info.width, c.width) << c.what;
    EXPECT_EQ(h->info.paddedLength, c.lines);
    EXPECT_EQ(h->info.paddedWidth, c.width);
    EXPECT_EQ(h->info.tileLength, c.lines);
    EXPECT_EQ(h->info.tileWidth, c.width);
    EXPECT_EQ(h->info.xResolution, 200);
    EXPECT_EQ(h->info.yResolution, 200);
    ASSERT_EQ(h->rawLength, prefix.size() + 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(h->rawHeader), h->rawLength), prefix + kCmpMark);
    HEL_FreeHeader(h);
  }
}

TEST_F(PrintableTest, CmpReaderLeavesTheStreamAfterTheSignatureAndWriterWritesItBack) {
  const std::string head = std::string(100, 'x') + kCmpMark;
  writeBytes(path("in.cmp"), bytesOf(head + "AA,A>"));
  Stream* s = openStream(path("in.cmp"));
  RastHeaderObject* h = HEL_AllocateHeader();
  ASSERT_EQ(HEL_ReadHeader(h, s), 0);
  EXPECT_EQ(FLR_Seek(s, 0, FLR_SEEK_CUR), static_cast<int32_t>(head.size()));
  EXPECT_EQ(h->info.height, 2);
  EXPECT_EQ(h->info.width, 12);
  ASSERT_EQ(writeHeader(h, path("out.cmp")), 0);
  EXPECT_EQ(readBytes(path("out.cmp")), bytesOf(head));
  // A header converted into CMP writes the six signature bytes.
  RastHeaderObject* made = headerOf(F::Cmp, 100, 10, 200);
  ASSERT_EQ(writeHeader(made, path("made.cmp")), 0);
  EXPECT_EQ(readBytes(path("made.cmp")), bytesOf(kCmpMark));
  // A short write answers -2403.
  plat_FailWritesAfter(1);
  EXPECT_EQ(writeHeader(h, path("fail.cmp")), HEL_ERR_SHORTWRITE);
  plat_FailWritesAfter(0);
  HEL_FreeHeader(made);
  HEL_FreeHeader(h);
}

TEST_F(PrintableTest, CimReadsAsOnePixelAndHasNoWriter) {
  writeBytes(path("t.cim"), bytesOf("abc" + kCimMark + "AAAAAA,AAAA,>"));
  EXPECT_EQ(determine(path("t.cim")), code(F::Cim));
  RastHeaderObject* h = nullptr;
  ASSERT_EQ(readHeader(path("t.cim"), &h), 0);
  EXPECT_EQ(formatOf(h), F::Cim);
  EXPECT_EQ(dataTypeOf(h), T::Cim);
  EXPECT_EQ(h->info.width, 1);
  EXPECT_EQ(h->info.height, 1);
  EXPECT_EQ(h->info.xResolution, 200);
  EXPECT_EQ(h->rawLength, 9);
  Stream* out = openStream(path("out.cim"), FLR_MODE_WRITE);
  EXPECT_EQ(HEL_WriteHeader(h, out), 0);
  EXPECT_EQ(FLR_Seek(out, 0, FLR_SEEK_CUR), 0);
  HEL_FreeHeader(h);
  // A signature beyond the first 5000 bytes is not found.
  writeBytes(path("far.cim"), bytesOf(std::string(5000, 'x') + kCimMark + ">"));
  EXPECT_EQ(determine(path("far.cim")), code(F::None));
  // Half a signature at the end of the file is none.
  writeBytes(path("half.cim"), bytesOf("|>$$'"));
  EXPECT_EQ(determine(path("half.cim")), code(F::None));
}
