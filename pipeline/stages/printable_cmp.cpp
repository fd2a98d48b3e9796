/* The line-difference codings in 6-pixel units: CMP, a printable text form
 * (decoder and encoder), and CIM, its byte form (decoder). Each line is its
 * difference from the line before; decoded differences are merged into the
 * previous line's transitions, changes at one column cancelling. A line that
 * does not fit its buffers is reported and ends both decoders with an error. */
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../engine/trl_stage.h"
#include "runlength_common.h"

namespace {

constexpr const char* kSource = "trlcmp";
constexpr int kRoutineCim = 2608;
constexpr int kRoutineCmp = 2609;
constexpr int kMsgOverflow = 1311;
constexpr int kUnit = 6;

/* The difference line of one coded line and its merge into the previous. */
struct DiffLine {
  int w1 = 0;
  int64_t column = 1;
  int colour = 0;
  std::vector<uint16_t> diff;
  std::vector<uint16_t> prev;  /* previous line's transitions (no terminators) */
  std::vector<uint16_t> merged;
  bool overflow = false;

  void Reset() {
    column = 1;
    colour = 0;
    diff.clear();
  }
  void Change() {
    if (column < w1) {
      if (static_cast<int>(diff.size()) >= TRL_TBL_MAX_TRANSITIONS) {
        overflow = true;
        return;
      }
      diff.push_back(static_cast<uint16_t>(column));
    }
  }
  void Unit(int pattern) {
    for (int i = 0; i < kUnit; ++i) {
      const int bit = (pattern >> i) & 1;
      if (bit != colour) {
        const int64_t keep = column;
        column += i;
        Change();
        column = keep;
        colour = bit;
      }
    }
    column += kUnit;
  }
  void Run(int64_t units, int value) {
    if (colour != value) {
      Change();
      colour = value;
    }
    column = std::min<int64_t>(column + kUnit * units, int64_t{1} << 40);
  }
  /* Ends the line: the difference stops at the current column, the rest is
   * the previous line's. Answers false when the line does not fit. */
  bool Merge() {
    if (colour == 1) Change();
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

/* ---- CMP decoding ---- */

bool IsSame(int c) { return c >= '.' && c <= '<'; }
bool IsChanged(int c) { return c >= '!' && c <= '+'; }

struct CmpDecode {
  DiffLine line;
  int pending = 0;
  bool skipping = false;
  bool ended = false;
};

int Overflow(int routine) {
  MSG_LogMsg_Named(routine, kMsgOverflow, 0, 0, kSource, __LINE__);
  return ICL_ERROR;
}

/* Forwards the merged line with terminators (count 0: none, two 0xFFFF). */
int SendLine(PipeLine* pipe, DiffLine& d, int terminators) {
  TransBuffer* out = trl::FirstOutput(pipe);
  if (out == nullptr) return ICL_ERROR;
  const size_t n = d.prev.size();
  if (n > 0) std::memcpy(out->data, d.prev.data(), n * 2);
  const uint16_t term = terminators > 0 ? static_cast<uint16_t>(d.w1) : 0xFFFF;
  for (int i = 0; i < std::max(terminators, 2); ++i) trl::SetEntry(out->data, static_cast<uint32_t>(n + i), term);
  out->length = static_cast<uint32_t>(n + terminators) * 2;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

/* One character with its pending first character resolved. Answers 1 at
 * the end of the data, a stage answer (non-zero) to stop, else 0. */
int CmpChar(PipeLine* pipe, CmpDecode* c, int ch) {
  DiffLine& d = c->line;
  if (c->pending != 0) {
    const int p = c->pending;
    if (p == 0x40 && ch >= 18 && ch <= 126) {
      c->pending = 0;
      d.Run(ch - 17, 0);
      return 0;
    }
    if (IsSame(p) && IsSame(ch)) {
      c->pending = 0;
      d.Run(15 * p + ch - 626, 0);
      return 0;
    }
    if (IsChanged(p) && IsChanged(ch)) {
      c->pending = 0;
      d.Run(11 * p + ch - 384, 1);
      return 0;
    }
    /* The first character cannot be completed: it counts alone. */
    c->pending = 0;
    if (p == 0x40)
      d.Unit(0);
    else if (IsSame(p))
      d.Run(p - 45, 0);
    else
      d.Run(p - 32, 1);
  }
  if (ch == ',' || ch == '>') {
    if (!d.Merge()) return Overflow(kRoutineCmp);
    const int r = ch == ',' ? SendLine(pipe, d, 4) : 0;
    d.Reset();
    if (ch == '>') return 1;
    return r;
  }
  if (ch == 0x40 || IsSame(ch) || IsChanged(ch)) {
    c->pending = ch;
    return 0;
  }
  if (ch >= 'A' && ch <= '~')
    d.Unit(ch & 0x3F);
  else if (ch == '=')
    d.Unit(']' & 0x3F);
  return 0;
}

/* The frame of the difference decoders: the close frees the context and is
 * forwarded, other messages but data are forwarded as they are. Once the
 * end code has come (c->ended) every data message answers ICL_FINISHED; a
 * message without bytes does nothing; otherwise read(in) answers. */
template <class T, class Read>
int DifferenceStage(PipeLine* pipe, T* c, int message, Read&& read) {
  if (message == ICL_MSG_CLOSE) return trl::Close(pipe, c);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  if (c->ended) return ICL_FINISHED;
  const TransBuffer* in = trl::FirstInput(pipe);
  if (in == nullptr || in->data == nullptr) return 0;
  return read(in);
}

int CmpDecodeStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<CmpDecode*>(context);
  return DifferenceStage(pipe, c, message, [&](const TransBuffer* in) -> int {
    for (uint32_t i = 0; i < in->length; ++i) {
      const int ch = in->data[i] & 0x7F;
      if (ch == '?') {
        c->skipping = !c->skipping;
        continue;
      }
      if (c->skipping || ch < 18 || ch == ' ') continue;
      /* After 0x40 any character from 18 to 126 completes the code: the
       * encoder writes runs of 28 units as 0x40 and '-'. */
      const bool completes = c->pending == 0x40 && ch <= 126;
      const bool listed = completes || ch == ',' || ch == '>' || ch == '=' || ch == 0x40 || IsSame(ch) || IsChanged(ch) ||
                          (ch >= 'A' && ch <= '~');
      if (!listed) continue;
      const int r = CmpChar(pipe, c, ch);
      if (r == 1) {
        c->ended = true;
        return ICL_FINISHED;
      }
      if (r != 0) return r;
    }
    return 0;
  });
}

/* ---- CIM decoding ---- */

struct CimDecode {
  DiffLine line;
  bool ended = false;
};

int CimDecodeStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<CimDecode*>(context);
  return DifferenceStage(pipe, c, message, [&](const TransBuffer* in) -> int {
    DiffLine& d = c->line;
    for (uint32_t i = 0; i < in->length; ++i) {
      const uint8_t b = in->data[i];
      if (b <= 63) {
        d.Run(b + 1, 1);
      } else if (b >= 128) {
        d.Run((b & 127) + 1, 0);
      } else if (b == 64 || b == 127) {
        if (!d.Merge()) return Overflow(kRoutineCim);
        if (b == 127) {
          c->ended = true;
          return ICL_FINISHED;
        }
        const int r = SendLine(pipe, d, 0);
        d.Reset();
        if (r != 0) return r;
      } else {
        d.Unit(b & 0x3F);
      }
    }
    return 0;
  });
}

/* ---- CMP coding ---- */

constexpr size_t kWrap = 77;

struct CmpEncode {
  int width = 0;
  int units = 0;
  std::vector<uint8_t> prev, cur;
  std::string text;     /* codes not yet wrapped into text lines */
  std::string out;
};

void SameRun(std::string& t, int64_t n) {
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

void ChangedRun(std::string& t, int64_t n) {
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

int SendText(PipeLine* pipe, CmpEncode* c) {
  return tarvex::rl::SendBytes(pipe, reinterpret_cast<uint8_t*>(c->out.data()), c->out.size());
}

int CmpEncodeStage(PipeLine* pipe, void* context, int message) {
  auto* c = static_cast<CmpEncode*>(context);
  switch (message) {
    case ICL_MSG_CLOSE:
      return trl::Close(pipe, c);
    case ICL_MSG_START: {
      const int r = ICL_SendMsg(pipe, ICL_MSG_START);
      if (r != 0) return r;
      c->out = "?\n";
      return SendText(pipe, c);
    }
    case ICL_MSG_DATA: {
      /* Paint the line into units, then keep the difference. */
      std::fill(c->cur.begin(), c->cur.end(), 0);
      TransBuffer* in = trl::FirstInput(pipe);
      const uint32_t n = in != nullptr && in->data != nullptr ? in->length / 2 : 0;
      for (uint32_t i = 0; i + 1 < n; i += 2) {
        const int a = trl::Entry(in->data, i);
        const int b = std::min<int>(trl::Entry(in->data, i + 1), c->width + 1);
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
        SameRun(t, same);
        same = 0;
        if (v == 0x3F) {
          int64_t k = 0;
          while (u < last && (c->cur[u] ^ c->prev[u]) == 0x3F) {
            ++k;
            ++u;
          }
          ChangedRun(t, k);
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
        const int r = SendText(pipe, c);
        if (r != 0) return r;
      }
      return 0;
    }
    case ICL_MSG_END: {
      c->out = "?" + c->text + "?\n?>";
      c->text.clear();
      return tarvex::rl::ForwardEnd(pipe, SendText(pipe, c));
    }
    default:
      return ICL_SendMsg(pipe, message);
  }
}

}  // namespace

TARVEX_API int TRL_OpenCMPtoTBL(PipeLine* pipe, uint16_t width) {
  if (pipe == nullptr || width < 1 || width > 65534) return -1;
  auto* c = trl::NewContext<CmpDecode>();
  if (c == nullptr) return -1;
  c->line.w1 = width + 1;
  return trl::AddStage(pipe, CmpDecodeStage, c, TRL_TBL_BUFFER, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenCIMtoTBL(PipeLine* pipe) {
  if (pipe == nullptr) return -1;
  auto* c = trl::NewContext<CimDecode>();
  if (c == nullptr) return -1;
  /* The coding knows no width: columns up to 65534. */
  c->line.w1 = 0xFFFF;
  return trl::AddStage(pipe, CimDecodeStage, c, TRL_TBL_BUFFER, ICL_KIND_FILTER);
}

TARVEX_API int TRL_OpenTBLtoCMP(PipeLine* pipe, int32_t width) {
  if (pipe == nullptr || width < 1 || width > 65534) return -1;
  auto* c = trl::NewContext<CmpEncode>();
  if (c == nullptr) return -1;
  c->width = width;
  c->units = ((width / kUnit + 1) + 1) & ~1;
  try {
    c->prev.assign(static_cast<size_t>(c->units), 0);
    c->cur.assign(static_cast<size_t>(c->units), 0);
  } catch (...) {
    trl::FreeContext(c);
    return -1;
  }
  return trl::AddStage(pipe, CmpEncodeStage, c, 0, ICL_KIND_FILTER);
}
