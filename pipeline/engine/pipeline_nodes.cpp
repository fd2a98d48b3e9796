// Stage nodes of the pipeline engine: adding a node after the current one,
// passing a message from the running node to its children, the buffer
// cursors with which stages read their input and fill their output, and the
// pipeline mode.
#include <cstring>

#include "engine_internal.h"
#include "tarvex_messages.h"

namespace {

constexpr int kMaxChildren = 3;
// Bit of Trans::reserved: the node has had its close message.
constexpr int32_t kClosedFlag = 1;

void setModeTree(Trans* node, uint32_t mode) {
  if (node == nullptr) return;
  node->mode = mode;
  for (int i = 0; i < node->childCount; ++i) setModeTree(node->children[i], mode);
}

// The close message reaches every child exactly once, whatever the answers:
// an early return would leave the contexts of later siblings unfreed, and an
// end message after a close would reach a freed context.
int sendClose(PipeLine* pipe, Trans* sender) {
  bool called = false;
  for (int i = 0; i < sender->childCount; ++i) {
    Trans* child = sender->children[i];
    pipe->current = child;
    if (child->function == nullptr || (child->reserved & kClosedFlag) != 0) continue;
    child->reserved |= kClosedFlag;
    child->input = sender->output;
    called = true;
    child->function(pipe, child->context, ICL_MSG_CLOSE);
  }
  pipe->current = sender;
  return called ? 0 : ICL_FINISHED;
}

}  // namespace

TARVEX_API int ICL_AddTransToPipe(PipeLine* pipe, TransFunc fn, void* context, uint32_t outputSize,
                                  int kind) {
  if (pipe == nullptr) return -1;
  TransBuffer* buffer = icl::newBuffer(outputSize);
  if (buffer == nullptr) {
    icl::writeLog(icl::kRoutineAdd, MSG_PIPE_NO_MEMORY, 0, "pipeline_nodes", __LINE__);
    return -1;
  }
  auto* node = static_cast<Trans*>(RMM_CallocName(1, sizeof(Trans), "pipeline_nodes", __LINE__));
  if (node == nullptr) {
    icl::freeChain(buffer);
    icl::writeLog(icl::kRoutineAdd, MSG_PIPE_NO_MEMORY, 0, "pipeline_nodes", __LINE__);
    return -1;
  }
  Trans* parent = pipe->current;
  if (parent != nullptr) {
    if (parent->childCount >= kMaxChildren) {
      icl::writeLog(icl::kRoutineAdd, MSG_PIPE_TOO_MANY_CHILDREN, 0, "pipeline_nodes", __LINE__);
      icl::freeChain(buffer);
      RMM_Free(node);
      return -1;
    }
    parent->children[parent->childCount++] = node;
  } else {
    pipe->root = node;
  }
  node->function = fn;
  node->savedFunction = fn;
  node->context = context;
  node->output = buffer;
  node->kind = kind;
  node->outputSize = outputSize;
  node->mode = pipe->mode;
  pipe->current = node;
  return 0;
}

namespace {

// What a child answered to a message: 0 to go on with the next child, or
// the answer the sender gets. A child that finished, or failed in a
// tolerant pipe, has its end and is detached.
int childAnswered(PipeLine* pipe, Trans* child, int message, int result) {
  if (result == 0) return 0;
  if (result == ICL_ERROR && (child->mode & ICL_MODE_TOLERANT) == 0) return ICL_ERROR;
  if (result == ICL_ERROR || result == ICL_FINISHED) {
    // A child that failed on its end message has had its end: it gets no
    // second one (a node sees message 3 at most once).
    if (message != ICL_MSG_END) {
      pipe->current = child;
      child->function(pipe, child->context, ICL_MSG_END);
    }
    child->function = nullptr;
    return 0;
  }
  return result;
}

}  // namespace

TARVEX_API int ICL_SendMsg(PipeLine* pipe, int message) {
  if (pipe == nullptr || pipe->current == nullptr) return ICL_ERROR;
  Trans* sender = pipe->current;
  if (message == ICL_MSG_CLOSE) return sendClose(pipe, sender);
  bool called = false;
  for (int i = 0; i < sender->childCount; ++i) {
    Trans* child = sender->children[i];
    pipe->current = child;
    if (child->function == nullptr) continue;
    child->input = sender->output;
    called = true;
    const int result = childAnswered(pipe, child, message, child->function(pipe, child->context, message));
    if (result != 0) return result;
  }
  pipe->current = sender;
  return called ? 0 : ICL_FINISHED;
}

namespace icl {

int sendOnBehalf(PipeLine* pipe, Trans* child, int message) {
  Trans* sender = pipe->current;
  child->input = sender->output;
  pipe->current = child;
  const int result = childAnswered(pipe, child, message, ICL_SendMsg(pipe, message));
  if (result != 0) return result;
  pipe->current = sender;
  return 0;
}

}  // namespace icl

TARVEX_API Trans* ICL_GetCurTrans(PipeLine* pipe) { return pipe != nullptr ? pipe->current : nullptr; }

TARVEX_API PipeLine* ICL_SetCurTrans(PipeLine* pipe, Trans* node) {
  if (pipe != nullptr) pipe->current = node;
  return pipe;
}

TARVEX_API void ICL_SetMode(PipeLine* pipe, uint32_t mode) {
  if (pipe == nullptr) return;
  pipe->mode = mode;
  setModeTree(pipe->root, mode);
}

TARVEX_API void ICL_ResetInput(PipeLine* pipe) {
  if (pipe != nullptr && pipe->current != nullptr) pipe->current->inputCursor = nullptr;
}

TARVEX_API void ICL_ResetOutput(PipeLine* pipe) {
  if (pipe != nullptr && pipe->current != nullptr) pipe->current->outputCursor = nullptr;
}

TARVEX_API TransBuffer* ICL_GetNextInBuf(PipeLine* pipe) {
  if (pipe == nullptr || pipe->current == nullptr) return nullptr;
  Trans* node = pipe->current;
  node->inputCursor = node->inputCursor == nullptr ? node->input : node->inputCursor->next;
  return node->inputCursor;
}

TARVEX_API TransBuffer* ICL_GetNextOutBuf(PipeLine* pipe) {
  if (pipe == nullptr || pipe->current == nullptr) return nullptr;
  Trans* node = pipe->current;
  if (node->outputCursor == nullptr) {
    node->outputCursor = node->output;
    return node->outputCursor;
  }
  if (node->outputCursor->next == nullptr) {
    TransBuffer* added = icl::newBuffer(node->outputSize);
    if (added == nullptr) {
      icl::writeLog(icl::kRoutineBuffer, MSG_PIPE_NO_MEMORY, 0, "pipeline_nodes", __LINE__);
      return nullptr;
    }
    node->outputCursor->next = added;
  }
  node->outputCursor = node->outputCursor->next;
  return node->outputCursor;
}

TARVEX_API int icl_PassInput(PipeLine* pipe) {
  ICL_ResetInput(pipe);
  ICL_ResetOutput(pipe);
  for (TransBuffer* in = ICL_GetNextInBuf(pipe); in != nullptr; in = ICL_GetNextInBuf(pipe)) {
    TransBuffer* out = ICL_GetNextOutBuf(pipe);
    if (out == nullptr || out->owns != 0) return -1;
    out->length = in->length;
    out->data = in->data;
    out->capacity = in->capacity;
  }
  return 0;
}
