// Run codings of TBL lines: RLC (per line a count and the first and
// one-past-last columns of each black run, 16-bit big-endian, from 0) and
// RLE9 (alternating white and black run lengths, 16-bit little-endian,
// optionally behind a record header per line). Decoders keep entries
// strictly increasing and bounded by the line width.
#include <algorithm>
#include <cstring>
#include <vector>

#include "../engine/trl_stage.h"
#include "runlength_common.h"

namespace {

using tarvex::rl::TblBuilder;

constexpr size_t kFlush = 4096;

// Gathers 16-bit values across messages.
struct ValueReader {
  bool havePending = false;
  uint8_t pending = 0;
  template <class F>
  int forEach(const uint8_t* p, const uint8_t* end, bool bigEndian, F&& f) {
    while (p < end) {
      if (!havePending) {
        pending = *p++;
        havePending = true;
        continue;
      }
      const uint8_t b = *p++;
      havePending = false;
      const uint16_t v = bigEndian ? static_cast<uint16_t>(pending << 8 | b) : static_cast<uint16_t>(b << 8 | pending);
      const int r = f(v);
      if (r != 0) return r;
    }
    return 0;
  }
};

struct RlcDecode {
  int width = 0;
  int32_t lines = 0;
  int32_t done = 0;
  ValueReader reader;
  bool inLine = false;
  uint32_t left = 0;   // values of the line still to read
  bool haveStart = false;
  int start = 0;
  TblBuilder line;
};

int rlcDecodeStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<RlcDecode*>(context);
  return tarvex::rl::decodeStage(pipe, c, message, [&](TransBuffer* in, TransBuffer* out) -> int {
    const int w1 = c->width + 1;
    auto finish = [&]() -> int {
      c->inLine = false;
      ++c->done;
      const int r = tarvex::rl::sendOutput(pipe, out, c->line.closeLine(3));
      if (r != 0) return r;
      return c->done >= c->lines ? ICL_FINISHED : 0;
    };
    return c->reader.forEach(in->data, in->data + in->length, true, [&](uint16_t v) -> int {
      if (!c->inLine) {
        c->line.reset(out->data, w1);
        c->inLine = true;
        c->left = 2u * v;
        c->haveStart = false;
        return c->left == 0 ? finish() : 0;
      }
      // A black run [start, end) from 0 is the pair of entries start + 1,
      // end + 1; a pair that does not move right is dropped.
      if (!c->haveStart) {
        c->start = v + 1;
        c->haveStart = true;
      } else {
        c->haveStart = false;
        const int end = std::min<int>(v + 1, w1);
        if (c->start < end) {
          const int before = c->line.count();
          c->line.change(c->start);
          if (c->line.count() != before) c->line.change(end);
        }
      }
      return --c->left == 0 ? finish() : 0;
    });
  });
}

struct RlcEncode {
  int width = 0;
  int32_t lines = 0;
  int32_t done = 0;
  std::vector<uint8_t> out;
  std::vector<uint16_t> line;
};

void put16Be(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back(static_cast<uint8_t>(v >> 8));
  o.push_back(static_cast<uint8_t>(v));
}
void put16Le(std::vector<uint8_t>& o, uint32_t v) {
  o.push_back(static_cast<uint8_t>(v));
  o.push_back(static_cast<uint8_t>(v >> 8));
}

int sendOwn(PipeLine* pipe, std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return 0;
  TransBuffer* out = trl::firstOutput(pipe);
  if (out == nullptr) return ICL_ERROR;
  out->data = bytes.data();
  const int r = tarvex::rl::sendOutput(pipe, out, static_cast<uint32_t>(bytes.size()));
  bytes.clear();
  return r;
}

// Transitions of the input line not above the width.
int takeEntries(PipeLine* pipe, std::vector<uint16_t>& line, int width) {
  TransBuffer* in = trl::firstInput(pipe);
  line.clear();
  if (in == nullptr || in->data == nullptr) return 0;
  for (uint32_t i = 0; i + 1 < in->length; i += 2) {
    const uint16_t e = trl::getEntry(in->data, i / 2);
    if (e > width) break;
    line.push_back(e);
  }
  return static_cast<int>(line.size());
}

// The frame of a coder that gathers coded lines in c->out: a data message
// hands the entry count of its line (in c->line) to code(k); the gathered
// bytes go on once kFlush are held, at the end of the unit, and after the
// last line when kSendLast (the stage then answers ICL_FINISHED).
template <bool kSendLast, class T, class Code>
int gatherStage(PipeLine* pipe, T* c, int message, Code&& code) {
  switch (message) {
    case ICL_MSG_CLOSE:
      return trl::closeStage(pipe, c);
    case ICL_MSG_DATA: {
      if (c->done >= c->lines) return ICL_FINISHED;
      code(takeEntries(pipe, c->line, c->width));
      ++c->done;
      if constexpr (kSendLast) {
        if (c->done >= c->lines) {
          const int r = sendOwn(pipe, c->out);
          return r != 0 ? r : ICL_FINISHED;
        }
      }
      return c->out.size() >= kFlush ? sendOwn(pipe, c->out) : 0;
    }
    case ICL_MSG_END:
      return tarvex::rl::forwardEnd(pipe, sendOwn(pipe, c->out));
    default:
      return ICL_SendMsg(pipe, message);
  }
}

int rlcEncodeStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<RlcEncode*>(context);
  return gatherStage<true>(pipe, c, message, [c](int k) {
    put16Be(c->out, static_cast<uint32_t>((k + 1) / 2));
    for (int i = 0; i < k; ++i) put16Be(c->out, c->line[i] - 1u);
    if (k & 1) put16Be(c->out, static_cast<uint32_t>(c->width));
  });
}

// ---- RLE9 ----

constexpr uint16_t kRecordMark = 0x5900;

struct Rle9Decode {
  int width = 0;
  int32_t lines = 0;
  int32_t done = 0;
  bool headers = false;
  ValueReader reader;
  int64_t column = 1;
  bool black = false;
  bool started = false;
  int recordState = 0; // 0 record expected, 1 length, 2 line number, 3 zero, 4 values
  uint32_t recordLeft = 0;
  TblBuilder line;
};

int rle9DecodeStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<Rle9Decode*>(context);
  return tarvex::rl::decodeStage(pipe, c, message, [&](TransBuffer* in, TransBuffer* out) -> int {
    const int w1 = c->width + 1;
    return c->reader.forEach(in->data, in->data + in->length, false, [&](uint16_t v) -> int {
      if (c->headers) {
        switch (c->recordState) {
          case 0:
            if (v == kRecordMark) c->recordState = 1;
            return 0;
          case 1:
            c->recordLeft = v;
            c->recordState = 2;
            return 0;
          case 2:
          case 3:
            if (c->recordLeft > 0) --c->recordLeft;
            ++c->recordState;
            if (c->recordState == 4 && c->recordLeft == 0) c->recordState = 0;
            return 0;
          default:
            if (--c->recordLeft == 0) c->recordState = 0;
            break;
        }
      }
      if (!c->started) {
        c->line.reset(out->data, w1);
        c->started = true;
        c->column = 1;
        c->black = false;
      }
      // A run moves the column; its end is a change of colour. Runs of 0
      // cancel, so a line holds no more entries than its width allows.
      c->column += v;
      const bool wasWhite = !c->black;
      c->line.change(c->column);
      c->black = !c->black;
      if (wasWhite && c->column > c->width) {
        c->started = false;
        ++c->done;
        const int r = tarvex::rl::sendOutput(pipe, out, c->line.closeLine(4));
        if (r != 0) return r;
        return c->done >= c->lines ? ICL_FINISHED : 0;
      }
      return 0;
    });
  });
}

struct Rle9Encode {
  int width = 0;
  int32_t lines = 0;
  int32_t done = 0;
  bool headers = false;
  std::vector<uint8_t> out;
  std::vector<uint16_t> line;
};

int rle9EncodeStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<Rle9Encode*>(context);
  return gatherStage<false>(pipe, c, message, [c](int k) {
    const int values = (k & 1) ? k + 2 : k + 1;
    if (c->headers) {
      put16Le(c->out, kRecordMark);
      put16Le(c->out, static_cast<uint32_t>(values + 2));
      put16Le(c->out, static_cast<uint32_t>(c->done + 1));
      put16Le(c->out, 0);
    }
    int prev = 1;
    for (int i = 0; i < k; ++i) {
      put16Le(c->out, static_cast<uint32_t>(c->line[i] - prev));
      prev = c->line[i];
    }
    put16Le(c->out, static_cast<uint32_t>(c->width + 1 - prev));
    if (k & 1) put16Le(c->out, 0);
  });
}

}  // namespace

TARVEX_API int TRL_OpenRLCtoTBL(PipeLine* pipe, uint16_t width, int32_t lines) {
  if (pipe == nullptr || width < 1 || width > 65534) return -1;
  auto* c = trl::newContext<RlcDecode>();
  if (c == nullptr) return -1;
  c->width = width;
  c->lines = lines;
  return trl::addStage(pipe, rlcDecodeStage, c, TRL_TBL_BUFFER, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenTBLtoRLC(PipeLine* pipe, int32_t width, int32_t lines) {
  if (pipe == nullptr || width < 1 || width > 65534) return -1;
  auto* c = trl::newContext<RlcEncode>();
  if (c == nullptr) return -1;
  c->width = width;
  c->lines = lines;
  return trl::addStage(pipe, rlcEncodeStage, c, 0, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenRLE9toTBL(PipeLine* pipe, uint16_t width, uint16_t lines, int32_t recordHeaders) {
  if (pipe == nullptr || width < 1 || width > 65534) return -1;
  auto* c = trl::newContext<Rle9Decode>();
  if (c == nullptr) return -1;
  c->width = width;
  c->lines = lines;
  c->headers = recordHeaders != 0;
  return trl::addStage(pipe, rle9DecodeStage, c, TRL_TBL_BUFFER, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenTBLtoRLE9(PipeLine* pipe, int32_t width, int32_t lines, int32_t recordHeaders) {
  if (pipe == nullptr || width < 1 || width > 65534) return -1;
  auto* c = trl::newContext<Rle9Encode>();
  if (c == nullptr) return -1;
  c->width = width;
  c->lines = lines;
  c->headers = recordHeaders == 1;
  return trl::addStage(pipe, rle9EncodeStage, c, 0, ICL_KIND_FILTER);
}
