/* The palette a window shows for a page or a layer: a raster layer's palette
 * prepared for the window (colour, inversion, scale to grey), and a page's
 * palette combined from its layers' palettes. */
#include "../docinternal.h"
#include "tarvex07.h"
#include "tarvex_properties.h"

namespace tarvex::doc {
namespace {

// The colour number of a layer that has no colour of its own; makeLayerView starts each layer view
// with it.
constexpr uint16_t kNoColour = 15;

PaletteColour colourOf(uint16_t index) { return QEL_CLOR_EGFtoQEL(EGF_XlatCOLOUR16toRGBCOLOUR(index)); }

// Prepares a raster layer's own palette for the window.
void prepareRasterPalette(void* window, ElsData* layer) {
  if (layer->kind != DOC_LAYER_RASTER) return;
  // The layer has one palette for all windows, and it is changed in place here. DOC_CreatePalette
  // copies it straight afterwards, so that each window keeps the state prepared for it.
  ColourTable* palette = ownPalette(layer);
  if (palette == nullptr) return;
  auto* lv = static_cast<LayerViewData*>(findView(window, layer));
  auto* pv = static_cast<PageViewData*>(findView(window, OBJ_GetParent(layer)));
  const uint16_t colour = lv != nullptr ? lv->colour : kNoColour;
  const bool inverted = pv != nullptr && pv->display.dspInvert != 0;
  const bool toGrey = pv != nullptr && pv->display.dspScaleToGrey != 0;
  constexpr PaletteColour kBlack = 0x000000;
  constexpr PaletteColour kWhite = 0xFFFFFF;
  if (palette->bitsPerPixel == 1 && !toGrey) {
    palette->colourCount = 0;
    return;
  }
  // Grey images get a ramp of 64 steps from black to white, or from white to black when inverted.
  // A layer colour takes the place of the first end, and inversion then changes only the other
  // end.
  if (palette->greyKind != 0 && palette->bitsPerPixel >= 2 && palette->bitsPerPixel <= 8) {
    palette->colourCount = 64;
    if (colour == kNoColour) QEL_CLOR_SetContinuosColours(palette, inverted ? kWhite : kBlack, inverted ? kBlack : kWhite, 1);
    else QEL_CLOR_SetContinuosColours(palette, colourOf(colour), inverted ? kBlack : kWhite, 1);
    return;
  }
  // Only one-bit images scaled to grey get here, since the others returned above. Their ramp has
  // 16 steps and runs the other way round, with the background first and the ink or the layer
  // colour last.
  if (palette->bitsPerPixel == 1) {
    palette->colourCount = 16;
    if (colour == kNoColour) QEL_CLOR_SetContinuosColours(palette, inverted ? kBlack : kWhite, inverted ? kWhite : kBlack, 0);
    else QEL_CLOR_SetContinuosColours(palette, inverted ? kBlack : kWhite, colourOf(colour), 0);
    return;
  }
  // The palette keeps its state between calls, so it is inverted only when that state differs from
  // the one wanted. Inverting on each call would turn it back the second time.
  if ((palette->inverted != 0) != inverted) QEL_CLOR_Invert(palette);
}

}  // namespace
}  // namespace tarvex::doc

extern "C" {

// The view of the object in the window owns the returned palette and frees it when the next one is
// made or the view is destroyed.
TARVEX_API void* DOC_CreatePalette(void* window, void* object) {
  using namespace tarvex::doc;
  ColourTable* result = nullptr;
  if (isNode(object)) {
    void* first = OBJ_GetFirstChild(object);
    if (first == nullptr || findView(window, first) == nullptr) return nullptr;
    for (void* c = first; c != nullptr; c = OBJ_GetNextSibling(c)) {
      // A page's palette needs a view of every child in this window; if one is missing, the part
      // combined so far is dropped.
      if (findView(window, c) == nullptr) {
        QEL_CLOR_Free(result);
        return nullptr;
      }
      auto* layerPalette = tarvex::docViewGet<VPROP_PALETTE>(window, c);
      if (layerPalette == nullptr) continue;
      if (result == nullptr) {
        result = QEL_CLOR_Copy(layerPalette);
      } else {
        ColourTable* combined = QEL_CLOR_Combine(result, layerPalette, 256);
        QEL_CLOR_Free(result);
        result = combined;
      }
    }
  } else if (ElsData* layer = asLayer(object)) {
    prepareRasterPalette(window, layer);
    result = layer->palette != nullptr ? QEL_CLOR_Copy(layer->palette) : nullptr;
  } else {
    return nullptr;
  }
  if (result == nullptr) return nullptr;
  result->changed = 0;
  void* view = findView(window, object);
  if (auto* pv = static_cast<PageViewData*>(view); pv != nullptr && classOf(pv) == OBJCLASS_PAGE_VIEW) {
    if (pv->palette != result) QEL_CLOR_Free(pv->palette);
    pv->palette = result;
  } else if (auto* lv = static_cast<LayerViewData*>(view); lv != nullptr && classOf(lv) == OBJCLASS_LAYER_VIEW &&
                                                       window != nullptr) {
    if (lv->palette != result) QEL_CLOR_Free(lv->palette);
    lv->palette = result;
  } else {
    // Without a page view, or a layer view in a real window, there is no owner for the table, so
    // it is freed here.
    QEL_CLOR_Free(result);
    return nullptr;
  }
  return result;
}

}  // extern "C"
