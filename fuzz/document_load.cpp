// Fuzz target for reading a tree node's own stored file: the bytes are
// written to a file in a private memory-backed folder (the current folder
// while the target runs) and read as the file
// of a set node (page list texts, raw QMF files, stored sets and the other
// tagged document forms); the tree built is freed.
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

// Inputs above this are not run: sets, lists and entries fit.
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
  static const FuzzInputFile file("docload", "input.das");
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
  void* node = nullptr;
  if (DAS_CreateAssoc(&node, "Satz", &spec, 0, 1, 2) != 0) return 0;
  DAS_LoadNodeFile(node);
  OBJ_DestroyObject(node);
  DOC_InitializeViewRegistry();
  return 0;
}
