// Point finds and frame selections over generated trees: a find that asks
// only for a point answers what the full match of every criterion answers
// (the same list with a criterion every element passes), and a frame
// selection selects exactly the elements of its walk that EEL_ObjectInRect
// puts inside the frame, reporting the first to the measurement window.
#include <algorithm>
#include <climits>

#include "editing_fixture.h"

using namespace tarvex::test;

namespace {

// Compares two ways of getting the same answer on pseudo-random trees, so no expected lists are
// written by hand. build fills the layer from a seed and keeps the elements it can enumerate in
// all_, from which the tests draw references, probe corners and frames. The first test sets a
// plain point search against one with an extra criterion that everything passes; the second works
// out a frame selection from the walk and EEL_ObjectInRect and compares flags and measurement
// reports. Fixed seeds make a failure repeatable.
struct Lcg {
  uint32_t s;
  uint32_t next() {
    // Unsigned arithmetic wraps, which the generator relies on. The low bits of such a generator
    // repeat quickly, so the top 24 are used.
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
  // n must not be 0. The drawn number is below 2^24, so the result fits a signed value.
  int32_t below(uint32_t n) { return static_cast<int32_t>(next() % n); }
};

constexpr int32_t kSpan = 200000;

class HitWalks : public EditLayer {
 protected:
  // A tree of about n elements: lines, arcs, polylines, texts and ellipses
  // at the top and in groups (bound, unbound, hotspot, nested), some
  // selected, invisible or deleted, a hotspot data element in a hotspot
  // group and a line whose MER is empty.
  void build(uint32_t seed, int n) {
    Lcg rng{seed};
    // Each new group joins this list and may become a parent later, which gives the nesting.
    std::vector<GroupElement*> groups{desc_->root};
    for (int i = 0; i < n; ++i) {
      GroupElement* parent = groups[static_cast<size_t>(rng.below(static_cast<uint32_t>(groups.size())))];
      const int32_t x = rng.below(kSpan), y = rng.below(kSpan);
      ElementRecord* e = nullptr;
      // Values 5 and 6 both fall to the default, so two in seven elements are lines.
      switch (rng.below(7)) {
        case 0: {
          static constexpr uint32_t kGroupFlags[] = {GRF_UNB, 0, GRF_UNB | GRF_HOT, GRF_HOT, GRF_UNB | GRF_MSTR};
          GroupElement* g = newGroup(kGroupFlags[rng.below(5)], rng.below(4) == 0 ? ELT_SYMBOL : ELT_GROUP);
          e = &g->hdr;
          if ((g->groupFlags & GRF_HOT) != 0) {
            auto* h = alloc<HotspotDataElement>(ELT_HOTSPOT_DATA);
            EEL_AppendObject(g, &h->hdr);
          }
          EEL_AppendObject(parent, e);
          groups.push_back(g);
          break;
        }
        case 1: {
          auto* a = alloc<ArcElement>(ELT_ARC);
          a->centre = {x, y};
          a->rx = a->ry = 1 + rng.below(8000);
          // At most 359 * 1000000, which fits int32_t.
          a->startAngle = rng.below(360) * 1000000;
          a->endAngle = rng.below(360) * 1000000;
          e = &a->hdr;
          break;
        }
        case 2: {
          auto* p = alloc<PolylineElement>(ELT_POLYLINE);
          // Two to seven points, so there is at least one segment.
          p->count = 2 + static_cast<uint32_t>(rng.below(6));
          p->points = static_cast<MplPoint*>(RMM_Calloc(p->count, sizeof(MplPoint)));
          for (uint32_t k = 0; k < p->count; ++k) p->points[k] = {x + rng.below(9000), y + rng.below(9000)};
          e = &p->hdr;
          break;
        }
        case 3: {
          auto* t = alloc<TextElement>(ELT_TEXT);
          t->position = {x, y};
          t->text = rmmString("abc");
          t->attr.height = Measurement{0, 4096.0};
          t->attr.width = Measurement{0, 2048.0};
          e = &t->hdr;
          break;
        }
        case 4: {
          auto* el = alloc<EllipseElement>(ELT_ELLIPSE);
          el->centre = {x, y};
          el->corner = {x + rng.below(6000), y + rng.below(6000)};
          e = &el->hdr;
          break;
        }
        // Ends lie up to 6000 either side of the start, so some coordinates are negative.
        default: e = &newLine(x, y, x + rng.below(12000) - 6000, y + rng.below(12000) - 6000)->hdr; break;
      }
      // Groups were appended in their own case; appending one again would damage the sibling
      // links.
      if (e->type != ELT_GROUP && e->type != ELT_SYMBOL) EEL_AppendObject(parent, e);
      // One in ten each is selected, invisible or deleted, groups included, and the other seven
      // stay as made.
      const int32_t state = rng.below(10);
      if (state == 0) e->flags |= ELF_SELECTED;
      if (state == 1) e->flags &= ~ELF_VISIBLE;
      if (state == 2) e->flags |= ELF_DELETED;
    }
    // The elements were appended without MERs, so these are computed from the root in one go. The
    // hollow line comes after, since this step could overwrite its empty MER.
    EEL_CalcObjectMer(nullptr, &desc_->root->hdr);
    LineElement* hollow = line(10, 10, 20, 20);
    hollow->mer = emptyMer();
    all_ = collect(0x793F | EEM_HOTSPOT_GROUPS | EEM_MASTERS);
  }

  static int32_t collectOne(void*, ElementRecord* e, void* data, EnumState*) {
    // The walk may call with no element, which is skipped; returning 0 lets it carry on.
    if (e != nullptr) static_cast<std::vector<ElementRecord*>*>(data)->push_back(e);
    return 0;
  }
  std::vector<ElementRecord*> collect(uint32_t mask) {
    std::vector<ElementRecord*> out;
    EEL_EnumerateObject(layer_, &desc_->root->hdr, mask, collectOne, &out);
    return out;
  }

  // A null start searches from the beginning, and a null result gives an empty list.
  std::vector<ElementRecord*> find(std::vector<FindCriteria> c, uint32_t mask, ElementRecord* start) {
    c.push_back({0, 0});
    ElementRecord** found = EEL_FindObjectByCriteria(view_, c.data(), start, mask);
    std::vector<ElementRecord*> out;
    for (ElementRecord** e = found; e != nullptr && *e != nullptr; ++e) out.push_back(*e);
    RMM_Free(found);
    return out;
  }

  // Probe points: random ones, the corners of elements' MERs and the ends
  // of the coordinate range.
  std::vector<MplPoint> probes(Lcg& rng) {
    // The point 15, 15 lies on the hollow line from 10 to 20, whose MER is empty.
    std::vector<MplPoint> out{{INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}, {15, 15}};
    for (int i = 0; i < 40; ++i) out.push_back({rng.below(kSpan), rng.below(kSpan)});
    for (int i = 0; i < 40 && !all_.empty(); ++i) {
      Mer m;
      // An element that yields no MER has no corners to probe.
      if (EEL_GetObjectMer(all_[static_cast<size_t>(rng.below(static_cast<uint32_t>(all_.size())))], &m, nullptr) != 0)
        continue;
      // Corners test whether the ends count as inside, and the point one past xmax tests the other
      // side. The guard keeps that addition from overflowing.
      out.push_back({m.xmin, m.ymin});
      out.push_back({m.xmax, m.ymax});
      if (m.xmax < INT32_MAX) out.push_back({m.xmax + 1, m.ymin});
    }
    return out;
  }

  std::vector<ElementRecord*> all_;
};

TEST_F(HitWalks, PointFindsAnswerAsTheFullMatch) {
  const uint32_t masks[] = {0x713C, 0x7234, 0x793C, 0x723C | EEM_HOTSPOT_GROUPS, 0x713C | EEM_REVERSE,
                            0x793F | EEM_HOTSPOT_GROUPS | EEM_AFTER, 0x733C, 0x713C | EEM_MASTERS};
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    build(seed, 300);
    // A separate stream, so the probes do not retrace the numbers that built the tree.
    Lcg rng{seed * 77u};
    size_t hits = 0;
    for (const MplPoint& p : probes(rng)) {
      for (uint32_t mask : masks) {
        // Drawn from the whole tree, so the reference may be an element the mask leaves out. Both
        // variants with a start share it.
        ElementRecord* reference = all_[static_cast<size_t>(rng.below(static_cast<uint32_t>(all_.size())))];
        struct Variant {
          std::vector<FindCriteria> extra;
          ElementRecord* start;
        } const variants[] = {
            {{{4, 0}}, nullptr},
            {{}, nullptr},
            {{{5, 0}, {4, 0}}, nullptr},
            {{{4, 0}, {3, 0}, {11, 0}}, nullptr},
            {{}, reference},
            {{{4, 0}}, reference},
            {{{7, intptr_t{p.y} + 1}, {4, 0}}, nullptr},
        };
        // The variants add flags, a start or a second y criterion one above the first. That y is
        // widened before 1 is added, as a probe may be at INT32_MAX.
        for (const Variant& v : variants) {
          std::vector<FindCriteria> fast{{6, p.x}, {7, p.y}};
          fast.insert(fast.end(), v.extra.begin(), v.extra.end());
          std::vector<FindCriteria> full = fast;
          // Type 254 matches every element, so it changes how the search is done but not its
          // result.
          full.insert(full.begin(), FindCriteria{1, 254});
          const auto got = find(fast, mask, v.start);
          EXPECT_EQ(got, find(full, mask, v.start))
              << "point " << p.x << "," << p.y << " mask " << std::hex << mask << " criteria " << std::dec << fast.size();
          hits += got.size();
        }
      }
    }
    // Two empty lists are equal too, so enough real hits are required.
    EXPECT_GT(hits, 100u) << "the probes hit elements";
    // A fresh layer for the next tree.
    TearDown();
    SetUp();
  }
}

struct Reports {
  std::vector<ElementRecord*> elements;
};
// The hook is a plain function with no argument for the test's data, so it finds the list through
// this pointer. Null elements are recorded as well, as they carry meaning.
Reports* gReports = nullptr;
void recordMeasure(void*, ElementRecord* e) {
  if (gReports != nullptr) gReports->elements.push_back(e);
}

TEST_F(HitWalks, FrameSelectionsSelectWhatLiesInside) {
  Reports r;
  gReports = &r;
  eel_SetMeasureHook(recordMeasure);
  build(9, 400);
  // Every frame starts from these flags; otherwise one frame's selection would leak into the next.
  std::vector<uint32_t> initial;
  for (ElementRecord* e : all_) initial.push_back(e->flags);
  Lcg rng{4242};
  // The last of these is inverted, with xmin 5 above xmax 4.
  std::vector<Mer> frames{{0, kSpan, 0, kSpan}, {0, INT32_MAX, 0, INT32_MAX}, {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX},
                          {5, 4, 5, 4}};
  for (int i = 0; i < 30; ++i) {
    const int32_t x = rng.below(kSpan), y = rng.below(kSpan);
    frames.push_back({x, x + rng.below(60000), y, y + rng.below(60000)});
  }
  for (int i = 0; i < 20; ++i) {
    Mer m;
    if (EEL_GetObjectMer(all_[static_cast<size_t>(rng.below(static_cast<uint32_t>(all_.size())))], &m, nullptr) == 0)
      frames.push_back(m);  // a frame on an element's MER holds it, ends included
  }
  size_t selectedTotal = 0;
  for (const Mer& f : frames) {
    for (size_t i = 0; i < all_.size(); ++i) all_[i]->flags = initial[i];
    // What the selection walk visits, and which of those lie inside.
    std::vector<ElementRecord*> inside;
    // Collected before the selection runs, because that changes the flags a walk may depend on.
    for (ElementRecord* e : collect(0x7138))
      if (EEL_ObjectInRect(e, &f, nullptr) != 0) inside.push_back(e);
    r.elements.clear();
    EEL_SelectByFrame(layer_, &f);
    for (size_t i = 0; i < all_.size(); ++i) {
      // A frame selection adds to what was selected and never clears it.
      const bool expected = (initial[i] & ELF_SELECTED) != 0 ||
                            std::find(inside.begin(), inside.end(), all_[i]) != inside.end();
      EXPECT_EQ((all_[i]->flags & ELF_SELECTED) != 0, expected)
          << "element " << i << " type " << all_[i]->type << " frame " << f.xmin << ".." << f.xmax << ", " << f.ymin
          << ".." << f.ymax;
    }
    // The first element selected is reported; several are reported as such.
    std::vector<ElementRecord*> reports;
    // With three elements inside, the reports are the first element and then null; with one, just
    // that element; with none, no call at all.
    if (!inside.empty()) reports.push_back(inside.front());
    if (inside.size() > 1) reports.push_back(nullptr);
    EXPECT_EQ(r.elements, reports);
    selectedTotal += inside.size();
  }
  EXPECT_GT(selectedTotal, 200u) << "the frames hold elements";
  // r is local, and the hook stays installed until TearDown, so the pointer must be cleared before
  // r goes.
  gReports = nullptr;
}

}  // namespace
