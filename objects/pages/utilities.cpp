/* Raster page utilities: the page-utility record, the test that tells when
 * a page must be merged into one raster first, the largest deskew angle a
 * page allows, and deskew, despeckle and crop with their checks on the
 * client's angle, size and rectangle before any raster is touched. */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "../core/obj_internal.h"
#include "tarvex00.h"
#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex07.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex22.h"

namespace tarvex::obj {
namespace {

constexpr uint32_t kMsgResultName = 2570;  // "Neues Raster"
constexpr double kPi = 3.14159265358979323846;
constexpr double kLargestAngle = 10.0;
constexpr double kAngleTolerance = 0.01;
constexpr int32_t kDespeckleMin = 1;
constexpr int32_t kDespeckleMax = 30;
// A skew is visible once the page's edge moves this many pixels.
constexpr double kSkewPixels = 1800.0;
constexpr double kSmallDiagonal2 = 3239999.0;  // 1799.99... pixels squared
constexpr double kLargestSide = 65500.0;

int32_t resultCounter = 1;

ElsData* asLayer(void* object) {
  return object != nullptr && classOf(object) == OBJCLASS_LAYER ? static_cast<ElsData*>(object) : nullptr;
}
MergeDocwinData* asRecord(void* object) {
  return object != nullptr && classOf(object) == OBJCLASS_MERGE_DOCWIN ? static_cast<MergeDocwinData*>(object)
                                                                        : nullptr;
}
bool isDeleted(const ElsData* l) { return ACL_IsState(&l->file, ACL_STATE_DELETED, 0) != 0; }

int32_t layerCount(void* page) {
  int32_t n = 0;
  return TSL_PageCountLayers(&n, page) == 0 ? n : 0;
}

bool meets(const Mer& e, const MplRect& r) {
  return !(e.xmax < r.x0 || e.xmin > r.x1 || e.ymax < r.y0 || e.ymin > r.y1);
}

double radians(double degrees) { return degrees * kPi / 180.0; }

// A rectangle is empty when it has no extent in one direction.
bool emptyRect(const MplRect& r) { return r.x1 <= r.x0 || r.y1 <= r.y0; }


// Builds the record's source layer around a new raster: named "Neues Raster
// <n>" in the document folder, with a copy of the base raster's header and
// the raster as its data, marked modified.
bool buildResult(MergeDocwinData* r, ElsData* base, void* raster) {
  char name[81] = {};
  tsl_NextResultName(name);
  FileSpec spec{};
  if (const auto* files = static_cast<const FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0))) {
    std::strncpy(spec.directory, files->documentDir, sizeof spec.directory - 1);
  }
  auto* layer = static_cast<ElsData*>(DOC_CreateLayer(name, &spec, DOC_REF_LOADED, 0, DOC_LAYER_RASTER, 3, 0));
  if (layer == nullptr) return false;
  RastHeaderObject* header = HEL_AllocateHeader();
  if (header == nullptr || (base->rasterHeader != nullptr && HEL_CopyHeader(base->rasterHeader, header, 0) != 0)) {
    HEL_FreeHeader(header);
    OBJ_DestroyObject(layer);
    return false;
  }
  if (RastHeaderInfo* info = HEL_QueryUsefulInfo(header)) {
    info->xResolution = r->xResolution;
    info->yResolution = r->yResolution;
    info->width = RSL_GetWidth(raster);
    info->height = RSL_GetLength(raster);
  }
  layer->rasterHeader = header;
  layer->dataObject = raster;
  layer->loaded = 1;
  ACL_SetState(&layer->file, ACL_STATE_MODIFIED, 0);
  r->sourceLayer = layer;
  return true;
}

// Deskew, despeckle and crop after their checks: the base raster of the
// page's view through the pipeline into a new layer.
int32_t process(MergeDocwinData* r, double angle, int32_t despeckle, const MplRect* crop) {
  auto* view = static_cast<PageViewData*>(r->view);
  if (classOf(view) != OBJCLASS_PAGE_VIEW) return -1;
  // A page of several rasters or with vector elements is merged into one
  // raster first; the merge belongs to the raster operations of the
  // pipeline and answers no raster until they are built.
  if (tsl_PageLayerTest(r->page, crop) == 1) return -1;
  ElsData* base = asLayer(view->rasterRefLayer);
  if (base == nullptr) return -1;
  auto* map = reinterpret_cast<MapRecord*>(DOC_GetViewProperty(r->window, base, 24));
  if (map != nullptr) {
    r->xResolution = MPL_GetXres(map);
    r->yResolution = MPL_GetYres(map);
  } else {
    const auto* prefs = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
    r->xResolution = r->yResolution = prefs != nullptr ? prefs->defaultLayerResolution : 200;
  }
  r->rotation = -1;
  Mer clip{};
  const Mer* clipArg = nullptr;
  if (crop != nullptr) {
    MplRect work{};
    if (MPL_PAGEtoWORK(crop, &work, map) != 0) return -1;
    clip = Mer{work.x0, work.x1, work.y0, work.y1};
    clipArg = &clip;
  }
  r->angle = static_cast<float>(angle);
  uint32_t length = 0;
  uint16_t width = 0;
  ColourTable* colours = nullptr;
  int32_t cancel = 0;
  void* raster = PIL_LayerProcess(0, base, map, static_cast<float>(angle), 0, static_cast<uint16_t>(despeckle),
                                  clipArg, &length, &width, &colours, &cancel);
  if (raster == nullptr) {
    r->error = -1;
    return -1;
  }
  if (colours != nullptr) QEL_CLOR_Free(colours);
  if (!buildResult(r, base, raster)) {
    RSL_FreeRast(raster);
    return -1;
  }
  return 0;
}

}  // namespace
}  // namespace tarvex::obj

extern "C" {

TARVEX_API MergeDocwinData* TSL_UtilInfoAlloc(void) {
  auto* r = static_cast<MergeDocwinData*>(OBJ_Create(OBJCLASS_MERGE_DOCWIN, 0, sizeof(MergeDocwinData), nullptr));
  if (r == nullptr) return nullptr;
  r->percentage = 100;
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
  MSG_LoadString(tarvex::obj::kMsgResultName, text, sizeof text);
  std::snprintf(out, 81, "%s %d", text, tarvex::obj::resultCounter++);
  return out;
}

TARVEX_API void tsl_ResetResultNames(void) { tarvex::obj::resultCounter = 1; }

TARVEX_API int32_t TSL_PageDeskewMaxAngle(void* page, double* maxAngle, void* view) {
  using namespace tarvex::obj;
  if (maxAngle == nullptr || view == nullptr || layerCount(page) == 0) return -1;
  VDS_SetMer(page, view);
  const auto* extent = reinterpret_cast<const MplRect*>(DOC_GetViewProperty(view, page, 39));
  const auto* prefs = static_cast<const SystemPrefs*>(CFG_GetDefaults(CFG_GROUP_SYSTEM, 0));
  const double dpi = prefs != nullptr && prefs->defaultLayerResolution > 0 ? prefs->defaultLayerResolution : 200;
  double w = 0.0;
  double h = 0.0;
  if (extent != nullptr) {
    w = (static_cast<double>(extent->x1) - extent->x0) * dpi / 1200.0;
    h = (static_cast<double>(extent->y1) - extent->y0) * dpi / 1200.0;
  }
  double result = 90.0;
  if (w * w + h * h > kSmallDiagonal2) {
    auto moved = [&](double a) { return w * std::sin(a) + h * (1.0 - std::cos(a)) >= kSkewPixels; };
    double a = 0.0;
    while (!moved(a) && a <= 1.57) a += radians(1.0);
    if (a <= 1.57) {
      a -= radians(1.0);
      while (!moved(a)) a += radians(0.05);
      while (h * std::sin(a) + w * std::cos(a) > kLargestSide && a > 0.0) a -= radians(0.05);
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
  if (!std::isfinite(angle) || std::fabs(angle) > largest + kAngleTolerance) return -1;
  return process(record, -angle, 0, nullptr);
}

TARVEX_API int32_t TSL_PageDespeckle(MergeDocwinData* record) {
  using namespace tarvex::obj;
  if (asRecord(record) == nullptr || record->view == nullptr || record->page == nullptr) return -1;
  if (layerCount(record->page) == 0) return -1;
  if (record->despeckleSize < kDespeckleMin || record->despeckleSize > kDespeckleMax) return -1;
  return process(record, 0.0, record->despeckleSize, nullptr);
}

TARVEX_API int32_t TSL_PageCrop(MergeDocwinData* record) {
  using namespace tarvex::obj;
  if (asRecord(record) == nullptr || record->view == nullptr || record->page == nullptr) return -1;
  if (layerCount(record->page) == 0 || emptyRect(record->cropRect)) return -1;
  return process(record, 0.0, 0, &record->cropRect);
}

}  // extern "C"
