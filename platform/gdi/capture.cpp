/* Capture of a context's surface to a file: PNG through libpng (8-bit RGB)
 * and BMP (24-bit, bottom row first, written field by field). Each file is
 * written beside its target and renamed over it once complete, so a failed
 * capture leaves the target as it was. */
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "gdistate.h"

namespace platgdi {

namespace {

struct Snapshot {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;
};

bool snapshotOf(HDC dc, Snapshot& out) {
  State& s = state();
  std::lock_guard<std::mutex> g(s.lock);
  DeviceContext* d = findDc(s, dc);
  if (d == nullptr || !d->surface) return false;
  d->surface->allocateForReading();
  out.width = d->surface->width;
  out.height = d->surface->height;
  out.pixels = d->surface->pixels.copy();
  return true;
}

// A temporary file beside the target; renamed over it by commit().
class AtomicFile {
 public:
  explicit AtomicFile(const std::string& target) : target_(target) {
    std::string tmpl = target + ".tmpXXXXXX";
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) return;
    temp_ = tmpl;
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) close(fd);
  }
  ~AtomicFile() {
    if (file_ != nullptr) std::fclose(file_);
    if (!temp_.empty()) std::remove(temp_.c_str());
  }
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  FILE* file() { return file_; }
  bool commit() {
    if (file_ == nullptr) return false;
    const bool ok = std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!ok || !closed || std::rename(temp_.c_str(), target_.c_str()) != 0) return false;
    temp_.clear();
    return true;
  }

 private:
  std::string target_, temp_;
  FILE* file_ = nullptr;
};

bool writePng(FILE* f, const Snapshot& snap) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  std::vector<png_byte> row(static_cast<size_t>(snap.width) * 3);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(snap.width), static_cast<png_uint_32>(snap.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < snap.height; ++y) {
    const uint32_t* p = snap.pixels.data() + static_cast<size_t>(y) * snap.width;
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

bool writeBmp(FILE* f, const Snapshot& snap) {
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
  if (std::fwrite(head.data(), 1, head.size(), f) != head.size()) return false;
  std::vector<unsigned char> row(stride, 0);
  for (int y = snap.height - 1; y >= 0; --y) {
    const uint32_t* p = snap.pixels.data() + static_cast<size_t>(y) * snap.width;
    for (int x = 0; x < snap.width; ++x) {
      row[3 * x] = p[x] & 255u;
      row[3 * x + 1] = (p[x] >> 8) & 255u;
      row[3 * x + 2] = (p[x] >> 16) & 255u;
    }
    if (std::fwrite(row.data(), 1, row.size(), f) != row.size()) return false;
  }
  return true;
}

int capture(HDC dc, const char* path, bool (*writer)(FILE*, const Snapshot&)) {
  Snapshot snap;
  if (path == nullptr || !snapshotOf(dc, snap)) return -1;
  if (snap.width <= 0 || snap.height <= 0) return -1;
  AtomicFile out(path);
  if (out.file() == nullptr || !writer(out.file(), snap) || !out.commit()) return -2;
  return 0;
}

}  // namespace

}  // namespace platgdi

using namespace platgdi;

extern "C" {

PLAT_API int plat_CaptureDcPng(HDC dc, const char* path) { return capture(dc, path, writePng); }

PLAT_API int plat_CaptureDcBmp(HDC dc, const char* path) { return capture(dc, path, writeBmp); }

}  // extern "C"
