// DXF group-code streams: recognition of ASCII and binary files, reading
// groups and entity lists (points merged, comments dropped), the ASCII
// writer and its buffered output, and damaged input.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dxf_fixture.h"

namespace tarvex::test {
namespace {

// Holds one input at a time: data_ owns the bytes, mem_ is the memory stream over them and dxf_
// the group stream over mem_. open() fills the three and TearDown releases the streams. A test
// that opens inside a loop must first close both streams, or the earlier pair is lost when open()
// overwrites the pointers.
class DxfStreams : public ImportTest {
 protected:
  void TearDown() override {
    // The group stream goes first because it was opened on mem_. Each pointer is tested by itself:
    // efl_DxfOpenRead gives null for bytes that are not DXF, and mem_ is already open by then.
    if (dxf_ != nullptr) efl_DxfClose(dxf_);
    dxf_ = nullptr;
    if (mem_ != nullptr) FLR_Close(mem_);
    mem_ = nullptr;
    ImportTest::TearDown();
  }
  // Opens the bytes as a group stream (null when they are not DXF).
  DxfStream* open(const std::string& bytes) {
    data_ = bytes;
    EXPECT_EQ(FLR_OpenMemory(data_.data(), FLR_MODE_READ, static_cast<uint32_t>(data_.size()), &mem_), 0);
    dxf_ = efl_DxfOpenRead(mem_);
    return dxf_;
  }
  // Opens the groups behind a section head, which is read past.
  DxfStream* openAfterHead(const std::string& groups) {
    if (open(dxfText({{0, "SECTION"}, {2, "ENTITIES"}}) + groups) == nullptr) return nullptr;
    DxfGroup g{};
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(efl_DxfReadGroup(dxf_, &g), DXF_GROUP_READ);
      std::free(g.value.text);
    }
    return dxf_;
  }
  int32_t isDxf(const std::string& bytes) {
    Stream* s = nullptr;
    EXPECT_EQ(FLR_OpenMemory(bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(bytes.size()), &s), 0);
    const int32_t r = efl_IsDXFFile(s);
    FLR_Close(s);
    return r;
  }
  std::string data_;
  Stream* mem_ = nullptr;
  DxfStream* dxf_ = nullptr;
};

TEST_F(DxfStreams, RecognitionTable) {
  // The lengths are given because the sentinel ends in a zero byte that a plain C string would
  // lose: 18 letters and blanks, CR, LF and 0x1A make 21 bytes, and the zero makes 22. The body
  // after it has group code 0 as a single zero byte, then SECTION with its terminator.
  const std::string binaryHead = std::string("AutoCAD Binary DXF\r\n\x1a", 21) + std::string(1, '\0');
  std::string binaryBody;
  binaryBody.push_back('\0');
  binaryBody += std::string("SECTION", 7) + std::string(1, '\0');
  struct Case {
    const char* what;
    std::string bytes;
    int32_t expected;
  };
  // In the short files HEADER or ENTITIES after SECTION is accepted and TABLES is not; a leading
  // 999 comment is passed over, but a first code of -1 or 1501 refuses the file. The row with 220
  // letters pushes SECTION far from the start.
  const Case cases[] = {
      {"binary", binaryHead + binaryBody, 1},
      {"binary with a bad sentinel tail", std::string("AutoCAD Binary DXF\r\n\x1a\x01", 22) + binaryBody, 0},
      {"binary cut in its sentinel", std::string("AutoCAD Binary DXF\r\n", 20), 0},
      {"short ASCII by the line scan", dxfText({{0, "SECTION"}, {2, "ENTITIES"}, {0, "ENDSEC"}, {0, "EOF"}}), 1},
      {"short ASCII with comments first",
       dxfText({{999, "made by hand"}, {0, "SECTION"}, {2, "HEADER"}, {0, "ENDSEC"}}), 1},
      {"first code line -1", "-1\nX\n" + dxfText({{0, "SECTION"}, {2, "ENTITIES"}, {0, "ENDSEC"}}), 0},
      {"code over 1500", dxfText({{1501, "X"}, {0, "SECTION"}, {2, "ENTITIES"}}), 0},
      {"no section name", dxfText({{0, "SECTION"}, {2, "TABLES"}, {0, "ENDSEC"}, {0, "EOF"}}), 0},
      {"long ASCII", dxfText({{999, std::string(220, 'x')}, {0, "SECTION"}, {2, "HEADER"}}), 1},
      {"text", "hello world\n", 0},
      {"tiny", "0\n", 0},
  };
  for (const Case& k : cases) EXPECT_EQ(isDxf(k.bytes), k.expected) << k.what;
}

// Code 30 comes after 11 and 21, yet its 7 belongs to the point of code 10: a coordinate is
// matched to its point by code, not by its neighbour. Five coordinate groups thus become two list
// nodes.
TEST_F(DxfStreams, CoordinatesMergeIntoPoints) {
  ASSERT_NE(open(dxfText({{0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}, {10, "1.5"}, {20, "2.5"},
                          {11, "3"}, {21, "4"}, {30, "7"}, {0, "EOF"}})),
            nullptr);
  DxfGroup* section = efl_DxfReadEntity(dxf_);
  ASSERT_NE(section, nullptr);
  efl_DxfFreeGroups(section);
  DxfGroup* line = efl_DxfReadEntity(dxf_);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->code, 0);
  EXPECT_STREQ(line->value.text, "LINE");
  const DxfGroup* p10 = line->next;
  ASSERT_NE(p10, nullptr);
  EXPECT_EQ(p10->code, 10);
  EXPECT_EQ(p10->value.point[0], 1.5);
  EXPECT_EQ(p10->value.point[1], 2.5);
  EXPECT_EQ(p10->value.point[2], 7.0);
  const DxfGroup* p11 = p10->next;
  ASSERT_NE(p11, nullptr);
  EXPECT_EQ(p11->code, 11);
  EXPECT_EQ(p11->value.point[0], 3.0);
  EXPECT_EQ(p11->value.point[1], 4.0);
  EXPECT_EQ(p11->value.point[2], DXF_UNSET);
  EXPECT_EQ(p11->next, nullptr);
  DxfGroup* copy = efl_DxfCopyGroups(line);
  efl_DxfFreeGroups(line);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->next->value.point[2], 7.0);
  efl_DxfFreeGroups(copy);
}

// A 20 or 30 goes to the first point that still lacks that coordinate. With 10=1, 10=2, 20=3,
// 20=4, 30=5 the points become (1, 3, 5) and (2, 4, unset); filling the latest point instead would
// lose the 3.
TEST_F(DxfStreams, SeveralPointsOfOneCodeFillSuccessiveGroups) {
  ASSERT_NE(openAfterHead(dxfText({{0, "3DFACE"}, {10, "1"}, {10, "2"}, {20, "3"}, {20, "4"}, {30, "5"}})), nullptr);
  DxfGroup* face = efl_DxfReadEntity(dxf_);
  ASSERT_NE(face, nullptr);
  const DxfGroup* a = face->next;
  ASSERT_NE(a, nullptr);
  const DxfGroup* b = a->next;
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->value.point[0], 1.0);
  EXPECT_EQ(a->value.point[1], 3.0);
  EXPECT_EQ(a->value.point[2], 5.0);
  EXPECT_EQ(b->value.point[0], 2.0);
  EXPECT_EQ(b->value.point[1], 4.0);
  EXPECT_EQ(b->value.point[2], DXF_UNSET);
  efl_DxfFreeGroups(face);
}

TEST_F(DxfStreams, ExtrusionAndExtendedDataPointsMerge) {
  ASSERT_NE(openAfterHead(dxfText({{0, "CIRCLE"}, {210, "0"}, {220, "0"}, {230, "-1"}, {1010, "1"}, {1020, "2"},
                          {1030, "3"}})),
            nullptr);
  DxfGroup* e = efl_DxfReadEntity(dxf_);
  ASSERT_NE(e, nullptr);
  ASSERT_NE(e->next, nullptr);
  EXPECT_EQ(e->next->code, 210);
  EXPECT_EQ(e->next->value.point[2], -1.0);
  ASSERT_NE(e->next->next, nullptr);
  EXPECT_EQ(e->next->next->code, 1010);
  EXPECT_EQ(e->next->next->value.point[2], 3.0);
  DxfGroup* copy = efl_DxfCopyGroups(e);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->next->value.point[0], 0.0);
  EXPECT_EQ(copy->next->value.point[1], 0.0);
  EXPECT_EQ(copy->next->value.point[2], -1.0);
  efl_DxfFreeGroups(copy);
  efl_DxfFreeGroups(e);
}

TEST_F(DxfStreams, CommentsNeverReachAList) {
  ASSERT_NE(openAfterHead(dxfText({{999, "first"}, {0, "LINE"}, {999, "inside"}, {8, "0"}, {999, "last"}})), nullptr);
  DxfGroup* e = efl_DxfReadEntity(dxf_);
  ASSERT_NE(e, nullptr);
  int n = 0;
  for (const DxfGroup* g = e; g != nullptr; g = g->next, ++n) EXPECT_NE(g->code, 999);
  EXPECT_EQ(n, 2);
  efl_DxfFreeGroups(e);
}

TEST_F(DxfStreams, CaretsReadAndWriteBack) {
  ASSERT_NE(openAfterHead(dxfText({{1, "A^ B^JC"}, {0, "X"}})), nullptr);
  DxfGroup g{};
  ASSERT_EQ(efl_DxfReadGroup(dxf_, &g), DXF_GROUP_READ);
  ASSERT_NE(g.value.text, nullptr);
  // A caret followed by a blank stands for the caret itself, and a caret with a letter for a
  // control character: ^J is 0x4A less 0x40, that is 0x0A, the line feed. Writing the same group
  // must give the escaped form again.
  EXPECT_EQ(std::string(g.value.text), "A^B\nC");
  Stream* out = openWrite("caret.dxf");
  DxfStream* w = efl_DxfOpenWrite(out, 4);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(efl_DxfWriteGroup(w, &g), 0);
  EXPECT_EQ(efl_DxfFlush(w), 0);
  efl_DxfClose(w);
  FLR_Close(out);
  std::free(g.value.text);
  EXPECT_EQ(readFile(dir_ / "caret.dxf"), "  1\r\nA^ B^JC\r\n");
}

TEST_F(DxfStreams, CaretAtTheEndDropsTheGroup) {
  ASSERT_NE(openAfterHead(dxfText({{1, "bad^"}, {8, "next"}})), nullptr);
  DxfGroup g{};
  // The escape has no second character, so the group is passed over without an error: this first
  // read already delivers code 8.
  ASSERT_EQ(efl_DxfReadGroup(dxf_, &g), DXF_GROUP_READ);
  EXPECT_EQ(g.code, 8);
  std::free(g.value.text);
}

TEST_F(DxfStreams, HexBytesTable) {
  struct Case {
    const char* line;
    int32_t result;
    std::string bytes;
  };
  // Digits go in pairs, so 0A1 gives the one byte 0A and its odd last digit is dropped. An empty
  // line is a value of length 0, whereas lower-case digits and the letter G count as damage.
  const Case cases[] = {
      {"0A1B", DXF_GROUP_READ, std::string("\x0A\x1B", 2)},
      {"0A1", DXF_GROUP_READ, std::string("\x0A", 1)},
      {"", DXF_GROUP_READ, ""},
      {"0a1b", DXF_DAMAGED, ""},
      {"0G", DXF_DAMAGED, ""},
  };
  for (const Case& k : cases) {
    if (dxf_ != nullptr) efl_DxfClose(dxf_);
    if (mem_ != nullptr) FLR_Close(mem_);
    dxf_ = nullptr;
    mem_ = nullptr;
    ASSERT_NE(open(dxfText({{999, "x"}, {0, "SECTION"}, {2, "HEADER"}, {1004, k.line}})), nullptr);
    DxfGroup g{};
    // Three groups come before the value, since efl_DxfReadGroup hands out the 999 comment that
    // efl_DxfReadEntity drops.
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(efl_DxfReadGroup(dxf_, &g), DXF_GROUP_READ);
      std::free(g.value.text);
    }
    // The text pointer of the last group has just been freed. Clearing g keeps the free at the end
    // of the loop from taking that old pointer again should a damaged read store nothing.
    std::memset(&g, 0, sizeof g);
    EXPECT_EQ(efl_DxfReadGroup(dxf_, &g), k.result) << k.line;
    if (k.result == DXF_GROUP_READ) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(g.value.data.bytes), g.value.data.length), k.bytes) << k.line;
    }
    std::free(g.value.data.bytes);
  }
}

TEST_F(DxfStreams, ValuesAndDamageTable) {
  struct Case {
    int code;
    const char* line;
    int32_t result;
  };
  // Damage depends on the code: a line without a number is refused for 40 and 70 but accepted for
  // 90.
  const Case cases[] = {
      {40, "2.5", DXF_GROUP_READ}, {40, "abc", DXF_DAMAGED}, {70, "12", DXF_GROUP_READ},
      {70, "x", DXF_DAMAGED},      {90, "junk", DXF_GROUP_READ}, {330, "1F", DXF_GROUP_READ},
      {10, "nan", DXF_GROUP_READ},  {10, "1e308", DXF_GROUP_READ},
  };
  for (const Case& k : cases) {
    if (dxf_ != nullptr) efl_DxfClose(dxf_);
    if (mem_ != nullptr) FLR_Close(mem_);
    dxf_ = nullptr;
    mem_ = nullptr;
    ASSERT_NE(open(dxfText({{0, "SECTION"}, {2, "ENTITIES"}, {k.code, k.line}})), nullptr);
    DxfGroup g{};
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(efl_DxfReadGroup(dxf_, &g), DXF_GROUP_READ);
      std::free(g.value.text);
    }
    std::memset(&g, 0, sizeof g);
    EXPECT_EQ(efl_DxfReadGroup(dxf_, &g), k.result) << k.code << " " << k.line;
    if (efl_DxfClass(g.code) == 0) std::free(g.value.text);
    EXPECT_EQ(efl_DxfReadGroup(dxf_, &g), DXF_END);
  }
}

// Numbers are read as the C library reads them, whatever their form: blanks
// and signs before them, hexadecimal, values out of range and below the
// smallest normal, and text after them; integers cut to 16 bits. Group
// codes with blanks and a sign before them are read too.
TEST_F(DxfStreams, NumbersReadAsTheCLibraryReadsThem) {
  auto close = [this] {
    if (dxf_ != nullptr) efl_DxfClose(dxf_);
    if (mem_ != nullptr) FLR_Close(mem_);
    dxf_ = nullptr;
    mem_ = nullptr;
  };
  const char* reals[] = {" 2.5", "+3.25", "-.5", "1e3", "\t7", "0x10", "-0x1p3", "1.5e-320", "1e400", "-1e400",
                         "12abc", "-0", "+-1", ".", "+", "inf", "-nan", " \v4", "0.1", "123456789.123456789"};
  for (const char* line : reals) {
    ASSERT_NE(openAfterHead(dxfText({{40, line}})), nullptr);
    DxfGroup g{};
    char* end = nullptr;
    const double want = std::strtod(line, &end);
    // strtod leaves end at the start of the line when it finds no number, as for +-1, a lone point
    // or a lone plus; the reader must call exactly those lines damaged. In 12abc it stops after
    // 12, which counts as a number.
    if (end == line) {
      EXPECT_EQ(efl_DxfReadGroup(dxf_, &g), DXF_DAMAGED) << line;
    } else {
      ASSERT_EQ(efl_DxfReadGroup(dxf_, &g), DXF_GROUP_READ) << line;
      if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(g.value.point[0])) << line;
      } else {
        // Bits are compared because == takes -0 and 0 as equal and would let a lost sign pass. NaN
        // is handled apart, as its bits may differ between two correct readers.
        EXPECT_EQ(std::memcmp(&g.value.point[0], &want, sizeof want), 0) << line << " " << g.value.point[0];
      }
    }
    close();
  }
  const char* integers[] = {" 42", "+7", "-3", "0x10", "99999999999999999999", "-32769", "\t12", "+-1", "5x"};
  for (const char* line : integers) {
    ASSERT_NE(openAfterHead(dxfText({{70, line}})), nullptr);
    DxfGroup g{};
    char* end = nullptr;
    // Base 10 makes 0x10 read as 0, stopping at the x. The long row of nines saturates at the
    // largest long long, whose low 16 bits are all ones, so the expected integer is -1; -32769
    // wraps to 32767.
    const long long want = std::strtoll(line, &end, 10);
    if (end == line) {
      EXPECT_EQ(efl_DxfReadGroup(dxf_, &g), DXF_DAMAGED) << line;
    } else {
      ASSERT_EQ(efl_DxfReadGroup(dxf_, &g), DXF_GROUP_READ) << line;
      EXPECT_EQ(g.value.integer, static_cast<int16_t>(want)) << line;
    }
    close();
  }
  ASSERT_NE(openAfterHead("  +40\n1.25\n"), nullptr);
  DxfGroup g{};
  ASSERT_EQ(efl_DxfReadGroup(dxf_, &g), DXF_GROUP_READ);
  EXPECT_EQ(g.code, 40);
  EXPECT_EQ(g.value.point[0], 1.25);
}

// Plain decimals of every length of fraction, of mantissas about 2^53 and
// past it, and with leading zeros, read as strtod reads them, bit for bit.
TEST_F(DxfStreams, PlainDecimalsReadAsStrtodReadsThem) {
  // 9007199254740992 is 2^53, up to which every whole number has its own double; 9007199254740993
  // lies halfway between two doubles and has to round to the even one, back to 2^53.
  std::vector<std::string> lines = {"0", "-0", "-0.0", "0.", "-.0", "1.", "9007199254740992", "9007199254740993",
                                    "-9007199254740993.5", "900719925474099.25", "0.1", "0.3", "4.35", "2.675",
                                    "1.0000000000000002", "0.30000000000000004", "123456789012345678",
                                    "1234567890123456789", "00000000000000000000000012.5", "0.0000000000000000000001",
                                    "0.00000000000000000000001", "1.2345678901234567890123", "  -7.25", "\t8.125"};
  // Every length of fraction from 0 to 25 digits, of a few digit patterns.
  const char* digits[] = {"1234567890123456789012345", "9999999999999999999999999", "0000000000000000000000001",
                          "7036874417766470368744177"};
  for (const char* d : digits) {
    for (size_t whole = 0; whole <= 17; whole += 4) {
      // Each pattern has 25 digits, so whole + fraction must not pass 25. The five lengths of the
      // whole part give 26 + 22 + 18 + 14 + 10 = 90 splits; without the lone point 89 remain, each
      // with a negative twin, so the four patterns add 712 lines.
      for (size_t fraction = 0; fraction <= 25 && whole + fraction <= 25; ++fraction) {
        std::string v = std::string(d, whole) + "." + std::string(d + whole, fraction);
        if (v == ".") continue;
        lines.push_back(v);
        lines.push_back("-" + v);
      }
    }
  }
  DxfGroups groups;
  for (const std::string& v : lines) groups.push_back({40, v});
  ASSERT_NE(openAfterHead(dxfText(groups)), nullptr);
  for (const std::string& v : lines) {
    DxfGroup g{};
    ASSERT_EQ(efl_DxfReadGroup(dxf_, &g), DXF_GROUP_READ) << v;
    const double want = std::strtod(v.c_str(), nullptr);
    EXPECT_EQ(std::memcmp(&g.value.point[0], &want, sizeof want), 0) << v << " " << g.value.point[0];
  }
}

// Entity lists from a file of several buffers' length whose lines end in
// each of the four ways (CR LF, LF, LF CR, CR) and are of every short
// length, so that lines and their ends fall across each refill: every point
// comes out whole, and the texts and integers as written.
TEST_F(DxfStreams, ListsAcrossBufferRefills) {
  const char* ends[] = {"\r\n", "\n", "\n\r", "\r"};
  std::string text;
  // Counts line ends, two per group, so code lines end in CR LF or LF CR and value lines in LF or
  // CR. This matters for the empty texts: CR LF then LF, or LF CR then CR, still split into two
  // ends, whereas a lone CR before an empty line ended by LF would look like one CR LF.
  int k = 0;
  auto group = [&](int code, const std::string& value) {
    char c[16];
    std::snprintf(c, sizeof c, "%3d", code);
    text += c;
    text += ends[k++ % 4];
    text += value;
    text += ends[k++ % 4];
  };
  group(0, "SECTION");
  group(2, "ENTITIES");
  constexpr int kCount = 6000;
  // The remainders vary the line lengths independently of each other. Entity 100, for example, has
  // a layer of 9 letters, colour 100, the point (100.55, -3.25) and the second point (300, 0.5).
  for (int i = 0; i < kCount; ++i) {
    group(0, "LINE");
    group(8, std::string(static_cast<size_t>(i % 13), 'L'));
    group(62, std::to_string(i % 250));
    group(10, std::to_string(i) + "." + std::string(static_cast<size_t>(i % 7), '5'));
    group(20, "-" + std::to_string(i % 97) + ".25");
    group(11, std::to_string(i * 3));
    group(21, std::string(static_cast<size_t>(i % 5), ' ') + "0.5");
  }
  group(0, "ENDSEC");
  group(0, "EOF");
  // A text that fits in one buffer would pass without a single refill, so its length is checked
  // first.
  ASSERT_GT(text.size(), size_t{3} * 16384);
  ASSERT_NE(open(text), nullptr);
  DxfGroup* head = efl_DxfReadEntity(dxf_);
  ASSERT_NE(head, nullptr);
  EXPECT_STREQ(head->value.text, "SECTION");
  efl_DxfFreeGroups(head);
  for (int i = 0; i < kCount; ++i) {
    DxfGroup* list = efl_DxfReadEntity(dxf_);
    ASSERT_NE(list, nullptr) << i;
    const DxfGroup* g = list;
    ASSERT_EQ(g->code, 0);
    EXPECT_STREQ(g->value.text, "LINE");
    g = g->next;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->code, 8);
    EXPECT_EQ(std::string(g->value.text), std::string(static_cast<size_t>(i % 13), 'L')) << i;
    g = g->next;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->code, 62);
    EXPECT_EQ(g->value.integer, i % 250);
    g = g->next;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->code, 10);
    const std::string x = std::to_string(i) + "." + std::string(static_cast<size_t>(i % 7), '5');
    // The expected x is parsed from the same text, since a value such as 100.55 has no exact
    // double; y ends in .25, which is exact, and can be worked out.
    EXPECT_EQ(g->value.point[0], std::strtod(x.c_str(), nullptr)) << i;
    EXPECT_EQ(g->value.point[1], -(i % 97) - 0.25) << i;
    EXPECT_EQ(g->value.point[2], DXF_UNSET);
    g = g->next;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->code, 11);
    EXPECT_EQ(g->value.point[0], i * 3.0);
    EXPECT_EQ(g->value.point[1], 0.5);
    EXPECT_EQ(g->next, nullptr);
    efl_DxfFreeGroups(list);
  }
  DxfGroup* end = efl_DxfReadEntity(dxf_);
  ASSERT_NE(end, nullptr);
  EXPECT_STREQ(end->value.text, "ENDSEC");
  efl_DxfFreeGroups(end);
}

// The line has 301 characters, of which 299 are kept. The rest must be skipped up to the line end:
// if it were left, it would be taken for the next code line and the group 8 would not follow.
TEST_F(DxfStreams, LongLinesAreCutAt299) {
  ASSERT_NE(open(dxfText({{0, "SECTION"}, {2, "HEADER"}, {1, std::string(300, 'y') + "z"}, {8, "after"}})),
            nullptr);
  DxfGroup g{};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(efl_DxfReadGroup(dxf_, &g), DXF_GROUP_READ);
    std::free(g.value.text);
  }
  ASSERT_EQ(efl_DxfReadGroup(dxf_, &g), DXF_GROUP_READ);
  EXPECT_EQ(std::string(g.value.text), std::string(299, 'y'));
  std::free(g.value.text);
  ASSERT_EQ(efl_DxfReadGroup(dxf_, &g), DXF_GROUP_READ);
  EXPECT_EQ(g.code, 8);
  EXPECT_STREQ(g.value.text, "after");
  std::free(g.value.text);
}

TEST_F(DxfStreams, BinaryGroupsAndAValueCutByTheEnd) {
  std::string b = binaryHeader();
  b += binGroup(0, std::string("SECTION"));
  b += binGroup(2, std::string("ENTITIES"));
  b += binGroup(0, std::string("LINE"));
  b += binGroupReal(10, 1.25);
  b += binGroupReal(20, -2.5);
  b += binGroupInt(62, 3);
  b += binGroup(1000, std::string("xdata"));
  b += binGroupReal(11, 4.0).substr(0, 5);  // the real is cut by the end of the file
  ASSERT_NE(open(b), nullptr);
  DxfGroup g{};
  // Read group by group, 10 and 20 stay separate and the 20 has its number in point[0]; joining
  // them is the work of efl_DxfReadEntity.
  const int expectedCodes[] = {0, 2, 0, 10, 20, 62, 1000};
  for (int code : expectedCodes) {
    ASSERT_EQ(efl_DxfReadGroup(dxf_, &g), DXF_GROUP_READ) << code;
    EXPECT_EQ(g.code, code);
    if (code == 20) {
      EXPECT_EQ(g.value.point[0], -2.5);
    }
    if (code == 62) {
      EXPECT_EQ(g.value.integer, 3);
    }
    if (code == 1000) {
      EXPECT_STREQ(g.value.text, "xdata");
    }
    if (efl_DxfClass(code) == 0) std::free(g.value.text);
  }
  EXPECT_EQ(efl_DxfReadGroup(dxf_, &g), DXF_DAMAGED);
  EXPECT_EQ(efl_DxfReadGroup(dxf_, &g), DXF_END);
}

TEST_F(DxfStreams, WriterFormatsTable) {
  struct Case {
    int code;
    double real;
    int32_t integer;
    const char* text;
    std::string expected;
  };
  // With one decimal, 0.96 becomes 1.0, and -2.25, an exact half, goes away from zero to -2.3,
  // where rounding to even would give -2.2. The 42 of code 70 is padded to six places, and the
  // tab, 0x09, becomes a caret and I, 0x49.
  const Case cases[] = {
      {0, 0, 0, "LINE", "  0\r\nLINE\r\n"},
      {10, 0.96, 0, nullptr, " 10\r\n1.0\r\n"},
      {40, -2.25, 0, nullptr, " 40\r\n-2.3\r\n"},
      {70, 0, 42, nullptr, " 70\r\n    42\r\n"},
      {1071, 0, 123456789, nullptr, "1071\r\n123456789\r\n"},
      {1, 0, 0, "a\tb", "  1\r\na^Ib\r\n"},
  };
  for (const Case& k : cases) {
    Stream* out = openWrite("fmt.dxf");
    DxfStream* w = efl_DxfOpenWrite(out, 1);
    DxfGroup* g = efl_DxfNewGroup(k.code);
    ASSERT_NE(g, nullptr);
    // The class of a code tells which member of the value is in use: 0 is text, 1 to 5 a real in
    // point[0], above that an integer.
    if (efl_DxfClass(k.code) == 0) {
      g->value.text = static_cast<char*>(std::malloc(std::strlen(k.text) + 1));
      std::strcpy(g->value.text, k.text);
    } else if (efl_DxfClass(k.code) <= 5) {
      g->value.point[0] = k.real;
    } else {
      g->value.integer = k.integer;
    }
    EXPECT_EQ(efl_DxfWriteGroup(w, g), 0);
    EXPECT_EQ(efl_DxfFlush(w), 0);
    efl_DxfClose(w);
    efl_DxfFreeGroups(g);
    FLR_Close(out);
    EXPECT_EQ(readFile(dir_ / "fmt.dxf"), k.expected) << k.code;
  }
}

TEST_F(DxfStreams, ShortWriteAtTheFinalFlushIsReported) {
  Stream* out = openWrite("fail.dxf");
  DxfStream* w = efl_DxfOpenWrite(out, 4);
  DxfGroup* g = efl_DxfNewGroup(70);
  g->value.integer = 1;
  EXPECT_EQ(efl_DxfWriteGroup(w, g), 0);
  // The group is already in the buffer by now, so the failure can first show at the flush. The
  // setting is not tied to this stream, so it is turned back to 0 below, and the checks up to
  // there are EXPECTs, which do not leave the test early.
  plat_FailEveryNthWrite(1);
  EXPECT_EQ(efl_DxfFlush(w), 1);
  EXPECT_EQ(efl_DxfWriteGroup(w, g), 1) << "a failed stream takes no more groups";
  plat_FailEveryNthWrite(0);
  efl_DxfFreeGroups(g);
  efl_DxfClose(w);
  FLR_Close(out);
}

TEST_F(DxfStreams, ShortWriteWhenTheBufferFillsIsReported) {
  Stream* out = openWrite("fail2.dxf");
  DxfStream* w = efl_DxfOpenWrite(out, 4);
  DxfGroup* g = efl_DxfNewGroup(40);
  g->value.point[0] = 1.0;
  plat_FailEveryNthWrite(1);
  int32_t result = 0;
  // The failure appears when a full buffer is written out, at some group in the middle. The limit
  // of 10000 ends the loop if it is never reported; result is then still 0 and fails the check.
  for (int i = 0; i < 10000 && result == 0; ++i) result = efl_DxfWriteGroup(w, g);
  plat_FailEveryNthWrite(0);
  EXPECT_EQ(result, 1);
  efl_DxfFreeGroups(g);
  efl_DxfClose(w);
  FLR_Close(out);
}

TEST_F(DxfStreams, ReadingAWriteStreamFails) {
  Stream* out = openWrite("w.dxf");
  DxfStream* w = efl_DxfOpenWrite(out, 4);
  DxfGroup g{};
  EXPECT_EQ(efl_DxfReadGroup(w, &g), DXF_DAMAGED);
  efl_DxfClose(w);
  FLR_Close(out);
}

}  // namespace
}  // namespace tarvex::test
