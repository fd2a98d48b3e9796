// Fuzz target for the banner band: the first byte picks the page, pages,
// row and column numbers; the rest is cut at unit separators (0x1f) into
// the six banner texts (each kept to the 255 characters of its block) and
// the banner font's name. The band's RTF is written into a buffer of
// exactly 8192 bytes, as the print paths hold it, and must fit, end inside
// it and close every group it opens; each text is also expanded alone into
// a 256-byte buffer.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tarvex19.h"
#include "tarvex22.h"

namespace {

constexpr size_t kMaxInput = 4096;

// True when the braces of the RTF balance (escaped braces aside).
bool balanced(const char* rtf, size_t length) {
  long depth = 0;
  for (size_t i = std::strcspn(rtf, "{}\\"); i < length; i += 1 + std::strcspn(rtf + i + 1, "{}\\")) {
    if (rtf[i] == '\\') {
      if (++i >= length) break;
      continue;
    }
    if (rtf[i] == '{') ++depth;
    if (rtf[i] == '}' && --depth < 0) return false;
  }
  return depth == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > kMaxInput) return 0;
  static PrintDocwin* print = prn_CreatePrintObject(nullptr, "fuzz");
  if (print == nullptr) return 0;
  const int n = data[0];
  std::vector<std::string> parts;
  const auto* at = reinterpret_cast<const char*>(data + 1);
  const char* end = reinterpret_cast<const char*>(data + size);
  while (parts.size() < 7) {
    const auto* unit = static_cast<const char*>(std::memchr(at, 0x1f, static_cast<size_t>(end - at)));
    const char* stop = unit != nullptr && parts.size() < 6 ? unit : end;
    parts.emplace_back(at, std::min<size_t>(static_cast<size_t>(stop - at), PRN_BANNER_TEXT_SIZE - 1));
    if (stop == end) break;
    at = stop + 1;
  }
  for (int s = 0; s < PRN_BANNER_SLOTS; ++s) {
    PrintBannerSlot& slot = print->bannerSlots[s];
    if (slot.text == nullptr) slot.text = static_cast<char*>(RMM_Calloc(1, PRN_BANNER_TEXT_SIZE));
    if (slot.text == nullptr) return 0;
    const std::string& text = static_cast<size_t>(s) < parts.size() ? parts[static_cast<size_t>(s)] : std::string();
    std::memset(slot.text, 0, PRN_BANNER_TEXT_SIZE);
    std::memcpy(slot.text, text.data(), text.size());
    char expanded[256];
    const int32_t length = prn_ExpandBannerText(print, slot.text, expanded, sizeof expanded, n & 7, n >> 3, n & 3, 7);
    if (length < 0 || length > 255 || std::strlen(expanded) != static_cast<size_t>(length)) std::abort();
  }
  const std::string font = parts.size() > 6 ? parts[6] : std::string("Arial");
  std::snprintf(print->bannerFont, sizeof print->bannerFont, "%s", font.c_str());
  print->bannerFontHeight = Measurement{MPL_UNIT_POINT, double(n)};
  static char rtf[8192];
  const int32_t length = prn_WriteBannerRtf(print, rtf, sizeof rtf, n & 7, n >> 3, n & 3, 7, 612, 792);
  if (length < 0 || length > 8191 || rtf[length] != '\0' || !balanced(rtf, static_cast<size_t>(length))) std::abort();
  return 0;
}
