// The element operations that find their edit descriptor through a vector
// layer or its view (the layer's vector data, the view's layer and map):
// walks from a reference, undo and redo, deleting the selection and
// compacting, on layers made by the document tree.
#include <cstring>
#include <vector>

#include "element_fixture.h"
#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvexplat.h"
#include "reset_all.h"

using namespace tarvex::test;

namespace {

class LayerViews : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    msg_ResetState();
    obj_ResetAll();
    DOC_InitializeViewRegistry();
    doc_ResetCounters();
    layer_ = DOC_CreateNewLayer(DOC_LAYER_EDIT, 3);
    ASSERT_NE(layer_, nullptr);
    view_ = DOC_GetView(nullptr, layer_);
    ASSERT_NE(view_, nullptr);
    desc_ = eel_GetEdtDesc(layer_);
    ASSERT_NE(desc_, nullptr);
  }
  void TearDown() override {
    if (layer_ != nullptr) OBJ_DestroyObject(layer_);
    DOC_DestroyViewRegistry();
    obj_ResetAll();
    msg_ResetState();
  }

  LineElement* add(int32_t x, GroupElement* parent = nullptr) {
    LineElement* l = newLine(x, 0, x + 40960, 40960);
    EGF_CalcLineMer(&l->hdr, nullptr);
    EEL_AppendObject(parent != nullptr ? parent : desc_->root, &l->hdr);
    return l;
  }
  static std::vector<int32_t> actions(const UndoItem* item) {
    std::vector<int32_t> out;
    for (; item != nullptr; item = item->next) out.push_back(item->action);
    return out;
  }
  std::vector<ElementRecord*> rootChildren() const {
    std::vector<ElementRecord*> out;
    for (ElementRecord* e = desc_->root->firstChild; e != nullptr; e = e->next) out.push_back(e);
    return out;
  }

  void* layer_ = nullptr;
  void* view_ = nullptr;
  EdtDesc* desc_ = nullptr;
};

bool deleted(const LineElement* l) { return (l->hdr.flags & ELF_DELETED) != 0; }

// Every undeleted element at every depth, each before its children.
constexpr uint32_t kEveryElement =
    EEM_UNDELETED | EEM_BEFORE | EEM_ALL_DEPTHS | EEM_SELECTED | EEM_UNSELECTED;

struct Visits {
  std::vector<ElementRecord*> elements;
  int finalCalls = 0;
  void* context = nullptr;
};

int32_t layerViewsRecord(void* context, ElementRecord* element, void* data, EnumState*) {
  auto* v = static_cast<Visits*>(data);
  v->context = context;
  if (element == nullptr) ++v->finalCalls;
  else v->elements.push_back(element);
  return 0;
}

}  // namespace

TEST_F(LayerViews, TheLayerAndItsViewAnswerOneDescriptor) {
  EXPECT_EQ(TSL_GetProperty(view_, 104), reinterpret_cast<intptr_t>(layer_));
  EXPECT_EQ(eel_GetEdtDesc(view_), desc_);
  EXPECT_EQ(desc_->root->groupFlags, 0x27u);
  EXPECT_EQ(desc_->undoRecording, 1);
  // Undo items are recorded on the layer, through the layer or the view.
  LineElement* a = add(0);
  EXPECT_EQ(EEL_AddUndoItem(layer_, UNDO_CREATED, &a->hdr), 0);
  EXPECT_EQ(EEL_AddUndoItem(view_, UNDO_CREATED, &a->hdr), 0);
  EXPECT_EQ(actions(desc_->undoList), (std::vector<int32_t>{1, 1}));
  EEL_FlushUndoList(view_);
  EXPECT_EQ(desc_->undoList, nullptr);
  EXPECT_EQ(EEL_AddUndoItem(desc_, UNDO_CREATED, &a->hdr), -1);  // not a layer
  // Destroying the descriptor clears the layer's vector data.
  EXPECT_EQ(EEL_DestroyEdtDesc(layer_), 0);
  EXPECT_EQ(TSL_GetProperty(layer_, 115), 0);
  EXPECT_EQ(eel_GetEdtDesc(view_), nullptr);
  EXPECT_EQ(EEL_UndoLastAction(view_, nullptr), -1);
  EEL_CompactList(view_);  // nothing to do
}

TEST_F(LayerViews, WalksFromTheLayerOrFromAReference) {
  LineElement* a = add(0);
  GroupElement* g = newGroup(GRF_UNB);
  EEL_AppendObject(desc_->root, &g->hdr);
  LineElement* inner = add(4096, g);
  LineElement* b = add(8192);
  Visits all;
  EEL_EnumerateFromReference(view_, nullptr, kEveryElement, layerViewsRecord, &all);
  EXPECT_EQ(all.elements, (std::vector<ElementRecord*>{&a->hdr, &g->hdr, &inner->hdr, &b->hdr}));
  EXPECT_EQ(all.finalCalls, 1);
  EXPECT_EQ(all.context, view_);
  // From a reference: the siblings after it, not the reference itself.
  Visits after;
  EEL_EnumerateFromReference(view_, &a->hdr, kEveryElement, layerViewsRecord, &after);
  EXPECT_EQ(after.elements, (std::vector<ElementRecord*>{&g->hdr, &inner->hdr, &b->hdr}));
  EXPECT_EQ(after.finalCalls, 1);
  Visits last;
  EEL_EnumerateFromReference(view_, &b->hdr, kEveryElement, layerViewsRecord, &last);
  EXPECT_TRUE(last.elements.empty());
  EXPECT_EQ(last.finalCalls, 1);
  // A layer without elements: only the final call.
  Visits none;
  void* empty = DOC_CreateNewLayer(DOC_LAYER_EDIT, 3);
  ASSERT_NE(empty, nullptr);
  EEL_EnumerateFromReference(DOC_GetView(nullptr, empty), nullptr, kEveryElement, layerViewsRecord, &none);
  EXPECT_TRUE(none.elements.empty());
  EXPECT_EQ(none.finalCalls, 1);
  OBJ_DestroyObject(empty);
}

TEST_F(LayerViews, DeletingTheSelectionUndoesAndRedoesAsOneAction) {
  LineElement* a = add(0);
  LineElement* b = add(409600);
  LineElement* kept = add(819200);
  a->hdr.flags |= ELF_SELECTED;
  b->hdr.flags |= ELF_SELECTED;
  EEL_CalcGroupMer(nullptr, desc_->root);
  EEL_DeleteSelectedObjects(view_);
  EXPECT_TRUE(deleted(a));
  EXPECT_TRUE(deleted(b));
  EXPECT_FALSE(deleted(kept));
  ASSERT_EQ(actions(desc_->undoList), (std::vector<int32_t>{98, 2, 2, 99}));
  EXPECT_EQ(desc_->undoList->next->element, &a->hdr);
  EXPECT_EQ(desc_->undoList->next->next->element, &b->hdr);

  Mer damaged{1, 2, 3, 4};
  ASSERT_EQ(EEL_UndoLastAction(view_, &damaged), 0);
  EXPECT_FALSE(deleted(a));
  EXPECT_FALSE(deleted(b));
  EXPECT_EQ(desc_->undoList, nullptr);
  EXPECT_EQ(actions(desc_->redoList), (std::vector<int32_t>{98, 2, 2, 99}));
  Mer both = emptyMer();
  Mer m = emptyMer();
  ASSERT_EQ(EEL_GetObjectMer(&a->hdr, &m, nullptr), 0);
  EEL_ExpandMer(&both, &m);
  ASSERT_EQ(EEL_GetObjectMer(&b->hdr, &m, nullptr), 0);
  EEL_ExpandMer(&both, &m);
  EXPECT_TRUE(merIs(damaged, both.xmin, both.xmax, both.ymin, both.ymax));
  EXPECT_EQ(desc_->undoRecording, 1);

  ASSERT_EQ(EEL_RedoLastUndo(view_, &damaged), 0);
  EXPECT_TRUE(deleted(a));
  EXPECT_TRUE(deleted(b));
  EXPECT_FALSE(deleted(kept));
  EXPECT_EQ(desc_->redoList, nullptr);
  EXPECT_EQ(actions(desc_->undoList), (std::vector<int32_t>{98, 2, 2, 99}));
  EXPECT_EQ(EEL_RedoLastUndo(view_, &damaged), -1);

  // Compacting through the view frees the deleted elements and the history.
  EEL_CompactList(view_);
  EXPECT_EQ(desc_->undoList, nullptr);
  EXPECT_EQ(desc_->redoList, nullptr);
  EXPECT_EQ(rootChildren(), std::vector<ElementRecord*>{&kept->hdr});
}

TEST_F(LayerViews, ASingleItemIsUndoneAlone) {
  LineElement* a = add(0);
  LineElement* b = add(409600);
  ASSERT_EQ(EEL_AddUndoItem(layer_, UNDO_CREATED, &b->hdr), 0);
  ASSERT_EQ(EEL_AddUndoItem(layer_, UNDO_CREATED, &a->hdr), 0);
  ASSERT_EQ(EEL_UndoLastAction(view_, nullptr), 0);
  EXPECT_TRUE(deleted(a));
  EXPECT_FALSE(deleted(b));
  EXPECT_EQ(actions(desc_->undoList), std::vector<int32_t>{1});
  EXPECT_EQ(actions(desc_->redoList), std::vector<int32_t>{1});
  // A new item drops what could be redone.
  ASSERT_EQ(EEL_AddUndoItem(view_, UNDO_CREATED, &b->hdr), 0);
  EXPECT_EQ(desc_->redoList, nullptr);
  EXPECT_EQ(EEL_RedoLastUndo(view_, nullptr), -1);
}

TEST_F(LayerViews, DeletedTwiceUndeletedOnceStaysDeleted) {
  LineElement* a = add(0);
  a->hdr.flags |= ELF_SELECTED;
  EEL_DeleteSelectedObjects(view_);
  ASSERT_EQ(actions(desc_->undoList), (std::vector<int32_t>{98, 2, 99}));
  EEL_DeleteObject(&a->hdr);  // deleted again: the shadow flag keeps the first
  ASSERT_EQ(EEL_UndoLastAction(view_, nullptr), 0);
  EXPECT_TRUE(deleted(a));
  EEL_UndeleteObject(&a->hdr);
  EXPECT_FALSE(deleted(a));
  // Deleting the selection again finds nothing deleted twice.
  EEL_DeleteSelectedObjects(view_);
  EXPECT_TRUE(deleted(a));
  EXPECT_EQ(actions(desc_->undoList), (std::vector<int32_t>{98, 2, 99}));
}

TEST_F(LayerViews, CompactingFreesReplacedAndNestedDeletionsOnce) {
  LineElement* kept = add(0);
  LineElement* old = add(8192);
  LineElement* replacement = newLine(0, 0, 2, 2);
  EEL_ReplaceObject(desc_->root, &old->hdr, &replacement->hdr);
  EEL_UndeleteObject(&old->hdr);
  EXPECT_TRUE(deleted(old));
  // A deleted group with deleted children.
  GroupElement* g = newGroup(GRF_UNB);
  EEL_AppendObject(desc_->root, &g->hdr);
  LineElement* c1 = add(1, g);
  add(2, g);
  EEL_DeleteObject(&c1->hdr);
  g->hdr.flags |= ELF_SELECTED;
  EEL_DeleteSelectedObjects(view_);
  ASSERT_NE(desc_->undoList, nullptr);
  EEL_CompactList(view_);  // AddressSanitizer: each element freed once, none left
  EXPECT_EQ(desc_->undoList, nullptr);
  EXPECT_EQ(rootChildren(), (std::vector<ElementRecord*>{&kept->hdr, &replacement->hdr}));
}

// A red-line layer (kind 7) takes the drawing-tool defaults in the
// foreground colour, unfilled, with open arrowheads and transparent pastes;
// every other kind takes them as they are.
TEST_F(LayerViews, KindSevenDefaults) {
  void* defaults = nullptr;
  ASSERT_NE(CFG_GetDefaults(CFG_GROUP_TOOL, 0), nullptr) << "the tool preferences are read";
  ASSERT_NE(CFG_GetDefaults(CFG_GROUP_DASH, 0), nullptr) << "the dash table is read";
  auto* prefs = static_cast<ToolPrefs*>(CFG_GetDefaults(CFG_GROUP_TOOL, 0));
  const ToolPrefs saved = *prefs;
  prefs->line.colour = 0;
  prefs->box.fillColour = 0;
  prefs->box.style = 0x4300;
  prefs->arrow.style = 0x4000;
  prefs->pasteOperation = 6;
  ASSERT_EQ(EEL_LoadDefaults(nullptr, &defaults, 0), 0);  // no layer: kind 8
  ASSERT_NE(defaults, nullptr);
  EXPECT_EQ(std::memcmp(defaults, prefs, sizeof(ToolPrefs)), 0);
  void* redline = DOC_CreateNewLayer(7, 3);
  ASSERT_NE(redline, nullptr);
  ASSERT_EQ(EEL_LoadDefaults(redline, &defaults, 0), 0);
  const auto* d = static_cast<const ToolPrefs*>(defaults);
  EXPECT_EQ(d->line.colour, 0xFFFFFFu);
  EXPECT_EQ(d->box.fillColour, 0xFFFFFFu);
  EXPECT_EQ(d->box.style, 0x4000u);
  EXPECT_EQ(d->arrow.style, 0u);
  EXPECT_EQ(d->pasteOperation, 1u);
  EXPECT_NE(eel_GetEdtDesc(redline)->dashTable, nullptr);
  RMM_Free(defaults);
  OBJ_DestroyObject(redline);
  *prefs = saved;
}
