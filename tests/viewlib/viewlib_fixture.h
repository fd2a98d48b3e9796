// Shared set-up of the view library tests: the document tree fixture with a
// frame window and its MDI client on the headless screen under the virtual
// clock, the frame's drawing-time messages recorded, and helpers that open a
// document in windows, capture a window and compare pixels with ImageMagick.
#ifndef TARVEX_TEST_VIEWLIB_FIXTURE_H
#define TARVEX_TEST_VIEWLIB_FIXTURE_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "../documents/doc_fixture.h"
#include "tarvex06.h"
#include "tarvex07.h"
#include "tarvex23.h"

namespace viewtest {

// What the frame was told: wParam and lParam of each frame message.
struct FrameMessage {
  WPARAM code;
  LPARAM value;
};
inline std::vector<FrameMessage>& frameMessages() {
  static std::vector<FrameMessage> m;
  return m;
}

inline LRESULT frameProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == 2224) {
    frameMessages().push_back({wParam, lParam});
    return 0;
  }
  return DefWindowProc(w, message, wParam, lParam);
}

// A window's pixels as shown (0xRRGGBB, rows top down).
struct Capture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x] & 0xFFFFFF; }
  bool operator==(const Capture& o) const = default;
};

inline Capture capture(HWND window) {
  Capture c;
  RECT rc{};
  GetClientRect(window, &rc);
  c.width = rc.right - rc.left;
  c.height = rc.bottom - rc.top;
  c.pixels.assign(static_cast<size_t>(std::max(0, c.width * c.height)), 0);
  if (c.width > 0 && c.height > 0) plat_DriverCapturePixels(window, c.pixels.data(), c.width, c.height);
  return c;
}

// The smallest rectangle holding every black pixel: {x0, y0, x1, y1}, or
// x0 = -1 when there is none.
struct Box {
  int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
};
inline Box blackBox(const Capture& c) {
  Box b;
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x)
      if (c.at(x, y) == 0) {
        if (b.x0 < 0 || x < b.x0) b.x0 = x;
        if (b.y0 < 0 || y < b.y0) b.y0 = y;
        b.x1 = std::max(b.x1, x);
        b.y1 = std::max(b.y1, y);
      }
  return b;
}

// A part of a capture as a binary grey PGM file.
inline bool writePgm(const std::string& path, const Capture& c, const Box& b) {
  const int w = b.x1 - b.x0 + 1, h = b.y1 - b.y0 + 1;
  std::string bytes = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  for (int y = b.y0; y <= b.y1; ++y)
    for (int x = b.x0; x <= b.x1; ++x) {
      const uint32_t p = c.at(x, y);
      bytes.push_back(static_cast<char>((((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255)) / 3));
    }
  return tarvex::test::writeFile(path, bytes);
}

// 0 when ImageMagick's compare finds no differing pixel (AE 0), 1 when it
// finds some, -1 when it cannot compare.
inline long compareAE(const std::string& a, const std::string& b) {
  // compare prints the count on standard error and exits 0 for identical
  // images, 1 for differing ones, 2 on error.
  const auto r = tarvex::test::runTool({"compare", "-metric", "AE", a, b, "null:"});
  return r.status == 0 ? 0 : r.status == 1 ? 1 : -1;
}

}  // namespace viewtest

class ViewTest : public DocTest {
 protected:
  void SetUp() override {
    DocTest::SetUp();
    plat_UseVirtualClock(1, 5000, 1000000);
    viewtest::frameMessages().clear();
    frame_ = plat_CreateWindow("TestFrame", "Tarvex", viewtest::frameProc, nullptr, 0, 0, kFrameW, kFrameH);
    ASSERT_NE(frame_, nullptr);
    ShowWindow(frame_, SW_SHOW);
    CLIENTCREATESTRUCT ccs{nullptr, 0xFF00};
    client_ = CreateWindowEx(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, kClientW,
                             kClientH, frame_, nullptr, nullptr, &ccs);
    ASSERT_NE(client_, nullptr);
  }
  void TearDown() override {
    viw_ResetState();
    if (IsWindow(frame_)) DestroyWindow(frame_);
    DocTest::TearDown();
  }

  // The windows made for a node; the list is dropped.
  std::vector<DocwinData*> openWindows(void* node) {
    std::vector<DocwinData*> out;
    void* list = VIW_NewDocumentWindows(client_, node, 1);
    for (uint16_t i = 0; i < OBJ_ListGetCount(list); ++i)
      out.push_back(static_cast<DocwinData*>(OBJ_ListGetObject(list, i)));
    OBJ_DestroyObject(list);
    return out;
  }

  static HWND hwndOf(DocwinData* w) { return w->guiRef.window; }

  // Runs the queue (paints) until idle and captures the window.
  static viewtest::Capture shown(DocwinData* w) {
    plat_DriverRunUntilIdle();
    return viewtest::capture(hwndOf(w));
  }

  // An edit through the window: a new vector layer of the kind holding one
  // line put through the element engine. The layer, or null.
  static void* drawLine(DocwinData* w, int32_t kind = 3) {
    if (VIW_NewLayer(w, w->currentPage, kind) != 0) return nullptr;
    void* layer = DOC_GetLastUndeletedChild(w->currentPage);
    EdtDesc* desc = eel_GetEdtDesc(layer);
    if (desc == nullptr) return nullptr;
    LineElement e{};
    e.hdr.type = ELT_LINE;
    e.start = {0, 0};
    e.end = {100 * 4096, 50 * 4096};
    EGF_CalcLineMer(&e.hdr, nullptr);
    if (EEL_PutLine(desc->root, &e, nullptr) == nullptr) return nullptr;
    VIW_UpdateWindow(w, 0);
    return layer;
  }

  static PageViewData* pageView(DocwinData* w) {
    return static_cast<PageViewData*>(DOC_GetView(w, w->currentPage));
  }

  static constexpr int kFrameW = 700, kFrameH = 560, kClientW = 640, kClientH = 480;
  HWND frame_ = nullptr;
  HWND client_ = nullptr;
};

#endif
