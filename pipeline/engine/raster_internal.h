// Internal helpers of the raster objects shared by their sources: class
// tests, record counts and the colour-table calls of a raster.
#ifndef TARVEX_RASTER_INTERNAL_H
#define TARVEX_RASTER_INTERNAL_H

#include <cstdint>

#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex22.h"

namespace rsl {

// The object as a class-1806 raster, or null.
NRastDataObject* asNew(void* object);
// The object as a class-1803 raster, or null.
RastDataObject* asOld(void* object);
// Strip records of a raster: strips x planes.
int64_t stripRecordCount(const NRastDataObject* raster);
// Data types whose blocks hold whole lines, each behind a 16-bit count.
constexpr bool isLineType(int32_t type) { return type == RSL_DT_TBL || type == RSL_DT_BYTE || type == RSL_DT_RGB; }
// A raster's own copy of a colour table, and dropping its reference.
struct ColourTable* copyColour(struct ColourTable* table);
void freeColour(struct ColourTable* table);

}  // namespace rsl

#endif
