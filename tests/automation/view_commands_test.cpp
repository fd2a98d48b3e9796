// View, tool and display commands of a document window, through the
// execute language, against a TIFF document joined by tiffcp.
#include "command_fixture.h"
#include "tarvex05.h"
#include "tarvex06.h"

namespace {

class ViewCommands : public CommandTest {
 protected:
  // The frame's posted rebuild requests (code 87), taken off the queue.
  int rebuildsPosted() {
    int n = 0;
    MSG m{};
    while (PeekMessage(&m, frame_, COM_FRAME_MSG, COM_FRAME_MSG, PM_REMOVE))
      if (m.wParam == 87) ++n;
    return n;
  }
};

TEST_F(ViewCommands, ArgumentCountsAndRanges) {
  const std::string file = makeDocument("counts.tif", 1);
  ASSERT_FALSE(file.empty());
  ASSERT_NE(open(file), nullptr);
  struct Case {
    const char* text;
    int32_t code;
  };
  const Case cases[] = {
      {"[SetViewMode(0,2)]", -5},
      {"[SetViewMode(0,11,1)]", -4},
      {"[SetViewMode(0,0,1)]", -4},
      {"[SetViewMode(999999,2,1)]", -102},
      {"[SetViewRotation(0,7)]", -4},
      {"[SetViewRotation(0,0)]", -4},
      {"[SetEditTool(0,4)]", -4},
      {"[SetDrawingTool(0,16)]", -4},
      {"[SetDrawingTool(0,18)]", -4},
      {"[SetDrawingTool(0,0)]", -4},
      {"[SetZoom(0)]", -5},
      {"[SetZoom(0,1,2,3,4,5)]", -5},
      {"[CropDocwin(0,0,7,0,0,0)]", 0},
      {"[CropDocwin(0,0,7,1,0,0)]", -4},
      {"[CropDocwin(0,0,7,1,0)]", -5},
      {"[RasterDocwin(0,0,0,0,0,0,0)]", 0},
      {"[SetLayerDisplayParms(0,1,2,-1,-1,-1,-1,-1,-1,-1,-1)]", -4},
      {"[SetLayerDisplayParms(0,1,-1,-1,-1,4,-1,-1,-1,-1,-1)]", -4},
      {"[SetLayerDisplayParms(0,9,-1,-1,-1,-1,-1,-1,-1,-1,-1)]", -8},
      {"[SetPageDisplayParms(0,0,0,5,0)]", -4},
      {"[SetLayerColor(0,1,16)]", -4},
      {"[SetLayerColor(0,9,3)]", -45},
      {"[GetLayerColor(0,9)]", -45},
      {"[FitLayerToWindow(0,1,7,1)]", -4},
      {"[FitLayerToWindow(0,9,3,1)]", -8},
      {"[SetTool(0,30)]", -4},
      {"[SetScrollView(0,26)]", -4},
      {"[SetScrollView(0,0)]", -4},
      {"[SetPagePerms(0,0,424242)]", -8},
      {"[GetViewHairlines(0,1)]", -5},
  };
  for (const Case& c : cases) EXPECT_EQ(requestCode(c.text), c.code) << c.text;
  // The getters need the result buffer.
  EXPECT_EQ(execute("[GetLayerColor(0,1)]"), -4);
  EXPECT_EQ(execute("[GetViewHairlines(0)]"), -4);
}

TEST_F(ViewCommands, ViewModesScrollBarsAndInversion) {
  const std::string file = makeDocument("modes.tif", 1);
  ASSERT_FALSE(file.empty());
  DocwinData* w = open(file);
  ASSERT_NE(w, nullptr);
  void* page = w->currentPage;
  ASSERT_NE(page, nullptr);
  HWND view = w->guiRef.window;

  EXPECT_EQ(requestCode("[SetViewMode(0,2,1)]"), 0);
  int low = -1, high = -1;
  GetScrollRange(view, SB_HORZ, &low, &high);
  EXPECT_EQ(high, 10000);
  EXPECT_EQ(DOC_GetViewProperty(w, page, 12), 1);
  EXPECT_EQ(requestCode("[SetViewMode(0,2,0)]"), 0);
  GetScrollRange(view, SB_HORZ, &low, &high);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 0);
  EXPECT_EQ(DOC_GetViewProperty(w, page, 12), 0);
  EXPECT_EQ(requestCode("[SetViewMode(0,3,1)]"), 0);
  EXPECT_EQ(DOC_GetViewProperty(w, page, 13), 1);

  // Inverted display: command 1131 only when the view differs from the wish.
  DOC_SetViewProperty(w, page, 1, 1);
  const int32_t before = w->inverted;
  EXPECT_EQ(requestCode("[SetViewMode(0,6,1)]"), 0);
  EXPECT_EQ(w->inverted, before) << "already inverted: nothing sent";
  DOC_SetViewProperty(w, page, 1, 0);
  EXPECT_EQ(requestCode("[SetViewMode(0,6,1)]"), 0);
  EXPECT_NE(w->inverted, before) << "command 1131 sent once";
  EXPECT_EQ(requestCode("[SetViewMode(0,6,0)]"), 0);
  EXPECT_NE(w->inverted, before) << "not inverted and not wished: nothing sent";

  // Modes 7-9 store their view properties and ask for a full repaint.
  w->redraw = 0;
  EXPECT_EQ(requestCode("[SetViewMode(0,8,1)]"), 0);
  EXPECT_EQ(DOC_GetViewProperty(w, page, 7), 0);
  EXPECT_EQ(w->redraw, 1);
  EXPECT_EQ(requestCode("[SetViewMode(0,8,0)]"), 0);
  EXPECT_EQ(DOC_GetViewProperty(w, page, 7), 100);
  EXPECT_EQ(requestCode("[SetViewMode(0,7,1)]"), 0);
  EXPECT_EQ(DOC_GetViewProperty(w, page, 2), 1);
  EXPECT_EQ(requestCode("[SetNegative(0,0)]"), 0);
  EXPECT_EQ(DOC_GetViewProperty(w, page, 2), 0);
  EXPECT_EQ(requestCode("[SetInvert(0,5)]"), 0);
  EXPECT_EQ(DOC_GetViewProperty(w, page, 1), 1);

  // Scroll bars by bits.
  EXPECT_EQ(requestCode("[SetScrollBars(0,2)]"), 0);
  GetScrollRange(view, SB_HORZ, &low, &high);
  EXPECT_EQ(high, 0);
  GetScrollRange(view, SB_VERT, &low, &high);
  EXPECT_EQ(high, 10000);

  // Rotation: 3-6 store quarter turns 0-3.
  EXPECT_EQ(requestCode("[SetViewRotation(0,4)]"), 0);
  EXPECT_EQ(DOC_GetViewProperty(w, page, 3), 1);
  EXPECT_EQ(requestCode("[SetViewRotation(0,3)]"), 0);
  EXPECT_EQ(DOC_GetViewProperty(w, page, 3), 0);

  // Hairlines, wireframes and monochrome as given.
  EXPECT_EQ(requestCode("[SetViewWireframes(0,1)]"), 0);
  int32_t code = 1;
  EXPECT_EQ(request("[GetViewWireframes(0)]", &code), "1");
  EXPECT_EQ(code, 0);
  EXPECT_EQ(request("[GetViewHairlines(0)]", &code), "0");
}

TEST_F(ViewCommands, ToolsAndTheirWindow) {
  const std::string file = makeDocument("tools.tif", 1);
  ASSERT_FALSE(file.empty());
  DocwinData* w = open(file);
  ASSERT_NE(w, nullptr);
  // No active edit layer (the view's own empty layer put aside): no tool
  // to tell.
  DOC_SetViewProperty(w, w->currentPage, 18, 0);
  ASSERT_EQ(DOC_GetViewProperty(w, w->currentPage, 18), 0);
  EXPECT_EQ(requestCode("[GetTool(0)]"), -102);
  EXPECT_EQ(requestCode("[SetDrawingTool(0,16)]"), -4);
  // An edit layer for the tools.
  ASSERT_EQ(VIW_NewLayer(w, w->currentPage, 3), 0);
  void* edit = DOC_GetLastUndeletedChild(w->currentPage);
  ASSERT_NE(edit, nullptr);
  DOC_SetViewProperty(w, w->currentPage, 18, reinterpret_cast<intptr_t>(edit));
  int32_t code = 1;
  request("[GetTool(0)]", &code);
  EXPECT_EQ(code, 0);
  // Tool 17 sends the rubout command 1254 to the editing tools.
  EXPECT_EQ(requestCode("[SetDrawingTool(0,17)]"), 0);
  ASSERT_NE(w->toolTemplate, nullptr);
  EXPECT_EQ(w->toolTemplate->toolCommand, 1254);
  EXPECT_EQ(requestCode("[SetDrawingTool(0,1)]"), 0);
  EXPECT_EQ(w->toolTemplate->toolCommand, 1235);
}

TEST_F(ViewCommands, PermissionsFitAndDisplayParameters) {
  const std::string file = makeDocument("perms.tif", 2);
  ASSERT_FALSE(file.empty());
  DocwinData* w = open(file);
  ASSERT_NE(w, nullptr);
  void* page = w->currentPage;
  auto* list = reinterpret_cast<ComponentList*>(DOC_GetProperty(page, 113));
  ASSERT_NE(list, nullptr);
  void* layer = OBJ_GetFirstChild(page);
  ASSERT_NE(layer, nullptr);

  // All eight page bits set, then cleared: the active edit layer goes and
  // menus are rebuilt since the edit bit changed.
  list->permissions |= 0x00FF0000u | 0x4000u;
  rebuildsPosted();
  EXPECT_EQ(requestCode("[SetPagePerms(0,831)]"), 0);
  EXPECT_EQ(list->permissions & 0x00FF0000u, 0x00FF0000u);
  EXPECT_EQ(rebuildsPosted(), 0) << "edit bit unchanged";
  DOC_SetViewProperty(w, page, 18, reinterpret_cast<intptr_t>(layer));
  EXPECT_EQ(requestCode("[SetPagePerms(0,0)]"), 0);
  EXPECT_EQ(list->permissions & 0x00FF0000u, 0u);
  EXPECT_EQ(list->permissions & 0x4000u, 0x4000u) << "other bits stay";
  EXPECT_EQ(DOC_GetViewProperty(w, page, 18), 0);
  EXPECT_EQ(rebuildsPosted(), 1);
  // Client bit 0x10 is internal bit 18, 0x4 bit 19.
  EXPECT_EQ(requestCode("[SetPagePerms(0,16)]"), 0);
  EXPECT_EQ(list->permissions & 0x00FF0000u, 1u << 18);

  // Layer bits: 0x400 and 0x800 are internal bits 15 and 14.
  auto* l = static_cast<ElsData*>(layer);
  EXPECT_EQ(requestCode("[SetLayerPerms(0,1,3072)]"), 0);
  EXPECT_EQ(l->permissions & 0x00FFC000u, (1u << 15) | (1u << 14));

  // Fitting: mode 3 is stored as 1 before the anchor 7 is refused; off.
  l->fitMode = 0;
  EXPECT_EQ(requestCode("[FitLayerToWindow(0,1,3,7)]"), -4);
  EXPECT_EQ(l->fitMode, 1u);
  EXPECT_EQ(requestCode("[FitLayerToWindow(0,1,4,22)]"), 0);
  EXPECT_EQ(l->fitMode, 5u);
  EXPECT_EQ(l->anchorPosition, 2u);
  EXPECT_NE(l->screenSize, 0u);
  EXPECT_EQ(requestCode("[FitLayerToWindow(0,1,0,0)]"), 0);
  EXPECT_EQ(l->screenSize, 0u);

  // Display parameters: every -1 changes nothing; the values as stored.
  auto* d = reinterpret_cast<DisplayBlock*>(DOC_GetViewProperty(w, layer, 35));
  ASSERT_NE(d, nullptr);
  const DisplayBlock copy = *d;
  EXPECT_EQ(requestCode("[SetLayerDisplayParms(0,1,-1,-1,-1,-1,-1,-1,-1,-1,-1)]"), 0);
  EXPECT_EQ(memcmp(&copy, d, sizeof copy), 0);
  EXPECT_EQ(requestCode("[SetLayerDisplayParms(0,1,1,0,1,2,1,-1,-1,-1,-1)]"), 0);
  EXPECT_EQ(d->dspInvert, 1);
  EXPECT_EQ(d->dspNegative, 0);
  EXPECT_EQ(d->dspSample, 0);
  EXPECT_EQ(d->dspRotation, 2);
  EXPECT_EQ(d->dspMirror, 4);

  // Layer colour through the view.
  EXPECT_EQ(requestCode("[SetLayerColor(0,1,3)]"), 0);
  int32_t code = 1;
  EXPECT_EQ(request("[GetLayerColor(0,1)]", &code), "3");
}

TEST_F(ViewCommands, ScrollViewPositionsTheView) {
  const std::string file = makeDocument("scroll.tif", 1);
  ASSERT_FALSE(file.empty());
  DocwinData* w = open(file);
  ASSERT_NE(w, nullptr);
  // Zoomed in, the page anchored top left and bottom right shows
  // different parts of it.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(requestCode("[SetZoom(0,1)]"), 0);
  auto* view = static_cast<PageViewData*>(DOC_GetView(w, w->currentPage));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(requestCode("[SetScrollView(0,4)]"), 0);
  const MplRect topLeft = view->display.dspView;
  EXPECT_EQ(requestCode("[SetScrollView(0,3)]"), 0);
  const MplRect bottomRight = view->display.dspView;
  EXPECT_FALSE(topLeft.x0 == bottomRight.x0 && topLeft.y0 == bottomRight.y0);
  // A scroll step moves the shown part.
  EXPECT_EQ(requestCode("[SetScrollView(0,4)]"), 0);
  EXPECT_EQ(requestCode("[SetScrollView(0,9)]"), 0);
  const MplRect stepped = view->display.dspView;
  EXPECT_FALSE(stepped.x0 == topLeft.x0 && stepped.x1 == topLeft.x1);
}

}  // namespace
