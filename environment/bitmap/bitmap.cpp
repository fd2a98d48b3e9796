/* Bitmap buffers: pixel buffers with their row layout and colour table, as
 * the raster pipeline and the editing tools prepare them for the screen.
 * Allocation within fixed limits, attributes by number, palette adjustment
 * (histogram equalisation, a luminance curve, inversion, compaction to the
 * colours in use) and the device-independent bitmap header. */
#include <cmath>
#include <cstring>

#include "../colour/luminance.h"
#include "tarvex22.h"
#include "base/tarvex_byteorder.h"

using namespace tarvex::colour;

namespace {

// Arrays of this size can be indexed by any 8-bit pixel value without a bounds check, which the
// histogram and the compaction rely on.
constexpr int32_t kArrayColours = 256;
// Leaves room for the 4 bytes that QEL_BMAP_Alloc adds to the image size, so that the 32-bit
// bufferBytes cannot wrap.
constexpr uint32_t kLargestImage = UINT32_MAX - 4;
constexpr uint32_t kInfoSmall = 44;
// 40 header bytes plus 257 slots of 4 bytes, one slot more than the 256 colours ever written. The
// small form is the header plus a single slot.
constexpr uint32_t kInfoLarge = 1068;
constexpr uint32_t kInfoHeader = 40;

// Bytes per row: width x bits padded to a multiple of the alignment. -1 when
// the row does not fit the 16-bit row size or the arguments make no row.
int64_t rowSize(int64_t width, int64_t bits, int64_t align) {
  // Ten pixels of 8 bits aligned to 32 bits: 80 bits are rounded up to 96, which gives 12 bytes.
  if (width < 0 || bits < 1 || align < 1) return -1;
  int64_t rowBits = (width * bits + align - 1) / align * align;
  int64_t bytes = rowBits / 8;
  return bytes > UINT16_MAX ? -1 : bytes;
}

// The capacity test keeps out 24-bit tables, which QEL_CLOR_Alloc gives a capacity of 16777216 and
// no colour array.
bool tableHasArray(const ColourTable* t) { return t && t->colours && t->capacity <= kArrayColours; }

// A count above 256 is clamped here, and a negative one or a table without an array counts as
// empty, so loops up to the result stay inside the 256 entries.
int32_t tableCount(const ColourTable* t) {
  if (!tableHasArray(t) || t->colourCount < 0) return 0;
  return t->colourCount > kArrayColours ? kArrayColours : t->colourCount;
}

// The weights add up to 10, so a grey of value v falls in class v and white in class 255. The
// result can therefore index a 256-entry array directly.
int luminanceClass(uint32_t c) { return (3 * redOf(c) + 6 * greenOf(c) + blueOf(c)) / 10; }

void presetColours(BitmapDesc& b) {
  ColourTable* t = b.colourTable;
  if (!tableHasArray(t)) return;
  // The count is set here because QEL_CLOR_Alloc leaves it at 0. Polarity 0 makes index 0 white
  // and index 1 black; any other polarity swaps them.
  if (t->bitsPerPixel == 1) {
    t->colourCount = 2;
    uint32_t white = makeColour(255, 255, 255), black = makeColour(0, 0, 0);
    t->colours[0] = b.polarity == 0 ? white : black;
    t->colours[1] = b.polarity == 0 ? black : white;
    return;
  }
  int32_t n = tableCount(t);
  for (int32_t i = 0; i < n; ++i) {
    int v = static_cast<int>(static_cast<int64_t>(i) * 255 / (n > 1 ? n - 1 : 1));
    if (t->greyKind == 2) v = 255 - v;
    t->colours[i] = makeColour(v, v, v);
  }
}

}  // namespace

extern "C" {

// The colour count decides the depth through QEL_CLOR_Alloc: below 3 gives 1 bit, up to 256 gives
// 8, and 32768, 65536 or 16777216 give 24. The row and image sizes follow from that depth. Each
// failure releases what was obtained so far and returns null.
TARVEX_API BitmapDesc* QEL_BMAP_Alloc(int32_t width, int32_t height, int32_t alignBits, int32_t polarity,
                                      int32_t keptValue, int32_t colourCount) {
  // Sizes that do not fit the record's fields are refused, never wrapped.
  if (width < 0 || height < 0 || alignBits < 1) return nullptr;
  auto* b = static_cast<BitmapDesc*>(RMM_CallocName(1, sizeof(BitmapDesc), "bmap", __LINE__));
  if (!b) return nullptr;
  b->colourTable = QEL_CLOR_Alloc(colourCount);
  if (!b->colourTable) {
    RMM_Free(b);
    return nullptr;
  }
  int32_t bits = b->colourTable->bitsPerPixel;
  int64_t row = rowSize(width, bits, alignBits);
  int64_t image = row * static_cast<int64_t>(height);
  if (row < 0 || image > kLargestImage) {
    QEL_CLOR_Free(b->colourTable);
    RMM_Free(b);
    return nullptr;
  }
  b->width = width;
  b->height = height;
  b->alignBits = alignBits;
  b->polarity = polarity;
  b->keptValue = keptValue;
  b->maxBits = bits;
  b->maxColours = 1 << bits;
  b->planes = 1;
  b->mode = 1;
  b->rowBytes = static_cast<uint16_t>(row);
  b->imageBytes = static_cast<uint32_t>(image);
  // Because of the 4 extra bytes, an image of zero width or height still requests a non-empty
  // buffer.
  b->bufferBytes = b->imageBytes + 4;
  b->pixels = static_cast<uint8_t*>(RMM_CallocName(b->bufferBytes, 1, "bmap", __LINE__));
  if (!b->pixels) {
    QEL_CLOR_Free(b->colourTable);
    RMM_Free(b);
    return nullptr;
  }
  // The max fields record what the buffer was allocated for. QEL_BMAP_SetAttrib checks new values
  // against them, not against the current ones.
  b->maxRowBytes = b->rowBytes;
  b->maxHeight = height;
  b->maxWidth = width;
  b->maxAlignBits = alignBits;
  presetColours(*b);
  return b;
}

// The table is released through its reference count, so it outlives the bitmap if something else
// still holds a reference.
TARVEX_API int QEL_BMAP_Free(BitmapDesc* bitmap) {
  if (!bitmap) return 0;
  RMM_Free(bitmap->pixels);
  QEL_CLOR_Free(bitmap->colourTable);
  RMM_Free(bitmap);
  return 0;
}

// The bitmap takes its own copy and the caller keeps the table passed in. Pixels are not converted
// to the new depth.
TARVEX_API int QEL_BMAP_SetColours(const ColourTable* table, BitmapDesc* bitmap) {
  if (!table || !bitmap) return -1;
  // A table of more bits would need more bytes than the buffer holds: refused.
  int64_t row = rowSize(bitmap->width, table->bitsPerPixel, bitmap->alignBits);
  int64_t image = row * static_cast<int64_t>(bitmap->height);
  // bufferBytes includes the 4 extra bytes, hence the + 4. A 10 x 2 bitmap of 8 bits aligned to 32
  // has 24 + 4 = 28 bytes; a 24-bit table would need 32 x 2 + 4 = 68 and is refused.
  if (row < 0 || image + 4 > static_cast<int64_t>(bitmap->bufferBytes)) return -1;
  // Copying before releasing leaves the bitmap unchanged when the copy fails, and lets a caller
  // pass the bitmap's current table.
  ColourTable* copy = QEL_CLOR_Copy(table);
  if (!copy) return -1;
  QEL_CLOR_Free(bitmap->colourTable);
  bitmap->colourTable = copy;
  bitmap->rowBytes = static_cast<uint16_t>(row);
  bitmap->imageBytes = static_cast<uint32_t>(image);
  return 0;
}

// The pixel and table attributes come back as the bitmap's own pointers, not copies. A 0 can be a
// real value, but also a null bitmap, a missing table or an unknown attribute.
TARVEX_API intptr_t QEL_BMAP_GetAttrib(const BitmapDesc* bitmap, int32_t attribute) {
  if (!bitmap) return 0;
  const ColourTable* t = bitmap->colourTable;
  switch (attribute) {
    case BMAP_ATTR_HEIGHT: return bitmap->height;
    case BMAP_ATTR_WIDTH: return bitmap->width;
    case BMAP_ATTR_ALIGN: return bitmap->alignBits;
    case BMAP_ATTR_PIXELS: return reinterpret_cast<intptr_t>(bitmap->pixels);
    case BMAP_ATTR_COLOURS: return t ? t->colourCount : 0;
    case BMAP_ATTR_BITS: return t ? t->bitsPerPixel : 0;
    case BMAP_ATTR_PLANES: return bitmap->planes;
    case BMAP_ATTR_MODE: return bitmap->mode;
    case BMAP_ATTR_ROWBYTES: return bitmap->rowBytes;
    case BMAP_ATTR_TABLE: return reinterpret_cast<intptr_t>(t);
    case BMAP_ATTR_POLARITY: return bitmap->polarity;
    case BMAP_ATTR_TABLEVALUE: return t ? t->copiedValue2 : 0;
    default: return 0;
  }
}

// Pixels, planes, row bytes and the table pointer can be read but not set; they end in the default
// case with -1.
TARVEX_API int QEL_BMAP_SetAttrib(BitmapDesc* bitmap, int32_t attribute, intptr_t value) {
  if (!bitmap) return -1;
  ColourTable* t = bitmap->colourTable;
  switch (attribute) {
    case BMAP_ATTR_HEIGHT:
      // The limit is the allocated height, so a bitmap that was made lower can be raised again.
      if (value < 0 || value > bitmap->maxHeight) return -1;
      bitmap->height = static_cast<int32_t>(value);
      return 0;
    case BMAP_ATTR_WIDTH:
      if (value < 0 || value > bitmap->maxWidth) return -1;
      bitmap->width = static_cast<int32_t>(value);
      return 0;
    case BMAP_ATTR_ALIGN: {
      if (value < 1 || value > bitmap->maxAlignBits) return -1;
      bitmap->alignBits = static_cast<int32_t>(value);
      int64_t row = rowSize(bitmap->width, t ? t->bitsPerPixel : 1, bitmap->alignBits);
      if (row < 0 || row > bitmap->maxRowBytes) return -1;
      bitmap->rowBytes = static_cast<uint16_t>(row);
      return 0;
    }
    case BMAP_ATTR_COLOURS:
      // The limit is two to the power of the allocated depth: 2 colours for 1 bit, 256 for 8. Only
      // the count changes; the colour entries are not touched.
      if (!t || value < 0 || value > bitmap->maxColours) return -1;
      t->colourCount = static_cast<int32_t>(value);
      return 0;
    case BMAP_ATTR_BITS: {
      if (!t || value < 1 || value > bitmap->maxBits) return -1;
      t->bitsPerPixel = static_cast<int32_t>(value);
      int64_t row = rowSize(bitmap->width, t->bitsPerPixel, bitmap->alignBits);
      if (row < 0 || row > bitmap->maxRowBytes) return -1;
      bitmap->rowBytes = static_cast<uint16_t>(row);
      return 0;
    }
    case BMAP_ATTR_MODE:
      bitmap->mode = static_cast<int32_t>(value);
      return 0;
    case BMAP_ATTR_POLARITY:
      bitmap->polarity = static_cast<int32_t>(value);
      return 0;
    case BMAP_ATTR_TABLEVALUE:
      if (!t) return -1;
      t->copiedValue2 = static_cast<int32_t>(value);
      return 0;
    default:
      return -1;
  }
}

// Spreads the luminance classes by how many pixels lie below each. With 256 colours and 4 pixels
// in classes 10, 20, 20 and 30, class 10 gets 0/3 and maps to 0, class 20 gets 1/2 and maps to
// 127, class 30 gets 3/3 and maps to 255. The exponent is in 256ths: 256 keeps this linear, 128
// takes the square root and moves class 20 to 180.
TARVEX_API int QEL_BMAP_HistogramEqualization(ColourTable* table, const uint8_t* pixels, int32_t pixelCount,
                                              int16_t exponent) {
  if (!tableHasArray(table) || !pixels || pixelCount <= 0) return -1;
  int32_t n = tableCount(table);
  if (n < 1) return 0;
  // The ramp is replaced by colours equal to their index, and the mark is cleared because
  // QEL_CLOR_GetNearestIndex computes an index by formula for marked tables instead of searching
  // them.
  if (table->greyKind != 0) {
    for (int32_t i = 0; i < n; ++i) table->colours[i] = makeColour(i, i, i);
    table->greyKind = 0;
  }
  // One counter per possible class: pixel values and luminances beyond the
  // colour count have counters too.
  int32_t lum[kArrayColours];
  for (int32_t i = 0; i < kArrayColours; ++i) lum[i] = luminanceClass(table->colours[i]);
  int64_t hist[kArrayColours] = {};
  for (int32_t p = 0; p < pixelCount; ++p) ++hist[lum[pixels[p]]];
  int32_t mapped[kArrayColours];
  int64_t below = 0;
  double power = exponent / 256.0;
  for (int32_t c = 0; c < kArrayColours; ++c) {
    // When every pixel is in one class the rest is 0, and the share is set to 0 instead of
    // dividing by it.
    int64_t rest = pixelCount - hist[c];
    double x = rest > 0 ? static_cast<double>(below) / static_cast<double>(rest) : 0.0;
    if (exponent != 256 && x > 0.0) x = std::pow(x, power);
    double m = (n - 1) * x;
    // A negative exponent can make the power huge, and converting an out-of-range double to an
    // integer is undefined, so the value is capped first.
    mapped[c] = (std::isfinite(m) ? static_cast<int32_t>(m > 1e9 ? 1e9 : m) : 0) & 0xFF;
    below += hist[c];
  }
  for (int32_t i = 0; i < n; ++i) {
    int32_t l = lum[i];
    if (l != 0) table->colours[i] = shiftLuminance(table->colours[i], mapped[l], l / 2, l);
  }
  table->changed = 1;
  return 0;
}

TARVEX_API int QEL_BMAP_ColourSaturation(ColourTable* table, int16_t exponent) {
  if (!tableHasArray(table)) return -1;
  int32_t n = tableCount(table);
  // With one colour the divisor n - 1 below would be 0.
  if (n < 2) return 0;
  double power = exponent / 256.0;
  for (int32_t i = 0; i < n; ++i) {
    int32_t l = luminanceClass(table->colours[i]);
    if (l == 0) continue;
    // With 256 colours, class 64 and exponent 128, this is 255 times the square root of 64/255,
    // cut to 127. Exponents below 256 brighten the middle classes, larger ones darken them.
    double y = (n - 1) * std::pow(static_cast<double>(l) / (n - 1), power);
    int64_t y2 = std::isfinite(y) ? static_cast<int64_t>(y > 1e9 ? 1e9 : y) : 0;
    table->colours[i] = shiftLuminance(table->colours[i], y2, l / 2, l);
  }
  table->changed = 1;
  return 0;
}

TARVEX_API int QEL_BMAP_InvertColourMap(BitmapDesc* bitmap) {
  if (!bitmap || !bitmap->colourTable) return -1;
  // With a colour array only the table is inverted and the pixels keep their indices; without one
  // the pixel bytes are themselves colour values and are inverted.
  if (bitmap->colourTable->colours) return QEL_CLOR_Invert(bitmap->colourTable);
  uint32_t n = bitmap->imageBytes < bitmap->bufferBytes ? bitmap->imageBytes : bitmap->bufferBytes;
  for (uint32_t i = 0; i < n; ++i) bitmap->pixels[i] = static_cast<uint8_t>(255 - bitmap->pixels[i]);
  return 0;
}

TARVEX_API uint32_t* QEL_BMAP_CopyRGB(const uint32_t* colours, uint32_t count) {
  if (!colours) return nullptr;
  // The mask keeps count x 4 within 32 bits: the largest count left gives 0xFFFFFFFC bytes.
  count &= 0x3FFFFFFFu;
  auto* out = static_cast<uint32_t*>(RMM_AllocName(count, 4, "bmap", __LINE__));
  if (out && count) std::memcpy(out, colours, static_cast<size_t>(count) * 4);
  return out;
}

// Renumbers the byte values in use from 0 upwards in their old order: pixels 3, 7, 7, 200 become
// 0, 1, 1, 2 and the table keeps 3 colours. Only the low 24 bits of a colour move; the top byte
// stays with its position.
TARVEX_API int QEL_CompactPaletteAndBitmapWIN(BitmapDesc* bitmap) {
  if (!bitmap || !bitmap->pixels || !tableHasArray(bitmap->colourTable) ||
      bitmap->colourTable->bitsPerPixel != 8)
    return -1;
  ColourTable* t = bitmap->colourTable;
  uint32_t bytes = bitmap->imageBytes < bitmap->bufferBytes ? bitmap->imageBytes : bitmap->bufferBytes;
  // Every byte value has its counter: values beyond the colour count are
  // numbered like the others, so that no pixel is left pointing past the table.
  uint32_t used[kArrayColours] = {};
  // The count runs over whole rows, so the value of padding bytes also keeps a place in the table.
  for (uint32_t i = 0; i < bytes; ++i) ++used[bitmap->pixels[i]];
  uint8_t number[kArrayColours] = {};
  int32_t next = 0;
  for (int32_t v = 0; v < kArrayColours; ++v) {
    if (!used[v]) continue;
    number[v] = static_cast<uint8_t>(next);
    // Positions only move down, so the move is safe in place.
    t->colours[next] = (t->colours[next] & 0xFF000000u) | (t->colours[v] & 0x00FFFFFFu);
    ++next;
  }
  t->colourCount = next;
  t->changed = 1;
  for (uint32_t i = 0; i < bytes; ++i) bitmap->pixels[i] = number[bitmap->pixels[i]];
  return 0;
}

// Returns a new block that the caller owns, with the header first and the colours directly behind
// it.
TARVEX_API uint8_t* QEL_GetBitInfoWIN(const BitmapDesc* bitmap) {
  if (!bitmap || !bitmap->colourTable) return nullptr;
  const ColourTable* t = bitmap->colourTable;
  int32_t count = t->colourCount;
  // A 24-bit table fresh from QEL_CLOR_Alloc has a count of 0 and so gets the small form without
  // colours.
  bool small = t->bitsPerPixel > 8 && (count < 1 || count > kArrayColours);
  uint32_t size = small ? kInfoSmall : kInfoLarge;
  auto* info = static_cast<uint8_t*>(RMM_CallocName(size, 1, "bmap", __LINE__));
  if (!info) return nullptr;
  // BITMAPINFOHEADER, little-endian, field by field.
  tarvex::bo::putU32(info + 0, kInfoHeader);
  tarvex::bo::putU32(info + 4, static_cast<uint32_t>(bitmap->width));
  // A positive height in this header means that the rows run from the bottom up.
  tarvex::bo::putU32(info + 8, static_cast<uint32_t>(bitmap->height));
  tarvex::bo::putU16(info + 12, static_cast<uint32_t>(bitmap->planes));
  tarvex::bo::putU16(info + 14, static_cast<uint32_t>(t->bitsPerPixel));
  tarvex::bo::putU32(info + 16, 0);
  tarvex::bo::putU32(info + 20, bitmap->imageBytes);
  tarvex::bo::putU32(info + 24, 7874);
  tarvex::bo::putU32(info + 28, 7874);
  uint32_t used = small ? 0 : static_cast<uint32_t>(count < 0 ? 0 : count);
  tarvex::bo::putU32(info + 32, used);
  tarvex::bo::putU32(info + 36, used);
  if (small) return info;
  // A used count of 0 in the header stands for the full palette of the depth, so all entries are
  // then written: 2 for 1 bit, 256 for 8.
  int64_t slots = count > 0 ? count : (t->bitsPerPixel <= 8 ? (int64_t{1} << t->bitsPerPixel) : 0);
  if (slots > kArrayColours) slots = kArrayColours;
  if (!tableHasArray(t)) slots = 0;
  for (int64_t i = 0; i < slots; ++i) {
    uint32_t c = t->colours[i];
    uint8_t* q = info + kInfoHeader + 4 * i;
    // Palette entries in this format are stored as blue, green, red and a zero byte, which is why
    // the components are written one at a time.
    q[0] = static_cast<uint8_t>(blueOf(c));
    q[1] = static_cast<uint8_t>(greenOf(c));
    q[2] = static_cast<uint8_t>(redOf(c));
    q[3] = 0;
  }
  return info;
}

}  // extern "C"
