/* Capture of a context's surface to a file: PNG through libpng (8-bit RGB)
 * and BMP (24-bit, bottom row first, written field by field). Each file is
 * encoded in memory from the surface's pixels where they lie (under the
 * drawing state's lock: a copy of a window's pixels would be megabytes of
 * fresh memory, whose first touches cost more than the encoding), then
 * written beside its target and renamed over it once complete (the atomic
 * replace), so a failed capture leaves the target as it was. */
#include <png.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "../internal/platinternal.h"
#include "gdistate.h"

namespace platgdi {

namespace {

// A surface's pixels as the writers read them: width * height, rows top
// first.
struct Snapshot {
  int width = 0, height = 0;
  const uint32_t* pixels = nullptr;
};

// The encoded file, built in memory and then put in the target's place.
using Bytes = std::vector<unsigned char>;

void appendToBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void flushNothing(png_structp) {}

bool writePng(Bytes& out, const Snapshot& snap) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row(static_cast<size_t>(snap.width) * 3);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, &out, appendToBytes, flushNothing);
  // A capture is read by tools, not kept small: a fast deflate level and
  // one cheap filter (a row against the row above, which matches most rows
  // of a window) instead of trying every filter on every row give the same
  // pixels in a fraction of the time.
  png_set_compression_level(png, 1);
  png_set_compression_strategy(png, Z_RLE);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_IHDR(png, info, static_cast<png_uint_32>(snap.width), static_cast<png_uint_32>(snap.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < snap.height; ++y) {
    const uint32_t* p = snap.pixels + static_cast<size_t>(y) * snap.width;
    for (int x = 0; x < snap.width; ++x) {
      row[3 * x] = static_cast<png_byte>((p[x] >> 16) & 255u);
      row[3 * x + 1] = static_cast<png_byte>((p[x] >> 8) & 255u);
      row[3 * x + 2] = static_cast<png_byte>(p[x] & 255u);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

void put16(std::vector<unsigned char>& b, uint32_t v) {
  b.push_back(v & 255u);
  b.push_back((v >> 8) & 255u);
}
void put32(std::vector<unsigned char>& b, uint32_t v) {
  put16(b, v & 0xFFFFu);
  put16(b, v >> 16);
}

bool writeBmp(Bytes& out, const Snapshot& snap) {
  const uint32_t stride = ((static_cast<uint32_t>(snap.width) * 3 + 3) / 4) * 4;
  const uint32_t image = stride * static_cast<uint32_t>(snap.height);
  std::vector<unsigned char> head;
  head.push_back('B');
  head.push_back('M');
  put32(head, 14 + 40 + image);  // file size
  put32(head, 0);                // reserved
  put32(head, 14 + 40);          // offset of the bits
  put32(head, 40);               // BITMAPINFOHEADER
  put32(head, static_cast<uint32_t>(snap.width));
  put32(head, static_cast<uint32_t>(snap.height));
  put16(head, 1);
  put16(head, 24);
  put32(head, BI_RGB);
  put32(head, image);
  put32(head, 3780);  // 96 dots per inch
  put32(head, 3780);
  put32(head, 0);
  put32(head, 0);
  out = std::move(head);
  out.reserve(out.size() + image);
  std::vector<unsigned char> row(stride, 0);
  for (int y = snap.height - 1; y >= 0; --y) {
    const uint32_t* p = snap.pixels + static_cast<size_t>(y) * snap.width;
    for (int x = 0; x < snap.width; ++x) {
      row[3 * x] = p[x] & 255u;
      row[3 * x + 1] = (p[x] >> 8) & 255u;
      row[3 * x + 2] = (p[x] >> 16) & 255u;
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return true;
}

int capture(HDC dc, const char* path, bool (*writer)(Bytes&, const Snapshot&)) {
  if (path == nullptr) return -1;
  Bytes out;
  {
    // The writers call nothing of the drawing state: the lock is held
    // while they read the pixels.
    State& s = state();
    std::lock_guard<std::mutex> g(s.lock);
    DeviceContext* d = findDc(s, dc);
    if (d == nullptr || !d->surface) return -1;
    d->surface->allocateForReading();
    const Snapshot snap{d->surface->width, d->surface->height, d->surface->pixels.data()};
    if (snap.width <= 0 || snap.height <= 0) return -1;
    if (!writer(out, snap)) return -2;
  }
  if (platint::replaceFile(platint::toPath(path), out.data(), out.size()) != 0) return -2;
  return 0;
}

}  // namespace

}  // namespace platgdi

using namespace platgdi;

extern "C" {

PLAT_API int plat_CaptureDcPng(HDC dc, const char* path) { return capture(dc, path, writePng); }

PLAT_API int plat_CaptureDcBmp(HDC dc, const char* path) { return capture(dc, path, writeBmp); }

}  // extern "C"
