/* Raster page utilities: the page-utility record, the test that tells when
 * a page must be merged into one raster first, the largest deskew angle a
 * page allows, and deskew, despeckle and crop with their checks on the
 * client's angle, size and rectangle before any raster is touched. */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "pages_internal.h"
#include "tarvex00.h"
#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "tarvex_messages.h"
#include "tarvex_properties.h"

namespace tarvex::obj {
namespace {

using pages::asLayer;
using pages::asPageView;
using pages::layerCount;

// Runs deskew, despeckle and crop on a page and leaves the outcome as a new source layer in the
// utility record; the page itself is not changed here. The entry points check the record and its
// values, then process picks the input, merging the page when tsl_PageLayerTest returns 1, and
// sends it through the pipeline. A crop across several layers goes to the cropping merge instead.
// The caller allocates the record with TSL_UtilInfoAlloc and fills in page, window, view and
// values before calling a utility.
constexpr double kPi = 3.14159265358979323846;
constexpr double kLargestAngle = 10.0;
// Allows for rounding in the client's angle: with a limit of 10 degrees, 10.005 is accepted and
// 10.02 is not.
constexpr double kAngleTolerance = 0.01;
constexpr int32_t kDespeckleMin = 1;
constexpr int32_t kDespeckleMax = 30;
// A skew is visible once the page's edge moves this many pixels.
constexpr double kSkewPixels = 1800.0;
constexpr double kSmallDiagonal2 = 3239999.0;  // 1799.99... pixels squared
constexpr double kLargestSide = 65500.0;
constexpr double kQuarterTurn = 1.57;
constexpr int32_t kNormalMerge = 1;
constexpr int32_t kCroppingMerge = 4;

// Shared by all callers: tsl_NextResultName raises it on each call, and tsl_ResetResultNames sets
// it back to 1.
int32_t resultCounter = 1;

MergeDocwinData* asRecord(void* object) {
  return object != nullptr && classOf(object) == OBJCLASS_MERGE_DOCWIN ? static_cast<MergeDocwinData*>(object)
                                                                        : nullptr;
}
bool isDeleted(const ElsData* l) { return ACL_IsState(&l->file, ACL_STATE_DELETED, 0) != 0; }

// Edges count as part of both rectangles. An extent ending at 100 meets a rectangle starting at
// 100, but not one starting at 101.
bool meets(const Mer& e, const MplRect& r) {
  return !(e.xmax < r.x0 || e.xmin > r.x1 || e.ymax < r.y0 || e.ymin > r.y1);
}

double radians(double degrees) { return degrees * kPi / 180.0; }

// A rectangle is empty when it has no extent in one direction.
bool emptyRect(const MplRect& r) { return r.x1 <= r.x0 || r.y1 <= r.y0; }

ElsData* baseRaster(void* view) {
  PageViewData* pv = asPageView(view);
  return pv != nullptr ? asLayer(pv->rasterRefLayer) : nullptr;
}

// The resolution of deskew, despeckle and crop: that of the base raster's
// map in the window, else the default layer resolution.
const MapRecord* takeResolution(MergeDocwinData* r, ElsData* base) {
  const auto* map =
      base != nullptr ? tarvex::docViewGet<VPROP_MAP>(r->window, base) : nullptr;
  const int32_t x = map != nullptr ? MPL_GetXres(map) : 0;
  const int32_t y = map != nullptr ? MPL_GetYres(map) : 0;
  // Both directions must be known. If either is missing, both take the default, so the two never
  // come from different sources.
  if (x > 0 && y > 0) {
    r->xResolution = x;
    r->yResolution = y;
  } else {
    r->xResolution = r->yResolution = pages::defaultResolution();
  }
  r->rotation = -1;
  return map;
}

// Deskew, despeckle and crop after their checks: the input layer (the page
// merged first when it must be, else its base raster) through the pipeline
// into a new source layer.
int32_t process(MergeDocwinData* r, double angle, int32_t despeckle, const MplRect* crop) {
  // The record's resolution is set before a merge is started, since the merge is given the same
  // record.
  ElsData* base = baseRaster(r->view);
  const MapRecord* map = takeResolution(r, base);
  ElsData* input = base;
  ElsData* merged = nullptr;
  if (tsl_PageLayerTest(r->page, nullptr) == 1) {
    if (pages::mergePage(r, kNormalMerge, nullptr) != 0) return -1;
    merged = input = static_cast<ElsData*>(r->sourceLayer);
    // The merged layer is only an input. It is taken out of the record, so that the field is free
    // for the result, and destroyed before returning.
    r->sourceLayer = nullptr;
    map = tarvex::docViewGet<VPROP_MAP>(nullptr, merged);
  }
  // Reached when the page needs no merging but its view has no base raster.
  if (input == nullptr) return -1;
  Mer clip{};
  const Mer* clipArg = nullptr;
  if (crop != nullptr) {
    MplRect work{};
    // The rectangle is converted with the map of the layer actually processed, so this has to
    // follow the merge, which may have changed the map.
    if (MPL_PAGEtoWORK(crop, &work, map) != 0) {
      OBJ_DestroyObject(merged);
      return -1;
    }
    clip = Mer{work.x0, work.x1, work.y0, work.y1};
    clipArg = &clip;
  } else if (const RastHeaderInfo* info = HEL_QueryUsefulInfo(input->rasterHeader);
             info != nullptr && (info->width != info->paddedWidth || info->height != info->paddedLength) &&
             info->width > 0 && info->height > 0) {
    // A raster may be stored with padding at its right and lower edges. With a width of 1700
    // padded to 1728, the clip runs from column 0 to 1699 and leaves the padding out. If the
    // conversion fails the layer is processed unclipped, whereas a failed crop conversion ends the
    // call.
    const MplRect comp{0, info->width - 1, 0, info->height - 1};
    MplRect work{};
    if (MPL_COMPtoWORK(&comp, &work, map) == 0) {
      clip = Mer{work.x0, work.x1, work.y0, work.y1};
      clipArg = &clip;
    }
  }
  // The record takes over the angle given to the pipeline. A deskew asked for with 2.0 leaves -2.0
  // here, so set the angle anew before using the record again.
  r->angle = static_cast<float>(angle);
  uint32_t length = 0;
  uint16_t width = 0;
  ColourTable* colours = nullptr;
  int32_t cancel = 0;
  void* raster = PIL_LayerProcess(0, input, map, static_cast<float>(angle), 0, static_cast<uint16_t>(despeckle),
                                  clipArg, &length, &width, &colours, &cancel);
  int32_t rc = -1;
  if (raster == nullptr) {
    // A cancel code is passed on as the error; other failures are recorded as -1.
    r->error = cancel != 0 ? cancel : -1;
  } else if (pages::buildResultLayer(r, raster, colours)) {
    rc = 0;
  } else {
    RSL_FreeRast(raster);
  }
  QEL_CLOR_Free(colours);
  OBJ_DestroyObject(merged);
  return rc;
}

}  // namespace
}  // namespace tarvex::obj

extern "C" {

TARVEX_API MergeDocwinData* TSL_UtilInfoAlloc(void) {
  auto* r = static_cast<MergeDocwinData*>(OBJ_Create(OBJCLASS_MERGE_DOCWIN, 0, sizeof(MergeDocwinData), nullptr));
  if (r == nullptr) return nullptr;
  r->percentage = 100;
  // The record owns its source layer from the start, and TSL_UtilInfoFree destroys it unless
  // release has been cleared or the layer taken out.
  r->release = 1;
  r->cropRect = MplRect{0, 0, 0, 0};
  return r;
}

TARVEX_API int32_t TSL_UtilInfoFree(void* record) {
  using namespace tarvex::obj;
  MergeDocwinData* r = asRecord(record);
  if (r == nullptr) return -1;
  if (r->release != 0 && r->sourceLayer != nullptr) OBJ_DestroyObject(r->sourceLayer);
  r->sourceLayer = nullptr;
  DOC_DestroyViews(r, 1);
  return 0;
}

// Returns 1 when the page has to be merged: at least two rasters, or a vector layer with objects.
// With a rectangle, only layers whose extent meets it count. One raster with an empty vector layer
// gives 0. A layer of another kind gives 255, which the callers here treat like 0 because they
// compare with 1.
TARVEX_API int32_t tsl_PageLayerTest(void* page, const MplRect* rect) {
  using namespace tarvex::obj;
  int32_t rasters = 0;
  for (void* c = OBJ_GetFirstChild(page); c != nullptr; c = OBJ_GetNextSibling(c)) {
    ElsData* l = asLayer(c);
    if (l == nullptr) continue;
    if (isDeleted(l)) return 0;
    if (l->kind == DOC_LAYER_RASTER) {
      if (rect != nullptr && !meets(l->extent, *rect)) continue;
      if (++rasters >= 2) return 1;
    } else if (l->kind >= 2 && l->kind <= 8) {
      if (EEL_ObjectsPresent(l) != 0 && (rect == nullptr || meets(l->extent, *rect))) return 1;
    } else {
      return 255;
    }
  }
  return 0;
}

TARVEX_API const char* tsl_NextResultName(char* out) {
  char text[81] = {};
  MSG_LoadString(MSG_NEW_RASTER_NAME, text, sizeof text);
  // The buffer must hold 81 bytes, terminator included.
  std::snprintf(out, 81, "%s %d", text, tarvex::obj::resultCounter++);
  return out;
}

TARVEX_API void tsl_ResetResultNames(void) { tarvex::obj::resultCounter = 1; }

TARVEX_API int32_t TSL_PageDeskewMaxAngle(void* page, double* maxAngle, void* view) {
  using namespace tarvex::obj;
  if (maxAngle == nullptr || view == nullptr || layerCount(page) == 0) return -1;
  // The extent is brought up to date before it is read from the view on the next line.
  VDS_SetMer(page, view);
  const auto* extent = tarvex::docViewGet<VPROP_EXTENT>(view, page);
  const auto* prefs = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  const double dpi = prefs != nullptr && prefs->defaultLayerResolution > 0 ? prefs->defaultLayerResolution : 200;
  double w = 0.0;
  double h = 0.0;
  if (extent != nullptr) {
    // Page units are 1/1200 inch, so 10200 units at 200 dpi are 1700 pixels.
    w = (static_cast<double>(extent->x1) - extent->x0) * dpi / 1200.0;
    h = (static_cast<double>(extent->y1) - extent->y0) * dpi / 1200.0;
  }
  double result = 90.0;
  if (w * w + h * h > kSmallDiagonal2) {
    // How far the edge moves when the page turns by a: the width's share plus the height's share.
    // At angle 0 both are zero.
    auto moved = [&](double a) { return w * std::sin(a) + h * (1.0 - std::cos(a)) >= kSkewPixels; };
    double a = 0.0;
    while (!moved(a) && a <= kQuarterTurn) a += radians(1.0);
    if (a <= kQuarterTurn) {
      // The first loop went in steps of one degree; this goes back one and repeats in steps of
      // 0.05. For 17 by 22 inches at 1200 dpi (20400 by 26400 pixels) the edge has moved 1878
      // pixels at 5 degrees and first passes 1800 at 4.85, so the result is about 4.8. Smaller
      // pages usually end at the cap of 10.
      a -= radians(1.0);
      while (!moved(a)) a += radians(0.05);
      // Past a quarter turn back the turned page is narrower than any side
      // limit; the bound only guards the loop.
      while (h * std::sin(a) + w * std::cos(a) > kLargestSide && a > -kQuarterTurn) a -= radians(0.05);
      result = (a - radians(0.05)) * 180.0 / kPi;
    }
  }
  *maxAngle = std::min(result, kLargestAngle);
  return 0;
}

TARVEX_API int32_t TSL_PageDeskew(MergeDocwinData* record) {
  using namespace tarvex::obj;
  if (asRecord(record) == nullptr || record->view == nullptr || record->page == nullptr) return -1;
  double largest = 0.0;
  if (TSL_PageDeskewMaxAngle(record->page, &largest, record->view) != 0) return -1;
  const double angle = record->angle;
  // The finite test is needed because a comparison with NaN is false and would let it through. The
  // sign is turned for process, since the correction runs against the skew.
  if (!std::isfinite(angle) || std::fabs(angle) > largest + kAngleTolerance) return -1;
  return process(record, -angle, 0, nullptr);
}

TARVEX_API int32_t TSL_PageDespeckle(MergeDocwinData* record) {
  using namespace tarvex::obj;
  if (asRecord(record) == nullptr || record->view == nullptr || record->page == nullptr) return -1;
  if (layerCount(record->page) == 0) return -1;
  // The range also guarantees that the size survives the cast to 16 bits in process.
  if (record->despeckleSize < kDespeckleMin || record->despeckleSize > kDespeckleMax) return -1;
  return process(record, 0.0, record->despeckleSize, nullptr);
}

TARVEX_API int32_t TSL_PageCrop(MergeDocwinData* record) {
  using namespace tarvex::obj;
  if (asRecord(record) == nullptr || record->view == nullptr || record->page == nullptr) return -1;
  if (layerCount(record->page) == 0 || emptyRect(record->cropRect)) return -1;
  const MplRect crop = record->cropRect;
  // Only layers that meet the crop rectangle are tested here, while process tests the whole page.
  // With two rasters of which one lies inside the rectangle, this test gives 0, and process then
  // merges the page before cropping it.
  if (tsl_PageLayerTest(record->page, &crop) == 1) {
    // This path does not go through process, so the resolution has to be set here before the
    // merge.
    takeResolution(record, baseRaster(record->view));
    return pages::mergePage(record, kCroppingMerge, &crop);
  }
  if (baseRaster(record->view) == nullptr) return -1;
  return process(record, 0.0, 0, &crop);
}

TARVEX_API int32_t TSL_PageDeskewGuess(double* angle, double maxAngle, void* view) {
  using namespace tarvex::obj;
  if (angle == nullptr) return -1;
  *angle = 0.0;
  ElsData* base = baseRaster(view);
  if (base == nullptr) return -1;
  double measured = 0.0;
  int32_t cancel = 0;
  const int32_t rc = PIL_GetDeskewAngle(0, base->dataObject, &measured, &cancel);
  // A cancelled measurement returns the pipeline's own code with *angle still 0, so a result of 0
  // does not prove that an angle was found.
  if (rc != 0 || cancel != 0) return rc;
  // Written as a negated <= so that a maxAngle that is NaN is refused too.
  if (!std::isfinite(measured) || !(std::fabs(measured) <= maxAngle)) return -1;
  *angle = measured;
  return rc;
}

TARVEX_API int32_t TSL_PageAutoCropRange(uint32_t range[4], void* view) {
  using namespace tarvex::obj;
  if (range == nullptr) return -1;
  // Measured into a local array, so the caller's range stays untouched on failure or cancelling.
  uint32_t measured[4] = {};
  int32_t cancel = 0;
  if (PIL_GetAutoCropLayerRange(0, baseRaster(view), measured, &cancel) != 0 || cancel != 0) return -1;
  std::memcpy(range, measured, sizeof measured);
  return 0;
}

}  // extern "C"
