// Copies of elements (plain, for a layer kind, between views) and the table
// of operations per layer kind that decides what a target layer refuses.
#include <cmath>
#include <cstdint>
#include <iterator>
#include <random>
#include <sstream>

#include "editing_fixture.h"
#include "tarvex06.h"
#include "tarvex_test.h"

using namespace tarvex::test;

namespace {

// Copies elements through the plain call, the call for a layer kind and the call with a source and
// a target map, then compares the detached result with its source. The map tests give views
// different resolutions and rotations, and one of them hands its inputs to a python3 model and
// compares the answers. A copy belongs to the test that asked for it and is freed there. The last
// tests follow a refusal from element type to table index, from index and layer kind to a yes or
// no, and on to the check that also weighs the mode and the window's state.
class Copies : public EditLayer {};

// Builds a right triangle with corners (0,0), (4096,0) and (0,4096); the first corner is the zero
// that RMM_Calloc leaves. One ring of size 3 covers all the points. Both arrays come from the RMM
// allocator because destroying the element has to release them.
PolygonElement* copiesPermsPolygon(uint32_t colour) {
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
  // Gives 0x4200. Bits 8 to 10 hold 2, a value the tests can tell from the 3 that a copy for kind
  // 6 must carry there.
  p->style = 0x4000u | (2u << 8);
  p->width = Measurement{0, 5.0};
  return p;
}

TEST_F(Copies, AGroupCopyKeepsDeletedChildrenAndOwnsItsData) {
  GroupElement* g = group(GRF_UNB);
  g->name = rmmString("block");
  LineElement* gone = line(0, 0, 10, 10, g);
  // The flag is set while the line stays in the group's list, so the copy must still show three
  // children.
  gone->hdr.flags |= ELF_DELETED;
  PolygonElement* p = put(copiesPermsPolygon(0xFF0000), g);
  TextElement* t = text("", 0, 0, g);
  // The string is released before the pointer is cleared; otherwise nothing would hold it any more
  // and it would leak.
  RMM_Free(t->text);
  t->text = nullptr;  // a null string copies as an empty one
  ElementRecord* copy = EEL_CopyObject(&g->hdr);
  ASSERT_NE(copy, nullptr);
  auto* cg = reinterpret_cast<GroupElement*>(copy);
  // The copy comes back outside any list, so the test has to destroy it itself.
  EXPECT_EQ(copy->previous, nullptr);
  EXPECT_EQ(copy->next, nullptr);
  ASSERT_NE(cg->name, nullptr);
  EXPECT_NE(cg->name, g->name);
  EXPECT_STREQ(cg->name, "block");
  const auto kids = children(cg);
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_NE(kids[0]->flags & ELF_DELETED, 0u) << "a deleted child stays deleted";
  // The casts rely on the copy keeping the order of insertion: line, polygon, text.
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
  // Starts at 7 so that the 0 expected below proves the call writes the count even when it returns
  // null.
  int32_t skipped = 7;
  GroupElement* empty = group(GRF_UNB);
  EXPECT_EQ(EEL_CopyObjectWithPerms(&empty->hdr, 8, &skipped), nullptr);
  EXPECT_EQ(skipped, 0) << "an empty group is dropped, nothing skipped";

  GroupElement* g = group(GRF_UNB);
  put(copiesPermsPolygon(0), g);
  put(copiesPermsPolygon(0xFF0000), g);
  text("refused", 0, 0, g);
  skipped = 0;
  // Null maps switch conversion off, so this call shows just the filtering and adapting for kind
  // 6: two polygons stay and the text is counted as skipped.
  ElementRecord* copy = EEL_CopyObjectFromElemWithPerms(&g->hdr, nullptr, nullptr, 6, &skipped);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(skipped, 1) << "a text cannot lie on a layer of kind 6";
  const auto kids = children(reinterpret_cast<GroupElement*>(copy));
  ASSERT_EQ(kids.size(), 2u);
  auto* grey = reinterpret_cast<PolygonElement*>(kids[0]);
  // Colour 0 becomes light grey for this kind, while the red polygon checked below keeps its
  // colour.
  EXPECT_EQ(grey->lineColour, 0xC0C0C0u);
  EXPECT_EQ(grey->fillColour, 0xC0C0C0u);
  // The fill bits went in as 2 and come out as 3; the width went in as 5.0 and comes out as 0.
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
  // The same group of one text that kind 6 refused; the 5 stored beforehand must be overwritten
  // with 0.
  ElementRecord* kept = EEL_CopyObjectWithPerms(&texts->hdr, 8, &skipped);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(skipped, 0);
  EEL_DestroyObject(kept);
}

TEST_F(Copies, CopiesBetweenEqualViewsLandInPlace) {
  MapRecord* map = MPL_AllocMap();
  ASSERT_NE(map, nullptr);
  // The ends are 10, 20, 30 and 40 whole work units of 4096. Conversion rounds to work units on
  // its way, so a value such as 5000 could not be expected back unchanged.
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
  // Lengths are converted in floating point, hence a tolerance here and exact equality for the
  // points.
  EXPECT_NEAR(w, 8.0, 1e-6);
  EEL_DestroyObject(copy);
  MPL_FreeMap(map);
}

// Two views of different resolution and component rotation: every point,
// MER and length of a copy lands where python3 takes it through both maps
// (XWORK to WORK to PAGE with the source's factors, back with the target's;
// outward rounding; factors exchanged for an odd component rotation).
TEST_F(Copies, CopiesBetweenDifferentViewsFollowBothMaps) {
  TARVEX_REQUIRE_TOOL(kPython);
  struct View {
    int32_t pageResolution, xres, yres, rotation;
  };
  // The rotations mix even and odd values, and 5 checks that oddness decides the exchange of
  // factors, not the value 1 or 3. Unequal x and y resolutions make a missed exchange visible, and
  // 7 and 13 do not divide 1200, so rounding comes into play.
  const std::pair<View, View> pairs[] = {
      {{1200, 200, 200, 0}, {1200, 300, 300, 0}},   {{1200, 400, 200, 0}, {1200, 200, 400, 1}},
      {{1200, 300, 300, 1}, {1200, 600, 100, 3}},   {{1200, 1200, 1200, 2}, {1200, 254, 254, 0}},
      {{600, 100, 300, 3}, {1200, 300, 100, 2}},    {{300, 300, 300, 0}, {1200, 1200, 1200, 5}},
      {{1200, 7, 1200, 0}, {1200, 1200, 13, 1}},
  };
  TempDir dir("eelcopymaps");
  // A fixed seed repeats the same cases in each run, so the case number in a failure message can
  // be found again.
  std::mt19937 rng(4711);
  std::uniform_int_distribution<int32_t> coord(-20000000, 20000000);
  std::uniform_real_distribution<double> width(0.0, 40000.0);
  std::ostringstream in;
  // Seventeen significant digits carry a double through text without loss, so python3 starts from
  // the very same width.
  in.precision(17);
  // Holds results by value because the copies are freed long before python3 runs. Only the
  // coordinates and the MER of the stored line are read later.
  struct Got {
    LineElement line;
    int32_t rx;
    double width;
  };
  std::vector<Got> got;
  for (const auto& [from, to] : pairs) {
    MapRecord* maps[2] = {MPL_AllocMap(), MPL_AllocMap()};
    const View views[2] = {from, to};
    for (int k = 0; k < 2; ++k) {
      ASSERT_NE(maps[k], nullptr);
      maps[k]->pageResolution = views[k].pageResolution;
      ASSERT_EQ(MPL_SetResolution(views[k].xres, views[k].yres, 1, views[k].rotation, maps[k]), 0);
    }
    for (int i = 0; i < 300; ++i) {
      // Every seventh line has an end near the edges of the 32-bit range.
      const int32_t edges[] = {INT32_MIN, INT32_MIN + 1, -(1 << 30), (1 << 30), INT32_MAX - 1, INT32_MAX - 4096};
      // Lines with i = 3, 10, 17 and so on take the edges in turn: i = 10 gives 10 / 7 = 1, which
      // is INT32_MIN + 1. The 43 such lines per pair use each of the six edges at least seven
      // times.
      const int32_t far = edges[static_cast<size_t>(i / 7) % std::size(edges)];
      // C++ leaves the order of the coord(rng) calls within one argument list open, so compilers
      // may build different lines. That does no harm, as the script's input is written from the
      // finished element and not from the random stream.
      LineElement* l = i % 7 == 3 ? newLine(far, coord(rng), coord(rng), far)
                                  : newLine(coord(rng), coord(rng), coord(rng), coord(rng));
      // The MER is computed before the random width is assigned. The script takes this rectangle
      // as given, so the test covers its conversion and not how it was calculated.
      EEL_CalcObjectMer(nullptr, &l->hdr);
      l->width = Measurement{0, width(rng)};
      auto* arc = alloc<ArcElement>(ELT_ARC);
      arc->centre = l->start;
      // The mask keeps 26 bits and makes negative draws usable as radii: -1 becomes 67108863, the
      // largest value possible here.
      arc->rx = arc->ry = coord(rng) & 0x3FFFFFF;
      int32_t skipped = 7;
      auto* cl = reinterpret_cast<LineElement*>(EEL_CopyObjectFromElemWithPerms(&l->hdr, maps[0], maps[1], 8, &skipped));
      auto* ca = reinterpret_cast<ArcElement*>(EEL_CopyObjectFromElemWithPerms(&arc->hdr, maps[0], maps[1], 8, &skipped));
      ASSERT_NE(cl, nullptr);
      ASSERT_NE(ca, nullptr);
      EXPECT_EQ(skipped, 0);
      // Must come before the frees below; the width is stored apart so that it can be compared as
      // a plain double.
      got.push_back({*cl, ca->rx, cl->width.value});
      // Each input line has 20 fields: five for the source map, five for the target map, eight
      // coordinates, the radius and the width. The script picks them by position, so a change of
      // order here needs the same change there.
      for (const MapRecord* m : maps)
        in << m->compRotation << ' ' << m->workPageX.work << ' ' << m->workPageX.page << ' ' << m->workPageY.work
           << ' ' << m->workPageY.page << ' ';
      in << l->start.x << ' ' << l->start.y << ' ' << l->end.x << ' ' << l->end.y << ' ' << l->mer.xmin << ' '
         << l->mer.xmax << ' ' << l->mer.ymin << ' ' << l->mer.ymax << ' ' << arc->rx << ' ' << l->width.value
         << '\n';
      EEL_FreeObject(&cl->hdr);
      EEL_FreeObject(&ca->hdr);
      EEL_FreeObject(&l->hdr);
      EEL_FreeObject(&arc->hdr);
    }
    MPL_FreeMap(maps[0]);
    MPL_FreeMap(maps[1]);
  }
  ASSERT_TRUE(writeFile(dir / "in.txt", in.str()));
  // The model rounds XWORK to work units with halves going away from zero, so 2048 gives 1 and
  // -2048 gives -1, but the largest 32-bit value passes unrounded. A factor above one then rounds
  // up and one below rounds down: scale(7, 3, 2) is 11 and scale(7, 2, 3) is 4. Results saturate
  // at the 32-bit limits after each step. The MER's corners are converted as points and sorted
  // again with min and max.
  ASSERT_TRUE(writeFile(dir / "maps.py", R"(import math, sys
LIMIT = 2**31 - 1
def sat(v): return max(-LIMIT - 1, min(LIMIT, v))
def xwork_to_work(v):
    if v == LIMIT: return v
    return (v + 2048) // 4096 if v >= 0 else -((-v + 2048) // 4096)
def scale(v, n, d):
    if v == 0 or n == d: return v
    return -((-v * n) // d) if n > d else (v * n) // d
def factors(m, to_page):
    rot, xw, xp, yw, yp = m
    fx, fy = (xp, xw), (yp, yw)
    if rot % 2: fx, fy = fy, fx
    if not to_page: fx, fy = fx[::-1], fy[::-1]
    return fx, fy
def point(x, y, src, dst):
    (ax, ay), (bx, by) = factors(src, True), factors(dst, False)
    x = sat(scale(sat(scale(xwork_to_work(x), *ax)), *bx))
    y = sat(scale(sat(scale(xwork_to_work(y), *ay)), *by))
    return sat(x * 4096), sat(y * 4096)
def length(v, src, dst):
    w = v * 0.000244140625
    p = w * src[2] / src[1]
    b = p * dst[1] / dst[2]
    return b * 4096.0
for line in open(sys.argv[1]):
    f = line.split()
    src, dst = [int(v) for v in f[0:5]], [int(v) for v in f[5:10]]
    v = [int(x) for x in f[10:19]]
    sx, sy = point(v[0], v[1], src, dst)
    ex, ey = point(v[2], v[3], src, dst)
    x0, y0 = point(v[4], v[6], src, dst)
    x1, y1 = point(v[5], v[7], src, dst)
    rx = sat(math.trunc(length(v[8], src, dst)))
    print(sx, sy, ex, ey, min(x0, x1), max(x0, x1), min(y0, y1), max(y0, y1), rx, repr(length(float(f[19]), src, dst)))
)"));
  // All cases go through a single python3 run after the loops, with one output line per case in
  // the order of got.
  ToolRun how;
  how.stdoutPath = dir / "out.txt";
  ASSERT_EQ(runTool({kPython, dir / "maps.py", dir / "in.txt"}, how).status, 0);
  std::istringstream out(readFile(dir / "out.txt"));
  int mismatches = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    int64_t v[9] = {};
    double w = 0;
    // Stops at missing or unreadable output, so a script that broke off is not compared as a row
    // of zeros.
    for (int64_t& x : v) ASSERT_TRUE(out >> x) << i;
    ASSERT_TRUE(out >> w) << i;
    const LineElement& c = got[i].line;
    const int64_t mine[9] = {c.start.x, c.start.y, c.end.x, c.end.y, c.mer.xmin, c.mer.xmax, c.mer.ymin, c.mer.ymax, got[i].rx};
    // The tolerance is relative, about 4e-5 for a width of 40000, but does not fall below 1e-9 for
    // widths under 1.
    bool same = std::abs(w - got[i].width) <= 1e-9 * std::max(1.0, std::abs(w));
    for (int k = 0; k < 8; ++k) same = same && mine[k] == v[k];
    same = same && std::llabs(mine[8] - v[8]) <= 1;  // a radius truncated from a double
    // The counter rises for each mismatch, while details appear for the first five; the check
    // after the loop still sees the full number.
    if (!same && ++mismatches <= 5) {
      std::ostringstream m;
      for (int k = 0; k < 9; ++k) m << mine[k] << "/" << v[k] << " ";
      ADD_FAILURE() << "case " << i << ": " << m.str() << got[i].width << "/" << w;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// Every kind of element carried into a view of twice (and half) the
// resolution: each point, rectangle, MER and dot length scales by the
// factor; lengths in other units and angles stay; the target kind adapts
// colours, fills, widths, heads and paste modes.
TEST_F(Copies, EveryKindScalesBetweenViewsOfDifferentResolution) {
  // The factor must equal toRes / fromRes, since the expected values are computed from it and not
  // from the maps.
  struct Pair {
    int32_t fromRes, toRes, fromRotation, toRotation, layerKind;
    double factor;
  };
  // Both axes share one resolution, so an odd rotation may exchange the factors without changing
  // the result. The last pair repeats the doubling with kind 7, where the adaptations are expected
  // as well.
  const Pair pairs[] = {{200, 400, 0, 1, 8, 2.0}, {400, 200, 3, 0, 8, 0.5}, {200, 400, 2, 3, 7, 2.0}};
  // Two work units: a factor of 0.5 leaves 4096, still a whole unit, so the points can be compared
  // exactly.
  const int32_t u = 8192;  // XWORK coordinates that halve exactly
  for (const Pair& pr : pairs) {
    SCOPED_TRACE(pr.factor);
    MapRecord* from = MPL_AllocMap();
    MapRecord* to = MPL_AllocMap();
    ASSERT_NE(from, nullptr);
    ASSERT_NE(to, nullptr);
    from->pageResolution = to->pageResolution = 1200;
    ASSERT_EQ(MPL_SetResolution(pr.fromRes, pr.fromRes, 1, pr.fromRotation, from), 0);
    ASSERT_EQ(MPL_SetResolution(pr.toRes, pr.toRes, 1, pr.toRotation, to), 0);
    const bool grey = pr.layerKind == 7;
    const auto sc = [&](int32_t v) { return static_cast<int32_t>(v * pr.factor); };
    const auto pt = [&](MplPoint p) { return MplPoint{sc(p.x), sc(p.y)}; };
    const auto same = [](MplPoint a, MplPoint b) { return a.x == b.x && a.y == b.y; };
    const auto val = [](const Measurement& m) -> double { return m.value; };
    // Checks on each call that the skip count agrees with the result, and overwrites the 9 stored
    // before. Callers own a non-null copy; those for pastes, texts and icons also accept null,
    // because the target kind may refuse them.
    const auto copyOf = [&](ElementRecord* e) {
      int32_t skipped = 9;
      ElementRecord* c = EEL_CopyObjectFromElemWithPerms(e, from, to, pr.layerKind, &skipped);
      EXPECT_EQ(skipped, c == nullptr ? 1 : 0) << "a kind the target refuses is skipped";
      return c;
    };

    auto* el = alloc<EllipseElement>(ELT_ELLIPSE);
    el->centre = {10 * u, 20 * u};
    el->corner = {14 * u, 22 * u};
    el->width = Measurement{0, 3.0 * u};
    el->style = 1u << 8;
    // Must arrive unchanged although the views are rotated differently: an angle is not converted.
    el->rotation = 450;
    put(el);
    auto* ce = reinterpret_cast<EllipseElement*>(copyOf(&el->hdr));
    ASSERT_NE(ce, nullptr);
    EXPECT_TRUE(same(ce->centre, pt(el->centre)));
    EXPECT_TRUE(same(ce->corner, pt(el->corner)));
    // MER ends need not be whole work units: within one unit of the factor.
    EXPECT_NEAR(ce->mer.xmin, sc(el->mer.xmin), 4096 * 2);
    EXPECT_NEAR(ce->mer.ymax, sc(el->mer.ymax), 4096 * 2);
    EXPECT_EQ(val(ce->width), grey ? 0.0 : 3.0 * u * pr.factor);
    EXPECT_EQ(ce->lineColour, grey ? 0xC0C0C0u : 0u);
    EXPECT_EQ((ce->style >> 8) & 7u, grey ? 3u : 1u);
    EXPECT_EQ(ce->rotation, 450);
    EEL_DestroyObject(&ce->hdr);

    auto* ar = alloc<ArrowElement>(ELT_ARROW);
    MplPoint* arrowPoints[] = {&ar->start, &ar->tip, &ar->tipBarb1, &ar->tipBarb2, &ar->startBarb1, &ar->startBarb2};
    // Each point gets its own coordinates, (1,1), (2,3), (3,5) and so on in units of u, so points
    // that change places in the copy are noticed.
    for (int k = 0; k < 6; ++k) *arrowPoints[k] = {(k + 1) * u, (2 * k + 1) * u};
    ar->width = Measurement{0, 2.0 * u};
    ar->headSize = Measurement{1, 0.25};  // inches stay inches
    ar->style = ELS_ARROW_SOLID;
    put(ar);
    auto* ca = reinterpret_cast<ArrowElement*>(copyOf(&ar->hdr));
    ASSERT_NE(ca, nullptr);
    // Has to list the points in the same order as arrowPoints, because the loop compares them by
    // index.
    const MplPoint* copied[] = {&ca->start, &ca->tip, &ca->tipBarb1, &ca->tipBarb2, &ca->startBarb1, &ca->startBarb2};
    for (int k = 0; k < 6; ++k) EXPECT_TRUE(same(*copied[k], pt(*arrowPoints[k]))) << k;
    EXPECT_EQ(val(ca->headSize), 0.25);
    EXPECT_EQ(ca->style & ELS_ARROW_SOLID, grey ? 0u : ELS_ARROW_SOLID);
    EXPECT_EQ(val(ca->width), grey ? 0.0 : 2.0 * u * pr.factor);
    EEL_DestroyObject(&ca->hdr);

    auto* pa = alloc<PasteElement>(ELT_PASTE);
    pa->rect = MplRect{2 * u, 40 * u, 4 * u, 30 * u};
    // The low three bits hold the mode; 6 survives for kind 8 and becomes 1 for kind 7.
    pa->mode = 6;
    put(pa);
    auto* cp = reinterpret_cast<PasteElement*>(copyOf(&pa->hdr));
    if (cp != nullptr) {
      EXPECT_EQ(cp->rect.x0, sc(pa->rect.x0));
      EXPECT_EQ(cp->rect.x1, sc(pa->rect.x1));
      EXPECT_EQ(cp->rect.y0, sc(pa->rect.y0));
      EXPECT_EQ(cp->rect.y1, sc(pa->rect.y1));
      EXPECT_EQ(cp->mode & 7u, grey ? 1u : 6u);
      EEL_DestroyObject(&cp->hdr);
    }

    TextElement* t = text("abc", 6 * u, 8 * u);
    // Unit 0 is the dot unit and scales: 81920 becomes 163840 at factor 2. The width below is in
    // another unit and must stay 12.
    t->attr.height = Measurement{0, 10.0 * u};
    t->attr.width = Measurement{6, 12.0};  // points stay points
    auto* ct = reinterpret_cast<TextElement*>(copyOf(&t->hdr));
    if (ct != nullptr) {
      EXPECT_TRUE(same(ct->position, pt(t->position)));
      EXPECT_EQ(val(ct->attr.height), 10.0 * u * pr.factor);
      EXPECT_EQ(val(ct->attr.width), 12.0);
      EXPECT_STREQ(ct->text, "abc");
      EEL_DestroyObject(&ct->hdr);
    }

    auto* ic = alloc<IconElement>(ELT_ICON);
    // A negative coordinate shows that scaling keeps the sign: -49152 becomes -24576 at factor
    // 0.5.
    ic->position = {-6 * u, 12 * u};
    put(ic);
    auto* ci = reinterpret_cast<IconElement*>(copyOf(&ic->hdr));
    if (ci != nullptr) {
      EXPECT_TRUE(same(ci->position, pt(ic->position)));
      EEL_DestroyObject(&ci->hdr);
    }

    // A group's own MER follows, and its children with it.
    GroupElement* g = group(GRF_UNB);
    line(2 * u, 2 * u, 10 * u, 6 * u, g);
    // The group's MER has to be filled in from its child first, as the expected values below are
    // scaled from it.
    EEL_CalcObjectMer(nullptr, &g->hdr);
    auto* cg = reinterpret_cast<GroupElement*>(copyOf(&g->hdr));
    ASSERT_NE(cg, nullptr);
    EXPECT_NEAR(cg->mer.xmin, sc(g->mer.xmin), 4096 * 2);
    EXPECT_NEAR(cg->mer.xmax, sc(g->mer.xmax), 4096 * 2);
    auto* cl = reinterpret_cast<LineElement*>(cg->firstChild);
    ASSERT_NE(cl, nullptr);
    EXPECT_TRUE(same(cl->end, MplPoint{sc(10 * u), sc(6 * u)}));
    EEL_DestroyObject(&cg->hdr);
    MPL_FreeMap(from);
    MPL_FreeMap(to);
  }
}

// Without one of the maps nothing is converted: the copy keeps every
// coordinate (it used to lose them all to 0) and is still adapted to the
// target kind.
TEST_F(Copies, AMissingMapKeepsTheCoordinates) {
  MapRecord* map = MPL_AllocMap();
  ASSERT_NE(map, nullptr);
  PolygonElement* p = put(copiesPermsPolygon(0));
  p->points[0] = {-40960, 81920};
  // Taken after the point was moved and without recalculating, because the test asks just whether
  // the stored rectangle is carried over unchanged.
  const Mer mer = p->mer;
  // Covers a missing source, a missing target and both missing; one map alone must not start a
  // conversion.
  for (const auto& [from, to] : {std::pair<MapRecord*, MapRecord*>{nullptr, map}, {map, nullptr}, {nullptr, nullptr}}) {
    int32_t skipped = 3;
    auto* c = reinterpret_cast<PolygonElement*>(EEL_CopyObjectFromElemWithPerms(&p->hdr, from, to, 6, &skipped));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(skipped, 0);
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(c->points[i].x, p->points[i].x);
      EXPECT_EQ(c->points[i].y, p->points[i].y);
    }
    EXPECT_EQ(c->mer.xmin, mer.xmin);
    EXPECT_EQ(c->mer.ymax, mer.ymax);
    EXPECT_EQ(c->fillColour, 0xC0C0C0u);
    const double w = c->width.value;
    EXPECT_EQ(w, 0.0);
    EEL_DestroyObject(&c->hdr);
  }
  MPL_FreeMap(map);
}

// Each character is '1' where the kind in that position accepts the index and '0' where it
// refuses, so "01001" means kinds 4 and 8.
struct PermRow {
  int32_t index;
  const char* kinds;  // kinds 3, 4, 6, 7, 8
};

// Several types may share an index, as 3 and 9 share 50. Types without an entry, here 0, 15, 103
// and -1, give 99, which the next test shows to be refused for the five kinds.
TEST(Perms, TypesToIndices) {
  const std::pair<int32_t, int32_t> table[] = {
      {1, 44}, {2, 13}, {3, 50}, {9, 50}, {4, 1},  {5, 0},   {6, 49}, {14, 49}, {7, 8},   {8, 6},  {10, 9},
      {11, 11}, {12, 48}, {13, 10}, {17, 5}, {18, 15}, {19, 18}, {24, 43}, {26, 35}, {65, 39}, {68, 39}, {69, 40},
      {72, 16}, {76, 16}, {80, 19}, {84, 19}, {96, 14}, {102, 14}, {0, 99}, {15, 99}, {103, 99}, {-1, 99}};
  for (const auto& [type, index] : table) EXPECT_EQ(EEL_OBJTYPEtoPermsIndex(type), index) << type;
}

// The rows -1, 51 and 99 check that an index outside the table is refused instead of read.
TEST(Perms, RowsByLayerKind) {
  const PermRow rows[] = {{0, "10111"},  {11, "01001"}, {47, "00000"}, {40, "11111"}, {46, "11111"},
                          {14, "00101"}, {19, "11001"}, {45, "00001"}, {43, "01101"}, {9, "11011"},
                          {2, "10011"},  {20, "11111"}, {51, "00000"}, {-1, "00000"}, {99, "00000"}};
  const int32_t kinds[] = {3, 4, 6, 7, 8};
  for (const auto& r : rows)
    for (int k = 0; k < 5; ++k)
      EXPECT_EQ(eel_PermsAllowKind(r.index, kinds[k]), r.kinds[k] - '0') << r.index << " kind " << kinds[k];
  // Index 20 is accepted by all five kinds above, so a 0 here can come only from the layer kind.
  for (int32_t other : {0, 1, 2, 5, 9, 10}) EXPECT_EQ(eel_PermsAllowKind(20, other), 0);
}

// A suite name of its own is needed because googletest does not allow TEST and TEST_F to share
// one, and Perms already uses TEST.
class PermLayers : public EditLayer {};

// The last argument is the mode: 2 is measuring, 1 is the mode in which the table of layer kinds
// shows through.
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
  // The window holds the sole pointer to this template, so the test frees it before destroying the
  // window.
  window->toolTemplate = static_cast<ToolTemplate*>(EDT_AllocBuildArea());
  ASSERT_NE(window->toolTemplate, nullptr);
  window->toolTemplate->actionInProgress = 1;
  EXPECT_EQ(EEL_CheckPermsByIndex(window, layer_, 0, 1), 0);
  EXPECT_EQ(EEL_CheckPermsByIndex(window, layer_, 0, 2), 0);
  // Clearing the flag brings the permission back, which proves that the flag alone caused the two
  // refusals.
  window->toolTemplate->actionInProgress = 0;
  EXPECT_EQ(EEL_CheckPermsByIndex(window, layer_, 0, 1), 1);
  EDT_FreeBuildArea(window->toolTemplate);
  OBJ_DestroyObject(window);
}

}  // namespace
