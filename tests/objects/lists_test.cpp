// Object lists and user attribute lists: counts, insertion, removal, swaps,
// destruction with and without the objects, attribute names without case,
// deletion, copies and the system's list.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tarvex02.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "reset_all.h"

namespace {

// Each test starts from reset message, frame, configuration and object state, with the INI file
// named inside a temporary directory of its own, so nothing stored by one test reaches the next.
// The tests build object lists and attribute lists through the public calls and check answers,
// order and reference counts. Wrong classes and missing names are tried as well as good input.
// TearDown resets the configuration before the objects.
class Lists : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    // An empty path would turn the INI name into "/TARVEX.INI" at the root of the file system. A
    // fatal failure in SetUp skips the test body.
    ASSERT_FALSE(dir_.empty());
    msg_ResetState();
    qel_ResetFrame();
    cfg_ResetState();
    obj_ResetAll();
    std::string ini = dir_ + "/TARVEX.INI";
    QEL_SetINIFilename(ini.c_str());
  }
  void TearDown() override {
    cfg_ResetState();
    obj_ResetAll();
    qel_ResetFrame();
  }
  // A block of header size only, with one reference that belongs to the caller. The null last
  // argument means the private part is not asked for.
  static void* plainObject() { return OBJ_Create(OBJCLASS_1795, 0, sizeof(ObjectHeader), nullptr); }
  // tmp_ must stay declared before dir_: members are initialised in declaration order, and dir_ is
  // read from tmp_.
  tarvex::test::TempDir tmp_{"tarvex-lists"};
  const std::string dir_ = tmp_.path();
};

TEST_F(Lists, InsertGetRemove) {
  void* list = OBJ_CreateList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(OBJ_GetClass(list), OBJCLASS_OBJ_LIST);
  void* a = plainObject();
  void* b = plainObject();
  void* c = plainObject();
  EXPECT_EQ(OBJ_ListInsertObject(list, 0, a), 0);
  EXPECT_EQ(OBJ_ListInsertObject(list, 1, c), 0);
  // Index 1 is already taken by c, which moves up to index 2, so the order becomes a, b, c.
  EXPECT_EQ(OBJ_ListInsertObject(list, 1, b), 0);
  EXPECT_EQ(OBJ_ListGetCount(list), 3);
  EXPECT_EQ(OBJ_ListGetObject(list, 0), a);
  EXPECT_EQ(OBJ_ListGetObject(list, 1), b);
  EXPECT_EQ(OBJ_ListGetObject(list, 2), c);
  EXPECT_EQ(OBJ_ListGetObject(list, 3), nullptr);
  EXPECT_EQ(OBJ_ListGetTail(list), c);
  // Swapping the ends gives c, b, a. An index swapped with itself also counts as success, but
  // index 3 equals the count and is refused with the order unchanged.
  EXPECT_EQ(OBJ_SwapObjects(list, 0, 2), 1);
  EXPECT_EQ(OBJ_ListGetObject(list, 0), c);
  EXPECT_EQ(OBJ_SwapObjects(list, 1, 1), 1);
  EXPECT_EQ(OBJ_SwapObjects(list, 0, 3), 0);
  EXPECT_EQ(OBJ_ListGetObject(list, 0), c);
  // Removal hands the object back without releasing it: b is inserted again further down, and a is
  // still valid after the list is gone.
  EXPECT_EQ(OBJ_ListRemoveObject(list, 1), b);
  EXPECT_EQ(OBJ_ListRemoveObject(list, 5), nullptr);
  EXPECT_EQ(OBJ_ListRemoveTail(list), a);
  EXPECT_EQ(OBJ_ListGetCount(list), 1);
  // An index past the end appends.
  EXPECT_EQ(OBJ_ListInsertObject(list, 40, b), 0);
  EXPECT_EQ(OBJ_ListGetCount(list), 2);
  EXPECT_EQ(OBJ_ListGetObject(list, 1), b);
  // The list holds c and b here and releases both. a was removed earlier, so it needs its own
  // release.
  EXPECT_EQ(OBJ_DestroyListAndObjects(list), 0);
  OBJ_DestroyObject(a);
}

TEST_F(Lists, EmptyAndForeignLists) {
  void* list = OBJ_CreateList();
  EXPECT_EQ(OBJ_ListRemoveTail(list), nullptr);
  EXPECT_EQ(OBJ_ListGetTail(list), nullptr);
  EXPECT_EQ(OBJ_ListGetCount(nullptr), 0);
  void* other = plainObject();
  EXPECT_EQ(OBJ_ListGetCount(other), 0);
  // A refused insertion takes nothing over, so list still has to be destroyed separately at the
  // end.
  EXPECT_EQ(OBJ_ListInsertObject(other, 0, list), -1);
  EXPECT_EQ(OBJ_SwapObjects(other, 0, 0), 0);
  EXPECT_EQ(OBJ_DestroyPrivateObjectList(other), -1);
  EXPECT_EQ(OBJ_ListRemoveObject(other, 0), nullptr);
  OBJ_DestroyObject(other);
  OBJ_DestroyObject(list);
}

TEST_F(Lists, DestroyingTheListKeepsItsObjects) {
  void* list = OBJ_CreateList();
  void* a = plainObject();
  OBJ_AddReference(a);  // one reference for the list, one kept here
  OBJ_ListInsertObject(list, 0, a);
  // Insertion takes no reference of its own and plain destruction gives none back, so the count is
  // still 2. Destroying list2 with its objects releases a once, from 2 to 1.
  EXPECT_EQ(OBJ_DestroyObject(list), 0);
  EXPECT_EQ(OBJ_GetReference(a), 2);
  void* list2 = OBJ_CreateList();
  OBJ_ListInsertObject(list2, 0, a);
  EXPECT_EQ(OBJ_DestroyListAndObjects(list2), 0);
  EXPECT_EQ(OBJ_GetReference(a), 1);
  OBJ_DestroyObject(a);
}

TEST_F(Lists, AttributeNamesIgnoreCase) {
  void* ua = TSL_CreateUserAttributeList();
  ASSERT_NE(ua, nullptr);
  EXPECT_EQ(OBJ_GetClass(ua), OBJCLASS_USER_ATTR);
  EXPECT_EQ(TSL_SetUserAttribute(ua, "symbolic name", 4, "abc"), 0);
  // The start value differs from the expected size, which proves that the call writes it. The 4
  // includes the terminator of "abc".
  uint32_t size = 99;
  const char* data = static_cast<const char*>(TSL_GetUserAttribute(ua, "SYMBOLIC NAME", &size));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 4u);
  EXPECT_STREQ(data, "abc");
  EXPECT_EQ(TSL_SetUserAttribute(ua, "Symbolic Name", 3, "xy"), 0);
  EXPECT_EQ(TSL_GetUserAttributeSize(ua, "symbolic NAME"), 3u);
  // A name that is not found must leave the caller's size as it was, so 77 has to survive.
  size = 77;
  EXPECT_EQ(TSL_GetUserAttribute(ua, "absent", &size), nullptr);
  EXPECT_EQ(size, 77u);
  // A size of 0 is accepted even with a data pointer that is not null, and the size then read back
  // is 0.
  EXPECT_EQ(TSL_SetUserAttribute(ua, "SYMBOLIC name", 0, "x"), 0);
  EXPECT_EQ(TSL_GetUserAttributeSize(ua, "symbolic name"), 0u);
  EXPECT_EQ(TSL_DeleteUserAttribute(ua, "absent"), 0);
  void* other = OBJ_Create(OBJCLASS_1795, 0, sizeof(ObjectHeader), nullptr);
  EXPECT_EQ(TSL_DeleteUserAttribute(other, "x"), -1);
  EXPECT_EQ(TSL_SetUserAttribute(other, "x", 1, "x"), -1);
  EXPECT_EQ(TSL_DestroyUserAttributeList(other), -1);
  EXPECT_EQ(TSL_CopyUserAttributeList(other), nullptr);
  OBJ_DestroyObject(other);
  OBJ_DestroyObject(ua);
}

TEST_F(Lists, AnAttributeSetFromItsOwnDataKeepsIt) {
  void* ua = TSL_CreateUserAttributeList();
  ASSERT_EQ(TSL_SetUserAttribute(ua, "Note", 6, "hello"), 0);
  uint32_t size = 0;
  void* own = TSL_GetUserAttribute(ua, "note", &size);
  ASSERT_NE(own, nullptr);
  // The whole value and a part of it, each given back from the list's own block.
  EXPECT_EQ(TSL_SetUserAttribute(ua, "NOTE", size, own), 0);
  EXPECT_STREQ(static_cast<const char*>(TSL_GetUserAttribute(ua, "note", nullptr)), "hello");
  // The pointer is fetched again because the call above may have put the value into another block.
  own = TSL_GetUserAttribute(ua, "note", nullptr);
  // Offset 3 in "hello" leaves "lo" and its terminator, which makes 3 bytes.
  EXPECT_EQ(TSL_SetUserAttribute(ua, "note", 3, static_cast<char*>(own) + 3), 0);
  EXPECT_STREQ(static_cast<const char*>(TSL_GetUserAttribute(ua, "note", &size)), "lo");
  EXPECT_EQ(size, 3u);
  OBJ_DestroyObject(ua);
}

TEST_F(Lists, CopyingReversesTheChain) {
  void* ua = TSL_CreateUserAttributeList();
  TSL_SetUserAttribute(ua, "A", 2, "a");
  TSL_SetUserAttribute(ua, "B", 2, "b");  // chain B, A
  void* copy = TSL_CopyUserAttributeList(ua);
  ASSERT_NE(copy, nullptr);
  // Local copies of the library's layouts, used to walk the chain directly. Field order and types
  // must match the library's, or the casts below read the wrong bytes.
  struct Entry {
    char* name;
    uint32_t size;
    void* data;
    Entry* next;
  };
  struct Ua {
    ObjectHeader header;
    Entry* first;
  };
  const Entry* first = static_cast<Ua*>(copy)->first;
  ASSERT_NE(first, nullptr);
  // The source chain is B, A because the newest entry goes to the front; the copy has to read A,
  // B.
  EXPECT_STREQ(first->name, "A");
  ASSERT_NE(first->next, nullptr);
  EXPECT_STREQ(first->next->name, "B");
  EXPECT_STREQ(static_cast<const char*>(TSL_GetUserAttribute(copy, "b", nullptr)), "b");
  // The copy owns its data.
  TSL_SetUserAttribute(ua, "b", 2, "z");
  EXPECT_STREQ(static_cast<const char*>(TSL_GetUserAttribute(copy, "b", nullptr)), "b");
  OBJ_DestroyObject(copy);
  OBJ_DestroyObject(ua);
}

TEST_F(Lists, NoOwnerMeansTheSystemList) {
  EXPECT_EQ(TSL_SetUserAttribute(nullptr, "User Info", 6, "hello"), 0);
  auto* sys = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  ASSERT_NE(sys, nullptr);
  EXPECT_STREQ(static_cast<const char*>(TSL_GetUserAttribute(sys->userAttributes, "user info", nullptr)),
               "hello");
  EXPECT_STREQ(static_cast<const char*>(TSL_GetUserAttribute(nullptr, "USER INFO", nullptr)), "hello");
  EXPECT_EQ(CFG_CloseLib(), 0);
  // The preferences record is still read after the close, so the pointer in it must be null and
  // not left at a released list.
  EXPECT_EQ(sys->userAttributes, nullptr);
}

}  // namespace
