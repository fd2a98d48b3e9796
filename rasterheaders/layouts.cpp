/* Layout steps of HEL_SetHeaderData shared by several formats: how a header
 * is divided into strips or tiles for writing. A step that belongs to one
 * format lives in that format's own file under formats/. */
#include "formatrow.h"
#include "helinternal.h"

namespace hel {

// Photomatrix and Sun raster: one tile of the whole padded image.
Layout oneTileLayout(RastHeaderObject& h, RasterDataType, bool) {
  RastHeaderInfo& i = h.info;
  i.tileLength = i.paddedLength;
  i.tileWidth = i.paddedWidth;
  return {1};
}

}  // namespace hel
