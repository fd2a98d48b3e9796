// The message frames of the line stages: a stage that turns each line into
// one output line, and a stage that transforms every input buffer of a unit
// into its paired output buffer. The conversion is handed in as a lambda and
// inlined, so the per-line work runs without an indirect call.
#ifndef TARVEX_LINE_STAGE_H
#define TARVEX_LINE_STAGE_H

#include <algorithm>

#include "../engine/trl_stage.h"

namespace trl {

// What a line stage does with a message other than data and close.
enum class OtherMessage {
  kForward,      // forwards it as it is
  kEmptyOutput,  // empties the first output buffer, then forwards it
};

// The frame of a stage with a context: the close frees the context and is
// forwarded; a data message hands the first input and output buffers to
// convert(in, out), which answers 0 to send the output line on, or the
// status the stage answers instead. A missing buffer answers ICL_ERROR.
template <OtherMessage kOther, class T, class Convert>
inline int lineStage(PipeLine* pipe, T* context, int message, Convert&& convert) {
  if (message == ICL_MSG_CLOSE) return closeStage(pipe, context);
  if constexpr (kOther == OtherMessage::kEmptyOutput) {
    TransBuffer* out = firstOutput(pipe);
    if (out == nullptr) return ICL_ERROR;
    if (message != ICL_MSG_DATA) {
      out->length = 0;
      return ICL_SendMsg(pipe, message);
    }
    TransBuffer* in = firstInput(pipe);
    if (in == nullptr) return ICL_ERROR;
    const int status = convert(in, out);
    return status != 0 ? status : ICL_SendMsg(pipe, ICL_MSG_DATA);
  } else {
    if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
    TransBuffer* in = firstInput(pipe);
    TransBuffer* out = firstOutput(pipe);
    if (in == nullptr || out == nullptr) return ICL_ERROR;
    const int status = convert(in, out);
    return status != 0 ? status : ICL_SendMsg(pipe, ICL_MSG_DATA);
  }
}

// The frame of a stage without a context that transforms every input buffer
// of a unit into the output buffer of the same place: transform(in, out)
// answers false when the buffer cannot be made (ICL_ERROR). The unit is sent
// on once all its buffers are done.
template <class Transform>
inline int eachBufferStage(PipeLine* pipe, int message, Transform&& transform) {
  if (message == ICL_MSG_CLOSE) {
    ICL_SendMsg(pipe, message);
    return 0;
  }
  if (message != ICL_MSG_DATA) return ICL_SendMsg(pipe, message);
  ICL_ResetInput(pipe);
  ICL_ResetOutput(pipe);
  for (TransBuffer* in = ICL_GetNextInBuf(pipe); in != nullptr; in = ICL_GetNextInBuf(pipe)) {
    TransBuffer* out = ICL_GetNextOutBuf(pipe);
    if (out == nullptr || !transform(in, out)) return ICL_ERROR;
  }
  return ICL_SendMsg(pipe, ICL_MSG_DATA);
}

// Makes a stage's own output buffer hold need bytes: a buffer too small or
// not the stage's own is replaced by one of max(need, least) bytes.
inline bool reserveOwnOutput(TransBuffer* out, uint32_t need, uint32_t least, const char* name) {
  if (out->capacity >= need && (out->owns != 0 || need == 0)) return true;
  const uint32_t size = std::max(need, least);
  auto* data = static_cast<uint8_t*>(RMM_CallocName(1, size == 0 ? 1 : size, name, __LINE__));
  if (data == nullptr) return false;
  if (out->owns != 0) RMM_Free(out->data);
  out->data = data;
  out->capacity = size;
  out->owns = 1;
  return true;
}

// Opens a stage whose context holds only the line width.
template <class T>
int openWidthStage(PipeLine* pipe, TransFunc fn, uint32_t width, uint32_t outputSize, int kind) {
  auto* c = newContext<T>();
  if (c == nullptr) return -1;
  c->width = width;
  return addStage(pipe, fn, c, outputSize, kind);
}

}  // namespace trl

#endif
