// A resolver library for the access tests. Each entry point is exported
// under the name the platform gives an ordinal ("ordinal_<n>"); a missing
// ordinal tests the missing entry point. The call counter starts at 0 with
// every load, so a path that ends in "_1" shows a fresh load.
#include <cstdint>
#include <cstdio>
#include <cstring>

#define RESOLVER_ENTRY extern "C" __attribute__((visibility("default"))) int32_t

namespace {
int calls = 0;
constexpr size_t kPathSize = 516;
}  // namespace

// A good answer: "/resolved/<id>-<extra>-<object given>/<name>_<calls>.tif".
RESOLVER_ENTRY ordinal_1(uint32_t id, const char* name, char* out, void* object, intptr_t extra) {
  ++calls;
  std::snprintf(out, kPathSize, "/resolved/%u-%ld-%d/%s_%d.tif", id, static_cast<long>(extra),
                object != nullptr ? 1 : 0, name, calls);
  return 0;
}

// The resolver's own failure, with something in the buffer.
RESOLVER_ENTRY ordinal_2(uint32_t, const char*, char* out, void*, intptr_t) {
  std::snprintf(out, kPathSize, "/not/taken.tif");
  return 7;
}

// A path that is not ended inside the buffer.
RESOLVER_ENTRY ordinal_3(uint32_t, const char*, char* out, void*, intptr_t) {
  std::memset(out, 'a', kPathSize);
  return 0;
}

// A file name longer than a record's file name field.
RESOLVER_ENTRY ordinal_4(uint32_t, const char*, char* out, void*, intptr_t) {
  std::memset(out, 0, kPathSize);
  std::memcpy(out, "/d/", 3);
  std::memset(out + 3, 'n', 300);
  return 0;
}

// A directory longer than a record's directory field.
RESOLVER_ENTRY ordinal_5(uint32_t, const char*, char* out, void*, intptr_t) {
  std::memset(out, 0, kPathSize);
  out[0] = '/';
  std::memset(out + 1, 'd', 300);
  std::memcpy(out + 301, "/x.tif", 6);
  return 0;
}
