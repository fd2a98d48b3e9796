/* Readers, writers and templates of the printable, plotter and run-length
 * formats (CIM, CMP, S6, CCRF, RLC, RLC2, RLCX) and of the ZGF multi-page
 * format, which the registry's table names in their rows. */
#ifndef TARVEX_RASTERHEADERS_FORMATS_PRINTABLE_H
#define TARVEX_RASTERHEADERS_FORMATS_PRINTABLE_H

#include <cstdint>

#include "tarvex10.h"

namespace hel {

// The six bytes that mark the printable codings: the tagged-file id and a
// letter ('#' CIM, '!' CMP, 'S' S6).
inline constexpr uint8_t kPrintableMark[5] = {0x7C, 0x3E, 0x24, 0x24, 0x27};

// Where the six-byte signature ending in letter begins in n bytes; -1 when
// it is not there.
int64_t findPrintableSignature(const uint8_t* p, int64_t n, uint8_t letter);
// Reads from the stream into raw (capacity bytes at most) up to and
// including the signature ending in letter: the raw length, or -1 after
// message 1113 when the bytes cannot be read or hold no signature. The
// stream is left just past the signature.
int32_t readToSignature(Stream* s, uint8_t* raw, uint32_t capacity, uint8_t letter, int32_t routine);

extern const HeaderTemplate kCimTemplate;
extern const HeaderTemplate kCmpTemplate;
extern const HeaderTemplate kCcrfTemplate;
extern const HeaderTemplate kRlcTemplate;
extern const HeaderTemplate kRlcxTemplate;
extern const HeaderTemplate kZgfTemplate;

int32_t cimRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t cmpRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t cmpWrite(RastHeaderObject*, Stream*);
int32_t s6Read(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t s6Write(RastHeaderObject*, Stream*);
int32_t ccrfRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t ccrfWrite(RastHeaderObject*, Stream*);
int32_t rlcRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t rlcWrite(RastHeaderObject*, Stream*);
int32_t rlc2Write(RastHeaderObject*, Stream*);
int32_t rlcxRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t rlcxWrite(RastHeaderObject*, Stream*);
// ZGF pages: the first fills the given header, the others follow as next
// pages; the writer writes nothing.
int32_t zgfRead(RastHeaderObject*, Stream*, uint8_t*, uint32_t, uint16_t*);
int32_t zgfWrite(RastHeaderObject*, Stream*);

}  // namespace hel

#endif
