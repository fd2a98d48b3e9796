// GEM bit-image coding: the decoding stage (bit strings, pattern runs, solid
// runs and vertical replication of whole lines) and the coding stage, which
// finds repeated lines by comparing whole coded lines.
#include <algorithm>
#include <cstring>
#include <vector>

#include "../engine/trl_stage.h"
#include "runlength_common.h"
#include "base/tarvex_alloc.h"

namespace {

enum class GemState {
  Code,      // at a code byte
  Zero,      // after 0x00: a pattern count or the second 0x00
  Rep1,      // after 0x00 0x00: 0xFF expected
  RepCount,  // after 0x00 0x00 0xFF: the replication count
  Pattern,   // gathering the pattern
  LitCount,  // after 0x80: the bit string length
  Literal,   // copying the bit string
};

// The position in the code stream lives here and not in locals, because a code, a pattern or a bit
// string may be split between two input buffers and must go on where the last message stopped.
struct GemDecode {
  uint32_t line = 0;
  uint32_t patternLength = 0;
  uint32_t pos = 0;
  GemState state = GemState::Code;
  uint32_t count = 0;     // pattern repeats or literal bytes left
  uint32_t replicate = 0; // uses of the next line
  std::vector<uint8_t> pattern;
  uint32_t patternHave = 0;
};

// Sends the full line once, or as often as the pending replication count says; a count of 0 or
// none at all both mean one use. The count is cleared first, so it holds for a single line only. A
// nonzero answer from the child stops the remaining copies.
int lineDone(PipeLine* pipe, GemDecode* c, TransBuffer* out) {
  const uint32_t uses = std::max<uint32_t>(c->replicate, 1);
  c->replicate = 0;
  c->pos = 0;
  for (uint32_t i = 0; i < uses; ++i) {
    const int r = tarvex::rl::sendOutput(pipe, out, c->line);
    if (r != 0) return r;
  }
  return 0;
}

// Writes n bytes of value v (or copies from src) into the line, cut at its
// end; forwards a full line.
int put(PipeLine* pipe, GemDecode* c, TransBuffer* out, const uint8_t* src, uint8_t v, uint32_t n) {
  // The position goes back to 0 as soon as a line is full, so there is room for at least one byte
  // here and the subtraction cannot wrap.
  n = std::min(n, c->line - c->pos);
  if (src != nullptr)
    std::memcpy(out->data + c->pos, src, n);
  else
    std::memset(out->data + c->pos, v, n);
  c->pos += n;
  return c->pos == c->line ? lineDone(pipe, c, out) : 0;
}

// Runs the state machine over one input buffer. The unfinished line stays in the output buffer
// between messages, and only a line filled to its last byte is sent; the end message is forwarded
// without flushing a partial one.
int gemDecodeStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<GemDecode*>(context);
  return tarvex::rl::decodeStage(pipe, c, message, [&](TransBuffer* in, TransBuffer* out) -> int {
    const uint8_t* p = in->data;
    const uint8_t* end = p + in->length;
    while (p < end) {
      const uint8_t b = *p;
      int r = 0;
      switch (c->state) {
        case GemState::Code:
          ++p;
          if (b == 0x00) {
            c->state = GemState::Zero;
          } else if (b == 0x80) {
            c->state = GemState::LitCount;
          } else {
            // The top bit picks the colour and the low seven bits the number of bytes: 0x05 writes
            // five 0x00 bytes, 0x83 three 0xFF bytes.
            r = put(pipe, c, out, nullptr, (b & 0x80) ? 0xFF : 0x00, b & 0x7F);
          }
          break;
        case GemState::Zero:
          ++p;
          if (b == 0x00) {
            c->state = GemState::Rep1;
          } else {
            c->count = b;
            c->patternHave = 0;
            // With a pattern length of 0 no pattern bytes follow the count, so the next byte is
            // read as a code.
            c->state = c->patternLength > 0 ? GemState::Pattern : GemState::Code;
          }
          break;
        case GemState::Rep1:
          ++p;
          // Two zero bytes without 0xFF behind them end the decoding.
          if (b != 0xFF) return ICL_FINISHED;
          c->state = GemState::RepCount;
          break;
        case GemState::RepCount:
          ++p;
          c->replicate = b;
          c->state = GemState::Code;
          break;
        case GemState::Pattern: {
          const uint32_t n = std::min<uint32_t>(c->patternLength - c->patternHave, static_cast<uint32_t>(end - p));
          std::memcpy(c->pattern.data() + c->patternHave, p, n);
          c->patternHave += n;
          p += n;
          if (c->patternHave == c->patternLength) {
            c->state = GemState::Code;
            for (uint32_t i = 0; i < c->count && r == 0; ++i) {
              // A pattern run that reaches past the line is cut there.
              const uint32_t before = c->pos;
              r = put(pipe, c, out, c->pattern.data(), 0, c->patternLength);
              // With a line of 10 bytes, a pattern of 4 and a count of 5, the copies land at 0, 4
              // and 8; the third is cut to 2 bytes and the last two are dropped. A copy that ends
              // exactly at the line end does not stop the run, which then goes on in the next
              // line.
              if (before + c->patternLength > c->line) break;
            }
          }
          break;
        }
        case GemState::LitCount:
          ++p;
          c->count = b;
          c->state = c->count > 0 ? GemState::Literal : GemState::Code;
          break;
        case GemState::Literal: {
          const uint32_t n = std::min<uint32_t>(c->count, static_cast<uint32_t>(end - p));
          // Bytes of a bit string past the end of the line are dropped.
          const uint32_t room = c->line - c->pos;
          r = put(pipe, c, out, p, 0, std::min(n, room));
          p += n;
          c->count -= n;
          if (c->count == 0) c->state = GemState::Code;
          break;
        }
      }
      if (r != 0) return r;
    }
    return 0;
  });
}

// ---- coding ----

struct GemEncode {
  uint32_t line = 0;
  std::vector<uint8_t> held;  // coded line held for repetitions
  // Zero means that no line is held.
  uint32_t uses = 0;
  std::vector<uint8_t> coded;
  std::vector<uint8_t> out;
};

// Codes one line on its own as solid runs and bit strings; pattern runs are not produced.
void codeLine(const uint8_t* in, size_t n, std::vector<uint8_t>& coded) {
  coded.clear();
  size_t i = 0;
  while (i < n) {
    const uint8_t b = in[i];
    if (b == 0x00 || b == 0xFF) {
      size_t run = 1;
      while (i + run < n && in[i + run] == b) ++run;
      i += run;
      while (run > 0) {
        // A run has seven bits for its length, so 300 zero bytes become 0x7F 0x7F 0x2E (127 + 127
        // + 46). The length is at least 1, which keeps the result clear of the codes 0x00 and
        // 0x80.
        const size_t k = std::min<size_t>(run, 127);
        coded.push_back(static_cast<uint8_t>((b == 0xFF ? 0x80 : 0x00) | k));
        run -= k;
      }
      continue;
    }
    size_t len = 1;
    while (i + len < n && in[i + len] != 0x00 && in[i + len] != 0xFF && len < 255) ++len;
    coded.push_back(0x80);
    coded.push_back(static_cast<uint8_t>(len));
    coded.insert(coded.end(), in + i, in + i + len);
    i += len;
  }
}

// Sends the held line with its repetitions as one block. The count has one byte, so 300 uses
// become a group of 255 and one of 45, each with its own copy of the coded line; a group of one
// goes without a prefix.
int flushHeld(PipeLine* pipe, GemEncode* c) {
  if (c->uses == 0) return 0;
  c->out.clear();
  uint32_t uses = c->uses;
  while (uses > 0) {
    const uint32_t n = std::min<uint32_t>(uses, 255);
    if (n > 1) {
      const uint8_t rep[4] = {0x00, 0x00, 0xFF, static_cast<uint8_t>(n)};
      c->out.insert(c->out.end(), rep, rep + 4);
    }
    c->out.insert(c->out.end(), c->held.begin(), c->held.end());
    uses -= n;
  }
  c->uses = 0;
  return tarvex::rl::sendBytes(pipe, c->out.data(), c->out.size());
}

int gemEncodeStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<GemEncode*>(context);
  switch (message) {
    case ICL_MSG_CLOSE:
      return trl::closeStage(pipe, c);
    case ICL_MSG_DATA: {
      TransBuffer* in = trl::firstInput(pipe);
      if (in == nullptr) return ICL_ERROR;
      // A short or absent row is filled up with zero bytes, so each coded line decodes to exactly
      // the line length that the decoder counts by.
      std::vector<uint8_t> line(c->line, 0);
      if (in->data != nullptr) std::memcpy(line.data(), in->data, std::min<size_t>(in->length, c->line));
      codeLine(line.data(), line.size(), c->coded);
      // Equal rows give equal codes, so comparing the coded form is enough to find a repetition.
      if (c->uses > 0 && c->coded == c->held) {
        ++c->uses;
        return 0;
      }
      // The held line must go out before the swap replaces it. Output therefore runs behind the
      // input, and the first row sends nothing.
      const int r = flushHeld(pipe, c);
      c->held.swap(c->coded);
      c->uses = 1;
      return r;
    }
    case ICL_MSG_END:
      // The last line is still held at this point and has to leave before the end message.
      return tarvex::rl::forwardEnd(pipe, flushHeld(pipe, c));
    default:
      return ICL_SendMsg(pipe, message);
  }
}

}  // namespace

TARVEX_API int TRL_OpenGEMtoMSB(PipeLine* pipe, uint16_t width, uint16_t patternLength) {
  const uint32_t line = width / 8u;
  if (pipe == nullptr || line == 0) return -1;
  auto* c = trl::newContext<GemDecode>();
  if (c == nullptr) return -1;
  c->line = line;
  c->patternLength = patternLength;
  if (!tarvex::allocates([&] { c->pattern.assign(patternLength + 1u, 0); })) {
    // The context belongs to no stage yet, so no close message would free it.
    trl::freeContext(c);
    return -1;
  }
  // A 16-bit width gives at most 8191 bytes a line, which fits this buffer.
  return trl::addStage(pipe, gemDecodeStage, c, tarvex::rl::kPackedLineBuffer, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenMSBtoGEM(PipeLine* pipe, uint16_t bytesPerLine) {
  if (pipe == nullptr || bytesPerLine == 0) return -1;
  auto* c = trl::newContext<GemEncode>();
  if (c == nullptr) return -1;
  c->line = bytesPerLine;
  // The stage asks for no buffer space because flushHeld points the output at bytes the context
  // owns.
  return trl::addStage(pipe, gemEncodeStage, c, 0, ICL_KIND_FILTER);
}
