// Finding elements by criteria, counting and evaluating them, group flags,
// binding and unbinding the selection, hit tests and note states.
#include "editing_fixture.h"

using namespace tarvex::test;

namespace {

// Builds small known trees and checks what searching, counting, binding and hit testing answer for
// them. Finding wraps the search so that a table of criteria can be compared with lists of
// elements in walk order; Groups adds nothing to the layer fixture and serves the binding and hit
// tests. Selection is mostly set straight in the flags, and the library call then acts on it
// through the view or the layer. The group flag test needs no layer and frees its groups itself.
class Finding : public EditLayer {
 protected:
  std::vector<ElementRecord*> find(std::vector<FindCriteria> c, uint32_t mask, ElementRecord* start = nullptr) {
    // The criteria array ends at a {0, 0} pair, so cases list just their own criteria.
    c.push_back({0, 0});
    ElementRecord** found = EEL_FindObjectByCriteria(view_, c.data(), start, mask);
    std::vector<ElementRecord*> out;
    // Null means no match and becomes an empty list. Otherwise the array ends with a null pointer
    // and is the caller's to free, while the elements stay in the tree.
    if (found == nullptr) return out;
    for (ElementRecord** e = found; *e != nullptr; ++e) out.push_back(*e);
    EXPECT_FALSE(out.empty()) << "an empty array is returned as null";
    RMM_Free(found);
    return out;
  }
  // A criterion's value is an integer wide enough for a pointer, so strings travel as addresses;
  // literals outlive the search.
  static intptr_t str(const char* s) { return reinterpret_cast<intptr_t>(s); }
};

// The tree is built so that near misses exist: formatted text both selected and not, "abc" inside
// a longer text and alone, and a line inside a hotspot group. Key 17 picks among the matches: with
// "abc" in t1 and t2, the value 2 gives t2 and the value 0 gives both. The point 20480, 20480 lies
// within l1, which runs to 40960, and beyond l2, which ends at 4096.
TEST_F(Finding, ATableOfCriteria) {
  LineElement* l1 = line(0, 0, 40960, 40960);
  auto* ft = alloc<FormattedTextElement>(ELT_FORMATTED_TEXT);
  put(ft);
  ft->hdr.flags |= ELF_SELECTED;
  auto* ft2 = alloc<FormattedTextElement>(ELT_FORMATTED_TEXT);
  put(ft2);
  TextElement* t1 = text("xabcx", 409600, 409600);
  TextElement* t2 = text("abc", 819200, 819200);
  TextElement* t3 = text("zzz");
  GroupElement* g = group(GRF_UNB | GRF_HOT);
  g->name = rmmString("spot");
  LineElement* l2 = line(0, 0, 4096, 4096, g);
  const uint32_t all = 0x713C;
  struct Case {
    const char* what;
    std::vector<FindCriteria> criteria;
    uint32_t mask;
    std::vector<ElementRecord*> expected;
  } const cases[] = {
      {"selected formatted text", {{1, 26}, {4, 0}}, 0x7234, {&ft->hdr}},
      {"second text with abc", {{16, str("abc")}, {17, 2}, {4, 0}}, all, {&t2->hdr}},
      {"every text with abc", {{16, str("abc")}, {17, 0}, {4, 0}}, all, {&t1->hdr, &t2->hdr}},
      {"y without x", {{7, 100}, {4, 0}}, all, {}},
      {"first line", {{5, 0}, {1, 5}, {4, 0}}, all, {&l1->hdr}},
      {"both lines", {{1, 5}, {4, 0}}, 0x713C | EEM_HOTSPOT_GROUPS, {&g->hdr, &l1->hdr, &l2->hdr}},
      {"nothing", {{1, 77}, {4, 0}}, all, {}},
      {"exact text", {{9, str("zzz")}, {4, 0}}, all, {&t3->hdr}},
      {"texts", {{8, 0}, {3, 0}, {4, 0}}, all, {&t1->hdr, &t2->hdr, &t3->hdr}},
      {"hotspot group by name", {{2, str("spot")}, {10, 0}, {4, 0}}, all | EEM_HOTSPOT_GROUPS, {&g->hdr}},
      {"kind bits", {{15, 0x4000}, {4, 0}}, all, {&t1->hdr, &t2->hdr, &t3->hdr}},
      {"unknown key", {{99, 0}, {4, 0}}, all, {}},
      {"null strings", {{2, 0}, {4, 0}}, all, {}},
      {"null text", {{9, 0}, {4, 0}}, all, {}},
      {"null contains", {{16, 0}, {4, 0}}, all, {}},
      {"point in a MER", {{6, 20480}, {7, 20480}, {1, 5}, {4, 0}}, all, {&l1->hdr}},
  };
  for (const auto& c : cases) {
    auto got = find(c.criteria, c.mask);
    if (std::string(c.what) == "both lines") {
      // The hotspot group itself is a group of type 1, not a line.
      std::vector<ElementRecord*> lines;
      for (ElementRecord* e : got)
        if (e->type == ELT_LINE) lines.push_back(e);
      EXPECT_EQ(lines, (std::vector<ElementRecord*>{&l1->hdr, &l2->hdr})) << c.what;
      continue;
    }
    EXPECT_EQ(got, c.expected) << c.what;
  }
  // Every element the walk reports, from a reference onwards.
  auto rest = find({{1, 254}}, 0x723C | EEM_HOTSPOT_GROUPS, &t1->hdr);
  // The reference t1 is itself left out, and the group g comes before its child l2.
  EXPECT_EQ(rest, (std::vector<ElementRecord*>{&t2->hdr, &t3->hdr, &g->hdr, &l2->hdr}));
}

TEST_F(Finding, CountsAndKinds) {
  line(0, 0, 1, 1);
  GroupElement* g = group(0);
  line(0, 0, 1, 1, g);
  auto* arc = alloc<ArcElement>(ELT_ARC);
  put(arc, g);
  text("t", 0, 0, g);
  LineElement* gone = line(0, 0, 1, 1);
  gone->hdr.flags |= ELF_DELETED;
  // One more than the three children of g; GRF_MSTR takes that one away again.
  EXPECT_EQ(EEL_CountChildren(g), 4);
  g->groupFlags |= GRF_MSTR;
  EXPECT_EQ(EEL_CountChildren(g), 3);
  g->groupFlags &= ~GRF_MSTR;
  // The bits add up by kind: 0x80000 for the group, 0x4000 for the text, 0x2 for the arc and 0x1
  // for the line.
  EXPECT_EQ(EEL_EvaluateObject(&g->hdr, 1), 0x84003u);
  EXPECT_EQ(EEL_EvaluateObject(&g->hdr, 0), 0x84003u);
  // The first line and g; the deleted line and the children of g are not counted.
  EXPECT_EQ(EEL_CountObjects(layer_), 2);
  EXPECT_EQ(EEL_CountAllObjects(layer_), 6);
  EXPECT_EQ(EEL_CountSelectedObjects(layer_), 0);
  EXPECT_EQ(EEL_CountUnselectedObjects(layer_), 2);
  EXPECT_EQ(EEL_ObjectsPresent(layer_), 1);
  EXPECT_EQ(EEL_ObjectsSelected(layer_), 0);
  g->hdr.flags |= ELF_SELECTED;
  EXPECT_EQ(EEL_ObjectsSelected(view_), 1);
  // The children of g add no bits here, and the one unselected element left at the top is the
  // line, hence 0x1 below.
  EXPECT_EQ(EEL_EvaluateSelectedObjects(layer_, 0), 0x80000u);
  EXPECT_EQ(EEL_EvaluateUnselectedObjects(layer_, 0), 0x1u);
  EXPECT_EQ(EEL_CountObjects(nullptr), 0);
  EXPECT_EQ(EEL_ObjectsPresent(nullptr), 0);
  // Dumping at the default log level writes nothing and does not fail.
  EEL_DumpAllObjects(layer_);
  EEL_DumpSelectedObjects(layer_);
  EEL_DumpUnselectedObjects(layer_);
}

class Groups : public EditLayer {};

// The argument replaces the low flags while 0x300 survives: 0x300 with 0x27 gives 0x327, but 0xFF
// with 0 gives 0. Bit 0x8 is dropped, so 0x1F becomes 0x17, and 0x40 turns into GRF_MSK.
TEST(GroupFlags, ArgumentBits) {
  struct Case {
    uint32_t before, argument, after;
  } const cases[] = {{0, 0x40, GRF_MSK}, {0, 0x8, 0}, {0, 0x1F, 0x17}, {0xFF, 0, 0x300 & 0xFF},
                     {0x300, 0x27, 0x327}, {GRF_MSK, 0x8, 0}, {0xC0, 0x10, 0x10}};
  for (const auto& c : cases) {
    GroupElement* g = newGroup(c.before);
    EEL_SetGroupFlags(g, c.argument);
    EXPECT_EQ(g->groupFlags, c.after) << std::hex << c.before << " " << c.argument;
    EEL_FreeObject(&g->hdr);
  }
  // A null group must be accepted without a crash.
  EEL_SetGroupFlags(nullptr, 1);
}

// The unselected line stands between the selected ones, so the test shows both that it stays put
// and that the bound lines keep their order.
TEST_F(Groups, BindingThreeLines) {
  LineElement* a = line(0, 0, 4096, 4096);
  LineElement* kept = line(0, 0, 1, 1);
  LineElement* b = line(8192, 0, 12288, 4096);
  LineElement* c = line(0, 8192, 4096, 12288);
  for (LineElement* l : {a, b, c}) l->hdr.flags |= ELF_SELECTED;
  // The name has 50 characters, of which the group keeps 40.
  EXPECT_EQ(EEL_BindSelectedObjects(view_, 0x7, std::string(50, 'n').c_str()), 0);
  const auto top = children();
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0], &kept->hdr);
  ASSERT_EQ(top[1]->type, ELT_GROUP);
  auto* g = reinterpret_cast<GroupElement*>(top[1]);
  EXPECT_EQ(children(g), (std::vector<ElementRecord*>{&a->hdr, &b->hdr, &c->hdr}));
  ASSERT_NE(g->name, nullptr);
  EXPECT_EQ(std::string(g->name), std::string(40, 'n'));
  EXPECT_EQ(g->groupFlags, GRF_UNB | GRF_MOV | GRF_SCL);
  EXPECT_NE(g->hdr.flags & ELF_SELECTED, 0u);
  EXPECT_NE(g->hdr.flags & ELF_NEW, 0u);
  // A freshly bound group counts as new, not as modified, and binding leaves no undo entry.
  EXPECT_EQ(g->hdr.flags & ELF_MODIFIED, 0u);
  EXPECT_EQ(desc_->undoList, nullptr);
  // The group's MER must span its children: its left edge comes from a, its far y edge from c.
  EXPECT_EQ(g->mer.xmin, a->mer.xmin);
  EXPECT_EQ(g->mer.ymax, c->mer.ymax);
  // Nothing selected: nothing happens.
  EEL_DeselectAll(view_);
  EXPECT_EQ(EEL_BindSelectedObjects(view_, 0x7, "x"), 0);
  EXPECT_EQ(children().size(), 2u);
  // Unbinding gives the lines back at the end of the root.
  EEL_SelectObject(view_, &g->hdr);
  EXPECT_EQ(EEL_UnbindSelectedObjects(view_), 0);
  // The lines do not return to their old places: a stood before kept and now follows it.
  EXPECT_EQ(children(), (std::vector<ElementRecord*>{&kept->hdr, &a->hdr, &b->hdr, &c->hdr}));
  EEL_DeselectAll(view_);
  // With nothing selected unbinding reports -1, whereas binding returned 0.
  EXPECT_EQ(EEL_UnbindSelectedObjects(view_), -1);
}

// A group without GRF_UNB survives unbinding with its child inside. The masked group dissolves: x
// and y move to the root, but its polygon of type 89 goes with the group and must not turn up
// among the children.
TEST_F(Groups, UnbindingKeepsBoundGroupsAndDropsMaskShapes) {
  GroupElement* bound = group(0);
  LineElement* inside = line(0, 0, 1, 1, bound);
  GroupElement* masked = group(GRF_UNB | GRF_MSK);
  auto* shape = alloc<PolygonElement>(89);
  put(shape, masked);
  LineElement* x = line(0, 0, 10, 10, masked);
  LineElement* y = line(0, 0, 20, 20, masked);
  EEL_SelectAll(view_);
  EXPECT_EQ(EEL_UnbindSelectedObjects(view_), 0);
  EXPECT_EQ(children(), (std::vector<ElementRecord*>{&bound->hdr, &x->hdr, &y->hdr}));
  EXPECT_EQ(children(bound), (std::vector<ElementRecord*>{&inside->hdr}));
}

TEST_F(Groups, HitTestsAndNotes) {
  LineElement* l = line(0, 0, 40960, 40960);
  const MplPoint in{20480, 20480}, out{-20480, 20480};
  EXPECT_EQ(EEL_PtOnObject(&l->hdr, &in, nullptr), 1);
  EXPECT_EQ(EEL_PtOnObject(&l->hdr, &out, nullptr), 0);
  // The small frame holds the line's start but not its end, so touching a frame is not enough to
  // be inside it.
  const Mer big{-100000, 100000, -100000, 100000}, small{0, 10, 0, 10};
  EXPECT_EQ(EEL_ObjectInRect(&l->hdr, &big, nullptr), 1);
  EXPECT_EQ(EEL_ObjectInRect(&l->hdr, &small, nullptr), 0);
  auto* hot = alloc<HotspotDataElement>(ELT_HOTSPOT_DATA);
  EXPECT_EQ(EEL_PtOnObject(&hot->hdr, &in, nullptr), 0) << "no parent";
  // It never joined a tree, so no layer will free it.
  EEL_FreeObject(&hot->hdr);

  auto* closedNote = alloc<AnnotationElement>(ELT_ANNOTATION);
  closedNote->state = ANN_CLOSED;
  put(closedNote);
  auto* icon = alloc<AnnotationElement>(ELT_ANNOTATION);
  icon->iconOnly = 1;
  put(icon);
  // The icon-only note is not closed, yet it is not counted as one to change. Opening then changes
  // the closed note alone and leaves the icon's state at 0.
  EXPECT_EQ(EEL_OverrideAnnotationStates(layer_, 1), 0) << "all notes closed already";
  EXPECT_EQ(EEL_OverrideAnnotationStates(layer_, 0), 1);
  EXPECT_EQ(closedNote->state & ANN_CLOSED, 0u);
  EXPECT_EQ(icon->state, 0u);
  EXPECT_EQ(EEL_OverrideAnnotationStates(nullptr, 0), 0);
}

}  // namespace
