/* View and edit preferences (group 2): how documents are shown (inversion,
 * rotation, scale and zoom steps, outlines, hotspots, raster colours) and the
 * grid with its snapping. The section "View" holds the current keys; the
 * grid and snap keys of the older section "Edit" are read first and serve as
 * defaults of their "View" keys, and only "View" is ever written. */
#include <cfloat>

#include "../store/store_internal.h"
#include "table.h"
#include "tarvex02.h"
#include "tarvex22.h"

namespace cfg {

namespace {

namespace k = keys;
using namespace table;
using P = ViewEditPrefs;

// A "Scale" key missing in the scale modes that read it.
constexpr double kScaleForMissingKey = 2.25;

/* Only the scale modes that keep a fixed scale read "Scale"; the others
 * leave the field as it stands. */
bool scaleModeReadsScale(const P& p) { return p.scaleMode == 2 || p.scaleMode == 7; }

constexpr uint32_t kView = k::kSecView;
constexpr uint32_t kEdit = k::kSecEdit;

/* A float of the file: a value that is no number keeps the default, values
 * beyond the float range saturate, so that no view ever divides by a NaN
 * scale. */
constexpr Row<P> viewReal(uint32_t key, Access<P, float> a) {
  return real(kView, key, a).clampedTo(-FLT_MAX, FLT_MAX);
}

/* The keys in the order they are written. The grid and snap keys of "Edit"
 * are read just before their "View" twins, whose defaults they give, and
 * are never written. */
constexpr Row<P> kRows[] = {
    integer(kView, k::kInvert, field<&P::invert>()),
    integer(kView, k::kNegative, field<&P::negative>()),
    integer(kView, k::kSample, field<&P::sample>()),
    integer(kView, k::kMirror, field<&P::mirror>()),
    integer(kView, k::kRotation, field<&P::rotation>()),
    integer(kView, k::kScaleMode, field<&P::scaleMode>()),
    integer(kView, k::kCenterMode, field<&P::centerMode>()),
    integer(kView, k::kShowEraseOutlines, field<&P::showEraseOutlines>()),
    integer(kView, k::kShowPasteOutlines, field<&P::showPasteOutlines>()),
    integer(kView, k::kShowAnnotations, field<&P::showAnnotations>()),
    viewReal(k::kScale, field<&P::scale>())
        .readOnlyWhen(scaleModeReadsScale)
        .defaultValue(kScaleForMissingKey),
    // Kept between 0.01 and 250.0; a NaN becomes the built-in value.
    real(kView, k::kDetailScale, field<&P::detailScale>())
        .clampedTo(CFG_DETAIL_SCALE_MIN, CFG_DETAIL_SCALE_MAX),
    viewReal(k::kZoomStep, field<&P::zoomStep>()),
    viewReal(k::kScrollStep, field<&P::scrollStep>()),
    integer(kView, k::kHorzBar, field<&P::horzBar>()),
    integer(kView, k::kVertBar, field<&P::vertBar>()),
    integer(kView, k::kRefWind, field<&P::refWind>()),
    integer16(kView, k::kRastColor, field<&P::rastColor>()),
    integer16(kView, k::kRastColor2, field<&P::rastColor2>()),
    integer(kView, k::kDisplayHairlines, field<&P::displayHairlines>()),
    integer(kView, k::kDisplayWireframes, field<&P::displayWireframes>()),
    integer(kView, k::kDisplayMonochrome, field<&P::displayMonochrome>()),
    integer(kView, k::kShowHotspots, field<&P::showHotspots>()),
    integer(kView, k::kSingleClickActivation, field<&P::singleClickActivation>()),
    integer(kView, k::kHighlightHotspotRange, field<&P::highlightHotspotRange>()),
    integer(kView, k::kIgnoreScaleMode, field<&P::ignoreScaleMode>()).readOnly(),
    integer(kView, k::kScaleToGray, field<&P::scaleToGray>()),
    integer(kView, k::kDisplayRowAndColumn, field<&P::displayRowAndColumn>()),
    integer(kView, k::kAnnotationDisplayMode, field<&P::annotationDisplayMode>()),
    integer(kEdit, k::kGridSnap, field<&P::snapToGrid>()).readOnly(),
    integer(kEdit, k::kOrthoSnap, field<&P::snapOrthogonal>()).readOnly(),
    measure(kEdit, k::kGridXY, field<&P::gridSize>()).readOnly(),
    integer(kView, k::kSnapToGrid, field<&P::snapToGrid>()).defaultLive(),
    integer(kView, k::kSnapOrthogonal, field<&P::snapOrthogonal>()).defaultLive(),
    integer(kView, k::kGridDisplay, field<&P::gridDisplay>()),
    colour(kView, k::kGridColour, field<&P::gridColour>()),
    measure(kView, k::kGridSize, field<&P::gridSize>()).defaultLive(),
};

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

void table::listViewEditRows(int32_t group, std::vector<CfgKeyRow>& out) {
  if (group == CFG_GROUP_VIEWEDIT) listRows<P>(kRows, out);
}

}  // namespace cfg

using namespace cfg;

extern "C" {

TARVEX_API void* CFG_ReadViewEditPrefs(int32_t reload) {
  Group<ViewEditPrefs>& g = state().viewEdit;
  const FileSpec* f = beginRead(g, reload, CFG_DIRTY_VIEWEDIT);
  if (f != nullptr) table::readRows<ViewEditPrefs>(kRows, g, f);
  return &g.live;
}

TARVEX_API int32_t CFG_WriteViewEditPrefs(const void* record, int32_t write) {
  Group<ViewEditPrefs>& g = state().viewEdit;
  CFG_ReadViewEditPrefs(0);
  const FileSpec* f = beginWrite(g, record, write, CFG_DIRTY_VIEWEDIT);
  if (f == nullptr) return 0;
  return finishWrite(table::writeRows<ViewEditPrefs>(kRows, g, f), CFG_DIRTY_VIEWEDIT);
}

}  // extern "C"
