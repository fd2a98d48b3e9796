/* The raster header object: allocation and destruction, the queries that
 * hand out its parts, the layout of strips and tiles for a data type, and
 * the conversion of a header into another format for writing. */
#include <algorithm>

#include "formatrow.h"
#include "helinternal.h"
#include "tarvex_messages.h"

namespace hel {

// The format id decides how the pointer is read. A band-list format holds a chain of FileNetBand
// nodes that are freed one by one; for another format it is a single block, freed only when its
// length is positive.
void freeBandData(RastHeaderInfo& info) {
  if (holdsBandList(formatOf(info))) {
    auto* r = static_cast<FileNetBand*>(info.bandData);
    for (int guard = 0; r && guard < 1000000; ++guard) {
      FileNetBand* n = r->next;
      RMM_Free(r);
      r = n;
    }
  } else if (info.bandDataLength > 0) {
    RMM_Free(info.bandData);
  }
  info.bandData = nullptr;
  info.bandDataLength = 0;
}

namespace {

void freeArrays(RastHeaderInfo& info) {
  RMM_Free(info.stripOffsets);
  RMM_Free(info.stripByteCounts);
  info.stripOffsets = nullptr;
  info.stripByteCounts = nullptr;
}

// Frees what the header owns (not the next pages and not the block).
void freeContents(RastHeaderObject* h) {
  freeBandData(h->info);
  freeArrays(h->info);
  QEL_CLOR_Free(h->info.palette);
  h->info.palette = nullptr;
  RMM_Free(h->info.description);
  h->info.description = nullptr;
  RMM_Free(h->rawHeader);
  h->rawHeader = nullptr;
  h->rawLength = 0;
  RMM_Free(h->formatBuffer);
  h->formatBuffer = nullptr;
  h->formatLength = 0;
  if (h->preview) {
    HEL_FreeHeader(h->preview);
    h->preview = nullptr;
  }
}

uint8_t* copyBytes(const void* from, size_t n) {
  if (!from || n == 0) return nullptr;
  auto* p = static_cast<uint8_t*>(rmmCalloc(1, static_cast<uint32_t>(n)));
  if (p) std::memcpy(p, from, n);
  return p;
}

// Bytes of count 32-bit entries of a strip array. The arrays hold at least
// max(strip count, 1) entries: every function that replaces them sets the
// count to match.
size_t arrayBytes(const uint32_t* a, int64_t count) {
  if (!a || count <= 0) return 0;
  return static_cast<size_t>(count) * 4;
}

// The arrays, description and palette of a copy, made before the destination
// gives up its own so that a failure leaves it whole.
struct CopiedParts {
  uint32_t* offsets = nullptr;
  uint32_t* counts = nullptr;
  char* description = nullptr;
  ColourTable* palette = nullptr;
  bool ok = true;
  void release() {
    RMM_Free(offsets);
    RMM_Free(counts);
    RMM_Free(description);
    QEL_CLOR_Free(palette);
  }
};

// A failed result can still hold the parts made before the failure, so the caller has to call
// release() on it. A strip count of 0 gives n = 1 and have = 0: one zeroed entry in each array and
// nothing copied.
CopiedParts copyParts(const RastHeaderInfo& src) {
  CopiedParts p;
  int64_t n = std::max<int64_t>(src.stripCount, 1);
  int64_t have = std::clamp<int64_t>(src.stripCount, 0, n);
  if (n > (1 << 24)) n = 1, have = 0;
  p.offsets = static_cast<uint32_t*>(rmmCalloc(static_cast<uint32_t>(n), 4));
  p.counts = static_cast<uint32_t*>(rmmCalloc(static_cast<uint32_t>(n), 4));
  if (!p.offsets || !p.counts) p.ok = false;
  if (p.ok && have > 0) {
    if (src.stripOffsets)
      std::memcpy(p.offsets, src.stripOffsets, arrayBytes(src.stripOffsets, have));
    if (src.stripByteCounts)
      std::memcpy(p.counts, src.stripByteCounts, arrayBytes(src.stripByteCounts, have));
  }
  if (p.ok && src.description) {
    // The added byte carries the terminating NUL. It also keeps the length above zero, so an empty
    // description is copied as well and null can only mean no memory.
    p.description = reinterpret_cast<char*>(copyBytes(src.description, std::strlen(src.description) + 1));
    if (!p.description) p.ok = false;
  }
  if (p.ok && src.palette) {
    p.palette = QEL_CLOR_Copy(src.palette);
    if (!p.palette) p.ok = false;
  }
  return p;
}

}  // namespace

// The old entries are lost even when the call fails, and both pointers are then null. stripCount
// is not touched: the caller has to set it to match.
bool newArrays(RastHeaderInfo& info, int64_t count) {
  if (count < 1) count = 1;
  freeArrays(info);
  info.stripOffsets = static_cast<uint32_t*>(rmmCalloc(static_cast<uint32_t>(count), 4));
  info.stripByteCounts = static_cast<uint32_t*>(rmmCalloc(static_cast<uint32_t>(count), 4));
  if (info.stripOffsets && info.stripByteCounts) return true;
  freeArrays(info);
  return false;
}

// The old text is freed first, so text must not point into the current description. The zeroed
// block is one byte longer than count, which supplies the NUL.
bool setDescription(RastHeaderInfo& info, const void* text, size_t count) {
  RMM_Free(info.description);
  info.description = static_cast<char*>(rmmCalloc(1, static_cast<uint32_t>(count + 1)));
  if (!info.description) return false;
  if (count) std::memcpy(info.description, text, count);
  return true;
}

}  // namespace hel

using namespace hel;

extern "C" {

TARVEX_API void hel_ResetHeader(RastHeaderObject* h) {
  if (!h) return;
  RastHeaderInfo& i = h->info;
  i.formatId = i.dataType = i.paddedLength = i.paddedWidth = 0;
  i.xResolution = i.yResolution = i.rotation = i.stripCount = 0;
  i.tileWidth = i.tileLength = i.positionX = i.positionY = i.height = i.width = 0;
  // Band data and description are owned: freed here rather than dropped.
  freeBandData(i);
  RMM_Free(i.description);
  i.description = nullptr;
  i.polarity = i.mirror = 0;
  for (double& w : i.world) w = 0.0;
  std::memset(i.formatArea, 0, 4);
  if (i.stripOffsets) i.stripOffsets[0] = 0;
  if (i.stripByteCounts) i.stripByteCounts[0] = 0;
  i.pageNumber = -1;
}

// Once the object exists, a failure destroys it as a whole instead of freeing its parts here. The
// reset runs last, as it also clears the first entry of the new arrays.
TARVEX_API RastHeaderObject* HEL_AllocateHeader(void) {
  void* priv = nullptr;
  auto* h = static_cast<RastHeaderObject*>(
      OBJ_Create(OBJCLASS_RAST_HEADER, 0, sizeof(RastHeaderObject), &priv));
  if (!h) {
    logMsg(-1, MSG_NO_MEMORY);
    return nullptr;
  }
  h->info.palette = QEL_CLOR_Alloc(2);
  if (!h->info.palette || !newArrays(h->info, 1)) {
    OBJ_DestroyObject(h);
    logMsg(-1, MSG_NO_MEMORY);
    return nullptr;
  }
  hel_ResetHeader(h);
  return h;
}

TARVEX_API int32_t HEL_FreeHeader(RastHeaderObject* header) { return OBJ_DestroyObject(header); }

// A header owns the pages behind it, so releasing the first page releases the whole chain. Code
// that wants to keep the later pages has to detach them with HEL_SetNext first.
TARVEX_API int32_t HEL_DestroyPrivateRastHeaderObject(void* object) {
  auto* h = static_cast<RastHeaderObject*>(object);
  if (!h) return 0;
  freeContents(h);
  // Later pages are objects of their own: each is released in turn (no
  // recursion along a long chain).
  RastHeaderObject* next = h->next;
  h->next = nullptr;
  while (next) {
    RastHeaderObject* after = next->next;
    next->next = nullptr;
    OBJ_DestroyObject(next);
    next = after;
  }
  return 0;
}

TARVEX_API int32_t HEL_FreePreview(RastHeaderObject* h) {
  if (h && h->preview) {
    HEL_FreeHeader(h->preview);
    h->preview = nullptr;
  }
  return 0;
}

// The caller gets the address of the header's own field and can replace the buffer through it. A
// replacement must come from the RMM allocator, since the header frees it with RMM_Free.
TARVEX_API uint8_t** HEL_QueryHeaderData(RastHeaderObject* h) { return h ? &h->rawHeader : nullptr; }
TARVEX_API RastHeaderInfo* HEL_QueryUsefulInfo(RastHeaderObject* h) { return h ? &h->info : nullptr; }
TARVEX_API RastHeaderObject* HEL_QueryNext(RastHeaderObject* h) { return h ? h->next : nullptr; }
// The old chain is returned, not freed, and belongs to the caller from then on. With a null
// header, next is not attached and stays with the caller.
TARVEX_API RastHeaderObject* HEL_SetNext(RastHeaderObject* h, RastHeaderObject* next) {
  if (!h) return nullptr;
  RastHeaderObject* old = h->next;
  h->next = next;
  return old;
}
TARVEX_API RastHeaderObject* HEL_QueryPreview(RastHeaderObject* h) { return h ? h->preview : nullptr; }
TARVEX_API ColourTable* HEL_QueryPalette(RastHeaderObject* h) { return h ? h->info.palette : nullptr; }
TARVEX_API int32_t HEL_QueryPreviewType(RastHeaderObject* h) { return h ? h->previewType : 0; }
TARVEX_API int32_t HEL_SetPreviewType(RastHeaderObject* h, int32_t type) {
  if (!h) return 0;
  int32_t old = h->previewType;
  h->previewType = type;
  return old;
}

// A return of -1 does not mean an unchanged header: under a type rule other than WhenAccepted a
// refused type still goes through the layout step, and the padding is adjusted in either case.
TARVEX_API int32_t HEL_SetHeaderData(RastHeaderObject* h, int32_t asked) {
  if (!h) return -1;
  RastHeaderInfo& i = h->info;
  const HeaderFormatId format = formatOf(i);
  const RasterDataType type = dataType(asked);
  // Has to be worked out before setDataType overwrites the old type.
  const bool same = dataTypeOf(i) == type;
  const FormatRow* row = formatRow(format);
  // A format without a row accepts no type and leaves the header's alone.
  const bool accepted = row && row->writeTypes.contains(type);
  int32_t status = accepted ? 0 : -1;

  if (row && (row->typeRule != TypeRule::WhenAccepted || accepted)) {
    // A Fixed row stores its own first type whatever was asked, but the layout step is still given
    // the type asked for.
    setDataType(i, row->typeRule == TypeRule::Fixed ? row->writeTypes.first() : type);
    Layout layout = row->layout ? row->layout(*h, type, same) : Layout{};
    if (layout.count >= 0) {
      // A layout beyond the largest strip count gets no arrays of its size:
      // the header keeps one-entry arrays and the call fails below.
      int64_t entries = layout.count + (layout.spareEntry ? 1 : 0);
      if (layout.count > kMaxStrips) entries = 1;
      if (!newArrays(i, entries)) status = -1;
      // A spare entry enlarges the arrays but not the count: 10 strips plus a spare give 11
      // entries and a count of 10. The cap keeps a huge 64-bit count from wrapping to a value that
      // would pass the kMaxStrips test below.
      i.stripCount = static_cast<int32_t>(std::min<int64_t>(layout.count, INT32_MAX));
    }
  }

  if ((i.paddedLength != i.height || i.paddedWidth != i.width) && !keepsPadding(format)) {
    i.paddedLength = i.height;
    i.paddedWidth = i.width;
  }
  if (i.stripCount > kMaxStrips) {
    showError(0, 0, MSG_HEADER_IMAGE_TOO_LARGE);
    boxesOff();
    // Never leave a count larger than the arrays behind.
    i.stripCount = 1;
    return -1;
  }
  return status;
}

// Everything is built first and the destination changed only afterwards, so a failure leaves it as
// it was. A same-format copy duplicates the raw header, format buffer and encoded band block; a
// conversion takes the raw header from the new format's template and drops the other two. The
// destination's next page and preview are not touched.
TARVEX_API int32_t HEL_CopyHeader(RastHeaderObject* src, RastHeaderObject* dst, int32_t format) {
  if (!src || !dst) return -1;
  if (src == dst && src->info.formatId == format) return 0;
  const bool convert = src->info.formatId != format;
  uint8_t* raw = nullptr;
  uint16_t rawLength = 0;
  uint8_t* fbuf = nullptr;
  uint32_t fbufLength = 0;
  void* band = nullptr;
  int32_t bandLength = 0;
  bool ok = true;
  if (convert) {
    HeaderFormat* f = hel_FindForm(format);
    if (!f) {
      logMsg(-1, MSG_HEADER_NOT_RECOGNISED);
      return HEL_NOT_RECOGNISED;
    }
    if (f->headerTemplate && f->headerTemplate->length > 0) {
      rawLength = static_cast<uint16_t>(std::min<uint32_t>(f->headerTemplate->length, 65535));
      raw = copyBytes(f->headerTemplate->bytes, rawLength);
      ok = raw != nullptr;
    }
  } else {
    if (src->rawLength > 0 && src->rawHeader) {
      rawLength = src->rawLength;
      raw = copyBytes(src->rawHeader, rawLength);
      ok = raw != nullptr;
    }
    if (ok && src->formatBuffer && src->formatLength > 0) {
      fbuf = copyBytes(src->formatBuffer, src->formatLength);
      fbufLength = src->formatLength;
      ok = fbuf != nullptr;
    }
    // A band list is a chain of nodes, not one block of bandDataLength bytes, so it is left out
    // and the destination then has no band data.
    if (ok && src->info.bandDataLength > 0 && src->info.bandData &&
        !holdsBandList(formatOf(src->info))) {
      band = copyBytes(src->info.bandData, static_cast<size_t>(src->info.bandDataLength));
      bandLength = src->info.bandDataLength;
      ok = band != nullptr;
    }
  }
  CopiedParts parts;
  if (ok) parts = copyParts(src->info);
  if (!ok || !parts.ok) {
    RMM_Free(raw);
    RMM_Free(fbuf);
    RMM_Free(band);
    parts.release();
    logMsg(-1, MSG_NO_MEMORY);
    return HEL_ERR_NOMEM;
  }
  // Taken before the frees because src may be dst, whose fields are cleared below.
  RastHeaderInfo copy = src->info;
  // The destination gives up what it owns.
  RMM_Free(dst->rawHeader);
  RMM_Free(dst->formatBuffer);
  freeBandData(dst->info);
  freeArrays(dst->info);
  RMM_Free(dst->info.description);
  QEL_CLOR_Free(dst->info.palette);

  dst->rawHeader = raw;
  dst->rawLength = rawLength;
  dst->formatBuffer = fbuf;
  dst->formatLength = fbufLength;
  // This also brings in the source's pointers. Each owned one is replaced below; a pointer left
  // over would make two headers free the same block.
  dst->info = copy;
  if (convert) {
    std::memset(dst->info.formatArea, 0, HEL_FORMAT_AREA_SIZE);
    if (isCals(formatOf(copy)) && isCals(formatId(format)))
      std::memcpy(dst->info.formatArea, copy.formatArea, HEL_FORMAT_AREA_SIZE);
  }
  dst->info.stripOffsets = parts.offsets;
  dst->info.stripByteCounts = parts.counts;
  dst->info.description = parts.description;
  dst->info.palette = parts.palette;
  dst->info.formatId = format;
  dst->info.bandData = band;
  dst->info.bandDataLength = bandLength;
  return 0;
}

// Size, data type, palette, description and strip count stay as they are. On failure the old raw
// header stays too, but the format id is already None.
TARVEX_API int32_t HEL_NewHeader(RastHeaderObject* h, int32_t format) {
  if (!h) return -1;
  RastHeaderInfo& i = h->info;
  setFormat(i, HeaderFormatId::None);
  HeaderFormat* f = hel_FindForm(format);
  if (!f) {
    logMsg(-1, MSG_HEADER_NOT_RECOGNISED);
    return HEL_NOT_RECOGNISED;
  }
  uint8_t* raw = nullptr;
  uint16_t rawLength = 0;
  if (f->headerTemplate && f->headerTemplate->length > 0) {
    rawLength = static_cast<uint16_t>(std::min<uint32_t>(f->headerTemplate->length, 65535));
    raw = copyBytes(f->headerTemplate->bytes, rawLength);
    if (!raw) {
      logMsg(-1, MSG_NO_MEMORY);
      return HEL_ERR_NOMEM;
    }
  }
  RMM_Free(h->rawHeader);
  h->rawHeader = raw;
  h->rawLength = rawLength;
  RMM_Free(h->formatBuffer);
  h->formatBuffer = nullptr;
  h->formatLength = 0;
  freeBandData(i);
  std::memset(i.formatArea, 0, HEL_FORMAT_AREA_SIZE);
  if (i.stripOffsets) std::memset(i.stripOffsets, 0, arrayBytes(i.stripOffsets, i.stripCount));
  if (i.stripByteCounts)
    std::memset(i.stripByteCounts, 0, arrayBytes(i.stripByteCounts, i.stripCount));
  i.formatId = format;
  return 0;
}

TARVEX_API int32_t HEL_HdrToElem(RastHeaderObject* h, DisplayBlock* d) {
  if (!h || !d) return -1;
  // Brings the rotation into 0 to 359, as % keeps the sign: -90 becomes 270 and gives 3, 450
  // becomes 90 and gives 1. An angle such as 45 leaves dspRotation unchanged.
  int32_t r = ((h->info.rotation % 360) + 360) % 360;
  if (r % 90 == 0) d->dspRotation = r / 90;
  d->dspMirror = h->info.mirror == 1 ? 4 : 0;
  d->dspScale = 1.0f;
  d->dspAspect = 1.0f;
  return 0;
}

}  // extern "C"
