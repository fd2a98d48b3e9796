/* Inside the element engine: the one walk over element trees, as a template
 * over what is done with each element. EEL_EnumerateObject runs it with a
 * callback; the hot questions (a point find, a frame selection) run it with
 * their test inlined, so that a walk of many elements makes no call per
 * element. The mask filters elements by state, decides which groups are
 * entered and whether a group is reported before or after its children. */
#ifndef TARVEX_ELEMENTS_CORE_WALK_H
#define TARVEX_ELEMENTS_CORE_WALK_H

#include <cstdint>

#include "records.h"

namespace tarvex::eel {

// Whether the mask's state filter lets the element through. Flags that
// exclude it: selected without 0x4, unselected without 0x8, invisible
// without 0x1, undeleted without 0x4000, deleted without 0x2.
inline bool passesFilter(const ElementRecord* e, uint32_t mask) {
  const uint32_t f = e->flags;
  if ((f & ELF_SELECTED) != 0 ? (mask & EEM_SELECTED) == 0 : (mask & EEM_UNSELECTED) == 0) return false;
  if ((f & ELF_VISIBLE) == 0 && (mask & EEM_INVISIBLE) == 0) return false;
  if ((f & ELF_DELETED) != 0 ? (mask & EEM_DELETED) == 0 : (mask & EEM_UNDELETED) == 0) return false;
  return true;
}

// The next child after cursor (the first with a null cursor) that matches
// the mask's state filter, or null.
inline ElementRecord* nextMatch(GroupElement* group, ElementRecord* cursor, uint32_t mask) {
  const bool reverse = (mask & EEM_REVERSE) != 0;
  ElementRecord* e = cursor == nullptr ? (reverse ? group->lastChild : group->firstChild)
                                       : (reverse ? cursor->previous : cursor->next);
  for (; e != nullptr; e = reverse ? e->previous : e->next)
    if (passesFilter(e, mask)) return e;
  return nullptr;
}

// Types 1, 2 and 13: the groups that walks enter (isWalkGroup, inline).
inline bool entersGroup(const ElementRecord* e) {
  return e->type == ELT_GROUP || e->type == ELT_SYMBOL || e->type == ELT_DIMENSION;
}

// A walk in progress. Report is called as report(element, state) for every
// element the mask lets through, never once stop is set.
template <typename Report>
struct TreeWalk {
  Report& report;
  EnumState state;

  TreeWalk(Report& r, uint32_t mask) : report(r), state{0, 0, 0, nullptr, mask & 0xFFFFu} {}

  void reportOne(ElementRecord* e) {
    if (!state.stop) report(e, state);
  }

  void visit(ElementRecord* e) {
    if (e == nullptr || !entersGroup(e)) {
      reportOne(e);
      return;
    }
    auto* g = reinterpret_cast<GroupElement*>(e);
    const uint32_t mask = state.mask;
    const bool enter = ((g->groupFlags & GRF_UNB) != 0 || (mask & EEM_BOUND_GROUPS) != 0) &&
                       ((g->groupFlags & GRF_HOT) == 0 || (mask & EEM_HOTSPOT_GROUPS) != 0);
    if (!enter) return;
    if ((mask & EEM_BEFORE) != 0 && ((g->groupFlags & GRF_MSTR) == 0 || (mask & EEM_MASTERS) != 0)) {
      state.inGroupCall = 1;
      reportOne(e);
      state.inGroupCall = 0;
    }
    if ((mask & EEM_ALL_DEPTHS) != 0 || ((mask & EEM_DEPTH0) != 0 && state.depth == 0)) {
      ElementRecord* const saved = state.currentGroup;
      ++state.depth;
      state.currentGroup = e;
      // The next child is found after the visit, from the child's links as
      // they are then (reports act on an element one call late); a child of
      // type 0 ends the list, as the type is what the child search answers.
      for (ElementRecord* c = nextMatch(g, nullptr, mask); c != nullptr && c->type != ELT_NONE && !state.stop;
           c = nextMatch(g, c, mask)) {
        // The following record is read from memory while this one is
        // visited (a hint only: the links are read again afterwards).
        if (const ElementRecord* ahead = (mask & EEM_REVERSE) != 0 ? c->previous : c->next) {
          const auto at = reinterpret_cast<uintptr_t>(ahead);
          for (uintptr_t line = 0; line < 192; line += 64) __builtin_prefetch(reinterpret_cast<const void*>(at + line));
        }
        // A leaf is reported here, without a call of visit.
        if (entersGroup(c))
          visit(c);
        else
          reportOne(c);
      }
      --state.depth;
      state.currentGroup = saved;
    }
    if ((mask & EEM_AFTER) != 0) reportOne(e);
  }
};

// Walks the tree from start (a null start reports nothing); the walk's
// final state is answered for the call without an element that ends it.
template <typename Report>
EnumState walkTree(ElementRecord* start, uint32_t mask, Report& report) {
  TreeWalk<Report> w(report, mask);
  if (start != nullptr) w.visit(start);
  return w.state;
}

// Walks the elements after reference in its group (and what they hold), as
// EEL_EnumerateFromReference does; the group's walk state is answered.
template <typename Report>
EnumState walkFromReference(ElementRecord* reference, uint32_t mask, Report& report) {
  TreeWalk<Report> w(report, mask);
  GroupElement* group = EEL_GetParent(reference);
  w.state.currentGroup = group != nullptr ? &group->hdr : nullptr;
  ElementRecord* cursor = reference;
  while (group != nullptr && !w.state.stop) {
    ElementRecord* e = nextMatch(group, cursor, mask);
    if (e == nullptr || e->type == ELT_NONE) break;
    cursor = e;
    w.visit(cursor);
  }
  return w.state;
}

}  // namespace tarvex::eel

#endif
