/* The list of registered library entries: each library's own entry
 * (libentry/) adds its record when the loader attaches the library and takes
 * it back when the library unloads. The list is a fixed table that needs no
 * construction, so an entry that runs before this library's own load-time
 * code still finds it ready. */
#include <cstring>
#include <mutex>

#include "tarvex22.h"

namespace {

constexpr int kMaxLibraries = 64;

struct Libraries {
  std::mutex lock;
  const QelLibraryEntry* entries[kMaxLibraries] = {};
  int count = 0;
};

// Constant-initialised: ready before any constructor of any library runs.
constinit Libraries g_libraries;

}  // namespace

extern "C" {

// Registers a record; answers 0, or -1 for a null or nameless record or a
// full table. A record registered twice is kept once.
TARVEX_API int qel_RegisterLibrary(const QelLibraryEntry* library) {
  if (!library || !library->name) return -1;
  std::lock_guard<std::mutex> guard(g_libraries.lock);
  for (int i = 0; i < g_libraries.count; ++i)
    if (g_libraries.entries[i] == library) return 0;
  if (g_libraries.count >= kMaxLibraries) return -1;
  g_libraries.entries[g_libraries.count++] = library;
  return 0;
}

TARVEX_API void qel_UnregisterLibrary(const QelLibraryEntry* library) {
  std::lock_guard<std::mutex> guard(g_libraries.lock);
  for (int i = 0; i < g_libraries.count; ++i) {
    if (g_libraries.entries[i] != library) continue;
    for (int j = i + 1; j < g_libraries.count; ++j) g_libraries.entries[j - 1] = g_libraries.entries[j];
    g_libraries.entries[--g_libraries.count] = nullptr;
    return;
  }
}

TARVEX_API int qel_LibraryCount(void) {
  std::lock_guard<std::mutex> guard(g_libraries.lock);
  return g_libraries.count;
}

TARVEX_API const QelLibraryEntry* qel_LibraryAt(int index) {
  std::lock_guard<std::mutex> guard(g_libraries.lock);
  return index >= 0 && index < g_libraries.count ? g_libraries.entries[index] : nullptr;
}

TARVEX_API const QelLibraryEntry* qel_FindLibrary(const char* name) {
  if (!name) return nullptr;
  std::lock_guard<std::mutex> guard(g_libraries.lock);
  for (int i = 0; i < g_libraries.count; ++i)
    if (std::strcmp(g_libraries.entries[i]->name, name) == 0) return g_libraries.entries[i];
  return nullptr;
}

}  // extern "C"
