/* S6 files: any bytes, the six-byte signature "|>$$'S", then six-bit text
 * that decodes to a 2048-byte CALS Type I text header followed by the image
 * data. The decoded text header is the raw header; the image data continue
 * in the same six-bit text. */
#include <algorithm>
#include <cstdio>

#include "../formatrow.h"
#include "../helinternal.h"
#include "calstext.h"
#include "printable.h"
#include "tarvex_messages.h"

namespace hel {
namespace {

constexpr uint8_t kLetter = 'S';
constexpr uint32_t kTextHeader = 2048;
// The signature, a question mark, CR, LF and another question mark.
constexpr uint8_t kPreamble[10] = {0x7C, 0x3E, 0x24, 0x24, 0x27, kLetter, '?', '\r', '\n', '?'};

// Places of the values in the text header.
constexpr uint32_t kTypePos = 775;
constexpr uint32_t kOrientPos = 905;
constexpr uint32_t kPelPos = 1033;
constexpr uint32_t kDensityPos = 1161;

int32_t refuse(int32_t status, uint32_t msg) {
  logMsg(-1, msg);
  return status;
}

// Steps after the text header is decoded: its type, size, orientation and
// density.
int32_t readText(RastHeaderInfo& i, const uint8_t* raw) {
  Number type = numberAt(raw, kTextHeader, kTypePos);
  if (!type.ok || type.value != 1) {
    showError(-1, 0, MSG_HEADER_UNKNOWN_DATA_TYPE, static_cast<intptr_t>(type.ok ? type.value : 0));
    boxesOff();
    return HEL_ERR_READ;
  }
  setFormat(i, HeaderFormatId::S6);
  setDataType(i, RasterDataType::S6);
  int64_t pels, lines;
  if (!pairAt(raw, kTextHeader, kPelPos, pels, lines) || pels < 1 || lines < 1 ||
      pels > INT32_MAX || lines > INT32_MAX)
    return refuse(HEL_ERR_ENTRY, MSG_HEADER_CANNOT_READ_ENTRY);
  i.tileWidth = i.paddedWidth = i.width = static_cast<int32_t>(pels);
  i.tileLength = i.paddedLength = i.height = static_cast<int32_t>(lines);
  int64_t rotation = 0, progression = 0;
  const bool orient = pairAt(raw, kTextHeader, kOrientPos, rotation, progression);
  if (orient && progression == 90) {
    i.mirror = 1;
  } else if (!orient || progression != 270) {
    if (showWarning(-1, orient ? 0 : 1, MSG_HEADER_LINE_PROGRESSION) == MSG_ANSWER_CANCEL)
      return HEL_ERR_ENTRY;
  }
  i.rotation = orient ? static_cast<int32_t>(std::clamp<int64_t>(rotation, -100000, 100000)) : 0;
  Number density = numberAt(raw, kTextHeader, kDensityPos);
  if (!density.ok) return refuse(HEL_ERR_ENTRY, MSG_HEADER_CANNOT_READ_ENTRY);
  const int64_t dpi = density.value >= 200 && density.value <= 1200 ? density.value : 200;
  i.xResolution = i.yResolution = static_cast<int32_t>(dpi);
  i.stripCount = 1;
  return 0;
}

void putText(uint8_t* raw, uint32_t pos, const char* text) {
  std::memcpy(raw + pos, text, std::min<size_t>(std::strlen(text), kTextHeader - pos));
}

}  // namespace

int32_t s6Read(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  if (capacity < kTextHeader) return -1;
  if (readToSignature(s, raw, kTextHeader, kLetter, -1) < 0) return HEL_ERR_READ;
  FLR_InitS6Read();
  if (FLR_S6Read(s, raw, kTextHeader) != static_cast<int32_t>(kTextHeader))
    return refuse(HEL_ERR_READ, MSG_HEADER_CANNOT_READ);
  *rawLength = kTextHeader;
  RastHeaderInfo& i = h->info;
  // The data follow in the six-bit text: the one strip starts at 0 and holds
  // the rest of the file.
  const int64_t size = streamSize(s);
  i.stripOffsets[0] = 0;
  i.stripByteCounts[0] = static_cast<uint32_t>(std::clamp<int64_t>(size - kTextHeader, 0, UINT32_MAX));
  return readText(i, raw);
}

int32_t s6Write(RastHeaderObject* h, Stream* s) {
  if (!h || !s || !h->rawHeader || h->rawLength < kTextHeader) return -1;
  RastHeaderInfo& i = h->info;
  uint8_t* raw = h->rawHeader;
  char buf[48];
  putText(raw, kTypePos, "1    ");
  std::snprintf(buf, sizeof buf, "%06ld    ", static_cast<long>(i.paddedLength));
  putText(raw, kPelPos + 7, buf);
  std::snprintf(buf, sizeof buf, "%06ld,", static_cast<long>(i.paddedWidth));
  putText(raw, kPelPos, buf);
  std::snprintf(buf, sizeof buf, "%03d,", i.rotation);
  putText(raw, kOrientPos, buf);
  std::snprintf(buf, sizeof buf, "%03d    ", i.mirror ? 90 : 270);
  putText(raw, kOrientPos + 4, buf);
  // Densities are written as one of the standard values, after asking.
  const int32_t dpi = standardDensity(i.xResolution);
  if (dpi != i.xResolution && MSG_GetCurMode() != MSG_MODE_BATCH) {
    if (MSG_DispInfo(MSG_HEADER_RESOLUTION_CHANGE, 17, i.xResolution, dpi) != MSG_ANSWER_OK) {
      boxesOff();
      return HEL_ERR_WRITE;
    }
    i.xResolution = i.yResolution = dpi;
  }
  std::snprintf(buf, sizeof buf, "%04u    ", static_cast<unsigned>(i.xResolution));
  putText(raw, kDensityPos, buf);
  if (!writeExact(s, kPreamble, sizeof kPreamble) || FLR_InitS6Write() != 0 ||
      FLR_S6Write(s, raw, h->rawLength) != h->rawLength) {
    logMsg(-1, MSG_HEADER_CANNOT_WRITE_FILE);
    return HEL_ERR_SHORTWRITE;
  }
  return 0;
}

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchS6Header(Stream*, const uint8_t* probe, int32_t bytes) {
  return hel::findPrintableSignature(probe, bytes, hel::kLetter) >= 0 ? hel::code(HeaderFormatId::S6)
                                                                     : 0;
}

}  // extern "C"
