// Objects: creation with class word, count, name and private part; release
// by reference count; the destroy step of each class group and class; the
// children released once; allocation failures.
#include <gtest/gtest.h>

#include <cstring>

#include "objects_fakes.h"
#include "tarvex14.h"
#include "tarvex23.h"
#include "tarvexplat.h"
#include "reset_all.h"

namespace {

// The fixture routes the object services' outside calls through the functions in objects_fakes, so
// a test can see which were made, choose their answers or make an allocation fail. Tests create
// objects, link them, release them and then compare return values, counts and links with the
// recorded calls. docActive and spyOnly decide whether the real libraries run behind those
// functions. SetUp stops the test if the functions are not in place, and TearDown resets the
// objects before it removes them.
class Objects : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fakes::install());
    // This follows install(), which creates and releases a probe object, so each test begins with
    // a fresh registry.
    obj_ResetAll();
    plat_ResetTestHooks();
  }
  void TearDown() override {
    obj_ResetAll();
    fakes::remove();
  }
};

ObjectHeader* H(void* o) { return static_cast<ObjectHeader*>(o); }

TEST_F(Objects, CreateFillsHeader) {
  // The start value is not null, so the check below proves that OBJ_Create writes the pointer.
  void* priv = reinterpret_cast<void*>(1);
  void* o = OBJ_Create(OBJCLASS_STORAGE, 0, 64, &priv);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(priv, o);  // bits 11-15 clear: the private part is the object
  EXPECT_EQ(H(o)->classWord, OBJCLASS_STORAGE);
  EXPECT_EQ(H(o)->refCount, 1);
  EXPECT_EQ(H(o)->id, 0u);  // flags bit 0 clear: no id
  EXPECT_EQ(OBJ_GetObjectID(o), 0u);
  EXPECT_STREQ(H(o)->className, "flrStorage");
  EXPECT_EQ(H(o)->privatePart, o);
  EXPECT_EQ(H(o)->parent, nullptr);
  EXPECT_EQ(H(o)->firstChild, nullptr);
  EXPECT_EQ(H(o)->prevSibling, nullptr);
  EXPECT_EQ(H(o)->nextSibling, nullptr);
  EXPECT_EQ(OBJ_GetReference(o), 1);
  EXPECT_EQ(OBJ_GetClass(o), OBJCLASS_STORAGE);
  // The fields behind the header start zeroed.
  const uint8_t* tail = static_cast<uint8_t*>(o) + sizeof(ObjectHeader);
  for (size_t i = 0; i < 64 - sizeof(ObjectHeader); ++i) EXPECT_EQ(tail[i], 0);
  // With spyOnly set, a destroy step of another library is recorded but not run on this bare
  // 64-byte block.
  fakes::state().spyOnly = true;
  EXPECT_EQ(OBJ_DestroyObject(o), 0);
}

TEST_F(Objects, PrivateOffsetFromClassWord) {
  // The class word holds the offset of the private part in bits 11 to 15 and the class in the 11
  // bits below. 8 << 11 is 0x4000, so the private part starts 8 bytes into the block, and
  // OBJ_GetClass must mask the offset off again.
  const uint16_t word = static_cast<uint16_t>((8u << 11) | OBJCLASS_API_DATA);
  void* priv = nullptr;
  void* o = OBJ_Create(word, 0, 64, &priv);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(priv, static_cast<uint8_t*>(o) + 8);
  EXPECT_EQ(OBJ_GetClass(o), OBJCLASS_API_DATA);
  EXPECT_EQ(OBJ_DestroyObject(o), 0);
}

// Classes without a name must answer null, not a default text. Both ends of the 11-bit range are
// tried, 0 and 2047, and 1026 and 1027 share one name.
TEST_F(Objects, ClassNames) {
  struct {
    uint16_t cls;
    const char* name;
  } const cases[] = {
      {1, "cadLayerData"},       {258, "dasData"},          {259, "elsData"},
      {769, "menuBarData"},      {774, "commandData"},      {1025, "pageViewData"},
      {1026, "layerViewData"},   {1027, "layerViewData"},   {1536, "docwinData"},
      {1537, "refDocwinData"},   {1540, "mergeDocwinData"}, {1797, "objListData"},
      {1801, "paletteData"},     {1802, "fHandleData"},     {1806, "nRastData"},
      {257, nullptr},            {1281, nullptr},           {1541, nullptr},
      {1794, nullptr},           {0, nullptr},              {2047, nullptr},
  };
  for (const auto& c : cases) {
    const char* name = obj_ClassName(c.cls);
    if (c.name) EXPECT_STREQ(name, c.name) << c.cls;
    else EXPECT_EQ(name, nullptr) << c.cls;
  }
}

TEST_F(Objects, DestroyNullIsZero) { EXPECT_EQ(OBJ_DestroyObject(nullptr), 0); }

TEST_F(Objects, SecondReferenceSurvivesOneRelease) {
  // recordSize makes the block big enough for a whole node record, since the node's insert and
  // destroy steps read fields behind the header.
  void* parent = OBJ_Create(OBJCLASS_NODE, OBJ_FLAG_WITH_ID, fakes::recordSize(OBJCLASS_NODE, 64), nullptr);
  void* child = OBJ_Create(OBJCLASS_API_DATA, 0, 48, nullptr);
  // From here the document manager's answers come from the test state: the insertion is accepted
  // and the destroy step answers 0, without the real library.
  fakes::state().docActive = true;
  ASSERT_EQ(OBJ_InsertObject(parent, nullptr, child), 0);
  const ObjectId id = OBJ_GetObjectID(parent);
  EXPECT_EQ(OBJ_AddReference(parent), 2);
  // Going from 2 to 1 only lowers the count. The id still resolves, the child stays linked and no
  // destroy step runs; all of that waits for the release that brings the count to 0.
  EXPECT_EQ(OBJ_DestroyObject(parent), 0);
  EXPECT_EQ(OBJ_GetReference(parent), 1);
  EXPECT_EQ(OBJ_GetObjectFromID(id), parent);
  EXPECT_EQ(H(parent)->firstChild, H(child));
  EXPECT_EQ(OBJ_GetReference(child), 1);
  EXPECT_EQ(fakes::countCalls("DOC_DestroyObject"), 0);
  EXPECT_EQ(OBJ_DestroyObject(parent), 0);  // child goes with it
  EXPECT_EQ(OBJ_GetObjectFromID(id), nullptr);
  EXPECT_EQ(fakes::countCalls("DOC_DestroyObject", parent), 1);
}

TEST_F(Objects, ChildWithTwoReferencesOutlivesParent) {
  void* parent = OBJ_Create(OBJCLASS_API_DATA, 0, 48, nullptr);
  void* a = OBJ_Create(OBJCLASS_API_DATA, 0, 48, nullptr);
  void* b = OBJ_Create(OBJCLASS_API_DATA, 0, 48, nullptr);
  void* c = OBJ_Create(OBJCLASS_API_DATA, 0, 48, nullptr);
  // Passing the parent itself as the second argument appends, so the children stand in the order
  // a, b, c.
  ASSERT_EQ(OBJ_InsertObject(parent, parent, a), 0);
  ASSERT_EQ(OBJ_InsertObject(parent, parent, b), 0);
  ASSERT_EQ(OBJ_InsertObject(parent, parent, c), 0);
  // b now has two references. The parent gives up one for each child, which frees a and c but only
  // lowers b to 1.
  OBJ_AddReference(b);
  EXPECT_EQ(OBJ_DestroyObject(parent), 0);
  // b survives once released, with its count lowered and no links left to
  // the freed parent or its freed siblings.
  EXPECT_EQ(OBJ_GetReference(b), 1);
  EXPECT_EQ(OBJ_GetParent(b), nullptr);
  EXPECT_EQ(OBJ_GetNextSibling(b), nullptr);
  EXPECT_EQ(OBJ_GetPrevSibling(b), nullptr);
  EXPECT_EQ(OBJ_DestroyObject(b), 0);
}

TEST_F(Objects, GrandchildrenReleasedDepthFirst) {
  void* root = OBJ_Create(OBJCLASS_API_DATA, 0, 48, nullptr);
  void* mid = OBJ_Create(OBJCLASS_RAST_HEADER, 0, 48, nullptr);
  void* leaf = OBJ_Create(OBJCLASS_VECT_DATA, 0, 48, nullptr);
  ASSERT_EQ(OBJ_InsertObject(root, nullptr, mid), 0);
  ASSERT_EQ(OBJ_InsertObject(mid, nullptr, leaf), 0);
  fakes::state().spyOnly = true;
  EXPECT_EQ(OBJ_DestroyObject(root), 0);
  // The destroy step of each object runs before its children are released.
  EXPECT_EQ(fakes::callNames(), (std::vector<std::string>{"HEL_DestroyPrivateRastHeaderObject",
                                                          "EEL_DestroyPrivateVectDataObject"}));
}

struct DestroyCase {
  uint16_t cls;
  const char* step;  // null: no destroy step
};

// Pairs each class number with the one outside call its release must make, or with none. A class
// given a new destroy step needs its row changed here.
TEST_F(Objects, DestroyStepOfEveryClass) {
  const DestroyCase cases[] = {
      {1, nullptr},
      {257, "DOC_DestroyObject"},
      {258, "DOC_DestroyObject"},
      {259, "DOC_DestroyObject"},
      {513, nullptr},
      {769, "CFG_DestroyCFGObj"},
      {774, "CFG_DestroyCFGObj"},
      {1025, "DOC_DestroyViewObject"},
      {1027, "DOC_DestroyViewObject"},
      {1281, nullptr},
      {1538, "DOC_DestroyViews"},
      {1539, "DOC_DestroyViews"},
      {1540, "TSL_UtilInfoFree"},
      {1541, "DOC_DestroyViews"},
      {1793, "FLR_DestroyObject"},
      {1794, nullptr},
      {1795, nullptr},
      {1796, "TSL_DestroyUserAttributeList"},
      {1797, "OBJ_DestroyPrivateObjectList"},
      {1798, nullptr},
      {1799, "TSL_SearchClose"},
      {1800, nullptr},
      {1801, nullptr},
      {1802, "FLR_DestroyObject"},
      {1803, "RSL_DestroyPrivateRastDataObject"},
      {1804, "EEL_DestroyPrivateVectDataObject"},
      {1805, "HEL_DestroyPrivateRastHeaderObject"},
      {1806, "RSL_DestroyPrivateNRastDataObject"},
  };
  fakes::state().spyOnly = true;
  for (const DestroyCase& c : cases) {
    // Cleared for each class, so the comparison below also catches a second, unwanted call.
    fakes::state().calls.clear();
    void* o = OBJ_Create(c.cls, 0, fakes::recordSize(c.cls, 256), nullptr);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(OBJ_DestroyObject(o), 0) << c.cls;
    if (c.step) EXPECT_EQ(fakes::callNames(), std::vector<std::string>{c.step}) << c.cls;
    else EXPECT_TRUE(fakes::state().calls.empty()) << c.cls;
    if (!fakes::state().calls.empty()) {
      // The step must be handed the object being released. Only the name was compared above.
      EXPECT_EQ(fakes::state().calls[0].object, o);
    }
  }
}

TEST_F(Objects, DestroyStepsOfUnbuiltLibrariesFreeTheBlock) {
  // Forwarded to the libraries' own entries (pending ones among them); the
  // block is freed in every case (a leak would fail this test under LSan).
  for (uint16_t cls : {OBJCLASS_VECT_DATA, OBJCLASS_RAST_HEADER, OBJCLASS_TEXT_SEARCH,
                       OBJCLASS_MERGE_DOCWIN, OBJCLASS_PRINT_DOCWIN, OBJCLASS_PAGE_VIEW,
                       OBJCLASS_MENU, OBJCLASS_NODE}) {
    fakes::state().calls.clear();
    // Large enough for every class's record: the real destroy steps read them.
    void* o = OBJ_Create(cls, OBJ_FLAG_WITH_ID, 4096, nullptr);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(OBJ_DestroyObject(o), 0) << cls;
    // spyOnly stays false here, so the real step runs behind the recorded call; exactly one call
    // is expected for each class.
    EXPECT_EQ(fakes::state().calls.size(), 1u) << cls;
  }
}

TEST_F(Objects, DocumentManagerMayKeepTheBlock) {
  void* node = OBJ_Create(OBJCLASS_NODE, OBJ_FLAG_WITH_ID, fakes::recordSize(OBJCLASS_NODE, 64), nullptr);
  void* child = OBJ_Create(OBJCLASS_API_DATA, 0, 48, nullptr);
  fakes::state().docActive = true;
  ASSERT_EQ(OBJ_InsertObject(node, nullptr, child), 0);
  const ObjectId id = OBJ_GetObjectID(node);
  // An answer other than 0 tells the release to keep the block. OBJ_DestroyObject then returns -1
  // with the count at 0 and the children still linked.
  fakes::state().destroyAnswers[node] = 1;
  EXPECT_EQ(OBJ_DestroyObject(node), -1);
  EXPECT_EQ(OBJ_GetReference(node), 0);
  EXPECT_EQ(OBJ_GetObjectFromID(id), nullptr);  // the id is freed all the same
  EXPECT_EQ(H(node)->firstChild, H(child));     // children untouched
  EXPECT_EQ(OBJ_GetReference(child), 1);
  // Its owner gives it back later: the block and its child then go.
  fakes::state().destroyAnswers[node] = 0;
  // The count is already 0, so this call must run the destroy step again instead of counting below
  // zero. The answer is now 0, and the release goes through.
  EXPECT_EQ(OBJ_DestroyObject(node), 0);
}

TEST_F(Objects, ViewLibraryWindowCleanup) {
  // Blocks of the window classes that the view library did not make (it
  // keeps only those whose window still shows them) go at once; their
  // bytes past the header are never read.
  void* win = OBJ_Create(OBJCLASS_DOCWIN, OBJ_FLAG_WITH_ID, 128, nullptr);
  void* ref = OBJ_Create(OBJCLASS_REF_DOCWIN, OBJ_FLAG_WITH_ID, 128, nullptr);
  // Ids start at 1 after the registry reset, and win is the first object created with one.
  EXPECT_EQ(OBJ_GetObjectID(win), 1u);
  // The cleanup calls answer 0 but do not free the blocks, which are released through
  // OBJ_DestroyObject afterwards.
  EXPECT_EQ(VIW_Cleanup(win), 0);
  EXPECT_EQ(VIW_RefCleanup(ref), 0);
  EXPECT_EQ(OBJ_DestroyObject(win), 0);
  EXPECT_EQ(OBJ_DestroyObject(ref), 0);
}

TEST_F(Objects, AllocationFailureLogs2533) {
  // The name has to equal the source name that OBJ_Create passes to the allocator. failAfter is 0,
  // so the very next matching allocation fails.
  fakes::state().failSource = "objcreat";
  fakes::state().failCount = 1;
  void* priv = reinterpret_cast<void*>(1);
  EXPECT_EQ(OBJ_Create(OBJCLASS_NODE, OBJ_FLAG_WITH_ID, 64, &priv), nullptr);
  // On failure the out pointer is cleared, so a caller cannot go on with the old value.
  EXPECT_EQ(priv, nullptr);
  ASSERT_EQ(fakes::state().messages.size(), 1u);
  EXPECT_EQ(fakes::state().messages[0].first, 2533u);
  EXPECT_EQ(obj_RegistryBlockCount(), 0u);  // nothing else changed
}

TEST_F(Objects, ReferenceCountSaturates) {
  void* o = OBJ_Create(OBJCLASS_API_DATA, 0, 48, nullptr);
  // Set directly to one below the 16-bit limit: the first added reference reaches 65535 and the
  // second must stay there. A wrap to 0 would make a block in use look released.
  H(o)->refCount = 65534;
  EXPECT_EQ(OBJ_AddReference(o), 65535);
  EXPECT_EQ(OBJ_AddReference(o), 65535);  // never wraps to 0
  // Put back to 1 so that a single release frees the block; from 65535 it would only lower the
  // count.
  H(o)->refCount = 1;
  EXPECT_EQ(OBJ_DestroyObject(o), 0);
}

TEST_F(Objects, ReleaseWhileLinkedLeavesTheTree) {
  void* parent = OBJ_Create(OBJCLASS_API_DATA, 0, 48, nullptr);
  void* a = OBJ_Create(OBJCLASS_API_DATA, 0, 48, nullptr);
  void* b = OBJ_Create(OBJCLASS_API_DATA, 0, 48, nullptr);
  void* c = OBJ_Create(OBJCLASS_API_DATA, 0, 48, nullptr);
  OBJ_InsertObject(parent, parent, a);
  OBJ_InsertObject(parent, parent, b);
  OBJ_InsertObject(parent, parent, c);
  // Releasing the middle child must join a and c in both directions. Releasing a, then the first
  // child, must also move the parent's first-child pointer on to c. Otherwise the parent's own
  // release would follow links into freed blocks.
  EXPECT_EQ(OBJ_DestroyObject(b), 0);
  EXPECT_EQ(OBJ_GetNextSibling(a), c);
  EXPECT_EQ(OBJ_GetPrevSibling(c), a);
  EXPECT_EQ(OBJ_DestroyObject(a), 0);
  EXPECT_EQ(OBJ_GetFirstChild(parent), c);
  EXPECT_EQ(OBJ_CountChildren(parent), 1);
  EXPECT_EQ(OBJ_DestroyObject(parent), 0);
}

TEST_F(Objects, HeaderSmallerThanRecordIsWidened) {
  // 4 bytes cannot hold the header. The size has to be raised before the header is filled, or
  // writing the count and links would run past the block.
  void* o = OBJ_Create(OBJCLASS_API_DATA, OBJ_FLAG_WITH_ID, 4, nullptr);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(H(o)->refCount, 1);
  EXPECT_EQ(OBJ_GetObjectFromID(OBJ_GetObjectID(o)), o);
  EXPECT_EQ(OBJ_DestroyObject(o), 0);
}

}  // namespace
