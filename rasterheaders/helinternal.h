/* Helpers shared by the sources of the raster header library: reporting with
 * the library's conventions, exact stream reads, bounded number parsing and
 * the raw header and array handling that every format reader uses. */
#ifndef TARVEX_RASTERHEADERS_HELINTERNAL_H
#define TARVEX_RASTERHEADERS_HELINTERNAL_H

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "tarvex02.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "tarvex_messages.h"

namespace hel {

inline constexpr int32_t kMaxPaddedWidth = 64000;
inline constexpr int32_t kMaxStrips = 16000;

// The codes of a header's int32_t fields as their enums. Exported functions
// and records keep int32_t; inside the library a format id or a data type is
// always one of these, converted here and nowhere else.
inline constexpr int32_t code(HeaderFormatId f) { return static_cast<int32_t>(f); }
inline constexpr int32_t code(RasterDataType t) { return static_cast<int32_t>(t); }
inline constexpr HeaderFormatId formatId(int32_t v) { return static_cast<HeaderFormatId>(v); }
inline constexpr RasterDataType dataType(int32_t v) { return static_cast<RasterDataType>(v); }
inline HeaderFormatId formatOf(const RastHeaderInfo& i) { return formatId(i.formatId); }
inline RasterDataType dataTypeOf(const RastHeaderInfo& i) { return dataType(i.dataType); }
inline void setFormat(RastHeaderInfo& i, HeaderFormatId f) { i.formatId = code(f); }
inline void setDataType(RastHeaderInfo& i, RasterDataType t) { i.dataType = code(t); }

// Clears the message-box bit so that the failures that follow are only logged.
inline void boxesOff() { MSG_ChangeMode(MSG_GetCurMode() & ~MSG_MODE_BOX); }

inline int showError(int32_t routine, int32_t code, uint32_t msg, intptr_t a1 = 0,
                     intptr_t a2 = 0) {
  return MSG_DispError_Named(routine, code, msg, a1, a2, "rasterheaders", 0);
}
inline int showWarning(int32_t routine, int32_t code, uint32_t msg, intptr_t a1 = 0,
                       intptr_t a2 = 0) {
  return MSG_DispWarning_Named(routine, code, msg, a1, a2, "rasterheaders", 0);
}
inline void logMsg(int32_t routine, uint32_t msg, intptr_t a1 = 0, intptr_t a2 = 0) {
  MSG_LogMsg_Named(routine, msg, a1, a2, "rasterheaders", 0);
}

// A zeroed block of count x size bytes from the shared allocator; released
// with RMM_Free. Every block the library owns comes from here (never from the
// C library's heap), so that any of them can be freed with RMM_Free.
inline void* rmmCalloc(uint32_t count, uint32_t size) {
  return RMM_CallocName(count, size, "rasterheaders", 0);
}

// Raw headers are at most this long: their length is a 16-bit field.
inline constexpr uint32_t kMaxRawLength = 65535;

// A reader whose raw header is longer than the buffer its format's row gives
// it (a line or tile table, a band list) asks for a larger one here. The new
// buffer holds the first `used` bytes of `raw`, then zeros; it belongs to the
// header, and the reader goes on filling it instead of `raw`. The caller
// bounds `length` by the file's size first. Null past kMaxRawLength or when
// memory is short.
uint8_t* growRaw(RastHeaderObject* header, const uint8_t* raw, uint32_t used, uint32_t length);

// Reads exactly count bytes; false on a short read or an error.
inline bool readExact(Stream* s, void* buffer, uint32_t count) {
  if (count == 0) return true;
  int32_t n = FLR_HugeRead(s, buffer, count);
  return n >= 0 && static_cast<uint32_t>(n) == count;
}
inline bool writeExact(Stream* s, const void* buffer, uint32_t count) {
  if (count == 0) return true;
  int32_t n = FLR_HugeWrite(s, buffer, count);
  return n >= 0 && static_cast<uint32_t>(n) == count;
}
inline int32_t tell(Stream* s) { return FLR_Seek(s, 0, FLR_SEEK_CUR); }
// Absolute seek that must land where asked.
inline bool seekTo(Stream* s, int64_t pos) {
  if (pos < 0 || pos > INT32_MAX) return false;
  return FLR_Seek(s, static_cast<int32_t>(pos), FLR_SEEK_SET) == pos;
}
// The size of the file behind the stream, the stream left where it stood;
// -1 when the stream cannot seek to its end or back.
int64_t streamSize(Stream* s);

// Ceiling division of non-negative values, 64-bit.
inline int64_t ceilDiv(int64_t a, int64_t b) { return b <= 0 ? 0 : (a + b - 1) / b; }

// Replaces both strip arrays by count zeroed entries (at least one); false
// when memory runs out (the arrays are then one-entry arrays or null).
bool newArrays(RastHeaderInfo& info, int64_t count);
// Frees the band data (a band list or an encoded block) and sets it to none.
void freeBandData(RastHeaderInfo& info);
// Sets the description to a NUL-terminated copy of count bytes.
bool setDescription(RastHeaderInfo& info, const void* text, size_t count);

// The TIFF values of the format area (four 32-bit values).
inline int32_t areaGet(const RastHeaderInfo& info, int index) {
  int32_t v;
  std::memcpy(&v, info.formatArea + 4 * index, 4);
  return v;
}
inline void areaSet(RastHeaderInfo& info, int index, int32_t v) {
  std::memcpy(info.formatArea + 4 * index, &v, 4);
}

// Preference records (null when the group is not available).
SystemPrefs* systemPrefs();
FilePrefs* filePrefs();

// Templates of the formats built here.
extern const HeaderTemplate kTiffLTemplate;
extern const HeaderTemplate kTiffMTemplate;
extern const HeaderTemplate kTiff55Template;
extern const HeaderTemplate kCalsTemplate;
extern const HeaderTemplate kCalsBTemplate;
extern const HeaderTemplate kAiimTemplate;
extern const HeaderTemplate kGemTemplate;
extern const HeaderTemplate kJfifTemplate;

// Readers, writers and page queries of the formats built here.
int32_t tiffRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t tiffReadM(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t tiffPages(Stream*, char*, int32_t);
int32_t tiffPagesM(Stream*, char*, int32_t);
// The pages of a TIFF file, counting no further than limit (limit > 0).
int32_t tiffPagesUpTo(Stream*, bool big, int32_t limit);
int32_t tiffWriteL(RastHeaderObject*, Stream*);
int32_t tiffWriteM(RastHeaderObject*, Stream*);
int32_t tiffWrite48(RastHeaderObject*, Stream*);
int32_t tiffWrite55(RastHeaderObject*, Stream*);
int32_t cals1Read(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t cals1Write(RastHeaderObject*, Stream*);
int32_t cals2Read(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t cals2Write(RastHeaderObject*, Stream*);
int32_t calsBRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t calsBWrite(RastHeaderObject*, Stream*);
int32_t aiimRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t aiimWrite(RastHeaderObject*, Stream*);
int32_t bmpRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t bmpWrite(RastHeaderObject*, Stream*);
int32_t bltRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t bltWrite(RastHeaderObject*, Stream*);
int32_t pcxRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t pcxWrite(RastHeaderObject*, Stream*);
int32_t pngRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t pngWrite(RastHeaderObject*, Stream*);
int32_t targaRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t sunRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t sunWrite(RastHeaderObject*, Stream*);
int32_t xwdRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t xwdWrite(RastHeaderObject*, Stream*);
int32_t gemRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t gemWrite(RastHeaderObject*, Stream*);
int32_t jfifRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t jfifWrite(RastHeaderObject*, Stream*);
int32_t wpgRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t wpgWrite(RastHeaderObject*, Stream*);
int32_t genericG4Read(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t genericG4Write(RastHeaderObject*, Stream*);

}  // namespace hel

#endif
