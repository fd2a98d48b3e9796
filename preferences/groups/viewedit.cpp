/* View and edit preferences (group 2): how documents are shown (inversion,
 * rotation, scale and zoom steps, outlines, hotspots, raster colours) and the
 * grid with its snapping. The section "View" holds the current keys; the
 * grid and snap keys of the older section "Edit" are read first and serve as
 * defaults of their "View" keys, and only "View" is ever written. */
#include <cfloat>
#include <cmath>

#include "../store/store_internal.h"
#include "tarvex02.h"
#include "tarvex22.h"

namespace cfg {

namespace {

// A "Scale" key missing in the scale modes that read it.
constexpr double kScaleForMissingKey = 2.25;

bool scaleModeReadsScale(int32_t mode) { return mode == 2 || mode == 7; }

/* A float preference taken from a double of the file: a value that is no
 * number keeps the fallback, values beyond the float range saturate, so that
 * no view ever divides by a NaN scale. */
float toFloatField(double value, float fallback) {
  if (std::isnan(value)) return fallback;
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(value);
}

/* "Detail Scale" is kept between 0.01 and 250.0 (and a NaN becomes the
 * built-in value, which lies in that range). */
float clampDetailScale(double value, float fallback) {
  if (std::isnan(value)) return fallback;
  if (value < CFG_DETAIL_SCALE_MIN) value = CFG_DETAIL_SCALE_MIN;
  if (value > CFG_DETAIL_SCALE_MAX) value = CFG_DETAIL_SCALE_MAX;
  return static_cast<float>(value);
}

}  // namespace

ViewEditPrefs builtinViewEditPrefs() {
  ViewEditPrefs p{};
  p.horzBar = 1;
  p.vertBar = 1;
  p.showAnnotations = 1;
  p.scaleMode = 1;
  p.centerMode = 5;
  p.scale = 1.0f;
  p.zoomStep = 2.25f;
  p.scrollStep = 0.15f;
  p.rastColor = 15;
  p.rastColor2 = 15;
  p.showHotspots = 1;
  p.displayRowAndColumn = 1;
  p.detailScale = 1.0f;
  p.gridSize.unit = MPL_UNIT_INCH;
  p.gridSize.value = 0.1;
  p.gridColour = 0x0000FF;
  return p;
}

}  // namespace cfg

using namespace cfg;
namespace k = cfg::keys;

extern "C" {

TARVEX_API void* CFG_ReadViewEditPrefs(int32_t reload) {
  Group<ViewEditPrefs>& g = state().viewEdit;
  const FileSpec* f = beginRead(g, reload, CFG_DIRTY_VIEWEDIT);
  if (f == nullptr) return &g.live;
  ViewEditPrefs& p = g.live;
  const ViewEditPrefs& d = g.defaults;
  const uint32_t view = k::kSecView;
  auto num = [&](uint32_t key, int32_t def) { return CFG_GetIniInt(view, key, def, f); };
  auto index16 = [&](uint32_t key, int16_t def) { return static_cast<int16_t>(num(key, def)); };
  auto real = [&](uint32_t key, float def) {
    return toFloatField(CFG_GetIniFloat(view, key, def, f), def);
  };

  p.invert = num(k::kInvert, d.invert);
  p.negative = num(k::kNegative, d.negative);
  p.sample = num(k::kSample, d.sample);
  p.mirror = num(k::kMirror, d.mirror);
  p.rotation = num(k::kRotation, d.rotation);
  p.scaleMode = num(k::kScaleMode, d.scaleMode);
  p.centerMode = num(k::kCenterMode, d.centerMode);
  p.showEraseOutlines = num(k::kShowEraseOutlines, d.showEraseOutlines);
  p.showPasteOutlines = num(k::kShowPasteOutlines, d.showPasteOutlines);
  p.showAnnotations = num(k::kShowAnnotations, d.showAnnotations);
  // Only the scale modes that keep a fixed scale read it; the others leave
  // the field as it stands.
  if (scaleModeReadsScale(p.scaleMode))
    p.scale = toFloatField(CFG_GetIniFloat(view, k::kScale, kScaleForMissingKey, f),
                           static_cast<float>(kScaleForMissingKey));
  p.detailScale =
      clampDetailScale(CFG_GetIniFloat(view, k::kDetailScale, d.detailScale, f), d.detailScale);
  p.zoomStep = real(k::kZoomStep, d.zoomStep);
  p.scrollStep = real(k::kScrollStep, d.scrollStep);
  p.horzBar = num(k::kHorzBar, d.horzBar);
  p.vertBar = num(k::kVertBar, d.vertBar);
  p.refWind = num(k::kRefWind, d.refWind);
  p.rastColor = index16(k::kRastColor, d.rastColor);
  p.rastColor2 = index16(k::kRastColor2, d.rastColor2);
  p.displayHairlines = num(k::kDisplayHairlines, d.displayHairlines);
  p.displayWireframes = num(k::kDisplayWireframes, d.displayWireframes);
  p.displayMonochrome = num(k::kDisplayMonochrome, d.displayMonochrome);
  p.showHotspots = num(k::kShowHotspots, d.showHotspots);
  p.singleClickActivation = num(k::kSingleClickActivation, d.singleClickActivation);
  p.highlightHotspotRange = num(k::kHighlightHotspotRange, d.highlightHotspotRange);
  p.ignoreScaleMode = num(k::kIgnoreScaleMode, d.ignoreScaleMode);
  p.scaleToGray = num(k::kScaleToGray, d.scaleToGray);
  p.displayRowAndColumn = num(k::kDisplayRowAndColumn, d.displayRowAndColumn);
  p.annotationDisplayMode = num(k::kAnnotationDisplayMode, d.annotationDisplayMode);

  // The older grid keys of "Edit" give the defaults of the "View" keys.
  p.snapToGrid = CFG_GetIniInt(k::kSecEdit, k::kGridSnap, d.snapToGrid, f);
  p.snapOrthogonal = CFG_GetIniInt(k::kSecEdit, k::kOrthoSnap, d.snapOrthogonal, f);
  Measurement builtinGrid = d.gridSize;
  Measurement grid{};
  CFG_GetIniMeasure(k::kSecEdit, k::kGridXY, &builtinGrid, &grid, f);
  p.gridSize = grid;

  p.snapToGrid = num(k::kSnapToGrid, p.snapToGrid);
  p.snapOrthogonal = num(k::kSnapOrthogonal, p.snapOrthogonal);
  p.gridDisplay = num(k::kGridDisplay, d.gridDisplay);
  p.gridColour = CFG_GetIniColour(view, k::kGridColour, d.gridColour, f);
  Measurement olderGrid = p.gridSize;
  CFG_GetIniMeasure(view, k::kGridSize, &olderGrid, &grid, f);
  p.gridSize = grid;
  return &p;
}

TARVEX_API int32_t CFG_WriteViewEditPrefs(const void* record, int32_t write) {
  Group<ViewEditPrefs>& g = state().viewEdit;
  CFG_ReadViewEditPrefs(0);
  const FileSpec* f = beginWrite(g, record, write, CFG_DIRTY_VIEWEDIT);
  if (f == nullptr) return 0;
  const ViewEditPrefs& p = g.live;
  const uint32_t view = k::kSecView;
  WriteStatus st;
  auto num = [&](uint32_t key, int32_t v) { st(CFG_PutIniInt(view, key, v, f)); };
  auto real = [&](uint32_t key, float v) { st(CFG_PutIniFloat(view, key, v, f)); };
  num(k::kInvert, p.invert);
  num(k::kNegative, p.negative);
  num(k::kSample, p.sample);
  num(k::kMirror, p.mirror);
  num(k::kRotation, p.rotation);
  num(k::kScaleMode, p.scaleMode);
  num(k::kCenterMode, p.centerMode);
  num(k::kShowEraseOutlines, p.showEraseOutlines);
  num(k::kShowPasteOutlines, p.showPasteOutlines);
  num(k::kShowAnnotations, p.showAnnotations);
  real(k::kScale, p.scale);
  real(k::kDetailScale, p.detailScale);
  real(k::kZoomStep, p.zoomStep);
  real(k::kScrollStep, p.scrollStep);
  num(k::kHorzBar, p.horzBar);
  num(k::kVertBar, p.vertBar);
  num(k::kRefWind, p.refWind);
  num(k::kRastColor, p.rastColor);
  num(k::kRastColor2, p.rastColor2);
  num(k::kDisplayHairlines, p.displayHairlines);
  num(k::kDisplayWireframes, p.displayWireframes);
  num(k::kDisplayMonochrome, p.displayMonochrome);
  num(k::kShowHotspots, p.showHotspots);
  num(k::kSingleClickActivation, p.singleClickActivation);
  num(k::kHighlightHotspotRange, p.highlightHotspotRange);
  num(k::kScaleToGray, p.scaleToGray);
  num(k::kDisplayRowAndColumn, p.displayRowAndColumn);
  num(k::kAnnotationDisplayMode, p.annotationDisplayMode);
  num(k::kSnapToGrid, p.snapToGrid);
  num(k::kSnapOrthogonal, p.snapOrthogonal);
  num(k::kGridDisplay, p.gridDisplay);
  st(CFG_PutIniColour(view, k::kGridColour, p.gridColour, f));
  Measurement grid = p.gridSize;
  st(CFG_PutIniMeasure(view, k::kGridSize, &grid, f));
  return finishWrite(st.status, CFG_DIRTY_VIEWEDIT);
}

}  // extern "C"
