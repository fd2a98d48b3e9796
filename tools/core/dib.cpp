// Packed device-independent bitmaps (the form CF_DIB takes): a header, its
// colour table and the pixel rows padded to 4 bytes. The raster paste tool
// turns a clipboard picture that is only a device-dependent bitmap into one
// with these routines.
#include <cstring>

#include "tools_internal.h"

namespace tarvex::edt {
namespace {

constexpr DWORD kInfoHeaderSize = 40;

// The header's own size field: 40 for an info header, 12 for a core header.
DWORD headerSize(const void* header) {
  DWORD size = 0;
  std::memcpy(&size, header, sizeof size);
  return size;
}

WORD bitCount(const void* header) {
  if (headerSize(header) == kInfoHeaderSize) return static_cast<const BITMAPINFOHEADER*>(header)->biBitCount;
  return static_cast<const EdtCoreHeader*>(header)->bcBitCount;
}

}  // namespace
}  // namespace tarvex::edt

using namespace tarvex::edt;

extern "C" {

TARVEX_API uint32_t edt_DibMakeHeader(BITMAPINFOHEADER* header, int32_t width, int32_t height, int32_t bitsPerPixel) {
  if (header == nullptr) return 0;
  std::memset(header, 0, sizeof *header);
  header->biSize = kInfoHeaderSize;
  header->biWidth = width;
  header->biHeight = height;
  header->biPlanes = 1;
  header->biBitCount = bitsPerPixel < 2 ? 1 : bitsPerPixel < 5 ? 4 : bitsPerPixel < 9 ? 8 : 24;
  // Rows padded to 32 bits; a size beyond 32 bits is no DIB (0).
  const int64_t row = ((int64_t{width < 0 ? 0 : width} * header->biBitCount) + 31) / 32 * 4;
  const int64_t size = row * (height < 0 ? -int64_t{height} : int64_t{height});
  header->biSizeImage = size > UINT32_MAX ? 0 : static_cast<DWORD>(size);
  return header->biSizeImage;
}

TARVEX_API uint32_t edt_DibColourCount(const void* header) {
  if (header == nullptr) return 0;
  if (headerSize(header) == kInfoHeaderSize) {
    const DWORD used = static_cast<const BITMAPINFOHEADER*>(header)->biClrUsed;
    if (used != 0) return used;
  }
  switch (bitCount(header)) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
  }
}

TARVEX_API uint32_t edt_DibColourTableSize(const void* header) {
  if (header == nullptr) return 0;
  return edt_DibColourCount(header) * (headerSize(header) == kInfoHeaderSize ? 4 : 3);
}

TARVEX_API uint8_t* edt_DibPixels(void* header) {
  if (header == nullptr) return nullptr;
  return static_cast<uint8_t*>(header) + headerSize(header) + edt_DibColourTableSize(header);
}

TARVEX_API void* edt_DibFromBitmap(HBITMAP bitmap, HPALETTE palette) {
  BITMAP bm{};
  if (bitmap == nullptr || GetObject(bitmap, sizeof bm, &bm) == 0) return nullptr;
  BITMAPINFOHEADER header{};
  const uint32_t image = edt_DibMakeHeader(&header, bm.bmWidth, bm.bmHeight, bm.bmPlanes * bm.bmBitsPixel);
  if (image == 0) return nullptr;
  const size_t bytes = size_t{kInfoHeaderSize} + edt_DibColourTableSize(&header) + image;
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (memory == nullptr) return nullptr;
  auto* dib = static_cast<uint8_t*>(GlobalLock(memory));
  if (dib == nullptr) {
    GlobalFree(memory);
    return nullptr;
  }
  std::memcpy(dib, &header, sizeof header);
  HDC screen = GetDC(nullptr);
  HPALETTE previous = nullptr;
  if (palette != nullptr && screen != nullptr) {
    previous = SelectPalette(screen, palette, FALSE);
    RealizePalette(screen);
  }
  int rows = 0;
  if (screen != nullptr)
    rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(header.biHeight), edt_DibPixels(dib),
                     reinterpret_cast<BITMAPINFO*>(dib), DIB_RGB_COLORS);
  GlobalUnlock(memory);
  if (previous != nullptr) SelectPalette(screen, previous, FALSE);
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  if (rows == 0) {
    GlobalFree(memory);
    return nullptr;
  }
  return memory;
}

}  // extern "C"
