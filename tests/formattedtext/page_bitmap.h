// A 32-bit bitmap that formatted-text sheets are drawn into through a
// vector layer's view at 200 dots per inch (a twip is 200/1440 pixel, work
// unit 0 at pixel 0), and the sheets of an RTF text laid out for it.
#ifndef TARVEX_TESTS_FORMATTEDTEXT_PAGE_BITMAP_H
#define TARVEX_TESTS_FORMATTEDTEXT_PAGE_BITMAP_H

#include <gtest/gtest.h>

#include <string>

#include "etx_tokens.h"
#include "pixel_map.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex14.h"
#include "tarvex_test.h"
#include "tarvexplat.h"
#include "reset_all.h"

namespace tarvex::test {

class PageBitmap : public tarvex::test::ProcessTest {
 protected:
  // The bitmap's size in pixels.
  virtual int width() const { return 600; }
  virtual int height() const { return 500; }

  void SetUp() override {
    msg_ResetState();
    obj_ResetAll();
    DOC_InitializeViewRegistry();
    doc_ResetCounters();
    const int w = width(), h = height();
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    bitmap_ = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    old_ = SelectObject(dc_, bitmap_);
    clear();
    map_ = MPL_AllocMap();
    setPixelMap(map_, w, h, 40000);
    layer_ = DOC_CreateNewLayer(8, 3);
    ASSERT_NE(layer_, nullptr);
    TSL_SetViewProperty(nullptr, layer_, 37, reinterpret_cast<intptr_t>(map_));
    QEL_InitDSP(&display_);
    display_.dspClipRect = MplRect{0, w - 1, 0, h - 1};
  }
  void TearDown() override {
    if (layer_ != nullptr) OBJ_DestroyObject(layer_);
    DOC_DestroyViewRegistry();
    MPL_FreeMap(map_);
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
    obj_ResetAll();
    msg_ResetState();
  }
  void clear() {
    RECT r{0, 0, width(), height()};
    FillRect(dc_, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  // The pixel at (x, y), 0x00RRGGBB.
  uint32_t pixel(int x, int y) const {
    int w = 0, h = 0;
    const uint32_t* p = plat_DcPixels(dc_, &w, &h);
    if (p == nullptr || x < 0 || y < 0 || x >= w || y >= h) return 0xFFFFFF;
    return p[size_t(y) * size_t(w) + size_t(x)] & 0xFFFFFF;
  }
  // Lays the RTF text out at this bitmap's resolution and draws its sheet
  // `sheet` at the origin: 0, or -1 when there is no such sheet.
  int32_t drawSheet(const std::string& rtf, uint16_t sheet = 0, const char* name = "page.rtf") {
    TokenSource* s = ETX_SrcCreate(map_);
    if (s == nullptr) return -1;
    const Toks t = rtfTokens(rtf);
    ETX_SrcAppendTokens(s, t.v.data(), static_cast<int32_t>(t.v.size()));
    ETX_SrcAppendTokens(s, nullptr, 0);
    FileRecord r{};
    std::snprintf(r.directory, sizeof r.directory, "%s", "/tmp/PageBitmap");
    std::snprintf(r.fileName, sizeof r.fileName, "%s", name);
    r.pageIndex = 0;
    ElementRecord* first = ETX_FtxtCreateEGF(&r, s);
    if (first == nullptr) {
      ETX_SrcDestroy(s);
      return -1;
    }
    ElementRecord* e = first;
    if (sheet != 0) {
      r.pageIndex = sheet;
      e = ETX_FtxtCreateEGF(&r, nullptr);
    }
    int32_t status = -1;
    if (e != nullptr) {
      const FtxtPlacement at{0, 0, 1.0f, 1.0f, 0};
      status = ETX_ObjRender(reinterpret_cast<FormattedTextElement*>(e)->textObject, nullptr, layer_, dc_, &display_,
                             &at);
      if (e != first) EEL_DestroyObject(e);
    }
    EEL_DestroyObject(first);  // the last page releases the layout and the source
    return status;
  }

  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  MapRecord* map_ = nullptr;
  void* layer_ = nullptr;
  DisplayBlock display_{};
};

}  // namespace tarvex::test

#endif
