// Fuzz target for reading a page's component list file: the bytes are
// written to a file in a private memory-backed folder and read as the list
// of a page (.clf files of versions 1 to 3, Auto-trol DC and GTX project
// files); the page and the layers made are freed.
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

// Inputs above this are not run: headers and layer entries fit.
constexpr size_t kMaxInput = 16 << 10;

std::string g_dir;

void setUp() {
  static const bool done = [] {
    MSG_Login("", 0);  // no boxes, no log records for this process
    HEL_OpenHeaderLib();
    const char* base = std::getenv("TMPDIR");
    std::vector<std::string> places;
    if (base != nullptr && base[0] == '/') places.emplace_back(base);
    places.emplace_back("/dev/shm");
    places.emplace_back("/tmp");
    for (const std::string& place : places) {
      std::string tmpl = place + "/clsread-XXXXXX";
      if (access(place.c_str(), W_OK) == 0 && mkdtemp(tmpl.data()) != nullptr) {
        g_dir = tmpl;
        break;
      }
    }
    if (!g_dir.empty())
      std::atexit([] {
        std::remove((g_dir + "/input.clf").c_str());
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
  const std::string path = g_dir + "/input.clf";
  std::remove(path.c_str());
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  FileSpec spec{};
  FLR_SplitPath(path.c_str(), spec.directory, spec.name);
  void* page = nullptr;
  if (DAS_CreateAssoc(&page, "Seite", &spec, 0, 11, 2) != 0) return 0;
  FileRecord* record = doc_FileRecordOf(page);
  if (record != nullptr) CLS_ReadCompListFile(record, page);
  OBJ_DestroyObject(page);
  DOC_InitializeViewRegistry();
  return 0;
}
