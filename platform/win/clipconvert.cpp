/* Pictures and texts of the clipboard as the display's other programs
 * exchange them (clipconvert.h). */
#include "clipconvert.h"

#include <png.h>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include <string_view>
#include <vector>

#include "base/tarvex_alloc.h"
#include "base/tarvex_cp1252.h"
#include "tarvexplat.h"
#include "base/tarvex_byteorder.h"

namespace platwin {

namespace {

// The largest side of a picture taken from another program, and the most
// bytes its bitmap may take whatever memory is free.
constexpr uint32_t kMaxSide = 65535;
constexpr uint64_t kMaxPictureBytes = uint64_t{1} << 30;

/* The memory check: a picture of this many bytes fits what the process may
 * still get. */
bool memoryAllows(uint64_t bytes) {
  if (bytes > kMaxPictureBytes) return false;
  MEMORYSTATUS m{};
  m.dwLength = sizeof m;
  GlobalMemoryStatus(&m);
  return bytes <= m.dwAvailVirtual;
}

uint64_t rowBytes(uint64_t width, uint32_t bits) { return (width * bits + 31) / 32 * 4; }

/* A bitmap's header, colour table and rows, checked against its block. */
struct DibView {
  uint32_t width = 0, height = 0, bits = 0;
  bool topDown = false;
  uint64_t stride = 0;
  const uint8_t* rows = nullptr;
  const uint8_t* palette = nullptr;
  uint32_t colours = 0, entry = 4;  // colour table entries and their size
};

/* Reads a bitmap's header; bitsAt is where the rows start in the block
 * (a file header's offset), 0 for right after the colour table. */
bool viewDib(const uint8_t* p, size_t n, uint64_t bitsAt, DibView& v) {
  if (n < 12) return false;
  const uint32_t header = tarvex::bo::getU32(p);
  uint32_t planes = 0, compression = 0, used = 0;
  int64_t height = 0;
  if (header == 12) {
    v.width = tarvex::bo::getU16(p + 4);
    height = tarvex::bo::getU16(p + 6);
    planes = tarvex::bo::getU16(p + 8);
    v.bits = tarvex::bo::getU16(p + 10);
    v.entry = 3;
  } else if (header >= 40 && header <= n) {
    const int32_t w = int32_t(tarvex::bo::getU32(p + 4));
    if (w <= 0) return false;
    v.width = uint32_t(w);
    height = int32_t(tarvex::bo::getU32(p + 8));
    planes = tarvex::bo::getU16(p + 12);
    v.bits = tarvex::bo::getU16(p + 14);
    compression = tarvex::bo::getU32(p + 16);
    used = tarvex::bo::getU32(p + 32);
  } else {
    return false;
  }
  if (planes != 1 || compression != 0) return false;
  if (v.bits != 1 && v.bits != 4 && v.bits != 8 && v.bits != 24 && v.bits != 32) return false;
  v.topDown = height < 0;
  const uint64_t rows = uint64_t(height < 0 ? -height : height);
  if (v.width == 0 || rows == 0 || v.width > kMaxSide || rows > kMaxSide) return false;
  v.height = uint32_t(rows);
  v.colours = v.bits <= 8 ? (used != 0 ? used : 1u << v.bits) : used;
  if (v.colours > 256) return false;
  if (v.bits <= 8 && v.colours == 0) return false;
  const uint64_t table = uint64_t(header) + uint64_t(v.colours) * v.entry;
  if (table > n) return false;
  v.palette = p + header;
  if (bitsAt == 0) bitsAt = table;
  if (bitsAt < table || bitsAt > n) return false;
  v.stride = rowBytes(v.width, v.bits);
  if (v.stride * v.height > n - bitsAt) return false;
  v.rows = p + bitsAt;
  return true;
}

/* Row y (0 the top) as RGB, or BGR when bgr. */
void rowOf(const DibView& v, uint32_t y, uint8_t* out, bool bgr) {
  const uint8_t* row = v.rows + (v.topDown ? y : v.height - 1 - y) * v.stride;
  const int r = bgr ? 2 : 0, b = bgr ? 0 : 2;
  for (uint32_t x = 0; x < v.width; ++x, out += 3) {
    const uint8_t* colour;
    if (v.bits == 24 || v.bits == 32) {
      colour = row + size_t(x) * (v.bits / 8);
    } else {
      const uint32_t bitAt = x * v.bits;
      const uint32_t index = (row[bitAt / 8] >> (8 - v.bits - bitAt % 8)) & ((1u << v.bits) - 1);
      if (index >= v.colours) {
        out[0] = out[1] = out[2] = 0;
        continue;
      }
      colour = v.palette + size_t(index) * v.entry;
    }
    out[r] = colour[2];
    out[1] = colour[1];
    out[b] = colour[0];
  }
}

/* A new global block holding an empty 24-bit bitmap of the size, rows
 * still to fill: locked, its bytes into *bits (null when the memory check
 * refuses the size or no block can be had). */
HGLOBAL newDib(uint32_t width, uint32_t height, uint8_t** bits) {
  const uint64_t stride = rowBytes(width, 24);
  const uint64_t size = 40 + stride * height;
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || !memoryAllows(size)) return nullptr;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size_t(size));
  if (block == nullptr) return nullptr;
  auto* p = static_cast<uint8_t*>(GlobalLock(block));
  const uint32_t header[] = {40, width, height, 1u | 24u << 16, 0, uint32_t(stride * height)};
  for (size_t i = 0; i < sizeof header / 4; ++i)
    for (int k = 0; k < 4; ++k) p[i * 4 + k] = uint8_t(header[i] >> (8 * k));
  *bits = p + 40;
  return block;
}

void dropDib(HGLOBAL block) {
  if (block == nullptr) return;
  GlobalUnlock(block);
  GlobalFree(block);
}

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
void flushNothing(png_structp) {}
// A PNG image that does not decode is logged with libpng's reason.
void pngError(png_structp png, png_const_charp why) {
  if (png_get_error_ptr(png) != nullptr) fprintf(stderr, "windows: a PNG image on the clipboard: %s\n", why);
  png_longjmp(png, 1);
}
void pngWarning(png_structp, png_const_charp) {}

struct Source {
  const uint8_t* at;
  size_t left;
};
void readBytes(png_structp png, png_bytep out, png_size_t length) {
  auto* s = static_cast<Source*>(png_get_io_ptr(png));
  if (length > s->left) png_error(png, "truncated");
  memcpy(out, s->at, length);
  s->at += length;
  s->left -= length;
}

/* Writes the rows of a checked bitmap as PNG into out (false on failure).
 * Only plain data lives across the jump buffer. */
bool writePng(const DibView& v, std::string* out, std::vector<uint8_t>* row) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, out, appendBytes, flushNothing);
  // Pictures are put on the clipboard to be read soon: fast compression.
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, v.width, v.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (uint32_t y = 0; y < v.height; ++y) {
    rowOf(v, y, row->data(), false);
    png_write_row(png, row->data());
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

/* Reads a PNG image's rows straight into a new bitmap block (bottom-up,
 * BGR), left locked in *dib. */
bool readPng(Source* src, HGLOBAL* dib, std::vector<png_bytep>* rows) {
  static int reading = 0;  // the error pointer marks a read, whose errors are logged
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reading, pngError, pngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    dropDib(*dib);
    *dib = nullptr;
    return false;
  }
  png_set_read_fn(png, src, readBytes);
  png_set_user_limits(png, kMaxSide, kMaxSide);
  // The image came from another program through the X server, not from a
  // disk: the checksums of the compressed data are not worth computing
  // (every length and bound is still checked).
  png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#ifdef PNG_IGNORE_ADLER32
  png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info), height = png_get_image_height(png, info);
  const int type = png_get_color_type(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  uint8_t* bits = nullptr;
  if (png_get_rowbytes(png, info) != size_t(width) * 3 || !tarvex::allocates([&] { rows->resize(height); }) ||
      (*dib = newDib(width, height, &bits)) == nullptr) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  const size_t stride = size_t(rowBytes(width, 24));
  for (png_uint_32 y = 0; y < height; ++y) (*rows)[y] = bits + size_t(height - 1 - y) * stride;
  png_read_image(png, rows->data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

std::string dibToBmpFile(const std::string& dib) {
  const auto* p = reinterpret_cast<const uint8_t*>(dib.data());
  DibView v;
  if (!viewDib(p, dib.size(), 0, v) || dib.size() > 0xFFFFFFFFu - 14) return "";
  std::string file;
  if (!tarvex::allocates([&] {
        file.assign(14, '\0');
        file += dib;
      }))
    return "";
  file[0] = 'B';
  file[1] = 'M';
  tarvex::bo::putU32(&file[2], uint32_t(file.size()));
  tarvex::bo::putU32(&file[10], uint32_t(14 + (v.rows - p)));
  return file;
}

std::string dibToPng(const std::string& dib) {
  DibView v;
  std::string png;
  std::vector<uint8_t> row;
  if (!viewDib(reinterpret_cast<const uint8_t*>(dib.data()), dib.size(), 0, v) ||
      !tarvex::allocates([&] { row.resize(size_t(v.width) * 3); }) || !writePng(v, &png, &row))
    return "";
  return png;
}

HGLOBAL pngToDib(const void* bytes, size_t size) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes == nullptr || size < 8 || memcmp(bytes, kSignature, 8) != 0) return nullptr;
  Source src{static_cast<const uint8_t*>(bytes), size};
  std::vector<png_bytep> rows;
  HGLOBAL dib = nullptr;
  if (!readPng(&src, &dib, &rows)) return nullptr;
  GlobalUnlock(dib);
  return dib;
}

HGLOBAL bmpFileToDib(const void* bytes, size_t size) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  if (p == nullptr || size < 14 + 12 || p[0] != 'B' || p[1] != 'M') return nullptr;
  const uint32_t offset = tarvex::bo::getU32(p + 10);
  DibView v;
  if (offset < 14 || !viewDib(p + 14, size - 14, offset - 14, v)) return nullptr;
  uint8_t* out = nullptr;
  HGLOBAL dib = newDib(v.width, v.height, &out);
  if (dib == nullptr) return nullptr;
  const size_t stride = size_t(rowBytes(v.width, 24));
  for (uint32_t y = 0; y < v.height; ++y) rowOf(v, y, out + size_t(v.height - 1 - y) * stride, true);
  GlobalUnlock(dib);
  return dib;
}

std::string textFromDisplay(const void* bytes, size_t size, bool latin1) {
  if (bytes == nullptr) return "";
  const auto* p = static_cast<const char*>(bytes);
  const std::string_view text(p, strnlen(p, size));
  if (!latin1 && tarvex::isValidUtf8(text)) return std::string(text);
  return tarvex::cp1252ToUtf8(text);
}

bool isTextTarget(const std::string& t) {
  return t == "UTF8_STRING" || t == "text/plain;charset=utf-8" || t == "STRING" || t == "TEXT";
}

bool isPictureTarget(const std::string& t) { return t == "image/png" || t == "image/bmp"; }

bool bytesForTarget(unsigned format, const std::string& block, const std::string& target, std::string& out) {
  return tarvex::allocates([&] {
    out.clear();
    if (format == CF_TEXT && isTextTarget(target)) {
      const std::string text = block.substr(0, strnlen(block.data(), block.size()));
      if (target == "UTF8_STRING" || target == "text/plain;charset=utf-8") {
        out = tarvex::isValidUtf8(text) ? text : tarvex::cp1252ToUtf8(text);
        return;
      }
      // Latin-1: the characters up to U+00FF are its bytes.
      const std::string utf8 = tarvex::isValidUtf8(text) ? text : tarvex::cp1252ToUtf8(text);
      for (size_t i = 0; i < utf8.size();) {
        uint32_t code = 0;
        size_t length = 1;
        if (!tarvex::decodeUtf8(utf8, i, code, length)) code = '?';
        out += code <= 0xFF ? char(code) : '?';
        i += length;
      }
      return;
    }
    if (format == CF_DIB && target == "image/png") out = dibToPng(block);
    else if (format == CF_DIB && target == "image/bmp") out = dibToBmpFile(block);
    else if (format >= 0xC000 && !isTextTarget(target) && !isPictureTarget(target)) out = block;
  }) && !out.empty();
}

HGLOBAL blockFromTarget(const std::string& target, unsigned registered, const std::string& bytes, unsigned& format) {
  format = 0;
  HGLOBAL block = nullptr;
  unsigned made = 0;
  if (target == "image/png") {
    block = pngToDib(bytes.data(), bytes.size());
    made = CF_DIB;
  } else if (target == "image/bmp") {
    block = bmpFileToDib(bytes.data(), bytes.size());
    made = CF_DIB;
  } else {
    std::string copy;
    if (!tarvex::allocates([&] {
          if (isTextTarget(target)) {
            copy = textFromDisplay(bytes.data(), bytes.size(), target == "STRING");
            copy += '\0';
            made = CF_TEXT;
          } else if (registered >= 0xC000) {
            copy = bytes;
            made = registered;
          }
        }) ||
        made == 0)
      return nullptr;
    block = GlobalAlloc(GMEM_MOVEABLE, copy.size());
    if (block != nullptr && !copy.empty()) {
      memcpy(GlobalLock(block), copy.data(), copy.size());
      GlobalUnlock(block);
    }
  }
  if (block != nullptr) format = made;
  return block;
}

}  // namespace platwin
