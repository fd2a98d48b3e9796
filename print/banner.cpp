// The banner band: up to three texts in a header row and three in a footer
// row printed on every sheet. A text's variables (date, time, page, pages,
// file names, tile row and column, user attributes) are expanded for the
// sheet, the texts are escaped for RTF and laid out as two table rows of a
// small RTF document, and that document is read by the RTF reader into a
// new layer named "Banner" that the print paths draw with the page.
#include <strings.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "print_internal.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex19.h"
#include "tarvex22.h"
#include "base/tarvex_cp1252.h"
#include "tarvex_messages.h"
#include "tarvex_properties.h"

namespace tarvex::prn {

namespace {

// An expanded text is cut to this many characters before it is escaped.
constexpr size_t kExpandedLimit = 255;
// The RTF of a band is at most this many characters.
constexpr size_t kRtfLimit = 8191;
// A user attribute's name in brackets: at most 63 characters are read.
constexpr size_t kAttributeNameLimit = 63;

struct BannerVariable {
  const char* typed;  // as typed before localisation
  uint16_t id;
  uint32_t messageId;
};

constexpr std::array<BannerVariable, 10> kVariables{{
    {"&[Date]", 1, MSG_BANNER_DATE},
    {"&[Time]", 2, MSG_BANNER_TIME},
    {"&[Page]", 3, MSG_BANNER_PAGE},
    {"&[Pages]", 4, MSG_BANNER_PAGES},
    {"&[File Name]", 5, MSG_BANNER_FILE_NAME},
    {"&[TileRow]", 6, MSG_BANNER_TILE_ROW},
    {"&[TileCol]", 7, MSG_BANNER_TILE_COLUMN},
    {"&[UserID]", 8, MSG_BANNER_USER_ID},
    {"&[Document Name]", 10, MSG_BANNER_DOCUMENT_NAME},
    {"&[Full File Name]", 9, MSG_BANNER_FULL_FILE_NAME},
}};

struct Names {
  bool localised = false;
  std::array<std::string, 10> text;  // "&[" + localised name + "]"
};

Names& names() {
  static Names n;
  return n;
}

void localise() {
  Names& n = names();
  if (n.localised) return;
  for (size_t i = 0; i < kVariables.size(); ++i) {
    char buffer[28] = {};
    const char* loaded = MSG_LoadString(kVariables[i].messageId, buffer, sizeof buffer);
    n.text[i] = loaded != nullptr && buffer[0] != '\0' ? "&[" + std::string(buffer) + "]" : kVariables[i].typed;
  }
  n.localised = true;
}

void* rootOfDocument(const PrintDocwin* print) {
  if (print == nullptr) return nullptr;
  void* page = print->page;
  if (page == nullptr && print->docwin != nullptr)
    page = tarvex::docGet<PROP_CURRENT_PAGE>(print->docwin);
  return page != nullptr ? OBJ_GetRoot(page) : nullptr;
}

std::string documentFileName(const PrintDocwin* print, bool full) {
  void* root = rootOfDocument(print);
  if (root == nullptr) return {};
  char name[1024] = {};
  if (TSL_GetDocumentFilename(root, name) != 0 && name[0] == '\0') return {};
  if (full) return name;
  char directory[1024] = {};
  char file[1024] = {};
  FLR_SplitPath(name, directory, file);
  return file;
}

std::string userAttribute(const char* name) {
  uint32_t size = 0;
  const auto* data = static_cast<const char*>(TSL_GetUserAttribute(nullptr, name, &size));
  if (data == nullptr) return {};
  return std::string(data, strnlen(data, size));
}

bool hasUserAttribute(const char* name) { return TSL_GetUserAttribute(nullptr, name, nullptr) != nullptr; }

std::string valueOf(const PrintDocwin* print, uint16_t id, int32_t page, int32_t pages, int32_t row,
                    int32_t column) {
  switch (id) {
    case 1: return "\\chdate";
    case 2: return "\\chtime";
    case 3: return std::to_string(page);
    case 4: return std::to_string(pages);
    case 5: return documentFileName(print, false);
    case 6: return std::to_string(row);
    case 7: return std::to_string(column);
    case 8: return userAttribute("UserID");
    case 9: return documentFileName(print, true);
    case 10: {
      void* root = rootOfDocument(print);
      const auto* name = root != nullptr ? tarvex::docGet<PROP_NAME>(root) : nullptr;
      return name != nullptr ? name : "";
    }
    default: return {};
  }
}

bool startsWithNoCase(std::string_view text, size_t at, std::string_view word) {
  return text.size() - at >= word.size() && strncasecmp(text.data() + at, word.data(), word.size()) == 0;
}

// The variables of a text expanded, cut to kExpandedLimit characters.
std::string expand(const PrintDocwin* print, std::string_view text, int32_t page, int32_t pages, int32_t row,
                   int32_t column) {
  localise();
  const Names& n = names();
  std::string out;
  size_t p = 0;
  while (p < text.size() && out.size() < kExpandedLimit) {
    if (text[p] != '&') {  // every variable starts with "&["
      out += text[p++];
      continue;
    }
    bool matched = false;
    for (size_t i = 0; i < kVariables.size(); ++i) {
      if (!startsWithNoCase(text, p, n.text[i])) continue;
      out += valueOf(print, kVariables[i].id, page, pages, row, column);
      p += n.text[i].size();
      matched = true;
      break;
    }
    if (matched) continue;
    if (text.compare(p, 2, "&[") == 0) {
      const size_t close = text.find(']', p + 2);
      const size_t nameEnd = std::min(close, std::min(text.size(), kAttributeNameLimit));
      if (close != std::string_view::npos && close <= nameEnd && close > p + 2) {
        const std::string name(text.substr(p + 2, close - p - 2));
        if (hasUserAttribute(name.c_str())) {
          out += userAttribute(name.c_str());
          p = close + 1;
          continue;
        }
      }
    }
    out += text[p++];
  }
  if (out.size() > kExpandedLimit) out.resize(kExpandedLimit);
  return out;
}

bool fieldFollows(std::string_view text, size_t at) {
  for (std::string_view word : {"chtime", "chdpl", "chdate"})
    if (text.compare(at, word.size(), word) == 0) return true;
  return false;
}

// One character's RTF form; i moves past what it consumed.
std::string escapeOne(std::string_view text, size_t& i) {
  const unsigned char c = static_cast<unsigned char>(text[i]);
  switch (c) {
    case '\t': ++i; return "\\tab ";
    case '\n': ++i; return "\\par ";
    case '\r': ++i; return {};
    case '{': ++i; return "\\{";
    case '}': ++i; return "\\}";
    case '\\': ++i; return fieldFollows(text, i) ? "\\" : "\\\\";
    default: break;
  }
  if (c < 0x80) {
    ++i;
    if (c < 0x20) return " ";  // no other control character reaches the reader
    return std::string(1, static_cast<char>(c));
  }
  uint32_t code = 0;
  size_t length = 1;
  int32_t byte = -1;
  if (tarvex::decodeUtf8(text, i, code, length)) byte = tarvex::unicodeToCp1252(code);
  else length = 1, byte = c;  // not UTF-8: taken as Windows-1252 already
  i += length;
  if (byte < 0) return "?";
  char hex[8];
  std::snprintf(hex, sizeof hex, "\\'%02x", static_cast<unsigned>(byte) & 0xFFu);
  return hex;
}

// The RTF form of an expanded text, never cut inside one character's form
// and at most limit characters long.
std::string escape(std::string_view text, size_t limit) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const std::string piece = escapeOne(text, i);
    if (out.size() + piece.size() > limit) break;
    out += piece;
  }
  return out;
}

// The banner font's name as RTF text: characters that would end the font
// table entry are left out.
std::string fontName(const char* face) {
  std::string out;
  for (size_t i = 0; face[i] != '\0' && i < PRN_TITLE_SIZE - 1; ++i)
    if (face[i] != '\\' && face[i] != '{' && face[i] != '}' && face[i] != ';' &&
        static_cast<unsigned char>(face[i]) >= 0x20)
      out += face[i];
  return out;
}

int32_t fontSizeWord(const PrintDocwin* print) {
  Measurement points{MPL_UNIT_POINT, 0.0};
  Measurement height = print->bannerFontHeight;
  if (MPL_XlatMEAStoMEAS(&height, &points, nullptr) != 0 && height.unit == MPL_UNIT_POINT) points = height;
  const double twice = points.value * 2.0;
  if (!(twice > 0.0) || twice > 32767.0) return 20;
  return static_cast<int32_t>(twice);
}

}  // namespace

void resetBannerNames() { names() = Names{}; }

// Each of the six escaped texts may take this share of the RTF budget: the
// band's fixed text (about 640 characters with an 80-character font name)
// and six such texts stay within 8191 characters.
constexpr size_t kEscapedLimit = 1255;

std::string bannerRtf(const PrintDocwin* print, int32_t page, int32_t pages, int32_t row, int32_t column,
                      int32_t width, int32_t height) {
  char line[512];
  std::string rtf;
  const std::string face = fontName(print->bannerFont);
  std::snprintf(line, sizeof line,
                "{\\rtf1{\\fonttbl{\\f1 %s;}}\\tarvexpgborder0\\tarvexpgpresent1\\tarvexspreadsht\\tarvexclvertalt"
                "\\tarvexpgwsxnp%ld\\tarvexpghsxnp%ld\\margl0\\margr0\\margt0\\margb0\\headery0\\footery0",
                face.c_str(), static_cast<long>(width), static_cast<long>(height));
  rtf += line;
  const std::string fs = "fs" + std::to_string(fontSizeWord(print));
  std::snprintf(line, sizeof line,
                "\\trowd\\trleft0\\tarvexfillstyle1\\tarvexclvertalt\\tarvexcellxp%ld\\tarvexfillstyle1"
                "\\tarvexclvertalt\\tarvexcellxp%ld\\tarvexfillstyle1\\tarvexclvertalt\\tarvexcellxp%ld"
                "{\\header\\f1\\%s\\intbl",
                static_cast<long>(width / 3), static_cast<long>(2 * (width / 3)), static_cast<long>(width), fs.c_str());
  rtf += line;
  auto cellText = [&](int slot, const char* align) {
    const char* text = print->bannerSlots[slot].text;
    if (text == nullptr || text[0] == '\0') return;
    const std::string expanded = expand(print, text, page, pages, row, column);
    rtf += " \\";
    rtf += align;
    rtf += " ";
    rtf += escape(expanded, kEscapedLimit);
  };
  for (int band = 0; band < 2; ++band) {
    const int first = band * 3;
    cellText(first, "ql");
    rtf += "\\cell";
    cellText(first + 1, "qc");
    rtf += "\\cell";
    cellText(first + 2, "qr");
    if (band == 0) rtf += "\\cell\\row}{\\footer\\f1\\" + fs + "\\intbl";
  }
  rtf += "\\cell\\row}}";
  return rtf;
}

}  // namespace tarvex::prn

extern "C" {

TARVEX_API int16_t PRN_GetBannerVariable(int32_t index, char* buffer) {
  using namespace tarvex::prn;
  if (index < 0 || index > 9 || buffer == nullptr) return -1;
  localise();
  const std::string& t = names().text[static_cast<size_t>(index)];
  const std::string inner = t.size() >= 3 ? t.substr(2, t.size() - 3) : std::string();
  std::snprintf(buffer, 28, "%s", inner.c_str());
  return 0;
}

TARVEX_API int32_t prn_ExpandBannerText(const PrintDocwin* print, const char* text, char* output, size_t outputSize,
                                        int32_t page, int32_t pages, int32_t row, int32_t column) {
  using namespace tarvex::prn;
  if (output == nullptr || outputSize == 0) return 0;
  output[0] = '\0';
  if (text == nullptr) return 0;
  const std::string expanded = expand(print, text, page, pages, row, column);
  const std::string escaped = escape(expanded, std::min(outputSize - 1, kEscapedLimit));
  std::memcpy(output, escaped.data(), escaped.size());
  output[escaped.size()] = '\0';
  return static_cast<int32_t>(escaped.size());
}

TARVEX_API int32_t prn_WriteBannerRtf(const PrintDocwin* print, char* output, size_t outputSize, int32_t page,
                                      int32_t pages, int32_t row, int32_t column, int32_t width, int32_t height) {
  using namespace tarvex::prn;
  if (print == nullptr || output == nullptr || outputSize == 0) return -1;
  const std::string rtf = bannerRtf(print, page, pages, row, column, width, height);
  if (rtf.size() > kRtfLimit || rtf.size() >= outputSize) return -1;
  std::memcpy(output, rtf.data(), rtf.size() + 1);
  return static_cast<int32_t>(rtf.size());
}

}  // extern "C"
