// Writes DSI-DWG files and DSI hybrid files byte by byte for the tests and
// the fuzz seeds: 64-byte records with IEEE or Microsoft Binary Format
// floats, their data blocks, the header record counting every unit, and the
// 164-byte hybrid header with its three raster blocks before the records.
#ifndef TARVEX_TESTS_VECTORFORMATS_DSI_BUILDER_H
#define TARVEX_TESTS_VECTORFORMATS_DSI_BUILDER_H

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace tarvex::test::dsib {

// One record; value 5 is the code and a word.
struct Rec {
  float v[14] = {};
  int16_t code = 0;
  int16_t colour = 1;
  int16_t lineCode = 1001;
  int16_t segment = 0;
  int16_t fill = 0;
};

inline void put16(std::string& s, size_t at, int32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
inline uint32_t bitsOf(float f) {
  uint32_t u = 0;
  std::memcpy(&u, &f, 4);
  return u;
}
// An IEEE single as Microsoft Binary Format: exponent byte last (bias 129),
// the sign in the top bit of the third byte.
inline uint32_t mbfOf(float f) {
  const uint32_t u = bitsOf(f);
  const uint32_t sign = u >> 31, exponent = (u >> 23) & 0xFF, mantissa = u & 0x7FFFFF;
  if (exponent == 0) return 0;
  return ((exponent + 2) << 24) | (sign << 23) | mantissa;
}

inline std::string unit(const Rec& r, bool mbf) {
  std::string s(64, '\0');
  for (int i = 0; i < 14; ++i)
    if (i != 5) put32(s, 4 * i, mbf ? mbfOf(r.v[i]) : bitsOf(r.v[i]));
  put16(s, 20, r.code);
  put16(s, 56, r.colour);
  put16(s, 58, r.lineCode);
  put16(s, 60, r.segment);
  put16(s, 62, r.fill);
  return s;
}

// A data block: the bytes, cut or zero-filled to 64.
inline std::string block(const std::string& bytes) {
  std::string b = bytes.substr(0, 64);
  b.resize(64, '\0');
  return b;
}

// A line (segment number below 20000) or a figure's segment.
inline Rec segment(float x0, float y0, float x1, float y1, int16_t number = 0) {
  Rec r;
  r.code = 16;
  r.v[7] = x0;
  r.v[8] = y0;
  r.v[0] = x1;
  r.v[1] = y1;
  r.segment = number;
  return r;
}
inline Rec fillRecord(int16_t colour, float mode, int16_t number) {
  Rec r;
  r.code = 15;
  r.v[3] = 9;
  r.v[6] = colour;
  r.v[10] = mode;
  r.segment = number;
  return r;
}
inline Rec arc(float cx, float cy, float radius, float start, float end) {
  Rec r;
  r.code = 3;
  r.v[0] = cx;
  r.v[1] = cy;
  r.v[2] = radius;
  r.v[11] = r.v[12] = 1;
  r.v[3] = start;
  r.v[6] = end;
  return r;
}
inline Rec arrow(float x0, float y0, float x1, float y1, float head, float ratio) {
  Rec r = segment(x0, y0, x1, y1);
  r.code = 20;
  r.v[2] = head;
  r.v[12] = ratio;
  r.v[3] = x0 - x1;
  r.v[6] = y0 - y1;
  r.v[9] = -199;
  r.v[11] = 1;
  return r;
}
inline Rec text(float x, float y, float height, float widthRatio, int length) {
  Rec r;
  r.code = 21;
  r.v[0] = x;
  r.v[1] = y;
  r.v[3] = height;
  r.v[6] = widthRatio;
  r.v[2] = r.v[10] = static_cast<float>(length);
  r.v[9] = r.v[11] = r.v[12] = 1;
  return r;
}

// A drawing: records and blocks after the header, which counts them all.
class Drawing {
 public:
  Drawing& add(const Rec& r) {
    units_.push_back(r);
    blocks_.emplace_back();
    return *this;
  }
  // A record followed by its data block.
  Drawing& add(const Rec& r, const std::string& data) {
    units_.push_back(r);
    blocks_.push_back(block(data));
    return *this;
  }
  size_t unitCount() const {
    size_t n = 1;
    for (const auto& b : blocks_) n += b.empty() ? 1 : 2;
    return n;
  }
  // The file; count: value 0 of the header (default: every unit).
  std::string bytes(bool mbf = false, std::optional<double> count = std::nullopt) const {
    Rec header;
    header.v[0] = static_cast<float>(count.value_or(static_cast<double>(unitCount())));
    header.colour = header.lineCode = 0;
    std::string s = unit(header, mbf);
    for (size_t i = 0; i < units_.size(); ++i) {
      s += unit(units_[i], mbf);
      s += blocks_[i];
    }
    return s;
  }

 private:
  std::vector<Rec> units_;
  std::vector<std::string> blocks_;
};

// A DSI hybrid file: the header, three blocks of the given lengths (their
// bytes are the raster part's), then the vector records.
struct Hybrid {
  float xMin = 0, xMax = 100, yMax = 50, yMin = 0;
  uint16_t resolution = 200;
  uint32_t width = 1000, height = 500;
  uint32_t records = 0;  // the vector record count of the header
  uint32_t rasterBytes = 0;
  uint16_t coding = 4;  // Group 4
  std::string blocks[3];
  std::string vectors;
  std::string bytes() const {
    std::string s(164, '\0');
    s[0] = 'D';
    s[1] = 'I';
    put16(s, 38, 1);
    put32(s, 14, bitsOf(xMin));
    put32(s, 18, bitsOf(xMax));
    put32(s, 22, bitsOf(yMax));
    put32(s, 26, bitsOf(yMin));
    put16(s, 40, resolution);
    put32(s, 48, static_cast<uint32_t>(blocks[0].size()));
    put32(s, 64, static_cast<uint32_t>(blocks[1].size()));
    put32(s, 80, static_cast<uint32_t>(blocks[2].size()));
    put16(s, 100, 0);
    put32(s, 102, records);
    put32(s, 128, rasterBytes);
    put16(s, 132, coding);
    put32(s, 134, width);
    put32(s, 138, height);
    return s + blocks[0] + blocks[1] + blocks[2] + vectors;
  }
};

}  // namespace tarvex::test::dsib

#endif
