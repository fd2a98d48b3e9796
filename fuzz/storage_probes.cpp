// Fuzz target for the probes that read the first bytes of document files:
// the DC and GTX project probes on a memory stream of the input (once from
// its start, once left in the middle), then the stored identifier of a file
// (in memory) that holds the input, read into buffers of two sizes that leave no room
// past their end. The input is capped so that runs stay fast.
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tarvex03.h"
#include "tarvex21.h"
#include "tarvex22.h"

namespace {

// More than the GTX line and an edit file's name: longer inputs add nothing.
constexpr size_t kMaxInput = 4096;

int& documentFd() {
  static int fd = -1;
  return fd;
}

std::string& filePath() {
  static std::string path;
  return path;
}

void check(bool ok) {
  if (!ok) abort();
}

void probeMemory(const uint8_t* data, size_t size) {
  Stream* stream = nullptr;
  if (FLR_OpenMemory(data, FLR_MODE_READ, static_cast<uint32_t>(size), &stream) != 0 || !stream) return;
  const int32_t dc = QDF_IsDCFormat(stream);
  const int32_t gtx = QDF_IsGTXPRJFormat(stream);
  check(dc == 0 || dc == 1);
  check(gtx == 0 || gtx == 1);
  // Left in the middle, the answers are the same.
  FLR_Seek(stream, static_cast<int32_t>(size / 2), FLR_SEEK_SET);
  check(QDF_IsGTXPRJFormat(stream) == gtx);
  check(QDF_IsDCFormat(stream) == dc);
  FLR_Close(stream);
}

void readIdentifier(const uint8_t* data, size_t size) {
  const int fd = documentFd();
  if (ftruncate(fd, 0) != 0) return;
  if (size > 0 && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) return;
  FileSpec spec{};
  if (flr_PathToFileSpec(filePath().c_str(), &spec) != 0) return;
  for (int32_t room : {81, 8}) {
    std::vector<char> buffer(static_cast<size_t>(room));
    const int32_t result = COM_GetID(&spec, buffer.data(), room);
    check(result == 0 || result == -1 || result == COM_ERR_NOID);
    if (result == 0) check(memchr(buffer.data(), '\0', buffer.size()) != nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MSG_Login("", 0);  // no boxes, no log records for this process
  // The document lives in memory (a memfd named through /proc), so that
  // rewriting it for every input costs no disk flush.
  documentFd() = memfd_create("tarvex-storage-probes", 0);
  if (documentFd() < 0) abort();
  filePath() = "/proc/self/fd/" + std::to_string(documentFd());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  probeMemory(data, size);
  readIdentifier(data, size);
  return 0;
}
