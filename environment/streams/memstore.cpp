/* Memory storages: the data of a memory stream kept in a list of chunks of
 * at least 32000 bytes, so that appending never copies earlier data (a
 * stream opened over given data starts with one chunk of just that data).
 * Writing
 * past the end (or seeking past it) extends the data with zero bytes; a
 * failed allocation is reported as a short or failed write. */
#include <algorithm>
#include <cstring>
#include <new>

#include "stream_internal.h"
#include "base/tarvex_alloc.h"

namespace flr {
namespace {

// Index of the chunk that holds position p (reduced to an offset inside the
// chunk); chunks.size() when p lies beyond the last chunk. A position equal
// to a chunk's used bytes stays in that chunk.
// Every chunk but the last is full, so a chunk's offset is the sum of the
// used bytes before it and the walk is a binary search on the chunk ends.
size_t findChunk(const MemoryData& mem, uint32_t& p) {
  const uint64_t position = p;
  // Most storages have one chunk, and byte-wise readers ask for every
  // position in turn: the first chunk answers without a search.
  if (!mem.chunks.empty() && position <= mem.chunks.front().used) return 0;
  auto it = std::partition_point(mem.chunks.begin(), mem.chunks.end(), [&](const MemoryChunk& c) {
    return uint64_t(c.offset) + c.used < position;
  });
  if (it == mem.chunks.end()) {
    p = uint32_t(position - mem.length);
    return mem.chunks.size();
  }
  p = uint32_t(position - it->offset);
  return size_t(it - mem.chunks.begin());
}

bool appendChunk(MemoryData& mem, uint32_t wanted, bool exact = false) {
  uint32_t capacity = exact ? wanted : std::max(kMinChunk, wanted);
  uint32_t offset = 0;
  if (!mem.chunks.empty()) offset = mem.chunks.back().offset + mem.chunks.back().capacity;
  // Not cleared: a chunk's bytes past its used count are never handed out,
  // and the zero bytes of a gap are cleared when the gap is made.
  auto* block = static_cast<uint8_t*>(RMM_Alloc(capacity, 1));
  if (!block) return false;
  if (!tarvex::allocates([&] { mem.chunks.push_back(MemoryChunk{offset, capacity, 0, block}); })) {
    RMM_Free(block);
    return false;
  }
  return true;
}

}  // namespace

bool memReserveExact(StorageObject* storage, uint32_t capacity) {
  MemoryData* mem = storage->memory;
  if (!mem || !mem->chunks.empty() || capacity == 0 || capacity > kMemoryLimit) return false;
  return appendChunk(*mem, capacity, true);
}

int32_t memWrite(StorageObject* storage, uint32_t position, const void* data, uint32_t count) {
  MemoryData* mem = storage->memory;
  if (!mem) return -1;
  if (count == 0) return 0;
  // A position past the end (another stream emptied the storage) first
  // gets the zero bytes up to it, so that chunk offsets stay exact.
  if (position > mem->length) {
    uint32_t gap = position - mem->length;
    if (memWrite(storage, mem->length, nullptr, gap) != int32_t(gap)) return -1;
  }
  // Keep the data within the memory limit; what lies beyond is not written.
  uint64_t end = uint64_t(position) + count;
  if (end > kMemoryLimit) count = position >= kMemoryLimit ? 0 : kMemoryLimit - position;
  const auto* src = static_cast<const uint8_t*>(data);
  uint32_t written = 0;
  uint32_t p = position;
  size_t i = findChunk(*mem, p);
  while (written < count) {
    if (i == mem->chunks.size()) {
      if (!appendChunk(*mem, count - written)) break;
      p = 0;
    }
    MemoryChunk& c = mem->chunks[i];
    uint32_t n = std::min(count - written, c.capacity - p);
    if (n > 0) {
      // Without a source the bytes become zero: only the bytes past the
      // end of the data (past a chunk's used bytes) get such writes.
      if (src) std::memcpy(c.block + p, src + written, n);
      else std::memset(c.block + p, 0, n);
      if (p + n > c.used) {
        mem->length += p + n - c.used;
        c.used = p + n;
      }
      written += n;
    }
    ++i;
    p = 0;
  }
  return written > 0 ? int32_t(written) : -1;
}

int32_t memRead(StorageObject* storage, uint32_t position, void* data, uint32_t count) {
  MemoryData* mem = storage->memory;
  if (!mem || !data) return mem ? 0 : -1;
  auto* dst = static_cast<uint8_t*>(data);
  uint32_t p = position;
  size_t i = findChunk(*mem, p);
  uint32_t done = 0;
  while (done < count && i < mem->chunks.size()) {
    const MemoryChunk& c = mem->chunks[i];
    uint32_t n = p < c.used ? std::min(count - done, c.used - p) : 0;
    std::memcpy(dst + done, c.block + p, n);
    done += n;
    if (c.used != c.capacity) break;  // a chunk that is not full ends the data
    ++i;
    p = 0;
  }
  return int32_t(done);
}

int32_t memView(StorageObject* storage, uint32_t position, uint32_t count, const uint8_t** data) {
  MemoryData* mem = storage->memory;
  if (!mem) return -1;
  uint32_t p = position;
  for (size_t i = findChunk(*mem, p); i < mem->chunks.size(); ++i, p = 0) {
    const MemoryChunk& c = mem->chunks[i];
    if (p < c.used) {
      *data = c.block + p;
      return int32_t(std::min(count, c.used - p));
    }
    if (c.used != c.capacity) break;  // a chunk that is not full ends the data
  }
  return 0;
}

int32_t memByte(StorageObject* storage, uint32_t position) {
  const MemoryData* mem = storage->memory;
  if (!mem) return -1;
  if (!mem->chunks.empty() && position < mem->chunks.front().used) return mem->chunks.front().block[position];
  uint8_t byte = 0;
  return memRead(storage, position, &byte, 1) == 1 ? int32_t(byte) : -1;
}

void memEmpty(StorageObject* storage) {
  MemoryData* mem = storage->memory;
  if (!mem) return;
  for (auto& c : mem->chunks) RMM_Free(c.block);
  mem->chunks.clear();
  mem->chunks.shrink_to_fit();
  mem->length = 0;
}

int32_t memSeek(Stream* stream, int32_t offset, int32_t origin) {
  StorageObject* storage = stream->storage;
  MemoryData* mem = storage->memory;
  if (!mem) return -1;
  if (origin == FLR_SEEK_CUR && offset == 0) return stream->position;
  int64_t length = mem->length;
  int64_t target;
  if (origin == FLR_SEEK_SET || origin == FLR_SEEK_CUR) {
    target = origin == FLR_SEEK_SET ? int64_t(offset) : int64_t(stream->position) + offset;
  } else if (origin == FLR_SEEK_END) {
    target = length + offset;
  } else {
    return -1;
  }
  if (target < 0) {
    stream->position = 0;
    return 0;
  }
  if (target <= length) {
    stream->position = int32_t(target);
    return stream->position;
  }
  // Beyond the end of a stream opened for reading: positioned there as in
  // a file, without growing the data, so that a reader following an offset
  // from its input never makes the storage allocate.
  if (stream->mode == FLR_MODE_READ) {
    if (target > INT32_MAX) return -1;
    stream->position = int32_t(target);
    return stream->position;
  }
  // Beyond the end: the data grows by zero bytes up to the target.
  if (target > int64_t(kMemoryLimit)) return -1;
  stream->position = int32_t(length);
  uint32_t extra = uint32_t(target - length);
  int32_t n = memWrite(storage, uint32_t(length), nullptr, extra);
  if (n > 0) stream->position += n;
  return n == int32_t(extra) ? stream->position : -1;
}

}  // namespace flr

TARVEX_API int flr_MemoryChunkInfo(void* object, int index, uint32_t* offset, uint32_t* capacity,
                                   uint32_t* used) {
  StorageObject* storage = flr::storageOf(object);
  if (!storage || storage->kind != FLR_KIND_MEMORY || !storage->memory) return -1;
  const auto& chunks = storage->memory->chunks;
  if (index >= 0 && size_t(index) < chunks.size()) {
    if (offset) *offset = chunks[index].offset;
    if (capacity) *capacity = chunks[index].capacity;
    if (used) *used = chunks[index].used;
  }
  return int(chunks.size());
}
