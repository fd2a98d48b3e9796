/* Generic G4 files: a header of no known layout, then one CCITT Group 4
 * image. The user describes such files in the preferences (header size,
 * resolution, width or range of widths, lines); a file is of this kind when
 * the bytes after one of these headers decode as Group 4 of the described
 * size. The last match is remembered, so that the recognition before a read
 * skips the width scan and the read knows the width and bit order found. */
#include <algorithm>
#include <cstdio>

#include "../formatrow.h"
#include "../helinternal.h"
#include "tarvex03.h"
#include "tarvex17.h"
#include "tarvex_messages.h"

namespace hel {
namespace {

constexpr int32_t kMaxDefinitions = 100;
constexpr int64_t kMaxWidth = 65535;

// The fields of a definition, in the order of the preference record.
struct Definition {
  int32_t resolution;
  int32_t headerSize;
  int32_t width;
  int32_t lines;
  int32_t largestWidth;
};

Definition definitionOf(const GenericG4Entry& e) {
  return {e.values[0], e.values[1], e.values[2], e.values[3], e.values[4]};
}

// Bit orders as the data types TRL_TestG4 takes.
enum BitOrder : int32_t { kNone = 0, kLsbFirst = 1, kMsbFirst = 2 };

// The last match: kept from a successful match to the read that follows.
struct MatchMemory {
  int32_t index = -1;
  uint16_t width = 0;
  int32_t bitOrder = kNone;
};
MatchMemory g;

int32_t definitionCount(const FilePrefs& fp) {
  if (!fp.genericG4) return 0;
  return std::clamp(fp.genericG4Count, 0, kMaxDefinitions);
}

// Whether the probe bytes after the definition's header decode as Group 4
// lines of the width in the bit order.
bool testAt(const Definition& d, const uint8_t* p, int32_t bytes, int64_t width, int32_t order) {
  if (d.headerSize < 0 || d.headerSize >= bytes || d.lines < 1 || width < 1 || width > kMaxWidth)
    return false;
  const auto size = static_cast<uint32_t>(bytes - d.headerSize);
  return TRL_TestG4(p + d.headerSize, size, order, static_cast<uint16_t>(width), d.lines) == 0;
}

void showTestWidth(int64_t width) {
  char format[80];
  char text[100];
  MSG_LoadString(MSG_HEADER_TEST_WIDTH, format, sizeof format);
  std::snprintf(text, sizeof text, format, static_cast<long>(width));
  COM_StatusMsg(text);
}

// Tries a range of widths in one bit order; the width found or 0.
int64_t scanWidths(const Definition& d, const uint8_t* p, int32_t bytes, int32_t order) {
  const int64_t top = std::min<int64_t>(d.largestWidth, kMaxWidth);
  for (int64_t w = std::max(d.width, 1); w <= top; ++w) {
    showTestWidth(w);
    if (testAt(d, p, bytes, w, order)) return w;
  }
  return 0;
}

bool remember(int32_t index, int64_t width, int32_t order) {
  g.index = index;
  g.width = static_cast<uint16_t>(width);
  g.bitOrder = order;
  return true;
}

bool matchDefinition(int32_t index, const Definition& d, const uint8_t* p, int32_t bytes) {
  if (d.largestWidth > d.width) {
    for (int32_t order : {kMsbFirst, kLsbFirst})
      if (int64_t w = scanWidths(d, p, bytes, order); w != 0) return remember(index, w, order);
    return false;
  }
  return testAt(d, p, bytes, d.width, kMsbFirst) && remember(index, d.width, kMsbFirst);
}

}  // namespace

int32_t genericG4Read(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity,
                      uint16_t* rawLength) {
  const FilePrefs* fp = filePrefs();
  if (!fp || g.index < 0 || g.index >= definitionCount(*fp)) return HEL_ERR_VALUE;
  const Definition d = definitionOf(fp->genericG4[g.index]);
  if (d.headerSize < 0 || static_cast<uint32_t>(d.headerSize) > capacity ||
      static_cast<uint32_t>(d.headerSize) > kMaxRawLength)
    return HEL_ERR_VALUE;
  if (!readExact(s, raw, static_cast<uint32_t>(d.headerSize))) return HEL_ERR_VALUE;
  *rawLength = static_cast<uint16_t>(d.headerSize);
  RastHeaderInfo& i = h->info;
  setFormat(i, HeaderFormatId::GenericG4);
  // The bit orders are the data types of one-strip Group 4.
  i.dataType = g.bitOrder;
  i.stripCount = 0;
  i.height = i.paddedLength = i.tileLength = d.lines;
  i.width = i.paddedWidth = i.tileWidth = g.width;
  i.xResolution = i.yResolution = static_cast<uint16_t>(d.resolution);
  i.rotation = 0;
  i.mirror = 0;
  // The index and width stay for a later recognition of the same file.
  g.bitOrder = kNone;
  return 0;
}

int32_t genericG4Write(RastHeaderObject* h, Stream* s) {
  if (!h || (h->rawLength != 0 && !h->rawHeader)) return HEL_ERR_SHORTWRITE;
  return writeExact(s, h->rawHeader, h->rawLength) ? 0 : HEL_ERR_SHORTWRITE;
}

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchGENG4Header(Stream*, const uint8_t* p, int32_t bytes) {
  using namespace hel;
  const FilePrefs* fp = filePrefs();
  if (!fp || !p || bytes < 1) return 0;
  const int32_t count = definitionCount(*fp);
  const int32_t id = code(HeaderFormatId::GenericG4);
  // The file recognised last, asked again before its read.
  if (g.bitOrder != kNone && g.index >= 0 && g.index < count &&
      testAt(definitionOf(fp->genericG4[g.index]), p, bytes, g.width, g.bitOrder))
    return id;
  g = MatchMemory{};
  for (int32_t k = 0; k < count; ++k)
    if (matchDefinition(k, definitionOf(fp->genericG4[k]), p, bytes)) return id;
  return 0;
}

}  // extern "C"
