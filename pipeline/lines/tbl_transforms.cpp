// Stages that work on transition lines without changing the line form, and
// the byte-per-pixel form of the despeckling filters: TBL to BYT and back,
// negation and mirroring of TBL lines, and inversion of packed lines.
#include <algorithm>

#include "line_stage.h"

namespace {

// Own buffer of the negation: a full line plus the added first entry.
constexpr uint32_t kNegateBuffer = TRL_TBL_BUFFER + 8;

// ---- TBL to BYT ----

struct TblToBytCtx {
  uint32_t runLimit = 0;
  uint32_t width = 0;
};

int tblToBytStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<TblToBytCtx*>(context);
  return trl::lineStage<trl::OtherMessage::kForward>(pipe, c, message, [c](TransBuffer* in, TransBuffer* out) {
    const uint32_t w = c->width;
    std::memset(out->data, 0, w + 1);
    uint8_t* marks = out->data;
    const uint32_t runLimit = c->runLimit;
    const bool ordered = trl::forEachBlackRun(in, w, [marks, w, runLimit](uint32_t a, uint32_t b) {
      const uint8_t mark = b - a <= runLimit ? 1 : 3;
      std::memset(marks + a, mark, std::min(b, w + 1) - a);
    });
    if (!ordered) return -1;
    out->length = w + 1;
    return 0;
  });
}

// ---- BYT to TBL ----

struct BytToTblCtx {
  uint32_t width = 0;
};

int bytToTblStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<BytToTblCtx*>(context);
  return trl::lineStage<trl::OtherMessage::kForward>(pipe, c, message, [c](TransBuffer* in, TransBuffer* out) {
    const uint32_t w = c->width;
    const uint8_t* bytes = in->data;
    const uint32_t n = std::min(in->length, w + 1);
    uint32_t count = 0;
    uint32_t i = 0;
    // A black run starts at the next long-run mark (3) and lasts to the next 0.
    for (;;) {
      const uint8_t* start = static_cast<const uint8_t*>(std::memchr(bytes + i, 3, n - i));
      if (start == nullptr) break;
      if (count >= TRL_TBL_MAX_TRANSITIONS) return ICL_ERROR;
      i = static_cast<uint32_t>(start - bytes);
      trl::setEntry(out->data, count++, static_cast<uint16_t>(i));
      const uint8_t* end = static_cast<const uint8_t*>(std::memchr(bytes + i, 0, n - i));
      if (end == nullptr) break;
      if (count >= TRL_TBL_MAX_TRANSITIONS) return ICL_ERROR;
      i = static_cast<uint32_t>(end - bytes);
      trl::setEntry(out->data, count++, static_cast<uint16_t>(i));
    }
    count = trl::terminateLine(out->data, count, static_cast<uint16_t>(w + 1), 3);
    out->length = 2 * count;
    return 0;
  });
}

// ---- Negation of a TBL line ----

struct NegateCtx {
  uint8_t* own = nullptr;
};

int negateStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<NegateCtx*>(context);
  if (message == ICL_MSG_CLOSE) {
    RMM_Free(c->own);
    return trl::closeStage(pipe, c);
  }
  TransBuffer* in = trl::firstInput(pipe);
  TransBuffer* out = trl::firstOutput(pipe);
  if (in == nullptr || out == nullptr) return ICL_ERROR;
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  const uint32_t length = in->length & ~1u;
  if (length == 0) {
    out->data = c->own;
    out->length = 0;
  } else if (trl::getEntry(in->data, 0) == 1) {
    // Black from column 1: dropping the first change makes it white.
    out->data = in->data + 2;
    out->length = length - 2;
  } else {
    if (length + 2 > kNegateBuffer) return ICL_ERROR;
    trl::setEntry(c->own, 0, 1);
    std::memcpy(c->own + 2, in->data, length);
    out->data = c->own;
    out->length = length + 2;
  }
  out->capacity = 0;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

// ---- Inversion of an MSB line ----

struct NegateRawCtx {
  uint32_t capacity = 0;
};

int negateRawStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<NegateRawCtx*>(context);
  return trl::lineStage<trl::OtherMessage::kEmptyOutput>(pipe, c, message, [c](TransBuffer* in, TransBuffer* out) {
    const uint32_t n = std::min(in->length, c->capacity);
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
      uint32_t word;
      std::memcpy(&word, in->data + i, 4);
      word = ~word;
      std::memcpy(out->data + i, &word, 4);
    }
    for (; i < n; ++i) out->data[i] = static_cast<uint8_t>(~in->data[i]);
    out->length = n;
    return 0;
  });
}

// ---- Mirror of a TBL line ----

struct MirrorCtx {
  uint32_t width = 0;
};

int mirrorStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<MirrorCtx*>(context);
  return trl::lineStage<trl::OtherMessage::kForward>(pipe, c, message, [c](TransBuffer* in, TransBuffer* out) {
    const uint32_t w = c->width;
    const uint32_t entries = in->length / 2;
    // The changes of the line proper: the entries below w+1 in front.
    uint32_t n = 0;
    while (n < entries && trl::getEntry(in->data, n) < w + 1) ++n;
    if (n > TRL_TBL_MAX_TRANSITIONS) return ICL_ERROR;
    uint32_t count = 0;
    if (n > 0 && (n - 1) % 2 == 0) trl::setEntry(out->data, count++, 1);  // the line ends black
    // A line black from column 1 ends black after mirroring: its first entry
    // becomes the change at w+1, which the terminators already give.
    const uint32_t stop = n > 0 && trl::getEntry(in->data, 0) == 1 ? 1 : 0;
    for (uint32_t i = n; i-- > stop;)
      trl::setEntry(out->data, count++, static_cast<uint16_t>(w + 2 - trl::getEntry(in->data, i)));
    count = trl::terminateLine(out->data, count, static_cast<uint16_t>(w + 1), 3);
    out->length = 2 * count;
    return 0;
  });
}

}  // namespace

TARVEX_API int TRL_OpenTBLtoBYT(PipeLine* pipe, uint16_t runLimit, uint16_t width, uint32_t mode) {
  if (mode != 0) return -1;  // only black runs are marked
  auto* c = trl::newContext<TblToBytCtx>();
  if (c == nullptr) return -1;
  c->runLimit = runLimit;
  c->width = width;
  return trl::addStage(pipe, tblToBytStage, c, width + 10u, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenBYTtoTBL(PipeLine* pipe, uint16_t width, uint32_t mode) {
  if (mode != 0) return -1;
  return trl::openWidthStage<BytToTblCtx>(pipe, bytToTblStage, width, TRL_TBL_BUFFER, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenNegate(PipeLine* pipe) {
  auto* c = trl::newContext<NegateCtx>();
  if (c == nullptr) return -1;
  c->own = static_cast<uint8_t*>(RMM_CallocName(1, kNegateBuffer, "negate", __LINE__));
  return trl::addStageWithBuffer(pipe, negateStage, c, c->own, 0, ICL_KIND_FILTER3);
}

TARVEX_API int TRL_OpenNegateRaw(PipeLine* pipe, uint16_t width, uint16_t unused) {
  auto* c = trl::newContext<NegateRawCtx>();
  if (c == nullptr) return -1;
  c->capacity = 16u * ((width + 7u) / 128u + 1u);
  return trl::addStage(pipe, negateRawStage, c, c->capacity, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenMirror(PipeLine* pipe, uint16_t width) {
  return trl::openWidthStage<MirrorCtx>(pipe, mirrorStage, width, TRL_TBL_BUFFER, ICL_KIND_FILTER3);
}
