// Shared set-up of the main program's tests: the document fixture (a
// private Windows directory, fresh object and message state) under the
// virtual clock, the program's state reset, its window classes registered
// and, on request, its frame made as start-up makes it. Helpers pump the
// queue through the program's own loop and make G4 TIFF pages with tools.
#ifndef TARVEX_TEST_APP_FIXTURE_H
#define TARVEX_TEST_APP_FIXTURE_H

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../common/sane_config.h"
#include "../documents/doc_fixture.h"
#include "../viewlib/viewlib_fixture.h"
#include "tarvex00.h"
#include "tarvex01.h"
#include "tarvex03.h"
#include "tarvex15.h"
#include "tarvexmain.h"

namespace apptest {

// The steps start-up and shutdown reported, in order.
inline std::vector<std::string>& steps() {
  static std::vector<std::string> s;
  return s;
}
inline void record(const char* step) { steps().push_back(step); }

inline bool contains(const std::vector<std::string>& v, const std::string& s) {
  for (const auto& e : v)
    if (e == s) return true;
  return false;
}

// The document windows (class "Tarvex:ViewChild") below the window.
inline std::vector<HWND> viewWindows(HWND parent) {
  std::vector<HWND> out;
  if (parent == nullptr) return out;
  EnumChildWindows(
      parent,
      [](HWND h, LPARAM data) -> BOOL {
        char cls[64] = {};
        GetClassName(h, cls, sizeof cls);
        if (std::string(cls) == "Tarvex:ViewChild") reinterpret_cast<std::vector<HWND>*>(data)->push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

}  // namespace apptest

class AppTest : public DocTest {
 protected:
  void SetUp() override {
    // The preferences a previous test's frame recorded (its window state)
    // are not this test's: they are read again from this test's own file.
    cfg_ResetState();
    DocTest::SetUp();
    plat_UseVirtualClock(1, 5000, 1000000);
    // The program opens the scan services as it starts: SANE asks only its
    // "test" back end, never a scanner of the machine.
    tarvex::test::useSaneDevices();
    img_ResetState();
    api_ResetState();
    // The frame starts the DDE server, which takes part in the exchange
    // between processes: in a directory of this test's own, so that no
    // other process sees its service.
    plat_IpcSetDirectory((dir_.path() + "/ipc").c_str());
    apptest::steps().clear();
    img_SetTraceHook(apptest::record);
    instance_ = GetModuleHandle(nullptr);
  }
  void TearDown() override {
    HWND frame = img_GetFrame();
    if (frame != nullptr && IsWindow(frame)) DestroyWindow(frame);
    img_SetTraceHook(nullptr);
    img_ResetState();
    api_ResetState();
    plat_IpcStop();
    plat_IpcSetDirectory(nullptr);
    viw_ResetState();
    DocTest::TearDown();
  }

  // The frame as start-up makes it, shown; the command line is kept for
  // its first paint.
  HWND startFrame(const std::string& commandLine = "") {
    img_RegisterCallbacks();
    if (img_RegisterClasses(instance_) == 0) return nullptr;
    HWND frame = nullptr;
    void* accelerators = reinterpret_cast<void*>(1);
    if (img_CreateFrame(instance_, &frame, &accelerators, commandLine.c_str()) == 0) return nullptr;
    EXPECT_EQ(accelerators, nullptr);
    ShowWindow(frame, SW_SHOWNORMAL);
    return frame;
  }

  // A new page of one loaded, empty vector layer, shown in a new document
  // window object (both kept until tear-down); answers the window, or null.
  DocwinData* windowOfVectorOnlyPage() {
    void* page = own(DOC_CreateNewPage());
    void* layer = DOC_CreateNewLayer(3, 3);
    if (page == nullptr || layer == nullptr) return nullptr;
    static_cast<ElsData*>(layer)->loaded = 1;
    OBJ_InsertObject(page, page, layer);
    DocwinData* w = window();
    w->currentPage = page;
    return DOC_NewView(w, page) != nullptr ? w : nullptr;
  }

  // Takes and handles every queued message through the program's loop.
  static int pump() {
    MSG m{};
    int n = 0;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) return -1;
      img_ProcessMessage(&m);
      ++n;
    }
    return n;
  }

  // Waits (the virtual clock moves to the next timer) and pumps.
  static void nextTick() {
    WaitMessage();
    pump();
  }

  // A one-page G4 TIFF of a framed page with a diagonal, made by ImageMagick,
  // pnmtotiff and tiffcp, as name.tif in the case's folder (name.pbm and
  // name-1.tif, the steps, beside it). A size is made once in the test
  // program's process (ImageMagick's "-monochrome" takes seconds on a busy
  // machine) and copied into each case that asks for it.
  std::string makeG4Page(const std::string& name, int w, int h) {
    // Made again when gone: a case that points TMPDIR at a folder of its
    // own takes the pages made in it away at its end.
    static std::unique_ptr<tarvex::test::TempDir> pages;
    if (pages == nullptr || !std::filesystem::is_directory(pages->path()))
      pages = std::make_unique<tarvex::test::TempDir>("app-pages");
    const std::string made = *pages / (std::to_string(w) + "x" + std::to_string(h));
    if (!std::filesystem::exists(made + ".tif") && !drawG4Page(made, w, h)) {
      std::filesystem::remove(made + ".tif");
      return "";
    }
    for (const char* ext : {".pbm", "-1.tif", ".tif"}) {
      std::error_code ec;
      if (!std::filesystem::copy_file(made + ext, dir_ / (name + ext), std::filesystem::copy_options::overwrite_existing,
                                      ec)) {
        ADD_FAILURE() << "copy of " << made << ext << ": " << ec.message();
        return "";
      }
    }
    return dir_ / (name + ".tif");
  }
  // The page of makeG4Page made as the files made.pbm, made-1.tif and made.tif.
  static bool drawG4Page(const std::string& made, int w, int h) {
    const std::string pbm = made + ".pbm";
    const std::string single = made + "-1.tif";
    const std::string out = made + ".tif";
    const std::string frame = "rectangle 0,0 " + std::to_string(w - 1) + "," + std::to_string(h - 1);
    const std::string inner = "rectangle 2,2 " + std::to_string(w - 3) + "," + std::to_string(h - 3);
    const std::string line = "line 5,5 " + std::to_string(w - 6) + "," + std::to_string(h - 6);
    if (tarvex::test::runTool({"/usr/bin/convert", "-size", std::to_string(w) + "x" + std::to_string(h), "xc:white", "-fill",
                               "black", "-draw", frame, "-fill", "white", "-draw", inner, "-fill", "black", "-draw",
                               line, "-monochrome", pbm})
            .status != 0)
      return false;
    if (tarvex::test::runTool({"pnmtotiff", "-g4", pbm}, {.stdoutPath = single}).status != 0) return false;
    return tarvex::test::runTool({"tiffcp", "-c", "g4", single, out}).status == 0;
  }

  // Drops count one-page G4 files ("a" 64 x 40, then "b" 48 x 32) on the
  // frame and answers the document windows that then show; empty when a
  // file could not be made (the test first requires convert, pnmtotiff and
  // tiffcp).
  std::vector<HWND> dropG4Pages(HWND frame, int count) {
    const std::pair<const char*, std::pair<int, int>> pages[] = {{"a", {64, 40}}, {"b", {48, 32}}};
    std::vector<std::string> made;
    std::vector<const char*> files;
    for (int i = 0; i < count && i < 2; ++i) {
      made.push_back(makeG4Page(pages[i].first, pages[i].second.first, pages[i].second.second));
      if (made.back().empty()) return {};
    }
    for (const std::string& m : made) files.push_back(m.c_str());
    if (!plat_DriverDropFiles(frame, files.data(), static_cast<int>(files.size()), 5, 5)) return {};
    pump();
    return apptest::viewWindows(img_GetMdiClient());
  }

  // Marks the first layer of the page a document window shows as changed
  // by the user; false when the window shows no page.
  static bool markChanged(HWND view) {
    const auto* record = static_cast<const DocwinData*>(COM_GetDocWinObject(view));
    if (record == nullptr || record->currentPage == nullptr) return false;
    void* layer = OBJ_GetFirstChild(record->currentPage);
    if (layer == nullptr || OBJ_GetClass(layer) != OBJCLASS_LAYER) return false;
    ACL_SetState(&static_cast<ElsData*>(layer)->file, ACL_STATE_MODIFIED, 0);
    return true;
  }

  // A block of the environment layer's allocator holding the text.
  static char* block(const std::string& text) {
    auto* b = static_cast<char*>(RMM_AllocName(1, static_cast<uint32_t>(text.size() + 1), "test", __LINE__));
    if (b != nullptr) memcpy(b, text.c_str(), text.size() + 1);
    return b;
  }

  HINSTANCE instance_ = nullptr;
};

#endif
