// The printable formats: CMP files measured by scanning their text (also
// across the reader's 2048-byte blocks), CIM files taken as one pixel, S6
// files whose six-bit text holds a CALS text header, and CCRF plotter files
// whose lines and width are found from their codes.
#include "hel_codes.h"
#include "hel_fixture.h"

namespace {

using T = RasterDataType;
using F = HeaderFormatId;

// The three signatures share their first five characters, so only the sixth byte tells the formats
// apart.
const std::string kCmpMark = "|>$$'!";
const std::string kCimMark = "|>$$'#";
const std::string kS6Mark = "|>$$'S";

std::vector<uint8_t> bytesOf(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class PrintableTest : public HelTest {
 protected:
  // Calls the reader of a format directly, to see its own status.
  int32_t readWith(HeaderFormatId format, const std::string& file) {
    HeaderFormat* f = findForm(format);
    // No status expected in these tests is -9999, so a format that is not registered or has no
    // reader shows as a failed comparison and not as a crash.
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

  // A CALS Type I text header with the given records.
  static std::vector<uint8_t> calsText(const char* type, const char* orient, const char* density) {
    // A record takes 128 bytes, filled up with blanks: 768 is record 6, 896 record 7, 1024 record
    // 8 and 1152 record 9, counted from 0. A longer text would run into the next record.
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
    // The signature goes out as plain bytes before FLR_InitS6Write; only what follows is six-bit
    // text. ASSERT cannot be used here, since it returns without a value and this function returns
    // a string.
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

// Widths are counted in units of six pixels. A letter is one unit, so AAA gives 18. The height is
// the number of commas outside skipped text plus one, and the width is that of the widest line.
TEST_F(PrintableTest, CmpLinesAndWidthsAreFoundByScanningTheText) {
  // How codes combine: ++ counts 132 units and a ( left alone after it 8 more, together 140. An @
  // with the character behind it counts 48, and .. counts 110, but a . before a letter is a single
  // unit, so .A gives 12 pixels. Between two question marks nothing counts, not even > or a comma.
  // Without the end mark > both sizes are 1.
  struct Case { const char* what; std::string text; int32_t lines, width; };
  // In the boundary cases 2047 bytes leave one place in the first block, which takes the first +
  // or the @; its partner opens the next block. The reader has to carry the half-read code over to
  // reach 2047 + 48 = 2095 units, or 12570 pixels.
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
  // The signature is searched for, not expected at offset 0. The 13 bytes before it belong to the
  // raw header, so rawLength is 13 + 6 = 19.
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
  // Measuring reads the text to its end mark, so the reader has to go back to offset 100 + 6 =
  // 106, where the image data begins.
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
  plat_FailEveryNthWrite(1);
  // EXPECT and not ASSERT, so that the next line switches the failing writes off even when this
  // check fails.
  EXPECT_EQ(writeHeader(h, path("fail.cmp")), HEL_ERR_SHORTWRITE);
  plat_FailEveryNthWrite(0);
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
  // By the CMP rules this text would have 3 lines of 36 pixels; for CIM it is not measured.
  EXPECT_EQ(h->info.width, 1);
  EXPECT_EQ(h->info.height, 1);
  EXPECT_EQ(h->info.xResolution, 200);
  EXPECT_EQ(h->rawLength, 9);
  Stream* out = openStream(path("out.cim"), FLR_MODE_WRITE);
  // A format without a writer answers 0 and writes nothing, so the status alone does not show that
  // a header went out.
  EXPECT_EQ(HEL_WriteHeader(h, out), 0);
  EXPECT_EQ(FLR_Seek(out, 0, FLR_SEEK_CUR), 0);
  HEL_FreeHeader(h);
  // A signature beyond the first 5000 bytes is not found.
  writeBytes(path("far.cim"), bytesOf(std::string(5000, 'x') + kCimMark + ">"));
  // The signature starts at offset 5000, one byte behind the last one probed.
  EXPECT_EQ(determine(path("far.cim")), code(F::None));
  // Half a signature at the end of the file is none.
  writeBytes(path("half.cim"), bytesOf("|>$$'"));
  EXPECT_EQ(determine(path("half.cim")), code(F::None));
}

TEST_F(PrintableTest, S6HeaderValuesFromTheSixBitText) {
  struct Case {
    const char* what;
    const char* type;
    const char* orient;
    const char* density;
    int scripted;  // answer of the first box, 0 for none
    int boxes;     // boxes shown (a failed read adds the reader's message)
    int32_t status, rotation, mirror, dpi;
  };
  // The first number of rorient is the rotation. The second decides the mirror: 270 is not
  // mirrored, 090 is, and 180 makes the reader ask, with OK giving an image that is not mirrored.
  // A missing orientation asks too and ends at rotation 0.
  const Case cases[] = {
      {"density 0150", "rtype: 1", "rorient: 000,270", "rdensty: 0150", 0, 0, 0, 0, 0, 200},
      {"density 1200, mirrored", "rtype: 1", "rorient: 090,090", "rdensty: 1200", 0, 0, 0, 90, 1, 1200},
      {"density 1300", "rtype: 1", "rorient: 180,270", "rdensty: 1300", 0, 0, 0, 180, 0, 200},
      {"progression 180 accepted", "rtype: 1", "rorient: 000,180", "rdensty: 0300", IDOK, 1, 0, 0, 0,
       300},
      {"progression 180 cancelled", "rtype: 1", "rorient: 000,180", "rdensty: 0300", IDCANCEL, 2,
       HEL_ERR_READ, 0, 0, 0},
      {"no orientation", "rtype: 1", "rorient: NONE", "rdensty: 0400", IDOK, 1, 0, 0, 0, 400},
      {"no density", "rtype: 1", "rorient: 000,270", "rdensty: NONE", 0, 1, HEL_ERR_READ, 0, 0, 0},
      // The reader's box clears the box bit: the failed read is only logged.
      {"raster type 2", "rtype: 2", "rorient: 000,270", "rdensty: 0200", 0, 1, HEL_ERR_READ, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Each case must start with the box bit set. The raster type 2 case clears it, and a case run
    // after that one would otherwise show no box.
    msg_ResetState();
    MSG_Login("", MSG_MODE_BOX);
    std::string file = s6File("t.s6", calsText(c.type, c.orient, c.density), 300);
    EXPECT_EQ(determine(file), code(F::S6)) << c.what;
    // Boxes of the reader, then the box of a failed read.
    if (c.scripted) plat_ScriptMessageBox(c.scripted);
    const int boxes = plat_MessageBoxCount();
    RastHeaderObject* h = nullptr;
    ASSERT_EQ(readHeader(file, &h), c.status) << c.what;
    // A cancelled question counts twice, as the question and as the message of the failed read. A
    // missing density brings only the message.
    EXPECT_EQ(plat_MessageBoxCount() - boxes, c.boxes) << c.what;
    if (c.status == 0) {
      EXPECT_EQ(formatOf(h), F::S6);
      EXPECT_EQ(dataTypeOf(h), T::S6);
      EXPECT_EQ(h->info.width, 1728);
      EXPECT_EQ(h->info.height, 2200);
      EXPECT_EQ(h->info.tileWidth, 1728);
      EXPECT_EQ(h->info.tileLength, 2200);
      EXPECT_EQ(h->info.rotation, c.rotation) << c.what;
      EXPECT_EQ(h->info.mirror, c.mirror) << c.what;
      // A density of 1200 is still accepted, while 0150 and 1300 are replaced by 200. A missing
      // density is not replaced: there the read fails.
      EXPECT_EQ(h->info.xResolution, c.dpi) << c.what;
      EXPECT_EQ(h->info.yResolution, c.dpi) << c.what;
      EXPECT_EQ(h->info.stripCount, 1);
      EXPECT_EQ(h->info.stripOffsets[0], 0u);
      // The size of the six-bit file less the 2048 decoded header bytes, so not the 300 data bytes
      // that were encoded.
      EXPECT_EQ(h->info.stripByteCounts[0], std::filesystem::file_size(file) - 2048);
      ASSERT_EQ(h->rawLength, 2048);
      EXPECT_EQ(std::memcmp(h->rawHeader + 768, c.type, std::strlen(c.type)), 0);
    } else if (std::strcmp(c.type, "rtype: 2") == 0) {
      EXPECT_STREQ(plat_LastMessageBoxText(0), "Datentyp 2 im Kopf ist unbekannt.");
    }
    HEL_FreeHeader(h);
  }
  // Text that is not six-bit data gives no 2048 header bytes.
  writeBytes(path("short.s6"), bytesOf(kS6Mark + "AAAA*"));
  RastHeaderObject* h = nullptr;
  EXPECT_EQ(readHeader(path("short.s6"), &h), HEL_ERR_READ);
  HEL_FreeHeader(h);
}

TEST_F(PrintableTest, S6WriterAsksBeforeItChangesTheDensity) {
  struct Case { int32_t dpi; int scripted; int32_t status; const char* density; };
  // 300 DPI is written as it is. For 250 the writer offers 240 in a box: OK writes 0240, and
  // cancel gives up with HEL_ERR_WRITE.
  const Case cases[] = {{300, 0, 0, "0300"}, {250, IDOK, 0, "0240"}, {250, IDCANCEL, HEL_ERR_WRITE, ""}};
  for (const Case& c : cases) {
    msg_ResetState();
    MSG_Login("", MSG_MODE_BOX);
    RastHeaderObject* h = headerOf(F::S6, 1728, 2200, c.dpi);
    ASSERT_EQ(setHeaderData(h, T::S6), 0);
    h->info.rotation = 90;
    h->info.mirror = 1;
    if (c.scripted) plat_ScriptMessageBox(c.scripted);
    const int boxes = plat_MessageBoxCount();
    std::string p = path("w.s6");
    Stream* s = openStream(p, FLR_MODE_WRITE);
    ASSERT_EQ(HEL_WriteHeader(h, s), c.status) << c.dpi;
    EXPECT_EQ(plat_MessageBoxCount() - boxes, c.scripted ? 1 : 0);
    if (c.scripted) {
      std::string text = plat_LastMessageBoxText(0);
      EXPECT_NE(text.find("250 DPI"), std::string::npos) << text;
      EXPECT_NE(text.find("240 DPI"), std::string::npos) << text;
    }
    if (c.status != 0) {
      // A cancel leaves the box bit off, which fits the single box counted above. MSG_Login sets
      // it again for the next case.
      EXPECT_EQ(MSG_GetCurMode() & MSG_MODE_BOX, 0);
      closeStream(s);
      HEL_FreeHeader(h);
      continue;
    }
    uint8_t data[30] = {};
    // Unlike s6File(), no FLR_InitS6Write here: the header writer has already begun the six-bit
    // text, and the data carries on with it until FLR_S6Close.
    FLR_S6Write(s, data, sizeof data);
    ASSERT_GT(FLR_S6Close(s), 0);
    closeStream(s);
    std::vector<uint8_t> file = readBytes(p);
    ASSERT_GE(file.size(), 10u);
    // The writer puts four more characters behind the signature. s6File() leaves them out and its
    // files are read as well, so the reader takes both forms.
    EXPECT_EQ(std::string(file.begin(), file.begin() + 10), kS6Mark + "?\r\n?");
    RastHeaderObject* back = nullptr;
    ASSERT_EQ(readHeader(p, &back), 0);
    EXPECT_EQ(back->info.width, 1728);
    EXPECT_EQ(back->info.height, 2200);
    EXPECT_EQ(back->info.rotation, 90);
    EXPECT_EQ(back->info.mirror, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back->rawHeader) + 1152, 13),
              std::string("rdensty: ") + c.density);
    EXPECT_EQ(back->info.xResolution, std::atoi(c.density));
    HEL_FreeHeader(back);
    HEL_FreeHeader(h);
  }
}

namespace {

// The codes of a CCRF file after the writer's header.
std::vector<uint8_t> runs(int count, int length) {
  // A run is two bytes, the length and the byte to repeat. The length has to stay within 1 to 127,
  // since 0 opens a command and 128 plus a number announces that many literal bytes.
  std::vector<uint8_t> b;
  for (int k = 0; k < count; ++k) b.insert(b.end(), {static_cast<uint8_t>(length), 0xAA});
  return b;
}

}  // namespace

TEST_F(PrintableTest, CcrfHeaderIsWrittenFromTheTemplateAndMeasuredByItsCodes) {
  RastHeaderObject* h = headerOf(F::Ccrf, 1000, 8, 200);
  ASSERT_EQ(writeHeader(h, path("t.ccrf")), 0);
  std::vector<uint8_t> head = readBytes(path("t.ccrf"));
  ASSERT_EQ(head.size(), 75u);
  // Bytes 62 and 63 hold the bytes of a line, high byte first: 1000 / 8 = 125 = 0x007D.
  EXPECT_EQ(head[62], 0x00);
  EXPECT_EQ(head[63], 0x7D);
  EXPECT_EQ(std::string(head.begin(), head.begin() + 27), "&&&&CALCOMP DEVICE CONTROL\n");
  EXPECT_EQ(head[50], 0x02);
  HEL_FreeHeader(h);

  // Codes after the header: runs, literals and long runs of a whole line
  // each, literals that cross the reader's 2048-byte blocks, and command 1.
  std::vector<uint8_t> literals;
  // A literal here takes 126 bytes, its code and 125 of data, so 20 of them make 2520 bytes, more
  // than one block.
  for (int k = 0; k < 20; ++k) {
    literals.push_back(128 + 125);
    literals.insert(literals.end(), 125, 0x0F);
  }
  struct Case { const char* what; std::vector<uint8_t> codes; int32_t lines; };
  // A line is full at 125 bytes, whether from runs of 62 and 63, one literal or one long run. The
  // header alone reads as 0 lines, so the height 8 given to headerOf() plays no part. In the last
  // case the pair 125, 1 is a run of one line, which leaves 600 lines to the command before it.
  const std::vector<Case> cases = {
      {"header alone", {}, 0},
      {"8 runs of 125 bytes", runs(8, 125), 8},
      {"two runs a line", {62, 0xAA, 63, 0xAA, 62, 0xAA, 63, 0xAA}, 2},
      {"literals across blocks", literals, 20},
      {"long runs", {0, 0x80, 125, 0xFF, 0, 0x80, 125, 0x00}, 2},
      {"line count set", {0, 1, 0, 3, 0, 125, 1}, 601},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> file = head;
    file.insert(file.end(), c.codes.begin(), c.codes.end());
    writeBytes(path("c.ccrf"), file);
    EXPECT_EQ(determine(path("c.ccrf")), code(F::Ccrf)) << c.what;
    RastHeaderObject* r = nullptr;
    ASSERT_EQ(readHeader(path("c.ccrf"), &r), 0) << c.what;
    EXPECT_EQ(formatOf(r), F::Ccrf);
    EXPECT_EQ(dataTypeOf(r), T::Ccrf);
    EXPECT_EQ(r->info.width, 1000) << c.what;
    EXPECT_EQ(r->info.paddedWidth, 1000);
    EXPECT_EQ(r->info.tileWidth, 1000);
    EXPECT_EQ(r->info.height, c.lines) << c.what;
    EXPECT_EQ(r->info.tileLength, c.lines);
    EXPECT_EQ(r->info.stripCount, 1);
    EXPECT_EQ(r->info.xResolution, 200);
    // Of the 75 bytes written only 51 are kept as raw header. The line width at offset 62 lies
    // behind them, so the reader meets it while it walks through the codes.
    EXPECT_EQ(r->rawLength, 51);
    HEL_FreeHeader(r);
  }
}

TEST_F(PrintableTest, CcrfUndefinedCommandsAndShortHeadersAreRefused) {
  RastHeaderObject* h = headerOf(F::Ccrf, 800, 1, 200);
  ASSERT_EQ(writeHeader(h, path("t.ccrf")), 0);
  HEL_FreeHeader(h);
  std::vector<uint8_t> head = readBytes(path("t.ccrf"));
  // 13 is the first number behind the defined commands, and 127 the last below 0x80, which opens a
  // long run.
  for (uint8_t command : {13, 64, 127}) {
    std::vector<uint8_t> file = head;
    file.insert(file.end(), {10, 0, 0, command, 0, 0, 0, 0});
    writeBytes(path("bad.ccrf"), file);
    EXPECT_EQ(readWith(F::Ccrf, path("bad.ccrf")), HEL_ERR_VALUE) << int(command);
    RastHeaderObject* r = nullptr;
    EXPECT_EQ(readHeader(path("bad.ccrf"), &r), HEL_ERR_READ);
    HEL_FreeHeader(r);
  }
  // Commands 0 to 12 of their lengths, and codes cut by the end of the file.
  std::vector<uint8_t> file = head;
  // The closing 0, 0x90 lacks the rest of a long run. Such a cut ends the scan without an error.
  file.insert(file.end(), {0, 0, 0, 2, 0, 3, 0, 5, 1, 2, 0, 7, 1, 0, 11, 1, 2, 3, 4, 5, 0, 12, 0, 0x90});
  writeBytes(path("ok.ccrf"), file);
  EXPECT_EQ(readWith(F::Ccrf, path("ok.ccrf")), 0);
  writeBytes(path("short.ccrf"), std::vector<uint8_t>(head.begin(), head.begin() + 30));
  EXPECT_EQ(readWith(F::Ccrf, path("short.ccrf")), HEL_ERR_VALUE);
  EXPECT_EQ(determine(path("short.ccrf")), code(F::None));
}
