// Tagged files: the file id, tag records on streams and in memory, every value
// type written and read back, and damaged or cut input answered by status.
#include <cstring>
#include <string>
#include <vector>

#include "text_fixture.h"

namespace {

// Checks a binary format made of a 7-byte file id and records that hold a tag byte, a type byte, a
// length for arrays and the value. Expected images are put together by hand from byte lists, zeros
// included, so writer and reader are held against fixed bytes and not just against each other.
// Stream tests write, seek back to the start and read record after record; the memory tests move a
// pointer and a count of bytes left instead. Bad input has to come back as a negative status that
// tells the cases apart.
std::string bytes(std::initializer_list<int> list) {
  std::string s;
  for (int b : list) s.push_back(static_cast<char>(b));
  return s;
}

// Five fixed bytes, the type letter, then the version. The version is an int, so bytes from 0x80
// can be passed as well.
std::string idWith(int letter, int version) {
  return bytes({0x7C, 0x3E, 0x24, 0x24, 0x27, letter, version});
}

class TaggedTest : public TextTest {};

}  // namespace

TEST_F(TaggedTest, FileIdGivesTypeAndVersion) {
  struct Case {
    char letter;
    TaggedFileType type;
  };
  // The letters 'E' and 'F' both give type 14, so a type does not always lead back to the letter
  // it was read from.
  const Case cases[] = {{'W', 1},  {'L', 3},  {'d', 5},  {'X', 6},  {'M', 7},  {'B', 9},
                        {'D', 11}, {'e', 12}, {'E', 14}, {'F', 14}, {'R', 16}, {'Y', 17},
                        {'h', 18}, {'A', 20}, {'P', 22}, {'v', 24}, {'C', 25}, {'0', 33}};
  for (const auto& c : cases) {
    std::string id = idWith(c.letter, 5);
    // No letter has the type -1, so an output that was not set is noticed.
    TaggedFileType type = -1;
    EXPECT_EQ(TFL_CheckFileId(reinterpret_cast<const uint8_t*>(id.data()), &type), 5) << c.letter;
    EXPECT_EQ(type, c.type) << c.letter;
  }
  // The exact bytes 7C 3E 24 24 27 43 05: the configuration file, version 5.
  const uint8_t config[7] = {0x7C, 0x3E, 0x24, 0x24, 0x27, 0x43, 0x05};
  TaggedFileType type = 0;
  EXPECT_EQ(TFL_CheckFileId(config, &type), 5);
  EXPECT_EQ(type, 25);
  // Versions from 128 come back negative.
  std::string high = idWith('C', 0x80);
  // The version byte is read as signed: 0x80 is -128. Versions thus stay within -128 to 127, clear
  // of the status codes around -2100, and one return value can carry both.
  EXPECT_EQ(TFL_CheckFileId(reinterpret_cast<const uint8_t*>(high.data()), &type), -128);
}

TEST_F(TaggedTest, ForeignAndReservedIdsAreNotTaggedFiles) {
  for (char letter : std::string("!#%&()*HI|")) {
    std::string id = idWith(letter, 1);
    TaggedFileType type = 77;
    EXPECT_EQ(TFL_CheckFileId(reinterpret_cast<const uint8_t*>(id.data()), &type), -2106)
        << letter;
    EXPECT_EQ(type, 77);  // set only on success
  }
  std::string foreign = bytes({0x7C, 0x3E, 0x24, 0x24, 0x28, 'C', 1});
  // The fifth byte is 0x28 instead of 0x27, which is enough to make the file foreign. The type
  // pointer may be null.
  EXPECT_EQ(TFL_CheckFileId(reinterpret_cast<const uint8_t*>(foreign.data()), nullptr), -2106);
  EXPECT_EQ(plat_MessageBoxCount(), 0);  // probing a foreign file is silent
}

TEST_F(TaggedTest, UnknownLetterIsReportedWithItsCode) {
  std::string id = idWith('Z', 1);
  TaggedFileType type = 77;
  // The fixed bytes match but the letter is unknown: this gets a status of its own and a message
  // box, unlike a foreign file, which stays silent.
  EXPECT_EQ(TFL_CheckFileId(reinterpret_cast<const uint8_t*>(id.data()), &type), -2103);
  EXPECT_EQ(type, 77);
  // The box shows the letter as its decimal code; 'Z' is 90.
  EXPECT_NE(lastBox().find("Ungültiger Eintrag Dateityp -> 90"), std::string::npos) << lastBox();
}

TEST_F(TaggedTest, BuildFileIdRoundTripsEveryTypeAndRefusesOthers) {
  for (TaggedFileType t : {1, 3, 5, 6, 7, 9, 11, 12, 14, 16, 17, 18, 20, 22, 24, 25, 33}) {
    uint8_t id[7] = {};
    ASSERT_EQ(TFL_BuildFileId(id, t, 9), 0) << t;
    TaggedFileType back = 0;
    EXPECT_EQ(TFL_CheckFileId(id, &back), 9);
    EXPECT_EQ(back, t);
  }
  uint8_t id[7] = {};
  // Of the two letters that read as type 14, the builder writes 'E'.
  EXPECT_EQ(TFL_BuildFileId(id, TFL_TYPE_E, 2), 0);
  EXPECT_EQ(id[5], 'E');
  // The valid type numbers have gaps, so 2 and 4 are refused like the values outside the range.
  // 1000 has to stay last, because the check after the loop looks at the last message box.
  for (TaggedFileType t : {0, 2, 4, 34, -1, 1000}) {
    EXPECT_EQ(TFL_BuildFileId(id, t, 1), -2103) << t;
  }
  EXPECT_NE(lastBox().find("-> 1000"), std::string::npos) << lastBox();
}

TEST_F(TaggedTest, FileTypeOnStreamsAndFiles) {
  Stream* s = file("ui.cfg", FLR_MODE_WRITE);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(TFL_WriteFileType(s, TFL_TYPE_CONFIG, 3), 0);
  // The refused type must not leave bytes behind: the file checked below holds just the one id
  // written before.
  EXPECT_EQ(TFL_WriteFileType(s, 2, 3), -1);
  close(s);
  EXPECT_EQ(readFile(path("ui.cfg")), idWith('C', 3));

  FileSpec spec = specOf("ui.cfg");
  TaggedFileType type = 0;
  int32_t version = 0;
  // The version comes back twice, as the answer and through the pointer.
  EXPECT_EQ(TFL_DetermineFileType(&spec, &type, &version), 3);
  EXPECT_EQ(type, 25);
  EXPECT_EQ(version, 3);

  // Six of the seven id bytes.
  writeFile("short.bin", idWith('C', 3).substr(0, 6));
  spec = specOf("short.bin");
  type = 0;
  EXPECT_EQ(TFL_DetermineFileType(&spec, &type, &version), -2105);
  // Once the file is open, a failure is stored in the version output too, while the type stays as
  // it was.
  EXPECT_EQ(version, -2105);
  EXPECT_EQ(type, 0);

  // A file that cannot be opened leaves both outputs alone.
  spec = specOf("missing.cfg");
  type = 42;
  version = 43;
  EXPECT_EQ(TFL_DetermineFileType(&spec, &type, &version), -1);
  EXPECT_EQ(type, 42);
  EXPECT_EQ(version, 43);
}

TEST_F(TaggedTest, TextTagBytesAndCutRead) {
  Stream* s = memory();
  ASSERT_EQ(TFL_WriteTag(s, 0x11, TFL_TEXT, 3, "abc"), 0);
  // A single byte, word or dword has its size fixed by the type, so the length argument can be 0.
  ASSERT_EQ(TFL_WriteTag(s, 0x12, TFL_BYTE, 0, "\x7F"), 0);
  // A text has no type code of its own in the file: the type byte is its negative length, here -3
  // = 0xFD. The byte record has type 1 and its value directly after it.
  EXPECT_EQ(contents(s), bytes({0x11, 0xFD, 'a', 'b', 'c', 0x12, 0x01, 0x7F}));

  // A buffer of 3 bytes: "ab", the full length 3, -2107, and the stream
  // stands after the "c".
  FLR_Seek(s, 0, FLR_SEEK_SET);
  uint8_t tag = 0;
  TagValueType type = -1;
  uint32_t length = 0;
  char buffer[3];
  EXPECT_EQ(TFL_ReadTag(s, &tag, &type, &length, buffer, sizeof buffer), -2107);
  EXPECT_EQ(tag, 0x11);
  EXPECT_EQ(type, TFL_TEXT);
  EXPECT_EQ(length, 3u);
  EXPECT_STREQ(buffer, "ab");
  // The "c" was skipped although it did not fit, so a caller can go on with the next record after
  // a cut text.
  EXPECT_EQ(FLR_GetByte(s), 0x12);
}

TEST_F(TaggedTest, EmptyByteArrayAndTheRecordHead) {
  Stream* s = memory();
  ASSERT_EQ(TFL_WriteTag(s, 7, TFL_BYTES, 0, nullptr), 0);
  ASSERT_EQ(TFL_WriteTag(s, 8, TFL_NONE, 0, nullptr), 0);
  // A text of length 0 has type byte 0: it reads back as a record without value.
  ASSERT_EQ(TFL_WriteTag(s, 9, TFL_TEXT, 0, ""), 0);
  // The byte array has type 6 and a two-byte length, here 0. The other two records consist of tag
  // and type alone.
  EXPECT_EQ(contents(s), bytes({7, 6, 0, 0, 8, 0, 9, 0}));

  FLR_Seek(s, 0, FLR_SEEK_SET);
  uint8_t tag;
  TagValueType type;
  uint32_t length;
  // Reads the head alone, including an array's length. With length 0 the stream already stands at
  // the next record.
  ASSERT_EQ(TFL_ReadTagType(s, &tag, &type, &length), 0);
  EXPECT_EQ(type, TFL_BYTES);
  EXPECT_EQ(length, 0u);
  char buffer[4];
  // The refused read must not move the stream, as the next call expects to find tag 8.
  EXPECT_EQ(TFL_ReadInfo(s, buffer, sizeof buffer, 0, 0), -2107);  // nothing to read
  ASSERT_EQ(TFL_ReadTag(s, &tag, &type, &length, buffer, sizeof buffer), 0);
  EXPECT_EQ(tag, 8);
  EXPECT_EQ(type, TFL_NONE);
  ASSERT_EQ(TFL_ReadTag(s, &tag, &type, &length, buffer, sizeof buffer), 0);
  EXPECT_EQ(tag, 9);
  EXPECT_EQ(type, TFL_NONE);
  // The end of the stream is reported like a cut record, with -2105.
  EXPECT_EQ(TFL_ReadTag(s, &tag, &type, &length, buffer, sizeof buffer), -2105);
}

TEST_F(TaggedTest, EveryValueTypeRoundTripsOnAStream) {
  const uint8_t byteValue = 0xA5;
  const uint16_t word = 0xBEEF;
  const uint32_t dword = 0xDEADBEEF;
  const int32_t negative = -123456;
  // 128 is the longest text, since its length is stored negated in one signed byte. The first
  // character differs from the rest, so a shifted copy would show.
  std::string text128(128, 'x');
  text128[0] = 'A';
  std::vector<uint8_t> blob(65535);
  for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<uint8_t>(i * 7);
  // The arrays are at their largest size: 510 words and 255 dwords are both 1020 bytes. The length
  // argument counts bytes, not elements.
  std::vector<uint16_t> words(510);
  for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(i * 257 + 3);
  std::vector<uint32_t> dwords(255);
  for (size_t i = 0; i < dwords.size(); ++i) dwords[i] = static_cast<uint32_t>(i * 0x01010101u + 9);

  Stream* s = memory();
  ASSERT_EQ(TFL_WriteFileType(s, TFL_TYPE_FONTDB, 2), 0);
  ASSERT_EQ(TFL_WriteTag(s, 1, TFL_NONE, 0, nullptr), 0);
  ASSERT_EQ(TFL_WriteTag(s, 2, TFL_BYTE, 0, &byteValue), 0);
  ASSERT_EQ(TFL_WriteTag(s, 3, TFL_WORD, 0, &word), 0);
  ASSERT_EQ(TFL_WriteTag(s, 4, TFL_DWORD, 0, &dword), 0);
  ASSERT_EQ(TFL_WriteTag(s, 5, TFL_LONG, 0, &negative), 0);
  ASSERT_EQ(TFL_WriteTag(s, 6, TFL_TEXT, 1, "Q"), 0);
  ASSERT_EQ(TFL_WriteTag(s, 7, TFL_TEXT, 128, text128.data()), 0);
  ASSERT_EQ(TFL_WriteTag(s, 8, TFL_BYTES, 65535, blob.data()), 0);
  ASSERT_EQ(TFL_WriteTag(s, 9, TFL_WORDS, 1020, words.data()), 0);
  ASSERT_EQ(TFL_WriteTag(s, 10, TFL_DWORDS, 1020, dwords.data()), 0);

  // Numbers are stored least significant byte first.
  const std::string all = contents(s);
  // The word record starts at 12: 7 for the id, 2 for the empty record and 3 for the byte record.
  // Its own 4 bytes put the dword record at 16.
  EXPECT_EQ(all.substr(7 + 2 + 3, 4), bytes({3, 2, 0xEF, 0xBE}));
  EXPECT_EQ(all.substr(7 + 2 + 3 + 4, 6), bytes({4, 3, 0xEF, 0xBE, 0xAD, 0xDE}));

  FLR_Seek(s, 0, FLR_SEEK_SET);
  TaggedFileType ftype = 0;
  EXPECT_EQ(TFL_ReadFileType(s, &ftype), 2);
  EXPECT_EQ(ftype, 33);
  // Larger than the longest value, 65535 bytes, so no record is cut here.
  std::vector<uint8_t> buffer(70000);
  uint8_t tag;
  TagValueType type;
  uint32_t length;
  // Reads one record and checks its head; the value stays in the shared buffer for the caller. A
  // failed ASSERT leaves just the lambda, so the test itself goes on.
  auto next = [&](uint8_t wantTag, TagValueType wantType, uint32_t wantLength) {
    ASSERT_EQ(TFL_ReadTag(s, &tag, &type, &length, buffer.data(),
                          static_cast<uint32_t>(buffer.size())), 0);
    EXPECT_EQ(tag, wantTag);
    EXPECT_EQ(type, wantType);
    EXPECT_EQ(length, wantLength);
  };
  next(1, TFL_NONE, 0);
  next(2, TFL_BYTE, 1);
  EXPECT_EQ(buffer[0], byteValue);
  next(3, TFL_WORD, 2);
  uint16_t w;
  // memcpy takes the number out of the byte buffer without breaking alignment or aliasing rules.
  std::memcpy(&w, buffer.data(), 2);
  EXPECT_EQ(w, word);
  next(4, TFL_DWORD, 4);
  uint32_t d;
  std::memcpy(&d, buffer.data(), 4);
  EXPECT_EQ(d, dword);
  next(5, TFL_LONG, 4);
  int32_t l;
  std::memcpy(&l, buffer.data(), 4);
  EXPECT_EQ(l, negative);
  next(6, TFL_TEXT, 1);
  // The reader adds the terminator, which is not part of the reported length 1.
  EXPECT_STREQ(reinterpret_cast<char*>(buffer.data()), "Q");
  next(7, TFL_TEXT, 128);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data())), text128);
  next(8, TFL_BYTES, 65535);
  EXPECT_EQ(std::memcmp(buffer.data(), blob.data(), blob.size()), 0);
  next(9, TFL_WORDS, 1020);
  EXPECT_EQ(std::memcmp(buffer.data(), words.data(), 1020), 0);
  next(10, TFL_DWORDS, 1020);
  EXPECT_EQ(std::memcmp(buffer.data(), dwords.data(), 1020), 0);
  EXPECT_EQ(TFL_ReadTag(s, &tag, &type, &length, buffer.data(), 10), -2105);
}

TEST_F(TaggedTest, HeadThenInfoReadsTheValue) {
  Stream* s = memory();
  ASSERT_EQ(TFL_WriteTag(s, 40, TFL_BYTES, 5, "hello"), 0);
  FLR_Seek(s, 0, FLR_SEEK_SET);
  uint8_t tag;
  TagValueType type;
  uint32_t length;
  ASSERT_EQ(TFL_ReadTagType(s, &tag, &type, &length), 0);
  EXPECT_EQ(length, 5u);
  char small[5];
  // The value needs 5 + 1 bytes. The refusal comes before anything is read, so the second try
  // below still gets the whole "hello".
  EXPECT_EQ(TFL_ReadInfo(s, small, sizeof small, length, 1), -2107);  // no room for the terminator
  char buffer[6];
  ASSERT_EQ(TFL_ReadInfo(s, buffer, sizeof buffer, length, 1), 0);
  EXPECT_STREQ(buffer, "hello");
  EXPECT_EQ(TFL_ReadInfo(s, buffer, sizeof buffer, 1, 0), -2105);  // nothing left
}

TEST_F(TaggedTest, WritesThatCannotBeStoredAreRefused) {
  Stream* s = memory();
  std::vector<uint8_t> big(70000, 1);
  // A length of 129 would need a type byte of -129, which does not fit a signed byte.
  EXPECT_EQ(TFL_WriteTag(s, 1, TFL_TEXT, 129, big.data()), -2104);
  // 1022 bytes are 511 words, one over the limit; likewise 1024 bytes are 256 dwords.
  EXPECT_EQ(TFL_WriteTag(s, 1, TFL_WORDS, 1022, big.data()), -2104);
  // Three bytes are not a whole number of words.
  EXPECT_EQ(TFL_WriteTag(s, 1, TFL_WORDS, 3, big.data()), -2104);
  EXPECT_EQ(TFL_WriteTag(s, 1, TFL_DWORDS, 1024, big.data()), -2104);
  EXPECT_EQ(TFL_WriteTag(s, 1, TFL_BYTES, 65536, big.data()), -2104);
  EXPECT_EQ(TFL_WriteTag(s, 1, 9, 0, big.data()), -2104);
  // Negative type bytes stand for texts in the file, but a caller has to pass TFL_TEXT and a
  // length.
  EXPECT_EQ(TFL_WriteTag(s, 1, -3, 0, big.data()), -2104);
  // The refusals come before the first byte goes out, so no half record is left in the stream.
  EXPECT_EQ(contents(s), "");
}

TEST_F(TaggedTest, InvalidValueTypeStopsTheReaderWithTheFileName) {
  // Type byte 5 belongs to no value type, so the size of the value is unknown and the reader
  // cannot skip to the record behind it.
  writeFile("bad.tag", bytes({0x20, 0x05, 1, 2, 3}) + bytes({0x21, 0x09}));
  Stream* s = file("bad.tag", FLR_MODE_READ);
  ASSERT_NE(s, nullptr);
  uint8_t tag;
  TagValueType type;
  uint32_t length;
  char buffer[16];
  EXPECT_EQ(TFL_ReadTag(s, &tag, &type, &length, buffer, sizeof buffer), -2104);
  EXPECT_NE(lastBox().find("Dateityp ungültig =>  5 in "), std::string::npos) << lastBox();
  EXPECT_NE(lastBox().find("bad.tag"), std::string::npos) << lastBox();
}

TEST_F(TaggedTest, CutFilesEndWithShortRead) {
  // Each prefix of a valid record sequence either reads or ends with -2105.
  Stream* w = memory();
  const uint32_t dword = 7;
  ASSERT_EQ(TFL_WriteTag(w, 1, TFL_DWORD, 0, &dword), 0);
  ASSERT_EQ(TFL_WriteTag(w, 2, TFL_BYTES, 4, "wxyz"), 0);
  ASSERT_EQ(TFL_WriteTag(w, 3, TFL_TEXT, 2, "ok"), 0);
  const std::string whole = contents(w);
  // The records take 6 + 8 + 4 = 18 bytes and the cuts run from 0 to 17, so the third one is
  // incomplete in all rounds. A cut on a border, such as 6, gives the same -2105 after the whole
  // records.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    writeFile("cut.tag", whole.substr(0, cut));
    Stream* s = file("cut.tag", FLR_MODE_READ);
    ASSERT_NE(s, nullptr);
    int result = 0;
    int records = 0;
    uint8_t tag;
    TagValueType type;
    uint32_t length;
    char buffer[16];
    while ((result = TFL_ReadTag(s, &tag, &type, &length, buffer, sizeof buffer)) == 0) ++records;
    EXPECT_EQ(result, -2105) << cut;
    EXPECT_LT(records, 3) << cut;
    // The next round writes the same file again, so the stream is closed first.
    close(s);
  }
}

TEST_F(TaggedTest, ShortWriteIsReported) {
  Stream* s = file("out.tag", FLR_MODE_WRITE);
  ASSERT_NE(s, nullptr);
  plat_FailNthWrite(1);
  EXPECT_EQ(TFL_WriteTag(s, 1, TFL_TEXT, 3, "abc"), -2102);
  // The failure is set up again, because the one before was used up by the tag.
  plat_FailNthWrite(1);
  EXPECT_EQ(TFL_WriteFileType(s, TFL_TYPE_M, 1), -2102);
  // Switches the failures off again so that later writes go through.
  plat_FailEveryNthWrite(0);
}

TEST_F(TaggedTest, MemoryTagsWriteAndReadEveryStorableType) {
  uint8_t block[64] = {};
  uint8_t* p = block;
  uint32_t left = sizeof block;
  const uint8_t b = 0x5A;
  const uint16_t w = 0x1234;
  const uint32_t d = 0x89ABCDEF;
  ASSERT_EQ(TFL_WriteMemTag(&p, &left, 1, TFL_NONE, 0, nullptr), 0);
  ASSERT_EQ(TFL_WriteMemTag(&p, &left, 2, TFL_BYTE, 0, &b), 0);
  ASSERT_EQ(TFL_WriteMemTag(&p, &left, 3, TFL_WORD, 0, &w), 0);
  ASSERT_EQ(TFL_WriteMemTag(&p, &left, 4, TFL_DWORD, 0, &d), 0);
  ASSERT_EQ(TFL_WriteMemTag(&p, &left, 5, TFL_LONG, 0, &d), 0);
  ASSERT_EQ(TFL_WriteMemTag(&p, &left, 6, TFL_TEXT, 4, "text"), 0);
  ASSERT_EQ(TFL_WriteMemTag(&p, &left, 7, TFL_BYTES, 3, "xyz"), 0);
  // Word and dword arrays can go to a stream but not to memory. The refusal takes no room, as the
  // sum below shows.
  EXPECT_EQ(TFL_WriteMemTag(&p, &left, 8, TFL_WORDS, 2, &w), -2104);
  EXPECT_EQ(TFL_WriteMemTag(&p, &left, 8, TFL_DWORDS, 4, &d), -2104);
  const uint32_t used = sizeof block - left;
  // 34 bytes in all; the last record has 2 head bytes, a two-byte length and 3 bytes of data.
  EXPECT_EQ(used, 2u + 3 + 4 + 6 + 6 + 6 + 7);
  EXPECT_EQ(p, block + used);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block) + 2 + 3, 4), bytes({3, 2, 0x34, 0x12}));

  const uint8_t* r = block;
  // The count is the bytes written, not the block's size: the zeros behind them would read as
  // further records with tag 0 and no value.
  uint32_t rleft = used;
  uint8_t tag;
  TagValueType type;
  char buffer[16];
  ASSERT_EQ(TFL_ReadMemTag(&r, &rleft, &tag, &type, buffer, sizeof buffer), 0);
  EXPECT_EQ(type, TFL_NONE);
  ASSERT_EQ(TFL_ReadMemTag(&r, &rleft, &tag, &type, buffer, sizeof buffer), 0);
  EXPECT_EQ(static_cast<uint8_t>(buffer[0]), b);
  ASSERT_EQ(TFL_ReadMemTag(&r, &rleft, &tag, &type, buffer, sizeof buffer), 0);
  uint16_t w2;
  std::memcpy(&w2, buffer, 2);
  EXPECT_EQ(w2, w);
  // The dword and the long were both written from d and differ only in their type byte, so one
  // check does for both.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(TFL_ReadMemTag(&r, &rleft, &tag, &type, buffer, sizeof buffer), 0);
    uint32_t d2;
    std::memcpy(&d2, buffer, 4);
    EXPECT_EQ(d2, d);
  }
  ASSERT_EQ(TFL_ReadMemTag(&r, &rleft, &tag, &type, buffer, sizeof buffer), 0);
  EXPECT_EQ(type, TFL_TEXT);
  EXPECT_STREQ(buffer, "text");
  ASSERT_EQ(TFL_ReadMemTag(&r, &rleft, &tag, &type, buffer, sizeof buffer), 0);
  EXPECT_EQ(tag, 7);
  // Byte arrays get no terminator, so the length is given here.
  EXPECT_EQ(std::string(buffer, 3), "xyz");
  EXPECT_EQ(rleft, 0u);
  // In memory the end is reported as -2107, where a stream answers -2105.
  EXPECT_EQ(TFL_ReadMemTag(&r, &rleft, &tag, &type, buffer, sizeof buffer), -2107);
}

TEST_F(TaggedTest, MemoryTagsCheckRoom) {
  // A 4-byte value with 5 bytes left: the head is stored, 3 bytes stay.
  uint8_t block[5];
  uint8_t* p = block;
  uint32_t left = 5;
  const uint32_t d = 1;
  // The head takes 2 of the 5 bytes, and the remaining 3 are too few for the value.
  EXPECT_EQ(TFL_WriteMemTag(&p, &left, 1, TFL_DWORD, 0, &d), -2107);
  EXPECT_EQ(left, 3u);
  EXPECT_EQ(p, block + 2);

  // Reading: a text needs its length plus a terminator in the buffer; a
  // value longer than the bytes left is refused.
  uint8_t text[] = {1, static_cast<uint8_t>(-4), 'a', 'b', 'c', 'd'};
  const uint8_t* r = text;
  uint32_t rleft = sizeof text;
  uint8_t tag;
  TagValueType type;
  char buffer[4];
  // The type byte -4 announces 4 characters, and with the terminator they need 5 bytes, one more
  // than the buffer has.
  EXPECT_EQ(TFL_ReadMemTag(&r, &rleft, &tag, &type, buffer, 4), -2107);
  // Pointer and count are set again before each try, since a refused call can already have moved
  // them past the head.
  r = text;
  // With 5 bytes, 3 are left after the head for a text of 4.
  rleft = 5;
  char roomy[8];
  EXPECT_EQ(TFL_ReadMemTag(&r, &rleft, &tag, &type, roomy, sizeof roomy), -2107);
  uint8_t bad[] = {1, 9};
  r = bad;
  rleft = 2;
  EXPECT_EQ(TFL_ReadMemTag(&r, &rleft, &tag, &type, roomy, sizeof roomy), -2104);
  // A byte array needs two length bytes after its type, and the data ends after the first.
  uint8_t arrayHead[] = {1, 6, 0xFF};
  r = arrayHead;
  rleft = 3;
  EXPECT_EQ(TFL_ReadMemTag(&r, &rleft, &tag, &type, roomy, sizeof roomy), -2107);
}
