// Element records: allocation by type, the state flags a request sets, and
// the type and class codes.
#include "element_fixture.h"

using namespace tarvex::test;

// Exercises element records outside a layer: which type codes yield a record, how a flag request
// rewrites the flags word, which type and class codes are reported, and what freeing takes along.
// Each table row works on a record of its own, so rows don't affect one another and their order is
// free. Records from the allocator go back through EEL_FreeObject, while the code lookups use a
// zeroed record on the stack that must not be freed that way.
TEST(ElementRecords, AllocationByType) {
  struct Case {
    int32_t type;
    bool record;
    uint32_t flags;
  };
  const Case cases[] = {{25, true, 0},           {90, true, ELF_VISIBLE | ELF_MASK}, {89, true, 0x11},
                        {92, true, 0x11},        {5, true, ELF_VISIBLE},            {1, true, ELF_VISIBLE},
                        {102, true, ELF_VISIBLE}, {26, true, ELF_VISIBLE},          {96, true, ELF_VISIBLE},
                        {0, false, 0},           {40, false, 0},                    {72, false, 0},
                        {80, false, 0},          {128, false, 0},                   {15, false, 0},
                        {-1, false, 0},          {129, false, 0},                   {1000, false, 0}};
  for (const Case& c : cases) {
    ElementRecord* e = EEL_AllocObject(c.type);
    if (!c.record) {
      // A type without a record gives null, so the row ends here: there is nothing to inspect or
      // free.
      EXPECT_EQ(e, nullptr) << c.type;
      continue;
    }
    ASSERT_NE(e, nullptr) << c.type;
    EXPECT_EQ(e->type, c.type);
    // The whole flags word is compared, so one extra default bit fails the row just as a missing
    // one does.
    EXPECT_EQ(e->flags, c.flags) << c.type;
    EXPECT_EQ(e->cadLayer, 0xFF);
    EXPECT_EQ(e->previous, nullptr);
    EXPECT_EQ(e->next, nullptr);
    EXPECT_EQ(e->parent, nullptr);
    EEL_FreeObject(e);
  }
  // A new group starts with all four sides of its MER at EEL_MER_EMPTY.
  auto* g = alloc<GroupElement>(1);
  EXPECT_TRUE(merIs(g->mer, EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY));
  EEL_FreeObject(&g->hdr);
}

TEST(ElementRecords, FlagRequests) {
  struct Case {
    uint32_t before;
    uint32_t request;
    uint32_t after;
  };
  const Case cases[] = {
      // 0x2020: a new element stays new; any other becomes modified, not new.
      {ELF_VISIBLE | ELF_NEW, 0x2020, ELF_VISIBLE | ELF_NEW},
      {ELF_VISIBLE, 0x2020, ELF_VISIBLE | ELF_MODIFIED},
      {ELF_VISIBLE | ELF_NEW | ELF_MODIFIED, 0x2020, ELF_VISIBLE | ELF_MODIFIED},
      {ELF_VISIBLE | ELF_MODIFIED, 0x2020, ELF_VISIBLE | ELF_MODIFIED},
      // 0x2000 clears both, keeps the state bits.
      {ELF_SELECTED | ELF_NEW, 0x2000, ELF_SELECTED},
      {ELF_DELETED | ELF_MODIFIED, 0x2000, ELF_DELETED},
      // 0x3: visible and selected, the other state bits cleared, new and modified kept.
      {ELF_DELETED | ELF_SHADOW | ELF_MASK | ELF_NEW, 0x3, ELF_VISIBLE | ELF_SELECTED | ELF_NEW},
      {ELF_MODIFIED, 0x3, ELF_VISIBLE | ELF_SELECTED | ELF_MODIFIED},
      // 0x4040 marks new; 0x4000 clears both; bits above 16 are not read.
      {ELF_MODIFIED | ELF_VISIBLE, 0x4041, ELF_VISIBLE | ELF_NEW},
      {ELF_NEW | ELF_VISIBLE, 0x4001, ELF_VISIBLE},
      {ELF_VISIBLE, 0x10000, 0},
  };
  for (const Case& c : cases) {
    ElementRecord* e = EEL_AllocObject(5);
    // Overwrites the flags the allocation set, so the result depends on the row alone.
    e->flags = c.before;
    EEL_SetObjectFlags(e, c.request);
    EXPECT_EQ(e->flags, c.after) << std::hex << c.before << " " << c.request;
    EEL_FreeObject(e);
  }
  // A null record must be accepted; getting past this call is the check.
  EEL_SetObjectFlags(nullptr, 0x3);
}

TEST(ElementRecords, TypeAndClassCodes) {
  struct Case {
    int32_t type;
    int32_t known;
    int32_t cls;
  };
  // Columns are the type, the code EGF_GetObjectType returns and the class. A known type need not
  // be allocatable: 40, 72, 80 and 128 report themselves here, though EEL_AllocObject refuses them
  // above. Types 72 and 80 are known and still have class 0.
  const Case cases[] = {{0, 0, 0},     {1, 1, 1},     {2, 2, 1},     {3, 3, 9},     {4, 4, 4},     {5, 5, 5},
                        {12, 12, 12},  {13, 13, 1},   {14, 14, 6},   {15, 0, 0},    {16, 0, 0},    {17, 17, 8},
                        {19, 19, 8},   {20, 0, 0},    {24, 24, 24},  {25, 25, 10},  {26, 26, 26},  {27, 0, 0},
                        {40, 40, 40},  {64, 0, 0},    {65, 65, 9},   {66, 66, 6},   {69, 0, 0},    {72, 72, 0},
                        {76, 76, 9},   {80, 80, 0},   {84, 84, 9},   {88, 0, 0},    {90, 90, 6},   {96, 96, 96},
                        {100, 100, 9}, {101, 101, 24}, {102, 102, 1}, {103, 0, 0},  {128, 128, 9}, {-5, 0, 0}};
  for (const Case& c : cases) {
    ElementRecord e{};
    e.type = c.type;
    EXPECT_EQ(EGF_GetObjectType(&e), c.known) << c.type;
    EXPECT_EQ(EGF_GetObjectClass(&e), c.cls) << c.type;
  }
  // Null reads like an unknown type: 0.
  EXPECT_EQ(EGF_GetObjectType(nullptr), 0);
}

TEST(ElementRecords, FreeReleasesWhatTheRecordOwns) {
  // Under AddressSanitizer a missed block shows as a leak.
  auto* poly = alloc<PolygonElement>(9);
  // The record takes over this block and the ring sizes below; the test keeps no pointers to free,
  // so EEL_FreeObject has to release both.
  poly->points = static_cast<MplPoint*>(RMM_CallocName(3, sizeof(MplPoint), "test", 1));
  poly->count = 3;
  poly->ringSizes = static_cast<uint16_t*>(RMM_CallocName(1, 2, "test", 1));
  poly->ringCount = 1;
  EEL_FreeObject(&poly->hdr);
  auto* g = alloc<GroupElement>(1);
  g->name = static_cast<char*>(RMM_CallocName(1, 8, "test", 1));
  EEL_FreeObject(&g->hdr);
  // Null is accepted by both calls, and EEL_DestroyObject reports 0 for it.
  EEL_FreeObject(nullptr);
  EXPECT_EQ(EEL_DestroyObject(nullptr), 0);
}
