// Convolution: a fixed-point 2-D filter (weights in units of 1/1024) over
// 8-bit planes, grey lines or the three planes of colour lines, with a box
// average as the built-in kernel. Bilevel and palette lines are brought to
// grey or colour planes first and back to the caller's table by error
// diffusion afterwards.
#include <algorithm>
#include <cmath>
#include <vector>

#include "../engine/trl_stage.h"
#include "base/tarvex_alloc.h"

namespace {

// A plane's ring of the last kh lines (each padded to kw + w - 1 bytes),
// its output line and its sums.
struct Plane {
  std::vector<uint8_t> ring;
  std::vector<uint8_t> output;
  std::vector<int64_t> sums;
};

struct Convolve {
  uint32_t width = 0;
  uint32_t kw = 0;
  uint32_t kh = 0;
  int32_t bias = 0;
  uint32_t linesIn = 0;
  uint32_t linesOut = 0;
  int runState = 0;  // 0 before the first line, 1 reading ahead, 2 running
  std::vector<int32_t> weights;  // kh rows of kw
  std::vector<Plane> planes;
  ColourTable* ownTable = nullptr;
  ~Convolve() { QEL_CLOR_Free(ownTable); }
};

uint32_t rowBytes(const Convolve* c) { return c->kw + c->width - 1; }

uint8_t* ringRow(Convolve* c, Plane& p, uint32_t index) {
  return p.ring.data() + static_cast<size_t>(index % c->kh) * rowBytes(c);
}

// Writes the line into the row with copies of its first pixel before it and
// of its last pixel after it; a short line is carried on by its last pixel.
void padInto(const Convolve* c, const TransBuffer* in, uint8_t* row) {
  const uint32_t w = c->width;
  const uint32_t before = (c->kw - 1) / 2;
  const uint32_t n = std::min(in->length, w);
  if (n > 0) std::memcpy(row + before, in->data, n);
  const uint8_t first = n > 0 ? in->data[0] : 0;
  const uint8_t last = n > 0 ? in->data[n - 1] : 0;
  std::memset(row, first, before);
  std::memset(row + before + n, last, rowBytes(c) - before - n);
}

bool makePlane(Convolve* c, Plane& p) {
  if (!tarvex::allocates([&] {
        p.ring.assign(static_cast<size_t>(c->kh) * rowBytes(c), 0);
        p.output.assign(c->width, 0);
        p.sums.assign(c->width, 0);
      })) {
    return false;
  }
  return true;
}

// One output line of the plane from its ring, the oldest line meeting
// kernel row 0.
void filterPlane(Convolve* c, Plane& p) {
  const uint32_t w = c->width;
  std::fill(p.sums.begin(), p.sums.end(), 0);
  int64_t* sums = p.sums.data();
  for (uint32_t i = 0; i < c->kh; ++i) {
    const uint8_t* row = ringRow(c, p, c->linesIn + i + 1);
    const int32_t* weights = c->weights.data() + static_cast<size_t>(i) * c->kw;
    for (uint32_t k = 0; k < c->kw; ++k) {
      const int64_t weight = weights[k];
      if (weight == 0) continue;
      const uint8_t* from = row + k;
      for (uint32_t x = 0; x < w; ++x) sums[x] += from[x] * weight;
    }
  }
  for (uint32_t x = 0; x < w; ++x) p.output[x] = static_cast<uint8_t>(std::clamp<int64_t>((sums[x] >> 10) + c->bias, 0, 255));
}

// Points the unit's output buffers at the plane outputs.
int sendPlanes(PipeLine* pipe, Convolve* c, uint32_t planes) {
  ICL_ResetOutput(pipe);
  for (uint32_t i = 0; i < planes; ++i) {
    TransBuffer* out = ICL_GetNextOutBuf(pipe);
    if (out == nullptr) return ICL_ERROR;
    out->data = c->planes[i].output.data();
    out->length = c->width;
  }
  ++c->linesOut;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

int convolveData(PipeLine* pipe, Convolve* c) {
  std::vector<const TransBuffer*> inputs;
  ICL_ResetInput(pipe);
  for (const TransBuffer* in = ICL_GetNextInBuf(pipe); in != nullptr && inputs.size() < 3;
       in = ICL_GetNextInBuf(pipe))
    inputs.push_back(in);
  if (inputs.empty()) return ICL_ERROR;
  // A plane seen for the first time starts with its line in every row.
  while (c->planes.size() < inputs.size()) {
    c->planes.emplace_back();
    Plane& p = c->planes.back();
    if (!makePlane(c, p)) return ICL_ERROR;
    const TransBuffer* in = inputs[c->planes.size() - 1];
    for (uint32_t r = 0; r < c->kh; ++r) padInto(c, in, ringRow(c, p, r));
  }
  c->runState = std::max(c->runState, 1);
  if (c->runState == 1 && c->linesIn < c->kh / 2) {
    for (size_t i = 0; i < inputs.size(); ++i) padInto(c, inputs[i], ringRow(c, c->planes[i], c->linesIn));
    ++c->linesIn;
    return 0;
  }
  c->runState = 2;
  for (size_t i = 0; i < inputs.size(); ++i) {
    padInto(c, inputs[i], ringRow(c, c->planes[i], c->linesIn));
    filterPlane(c, c->planes[i]);
  }
  ++c->linesIn;
  return sendPlanes(pipe, c, static_cast<uint32_t>(inputs.size()));
}

// The lines still owed at the end: the oldest line of the ring stands in
// for the missing newest one.
void convolveEnd(PipeLine* pipe, Convolve* c) {
  while (c->linesOut < c->linesIn && !c->planes.empty()) {
    for (Plane& p : c->planes) filterPlane(c, p);
    sendPlanes(pipe, c, static_cast<uint32_t>(c->planes.size()));
  }
}

int convolveStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<Convolve*>(context);
  if (message == ICL_MSG_CLOSE) return trl::closeStage(pipe, c);
  if (message == ICL_MSG_END) {
    convolveEnd(pipe, c);
    return ICL_SendMsg(pipe, ICL_MSG_END);
  }
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  return convolveData(pipe, c);
}

int32_t weightOf(double value) {
  return mpl_DoubleToInt32Sat(value * 1024.0);
}

// The table of a continuous grey ramp, black to white.
ColourTable* greyRamp() {
  ColourTable* t = QEL_CLOR_Alloc(256);
  if (t == nullptr) return nullptr;
  if (QEL_CLOR_SetContinuosColours(t, 0x000000u, 0xFFFFFFu, 1) != 0) {
    QEL_CLOR_Free(t);
    return nullptr;
  }
  t->greyKind = 1;
  return t;
}

}  // namespace

extern "C" TARVEX_API int TRL_OpenConvolve(PipeLine* pipe, uint16_t width, ColourTable* table, int32_t kernelKind,
                                           uint8_t kw, uint8_t kh, uint8_t bias, const float* kernel) {
  if (pipe == nullptr || width == 0 || kw == 0 || kh == 0) return -1;
  if (width > (64000u - kw) / 4) return -1;
  if (kernelKind == 1 && kernel == nullptr) return -1;
  auto* c = trl::newContext<Convolve>();
  if (c == nullptr) return -1;
  c->width = width;
  c->kw = kw;
  c->kh = kh;
  c->bias = bias;
  if (!tarvex::allocates([&] {
        c->weights.assign(static_cast<size_t>(kw) * kh, 0);
        c->planes.reserve(3);
      })) {
    trl::freeContext(c);
    return -1;
  }
  if (kernelKind == 1) {
    for (size_t i = 0; i < c->weights.size(); ++i) c->weights[i] = weightOf(kernel[i]);
  } else if (kernelKind == 2) {
    const float share = static_cast<float>(1.0 / (static_cast<double>(kw) * kh));
    std::fill(c->weights.begin(), c->weights.end(), weightOf(share));
  }
  const int32_t colours = table != nullptr ? table->colourCount : 0;
  if (table == nullptr || table->greyKind != 0 || colours > 256) {
    return trl::addStage(pipe, convolveStage, c, 0, ICL_KIND_FILTER);
  }
  if (colours == 2) {
    c->ownTable = greyRamp();
    if (c->ownTable == nullptr) {
      trl::freeContext(c);
      return -1;
    }
    ColourTable* grey = c->ownTable;
    if (TRL_OpenTBLto8BIT(pipe, width) != 0) {
      trl::freeContext(c);
      return -1;
    }
    if (trl::addStage(pipe, convolveStage, c, 0, ICL_KIND_FILTER) != 0) return -1;
    return TRL_OpenDiffuse(pipe, width, grey, table, 0);
  }
  if (table->colours == nullptr) {
    trl::freeContext(c);
    return -1;
  }
  c->ownTable = QEL_CLOR_Alloc(16777216);
  if (c->ownTable == nullptr) {
    trl::freeContext(c);
    return -1;
  }
  ColourTable* trueColour = c->ownTable;
  if (TRL_Open8Bit2RGB(pipe, width, table->colours) != 0) {
    trl::freeContext(c);
    return -1;
  }
  if (trl::addStage(pipe, convolveStage, c, 0, ICL_KIND_FILTER) != 0) return -1;
  return TRL_OpenDiffuse(pipe, width, trueColour, table, 0);
}
