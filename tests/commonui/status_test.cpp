// The status bar services: texts, pages, layers and tool hints sent to the
// registered bar window, the bar's switches through the frame, and the
// cursor readout with its measurement anchor, sent only when it changes.
#include <cstring>
#include <string>
#include <vector>

#include "../documents/doc_fixture.h"
#include "tarvex03.h"
#include "tarvexplat.h"

namespace {

struct BarMessage {
  WPARAM code;
  std::string text;
  StatusCursorRecord record;
};

std::vector<BarMessage>& barMessages() {
  static std::vector<BarMessage> m;
  return m;
}
std::vector<WPARAM>& frameCommands() {
  static std::vector<WPARAM> c;
  return c;
}

// The code in w decides how l is read: 50 carries a cursor record, 51, 53 and 54 a text. Both are
// copied at once, because the tests look at them after the sender has returned. For other codes l
// is not touched, so code 52 is logged with an empty text.
LRESULT barProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == COM_FRAME_MSG) {
    BarMessage m{w, "", {}};
    if (w == 50) m.record = *reinterpret_cast<const StatusCursorRecord*>(l);
    if (w == 51 || w == 53 || w == 54) m.text = reinterpret_cast<const char*>(l);
    barMessages().push_back(m);
    return 0;
  }
  return DefWindowProc(window, message, w, l);
}

LRESULT statusFrameProc(HWND window, UINT message, WPARAM w, LPARAM l) {
  if (message == WM_COMMAND) {
    // The whole parameter is kept, so a comparison with 1376 also demands a zero notification code
    // in the high word.
    frameCommands().push_back(w);
    return 0;
  }
  return DefWindowProc(window, message, w, l);
}

std::vector<WPARAM> codes() {
  std::vector<WPARAM> out;
  for (const BarMessage& m : barMessages()) out.push_back(m.code);
  return out;
}

class Status : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    // The services remember things between calls, such as the last tool info and the last cursor
    // record, and these decide whether a message is sent. Without the reset one test could silence
    // a message another one expects.
    com_ResetState();
    barMessages().clear();
    frameCommands().clear();
    frame_ = plat_CreateWindow("StatusFrame", "Tarvex", statusFrameProc, nullptr, 0, 0, 400, 300);
    COM_SetFrameWnd(frame_);
    // The bar is created but not registered here; WithoutABarNothingIsSent relies on that.
    bar_ = plat_CreateWindow("StatusBar", "", barProc, nullptr, 0, 0, 400, 20);
  }
  void TearDown() override {
    com_ResetState();
    MSG_SetFrameWnd(nullptr);
    DocTest::TearDown();
  }

  // A document window showing a page of one raster layer, registered
  // under a window handle; answers the page's view.
  PageViewData* documentWindow() {
    void* root = nullptr;
    // EXPECT is used instead of ASSERT because ASSERT can only return from a void function.
    // Callers therefore check the returned view and map_ themselves.
    EXPECT_EQ(DAS_CreateAssoc(&root, "Dok", nullptr, 0, DOC_KIND_DOCUMENT, DOC_REF_LOADED), 0);
    own(root);
    // page enters the next call holding root and is used afterwards as the new page.
    void* page = root;
    EXPECT_EQ(DAS_CreateAssoc(&page, "Seite", nullptr, 0, DOC_KIND_MULTILAYER_PAGE, DOC_REF_LOADED), 0);
    layer_ = DOC_CreateLayer("L", nullptr, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 1, 0);
    EXPECT_NE(layer_, nullptr);
    EXPECT_EQ(OBJ_InsertObject(page, page, layer_), 0);
    DocwinData* w = window();
    w->currentPage = page;
    // No window is created for this handle. It only serves as the key under which w is registered,
    // and gui_ must be copied after it is set to carry the same key.
    w->guiRef.window = reinterpret_cast<HWND>(0x5150);
    gui_ = w->guiRef;
    COM_RegisterHWnd(gui_.window, w);
    auto* view = static_cast<PageViewData*>(DOC_NewView(w, page));
    EXPECT_NE(DOC_NewView(w, layer_), nullptr);
    // The map belongs to the layer, while the view returned belongs to the page. Origin and anchor
    // are thus page points that go through the layer's map to reach work units.
    map_ = reinterpret_cast<const MapRecord*>(DOC_GetViewProperty(w, layer_, 24));
    return view;
  }

  // Turns a window pixel into work units. Like the two helpers below it needs map_, so
  // documentWindow() has to run first.
  MplPoint work(int32_t x, int32_t y) const {
    const MplPoint d{x, y};
    MplPoint out{};
    MPL_PT_DISPtoWORK(&d, &out, map_);
    return out;
  }
  MplPoint workToPage(MplPoint w) const {
    MplPoint out{};
    MPL_PT_WORKtoPAGE(&w, &out, map_);
    return out;
  }
  MplPoint pageToWork(MplPoint p) const {
    MplPoint out{};
    MPL_PT_PAGEtoWORK(&p, &out, map_);
    return out;
  }

  HWND frame_ = nullptr;
  HWND bar_ = nullptr;
  void* layer_ = nullptr;
  GuiRef gui_{};
  const MapRecord* map_ = nullptr;
};

TEST_F(Status, WithoutABarNothingIsSent) {
  COM_StatusMsg("Hallo");
  EXPECT_EQ(COM_StatusPage("Seite 1"), 0);
  EXPECT_EQ(COM_StatusLayer("Ebene"), 0);
  EXPECT_EQ(COM_StatusToolInfo(1134), 0);
  EXPECT_EQ(COM_QueryToolInfo(), 0);
  EXPECT_EQ(COM_ClearStatbar(), 0);
  // gui_ is still empty, as no document window was made. The cursor and anchor calls must answer 0
  // with neither a bar nor a registered window.
  EXPECT_EQ(COM_StatusCursor(&gui_, 1, 2), 0);
  EXPECT_EQ(COM_SetAnchor(&gui_, 1, 2), 0);
  EXPECT_EQ(COM_ResetAnchor(&gui_), 0);
  EXPECT_TRUE(barMessages().empty());
  // The switches: off needs a bar, on needs none.
  EXPECT_EQ(COM_StatusWndOff(), -1);
  EXPECT_TRUE(frameCommands().empty());
  EXPECT_EQ(COM_StatusWndOn(), 0);
  EXPECT_EQ(frameCommands(), (std::vector<WPARAM>{1376}));
}

TEST_F(Status, TextsGoToTheBarByCode) {
  COM_SetStatusWnd(bar_);
  struct Case {
    const char* name;
    void (*call)();
    WPARAM code;
    const char* text;
  };
  // The rows build on each other and must keep their order. The fifth sends tool info 2645, so the
  // sixth sends nothing; the free id and the plain message each make the service forget it, so
  // 2645 is sent again after them.
  const Case cases[] = {
      {"message", [] { COM_StatusMsg("Fertig"); }, 51, "Fertig"},
      {"page", [] { COM_StatusPage("Seite 2"); }, 53, "Seite 2"},
      {"layer", [] { COM_StatusLayer("Ebene 1"); }, 54, "Ebene 1"},
      {"clear", [] { COM_ClearStatbar(); }, 52, ""},
      {"tool info", [] { COM_StatusToolInfo(2645); }, 51, "Vermisse Fall bei Kommando Test%ld"},
      {"the same tool info again", [] { COM_StatusToolInfo(2645); }, 0, nullptr},
      {"the kept tool text again", [] { COM_QueryToolInfo(); }, 51, "Vermisse Fall bei Kommando Test%ld"},
      {"the free message id shows nothing", [] { COM_StatusToolInfo(COM_FREE_MESSAGE_ID); }, 0, nullptr},
      {"another tool info", [] { COM_StatusToolInfo(2645); }, 51, "Vermisse Fall bei Kommando Test%ld"},
      {"a message makes the next tool info new", [] { COM_StatusMsg("frei"); }, 51, "frei"},
      {"so it is sent again", [] { COM_StatusToolInfo(2645); }, 51, "Vermisse Fall bei Kommando Test%ld"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    barMessages().clear();
    c.call();
    // A null text means that no message may arrive, while an empty one, as for "clear", means one
    // message without text.
    if (c.text == nullptr) {
      EXPECT_TRUE(barMessages().empty());
      continue;
    }
    ASSERT_EQ(barMessages().size(), 1u);
    EXPECT_EQ(barMessages()[0].code, c.code);
    EXPECT_EQ(barMessages()[0].text, c.text);
  }
  // The switches with a bar: off toggles it, on does nothing.
  EXPECT_EQ(COM_StatusWndOn(), -1);
  // This has to be checked before the bar is switched off, since both switches use the same
  // command, 1376.
  EXPECT_TRUE(frameCommands().empty());
  EXPECT_EQ(COM_StatusWndOff(), 0);
  EXPECT_EQ(frameCommands(), (std::vector<WPARAM>{1376}));
}

TEST_F(Status, CursorReadoutIsSentOnlyWhenItChanges) {
  COM_SetStatusWnd(bar_);
  PageViewData* view = documentWindow();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(map_, nullptr);
  view->origin = MplPoint{0, 0};
  ASSERT_EQ(COM_StatusCursor(&gui_, 40, 30), 0);
  ASSERT_EQ(barMessages().size(), 1u);
  // r points into the message list, which may move when it grows, so the checks on r come before
  // the next cursor call.
  const StatusCursorRecord& r = barMessages()[0].record;
  const MplPoint w = work(40, 30);
  // The origin is a page point and is brought to work units before it is subtracted from the
  // cursor.
  const MplPoint reference = pageToWork(view->origin);
  EXPECT_EQ(r.kind, 1);
  EXPECT_EQ(r.anchorSet, 0);
  EXPECT_FLOAT_EQ(r.dx, static_cast<float>(w.x - reference.x));
  EXPECT_FLOAT_EQ(r.dy, static_cast<float>(w.y - reference.y));
  EXPECT_EQ(r.anchorDistance, 0.0f);
  // The same point again: nothing.
  COM_StatusCursor(&gui_, 40, 30);
  EXPECT_EQ(barMessages().size(), 1u);
  // Another point: a new record.
  COM_StatusCursor(&gui_, 41, 30);
  EXPECT_EQ(barMessages().size(), 2u);
  // A reference without a registered window reads zero offsets.
  GuiRef unknown{};
  barMessages().clear();
  // The pixel is the same as in the call before, yet a message is due: an unchanged position alone
  // does not hold the record back.
  COM_StatusCursor(&unknown, 41, 30);
  ASSERT_EQ(barMessages().size(), 1u);
  EXPECT_EQ(barMessages()[0].record.dx, 0.0f);
}

TEST_F(Status, AnchorDistances) {
  COM_SetStatusWnd(bar_);
  PageViewData* view = documentWindow();
  ASSERT_NE(view, nullptr);
  ASSERT_NE(map_, nullptr);
  const MplPoint cursor = work(50, 50);
  struct Case {
    const char* name;
    int32_t dx;  // anchor minus cursor, in work units
    int32_t dy;
    float distance;
  };
  // The record holds cursor minus anchor. With one offset zero the distance is the other one with
  // its sign, so an anchor at +10 gives -10. With both set it is the unsigned length: -3 and -4
  // give 3 and 4, and the root of 9 + 16 is 5.
  const Case cases[] = {
      {"an anchor 10 to the right reads -10", 10, 0, -10.0f},
      {"an anchor 10 to the left reads 10", -10, 0, 10.0f},
      {"an anchor 7 below reads -7", 0, 7, -7.0f},
      {"both offsets: the length", -3, -4, 5.0f},
      {"on the anchor: 0", 0, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MplPoint anchorWork{cursor.x + c.dx, cursor.y + c.dy};
    // The anchor is written straight into the view, in page units, so that it lies at an exact
    // work distance from the cursor.
    view->anchor = workToPage(anchorWork);
    view->anchorFlag = 1;
    // Skip a case the map cannot carry exactly.
    if (pageToWork(view->anchor).x != anchorWork.x || pageToWork(view->anchor).y != anchorWork.y) {
      // This fails the test but lets the remaining cases run.
      ADD_FAILURE() << "the layer's map does not map page points exactly";
      continue;
    }
    barMessages().clear();
    COM_StatusCursor(&gui_, 1, 1);  // elsewhere first, so that the record changes
    COM_StatusCursor(&gui_, 50, 50);
    ASSERT_FALSE(barMessages().empty());
    // The call at (1, 1) may have left a record too, so the last one is read.
    const StatusCursorRecord& r = barMessages().back().record;
    EXPECT_EQ(r.anchorSet, 1);
    EXPECT_FLOAT_EQ(r.anchorDx, static_cast<float>(-c.dx));
    EXPECT_FLOAT_EQ(r.anchorDy, static_cast<float>(-c.dy));
    EXPECT_FLOAT_EQ(r.anchorDistance, c.distance);
  }
}

TEST_F(Status, SettingAndResettingTheAnchor) {
  COM_SetStatusWnd(bar_);
  PageViewData* view = documentWindow();
  ASSERT_NE(view, nullptr);
  // An origin other than zero shows that a reset moves the anchor to the origin and does not
  // merely clear it.
  view->origin = MplPoint{12, 34};
  // Gives the service a last record, which setting the anchor then sends again.
  COM_StatusCursor(&gui_, 5, 5);
  barMessages().clear();
  EXPECT_EQ(COM_SetAnchor(&gui_, 20, 20), 0);
  EXPECT_EQ(view->anchorFlag, 1u);
  const MplPoint expected = workToPage(work(20, 20));
  EXPECT_EQ(view->anchor.x, expected.x);
  EXPECT_EQ(view->anchor.y, expected.y);
  // The last record goes again with its anchor flag cleared.
  ASSERT_EQ(codes(), (std::vector<WPARAM>{50}));
  // The view's flag is already 1 here, so the record sent and the view differ at this point.
  EXPECT_EQ(barMessages()[0].record.anchorSet, 0);
  barMessages().clear();
  EXPECT_EQ(COM_ResetAnchor(&gui_), 0);
  EXPECT_EQ(view->anchorFlag, 0u);
  EXPECT_EQ(view->anchor.x, 12);
  EXPECT_EQ(view->anchor.y, 34);
  EXPECT_EQ(codes(), (std::vector<WPARAM>{50}));
}

}  // namespace
