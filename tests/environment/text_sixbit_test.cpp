// Six-bit text: the writer's output byte for byte against a reference
// encoder written from the layout (alphabet, "?" CR LF "?" after every 76
// characters, the trailer), and the reader giving back what was written.
#include <random>
#include <string>
#include <vector>

#include "text_fixture.h"

namespace {

const std::string kAlphabet =
    "@ABCDEFGHIJKLMNOPQRSTUVWXYZ;<=>_`abcdefghijklmnopqrstuvwxyz+,-./";

// The six-bit text of the data as the layout describes it.
std::string reference(const std::string& data) {
  std::string padded = data;
  while (padded.size() % 3) padded.push_back('\0');
  std::string out;
  int onLine = 0;
  for (size_t i = 0; i < padded.size(); i += 3) {
    uint32_t n = (static_cast<uint8_t>(padded[i]) << 16) |
                 (static_cast<uint8_t>(padded[i + 1]) << 8) | static_cast<uint8_t>(padded[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kAlphabet[(n >> shift) & 63]);
    onLine += 4;
    if (onLine == 76) {
      out += "?\r\n?";
      onLine = 0;
    }
  }
  return out + "?\r\n?" + "0000000000*";
}

std::string textSixbitRandomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

class SixBitTest : public TextTest {
 protected:
  void TearDown() override {
    FLR_S6CloseRead();
    TextTest::TearDown();
  }

  // Writes the data in pieces of the given sizes (cycled) and returns the text.
  std::string encode(const std::string& data, std::vector<size_t> pieces = {1u << 30}) {
    Stream* s = memory();
    EXPECT_EQ(FLR_InitS6Write(), 0);
    size_t at = 0;
    for (size_t k = 0; at < data.size(); ++k) {
      size_t n = std::min(pieces[k % pieces.size()], data.size() - at);
      EXPECT_EQ(FLR_S6Write(s, data.data() + at, static_cast<int32_t>(n)),
                static_cast<int32_t>(n));
      at += n;
    }
    EXPECT_EQ(FLR_S6Close(s), 11);
    return contents(s);
  }

  // Reads the text with requests of the given sizes until a short answer.
  std::string decode(const std::string& text, std::vector<int32_t> pieces) {
    Stream* s = memory(text);
    EXPECT_EQ(FLR_InitS6Read(), 0);
    std::string out;
    std::vector<char> buffer(1 << 20);
    for (size_t k = 0; k < 1000000; ++k) {
      int32_t want = pieces[k % pieces.size()];
      int32_t got = FLR_S6Read(s, buffer.data(), want);
      EXPECT_GE(got, 0);
      out.append(buffer.data(), static_cast<size_t>(std::max(got, 0)));
      if (got < want) break;
    }
    FLR_S6CloseRead();
    return out;
  }
};

}  // namespace

TEST_F(SixBitTest, AlphabetExtremes) {
  EXPECT_EQ(encode(std::string(3, '\0')), "@@@@?\r\n?0000000000*");
  EXPECT_EQ(encode(std::string(3, '\xFF')), "////?\r\n?0000000000*");
  EXPECT_EQ(encode("A"), "PP@@?\r\n?0000000000*");
}

TEST_F(SixBitTest, EveryValueMapsToItsCharacter) {
  // 48 bytes whose 64 six-bit values run 0..63.
  std::string data;
  for (int v = 0; v < 64; v += 4) {
    uint32_t n = (v << 18) | ((v + 1) << 12) | ((v + 2) << 6) | (v + 3);
    data.push_back(static_cast<char>(n >> 16));
    data.push_back(static_cast<char>(n >> 8));
    data.push_back(static_cast<char>(n));
  }
  const std::string text = encode(data);
  EXPECT_EQ(text.substr(0, 64), kAlphabet);
}

TEST_F(SixBitTest, FullLineAndLineOfOnlyMarks) {
  const std::string data = textSixbitRandomBytes(57, 1);
  const std::string text = encode(data);
  ASSERT_EQ(text.size(), 76u + 4 + 4 + 11);
  EXPECT_EQ(text.substr(76), "?\r\n??\r\n?0000000000*");
  EXPECT_EQ(text, reference(data));
}

TEST_F(SixBitTest, LayoutAndRoundTripForShortData) {
  for (size_t n = 0; n <= 7; ++n) {
    const std::string data = textSixbitRandomBytes(n, static_cast<unsigned>(n + 10));
    const std::string text = encode(data);
    EXPECT_EQ(text, reference(data)) << n;
    // The data, the zero padding of its last group, six zero bytes from the
    // trailer's zero groups, and then the end.
    const std::string back = decode(text, {1000});
    const size_t padded = (n + 2) / 3 * 3;
    EXPECT_EQ(back.size(), padded + 6) << n;
    EXPECT_EQ(back.substr(0, n), data) << n;
    EXPECT_EQ(back.substr(n), std::string(back.size() - n, '\0')) << n;
  }
}

TEST_F(SixBitTest, LargeRandomBlockInAnyPieces) {
  const std::string data = textSixbitRandomBytes(100 * 1024, 7);
  const std::string whole = encode(data);
  EXPECT_EQ(whole, reference(data));
  EXPECT_EQ(encode(data, {1, 2, 5, 7, 3000, 4}), whole);

  const std::string back = decode(whole, {static_cast<int32_t>(data.size()) + 100});
  ASSERT_GE(back.size(), data.size());
  EXPECT_EQ(back.substr(0, data.size()), data);
  // Requests of odd sizes keep the bytes of a split group for the next call.
  const std::string pieces = decode(whole, {1, 2, 4, 5, 1024});
  EXPECT_EQ(pieces.substr(0, data.size()), data);
  EXPECT_EQ(pieces.size(), back.size());
}

TEST_F(SixBitTest, ReaderRules) {
  struct Case {
    std::string text;
    std::string bytes;
  };
  const Case cases[] = {
      {"PP@@*", std::string("A\0\0", 3)},
      {"PP??@@*", std::string("A\0\0", 3)},           // "??" skipped whole
      {"PP?\r\nskipped?@@*", std::string("A\0\0", 3)},  // a line break
      {"P P@*", std::string("@\x04\0", 3)},            // a blank counts as 0
      {"\xC1\xC1\xC1\xC1*", "\x04\x10\x41"},           // a high code gives its low 6 bits
      {"PP*", std::string("A\0\0", 3)},                // "*" ends a group
      {"", ""},                                       // the end of the stream ends the data
      {"PP@@?never closed", std::string("A\0\0", 3)},  // no run past the end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode(c.text, {100}), c.bytes) << c.text;
  }
}

TEST_F(SixBitTest, ReaderAndWriterNeedTheirInitialisation) {
  Stream* s = memory("PP@@*");
  char buffer[8];
  EXPECT_EQ(FLR_S6Read(s, buffer, 3), -1);
  EXPECT_EQ(FLR_S6Close(s), -1);
  EXPECT_EQ(FLR_S6Write(s, "abc", 3), -1);
}

TEST_F(SixBitTest, FailedBlockWriteIsReported) {
  Stream* s = file("out.s6", FLR_MODE_WRITE);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(FLR_InitS6Write(), 0);
  const std::string data = textSixbitRandomBytes(3000, 3);
  plat_FailEveryNthWrite(1);
  // 3000 bytes fill the 2048-byte block: its write fails and is reported.
  EXPECT_EQ(FLR_S6Write(s, data.data(), 3000), -1);
  EXPECT_EQ(FLR_S6Close(s), -1);
  plat_FailEveryNthWrite(0);
}
