// Helpers of the element tests: building records and small trees, and
// freeing them when a test ends.
#ifndef TARVEX_TESTS_ELEMENTS_ELEMENT_FIXTURE_H
#define TARVEX_TESTS_ELEMENTS_ELEMENT_FIXTURE_H

#include <gtest/gtest.h>

#include <vector>

#include "tarvex07.h"

namespace tarvex::test {

template <typename R>
R* alloc(int32_t type) {
  return reinterpret_cast<R*>(EEL_AllocObject(type));
}

inline GroupElement* newGroup(uint32_t groupFlags, int32_t type = 1) {
  auto* g = alloc<GroupElement>(type);
  g->groupFlags = groupFlags;
  return g;
}

inline LineElement* newLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  auto* l = alloc<LineElement>(5);
  l->start = {x0, y0};
  l->end = {x1, y1};
  return l;
}

// Frees a tree root (children included) when the test ends.
class TreeOwner {
 public:
  ~TreeOwner() {
    for (ElementRecord* e : roots_) EEL_DestroyObject(e);
  }
  template <typename R>
  R* own(R* root) {
    roots_.push_back(reinterpret_cast<ElementRecord*>(root));
    return root;
  }

 private:
  std::vector<ElementRecord*> roots_;
};

inline bool merIs(const Mer& m, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  return m.xmin == x0 && m.xmax == x1 && m.ymin == y0 && m.ymax == y1;
}

inline Mer emptyMer() {
  Mer m;
  EEL_InitMer(&m);
  return m;
}

}  // namespace tarvex::test

#endif
