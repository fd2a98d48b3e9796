// Fuzz target for the tagged-file reader: the bytes are put into a memory
// stream whose id and tag records are read until the first error, once
// unbuffered with whole records and once buffered with the head and the
// value read apart; the same bytes are also read as memory tags.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tarvex22.h"

namespace {

// Inputs above this are not run: records of every type and length fit.
constexpr size_t kMaxInput = 8 << 10;

void silenceMessages() {
  static const bool done = [] {
    MSG_Login("", 0);  // no boxes, no log records for this process
    return true;
  }();
  (void)done;
}

void readStream(const uint8_t* data, size_t size, bool buffered) {
  Stream* stream = nullptr;
  if (FLR_OpenMemory(data, FLR_MODE_READ, static_cast<uint32_t>(size), &stream) != 0 || !stream) {
    return;
  }
  if (buffered) FLR_Buffer(stream);
  TaggedFileType type = 0;
  TFL_ReadFileType(stream, &type);
  std::vector<uint8_t> buffer(64);
  // Every record takes at least two bytes, so this many reads reach the end.
  for (size_t i = 0; i <= size / 2 + 1; ++i) {
    uint8_t tag = 0;
    TagValueType valueType = 0;
    uint32_t length = 0;
    int result;
    if (!buffered) {
      result = TFL_ReadTag(stream, &tag, &valueType, &length, buffer.data(),
                           static_cast<uint32_t>(buffer.size()));
      if (result != 0 && result != TFL_ERR_NOROOM) break;
    } else {
      result = TFL_ReadTagType(stream, &tag, &valueType, &length);
      if (result != 0) break;
      if (valueType != TFL_NONE) {
        std::vector<uint8_t> value(static_cast<size_t>(length) + 1);
        if (TFL_ReadInfo(stream, value.data(), static_cast<uint32_t>(value.size()), length, 1) !=
            0) {
          break;
        }
      }
    }
  }
  FLR_Close(stream);
}

void readMemory(const uint8_t* data, size_t size) {
  const uint8_t* p = data;
  uint32_t left = static_cast<uint32_t>(size);
  uint8_t buffer[300];
  for (size_t i = 0; i <= size / 2 + 1; ++i) {
    uint8_t tag = 0;
    TagValueType type = 0;
    if (TFL_ReadMemTag(&p, &left, &tag, &type, buffer, sizeof buffer) != 0) break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  silenceMessages();
  readStream(data, size, false);
  readStream(data, size, true);
  readMemory(data, size);
  if (size >= TFL_ID_SIZE) {
    TaggedFileType type = 0;
    TFL_CheckFileId(data, &type);
  }
  return 0;
}
