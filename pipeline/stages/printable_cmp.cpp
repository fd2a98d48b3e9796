// The line-difference codings in 6-pixel units: CMP, a printable text form
// (decoder and encoder), and CIM, its byte form (decoder). Each line is its
// difference from the line before; decoded differences are merged into the
// previous line's transitions, changes at one column cancelling. A line that
// does not fit its buffers is reported and ends both decoders with an error.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../engine/trl_stage.h"
#include "runlength_common.h"
#include "base/tarvex_alloc.h"
#include "tarvex_messages.h"

namespace {

constexpr const char* kSource = "trlcmp";
constexpr int kRoutineCim = 2608;
constexpr int kRoutineCmp = 2609;
constexpr int kUnit = 6;

// The difference line of one coded line and its merge into the previous.
struct DiffLine {
  int w1 = 0;
  int64_t column = 1;
  int colour = 0;
  std::vector<uint16_t> diff;
  std::vector<uint16_t> prev;  // previous line's transitions (no terminators)
  std::vector<uint16_t> merged;
  bool overflow = false;

  void reset() {
    column = 1;
    colour = 0;
    diff.clear();
  }
  void change() {
    if (column < w1) {
      if (static_cast<int>(diff.size()) >= TRL_TBL_MAX_TRANSITIONS) {
        overflow = true;
        return;
      }
      diff.push_back(static_cast<uint16_t>(column));
    }
  }
  void unit(int pattern) {
    for (int i = 0; i < kUnit; ++i) {
      const int bit = (pattern >> i) & 1;
      if (bit != colour) {
        const int64_t keep = column;
        column += i;
        change();
        column = keep;
        colour = bit;
      }
    }
    column += kUnit;
  }
  void run(int64_t units, int value) {
    if (colour != value) {
      change();
      colour = value;
    }
    column = std::min<int64_t>(column + kUnit * units, int64_t{1} << 40);
  }
  // Ends the line: the difference stops at the current column, the rest is
  // the previous line's. Answers false when the line does not fit.
  bool merge() {
    if (colour == 1) change();
    merged.clear();
    size_t i = 0, j = 0;
    while (i < prev.size() || j < diff.size()) {
      uint16_t v;
      if (j >= diff.size() || (i < prev.size() && prev[i] < diff[j])) {
        v = prev[i++];
      } else if (i >= prev.size() || diff[j] < prev[i]) {
        v = diff[j++];
      } else {
        ++i;
        ++j;
        continue;
      }
      merged.push_back(v);
    }
    if (overflow || static_cast<int>(merged.size()) > TRL_TBL_MAX_TRANSITIONS) return false;
    prev.swap(merged);
    return true;
  }
};

// ---- CMP decoding ----

bool isSame(int c) { return c >= '.' && c <= '<'; }
bool isChanged(int c) { return c >= '!' && c <= '+'; }

struct CmpDecode {
  DiffLine line;
  int pending = 0;
  bool skipping = false;
  bool ended = false;
};

int reportOverflow(int routine) {
  MSG_LogMsg_Named(routine, MSG_OUTPUT_OVERFLOW, 0, 0, kSource, __LINE__);
  return ICL_ERROR;
}

// Forwards the merged line with terminators (count 0: none, two 0xFFFF).
int sendLine(PipeLine* pipe, DiffLine& d, int terminators) {
  TransBuffer* out = trl::firstOutput(pipe);
  if (out == nullptr) return ICL_ERROR;
  const size_t n = d.prev.size();
  if (n > 0) std::memcpy(out->data, d.prev.data(), n * 2);
  const uint16_t term = terminators > 0 ? static_cast<uint16_t>(d.w1) : 0xFFFF;
  for (int i = 0; i < std::max(terminators, 2); ++i) trl::setEntry(out->data, static_cast<uint32_t>(n + i), term);
  out->length = static_cast<uint32_t>(n + terminators) * 2;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

// One character with its pending first character resolved. Answers 1 at
// the end of the data, a stage answer (non-zero) to stop, else 0.
int cmpChar(PipeLine* pipe, CmpDecode* c, int ch) {
  DiffLine& d = c->line;
  if (c->pending != 0) {
    const int p = c->pending;
    if (p == 0x40 && ch >= 18 && ch <= 126) {
      c->pending = 0;
      d.run(ch - 17, 0);
      return 0;
    }
    if (isSame(p) && isSame(ch)) {
      c->pending = 0;
      d.run(15 * p + ch - 626, 0);
      return 0;
    }
    if (isChanged(p) && isChanged(ch)) {
      c->pending = 0;
      d.run(11 * p + ch - 384, 1);
      return 0;
    }
    // The first character cannot be completed: it counts alone.
    c->pending = 0;
    if (p == 0x40)
      d.unit(0);
    else if (isSame(p))
      d.run(p - 45, 0);
    else
      d.run(p - 32, 1);
  }
  if (ch == ',' || ch == '>') {
    if (!d.merge()) return reportOverflow(kRoutineCmp);
    const int r = ch == ',' ? sendLine(pipe, d, 4) : 0;
    d.reset();
    if (ch == '>') return 1;
    return r;
  }
  if (ch == 0x40 || isSame(ch) || isChanged(ch)) {
    c->pending = ch;
    return 0;
  }
  if (ch >= 'A' && ch <= '~')
    d.unit(ch & 0x3F);
  else if (ch == '=')
    d.unit(']' & 0x3F);
  return 0;
}

// The frame of the difference decoders: the close frees the context and is
// forwarded, other messages but data are forwarded as they are. Once the
// end code has come (c->ended) every data message answers ICL_FINISHED; a
// message without bytes does nothing; otherwise read(in) answers.
template <class T, class Read>
int differenceStage(PipeLine* pipe, T* c, int message, Read&& read) {
  if (message == ICL_MSG_CLOSE) return trl::closeStage(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  if (c->ended) return ICL_FINISHED;
  const TransBuffer* in = trl::firstInput(pipe);
  if (in == nullptr || in->data == nullptr) return 0;
  return read(in);
}

int cmpDecodeStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<CmpDecode*>(context);
  return differenceStage(pipe, c, message, [&](const TransBuffer* in) -> int {
    for (uint32_t i = 0; i < in->length; ++i) {
      const int ch = in->data[i] & 0x7F;
      if (ch == '?') {
        c->skipping = !c->skipping;
        continue;
      }
      if (c->skipping || ch < 18 || ch == ' ') continue;
      // After 0x40 any character from 18 to 126 completes the code: the
      // encoder writes runs of 28 units as 0x40 and '-'.
      const bool completes = c->pending == 0x40 && ch <= 126;
      const bool listed = completes || ch == ',' || ch == '>' || ch == '=' || ch == 0x40 || isSame(ch) || isChanged(ch) ||
                          (ch >= 'A' && ch <= '~');
      if (!listed) continue;
      const int r = cmpChar(pipe, c, ch);
      if (r == 1) {
        c->ended = true;
        return ICL_FINISHED;
      }
      if (r != 0) return r;
    }
    return 0;
  });
}

// ---- CIM decoding ----

struct CimDecode {
  DiffLine line;
  bool ended = false;
};

int cimDecodeStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<CimDecode*>(context);
  return differenceStage(pipe, c, message, [&](const TransBuffer* in) -> int {
    DiffLine& d = c->line;
    for (uint32_t i = 0; i < in->length; ++i) {
      const uint8_t b = in->data[i];
      if (b <= 63) {
        d.run(b + 1, 1);
      } else if (b >= 128) {
        d.run((b & 127) + 1, 0);
      } else if (b == 64 || b == 127) {
        if (!d.merge()) return reportOverflow(kRoutineCim);
        if (b == 127) {
          c->ended = true;
          return ICL_FINISHED;
        }
        const int r = sendLine(pipe, d, 0);
        d.reset();
        if (r != 0) return r;
      } else {
        d.unit(b & 0x3F);
      }
    }
    return 0;
  });
}

// ---- CMP coding ----

constexpr size_t kWrap = 77;

struct CmpEncode {
  int width = 0;
  int units = 0;
  std::vector<uint8_t> prev, cur;
  std::string text;     // codes not yet wrapped into text lines
  std::string out;
};

void sameRun(std::string& t, int64_t n) {
  while (n > 104) {
    t += '\x40';
    t += 'z';
    n -= 105;
  }
  if (n <= 0) return;
  if (n <= 15) {
    t += static_cast<char>(n + 45);
  } else if (n == 46) {
    t += "\x40>.";
  } else if (n >= 73 && n <= 77) {
    t += "\x40Z";
    if (n > 73) t += static_cast<char>(n - 73 + 45);
  } else {
    t += '\x40';
    t += static_cast<char>(n + 17);
  }
}

void changedRun(std::string& t, int64_t n) {
  while (n > 132) {
    t += "++";
    n -= 132;
  }
  if (n <= 0) return;
  if (n <= 11) {
    t += static_cast<char>(n + 32);
  } else {
    t += static_cast<char>((n - 1) / 11 + 32);
    t += static_cast<char>((n - 1) % 11 + 33);
  }
}

int sendText(PipeLine* pipe, CmpEncode* c) {
  return tarvex::rl::sendBytes(pipe, reinterpret_cast<uint8_t*>(c->out.data()), c->out.size());
}

int cmpEncodeStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<CmpEncode*>(context);
  switch (message) {
    case ICL_MSG_CLOSE:
      return trl::closeStage(pipe, c);
    case ICL_MSG_START: {
      const int r = ICL_SendMsg(pipe, ICL_MSG_START);
      if (r != 0) return r;
      c->out = "?\n";
      return sendText(pipe, c);
    }
    case ICL_MSG_DATA: {
      // Paint the line into units, then keep the difference.
      std::fill(c->cur.begin(), c->cur.end(), 0);
      TransBuffer* in = trl::firstInput(pipe);
      const uint32_t n = in != nullptr && in->data != nullptr ? in->length / 2 : 0;
      for (uint32_t i = 0; i + 1 < n; i += 2) {
        const int a = trl::getEntry(in->data, i);
        const int b = std::min<int>(trl::getEntry(in->data, i + 1), c->width + 1);
        if (a > c->width) break;
        for (int x = a; x < b; ++x) c->cur[(x - 1) / kUnit] |= static_cast<uint8_t>(1 << ((x - 1) % kUnit));
      }
      int last = c->units;
      while (last > 0 && c->cur[last - 1] == c->prev[last - 1]) --last;
      std::string& t = c->text;
      int64_t same = 0;
      for (int u = 0; u < last;) {
        const int v = c->cur[u] ^ c->prev[u];
        if (v == 0) {
          ++same;
          ++u;
          continue;
        }
        sameRun(t, same);
        same = 0;
        if (v == 0x3F) {
          int64_t k = 0;
          while (u < last && (c->cur[u] ^ c->prev[u]) == 0x3F) {
            ++k;
            ++u;
          }
          changedRun(t, k);
          continue;
        }
        const char ch = static_cast<char>(v | 0x40);
        if (ch == ']')
          t += '=';
        else if (ch == '^')
          t += " ^";
        else
          t += ch;
        ++u;
      }
      t += ',';
      c->prev.swap(c->cur);
      while (t.size() >= kWrap) {
        c->out = "?" + t.substr(0, kWrap) + "?\n";
        t.erase(0, kWrap);
        const int r = sendText(pipe, c);
        if (r != 0) return r;
      }
      return 0;
    }
    case ICL_MSG_END: {
      c->out = "?" + c->text + "?\n?>";
      c->text.clear();
      return tarvex::rl::forwardEnd(pipe, sendText(pipe, c));
    }
    default:
      return ICL_SendMsg(pipe, message);
  }
}

}  // namespace

TARVEX_API int TRL_OpenCMPtoTBL(PipeLine* pipe, uint16_t width) {
  if (pipe == nullptr || width < 1 || width > 65534) return -1;
  auto* c = trl::newContext<CmpDecode>();
  if (c == nullptr) return -1;
  c->line.w1 = width + 1;
  return trl::addStage(pipe, cmpDecodeStage, c, TRL_TBL_BUFFER, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenCIMtoTBL(PipeLine* pipe) {
  if (pipe == nullptr) return -1;
  auto* c = trl::newContext<CimDecode>();
  if (c == nullptr) return -1;
  // The coding knows no width: columns up to 65534.
  c->line.w1 = 0xFFFF;
  return trl::addStage(pipe, cimDecodeStage, c, TRL_TBL_BUFFER, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenTBLtoCMP(PipeLine* pipe, int32_t width) {
  if (pipe == nullptr || width < 1 || width > 65534) return -1;
  auto* c = trl::newContext<CmpEncode>();
  if (c == nullptr) return -1;
  c->width = width;
  c->units = ((width / kUnit + 1) + 1) & ~1;
  if (!tarvex::allocates([&] {
        c->prev.assign(static_cast<size_t>(c->units), 0);
        c->cur.assign(static_cast<size_t>(c->units), 0);
      })) {
    trl::freeContext(c);
    return -1;
  }
  return trl::addStage(pipe, cmpEncodeStage, c, 0, ICL_KIND_FILTER);
}
