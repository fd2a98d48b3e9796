// Scanner and device codings: CCRF byte runs with escape commands (decoder
// and encoder), DX runs with line lengths given from outside, CTX runs ended
// by a zero byte, and the MRLE stream that scanners deliver (run mode and
// raw mode). Zero-length runs cancel, so no line holds more entries than
// its width allows.
#include <algorithm>
#include <cstring>
#include <vector>

#include "../engine/trl_stage.h"
#include "runlength_common.h"
#include "base/tarvex_alloc.h"

namespace {

using tarvex::rl::TblBuilder;

// ---- CCRF ----

enum class Ccrf { Code, RunValue, Literal, Escape, LongLow, LongValue, Command };

// Decoder state lives here and not in locals, because a code, a literal or a command may be split
// between two input buffers. Between bytes pos stays below line: put resets it to 0 once a line is
// full.
struct CcrfDecode {
  uint32_t line = 0;
  uint32_t pos = 0;
  Ccrf state = Ccrf::Code;
  uint32_t count = 0;
  uint32_t commandLeft = 0;
  uint8_t command = 0;
  uint32_t commandValue = 0; // command 5's value, kept and not used
  int32_t lines = 0;
};

// Total length of a command, the 0 and its number included.
uint32_t commandLength(uint8_t e) {
  switch (e) {
    case 1: return 5;
    case 4:
    case 5: return 4;
    case 6: case 7: case 8: case 9: case 10: case 12: return 3;
    case 11: return 7;
    default: return 2;
  }
}

// Reads one code per state change and fills out->data until c->line bytes are there. Only the byte
// count ends a line; escape commands are skipped without moving pos. A nonzero result from put
// stops the loop at once and goes back to the caller.
int ccrfDecodeStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<CcrfDecode*>(context);
  return tarvex::rl::decodeStage(pipe, c, message, [&](TransBuffer* in, TransBuffer* out) -> int {
    const uint8_t* p = in->data;
    const uint8_t* end = p + in->length;
    // Bytes past the end of the line are dropped.
    auto put = [&](const uint8_t* src, uint8_t v, uint32_t n) -> int {
      // Clips to the room left, so a run of 50 with pos 210 in a line of 216 writes 6 bytes and
      // sends the line.
      const uint32_t k = std::min(n, c->line - c->pos);
      if (src != nullptr)
        std::memcpy(out->data + c->pos, src, k);
      else
        std::memset(out->data + c->pos, v, k);
      c->pos += k;
      if (c->pos < c->line) return 0;
      c->pos = 0;
      ++c->lines;
      return tarvex::rl::sendOutput(pipe, out, c->line);
    };
    while (p < end) {
      const uint8_t b = *p;
      int r = 0;
      switch (c->state) {
        case Ccrf::Code:
          ++p;
          if (b == 0) {
            c->state = Ccrf::Escape;
          } else if (b < 128) {
            c->count = b;
            c->state = Ccrf::RunValue;
          } else {
            // Code 128 announces a literal of 0 bytes. It has to stay in Code, since the Literal
            // state would otherwise take a later byte as its own.
            c->count = b & 127;
            c->state = c->count > 0 ? Ccrf::Literal : Ccrf::Code;
          }
          break;
        case Ccrf::RunValue:
          ++p;
          c->state = Ccrf::Code;
          r = put(nullptr, b, c->count);
          break;
        case Ccrf::Literal: {
          const uint32_t n = std::min<uint32_t>(c->count, static_cast<uint32_t>(end - p));
          const uint32_t room = c->line - c->pos;
          r = put(p, 0, std::min(n, room));
          p += n;
          c->count -= n;
          if (c->count == 0) c->state = Ccrf::Code;
          break;
        }
        case Ccrf::Escape:
          ++p;
          if (b >= 128) {
            // A long run has a 15-bit count, high 7 bits first: 0, 0x81, 0x2C, v gives 1 * 256 +
            // 44 = 300 copies of v.
            c->count = static_cast<uint32_t>(b & 127) << 8;
            c->state = Ccrf::LongLow;
          } else {
            c->command = b;
            c->commandValue = 0;
            // The 0 and the command number are already read, so command 11 has 7 - 2 = 5 bytes to
            // skip, and a command of length 2 returns to Code directly.
            c->commandLeft = commandLength(b) - 2;
            c->state = c->commandLeft > 0 ? Ccrf::Command : Ccrf::Code;
          }
          break;
        case Ccrf::LongLow:
          ++p;
          c->count |= b;
          c->state = Ccrf::LongValue;
          break;
        case Ccrf::LongValue:
          ++p;
          c->state = Ccrf::Code;
          r = put(nullptr, b, c->count);
          break;
        case Ccrf::Command:
          ++p;
          if (c->command == 5) c->commandValue = (c->commandValue << 8 | b) & 0xFFFF;
          if (--c->commandLeft == 0) c->state = Ccrf::Code;
          break;
      }
      if (r != 0) return r;
    }
    return 0;
  });
}

struct CcrfEncode {
  uint32_t line = 0;
  std::vector<uint8_t> out;
};

// Splits at 127, the most a literal code can announce: 200 bytes become 255 with 127 bytes, then
// 201 with 73. Nothing is written for n == 0, so p may then be null.
void ccrfLiteral(std::vector<uint8_t>& o, const uint8_t* p, size_t n) {
  while (n > 0) {
    const size_t k = std::min<size_t>(n, 127);
    o.push_back(static_cast<uint8_t>(128 + k));
    o.insert(o.end(), p, p + k);
    p += k;
    n -= k;
  }
}

// Picks the shortest form: two bytes up to 127, four bytes with a 15-bit count above that. Longer
// runs are first cut into pieces of 32767, written as 0, 0xFF, 0xFF, v.
void ccrfRun(std::vector<uint8_t>& o, uint8_t v, size_t n) {
  while (n > 32767) {
    const uint8_t code[4] = {0, 0xFF, 0xFF, v};
    o.insert(o.end(), code, code + 4);
    n -= 32767;
  }
  if (n == 0) return;
  if (n <= 127) {
    o.push_back(static_cast<uint8_t>(n));
    o.push_back(v);
  } else {
    // n is at most 32767 here, so n >> 8 fits in the 7 bits below the 0x80 mark that tells a long
    // run from a command.
    const uint8_t code[4] = {0, static_cast<uint8_t>(0x80 | (n >> 8)), static_cast<uint8_t>(n), v};
    o.insert(o.end(), code, code + 4);
  }
}

// Codes the input of each data message as one line of its own, so no run reaches into the next
// line. lit marks where the bytes not yet written begin; they go out as a literal before the next
// run or at the end of the line. For example 5 5 7 9 9 9 gives 2 5, 129 7, 3 9.
int ccrfEncodeStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<CcrfEncode*>(context);
  switch (message) {
    case ICL_MSG_CLOSE:
      return trl::closeStage(pipe, c);
    case ICL_MSG_DATA: {
      TransBuffer* in = trl::firstInput(pipe);
      c->out.clear();
      // Input longer than the line is cut, and a missing buffer counts as an empty line.
      const size_t n = in != nullptr && in->data != nullptr ? std::min<size_t>(in->length, c->line) : 0;
      size_t lit = 0;
      size_t i = 0;
      while (i < n) {
        size_t run = 1;
        while (i + run < n && in->data[i + run] == in->data[i]) ++run;
        if (run >= 2) {
          ccrfLiteral(c->out, in->data + lit, i - lit);
          ccrfRun(c->out, in->data[i], run);
          i += run;
          lit = i;
        } else {
          ++i;
        }
      }
      ccrfLiteral(c->out, in != nullptr ? in->data + lit : nullptr, n - lit);
      break;
    }
    case ICL_MSG_END: {
      // The decoder above reads these four bytes as commands 3 and 0, both without further bytes,
      // so they add nothing to the picture. They must go out before the end message is passed on.
      c->out = {0x00, 0x03, 0x00, 0x00};
      return tarvex::rl::forwardEnd(pipe, tarvex::rl::sendBytes(pipe, c->out.data(), 4));
    }
    default:
      return ICL_SendMsg(pipe, message);
  }
  return tarvex::rl::sendBytes(pipe, c->out.data(), c->out.size());
}

// ---- DX ----

struct DxDecode {
  int width = 0;
  int32_t lines = 0;
  int32_t done = 0;
  // Borrowed from the caller and read as each line starts, so it must hold one value per line and
  // outlive the decoding. Null makes the lines empty.
  const uint16_t* counts = nullptr;
  uint32_t left = 0;
  bool inLine = false;
  bool first = true;
  bool lastZero = false;
  bool lastStored = false; // the last entry written is in the list (below w+1)
  // Columns count from 1, so column w+1 is the first one behind the line.
  int64_t column = 1;
  std::vector<uint16_t> entries;
  uint32_t beyond = 0;     // entries written at w+1
};

// Entries at w+1 are only counted, because dxSend writes the closing ones itself but needs their
// number to tell whether the changes pair up.
void dxWrite(DxDecode* c) {
  const int64_t w1 = c->width + 1;
  if (c->column < w1 && c->entries.size() < static_cast<size_t>(TRL_TBL_MAX_TRANSITIONS)) {
    c->entries.push_back(static_cast<uint16_t>(c->column));
    c->lastStored = true;
  } else {
    ++c->beyond;
    c->lastStored = false;
  }
}

// Undoes the latest dxWrite; lastStored tells whether that one went into the list or only into the
// count.
void dxRemove(DxDecode* c) {
  if (c->lastStored && !c->entries.empty())
    c->entries.pop_back();
  else if (c->beyond > 0)
    --c->beyond;
}

int dxSend(PipeLine* pipe, DxDecode* c, TransBuffer* out) {
  size_t n = c->entries.size();
  // The changes sent must pair up, so an odd total loses its last one. At width 100, entries 11,
  // 31, 61 shrink to 11, 31; entry 11 with one more at 101 is even, and 11 stays as the start of
  // black up to the edge.
  if ((n + c->beyond) & 1) {
    if (c->beyond > 0)
      --c->beyond;
    else
      --n;
  }
  if (n > 0) std::memcpy(out->data, c->entries.data(), n * 2);
  for (int i = 0; i < 4; ++i) trl::setEntry(out->data, static_cast<uint32_t>(n + i), static_cast<uint16_t>(c->width + 1));
  ++c->done;
  c->inLine = false;
  const int r = tarvex::rl::sendOutput(pipe, out, static_cast<uint32_t>(n + 4) * 2);
  if (r != 0) return r;
  return c->done >= c->lines ? ICL_FINISHED : 0;
}

// Starts the next line; lines of no bytes go out white at once.
int dxNextLine(PipeLine* pipe, DxDecode* c, TransBuffer* out) {
  // Loops because several empty lines may follow each other. When it returns 0, a line is open and
  // left is above 0, which the countdown in dxDecodeStage relies on.
  while (!c->inLine && c->done < c->lines) {
    c->left = c->counts != nullptr ? c->counts[c->done] : 0;
    c->entries.clear();
    c->beyond = 0;
    c->column = 1;
    c->first = true;
    c->lastZero = false;
    c->lastStored = false;
    c->inLine = true;
    if (c->left == 0) {
      const int r = dxSend(pipe, c, out);
      if (r != 0) return r;
    }
  }
  return c->done >= c->lines ? ICL_FINISHED : 0;
}

// Each byte moves the column on and records a change there; a 0 behind another byte takes the last
// change back, which joins two runs. So 255, 0, 45 writes 256, removes it and writes 301, a single
// run of 300.
int dxDecodeStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<DxDecode*>(context);
  if (message == ICL_MSG_CLOSE) return trl::closeStage(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  TransBuffer* in = trl::firstInput(pipe);
  TransBuffer* out = trl::firstOutput(pipe);
  if (out == nullptr) return ICL_ERROR;
  // Comes before the input check, so that empty lines at the start go out even when the message
  // brings no data.
  int r = dxNextLine(pipe, c, out);
  if (r != 0) return r;
  if (in == nullptr || in->data == nullptr) return 0;
  for (uint32_t i = 0; i < in->length; ++i) {
    const uint8_t b = in->data[i];
    // Holding the column at w+1 keeps it within a 16-bit entry.
    c->column = std::min<int64_t>(c->column + b, c->width + 1);
    if (b == 0 && !c->first)
      dxRemove(c);
    else
      dxWrite(c);
    c->first = false;
    c->lastZero = b == 0;
    if (--c->left == 0) {
      // A 0 as the last byte has no run left to join, so the change it removed is written again:
      // 10, 20, 0 ends with 11 and 31.
      if (c->lastZero) dxWrite(c);
      r = dxSend(pipe, c, out);
      if (r != 0) return r;
      r = dxNextLine(pipe, c, out);
      if (r != 0) return r;
    }
  }
  return 0;
}

// ---- CTX ----

struct CtxDecode {
  int width = 0;
  int32_t lines = 0;
  int32_t done = 0;
  bool inLine = false;
  bool black = false;
  int64_t column = 1;
  TblBuilder line;
};

// Bit 7 of a byte marks white and the low 7 bits hold the run length. At width 16, 0x88, 0x08,
// 0x00 moves to column 9, records a change there, moves to 17 and closes the line.
int ctxDecodeStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<CtxDecode*>(context);
  return tarvex::rl::decodeStage(pipe, c, message, [&](TransBuffer* in, TransBuffer* out) -> int {
    const int w1 = c->width + 1;
    for (uint32_t i = 0; i < in->length; ++i) {
      const uint8_t b = in->data[i];
      if (!c->inLine) {
        c->line.reset(out->data, w1);
        c->inLine = true;
        c->black = false;
        c->column = 1;
      }
      // Once the runs reach w+1, the next byte closes the line whatever its value.
      if (b != 0 && c->column < w1) {
        const bool black = (b & 0x80) == 0;
        // Only a new colour records a change, so runs above 127 may come in parts: 0xFF, 0x81 is
        // 128 white.
        if (black != c->black) {
          c->line.change(c->column);
          c->black = black;
        }
        c->column += b & 0x7F;
        continue;
      }
      c->inLine = false;
      ++c->done;
      const int r = tarvex::rl::sendOutput(pipe, out, c->line.closeLine(3));
      if (r != 0) return r;
      if (c->done >= c->lines) return ICL_FINISHED;
    }
    return 0;
  });
}

// ---- MRLE ----

enum class Mrle { Mode, Run, AfterEnd, AfterSecond, Raw };

struct MrleDecode {
  int width = 0;
  int32_t lines = 0;
  // Moved by run-mode lines only, up or down by direction, so it follows the position on the page
  // and not the number of lines sent.
  int32_t counter = 0;
  int direction = 1;
  bool invert = false;
  Mrle state = Mrle::Mode;
  bool inLine = false;
  int64_t column = 1;
  uint32_t rawLength = 0;
  uint32_t rawHave = 0;
  std::vector<uint8_t> raw;
  std::vector<uint16_t> converted;
  TblBuilder line;
};

// Lines start white; with invert a change at column 1 makes them start black.
void mrleStartLine(MrleDecode* c, TransBuffer* out) {
  c->line.reset(out->data, c->width + 1);
  if (c->invert) c->line.change(1);
  c->column = 1;
  c->inLine = true;
}

int mrleRawLine(PipeLine* pipe, MrleDecode* c, TransBuffer* out) {
  // 1 is white in raw lines: transitions behind a leading change at 1.
  const int n = TRL_MSB_to_TBL(c->raw.data(), c->converted.data(), c->width + 1);
  if (n > TRL_TBL_MAX_TRANSITIONS) return ICL_ERROR;
  TblBuilder& l = c->line;
  l.reset(out->data, c->width + 1);
  l.change(1);
  for (int i = 0; i < n; ++i) l.change(c->converted[i]);
  return tarvex::rl::sendOutput(pipe, out, l.closeLine(4));
}

// The first byte chooses the mode: 1 for runs, anything else for raw lines. In run mode 255 ends a
// line, and 255, 255, 0 switches to raw, which then lasts to the end of the stream. The state is
// kept in the context, so these sequences may be split over buffers.
int mrleDecodeStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<MrleDecode*>(context);
  return tarvex::rl::decodeStage(pipe, c, message, [&](TransBuffer* in, TransBuffer* out) -> int {
    const uint8_t* p = in->data;
    const uint8_t* end = p + in->length;
    while (p < end) {
      switch (c->state) {
        case Mrle::Mode:
          c->state = *p++ == 1 ? Mrle::Run : Mrle::Raw;
          continue;
        case Mrle::AfterEnd:
          if (*p == 255) {
            ++p;
            c->state = Mrle::AfterSecond;
          } else {
            // The byte is left unread here, since it is already the first run of the next line.
            c->state = Mrle::Run;
          }
          continue;
        case Mrle::AfterSecond:
          c->state = *p++ == 0 ? Mrle::Raw : Mrle::Run;
          continue;
        case Mrle::Raw: {
          const uint32_t n = std::min<uint32_t>(c->rawLength - c->rawHave, static_cast<uint32_t>(end - p));
          std::memcpy(c->raw.data() + c->rawHave, p, n);
          c->rawHave += n;
          p += n;
          if (c->rawHave == c->rawLength) {
            c->rawHave = 0;
            const int r = mrleRawLine(pipe, c, out);
            if (r != 0) return r;
          }
          continue;
        }
        case Mrle::Run:
          break;
      }
      // Only the Run state gets this far; the others go on with the loop from inside the switch.
      if (!c->inLine) mrleStartLine(c, out);
      const uint8_t b = *p++;
      if (b == 255) {
        c->inLine = false;
        c->state = Mrle::AfterEnd;
        c->counter += c->direction;
        const int r = tarvex::rl::sendOutput(pipe, out, c->line.closeLine(4));
        if (r != 0) return r;
        // Tests for equality because the counter can also fall: with 100 lines, 40 up and 10 down
        // leave 30, and 70 more up are needed to finish.
        if (c->counter == c->lines) return ICL_FINISHED;
        continue;
      }
      // The cap keeps the sum from overflowing in a stream that never sends 255.
      c->column = std::min<int64_t>(c->column + b, int64_t{1} << 40);
      // 254 lengthens the run without a change, so 254, 46 is one run of 300 and 254, 0 a run of
      // exactly 254.
      if (b != 254) c->line.change(c->column);
    }
    return 0;
  });
}

}  // namespace

TARVEX_API int TRL_OpenCCRFtoMSB(PipeLine* pipe, uint16_t width) {
  if (pipe == nullptr || width < 1) return -1;
  auto* c = trl::newContext<CcrfDecode>();
  if (c == nullptr) return -1;
  c->line = (width + 7u) / 8u;
  return trl::addStage(pipe, ccrfDecodeStage, c, c->line + 10, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenMSBtoCCRF(PipeLine* pipe, uint16_t width) {
  if (pipe == nullptr || width < 1) return -1;
  auto* c = trl::newContext<CcrfEncode>();
  if (c == nullptr) return -1;
  c->line = (width + 7u) / 8u;
  // The size is 0 because the encoder builds its bytes in c->out and not in a stage buffer.
  return trl::addStage(pipe, ccrfEncodeStage, c, 0, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenDXtoTBL(PipeLine* pipe, uint16_t width, int32_t lines, const uint16_t* counts) {
  // 65534 is the limit because w+1 must still fit in a 16-bit entry.
  if (pipe == nullptr || width < 1 || width > 65534) return -1;
  auto* c = trl::newContext<DxDecode>();
  if (c == nullptr) return -1;
  c->width = width;
  c->lines = lines;
  c->counts = counts;
  return trl::addStage(pipe, dxDecodeStage, c, TRL_TBL_BUFFER, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenCTXtoTBL(PipeLine* pipe, uint16_t width, int32_t lines) {
  if (pipe == nullptr || width < 1 || width > 65534) return -1;
  auto* c = trl::newContext<CtxDecode>();
  if (c == nullptr) return -1;
  c->width = width;
  c->lines = lines;
  return trl::addStage(pipe, ctxDecodeStage, c, TRL_TBL_BUFFER, ICL_KIND_FILTER);
}

// The context is cast to MrleDecode, so the node must first prove to be an MRLE stage, by its
// current or its saved function. The new direction counts from the next run-mode line that ends.
TARVEX_API int trl_SetMRLEDirection(Trans* node, int32_t up) {
  if (node == nullptr || node->context == nullptr ||
      (node->function != mrleDecodeStage && node->savedFunction != mrleDecodeStage))
    return -1;
  static_cast<MrleDecode*>(node->context)->direction = up != 0 ? 1 : -1;
  return 0;
}

// Returns 0 for a node of another kind too, so 0 alone does not prove that no line has ended.
TARVEX_API int32_t trl_MRLELineCounter(Trans* node) {
  if (node == nullptr || node->context == nullptr ||
      (node->function != mrleDecodeStage && node->savedFunction != mrleDecodeStage))
    return 0;
  return static_cast<MrleDecode*>(node->context)->counter;
}

TARVEX_API int TRL_OpenMRLEtoTBL(PipeLine* pipe, int32_t width, int32_t lines, int32_t invert) {
  if (pipe == nullptr || width < 1 || width > 65534) return -1;
  auto* c = trl::newContext<MrleDecode>();
  if (c == nullptr) return -1;
  c->width = width;
  c->lines = lines;
  c->invert = invert != 0;
  // A raw line brings two bytes more than its pixels need: 216 + 2 = 218 at width 1728.
  c->rawLength = (static_cast<uint32_t>(width) + 7) / 8 + 2;
  // Both buffers are made before the stage joins the pipe, so running out of memory leaves the
  // pipe as it was.
  if (!tarvex::allocates([&] {
        c->raw.assign(c->rawLength + 8, 0);
        c->converted.assign(static_cast<size_t>(width) + 8, 0);
      })) {
    trl::freeContext(c);
    return -1;
  }
  return trl::addStage(pipe, mrleDecodeStage, c, TRL_TBL_BUFFER, ICL_KIND_FILTER);
}
