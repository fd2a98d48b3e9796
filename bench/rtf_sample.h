// A generated RTF document of a given size for the office-reader
// benchmarks: text, control words with and without parameters, hex bytes,
// nested groups and one binary picture, from a fixed seed.
#ifndef TARVEX_BENCH_RTF_SAMPLE_H
#define TARVEX_BENCH_RTF_SAMPLE_H

#include <cstdint>
#include <string>

namespace rtfsample {

struct Rng {
  uint32_t s;
  uint32_t next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
};

// A generated RTF document of about the given size.
inline std::string generateRtf(size_t size) {
  static const char* const kWords[] = {"b", "i", "ul", "fs", "f", "cf", "li", "ri", "sa", "sb", "qc", "ql", "par",
                                       "pard", "plain", "tab", "cell", "cellx", "trowd", "row", "highlight", "lang"};
  static const char* const kText[] = {"The quick brown fox ", "jumps over the lazy dog. ", "Lorem ipsum dolor ",
                                      "sit amet, consectetur ", "adipiscing elit ", "Grundstücksverkehr "};
  Rng rng{1234};
  std::string out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Arial;}}\n";
  int depth = 1;
  bool binDone = false;
  while (out.size() < size) {
    const uint32_t r = rng.next() % 100;
    if (r < 45) {
      out += kText[rng.next() % 6];
    } else if (r < 80) {
      out += '\\';
      out += kWords[rng.next() % 22];
      if (rng.next() % 3 != 0) out += std::to_string(static_cast<int>(rng.next() % 2000) - 100);
      if (rng.next() % 2 == 0) out += ' ';
    } else if (r < 88) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\'";
      out += kHex[8 + rng.next() % 8];
      out += kHex[rng.next() % 16];
    } else if (r < 94 && depth < 20) {
      out += '{';
      ++depth;
    } else if (depth > 1) {
      out += '}';
      --depth;
    } else {
      out += "\\par\n";
    }
    if (!binDone && out.size() > size / 2) {
      out += "{\\*\\blipuid \\bin65536 ";
      for (int i = 0; i < 65536; ++i) out += static_cast<char>(rng.next() & 0xFF);
      out += '}';
      binDone = true;
    }
  }
  while (depth-- > 0) out += '}';
  return out;
}

}  // namespace rtfsample

#endif
