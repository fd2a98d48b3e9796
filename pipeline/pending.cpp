// Raster pipeline services that are not built yet. Each answers a failure
// status or null and does nothing else; an entry leaves this file when its
// real function is built.
#include "tarvex17.h"

extern "C" {

// JPEG decoding stages.
TARVEX_API int TRL_OpenHuffmantoDCT(PipeLine*, const void*) { return -1; }
TARVEX_API int TRL_OpenDCTtoSample(PipeLine*, JpegFrameInfo) { return -1; }
TARVEX_API int TRL_OpenYUVBlocksToBitPlanes(PipeLine*, JpegFrameInfo) { return -1; }

}  // extern "C"
