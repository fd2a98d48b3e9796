/* Reading a raster file's header through its recognised format, the page
 * and layer queries, the display names of formats, data types and colour
 * depths, and the fixed matrix of attributes per format and data type. */
#include <algorithm>

#include "helinternal.h"

namespace hel {
namespace {

struct DataTypeName {
  int32_t code;
  uint32_t message;
};
constexpr DataTypeName kDataTypeNames[] = {
    {0, 1201},  {1, 1202},  {2, 1203},  {3, 1204},  {4, 1205},  {5, 1206},  {6, 1207},
    {7, 1210},  {8, 1211},  {9, 1212},  {10, 1213}, {11, 1212}, {12, 1216}, {13, 1218},
    {14, 1219}, {15, 1203}, {16, 1220}, {17, 1224}, {18, 1221}, {19, 1215}, {20, 1215},
    {21, 1208}, {22, 1208}, {23, 1225}, {25, 1227}, {26, 1226}, {27, 1228}, {28, 1229},
    {29, 1209}, {30, 1217}, {31, 1230}, {32, 1212}, {34, 1238}, {35, 1223}, {36, 1222},
    {37, 1214}, {39, 1292}, {40, 1295}, {41, 1296}, {43, 1298}, {44, 1299}, {47, 1301},
    {48, 1201}, {49, 1302}, {51, 1201},
};

template <size_t N>
bool in(int32_t v, const int32_t (&set)[N]) {
  return std::find(std::begin(set), std::end(set), v) != std::end(set);
}

// Recognises the format when none is given; 0 when nothing is recognised.
int32_t formatOf(Stream* stream, int32_t formatId) {
  return formatId != 0 ? formatId : HEL_DetermineHeader(stream, nullptr);
}

}  // namespace
}  // namespace hel

using namespace hel;

extern "C" {

TARVEX_API uint32_t hel_DataTypeMessage(int32_t dataType) {
  for (const DataTypeName& d : kDataTypeNames)
    if (d.code == dataType) return d.message;
  return 1201;
}

TARVEX_API int32_t HEL_ReadHeader(RastHeaderObject* header, Stream* stream) {
  if (!header || !stream) return -1;
  int32_t base = tell(stream);
  if (base < 0) return -1;
  int32_t id = HEL_DetermineHeader(stream, nullptr);
  HeaderFormat* f = id != 0 ? hel_FindForm(id) : nullptr;
  if (!f) {
    showError(-1, HEL_NOT_RECOGNISED, kMsgNotRecognised);
    boxesOff();
    return HEL_NOT_RECOGNISED;
  }
  RMM_Free(header->rawHeader);
  header->rawHeader = nullptr;
  header->rawLength = 0;
  hel_ResetHeader(header);
  header->info.formatId = id;
  if (!f->reader) {
    showError(-1, HEL_ERR_READ, kMsgCannotReadHeader);
    boxesOff();
    return HEL_ERR_READ;
  }
  const uint32_t capacity = std::max<uint32_t>(f->maxRawSize, 1);
  auto* raw = static_cast<uint8_t*>(rmmCalloc(1, capacity));
  if (!raw) {
    showError(-1, HEL_ERR_NOMEM, kMsgNoMemory);
    boxesOff();
    return HEL_ERR_NOMEM;
  }
  if (!seekTo(stream, base)) {
    RMM_Free(raw);
    return -1;
  }
  uint16_t rawLength = 0;
  int32_t st = f->reader(header, stream, raw, capacity, &rawLength);
  if (st != 0) {
    RMM_Free(raw);
    char name[80];
    MSG_LoadString(f->nameMessage, name, sizeof name);
    showError(-1, HEL_ERR_READ, kMsgReadFormatError, reinterpret_cast<intptr_t>(name));
    boxesOff();
    return HEL_ERR_READ;
  }
  // The raw header takes the length the reader gave (grown with zeros).
  if (rawLength != capacity) {
    auto* sized = static_cast<uint8_t*>(rmmCalloc(1, std::max<uint32_t>(rawLength, 1)));
    if (!sized) {
      RMM_Free(raw);
      showError(-1, HEL_ERR_NOMEM, kMsgNoMemory);
      boxesOff();
      return HEL_ERR_NOMEM;
    }
    std::memcpy(sized, raw, std::min<uint32_t>(rawLength, capacity));
    RMM_Free(raw);
    raw = sized;
  }
  header->rawHeader = raw;
  header->rawLength = rawLength;
  if (header->info.paddedWidth > kMaxPaddedWidth) {
    showError(-1, HEL_ERR_READ, kMsgWidthTooLarge, header->info.paddedWidth, kMaxPaddedWidth);
    boxesOff();
    return HEL_ERR_READ;
  }
  return 0;
}

TARVEX_API int32_t HEL_QueryPages(Stream* stream, int32_t formatId) {
  int32_t id = formatOf(stream, formatId);
  if (id == 0) return 0;
  HeaderFormat* f = hel_FindForm(id);
  if (!f || !f->pages) return 1;
  return f->pages(stream, nullptr, -1);
}

TARVEX_API int32_t HEL_QueryLayers(Stream* stream, char* kinds, int32_t count, int32_t formatId) {
  int32_t id = formatOf(stream, formatId);
  if (id == 0) return 0;
  HeaderFormat* f = hel_FindForm(id);
  if (!f) return 0;
  if (!f->pages) {
    if (kinds && count > 0) kinds[0] = 'R';
    return 1;
  }
  return f->pages(stream, kinds, count);
}

TARVEX_API char* HEL_GetDataString(char* buffer, int32_t size, RastHeaderObject* header) {
  return MSG_LoadString(hel_DataTypeMessage(header ? header->info.dataType : 0), buffer, size);
}

TARVEX_API char* HEL_GetHdrString(char* buffer, int32_t size, RastHeaderObject* header) {
  HeaderFormat* f = header ? hel_FindForm(header->info.formatId) : nullptr;
  if (!f) {
    logMsg(-1, kMsgInternalFormat);
    return MSG_LoadString(kMsgInternalFormat, buffer, size);
  }
  return MSG_LoadString(f->nameMessage, buffer, size);
}

TARVEX_API int32_t HEL_GetColorString(char* buffer, int32_t size, RastHeaderObject* header) {
  if (!buffer || size <= 0) return 0;
  const ColourTable* p = header ? header->info.palette : nullptr;
  int32_t bits = p ? p->bitsPerPixel : 1;
  int32_t n = p ? p->colourCount : 0;
  if (n <= 0) n = bits < 31 ? (1 << std::max(bits, 0)) : INT32_MAX;
  bool grey = p && p->greyKind != 0;
  uint32_t msg;
  intptr_t value;
  if (bits < 2) {
    msg = 1303;
    value = 2;
  } else if (bits <= 8) {
    msg = grey ? 1305 : 1304;
    value = n;
  } else {
    msg = grey ? 1307 : 1306;
    value = bits;
  }
  char fmt[MSG_TEXT_SIZE];
  MSG_LoadString(msg, fmt, std::min<int32_t>(size, MSG_TEXT_SIZE));
  intptr_t args[1] = {value};
  return msg_FormatText(buffer, static_cast<size_t>(size), fmt, args, 1);
}

TARVEX_API int32_t HEL_TestAttrib(int32_t format, int32_t type, int32_t kind) {
  static constexpr int32_t k1Formats[] = {1, 10, 17, 30, 34, 43, 44, 51};
  static constexpr int32_t k1Types[] = {6, 7, 9, 10, 24, 25, 26, 31, 34, 41, 47};
  static constexpr int32_t k2Formats[] = {1, 2, 4, 7, 11, 13, 16, 17, 23, 25, 27, 32, 40, 46};
  static constexpr int32_t k3Formats[] = {1, 2, 13, 17, 32, 51, 55};
  static constexpr int32_t k5Formats[] = {1, 15, 17, 18, 26, 34, 35, 37};
  static constexpr int32_t k6Formats[] = {1, 10, 17, 30, 34, 51};
  static constexpr int32_t k6Types[] = {6, 7, 9, 10, 34, 47};
  static constexpr int32_t k7Types[] = {19, 20, 24, 26};
  static constexpr int32_t k8Types[] = {8, 21, 22, 25, 29};
  switch (kind) {
    case 1: return in(format, k1Formats) && in(type, k1Types);
    case 2: return in(format, k2Formats);
    case 3: return in(format, k3Formats);
    case 4: return format != 34;
    case 5: return in(format, k5Formats);
    case 6: return in(format, k6Formats) && in(type, k6Types);
    case 7:
    case 8:
      if (format == 19 || format == 20 || in(type, k7Types)) return 1;
      return kind == 8 && in(type, k8Types);
    default: return 0;
  }
}

}  // extern "C"
