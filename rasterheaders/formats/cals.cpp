/* CALS raster files: Type I and Type II with the 2048-byte text header of
 * sixteen 128-byte records, the MIL-STD-1840B Type I layout, and AIIM Type II
 * files that begin with the encoded document block. The whole text header is
 * kept as the raw header so that records the system does not interpret are
 * written back unchanged. */
#include <algorithm>
#include <cstdio>

#include "../formatrow.h"
#include "../helinternal.h"
#include "calstext.h"
#include "tarvex_messages.h"

namespace hel {
namespace {

constexpr uint32_t kTextHeader = 2048;
constexpr uint32_t kRecord = 128;

// The text header template of a record list (records padded with blanks).
struct CalsTemplate {
  uint8_t b[kTextHeader] = {};
  constexpr explicit CalsTemplate(const char* const (&records)[16]) {
    for (uint32_t i = 0; i < kTextHeader; ++i) b[i] = ' ';
    for (uint32_t r = 0; r < 16; ++r) {
      const char* t = records[r];
      for (uint32_t k = 0; t[k] && k < kRecord; ++k) b[r * kRecord + k] = static_cast<uint8_t>(t[k]);
    }
  }
};
// The index of a record fixes its byte position, and the positions in TextLayout count on this
// order. rtype is record 6, so its value starts at 6 * 128 + 7 = 775, just past the label and its
// blank.
constexpr const char* kType1Records[16] = {
    "srcdocid: NONE", "dstdocid: NONE", "txtfilid: NONE", "figid: NONE", "srcgph: NONE",
    "doccls: NONE", "rtype: 1", "rorient: 270,270", "rpelcnt: 001744,002203", "rdensty: 0200",
    "notes: NONE", "", "", "", "", ""};
constexpr const char* kType1BRecords[16] = {
    "specversion: MIL-R-28002A 19901130", "srcdocid: NONE", "dstdocid: NONE", "moduleid: NONE",
    "dtype: 1", "rorient: 000,270", "rpelcnt: 001744,002203", "rdensty: 0200", "didid: NONE",
    "doccls: NONE", "notes: NONE", "", "", "", "", ""};
constexpr CalsTemplate kCals{kType1Records};
constexpr CalsTemplate kCalsB{kType1BRecords};
constexpr uint8_t kAiim[5] = {0xA0, 0x81, 0x00, 0xA2, 0x0D};

// Where a variant keeps its values.
struct TextLayout {
  HeaderFormatId formatId;
  uint32_t typePos;       // raster type number
  uint32_t pelPos;        // pels per line, a comma, number of lines
  uint32_t orientPos;     // rotation, a comma, line progression
  uint32_t densityPos;
  int32_t densityMax;
  uint32_t areaPos;       // the source document id record
  int32_t routine;        // routine number of the messages
  const uint8_t* tmpl;
};
constexpr TextLayout kType1{HeaderFormatId::CalsType1, 775, 1033, 905, 1161, 4000, 0, -1, kCals.b};
constexpr TextLayout kType2{HeaderFormatId::CalsType2, 775, 1033, 905, 1161, 4000, 0, -1, kCals.b};
constexpr TextLayout kType1B{HeaderFormatId::CalsMilStd1840B, 519, 777, 649, 905, 1200, 128, 1,
                             kCalsB.b};

bool startsWith(const uint8_t* p, uint32_t size, uint32_t pos, const char* text) {
  size_t n = std::strlen(text);
  return pos + n <= size && std::memcmp(p + pos, text, n) == 0;
}

int32_t failShown(int32_t routine, int32_t status, uint32_t msg, intptr_t a1 = 0) {
  showError(routine, 0, msg, a1);
  boxesOff();
  return status;
}

// Where the notes lie and how long they are.
void notesOf(const TextLayout& l, const uint8_t* raw, uint32_t& pos, uint32_t& len) {
  // A header whose record 8 is not didid has its notes one record earlier. They start at 9 * 128 +
  // 7 = 1159 or at 10 * 128 + 7 = 1287, and either way run to the end of the header: 1159 + 889 =
  // 1287 + 761 = 2048.
  if (l.formatId == HeaderFormatId::CalsMilStd1840B && !startsWith(raw, kTextHeader, 1024, "didid")) {
    pos = 1159;
    len = 889;
  } else {
    pos = 1287;
    len = 761;
  }
}

// Reads the text header's fields (steps 2 to 7 of the Type I reader).
int32_t readText(RastHeaderObject* h, Stream* s, uint8_t* raw, const TextLayout& l) {
  RastHeaderInfo& i = h->info;
  int32_t routine = l.routine;
  // The raster type is checked before anything in the header info is changed, so a file of the
  // other type leaves it as it was.
  Number type = numberAt(raw, kTextHeader, l.typePos);
  const bool typeTwo = l.formatId == HeaderFormatId::CalsType2;
  int32_t want = typeTwo ? 2 : 1;
  if (!type.ok || type.value != want)
    return failShown(routine, HEL_ERR_READ, MSG_HEADER_UNKNOWN_DATA_TYPE, type.ok ? type.value : 0);
  setFormat(i, l.formatId);
  setDataType(i, typeTwo ? RasterDataType::G4TilesMsb : RasterDataType::G4MonoMsb);
  int64_t pels, lines;
  if (!pairAt(raw, kTextHeader, l.pelPos, pels, lines) || pels < 1 || lines < 1 ||
      pels > INT32_MAX || lines > INT32_MAX) {
    logMsg(routine, MSG_HEADER_CANNOT_READ_ENTRY);
    return HEL_ERR_ENTRY;
  }
  i.tileWidth = i.paddedWidth = i.width = static_cast<int32_t>(pels);
  i.tileLength = i.paddedLength = i.height = static_cast<int32_t>(lines);
  int64_t rotation, progression;
  bool orient = pairAt(raw, kTextHeader, l.orientPos, rotation, progression);
  // Orientation is not fatal: an unreadable record or an odd progression only brings a warning,
  // and reading goes on unless the user cancels.
  if (!orient || (progression != 90 && progression != 270)) {
    if (showWarning(-1, orient ? 0 : 1, MSG_HEADER_LINE_PROGRESSION) == MSG_ANSWER_CANCEL)
      return HEL_ERR_ENTRY;
  }
  if (orient) {
    // Anything but 90 counts as 270 here, so a progression of 0 that was let through the warning
    // gives mirror 0.
    i.mirror = progression == 90 ? 1 : 0;
    if (rotation != 0 && rotation != 90 && rotation != 180 && rotation != 270) {
      if (showWarning(-1, 1, MSG_HEADER_CANNOT_READ_ENTRY) == MSG_ANSWER_CANCEL) return HEL_ERR_ENTRY;
    }
    i.rotation = static_cast<int32_t>(std::clamp<int64_t>(rotation, -100000, 100000));
  }
  Number density = numberAt(raw, kTextHeader, l.densityPos);
  if (!density.ok) {
    logMsg(routine, MSG_HEADER_CANNOT_READ_ENTRY);
    return HEL_ERR_ENTRY;
  }
  int64_t dpi = density.value < 10 ? 100 : std::min<int64_t>(density.value, l.densityMax);
  i.xResolution = i.yResolution = static_cast<int32_t>(dpi);
  if (!typeTwo) {
    // The strip's byte count is the rest of the file after the text header;
    // a stream that cannot seek to its end and back has no such count.
    int64_t end = streamSize(s);
    int32_t here = tell(s);
    if (end < 0 || here < 0) {
      logMsg(routine, MSG_HEADER_CANNOT_READ);
      return HEL_ERR_READ;
    }
    i.stripCount = 1;
    i.stripOffsets[0] = kTextHeader;
    // The stream stands right after the text header here, so end - here is the image data: a
    // 50000-byte file read from its start gives 47952. The clamp keeps the count within 32 bits.
    i.stripByteCounts[0] = static_cast<uint32_t>(std::clamp<int64_t>(end - here, 0, UINT32_MAX));
  }
  uint32_t notesPos, notesLen;
  notesOf(l, raw, notesPos, notesLen);
  // Notes equal to the template's, NONE and blanks, are taken as no notes, so the description is
  // set only when the file says something else.
  if (std::memcmp(raw + notesPos, l.tmpl + notesPos, notesLen) != 0 &&
      !setDescription(i, raw + notesPos, notesLen))
    return HEL_ERR_NOMEM;
  std::memcpy(i.formatArea, raw + l.areaPos, kRecord);
  return 0;
}

int32_t readTextHeader(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity,
                       uint16_t* rawLength, const TextLayout& l) {
  if (capacity < kTextHeader) return -1;
  if (!readExact(s, raw, kTextHeader)) {
    logMsg(l.routine, MSG_HEADER_CANNOT_READ);
    return HEL_ERR_READ;
  }
  *rawLength = kTextHeader;
  return readText(h, s, raw, l);
}

void putText(uint8_t* raw, uint32_t pos, const char* text) {
  size_t n = std::min<size_t>(std::strlen(text), kTextHeader - pos);
  std::memcpy(raw + pos, text, n);
}

// Writes the header's fields into the text header (steps 1 to 3 of the
// Type I writer).
void fillText(RastHeaderObject* h, const TextLayout& l) {
  RastHeaderInfo& i = h->info;
  uint8_t* raw = h->rawHeader;
  char buf[48];
  putText(raw, l.typePos, l.formatId == HeaderFormatId::CalsType2 ? "2    " : "1    ");
  // Six digits and a comma take seven characters, so the line count goes to pelPos + 7: 1728 pels
  // by 2200 lines reads 001728,002200.
  std::snprintf(buf, sizeof buf, "%06ld    ", static_cast<long>(i.paddedLength));
  putText(raw, l.pelPos + 7, buf);
  std::snprintf(buf, sizeof buf, "%06ld,", static_cast<long>(i.paddedWidth));
  putText(raw, l.pelPos, buf);
  std::snprintf(buf, sizeof buf, "%03d,", i.rotation);
  putText(raw, l.orientPos, buf);
  std::snprintf(buf, sizeof buf, "%03d    ", i.mirror ? 90 : 270);
  putText(raw, l.orientPos + 4, buf);
  std::snprintf(buf, sizeof buf, "%04u    ", static_cast<unsigned>(i.xResolution));
  putText(raw, l.densityPos, buf);
  // Without a description the notes already in the raw header stay. With one, the text is cut to
  // the notes' length and the remainder is blanked, so that no older, longer note shows through.
  if (i.description) {
    uint32_t pos, len;
    notesOf(l, raw, pos, len);
    size_t n = std::min<size_t>(std::strlen(i.description), len);
    std::memcpy(raw + pos, i.description, n);
    std::memset(raw + pos + n, ' ', len - n);
  }
  // The format area is written back only if it still begins with the record's label, so unrelated
  // content in it cannot overwrite the source document record.
  if (std::memcmp(i.formatArea, "srcdocid:", 9) == 0) std::memcpy(raw + l.areaPos, i.formatArea, kRecord);
}

int32_t writeBytes(Stream* s, const void* p, uint32_t n, int32_t routine) {
  if (!writeExact(s, p, n)) {
    logMsg(routine, MSG_HEADER_CANNOT_WRITE_FILE);
    return HEL_ERR_SHORTWRITE;
  }
  return 0;
}

int32_t writeTextHeader(RastHeaderObject* h, Stream* s, const TextLayout& l) {
  if (!h || !s || !h->rawHeader || h->rawLength < kTextHeader) return -1;
  fillText(h, l);
  return writeBytes(s, h->rawHeader, h->rawLength, l.routine);
}

// The raw length of a Type II header: the first tile's offset (16 bits).
uint16_t firstTileLength(const RastHeaderInfo& i) {
  uint32_t first = i.stripOffsets && i.stripCount > 0 ? i.stripOffsets[0] : 0;
  return static_cast<uint16_t>(std::min<uint32_t>(first, 65535));
}

int32_t matchText(const uint8_t* p, int32_t n) {
  // Both labels must lie fully inside the probe. With exactly 774 bytes the value at 775 is out of
  // reach, so numberAt finds no digit and the result is 0.
  if (!p || n < 768 + 6 || !startsWith(p, static_cast<uint32_t>(n), 0, "srcdocid:") ||
      !startsWith(p, static_cast<uint32_t>(n), 768, "rtype:"))
    return 0;
  Number t = numberAt(p, static_cast<uint32_t>(n), 775);
  if (!t.ok) return 0;
  if (t.value == 1) return code(HeaderFormatId::CalsType1);
  if (t.value == 2) return code(HeaderFormatId::CalsType2);
  return 0;
}

}  // namespace

// Parses a decimal number within at most 20 characters. Blanks and signs are passed over until the
// first digit; after that the first non-digit ends the number. extent counts the characters
// passed, so pos + extent is the position of the separator.
Number numberAt(const uint8_t* p, uint32_t size, uint32_t pos) {
  Number n;
  bool negative = false, digits = false;
  uint32_t k = 0;
  for (; k < 20 && pos + k < size; ++k) {
    char c = static_cast<char>(p[pos + k]);
    if (c >= '0' && c <= '9') {
      digits = true;
      // Further digits are read but dropped once the value reaches 10^11, which keeps it below
      // 10^12 and out of overflow.
      if (n.value < 100000000000LL) n.value = n.value * 10 + (c - '0');
    } else if (!digits && (c == ' ' || c == '+')) {
      continue;
    } else if (!digits && c == '-') {
      negative = true;
    } else {
      break;
    }
  }
  n.ok = digits;
  n.extent = k;
  if (negative) n.value = -n.value;
  return n;
}
bool pairAt(const uint8_t* p, uint32_t size, uint32_t pos, int64_t& a, int64_t& b) {
  Number first = numberAt(p, size, pos);
  // An extent below 2 is refused, so 0,270 fails while 000,270 passes. One character after the
  // first number is skipped without looking at it: in 001744,002203 the extent is 6 and the second
  // number is read from pos + 7.
  if (!first.ok || first.extent < 2) return false;
  Number second = numberAt(p, size, pos + first.extent + 1);
  if (!second.ok || second.extent < 2) return false;
  a = first.value;
  b = second.value;
  return true;
}

int32_t standardDensity(int32_t x) {
  for (int32_t v : {200, 240, 300, 400, 600, 1200})
    if (x == v) return x;
  return x < 220 ? 200 : x < 270 ? 240 : x < 350 ? 300 : x < 500 ? 400 : x >= 900 ? 1200 : 600;
}

// Type II tiles are 512 x 512 pixels.
Layout calsTypeTwoLayout(RastHeaderObject& h, RasterDataType, bool) {
  RastHeaderInfo& i = h.info;
  i.tileWidth = i.tileLength = 512;
  // Partly filled tiles count in full: 1728 by 2200 pixels needs 4 across and 5 down, so 20. A
  // negative size counts as 0.
  return {ceilDiv(std::max(i.paddedLength, 0), 512) * ceilDiv(std::max(i.paddedWidth, 0), 512)};
}

const HeaderTemplate kCalsTemplate = {kTextHeader, kCals.b};
const HeaderTemplate kCalsBTemplate = {kTextHeader, kCalsB.b};
const HeaderTemplate kAiimTemplate = {5, kAiim};

int32_t cals1Read(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t cap, uint16_t* len) {
  return readTextHeader(h, s, raw, cap, len, kType1);
}
int32_t calsBRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t cap, uint16_t* len) {
  return readTextHeader(h, s, raw, cap, len, kType1B);
}
int32_t cals2Read(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t cap, uint16_t* len) {
  // The text header has to be read first, since that leaves the stream at the document block. The
  // decoder then updates the sizes and fills in the tile positions, and the raw length grows to
  // take in everything up to the first tile.
  int32_t st = readTextHeader(h, s, raw, cap, len, kType2);
  if (st != 0) return st;
  if (hel_Cals2Decode(s, h) != 0) return HEL_ERR_READ;
  *len = firstTileLength(h->info);
  return 0;
}
int32_t aiimRead(RastHeaderObject* h, Stream* s, uint8_t*, uint32_t, uint16_t* len) {
  setFormat(h->info, HeaderFormatId::AiimCalsType2);
  if (hel_Cals2Decode(s, h) != 0) return -1;
  *len = firstTileLength(h->info);
  return 0;
}

int32_t cals1Write(RastHeaderObject* h, Stream* s) { return writeTextHeader(h, s, kType1); }
int32_t calsBWrite(RastHeaderObject* h, Stream* s) { return writeTextHeader(h, s, kType1B); }

int32_t cals2Write(RastHeaderObject* h, Stream* s) {
  if (!h || !s || !h->rawHeader || h->rawLength < kTextHeader) return -1;
  RastHeaderInfo& i = h->info;
  int32_t dpi = standardDensity(i.xResolution);
  if (dpi != i.xResolution && MSG_GetCurMode() != MSG_MODE_BATCH) {
    if (MSG_DispInfo(MSG_HEADER_RESOLUTION_CHANGE, 17, i.xResolution, dpi) != MSG_ANSWER_OK) {
      boxesOff();
      return HEL_ERR_WRITE;
    }
    i.xResolution = i.yResolution = dpi;
  }
  // Text and block are built after the resolution is settled, so both work from the same value.
  // Encoding before the first write means that a failed encode leaves the stream untouched.
  fillText(h, kType2);
  if (hel_Cals2Encode(h) != 0) return -1;
  // Only the 2048 text bytes come from the raw header. After a read the raw length can also cover
  // the old document block, which is replaced here by the fresh one in bandData.
  int32_t st = writeBytes(s, h->rawHeader, kTextHeader, -1);
  if (st == 0) st = writeBytes(s, h->info.bandData, static_cast<uint32_t>(h->info.bandDataLength), -1);
  return st;
}

int32_t aiimWrite(RastHeaderObject* h, Stream* s) {
  if (!h || !s) return -1;
  if (hel_Cals2Encode(h) != 0) return -1;
  return writeBytes(s, h->info.bandData, static_cast<uint32_t>(h->info.bandDataLength), -1);
}

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchCALS1Header(Stream*, const uint8_t* probe, int32_t bytes) {
  return hel::matchText(probe, bytes);
}
TARVEX_API int32_t hel_MatchCALS2Header(Stream*, const uint8_t* probe, int32_t bytes) {
  return hel::matchText(probe, bytes);
}
TARVEX_API int32_t hel_MatchCALSBHeader(Stream*, const uint8_t* probe, int32_t bytes) {
  using hel::startsWith;
  if (!probe || bytes < 512 + 6) return 0;
  uint32_t n = static_cast<uint32_t>(bytes);
  if (!startsWith(probe, n, 0, "specversion:") || !startsWith(probe, n, 128, "srcdocid:") ||
      !startsWith(probe, n, 512, "dtype:"))
    return 0;
  hel::Number t = hel::numberAt(probe, n, 519);
  return t.ok && t.value == 1 ? hel::code(HeaderFormatId::CalsMilStd1840B) : 0;
}
TARVEX_API int32_t hel_MatchAIIMCALS2Header(Stream*, const uint8_t* probe, int32_t bytes) {
  if (!probe || bytes < 2 || probe[0] != 0xA0) return 0;
  uint32_t len = probe[1], at = 2;
  // A set high bit means that the low bits count the length bytes that follow. The bytes A0 81 00
  // A2 0D give k = 1, len = 0 and at = 3, so the pair is looked for at 3 and just fits in 5 bytes.
  if (len & 0x80) {
    uint32_t k = len & 0x7F;
    if (k < 1 || k > 4 || 2 + k > static_cast<uint32_t>(bytes)) return 0;
    len = 0;
    for (uint32_t j = 0; j < k; ++j) len = len << 8 | probe[2 + j];
    at = 2 + k;
  }
  uint64_t next = static_cast<uint64_t>(at) + len;
  if (next + 2 > static_cast<uint64_t>(bytes)) return 0;
  // The pair is the start of the first layout element that hel_Cals2Encode writes, directly behind
  // the profile.
  return probe[next] == 0xA2 && probe[next + 1] == 0x0D ? hel::code(HeaderFormatId::AiimCalsType2) : 0;
}

}  // extern "C"
