/* The OLE clipboard of the process: a data object put there by a program
 * (OleSetClipboard) stands for the clipboard's contents until another
 * takes the clipboard or it is flushed. Setting it empties the process
 * clipboard and copies there what the object offers in global memory, and
 * its bitmap as a device-independent one, so that readers of the plain
 * clipboard (and other programs on a display) see those formats; flushing
 * keeps those copies and lets the object go. */
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "../internal/platinternal.h"
#include "tarvexplat/ole.h"

namespace {

struct OleClipboard {
  std::recursive_mutex lock;
  IDataObject* data = nullptr;
  DWORD sequence = 0;  // the clipboard's sequence number when it was set
};

OleClipboard& board() {
  static OleClipboard& b = *new OleClipboard;  // lives as long as the process
  return b;
}

// A copy of a global block (the clipboard owns what it is given).
HGLOBAL copyOf(HGLOBAL block) {
  const size_t n = GlobalSize(block);
  const void* from = GlobalLock(block);
  if (!from) return nullptr;
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, n);
  void* to = copy ? GlobalLock(copy) : nullptr;
  if (to) {
    memcpy(to, from, n);
    GlobalUnlock(copy);
  } else if (copy) {
    GlobalFree(copy);
    copy = nullptr;
  }
  GlobalUnlock(block);
  return copy;
}

// A bitmap as a device-independent bitmap of 24 bits, bottom-up: its
// header written field by field (little-endian), then the rows.
HGLOBAL dibOf(HGDIOBJ bitmap) {
  BITMAP bm{};
  if (!GetObject(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return nullptr;
  const size_t stride = (size_t(bm.bmWidth) * 3 + 3) & ~size_t(3);
  const size_t bytes = stride * size_t(bm.bmHeight);
  BITMAPINFO info{};
  info.bmiHeader.biSize = 40;
  info.bmiHeader.biWidth = bm.bmWidth;
  info.bmiHeader.biHeight = bm.bmHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = BI_RGB;
  std::vector<unsigned char> bits(bytes);
  HDC dc = GetDC(nullptr);
  const int lines = GetDIBits(dc, static_cast<HBITMAP>(bitmap), 0, UINT(bm.bmHeight), bits.data(), &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  if (lines != bm.bmHeight) return nullptr;
  std::vector<unsigned char> out;
  auto u16 = [&](uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
  };
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  u32(40);
  u32(uint32_t(bm.bmWidth));
  u32(uint32_t(bm.bmHeight));
  u16(1);
  u16(24);
  u32(BI_RGB);
  u32(uint32_t(bytes));
  u32(0);
  u32(0);
  u32(0);
  u32(0);
  out.insert(out.end(), bits.begin(), bits.end());
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, out.size());
  void* at = block ? GlobalLock(block) : nullptr;
  if (!at) {
    if (block) GlobalFree(block);
    return nullptr;
  }
  memcpy(at, out.data(), out.size());
  GlobalUnlock(block);
  return block;
}

// What the object offers in global memory, copied onto the open clipboard,
// and its bitmap as a device-independent one (CF_DIB), as readers of the
// plain clipboard and other programs take pictures.
void copyGlobalFormats(IDataObject* data) {
  IEnumFORMATETC* formats = nullptr;
  if (FAILED(data->EnumFormatEtc(DATADIR_GET, &formats)) || !formats) return;
  FORMATETC f;
  ULONG got = 0;
  std::vector<UINT> done;
  while (formats->Next(1, &f, &got) == S_OK && got == 1) {
    if (f.cfFormat == CF_BITMAP && (f.tymed & TYMED_GDI) &&
        std::find(done.begin(), done.end(), UINT(CF_DIB)) == done.end()) {
      FORMATETC ask = f;
      ask.tymed = TYMED_GDI;
      STGMEDIUM m;
      if (SUCCEEDED(data->GetData(&ask, &m))) {
        if (m.tymed == TYMED_GDI && m.hBitmap)
          if (HGLOBAL dib = dibOf(m.hBitmap)) {
            if (SetClipboardData(CF_DIB, dib)) done.push_back(CF_DIB);
            else GlobalFree(dib);
          }
        ReleaseStgMedium(&m);
      }
      continue;
    }
    if (!(f.tymed & TYMED_HGLOBAL) || std::find(done.begin(), done.end(), f.cfFormat) != done.end()) continue;
    FORMATETC ask = f;
    ask.tymed = TYMED_HGLOBAL;
    STGMEDIUM m;
    if (SUCCEEDED(data->GetData(&ask, &m))) {
      if (m.tymed == TYMED_HGLOBAL && m.hGlobal)
        if (HGLOBAL copy = copyOf(m.hGlobal)) {
          if (SetClipboardData(f.cfFormat, copy)) done.push_back(f.cfFormat);
          else GlobalFree(copy);
        }
      ReleaseStgMedium(&m);
    }
  }
  formats->Release();
}

}  // namespace

namespace platint {

void resetOleClipboard() {
  IDataObject* old = nullptr;
  {
    OleClipboard& b = board();
    std::lock_guard<std::recursive_mutex> g(b.lock);
    old = b.data;
    b.data = nullptr;
    b.sequence = 0;
  }
  if (old) old->Release();
}

}  // namespace platint

extern "C" {

PLAT_API HRESULT OleSetClipboard(IDataObject* data) {
  if (!OpenClipboard(nullptr)) return CLIPBRD_E_CANT_OPEN;
  EmptyClipboard();
  if (data) copyGlobalFormats(data);
  CloseClipboard();
  IDataObject* old = nullptr;
  {
    OleClipboard& b = board();
    std::lock_guard<std::recursive_mutex> g(b.lock);
    old = b.data;
    b.data = data;
    if (data) data->AddRef();
    b.sequence = GetClipboardSequenceNumber();
  }
  if (old) old->Release();
  return S_OK;
}

PLAT_API HRESULT OleGetClipboard(IDataObject** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  OleClipboard& b = board();
  std::lock_guard<std::recursive_mutex> g(b.lock);
  if (!b.data || b.sequence != GetClipboardSequenceNumber()) return CLIPBRD_E_BAD_DATA;
  b.data->AddRef();
  *out = b.data;
  return S_OK;
}

PLAT_API HRESULT OleIsCurrentClipboard(IDataObject* data) {
  OleClipboard& b = board();
  std::lock_guard<std::recursive_mutex> g(b.lock);
  return data && data == b.data && b.sequence == GetClipboardSequenceNumber() ? S_OK : S_FALSE;
}

PLAT_API HRESULT OleFlushClipboard(void) {
  IDataObject* old = nullptr;
  {
    OleClipboard& b = board();
    std::lock_guard<std::recursive_mutex> g(b.lock);
    old = b.data;
    b.data = nullptr;
  }
  // The copies in global memory stay on the clipboard.
  if (old) old->Release();
  return S_OK;
}

}  // extern "C"
