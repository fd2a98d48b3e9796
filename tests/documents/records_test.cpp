// Tree node and layer records: what a new node and a new layer hold, the
// permission word as automation bits, the file record inside the record.
#include <gtest/gtest.h>

#include <cstring>

#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "reset_all.h"

namespace {

// Checks freshly made layer and node records field by field, then the two-way mapping between
// permission word and automation bits. The fixture resets message and object state before each
// test and the objects again afterwards, so one test's objects do not carry into the next. Tests
// that create a record end by handing it to release, while the permission test works on plain
// numbers.
class Records : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    msg_ResetState();
    obj_ResetAll();
  }
  void TearDown() override { obj_ResetAll(); }
  // The parts go first because they are reached through the record, which must still exist at that
  // point.
  static void release(void* object) {
    doc_FreeRecordParts(object);
    OBJ_DestroyObject(object);
  }
};

TEST_F(Records, NewLayer) {
  for (int32_t source : {1, 3, 0, 2}) {
    ElsData* layer = doc_NewLayerRecord(DOC_LAYER_EDIT, source, DOC_REF_FILE);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(OBJ_GetClass(layer), OBJCLASS_LAYER);
    EXPECT_NE(OBJ_GetObjectID(layer), 0u);
    EXPECT_EQ(layer->extent.xmin, 0x7FFFFFFF);
    EXPECT_EQ(layer->extent.xmax, 0x7FFFFFFF);
    EXPECT_EQ(layer->extent.ymin, 0x7FFFFFFF);
    EXPECT_EQ(layer->extent.ymax, 0x7FFFFFFF);
    EXPECT_EQ(layer->loaded, 0u);
    EXPECT_EQ(layer->screenSize, 0u);
    EXPECT_EQ(layer->fitMode, 0u);
    EXPECT_EQ(layer->anchorPosition, 1u);
    EXPECT_EQ(layer->file.referenceKind, layer->file.referenceKindAtCreation);
    EXPECT_NE(layer->palette, nullptr);
    EXPECT_NE(layer->userAttributes, nullptr);
    EXPECT_EQ(layer->pendingRotation, 0xFFFF);
    EXPECT_EQ(layer->pendingFormat, -1);
    // Source 3 differs from source 1 only by 0x00400000, which is automation bit 256; sources 0
    // and 2 start with no permissions.
    uint32_t expected = source == 1 ? 0x003F4000u : source == 3 ? 0x007F4000u : 0u;
    EXPECT_EQ(layer->permissions, expected) << source;
    EXPECT_EQ(layer->permissions & 0xFF003FFFu, 0u);
    release(layer);
  }
}

TEST_F(Records, NewNode) {
  DasData* node = doc_NewNodeRecord();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(OBJ_GetClass(node), OBJCLASS_NODE);
  // An exact id can be expected because SetUp resets the objects; NewLayer creates several and
  // asks only for a nonzero one.
  EXPECT_EQ(OBJ_GetObjectID(node), 65536u);
  EXPECT_EQ(node->loadStamp, 0u);
  EXPECT_EQ(node->componentList, nullptr);
  EXPECT_EQ(node->undoCopy, nullptr);
  EXPECT_EQ(node->currentFormat, 0u);
  EXPECT_NE(node->userAttributes, nullptr);
  // Attributes of a node reach its own list.
  EXPECT_EQ(TSL_SetUserAttribute(node, "**User Info**", 3, "ab"), 0);
  // The name is looked up in another case than it was stored; size 3 counts the terminator of
  // "ab".
  EXPECT_EQ(TSL_GetUserAttributeSize(node, "**user info**"), 3u);
  FileRecord* record = doc_FileRecordOf(node);
  ASSERT_EQ(record, &node->file);
  std::strcpy(record->fileName, "page1.tif");
  EXPECT_STREQ(doc_FileRecordOf(node)->fileName, "page1.tif");
  EXPECT_EQ(doc_FileRecordOf(nullptr), nullptr);
  release(node);
}

TEST_F(Records, PermissionBitsAsAutomationBits) {
  struct Bit {
    uint32_t word, api;
  } bits[] = {{0x10000, 1},  {0x100000, 2}, {0x4000, 4},   {0x40000, 8},    {0x20000, 16},
              {0x80000, 32}, {0x200000, 64}, {0x8000, 128}, {0x400000, 256}, {0x800000, 512}};
  for (const Bit& b : bits) {
    EXPECT_EQ(doc_PermissionsToApi(b.word), b.api) << std::hex << b.word;
    EXPECT_EQ(doc_PermissionsFromApi(b.api), b.word);
  }
  // 0x003F4000 is 0x3F0000 plus 0x4000: six bits giving 1, 2, 8, 16, 32 and 64, and one giving 4,
  // together 127.
  EXPECT_EQ(doc_PermissionsToApi(0x003F4000u), 1u | 2u | 4u | 8u | 16u | 32u | 64u);
  EXPECT_EQ(doc_PermissionsToApi(0xFF003FFFu), 0u);
  EXPECT_EQ(doc_PermissionsToApi(0x00FFC000u), 1023u);
}

}  // namespace
