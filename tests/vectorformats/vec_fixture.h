// Shared set-up of the vector exchange format tests: the import tests'
// private folder, log and layer, a layer without an edit descriptor, a
// context with a chosen transform, reads through memory streams and the
// elements of a layer sorted by class.
#ifndef TARVEX_TESTS_VECTORFORMATS_VEC_FIXTURE_H
#define TARVEX_TESTS_VECTORFORMATS_VEC_FIXTURE_H

#include <map>
#include <string>
#include <vector>

#include "../import/import_fixture.h"
#include "tarvex03.h"
#include "tarvex30.h"

namespace tarvex::test {

struct Elements {
  std::vector<ElementRecord*> all;
  std::map<int, int> byClass;
  std::vector<LineElement*> lines;
  std::vector<PolylineElement*> polylines;
  std::vector<PolygonElement*> polygons;
  std::vector<ArcElement*> arcs;
  std::vector<EllipseElement*> ellipses;
  std::vector<ArrowElement*> arrows;
  std::vector<TextElement*> texts;
  std::vector<GroupElement*> groups;
};

// The elements of the group and its groups that are not deleted (a turned
// ellipse leaves its deleted self beside the polygon that replaces it).
inline void collectElements(GroupElement* g, Elements& c) {
  for (ElementRecord* e = g->firstChild; e != nullptr; e = e->next) {
    if ((e->flags & ELF_DELETED) != 0) continue;
    c.all.push_back(e);
    const int cls = EGF_GetObjectClass(e);
    ++c.byClass[cls];
    switch (cls) {
      case ELC_GROUP:
        c.groups.push_back(reinterpret_cast<GroupElement*>(e));
        collectElements(reinterpret_cast<GroupElement*>(e), c);
        break;
      case ELC_LINE: c.lines.push_back(reinterpret_cast<LineElement*>(e)); break;
      case ELC_POLYLINE: c.polylines.push_back(reinterpret_cast<PolylineElement*>(e)); break;
      case ELC_POLYGON: c.polygons.push_back(reinterpret_cast<PolygonElement*>(e)); break;
      case ELC_ARC: c.arcs.push_back(reinterpret_cast<ArcElement*>(e)); break;
      case ELC_ELLIPSE: c.ellipses.push_back(reinterpret_cast<EllipseElement*>(e)); break;
      case ELC_ARROW: c.arrows.push_back(reinterpret_cast<ArrowElement*>(e)); break;
      case ELC_TEXT: c.texts.push_back(reinterpret_cast<TextElement*>(e)); break;
      default: break;
    }
  }
}

class VecTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    vec_ResetState();
  }
  void TearDown() override {
    for (ACADinfo* c : contexts_) RMM_Free(c);
    contexts_.clear();
    vec_ResetState();
    plat_SetAvailableMemory(-1);
    ImportTest::TearDown();
  }

  // A layer without an edit descriptor.
  ElsData* bareLayer() {
    void* layer = DOC_CreateLayer("bare", nullptr, 1, 0, DOC_LAYER_EDIT, 3, 0);
    if (layer == nullptr) return nullptr;
    owned_.push_back(layer);
    if (DOC_GetView(nullptr, layer) == nullptr) DOC_NewView(nullptr, layer);
    return static_cast<ElsData*>(layer);
  }

  // A context of the test's own (freed at the end) with scales and offsets
  // in dots.
  ACADinfo* context(double xScale, double yScale, int32_t xOffset = 0, int32_t yOffset = 0) {
    auto* c = static_cast<ACADinfo*>(RMM_CallocName(1, sizeof(ACADinfo), __FILE__, __LINE__));
    c->xScale = xScale;
    c->yScale = yScale;
    c->xOffset = xOffset;
    c->yOffset = yOffset;
    contexts_.push_back(c);
    return c;
  }
  // Keeps a context a reader created for the caller.
  void adopt(void* c) {
    if (c != nullptr) contexts_.push_back(static_cast<ACADinfo*>(c));
  }

  using Reader = int32_t (*)(void*, void**, Stream*);
  // Reads the bytes (from a memory stream) into the layer.
  int32_t readBytes(Reader reader, void* layer, const std::string& bytes, void** slot) {
    Stream* s = nullptr;
    EXPECT_EQ(FLR_OpenMemory(bytes.data(), FLR_MODE_READ, static_cast<uint32_t>(bytes.size()), &s), 0);
    const int32_t r = reader(layer, slot, s);
    FLR_Close(s);
    return r;
  }
  Elements elementsOf(void* layer) {
    Elements c;
    collectElements(desc(layer)->root, c);
    return c;
  }

  std::vector<ACADinfo*> contexts_;
};

}  // namespace tarvex::test

#endif
