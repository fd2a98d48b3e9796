// The tile writer of CALS type 2 files: wraps each coded tile as a BER
// octet string (tag 4, then the length in one or more bytes), records the
// tile's byte count and data position in the header's tile tables, and
// sends the prefix and the tile on as units of their own.
#include "../engine/trl_stage.h"
#include "tarvex10.h"

namespace {

constexpr uint8_t kOctetString = 4;

struct WriteCalsCtx {
  uint64_t position = 0;
  int32_t written = 0;
  RastHeaderObject* header = nullptr;
  uint8_t prefix[8] = {};
};

// The BER prefix of a tile of n bytes; answers its length.
uint32_t putOctetPrefix(uint8_t* p, uint32_t n) {
  p[0] = kOctetString;
  if (n < 256) {
    p[1] = 0x81;
    p[2] = static_cast<uint8_t>(n);
    return 3;
  }
  if (n < 65536) {
    p[1] = 0x82;
    p[2] = static_cast<uint8_t>(n >> 8);
    p[3] = static_cast<uint8_t>(n);
    return 4;
  }
  // Longer tiles need more length bytes than the two of the common form.
  const uint32_t bytes = n < (1u << 24) ? 3 : 4;
  p[1] = static_cast<uint8_t>(0x80 | bytes);
  for (uint32_t i = 0; i < bytes; ++i) p[2 + i] = static_cast<uint8_t>(n >> (8 * (bytes - 1 - i)));
  return 2 + bytes;
}

int sendUnit(PipeLine* pipe, uint8_t* data, uint32_t length) {
  TransBuffer* out = trl::firstOutput(pipe);
  if (out == nullptr || out->owns != 0) return ICL_ERROR;
  out->data = data;
  out->length = length;
  out->capacity = 0;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

int writeCalsStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<WriteCalsCtx*>(context);
  if (message == ICL_MSG_CLOSE) return trl::closeStage(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  RastHeaderInfo* info = HEL_QueryUsefulInfo(c->header);
  if (info == nullptr) return ICL_ERROR;
  ICL_ResetInput(pipe);
  for (TransBuffer* in = ICL_GetNextInBuf(pipe); in != nullptr;) {
    TransBuffer* next = in->next;
    if (c->written >= info->stripCount) {
      // More tiles than the header counts: an empty octet string ends them.
      uint8_t* end = c->prefix;
      end[0] = kOctetString;
      end[1] = end[2] = end[3] = 0;
      sendUnit(pipe, end, 4);
      return ICL_FINISHED;
    }
    const uint32_t n = putOctetPrefix(c->prefix, in->length);
    c->position += n;
    if (info->stripByteCounts != nullptr) info->stripByteCounts[c->written] = in->length;
    if (info->stripOffsets != nullptr) info->stripOffsets[c->written] = static_cast<uint32_t>(c->position);
    ++c->written;
    c->position += in->length;
    int r = sendUnit(pipe, c->prefix, n);
    if (r != 0) return r;
    r = sendUnit(pipe, in->data, in->length);
    if (r != 0) return r;
    in = next;
  }
  return 0;
}

}  // namespace

TARVEX_API int TRL_OpenWriteCals2(PipeLine* pipe, RastHeaderObject* header) {
  if (HEL_QueryUsefulInfo(header) == nullptr) return -1;
  auto* c = trl::newContext<WriteCalsCtx>();
  if (c == nullptr) return -1;
  c->header = header;
  return trl::addStage(pipe, writeCalsStage, c, 0, ICL_KIND_FILTER);
}
