// Undo and redo of recorded creations and deletions, delete and undelete
// with the shadow flag, and compacting (each deleted element freed once:
// AddressSanitizer reports a double free or a leak).
#include "element_fixture.h"

using namespace tarvex::test;

namespace {

struct Layer {
  EdtDesc* desc = EEL_CreateEdtDesc(nullptr, 2);
  ~Layer() { eel_DestroyEdtDescData(desc); }
  LineElement* add(int32_t x) {
    LineElement* l = newLine(x, 0, x + 40960, 40960);
    EGF_CalcLineMer(&l->hdr, nullptr);
    EEL_AppendObject(desc->root, &l->hdr);
    return l;
  }
  std::vector<int32_t> actions(const UndoItem* item) const {
    std::vector<int32_t> out;
    for (; item != nullptr; item = item->next) out.push_back(item->action);
    return out;
  }
};

bool undoDeleted(const LineElement* l) { return (l->hdr.flags & ELF_DELETED) != 0; }

}  // namespace

TEST(Undo, BracketedDeletions) {
  Layer layer;
  ASSERT_NE(layer.desc, nullptr);
  LineElement* a = layer.add(0);
  LineElement* b = layer.add(409600);
  ASSERT_EQ(eel_AddUndoItem(layer.desc, UNDO_GROUP_BEGIN, nullptr), 0);
  EEL_DeleteObject(&a->hdr);
  EEL_DeleteObject(&b->hdr);
  eel_AddUndoItem(layer.desc, UNDO_DELETED, &a->hdr);
  eel_AddUndoItem(layer.desc, UNDO_DELETED, &b->hdr);
  eel_AddUndoItem(layer.desc, UNDO_GROUP_END, nullptr);
  ASSERT_TRUE(undoDeleted(a) && undoDeleted(b));
  Mer damaged{1, 2, 3, 4};
  ASSERT_EQ(eel_UndoRedo(layer.desc, 0, &damaged, nullptr), 0);
  EXPECT_FALSE(undoDeleted(a));
  EXPECT_FALSE(undoDeleted(b));
  EXPECT_EQ(layer.desc->undoList, nullptr);
  EXPECT_EQ(layer.actions(layer.desc->redoList), (std::vector<int32_t>{98, 2, 2, 99}));
  EXPECT_EQ(damaged.xmin, a->mer.xmin);
  EXPECT_EQ(damaged.xmax, b->mer.xmax);
  EXPECT_EQ(layer.desc->undoRecording, 1);
  // The root's MER was rebuilt from the undeleted elements.
  EXPECT_EQ(layer.desc->root->mer.xmax, b->mer.xmax);
  ASSERT_EQ(eel_UndoRedo(layer.desc, 1, &damaged, nullptr), 0);
  EXPECT_TRUE(undoDeleted(a));
  EXPECT_TRUE(undoDeleted(b));
  EXPECT_EQ(layer.desc->redoList, nullptr);
  EXPECT_EQ(layer.actions(layer.desc->undoList), (std::vector<int32_t>{98, 2, 2, 99}));
  EXPECT_EQ(layer.desc->root->mer.xmin, EEL_MER_EMPTY);
  // Empty lists: -1 and nothing changes.
  EXPECT_EQ(eel_UndoRedo(layer.desc, 1, &damaged, nullptr), -1);
  EXPECT_EQ(eel_UndoRedo(nullptr, 0, &damaged, nullptr), -1);
}

TEST(Undo, SingleItemAndRecordingRules) {
  Layer layer;
  LineElement* a = layer.add(0);
  LineElement* b = layer.add(409600);
  eel_AddUndoItem(layer.desc, UNDO_CREATED, &b->hdr);
  eel_AddUndoItem(layer.desc, UNDO_CREATED, &a->hdr);
  ASSERT_EQ(eel_UndoRedo(layer.desc, 0, nullptr, nullptr), 0);
  EXPECT_TRUE(undoDeleted(a));
  EXPECT_FALSE(undoDeleted(b));
  EXPECT_EQ(layer.actions(layer.desc->undoList), std::vector<int32_t>{1});
  // Recording a new item empties the redo list; with recording off nothing is kept.
  ASSERT_NE(layer.desc->redoList, nullptr);
  layer.desc->undoRecording = 0;
  EXPECT_EQ(eel_AddUndoItem(layer.desc, UNDO_CREATED, &a->hdr), 0);
  EXPECT_NE(layer.desc->redoList, nullptr);
  layer.desc->undoRecording = 1;
  // A modified item keeps a deep copy, freed with the list.
  EXPECT_EQ(eel_AddUndoItem(layer.desc, UNDO_MODIFIED, &b->hdr), 0);
  EXPECT_EQ(layer.desc->redoList, nullptr);
  EXPECT_EQ(layer.actions(layer.desc->undoList), (std::vector<int32_t>{1, 3}));
  ASSERT_NE(layer.desc->undoList->next->savedCopy, nullptr);
  EXPECT_NE(layer.desc->undoList->next->savedCopy, &b->hdr);
  // Undoing the modification does nothing to the element.
  ASSERT_EQ(eel_UndoRedo(layer.desc, 0, nullptr, nullptr), 0);
  EXPECT_FALSE(undoDeleted(b));
}

TEST(Undo, ShadowFlagKeepsAnEarlierDeletion) {
  Layer layer;
  LineElement* a = layer.add(0);
  EEL_DeleteObject(&a->hdr);
  EEL_DeleteObject(&a->hdr);
  EEL_UndeleteObject(&a->hdr);
  EXPECT_TRUE(undoDeleted(a));
  EEL_UndeleteObject(&a->hdr);
  EXPECT_FALSE(undoDeleted(a));
  // A group and its visible children are deleted together.
  GroupElement* g = newGroup(GRF_UNB);
  LineElement* child = newLine(0, 0, 1, 1);
  EEL_AppendObject(g, &child->hdr);
  EEL_AppendObject(layer.desc->root, &g->hdr);
  EEL_DeleteObject(&g->hdr);
  EXPECT_TRUE(undoDeleted(child));
  EXPECT_TRUE(g->hdr.flags & ELF_DELETED);
  EEL_UndeleteObject(&g->hdr);
  EXPECT_FALSE(undoDeleted(child));
}

TEST(Undo, CompactFreesDeletedElementsOnce) {
  Layer layer;
  LineElement* kept = layer.add(0);
  LineElement* gone = layer.add(4096);
  EEL_DeleteObject(&gone->hdr);
  // A replaced element stays deleted after undelete; compacting frees it.
  LineElement* old = layer.add(8192);
  LineElement* replacement = newLine(0, 0, 2, 2);
  EEL_ReplaceObject(layer.desc->root, &old->hdr, &replacement->hdr);
  EEL_UndeleteObject(&old->hdr);
  EXPECT_TRUE(undoDeleted(old));
  // A deleted group with deleted children (and one undeleted one).
  GroupElement* g = newGroup(GRF_UNB);
  LineElement* c1 = newLine(0, 0, 1, 1);
  LineElement* c2 = newLine(0, 0, 1, 1);
  LineElement* c3 = newLine(0, 0, 1, 1);
  EEL_AppendObject(g, &c1->hdr);
  EEL_AppendObject(g, &c2->hdr);
  EEL_AppendObject(g, &c3->hdr);
  EEL_AppendObject(layer.desc->root, &g->hdr);
  EEL_DeleteObject(&c1->hdr);
  EEL_DeleteObject(&g->hdr);
  c3->hdr.flags &= ~ELF_DELETED;
  // A deleted group inside an undeleted one.
  GroupElement* outer = newGroup(GRF_UNB);
  GroupElement* inner = newGroup(GRF_UNB);
  EEL_AppendObject(inner, &newLine(0, 0, 1, 1)->hdr);
  EEL_AppendObject(outer, &inner->hdr);
  LineElement* survivor = newLine(0, 0, 1, 1);
  EEL_AppendObject(outer, &survivor->hdr);
  EEL_AppendObject(layer.desc->root, &outer->hdr);
  EEL_DeleteObject(&inner->hdr);
  eel_AddUndoItem(layer.desc, UNDO_DELETED, &gone->hdr);
  eel_CompactDesc(layer.desc, nullptr);
  EXPECT_EQ(layer.desc->undoList, nullptr);
  std::vector<ElementRecord*> left;
  for (ElementRecord* e = layer.desc->root->firstChild; e != nullptr; e = e->next) left.push_back(e);
  EXPECT_EQ(left, (std::vector<ElementRecord*>{&kept->hdr, &replacement->hdr, &outer->hdr}));
  EXPECT_EQ(outer->firstChild, &survivor->hdr);
  EXPECT_EQ(survivor->hdr.parent, &outer->hdr);
  EXPECT_EQ(kept->hdr.parent, &layer.desc->root->hdr);
}
