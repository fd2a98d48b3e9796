// The shear: moves column bands of 8-bit grey lines down by whole lines,
// one line more for each band further from the leading side, through a ring
// of zero-filled lines; the lines the bands still hold are flushed at the
// end. It straightens grey scans as the vertical-only deskew does bilevel
// ones.
#include <cmath>
#include <cstring>
#include <vector>

#include "../engine/trl_stage.h"
#include "base/tarvex_alloc.h"

namespace {

constexpr double kRadiansPerDegree = 0.01745329251888889;
// A ring of more lines than this is not made.
constexpr int64_t kMostRingLines = 32000;

struct Shear {
  uint32_t width = 0;  // W, bytes
  uint64_t k = 0;      // lines sent
  uint32_t bands = 0;  // S, also the ring size
  bool positive = true;
  std::vector<std::vector<uint8_t>> ring;
  std::vector<uint8_t> zeros;
};

// Copies the bands of one line into the ring lines they are due in.
void distribute(Shear* c, const uint8_t* line, uint32_t length) {
  const uint64_t n = c->bands;
  uint32_t from = 0;
  for (uint32_t j = 1; j <= c->bands; ++j) {
    const uint32_t to = static_cast<uint32_t>(std::min<uint64_t>(uint64_t(j) * c->width / c->bands, c->width));
    const uint64_t slot = c->positive ? (c->k + j - 1) % n : (c->k + n * 2 - j % n) % n;
    std::vector<uint8_t>& target = c->ring[slot];
    if (to > from) {
      const uint32_t have = from < length ? std::min(to, length) - from : 0;
      if (have > 0) std::memcpy(target.data() + from, line + from, have);
      if (have < to - from) std::memset(target.data() + from + have, 0, to - from - have);
    }
    from = to;
  }
}

int sendSlot(PipeLine* pipe, Shear* c) {
  std::vector<uint8_t>& line = c->ring[c->k % c->bands];
  TransBuffer* out = trl::firstOutput(pipe);
  if (out == nullptr) return ICL_ERROR;
  out->data = line.data();
  out->length = c->width;
  ++c->k;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

int shearStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<Shear*>(context);
  switch (message) {
    case ICL_MSG_CLOSE: return trl::closeStage(pipe, c);
    case ICL_MSG_START: {
      TransBuffer* out = trl::firstOutput(pipe);
      if (out != nullptr) out->length = c->width;
      return ICL_SendMsg(pipe, message);
    }
    case ICL_MSG_DATA: {
      if (c->bands == 0) {
        if (icl_PassInput(pipe) != 0) return ICL_ERROR;
        return ICL_SendMsg(pipe, ICL_MSG_DATA);
      }
      const TransBuffer* in = trl::firstInput(pipe);
      if (in == nullptr) return ICL_ERROR;
      distribute(c, in->data, in->length);
      return sendSlot(pipe, c);
    }
    case ICL_MSG_END:
      if (c->bands != 0) {
        for (uint32_t i = 1; i < c->bands; ++i) {
          distribute(c, c->zeros.data(), c->width);
          sendSlot(pipe, c);
        }
      }
      return ICL_SendMsg(pipe, ICL_MSG_END);
    default: return ICL_SendMsg(pipe, message);
  }
}

}  // namespace

extern "C" TARVEX_API int TRL_OpenShear(PipeLine* pipe, uint16_t width, uint32_t* length, float angle) {
  if (pipe == nullptr || length == nullptr || !std::isfinite(angle)) return -1;
  auto* c = trl::newContext<Shear>();
  if (c == nullptr) return -1;
  c->width = width;
  if (angle != 0.0f) {
    const double bands = std::trunc(width * std::tan(std::fabs(static_cast<double>(angle)) * kRadiansPerDegree));
    if (!(bands >= 0) || bands > kMostRingLines) {
      trl::freeContext(c);
      return -1;
    }
    c->bands = static_cast<uint32_t>(bands);
    c->positive = angle > 0;
  }
  if (!tarvex::allocates([&] {
        c->ring.assign(c->bands, std::vector<uint8_t>(width, 0));
        if (c->bands != 0) c->zeros.assign(width, 0);
      })) {
    trl::freeContext(c);
    return -1;
  }
  if (c->bands > 0) *length += c->bands - 1;
  return trl::addStage(pipe, shearStage, c, 0, ICL_KIND_FILTER);
}
