// Tables shared by the JPEG stages: the zigzag order, the quantisation and
// Huffman tables that the encoder uses (the JFIF header writer declares the
// same), canonical Huffman code assignment, and the fixed-point JFIF colour
// equations between R, G, B and Y, Cb, Cr.
#ifndef TARVEX_PIPELINE_JPEG_TABLES_H
#define TARVEX_PIPELINE_JPEG_TABLES_H

#include <array>
#include <cstdint>

#include "tarvex_jpeg_tables.h"

namespace trl::jpeg {

// The standard tables, shared with the JFIF header writer.
using tarvex::jpeg::kAcChroma;
using tarvex::jpeg::kAcLuma;
using tarvex::jpeg::kDcChroma;
using tarvex::jpeg::kDcLuma;
using tarvex::jpeg::kQuantChroma;
using tarvex::jpeg::kQuantLuma;
using tarvex::jpeg::kZigzag;
using tarvex::jpeg::StandardTable;

// The code and its length of every symbol of a standard table (the usual
// canonical assignment: codes of a length count up from where the previous
// length ended, doubled at each length).
struct EncodeTable {
  uint16_t code[256] = {};
  uint8_t length[256] = {};
};
constexpr EncodeTable makeEncodeTable(const StandardTable& t) {
  EncodeTable e{};
  uint32_t code = 0, k = 0;
  for (uint32_t len = 1; len <= 16; ++len) {
    for (uint32_t n = 0; n < t.counts[len - 1]; ++n, ++k) {
      e.code[t.symbols[k]] = static_cast<uint16_t>(code++);
      e.length[t.symbols[k]] = static_cast<uint8_t>(len);
    }
    code <<= 1;
  }
  return e;
}

// JFIF colour equations in fixed point with 16 fraction bits:
//   Y  =  0.299 R + 0.587 G + 0.114 B
//   Cb = -0.168736 R - 0.331264 G + 0.5 B + 128
//   Cr =  0.5 R - 0.418688 G - 0.081312 B + 128
//   R = Y + 1.402 (Cr - 128), G = Y - 0.344136 (Cb - 128) - 0.714136 (Cr - 128),
//   B = Y + 1.772 (Cb - 128)
constexpr int32_t kScaleBits = 16;
constexpr int32_t fix(double x) { return static_cast<int32_t>(x * (1 << kScaleBits) + 0.5); }
constexpr int32_t kHalf = 1 << (kScaleBits - 1);

// Per-value products of the forward equations: the sums of three entries
// (one per component) shifted right by 16 give Y, Cb and Cr centred on 0.
struct ForwardColour {
  int32_t y[3][256];
  int32_t cb[3][256];
  int32_t cr[3][256];
};
constexpr ForwardColour makeForwardColour() {
  ForwardColour f{};
  for (int32_t v = 0; v < 256; ++v) {
    f.y[0][v] = fix(0.299) * v;
    f.y[1][v] = fix(0.587) * v;
    f.y[2][v] = fix(0.114) * v + kHalf;
    f.cb[0][v] = -fix(0.168735892) * v;
    f.cb[1][v] = -fix(0.331264108) * v;
    // B/2, rounding: the 0.5 factor, the half, less one so that the
    // largest value stays below 128.
    f.cb[2][v] = (v << (kScaleBits - 1)) + kHalf - 1;
    f.cr[0][v] = (v << (kScaleBits - 1)) + kHalf - 1;
    f.cr[1][v] = -fix(0.418687589) * v;
    f.cr[2][v] = -fix(0.081312411) * v;
  }
  return f;
}

}  // namespace trl::jpeg

#endif
