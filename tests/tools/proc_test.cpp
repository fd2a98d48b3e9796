// The tool message procedure: events made from window messages, the main
// road of drawing a line with its bookkeeping and undo, the page reset,
// the click guard, commands without effect and a page without an edit
// layer.
#include "ole_container.h"
#include "tarvex16.h"
#include "tarvexplat/storage.h"
#include "tools_fixture.h"
#include "tarvex04.h"

namespace {

class ToolProc : public ToolTest {};

TEST(ToolEvents, MadeFromWindowMessages) {
  struct Case {
    UINT message;
    WPARAM wParam;
    int32_t code;
    int32_t key;
  };
  const Case cases[] = {
      {WM_LBUTTONDOWN, MK_LBUTTON, TEV_LEFT_DOWN, 0},
      {WM_RBUTTONDOWN, MK_RBUTTON, TEV_RIGHT_DOWN, 0},
      {WM_LBUTTONUP, 0, TEV_LEFT_UP, 0},
      {WM_RBUTTONUP, 0, TEV_RIGHT_UP, 0},
      {WM_LBUTTONDBLCLK, 0, TEV_DOUBLE_CLICK, 0},
      {WM_MOUSEMOVE, 0, TEV_MOVE, 0},
      {WM_MOUSEMOVE, MK_LBUTTON, TEV_LEFT_DRAG, 0},
      {WM_MOUSEMOVE, MK_RBUTTON, TEV_RIGHT_DRAG, 0},
      {WM_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON, TEV_RIGHT_DRAG, 0},
      {WM_KEYDOWN, VK_HOME, TEV_KEY, 1},
      {WM_KEYDOWN, VK_PRIOR, TEV_KEY, 2},
      {WM_KEYDOWN, VK_NEXT, TEV_KEY, 3},
      {WM_KEYDOWN, VK_END, TEV_KEY, 4},
      {WM_KEYDOWN, VK_ADD, TEV_KEY, 5},
      {WM_KEYDOWN, VK_BACK, TEV_KEY, 8},
      {WM_KEYDOWN, 'Q', TEV_KEY, 0},
      {WM_KEYDOWN, VK_ESCAPE, TEV_KEY, 0},
      {WM_CHAR, 27, TEV_KEY, 27},
      {WM_CHAR, 'a', TEV_KEY, 'a'},
      {WM_TIMER, 77, TEV_TIMER, 0},
      {WM_MDIACTIVATE, 0, TEV_ACTIVATE, 0},
      {WM_SETCURSOR, 0, TEV_SET_CURSOR, 0},
      {WM_NCMOUSEMOVE, 0, TEV_LEAVE_CLIENT, 0},
      {WM_SETFOCUS, 0, TEV_FOCUS, 0},
      {WM_MOUSEACTIVATE, 0, TEV_MOUSE_ACTIVATE, 0},
      {WM_PAINT, 0, TEV_OTHER, 0},
      {WM_COMMAND, 0x10004D3, 1235, 0},
  };
  for (const Case& c : cases) {
    ToolEvent e{};
    edt_MakeEvent(c.message, c.wParam, MAKELPARAM(-3, 7), &e);
    EXPECT_EQ(e.code, c.code) << c.message << " " << c.wParam;
    EXPECT_EQ(e.key, c.key) << c.message << " " << c.wParam;
    EXPECT_EQ(e.wParam, c.wParam);
    EXPECT_EQ(e.lParam, MAKELPARAM(-3, 7));
  }
  // The point comes from lParam's signed halves.
  ToolEvent e{};
  edt_MakeEvent(WM_MOUSEMOVE, 0, MAKELPARAM(-5, -32768), &e);
  EXPECT_EQ(e.point.x, -5);
  EXPECT_EQ(e.point.y, -32768);
  edt_MakeEvent(WM_MOUSEMOVE, 0, MAKELPARAM(32767, 12), &e);
  EXPECT_EQ(e.point.x, 32767);
  EXPECT_EQ(e.point.y, 12);
}

TEST_F(ToolProc, LineDragIsStoredWithUndoAndBooked) {
  ASSERT_EQ(command(window_, 1235), 0);
  EXPECT_EQ(tool()->toolCommand, 1235);
  EXPECT_EQ(tool()->sketch.hdr.type, ELT_LINE);
  EXPECT_EQ(tool()->cursorState, 8);
  const uint32_t before = accessState();
  auto title = [this] {
    char text[256] = {};
    GetWindowText(hwnd(), text, sizeof text);
    return std::string(text);
  };
  const std::string plainTitle = title();
  EXPECT_EQ(plainTitle.find(" *"), std::string::npos) << plainTitle;
  const POINT a = windowPointOfWork(20, 30), b = windowPointOfWork(120, 80);
  // Through the window procedure, as the view library hands them on.
  EXPECT_EQ(send(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(a.x, a.y)), 0);
  EXPECT_EQ(tool()->actionInProgress, 1);
  EXPECT_EQ(send(window_, WM_MOUSEMOVE, MK_LBUTTON, at((a.x + b.x) / 2, a.y)), 0);
  EXPECT_EQ(send(window_, WM_MOUSEMOVE, MK_LBUTTON, at(b.x, b.y)), 0);
  EXPECT_TRUE(elements().empty());
  EXPECT_EQ(send(window_, WM_LBUTTONUP, 0, at(b.x, b.y)), 0);
  EXPECT_EQ(tool()->actionInProgress, 0);

  const auto es = elements();
  ASSERT_EQ(es.size(), 1u);
  ASSERT_EQ(es[0]->type, ELT_LINE);
  const auto* line = reinterpret_cast<const LineElement*>(es[0]);
  EXPECT_NE(line->hdr.flags & ELF_NEW, 0u);
  EXPECT_EQ(line->hdr.flags & ELF_MODIFIED, 0u);
  EXPECT_EQ(line->start.x, 20 * 4096);
  EXPECT_EQ(line->start.y, 30 * 4096);
  EXPECT_EQ(line->end.x, 120 * 4096);
  EXPECT_EQ(line->end.y, 80 * 4096);
  ASSERT_EQ(undoCount(), 1);
  EXPECT_EQ(desc_->undoList->action, UNDO_CREATED);
  EXPECT_EQ(desc_->undoList->element, es[0]);
  EXPECT_EQ(desc_->dirty, 0);  // booked
  EXPECT_EQ(title(), plainTitle + " *");  // the title tells the change
  EXPECT_NE(accessState(), before);
  EXPECT_NE(ACL_IsState(reinterpret_cast<const FileRecord*>(TSL_GetProperty(layer_, 112)), 2, 0), 0u);
  // The component location is the root group's MER in page coordinates.
  Mer mer{};
  ASSERT_EQ(EEL_GetObjectMer(&desc_->root->hdr, &mer, map()), 0);
  const MplRect xw{mer.xmin, mer.xmax, mer.ymin, mer.ymax};
  MplRect work{}, page{};
  MPL_XWORKtoWORK(&xw, &work);
  MPL_WORKtoPAGE(&work, &page, map());
  const MplLocation& loc = map()->compLocation;
  EXPECT_EQ(loc.x, std::min(page.x0, page.x1));
  EXPECT_EQ(loc.y, std::min(page.y0, page.y1));
  EXPECT_EQ(loc.width, std::abs(page.x1 - page.x0) + 1);
  EXPECT_EQ(loc.height, std::abs(page.y1 - page.y0) + 1);

  // Undo removes the line, redo brings it back.
  EXPECT_EQ(command(window_, 1075), 0);
  EXPECT_TRUE(elements().empty());
  EXPECT_EQ(command(window_, 1076), 0);
  EXPECT_EQ(elements().size(), 1u);
}

TEST_F(ToolProc, EscapeMeasuringAndARefusedChangeLeaveAllAsItWas) {
  ASSERT_EQ(command(window_, 1235), 0);
  const uint32_t state = accessState();
  const POINT a = windowPointOfWork(20, 30), b = windowPointOfWork(60, 70);
  // Escape mid-drag.
  proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(a.x, a.y));
  proc(window_, WM_MOUSEMOVE, MK_LBUTTON, at(b.x, b.y));
  EXPECT_EQ(proc(window_, WM_CHAR, 27, 0), 1);
  EXPECT_EQ(tool()->actionInProgress, 0);
  proc(window_, WM_LBUTTONUP, 0, at(b.x, b.y));
  EXPECT_TRUE(elements().empty());
  EXPECT_EQ(undoCount(), 0);
  EXPECT_EQ(accessState(), state);
  {
    char text[256] = {};
    GetWindowText(hwnd(), text, sizeof text);
    EXPECT_EQ(std::string(text).find(" *"), std::string::npos) << text;
  }
  // Measuring mode: the line is drawn and measured, nothing is stored.
  tool()->measuring = 1;
  ASSERT_EQ(command(window_, 1235), 0);  // a toggle: off
  EXPECT_EQ(tool()->toolCommand, 0) << tool()->selectionCommand;
  ASSERT_EQ(command(window_, 1235), 0);
  EXPECT_EQ(tool()->toolCommand, 1235);
  drag(window_, a, {b});
  EXPECT_TRUE(elements().empty());
  EXPECT_EQ(accessState(), state);
  EXPECT_EQ(tool()->rows[0].label, 421);
  tool()->measuring = 0;
  // A change the element engine refuses (no root group to store in).
  ASSERT_EQ(tool()->toolCommand, 1235);
  GroupElement* root = desc_->root;
  desc_->root = nullptr;
  drag(window_, a, {b});
  desc_->root = root;
  EXPECT_TRUE(elements().empty());
  EXPECT_EQ(undoCount(), 0);
  EXPECT_EQ(accessState(), state);
}

TEST_F(ToolProc, PageResetMidLineStoresNothingAndRestoresTheLayersCursor) {
  ASSERT_EQ(command(window_, 1235), 0);
  ASSERT_EQ(desc_->cursorState, 8);
  const POINT a = windowPointOfWork(10, 10), b = windowPointOfWork(50, 40);
  proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(a.x, a.y));
  proc(window_, WM_MOUSEMOVE, MK_LBUTTON, at(b.x, b.y));
  tool()->cursorState = 20;  // as a wait cursor set meanwhile
  EXPECT_EQ(proc(window_, EDT_MSG_PAGE_RESET, 0, 0), 1);
  EXPECT_EQ(tool()->actionInProgress, 0);
  EXPECT_EQ(tool()->cursorState, 8);
  proc(window_, WM_LBUTTONUP, 0, at(b.x, b.y));
  EXPECT_TRUE(elements().empty());
}

TEST_F(ToolProc, ClickGuardEatsOnePressAndRelease) {
  ASSERT_EQ(command(window_, 1235), 0);
  const POINT a = windowPointOfWork(10, 10), b = windowPointOfWork(40, 40);
  tool()->clickGuard = 1;
  EXPECT_EQ(proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(a.x, a.y)), 1);
  EXPECT_EQ(tool()->actionInProgress, 0);
  EXPECT_EQ(tool()->clickGuard, 1);
  EXPECT_EQ(proc(window_, WM_LBUTTONUP, 0, at(a.x, a.y)), 1);
  EXPECT_EQ(tool()->clickGuard, 0);
  EXPECT_TRUE(elements().empty());
  drag(window_, a, {b});
  EXPECT_EQ(elements().size(), 1u);
}

TEST_F(ToolProc, CommandsWithoutEffectAnswerOne) {
  ASSERT_EQ(command(window_, 1235), 0);
  for (int32_t id : {1292, 1295, 1296, 1247, 1252, 1255, 1283, 1284, 4242}) {
    EXPECT_EQ(command(window_, id), 1) << id;
    EXPECT_EQ(tool()->toolCommand, 1235) << id;
  }
}

TEST_F(ToolProc, WithoutAnEditLayerOnlyTheOcrAreaAndRasterCopyDispatch) {
  DOC_SetViewProperty(window_, window_->currentPage, 18, 0);
  ASSERT_EQ(command(window_, 1045), 0);
  EXPECT_EQ(tool()->toolCommand, 1045);
  EXPECT_EQ(tool()->sketch.hdr.type, 128);
  ASSERT_EQ(command(window_, 1078), 0);
  EXPECT_EQ(tool()->toolCommand, 1078);
  EXPECT_EQ(tool()->cursorState, 6);
  // Every other tool command only reaches the layer pass: nothing changes.
  for (int32_t id : {1235, 1236, 1237, 1243, 1075, 1076}) {
    EXPECT_EQ(command(window_, id), 1) << id;
    EXPECT_EQ(tool()->toolCommand, 1078) << id;
  }
  // The raster copy tool ends on a right click when no action is going on.
  EXPECT_EQ(proc(window_, WM_RBUTTONDOWN, MK_RBUTTON, at(5, 5)), 1);
  EXPECT_EQ(tool()->toolCommand, 0);
}

// The window the stand-in frame hands out for a new embedded document.
HWND gEmbeddedWindow = nullptr;

TEST_F(ToolProc, LayerChangeAdvisesTheContainer) {
  // A stand-in frame answers the request for a new embedded window with
  // this test's document window.
  gEmbeddedWindow = hwnd();
  WNDCLASS c{};
  c.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_USER + 11) return reinterpret_cast<LRESULT>(gEmbeddedWindow);
    return DefWindowProc(w, m, wp, lp);
  };
  c.lpszClassName = "EmbeddingFrame";
  RegisterClass(&c);
  HWND frame = CreateWindow("EmbeddingFrame", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(frame, nullptr);
  char line[] = "";
  ASSERT_EQ(OLE_Initialize(nullptr, line, frame), 1);
  IPersistStorage* persist = nullptr;
  ASSERT_EQ(ole_CreateDocumentObject(&IID_IPersistStorage, reinterpret_cast<void**>(&persist)), S_OK);
  IStorage* storage = nullptr;
  ASSERT_EQ(plat_StgCreateInMemory(&storage), S_OK);
  ASSERT_EQ(persist->InitNew(storage), S_OK);
  EXPECT_EQ(OLE_IsEmbeddedObject(hwnd()), 1);
  IDataObject* data = nullptr;
  ASSERT_EQ(persist->QueryInterface(IID_IDataObject, reinterpret_cast<void**>(&data)), S_OK);
  oletest::Sink sink;
  FORMATETC any{CF_BITMAP, nullptr, DVASPECT_CONTENT, -1, TYMED_GDI};
  DWORD connection = 0;
  ASSERT_EQ(data->DAdvise(&any, 0, &sink, &connection), S_OK);
  EXPECT_NE(connection, 0u);

  ASSERT_EQ(command(window_, 1235), 0);
  drag(window_, windowPointOfWork(20, 30), {windowPointOfWork(120, 80)});
  ASSERT_EQ(elements().size(), 1u);
  EXPECT_EQ(sink.dataChanges, 1);

  EXPECT_EQ(data->DUnadvise(connection), S_OK);
  EXPECT_EQ(sink.refs, 0u);
  data->Release();
  persist->Release();
  storage->Release();
  EXPECT_EQ(OLE_IsEmbeddedObject(hwnd()), 0);
  OLE_Uninitialize();
  DestroyWindow(frame);
  gEmbeddedWindow = nullptr;
}

TEST_F(ToolProc, HostileMessagesAndWindows) {
  // A window reference without a registered window, or without tool state.
  GuiRef none{};
  EXPECT_EQ(EDT_Proc(&none, WM_LBUTTONDOWN, 0, 0, 0), 1);
  EXPECT_EQ(EDT_Proc(nullptr, WM_COMMAND, 1235, 0, 0), 1);
  EXPECT_EQ(EDT_SelectTool(nullptr, nullptr, 1235), 0);
  EXPECT_EQ(EDT_DeselectTool(&none, nullptr), -1);
  // A layer without an edit descriptor.
  ToolTemplate* t = tool();
  EdtDesc* desc = desc_;
  auto* l = static_cast<ElsData*>(layer_);
  void* data = l->dataObject;
  l->dataObject = nullptr;
  command(window_, 1235);
  drag(window_, windowPointOfWork(1, 1), {windowPointOfWork(9, 9)});
  l->dataObject = data;
  EXPECT_EQ(desc->root->firstChild, nullptr);
  // Commands in every tool state, and any message with odd parameters.
  uint32_t seed = 7;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int i = 0; i < 3000; ++i) {
    const UINT messages[] = {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE, WM_RBUTTONDOWN, WM_RBUTTONUP,
                             WM_KEYDOWN,     WM_CHAR,      WM_COMMAND,   WM_SETCURSOR,   WM_TIMER,
                             WM_LBUTTONDBLCLK, EDT_MSG_PAGE_RESET, WM_NCMOUSEMOVE, WM_SETFOCUS};
    const UINT m = messages[next() % std::size(messages)];
    WPARAM w = next() % 4;
    if (m == WM_COMMAND) w = 1030 + next() % 280;
    if (w == 1045 || w == 1046) w = 1047;  // no OCR files
    if (m == WM_CHAR || m == WM_KEYDOWN) w = next() % 2 == 0 ? 27 : next() % 256;
    const LPARAM p = static_cast<LPARAM>(next());
    EDT_Proc(&window_->guiRef, m, w, p, 0);
  }
  ASSERT_EQ(tool(), t);
  // Whatever was stored is a created element, and the undo items name
  // created elements (a tool change from selection mode empties the list).
  for (ElementRecord* e : elements()) {
    EXPECT_NE(e->flags & ELF_NEW, 0u);
    EXPECT_EQ(e->flags & ELF_MODIFIED, 0u);
  }
  for (UndoItem* u = desc_->undoList; u != nullptr; u = u->next) {
    EXPECT_EQ(u->action, UNDO_CREATED);
    EXPECT_NE(u->element, nullptr);
  }
  EXPECT_EQ(desc_->dirty, 0);
}

}  // namespace

namespace {

class ToolViewLibrary : public ToolTest {};

TEST_F(ToolViewLibrary, FrameCommandsReachTheToolsFirst) {
  EXPECT_EQ(VIW_ViewWndCommand(hwnd(), 1235, nullptr, 0), 1);
  EXPECT_EQ(tool()->toolCommand, 1235);
  drag(window_, windowPointOfWork(10, 10), {windowPointOfWork(30, 20)});
  ASSERT_EQ(elements().size(), 1u);
  EXPECT_EQ(VIW_ViewWndCommand(hwnd(), 1075, nullptr, 0), 1);
  EXPECT_TRUE(elements().empty());
}

TEST_F(ToolViewLibrary, AClickThatActivatesAnInactiveWindowDrawsNothing) {
  ASSERT_EQ(command(window_, 1235), 0);
  DocwinData* other = openPage("other");
  ASSERT_NE(other, nullptr);
  plat_DriverRunUntilIdle();
  ASSERT_NE(reinterpret_cast<HWND>(SendMessage(client_, WM_MDIGETACTIVE, 0, 0)), hwnd());
  const POINT a = windowPointOfWork(10, 10), b = windowPointOfWork(40, 30);
  // The click that activates the window: its press and release are eaten.
  send(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(a.x, a.y));
  EXPECT_EQ(reinterpret_cast<HWND>(SendMessage(client_, WM_MDIGETACTIVE, 0, 0)), hwnd());
  send(window_, WM_MOUSEMOVE, MK_LBUTTON, at(b.x, b.y));
  send(window_, WM_LBUTTONUP, 0, at(b.x, b.y));
  EXPECT_TRUE(elements().empty());
  EXPECT_EQ(tool()->clickGuard, 0);
  // The next drag draws.
  send(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(a.x, a.y));
  send(window_, WM_MOUSEMOVE, MK_LBUTTON, at(b.x, b.y));
  send(window_, WM_LBUTTONUP, 0, at(b.x, b.y));
  EXPECT_EQ(elements().size(), 1u);
}

}  // namespace

// The tool parameter dialog reads the window's tool state: the tool, its
// sketch element's type, and whether an action is in progress, during
// which the dialog refuses with its box.
TEST_F(ToolTest, TheParameterDialogReadsTheToolState) {
  int32_t inProgress = -1, type = -1, current = -1;
  EXPECT_EQ(edt_GetToolState(nullptr, &inProgress, &type, &current), -1);
  ASSERT_EQ(command(window_, 1235), 0);  // the line tool
  ASSERT_EQ(edt_GetToolState(window_, &inProgress, &type, &current), 0);
  EXPECT_EQ(inProgress, 0);
  EXPECT_EQ(current, 1235);
  EXPECT_EQ(type, static_cast<int32_t>(tool()->sketch.hdr.type));
  proc(window_, WM_LBUTTONDOWN, MK_LBUTTON, at(20, 20));
  proc(window_, WM_MOUSEMOVE, MK_LBUTTON, at(60, 40));
  ASSERT_EQ(edt_GetToolState(window_, &inProgress, &type, &current), 0);
  EXPECT_EQ(inProgress, 1);
  plat_ScriptMessageBox(IDOK);
  EXPECT_EQ(DLG_LayerToolparmsDialogBox(&window_->guiRef, layer_, 1252, nullptr), 0);
  EXPECT_EQ(plat_CheckScripts(), 0) << "the box that asks to complete the drawn item";
  proc(window_, WM_LBUTTONUP, 0, at(60, 40));
}
