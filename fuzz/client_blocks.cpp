// Fuzz target for the server's side of client requests: the first byte
// picks a handler that needs no document (data objects, subscriptions,
// answers, menu intercepts), the rest is the request block from byte 2 on
// (its size word is the bytes held). A data object made from the input
// stands ready for the calls that name one, and an event is delivered to
// whatever the block subscribed.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tarvex01.h"
#include "tarvex14.h"
#include "tarvex22.h"

namespace {

constexpr const char* kHandlers[] = {"GetAPIDataSize",      "GetAPIData",        "DestroyAPIData",
                                     "RegisterAdvise",      "UnregisterAdvise",  "SetAdviseResult",
                                     "InterceptMenuAction", "ApproveMenuAction", "Startup",
                                     "Shutdown",            "NoSuchHandler"};
constexpr size_t kHandlerCount = sizeof kHandlers / sizeof kHandlers[0];

void setUp() {
  static const bool done = [] {
    MSG_Login("", 0);  // no boxes, no log records for this process
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  setUp();
  if (size < 2 || size > 4096) return 0;
  const char* name = kHandlers[data[0] % kHandlerCount];
  void* object = api_CreateDataObject(10, 0, static_cast<uint16_t>(size), data);
  const uint32_t id = object != nullptr ? OBJ_GetObjectID(object) : 0;
  std::vector<unsigned char> block(data + 1, data + size);
  if (block.size() < 2) block.resize(2);
  block[0] = static_cast<unsigned char>(block.size());
  block[1] = static_cast<unsigned char>(block.size() >> 8);
  // Bit 0 of the second byte: the block names the data object made above.
  if ((data[1] & 1) != 0 && block.size() >= 49)
    for (int i = 0; i < 4; ++i) block[45 + i] = static_cast<unsigned char>(id >> (8 * i));
  ApiPlainHandler handler = api_FindPlainHandler(name);
  if (handler != nullptr) handler(block.data(), 0);
  API_NotifyCloseAll();
  API_NotifyRequired(2514);
  API_MenuNotifyRequired(1040);
  if (id != 0) api_DestroyDataObject(id);
  api_ResetState();
  return 0;
}
