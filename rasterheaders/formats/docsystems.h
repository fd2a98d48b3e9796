/* Readers, writers and templates of the document-system, archive and CAD
 * raster formats (FileNet tiled and banded, ACCESS, Formtek, EDMICS C4, the
 * Navy image file, Intergraph, Auto-trol, Hitachi and the raster part of DSI
 * hybrid files), which the registry's table names in their rows, and the
 * small helpers they share. */
#ifndef TARVEX_RASTERHEADERS_FORMATS_DOCSYSTEMS_H
#define TARVEX_RASTERHEADERS_FORMATS_DOCSYSTEMS_H

#include <cstdint>

#include "../helinternal.h"
#include "tarvex_messages.h"

namespace hel {

namespace doc {

// Shows a refusal as an error and turns message boxes off; answers status.
int32_t refuse(int32_t status, uint32_t msg);
// Writes count bytes; on a short write logs message 1112 when asked and
// answers -2403, else 0.
int32_t writeAll(Stream* s, const void* bytes, uint32_t count, bool logged);
// Writes the raw header unchanged (formats without a writer of their own);
// a short write answers -2403 without a message.
int32_t writeRawUnchanged(RastHeaderObject* h, Stream* s);
// One strip or tile: count 1, both arrays one entry.
bool singleStrip(RastHeaderInfo& i, uint32_t offset, uint32_t bytes);
// The rotation code of FileNet headers (0: 0, 1: 270, 2: 180, 3: 90 degrees)
// and back.
int32_t fileNetRotation(uint32_t code);
uint32_t fileNetRotationCode(int32_t degrees);

}  // namespace doc

extern const HeaderTemplate kAccessTemplate;

int32_t fileNetRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t fileNetWrite(RastHeaderObject*, Stream*);
int32_t bandedRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t bandedWrite(RastHeaderObject*, Stream*);
int32_t accessRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t accessWrite(RastHeaderObject*, Stream*);
int32_t formtekRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t formtekWrite(RastHeaderObject*, Stream*);
int32_t edmicsRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t navyRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t intergraphRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t intergraphWrite(RastHeaderObject*, Stream*);
int32_t autotrolRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t autotrolWrite(RastHeaderObject*, Stream*);
int32_t hitachiRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t hitachiWrite(RastHeaderObject*, Stream*);
int32_t dsiRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t dsiWrite(RastHeaderObject*, Stream*);
int32_t dsiLayers(Stream*, char*, int32_t);

}  // namespace hel

#endif
