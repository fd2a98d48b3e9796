// The frame and document windows for clients: activation, shown and
// active layers, arrangement, moving, showing and dialogs, through both
// halves.
#include "command_fixture.h"
#include "tarvex05.h"
#include "tarvex23.h"
#include "tarvexplat/controls.h"

namespace {

// Compares what the window commands answer with what the window system and the view report
// afterwards. openOne makes and opens a document, whose window is then reached by its id or as id
// 0. Text commands go through request and requestCode, blocks through plain, and several tests set
// a state in one form and read it in the other, so both must work on the same state. Checks follow
// from the state left by the lines before them and cannot be reordered freely.
class WindowCommands : public CommandTest {
 protected:
  DocwinData* openOne(const std::string& name, int pages = 1) {
    // An empty name means that the document was not made; it becomes nullptr, so callers need to
    // check one result only.
    const std::string file = makeDocument(name, pages);
    return file.empty() ? nullptr : open(file);
  }
  static RECT placeIn(HWND window, HWND parent) {
    RECT r{};
    GetWindowRect(window, &r);
    // GetWindowRect answers in screen coordinates, but a child is placed in its parent's client
    // area. Only the top left corner is converted and the size added back, so a 100 by 150 window
    // at 10,20 gives 10,20,110,170.
    POINT p{r.left, r.top};
    ScreenToClient(parent, &p);
    return RECT{p.x, p.y, p.x + (r.right - r.left), p.y + (r.bottom - r.top)};
  }
};

TEST_F(WindowCommands, ActivationAndItsStep) {
  DocwinData* a = openOne("a.tif");
  DocwinData* b = openOne("b.tif");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  int32_t code = 1;
  const std::string active = request("[GetDocWin]", &code);
  // Id 0 stands for the active window, so this activates nothing new and answers the id read just
  // before.
  EXPECT_EQ(request("[SetDocWin(0,0)]", &code), active);
  EXPECT_EQ(request("[SetDocWin(" + idText(a) + ",0)]", &code), idText(a));
  EXPECT_EQ(request("[GetDocWin]", &code), idText(a));
  // The bad step 2 must be refused before b is activated, which the next line proves.
  EXPECT_EQ(requestCode("[SetDocWin(" + idText(b) + ",2)]"), -4);
  EXPECT_EQ(request("[GetDocWin]", &code), idText(a)) << "nothing changed";
  EXPECT_EQ(requestCode("[SetDocWin(424242,0)]"), -102);
  auto blk = block(64);
  put32(blk, 45, idOf(b));
  EXPECT_EQ(plain("SetActiveDocumentWindow", blk), 0);
  EXPECT_EQ(request("[GetDocWin]", &code), idText(b));
  // Step 1: the answer is the window activated, the step posted after it.
  EXPECT_EQ(request("[SetDocWin(" + idText(a) + ",1)]", &code), idText(a));
  EXPECT_EQ(requestCode("[SetFocus]"), 0);
  EXPECT_EQ(requestCode("[ActivateFrame(1)]"), -5);
}

TEST_F(WindowCommands, ShownAndActiveLayers) {
  DocwinData* w = openOne("layers.tif");
  ASSERT_NE(w, nullptr);
  int32_t code = 1;
  EXPECT_EQ(execute("[GetDisplayLayer(0,1)]"), -4);
  const std::string shown = request("[GetDisplayLayer(0,1)]", &code);
  EXPECT_EQ(code, 0);
  // A third argument is accepted and does not change the answer.
  EXPECT_EQ(request("[GetDisplayLayer(0,1,77)]", &code), shown);
  EXPECT_EQ(requestCode("[SetDisplayLayer(0,1,0)]"), 0);
  EXPECT_EQ(request("[GetDisplayLayer(0,1)]", &code), "0");
  auto b = block(64);
  put32(b, 45, 0);
  put32(b, 49, 1);
  put16(b, 53, 1);
  // The text command hid the layer and this block shows it again: layer number at 49, flag at 53.
  // The getter then answers in 16 bits at 45, over the window id.
  EXPECT_EQ(plain("SetDisplayLayer", b), 0);
  auto g = block(64);
  put32(g, 49, 1);
  EXPECT_EQ(plain("GetDisplayLayer", g), 0);
  EXPECT_EQ(get16(g, 45), 1);
  request("[GetDisplayLayer(0,99)]", &code);
  EXPECT_EQ(code, -8);

  // No active layers: 0 and 0 both ways.
  void* page = w->currentPage;
  // View properties 18 and 19 hold the active layers. Both are cleared by hand, since a view just
  // opened may already have one.
  DOC_SetViewProperty(w, page, 18, 0);
  DOC_SetViewProperty(w, page, 19, 0);
  EXPECT_EQ(request("[GetActiveLayer(0)]", &code), "0,0");
  EXPECT_EQ(execute("[GetActiveLayer(0)]"), -4);
  auto a = block(64);
  put32(a, 45, 0);
  put32(a, 49, 0);
  EXPECT_EQ(plain("GetActiveLayer", a), 0);
  EXPECT_EQ(get32(a, 45), 0u);
  EXPECT_EQ(get32(a, 49), 0u);

  // The raster layer goes into the raster slot only.
  void* raster = OBJ_GetFirstChild(page);
  // The answers below expect the id in the first place, which holds only for a raster layer, here
  // kind 1.
  ASSERT_EQ(static_cast<ElsData*>(raster)->kind, 1u);
  EXPECT_EQ(requestCode("[SetActiveLayer(0,1,1)]"), 0);
  EXPECT_EQ(request("[GetActiveLayer(0)]", &code), idText(raster) + ",0");
  EXPECT_EQ(requestCode("[SetActiveLayer(0,1,0)]"), 0);
  EXPECT_EQ(request("[GetActiveLayer(0)]", &code), "0,0");
  // A layer in no slot cannot be deactivated; it stays shown.
  EXPECT_EQ(requestCode("[SetActiveLayer(0,1,0)]"), -8);
  EXPECT_EQ(request("[GetDisplayLayer(0,1)]", &code), "1");
}

TEST_F(WindowCommands, ArrangeMoveAndShow) {
  DocwinData* w = openOne("move.tif");
  ASSERT_NE(w, nullptr);
  HWND window = w->guiRef.window;
  EXPECT_EQ(requestCode("[ArrangeDocwins(3)]"), -4);
  EXPECT_EQ(requestCode("[ArrangeDocwins(1)]"), 0);
  auto arr = block(64);
  put16(arr, 53, 3);
  EXPECT_EQ(plain("ArrangeDocumentWindows", arr), -4);

  // Width 99 is refused; a maximised window is restored before it moves.
  auto mv = block(64);
  put32(mv, 45, idOf(w));
  put16(mv, 55, 10);
  put16(mv, 57, 20);
  put16(mv, 59, 99);
  put16(mv, 61, 150);
  EXPECT_EQ(plain("MoveDocumentWindow", mv), -4);
  // Maximised and checked first, so that IsZoomed being false after the move shows that the
  // command restored the window.
  SendMessage(client_, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(window), 0);
  ASSERT_TRUE(IsZoomed(window));
  // The refused block is used again with one field changed, so 100 is accepted where 99 was not.
  // Left, top, width and height are 16-bit fields at 55, 57, 59 and 61.
  put16(mv, 59, 100);
  EXPECT_EQ(plain("MoveDocumentWindow", mv), 0);
  EXPECT_FALSE(IsZoomed(window));
  const RECT at = placeIn(window, client_);
  EXPECT_EQ(at.left, 10);
  EXPECT_EQ(at.top, 20);
  EXPECT_EQ(at.right - at.left, 100);
  EXPECT_EQ(at.bottom - at.top, 150);
  EXPECT_EQ(requestCode("[MoveTVWindow(0,0,99,300)]"), -4);
  EXPECT_EQ(requestCode("[MoveTVWindow(5,6,400,300)]"), 0);
  RECT frame{};
  GetWindowRect(frame_, &frame);
  EXPECT_EQ(frame.right - frame.left, 400);
  EXPECT_EQ(frame.bottom - frame.top, 300);

  // Show codes: 10 on a window that is not minimised does nothing.
  EXPECT_EQ(requestCode("[ShowDocwin(0,11)]"), -4);
  EXPECT_EQ(requestCode("[ShowDocwin(0,10)]"), 0);
  EXPECT_FALSE(IsIconic(window));
  EXPECT_EQ(requestCode("[IconizeDocwin(0,3)]"), -4);
  EXPECT_EQ(requestCode("[ShowDocwin(424242,1)]"), -102);
}

TEST_F(WindowCommands, DialogNumbers) {
  DocwinData* w = openOne("dialog.tif");
  ASSERT_NE(w, nullptr);
  // With no active edit layer, dialogs 2 and 5 are expected to answer -160 instead of opening.
  DOC_SetViewProperty(w, w->currentPage, 18, 0);
  EXPECT_EQ(requestCode("[ShowDialog(0,13)]"), -4);
  EXPECT_EQ(requestCode("[ShowDialog(0,0)]"), -4);
  EXPECT_EQ(requestCode("[ShowDialog(0,2)]"), -160);
  auto b = block(64);
  put16(b, 49, 5);
  EXPECT_EQ(plain("ShowDialog", b), -160);
  EXPECT_EQ(requestCode("[ShowDialog(424242,2)]"), -102);

  // 6 and 7 open the options dialog, 1 and 8 the view options; each
  // command returns when its dialog is closed.
  static int shown = 0;
  // The lambda captures nothing because it has to become a plain function pointer, so its count is
  // kept in a static variable. The cancel is posted, not sent, so the dialog handles it after this
  // step has returned.
  const PLAT_DIALOGSTEP cancel = [](HWND dialog, void*) {
    ++shown;
    PostMessage(dialog, WM_COMMAND, IDCANCEL, 0);
  };
  const struct {
    int number;
    const char* dialog;
  } kShown[] = {{6, "SYSTEMPREFS"}, {7, "SYSTEMPREFS"}, {1, "ViewPrefs"}, {8, "ViewPrefs"}};
  for (const auto& c : kShown) {
    // The static count outlives each round and has to start again from 0.
    shown = 0;
    // The step must be set up before the command, which does not return while its dialog is open.
    plat_ScriptDialogSteps(c.dialog, &cancel, 1, nullptr);
    EXPECT_EQ(requestCode("[ShowDialog(0," + std::to_string(c.number) + ")]"), 0) << c.number;
    EXPECT_EQ(shown, 1) << c.number;
  }
}

}  // namespace
