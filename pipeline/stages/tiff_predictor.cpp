// Undoes the horizontal differencing of TIFF's predictor 2: each stored
// sample after a row's first pixel is the difference to the same sample of
// the pixel before it, modulo 256. The sums restart with every row. Rows of
// 8-bit samples, one to four samples a pixel (grey, palette, RGB).
#include <algorithm>

#include "../lines/line_stage.h"

namespace {

constexpr int32_t kMostSamples = 4;
constexpr uint32_t kMaxRow = 64000;

struct Differencing {
  uint32_t rowBytes = 0;  // bytes of one row (width x samples)
  uint32_t stride = 1;    // samples of one pixel
};

int undoDifferencingStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<Differencing*>(context);
  return trl::lineStage<trl::OtherMessage::kForward>(pipe, c, message, [&](TransBuffer* in, TransBuffer* out) -> int {
    const uint32_t n = in->length;
    if (!trl::reserveOwnOutput(out, n, c->rowBytes, "predict")) return ICL_ERROR;
    const uint8_t* p = in->data;
    uint8_t* o = out->data;
    const uint32_t head = std::min(c->stride, n);
    for (uint32_t i = 0; i < head; ++i) o[i] = p[i];
    for (uint32_t i = head; i < n; ++i) o[i] = static_cast<uint8_t>(p[i] + o[i - c->stride]);
    out->length = n;
    return 0;
  });
}

}  // namespace

// Rows of width pixels of samples 8-bit samples each. Other sample sizes
// are not undone: the opening answers -1.
TARVEX_API int trl_OpenUndoDifferencing(PipeLine* pipe, uint16_t width, int32_t samples, int32_t bitsPerSample) {
  if (pipe == nullptr || width == 0 || samples < 1 || samples > kMostSamples || bitsPerSample != 8) return -1;
  const uint64_t row = uint64_t{width} * static_cast<uint64_t>(samples);
  if (row > kMaxRow) return -1;
  auto* c = trl::newContext<Differencing>();
  if (c == nullptr) return -1;
  c->rowBytes = static_cast<uint32_t>(row);
  c->stride = static_cast<uint32_t>(samples);
  return trl::addStage(pipe, undoDifferencingStage, c, 0, ICL_KIND_FILTER);
}
