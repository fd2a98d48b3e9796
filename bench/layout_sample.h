// A generated RTF document of a given number of pages for the layout
// benchmark: paragraphs of text with tabs, a heading now and then and a
// table row every 20 pages, from a fixed seed.
#ifndef TARVEX_BENCH_LAYOUT_SAMPLE_H
#define TARVEX_BENCH_LAYOUT_SAMPLE_H

#include <cstdint>
#include <string>

namespace layoutsample {

// About nine paragraphs of five lines fill a page of Times New Roman 12 pt.
inline std::string generateRtf(int pages) {
  static const char* const kText[] = {"The quick brown fox ", "jumps over the lazy dog. ", "Lorem ipsum dolor ",
                                      "sit amet, consectetur ", "adipiscing elit, ", "sed do eiusmod tempor "};
  uint32_t s = 4321;
  auto next = [&s] {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  };
  std::string out = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fswiss Arial;}}\\f0\\fs24\n";
  const int paragraphs = pages * 9;
  for (int p = 0; p < paragraphs; ++p) {
    if (p % 180 == 179) {
      out += "\\trowd\\trgaph100\\cellx3000\\cellx6000\\cellx8640\\pard\\intbl Cell one\\cell Cell two with more text"
             "\\cell 123.45\\cell\\row\\pard\n";
      continue;
    }
    if (p % 40 == 0) {
      out += "\\pard\\sb240\\sa120\\keepn\\b\\fs28 Heading " + std::to_string(p / 40 + 1) + "\\par\\pard\\b0\\fs24\n";
    }
    out += "\\pard\\fi360 ";
    for (int k = 0; k < 24; ++k) {
      out += kText[next() % 6];
      if (next() % 23 == 0) out += "\\tab ";
    }
    out += "\\par\n";
  }
  return out + "}";
}

}  // namespace layoutsample

#endif
