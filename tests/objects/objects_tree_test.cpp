// The object tree: insertion (head, tail, after a grandchild's branch,
// object lists), removal and moves, navigation by links, and on-demand
// loading of node classes through the document manager.
#include <gtest/gtest.h>

#include <vector>

#include "objects_fakes.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex23.h"
#include "reset_all.h"

namespace {

class ObjectTree : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fakes::install());
    obj_ResetAll();
    fakes::state().docActive = true;
  }
  void TearDown() override {
    for (void* o : roots_) OBJ_DestroyObject(o);
    obj_ResetAll();
    fakes::remove();
  }
  // A free-standing object that the fixture releases at the end (with its
  // children) unless the test takes it into a tree.
  void* make(uint16_t cls = OBJCLASS_API_DATA) {
    void* o = OBJ_Create(cls, cls == OBJCLASS_API_DATA ? 0 : OBJ_FLAG_WITH_ID, fakes::recordSize(cls, 64), nullptr);
    roots_.push_back(o);
    return o;
  }
  void adopt(void* parent, void* child) {
    ASSERT_EQ(OBJ_InsertObject(parent, parent, child), 0);
    std::erase(roots_, child);
  }
  std::vector<void*> children(void* parent) {
    std::vector<void*> out;
    for (ObjectHeader* c = static_cast<ObjectHeader*>(parent)->firstChild; c; c = c->nextSibling)
      out.push_back(c);
    return out;
  }
  std::vector<void*> roots_;
};

TEST_F(ObjectTree, InsertAsOnlyChildWithParentAsAfter) {
  void* p = make();
  void* c = make();
  ASSERT_EQ(OBJ_InsertObject(p, p, c), 0);
  std::erase(roots_, c);
  EXPECT_EQ(children(p), std::vector<void*>{c});
  EXPECT_EQ(OBJ_GetParent(c), p);
  EXPECT_EQ(OBJ_GetChildNum(c), 0);
}

TEST_F(ObjectTree, InsertHeadTailAndAfter) {
  void* p = make();
  void* a = make();
  void* b = make();
  void* c = make();
  void* d = make();
  adopt(p, b);                                    // [b]
  ASSERT_EQ(OBJ_InsertObject(p, nullptr, a), 0);  // head: [a b]
  std::erase(roots_, a);
  adopt(p, d);                                    // tail: [a b d]
  ASSERT_EQ(OBJ_InsertObject(p, b, c), 0);        // after b: [a b c d]
  std::erase(roots_, c);
  EXPECT_EQ(children(p), (std::vector<void*>{a, b, c, d}));
  EXPECT_EQ(OBJ_GetChildNum(d), 3);
  EXPECT_EQ(OBJ_GetPrevSibling(c), b);
  EXPECT_EQ(OBJ_GetNextSibling(c), d);
  EXPECT_EQ(OBJ_GetFirstSibling(d), a);
  EXPECT_EQ(OBJ_GetLastSibling(a), d);
  EXPECT_EQ(OBJ_GetLastChild(p), d);
  EXPECT_EQ(OBJ_GetNthChild(p, 2), c);
  EXPECT_EQ(OBJ_GetNthChild(p, 4), nullptr);
  EXPECT_EQ(OBJ_CountChildren(p), 4);
  EXPECT_EQ(OBJ_CountLoadedChildren(p), 4);
}

TEST_F(ObjectTree, InsertAfterGrandchildUsesItsBranch) {
  void* p = make();
  void* a = make();
  void* b = make();
  void* grand = make();
  void* x = make();
  adopt(p, a);
  adopt(p, b);
  adopt(a, grand);
  ASSERT_EQ(OBJ_InsertObject(p, grand, x), 0);  // after a, the grandchild's branch
  std::erase(roots_, x);
  EXPECT_EQ(children(p), (std::vector<void*>{a, x, b}));
}

TEST_F(ObjectTree, InsertRefusals) {
  void* p = make();
  void* stranger = make();
  void* c = make();
  EXPECT_EQ(OBJ_InsertObject(nullptr, nullptr, c), -1);
  EXPECT_EQ(OBJ_InsertObject(p, nullptr, nullptr), -1);
  EXPECT_EQ(OBJ_InsertObject(p, stranger, c), -1);  // not below p
  EXPECT_TRUE(children(p).empty());
  // An object cannot go below itself.
  adopt(p, c);
  EXPECT_EQ(OBJ_InsertObject(c, nullptr, p), -1);
  EXPECT_EQ(OBJ_GetParent(p), nullptr);
}

TEST_F(ObjectTree, DocumentManagerAsksForNodesAndLayers) {
  void* page = make(OBJCLASS_NODE);
  void* doc = make(OBJCLASS_NODE);
  void* layer = make(OBJCLASS_LAYER);
  fakes::state().insertAnswer = -1;
  // A node is refused before it is linked.
  EXPECT_EQ(OBJ_InsertObject(doc, doc, page), -1);
  EXPECT_TRUE(children(doc).empty());
  // A layer is linked first; the document manager's answer is returned.
  EXPECT_EQ(OBJ_InsertObject(page, page, layer), -1);
  std::erase(roots_, layer);
  EXPECT_EQ(children(page), std::vector<void*>{layer});
  EXPECT_EQ(fakes::countCalls("DOC_InsertObject"), 2);
  // Other classes are not shown to the document manager.
  fakes::state().calls.clear();
  void* plain = make();
  adopt(page, plain);
  EXPECT_EQ(fakes::countCalls("DOC_InsertObject"), 0);
}

TEST_F(ObjectTree, InsertingObjectListKeepsOrder) {
  void* list = OBJ_CreateList();
  ASSERT_NE(list, nullptr);
  // Gives the list these objects, in this order.
  auto fill = [list](std::initializer_list<void*> objects) {
    while (OBJ_ListRemoveTail(list)) {
    }
    for (void* o : objects) ASSERT_EQ(OBJ_ListInsertObject(list, OBJ_ListGetCount(list), o), 0);
  };
  void* p = make();
  void* a = make();
  void* z = make();
  adopt(p, a);
  adopt(p, z);
  void* x1 = make();
  void* x2 = make();
  void* x3 = make();
  fill({x1, x2, x3});
  EXPECT_EQ(OBJ_InsertObject(p, a, list), 0);
  for (void* x : {x1, x2, x3}) std::erase(roots_, x);
  EXPECT_EQ(children(p), (std::vector<void*>{a, x1, x2, x3, z}));
  // At the head and at the end as well.
  void* h1 = make();
  void* h2 = make();
  fill({h1, h2});
  EXPECT_EQ(OBJ_InsertObject(p, nullptr, list), 0);
  void* t1 = make();
  void* t2 = make();
  fill({t1, t2});
  EXPECT_EQ(OBJ_InsertObject(p, p, list), 0);
  for (void* x : {h1, h2, t1, t2}) std::erase(roots_, x);
  EXPECT_EQ(children(p), (std::vector<void*>{h1, h2, a, x1, x2, x3, z, t1, t2}));
  // The first refusal ends the loop with -1.
  void* n1 = make(OBJCLASS_NODE);
  void* n2 = make(OBJCLASS_NODE);
  fill({n1, n2});
  fakes::state().insertAnswer = -1;
  EXPECT_EQ(OBJ_InsertObject(p, p, list), -1);
  EXPECT_EQ(fakes::countCalls("DOC_InsertObject"), 1);
  // The list goes without its objects, which now belong to the tree or to
  // the fixture.
  EXPECT_EQ(OBJ_DestroyObject(list), 0);
}

TEST_F(ObjectTree, RemoveUnlinksAndKeepsChildren) {
  void* p = make();
  void* a = make();
  void* b = make();
  void* c = make();
  void* g = make();
  adopt(p, a);
  adopt(p, b);
  adopt(p, c);
  adopt(b, g);
  EXPECT_EQ(OBJ_RemoveObject(b), b);
  roots_.push_back(b);
  EXPECT_EQ(children(p), (std::vector<void*>{a, c}));
  EXPECT_EQ(OBJ_GetParent(b), nullptr);
  EXPECT_EQ(OBJ_IsNextSiblingLoaded(b), 0);
  EXPECT_EQ(OBJ_IsPrevSiblingLoaded(b), 0);
  EXPECT_EQ(OBJ_GetFirstChild(b), g);
  EXPECT_EQ(OBJ_RemoveObject(a), a);
  roots_.push_back(a);
  EXPECT_EQ(OBJ_GetFirstChild(p), c);
  EXPECT_EQ(OBJ_RemoveObject(nullptr), nullptr);
}

TEST_F(ObjectTree, RefusedRemovalOfNodeLeavesLinks) {
  void* doc = make(OBJCLASS_NODE);
  void* p1 = make(OBJCLASS_NODE);
  void* p2 = make(OBJCLASS_NODE);
  adopt(doc, p1);
  adopt(doc, p2);
  fakes::state().refuseRemove.insert(p1);
  EXPECT_EQ(OBJ_RemoveObject(p1), nullptr);
  EXPECT_EQ(children(doc), (std::vector<void*>{p1, p2}));
  EXPECT_EQ(OBJ_GetParent(p1), doc);
  EXPECT_EQ(OBJ_RemoveObject(p2), p2);
  roots_.push_back(p2);
  EXPECT_EQ(fakes::countCalls("DOC_RemoveObject"), 2);
}

TEST_F(ObjectTree, MoveObject) {
  void* p = make();
  void* q = make();
  void* a = make();
  void* b = make();
  void* c = make();
  adopt(p, a);
  adopt(p, b);
  adopt(p, c);
  // Its own place: nothing changes.
  EXPECT_EQ(OBJ_MoveObject(p, a, b), 0);
  EXPECT_EQ(OBJ_MoveObject(nullptr, b, b), 0);
  EXPECT_EQ(OBJ_MoveObject(p, nullptr, a), 0);
  EXPECT_EQ(children(p), (std::vector<void*>{a, b, c}));
  // To the end (after = parent), to the head, under another parent.
  EXPECT_EQ(OBJ_MoveObject(p, p, a), 0);
  EXPECT_EQ(children(p), (std::vector<void*>{b, c, a}));
  EXPECT_EQ(OBJ_MoveObject(nullptr, nullptr, a), 0);
  EXPECT_EQ(children(p), (std::vector<void*>{a, b, c}));
  EXPECT_EQ(OBJ_MoveObject(q, nullptr, b), 0);
  EXPECT_EQ(children(p), (std::vector<void*>{a, c}));
  EXPECT_EQ(children(q), std::vector<void*>{b});
  EXPECT_EQ(OBJ_GetParent(b), q);
  // Refusals: no object, after outside the new parent, below itself.
  EXPECT_EQ(OBJ_MoveObject(p, nullptr, nullptr), -1);
  EXPECT_EQ(OBJ_MoveObject(p, b, a), -1);
  EXPECT_EQ(OBJ_MoveObject(b, nullptr, q), -1);
  EXPECT_EQ(fakes::countCalls("DOC_InsertObject"), 0);
}

TEST_F(ObjectTree, NavigationOfNone) {
  EXPECT_EQ(OBJ_GetParent(nullptr), nullptr);
  EXPECT_EQ(OBJ_GetRoot(nullptr), nullptr);
  EXPECT_EQ(OBJ_IsDescendant(nullptr, nullptr), 0);
  EXPECT_EQ(OBJ_GetFirstChild(nullptr), nullptr);
  EXPECT_EQ(OBJ_GetLastChild(nullptr), nullptr);
  EXPECT_EQ(OBJ_GetNthChild(nullptr, 0), nullptr);
  EXPECT_EQ(OBJ_GetNextSibling(nullptr), nullptr);
  EXPECT_EQ(OBJ_GetPrevSibling(nullptr), nullptr);
  EXPECT_EQ(OBJ_GetFirstSibling(nullptr), nullptr);
  EXPECT_EQ(OBJ_GetLastSibling(nullptr), nullptr);
  EXPECT_EQ(OBJ_GetNthSibling(nullptr, 1), nullptr);
  EXPECT_EQ(OBJ_IsFirstChildLoaded(nullptr), 0);
  EXPECT_EQ(OBJ_IsNthChildLoaded(nullptr, 0), 0);
  EXPECT_EQ(OBJ_CountChildren(nullptr), 0);
  EXPECT_EQ(OBJ_CountLoadedChildren(nullptr), 0);
  EXPECT_EQ(OBJ_GetChildNum(nullptr), 0);
  EXPECT_EQ(OBJ_CopyObject(nullptr), nullptr);
}

TEST_F(ObjectTree, RootDescendantAndLoadedQueries) {
  void* r = make();
  void* a = make();
  void* b = make();
  void* g = make();
  adopt(r, a);
  adopt(r, b);
  adopt(a, g);
  EXPECT_EQ(OBJ_GetRoot(g), r);
  EXPECT_EQ(OBJ_IsDescendant(r, g), 1);
  EXPECT_EQ(OBJ_IsDescendant(g, g), 1);
  EXPECT_EQ(OBJ_IsDescendant(b, g), 0);
  EXPECT_EQ(OBJ_IsNthChildLoaded(r, 0), OBJ_IsFirstChildLoaded(r));
  EXPECT_EQ(OBJ_IsNthChildLoaded(r, 1), 1);
  EXPECT_EQ(OBJ_IsNthChildLoaded(r, 2), 0);
  EXPECT_EQ(OBJ_IsNthChildLoaded(g, 0), 0);
  EXPECT_EQ(OBJ_IsNthSiblingLoaded(b, 0), 1);
  EXPECT_EQ(OBJ_IsNthSiblingLoaded(b, 1), 1);
  EXPECT_EQ(OBJ_IsNthSiblingLoaded(b, 2), 0);
  EXPECT_EQ(OBJ_GetNthSibling(b, 0), a);  // counted from 0
  EXPECT_EQ(OBJ_GetNthSibling(a, 1), b);
  EXPECT_EQ(OBJ_GetNthSibling(a, 2), nullptr);
}

TEST_F(ObjectTree, NodeChildrenLoadOnFirstRequest) {
  void* doc = make(OBJCLASS_NODE);
  void* p1 = make(OBJCLASS_NODE);
  void* p2 = make(OBJCLASS_NODE);
  void* p3 = make(OBJCLASS_NODE);
  std::erase(roots_, p1);
  std::erase(roots_, p2);
  std::erase(roots_, p3);
  fakes::state().lazyChildren[doc] = {p1, p2, p3};
  EXPECT_EQ(OBJ_IsFirstChildLoaded(doc), 0);
  EXPECT_EQ(OBJ_CountLoadedChildren(doc), 3);  // loads, then counts
  EXPECT_EQ(OBJ_IsFirstChildLoaded(doc), 1);
  EXPECT_EQ(OBJ_GetNthChild(doc, 2), p3);
  EXPECT_EQ(OBJ_GetNthChild(doc, 0), p1);
  EXPECT_GE(fakes::countCalls("DOC_FetchAndLoad", p3), 1);
  EXPECT_EQ(OBJ_GetLastChild(doc), p3);
  // A layer-free page has no children.
  EXPECT_EQ(OBJ_CountChildren(p2), 0);
}

TEST_F(ObjectTree, FetchFailureYieldsNone) {
  void* doc = make(OBJCLASS_NODE);
  void* p1 = make(OBJCLASS_NODE);
  adopt(doc, p1);
  fakes::state().fetchFails.insert(doc);
  EXPECT_EQ(OBJ_GetFirstChild(doc), nullptr);
  EXPECT_EQ(OBJ_GetLastChild(doc), nullptr);
  EXPECT_EQ(OBJ_GetNthChild(doc, 0), nullptr);
  fakes::state().fetchFails = {p1};  // the child itself fails to load
  EXPECT_EQ(OBJ_GetFirstChild(doc), nullptr);
  fakes::state().fetchFails.clear();
  EXPECT_EQ(OBJ_GetFirstChild(doc), p1);
  // The loaded queries never load.
  fakes::state().calls.clear();
  EXPECT_EQ(OBJ_IsFirstChildLoaded(doc), 1);
  EXPECT_EQ(OBJ_IsNextSiblingLoaded(p1), 0);
  EXPECT_TRUE(fakes::state().calls.empty());
}

TEST_F(ObjectTree, MultiFileContainerLoadsNextSiblings) {
  void* doc = make(OBJCLASS_NODE);
  void* p1 = make(OBJCLASS_NODE);
  void* p2 = make(OBJCLASS_NODE);
  void* p3 = make(OBJCLASS_NODE);
  adopt(doc, p1);
  std::erase(roots_, p2);
  std::erase(roots_, p3);
  fakes::state().morePages[doc] = {p2, p3};
  EXPECT_EQ(OBJ_GetNextSibling(p1), p2);
  EXPECT_EQ(fakes::countCalls("DOC_LoadNextSibling", p1), 1);
  // The last sibling of a node loads every following page.
  EXPECT_EQ(OBJ_GetLastSibling(p1), p3);
  EXPECT_EQ(children(doc), (std::vector<void*>{p1, p2, p3}));
  EXPECT_EQ(OBJ_GetNextSibling(p3), nullptr);
}

TEST_F(ObjectTree, CountLoadedChildrenOfContainerAsksPageCounter) {
  void* doc = make(OBJCLASS_NODE);
  void* p1 = make(OBJCLASS_NODE);
  void* p2 = make(OBJCLASS_NODE);
  adopt(doc, p1);
  adopt(doc, p2);
  fakes::state().kinds[doc] = 8;
  fakes::state().pageCountAnswer = 42;
  EXPECT_EQ(OBJ_CountLoadedChildren(doc), 42);
  ASSERT_EQ(fakes::countCalls("DLG_PageCntDlg"), 1);
  EXPECT_EQ(fakes::countCalls("DLG_PageCntDlg", p2), 1);  // the last counted page
  // Other kinds count the present children only.
  fakes::state().kinds[doc] = 7;
  EXPECT_EQ(OBJ_CountLoadedChildren(doc), 2);
}

TEST_F(ObjectTree, CopyDispatchesByClass) {
  void* layer = make(OBJCLASS_LAYER);
  void* plain = make();
  fakes::state().calls.clear();
  void* copy = OBJ_CopyObject(layer);
  EXPECT_EQ(fakes::countCalls("ELS_CreateCopy", layer), 1);
  if (copy) {
    // The fakes keep the document manager's destroy step from running at
    // tear-down: the copy's own parts are freed here.
    DOC_DestroyObject(copy);
    roots_.push_back(copy);
  }
  EXPECT_EQ(OBJ_CopyObject(plain), nullptr);
}

}  // namespace
