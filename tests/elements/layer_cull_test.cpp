// Culling of a layer draw: elements whose stored MER misses the painted
// area are passed over before any other work. A culled draw must set the
// same pixels as the draw that leaves every element to the drawing step's
// own MER test, at several zooms and painted areas, also for elements whose
// width, caps, joins or text reach beyond their geometric box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "draw_canvas.h"
#include "element_fixture.h"
#include "layer_builders.h"
#include "tarvex07.h"
#include "tarvex22.h"
#include "tarvexplat.h"
#include "reset_all.h"

namespace {

using drawcanvas::Canvas;
using drawcanvas::dots;
using drawcanvas::X;
using layerbuild::arc;
using layerbuild::line;
using layerbuild::polygon;
using layerbuild::polyline;
using layerbuild::text;

constexpr uint32_t kLine = 0x0000FF;
constexpr uint32_t kPolyline = 0x00AA00;
constexpr uint32_t kArc = 0xAA0000;

// A small layer: thin, wide and dashed lines, polylines with round caps and
// joins, arcs, a filled polygon, a text and a group, several of them just
// outside the clip edges of the cases below so that only their width, caps
// or glyphs come in.
class LayerCull : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    desc_ = EEL_CreateEdtDesc(nullptr, 2);
    ASSERT_NE(desc_, nullptr);
    ASSERT_TRUE(layerbuild::useOwnDashPattern(desc_));
    GroupElement* root = desc_->root;
    // Lines: thin, 9 dots wide beside the clip edges, dashed.
    line(root, 20, 20, 180, 30, 0.0, 0, kLine);
    line(root, 10, 46, 200, 46, 9.0, 0, kLine);    // 4 pixels above y 50
    line(root, 104, 60, 104, 200, 9.0, 0, kLine);  // 4 pixels left of x 108
    line(root, 30, 120, 190, 170, 0.0, 1, kLine);
    line(root, 150, 251, 350, 251, 12.0, 0, kLine);
    // Thin lines lying on the edges of the clip 108..300 x 50..250.
    line(root, 108, 60, 108, 240, 0.0, 0, kLine);
    line(root, 300, 70, 300, 230, 0.0, 0, kLine);
    line(root, 120, 50, 280, 50, 0.0, 0, kLine);
    line(root, 130, 250, 290, 250, 0.0, 0, kLine);
    // Polylines with round caps and joins, one ending just outside x 300.
    polyline(root, {{40, 200}, {90, 230}, {60, 280}}, 7.0, kPolyline);
    polyline(root, {{250, 90}, {303, 90}, {303, 140}}, 11.0, kPolyline);
    // Arcs: thin, wide, dashed.
    arc(root, 200, 100, 30, 0.0, 0, kArc);
    arc(root, 320, 200, 25, 6.0, 0, kArc);
    arc(root, 100, 140, 18, 0.0, 1, kArc);
    polygon(root, {{220, 160}, {290, 170}, {260, 230}}, 3.0, 0x00FFFF);
    text(root, 120, 90, "Culling", 20.0);
    // A group with a wide line inside.
    GroupElement* g = layerbuild::group(root);
    ASSERT_NE(g, nullptr);
    line(g, 330, 20, 380, 60, 5.0, 0, kLine);
    line(g, 310, 110, 390, 110, 0.0, 0, kLine);
    EEL_CalcGroupMer(nullptr, g);
  }
  void TearDown() override {
    egf_SetCulling(1);
    if (desc_ != nullptr) eel_DestroyEdtDescData(desc_);
  }

  std::vector<uint32_t> draw(bool culling, float zoom, const MplRect& clip) {
    egf_SetCulling(culling ? 1 : 0);
    auto map = drawcanvas::viewMap(zoom);
    EEL_CalcObjectMer(map.get(), &desc_->root->hdr);
    return layerbuild::drawLayer(desc_, map.get(), clip);
  }

  EdtDesc* desc_ = nullptr;
};

TEST_F(LayerCull, CulledDrawSetsThePixelsOfTheFullDraw) {
  struct Case {
    float zoom;
    MplRect clip;  // x0, x1, y0, y1 (display, inclusive)
  };
  const Case cases[] = {
      {1.0f, {0, 399, 0, 299}},    // everything
      {1.0f, {108, 300, 50, 250}},  // wide lines' and caps' margins only
      {1.0f, {0, 99, 0, 99}},
      {1.0f, {301, 399, 95, 299}},
      {1.0f, {125, 135, 80, 95}},  // inside the text
      {2.0f, {0, 399, 0, 299}},
      {2.0f, {210, 230, 85, 110}},
      {4.0f, {0, 399, 0, 299}},
      {8.0f, {0, 399, 0, 299}},
      {8.0f, {150, 250, 100, 180}},
      {8.0f, {399, 399, 299, 299}},  // one pixel
  };
  size_t inkedCases = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "zoom " << c.zoom << " clip " << c.clip.x0 << ".." << c.clip.x1 << ", "
                                    << c.clip.y0 << ".." << c.clip.y1);
    const std::vector<uint32_t> full = draw(false, c.zoom, c.clip);
    const std::vector<uint32_t> culled = draw(true, c.zoom, c.clip);
    ASSERT_EQ(full.size(), culled.size());
    size_t differing = 0, inked = 0;
    for (size_t i = 0; i < full.size(); ++i) {
      differing += full[i] != culled[i];
      inked += full[i] != 0xFFFFFF;
    }
    EXPECT_EQ(differing, 0u);
    if (inked > 0) ++inkedCases;
  }
  // The cases draw something, so that the comparison means something.
  EXPECT_GE(inkedCases, 8u);
}

// A clip that reaches only into the width of a wide line (its geometric
// box lies outside) still gets the line's pixels with culling.
TEST_F(LayerCull, WidthBeyondTheGeometricBoxIsDrawn) {
  const MplRect clip{0, 399, 48, 52};  // the 9-dot line at y 46 reaches y 50
  const std::vector<uint32_t> culled = draw(true, 1.0f, clip);
  size_t inked = 0;
  for (int x = 20; x < 100; ++x) inked += culled[size_t(50) * drawcanvas::kW + size_t(x)] != 0xFFFFFF;
  EXPECT_GT(inked, 0u);
}

// The layer's elements (lines, arcs and polygons) drawn by one layer draw
// set the same pixels as each drawn alone with pens and brushes of its own;
// the layer inks more than the given number of pixels. prepare, when given,
// sets up both contexts first.
void expectLayerDrawnAsElementsAlone(EdtDesc* desc, MapRecord* map, size_t inkedAtLeast,
                                     void (*prepare)(HDC) = nullptr) {
  EEL_CalcObjectMer(map, &desc->root->hdr);
  DisplayBlock display = drawcanvas::display();
  int32_t flag = 0;
  display.dspColourFlag = &flag;

  Canvas layer;
  Canvas single;
  if (prepare != nullptr) {
    prepare(layer.dc());
    prepare(single.dc());
  }
  ASSERT_EQ(eel_DrawTree(layer.target(), desc, map, &display, 254, 2), 0);
  for (ElementRecord* e = desc->root->firstChild; e != nullptr; e = e->next) {
    const int32_t cls = EGF_GetObjectClass(e);
    const EgfDrawProc draw = cls == ELC_ARC        ? &EGF_DrwArc
                             : cls == ELC_LINE     ? &EGF_DrwLine
                             : cls == ELC_POLYLINE ? &EGF_DrwPolyline
                                                   : &EGF_DrwPolygon;
    EXPECT_EQ(draw(single.target(), e, nullptr, nullptr, map, &display, EGF_DRAW_INSIDE), 0);
  }
  const std::vector<uint32_t> a = layer.pixels(), b = single.pixels();
  ASSERT_EQ(a.size(), b.size());
  size_t differing = 0;
  for (size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(static_cast<size_t>(layer.inked()), inkedAtLeast);
}

// A line from start to end (work units) of the width, colour and style,
// put into the layer.
void putLine(EdtDesc* desc, MapRecord* map, MplPoint start, MplPoint end, Measurement width, uint32_t colour,
             uint32_t style) {
  LineElement l{};
  l.hdr.type = ELT_LINE;
  l.start = start;
  l.end = end;
  l.width = width;
  l.colour = colour;
  l.style = style;
  EGF_CalcLineMer(&l.hdr, map);
  ASSERT_NE(EEL_PutLine(desc->root, &l, nullptr), nullptr);
}

// A closed triangle outlined in one colour and filled in another (fill
// style 1), put into the layer.
void putTriangle(EdtDesc* desc, MapRecord* map, MplPoint a, MplPoint b, MplPoint c, Measurement width,
                 uint32_t lineColour, uint32_t fillColour) {
  MplPoint pts[3] = {a, b, c};
  PolygonElement g{};
  g.hdr.type = ELT_POLYGON;
  g.points = pts;
  g.count = 3;
  g.width = width;
  g.lineColour = lineColour;
  g.fillColour = fillColour;
  g.style = ELS_CLOSED | (1u << 8);
  EGF_CalcPolygonMer(&g.hdr, map);
  ASSERT_NE(EEL_PutPolygon(desc->root, &g, nullptr), nullptr);
}

// Thin arcs, wide lines (some in colour 0, the background's, drawn over
// the others) and filled polygons share their pens and brushes within a
// layer draw: many of them, in more colours and raster operations than the
// draw keeps pens for, overlapping, set the pixels of the same elements
// drawn one by one, each with pens and brushes of its own.
TEST(LayerPens, ElementsSetThePixelsOfElementsDrawnOneByOne) {
  EdtDesc* desc = EEL_CreateEdtDesc(nullptr, 2);
  ASSERT_NE(desc, nullptr);
  auto map = drawcanvas::viewMap(1.0f);
  const uint32_t colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x808080, 0x123456, 0xABCDEF, 0x00FFFF,
                              0xFF00FF, 0x654321, 0x0F0F0F, 0xF0F0F0, 0x336699};
  for (int i = 0; i < 40; ++i) {
    ArcElement e{};
    e.hdr.type = ELT_ARC;
    e.centre = {X(40 + (i % 10) * 35), X(50 + (i / 10) * 60)};
    e.rx = X(12 + i % 7 * 4);
    e.ry = X(10 + i % 5 * 5);
    e.startAngle = static_cast<int32_t>((int64_t{i} * 37000000) % 360000000);
    e.endAngle = static_cast<int32_t>((int64_t{i} * 91000000 + 45000000) % 360000000);
    e.colour = colours[i % 12];
    e.style = static_cast<uint32_t>(i % 3) << 8;  // raster operations 0-2
    EGF_CalcArcMer(&e.hdr, map.get());
    ASSERT_NE(EEL_PutArc(desc->root, &e, nullptr), nullptr);
    const MplPoint start{X(20 + (i % 10) * 37), X(30 + (i / 10) * 65)}, end{X(50 + (i % 9) * 38), X(60 + (i / 8) * 50)};
    const uint32_t rop = static_cast<uint32_t>(i % 3) << 8;
    putLine(desc, map.get(), start, end, dots(2.0 + i % 6), colours[(i + 5) % 12], rop);
    if (i % 5 == 0) {
      // Colour 0: drawn in the background colour.
      putLine(desc, map.get(), {start.x + X(9), start.y}, {end.x, end.y + X(7)}, dots(2.0 + i % 6), 0, rop);
    }
    if (i % 4 == 0) {
      putTriangle(desc, map.get(), {X(30 + i * 8), X(200)}, {X(60 + i * 8), X(210 + i % 7)}, {X(40 + i * 8), X(260)},
                  dots(i % 8 == 0 ? 3.0 : 0.0), colours[(i + 3) % 12], colours[(i + 7) % 12]);
    }
  }
  expectLayerDrawnAsElementsAlone(desc, map.get(), 1000);
  eel_DestroyEdtDescData(desc);
}

// Thin solid lines wholly inside the painted area go out together while
// they follow one another in one colour and raster operation: runs of them
// (one run longer than a batch holds, lines of no length, overlaps with
// raster operations that depend on the pixel below) between wide lines and
// filled polygons set the pixels of the same elements drawn one by one.
TEST(LayerLines, ThinLinesSetThePixelsOfLinesDrawnOneByOne) {
  EdtDesc* desc = EEL_CreateEdtDesc(nullptr, 2);
  ASSERT_NE(desc, nullptr);
  auto map = drawcanvas::viewMap(1.0f);
  const uint32_t colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x808080, 0x123456, 0xABCDEF};
  uint32_t seed = 7;
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  // Run lengths: one over the batch's 512 lines, the others short.
  const int runs[] = {3, 1, 700, 2, 5, 1, 1, 40, 9, 4};
  int k = 0;
  for (int run : runs) {
    const uint32_t colour = colours[k % 6];
    const uint32_t rop = static_cast<uint32_t>(k % 3) << 8;
    for (int i = 0; i < run; ++i) {
      const int x = 5 + next(390), y = 5 + next(290);
      const int len = i % 17 == 0 ? 0 : 30;
      const int endX = std::clamp(x + next(2 * len + 1) - len, 0, 399);
      const int endY = std::clamp(y + next(2 * len + 1) - len, 0, 299);
      putLine(desc, map.get(), {X(x), X(y)}, {X(endX), X(endY)}, dots(0.0), colour, rop);
    }
    // Between runs: a wide line, or a filled polygon.
    if (k % 2 == 0) {
      putLine(desc, map.get(), {X(20 + k * 30), X(40)}, {X(60 + k * 25), X(250)}, dots(4.0), colours[(k + 2) % 6], 0);
    } else {
      putTriangle(desc, map.get(), {X(30 + k * 30), X(100)}, {X(90 + k * 25), X(120)}, {X(50 + k * 30), X(220)},
                  Measurement{}, colours[(k + 3) % 6], colours[(k + 4) % 6]);
    }
    ++k;
  }
  expectLayerDrawnAsElementsAlone(desc, map.get(), 5000);
  eel_DestroyEdtDescData(desc);
}

// Thin solid polylines copied onto the surface wait with the thin lines
// and go out with them; the others (raster operations that depend on the
// pixel below, where a pixel drawn twice shows) are drawn on their own
// after the lines before them. Polylines in every direction, of one pixel
// (all points alike), with repeated points, along the surface's edges, one
// longer than a batch holds, crossing each other and the lines, in runs of
// colours and raster operations, set the pixels of the same elements drawn
// one by one.
TEST(LayerLines, ThinPolylinesAmongLinesSetThePixelsOfElementsDrawnOneByOne) {
  EdtDesc* desc = EEL_CreateEdtDesc(nullptr, 2);
  ASSERT_NE(desc, nullptr);
  auto map = drawcanvas::viewMap(1.0f);
  const uint32_t colours[] = {0x0000FF, 0x00FF00, 0xFF0000, 0x808080};
  uint32_t seed = 11;
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  auto putPolyline = [&](std::vector<MplPoint> pts, uint32_t colour, uint32_t rop) {
    for (MplPoint& p : pts) p = {X(p.x), X(p.y)};
    PolylineElement e{};
    e.hdr.type = ELT_POLYLINE;
    e.points = pts.data();
    e.count = static_cast<uint32_t>(pts.size());
    e.width = dots(0.0);
    e.colour = colour;
    e.style = rop << 8;
    EGF_CalcPolylineMer(&e.hdr, map.get());
    ASSERT_NE(EEL_PutPolyline(desc->root, &e, nullptr), nullptr);
  };
  auto putThinLine = [&](MplPoint a, MplPoint b, uint32_t colour, uint32_t rop) {
    putLine(desc, map.get(), {X(a.x), X(a.y)}, {X(b.x), X(b.y)}, dots(0.0), colour, rop << 8);
  };
  const int w = drawcanvas::kW - 1, h = drawcanvas::kH - 1;
  for (int k = 0; k < 12; ++k) {
    const uint32_t colour = colours[k % 4];
    const uint32_t rop = static_cast<uint32_t>(k % 3);
    // A star of two-segment polylines through one centre: every octant,
    // each arm from the centre out and back in.
    const int cx = 40 + (k % 6) * 60, cy = 60 + (k / 6) * 150;
    for (int a = 0; a < 16; ++a) {
      const double t = a * 3.14159265358979323846 / 8 + 0.1;
      const int ex = cx + static_cast<int>(std::lround(25 * std::cos(t)));
      const int ey = cy + static_cast<int>(std::lround(25 * std::sin(t)));
      putPolyline({{cx, cy}, {ex, ey}, {cx + (ex - cx) / 2, ey}}, colour, rop);
    }
    // One pixel long, and all points alike.
    putPolyline({{cx + 3, cy + 30}, {cx + 4, cy + 30}}, colour, rop);
    putPolyline({{cx - 3, cy + 31}, {cx - 3, cy + 31}, {cx - 3, cy + 31}}, colour, rop);
    // Along the surface's edges and into its corners.
    putPolyline({{0, k}, {w, k + 3}, {w, h}, {0, h - k}, {0, 0}}, colour, rop);
    // Random walks with repeated points, and lines crossing them.
    for (int i = 0; i < 6; ++i) {
      std::vector<MplPoint> pts;
      MplPoint p{5 + next(w - 10), 5 + next(h - 10)};
      for (int n = 0; n < 3 + next(30); ++n) {
        pts.push_back(p);
        if (next(4) != 0) p = {std::clamp(p.x + next(9) - 4, 0, w), std::clamp(p.y + next(9) - 4, 0, h)};
      }
      putPolyline(pts, colour, rop);
      putThinLine(pts.front(), pts.back(), colour, rop);
      putThinLine({p.x, 0}, {std::clamp(p.x + next(41) - 20, 0, w), h}, colours[(k + 1) % 4], rop);
    }
  }
  // Longer than a batch holds.
  std::vector<MplPoint> zigzag;
  for (int i = 0; i < 700; ++i) zigzag.push_back({5 + (i * 7) % (w - 10), 5 + (i * 13) % (h - 10)});
  putPolyline(zigzag, colours[0], 0);
  expectLayerDrawnAsElementsAlone(desc, map.get(), 5000);
  // On a context whose logical units are not its pixels (a scaling map
  // mode), where a segment's last pixel is no longer the pixel itself.
  expectLayerDrawnAsElementsAlone(desc, map.get(), 5000, [](HDC dc) {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 2, 2, nullptr);
    SetViewportExtEx(dc, 3, 3, nullptr);
  });
  eel_DestroyEdtDescData(desc);
}

// Texts in several faces, sizes, styles, angles and colours, some across
// the surface's edges and some of several lines, drawn as a layer (a font
// kept for the texts after it, a string in one text output call where its
// characters allow) set the pixels of the same texts drawn one at a time,
// each with a font of its own and a character per text output call (the
// reference surface maps logical units one to one through a scaling map
// mode, where strings always go a character at a time). The layer's fonts
// go when its draw ends: a second draw holds no more objects than the
// first, and no platform font is still held.
TEST(LayerTexts, TextsSetThePixelsOfTextsDrawnCharacterByCharacter) {
  EdtDesc* desc = EEL_CreateEdtDesc(nullptr, 2);
  ASSERT_NE(desc, nullptr);
  auto map = drawcanvas::viewMap(1.0f);
  const char* const faces[] = {"Arial", "Times New Roman", "Courier New"};
  const double heights[] = {5.0, 9.0, 12.0, 17.5, 31.0};
  const int32_t rotations[] = {0, 0, 0, 900, 1800, 2700, 450, 3300};
  const uint32_t typefaces[] = {0, 1, 128, 64, 32, 1 | 64, 0};
  const uint32_t colours[] = {0x000000, 0x0000FF, 0x00AA00, 0xAA0000, 0x123456, 0x808080};
  const char* const strings[] = {"Text", "Wgh1 ij", "T42", "A\r\nBB two", "Mitte \xC4\xD6\xFC\xDF", "iiiiiiii.,;",
                                 "W"};
  uint32_t seed = 11;
  auto next = [&seed](int n) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(n));
  };
  for (int i = 0; i < 90; ++i) {
    TextElement e{};
    e.hdr.type = ELT_TEXT;
    // Some start left of or above the surface, some run off its right and
    // bottom edges.
    e.position = {X(next(drawcanvas::kW + 60) - 40), X(next(drawcanvas::kH + 40) - 10)};
    e.text = const_cast<char*>(strings[i % 7]);
    std::snprintf(e.attr.faceName, sizeof e.attr.faceName, "%s", faces[i % 3]);
    e.attr.height.unit = 0;
    e.attr.height.value = heights[(i / 3) % 5];
    e.attr.rotation = rotations[i % 8];
    e.attr.typeface = typefaces[(i / 2) % 7];
    e.attr.colour = colours[i % 6];
    e.attr.fontKind = 1;
    EGF_CalcTextMer(&e.hdr, map.get());
    ASSERT_NE(EEL_PutText(desc->root, &e, nullptr), nullptr);
  }
  EEL_CalcObjectMer(map.get(), &desc->root->hdr);
  DisplayBlock display = drawcanvas::display();
  int32_t flag = 0;
  display.dspColourFlag = &flag;

  Canvas layer;
  Canvas single;
  SetMapMode(single.dc(), MM_ANISOTROPIC);
  SetWindowExtEx(single.dc(), 1, 1, nullptr);
  SetViewportExtEx(single.dc(), 1, 1, nullptr);
  ASSERT_EQ(eel_DrawTree(layer.target(), desc, map.get(), &display, 254, 2), 0);
  const int objects = plat_GdiObjectCount();
  for (ElementRecord* e = desc->root->firstChild; e != nullptr; e = e->next)
    EXPECT_EQ(EGF_DrwText(single.target(), e, nullptr, nullptr, map.get(), &display, EGF_DRAW_INSIDE), 0);
  const std::vector<uint32_t> a = layer.pixels(), b = single.pixels();
  ASSERT_EQ(a.size(), b.size());
  size_t differing = 0;
  for (size_t i = 0; i < a.size(); ++i) differing += a[i] != b[i];
  EXPECT_EQ(differing, 0u);
  EXPECT_GT(layer.inked(), 3000);

  layer.clear();
  ASSERT_EQ(eel_DrawTree(layer.target(), desc, map.get(), &display, 254, 2), 0);
  EXPECT_EQ(layer.pixels(), a);
  EXPECT_LE(plat_GdiObjectCount(), objects);
  int32_t references = 0;
  for (int32_t at = 0; qel_FontCacheAt(at, &references, nullptr) != nullptr; ++at) EXPECT_EQ(references, 0) << at;
  eel_DestroyEdtDescData(desc);
}

}  // namespace
