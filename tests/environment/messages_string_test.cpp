// String functions that step by whole UTF-8 characters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tarvex22.h"

TEST(MessageStrings, StrchrAndStrrchrFindSingleByteCharactersOnly) {
  const char* text = "a/bä/c";
  EXPECT_EQ(MSG_strchr(text, '/'), text + 1);
  EXPECT_EQ(MSG_strrchr(text, '/'), text + 5);
  EXPECT_EQ(MSG_strchr(text, 'x'), nullptr);
  EXPECT_EQ(MSG_strchr(text, 0), nullptr);  // the terminator never matches
  EXPECT_EQ(MSG_strchr("", 'a'), nullptr);
  EXPECT_EQ(MSG_strchr(nullptr, 'a'), nullptr);
  // 0xA4 is only the second byte of "ä": it is never found.
  EXPECT_EQ(MSG_strchr(text, static_cast<char>(0xA4)), nullptr);
  EXPECT_EQ(MSG_strrchr(text, static_cast<char>(0xA4)), nullptr);
  EXPECT_EQ(MSG_strrchr("ää", static_cast<char>(0xA4)), nullptr);
  // A stray byte that is no lead byte is its own character.
  const char stray[] = {'a', static_cast<char>(0xA4), 'b', 0};
  EXPECT_EQ(MSG_strchr(stray, static_cast<char>(0xA4)), stray + 1);
}

TEST(MessageStrings, Strstr) {
  const char* text = "Größe und Grenze";
  EXPECT_EQ(MSG_strstr(text, "Gr"), text);
  EXPECT_EQ(MSG_strstr(text, "Gre"), text + std::strlen("Größe und "));
  EXPECT_EQ(MSG_strstr(text, ""), text);
  EXPECT_EQ(MSG_strstr("ab", "abc"), nullptr);  // pattern longer than the text
  EXPECT_EQ(MSG_strstr(text, "xyz"), nullptr);
  // The pattern "\xB6" (second byte of "ö") never matches inside a character.
  EXPECT_EQ(MSG_strstr(text, "\xB6"), nullptr);
}

TEST(MessageStrings, StrrevKeepsMultiByteCharactersInOrder) {
  char text[] = "abäc€d";
  EXPECT_EQ(MSG_strrev(text), 0);
  EXPECT_STREQ(text, "d€cäba");
  char empty[] = "";
  EXPECT_EQ(MSG_strrev(empty), 0);
  EXPECT_EQ(MSG_strrev(nullptr), 0);
  const char brokenSrc[] = {'a', static_cast<char>(0xA4), static_cast<char>(0xC3), 0};
  char broken[sizeof brokenSrc];
  std::memcpy(broken, brokenSrc, sizeof brokenSrc);
  EXPECT_EQ(MSG_strrev(broken), 0);
  const char expected[] = {static_cast<char>(0xC3), static_cast<char>(0xA4), 'a', 0};
  EXPECT_STREQ(broken, expected);
}

TEST(MessageStrings, StrtokSplitsAtWholeCharacters) {
  char text[] = ",eins,,zwei§drei,";
  EXPECT_STREQ(MSG_strtok(text, ",§"), "eins");
  EXPECT_STREQ(MSG_strtok(nullptr, ",§"), "zwei");
  EXPECT_STREQ(MSG_strtok(nullptr, ",§"), "drei");
  EXPECT_EQ(MSG_strtok(nullptr, ",§"), nullptr);
  EXPECT_EQ(MSG_strtok(nullptr, ",§"), nullptr);
  // "\xA7" alone (second byte of "§") is not the character "§".
  char other[] = "a§b";
  EXPECT_STREQ(MSG_strtok(other, "\xA7"), "a§b");
  EXPECT_EQ(MSG_strtok(nullptr, "\xA7"), nullptr);
  // An empty delimiter set has no delimiters; a null set clears the state.
  char whole[] = "a,b";
  EXPECT_STREQ(MSG_strtok(whole, ""), "a,b");
  char again[] = "x y";
  EXPECT_STREQ(MSG_strtok(again, " "), "x");
  EXPECT_EQ(MSG_strtok(nullptr, nullptr), nullptr);
  EXPECT_EQ(MSG_strtok(nullptr, " "), nullptr);
  char empty[] = "";
  EXPECT_EQ(MSG_strtok(empty, ","), empty);
}
