// The auto-crop range: a sink that measures how far the ink of bilevel TBL
// lines reaches (the leftmost ink column, the last toggle left of the right
// border, and the white lines above and below the ink) for automatic
// cropping.
#include "../engine/trl_stage.h"

namespace {

struct AutoCrop {
  uint32_t width = 0;
  uint32_t* result = nullptr;
  uint32_t smallestFirst = 0;
  uint32_t largestRight = 0;
  uint32_t leading = 0;
  uint32_t trailing = 0;
  bool inked = false;
};

void writeResult(const AutoCrop* c) {
  c->result[0] = c->smallestFirst;
  c->result[1] = c->largestRight;
  c->result[2] = c->leading;
  c->result[3] = c->trailing;
}

void measureLine(AutoCrop* c, const TransBuffer* in) {
  const uint32_t entries = in->length / 2;
  if (entries == 0) return;
  const uint32_t w = c->width;
  const uint32_t first = trl::getEntry(in->data, 0);
  if (first > w) {
    if (c->inked)
      ++c->trailing;
    else
      ++c->leading;
    return;
  }
  c->inked = true;
  c->trailing = 0;
  if (first < c->smallestFirst) c->smallestFirst = first;
  // The last toggle left of the border: terminators and a change at the
  // last column are passed over.
  uint32_t i = entries - 1;
  while (i > 0 && trl::getEntry(in->data, i) >= w) --i;
  const uint32_t r = trl::getEntry(in->data, i);
  if (r <= w && r > c->largestRight) c->largestRight = r;
}

int autoCropStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<AutoCrop*>(context);
  if (message == ICL_MSG_CLOSE) {
    trl::freeContext(c);
    return 0;
  }
  if (message == ICL_MSG_END) writeResult(c);
  if (message != ICL_MSG_DATA) return 0;
  const TransBuffer* in = trl::firstInput(pipe);
  if (in != nullptr) measureLine(c, in);
  return 0;
}

}  // namespace

extern "C" TARVEX_API int TRL_OpenAutoCropRange(PipeLine* pipe, uint32_t length, uint16_t width,
                                                uint32_t result[4]) {
  (void)length;
  if (pipe == nullptr || result == nullptr) return -1;
  auto* c = trl::newContext<AutoCrop>();
  if (c == nullptr) return -1;
  c->width = width;
  c->result = result;
  c->smallestFirst = width;
  writeResult(c);
  return trl::addStage(pipe, autoCropStage, c, 0, ICL_KIND_SINK);
}
