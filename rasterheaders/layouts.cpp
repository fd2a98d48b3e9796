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

}  // namespace

// FileNet (tiled and banded): one tile when a preview is to be written, else
// 1024 x 1024 tiles; the band list is given up.
Layout fileNetLayout(RastHeaderObject& h, RasterDataType, bool) {
  RastHeaderInfo& i = h.info;
  Layout l;
  if (h.previewType == 1) {
    l = wholeImage(i);
  } else {
    i.tileLength = i.tileWidth = 1024;
    l.count = ceilDiv(std::max(i.paddedWidth, 0), 1024) * ceilDiv(std::max(i.paddedLength, 0), 1024);
  }
  freeBandData(i);
  return l;
}

// Intergraph: RLE9 data is marked in the format area.
Layout intergraphLayout(RastHeaderObject& h, RasterDataType type, bool) {
  if (type == RasterDataType::IntergraphRle9) areaSet(h.info, 0, 1);
  return {};
}

// Hitachi: tiles of 320 lines by 400 pixels over the image's own size.
Layout hitachiLayout(RastHeaderObject& h, RasterDataType, bool) {
  RastHeaderInfo& i = h.info;
  i.tileLength = 320;
  i.tileWidth = 400;
  return {ceilDiv(std::max(i.height, 0), 320) * ceilDiv(std::max(i.width, 0), 400)};
}

// Photomatrix and Sun raster: one tile of the whole padded image.
Layout oneTileLayout(RastHeaderObject& h, RasterDataType, bool) { return wholeImage(h.info); }

}  // namespace hel
