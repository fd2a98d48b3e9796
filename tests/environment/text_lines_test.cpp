// Byte, character and line input and output on buffered and unbuffered
// streams: line ends, Ctrl-Z, characters of several bytes, and failed writes.
#include <string>
#include <vector>

#include "text_fixture.h"

namespace {

// Runs each test on an unbuffered and on a buffered stream.
class LinesTest : public TextTest, public ::testing::WithParamInterface<bool> {
 protected:
  Stream* input(const std::string& bytes) {
    writeFile("in.txt", bytes);
    Stream* s = file("in.txt", FLR_MODE_READ);
    if (s && GetParam()) FLR_Buffer(s);
    return s;
  }

  std::vector<std::string> allLines(Stream* s, int size) {
    std::vector<std::string> lines;
    std::vector<char> buffer(static_cast<size_t>(size));
    for (int guard = 0; guard < 1000; ++guard) {
      char* line = FLR_GetLine(buffer.data(), size, s);
      if (!line) {
        EXPECT_STREQ(buffer.data(), "");
        break;
      }
      lines.emplace_back(line);
    }
    return lines;
  }
};

using Lines = std::vector<std::string>;

}  // namespace

TEST_P(LinesTest, LineEndsOfEveryKind) {
  struct Case {
    std::string text;
    int size;
    Lines lines;
  };
  const Case cases[] = {
      {"abc\r\ndef", 256, {"abc", "def"}},
      {"abc\ndef\n", 256, {"abc", "def"}},
      {"abc\rdef\r", 256, {"abc", "def"}},
      {"a\r\n\r\nb", 256, {"a", "", "b"}},
      {"ab\rcd\nef", 256, {"ab", "cd", "ef"}},   // CR before the first LF, not next to it
      {"ab\n\rcd", 256, {"ab", "", "cd"}},
      {"abcdefgh", 4, {"abc", "def", "gh"}},     // longer lines come back in pieces
      {"abc\r\nxy", 5, {"abc", "xy"}},           // a CR at the end of the read keeps its LF
      {"abc\rxy", 5, {"abc", "xy"}},
      {"", 256, {}},
  };
  for (const auto& c : cases) {
    Stream* s = input(c.text);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(allLines(s, c.size), c.lines) << c.text;
    close(s);
  }
}

TEST_P(LinesTest, CtrlZEndsTheText) {
  Stream* s = input("\x1A" "abc\r\n");
  char buffer[64];
  EXPECT_EQ(FLR_GetLine(buffer, sizeof buffer, s), nullptr);
  EXPECT_STREQ(buffer, "");
  close(s);

  s = input("abc\x1A" "def\r\nghi\r\n");
  EXPECT_EQ(allLines(s, 64), (Lines{"abc"}));
  // The end stays: the stream stands on the Ctrl-Z.
  EXPECT_EQ(FLR_GetLine(buffer, sizeof buffer, s), nullptr);
  EXPECT_EQ(FLR_GetByte(s), 26);
  close(s);
}

TEST_P(LinesTest, BytesAndCharacters) {
  Stream* s = input("A\xC3\xA4" "\xE2\x82\xAC" "\xE4r");
  StreamChar c;
  ASSERT_EQ(FLR_GetChar(s, &c), 0);
  EXPECT_EQ(c.length, 1u);
  EXPECT_EQ(c.bytes[0], 'A');
  ASSERT_EQ(FLR_GetChar(s, &c), 0);
  EXPECT_EQ(c.length, 2u);
  EXPECT_EQ(c.bytes[1], 0xA4);
  ASSERT_EQ(FLR_GetChar(s, &c), 0);
  EXPECT_EQ(c.length, 3u);  // the euro sign
  // Unget the character and read it again.
  EXPECT_GE(FLR_UngetChar(s, &c), 0);
  StreamChar again;
  ASSERT_EQ(FLR_GetChar(s, &again), 0);
  EXPECT_EQ(again.length, 3u);
  EXPECT_EQ(again.bytes[2], 0xAC);
  // A Windows-1252 "ä" before an ASCII letter reads as one byte.
  ASSERT_EQ(FLR_GetChar(s, &c), 0);
  EXPECT_EQ(c.length, 1u);
  EXPECT_EQ(c.bytes[0], 0xE4);
  EXPECT_EQ(FLR_GetByte(s), 'r');
  EXPECT_GE(FLR_UngetByte(s), 0);
  EXPECT_EQ(FLR_GetByte(s), 'r');
  EXPECT_EQ(FLR_GetByte(s), 0xFE09);
  EXPECT_EQ(FLR_GetChar(s, &c), -503);
  close(s);

  // A sequence cut by the end of the data keeps the bytes read.
  s = input("\xE2\x82");
  EXPECT_EQ(FLR_GetChar(s, &c), -503);
  EXPECT_EQ(c.length, 2u);
  close(s);
}

INSTANTIATE_TEST_SUITE_P(BufferedAndNot, LinesTest, ::testing::Values(false, true));

TEST_F(TextTest, EmptyStreamGivesTheEndByte) {
  Stream* s = memory();
  EXPECT_EQ(FLR_GetByte(s), 0xFE09);
  char buffer[8] = "x";
  EXPECT_EQ(FLR_GetLine(buffer, sizeof buffer, s), nullptr);
  EXPECT_STREQ(buffer, "");
}

TEST_F(TextTest, UngetOnAnUnbufferedStreamGivesThePosition) {
  Stream* s = memory("abcd");
  FLR_GetByte(s);
  FLR_GetByte(s);
  EXPECT_EQ(FLR_UngetByte(s), 1);
  StreamChar c{1, {'a'}};
  EXPECT_EQ(FLR_UngetChar(s, &c), 0);
  EXPECT_EQ(FLR_GetByte(s), 'a');
}

TEST_F(TextTest, WritingBytesCharactersAndLines) {
  Stream* s = memory();
  EXPECT_EQ(FLR_PutByte(s, 0x41), 0x41);
  EXPECT_EQ(FLR_PutByte(s, 0xFF), 0xFF);
  StreamChar euro{3, {0xE2, 0x82, 0xAC}};
  EXPECT_EQ(FLR_PutChar(s, &euro), 0);
  EXPECT_EQ(FLR_PutLine("line", s), 0);
  EXPECT_EQ(FLR_PutLine("", s), 0);
  EXPECT_EQ(contents(s), "A\xFF\xE2\x82\xAC" "line\r\n\r\n");
}

TEST_F(TextTest, FailedWritesAreReported) {
  Stream* s = file("out.txt", FLR_MODE_WRITE);
  ASSERT_NE(s, nullptr);
  plat_FailEveryNthWrite(1);  // every write fails
  EXPECT_EQ(FLR_PutLine("text", s), -1);
  EXPECT_EQ(FLR_PutByte(s, 1), -1);
  StreamChar c{1, {'x'}};
  EXPECT_EQ(FLR_PutChar(s, &c), -505);
  // The text goes out, its line end does not.
  plat_FailNthWrite(2);
  EXPECT_EQ(FLR_PutLine("text", s), -1);
  plat_FailEveryNthWrite(0);
  close(s);
  EXPECT_EQ(readFile(path("out.txt")), "text");
}
