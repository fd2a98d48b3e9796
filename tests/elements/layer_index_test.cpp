// The layer draw's spatial index: a draw that looks its elements up in the
// index sets the pixels of the draw that walks every element, at several
// zooms and painted areas; an edit made after a draw (put, changed
// coordinates, move, removal, deletion) is seen by the next draw; the
// layer's change count moves with edits and not with draws or selection.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "draw_canvas.h"
#include "layer_builders.h"
#include "tarvex07.h"
#include "tarvex22.h"
#include "tarvexplat.h"
#include "reset_all.h"

namespace {

using drawcanvas::dots;
using drawcanvas::X;
using layerbuild::arc;
using layerbuild::line;
using layerbuild::polygon;
using layerbuild::polyline;
using layerbuild::text;

struct Rng {
  uint32_t s;
  int32_t in(int32_t n) {
    s = s * 1664525u + 1013904223u;
    return static_cast<int32_t>((s >> 8) % static_cast<uint32_t>(n));
  }
};

// Several hundred mixed elements over the canvas (thin, wide and dashed
// lines, polylines, arcs, filled polygons, texts), a group, an invisible and
// a deleted line, and one line across the whole layer.
class LayerIndex : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    desc_ = EEL_CreateEdtDesc(nullptr, 2);
    ASSERT_NE(desc_, nullptr);
    ASSERT_TRUE(layerbuild::useOwnDashPattern(desc_));
    GroupElement* root = desc_->root;
    Rng rng{77};
    const uint32_t colours[] = {0x0000FF, 0x00AA00, 0xAA0000, 0x808080, 0x123456, 0x00FFFF};
    for (int i = 0; i < 600; ++i) {
      const int x = rng.in(420) - 10, y = rng.in(320) - 10;
      const uint32_t colour = colours[i % 6];
      switch (i % 10) {
        case 0:
        case 1:
        case 2:
        case 3:
          line(root, x, y, x + rng.in(41) - 20, y + rng.in(41) - 20, i % 7 == 0 ? 5.0 : 0.0, i % 5 == 0 ? 1 : 0,
               colour);
          break;
        case 4:
        case 5: {
          std::vector<MplPoint> pts;
          MplPoint p{x, y};
          for (int k = 0; k < 6; ++k) {
            pts.push_back(p);
            p.x += rng.in(15) - 7;
            p.y += rng.in(15) - 7;
          }
          polyline(root, pts, i % 3 == 0 ? 4.0 : 0.0, colour);
          break;
        }
        case 6:
        case 7:
          arc(root, x, y, 3 + rng.in(20), i % 4 == 0 ? 3.0 : 0.0, i % 6 == 0 ? 1 : 0, colour);
          break;
        case 8:
          polygon(root, {{x, y}, {x + 12, y + 3}, {x + 5, y + 14}}, 0.0, colour);
          break;
        default:
          if (i % 30 == 9) text(root, x, y, "Ab", 14.0);
          break;
      }
    }
    // A group of two lines, an invisible and a deleted line, one across all.
    GroupElement* g = layerbuild::group(root);
    ASSERT_NE(g, nullptr);
    line(g, 150, 20, 250, 80, 3.0, 0, 0xFF00FF);
    line(g, 60, 260, 90, 200, 0.0, 0, 0xFF00FF);
    EEL_CalcGroupMer(nullptr, g);
    ElementRecord* hidden = line(root, 10, 150, 390, 160, 2.0, 0, 0x000000);
    ASSERT_NE(hidden, nullptr);
    hidden->flags &= ~ELF_VISIBLE;
    ElementRecord* gone = line(root, 10, 170, 390, 180, 2.0, 0, 0x000000);
    ASSERT_NE(gone, nullptr);
    EEL_DeleteObject(gone);
    across_ = line(root, -50, -40, 450, 340, 2.0, 0, 0x000000);
  }
  void TearDown() override {
    egf_SetCulling(1);
    egf_SetDrawIndex(1);
    if (desc_ != nullptr) eel_DestroyEdtDescData(desc_);
  }

  // Index mode 0 with culling off walks and tests every element; mode 2
  // answers from the index wherever the walk allows.
  std::vector<uint32_t> draw(int32_t indexMode, float zoom, const MplRect& clip) {
    egf_SetCulling(indexMode == 0 ? 0 : 1);
    egf_SetDrawIndex(indexMode);
    return layerbuild::drawLayer(desc_, drawcanvas::viewMap(zoom).get(), clip);
  }

  static size_t differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    size_t n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
  }

  int topLevelCount() const {
    int n = 0;
    for (const ElementRecord* e = desc_->root->firstChild; e != nullptr; e = e->next) ++n;
    return n;
  }

  EdtDesc* desc_ = nullptr;
  ElementRecord* across_ = nullptr;  // the line across the whole layer
};

TEST_F(LayerIndex, IndexedDrawSetsThePixelsOfTheFullDraw) {
  struct Case {
    float zoom;
    MplRect clip;  // x0, x1, y0, y1 (display, inclusive)
  };
  const Case cases[] = {
      {1.0f, {0, 399, 0, 299}},   {1.0f, {100, 180, 60, 140}}, {1.0f, {0, 40, 250, 299}},
      {2.0f, {0, 399, 0, 299}},   {2.0f, {150, 250, 100, 200}}, {4.0f, {0, 399, 0, 299}},
      {4.0f, {300, 399, 0, 50}},  {8.0f, {0, 399, 0, 299}},     {8.0f, {37, 91, 12, 260}},
      {8.0f, {399, 399, 299, 299}},
  };
  const int n = topLevelCount();
  size_t inkedCases = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " clip " << c.clip.x0 << ".." << c.clip.x1 << ", "
                                    << c.clip.y0 << ".." << c.clip.y1);
    const std::vector<uint32_t> full = draw(0, c.zoom, c.clip);
    const std::vector<uint32_t> indexed = draw(2, c.zoom, c.clip);
    EXPECT_EQ(differing(full, indexed), 0u);
    EXPECT_EQ(differing(full, draw(1, c.zoom, c.clip)), 0u);
    size_t inked = 0;
    for (uint32_t p : full) inked += p != 0xFFFFFF;
    if (inked > 0) ++inkedCases;
  }
  // The cases draw something, so that the comparison means something.
  EXPECT_GE(inkedCases, 8u);
  // A small area at 8x visits a small part of the layer.
  draw(2, 8.0f, MplRect{0, 99, 0, 99});
  uint32_t visited = 0;
  egf_DrawIndexStats(nullptr, &visited);
  EXPECT_GT(visited, 0u);
  EXPECT_LT(visited, static_cast<uint32_t>(n / 10));
}

// Each edit after an indexed draw: the next indexed draw builds the index
// anew and sets the pixels of the full draw, which differ from before.
TEST_F(LayerIndex, EditAfterADrawIsSeenByTheNextDraw) {
  // Targets: the 4th line put (case 3 of the first ten), found by order.
  auto nthLine = [this](int k) {
    for (ElementRecord* e = desc_->root->firstChild; e != nullptr; e = e->next)
      if (e->type == ELT_LINE && k-- == 0) return reinterpret_cast<LineElement*>(e);
    return static_cast<LineElement*>(nullptr);
  };
  struct Edit {
    const char* name;
    std::function<void()> apply;
  };
  const Edit edits[] = {
      {"put", [&] { line(desc_->root, 20, 20, 380, 270, 6.0, 0, 0x00FF00); }},
      {"changed coordinates",
       [&] {
         LineElement* l = nthLine(3);
         ASSERT_NE(l, nullptr);
         l->start = {X(30), X(250)};
         l->end = {X(370), X(40)};
         l->width = dots(7.0);
         EGF_CalcLineMer(&l->hdr, nullptr);
       }},
      {"move",
       [&] {
         LineElement* l = nthLine(10);
         ASSERT_NE(l, nullptr);
         l->width = dots(8.0);
         EGF_CalcLineMer(&l->hdr, nullptr);
         EEL_MoveObject(nullptr, &l->hdr, X(150), X(120));
       }},
      {"removal",
       [&] {
         ElementRecord* last = desc_->root->lastChild;  // the line put above
         EEL_RemoveObject(desc_->root, last);
         EEL_FreeObject(last);
       }},
      {"deletion", [&] { EEL_DeleteObject(across_); }},
  };
  const float zoom = 2.0f;
  const MplRect clip{0, 399, 0, 299};  // at 2x: the layer's upper left quarter
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    const std::vector<uint32_t> before = draw(2, zoom, clip);
    uint64_t builds = 0, buildsAfter = 0;
    egf_DrawIndexStats(&builds, nullptr);
    edit.apply();
    const std::vector<uint32_t> indexed = draw(2, zoom, clip);
    egf_DrawIndexStats(&buildsAfter, nullptr);
    EXPECT_EQ(buildsAfter, builds + 1);
    EXPECT_EQ(differing(indexed, draw(0, zoom, clip)), 0u);
    EXPECT_GT(differing(indexed, before), 0u);
  }
  // Without an edit the next draw keeps the index.
  draw(2, zoom, clip);
  uint64_t builds = 0, buildsAfter = 0;
  egf_DrawIndexStats(&builds, nullptr);
  draw(2, 8.0f, MplRect{0, 99, 0, 99});
  egf_DrawIndexStats(&buildsAfter, nullptr);
  EXPECT_EQ(buildsAfter, builds);
}

// The change count moves with every kind of edit and stays with draws and
// selection changes; a second layer's edits at the top level leave it.
TEST_F(LayerIndex, ChangeCountMovesWithEdits) {
  EdtDesc* other = EEL_CreateEdtDesc(nullptr, 2);
  ASSERT_NE(other, nullptr);
  auto first = [this] { return reinterpret_cast<LineElement*>(across_); };
  struct Step {
    const char* name;
    std::function<void()> apply;
    bool moves;
  };
  const Step steps[] = {
      {"draw", [&] { draw(2, 1.0f, MplRect{0, 399, 0, 299}); }, false},
      {"selection", [&] { first()->hdr.flags |= ELF_SELECTED; }, false},
      {"put", [&] { line(desc_->root, 1, 1, 9, 9, 0.0, 0, 0); }, true},
      {"put into a group", [&] {
         GroupElement tmpl{};
         tmpl.hdr.type = ELT_GROUP;
         GroupElement* g = EEL_PutGroupHdr(desc_->root, &tmpl);
         ASSERT_NE(g, nullptr);
         line(g, 1, 1, 5, 5, 0.0, 0, 0);
       }, true},
      {"MER", [&] { EGF_CalcLineMer(&first()->hdr, nullptr); }, true},
      {"move", [&] { EEL_MoveObject(nullptr, &first()->hdr, X(1), X(1)); }, true},
      {"deletion", [&] { EEL_DeleteObject(&first()->hdr); }, true},
      {"undeletion", [&] { EEL_UndeleteObject(&first()->hdr); }, true},
      {"removal", [&] {
         ElementRecord* e = desc_->root->firstChild;
         EEL_RemoveObject(desc_->root, e);
         EEL_AppendObject(desc_->root, e);
       }, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    const uint64_t before = eel_LayerChangeCount(desc_);
    s.apply();
    EXPECT_EQ(eel_LayerChangeCount(desc_) != before, s.moves);
  }
  // A put at the other layer's top level counts there only.
  const uint64_t mine = eel_LayerChangeCount(desc_), theirs = eel_LayerChangeCount(other);
  LineElement e{};
  e.hdr.type = ELT_LINE;
  e.end = {X(5), X(5)};
  ASSERT_NE(EEL_PutLine(other->root, &e, nullptr), nullptr);
  EXPECT_EQ(eel_LayerChangeCount(desc_), mine);
  EXPECT_NE(eel_LayerChangeCount(other), theirs);
  eel_DestroyEdtDescData(other);
}

}  // namespace
