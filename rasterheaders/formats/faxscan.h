/* Readers, writers, page queries and templates of the fax-board, scanner and
 * imaging-board formats (Brooktrout, WinFax, Skantek, MORLU, Xionics,
 * LaserView, Photomatrix, TG4, MARS, File Magic), which the registry's table
 * names in their rows, and the few helpers they share. */
#ifndef TARVEX_RASTERHEADERS_FORMATS_FAXSCAN_H
#define TARVEX_RASTERHEADERS_FORMATS_FAXSCAN_H

#include <cstdint>

#include "../helinternal.h"
#include "tarvex10.h"
#include "tarvex_messages.h"

namespace hel::faxscan {

// Writes count bytes; -2403 on a short write, after message 1112 when logged.
inline int32_t writeAll(Stream* s, const void* bytes, uint32_t count, bool logged) {
  if (writeExact(s, bytes, count)) return 0;
  if (logged) logMsg(-1, MSG_HEADER_CANNOT_WRITE_FILE);
  return HEL_ERR_SHORTWRITE;
}

// Fills the fields of a one-strip image of width x lines.
inline void singleStrip(RastHeaderInfo& i, int32_t width, int32_t lines, uint32_t offset,
                        uint32_t byteCount) {
  i.width = i.paddedWidth = i.tileWidth = width;
  i.height = i.paddedLength = i.tileLength = lines;
  i.stripCount = 1;
  i.stripOffsets[0] = offset;
  i.stripByteCounts[0] = byteCount;
}

// Shows an error box for msg with one argument, turns further boxes off and
// answers status.
inline int32_t refuse(int32_t status, uint32_t msg, intptr_t a1 = 0) {
  showError(-1, status, msg, a1);
  boxesOff();
  return status;
}

// The bytes a writer starts from: the header's raw header, or the format's
// template when the header has none; n bytes, zero-filled past either.
inline void startFrom(const RastHeaderObject* h, const HeaderTemplate& t, uint8_t* out, uint32_t n) {
  std::memset(out, 0, n);
  if (h->rawHeader && h->rawLength > 0)
    std::memcpy(out, h->rawHeader, std::min<uint32_t>(h->rawLength, n));
  else
    std::memcpy(out, t.bytes, std::min<uint32_t>(t.length, n));
}
// Puts the written bytes back into the raw header when it holds them.
inline void keepWritten(RastHeaderObject* h, const uint8_t* bytes, uint32_t n) {
  if (h->rawHeader && h->rawLength >= n) std::memcpy(h->rawHeader, bytes, n);
}
inline bool fits16(int64_t v) { return v >= 0 && v <= 0xFFFF; }

// The page query of a one-page format asked for its layers: one raster layer.
inline int32_t oneRasterLayer(char* kinds, int32_t count) {
  if (kinds && count > 0) kinds[0] = 'R';
  return 1;
}

}  // namespace hel::faxscan

namespace hel {

extern const HeaderTemplate kBrooktroutTemplate;
extern const HeaderTemplate kWinFaxTemplate;
extern const HeaderTemplate kSkantekMsbTemplate;
extern const HeaderTemplate kSkantekLsbTemplate;
extern const HeaderTemplate kMorluOriginalTemplate;
extern const HeaderTemplate kMorluExtendedTemplate;
extern const HeaderTemplate kMorluV1Template;
extern const HeaderTemplate kXionicsTemplate;
extern const HeaderTemplate kLaserViewTemplate;
extern const HeaderTemplate kPhotomatrixTemplate;
extern const HeaderTemplate kTg4Template;
extern const HeaderTemplate kMarsTemplate;
extern const HeaderTemplate kFileMagicTemplate;

int32_t brooktroutRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t brooktroutWrite(RastHeaderObject*, Stream*);
int32_t winFaxRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t winFaxWrite(RastHeaderObject*, Stream*);
int32_t winFaxPages(Stream*, char*, int32_t);
int32_t skantekRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t skantekWrite(RastHeaderObject*, Stream*);
int32_t morluOriginalRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t morluOriginalWrite(RastHeaderObject*, Stream*);
int32_t morluExtendedRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t morluExtendedWrite(RastHeaderObject*, Stream*);
int32_t morluV1Read(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t morluV1Write(RastHeaderObject*, Stream*);
int32_t xionicsRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t xionicsWrite(RastHeaderObject*, Stream*);
int32_t laserViewRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t laserViewWrite(RastHeaderObject*, Stream*);
int32_t photomatrixRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t photomatrixWrite(RastHeaderObject*, Stream*);
int32_t tg4Read(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t tg4Write(RastHeaderObject*, Stream*);
int32_t marsRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t marsWrite(RastHeaderObject*, Stream*);
int32_t fileMagicRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t fileMagicWrite(RastHeaderObject*, Stream*);
int32_t fileMagicPages(Stream*, char*, int32_t);

}  // namespace hel

#endif
