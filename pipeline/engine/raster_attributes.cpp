// Attributes of raster objects and of their read/write contexts, the base
// raster of a chain, and the JPEG parameter block that a raster keeps for
// undecoded JPEG data.
#include <cstring>

#include "raster_internal.h"

using rsl::asNew;
using rsl::asOld;

TARVEX_API int32_t RSL_GetVersion(void* object) {
  if (object == nullptr) return -1;
  const auto* hdr = static_cast<const ObjectHeader*>(object);
  // Packs classWord into the low bits and refCount from bit 16 up, so classWord 5 with refCount 2
  // gives 0x20005. The object is read as an ObjectHeader without a class check, so it must begin
  // with one.
  return static_cast<int32_t>(static_cast<uint32_t>(hdr->classWord) | (static_cast<uint32_t>(hdr->refCount) << 16));
}

TARVEX_API int32_t RSL_GetNumStrips(void* raster) {
  // The newer form has its strip records counted on each call, while the older one carries a
  // stored count.
  if (NRastDataObject* r = asNew(raster)) return static_cast<int32_t>(rsl::stripRecordCount(r));
  if (RastDataObject* o = asOld(raster)) return o->stripCount;
  return -1;
}

// Each generated getter tries the newer layout first, then the older one. An object that neither
// cast accepts yields -1, which callers must tell apart from a real value.
#define RSL_FIELD_GETTER(name, field)                   \
  TARVEX_API int32_t name(void* raster) {               \
    if (NRastDataObject* r = asNew(raster)) return r->field; \
    if (RastDataObject* o = asOld(raster)) return o->field;  \
    return -1;                                          \
  }

RSL_FIELD_GETTER(RSL_GetDataType, dataType)
RSL_FIELD_GETTER(RSL_GetLength, length)
RSL_FIELD_GETTER(RSL_GetWidth, width)
RSL_FIELD_GETTER(RSL_GetTLength, tileLength)
RSL_FIELD_GETTER(RSL_GetTWidth, tileWidth)
RSL_FIELD_GETTER(RSL_GetClass, rasterClass)
#undef RSL_FIELD_GETTER

TARVEX_API int32_t RSL_GetNegative(void* raster) {
  if (NRastDataObject* r = asNew(raster)) return r->negative;
  if (RastDataObject* o = asOld(raster)) return o->negative;
  // An unrecognised object reads as 0 here, not -1, so it looks the same as a raster whose
  // negative field is 0.
  return 0;
}

TARVEX_API double RSL_GetScale(void* raster) {
  if (NRastDataObject* r = asNew(raster)) return r->scale;
  if (RastDataObject* o = asOld(raster)) return o->scale;
  return -1.0;
}

TARVEX_API ColourTable* RSL_GetColour(void* raster) {
  // Only the newer layout is asked for a table, so null can mean either an older raster or a newer
  // one without colours.
  NRastDataObject* r = asNew(raster);
  return r != nullptr ? r->colour : nullptr;
}

TARVEX_API void* RSL_GetNext(void* raster) {
  if (NRastDataObject* r = asNew(raster)) return r->next;
  if (RastDataObject* o = asOld(raster)) return o->next;
  return nullptr;
}

// The generated setters overwrite the field and do nothing for an unrecognised object. RSL_SetNext
// therefore only relinks: the raster that was next before is not released.
#define RSL_FIELD_SETTER(name, type, field)                 \
  TARVEX_API void name(void* raster, type value) {          \
    if (NRastDataObject* r = asNew(raster)) r->field = value; \
    else if (RastDataObject* o = asOld(raster)) o->field = value; \
  }

RSL_FIELD_SETTER(RSL_SetScale, double, scale)
RSL_FIELD_SETTER(RSL_SetClass, int32_t, rasterClass)
RSL_FIELD_SETTER(RSL_SetNegative, int32_t, negative)
RSL_FIELD_SETTER(RSL_SetNext, void*, next)
RSL_FIELD_SETTER(RSL_SetTLength, int32_t, tileLength)
RSL_FIELD_SETTER(RSL_SetTWidth, int32_t, tileWidth)
#undef RSL_FIELD_SETTER

TARVEX_API void RSL_SetColour(void* raster, ColourTable* colour) {
  // Stores the pointer itself, without copying the table or releasing the one held before.
  if (NRastDataObject* r = asNew(raster)) r->colour = colour;
}

// Returns the first raster of class 0 along the next links: classes 2, 1, 0 give the third. If
// none turns up within 4096 steps the starting raster comes back, so callers that need a base must
// check its class, as printRasterLayer does before reloading.
TARVEX_API void* RSL_GetBaseRast(void* raster) {
  // Follow next links past reduced copies; a chain is short, but a damaged
  // one must not loop.
  void* at = raster;
  for (int guard = 0; at != nullptr && guard < 4096; ++guard) {
    const int32_t cls = RSL_GetClass(at);
    if (cls == 0) return at;
    at = RSL_GetNext(at);
  }
  return raster;
}

// The raster keeps its own copy, so parms must have TARVEX_JPEG_PARMS_SIZE readable bytes and
// stays the caller's. A null parms just clears the block, and a failed allocation also leaves the
// raster without one.
TARVEX_API void RSL_SetJPEG_PARMS(void* raster, const void* parms) {
  NRastDataObject* r = asNew(raster);
  if (r == nullptr) return;
  RMM_Free(r->jpegParms);
  r->jpegParms = nullptr;
  if (parms == nullptr) return;
  void* block = RMM_CallocName(1, TARVEX_JPEG_PARMS_SIZE, "raster_attributes", __LINE__);
  if (block != nullptr) std::memcpy(block, parms, TARVEX_JPEG_PARMS_SIZE);
  r->jpegParms = block;
}

// Hands out the raster's own block, which the next RSL_SetJPEG_PARMS on that raster frees.
TARVEX_API void* RSL_GetJPEG_PARMS(void* raster) {
  NRastDataObject* r = asNew(raster);
  return r != nullptr ? r->jpegParms : nullptr;
}

// ---- Context attributes ----

namespace {
// Every restart getter below gets its bounds check here; valid k runs from 0 to recordCount - 1.
RastConRecord* recordAt(RastCon* con, int k) {
  if (con == nullptr || k < 0 || k >= con->recordCount) return nullptr;
  return &con->records[k];
}
// Null covers a null context, an index out of range and a record without a restart alike.
RastSS* usingRestart(RastCon* con, int k) {
  RastConRecord* r = recordAt(con, k);
  return r != nullptr ? r->restart : nullptr;
}
}  // namespace

TARVEX_API uint32_t RSL_GetModeCon(RastCon* con) { return con != nullptr ? con->mode : 0; }

TARVEX_API int32_t RSL_GetNumStripsCon(RastCon* con) {
  if (con == nullptr) return 0;
  // For RGB the stored count is multiplied by the planes: 10 strips in 3 planes count as 30.
  return con->raster->dataType == RSL_DT_RGB ? con->stripCount * con->raster->planeCount : con->stripCount;
}

TARVEX_API NRastDataObject* RSL_GetRSLCon(RastCon* con) { return con != nullptr ? con->raster : nullptr; }

TARVEX_API int32_t RSL_GetDataTypeCon(RastCon* con) { return con != nullptr ? con->raster->dataType : -1; }

TARVEX_API void RSL_SetDataTypeCon(RastCon* con, int32_t dataType) {
  // Writes to the raster behind the context, so RSL_GetDataType on that raster reports the new
  // type too.
  if (con != nullptr) con->raster->dataType = dataType;
}

TARVEX_API int32_t RSL_GetTLengthCon(RastCon* con) { return con != nullptr ? con->raster->tileLength : -1; }

TARVEX_API void RSL_SetScaleCon(RastCon* con, double scale) {
  if (con != nullptr) con->raster->scale = scale;
}

TARVEX_API RastSS* RSL_GetUsingSSCon(RastCon* con, int k) { return usingRestart(con, k); }

TARVEX_API int32_t RSL_GetSSLineCon(RastCon* con, int k) {
  RastSS* p = usingRestart(con, k);
  // Zero is also a possible line, so a caller that must know whether a restart exists should test
  // RSL_GetUsingSSCon for null.
  return p != nullptr ? p->line : 0;
}

TARVEX_API uint32_t RSL_GetSSBitCon(RastCon* con, int k) {
  RastSS* p = usingRestart(con, k);
  return p != nullptr ? p->bit : 0;
}

TARVEX_API uint32_t RSL_GetSSNumDataCon(RastCon* con, int k) {
  RastSS* p = usingRestart(con, k);
  return p != nullptr ? p->dataLength : 0;
}

TARVEX_API uint8_t* RSL_GetSSDataCon(RastCon* con, int k) {
  RastSS* p = usingRestart(con, k);
  return p != nullptr ? p->data : nullptr;
}

TARVEX_API uint32_t RSL_GetSSByteOffset(RastCon* con, int k) {
  RastSS* p = usingRestart(con, k);
  // Adds the position inside the block to the block's own offset: 4096 and 120 give 4216. A
  // restart without a block gives 0, like a missing restart.
  return p != nullptr && p->block != nullptr ? p->block->offset + p->byteOffset : 0;
}
