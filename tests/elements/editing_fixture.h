// A vector layer with its view for the editing tests, and builders of the
// element kinds they use.
#ifndef TARVEX_TESTS_ELEMENTS_EDITING_FIXTURE_H
#define TARVEX_TESTS_ELEMENTS_EDITING_FIXTURE_H

#include <cstring>
#include <string>
#include <vector>

#include "element_fixture.h"
#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvexplat.h"
#include "reset_all.h"

namespace tarvex::test {

// Gives an editing test a fresh edit layer and builders for the elements it holds. SetUp resets
// the global state, then creates the layer and takes its view and description from it; the
// builders hang what they make under a given group or, with no group, under the root of desc_.
// Tree elements belong to the layer, so TearDown destroys that before the view registry goes.
inline char* rmmString(const std::string& s) {
  auto* p = static_cast<char*>(RMM_Calloc(static_cast<uint32_t>(s.size() + 1), 1));
  std::memcpy(p, s.data(), s.size());
  return p;
}

class EditLayer : public tarvex::test::ProcessTest {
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
    eel_SetMeasureHook(nullptr);
    // TearDown also runs after a failed assertion in SetUp, when there may be no layer.
    if (layer_ != nullptr) OBJ_DestroyObject(layer_);
    DOC_DestroyViewRegistry();
    obj_ResetAll();
    msg_ResetState();
  }

  GroupElement* parentOr(GroupElement* parent) const { return parent != nullptr ? parent : desc_->root; }

  template <typename R>
  R* put(R* e, GroupElement* parent = nullptr) {
    // The MER is computed from the geometry as it stands now, so fill the element before calling
    // put.
    EEL_CalcObjectMer(nullptr, &e->hdr);
    EEL_AppendObject(parentOr(parent), &e->hdr);
    return e;
  }
  LineElement* line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, GroupElement* parent = nullptr) {
    return put(newLine(x0, y0, x1, y1), parent);
  }
  TextElement* text(const std::string& s, int32_t x = 0, int32_t y = 0, GroupElement* parent = nullptr) {
    auto* t = alloc<TextElement>(ELT_TEXT);
    t->position = {x, y};
    t->text = rmmString(s);
    t->attr.height = Measurement{0, 40.0};
    t->attr.width = Measurement{0, 20.0};
    return put(t, parent);
  }
  GroupElement* group(uint32_t flags, GroupElement* parent = nullptr) {
    // Unlike put this computes no MER, as the group is still empty when it is appended.
    GroupElement* g = newGroup(flags);
    EEL_AppendObject(parentOr(parent), &g->hdr);
    return g;
  }
  std::vector<ElementRecord*> children(GroupElement* g = nullptr) const {
    std::vector<ElementRecord*> out;
    // Lists direct children alone, with no test of flags, so deleted ones appear too.
    for (ElementRecord* e = (g != nullptr ? g : desc_->root)->firstChild; e != nullptr; e = e->next)
      out.push_back(e);
    return out;
  }

  void* layer_ = nullptr;
  void* view_ = nullptr;
  EdtDesc* desc_ = nullptr;
};

}  // namespace tarvex::test

#endif
