// Fuzz target for the QMF document reader: the input, on a memory stream,
// is read into a fresh tree node (from after its file id when it has one,
// with that id's version; else as version 0x21 from the start), then its
// stored title is read into a small buffer that leaves no room past its
// end. The tree built is freed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tarvex02.h"
#include "tarvex05.h"
#include "tarvex10.h"
#include "tarvex14.h"
#include "tarvex21.h"
#include "tarvex22.h"

namespace {

// Inputs above this are not run: documents of many pages fit.
constexpr size_t kMaxInput = 64 << 10;
constexpr int32_t kDefaultVersion = 0x21;

void setUp() {
  static const bool done = [] {
    MSG_Login("", 0);  // no boxes, no log records for this process
    HEL_OpenHeaderLib();
    return true;
  }();
  (void)done;
}

Stream* memoryStream(const uint8_t* data, size_t size) {
  Stream* s = nullptr;
  static const uint8_t kNothing = 0;
  if (FLR_OpenMemory(size > 0 ? data : &kNothing, FLR_MODE_READ, static_cast<uint32_t>(size), &s) != 0) return nullptr;
  return s;
}

// The version of a file id at the start, or the default (stream at 0).
int32_t versionOf(Stream* s) {
  TaggedFileType type = 0;
  const int version = TFL_ReadFileType(s, &type);
  if (version >= 0 && type == TFL_TYPE_X) return version;
  FLR_Seek(s, 0, FLR_SEEK_SET);
  return kDefaultVersion;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  setUp();
  Stream* s = memoryStream(data, size);
  if (s == nullptr) return 0;
  const int32_t version = versionOf(s);
  const int32_t start = FLR_Seek(s, 0, FLR_SEEK_CUR);
  DasData* node = doc_NewNodeRecord();
  if (node != nullptr) {
    QDF_PrepareToLoadDas();
    QDF_LoadDasEntity(node, s, version);
    OBJ_DestroyObject(node);
  }
  // The title, terminated inside its buffer.
  constexpr int32_t kTitle = 8;
  std::vector<char> title(kTitle);
  FLR_Seek(s, start, FLR_SEEK_SET);
  QDF_GetId(s, title.data(), kTitle);
  FLR_Close(s);
  DOC_InitializeViewRegistry();
  return 0;
}
