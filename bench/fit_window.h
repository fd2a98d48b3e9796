// The scene of the editing tools' benchmarks: a document window whose
// client area is w x h, showing at fit a white bilevel page of that size
// (written by libtiff as G4 into a folder made from dirTemplate), with a new
// edit layer made the active one.
#pragma once

#ifdef TARVEX_HAVE_LIBTIFF

#include <stdlib.h>
#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "scratch.h"
#include "tarvex05.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex23.h"
#include "tarvexplat.h"

namespace bench_fitwin {

// Writes the page row by row from one shared blank row. Answers false when the file cannot be
// created or a scanline is refused.
inline bool writeWhitePage(const std::string& path, int w, int h) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (t == nullptr) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_XRESOLUTION, 200.0);
  TIFFSetField(t, TIFFTAG_YRESOLUTION, 200.0);
  TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  // The whole page is one strip, so G4 codes it as a single run of rows.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
  // One bit per pixel, rounded up to whole bytes: w = 1001 gives 126. Zero bits are white under
  // MINISWHITE.
  std::vector<uint8_t> row((w + 7) / 8, 0);
  bool ok = true;
  // The first failed row ends the loop, and the file is still closed below.
  for (int y = 0; y < h && ok; ++y) ok = TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0) >= 0;
  TIFFClose(t);
  return ok;
}

// Filled by openFitWindow, window first: when a later step fails, window may be set while layer is
// still null.
struct FitWindow {
  DocwinData* window = nullptr;
  void* layer = nullptr;
};

// False when any step fails.
inline bool openFitWindow(const char* folderName, int w, int h, FitWindow* out) {
  plat_UseVirtualClock(1, 5000, 1000000);
  DOC_InitializeViewRegistry();
  HEL_OpenHeaderLib();
  const std::string dir = bench_scratch::subfolder(folderName);
  if (dir.empty()) return false;
  const std::string path = dir + "/page.tif";
  if (!writeWhitePage(path, w, h)) return false;
  FileSpec spec{};
  FLR_SplitPath(path.c_str(), spec.directory, spec.name);
  StorageObject* storage = FLR_CreateFileStorage(&spec, 0, 0);
  void* root = storage != nullptr ? DOC_CreateDocumentObj(nullptr, nullptr, storage, 1) : nullptr;
  // Given up here whether or not the document was made, so both outcomes share one release.
  if (storage != nullptr) OBJ_DestroyObject(storage);
  if (root == nullptr) return false;
  HWND frame = plat_CreateWindow("BenchFrame", "Tarvex", DefWindowProc, nullptr, 0, 0, w + 200, h + 200);
  ShowWindow(frame, SW_SHOW);
  CLIENTCREATESTRUCT ccs{nullptr, 0xFF00};
  HWND client = CreateWindowEx(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE, 0, 0, w + 100, h + 100, frame, nullptr,
                               nullptr, &ccs);
  void* list = VIW_NewDocumentWindows(client, root, 1);
  if (list == nullptr || OBJ_ListGetCount(list) != 1) return false;
  // The pointer is taken out before the list is destroyed and is used from here on.
  out->window = static_cast<DocwinData*>(OBJ_ListGetObject(list, 0));
  OBJ_DestroyObject(list);
  HWND child = out->window->guiRef.window;
  RECT wr{}, cr{};
  GetWindowRect(child, &wr);
  GetClientRect(child, &cr);
  // MoveWindow takes the outer size, so the borders and caption are added to w and h: an outer
  // width of 300 around a client width of 290 adds 10.
  MoveWindow(child, 0, 0, w + (wr.right - wr.left) - cr.right, h + (wr.bottom - wr.top) - cr.bottom, TRUE);
  // Sent after the resize, so that the page is fitted to the final client area.
  SendMessage(child, WM_COMMAND, 1125, 0);  // fit
  plat_DriverRunUntilIdle();
  if (VIW_NewLayer(out->window, out->window->currentPage, 3) != 0) return false;
  // VIW_NewLayer answers only a status, so the layer is looked up as the page's last undeleted
  // child.
  out->layer = DOC_GetLastUndeletedChild(out->window->currentPage);
  DOC_SetViewProperty(out->window, out->window->currentPage, 18, reinterpret_cast<intptr_t>(out->layer));
  plat_DriverRunUntilIdle();
  return true;
}

}  // namespace bench_fitwin

#endif
