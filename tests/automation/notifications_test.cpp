// Subscriptions, notifications and queries of the automation server, with
// subscriber windows of the test process: data objects, registration rules,
// the order and filter of deliveries, records and texts, query answers,
// DDE advise links and pokes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../viewlib/viewlib_fixture.h"
#include "advise_subscriber.h"
#include "tarvex01.h"
#include "tarvex03.h"
#include "tarvex05.h"
#include "tarvex14.h"

namespace {

using tarvex::test::AdviseSubscriber;

HWND g_killTarget = nullptr;
void killTarget(HWND, UINT, uintptr_t id, DWORD) {
  KillTimer(nullptr, id);
  DestroyWindow(g_killTarget);
}

class Notifications : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    api_ResetState();
    API_Initialize();
    COM_SetFrameWnd(frame_);
  }
  void TearDown() override {
    API_ShuttingDown(0);
    COM_SetFrameWnd(nullptr);
    api_ResetState();
    ViewTest::TearDown();
  }
  void* page() { return own(DOC_CreateNewPage()); }
};

TEST_F(Notifications, DataObjectsAnswerSizePayloadAndGoAway) {
  const unsigned char bytes[] = {1, 2, 3, 4, 5, 6, 7, 8};
  void* object = api_CreateDataObject(10, 0, sizeof bytes, bytes);
  ASSERT_NE(object, nullptr);
  const uint32_t id = OBJ_GetObjectID(object);
  std::vector<unsigned char> b(54, 0);
  AdviseSubscriber::put16(b, 0, 54);
  AdviseSubscriber::put32(b, 45, id);
  ASSERT_EQ(AdviseSubscriber::call("GetAPIDataSize", b), 0);
  EXPECT_EQ(b[45], 8);
  // A smaller maximum copies that much.
  std::vector<unsigned char> g(60, 0);
  AdviseSubscriber::put16(g, 0, 60);
  AdviseSubscriber::put32(g, 45, id);
  AdviseSubscriber::put16(g, 49, 3);
  ASSERT_EQ(AdviseSubscriber::call("GetAPIData", g), 0);
  EXPECT_EQ(g[45], 3);
  EXPECT_EQ(g[47], 1);
  EXPECT_EQ(g[49], 3);
  EXPECT_EQ(g[50], 0);
  // A maximum past the block's end copies no further than the block.
  std::vector<unsigned char> small(51, 0xEE);
  AdviseSubscriber::put16(small, 0, 51);
  AdviseSubscriber::put32(small, 45, id);
  AdviseSubscriber::put16(small, 49, 60000);
  ASSERT_EQ(AdviseSubscriber::call("GetAPIData", small), 0);
  EXPECT_EQ(small[45], 4);
  AdviseSubscriber::put32(b, 45, id);
  ASSERT_EQ(AdviseSubscriber::call("DestroyAPIData", b), 0);
  const std::vector<unsigned char> before = b;
  EXPECT_EQ(AdviseSubscriber::call("GetAPIDataSize", b), -8);
  EXPECT_EQ(b, before);
  // A page object is no data object.
  void* pageObject = page();
  ASSERT_NE(OBJ_GetObjectID(pageObject), 0u);
  AdviseSubscriber::put32(b, 45, OBJ_GetObjectID(pageObject));
  EXPECT_EQ(AdviseSubscriber::call("GetAPIDataSize", b), -8);
}

TEST_F(Notifications, RegistrationRules) {
  AdviseSubscriber s;
  EXPECT_EQ(s.subscribe(23), -4);
  EXPECT_EQ(s.subscribe(89), -4);
  EXPECT_EQ(s.subscribe(95), 0);
  EXPECT_EQ(s.subscribe(10, 99999), -8);  // no such window object
  auto queryByOwnMessage = AdviseSubscriber::block(101, 0, s.handle(), 0, 1, 0x500);
  EXPECT_EQ(AdviseSubscriber::call("RegisterAdvise", queryByOwnMessage), -4);
  EXPECT_EQ(s.subscribe(10), 0);
  EXPECT_EQ(s.subscribe(10), 0);  // again: nothing added
  EXPECT_EQ(API_NotifyRequired(2514), 1);
  EXPECT_EQ(s.unsubscribe(10), 0);
  EXPECT_EQ(API_NotifyRequired(2514), 0);  // one removal took it all
  EXPECT_EQ(s.unsubscribe(10), -9);
  EXPECT_EQ(API_NotifyRequired(41), 0);  // no advise item
}

TEST_F(Notifications, NewestFirstFilteredAndDeadWindowsDropped) {
  auto windows = openWindows(page());
  ASSERT_FALSE(windows.empty());
  DocwinData* w = windows[0];
  const uint32_t id = OBJ_GetObjectID(w);
  AdviseSubscriber first, second, filtered, other;
  ASSERT_EQ(first.subscribe(10, 0, 11), 0);
  ASSERT_EQ(second.subscribe(10, 0, 22), 0);
  ASSERT_EQ(filtered.subscribe(10, id), 0);
  ASSERT_EQ(API_NotifyCloseAll(), 0);  // no subscriber of that kind
  ASSERT_EQ(API_NotifyChangePage(w, w->currentPage), 0);
  // Every subscriber got its own data object; posts arrive in order of
  // delivery, newest subscriber first.
  std::vector<HWND> order;
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.hwnd == first.window() || m.hwnd == second.window() || m.hwnd == filtered.window()) order.push_back(m.hwnd);
    DispatchMessage(&m);
  }
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[0], filtered.window());
  EXPECT_EQ(order[1], second.window());
  EXPECT_EQ(order[2], first.window());
  ASSERT_EQ(first.deliveries.size(), 1u);
  EXPECT_EQ(first.deliveries[0].u32(10), 11u);
  EXPECT_EQ(second.deliveries[0].u32(10), 22u);
  EXPECT_EQ(first.deliveries[0].u32(6), first.handle());
  // The window filter passes only its window's events.
  API_NotifyCloseAll();
  ASSERT_EQ(filtered.subscribe(12, id), 0);
  ASSERT_EQ(other.subscribe(12), 0);
  API_NotifyCloseAll();  // an event of the whole program
  AdviseSubscriber::pump();
  EXPECT_EQ(filtered.deliveries.size(), 1u);
  EXPECT_EQ(other.deliveries.size(), 1u);
  // A subscriber whose window is gone is dropped at the next event.
  DestroyWindow(second.window());
  ASSERT_EQ(API_NotifyChangePage(w, w->currentPage), 0);
  AdviseSubscriber::pump();
  EXPECT_EQ(second.unsubscribe(10), -9);
  EXPECT_EQ(first.deliveries.size(), 2u);
}

TEST_F(Notifications, PageChangeRecordAndText) {
  auto windows = openWindows(page());
  ASSERT_FALSE(windows.empty());
  DocwinData* w = windows[0];
  void* page = w->currentPage;
  ASSERT_NE(page, nullptr);
  AdviseSubscriber s;
  ASSERT_EQ(s.subscribe(10), 0);
  ASSERT_EQ(api_DdeAdviseLink(2514, 1), 0);  // a DDE link takes the text
  API_NotifyChangePage(w, page);
  AdviseSubscriber::pump();
  ASSERT_EQ(s.deliveries.size(), 1u);
  const auto& d = s.deliveries[0];
  EXPECT_EQ(d.record.size(), 552u);
  EXPECT_EQ(d.u16(0), 10);
  EXPECT_EQ(d.u32(2), OBJ_GetObjectID(w));
  EXPECT_EQ(d.u32(34), OBJ_GetObjectID(page));
  EXPECT_EQ(d.u16(38), TSL_GetPageNumber(page));
  EXPECT_EQ(d.u32(30), 0u);
  char text[128];
  api_GetAdviseData(2514, sizeof text, text);
  // No DDE server runs in this test: the item keeps no data.
  EXPECT_STREQ(text, "");
  // The windowless DDE link stays through the event and after the window's
  // subscriber left.
  ASSERT_EQ(s.unsubscribe(10), 0);
  EXPECT_EQ(API_NotifyRequired(2514), 1);
}

TEST_F(Notifications, QueriesAskNewestFirstAndStopAtANonzeroAnswer) {
  int32_t answer = 1;
  EXPECT_EQ(API_QueryTerminate(&answer), 0);
  EXPECT_EQ(answer, 1);  // no subscriber: the program may end
  AdviseSubscriber earlier, later;
  ASSERT_EQ(earlier.subscribe(101), 0);
  ASSERT_EQ(later.subscribe(101), 0);
  later.answerWith({0, 0, 0, 0}, 5);
  earlier.answerWith({7, 0, 0, 0}, 1);
  answer = 1;
  API_QueryTerminate(&answer);
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(later.deliveries.size(), 1u);
  EXPECT_TRUE(earlier.deliveries.empty());  // spared
  EXPECT_NE(later.deliveries[0].u32(30), 0u);  // the answer slot
  // A later subscriber answering zero lets the earlier be asked.
  later.answerWith({}, 0);
  answer = 1;
  API_QueryTerminate(&answer);
  EXPECT_EQ(answer, 7);
  EXPECT_EQ(earlier.deliveries.size(), 1u);
  EXPECT_TRUE(IsWindowEnabled(frame_));
}

TEST_F(Notifications, ResolveNameAnswersAreBoundedAndSlotsChecked) {
  AdviseSubscriber s;
  ASSERT_EQ(s.subscribe(102), 0);
  char path[516] = "unchanged";
  s.answerWith(std::vector<unsigned char>(300, 'a'), 1);
  EXPECT_EQ(API_QueryResolveName(12, nullptr, "name", path), 0);
  EXPECT_STREQ(path, "unchanged");
  s.answerWith({'/', 'x', 0}, 1);
  EXPECT_EQ(API_QueryResolveName(12, nullptr, "name", path), 0);
  EXPECT_STREQ(path, "/x");
  ASSERT_EQ(s.deliveries.size(), 2u);
  EXPECT_EQ(s.deliveries[1].u16(34), 12);
  EXPECT_STREQ(reinterpret_cast<const char*>(s.deliveries[1].record.data() + 36), "name");
  // A data object not asked about answers -8, and so does one a client
  // made up with a slot number in it.
  std::vector<unsigned char> fake(552, 0);
  fake[30] = 1;
  void* object = api_CreateDataObject(0, 0, static_cast<uint16_t>(fake.size()), fake.data());
  std::vector<unsigned char> b(55, 0);
  AdviseSubscriber::put16(b, 0, 55);
  AdviseSubscriber::put32(b, 45, OBJ_GetObjectID(object));
  AdviseSubscriber::put16(b, 49, 4);
  EXPECT_EQ(AdviseSubscriber::call("SetAdviseResult", b), -8);
  api_DestroyDataObject(OBJ_GetObjectID(object));
  // Without subscribers: -1.
  ASSERT_EQ(s.unsubscribe(102), 0);
  EXPECT_EQ(API_QueryResolveName(12, nullptr, "name", path), -1);
}

TEST_F(Notifications, WhileShuttingDownEventsWaitLikeQueries) {
  auto windows = openWindows(page());
  ASSERT_FALSE(windows.empty());
  AdviseSubscriber s;
  ASSERT_EQ(s.subscribe(10), 0);
  API_ShuttingDown(1);
  API_NotifyChangePage(windows[0], windows[0]->currentPage);
  // The query was answered inside the call.
  ASSERT_EQ(s.deliveries.size(), 1u);
  EXPECT_EQ(s.deliveries[0].message, RegisterWindowMessage("TA_API:Query"));
  API_ShuttingDown(0);
  API_NotifyChangePage(windows[0], windows[0]->currentPage);
  EXPECT_EQ(s.deliveries.size(), 1u);  // posted, not yet taken
  AdviseSubscriber::pump();
  EXPECT_EQ(s.deliveries.size(), 2u);
}

TEST_F(Notifications, ASubscriberGoneWhileAskedEndsTheWait) {
  AdviseSubscriber s;
  ASSERT_EQ(s.subscribe(100), 0);
  // An unrelated answer does not end the wait; the window's end does.
  PostMessage(frame_, RegisterWindowMessage("TA_API:QueryResult"), 0, 1);
  // The subscriber's own procedure would answer: take its window away
  // before it sees the query.
  SetWindowLongPtr(s.window(), GWLP_USERDATA, 0);
  g_killTarget = s.window();
  SetTimer(nullptr, 0, 50, killTarget);
  int32_t allowed = 1;
  API_QueryCloseDocwin(nullptr, &allowed);
  EXPECT_EQ(allowed, 1);
  EXPECT_FALSE(IsWindow(s.window()));
}

TEST_F(Notifications, DdeAdviseLinksShareOneSubscription) {
  EXPECT_EQ(API_NotifyRequired(2514), 0);
  ASSERT_EQ(api_DdeAdviseLink(2514, 1), 0);
  ASSERT_EQ(api_DdeAdviseLink(2514, 1), 0);
  EXPECT_EQ(API_NotifyRequired(2514), 1);
  ASSERT_EQ(api_DdeAdviseLink(2514, -1), 0);
  EXPECT_EQ(API_NotifyRequired(2514), 1);
  ASSERT_EQ(api_DdeAdviseLink(2514, -1), 0);
  EXPECT_EQ(API_NotifyRequired(2514), 0);
  EXPECT_EQ(api_AdviseKindOfCode(2517), 90);
  EXPECT_EQ(api_AdviseCodeOfKind(10), 2514u);
  EXPECT_EQ(api_AdviseKindOfCode(41), 0);
  EXPECT_EQ(API_DdePostAdvise(0, "", 1), 23);
}

TEST_F(Notifications, PokesAreEchoedAndNeedTheirGroups) {
  AdviseSubscriber s;
  ASSERT_EQ(s.subscribe(5), 0);
  EXPECT_EQ(api_Poke("NoSuchItem", "x"), 0);
  EXPECT_EQ(api_Poke("SetHotspotData", "(HWND:3) (HID:x) (DATA)text"), 0);  // no LYR
  EXPECT_EQ(api_Poke("SetHotspotDataX", "(LYR:1)(HWND:99999)( HID :x)(DATA)t"), 0);  // no such window
  EXPECT_EQ(api_Poke("DocWinDescOffset", "12"), 1);
  AdviseSubscriber::pump();
  ASSERT_EQ(s.deliveries.size(), 4u);
  EXPECT_EQ(s.deliveries[0].u16(34), 3);
  EXPECT_STREQ(reinterpret_cast<const char*>(s.deliveries[0].record.data() + 36), "Poke - NoSuchItem");
}

}  // namespace

namespace {

std::string requestText(const std::string& text, int32_t* code) {
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back('\0');
  char* result = nullptr;
  *code = api_ExecuteCommandString(API_MODE_REQUEST, buf.data(), &result);
  std::string answer = result != nullptr ? result : "";
  RMM_Free(result);
  return answer;
}

TEST_F(Notifications, AnAdviseItemsRequestAnswersItsLastText) {
  ASSERT_EQ(API_DDEInitDDEML(), 1);
  auto windows = openWindows(page());
  ASSERT_FALSE(windows.empty());
  DocwinData* w = windows[0];
  int32_t code = 1;
  EXPECT_EQ(requestText("NotifyTV -- ChangePage", &code), "");
  EXPECT_EQ(code, 0);
  ASSERT_EQ(api_DdeAdviseLink(2514, 1), 0);
  API_NotifyChangePage(w, w->currentPage);
  const std::string expected = "(HWND:" + std::to_string(OBJ_GetObjectID(w)) + ") (PAGENUM:1) (PAGEID:" +
                               std::to_string(OBJ_GetObjectID(w->currentPage)) + ")";
  EXPECT_EQ(requestText("NotifyTV -- ChangePage", &code), expected);
  EXPECT_EQ(requestText("[NotifyTVChangePage(1)]", &code), "");
  EXPECT_EQ(code, API_ERR_ARGUMENT_COUNT);
  // The termination request: an empty text of length 1.
  EXPECT_EQ(API_DdePostAdvise(2517, "", 1), 1);
  char text[8] = "x";
  api_GetAdviseData(2517, sizeof text, text);
  EXPECT_STREQ(text, "");
  API_DDEUninitDDEML();
}

TEST_F(Notifications, MenuInterceptsApprovalsAndOperations) {
  int32_t code = 1;
  requestText("[InterceptMenuAction(116,1)]", &code);
  EXPECT_EQ(code, -250);  // no kind-19 subscriber
  requestText("[InterceptOperation(2,1)]", &code);
  EXPECT_EQ(code, -1);
  requestText("[InterceptOperation(1,1)]", &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(API_OperationInterceptNotifyRequired(1), 1);
  EXPECT_EQ(API_OperationInterceptNotifyRequired(2), 0);
  AdviseSubscriber client;
  ASSERT_EQ(client.subscribe(19), 0);
  ASSERT_EQ(api_DdeAdviseLink(2515, 1), 0);
  // A client's intercept of Exit (1040) and the DDE clients' of Close (1047).
  auto b = AdviseSubscriber::block(0, 0, 0, 0);
  b.resize(53);
  AdviseSubscriber::put16(b, 0, 53);
  AdviseSubscriber::put16(b, 45, 116);
  AdviseSubscriber::put16(b, 47, 1);
  EXPECT_EQ(AdviseSubscriber::call("InterceptMenuAction", b), -4);  // a window is required
  AdviseSubscriber::put32(b, 49, client.handle());
  ASSERT_EQ(AdviseSubscriber::call("InterceptMenuAction", b), 0);
  requestText("[InterceptMenuAction(120,1)]", &code);
  ASSERT_EQ(code, 0);
  requestText("[InterceptMenuAction(116,2)]", &code);
  EXPECT_EQ(code, -4);
  EXPECT_EQ(API_MenuNotifyRequired(1040), 1);
  EXPECT_EQ(API_MenuNotifyRequired(1047), 1);
  // Intercepted: the client hears of it and the command does not run.
  EXPECT_EQ(API_HandleMenuIntercept(nullptr, 1040), 1);
  AdviseSubscriber::pump();
  ASSERT_EQ(client.deliveries.size(), 1u);
  EXPECT_EQ(client.deliveries[0].u16(34), 116);
  // Two approvals, two runs, then intercepted again.
  std::vector<unsigned char> approve(47, 0);
  AdviseSubscriber::put16(approve, 0, 47);
  AdviseSubscriber::put16(approve, 45, 116);
  ASSERT_EQ(AdviseSubscriber::call("ApproveMenuAction", approve), 0);
  ASSERT_EQ(AdviseSubscriber::call("ApproveMenuAction", approve), 0);
  EXPECT_EQ(API_HandleMenuIntercept(nullptr, 1040), 0);
  EXPECT_EQ(API_HandleMenuIntercept(nullptr, 1040), 0);
  EXPECT_EQ(API_HandleMenuIntercept(nullptr, 1040), 1);
  AdviseSubscriber::pump();
  // A reset clears the DDE clients' intercepts only.
  requestText("[ResetMenuIntercepts]", &code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(API_MenuNotifyRequired(1047), 0);
  EXPECT_EQ(API_MenuNotifyRequired(1040), 1);
  EXPECT_EQ(API_HandleMenuIntercept(nullptr, 5120), 0);
}

TEST_F(Notifications, DocumentDebugInfoWritesTwoLines) {
  auto windows = openWindows(page());
  ASSERT_FALSE(windows.empty());
  const std::string file = dir_ / "report.txt";
  const std::string id = std::to_string(OBJ_GetObjectID(windows[0]));
  int32_t code = 1;
  requestText("[DocumentDebugInfo(" + id + ",\"" + file + "\",0)]", &code);
  ASSERT_EQ(code, 0);
  EXPECT_EQ(tarvex::test::readFile(file), "<Document>\n</Document>\n");
  requestText("[DocumentDebugInfo(99999,\"" + file + "\",0)]", &code);
  EXPECT_EQ(code, API_ERR_NO_DOCWIN);
  requestText("[DocumentDebugInfo(" + id + ",\"" + dir_.path() + "/no/such/folder/r.txt\",0)]", &code);
  EXPECT_EQ(code, API_ERR_FILE_NAME);
}

}  // namespace

namespace {

TEST_F(Notifications, EventRecordsAndTexts) {
  ASSERT_EQ(API_DDEInitDDEML(), 1);
  AdviseSubscriber s;
  for (uint16_t kind : {4, 6, 11, 16, 18}) ASSERT_EQ(s.subscribe(kind), 0);
  for (uint32_t code : {2500u, 2501u, 2512u, 2509u, 2499u}) ASSERT_EQ(api_DdeAdviseLink(code, 1), 0);
  auto text = [](uint32_t code) {
    char t[512];
    api_GetAdviseData(code, sizeof t, t);
    return std::string(t);
  };
  const MplPoint at{12, -3};
  // An activation without id or data.
  ASSERT_EQ(API_NotifyHotspotActivated(nullptr, nullptr, &at, nullptr, nullptr, 0), 0);
  EXPECT_EQ(text(2500), "(HWND:0) (LYR:0) (XY:12 -3) (HID:HS??????????" ") (DATA)");
  // A placement needs its id; with one and data the data ends the text.
  EXPECT_EQ(API_NotifyHotspotPlaced(nullptr, nullptr, nullptr, nullptr, "x", 1), -1);
  ASSERT_EQ(API_NotifyHotspotPlaced(nullptr, nullptr, nullptr, "H1", "link.tif", 8), 0);
  EXPECT_EQ(text(2501), "(HWND:0) (LYR:0) (XY:0 0) (HID:H1) (DATA)link.tif");
  ASSERT_EQ(API_NotifyHotspotHighlighted(nullptr, nullptr, nullptr, "H1", nullptr, 0, 0), 0);
  EXPECT_EQ(text(2499), "(HWND:0) (LYR:0) (XY:0 0) (HID:H1) (OFF) (DATA)");
  ASSERT_EQ(API_NotifyMouseClick(nullptr, 1, 2, 300, -4), 0);
  EXPECT_EQ(text(2512), "(HWND:0) (BUTTON:1) (STATE:2) (XY:300 -4)");
  // Two points: area and perimeter are 0.
  ASSERT_EQ(API_NotifyRelativeMeasure(5.0, 3.0, 4.0, 99.0, 77.0, 2, 7), 0);
  EXPECT_EQ(text(2509), "(HWND:7) (DX:3.000) (DY:4.000) (LEN:5.000) (COUNT:2) (AREA:0) (PERIMETER:0)");
  AdviseSubscriber::pump();
  ASSERT_EQ(s.deliveries.size(), 5u);
  // Newest kinds' records: the activation's id and the data after it.
  const auto& activation = s.deliveries[0];
  EXPECT_EQ(activation.record.size(), 553u + 12u);
  EXPECT_STREQ(reinterpret_cast<const char*>(activation.record.data() + 40), "HS??????????");
  const auto& placed = s.deliveries[1];
  EXPECT_EQ(placed.record.size(), 553u + 2u + 8u);
  EXPECT_EQ(placed.u16(38), 8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(placed.record.data() + 43), 8), "link.tif");
  const auto& measure = s.deliveries[4];
  EXPECT_EQ(measure.u32(74), 2u);
  EXPECT_EQ(measure.u32(78), 7u);
  EXPECT_EQ(measure.u32(2), 7u);
  API_DDEUninitDDEML();
}

}  // namespace
