// Data buffers of the pipeline engine: the chain of TransBuffers that each
// stage node owns for its output. Buffers are made once and reused for every
// unit; a chain only grows.
#include "engine_internal.h"

namespace icl {

TransBuffer* newBuffer(uint32_t capacity) {
  auto* buffer = static_cast<TransBuffer*>(RMM_CallocName(1, sizeof(TransBuffer), "pipeline_buffers", __LINE__));
  if (buffer == nullptr) return nullptr;
  buffer->capacity = capacity;
  if (capacity != 0) {
    buffer->data = static_cast<uint8_t*>(RMM_CallocName(1, capacity, "pipeline_buffers", __LINE__));
    if (buffer->data == nullptr) {
      RMM_Free(buffer);
      return nullptr;
    }
    buffer->owns = 1;
  }
  return buffer;
}

void freeChain(TransBuffer* head) {
  // Iterative: chains may hold many planes or tiles; no recursion on length.
  while (head != nullptr) {
    TransBuffer* next = head->next;
    if (head->owns != 0) RMM_Free(head->data);
    RMM_Free(head);
    head = next;
  }
}

}  // namespace icl
