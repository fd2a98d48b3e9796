// Helpers of the font-file driver tests: a driver instance of the driver
// table, the DeriveFont tag stream and the glyph enumeration recorded, font
// files written into a temporary folder, and an outline walker.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tarvex22.h"
#include "tarvex_test.h"

namespace fontfiles {

struct TagRecord {
  int tag;
  int value;                     // u16 tags; -1 for tags without value
  std::vector<uint16_t> widths;  // tag 80
  std::vector<uint8_t> cls;      // tag 52
};

// The tag stream of one DeriveFont; widths of tag 80 are taken for the
// range of the tags 78 and 79 before it.
struct TagLog {
  std::vector<TagRecord> tags;
  int first = 0;
  int last = -1;
  static int32_t callback(void* context, int32_t tag, const void* value) {
    auto* log = static_cast<TagLog*>(context);
    TagRecord r{tag, -1, {}, {}};
    const auto* u = static_cast<const uint16_t*>(value);
    if (tag == 52 && value) {
      const auto* b = static_cast<const uint8_t*>(value);
      r.cls.assign(b, b + 9);
    } else if (tag == 80 && value) {
      for (int c = log->first; c <= log->last; ++c) r.widths.push_back(u[c - log->first]);
      r.value = u[0];
    } else if (value) {
      r.value = *u;
    }
    if (tag == 78) log->first = r.value;
    if (tag == 79) log->last = r.value;
    log->tags.push_back(r);
    return 0;
  }
  std::vector<int> sequence() const {
    std::vector<int> s;
    for (const TagRecord& r : tags) s.push_back(r.tag);
    return s;
  }
  // The value of the last tag of that number; -2 when it never came.
  int value(int tag) const {
    for (auto it = tags.rbegin(); it != tags.rend(); ++it) {
      if (it->tag == tag) return it->value;
    }
    return -2;
  }
  const TagRecord* find(int tag) const {
    for (const TagRecord& r : tags) {
      if (r.tag == tag) return &r;
    }
    return nullptr;
  }
};

struct Glyph {
  uint16_t code;
  std::vector<int32_t> points;
  std::vector<int32_t> lengths;
};
struct GlyphLog {
  std::vector<Glyph> glyphs;
  static int32_t callback(void* context, int32_t, uint16_t code, const int32_t* points,
                          int32_t count, const int32_t* lengths, int32_t lines) {
    auto* log = static_cast<GlyphLog*>(context);
    Glyph g{code, std::vector<int32_t>(points, points + 2 * count),
            std::vector<int32_t>(lengths, lengths + lines)};
    log->glyphs.push_back(g);
    return 0;
  }
};

// A driver instance of the driver table, destroyed with the object.
class DriverInstance {
 public:
  explicit DriverInstance(FontTypeCode type) : driver_(fnt_DriverOf(type)) {
    if (driver_ && driver_->create) instance_ = driver_->create(nullptr);
  }
  ~DriverInstance() {
    if (driver_ && instance_) driver_->destroy(instance_);
  }
  DriverInstance(const DriverInstance&) = delete;
  DriverInstance& operator=(const DriverInstance&) = delete;
  const FontDriver* operator->() const { return driver_; }
  bool ok() const { return driver_ && instance_; }
  void* instance() const { return instance_; }
  int add(const std::string& path) const {
    FileSpec spec{};
    if (flr_PathToFileSpec(path.c_str(), &spec) != 0) return -99;
    return driver_->addFile(instance_, &spec);
  }
  ResourceFont* find(const char* name) const { return driver_->findFont(instance_, name); }
  int derive(ResourceFont* font, TagLog& log) const {
    return driver_->deriveFont(instance_, font, TagLog::callback, &log);
  }
  int enumerate(const std::string& path, uint16_t first, uint16_t last, GlyphLog& log) const {
    FileSpec spec{};
    if (flr_PathToFileSpec(path.c_str(), &spec) != 0) return -99;
    return driver_->enumGlyphs(&spec, first, last, GlyphLog::callback, &log);
  }
  int probe(const std::string& bytes) const {
    Stream* stream = nullptr;
    if (FLR_OpenMemory(bytes.data(), FLR_MODE_READ, uint32_t(bytes.size()), &stream) != 0) return -99;
    const int r = driver_->probeFile(stream);
    FLR_Close(stream);
    return r;
  }
  int probeFile(const std::string& path) const {
    FileSpec spec{};
    Stream* stream = nullptr;
    if (flr_PathToFileSpec(path.c_str(), &spec) != 0 ||
        FLR_OpenFile(&spec, FLR_MODE_READ, &stream) != 0) {
      return -99;
    }
    const int r = driver_->probeFile(stream);
    FLR_Close(stream);
    return r;
  }

 private:
  const FontDriver* driver_ = nullptr;
  void* instance_ = nullptr;
};

// One open contour of an outline: kind and every point in font units (16.16 / 65536).
struct Contour {
  uint32_t kind;
  std::vector<std::pair<double, double>> points;
};
inline std::vector<Contour> contoursOf(const uint8_t* outline, int32_t size) {
  std::vector<Contour> out;
  size_t at = 0;
  auto u32 = [&](size_t p) { uint32_t v; std::memcpy(&v, outline + p, 4); return v; };
  auto i32 = [&](size_t p) { int32_t v; std::memcpy(&v, outline + p, 4); return v; };
  auto u16 = [&](size_t p) { uint16_t v; std::memcpy(&v, outline + p, 2); return v; };
  while (size > 0 && at + 16 <= size_t(size)) {
    const uint32_t csize = u32(at);
    if (csize < 16 || at + csize > size_t(size)) {
      ADD_FAILURE() << "bad contour size " << csize;
      break;
    }
    Contour c{u32(at + 4), {{i32(at + 8) / 65536.0, i32(at + 12) / 65536.0}}};
    size_t p = at + 16;
    while (p + 4 <= at + csize) {
      const uint16_t n = u16(p + 2);
      EXPECT_EQ(u16(p), 1);
      for (size_t i = 0; i < n; ++i) {
        c.points.push_back({i32(p + 4 + 8 * i) / 65536.0, i32(p + 8 + 8 * i) / 65536.0});
      }
      p += 4 + 8 * size_t(n);
    }
    EXPECT_EQ(p, at + csize);
    out.push_back(c);
    at += csize;
  }
  return out;
}

}  // namespace fontfiles
