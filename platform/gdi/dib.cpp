/* Packed DIBs from untrusted bytes: header fields read little-endian one
 * by one, the colour table and every row checked against the bytes held,
 * run-length coded rows (RLE8, RLE4) expanded with their runs cut to the
 * bitmap. Serves bitmap and icon resources and the DIB transfers. */
#include "dib.h"

#include <algorithm>
#include <cstdlib>
#include "base/tarvex_byteorder.h"

namespace platgdi {

namespace {

constexpr int kMaxSide = 32767;
constexpr int64_t kMaxPixels = int64_t{1} << 26;
constexpr uint32_t kRle8 = 1, kRle4 = 2;


}  // namespace

void expandRle(const BYTE* data, size_t size, int bits, int width, int height, std::vector<BYTE>& indices) {
  indices.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
  int64_t x = 0, y = 0;  // y counts rows as stored (bottom up)
  auto put = [&](unsigned v) {
    if (x >= 0 && x < width && y >= 0 && y < height) indices[static_cast<size_t>(y) * width + x] = static_cast<BYTE>(v);
    ++x;
  };
  size_t i = 0;
  while (i + 1 < size && y < height) {
    const unsigned count = data[i], value = data[i + 1];
    i += 2;
    if (count > 0) {
      // An encoded run; its pixels past the row's end are dropped.
      const int64_t n = std::min<int64_t>(count, std::max<int64_t>(width - x, 0));
      for (int64_t k = 0; k < n; ++k)
        put(bits == 8 ? value : ((k & 1) == 0 ? value >> 4 : value & 15u));
      x += count - n;
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      break;
    } else if (value == 2) {  // delta
      if (i + 1 >= size) break;
      x += data[i];
      y += data[i + 1];
      i += 2;
    } else {  // an absolute run of value pixels, padded to a 16-bit boundary
      const size_t bytes = bits == 8 ? value : (value + 1) / 2;
      const size_t padded = (bytes + 1) & ~size_t{1};
      if (i + bytes > size) break;
      for (unsigned k = 0; k < value; ++k) {
        if (x >= width) {
          x += value - k;
          break;
        }
        const BYTE b = data[i + (bits == 8 ? k : k / 2)];
        put(bits == 8 ? b : ((k & 1) == 0 ? b >> 4 : b & 15u));
      }
      i += std::min(padded, size - i);
    }
  }
}

bool decodePackedDib(const BYTE* data, size_t size, DecodedDib& out, int rowsShown) {
  if (data == nullptr || size < 40 || rowsShown < 1) return false;
  const uint32_t headerSize = tarvex::bo::getU32(data);
  if (headerSize < 40 || headerSize > 124 || headerSize > size) return false;
  const int64_t w = static_cast<int32_t>(tarvex::bo::getU32(data + 4));
  const int64_t rawH = static_cast<int32_t>(tarvex::bo::getU32(data + 8));
  const unsigned planes = tarvex::bo::getU16(data + 12), bits = tarvex::bo::getU16(data + 14);
  const uint32_t compression = tarvex::bo::getU32(data + 16);
  const uint32_t clrUsed = tarvex::bo::getU32(data + 32);
  if (planes != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)) return false;
  if (compression != BI_RGB && !(compression == kRle8 && bits == 8) && !(compression == kRle4 && bits == 4))
    return false;
  const bool bottomUp = rawH > 0;
  const int64_t h = std::llabs(rawH) / rowsShown;
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || w * h > kMaxPixels) return false;
  if (!bottomUp && compression != BI_RGB) return false;  // coded rows are stored bottom up
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  out.bits = static_cast<int>(bits);
  out.table.clear();
  size_t pos = headerSize;
  if (bits <= 8) {
    const size_t max = size_t{1} << bits;
    const size_t n = clrUsed == 0 ? max : clrUsed;
    if (n > max || pos + 4 * n > size) return false;
    for (size_t k = 0; k < n; ++k) {
      const BYTE* q = data + pos + 4 * k;
      out.table.push_back((uint32_t{q[2]} << 16) | (uint32_t{q[1]} << 8) | q[0]);
    }
    out.table.resize(max, 0);  // indices past the table are black
    pos += 4 * n;
  }
  out.pixels.assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  if (compression != BI_RGB) {
    std::vector<BYTE> indices;
    expandRle(data + pos, size - pos, static_cast<int>(bits), out.width, out.height, indices);
    for (int y = 0; y < out.height; ++y)
      for (int x = 0; x < out.width; ++x)
        out.pixels[static_cast<size_t>(out.height - 1 - y) * w + x] =
            out.table[indices[static_cast<size_t>(y) * w + x]];
    out.end = size;
    return true;
  }
  const size_t stride = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
  if (stride * static_cast<size_t>(h) > size - pos) return false;
  for (int64_t y = 0; y < h; ++y) {
    const BYTE* row = data + pos + stride * static_cast<size_t>(bottomUp ? h - 1 - y : y);
    uint32_t* o = out.pixels.data() + static_cast<size_t>(y) * w;
    for (int64_t x = 0; x < w; ++x) {
      switch (bits) {
        case 1: o[x] = out.table[(row[x >> 3] >> (7 - (x & 7))) & 1u]; break;
        case 4: o[x] = out.table[(row[x >> 1] >> ((x & 1) != 0 ? 0 : 4)) & 15u]; break;
        case 8: o[x] = out.table[row[x]]; break;
        case 24: o[x] = (uint32_t{row[3 * x + 2]} << 16) | (uint32_t{row[3 * x + 1]} << 8) | row[3 * x]; break;
        default: o[x] = (uint32_t{row[4 * x + 2]} << 16) | (uint32_t{row[4 * x + 1]} << 8) | row[4 * x]; break;
      }
    }
  }
  out.end = pos + stride * static_cast<size_t>(h);
  return true;
}

}  // namespace platgdi
