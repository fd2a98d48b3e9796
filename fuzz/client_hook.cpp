// Fuzz target for the client library's dispatch of notification records:
// the bytes are a record as the main program would send it; its cookie is
// set to the callback registered for its kind (or left as it stands when
// the first byte is odd), and every callback reads the texts and data it
// is given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tarvexpi.h"

namespace {

volatile size_t g_sink = 0;

void use(const char* text) { g_sink = g_sink + (text != nullptr ? strlen(text) : 0); }
void use(const unsigned char* data, uint16_t length) {
  for (uint16_t i = 0; i < length; ++i) g_sink = g_sink + data[i];
}

int32_t onWindow(int32_t) { return 0; }
int32_t onProgram() { return 0; }
int32_t onScan(int32_t, const char* file, uint16_t, uint16_t) { return use(file), 0; }
int32_t onHotspot(int32_t, uint32_t, const char* id, uint16_t length, const unsigned char* data) {
  use(id);
  use(data, length);
  return 0;
}
int32_t onText(uint16_t, const char* text) { return use(text), 0; }
int32_t onValue(int32_t, uint16_t) { return 0; }
int32_t onPage(int32_t, uint16_t, uint32_t) { return 0; }
int32_t onMouse(int32_t, uint16_t, uint16_t, int32_t, int32_t) { return 0; }
int32_t onFile(int32_t, const char* file) { return use(file), 0; }
int32_t onMeasure(int32_t, double, double, double, uint32_t, double, double) { return 0; }
int32_t onHighlight(int32_t, uint32_t, const char* id, uint16_t, uint16_t length, const unsigned char* data) {
  use(id);
  use(data, length);
  return 0;
}
int32_t onQueryWindow(int32_t, void* answer) {
  memset(answer, 1, 4);
  return 1;
}
int32_t onQuery(void* answer) {
  memset(answer, 1, 4);
  return 1;
}
int32_t onQueryName(uint16_t, int32_t, const char* name, void* answer) {
  use(name);
  memset(answer, 'a', 256);  // the whole buffer, no terminator
  return 1;
}

TaCallback callbackOf(uint16_t kind) {
  switch (kind) {
    case 1: case 8: case 13: case 14: return reinterpret_cast<TaCallback>(onWindow);
    case 2: case 12: return reinterpret_cast<TaCallback>(onProgram);
    case 3: return reinterpret_cast<TaCallback>(onScan);
    case 4: case 6: case 20: return reinterpret_cast<TaCallback>(onHotspot);
    case 5: case 17: return reinterpret_cast<TaCallback>(onText);
    case 7: case 19: return reinterpret_cast<TaCallback>(onValue);
    case 9: case 10: return reinterpret_cast<TaCallback>(onPage);
    case 11: return reinterpret_cast<TaCallback>(onMouse);
    case 15: return reinterpret_cast<TaCallback>(onFile);
    case 16: return reinterpret_cast<TaCallback>(onMeasure);
    case 18: return reinterpret_cast<TaCallback>(onHighlight);
    case 100: return reinterpret_cast<TaCallback>(onQueryWindow);
    case 101: return reinterpret_cast<TaCallback>(onQuery);
    case 102: case 103: return reinterpret_cast<TaCallback>(onQueryName);
    default: return nullptr;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The record in a block of its own size, so that a read past it is seen.
  std::vector<unsigned char> record(data, data + size);
  if (size >= 14 && (data[0] & 1) == 0) {
    const uint16_t kind = static_cast<uint16_t>(data[0] | data[1] << 8);
    const uint32_t cookie = ta_RegisterCallback(kind, callbackOf(kind));
    for (int i = 0; i < 4; ++i) record[10 + i] = static_cast<unsigned char>(cookie >> (8 * i));
  }
  unsigned char answer[256];
  ta_DispatchRecord(record.data(), record.size(), answer);
  return 0;
}
