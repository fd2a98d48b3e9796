// Filling message texts: wsprintf-style placeholders with pointer-width
// arguments, flags, width and precision, bounded output, null texts and
// missing arguments.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tarvex22.h"

namespace {

std::string fmt(const char* f, const std::vector<intptr_t>& args, size_t size = 256) {
  char buf[1024];
  int n = msg_FormatText(buf, size, f, args.data(), static_cast<int>(args.size()));
  EXPECT_EQ(static_cast<size_t>(n), std::string(buf).size());
  return buf;
}

intptr_t s(const char* text) { return reinterpret_cast<intptr_t>(text); }

}  // namespace

TEST(MessageFormat, PlaceholdersAsWsprintfKnowsThem) {
  struct Case {
    const char* format;
    std::vector<intptr_t> args;
    const char* expected;
  } cases[] = {
      {"Routine %u", {-1}, "Routine 4294967295"},
      {"Error %d", {-508}, "Error -508"},
      {"%ld und %lu", {-2147483647 - 1, 4294967295u}, "-2147483648 und 4294967295"},
      {"%i", {42}, "42"},
      {"%x %X %#x %#X %08lx", {255, 255, 255, 0, 0xBEEF}, "ff FF 0xff 0 0000beef"},
      {"[%5d|%-5d|%05d|%.3d]", {42, 42, -42, 7}, "[   42|42   |-0042|007]"},
      {"[%s|%10s|%-6s|%.3s]", {s("abc"), s("rechts"), s("li"), s("Abbruch")}, "[abc|    rechts|li    |Abb]"},
      {"%c%c", {'O', 'K'}, "OK"},
      {"100%% fertig", {}, "100% fertig"},
      {"%s: Fehler", {s(nullptr)}, ": Fehler"},
      {"%s %d %s", {s("eins")}, "eins 0 "},           // missing arguments count as 0
      {"Seite %s von %s", {s("2"), s("9"), s("x")}, "Seite 2 von 9"},
      {"%.5s|", {s("Größe")}, "Grö|"},               // precision never splits a character
      {"Ende %", {}, "Ende %"},
      {"%q", {}, "q"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fmt(c.format, c.args), c.expected) << c.format;
  }
  // A huge width is bounded and the output stays within the buffer.
  std::string wide = fmt("%2147483647d|", {1}, 1024);
  EXPECT_EQ(wide.size(), 1023u);
}

TEST(MessageFormat, PointerPlaceholderTakesTheFullWidth) {
  int x = 0;
  std::string out = fmt("%p", {reinterpret_cast<intptr_t>(&x)});
  EXPECT_EQ(out.size(), 2 * sizeof(void*));
  EXPECT_EQ(std::stoull(out, nullptr, 16), reinterpret_cast<uintptr_t>(&x));
}

TEST(MessageFormat, OutputIsBoundedByTheBuffer) {
  EXPECT_EQ(fmt("%s", {s("abcdefghij")}, 5), "abcd");
  EXPECT_EQ(fmt("abc%d", {123456}, 6), "abc12");
  EXPECT_EQ(fmt("xyzää", {}, 5), "xyz");  // "ä" at offsets 3-4 does not fit whole
  EXPECT_EQ(fmt("%s", {s("x")}, 1), "");
  char untouched = 'u';
  EXPECT_EQ(msg_FormatText(&untouched, 0, "abc", nullptr, 0), 0);
  EXPECT_EQ(untouched, 'u');
  char buf[8];
  EXPECT_EQ(msg_FormatText(buf, sizeof buf, nullptr, nullptr, 0), 0);
  EXPECT_STREQ(buf, "");
  // No arguments array at all: placeholders read nothing.
  EXPECT_EQ(msg_FormatText(buf, sizeof buf, "%s%d", nullptr, 2), 1);
  EXPECT_STREQ(buf, "0");
}
