// Copies of elements (plain, for a layer kind, between views) and the table
// of operations per layer kind that decides what a target layer refuses.
#include "editing_fixture.h"

using namespace tarvex::test;

namespace {

class Copies : public EditLayer {};

PolygonElement* polygon(uint32_t colour) {
  auto* p = alloc<PolygonElement>(ELT_POLYGON);
  p->count = 3;
  p->points = static_cast<MplPoint*>(RMM_Calloc(3, sizeof(MplPoint)));
  p->points[1] = {4096, 0};
  p->points[2] = {0, 4096};
  p->ringCount = 1;
  p->ringSizes = static_cast<uint16_t*>(RMM_Calloc(1, sizeof(uint16_t)));
  p->ringSizes[0] = 3;
  p->lineColour = colour;
  p->fillColour = colour;
  p->style = 0x4000u | (2u << 8);
  p->width = Measurement{0, 5.0};
  return p;
}

TEST_F(Copies, AGroupCopyKeepsDeletedChildrenAndOwnsItsData) {
  GroupElement* g = group(GRF_UNB);
  g->name = rmmString("block");
  LineElement* gone = line(0, 0, 10, 10, g);
  gone->hdr.flags |= ELF_DELETED;
  PolygonElement* p = put(polygon(0xFF0000), g);
  TextElement* t = text("", 0, 0, g);
  RMM_Free(t->text);
  t->text = nullptr;  // a null string copies as an empty one
  ElementRecord* copy = EEL_CopyObject(&g->hdr);
  ASSERT_NE(copy, nullptr);
  auto* cg = reinterpret_cast<GroupElement*>(copy);
  EXPECT_EQ(copy->previous, nullptr);
  EXPECT_EQ(copy->next, nullptr);
  ASSERT_NE(cg->name, nullptr);
  EXPECT_NE(cg->name, g->name);
  EXPECT_STREQ(cg->name, "block");
  const auto kids = children(cg);
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_NE(kids[0]->flags & ELF_DELETED, 0u) << "a deleted child stays deleted";
  auto* cp = reinterpret_cast<PolygonElement*>(kids[1]);
  EXPECT_NE(cp->points, p->points);
  EXPECT_NE(cp->ringSizes, p->ringSizes);
  auto* ct = reinterpret_cast<TextElement*>(kids[2]);
  ASSERT_NE(ct->text, nullptr);
  EXPECT_STREQ(ct->text, "");
  // Freeing the copy leaves the source's arrays intact (ASan checks).
  EEL_DestroyObject(copy);
  EXPECT_EQ(p->points[1].x, 4096);
  EXPECT_EQ(p->ringSizes[0], 3);
  EXPECT_EQ(EEL_CopyObject(nullptr), nullptr);
}

TEST_F(Copies, CopiesForALayerKind) {
  int32_t skipped = 7;
  GroupElement* empty = group(GRF_UNB);
  EXPECT_EQ(EEL_CopyObjectWithPerms(&empty->hdr, 8, &skipped), nullptr);
  EXPECT_EQ(skipped, 0) << "an empty group is dropped, nothing skipped";

  GroupElement* g = group(GRF_UNB);
  put(polygon(0), g);
  put(polygon(0xFF0000), g);
  text("refused", 0, 0, g);
  skipped = 0;
  ElementRecord* copy = EEL_CopyObjectFromElemWithPerms(&g->hdr, nullptr, nullptr, 6, &skipped);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(skipped, 1) << "a text cannot lie on a layer of kind 6";
  const auto kids = children(reinterpret_cast<GroupElement*>(copy));
  ASSERT_EQ(kids.size(), 2u);
  auto* grey = reinterpret_cast<PolygonElement*>(kids[0]);
  EXPECT_EQ(grey->lineColour, 0xC0C0C0u);
  EXPECT_EQ(grey->fillColour, 0xC0C0C0u);
  EXPECT_EQ((grey->style >> 8) & 7u, 3u);
  const double w0 = grey->width.value;
  EXPECT_EQ(w0, 0.0);
  auto* red = reinterpret_cast<PolygonElement*>(kids[1]);
  EXPECT_EQ(red->lineColour, 0xFF0000u);
  EEL_DestroyObject(copy);

  // A group holding only refused elements is dropped and flagged.
  GroupElement* texts = group(GRF_UNB);
  text("a", 0, 0, texts);
  skipped = 0;
  EXPECT_EQ(EEL_CopyObjectWithPerms(&texts->hdr, 6, &skipped), nullptr);
  EXPECT_EQ(skipped, 1);
  // The same on a layer of kind 8 keeps everything.
  skipped = 5;
  ElementRecord* kept = EEL_CopyObjectWithPerms(&texts->hdr, 8, &skipped);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(skipped, 0);
  EEL_DestroyObject(kept);
}

TEST_F(Copies, CopiesBetweenEqualViewsLandInPlace) {
  MapRecord* map = MPL_AllocMap();
  ASSERT_NE(map, nullptr);
  LineElement* l = line(40960, 81920, 122880, 163840);
  l->width = Measurement{0, 8.0};
  int32_t skipped = 0;
  ElementRecord* copy = EEL_CopyObjectFromElemWithPerms(&l->hdr, map, map, 8, &skipped);
  ASSERT_NE(copy, nullptr);
  auto* c = reinterpret_cast<LineElement*>(copy);
  EXPECT_EQ(c->start.x, 40960);
  EXPECT_EQ(c->start.y, 81920);
  EXPECT_EQ(c->end.x, 122880);
  const double w = c->width.value;
  EXPECT_NEAR(w, 8.0, 1e-6);
  EEL_DestroyObject(copy);
  MPL_FreeMap(map);
}

struct PermRow {
  int32_t index;
  const char* kinds;  // kinds 3, 4, 6, 7, 8
};

TEST(Perms, TypesToIndices) {
  const std::pair<int32_t, int32_t> table[] = {
      {1, 44}, {2, 13}, {3, 50}, {9, 50}, {4, 1},  {5, 0},   {6, 49}, {14, 49}, {7, 8},   {8, 6},  {10, 9},
      {11, 11}, {12, 48}, {13, 10}, {17, 5}, {18, 15}, {19, 18}, {24, 43}, {26, 35}, {65, 39}, {68, 39}, {69, 40},
      {72, 16}, {76, 16}, {80, 19}, {84, 19}, {96, 14}, {102, 14}, {0, 99}, {15, 99}, {103, 99}, {-1, 99}};
  for (const auto& [type, index] : table) EXPECT_EQ(EEL_OBJTYPEtoPermsIndex(type), index) << type;
}

TEST(Perms, RowsByLayerKind) {
  const PermRow rows[] = {{0, "10111"},  {11, "01001"}, {47, "00000"}, {40, "11111"}, {46, "11111"},
                          {14, "00101"}, {19, "11001"}, {45, "00001"}, {43, "01101"}, {9, "11011"},
                          {2, "10011"},  {20, "11111"}, {51, "00000"}, {-1, "00000"}, {99, "00000"}};
  const int32_t kinds[] = {3, 4, 6, 7, 8};
  for (const auto& r : rows)
    for (int k = 0; k < 5; ++k)
      EXPECT_EQ(eel_PermsAllowKind(r.index, kinds[k]), r.kinds[k] - '0') << r.index << " kind " << kinds[k];
  for (int32_t other : {0, 1, 2, 5, 9, 10}) EXPECT_EQ(eel_PermsAllowKind(20, other), 0);
}

class PermLayers : public EditLayer {};

TEST_F(PermLayers, WindowsLayersAndModes) {
  // Measuring: only line, rectangle, polygon and arrow.
  for (int32_t i = 0; i <= 50; ++i)
    EXPECT_EQ(EEL_CheckPermsByIndex(nullptr, layer_, i, 2), (i == 0 || i == 2 || i == 7 || i == 8) ? 1 : 0) << i;
  EXPECT_EQ(EEL_CheckPermsByIndex(nullptr, layer_, 11, 1), 1) << "kind 8";
  EXPECT_EQ(EEL_CheckPermsByIndex(nullptr, view_, 47, 1), 0);
  // Without an edit descriptor only 40 and 46.
  for (int32_t i = 0; i <= 50; ++i)
    EXPECT_EQ(EEL_CheckPermsByIndex(nullptr, nullptr, i, 1), (i == 40 || i == 46) ? 1 : 0) << i;
  EXPECT_EQ(EEL_CheckPermsByIndex(nullptr, layer_, 99, 1), 0);
  // An action in progress in the window refuses everything.
  auto* window = static_cast<DocwinData*>(OBJ_Create(OBJCLASS_DOCWIN, 0, sizeof(DocwinData), nullptr));
  ASSERT_NE(window, nullptr);
  window->toolState.actionInProgress = 1;
  EXPECT_EQ(EEL_CheckPermsByIndex(window, layer_, 0, 1), 0);
  EXPECT_EQ(EEL_CheckPermsByIndex(window, layer_, 0, 2), 0);
  window->toolState.actionInProgress = 0;
  EXPECT_EQ(EEL_CheckPermsByIndex(window, layer_, 0, 1), 1);
  OBJ_DestroyObject(window);
}

}  // namespace
