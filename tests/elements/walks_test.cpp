// Child lists and the walk: which elements a mask reports, in which order,
// groups before or after their children, and the final call.
#include <map>
#include <string>

#include "element_fixture.h"

using namespace tarvex::test;

namespace {

// root (0x27): L1, G (UNB): [L2, L3 deleted], B (bound, selected): [L4],
// H (hotspot): [L5], L6 selected, L7 invisible.
struct Tree {
  TreeOwner owner;
  GroupElement* root = nullptr;
  std::map<const ElementRecord*, std::string> names;

  template <typename R>
  R* name(R* e, const std::string& n) {
    names[reinterpret_cast<const ElementRecord*>(e)] = n;
    return e;
  }
  LineElement* line(GroupElement* parent, const std::string& n, uint32_t flags = ELF_VISIBLE) {
    auto* l = name(newLine(0, 0, 4096, 4096), n);
    l->hdr.flags = flags;
    EEL_AppendObject(parent, &l->hdr);
    return l;
  }
  GroupElement* group(GroupElement* parent, const std::string& n, uint32_t gflags, uint32_t flags = ELF_VISIBLE) {
    auto* g = name(newGroup(gflags), n);
    g->hdr.flags = flags;
    EEL_AppendObject(parent, &g->hdr);
    return g;
  }
  Tree() {
    root = owner.own(name(newGroup(GRF_ROOT), "root"));
    line(root, "L1");
    GroupElement* g = group(root, "G", GRF_UNB);
    line(g, "L2");
    line(g, "L3", ELF_VISIBLE | ELF_DELETED);
    GroupElement* b = group(root, "B", 0, ELF_VISIBLE | ELF_SELECTED);
    line(b, "L4");
    GroupElement* h = group(root, "H", GRF_UNB | GRF_HOT);
    line(h, "L5");
    line(root, "L6", ELF_VISIBLE | ELF_SELECTED);
    line(root, "L7", 0);
  }
};

struct Trace {
  const Tree* tree;
  std::string calls;
};

int32_t walksRecord(void*, ElementRecord* e, void* data, EnumState* state) {
  auto* t = static_cast<Trace*>(data);
  if (e == nullptr) {
    t->calls += "end";
    return 7;
  }
  t->calls += t->tree->names.at(e);
  if (state->inGroupCall) t->calls += "<";
  t->calls += " ";
  return 0;
}

}  // namespace

TEST(ElementWalks, MasksAndOrders) {
  Tree tree;
  struct Case {
    uint32_t mask;
    const char* calls;
  };
  const Case cases[] = {
      // Everything, all depths, before calls: the root (a master) is not reported.
      {0x713F, "L1 G< L2 L3 B< L4 H< L5 L6 L7 end"},
      // With 0x800 the root comes first.
      {0x793F, "root< L1 G< L2 L3 B< L4 H< L5 L6 L7 end"},
      // Children last to first.
      {0x753F, "L7 L6 H< L5 B< L4 G< L3 L2 L1 end"},
      // After calls only: each group after its children, the root last.
      {0x69BF, "L1 L2 L3 G L4 B L5 H L6 L7 root end"},
      // Selected top-level elements: the bound group once, not entered.
      {0x7234, "B< L6 end"},
      // Without 0x10 a bound group is neither entered nor reported.
      {0x712F, "L1 G< L2 L3 H< L5 L6 L7 end"},
      // Without 0x20 hotspot groups are skipped.
      {0x711F, "L1 G< L2 L3 B< L4 L6 L7 end"},
      // Undeleted, visible, all depths (deleting one element).
      {0x713C, "L1 G< L2 B< L4 H< L5 L6 end"},
      // Deleted only: the undeleted group holding L3 is not entered.
      {0x213E, "end"},
      // Before and after, masters too (MER calculation).
      {0x79BC, "root< L1 G< L2 G B< L4 B H< L5 H L6 root end"},
  };
  for (const Case& c : cases) {
    Trace t{&tree, ""};
    EXPECT_EQ(EEL_EnumerateObject(nullptr, &tree.root->hdr, c.mask, walksRecord, &t), 7) << std::hex << c.mask;
    EXPECT_EQ(t.calls, c.calls) << std::hex << c.mask;
    Trace m{&tree, ""};
    EEL_EnumerateMapptr(nullptr, &tree.root->hdr, c.mask, walksRecord, &m);
    EXPECT_EQ(m.calls, c.calls) << std::hex << c.mask;
  }
}

TEST(ElementWalks, StopStillMakesTheFinalCall) {
  Tree tree;
  struct Stopper {
    int calls = 0;
    int finals = 0;
  } s;
  auto stopAtOnce = [](void*, ElementRecord* e, void* data, EnumState* state) -> int32_t {
    auto* st = static_cast<Stopper*>(data);
    if (e == nullptr) {
      ++st->finals;
      return 42;
    }
    ++st->calls;
    state->stop = 1;
    return 0;
  };
  EXPECT_EQ(EEL_EnumerateObject(nullptr, &tree.root->hdr, 0x713F, stopAtOnce, &s), 42);
  EXPECT_EQ(s.calls, 1);
  EXPECT_EQ(s.finals, 1);
  // A null start still makes the final call.
  Trace t{&tree, ""};
  EXPECT_EQ(EEL_EnumerateObject(nullptr, nullptr, 0x713F, walksRecord, &t), 7);
  EXPECT_EQ(t.calls, "end");
}

TEST(ElementWalks, NextObjectFiltersByState) {
  TreeOwner owner;
  GroupElement* g = owner.own(newGroup(GRF_UNB));
  LineElement* a = newLine(0, 0, 1, 1);
  LineElement* d = newLine(0, 0, 1, 1);
  d->hdr.flags |= ELF_DELETED;
  EEL_AppendObject(g, &a->hdr);
  EEL_AppendObject(g, &d->hdr);
  struct Case {
    uint32_t mask;
    std::vector<ElementRecord*> found;
  };
  const Case cases[] = {
      {0x2 | 0xC, {&d->hdr}},
      {0x4000 | 0xC, {&a->hdr}},
      {0x4002 | 0xC, {&a->hdr, &d->hdr}},
      {0x4402 | 0xC, {&d->hdr, &a->hdr}},
      {0x4002 | 0x4, {}},  // unselected children need 0x8
  };
  for (const Case& c : cases) {
    std::vector<ElementRecord*> found;
    ElementRecord* cursor = nullptr;
    while (EEL_GetNextObject(g, &cursor, c.mask) != 0) found.push_back(cursor);
    EXPECT_EQ(found, c.found) << std::hex << c.mask;
  }
  ElementRecord* cursor = nullptr;
  EXPECT_EQ(EEL_GetNextObject(nullptr, &cursor, 0xFFFF), 0);
}

TEST(ElementWalks, ListOperations) {
  TreeOwner owner;
  GroupElement* g = owner.own(newGroup(GRF_UNB));
  LineElement* a = newLine(0, 0, 1, 1);
  LineElement* b = newLine(0, 0, 1, 1);
  LineElement* c = newLine(0, 0, 1, 1);
  EEL_AppendObject(g, &a->hdr);
  EEL_AppendObject(g, &b->hdr);
  EEL_AppendObject(g, &c->hdr);
  // Only the first child carries the parent link.
  EXPECT_EQ(a->hdr.parent, &g->hdr);
  EXPECT_EQ(b->hdr.parent, nullptr);
  EXPECT_EQ(EEL_GetParent(&c->hdr), g);
  // Removing the first child moves the parent link to the next one.
  EEL_RemoveObject(g, &a->hdr);
  EXPECT_EQ(g->firstChild, &b->hdr);
  EXPECT_EQ(b->hdr.parent, &g->hdr);
  EXPECT_EQ(b->hdr.previous, nullptr);
  EXPECT_EQ(EEL_GetParent(&a->hdr), nullptr);
  // Removing the last child makes its previous sibling last.
  EEL_RemoveObject(g, &c->hdr);
  EXPECT_EQ(g->lastChild, &b->hdr);
  EXPECT_EQ(b->hdr.next, nullptr);
  // Replacing: the new element follows the old one with its flags; the old
  // one is deleted with its shadow set.
  b->hdr.flags = ELF_VISIBLE | ELF_SELECTED;
  EEL_ReplaceObject(g, &b->hdr, &c->hdr);
  EXPECT_EQ(g->lastChild, &c->hdr);
  EXPECT_EQ(b->hdr.next, &c->hdr);
  EXPECT_EQ(c->hdr.previous, &b->hdr);
  EXPECT_EQ(c->hdr.flags, ELF_VISIBLE | ELF_SELECTED);
  EXPECT_EQ(b->hdr.flags, ELF_VISIBLE | ELF_SELECTED | ELF_DELETED | ELF_SHADOW);
  EEL_FreeObject(&a->hdr);
}
