/* What the DXF reader uses of the group stream beyond the exported calls:
 * entity lists handed back to the stream that read them, so that their
 * records serve its next reads without a lookup of the thread's pool. */
#ifndef TARVEX_IMPORT_AUTOCAD_DXF_STREAM_H
#define TARVEX_IMPORT_AUTOCAD_DXF_STREAM_H

#include "tarvex08.h"

namespace tarvex::dxf {

// Frees the list as efl_DxfFreeGroups does; its records are kept by the
// open reading stream for the lists it reads next.
void releaseList(DxfStream* dxf, DxfGroup* list);

}  // namespace tarvex::dxf

#endif
