/* The older raw form of the native multi-page file: a stream of 16-bit tags
 * that opens and closes entries (document, page, raster page, one-layer
 * page), each with its title, lengths and, for a page, the bytes of its
 * layer file inside the same file. Read only; the pages made keep the
 * position and length of their data, which their layers read later. */
#include <cstring>

#include "../docinternal.h"
#include "tarvex_messages.h"

namespace tarvex::doc {
namespace {

constexpr int32_t kErrNoNode = -4001;
constexpr int32_t kErrEnded = -4019;
constexpr int32_t kErrNotLength = -4020;

constexpr uint32_t kTitleSize = 81;
// Entries nest document > page > raster page; deeper nesting is damage, and
// each level costs a stack frame of the reader.
constexpr int kMaxNesting = 16;

enum QmfTag : uint16_t {
  kOpen = 1,
  kClose = 2,
  kLength = 3,
  kUnused4 = 4,
  kTitle = 5,
  kUnused6 = 6,
  kUnused7 = 7,
  kData = 8,
  kUnused9 = 9,
};

void show(uint32_t msgid, int32_t code) { MSG_DispError_Named(-1, code, msgid, 0, 0, "dasqmf", __LINE__); }

int32_t ended() {
  show(MSG_QMF_ENDED, kErrEnded);
  return kErrEnded;
}

bool readU16(Stream* stream, uint16_t* out) { return bo_ReadU16(stream, out) == 0; }
bool readU32(Stream* stream, uint32_t* out) { return bo_ReadU32(stream, out) == 0; }

uint32_t bit(uint16_t tag) { return 1u << tag; }

// The tags an entry of each kind must hold before its close, and its close value.
bool closeIsComplete(uint32_t kind, uint16_t closeValue, uint32_t seen) {
  switch (kind) {
    case DOC_KIND_DOCUMENT:
      return closeValue == 1 && (seen & (bit(kLength) | bit(kTitle))) == (bit(kLength) | bit(kTitle));
    case DOC_KIND_COMPLIST_PAGE: {
      const uint32_t need = bit(kLength) | bit(kTitle) | bit(kUnused6) | bit(kUnused7) | bit(kData);
      return closeValue == 2 && (seen & need) == need;
    }
    case DOC_KIND_RASTER_PAGE: {
      const uint32_t need = bit(kLength) | bit(kTitle) | bit(kData);
      return closeValue == 3 && (seen & need) == need;
    }
    default:
      return true;
  }
}

// A node for an entry inside node's entity, appended as its last child and
// reading its data from the same file.
DasData* appendEntryNode(DasData* node) {
  DasData* child = doc_NewNodeRecord();
  if (child == nullptr) return nullptr;
  copyText(child->file.fileName, sizeof child->file.fileName, node->file.fileName);
  copyText(child->file.directory, sizeof child->file.directory, node->file.directory);
  child->file.volume = node->file.volume;
  child->file.pageIndex = 0;
  if (OBJ_InsertObject(node, node, child) != 0) {
    OBJ_DestroyObject(child);
    return nullptr;
  }
  return child;
}

int32_t readEntity(DasData* node, Stream* stream, int depth);

// Tag 1 inside an entity: the child entry and everything in it.
int32_t readChildEntry(DasData* node, Stream* stream, int depth) {
  DasData* child = appendEntryNode(node);
  if (child == nullptr) return kErrNoNode;
  uint16_t kind = 0;
  if (!readU16(stream, &kind)) return ended();
  switch (kind) {
    case 1:
      if (node->kind != DOC_KIND_DOCUMENT) return ended();
      child->kind = DOC_KIND_DOCUMENT;
      break;
    case 2:
      child->kind = DOC_KIND_COMPLIST_PAGE;
      break;
    case 3:
    case 4:
      child->file.referenceKind = DOC_REF_FILE;
      child->file.referenceKindAtCreation = DOC_REF_FILE;
      child->kind = kind == 3 ? DOC_KIND_RASTER_PAGE : DOC_KIND_TEXT_DOCUMENT;
      break;
    case 5:
      return 1;  // ends the entity being read
    default:
      break;
  }
  return readEntity(child, stream, depth + 1) < 0 ? -1 : 0;
}

int32_t readEntity(DasData* node, Stream* stream, int depth) {
  if (depth > kMaxNesting) {
    show(MSG_QMF_MISSING_DATA, -1);
    return -1;
  }
  uint32_t seen = 0;
  uint16_t tag = 0;
  if (!readU16(stream, &tag)) return ended();
  while (tag != kClose) {
    uint32_t count = 0;
    uint16_t word = 0;
    switch (tag) {
      case kOpen: {
        const int32_t r = readChildEntry(node, stream, depth);
        if (r == 1) return 0;
        if (r < 0) return r == kErrNoNode || r == kErrEnded ? r : -1;
        break;
      }
      case kLength:
        if (!readU32(stream, &count)) return ended();
        break;
      case kUnused4:
        if (!readU16(stream, &word)) return ended();
        break;
      case kTitle: {
        char title[kTitleSize];
        if (!readBytes(stream, title, kTitleSize)) return ended();
        title[kTitleSize - 1] = '\0';  // the title ends inside its field
        copyText(node->name, sizeof node->name, title);
        break;
      }
      case kUnused6: {
        uint8_t skipped[16];
        if (!readBytes(stream, skipped, sizeof skipped)) return ended();
        break;
      }
      case kData: {
        if (!readU32(stream, &count)) return ended();
        const int32_t at = FLR_Seek(stream, 0, FLR_SEEK_CUR);
        // Data that runs past the end of the file is refused, not clipped.
        if (at < 0 || !skipBytes(stream, count)) return ended();
        node->file.dataOffset = static_cast<uint32_t>(at);
        node->file.dataLength = count;
        break;
      }
      case kUnused7:
      case kUnused9:
        if (!readU32(stream, &count) || !skipBytes(stream, count)) return ended();
        break;
      default:
        MSG_LogMsgLine(MSG_QMF_UNKNOWN_TAG, tag, 0);
        if (!readU32(stream, &count) || !skipBytes(stream, count)) return -1;
        break;
    }
    if (tag < 32) seen |= bit(tag);
    if (!readU16(stream, &tag)) return ended();
  }
  uint16_t closeValue = 0;
  if (!readU16(stream, &closeValue)) return ended();
  if (!closeIsComplete(node->kind, closeValue, seen)) {
    show(MSG_QMF_MISSING_DATA, -1);
    return -1;
  }
  return 0;
}

}  // namespace
}  // namespace tarvex::doc

extern "C" {

TARVEX_API int32_t DAS_SkipRawQmfValue(Stream* stream) {
  using namespace tarvex::doc;
  uint32_t count = 0;
  if (!readU32(stream, &count) || !skipBytes(stream, count)) return ended();
  return 0;
}

TARVEX_API int32_t DAS_SkipRawQmfEntry(Stream* stream) {
  using namespace tarvex::doc;
  uint16_t tag = 0;
  if (!readU16(stream, &tag)) return ended();
  if (tag != kLength) {
    show(MSG_QMF_NO_LENGTH, kErrNotLength);
    return kErrNotLength;
  }
  return DAS_SkipRawQmfValue(stream);
}

TARVEX_API int32_t DAS_NextRawQmfOpen(Stream* stream) {
  using namespace tarvex::doc;
  // Each skipped entry consumes its bytes, so the file's end ends the loop.
  for (;;) {
    uint16_t tag = 0;
    if (!readU16(stream, &tag) || tag == kClose) return 0;
    if (tag != kOpen) {
      show(MSG_QMF_NO_OPEN, -1);
      return -1;
    }
    uint16_t kind = 0;
    if (!readU16(stream, &kind)) {
      ended();
      return -1;
    }
    if (kind < 6) return kind;
    if (kind > 6) MSG_LogMsgLine(MSG_QMF_UNKNOWN_OPEN, kind, 0);
    if (DAS_SkipRawQmfEntry(stream) != 0) return -1;
  }
}

TARVEX_API int32_t DAS_ReadRawQmfEntity(void* node, Stream* stream) {
  using namespace tarvex::doc;
  DasData* n = asNode(node);
  if (n == nullptr || stream == nullptr) return -1;
  return readEntity(n, stream, 0);
}

TARVEX_API int32_t DAS_ReadRawQmf(void* node, Stream* stream, int32_t firstDocument, int32_t skipFive) {
  using namespace tarvex::doc;
  DasData* current = asNode(node);
  if (current == nullptr || stream == nullptr) return -1;
  if (skipFive != 0) {
    uint8_t head[5];
    if (!readBytes(stream, head, sizeof head)) return ended();
  }
  bool documentRead = false;
  int documents = 0;
  for (;;) {
    const int32_t kind = DAS_NextRawQmfOpen(stream);
    if (kind < 0) return -1;
    if (kind == 0) return documentRead ? 0 : -1;
    if (kind == 1) {
      if (firstDocument == 0) {
        // A further document: a node of its own below the one read before;
        // each nests one level deeper, so their number is bounded too.
        if (++documents > kMaxNesting) {
          show(MSG_QMF_MISSING_DATA, -1);
          return -1;
        }
        DasData* next = appendEntryNode(current);
        if (next == nullptr) return kErrNoNode;
        current = next;
      }
      current->kind = DOC_KIND_DOCUMENT;
      if (readEntity(current, stream, 0) < 0) return -1;
      firstDocument = 0;
      documentRead = true;
      continue;
    }
    show(MSG_QMF_NO_DOCUMENT, -1);
    if (DAS_SkipRawQmfValue(stream) != 0) return -1;
  }
}

TARVEX_API int32_t DAS_GetQmurfId(Stream* stream, char* buffer, int32_t size) {
  using namespace tarvex::doc;
  if (stream == nullptr || buffer == nullptr || size <= 0) return -1;
  if (DAS_NextRawQmfOpen(stream) < 0) return -1;
  const uint32_t titleBytes = static_cast<uint32_t>(size) < kTitleSize ? static_cast<uint32_t>(size) : kTitleSize;
  for (;;) {
    uint16_t tag = 0;
    if (!readU16(stream, &tag)) return -1;
    uint8_t value[4];
    uint32_t count = 0;
    switch (tag) {
      case kClose:
        return 0;
      case kLength:
        if (!readBytes(stream, value, 4)) return -1;
        break;
      case kUnused4:
        if (!readBytes(stream, value, 2)) return -1;
        break;
      case kTitle:
        if (!readBytes(stream, buffer, titleBytes)) return -1;
        buffer[titleBytes - 1] = '\0';
        // The rest of a title stored with 81 bytes.
        if (!skipBytes(stream, kTitleSize - titleBytes)) return -1;
        break;
      case kOpen:
      case kUnused6:
      case kUnused7:
      case kData:
      case kUnused9:
        return -1;
      default:
        if (!readU32(stream, &count) || !skipBytes(stream, count)) return -1;
        break;
    }
  }
}

}  // extern "C"
