// The banner layer of a sheet: the band's RTF read by the RTF reader into a
// new layer named "Banner", mapped at the sheet's resolution and turned
// with the sheet. The print object holds the one layer of its current
// sheet; each build replaces it.
#include <cstring>
#include <string>

#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex08.h"
#include "tarvex14.h"
#include "tarvex19.h"
#include "tarvex22.h"
#include "print_internal.h"
#include "tarvex_properties.h"

namespace tarvex::prn {

// Looks at the first child of the layer's root element and nowhere else, so the formatted text has
// to be the layer's first element. Gives null for a null layer, a layer without an edit
// description and a first element of another type. The text object still belongs to its element:
// callers measure it and do not destroy it.
void* bannerFormattedText(void* layer) {
  EdtDesc* desc = layer != nullptr ? eel_GetEdtDesc(layer) : nullptr;
  if (desc == nullptr || desc->root == nullptr) return nullptr;
  ElementRecord* first = desc->root->firstChild;
  if (first == nullptr || first->type != ELT_FORMATTED_TEXT) return nullptr;
  return reinterpret_cast<FormattedTextElement*>(first)->textObject;
}

std::string bannerRtf(const PrintDocwin* print, int32_t page, int32_t pages, int32_t row, int32_t column,
                      int32_t width, int32_t height);
}

namespace {

// Sets the layer's own map: elements at the sheet's resolution, the
// component of width' x height' pixels, turned by rotation.
bool mapLayer(void* layer, int32_t xResolution, int32_t yResolution, int32_t pixelsWide, int32_t pixelsHigh,
              int32_t rotation) {
  auto* map = tarvex::tslViewGet<VPROP_MAP>(nullptr, layer);
  if (map == nullptr) return false;
  MPL_SetElemMap(xResolution, yResolution, 0, 0, map);
  MPL_SetCOMPloc(0, 0, pixelsWide, pixelsHigh, map);
  // A map without a page resolution is taken as 1200 units to the inch, which also keeps the
  // division below from having a zero divisor. At 200 by 100 dpi the scale becomes 100 / 1200 and
  // the aspect 200 / 100 = 2.
  const int32_t pageRes = MPL_GetPAGEres(map) > 0 ? MPL_GetPAGEres(map) : 1200;
  MPL_SetMap(static_cast<float>(double(yResolution) / pageRes), static_cast<float>(double(xResolution) / yResolution),
             rotation, 0, map);
  // Rotation 3 is a quarter turn, so the component's width runs down the display and the two sizes
  // change places.
  if (rotation == 3)
    MPL_SetDISPsize(pixelsHigh, pixelsWide, map);
  else
    MPL_SetDISPsize(pixelsWide, pixelsHigh, map);
  MplRect mer{};
  // The rectangle is computed by the map itself, so this has to follow the scale, rotation and
  // size set above.
  MPL_GetMER(&mer, map);
  MPL_SetDISPloc(&mer, map);
  return true;
}

}  // namespace

extern "C" {

TARVEX_API void prn_DestroyBannerLayer(PrintDocwin* print) {
  if (print == nullptr || print->bannerLayer == nullptr) return;
  void* layer = print->bannerLayer;
  // Cleared before the teardown, so the print object does not point at a layer that is being
  // destroyed. The views and the edit description are reached through the layer and therefore go
  // before it.
  print->bannerLayer = nullptr;
  if (OBJ_GetParent(layer) != nullptr) OBJ_RemoveObject(layer);
  DOC_DestroyViews(layer, 0);
  EEL_DestroyEdtDesc(layer);
  OBJ_DestroyObject(layer);
}

TARVEX_API int32_t prn_BuildBannerLayer(void* viewOwner, PrintDocwin* print, int32_t page, int32_t pages,
                                        int32_t row, int32_t column, int32_t orientation, int32_t width,
                                        int32_t height, int32_t xResolution, int32_t yResolution) {
  if (print == nullptr) return -1;
  prn_DestroyBannerLayer(print);
  if (xResolution <= 0 || yResolution <= 0 || width < 0 || height < 0) return -1;
  // Points are 72 to the inch: 622 points at 200 dpi give 124400 / 72 = 1727, plus 1 makes 1728
  // pixels. The product is taken in 64 bits so that the range check below sees the true value.
  const int64_t wide = int64_t(width) * xResolution / 72 + 1;
  const int64_t high = int64_t(height) * yResolution / 72 + 1;
  if (wide > 0x7FFFFFFF || high > 0x7FFFFFFF) return -1;
  const int32_t rotation = orientation == 2 ? 3 : 0;
  const std::string rtf = tarvex::prn::bannerRtf(print, page, pages, row, column, width, height);
  if (rtf.size() > 8191) return -1;
  void* layer = DOC_CreateNewLayer(8, 0);
  if (layer == nullptr) return -1;
  DOC_SetProperty(layer, PROP_NAME, reinterpret_cast<intptr_t>("Banner"));
  // From here the print object owns the layer. The failure returns below leave it there, and
  // prn_DestroyBannerLayer or the next build frees it.
  print->bannerLayer = layer;
  if (!mapLayer(layer, xResolution, yResolution, static_cast<int32_t>(wide), static_cast<int32_t>(high), rotation))
    return -1;
  if (viewOwner != nullptr) {
    // The owner draws the layer through its own view, which starts from
    // the layer's map.
    DOC_NewView(viewOwner, layer);
    if (print->page != nullptr) TSL_SetViewProperty(viewOwner, print->page, VPROP_EDIT_LAYER, reinterpret_cast<intptr_t>(layer));
  }
  Stream* stream = nullptr;
  if (FLR_OpenMemory(rtf.c_str(), FLR_MODE_READ, static_cast<uint32_t>(rtf.size() + 1), &stream) != 0) return -1;
  auto* map = tarvex::tslViewGet<VPROP_MAP>(nullptr, layer);
  const int32_t result = EFL_ReadRTFFile(layer, nullptr, stream, nullptr, map);
  FLR_Close(stream);
  return result;
}

TARVEX_API void* PRN_CreateBannerLayer(void* viewOwner, PrintDocwin* print, int16_t page, int16_t pages, int16_t row,
                                       int16_t column, int32_t orientation, int32_t width, int32_t height,
                                       int32_t xResolution, int32_t yResolution) {
  // A build that fails after creating its layer still hands that layer back; null means that no
  // layer exists. The print object keeps the ownership either way.
  if (prn_BuildBannerLayer(viewOwner, print, page, pages, row, column, orientation, width, height, xResolution,
                           yResolution) != 0 && print != nullptr && print->bannerLayer == nullptr)
    return nullptr;
  return print != nullptr ? print->bannerLayer : nullptr;
}

}  // extern "C"
