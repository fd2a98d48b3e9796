// Pages and layers maintained for clients, through both halves: the only
// page of a document is kept, a deleted page's window shows its neighbour,
// layers deleted by id, pages unloaded except the current one, and pages
// moved to the front, after another page or refused (position 0, a mode
// other than 0 and 1, a page put inside itself); random blocks to every
// handler of placing, extracting and maintaining.
#include <algorithm>
#include <random>

#include "command_fixture.h"
#include "tarvex05.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex_properties.h"

namespace {

class MaintenanceCommands : public CommandTest {
 protected:
  void openPages(int n) {
    const std::string file = makeDocument("pages.tif", n);
    ASSERT_FALSE(file.empty());
    w_ = open(file);
    ASSERT_NE(w_, nullptr);
    ASSERT_EQ(DOC_LoadAllData(w_->currentPage), 0);
  }
  // The pages of the window's document in order.
  std::vector<void*> pages() const {
    std::vector<void*> out;
    void* list = DOC_GetPages(OBJ_GetRoot(w_->currentPage));
    if (list == nullptr) return out;
    for (uint16_t i = 0; i < OBJ_ListGetCount(list); ++i) out.push_back(OBJ_ListGetObject(list, i));
    OBJ_DestroyObject(list);
    return out;
  }
  static std::vector<unsigned char> reorderBlock(uint32_t page, uint16_t position, uint16_t mode,
                                                 uint32_t parent = 0) {
    auto b = block(81);
    put32(b, 53, page);
    put32(b, 57, parent);
    put16(b, 61, position);
    put16(b, 63, mode);
    return b;
  }
  DocwinData* w_ = nullptr;
};

TEST_F(MaintenanceCommands, TheOnlyPageIsKept) {
  openPages(1);
  void* page = w_->currentPage;
  EXPECT_EQ(requestCode("[DeletePage(0)]"), -44);
  auto b = block(81);
  put32(b, 45, idOf(page));
  EXPECT_EQ(plain("DeleteTVObject", b), -44);
  EXPECT_EQ(w_->currentPage, page);
  EXPECT_EQ(pages().size(), 1u);
}

TEST_F(MaintenanceCommands, DeletingPagesAndLayers) {
  openPages(4);
  std::vector<void*> start = pages();
  ASSERT_EQ(start.size(), 4u);
  struct Case {
    std::string command;
    int32_t code;
    int removed;  // index among the starting pages, -1 none
  };
  const Case cases[] = {
      {"[DeletePage()]", -5, -1},
      {"[DeletePage(0,0,0)]", -5, -1},
      {"[DeletePage(424242)]", -102, -1},
      {"[DeletePage(0,999999)]", -44, -1},
      {"[DeletePage(0," + idText(start[1]) + ")]", 0, 1},
      // The current page: the window shows the next one.
      {"[DeletePage(0)]", 0, 0},
  };
  std::vector<void*> want = start;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(requestCode(c.command), c.code);
    if (c.removed >= 0) want.erase(std::find(want.begin(), want.end(), start[static_cast<size_t>(c.removed)]));
    EXPECT_EQ(pages(), want);
    plat_DriverRunUntilIdle();
  }
  EXPECT_EQ(w_->currentPage, start[2]);
  // Request blocks: a window, a document and an unknown id are no pages or
  // layers; a layer goes.
  auto b = block(81);
  for (uint32_t id : {idOf(w_), idOf(OBJ_GetRoot(w_->currentPage)), 424242u, 0u}) {
    SCOPED_TRACE(id);
    put32(b, 45, id);
    EXPECT_EQ(plain("DeleteTVObject", b), -8);
  }
  ASSERT_EQ(DOC_LoadAllData(w_->currentPage), 0);
  ASSERT_EQ(execute("[NewLayer(0,2)]"), 0);
  void* layer = DOC_GetLastUndeletedChild(w_->currentPage);
  ASSERT_NE(layer, nullptr);
  const uint32_t layerId = idOf(layer);
  put32(b, 45, layerId);
  EXPECT_EQ(plain("DeleteTVObject", b), 0);
  EXPECT_EQ(OBJ_GetObjectFromID(static_cast<ObjectId>(layerId)), nullptr);
  plat_DriverRunUntilIdle();
  // The last page deleted through the block: the window goes back.
  put32(b, 45, idOf(start[3]));
  EXPECT_EQ(plain("DeleteTVObject", b), 0);
  EXPECT_EQ(w_->currentPage, start[2]);
  put32(b, 45, idOf(start[2]));
  EXPECT_EQ(plain("DeleteTVObject", b), -44) << "the only page left";
  plat_DriverRunUntilIdle();
}

// The window's active edit layer and active raster layer deleted: the
// view lets them go, and the window repaints and is drawn on without them.
TEST_F(MaintenanceCommands, DeletingTheActiveLayers) {
  openPages(2);
  ASSERT_EQ(execute("[NewLayer(0,2)]"), 0);
  void* edit = DOC_GetLastUndeletedChild(w_->currentPage);
  ASSERT_NE(edit, nullptr);
  DOC_SetViewProperty(w_, w_->currentPage, 18, reinterpret_cast<intptr_t>(edit));
  void* raster = reinterpret_cast<void*>(DOC_GetViewProperty(w_, w_->currentPage, 19));
  ASSERT_NE(raster, nullptr);
  ASSERT_NE(raster, edit);
  EXPECT_EQ(requestCode("[DeleteLayer(0," + idText(edit) + ")]"), 0);
  EXPECT_EQ(DOC_GetViewProperty(w_, w_->currentPage, 18), 0);
  plat_DriverRunUntilIdle();
  auto b = block(81);
  put32(b, 45, idOf(raster));
  EXPECT_EQ(plain("DeleteTVObject", b), 0);
  EXPECT_EQ(DOC_GetViewProperty(w_, w_->currentPage, 19), 0);
  plat_DriverRunUntilIdle();
  InvalidateRect(w_->guiRef.window, nullptr, TRUE);
  UpdateWindow(w_->guiRef.window);
}

TEST_F(MaintenanceCommands, UnloadingPages) {
  openPages(3);
  const std::vector<void*> all = pages();
  for (void* p : all) ASSERT_EQ(DOC_LoadAllData(p), 0);
  auto firstLayer = [](void* page) { return static_cast<ElsData*>(OBJ_GetFirstChild(page)); };
  for (void* p : all) ASSERT_NE(firstLayer(p)->loaded, 0u);
  EXPECT_EQ(requestCode("[UnloadPage(0," + idText(all[0]) + ")]"), -1) << "the window shows it";
  EXPECT_EQ(requestCode("[UnloadPage(0,0)]"), -44);
  EXPECT_EQ(requestCode("[UnloadPage(0,999999)]"), -44);
  EXPECT_EQ(requestCode("[UnloadPage(424242," + idText(all[1]) + ")]"), -102);
  EXPECT_EQ(requestCode("[UnloadPage(0)]"), -5);
  EXPECT_EQ(requestCode("[UnloadPage(0," + idText(all[1]) + ")]"), 0);
  EXPECT_EQ(firstLayer(all[1])->loaded, 0u);
  EXPECT_EQ(requestCode("[UnloadPages(0)]"), 0);
  EXPECT_NE(firstLayer(all[0])->loaded, 0u) << "the current page stays loaded";
  EXPECT_EQ(firstLayer(all[1])->loaded, 0u);
  EXPECT_EQ(firstLayer(all[2])->loaded, 0u);
  EXPECT_EQ(requestCode("[UnloadPages(424242)]"), -102);
  // Request blocks.
  auto one = block(81);
  put32(one, 53, idOf(all[2]));
  EXPECT_EQ(plain("UnloadPage", one), 0);
  EXPECT_EQ(firstLayer(all[2])->loaded, 0u);
  put32(one, 53, idOf(all[0]));
  EXPECT_EQ(plain("UnloadPage", one), -1) << "the window shows it";
  put32(one, 53, idOf(w_));
  EXPECT_EQ(plain("UnloadPage", one), -44);
  auto every = block(81);
  put32(every, 49, 0);
  EXPECT_EQ(plain("UnloadPages", every), 0);
  put32(every, 49, 424242);
  EXPECT_EQ(plain("UnloadPages", every), -102);
  plat_DriverRunUntilIdle();
}

// A page loaded again after an unload unloads again, as often as asked.
TEST_F(MaintenanceCommands, UnloadingAPageLoadedAgain) {
  openPages(3);
  void* page = pages()[1];
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(DOC_LoadAllData(page), 0);
    auto* layer = static_cast<ElsData*>(OBJ_GetFirstChild(page));
    ASSERT_NE(layer->dataObject, nullptr);
    EXPECT_EQ(requestCode("[UnloadPage(0," + idText(page) + ")]"), 0);
    EXPECT_EQ(layer->loaded, 0u);
    EXPECT_EQ(layer->dataObject, nullptr);
    EXPECT_EQ(DOC_CountUndeletedChildren(page), 1);
  }
  plat_DriverRunUntilIdle();
}

// A page shown again after an unload (the window went to it and back, as
// a client turns pages) unloads again: showing it makes no change that
// would keep it loaded.
TEST_F(MaintenanceCommands, UnloadingAPageShownAgain) {
  openPages(3);
  void* page = pages()[1];
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(execute("[GotoPage(0,2)]"), 0);
    ASSERT_EQ(w_->currentPage, page);
    ASSERT_EQ(execute("[GotoPage(0,1)]"), 0);
    plat_DriverRunUntilIdle();
    auto* layer = static_cast<ElsData*>(OBJ_GetFirstChild(page));
    ASSERT_NE(layer->dataObject, nullptr);
    EXPECT_EQ(requestCode("[UnloadPage(0," + idText(page) + ")]"), 0);
    EXPECT_EQ(layer->loaded, 0u);
    EXPECT_EQ(layer->dataObject, nullptr);
  }
  plat_DriverRunUntilIdle();
}

TEST_F(MaintenanceCommands, ReorderingPages) {
  openPages(3);
  const std::vector<void*> p = pages();
  ASSERT_EQ(p.size(), 3u);
  void* a = p[0];
  void* b = p[1];
  void* c = p[2];
  struct Case {
    std::string command;
    int32_t code;
    std::vector<void*> order;
  };
  const Case cases[] = {
      {"[ReorderPage(0," + idText(c) + ",1,0,0)]", 0, {c, a, b}},
      {"[ReorderPage(0," + idText(b) + ",1,1,0)]", 0, {c, b, a}},
      {"[ReorderPage(0," + idText(a) + ",3,1,0)]", 0, {c, b, a}},  // after itself
      {"[ReorderPage(0," + idText(a) + ",0,0,0)]", -4, {c, b, a}},
      {"[ReorderPage(0," + idText(a) + ",1,2,0)]", -4, {c, b, a}},
      {"[ReorderPage(0," + idText(a) + ",9,0,0)]", -8, {c, b, a}},
      {"[ReorderPage(0,0,1,0,0)]", -44, {c, b, a}},
      {"[ReorderPage(0," + idText(w_) + ",1,0,0)]", -44, {c, b, a}},
      {"[ReorderPage(0," + idText(a) + ",1,0," + idText(a) + ")]", -8, {c, b, a}},
      {"[ReorderPage(0," + idText(a) + ",1,0," + idText(OBJ_GetFirstChild(a)) + ")]", -8, {c, b, a}},
      {"[ReorderPage(0," + idText(a) + ",1,0)]", -5, {c, b, a}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.command);
    EXPECT_EQ(requestCode(k.command), k.code);
    EXPECT_EQ(pages(), k.order);
  }
  auto front = reorderBlock(idOf(a), 1, 0);
  EXPECT_EQ(plain("ReorderPage", front), 0);
  EXPECT_EQ(pages(), (std::vector<void*>{a, c, b}));
  auto second = reorderBlock(idOf(b), 1, 1);
  EXPECT_EQ(plain("ReorderPage", second), 0);
  EXPECT_EQ(pages(), (std::vector<void*>{a, b, c}));
  auto zero = reorderBlock(idOf(b), 0, 1);
  EXPECT_EQ(plain("ReorderPage", zero), -4);
  auto root = reorderBlock(idOf(c), 1, 0, idOf(OBJ_GetRoot(a)));
  EXPECT_EQ(plain("ReorderPage", root), 0);
  EXPECT_EQ(pages(), (std::vector<void*>{c, a, b}));
  plat_DriverRunUntilIdle();
}

// Resizing needs a raster layer; it rasterises the page by two factors.
TEST_F(MaintenanceCommands, ResizingNeedsARasterLayer) {
  openPages(1);
  EXPECT_EQ(requestCode("[ResizePage(424242,1,1)]"), -102);
  // Without an active raster layer: -102.
  ASSERT_NE(DOC_GetViewProperty(w_, w_->currentPage, 19), 0);
  ASSERT_EQ(execute("[SetActiveLayer(0,1,0)]"), 0);
  ASSERT_EQ(DOC_GetViewProperty(w_, w_->currentPage, 19), 0);
  EXPECT_EQ(requestCode("[ResizePage(0,2,1)]"), -102);
  auto none = block(81);
  EXPECT_EQ(plain("ResizePage", none), -102);
  EXPECT_EQ(requestCode("[ResizePage(0,1)]"), -5);
  auto b = block(81);
  put32(b, 49, 424242);
  EXPECT_EQ(plain("ResizePage", b), -102);
  // A page of 120 x 80 pixels rasterised by a vertical factor and a ratio
  // of the horizontal to the vertical factor. With the interface switch
  // "replace current doc when merging" on, the result replaces the page's
  // raster in its own window, and the answer is that window.
  ASSERT_NE(CFG_UIconfigured(26), 0);
  struct Case {
    const char* factors;
    int32_t width, height;
  } const cases[] = {{"2,1", 240, 160}, {"1,2", 240, 80}, {"0.5,1", 60, 40}, {"1.5,0.5", 90, 120}};
  DocwinData* w = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.factors);
    w = open(makeDocument(std::string("resize") + c.factors + ".tif", 1));
    ASSERT_NE(w, nullptr);
    int32_t code = 1;
    const std::string answer = request("[ResizePage(" + idText(w) + "," + c.factors + ")]", &code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(answer, idText(w));
    void* layer = reinterpret_cast<void*>(DOC_GetViewProperty(w, w->currentPage, 19));
    ASSERT_NE(layer, nullptr);
    void* raster = static_cast<ElsData*>(layer)->dataObject;
    ASSERT_NE(raster, nullptr);
    // The merge rounds the page's edges to whole pixels of the result: a
    // side may come out one pixel longer or shorter.
    EXPECT_NEAR(RSL_GetWidth(raster), c.width, 1);
    EXPECT_NEAR(RSL_GetLength(raster), c.height, 1);
    plat_DriverRunUntilIdle();
  }
  // A second resize of the same page starts from the size the first left
  // (not from the page as it was opened).
  ASSERT_NE(w, nullptr);
  {
    const auto rasterShown = [&] {
      void* layer = tarvex::docViewGet<VPROP_RASTER_LAYER>(w, w->currentPage);
      return layer != nullptr ? static_cast<ElsData*>(layer)->dataObject : nullptr;
    };
    void* first = rasterShown();
    ASSERT_NE(first, nullptr);
    const int32_t width = RSL_GetWidth(first), length = RSL_GetLength(first);
    int32_t code = 1;
    request("[ResizePage(" + idText(w) + ",2,1)]", &code);
    ASSERT_EQ(code, 0);
    void* second = rasterShown();
    ASSERT_NE(second, nullptr);
    EXPECT_NEAR(RSL_GetWidth(second), 2 * width, 1);
    EXPECT_NEAR(RSL_GetLength(second), 2 * length, 1);
    plat_DriverRunUntilIdle();
  }
  // Factors of 0 or past 100 are refused.
  EXPECT_EQ(requestCode("[ResizePage(" + idText(w) + ",0,1)]"), -8);
  EXPECT_EQ(requestCode("[ResizePage(" + idText(w) + ",1,1000)]"), -8);
}

// Random blocks of every size up to 300 bytes, their id fields now and then
// naming the window, its pages and layers: every handler answers, nothing
// is read or written outside the block, files land only in the test's
// folder.
TEST_F(MaintenanceCommands, RandomBlocksToEveryHandler) {
  openPages(3);
  ASSERT_EQ(execute("[NewLayer(0,2)]"), 0);
  const char* handlers[] = {"PlaceHotspot",       "PlaceSymbol",        "PlaceText",  "SaveSymbol",
                            "SelectedSetCommand", "ExtractText",        "SetObjectAttribute",
                            "GetObjectAttribute", "DeleteTVObject",     "UnloadPage", "UnloadPages",
                            "ResizePage",         "ReorderPage"};
  std::mt19937 random(75);
  // Windows (0: the active one) named most often.
  std::vector<uint32_t> ids = {0, 0, 0, idOf(w_), idOf(w_)};
  for (void* p : pages()) {
    ids.push_back(idOf(p));
    for (void* c = OBJ_GetFirstChild(p); c != nullptr; c = OBJ_GetNextSibling(c)) ids.push_back(idOf(c));
  }
  const std::string folder = dir_ / "f";
  for (int round = 0; round < 300; ++round) {
    for (const char* name : handlers) {
      const size_t size = 2 + random() % 300;
      auto b = block(size);
      for (size_t i = 2; i < size; ++i) b[i] = static_cast<unsigned char>(random());
      // Mostly texts that end inside the block, now and then short ones.
      if (random() % 4 != 0) b.back() = 0;
      if (size > 80 && random() % 2 == 0) b[80 + random() % (size - 80)] = 0;
      for (size_t at : {45u, 49u, 53u, 57u})
        if (at + 4 <= size && random() % 2 == 0) put32(b, at, ids[random() % ids.size()]);
      // File names inside the test's folder.
      const size_t nameAt = strcmp(name, "ExtractText") == 0 ? 53 : strcmp(name, "SaveSymbol") == 0 ? 49 : 0;
      if (nameAt != 0 && nameAt + folder.size() + 2 <= size) {
        memcpy(b.data() + nameAt, folder.data(), folder.size());
        b[nameAt + folder.size()] = static_cast<unsigned char>('a' + random() % 4);
        b[nameAt + folder.size() + 1] = 0;
      } else if (nameAt != 0) {
        std::fill(b.begin() + static_cast<long>(std::min(nameAt, size)), b.end(), 0);
      }
      SCOPED_TRACE(name);
      const int32_t r = plain(name, b);
      EXPECT_LE(r, 255);
      EXPECT_GE(r, -160);
      EXPECT_EQ(get16(b, 0), size) << "the size word is kept";
    }
    if (w_->currentPage == nullptr || OBJ_GetObjectFromID(static_cast<ObjectId>(idOf(w_))) != w_) break;
    plat_DriverRunUntilIdle();
    // A new active vector layer when one was deleted.
    if (DOC_GetViewProperty(w_, w_->currentPage, 18) == 0) {
      int32_t code = 1;
      const std::string id = request("[NewLayer(0,2)]", &code);
      if (code == 0) execute("[SetActiveLayer(0," + id + ",1)]");
    }
  }
  for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
    const std::string n = e.path().filename().string();
    EXPECT_TRUE(n == "pages.tif" || n.rfind("page", 0) == 0 || n.rfind("f", 0) == 0) << n;
  }
}

}  // namespace
