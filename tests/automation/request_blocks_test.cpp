// The table of the client commands' request blocks: every row's fields lie
// inside its block without overlapping, every command goes through the
// encoder and the decoder and comes back as it went in, and a few blocks
// are byte for byte what the client library has always sent (recorded from
// its hand-written encoders).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tarvexpi_blocks.h"

namespace {

using namespace tarvex::blocks;

// Checks the command table in three ways: the layout of each row, a trip through encoder and
// decoder, and exact bytes for chosen commands. The width of a field at its fixed offset comes
// from its kind, and RequestBlocksArgs builds one value per field in the table's order. The size
// of a block depends on its values, so blockSize() runs first, the buffer is made that long and
// filled with zeros, and only then does encodeBlock() write into it. The bytes before kArgs are no
// command's arguments and stay zero here.
size_t widthOf(const Field& f) {
  switch (f.kind) {
    case Kind::I16:
    case Kind::Room:
      return 2;
    case Kind::I32:
    case Kind::SharedRoom:
      return 4;
    case Kind::F64:
      return 8;
    case Kind::Text:
      // A text without a limit still takes one byte, the terminator an empty text needs.
      return f.limit != 0 ? f.limit : 1;
    case Kind::Bytes:
      // Raw bytes have no fixed width, so they claim nothing in the overlap check.
      return 0;
  }
  return 0;
}

// Arguments that differ in every byte from field to field.
struct RequestBlocksArgs {
  std::vector<std::string> texts;
  std::vector<Value> values;
  explicit RequestBlocksArgs(const Command& c) {
    // The values are built from pointers into these strings. Without the reserve a growing vector
    // would move them and leave earlier pointers invalid; one text per field at most makes count
    // enough.
    texts.reserve(c.count);
    for (size_t k = 0; k < c.count; ++k) {
      const Field& f = c.fields[k];
      const int32_t n = static_cast<int32_t>(k + 1);
      switch (f.kind) {
        case Kind::I16:
          // Negative, -3 for the first field, so a lost sign shows.
          values.emplace_back(-n * 3);
          break;
        case Kind::Room:
        case Kind::SharedRoom:
          values.emplace_back(n + 5);
          break;
        case Kind::I32:
          values.emplace_back(0x01020300 + n);
          break;
        case Kind::F64:
          // A quarter is exact in binary, so the round trip can be compared for equality.
          values.emplace_back(n + 0.25);
          break;
        case Kind::Text:
          // Length grows with the position: "t1", "t2x", "t3xx".
          texts.push_back("t" + std::to_string(n) + std::string(k, 'x'));
          values.emplace_back(texts.back().c_str());
          break;
        case Kind::Bytes:
          // Holds a zero byte, so the length is given explicitly; a reader that stopped at zero
          // would return too little.
          texts.push_back(std::string("\x01\x00\x02", 3));
          values.emplace_back(texts.back().data(), texts.back().size());
          break;
      }
    }
  }
};

TEST(RequestBlocks, EveryRowIsNamedOnceAndItsFixedFieldsFitWithoutOverlap) {
  std::set<std::string> names;
  for (const Command* c : kAll) {
    SCOPED_TRACE(c->name);
    EXPECT_TRUE(names.insert(c->name).second);
    EXPECT_GE(c->size, kArgs);
    std::vector<bool> used(c->size, false);
    std::set<std::string> fields;
    for (const Field& f : c->all()) {
      SCOPED_TRACE(f.name);
      EXPECT_TRUE(fields.insert(f.name).second);
      // Fields that follow the fixed part have no offset of their own to check.
      if (f.offset == kFollows) continue;
      EXPECT_GE(f.offset, kArgs);
      const size_t end = f.offset + widthOf(f);
      // Has to stop the test, not just report: the loop below indexes used up to end.
      ASSERT_LE(end, c->size);
      for (size_t i = f.offset; i < end; ++i) {
        EXPECT_FALSE(used[i]) << "byte " << i;
        used[i] = true;
      }
    }
  }
}

TEST(RequestBlocks, EveryCommandComesBackAsItWasEncoded) {
  for (const Command* c : kAll) {
    SCOPED_TRACE(c->name);
    const RequestBlocksArgs a(*c);
    const size_t size = blockSize(*c, a.values);
    std::vector<unsigned char> block(size, 0);
    encodeBlock(*c, a.values, block.data(), size);
    for (size_t k = 0; k < c->count; ++k) {
      const Field& f = c->fields[k];
      SCOPED_TRACE(f.name);
      const Value& sent = a.values[k];
      const Value got = decodeField(*c, k, block.data(), size, sent.n);
      switch (f.kind) {
        case Kind::I16:
        case Kind::Room:
          // Only 16 bits travel, so the sent value is narrowed the same way before comparing.
          EXPECT_EQ(static_cast<int16_t>(sent.i), got.i);
          break;
        case Kind::I32:
        case Kind::SharedRoom:
          EXPECT_EQ(sent.i, got.i);
          break;
        case Kind::F64:
          EXPECT_EQ(sent.f, got.f);
          break;
        case Kind::Text:
        case Kind::Bytes:
          // Equal lengths are required first, so that memcmp does not run past a shorter result.
          ASSERT_EQ(sent.n, got.n);
          EXPECT_EQ(0, memcmp(sent.p, got.p, sent.n));
          break;
      }
    }
  }
}

// A fixed text longer than its field is cut at the field, never written
// over the fields after it.
TEST(RequestBlocks, AFixedTextStaysInItsField) {
  const std::string longName(600, 'n');
  const Value v[] = {7, 1, 2, longName.c_str()};
  const size_t size = blockSize(kReplaceDocument, v);
  EXPECT_EQ(567u, size);
  std::vector<unsigned char> block(size, 0);
  encodeBlock(kReplaceDocument, v, block.data(), size);
  EXPECT_EQ(0, block[size - 1]);
  // 600 characters come back as 513, and the zero checked above ends the block; its size did not
  // grow with the text.
  EXPECT_EQ(513u, decodeField(kReplaceDocument, 3, block.data(), size).n);
}

std::vector<unsigned char> fromHex(const std::string& hex) {
  // The recorded hex begins at kArgs, so zeros stand in for the bytes before it. Two digits make
  // one byte: "0500" adds 5 and 0.
  std::vector<unsigned char> out(kArgs, 0);
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

TEST(RequestBlocks, BlocksAreWhatTheClientHasAlwaysSent) {
  const char name[] = "nm";
  const unsigned char data[] = {1, 2, 3};
  struct Case {
    const Command& command;
    // In argument order, which need not be the block's: {8, 1, 2, 3} for kReorderPage lies as 8,
    // 3, 1, 2.
    std::vector<Value> values;
    const char* hex;  // the block from offset 45
  };
  // Numbers lie low byte first: 0x01020304 is 04030201, -2 in 16 bits is feff and 1.5 ends in
  // f83f. Texts that follow one another are each closed by a zero, as "ab" is 616200.
  const Case cases[] = {
      {kPrintAreaDocumentWindow,
       {0x01020304, -2, 3, -4, 5, 6, 0x1234},
       "04030201feff03000000fcffffff05000000060000003412"},
      {kTextReplace, {7, 1, 2, 3, "ab", "xyz"}, "070000000100000002000000030000000000000061620078797a000000"},
      {kSetUserAttribute, {9, 3, name, Value(data, 3)}, "09000000000003006e6d0001020300"},
      {kPlaceText,
       {5, 1, 2, 3, 4, 5, 1.5, 6, 7, "t1", "s2"},
       "0500000001000200000003000000040000000500000000000000f83f06000700743100733200"},
      {kTextSearch, {3, 1, 2, 4, 8, "abc"}, "03000000010000000200000004000000080000006162630000000000000000"},
      {kCreatePreviewFile,
       {4, 1, 2, 0xFFFD, 70000 & 0xFFFF, 5, "p.bmp"},
       "0400000001000200fdff0000701100000500702e626d7000"},
      {kGetHotspotBLOB, {6, 4, "hs"}, "060000000400000068730000000000"},
      {kReorderPage, {8, 1, 2, 3}, "000000000000000008000000030000000100020000000000000000000000000000000000"},
      {kGetPropertyString, {1, 0x20005, 2, 6}, "010000000500020002000000000000000000000000000000060000000000000000"},
      {kSetBannerPrintOptions, {1, 2.25, 3, 4, "a", "b"}, "010000000000000002400300040061006200"},
      {kFindTextMatch, {2, 0, 5, "q"}, "020000000000050000007100"},
      {kSetPrinterName, {"a", "bc", "d"}, "000061006263006400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.name);
    const std::vector<unsigned char> expected = fromHex(c.hex);
    const size_t size = blockSize(c.command, c.values);
    ASSERT_EQ(expected.size(), size);
    std::vector<unsigned char> block(size, 0);
    encodeBlock(c.command, c.values, block.data(), size);
    EXPECT_EQ(expected, block);
  }
  // The file name's field and the room for three ids after the fixed part.
  const Value open[] = {2, "f.tif", 3};
  // The count at 561 takes two bytes and three ids take four each: 563 + 12 = 575.
  ASSERT_EQ(575u, blockSize(kOpenDocumentWindow, open));
  std::vector<unsigned char> block(575, 0);
  encodeBlock(kOpenDocumentWindow, open, block.data(), block.size());
  std::vector<unsigned char> expected(575, 0);
  // Everything not set here must stay zero, including the rest of the name's field from 47 to 560
  // and the room for the ids.
  expected[45] = 2;
  memcpy(expected.data() + 47, "f.tif", 5);
  expected[561] = 3;
  EXPECT_EQ(expected, block);
}

}  // namespace
