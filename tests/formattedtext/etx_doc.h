// Shared by the page layout tests: a document laid out from RTF text (its
// token source, built from the text and destroyed with it), its pages, the
// shapes of a page and how far the first page's text reaches, and a text
// made of one piece repeated.
#ifndef TARVEX_TESTS_FORMATTEDTEXT_ETX_DOC_H
#define TARVEX_TESTS_FORMATTEDTEXT_ETX_DOC_H

#include <algorithm>
#include <string>
#include <vector>

#include "etx_tokens.h"

namespace tarvex::test {

struct Doc {
  static constexpr int32_t kMostPages = 128;
  static constexpr int32_t kMostShapes = 256;

  TokenSource* s;
  explicit Doc(const std::string& rtf) : s(build(rtfTokens(rtf))) {}
  ~Doc() { ETX_SrcDestroy(s); }
  Doc(const Doc&) = delete;
  Doc& operator=(const Doc&) = delete;

  std::vector<EtxPageInfo> pages() const {
    std::vector<EtxPageInfo> out(kMostPages);
    const int32_t n = etx_LayoutPages(s, out.data(), kMostPages);
    out.resize(static_cast<size_t>(std::clamp(n, 0, kMostPages)));
    return out;
  }
  std::vector<EtxShapeInfo> shapes(int32_t page) const {
    std::vector<EtxShapeInfo> out(kMostShapes);
    const int32_t n = etx_PageShapes(s, page, out.data(), kMostShapes);
    out.resize(static_cast<size_t>(std::clamp(n, 0, kMostShapes)));
    return out;
  }
  // The bottom of the first page's text (twips below the body's top).
  int32_t used() const {
    const auto p = pages();
    return p.empty() ? -1 : p[0].columnBottom[0];
  }
};

inline std::string repeat(const std::string& piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

}  // namespace tarvex::test

#endif
