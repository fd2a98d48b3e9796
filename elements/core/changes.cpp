/* Counting the edits of a layer's elements, so that what is kept about a
 * layer between draws (the draw's spatial index) knows when it is out of
 * date. An edit of a layer's top-level list (append, remove, replace) counts
 * on the layer, found from its root group in one look-up; an edit that only
 * knows an element somewhere in a tree (a recomputed MER, a freed record, a
 * deletion mark) counts on the counter that every layer's count includes, as
 * finding its layer would mean walking its siblings. */
#include <cstdint>
#include <unordered_map>

#include "records.h"
#include "tarvex07.h"

namespace tarvex::eel {
namespace {

struct ChangeState {
  std::unordered_map<const GroupElement*, EdtDesc*> layerOfRoot;
  uint64_t unattributed = 0;
};

ChangeState& changes() {
  static ChangeState s;
  return s;
}

}  // namespace

void registerRoot(EdtDesc* desc) {
  if (desc != nullptr && desc->root != nullptr) changes().layerOfRoot[desc->root] = desc;
}

void unregisterRoot(const EdtDesc* desc) {
  if (desc == nullptr || desc->root == nullptr) return;
  auto& map = changes().layerOfRoot;
  const auto it = map.find(desc->root);
  if (it != map.end() && it->second == desc) map.erase(it);
}

void noteElementChange() { ++changes().unattributed; }

void noteListChange(const GroupElement* group) {
  auto& map = changes().layerOfRoot;
  const auto it = map.find(group);
  if (it != map.end()) {
    ++it->second->changeCount;
    return;
  }
  noteElementChange();
}

void noteLayerChange(EdtDesc* desc) {
  if (desc != nullptr)
    ++desc->changeCount;
  else
    noteElementChange();
}

}  // namespace tarvex::eel

extern "C" {

TARVEX_API uint64_t eel_LayerChangeCount(const EdtDesc* desc) {
  const uint64_t shared = tarvex::eel::changes().unattributed;
  return desc != nullptr ? desc->changeCount + shared : shared;
}

}  // extern "C"
