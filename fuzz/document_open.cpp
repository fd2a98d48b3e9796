// Fuzz target for telling a file's type and opening it as a document tree
// skeleton: the bytes are written to a file in a private folder, typed on a
// memory stream under that file's name, and opened as a document (page
// tables of multi-page TIFF, DCX and fax files, tagged ids, page list
// lines); the tree is freed.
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

// Inputs above this are not run: headers, tables and page chains fit.
constexpr size_t kMaxInput = 8 << 10;

void setUp() {
  static const bool done = [] {
    MSG_Login("", 0);  // no boxes, no log records for this process
    HEL_OpenHeaderLib();
    // Never start outside viewers for what nothing recognises.
    if (auto* file = static_cast<FilePrefs*>(CFG_GetDefaults(CFG_GROUP_FILE, 0))) file->launchExternalViewers = 0;
    return true;
  }();
  (void)done;
}

const FuzzInputFile& input() {
  static const FuzzInputFile file("docfuzz", "input.bin");
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  setUp();
  if (!input().ok()) return 0;
  // The file is written first, so that the probes that open the file by its
  // name (compound files) find it; a bare name would make every such probe
  // search the current folder for it in any letter case.
  const std::string& path = input().path();
  input().write(data, size);
  Stream* stream = nullptr;
  if (FLR_OpenMemory(data, FLR_MODE_READ, static_cast<uint32_t>(size), &stream) != 0 || stream == nullptr) return 0;
  const int32_t type = TSL_GetFileType(stream, path.c_str());
  FLR_Close(stream);
  // What nothing recognises builds nothing: opening it stops at the type.
  if (type == FTC_UNKNOWN) return 0;
  FileSpec spec{};
  FLR_SplitPath(path.c_str(), spec.directory, spec.name);
  StorageObject* storage = FLR_CreateFileStorage(&spec, 0, 0);
  if (storage == nullptr) return 0;
  void* made = DOC_CreateDocumentObj(nullptr, nullptr, storage, 1);
  OBJ_DestroyObject(made);
  OBJ_DestroyObject(storage);
  DOC_InitializeViewRegistry();
  return 0;
}
