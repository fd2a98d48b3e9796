// Result codes: the table of codes and their message texts, the commands
// "GetErrorMessage" and "GetLastDDEError", and the client's request for a
// code's text cut to the size it gives.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tarvex01.h"
#include "tarvex22.h"
#include "reset_all.h"

namespace {

// Runs the lookup from result code to message text in three ways: direct calls, command strings,
// and the handler that takes a binary request block. The fixture resets the API and message state
// before each test and the API state again after it, so a test must set any last error it needs
// itself. The request helper turns a missing answer into an empty string, so the tests check the
// code apart from the text.
class ResultCodes : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    api_ResetState();
    msg_ResetState();
  }
  void TearDown() override { api_ResetState(); }
  std::string request(const std::string& text, int32_t* code) {
    // The command gets a writable, terminated copy, so the caller's string stays as it was
    // whatever parsing does to the buffer.
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    char* result = nullptr;
    *code = api_ExecuteCommandString(API_MODE_REQUEST, buf.data(), &result);
    std::string answer = result != nullptr ? result : "";
    // The answer belongs to the caller and is freed once copied. This line also runs with a null
    // pointer when a command gave no answer.
    RMM_Free(result);
    return answer;
  }
};

TEST_F(ResultCodes, EveryCodeHasItsGermanTextInTableOrder) {
  // The place in this array sets the expected id: 0 is 2817, -7 is 2822, and -13 is 2824 because
  // 2823 is skipped, up to -16 at 2852. A code put in the middle shifts the ids of those after it.
  const int32_t codes[] = {0,    -1,   -2,  -4,   -6,   -7,   -13,  -223, -224, -14,  -3,   -5,
                           -10,  -9,   -8,  -101, -102, -44,  -45,  -46,  -103, -120, -130, -160,
                           -11,  -100, -104, -221, -222, -250, -251, -252, -253, -15,  -16};
  ASSERT_EQ(std::size(codes), 35u);
  uint32_t expected = 2817;
  for (int32_t code : codes) {
    if (expected == 2823) ++expected;  // 2823 is no code's text
    EXPECT_EQ(api_ErrorMessageID(code), expected) << code;
    const char* text = api_ErrorText(code);
    ASSERT_NE(text, nullptr) << expected;
    EXPECT_GT(std::strlen(text), 3u);
    ++expected;
  }
  EXPECT_STREQ(api_ErrorText(-6), "Unbekannte DDE-Funktion.");
  EXPECT_STREQ(api_ErrorText(-5), "Falsche Anzahl von Argumenten.");
  EXPECT_STREQ(api_ErrorText(-12), "");  // message 0 has no text
  char cut[8];
  api_GetErrorText(-2, 8, cut);  // "Nicht g" + "ü" would pass the size
  EXPECT_STREQ(cut, "Nicht g");
  for (int32_t unknown : {1, -12, -99999, 2817}) EXPECT_EQ(api_ErrorMessageID(unknown), 0u) << unknown;
  // The "x" tells a buffer that was emptied from one that was left alone.
  char buf[64] = "x";
  EXPECT_EQ(api_GetErrorText(-99, sizeof buf, buf), 0);
  EXPECT_STREQ(buf, "");
  // The size counts the terminator: 8 leaves room for the seven characters "Unbekan".
  EXPECT_EQ(api_GetErrorText(-6, 8, buf), 0);
  EXPECT_EQ(std::string(buf), std::string(api_ErrorText(-6)).substr(0, 7));
}

TEST_F(ResultCodes, GetErrorMessageAndGetLastDdeError) {
  int32_t code = 1;
  EXPECT_EQ(request("GetErrorMessage(-6)", &code), api_ErrorText(-6));
  EXPECT_EQ(code, 0);
  request("GetErrorMessage()", &code);
  EXPECT_EQ(code, -5);
  request("GetErrorMessage(1,2)", &code);
  EXPECT_EQ(code, -5);
  api_SetLastDdeError(-6);
  EXPECT_EQ(request("GetLastDDEError", &code), "-6");
  EXPECT_EQ(code, 0);
  api_SetLastDdeError(0);
  EXPECT_EQ(request("[GetLastDDEError()]", &code), "0");
  request("GetLastDDEError(1)", &code);
  EXPECT_EQ(code, -5);
  // Execute mode writes nothing and succeeds.
  char text[] = "[GetErrorMessage(-6)][GetLastDDEError]";
  EXPECT_EQ(api_ExecuteCommandString(API_MODE_EXECUTE, text, nullptr), 0);
}

// The client's request block: 16-bit size first, the code at byte 45, the
// size of its text field at 47, the text from 49.
std::vector<unsigned char> resultCodesBlock(uint16_t blockSize, int16_t code, uint16_t textSize) {
  // At least 49 bytes are kept, since the code and text size are written below even when blockSize
  // ends before them. The eight or more bytes of 0xEE behind the block show a write past its end.
  std::vector<unsigned char> b(std::max<size_t>(blockSize, 49) + 8, 0xEE);
  std::fill(b.begin(), b.begin() + blockSize, 0);
  b[0] = static_cast<unsigned char>(blockSize);
  b[1] = static_cast<unsigned char>(blockSize >> 8);
  b[45] = static_cast<unsigned char>(code);
  b[46] = static_cast<unsigned char>(static_cast<uint16_t>(code) >> 8);
  b[47] = static_cast<unsigned char>(textSize);
  b[48] = static_cast<unsigned char>(textSize >> 8);
  return b;
}

TEST_F(ResultCodes, ThePlainHalfCutsTheTextToTheSizeGiven) {
  ApiPlainHandler plain = api_FindPlainHandler("GetErrorMessage");
  ASSERT_NE(plain, nullptr);
  const std::string full = api_ErrorText(-5);
  struct Case {
    uint16_t blockSize;
    uint16_t textSize;
    std::string text;
  };
  // The smaller limit wins, terminator included. A 55-byte block has 55 - 49 = 6 bytes for text,
  // so five characters fit although its field claims 500.
  const Case cases[] = {
      {600, 500, full},
      {600, 6, full.substr(0, 5)},
      {600, 1, ""},
      {55, 500, full.substr(0, 5)},  // no further than the block
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.blockSize) + "/" + std::to_string(c.textSize));
    std::vector<unsigned char> b = resultCodesBlock(c.blockSize, -5, c.textSize);
    EXPECT_EQ(plain(b.data(), 0), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 49)), c.text);
    for (size_t i = c.blockSize; i < b.size(); ++i) EXPECT_EQ(b[i], 0xEE) << i;
  }
  // Twenty bytes end before the code at 45, so the block is refused just as a null one is.
  std::vector<unsigned char> tiny = resultCodesBlock(20, -5, 10);
  EXPECT_EQ(plain(tiny.data(), 0), -4);
  EXPECT_EQ(plain(nullptr, 0), -4);
}

}  // namespace
