/* Starting and steering a scan on behalf of the scanning commands: the
 * request record of version 1 read field by field into the pipeline's scan
 * call, with a colour table of the requested depth made for the scan and
 * freed after it. */
#include <cstdint>

#include "tarvex02.h"
#include "tarvex14.h"
#include "tarvex17.h"
#include "tarvex22.h"

namespace {

constexpr uint32_t kVersion = 1;
constexpr uint8_t kMaxBitsPerPixel = 24;

// The colour table of the scan: 2 to the power of the depth entries; a
// grey request marks it as the grey ramp of 256 levels.
ColourTable* scanColours(const TslScanRequest& r) {
  if (r.bitsPerPixel > kMaxBitsPerPixel) return nullptr;
  ColourTable* table = QEL_CLOR_Alloc(static_cast<int32_t>(1u << r.bitsPerPixel));
  if (table == nullptr || r.grey == 0) return table;
  table->greyKind = 1;
  table->colourCount = 256;
  if (table->colours != nullptr) QEL_CLOR_SetDefault(table, 2);
  return table;
}

}  // namespace

extern "C" {

TARVEX_API int32_t TSL_ScanStart(TslScanRequest* request) {
  if (request == nullptr || request->version != kVersion || request->versionCheck != kVersion) return -1;
  TslScanRequest& r = *request;
  ColourTable* colours = scanColours(r);
  if (colours == nullptr) return -1;
  int32_t format = 0, dataType = 0;
  if (r.fileName != nullptr) {
    int32_t flag = 0;
    CFG_CfgToHelHeader(r.rasterFormat, &format, &dataType, &flag);
  }
  const int32_t result =
      PIL_ScanISD(&r.liveView, &r.overview, r.rasterOut, r.lines, r.width, r.depth,
                  r.coding, colours, r.xres, r.yres, format, dataType, r.fileName, r.rotation, r.invert, r.leftColumn,
                  r.unused, r.despeckle, nullptr, r.angle, r.read, r.start, r.end);
  QEL_CLOR_Free(colours);
  return result;
}

TARVEX_API int32_t TSL_ScanModify(const TslScanModify* request, int32_t* value) {
  if (request == nullptr || request->version != kVersion) return -1;
  const int32_t* w = request->words;
  return PIL_ScanISDModify(w[0], w[1], w[4], w[2], w[3], w[5], w[6], value);
}

}  // extern "C"
