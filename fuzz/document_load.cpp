// Fuzz target for reading a tree node's own stored file: the bytes are
// written to a file in a private memory-backed folder and read as the file
// of a set node (page list texts, raw QMF files, stored sets and the other
// tagged document forms); the tree built is freed.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex22.h"

namespace {

// Inputs above this are not run: sets, lists and entries fit.
constexpr size_t kMaxInput = 16 << 10;

std::string g_dir;

void setUp() {
  static const bool done = [] {
    MSG_Login("", 0);  // no boxes, no log records for this process
    HEL_OpenHeaderLib();
    // /dev/shm keeps the file off the disk, unless TMPDIR names another place.
    const char* base = std::getenv("TMPDIR");
    std::vector<std::string> places;
    if (base != nullptr && base[0] == '/') places.emplace_back(base);
    places.emplace_back("/dev/shm");
    places.emplace_back("/tmp");
    for (const std::string& place : places) {
      std::string tmpl = place + "/docload-XXXXXX";
      if (access(place.c_str(), W_OK) == 0 && mkdtemp(tmpl.data()) != nullptr) {
        g_dir = tmpl;
        break;
      }
    }
    if (!g_dir.empty())
      std::atexit([] {
        std::remove((g_dir + "/input.das").c_str());
        rmdir(g_dir.c_str());
      });
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  setUp();
  if (g_dir.empty()) return 0;
  const std::string path = g_dir + "/input.das";
  std::remove(path.c_str());
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  FileSpec spec{};
  FLR_SplitPath(path.c_str(), spec.directory, spec.name);
  void* node = nullptr;
  if (DAS_CreateAssoc(&node, "Satz", &spec, 0, 1, 2) != 0) return 0;
  DAS_LoadNodeFile(node);
  OBJ_DestroyObject(node);
  DOC_InitializeViewRegistry();
  return 0;
}
