// Fuzz target for reading a page's component list file: the bytes are
// written to a file in a private memory-backed folder (the current folder
// while the target runs) and read as the list
// of a page (.clf files of versions 1 to 3, Auto-trol DC and GTX project
// files); the page and the layers made are freed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex22.h"
#include "input_file.h"

namespace {

// Inputs above this are not run: headers and layer entries fit.
constexpr size_t kMaxInput = 16 << 10;

void setUp() {
  static const bool done = [] {
    MSG_Login("", 0);  // no boxes, no log records for this process
    HEL_OpenHeaderLib();
    return true;
  }();
  (void)done;
}

const FuzzInputFile& input() {
  static const FuzzInputFile file("clsread", "input.clf");
  static const bool entered = file.enter();
  (void)entered;
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  setUp();
  if (!input().ok()) return 0;
  const std::string& path = input().path();
  input().write(data, size);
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
