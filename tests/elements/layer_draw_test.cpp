// Drawing layers and single elements: elements outside the painted area
// cost no drawing call (a recording context), the two passes by layer kind,
// CAD layer visibility of elements and groups, the clip region and the
// colour override restored (also for a layer without vector data), mask
// groups, the painted area as clip, and a mixed layer against its reviewed
// image. Tests that need a drawing routine
// still to come skip, naming it.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "draw_canvas.h"
#include "element_fixture.h"
#include "golden_png.h"
#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "reset_all.h"

using namespace tarvex::test;

namespace {

constexpr int kW = 400, kH = 300;
// Work units to one display pixel at the view the fixture draws through. Tests think in pixels and
// multiply, so pixel 50 is stored as 204800; widths and heights don't go through this factor.
constexpr int32_t kXwork = 4096;

// Gives a test a white 400 x 300 bitmap in a memory context, a draw target on it, a view map and a
// display block that paints the whole bitmap. A test builds layers with layer() and line(), draws
// them, then judges the result by counting pixels that are no longer white. The fixture owns the
// layers and destroys them after the test.
class LayerDraw : public tarvex::test::ProcessTest {
 protected:
  void SetUp() override {
    msg_ResetState();
    obj_ResetAll();
    DOC_InitializeViewRegistry();
    doc_ResetCounters();
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    // The bitmap is made from the screen context because a fresh memory context holds a monochrome
    // one, and a bitmap compatible with that would have no colours to check.
    bmp_ = CreateCompatibleBitmap(screen, kW, kH);
    ReleaseDC(nullptr, screen);
    oldBmp_ = SelectObject(dc_, bmp_);
    clear();
    target_ = DrawTarget{dc_, nullptr};
    mapOwner_ = drawcanvas::viewMap();
    map_ = mapOwner_.get();
    QEL_InitDSP(&display_);
    // MplRect lists x0, x1, y0, y1, both ends inclusive, hence the minus one: columns 0 to 399 and
    // rows 0 to 299.
    display_.dspClipRect = MplRect{0, kW - 1, 0, kH - 1};
    display_.dspShowAnnotations = 1;
    // The display block keeps the address of the fixture's own flag, so a test can read after a
    // draw whether the flag went back to 0.
    display_.dspColourFlag = &colourFlag_;
  }
  void TearDown() override {
    // Layers go first: their views were given the raw address of the map, which mapOwner_ frees
    // further down.
    for (void* l : layers_) OBJ_DestroyObject(l);
    DOC_DestroyViewRegistry();
    mapOwner_.reset();
    // GDI does not delete a bitmap that is still selected into a context, so the old one is put
    // back before DeleteObject.
    SelectObject(dc_, oldBmp_);
    DeleteObject(bmp_);
    DeleteDC(dc_);
    obj_ResetAll();
    plat_ResetGdi();
    msg_ResetState();
  }

  // FillRect leaves out the right and bottom edges of its rectangle, so kW and kH cover the bitmap
  // exactly. It paints with the brush whatever ROP2 mode is set, so it still gives white while a
  // test draws with R2_NOT.
  void clear() {
    RECT r{0, 0, kW, kH};
    FillRect(dc_, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  // A vector layer of the kind whose default view shows it with the map.
  void* layer(uint32_t kind) {
    void* l = DOC_CreateNewLayer(kind, 3);
    EXPECT_NE(l, nullptr);
    layers_.push_back(l);
    // The map travels as a pointer cast to an integer; the fixture keeps owning it.
    TSL_SetViewProperty(nullptr, l, 37, reinterpret_cast<intptr_t>(map_));
    return l;
  }
  static EdtDesc* desc(void* l) { return eel_GetEdtDesc(l); }

  // A line between display points, its MER computed.
  LineElement* line(GroupElement* parent, int x0, int y0, int x1, int y1) {
    // The group links this very record, so callers may still change it through the returned
    // pointer. The MER is not refreshed by such a change: whoever alters something it depends on
    // has to compute it again.
    LineElement* l = newLine(x0 * kXwork, y0 * kXwork, x1 * kXwork, y1 * kXwork);
    l->colour = 0x0000FF;  // blue (colour 0 is the background)
    EGF_CalcLineMer(&l->hdr, map_);
    EEL_AppendObject(parent, &l->hdr);
    return l;
  }
  // Counts the pixels that are not white in a rectangle with both corners included, so inked(100,
  // 100, 199, 100) can give at most 100. The top byte of a pixel carries no colour and is masked
  // off before the comparison.
  int inked(int x0, int y0, int x1, int y1) const {
    int w = 0, h = 0;
    const uint32_t* p = plat_DcPixels(dc_, &w, &h);
    int n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) n += (p[y * w + x] & 0xFFFFFF) != 0xFFFFFF;
    return n;
  }
  int inkedAll() const { return inked(0, 0, kW - 1, kH - 1); }

  // Skips unless the line routine draws (it may still be pending).
  bool linesDraw() {
    // Draws a probe line straight through the line routine and reports whether it returned 0. The
    // probe belongs to no group, so it is freed here. The closing clear() wipes the whole surface,
    // so call this before the drawing under test.
    LineElement* l = newLine(0, 0, 10 * kXwork, 0);
    EGF_CalcLineMer(&l->hdr, map_);
    const int32_t r = EGF_DrwLine(&target_, &l->hdr, nullptr, nullptr, map_, &display_, EGF_DRAW_INSIDE);
    EEL_FreeObject(&l->hdr);
    clear();
    return r == 0;
  }

  HDC dc_ = nullptr;
  HBITMAP bmp_ = nullptr;
  HGDIOBJ oldBmp_ = nullptr;
  DrawTarget target_{};
  drawcanvas::MapPtr mapOwner_;
  MapRecord* map_ = nullptr;
  DisplayBlock display_{};
  int32_t colourFlag_ = 0;
  std::vector<void*> layers_;
};

// A macro, not a function, because ASSERT_TRUE returns from the function it stands in and has to
// end the test itself.
#define ASSERT_LINES_DRAW() ASSERT_TRUE(linesDraw()) << "EGF_DrwLine draws a line"

// The bytes a recording context holds after the layer is drawn on it.
std::string recorded(void* l, DisplayBlock* display) {
  // A metafile without a name is kept in memory. It stores the GDI calls made on it as records, so
  // equal bytes mean the same calls with the same arguments.
  HDC rec = CreateMetaFile(nullptr);
  DrawTarget t{rec, nullptr};
  EEL_DrwLayer(&t, nullptr, l, display);
  HMETAFILE mf = CloseMetaFile(rec);
  // The first call, with no buffer, returns the size; the second fills the string.
  std::string bytes(GetMetaFileBitsEx(mf, 0, nullptr), '\0');
  GetMetaFileBitsEx(mf, static_cast<UINT>(bytes.size()), bytes.data());
  DeleteMetaFile(mf);
  return bytes;
}

// Even an empty layer may record some set-up, so the layer with a line outside is compared with an
// empty one and not with zero bytes. The line at y 10 misses the painted square 100..200; the one
// at y 150 from x 120 to 180 lies within it and has to add records, which shows that the
// comparison can tell the difference.
TEST_F(LayerDraw, ElementOutsideThePaintedAreaMakesNoCall) {
  void* empty = layer(8);
  void* outside = layer(8);
  line(desc(outside)->root, 10, 10, 50, 10);
  display_.dspClipRect = MplRect{100, 200, 100, 200};
  const std::string none = recorded(empty, &display_);
  EXPECT_EQ(recorded(outside, &display_), none) << "not one record more than an empty layer";
  void* inside = layer(8);
  line(desc(inside)->root, 120, 150, 180, 150);
  ASSERT_LINES_DRAW();
  EXPECT_GT(recorded(inside, &display_).size(), none.size());
}

TEST_F(LayerDraw, ClipAndColourOverrideComeBack) {
  HRGN before = CreateRectRgn(5, 6, 300, 250);
  // SelectClipRgn works with a copy, so the test still owns the region, compares with it below and
  // deletes it at the end.
  SelectClipRgn(dc_, before);
  target_.clipRegion = before;
  display_.dspRasterColour = 77;
  colourFlag_ = 0;
  void* withData = layer(8);
  TSL_SetViewProperty(nullptr, withData, 8, 3);  // red
  line(desc(withData)->root, 10, 10, 200, 10);
  void* withoutData = layer(8);
  // Takes the vector data away, so that the loop also covers a draw with nothing to walk; it has
  // to return 0 and restore the same state.
  ASSERT_EQ(EEL_DestroyEdtDesc(withoutData), 0);
  for (void* l : {withData, withoutData}) {
    EXPECT_EQ(EEL_DrwLayer(&target_, nullptr, l, &display_), 0);
    HRGN now = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn fills a region that already exists and returns 1 only when the context has a clip
    // region; 0 would mean the clip was lost.
    ASSERT_EQ(GetClipRgn(dc_, now), 1);
    EXPECT_TRUE(EqualRgn(now, before));
    DeleteObject(now);
    EXPECT_EQ(target_.clipRegion, before);
    EXPECT_EQ(display_.dspRasterColour, 77);
    EXPECT_EQ(colourFlag_, 0);
  }
  // Nor does drawing one element, or nothing, change them.
  EEL_DrwObject(&target_, nullptr, withData, nullptr, &display_);
  // The three calls leave out the element, then the layer, then neither.
  EEL_DrwObject(&target_, nullptr, nullptr, desc(withData)->root->firstChild, &display_);
  EEL_DrwObject(&target_, nullptr, withData, desc(withData)->root->firstChild, &display_);
  EXPECT_EQ(target_.clipRegion, before);
  EXPECT_EQ(display_.dspRasterColour, 77);
  DeleteObject(before);
  EXPECT_EQ(EEL_DrwLayer(nullptr, nullptr, withData, &display_), -1);
  EXPECT_EQ(EEL_DrwLayer(&target_, nullptr, withData, nullptr), -1);
}

TEST_F(LayerDraw, LayerColourOverridesWhileDrawn) {
  ASSERT_LINES_DRAW();
  void* l = layer(8);
  TSL_SetViewProperty(nullptr, l, 8, 3);  // palette 3: red
  line(desc(l)->root, 10, 20, 200, 20);
  EEL_DrwLayer(&target_, nullptr, l, &display_);
  int w = 0, h = 0;
  const uint32_t* p = plat_DcPixels(dc_, &w, &h);
  // Pixels read as 0xRRGGBB, row by row from the top, so this is x 100, y 20, well inside the
  // line.
  EXPECT_EQ(p[20 * w + 100] & 0xFFFFFF, 0xFF0000u) << "the layer's red, not the element's blue";
  EXPECT_EQ(colourFlag_, 0);
}

TEST_F(LayerDraw, PaintedAreaClips) {
  ASSERT_LINES_DRAW();
  void* l = layer(8);
  line(desc(l)->root, 10, 100, 390, 100);
  display_.dspClipRect = MplRect{100, 199, 50, 150};
  EEL_DrwLayer(&target_, nullptr, l, &display_);
  // The clip 100..199 is inclusive, which makes 199 - 100 + 1 = 100 pixels. GDI regions exclude
  // their right edge, so a clip passed on without adding one would give 99. The line runs past
  // both sides, so its own ends don't affect the count.
  EXPECT_EQ(inked(100, 100, 199, 100), 100) << "inside, right edge included";
  EXPECT_EQ(inked(0, 0, 99, kH - 1), 0);
  EXPECT_EQ(inked(200, 0, kW - 1, kH - 1), 0);
}

TEST_F(LayerDraw, InvisibleCadLayerHidesElementsNotGroups) {
  ASSERT_LINES_DRAW();
  void* l = layer(8);
  EdtDesc* d = desc(l);
  void* shown = eel_CreateCadLayer("shown", 0, CAD_COLOUR_UNSET);
  void* hidden = eel_CreateCadLayer("hidden", 0, CAD_COLOUR_UNSET);
  ASSERT_NE(shown, nullptr);
  ASSERT_NE(hidden, nullptr);
  // Property 11 is the visibility switch here: 0 hides the elements on that CAD layer, 1 shows
  // them.
  EEL_SetCadLayerProp(hidden, 11, 0);
  EEL_SetCadLayerProp(shown, 11, 1);
  d->cadLayers = static_cast<void**>(RMM_Calloc(2, sizeof(void*)));
  d->cadLayers[0] = shown;
  d->cadLayers[1] = hidden;
  d->cadLayerCount = 2;
  LineElement* a = line(d->root, 10, 10, 100, 10);
  // cadLayer is an index into the array above, counted from 0, so 1 picks the hidden entry.
  a->hdr.cadLayer = 1;  // hidden
  GroupElement* g = newGroup(GRF_UNB);
  // The group itself is on the hidden layer, yet it still has to be walked: its children are
  // judged by their own index, which is why the line at y 50 appears and the one at y 90 does not.
  g->hdr.cadLayer = 1;  // a group on the hidden layer
  EEL_AppendObject(d->root, &g->hdr);
  LineElement* b = line(g, 10, 50, 100, 50);
  b->hdr.cadLayer = 0;  // shown
  LineElement* c = line(g, 10, 90, 100, 90);
  c->hdr.cadLayer = 1;  // hidden
  LineElement* e = line(d->root, 10, 130, 100, 130);
  e->hdr.cadLayer = 7;  // no such CAD layer: drawn
  // Computed once both children are in, since the group's MER comes from its members and decides
  // whether the group is drawn.
  EEL_CalcGroupMer(map_, g);
  EEL_DrwLayer(&target_, nullptr, l, &display_);
  EXPECT_EQ(inked(0, 5, kW - 1, 15), 0) << "on the hidden layer";
  EXPECT_GT(inked(0, 45, kW - 1, 55), 0) << "a shown child of a group on the hidden layer";
  EXPECT_EQ(inked(0, 85, kW - 1, 95), 0) << "a hidden child";
  EXPECT_GT(inked(0, 125, kW - 1, 135), 0) << "an index past the CAD layers";
  EXPECT_EQ(g->groupFlags & GRF_MSTR, 0u) << "the master flag is given back";
}

TEST_F(LayerDraw, AnnotationsOnlyOnTheirKindsOrOneByOne) {
  AnnotationElement probe{};
  probe.hdr.type = ELT_ANNOTATION;
  probe.hdr.flags = ELF_VISIBLE;
  probe.state = ANN_CLOSED;
  // Checks the annotation routine on its own first, so that a failure below points to the choice
  // by layer kind. The probe lives on the stack and joins no layer.
  ASSERT_EQ(EGF_DrwAnnotn(&target_, &probe.hdr, nullptr, nullptr, map_, &display_, EGF_DRAW_INSIDE), 0);
  clear();
  for (uint32_t kind : {2u, 3u, 4u, 6u, 7u, 8u}) {
    void* l = layer(kind);
    auto* a = alloc<AnnotationElement>(ELT_ANNOTATION);
    a->position = MplPoint{100 * kXwork, 100 * kXwork};
    a->state = ANN_CLOSED;
    EEL_AppendObject(desc(l)->root, &a->hdr);
    EGF_CalcAnnotnMer(&a->hdr, map_);
    clear();
    EEL_DrwLayer(&target_, nullptr, l, &display_);
    // The layer pass shows annotations on kinds 4, 6 and 8 and leaves them out on 2, 3 and 7.
    // Drawing the element by itself, below, does not apply that rule.
    const bool shown = kind == 4 || kind == 6 || kind == 8;
    EXPECT_EQ(inkedAll() > 0, shown) << "layer kind " << kind;
    clear();
    EEL_DrwObject(&target_, nullptr, l, &a->hdr, &display_);
    EXPECT_GT(inkedAll(), 0) << "one element draws on kind " << kind;
  }
}

TEST_F(LayerDraw, MaskGroupClipsItsChildrenAndEndsItsClip) {
  ASSERT_LINES_DRAW();
  void* l = layer(8);
  EdtDesc* d = desc(l);
  GroupElement* g = newGroup(GRF_UNB | GRF_MSK);
  EEL_AppendObject(d->root, &g->hdr);
  // The mask: the square 50..150 both ways.
  auto* mask = alloc<PolygonElement>(ELT_POLYGON);
  MplPoint pts[4] = {{50 * kXwork, 50 * kXwork}, {150 * kXwork, 50 * kXwork}, {150 * kXwork, 150 * kXwork},
                     {50 * kXwork, 150 * kXwork}};
  // The points are copied to the heap because the polygon joins the layer and outlives the local
  // array.
  mask->points = static_cast<MplPoint*>(RMM_Calloc(4, sizeof(MplPoint)));
  std::memcpy(mask->points, pts, sizeof pts);
  mask->count = 4;
  mask->style = ELS_CLOSED;
  // Marks this polygon as the group's clip shape; the flag is added so that those set by alloc
  // stay.
  mask->hdr.flags |= ELF_MASK;
  EGF_CalcPolygonMer(&mask->hdr, map_);
  EEL_AppendObject(g, &mask->hdr);
  line(g, 10, 100, 390, 100);
  EEL_CalcGroupMer(map_, g);
  line(d->root, 10, 200, 390, 200);  // after the group: not clipped
  EEL_DrwLayer(&target_, nullptr, l, &display_);
  ASSERT_GT(inked(0, 0, kW - 1, 150), 0) << "the masked group draws its line";
  // The mask's edges are at x 50 and 150. The checks stop at 48 and start again at 152, leaving a
  // pixel of tolerance on each side for how the edge is rounded.
  EXPECT_EQ(inked(0, 100, 48, 100), 0) << "left of the mask";
  EXPECT_EQ(inked(152, 100, kW - 1, 100), 0) << "right of the mask";
  EXPECT_GT(inked(60, 100, 140, 100), 0);
  // This stretch lies outside the mask square in both directions, so a clip left over from the
  // group would have removed it.
  EXPECT_GT(inked(300, 200, 380, 200), 0) << "the clip ends with the group";
  EXPECT_EQ(target_.clipRegion, nullptr);
}

}  // namespace

namespace {

// A small layer of every kind of drawing (dashes, widths, an opaque and a
// hatched fill, text, a closed annotation, an icon, a paste placeholder)
// drawn through the layer and compared pixel for pixel with the reviewed
// image tests/elements/data/mixed_layer.png (ImageMagick's compare, AE 0).
// TARVEX_UPDATE_GOLDEN=1 writes the image there instead, for review.
TEST_F(LayerDraw, MixedLayerMatchesItsGoldenImage) {
  void* l = layer(8);
  EdtDesc* d = desc(l);
  EGF_DestroyDashTable(d->dashTable);
  DashRecord* dash = EGF_CreateDashRecord();
  dash->style = 1;
  dash->count = 2;
  dash->unit = 0;                      // dots
  // Lengths are fixed point with 4194304 to the dot; a positive one is drawn and a negative one
  // skipped, so the pattern repeats every 12 dots.
  dash->lengths[0] = 8 * 4194304;      // a dash of 8
  dash->lengths[1] = -4 * 4194304;     // a gap of 4
  d->dashTable = dash;
  constexpr uint32_t kBlue = 0x0000FF, kRed = 0xFF0000, kGreen = 0x008000, kDark = 0x000080;

  LineElement* dashed = line(d->root, 20, 20, 380, 20);
  dashed->style = 1;
  // line() computed the MER while the style was still 0, so it is done again for the dashed style.
  EGF_CalcLineMer(&dashed->hdr, map_);

  auto* wide = alloc<PolylineElement>(ELT_POLYLINE);
  const MplPoint widePts[4] = {{drawcanvas::X(20), drawcanvas::X(60)}, {drawcanvas::X(120), drawcanvas::X(40)},
                               {drawcanvas::X(200), drawcanvas::X(80)}, {drawcanvas::X(360), drawcanvas::X(50)}};
  wide->points = static_cast<MplPoint*>(RMM_Calloc(4, sizeof(MplPoint)));
  std::memcpy(wide->points, widePts, sizeof widePts);
  wide->count = 4;
  wide->width = drawcanvas::dots(5);
  wide->colour = kGreen;
  EGF_CalcPolylineMer(&wide->hdr, map_);
  EEL_AppendObject(d->root, &wide->hdr);

  // Adds a rectangle as a four-point closed polygon, corners in order around it. The fill style
  // sits above the low byte of style: 1 becomes 256 and 4 becomes 1024, combined with ELS_CLOSED.
  auto polygon = [&](int x0, int y0, int x1, int y1, uint32_t fillStyle, uint32_t fill) {
    auto* p = alloc<PolygonElement>(ELT_POLYGON);
    const MplPoint pts[4] = {{drawcanvas::X(x0), drawcanvas::X(y0)}, {drawcanvas::X(x1), drawcanvas::X(y0)},
                             {drawcanvas::X(x1), drawcanvas::X(y1)}, {drawcanvas::X(x0), drawcanvas::X(y1)}};
    p->points = static_cast<MplPoint*>(RMM_Calloc(4, sizeof(MplPoint)));
    std::memcpy(p->points, pts, sizeof pts);
    p->count = 4;
    p->style = ELS_CLOSED | (fillStyle << 8);
    p->lineColour = kDark;
    p->fillColour = fill;
    EGF_CalcPolygonMer(&p->hdr, map_);
    EEL_AppendObject(d->root, &p->hdr);
  };
  polygon(20, 100, 110, 170, 1, kBlue);  // opaque
  polygon(130, 100, 220, 170, 4, kRed);  // hatch

  auto* t = alloc<TextElement>(ELT_TEXT);
  t->position = {drawcanvas::X(240), drawcanvas::X(110)};
  const char text[] = "Tarvex";
  // sizeof includes the terminating zero, so 7 bytes are allocated and copied for the 6 letters.
  t->text = static_cast<char*>(RMM_Alloc(sizeof text, 1));
  std::memcpy(t->text, text, sizeof text);
  t->attr.colour = kDark;
  std::strcpy(t->attr.faceName, "Arial");
  t->attr.height = drawcanvas::dots(30);
  t->attr.fontKind = 1;
  EGF_CalcTextMer(&t->hdr, map_);
  EEL_AppendObject(d->root, &t->hdr);

  auto* note = alloc<AnnotationElement>(ELT_ANNOTATION);
  note->position = {drawcanvas::X(40), drawcanvas::X(200)};
  note->colour = kDark;
  std::strcpy(note->faceName, "Arial");
  note->height = drawcanvas::dots(20);
  note->state = ANN_CLOSED;
  EEL_AppendObject(d->root, &note->hdr);
  EGF_CalcAnnotnMer(&note->hdr, map_);

  auto* icon = alloc<IconElement>(ELT_ICON);
  icon->position = {drawcanvas::X(120), drawcanvas::X(230)};
  icon->iconId = 3;
  EEL_AppendObject(d->root, &icon->hdr);
  EGF_CalcIconMer(&icon->hdr, map_);

  auto* paste = alloc<PasteElement>(ELT_PASTE);
  // In x0, x1, y0, y1 order: columns 200 to 370, rows 190 to 280.
  paste->rect = MplRect{drawcanvas::X(200), drawcanvas::X(370), drawcanvas::X(190), drawcanvas::X(280)};
  paste->colour = kBlue;
  EGF_CalcPasteMer(&paste->hdr, map_);
  EEL_AppendObject(d->root, &paste->hdr);

  display_.dspShowPasteOutlines = 1;
  // An assertion, so that a failed draw ends the test before its picture is compared or, in update
  // mode, written as the new image.
  ASSERT_EQ(EEL_DrwLayer(&target_, nullptr, l, &display_), 0);

  goldenpng::expectMatchesGolden(dc_, "mixed_layer");
}

}  // namespace

namespace {

// A hotspot group (a group record that walks report as one element) draws
// its children once each, nested groups included, when hotspots are shown.
TEST_F(LayerDraw, HotspotGroupDrawsItsChildrenOnce) {
  ASSERT_LINES_DRAW();
  void* l = layer(8);
  EdtDesc* d = desc(l);
  GroupElement* hot = newGroup(GRF_UNB | GRF_HOT, ELT_HOTSPOT_GROUP);
  EEL_AppendObject(d->root, &hot->hdr);
  GroupElement* inner = newGroup(GRF_UNB);
  EEL_AppendObject(hot, &inner->hdr);
  line(inner, 10, 40, 200, 40);
  line(hot, 10, 80, 200, 80);
  // The inner group comes first, because the outer MER is built from the MERs of its members.
  EEL_CalcGroupMer(map_, inner);
  EEL_CalcGroupMer(map_, hot);
  // R2_NOT inverts what is there: white turns black after one pass and white again after two, so
  // children drawn both by the walk and by their group would count as no ink.
  SetROP2(dc_, R2_NOT);  // a pixel drawn twice would come back white
  display_.dspShowHotspots = 1;
  EEL_DrwLayer(&target_, nullptr, l, &display_);
  // The line covers about 190 pixels; 150 leaves room for its ends while still ruling out a line
  // that is mostly missing.
  EXPECT_GT(inked(10, 40, 199, 40), 150) << "the nested group's line";
  EXPECT_GT(inked(10, 80, 199, 80), 150);
  clear();
  display_.dspShowHotspots = 0;
  EEL_DrwLayer(&target_, nullptr, l, &display_);
  EXPECT_EQ(inkedAll(), 0) << "hotspot groups hidden";
}

}  // namespace
