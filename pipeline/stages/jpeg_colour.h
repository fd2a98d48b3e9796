// What the JPEG colour stages offer the stages before them: the plane
// stage of TRL_Open24BitPlaneToYUV recognised, and its work done on
// interleaved pixels by a stage that would otherwise split them into the
// planes it reads.
#ifndef TARVEX_PIPELINE_JPEG_COLOUR_H
#define TARVEX_PIPELINE_JPEG_COLOUR_H

#include <cstdint>

#include "tarvex17.h"

namespace trl::jpeg {

// True when node is a stage of TRL_Open24BitPlaneToYUV.
bool isPlanesToYcc(const Trans* node);

// Converts `count` interleaved pixels of 3 bytes (R, G, B, or B, G, R with
// blueFirst) as that stage converts the same pixels as three planes, and
// sends the result as that stage's own data message; the answer is the one
// the running stage takes from its child.
int sendYccOfPixelsFor(PipeLine* pipe, Trans* node, const uint8_t* pixels, uint32_t count, bool blueFirst);

}  // namespace trl::jpeg

#endif
