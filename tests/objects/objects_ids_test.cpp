// Object ids: the three ranges and the classes that try them, blocks made on
// demand, lookups, reuse of freed ids oldest first, exhaustion.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "objects_fakes.h"
#include "tarvex14.h"
#include "tarvexplat.h"
#include "reset_all.h"

namespace {

class ObjectIds : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fakes::install());
    obj_ResetAll();
    plat_ResetTestHooks();
  }
  void TearDown() override {
    for (void* o : made_) OBJ_DestroyObject(o);
    obj_ResetAll();
    fakes::remove();
  }
  void* make(uint16_t cls) {
    void* o = OBJ_Create(cls, OBJ_FLAG_WITH_ID, fakes::recordSize(cls, sizeof(ObjectHeader)), nullptr);
    made_.push_back(o);
    return o;
  }
  void destroy(void* o) {
    std::erase(made_, o);
    OBJ_DestroyObject(o);
  }
  std::vector<void*> made_;
};

TEST_F(ObjectIds, FreshSystemNodeThenLayerThenWindow) {
  void* node = make(OBJCLASS_NODE);
  EXPECT_EQ(OBJ_GetObjectID(node), 65536u);
  EXPECT_EQ(obj_RegistryBlockCount(), 9u);
  for (uint32_t b = 0; b < 9; ++b) EXPECT_EQ(obj_RegistryHasBlock(b), b == 8 ? 1 : 0) << b;
  void* layer = make(OBJCLASS_LAYER);
  EXPECT_EQ(OBJ_GetObjectID(layer), 1024u);
  EXPECT_EQ(obj_RegistryHasBlock(0), 1);
  void* window = make(OBJCLASS_DOCWIN);
  EXPECT_EQ(OBJ_GetObjectID(window), 1u);
  EXPECT_EQ(obj_RegistryBlockCount(), 9u);
  EXPECT_EQ(OBJ_GetObjectFromID(65536), node);
  EXPECT_EQ(OBJ_GetObjectFromID(1024), layer);
  EXPECT_EQ(OBJ_GetObjectFromID(1), window);
  void* node2 = make(OBJCLASS_NODE_257);
  EXPECT_EQ(OBJ_GetObjectID(node2), 65537u);
  void* other = make(OBJCLASS_CAD_LAYER);
  EXPECT_EQ(OBJ_GetObjectID(other), 65538u);
}

TEST_F(ObjectIds, FreshSystemWindowFirstMakesBlockZeroAlone) {
  void* window = make(OBJCLASS_DOCWIN);
  EXPECT_EQ(OBJ_GetObjectID(window), 1u);
  EXPECT_EQ(obj_RegistryBlockCount(), 1u);
  void* layer = make(OBJCLASS_LAYER);
  EXPECT_EQ(OBJ_GetObjectID(layer), 1024u);
  EXPECT_EQ(obj_RegistryBlockCount(), 1u);
}

TEST_F(ObjectIds, LayerFirstInFreshSystemTakesRange2) {
  // Range 1 never lengthens the block list: with no list it cannot grow.
  void* layer = make(OBJCLASS_LAYER);
  EXPECT_EQ(OBJ_GetObjectID(layer), 65536u);
}

TEST_F(ObjectIds, LookupEdgeCases) {
  EXPECT_EQ(OBJ_GetObjectFromID(0), nullptr);
  EXPECT_EQ(OBJ_GetObjectFromID(1), nullptr);  // no block list
  void* node = make(OBJCLASS_NODE);
  EXPECT_EQ(OBJ_GetObjectFromID(0), nullptr);
  EXPECT_EQ(OBJ_GetObjectFromID(5), nullptr);              // empty entry 0
  EXPECT_EQ(OBJ_GetObjectFromID(65537), nullptr);          // free slot
  EXPECT_EQ(OBJ_GetObjectFromID(9u << 13), nullptr);      // beyond the list
  EXPECT_EQ(OBJ_GetObjectFromID(0xFFFFFFFFu), nullptr);
  EXPECT_EQ(OBJ_GetObjectID(nullptr), 0u);
  const ObjectId id = OBJ_GetObjectID(node);
  destroy(node);
  EXPECT_EQ(OBJ_GetObjectFromID(id), nullptr);  // freed, slot still there
  EXPECT_EQ(obj_RegistryHasBlock(8), 1);
  EXPECT_EQ(obj_ReleaseId(5), -1);  // no block
}

TEST_F(ObjectIds, FreedIdsReusedFirstInFirstOut) {
  std::vector<void*> windows;
  for (int i = 0; i < 1023; ++i) windows.push_back(make(OBJCLASS_DOCWIN));
  EXPECT_EQ(OBJ_GetObjectID(windows.front()), 1u);
  EXPECT_EQ(OBJ_GetObjectID(windows.back()), 1023u);
  destroy(windows[499]);  // id 500
  destroy(windows[6]);    // id 7
  destroy(windows[99]);   // id 100
  EXPECT_EQ(OBJ_GetObjectID(make(OBJCLASS_DOCWIN)), 500u);
  EXPECT_EQ(OBJ_GetObjectID(make(OBJCLASS_DOCWIN)), 7u);
  EXPECT_EQ(OBJ_GetObjectID(make(OBJCLASS_DOCWIN)), 100u);
  // Range 0 is used up and cannot grow: the next window takes range 1.
  EXPECT_EQ(OBJ_GetObjectID(make(OBJCLASS_DOCWIN)), 1024u);
}

TEST_F(ObjectIds, FreedIdQueuesBehindNeverUsedIds) {
  void* a = make(OBJCLASS_NODE);
  void* b = make(OBJCLASS_NODE);
  EXPECT_EQ(OBJ_GetObjectID(b), 65537u);
  destroy(a);
  // 65536 joins the tail of range 2's free list, behind 65538 .. 73727.
  EXPECT_EQ(OBJ_GetObjectID(make(OBJCLASS_NODE)), 65538u);
}

TEST_F(ObjectIds, LayersSpillIntoRange2WhenBlockZeroIsFull) {
  make(OBJCLASS_DOCWIN);  // block 0, list of one entry
  void* last = nullptr;
  for (int i = 0; i < 8192 - 1024; ++i) last = make(OBJCLASS_LAYER);
  EXPECT_EQ(OBJ_GetObjectID(last), 8191u);
  void* next = make(OBJCLASS_LAYER);
  EXPECT_EQ(OBJ_GetObjectID(next), 65536u);  // block 8 at the end of the list
  EXPECT_EQ(obj_RegistryBlockCount(), 9u);
  // Now entries 1-7 exist and are empty: a window that finds range 0 full
  // would make block 1 for range 1.
  std::vector<void*> windows;
  for (int i = 0; i < 1022; ++i) windows.push_back(make(OBJCLASS_DOCWIN));
  EXPECT_EQ(OBJ_GetObjectID(windows.back()), 1023u);
  EXPECT_EQ(OBJ_GetObjectID(make(OBJCLASS_DOCWIN)), 8192u);
  EXPECT_EQ(obj_RegistryHasBlock(1), 1);
  // Layers take range 1 ids again from the new block.
  EXPECT_EQ(OBJ_GetObjectID(make(OBJCLASS_LAYER)), 8193u);
}

TEST_F(ObjectIds, ExhaustedPoolLogs1449AndGivesIdZero) {
  obj_RegistryLimitBlocks(0);
  void* window = make(OBJCLASS_DOCWIN);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(OBJ_GetObjectID(window), 0u);
  ASSERT_EQ(fakes::state().messages.size(), 1u);
  EXPECT_EQ(fakes::state().messages[0].first, 1449u);
  EXPECT_EQ(fakes::state().messages[0].second, OBJCLASS_DOCWIN);
  void* layer = make(OBJCLASS_LAYER);
  EXPECT_EQ(OBJ_GetObjectID(layer), 0u);
  EXPECT_EQ(fakes::state().messages.back().second, OBJCLASS_LAYER);
  // Objects without an id live on and are destroyed normally.
  destroy(window);
  destroy(layer);
}

TEST_F(ObjectIds, BlockAllocationFailureMovesToNextRange) {
  // The block that range 0 asks for cannot be allocated; the list entry it
  // made stays empty, so range 1 makes block 0 in its place and the window
  // takes range 1's first id.
  fakes::state().failSource = "registry";
  fakes::state().failCount = 1;
  void* window = make(OBJCLASS_DOCWIN);
  EXPECT_EQ(OBJ_GetObjectID(window), 1024u);
  EXPECT_EQ(obj_RegistryBlockCount(), 1u);
  // Two failures: range 0 and range 1 fail, range 2 serves.
  obj_ResetAll();
  fakes::state().failCount = 2;
  void* window2 = make(OBJCLASS_DOCWIN);
  EXPECT_EQ(OBJ_GetObjectID(window2), 65536u);
  EXPECT_TRUE(fakes::state().messages.empty());
}

TEST_F(ObjectIds, ShutdownForgetsEveryId) {
  void* node = make(OBJCLASS_NODE);
  const ObjectId id = OBJ_GetObjectID(node);
  obj_RegistryShutdown();
  EXPECT_EQ(OBJ_GetObjectFromID(id), nullptr);
  EXPECT_EQ(obj_RegistryBlockCount(), 0u);
  obj_RegistryStart();
  // A fresh registry hands the same id to a new object; destroying the old
  // object later leaves the new object's id alone.
  void* node2 = make(OBJCLASS_NODE);
  EXPECT_EQ(OBJ_GetObjectID(node2), id);
  destroy(node);
  EXPECT_EQ(OBJ_GetObjectFromID(id), node2);
}

TEST_F(ObjectIds, DoubleReleaseDoesNotDuplicateFreeId) {
  void* a = make(OBJCLASS_DOCWIN);
  const ObjectId id = OBJ_GetObjectID(a);
  destroy(a);
  EXPECT_EQ(obj_ReleaseId(id), 0);  // already free: nothing changes
  std::vector<ObjectId> ids;
  for (int i = 0; i < 1023; ++i) ids.push_back(OBJ_GetObjectID(make(OBJCLASS_DOCWIN)));
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

}  // namespace
