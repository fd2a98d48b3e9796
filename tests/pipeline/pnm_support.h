/* Test support: reading the netpbm files (P1 to P6) that bmptopnm,
 * tgatoppm and pngtopnm write, samples kept at the file's maximum value. */
#ifndef TARVEX_TEST_PNM_SUPPORT_H
#define TARVEX_TEST_PNM_SUPPORT_H

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace pnmtest {

struct Pnm {
  int width = 0;
  int height = 0;
  int maxval = 0;
  int channels = 0;              /* 1 grey or bilevel, 3 colour */
  std::vector<uint16_t> samples; /* row after row, channels a pixel */
  bool ok() const { return width > 0 && height > 0 && samples.size() == size_t(width) * height * channels; }
  uint16_t at(int x, int y, int ch) const { return samples[(size_t(y) * width + x) * channels + ch]; }
};

inline Pnm ParsePnm(const std::string& d) {
  Pnm p;
  size_t i = 0;
  auto number = [&]() -> int {
    for (;;) {
      while (i < d.size() && std::isspace(static_cast<unsigned char>(d[i]))) ++i;
      if (i < d.size() && d[i] == '#') {
        while (i < d.size() && d[i] != '\n') ++i;
        continue;
      }
      break;
    }
    int v = 0;
    while (i < d.size() && std::isdigit(static_cast<unsigned char>(d[i]))) v = v * 10 + (d[i++] - '0');
    return v;
  };
  if (d.size() < 3 || d[0] != 'P') return p;
  const int kind = d[1] - '0';
  i = 2;
  p.width = number();
  p.height = number();
  p.maxval = (kind == 1 || kind == 4) ? 1 : number();
  p.channels = (kind == 3 || kind == 6) ? 3 : 1;
  const size_t n = size_t(p.width) * p.height * p.channels;
  if (kind <= 3) {
    for (size_t k = 0; k < n; ++k) {
      if (kind == 1) {
        while (i < d.size() && d[i] != '0' && d[i] != '1') ++i;
        if (i < d.size()) p.samples.push_back(d[i++] == '1' ? 0 : 1);
      } else {
        p.samples.push_back(static_cast<uint16_t>(number()));
      }
    }
    return p;
  }
  ++i;  /* the one white-space byte after the header */
  if (kind == 4) {
    const size_t rowBytes = (size_t(p.width) + 7) / 8;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) {
        const size_t at = i + y * rowBytes + x / 8;
        if (at >= d.size()) return p;
        /* 1 is black: as a grey sample of maximum 1, black is 0. */
        p.samples.push_back(((static_cast<uint8_t>(d[at]) >> (7 - x % 8)) & 1) ? 0 : 1);
      }
    return p;
  }
  const bool wide = p.maxval > 255;
  for (size_t k = 0; k < n; ++k) {
    if (i + (wide ? 2 : 1) > d.size()) break;
    uint16_t v = static_cast<uint8_t>(d[i++]);
    if (wide) v = static_cast<uint16_t>((v << 8) | static_cast<uint8_t>(d[i++]));
    p.samples.push_back(v);
  }
  return p;
}

/* A bilevel image as packed rows, most significant bit first, 1 black;
 * false unless it is one. */
inline bool PackedRows(const Pnm& p, std::vector<std::vector<uint8_t>>* rows) {
  if (!p.ok() || p.maxval != 1) return false;
  rows->assign(p.height, std::vector<uint8_t>((p.width + 7) / 8, 0));
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (p.at(x, y, 0) == 0) (*rows)[y][x / 8] |= static_cast<uint8_t>(0x80u >> (x % 8));
  return true;
}

}  // namespace pnmtest

#endif
