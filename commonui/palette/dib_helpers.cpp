/* Helpers for device-independent bitmaps: colour counts and table sizes of
 * a header, the pixels behind it, headers made with a grey ramp, a copied
 * colour table, two colours or the common palette, and a packed DIB read
 * from a device bitmap. */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "tarvex22.h"
#include "tarvex36.h"
#include "tarvexplat.h"
#include "base/tarvex_byteorder.h"

namespace dib {
namespace {

constexpr uint32_t kInfoHeaderSize = 40;  // BITMAPINFOHEADER
constexpr int32_t kMaxTableColours = 256;


// The size field is the first four bytes of both the info and the core header, so it can be read
// before the header's kind is known.
uint32_t headerSize(const void* header) { return tarvex::bo::getU32(static_cast<const uint8_t*>(header)); }

// Bytes of one row of bits padded to 32 bits, or 0 when it does not fit.
uint64_t rowBytes(int64_t width, int64_t bits) { return static_cast<uint64_t>((width * bits + 31) / 32) * 4; }

// The colour table size a header of this depth gets from DIB_AllocInitBitInfo.
int32_t tableColoursFor(int32_t bits) { return bits >= 1 && bits <= 8 ? 1 << bits : 0; }

// Takes 0x00RRGGBB, so 0xFF8000 gives red 255, green 128, blue 0.
RGBQUAD quadOf(uint32_t elementColour) {
  RGBQUAD q{};
  q.rgbRed = static_cast<BYTE>(elementColour >> 16);
  q.rgbGreen = static_cast<BYTE>(elementColour >> 8);
  q.rgbBlue = static_cast<BYTE>(elementColour);
  return q;
}

// One component of a ramp: from a toward b at step i of n (0 .. n - 1).
double lerp(double a, double b, int32_t i, int32_t n) { return n <= 1 ? a : a + (b - a) * i / (n - 1); }

// The clamp comes before the cast because a BYTE would wrap, turning 256 into 0.
BYTE roundComponent(double v) { return static_cast<BYTE>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace
}  // namespace dib

extern "C" {

// A non-zero biClrUsed wins over the depth and is returned unchecked: an 8-bit header holding 64
// there reports 64, not 256.
TARVEX_API uint32_t DIB_DIBNumColors(const void* header) {
  using namespace dib;
  if (header == nullptr) return 0;
  const auto* p = static_cast<const uint8_t*>(header);
  uint32_t bits;
  if (headerSize(header) == kInfoHeaderSize) {
    const auto* h = static_cast<const BITMAPINFOHEADER*>(header);
    if (h->biClrUsed != 0) return h->biClrUsed;
    bits = h->biBitCount;
  } else {
    // Offset 10 skips the four-byte size and the two-byte width, height and planes.
    bits = tarvex::bo::getU16(p + 10);  // the core header's bit count
  }
  switch (bits) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    // Deeper pixels hold their colours directly and need no table.
    default: return 0;
  }
}

TARVEX_API uint32_t DIB_PaletteSize(const void* header) {
  if (header == nullptr) return 0;
  // Info headers are followed by four-byte RGBQUAD entries, core headers by three-byte RGBTRIPLE
  // entries.
  const uint32_t entry = dib::headerSize(header) == dib::kInfoHeaderSize ? 4 : 3;
  return DIB_DIBNumColors(header) * entry;
}

// Expects a packed DIB, with header, colour table and pixels back to back. The offset follows the
// reported colour count, not the room allocated: an 8-bit info header gives 40 + 256 * 4 = 1064
// with biClrUsed 0, but 40 + 64 * 4 = 296 with biClrUsed 64.
TARVEX_API uint8_t* DIB_FindDIBBits(void* header) {
  if (header == nullptr) return nullptr;
  return static_cast<uint8_t*>(header) + dib::headerSize(header) + DIB_PaletteSize(header);
}

// Allocates header and colour table only, with no room for pixels. The block is zeroed, so
// biClrUsed starts at 0 and DIB_DIBNumColors goes by the depth. The caller owns the block.
TARVEX_API BITMAPINFO* DIB_AllocInitBitInfo(int32_t width, int32_t height, int32_t bits) {
  const int32_t colours = dib::tableColoursFor(bits);
  const uint32_t bytes = dib::kInfoHeaderSize + static_cast<uint32_t>(colours) * 4;
  // Without a table 40 bytes would do, but BITMAPINFO itself includes one colour entry, so the
  // block is never smaller than the structure.
  auto* info = static_cast<BITMAPINFO*>(RMM_Calloc(1, std::max<uint32_t>(bytes, sizeof(BITMAPINFO))));
  if (info == nullptr) return nullptr;
  info->bmiHeader.biSize = dib::kInfoHeaderSize;
  info->bmiHeader.biWidth = width;
  info->bmiHeader.biHeight = height;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = static_cast<WORD>(std::clamp(bits, 0, 0xFFFF));
  info->bmiHeader.biCompression = BI_RGB;
  return info;
}

TARVEX_API void DIB_SetGrayscalePalette(RGBQUAD* table, uint32_t firstColour, uint32_t lastColour, int32_t count,
                                        int32_t kind) {
  using namespace dib;
  if (table == nullptr || count < 1) return;
  double from[3] = {double((firstColour >> 16) & 0xFF), double((firstColour >> 8) & 0xFF),
                    double(firstColour & 0xFF)};
  double to[3] = {double((lastColour >> 16) & 0xFF), double((lastColour >> 8) & 0xFF), double(lastColour & 0xFF)};
  // The swap must precede the shift, which moves the start a third of the way to the end. From 255
  // to 0, DIB_RAMP_FROM_THIRD runs 170 to 0 and DIB_RAMP_TO_THIRD runs 85 to 255.
  if (kind == DIB_RAMP_TO_THIRD) std::swap(from, to);
  if (kind == DIB_RAMP_FROM_THIRD || kind == DIB_RAMP_TO_THIRD)
    for (int c = 0; c < 3; ++c) from[c] += (to[c] - from[c]) / 3.0;
  for (int32_t i = 0; i < count; ++i) {
    RGBQUAD& q = table[i];
    q.rgbRed = roundComponent(lerp(from[0], to[0], i, count));
    q.rgbGreen = roundComponent(lerp(from[1], to[1], i, count));
    q.rgbBlue = roundComponent(lerp(from[2], to[2], i, count));
    q.rgbReserved = 0;
  }
}

// The header must have room for the table's colourCount entries, which isn't checked here. Every
// refusal returns -1 before anything is written, so a caller can still fill the header another
// way.
TARVEX_API int32_t DIB_CopyCLORPalettetoBitInfoPalette(BITMAPINFO* header, const ColourTable* table) {
  if (header == nullptr || table == nullptr || table->colours == nullptr) return -1;
  const int32_t n = table->colourCount;
  if (n < 1 || n > dib::kMaxTableColours) return -1;
  for (int32_t i = 0; i < n; ++i) {
    // This order differs from the 0x00RRGGBB that quadOf takes: 0x804020 is green 0x80, red 0x40,
    // blue 0x20.
    const PaletteColour c = table->colours[i];  // blue 0-7, red 8-15, green 16-23
    RGBQUAD& q = header->bmiColors[i];
    q.rgbBlue = static_cast<BYTE>(c);
    q.rgbRed = static_cast<BYTE>(c >> 8);
    q.rgbGreen = static_cast<BYTE>(c >> 16);
    q.rgbReserved = 0;
  }
  header->bmiHeader.biClrUsed = static_cast<DWORD>(n);
  header->bmiHeader.biClrImportant = static_cast<DWORD>(n);
  return 0;
}

// Except for plain 1-bit requests and those above 8 bits, the result is an 8-bit header whatever
// depth was asked for, so callers must read the depth back. Colours come from the common palette,
// then a short ramp, then the given table, then a 256-step ramp.
TARVEX_API BITMAPINFO* DIB_AllocInitBitInfoWithPalette(int32_t width, int32_t height, int32_t bits,
                                                       const ColourTable* table, int32_t useCommonPalette,
                                                       int32_t greyRamp, int32_t sixteenGreys, int32_t invert,
                                                       uint32_t colour) {
  constexpr uint32_t kWhite = 0xFFFFFF;
  if (bits == 1 && !useCommonPalette) {
    BITMAPINFO* info = DIB_AllocInitBitInfo(width, height, 1);
    if (info == nullptr) return nullptr;
    info->bmiColors[invert ? 1 : 0] = dib::quadOf(kWhite);
    info->bmiColors[invert ? 0 : 1] = dib::quadOf(colour);
    info->bmiHeader.biClrUsed = 2;
    return info;
  }
  if (bits > 8 && !useCommonPalette) return DIB_AllocInitBitInfo(width, height, bits);
  BITMAPINFO* info = DIB_AllocInitBitInfo(width, height, 8);
  if (info == nullptr) return nullptr;
  DWORD used = 256;
  // Null until DIB_CreateTheCommonPalette has made the palette; the choice then falls through to
  // the ramps and the table, still at 8 bits.
  const LOGPALETTE* common = DIB_GetTheCommonPaletteLOGPALETTE();
  if (useCommonPalette && common != nullptr) {
    used = std::min<DWORD>(common->palNumEntries, 256);
    for (DWORD i = 0; i < used; ++i) {
      const PALETTEENTRY& e = common->palPalEntry[i];
      info->bmiColors[i] = RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
    }
  } else if (greyRamp || sixteenGreys) {
    // greyRamp wins when both flags are set. Entries past the count stay zero.
    used = greyRamp ? 64 : 16;
    DIB_SetGrayscalePalette(info->bmiColors, kWhite, colour, static_cast<int32_t>(used), DIB_RAMP_FULL);
  } else if (table != nullptr && DIB_CopyCLORPalettetoBitInfoPalette(info, table) == 0) {
    used = info->bmiHeader.biClrUsed;
  } else {
    // Reached with no table or one the copy refused.
    DIB_SetGrayscalePalette(info->bmiColors, kWhite, colour, 256, DIB_RAMP_FULL);
  }
  info->bmiHeader.biClrUsed = used;
  info->bmiHeader.biClrImportant = used;
  return info;
}

// Returns an unlocked global block that the caller must free, or null on failure.
TARVEX_API HGLOBAL DIB_BitmapToDIB(HBITMAP bitmap, HPALETTE palette) {
  using namespace dib;
  BITMAP bm{};
  if (bitmap == nullptr || GetObject(bitmap, sizeof bm, &bm) == 0 || bm.bmWidth <= 0 || bm.bmHeight <= 0)
    return nullptr;
  const int planeBits = bm.bmPlanes * bm.bmBitsPixel;
  // Rounds up to a depth handled here; 16-bit and 32-bit bitmaps both become 24-bit, which has no
  // table.
  const int bits = planeBits <= 1 ? 1 : planeBits <= 4 ? 4 : planeBits <= 8 ? 8 : 24;
  const uint64_t image = rowBytes(bm.bmWidth, bits) * static_cast<uint64_t>(bm.bmHeight);
  const uint64_t table = static_cast<uint64_t>(tableColoursFor(bits)) * 4;
  const uint64_t total = kInfoHeaderSize + table + image;
  // Sizes are computed in 64 bits so that this limit of 1 GiB is tested before any narrowing.
  if (image > UINT32_MAX || total > (uint64_t{1} << 30)) return nullptr;
  // GHND zeroes the block, leaving biClrUsed at 0, so DIB_FindDIBBits assumes the full table
  // reserved here and finds the pixels where GetDIBits puts them.
  HGLOBAL block = GlobalAlloc(GHND, static_cast<size_t>(total));
  if (block == nullptr) return nullptr;
  auto* info = static_cast<BITMAPINFO*>(GlobalLock(block));
  info->bmiHeader.biSize = kInfoHeaderSize;
  info->bmiHeader.biWidth = bm.bmWidth;
  info->bmiHeader.biHeight = bm.bmHeight;
  info->bmiHeader.biPlanes = 1;
  info->bmiHeader.biBitCount = static_cast<WORD>(bits);
  info->bmiHeader.biCompression = BI_RGB;
  info->bmiHeader.biSizeImage = static_cast<DWORD>(image);
  HDC screen = GetDC(nullptr);
  HPALETTE former = nullptr;
  if (palette != nullptr) {
    // The palette must be selected and realized before GetDIBits, which uses it to turn palette
    // indices into colours.
    former = SelectPalette(screen, palette, FALSE);
    RealizePalette(screen);
  }
  const int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(bm.bmHeight),
                             reinterpret_cast<uint8_t*>(info) + kInfoHeaderSize + table, info, DIB_RGB_COLORS);
  if (palette != nullptr) SelectPalette(screen, former, FALSE);
  ReleaseDC(nullptr, screen);
  GlobalUnlock(block);
  // A partial read counts as failure and the block is dropped.
  if (rows != bm.bmHeight) {
    GlobalFree(block);
    return nullptr;
  }
  return block;
}

}  // extern "C"
