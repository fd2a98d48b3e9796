// Writes Micrografx DRW drawings byte by byte for the tests and the fuzz
// seeds: records of a length (255 and 16 bits for long ones), a type and
// data, run-length coded where the type is; object records of 83 bytes
// with their fields at their offsets; point lists and texts.
#ifndef TARVEX_TESTS_VECTORFORMATS_DRW_BUILDER_H
#define TARVEX_TESTS_VECTORFORMATS_DRW_BUILDER_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarvex::test::drwb {

// Run-length coding: runs of four or more bytes, and every byte 255, as
// 255, count, value.
inline std::string rle(const std::string& data) {
  std::string out;
  size_t i = 0;
  while (i < data.size()) {
    size_t n = 1;
    while (i + n < data.size() && data[i + n] == data[i] && n < 254) ++n;
    if (n >= 4 || static_cast<uint8_t>(data[i]) == 255) {
      out.push_back('\xFF');
      out.push_back(static_cast<char>(n));
      out.push_back(data[i]);
    } else {
      out.append(n, data[i]);
    }
    i += n;
  }
  return out;
}

// A record: length (decoded), type, data as stored.
inline std::string record(uint8_t type, const std::string& data, bool coded = true) {
  std::string s;
  if (data.size() < 255) {
    s.push_back(static_cast<char>(data.size()));
  } else {
    s.push_back('\xFF');
    s.push_back(static_cast<char>(data.size() & 0xFF));
    s.push_back(static_cast<char>((data.size() >> 8) & 0xFF));
  }
  s.push_back(static_cast<char>(type));
  return s + (coded ? rle(data) : data);
}

inline std::string le16(int32_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// An object record's 83 bytes.
struct Obj {
  std::string b = std::string(83, '\0');
  explicit Obj(uint8_t kind) {
    b[0] = static_cast<char>(kind);
    // A box wide enough to hold whatever the tests draw.
    set16(6, -30000).set16(8, -30000).set16(10, 30000).set16(12, 30000);
  }
  Obj& set8(size_t at, int v) {
    b[at] = static_cast<char>(v);
    return *this;
  }
  Obj& set16(size_t at, int32_t v) {
    b.replace(at, 2, le16(v));
    return *this;
  }
  Obj& origin(int x, int y) { return set16(2, x).set16(4, y); }
  Obj& colour(int c0, int c1, int c2) { return set8(20, c0).set8(21, c1).set8(22, c2); }
  Obj& fill(int c0, int c1, int c2) { return set8(34, 0x40).set8(35, c0).set8(36, c1).set8(37, c2); }
  std::string rec() const { return record(7, b); }
};

inline std::string points(const std::vector<std::pair<int, int>>& pts) {
  std::string d;
  for (auto [x, y] : pts) d += le16(x) + le16(y);
  return record(6, d);
}

// The file: the version record, the record of type 3, the body, the end.
inline std::string drawing(int version, const std::string& body, bool end = true) {
  std::string s = record(255, std::string(1, static_cast<char>(version)), false);
  s += record(3, std::string("\x01\x00\x02\x00", 4));
  return s + body + (end ? record(0, "", false) : std::string());
}

}  // namespace tarvex::test::drwb

#endif
