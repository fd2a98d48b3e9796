/* Navy image files: "IIN1", the offset of a tag directory, and a directory
 * of 12-byte entries in the manner of TIFF (little-endian). The raw header is
 * the directory rebuilt in one piece, the values that do not fit into an
 * entry appended after it. Nothing writes Navy files. */
#include <algorithm>
#include <vector>

#include "docsystems.h"
#include "base/tarvex_byteorder.h"

namespace hel {
namespace {

namespace bo = tarvex::bo;

constexpr uint32_t kDirectoryAt = 10;  // in the rebuilt raw header
constexpr uint32_t kEntry = 12;
// Entries and values beyond these are refused: no Navy header needs them.
constexpr uint32_t kMaxEntries = 1024;

enum : uint16_t {
  kNewSubfileType = 254, kImageWidth = 256, kImageLength = 257, kStripOffsets = 273,
  kStripByteCounts = 279, kXResolution = 282, kYResolution = 283, kTileWidth = 322,
  kTileLength = 323, kRotation = 33465, kStripIndex = 33467,
};

uint32_t valueSize(uint16_t type) {
  switch (type) {
    case 1: case 2: return 1;
    case 3: return 2;
    case 4: return 4;
    case 5: return 8;
    default: return 0;
  }
}

// One entry of the file's directory with its values as read.
struct Tag {
  uint16_t tag = 0, type = 0;
  uint32_t count = 0;
  uint8_t field[4] = {};
  std::vector<uint8_t> values;  // the values kept apart (empty: in the field)
  const uint8_t* data() const { return values.empty() ? field : values.data(); }
  bool number(uint32_t k, uint32_t& out) const {
    if (k >= count) return false;
    switch (type) {
      case 1: out = data()[k]; return true;
      case 3: out = bo::getU16(data() + 2 * k); return true;
      case 4: out = bo::getU32(data() + 4 * k); return true;
      default: return false;
    }
  }
};

// Whether an entry's values lie apart from it in the file.
bool apart(uint16_t type, uint32_t count) {
  switch (type) {
    case 1: case 2: return count > 4;
    case 3: return count > 2;
    case 4: return count > 1;
    case 5: return true;
    default: return false;
  }
}

int32_t readTags(Stream* s, uint32_t at, int64_t fileSize, std::vector<Tag>& tags) {
  uint8_t n2[2];
  if (int64_t{at} + 2 > fileSize || !seekTo(s, at) || !readExact(s, n2, 2)) return -1;
  const uint32_t n = bo::getU16(n2);
  if (n > kMaxEntries || int64_t{at} + 2 + int64_t{n} * kEntry > fileSize) return -1;
  std::vector<uint8_t> dir(n * kEntry);
  if (!readExact(s, dir.data(), static_cast<uint32_t>(dir.size()))) return -1;
  tags.resize(n);
  for (uint32_t k = 0; k < n; ++k) {
    const uint8_t* e = dir.data() + k * kEntry;
    Tag& t = tags[k];
    t.tag = bo::getU16(e);
    t.type = bo::getU16(e + 2);
    t.count = bo::getU32(e + 4);
    std::memcpy(t.field, e + 8, 4);
    if (!apart(t.type, t.count)) continue;
    const uint64_t bytes = uint64_t{valueSize(t.type)} * t.count;
    const uint32_t from = bo::getU32(e + 8);
    if (from + bytes > static_cast<uint64_t>(fileSize) || bytes > kMaxRawLength) return -1;
    t.values.resize(bytes);
    if (!seekTo(s, from) || !readExact(s, t.values.data(), static_cast<uint32_t>(bytes))) return -1;
  }
  return 0;
}

// The raw header: the directory and its values in one piece.
std::vector<uint8_t> rebuild(const std::vector<Tag>& tags) {
  std::vector<uint8_t> r(kDirectoryAt + 2 + (tags.size() + 1) * kEntry);
  std::memcpy(r.data(), "IIN1", 4);
  bo::putU32(r.data() + 4, kDirectoryAt);
  bo::putU16(r.data() + kDirectoryAt, static_cast<uint16_t>(tags.size()));
  for (size_t k = 0; k < tags.size(); ++k) {
    const Tag& t = tags[k];
    uint8_t* e = r.data() + kDirectoryAt + 2 + k * kEntry;
    bo::putU16(e, t.tag);
    bo::putU16(e + 2, t.type);
    bo::putU32(e + 4, t.count);
    if (t.values.empty()) {
      std::memcpy(e + 8, t.field, 4);
      continue;
    }
    if (t.type >= 3) r.resize((r.size() + 3) & ~size_t{3});
    const size_t at = r.size();
    r.insert(r.end(), t.values.begin(), t.values.end());
    e = r.data() + kDirectoryAt + 2 + k * kEntry;  // the insert may move the bytes
    bo::putU32(e + 8, static_cast<uint32_t>(at));
  }
  return r;
}

const Tag* find(const std::vector<Tag>& tags, uint16_t tag) {
  for (const Tag& t : tags)
    if (t.tag == tag) return &t;
  return nullptr;
}

// A SHORT or LONG value; -2413 for a tag of another type.
int32_t number(const Tag* t, uint32_t& out) {
  if (!t) return 0;
  if (t->type != 3 && t->type != 4) return HEL_ERR_VALUE;
  return t->number(0, out) ? 0 : HEL_ERR_VALUE;
}

int32_t resolution(const Tag* t, int32_t& out) {
  if (!t) return 0;
  if (t->type != 5 || t->count < 1) return HEL_ERR_VALUE;
  const uint32_t num = bo::getU32(t->data()), den = bo::getU32(t->data() + 4);
  if (den == 0) return HEL_ERR_VALUE;
  out = static_cast<int32_t>(std::min<uint32_t>(num / den, INT32_MAX));
  return 0;
}

int32_t rotationOf(uint32_t v) {
  switch (v) {
    case 0: return 90;
    case 1: return 0;
    case 2: return 270;
    case 3: return 180;
    default: return static_cast<int32_t>(std::min<uint32_t>(v, INT32_MAX));
  }
}

// The strips: from tag 33467 (an index per strip into the offset and byte
// count arrays) when present, else the two arrays as stored. A file without
// tag 33467 thus reads as a TIFF file would.
int32_t strips(RastHeaderInfo& i, const Tag* offsets, const Tag* counts, const Tag* index) {
  if (!offsets) return HEL_ERR_VALUE;
  const uint32_t n = index ? index->count : counts->count;
  if (n > kMaxStrips) return HEL_ERR_VALUE;
  if (!newArrays(i, n)) return HEL_ERR_NOMEM;
  i.stripCount = static_cast<int32_t>(n);
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t at = k;
    // One strip takes the single values whatever its index says.
    if (index && n > 1 && !index->number(k, at)) return HEL_ERR_VALUE;
    if (!offsets->number(at, i.stripOffsets[k]) || !counts->number(at, i.stripByteCounts[k]))
      return HEL_ERR_VALUE;
  }
  return 0;
}

}  // namespace

int32_t navyRead(RastHeaderObject* h, Stream* s, uint8_t* raw, uint32_t capacity, uint16_t* rawLength) {
  const int64_t fileSize = streamSize(s);
  uint8_t head[8];
  if (fileSize < 0 || !readExact(s, head, 8)) return -1;
  std::vector<Tag> tags;
  if (readTags(s, bo::getU32(head + 4), fileSize, tags) != 0) return -1;
  const std::vector<uint8_t> rebuilt = rebuild(tags);
  if (rebuilt.size() > kMaxRawLength) return HEL_ERR_VALUE;
  const auto length = static_cast<uint32_t>(rebuilt.size());
  uint8_t* whole = length <= capacity ? raw : growRaw(h, raw, 0, length);
  if (!whole) return HEL_ERR_NOMEM;
  std::memcpy(whole, rebuilt.data(), length);
  *rawLength = static_cast<uint16_t>(length);

  RastHeaderInfo& i = h->info;
  const Tag* counts = find(tags, kStripByteCounts);
  if (!counts) return HEL_ERR_VALUE;
  const Tag* offsets = find(tags, kStripOffsets);
  uint32_t first = 0, subfile = 0, width = 0, lines = 0, rotation = 1, tileWidth = 0, tileLength = 0;
  if (!offsets || !offsets->number(0, first)) return HEL_ERR_VALUE;
  int32_t st = 0;
  st = st ? st : number(find(tags, kNewSubfileType), subfile);
  st = st ? st : number(find(tags, kImageWidth), width);
  st = st ? st : number(find(tags, kImageLength), lines);
  st = st ? st : number(find(tags, kRotation), rotation);
  st = st ? st : number(find(tags, kTileWidth), tileWidth);
  st = st ? st : number(find(tags, kTileLength), tileLength);
  st = st ? st : resolution(find(tags, kXResolution), i.xResolution);
  st = st ? st : resolution(find(tags, kYResolution), i.yResolution);
  if (st != 0) return st;
  if (width > INT32_MAX || lines > INT32_MAX || tileWidth > INT32_MAX || tileLength > INT32_MAX)
    return HEL_ERR_VALUE;
  setDataType(i, subfile & 2 ? RasterDataType::G4TilesMsb : RasterDataType::G4MonoMsb);
  i.width = i.paddedWidth = static_cast<int32_t>(width);
  i.height = i.paddedLength = static_cast<int32_t>(lines);
  i.rotation = rotationOf(rotation);
  i.tileWidth = static_cast<int32_t>(tileWidth);
  i.tileLength = static_cast<int32_t>(tileLength);
  st = strips(i, offsets, counts, find(tags, kStripIndex));
  if (st != 0) return st;
  return seekTo(s, first) ? 0 : -1;
}

}  // namespace hel

extern "C" {

TARVEX_API int32_t hel_MatchNIFHeader(Stream*, const uint8_t* p, int32_t n) {
  if (!p || n < 4 || std::memcmp(p, "IIN1", 4) != 0) return 0;
  return hel::code(HeaderFormatId::NavyImage);
}

}  // extern "C"
