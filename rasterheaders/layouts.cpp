/* Layout steps of HEL_SetHeaderData for formats whose readers and writers are
 * not built yet: how a header of each is divided into strips or tiles for
 * writing and which fields the format derives from that. When a format is
 * built its step moves into the format's own file under formats/. */
#include <algorithm>

#include "formatrow.h"
#include "helinternal.h"

namespace hel {
namespace {

// One tile of the whole padded image.
Layout wholeImage(RastHeaderInfo& i) {
  i.tileLength = i.paddedLength;
  i.tileWidth = i.paddedWidth;
  return {1};
}

// Strips of rows lines across the padded width, counted over the height.
Layout stripsOf(RastHeaderInfo& i, int32_t rows, bool spareEntry) {
  i.tileLength = rows;
  i.tileWidth = i.paddedWidth;
  return {ceilDiv(std::max(i.height, 0), rows), spareEntry};
}

}  // namespace

// MORLU: one line per strip, with one spare array entry.
Layout morluOriginalLayout(RastHeaderObject& h, RasterDataType, bool) {
  return stripsOf(h.info, 1, true);
}

// MORLU extended: strips of 8 lines; uncompressed data is one strip.
Layout morluExtendedLayout(RastHeaderObject& h, RasterDataType type, bool) {
  int32_t rows = type == RasterDataType::RawMsb ? std::max(h.info.paddedLength, 1) : 8;
  return stripsOf(h.info, rows, false);
}

// MORLU version 1: strips of 8 lines.
Layout morluV1Layout(RastHeaderObject& h, RasterDataType, bool) {
  return stripsOf(h.info, 8, false);
}

// Photomatrix and Sun raster: one tile of the whole padded image.
Layout oneTileLayout(RastHeaderObject& h, RasterDataType, bool) { return wholeImage(h.info); }

}  // namespace hel
