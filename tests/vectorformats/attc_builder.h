// Writes Auto-trol ATTC drawings byte by byte for the tests and the fuzz
// seeds: the header (machine name, header kind, first block, extent) with
// or without the 16-byte 12 34 56 78 prefix, 6144-byte blocks chained by
// their headers with the drawing values, and records with 32-bit floats
// (odd codes) or 64-bit doubles (even codes), big-endian for SUN and
// little-endian for VAX.
#ifndef TARVEX_TESTS_VECTORFORMATS_ATTC_BUILDER_H
#define TARVEX_TESTS_VECTORFORMATS_ATTC_BUILDER_H

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tarvex::test::attcb {

struct Pt {
  double x, y;
};

// The record methods return finished byte strings in the byte order of the machine set at that
// moment. Set machine before building records for blocks, or they keep the old order while bytes()
// writes headers in the new one.
class Attc {
 public:
  std::string machine = "SUN";
  bool prefix = false;
  int32_t kind = 120;
  int32_t firstBlock = 2;
  double extent[6] = {0, 0, 0, 100, 100, 0};  // low x, y, z; high x, y, z
  // Drawing values of every block header.
  int32_t layerValue = 6;
  double textHeight = 2;
  double style = 0;
  std::string font = "helv";
  double lineWidth = -1;
  int32_t lineFlags = 0;
  // Records of each block; the drawing ends with a code-0 record after the
  // last block's records.
  std::vector<std::string> blocks{std::string()};

  // Only the first three letters count, in either case, so "vax 11/780" is little-endian and any
  // other name, such as "SGI", big-endian.
  bool big() const { return strncasecmp(machine.c_str(), "VAX", 3) != 0; }
  // Values arrive in the host's order and are reversed for big-endian output, so the result is
  // right only on a little-endian host.
  std::string raw(const void* p, size_t n) const {
    std::string s(static_cast<const char*>(p), n);
    if (big()) std::reverse(s.begin(), s.end());
    return s;
  }
  std::string i32(int32_t v) const { return raw(&v, 4); }
  std::string f32(double v) const {
    const float f = static_cast<float>(v);
    return raw(&f, 4);
  }
  std::string f64(double v) const { return raw(&v, 8); }
  std::string real(double v, bool wide) const { return wide ? f64(v) : f32(v); }
  std::string point(Pt p, bool wide) const {
    return wide ? f64(p.x) + f64(p.y) + f64(0) : f32(p.x) + f32(p.y) + std::string(4, '\0');
  }

  // A record: header (code, length in words, 8 bytes) and body.
  std::string rec(int32_t code, const std::string& body, int32_t words = -1) const {
    // An explicit length goes into the header unchecked, so it can disagree with the body;
    // otherwise it is the body's size in 4-byte words, without the 16 header bytes.
    return i32(code) + i32(words >= 0 ? words : static_cast<int32_t>(body.size() / 4)) + std::string(8, '\0') +
           body;
  }
  std::string layr(int32_t v, bool wide = false) const { return rec(wide ? 58 : 57, i32(v)); }
  std::string tpar(double height, double styleValue, const std::string& name, bool wide = false) const {
    std::string b = real(height, wide) + std::string(wide ? 16 : 8, '\0') + real(styleValue, wide) +
                    std::string(wide ? 8 : 4, '\0') + i32(3);
    std::string field = name.substr(0, 8);
    field.resize(8, ' ');
    return rec(wide ? 52 : 51, b + field);
  }
  std::string lfnt(double width, int32_t flags, bool wide = false) const {
    std::string b = real(width, wide) + std::string(wide ? 16 : 8, '\0') + "SOLID   " + i32(flags);
    // The bit 0x400 wins if both are set, and its two floats stay 32-bit even in a wide record.
    if (flags & 0x400) b += i32(2) + f32(1) + f32(0.5);
    else if (flags & 0x1000) b += i32(4) + "abcd";
    return rec(wide ? 54 : 53, b);
  }
  std::string poly(const std::vector<Pt>& pts, bool wide = false) const {
    std::string b;
    for (Pt p : pts) b += point(p, wide);
    return rec(wide ? 102 : 101, b);
  }
  std::string pont(Pt p, bool wide = false) const { return rec(wide ? 104 : 103, std::string(4, '\0') + point(p, wide)); }
  std::string pbeg(bool wide = false) const {
    return rec(wide ? 110 : 109, i32(1) + std::string(40, '\0') + point({0, 0}, wide));
  }
  std::string part(int32_t number, bool wide = false) const { return rec(wide ? 110 : 109, i32(number)); }
  // No point count is stored, only the length: four 32-bit points give 1 + 4 * 3 = 13 words, and
  // two 64-bit ones 1 + 2 * 6 = 13 as well.
  std::string ppts(const std::vector<Pt>& pts, bool wide = false, int32_t words = -1) const {
    std::string b = i32(3);
    for (Pt p : pts) b += point(p, wide);
    return rec(wide ? 110 : 109, b, words);
  }
  std::string text(double m1, double m4, Pt p1, Pt p2, const std::string& chars, bool wide = false,
                   int32_t count = -1) const {
    std::string b;
    for (int i = 0; i < 12; ++i) b += real(i == 0 ? m1 : i == 3 ? m4 : 0, wide);
    b += point(p1, wide) + point(p2, wide) + std::string(4, '\0');
    b += i32(count >= 0 ? count : static_cast<int32_t>(chars.size()));
    std::string c = chars;
    // Pads to whole words, at least one: 5 characters take 8 bytes, none take 4. The count before
    // them stays unpadded.
    c.resize(std::max<size_t>(4, (chars.size() + 3) / 4 * 4), '\0');
    return rec(wide ? 106 : 105, b + c);
  }

  std::string blockHeader(int32_t next, int32_t flag) const {
    std::string h = i32(next) + std::string(4, '\0') + i32(flag) + std::string(4, '\0');
    h += i32(layerValue) + std::string(4, '\0') + f64(textHeight) + std::string(16, '\0') + f64(style) +
         std::string(8, '\0') + i32(1);
    std::string name = font.substr(0, 8);
    name.resize(8, ' ');
    h += name + f64(lineWidth);
    // Any kind but 120 moves the line flags from offset 388 to 932 and the first record from 496
    // to 1040.
    const size_t d = kind == 120 ? 0 : 544;
    h.resize(388 + d, '\0');
    h += i32(lineFlags);
    h.resize(496 + d, '\0');
    return h;
  }

  std::string bytes() const {
    std::string head(244, '\0');
    std::string m = machine.substr(0, 32);
    head.replace(36, m.size(), m);
    head.replace(76, 4, i32(kind));
    head.replace(112, 4, i32(firstBlock));
    for (int i = 0; i < 6; ++i) head.replace(184 + 8 * i, 8, f64(extent[i]));
    std::string s = prefix ? std::string("\x12\x34\x56\x78", 4) + std::string(12, '\0') : std::string();
    const size_t base = s.size();
    s += head;
    for (size_t i = 0; i < blocks.size(); ++i) {
      const int32_t number = firstBlock + static_cast<int32_t>(i);
      // Block 2 starts at 12288 - 11264 = 1024 and block 3 at 7168, counted after the prefix.
      // firstBlock must be at least 2: 1 gives -5120, which wraps to a huge size.
      const size_t at = base + static_cast<size_t>(6144 * static_cast<int64_t>(number) - 11264);
      if (s.size() < at) s.resize(at, '\0');
      const int32_t next = i + 1 < blocks.size() ? number + 1 : 0;
      // Each block gets its own code-0 record, not just the last.
      std::string block = blockHeader(next, 0) + blocks[i] + rec(0, "");
      // Records beyond the block size are cut off, the code-0 record first; kind 120 leaves 6144 -
      // 496 = 5648 bytes for both.
      block.resize(6144, '\0');
      // The string ends exactly at this offset, so the replaced length is 0 and the block is
      // appended.
      s.replace(at, std::min(s.size() - at, block.size()), block);
    }
    return s;
  }
};

}  // namespace tarvex::test::attcb

#endif
