/* Helpers shared by the document-system and CAD raster formats: refusals,
 * writes with their failure conventions, single-strip layouts and the
 * FileNet rotation codes. */
#include "docsystems.h"
#include "tarvex_messages.h"

namespace hel::doc {

int32_t refuse(int32_t status, uint32_t msg) {
  showError(-1, status, msg);
  boxesOff();
  return status;
}

int32_t writeAll(Stream* s, const void* bytes, uint32_t count, bool logged) {
  if (writeExact(s, bytes, count)) return 0;
  if (logged) logMsg(-1, MSG_HEADER_CANNOT_WRITE_FILE);
  return HEL_ERR_SHORTWRITE;
}

int32_t writeRawUnchanged(RastHeaderObject* h, Stream* s) {
  if (!h->rawHeader || h->rawLength == 0) return 0;
  return writeAll(s, h->rawHeader, h->rawLength, false);
}

bool singleStrip(RastHeaderInfo& i, uint32_t offset, uint32_t bytes) {
  if (!newArrays(i, 1)) return false;
  i.stripCount = 1;
  i.stripOffsets[0] = offset;
  i.stripByteCounts[0] = bytes;
  i.tileWidth = i.width;
  i.tileLength = i.height;
  return true;
}

int32_t fileNetRotation(uint32_t code) {
  constexpr int32_t kDegrees[4] = {0, 270, 180, 90};
  return kDegrees[code & 3];
}

uint32_t fileNetRotationCode(int32_t degrees) {
  switch (((degrees % 360) + 360) % 360) {
    case 90: return 3;
    case 180: return 2;
    case 270: return 1;
    default: return 0;
  }
}

}  // namespace hel::doc
