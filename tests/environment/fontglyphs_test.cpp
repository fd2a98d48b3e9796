// Glyphs of font files through the library's front: FNT_EnumGlyphs finds a
// file missing from the given folder in the font search path, and
// FNT_GetGlyphOutline copies the first glyph of one character. The two
// callbacks of the directory listings: FNT_AddFile hands a file to the
// driver that recognises it, FNT_findFileCb finds a file by name.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tarvex02.h"
#include "tarvex22.h"
#include "tarvex_test.h"

namespace {

// 'A' has five points that BREAK divides into a line of three and a line of two; 'B' is a single
// line of four. The counts 5 and 4, and the line lengths 3 and 2, checked below follow from this
// text, so an edit here must be carried into both tests.
const char kFontglyphsStd[] =
    "DEFINE_FONT 'Std' 3 10 8\n"
    "CHAR_LAYOUT 1 2 3\n"
    "'A' 0,0 4,10 8,0 BREAK 2,5 6,5 9\n"
    "'B' 0,0 0,10 5,10 5,0 7\n";

// Two parallel lists: codes[i] and counts[i] come from the same call of record.
struct Codes {
  std::vector<uint16_t> codes;
  std::vector<int32_t> counts;
};

// Glyph callback for FNT_EnumGlyphs. The context must point to a Codes; only the character code
// and the point count are kept. With its result of 0 the enumeration goes on from 'A' to 'B'.
int32_t record(void* context, int32_t, uint16_t code, const int32_t*, int32_t n, const int32_t*,
               int32_t) {
  auto* c = static_cast<Codes*>(context);
  c->codes.push_back(code);
  c->counts.push_back(n);
  return 0;
}

TEST(FontGlyphs, EnumerationLooksInTheSearchPath) {
  // The font is written to one folder while the file specs name the other, so a successful
  // enumeration can only come from the search path.
  tarvex::test::TempDir fonts("fontglyphs"), elsewhere("fontglyphs");
  ASSERT_TRUE(tarvex::test::writeFile(fonts / "std.mac", kFontglyphsStd));
  auto* prefs = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  ASSERT_NE(prefs, nullptr);
  // The defaults are changed in place through the pointer, which is how the library sees the new
  // path. This copy puts them back at the end, so that later tests do not search a folder that is
  // gone.
  const SystemPrefs saved = *prefs;
  std::snprintf(prefs->fontSearchPath, sizeof prefs->fontSearchPath, "%s", fonts.path().c_str());
  FileSpec spec{};
  ASSERT_EQ(flr_PathToFileSpec((elsewhere / "std.mac").c_str(), &spec), 0);
  Codes got;
  EXPECT_EQ(FNT_EnumGlyphs(&spec, 'A', 'Z', record, &got), 0);
  // Of the 26 codes asked for, the two that the font defines are reported, in ascending order.
  EXPECT_EQ(got.codes, (std::vector<uint16_t>{'A', 'B'}));
  EXPECT_EQ(got.counts, (std::vector<int32_t>{5, 4}));
  FileSpec missing{};
  ASSERT_EQ(flr_PathToFileSpec((elsewhere / "none.mac").c_str(), &missing), 0);
  EXPECT_EQ(FNT_EnumGlyphs(&missing, 0, 255, record, &got), -1);
  // This file does exist in the folder named, so the -1 below comes from its contents and not from
  // a failed search.
  ASSERT_TRUE(tarvex::test::writeFile(elsewhere / "junk.bin", "no font at all"));
  FileSpec junk{};
  ASSERT_EQ(flr_PathToFileSpec((elsewhere / "junk.bin").c_str(), &junk), 0);
  EXPECT_EQ(FNT_EnumGlyphs(&junk, 0, 255, record, &got), -1);
  *prefs = saved;
}

TEST(FontGlyphs, OutlineOfOneCharacter) {
  tarvex::test::TempDir dir("fontglyphs");
  ASSERT_TRUE(tarvex::test::writeFile(dir / "std.mac", kFontglyphsStd));
  // Each point takes two values, x then y, hence twice the maximum number of points.
  std::vector<int32_t> points(2 * FNT_GLYPH_MAX_POINTS);
  std::vector<uint16_t> lengths(FNT_GLYPH_MAX_LINES);
  uint16_t n = 0, lines = 0;
  ASSERT_EQ(FNT_GetGlyphOutline((dir / "std.mac").c_str(), 'A', points.data(), &n, lengths.data(),
                                &lines),
            0);
  // The count runs over both lines: 3 + 2 = 5. The lengths array tells where one line ends and the
  // next begins in the shared point array.
  EXPECT_EQ(n, 5);
  ASSERT_EQ(lines, 2);
  EXPECT_EQ(lengths[0], 3);
  EXPECT_EQ(lengths[1], 2);
  // 1/4096 font units: the apex (4, 10) stands 10 units above (0, 0).
  EXPECT_EQ(points[2] - points[0], 4 * 4096);
  // The y axis is turned over in the result: going up 10 units in the font lowers y by 10 * 4096 =
  // 40960.
  EXPECT_EQ(points[3] - points[1], -10 * 4096);
  // The font has no 'Q'. The call fails and also sets n, still 5 from the call before, back to 0.
  EXPECT_EQ(FNT_GetGlyphOutline((dir / "std.mac").c_str(), 'Q', points.data(), &n, lengths.data(),
                                &lines),
            -1);
  EXPECT_EQ(n, 0);
}

// A driver of the ME10 kind that takes files beginning with "FAKE" and
// keeps the names it is given.
struct FakeFiles {
  // Creating the pool is expected to raise this once, which shows that the hooked driver was used.
  int creates = 0;
  std::vector<std::string> added;
};
// The driver's functions are lambdas without captures, as plain function pointers require, so what
// they record has to live in a global.
FakeFiles g_files;
// Only the address matters: it gives the driver a non-null instance to return.
int g_instance;

// The entries are matched by position, so their order must follow the members of FontDriver.
const FontDriver kFakeMe10 = {
    FNT_TYPE_ME10,
    [](FontPool*) -> void* {
      ++g_files.creates;
      return &g_instance;
    },
    [](void*) {},
    [](Stream* stream) -> int32_t {
      // A file shorter than four bytes fails the length check and is refused before its contents
      // are compared.
      char head[4] = {};
      return FLR_Read(stream, head, 4) == 4 && std::memcmp(head, "FAKE", 4) == 0 ? 1 : 0;
    },
    [](void*, const FileSpec* spec) -> int32_t {
      g_files.added.emplace_back(spec->name);
      return 0;
    },
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
};

TEST(FontGlyphs, ThePathScanHandsEachFileToItsDriver) {
  tarvex::test::TempDir fonts("fontscan"), elsewhere("fontscan"), db("fontscan");
  ASSERT_TRUE(tarvex::test::writeFile(fonts / "a.fnt", "FAKE font a"));
  ASSERT_TRUE(tarvex::test::writeFile(fonts / "notes.txt", "no font at all"));
  ASSERT_TRUE(tarvex::test::writeFile(elsewhere / "b.fnt", "FAKE font b"));
  ASSERT_TRUE(tarvex::test::writeFile(elsewhere / "c.txt", "no font either"));
  auto* prefs = static_cast<SystemPrefs*>(CFG_GetDefaults(0, 0));
  ASSERT_NE(prefs, nullptr);
  const SystemPrefs saved = *prefs;
  std::snprintf(prefs->fontSearchPath, sizeof prefs->fontSearchPath, "%s", fonts.path().c_str());
  // Cleared before the pool is made, because making it already creates the driver and scans the
  // search path. The hook has to be set before that too.
  g_files = FakeFiles{};
  fnt_SetDriverHook(FNT_TYPE_ME10, &kFakeMe10);
  FileSpec database{};
  ASSERT_EQ(flr_PathToFileSpec((db / "FONTS.FDB").c_str(), &database), 0);
  FontPool* pool = FNT_PoolCreate(&database);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(g_files.creates, 1);
  EXPECT_EQ(g_files.added, (std::vector<std::string>{"a.fnt"}));  // made with the search path
  struct Case {
    std::string file;
    bool taken;
  } cases[] = {{"b.fnt", true}, {"c.txt", false}, {"missing.fnt", false}};
  for (const Case& c : cases) {
    // Emptied for each case, so that the list holds only what this one call added.
    g_files.added.clear();
    FileSpec spec{};
    ASSERT_EQ(flr_PathToFileSpec((elsewhere / c.file).c_str(), &spec), 0);
    // The result is 0 whether the file is taken, refused or missing; the list of added names is
    // what tells the cases apart.
    EXPECT_EQ(FNT_AddFile(&spec, nullptr, pool), 0) << c.file;
    EXPECT_EQ(g_files.added, c.taken ? std::vector<std::string>{c.file} : std::vector<std::string>{}) << c.file;
  }
  EXPECT_EQ(FNT_AddFile(nullptr, nullptr, pool), 0);
  // The pool was made with the fake driver, so it is destroyed while the hook is still set.
  FNT_PoolDestroy(pool);
  fnt_SetDriverHook(FNT_TYPE_ME10, nullptr);
  *prefs = saved;
}

TEST(FontGlyphs, FilesAreFoundInTheSearchPathByName) {
  FileSpec listed{};
  std::snprintf(listed.directory, sizeof listed.directory, "%s", "/fonts");
  std::snprintf(listed.name, sizeof listed.name, "%s", "Std.MAC");
  struct Case {
    const char* sought;
    // The callback's result: 1 for a match, 0 to go on. "std.ma" shows that a mere beginning of
    // the name is no match.
    int result;
  } cases[] = {{"Std.MAC", 1}, {"std.mac", 1}, {"STD.MAC", 1}, {"std.ma", 0}, {"other.mac", 0}};
  for (const Case& c : cases) {
    FileSpec sought{};
    std::snprintf(sought.directory, sizeof sought.directory, "%s", "/elsewhere");
    std::snprintf(sought.name, sizeof sought.name, "%s", c.sought);
    EXPECT_EQ(FNT_findFileCb(&listed, nullptr, &sought), c.result) << c.sought;
    // Found: the listed file's directory and name; else unchanged.
    EXPECT_STREQ(sought.directory, c.result != 0 ? "/fonts" : "/elsewhere") << c.sought;
    EXPECT_STREQ(sought.name, c.result != 0 ? "Std.MAC" : c.sought) << c.sought;
  }
  FileSpec sought{};
  EXPECT_EQ(FNT_findFileCb(nullptr, nullptr, &sought), 0);
  // Without a listed file or without a sought one, the callback answers 0.
  EXPECT_EQ(FNT_findFileCb(&listed, nullptr, nullptr), 0);

  // The search: the second directory of the path holds the file, under
  // another case.
  tarvex::test::TempDir first("fontfind"), second("fontfind");
  ASSERT_TRUE(tarvex::test::writeFile(second / "Std.MAC", kFontglyphsStd));
  auto* prefs = static_cast<SystemPrefs*>(CFG_GetDefaults(0, 0));
  ASSERT_NE(prefs, nullptr);
  const SystemPrefs saved = *prefs;
  // A semicolon separates the directories of the path.
  std::snprintf(prefs->fontSearchPath, sizeof prefs->fontSearchPath, "%s;%s", first.path().c_str(),
                second.path().c_str());
  FileSpec spec{};
  std::snprintf(spec.name, sizeof spec.name, "%s", "std.mac");
  // Here 0 means found and -1 not found, unlike the callback, whose 1 means found. The spec comes
  // in with a name only; the directory and the name as spelled on disk are filled in.
  EXPECT_EQ(fnt_ResFindFile(&spec), 0);
  EXPECT_EQ(std::string(spec.directory), second.path());
  EXPECT_STREQ(spec.name, "Std.MAC");
  FileSpec none{};
  std::snprintf(none.name, sizeof none.name, "%s", "none.mac");
  EXPECT_EQ(fnt_ResFindFile(&none), -1);
  *prefs = saved;
}

}  // namespace
