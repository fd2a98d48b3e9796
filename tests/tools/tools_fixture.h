// Shared set-up of the editing tools tests: a document window of the view
// library on the headless screen showing one bilevel page made by
// ImageMagick, with a new edit layer as the page's active edit layer, and
// helpers that send the window its mouse, key and command messages.
#ifndef TARVEX_TEST_TOOLS_FIXTURE_H
#define TARVEX_TEST_TOOLS_FIXTURE_H

#include <string>
#include <vector>

#include "../viewlib/viewlib_fixture.h"
#include "tarvex00.h"
#include "tarvex03.h"
#include "tarvex06.h"
#include "tarvex_test.h"

class ToolTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    edt_ResetState();
    TARVEX_REQUIRE_TOOL("/usr/bin/convert");
    window_ = openPage("page");
    ASSERT_NE(window_, nullptr);
    layer_ = addEditLayer(window_);
    ASSERT_NE(layer_, nullptr);
    desc_ = eel_GetEdtDesc(layer_);
    ASSERT_NE(desc_, nullptr);
    plat_DriverRunUntilIdle();
  }
  void TearDown() override {
    edt_ResetState();
    ViewTest::TearDown();
  }

  // A white 240 x 160 page written as a G4 TIFF by ImageMagick, opened in
  // one window.
  DocwinData* openPage(const std::string& name) {
    const std::string path = dir_ / (name + ".tif");
    if (tarvex::test::runTool({"/usr/bin/convert", "-size", "240x160", "xc:white", "-monochrome", "-compress",
                               "Group4", path})
            .status != 0)
      return nullptr;
    const auto ws = openWindows(open(path));
    return ws.size() == 1 ? ws[0] : nullptr;
  }

  // A new edit layer of the window's page, made its active edit layer.
  static void* addEditLayer(DocwinData* w) {
    if (VIW_NewLayer(w, w->currentPage, 3) != 0) return nullptr;
    void* layer = DOC_GetLastUndeletedChild(w->currentPage);
    DOC_SetViewProperty(w, w->currentPage, 18, reinterpret_cast<intptr_t>(layer));
    return layer;
  }

  static ToolTemplate* tool(DocwinData* w) { return w->toolTemplate; }
  ToolTemplate* tool() { return window_->toolTemplate; }
  HWND hwnd() const { return window_->guiRef.window; }

  static LRESULT send(DocwinData* w, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessage(w->guiRef.window, message, wParam, lParam);
  }
  static int32_t proc(DocwinData* w, UINT message, WPARAM wParam, LPARAM lParam) {
    return EDT_Proc(&w->guiRef, message, wParam, lParam, 0);
  }
  static int32_t command(DocwinData* w, int32_t id) { return proc(w, WM_COMMAND, static_cast<WPARAM>(id), 0); }
  static LPARAM at(int x, int y) { return MAKELPARAM(x, y); }

  // A press at a, moves through the points, release at the last.
  static void drag(DocwinData* w, POINT a, const std::vector<POINT>& path) {
    proc(w, WM_LBUTTONDOWN, MK_LBUTTON, at(a.x, a.y));
    for (const POINT& p : path) proc(w, WM_MOUSEMOVE, MK_LBUTTON, at(p.x, p.y));
    const POINT e = path.empty() ? a : path.back();
    proc(w, WM_LBUTTONUP, 0, at(e.x, e.y));
  }

  // The window point of a work point of the layer's map, and back.
  POINT windowPointOfWork(int32_t x, int32_t y) const {
    const auto* map = reinterpret_cast<const MapRecord*>(DOC_GetViewProperty(window_, layer_, 24));
    MplPoint work{x, y}, disp{};
    MPL_PT_WORKtoDISP(&work, &disp, map);
    POINT p{};
    MPL_PT_DISPtoWIN(&disp, &p);
    return p;
  }
  const MapRecord* map() const { return reinterpret_cast<const MapRecord*>(DOC_GetViewProperty(window_, layer_, 24)); }
  DisplayBlock* display() const {
    return reinterpret_cast<DisplayBlock*>(DOC_GetViewProperty(window_, window_->currentPage, 35));
  }

  // The stored top-level elements of the edit layer, undeleted.
  std::vector<ElementRecord*> elements() const {
    std::vector<ElementRecord*> out;
    for (ElementRecord* e = desc_->root->firstChild; e != nullptr; e = e->next)
      if ((e->flags & ELF_DELETED) == 0) out.push_back(e);
    return out;
  }
  int undoCount() const {
    int n = 0;
    for (UndoItem* u = desc_->undoList; u != nullptr; u = u->next) ++n;
    return n;
  }
  uint32_t accessState() const {
    return reinterpret_cast<const FileRecord*>(TSL_GetProperty(layer_, 112))->accessState;
  }

  DocwinData* window_ = nullptr;
  void* layer_ = nullptr;
  EdtDesc* desc_ = nullptr;
};

#endif
