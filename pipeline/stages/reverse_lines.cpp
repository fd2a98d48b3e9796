// Line reversal: collects every line of an image and sends them last line
// first at the end of the run (bottom-up formats, flipped saves, cuts).
// An image larger than its share of the free memory keeps one chunk of
// lines in memory and spills the others to files made with mkstemp in a
// private folder (mode 0700) of the temporary directory; the files and the
// folder go when the pipeline is closed, after a failed run as well.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../engine/trl_stage.h"
#include "tarvexplat/proc.h"
#include "base/tarvex_alloc.h"

namespace {

constexpr int32_t kMostWidth = 65518;
constexpr int kMostFiles = 20;
constexpr uint64_t kSmallestChunk = 20000;
// However much memory is free, a chunk stays below this many bytes: a
// hostile line count spills to more files instead of filling the memory.
constexpr uint64_t kLargestChunk = uint64_t{64} << 20;

struct Reverse {
  int32_t received = 0;
  int32_t dropped = 0;
  int32_t length = 0;
  uint32_t slot = 0;  // width + 2: a 16-bit length and the bytes
  int32_t perChunk = 0;
  int32_t planes = 1;
  int32_t allowedFiles = 0;
  int32_t filesWritten = 0;
  std::vector<std::string> files;
  std::string folder;  // the private folder, made with the first file
  std::vector<uint8_t> chunk;

  uint64_t chunkBytes() const { return uint64_t(perChunk) * slot * uint64_t(planes); }
};

// The private folder for the spilled chunks, under the temporary path.
bool makeFolder(Reverse* r) {
  if (!r->folder.empty()) return true;
  const char* base = FLR_GetTempPath();
  std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp/");
  if (pattern.back() != '/') pattern += '/';
  pattern += "tarvex-lines-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) return false;
  r->folder = name.data();
  return true;
}

// Writes the chunk to a new file; false (and no file left) on failure.
bool spill(Reverse* r) {
  if (!makeFolder(r)) return false;
  std::string pattern = r->folder + "/chunkXXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return false;
  const uint64_t bytes = r->chunkBytes();
  uint64_t done = 0;
  while (done < bytes) {
    const ssize_t n = write(fd, r->chunk.data() + done, static_cast<size_t>(bytes - done));
    if (n <= 0) break;
    done += static_cast<uint64_t>(n);
  }
  const bool ok = close(fd) == 0 && done == bytes;
  if (!ok) {
    unlink(name.data());
    return false;
  }
  r->files[static_cast<size_t>(r->filesWritten)] = name.data();
  return true;
}

// Reads file f back whole as the chunk; false when unreadable or short.
bool readBack(Reverse* r, int32_t f) {
  const std::string& name = r->files[static_cast<size_t>(f)];
  std::FILE* in = std::fopen(name.c_str(), "rb");
  if (in == nullptr) return false;
  const uint64_t bytes = r->chunkBytes();
  const size_t got = std::fread(r->chunk.data(), 1, static_cast<size_t>(bytes), in);
  std::fclose(in);
  return got == bytes;
}

void removeFiles(Reverse* r) {
  for (std::string& f : r->files) {
    if (!f.empty()) unlink(f.c_str());
    f.clear();
  }
  if (!r->folder.empty()) rmdir(r->folder.c_str());
  r->folder.clear();
}

uint8_t* slotAt(Reverse* r, int32_t line, int32_t plane) {
  return r->chunk.data() + (uint64_t(line) * uint64_t(r->planes) + uint64_t(plane)) * r->slot;
}

int storeLine(PipeLine* pipe, Reverse* r) {
  if (r->received >= r->length) {
    // The first line too many is dropped; a second is an error.
    return ++r->dropped > 1 ? ICL_ERROR : 0;
  }
  int32_t j = r->received - r->filesWritten * r->perChunk;
  if (j >= r->perChunk) {
    if (r->filesWritten >= r->allowedFiles || !spill(r)) return ICL_ERROR;
    ++r->filesWritten;
    std::fill(r->chunk.begin(), r->chunk.end(), 0);
    j = 0;
  }
  ICL_ResetInput(pipe);
  for (int32_t p = 0; p < r->planes; ++p) {
    const TransBuffer* in = ICL_GetNextInBuf(pipe);
    uint8_t* s = slotAt(r, j, p);
    const uint16_t n = static_cast<uint16_t>(in != nullptr && in->data != nullptr ? std::min(in->length, r->slot - 2) : 0);
    std::memcpy(s, &n, 2);
    if (n > 0) std::memcpy(s + 2, in->data, n);
  }
  ++r->received;
  return 0;
}

int sendReversed(PipeLine* pipe, Reverse* r) {
  for (int32_t i = r->length - 1; i >= 0; --i) {
    int32_t j = i - r->filesWritten * r->perChunk;
    if (j < 0) {
      --r->filesWritten;
      if (!readBack(r, r->filesWritten)) return ICL_ERROR;
      j = i - r->filesWritten * r->perChunk;
      if (j < 0) return ICL_ERROR;
    }
    ICL_ResetOutput(pipe);
    for (int32_t p = 0; p < r->planes; ++p) {
      TransBuffer* out = ICL_GetNextOutBuf(pipe);
      if (out == nullptr) return ICL_ERROR;
      // A line beyond the last chunk filled never came: it is empty.
      uint16_t n = 0;
      const uint8_t* s = j < r->perChunk ? slotAt(r, j, p) : nullptr;
      if (s != nullptr) std::memcpy(&n, s, 2);
      n = static_cast<uint16_t>(std::min<uint32_t>(n, std::min(out->capacity, r->slot - 2)));
      if (n > 0) std::memcpy(out->data, s + 2, n);
      out->length = n;
    }
    // A child that fails (a sink that could not write) fails the run; one
    // that has all it wants ends the sending.
    const int sent = ICL_SendMsg(pipe, ICL_MSG_DATA);
    if (sent == ICL_FINISHED) break;
    if (sent != 0) return sent;
  }
  return ICL_SendMsg(pipe, ICL_MSG_END);
}

int reverseStage(PipeLine* pipe, void* context, int message) {
  auto* r = static_cast<Reverse*>(context);
  switch (message) {
    case ICL_MSG_DATA: return storeLine(pipe, r);
    case ICL_MSG_END: return sendReversed(pipe, r);
    case ICL_MSG_CLOSE:
      removeFiles(r);
      return trl::closeStage(pipe, r);
    default: return ICL_SendMsg(pipe, message);
  }
}

// Chooses the lines a chunk holds and the number of files by the memory
// share; false when no chunk can be had.
bool planChunks(Reverse* r, int32_t share) {
  MEMORYSTATUS status{};
  GlobalMemoryStatus(&status);
  share = std::clamp(share, 20, 75);
  const uint64_t budget = static_cast<uint64_t>(status.dwAvailVirtual) / 100 * static_cast<uint64_t>(share);
  const uint64_t need = uint64_t(r->length) * r->slot * uint64_t(r->planes);
  uint64_t k = 0;
  if (budget >= need && need <= kLargestChunk) {
    r->perChunk = r->length;
  } else {
    k = budget == 0 ? uint64_t(r->length) : std::max<uint64_t>(need / budget, 1);
    k = std::max<uint64_t>(k, need / kLargestChunk);
    r->perChunk = static_cast<int32_t>(uint64_t(r->length) / (k + 1) + 1);
  }
  // Without memory for the chunk, more and smaller files are tried.
  for (;;) {
    r->allowedFiles = static_cast<int32_t>(std::min<uint64_t>(k, uint64_t(r->length)));
    if (tarvex::allocates([&] {
          r->chunk.assign(static_cast<size_t>(r->chunkBytes()), 0);
          r->files.assign(static_cast<size_t>(r->allowedFiles), std::string());
        }))
      return true;
    if (k == 0 || r->chunkBytes() <= kSmallestChunk || k >= kMostFiles) return false;
    k *= 2;
    r->perChunk = static_cast<int32_t>(uint64_t(r->length) / (k + 1) + 1);
  }
}

}  // namespace

extern "C" TARVEX_API int TRL_OpenReverseLines(PipeLine* pipe, int32_t length, int32_t width, uint32_t planes,
                                               int32_t memoryShare) {
  if (pipe == nullptr || length < 1 || width < 1 || width > kMostWidth || (planes != 1 && planes != 3)) return -1;
  auto* r = trl::newContext<Reverse>();
  if (r == nullptr) return -1;
  r->length = length;
  r->slot = static_cast<uint32_t>(width) + 2;
  r->planes = static_cast<int32_t>(planes);
  if (!planChunks(r, memoryShare)) {
    trl::freeContext(r);
    return -1;
  }
  return trl::addStage(pipe, reverseStage, r, static_cast<uint32_t>(width) + 12, ICL_KIND_FILTER3);
}
