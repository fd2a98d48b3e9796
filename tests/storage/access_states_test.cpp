// Access states: every state of both tables in both modes over a set of
// words, and the cases named for the database mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "tarvex00.h"

namespace {

// Compares ACL_IsState and ACL_SetState with two tables that model the expected result for each
// state, once for mode 0 and once for the database mode. Every table row is run over all of
// kWords, each time on a fresh record made by withWord. Further tests cover states outside the
// tables, a few worked cases, the record's other fields and a null record.
FileRecord withWord(uint32_t word) {
  FileRecord r{};
  r.accessState = word;
  return r;
}

// Words that set and clear every bit of the table in turn.
constexpr uint32_t kWords[] = {0x000, 0x001, 0x002, 0x004, 0x008, 0x010, 0x020, 0x040, 0x080,
                               0x100, 0x012, 0x030, 0x1C7, 0x1FF, 0xFFFFFFFF, 0x200};
// States outside the tables.
constexpr uint32_t kUnknown[] = {0, 3, 5, 12, 48, 512, 1024, 0x80000000u, 0xFFFFFFFFu};

struct IsRow {
  uint32_t state;
  std::function<uint32_t(uint32_t)> plain;     // database mode 0
  std::function<uint32_t(uint32_t)> database;  // database mode not 0
};

// In database mode three states are answered from other bits: 2 from bit 16, 8 from bit 32, and 1
// from both of these being clear. The word 0x012 answers state 2 with 2 in mode 0 and with 16 in
// database mode.
const IsRow kIsTable[] = {
    {1, [](uint32_t w) { return w & 1; }, [](uint32_t w) { return (w & 0x30) == 0 ? 1u : 0u; }},
    {2, [](uint32_t w) { return w & 2; }, [](uint32_t w) { return w & 16; }},
    {4, [](uint32_t w) { return w & 4; }, [](uint32_t w) { return w & 4; }},
    {8, [](uint32_t w) { return w & 8; }, [](uint32_t w) { return w & 32; }},
    {64, [](uint32_t w) { return w & 64; }, [](uint32_t w) { return w & 64; }},
    {128, [](uint32_t w) { return w & 128; }, [](uint32_t w) { return w & 128; }},
    {256, [](uint32_t w) { return w & 256; }, [](uint32_t w) { return w & 256; }},
    // 16 and 32 are not states that can be asked for.
    {16, [](uint32_t) { return 0u; }, [](uint32_t) { return 0u; }},
    {32, [](uint32_t) { return 0u; }, [](uint32_t) { return 0u; }},
};

// Both functions give the whole word expected after the call, not just the bit that was set.
struct SetRow {
  uint32_t state;
  std::function<uint32_t(uint32_t)> plain;
  std::function<uint32_t(uint32_t)> database;
};

// States 1, 2 and 8 clear other bits, while the rest only add their own. For state 2 the word
// 0x1C7 keeps 0x1C0 and becomes 0x1D2; state 1 in mode 0 makes it 0x1C1. State 8 drops the old
// word entirely. 16 and 32 can be set here, although kIsTable answers 0 for them.
const SetRow kSetTable[] = {
    {1, [](uint32_t w) { return (w & 0x1F0) | 1; }, [](uint32_t) { return 1u; }},
    {2, [](uint32_t w) { return (w & 0x1E8) | 0x12; }, [](uint32_t w) { return (w & 0x1E8) | 0x12; }},
    {4, [](uint32_t w) { return w | 4; }, [](uint32_t w) { return w | 4; }},
    {8, [](uint32_t) { return 8u; }, [](uint32_t) { return 40u; }},
    {16, [](uint32_t w) { return w | 16; }, [](uint32_t w) { return w | 16; }},
    {32, [](uint32_t w) { return w | 32; }, [](uint32_t w) { return w | 32; }},
    {64, [](uint32_t w) { return w | 64; }, [](uint32_t w) { return w | 64; }},
    {128, [](uint32_t w) { return w | 128; }, [](uint32_t w) { return w | 128; }},
    {256, [](uint32_t w) { return w | 256; }, [](uint32_t w) { return w | 256; }},
};

}  // namespace

TEST(AccessStates, IsStateAnswersTheBitOfEveryStateInBothModes) {
  for (const IsRow& row : kIsTable) {
    for (uint32_t word : kWords) {
      // The -7 shows that any mode other than 0 counts as database mode, negative ones included.
      for (int32_t mode : {0, 1, -7}) {
        FileRecord r = withWord(word);
        const uint32_t expected = mode == 0 ? row.plain(word) : row.database(word);
        EXPECT_EQ(ACL_IsState(&r, row.state, mode), expected)
            << "state " << row.state << " word " << std::hex << word << " mode " << mode;
        // Asking for a state must leave the word as it was.
        EXPECT_EQ(r.accessState, word);
      }
    }
  }
}

TEST(AccessStates, SetStateChangesTheWordAsEachStateSays) {
  for (const SetRow& row : kSetTable) {
    for (uint32_t word : kWords) {
      for (int32_t mode : {0, 1, 2}) {
        // A set rewrites the word, so each round needs a new record.
        FileRecord r = withWord(word);
        ACL_SetState(&r, row.state, mode);
        const uint32_t expected = mode == 0 ? row.plain(word) : row.database(word);
        EXPECT_EQ(r.accessState, expected)
            << "state " << row.state << " word " << std::hex << word << " mode " << mode;
      }
    }
  }
}

TEST(AccessStates, UnknownStatesAnswerZeroAndChangeNothing) {
  // Sums of valid states are unknown too: 3 is 1 + 2 and 48 is 16 + 32, and neither is treated as
  // two states at once.
  for (uint32_t state : kUnknown) {
    for (uint32_t word : kWords) {
      for (int32_t mode : {0, 1}) {
        FileRecord r = withWord(word);
        EXPECT_EQ(ACL_IsState(&r, state, mode), 0u) << state;
        ACL_SetState(&r, state, mode);
        EXPECT_EQ(r.accessState, word) << state;
      }
    }
  }
}

TEST(AccessStates, NamedCases) {
  FileRecord r = withWord(0x1C7);
  // Nothing of 0x1C7 survives; the word becomes 8 + 32 = 40.
  ACL_SetState(&r, 8, 1);
  EXPECT_EQ(r.accessState, 40u);

  r = withWord(1);
  // Bit 1 is cleared as 2 and 16 are set, so 0x001 becomes 0x012.
  ACL_SetState(&r, 2, 0);
  EXPECT_EQ(r.accessState, 0x12u);
  EXPECT_EQ(ACL_IsState(&r, 1, 1), 0u);  // bit 16 is set

  r = withWord(0);
  EXPECT_EQ(ACL_IsState(&r, 1, 1), 1u);  // no database marks: saved in database mode

  // The bit itself, not 1.
  r = withWord(0x1FF);
  EXPECT_EQ(ACL_IsState(&r, 128, 0), 128u);
  EXPECT_EQ(ACL_IsState(&r, 2, 1), 16u);
  EXPECT_EQ(ACL_IsState(&r, 8, 1), 32u);
}

TEST(AccessStates, OtherFieldsOfTheRecordStay) {
  FileRecord r{};
  r.referenceKind = 2;
  r.accessState = 0x1C7;
  std::snprintf(r.directory, sizeof r.directory, "/plans");
  std::snprintf(r.fileName, sizeof r.fileName, "a.tif");
  // State 2 rewrites several bits of the word, so a write that strayed past it would show in the
  // fields compared below.
  ACL_SetState(&r, 2, 0);
  EXPECT_EQ(r.referenceKind, 2u);
  EXPECT_STREQ(r.directory, "/plans");
  EXPECT_STREQ(r.fileName, "a.tif");
  // A null record is accepted by both calls: the set does nothing and the query answers 0.
  ACL_SetState(nullptr, 2, 0);
  EXPECT_EQ(ACL_IsState(nullptr, 2, 0), 0u);
}
