// The status bar under the headless driver: the fields a bar of a given
// width places, the measurement fields of anchor mode, the placeholder in
// the light italic font, texts held during a progress, the progress bar's
// pixels, the coordinate decimals, texts of any length, the strip the bar
// takes from the MDI client, the page field's click, and the page and
// layer of the active document window.
#include <cstring>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "tarvex02.h"
#include "base/tarvex_cp1252.h"
#include "tarvexplat/controls.h"

namespace {

enum Field { kPage, kLayer, kCoords, kDeltaX, kDeltaY, kDistance, kMessage };

class StatusBar : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    auto* system = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
    ASSERT_NE(system, nullptr);
    savedFont_ = system->statusBarFont;
    // A described font, so that the bar has its two fonts.
    strcpy(system->statusBarFont, "DejaVu Sans, 8, b");
    frame_ = startFrame();
    ASSERT_NE(frame_, nullptr);
    // The "Status" preference may have brought the bar already.
    if (COM_GetStatusWnd() == nullptr) ASSERT_EQ(img_ToggleStatusBar(frame_, img_GetMdiClient()), 0);
    bar_ = COM_GetStatusWnd();
    ASSERT_NE(bar_, nullptr);
  }
  void TearDown() override {
    if (auto* system = static_cast<SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0)))
      strcpy(system->statusBarFont, savedFont_.c_str());
    AppTest::TearDown();
    COM_SetStatusWnd(nullptr);
  }

  void sizeBar(int width) { SendMessage(bar_, WM_SIZE, 0, MAKELPARAM(width, 24)); }
  static RECT fieldRect(int index) {
    RECT r{};
    HWND f = img_StatusField(index);
    GetWindowRect(f, &r);
    POINT corner{r.left, r.top};
    ScreenToClient(GetParent(f), &corner);
    return RECT{corner.x, corner.y, corner.x + (r.right - r.left), corner.y + (r.bottom - r.top)};
  }
  static std::string text(int index) {
    char buffer[2048] = {};
    img_StatusFieldText(index, buffer, sizeof buffer);
    return buffer;
  }
  void send(WPARAM code, LPARAM value) { SendMessage(bar_, IMG_FRAME_MSG, code, value); }
  void cursor(int32_t kind, int32_t anchor, float x, float y) {
    StatusCursorRecord r{};
    r.kind = kind;
    r.anchorSet = anchor;
    r.dx = x;
    r.dy = y;
    r.anchorDx = x;
    r.anchorDy = y;
    r.anchorDistance = 5.0f;
    send(50, reinterpret_cast<LPARAM>(&r));
  }

  std::string savedFont_;
  HWND frame_ = nullptr;
  HWND bar_ = nullptr;
};

TEST_F(StatusBar, FieldsByWidth) {
  struct Case {
    int width;
    bool coords, page, layer, message;
    int messageLeft, messageWidth;
  } cases[] = {
      {380, true, true, true, false, 0, 0},          // R - x = 11: no message field
      {1600, true, true, true, true, 1600 - 815, 800},  // ends 15 before the edge
      {500, true, true, true, true, 364, 131},        // the rest up to R
  };
  for (const Case& c : cases) {
    sizeBar(c.width);
    EXPECT_EQ(img_StatusFieldShown(kCoords) != 0, c.coords) << c.width;
    EXPECT_EQ(img_StatusFieldShown(kPage) != 0, c.page) << c.width;
    EXPECT_EQ(img_StatusFieldShown(kLayer) != 0, c.layer) << c.width;
    EXPECT_EQ(img_StatusFieldShown(kMessage) != 0, c.message) << c.width;
    EXPECT_EQ(fieldRect(kCoords).left, 10);
    EXPECT_EQ(fieldRect(kPage).left, 152);
    EXPECT_EQ(fieldRect(kLayer).left, 224);
    if (c.message) {
      EXPECT_EQ(fieldRect(kMessage).left, c.messageLeft) << c.width;
      EXPECT_EQ(fieldRect(kMessage).right - fieldRect(kMessage).left, c.messageWidth) << c.width;
    } else {
      EXPECT_EQ(fieldRect(kMessage).right - fieldRect(kMessage).left, 0) << c.width;
    }
    for (int m : {kDeltaX, kDeltaY, kDistance}) EXPECT_EQ(img_StatusFieldShown(m), 0) << c.width;
  }
}

TEST_F(StatusBar, NarrowBarStopsAtTheLayerField) {
  // A new bar in a frame 300 wide: the layer and message fields are not
  // moved and keep their zero size.
  ASSERT_EQ(img_ToggleStatusBar(frame_, img_GetMdiClient()), 0);
  ASSERT_EQ(COM_GetStatusWnd(), nullptr);
  RECT outer{}, inner{};
  GetWindowRect(frame_, &outer);
  GetClientRect(frame_, &inner);
  MoveWindow(frame_, 0, 0, 300 + (outer.right - outer.left) - inner.right, 400, TRUE);
  GetClientRect(frame_, &inner);
  ASSERT_EQ(inner.right, 300);
  ASSERT_EQ(img_ToggleStatusBar(frame_, img_GetMdiClient()), 0);
  bar_ = COM_GetStatusWnd();
  RECT c{};
  GetClientRect(bar_, &c);
  ASSERT_LE(c.right, 300);
  ASSERT_GE(c.right, 290);
  EXPECT_NE(img_StatusFieldShown(kCoords), 0);
  EXPECT_NE(img_StatusFieldShown(kPage), 0);
  EXPECT_EQ(img_StatusFieldShown(kLayer), 0);
  EXPECT_EQ(img_StatusFieldShown(kMessage), 0);
}

TEST_F(StatusBar, AnchorModeShowsTheMeasurementFields) {
  sizeBar(1600);
  cursor(1, 1, 3.0f, 4.0f);
  for (int m : {kDeltaX, kDeltaY, kDistance}) EXPECT_NE(img_StatusFieldShown(m), 0) << m;
  EXPECT_GT(fieldRect(kDeltaX).left, fieldRect(kLayer).right);
  EXPECT_LT(fieldRect(kDeltaX).left, fieldRect(kDeltaY).left);
  EXPECT_LT(fieldRect(kDeltaY).left, fieldRect(kDistance).left);
  EXPECT_EQ(fieldRect(kDeltaX).right - fieldRect(kDeltaX).left, 40);
  EXPECT_NE(img_StatusFieldShown(kMessage), 0);
  EXPECT_EQ(text(kDistance), "5");
  // Too narrow for the first measurement field: it and the message field go.
  sizeBar(400);
  EXPECT_EQ(img_StatusFieldShown(kDeltaX), 0);
  EXPECT_EQ(img_StatusFieldShown(kMessage), 0);
  // Leaving anchor mode hides them again.
  sizeBar(1600);
  cursor(1, 0, 3.0f, 4.0f);
  for (int m : {kDeltaX, kDeltaY, kDistance}) EXPECT_EQ(img_StatusFieldShown(m), 0) << m;
}

TEST_F(StatusBar, CoordinateDecimalsByKind) {
  sizeBar(1600);
  cursor(0, 0, 1.5f, 2.25f);
  EXPECT_EQ(text(kCoords), "(1.50,2.25)");
  cursor(1, 0, 12.0f, 7.0f);
  EXPECT_EQ(text(kCoords), "(12,7)");
}

TEST_F(StatusBar, BlankLayerShowsThePlaceholderInTheLightItalicFont) {
  sizeBar(1600);
  const std::string name = "Ebene A";
  send(54, reinterpret_cast<LPARAM>(name.c_str()));
  EXPECT_EQ(text(kLayer), "Ebene A");
  HWND client = img_GetMdiClient();
  EXPECT_EQ(GetProp(img_StatusField(kLayer), "Current Text Font"), GetProp(client, "Status Bar Font"));
  send(54, reinterpret_cast<LPARAM>(" "));
  EXPECT_EQ(text(kLayer), "Keine Ebene");
  HANDLE font = GetProp(img_StatusField(kLayer), "Current Text Font");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font, GetProp(client, "Status Bar Font2"));
  LOGFONT lf{};
  ASSERT_NE(GetObject(font, sizeof lf, &lf), 0);
  EXPECT_EQ(lf.lfWeight, 300);
  EXPECT_NE(lf.lfItalic, 0);
}

TEST_F(StatusBar, TextsDuringAProgressWaitForItsEnd) {
  sizeBar(1600);
  send(54, reinterpret_cast<LPARAM>("vorher"));
  send(51, reinterpret_cast<LPARAM>("Nachricht"));
  send(55, reinterpret_cast<LPARAM>("Lade Seite"));
  EXPECT_EQ(text(kMessage), "Lade Seite");
  send(54, reinterpret_cast<LPARAM>("Ebene B"));
  send(51, reinterpret_cast<LPARAM>("neue Nachricht"));
  EXPECT_EQ(text(kMessage), "Lade Seite");
  EXPECT_EQ(text(kLayer), "vorher");
  send(57, 0);
  EXPECT_EQ(text(kLayer), "Ebene B");
  EXPECT_EQ(text(kMessage), "neue Nachricht");
}

TEST_F(StatusBar, ProgressOfOneHundredFiftyDrawsAFullBar) {
  sizeBar(1600);
  send(55, reinterpret_cast<LPARAM>("Laden"));
  HWND layer = img_StatusField(kLayer);
  RECT c{};
  GetClientRect(layer, &c);
  std::vector<uint32_t> pixels(static_cast<size_t>(c.right * c.bottom));
  const uint32_t caption = GetSysColor(COLOR_ACTIVECAPTION);
  const uint32_t rgb = (caption & 0xFF) << 16 | (caption & 0xFF00) | (caption >> 16 & 0xFF);
  auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * c.right + x)]; };
  send(56, 50);
  ASSERT_EQ(plat_DriverCapturePixels(layer, pixels.data(), c.right, c.bottom), 0);
  EXPECT_EQ(at(3, c.bottom / 2), rgb);
  EXPECT_NE(at(c.right - 4, c.bottom / 2), rgb);
  send(56, 150);
  ASSERT_EQ(plat_DriverCapturePixels(layer, pixels.data(), c.right, c.bottom), 0);
  EXPECT_EQ(at(3, c.bottom / 2), rgb);
  EXPECT_EQ(at(c.right - 4, c.bottom / 2), rgb);
  send(57, 0);
}

TEST_F(StatusBar, LongTextsAreCutBetweenCharacters) {
  sizeBar(1600);
  struct Case {
    std::string text;
    size_t expected;
  } cases[] = {
      {std::string(1023, 'a'), 1023},
      {std::string(1024, 'a'), 1023},
      {std::string(100000, 'b'), 1023},
      {[] {
         std::string s;
         for (int i = 0; i < 700; ++i) s += "\xC3\xA4";  // ä
         return s;
       }(),
       1022},
  };
  for (const Case& k : cases) {
    send(51, reinterpret_cast<LPARAM>(k.text.c_str()));
    const std::string shown = text(kMessage);
    EXPECT_EQ(shown.size(), k.expected);
    EXPECT_TRUE(tarvex::isValidUtf8(shown));
  }
  // Held during a progress: cut the same way.
  send(55, reinterpret_cast<LPARAM>("x"));
  send(51, reinterpret_cast<LPARAM>(cases[3].text.c_str()));
  send(57, 0);
  EXPECT_EQ(text(kMessage).size(), 1022u);
}

TEST_F(StatusBar, TheBarTakesItsHeightFromTheClient) {
  RECT frameClient{}, client{}, barRect{};
  GetClientRect(frame_, &frameClient);
  GetWindowRect(img_GetMdiClient(), &client);
  GetWindowRect(bar_, &barRect);
  const int h = img_StatusBarHeight();
  EXPECT_GE(h, 18);
  EXPECT_EQ(barRect.bottom - barRect.top, h);
  EXPECT_EQ(client.bottom - client.top, frameClient.bottom - h);
  // Off again: the client gets its height back.
  SendMessage(frame_, WM_COMMAND, 1376, 0);
  EXPECT_EQ(COM_GetStatusWnd(), nullptr);
  GetWindowRect(img_GetMdiClient(), &client);
  EXPECT_EQ(client.bottom - client.top, frameClient.bottom);
  // A resized frame lays it out again.
  SendMessage(frame_, WM_COMMAND, 1376, 0);
  bar_ = COM_GetStatusWnd();
  MoveWindow(frame_, 0, 0, 700, 500, TRUE);
  GetClientRect(frame_, &frameClient);
  GetWindowRect(bar_, &barRect);
  POINT corner{barRect.left, barRect.top};
  ScreenToClient(frame_, &corner);
  EXPECT_EQ(corner.y + h, frameClient.bottom);
  EXPECT_EQ(barRect.right - barRect.left, frameClient.right);
}

TEST_F(StatusBar, ClearShowsBlanksAndThePlaceholder) {
  sizeBar(1600);
  send(53, reinterpret_cast<LPARAM>("3"));
  send(51, reinterpret_cast<LPARAM>("etwas"));
  send(52, 0);
  EXPECT_EQ(text(kPage), " ");
  EXPECT_EQ(text(kMessage), " ");
  EXPECT_EQ(text(kLayer), "Keine Ebene");
  // Codes for a bar without fields are ignored; unknown codes pass by.
  EXPECT_EQ(SendMessage(bar_, IMG_FRAME_MSG, 53, 0), 0);
}

// The name of the active layer of the page a document window shows (the
// edit layer, else the active raster layer), or "" when there is none.
std::string activeLayerName(void* window) {
  auto* record = static_cast<DocwinData*>(window);
  if (record == nullptr || record->currentPage == nullptr) return "";
  for (int32_t property : {18, 19}) {
    auto* layer = reinterpret_cast<ElsData*>(DOC_GetViewProperty(record, record->currentPage, property));
    if (layer != nullptr && OBJ_GetClass(layer) == OBJCLASS_LAYER && layer->name[0] != '\0') return layer->name;
  }
  return "";
}

// The page and layer fields tell where the active document window stands:
// its page's number, its active layer's name; they follow a page step and
// the window that becomes active, and show nothing (the placeholder) once
// the last window has closed.
TEST_F(StatusBar, PageAndLayerFieldsFollowTheActiveWindow) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  sizeBar(1600);
  const std::string one = makeG4Page("one", 64, 40), second = makeG4Page("two", 48, 32);
  ASSERT_FALSE(one.empty());
  ASSERT_FALSE(second.empty());
  const std::string pages = dir_ / "pages.tif";
  ASSERT_EQ(tarvex::test::runTool({"tiffcp", one, second, pages}).status, 0);
  SendMessage(frame_, IMG_FRAME_MSG, 110, reinterpret_cast<LPARAM>(block(one)));
  pump();
  void* first = COM_GetActiveDocwin();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(text(kPage), "1");
  const std::string firstLayer = activeLayerName(first);
  ASSERT_NE(firstLayer, "");
  EXPECT_EQ(text(kLayer), firstLayer);
  SendMessage(frame_, IMG_FRAME_MSG, 110, reinterpret_cast<LPARAM>(block(pages)));
  pump();
  void* two = COM_GetActiveDocwin();
  ASSERT_NE(two, nullptr);
  ASSERT_NE(two, first);
  EXPECT_EQ(text(kPage), "1");
  ASSERT_EQ(img_PageGoto(two, nullptr, -3, -6), 0);
  pump();
  EXPECT_EQ(text(kPage), "2");
  EXPECT_EQ(text(kLayer), activeLayerName(two));
  // The first window becomes active again: its page and layer.
  HWND firstWindow = static_cast<DocwinData*>(first)->guiRef.window;
  HWND twoWindow = static_cast<DocwinData*>(two)->guiRef.window;
  SendMessage(img_GetMdiClient(), WM_MDIACTIVATE, reinterpret_cast<WPARAM>(firstWindow), 0);
  pump();
  EXPECT_EQ(text(kPage), "1");
  EXPECT_EQ(text(kLayer), firstLayer);
  // Every window closed: no page, the placeholder.
  SendMessage(img_GetMdiClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(firstWindow), 0);
  pump();
  SendMessage(img_GetMdiClient(), WM_MDIDESTROY, reinterpret_cast<WPARAM>(twoWindow), 0);
  pump();
  ASSERT_EQ(COM_GetActiveDocwin(), nullptr);
  EXPECT_EQ(text(kPage), " ");
  EXPECT_EQ(text(kLayer), "Keine Ebene");
}

// What the scripted user saw of the page-selection dialogs that opened.
struct GotoSeen {
  int dialogs = 0;
  std::string count;
};

void cancelGoto(HWND dialog, void* data) {
  auto* seen = static_cast<GotoSeen*>(data);
  char count[16] = {};
  GetDlgItemText(dialog, 111, count, sizeof count);
  seen->count = count;
  ++seen->dialogs;
  plat_DriverClickControl(dialog, IDCANCEL);
}

// A click on the page field opens the page-selection dialog of the active
// document window; without one, and while the frame is disabled, none opens.
TEST_F(StatusBar, AClickOnThePageFieldOpensThePageSelection) {
  TARVEX_REQUIRE_TOOL("/usr/bin/convert");
  TARVEX_REQUIRE_TOOL("pnmtotiff");
  TARVEX_REQUIRE_TOOL("tiffcp");
  HWND page = img_StatusField(kPage);
  ASSERT_NE(page, nullptr);
  ASSERT_GT(fieldRect(kPage).right - fieldRect(kPage).left, 4);
  GotoSeen seen;
  const PLAT_DIALOGSTEP step = cancelGoto;
  const auto click = [&] {
    plat_ScriptDialogSteps("PageGotoDlg", &step, 1, &seen);
    EXPECT_TRUE(plat_DriverClick(page, 3, 3, 0));
    pump();
  };
  ASSERT_EQ(COM_GetActiveDocwin(), nullptr);
  click();
  EXPECT_EQ(seen.dialogs, 0);
  EXPECT_EQ(plat_CheckScripts(), 1) << "the script left unused";
  const std::string drawing = makeG4Page("page", 64, 40);
  ASSERT_FALSE(drawing.empty());
  SendMessage(frame_, IMG_FRAME_MSG, 110, reinterpret_cast<LPARAM>(block(drawing)));
  pump();
  ASSERT_NE(COM_GetActiveDocwin(), nullptr);
  click();
  EXPECT_EQ(seen.dialogs, 1);
  EXPECT_EQ(seen.count, "1");
  EXPECT_EQ(plat_CheckScripts(), 0);
  EnableWindow(frame_, FALSE);
  click();
  EnableWindow(frame_, TRUE);
  EXPECT_EQ(seen.dialogs, 1);
  EXPECT_EQ(plat_CheckScripts(), 1) << "the script left unused";
}

// Field texts are UTF-8: a field shows their characters, exactly as the
// same text in the drawing functions' code page.
TEST_F(StatusBar, FieldTextsShowTheirCharacters) {
  sizeBar(1600);
  HWND field = img_StatusField(kMessage);
  ASSERT_NE(field, nullptr);
  RECT c{};
  GetClientRect(field, &c);
  ASSERT_GT(c.right, 100);
  const auto shown = [&](const char* text) {
    send(51, reinterpret_cast<LPARAM>(text));
    std::vector<uint32_t> pixels(static_cast<size_t>(c.right) * static_cast<size_t>(c.bottom));
    EXPECT_EQ(plat_DriverCapturePixels(field, pixels.data(), c.right, c.bottom), 0);
    return pixels;
  };
  const std::vector<uint32_t> utf8 = shown("Größe Änderung");
  EXPECT_EQ(utf8, shown("Gr\xF6\xDF" "e \xC4nderung"));
  EXPECT_NE(utf8, shown("Grosse Anderung"));
}

}  // namespace
