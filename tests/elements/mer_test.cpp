// MERs: the widening and snapping of each class, arcs through three points,
// arrow heads, the MER functions of groups and puts. Curve points of arcs and
// ellipses are sampled by Debian's python3 from the same formulas and must
// all lie inside the MER.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "element_fixture.h"
#include "tarvex02.h"
#include "tarvex22.h"
#include "tarvexplat.h"
#include "tarvex_test.h"

using namespace tarvex::test;

namespace {

// Gives single elements known coordinates, runs the matching MER function and compares the stored
// box with values worked out by hand, with text widths measured from the platform's fonts, or with
// curve points computed in Python. pythonPoints runs a script and reads its output as pairs of x
// and y; when the script fails it returns an empty list, which callers catch by checking the
// number of points. Later tests join elements into trees, where the box of a group follows from
// its children and a put has to enlarge the boxes above it. Elements that stand alone are freed by
// the test, while trees are handed to a TreeOwner.
std::vector<MplPoint> pythonPoints(const std::string& script) {
  const ToolResult r = runTool({kPython, "-c", script});
  std::vector<MplPoint> pts;
  if (r.status != 0) return pts;
  std::istringstream in(r.out);
  long long x = 0, y = 0;
  while (in >> x >> y) pts.push_back(MplPoint{static_cast<int32_t>(x), static_cast<int32_t>(y)});
  return pts;
}

// Both edges count as inside, so a point exactly on xmax or ymax passes.
bool inside(const Mer& m, const MplPoint& p) {
  return p.x >= m.xmin && p.x <= m.xmax && p.y >= m.ymin && p.y <= m.ymax;
}

}  // namespace

TEST(ElementMers, LineWidthZero) {
  // 8193 is one past 8192, so the far edge snaps up to 12288 and is then widened by 1 to 12289.
  // The near edge 4096 is already a multiple of 4096 and only moves out to 4095.
  LineElement* l = newLine(4096, 4096, 8193, 8193);
  EXPECT_EQ(EGF_CalcLineMer(&l->hdr, nullptr), 0);
  EXPECT_TRUE(merIs(l->mer, 4095, 12289, 4095, 12289));
  // A width of 2 dots (8192 XWORK) gives the margin 4097.
  l->width.unit = 0;
  // Half of 8192 is 4096, and the extra 1 makes 4097. The margin is added after snapping, so the
  // far edge is 12288 + 4097 = 16385 and the near edge 4096 - 4097 = -1.
  l->width.value = 2.0;
  EGF_CalcLineMer(&l->hdr, nullptr);
  EXPECT_TRUE(merIs(l->mer, 4096 - 4097, 12288 + 4097, 4096 - 4097, 12288 + 4097));
  EEL_FreeObject(&l->hdr);
}

TEST(ElementMers, ClassesWithoutWidth) {
  auto* p = alloc<PasteElement>(12);
  // The right edge is one past 8192 and snaps up to 12288. The other edges already lie on
  // multiples of 4096 and stay, as this class does not get the extra 1 that lines get.
  p->rect = MplRect{4096, 8192 + 1, 0, 4096};
  EGF_CalcPasteMer(&p->hdr, nullptr);
  EXPECT_TRUE(merIs(p->mer, 4096, 12288, 0, 4096));
  EEL_FreeObject(&p->hdr);
  // Icons without a map: the system icon box on the position as it is.
  auto* i = alloc<IconElement>(24);
  i->position = {100, 200};
  EGF_CalcIconMer(&i->hdr, nullptr);
  // The box is 32 units wide and centred on the position: 100 - 16 = 84 and 100 + 16 = 116.
  // Nothing is snapped to 4096 here.
  EXPECT_TRUE(merIs(i->mer, 84, 116, 184, 216));
  EEL_FreeObject(&i->hdr);
  // A closed annotation starts at the point; icon-only ones scale the icon.
  struct Case {
    uint32_t state;
    int32_t iconOnly;
    int32_t sizeCode;
    MplRect box;
  };
  // The full icon is 32 units wide, and smaller ones stay centred in its place. Size code 2 gives
  // 16 units around the middle of 100 to 132, which is 116, hence 108 to 124. Code 1 gives 24
  // units, and centred on 100 that is 88 to 112. Code 0 keeps the full 32.
  const Case cases[] = {{ANN_CLOSED, 0, 0, {100, 132, 200, 232}},
                        {ANN_CLOSED | ANN_ICON_CENTRED, 0, 0, {84, 116, 184, 216}},
                        {0, 1, 2, {108, 124, 208, 224}},
                        {ANN_ICON_CENTRED, 1, 1, {88, 112, 188, 212}},
                        {0, 1, 0, {100, 132, 200, 232}}};
  for (const Case& c : cases) {
    auto* a = alloc<AnnotationElement>(11);
    a->position = {100, 200};
    a->state = c.state;
    a->iconOnly = c.iconOnly;
    a->iconSizeCode = c.sizeCode;
    EXPECT_EQ(EGF_CalcAnnotnMer(&a->hdr, nullptr), 0);
    EXPECT_TRUE(merIs(a->mer, c.box.x0, c.box.x1, c.box.y0, c.box.y1))
        << c.state << " " << a->mer.xmin << " " << a->mer.xmax << " " << a->mer.ymin << " " << a->mer.ymax;
    EEL_FreeObject(&a->hdr);
  }
}

TEST(ElementMers, OpenAnnotationCoversItsNoteText) {
  // The widths of the note's font, asked of the platform directly.
  auto widthOf = [](const char* text, int angle) {
    HDC dc = GetDC(nullptr);
    // Height 20, weight 700 and the angle must match the height, the bold typeface and the angle
    // set on the annotation below, or the measured widths would belong to another font.
    HFONT f = CreateFont(20, 0, angle, angle, 700, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
    HGDIOBJ old = SelectObject(dc, f);
    int64_t sum = 0;
    for (const char* c = text; *c; ++c) {
      int w = 0;
      GetCharWidth(dc, static_cast<unsigned char>(*c), static_cast<unsigned char>(*c), &w);
      sum += w;
    }
    // The former font has to be selected back first, because a font must not be deleted while a
    // device context still has it selected.
    SelectObject(dc, old);
    DeleteObject(f);
    ReleaseDC(nullptr, dc);
    return sum;
  };
  struct Case {
    int angle;
    int dxm, dxo, dym, dyo;  // the far corner: x + dxm m + dxo o, y + dym m + dyo o
  };
  // Here m is the length of the widest line and o the height of all lines together. Angles are
  // tenths of a degree: at 900 the text runs upwards, so m is taken from y and o is added to x. At
  // 450 all factors are zero, so the expected box shrinks to the position itself.
  const Case cases[] = {{0, 1, 0, 0, 1}, {900, 0, 1, -1, 0}, {1800, -1, 0, 0, -1},
                        {2700, 0, -1, 1, 0}, {450, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    auto* a = alloc<AnnotationElement>(11);
    a->position = {1000, 2000};
    a->state = 0;
    a->iconOnly = 0;
    a->typeface = 1;  // bold
    std::strcpy(a->faceName, "Arial");
    a->height.unit = MPL_UNIT_DOTS;
    a->height.value = 20.0;
    a->angle = c.angle;
    // Both the pair \r\n and a lone \r end a line, so the note has the three lines AB, CDEW and x.
    // At 20 dots each they give the height 3 * 20 = 60 used for o.
    static const char kNote[] = "AB\r\nCDEW\rx";
    a->note = static_cast<char*>(std::malloc(sizeof kNote));
    std::memcpy(a->note, kNote, sizeof kNote);
    EXPECT_EQ(EGF_CalcAnnotnMer(&a->hdr, nullptr), 0);
    const int64_t m = std::max({widthOf("AB", c.angle), widthOf("CDEW", c.angle), widthOf("x", c.angle)});
    const int64_t o = 3 * 20;
    ASSERT_GT(m, 20);
    const int64_t x = 1000 + c.dxm * m + c.dxo * o, y = 2000 + c.dym * m + c.dyo * o;
    EXPECT_TRUE(merIs(a->mer, int32_t(std::min<int64_t>(1000, x)), int32_t(std::max<int64_t>(1000, x)),
                      int32_t(std::min<int64_t>(2000, y)), int32_t(std::max<int64_t>(2000, y))))
        << a->mer.xmin << " " << a->mer.xmax << " " << a->mer.ymin << " " << a->mer.ymax;
    EEL_FreeObject(&a->hdr);
  }
}

TEST(ElementMers, TextCoversItsStringAtItsSize) {
  TempDir dir("textmer");
  auto* prefs = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  ASSERT_NE(prefs, nullptr);
  // The pointer leads to the settings in use, so the whole record is kept here and written back at
  // the end. In between, the font database is placed in the temporary directory.
  const SystemPrefs saved = *prefs;
  std::snprintf(prefs->fontDatabase, sizeof prefs->fontDatabase, "%s", (dir / "FONTS.FDB").c_str());
  prefs->fontDatabaseImport[0] = 0;
  MapRecord* map = MPL_AllocMap();
  MPL_SetElemMap(200, 200, 0, 0, map);
  MPL_SetCOMPloc(0, 0, 4000, 4000, map);
  MPL_SetMap(1.0f, 1.0f, 0, 0, map);
  const int32_t r = MPL_GetXres(map);
  ASSERT_GT(r, 0);
  for (const char* text : {"AB", "AB\r\nAB", "Wide text"}) {
    SCOPED_TRACE(text);
    auto* t = alloc<TextElement>(25);
    t->position = {4096 * 500, 4096 * 700};
    t->text = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    std::strcpy(t->text, text);
    std::strcpy(t->attr.faceName, "Arial");
    t->attr.height.unit = 7;  // twips
    t->attr.height.value = 240.0;
    t->attr.fontKind = 1;
    t->attr.justification = 0;  // left, top
    ASSERT_EQ(EGF_CalcTextMer(&t->hdr, map), 0);
    FontDesc desc{};
    // The font is built from the same attributes and map as the element, so the expected size
    // follows whatever font is really chosen on the machine.
    EGF_SetupSelAttr(&t->attr, nullptr, map, nullptr, &desc);
    FontObject* font = FNT_FontCreate(&desc);
    ASSERT_NE(font, nullptr);
    FontDesc done{};
    fnt_FontGetDesc(font, &done, nullptr, nullptr);
    // For "AB\r\nAB" the break is at index 2, so 2 + 2 = 4 characters are measured. Text without a
    // break is measured over its full length.
    const char* end = std::strchr(text, '\r');
    float w = 0;
    // The widest line is the first, which keeps its line break (measured as
    // characters).
    FNT_FontGetStringWidth(font, text, int32_t(end ? end - text + 2 : std::strlen(text)), &w);
    int16_t metrics[8] = {};
    FNT_FontGetFontSize(font, metrics);
    FNT_FontDestroy(font);
    // Font measures are in twips, 1440 to the inch, and a dot is 4096 work units. With 200 dots to
    // the inch, k would be 200 * 4096 / 1440, about 568.9 units for each twip.
    const double k = r * 4096.0 / 1440.0;
    EXPECT_EQ(t->mer.xmin, t->position.x);
    EXPECT_EQ(t->mer.xmax - t->position.x, std::llround(w * k));
    EXPECT_EQ(t->mer.ymin, t->position.y);
    // The first line counts with the font's size, and a further line adds metrics[1] + metrics[2].
    // The line step is rounded before it is multiplied, so rounding the total in one go could
    // differ by a unit.
    const int64_t lines = end ? 2 : 1;
    EXPECT_EQ(t->mer.ymax - t->position.y,
              std::llround(done.size * k) + (lines - 1) * std::llround((metrics[1] + metrics[2]) * k));
    EEL_FreeObject(&t->hdr);
  }
  MPL_FreeMap(map);
  // The library is closed while the temporary directory still exists and before the old database
  // path returns.
  EXPECT_EQ(FNT_CloseLib(), 0);
  *prefs = saved;
}

TEST(ElementMers, ArcPassingZeroDegrees) {
  auto* a = alloc<ArcElement>(4);
  a->centre = {409600, 409600};
  a->rx = a->ry = 40960;
  // Angles are millionths of a degree, so this arc runs from 350 to 10 degrees. An end smaller
  // than the start means that the arc passes zero.
  a->startAngle = 350000000;
  a->endAngle = 10000000;
  EGF_CalcArcMer(&a->hdr, nullptr);
  // The 0-degree point (cx + rx, cy) snapped up and widened by 1.
  EXPECT_EQ(a->mer.xmax, 409600 + 40960 + 1);
  // The ends lie 40960 * sin(10 degrees), about 7112 units, above and below the centre, so the top
  // edge must reach at least that far up.
  EXPECT_LE(a->mer.ymin, 409600 - 7112);
  EEL_FreeObject(&a->hdr);
}

TEST(ElementMers, ArcAndEllipseHoldEveryCurvePoint) {
  TARVEX_REQUIRE_TOOL(kPython);
  struct ArcCase {
    int32_t cx, cy, rx, ry, start, end;
  };
  // The cases cover an arc across zero, unequal radii, a nearly full turn from 91 round to 89
  // degrees, a quarter ending on both axes, and a negative radius whose end is one millionth of a
  // degree short of its start.
  const ArcCase arcs[] = {{409600, 409600, 40960, 40960, 350000000, 10000000},
                          {0, 0, 81920, 40960, 45000000, 300000000},
                          {-100000, 50000, 12345, 12345, 91000000, 89000000},
                          {2000000, 2000000, 500000, 250000, 0, 90000000},
                          {4096, 8192, -30000, 20000, 180000000, 179999999}};
  for (const ArcCase& c : arcs) {
    auto* a = alloc<ArcElement>(4);
    a->centre = {c.cx, c.cy};
    a->rx = c.rx;
    a->ry = c.ry;
    a->startAngle = c.start;
    a->endAngle = c.end;
    EGF_CalcArcMer(&a->hdr, nullptr);
    // The script adds 360 degrees to an end below the start so that sampling runs forward. It also
    // takes the radii without their sign and subtracts the sine, because y grows downwards.
    std::ostringstream s;
    s << "import math\ncx,cy,rx,ry,a,e=" << c.cx << "," << c.cy << "," << std::abs(c.rx) << ","
      << std::abs(c.ry) << "," << c.start << "," << c.end
      << "\nif e < a: e += 360000000\n"
         "for k in range(2001):\n"
         "  t = math.radians((a + (e - a) * k / 2000) / 1e6)\n"
         "  print(int(cx + rx*math.cos(t)), int(cy - ry*math.sin(t)))\n";
    const auto pts = pythonPoints(s.str());
    // Without this check a failed script would give no points, and the loop below would pass
    // without testing anything. 2000 steps with both ends included make 2001 points.
    ASSERT_EQ(pts.size(), 2001u);
    for (const MplPoint& p : pts) EXPECT_TRUE(inside(a->mer, p)) << p.x << "," << p.y << " arc " << c.start;
    EEL_FreeObject(&a->hdr);
  }
  struct EllipseCase {
    int32_t cx, cy, kx, ky, rotation;
  };
  // The rotation is in tenths of a degree, so 300 is 30 degrees. The corner is given as it lies
  // after the rotation, so the radii cannot be read from it directly unless the rotation is 0.
  const EllipseCase ellipses[] = {{409600, 409600, 409600 + 81920, 409600 + 40960, 0},
                                  {0, 0, 100000, -50000, 300},
                                  {1000000, 500000, 1200000, 560000, 1350},
                                  {0, 0, 40960, 40960, 2700}};
  for (const EllipseCase& c : ellipses) {
    auto* e = alloc<EllipseElement>(6);
    e->centre = {c.cx, c.cy};
    e->corner = {c.kx, c.ky};
    e->rotation = c.rotation;
    EGF_CalcEllipseMer(&e->hdr, nullptr);
    std::ostringstream s;
    // The script turns the corner back by the rotation to get the two radii, samples the upright
    // ellipse and turns each point forward again. Step 2000 would repeat step 0 on the closed
    // curve, so 2000 points are enough.
    s << "import math\ncx,cy,kx,ky,r=" << c.cx << "," << c.cy << "," << c.kx << "," << c.ky << "," << c.rotation
      << "\ndef rot(x, y, r):\n"
         "  t = math.radians(360 - r / 10)\n"
         "  dx, dy = x - cx, y - cy\n"
         "  return cx + math.cos(t)*dx - math.sin(t)*dy, cy + math.sin(t)*dx + math.cos(t)*dy\n"
         "qx, qy = rot(kx, ky, -r)\n"
         "rx, ry = abs(qx - cx), abs(qy - cy)\n"
         "for k in range(2000):\n"
         "  t = 2*math.pi*k/2000\n"
         "  x, y = rot(cx + rx*math.cos(t), cy + ry*math.sin(t), r)\n"
         "  print(int(x), int(y))\n";
    const auto pts = pythonPoints(s.str());
    ASSERT_EQ(pts.size(), 2000u);
    for (const MplPoint& p : pts) EXPECT_TRUE(inside(e->mer, p)) << p.x << "," << p.y << " rot " << c.rotation;
    EEL_FreeObject(&e->hdr);
  }
}

TEST(ElementMers, ArcThroughThreePoints) {
  struct Case {
    MplPoint a, b, t;
    int32_t result;
  };
  const Case refused[] = {
      {{0, 0}, {4095, 4095}, {100000, 0}, -1},          // end points 4095 apart
      {{0, 0}, {409600, 0}, {4095, -4095}, -1},         // third point too close
      {{0, 0}, {409600, 0}, {819200, 0}, -1},           // collinear on one horizontal line
  };
  for (const Case& c : refused) {
    auto* arc = alloc<ArcElement>(4);
    // These odd values show that a refused call leaves the record as it was.
    arc->rx = 7;
    arc->startAngle = 11;
    EXPECT_EQ(EGF_CalcArc(arc, &c.a, &c.b, &c.t), -1);
    EXPECT_EQ(arc->rx, 7);
    EXPECT_EQ(arc->startAngle, 11);
    EXPECT_EQ(arc->centre.x, 0);
    EEL_FreeObject(&arc->hdr);
  }
  auto* arc = alloc<ArcElement>(4);
  // All three points lie 409600 from the origin, which must come out as the centre. A is at 0
  // degrees, B at 180, and the third point is above the centre because y grows downwards, so the
  // arc runs over the top.
  const MplPoint a{409600, 0}, b{-409600, 0}, t{0, -409600};
  ASSERT_EQ(EGF_CalcArc(arc, &a, &b, &t), 0);
  EXPECT_NEAR(arc->centre.x, 0, 1);
  EXPECT_NEAR(arc->centre.y, 0, 1);
  EXPECT_NEAR(arc->rx, 409600, 2);
  EXPECT_EQ(arc->rx, arc->ry);
  EXPECT_EQ(arc->startAngle, 0);
  EXPECT_NEAR(arc->endAngle, 180000000, 200);
  // With the third point below, the arc runs from B back to A.
  const MplPoint below{0, 409600};
  ASSERT_EQ(EGF_CalcArc(arc, &a, &b, &below), 0);
  EXPECT_NEAR(arc->startAngle, 180000000, 200);
  EXPECT_EQ(arc->endAngle, 0);
  EEL_FreeObject(&arc->hdr);
}

TEST(ElementMers, ArrowHeads) {
  struct Case {
    int32_t length;  // work units
    uint32_t style;
    double headSize;
    double headLength;  // expected, work units
  };
  const Case cases[] = {{4, 0, 10.0, 2.0},                     // shorter than its head: half its length
                        {5, ELS_ARROW_RELATIVE, 0.0, 1.0},     // relative head at least 1
                        {100, ELS_ARROW_RELATIVE, 0.0, 10.0},  // a tenth of the length
                        {100, 0, 7.0, 7.0}};
  for (const Case& c : cases) {
    auto* a = alloc<ArrowElement>(7);
    a->start = {0, 0};
    // The arrow lies flat along x from the origin, and lengths are scaled by 4096, so the
    // distances measured below divide by 4096 again.
    a->tip = {c.length * 4096, 0};
    a->style = c.style;
    a->headSize.unit = 0;
    a->headSize.value = c.headSize;
    ASSERT_EQ(EGF_CalcArrow(a, nullptr), 0);
    for (const MplPoint* h : {&a->tipBarb1, &a->tipBarb2}) {
      const double d = std::hypot(double(h->x) - a->tip.x, double(h->y) - a->tip.y) / 4096.0;
      EXPECT_NEAR(d, c.headLength, 0.001) << c.length;
    }
    // With a single head the start barbs rest on the start point, which is the origin here.
    EXPECT_EQ(a->startBarb1.x, 0);
    EXPECT_EQ(a->startBarb2.y, 0);
    // Both heads: the start barbs mirror the tip barbs.
    a->style |= ELS_ARROW_DOUBLE;
    EGF_CalcArrow(a, nullptr);
    // As the start is the origin, the offset from the tip barb to the tip is itself the position
    // of the start barb.
    EXPECT_EQ(a->startBarb1.x, a->tip.x - a->tipBarb1.x);
    EXPECT_EQ(a->startBarb1.y, a->tip.y - a->tipBarb1.y);
    EGF_CalcArrowMer(&a->hdr, nullptr);
    EXPECT_LE(a->mer.xmin, a->startBarb1.x);
    EEL_FreeObject(&a->hdr);
  }
}

TEST(ElementMers, DimensionOrientation) {
  const MplPoint p1{0, 0}, p2{409600, 0};
  struct Case {
    MplPoint text;
    int32_t orient;
  };
  // The turning distance is 81920: text that far above or below the line gives 1, and one unit
  // nearer gives 0. Text beyond an end gives 2 when it is 40000 below the line, but 0 when it is
  // 400000 below.
  const Case cases[] = {{{100000, -81920}, 1}, {{100000, 81920}, 1},  {{100000, -81919}, 0},
                        {{-81920, 40000}, 2},  {{-81921, 400000}, 0}, {{500000, 0}, 2}};
  for (const Case& c : cases) EXPECT_EQ(EGF_CalcDimOrient(&p1, &p2, &c.text), c.orient) << c.text.x << "," << c.text.y;
}

TEST(ElementMers, ExpandAndCentre) {
  Mer a = emptyMer(), b = emptyMer();
  // Joining two empty boxes must leave the empty marks in place; only a real box may replace them.
  EEL_ExpandMer(&a, &b);
  EXPECT_TRUE(merIs(a, EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY, EEL_MER_EMPTY));
  const Mer real{-5, 9, 3, 4};
  EEL_ExpandMer(&a, &real);
  EXPECT_TRUE(merIs(a, -5, 9, 3, 4));
  const Mer more{-10, 0, 0, 100};
  // Each side is joined on its own: the smaller of -5 and -10, the larger of 9 and 0, the smaller
  // of 3 and 0, and the larger of 4 and 100.
  EEL_ExpandMer(&a, &more);
  EXPECT_TRUE(merIs(a, -10, 9, 0, 100));
  EEL_ExpandMer(&a, nullptr);
  EXPECT_EQ(EEL_InitMer(nullptr), nullptr);
  LineElement* l = newLine(0, 0, 0, 0);
  l->mer = Mer{0, 5, 0, 5};
  MplPoint c{};
  EEL_GetObjectCenter(&l->hdr, &c, nullptr);
  // The middle of 0 and 5 is 2.5, and the half is dropped.
  EXPECT_EQ(c.x, 2);
  EXPECT_EQ(c.y, 2);
  EEL_FreeObject(&l->hdr);
}

TEST(ElementMers, GroupsAndPuts) {
  TreeOwner owner;
  GroupElement* root = owner.own(newGroup(GRF_ROOT));
  auto* srcGroup = owner.own(newGroup(GRF_UNB));
  const char name[] = "named";
  srcGroup->name = static_cast<char*>(RMM_CallocName(1, sizeof(name), "test", 1));
  std::memcpy(srcGroup->name, name, sizeof(name));
  LineElement* l1 = newLine(0, 0, 40960, 40960);
  LineElement* l2 = newLine(81920, 81920, 122880, 204800);
  EGF_CalcLineMer(&l1->hdr, nullptr);
  EGF_CalcLineMer(&l2->hdr, nullptr);
  EEL_AppendObject(srcGroup, &l1->hdr);
  EEL_AppendObject(srcGroup, &l2->hdr);
  // The put copies the group together with its children and enlarges the root's box to hold them.
  // The name is not carried over to the copy.
  auto* copy = reinterpret_cast<GroupElement*>(EEL_PutObject(root, &srcGroup->hdr, nullptr));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->name, nullptr);
  Mer both = l1->mer;
  EEL_ExpandMer(&both, &l2->mer);
  EXPECT_TRUE(merIs(copy->mer, both.xmin, both.xmax, both.ymin, both.ymax));
  EXPECT_TRUE(merIs(root->mer, both.xmin, both.xmax, both.ymin, both.ymax));
  EXPECT_NE(copy->firstChild, &l1->hdr);
  // A mask group answers its first child's MER.
  copy->groupFlags |= GRF_MSK;
  Mer m = emptyMer();
  EXPECT_EQ(EEL_GetObjectMer(&copy->hdr, &m, nullptr), 0);
  EXPECT_TRUE(merIs(m, l1->mer.xmin, l1->mer.xmax, l1->mer.ymin, l1->mer.ymax));
  // Recomputing the whole tree rebuilds the same union.
  copy->groupFlags &= ~GRF_MSK;
  // The box is emptied first, so a value left from the put cannot pass for a recomputed one.
  EEL_InitMer(&root->mer);
  EEL_CalcObjectMer(nullptr, &root->hdr);
  EXPECT_TRUE(merIs(root->mer, both.xmin, both.xmax, both.ymin, both.ymax));
  // Deleted and invisible elements do not count.
  copy->lastChild->flags |= ELF_DELETED;
  // Joining boxes can only enlarge them, so the smaller result shows that the union was built
  // afresh from the children that count.
  EEL_CalcGroupMer(nullptr, root);
  EXPECT_TRUE(merIs(root->mer, l1->mer.xmin, l1->mer.xmax, l1->mer.ymin, l1->mer.ymax));
  // Type 0 answers 0 and leaves the output alone; hotspot data has no MER.
  ElementRecord none{};
  Mer untouched{1, 2, 3, 4};
  EXPECT_EQ(EEL_GetObjectMer(&none, &untouched, nullptr), 0);
  EXPECT_TRUE(merIs(untouched, 1, 2, 3, 4));
  auto* hs = alloc<HotspotDataElement>(96);
  EXPECT_EQ(EEL_GetObjectMer(&hs->hdr, &untouched, nullptr), -1);
  EEL_FreeObject(&hs->hdr);
}

// Hotspot mask groups nested in each other's first place: each level's MER
// is its first child's, found in time linear in the depth (reading a
// level again for every level above it never ends at depth 40).
TEST(ElementMers, NestedHotspotMaskGroupsTakeTheirFirstChildsMer) {
  TreeOwner owner;
  constexpr int kDepth = 40;
  GroupElement* outer = owner.own(newGroup(GRF_UNB | GRF_HOT | GRF_MSK, ELT_HOTSPOT_GROUP));
  outer->hdr.flags |= ELF_VISIBLE;
  GroupElement* g = outer;
  // The outer group is the first level, so starting at 1 adds 39 more and makes 40 in all.
  for (int i = 1; i < kDepth; ++i) {
    GroupElement* inner = newGroup(GRF_UNB | GRF_HOT | GRF_MSK, ELT_HOTSPOT_GROUP);
    inner->hdr.flags |= ELF_VISIBLE;
    // The inner group must be appended before the wide line. In the other order the wide line
    // would be the first child and would decide the box of this level.
    EEL_AppendObject(g, &inner->hdr);
    // This line reaches 16777216 units, so if any level counted it the result would lie far
    // outside the innermost line's box.
    LineElement* wide = newLine(0, 0, 1 << 24, 1 << 24);  // masked away
    wide->hdr.flags |= ELF_VISIBLE;
    EGF_CalcLineMer(&wide->hdr, nullptr);
    EEL_AppendObject(g, &wide->hdr);
    g = inner;
  }
  LineElement* l = newLine(4096, 4096, 8192, 12288);
  l->hdr.flags |= ELF_VISIBLE;
  EGF_CalcLineMer(&l->hdr, nullptr);
  EEL_AppendObject(g, &l->hdr);
  Mer m = emptyMer();
  EXPECT_EQ(EEL_GetObjectMer(&outer->hdr, &m, nullptr), 0);
  EXPECT_TRUE(merIs(m, l->mer.xmin, l->mer.xmax, l->mer.ymin, l->mer.ymax));
  EEL_InitMer(&outer->mer);
  EEL_CalcGroupMer(nullptr, outer);
  EXPECT_TRUE(merIs(outer->mer, l->mer.xmin, l->mer.xmax, l->mer.ymin, l->mer.ymax));
  EEL_CalcObjectMer(nullptr, &outer->hdr);
  EXPECT_TRUE(merIs(outer->mer, l->mer.xmin, l->mer.xmax, l->mer.ymin, l->mer.ymax));
}

TEST(ElementMers, PutCopiesWhatTheRecordOwns) {
  TreeOwner owner;
  GroupElement* root = owner.own(newGroup(GRF_ROOT));
  auto* text = alloc<TextElement>(10);
  // An empty string is stored in the copy as null, not as an allocated empty string.
  text->text = const_cast<char*>("");
  // The copy keeps the visible and mask flags but loses the selection, and its CAD layer becomes
  // 0xFF whatever the source held.
  text->hdr.flags = ELF_VISIBLE | ELF_SELECTED | ELF_MASK;
  text->hdr.cadLayer = 3;
  auto* t = reinterpret_cast<TextElement*>(EEL_PutText(root, text, nullptr));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->text, nullptr);
  EXPECT_EQ(t->hdr.flags, ELF_VISIBLE | ELF_MASK);
  EXPECT_EQ(t->hdr.cadLayer, 0xFF);
  text->text = const_cast<char*>("two\r\nlines");
  t = reinterpret_cast<TextElement*>(EEL_PutText(root, text, nullptr));
  ASSERT_NE(t, nullptr);
  EXPECT_NE(t->text, text->text);
  EXPECT_STREQ(t->text, "two\r\nlines");
  // The text is a literal that the record only borrows, so it is detached before the record is
  // freed. The polygon's arrays and the hotspot's data below need the same care.
  text->text = nullptr;
  EEL_FreeObject(&text->hdr);
  auto* poly = alloc<PolygonElement>(9);
  // A polygon without points is still accepted, and its copy has no point array either.
  auto* p = reinterpret_cast<PolygonElement*>(EEL_PutPolygon(root, poly, nullptr));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->points, nullptr);
  MplPoint pts[3] = {{0, 0}, {4096, 0}, {0, 4096}};
  // One ring takes all three points, so the ring sizes add up to count.
  uint16_t rings[1] = {3};
  poly->points = pts;
  poly->count = 3;
  poly->ringSizes = rings;
  poly->ringCount = 1;
  p = reinterpret_cast<PolygonElement*>(EEL_PutPolygon(root, poly, nullptr));
  ASSERT_NE(p, nullptr);
  EXPECT_NE(p->points, pts);
  EXPECT_EQ(p->points[1].x, 4096);
  EXPECT_EQ(p->ringSizes[0], 3);
  poly->points = nullptr;
  poly->ringSizes = nullptr;
  EEL_FreeObject(&poly->hdr);
  // The put of a hotspot's data leaves the parent's MER alone.
  const Mer before = root->mer;
  auto* hs = alloc<HotspotDataElement>(96);
  char data[] = "id=7";
  hs->data = data;
  // The length includes the closing zero, 5 bytes for "id=7", so the copied data can be read as a
  // string.
  hs->length = sizeof(data);
  auto* h = reinterpret_cast<HotspotDataElement*>(EEL_PutHotspot(root, hs, nullptr));
  ASSERT_NE(h, nullptr);
  EXPECT_STREQ(h->data, "id=7");
  EXPECT_TRUE(merIs(root->mer, before.xmin, before.xmax, before.ymin, before.ymax));
  hs->data = nullptr;
  EEL_FreeObject(&hs->hdr);
  // A put of the wrong class, or of formatted text through the dispatcher, gives null.
  LineElement* l = newLine(0, 0, 1, 1);
  // The cast hides a line behind an arc pointer, so the refusal has to come from the type stored
  // in the record.
  EXPECT_EQ(EEL_PutArc(root, reinterpret_cast<ArcElement*>(l), nullptr), nullptr);
  EEL_FreeObject(&l->hdr);
  auto* f = alloc<FormattedTextElement>(26);
  EXPECT_EQ(EEL_PutObject(root, &f->hdr, nullptr), nullptr);
  EEL_FreeObject(&f->hdr);
}
