// The view area, window refresh, documents of objects, new views, tool
// attributes and the user-interface configuration, through both halves.
#include "command_fixture.h"
#include "tarvex05.h"
#include "tarvex14.h"

namespace {

// Sends commands in two forms, bracketed text through request and requestCode and binary blocks
// with fields at fixed byte offsets through plain, and expects the same codes and effects from
// both. Two of the tests open a document and compare the answers with the state of its DocwinData
// and view; the last works on configuration items and tool attributes alone. Id 0 reaches the
// window just opened, and 424242 is used as an id that names nothing. Steps within a test build on
// each other, so their order matters.
class ViewArea : public CommandTest {
 protected:
  struct Area {
    int32_t code;
    std::string text;
  };
  // The visible area through both halves; the codes and numbers agree.
  Area visible(uint32_t window) {
    Area a{};
    a.text = request("[GetVisiblePageArea(" + std::to_string(window) + ")]", &a.code);
    auto b = block(64);
    put32(b, 45, window);
    EXPECT_EQ(plain("GetVisiblePageArea", b), a.code);
    if (a.code == 0) {
      // The block's answer lies over the window id: a 16-bit mode at 45, then four 32-bit corners
      // at 47, 51, 55 and 59. The id therefore goes in before the call and is gone after it.
      // Corners are read as signed, since an area slightly larger than the page starts below 0.
      const std::string fromBlock = std::to_string(get16(b, 45)) + "," +
                                    std::to_string(static_cast<int32_t>(get32(b, 47))) + "," +
                                    std::to_string(static_cast<int32_t>(get32(b, 51))) + "," +
                                    std::to_string(static_cast<int32_t>(get32(b, 55))) + "," +
                                    std::to_string(static_cast<int32_t>(get32(b, 59)));
      EXPECT_EQ(fromBlock, a.text);
    }
    return a;
  }
  // Returns a copy, so a rectangle kept from before a command can be compared with the one after
  // it.
  static MplRect shown(DocwinData* w) {
    auto* v = static_cast<PageViewData*>(DOC_GetView(w, w->currentPage));
    return v != nullptr ? v->display.dspView : MplRect{};
  }
  static bool same(const MplRect& a, const MplRect& b) {
    return a.x0 == b.x0 && a.x1 == b.x1 && a.y0 == b.y0 && a.y1 == b.y1;
  }
};

TEST_F(ViewArea, WholePageAndBack) {
  const std::string file = makeDocument("area.tif", 1);
  ASSERT_FALSE(file.empty());
  DocwinData* w = open(file);
  ASSERT_NE(w, nullptr);
  // The window's client area in the page's proportions (120 by 80).
  RECT outer{}, inner{};
  GetWindowRect(w->guiRef.window, &outer);
  GetClientRect(w->guiRef.window, &inner);
  // MoveWindow takes the outer size, so the borders are measured as outer minus client and added
  // back to the wanted 240 by 160, which has the same 3:2 shape as 120 by 80.
  const int extraW = (outer.right - outer.left) - inner.right, extraH = (outer.bottom - outer.top) - inner.bottom;
  ASSERT_TRUE(MoveWindow(w->guiRef.window, 0, 0, 240 + extraW, 160 + extraH, TRUE));
  // Shown as the whole page, the area is the whole page, as the view
  // library's own fit shows it (within the pixels its map rounds to).
  EXPECT_EQ(requestCode("[SetZoom(0,3)]"), 0);
  const Area fit = visible(0);
  EXPECT_EQ(fit.code, 0);
  // Corners count from 0 to 100000 across the page on each axis, so 20000 is a fifth of the way.
  EXPECT_EQ(requestCode("[SetViewWindow(0,0,0,0,100000,100000)]"), 0);
  const Area whole = visible(0);
  EXPECT_EQ(whole.code, 0);
  EXPECT_EQ(whole.text, fit.text);
  int mode = -1;
  long x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  ASSERT_EQ(sscanf(whole.text.c_str(), "%d,%ld,%ld,%ld,%ld", &mode, &x1, &y1, &x2, &y2), 5);
  EXPECT_EQ(mode, 0);
  // The area may exceed the page but not cut it. Across 240 pixels one pixel is about 417 units,
  // so the 3000 allowed is about 7 pixels.
  for (long corner : {x1, y1}) EXPECT_TRUE(corner <= 0 && corner > -3000) << whole.text;
  for (long corner : {x2, y2}) EXPECT_TRUE(corner >= 100000 && corner < 103000) << whole.text;
  const MplRect before = shown(w);
  // Setting the same area again must not let the view drift by rounding.
  EXPECT_EQ(requestCode("[SetViewWindow(0,0,0,0,100000,100000)]"), 0);
  EXPECT_TRUE(same(before, shown(w)));

  // Corners in either order show the same rectangle, through both halves.
  EXPECT_EQ(requestCode("[SetViewWindow(0,0,20000,30000,60000,70000)]"), 0);
  const MplRect inOrder = shown(w);
  EXPECT_EQ(requestCode("[SetViewWindow(0,0,60000,70000,20000,30000)]"), 0);
  EXPECT_TRUE(same(inOrder, shown(w)));
  auto b = block(80);
  put32(b, 45, 0);
  // Only the x corners are swapped here (60000 before 20000), so each axis has to be put in order
  // by itself. The corners start at 51 in this block, not at 47 as in the answer of
  // GetVisiblePageArea.
  put32(b, 51, 60000);
  put32(b, 55, 30000);
  put32(b, 59, 20000);
  put32(b, 63, 70000);
  EXPECT_EQ(plain("SetViewWindow", b), 0);
  EXPECT_TRUE(same(inOrder, shown(w)));
  EXPECT_EQ(requestCode("[SetViewWindow(0,1,0,0,1,1)]"), -4);
  EXPECT_EQ(requestCode("[SetViewWindow(424242,0,0,0,1,1)]"), -102);
  EXPECT_EQ(visible(424242).code, -102);
  EXPECT_EQ(requestCode("[GetVisiblePageArea(0,424242)]"), -44);
}

TEST_F(ViewArea, RefreshDocumentsAndViews) {
  int32_t code = 1;
  // These checks come before open, while id 0 has no current document to stand for.
  request("[GetDocumentID(0)]", &code);
  EXPECT_EQ(code, -8);
  EXPECT_EQ(requestCode("[RelativeMeasure]"), -10);
  EXPECT_EQ(requestCode("[RelativeMeasure(1,2,3)]"), -10);
  EXPECT_EQ(requestCode("[SetRelativeMeasureScale(1)]"), -10);
  auto rm = block(48);
  EXPECT_EQ(plain("RelativeMeasure", rm), -10);
  EXPECT_EQ(plain("SetRelativeMeasureScale", rm), -10);

  const std::string file = makeDocument("views.tif", 2);
  ASSERT_FALSE(file.empty());
  DocwinData* w = open(file);
  ASSERT_NE(w, nullptr);
  void* layer = OBJ_GetFirstChild(w->currentPage);
  const std::string document = idText(OBJ_GetRoot(w->currentPage));
  EXPECT_EQ(request("[GetDocumentID(" + idText(layer) + ")]", &code), document);
  EXPECT_EQ(request("[GetDocumentID(0)]", &code), document);

  // Redrawing suspended and resumed.
  auto set = block(64);
  // The two flags run opposite ways: 1 at 49 suspends redrawing, and the getter then answers 0 at
  // 45. That answer lies over the window id, so each get starts from a new block.
  put32(set, 45, 0);
  put16(set, 49, 1);
  EXPECT_EQ(plain("SetDocumentWindowRefresh", set), 0);
  auto get = block(64);
  EXPECT_EQ(plain("GetDocumentWindowRefresh", get), 0);
  EXPECT_EQ(get16(get, 45), 0);
  // Cleared first, so that the 1 expected below can only come from resuming.
  w->redraw = 0;
  EXPECT_EQ(requestCode("[SetDocwinRefresh(0,0)]"), 0);
  get = block(64);
  EXPECT_EQ(plain("GetDocumentWindowRefresh", get), 0);
  EXPECT_EQ(get16(get, 45), 1);
  EXPECT_EQ(w->redraw, 1) << "redrawn at once";

  // A second view showing the same page.
  const std::string second = request("[NewView(0,1)]", &code);
  ASSERT_EQ(code, 0);
  void* o = OBJ_GetObjectFromID(static_cast<ObjectId>(std::stoul(second)));
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(OBJ_GetClass(o), OBJCLASS_DOCWIN);
  EXPECT_EQ(OBJ_GetRoot(static_cast<DocwinData*>(o)->currentPage), OBJ_GetRoot(w->currentPage));
  auto nv = block(64);
  put32(nv, 45, idOf(w));
  // The window id is valid, so the -4 is for the value 2 at 49.
  put16(nv, 49, 2);
  EXPECT_EQ(plain("NewView", nv), -4);
  EXPECT_EQ(requestCode("[EnableTVSystemCmds(3)]"), 0);
  EXPECT_EQ(requestCode("[EnableDocwinSystemCmds(424242,3)]"), -102);
}

TEST_F(ViewArea, ConfigurationItemsAndToolAttributes) {
  int32_t code = 1;
  // Code 3 is item 10.
  EXPECT_EQ(request("[GetUIConfiguration(3)]", &code), std::to_string(static_cast<uint16_t>(CFG_UIconfigured(10))));
  EXPECT_EQ(code, 0);
  request("[GetUIConfiguration(48)]", &code);
  EXPECT_EQ(code, -4);
  request("[GetUIConfiguration(0)]", &code);
  EXPECT_EQ(code, -4);
  auto b = block(64);
  put16(b, 45, 9);
  EXPECT_EQ(plain("GetUIConfiguration", b), -4);
  // The block form takes the item number 10 itself, where the text form takes code 3 for it, and
  // the answer replaces that number at 45.
  put16(b, 45, 10);
  EXPECT_EQ(plain("GetUIConfiguration", b), 0);
  EXPECT_EQ(get16(b, 45), static_cast<uint16_t>(CFG_UIconfigured(10)));

  // A length with unit 4 is refused; a 16-bit attribute is stored.
  EXPECT_EQ(requestCode("[SetSystemToolAttribute(1,1,\"0.5\",4)]"), -4);
  EXPECT_EQ(requestCode("[SetSystemToolAttribute(0,2,\"3\")]"), -4);
  EXPECT_EQ(requestCode("[SetSystemToolAttribute(18,2,\"3\")]"), -4);
  EXPECT_EQ(requestCode("[SetSystemToolAttribute(1,1,\"0.5\",1)]"), 0);
  // The text form gives three decimals and the unit, while the block form below gives the bare
  // "0.5" for the same attribute.
  EXPECT_EQ(request("[GetSystemToolAttribute(1,1)]", &code), "0.500,1");
  // The two arguments are the tool and the attribute.
  const int32_t set = requestCode("[SetSystemToolAttribute(2,2,\"5\",4)]");
  // The value is read back only if the tool accepted it; a refusal is not a failure here.
  if (set == 0) EXPECT_EQ(request("[GetSystemToolAttribute(2,2)]", &code), "5");
  // The request-block form: the text within the caller's size.
  auto g = block(80);
  put16(g, 49, 1);
  put16(g, 51, 1);
  // Four bytes hold "0.5" and its terminator, written from offset 57.
  put16(g, 55, 4);
  EXPECT_EQ(plain("GetSystemToolAttribute", g), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(g.data() + 57), "0.5");
  // 57 + 40 = 97 runs past the 80-byte block, so the size is refused.
  put16(g, 55, 40);
  EXPECT_EQ(plain("GetSystemToolAttribute", g), -4) << "a size past the block";
  EXPECT_EQ(execute("[GetSystemToolAttribute(1,1)]"), -1);
}

}  // namespace
