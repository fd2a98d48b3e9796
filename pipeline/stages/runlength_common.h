// Shared pieces of the run-length and printable codec stages: row lengths
// by depth, the forwarding of a finished line or of bytes the stage owns,
// the message frame of the
// decoding stages, and the building of TBL
// lines from runs with entries kept strictly increasing and bounded.
#ifndef TARVEX_RUNLENGTH_COMMON_H
#define TARVEX_RUNLENGTH_COMMON_H

#include <cstdint>
#include <cstring>

#include "../engine/trl_stage.h"
#include "tarvex17.h"

namespace tarvex::rl {

// Bytes of a row of width pixels at depth bits (24: three bytes a pixel);
// -1 for a depth the run-length codecs do not know.
inline int64_t rowBytesOf(int64_t width, int32_t depth) {
  switch (depth) {
    case 1:
    case 2:
    case 4:
    case 8:
      return (width + 7 / depth) * depth / 8;
    case 24:
      return width * 3;
    default:
      return -1;
  }
}

// Output size of the stages that decode to packed lines: the stages' usual
// line buffer, which holds a packed line of the widest 16-bit width (8192
// bytes) with room to spare.
constexpr uint32_t kPackedLineBuffer = TRL_TBL_BUFFER;
static_assert(kPackedLineBuffer >= 8192 + 16);

// Forwards `bytes` of the stage's first output buffer.
inline int sendOutput(PipeLine* pipe, TransBuffer* out, uint32_t bytes) {
  out->length = bytes;
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

// Points the stage's first output at bytes it owns and forwards them;
// ICL_ERROR when there is no output buffer.
inline int sendBytes(PipeLine* pipe, uint8_t* data, size_t n) {
  TransBuffer* out = trl::firstOutput(pipe);
  if (out == nullptr) return ICL_ERROR;
  out->data = data;
  return sendOutput(pipe, out, static_cast<uint32_t>(n));
}

// The end of a unit after the stage's last bytes went out with `sent`: a
// failure other than ICL_FINISHED is answered, else the end is forwarded.
inline int forwardEnd(PipeLine* pipe, int sent) {
  if (sent != 0 && sent != ICL_FINISHED) return sent;
  return ICL_SendMsg(pipe, ICL_MSG_END);
}

// The frame of a decoding stage fed coded bytes: the close frees the
// context and is forwarded, other messages but data are forwarded as they
// are. A data message without input bytes does nothing; one without an
// output buffer answers ICL_ERROR; otherwise decode(in, out) is inlined and
// answers the stage's status.
template <class T, class Decode>
inline int decodeStage(PipeLine* pipe, T* context, int message, Decode&& decode) {
  if (message == ICL_MSG_CLOSE) return trl::closeStage(pipe, context);
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  TransBuffer* in = trl::firstInput(pipe);
  if (in == nullptr || in->data == nullptr) return 0;
  TransBuffer* out = trl::firstOutput(pipe);
  if (out == nullptr) return ICL_ERROR;
  return decode(in, out);
}

// A TBL line under construction in a buffer of TRL_TBL_ENTRIES entries:
// changes are kept strictly increasing (two changes at one column cancel)
// and at most TRL_TBL_MAX_TRANSITIONS, so no input can write past the
// buffer.
class TblBuilder {
 public:
  void reset(uint8_t* buffer, int w1) {
    buf_ = buffer;
    w1_ = w1;
    n_ = 0;
    last_ = 0;
  }
  // A colour change at column x (from 1); changes at or past w+1 are
  // dropped, so the colour they would start does not show.
  void change(int64_t x) {
    if (x >= w1_ || x < 1) return;
    if (n_ > 0 && x == last_) {
      --n_;
      last_ = n_ > 0 ? get(n_ - 1) : 0;
      return;
    }
    if (x < last_ || n_ >= TRL_TBL_MAX_TRANSITIONS) return;
    set(n_++, static_cast<uint16_t>(x));
    last_ = static_cast<int>(x);
  }
  int count() const { return n_; }
  bool isBlack() const { return (n_ & 1) != 0; }
  // Drops the last entry (a change that the coding takes back).
  void dropLast() {
    if (n_ > 0) --n_;
    last_ = n_ > 0 ? get(n_ - 1) : 0;
  }
  // Closes the line with `terminators` entries w+1; answers its length in
  // bytes.
  uint32_t closeLine(int terminators) {
    for (int i = 0; i < terminators; ++i) set(n_ + i, static_cast<uint16_t>(w1_));
    return static_cast<uint32_t>(n_ + terminators) * 2;
  }

 private:
  uint16_t get(int i) const {
    uint16_t v;
    std::memcpy(&v, buf_ + 2 * i, 2);
    return v;
  }
  void set(int i, uint16_t v) { std::memcpy(buf_ + 2 * i, &v, 2); }

  uint8_t* buf_ = nullptr;
  int w1_ = 1;
  int n_ = 0;
  int last_ = 0;
};

// Former names of two helpers above, still called by the CCITT stages; they
// go once those stages call the names above.
inline int SendBytes(PipeLine* pipe, uint8_t* data, size_t n) { return sendBytes(pipe, data, n); }
inline int ForwardEnd(PipeLine* pipe, int sent) { return forwardEnd(pipe, sent); }

}  // namespace tarvex::rl

#endif
