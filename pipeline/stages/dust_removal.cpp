// Despeckling of bilevel images on BYT lines (a byte a pixel: 0 white, 1
// black in a short run, 3 black in a long run): small groups of short-run
// pixels that touch no long run are removed over a window of lines. Each
// stage keeps its window in its own context, so pipelines despeckle at the
// same time; at the end it sends exactly the lines it received.
#include <algorithm>
#include <vector>

#include "../engine/trl_stage.h"
#include "base/tarvex_alloc.h"

namespace {

constexpr uint32_t kMostSpeck = 30;
constexpr uint32_t kMostRows = 31;
// A group grows by at most 8 pixels past the speck limit before it is kept.
constexpr uint32_t kGroupEntries = kMostSpeck + 9;

// Marks of a BYT line, and the mark of a pixel taken into the group.
constexpr uint8_t kShort = 1;
constexpr uint8_t kInGroup = 2;
constexpr uint8_t kLong = 3;

struct GroupPixel {
  uint32_t row;
  int32_t column;
};

struct Despeckle {
  uint32_t lineBytes = 0;  // w + 1
  uint32_t speckLimit = 0;
  uint32_t rows = 0;       // R
  uint32_t fill = 1;       // the row the next line goes to
  int64_t toCome = 0;
  int64_t received = 0;
  int64_t sent = 0;
  bool flushed = false;
  std::vector<uint8_t> storage;  // every row, each with one byte in front
  std::vector<uint8_t*> row;     // row[r][c] for c = -1 .. w + 9
  GroupPixel group[kGroupEntries];
  uint32_t groupCount = 0;
};

uint8_t& at(Despeckle* d, uint32_t r, int32_t c) { return d->row[r][c]; }

void addToGroup(Despeckle* d, uint32_t r, int32_t c) {
  at(d, r, c) = kInGroup;
  d->group[d->groupCount++] = GroupPixel{r, c};
}

// Looks at the 8 neighbours of a group pixel: answers true when the group is
// decided as kept (a long-run neighbour, or more pixels than the limit).
bool examine(Despeckle* d, const GroupPixel& p) {
  static constexpr int kDr[8] = {0, 0, -1, -1, -1, 1, 1, 1};
  static constexpr int kDc[8] = {1, -1, -1, 0, 1, -1, 0, 1};
  for (int k = 0; k < 8; ++k) {
    const uint32_t r = p.row + kDr[k];
    if (r >= d->rows) continue;  // row 0 holds no short-run pixel; kept safe all the same
    const int32_t c = p.column + kDc[k];
    const uint8_t v = at(d, r, c);
    if (v == kLong) return true;
    if (v == kShort) addToGroup(d, r, c);
  }
  return d->groupCount > d->speckLimit;
}

// Decides the group of the short-run pixel at (1, column) and marks it.
void resolveGroup(Despeckle* d, int32_t column) {
  d->groupCount = 0;
  addToGroup(d, 1, column);
  const uint32_t lastRow = d->rows - 1;
  bool kept = examine(d, d->group[0]);
  for (uint32_t next = 1; !kept && next < d->groupCount; ++next) {
    if (d->group[next].row == lastRow) {
      kept = true;  // it may go on below the window
      break;
    }
    kept = examine(d, d->group[next]);
  }
  const int32_t end = static_cast<int32_t>(d->lineBytes);
  for (uint32_t i = 0; i < d->groupCount; ++i) {
    const GroupPixel& p = d->group[i];
    if (!kept) {
      at(d, p.row, p.column) = 0;
      continue;
    }
    at(d, p.row, p.column) = kLong;
    for (int32_t c = p.column + 1; c < end && at(d, p.row, c) == kShort; ++c) at(d, p.row, c) = kLong;
  }
}

// Cleans the current line (row 1), sends it and moves the window up.
int workAndSend(PipeLine* pipe, Despeckle* d) {
  uint8_t* current = d->row[1];
  const uint32_t n = d->lineBytes;
  for (uint32_t c = 0; c < n; ++c) {
    const void* hit = std::memchr(current + c, kShort, n - c);
    if (hit == nullptr) break;
    c = static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - current);
    resolveGroup(d, static_cast<int32_t>(c));
  }
  TransBuffer* out = trl::firstOutput(pipe);
  if (out == nullptr) return ICL_ERROR;
  out->data = current;
  out->length = n;
  ++d->sent;
  const int status = ICL_SendMsg(pipe, ICL_MSG_DATA);
  std::rotate(d->row.begin(), d->row.begin() + 1, d->row.end());
  return status;
}

// The rest of the image: the lines still in the window are cleaned with
// white below the image, until every line received has been sent.
int flush(PipeLine* pipe, Despeckle* d) {
  d->flushed = true;
  const uint32_t lastRow = d->rows - 1;
  while (d->sent < d->received) {
    std::memset(d->row[lastRow] - 1, 0, d->lineBytes + 11);
    // While the window was filling, the rows below the lines received are
    // still white.
    const int status = workAndSend(pipe, d);
    if (status != 0) return status;
  }
  return 0;
}

int despeckleStage(PipeLine* pipe, void* context, int message) {
  auto* d = static_cast<Despeckle*>(context);
  if (message == ICL_MSG_CLOSE) return trl::closeStage(pipe, d);
  if (message == ICL_MSG_END) {
    if (!d->flushed) {
      d->toCome = 0;
      const int status = flush(pipe, d);
      if (status != 0 && status != ICL_FINISHED) return status;
    }
    return ICL_SendMsg(pipe, ICL_MSG_END);
  }
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  // Lines past the announced length are not part of the image.
  if (d->flushed || d->toCome <= 0) return ICL_FINISHED;
  const TransBuffer* in = trl::firstInput(pipe);
  if (in == nullptr) return ICL_ERROR;
  uint8_t* target = d->row[d->fill];
  const uint32_t n = std::min(in->length, d->lineBytes);
  if (n > 0) std::memcpy(target, in->data, n);
  std::memset(target + n, 0, d->lineBytes - n);
  --d->toCome;
  ++d->received;
  const uint32_t lastRow = d->rows - 1;
  if (d->fill < lastRow) {
    ++d->fill;
    if (d->toCome > 0) return 0;
    return flush(pipe, d);
  }
  const int status = workAndSend(pipe, d);
  if (status != 0) return status;
  if (d->toCome > 0) return 0;
  return flush(pipe, d);
}

}  // namespace

extern "C" TARVEX_API int TRL_OpenDesp2(PipeLine* pipe, uint16_t sizeX, uint16_t sizeY, uint32_t length,
                                        uint16_t width) {
  if (pipe == nullptr) return -1;
  auto* d = trl::newContext<Despeckle>();
  if (d == nullptr) return -1;
  d->lineBytes = uint32_t{width} + 1;
  d->speckLimit = std::min<uint32_t>(sizeX, kMostSpeck);
  d->rows = std::min({std::max<uint32_t>(sizeX, 1) + 2, std::max<uint32_t>(sizeY, 1) + 2, kMostRows});
  d->toCome = length;
  const size_t rowBytes = size_t{d->lineBytes} + 11;
  if (!tarvex::allocates([&] {
        d->storage.assign(rowBytes * d->rows, 0);
        d->row.resize(d->rows);
      })) {
    trl::freeContext(d);
    return -1;
  }
  for (uint32_t r = 0; r < d->rows; ++r) d->row[r] = d->storage.data() + rowBytes * r + 1;
  return trl::addStage(pipe, despeckleStage, d, 0, ICL_KIND_FILTER);
}
