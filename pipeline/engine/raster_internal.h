// Internal helpers of the raster objects shared by their sources: class
// tests and record counts.
#ifndef TARVEX_RASTER_INTERNAL_H
#define TARVEX_RASTER_INTERNAL_H

#include <cstdint>

#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex22.h"

namespace rsl {

// The object as a class-1806 raster, or null.
inline NRastDataObject* asNew(void* object) {
  if (object == nullptr) return nullptr;
  auto* hdr = static_cast<ObjectHeader*>(object);
  return OBJ_CLASS_OF(hdr->classWord) == OBJCLASS_NRAST_DATA ? static_cast<NRastDataObject*>(object) : nullptr;
}
// The object as a class-1803 raster, or null.
inline RastDataObject* asOld(void* object) {
  if (object == nullptr) return nullptr;
  auto* hdr = static_cast<ObjectHeader*>(object);
  return OBJ_CLASS_OF(hdr->classWord) == OBJCLASS_RAST_DATA ? static_cast<RastDataObject*>(object) : nullptr;
}
// Strip records of a raster: strips x planes.
inline int64_t stripRecordCount(const NRastDataObject* raster) {
  return static_cast<int64_t>(raster->stripCount) * raster->planeCount;
}
// Data types whose blocks hold whole lines, each behind a 16-bit count.
constexpr bool isLineType(int32_t type) { return type == RSL_DT_TBL || type == RSL_DT_BYTE || type == RSL_DT_RGB; }

}  // namespace rsl

#endif
