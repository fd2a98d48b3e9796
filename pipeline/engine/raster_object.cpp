// Raster objects: allocation, duplication and destruction of the class-1806
// raster (and destruction of the older class-1803 layout), the block and
// restart-point lists of its strips, and the read/write context through
// which the raster stages fill and read it.
#include <algorithm>
#include <cstring>

#include "raster_internal.h"

namespace {

constexpr uint32_t kPacked = RSL_PACKED_BLOCK;

// A raster's own copy of a colour table, and dropping its reference.
ColourTable* copyColour(ColourTable* table) { return table == nullptr ? nullptr : QEL_CLOR_Copy(table); }

void freeColour(ColourTable* table) {
  if (table != nullptr) QEL_CLOR_Free(table);
}

// Byte size of a raster record with n strip records behind it (0 on overflow).
uint32_t rasterBytes(uint64_t records) {
  // Checked before the product so that a huge plane count cannot wrap it.
  if (records > 0xFFFFFFF0ull / sizeof(RastStrip)) return 0;
  // The head is rounded up so that the first strip record is aligned: 100 bytes with an alignment
  // of 8 give (100 + 7) / 8 * 8 = 104. stripsBehind repeats this sum, and both must change
  // together or the strip pointer no longer matches the allocated size.
  const uint64_t head = (sizeof(NRastDataObject) + alignof(RastStrip) - 1) / alignof(RastStrip) * alignof(RastStrip);
  const uint64_t total = head + records * sizeof(RastStrip);
  return total > 0xFFFFFFF0ull ? 0 : static_cast<uint32_t>(total);
}

RastStrip* stripsBehind(NRastDataObject* raster) {
  const size_t head = (sizeof(NRastDataObject) + alignof(RastStrip) - 1) / alignof(RastStrip) * alignof(RastStrip);
  return reinterpret_cast<RastStrip*>(reinterpret_cast<uint8_t*>(raster) + head);
}

// A raster of stripCount x planes records, all fields zero but the links.
NRastDataObject* createRaster(int64_t records) {
  // Zero and negative counts stop here, before the cast to unsigned would turn a negative one into
  // a huge number.
  if (records < 1) return nullptr;
  const uint32_t bytes = rasterBytes(static_cast<uint64_t>(records));
  if (bytes == 0) return nullptr;
  auto* raster = static_cast<NRastDataObject*>(OBJ_Create(OBJCLASS_NRAST_DATA, 0, bytes, nullptr));
  if (raster == nullptr) return nullptr;
  // The strips live inside the raster's own allocation, so they are never freed by themselves, and
  // a byte copy of the record has to put this pointer back.
  raster->strips = stripsBehind(raster);
  return raster;
}

// Block and data start zeroed, so offset, length and next need no setting. An empty block still
// asks for one byte, and the block record is given back when its data cannot be allocated.
RastBlock* newBlock(uint32_t capacity) {
  auto* block = static_cast<RastBlock*>(RMM_CallocName(1, sizeof(RastBlock), "raster_object", __LINE__));
  if (block == nullptr) return nullptr;
  block->data = static_cast<uint8_t*>(RMM_CallocName(1, capacity == 0 ? 1 : capacity, "raster_object", __LINE__));
  if (block->data == nullptr) {
    RMM_Free(block);
    return nullptr;
  }
  return block;
}

void freeBlocks(RastBlock* block) {
  while (block != nullptr) {
    RastBlock* next = block->next;
    RMM_Free(block->data);
    RMM_Free(block);
    block = next;
  }
}

// A point's data lie in the same allocation as the point, as RSL_NAddSS lays them out, so one free
// per point releases both.
void freeRestarts(RastSS* point) {
  while (point != nullptr) {
    RastSS* next = point->next;
    RMM_Free(point);
    point = next;
  }
}

void freeStripData(NRastDataObject* raster) {
  const int64_t n = rsl::stripRecordCount(raster);
  for (int64_t i = 0; i < n; ++i) {
    freeRestarts(raster->strips[i].restarts);
    freeBlocks(raster->strips[i].blocks);
    // With the lists cleared, a second pass over the same raster finds nothing left to free.
    raster->strips[i].restarts = nullptr;
    raster->strips[i].blocks = nullptr;
  }
}

// Copies a strip's block list block by block (same offsets and used bytes).
bool copyBlocks(const RastBlock* from, RastBlock** to) {
  *to = nullptr;
  // tail addresses the link to fill next: first the strip's head pointer, then the next field of
  // the newest copy. This keeps the order without a special case for the first block.
  RastBlock** tail = to;
  for (; from != nullptr; from = from->next) {
    // The copy has room for the used bytes only, not for kPacked, so nothing may be appended into
    // it later.
    RastBlock* copy = newBlock(from->length);
    // The blocks copied so far already hang on the strip, so they go when the caller destroys the
    // duplicate.
    if (copy == nullptr) return false;
    std::memcpy(copy->data, from->data, from->length);
    copy->length = from->length;
    copy->offset = from->offset;
    *tail = copy;
    tail = &copy->next;
  }
  return true;
}

// One raster of a chain duplicated without its next link.
NRastDataObject* dupOne(const NRastDataObject* src) {
  const int64_t records = rsl::stripRecordCount(src);
  NRastDataObject* dup = createRaster(records);
  if (dup == nullptr) return nullptr;
  RastStrip* strips = dup->strips;
  const ObjectHeader hdr = dup->hdr;
  // This takes over the plain fields in one go, but the source's pointers with them. They are
  // replaced before anything below can fail, or destroying the duplicate would release data the
  // source still uses.
  std::memcpy(reinterpret_cast<uint8_t*>(dup) + sizeof(ObjectHeader),
              reinterpret_cast<const uint8_t*>(src) + sizeof(ObjectHeader),
              sizeof(NRastDataObject) - sizeof(ObjectHeader));
  dup->hdr = hdr;
  // Back to the duplicate's own strip records; the copied pointer leads into the source.
  dup->strips = strips;
  dup->next = nullptr;
  dup->colour = nullptr;
  dup->jpegParms = nullptr;
  for (int64_t i = 0; i < records; ++i) {
    strips[i].width = src->strips[i].width;
    strips[i].restarts = nullptr;
    strips[i].blocks = nullptr;
  }
  bool ok = true;
  if (src->colour != nullptr) {
    dup->colour = copyColour(src->colour);
    ok = dup->colour != nullptr;
  }
  if (ok && src->jpegParms != nullptr) {
    dup->jpegParms = RMM_CallocName(1, TARVEX_JPEG_PARMS_SIZE, "raster_object", __LINE__);
    if (dup->jpegParms != nullptr) std::memcpy(dup->jpegParms, src->jpegParms, TARVEX_JPEG_PARMS_SIZE);
    ok = dup->jpegParms != nullptr;
  }
  for (int64_t i = 0; ok && i < records; ++i) ok = copyBlocks(src->strips[i].blocks, &strips[i].blocks);
  if (!ok) {
    OBJ_DestroyObject(dup);
    return nullptr;
  }
  return dup;
}

}  // namespace


// The strip count is the width divided by the tile width, rounded up: 100 columns in tiles of 32
// give (100 + 31) / 32 = 4 strips. A width or plane count below 1 still yields one strip or plane.
TARVEX_API NRastDataObject* RSL_NAllocRast(int32_t width, int32_t length, int32_t tileWidth, int32_t planes) {
  if (tileWidth <= 0) tileWidth = 4;
  int64_t strips = (static_cast<int64_t>(width) + tileWidth - 1) / tileWidth;
  if (strips < 1) strips = 1;
  if (planes < 1) planes = 1;
  if (strips > INT32_MAX) return nullptr;
  NRastDataObject* raster = createRaster(strips * planes);
  if (raster == nullptr) return nullptr;
  raster->stripCount = static_cast<int32_t>(strips);
  raster->planeCount = planes;
  raster->length = length;
  raster->width = width;
  raster->tileLength = length;
  raster->tileWidth = tileWidth;
  raster->scale = 1.0;
  // The last strip gets the full tile width too. Four strips of 32 span 128 columns, so
  // RSL_OpenRast can report column 127 as the last one of a raster 100 columns wide.
  for (int64_t i = 0; i < strips * planes; ++i) raster->strips[i].width = tileWidth;
  return raster;
}

TARVEX_API int RSL_NFreeRast(void* raster) {
  OBJ_DestroyObject(raster);
  return 0;
}

// Hands on the status of the destruction, where RSL_NFreeRast returns 0 regardless.
TARVEX_API int RSL_FreeRast(void* raster) { return OBJ_DestroyObject(raster); }

TARVEX_API NRastDataObject* RSL_NDupRast(NRastDataObject* raster) {
  NRastDataObject* src = rsl::asNew(raster);
  if (src == nullptr) return nullptr;
  NRastDataObject* head = dupOne(src);
  if (head == nullptr) return nullptr;
  // A chain is duplicated whole, link by link (no recursion on the chain).
  NRastDataObject* tail = head;
  for (void* next = src->next; next != nullptr;) {
    NRastDataObject* from = rsl::asNew(next);
    // A link that asNew does not accept ends the copy at that point; the chain copied so far is
    // still returned.
    if (from == nullptr) break;
    NRastDataObject* copy = dupOne(from);
    if (copy == nullptr) {
      // The copies made so far are linked behind head and go with it.
      OBJ_DestroyObject(head);
      return nullptr;
    }
    tail->next = copy;
    tail = copy;
    next = from->next;
  }
  return head;
}

TARVEX_API void* RSL_DupRast(void* raster) { return raster == nullptr ? nullptr : RSL_NDupRast(rsl::asNew(raster)); }

// Releases what the raster owns but not the record itself. The strip records are part of that
// record, so only their lists are freed.
TARVEX_API int RSL_DestroyPrivateNRastDataObject(void* object) {
  NRastDataObject* raster = rsl::asNew(object);
  if (raster == nullptr) return 0;
  void* next = raster->next;
  raster->next = nullptr;
  OBJ_DestroyObject(next);
  freeStripData(raster);
  freeColour(raster->colour);
  raster->colour = nullptr;
  RMM_Free(raster->jpegParms);
  raster->jpegParms = nullptr;
  return 0;
}

// In the older layout the strip array, each pointer array and each block are separate allocations.
// They are freed from the inside out, because the outer arrays hold the pointers to the inner
// ones.
TARVEX_API int RSL_DestroyPrivateRastDataObject(void* object) {
  RastDataObject* raster = rsl::asOld(object);
  if (raster == nullptr) return 0;
  void* next = raster->next;
  raster->next = nullptr;
  OBJ_DestroyObject(next);
  if (raster->strips != nullptr) {
    for (int32_t s = 0; s < raster->stripCount; ++s) {
      RastDataStrip& strip = raster->strips[s];
      if (strip.blocks != nullptr) {
        for (int32_t b = 0; b < strip.blockCount; ++b) RMM_Free(strip.blocks[b]);
        RMM_Free(strip.blocks);
      }
      // second is released only when hasSecond is set; otherwise the pointer is left alone.
      if (raster->hasSecond != 0) RMM_Free(strip.second);
    }
    RMM_Free(raster->strips);
    raster->strips = nullptr;
  }
  RMM_Free(raster->further);
  raster->further = nullptr;
  return 0;
}

// ---- Read and write contexts ----

namespace {

// Restart search across the records of a context: every record must start at
// a restart point of the same line, else all start at the head of their
// strip and reading starts at line 0.
int32_t placeRestarts(RastCon* con, RastStrip* strips, int32_t firstLine) {
  const int32_t n = con->recordCount;
  int32_t line = firstLine;
  // Each pass lowers the line or settles; bounded by the points of strip 0.
  for (int guard = 0; guard < 1 << 20; ++guard) {
    int32_t lowest = line;
    bool missing = false;
    for (int32_t k = 0; k < n; ++k) {
      RastSS* found = nullptr;
      int visited = 0;
      // The last match in list order wins, so points have to be added by rising line. The cap on
      // visits ends the walk on a list that loops.
      for (RastSS* p = strips[k].restarts; p != nullptr && visited < (1 << 24); p = p->next, ++visited)
        if (p->line <= line) found = p;
      if (found == nullptr) {
        missing = true;
        break;
      }
      con->records[k].restart = found;
      lowest = std::min(lowest, found->line);
    }
    if (missing) break;
    bool agree = true;
    for (int32_t k = 0; k < n; ++k) agree = agree && con->records[k].restart->line == lowest;
    if (agree) {
      for (int32_t k = 0; k < n; ++k) {
        RastConRecord& r = con->records[k];
        r.nextBlock = r.curBlock = r.restart->block;
        r.offset = r.restart->byteOffset;
      }
      return lowest;
    }
    line = lowest;
  }
  for (int32_t k = 0; k < n; ++k) {
    RastConRecord& r = con->records[k];
    r.restart = nullptr;
    r.nextBlock = r.curBlock = strips[k].blocks;
    r.offset = 0;
  }
  return 0;
}

}  // namespace

// Takes an inclusive area {first column, last column, first line, last line} and rewrites it with
// what the context delivers, which may start further left and higher up than asked. Callers must
// go by the returned values and skip the surplus themselves.
TARVEX_API RastCon* RSL_OpenRast(void* object, int32_t area[4], uint32_t mode) {
  NRastDataObject* raster = rsl::asNew(object);
  if (raster == nullptr || area == nullptr) return nullptr;
  if ((mode & RSL_MODE_READ) != 0 && (mode & RSL_MODE_WRITE) != 0) return nullptr;
  const bool reading = (mode & RSL_MODE_READ) != 0;
  if (reading && raster->strips[0].restarts == nullptr && area[0] == 0) mode |= RSL_MODE_RESTARTS;
  if ((mode & (RSL_MODE_RESTARTS | RSL_MODE_WRITE)) != 0) {
    area[0] = 0;
    area[1] = raster->width - 1;
    area[2] = 0;
    area[3] = raster->length - 1;
  }
  // Covered strips: the strip holding the first column to the strip holding
  // the last column.
  const int32_t planes = raster->planeCount;
  const int32_t stripCount = raster->stripCount;
  int32_t first = 0;
  int32_t last = 0;
  int64_t firstColumn = 0;
  int64_t end = raster->strips[0].width;
  if (stripCount > 1) {
    const int64_t wantFirst = std::max<int32_t>(area[0], 0);
    // With strips 64 wide, columns 70 to 130 skip strip 0 (70 >= 64) and start in strip 1 at
    // firstColumn 64; the search below then goes on to strip 2 (130 >= 128), so the area returns
    // as columns 64 to 191.
    while (first < stripCount - 1 && wantFirst >= end) {
      firstColumn = end;
      ++first;
      end += raster->strips[static_cast<int64_t>(first) * planes].width;
    }
    last = first;
    const int64_t wantLast = area[1];
    while (last < stripCount - 1 && wantLast >= end) {
      ++last;
      end += raster->strips[static_cast<int64_t>(last) * planes].width;
    }
  }
  const int32_t covered = last - first + 1;
  const int64_t records = static_cast<int64_t>(covered) * planes;
  // Context and records share one zeroed allocation, so closing takes a single free and
  // restartLine stays 0 unless a restart is placed.
  const uint64_t bytes = sizeof(RastCon) + static_cast<uint64_t>(records) * sizeof(RastConRecord);
  if (bytes > 0xFFFFFFF0ull) return nullptr;
  auto* con = static_cast<RastCon*>(RMM_CallocName(1, static_cast<uint32_t>(bytes), "raster_object", __LINE__));
  if (con == nullptr) return nullptr;
  con->records = reinterpret_cast<RastConRecord*>(con + 1);
  con->recordCount = static_cast<int32_t>(records);
  con->mode = mode;
  con->stripCount = covered;
  con->firstColumn = static_cast<int32_t>(firstColumn);
  con->raster = raster;
  // The planes of a strip lie side by side: with 3 planes, strip 2 begins at record 6.
  con->firstRecord = static_cast<int32_t>(static_cast<int64_t>(first) * planes);
  RastStrip* strips = raster->strips + static_cast<int64_t>(first) * planes;
  for (int64_t k = 0; k < records; ++k) {
    RastConRecord& r = con->records[k];
    if ((mode & RSL_MODE_WRITE) != 0) {
      // Writing continues behind the strip's last block, in a new block.
      RastBlock* tail = strips[k].blocks;
      while (tail != nullptr && tail->next != nullptr) tail = tail->next;
      r.nextBlock = r.curBlock = tail;
      // A full offset makes the first RSL_NAddBlock open a new block, since the old tail may have
      // been allocated without spare room.
      r.offset = kPacked;
      RastSS* point = strips[k].restarts;
      while (point != nullptr && point->next != nullptr) point = point->next;
      r.restart = point;
    } else {
      r.nextBlock = r.curBlock = strips[k].blocks;
    }
  }
  if (reading && area[2] >= 1) con->restartLine = placeRestarts(con, strips, area[2]);
  area[0] = con->firstColumn;
  area[1] = static_cast<int32_t>(std::min<int64_t>(end, INT32_MAX)) - 1;
  area[2] = con->restartLine;
  area[3] = std::min(area[3], raster->length - 1);
  return con;
}

TARVEX_API int RSL_CloseRast(RastCon* con) {
  RMM_Free(con);
  return 0;
}

namespace {

// k counts from the first strip the context covers, not from the start of the raster.
RastStrip* stripOf(RastCon* con, int k) {
  return &con->raster->strips[static_cast<int64_t>(con->firstRecord) + k];
}

bool validRecord(const RastCon* con, int k) { return con != nullptr && k >= 0 && k < con->recordCount; }

// Links a new block behind the record's last block (or as the strip head).
void linkBlock(RastCon* con, int k, RastBlock* block) {
  RastConRecord& r = con->records[k];
  if (r.curBlock != nullptr) {
    // offset is the block's byte position within its strip: behind a block at 1000 with 200 bytes
    // used, the new one gets 1200.
    block->offset = r.curBlock->offset + r.curBlock->length;
    r.curBlock->next = block;
  } else {
    stripOf(con, k)->blocks = block;
  }
  r.nextBlock = r.curBlock = block;
}

}  // namespace

TARVEX_API int RSL_NAddBlock(RastCon* con, int k, uint32_t count, const void* bytes) {
  if (!validRecord(con, k) || (con->mode & RSL_MODE_WRITE) == 0) return -1;
  if (count != 0 && bytes == nullptr) return -1;
  RastConRecord& r = con->records[k];
  const auto* src = static_cast<const uint8_t*>(bytes);
  // Here each call makes its own block of exactly count bytes, even for a count of 0, so the block
  // boundaries mark the units.
  if ((con->mode & RSL_MODE_BLOCK_PER_UNIT) != 0) {
    RastBlock* block = newBlock(count);
    if (block == nullptr) return -1;
    if (count != 0) std::memcpy(block->data, src, count);
    block->length = count;
    linkBlock(con, k, block);
    r.offset = count;
    return 0;
  }
  if (count == 0) return 0;
  const bool lines = rsl::isLineType(con->raster->dataType);
  uint32_t used = r.curBlock == nullptr ? kPacked : r.offset;
  if (lines) {
    // A line is never split: one that does not fit starts a new block.
    if (count > kPacked) return -1;
    // A line that would exactly fill the block also moves on: with kPacked - 10 bytes used, 9 more
    // stay and 10 start a new block.
    if (used + static_cast<uint64_t>(count) >= kPacked) {
      RastBlock* block = newBlock(kPacked);
      if (block == nullptr) return -1;
      linkBlock(con, k, block);
      used = 0;
    }
    std::memcpy(r.curBlock->data + used, src, count);
    r.curBlock->length += count;
    r.offset = used + count;
    return 0;
  }
  // Coded data runs across block boundaries: fill the current block, then
  // new ones.
  while (count > 0) {
    // Example: with 100 bytes of room left, 250 bytes put 100 here, then a new block is linked and
    // takes 150, leaving offset at 150.
    if (used < kPacked && r.curBlock != nullptr) {
      const uint32_t take = std::min(count, kPacked - used);
      std::memcpy(r.curBlock->data + used, src, take);
      r.curBlock->length += take;
      used += take;
      src += take;
      count -= take;
      r.offset = used;
      continue;
    }
    RastBlock* block = newBlock(kPacked);
    if (block == nullptr) return -1;
    linkBlock(con, k, block);
    used = 0;
    r.offset = 0;
  }
  return 0;
}

// Adds a restart point in the record's current block, which while reading is the one RSL_NGetBlock
// last handed out. position counts from the start of the strip and must not lie before that block.
TARVEX_API int RSL_NAddSS(RastCon* con, int k, uint32_t position, int32_t line, uint32_t bit, uint32_t dataLength,
                          const void* data) {
  if (!validRecord(con, k) || (con->mode & RSL_MODE_RESTARTS) == 0) return -1;
  RastConRecord& r = con->records[k];
  if (r.curBlock == nullptr || r.curBlock->offset > position) return -1;
  if (dataLength != 0 && data == nullptr) return -1;
  const uint64_t bytes = sizeof(RastSS) + static_cast<uint64_t>(dataLength);
  if (bytes > 0xFFFFFFF0ull) return -1;
  auto* point = static_cast<RastSS*>(RMM_CallocName(1, static_cast<uint32_t>(bytes), "raster_object", __LINE__));
  if (point == nullptr) return -1;
  point->block = r.curBlock;
  // Stored relative to the block: position 1200 in a block at offset 1000 becomes 200.
  point->byteOffset = position - r.curBlock->offset;
  point->line = line;
  point->bit = bit;
  point->dataLength = dataLength;
  point->data = reinterpret_cast<uint8_t*>(point + 1);
  if (dataLength != 0) std::memcpy(point->data, data, dataLength);
  RastStrip* strip = stripOf(con, k);
  // Inserting behind the point last added or started from keeps the list in order without walking
  // it.
  if (r.restart != nullptr) {
    point->next = r.restart->next;
    r.restart->next = point;
  } else if (strip->restarts == nullptr) {
    strip->restarts = point;
  } else {
    RastSS* tail = strip->restarts;
    while (tail->next != nullptr) tail = tail->next;
    tail->next = point;
  }
  r.restart = point;
  return 0;
}

// Returns a pointer into the raster's own memory, not a copy, and null once the list is used up.
TARVEX_API uint8_t* RSL_NGetBlock(RastCon* con, int k, uint32_t* count) {
  if (count != nullptr) *count = 0;
  if (!validRecord(con, k)) return nullptr;
  RastConRecord& r = con->records[k];
  // A start offset at or past the end of a block (a restart point at the very
  // end of one, or an empty block) continues in the blocks that follow.
  while (r.nextBlock != nullptr && r.offset >= r.nextBlock->length) {
    // An offset of 300 in a block of 300 bytes becomes 0 in the next block.
    r.offset -= r.nextBlock->length;
    r.nextBlock = r.nextBlock->next;
  }
  RastBlock* block = r.nextBlock;
  if (block == nullptr) return nullptr;
  r.curBlock = block;
  if (count != nullptr) *count = block->length - r.offset;
  uint8_t* data = block->data + r.offset;
  r.nextBlock = block->next;
  r.offset = 0;
  return data;
}

TARVEX_API int RSL_IsLineStorage(void* object) {
  NRastDataObject* raster = rsl::asNew(object);
  if (raster != nullptr) return rsl::isLineType(raster->dataType) ? 1 : 0;
  RastDataObject* old = rsl::asOld(object);
  return old != nullptr && rsl::isLineType(old->dataType) ? 1 : 0;
}
