// Font pools, the font database, info tables and their text form, matching,
// remap tables and font objects, driven by a scripted system driver plugged
// into the driver table.
#include <climits>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tarvex22.h"
#include "tarvex_test.h"
#include "reset_all.h"

namespace {

// A font as the fake driver keeps it. The head must stay the first member: the driver hands out
// pointers to it and casts them back to the whole FakeFont.
struct FakeFont {
  ResourceFont head{FNT_TYPE_SYSTEM};
  FontFaceRef face{};
};

// What the fake driver offers and how often it was called. The number of derives lets a test tell
// metrics read from the database from metrics asked of the driver again.
struct FakeDriverState {
  std::vector<FakeFont> fonts;
  int creates = 0;
  int derives = 0;
};
// Global because the driver's captureless lambdas cannot carry state; SetUp resets it for each
// test.
FakeDriverState g_fake;

// The face starts out zeroed and at most 31 bytes of the name are copied, so the terminating zero
// stays in place.
FakeFont makeFont(const char* name, int weight, int italic) {
  FakeFont f;
  std::strncpy(f.face.name, name, 31);
  f.face.weight = weight;
  f.face.italic = italic;
  return f;
}

// Entries go by position. The two null entries after the destroy function are those where the ME10
// fake of the glyph tests recognises and adds files; this driver offers its fonts by name alone.
const FontDriver kFakeDriver = {
    FNT_TYPE_SYSTEM,
    [](FontPool*) -> void* {
      ++g_fake.creates;
      return &g_fake;
    },
    [](void*) {},
    nullptr,
    nullptr,
    [](void*, const char* name) -> ResourceFont* {
      // The full display name is tried on every font first, so that a name which states a style
      // finds that style. Only then does a bare family name match the upright face of weight 400.
      // The pointer returned leads into the vector, which therefore must not grow while a pool
      // uses it.
      for (FakeFont& f : g_fake.fonts) {
        const char* display = fnt_FaceDisplayName(&f.face);
        if (std::strcmp(display, name) == 0) return &f.head;
      }
      for (FakeFont& f : g_fake.fonts) {
        if (f.face.weight == 400 && !f.face.italic && std::strcmp(f.face.name, name) == 0)
          return &f.head;
      }
      return nullptr;
    },
    [](const ResourceFont* font) -> const FontFaceRef* {
      return &reinterpret_cast<const FakeFont*>(font)->face;
    },
    [](void*, ResourceFont* font, FontDeriveProc cb, void* ctx) -> int32_t {
      // Hands the font's metrics to the callback as a sequence of tags, some with a value and some
      // with null. Several values are read back by the tests: 2048 as the height, 1000 as the
      // missing width.
      ++g_fake.derives;
      const FakeFont* f = reinterpret_cast<const FakeFont*>(font);
      // The value is passed by the address of a parameter, so the callback has to read it before
      // it returns.
      auto u16 = [&](int tag, uint16_t v) { cb(ctx, tag, &v); };
      cb(ctx, 10, nullptr);
      u16(59, FNT_TYPE_SYSTEM);
      cb(ctx, 65, nullptr);
      u16(67, 2048);
      u16(68, 1638);
      u16(69, 410);
      u16(71, 0);
      u16(74, 0x22);
      u16(75, 1000);
      cb(ctx, 76, nullptr);
      // The two codes state the range of the widths that follow. They must agree with the loop
      // below, as the array goes out without a length: 126 - 32 + 1 = 95 entries.
      u16(78, 32);
      u16(79, 126);
      std::vector<uint16_t> widths;
      // Each width shows both its character and the weight of the face. 'A' is 65, so the regular
      // face gives 650 + 4 = 654 and the bold one 650 + 7 = 657; the tests rely on these numbers.
      for (int c = 32; c <= 126; ++c) widths.push_back(uint16_t(c * 10 + (f->face.weight / 100)));
      cb(ctx, 80, widths.data());
      cb(ctx, 66, nullptr);
      u16(53, 0);
      // Only the entry at index 3 depends on the weight: 9 for a bold face, else 2.
      const uint8_t cls[9] = {2, 2, 2, f->face.weight >= 700 ? uint8_t(9) : uint8_t(2), 2, 2, 2, 2, 2};
      cb(ctx, 52, cls);
      cb(ctx, 11, nullptr);
      return 0;
    },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Gives each test a fresh set of four fake fonts and a database path in its own temporary folder.
// The pool is left to the test, which creates it after the hook is set and destroys it before
// TearDown.
class FontPoolTest : public tarvex::test::ProcessTest {
 protected:
  // The hook is set here, ahead of any pool, because a pool creates its drivers when it is made.
  void SetUp() override {
    g_fake = FakeDriverState{};
    g_fake.fonts.push_back(makeFont("Arial", 400, 0));
    g_fake.fonts.push_back(makeFont("Arial", 700, 0));
    g_fake.fonts.push_back(makeFont("Times New Roman", 400, 0));
    g_fake.fonts.push_back(makeFont("Times New Roman", 700, 0));
    fnt_SetDriverHook(FNT_TYPE_SYSTEM, &kFakeDriver);
    ASSERT_EQ(flr_PathToFileSpec((dir_ / "FONTS.FDB").c_str(), &db_), 0);
  }
  void TearDown() override {
    fnt_SetDriverHook(FNT_TYPE_SYSTEM, nullptr);
    EXPECT_GT(g_fake.creates, 0);  // the hook was reached
  }
  static FontFaceRef face(const char* name, int weight = 400, int italic = 0) {
    FontFaceRef f{};
    std::strncpy(f.name, name, 31);
    f.weight = weight;
    f.italic = italic;
    return f;
  }
  // Resolves a face and returns its index in the pool, or -1 on failure. It works on a local face
  // because resolving may rewrite the name. The index starts at 0xFFFF, so a success that wrote no
  // index would show up as 65535.
  int resolve(FontPool* pool, const char* name, int weight = 400,
              FontRemapTable* table = nullptr) {
    FontFaceRef f = face(name, weight);
    uint16_t index = 0xFFFF;
    RemapRecord record{};
    if (fnt_PoolResolveFace(pool, table, &f, &index, &record) != 0) return -1;
    return index;
  }
  // A pool with "Arial" at index 0 and "Courier New" after it; courier gets
  // Courier's index (-1 when it did not resolve).
  FontPool* poolWithArialAndCourier(int* courier) {
    FontPool* pool = FNT_PoolCreate(&db_);
    *courier = -1;
    // A failure leaves courier at -1 and still returns the pool. The fake driver has no Courier
    // New, so callers check for an index above 0 before they use it as the secondary font.
    if (pool == nullptr || resolve(pool, "Arial") != 0) return pool;
    *courier = resolve(pool, "Courier New");
    return pool;
  }
  tarvex::test::TempDir dir_{"fonts"};
  FileSpec db_{};
};

TEST_F(FontPoolTest, ArialIsIndexZeroAgainAfterSaveAndReload) {
  FontPool* pool = FNT_PoolCreate(&db_);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(resolve(pool, "Arial"), 0);
  // Another weight is a face of its own and gets the next index; asking for the regular face again
  // returns the old one.
  EXPECT_EQ(resolve(pool, "Arial", 700), 1);
  EXPECT_EQ(resolve(pool, "Arial"), 0);
  EXPECT_EQ(FNT_PoolSave(pool), 0);
  uint32_t firstOffset = 0;
  // Read after the save, when the block has its place in the file. The later saves are compared
  // with this offset.
  ASSERT_EQ(fnt_InfoTblEntry(pool, 0, nullptr, nullptr, nullptr, &firstOffset), 0);
  FNT_PoolDestroy(pool);

  pool = FNT_PoolCreate(&db_);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(fnt_PoolFontCount(pool), 2);
  FontFaceRef f{};
  ASSERT_EQ(fnt_PoolFace(pool, 0, &f), 0);
  EXPECT_STREQ(f.name, "Arial");
  EXPECT_EQ(f.weight, 400);
  ASSERT_EQ(fnt_PoolFace(pool, 1, &f), 0);
  EXPECT_EQ(f.weight, 700);
  // The count is taken after the reload, so a derive during the next resolve would mean that the
  // saved metrics were not used.
  const int derives = g_fake.derives;
  EXPECT_EQ(resolve(pool, "Arial"), 0);
  EXPECT_EQ(g_fake.derives, derives);  // metrics come from the file
  FontSizeMetrics m{};
  // A height of 240 is asked for and the size of height 2048 answers: the nearest size is taken,
  // no exact match is needed.
  ASSERT_EQ(fnt_InfoTblNearestSize(pool, 0, 240, &m), 0);
  EXPECT_EQ(m.height, 2048);
  EXPECT_EQ(m.lfAvgWidth, 1000);  // 0 in the block became the missing width
  FontClassification cls{};
  // Index 1 is the bold face, whose class entry 3 the driver gave as 9.
  ASSERT_EQ(fnt_MatchTblGetClass(pool, 1, &cls), 0);
  EXPECT_EQ(cls.value[3], 9);

  // An unchanged save moves no block; a new font's block follows the old ones.
  ASSERT_EQ(FNT_PoolSave(pool), 0);
  uint32_t offset = 0;
  ASSERT_EQ(fnt_InfoTblEntry(pool, 0, nullptr, nullptr, nullptr, &offset), 0);
  EXPECT_EQ(offset, firstOffset);
  EXPECT_EQ(resolve(pool, "Times New Roman"), 2);
  ASSERT_EQ(FNT_PoolSave(pool), 0);
  uint32_t newOffset = 0;
  ASSERT_EQ(fnt_InfoTblEntry(pool, 2, nullptr, nullptr, nullptr, &newOffset), 0);
  uint32_t oldOffset1 = 0;
  ASSERT_EQ(fnt_InfoTblEntry(pool, 1, nullptr, nullptr, nullptr, &oldOffset1), 0);
  EXPECT_GT(newOffset, oldOffset1);
  ASSERT_EQ(fnt_InfoTblEntry(pool, 0, nullptr, nullptr, nullptr, &offset), 0);
  EXPECT_EQ(offset, firstOffset);
  FNT_PoolDestroy(pool);
}

TEST_F(FontPoolTest, DatabaseOfAnotherTypeIsRenamedAside) {
  const std::string path = dir_ / "FONTS.FDB";
  // The file must be there before the pool is created, since that is when the database is opened.
  // The pool then starts empty and the foreign contents survive under the name with ".bad" added.
  tarvex::test::writeFile(path, "not a font database at all");
  FontPool* pool = FNT_PoolCreate(&db_);
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(fnt_PoolFontCount(pool), 0);
  EXPECT_EQ(tarvex::test::readFile(path + ".bad"), "not a font database at all");
  FNT_PoolDestroy(pool);
}

// The widths of a range of characters are those of each character alone:
// characters the primary font's groups hold and those beyond them (the
// secondary font's, when one is given, else the missing width), with and
// without small capitals.
TEST_F(FontPoolTest, RangeWidthsEqualTheWidthsOfSingleCharacters) {
  int courier = -1;
  FontPool* pool = poolWithArialAndCourier(&courier);
  ASSERT_GT(courier, 0);
  struct Case {
    // The index of the secondary font, or -1 for none.
    int32_t secondary;
    uint32_t flags;
  } cases[] = {{-1, 0}, {courier, 0}, {-1, FNT_FLAG_CAPITALS}, {courier, FNT_FLAG_CAPITALS}};
  // The range starts below the driver's first code, 32, and runs past both its last code, 126, and
  // the first 256 codes, so it crosses each of these borders.
  constexpr uint16_t kFirst = 0, kLast = 700;
  for (const Case& c : cases) {
    FontDesc desc{};
    desc.size = 240;
    desc.widthFactor = 1.5f;
    desc.flags = c.flags;
    std::vector<float> range(kLast - kFirst + 1);
    ASSERT_EQ(fnt_InfoTblCharWidths(pool, 0, c.secondary, &desc, kFirst, kLast, range.data()), 0);
    for (uint16_t ch = kFirst; ch <= kLast; ++ch) {
      float one = -1;
      ASSERT_EQ(fnt_InfoTblCharWidths(pool, 0, c.secondary, &desc, ch, ch, &one), 0);
      // Compared exactly on purpose: a range must give the very floats a single character gives,
      // not merely close ones.
      ASSERT_EQ(range[ch - kFirst], one) << "character " << ch << " secondary " << c.secondary << " flags " << c.flags;
    }
  }
  FNT_PoolDestroy(pool);
}

// Tables of the first 256 widths are kept for the process; every part of
// the description they are measured with tells them apart, and a change of
// the metrics they were measured from is never answered from an old table.
TEST_F(FontPoolTest, KeptWidthTablesFollowTheirDescriptionAndTheDatabase) {
  int courier = -1;
  FontPool* pool = poolWithArialAndCourier(&courier);
  ASSERT_GT(courier, 0);
  // The first case is the base. Others change the factor, the size, the character set or the
  // secondary font alone; the one with capitals differs from the one after it only in the flags. A
  // table kept under too few of these parts would answer one case with the widths of another.
  struct Case {
    int32_t secondary;
    float size, widthFactor;
    uint32_t flags;
    uint16_t charSet;
  } cases[] = {{-1, 240, 1.0f, 0, 1},        {-1, 240, 1.5f, 0, 1},  {-1, 480, 1.0f, 0, 1},
               {-1, 240, 1.0f, FNT_FLAG_CAPITALS, 0}, {-1, 240, 1.0f, 0, 0}, {courier, 240, 1.0f, 0, 1}};
  auto descOf = [](const Case& c) {
    FontDesc d{};
    d.size = c.size;
    d.widthFactor = c.widthFactor;
    d.flags = c.flags;
    d.charSet = c.charSet;
    return d;
  };
  // Twice over: the second round answers from the kept tables. A range
  // beyond the first 256 codes is always measured.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      const FontDesc d = descOf(c);
      // The two fills differ, so entries that neither call wrote could not pass as equal.
      std::vector<float> kept(256, -1.0f), measured(301, -2.0f);
      ASSERT_EQ(fnt_InfoTblCharWidths(pool, 0, c.secondary, &d, 0, 255, kept.data()), 0);
      ASSERT_EQ(fnt_InfoTblCharWidths(pool, 0, c.secondary, &d, 0, 300, measured.data()), 0);
      for (int ch = 0; ch < 256; ++ch) {
        ASSERT_EQ(kept[size_t(ch)], measured[size_t(ch)]) << "round " << round << " character " << ch << " size "
                                                          << c.size << " factor " << c.widthFactor;
      }
      float a = -1;
      ASSERT_EQ(fnt_InfoTblCharWidths(pool, 0, c.secondary, &d, 'a', 'a', &a), 0);
      EXPECT_EQ(a, measured['a']);
    }
  }
  FontDesc desc{};
  // The size equals the font's own height of 2048, so widths come out unscaled: 'A' measures 654.
  desc.size = 2048;
  desc.widthFactor = 1.0f;
  float before = 0;
  ASSERT_EQ(fnt_InfoTblCharWidths(pool, 0, -1, &desc, 'A', 'A', &before), 0);
  EXPECT_FLOAT_EQ(before, 654.0f);

  // New metrics for the same face, read into the same pool from its text form.
  FileSpec table{};
  ASSERT_EQ(flr_PathToFileSpec((dir_ / "fonts.txt").c_str(), &table), 0);
  ASSERT_EQ(FNT_PoolExportFont(pool, 0, &table), 0);
  std::string text = tarvex::test::readFile(dir_ / "fonts.txt");
  // The line must match the exported text to the byte, blanks and CRLF included; the assertion on
  // the find catches a change of the layout. The replacement is of equal length, with 999 in place
  // of 654.
  const std::string line = ">           WIDTH:      65" + std::string(8, ' ') + "      654\r\n";
  const size_t at = text.find(line);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, line.size(), ">           WIDTH:      65" + std::string(8, ' ') + "      999\r\n");
  tarvex::test::writeFile(dir_ / "fonts.txt", text);
  // Importing a face that the pool already holds replaces its metrics. The same pool, index and
  // description are then measured again, and 654 would mean an outdated table.
  ASSERT_EQ(FNT_PoolImportFont(pool, &table), 0);
  float after = 0;
  ASSERT_EQ(fnt_InfoTblCharWidths(pool, 0, -1, &desc, 'A', 'A', &after), 0);
  EXPECT_FLOAT_EQ(after, 999.0f);
  FNT_PoolDestroy(pool);

  // Another pool (which may take the freed pool's address) measures its own.
  FileSpec other{};
  ASSERT_EQ(flr_PathToFileSpec((dir_ / "OTHER.FDB").c_str(), &other), 0);
  FontPool* fresh = FNT_PoolCreate(&other);
  // The bold face is resolved first here, so it gets index 0, the index Arial regular had in the
  // old pool. With the same description too, the width alone tells them apart: 657 for bold
  // against 654.
  ASSERT_EQ(resolve(fresh, "Arial", 700), 0);
  float bold = 0;
  ASSERT_EQ(fnt_InfoTblCharWidths(fresh, 0, -1, &desc, 'A', 'A', &bold), 0);
  EXPECT_FLOAT_EQ(bold, 657.0f);
  FNT_PoolDestroy(fresh);
}

TEST_F(FontPoolTest, TextFormRoundTripKeepsWidthsAndTypes) {
  FontPool* pool = FNT_PoolCreate(&db_);
  ASSERT_EQ(resolve(pool, "Arial"), 0);
  FileSpec table{};
  ASSERT_EQ(flr_PathToFileSpec((dir_ / "fonts.txt").c_str(), &table), 0);
  ASSERT_EQ(FNT_PoolExportFont(pool, 65535, &table), 0);
  std::string text = tarvex::test::readFile(dir_ / "fonts.txt");
  EXPECT_NE(text.find("  FONT NAME: Arial\r\n> FONT TYPE: TrueType\r\n"), std::string::npos);
  EXPECT_NE(text.find(">           WIDTH:      65" + std::string(8, ' ') + "      654\r\n"), std::string::npos)
      << text.substr(0, 2000);

  FileSpec other{};
  ASSERT_EQ(flr_PathToFileSpec((dir_ / "OTHER.FDB").c_str(), &other), 0);
  // No face is resolved in this pool, so the widths measured from it come from the text file.
  FontPool* copy = FNT_PoolCreate(&other);
  ASSERT_EQ(FNT_PoolImportFont(copy, &table), 0);
  FontDesc desc{};
  desc.size = 2048;
  desc.widthFactor = 1.0f;
  std::vector<float> a(95), b(95);
  ASSERT_EQ(fnt_InfoTblCharWidths(pool, 0, -1, &desc, 32, 126, a.data()), 0);
  ASSERT_EQ(fnt_InfoTblCharWidths(copy, 0, -1, &desc, 32, 126, b.data()), 0);
  EXPECT_EQ(a, b);
  EXPECT_FLOAT_EQ(b[65 - 32], 654.0f);

  // Type -1 and a repeated face.
  std::string edited = text;
  // Only the first entry is changed. A type name the reader does not know is stored as -1.
  edited.replace(edited.find("TrueType"), 8, "Bogus");
  // A second entry for the same face, taken from the unedited text and given another missing
  // width. The first entry wins within one file: the width read back is 1000 and not 555, and the
  // type stays -1.
  std::string repeat = text.substr(text.find("***** DO NOT"));
  repeat.replace(repeat.find("MISSINGWID:      1000"), 21, "MISSINGWID:       555");
  edited += repeat;
  FileSpec third{};
  ASSERT_EQ(flr_PathToFileSpec((dir_ / "THIRD.FDB").c_str(), &third), 0);
  FontPool* p3 = FNT_PoolCreate(&third);
  tarvex::test::writeFile(dir_ / "fonts.txt", edited);
  ASSERT_EQ(FNT_PoolImportFont(p3, &table), 0);
  int32_t type = 0;
  ASSERT_EQ(fnt_InfoTblEntry(p3, 0, &type, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(type, -1);
  FontSizeMetrics m{};
  ASSERT_EQ(fnt_InfoTblNearestSize(p3, 0, 2048, &m), 0);
  EXPECT_EQ(m.missingWidth, 1000);
  // The type -1 is written as a text that is no type name either, so reading it back gives -1
  // again and the round trip is stable.
  ASSERT_EQ(FNT_PoolExportFont(p3, 0, &table), 0);
  EXPECT_NE(tarvex::test::readFile(dir_ / "fonts.txt").find("> FONT TYPE: Invalid Value!!!!\r\n"),
            std::string::npos);
  ASSERT_EQ(FNT_PoolImportFont(p3, &table), 0);
  ASSERT_EQ(fnt_InfoTblEntry(p3, 0, &type, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(type, -1);
  FNT_PoolDestroy(p3);
  FNT_PoolDestroy(copy);
  FNT_PoolDestroy(pool);
}

TEST_F(FontPoolTest, SizeNumbersBeyondFifteenAreIgnored) {
  FontPool* pool = FNT_PoolCreate(&db_);
  FileSpec table{};
  ASSERT_EQ(flr_PathToFileSpec((dir_ / "big.txt").c_str(), &table), 0);
  // The file claims 30000 sizes and numbers one of them 900. That entry is dropped with its height
  // of 7, while number 15, the highest allowed, is kept; the count ends at 15.
  tarvex::test::writeFile(dir_ / "big.txt",
                         "  FONT NAME: Big\r\n> NUMBER OF SIZES: 30000\r\n> SIZE NO: 900\r\n"
                         ">      HEIGHT: 7\r\n> SIZE NO: 15\r\n>      HEIGHT: 9\r\n");
  ASSERT_EQ(FNT_PoolImportFont(pool, &table), 0);
  int32_t sizes = 0;
  ASSERT_EQ(fnt_InfoTblEntry(pool, 0, nullptr, nullptr, &sizes, nullptr), 0);
  EXPECT_EQ(sizes, 15);
  FontSizeMetrics m{};
  ASSERT_EQ(fnt_InfoTblNearestSize(pool, 0, 9, &m), 0);
  EXPECT_EQ(m.height, 9);
  // Wanted heights at the ends of the range (from damaged files) still pick
  // the nearest size without overflowing the difference.
  FontSizeMetrics low{}, high{};
  // Taking a height from INT32_MIN, or a negative one from INT32_MAX, would not fit in 32 bits.
  ASSERT_EQ(fnt_InfoTblNearestSize(pool, 0, INT32_MIN, &low), 0);
  ASSERT_EQ(fnt_InfoTblNearestSize(pool, 0, INT32_MAX, &high), 0);
  EXPECT_LE(low.height, high.height);
  FNT_PoolDestroy(pool);
}

TEST_F(FontPoolTest, UnknownFaceResolvesToTimesNewRomanAndIsRecorded) {
  FontPool* pool = FNT_PoolCreate(&db_);
  FontRemapTable* table = fnt_RemapTblCreateIn(pool);
  // None of the fake fonts has this name, so the resolve must fall back. It rewrites the face in
  // place: the name becomes the substitute's and the weight of 700 is kept.
  FontFaceRef f = face("NoSuchFace", 700);
  uint16_t index = 0;
  RemapRecord record{};
  ASSERT_EQ(fnt_PoolResolveFace(pool, table, &f, &index, &record), 0);
  EXPECT_STREQ(f.name, "Times New Roman");
  EXPECT_EQ(f.weight, 700);
  // The fallback was entered in the table under the name asked for, and the lookup ignores case.
  const RemapRecord* map = FNT_RemapTblRemap(table, "nosuchface");
  ASSERT_NE(map, nullptr);
  EXPECT_STREQ(map->target, "Times New Roman");
  EXPECT_EQ(map->style & 1, 1);
  // The table was created in the pool, so it goes first.
  FNT_RemapTblDestroy(table);
  FNT_PoolDestroy(pool);
}

TEST_F(FontPoolTest, FontObjectsMeasure) {
  FontPool* pool = FNT_PoolCreate(&db_);
  // The size stays 0 here; the finished description shows 240 in its place.
  FontDesc desc{};
  std::strcpy(desc.primary.name, "Arial");
  desc.primary.weight = 400;
  desc.widthFactor = 1.0f;
  FontObject* font = fnt_FontCreateIn(pool, nullptr, &desc);
  ASSERT_NE(font, nullptr);
  FontDesc done{};
  ASSERT_EQ(fnt_FontGetDesc(font, &done, nullptr, nullptr), 0);
  EXPECT_FLOAT_EQ(done.size, 240.0f);
  EXPECT_EQ(done.charSet, 0);
  float total = 0, widths[8] = {};
  uint16_t starts[8] = {}, count = 0;
  // The string divides into "ab", the blank and "cd", starting at 0, 2 and 3. One more start
  // follows the last word and holds the end of the string, 5, so the array needs room for one
  // entry more than the count.
  ASSERT_EQ(FNT_FontGetStringWordWids(font, "ab cd", 5, &total, widths, starts, &count, 8), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(starts[0], 0);
  EXPECT_EQ(starts[1], 2);
  EXPECT_EQ(starts[2], 3);
  EXPECT_EQ(starts[3], 5);
  FNT_FontDestroy(font);
  FNT_PoolDestroy(pool);
}

// The cost is not always the plain difference: 2 against 9 costs 7, but 5 against 1 costs 10
// instead of 4. A 0 against 9 costs nothing, nor does attribute 4 with 2 against 7.
TEST(FontHelpers, MatchDistances) {
  struct Case {
    int attribute, a, b, cost;
  } cases[] = {{3, 2, 9, 7}, {5, 2, 3, 1}, {4, 2, 7, 0}, {3, 5, 1, 10}, {3, 0, 9, 0}};
  for (const Case& c : cases) {
    // All other attributes are 0 on both sides, so the distance comes from the one under test.
    FontClassification x{}, y{};
    x.value[c.attribute] = uint8_t(c.a);
    y.value[c.attribute] = uint8_t(c.b);
    EXPECT_EQ(fnt_ClassDistance(&x, &y), c.cost) << c.attribute << " " << c.a << " " << c.b;
  }
}

TEST(FontHelpers, BestSubstituteTakesTheLowerIndexOnTies) {
  FileSpec spec{};
  tarvex::test::TempDir dir("fonts");
  ASSERT_EQ(flr_PathToFileSpec((dir / "X.FDB").c_str(), &spec), 0);
  FontPool* pool = FNT_PoolCreate(&spec);
  // The pool is given pointers to these locals; it is destroyed before they go out of scope.
  ResourceFont a{1}, b{1};
  FontClassification wanted{}, near{};
  wanted.value[3] = 5;
  near.value[3] = 6;
  ASSERT_EQ(fnt_MatchTblDefine(pool, 0, 0, &wanted), 0);
  ASSERT_EQ(fnt_MatchTblDefine(pool, 1, 0, &near), 0);
  // Entries 1 and 2 have the same class, both one step from the wanted entry 0 (6 against 5),
  // which makes the tie.
  ASSERT_EQ(fnt_MatchTblDefine(pool, 2, 0, &near), 0);
  RemapRecord r{};
  // Index 2 is resolved before index 1, so the expected answer 1 cannot come from the order of the
  // calls.
  fnt_MatchTblSetResolved(pool, 2, &b, &r);
  fnt_MatchTblSetResolved(pool, 1, &a, &r);
  EXPECT_EQ(fnt_MatchTblBestSubstitute(pool, 0), 1);
  FNT_PoolDestroy(pool);
}

TEST(FontHelpers, BuiltinRemaps) {
  struct Case {
    const char* in;
    const char* out;
    float width, size;
  } cases[] = {{"helv", "Arial", 0.8f, 1.2f}, {"ME10", "hp_i3098_v", 0.87f, 1.7f}};
  for (const Case& c : cases) {
    FontFaceRef f{};
    std::strcpy(f.name, c.in);
    RemapRecord r{};
    ASSERT_EQ(fnt_BuiltinRemap(&f, &r), 0);
    EXPECT_STREQ(f.name, c.out);
    EXPECT_FLOAT_EQ(r.widthScale, c.width);
    EXPECT_FLOAT_EQ(r.sizeScale, c.size);
  }
  FontFaceRef f{};
  // The style is read out of the name: what stands in parentheses is cut off and turned into
  // weight 700 and italic.
  std::strcpy(f.name, "Dutch801 (Bd Italic)");
  RemapRecord r{};
  ASSERT_EQ(fnt_BuiltinRemap(&f, &r), 0);
  EXPECT_STREQ(f.name, "Dutch801");
  EXPECT_EQ(f.weight, 700);
  EXPECT_EQ(f.italic, 1);
  std::strcpy(f.name, "NotInTheTable");
  // A name that is not in the table gives -1.
  EXPECT_EQ(fnt_BuiltinRemap(&f, &r), -1);
}

TEST(FontHelpers, ScreenRotationCapitalsAndBitSets) {
  MapRecord map{};
  map.viewRotation = 5;
  // With this view rotation the angle is lowered by 1800: 450 - 1800 = -1350. Without a map record
  // the angle comes back unchanged.
  EXPECT_FLOAT_EQ(FNT_CalcScreenRotation(&map, 450), -1350);
  EXPECT_FLOAT_EQ(FNT_CalcScreenRotation(nullptr, 450.5f), 450.5f);
  FontDesc desc{};
  // In Latin-1, 228 is a small a with diaeresis and becomes the bare capital A, 65. The small o
  // with diaeresis, 246, is left as it is.
  EXPECT_EQ(fnt_CapitalsChar(228, &desc), 65);
  EXPECT_EQ(fnt_CapitalsChar(246, &desc), 246);
  // Made for 8 bits, the set grows when bit 20 is added, here to a size of 80. Bits gained by
  // growing read as clear, as bit 19 shows.
  FontBitSet* set = fnt_BitSetCreate(8);
  ASSERT_EQ(fnt_BitSetAdd(set, 20), 0);
  EXPECT_EQ(fnt_BitSetSize(set), 80);
  EXPECT_EQ(fnt_BitSetTest(set, 20), 1);
  EXPECT_EQ(fnt_BitSetTest(set, 19), 0);
  fnt_BitSetFree(set);
}

TEST(FontHelpers, RemapTablesIgnoreCaseButDeleteExactly) {
  FontRemapTable* t = fnt_RemapTblCreateIn(nullptr);
  RemapRecord r{};
  std::strcpy(r.source, "Arial");
  std::strcpy(r.target, "One");
  ASSERT_EQ(FNT_RemapTblDefineRemap(t, &r), 0);
  std::strcpy(r.source, "arial");
  std::strcpy(r.target, "Two");
  // The source differs from the first one only in case, so this replaces the entry instead of
  // adding one. Entries count from 0; index 1 is therefore still empty.
  ASSERT_EQ(FNT_RemapTblDefineRemap(t, &r), 0);
  EXPECT_EQ(FNT_RemapTblQueryRemap(t, 1), nullptr);
  EXPECT_STREQ(FNT_RemapTblRemap(t, "ARIAL")->target, "Two");
  // Deleting compares case, unlike the lookup above: "ARIAL" was never defined in that spelling,
  // so nothing is deleted.
  EXPECT_EQ(FNT_RemapTblDeleteRemap(t, "ARIAL"), -1);
  FontRemapTable* copy = fnt_RemapTblCreateIn(nullptr);
  ASSERT_EQ(FNT_RemapTblCopy(copy, t), 0);
  // The copy stands at 1 although two definitions were made in its source.
  EXPECT_EQ(FNT_RemapTblQueryRev(copy), 1);
  FNT_RemapTblDestroy(copy);
  FNT_RemapTblDestroy(t);
}

TEST(FontHelpers, CharacterSetDecoding) {
  struct Case {
    const char* bytes;
    uint16_t charSet;
    uint16_t code;
    // Bytes taken from the string. After "%%" up to three digits are read, so "%%1234" takes 5
    // bytes and leaves the 4. With only two digits the sequence does not count: "%%12" gives a
    // plain '%' (37) and takes 1 byte. In character set 128 two bytes form one code, 0x82 * 256 +
    // 0xA0 = 0x82A0; in set 0 "%%d" has no special meaning.
    int32_t used;
  } cases[] = {{"%%d", 256, 256, 3}, {"%%123", 256, 123, 5}, {"%%1234", 256, 123, 5},
               {"%%12", 256, 37, 1}, {"%%%", 256, 37, 3},    {"\x82\xA0", 128, 0x82A0, 2},
               {"%%d", 0, '%', 1}};
  for (const Case& c : cases) {
    int32_t used = 0;
    EXPECT_EQ(fnt_DecodeChar(reinterpret_cast<const uint8_t*>(c.bytes),
                             int32_t(std::strlen(c.bytes)), c.charSet, &used),
              c.code)
        << c.bytes;
    EXPECT_EQ(used, c.used) << c.bytes;
  }
}

TEST(FontHelpers, DisplayNames) {
  FontFaceRef f{};
  std::strcpy(f.name, "Arial");
  f.weight = 700;
  f.italic = 1;
  EXPECT_STREQ(fnt_FaceDisplayName(&f), "Arial (BOLD Italic)");
  FontFaceRef back{};
  ASSERT_EQ(fnt_ParseDisplayName("Arial (BOLD Italic)", &back), 0);
  EXPECT_STREQ(back.name, "Arial");
  EXPECT_EQ(back.weight, 700);
  EXPECT_EQ(back.italic, 1);
  // A name too long for its field is no error; it is cut to 31 bytes.
  ASSERT_EQ(fnt_ParseDisplayName("A name that is much longer than thirty-one bytes", &back), 0);
  EXPECT_EQ(std::strlen(back.name), 31u);
}

TEST(FontHelpers, CloseLibWithoutFontCallWritesNothing) {
  EXPECT_EQ(FNT_CloseLib(), 0);
}

}  // namespace

namespace {

// Builds an outline: contours of a start point and curve records.
struct OutlineBuilder {
  std::vector<uint8_t> bytes;
  // Offset of the current contour's size field, set by begin and filled in by end. Each contour
  // therefore needs begin, then its curves, then end.
  size_t contour = 0;
  // Writes the lowest byte first, whatever the byte order of the machine.
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
  }
  void u16(uint16_t v) {
    bytes.push_back(uint8_t(v));
    bytes.push_back(uint8_t(v >> 8));
  }
  void begin(uint32_t kind, int x, int y) {
    contour = bytes.size();
    // A placeholder: the size is not known until end is called.
    u32(0);
    u32(kind);
    // Coordinates are 16.16 fixed point, so 10 is stored as 0x000A0000.
    u32(uint32_t(x * 65536));
    u32(uint32_t(y * 65536));
  }
  void curve(uint16_t kind, std::vector<std::pair<int, int>> pts) {
    u16(kind);
    u16(uint16_t(pts.size()));
    for (auto [x, y] : pts) {
      u32(uint32_t(x * 65536));
      u32(uint32_t(y * 65536));
    }
  }
  void end() {
    // The size covers the 16 bytes of header as well. A start point with one curve of two points
    // makes 16 + 4 + 2 * 8 = 36 bytes.
    const uint32_t n = uint32_t(bytes.size() - contour);
    for (int i = 0; i < 4; ++i) bytes[contour + i] = uint8_t(n >> (8 * i));
  }
};

TEST(GlyphOutlines, RotateByNinetyDegrees) {
  GlyphMatrix m{};
  // In 16.16 fixed point 65536 is 1.0, so this is the identity matrix. The quarter turn must give
  // exact zeros and ones, with no rounding left over, and the scaling by 0x10000 below is a factor
  // of one that changes nothing.
  fnt_MatrixSetDiagonal(&m, 65536);
  fnt_MatrixRotate(&m, 90 * 65536);
  EXPECT_EQ(m.m00, 0);
  EXPECT_EQ(m.m01, 65536);
  EXPECT_EQ(m.m10, -65536);
  EXPECT_EQ(m.m11, 0);
  GlyphMatrix same = m;
  fnt_MatrixScale(&same, 0x10000);
  EXPECT_EQ(std::memcmp(&same, &m, sizeof m), 0);
}

TEST(GlyphOutlines, ClosedAndOpenContours) {
  for (uint32_t kind : {24u, 25u}) {
    OutlineBuilder b;
    b.begin(kind, 0, 0);
    b.curve(1, {{10, 0}, {10, 10}});
    b.end();
    // Room for 32 points of x and y, and for the point counts of 4 contours.
    int32_t points[64], counts[4];
    ASSERT_EQ(fnt_OutlineToPolygons(b.bytes.data(), uint16_t(b.bytes.size()), points, 32, counts,
                                    4),
              1);
    // Kind 24 is closed: the start point is added again at the end, giving 4 points. Kind 25 stays
    // open with the 3 it was given.
    EXPECT_EQ(counts[0], kind == 24 ? 4 : 3);
    // Points are stored as x, y pairs in whole units: element 2 is the x of the second point,
    // element 5 the y of the third.
    EXPECT_EQ(points[2], 10);
    EXPECT_EQ(points[5], 10);
  }
}

TEST(GlyphOutlines, SplineOnItsChordGivesTwoPointsAndMaximumHolds) {
  OutlineBuilder b;
  // Three contours are built but room is given for two, so the call must stop at two.
  for (int c = 0; c < 3; ++c) {
    b.begin(25, 0, 0);
    // The control point lies on the straight line from start to end. The curve is still divided
    // once, at its middle: 0.25 * 0 + 0.5 * 5 + 0.25 * 10 = 5.
    b.curve(2, {{5, 0}, {10, 0}});
    b.end();
  }
  int32_t points[64], counts[4];
  ASSERT_EQ(fnt_OutlineToPolygons(b.bytes.data(), uint16_t(b.bytes.size()), points, 32, counts, 2),
            2);
  EXPECT_EQ(counts[0], 3);  // start, midpoint, end
  EXPECT_EQ(points[2], 5);
  EXPECT_EQ(points[4], 10);
  // A damaged size never reads past the outline.
  EXPECT_EQ(fnt_OutlineToPolygons(b.bytes.data(), 20, points, 32, counts, 4), 1);
}

}  // namespace
