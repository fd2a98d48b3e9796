// Vector objects for automation clients: elements made from the caller's
// values, hotspot groups made from them (keeping their own copies of the
// texts), elements walked and counted on a vector layer, and free-standing
// elements destroyed while linked ones are refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvexplat.h"
#include "reset_all.h"

namespace {

class VectorObjects : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    msg_ResetState();
    obj_ResetAll();
    DOC_InitializeViewRegistry();
    doc_ResetCounters();
    layer_ = DOC_CreateNewLayer(DOC_LAYER_EDIT, 3);
    ASSERT_NE(layer_, nullptr);
    desc_ = eel_GetEdtDesc(layer_);
    ASSERT_NE(desc_, nullptr);
  }
  void TearDown() override {
    if (layer_ != nullptr) OBJ_DestroyObject(layer_);
    DOC_DestroyViewRegistry();
    obj_ResetAll();
    msg_ResetState();
  }
  ElementRecord* line(int32_t x) {
    const int32_t rect[4] = {x, 0, x + 100, 50};
    const ToolPen pen{Measurement{1, 0.01}, 0xFF0000, 0};
    return TSL_CreateLineObject(rect, &pen);
  }
  std::vector<ElementRecord*> walk() {
    std::vector<ElementRecord*> out;
    ElementRecord* e = nullptr;
    if (TSL_GetFirstVectorObject(layer_, &e) != 0) return out;
    while (e != nullptr) {
      out.push_back(e);
      if (TSL_GetNextVectorObject(layer_, e, &e) != 0) break;
    }
    return out;
  }

  void* layer_ = nullptr;
  EdtDesc* desc_ = nullptr;
};

TEST_F(VectorObjects, CreatorsFillTheElements) {
  const int32_t rect[4] = {10, 20, 30, 40};
  const ToolShapePen shape{Measurement{2, 0.5}, 0x112233, 0x445566, 0x4100};
  ElementRecord* box = TSL_CreateBoxObject(rect, &shape);
  ASSERT_NE(box, nullptr);
  auto* p = reinterpret_cast<PolygonElement*>(box);
  ASSERT_EQ(p->count, 4u);
  const MplPoint want[4] = {{10, 20}, {10, 40}, {30, 40}, {30, 20}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p->points[i].x, want[i].x) << i;
    EXPECT_EQ(p->points[i].y, want[i].y) << i;
  }
  EXPECT_EQ(p->lineColour, 0x112233u);
  EXPECT_EQ(p->fillColour, 0x445566u);
  EXPECT_EQ(p->style, 0x4100u);
  EXPECT_LE(p->mer.xmin, 10);  // the extent is computed (the pen widens it)
  EXPECT_GE(p->mer.ymax, 40);
  EXPECT_EQ(TSL_DestroyVectorObject(box), 0);

  ElementRecord* l = line(5);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(reinterpret_cast<LineElement*>(l)->colour, 0xFF0000u);
  EXPECT_EQ(reinterpret_cast<LineElement*>(l)->end.x, 105);
  EXPECT_EQ(TSL_DestroyVectorObject(l), 0);

  // An erase area: bits 0-16 of its word as listed, the rest as the engine
  // makes a new polygon's.
  ElementRecord* fresh = EEL_AllocObject(ELT_POLYGON);
  const uint32_t engineHigh = reinterpret_cast<PolygonElement*>(fresh)->style & ~0x1FFFFu;
  EEL_FreeObject(fresh);
  ElementRecord* erase = TSL_CreateEraseAreaObject(rect);
  ASSERT_NE(erase, nullptr);
  auto* ep = reinterpret_cast<PolygonElement*>(erase);
  EXPECT_EQ(ep->style & 0x1FFFFu, 0x4200u);
  EXPECT_EQ(ep->style & ~0x1FFFFu, engineHigh);
  EXPECT_EQ(ep->lineColour, 0u);
  EXPECT_EQ(TSL_DestroyVectorObject(erase), 0);

  // The text element owns a copy of the text.
  char text[] = "Schieber";
  const int32_t at[2] = {7, 9};
  TextAttributes attr{};
  attr.colour = 0x00FF00;
  std::strcpy(attr.faceName, "Arial");
  ElementRecord* t = TSL_CreateTextObject(at, text, &attr);
  ASSERT_NE(t, nullptr);
  std::strcpy(text, "changed");
  EXPECT_STREQ(reinterpret_cast<TextElement*>(t)->text, "Schieber");
  EXPECT_STREQ(reinterpret_cast<TextElement*>(t)->attr.faceName, "Arial");
  EXPECT_EQ(TSL_DestroyVectorObject(t), 0);

  const int32_t icon = 12;
  ElementRecord* i = TSL_CreateIconObject(at, &icon);
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(reinterpret_cast<IconElement*>(i)->iconId, 12u);
  EXPECT_EQ(TSL_DestroyVectorObject(i), 0);
  EXPECT_EQ(TSL_CreateLineObject(nullptr, nullptr), nullptr);
}

TEST_F(VectorObjects, HotspotGroupsKeepTheirOwnTexts) {
  ElementRecord* l = line(0);
  // Constant texts: the group must not free them (AddressSanitizer).
  GroupElement* g = TSL_ConvertObjectToHotspot(l, "pump-3", "data of the pump");
  ASSERT_NE(g, nullptr);
  EXPECT_STREQ(g->name, "pump-3");
  EXPECT_EQ(EEL_GetParent(l), g);
  Mer m{};
  ASSERT_EQ(EEL_GetObjectMer(l, &m, nullptr), 0);
  EXPECT_GE(g->mer.xmax, m.xmax);  // the group's extent covers the element
  EXPECT_LE(g->mer.xmin, m.xmin);
  // Already in a group: refused.
  EXPECT_EQ(TSL_ConvertObjectToHotspot(l, "again", "x"), nullptr);
  EXPECT_EQ(TSL_DestroyVectorObject(l), -1);  // linked into the group
  EXPECT_EQ(TSL_DestroyVectorObject(&g->hdr), 0);
}

TEST_F(VectorObjects, AppendingAndRemovingWithTheEditingToolsPermission) {
  ElementRecord* l = line(0);
  // The editing tools allow a line on an edit layer: it is stored, marked
  // created and not changed, and the layer is dirty.
  ASSERT_EQ(TSL_AppendVectorObject(layer_, l), 1);
  EXPECT_EQ(desc_->root->firstChild, l);
  EXPECT_NE(l->flags & 0x20u, 0u);
  EXPECT_EQ(l->flags & 0x40u, 0u);
  EXPECT_EQ(desc_->dirty, 1);
  // A linked element is not destroyed; removing it deletes it.
  EXPECT_EQ(TSL_DestroyVectorObject(l), -1);
  desc_->dirty = 0;
  ASSERT_EQ(TSL_RemoveVectorObject(layer_, l), 1);
  EXPECT_NE(l->flags & ELF_DELETED, 0u);
  EXPECT_EQ(desc_->dirty, 1);
  // Without a layer, or for a type the tools never allow, nothing happens.
  ElementRecord* other = line(10);
  EXPECT_EQ(TSL_AppendVectorObject(nullptr, other), 0);
  const int32_t type = other->type;
  other->type = 200;
  EXPECT_EQ(TSL_AppendVectorObject(layer_, other), 0);
  other->type = type;
  EXPECT_EQ(TSL_DestroyVectorObject(other), 0);
}

TEST_F(VectorObjects, WalkingAndCountingALayer) {
  std::vector<ElementRecord*> made;
  for (int32_t x : {0, 1000, 2000}) {
    made.push_back(line(x));
    EEL_AppendObject(desc_->root, made.back());
  }
  int32_t count = -1;
  ASSERT_EQ(TSL_GetVectorObjectCount(layer_, &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(walk(), made);
  // The last element has no next; a walk afterwards starts afresh.
  ElementRecord* next = made[0];
  EXPECT_EQ(TSL_GetNextVectorObject(layer_, made[2], &next), 0);
  EXPECT_EQ(next, nullptr);
  ASSERT_EQ(TSL_GetNextVectorObject(layer_, made[0], &next), 0);
  EXPECT_EQ(next, made[1]);
  // Hidden ones count, deleted ones do not; a linked element is not destroyed.
  made[1]->flags &= ~ELF_VISIBLE;
  EEL_DeleteObject(made[2]);
  ASSERT_EQ(TSL_GetVectorObjectCount(layer_, &count), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(TSL_DestroyVectorObject(made[2]), -1);
  // A raster layer has nothing to walk.
  void* raster = DOC_CreateNewLayer(DOC_LAYER_RASTER, 1);
  count = 5;
  EXPECT_EQ(TSL_GetVectorObjectCount(raster, &count), -1);
  EXPECT_EQ(count, 0);
  ElementRecord* first = made[0];
  EXPECT_EQ(TSL_GetFirstVectorObject(raster, &first), -1);
  EXPECT_EQ(first, nullptr);
  OBJ_DestroyObject(raster);
}

TEST_F(VectorObjects, PlacingASymbolNeedsItsArguments) {
  const int32_t at[2] = {1, 2};
  EXPECT_EQ(TSL_PlaceSymbol(nullptr, layer_, at), -1);
  EXPECT_EQ(TSL_PlaceSymbol(layer_, layer_, nullptr), -1);
}

}  // namespace
