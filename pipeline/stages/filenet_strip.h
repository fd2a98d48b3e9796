// The strips of FileNet image files, shared by the FileNet readers and
// writers: the strip codings, the result codes of decoding a strip, and the
// geometry of the tiles of a tiled file.
#ifndef TARVEX_FILENET_STRIP_H
#define TARVEX_FILENET_STRIP_H

#include <cstdint>
#include "tarvex_messages.h"

namespace tarvex::filenet {

// Coding types of a strip entry.
enum class StripType : uint8_t {
  White = 0,     // no data: all white
  Raw = 1,       // uncompressed rows
  G3Segments = 2, // one-dimensional G3, long lines cut into segments
  RawHalf = 3,   // uncompressed rows at half resolution
  G3 = 5,        // one-dimensional G3 with end-of-line codes
  G4 = 6,        // Group 4
};

// Codes of a strip that cannot be decoded.
inline constexpr int32_t kBadWhiteCode = -1;
inline constexpr int32_t kBadBlackCode = -2;
inline constexpr int32_t kPastData = -3;
inline constexpr int32_t kOutputFull = -4;
inline constexpr int32_t kInnerPipeline = -5;
inline constexpr int32_t kStripTooLarge = -6;
inline constexpr int32_t kUnknownType = -7;

inline constexpr uint32_t kStripUnit = 64000;  // the buffer of one strip's G4 data
inline constexpr uint32_t kStripRows = 64;
inline constexpr uint32_t kTileMagic = 0x33323349;  // "323I"
inline constexpr int kRoutineRead = 2601;

}  // namespace tarvex::filenet

#endif
