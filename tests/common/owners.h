// Owners for the system's objects in tests: each frees its object with the
// library's own function when it goes out of scope, so that a failed
// assertion in the middle of a test leaks nothing (the leak checker of the
// sanitizer run would report it otherwise).
#ifndef TARVEX_TESTS_COMMON_OWNERS_H
#define TARVEX_TESTS_COMMON_OWNERS_H

#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex22.h"
#include "tarvex_owner.h"

namespace tarvex::test {

// The owner of the libraries (include/tarvex_owner.h).
using tarvex::Owner;

// A stream closed with FLR_Close.
using StreamOwner = Owner<Stream, FLR_Close>;
// A raster header object freed with HEL_FreeHeader.
using HeaderOwner = Owner<RastHeaderObject, HEL_FreeHeader>;
// A pipeline closed with ICL_ClosePipeLine.
using PipeOwner = Owner<PipeLine, ICL_ClosePipeLine>;
// An object with an id, destroyed with OBJ_DestroyObject.
using ObjectOwner = Owner<void, OBJ_DestroyObject>;
// A raster object freed with RSL_FreeRast.
using RasterOwner = Owner<void, RSL_FreeRast>;
// A block of the shared allocator, freed with RMM_Free.
using BlockOwner = Owner<void, RMM_Free>;

}  // namespace tarvex::test

#endif
